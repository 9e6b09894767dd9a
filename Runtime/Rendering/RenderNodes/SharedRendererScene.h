#pragma once
// The snapshot of one culled camera view that rendering reads: its render node queue, the view's
// lights and per-object light lists, and the probe data of the frame. Reference counted: the
// culling result holds the first reference, each render loop context and drawing job one more;
// whoever drops the last destroys it.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "Rendering/Lighting/LightCulling.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderLights.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <vector>

struct CullResults;

struct PerObjectLightEntry
{
    int32_t lightIndex;
    float importance;
};

class SharedRendererScene : public ThreadSharedObject
{
public:
    SharedRendererScene();
    ~SharedRendererScene() override;

    RenderNodeQueue queue;
    // The view's lights, copied from the culling result (each entry holds its own reference).
    CameraLightList lights;
    // The same lights as flat records, read by the loops and the light list jobs.
    RenderLightSet renderLights;
    // Per-object light lists: entries (light index, importance), most important first, and one
    // offset per node plus a closing one (bit 31: the node has off-screen lights).
    JobFence perObjectLightsFence;
    dynamic_array<PerObjectLightEntry> perObjectLights;
    dynamic_array<int32_t> perObjectLightOffsets;
    // The reflection of nodes that use no probes (the scene's default reflection).
    ReflectionProbeSampleData defaultReflection;
    // The probe volumes' records, by a node's volume index.
    std::vector<ProxyVolumeRecord> proxyVolumes;
};

// Makes the snapshot of a culling result from its visible lists (preparation flags 3).
SharedRendererScene* CreateSharedRendererScene(const CullResults& results);
// Drops one reference; the last one destroys the snapshot.
void ReleaseSharedRendererScene(SharedRendererScene* scene);
