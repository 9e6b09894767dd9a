/*
 * Chooses, creates and destroys the graphics device, and keeps track of which device each thread
 * uses. Command-line switches are parsed into shared options first; initialisation turns those and
 * the environment into creation flags, tries renderers in order until one succeeds, and publishes
 * the result as the main device. Creation then splits on the flags into a direct device or a
 * client device. Besides the main device there may be a separate real device, tied to one thread,
 * and each thread has a slot for its current device. Both destroy paths empty the matching slots
 * before freeing.
 */
#include "GfxDevice/GfxDeviceSetup.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace
{
// Indexed by renderer number, so the order must follow the renderer constants: 8 gives OpenGL ES 2
// and 17 gives OpenGL Core.
const char* const kRendererNames[kGfxRendererCount] = {
    "OpenGL", "Direct3D 9", "Direct3D 11", "PS3", "Null", "", "Xbox 360", "", "OpenGL ES 2", "", "",
    "OpenGL ES 3", "PS Vita", "PS4", "Xbox One", "PSM", "Metal", "OpenGL Core", "Direct3D 12",
    "Nintendo 3DS", "Wii U"};

const char* const kNoDeviceFatalText =
    "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, have drivers for your\r\n"
    "graphics card and have not disabled 3D acceleration\r\nin display settings.";

GfxDeviceOptions gOptions;
GfxDevice* gMainDevice = nullptr;
// Null while no device separate from the main one is registered; the real-device queries then
// answer for the main device.
GfxDevice* gRealDevice = nullptr;
// Atomic because one thread may record itself here while others compare their own id.
std::atomic<std::thread::id> gRealDeviceThread;
int gThreadingMode = kGfxThreadingModeDirect;
GfxDeviceCreateFunc gCreateFunc = nullptr;

// Each thread's current device. Slots register themselves so that destroying a device can clear
// every slot that still points at it: GetGfxDevice never returns a freed device.
struct ThreadDeviceSlot;
// Guards the list of slots. The pointers inside the slots are atomic, so a thread reads its own
// without taking this lock.
std::mutex gSlotsMutex;
std::vector<ThreadDeviceSlot*> gSlots;

// One thread's current device. The list holds the slot's address, so the slot must stay where it
// was built and must leave the list when its thread ends; otherwise clearing would write to freed
// thread storage.
struct ThreadDeviceSlot
{
    std::atomic<GfxDevice*> device{nullptr};
    ThreadDeviceSlot()
    {
        std::lock_guard<std::mutex> lock(gSlotsMutex);
        gSlots.push_back(this);
    }
    ~ThreadDeviceSlot()
    {
        std::lock_guard<std::mutex> lock(gSlotsMutex);
        gSlots.erase(std::find(gSlots.begin(), gSlots.end(), this));
    }
};

ThreadDeviceSlot& CurrentSlot()
{
    // Built the first time a thread asks for or sets its device, so threads that do neither have
    // no entry in the list.
    static thread_local ThreadDeviceSlot slot;
    return slot;
}

void ClearSlotsPointingAt(GfxDevice* device)
{
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    for (ThreadDeviceSlot* slot : gSlots)
    {
        // Set again for each slot, because a failed exchange overwrites it with the value found. A
        // slot that holds another device keeps it.
        GfxDevice* expected = device;
        slot->device.compare_exchange_strong(expected, nullptr);
    }
}

void DeleteDevice(GfxDevice* device)
{
    // Must come before the delete. It empties slots only; a pointer that a thread has already
    // fetched stays in its hands, so other threads must be done with the device by now.
    ClearSlotsPointingAt(device);
    QORVA_DELETE(device, kMemGfxDevice);
}

bool IsKnownRenderer(GfxDeviceRenderer renderer)
{
    // The type is signed and -1 is used for no renderer, hence the lower bound.
    return renderer >= 0 && renderer < kGfxRendererCount;
}

// The devices that exist here only as in-memory runtimes: they take and record every call and
// draw nothing. The selection never falls back to them on its own; a game that names one gets it,
// with one line saying so.
bool RendererOnlyRecords(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererD3D9 || renderer == kGfxRendererD3D11;
}

void SayWhenTheDeviceOnlyRecords(GfxDeviceRenderer renderer)
{
    if (!RendererOnlyRecords(renderer))
        return;
    printf_console("GfxDevice: %s on this machine is an in-memory runtime that records every call and does not "
                   "draw; the devices that draw here are OpenGL Core (-force-glcore) and Direct3D 12 "
                   "(-force-d3d12)\n",
                   GetGfxDeviceTypeName(renderer));
}

// The forced renderer first, then the build settings' list, then Direct3D 11 and Direct3D 9 where
// they draw (on this machine they only record, so a game whose devices all fail stops with the
// graphics initialisation error instead of running invisibly).
GfxDevice* CreateFirstAvailableDevice(uint32_t flags, const GfxDeviceEnvironment& environment)
{
    const GfxDeviceRenderer forced = gOptions.forcedRenderer;
    if (IsKnownRenderer(forced))
    {
        printf_console("Forcing GfxDevice: %s\n", GetGfxDeviceTypeName(forced));
        // A renderer that cannot work behind a client device gets the direct flag added, whatever
        // threading was asked for. The caller's flags stay unchanged for the attempts further
        // down.
        const uint32_t forcedFlags = CanRendererUseDeviceClient(forced) ? flags : flags | kGfxCreateDirect;
        // A forced renderer that fails is not fatal: control goes on to the build settings' list.
        if (GfxDevice* device = CreateGfxDevice(forced, forcedFlags))
        {
            SayWhenTheDeviceOnlyRecords(forced);
            return device;
        }
    }
    GfxDeviceRenderer listed = -1;
    if (GfxDevice* device = CreateGfxDeviceFromBuildSettings(flags, environment, &listed))
    {
        SayWhenTheDeviceOnlyRecords(listed);
        return device;
    }
    for (GfxDeviceRenderer fallBack : {kGfxRendererD3D11, kGfxRendererD3D9})
    {
        if (RendererOnlyRecords(fallBack))
            continue;
        if (GfxDevice* device = CreateGfxDevice(fallBack, flags))
            return device;
    }
    return nullptr;
}
}  // namespace

GfxDeviceEnvironment MakeDefaultGfxDeviceEnvironment()
{
    GfxDeviceEnvironment environment;
    environment.processorCount = systeminfo::GetProcessorCount();
    environment.interactiveSession = IsInteractiveSession();
    return environment;
}

void ParseGfxDeviceOptions()
{
    // Only one mode is taken. With several switches present, direct wins over single-threaded, and
    // that over multi-threaded.
    if (HasARGV("force-gfx-direct"))
        gOptions.forcedThreadingMode = kGfxForcedDirect;
    else if (HasARGV("force-gfx-st"))
        gOptions.forcedThreadingMode = kGfxForcedSingleThreaded;
    else if (HasARGV("force-gfx-mt"))
        gOptions.forcedThreadingMode = kGfxForcedMultiThreaded;

    // Tested first, so any renderer switch matched below replaces it.
    if (HasARGV("force-d3d9"))
        gOptions.forcedRenderer = kGfxRendererD3D9;

    static const struct
    {
        const char* option;
        GfxDeviceLevelGL level;
    } kCoreLevels[] = {{"force-glcore32", kGfxLevelCore32}, {"force-glcore33", kGfxLevelCore33},
                       {"force-glcore40", kGfxLevelCore40}, {"force-glcore41", kGfxLevelCore41},
                       {"force-glcore42", kGfxLevelCore42}, {"force-glcore43", kGfxLevelCore43},
                       {"force-glcore44", kGfxLevelCore44}, {"force-glcore45", kGfxLevelCore45},
                       {"force-glcore", kGfxLevelCore45}};
    // The first match in table order ends the search: force-glcore33 together with force-glcore
    // gives level 3.3, not 4.5.
    for (const auto& core : kCoreLevels)
    {
        if (HasARGV(core.option))
        {
            gOptions.forcedGLLevel = core.level;
            gOptions.forcedRenderer = kGfxRendererOpenGLCore;
            break;
        }
    }

    static const struct
    {
        const char* option;
        GfxDeviceRenderer renderer;
        GfxDeviceLevelGL level;
    } kOtherRenderers[] = {{"force-gles20", kGfxRendererOpenGLES20, kGfxLevelES2},
                           {"force-gles30", kGfxRendererOpenGLES3x, kGfxLevelES3},
                           {"force-gles31", kGfxRendererOpenGLES3x, kGfxLevelES31},
                           {"force-gles31aep", kGfxRendererOpenGLES3x, kGfxLevelES31AEP},
                           {"force-gles", kGfxRendererOpenGLES3x, kGfxLevelES31AEP},
                           {"force-opengl", kGfxRendererOpenGLCore, kGfxLevelCore45},
                           {"force-d3d11", kGfxRendererD3D11, -1},
                           {"force-d3d12", kGfxRendererD3D12, -1}};
    // There is no break here, so the last match in table order wins, whatever the order on the
    // command line. A match also overrides the core switches above: force-glcore33 with
    // force-opengl ends at level 4.5.
    for (const auto& other : kOtherRenderers)
    {
        if (!HasARGV(other.option))
            continue;
        gOptions.forcedRenderer = other.renderer;
        // A level of -1 marks a renderer without GL levels and leaves the forced level as it was.
        if (other.level >= 0)
            gOptions.forcedGLLevel = other.level;
    }

    if (HasARGV("force-d3d9-ref"))
        gOptions.referenceDevice = true;
}

const GfxDeviceOptions& GetGfxDeviceOptions()
{
    return gOptions;
}

void ResetGfxDeviceOptions()
{
    gOptions = GfxDeviceOptions();
}

// With no forced mode, 4 processors in an interactive session give the threaded flag; 1 processor,
// or a session that is not interactive, gives 0.
uint32_t GetGfxDeviceThreadingFlags(int forcedThreadingMode, int processorCount, bool interactiveSession)
{
    const bool threadedByDefault = processorCount > 1 && interactiveSession;
    switch (forcedThreadingMode)
    {
        case kGfxForcedMultiThreaded: return kGfxCreateThreaded;
        case kGfxForcedSingleThreaded: return 0;
        // Both flags can be set here. CreateGfxDevice tests the direct one first, so the device is
        // still created directly.
        case kGfxForcedDirect: return kGfxCreateDirect | (threadedByDefault ? kGfxCreateThreaded : 0);
        default: return threadedByDefault ? kGfxCreateThreaded : 0;
    }
}

// CreateGfxDevice does not ask this itself. Callers check it and add the direct flag for renderers
// that are not listed, such as number 18, Direct3D 12 in the name table.
bool CanRendererUseDeviceClient(GfxDeviceRenderer renderer)
{
    switch (renderer)
    {
        case 1: case 2: case 6: case 8: case 11: case 12: case 13: case 14: case 16: case 17: case 20:
            return true;
        default:
            return false;
    }
}

GfxDevice* InitializeGfxDevice(uint32_t flags, const GfxDeviceEnvironment& environment)
{
    // The switch can only turn graphics jobs on, and writes through the pointer so that the
    // environment's owner sees the change. With a null pointer the option below ends up false.
    if (HasARGV("force-gfx-jobs") && environment.graphicsJobs)
        *environment.graphicsJobs = true;
    gOptions.graphicsJobs = environment.graphicsJobs != nullptr && *environment.graphicsJobs;

    if (!(flags & kGfxCreateJobClient))
        GlobalCallbacks::Get().beforeGfxDeviceCreatedCallbacks.Invoke();

    // Flags are only added, so a direct request from the caller survives whatever the options say.
    flags |= GetGfxDeviceThreadingFlags(gOptions.forcedThreadingMode, environment.processorCount,
                                        environment.interactiveSession);
    if (gOptions.referenceDevice)
        flags |= kGfxCreateReferenceDevice;

    GfxDevice* device = CreateFirstAvailableDevice(flags, environment);
    if (device == nullptr)
    {
        if (environment.appendFatalErrorDetails)
            environment.appendFatalErrorDetails(kNoDeviceFatalText);
        else
            printf_console("%s\n", kNoDeviceFatalText);
        // The main device and the current thread's slot are left as they were.
        return nullptr;
    }

    // A job client's device goes straight back to the caller: it must not replace the main device
    // or set up the shared capabilities and texture map again.
    if (flags & kGfxCreateJobClient)
        return device;

    SetMainGfxDevice(device);
    GetGraphicsCapabilities().FinishInitialization();
    TextureIdMap::Initialize();
    return device;
}

CallbackArray& GetBeforeMainGfxDeviceDestroyedCallbacks()
{
    static CallbackArray callbacks;
    return callbacks;
}

void DestroyGfxDevice()
{
    if (gMainDevice == nullptr)
        return;
    // Runs while the main device is still set and alive, so callbacks can release what they hold
    // through it.
    GetBeforeMainGfxDeviceDestroyedCallbacks().Invoke();
    GfxDevice* device = gMainDevice;
    // The job devices are released against the main device, so this has to precede its deletion.
    ReleaseAllJobGfxDevices(device);
    // Cleared before the delete, so HasGfxDevice is already false while the device is being
    // destroyed.
    gMainDevice = nullptr;
    DeleteDevice(device);
    GetGraphicsCapabilities().ClearDeviceStrings();
    TextureIdMap::Destroy();
}

// Gives null for a renderer without a case here, which callers treat like a failed creation. The
// reference flag matters to Direct3D 9 alone.
GfxDevice* CreateGfxDeviceOfType(GfxDeviceRenderer renderer, bool useReferenceDevice)
{
    switch (renderer)
    {
        case kGfxRendererOpenGL: return CreateGfxDeviceGLLegacy();
        case kGfxRendererD3D9: return CreateGfxDeviceD3D9(useReferenceDevice);
        case kGfxRendererD3D11: return CreateGfxDeviceD3D11();
        case kGfxRendererNull: return CreateNullGfxDevice();
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore: return CreateGfxDeviceGLES(renderer);
        case kGfxRendererD3D12: return CreateGfxDeviceD3D12();
        default: return nullptr;
    }
}

// Tries the listed renderers in order and keeps the first that can be created. The output is
// written only on success.
GfxDevice* CreateGfxDeviceFromBuildSettings(uint32_t flags, const GfxDeviceEnvironment& environment,
                                            GfxDeviceRenderer* created)
{
    if (!environment.hasBuildSettings)
        return nullptr;
    for (GfxDeviceRenderer renderer : environment.graphicsAPIs)
    {
        const uint32_t rendererFlags = CanRendererUseDeviceClient(renderer) ? flags : flags | kGfxCreateDirect;
        if (GfxDevice* device = CreateGfxDevice(renderer, rendererFlags))
        {
            if (created)
                *created = renderer;
            return device;
        }
    }
    return nullptr;
}

GfxDevice* CreateGfxDevice(GfxDeviceRenderer renderer, uint32_t flags)
{
    // An installed function takes over creation completely: it receives the flags unchanged, and
    // neither path below runs.
    if (gCreateFunc)
        return gCreateFunc(renderer, flags);
    if (flags & kGfxCreateDirect)
        return CreateGfxDeviceDirect(renderer, flags);
    return CreateClientGfxDevice(renderer, flags);
}

GfxDevice* CreateGfxDeviceDirect(GfxDeviceRenderer renderer, uint32_t flags)
{
    GfxDevice* device = CreateGfxDeviceOfType(renderer, (flags & kGfxCreateReferenceDevice) != 0);
    // The mode is global, so it changes only when a device was really created and is not a job
    // client's.
    if (device && !(flags & kGfxCreateJobClient))
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    return device;
}

void SetGfxDeviceCreateFunc(GfxDeviceCreateFunc function)
{
    gCreateFunc = function;
}

const char* GetGfxDeviceTypeName(GfxDeviceRenderer renderer)
{
    // As an unsigned number -1 becomes very large, so this one comparison rejects both ends of the
    // range.
    if (static_cast<uint32_t>(renderer) >= kGfxRendererCount)
        return "Unknown device type";
    return kRendererNames[renderer];
}

GfxDevice* GetGfxDevice()
{
    return CurrentSlot().device.load(std::memory_order_relaxed);
}

GfxDevice* GetThreadOrMainGfxDevice()
{
    GfxDevice* device = GetGfxDevice();
    return device ? device : gMainDevice;
}

GfxDevice* GetMainGfxDevice()
{
    return gMainDevice;
}

// Sets the slot of the calling thread only; other threads reach this device through
// GetMainGfxDevice or GetThreadOrMainGfxDevice until they set their own.
void SetMainGfxDevice(GfxDevice* device)
{
    gMainDevice = device;
    SetGfxDeviceForCurrentThread(device);
}

void SetGfxDeviceForCurrentThread(GfxDevice* device)
{
    CurrentSlot().device.store(device, std::memory_order_relaxed);
}

bool HasGfxDevice()
{
    return gMainDevice != nullptr;
}

// Also records the calling thread as the device's thread, so call it there, or have the right
// thread call SetRealGfxDeviceThread afterwards.
void SetRealGfxDevice(GfxDevice* device)
{
    gRealDevice = device;
    gRealDeviceThread.store(std::this_thread::get_id());
}

void SetRealGfxDeviceThread()
{
    gRealDeviceThread.store(std::this_thread::get_id());
}

GfxDevice* GetRealGfxDevice()
{
    return gRealDevice ? gRealDevice : gMainDevice;
}

// Without a real device every thread qualifies.
bool IsRealGfxDeviceThread()
{
    return gRealDevice == nullptr || gRealDeviceThread.load() == std::this_thread::get_id();
}

void DestroyRealGfxDevice()
{
    if (gRealDevice == nullptr)
        return;
    // The global is cleared first, so GetRealGfxDevice falls back to the main device during the
    // deletion. Unlike DestroyGfxDevice, no callbacks run.
    GfxDevice* device = gRealDevice;
    gRealDevice = nullptr;
    DeleteDevice(device);
}

void SetGfxThreadingMode(int mode)
{
    gThreadingMode = mode;
}

int GetGfxThreadingMode()
{
    return gThreadingMode;
}

void FlushGfxDeviceGeometryJobs()
{
    // Uses the calling thread's own device without falling back to the main one, so a thread that
    // has none does nothing.
    if (GfxDevice* device = GetGfxDevice())
        device->SyncAsyncJobs();
}
