#include "Rendering/CameraOwnedObjects.h"

#include "Foundation/Memory/MemoryManager.h"

ImageFilters::ImageFilters() : afterOpaque(kMemRenderer), afterEverything(kMemRenderer) {}

void ImageFilters::Add(const ImageFilter& filter, bool afterOpaqueOnly)
{
    Remove(filter);
    (afterOpaqueOnly ? afterOpaque : afterEverything).push_back(filter);
}

void ImageFilters::Remove(const ImageFilter& filter)
{
    dynamic_array<ImageFilter>* lists[2] = {&afterOpaque, &afterEverything};
    for (dynamic_array<ImageFilter>* list : lists)
    {
        size_t kept = 0;
        for (size_t i = 0; i < list->size(); ++i)
            if (!((*list)[i] == filter))
                (*list)[kept++] = (*list)[i];
        list->resize_uninitialized(kept);
    }
}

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
    CleanupAfterRendering(*loop);
    QORVA_DELETE(loop, kMemRenderer);
}

ShadowMapCache* CreateShadowMapCache()
{
    ShadowMapCache* cache = QORVA_NEW(ShadowMapCache, kMemRenderer)();
    cache->cachedCount = 0;
    return cache;
}

void DestroyShadowMapCache(ShadowMapCache* cache) { QORVA_DELETE(cache, kMemRenderer); }

void ReleaseAll(ShadowMapCache& cache) { cache.cachedCount = 0; }

IntermediateRenderers::IntermediateRenderers() : sceneNodes(kMemDynamicArray), boundingBoxes(kMemDynamicArray) {}

void IntermediateRenderers::Clear(size_t fromIndex)
{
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
