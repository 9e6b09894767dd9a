/*
 * Supplies the render loops with scene lighting through a replaceable table of function pointers,
 * and converts a camera's culled light list into the flat records those loops read. The table
 * starts with defaults that query the render settings, built-in textures and baked probes.
 * SetRenderLightingFunctions swaps the whole table and GetRenderLightingFunctions exposes the one
 * in force. FillRenderLights does not use the table: it reads the list, the light data behind each
 * entry and the active colour space.
 */
#include "Rendering/RenderLoops/RenderLights.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Texture2D.h"

#include "Math/ColorUtility.h"
#include "Rendering/Lighting/LightCulling.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Textures/Texture.h"

#include <cstring>

namespace
{
void SettingsAmbientProbe(SphericalHarmonicsL2& out)
{
    // Both branches write out, so a caller may pass an uninitialised value; without render
    // settings the ambient probe is zero.
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        out = settings->GetFinalAmbientProbe();
    else
        out.SetZero();
}
void SettingsSetupAmbient(GfxDevice&, ShaderPassContext&)
{
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
}
// Spot lights without a cookie of their own read the scene's default cookie; without one, the
// built-in white texture, so that no spot reads what an earlier light's pass left bound.
LightTextureBinding SettingsSpotCookie()
{
    LightTextureBinding binding;
    const RenderSettings* settings = GetRenderSettingsPtr();
    const Texture* cookie = settings != nullptr ? settings->GetDefaultSpotCookie() : nullptr;
    if (cookie == nullptr)
        cookie = GetBuiltinWhiteTexture();
    // If the white texture is missing too, the binding keeps its default-constructed values.
    if (cookie != nullptr)
    {
        binding.textureID = cookie->GetTextureID();
        binding.dimension = cookie->GetDimension();
    }
    return binding;
}
// Point lights without a cookie read their falloff from the built-in attenuation lookup.
LightTextureBinding NoTexture()
{
    LightTextureBinding binding;
    if (const Texture2D* lookup = GetBuiltinAttenuationTexture())
    {
        binding.textureID = lookup->GetTextureID();
        binding.dimension = lookup->GetDimension();
    }
    return binding;
}
// The scene's baked light probes (the lightmap settings' LightProbes object).
bool SceneLightProbes(LightProbeSetData& out, float& weight)
{
    // Resetting out and setting weight come before the early return, so both are defined even when
    // the result is false.
    out = LightProbeSetData();
    weight = GetCurrentRealtimeProbeWeight();
    const LightProbes* probes = GetCurrentLightProbes();
    if (probes == nullptr || probes->GetProbeCount() == 0)
        return false;
    probes->GetSetData(out);
    return true;
}
void SceneTetrahedronSearch(const LightProbeSetData& probes, const Vector3f& position, int& cell, float weights[4], float& hull)
{
    FindTetrahedronWeights(probes.GetSearchData(), position, cell, weights, hull);
}

// The entries are positional and must follow the member order of RenderLightingFunctions.
const RenderLightingFunctions kSettingsLighting = {SettingsAmbientProbe, SettingsSetupAmbient, SettingsSpotCookie, NoTexture, SceneLightProbes,
                                                   SceneTetrahedronSearch};
// A mutable copy, so the constant table stays intact for restoring defaults later.
RenderLightingFunctions gRenderLighting = kSettingsLighting;
}  // namespace

void SetRenderLightingFunctions(const RenderLightingFunctions* functions)
{
    // The table is copied, so the caller's struct need not outlive the call. Calls do not
    // accumulate: setting only getLightProbes and then, in a second call, only setupAmbient leaves
    // getLightProbes back at its default. Null restores every default.
    gRenderLighting = functions != nullptr ? *functions : kSettingsLighting;
    // Entries a caller leaves empty keep their defaults.
    if (gRenderLighting.getAmbientProbe == nullptr)
        gRenderLighting.getAmbientProbe = SettingsAmbientProbe;
    if (gRenderLighting.setupAmbient == nullptr)
        gRenderLighting.setupAmbient = SettingsSetupAmbient;
    if (gRenderLighting.getDefaultSpotCookie == nullptr)
        gRenderLighting.getDefaultSpotCookie = SettingsSpotCookie;
    if (gRenderLighting.getAttenuationTexture == nullptr)
        gRenderLighting.getAttenuationTexture = NoTexture;
    if (gRenderLighting.getLightProbes == nullptr)
        gRenderLighting.getLightProbes = SceneLightProbes;
    if (gRenderLighting.findTetrahedron == nullptr)
        gRenderLighting.findTetrahedron = SceneTetrahedronSearch;
}

// The reference is to the live table, so a later SetRenderLightingFunctions call changes what a
// holder sees.
const RenderLightingFunctions& GetRenderLightingFunctions() { return gRenderLighting; }

void FillRenderLights(const CameraLightList& list, RenderLightSet& out)
{
    out.Clear();
    out.groupCounts[kLightGroupDirectional] = list.directionalCount;
    out.groupCounts[kLightGroupSpot] = list.visibleSpotCount;
    out.groupCounts[kLightGroupPoint] = list.visiblePointCount;
    out.groupCounts[kLightGroupOffscreenSpot] = list.offscreenSpotCount;
    out.groupCounts[kLightGroupOffscreenPoint] = list.offscreenPointCount;
    out.hasMainLight = list.hasMainLight;
    out.anyShadows = list.anyDirectionalShadows;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // The new elements hold indeterminate bytes until the loop below clears and fills each one.
    // Lights keep the list's order, so index i means the same light in both.
    out.lights.resize_uninitialized(list.lights.size());
    for (size_t i = 0; i < list.lights.size(); ++i)
    {
        const CameraLight& e = list.lights[i];
        // Each entry needs a non-null data pointer; the fields are copied out below and the
        // pointer itself is not stored.
        const LightData& d = *e.data;
        RenderLight& r = out.lights[i];
        // Must precede the assignments. It zeroes padding and any field not set below, so
        // RenderLight has to stay a type for which all-zero bytes are valid.
        std::memset(static_cast<void*>(&r), 0, sizeof(r));
        r.type = e.type;
        r.renderMode = e.renderMode;
        r.bakingMode = e.lightmapMode;
        r.cullingMask = e.cullingMask;
        r.shadowType = d.m_Shadows.m_Type;
        r.shadowStrength = d.m_Shadows.m_Strength;
        r.shadowedLightIndex = e.shadowedLightIndex;
        r.instanceID = d.m_OwnerID;
        r.bakedIndex = d.m_BakedIndex;
        r.hasCookie = e.hasCookie;
        r.offscreen = e.offScreen;
        r.stereoRects = e.stereo;
        r.shadowCandidate = e.shadowRange;
        r.cookie.textureID = e.cookie.textureID;
        r.cookie.dimension = e.cookie.dimension;
        const ColorRGBAf c = d.m_Color;
        const float k = d.m_Intensity;
        // In linear space the stored linear colour is used with no intensity factor applied here.
        // Otherwise intensity scales all four channels, alpha included: colour (1, 0.5, 0, 1) at
        // intensity 2 gives (2, 1, 0, 2).
        r.finalColor = linear ? d.m_LinearColor : ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
        // Takes the linear colour in both colour spaces, unlike finalColor.
        r.shColor = d.m_LinearColor;
        r.range = d.GetRange();
        r.spotAngle = d.m_SpotAngle;
        r.spotCotangent = d.m_SpotCotangent;
        r.cookieSize = d.m_CookieSize;
        r.vertexWeight = e.fade;
        r.importanceBase = e.luminance;
        r.position = d.GetWorldPosition();
        r.forward = d.GetForward();
        r.worldToLocal = d.m_WorldToLocal;
        const LightVertexParams& v = d.m_VertexParams;
        r.vertexRecord.position = v.position;
        r.vertexRecord.spotDirection = v.spotDirection;
        r.vertexRecord.color = v.color;
        r.vertexRecord.range = v.range;
        r.vertexRecord.quadraticAttenuation = v.attenuation;
        r.vertexRecord.spotAngle = v.spotAngle;
        r.vertexRecord.type = v.type;
        // Both eyes' rectangles are copied whatever stereoRects says.
        for (int eye = 0; eye < 2; ++eye)
            r.screenRects[eye] = Rectf(e.screenRects[eye][0], e.screenRects[eye][1], e.screenRects[eye][2], e.screenRects[eye][3]);
        r.bounds = e.bounds;
        // This radius comes from the list entry, whereas range above comes from the light data.
        r.sphereRadius = e.range;
    }
}
