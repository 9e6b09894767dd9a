#pragma once
// The deferred shading loop: the opaque objects' surface attributes go into four G-buffer targets
// (drawn by render jobs with each object's DEFERRED pass and the stencil bits of DeferredStencil.h),
// the depth texture is resolved from the depth buffer, every light is added into the lighting buffer
// (G-buffer target 3, or the camera target in HDR) and a final pass brings the lighting buffer into
// the camera target. Objects without a DEFERRED pass, and lightmapped or probe-lit objects while the
// main light is a mixed light, go to a leftover list the dispatch draws forward afterwards.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "Math/Geometry/AABB.h"
#include "Math/Vector4.h"
#include "Rendering/RenderLoops/DeferredStencil.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <cstdint>

class Camera;
class GfxDevice;
class LightmapSettingsData;
class Material;
class RenderTexture;
struct CullResults;
struct DeviceStencilState;

enum DeferredObjectFlags
{
    kDeferredObjectNear = 1 << 0,     // within the shadow distance
    kDeferredObjectLeftover = 1 << 1  // moved to the leftover list
};

enum DeferredStateFlags
{
    kDeferredReflectionsEnabled = 1 << 0,
    kDeferredDynamicBatching = 1 << 1
};

// The G-buffer targets: colour formats, properties and the render loop's slots.
enum { kGBufferTargetCount = 4, kGBufferFirstSlot = 10 };
extern const char* const kGBufferPropertyNames[kGBufferTargetCount];

struct DeferredShadingState : public ThreadSharedObject
{
    explicit DeferredShadingState(RenderLoopContext& context);
    ~DeferredShadingState() override;

    RenderLoopContext* context;   // one reference held
    RenderObjectList objects;     // a copy of the opaque list
    dynamic_array<uint8_t> objectFlags;   // per sorted position
    MinMaxAABB receiverBounds;
    bool forwardReceivers;
    RenderObjectList* leftovers;
    RenderNodeQueue commandBufferQueue;
    dynamic_array<uint32_t> order;        // the sorted order, indices into objects
    LightLayerStencilTable lightLayers;
    Vector4f lightmapDecode;
    Vector4f dynamicLightmapDecode;
    SharedLightmapData lightmapData;
    LightmapSettingsData* lightmapSettingsData;  // one reference held, null without lightmap settings
    dynamic_array<LightmapTextureSet> staticLightmapSets;
    dynamic_array<DynamicLightmapTextureSet> dynamicLightmapSets;
    LightProbeContext probeContext;
    uint8_t flags;
    bool distanceSort;
    bool mixedMainLight;
    float shadowDistance;

    void AcquireLightmaps();
};

// The order of two deferred objects: true when a comes first (layering, queue, the distance's top
// bits when sorting by distance, lightmaps, extra stream (larger first), material, mesh (larger
// first), sort distance (larger first)).
bool DeferredObjectOrder(const RenderObjectEntry& a, const RenderObjectEntry& b, const RenderNode* nodes, bool distanceSort);
// Keys 1 to 7 of that order: -1 when a comes first, 1 when b does, 0 when they are equal.
int DeferredObjectOrderKeys(const RenderObjectEntry& a, const RenderObjectEntry& b, const RenderNode* nodes, bool distanceSort);

// What both deferred loops share: whether the probes light a node (probe usage or an explicit probe,
// no lightmap); a node's probe coefficients (its probes, else the ambient probe) to the tracker; one
// camera command-buffer event (prepare, then execute); the G-buffer stencil state (Always, Replace,
// write mask 0xEF); "qorva_ShadowFadeCenterAndType" and "qorva_Ambient", returning the shadow fade.
bool DeferredNodeIsProbeLit(const RenderNode& node, const LightProbeContext& probes);
void UpdateDeferredNodeSH(SHState& sh, const RenderNode& node, const LightProbeContext& probes);
void RunDeferredCameraEvent(Camera& camera, RenderCameraEventType event, RenderNodeQueue& queue);
const DeviceStencilState* CreateGBufferStencilState(GfxDevice& device);
Vector4f SetDeferredShadowFadeAndAmbient(const CullResults& results, GfxDevice& device);

// The sort and the classification (each runs as one job; callable directly).
void SortDeferredObjects(DeferredShadingState& state);
void ClassifyDeferredObjects(DeferredShadingState& state);

// The sub-shader an entry draws its DEFERRED pass with: its replacement sub-shader, else the material
// shader's sub-shader for the deferred path; -1 when there is none.
int DeferredSubShader(const RenderObjectEntry& entry);

// The ranges of the G-buffer jobs: at least 128 objects each (n / workers + 1 when that is more),
// at least one range (possibly empty). Returns the job count; firsts and ends receive the ranges.
int ConfigureGBufferJobs(int objectCount, int workerCount, int* firsts, int* ends, int maxJobs);

// The loop (rendering path 3). The outputs start null, null and false; the leftover list is filled.
void DoDeferredShadingLoop(RenderLoopContext& context, RenderObjectList& opaque, RenderObjectList& leftovers, CullResults& results,
                           RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture, bool& outFlag);

// The final pass of the low-dynamic-range loop: the lighting buffer through pass 1 of the deferred
// shading material into the camera target (the background keeps the camera's clear).
void RenderDeferredFinalPass(DeferredShadingState& state, Material& material, RenderTexture* cameraTarget, RenderTexture* lightingBuffer);
