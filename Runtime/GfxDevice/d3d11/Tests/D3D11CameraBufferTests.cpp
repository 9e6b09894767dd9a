// The Direct3D 11 device's camera constant buffers: where each matrix setter writes in the mono and the
// per-eye block, the side-by-side scale and offset they start with, and what the setters refuse.
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

#include <cstring>

using namespace d3d11test;

namespace
{
// Sixteen consecutive values, so a shifted or transposed copy cannot compare equal. Numbered(1)
// holds 1 to 16, with 13, 14 and 15 at elements 12 to 14.
Matrix4x4f Numbered(float first)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.GetPtr()[i] = first + static_cast<float>(i);
    return m;
}

// The offset is in bytes and the count in floats; nothing checks the range, so offset + 4 * count
// must stay within the buffer's size.
std::vector<float> FloatsAt(const D3D11ConstantBuffer* cb, uint32_t offset, int count)
{
    std::vector<float> out(count);
    std::memcpy(out.data(), cb->data + offset, 4 * count);
    return out;
}

std::vector<float> FloatsOf(const Matrix4x4f& m)
{
    return std::vector<float>(m.GetPtr(), m.GetPtr() + 16);
}

// Buffers are found by name and size together, so 1088 has to match the size the device created
// the block with. Both blocks have the same layout size.
const D3D11ConstantBuffer* CameraBlock(D3D11GfxDevice& device, bool perEye)
{
    return device.GetConstantBuffers().Find(Tinctor::FastPropertyName(perEye ? "QorvaStereoGlobals_LeftRight" : "QorvaStereoGlobals").index,
                                            1088);
}
}  // namespace

// The blocks start with the mono scale and offset (1, 1, 0, 0) for both eyes and the side-by-side
// halves in the per-eye block; the eye-index buffers hold 0 and 1.
TEST_F(D3D11Backend, CameraBuffersStartWithTheirScaleAndOffset)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    const D3D11ConstantBuffer* mono = CameraBlock(*d.device, false);
    const D3D11ConstantBuffer* eyes = CameraBlock(*d.device, true);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(eyes, nullptr);
    EXPECT_EQ(FloatsAt(mono, 1056, 8), (std::vector<float>{1, 1, 0, 0, 1, 1, 0, 0}));
    // Eye 0 has its scale and offset at 1056 and eye 1 at 1072. Each eye is half as wide, and eye
    // 1 is moved right by 0.5.
    EXPECT_EQ(FloatsAt(eyes, 1056, 8), (std::vector<float>{0.5f, 1, 0, 0, 0.5f, 1, 0.5f, 0}));
    // 256 floats are the first 1024 bytes, the matrix area in front of the eye positions, which
    // stays zero until a setter runs.
    EXPECT_EQ(FloatsAt(mono, 0, 256), std::vector<float>(256, 0.0f));
    // One block holds the values of both eyes, so both alternates name the same buffer.
    EXPECT_EQ(mono->eyeAlternates[0], eyes);
    EXPECT_EQ(mono->eyeAlternates[1], eyes);
    const D3D11ConstantBuffer* left = d.device->GetConstantBuffers().Find(Tinctor::FastPropertyName("QorvaEyeIndex_Left").index, 16);
    const D3D11ConstantBuffer* right = d.device->GetConstantBuffers().Find(Tinctor::FastPropertyName("QorvaEyeIndex_Right").index, 16);
    ASSERT_TRUE(left && right);
    int32_t l, r;
    std::memcpy(&l, left->data, 4);
    std::memcpy(&r, right->data, 4);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 1);
}

// Each setter's offsets: the camera matrices of the mono buffer, and per eye e the stereo kinds at
// their slot + 64 e (the eye position at 1024 + 16 e).
TEST_F(D3D11Backend, MatrixSettersWriteTheCameraBuffersAtTheirOffsets)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    const D3D11ConstantBuffer* mono = CameraBlock(*d.device, false);
    const D3D11ConstantBuffer* eyes = CameraBlock(*d.device, true);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    Matrix4x4f view = Matrix4x4f::identity;
    // Elements 12 to 14 are the translation of a column-major matrix. With no rotation, the
    // inverse is the same matrix with those three negated, which is what inverseView spells out
    // below.
    view.GetPtr()[12] = 1;
    view.GetPtr()[13] = -2;
    view.GetPtr()[14] = -5;
    d.device->SetProjectionMatrix(projection);
    d.device->SetViewMatrix(view);
    // The device form, independently: depth to 0..1, nothing inverted.
    Matrix4x4f deviceProjection = projection;
    // New z is half of z plus half of w: a clip depth of -w becomes 0 and w stays w. Reading from
    // the untouched projection keeps the result independent of earlier columns.
    for (int c = 0; c < 4; ++c)
        deviceProjection.Get(2, c) = projection.Get(2, c) * 0.5f + projection.Get(3, c) * 0.5f;
    Matrix4x4f inverseView = Matrix4x4f::identity, viewProjection;
    inverseView.GetPtr()[12] = -1;
    inverseView.GetPtr()[13] = 2;
    inverseView.GetPtr()[14] = 5;
    MultiplyMatrices4x4(deviceProjection, view, viewProjection);
    EXPECT_EQ(FloatsAt(mono, 0, 16), FloatsOf(deviceProjection));
    EXPECT_EQ(FloatsAt(mono, 128, 16), FloatsOf(view));
    EXPECT_EQ(FloatsAt(mono, 256, 16), FloatsOf(inverseView));
    EXPECT_EQ(FloatsAt(mono, 384, 16), FloatsOf(viewProjection));

    // The offset is the kind's slot plus 64 for eye 1, so kind 17 lands at 640 + 64 = 704. Eye 2
    // stands for the mono block and uses the slot itself.
    const struct
    {
        int eye;
        int kind;
        uint32_t offset;
    } stores[] = {{1, 4, 768 + 64}, {0, 16, 512}, {1, 17, 640 + 64}, {2, 4, 768}};
    for (const auto& s : stores)
    {
        // Each case starts at a different number (41, 160, 171, 42), so a matrix left by another
        // case would not match.
        const Matrix4x4f m = Numbered(static_cast<float>(s.kind * 10 + s.eye));
        d.device->SetStereoMatrix(s.eye, s.kind, m);
        EXPECT_EQ(FloatsAt(s.eye == 2 ? mono : eyes, s.offset, 16), FloatsOf(m)) << s.eye << " " << s.kind;
    }
    // Kind 0 is converted to the device's depth range like the mono projection. It has to be set
    // before the view, since the combined matrix checked below is built from it.
    d.device->SetStereoMatrix(1, 0, projection);
    EXPECT_EQ(FloatsAt(eyes, 64, 16), FloatsOf(deviceProjection));
    // One call with kind 1 fills three slots of eye 1: the view at 192, its inverse at 320 and the
    // view-projection at 448.
    d.device->SetStereoMatrix(1, 1, view);
    EXPECT_EQ(FloatsAt(eyes, 128 + 64, 16), FloatsOf(view));
    EXPECT_EQ(FloatsAt(eyes, 256 + 64, 16), FloatsOf(inverseView));
    EXPECT_EQ(FloatsAt(eyes, 384 + 64, 16), FloatsOf(viewProjection));
    Matrix4x4f cameraToWorld = Numbered(1);
    d.device->SetStereoMatrix(1, 5, cameraToWorld);
    EXPECT_EQ(FloatsAt(eyes, 896 + 64, 16), FloatsOf(cameraToWorld));
    // Setting kind 5 also stores the eye position, taken from elements 12 to 14. The fourth
    // component is 1, not the matrix's own element 15, which is 16 here.
    EXPECT_EQ(FloatsAt(eyes, 1024 + 16, 4), (std::vector<float>{13, 14, 15, 1}));
}

// Kind 3 changes nothing and reports the base's error, then the device's; the same invert flag twice
// leaves the buffer untouched.
TEST_F(D3D11Backend, CameraBufferSettersRefuseWhatTheyDoNotKeep)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11ConstantBuffer* mono = const_cast<D3D11ConstantBuffer*>(CameraBlock(*d.device, false));
    D3D11ConstantBuffer* eyes = const_cast<D3D11ConstantBuffer*>(CameraBlock(*d.device, true));
    // 272 floats are the full 1088 bytes, so a stray write at any offset would show.
    const std::vector<float> monoBefore = FloatsAt(mono, 0, 272), eyesBefore = FloatsAt(eyes, 0, 272);
    OutputCapture capture;
    d.device->SetStereoMatrix(0, 3, Numbered(5));
    const std::string printed = capture.Stop();
    const size_t base = printed.find("Trying to set an unsupported stereo matrix.");
    const size_t own = printed.find("Invalid param to SetStereoMatrix()");
    ASSERT_NE(base, std::string::npos) << printed;
    ASSERT_NE(own, std::string::npos) << printed;
    EXPECT_LT(base, own);
    EXPECT_EQ(FloatsAt(mono, 0, 272), monoBefore);
    EXPECT_EQ(FloatsAt(eyes, 0, 272), eyesBefore);

    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    d.device->SetProjectionMatrix(projection);
    // Cleared by hand, so that a set flag afterwards can only come from the invert call.
    mono->dirty = 0;
    // Byte 20 is element 5, the y scale of the projection. The invert flag rewrites the stored
    // matrix by itself, without another SetProjectionMatrix call.
    const float upright = FloatsAt(mono, 4 * 5, 1)[0];
    d.device->SetInvertProjectionMatrix(true);
    EXPECT_TRUE(mono->dirty);
    EXPECT_EQ(FloatsAt(mono, 4 * 5, 1)[0], -upright) << "the projection's y scale is inverted";
    mono->dirty = 0;
    const std::vector<float> inverted = FloatsAt(mono, 0, 272);
    d.device->SetInvertProjectionMatrix(true);
    EXPECT_FALSE(mono->dirty);
    EXPECT_EQ(FloatsAt(mono, 0, 272), inverted);
    d.device->SetInvertProjectionMatrix(false);
}
