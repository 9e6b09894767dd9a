#pragma once
// The graphics device as the player shell drives it. The graphics device layer builds on the
// shell, so it connects its device here when the player library loads
// (GfxDevice/PlayerShellConnection.cpp); until then, and in the shell's own tests, no device exists.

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
    void (*resetFrameStats)() = nullptr;
    void (*invalidateState)() = nullptr;
    bool (*canReadBackScreen)() = nullptr;
    // Copies the back buffer's rectangle as 8-bit RGBA rows into rgba (width x height x 4 bytes).
    bool (*readbackScreen)(int x, int y, int width, int height, void* rgba) = nullptr;
};

void SetPlayerGfxDeviceInterface(const PlayerGfxDeviceInterface& device);
const PlayerGfxDeviceInterface& GetPlayerGfxDeviceInterface();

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
    kPlayerRendererOpenGLES20 = 8,
    kPlayerRendererOpenGLES3x = 11,
    kPlayerRendererOpenGLCore = 17
};
bool IsOpenGLFamilyRenderer(int renderer);
