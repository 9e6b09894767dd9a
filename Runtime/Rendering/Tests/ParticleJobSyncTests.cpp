// The render paths complete the particle jobs first: the renderers' queued updates and a camera's
// stand-alone render (also without a device) call the particle module's SyncJobs once each.
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Camera.h"
#include "Rendering/Culling/RendererUpdates.h"

#include <gtest/gtest.h>

namespace
{
class CountingParticleModule : public IParticleSystem
{
public:
    void SyncJobs() override { ++calls; }
    int calls = 0;
};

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
