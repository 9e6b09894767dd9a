#include "Rendering/RenderNodes/SharedRendererScene.h"

#include "Rendering/CullResults.h"
#include "Rendering/Culling/ObjectLightLists.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderLoops/RenderLoop.h"

#include <cstring>

SharedRendererScene::SharedRendererScene()
    : queue(kMemTempJobAlloc), perObjectLights(kMemTempJobAlloc), perObjectLightOffsets(kMemTempJobAlloc)
{
    std::memset(static_cast<void*>(&defaultReflection), 0, sizeof(defaultReflection));
}

SharedRendererScene::~SharedRendererScene()
{
    SyncFence(perObjectLightsFence);
    queue.ReleaseNodes();
}

SharedRendererScene* CreateSharedRendererScene(const CullResults& results)
{
    SharedRendererScene* scene = QORVA_NEW_ALIGNED(SharedRendererScene, kMemTempJobAlloc, 16)();
    PrepareRenderNodes(scene->queue, results);
    scene->lights.CopyFrom(results.cameraLights);
    if (const ReflectionProbeManager* probes = GetReflectionProbeManagerPtr())
        scene->defaultReflection = probes->GetDefaultSampleData();
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        scene->proxyVolumes = volumes->GetRenderData();
    // The view's lights as the loops read them and, for every node lit forward, its light list
    // (computed in jobs; the loops wait for the fence). On a deferred path only the nodes the
    // deferred loop leaves to the forward loop get one.
    FillRenderLights(scene->lights, scene->renderLights);
    LightProbeSetData probes;
    float realtimeWeight = 0.0f;
    const bool hasProbes = GetRenderLightingFunctions().getLightProbes(probes, realtimeWeight) && probes.probeCount > 0;
    const bool hasCells = hasProbes && probes.cells != nullptr && probes.cellCount > 0;
    // Deferred shading without its shader draws everything forward.
    int path = results.sceneCullParameters.renderPath;
    if (path == 3 && !DeferredShadingShaderUsable())
        path = 1;
    ScheduleObjectLightListJobs(path, *scene, hasCells, hasProbes);
    return scene;
}

void ReleaseSharedRendererScene(SharedRendererScene* scene)
{
    if (scene != nullptr && scene->DropRef())
        QORVA_DELETE(scene, kMemTempJobAlloc);
}
