#include "RenderingTestSupport.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Shaders/GraphicsCaps.h"

Camera& NewCamera(const char* name)
{
    GameObject& go = CreateGameObject(name, "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    return *camera;
}

void DestroyCamera(Camera& camera) { DestroyObjectHighLevel(camera.GetGameObjectPtr()); }

RenderTexture& NewRenderTexture(int width, int height)
{
    // Render textures make their surfaces on the thread's device: a null device (with the
    // render-texture format they use) when the test has none.
    static NullGfxDevice device;
    if (GetGfxDevice() == nullptr)
        SetGfxDeviceForCurrentThread(&device);
    GetGraphicsCapabilities().supportsRenderTextureFormat[0] = true;
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->Create();
    return *texture;
}

namespace
{
std::vector<std::string>* gEntries = nullptr;
void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gEntries)
        gEntries->push_back(message.c_str());
}
}  // namespace

RenderingLogCapture::RenderingLogCapture()
{
    static std::vector<std::string> entries;
    entries.clear();
    gEntries = &entries;
    SetLogMessageListener(Capture);
}

RenderingLogCapture::~RenderingLogCapture()
{
    SetLogMessageListener(nullptr);
    gEntries = nullptr;
}

int RenderingLogCapture::Count(const std::string& text) const
{
    int count = 0;
    for (const std::string& entry : *gEntries)
        count += entry.find(text) != std::string::npos;
    return count;
}

size_t RenderingLogCapture::Size() const { return gEntries->size(); }
