#pragma once
// Constant tables that static initialisation fills and that several subsystems read: the
// four-lane constants of the vector-math layer, the CPU pixel layout descriptors, the
// spherical-harmonics constants and assorted scalar, vector, matrix and colour constants, and the
// matrix stacks of the immediate-mode GL bindings.

#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix3x3.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"

#include <cstdint>

// Four 32-bit lanes, read as floats or as bit patterns.
struct alignas(16) FourLaneConstant
{
    uint32_t lanes[4];
    float GetFloat(int lane) const;
};

// The vector-math constant set, in the order of the first unit that holds all of them (54 lanes
// groups), and the second set (16).
enum { kVectorMathConstantCount = 54, kSecondVectorConstantCount = 16 };
extern const FourLaneConstant kVectorMathConstants[kVectorMathConstantCount];
extern const FourLaneConstant kSecondVectorConstants[kSecondVectorConstantCount];
// Positions of a few entries in the first set.
enum
{
    kVectorConstantSignBlock = 0,          // twelve sign vectors
    kVectorConstantHalfConversion = 14,    // thirteen half-precision conversion constants
    kVectorConstantLuminance = 53
};

// How a CPU pixel converter reads one layout. Integer layouts give (bits, shift, mask) per channel
// in the pixel word; float layouts (1 when present, component index, 1 << index).
struct PixelChannelDescriptor
{
    uint32_t a, b, c;
};
struct PixelLayoutDescriptor
{
    uint8_t integerChannels;
    uint8_t float32Channels;
    uint8_t float16Channels;
    uint32_t bytesPerPixel;
    uint32_t reserved[3];
    PixelChannelDescriptor channels[4];  // alpha, red, green, blue
};
// The layout a texture format number selects; unlisted numbers give 32-bit R, G, B, A.
const PixelLayoutDescriptor& GetPixelLayoutDescriptor(int textureFormat);

// The nine spherical-harmonics constants, computed once in single precision.
const float* GetSphericalHarmonicsConstants();

// Other constants.
extern const AABB kUnitBounds;   // centre 0, extent 0.5
extern const AABB kZeroBounds;   // centre and extent 0
extern const Vector3f kZeroVector3;
extern const float kPositiveInfinity;
extern const Vector3f kPositiveInfinityVector3;
extern const float kNegativeInfinity;
extern const Matrix3x3f kZeroMatrix3x3;
extern const ColorRGBAf kGIColorA;  // (125, 176, 250, 95) / 255
extern const ColorRGBAf kGIColorB;  // (242, 184, 68, 255) / 255
extern const ColorRGBAf kGIColorWhite;
extern const float kHalfSqrtMaxFloat;
extern const float kGLTimingConstant;  // 50 / 300000
// Squares of the 2D-physics solver's two limits (initially 100 and 157.07964); the settings
// recompute limits and squares whenever they apply their values.
extern float g2DPhysicsLimitSquares[2];

// OpenGL built-in matrix names paired with the engine's built-in matrix parameter names.
struct GLBuiltinMatrixName
{
    const char* glName;
    const char* engineName;
};
enum { kGLBuiltinMatrixNameCount = 5 };
extern const GLBuiltinMatrixName kGLBuiltinMatrixNames[kGLBuiltinMatrixNameCount];

// A stack of up to 16 matrices; starts at depth 1 with the identity.
struct MatrixStack
{
    enum { kCapacity = 16 };
    Matrix4x4f matrices[kCapacity];
    int32_t depth;

    MatrixStack() { Reset(); }
    void Reset();
    // Copies the top one level up; false (nothing changes, "Matrix stack full depth reached") at
    // the full depth.
    bool Push();
    // Saves `matrix` in the slot on top before the push and raises the depth, so that after the
    // matching Pop the top is `matrix`. At the full depth: "Matrix stack full depth reached", nothing
    // changes.
    bool Push(const Matrix4x4f& matrix);
    // Lowers the depth; false (nothing changes, "Matrix stack empty") at depth 1.
    bool Pop();
    const Matrix4x4f& GetTop() const { return matrices[depth - 1]; }
};
// The entry at index depth - 1.
Matrix4x4f& MatrixStackTop(MatrixStack& stack);

// The GL bindings' three single stacks and three pairs (one stack per eye, used while the device
// renders in stereo).
enum { kGLMatrixStackCount = 3 };
MatrixStack& GetGLMatrixStack(int which);
MatrixStack& GetGLStereoMatrixStack(int which, int eye);
