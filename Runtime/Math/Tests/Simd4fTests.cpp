// The four-lane vector: refined reciprocal and reciprocal square root within a few ulps of the
// double-precision values (the raw estimates differ between CPU makers), the fast normalisation,
// the safe scale inverse, and quaternion and vector products against double-precision formulas.
#include <gtest/gtest.h>

#include "Math/Simd4f.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// Distance in representable floats between a and the float nearest to the exact value.
int64_t UlpDistance(float a, double exact)
{
    const float b = float(exact);
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if ((ia < 0) != (ib < 0))
        return a == b ? 0 : INT64_MAX;
    return std::llabs(int64_t(ia) - int64_t(ib));
}

struct Quatd
{
    double x, y, z, w;
};

// The Hamilton product a b (b applied first).
Quatd Mul(const Quatd& a, const Quatd& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
}  // namespace

TEST(Simd4f, RefinedReciprocalsAreWithinAFewUlps)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    int64_t worstRsqrt = 0, worstRcp = 0;
    for (int i = 0; i < 4000; ++i)
    {
        const float a = std::pow(2.0f, exponent(random)) * (i % 2 ? 1.0f : 1.37f);
        const simd4f v(a, a * 1.5f, a * 3.0f, a * 0.7f);
        const simd4f rs = Rsqrt(v), rc = Rcp(v);
        for (int lane = 0; lane < 4; ++lane)
        {
            const double x = double(v[lane]);
            worstRsqrt = std::max(worstRsqrt, UlpDistance(rs[lane], 1.0 / std::sqrt(x)));
            worstRcp = std::max(worstRcp, UlpDistance(rc[lane], 1.0 / x));
        }
    }
    EXPECT_LE(worstRsqrt, 4);
    EXPECT_LE(worstRcp, 2);
}

TEST(Simd4f, NormalizationAndTheSafeScaleInverse)
{
    const simd4f n = Normalize4(simd4f(3.0f, 0.0f, -4.0f, 12.0f));
    const double expected[4] = {3.0 / 13.0, 0.0, -4.0 / 13.0, 12.0 / 13.0};
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_LE(UlpDistance(n[lane], expected[lane]), 4) << lane;
    const simd4f d = Normalize3(simd4f(0.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_NEAR(1.0f, d.y(), 2e-7f);
    // A zero vector has no direction: every lane is NaN.
    const simd4f zero = Normalize4(Zero4());
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_TRUE(std::isnan(zero[lane]));

    // Below 1e-9 in magnitude a scale lane counts as 1; others invert to a few ulps.
    const simd4f inverse = SafeInverseScale(simd4f(0.0f, -1e-10f, 4.0f, -0.3f));
    EXPECT_EQ(1.0f, inverse[0]);
    EXPECT_EQ(1.0f, inverse[1]);
    EXPECT_LE(UlpDistance(inverse[2], 0.25), 2);
    EXPECT_LE(UlpDistance(inverse[3], 1.0 / double(-0.3f)), 2);
}

TEST(Simd4f, LaneSignsSelectsAndRounding)
{
    const simd4f a(1.5f, -2.0f, 0.0f, -0.0f);
    const simd4f toggled = ChangeSign(a, simd4f(-1.0f, -1.0f, 1.0f, -0.0f));
    EXPECT_EQ(-1.5f, toggled[0]);
    EXPECT_EQ(2.0f, toggled[1]);
    EXPECT_FALSE(std::signbit(toggled[2]));
    EXPECT_FALSE(std::signbit(toggled[3]));  // -0 toggled by a sign of -0 is +0
    const simd4f copied = CopySign(simd4f(2.0f), a);
    EXPECT_EQ(2.0f, copied[0]);
    EXPECT_EQ(-2.0f, copied[1]);
    EXPECT_EQ(-2.0f, copied[3]);
    const simd4f chosen = Select(CmpLt(a, Zero4()), Splat(7.0f), Splat(9.0f));
    EXPECT_EQ(9.0f, chosen[0]);
    EXPECT_EQ(7.0f, chosen[1]);
    EXPECT_EQ(9.0f, chosen[3]);  // -0 is not below 0
    const simd4f rounded = RoundToNearest(simd4f(0.5f, 1.5f, -2.5f, 2.4f));
    EXPECT_EQ(0.0f, rounded[0]);
    EXPECT_EQ(2.0f, rounded[1]);
    EXPECT_EQ(-2.0f, rounded[2]);
    EXPECT_EQ(2.0f, rounded[3]);
    EXPECT_EQ(-3.0f, Truncate(simd4f(-3.7f)).x());
}

TEST(Simd4f, ProductsMatchDoublePrecisionFormulas)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int i = 0; i < 500; ++i)
    {
        const float ax = u(random), ay = u(random), az = u(random), aw = u(random);
        const float bx = u(random), by = u(random), bz = u(random), bw = u(random);
        const simd4f a(ax, ay, az, aw), b(bx, by, bz, bw);
        const Quatd p = Mul({ax, ay, az, aw}, {bx, by, bz, bw});
        const simd4f q = QuatMul(a, b);
        EXPECT_NEAR(p.x, q.x(), 2e-6);
        EXPECT_NEAR(p.y, q.y(), 2e-6);
        EXPECT_NEAR(p.z, q.z(), 2e-6);
        EXPECT_NEAR(p.w, q.w(), 2e-6);

        // The rotation of a vector equals q v q* for a unit q.
        const double length = std::sqrt(double(ax) * ax + double(ay) * ay + double(az) * az + double(aw) * aw);
        const Quatd unit{ax / length, ay / length, az / length, aw / length};
        const Quatd rotated = Mul(Mul(unit, {bx, by, bz, 0.0}), {-unit.x, -unit.y, -unit.z, unit.w});
        const simd4f r = QuatMulVec(simd4f(float(unit.x), float(unit.y), float(unit.z), float(unit.w)), simd4f(bx, by, bz, 0.0f));
        EXPECT_NEAR(rotated.x, r.x(), 1e-5);
        EXPECT_NEAR(rotated.y, r.y(), 1e-5);
        EXPECT_NEAR(rotated.z, r.z(), 1e-5);

        const simd4f c = Cross3(a, b);
        EXPECT_NEAR(double(ay) * bz - double(az) * by, c.x(), 1e-6);
        EXPECT_NEAR(double(az) * bx - double(ax) * bz, c.y(), 1e-6);
        EXPECT_NEAR(double(ax) * by - double(ay) * bx, c.z(), 1e-6);
        EXPECT_EQ(0.0f, c.w());
        EXPECT_NEAR(double(ax) * bx + double(ay) * by + double(az) * bz, Dot3(a, b).w(), 1e-5);
        EXPECT_NEAR(double(ax) * bx + double(ay) * by + double(az) * bz + double(aw) * bw, Dot4(a, b).y(), 1e-5);
    }
    const simd4f conj = QuatConj(simd4f(1.0f, -2.0f, 3.0f, 4.0f));
    EXPECT_EQ(-1.0f, conj.x());
    EXPECT_EQ(2.0f, conj.y());
    EXPECT_EQ(-3.0f, conj.z());
    EXPECT_EQ(4.0f, conj.w());
}
