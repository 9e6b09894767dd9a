#include "Rendering/Lighting/LightEnvironment.h"

#include "Foundation/Log/Log.h"
#include "Rendering/Lighting/RenderSettings.h"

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

int AddLightHalo()
{
    LogStringOnce("Lighting: light halos are not drawn in this player yet.", kLogModeWarning);
    return 0;
}
void UpdateLightHalo(int, const Vector3f&, const ColorRGBA32&, float, uint32_t) {}
void DeleteLightHalo(int) {}

int AddLightFlare()
{
    LogStringOnce("Lighting: lens flares are not drawn in this player yet.", kLogModeWarning);
    return -1;
}
void UpdateLightFlare(int, Flare*, const Vector3f&, bool, const ColorRGBAf&, uint32_t) {}
void DeleteLightFlare(int) {}

Flare* ResolveFlare(int instanceID)
{
    if (instanceID != 0)
        LogStringOnce("Lighting: lens flare assets are not loaded in this player yet.", kLogModeWarning);
    return nullptr;
}

// No animation module exists in this player: lights have no animated properties to bind.
void RegisterLightAnimationBinding() {}
void CleanupLightAnimationBinding() {}
