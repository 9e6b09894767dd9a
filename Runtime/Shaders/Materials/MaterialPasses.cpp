// Material pass application, the hashes that group materials, the content checksum, the
// engine-wide resets and the collector step.

#include "Shaders/Materials/Material.h"

#include "Foundation/Hashes/CRC32.h"
#include "GameManagers/GarbageCollector.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <cstring>

// Sets a pass with the material's keywords added to the caller's context for the length of the
// call. Properties are built and hashes brought up to date first, so ApplyPass works from a
// current block. The caller must pass a shader and pass that belong together, as nothing is
// checked here; SetPassSlow does that checking.
const ChannelAssigns* Material::SetPassFast(Tinctor::Pass* pass, ShaderPassContext& context, Shader* shader,
                                            int passIndex, bool useCache)
{
    EnsureSharedData();
    const ShaderKeywordSet saved = context.keywords;
    // The block at entry: a block others share is always built and hashed, so building and
    // hashing below change only a private one.
    SharedMaterialData* block = sharedData;
    // OR only adds keywords, so those the context already had stay on: context bits 0101 with
    // material bits 0011 give 0111.
    context.keywords.bits[0] |= block->keywords.bits[0];
    context.keywords.bits[1] |= block->keywords.bits[1];
    if (NeedsBuilding())
        BuildProperties();
    // Hashing has to follow building, because UpdateHashes on an unbuilt block leaves both hashes
    // at 0 and still clears the dirty flag.
    if (sharedData->HashesDirty())
        UpdateHashes();
    const ChannelAssigns* result = sharedData->ApplyPass(context, shader, pass, passIndex, useCache);
    // Without this restore the material's keywords would leak into the next material set through
    // the same context.
    context.keywords = saved;
    return result;
}

// Resolves indices to a pass, then hands over to SetPassFast. A missing shader or runtime shader,
// or an index out of range, gives null before the context is touched; with two subshaders, index 2
// is already refused.
const ChannelAssigns* Material::SetPassSlow(int passIndex, ShaderPassContext& context, int subShaderIndex, bool useCache)
{
    Shader* shader = GetShader();
    Tinctor::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    if (!runtime || subShaderIndex < 0 || subShaderIndex >= static_cast<int>(runtime->subShaders.size()))
        return nullptr;
    Tinctor::SubShader& sub = *runtime->subShaders[subShaderIndex];
    if (passIndex < 0 || passIndex >= static_cast<int>(sub.passes.size()))
        return nullptr;
    return SetPassFast(sub.passes[passIndex], context, shader, passIndex, useCache);
}

// Returns the block built, hashed and with one reference added, which the caller must release.
// While that reference is held, setters here call UnshareMaterialData before writing, so the
// holder's view stays as it was.
const SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsurePropertiesExist();
    EnsureSharedData();
    if (sharedData->HashesDirty())
        UpdateHashes();
    sharedData->AddRef();
    return sharedData;
}

// The const counterpart of AcquireSharedMaterialData: it neither builds nor hashes, and returns
// null when either is still needed. Callers must handle null, or have the block prepared
// beforehand; a non-null result carries a reference to release.
const SharedMaterialData* Material::AcquireSharedMaterialDataFromJob() const
{
    const SharedMaterialData* block = sharedData;
    if (!block || !block->IsBuilt() || block->HashesDirty())
        return nullptr;
    block->AddRef();
    return block;
}

// ---- Hashes ----

void Material::UpdateHashes()
{
    EnsureSharedData();
    UnshareMaterialData();
    // Bind the reference only after unsharing, which may put another block behind sharedData.
    SharedMaterialData& block = *sharedData;
    // The flag is cleared and the hashes zeroed before the early returns, so a material with no
    // shader or an unbuilt block ends with both at 0 and is not hashed again until something marks
    // it dirty.
    block.flags &= ~SharedMaterialData::kHashesDirty;
    block.shadowCasterHash = 0;
    block.stateKeyHash = 0;
    Shader* shader = m_Shader.Dereference();
    if (!shader || !block.IsBuilt())
        return;
    Tinctor::RuntimeShader* runtime = shader->GetRuntimeShader();
    if (!runtime)
        return;
    // Both hashes are taken against the default pass context, not the one given to SetPassFast, so
    // they don't vary with the caller's context.
    ShaderPassContext& global = GetDefaultPassContext();
    int passIndex = 0;
    // A shader with no shadow caster pass keeps the shadow hash at 0.
    if (Tinctor::Pass* caster = shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), &passIndex))
        block.shadowCasterHash = Tinctor::ComputeProgramParametersHash(*caster, block.keywords, &block.properties, global);
    block.stateKeyHash = Tinctor::ComputeStateKey(runtime->stateProperties, &block.properties, &global.properties);
    // The device states are prepared from the same two sheets that produced the key, so key and
    // states agree.
    runtime->PrepareDeviceStates(block.stateKeyHash, &block.properties, &global.properties);
}

// Marks the hashes dirty only if one of them can depend on the changed name: it is among the
// shadow caster's program properties or the shader's state properties. Any other property changes
// without a rehash. The hashes themselves are recomputed later, on demand.
void Material::UpdateHashesOnPropertyChange(Tinctor::FastPropertyName name)
{
    Shader* shader = m_Shader.Dereference();
    if (!shader || !sharedData || !sharedData->IsBuilt())
        return;
    UnshareMaterialData();
    sharedData->shader = shader;
    bool covered = false;
    int passIndex = 0;
    if (Tinctor::Pass* caster = shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), &passIndex))
        covered = caster->programProperties.ids.count(name.index) != 0;
    // The state list is searched only when the caster has not already settled the answer.
    if (!covered)
        if (Tinctor::RuntimeShader* runtime = shader->GetRuntimeShader())
            for (int id : runtime->stateProperties)
                if (id == name.index)
                {
                    covered = true;
                    break;
                }
    if (covered)
        sharedData->flags |= SharedMaterialData::kHashesDirty;
}

void Material::UpdateHashesIfNeeded()
{
    if (sharedData && sharedData->HashesDirty())
        UpdateHashes();
}

// Marks the hashes dirty whatever changed. Unsharing first keeps the flag off blocks that others
// hold.
void Material::InvalidateHashes()
{
    if (!sharedData)
        return;
    UnshareMaterialData();
    sharedData->flags |= SharedMaterialData::kHashesDirty;
}

uint32_t Material::GetStateKeyHash()
{
    // Properties must exist before hashing, since an unbuilt block would hash to 0.
    EnsurePropertiesExist();
    UpdateHashesIfNeeded();
    return sharedData ? sharedData->stateKeyHash : 0;
}

uint32_t Material::GetShadowCasterHash()
{
    EnsurePropertiesExist();
    UpdateHashesIfNeeded();
    return sharedData ? sharedData->shadowCasterHash : 0;
}

namespace
{
// Feeds the value lowest byte first whatever the machine's byte order: 0x01020304 goes in as 04,
// 03, 02, 01.
uint32_t AddWord(uint32_t crc, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 24)};
    return UpdateCRC32(crc, bytes, 4);
}
uint32_t AddFloat(uint32_t crc, float value)
{
    uint32_t bits;
    // Copies the bit pattern, so 0.0 and -0.0 give different checksums although they compare
    // equal.
    std::memcpy(&bits, &value, 4);
    return AddWord(crc, bits);
}
}  // namespace

// Checksums the shader id, the keywords and the saved properties; values that exist only on the
// live sheet don't count. Name indices and instance ids go in as numbers, and indices depend on
// the order names were interned, so compare results within one run only.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = 0xFFFFFFFFu;
    crc = AddWord(crc, static_cast<uint32_t>(m_Shader.GetInstanceID()));
    const ShaderKeywordSet keywords = GetShaderKeywordSet();
    for (uint64_t word : keywords.bits)
    {
        crc = AddWord(crc, static_cast<uint32_t>(word));
        crc = AddWord(crc, static_cast<uint32_t>(word >> 32));
    }
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        crc = AddWord(crc, static_cast<uint32_t>(entry.first.index));
        crc = AddFloat(crc, entry.second.m_Scale.x);
        crc = AddFloat(crc, entry.second.m_Scale.y);
        crc = AddFloat(crc, entry.second.m_Offset.x);
        crc = AddFloat(crc, entry.second.m_Offset.y);
        // The texture counts by its id, so it need not be dereferenced and a change to its
        // contents leaves the checksum alone.
        crc = AddWord(crc, static_cast<uint32_t>(entry.second.m_Texture.GetInstanceID()));
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        crc = AddWord(crc, static_cast<uint32_t>(entry.first.index));
        crc = AddFloat(crc, entry.second);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        crc = AddWord(crc, static_cast<uint32_t>(entry.first.index));
        crc = AddFloat(crc, entry.second.r);
        crc = AddFloat(crc, entry.second.g);
        crc = AddFloat(crc, entry.second.b);
        crc = AddFloat(crc, entry.second.a);
    }
    return FinishCRC32(crc);
}

// ---- Engine-wide ----

void Material::ResetAllMaterialsCachedPasses()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDMaterial, materials, false);
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        // Unsharing comes first so that emptying the cache acts on this material's own block.
        material.UnshareMaterialData();
        if (material.sharedData)
            material.sharedData->ClearStateCache();
    }
}

void Material::ReleaseAllMaterialsPropertySheets()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDMaterial, materials, false);
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        material.UnshareMaterialData();
        if (!material.sharedData)
            continue;
        material.sharedData->properties.Clear(false);
        material.sharedData->ClearStateCache();
        // With the built flag off, code that checks IsBuilt no longer relies on the emptied sheet.
        material.sharedData->flags &= ~SharedMaterialData::kPropertiesBuilt;
    }
}

// Reports the shader and each saved texture by instance id, without dereferencing them. A new kind
// of object reference in the material has to be marked here too, or the collector could treat its
// target as unreachable.
void Material::MarkDependencies(GarbageCollectorThreadState& state) const
{
    MarkInstanceIDAsReachable(m_Shader.GetInstanceID(), state);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        MarkInstanceIDAsReachable(entry.second.m_Texture.GetInstanceID(), state);
}
