// Albedo and emission of a GI system into the kit's buffers: rendered with the meta pass, or one
// instance's emission colour set straight in the kit's workspace.
#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "GI/Enlighten/GIMetaPass.h"
#include "Math/ColorSpaceConversion.h"

#include <cstring>

namespace
{
const char* kFastAlbedoSource = "Runtime/GI/Enlighten/FastAlbedoUpdates";
}

// Resolves the running system's id to its data hash and then to its RadiosityData; an unknown id
// or a missing buffer returns false before anything is rendered. Both images are rendered into a
// scratch block first, so a failed render leaves the texture it was meant for as it was. The kit's
// buffers are rebuilt last, from the finished textures.
bool RenderSystemAlbedoAndEmission(const Hash128& systemGuid, bool renderEmission, bool includeBakedEmission)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    Hash128 hash;
    if (manager == nullptr || !manager->GetDataHash(systemGuid, hash))
        return false;
    RadiosityData* data = manager->GetDataStore().GetSystemData(hash);
    if (data == nullptr)
        return false;
    uint8_t* albedo = data->GetAlbedoTextureData();
    uint8_t* emission = data->GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* albedoBuffer = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissionBuffer = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    int32_t w = 0, h = 0;
    if (albedo == nullptr || emission == nullptr || albedoBuffer == nullptr || emissionBuffer == nullptr || workspace == nullptr ||
        data->materialData == nullptr || !data->GetInputTextureSize(w, h))
        return false;
    // Four bytes per texel: a 64 x 32 input texture takes 8,192 bytes. The one scratch block
    // serves both renders, so albedo must be copied out before emission is rendered over it. A
    // zero size still asks for 16 bytes.
    const size_t bytes = (size_t)w * h * 4;
    uint8_t* scratch = static_cast<uint8_t*>(QORVA_MALLOC_NULL(kMemTempAlloc, bytes == 0 ? 16 : bytes));
    if (scratch == nullptr)
        return false;
    dynamic_array<MetaRendererEntry> list(kMemTempAlloc);
    CollectSystemMetaRenderers(systemGuid, list);
    bool ok = RenderAlbedo(2 * w, 2 * h, list, scratch, 1, 1, kMetaAlbedo, true, data->dilationIdMap);
    if (ok)
        memcpy(albedo, scratch, bytes);
    // Without emission the texture is cleared instead of skipped, because the emissive buffer
    // below is built from it either way and would otherwise keep the previous colours.
    if (ok && renderEmission)
    {
        ok = RenderEmission(2 * w, 2 * h, list, scratch, 1, 1, includeBakedEmission ? 6 : 2, true, data->dilationIdMap);
        if (ok)
            memcpy(emission, scratch, bytes);
    }
    else if (ok)
        memset(emission, 0, bytes);
    QORVA_FREE(kMemTempAlloc, scratch);
    if (!ok)
        return false;
    const Enlighten::InputTextureSamplePointer albedoTexture{albedo, w, h, 4 * w};
    const Enlighten::InputTextureSamplePointer emissionTexture{emission, w, h, 4 * w};
    // Both buffers are initialised before either result is tested, so a failure on albedo does not
    // stop emission from being brought up to date.
    const bool a = Enlighten::InitialiseAlbedoBufferFromTexture(workspace, data->materialData, albedoTexture, 1, albedoBuffer);
    const bool e = Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data->materialData, emissionTexture, 97.0f, 1, emissionBuffer);
    return a && e;
}

// Sets one instance's emission without the meta pass: the colour goes into the system's material
// workspace, then the emissive buffer is rebuilt from the texture already held. That texture is
// read, not changed.
bool SetEmissiveFast(const Hash128& instanceGuid, RadiosityData* data, const ColorRGBAf& colour)
{
    if (data == nullptr)
        return false;
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    uint8_t* emission = data->GetEmissiveTextureData();
    Enlighten::EmissiveBuffer* buffer = data->GetEmissiveBuffer();
    if (workspace == nullptr || emission == nullptr || buffer == nullptr || data->materialData == nullptr)
        return false;
    // Only red, green and blue are converted to linear; alpha passes through unchanged.
    const float linear[4] = {GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g), GammaToLinearSpace(colour.b), colour.a};
    const size_t size = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData);
    Geo::IGeoMemory& memory = Geo::GetMemoryAllocator();
    void* lookup = memory.Allocate(size == 0 ? 16 : size, 16, "Enlighten::CalcMaterialGuidsLookupWorkspaceSize (radData->materialData) 16", kFastAlbedoSource);
    const Geo::GeoGuid id = EnlightenRuntimeManager::ToGuid(instanceGuid), invalid = Geo::GeoGuid::Invalid();
    // Both calls share the lookup block, and their results are tested only after it is freed, so a
    // failure in either cannot leak it.
    const bool dynamic = Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, data->materialData, id, invalid, invalid, lookup);
    const bool set = Enlighten::SetMaterialEmissiveColour(workspace, data->materialData, id, invalid, invalid, linear, lookup);
    if (lookup != nullptr)
        memory.Free(lookup, "emissiveWorkspaceMemory", kFastAlbedoSource);
    int32_t w = 0, h = 0;
    if (!dynamic || !set || !data->GetInputTextureSize(w, h))
        return false;
    const Enlighten::InputTextureSamplePointer texture{emission, w, h, 4 * w};
    return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data->materialData, texture, 97.0f, 1, buffer);
}
