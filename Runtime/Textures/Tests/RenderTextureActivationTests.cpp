// Binding render textures, raw surfaces and the back buffer: first binding creates, mip clamping and
// viewports, resolving replaced multisampled targets, one-shot load/store actions, the projection
// flip, release of the active texture; and the temporary pool.

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "RenderTextureTestSupport.h"

namespace
{
// Counts the resolves recorded since the last ClearCalls, so a test that expects an exact number
// clears the record before the step it measures.
int ResolveCount(const RenderTargetTestDevice& device) { return int(device.CallsOf(kGfxOp_ResolveColorSurface).size()); }
}  // namespace

// A texture is bound first so that the later failure has something to displace: the back buffer
// must be seen to come back, not merely to have stayed bound.
TEST_F(RenderTextureTest, FirstBindingCreatesAndFailedCreationBindsTheBackBuffer)
{
    RenderTexture* texture = New(64, 32);
    EXPECT_FALSE(texture->IsCreated());
    RenderTexture::SetActive(texture);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    EXPECT_EQ(texture->GetColorSurfaceHandle().object, device.m_Bound.color[0]);
    EXPECT_EQ(texture->GetDepthSurfaceHandle().object, device.m_Bound.depth);
    EXPECT_EQ((RectInt{0, 0, 64, 32}), device.m_LastViewport);
    // Comparing the whole list also proves that the flip was sent once. The fixture turns OpenGL
    // texture coordinates off, which is why a texture target asks for an inverted projection.
    EXPECT_EQ((std::vector<std::string>{"SetInvertProjectionMatrix(true)"}), device.CallsOf(kGfxOp_SetInvertProjectionMatrix));

    RenderTexture* broken = New(0, 0);
    // New has already run AwakeFromLoad, and LoadingClampsTheSettings shows loading raise a width
    // of 0 to 1. Setting 0 again afterwards makes sure that Create meets a size it must refuse.
    broken->SetWidth(0);
    device.ClearCalls();
    RenderTexture::SetActive(broken);
    EXPECT_FALSE(broken->IsCreated());
    EXPECT_EQ(&device.m_Color, device.m_Bound.color[0]);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    EXPECT_EQ((std::vector<std::string>{"SetInvertProjectionMatrix(false)"}), device.CallsOf(kGfxOp_SetInvertProjectionMatrix));
    // No rendering camera: the back buffer's viewport is the whole screen.
    EXPECT_EQ((RectInt{0, 0, 1280, 720}), device.m_LastViewport);
    // With this flag RenderingRect succeeds and supplies 10, 20, 300, 200, so the same back buffer
    // now gets the camera's rectangle instead of the screen's.
    gCameraRendering = true;
    RenderTexture::SetBackbufferActive();
    EXPECT_EQ((RectInt{10, 20, 300, 200}), device.m_LastViewport);
}

// A requested level is brought into the range the texture has, and the viewport becomes that
// level's size. A 256 x 256 texture with mips has levels 0 to 8, so a request for 20 binds 8 with
// a 1 x 1 viewport, and level 3 gives 256 >> 3 = 32.
TEST_F(RenderTextureTest, MipLevelsAreClampedAndSetTheViewport)
{
    struct MipCase
    {
        bool mips;
        int requested, bound;
        RectInt viewport;
    };
    const MipCase cases[] = {
        {false, 5, 0, {0, 0, 256, 256}},
        {true, 9, 8, {0, 0, 1, 1}},
        {true, 3, 3, {0, 0, 32, 32}},
        {true, 20, 8, {0, 0, 1, 1}},
        {true, -2, 0, {0, 0, 256, 256}},
    };
    for (const MipCase& c : cases)
    {
        SCOPED_TRACE(c.requested);
        // Each case takes a new texture because the mip setting is refused once a texture has been
        // created, and SetActive creates it.
        RenderTexture* texture = New(256, 256, 0, 0);
        texture->SetMipMap(c.mips);
        RenderTexture::SetActive(texture, c.requested, -1, 0, 0);
        EXPECT_EQ(c.bound, device.m_Bound.mipLevel);
        EXPECT_EQ(c.viewport, device.m_LastViewport);
    }
    // Flag 0x1 leaves the viewport alone.
    device.m_LastViewport = RectInt(1, 2, 3, 4);
    RenderTexture::SetActive(New(16, 16), 0, -1, 0, kFlagDontSetViewport);
    EXPECT_EQ((RectInt{1, 2, 3, 4}), device.m_LastViewport);
}

// A resolve is due when a multisampled target stops being bound, not when it becomes bound. The
// steps therefore alternate between the two textures, and the record is cleared where a count has
// to start from zero.
TEST_F(RenderTextureTest, ReplacedMultisampledTargetsResolveOncePerRebind)
{
    RenderTexture* msaa = New(64, 64);
    msaa->SetAntiAliasing(4);
    RenderTexture* other = New(64, 64);
    RenderTexture::SetActive(msaa);
    ASSERT_TRUE(msaa->GetResolvedColorSurfaceHandle().IsValid());
    EXPECT_EQ(0, ResolveCount(device));

    RenderTexture::SetActive(msaa);  // stays bound: nothing to resolve
    EXPECT_EQ(0, ResolveCount(device));
    RenderTexture::SetActive(msaa, 0, -1, 0, kFlagForceResolve);
    EXPECT_EQ(1, ResolveCount(device));
    EXPECT_EQ(0x8u, device.m_Bound.flags);

    device.ClearCalls();
    RenderTexture::SetActive(other);  // replaced: resolved once
    EXPECT_EQ(1, ResolveCount(device));
    // Puts the multisampled texture back so that the next binding replaces it again, this time
    // with the resolve suppressed.
    RenderTexture::SetActive(msaa);
    device.ClearCalls();
    RenderTexture::SetActive(other, 0, -1, 0, kFlagDontResolve);
    EXPECT_EQ(0, ResolveCount(device));
    EXPECT_EQ(0x20u, device.m_Bound.flags);

    // Binding flags map onto the setup's flags.
    struct FlagCase
    {
        uint32_t flags, setup;
    };
    // The first three cases pin single bits. The last sets them together with 0x2 and 0x20: 0x4,
    // 0x8 and 0x10 give 0x1 | 0x2 | 0x10 = 0x13, and the remaining 0x28 is the pair 0x8 and 0x20
    // seen above for the forced and the suppressed resolve.
    for (const FlagCase& c : {FlagCase{0x4, 0x1}, FlagCase{0x8, 0x2}, FlagCase{0x10, 0x10}, FlagCase{0x3E, 0x3B}})
    {
        RenderTexture::SetActive(other, 0, -1, 0, c.flags);
        EXPECT_EQ(c.setup, device.m_Bound.flags) << c.flags;
    }
}

// Actions are left on the surface objects, and the next SetActive moves them into the setup and
// puts the surfaces back to 0. A second binding must therefore see 0 again.
TEST_F(RenderTextureTest, PendingLoadAndStoreActionsAreUsedOnce)
{
    RenderTexture* texture = New(32, 32);
    ASSERT_TRUE(texture->Create());
    texture->GetColorSurfaceHandle().object->storeAction = 1;
    texture->GetColorSurfaceHandle().object->loadAction = 1;
    texture->GetDepthSurfaceHandle().object->storeAction = 1;
    RenderTexture::SetActive(texture);
    EXPECT_EQ(1, device.m_Bound.colorStoreActions[0]);
    EXPECT_EQ(1, device.m_Bound.colorLoadActions[0]);
    EXPECT_EQ(1, device.m_Bound.depthStoreAction);
    EXPECT_EQ(0, texture->GetColorSurfaceHandle().object->storeAction);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(0, device.m_Bound.colorStoreActions[0]);
    EXPECT_EQ(0, device.m_Bound.depthStoreAction);
    // Forced "don't care" loads.
    texture->GetColorSurfaceHandle().object->loadAction = 1;
    // The load action 1 left on the colour surface loses to the flags: both loads arrive as 2.
    RenderTexture::SetActive(texture, 0, -1, 0, kFlagDontRestoreColor | kFlagDontRestoreDepth);
    EXPECT_EQ(2, device.m_Bound.colorLoadActions[0]);
    EXPECT_EQ(2, device.m_Bound.depthLoadAction);
}

// Nine targets are offered where eight are bound: the excess is dropped and the call still returns
// true, so slot 7 is the last one filled.
TEST_F(RenderTextureTest, SurfaceBindingCapsTheColourCountAndOpenGLNeverInverts)
{
    RenderTexture* textures[9];
    RenderSurfaceHandle colors[9];
    for (int i = 0; i < 9; ++i)
    {
        textures[i] = New(16, 16);
        ASSERT_TRUE(textures[i]->Create());
        colors[i] = textures[i]->GetColorSurfaceHandle();
    }
    // Set before the binding, which reads it to choose the projection; TearDown puts the saved
    // capabilities back.
    GetGraphicsCapabilities().usesOpenGLTextureCoords = true;
    EXPECT_TRUE(RenderTexture::SetActive(9, colors, textures[0]->GetDepthSurfaceHandle(), textures, 0, -1, 0, 0));
    EXPECT_EQ(8, device.m_Bound.colorCount);
    EXPECT_EQ(textures[7], RenderTexture::GetActive(7));
    EXPECT_EQ((std::vector<std::string>{"SetInvertProjectionMatrix(false)"}), device.CallsOf(kGfxOp_SetInvertProjectionMatrix));
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureBindsTheBackBufferFirst)
{
    RenderTexture* texture = New(32, 32);
    RenderTexture::SetActive(texture);
    Log().clear();
    texture->Release();
    EXPECT_EQ(1u, LogCount("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(&device.m_Color, device.m_Bound.color[0]);
    EXPECT_FALSE(texture->IsCreated());

    RenderTexture* a = New(8, 8);
    RenderTexture* b = New(8, 8);
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
}

// Two samples give the texture three surfaces: multisampled colour, resolved colour and depth. The
// counts follow from that: 3 for a full discard, 1 when colour is switched off.
TEST_F(RenderTextureTest, DiscardResolveAndRestoreTouchTheSurfacesInOrder)
{
    RenderTexture* texture = New(32, 32);
    texture->SetAntiAliasing(2);
    ASSERT_TRUE(texture->Create());
    device.ClearCalls();
    texture->DiscardContents();
    EXPECT_EQ(3u, device.CallsOf(kGfxOp_DiscardContents).size());
    device.ClearCalls();
    texture->DiscardContents(false, true);
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_DiscardContents).size());
    device.ClearCalls();
    // Without a texture there is no resolved surface to add, so the count is one colour and one
    // depth surface.
    RenderTexture::DiscardContentsOfSurfaces(nullptr, true, true);
    EXPECT_EQ(2u, device.CallsOf(kGfxOp_DiscardContents).size());
    texture->ResolveAntiAliasedSurface();
    EXPECT_EQ(1, ResolveCount(device));
    texture->MarkRestoreExpected();
    EXPECT_EQ(3u, device.CallsOf(kGfxOp_MarkSurfaceRestoreExpected).size());

    RenderTexture* grab = New(100, 50);
    device.ClearCalls();
    // The rectangle is fitted to the 100 x 50 texture: x rises from -10 to 0, y stays 5, and 300 x
    // 300 shrinks to 100 x 50. The grab also creates the texture.
    grab->GrabPixels(-10, 5, 300, 300);
    EXPECT_TRUE(grab->IsCreated());
    ASSERT_EQ(1u, device.CallsOf(kGfxOp_GrabIntoRenderTexture).size());
    EXPECT_NE(std::string::npos, device.CallsOf(kGfxOp_GrabIntoRenderTexture)[0].find(", 0, 5, 100, 50)"));
}

// --- temporary pool ---

TEST_F(RenderTextureTest, PoolSizesFromTheCameraAndRefusals)
{
    TempBufferPool pool;
    struct SizeCase
    {
        int width, height;
        uint32_t flags;
        int antiAliasing;
        bool camera;
        int expectWidth, expectHeight;  // 0: null
    };
    // A size of 0 takes the camera's 1280 x 720 and -2 divides it by 2. One missing side is enough
    // to replace both, so 256 x 0 also gives 1280 x 720. Without a camera such a request yields
    // null. A cube must be square, and 3 samples are refused.
    const SizeCase cases[] = {
        {0, 0, 0, 1, true, 1280, 720},   {-2, -2, 0, 1, true, 640, 360},   {256, 0, 0, 1, true, 1280, 720},
        {0, 0, 0, 1, false, 0, 0},       {0, 0, TempBufferPool::kTempBufferCube, 1, true, 0, 0},
        {256, 128, TempBufferPool::kTempBufferCube, 1, true, 0, 0},
        {256, 256, TempBufferPool::kTempBufferCube, 1, true, 256, 256},
        {64, 64, 0, 3, true, 0, 0},
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flags " << c.flags << " aa " << c.antiAliasing);
        gHasCamera = c.camera;
        Log().clear();
        RenderTexture* texture = pool.GetTempBuffer(c.width, c.height, 0, 0, c.flags, 0, 0, c.antiAliasing);
        // Refusals too are silent: the caller learns of them from the null alone.
        EXPECT_TRUE(Log().empty());
        if (c.expectWidth == 0)
        {
            EXPECT_EQ(nullptr, texture);
            continue;
        }
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.expectWidth, texture->GetWidth());
        EXPECT_EQ(c.expectHeight, texture->GetHeight());
        EXPECT_EQ(c.flags & 1 ? kTexDimCUBE : kTexDim2D, texture->GetDimension());
        EXPECT_TRUE(texture->IsCreated());
        EXPECT_EQ(61, texture->GetHideFlags());
    }
    pool.ReleaseAll();
}

TEST_F(RenderTextureTest, PoolReusesNamesAndAgesTextures)
{
    TempBufferPool pool;
    RenderTexture* first = pool.GetTempBuffer(128, 64, 2, 0, 0, 0, 0, 1);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("TempBuffer 1 128x64", first->GetName());
    // Kept because the pointer dangles once the pool destroys the texture, while IDToPointer then
    // answers null.
    const int id = first->GetInstanceID();
    pool.ReleaseTempBuffer(first);
    first->SetFilterMode(0);
    EXPECT_EQ(first, pool.GetTempBuffer(128, 64, 2, 0, 0, 0, 0, 1));
    EXPECT_EQ(1, first->GetFilterMode());  // settings reset on reuse
    RenderTexture* second = pool.GetTempBuffer(128, 64, 2, 0, 0, 0, 0, 2);
    ASSERT_NE(first, second);
    EXPECT_STREQ("TempBuffer 2 128x64", second->GetName());
    // A script request is created on first use and carries the flag on reuse.
    RenderTexture* script = pool.GetTempBuffer(32, 32, 0, 0, TempBufferPool::kTempBufferCreatedFromScript, 0, 0, 1);
    EXPECT_FALSE(script->IsCreated());
    pool.ReleaseTempBuffer(script);
    EXPECT_EQ(script, pool.GetTempBuffer(32, 32, 0, 0, TempBufferPool::kTempBufferCreatedFromScript, 0, 0, 1));
    EXPECT_TRUE(script->GetCreatedFromScript());
    EXPECT_EQ(3u, pool.GetInUseCount());

    // Released in this frame, destroyed by the 16th collection after it.
    pool.ReleaseTempBuffer(first);
    // The argument is the number of collections a free texture outlives: with 15, the first
    // fifteen calls keep it and the sixteenth destroys it. With 0, used further down, the next
    // call does.
    for (int frame = 1; frame <= 15; ++frame)
        pool.GarbageCollect(15);
    EXPECT_NE(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(1u, pool.GetFreeCount());
    pool.GarbageCollect(15);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(0u, pool.GetFreeCount());

    // Giving back twice, or a texture the pool never gave out.
    pool.ReleaseTempBuffer(second);
    Log().clear();
    pool.ReleaseTempBuffer(second);
    RenderTexture* foreign = New(8, 8);
    pool.ReleaseTempBuffer(foreign);
    EXPECT_EQ(2u, LogCount("Attempting to release RenderTexture that were not gotten as a temp buffer"));

    // A free texture destroyed elsewhere is passed over; collection 0 destroys every free texture.
    DestroySingleObject(second);
    // The request matches second, whose free entry now has no object behind it. The pool makes a
    // new texture, numbered 4 because the counter runs over its creations: first, second, script,
    // third.
    RenderTexture* third = pool.GetTempBuffer(128, 64, 2, 0, 0, 0, 0, 2);
    EXPECT_STREQ("TempBuffer 4 128x64", third->GetName());
    pool.ReleaseTempBuffer(third);
    pool.GarbageCollect(0);
    EXPECT_EQ(0u, pool.GetFreeCount());
    pool.ReleaseAll();
    EXPECT_EQ(0u, pool.GetInUseCount());
}

TEST_F(RenderTextureTest, GlobalPoolEmptiesAfterSingleSceneLoadsAndBeforeObjectsAreDestroyed)
{
    // The pool is shared by the whole process, so it is made anew to start the counts below from
    // zero.
    DestroyTempBufferPool();
    CreateTempBufferPool();
    TempBufferPool& pool = GetTempBufferPool();
    RenderTexture* kept = pool.GetTempBuffer(64, 64, 0, 0, 0, 0, 0, 1);
    RenderTexture* given = pool.GetTempBuffer(32, 32, 0, 0, 0, 0, 0, 1);
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, given);
    const int keptID = kept->GetInstanceID(), givenID = given->GetInstanceID();
    pool.ReleaseTempBuffer(given);

    // A scene integrated in single mode: every free texture goes, those in use stay.
    GlobalCallbacks::Get().sceneIntegratedCallbacks.Invoke();
    EXPECT_EQ(nullptr, Object::IDToPointer(givenID));
    EXPECT_EQ(kept, Object::IDToPointer(keptID));
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(1u, pool.GetInUseCount());

    // The engine about to destroy its objects: the pool destroys its own first.
    GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.Invoke();
    EXPECT_EQ(nullptr, Object::IDToPointer(keptID));
    EXPECT_EQ(0u, pool.GetInUseCount());

    // Destroying the pool releases what it holds and leaves no callback behind.
    RenderTexture* last = GetTempBufferPool().GetTempBuffer(16, 16, 0, 0, 0, 0, 0, 1);
    const int lastID = last->GetInstanceID();
    DestroyTempBufferPool();
    EXPECT_EQ(nullptr, Object::IDToPointer(lastID));
    // Taken with the pool gone, this is the baseline: invoking the callbacks without a pool must
    // not change the count, and creating a pool adds exactly one registration.
    const uint32_t sceneCallbacks = GlobalCallbacks::Get().sceneIntegratedCallbacks.GetNumRegistered();
    GlobalCallbacks::Get().sceneIntegratedCallbacks.Invoke();  // nothing to collect, no pool
    EXPECT_EQ(sceneCallbacks, GlobalCallbacks::Get().sceneIntegratedCallbacks.GetNumRegistered());
    CreateTempBufferPool();
    EXPECT_EQ(sceneCallbacks + 1, GlobalCallbacks::Get().sceneIntegratedCallbacks.GetNumRegistered());
    DestroyTempBufferPool();
}
