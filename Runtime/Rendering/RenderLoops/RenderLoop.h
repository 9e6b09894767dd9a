#pragma once
// The render loop of a camera and its per-render context, the render-object lists (one entry per
// drawn node and material, split at queue 2500 into opaque and transparent), and the dispatch that
// runs the loop of the camera's rendering path, the skybox, the after-opaque image effects and the
// transparent objects.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Math/Vector3.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/Culling/CullingParameters.h"

#include <atomic>
#include <cstdint>

class Camera;
class Shader;
class SharedMaterialData;
class RenderNodeQueue;
class SharedRendererScene;
struct CullResults;
struct ShadowMapCache;

struct RenderObjectEntry
{
    Shader* shader;          // the replacement shader when one is active, else the material's
    int32_t materialID;      // the material's instance id
    uint32_t nodeIndex;
    uint16_t renderQueue;
    uint16_t subMesh;
    uint16_t subShader;      // of the replacement shader, 0xFFFF without replacement
    uint16_t materialIndex;
    float sortDistance;
    float negViewDepth;
    uint32_t meshKey;        // mesh id << 16 | sub-mesh
};

typedef dynamic_array<RenderObjectEntry> RenderObjectList;

struct RenderLoopContext
{
    std::atomic<int32_t> refCount;
    Camera* camera;
    CullingParameters cullingParameters;
    ShadowMapCache* shadowCache;
    CullResults* cullResults;     // of the render, for its shadow data and shadowed lights
    Matrix4x4f worldToCamera;
    Rectf renderRect;
    Vector3f cameraPosition;
    int renderingPath;            // of the culling result the loop draws
    bool sortByViewDepth;
    bool dontRenderCallbackNodes;
    bool hasReplacementShader;
    SharedRendererScene* scene;   // a reference is held
    RenderNodeQueue* queue;
    RenderObjectList opaque;
    RenderObjectList transparent;
    RenderLoop* loop;

    RenderLoopContext();
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one releases the scene and frees the context.
    void Release();
};

// Makes the render's context (a reference on the scene) the loop's current one.
void StartRenderLoop(Camera& camera, SharedRendererScene& scene, RenderLoop& loop);
// The rendering-path dispatch.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowCache, bool dontRenderCallbackNodes);
// Fills the opaque and transparent lists of the context from its node queue.
void PrepareRenderObjects(RenderLoopContext& context, const CullResults& results);
// The sort distance and negative view depth of a world-space point for the context's camera.
void CalculateSortDistances(const RenderLoopContext& context, const Vector3f& center, float sortingBias, float& sortDistance,
                            float& negViewDepth);
// After a deferred loop: the objects it did not draw, forward (fog off for deferred shading), then into
// its depth textures.
void RenderDeferredLeftovers(RenderLoopContext& context, RenderObjectList& leftovers, int renderingPath, RenderTexture* depthTexture,
                             RenderTexture* depthNormalsTexture, bool depthFlag);
// Forward objects into the depth textures a deferred loop made (nothing without a depth texture).
void RenderForwardObjectsIntoDepthTextures(RenderLoopContext& context, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                           const RenderObjectList& objects, bool depthFlag, bool leftoverVariant);
// Every built-in slot's temporary back to the pool.
void ReleaseBuiltinRenderTextures(RenderLoop& loop);
// Command-buffer events 12/13 (after opaque) or 18/19 (final) around the camera's image filters.
void RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque);
// The replacement shader's sub-shader for a material: sub-shader 0 without a tag (below 0), else the
// first whose tag has the material's value (its own override, else its shader's active
// sub-shader's); -1 skips the material.
// Whether the graphics settings give the deferred shading loop its shader (two passes); without it
// a camera on that path draws its opaque objects forward.
bool DeferredShadingShaderUsable();
int ChooseReplacementSubShader(const Shader& replacement, int tag, const SharedMaterialData& material, const Shader* materialShader);

// The forward loop over a list of render objects (installed by the forward renderer). Until one is
// installed, the stand-in clears the camera when asked first and draws nothing.
typedef void (*ForwardRenderLoopFunction)(RenderLoopContext& context, RenderObjectList& objects, bool opaque, bool leftovers, bool clearFirst,
                                          int renderFlags);
void SetForwardRenderLoopFunction(ForwardRenderLoopFunction function);
ForwardRenderLoopFunction GetForwardRenderLoopFunction();
