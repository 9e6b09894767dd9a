#pragma once
// Deferred reflections: after the G-buffer and the depth texture exist, the scene's default reflection
// is drawn over the whole screen into a "Deferred Reflections" target, then every reflection probe as
// its box volume (grown by its blend distance) blended over it, lower importance and larger boxes
// first; the second step adds the target into the lighting buffer.

#include "Math/Vector3.h"

class Material;
class ReflectionProbe;
class RenderTexture;
struct RenderLoopContext;

// True when probe a is drawn before probe b: lower importance first, then the larger box (the squared
// length of half its box size); a missing probe counts as importance 1 and size 0.
bool ReflectionProbeDrawOrder(const ReflectionProbe* a, const ReflectionProbe* b);

// Whether a probe's bounding sphere (the box grown by the blend distance) reaches in front of the
// near plane or beyond the far plane; d the distance of its centre along the view direction.
struct ReflectionVolumeCrossing
{
    bool nearPlane;
    bool farPlane;
};
ReflectionVolumeCrossing CalculateReflectionVolumeCrossing(float centreDistance, const Vector3f& extent, float blendDistance, float nearPlane,
                                                           float farPlane);
// The blend distance the probe's pass reads: values of 0.001 or less become 0.001.
float ReflectionBlendDistanceSent(float blendDistance);

// Draws the reflections into a new target (built-in slot 14); false, with a warning, when no target
// can be made.
bool RenderDeferredReflections(RenderLoopContext& context, Material& material, RenderTexture* cameraTarget, bool hdr, RenderTexture*& out);
// Adds the target into the lighting buffer with the material's pass 1 (multiplied in LDR, added in HDR).
void CombineDeferredReflections(RenderLoopContext& context, Material& material, RenderTexture* reflections, RenderTexture* lightingBuffer, bool hdr);
