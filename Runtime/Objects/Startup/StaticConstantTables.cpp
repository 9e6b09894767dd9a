#include "Objects/Startup/StaticConstantTables.h"

#include "Foundation/Log/Log.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
constexpr FourLaneConstant F(float x, float y, float z, float w) { return {{Bits(x), Bits(y), Bits(z), Bits(w)}}; }
constexpr FourLaneConstant F(float v) { return F(v, v, v, v); }
constexpr FourLaneConstant I(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return {{x, y, z, w}}; }
constexpr FourLaneConstant I(uint32_t v) { return I(v, v, v, v); }
constexpr uint32_t kOnes = 0xFFFFFFFFu;
}  // namespace

float FourLaneConstant::GetFloat(int lane) const { return std::bit_cast<float>(lanes[lane]); }

const FourLaneConstant kVectorMathConstants[kVectorMathConstantCount] = {
    // Signs.
    F(1, 1, 1, 1), F(-1, 1, -1, 1), F(1, 1, 1, 1), F(1, 1, -1, -1), F(1, -1, 1, 1), F(-1, 1, 1, 1), F(1, 1, 1, 1),
    F(-1, 1, 1, -1), F(1, -1, 1, 1), F(1, 1, -1, 1), F(1, -1, 1, 1), F(1, 1, 1, -1),
    F(0.001f), I(0x0554AD2Eu),  // 1.0e-35
    // Half-precision conversion.
    I(0x7FFFu), I(0x400u), I(0x7C00u), I(0x38000000u), I(0x38800000u), I(0u), I(0x80000000u), I(0x1000u),
    I(0x38000000u), I(0x00800000u), I(0x10000000u), I(0x8000u), I(0x7FFF0000u),
    // Lane masks and 2^40.
    I(kOnes, 0, 0, 0), I(0, kOnes, 0, 0), I(0x53800000u), I(kOnes), I(kOnes, kOnes, kOnes, 0),
    I(0xBC010204u, 0xBC010204u, 0xBC010204u, 0), F(1, 1, 1, 0),  // -1/127
    I(0x3D042108u), F(32.0f),                                     // 1/31
    F(0, 1, 0, 0), F(0, 0, -1, 0), F(1, 0, 0, 0), F(0, 0, 0, 1),
    F(1, 0, 0, 0), F(0, 1, 0, 0), F(0, 0, 2, 0), F(0, 0, -1, 1),
    I(0u),
    I(0xFFu), I(0xFF00u), I(0xFF0000u), I(0xFF000000u, 0xFF000000u, 0xFF000000u, 0),
    I(1, 2, 4, 8),
    I(0x3D924925u), I(0x3F892492u), F(16.0f),  // 1/14, 15/14
    F(0.2126f, 0.7152f, 0.0722f, 0.0f),
};

const FourLaneConstant kSecondVectorConstants[kSecondVectorConstantCount] = {
    F(4.0f), F(1.0f / 32.0f), F(-31.5f), F(16.0f), F(-0.5f), I(0x34000000u),  // 2^-23
    F(0, 1, 2, 3), I(0x37800080u), I(0xFFFFu), I(0x37800080u),                 // 1/65535
    I(kOnes, 0, 0, 0), I(0, kOnes, 0, 0), I(kOnes, kOnes, 0, 0), I(0, 0, kOnes, 0), I(kOnes, 0, kOnes, 0),
    I(0, kOnes, kOnes, 0),
};

namespace
{
constexpr PixelLayoutDescriptor Integer(uint32_t bytes, PixelChannelDescriptor a, PixelChannelDescriptor r,
                                        PixelChannelDescriptor g, PixelChannelDescriptor b)
{
    return PixelLayoutDescriptor{1, 0, 0, bytes, {0, 0, 0}, {a, r, g, b}};
}
// Component index of a float channel, -1 for an absent one.
constexpr PixelChannelDescriptor Component(int index)
{
    return index < 0 ? PixelChannelDescriptor{0, 0, 0} : PixelChannelDescriptor{1, (uint32_t)index, 1u << index};
}
constexpr PixelLayoutDescriptor Float(bool halfFloats, uint32_t bytes, int a, int r, int g, int b)
{
    return PixelLayoutDescriptor{0, (uint8_t)(halfFloats ? 0 : 1), (uint8_t)(halfFloats ? 1 : 0), bytes,
                                 {0, 0, 0}, {Component(a), Component(r), Component(g), Component(b)}};
}
constexpr PixelChannelDescriptor kNone = {0, 0, 0};

struct FormatLayout
{
    int format;
    PixelLayoutDescriptor layout;
};
const FormatLayout kLayouts[] = {
    {1, Integer(1, {8, 0, 0xFF}, kNone, kNone, kNone)},
    {7, Integer(2, kNone, {5, 11, 0xF800}, {6, 5, 0x7E0}, {5, 0, 0x1F})},
    {13, Integer(2, {4, 0, 0xF}, {4, 12, 0xF000}, {4, 8, 0xF00}, {4, 4, 0xF0})},
    {2, Integer(2, {4, 12, 0xF000}, {4, 8, 0xF00}, {4, 4, 0xF0}, {4, 0, 0xF})},
    {3, Integer(3, kNone, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000})},
    {8, Integer(3, kNone, {8, 16, 0xFF0000}, {8, 8, 0xFF00}, {8, 0, 0xFF})},
    {1000, Integer(4, {8, 0, 0xFF}, {8, 24, 0xFF000000}, {8, 16, 0xFF0000}, {8, 8, 0xFF00})},
    {5, Integer(4, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000}, {8, 24, 0xFF000000})},
    {14, Integer(4, {8, 24, 0xFF000000}, {8, 16, 0xFF0000}, {8, 8, 0xFF00}, {8, 0, 0xFF})},
    {15, Float(true, 2, -1, 0, -1, -1)},
    {16, Float(true, 4, -1, 0, 1, -1)},
    {17, Float(true, 8, 3, 0, 1, 2)},
    {18, Float(false, 4, -1, 0, -1, -1)},
    {19, Float(false, 8, -1, 0, 1, -1)},
    {23, Float(false, 12, -1, 0, 1, 2)},
    {20, Float(false, 16, 3, 0, 1, 2)},
    {6, Float(false, 16, 0, 1, 2, 3)},
};
const PixelLayoutDescriptor kRGBA32 =
    Integer(4, {8, 24, 0xFF000000}, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000});

struct SphericalHarmonicsConstants
{
    float values[9];
    SphericalHarmonicsConstants()
    {
        const float s = std::sqrt(3.14159265358979f);
        const float sqrt3 = std::sqrt(3.0f), sqrt5 = std::sqrt(5.0f), sqrt15 = std::sqrt(15.0f);
        const float v[9] = {1.0f / (2.0f * s),     -sqrt3 / (3.0f * s),  sqrt3 / (3.0f * s),
                            -sqrt3 / (3.0f * s),   sqrt15 / (8.0f * s),  -sqrt15 / (8.0f * s),
                            sqrt5 / (16.0f * s),   -sqrt15 / (8.0f * s), sqrt15 / (16.0f * s)};
        std::memcpy(values, v, sizeof(values));
    }
} gSphericalHarmonics;

MatrixStack gGLStacks[kGLMatrixStackCount];
MatrixStack gGLStereoStacks[kGLMatrixStackCount][2];
}  // namespace

const PixelLayoutDescriptor& GetPixelLayoutDescriptor(int textureFormat)
{
    for (const FormatLayout& f : kLayouts)
        if (f.format == textureFormat)
            return f.layout;
    return kRGBA32;
}

const float* GetSphericalHarmonicsConstants() { return gSphericalHarmonics.values; }

const AABB kUnitBounds(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
const AABB kZeroBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
const Vector3f kZeroVector3(0, 0, 0);
const float kPositiveInfinity = std::numeric_limits<float>::infinity();
const Vector3f kPositiveInfinityVector3(kPositiveInfinity, kPositiveInfinity, kPositiveInfinity);
const float kNegativeInfinity = -std::numeric_limits<float>::infinity();
const Matrix3x3f kZeroMatrix3x3 = [] {
    Matrix3x3f m;
    for (float& v : m.m_Data)
        v = 0.0f;
    return m;
}();
const ColorRGBAf kGIColorA(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
const ColorRGBAf kGIColorB(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 255.0f / 255.0f);
const ColorRGBAf kGIColorWhite(1.0f, 1.0f, 1.0f, 1.0f);
const float kHalfSqrtMaxFloat = 0.5f * std::sqrt(std::numeric_limits<float>::max());
const float kGLTimingConstant = 50.0f / 300000.0f;
float g2DPhysicsLimitSquares[2] = {100.0f * 100.0f, std::bit_cast<float>(0x431D1463u) * std::bit_cast<float>(0x431D1463u)};

const GLBuiltinMatrixName kGLBuiltinMatrixNames[kGLBuiltinMatrixNameCount] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
};

void MatrixStack::Reset()
{
    depth = 1;
    matrices[0].SetIdentity();
}

bool MatrixStack::Push()
{
    if (depth >= kCapacity)
    {
        ErrorString("Matrix stack full depth reached");
        return false;
    }
    matrices[depth] = matrices[depth - 1];
    ++depth;
    return true;
}

bool MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (depth >= kCapacity)
    {
        ErrorString("Matrix stack full depth reached");
        return false;
    }
    ++depth;
    matrices[depth - 2] = matrix;
    return true;
}

bool MatrixStack::Pop()
{
    if (depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return false;
    }
    --depth;
    return true;
}

Matrix4x4f& MatrixStackTop(MatrixStack& stack) { return stack.matrices[stack.depth - 1]; }

MatrixStack& GetGLMatrixStack(int which) { return gGLStacks[which]; }
MatrixStack& GetGLStereoMatrixStack(int which, int eye) { return gGLStereoStacks[which][eye]; }
