/*
 * Runs the active VR device between the engine and a back end reached through the callbacks in its
 * descriptor and record. Initialize lets the back end fill the record and installs the player loop
 * hooks, which then drive the device each frame; Enable and Disable switch rendering to it on and
 * off, and presence, focus and pause handling decide when that must happen. Main events call the
 * back end directly, while render events travel through the graphics device in command order.
 * Where both sides must agree, DrainGPU is called between them, so the order of events, drains and
 * texture changes matters.
 */
#include "VR/VRDevice.h"

#include "VR/VREyeTextures.h"
#include "VR/VRModule.h"
#include "VR/VRPlayerServices.h"
#include "VR/VRSplashScreen.h"
#include "VR/VRTrackedNodes.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/ScreenManager.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "Renderers/QualitySettings.h"
#include "Textures/RenderTexture.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
VRPlayerServices gPlayerServices;

const int kLandscapeLeft = 3;

// Hook slots 13, 31, 45, 46 and 47: set only while an initialised device exists.
void FixedUpdateHook() { GetVRDevice()->FixedUpdate(); }
void UpdateHook() { GetVRDevice()->Update(); }
void BeginFrameHook() { GetVRDevice()->BeginFrame(); }
void SubmitFrameHook() { GetVRDevice()->SubmitFrame(); }
void PostPresentHook() { GetVRDevice()->PostPresent(); }

void SetOrientation(int orientation)
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    // Both values must match before the call is skipped: the requested orientation can already be
    // right while the actual one is not.
    if (screen->GetRequestedOrientation() == orientation && screen->GetScreenOrientation() == orientation)
        return;
    screen->SetRequestedOrientation(orientation);
    screen->SetScreenOrientation(orientation);
}

bool RunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Missing settings count as not running in the background, so HandleFocus then takes the
    // pausing path.
    return settings != nullptr && settings->runInBackground;
}
}  // namespace

void SetVRPlayerServices(const VRPlayerServices& services) { gPlayerServices = services; }
const VRPlayerServices& GetVRPlayerServices() { return gPlayerServices; }

// The cast is unchecked, so the object installed behind the interface has to be a VRDevice. Null
// stays null.
VRDevice* GetVRDevice() { return static_cast<VRDevice*>(GetIVRDevice()); }

VRDevice::VRDevice(const VRDeviceDescriptor& descriptor) : m_Descriptor(descriptor)
{
    // Zeroing makes every callback in the record null, which the tests before the calls rely on
    // until the back end fills them in.
    std::memset(&m_Record, 0, sizeof(m_Record));
    // Prefers the requested orientation and takes the actual one when the request is 0; the
    // destructor puts it back.
    if (ScreenManager* screen = GetScreenManager())
        m_SavedOrientation = screen->GetRequestedOrientation() != 0 ? screen->GetRequestedOrientation() : screen->GetScreenOrientation();
}

VRDevice::~VRDevice()
{
    // The hooks go first: they call through GetVRDevice without a null test and must not outlive
    // the device.
    gPlayerLoopCallbacks.vrFixed = nullptr;
    gPlayerLoopCallbacks.vrBeforeFixedSteps = nullptr;
    gPlayerLoopCallbacks.vrAfterLateUpdate = nullptr;
    gPlayerLoopCallbacks.vrBeforePresent = nullptr;
    gPlayerLoopCallbacks.vrAfterFrame = nullptr;
    DeleteSplash();
    Disable();
    if (GetGfxDevice() != nullptr)
    {
        // Sent and drained while the nodes and eye textures still exist, so the render side is
        // finished before they are freed. The main event follows once they are gone.
        if (m_Record.onRenderEvent != nullptr)
            SendRenderEvent(kVRRenderEventDestroyed, 0);
        DrainGPU();
    }
    m_Nodes.reset();
    m_EyeTextures.reset();
    SendMainEvent(kVRMainEventDestroyed, 0);
    if (m_SavedOrientation != 0)
        SetOrientation(m_SavedOrientation);
    if (IAudio* audio = GetIAudio())
        audio->SetActiveOutputDevice(nullptr);
}

const void* VRDevice::GetGraphicsAdapterId()
{
    return m_Descriptor.getGraphicsAdapterId != nullptr ? m_Descriptor.getGraphicsAdapterId() : nullptr;
}

const char* VRDevice::GetModel()
{
    // The back end writes this field, so the last byte is forced to zero; a text filling the whole
    // field would otherwise have no end.
    m_Record.model[sizeof(m_Record.model) - 1] = '\0';
    return m_Record.model;
}

void VRDevice::SendMainEvent(int event, unsigned data)
{
    if (m_Record.onEvent != nullptr)
        m_Record.onEvent(event, data);
}

void VRDevice::SendRenderEvent(int event, unsigned data)
{
    // Through the device, so that with the graphics worker the event runs there in command order.
    if (GfxDevice* device = GetGfxDevice())
        device->IssueVREvent(event, static_cast<int>(data));
}

void VRDevice::DrainGPU()
{
    // Blocks until the commands queued before the fence have been processed. With a graphics
    // worker, this is what makes an event just sent count as done.
    if (GfxDevice* device = GetGfxDevice())
        device->WaitOnCPUFence(device->InsertCPUFence());
}

bool VRDevice::Initialize()
{
    // A descriptor without an initialize entry, such as the built-in "None", fails here, before
    // any hook is installed or the orientation changed.
    if (m_Descriptor.initialize == nullptr || !m_Descriptor.initialize(&m_Record))
        return false;
    // Only possible now, since the node reader is built from the record the back end has just
    // filled.
    if (m_Record.hasTrackedNodes)
        m_Nodes.reset(new VRTrackedNodes(m_Record));
    gPlayerLoopCallbacks.vrFixed = FixedUpdateHook;
    gPlayerLoopCallbacks.vrBeforeFixedSteps = UpdateHook;
    gPlayerLoopCallbacks.vrAfterLateUpdate = BeginFrameHook;
    gPlayerLoopCallbacks.vrBeforePresent = SubmitFrameHook;
    gPlayerLoopCallbacks.vrAfterFrame = PostPresentHook;
    ApplyAudioDevices();
    SetOrientation(kLandscapeLeft);
    return true;
}

void VRDevice::Enable()
{
    // Taken before anything changes, so that CamerasFollowActivity can compare the state before
    // and after.
    const bool wasActive = IsActive();
    if (m_Nodes)
        m_Nodes->Reset();
    m_Present = m_Descriptor.isPresent != nullptr && m_Descriptor.isPresent();
    m_ShowDeviceView = true;
    SetRenderScale(1.0f);
    if (std::fabs(m_RenderViewportScale - 1.0f) > 1e-6f)
    {
        // The stored scale is reset even on an inactive device, but the back end hears of it only
        // while active.
        m_RenderViewportScale = 1.0f;
        if (IsActive() && m_Record.setViewportScale != nullptr)
            m_Record.setViewportScale(m_RenderViewportScale);
    }
    m_FrameIndex = 0;
    // An absent device gets only the resets above and stays disabled. One that is already enabled
    // gets no second set of events.
    if (!m_Enabled && m_Present)
    {
        // The drain completes the render side's enabling before the device information is
        // refreshed and the main event goes out. Eye textures come last, so they are described
        // from the refreshed record.
        SendRenderEvent(kVRRenderEventEnabled, 0);
        DrainGPU();
        if (m_Record.refreshDeviceInfo != nullptr)
            m_Record.refreshDeviceInfo(&m_Record);
        SendMainEvent(kVRMainEventEnabled, 0);
        const bool created = CreateEyeTextures();
        // Set before the failure is handled, because Disable sends its events only for an enabled
        // device. A failed texture build thus still gives the back end a disabled event to match
        // the enabled one.
        m_Enabled = true;
        if (!created)
            Disable();
    }
    CamerasFollowActivity(wasActive);
}

void VRDevice::Disable()
{
    const bool wasActive = IsActive();
    if (m_Nodes)
        m_Nodes->Reset();
    DestroyEyeTextures();
    // Disabling twice sends the events once. The drain lets the render side finish before the main
    // side is told.
    if (GetGfxDevice() != nullptr && m_Enabled)
    {
        SendRenderEvent(kVRRenderEventDisabled, 0);
        DrainGPU();
        SendMainEvent(kVRMainEventDisabled, 0);
    }
    m_Enabled = false;
    // Lifts a suspension left by HandleFocus; otherwise stereo cameras would go on being skipped
    // with no device left to restore them.
    if (m_RenderingSuspended)
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->ClearSkipStereoCameras();
        m_RenderingSuspended = false;
    }
    CamerasFollowActivity(wasActive);
}

void VRDevice::CamerasFollowActivity(bool wasActive)
{
    // Cameras are told only of a real change. A disable followed by an enable within one call
    // compares equal at the end, though each of the two reports its own change.
    if (wasActive == IsActive())
        return;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->WindowSizeHasChanged();
}

void VRDevice::SetEnabled(bool value)
{
    if (value == m_Enabled)
        return;
    if (value)
        Enable();
    else
        Disable();
}

void VRDevice::DisableIfEnabled()
{
    if (m_Enabled)
        Disable();
}

void VRDevice::CheckPresence()
{
    const bool wasActive = IsActive();
    if (m_Record.shouldRecreate != nullptr && m_Record.shouldRecreate())
    {
        Disable();
        Enable();
    }
    const bool present = m_Descriptor.isPresent != nullptr && m_Descriptor.isPresent();
    // Acts only on a change: an absent device loses its model text, and a returning one has its
    // information read again.
    if (present != m_Present)
    {
        if (!present)
            std::memset(m_Record.model, 0, sizeof(m_Record.model));
        else if (m_Record.refreshDeviceInfo != nullptr)
            m_Record.refreshDeviceInfo(&m_Record);
    }
    m_Present = present;
    if (m_Present && m_RecreateWhenPresent)
    {
        // Cleared before the request so that one return of the device asks for one load, not one
        // at each check.
        m_RecreateWhenPresent = false;
        // The name field holds 64 bytes and may be full; the 65th stays zero and ends the string.
        char name[65] = {};
        std::memcpy(name, m_Descriptor.name, 64);
        RequestVRDeviceLoad({QorvaStr(name)}, true);
    }
    if (!m_Present && m_Enabled)
    {
        // Losing an enabled device sets the flag, and the next check that finds it present
        // requests a fresh load with enabling on. A device that was disabled when it vanished is
        // not brought back this way.
        Disable();
        m_RecreateWhenPresent = true;
    }
    CamerasFollowActivity(wasActive);
}

void VRDevice::HandleFocus()
{
    if (!HasFocusQuery())
        return;
    const bool lacks = m_Record.lacksFocus != nullptr && m_Record.lacksFocus();
    // A player allowed to run in the background is not paused: its stereo cameras are skipped and
    // the eye textures freed until focus returns.
    if (RunInBackground())
    {
        if (lacks && !m_RenderingSuspended)
        {
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->SetSkipStereoCameras(true);
            DestroyEyeTextures();
            m_RenderingSuspended = true;
        }
        else if (!lacks && m_RenderingSuspended)
        {
            // The textures are rebuilt before the cameras are let loose again, so none renders in
            // stereo without its target.
            CreateEyeTextures();
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->ClearSkipStereoCameras();
            m_RenderingSuspended = false;
        }
        return;
    }
    // The flag splits a loss of focus into phases: the first call pauses the player, later calls
    // only idle, and the first call with focus resumes it.
    if (lacks && !m_PausedByDevice)
    {
        m_PausedByDevice = true;
        if (gPlayerServices.setPauseState != nullptr)
            gPlayerServices.setPauseState(1, true);
    }
    else if (lacks && m_PausedByDevice)
    {
        // Without an idle callback the thread sleeps instead, so a paused player does not spin.
        if (m_Record.idleWhilePaused != nullptr)
            m_Record.idleWhilePaused();
        else
            Thread::Sleep(0.1);
    }
    else if (!lacks && m_PausedByDevice)
    {
        // The flag is still set during this call, but CanChangePauseState asks lacksFocus again
        // and lets the resume through once focus is back.
        if (gPlayerServices.setPauseState != nullptr)
            gPlayerServices.setPauseState(0, true);
        m_PausedByDevice = false;
    }
}

bool VRDevice::CanChangePauseState(int state)
{
    // Only a resume (state 0) can be refused, and only while a pause made by the device still
    // lacks focus. Pausing is always allowed.
    return !(m_Enabled && HasFocusQuery() && m_PausedByDevice && state == 0 && m_Record.lacksFocus());
}

void VRDevice::OnPauseChanged(bool paused)
{
    if (!IsActive())
        return;
    GfxDevice* device = GetGfxDevice();
    // A lost graphics device is only logged; the event below is sent all the same.
    if (!paused && device != nullptr && !device->IsValidState())
        LogString("Could not recreate Oculus VR window because GfxDevice is in an invalid state (device lost)");
    SendRenderEvent(kVRRenderEventPaused, paused ? 1 : 0);
}

void VRDevice::Update()
{
    if (!IsActive())
        return;
    // Scale changes only raise this flag, so several in one frame cost one rebuild. While
    // rendering is suspended there is nothing to rebuild: the textures made when focus returns use
    // the current scale anyway.
    if (m_EyeTextureRebuildRequested)
    {
        if (!m_RenderingSuspended)
        {
            DestroyEyeTextures();
            if (!CreateEyeTextures())
                Disable();
        }
        m_EyeTextureRebuildRequested = false;
    }
    // The back end gets its update event before the node poses are read for the cameras.
    SendMainEvent(kVRMainEventUpdate, m_FrameIndex);
    MoveTrackedCameras();
    if (AudioDevicesChanged())
        ApplyAudioDevices();
}

void VRDevice::FixedUpdate()
{
    if (IsActive())
        SendMainEvent(kVRMainEventFixedUpdate, 0);
}

void VRDevice::ApplyAudioDevices()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr || audio->IsAudioDisabled())
        return;
    if (m_Descriptor.getAudioOutputId != nullptr)
    {
        const void* id = m_Descriptor.getAudioOutputId();
        if (audio->SetActiveOutputDevice(id))
        {
            // Ids are 16 bytes and are copied, because the pointer belongs to the back end. The
            // copy is what AudioDevicesChanged compares against.
            if (id != nullptr)
                std::memcpy(m_AudioOutputId, id, 16);
            else
                std::memset(m_AudioOutputId, 0, 16);
            m_AudioOutputRefused = false;
        }
        else
        {
            // The stored id stays the applied one; the refused id is remembered so that the frame's
            // change check does not ask for it, and warn, again until the device names another.
            m_AudioOutputRefused = id != nullptr;
            if (id != nullptr)
                std::memcpy(m_RefusedAudioOutputId, id, 16);
            WarningString("VR: Error setting active audio output driver.  Falling back to default.");
        }
    }
    if (m_Descriptor.getAudioInputId != nullptr)
    {
        const void* id = m_Descriptor.getAudioInputId();
        audio->SetPreferredRecordDevice(id);
        if (id != nullptr)
            std::memcpy(m_AudioInputId, id, 16);
        else
            std::memset(m_AudioInputId, 0, 16);
    }
}

bool VRDevice::AudioDevicesChanged()
{
    // Changes are followed only for a device that has both getters; with just one, the id applied
    // at initialisation stays.
    if (m_Descriptor.getAudioOutputId == nullptr || m_Descriptor.getAudioInputId == nullptr)
        return false;
    const void* output = m_Descriptor.getAudioOutputId();
    const void* input = m_Descriptor.getAudioInputId();
    // With A applied and B refused, naming B again is no change, nor is A, while a new id C is. A
    // null id never counts as a change.
    const bool outputChanged = output != nullptr && std::memcmp(output, m_AudioOutputId, 16) != 0 &&
                               !(m_AudioOutputRefused && std::memcmp(output, m_RefusedAudioOutputId, 16) == 0);
    return outputChanged || (input != nullptr && std::memcmp(input, m_AudioInputId, 16) != 0);
}

// --- eye textures ----------------------------------------------------------------------------

bool VRDevice::CreateEyeTextures()
{
    // A device without eye textures is a success, not a failure; false would make Enable turn it
    // off again.
    if (m_Record.eyeTextureCount < 1)
        return true;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int requestedLayout = RequestedEyeTextureLayout();
    int samples = 1;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        samples = quality->GetCurrent().antiAliasing;
    // Antialiasing of 0 becomes 1 sample, 4 stays 4, and rendering paths 2 and 3 force 1 whatever
    // the quality setting says.
    if (samples < 1 || (settings != nullptr && (settings->GetRenderingPath() == 2 || settings->GetRenderingPath() == 3)))
        samples = 1;
    const bool linear = settings != nullptr && settings->m_ActiveColorSpace == 1;
    if (!m_EyeTextures)
        m_EyeTextures.reset(new VREyeTextures());
    ScreenManager* screen = GetScreenManager();
    m_EyeTextures->Describe(m_Record, requestedLayout, linear, samples, screen ? screen->GetWidth() : 0, screen ? screen->GetHeight() : 0);
    const bool built = m_EyeTextures->Build(m_RenderScale);
    // Drained whether or not the build succeeded, so its queued commands are done before the
    // caller goes on or disables.
    DrainGPU();
    return built;
}

void VRDevice::DestroyEyeTextures()
{
    // The object is dropped only when something was released, and after a drain, so no queued
    // command still refers to its textures.
    if (m_EyeTextures && m_EyeTextures->Release() > 0)
    {
        DrainGPU();
        m_EyeTextures.reset();
    }
}

RenderTexture* VRDevice::GetEyeTexture(int eye) { return m_EyeTextures ? m_EyeTextures->GetEyeTexture(eye) : nullptr; }

int VRDevice::GetEyeTextureWidth()
{
    // The size comes from the eye textures where they exist, otherwise from the screen, and is 0
    // with neither.
    if (m_EyeTextures)
        return m_EyeTextures->GetWidth();
    ScreenManager* screen = GetScreenManager();
    return screen ? screen->GetWidth() : 0;
}

int VRDevice::GetEyeTextureHeight()
{
    if (m_EyeTextures)
        return m_EyeTextures->GetHeight();
    ScreenManager* screen = GetScreenManager();
    return screen ? screen->GetHeight() : 0;
}

void VRDevice::SetRenderScale(float scale)
{
    if (std::fabs(scale - m_RenderScale) <= 1e-6f)
        return;
    if (m_EyeTextures && m_EyeTextures->GetCurrentSet() != nullptr)
    {
        // The estimate starts from the current left eye texture, so without a current set the
        // scale is accepted unchecked.
        const RenderTexture* left = m_EyeTextures->GetCurrentSet()->textures[0];
        if (left != nullptr && !VREyeTextures::EstimateFits(m_EyeTextures->EstimateBytes(left, scale)))
        {
            WarningString(Format("The Requested Render Scale: %f, is too large. Not enough memory to allocate Eye Textures. "
                                 "VRSettings.renderScale reverted to %f.",
                                 scale, m_RenderScale));
            // A refusal leaves the old scale in place and requests no rebuild, so the existing
            // textures stay in use.
            return;
        }
    }
    m_RenderScale = scale;
    if (IsActive())
    {
        // Event data is an unsigned integer, so the float travels as its bit pattern: 1.5 is sent
        // as 0x3FC00000, not as 1. The receiver must copy the bits back.
        uint32_t bits;
        std::memcpy(&bits, &scale, sizeof(bits));
        SendMainEvent(kVRMainEventRenderScale, bits);
        m_EyeTextureRebuildRequested = true;
    }
}

bool VRDevice::CreateEyeTextureResource(void* nativeDevice, RenderSurfaceBase* surface, bool* flip, void** native)
{
    return m_EyeTextures ? m_EyeTextures->CreateResource(m_Record, nativeDevice, surface, flip, native) : false;
}

bool VRDevice::ReleaseEyeTextureResource(void*, RenderSurfaceBase* surface)
{
    if (m_EyeTextures)
        m_EyeTextures->ReleaseResource(m_Record, surface);
    // The back end always goes on with its own release.
    return false;
}

// --- splash -------------------------------------------------------------------------------------

bool VRDevice::IsShowingSplash()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Either setting is enough. The cast also turns away an empty reference or an object that is
    // not a texture.
    return settings != nullptr &&
           (settings->m_ShowQorvaSplashScreen || dynamic_cast<Texture*>(settings->m_VirtualRealitySplashScreen.Dereference()) != nullptr);
}

void VRDevice::CreateSplash()
{
    if (m_Splash != nullptr)
        return;
    m_Splash = m_SplashFactory != nullptr ? m_SplashFactory() : MakeDefaultVRSplash();
}

void VRDevice::UpdateSplash()
{
    // A false result from Update means the splash is over, and it is deleted at once.
    if (m_Splash != nullptr && !m_Splash->Update(m_SplashUpdateCallback))
        DeleteSplash();
}

void VRDevice::DeleteSplash()
{
    // The member is cleared before deletion, so anything the destructor calls finds no splash and
    // cannot delete it twice.
    VRSplashScreen* splash = m_Splash;
    m_Splash = nullptr;
    if (splash != nullptr)
        QORVA_DELETE(splash, kMemVR);
}

bool VRDevice::ShowSplashOverlay(Texture* texture, const Vector3f* position, const Vector3f* size)
{
    if (!IsActive() || m_Record.showSplashOverlay == nullptr)
        return false;
    // A vector is handed over as the address of its x, to be read as three consecutive floats; a
    // missing one stays null.
    return m_Record.showSplashOverlay(texture, position ? &position->x : nullptr, size ? &size->x : nullptr);
}

void VRDevice::HideSplashOverlay()
{
    if (IsActive() && m_Record.hideSplashOverlay != nullptr)
        m_Record.hideSplashOverlay();
}

// --- tracked nodes ----------------------------------------------------------------------------

void VRDevice::MoveTrackedCameras()
{
    if (!m_Nodes)
        return;
    // Runs before the render manager is tested, so node queries stay current even when there are
    // no cameras to move.
    m_Nodes->UpdateNodes();
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    for (const PPtr<Camera>& entry : manager->GetOnscreenCameras())
    {
        Camera* camera = entry.Dereference();
        // Leaves alone cameras that target no eye and those whose stereo view matrices were set
        // explicitly.
        if (camera == nullptr || camera->GetStereoTargetEye() == 0 || !camera->IsImplicitStereoViewMatrices())
            continue;
        Transform* transform = camera->GetGameObject().QueryComponentTransform();
        if (transform == nullptr)
            continue;
        const int id = transform->GetInstanceID();
        // Must come before the two writes below, which overwrite the transform's own local pose.
        m_Nodes->RememberOrigin(id);
        transform->SetLocalPosition(m_Nodes->GetNodeLocalPosition(kVRCenterEyeNode, id));
        transform->SetLocalRotation(m_Nodes->GetNodeLocalRotation(kVRCenterEyeNode, id));
    }
}

Vector3f VRDevice::GetNodeLocalPosition(const char* name)
{
    // Passes 0 where the cameras pass their transform's id, so the query is not tied to one
    // camera's origin.
    return (m_Nodes && IsActive()) ? m_Nodes->GetNodeLocalPosition(name, 0) : Vector3f(0, 0, 0);
}

Quaternionf VRDevice::GetNodeLocalRotation(const char* name)
{
    return (m_Nodes && IsActive()) ? m_Nodes->GetNodeLocalRotation(name, 0) : Quaternionf(0, 0, 0, 1);
}
