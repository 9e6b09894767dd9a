// Device matrix scopes, orthographic projections with and without the half-texel shift, whole-pixel
// rectangles and cube-face corners.
#include "RenderingTestSupport.h"

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Rendering/CameraUtil.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Textures/RenderTexture.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
// A null device that keeps its matrices and viewport, with a chosen renderer.
class MatrixDevice : public NullGfxDevice
{
public:
    // The starting viewport of 200 by 100 is what the expected half-texel shifts are worked out
    // from: 0.5 / 200 = 0.0025 across and 0.5 / 100 = 0.005 down.
    explicit MatrixDevice(GfxDeviceRenderer renderer) : m_Viewport(0, 0, 200, 100)
    {
        // The renderer is an inherited member, so it is assigned in the body; a constructor's
        // initialiser list can't name it.
        m_Renderer = renderer;
        m_World.SetIdentity();
        m_View.SetIdentity();
        m_Projection.SetIdentity();
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { m_World = m; }
    void SetViewMatrix(const Matrix4x4f& m) override { m_View = m; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { m_Projection = m; }
    // The getters return references to the live members. A caller that needs the old matrix after
    // a later Set must copy it first.
    const Matrix4x4f& GetWorldMatrix() override { return m_World; }
    const Matrix4x4f& GetViewMatrix() override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() override { return m_Projection; }
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() override { return m_Viewport; }

private:
    Matrix4x4f m_World, m_View, m_Projection;
    RectInt m_Viewport;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}
}  // namespace

// Halves round upwards, as floor(v + 0.5) does: -0.5 becomes 0 and 0.5 becomes 1, while 1.49 stays
// at 1 and -1.7 goes to -2. NaN becomes 0, and a value outside the int range stops at the nearer
// limit, so 3e9 gives INT32_MAX.
TEST(CameraUtil, RectfToRectIntRoundsEdgesToWholePixels)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Rectf in;
        RectInt out;
    };
    const Case cases[] = {
        {Rectf(-1.7f, 2.3f, 4.0f, 3.0f), RectInt(-2, 2, 4, 3)},
        {Rectf(-0.5f, 0.4f, 10.2f, 10.6f), RectInt(0, 0, 10, 11)},
        {Rectf(0.5f, 1.49f, 2.0f, 2.0f), RectInt(1, 1, 2, 2)},
        {Rectf(500, 400, 500, 400), RectInt(500, 400, 500, 400)},
        // A script's NaN or huge rectangle (GL.Viewport): edges and sizes held to the int range.
        {Rectf(kNaN, kNaN, kNaN, kNaN), RectInt(0, 0, 0, 0)},
        {Rectf(0, 0, kInf, 1e20f), RectInt(0, 0, INT32_MAX, INT32_MAX)},
        {Rectf(-kInf, -3e9f, kInf, 6e9f), RectInt(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)},
        {Rectf(3e9f, 0, -kInf, 2), RectInt(INT32_MAX, 0, INT32_MIN, 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, RectfToRectInt(c.in)) << c.in.x << " " << c.in.y;
}

TEST(CameraUtil, FullScreenAndPixelOrthoMatricesShiftOnlyOnHalfTexelDevices)
{
    // The shift follows the capability flag that a device with pixel centres on whole coordinates sets.
    struct HalfTexelFlag
    {
        // Read when the object is built, before the first Set, so it holds the value the process
        // had before this test. The capabilities are shared, and other tests read the same flag.
        bool saved = GetGraphicsCapabilities().usesHalfTexelOffset;
        ~HalfTexelFlag() { GetGraphicsCapabilities().usesHalfTexelOffset = saved; }
        void Set(bool on) { GetGraphicsCapabilities().usesHalfTexelOffset = on; }
    } flag;
    // The plain device is used while the flag is off and the D3D9 one while it is on, so every
    // switch of device below goes with a flag.Set before the next matrix is made.
    MatrixDevice plain(kGfxRendererNull);
    MatrixDevice halfTexel(kGfxRendererD3D9);
    Matrix4x4f expected, actual;
    flag.Set(false);

    expected.SetOrtho(0, 1, 0, 1, -1, 100);
    CalculateFullScreenOrthoMatrix(-1, 100, false, plain, actual);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, actual));

    // 0.5 / 200 to the right; 0.5 / 100 down on the back buffer (no target bound: the back buffer).
    flag.Set(true);
    // Both bounds of an axis move by the same amount, so the scale stays 2 and just the
    // translation changes: x from -1 to -(0.0025 + 1.0025) = -1.005, y from -1 to -(-0.005 +
    // 0.995) = -0.99.
    expected.SetOrtho(0.0025f, 1.0025f, -0.005f, 0.995f, -1, 100);
    CalculateFullScreenOrthoMatrix(-1, 100, false, halfTexel, actual);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, actual));
    // With the third argument true the unshifted matrix is expected, although the flag is still
    // on.
    expected.SetOrtho(0, 1, 0, 1, -1, 100);
    CalculateFullScreenOrthoMatrix(-1, 100, true, halfTexel, actual);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, actual));

    flag.Set(false);
    // Unlike the Calculate function, which fills a matrix passed to it, this one changes the
    // device, so the results are read back from its projection and view.
    LoadFullScreenOrthoMatrix(0.5f, 2.0f, false, plain);
    expected.SetOrtho(0, 1, 0, 1, 0.5f, 2.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, plain.GetProjectionMatrix()));
    EXPECT_TRUE(plain.GetViewMatrix().IsIdentity());

    // Pixel projection: x shifted by half a pixel, y by minus half a pixel on the back buffer.
    const Rectf rect(0, 0, 200, 100);
    // The unshifted pixel matrix is the base for the remaining checks; the shifted ones are
    // derived from it by changing the translation column.
    RectToOrthoMatrix(rect, expected);
    SetupPixelOrthoProjection(rect, plain, true, false);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, plain.GetProjectionMatrix()));
    flag.Set(true);
    SetupPixelOrthoProjection(rect, halfTexel, true, false);
    Matrix4x4f shifted = expected;
    // Moving the input by half a pixel changes the translation by half the axis scale: m00 * (x -
    // 0.5) + m03 equals m00 * x + (m03 - 0.5 * m00). For 200 pixels across a clip range 2 wide,
    // m00 is 0.01 and the change is 0.005, the same as in the full-screen case.
    shifted.Get(0, 3) -= 0.5f * expected.Get(0, 0);
    shifted.Get(1, 3) += 0.5f * expected.Get(1, 1);
    EXPECT_TRUE(MatricesApproximatelyEqual(shifted, halfTexel.GetProjectionMatrix()));
    Matrix4x4f applied = expected;
    // The matrix is edited in place, so a copy goes in. With both flags false the y term is
    // subtracted, the opposite sign to the back-buffer pixel projection above.
    ApplyHalfTexelOffset(halfTexel, applied, false, false);
    // Start again from the unshifted matrix, or the y change of the previous check would be
    // carried into this one.
    shifted = expected;
    shifted.Get(0, 3) -= 0.5f * expected.Get(0, 0);
    shifted.Get(1, 3) -= 0.5f * expected.Get(1, 1);
    EXPECT_TRUE(MatricesApproximatelyEqual(shifted, applied));
}

TEST(CameraUtil, ExtractProjectionPlanesOfTheIdentity)
{
    Plane planes[6];
    ExtractProjectionPlanes(Matrix4x4f(Matrix4x4f::kIdentity), planes);
    // The planes come in pairs for x, y and z, the lower bound before the upper, with normals
    // pointing inwards: a point is inside when dot(normal, p) + d >= 0. For p = (2, 0, 0) the
    // second plane gives -2 + 1 = -1, so the point is outside.
    const float expected[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Vector3f(expected[i][0], expected[i][1], expected[i][2]), planes[i].normal) << i;
        EXPECT_EQ(expected[i][3], planes[i].d) << i;
    }
}

TEST(CameraUtil, MatrixScopeRestoresTheDeviceAndItsClipPlanes)
{
    MatrixDevice device(kGfxRendererNull);
    Matrix4x4f projection;
    projection.SetPerspective(60, 2, 0.3f, 100);
    device.SetWorldMatrix(Translation(1, 2, 3));
    device.SetViewMatrix(Translation(0, 0, -10));
    device.SetProjectionMatrix(projection);
    // This device's setters just store matrices, so the clip planes have to be computed explicitly
    // once all three are in place.
    UpdateDeviceWorldClipPlanes(device);
    // The values are copied out, not kept as pointers, because the update inside the scope writes
    // the same built-in parameters.
    float before[6][4];
    for (int i = 0; i < 6; ++i)
        std::memcpy(before[i], device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i), sizeof(before[i]));
    {
        // The scope saves on construction and restores at the closing brace, so the changes to
        // world, view, projection and planes must all sit inside these braces.
        DeviceMatrixScope scope(device);
        device.SetWorldMatrix(Translation(7, 7, 7));
        LoadFullScreenOrthoMatrix(-1, 100, false, device);
        UpdateDeviceWorldClipPlanes(device);
    }
    // A tolerance of 0 asks for the very same values back. The planes are compared exactly too,
    // with no update call after the scope, so leaving the scope has to bring them back itself.
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(1, 2, 3), device.GetWorldMatrix(), 0));
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(0, 0, -10), device.GetViewMatrix(), 0));
    EXPECT_TRUE(MatricesApproximatelyEqual(projection, device.GetProjectionMatrix(), 0));
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(before[i][k], device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i)[k]);
    {
        // This scope covers less: the view returns to its old value, but the world matrix set
        // inside stays at (9, 9, 9) after the brace.
        DeviceViewProjectionScope scope(device);
        device.SetViewMatrix(Translation(5, 5, 5));
        device.SetWorldMatrix(Translation(9, 9, 9));
    }
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(0, 0, -10), device.GetViewMatrix(), 0));
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(9, 9, 9), device.GetWorldMatrix(), 0));
}

TEST(CameraUtil, CubeFaceCorners)
{
    // Faces run +X, -X, +Y, -Y, +Z, -Z. Within a face the corners follow the usual cube-map
    // coordinates (s, t): (0, 0), (1, 0), (1, 1), (0, 1). On +X, s grows towards -z and t towards
    // -y, so corner 0 is (1, 1, 1) and corner 2 is (1, -1, -1).
    const float table[6][4][3] = {
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}};
    for (int face = 0; face < 6; ++face)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            const float* e = table[face][corner];
            EXPECT_EQ(Vector3f(e[0], e[1], e[2]), GetCubemapFaceCornerDirection(face, corner)) << face << " " << corner;
        }
        // Every corner lies on the face's own axis at +-1.
        const Vector3f& c0 = GetCubemapFaceCornerDirection(face, 0);
        // Two faces share an axis and the even one is positive: face 3 gives axis 1 and sign -1,
        // which is -Y.
        const int axis = face / 2;
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        EXPECT_EQ(sign, axis == 0 ? c0.x : axis == 1 ? c0.y : c0.z);
    }
}

namespace
{
// Records what the cube-face drawing asks of the device.
class CubeFaceDevice : public MatrixDevice
{
public:
    CubeFaceDevice() : MatrixDevice(kGfxRendererNull) {}
    struct Corner
    {
        Vector3f uv;
        Vector3f position;
    };
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        // Just the first colour surface is kept, as a pointer, so the test can compare its
        // identity with the cube's own surface.
        color = setup.color[0];
        mip = setup.mipLevel;
        face = setup.cubemapFace;
    }
    void Clear(uint32_t flags, const ColorRGBAf& colour, float, uint32_t) override
    {
        clearFlags = flags;
        clearColour = colour;
        ++clears;
    }
    // The count is taken during the call because the context empties its properties after the
    // quad; reading the sheet later would give 0.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override { appliedEntries = properties.GetPropertyCount(); }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override
    {
        topology = type;
        // Dropping the old corners here leaves the list with the latest quad alone, so the test's
        // second pass doesn't see the first pass's vertices.
        corners.clear();
    }
    void ImmediateTexCoord(float x, float y, float z) override { uv = Vector3f(x, y, z); }
    // A vertex takes the texture coordinate set last, as in immediate mode, so the coordinate must
    // be sent before its vertex.
    void ImmediateVertex(float x, float y, float z) override { corners.push_back({uv, Vector3f(x, y, z)}); }
    void ImmediateEnd() override { ++quads; }
    void SaveStereoConstants() override { ++saves; }
    void RestoreStereoConstants() override { ++restores; }
    void SetSinglePassStereoMode(SinglePassStereo mode) { m_SinglePassStereo = mode; }

    RenderSurfaceBase* color = nullptr;
    // The mip and face start at values no cube face or level has, so a draw that never set its
    // target can't pass the checks.
    int mip = -1, face = -2, clears = 0, quads = 0, saves = 0, restores = 0;
    uint32_t clearFlags = 0;
    ColorRGBAf clearColour;
    int appliedEntries = -1;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    Vector3f uv;
    std::vector<Corner> corners;
};

// Builds a mipmapped cube on a null device, then puts the caller's device back. The capabilities
// are raised before Create, so that the cube, its mips and its format count as supported.
RenderTexture& NewCubeRenderTexture(int size)
{
    // Static because it stays the thread's current device after the return when there was no
    // previous one, and so must outlive this call.
    static NullGfxDevice nullDevice;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDeviceForCurrentThread(&nullDevice);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.hasMipMappedRenderTextures = caps.hasMipMappedCubeRenderTextures = true;
    caps.supportsRenderTextureFormat[0] = true;
    caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
    caps.maxCubeMapSize = std::max(caps.maxCubeMapSize, 4096);
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetDimension(kTexDimCUBE);
    texture->SetMipMap(true);
    EXPECT_TRUE(texture->Create());
    if (previous != nullptr)
        SetGfxDeviceForCurrentThread(previous);
    return *texture;
}
}  // namespace

// One face quad: the face and mip of the cube are the target, the context's values are applied and
// emptied, and the four corners carry their face directions at the given depth; the full-clear
// preference clears the colour to (1, 0, 0, 0) first, and the half-texel flag loads the shifted
// full-screen projection.
TEST(CameraUtil, CubemapFaceQuadDrawsTheFaceWithItsCornerDirections)
{
    // The cube is made first, since the helper switches the thread's current device while it
    // works.
    RenderTexture& cube = NewCubeRenderTexture(16);
    CubeFaceDevice device;
    // The context built in the loop picks up the thread's current device, so this must come before
    // it.
    SetGfxDeviceForCurrentThread(&device);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const bool savedClears = caps.prefersFullClears, savedHalfTexel = caps.usesHalfTexelOffset;
    for (bool fullClears : {false, true})
    {
        caps.prefersFullClears = fullClears;
        caps.usesHalfTexelOffset = fullClears;
        device.clears = 0;
        // Begin each pass from identity: without the flag the projection must still be identity
        // after the draw, and with it the shifted matrix must have been loaded.
        device.SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device.SetViewport(RectInt(0, 0, 16, 16));
        CubemapFaceDrawContext context;
        EXPECT_EQ(&device, &context.device);
        const float one = 1.0f;
        context.properties.SetFloat(Tinctor::FastPropertyName("_Level"), one);
        DrawCubemapFaceQuad(device, context, &cube, 2, 4, 0.99998474f);
        EXPECT_EQ(cube.GetColorSurfaceHandle().object, device.color);
        EXPECT_EQ(2, device.mip);
        EXPECT_EQ(4, device.face);
        EXPECT_EQ(1, device.appliedEntries) << "the context's values reach the device";
        EXPECT_EQ(0, context.properties.GetPropertyCount()) << "and are emptied after the quad";
        EXPECT_EQ(fullClears ? 1 : 0, device.clears);
        if (fullClears)
        {
            EXPECT_EQ(uint32_t(kGfxClearColor), device.clearFlags);
            EXPECT_EQ(ColorRGBAf(1, 0, 0, 0), device.clearColour);
            Matrix4x4f shifted;
            CalculateFullScreenOrthoMatrix(-1, 100, false, device, shifted);
            EXPECT_TRUE(MatricesApproximatelyEqual(shifted, device.GetProjectionMatrix()));
        }
        else
            EXPECT_TRUE(device.GetProjectionMatrix().IsIdentity()) << "no projection change without the half-texel flag";
        EXPECT_EQ(kPrimitiveQuads, device.topology);
        EXPECT_EQ(1, device.quads);
        // The loop below indexes four corners, so a wrong count has to end the test here.
        ASSERT_EQ(4u, device.corners.size());
        // The quad visits (0, 0), (0, 1), (1, 1), (1, 0), while face corners are numbered (0, 0),
        // (1, 0), (1, 1), (0, 1), hence 0, 3, 2, 1. The second vertex, at (0, 1), takes corner 3
        // of face 4, which is (-1, -1, 1).
        const int order[4] = {0, 3, 2, 1};
        const Vector3f positions[4] = {Vector3f(0, 0, 0.99998474f), Vector3f(0, 1, 0.99998474f), Vector3f(1, 1, 0.99998474f),
                                       Vector3f(1, 0, 0.99998474f)};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(GetCubemapFaceCornerDirection(4, order[i]), device.corners[i].uv) << i;
            EXPECT_EQ(positions[i], device.corners[i].position) << i;
        }
        device.quads = 0;
    }
    caps.prefersFullClears = savedClears;
    caps.usesHalfTexelOffset = savedHalfTexel;

    // The stereo constants are saved and restored only while single-pass stereo is on.
    {
        SinglePassStereoStateScope scope(device);
    }
    EXPECT_EQ(0, device.saves + device.restores);
    device.SetSinglePassStereoMode(1);
    {
        // The inner checks catch the state between the two halves: the save has happened on
        // construction, and the restore waits for the closing brace.
        SinglePassStereoStateScope scope(device);
        EXPECT_EQ(1, device.saves);
        EXPECT_EQ(0, device.restores);
    }
    EXPECT_EQ(1, device.restores);
    // The device is a local, so the thread's pointer to it is cleared before it is destroyed.
    SetGfxDeviceForCurrentThread(nullptr);
}
