// Gamma/linear conversion against the sRGB transfer functions of IEC 61966-2-1 evaluated in double
// precision, plus the 2.2 power that continues the curve above 1.

#include "Math/ColorSpaceConversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }
}  // namespace

// Steps of 0.001 reach both branches of each curve: 0.003 and 0.004 lie on either side of the
// 0.0031308 break, 0.040 and 0.041 on either side of 0.04045.
TEST(ColorSpaceConversion, FollowsTheSrgbStandardBelowOne)
{
    for (int i = 0; i <= 1000; ++i)
    {
        const double v = i / 1000.0;
        EXPECT_NEAR(GammaToLinearSpace(static_cast<float>(v)), SrgbToLinear(v), 2e-6) << v;
        EXPECT_NEAR(LinearToGammaSpace(static_cast<float>(v)), LinearToSrgb(v), 2e-6) << v;
    }
    // Literal values do not depend on the two helpers above, so a slip in a helper cannot hide
    // here.
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.2140411, 1e-6);
    EXPECT_NEAR(LinearToGammaSpace(0.2140411f), 0.5, 1e-6);
}

TEST(ColorSpaceConversion, EdgesAndValuesAboveOne)
{
    struct Case
    {
        float in;
        double toLinear;
        double toGamma;
    };
    const Case cases[] = {
        {0.0f, 0.0, 0.0},
        {-0.5f, -0.5 / 12.92, 0.0},  // negative gamma values scale linearly; negative linear values clamp to 0
        {0.04045f, 0.04045 / 12.92, 1.055 * std::pow(0.04045, 1 / 2.4) - 0.055},
        {0.0031308f, 0.0031308 / 12.92, 0.0031308 * 12.92},
        {1.0f, 1.0, 1.0},
        {2.0f, std::pow(2.0, 2.2), std::pow(2.0, 1 / 2.2)},
        {5.0f, std::pow(5.0, 2.2), std::pow(5.0, 1 / 2.2)},
    };
    for (const Case& c : cases)
    {
        // The tolerance is relative plus a small absolute part. At 5, where the result is about
        // 34.5, it allows roughly 3.5e-5; at an expected 0 only the 1e-7 remains.
        EXPECT_NEAR(GammaToLinearSpace(c.in), c.toLinear, std::fabs(c.toLinear) * 1e-6 + 1e-7) << c.in;
        EXPECT_NEAR(LinearToGammaSpace(c.in), c.toGamma, std::fabs(c.toGamma) * 1e-6 + 1e-7) << c.in;
    }
}

TEST(ColorSpaceConversion, ColoursConvertRedGreenBlueAndKeepAlpha)
{
    const ColorRGBAf gamma(0.5f, 0.25f, 1.0f, 0.5f);
    const ColorRGBAf linear = GammaToLinearSpace(gamma);
    EXPECT_NEAR(linear.r, SrgbToLinear(0.5), 1e-6);
    EXPECT_NEAR(linear.g, SrgbToLinear(0.25), 1e-6);
    // Exact comparison: 1 has to map to exactly 1, and alpha has to bypass the curve, since red
    // with the same 0.5 becomes about 0.214.
    EXPECT_EQ(linear.b, 1.0f);
    EXPECT_EQ(linear.a, 0.5f);
    const ColorRGBAf back = LinearToGammaSpace(linear);
    EXPECT_NEAR(back.r, 0.5f, 1e-6);
    EXPECT_NEAR(back.g, 0.25f, 1e-6);
    EXPECT_EQ(back.a, 0.5f);
}
