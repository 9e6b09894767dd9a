// Device matrix scopes, orthographic projections with and without the half-texel shift, whole-pixel
// rectangles and cube-face corners.
#include "RenderingTestSupport.h"

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Rendering/CameraUtil.h"
#include "Shaders/ShaderDeviceTypes.h"

#include <gtest/gtest.h>

namespace
{
// A null device that keeps its matrices and viewport, with a chosen renderer.
class MatrixDevice : public NullGfxDevice
{
public:
    explicit MatrixDevice(GfxDeviceRenderer renderer) : m_Viewport(0, 0, 200, 100)
    {
        m_Renderer = renderer;
        m_World.SetIdentity();
        m_View.SetIdentity();
        m_Projection.SetIdentity();
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { m_World = m; }
    void SetViewMatrix(const Matrix4x4f& m) override { m_View = m; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { m_Projection = m; }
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

TEST(CameraUtil, RectfToRectIntRoundsEdgesToWholePixels)
{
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, RectfToRectInt(c.in)) << c.in.x << " " << c.in.y;
}

TEST(CameraUtil, FullScreenAndPixelOrthoMatricesShiftOnlyOnHalfTexelDevices)
{
    MatrixDevice plain(kGfxRendererNull);
    MatrixDevice halfTexel(kGfxRendererD3D9);
    Matrix4x4f expected, actual;

    expected.SetOrtho(0, 1, 0, 1, -1, 100);
    CalculateFullScreenOrthoMatrix(-1, 100, false, plain, actual);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, actual));

    // 0.5 / 200 to the right; 0.5 / 100 down on the back buffer (no target bound: the back buffer).
    expected.SetOrtho(0.0025f, 1.0025f, -0.005f, 0.995f, -1, 100);
    CalculateFullScreenOrthoMatrix(-1, 100, false, halfTexel, actual);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, actual));
    expected.SetOrtho(0, 1, 0, 1, -1, 100);
    CalculateFullScreenOrthoMatrix(-1, 100, true, halfTexel, actual);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, actual));

    LoadFullScreenOrthoMatrix(0.5f, 2.0f, false, plain);
    expected.SetOrtho(0, 1, 0, 1, 0.5f, 2.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, plain.GetProjectionMatrix()));
    EXPECT_TRUE(plain.GetViewMatrix().IsIdentity());

    // Pixel projection: x shifted by half a pixel, y by minus half a pixel on the back buffer.
    const Rectf rect(0, 0, 200, 100);
    RectToOrthoMatrix(rect, expected);
    SetupPixelOrthoProjection(rect, plain, true, false);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, plain.GetProjectionMatrix()));
    SetupPixelOrthoProjection(rect, halfTexel, true, false);
    Matrix4x4f shifted = expected;
    shifted.Get(0, 3) -= 0.5f * expected.Get(0, 0);
    shifted.Get(1, 3) += 0.5f * expected.Get(1, 1);
    EXPECT_TRUE(MatricesApproximatelyEqual(shifted, halfTexel.GetProjectionMatrix()));
    Matrix4x4f applied = expected;
    ApplyHalfTexelOffset(halfTexel, applied, false, false);
    shifted = expected;
    shifted.Get(0, 3) -= 0.5f * expected.Get(0, 0);
    shifted.Get(1, 3) -= 0.5f * expected.Get(1, 1);
    EXPECT_TRUE(MatricesApproximatelyEqual(shifted, applied));
}

TEST(CameraUtil, ExtractProjectionPlanesOfTheIdentity)
{
    Plane planes[6];
    ExtractProjectionPlanes(Matrix4x4f(Matrix4x4f::kIdentity), planes);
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
    UpdateDeviceWorldClipPlanes(device);
    float before[6][4];
    for (int i = 0; i < 6; ++i)
        std::memcpy(before[i], device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i), sizeof(before[i]));
    {
        DeviceMatrixScope scope(device);
        device.SetWorldMatrix(Translation(7, 7, 7));
        LoadFullScreenOrthoMatrix(-1, 100, false, device);
        UpdateDeviceWorldClipPlanes(device);
    }
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(1, 2, 3), device.GetWorldMatrix(), 0));
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(0, 0, -10), device.GetViewMatrix(), 0));
    EXPECT_TRUE(MatricesApproximatelyEqual(projection, device.GetProjectionMatrix(), 0));
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(before[i][k], device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i)[k]);
    {
        DeviceViewProjectionScope scope(device);
        device.SetViewMatrix(Translation(5, 5, 5));
        device.SetWorldMatrix(Translation(9, 9, 9));
    }
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(0, 0, -10), device.GetViewMatrix(), 0));
    EXPECT_TRUE(MatricesApproximatelyEqual(Translation(9, 9, 9), device.GetWorldMatrix(), 0));
}

TEST(CameraUtil, CubeFaceCorners)
{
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
        const int axis = face / 2;
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        EXPECT_EQ(sign, axis == 0 ? c0.x : axis == 1 ? c0.y : c0.z);
    }
}
