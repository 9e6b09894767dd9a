// Eye textures: their layouts, sizes and stages, the render scale's memory guard, and the tracked
// nodes with the cameras they move.
#include "VRTestSupport.h"

#include "VR/VRDevice.h"
#include "VR/VRDeviceRegistry.h"
#include "VR/VREyeTextures.h"
#include "VR/VRModule.h"
#include "VR/VRTrackedNodes.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
VRDeviceRecord Record(int layouts, int count, int width, int height)
{
    VRDeviceRecord record;
    std::memset(&record, 0, sizeof(record));
    record.eyeTextureLayouts = layouts;
    record.eyeTextureCount = count;
    record.eyeTextureWidth = width;
    record.eyeTextureHeight = height;
    return record;
}

// Render textures are made on a null device that accepts every size these tests use.
class EyeTexturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.supportsRenderTextureFormat[0] = true;
        caps.npotRenderTextureSupport = 2;
        caps.hasRenderToTexture = true;
        caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 16384);
        SetGfxDeviceForCurrentThread(&m_Device);
        SetMainGfxDevice(&m_Device);  // textures take their ids from it
        SetScreenManager(&m_Screen);
    }
    void TearDown() override
    {
        SetScreenManager(nullptr);
        SetMainGfxDevice(nullptr);
        SetGfxDeviceForCurrentThread(nullptr);
    }
    NullGfxDevice m_Device;
    FakeScreen m_Screen{800, 600};
};

VRNodeRecord Node(const char* name, float x, float y, float z)
{
    VRNodeRecord node;
    std::memset(&node, 0, sizeof(node));
    std::strncpy(node.name, name, 63);
    node.position[0] = x;
    node.position[1] = y;
    node.position[2] = z;
    node.rotation[3] = 1.0f;
    return node;
}
}  // namespace

// The sets a device's layouts and the game's layout give: straight into the device's double-wide
// textures when it takes that layout (no engine set), or an engine set of the game's layout with
// device sets of the device's; sizes follow the eye size, scale and the 128-pixel rounding.
TEST_F(EyeTexturesTest, LayoutsDecideTheSetsAndTheirSizes)
{
    const struct
    {
        int deviceLayouts, requested, count, width, height;
        float scale;
        bool engineSet;
        int deviceLayout, engineLayout, textureWidth, eyeWidth;
    } cases[] = {
        {3, 2, 2, 1000, 900, 1.0f, false, 2, 0, 2048, 1000},  // 1000 -> 1024 -> x 2
        {1, 2, 1, 1000, 900, 1.0f, true, 1, 2, 2048, 1000},    // the engine renders double-wide, copies per eye
        {1, 1, 3, 1511, 800, 1.5f, false, 1, 0, 2267, 2267},  // a half rounds up
        {0, 1, 1, 0, 0, 1.0f, true, 0, 1, 400, 400},          // no eye size: half the screen
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        VREyeTextures textures;
        textures.Describe(Record(c.deviceLayouts, c.count, c.width, c.height), c.requested, false, 1, 800, 600);
        ASSERT_TRUE(textures.Build(c.scale));
        EXPECT_EQ(c.engineSet, textures.UsesEngineSet());
        ASSERT_EQ(size_t(c.count), textures.GetDeviceSetCount());
        EXPECT_EQ(c.deviceLayout, textures.GetDeviceSet(0).layout);
        EXPECT_EQ(c.engineLayout, textures.GetEngineSet().layout);
        const VREyeTextureSet& rendered = c.engineSet ? textures.GetEngineSet() : textures.GetDeviceSet(0);
        ASSERT_NE(nullptr, rendered.textures[0]);
        EXPECT_EQ(c.textureWidth, rendered.textures[0]->GetWidth());
        EXPECT_EQ(c.height == 0 ? 600 : int(c.height * c.scale + 0.5f), rendered.textures[0]->GetHeight());
        EXPECT_EQ(c.eyeWidth, textures.GetWidth());
        EXPECT_STREQ(rendered.layout == 2 ? "RTEyeTextureDoubleWide0" : "RTEyeTextureLeft0", rendered.textures[0]->GetName());
        // Double-wide sets give their one texture for both eyes.
        textures.SelectFrameSet(0);
        EXPECT_EQ(rendered.layout == 2 ? rendered.textures[0] : rendered.textures[1], textures.GetEyeTexture(1));
    }
}

// Stages rotate with the frame index: frame 7 of 3 stages renders into set 1.
TEST_F(EyeTexturesTest, FrameSevenOfThreeStagesRendersIntoSetOne)
{
    VREyeTextures textures;
    textures.Describe(Record(1, 3, 64, 64), 1, false, 1, 800, 600);
    ASSERT_TRUE(textures.Build(1.0f));
    textures.SelectFrameSet(7);
    EXPECT_EQ(&textures.GetDeviceSet(1), textures.GetCurrentSet());
    EXPECT_EQ(textures.GetDeviceSet(1).textures[0], textures.GetEyeTexture(0));
    EXPECT_EQ(6, textures.Release());
    EXPECT_EQ(nullptr, textures.GetEyeTexture(0));
}

// The render scale is refused, with its warning, when the eye textures would not fit the engine's
// 32-bit size estimate; the estimate itself is 64-bit, so a size that would wrap to a small
// positive number in 32 bits is refused too. Without eye textures the device reports the screen.
TEST_F(EyeTexturesTest, RenderScaleIsGuardedByASixtyFourBitEstimate)
{
    ScopedBuildSettings build({"fake"});
    ClearVRDeviceRegistry();
    CreateVRModule();
    RegisterVRDevice(MakeFakeVRDescriptor("fake"));
    CreateVRDevice({QorvaStr("fake")}, true);
    VRDevice& device = *GetVRDevice();
    EXPECT_EQ(800, device.GetEyeTextureWidth());
    EXPECT_EQ(600, device.GetEyeTextureHeight());
    DestroyVRDevice();

    FakeVR().eyeTextureCount = 1;
    FakeVR().eyeTextureLayouts = 1;
    FakeVR().eyeWidth = 8000;
    FakeVR().eyeHeight = 8000;
    CreateVRDevice({QorvaStr("fake")}, true);
    VRDevice& big = *GetVRDevice();
    big.Enable();
    ASSERT_TRUE(big.IsActive());
    big.BeginFrame();  // selects the set
    VREyeTextures* textures = big.GetEyeTextures();
    ASSERT_NE(nullptr, textures);
    const RenderTexture* left = textures->GetCurrentSet()->textures[0];
    // 23200 x 23200 x 8 bytes is 2^32 + 11,599,872: positive when cut to 32 bits.
    EXPECT_GT(textures->EstimateBytes(left, 2.9f), 4294967296LL);
    EXPECT_GT(static_cast<int32_t>(static_cast<uint32_t>(textures->EstimateBytes(left, 2.9f))), 0);
    const struct
    {
        float scale;
        bool accepted;
    } cases[] = {{2.9f, false}, {2.1f, false}, {2.0f, true}, {0.5f, true}};
    for (const auto& c : cases)
    {
        const float before = big.GetRenderScale();
        LogEntryRecorder recorder;
        big.SetRenderScale(c.scale);
        EXPECT_FLOAT_EQ(c.accepted ? c.scale : before, big.GetRenderScale()) << c.scale;
        bool warned = false;
        for (const auto& entry : recorder.Entries())
            warned = warned || entry.first.find("The Requested Render Scale: " + std::to_string(c.scale).substr(0, 4)) == 0;
        EXPECT_EQ(!c.accepted, warned) << c.scale;
    }
    // An accepted scale rebuilds the textures at the next update.
    EXPECT_TRUE(big.GetEyeTextureRebuildRequested());
    big.Update();
    EXPECT_FALSE(big.GetEyeTextureRebuildRequested());
    ASSERT_NE(nullptr, big.GetEyeTextures());
    EXPECT_EQ(4000, big.GetEyeTextureWidth());
    DestroyVRDevice();
    DestroyVRModule();
    ClearVRDeviceRegistry();
}

// The tracked nodes: the centre eye is the eyes' mean, their measured separation 0.064; a node
// reported once and then no longer is gone at the next update.
TEST(VRTrackedNodes, CentreEyeSeparationAndVanishedNodes)
{
    std::vector<VRNodeRecord> reported = {Node("HMD1_LeftEye", -0.032f, 0, 0), Node("HMD1_RightEye", 0.032f, 0, 0),
                                          Node("Left Hand", 0.2f, -0.3f, 0.1f)};
    static std::vector<VRNodeRecord>* gReported;
    gReported = &reported;
    VRDeviceRecord record;
    std::memset(&record, 0, sizeof(record));
    record.getNode = [](int index, VRNodeRecord* out) {
        if (index >= int(gReported->size()))
            return false;
        *out = (*gReported)[index];
        return true;
    };
    VRTrackedNodes nodes(record);
    nodes.UpdateNodes();
    const Vector3f centre = nodes.GetNodeLocalPosition("HMD1_CenterEye", 0);
    EXPECT_FLOAT_EQ(0.0f, centre.x);
    EXPECT_FLOAT_EQ(0.064f, nodes.MeasuredEyeSeparation());
    EXPECT_FLOAT_EQ(0.2f, nodes.GetNodeLocalPosition("Left Hand", 0).x);
    reported.pop_back();
    nodes.UpdateNodes();
    EXPECT_FALSE(nodes.HasNode("Left Hand"));
    EXPECT_FLOAT_EQ(0.0f, nodes.GetNodeLocalPosition("Left Hand", 0).y);
    EXPECT_TRUE(nodes.HasNode("HMD1_CenterEye"));
}

// A tracked camera under a scaled parent: its eye view puts the camera's own world position (the
// eye node at the head's origin) at the view origin, however the parent is scaled; a camera whose
// script set its stereo view is not moved by the headset.
TEST(VRTrackedNodes, ScaledParentAndExplicitStereoViews)
{
    ScopedBuildSettings build({"fake"});
    CreateRenderManager();
    ClearVRDeviceRegistry();
    CreateVRModule();
    RegisterVRDevice(MakeFakeVRDescriptor("fake"));
    FakeVR().withNodes = true;
    FakeVR().nodes = {Node("HMD1_LeftEye", 0, 0, 0), Node("HMD1_RightEye", 0, 0, 0)};

    GameObject& parentObject = CreateGameObject("Rig", "Transform", nullptr);
    Transform& parent = *parentObject.QueryComponentTransform();
    parent.SetLocalScale(Vector3f(2, 2, 2));
    parent.SetLocalPosition(Vector3f(1, 0, 0));
    GameObject& cameraObject = CreateGameObject("Head", "Camera", nullptr);
    Transform& head = *cameraObject.QueryComponentTransform();
    head.SetParent(&parent, Transform::kLocalPositionStays);
    head.SetLocalPosition(Vector3f(0.5f, 1.0f, -2.0f));
    Camera& camera = *static_cast<Camera*>(cameraObject.QueryComponentImplementation(kClassIDCamera));
    GameObject& scriptedObject = CreateGameObject("Scripted", "Camera", nullptr);
    Camera& scripted = *static_cast<Camera*>(scriptedObject.QueryComponentImplementation(kClassIDCamera));
    scriptedObject.QueryComponentTransform()->SetLocalPosition(Vector3f(3, 3, 3));
    scripted.SetStereoViewMatrix(0, Matrix4x4f(Matrix4x4f::kIdentity));

    EnableVRDevice();
    VRDevice& device = *GetVRDevice();
    FakeVR().nodes = {Node("HMD1_LeftEye", 0.1f, 0.2f, 0.3f), Node("HMD1_RightEye", 0.1f, 0.2f, 0.3f)};
    device.MoveTrackedCameras();
    // The head follows the centre eye on top of its authored local pose; the scripted camera stays.
    const Vector3f moved = head.GetLocalPosition();
    EXPECT_NEAR(0.6f, moved.x, 1e-5f);
    EXPECT_NEAR(1.2f, moved.y, 1e-5f);
    EXPECT_NEAR(-1.7f, moved.z, 1e-5f);
    EXPECT_FLOAT_EQ(3.0f, scriptedObject.QueryComponentTransform()->GetLocalPosition().x);
    // The eye at the head's origin: the view takes the camera's world position to the origin.
    FakeVR().nodes = {Node("HMD1_LeftEye", 0, 0, 0), Node("HMD1_RightEye", 0, 0, 0)};
    device.MoveTrackedCameras();
    const Matrix4x4f view = device.GetEyeViewMatrix(&camera, 0);
    const Vector3f origin = view.MultiplyPoint3(head.GetPosition());
    EXPECT_NEAR(0.0f, origin.x, 1e-5f);
    EXPECT_NEAR(0.0f, origin.y, 1e-5f);
    EXPECT_NEAR(0.0f, origin.z, 1e-5f);
    // Disabling puts the authored local pose back.
    device.SetEnabled(false);
    EXPECT_NEAR(0.5f, head.GetLocalPosition().x, 1e-6f);
    DestroyVRModule();
    ClearVRDeviceRegistry();
    DestroyObjectHighLevel(&scriptedObject);
    DestroyObjectHighLevel(&cameraObject);
    DestroyObjectHighLevel(&parentObject);
}

// A graphics back end creating the storage of an eye texture asks the device: the surface of a
// device set's texture is recorded and the record's createEyeTexture is asked with the eye, the
// stage, the first set's layout and the surface's size; other surfaces are declined, and the
// release goes to destroyEyeTexture with the same eye and stage while the back end always goes on.
TEST_F(EyeTexturesTest, BackEndsAskTheDeviceForEyeTextureStorage)
{
    static std::vector<std::string> calls;
    calls.clear();
    VRDeviceRecord record = Record(1, 2, 64, 32);
    record.createEyeTexture = [](int eye, int stage, int layout, void*, int width, int height, int samples, bool sRGB, void*,
                                 void**) {
        calls.push_back("create " + std::to_string(eye) + " " + std::to_string(stage) + " " + std::to_string(layout) + " " +
                        std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(samples) + (sRGB ? " sRGB" : ""));
        return true;
    };
    record.destroyEyeTexture = [](int eye, int stage) {
        calls.push_back("destroy " + std::to_string(eye) + " " + std::to_string(stage));
        return true;
    };
    VREyeTextures textures;
    textures.Describe(record, 1, false, 1, 800, 600);
    ASSERT_TRUE(textures.Build(1.0f));
    ASSERT_FALSE(textures.UsesEngineSet());
    RenderSurfaceBase surface{};
    surface.textureID = textures.GetDeviceSet(1).textures[1]->GetTextureID();
    surface.width = 64;
    surface.height = 32;
    surface.samples = 1;
    surface.flags = 0x400 | 0x4;
    bool flip = false;
    EXPECT_TRUE(textures.CreateResource(record, nullptr, &surface, &flip, nullptr));
    EXPECT_TRUE(flip);
    EXPECT_EQ(&surface, textures.GetDeviceSet(1).surfaces[1]);
    RenderSurfaceBase other{};
    other.textureID = TextureID(123456);
    EXPECT_FALSE(textures.CreateResource(record, nullptr, &other, nullptr, nullptr));
    textures.ReleaseResource(record, &other);
    textures.ReleaseResource(record, &surface);
    EXPECT_EQ((std::vector<std::string>{"create 1 1 1 64x32 1 sRGB", "destroy 1 1"}), calls);
}

// When the runtime takes an eye texture back on Direct3D 11 or 12, the surface forgets its native
// texture (the back end must not release it again); on other devices, or when the runtime keeps
// it, the record is left alone.
TEST_F(EyeTexturesTest, ATextureTheRuntimeTookBackIsForgottenOnDirect3D)
{
    struct RendererDevice : NullGfxDevice
    {
        explicit RendererDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    };
    struct Surface
    {
        RenderSurfaceBase base;
        void* texture;
    };
    static bool tookBack;
    VRDeviceRecord record = Record(1, 1, 64, 32);
    record.createEyeTexture = [](int, int, int, void*, int, int, int, bool, void*, void**) { return false; };
    record.destroyEyeTexture = [](int, int) { return tookBack; };
    const struct
    {
        GfxDeviceRenderer renderer;
        bool tookBack;
        bool forgotten;
    } cases[] = {{kGfxRendererD3D11, true, true},
                 {kGfxRendererD3D12, true, true},
                 {kGfxRendererOpenGLCore, true, false},
                 {kGfxRendererD3D11, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.renderer << " " << c.tookBack);
        VREyeTextures textures;
        textures.Describe(record, 1, false, 1, 800, 600);
        ASSERT_TRUE(textures.Build(1.0f));
        RendererDevice device(c.renderer);
        SetMainGfxDevice(&device);
        int native = 0;
        Surface surface{};
        surface.base.textureID = textures.GetDeviceSet(0).textures[0]->GetTextureID();
        surface.texture = &native;
        textures.CreateResource(record, nullptr, &surface.base, nullptr, nullptr);
        tookBack = c.tookBack;
        textures.ReleaseResource(record, &surface.base);
        EXPECT_EQ(c.forgotten ? nullptr : &native, surface.texture);
        SetMainGfxDevice(&m_Device);
    }
}
