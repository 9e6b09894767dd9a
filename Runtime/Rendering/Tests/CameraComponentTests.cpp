// The camera component: defaults, consistency checks, the setters' side effects and the target
// buffers with their refusals.
#include "RenderingTestSupport.h"

#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
// Owns the cameras and textures a test makes, so they are destroyed even when an ASSERT leaves the
// test early.
class CameraComponent : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Cameras go first: a texture released while a camera still targets it logs a message and
        // makes the camera change its targets.
        for (Camera* camera : m_Cameras)
            DestroyCamera(*camera);
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
    }
    Camera& Make()
    {
        // The vector holds pointers, so references handed out earlier stay valid when it grows.
        m_Cameras.push_back(&NewCamera());
        return *m_Cameras.back();
    }
    RenderTexture& Texture(int width, int height)
    {
        m_Textures.push_back(&NewRenderTexture(width, height));
        return *m_Textures.back();
    }
    std::vector<Camera*> m_Cameras;
    std::vector<RenderTexture*> m_Textures;
};
}  // namespace

TEST_F(CameraComponent, NewCameraHasTheDefaults)
{
    Camera& camera = Make();
    EXPECT_EQ(Camera::kSkybox, camera.GetClearFlags());
    EXPECT_EQ(ColorRGBAf(49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 0.0f), camera.GetBackgroundColor());
    EXPECT_EQ(Rectf(0, 0, 1, 1), camera.GetNormalizedViewportRect());
    EXPECT_EQ(0.3f, camera.GetNear());
    EXPECT_EQ(1000.0f, camera.GetFar());
    EXPECT_EQ(60.0f, camera.GetFov());
    EXPECT_EQ(5.0f, camera.GetOrthographicSize());
    EXPECT_FALSE(camera.GetOrthographic());
    // The lowest path CheckConsistency leaves alone; anything below it is raised to it.
    EXPECT_EQ(-1, camera.GetRenderingPath());
    EXPECT_EQ(0xFFFFFFFFu, camera.GetCullingMask());
    EXPECT_EQ(0xFFFFFFFFu, camera.GetEventMask());
    EXPECT_TRUE(camera.GetUseOcclusionCulling());
    // Both eye bits are set, which GetStereoEyeRange turns into the range 0 to 2 when mirror mode
    // is off.
    EXPECT_EQ(3, camera.GetStereoTargetEye());
    EXPECT_EQ(0.022f, camera.GetStereoSeparation());
    EXPECT_EQ(10.0f, camera.GetStereoConvergence());
    EXPECT_EQ(1, camera.GetCameraType());
    EXPECT_EQ(0, camera.GetDepthTextureMode());
    EXPECT_EQ(1, camera.GetTargetColorBufferCount());
    EXPECT_EQ(0, camera.GetCommandBufferCount());
    EXPECT_TRUE(camera.IsImplicitAspect());
    EXPECT_TRUE(camera.IsImplicitProjectionMatrix());
    // Zero gives a layer no distance of its own, so CalculateFarCullDistances uses the far plane
    // for it.
    for (int layer = 0; layer < kNumLayers; ++layer)
        EXPECT_EQ(0.0f, camera.GetLayerCullDistances()[layer]);
}

TEST_F(CameraComponent, CheckConsistencyBringsValuesIntoRange)
{
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane;
        int path;
        float expectedNear, expectedFar;
        int expectedPath;
    };
    // Where far is too close it ends 0.01 beyond near: 0 + 0.01 = 0.01 and 0.01 + 0.01 = 0.02. The
    // second row needs near settled first, since 0.001 + 0.01 would give 0.011. Paths are clamped
    // to -1 through 3, so 7 becomes 3 and -5 becomes -1.
    const Case cases[] = {
        {true, 0.0f, 0.0f, 1, 0.0f, 0.01f, 1},        // orthographic: near may be 0, far pulled up
        {false, 0.001f, 0.005f, 2, 0.01f, 0.02f, 2},  // perspective: near raised, then far
        {false, 0.3f, 1000.0f, 7, 0.3f, 1000.0f, 3},
        {false, 0.3f, 1000.0f, -5, 0.3f, 1000.0f, -1},
    };
    // One camera serves all rows; each row sets all four inputs again, so nothing carries over
    // from the row before.
    Camera& camera = Make();
    for (const Case& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetNear(c.nearPlane);
        camera.SetFar(c.farPlane);
        camera.SetRenderingPath(c.path);
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedNear, camera.GetNear());
        EXPECT_FLOAT_EQ(c.expectedFar, camera.GetFar());
        EXPECT_EQ(c.expectedPath, camera.GetRenderingPath());
    }
}

TEST_F(CameraComponent, MotionVectorsWithoutDepthAddTheDepthBitWithAWarning)
{
    struct Case
    {
        int mode, stored, warnings;
    };
    // Bit 4 asks for motion vectors and bit 1 for depth: 4 is stored as 5 and 6 as 7, each with a
    // warning. 5 already has the depth bit and 2 asks for no motion vectors, so both stay as they
    // are, silently.
    const Case cases[] = {{4, 5, 1}, {6, 7, 1}, {5, 5, 0}, {2, 2, 0}};
    Camera& camera = Make();
    for (const Case& c : cases)
    {
        // Made anew for each row, so a warning from an earlier row is not counted again.
        RenderingLogCapture log;
        camera.SetDepthTextureMode(c.mode);
        EXPECT_EQ(c.stored, camera.GetDepthTextureMode()) << c.mode;
        EXPECT_EQ(c.warnings, log.Count("Motion vectors require depth texture. Adding this flag to depthTexureMode")) << c.mode;
    }
}

TEST_F(CameraComponent, SettersMarkTheProjectionDirtyAndKeepImplicitFlags)
{
    Camera& camera = Make();
    camera.SetAspect(2.0f);
    EXPECT_FALSE(camera.IsImplicitAspect());
    camera.SetFov(30.0f);
    EXPECT_FALSE(camera.IsImplicitFieldOfView());
    // Near 0.3 and far 1000 are the untouched defaults; only the field of view and the aspect
    // differ from a new camera.
    Matrix4x4f expected;
    expected.SetPerspective(30.0f, 2.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, camera.GetProjectionMatrix()));
    // The projection was read just above, so a cached matrix exists. The next comparison holds
    // only if SetNear makes the camera rebuild it.
    camera.SetNear(1.0f);
    expected.SetPerspective(30.0f, 2.0f, 1.0f, 1000.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, camera.GetProjectionMatrix()));
    camera.ResetFieldOfView();
    EXPECT_TRUE(camera.IsImplicitFieldOfView());
    EXPECT_EQ(60.0f, camera.GetFov());

    CameraTemporarySettings saved;
    // The saved settings carry the flag beside the value, because 2.0 alone would not tell an
    // aspect that was set from one that followed a target.
    camera.GetTemporarySettings(saved);
    EXPECT_EQ(2.0f, saved.aspect);
    EXPECT_FALSE(saved.implicitAspect);
}

TEST_F(CameraComponent, TargetSettersDoNothingWhenUnchanged)
{
    Camera& camera = Make();
    RenderTexture& texture = Texture(64, 32);
    camera.SetTargetTexture(&texture);
    EXPECT_EQ(&texture, camera.GetTargetTexture());
    EXPECT_EQ(texture.GetColorSurfaceHandle().object, camera.GetTargetColorBuffers()[0].object);
    EXPECT_EQ(2.0f, camera.GetAspect());  // the implicit aspect follows the new target

    // The same texture again returns at once: the aspect is not even recomputed for its new size.
    texture.SetWidth(32);
    // A recomputed aspect would now be 32 / 32 = 1, so reading 2 below shows that the call
    // returned early.
    camera.SetTargetTexture(&texture);
    EXPECT_EQ(2.0f, camera.GetAspect());
    texture.SetWidth(64);

    // Null twice with unchanged buffers: the second call keeps them.
    camera.SetTargetTexture(nullptr);
    // Remembered by address, so the second null call must leave the very same surface in place and
    // not merely an equal one.
    const RenderSurfaceBase* afterFirst = camera.GetTargetColorBuffers()[0].object;
    camera.SetTargetTexture(nullptr);
    EXPECT_EQ(afterFirst, camera.GetTargetColorBuffers()[0].object);
}

TEST_F(CameraComponent, ScriptTargetBuffersRefuseMixedOrMismatchedBuffersAndKeepTheOldOnes)
{
    Camera& camera = Make();
    RenderTexture& a = Texture(64, 64);
    RenderTexture& b = Texture(64, 64);
    RenderTexture& small = Texture(32, 32);
    // A script buffer names its texture by instance id and its surface by pointer; id 0 with a
    // null surface stands for the screen.
    const ScriptingRenderBuffer colorA = {a.GetInstanceID(), a.GetColorSurfaceHandle().object};
    const ScriptingRenderBuffer colorB = {b.GetInstanceID(), b.GetColorSurfaceHandle().object};
    const ScriptingRenderBuffer colorSmall = {small.GetInstanceID(), small.GetColorSurfaceHandle().object};
    const ScriptingRenderBuffer depthA = {a.GetInstanceID(), a.GetDepthSurfaceHandle().object};
    const ScriptingRenderBuffer screen = {0, nullptr};

    // An accepted set comes first, so that each refusal below has something to leave untouched.
    const ScriptingRenderBuffer good[2] = {colorA, colorB};
    camera.SetTargetBuffersScript(2, good, &depthA);
    ASSERT_EQ(2, camera.GetTargetColorBufferCount());

    struct Case
    {
        int count;
        ScriptingRenderBuffer colors[2];
        ScriptingRenderBuffer depth;
        const char* error;
    };
    // Counts 0 and 9 lie just outside the range 1 to 8. The count has to be judged before the
    // buffers are read, because colors has two entries and 9 would run past them. In the second
    // row a single texture colour is valid and only the screen depth makes it fail.
    const Case cases[] = {
        {2, {colorA, screen}, depthA, "You're trying to mix color buffers from RenderTexture and from screen."},
        {1, {colorA, colorA}, screen, "You're trying to mix color and depth buffers from RenderTexture and from screen."},
        {2, {colorA, colorSmall}, depthA, "Camera.SetTargetBuffers can only accept RenderBuffers with same size."},
        {0, {colorA, colorA}, depthA, "Camera.SetTargetBuffers can only accept 1 to 8 color buffers."},
        {9, {colorA, colorA}, depthA, "Camera.SetTargetBuffers can only accept 1 to 8 color buffers."},
    };
    for (const Case& c : cases)
    {
        RenderingLogCapture log;
        camera.SetTargetBuffersScript(c.count, c.colors, &c.depth);
        EXPECT_EQ(1, log.Count(c.error)) << c.error;
        // Count, both colours and depth are checked together, so a refusal that had already
        // replaced part of the set would show.
        EXPECT_EQ(2, camera.GetTargetColorBufferCount());
        EXPECT_EQ(a.GetColorSurfaceHandle().object, camera.GetTargetColorBuffers()[0].object);
        EXPECT_EQ(b.GetColorSurfaceHandle().object, camera.GetTargetColorBuffers()[1].object);
        EXPECT_EQ(a.GetDepthSurfaceHandle().object, camera.GetTargetDepthBuffer().object);
    }
}

TEST_F(CameraComponent, DestroyedTargetsFallBackAndForgetTheirTextures)
{
    Camera& camera = Make();
    RenderTexture& a = Texture(16, 16);
    const ScriptingRenderBuffer color = {a.GetInstanceID(), a.GetColorSurfaceHandle().object};
    const ScriptingRenderBuffer depth = {a.GetInstanceID(), a.GetDepthSurfaceHandle().object};
    camera.SetTargetBuffersScript(1, &color, &depth);
    // The camera also remembers which texture each buffer came from; this entry must be filled now
    // for the null checks after the release to mean anything.
    ASSERT_EQ(&a, camera.GetTargetBuffersOriginatedFrom()[0]);
    {
        // The capture ends with this block, so the messages of the second half are counted
        // separately.
        RenderingLogCapture log;
        a.Release();
        EXPECT_EQ(1, log.Count("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!"));
    }
    // Colour and depth came from the same texture, so one release has to clear both.
    EXPECT_EQ(nullptr, camera.GetTargetColorBuffers()[0].object);
    EXPECT_EQ(nullptr, camera.GetTargetDepthBuffer().object);
    // The texture pointers go too, so the released texture never becomes a render target.
    for (int i = 0; i < kMaxCameraTargets; ++i)
        EXPECT_EQ(nullptr, camera.GetTargetBuffersOriginatedFrom()[i]);

    RenderTexture& target = Texture(16, 16);
    camera.SetTargetTexture(&target);
    {
        RenderingLogCapture log;
        // The manager is told directly, without destroying the texture, so the target still exists
        // for TearDown to destroy once.
        GetRenderManager().OnRenderTextureDestroyed(&target);
        EXPECT_EQ(1, log.Count("Releasing render texture that is set as Camera.targetTexture!"));
    }
    EXPECT_EQ(nullptr, camera.GetTargetTexture());
    // The camera falls back to a single colour buffer, the count a new camera has.
    EXPECT_EQ(1, camera.GetTargetColorBufferCount());
}

TEST_F(CameraComponent, CopyFromCopiesSettingsAndTargetsButNotOwnedLists)
{
    Camera& source = Make();
    Camera& copy = Make();
    RenderTexture& target = Texture(40, 20);
    source.SetTargetTexture(&target);
    source.SetFov(33.0f);
    source.SetCullingMask(0x5u);
    source.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    // The test holds the first reference itself and drops it at the end.
    RenderingCommandBuffer* buffer = QORVA_NEW(RenderingCommandBuffer, kMemRenderer)();
    // Only the copy gets a buffer. The source has none, so a CopyFrom that took over the source's
    // lists would leave the count at 0 instead of 1.
    copy.AddCommandBuffer(kRenderCameraEventAfterEverything, buffer);

    copy.CopyFrom(source);
    EXPECT_EQ(33.0f, copy.GetFov());
    EXPECT_EQ(0x5u, copy.GetCullingMask());
    EXPECT_EQ(&target, copy.GetTargetTexture());
    EXPECT_EQ(Vector3f(1, 2, 3), copy.GetPosition());
    EXPECT_EQ(1, copy.GetCommandBufferCount());
    // Re-filed with the manager: the copy now draws into a texture.
    const RenderManager::CameraContainer& offscreen = GetRenderManager().GetOffscreenCameras();
    bool found = false;
    // Entries are PPtr references, so the copy is looked up by instance id.
    for (const PPtr<Camera>& entry : offscreen)
        found |= entry.GetInstanceID() == copy.GetInstanceID();
    EXPECT_TRUE(found);
    // The list gives up its reference before the test releases its own.
    copy.RemoveAllCommandBuffers();
    buffer->Release();
}

TEST_F(CameraComponent, CommandBufferListsHoldOneReferencePerEntry)
{
    Camera& camera = Make();
    RenderingCommandBuffer* buffer = QORVA_NEW(RenderingCommandBuffer, kMemRenderer)();
    EXPECT_EQ("Unnamed command buffer", std::string(buffer->GetName().c_str()));
    camera.AddCommandBuffer(kRenderCameraEventBeforeSkybox, buffer);
    camera.AddCommandBuffer(kRenderCameraEventBeforeSkybox, buffer);
    camera.AddCommandBuffer(kRenderCameraEventAfterSkybox, buffer);
    // One reference from creation plus one for each of the three entries, although two of them are
    // the same buffer at the same event.
    EXPECT_EQ(4, buffer->GetRefCount());
    EXPECT_EQ(3, camera.GetCommandBufferCount());
    camera.RemoveCommandBuffer(kRenderCameraEventBeforeSkybox, buffer);
    // One call removes both entries at that event and drops two references: 4 - 2 = 2. What
    // remains is the creator's and the after-skybox entry's.
    EXPECT_EQ(2, buffer->GetRefCount());
    EXPECT_EQ(0u, camera.GetCommandBuffers(kRenderCameraEventBeforeSkybox).size());

    // Copying lists: both sides own exactly one reference per entry.
    CommandBufferEventLists lightLists(kRenderLightEventCount);
    CommandBufferEventLists split(kRenderLightEventCount);
    lightLists.Add(kRenderLightEventAfterShadowMap, buffer);
    // After the copy the receiving lists hold the original buffer, while the source lists hold a
    // different one with a single reference. Code that keeps a pointer to the buffer must not
    // expect to find it in the source lists afterwards.
    split.CopyFrom(lightLists);
    EXPECT_EQ(buffer, split.Get(kRenderLightEventAfterShadowMap)[0]);
    EXPECT_NE(buffer, lightLists.Get(kRenderLightEventAfterShadowMap)[0]);
    EXPECT_EQ(1, lightLists.Get(kRenderLightEventAfterShadowMap)[0]->GetRefCount());
    lightLists.RemoveAll();
    split.RemoveAll();
    camera.RemoveAllCommandBuffers();
    // With all lists emptied only the creator's reference is left, so the Release below is the
    // last one.
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release();
}
