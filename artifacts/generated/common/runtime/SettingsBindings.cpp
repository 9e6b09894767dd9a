// Internal calls of QorvaEngine.RenderSettings (the active scene's environment) and
// QorvaEngine.QualitySettings (the current quality level). None has a receiver: each call fetches
// its manager. Getters read the fields; setters go through the managers' own setters, which keep
// the pushed device and shader state in step. CurrentQualitySettings values out of range are clamped, never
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
RenderSettings& SceneRenderSettings()
{
    // Looked up on each call and not cached, because another scene can become the active one
    // between two calls.
    RenderSettings* settings = GetRenderSettingsPtr();
    // Raises before the reference is formed, so the accessors below can use the result without a
    // test.
    Scripting::RaiseIfNull(settings);
    return *settings;
}

// Same pattern as SceneRenderSettings: a missing manager raises, and the caller gets a usable
// reference.
QualitySettings& CurrentQualitySettings()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    Scripting::RaiseIfNull(quality);
    return *quality;
}

// May be null. Unlike the two lookups above it does not raise, so its callers test the pointer
// themselves.
GfxDevice* QualityDevice() { return GetGfxDevice(); }
}  // namespace

extern "C" {
// --- RenderSettings ---
uint8_t RenderSettings_get_fog() { return SceneRenderSettings().GetUseFog(); }
// Flags arrive as bytes; comparing with 0 lets any non-zero value, 1 or 255 alike, switch the fog
// on.
void RenderSettings_set_fog(uint8_t value) { SceneRenderSettings().SetUseFogNoDirty(value != 0); }
// The mode travels as a plain integer with no mapping in between, so the managed enum and the
// native one must use the same numbers.
int32_t RenderSettings_get_fogMode() { return SceneRenderSettings().GetFogMode(); }
void RenderSettings_set_fogMode(int32_t value) { SceneRenderSettings().SetFogMode(value); }
// Structures are returned through a pointer the caller supplies. If there is no manager, the raise
// comes before the assignment and the caller's value stays as it was.
void RenderSettings_INTERNAL_get_fogColor(ColorRGBAf* value) { *value = SceneRenderSettings().GetFogColor(); }
void RenderSettings_INTERNAL_set_fogColor(ColorRGBAf* value) { SceneRenderSettings().SetFogColor(*value); }
float RenderSettings_get_fogDensity() { return SceneRenderSettings().GetFogDensity(); }
void RenderSettings_set_fogDensity(float value) { SceneRenderSettings().SetFogDensity(value); }
float RenderSettings_get_fogStartDistance() { return SceneRenderSettings().GetLinearFogStart(); }
// Start and end are set by separate calls, and neither call compares one with the other, so a
// script can move both in either order.
void RenderSettings_set_fogStartDistance(float value) { SceneRenderSettings().SetLinearFogStart(value); }
float RenderSettings_get_fogEndDistance() { return SceneRenderSettings().GetLinearFogEnd(); }
void RenderSettings_set_fogEndDistance(float value) { SceneRenderSettings().SetLinearFogEnd(value); }
int32_t RenderSettings_get_ambientMode() { return SceneRenderSettings().GetAmbientMode(); }
void RenderSettings_set_ambientMode(int32_t value) { SceneRenderSettings().SetAmbientMode(value); }
// The sky colour answers both ambientSkyColor and ambientLight.
void RenderSettings_INTERNAL_get_ambientSkyColor(ColorRGBAf* value) { *value = SceneRenderSettings().GetAmbientSkyColor(); }
void RenderSettings_INTERNAL_set_ambientSkyColor(ColorRGBAf* value) { SceneRenderSettings().SetAmbientSkyColor(*value); }
void RenderSettings_INTERNAL_get_ambientEquatorColor(ColorRGBAf* value) { *value = SceneRenderSettings().GetAmbientEquatorColor(); }
void RenderSettings_INTERNAL_set_ambientEquatorColor(ColorRGBAf* value) { SceneRenderSettings().SetAmbientEquatorColor(*value); }
void RenderSettings_INTERNAL_get_ambientGroundColor(ColorRGBAf* value) { *value = SceneRenderSettings().GetAmbientGroundColor(); }
void RenderSettings_INTERNAL_set_ambientGroundColor(ColorRGBAf* value) { SceneRenderSettings().SetAmbientGroundColor(*value); }
float RenderSettings_get_ambientIntensity() { return SceneRenderSettings().GetAmbientIntensity(); }
void RenderSettings_set_ambientIntensity(float value) { SceneRenderSettings().SetAmbientIntensity(value); }
// The whole probe is copied out. A script that edits its copy changes nothing in the scene until
// it passes the copy to the setter.
void RenderSettings_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* value) { *value = SceneRenderSettings().GetAmbientProbe(); }
void RenderSettings_INTERNAL_set_ambientProbe(SphericalHarmonicsL2* value) { SceneRenderSettings().SetAmbientProbe(*value); }
float RenderSettings_get_reflectionIntensity() { return SceneRenderSettings().GetReflectionIntensity(); }
void RenderSettings_set_reflectionIntensity(float value) { SceneRenderSettings().SetReflectionIntensity(value); }
int32_t RenderSettings_get_reflectionBounces() { return SceneRenderSettings().GetReflectionBounces(); }
void RenderSettings_set_reflectionBounces(int32_t value) { SceneRenderSettings().SetReflectionBounces(value); }
float RenderSettings_get_haloStrength() { return SceneRenderSettings().GetHaloStrength(); }
void RenderSettings_set_haloStrength(float value) { SceneRenderSettings().SetHaloStrength(value); }
float RenderSettings_get_flareStrength() { return SceneRenderSettings().GetFlareStrength(); }
void RenderSettings_set_flareStrength(float value) { SceneRenderSettings().SetFlareStrength(value); }
float RenderSettings_get_flareFadeSpeed() { return SceneRenderSettings().GetFlareFadeSpeed(); }
void RenderSettings_set_flareFadeSpeed(float value) { SceneRenderSettings().SetFlareFadeSpeed(value); }
MonoObject* RenderSettings_get_skybox() { return WrapperOf(SceneRenderSettings().GetSkyboxMaterial()); }
// A missing material is not refused here: whatever pointer the argument resolves to goes straight
// to the setter, where the shader and material constructors would raise.
void RenderSettings_set_skybox(MonoObject* value) { SceneRenderSettings().SetSkyboxMaterial(NativeArgumentOf<Material>(value)); }
int32_t RenderSettings_get_defaultReflectionMode() { return SceneRenderSettings().GetDefaultReflectionMode(); }
void RenderSettings_set_defaultReflectionMode(int32_t value) { SceneRenderSettings().SetDefaultReflectionMode(value); }
int32_t RenderSettings_get_defaultReflectionResolution() { return SceneRenderSettings().GetDefaultReflectionResolution(); }
void RenderSettings_set_defaultReflectionResolution(int32_t value) { SceneRenderSettings().SetDefaultReflectionResolution(value); }
MonoObject* RenderSettings_get_customReflection() { return WrapperOf(SceneRenderSettings().GetCustomReflection()); }
// Declared for any Texture, and like the skybox it is passed on without a null check.
void RenderSettings_set_customReflection(MonoObject* value) { SceneRenderSettings().SetCustomReflection(NativeArgumentOf<Texture>(value)); }

void RenderSettings_Reset()
{
    // Fetched once so that both steps below act on the same object.
    RenderSettings& settings = SceneRenderSettings();
    settings.Reset();
    // Has to follow Reset: it then wakes the settings with the default values in place, as after a
    // load. In the opposite order it would work on the old values, and the defaults would be left
    // in the fields without this step.
    settings.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Passes the pointer straight to WrapperOf instead of using SceneRenderSettings, so a missing
// manager does not raise here as it does in the accessors above.
MonoObject* RenderSettings_GetRenderSettings() { return WrapperOf(GetRenderSettingsPtr()); }

// --- QualitySettings ---
MonoArray* QualitySettings_get_names() { return ScriptingStringArrayFromVector(CurrentQualitySettings().GetQualityLevelNames()); }
int32_t QualitySettings_GetQualityLevel() { return CurrentQualitySettings().GetCurrentIndex(); }
void QualitySettings_SetQualityLevel(int32_t index, uint8_t applyExpensiveChanges)
{
    // The flag lets a script change level while putting off the costly part of the switch; it is
    // handed on with the index in a single call.
    CurrentQualitySettings().SetQualityLevel(index, applyExpensiveChanges != 0);
}
// Has no flag of its own and asks for the expensive changes too: setting 2 here equals
// SetQualityLevel(2, 1).
void QualitySettings_set_currentLevel(int32_t value) { CurrentQualitySettings().SetQualityLevel(value, true); }
void QualitySettings_IncreaseLevel(uint8_t applyExpensiveChanges)
{
    // One reference serves both the read of the current index and the change, so the step is taken
    // from the level of the same manager.
    QualitySettings& quality = CurrentQualitySettings();
    // No limit is tested here. From the last of three levels (index 2) this asks for index 3 and
    // leaves the range to SetQualityLevel.
    quality.SetQualityLevel(quality.GetCurrentIndex() + 1, applyExpensiveChanges != 0);
}
void QualitySettings_DecreaseLevel(uint8_t applyExpensiveChanges)
{
    QualitySettings& quality = CurrentQualitySettings();
    // The mirror of IncreaseLevel: at level 0 it asks for -1, again leaving the range to
    // SetQualityLevel.
    quality.SetQualityLevel(quality.GetCurrentIndex() - 1, applyExpensiveChanges != 0);
}

int32_t QualitySettings_get_pixelLightCount() { return CurrentQualitySettings().GetPixelLightCount(); }
// This setter and the plain ones below pass the script's number on unchanged; range rules belong
// in the manager's setter, so that native callers get them as well.
void QualitySettings_set_pixelLightCount(int32_t value) { CurrentQualitySettings().SetPixelLightCount(value); }
int32_t QualitySettings_get_shadowProjection() { return CurrentQualitySettings().GetShadowProjection(); }
void QualitySettings_set_shadowProjection(int32_t value) { CurrentQualitySettings().SetShadowProjection(value); }
int32_t QualitySettings_get_shadowCascades() { return CurrentQualitySettings().GetShadowCascades(); }
void QualitySettings_set_shadowCascades(int32_t value) { CurrentQualitySettings().SetShadowCascades(value); }
float QualitySettings_get_shadowDistance() { return CurrentQualitySettings().GetShadowDistance(); }
void QualitySettings_set_shadowDistance(float value) { CurrentQualitySettings().SetShadowDistance(value); }
int32_t QualitySettings_get_shadowResolution() { return CurrentQualitySettings().GetShadowResolution(); }
void QualitySettings_set_shadowResolution(int32_t value) { CurrentQualitySettings().SetShadowResolution(value); }
float QualitySettings_get_shadowNearPlaneOffset() { return CurrentQualitySettings().GetShadowNearPlaneOffset(); }
void QualitySettings_set_shadowNearPlaneOffset(float value) { CurrentQualitySettings().SetShadowNearPlaneOffset(value); }
// Two cascades meet at one boundary, so one float is enough; four cascades have three boundaries
// and use the vector below.
float QualitySettings_get_shadowCascade2Split() { return CurrentQualitySettings().GetShadowCascade2Split(); }
void QualitySettings_set_shadowCascade2Split(float value) { CurrentQualitySettings().SetShadowCascade2Split(value); }
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* value) { *value = CurrentQualitySettings().GetShadowCascade4Split(); }
// The caller's vector is clamped in place as well.
void QualitySettings_INTERNAL_set_shadowCascade4Split(Vector3f* value)
{
    // Fetched before the loop so that a missing manager raises while the caller's vector is still
    // untouched.
    QualitySettings& quality = CurrentQualitySettings();
    // Each split is limited to 0..1 on its own: (-0.2, 0.5, 1.7) becomes (0, 0.5, 1). The order of
    // the three is not checked here, so (0.6, 0.3, 0.9) goes on as it is.
    for (int i = 0; i < 3; ++i)
        (*value)[i] = std::min(std::max((*value)[i], 0.0f), 1.0f);
    // Stores the limited values, so the manager and the caller's vector agree after the call.
    quality.SetShadowCascade4Split(*value);
}
int32_t QualitySettings_get_masterTextureLimit() { return CurrentQualitySettings().GetMasterTextureLimit(); }
void QualitySettings_set_masterTextureLimit(int32_t value) { CurrentQualitySettings().SetMasterTextureLimit(value); }
// The script-side name differs from the native one: anisotropicFiltering reads and writes the
// manager's AnisotropicTextures value, as an integer without mapping.
int32_t QualitySettings_get_anisotropicFiltering() { return CurrentQualitySettings().GetAnisotropicTextures(); }
void QualitySettings_set_anisotropicFiltering(int32_t value) { CurrentQualitySettings().SetAnisotropicTextures(value); }
float QualitySettings_get_lodBias() { return CurrentQualitySettings().GetLODBias(); }
void QualitySettings_set_lodBias(float value) { CurrentQualitySettings().SetLODBias(value); }
int32_t QualitySettings_get_maximumLODLevel() { return CurrentQualitySettings().GetMaximumLODLevel(); }
void QualitySettings_set_maximumLODLevel(int32_t value) { CurrentQualitySettings().SetMaximumLODLevel(value); }
int32_t QualitySettings_get_particleRaycastBudget() { return CurrentQualitySettings().GetParticleRaycastBudget(); }
void QualitySettings_set_particleRaycastBudget(int32_t value) { CurrentQualitySettings().SetParticleRaycastBudget(value); }
// Material.SetPass reads the same value: while it is off, or while there is no quality manager, a
// pass flagged for soft vegetation is refused.
uint8_t QualitySettings_get_softVegetation() { return CurrentQualitySettings().GetSoftVegetation(); }
void QualitySettings_set_softVegetation(uint8_t value) { CurrentQualitySettings().SetSoftVegetation(value != 0); }
uint8_t QualitySettings_get_realtimeReflectionProbes() { return CurrentQualitySettings().GetRealtimeReflectionProbes(); }
void QualitySettings_set_realtimeReflectionProbes(uint8_t value) { CurrentQualitySettings().SetRealtimeReflectionProbes(value != 0); }
uint8_t QualitySettings_get_billboardsFaceCameraPosition() { return CurrentQualitySettings().GetBillboardsFaceCameraPosition(); }
void QualitySettings_set_billboardsFaceCameraPosition(uint8_t value) { CurrentQualitySettings().SetBillboardsFaceCameraPosition(value != 0); }

// The device's limit on frames queued ahead of the GPU, -1 for the driver's choice.
int32_t QualitySettings_get_maxQueuedFrames()
{
    // Read from the device and not from the quality level, so this pair works even when there is
    // no QualitySettings manager.
    GfxDevice* device = QualityDevice();
    // With no device the answer is -1, which a script cannot tell from a device left to the
    // driver's choice.
    return device != nullptr ? device->GetMaxBufferedFrames() : -1;
}
void QualitySettings_set_maxQueuedFrames(int32_t value)
{
    // Without a device the request is dropped silently. Otherwise the value is held to -1..10: 25
    // becomes 10, -7 becomes -1, and 0 stays 0.
    if (GfxDevice* device = QualityDevice())
        device->SetMaxBufferedFrames(std::min(std::max(value, -1), 10));
}

int32_t QualitySettings_get_vSyncCount() { return CurrentQualitySettings().GetVSyncCount(); }
// Unlike maxQueuedFrames above, this goes to the quality manager and raises when that is missing.
void QualitySettings_set_vSyncCount(int32_t value) { CurrentQualitySettings().SetVSyncCount(value); }
int32_t QualitySettings_get_antiAliasing() { return CurrentQualitySettings().GetAntiAliasing(); }
void QualitySettings_set_antiAliasing(int32_t value) { CurrentQualitySettings().SetAntiAliasing(value); }

// The colour space the player settings ask for, which may differ from the one in use;
// activeColorSpace below reports the latter.
int32_t QualitySettings_get_desiredColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Missing player settings count as gamma instead of raising, so this can be read before they
    // are loaded.
    return settings != nullptr ? settings->m_ActiveColorSpace : kGammaColorSpace;
}
// The chosen colour space where the device renders in linear space, gamma otherwise.
int32_t QualitySettings_get_activeColorSpace() { return GetActiveColorSpace() == kLinearColorSpace ? kLinearColorSpace : kGammaColorSpace; }

int32_t QualitySettings_get_blendWeights() { return CurrentQualitySettings().GetBlendWeights(); }
// Passed on as the integer the script gave, so the managed enum's values must match what the
// manager expects.
void QualitySettings_set_blendWeights(int32_t value) { CurrentQualitySettings().SetBlendWeights(value); }
int32_t QualitySettings_get_asyncUploadTimeSlice() { return CurrentQualitySettings().GetAsyncUploadTimeSlice(); }
// The time slice and the buffer size below are independent values; changing one does not touch the
// other here.
void QualitySettings_set_asyncUploadTimeSlice(int32_t value) { CurrentQualitySettings().SetAsyncUploadTimeSlice(value); }
int32_t QualitySettings_get_asyncUploadBufferSize() { return CurrentQualitySettings().GetAsyncUploadBufferSize(); }
void QualitySettings_set_asyncUploadBufferSize(int32_t value) { CurrentQualitySettings().SetAsyncUploadBufferSize(value); }
}
