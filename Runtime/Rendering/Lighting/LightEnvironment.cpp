/*
 * Forwards a light's halo and flare requests to the managers that own them and supplies the
 * strengths and fade speed from the render settings. The settings and the halo manager may be
 * absent, which the code answers with fixed values or by doing nothing. The flare manager is
 * reached by reference, so it has to exist before the flare functions are called.
 */
#include "Rendering/Lighting/LightEnvironment.h"

#include "Foundation/Log/Log.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/Halo.h"
#include "Rendering/Lighting/RenderSettings.h"

// Without render settings the strength is 0.5; the two getters below fall back to 1 and 3 in the
// same way.
float GetHaloStrengthForLights()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetHaloStrength() : 0.5f;
}

float GetFlareStrengthForLights()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetFlareStrength() : 1.0f;
}

float GetFlareFadeSpeedForLights()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
}

// The handle returned here is what the update and delete calls expect back; 0 stands for no halo.
int AddLightHalo()
{
    HaloManager* manager = GetHaloManagerPtr();
    return manager != nullptr ? manager->AddHalo() : 0;
}
void UpdateLightHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask)
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->UpdateHalo(handle, position, color, size, layerMask);
}
void DeleteLightHalo(int handle)
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->DeleteHalo(handle);
}

int AddLightFlare() { return GetFlareManager().AddFlare(); }

void UpdateLightFlare(int handle, Flare* flare, const Vector3f& positionOrDirection, bool directional, const ColorRGBAf& color,
                      uint32_t layerMask)
{
    // Lights' flares ignore layers 1 and 2 in their occlusion test.
    GetFlareManager().UpdateFlare(handle, flare, positionOrDirection, directional, GetFlareStrengthForLights(), color,
                                  GetFlareFadeSpeedForLights(), layerMask, 6u);
}

void DeleteLightFlare(int handle) { GetFlareManager().DeleteFlare(handle); }

Flare* ResolveFlare(int instanceID) { return PPtr<Flare>::FromInstanceID(instanceID).Dereference(); }

