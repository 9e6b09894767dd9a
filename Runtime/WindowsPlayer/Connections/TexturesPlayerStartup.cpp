// The player's start-up entry of the textures subsystem: once the core services start, the texture
// classes join the engine's class registration, and the player says once which texture of the
// game's files it uploaded first (the log then shows that textures reach the device). Kept apart so
// that test programs, which register on their own, do not link it.
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/Loading/LoadObjectsOperation.h"
#include "Textures/AsyncUploadManager.h"
#include "Textures/TempBufferPool.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"
#include "WindowsPlayer/EngineServices.h"

#include <cstring>

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithTextures()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterTextureClasses();
}

void ReportFirstUpload(Texture2D& texture)
{
    static bool reported = false;
    if (reported || !texture.IsPersistent())  // the built-in textures are made in code
        return;
    reported = true;
    printf_console("Textures: first upload '%s' %dx%d format %d, %d mips, to the device texture %u\n", texture.GetName(),
                   texture.GetGPUWidth(), texture.GetGPUHeight(), texture.GetTextureFormat(), texture.GetMipmapCount(),
                   texture.GetTextureID());
}

void ReportFirstRenderTexture(RenderTexture& texture)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    const RenderSurfaceHandle color = texture.GetColorSurfaceHandle();
    printf_console("Textures: first render texture '%s' %dx%d created, colour format %d, depth format %d, %d samples, device "
                   "texture %u\n",
                   texture.GetName(), texture.GetWidth(), texture.GetHeight(), texture.GetColorFormat(), texture.GetDepthFormat(),
                   color.IsValid() ? color.object->samples : 0, texture.GetTextureID());
}

// The preload integration waits for a streamed texture's upload before it integrates the texture,
// and runs the upload step on each of its steps.
bool GetUploadTicket(Object& object, uint8_t ticket[16])
{
    const AsyncFence fence = GetTextureAsyncFence(object);
    if (fence.instruction == nullptr)
        return false;
    static_assert(sizeof(fence) == 16, "the ticket is the fence");
    std::memcpy(ticket, &fence, sizeof(fence));
    return true;
}

bool IsUploadComplete(const uint8_t ticket[16])
{
    AsyncFence fence;
    std::memcpy(&fence, ticket, sizeof(fence));
    return GetAsyncUploadManagerPtr() == nullptr || AsyncUploadManager::IsFenceDone(fence);
}

const AsyncUploadFunctions kUploadFunctions = {GetUploadTicket, IsUploadComplete, ProcessAsyncTextureUploads};

// First of the start-up entries: the upload manager exists before anything loads.
void StartAsyncUploads(void*)
{
    ConnectAsyncUploadManager();
    SetAsyncUploadFunctions(&kUploadFunctions);
}

void StopAsyncUploads(void*)
{
    SetAsyncUploadFunctions(nullptr);
    DisconnectAsyncUploadManager();
}

StartupTableRegistration gAsyncUploadStartup(StartAsyncUploads, StopAsyncUploads, 0);

void Start(void*)
{
    Texture2D::SetUploadListener(ReportFirstUpload);
    CreateTempBufferPool();
    RenderTexture::SetCreateListener(ReportFirstRenderTexture);
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithTextures)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithTextures;
    }
}

void Stop(void*)
{
    Texture2D::SetUploadListener(nullptr);
    // The textures themselves went with the objects; only the pool's records remain.
    DestroyTempBufferPool();
    RenderTexture::SetCreateListener(nullptr);
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
