#pragma once
// What a light asks of the rest of its environment: the render settings' halo and flare values,
// the halo and lens-flare registrations, the flare asset and the animation binding. Without a
// manager a light gets no handle.

#include "Math/Color.h"
#include "Math/Vector3.h"

#include <cstdint>

class Flare;

float GetHaloStrengthForLights();
float GetFlareStrengthForLights();
float GetFlareFadeSpeedForLights();

// 0 when no halo can be registered.
int AddLightHalo();
void UpdateLightHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask);
void DeleteLightHalo(int handle);

// -1 when no flare can be registered.
int AddLightFlare();
void UpdateLightFlare(int handle, Flare* flare, const Vector3f& positionOrDirection, bool directional, const ColorRGBAf& color,
                      uint32_t layerMask);
void DeleteLightFlare(int handle);
Flare* ResolveFlare(int instanceID);

// The light's animated properties (LightAnimationBinding.h), registered with the animation module
// when there is one.
void RegisterLightAnimationBinding();
void CleanupLightAnimationBinding();
