#pragma once
// The current quality level's values that rendering reads: the pixel light count, shadows on or
// off, shadow projection, distance and resolution, soft vegetation, anti-aliasing. The quality settings manager
// lives in the renderers subsystem, built after this one, which registers its reader at start-up.
// Without a registration rendering sees 4 pixel lights and no shadows (shadow distance and
// resolution 0), and says so once.

struct RenderQualityValues
{
    int pixelLightCount = 4;
    int shadows = 0;
    int shadowProjection = 1;
    float shadowDistance = 0.0f;
    int shadowResolution = 0;
    int shadowCascades = 1;
    float shadowCascade2Split = 1.0f / 3.0f;
    float shadowCascade4Split[3] = {0.0667f, 0.2f, 0.467f};
    float shadowNearPlaneOffset = 2.0f;
    bool softVegetation = false;
    bool softParticles = false;
    int antiAliasing = 0;  // multisample count, 0 for none
    bool billboardsFaceCameraPosition = false;
};

typedef RenderQualityValues (*RenderQualityFunction)();
// Null puts the stand-in back.
void SetRenderQualityFunction(RenderQualityFunction function);
RenderQualityValues GetRenderQualityValues();
bool IsRenderQualityConnected();
