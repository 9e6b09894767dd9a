#include "Rendering/RenderNodes/SharedRendererScene.h"

#include "Rendering/CullResults.h"

SharedRendererScene::SharedRendererScene()
    : queue(kMemTempJobAlloc), perObjectLights(kMemTempJobAlloc), perObjectLightOffsets(kMemTempJobAlloc)
{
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
    // Per-object light lists and probe data join the snapshot with their builders.
    return scene;
}

void ReleaseSharedRendererScene(SharedRendererScene* scene)
{
    if (scene != nullptr && scene->DropRef())
        QORVA_DELETE(scene, kMemTempJobAlloc);
}
