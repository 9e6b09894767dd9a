// Internal calls of QorvaEngine.RenderSettings (the active scene's environment) and
// QorvaEngine.QualitySettings (the current quality level). None has a receiver: each call fetches
// its manager. Getters read the fields; setters go through the managers' own setters, which keep
// the pushed device and shader state in step. Quality values out of range are clamped, never
// refused.

#include "RenderingBindingSupport.h"

#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorUtility.h"
#include "Objects/BaseClasses/ObjectDefines.h"
#include "Renderers/QualitySettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Materials/Material.h"
#include "Textures/Texture.h"

#include <algorithm>

namespace
{
// The active scene's manager; a script that runs before any scene is loaded meets a null reference.
RenderSettings& Scene()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    Scripting::RaiseIfNull(settings);
    return *settings;
}

QualitySettings& Quality()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    Scripting::RaiseIfNull(quality);
    return *quality;
}

GfxDevice* Device() { return GetGfxDevice(); }
}  // namespace

extern "C" {
// --- RenderSettings ---
uint8_t RenderSettings_get_fog() { return Scene().GetUseFog(); }
void RenderSettings_set_fog(uint8_t value) { Scene().SetUseFogNoDirty(value != 0); }
int32_t RenderSettings_get_fogMode() { return Scene().GetFogMode(); }
void RenderSettings_set_fogMode(int32_t value) { Scene().SetFogMode(value); }
void RenderSettings_INTERNAL_get_fogColor(ColorRGBAf* value) { *value = Scene().GetFogColor(); }
void RenderSettings_INTERNAL_set_fogColor(ColorRGBAf* value) { Scene().SetFogColor(*value); }
float RenderSettings_get_fogDensity() { return Scene().GetFogDensity(); }
void RenderSettings_set_fogDensity(float value) { Scene().SetFogDensity(value); }
float RenderSettings_get_fogStartDistance() { return Scene().GetLinearFogStart(); }
void RenderSettings_set_fogStartDistance(float value) { Scene().SetLinearFogStart(value); }
float RenderSettings_get_fogEndDistance() { return Scene().GetLinearFogEnd(); }
void RenderSettings_set_fogEndDistance(float value) { Scene().SetLinearFogEnd(value); }
int32_t RenderSettings_get_ambientMode() { return Scene().GetAmbientMode(); }
void RenderSettings_set_ambientMode(int32_t value) { Scene().SetAmbientMode(value); }
// The sky colour answers both ambientSkyColor and ambientLight.
void RenderSettings_INTERNAL_get_ambientSkyColor(ColorRGBAf* value) { *value = Scene().GetAmbientSkyColor(); }
void RenderSettings_INTERNAL_set_ambientSkyColor(ColorRGBAf* value) { Scene().SetAmbientSkyColor(*value); }
void RenderSettings_INTERNAL_get_ambientEquatorColor(ColorRGBAf* value) { *value = Scene().GetAmbientEquatorColor(); }
void RenderSettings_INTERNAL_set_ambientEquatorColor(ColorRGBAf* value) { Scene().SetAmbientEquatorColor(*value); }
void RenderSettings_INTERNAL_get_ambientGroundColor(ColorRGBAf* value) { *value = Scene().GetAmbientGroundColor(); }
void RenderSettings_INTERNAL_set_ambientGroundColor(ColorRGBAf* value) { Scene().SetAmbientGroundColor(*value); }
float RenderSettings_get_ambientIntensity() { return Scene().GetAmbientIntensity(); }
void RenderSettings_set_ambientIntensity(float value) { Scene().SetAmbientIntensity(value); }
void RenderSettings_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* value) { *value = Scene().GetAmbientProbe(); }
void RenderSettings_INTERNAL_set_ambientProbe(SphericalHarmonicsL2* value) { Scene().SetAmbientProbe(*value); }
float RenderSettings_get_reflectionIntensity() { return Scene().GetReflectionIntensity(); }
void RenderSettings_set_reflectionIntensity(float value) { Scene().SetReflectionIntensity(value); }
int32_t RenderSettings_get_reflectionBounces() { return Scene().GetReflectionBounces(); }
void RenderSettings_set_reflectionBounces(int32_t value) { Scene().SetReflectionBounces(value); }
float RenderSettings_get_haloStrength() { return Scene().GetHaloStrength(); }
void RenderSettings_set_haloStrength(float value) { Scene().SetHaloStrength(value); }
float RenderSettings_get_flareStrength() { return Scene().GetFlareStrength(); }
void RenderSettings_set_flareStrength(float value) { Scene().SetFlareStrength(value); }
float RenderSettings_get_flareFadeSpeed() { return Scene().GetFlareFadeSpeed(); }
void RenderSettings_set_flareFadeSpeed(float value) { Scene().SetFlareFadeSpeed(value); }
MonoObject* RenderSettings_get_skybox() { return WrapperOf(Scene().GetSkyboxMaterial()); }
void RenderSettings_set_skybox(MonoObject* value) { Scene().SetSkyboxMaterial(NativeArgumentOf<Material>(value)); }
int32_t RenderSettings_get_defaultReflectionMode() { return Scene().GetDefaultReflectionMode(); }
void RenderSettings_set_defaultReflectionMode(int32_t value) { Scene().SetDefaultReflectionMode(value); }
int32_t RenderSettings_get_defaultReflectionResolution() { return Scene().GetDefaultReflectionResolution(); }
void RenderSettings_set_defaultReflectionResolution(int32_t value) { Scene().SetDefaultReflectionResolution(value); }
MonoObject* RenderSettings_get_customReflection() { return WrapperOf(Scene().GetCustomReflection()); }
void RenderSettings_set_customReflection(MonoObject* value) { Scene().SetCustomReflection(NativeArgumentOf<Texture>(value)); }

void RenderSettings_Reset()
{
    RenderSettings& settings = Scene();
    settings.Reset();
    settings.AwakeFromLoad(kDefaultAwakeFromLoad);
}

MonoObject* RenderSettings_GetRenderSettings() { return WrapperOf(GetRenderSettingsPtr()); }

// --- QualitySettings ---
MonoArray* QualitySettings_get_names() { return ScriptingStringArrayFromVector(Quality().GetQualityLevelNames()); }
int32_t QualitySettings_GetQualityLevel() { return Quality().GetCurrentIndex(); }
void QualitySettings_SetQualityLevel(int32_t index, uint8_t applyExpensiveChanges)
{
    Quality().SetQualityLevel(index, applyExpensiveChanges != 0);
}
void QualitySettings_set_currentLevel(int32_t value) { Quality().SetQualityLevel(value, true); }
void QualitySettings_IncreaseLevel(uint8_t applyExpensiveChanges)
{
    QualitySettings& quality = Quality();
    quality.SetQualityLevel(quality.GetCurrentIndex() + 1, applyExpensiveChanges != 0);
}
void QualitySettings_DecreaseLevel(uint8_t applyExpensiveChanges)
{
    QualitySettings& quality = Quality();
    quality.SetQualityLevel(quality.GetCurrentIndex() - 1, applyExpensiveChanges != 0);
}

int32_t QualitySettings_get_pixelLightCount() { return Quality().GetPixelLightCount(); }
void QualitySettings_set_pixelLightCount(int32_t value) { Quality().SetPixelLightCount(value); }
int32_t QualitySettings_get_shadowProjection() { return Quality().GetShadowProjection(); }
void QualitySettings_set_shadowProjection(int32_t value) { Quality().SetShadowProjection(value); }
int32_t QualitySettings_get_shadowCascades() { return Quality().GetShadowCascades(); }
void QualitySettings_set_shadowCascades(int32_t value) { Quality().SetShadowCascades(value); }
float QualitySettings_get_shadowDistance() { return Quality().GetShadowDistance(); }
void QualitySettings_set_shadowDistance(float value) { Quality().SetShadowDistance(value); }
int32_t QualitySettings_get_shadowResolution() { return Quality().GetShadowResolution(); }
void QualitySettings_set_shadowResolution(int32_t value) { Quality().SetShadowResolution(value); }
float QualitySettings_get_shadowNearPlaneOffset() { return Quality().GetShadowNearPlaneOffset(); }
void QualitySettings_set_shadowNearPlaneOffset(float value) { Quality().SetShadowNearPlaneOffset(value); }
float QualitySettings_get_shadowCascade2Split() { return Quality().GetShadowCascade2Split(); }
void QualitySettings_set_shadowCascade2Split(float value) { Quality().SetShadowCascade2Split(value); }
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* value) { *value = Quality().GetShadowCascade4Split(); }
// The caller's vector is clamped in place as well.
void QualitySettings_INTERNAL_set_shadowCascade4Split(Vector3f* value)
{
    QualitySettings& quality = Quality();
    for (int i = 0; i < 3; ++i)
        (*value)[i] = std::min(std::max((*value)[i], 0.0f), 1.0f);
    quality.SetShadowCascade4Split(*value);
}
int32_t QualitySettings_get_masterTextureLimit() { return Quality().GetMasterTextureLimit(); }
void QualitySettings_set_masterTextureLimit(int32_t value) { Quality().SetMasterTextureLimit(value); }
int32_t QualitySettings_get_anisotropicFiltering() { return Quality().GetAnisotropicTextures(); }
void QualitySettings_set_anisotropicFiltering(int32_t value) { Quality().SetAnisotropicTextures(value); }
float QualitySettings_get_lodBias() { return Quality().GetLODBias(); }
void QualitySettings_set_lodBias(float value) { Quality().SetLODBias(value); }
int32_t QualitySettings_get_maximumLODLevel() { return Quality().GetMaximumLODLevel(); }
void QualitySettings_set_maximumLODLevel(int32_t value) { Quality().SetMaximumLODLevel(value); }
int32_t QualitySettings_get_particleRaycastBudget() { return Quality().GetParticleRaycastBudget(); }
void QualitySettings_set_particleRaycastBudget(int32_t value) { Quality().SetParticleRaycastBudget(value); }
uint8_t QualitySettings_get_softVegetation() { return Quality().GetSoftVegetation(); }
void QualitySettings_set_softVegetation(uint8_t value) { Quality().SetSoftVegetation(value != 0); }
uint8_t QualitySettings_get_realtimeReflectionProbes() { return Quality().GetRealtimeReflectionProbes(); }
void QualitySettings_set_realtimeReflectionProbes(uint8_t value) { Quality().SetRealtimeReflectionProbes(value != 0); }
uint8_t QualitySettings_get_billboardsFaceCameraPosition() { return Quality().GetBillboardsFaceCameraPosition(); }
void QualitySettings_set_billboardsFaceCameraPosition(uint8_t value) { Quality().SetBillboardsFaceCameraPosition(value != 0); }

// The device's limit on frames queued ahead of the GPU, -1 for the driver's choice.
int32_t QualitySettings_get_maxQueuedFrames()
{
    GfxDevice* device = Device();
    return device != nullptr ? device->GetMaxBufferedFrames() : -1;
}
void QualitySettings_set_maxQueuedFrames(int32_t value)
{
    if (GfxDevice* device = Device())
        device->SetMaxBufferedFrames(std::min(std::max(value, -1), 10));
}

int32_t QualitySettings_get_vSyncCount() { return Quality().GetVSyncCount(); }
void QualitySettings_set_vSyncCount(int32_t value) { Quality().SetVSyncCount(value); }
int32_t QualitySettings_get_antiAliasing() { return Quality().GetAntiAliasing(); }
void QualitySettings_set_antiAliasing(int32_t value) { Quality().SetAntiAliasing(value); }

int32_t QualitySettings_get_desiredColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->m_ActiveColorSpace : kGammaColorSpace;
}
// The chosen colour space where the device renders in linear space, gamma otherwise.
int32_t QualitySettings_get_activeColorSpace() { return GetActiveColorSpace() == kLinearColorSpace ? kLinearColorSpace : kGammaColorSpace; }

int32_t QualitySettings_get_blendWeights() { return Quality().GetBlendWeights(); }
void QualitySettings_set_blendWeights(int32_t value) { Quality().SetBlendWeights(value); }
int32_t QualitySettings_get_asyncUploadTimeSlice() { return Quality().GetAsyncUploadTimeSlice(); }
void QualitySettings_set_asyncUploadTimeSlice(int32_t value) { Quality().SetAsyncUploadTimeSlice(value); }
int32_t QualitySettings_get_asyncUploadBufferSize() { return Quality().GetAsyncUploadBufferSize(); }
void QualitySettings_set_asyncUploadBufferSize(int32_t value) { Quality().SetAsyncUploadBufferSize(value); }
}
