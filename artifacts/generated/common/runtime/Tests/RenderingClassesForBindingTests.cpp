// The rendering classes of the hosted binding tests: meshes, textures, shaders and materials, the
// camera and lighting classes, the quality settings and the renderers join the class registration
// that the tests' environment runs (through the module manager's class-registration list, so they
// are registered, and mapped to their managed classes, before the engine assembly loads). A
// recording device that hands out texture ids, keeps the bound targets and reads back a known
// pattern is the main and real device, so textures and meshes made by scripts upload somewhere.

#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Objects/Modules/ModuleManager.h"
#include "RenderTextureTestSupport.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/Renderer.h"
#include "Rendering/Camera.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"
#include "Textures/TextureClasses.h"

namespace
{
// The device keeps the limit of queued frames, as the player's devices do.
class BindingTestDevice : public RenderTargetTestDevice
{
public:
    void SetMaxBufferedFrames(int frames) override
    {
        RenderTargetTestDevice::SetMaxBufferedFrames(frames);
        GfxDevice::SetMaxBufferedFrames(frames);
    }
};

void RegisterRenderingClassesForBindingTests(ClassRegistrationContext&)
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    static BindingTestDevice* device = new BindingTestDevice();
    SetMainGfxDevice(device);
    SetRealGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    RegisterMeshClasses();
    RegisterTinctorClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    RegisterRenderingClasses();
    RegisterQualitySettingsClass();
    RegisterRendererClasses();
    RegisterShaderVariantCollectionClass();
}

const bool gRenderingClassesAdded = [] {
    ModuleManager::Get().AddRegisterClassesCallback(RegisterRenderingClassesForBindingTests);
    return true;
}();
}  // namespace
