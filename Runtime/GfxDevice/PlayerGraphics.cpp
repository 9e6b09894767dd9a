/*
 * Keeps one process-wide table of device callbacks and a separate callback for the unsupported-GPU
 * message, and turns null entries into fixed answers. Whoever owns the device fills the table;
 * callers then go through the shorthands, most of which ask whether a device exists before they
 * touch another entry. Nothing here locks the table.
 */
#include "GfxDevice/PlayerGraphics.h"

namespace
{
// The members' defaults are constants, so the table is ready before dynamic initialisers run, and
// a static object in another file can fill it without being overwritten later.
PlayerGfxDeviceInterface gDevice;
PlayerUnsupportedGPUMessageFunction gUnsupportedGPUMessage = nullptr;
}

void SetPlayerUnsupportedGPUMessageFunction(PlayerUnsupportedGPUMessageFunction function)
{
    gUnsupportedGPUMessage = function;
}

QorvaStr PlayerGetUnsupportedGPUMessage()
{
    return gUnsupportedGPUMessage != nullptr ? gUnsupportedGPUMessage() : QorvaStr();
}

// Replaces the whole table: an entry left null in the new one is disconnected, even if it was set
// before.
void SetPlayerGfxDeviceInterface(const PlayerGfxDeviceInterface& device) { gDevice = device; }
const PlayerGfxDeviceInterface& GetPlayerGfxDeviceInterface() { return gDevice; }

bool PlayerInitializeGfxDevice()
{
    // Without a connected device layer the engine runs headless, as the null device would.
    return gDevice.initializeGfxDevice == nullptr || gDevice.initializeGfxDevice();
}

void PlayerDestroyGfxDevice()
{
    if (gDevice.destroyGfxDevice != nullptr)
        gDevice.destroyGfxDevice();
}

// This has to be tested before the other entries, because the connected functions dereference the
// main device without checking it.
bool PlayerHasGfxDevice() { return gDevice.hasGfxDevice != nullptr && gDevice.hasGfxDevice(); }
int PlayerGetRenderer() { return PlayerHasGfxDevice() && gDevice.getRenderer ? gDevice.getRenderer() : -1; }
int PlayerGetPresentTiming() { return PlayerHasGfxDevice() && gDevice.getPresentTiming ? gDevice.getPresentTiming() : 0; }
// A device without a validity callback counts as valid; no device counts as invalid.
bool PlayerGfxIsValidState() { return PlayerHasGfxDevice() && (!gDevice.isValidState || gDevice.isValidState()); }

void PlayerGfxFinishRendering()
{
    if (PlayerHasGfxDevice() && gDevice.finishRendering != nullptr)
        gDevice.finishRendering();
}

bool PlayerCanReadBackScreen()
{
    // The copy function is required, the query is optional: without the query, a device that can
    // copy is taken to be able to.
    return PlayerHasGfxDevice() && gDevice.readbackScreen != nullptr &&
           (gDevice.canReadBackScreen == nullptr || gDevice.canReadBackScreen());
}

bool PlayerReadbackScreen(int x, int y, int width, int height, void* rgba)
{
    return PlayerCanReadBackScreen() && gDevice.readbackScreen(x, y, width, height, rgba);
}

bool IsOpenGLFamilyRenderer(int renderer)
{
    return renderer == kPlayerRendererOpenGL || renderer == kPlayerRendererOpenGLES20 ||
           renderer == kPlayerRendererOpenGLES3x || renderer == kPlayerRendererOpenGLCore;
}

PlayerDeviceOwnership::PlayerDeviceOwnership()
{
    if (PlayerHasGfxDevice() && gDevice.acquireDirectOwnership != nullptr)
        gDevice.acquireDirectOwnership();
}

PlayerDeviceOwnership::~PlayerDeviceOwnership()
{
    if (PlayerHasGfxDevice() && gDevice.releaseDirectOwnership != nullptr)
        gDevice.releaseDirectOwnership();
}
