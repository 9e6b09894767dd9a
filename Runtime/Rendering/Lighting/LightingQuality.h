#pragma once
// The current quality level's settings that lighting reads (shadows on, shadow distance, shadow
// resolution, pixel light count). The quality settings manager lives in the renderers subsystem,
// built after this one, which registers these reads at start-up. Without a registration lighting
// sees no shadows, shadow distance 0, resolution 0 and 4 pixel lights, and says so once.

struct LightingQualityFunctions
{
    int (*getShadows)();
    float (*getShadowDistance)();
    int (*getShadowResolution)();
    int (*getPixelLightCount)();
};

// Null puts the stand-ins back.
void SetLightingQualitySettings(const LightingQualityFunctions* functions);
const LightingQualityFunctions& GetLightingQualitySettings();
bool IsLightingQualitySettingsConnected();
