#pragma once

// Choosing, creating, publishing and destroying the graphics device: the command-line options,
// the renderer name table, the per-thread current device and the real device's owner thread.

#include "Foundation/Callbacks/CallbackArray.h"
#include "GfxDevice/GfxDeviceTypes.h"

#include <vector>

class GfxDevice;

enum GfxCreateFlags
{
    kGfxCreateThreaded = 1,
    kGfxCreateReferenceDevice = 2,
    kGfxCreateDirect = 4,
    kGfxCreateJobClient = 32
};

enum GfxThreadingModeForced
{
    kGfxForcedDirect = 0,
    kGfxForcedMultiThreaded = 1,
    kGfxForcedSingleThreaded = 2,
    kGfxForcedNone = 3
};

enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreaded = 2
};

// What device creation takes from the build settings, the player settings and the player shell.
// The player shell fills it; MakeDefaultGfxDeviceEnvironment gives the values of this process.
struct GfxDeviceEnvironment
{
    bool hasBuildSettings = false;
    std::vector<GfxDeviceRenderer> graphicsAPIs;  // the build settings' list, in priority order
    int processorCount = 1;
    bool interactiveSession = true;  // neither "batchmode" nor "automated"
    bool* graphicsJobs = nullptr;    // the player setting that "force-gfx-jobs" turns on
    // Receives the fatal-error text when no device can be created; null prints it.
    void (*appendFatalErrorDetails)(const char* text) = nullptr;
};

// Processor count of this machine, interactive unless "batchmode" or "automated" is given.
GfxDeviceEnvironment MakeDefaultGfxDeviceEnvironment();

// Options forced from the command line.
struct GfxDeviceOptions
{
    GfxDeviceRenderer forcedRenderer = -1;
    GfxDeviceLevelGL forcedGLLevel = 0;
    int forcedThreadingMode = kGfxForcedNone;
    bool referenceDevice = false;
    bool graphicsJobs = false;  // the player setting as the device is created (after "force-gfx-jobs")
};

void ParseGfxDeviceOptions();
const GfxDeviceOptions& GetGfxDeviceOptions();
void ResetGfxDeviceOptions();

// The creation flags that the forced threading mode, the processor count and the session give.
uint32_t GetGfxDeviceThreadingFlags(int forcedThreadingMode, int processorCount, bool interactiveSession);
// False for renderers that always run without the device client.
bool CanRendererUseDeviceClient(GfxDeviceRenderer renderer);

GfxDevice* InitializeGfxDevice(uint32_t flags, const GfxDeviceEnvironment& environment);
void DestroyGfxDevice();
// Run by DestroyGfxDevice while the main device still stands: holders of buffers kept across
// frames (the skybox meshes) delete them through it.
CallbackArray& GetBeforeMainGfxDeviceDestroyedCallbacks();

// The factory of real devices; null for renderers that cannot be created.
GfxDevice* CreateGfxDeviceOfType(GfxDeviceRenderer renderer, bool useReferenceDevice);
// The first device of the build settings' list that can be created; `created` (when given) receives its renderer.
GfxDevice* CreateGfxDeviceFromBuildSettings(uint32_t flags, const GfxDeviceEnvironment& environment,
                                            GfxDeviceRenderer* created = nullptr);

// Creates a device of a renderer with creation flags. The direct creation makes the back end's
// device; the threaded device replaces it with the client's creation.
typedef GfxDevice* (*GfxDeviceCreateFunc)(GfxDeviceRenderer renderer, uint32_t flags);
GfxDevice* CreateGfxDevice(GfxDeviceRenderer renderer, uint32_t flags);
GfxDevice* CreateGfxDeviceDirect(GfxDeviceRenderer renderer, uint32_t flags);
void SetGfxDeviceCreateFunc(GfxDeviceCreateFunc function);  // null restores the direct creation

const char* GetGfxDeviceTypeName(GfxDeviceRenderer renderer);

// The calling thread's device (null on a thread that has none).
GfxDevice* GetGfxDevice();
GfxDevice* GetThreadOrMainGfxDevice();
GfxDevice* GetMainGfxDevice();
void SetMainGfxDevice(GfxDevice* device);
void SetGfxDeviceForCurrentThread(GfxDevice* device);
bool HasGfxDevice();

void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThread();
GfxDevice* GetRealGfxDevice();
bool IsRealGfxDeviceThread();
void DestroyRealGfxDevice();

void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();

void FlushGfxDeviceGeometryJobs();

// Back-end creation functions; each answers null until its back end exists on this platform.
GfxDevice* CreateGfxDeviceD3D9(bool useReferenceDevice);
GfxDevice* CreateGfxDeviceD3D11();
GfxDevice* CreateGfxDeviceD3D12();
GfxDevice* CreateGfxDeviceGLLegacy();
GfxDevice* CreateGfxDeviceGLES(GfxDeviceRenderer renderer);
