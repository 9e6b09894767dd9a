/*
 * Serves render nodes through a table of plain functions that work on a material's shared data
 * block. Acquire or AcquireDefault hands out a block, the getters and ApplyPass read it, and
 * Release gives it back. Two paths run through the code: the main thread can resolve a material
 * and refresh stale data, while a job takes just what is ready and otherwise reports that or uses
 * a fallback. Instancing data is kept on the vertex variant and built under one mutex.
 */
#include "Renderers/RenderNodeMaterials.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/Instancing.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"

#include <mutex>

namespace
{
// Materials return a const block while the table passes blocks as non-const pointers; the cast
// joins the two and changes no data.
SharedMaterialData* Writable(const SharedMaterialData* block) { return const_cast<SharedMaterialData*>(block); }

// Both outputs are reset before the first test, so a result other than kMaterialAcquired comes
// with a null block and queue -1. kMaterialNotReady comes from the job path alone; on the main
// thread the answer is either acquired or missing.
MaterialAcquireResult Acquire(int materialInstanceID, bool fromJob, SharedMaterialData** out, int* customQueue)
{
    *out = nullptr;
    *customQueue = -1;
    if (materialInstanceID == 0)
        return kMaterialMissing;
    if (fromJob)
    {
        // A job neither loads nor builds: anything not ready is left to the main thread.
        Object* object = Object::IDToPointerThreadSafe(materialInstanceID);
        if (object == nullptr)
            return kMaterialNotReady;
        // An ID may belong to an object of another class. That counts as missing and not as not
        // ready, because a later try on the main thread would not turn it into a material.
        Material* material = dynamic_cast<Material*>(object);
        if (material == nullptr)
            return kMaterialMissing;
        const SharedMaterialData* block = material->AcquireSharedMaterialDataFromJob();
        if (block == nullptr)
            return kMaterialNotReady;
        *out = Writable(block);
        *customQueue = material->GetCustomRenderQueue();
        return kMaterialAcquired;
    }
    Material* material = PPtr<Material>::FromInstanceID(materialInstanceID);
    if (material == nullptr)
        return kMaterialMissing;
    *out = Writable(material->AcquireSharedMaterialData());
    *customQueue = material->GetCustomRenderQueue();
    return kMaterialAcquired;
}

SharedMaterialData* AcquireDefault()
{
    Material* material = Material::GetDefault();
    if (material == nullptr)
        return nullptr;
    // The job call can return null when the block is not ready, and Writable passes that on, so a
    // null result means either no default material or no block yet.
    const SharedMaterialData* block =
        Thread::CurrentThreadIsMainThread() ? material->AcquireSharedMaterialData() : material->AcquireSharedMaterialDataFromJob();
    return Writable(block);
}

void Release(SharedMaterialData* data) { data->Release(); }
Shader* GetShader(const SharedMaterialData& data) { return data.shader; }
int GetInstanceID(const SharedMaterialData& data) { return data.ownerInstanceID; }

// Writes valueID only when an override exists; a negative lookup leaves the caller's value as it
// was.
bool GetTagOverride(const SharedMaterialData& data, int tagNameID, int* valueID)
{
    const int value = data.GetOverrideTag(tagNameID);
    if (value < 0)
        return false;
    *valueID = value;
    return true;
}

const ShaderPropertySheet* GetProperties(const SharedMaterialData& data) { return &data.properties; }

std::mutex gInstancingMutex;

// The per-instance arrays of the programs a pass application bound, made once per vertex variant
// (null when the programs have no instancing buffer).
const InstancingInfo* InstancingInfoOf(const PassProgramRecord& record)
{
    GpuProgramVariant* vertex = record.variants[kShaderVertex];
    if (vertex == nullptr)
        return nullptr;
    // State 2 means the build is done. This acquire load pairs with the release store below, so a
    // thread that sees 2 also sees the finished instancing pointer and skips the mutex.
    if (vertex->instancingState.load(std::memory_order_acquire) != 2)
    {
        std::lock_guard<std::mutex> lock(gInstancingMutex);
        // Another thread may have built the data while this one waited for the lock. The mutex
        // already orders the accesses, so a relaxed load is enough.
        if (vertex->instancingState.load(std::memory_order_relaxed) != 2)
        {
            const GpuProgramParameters* parameters[kShaderTypeCount] = {};
            for (int stage = 0; stage < kShaderTypeCount; ++stage)
                parameters[stage] = record.variants[stage] != nullptr ? record.variants[stage]->parameters : nullptr;
            InstancingInfo info;
            BuildInstancingInfo(info, parameters);
            if (info.maxInstances > 0)
                vertex->instancing = QORVA_NEW(InstancingInfo, kMemShader)(info);
            // Stored even when maxInstances is 0, so programs without an instancing buffer are not
            // examined again; it must come after the pointer is set.
            vertex->instancingState.store(2, std::memory_order_release);
        }
    }
    return vertex->instancing;
}

const ChannelAssigns* ApplyPass(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader, Tinctor::Pass* pass,
                                int passIndex, GrabPassCache* grabCache, bool* allowsBatching, InstancingLayout* layout)
{
    // Cleared first, so a layout left from an earlier pass cannot survive a pass that fails or is
    // not instanced.
    if (layout != nullptr)
        *layout = InstancingLayout{};
    static const ShaderKeyword instancingOn = GetOrCreateShaderKeyword("INSTANCING_ON");
    PassProgramRecord record;
    // SetPass fills the record that InstancingInfoOf reads. With a null pass the channels stay
    // null, which skips the layout, turns batching off and returns null.
    const ChannelAssigns* channels = pass != nullptr ? data.SetPass(context, shader, pass, passIndex, true, grabCache, &record) : nullptr;
    // An instanced variant reports its per-instance layout: the batcher then draws its batches
    // instanced and fills the arrays the programs read.
    if (layout != nullptr && channels != nullptr && context.keywords.IsEnabled(instancingOn))
        if (const InstancingInfo* info = InstancingInfoOf(record))
            layout->words[0] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info));
    // A sub-shader tagged "DisableBatching" = "True" keeps its objects apart.
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (allowsBatching != nullptr)
        *allowsBatching = channels != nullptr && (runtime == nullptr || runtime->disableBatching != 1);
    return channels;
}

// Current hashes are read as they are; stale ones are brought up to date on the main thread (the
// material's own update), while a job falls back to the material's identity.
uint32_t GetShadowCasterHash(const SharedMaterialData& data)
{
    if (!data.HashesDirty())
        return data.shadowCasterHash;
    if (Thread::CurrentThreadIsMainThread())
        if (Material* material = PPtr<Material>::FromInstanceID(data.ownerInstanceID))
            return material->GetShadowCasterHash();
    // The factor is odd, so different IDs give different 32-bit results: ID 1 gives 2654435761 and
    // ID 2 wraps to 1013904226.
    return static_cast<uint32_t>(data.ownerInstanceID) * 2654435761u;
}

// The initialisers are matched by position, so their order must follow the fields of
// RenderMaterialFunctions.
const RenderMaterialFunctions kMaterialFunctions = {Acquire, AcquireDefault, Release, GetShader, GetInstanceID, GetTagOverride, GetProperties,
                                                    ApplyPass, GetShadowCasterHash};
}  // namespace

void ConnectMaterialsToRenderNodes() { SetRenderMaterialFunctions(kMaterialFunctions); }

void DisconnectMaterialsFromRenderNodes() { ResetRenderMaterialFunctions(); }
