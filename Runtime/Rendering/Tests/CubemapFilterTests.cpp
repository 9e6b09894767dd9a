// The cube-map filters: the level each mip of the glossy chain samples, and the refusals when a
// texture or one of the hidden shaders is missing.
#include "RenderingTestSupport.h"

#include "Rendering/CubemapFilters.h"

#include <gtest/gtest.h>

TEST(CubemapFilters, ConvolutionLevelsOfA128TexelProbe)
{
    // u = (k/6)^1.9 x 256; the level is 7 - log2(256/P) + (u - P)/P for the power of two P <= u.
    const struct
    {
        int mip;
        float level;
    } cases[] = {{1, 2.0633166f}, {2, 3.9842190f}, {3, 5.0717735f}, {4, 5.8513418f}, {5, 6.4144436f}, {6, 7.0f}, {7, 7.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.level, CubemapConvolutionLevel(c.mip, 128), 1e-4f) << "mip " << c.mip;
    // A wider cube reaches the top of the blurred chain sooner: u of 512 and more goes past level 7.
    EXPECT_NEAR(8.0f, CubemapConvolutionLevel(6, 256), 1e-4f);
}

TEST(CubemapFilters, MissingTexturesOrShadersDrawNothing)
{
    // No script mapper knows "Hidden/CubeBlur", "Hidden/CubeCopy" or "Hidden/CubeBlend" here.
    EXPECT_EQ(-1, CubemapBlurMips(nullptr, nullptr, false, 63, 1, -1, true));
    EXPECT_FALSE(CubemapBlend(nullptr, nullptr, 1.0f, nullptr));
}
