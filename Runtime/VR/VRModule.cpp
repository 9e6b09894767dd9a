/*
 * Chooses the active VR device and drives it through the engine's callback lists. CreateVRModule
 * hooks everything up; before the graphics device is made, a VR device is only constructed, and
 * EnableVRDevice later initialises and enables it. The device itself is reached through
 * SetIVRDevice and GetVRDevice, while gModule keeps whether it is initialised and whether another
 * load is waiting. VRModuleUpdate then runs the per-frame checks and carries out waiting loads,
 * and DestroyVRModule destroys the device before it takes the hooks away.
 */
#include "VR/VRModule.h"

#include "VR/VRDevice.h"
#include "VR/VRDeviceRegistry.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/BuildSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "Input/InputManager.h"
#include "Objects/Modules/ModuleManager.h"
#include "VR/VRTrackedNodes.h"

#include <cstring>

namespace
{
struct VRModule
{
    bool loadPending = false;
    bool enableAfterLoad = false;
    VRDeviceNameList requestedDevices;
    // True once the active device's Initialize has succeeded. A device made with enable false
    // exists while this is still false, which is how EnableVRDevice knows there is work left.
    bool initialized = false;
};
VRModule* gModule = nullptr;

void SetActiveDevice(VRDevice* device) { SetIVRDevice(device); }

// The device stays the active one while it is destroyed: the render events of its destructor reach
// it through the graphics device, which drains them before the destructor goes on.
void DeleteActiveDevice()
{
    if (VRDevice* device = GetVRDevice())
        QORVA_DELETE(device, kMemVR);
    SetActiveDevice(nullptr);
}

void DisableActiveDevice()
{
    if (VRDevice* device = GetVRDevice())
        device->DisableIfEnabled();
}

void ApplyActiveAudioDevices()
{
    if (VRDevice* device = GetVRDevice())
        device->ApplyAudioDevices();
}

void ResetNodesBeforeSceneAwake(int, AwakeFromLoadQueue&, int loadMode)
{
    // Only load mode 0 resets the tracked nodes; with other modes they keep their state.
    if (loadMode != 0)
        return;
    if (VRDevice* device = GetVRDevice())
        if (VRTrackedNodes* nodes = device->GetTrackedNodes())
            nodes->Reset();
}

// The Direct3D 11 back end asks for the headset's adapter and whether the device paces frames.
bool D3D11AdapterOfHeadset(LUID* luid)
{
    IVRDevice* device = GetIVRDevice();
    const void* id = device != nullptr ? device->GetGraphicsAdapterId() : nullptr;
    if (id == nullptr)
        return false;
    // Reads sizeof(LUID) bytes, so the id a back end returns must point to at least that much
    // memory.
    std::memcpy(luid, id, sizeof(LUID));
    return true;
}
bool D3D11FramesPacedByDevice()
{
    IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->ControlsPresentation();
}
const D3D11VRServices kD3D11Services = {D3D11AdapterOfHeadset, D3D11FramesPacedByDevice};

void RequestRebuildOfActiveDevice()
{
    if (VRDevice* device = GetVRDevice())
        device->RequestEyeTextureRebuild();
}

struct VRModuleRecord
{
    // The global below runs this constructor during static initialisation, so no explicit call is
    // needed to register the module.
    VRModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerICalls = RegisterVRBindings;
        callbacks.setup = CreateVRModule;
        callbacks.cleanup = DestroyVRModule;
        SetModuleCallbacks(kModuleVR, callbacks);
    }
} gVRModuleRecord;
}  // namespace

bool HasVRModule() { return gModule != nullptr; }
bool IsVRDeviceInitialized() { return gModule != nullptr && gModule->initialized; }
bool IsVRDeviceLoadPending() { return gModule != nullptr && gModule->loadPending; }

void CreateVRModule()
{
    if (gModule != nullptr)
        return;
    gModule = QORVA_NEW(VRModule, kMemVR)();
    gPlayerLoopCallbacks.vr = VRModuleUpdate;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGfxDeviceCreatedCallbacks.Register(CreateVRDeviceBeforeGraphics);
    callbacks.quitCallbacks.Register(DisableActiveDevice);
    callbacks.bootstrapCallbacks.Register(EnableVRDevice);
    callbacks.registeredNotInvoked26.Register(EnableVRDevice);
    callbacks.registeredNotInvoked29.Register(DestroyVRDevice);
    callbacks.pausedTickCallbacks.Register(CheckQuitAndFocus);
    callbacks.audioConfigurationChangedCallbacks.Register(ApplyActiveAudioDevices);
    callbacks.beforeSceneAwakeCallbacks.Register(ResetNodesBeforeSceneAwake);
    SetD3D11VRServices(&kD3D11Services);
    SetVREyeTextureRebuildHandler(RequestRebuildOfActiveDevice);
}

void DestroyVRModule()
{
    if (gModule == nullptr)
        return;
    // The device goes first, while the module and the hooks its teardown may reach are still in
    // place.
    DestroyVRDevice();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGfxDeviceCreatedCallbacks.Unregister(CreateVRDeviceBeforeGraphics);
    callbacks.quitCallbacks.Unregister(DisableActiveDevice);
    callbacks.bootstrapCallbacks.Unregister(EnableVRDevice);
    callbacks.registeredNotInvoked26.Unregister(EnableVRDevice);
    callbacks.registeredNotInvoked29.Unregister(DestroyVRDevice);
    callbacks.pausedTickCallbacks.Unregister(CheckQuitAndFocus);
    callbacks.audioConfigurationChangedCallbacks.Unregister(ApplyActiveAudioDevices);
    callbacks.beforeSceneAwakeCallbacks.Unregister(ResetNodesBeforeSceneAwake);
    // Cleared only while they are still this module's, so services set by other code survive. The
    // player loop slot below is treated the same way.
    if (GetD3D11VRServices() == &kD3D11Services)
        SetD3D11VRServices(nullptr);
    SetVREyeTextureRebuildHandler(nullptr);
    if (gPlayerLoopCallbacks.vr == VRModuleUpdate)
        gPlayerLoopCallbacks.vr = nullptr;
    QORVA_DELETE(gModule, kMemVR);
    gModule = nullptr;
}

VRDeviceNameList GetRequestedVRDevices()
{
    VRDeviceNameList names;
    if (const BuildSettings* settings = GetBuildSettingsPtr())
        for (const QorvaStr& name : settings->enabledVRDevices)
            names.push_back(name);
    // An empty build list returns here, before the command line is read, so "vrmode" has no effect
    // in that case.
    if (names.empty())
    {
        names.push_back(QorvaStr("None"));
        return names;
    }
    if (!HasARGV("vrmode"))
        return names;
    const QorvaStr value = GetFirstValueForARGV("vrmode");
    VRDeviceNameList pieces;
    size_t start = 0;
    // Splits at commas and drops empty pieces: "a,,b" gives "a" from 0 to 1, nothing at 2, then
    // "b" from 3 to the end at 4; start becomes 5 and the loop stops.
    while (start <= value.size())
    {
        size_t comma = value.find(',', start);
        if (comma == QorvaStr::npos)
            comma = value.size();
        if (comma > start)
            pieces.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    // Command-line names are tried first and the build's names remain as fallbacks; a name in both
    // lists appears twice.
    names.insert(names.begin(), pieces.begin(), pieces.end());
    return names;
}

void CreateVRDevice(const VRDeviceNameList& names, bool enable)
{
    if (GetVRDevice() != nullptr)
    {
        DeleteActiveDevice();
        if (gModule != nullptr)
            gModule->initialized = false;
    }
    SetActiveDevice(nullptr);
    for (const QorvaStr& name : names)
    {
        const VRDeviceDescriptor* descriptor = FindVRDeviceDescriptor(name.c_str());
        if (descriptor == nullptr)
            continue;
        if (std::strncmp(descriptor->name, "None", 64) == 0)
            return;
        VRDevice* device = QORVA_NEW(VRDevice, kMemVR)(*descriptor);
        // Made active before Initialize because a back end may look the device up while starting:
        // StartOculus sets the splash factory through GetVRDevice.
        SetActiveDevice(device);
        // Without enable the first name that has a descriptor wins untested. With enable, a failed
        // Initialize leads to the deletion below, so the next candidate starts with no device
        // active.
        if (!enable || device->Initialize())
        {
            if (gModule != nullptr)
            {
                gModule->initialized = enable;
                gModule->loadPending = false;
            }
            if (enable)
            {
                printf_console("[VRDevice] Successfully created device %s.\n", name.c_str());
                ReportSinglePassStereoFallback();
            }
            return;
        }
        DeleteActiveDevice();
    }
}

void CreateVRDeviceBeforeGraphics()
{
    // Must come first, since CreateVRDevice skips names that have no descriptor.
    RegisterBuiltInVRDevices();
    CreateVRDevice(GetRequestedVRDevices(), false);
}

void EnableVRDevice()
{
    const VRDeviceNameList requested = GetRequestedVRDevices();
    VRDevice* device = GetVRDevice();
    const bool initialized = gModule != nullptr && gModule->initialized;
    // Only the first requested name counts as current. With "A" and "B" requested and "B"
    // initialised, the list is walked again from "A".
    const bool current = device != nullptr && !requested.empty() && requested[0] == device->GetDeviceName() && initialized;
    if (!current)
    {
        // Initialises the device made before graphics in place. If that fails, CreateVRDevice
        // destroys it and tries the whole list.
        if (!initialized && device != nullptr && device->Initialize())
        {
            if (gModule != nullptr)
                gModule->initialized = true;
            // The device made before the graphics device is ready now: told as a creation is.
            printf_console("[VRDevice] Successfully created device %s.\n", device->GetDeviceName());
            ReportSinglePassStereoFallback();
        }
        else
            CreateVRDevice(requested, true);
    }
    if (VRDevice* active = GetVRDevice())
        active->Enable();
}

void RequestVRDeviceLoad(const VRDeviceNameList& names, bool enableAfterLoad)
{
    if (gModule == nullptr)
        return;
    // Only records the request; VRModuleUpdate does the work. A second request before then
    // replaces the first.
    gModule->loadPending = true;
    gModule->requestedDevices = names;
    gModule->enableAfterLoad = enableAfterLoad;
}

void VRModuleUpdate()
{
    if (gModule == nullptr)
        return;
    if (GetVRDevice() != nullptr)
        CheckQuitAndFocus();
    if (VRDevice* device = GetVRDevice())
        device->CheckPresence();
    GfxDevice* graphics = GetGfxDevice();
    // The load waits until a graphics device with a real renderer exists.
    if (gModule->loadPending && graphics != nullptr && graphics->GetRenderer() != kGfxRendererNull)
    {
        // Copied so that the list being walked stays unchanged if creating a device leads to
        // another request.
        const VRDeviceNameList names = gModule->requestedDevices;
        CreateVRDevice(names, true);
    }
    // The flag stays set until the device reports itself enabled, so Enable is tried again on each
    // update.
    if (gModule->enableAfterLoad)
        if (VRDevice* device = GetVRDevice())
        {
            device->Enable();
            if (device->GetEnabled())
                gModule->enableAfterLoad = false;
        }
    if (VRDevice* device = GetVRDevice())
        device->UpdateSplash();
}

void CheckQuitAndFocus()
{
    VRDevice* device = GetVRDevice();
    if (device == nullptr)
        return;
    if (device->GetEnabled() && device->GetRecord().shouldQuit != nullptr && device->GetRecord().shouldQuit())
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetQuitRequested(true);
        return;
    }
    device->HandleFocus();
}

void DestroyVRDevice()
{
    DeleteActiveDevice();
    if (gModule != nullptr)
        gModule->initialized = false;
}
