#pragma once
// The current quality level's values that rendering reads: the pixel light count, shadows on or
// off, shadow projection, distance and resolution, soft vegetation. The quality settings manager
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
    bool softVegetation = false;
};

typedef RenderQualityValues (*RenderQualityFunction)();
// Null puts the stand-in back.
void SetRenderQualityFunction(RenderQualityFunction function);
RenderQualityValues GetRenderQualityValues();
bool IsRenderQualityConnected();
