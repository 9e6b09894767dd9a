#pragma once
// The objects a camera owns besides its command-buffer lists, made and freed through their create
// and destroy functions. The render loop holds its image filters and
// built-in texture slots, the intermediate renderers their two arrays, the shadow map cache the
// shadow maps kept for the rest of one camera render.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "Rendering/Culling/CullingTypes.h"
#include "Rendering/ImageFilters.h"

#include <map>

class RenderTexture;
class Object;

enum
{
    kBuiltinRenderTextureCount = 16
};

struct RenderLoopContext;
struct RenderLoop
{
    RenderLoopContext* context;  // the current render's, null outside a render
    ImageFilters imageFilters;
    RenderTexture* builtinRenderTextures[kBuiltinRenderTextureCount];
};
RenderLoop* CreateRenderLoop();
void DeleteRenderLoop(RenderLoop* loop);
// Returns what the loop borrowed during the last render and drops its context.
void CleanupAfterRendering(RenderLoop& loop);
void SetBuiltinRenderTexture(RenderLoop& loop, int kind, RenderTexture* texture);

// A shadow map made during a camera render with the values it is sampled with.
struct CachedShadowMap
{
    RenderTexture* shadowMap;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5];
    Vector4f splitSpheres[4];
    int cascadeCount;
};

// Light instance id -> its map, for later passes of the same camera render; emptied when the
// render ends.
struct ShadowMapCache
{
    std::map<int, CachedShadowMap> maps;

    // Null when the light has no entry.
    CachedShadowMap* Find(int lightInstanceID);
    // A present key keeps its first entry (the new value's texture is not released).
    void Insert(const CachedShadowMap& value, int lightInstanceID);
};
ShadowMapCache* CreateShadowMapCache();
void DestroyShadowMapCache(ShadowMapCache* cache);
// Every kept map back to the temporary pool; the cache is left empty.
void ReleaseAll(ShadowMapCache& cache);

// Draws without a renderer component, for one camera or for every camera: one culling entry per
// renderer (in the scene node layout) and its world bounds, same length and index.
struct IntermediateRenderers
{
    dynamic_array<SceneNode> sceneNodes;
    dynamic_array<AABB> boundingBoxes;
    IntermediateRenderers();
    // Drops every entry from the index on, deleting the intermediate renderers among them.
    void Clear(size_t fromIndex);
    size_t GetRendererCount() const { return sceneNodes.size(); }
    // Appends an entry for the renderer (occlusion index -1, the other fields zero).
    void Add(BaseRenderer* renderer, int layer, const AABB& bounds);
    RendererCullData GetCullData() const;
};
