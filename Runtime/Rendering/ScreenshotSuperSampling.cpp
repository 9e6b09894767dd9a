// Super-sampled screen shots: for each of the n x n tiles the frame is rendered again with every
// camera's projection moved by a fraction of a pixel, so the tiles interleave into a picture n times
// larger; textures get a sharper mip bias and the anisotropic limits are raised for the capture.
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/ScreenShot.h"
#include "Objects/BaseClasses/Object.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "Textures/Texture.h"
#include "GfxDevice/PlayerGraphics.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"

#include <cmath>
#include <vector>

namespace
{
// Lends the screen shot code three steps through a service table that is set at start-up and
// cleared at shutdown. BeginSuperSampling records cameras, texture biases and device state in the
// globals below and sharpens the textures, RenderTile draws one shifted frame, and
// EndSuperSampling puts the recorded values back. The tiles must run between the other two, since
// they shift only the cameras recorded at the beginning. The globals hold a single capture, so two
// cannot overlap.
struct SavedCamera
{
    int instanceID;
    Rectf viewport;
};
// The bias is the one from before the capture, written back as it was rather than computed back
// from the sharpened one.
struct SavedTexture
{
    int instanceID;
    float bias;
};

std::vector<SavedCamera> gSavedCameras;
std::vector<SavedTexture> gSavedTextures;
int gSavedAnisoMinimum = 0, gSavedAnisoMaximum = 0;
bool gSavedSRGBWrite = false;

// False without a device or without the getter, so a capture then records false.
bool ShotSRGBWrite()
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    return PlayerHasGfxDevice() && device.getSRGBWrite != nullptr && device.getSRGBWrite();
}

void SetShotSRGBWrite(bool enable)
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice() && device.setSRGBWrite != nullptr)
        device.setSRGBWrite(enable);
}

void SaveCameras(const RenderManager::CameraContainer& cameras)
{
    for (const PPtr<Camera>& reference : cameras)
        if (Camera* camera = reference.Dereference())
            gSavedCameras.push_back({camera->GetInstanceID(), camera->GetNormalizedViewportRect()});
}

void BeginSuperSampling(int n)
{
    gSavedSRGBWrite = ShotSRGBWrite();
    gSavedCameras.clear();
    SaveCameras(GetRenderManager().GetOnscreenCameras());
    SaveCameras(GetRenderManager().GetOffscreenCameras());

    gSavedTextures.clear();
    dynamic_array<Object*> textures;
    Object::FindObjectsOfType(kClassIDTexture, textures, false);
    // Each doubling of n takes one level off the bias, and one more level is taken on top: n = 2
    // gives -2, n = 4 gives -3.
    const float sharpen = -std::log2(static_cast<float>(n)) - 1.0f;
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        gSavedTextures.push_back({texture->GetInstanceID(), texture->GetMipMapBias()});
        if (texture->HasMipMap() && texture->GetDimension() == kTexDim2D)
            texture->SetMipMapBiasNoDirty(texture->GetMipMapBias() + sharpen);
        texture->ApplySettings();
    }
    Texture::GetUserAnisoLimits(gSavedAnisoMinimum, gSavedAnisoMaximum);
    Texture::SetUserAnisoLimits(16, 16);
}

void RenderTile(int row, int column, int n)
{
    for (const SavedCamera& saved : gSavedCameras)
    {
        Camera* camera = PPtr<Camera>::FromInstanceID(saved.instanceID).Dereference();
        if (camera == nullptr)
            continue;
        // Starting from the camera's own projection keeps the shifts of successive tiles from
        // adding up.
        camera->ResetProjectionMatrix();
        const Rectf pixels = camera->GetScreenViewportRect();
        // Clip space is 2 wide, so one pixel is 2 / width. With n = 2 and 1000 pixels, column 0
        // gives -0.5 / 500 = -0.001, half a pixel, and column 1 gives 0.
        const float dx = (static_cast<float>(column) / n - 0.5f) / (pixels.width * 0.5f);
        const float dy = (static_cast<float>(row) / n - 0.5f) / (pixels.height * 0.5f);
        Matrix4x4f projection = camera->GetProjectionMatrix();
        if (camera->GetOrthographic())
        {
            projection[12] -= dx;
            projection[13] -= dy;
        }
        else
        {
            // Perspective divides by w = -z, so the shift goes into the z column: dx * z / -z =
            // -dx, the same move as in the orthographic case.
            projection[8] += dx;
            projection[9] += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
    // One frame of display 0, as the player loop renders it.
    InvokeCanvasRenderHooks();
    InvokeCanvasPostRenderHooks();
    GetRenderManager().RenderCamerasForDisplay(0);
    const bool sRGB = ShotSRGBWrite();
    // The GUI hook runs with sRGB writing off; the state found before it is back for the overlay
    // hook.
    SetShotSRGBWrite(false);
    InvokeDisplayGUIHook(0);
    SetShotSRGBWrite(sRGB);
    InvokeDisplayOverlayHook(-1);  // the overlay hook with no display
}

void EndSuperSampling()
{
    Texture::SetUserAnisoLimits(gSavedAnisoMinimum, gSavedAnisoMaximum);
    for (const SavedTexture& saved : gSavedTextures)
    {
        // Found again by id: a texture unloaded meanwhile is read back from its file.
        if (Texture* texture = PPtr<Texture>::FromInstanceID(saved.instanceID).Dereference())
        {
            texture->SetMipMapBiasNoDirty(saved.bias);
            texture->ApplySettings();
        }
    }
    for (const SavedCamera& saved : gSavedCameras)
    {
        if (Camera* camera = PPtr<Camera>::FromInstanceID(saved.instanceID).Dereference())
        {
            camera->SetNormalizedViewportRect(saved.viewport);
            camera->ResetProjectionMatrix();
        }
    }
    SetShotSRGBWrite(gSavedSRGBWrite);
    gSavedCameras.clear();
    gSavedTextures.clear();
}

const SuperSamplingServices kSuperSampling = {BeginSuperSampling, EndSuperSampling, RenderTile};

void ConnectSuperSampledShots(void*) { SetSuperSamplingServices(&kSuperSampling); }
void DisconnectSuperSampledShots(void*) { SetSuperSamplingServices(nullptr); }

StartupTableRegistration gSuperSampledShotsStartup(ConnectSuperSampledShots, DisconnectSuperSampledShots);
}  // namespace
