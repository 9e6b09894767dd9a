// The device's splash on a scripted clock: the quad's size from the texture's shape, the overlay
// path (the camera renders to no eye), the first scene held until 4.5 seconds have passed and its
// load is ready, the load at once when not in the background, and the head-following blend.
#include "VRTestSupport.h"

#include "VR/VRDevice.h"
#include "VR/VRDeviceRegistry.h"
#include "VR/VRModule.h"
#include "VR/VRPlayerServices.h"
#include "VR/VRSplashScreen.h"

#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "GfxDevice/Tests/ThreadedDeviceTestSupport.h"
#include "Input/TimeManager.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
double gNow = 0.0;
double ReadClock() { return gNow; }
void NoSleep(double) {}
bool Interactive() { return true; }
const TimeManagerPlatform kClock = {ReadClock, NoSleep, Interactive};

// A first-scene load whose state and completion the test sets; it counts its releases.
class HeldLoad : public AsyncOperation
{
public:
    bool IsDone() const override { return done; }
    bool GetAllowSceneActivation() const override { return allow; }
    void SetAllowSceneActivation(bool value) override { allow = value; }
    void Release() override { ++releases; }
    bool allow = true;
    bool done = false;
    int releases = 0;
};

struct Calls
{
    HeldLoad* load = nullptr;
    int asyncLoads = 0, loadsAtOnce = 0, rootDestructions = 0;
    int overlayShown = 0, overlayHidden = 0;
    bool overlayAnswer = false;
    float overlayPosition[3] = {}, overlaySize[3] = {};
};
Calls gCalls;

AsyncOperation* LoadAsync()
{
    ++gCalls.asyncLoads;
    return gCalls.load;
}
void ReleaseOperation(AsyncOperation* operation) { operation->Release(); }
bool ShowOverlay(void*, const float* position, const float* size)
{
    ++gCalls.overlayShown;
    for (int i = 0; i < 3; ++i)
        gCalls.overlayPosition[i] = position[i], gCalls.overlaySize[i] = size[i];
    return gCalls.overlayAnswer;
}
void HideOverlay() { ++gCalls.overlayHidden; }

Texture2D* MakeTexture(int width, int height)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
    return texture;
}

Transform* OnlyQuad(const VRSplashScreen& splash)
{
    Transform* root = splash.GetRoot()->QueryComponentTransform();
    EXPECT_EQ(1, root->GetChildrenCount());
    return root->GetChildrenCount() == 1 ? root->GetChildrenInternal()[0] : nullptr;
}

Camera* CameraOf(const VRSplashScreen& splash)
{
    return static_cast<Camera*>(splash.GetCamera()->QueryComponentImplementation(kClassIDCamera));
}

void ExpectVector(const Vector3f& expected, const Vector3f& seen, const char* what)
{
    EXPECT_NEAR(expected.x, seen.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, seen.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, seen.z, 1e-5f) << what;
}

class VRSplashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 100.0;
        gCalls = Calls();
        SetTimeManagerPlatform(&kClock);
        VRPlayerServices services;
        services.loadFirstSceneAsync = LoadAsync;
        services.loadFirstScene = [] { ++gCalls.loadsAtOnce; };
        services.destroyRootGameObjects = [] { ++gCalls.rootDestructions; };
        SetVRPlayerServices(services);
        SceneManagerServices scenes = {};
        scenes.releaseOperation = ReleaseOperation;
        SetSceneManagerServices(&scenes);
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
        SetSceneManagerServices(nullptr);
        SetTimeManagerPlatform(nullptr);
        for (const PPtr<GameObject>& go : m_Objects)
            if (GameObject* object = go.Dereference())
                DestroyObjectHighLevel(object);
    }
    // The splash's objects are destroyed after the test.
    void Keep(const VRSplashScreen& splash)
    {
        m_Objects.push_back(splash.GetCamera());
        m_Objects.push_back(splash.GetRoot());
    }
    // The fake device, enabled, answering the splash overlay.
    VRDevice& EnabledWithOverlay()
    {
        EnableVRDevice();
        VRDevice& device = *GetVRDevice();
        device.GetRecord().showSplashOverlay = ShowOverlay;
        device.GetRecord().hideSplashOverlay = HideOverlay;
        return device;
    }
    // The device's splash over a held first-scene load; its objects are destroyed after the test.
    VRSplashScreen* SplashOver(VRDevice& device, HeldLoad& load)
    {
        gCalls.load = &load;
        device.CreateSplash();
        if (device.GetSplash() != nullptr)
            Keep(*device.GetSplash());
        return device.GetSplash();
    }
    ScopedBuildSettings m_Build{"fake"};
    std::vector<PPtr<GameObject>> m_Objects;
};
}  // namespace

// The image fits a unit square one unit ahead of the root: a square texture gives a unit quad, a
// 2:1 texture 1 x 0.5, a 1:2 texture 0.5 x 1; the camera clears to the given colour. With a runtime
// that takes the overlay it is shown 3 units ahead at the image's size, the quad is half as wide
// and the camera renders to no eye.
TEST_F(VRSplashTest, TheQuadFitsTheTextureAndTheOverlaySendsTheCameraToNoEye)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    EnabledWithOverlay();
    const ColorRGBAf grey(77.0f / 255.0f, 77.0f / 255.0f, 77.0f / 255.0f, 1.0f);
    const struct
    {
        int width, height;
        bool overlay;
        Vector3f quadScale;
        int eye;
    } cases[] = {
        {64, 64, false, Vector3f(1.0f, 1.0f, 1.0f), 3},   {128, 64, false, Vector3f(1.0f, 0.5f, 1.0f), 3},
        {64, 128, false, Vector3f(0.5f, 1.0f, 1.0f), 3},  {128, 64, true, Vector3f(0.5f, 0.5f, 1.0f), 0},
        {64, 64, true, Vector3f(0.5f, 1.0f, 1.0f), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.overlay ? " overlay" : ""));
        gCalls.overlayAnswer = c.overlay;
        gCalls.overlayShown = 0;
        VRSplashScreen splash(true, 4.5f, grey, true, 1.0f, Vector3f(0.0f, 0.0f, 0.0f));
        Keep(splash);
        EXPECT_EQ(2, CameraOf(splash)->GetClearFlags());
        EXPECT_FLOAT_EQ(grey.r, CameraOf(splash)->GetBackgroundColor().r);
        const int eyeBefore = CameraOf(splash)->GetStereoTargetEye();
        splash.ShowImage(MakeTexture(c.width, c.height)->GetInstanceID(), 1.0f);
        Transform* quad = OnlyQuad(splash);
        ASSERT_NE(nullptr, quad);
        EXPECT_STREQ("Quad", quad->GetGameObject().GetName());
        ExpectVector(Vector3f(0.0f, 0.0f, 1.0f), quad->GetLocalPosition(), "quad position");
        ExpectVector(c.quadScale, quad->GetLocalScale(), "quad scale");
        EXPECT_EQ(3, eyeBefore);
        EXPECT_EQ(c.eye, CameraOf(splash)->GetStereoTargetEye());
        EXPECT_EQ(1, gCalls.overlayShown);
        const float w = c.width >= c.height ? 1.0f : float(c.width) / c.height, h = c.width >= c.height ? float(c.height) / c.width : 1.0f;
        ExpectVector(Vector3f(0.0f, 0.0f, 3.0f), Vector3f(gCalls.overlayPosition[0], gCalls.overlayPosition[1], gCalls.overlayPosition[2]),
                     "overlay position");
        ExpectVector(Vector3f(w, h, 1.0f), Vector3f(gCalls.overlaySize[0], gCalls.overlaySize[1], gCalls.overlaySize[2]), "overlay size");
    }
}

// In the background: the first update shows the image and starts the load, its activation held;
// the image stays 4.5 seconds and then until the load is ready (state 1); it then hides, the
// activation is allowed, and once the load is done the overlay is hidden, the load released and
// the splash finished (the device deletes it).
TEST_F(VRSplashTest, TheFirstSceneActivatesAfterTheDurationOnceItsLoadIsReady)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    VRDevice& device = EnabledWithOverlay();
    HeldLoad load;
    ASSERT_NE(nullptr, SplashOver(device, load));
    VRSplashScreen& splash = *device.GetSplash();
    GameObject* root = splash.GetRoot();
    device.CreateSplash();  // one splash only
    EXPECT_EQ(&splash, device.GetSplash());

    device.UpdateSplash();
    EXPECT_EQ(1, gCalls.asyncLoads);
    EXPECT_FALSE(load.allow);
    for (double t : {1.0, 4.49})
    {
        gNow = 100.0 + t;
        device.UpdateSplash();
        EXPECT_TRUE(root->IsActive()) << t;
    }
    // Past the duration, the load not ready yet: the image stays.
    gNow = 104.6;
    device.UpdateSplash();
    device.UpdateSplash();
    EXPECT_TRUE(root->IsActive());
    EXPECT_TRUE(splash.IsVisible());
    EXPECT_FALSE(load.allow);
    load.SetState(AsyncOperation::kThreadPartDone);
    device.UpdateSplash();
    EXPECT_FALSE(root->IsActive());
    EXPECT_FALSE(splash.IsVisible());
    EXPECT_FALSE(load.allow);
    device.UpdateSplash();
    EXPECT_TRUE(load.allow);
    EXPECT_NE(nullptr, device.GetSplash());
    EXPECT_EQ(0, gCalls.overlayHidden);
    EXPECT_EQ(0, load.releases);
    load.done = true;
    device.UpdateSplash();
    EXPECT_EQ(nullptr, device.GetSplash());
    EXPECT_EQ(1, gCalls.overlayHidden);
    EXPECT_EQ(1, load.releases);
    EXPECT_EQ(0, gCalls.loadsAtOnce);
    EXPECT_EQ(0, gCalls.rootDestructions);
}

// The scene's activation removes the splash's objects (a single load replaces the scene) in the
// frame it is allowed, before the splash sees the load done: the next update still hides the
// runtime's overlay, once, and the load is released once.
TEST_F(VRSplashTest, TheOverlayIsHiddenWhenTheSceneTookTheSplashObjectsAway)
{
    DeviceUnderTest<VREventRecordingDevice> gfx(kModeDirect);
    VRDevice& device = EnabledWithOverlay();
    HeldLoad load;
    ASSERT_NE(nullptr, SplashOver(device, load));
    VRSplashScreen& splash = *device.GetSplash();
    device.UpdateSplash();
    gNow = 104.6;
    load.SetState(AsyncOperation::kThreadPartDone);
    device.UpdateSplash();
    device.UpdateSplash();
    EXPECT_TRUE(load.allow);
    EXPECT_EQ(0, gCalls.overlayHidden);
    DestroyObjectHighLevel(splash.GetCamera());
    DestroyObjectHighLevel(splash.GetRoot());
    load.done = true;
    device.UpdateSplash();
    EXPECT_EQ(nullptr, device.GetSplash());
    EXPECT_EQ(1, gCalls.overlayHidden);
    EXPECT_EQ(1, load.releases);
}

// Not in the background: after the duration the image hides, then the root objects are destroyed
// and the first scene loads at once; a load that could not be queued does not hold the splash.
TEST_F(VRSplashTest, WithoutABackgroundLoadTheRootsGoAndTheSceneLoadsAtOnce)
{
    {
        VRSplashScreen splash(false, 4.5f, ColorRGBAf(0, 0, 0, 1), false, 1.0f, Vector3f(0.0f, 0.0f, 0.0f));
        Keep(splash);
        EXPECT_TRUE(splash.Update(nullptr));
        EXPECT_EQ(0, gCalls.asyncLoads);
        gNow = 104.5;
        EXPECT_TRUE(splash.Update(nullptr));
        EXPECT_FALSE(splash.IsVisible());
        EXPECT_EQ(0, gCalls.loadsAtOnce);
        EXPECT_FALSE(splash.Update(nullptr));
        EXPECT_EQ(1, gCalls.rootDestructions);
        EXPECT_EQ(1, gCalls.loadsAtOnce);
        EXPECT_EQ(nullptr, splash.GetCamera());
    }
    gNow = 200.0;
    VRSplashScreen splash(true, 4.5f, ColorRGBAf(0, 0, 0, 1), false, 1.0f, Vector3f(0.0f, 0.0f, 0.0f));
    Keep(splash);
    EXPECT_TRUE(splash.Update(nullptr));
    EXPECT_EQ(1, gCalls.asyncLoads);
    gNow = 204.5;
    EXPECT_TRUE(splash.Update(nullptr));
    EXPECT_FALSE(splash.IsVisible());
    EXPECT_FALSE(splash.Update(nullptr));
}

namespace
{
// Degrees about y of where the rotation turns the forward axis.
float Yaw(const Quaternionf& q)
{
    const Vector3f forward = RotateVectorByQuat(q, Vector3f(0.0f, 0.0f, 1.0f));
    return float(std::atan2(forward.x, forward.z) * 180.0 / M_PI);
}

int gFollowSteps = 0;
Vector3f gLastVelocity;
void Followed(const Quaternionf&, const Vector3f&, const Vector3f& velocity)
{
    ++gFollowSteps;
    gLastVelocity = velocity;
}
}  // namespace

// The root follows the head at its distance: at once on the first step (no roll, zero velocity);
// when the head turns 90 degrees away, the blend grows to its cap of 0.05 and the image turns after
// the head; once within 7.5 degrees the blend falls back to 0 and the image stops.
TEST_F(VRSplashTest, TheImageFollowsTheHeadWithABlendThatGrowsAndStops)
{
    VRSplashScreen splash(true, 4.5f, ColorRGBAf(0, 0, 0, 1), true, 1.0f, Vector3f(0.0f, 0.0f, 0.0f));
    Keep(splash);
    Transform* camera = splash.GetCamera()->QueryComponentTransform();
    Transform* root = splash.GetRoot()->QueryComponentTransform();
    const float degrees = float(M_PI / 180.0);
    gFollowSteps = 0;
    // A head turned 20 degrees about y and rolled 30 degrees about z.
    camera->SetRotation(EulerToQuaternion(Vector3f(0.0f, 20.0f * degrees, 30.0f * degrees)));
    splash.FollowHead(Followed);
    EXPECT_EQ(1, gFollowSteps);
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), gLastVelocity, "first velocity");
    ExpectVector(Vector3f(std::sin(20.0f * degrees), 0.0f, std::cos(20.0f * degrees)), root->GetPosition(), "root at the head");
    EXPECT_NEAR(0.0f, QuaternionToEuler(root->GetRotation()).z, 1e-5f);
    EXPECT_EQ(0.0f, splash.GetBlend());

    // The head turns 90 degrees further: the blend grows (velocity at most 0.05 a second) up to
    // 0.05, and the image turns towards the head.
    camera->SetRotation(EulerToQuaternion(Vector3f(0.0f, 110.0f * degrees, 0.0f)));
    float lastYaw = 20.0f, lastBlend = 0.0f;
    for (int step = 0; step < 30; ++step)
    {
        gNow += 0.1;
        splash.FollowHead(Followed);
        const float yaw = Yaw(root->GetRotation());
        EXPECT_GE(splash.GetBlend(), lastBlend) << step;
        EXPECT_GT(yaw, lastYaw) << step;
        lastYaw = yaw, lastBlend = splash.GetBlend();
    }
    EXPECT_FLOAT_EQ(0.05f, splash.GetBlend());
    EXPECT_LT(lastYaw, 110.0f);
    EXPECT_GT(Magnitude(gLastVelocity), 0.0f);

    // Within 7.5 degrees of the image the blend slows down and returns to 0; the image then stays.
    const Quaternionf image = root->GetRotation();
    camera->SetRotation(EulerToQuaternion(Vector3f(0.0f, (lastYaw + 5.0f) * degrees, 0.0f)));
    for (int step = 0; step < 200 && splash.GetBlend() > 0.0f; ++step)
    {
        gNow += 0.1;
        splash.FollowHead(Followed);
    }
    EXPECT_EQ(0.0f, splash.GetBlend());
    const float stoppedYaw = Yaw(root->GetRotation());
    EXPECT_LT(stoppedYaw, lastYaw + 5.0f);
    EXPECT_GT(stoppedYaw, Yaw(image) - 1e-3f);
    gNow += 0.1;
    splash.FollowHead(Followed);
    EXPECT_NEAR(stoppedYaw, Yaw(root->GetRotation()), 1e-4f);
}
