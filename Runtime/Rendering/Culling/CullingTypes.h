#pragma once
// The flat records culling runs over: one scene node per renderer, the renderer arrays that pair
// nodes with their world bounds, and the index lists culling writes its survivors into.

#include "Math/Geometry/AABB.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;

// Index of a renderer's node in the renderer scene; -1 when it has none.
typedef int SceneHandle;
enum { kInvalidSceneHandle = -1 };

// The renderer arrays of one culling pass, always in this order.
enum CullingRendererArray
{
    kStaticRenderers = 0,
    kDynamicRenderers = 1,
    kSceneIntermediateRenderers = 2,
    kCameraIntermediateRenderers = 3,
    kTreeRenderers = 4,
    kRendererArrayCount = 5
};

// Renderer types are below this (one callback list each).
enum { kRendererTypeListCount = 10 };

// One renderer as culling sees it.
struct SceneNode
{
    BaseRenderer* renderer;  // null for an empty static slot or a placeholder
    int32_t layer;
    int32_t occlusionIndex;  // among the static objects of the bound occlusion data, -1 none
    uint16_t lodDataIndex;
    uint16_t lodGroupIndex;
    uint32_t lodIndexMask;   // 0: in no LOD group; culling reads the low 8 bits
    uint8_t needsCullCallback; // the game object has a script receiving "OnWillRenderObject"
    uint8_t dirtyBounds;     // waits in the scene's pending bounds queue
    uint8_t pendingRemoval;  // removal deferred while the scene is locked
};

// A list of indices into one renderer array. The memory belongs to whoever allocated it.
class IndexList
{
public:
    int* indices = nullptr;
    int size = 0;
    int reservedSize = 0;

    IndexList() = default;
    IndexList(int* list, int count, int capacity) : indices(list), size(count), reservedSize(capacity) {}
    int& operator[](int i) { return indices[i]; }
    int operator[](int i) const { return indices[i]; }
};

// One renderer array: nodes and their world bounds, same length and index.
struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    size_t count = 0;
};
