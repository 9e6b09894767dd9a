// The "OpenVR" device on the tests' own client library "openvr_api" (scripted by a file, logging
// every call): refused without the Direct3D 11 device; the record, the eye size with low
// resources and its rebuild; the poses (1.75 up without a headset); the projection from the raw
// tangents; the submitted bounds and handles; the failures' lines.
#include "VRTestSupport.h"
#include "VRTestLogs.h"

#include "VR/VRDevice.h"
#include "VR/VRDeviceRegistry.h"
#include "VR/VRModule.h"
#include "VR/VROpenVRDevice.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "GameManagers/DataFolder.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/Tests/ThreadedDeviceTestSupport.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Rendering/RenderManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vrtestlogs;

namespace
{
// The recording device as the Direct3D 11 renderer.
class D3D11EventRecordingDevice : public VREventRecordingDevice
{
public:
    D3D11EventRecordingDevice() { m_Renderer = kGfxRendererD3D11; }
    // The capabilities' answer, so that the eye textures can be made.
    bool IsRenderTextureSizeSupported(int width, int height) override { return GfxDevice::IsRenderTextureSizeSupported(width, height); }
};

class OpenVRTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Data = fs::temp_directory_path() / ("qorva_vr_openvr_" + std::to_string(getpid()) + "_" + std::to_string(++gGame));
        fs::remove_all(m_Data);
        fs::create_directories(m_Data / "Plugins");
        SetDataFolderPath(m_Data.string().c_str());
        m_Log = m_Data / "openvr.log";
        m_Script = m_Data / "openvr.script";
        Script("");
        setenv("QORVA_FAKE_OPENVR_LOG", m_Log.c_str(), 1);
        setenv("QORVA_FAKE_OPENVR_SCRIPT", m_Script.c_str(), 1);
        ClearVRDeviceRegistry();
        CreateRenderManager();
        CreateVRModule();
        RegisterBuiltInVRDevices();
    }
    void TearDown() override
    {
        DestroyVRModule();
        ClearVRDeviceRegistry();
        SetMainGfxDevice(nullptr);
        unsetenv("QORVA_FAKE_OPENVR_LOG");
        unsetenv("QORVA_FAKE_OPENVR_SCRIPT");
        fs::remove_all(m_Data);
    }
    void Script(const std::string& text) { std::ofstream(m_Script) << text; }
    // The graphics device of the test as the main one, able to make eye textures of any size here.
    void UseDevice(GfxDevice& device)
    {
        SetMainGfxDevice(&device);
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.supportsRenderTextureFormat[0] = true;
        caps.npotRenderTextureSupport = 2;
        caps.hasRenderToTexture = true;
        caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 16384);
    }
    // The library in the game's plug-in folder (each test a folder of its own, so each loaded copy
    // is a library of its own).
    void Install(const char* library = QORVA_FAKE_OPENVR)
    {
        fs::copy_file(library, m_Data / "Plugins" / "openvr_api.so", fs::copy_options::overwrite_existing);
    }
    const char* Enable()
    {
        EnableVRDevice();
        return GetVRDevice() != nullptr ? GetVRDevice()->GetDeviceName() : "";
    }

    static int gGame;
    fs::path m_Data, m_Log, m_Script;
    ScopedBuildSettings m_Build{"OpenVR", "split"};
};
int OpenVRTest::gGame = 0;

// An off-centre perspective matrix (column-major), written out independently of the engine.
std::vector<float> Frustum(double l, double r, double b, double t, double n, double f)
{
    std::vector<float> m(16, 0.0f);
    m[0] = float(2 * n / (r - l));
    m[5] = float(2 * n / (t - b));
    m[8] = float((r + l) / (r - l));
    m[9] = float((t + b) / (t - b));
    m[10] = float(-(f + n) / (f - n));
    m[11] = -1.0f;
    m[14] = float(-2 * f * n / (f - n));
    return m;
}
}  // namespace

// Without the Direct3D 11 device the runtime is not even loaded, nothing is said, and the next
// requested device runs.
TEST_F(OpenVRTest, RefusedWithoutDirect3D11)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    UseDevice(gfx.Device());
    Install();
    LogEntryRecorder log;
    EXPECT_STREQ("split", Enable());
    EXPECT_EQ(0, CountContaining(log, "OpenVR"));
    EXPECT_TRUE(Lines(m_Log).empty()) << ReadText(m_Log);
}

// The record of a started runtime; 1512 x 1680 with low resources gives eyes of 756 x 840; field
// of view and aspect from the raw tangents; a new recommended size asks for new eye textures, which
// the next update makes at that size; at the end the runtime is shut down.
TEST_F(OpenVRTest, TheRecordTheEyeSizeAndItsRebuild)
{
    DeviceUnderTest<D3D11EventRecordingDevice> gfx(kModeDirect);
    UseDevice(gfx.Device());
    Install();
    const std::string longName(80, 'M');
    Script("size 1512 1680\nlowres 1\nrefresh 120\nmodel " + longName +
           "\nraw 0 -1.2 1.0 -1.1 0.9\nraw 1 -1.0 1.3 -1.1 0.9\nhidden 0 2\nhidden 1 0\n");
    EXPECT_FALSE(OpenVRIsPresent()) << "not present before initialisation";
    LogEntryRecorder log;
    ASSERT_STREQ("OpenVR", Enable()) << ReadText(m_Log);
    EXPECT_EQ(1, CountContaining(log, "OpenVR initialized!"));
    EXPECT_TRUE(OpenVRIsPresent());
    VRDevice& device = *GetVRDevice();
    const VRDeviceRecord& r = device.GetRecord();
    EXPECT_EQ(1, r.mirrorMode);
    EXPECT_EQ(1, r.controlsPresentation);
    EXPECT_EQ(2, r.frameSyncMode);
    EXPECT_EQ(2, r.gpuFlushMode);
    EXPECT_EQ(1, r.hasTrackedNodes);
    EXPECT_EQ(1, r.drivesFieldOfView);
    EXPECT_EQ(1, r.drivesAspect);
    EXPECT_EQ(1, r.drivesStereoSeparation);
    EXPECT_EQ(1, r.useMirrorRect);
    EXPECT_NE(nullptr, r.nativePointer);
    EXPECT_EQ(756, r.eyeTextureWidth);
    EXPECT_EQ(840, r.eyeTextureHeight);
    EXPECT_EQ(3, r.eyeTextureLayouts);
    EXPECT_EQ(1, r.eyeTextureCount);
    EXPECT_EQ(std::string(63, 'M'), std::string(r.model)) << "the model keeps 63 bytes and its terminator";
    EXPECT_FLOAT_EQ(120.0f, r.refreshRate);
    EXPECT_FLOAT_EQ(0.15f, r.mirrorRect[0]);
    EXPECT_FLOAT_EQ(0.7f, r.mirrorRect[3]);
    const double fov = 2.0 * std::atan(1.1) * 180.0 / M_PI;
    EXPECT_NEAR(fov, r.fieldOfView, 1e-3);
    EXPECT_NEAR(std::tan((std::atan(1.2) + std::atan(1.3)) * 0.5) / std::tan(fov * 0.5 * M_PI / 180.0), r.aspect, 1e-4);
    const std::vector<std::string> start = Lines(m_Log);
    EXPECT_EQ(1, Count(start, "VR_InitInternal 1"));
    EXPECT_EQ(1, Count(start, "VR_GetGenericInterface IVRSystem_012"));
    EXPECT_EQ(1, Count(start, "VR_GetGenericInterface IVRChaperone_003"));
    EXPECT_EQ(1, Count(start, "VR_GetGenericInterface IVRCompositor_016"));
    // The hidden area: 2 triangles of the left eye, none of the right one.
    const float* vertices = nullptr;
    const int* indices = nullptr;
    int count = 0;
    ASSERT_TRUE(r.getOcclusionMesh(0, &vertices, &indices, &count));
    EXPECT_EQ(6, count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(i, indices[i]);
    EXPECT_FLOAT_EQ(0.05f, vertices[10]);
    EXPECT_FALSE(r.getOcclusionMesh(1, &vertices, &indices, &count));

    device.Update();
    ASSERT_FALSE(device.GetEyeTextureRebuildRequested());
    Script("size 1600 1700\nlowres 0\n");
    r.onRenderEvent(3, 0);  // the runtime reads its script again
    r.onEvent(4, 0);
    EXPECT_TRUE(device.GetEyeTextureRebuildRequested());
    EXPECT_EQ(1600, r.eyeTextureWidth);
    EXPECT_EQ(1700, r.eyeTextureHeight);
    device.Update();
    EXPECT_FALSE(device.GetEyeTextureRebuildRequested());
    EXPECT_EQ(1600, device.GetEyeTextureWidth());
    EXPECT_EQ(1700, device.GetEyeTextureHeight());
    // The same size again asks for nothing.
    r.onEvent(4, 0);
    EXPECT_FALSE(device.GetEyeTextureRebuildRequested());

    DestroyVRDevice();
    EXPECT_EQ(1, Count(Lines(m_Log), "VR_ShutdownInternal"));
    EXPECT_EQ(1, CountContaining(log, "OpenVR Shutdown"));
}

// The eye nodes from the headset's pose and each eye's offset, converted to the engine's space
// (z turned); a headset that is not connected stands 1.75 above the origin; a pose that is not
// tracked leaves the nodes as they were. The projection is the off-centre frustum of the raw
// tangents; eye 2 takes the left eye's left, top and bottom with the right eye's right.
TEST_F(OpenVRTest, PosesAndProjectionFromRawTangents)
{
    DeviceUnderTest<D3D11EventRecordingDevice> gfx(kModeDirect);
    UseDevice(gfx.Device());
    Install();
    Script("pose 200 0.1 1.6 0.2\neyetohead 0 -0.03 0 0.01\neyetohead 1 0.03 0 0.01\nraw 0 -1.2 1.0 -1.1 0.9\nraw 1 -1.0 1.3 -1.1 0.9\n");
    ASSERT_STREQ("OpenVR", Enable());
    const VRDeviceRecord& r = GetVRDevice()->GetRecord();
    auto expectEye = [&](int eye, float x, float y, float z, const char* what) {
        VRNodeRecord node;
        ASSERT_TRUE(r.getNode(eye, &node)) << what;
        EXPECT_STREQ(eye == 0 ? "HMD1_LeftEye" : "HMD1_RightEye", node.name) << what;
        EXPECT_NEAR(x, node.position[0], 1e-5f) << what;
        EXPECT_NEAR(y, node.position[1], 1e-5f) << what;
        EXPECT_NEAR(z, node.position[2], 1e-5f) << what;
        EXPECT_NEAR(1.0f, std::fabs(node.rotation[3]), 1e-5f) << what;
    };
    r.onRenderEvent(3, 0);
    r.onEvent(2, 0);
    expectEye(0, 0.07f, 1.6f, -0.21f, "tracked left");
    expectEye(1, 0.13f, 1.6f, -0.21f, "tracked right");
    VRNodeRecord none;
    EXPECT_FALSE(r.getNode(3, &none));

    Script("connected 0\neyetohead 0 -0.03 0 0\neyetohead 1 0.03 0 0\n");
    r.onRenderEvent(3, 0);
    r.onEvent(2, 0);
    expectEye(0, -0.03f, 1.75f, 0.0f, "no headset");
    Script("pose 100 5 5 5\n");
    r.onRenderEvent(3, 0);
    r.onEvent(2, 0);
    expectEye(0, -0.03f, 1.75f, 0.0f, "not tracked");
    // The game poses reach the current nodes at main event 4.
    Script("pose 201 1 2 3\neyetohead 0 0 0 0\n");
    r.onRenderEvent(3, 0);
    r.onEvent(4, 0);
    expectEye(0, 1.0f, 2.0f, -3.0f, "game pose");

    const struct
    {
        int eye;
        double l, r, t, b;
    } cases[] = {{0, -1.2, 1.0, -1.1, 0.9}, {1, -1.0, 1.3, -1.1, 0.9}, {2, -1.2, 1.3, -1.1, 0.9}};
    Script("raw 0 -1.2 1.0 -1.1 0.9\nraw 1 -1.0 1.3 -1.1 0.9\n");
    r.onRenderEvent(3, 0);  // the runtime reads its script again
    const double n = 0.3, f = 1000.0;
    for (const auto& c : cases)
    {
        float m[16];
        ASSERT_TRUE(r.getProjectionMatrix(c.eye, float(n), float(f), m)) << c.eye;
        const std::vector<float> expected = Frustum(c.l * n, c.r * n, c.b * n, c.t * n, n, f);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected[size_t(i)], m[i], 1e-4f * std::max(1.0f, std::fabs(expected[size_t(i)]))) << "eye " << c.eye << " element " << i;
    }
    Script("raw 0 0 0 0 0\n");
    r.onRenderEvent(3, 0);
    float m[16];
    EXPECT_FALSE(r.getProjectionMatrix(0, 0.3f, 1000.0f, m));
    DestroyVRDevice();  // its eye textures go while the graphics device lives
}

// Render event 2 submits both eyes: bounds flipped vertically and scaled by the applied viewport
// scale (each eye a half of a double-wide texture), each eye's own texture when the layout has one
// a eye, the left one's otherwise; DirectX textures on Direct3D 11. Without a layout nothing goes.
TEST_F(OpenVRTest, SubmitBoundsAndHandles)
{
    DeviceUnderTest<D3D11EventRecordingDevice> gfx(kModeDirect);
    UseDevice(gfx.Device());
    Install();
    ASSERT_STREQ("OpenVR", Enable());
    const VRDeviceRecord& r = GetVRDevice()->GetRecord();
    void* textures[2] = {reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0x2000)};
    struct Case
    {
        int layout;
        std::vector<std::string> submits;
    };
    const Case cases[] = {
        {1, {"Submit 0 0x1000 0 0 0 0.5 0.5 0 0", "Submit 1 0x2000 0 0 0 0.5 0.5 0 0"}},
        {2, {"Submit 0 0x1000 0 0 0 0.5 0.25 0 0", "Submit 1 0x1000 0 0 0.25 0.5 0.5 0 0"}},
        {0, {}},
    };
    r.setViewportScale(0.5f);
    r.onEvent(2, 0);  // the requested scale applies from the next frame
    for (const Case& c : cases)
    {
        void* out[2] = {nullptr, nullptr};
        for (int eye = 0; eye < 2; ++eye)
            EXPECT_FALSE(r.createEyeTexture(eye, 0, c.layout, nullptr, 100, 100, 1, false, nullptr, &out[eye]))
                << "the graphics back end makes the texture";
        out[0] = textures[0], out[1] = textures[1];
        std::ofstream(m_Log, std::ios::trunc).close();
        r.onRenderEvent(2, 0);
        std::vector<std::string> submits;
        for (const std::string& line : Lines(m_Log))
            if (line.rfind("Submit", 0) == 0)
                submits.push_back(line);
        EXPECT_EQ(c.submits, submits) << "layout " << c.layout;
        for (int eye = 0; eye < 2; ++eye)
            r.destroyEyeTexture(eye, 0);
    }
    DestroyVRDevice();
}

// The failures: a runtime that fails to start says its error's symbol and description and the
// next device runs; so does a compositor that cannot be had; a chaperone that cannot be had is
// only a warning; a library without one of the six entry points names it.
TEST_F(OpenVRTest, TheFailuresSayWhatFailed)
{
    DeviceUnderTest<D3D11EventRecordingDevice> gfx(kModeDirect);
    UseDevice(gfx.Device());
    const struct
    {
        const char* library;
        const char* script;
        const char* device;
        const char* line;
        int logType;
    } cases[] = {
        {QORVA_FAKE_OPENVR, "initerror 108\n", "split",
         "VR: OpenVR Error! OpenVR failed initialization with error code VRInitError_Fake108: \"fake error 108\"!", kLogTypeError},
        {QORVA_FAKE_OPENVR, "systemerror 112\n", "split",
         "VR: OpenVR Error! OpenVR failed initialization with error code VRInitError_Fake112: \"fake error 112\"!", kLogTypeError},
        {QORVA_FAKE_OPENVR, "compositorerror 400\n", "split",
         "VR: OpenVR ERROR! Compositor failed initialization with error code VRInitError_Fake400: \"fake error 400\"!", kLogTypeError},
        {QORVA_FAKE_OPENVR, "chaperoneerror 300\n", "OpenVR",
         "VR: OpenVR Warning! VRChaperone failed initialization with error code VRInitError_Fake300: \"fake error 300\"!", kLogTypeWarning},
        {QORVA_FAKE_OPENVR_MISSING, "", "split",
         "VR: OpenVR could not be loaded: Failed to load symbol VR_GetVRInitErrorAsEnglishDescription. This is likely due to an old "
         "version of the SteamVR package that contains openvr_api.dll. You should update to the latest SteamVR package from the Qorva "
         "Asset Store.",
         kLogTypeError},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        DestroyVRDevice();
        // A folder of its own for each case: each loaded copy is a library of its own.
        m_Data /= "next";
        fs::create_directories(m_Data / "Plugins");
        SetDataFolderPath(m_Data.string().c_str());
        Install(c.library);
        Script(c.script);
        std::ofstream(m_Log, std::ios::trunc).close();
        LogEntryRecorder log;
        EXPECT_STREQ(c.device, Enable());
        int seen = 0;
        for (const auto& entry : log.Entries())
            if (entry.first.find(c.line) != std::string::npos)
            {
                ++seen;
                EXPECT_EQ(c.logType, entry.second);
            }
        EXPECT_EQ(1, seen);
        // A runtime that started and then failed is shut down again.
        EXPECT_EQ(std::string(c.script).rfind("systemerror", 0) == 0 ? 1 : 0, Count(Lines(m_Log), "VR_ShutdownInternal")) << ReadText(m_Log);
    }
    DestroyVRDevice();
}

// Before the graphics device exists the runtime names the headset's adapter: the DXGI adapter of
// the index it reports gives the 8-byte identifier (kept once found); without an index there is
// none. The runtime is shut down again either way.
TEST_F(OpenVRTest, TheAdapterComesFromTheRuntimesOutputIndex)
{
    RegisterDXGIStandIn();
    Install();
    Script("adapter -1\n");
    EXPECT_EQ(nullptr, OpenVRGetGraphicsAdapterId());
    EXPECT_EQ(1, Count(Lines(m_Log), "GetDXGIOutputInfo -1"));
    EXPECT_EQ(1, Count(Lines(m_Log), "VR_ShutdownInternal"));
    Script("adapter 0\n");
    const void* id = OpenVRGetGraphicsAdapterId();
    ASSERT_NE(nullptr, id);
    IDXGIAdapter* adapter = GetDXGIAdapterByIndex(0);
    ASSERT_NE(nullptr, adapter);
    DXGI_ADAPTER_DESC desc{};
    ASSERT_GE(adapter->GetDesc(&desc), 0);
    adapter->Release();
    EXPECT_EQ(0, std::memcmp(id, &desc.AdapterLuid, 8));
    EXPECT_EQ(2, Count(Lines(m_Log), "VR_ShutdownInternal"));
    EXPECT_EQ(id, OpenVRGetGraphicsAdapterId()) << "kept once found";
    EXPECT_EQ(2, Count(Lines(m_Log), "VR_InitInternal 1"));
}
