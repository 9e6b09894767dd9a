/*
 * Owns the buffers and job fences of one culling run and releases them once its jobs are done.
 * PrepareOcclusionVisibility has to run before AllocateVisibleLists: it sizes the static list for
 * the occlusion data, and the later call then leaves that list alone. The shared renderer scene is
 * built on first request and released with the results.
 */
#include "Rendering/CullResults.h"

#include "Rendering/Culling/OcclusionInterface.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"

#include <cstring>

namespace
{
// A capacity of zero or less gives a null pointer and no allocation, which FreeIndexList accepts.
// The size starts at 0.
void AllocateIndexList(IndexList& list, int capacity)
{
    list.size = 0;
    list.reservedSize = capacity > 0 ? capacity : 0;
    list.indices = capacity > 0 ? static_cast<int*>(QORVA_MALLOC(kMemTempJobAlloc, sizeof(int) * (size_t)capacity)) : nullptr;
}

void FreeIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        QORVA_FREE(kMemTempJobAlloc, list.indices);
    list = IndexList();
}
}  // namespace

CullResults::CullResults()
    : needsCullCallback(kMemTempJobAlloc), lodDataArrays(kMemTempJobAlloc), treeSceneNodes(kMemTempJobAlloc),
      treeBoundingBoxes(kMemTempJobAlloc), shaderReplace(nullptr), replacementTag(-1), isCulled(false), sharedRendererScene(nullptr),
      lightCullingSpheres(kMemTempJobAlloc), shadowCullData(nullptr), shadowedLights(kMemTempJobAlloc), shadowJobRecords(kMemTempJobAlloc)
{
    for (dynamic_array<BaseRenderer*>& list : rendererCullCallbacks)
        list = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
    sceneCullingOutput.useOcclusionCulling = false;
    sceneCullingOutput.occlusionVisibility = nullptr;
    std::memset(static_cast<void*>(&jobData), 0, sizeof(jobData));
    // Points into this same object, so a bytewise copy of the results would still refer to the
    // original's output.
    sceneCullParameters.cullingOutput = &sceneCullingOutput;
}

CullResults::~CullResults()
{
    // Jobs may still be using the buffers released below, so the fences are waited on first.
    SyncAllJobs();
    ReleaseShadowCasters(*this);
    ReleaseSharedRendererScene(sharedRendererScene);
    sharedRendererScene = nullptr;
    if (jobData.collectedPositions[0] != nullptr)
        QORVA_FREE(kMemTempJobAlloc, jobData.collectedPositions[0]);
    if (sceneCullingOutput.occlusionVisibility != nullptr)
    {
        // The static list's memory belongs to these results, not to the visibility.
        if (IUmbra* umbra = GetIUmbra())
            umbra->DestroyVisibility(sceneCullingOutput.occlusionVisibility, false, kMemTempJobAlloc);
        sceneCullingOutput.occlusionVisibility = nullptr;
    }
    for (IndexList& list : sceneCullingOutput.visible)
        FreeIndexList(list);
}

void CullResults::SyncAllJobs()
{
    SyncFence(occlusionBufferIsReady);
    SyncFence(sceneCullingOutputIsReady);
    SyncFence(cullingCallbacksReady);
}

void CullResults::PrepareOcclusionVisibility(OcclusionData* data)
{
    IUmbra* umbra = GetIUmbra();
    sceneCullingOutput.occlusionVisibility = nullptr;
    if (data == nullptr || umbra == nullptr)
        return;
    FreeIndexList(sceneCullingOutput.visible[kStaticRenderers]);
    // Sized by the static object count of the occlusion data, not by the scene's renderer count,
    // because the visibility created next is given this buffer.
    AllocateIndexList(sceneCullingOutput.visible[kStaticRenderers], umbra->GetStaticObjectCount(data));
    sceneCullingOutput.occlusionVisibility = umbra->CreateVisibility(data, sceneCullingOutput.visible[kStaticRenderers].indices, kMemTempJobAlloc);
}

void CullResults::AllocateVisibleLists()
{
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        // The visibility holds this list's pointer; reallocating it would leave that pointer
        // dangling.
        if (a == kStaticRenderers && sceneCullingOutput.occlusionVisibility != nullptr)
            continue;
        FreeIndexList(sceneCullingOutput.visible[a]);
        // Room for each renderer of the array once, so a list holding every renderer still fits.
        AllocateIndexList(sceneCullingOutput.visible[a], (int)sceneCullParameters.renderers[a].count);
    }
}

int CullResults::GetVisibleCount() const
{
    int count = 0;
    for (const IndexList& list : sceneCullingOutput.visible)
        count += list.size;
    return count;
}

SharedRendererScene* CullResults::GetOrCreateSharedRendererScene()
{
    if (sharedRendererScene == nullptr)
        sharedRendererScene = CreateSharedRendererScene(*this);
    return sharedRendererScene;
}
