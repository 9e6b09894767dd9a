// Connects the graphics device to the player shell, which comes before this layer and so reaches
// the device only through the interface it publishes.
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "WindowsPlayer/PlayerGraphics.h"
#include "WindowsPlayer/FatalError.h"

namespace
{
void AppendDetails(const char* text) { AppendFatalErrorDetails("%s", text); }

bool InitializeDeviceForPlayer()
{
    ParseGfxDeviceOptions();
    GfxDeviceEnvironment environment = MakeDefaultGfxDeviceEnvironment();
    // No game on this platform lists a back end that exists yet: the null device is the list.
    environment.hasBuildSettings = true;
    environment.graphicsAPIs = {kGfxRendererNull};
    environment.appendFatalErrorDetails = AppendDetails;
    return InitializeGfxDevice(0, environment) != nullptr;
}

bool HasDevice() { return GetMainGfxDevice() != nullptr; }
int Renderer() { return GetMainGfxDevice()->GetRenderer(); }
int PresentTiming() { return 0; }
void FinishRendering() { GetMainGfxDevice()->FinishRendering(); }
bool IsValidState() { return GetMainGfxDevice()->IsValidState(); }
bool HandleInvalidState() { return GetMainGfxDevice()->HandleInvalidState(); }
bool IsInsideFrame() { return GetMainGfxDevice()->IsInsideFrame(); }
void BeginFrame() { GetMainGfxDevice()->BeginFrame(); }
void EndFrame() { GetMainGfxDevice()->EndFrame(); }
void PresentFrame() { GetMainGfxDevice()->PresentFrame(); }
void ResetFrameStats() { GetMainGfxDevice()->ResetFrameStats(); }
void InvalidateState() { GetMainGfxDevice()->InvalidateState(); }

struct Connection
{
    Connection()
    {
        PlayerGfxDeviceInterface device;
        device.initializeGfxDevice = InitializeDeviceForPlayer;
        device.destroyGfxDevice = DestroyGfxDevice;
        device.hasGfxDevice = HasDevice;
        device.getRenderer = Renderer;
        device.getPresentTiming = PresentTiming;
        device.finishRendering = FinishRendering;
        device.isValidState = IsValidState;
        device.handleInvalidState = HandleInvalidState;
        device.isInsideFrame = IsInsideFrame;
        device.beginFrame = BeginFrame;
        device.endFrame = EndFrame;
        device.presentFrame = PresentFrame;
        device.resetFrameStats = ResetFrameStats;
        device.invalidateState = InvalidateState;
        SetPlayerGfxDeviceInterface(device);
    }
} gConnection;
}  // namespace
