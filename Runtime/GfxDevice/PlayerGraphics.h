#pragma once
// The graphics device as the player shell and the GL contexts drive it: the shell connects the device
// here when the player library loads (WindowsPlayer/Connections/GfxDevicePlayerConnection.cpp);
// until then, and in tests that connect none, no device exists.

#include "Foundation/Strings/QorvaString.h"
#include "Platform/Windows/WinTypes.h"

struct ChannelAssigns;

struct PlayerGfxDeviceInterface
{
    bool (*initializeGfxDevice)() = nullptr;  // creates the device; false when none can be made
    void (*destroyGfxDevice)() = nullptr;
    bool (*hasGfxDevice)() = nullptr;
    int (*getRenderer)() = nullptr;
    int (*getPresentTiming)() = nullptr;  // 0 device on the main thread, 1 threaded device
    void (*finishRendering)() = nullptr;
    bool (*isValidState)() = nullptr;
    bool (*handleInvalidState)() = nullptr;
    bool (*isInsideFrame)() = nullptr;
    void (*beginFrame)() = nullptr;
    void (*endFrame)() = nullptr;
    void (*presentFrame)() = nullptr;
    // Presents through a blit pass already set on the device (its channel assignment).
    void (*presentFrameThroughBlit)(const ChannelAssigns* blitChannels) = nullptr;
    void (*resetFrameStats)() = nullptr;
    void (*invalidateState)() = nullptr;
    bool (*canReadBackScreen)() = nullptr;
    // Copies the back buffer's rectangle as 8-bit RGBA rows into rgba (width x height x 4 bytes).
    bool (*readbackScreen)(int x, int y, int width, int height, void* rgba) = nullptr;

    // Screen and context changes made by the main thread while a worker thread owns the real device.
    void (*acquireDirectOwnership)() = nullptr;
    void (*releaseDirectOwnership)() = nullptr;
    void (*releaseAllRenderTextures)() = nullptr;
    // The engine's resources after a device reset, by flag: 1 render textures released, 2 shaders, 4 textures uploaded again.
    void (*reloadGraphicsResources)(int flags) = nullptr;
    void (*clearScreenToBlack)() = nullptr;  // colour black, depth 1, stencil 0
    // The back buffer's new size with the four values the mode switch filled.
    void (*setScreenSize)(int width, int height, const int backBufferValues[4]) = nullptr;
    void (*setInvertProjection)(bool invert) = nullptr;
    // The anti-aliasing sample count that fits video memory at this size (the count itself without one).
    int (*fitAntiAliasingToMemory)(int samples, int width, int height) = nullptr;
    // Direct3D back ends: the mode switch of the window's swap chain; false when it fails.
    bool (*switchResolution)(HWND window, int backBufferWidth, int backBufferHeight, int width, int height,
                             int refreshRate, bool exclusive, bool stereo, int vSyncCount, int antiAliasing,
                             int backBufferValues[4]) = nullptr;
    // OpenGL context switches: the device hears of the context that became active; a legacy device
    // rebinds what it had bound. True on the thread that owns the real device.
    void (*setActiveContext)(void* context) = nullptr;
    void (*resetBindingsAfterContextSwitch)() = nullptr;
    bool (*isRealDeviceThread)() = nullptr;
    // Makes the device render to an extra display; false when it refuses.
    bool (*activateDisplay)(int deviceDisplayIndex) = nullptr;

    // The frame's device steps: the display the next cameras draw to, sRGB writes around the
    // overlay pass, the right eye of a stereo overlay, the end-of-display flush, the jobs the
    // device runs for the frame, the frame number, and the most vertical blanks it can wait for.
    bool (*setActiveDisplay)(int displayIndex) = nullptr;
    bool (*getSRGBWrite)() = nullptr;
    void (*setSRGBWrite)(bool enable) = nullptr;
    void (*setStereoTarget)(int eye) = nullptr;
    void (*flushFrameBuffers)() = nullptr;
    bool (*syncsJobsItself)() = nullptr;
    void (*waitForPendingJobs)() = nullptr;
    void (*setAsyncUploadParameters)(int timeSliceMs, int bufferSizeMB) = nullptr;
    void (*setFrameIndex)(int frameIndex) = nullptr;
    // Near the end of every frame: the dynamic vertex buffer's frame number advances and the
    // device hears of the frame that ended.
    void (*advanceDynamicVBOFrame)() = nullptr;
    int (*getMaxVSyncCount)() = nullptr;

    // The OpenGL devices' downscaled full screen: the back buffer becomes width x height with the
    // sample count (false when the device cannot), goes back to the window's, and its picture is
    // copied into a rectangle (top-left origin) of the window of the given height.
    bool (*beginDownscale)(int width, int height, int samples) = nullptr;
    void (*endDownscale)() = nullptr;
    void (*blitDownscaledFrame)(int windowHeight, int x, int y, int width, int height) = nullptr;
};

void SetPlayerGfxDeviceInterface(const PlayerGfxDeviceInterface& device);
const PlayerGfxDeviceInterface& GetPlayerGfxDeviceInterface();

// The shader layer's check that the GPU meets its graphics API's minimum: the reason when it does
// not, else empty. The shell connects the shader layer's check when the player library loads
// (WindowsPlayer/Connections/ShadersPlayerConnection.cpp); without it nothing is checked.
typedef QorvaStr (*PlayerUnsupportedGPUMessageFunction)();
void SetPlayerUnsupportedGPUMessageFunction(PlayerUnsupportedGPUMessageFunction function);
QorvaStr PlayerGetUnsupportedGPUMessage();

// Shorthands over the interface; each is harmless without a device.
bool PlayerInitializeGfxDevice();
void PlayerDestroyGfxDevice();
bool PlayerHasGfxDevice();
int PlayerGetRenderer();  // -1 without a device
int PlayerGetPresentTiming();
bool PlayerGfxIsValidState();
void PlayerGfxFinishRendering();
bool PlayerCanReadBackScreen();
bool PlayerReadbackScreen(int x, int y, int width, int height, void* rgba);

enum
{
    kPlayerRendererOpenGL = 0,
    kPlayerRendererD3D9 = 1,
    kPlayerRendererD3D11 = 2,
    kPlayerRendererNull = 4,
    kPlayerRendererOpenGLES20 = 8,
    kPlayerRendererOpenGLES3x = 11,
    kPlayerRendererOpenGLCore = 17,
    kPlayerRendererD3D12 = 18
};
bool IsOpenGLFamilyRenderer(int renderer);

// Wraps direct calls into the real device from the main thread (nothing without a threaded device).
class PlayerDeviceOwnership
{
public:
    PlayerDeviceOwnership();
    ~PlayerDeviceOwnership();
    PlayerDeviceOwnership(const PlayerDeviceOwnership&) = delete;
    PlayerDeviceOwnership& operator=(const PlayerDeviceOwnership&) = delete;
};
