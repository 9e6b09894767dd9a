/*
 * Keeps a scene's stored lighting inputs next to the values computed from them, and defines the
 * serialized form of the inputs. Loading runs through the Transfer template at the end, which
 * reads the fields in a fixed order and then upgrades older data step by step, so the rest of the
 * class sees only the current meaning of each field. Two SerializeTraits specialisations let that
 * template handle cube texture references and ambient probes like ordinary fields. The default
 * reflection leaves the class as an instance id and an intensity in one shared state, separate
 * from any instance.
 */
#pragma once
// RenderSettings: the per-scene environment (fog, ambient light, skybox material, halo and flare
// strengths, default reflection, sun, default spot cookie). The active scene's manager sits in slot
// 24 of the manager context; it pushes its values into the device's built-in parameters and the
// global shader properties and keywords, and derives the final ambient probe and the indirect
// specular colour. Its class start-up creates the light manager.

#include "Math/Color.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Math/SphericalHarmonicsL2.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Shaders/Materials/Material.h"
#include "Textures/Texture2D.h"

// A forward declaration is enough because the scene type is used here only through pointers.
class QorvaScene;

// A reference to a cube texture, kept by instance id and stored as "PPtr<Cubemap>".
struct CubemapReference
{
    // Typed as the base Texture, so dereferencing yields a Texture pointer; the cubemap type
    // appears only in the serialized type string.
    PPtr<Texture> texture;
    int GetInstanceID() const { return texture.GetInstanceID(); }
    void SetInstanceID(int id) { texture.SetInstanceID(id); }
};

template<>
struct SerializeTraits<CubemapReference>
{
    // This string is the type name written with the data, so it has to stay the same for stored
    // references to keep matching.
    static const char* GetTypeString(const void* = NULL) { return "PPtr<Cubemap>"; }
    // Refuses the optimised path so that the reference goes through Transfer below, where
    // TransferPPtr handles the id as an object reference and not as a plain integer.
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    static bool IgnoreTypeMismatch() { return true; }
    template<class TransferFunction>
    static void Transfer(CubemapReference& data, TransferFunction& transfer)
    {
        // Works on a local copy because the wrapper exposes its id only through a getter and a
        // setter.
        int32_t instanceID = data.GetInstanceID();
        transfer.TransferPPtr(instanceID);
        // The id is copied back only when the pass may have changed it: a real read, or a pass
        // that reads object references. On a plain write the reference stays untouched.
        if (transfer.IsReading() || transfer.IsReadingPPtr())
            data.SetInstanceID(instanceID);
    }
};

template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString(const void* = NULL) { return "SphericalHarmonicsL2"; }
    static bool AllowTransferOptimization() { return true; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        // These strings are the stored field names, one for each of the 27 floats (9 coefficients
        // for each of 3 colour channels). The padding space in names such as "sh[ 0]" is part of
        // the name, so tidying it would change the format.
        static const char* const kNames[27] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
                                               "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
                                               "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
                                               "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < 27; ++i)
            transfer.Transfer(data.sh[i], kNames[i]);
    }
};

// Code outside should go through the setters, since several fields feed derived values. The probe
// and specular colour updates are private for that reason.
class RenderSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)
public:
    // The numeric values are what m_AmbientMode stores and what Transfer compares against, so
    // existing entries must keep their numbers.
    enum AmbientMode { kAmbientSkybox = 0, kAmbientTrilight = 1, kAmbientTrilight2 = 2, kAmbientFlat = 3, kAmbientCustom = 4 };
    enum LightsUpdateType { kUpdateHaloAndFlare = 0, kUpdateHalo = 1, kUpdateFlare = 2 };
    // Stored as a plain integer in m_FogMode, so these numbers are part of the saved data too.
    // Whether fog is on is also held separately, in m_Fog.
    enum FogMode { kFogDisabled = 0, kFogLinear = 1, kFogExp = 2, kFogExp2 = 3 };

    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderSettings() override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- plain accessors ---
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    // Flat mode has no colour of its own: it shares the sky colour field, which is why the upgrade
    // code in Transfer moves older flat colours there.
    const ColorRGBAf& GetFlatAmbientColor() const { return m_AmbientSkyColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    // Stores the number and nothing else. The final ambient probe is not recomputed by this call.
    void SetAmbientIntensity(float intensity) { m_AmbientIntensity = intensity; }
    // Returned as an int, not as the enum, because the field is read straight from stored data and
    // may hold a number outside AmbientMode.
    int GetAmbientMode() const { return m_AmbientMode; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    // The result derived from the mode and the inputs, whereas GetAmbientProbe returns the stored
    // input probe.
    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    bool GetUseFog() const { return m_Fog; }
    int GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    Material* GetSkyboxMaterial() const { return m_SkyboxMaterial.Dereference(); }
    // Gives the stored id without resolving the reference, so it can be compared without touching
    // the material itself.
    int GetSkyboxMaterialInstanceID() const { return m_SkyboxMaterial.GetInstanceID(); }
    Texture2D* GetDefaultSpotCookie() const { return m_SpotCookie.Dereference(); }
    // Returns only the assigned texture; GetHaloFalloffTexture is the variant that falls back to
    // the built-in one.
    Texture2D* GetHaloTexture() const { return m_HaloTexture.Dereference(); }
    // The texture halos fade with: the halo texture, else the built-in one.
    Texture2D* GetHaloFalloffTexture() const;
    Texture* GetCustomReflection() const { return m_CustomReflection.texture.Dereference(); }
    Texture* GetGeneratedSkyboxReflection() const { return m_GeneratedSkyboxReflection.texture.Dereference(); }
    int GetSunInstanceID() const { return m_Sun.GetInstanceID(); }

    // --- fog ---
    void SetUseFog(bool fog);
    // Simply forwards to SetUseFog, so both calls have the same effect.
    void SetUseFogNoDirty(bool fog) { SetUseFog(fog); }
    void SetFogMode(int mode);
    void SetFogColor(const ColorRGBAf& color);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);
    float CalcFogFactor(float distance) const;

    // --- ambient ---
    void SetupAmbient() const;
    ColorRGBAf GetFFAmbientDeviceColor() const;
    bool IsAmbientFromSkybox() const;
    void SetAmbientSkyColor(const ColorRGBAf& color);
    void SetAmbientEquatorColor(const ColorRGBAf& color);
    void SetAmbientGroundColor(const ColorRGBAf& color);
    void SetAmbientMode(int mode);
    void SetAmbientLightOld(const ColorRGBAf& color);
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    // With ambient light from a resolving skybox material, projects the sky into the ambient probe
    // through the installed function (kept as it was when the projection fails or changes nothing
    // beyond 1e-5); then the final probe follows the mode.
    void CalculateAmbientProbeFromSkybox();
    // The sky projection (global illumination, a later floor), installed at start-up: material,
    // output probe, intensity; false when it cannot render.
    typedef bool (*SkyboxProbeFunction)(Material* skybox, SphericalHarmonicsL2& probe, float intensity);
    // Static, so one installed function serves the render settings of every scene.
    static void SetSkyboxProbeFunction(SkyboxProbeFunction function);

    // --- skybox and reflection ---
    void SetSkyboxMaterial(Material* material);
    void SetReflectionIntensity(float intensity);
    void SetDefaultReflectionMode(int mode);
    void SetCustomReflection(Texture* cubemap);
    void SetGeneratedSkyboxReflection(Texture* cubemap);
    void CleanupGeneratedSkyboxReflection(const char* reason);
    void UpdateDefaultReflection();
    void SetReflectionBounces(int bounces);
    void SetDefaultReflectionResolution(int resolution);

    // --- halos, flares, sun ---
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void SetFlareFadeSpeed(float speed);
    void ApplyLightChanges(LightsUpdateType type);
    void ApplyHaloTexture();
    Light* GetSun() const;

    void UpdateGlobalState();

    static void OnActiveSceneChanged(QorvaScene* previous, QorvaScene* next);

private:
    void ApplyFogParams();
    void UpdateFinalAmbientProbe();
    void UpdateIndirectSpecularColor();

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    // Not part of Transfer, so it is never loaded and has to be computed again from the stored
    // inputs after a read.
    SphericalHarmonicsL2 m_FinalAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    CubemapReference m_CustomReflection;
    CubemapReference m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    // Derived like the final ambient probe, but this one is serialized, so a loaded object starts
    // with the value saved last.
    ColorRGBAf m_IndirectSpecularColor;
};

// The manager of the active scene (slot 24), or null.
RenderSettings* GetRenderSettingsPtr();
// A reference cannot express a missing manager; use GetRenderSettingsPtr where there may be none.
RenderSettings& GetRenderSettings();
void RegisterRenderSettingsClass();

// The default reflection the render settings hand to the reflection probes: the cube texture's
// instance id (0 for none) and its intensity.
struct DefaultReflectionState
{
    int textureInstanceID;
    float intensity;
};
// The reference is const, so changes go through SetDefaultReflection, which takes the id and the
// intensity together.
const DefaultReflectionState& GetDefaultReflectionState();
void SetDefaultReflection(int textureInstanceID, float intensity);

// The order of the calls and the name strings make up the stored layout. Changing a field's
// meaning needs a higher version number and an upgrade step below.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    const int kSimpleEditor = 0x800;
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    transfer.Transfer(m_Fog, "m_Fog", kSimpleEditor);
    // The bool takes a single byte, so the stream is padded before the four-byte values that
    // follow.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kSimpleEditor);
    transfer.Transfer(m_FogMode, "m_FogMode", kSimpleEditor);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kSimpleEditor);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kSimpleEditor);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kSimpleEditor);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kSimpleEditor);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", kSimpleEditor);
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", kSimpleEditor);
    transfer.Transfer(m_Sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");

    // Older data, by the stored version.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Seeded with the sky colour, so the variable holds a defined value even if the transfer
        // leaves it alone. The single old ambient colour then fills all three slots and the mode
        // becomes flat, which also makes the next step harmless for this data because sky and
        // equator are equal.
        ColorRGBAf ambient = m_AmbientSkyColor;
        transfer.Transfer(ambient, "m_AmbientLight");
        m_AmbientSkyColor = ambient;
        m_AmbientEquatorColor = ambient;
        m_AmbientGroundColor = ambient;
        m_AmbientMode = kAmbientFlat;
    }
    // Flat colours of this age are taken from the equator slot, while GetFlatAmbientColor reads
    // the sky slot.
    if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        // The outcome depends on the colour space active at load time: in any other space the
        // ambient intensity is kept as stored. The reflection intensity below is converted in
        // either case.
        if (m_AmbientMode != kAmbientTrilight && GetActiveColorSpace() == kLinearColorSpace)
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        // Must run after the step above, because it multiplies by the already converted intensity.
        // With k = 0.5, a sky colour of (0.4, 0.6, 0.8, 1) becomes (0.2, 0.3, 0.4, 0.5), alpha
        // included. All three colours are scaled whatever the mode, and m_AmbientIntensity itself
        // keeps its value.
        const float k = m_AmbientIntensity;
        ColorRGBAf* colors[3] = {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor};
        for (ColorRGBAf* c : colors)
            *c = ColorRGBAf(c->r * k, c->g * k, c->b * k, c->a * k);
    }
}
