#include "Rendering/CameraOwnedObjects.h"

#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/RenderLoops/RenderLoop.h"

#include "Textures/TempBufferPool.h"

#include "Foundation/Memory/MemoryManager.h"

RenderLoop* CreateRenderLoop()
{
    RenderLoop* loop = QORVA_NEW(RenderLoop, kMemRenderer)();
    loop->context = nullptr;
    for (RenderTexture*& slot : loop->builtinRenderTextures)
        slot = nullptr;
    return loop;
}

void DeleteRenderLoop(RenderLoop* loop)
{
    // Runs where the camera's memory is freed, on the deletion thread: the rendering clean-up
    // (pooled textures, pending shader failures, engine-wide grab textures) belongs to the main
    // thread and was done by the camera's main-thread clean-up. Only a context still held goes
    // (its reference counts are atomic).
    if (loop->context != nullptr)
    {
        loop->context->cullResults = nullptr;
        loop->context->Release();
        loop->context = nullptr;
    }
    QORVA_DELETE(loop, kMemRenderer);
}

CachedShadowMap* ShadowMapCache::Find(int lightInstanceID)
{
    std::map<int, CachedShadowMap>::iterator it = maps.find(lightInstanceID);
    return it != maps.end() ? &it->second : nullptr;
}

void ShadowMapCache::Insert(const CachedShadowMap& value, int lightInstanceID) { maps.insert(std::make_pair(lightInstanceID, value)); }

ShadowMapCache* CreateShadowMapCache() { return QORVA_NEW(ShadowMapCache, kMemRenderer)(); }

void DestroyShadowMapCache(ShadowMapCache* cache) { QORVA_DELETE(cache, kMemRenderer); }

void ReleaseAll(ShadowMapCache& cache)
{
    for (std::pair<const int, CachedShadowMap>& entry : cache.maps)
        if (entry.second.shadowMap != nullptr)
            GetTempBufferPool().ReleaseTempBuffer(entry.second.shadowMap);
    cache.maps.clear();
}

IntermediateRenderers::IntermediateRenderers() : sceneNodes(kMemDynamicArray), boundingBoxes(kMemDynamicArray) {}

void IntermediateRenderers::Clear(size_t fromIndex)
{
    // The list owns the intermediate renderers in it (renderer components only pass through).
    for (size_t i = fromIndex; i < sceneNodes.size(); ++i)
        if (sceneNodes[i].renderer != nullptr && sceneNodes[i].renderer->GetRendererType() == kRendererIntermediate)
            delete sceneNodes[i].renderer;
    if (fromIndex < sceneNodes.size())
        sceneNodes.resize_uninitialized(fromIndex);
    if (fromIndex < boundingBoxes.size())
        boundingBoxes.resize_uninitialized(fromIndex);
}

void IntermediateRenderers::Add(BaseRenderer* renderer, int layer, const AABB& bounds)
{
    SceneNode node = {};
    node.renderer = renderer;
    node.layer = layer;
    node.occlusionIndex = -1;
    sceneNodes.push_back(node);
    boundingBoxes.push_back(bounds);
}

RendererCullData IntermediateRenderers::GetCullData() const
{
    RendererCullData data;
    data.nodes = sceneNodes.data();
    data.bounds = boundingBoxes.data();
    data.count = sceneNodes.size();
    return data;
}
