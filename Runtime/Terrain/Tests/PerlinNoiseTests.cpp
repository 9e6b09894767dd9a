// The two-dimensional noise against a port of the published 2002 reference, and the ranged random
// float the detail colours and particles draw.
#include "Math/PerlinNoise.h"
#include "Math/RandomDistributions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
TEST(PerlinNoise, MatchesThePublishedReferenceOnAGrid)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/perlin_reference.py";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    double x, y, expected;
    int count = 0, nonZero = 0;
    while (std::fscanf(pipe, "%lf %lf %lf", &x, &y, &expected) == 3)
    {
        // The reference works in doubles on the same single-precision coordinates.
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        const float value = PerlinNoise2D(fx, fy);
        EXPECT_NEAR(value, expected, 1e-5) << x << ", " << y;
        nonZero += std::abs(expected) > 0.05;
        ++count;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(count, 81 * 81);
    EXPECT_GT(nonZero, count / 2);
}

TEST(PerlinNoise, SymmetryLatticeZerosAndWrap)
{
    const float points[][2] = {{0.3f, 0.7f}, {12.25f, 3.5f}, {100.1f, 250.9f}, {0.001f, 5.5f}};
    for (const auto& p : points)
    {
        const float v = PerlinNoise2D(p[0], p[1]);
        EXPECT_EQ(PerlinNoise2D(-p[0], p[1]), v);
        EXPECT_EQ(PerlinNoise2D(p[0], -p[1]), v);
        EXPECT_EQ(PerlinNoise2D(-p[0], -p[1]), v);
        EXPECT_NEAR(PerlinNoise2D(p[0] + 256.0f, p[1] + 512.0f), v, 1e-4f);
    }
    for (int x = 0; x < 300; x += 37)
        for (int y = 0; y < 300; y += 41)
            EXPECT_EQ(PerlinNoise2D(static_cast<float>(x), static_cast<float>(y)), 0.0f);
    EXPECT_EQ(PerlinNoise2D(3.0f, 7.0f), 0.0f);
}

TEST(RangedRandomFloat, EqualEndsRangeAndOneStep)
{
    Rand rand(1234);
    for (int i = 0; i < 1000; ++i)
    {
        const float v = RangedRandom(rand, -2.0f, 5.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LE(v, 5.0f);
    }
    EXPECT_EQ(RangedRandom(rand, 3.25f, 3.25f), 3.25f);
    // One generator step per draw: a copy that draws one float directly stays in step.
    Rand copy = rand;
    RangedRandom(rand, 0.0f, 1.0f);
    copy.GetFloat();
    EXPECT_EQ(rand.Get(), copy.Get());
}
}  // namespace
