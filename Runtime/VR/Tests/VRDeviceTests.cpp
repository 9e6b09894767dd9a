// The device's life cycle (hooks, enable and disable, presence, focus, pause, audio) and its frame
// (the event order, CPU fences, culling parameters, the occlusion mesh), driven through a fake back
// end whose callbacks log every call.
#include "VRTestSupport.h"

#include "VR/VRBuiltInDevices.h"
#include "VR/VRDevice.h"
#include "VR/VRDeviceRegistry.h"
#include "VR/VRModule.h"
#include "VR/VRPlayerServices.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Tests/LogEntryRecorder.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/Tests/ThreadedDeviceTestSupport.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
int CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l == line ? 1 : 0;
    return n;
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

Camera& MakeCamera()
{
    GameObject& go = CreateGameObject("Eye Camera", "Camera", nullptr);
    return *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
}

class VRDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearVRDeviceRegistry();
        CreateRenderManager();
        CreateVRModule();
        RegisterVRDevice(MakeFakeVRDescriptor("fake"));
    }
    void TearDown() override
    {
        DestroyVRModule();
        ClearVRDeviceRegistry();
        SetVRPlayerServices(VRPlayerServices());
        if (PlayerSettings* settings = GetPlayerSettingsPtr())
            settings->runInBackground = false;
    }
    // The fake device made, initialised and enabled as at the first scene.
    VRDevice& Enabled()
    {
        EnableVRDevice();
        EXPECT_NE(nullptr, GetVRDevice());
        return *GetVRDevice();
    }
    ScopedBuildSettings m_Build{"fake"};
};

struct FakeAudio : public IAudio
{
    std::vector<std::string> calls;
    bool succeeds = true;
    bool SetActiveOutputDevice(const void* id) override
    {
        calls.push_back(std::string("output ") + (id ? std::to_string(static_cast<const uint8_t*>(id)[0]) : "default"));
        return succeeds;
    }
    void SetPreferredRecordDevice(const void* id) override
    {
        calls.push_back(std::string("input ") + (id ? std::to_string(static_cast<const uint8_t*>(id)[0]) : "default"));
    }
    bool IsAudioDisabled() override { return false; }
};
}  // namespace

// Initialise fills the five frame hooks; enable and disable reach the back end as render events
// 4 and 5 and main events 6 and 7 (with the device info refreshed on enable), each drained on the
// GPU; the destructor clears the hooks and ends with render event 7 and main event 11.
TEST_F(VRDeviceTest, HooksAndEnableDisableEvents)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    VRDevice& device = Enabled();
    EXPECT_EQ(gPlayerLoopCallbacks.vr, VRModuleUpdate);
    for (auto hook : {gPlayerLoopCallbacks.vrFixed, gPlayerLoopCallbacks.vrBeforeFixedSteps, gPlayerLoopCallbacks.vrAfterLateUpdate,
                      gPlayerLoopCallbacks.vrBeforePresent, gPlayerLoopCallbacks.vrAfterFrame})
        EXPECT_NE(nullptr, hook);
    EXPECT_TRUE(device.IsActive());
    EXPECT_STREQ("Fake model", device.GetModel());
    EXPECT_EQ((std::vector<std::string>{"initialize", "onRenderEvent 4 0", "refreshDeviceInfo", "onEvent 6 0"}), FakeVRLog());
    // Enabling again changes nothing; disabling sends 5 and 7.
    ClearFakeVRLog();
    device.SetEnabled(true);
    EXPECT_TRUE(FakeVRLog().empty());
    device.SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"onRenderEvent 5 0", "onEvent 7 0"}), FakeVRLog());
    EXPECT_FALSE(device.IsActive());
    device.SetEnabled(true);
    ClearFakeVRLog();
    gfx.Real().ClearCalls();
    DestroyVRDevice();
    EXPECT_EQ((std::vector<std::string>{"onRenderEvent 5 0", "onEvent 7 0", "onRenderEvent 7 0", "onEvent 11 0"}), FakeVRLog());
    // The disable and the destruction each drain the GPU with a fence.
    EXPECT_EQ(2u, gfx.Real().CallsOf(kGfxOp_InsertCPUFence).size());
    for (auto hook : {gPlayerLoopCallbacks.vrFixed, gPlayerLoopCallbacks.vrBeforeFixedSteps, gPlayerLoopCallbacks.vrAfterLateUpdate,
                      gPlayerLoopCallbacks.vrBeforePresent, gPlayerLoopCallbacks.vrAfterFrame})
        EXPECT_EQ(nullptr, hook);
}

// A headset that goes away disables the device; when it comes back the module loads the same
// device again by name and enables it, announcing it a second time. A headset absent at the start
// leaves the device initialised but disabled, and its arrival alone does not enable it.
TEST_F(VRDeviceTest, PresenceLostAndBackReloadsTheDevice)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    testing::internal::CaptureStdout();
    VRDevice* first = &Enabled();
    ASSERT_TRUE(first->IsActive());
    FakeVR().present = false;
    VRModuleUpdate();
    ASSERT_EQ(first, GetVRDevice());
    EXPECT_FALSE(first->GetEnabled());
    EXPECT_STREQ("", first->GetModel());
    FakeVR().present = true;
    VRModuleUpdate();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, GetVRDevice());
    EXPECT_TRUE(GetVRDevice()->IsActive());
    EXPECT_FALSE(IsVRDeviceLoadPending());
    size_t count = 0;
    for (size_t at = printed.find("[VRDevice] Successfully created device fake.\n"); at != std::string::npos;
         at = printed.find("[VRDevice] Successfully created device fake.\n", at + 1))
        ++count;
    EXPECT_EQ(2u, count) << printed;

    DestroyVRDevice();
    FakeVR().present = false;
    VRDevice& absent = Enabled();
    EXPECT_FALSE(absent.GetEnabled());
    FakeVR().present = true;
    VRModuleUpdate();
    EXPECT_EQ(&absent, GetVRDevice());
    EXPECT_FALSE(absent.GetEnabled());
    absent.SetEnabled(true);
    EXPECT_TRUE(absent.IsActive());
}

namespace
{
// Eye textures made on a null device, on a 640 x 480 screen, for a device whose eyes are 320 x 480.
class VREyeTextureDeviceTest : public VRDeviceTest
{
protected:
    void SetUp() override
    {
        VRDeviceTest::SetUp();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.supportsRenderTextureFormat[0] = true;
        caps.npotRenderTextureSupport = 2;
        caps.hasRenderToTexture = true;
        caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
        SetGfxDeviceForCurrentThread(&m_Device);
        SetMainGfxDevice(&m_Device);
        SetScreenManager(&m_Screen);
        FakeVR().eyeTextureCount = 1;
        FakeVR().eyeTextureLayouts = 1;
        FakeVR().eyeWidth = 320;
        FakeVR().eyeHeight = 480;
    }
    void TearDown() override
    {
        DestroyVRDevice();
        SetScreenManager(nullptr);
        SetMainGfxDevice(nullptr);
        SetGfxDeviceForCurrentThread(nullptr);
        VRDeviceTest::TearDown();
    }
    NullGfxDevice m_Device;
    FakeScreen m_Screen{640, 480};
};
}  // namespace

// Only a runtime that paces and presents frames itself lifts the threaded client's wait for the
// previous present: the built-in "split" and "stereo" displays are active but pace nothing, a device
// whose record says it controls presentation (as the head-set runtimes' records do) does, and only
// while it is active.
TEST_F(VREyeTextureDeviceTest, OnlyAPacingRuntimeControlsPresentation)
{
    EXPECT_FALSE(VRDeviceControlsPresentation()) << "no device";
    for (const char* name : {"split", "stereo"})
    {
        SCOPED_TRACE(name);
        VRDevice device(MakeBuiltInVRDescriptor(name));
        ASSERT_TRUE(device.Initialize());
        device.Enable();
        SetIVRDevice(&device);
        EXPECT_TRUE(device.IsActive());
        EXPECT_FALSE(device.ControlsPresentation());
        EXPECT_FALSE(VRDeviceControlsPresentation());
        SetIVRDevice(nullptr);
    }
    FakeVR().controlsPresentation = true;
    VRDevice& device = Enabled();
    EXPECT_TRUE(VRDeviceControlsPresentation());
    device.SetEnabled(false);
    EXPECT_FALSE(VRDeviceControlsPresentation()) << "a disabled runtime paces nothing";
}

// An implicit aspect follows the size the camera renders to: the eye's while the device is active
// and the camera renders in stereo, the screen's once stereo ends for it (the device disabled, its
// headset gone, or the camera's target eye None), the eye's again when stereo comes back. A
// script-set aspect is kept through all of it.
TEST_F(VREyeTextureDeviceTest, AnImplicitAspectFollowsStereoStartingAndEnding)
{
    VRDevice& device = Enabled();
    ASSERT_TRUE(device.IsActive());
    ASSERT_EQ(320, device.GetEyeTextureWidth());
    const float eye = 320.0f / 480.0f, screen = 640.0f / 480.0f;
    Camera& camera = MakeCamera();
    Camera& scripted = MakeCamera();
    scripted.SetAspect(2.0f);
    EXPECT_FLOAT_EQ(eye, camera.GetAspect());

    device.SetEnabled(false);
    EXPECT_FLOAT_EQ(screen, camera.GetAspect()) << "disabled";
    device.SetEnabled(true);
    EXPECT_FLOAT_EQ(eye, camera.GetAspect()) << "enabled again";

    camera.SetStereoTargetEye(0);
    EXPECT_FLOAT_EQ(screen, camera.GetAspect()) << "target eye None";
    camera.SetStereoTargetEye(1);
    EXPECT_FLOAT_EQ(eye, camera.GetAspect()) << "left eye only";
    camera.SetStereoTargetEye(3);

    FakeVR().present = false;
    device.CheckPresence();
    EXPECT_FALSE(device.IsActive());
    EXPECT_FLOAT_EQ(screen, camera.GetAspect()) << "headset gone";

    EXPECT_FLOAT_EQ(2.0f, scripted.GetAspect());
    EXPECT_FALSE(scripted.IsImplicitAspect());
    // The projection follows the new aspect too.
    Matrix4x4f expected;
    expected.SetPerspective(camera.GetFov(), screen, camera.GetNear(), camera.GetFar());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m_Data[i], camera.GetProjectionMatrix().m_Data[i], 1e-5f) << i;
}

// Focus: with "runInBackground" the device suspends stereo rendering while its runtime lacks focus;
// without it the device pauses the player (state 1), idles while paused, refuses a change back to
// running while focus is still away, and resumes the player (state 0) when focus returns.
TEST_F(VRDeviceTest, FocusWithAndWithoutRunInBackground)
{
    static std::vector<std::string> pauses;
    pauses.clear();
    VRPlayerServices services;
    services.setPauseState = [](int state, bool notify) { pauses.push_back(std::to_string(state) + (notify ? " notify" : "")); };
    SetVRPlayerServices(services);
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    VRDevice& plain = Enabled();
    EXPECT_FALSE(plain.HasFocusQuery());  // no lacksFocus in this record
    DestroyVRDevice();

    FakeVR().withFocusQuery = true;
    FakeVR().withIdle = true;
    VRDevice& device = Enabled();
    ASSERT_TRUE(device.HasFocusQuery());
    GetPlayerSettingsPtr()->runInBackground = true;
    FakeVR().lacksFocus = true;
    CheckQuitAndFocus();
    EXPECT_TRUE(device.GetRenderingSuspended());
    EXPECT_TRUE(pauses.empty());
    FakeVR().lacksFocus = false;
    CheckQuitAndFocus();
    EXPECT_FALSE(device.GetRenderingSuspended());

    GetPlayerSettingsPtr()->runInBackground = false;
    FakeVR().lacksFocus = true;
    ClearFakeVRLog();
    CheckQuitAndFocus();
    EXPECT_TRUE(device.GetPausedByDevice());
    EXPECT_EQ((std::vector<std::string>{"1 notify"}), pauses);
    CheckQuitAndFocus();
    EXPECT_EQ(1, CountOf(FakeVRLog(), "idleWhilePaused"));
    EXPECT_FALSE(device.CanChangePauseState(0));
    EXPECT_TRUE(device.CanChangePauseState(2));
    FakeVR().lacksFocus = false;
    EXPECT_TRUE(device.CanChangePauseState(0));
    CheckQuitAndFocus();
    EXPECT_FALSE(device.GetPausedByDevice());
    EXPECT_EQ((std::vector<std::string>{"1 notify", "0 notify"}), pauses);
    // A runtime that asks to quit sets the input manager's quit request instead.
    FakeVR().shouldQuit = true;
    CheckQuitAndFocus();
    EXPECT_EQ(2u, pauses.size());
}

// The headset's audio ids go to the audio module at initialise and again when they change; a
// failing output switch warns; the destructor returns to the default output.
TEST_F(VRDeviceTest, AudioIdsReachTheAudioModule)
{
    static uint8_t output[16] = {7}, input[16] = {9};
    FakeAudio audio;
    SetIAudio(&audio);
    FakeVR().audioOutput = output;
    FakeVR().audioInput = input;
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    VRDevice& device = Enabled();
    EXPECT_EQ((std::vector<std::string>{"output 7", "input 9"}), audio.calls);
    EXPECT_FALSE(device.AudioDevicesChanged());
    device.Update();
    EXPECT_EQ(2u, audio.calls.size());
    output[0] = 8;
    EXPECT_TRUE(device.AudioDevicesChanged());
    device.Update();
    EXPECT_EQ((std::vector<std::string>{"output 7", "input 9", "output 8", "input 9"}), audio.calls);
    {
        LogEntryRecorder recorder;
        audio.succeeds = false;
        output[0] = 3;
        device.ApplyAudioDevices();
        bool warned = false;
        for (const auto& entry : recorder.Entries())
            warned = warned || entry.first == "VR: Error setting active audio output driver.  Falling back to default.";
        EXPECT_TRUE(warned);
        // The refused id is not asked for again each frame (nor warned about); another id is.
        const size_t asked = audio.calls.size();
        EXPECT_FALSE(device.AudioDevicesChanged());
        device.Update();
        device.Update();
        EXPECT_EQ(asked, audio.calls.size());
        int warnings = 0;
        for (const auto& entry : recorder.Entries())
            warnings += entry.first == "VR: Error setting active audio output driver.  Falling back to default." ? 1 : 0;
        EXPECT_EQ(1, warnings);
        output[0] = 4;
        EXPECT_TRUE(device.AudioDevicesChanged());
    }
    audio.calls.clear();
    DestroyVRDevice();
    EXPECT_EQ((std::vector<std::string>{"output default"}), audio.calls);
    SetIAudio(nullptr);
    output[0] = 7;
}

// One frame in player-loop order: main 0, 1 per fixed step, 2, 3 per stereo camera, 4, 5; render 0,
// 1 per eye, 2, 3, the same with the graphics worker (where the render events run on the worker).
TEST_F(VRDeviceTest, EventOrderOfOneFrameWithAndWithoutTheWorker)
{
    for (DeviceMode mode : {kModeDirect, kModeThreaded})
    {
        SCOPED_TRACE(DeviceModeName(mode));
        DeviceUnderTest<VREventRecordingDevice> gfx(mode);
        Camera& camera = MakeCamera();
        Enabled();
        ClearFakeVRLog();
        gPlayerLoopCallbacks.vrBeforeFixedSteps();
        gPlayerLoopCallbacks.vrFixed();
        gPlayerLoopCallbacks.vrFixed();
        gPlayerLoopCallbacks.vrAfterLateUpdate();
        IVRDevice* vr = GetIVRDevice();
        vr->BeginStereoCamera(&camera, true);
        for (int eye = 0; eye < 2; ++eye)
        {
            vr->BeginEye(&camera, eye, 0);
            vr->EndEye(&camera, eye);
        }
        vr->EndStereoCamera(&camera);
        gPlayerLoopCallbacks.vrBeforePresent();
        gPlayerLoopCallbacks.vrAfterFrame();
        gfx.Sync();
        const std::vector<std::string> log = FakeVRLog();
        EXPECT_EQ((std::vector<std::string>{"onEvent 0 0", "onEvent 1 0", "onEvent 1 0", "onEvent 2 0", "onEvent 3 1", "onEvent 4 0",
                                            "onEvent 5 0"}),
                  Starting(log, "onEvent"));
        EXPECT_EQ((std::vector<std::string>{"onRenderEvent 0 0", "onRenderEvent 1 0", "onRenderEvent 1 1", "onRenderEvent 2 0",
                                            "onRenderEvent 3 0"}),
                  Starting(log, "onRenderEvent"));
        if (mode == kModeDirect)
            EXPECT_EQ("onRenderEvent 0 0", log[3]);  // at once, before main event 2
        else
            EXPECT_TRUE(FakeVRRenderEventsOffMainThread());
        EXPECT_EQ(1u, GetVRDevice()->GetFrameIndex());
        DestroyVRDevice();
        DestroyObjectHighLevel(camera.GetGameObjectPtr());
    }
}

// Frame sync mode 2: the fence PostPresent inserts is waited on by the next BeginFrame, also when
// an enable in between reset the frame index.
TEST_F(VRDeviceTest, FrameSyncModeTwoWaitsOnThePreviousFramesFence)
{
    FakeVR().frameSyncMode = 2;
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    VRDevice& device = Enabled();
    device.BeginFrame();
    device.SubmitFrame();
    device.PostPresent();
    const uint32_t fence = device.GetPendingFence();
    ASSERT_NE(0u, fence);
    gfx.Real().ClearCalls();
    device.SetEnabled(false);
    device.SetEnabled(true);
    EXPECT_EQ(0u, device.GetFrameIndex());
    EXPECT_EQ(fence, device.GetPendingFence());
    gfx.Real().ClearCalls();
    device.BeginFrame();
    const std::vector<std::string> calls = gfx.Real().CallTexts();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "WaitOnCPUFence " + std::to_string(fence)));
    EXPECT_EQ(0u, device.GetPendingFence());
}

// The combined culling frustum: the eye moves back by half the separation over tan(fov / 2), and
// the projection's planes move by the same distance.
TEST_F(VRDeviceTest, CullingMovesTheEyeBackToHoldBothEyes)
{
    Camera& camera = MakeCamera();
    camera.SetFov(60.0f);
    camera.SetStereoSeparation(0.064f);
    VRDevice& device = Enabled();
    Matrix4x4f view, projection;
    float separation = 0.0f;
    device.GetCullingParameters(&camera, &view, &projection, &separation);
    const float back = 0.032f / std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_FLOAT_EQ(0.064f, separation);
    EXPECT_NEAR(camera.GetWorldToCameraMatrix().m_Data[14] - back, view.m_Data[14], 1e-6f);
    Matrix4x4f expected;
    expected.SetPerspective(60.0f, camera.GetAspect(), camera.GetNear() + back, camera.GetFar() + back);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m_Data[i], projection.m_Data[i], 1e-5f) << i;
    // The eye views offset the translation by half the separation, with opposite signs.
    const Matrix4x4f left = device.GetEyeViewMatrix(&camera, 0), right = device.GetEyeViewMatrix(&camera, 1);
    EXPECT_NEAR(camera.GetWorldToCameraMatrix().m_Data[12] - 0.032f, left.m_Data[12], 1e-6f);
    EXPECT_NEAR(camera.GetWorldToCameraMatrix().m_Data[12] + 0.032f, right.m_Data[12], 1e-6f);
    DestroyObjectHighLevel(camera.GetGameObjectPtr());
}

// The occlusion mesh is drawn only inside an eye: outside, neither the before-hook nor the mesh
// query runs.
TEST_F(VRDeviceTest, NoOcclusionMeshOutsideAnEye)
{
    FakeVR().withOcclusionMesh = true;
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    Camera& camera = MakeCamera();
    VRDevice& device = Enabled();
    ClearFakeVRLog();
    device.DrawOcclusionMesh();
    EXPECT_TRUE(FakeVRLog().empty());
    device.BeginEye(&camera, 1, 0);
    device.DrawOcclusionMesh();
    EXPECT_EQ((std::vector<std::string>{"beforeOcclusionMesh 1", "getOcclusionMesh 1"}), FakeVRLog());
    device.EndEye(&camera, 1);
    DestroyVRDevice();
    DestroyObjectHighLevel(camera.GetGameObjectPtr());
}

// Driver stereo (a device with no eye textures whose descriptor asks for the driver's stereo
// output): each eye selects its back buffer of the device's stereo pair before it renders, and the
// camera's end goes back to the left one so that what draws next does not land on the right eye.
TEST_F(VRDeviceTest, DriverStereoSelectsEachEyesBackBuffer)
{
    VRDeviceDescriptor descriptor = MakeFakeVRDescriptor("driver");
    descriptor.driverStereo = 1;
    ScopedBuildSettings build{"driver", "fake"};
    RegisterVRDevice(descriptor);
    const struct
    {
        const char* device;
        std::vector<std::string> calls;
    } cases[] = {
        {"driver", {"SetDisplayRenderTarget(0)", "SetDisplayRenderTarget(1)", "SetDisplayRenderTarget(0)"}},
        {"fake", {}},  // no driver stereo: the back buffer is left alone
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.device);
        ScopedCommandLine line({"-vrmode", c.device});
        DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
        Camera& camera = MakeCamera();
        VRDevice& device = Enabled();
        ASSERT_STREQ(c.device, device.GetDeviceName());
        EXPECT_EQ(c.calls.size() == 3, device.UsesDriverStereo());
        gfx.Real().ClearCalls();
        device.BeginStereoCamera(&camera, false);
        for (int eye = 0; eye < 2; ++eye)
        {
            device.BeginEye(&camera, eye, 0);
            device.EndEye(&camera, eye);
        }
        device.EndStereoCamera(&camera);
        EXPECT_EQ(c.calls, gfx.Real().CallsOf(kGfxOp_SetDisplayRenderTarget));
        EXPECT_EQ(nullptr, camera.GetTargetTexture());
        DestroyVRDevice();
        DestroyObjectHighLevel(camera.GetGameObjectPtr());
    }
}

// The layout the game renders its eyes with: one texture per eye unless single-pass stereo is on
// in the player settings and the device reports a single-pass kind (1 double-wide, 2 array).
TEST(VRSinglePassStereo, TheSettingAndTheDeviceKindChooseTheRequestedLayout)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    ASSERT_NE(nullptr, settings);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const int savedKind = caps.singlePassStereo;
    const bool savedSetting = settings->singlePassStereoRendering;
    const struct
    {
        bool setting;
        int kind;
        int layout;
    } cases[] = {
        {false, 0, 1}, {false, 1, 1}, {false, 2, 1}, {true, 0, 1}, {true, 1, 2}, {true, 2, 4}, {true, 7, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " kind " << c.kind);
        settings->singlePassStereoRendering = c.setting;
        caps.singlePassStereo = c.kind;
        EXPECT_EQ(c.layout, RequestedEyeTextureLayout());
    }
    settings->singlePassStereoRendering = savedSetting;
    caps.singlePassStereo = savedKind;
}
