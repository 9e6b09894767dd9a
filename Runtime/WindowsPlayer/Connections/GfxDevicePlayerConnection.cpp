// Connects the graphics device to the player shell, which comes before this layer and so reaches
// the device only through the interface it publishes.
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/GraphicsResources.h"
#include "WindowsPlayer/ScreenManager.h"
#include "GfxDevice/opengl/GLContext.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/FatalError.h"
#include "GfxDevice/d3d11/D3D11SwapChain.h"
#include "GfxDevice/d3d12/D3D12ScreenResolution.h"
#include "Platform/Direct3D11/D3D11StandIn.h"
#include "GfxDevice/d3d9/D3D9Context.h"
#include "Platform/Direct3D9/D3D9StandIn.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"
#include "Textures/RenderTexture.h"

namespace
{
void AppendDetails(const char* text) { AppendFatalErrorDetails("%s", text); }

bool InitializeDeviceForPlayer()
{
    // Direct3D 11 and DXGI are the in-memory ones: "d3d11.dll" and "dxgi.dll" load from them.
    RegisterD3D11StandIn();
    // Direct3D 12 is vkd3d's over Vulkan: "d3d12.dll" loads from Platform/Direct3D12 (dxgi.dll's
    // CreateDXGIFactory2 gives the Vulkan devices as adapters).
    RegisterD3D12Module();
    // Direct3D 9 too ("d3d9.dll"); it reaches the screen and the fatal-error dialog through its services.
    RegisterD3D9StandIn();
    D3D9ScreenServices d3d9Screen;
    d3d9Screen.getWindow = [] { return GetScreenManagerWin() ? GetScreenManagerWin()->GetWindow() : HWND(nullptr); };
    d3d9Screen.getWidth = [] { return GetScreenManagerWin() ? GetScreenManagerWin()->GetWidth() : 640; };
    d3d9Screen.getHeight = [] { return GetScreenManagerWin() ? GetScreenManagerWin()->GetHeight() : 480; };
    d3d9Screen.isFullscreen = [] { return GetScreenManagerWin() != nullptr && GetScreenManagerWin()->IsFullscreen(); };
    d3d9Screen.fatalError = [](const char* text) { FatalError(text); };
    SetD3D9ScreenServices(d3d9Screen);
    ParseGfxDeviceOptions();
    GfxDeviceEnvironment environment = MakeDefaultGfxDeviceEnvironment();
    // The build settings' list of back ends, in the order to try them; without build settings
    // (or with an empty list) the null device.
    environment.hasBuildSettings = true;
    environment.graphicsAPIs.clear();
    if (const BuildSettings* build = GetBuildSettingsPtr())
        for (int api : build->m_GraphicsAPIs)
            environment.graphicsAPIs.push_back(static_cast<GfxDeviceRenderer>(api));
    if (environment.graphicsAPIs.empty())
        environment.graphicsAPIs = {kGfxRendererNull};
    environment.appendFatalErrorDetails = AppendDetails;
    // "force-gfx-jobs" turns the player setting on; the device records render jobs in parallel then.
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        environment.graphicsJobs = &settings->graphicsJobs;
    return InitializeGfxDevice(0, environment) != nullptr;
}

bool HasDevice() { return GetMainGfxDevice() != nullptr; }
int Renderer() { return GetMainGfxDevice()->GetRenderer(); }
// A device on the main thread presents a frame at the start of the next; the threaded device at
// the end of each frame.
int PresentTiming() { return GetGfxThreadingMode() == kGfxThreadingModeThreaded ? 1 : 0; }
void FinishRendering() { GetMainGfxDevice()->FinishRendering(); }
bool IsValidState() { return GetMainGfxDevice()->IsValidState(); }
bool HandleInvalidState() { return GetMainGfxDevice()->HandleInvalidState(); }
bool IsInsideFrame() { return GetMainGfxDevice()->IsInsideFrame(); }
void BeginFrame() { GetMainGfxDevice()->BeginFrame(); }
void EndFrame() { GetMainGfxDevice()->EndFrame(); }
void PresentFrame() { GetMainGfxDevice()->PresentFrame(); }
void PresentFrameThroughBlit(const ChannelAssigns* blitChannels) { GetMainGfxDevice()->PresentFrameToDisplays(blitChannels); }
void ResetFrameStats() { GetMainGfxDevice()->ResetFrameStats(); }
// The frame that has just ended empties its records of the dynamic vertex buffer.
void AdvanceDynamicVBOFrame()
{
    const uint32_t ended = DynamicVBO::AdvanceFrame();
    GetMainGfxDevice()->BeginDynamicVBOFrame(ended);
}
void InvalidateState() { GetMainGfxDevice()->InvalidateState(); }
bool ReadbackScreen(int x, int y, int width, int height, void* rgba)
{
    return GetMainGfxDevice()->CaptureScreenshot(x, y, width, height, static_cast<uint8_t*>(rgba));
}

void SetActiveContext(void* context)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        device = GetRealGfxDevice();
    if (device != nullptr)
        device->SetActiveContext(context);
}

// The main thread takes the real device (and its OpenGL context) from the graphics worker for
// direct calls, and hands it back.
void AcquireDirectOwnership()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->AcquireThreadOwnership();
}

void ReleaseDirectOwnership()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->ReleaseThreadOwnership();
}

// The mode switch of the running Direct3D device's swap chain.
bool SwitchResolution(HWND window, int backBufferWidth, int backBufferHeight, int width, int height, int refreshRate, bool exclusive,
                      bool stereo, int vSyncCount, int antiAliasing, int backBufferValues[4])
{
    if (HasDevice() && Renderer() == kGfxRendererD3D12)
        return SetD3D12ScreenResolution(window, backBufferWidth, backBufferHeight, width, height, refreshRate, exclusive, stereo, vSyncCount,
                                        antiAliasing, backBufferValues);
    auto switcher = HasDevice() && Renderer() == kGfxRendererD3D9 ? SwitchD3D9Resolution : SwitchD3D11Resolution;
    return switcher(window, backBufferWidth, backBufferHeight, width, height, refreshRate, exclusive, stereo, vSyncCount, antiAliasing,
                    backBufferValues);
}

void ClearScreenToBlack()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
}

// The back buffer's new size: the device draws into all of it until a camera sets its viewport.
void SetScreenSize(int width, int height, const int*)
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->SetViewport(RectInt(0, 0, width, height));
}

void SetInvertProjection(bool invert)
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->SetInvertProjectionMatrix(invert);
}

// The shell asks the device that runs the commands: a client answers false without asking it.
bool ActivateDisplay(int displayIndex)
{
    if (!HasDevice())
        return false;
    GfxDevice* device = GetRealGfxDevice();
    return (device != nullptr ? device : GetMainGfxDevice())->ActivateDisplay(displayIndex);
}
bool SetActiveDisplay(int displayIndex) { return HasDevice() && GetMainGfxDevice()->SetActiveDisplay(displayIndex); }
bool GetSRGBWrite() { return HasDevice() && GetMainGfxDevice()->GetSRGBWrite(); }
void SetSRGBWrite(bool enable) { GetMainGfxDevice()->SetSRGBWrite(enable); }
void SetStereoTarget(int eye) { GetMainGfxDevice()->SetDisplayRenderTarget(eye); }
void WaitForPendingJobs() { GetMainGfxDevice()->SyncAsyncJobs(); }
// The frame's step of the asynchronous texture uploads, on the thread that executes the commands.
void ProcessAsyncUploads(int timeSliceMs, int bufferSizeMB)
{
    if (HasDevice())
        GetMainGfxDevice()->AsyncResourceUpload(timeSliceMs, bufferSizeMB);
}

// The OpenGL devices wait for vertical blanks through the window context's swap interval; the
// null device cannot wait for any.
int MaxVSyncCount()
{
    if (!HasDevice())
        return 0;
    return IsOpenGLFamilyRenderer(Renderer()) ? GetGLMaxSwapInterval() : 0;
}

// The OpenGL core and ES device itself (the one that runs the commands), or null.
GfxDeviceGLES* RealGLESDevice()
{
    GfxDevice* device = GetRealGfxDevice();
    if (device == nullptr)
        device = GetMainGfxDevice();
    if (device == nullptr)
        return nullptr;
    const int renderer = device->GetRenderer();
    const bool gles = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    return gles ? static_cast<GfxDeviceGLES*>(device) : nullptr;
}

bool BeginDownscale(int width, int height, int samples)
{
    GfxDeviceGLES* device = RealGLESDevice();
    return device != nullptr && device->BeginDownscale(width, height, samples);
}

void EndDownscale()
{
    if (GfxDeviceGLES* device = RealGLESDevice())
        device->EndDownscale();
}

void BlitDownscaledFrame(int windowHeight, int x, int y, int width, int height)
{
    if (GfxDeviceGLES* device = RealGLESDevice())
        device->BlitDownscaledFrame(windowHeight, x, y, width, height);
}

// The device presents a downscaled frame into the screen's letterbox.
void ResolveIntoLetterbox()
{
    if (ScreenManagerWin* screen = GetScreenManagerWin())
        screen->ResolveDownscaledFrame();
}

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
        device.presentFrameThroughBlit = PresentFrameThroughBlit;
        device.resetFrameStats = ResetFrameStats;
        device.advanceDynamicVBOFrame = AdvanceDynamicVBOFrame;
        device.invalidateState = InvalidateState;
        device.readbackScreen = ReadbackScreen;
        device.setActiveContext = SetActiveContext;
        device.acquireDirectOwnership = AcquireDirectOwnership;
        device.releaseDirectOwnership = ReleaseDirectOwnership;
        device.isRealDeviceThread = IsRealGfxDeviceThread;
        device.clearScreenToBlack = ClearScreenToBlack;
        device.setScreenSize = SetScreenSize;
        device.setInvertProjection = SetInvertProjection;
        device.activateDisplay = ActivateDisplay;
        device.setActiveDisplay = SetActiveDisplay;
        device.getSRGBWrite = GetSRGBWrite;
        device.setSRGBWrite = SetSRGBWrite;
        device.setStereoTarget = SetStereoTarget;
        device.waitForPendingJobs = WaitForPendingJobs;
        device.setAsyncUploadParameters = ProcessAsyncUploads;
        device.getMaxVSyncCount = MaxVSyncCount;
        device.beginDownscale = BeginDownscale;
        device.endDownscale = EndDownscale;
        device.blitDownscaledFrame = BlitDownscaledFrame;
        device.switchResolution = SwitchResolution;
        // A lost Direct3D 9 device lets every render texture go before its reset.
        device.releaseAllRenderTextures = [] { RenderTexture::ReleaseAll(); };
        device.reloadGraphicsResources = ReloadGraphicsResources;
        SetGLESDownscalePresentHook(ResolveIntoLetterbox);
        // A Direct3D 11 frame of another size than the window is drawn into the screen's letterbox.
        SetD3D11LetterboxSource([](RectInt& rect) {
            ScreenManagerWin* screen = GetScreenManagerWin();
            if (screen == nullptr)
                return false;
            const RectT<int>& box = screen->GetSetup().GetLetterbox();
            rect = RectInt(box.x, box.y, box.width, box.height);
            return true;
        });
        SetPlayerGfxDeviceInterface(device);
        // A project asking for linear space gets it when the device reads and writes sRGB.
        SetLinearRenderingSupportQuery([] { return GetGraphicsCapabilities().hasSRGBReadWrite; });
    }
} gConnection;
}  // namespace
