// The static constant tables.

#include "Objects/Startup/StaticConstantTables.h"

#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cmath>
#include <cstring>

namespace
{
std::vector<std::string>* gMatrixStackErrors = nullptr;
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(StaticConstants, BitPatternsAreTheNearestFloats)
{
    // Each stated pattern is the single-precision value of its expression.
    EXPECT_EQ(Bits(1.0e-35f), kVectorMathConstants[13].lanes[0]);
    EXPECT_EQ(Bits(-1.0f / 127.0f), kVectorMathConstants[32].lanes[0]);
    EXPECT_EQ(Bits(1.0f / 31.0f), kVectorMathConstants[34].lanes[3]);
    EXPECT_EQ(Bits(1.0f / 14.0f), kVectorMathConstants[50].lanes[2]);
    EXPECT_EQ(Bits(15.0f / 14.0f), kVectorMathConstants[51].lanes[1]);
    EXPECT_EQ(Bits(std::ldexp(1.0f, 40)), kVectorMathConstants[29].lanes[0]);
    EXPECT_EQ(Bits(std::ldexp(1.0f, -15)), kVectorMathConstants[kVectorConstantHalfConversion + 3].lanes[0]);
    EXPECT_EQ(Bits(std::ldexp(1.0f, -14)), kVectorMathConstants[kVectorConstantHalfConversion + 4].lanes[0]);
    EXPECT_EQ(Bits(1.0f / 65535.0f), kSecondVectorConstants[7].lanes[0]);
    EXPECT_EQ(Bits(std::ldexp(1.0f, -23)), kSecondVectorConstants[5].lanes[0]);
    EXPECT_EQ(kVectorMathConstants[33].GetFloat(3), 0.0f);
    EXPECT_EQ(kVectorMathConstants[32].lanes[3], 0u);
    EXPECT_EQ(kVectorMathConstants[kVectorConstantSignBlock + 7].GetFloat(3), -1.0f);
    EXPECT_EQ(kSecondVectorConstants[6].GetFloat(3), 3.0f);
    EXPECT_EQ(kSecondVectorConstants[15].lanes[0], 0u);
    EXPECT_EQ(kSecondVectorConstants[15].lanes[2], 0xFFFFFFFFu);
}

TEST(StaticConstants, LuminanceWeightsAddUpToOne)
{
    const FourLaneConstant& l = kVectorMathConstants[kVectorConstantLuminance];
    EXPECT_EQ(l.GetFloat(0) + l.GetFloat(1) + l.GetFloat(2), 1.0f);
    EXPECT_EQ(l.GetFloat(3), 0.0f);
}

TEST(StaticConstants, PixelLayoutsByFormat)
{
    const PixelLayoutDescriptor& rgba32 = GetPixelLayoutDescriptor(4);  // not listed
    EXPECT_EQ(rgba32.integerChannels, 1);
    EXPECT_EQ(rgba32.bytesPerPixel, 4u);
    EXPECT_EQ(rgba32.channels[0].c, 0xFF000000u) << "alpha in the top byte";
    EXPECT_EQ(rgba32.channels[1].b, 0u) << "red at shift 0";
    EXPECT_EQ(&GetPixelLayoutDescriptor(-7), &rgba32);

    const PixelLayoutDescriptor& rgb565 = GetPixelLayoutDescriptor(7);
    EXPECT_EQ(rgb565.bytesPerPixel, 2u);
    EXPECT_EQ(rgb565.channels[0].a, 0u) << "no alpha";
    EXPECT_EQ(rgb565.channels[2].a, 6u);
    EXPECT_EQ(rgb565.channels[2].c, 0x7E0u);

    // Float layouts have no shift or mask: a component index per present channel.
    const PixelLayoutDescriptor& rgbaHalf = GetPixelLayoutDescriptor(17);
    EXPECT_EQ(rgbaHalf.integerChannels, 0);
    EXPECT_EQ(rgbaHalf.float16Channels, 1);
    EXPECT_EQ(rgbaHalf.bytesPerPixel, 8u);
    EXPECT_EQ(rgbaHalf.channels[0].b, 3u);
    EXPECT_EQ(rgbaHalf.channels[0].c, 8u);
    const PixelLayoutDescriptor& argbFloat = GetPixelLayoutDescriptor(6);
    EXPECT_EQ(argbFloat.float32Channels, 1);
    EXPECT_EQ(argbFloat.channels[3].b, 3u);
    const PixelLayoutDescriptor& rFloat = GetPixelLayoutDescriptor(18);
    EXPECT_EQ(rFloat.channels[2].a, 0u) << "green absent";
    for (int f : {1, 2, 3, 5, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20, 23, 1000, 6})
        for (uint32_t r : GetPixelLayoutDescriptor(f).reserved)
            EXPECT_EQ(r, 0u);
}

TEST(StaticConstants, SphericalHarmonicsAndScalars)
{
    const float* sh = GetSphericalHarmonicsConstants();
    const double s = std::sqrt(M_PI);
    const double expected[9] = {1 / (2 * s), -std::sqrt(3.0) / (3 * s), std::sqrt(3.0) / (3 * s),
                                -std::sqrt(3.0) / (3 * s), std::sqrt(15.0) / (8 * s), -std::sqrt(15.0) / (8 * s),
                                std::sqrt(5.0) / (16 * s), -std::sqrt(15.0) / (8 * s), std::sqrt(15.0) / (16 * s)};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(sh[i], expected[i], 1e-6) << i;
    EXPECT_EQ(g2DPhysicsLimitSquares[0], 10000.0f);
    EXPECT_NEAR(g2DPhysicsLimitSquares[1], 157.07964 * 157.07964, 0.01);
    EXPECT_TRUE(std::isinf(kPositiveInfinity) && kPositiveInfinity > 0);
    EXPECT_TRUE(std::isinf(kNegativeInfinity) && kNegativeInfinity < 0);
    EXPECT_EQ(kUnitBounds.GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(kHalfSqrtMaxFloat * kHalfSqrtMaxFloat * 4.0f, 3.4028235e38f);
    EXPECT_STREQ(kGLBuiltinMatrixNames[1].glName, "gl_ModelViewProjectionMatrix");
    EXPECT_STREQ(kGLBuiltinMatrixNames[1].engineName, "glstate_matrix_mvp");
}

TEST(StaticConstants, MatrixStacksKeepTheirDepthBetweenOneAndSixteen)
{
    MatrixStack stack;
    EXPECT_EQ(stack.depth, 1);
    EXPECT_TRUE(MatrixStackTop(stack).IsIdentity());
    EXPECT_FALSE(stack.Pop());
    MatrixStackTop(stack).Get(0, 3) = 5.0f;
    ASSERT_TRUE(stack.Push());
    EXPECT_EQ(MatrixStackTop(stack).Get(0, 3), 5.0f) << "a push copies the top";
    MatrixStackTop(stack).Get(0, 3) = 7.0f;
    EXPECT_TRUE(stack.Pop());
    EXPECT_EQ(MatrixStackTop(stack).Get(0, 3), 5.0f);
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(stack.Push());
    EXPECT_EQ(stack.depth, 16);
    EXPECT_FALSE(stack.Push());
    EXPECT_EQ(stack.depth, 16);
    EXPECT_TRUE(MatrixStackTop(GetGLStereoMatrixStack(2, 1)).IsIdentity());
    EXPECT_EQ(GetGLMatrixStack(0).depth, 1);
}

// Saving pushes: after the matching pop the top is the value pushed; the texts of the two limits.
TEST(StaticConstants, MatrixStackSavesPushedMatricesAndNamesItsLimits)
{
    std::vector<std::string> errors;
    SetLogMessageListener([](const QorvaStr& message, const QorvaStr&, int, bool) { gMatrixStackErrors->push_back(message.c_str()); });
    gMatrixStackErrors = &errors;
    MatrixStack stack;
    EXPECT_FALSE(stack.Pop());  // right after start-up
    EXPECT_TRUE(stack.GetTop().IsIdentity());
    Matrix4x4f a, b;
    a.SetIdentity();
    a.Get(0, 3) = 1.0f;
    b.SetIdentity();
    b.Get(1, 3) = 2.0f;
    ASSERT_TRUE(stack.Push(a));
    ASSERT_TRUE(stack.Push(b));
    ASSERT_TRUE(stack.Pop());
    EXPECT_EQ(2.0f, stack.GetTop().Get(1, 3));
    ASSERT_TRUE(stack.Pop());
    EXPECT_EQ(1.0f, stack.GetTop().Get(0, 3));
    EXPECT_FALSE(stack.Pop());
    EXPECT_EQ(1, stack.depth);
    EXPECT_EQ(1.0f, stack.GetTop().Get(0, 3));  // the value last saved in slot 0
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(stack.Push(a)) << i;
    EXPECT_FALSE(stack.Push(b));
    EXPECT_EQ(16, stack.depth);
    SetLogMessageListener(nullptr);
    gMatrixStackErrors = nullptr;
    ASSERT_EQ(3u, errors.size());
    EXPECT_EQ("Matrix stack empty", errors[0]);
    EXPECT_EQ("Matrix stack empty", errors[1]);
    EXPECT_EQ("Matrix stack full depth reached", errors[2]);
}
}  // namespace
