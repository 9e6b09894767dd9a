/*
 * Creates, copies and tears down materials, and rebuilds each live property sheet by laying the
 * saved values over the shader's defaults. Loading, a shader change and the lazy
 * EnsurePropertiesExist all end in BuildProperties, which fills the shared block and marks it
 * built. Code that edits the block calls UnshareMaterialData first, so another holder keeps the
 * state it acquired. The default material is made by a graphics-initialised callback, while the
 * diffuse and stencil ones are made on first request and cached.
 */
#include "Shaders/Materials/Material.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/ShaderTags.h"

IMPLEMENT_OBJECT_CLASS(Material, "Material", false, false)

namespace
{
const AwakeFromLoadMode kAwakeCreatedByCode = static_cast<AwakeFromLoadMode>(4);
const int kDefaultMaterialHideFlags = 61;

Material* gDefaultMaterial = nullptr;
Material* gDefaultDiffuseMaterial = nullptr;
Material* gStencilWriteMaterial = nullptr;

// The result has an instance ID but no shared block; Reset creates that, so callers run Reset and
// AwakeFromLoad before they touch sharedData.
Material* NewMaterialObject()
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Material), 16);
    Material* material = new (memory) Material(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(material);
    return material;
}

Tinctor::RuntimeShader* RuntimeShaderOf(Shader* shader) { return shader ? shader->GetRuntimeShader() : nullptr; }

// The shader a material draws with: its own, or the error shader when it names none that resolves.
Shader* ShaderOrErrorShader(const PPtr<Shader>& reference)
{
    Shader* shader = reference.Dereference();
    return shader ? shader : GetInternalErrorShader();
}

void MakeDefaultMaterial()
{
    Material* material = NewMaterialObject();
    // No shader has been assigned, so the build resolves to the internal error shader if there is
    // one.
    material->Reset();
    material->AwakeFromLoad(kAwakeCreatedByCode);
    material->SetHideFlags(kDefaultMaterialHideFlags);
    gDefaultMaterial = material;
    Shader* shader = material->GetShader();
    printf_console("Materials: default material '%s' built with shader '%s'\n", material->GetName(),
                   shader ? shader->GetName() : "none");
}

Material* MakeMaterialWithNamedShader(const char* name)
{
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader(name);
    if (!shader)
        shader = GetInternalErrorShader();
    // Without even an error shader the result is null, and the caching getters try again on their
    // next call.
    if (!shader)
        return nullptr;
    return Material::CreateMaterial(*shader, kDefaultMaterialHideFlags);
}
}  // namespace

Material::Material(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_CustomRenderQueue(-1), m_LightmapFlags(5), sharedData(nullptr)
{
}

Material::~Material() { ThreadedCleanup(); }

void Material::MainThreadCleanup()
{
    if (sharedData)
    {
        sharedData->flags &= ~SharedMaterialData::kPropertiesBuilt;
        sharedData->Release();
        // The null pointer makes the destructor's ThreadedCleanup do nothing, so the reference is
        // given up once.
        sharedData = nullptr;
    }
}

void Material::ThreadedCleanup()
{
    if (sharedData)
    {
        sharedData->Release();
        sharedData = nullptr;
    }
}

void Material::InitializeClass()
{
    // Only registers the callback; the default material does not exist until graphics
    // initialisation fires it.
    GlobalCallbacks::Get().gfxInitializedCallbacks.Register(MakeDefaultMaterial);
}

void Material::CleanupClass()
{
    // Blocks a job released last since the final frame.
    ProcessPendingMaterialCleanup();
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(MakeDefaultMaterial);
    gDefaultMaterial = nullptr;
    gDefaultDiffuseMaterial = nullptr;
    gStencilWriteMaterial = nullptr;
}

void Material::EnsureSharedData()
{
    if (!sharedData)
        sharedData = SharedMaterialData::Create();
}

// ---- Shared block ----

void Material::UnshareMaterialData()
{
    // With a count of 1 this material is the sole holder and may write in place. With a count of
    // 2, say the material and a render job, the material moves to a copy and the job keeps the old
    // block unchanged.
    if (!sharedData || sharedData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = SharedMaterialData::CreateCopy(*sharedData);
    sharedData->Release();
    sharedData = copy;
}

SharedMaterialData* Material::GetWritableSharedMaterialData()
{
    // Returns null when no block exists yet, because unsharing does not create one.
    UnshareMaterialData();
    return sharedData;
}

void Material::EnsurePropertiesExist()
{
    if (NeedsBuilding())
        BuildProperties();
}

const ShaderPropertySheet& Material::GetProperties()
{
    EnsurePropertiesExist();
    // BuildProperties can return early without creating a block, so this keeps the dereference
    // below valid.
    EnsureSharedData();
    return sharedData->properties;
}

ShaderPropertySheet& Material::GetWritableProperties()
{
    EnsurePropertiesExist();
    EnsureSharedData();
    UnshareMaterialData();
    // Recorded pass applications hold the old values, so they are dropped before the caller can
    // change the sheet.
    sharedData->ClearStateCache();
    return sharedData->properties;
}

// ---- Building and shader changes ----

void Material::BuildProperties()
{
    Shader* shader = ShaderOrErrorShader(m_Shader);
    Tinctor::RuntimeShader* runtime = RuntimeShaderOf(shader);
    // Leaves the built flag as it was; if it is clear, NeedsBuilding stays true and the next
    // access tries again.
    if (!runtime || !runtime->defaultProperties)
        return;
    EnsureSharedData();
    UnshareMaterialData();
    // The order of these three steps decides which value wins. With a shader default of 0.5 and a
    // saved 0.8, the sheet first gets 0.5, the saved 0.8 is not missing and stays, and applying it
    // puts 0.8 in the sheet. A property with no saved entry gains one holding 0.5.
    sharedData->properties.CopyFrom(*runtime->defaultProperties);
    m_SavedProperties.AddMissingFromSheet(*runtime->defaultProperties);
    m_SavedProperties.ApplyToLiveSheet(sharedData->properties);
    sharedData->flags |= SharedMaterialData::kPropertiesBuilt;
    // This is the resolved shader, possibly the error shader, and NeedsBuilding treats null here
    // as not built.
    sharedData->shader = shader;
    sharedData->ownerInstanceID = GetInstanceID();
    UpdateHashes();
}

void Material::ClearProperties()
{
    EnsureSharedData();
    UnshareMaterialData();
    // Only the live sheet is emptied; m_SavedProperties survives, so BuildProperties can restore
    // the values.
    sharedData->properties.Clear(false);
    sharedData->ClearStateCache();
    sharedData->flags &= ~SharedMaterialData::kPropertiesBuilt;
}

void Material::BuildShaderKeywordSet()
{
    EnsureSharedData();
    UnshareMaterialData();
    // The set is derived from the stored names and replaced whole, so a keyword absent from the
    // string is lost here.
    sharedData->keywords = ShaderKeywordSetFromNames(m_ShaderKeywords.c_str());
}

void Material::AddDefaultShaderPropertiesToSavedProperties()
{
    if (sharedData && sharedData->IsBuilt())
        return;
    Tinctor::RuntimeShader* runtime = RuntimeShaderOf(m_Shader.Dereference());
    if (runtime && runtime->defaultProperties)
        m_SavedProperties.AddMissingFromSheet(*runtime->defaultProperties);
}

void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    EnsureSharedData();
    BuildShaderKeywordSet();
    // Clearing before the build matters when BuildProperties returns early: the old sheet is then
    // not left marked as built, and passes recorded with the old values are gone.
    ClearProperties();
    BuildProperties();
}

void Material::ResetWithShader(Shader* shader)
{
    EnsureSharedData();
    UnshareMaterialData();
    sharedData->properties.Clear(false);
    sharedData->ClearStateCache();
    sharedData->flags &= ~SharedMaterialData::kPropertiesBuilt;
    // Unlike ClearProperties, this discards the saved values too, so the next build starts from
    // shader defaults.
    m_SavedProperties.Clear();
    sharedData->shader = shader;
    // With neither shader the block stays unbuilt, and a later EnsurePropertiesExist retries.
    if (shader || GetInternalErrorShader())
        UpdateToNewShader();
}

void Material::Reset()
{
    Super::Reset();
    ResetWithShader(m_Shader.Dereference());
}

void Material::UpdateToNewShader(bool)
{
    // The queue override goes back to the constructor's value. Saved properties are kept, so after
    // SetShader a property that both shaders name keeps its value.
    m_CustomRenderQueue = -1;
    SetOverrideTag(GetShaderTagID("RenderType"), -1);
    BuildShaderKeywordSet();
    BuildProperties();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    UpdateToNewShader();
}

Shader* Material::GetShader() const { return ShaderOrErrorShader(m_Shader); }

bool Material::ShaderHasErrors() const
{
    // Tests the reference itself, because GetShader would hide a missing shader behind the error
    // shader.
    Shader* shader = m_Shader.Dereference();
    return !shader || !shader->HasOwnTinctorShader();
}

// ---- Copies and creation ----

void Material::CopySettingsFromOther(const Material& other)
{
    EnsurePropertiesExist();
    m_ShaderKeywords = other.m_ShaderKeywords;
    m_CustomRenderQueue = other.m_CustomRenderQueue;
    m_LightmapFlags = other.m_LightmapFlags;
    EnsureSharedData();
    UnshareMaterialData();
    // The keyword string was copied above and the parsed set is copied here, so the two stay in
    // step without parsing the names again. A source with no block leaves this material's set and
    // tags as they were.
    if (other.sharedData)
    {
        sharedData->keywords = other.sharedData->keywords;
        sharedData->overrideTags = other.sharedData->overrideTags;
    }
}

void Material::CopyPropertiesFromMaterial(Material& other)
{
    m_SavedProperties = other.m_SavedProperties;
    EnsureSharedData();
    UnshareMaterialData();
    // Brings the source's live sheet up to date before it is copied, which is why the source is
    // not const.
    other.EnsurePropertiesExist();
    if (other.sharedData)
        sharedData->properties.CopyFrom(other.sharedData->properties);
    sharedData->ClearStateCache();
    // Must be set before CopySettingsFromOther, whose EnsurePropertiesExist would otherwise
    // rebuild the sheet from this material's own shader.
    sharedData->flags |= SharedMaterialData::kPropertiesBuilt;
    CopySettingsFromOther(other);
    InvalidateHashes();
}

Material* Material::CreateMaterial(Shader& shader, int hideFlags, bool)
{
    Material* material = NewMaterialObject();
    // Reset and AwakeFromLoad run while m_Shader is still null, so the real shader, assigned
    // below, needs its own BuildProperties call.
    material->Reset();
    material->AwakeFromLoad(kAwakeCreatedByCode);
    material->SetHideFlags(hideFlags);
    material->SetName(shader.GetName());
    material->m_Shader = PPtr<Shader>(&shader);
    material->UnshareMaterialData();
    material->sharedData->shader = material->m_Shader.Dereference();
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterial(const Material& source, int hideFlags, bool)
{
    Material* material = NewMaterialObject();
    material->Reset();
    material->AwakeFromLoad(kAwakeCreatedByCode);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->UnshareMaterialData();
    material->sharedData->shader = material->m_Shader.Dereference();
    // Has to precede BuildProperties, which saves a default for each missing name. If the source
    // holds 0.8 for a name the copy lacks and the default is 0.5, building first would save 0.5,
    // and 0.8 would no longer count as missing.
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

Material* Material::CreateMaterialFromString(const char* source, int hideFlags, bool unused)
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Shader), 16);
    Shader* shader = new (memory) Shader(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(shader);
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    // The text must be in place before AwakeFromLoad; a null source becomes empty text.
    shader->SetScript(QorvaStr(source ? source : ""));
    shader->AwakeFromLoad(kAwakeCreatedByCode);
    return CreateMaterial(*shader, hideFlags, unused);
}

namespace
{
Material::CloneFunction gProceduralClone = nullptr;
}

void Material::SetProceduralCloneFunction(CloneFunction clone) { gProceduralClone = clone; }

Material& Material::GetInstantiatedMaterial(Material* material, Object& ownerObject, bool quiet)
{
    if (!material)
        material = GetDefaultDiffuseMaterial();
    // The material is already this owner's instance, so asking again with it makes no second copy.
    if (material->owner.GetInstanceID() == ownerObject.GetInstanceID())
        return *material;
    if (!quiet && !IsWorldPlaying())
        DebugStringToFile("Instantiating material due to calling renderer.material during edit mode. This will leak "
                          "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                          0, "", __LINE__, kLogModeError, ownerObject.GetInstanceID());
    // The block is copied below, so it is built first to give the copy a complete sheet.
    material->EnsurePropertiesExist();
    // Procedural materials (class 185) copy themselves (their inputs, package and outputs).
    Material* copy = nullptr;
    if (material->GetClassID() == kClassIDProceduralMaterial && gProceduralClone != nullptr)
        copy = gProceduralClone(*material);
    // Also reached when the clone function returns null, so a procedural material then falls back
    // to a plain copy.
    if (copy == nullptr)
    {
        copy = NewMaterialObject();
        copy->Reset();
        copy->AwakeFromLoad(kAwakeCreatedByCode);
    }
    // The suffix is added on each copy: "Rock" becomes "Rock (Instance)", and copying that for
    // another owner gives "Rock (Instance) (Instance)".
    const QorvaStr name = QorvaStr(material->GetName()) + " (Instance)";
    copy->SetName(name.c_str());
    copy->m_Shader = material->m_Shader;
    copy->owner = PPtr<Object>(&ownerObject);
    if (material->sharedData)
    {
        SharedMaterialData* block = SharedMaterialData::CreateCopy(*material->sharedData);
        // Reset gave the new material a block of its own, whose reference must be released before
        // the pointer is replaced.
        if (copy->sharedData)
            copy->sharedData->Release();
        copy->sharedData = block;
        // The copied block still carries the source's ID, so it is pointed at the new material.
        block->ownerInstanceID = copy->GetInstanceID();
    }
    copy->CopySettingsFromOther(*material);
    // The saved values must match the copied sheet, or a later rebuild would bring back different
    // values.
    copy->m_SavedProperties = material->m_SavedProperties;
    return *copy;
}

Material* Material::GetDefault() { return gDefaultMaterial; }

Material* Material::GetDefaultDiffuseMaterial()
{
    if (!gDefaultDiffuseMaterial)
        gDefaultDiffuseMaterial = MakeMaterialWithNamedShader("Standard");
    return gDefaultDiffuseMaterial;
}

Material* Material::GetStencilWriteMaterial()
{
    if (!gStencilWriteMaterial)
        gStencilWriteMaterial = MakeMaterialWithNamedShader("Hidden/Internal-StencilWrite");
    return gStencilWriteMaterial;
}

int64_t Material::GetRuntimeMemorySize() const
{
    int64_t size = Super::GetRuntimeMemorySize();
    // An unbuilt material reports only its base size.
    if (sharedData && sharedData->IsBuilt())
        size += sharedData->properties.GetFlattenedSize() + sizeof(ShaderPropertySheet);
    return size;
}

// ---- Stored tag overrides ----

void Material::ApplyTagMap(const std::map<QorvaStr, QorvaStr>& tags)
{
    // The caller must have created and unshared the block, as Transfer does when reading. Tags are
    // stored as names and turned into IDs here.
    for (const auto& pair : tags)
        sharedData->SetOverrideTag(GetShaderTagID(pair.first.c_str()), GetShaderTagID(pair.second.c_str()));
}

void Material::WriteTagMap(std::map<QorvaStr, QorvaStr>& tags) const
{
    // Without a block there are no overrides, and the map is left as passed in.
    if (!sharedData)
        return;
    for (const auto& pair : sharedData->overrideTags)
        tags[GetShaderTagName(pair.first)] = GetShaderTagName(pair.second);
}

// ---- Registration ----

void RegisterMaterialClasses()
{
    RegisterInitializeClassCallback(
        kClassIDMaterial, &Material::RegisterClassA,
        [] {
            RegisterTransferRedirects<Material>();
            Material::InitializeClass();
        },
        nullptr, Material::CleanupClass);
}
