#pragma once
// GraphicsSettings: the global manager (slot 6, class id 30) that tells the render loops which shader
// to use for each built-in step a project may replace (deferred shading and reflections, legacy
// deferred lighting, screen-space shadows, depth-normals, motion vectors, light halos, lens
// flares), which shader variant collections to warm up at start, which material new sprite
// renderers get and, per graphics hardware tier, whether cascaded shadow maps are used. It has no
// per-frame work: the loops read it when they need a built-in shader. Main thread only.

#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/TransferPPtr.h"

class Material;
class Shader;
class ShaderVariantCollection;

// One replaceable built-in step: its shader (null = none) and its mode (0 switches the step off for
// the readers that test it; every other value leaves it on).
struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    int m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The mode is stored before the shader.
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

// A stored reference to a shader variant collection. The collections and their warm-up belong to a
// later layer (which installs the warm-up below); here the reference is kept and stored under its
// own type name.
struct ShaderVariantCollectionPPtr : public PPtr<ShaderVariantCollection>
{
    ShaderVariantCollectionPPtr() = default;
    ShaderVariantCollectionPPtr(const PPtr<ShaderVariantCollection>& reference) : PPtr<ShaderVariantCollection>(reference) {}
};

template<>
struct SerializeTraits<ShaderVariantCollectionPPtr>
{
    static const char* GetTypeString(const void* = NULL) { return "PPtr<ShaderVariantCollection>"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    static bool IgnoreTypeMismatch() { return true; }
    template<class TransferFunction>
    static void Transfer(ShaderVariantCollectionPPtr& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        transfer.TransferPPtr(instanceID);
        if (transfer.IsReading() || transfer.IsReadingPPtr())
            data.SetInstanceID(instanceID);
    }
};

// Warms up one shader variant collection (once; a collection already warm is left alone).
typedef void (*ShaderVariantCollectionWarmUpFunction)(Object& collection);
// Installed by the shader warm-up layer; null leaves the stand-in, which says once that nothing warms up.
void SetShaderVariantCollectionWarmUpFunction(ShaderVariantCollectionWarmUpFunction function);

// Per graphics hardware tier.
struct PlatformShaderSettings
{
    bool useCascadedShadowMaps = false;

    static const char* GetTypeString() { return "PlatformShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
        transfer.Align();
    }
};

// The built-in shader types as scripts and the loops number them (not the stored order).
enum BuiltinShaderType
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferredLighting = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderLightHalo = 5,
    kBuiltinShaderLensFlare = 6,
    kBuiltinShaderMotionVectors = 8,
};

enum { kGraphicsTierCount = 3 };

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
public:
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    // Every mode back to 1 and every tier without cascades; shaders, lists and the sprite material stay.
    void Reset() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The entry of a built-in type; 7 and every unknown type give the deferred shading entry.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int type) const;

    // What scripts read and write of an entry (a null shader stores instance id 0).
    int GetShaderMode(int type) const { return GetBuiltinShaderSettings(type).m_Mode; }
    void SetShaderMode(int type, int mode) { GetBuiltinShaderSettings(type).m_Mode = mode; }
    PPtr<Shader> GetCustomShader(int type) const { return GetBuiltinShaderSettings(type).m_Shader; }
    void SetCustomShader(int type, Shader* shader);

    // The material new sprite renderers get; a set flag gives a null reference instead.
    PPtr<Material> GetSpritesDefaultMaterial(bool returnNull = false) const;
    void SetSpritesDefaultMaterial(PPtr<Material> material) { m_SpritesDefaultMaterial = material; }

    const dynamic_array<PPtr<Shader> >& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    dynamic_array<PPtr<Shader> >& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    const dynamic_array<ShaderVariantCollectionPPtr>& GetPreloadedShaders() const { return m_PreloadedShaders; }
    dynamic_array<ShaderVariantCollectionPPtr>& GetPreloadedShaders() { return m_PreloadedShaders; }

    // Tier 0, 1 or 2 (Tier1 to Tier3); an index outside is clamped.
    const PlatformShaderSettings& GetTierSettings(int tier) const;
    PlatformShaderSettings& GetTierSettings(int tier);
    // The entry of the device's active hardware tier.
    const PlatformShaderSettings& GetCurrentTierSettings() const;

    // Warms up every preloaded collection with a non-zero id that resolves (in memory, else loaded)
    // to a collection; a collection warms up only once. Called once after the device and the classes
    // are initialised.
    void WarmUpPreloadedShaders();

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<PPtr<Shader> > m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionPPtr> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    PlatformShaderSettings m_TierSettings[kGraphicsTierCount];
};

// The manager in slot 6, or null before the global managers are loaded (or when the game has none).
GraphicsSettings* GetGraphicsSettingsPtr();
GraphicsSettings& GetGraphicsSettings();

// Keeps a lazily made internal material for a built-in step in the caller's slot and answers the
// material to draw with, or null when the step is skipped:
// - no shader: null, the slot unchanged;
// - a shader whose active sub-shader has fewer passes than minimumPasses (or no sub-shader): the
//   error "This custom render path shader needs to have at least %i passes.", null, the slot unchanged;
// - a slot holding a material of another shader: that material is re-targeted to this shader;
// - an empty slot: a new material with the given hide flags (the loops pass 61).
// minimumPasses 0 skips the pass check.
Material* GetBuiltinShaderMaterial(const BuiltinShaderSettings& entry, PPtr<Material>& slot, int minimumPasses, int hideFlags);

// The shader the loaded settings give a built-in type (null without settings or without a shader).
Shader* GetBuiltinShader(int type);

// Enters GraphicsSettings (class 30) into the class registry.
void RegisterGraphicsSettingsClass();

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_TierSettings[0], "m_ShaderSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_ShaderSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_ShaderSettings_Tier3");
}
