/*
 * Holds one scene's fog, ambient light, skybox, reflection, halo and flare settings and passes
 * them to the global shader state, the lights and the reflection probes. Setters store a value and
 * then call the helper that recomputes or sends what depends on it, while UpdateGlobalState sends
 * nearly everything again after a load or a change of the active scene. The ambient probe exists
 * twice: the stored one comes from a caller or the skybox, and the final one is derived from it or
 * from the three ambient colours. SetupAmbient is the separate step that writes the ambient
 * colours to the graphics device. The default reflection goes through a file-level copy to the
 * probe manager, whose life, like that of the light managers, is tied to the class start-up and
 * cleanup here.
 */
#include "Rendering/Lighting/RenderSettings.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Lighting/LightCulling.h"
#include "Rendering/Lighting/LightManager.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Texture2D.h"

#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(RenderSettings, "RenderSettings", false, false)

namespace
{
// Texture id 0 and intensity 1 apply until the first SetDefaultReflection; the probe manager
// starts from the same two values.
DefaultReflectionState gDefaultReflection = {0, 1.0f};

// Both bounds are inclusive. A NaN fails both comparisons and is returned unchanged.
template<class T>
T ClampValue(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Stored colours are gamma values, so they are converted only when the active space is linear; in
// gamma space they pass through as they are.
ColorRGBAf ToActiveColorSpace(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearSpace(color) : color;
}

// A name that is not a built-in vector parameter is skipped without a message, so a misspelt name
// shows up only as a shader value that never changes.
void SetBuiltinVector(BuiltinShaderParamValues& values, const char* name, float x, float y, float z, float w)
{
    int index = -1;
    if (FindBuiltinVectorParam(name, &index) && index >= 0)
        values.SetVectorParam(index, x, y, z, w);
}

void SetBuiltinVector(BuiltinShaderParamValues& values, const char* name, const ColorRGBAf& c)
{
    SetBuiltinVector(values, name, c.r, c.g, c.b, c.a);
}

int GetSpotCookieResourceID()
{
    return GetBuiltinResourceManager().GetResourceInstanceID(kClassIDTexture2D, "Soft.psd");
}
}  // namespace

// The defaults here are repeated in Reset, so a change to one has to be made in both. The spot
// cookie is not set here: UpdateGlobalState fills it in when its id is still 0.
RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f), m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f),
      m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f), m_AmbientIntensity(1.0f), m_AmbientMode(kAmbientSkybox),
      m_HaloStrength(0.5f), m_FlareStrength(1.0f), m_FlareFadeSpeed(3.0f), m_Fog(false), m_FogMode(kFogExp2),
      m_FogColor(0.5f, 0.5f, 0.5f, 1.0f), m_LinearFogStart(0.0f), m_LinearFogEnd(300.0f), m_FogDensity(0.01f),
      m_ReflectionIntensity(1.0f), m_DefaultReflectionMode(0), m_DefaultReflectionResolution(128), m_ReflectionBounces(1),
      m_IndirectSpecularColor(0, 0, 0, 1)
{
    // Both probes are cleared explicitly because ProbesDiffer compares new probes with the stored
    // one and needs defined numbers from the start.
    m_AmbientProbe.SetZero();
    m_FinalAmbientProbe.SetZero();
}

RenderSettings::~RenderSettings() {}

void RenderSettings::Reset()
{
    // Only the fields change here. Nothing is sent to the device, the lights or the probe manager
    // until UpdateGlobalState or one of the setters runs.
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_SpotCookie.SetInstanceID(GetSpotCookieResourceID());
    m_HaloTexture.SetInstanceID(0);
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection.SetInstanceID(0);
    m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
}

void RenderSettings::CheckConsistency()
{
    // Brings loaded or newly set values into range. SetReflectionBounces and
    // SetDefaultReflectionResolution also run it, while the fog and halo setters store their value
    // unclamped.
    Super::CheckConsistency();
    m_FogDensity = ClampValue(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = ClampValue(m_HaloStrength, 0.0f, 1.0f);
    if (m_DefaultReflectionResolution < 2)
        m_DefaultReflectionResolution = 2;
    // Keeps the linear fog range at least 0.01 long by moving the end, never the start: a start of
    // 400 with an end of 300 gives an end of 400.01.
    if (m_LinearFogStart + 0.01f > m_LinearFogEnd)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = ClampValue(m_ReflectionBounces, 1, 5);
}

void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Several settings objects can be loaded while the shader state is global, so only the current
    // one may send its values. Settings that become current later are sent by
    // OnActiveSceneChanged.
    if (mode == kDefaultAwakeFromLoad && GetRenderSettingsPtr() == this)
        UpdateGlobalState();
}

// ---------------------------------------------------------------------------------------------
// Fog

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFogParams();
}
void RenderSettings::SetFogMode(int mode)
{
    m_FogMode = mode;
    ApplyFogParams();
}
void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    ApplyFogParams();
}
void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFogParams();
}
void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFogParams();
}
void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFogParams();
}

float RenderSettings::CalcFogFactor(float distance) const
{
    // With fog off the factor is 0. Otherwise it grows with the square of density times distance:
    // density 0.01 at distance 100 gives x = 1 and a factor of about 0.63.
    if (!m_Fog)
        return 0.0f;
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

// Sends the fog to two places, the device's built-in parameters and the global shader keywords,
// and skips either one that does not exist. Each fog setter ends here, so the parameters and the
// keywords change together.
void RenderSettings::ApplyFogParams()
{
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    float density, start, end;
    float params[4];
    if (mode == kFogDisabled)
    {
        // Disabled fog still writes every parameter, so no values of an earlier scene or mode stay
        // behind.
        density = 0.0f;
        start = 10000.0f;
        end = 20000.0f;
        params[0] = params[1] = params[2] = params[3] = 0.0f;
    }
    else
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        const float d = mode == kFogLinear ? end - start : 0.0f;
        // The linear setters do not enforce the minimum range, so end and start may be equal here.
        // The threshold avoids a division by zero, and inv then becomes 0, as it does in the
        // exponential modes where d is 0.
        const float inv = std::fabs(d) > 1e-4f ? 1.0f / d : 0.0f;
        params[0] = density * 1.2011224f;
        params[1] = density * 1.442695f;
        // In linear mode, distance * params[2] + params[3] is 1 at the start and 0 at the end.
        // With start 0 and end 300 they are -1/300 and 1, so distance 150 gives 0.5.
        params[2] = mode == kFogLinear ? -inv : 0.0f;
        params[3] = mode == kFogLinear ? end * inv : 0.0f;
    }
    if (GfxDevice* device = GetGfxDevice())
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        SetBuiltinVector(values, "qorva_FogStart", start, start, start, start);
        SetBuiltinVector(values, "qorva_FogEnd", end, end, end, end);
        SetBuiltinVector(values, "qorva_FogDensity", density, density, density, density);
        SetBuiltinVector(values, "qorva_FogParams", params[0], params[1], params[2], params[3]);
        SetBuiltinVector(values, "qorva_FogColor", ToActiveColorSpace(m_FogColor));
    }
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        static const char* const kFogKeywords[3] = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};
        // All three are switched off first, so at most one fog keyword is on whatever the mode was
        // before.
        for (const char* name : kFogKeywords)
            context->keywords.Disable(GetOrCreateShaderKeyword(name));
        // The lookup needs kFogLinear to be 1 and the modes to follow the order of the name array.
        // The range test keeps disabled fog and unknown mode numbers out of it.
        if (mode >= kFogLinear && mode <= kFogExp2)
            context->keywords.Enable(GetOrCreateShaderKeyword(kFogKeywords[mode - 1]));
    }
}

// ---------------------------------------------------------------------------------------------
// Ambient

void RenderSettings::SetupAmbient() const
{
    // The ambient setters do not write these parameters themselves; a changed colour reaches the
    // device the next time this runs. Without a device nothing happens.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const ColorRGBAf ambient = GetFFAmbientDeviceColor();
    SetBuiltinVector(values, "glstate_lightmodel_ambient", ambient);
    SetBuiltinVector(values, "qorva_AmbientSky", ToActiveColorSpace(m_AmbientSkyColor));
    SetBuiltinVector(values, "qorva_AmbientEquator", ToActiveColorSpace(m_AmbientEquatorColor));
    SetBuiltinVector(values, "qorva_AmbientGround", ToActiveColorSpace(m_AmbientGroundColor));
    // Sent without conversion because UpdateIndirectSpecularColor has already produced it for the
    // active colour space.
    SetBuiltinVector(values, "qorva_IndirectSpecColor", m_IndirectSpecularColor);
}

// Half of the sky colour in the active colour space, alpha included, so an alpha of 1 is returned
// as 0.5.
ColorRGBAf RenderSettings::GetFFAmbientDeviceColor() const
{
    const ColorRGBAf c = ToActiveColorSpace(m_AmbientSkyColor);
    return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f);
}

// The mode alone is not enough: skybox mode without a material is lit by the sky colour, as
// UpdateFinalAmbientProbe shows.
bool RenderSettings::IsAmbientFromSkybox() const { return m_AmbientMode == kAmbientSkybox && GetSkyboxMaterial() != nullptr; }

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    UpdateFinalAmbientProbe();
}
void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& color)
{
    m_AmbientEquatorColor = color;
    UpdateFinalAmbientProbe();
}
void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& color)
{
    m_AmbientGroundColor = color;
    UpdateFinalAmbientProbe();
}
void RenderSettings::SetAmbientMode(int mode)
{
    m_AmbientMode = mode;
    UpdateFinalAmbientProbe();
}
// Sets all three colours to the same value, so even the mode with separate sky, equator and ground
// colours gives uniform light.
void RenderSettings::SetAmbientLightOld(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    m_AmbientEquatorColor = color;
    m_AmbientGroundColor = color;
    UpdateFinalAmbientProbe();
}

namespace
{
// Compares all 27 coefficients, nine for each colour channel, with an absolute tolerance of 1e-5.
bool ProbesDiffer(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    for (int i = 0; i < 27; ++i)
        if (std::fabs(a.sh[i] - b.sh[i]) > 1e-5f)
            return true;
    return false;
}
}  // namespace

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    // The comparison is with the stored probe, not with the last one passed in, so a slow drift
    // made of tiny steps is still taken over once it adds up to more than the tolerance.
    if (!ProbesDiffer(probe, m_AmbientProbe))
        return;
    m_AmbientProbe = probe;
    // The specular colour is built from the stored probe's coefficients, so it has to follow the
    // assignment above.
    UpdateIndirectSpecularColor();
    UpdateFinalAmbientProbe();
}

namespace
{
// Null until a projection function is registered; without one the stored probe stays in use.
RenderSettings::SkyboxProbeFunction gSkyboxProbeFunction = nullptr;
}

void RenderSettings::SetSkyboxProbeFunction(SkyboxProbeFunction function) { gSkyboxProbeFunction = function; }

void RenderSettings::CalculateAmbientProbeFromSkybox()
{
    // A null sky stands for both another ambient mode and a missing material. In either case only
    // the final probe is derived again, from what is already stored.
    Material* sky = m_AmbientMode == kAmbientSkybox ? GetSkyboxMaterial() : nullptr;
    if (sky != nullptr && gSkyboxProbeFunction == nullptr)
        LogStringOnce("Lighting: the ambient probe is not computed from the skybox in this player; the stored probe is used.",
                      kLogModeWarning);
    else if (sky != nullptr)
    {
        // Computed apart: the projection clears its output first, and a failed one must not lose
        // the stored probe.
        SphericalHarmonicsL2 probe;
        // On failure the stored probe and the specular colour are left alone, and the final probe
        // is still refreshed below.
        if (gSkyboxProbeFunction(sky, probe, m_AmbientIntensity))
        {
            if (!ProbesDiffer(probe, m_AmbientProbe))
                return;
            m_AmbientProbe = probe;
            UpdateIndirectSpecularColor();
        }
    }
    UpdateFinalAmbientProbe();
}

void RenderSettings::UpdateFinalAmbientProbe()
{
    // Here the stored probe is the ambient light itself. Skybox mode without a material does not
    // qualify and falls through to the colours.
    if ((m_AmbientMode == kAmbientSkybox && GetSkyboxMaterial() != nullptr) || m_AmbientMode == kAmbientCustom)
    {
        m_FinalAmbientProbe = m_AmbientProbe;
        return;
    }
    // These are converted whatever the active colour space is, because the probe is summed up in
    // linear values.
    ColorRGBAf sky = GammaToLinearSpace(m_AmbientSkyColor);
    ColorRGBAf equator = GammaToLinearSpace(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinearSpace(m_AmbientGroundColor);
    // With all three colours equal, both directional differences below are zero and only the
    // uniform part remains.
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
    {
        equator = sky;
        ground = sky;
    }
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    // The equator colour is the uniform base, and the lights from above and below add only their
    // difference to it. With sky 0.8, equator 0.5 and ground 0.2 in one channel, that is +0.3 from
    // above and -0.3 from below, so negative light is expected here.
    probe.AddAmbientLight(equator);
    probe.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, 0));
    probe.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, 0));
    m_FinalAmbientProbe = probe;
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
        return;
    }
    const float i = m_ReflectionIntensity;
    // Indices 0, 9 and 18 are the first coefficients of red, green and blue. The reflection
    // intensity scales them and is also stored as alpha, which the gamma conversion below leaves
    // alone.
    ColorRGBAf c(m_AmbientProbe.sh[0] * i, m_AmbientProbe.sh[9] * i, m_AmbientProbe.sh[18] * i, i);
    if (GetActiveColorSpace() == 0)
    {
        c.r = LinearToGammaSpace(c.r);
        c.g = LinearToGammaSpace(c.g);
        c.b = LinearToGammaSpace(c.b);
    }
    m_IndirectSpecularColor = c;
}

// ---------------------------------------------------------------------------------------------
// Skybox and reflection

void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
    // The generated reflection belongs to a skybox, so it goes when the skybox does, and the
    // default reflection is sent again with id 0 unless a custom one is selected. With a new
    // material the old one stays until SetGeneratedSkyboxReflection replaces it.
    if (GetSkyboxMaterial() == nullptr)
    {
        m_GeneratedSkyboxReflection.SetInstanceID(0);
        UpdateDefaultReflection();
    }
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    // A NaN never equals the stored value, so it is always sent.
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetDefaultReflectionMode(int mode)
{
    m_DefaultReflectionMode = mode;
    UpdateDefaultReflection();
}

void RenderSettings::SetCustomReflection(Texture* cubemap)
{
    m_CustomReflection.SetInstanceID(cubemap != nullptr ? cubemap->GetInstanceID() : 0);
    UpdateDefaultReflection();
}

void RenderSettings::SetGeneratedSkyboxReflection(Texture* cubemap)
{
    m_GeneratedSkyboxReflection.SetInstanceID(cubemap != nullptr ? cubemap->GetInstanceID() : 0);
    UpdateDefaultReflection();
}

// Drops only the reference. The texture is not destroyed here, and the default reflection follows
// at the next UpdateDefaultReflection.
void RenderSettings::CleanupGeneratedSkyboxReflection(const char*) { m_GeneratedSkyboxReflection.SetInstanceID(0); }

void RenderSettings::UpdateDefaultReflection()
{
    // Any mode other than 0 selects the custom cube map. An unset texture gives id 0, which is
    // passed on as it is.
    const int id = m_DefaultReflectionMode != 0 ? m_CustomReflection.GetInstanceID() : m_GeneratedSkyboxReflection.GetInstanceID();
    SetDefaultReflection(id, m_ReflectionIntensity);
}

void RenderSettings::SetReflectionBounces(int bounces)
{
    m_ReflectionBounces = bounces;
    // Limits the new value to 1 to 5, so 0 becomes 1 and 9 becomes 5. The other checked fields are
    // brought into range at the same time.
    CheckConsistency();
}

void RenderSettings::SetDefaultReflectionResolution(int resolution)
{
    m_DefaultReflectionResolution = resolution;
    // Raises values below 2 to 2; there is no upper limit here.
    CheckConsistency();
}

// ---------------------------------------------------------------------------------------------
// Halos, flares, sun

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    ApplyLightChanges(kUpdateHalo);
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    ApplyLightChanges(kUpdateFlare);
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    ApplyLightChanges(kUpdateFlare);
}

void RenderSettings::ApplyLightChanges(LightsUpdateType type)
{
    // Goes over every light of the manager and redoes only the part named by the type, so a new
    // halo strength does not set up the flares again.
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    for (Light& light : *manager)
    {
        if (type == kUpdateHaloAndFlare || type == kUpdateHalo)
            light.SetupHalo();
        if (type == kUpdateHaloAndFlare || type == kUpdateFlare)
            light.SetupFlare();
    }
}

Texture2D* RenderSettings::GetHaloFalloffTexture() const
{
    // Without its own texture the built-in halo texture applies.
    Texture2D* texture = GetHaloTexture();
    return texture != nullptr ? texture : GetBuiltinHaloTexture();
}

void RenderSettings::ApplyHaloTexture()
{
    ShaderPassContext* context = GetGlobalPassContextPtr();
    if (context == nullptr)
        return;
    // If neither texture exists, the global property keeps its previous value.
    if (Texture2D* texture = GetHaloFalloffTexture())
        context->properties.SetTextureProperty(Tinctor::FastPropertyName("_HaloFalloff"), texture->GetTextureID(), kTexDim2D);
}

// An assigned sun that still exists wins; otherwise the choice is made anew on each call, so the
// result can change as lights change.
Light* RenderSettings::GetSun() const
{
    if (Light* sun = m_Sun.Dereference())
        return sun;
    return FindBrightestDirectionalLight(false);
}

// Can be run repeatedly, since each step overwrites global values with this object's own. The
// ambient and specular colours are the exception: the specular colour is recomputed here, but both
// reach the device only through SetupAmbient.
void RenderSettings::UpdateGlobalState()
{
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        ShaderPropertySheet& sheet = context->properties;
        // The neutral light textures: the falloff lookup, and white for the cookie and the shadows.
        const auto setTexture = [&sheet](const char* name, const Texture* texture) {
            if (texture != nullptr)
                sheet.SetTextureProperty(Tinctor::FastPropertyName(name), texture->GetTextureID(), texture->GetDimension());
        };
        setTexture("_LightTextureB0", GetBuiltinAttenuationTexture());
        setTexture("_LightTexture0", GetBuiltinWhiteTexture());
        setTexture("_ShadowMapTexture", GetBuiltinWhiteTexture());
        sheet.SetFloat(Tinctor::FastPropertyName("_LightAsQuad"), 0.0f);
        sheet.SetVector(Tinctor::FastPropertyName("_LightPos"), Vector4f(0, 0, 0, 1));
        sheet.SetVector(Tinctor::FastPropertyName("_LightDir"), Vector4f(0, 0, 1, 0));
        sheet.SetVector(Tinctor::FastPropertyName("_LightColor"), Vector4f(0, 0, 0, 0));
        sheet.SetVector(Tinctor::FastPropertyName("qorva_Lightmap_HDR"), Vector4f(0, 0, 0, 0));
        sheet.SetVector(Tinctor::FastPropertyName("qorva_DynamicLightmap_HDR"), Vector4f(0, 0, 0, 0));
    }
    // The built-in cookie is referred to by its id and loaded when a spot light first needs it, so
    // a resource file without it costs nothing until then.
    if (m_SpotCookie.GetInstanceID() == 0)
        m_SpotCookie.SetInstanceID(GetSpotCookieResourceID());
    UpdateFinalAmbientProbe();
    ApplyFogParams();
    ApplyHaloTexture();
    if (LightManager* manager = GetLightManagerPtr())
        for (Light& light : *manager)
        {
            light.SetupHalo();
            light.SetupFlare();
        }
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::OnActiveSceneChanged(QorvaScene*, QorvaScene*)
{
    // The two scenes are ignored: the settings come from the current manager context, so whichever
    // object is current there gets sent.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->UpdateGlobalState();
}

// ---------------------------------------------------------------------------------------------
// Class life

namespace
{
// A change of the active scene empties the reflection probes' render-data pool.
void ClearReflectionProbePool(QorvaScene*, QorvaScene*)
{
    if (ReflectionProbeManager* probes = GetReflectionProbeManagerPtr())
        probes->ClearRenderDataPool();
}
}  // namespace

void RenderSettings::InitializeClass()
{
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    // The managers are created before the callbacks are registered, because both callbacks reach
    // into them.
    LightManager::Create();
    ReflectionProbeManager::Create();
    LightProbeProxyVolumeManager::Create();
    GlobalCallbacks::Get().activeSceneChangedCallbacks.Register(&RenderSettings::OnActiveSceneChanged);
    GlobalCallbacks::Get().activeSceneChangedCallbacks.Register(&ClearReflectionProbePool);
}

void RenderSettings::PostInitializeClass()
{
    // The engine's built-in textures come with the texture code's start-up.
}

void RenderSettings::CleanupClass()
{
    // The callbacks are removed first, so a scene change can no longer lead into managers that are
    // being destroyed. Each call has to name the same function that InitializeClass registered.
    // The light manager, created first, is destroyed last.
    GlobalCallbacks::Get().activeSceneChangedCallbacks.Unregister(&RenderSettings::OnActiveSceneChanged);
    GlobalCallbacks::Get().activeSceneChangedCallbacks.Unregister(&ClearReflectionProbePool);
    ReflectionProbeManager::Destroy();
    LightProbeProxyVolumeManager::Destroy();
    LightManager::Destroy();
}

// Null when the context holds no settings or an object of another type.
RenderSettings* GetRenderSettingsPtr() { return dynamic_cast<RenderSettings*>(GetManagerFromContext(kRenderSettings)); }
// Does not test for null, so callers need to know that settings exist; the others use
// GetRenderSettingsPtr.
RenderSettings& GetRenderSettings() { return *GetRenderSettingsPtr(); }

const DefaultReflectionState& GetDefaultReflectionState() { return gDefaultReflection; }
// The values are stored here first, so GetDefaultReflectionState is right even when there is no
// probe manager to pass them to.
void SetDefaultReflection(int textureInstanceID, float intensity)
{
    gDefaultReflection.textureInstanceID = textureInstanceID;
    gDefaultReflection.intensity = intensity;
    if (ReflectionProbeManager* probes = GetReflectionProbeManagerPtr())
        probes->SetDefaultReflection(textureInstanceID, intensity);
}

namespace
{
void RegisterRenderSettingsEntry()
{
    RenderSettings::RegisterClassA();
    RegisterTransferRedirects<RenderSettings>();
}
}  // namespace

void RegisterRenderSettingsClass()
{
    // Hands the registration, start-up and cleanup functions over under the class id; none of them
    // is called directly here.
    RegisterInitializeClassCallback(kClassIDRenderSettings, RegisterRenderSettingsEntry, RenderSettings::InitializeClass,
                                    RenderSettings::PostInitializeClass, RenderSettings::CleanupClass);
}
