#include "RenderingTestSupport.h"

#include <algorithm>

#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/GraphicsCaps.h"

Camera& NewCamera(const char* name)
{
    GameObject& go = CreateGameObject(name, "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    return *camera;
}

void DestroyCamera(Camera& camera) { DestroyObjectHighLevel(camera.GetGameObjectPtr()); }

RenderTexture& NewRenderTexture(int width, int height)
{
    // The texture's surfaces are made on a null device (with the format and sizes these tests use),
    // whatever device the test records with; the thread keeps that device afterwards when it had
    // none, so that releasing the texture destroys its surfaces.
    static NullGfxDevice device;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    caps.supportsRenderTextureFormat[0] = true;
    caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->Create();
    if (previous != nullptr)
        SetGfxDeviceForCurrentThread(previous);
    return *texture;
}
