#include "Rendering/Lighting/LightEnvironment.h"

#include "Foundation/Log/Log.h"
#include "Rendering/Lighting/Halo.h"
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
