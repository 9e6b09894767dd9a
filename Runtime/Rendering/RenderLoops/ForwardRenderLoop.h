#pragma once
// The forward render loop: draws one list of render objects of a camera render (the opaque
// objects front to back, the transparent ones back to front). For each object it picks the
// sub-shader and the passes to draw, classifies the object's lights, sorts every pass of every
// object into one draw order, then draws the sorted passes in jobs, each with its own batcher and
// per-object state trackers. Render-node callbacks run at their render queue position between the
// passes; the camera's command buffers run before and after the loop.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "Rendering/RenderLoops/ForwardObjectLights.h"
#include "Rendering/RenderLoops/ForwardShadows.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Rendering/RenderQuality.h"
#include "Shaders/Services/GrabPass.h"

#include <cstdint>

namespace Tinctor { class Pass; }


enum ForwardPassKeyBits : uint32_t
{
    kForwardPassIndexMask = 0xFFu,
    kForwardPassLightModeShift = 8,
    kForwardPassFirstOfObject = 1u << 24,
    kForwardPassMultiPass = 1u << 25
};

struct ForwardPassEntry
{
    Tinctor::Pass* pass;
    int32_t objectIndex;
    uint32_t key;

    int PassIndex() const { return (int)(key & kForwardPassIndexMask); }
    int LightMode() const { return (int)((key >> kForwardPassLightModeShift) & 0xFF); }
};

class LightmapSettingsData;

// The current lightmap settings' textures and mode for one loop's draws (a reference on the settings'
// shared data is taken; the arrays hold the texture sets the record points at).
void AcquireSceneLightmaps(LightmapSettingsData*& settingsData, dynamic_array<LightmapTextureSet>& staticSets,
                           dynamic_array<DynamicLightmapTextureSet>& dynamicSets, SharedLightmapData& out);

enum ForwardLoopFlags : uint32_t
{
    kForwardLoopReceivesShadows = 1u << 0,
    kForwardLoopDynamicBatching = 1u << 1,
    kForwardLoopInstancing = 1u << 2,
    kForwardLoopSoftShadows = 1u << 3
};

class ForwardRenderLoop : public ThreadSharedObject
{
public:
    explicit ForwardRenderLoop(RenderLoopContext& context);
    ~ForwardRenderLoop() override;

    // Takes the current lightmap settings' textures and mode for this loop's draws.
    void AcquireLightmaps();

    RenderLoopContext* context;     // a reference is held
    SharedLightmapData lightmapData;  // points into the two arrays below
    LightmapSettingsData* lightmapSettingsData;  // a reference is held; null without settings
    dynamic_array<LightmapTextureSet> staticLightmapSets;
    dynamic_array<DynamicLightmapTextureSet> dynamicLightmapSets;
    const RenderLight* mainShadowedLight;
    LightTextureBinding spotCookie;
    LightTextureBinding attenuation;
    RenderNodeQueue commandBufferQueue;
    RenderObjectList objects;
    dynamic_array<uint32_t> lightOffsets;   // per object; kNoLightBlock for skipped objects
    dynamic_array<uint8_t> lightBlocks;
    dynamic_array<ForwardPassEntry> passes;
    ForwardShadowState shadows;
    int shadowProjection;
    LightProbeContext probeContext;
    mutable GrabPassCache grabPasses;   // prepared while the pass list is built, grabbed when drawn
    uint32_t flags;
    bool opaque;
    bool depthSort;

    enum : uint32_t { kNoLightBlock = 0xFFFFFFFFu };

    const ForwardObjectLights* GetLightBlock(int objectIndex) const
    {
        const uint32_t offset = lightOffsets[(size_t)objectIndex];
        return offset == kNoLightBlock ? nullptr : &GetForwardObjectLights(lightBlocks, offset);
    }
};

// The whole loop over a list of render objects (installed as the render loop's forward step).
void DoForwardRenderLoop(RenderLoopContext& context, RenderObjectList& objects, bool opaque, bool leftovers, bool clearFirst, int renderFlags);

// Comparators of the pass list (total orders: ties end at the render object index).
struct ForwardSortState
{
    const ForwardRenderLoop* loop;
    bool depthSort;
};
bool ForwardOpaqueSortLess(const ForwardSortState& state, const ForwardPassEntry& a, const ForwardPassEntry& b);
bool ForwardTransparentSortLess(const ForwardSortState& state, const ForwardPassEntry& a, const ForwardPassEntry& b);
void SortForwardPasses(ForwardRenderLoop& loop, bool opaque, bool depthSort);

// The draw-job split: entries per job for N entries and w workers, and the jobs' ranges.
int ForwardEntriesPerJob(int entryCount, int workerCount);
int ConfigureForwardDrawJobs(int entryCount, int workerCount, int* firstOut, int* endOut, int maxJobs);

// Builds the loop's pass list and light blocks (main thread), without drawing.
void BuildForwardPasses(ForwardRenderLoop& loop, int renderingPath, const RenderQualityValues& quality);
// Draws the sorted pass list in jobs on the given number of workers (after the sort's fence).
void ScheduleForwardDrawJobs(ForwardRenderLoop& loop, int workerCount);
void ScheduleForwardDrawJobs(ForwardRenderLoop& loop, int workerCount, JobFence& sortFence);
