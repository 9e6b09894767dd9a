// The state and default behaviour that every device inherits from the base class.
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "TestDevices.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace
{
// Element i holds i + 1, so the sixteen values all differ and a swapped, moved or skipped element
// shows up in a comparison.
Matrix4x4f Counting()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i + 1);
    return m;
}

// Takes the expected values by reference to an array of exactly 16, so a table of another size
// does not compile. The checks are non-fatal: a wrong matrix reports each differing element, not
// just the first.
void ExpectMatrix(const float (&expected)[16], const Matrix4x4f& actual, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], actual[i]) << what << " element " << i;
}

Matrix4x4f Translation(float x, float y, float z)
{
    // With column-major storage, elements 12 to 14 are the top three entries of the fourth column,
    // where a translation sits. The rest stays identity.
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}
}  // namespace

TEST(GfxDeviceBase, DeviceProjectionConvertsDepthAndFlipsY)
{
    // Column-major storage; rows of Counting() are (1 5 9 13), (2 6 10 14), (3 7 11 15), (4 8 12 16).
    struct Case
    {
        const char* what;
        Matrix4x4f input;
        bool openGL;
        bool invertY;
        float expected[16];
    };
    // The OpenGL case also asks for invertY and still expects its input back, so openGL takes
    // precedence over the flip. The counting cases have no zeros, so they show that whole rows are
    // converted, which the identity cases cannot.
    const Case cases[] = {
        {"identity", Matrix4x4f(Matrix4x4f::kIdentity), false, false,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1}},
        {"identity inverted", Matrix4x4f(Matrix4x4f::kIdentity), false, true,
         {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1}},
        {"OpenGL unchanged", Counting(), true, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"counting", Counting(), false, false,
         {1, 2, 3.5f, 4, 5, 6, 7.5f, 8, 9, 10, 11.5f, 12, 13, 14, 15.5f, 16}},
        {"counting inverted", Counting(), false, true,
         {1, -2, 3.5f, 4, 5, -6, 7.5f, 8, 9, -10, 11.5f, 12, 13, -14, 15.5f, 16}},
    };
    BaseTestDevice device;
    for (const Case& c : cases)
    {
        // The device converts the matrix in place, so each case works on a copy of its constant
        // input.
        Matrix4x4f m = c.input;
        device.CalculateDeviceProjectionMatrix(m, c.openGL, c.invertY);
        ExpectMatrix(c.expected, m, c.what);
    }
}

// The flip has to follow the flag's state, not the number of calls. A setter that negated on each
// call would undo itself on the second true.
TEST(GfxDeviceBase, InvertProjectionFlipsTheDeviceProjectionOnce)
{
    CapsScope caps;
    BaseTestDevice device;
    device.SetProjectionMatrix(Counting());
    // Held by value, so that it still has the unflipped matrix after the device's own one changes.
    const Matrix4x4f before = device.GetDeviceProjectionMatrix();
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams)[0]);

    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& inverted = device.GetDeviceProjectionMatrix();
    // Only elements 5 and 13 change sign here. Elements 1 and 9 are in the same row and are not
    // zero with this input, yet they are expected to stay as they were, unlike in
    // CalculateDeviceProjectionMatrix, which negates the whole row.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i == 5 || i == 13 ? -before[i] : before[i], inverted[i]) << i;
    // The first component of the projection parameters carries the flip as a sign: 1 for normal,
    // -1 for inverted.
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams)[0]);

    device.SetInvertProjectionMatrix(false);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], device.GetDeviceProjectionMatrix()[i]) << i;
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams)[0]);
    // The projection as set is kept unconverted.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(float(i + 1), device.GetProjectionMatrix()[i]);
}

TEST(GfxDeviceBase, ViewMatrixResetsWorldAndDerivesInverseAndViewProjection)
{
    CapsScope caps;
    GetGraphicsCapabilities().usesOpenGLTextureCoords = true;  // projection stored as given
    BaseTestDevice device;
    Matrix4x4f proj(Matrix4x4f::kIdentity);
    // Scaling only x makes the product order visible: projection * view puts 2 * 1 = 2 in element
    // 12, while view * projection would leave 1 there.
    proj.Get(0, 0) = 2.0f;
    device.SetProjectionMatrix(proj);
    // Set before the view on purpose: SetViewMatrix has to throw this world matrix away, and the
    // identity check below would prove nothing without it.
    device.SetWorldMatrix(Translation(9, 9, 9));
    const Matrix4x4f view = Translation(1, 2, 3);
    device.SetViewMatrix(view);

    EXPECT_TRUE(MatricesApproximatelyEqual(Matrix4x4f::identity, device.GetWorldMatrix()));
    EXPECT_TRUE(MatricesApproximatelyEqual(view, device.GetWorldViewMatrix()));
    // Once the view is set and the world-view matrix read, neither the world nor the view is still
    // marked as changed.
    EXPECT_EQ(0u, device.GetTransformDirtyFlags() & (kWorldDirty | kViewDirty));
    const Matrix4x4f inverse(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatInvView));
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(-1, -2, -3), inverse));
    // Column-major: x scale 2 in element 0, and in elements 12 to 14 the view translation (1, 2,
    // 3) after the projection, giving (2, 2, 3).
    const float viewProj[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 2, 3, 1};
    ExpectMatrix(viewProj, Matrix4x4f(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj)), "VP");

    // A world matrix set after the view is kept and combined with it: z is 3 + 1 = 4. The dirty
    // flag is checked before the combined matrix is asked for.
    device.SetWorldMatrix(Translation(0, 0, 1));
    EXPECT_NE(0u, device.GetTransformDirtyFlags() & kWorldDirty);
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(1, 2, 4), device.GetWorldViewMatrix()));
}

// The bit with value 4 decides: 4 (100) and 6 (110) have it, 0 and 3 (011) do not. True and false
// alternate, so a flag left over from the previous case would fail.
TEST(GfxDeviceBase, WorldMatrixTypeSetsTheWindingFromTheOddNegativeScaleBit)
{
    BaseTestDevice device;
    const struct
    {
        uint32_t type;
        bool odd;
    } cases[] = {{4, true}, {0, false}, {6, true}, {3, false}};
    for (const auto& c : cases)
    {
        // The type doubles as the x translation, which gives each case its own matrix and shows
        // that the matrix is stored together with the type.
        device.SetWorldMatrixAndType(Translation(c.type, 0, 0), c.type);
        EXPECT_EQ(c.odd, device.oddNegativeScale) << c.type;
        EXPECT_EQ(float(c.type), device.GetWorldMatrix()[12]);
    }
}

// Eye index 2 shares its storage with eye 0. The view-projection matrix can be read per eye but
// not set, because it is derived from the other two; rejected calls log an error and leave the
// stored matrices alone.
TEST(GfxDeviceBase, StereoMatricesPerEyeWithDerivedViewProjection)
{
    CapsScope caps;
    GetGraphicsCapabilities().usesOpenGLTextureCoords = true;
    BaseTestDevice device;
    LogCollector log;
    Matrix4x4f proj(Matrix4x4f::kIdentity);
    proj.Get(1, 1) = 3.0f;
    device.SetStereoMatrix(1, kStereoMatrixProj, proj);
    device.SetStereoMatrix(1, kStereoMatrixView, Translation(1, 0, 0));
    device.SetStereoMatrix(2, kStereoMatrixView, Translation(5, 0, 0));  // the mono eye is eye 0
    device.SetStereoMatrix(0, kStereoMatrixInvProj, Translation(0, 7, 0));

    EXPECT_EQ(5.0f, device.GetStereoMatrix(0, kStereoMatrixView)[12]);
    EXPECT_EQ(5.0f, device.GetStereoMatrix(2, kStereoMatrixView)[12]);
    EXPECT_EQ(1.0f, device.GetStereoMatrix(1, kStereoMatrixView)[12]);
    EXPECT_EQ(7.0f, device.GetStereoMatrix(0, kStereoMatrixInvProj)[13]);
    // Eye 1 has a y scale of 3 and a view translation of 1 in x. The product keeps 3 at row 1,
    // column 1, and 1 at row 0, column 3, since x is not scaled.
    const Matrix4x4f& viewProj = device.GetStereoMatrix(1, kStereoMatrixViewProj);
    EXPECT_EQ(3.0f, viewProj.Get(1, 1));
    EXPECT_EQ(1.0f, viewProj.Get(0, 3));
    EXPECT_TRUE(log.Get().empty());

    // Copied before the rejected calls, to show that they change nothing. At this point it holds
    // the translation by 5 that was set through index 2.
    const Matrix4x4f before = device.GetStereoMatrix(0, kStereoMatrixView);
    device.SetStereoMatrix(0, kStereoMatrixViewProj, Counting());
    // Type 2 is refused by both the setter and the getter, whereas the view-projection type above
    // is refused by the setter alone. That gives two set messages and one get message, in call
    // order.
    device.SetStereoMatrix(0, 2, Counting());
    device.GetStereoMatrix(0, 2);
    const std::vector<std::string> expected = {"Trying to set an unsupported stereo matrix.",
                                               "Trying to set an unsupported stereo matrix.",
                                               "Trying to get an unsupported stereo matrix."};
    EXPECT_EQ(expected, log.Get());
    EXPECT_TRUE(MatricesApproximatelyEqual(before, device.GetStereoMatrix(0, kStereoMatrixView)));
}

// Index 2 is returned unchanged by the getter, but the value in the builtin vector stays within 0
// and 1, so 2 gives 1.
TEST(GfxDeviceBase, StereoEyeIndexSetsItsBuiltinVector)
{
    BaseTestDevice device;
    const int eyes[] = {1, 0, 2};
    const float expected[] = {1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        device.SetStereoEyeIndex(eyes[i]);
        EXPECT_EQ(eyes[i], device.GetStereoEyeIndex());
        EXPECT_EQ(expected[i], device.GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex)[0]);
    }
}

TEST(GfxDeviceBase, RenderSurfacesAreAllocatedFilledAndDestroyed)
{
    BaseTestDevice device;
    RenderSurfaceBase* empty = device.AllocRenderSurface(false);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(empty);
    EXPECT_EQ(1, empty->samples);
    EXPECT_FALSE(empty->colorSurface);
    // This reads 16 bytes beyond the base record, so the record that the device allocates must be
    // at least that much larger than RenderSurfaceBase.
    for (size_t i = sizeof(RenderSurfaceBase); i < sizeof(RenderSurfaceBase) + 16; ++i)
        EXPECT_EQ(0, bytes[i]) << "the device's own part is zeroed too";
    device.DeallocRenderSurface(empty);

    struct Case
    {
        bool color;
        bool platformSucceeds;
    };
    // Both kinds of surface are tried with the platform call succeeding and failing. Callers get a
    // valid handle either way and can tell failure only from the flags.
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases)
    {
        device.platformSucceeds = c.platformSucceeds;
        RenderSurfaceHandle h = c.color ? device.CreateRenderColorSurface(5, 64, 32, 4, 3, kTexDim2D, 0, 0x10)
                                        : device.CreateRenderDepthSurface(6, 64, 32, 2, kTexDimCUBE, 2, 0x10);
        ASSERT_TRUE(h.IsValid());
        // Kept separately because DestroyRenderSurface empties the handle. After that call only
        // the address is compared, and the record is not read.
        RenderSurfaceBase* rs = h.object;
        EXPECT_EQ(c.color ? 5u : 6u, rs->textureID);
        EXPECT_EQ(64, rs->width);
        EXPECT_EQ(32, rs->height);
        EXPECT_EQ(c.color ? 4 : 2, rs->samples);
        // The depth call takes no volume depth, so its record is expected to hold 1.
        EXPECT_EQ(c.color ? 3 : 1, rs->volumeDepth);
        EXPECT_EQ(c.color ? kTexDim2D : kTexDimCUBE, rs->dim);
        EXPECT_EQ(c.color, rs->colorSurface);
        EXPECT_FALSE(rs->backBuffer);
        // Failure adds the bit 0x40 to the caller's flags: 0x10 | 0x40 = 0x50. The requested bits
        // are kept.
        EXPECT_EQ(c.platformSucceeds ? 0x10u : 0x50u, rs->flags) << "failure is flagged, the record still returned";

        // Cleared for each case, so that exactly one entry has to come from the destroy call
        // below.
        device.destroyedSurfaces.clear();
        device.DestroyRenderSurface(h);
        EXPECT_FALSE(h.IsValid());
        ASSERT_EQ(1u, device.destroyedSurfaces.size());
        EXPECT_EQ(rs, device.destroyedSurfaces[0]);
    }
}

// A back buffer surface survives the call and its handle stays set, so the test still owns the
// record and frees it itself. An empty handle is accepted without effect.
TEST(GfxDeviceBase, DestroyingBackBufferOrEmptySurfaceDoesNothing)
{
    BaseTestDevice device;
    RenderSurfaceBase* back = device.AllocRenderSurface(true);
    back->backBuffer = true;
    RenderSurfaceHandle backHandle(back);
    RenderSurfaceHandle empty;
    device.DestroyRenderSurface(backHandle);
    device.DestroyRenderSurface(empty);
    EXPECT_TRUE(device.destroyedSurfaces.empty());
    EXPECT_EQ(back, backHandle.object);
    device.DeallocRenderSurface(back);
}

// Load and store actions are one-shot: they move into the setup and are reset to 0 on the
// surfaces, so a later bind of the same surfaces does not repeat them.
TEST(GfxDeviceBase, RenderTargetsFromSurfacesTakeLoadAndStoreActionsOnce)
{
    BaseTestDevice device;
    RenderSurfaceBase* colors[2] = {device.AllocRenderSurface(true), device.AllocRenderSurface(true)};
    RenderSurfaceBase* depth = device.AllocRenderSurface(false);
    colors[0]->loadAction = 1;
    colors[0]->storeAction = 2;
    colors[1]->loadAction = 2;
    depth->loadAction = 1;
    depth->storeAction = 1;
    // Mip 3, face 4 and slice 5 all differ, so arguments passed on in the wrong order would be
    // noticed.
    device.SetRenderTargetsFromSurfaces(2, colors, depth, 3, 4, 5, 0x8);

    const GfxRenderTargetSetup& s = device.lastSetup;
    EXPECT_EQ(2, s.colorCount);
    EXPECT_EQ(colors[0], s.color[0]);
    EXPECT_EQ(colors[1], s.color[1]);
    // Slots from the colour count upwards must be null, so that nothing remains from an earlier
    // setup.
    EXPECT_EQ(nullptr, s.color[2]);
    EXPECT_EQ(depth, s.depth);
    EXPECT_EQ(3, s.mipLevel);
    EXPECT_EQ(4, s.cubemapFace);
    EXPECT_EQ(5, s.depthSlice);
    EXPECT_EQ(0x8u, s.flags);
    EXPECT_EQ(1, s.colorLoadActions[0]);
    EXPECT_EQ(2, s.colorStoreActions[0]);
    EXPECT_EQ(2, s.colorLoadActions[1]);
    EXPECT_EQ(1, s.depthLoadAction);
    EXPECT_EQ(1, s.depthStoreAction);
    for (RenderSurfaceBase* rs : {colors[0], colors[1], depth})
    {
        EXPECT_EQ(0, rs->loadAction);
        EXPECT_EQ(0, rs->storeAction);
        device.DeallocRenderSurface(rs);
    }
}

TEST(GfxDeviceBase, BackBufferSurfacesAliasTheGivenRecords)
{
    BaseTestDevice device;
    RenderSurfaceBase* source = device.AllocRenderSurface(true);
    source->width = 800;
    source->height = 600;
    // Marks a byte behind the base part. A clone that copied only sizeof(RenderSurfaceBase) bytes
    // would lose it.
    reinterpret_cast<uint8_t*>(source)[sizeof(RenderSurfaceBase) + 3] = 0x5a;
    // The clone is a record of its own with the texture ID replaced by 77, which is why source and
    // clone are freed separately.
    RenderSurfaceBase* clone = device.CloneRenderSurfaceWithTexture(77, source);
    EXPECT_EQ(800, clone->width);
    EXPECT_EQ(77u, clone->textureID);
    EXPECT_EQ(0x5a, reinterpret_cast<uint8_t*>(clone)[sizeof(RenderSurfaceBase) + 3]) << "the whole record is copied";
    // The active target's size is read from the surface record, so pointing the device at the
    // clone is enough to give 800 by 600.
    device.activeColor = clone;
    EXPECT_EQ(800, device.GetActiveRenderTargetWidth());
    EXPECT_EQ(600, device.GetActiveRenderTargetHeight());
    device.DeallocRenderSurface(source);
    device.DeallocRenderSurface(clone);
}

TEST(GfxDeviceBase, AntiAliasingFitsTheVideoMemoryBudget)
{
    CapsScope caps;
    GraphicsCapabilities& c = GetGraphicsCapabilities();
    struct Case
    {
        float videoMemoryMB;
        bool renderTextures;
        int width, height, a, b, cc, samples;
        int expected;
    };
    // A request that does not fit is lowered until it does. In the second row, 4 samples take (4 +
    // 4) * 4 + 4 = 36 bytes per pixel, and 1920 * 1080 * 36 / 1024 = 72900 KB is within the
    // budget. If nothing fits the result is 0, not 1.
    const Case cases[] = {
        {4096, true, 1920, 1080, 4, 4, 4, 8, 8},  // 137700 KB < budget 262144 KB
        {256, true, 1920, 1080, 4, 4, 4, 8, 4},   // budget 131072 KB: 8 needs 275400, 4 needs 72900
        {4096, true, 1920, 1080, 4, 4, 4, 1, 0},  // a request of 1 means none
        {4096, true, 1920, 1080, 4, 4, 4, 0, 0},
        {32, true, 1920, 1080, 4, 4, 4, 8, 0},    // budget 16384 KB: even 2 samples do not fit
        {4096, false, 1920, 1080, 4, 4, 4, 8, 0}, // no render textures
        {20, true, 64, 64, 4, 4, 1, 4, 4},        // budget min(4096, 10240) KB; 4 samples need 84 KB
    };
    for (const Case& k : cases)
    {
        // The function takes no capabilities as arguments and reads the global ones, so they are
        // set before each call.
        c.videoMemoryMB = k.videoMemoryMB;
        c.hasRenderToTexture = k.renderTextures;
        EXPECT_EQ(k.expected, FitAntiAliasingToVideoMemory(k.width, k.height, k.a, k.b, k.cc, k.samples))
            << k.videoMemoryMB << " MB, " << k.samples << " samples";
    }
}

TEST(GfxDeviceBase, DefaultVertexStreamsGrowToPowersOfTwo)
{
    CapsScope caps;
    BaseTestDevice device;
    struct Case
    {
        int type;
        int vertices;
        int expectedUploads;
        size_t expectedElements;
    };
    // The rows build on each other and must keep their order. No vertices still makes 1 element; 3
    // grows it to 4; 2 fits in those 4, so the upload count stays at 2; 5 grows it to 8.
    const Case cases[] = {{0, 0, 1, 1}, {0, 3, 2, 4}, {0, 2, 2, 4}, {0, 5, 3, 8}};
    for (const Case& c : cases)
    {
        const VertexStreamSource stream = device.GetDefaultVertexBuffer(c.type, c.vertices);
        ASSERT_NE(nullptr, stream.buffer);
        EXPECT_EQ(8u, stream.stride);
        EXPECT_EQ(c.expectedUploads, device.uploadCount) << c.vertices;
        EXPECT_EQ(c.expectedElements * 8, stream.buffer->size) << c.vertices;
    }
    // Each element is two 32-bit words, matching the stride of 8. For type 0 the first word is all
    // ones and the second zero, in every element, including those added by rounding up.
    for (size_t i = 0; i < device.lastUpload.size(); i += 2)
    {
        EXPECT_EQ(0xffffffffu, device.lastUpload[i]);
        EXPECT_EQ(0u, device.lastUpload[i + 1]);
    }

    // Type 1 has a buffer of its own: one vertex uploads just two words, although type 0 has
    // already grown to 8 elements.
    device.GetDefaultVertexBuffer(1, 1);
    ASSERT_EQ(2u, device.lastUpload.size());
    EXPECT_EQ(0x00ff0000u, device.lastUpload[0]);
    EXPECT_EQ(0x000000ffu, device.lastUpload[1]);

    // A second device is needed because the first already holds a filled buffer for type 1 and
    // would not upload it again.
    BaseTestDevice swizzled;
    // Set after the device is constructed, so the flag has to be looked up when the buffer is
    // filled. Swizzling exchanges bytes 0 and 2 of each word: 0x00ff0000 becomes 0x000000ff.
    GetGraphicsCapabilities().needsToSwizzleVertexColors = true;
    swizzled.GetDefaultVertexBuffer(1, 1);
    EXPECT_EQ(0x000000ffu, swizzled.lastUpload[0]);
    EXPECT_EQ(0x00ff0000u, swizzled.lastUpload[1]);
    device.ReleaseSharedResources();
    swizzled.ReleaseSharedResources();
}

// The new y is height - (y + rect height), so 100 - (30 + 50) = 20. A negative result is clipped
// to 0 and its overhang taken off the height: 100 - 110 = -10 leaves 20 - 10 = 10. The height does
// not go below 0, as the last case shows.
TEST(GfxDeviceBase, FlipRectVerticallyTurnsBetweenBottomUpAndTopDown)
{
    struct Case
    {
        RectInt in;
        int height;
        RectInt out;
    };
    const Case cases[] = {{RectInt(0, 0, 10, 20), 100, RectInt(0, 80, 10, 20)},
                          {RectInt(5, 30, 10, 50), 100, RectInt(5, 20, 10, 50)},
                          {RectInt(0, 90, 10, 20), 100, RectInt(0, 0, 10, 10)},  // clipped at the top
                          {RectInt(0, 120, 10, 5), 100, RectInt(0, 0, 10, 0)}};
    for (const Case& c : cases)
    {
        RectInt r = c.in;
        FlipRectVertically(r, c.height);
        EXPECT_EQ(c.out, r) << c.in.y << "+" << c.in.height;
    }
}

TEST(GfxDeviceBase, FrameStatisticsCountSaveAndRestore)
{
    BaseTestDevice device;
    device.AddSetPassCall();
    device.AddSetPassCall();
    device.SaveDrawStats();
    device.AddSetPassCall();
    EXPECT_EQ(3, device.GetFrameStats().stateChanges.setPassCalls);
    // Restoring brings back the count of 2 saved before the third call, so that call no longer
    // counts.
    device.RestoreDrawStats();
    EXPECT_EQ(2, device.GetFrameStats().stateChanges.setPassCalls);
    // A reset clears only the current counters. The saved copy keeps its 2.
    device.ResetFrameStats();
    EXPECT_EQ(0, device.GetFrameStats().stateChanges.setPassCalls);
    EXPECT_EQ(2, device.GetSavedFrameStats().stateChanges.setPassCalls);

    device.BeginFrameStats();
    EXPECT_TRUE(device.GetFrameStats().running);
    device.EndFrameStats();
    EXPECT_FALSE(device.GetFrameStats().running);
    // Begin and end follow each other at once, so the measured time may well be 0.
    EXPECT_GE(device.GetFrameStats().accumulatedTime, 0.0f);
}

TEST(GfxDeviceBase, ScreenMemoryEstimateKeepsNegativeArguments)
{
    ScreenMemoryEstimator estimator;
    EXPECT_EQ(49152, estimator.GetEstimate());
    struct Case
    {
        int width, height, p1, p2, p3, aa;
        int64_t expected;
    };
    // A negative argument keeps the value from the row before, so the order of the rows matters.
    // Per pixel the estimate is (p2 + p3) * samples + p1, with aa 0 counted as one sample. Row 2
    // keeps p1 = p2 = 4 and gives (4 + 2) * 4 + 4 = 28; row 3 changes only p1 and gives 25.
    const Case cases[] = {{100, 10, 4, 4, 4, 0, 100 * 10 * (8 + 4)},
                          {100, 10, -1, -1, 2, 4, 100 * 10 * ((2 + 4) * 4 + 4)},
                          {100, 10, 1, -1, -1, -1, 100 * 10 * ((2 + 4) * 4 + 1)}};
    for (const Case& c : cases)
    {
        estimator.SetScreenParameters(c.width, c.height, c.p1, c.p2, c.p3, c.aa);
        EXPECT_EQ(c.expected, estimator.GetEstimate());
    }
}

// The source gets values chosen to differ from one another, so a field copied into the wrong place
// shows. Matrices, depth bias, eye index, the inside-frame flag and builtin parameters all have to
// arrive in the target.
TEST(GfxDeviceBase, ContextDataIsCopiedFromAnotherDevice)
{
    BaseTestDevice source, target;
    source.SetWorldMatrix(Translation(3, 0, 0));
    source.SetUserBackfaceMode(true);
    source.SetGlobalDepthBias(1.5f, 2.5f);
    source.SetStereoEyeIndex(1);
    source.SetInsideFrame(true);
    source.GetBuiltinParamValues().SetVectorParam(40, 1, 2, 3, 4);
    target.CopyContextDataFrom(source);
    EXPECT_EQ(3.0f, target.GetWorldMatrix()[12]);
    EXPECT_EQ(1.5f, target.GetGlobalDepthBias());
    EXPECT_EQ(2.5f, target.GetGlobalSlopeDepthBias());
    EXPECT_EQ(1, target.GetStereoEyeIndex());
    EXPECT_TRUE(target.IsInsideFrame());
    EXPECT_EQ(3.0f, target.GetBuiltinParamValues().GetVectorParam(40)[2]);
}

TEST(GfxDeviceBase, InvalidateStateResetsBackfaceAndCullOverrides)
{
    // The overrides write straight to the members, which gives the reset something to clear and
    // lets the getters show it.
    struct ModeDevice : BaseTestDevice
    {
        void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
        void SetForceCullMode(int mode) override { m_ForceCullMode = mode; }
    } device;
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(1);
    // The reset is reached through the call made before a plugin renders. Afterwards the backface
    // mode is off and the cull mode is -1, meaning none is forced.
    device.BeforePluginRender();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(-1, device.GetForceCullMode());
}

TEST(GfxDeviceBase, IdsAreUniqueAcrossThreads)
{
    BaseTestDevice device;
    // On one thread the IDs are consecutive, and the first is not 0.
    const TextureID first = device.CreateTextureID();
    EXPECT_EQ(first + 1, device.CreateTextureID());
    EXPECT_NE(0u, first);
    const ComputeBufferID buffer = device.CreateComputeBufferID();
    EXPECT_EQ(buffer + 1, device.CreateComputeBufferID());

    const int kThreads = 4, kPerThread = 2000;
    // Sized before the threads start, so the outer vector does not reallocate while they run. Each
    // thread appends only to its own list, so the lists need no lock, and the ID counter is the
    // only thing contended for.
    std::vector<std::vector<TextureID>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                ids[t].push_back(device.CreateTextureID());
        });
    for (std::thread& t : threads)
        t.join();
    // A set drops duplicates, so the full 4 * 2000 = 8000 entries remain only if no ID was handed
    // out twice. It is filled after all threads have been joined.
    std::set<TextureID> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(size_t(kThreads * kPerThread), all.size());
}

TEST(GfxDeviceBase, SharedDataIsReleasedAtItsLastReference)
{
    // Static because a local class cannot use its function's automatic variables. It is set to 0
    // separately, since a static initialiser would not run again if the test were repeated in the
    // same process.
    static int destroyed;
    destroyed = 0;
    struct Shared : ThreadSharedObject
    {
        ~Shared() override { ++destroyed; }
    };
    BaseTestDevice device;
    Shared* mesh = QORVA_NEW(Shared, kMemVertexData)();
    // A new object starts with one reference, so this makes two: the first release leaves 1 and
    // the second destroys the mesh.
    mesh->AddRef();
    device.ReleaseSharedMeshData(mesh);
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(1, mesh->GetRefCount());
    device.ReleaseSharedMeshData(mesh);
    EXPECT_EQ(1, destroyed);
    // These two objects have a single reference each, so one release destroys each of them: 1 + 1
    // + 1 = 3.
    device.ReleaseSharedTextureData(QORVA_NEW(Shared, kMemTexture)());
    device.ReleaseSharedRendererScene(QORVA_NEW(Shared, kMemTempJobAlloc)());
    EXPECT_EQ(3, destroyed);
}

TEST(GfxDeviceBase, ExecuteAsyncRunsEachCommandOnThisDeviceAfterTheDependency)
{
    // Static so that the local class and the captureless lambdas below can reach them. The flag is
    // atomic because a job sets it while other code may read it.
    static std::vector<std::string> events;
    static std::atomic<bool> dependencyDone;
    events.clear();
    dependencyDone = false;
    struct Command : GfxAsyncCommand
    {
        explicit Command(int id_) : id(id_) {}
        // Logging from the destructor records when the device lets go of a command. The test does
        // not delete the commands itself.
        ~Command() override { events.push_back("release " + std::to_string(id)); }
        int id;
    };
    // A job system that already exists is used and left running; only one created here is
    // destroyed at the end.
    const bool ownJobSystem = !JobSystemExists();
    if (ownJobSystem)
        CreateJobSystem("Gfx Test Jobs", "Gfx Test Worker", 2);
    JobFence dependency;
    ScheduleJobIntoFence(dependency, [](void*) {
        // The delay makes it likely that commands run without waiting for the dependency would
        // find the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dependencyDone = true;
    }, nullptr);

    BaseTestDevice device;
    GfxAsyncCommand* commands[2] = {QORVA_NEW(Command, kMemGfxDevice)(1), QORVA_NEW(Command, kMemGfxDevice)(2)};
    static GfxDevice* expectedDevice;
    expectedDevice = &device;
    device.ExecuteAsync(
        2,
        [](GfxAsyncCommand* command, ThreadSharedObject*) {
            // The test never sets this field, so ExecuteAsync must fill it in before the callback
            // runs.
            EXPECT_EQ(expectedDevice, command->device);
            EXPECT_TRUE(dependencyDone.load()) << "the dependency finished first";
            events.push_back("run " + std::to_string(static_cast<Command*>(command)->id));
        },
        commands, nullptr, dependency);
    // Each command is released before the next one runs, not all together at the end. The log is
    // read straight after the call, so both commands must be finished when ExecuteAsync returns.
    const std::vector<std::string> expected = {"run 1", "release 1", "run 2", "release 2"};
    EXPECT_EQ(expected, events);

    // SyncAsyncJobs waits for every recorded group.
    JobFence later;
    // Lowered before the job is scheduled. Doing it afterwards could overwrite the job's true and
    // fail the check below.
    dependencyDone = false;
    ScheduleJobIntoFence(later, [](void*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dependencyDone = true;
    }, nullptr);
    device.AddAsyncJobGroup(later);
    device.SyncAsyncJobs();
    EXPECT_TRUE(dependencyDone.load());
    if (ownJobSystem)
        DestroyJobSystem();
}

namespace
{
// The callback takes no arguments, so it finds the watched counter through this pointer, which
// must be set before the callback can run.
const int* gReleaseWatchCount = nullptr;
// -1 means that the callback has not run, as a release count starts at 0 and only goes up.
int gReleaseCountSeenByCallback = -1;
void RecordReleaseCountBeforeBuffers() { gReleaseCountSeenByCallback = *gReleaseWatchCount; }
}  // namespace

TEST(GfxDeviceBase, ReleaseBuffersCallbacksRunBeforeAnyBufferLetsItsDataGo)
{
    BaseTestDevice device;
    BaseTestDevice::TestBuffer buffer(kGfxBufferVertex);
    device.LinkBufferToList(&buffer);
    gReleaseWatchCount = &buffer.releaseCount;
    GfxDevice::GetReleaseBuffersCallbacks().Register(RecordReleaseCountBeforeBuffers);
    device.ReleaseBufferData(false);
    // The callback saw 0 while the count is 1 after the call, which proves the order. Had the
    // buffer released first, it would have seen 1.
    EXPECT_EQ(0, gReleaseCountSeenByCallback) << "the callback ran before the buffer released";
    EXPECT_EQ(1, buffer.releaseCount);
    // The callback list belongs to the class, not to this device. Left registered, the callback
    // would run for later tests and read a counter that no longer exists.
    GfxDevice::GetReleaseBuffersCallbacks().Unregister(RecordReleaseCountBeforeBuffers);
    // Put back to -1 so that another call would be noticed: it would store the buffer's count,
    // which is at least 1 by now.
    gReleaseCountSeenByCallback = -1;
    device.ReleaseBufferData(false);
    EXPECT_EQ(-1, gReleaseCountSeenByCallback) << "unregistered";
    // The buffer is a local object, so it is taken off the list before it goes out of scope.
    buffer.listNode.RemoveFromList();
}

TEST(GfxDeviceBase, BufferListsReleaseDataOfAllOrOnlyDynamicBuffers)
{
    BaseTestDevice device;
    BaseTestDevice::TestBuffer staticBuffer(kGfxBufferVertex), dynamicBuffer(kGfxBufferIndex), streamBuffer(kGfxBufferVertex);
    // Usage 1 and 2 both count as dynamic, while the default usage of staticBuffer does not. The
    // stream buffer also goes on a different list, so a release has to walk both.
    dynamicBuffer.usage = 1;
    streamBuffer.usage = 2;
    streamBuffer.listIndex = 1;
    device.LinkBufferToList(&staticBuffer);
    device.LinkBufferToList(&dynamicBuffer);
    // Had the second link added a duplicate entry, the release below would count 2 for this buffer
    // instead of 1.
    device.LinkBufferToList(&dynamicBuffer);  // already at the head: unchanged
    device.LinkBufferToList(&streamBuffer);
    device.ReleaseBufferData(true);
    EXPECT_EQ(0, staticBuffer.releaseCount);
    EXPECT_EQ(1, dynamicBuffer.releaseCount);
    EXPECT_EQ(1, streamBuffer.releaseCount);
    // Passing false releases every linked buffer, static ones included: the static count goes from
    // 0 to 1 and the dynamic one from 1 to 2.
    device.ReleaseBufferData(false);
    EXPECT_EQ(1, staticBuffer.releaseCount);
    EXPECT_EQ(2, dynamicBuffer.releaseCount);
    dynamicBuffer.listNode.RemoveFromList();
    dynamicBuffer.listNode.RemoveFromList();  // unlinked: nothing
    // Only the buffers still linked are reached: the static count rises to 2, and the unlinked one
    // stays at 2.
    device.ReleaseBufferData(false);
    EXPECT_EQ(2, staticBuffer.releaseCount);
    EXPECT_EQ(2, dynamicBuffer.releaseCount);
    staticBuffer.listNode.RemoveFromList();
    streamBuffer.listNode.RemoveFromList();
}
