/*
 * Keeps the graphics settings in a global manager: shader entries for built-in rendering steps,
 * settings per graphics tier, the default sprite material and the shader variant collections to
 * warm up. Lookups by type or tier do not fail, since an unknown number falls back to an entry
 * that exists. The free functions reach the manager through the manager context, and warm-up calls
 * a replaceable function that only logs a warning until another is set.
 */
#include "Rendering/GraphicsSettings.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Lighting/LightingMaterials.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"

IMPLEMENT_OBJECT_CLASS(GraphicsSettings, "GraphicsSettings", false, false)

GraphicsSettings::GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AlwaysIncludedShaders(kMemRenderer), m_PreloadedShaders(kMemRenderer)
{
}

GraphicsSettings::~GraphicsSettings() {}

void GraphicsSettings::Reset()
{
    Super::Reset();
    // Only the mode is written here, not the shader; an entry left out of this list would not get
    // its mode from Reset.
    for (BuiltinShaderSettings* entry : {&m_Deferred, &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred, &m_DepthNormals,
                                         &m_MotionVectors, &m_LightHalo, &m_LensFlare})
        entry->m_Mode = 1;
    for (PlatformShaderSettings& tier : m_TierSettings)
        tier.useCascadedShadowMaps = false;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    switch (type)
    {
        case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
        case kBuiltinShaderLegacyDeferredLighting: return m_LegacyDeferred;
        case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
        case kBuiltinShaderDepthNormals: return m_DepthNormals;
        case kBuiltinShaderLightHalo: return m_LightHalo;
        case kBuiltinShaderLensFlare: return m_LensFlare;
        case kBuiltinShaderMotionVectors: return m_MotionVectors;
        default: return m_Deferred;  // 0, 7, negative and everything above 8
    }
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type) const
{
    // Casting const away reuses the one switch; the result is const again for the caller.
    return const_cast<GraphicsSettings*>(this)->GetBuiltinShaderSettings(type);
}

void GraphicsSettings::SetCustomShader(int type, Shader* shader)
{
    // A null shader is stored as instance id 0, an empty reference. The entry's mode stays as it
    // was, and a type the switch does not know changes m_Deferred.
    GetBuiltinShaderSettings(type).m_Shader = PPtr<Shader>::FromInstanceID(shader != nullptr ? shader->GetInstanceID() : 0);
}

PPtr<Material> GraphicsSettings::GetSpritesDefaultMaterial(bool returnNull) const
{
    return returnNull ? PPtr<Material>() : m_SpritesDefaultMaterial;
}

const PlatformShaderSettings& GraphicsSettings::GetTierSettings(int tier) const
{
    return const_cast<GraphicsSettings*>(this)->GetTierSettings(tier);
}

PlatformShaderSettings& GraphicsSettings::GetTierSettings(int tier)
{
    // Clamps to the array: -1 gives tier 0 and kGraphicsTierCount gives the last tier.
    const int index = tier < 0 ? 0 : tier >= kGraphicsTierCount ? kGraphicsTierCount - 1 : tier;
    return m_TierSettings[index];
}

const PlatformShaderSettings& GraphicsSettings::GetCurrentTierSettings() const
{
    return GetTierSettings(GetGraphicsCapabilities().activeTier);
}

namespace
{
void WarmUpStandIn(Object&)
{
    LogStringOnce("GraphicsSettings: no shader warm-up is connected; preloaded shader variant collections are not warmed up.",
                  kLogModeWarning);
}
// Never null, because the setter puts WarmUpStandIn back for a null argument; the warm-up loop
// calls it unchecked.
ShaderVariantCollectionWarmUpFunction gWarmUpCollection = WarmUpStandIn;
}  // namespace

void SetShaderVariantCollectionWarmUpFunction(ShaderVariantCollectionWarmUpFunction function)
{
    gWarmUpCollection = function != nullptr ? function : WarmUpStandIn;
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const ShaderVariantCollectionPPtr& reference : m_PreloadedShaders)
    {
        if (reference.GetInstanceID() == 0)
            continue;
        // Found in memory, or else read through the persistent manager.
        Object* collection = LookUpInstanceIDOrLoad(reference.GetInstanceID());
        // The function takes a plain Object, so the class is checked first; references that do not
        // resolve are passed over.
        if (collection != nullptr && collection->IsDerivedFrom(kClassIDShaderVariantCollection))
            gWarmUpCollection(*collection);
    }
}

GraphicsSettings* GetGraphicsSettingsPtr() { return static_cast<GraphicsSettings*>(GetManagerFromContext(kGraphicsSettings)); }
// Needs the manager to exist; GetBuiltinShader uses the pointer form so that it can answer null
// instead.
GraphicsSettings& GetGraphicsSettings() { return *GetGraphicsSettingsPtr(); }

Material* GetBuiltinShaderMaterial(const BuiltinShaderSettings& entry, PPtr<Material>& slot, int minimumPasses, int hideFlags)
{
    return UpdateBuiltinStepMaterial(entry.m_Shader, slot, minimumPasses, hideFlags);
}

Shader* GetBuiltinShader(int type)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? static_cast<Shader*>(settings->GetBuiltinShaderSettings(type).m_Shader) : nullptr;
}

namespace
{
void RegisterGraphicsSettingsType()
{
    GraphicsSettings::RegisterClassA();
    RegisterTransferRedirects<GraphicsSettings>();
}
}  // namespace

void RegisterGraphicsSettingsClass()
{
    // Hands over a callback only; the class and its transfer redirects are registered when that
    // callback runs.
    RegisterInitializeClassCallback(kClassIDGraphicsSettings, RegisterGraphicsSettingsType, nullptr, nullptr, nullptr);
}
