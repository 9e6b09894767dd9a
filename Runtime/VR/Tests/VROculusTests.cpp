// The "Oculus" device on the tests' own runtime plug-in (Tests/FakeOVRPlugin, scripted by a file,
// logging every call): the signature test against chains made with openssl, the missing entry
// point, the record it fills, the scales it sends, the remote, presence before initialisation and
// the render events on the device's thread.
#include "VRSigningChains.h"
#include "VRTestSupport.h"
#include "VRTestLogs.h"

#include "VR/VRDevice.h"
#include "VR/VRDeviceRegistry.h"
#include "VR/VRModule.h"
#include "VR/VROculusDevice.h"
#include "VR/VRPluginSignature.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "GameManagers/DataFolder.h"
#include "Input/InputManager.h"
#include "Input/JoystickNameRegistry.h"
#include "Input/KeyCodes.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Tests/ThreadedDeviceTestSupport.h"
#include "Platform/Windows/WinKernel.h"
#include "Rendering/RenderManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vrtestlogs;

namespace
{
class OculusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gRoot = fs::temp_directory_path() / ("qorva_vr_oculus_" + std::to_string(getpid()));
        fs::remove_all(gRoot);
        gChains = new vrsigning::SigningChains(gRoot / "chains", QORVA_OPENSSL);
        RegisterSystemLibraryStandIns();
    }
    static void TearDownTestSuite()
    {
        delete gChains;
        gChains = nullptr;
        fs::remove_all(gRoot);
    }
    void SetUp() override
    {
        ASSERT_TRUE(gChains->Ok());
        m_Data = gRoot / ("data" + std::to_string(++gGame));
        fs::create_directories(m_Data / "Plugins");
        SetDataFolderPath(m_Data.string().c_str());
        m_Log = m_Data / "ovr.log";
        m_Script = m_Data / "ovr.script";
        Script("stages 0\n");
        setenv("QORVA_FAKE_OVR_LOG", m_Log.c_str(), 1);
        setenv("QORVA_FAKE_OVR_SCRIPT", m_Script.c_str(), 1);
        setenv("SSL_CERT_FILE", gChains->TrustedRoot().c_str(), 1);
        ClearVRDeviceRegistry();
        CreateRenderManager();
        CreateVRModule();
    }
    void TearDown() override
    {
        DestroyVRModule();
        ClearVRDeviceRegistry();
        SetMainGfxDevice(nullptr);
        unsetenv("QORVA_FAKE_OVR_LOG");
        unsetenv("QORVA_FAKE_OVR_SCRIPT");
        unsetenv("SSL_CERT_FILE");
    }
    void Script(const std::string& text) { std::ofstream(m_Script) << text; }
    // The plug-in in the game's plug-in folder, signed as asked (each game a folder of its own, so
    // each loaded copy is a library of its own).
    void Install(const char* library, const char* signer, const char* intermediate)
    {
        const fs::path target = m_Data / "Plugins" / "OVRPlugin.so";
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
        if (signer != nullptr)
        {
            ASSERT_TRUE(gChains->Sign(target, signer, intermediate));
        }
    }
    // Creates the first usable device of "Oculus", "split" at the first scene.
    const char* Enable()
    {
        EnableVRDevice();
        return GetVRDevice() != nullptr ? GetVRDevice()->GetDeviceName() : "";
    }

    static fs::path gRoot;
    static vrsigning::SigningChains* gChains;
    static int gGame;
    fs::path m_Data, m_Log, m_Script;
    ScopedBuildSettings m_Build{"Oculus", "split"};
};
fs::path OculusTest::gRoot;
vrsigning::SigningChains* OculusTest::gChains = nullptr;
int OculusTest::gGame = 0;
}  // namespace

// The expected chain loads the runtime; no signature, a signer of other names, a chain of two
// certificates and a root the store does not hold each log the security error, and the next
// requested device is made instead.
TEST_F(OculusTest, OnlyTheExpectedSignerChainLoadsTheRuntime)
{
    const struct
    {
        const char* name;
        const char* signer;
        const char* intermediate;
        bool loads;
    } cases[] = {
        {"expected chain", "leaf", "ca", true},
        {"unsigned", nullptr, nullptr, false},
        {"other names", "other", "ca", false},
        {"two certificates", "direct", nullptr, false},
        {"untrusted root", "rogueleaf", "rogueca", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (&c != cases)
        {
            TearDown();
            SetUp();
        }
        DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
        SetMainGfxDevice(&gfx.Device());
        RegisterBuiltInVRDevices();
        Install(QORVA_FAKE_OVR_PLUGIN, c.signer, c.intermediate);
        LogEntryRecorder log;
        EXPECT_STREQ(c.loads ? "Oculus" : "split", Enable());
        EXPECT_EQ(c.loads ? 0 : 1, CountContaining(log, "Security error. This plugin is invalid!"));
        EXPECT_EQ(c.loads ? 1 : 0, Count(Lines(m_Log), "ovrp_Initialize 1"));
        DestroyVRDevice();
        SetMainGfxDevice(nullptr);
    }
}

// A runtime without one of the entry points: one warning naming it, and the device cannot be made.
TEST_F(OculusTest, AMissingEntryPointWarnsAndFails)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    SetMainGfxDevice(&gfx.Device());
    RegisterBuiltInVRDevices();
    Install(QORVA_FAKE_OVR_PLUGIN_MISSING, "leaf", "ca");
    LogEntryRecorder log;
    EXPECT_STREQ("split", Enable());
    EXPECT_EQ(1, CountContaining(log, "VR: Oculus could not be loaded: Failed to load symbol ovrp_GetNodeFrustum."));
    EXPECT_EQ(1, CountContaining(log, "VR: Oculus could not be loaded"));
    EXPECT_EQ(0, Count(Lines(m_Log), "ovrp_Initialize"));
    DestroyVRDevice();
}

// What the runtime's start fills in the record, the device info its refresh reads (model, eye
// size, stages, field of view and aspect from the node frustum, the preview rectangle), the
// scales it sends (render scale 6 as 4, viewport scale 0 as 0.01) and that presence needs an
// initialised runtime.
TEST_F(OculusTest, TheRecordTheScalesAndPresence)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    SetMainGfxDevice(&gfx.Device());
    RegisterBuiltInVRDevices();
    Install(QORVA_FAKE_OVR_PLUGIN, "leaf", "ca");
    // 90 degrees across, 60 degrees up and down.
    Script("stages 0\nproduct Fake Headset Model With A Name Longer Than Sixty-Three Bytes Of Text In It\neyesize 1000 900\n"
           "frustum 1.5707963 1.0471976\npreviewrect 100 90 500 450\n");
    EXPECT_FALSE(OculusIsPresent()) << "not present before initialisation";
    ASSERT_STREQ("Oculus", Enable());
    VRDevice& device = *GetVRDevice();
    EXPECT_TRUE(device.GetPresent());
    const VRDeviceRecord& r = device.GetRecord();
    EXPECT_EQ(1, r.controlsPresentation);
    EXPECT_EQ(2, r.frameSyncMode);
    EXPECT_EQ(1, r.gpuFlushMode);
    EXPECT_EQ(1, r.hasTrackedNodes);
    EXPECT_EQ(1, r.drivesFieldOfView);
    EXPECT_EQ(1, r.drivesAspect);
    EXPECT_EQ(1, r.drivesStereoSeparation);
    EXPECT_EQ(1, r.mirrorMode);
    EXPECT_NE(nullptr, r.nativePointer);
    EXPECT_EQ(63u, std::strlen(r.model)) << "the model keeps 63 bytes and its terminator";
    EXPECT_EQ(0, std::strncmp(r.model, "Fake Headset Model With A Name", 30));
    EXPECT_EQ(1000, r.eyeTextureWidth);
    EXPECT_EQ(900, r.eyeTextureHeight);
    EXPECT_EQ(1, r.eyeTextureLayouts);
    EXPECT_NEAR(60.0f, r.fieldOfView, 1e-3f);
    EXPECT_NEAR(std::tan(0.7853982f) / std::tan(0.5235988f), r.aspect, 1e-4f);
    EXPECT_EQ(1, r.useMirrorRect);
    EXPECT_NEAR(0.1f, r.mirrorRect[0], 1e-6f);
    EXPECT_NEAR(0.5f, r.mirrorRect[3], 1e-6f);
    const std::vector<std::string> start = Lines(m_Log);
    EXPECT_EQ(1, Count(start, "ovrp_SetEyeTextureFlippedY 0")) << "OpenGL textures are not flipped";

    std::ofstream(m_Log, std::ios::trunc).close();
    device.SetRenderScale(6.0f);
    device.Update();  // main event 0 applies the pending viewport scale
    device.SetRenderViewportScale(0.0f);
    const std::vector<std::string> scales = Lines(m_Log);
    EXPECT_GE(Count(scales, "ovrp_SetEyeTextureScale 4 "), 1) << ReadText(m_Log);
    EXPECT_EQ(0, Count(scales, "ovrp_SetEyeTextureScale 6"));
    EXPECT_EQ(1, Count(scales, "ovrp_SetEyeViewportScale 0.01 ")) << ReadText(m_Log);

    // The headset goes: presence follows the runtime's head node.
    Script("stages 0\npresent 0\n");
    device.Update();
    EXPECT_FALSE(OculusIsPresent());
    DestroyVRDevice();
    EXPECT_EQ(1, Count(Lines(m_Log), "ovrp_Shutdown"));
    EXPECT_FALSE(OculusIsPresent());
}

// The runtime's render calls (begin frame, eye ends, end frame) run where the device executes
// commands: on the graphics worker when the device is threaded; the main-thread calls stay there.
TEST_F(OculusTest, RenderEventCallsRunOnTheDeviceThread)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeThreaded);
    SetMainGfxDevice(&gfx.Device());
    RegisterBuiltInVRDevices();
    Install(QORVA_FAKE_OVR_PLUGIN, "leaf", "ca");
    ASSERT_STREQ("Oculus", Enable());
    VRDevice& device = *GetVRDevice();
    device.Update();
    device.BeginFrame();
    device.EndEye(nullptr, 0);
    device.EndEye(nullptr, 1);
    device.SubmitFrame();
    device.PostPresent();
    gfx.Sync();
    const std::vector<std::string> lines = Lines(m_Log);
    EXPECT_EQ(1, Count(lines, "ovrp_SetupDistortionWindow [worker]"));
    EXPECT_EQ(1, Count(lines, "ovrp_BeginFrame 0 [worker]"));
    EXPECT_EQ(1, Count(lines, "ovrp_EndEye 0 [worker]"));
    EXPECT_EQ(1, Count(lines, "ovrp_EndEye 1 [worker]"));
    EXPECT_EQ(1, Count(lines, "ovrp_EndFrame 0 [worker]"));
    EXPECT_EQ(3, Count(lines, "ovrp_Update 0 [main]"));  // the start, main events 0 and 2
    EXPECT_EQ(0, Count(lines, "ovrp_BeginFrame 0 [main]"));
    DestroyVRDevice();
    gfx.Sync();
}

// The remote ("Oculus Remote") joins the joysticks after the platform's: its up and down buttons
// drive axis 7 of its joystick (1 while up is held, -1 while down is, 0 once let go) and its first
// button is button 0 of its joystick and of joystick 0, one runtime input read per frame.
TEST_F(OculusTest, TheRemoteDrivesItsJoysticksAxisAndButtons)
{
    ASSERT_NE(nullptr, GetJoystickNameRegistryPtr());
    InputManager* input = NewObject<InputManager>();
    input->Reset();
    SetManagerInContext(kInputManager, input);
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    SetMainGfxDevice(&gfx.Device());
    RegisterBuiltInVRDevices();
    Install(QORVA_FAKE_OVR_PLUGIN, "leaf", "ca");
    Script("stages 0\nbuttons 0x10000 0x110000 0 0x20000 0\n");
    ASSERT_STREQ("Oculus", Enable());
    VRDevice& device = *GetVRDevice();
    const struct
    {
        float axis7;
        bool button0;
    } frames[] = {{1.0f, false}, {1.0f, true}, {0.0f, false}, {-1.0f, false}, {0.0f, false}};
    int joystick = -1;
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        input->InputEndFrame();  // the last frame's key changes end
        device.Update();  // main event 0 reads the remote
        if (joystick < 0)
            joystick = GetJoystickNameRegistry().GetJoystickIndex("Oculus Remote", false) + 1;
        ASSERT_GE(joystick, 1);
        EXPECT_EQ(frames[i].axis7, input->GetJoystickPosition(joystick, 7)) << "frame " << i;
        EXPECT_EQ(0.0f, input->GetJoystickPosition(joystick, 6)) << "frame " << i;
        EXPECT_EQ(frames[i].button0, input->GetKey(JoystickButtonToKey(joystick, 0))) << "frame " << i;
        EXPECT_EQ(frames[i].button0, input->GetKey(JoystickButtonToKey(0, 0))) << "frame " << i;
    }
    EXPECT_EQ(int(std::size(frames)), Count(Lines(m_Log), "ovrp_GetInputState 4 ")) << ReadText(m_Log);
    DestroyVRDevice();
    SetManagerInContext(kInputManager, nullptr);
    DestroySingleObject(input);
}
