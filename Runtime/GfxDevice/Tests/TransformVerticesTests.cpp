// The vertex transform kernels against a plain loop written here with the matrix classes, on
// random vertices, for every variant; the packed layout of the default channels; the sprite kernel.
#include <gtest/gtest.h>

#include "GfxDevice/TransformVertices.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Source vertex: position 0, normal 12, tangent 24, 4 bytes of padding (stride 44).
// Extra source: 12 bytes per vertex (a colour word and a texture coordinate), stride 16.
const uint32_t kKernelSourceStride = 44;
// Four bytes longer than the 12 that are copied, so a kernel stepping by the copied size would go
// wrong from the second vertex on.
const uint32_t kKernelExtraStride = 16;

// Three skewed axes of different lengths followed by a translation. Because the axes are not
// perpendicular, the inverse transpose really differs from the 3x3, and using the wrong one for
// normals shows up.
Matrix4x4f KernelTestMatrix()
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    const float values[16] = {1.5f, 0.25f, -0.5f, 0, -0.75f, 2.0f, 0.125f, 0, 0.3f, -0.2f, 0.8f, 0, 4.0f, -3.0f, 2.5f, 1};
    for (int i = 0; i < 16; ++i)
        m[i] = values[i];
    return m;
}

// Appends the raw bytes of n floats, so the expected output keeps the exact bit patterns and can
// be compared with the kernel's output word by word.
void AppendFloats(std::vector<uint8_t>& out, const float* f, int n)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(f);
    out.insert(out.end(), b, b + 4 * n);
}

// The kernel's contract written out plainly, one step per line of its definition.
std::vector<uint8_t> ReferenceTransform(const Matrix4x4f& m, uint32_t count, const uint8_t* src, int32_t normalOffset,
                                        int32_t tangentOffset, uint32_t stride, const uint8_t* extra, uint32_t extraStride,
                                        uint32_t extraBytes, uint32_t flags)
{
    Matrix3x3f upper(m);
    Matrix3x3f normalMatrix(m);
    // Flag 16 changes the matrix for normals only; tangents go through the plain 3x3 whatever the
    // flag says.
    if (flags & 16)
        normalMatrix.InvertTranspose();
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* vertex = src + size_t(i) * stride;
        Vector3f p;
        std::memcpy(&p, vertex, 12);
        const Vector3f q = m.MultiplyPoint3(p);
        AppendFloats(out, &q.x, 3);
        // A source normal wins over flag 1. A negative offset means there is none, and without the
        // flag the channel is then left out and the output vertex gets shorter.
        if (normalOffset >= 0)
        {
            Vector3f n;
            std::memcpy(&n, vertex + normalOffset, 12);
            const Vector3f r = normalMatrix.MultiplyVector3(n);
            AppendFloats(out, &r.x, 3);
        }
        else if (flags & 1)
        {
            // The default normal goes through the matrix like a real one, so it is the matrix's z
            // column and not a constant (0, 0, 1).
            const Vector3f r = normalMatrix.MultiplyVector3(Vector3f(0, 0, 1));
            AppendFloats(out, &r.x, 3);
        }
        // The default colour and texture coordinate depend on their flags alone: they are written
        // even when extra bytes follow that may hold the same channels.
        if (flags & 2)
            out.insert(out.end(), 4, 0xff);
        if (flags & 4)
            out.insert(out.end(), 8, 0);
        if (extra)
        {
            const uint8_t* e = extra + size_t(i) * extraStride;
            // Rounds down to whole 4-byte words: 12 stays 12, while 6 becomes 4 and the last two
            // bytes are dropped.
            out.insert(out.end(), e, e + extraBytes / 4 * 4);
        }
        // Tangents come last, behind the extra bytes. With every channel and 12 extra bytes a
        // vertex takes 12 + 12 + 4 + 8 + 12 + 16 = 64 bytes.
        if (tangentOffset >= 0)
        {
            float t[4];
            std::memcpy(t, vertex + tangentOffset, 16);
            const Vector3f r = upper.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            AppendFloats(out, &r.x, 3);
            // The fourth component is copied untouched; the matrix applies to the first three.
            AppendFloats(out, &t[3], 1);
        }
        else if (flags & 8)
        {
            const Vector3f r = upper.MultiplyVector3(Vector3f(1, 0, 0));
            const float w = 1.0f;
            AppendFloats(out, &r.x, 3);
            AppendFloats(out, &w, 1);
        }
    }
    return out;
}

// Compares two outputs word by word: float words within a relative 1e-6, others exactly.
void ExpectSameWords(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i + 4 <= expected.size(); i += 4)
    {
        uint32_t a, b;
        std::memcpy(&a, &expected[i], 4);
        std::memcpy(&b, &actual[i], 4);
        // Equal bits are accepted before any float comparison. The extra bytes are random and may
        // form a NaN, which would fail a nearness test even against itself.
        if (a == b)
            continue;
        float fa, fb;
        std::memcpy(&fa, &a, 4);
        std::memcpy(&fb, &b, 4);
        // The tolerance grows with the expected value but not below 1e-6: for 50 it is 5e-5, for
        // 0.01 it stays 1e-6.
        ASSERT_NEAR(fa, fb, 1e-6f * std::max(1.0f, std::fabs(fa))) << what << " at byte " << i;
    }
}
}  // namespace

TEST(TransformVertices, EveryVariantMatchesThePlainLoop)
{
    // A fixed seed gives the same vertices on each run, so a failure can be repeated.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    // One more than 256, so a kernel that handles vertices in groups of two, four or eight has one
    // left over at the end.
    const uint32_t count = 257;
    std::vector<uint8_t> source(size_t(count) * kKernelSourceStride);
    std::vector<uint8_t> extra(size_t(count) * kKernelExtraStride);
    for (size_t i = 0; i + 4 <= source.size(); i += 4)
    {
        const float f = value(random);
        std::memcpy(&source[i], &f, 4);
    }
    for (uint8_t& b : extra)
        b = static_cast<uint8_t>(random());
    const Matrix4x4f matrix = KernelTestMatrix();

    int variants = 0;
    for (bool normal : {false, true})
        for (bool tangent : {false, true})
            for (uint32_t flags : {0u, 16u, 1u | 2u | 4u | 8u, 1u | 8u | 16u, 2u, 4u})
                for (bool withExtra : {false, true})
                {
                    // These offsets follow the source layout, with the normal behind the 12-byte
                    // position and the tangent behind the normal; -1 marks a missing channel.
                    const int32_t normalOffset = normal ? 12 : -1;
                    const int32_t tangentOffset = tangent ? 24 : -1;
                    const uint32_t extraBytes = withExtra ? 12 : 0;
                    const uint32_t stride = TransformVerticesOutputStride(normal, tangent, extraBytes, flags);
                    // The 64 extra bytes hold a known pattern, so a write past the last vertex,
                    // such as a wide store at the end, is noticed below.
                    std::vector<uint8_t> out(size_t(count) * stride + 64, 0xab);
                    TransformVertices(out.data(), matrix, count, source.data(), normalOffset, tangentOffset, kKernelSourceStride,
                                      withExtra ? extra.data() : nullptr, kKernelExtraStride, extraBytes, flags);
                    const std::vector<uint8_t> expected =
                        ReferenceTransform(matrix, count, source.data(), normalOffset, tangentOffset, kKernelSourceStride,
                                           withExtra ? extra.data() : nullptr, kKernelExtraStride, extraBytes, flags);
                    const std::string what = "normal " + std::to_string(normal) + " tangent " + std::to_string(tangent) +
                                             " flags " + std::to_string(flags) + " extra " + std::to_string(withExtra);
                    // Ties the stride function to the reference loop: both must agree on the
                    // vertex size before the contents are compared.
                    ASSERT_EQ(expected.size(), size_t(count) * stride) << what;
                    ExpectSameWords(expected, std::vector<uint8_t>(out.begin(), out.begin() + expected.size()), what);
                    for (size_t i = expected.size(); i < out.size(); ++i)
                        ASSERT_EQ(0xab, out[i]) << what << ": written past the output";
                    ++variants;
                }
    // 2 normal choices x 2 tangent choices x 6 flag sets x 2 extra choices. The count has to
    // change with the loops above.
    EXPECT_EQ(48, variants);
}

TEST(TransformVertices, PositionsOnlyWithEveryDefaultMakeTheFiftyTwoByteLayout)
{
    Matrix4x4f matrix(Matrix4x4f::kIdentity);
    matrix.SetAxisX(Vector3f(0, 2, 0));  // x maps to 2y
    matrix.SetAxisY(Vector3f(-1, 0, 0));
    matrix.SetPosition(Vector3f(5, 6, 7));
    const float positions[6] = {1, 2, 3, -1, 0, 4};
    EXPECT_EQ(12u, TransformVerticesOutputStride(false, false, 0, 0));
    // Flags 1, 2, 4 and 8 together add a normal, a colour, a texture coordinate and a tangent: 12
    // + 12 + 4 + 8 + 16 = 52.
    ASSERT_EQ(52u, TransformVerticesOutputStride(false, false, 0, 15));

    std::vector<uint8_t> plain(24);
    TransformVertices(plain.data(), matrix, 2, positions, -1, -1, 12, nullptr, 0, 0, 0);
    float p[6];
    std::memcpy(p, plain.data(), 24);
    // For (1, 2, 3), x gives (0, 2, 0), y gives (-2, 0, 0) and z gives (0, 0, 3); adding (5, 6, 7)
    // makes (3, 8, 10). The second point goes the same way to (5, 4, 11).
    EXPECT_EQ((std::vector<float>{3, 8, 10, 5, 4, 11}), std::vector<float>(p, p + 6));

    std::vector<uint8_t> out(104);
    TransformVertices(out.data(), matrix, 2, positions, -1, -1, 12, nullptr, 0, 0, 15);
    for (int v = 0; v < 2; ++v)
    {
        // Within a vertex the channels start at bytes 0, 12, 24, 28 and 36. They are copied out
        // with memcpy because the buffer is a plain byte array.
        const uint8_t* o = out.data() + 52 * v;
        float position[3], normal[3], uv[2], tangent[4];
        uint32_t color;
        std::memcpy(position, o, 12);
        std::memcpy(normal, o + 12, 12);
        std::memcpy(&color, o + 24, 4);
        std::memcpy(uv, o + 28, 8);
        std::memcpy(tangent, o + 36, 16);
        EXPECT_EQ(p[3 * v], position[0]);
        EXPECT_EQ(p[3 * v + 1], position[1]);
        EXPECT_EQ(p[3 * v + 2], position[2]);
        EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(normal, normal + 3)) << "the normal matrix's z column";
        EXPECT_EQ(0xffffffffu, color);
        EXPECT_EQ((std::vector<float>{0, 0}), std::vector<float>(uv, uv + 2));
        // The axis keeps its length of 2, as the general kernel does not normalize directions.
        EXPECT_EQ((std::vector<float>{0, 2, 0, 1}), std::vector<float>(tangent, tangent + 4)) << "the x axis, w 1";
    }
}

TEST(TransformVertices, TranslationKeepsDirectionsAndScaleShowsTheNormalMatrix)
{
    // position, normal, tangent
    const float vertex[10] = {1, 2, 3, 0.6f, 0.8f, 0, 0, 0, 1, -1};
    // The expected directions are worked out by hand, so this test does not depend on the
    // reference loop sharing the kernel's idea of a normal matrix.
    struct Case
    {
        Matrix4x4f matrix;
        uint32_t flags;
        float normal[3];
        float tangent[4];
    };
    Matrix4x4f translate(Matrix4x4f::kIdentity);
    translate.SetPosition(Vector3f(10, 20, 30));
    Matrix4x4f scale2(Matrix4x4f::kIdentity);
    scale2.SetAxisX(Vector3f(2, 0, 0));
    scale2.SetAxisY(Vector3f(0, 2, 0));
    scale2.SetAxisZ(Vector3f(0, 0, 2));
    Matrix4x4f stretch(Matrix4x4f::kIdentity);
    // Stretches x alone by 4. The inverse transpose divides a normal's x by 4, so 0.6 becomes 0.15
    // while y stays 0.8; a uniform scale could not show that difference between axes.
    stretch.SetAxisX(Vector3f(4, 0, 0));
    const Case cases[] = {
        {translate, 0, {0.6f, 0.8f, 0}, {0, 0, 1, -1}},
        {scale2, 0, {1.2f, 1.6f, 0}, {0, 0, 2, -1}},       // the 3x3 itself doubles normals
        {scale2, 16, {0.3f, 0.4f, 0}, {0, 0, 2, -1}},      // the inverse transpose halves them
        {stretch, 16, {0.15f, 0.8f, 0}, {0, 0, 1, -1}},   // tangents always take the 3x3
    };
    for (const Case& c : cases)
    {
        float out[10];
        // One vertex of ten floats, hence stride 40. Input and output share the same layout here:
        // position, normal at float 3 and tangent at float 6.
        TransformVertices(out, c.matrix, 1, vertex, 12, 24, 40, nullptr, 0, 0, c.flags);
        const Vector3f p = c.matrix.MultiplyPoint3(Vector3f(1, 2, 3));
        EXPECT_FLOAT_EQ(p.x, out[0]);
        EXPECT_FLOAT_EQ(p.z, out[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.normal[i], out[3 + i], 1e-6f) << i << " flags " << c.flags;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.tangent[i], out[6 + i], 1e-6f) << i << " flags " << c.flags;
    }
}

TEST(TransformVertices, ExtraBytesAreCopiedAsWholeWords)
{
    const float position[3] = {0, 0, 0};
    const uint8_t extra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[24];
    std::memset(out, 0xee, sizeof(out));
    // Asks for 6 of the 8 extra bytes. One whole word fits, so the vertex ends at byte 16 and the
    // 0xee behind it must survive.
    TransformVertices(out, Matrix4x4f(Matrix4x4f::kIdentity), 1, position, -1, -1, 12, extra, 8, 6, 0);
    EXPECT_EQ(0, std::memcmp(out + 12, extra, 4));
    EXPECT_EQ(0xee, out[16]) << "the two bytes past the last whole word are dropped";
    EXPECT_EQ(16u, TransformVerticesOutputStride(false, false, 6, 0));
}

TEST(TransformSpriteVertices, UniformScaleKeepsUnitNormalsAndEverySourceIsWrittenInOrder)
{
    Matrix4x4f scale2(Matrix4x4f::kIdentity);
    // The x axis has length 2, so directions need a factor of 1/2 to come out with unit length.
    // The quarter turn makes a kernel that skips the rotation fail as well.
    scale2.SetAxisX(Vector3f(0, 2, 0));  // scale 2 with a quarter turn about z
    scale2.SetAxisY(Vector3f(-2, 0, 0));
    scale2.SetAxisZ(Vector3f(0, 0, 2));
    scale2.SetPosition(Vector3f(1, 1, 1));
    const float positions[6] = {1, 0, 0, 0, 1, 0};
    const float normals[6] = {0, 0, 1, 1, 0, 0};
    const uint32_t colors[2] = {0x11223344u, 0x55667788u};
    const float uv0[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float uv1[4] = {2, 3, 4, 5};
    const float tangents[8] = {1, 0, 0, -1, 0, 1, 0, 1};
    std::vector<uint8_t> out(2 * 60 + 8, 0);
    uint8_t* cursor = out.data();
    // Each source comes with its own stride, and the output interleaves them in argument order.
    // The cursor is passed by address and is left just behind the last vertex written.
    TransformSpriteVertices(&cursor, scale2, 2, positions, 12, normals, 12, colors, 4, uv0, 8, uv1, 8, tangents, 16);
    EXPECT_EQ(out.data() + 120, cursor) << "12 + 12 + 4 + 8 + 8 + 16 bytes per vertex";
    float v[15];
    // A vertex takes 60 bytes, so the second starts at byte 60 with its normal at 72, colour at
    // 84, texture coordinates at 88 and 96, and tangent at 104. The point (0, 1, 0) becomes (-2,
    // 0, 0), plus (1, 1, 1).
    std::memcpy(v, out.data() + 60, 12);  // second vertex's position
    EXPECT_EQ((std::vector<float>{-1, 1, 1}), std::vector<float>(v, v + 3));
    std::memcpy(v, out.data() + 12, 12);  // first vertex's normal (0, 0, 1) -> (0, 0, 1)
    EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(v, v + 3));
    std::memcpy(v, out.data() + 72, 12);  // second vertex's normal (1, 0, 0) -> (0, 1, 0), unit length
    EXPECT_EQ((std::vector<float>{0, 1, 0}), std::vector<float>(v, v + 3));
    uint32_t color;
    std::memcpy(&color, out.data() + 84, 4);
    EXPECT_EQ(0x55667788u, color);
    // Reads both texture coordinate sets at once, as they lie next to each other: two floats from
    // uv0, then two from uv1.
    std::memcpy(v, out.data() + 88, 16);
    EXPECT_EQ((std::vector<float>{0.75f, 1.0f, 4, 5}), std::vector<float>(v, v + 4));
    // The tangent gets the same 1/2 factor as the normal, turning (-2, 0, 0) into (-1, 0, 0),
    // while its w is copied.
    std::memcpy(v, out.data() + 104, 16);  // tangent (0, 1, 0, 1) -> (-1, 0, 0, 1)
    EXPECT_EQ((std::vector<float>{-1, 0, 0, 1}), std::vector<float>(v, v + 4));

    // The general kernel with the same matrix doubles the normal.
    float withNormal[6];
    const float vertex[6] = {1, 0, 0, 1, 0, 0};
    TransformVertices(withNormal, scale2, 1, vertex, 12, -1, 24, nullptr, 0, 0, 0);
    EXPECT_FLOAT_EQ(2.0f, std::sqrt(withNormal[3] * withNormal[3] + withNormal[4] * withNormal[4] + withNormal[5] * withNormal[5]));

    // Absent sources are skipped; a degenerate x axis leaves normals unscaled.
    Matrix4x4f flat(Matrix4x4f::kIdentity);
    // With a zero x axis the factor 1 / length would be infinite, and infinity times zero is NaN.
    // Falling back to a factor of 1 keeps the result at plain zeros.
    flat.SetAxisX(Vector3f(0, 0, 0));
    std::vector<uint8_t> small(24);
    cursor = small.data();
    // Passes the second normal, (1, 0, 0), because it lies along the collapsed axis. The four null
    // sources take no room, so the cursor moves by 12 + 12 = 24 bytes.
    TransformSpriteVertices(&cursor, flat, 1, positions, 12, normals + 3, 12, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(small.data() + 24, cursor);
    std::memcpy(v, small.data() + 12, 12);
    EXPECT_EQ((std::vector<float>{0, 0, 0}), std::vector<float>(v, v + 3)) << "(1, 0, 0) through a zero x axis, k = 1";
}
