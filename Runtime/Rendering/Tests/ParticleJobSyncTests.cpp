// The render paths complete the particle jobs first: the renderers' queued updates and a camera's
// stand-alone render (also without a device) call the particle module's SyncJobs once each.
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Camera.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CountingParticleModule : public IParticleSystem
{
public:
    void SyncJobs() override { ++calls; }
    int calls = 0;
};

// What ran, in order, with the number of probe-volume records each step found: the volumes' update
// refills one record per volume, so a step before it sees the records of the update before.
std::vector<std::string> gSteps;
size_t VolumeRecords()
{
    const LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr();
    return manager != nullptr ? manager->GetRenderData().size() : 0;
}

class RecordingParticleModule : public IParticleSystem
{
public:
    void SyncJobs() override { gSteps.push_back("particles " + std::to_string(VolumeRecords())); }
};

void RecordRendererUpdate(bool includePending)
{
    gSteps.push_back(std::string(includePending ? "renderers+pending " : "renderers ") + std::to_string(VolumeRecords()));
}

struct InstalledParticleModule
{
    CountingParticleModule module;
    IParticleSystem* previous;
    InstalledParticleModule() : previous(GetIParticleSystem()) { SetIParticleSystem(&module); }
    ~InstalledParticleModule() { SetIParticleSystem(previous); }
};
}  // namespace

TEST(ParticleJobSync, RenderPathsCompleteTheParticleJobsFirst)
{
    InstalledParticleModule installed;
    UpdateAllRenderers(false);
    EXPECT_EQ(1, installed.module.calls);
    Camera* camera = NewObject<Camera>();
    camera->StandaloneRender(0, nullptr, 0);
    EXPECT_EQ(2, installed.module.calls);
    DestroySingleObject(camera);
    // Without the module nothing is called.
    SetIParticleSystem(nullptr);
    UpdateAllRenderers(false);
    EXPECT_EQ(2, installed.module.calls);
}

// The particle preparation comes first, then the probe volumes' update, then the renderer queue
// (with the renderers queued during the frame), each once.
TEST(ParticleJobSync, PrepareRenderersForRenderingRunsParticlesThenVolumesThenRenderers)
{
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr();
    ASSERT_NE(nullptr, manager);
    // One volume updated, a second one added since: the records grow by one at the next update.
    GameObject& first = CreateGameObject("Volume", "Transform", "LightProbeProxyVolume", nullptr);
    manager->UpdateAll();
    const size_t before = VolumeRecords();
    GameObject& second = CreateGameObject("Volume", "Transform", "LightProbeProxyVolume", nullptr);
    ASSERT_EQ(before, VolumeRecords());
    RecordingParticleModule module;
    IParticleSystem* previous = GetIParticleSystem();
    SetIParticleSystem(&module);
    const UpdateAllRenderersFunction previousUpdate = GetUpdateAllRenderersFunction();
    SetUpdateAllRenderersFunction(RecordRendererUpdate);
    gSteps.clear();
    PrepareRenderersForRendering();
    SetUpdateAllRenderersFunction(previousUpdate);
    SetIParticleSystem(previous);
    EXPECT_EQ((std::vector<std::string>{"particles " + std::to_string(before), "renderers+pending " + std::to_string(before + 1)}), gSteps);
    DestroyObjectHighLevel(&first);
    DestroyObjectHighLevel(&second);
}
