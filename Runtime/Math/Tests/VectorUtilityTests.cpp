/*
 * Checks vector helpers and spherical harmonics lighting against values worked out by hand, with
 * weight on the edge cases: zero-length, parallel and opposite vectors, very large and small
 * components, and steps that would pass their target. Fallback results are compared exactly; where
 * rounding enters, lengths, angles and dot products get a tolerance. The tests build their own
 * inputs and share no state.
 */
#include "Math/VectorUtility.h"
#include "Math/SphericalHarmonicsL2.h"
#include "MathTestHelpers.h"

TEST(VectorUtility, OrthoNormalizeTwo)
{
    struct Case { Vector3f u, v; };
    for (Case c : { Case{ Vector3f(2, 0, 0), Vector3f(1, 3, 0) }, Case{ Vector3f(1, 1, 1), Vector3f(0, 0, 5) },
                    Case{ Vector3f(0, 0, 0), Vector3f(0, 1, 0) }, Case{ Vector3f(0, 0, 2), Vector3f(0, 0, -3) } })
    {
        Vector3f u = c.u, v = c.v;
        OrthoNormalize(&u, &v);
        EXPECT_NEAR(Magnitude(u), 1, 1e-6f);
        EXPECT_NEAR(Magnitude(v), 1, 1e-6f);
        EXPECT_NEAR(Dot(u, v), 0, 1e-6f);
    }
    Vector3f u(0, 0, 0), v(0, 2, 0);
    OrthoNormalize(&u, &v);
    EXPECT_EQ(u, Vector3f(1, 0, 0));
    Vector3f p(0, 0, 3), q(0, 0, 1);   // v parallel to u
    OrthoNormalize(&p, &q);
    // Nothing of q is left once its part along p is removed, so a perpendicular of the normalised
    // p takes its place, here (0, −1, 0).
    EXPECT_EQ(q, PerpendicularUnitVector(p));
}

TEST(VectorUtility, OrthoNormalizeThree)
{
    Vector3f u(1, 0, 0), v(1, 1, 0), w(3, -2, 0);   // w in the plane of u and v
    OrthoNormalize(&u, &v, &w);
    // With u and v along the x and y axes nothing of w remains, so the third axis must come from
    // their cross product, (0, 0, 1).
    EXPECT_EQ(w, Cross(u, v));
    Matrix3x3f m(1, 0.2f, 0.1f, 0.1f, 2, 0.3f, 0, 0.4f, 3);
    OrthoNormalize(m);
    Matrix3x3f t = m;
    t.Transpose();
    t *= m;
    // The transpose times the matrix is the identity exactly when the columns are orthonormal.
    EXPECT_TRUE(t.IsIdentity(1e-5f));
    // Column 0 is only rescaled, so the first axis keeps its direction. It consists of arguments
    // 1, 4 and 7, as the constructor takes rows.
    EXPECT_VEC3_NEAR(m.GetColumn(0), Normalize(Vector3f(1, 0.1f, 0)), 1e-6f);
}

TEST(VectorUtility, PerpendicularUnitVector)
{
    EXPECT_EQ(PerpendicularUnitVector(Vector3f(0, 0, 1)), Vector3f(0, -1, 0));
    EXPECT_EQ(PerpendicularUnitVector(Vector3f(1, 0, 0)), Vector3f(0, 1, 0));
    for (Vector3f n : { Vector3f(1, 2, 3), Vector3f(-0.1f, 0.2f, -5), Vector3f(4, 0, 0.1f) })
    {
        Vector3f p = PerpendicularUnitVector(n);
        EXPECT_NEAR(Magnitude(p), 1, 1e-6f);
        EXPECT_NEAR(Dot(p, n), 0, 1e-5f);
    }
}

TEST(VectorUtility, StepTowards)
{
    struct Case { float current, target, delta, expected; };
    // The third case steps down, 5 − 4 = 1. A negative delta moves away from the target, from 0 to
    // −1.
    for (Case c : { Case{ 0, 10, 3, 3 }, Case{ 0, 2, 3, 2 }, Case{ 5, -5, 4, 1 }, Case{ 0, 10, -1, -1 } })
        EXPECT_EQ(StepTowards(c.current, c.target, c.delta), c.expected);
    EXPECT_EQ(StepTowards(Vector3f(0, 0, 0), Vector3f(10, 0, 0), 3), Vector3f(3, 0, 0));
    EXPECT_EQ(StepTowards(Vector3f(0, 0, 0), Vector3f(1, 1, 0), 3), Vector3f(1, 1, 0));
}

TEST(VectorUtility, RotateTowardsAndSlerp)
{
    Vector3f r = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), float(kPi / 4), 0.5f);
    // Angle and length have separate limits: half of the 90° and half of the 1 unit are allowed,
    // giving 45° and length 1.5.
    EXPECT_NEAR(Magnitude(r), 1.5f, 1e-5f);
    EXPECT_NEAR(std::atan2(r.y, r.x), kPi / 4, 1e-5f);
    // Opposite vectors turn about a perpendicular axis.
    Vector3f o = RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), float(kPi / 2), 0);
    EXPECT_NEAR(Dot(o, Vector3f(1, 0, 0)), 0, 1e-5f);
    EXPECT_NEAR(Magnitude(o), 1, 1e-5f);
    // Zero-length input steps linearly.
    EXPECT_EQ(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 5, 0), 1, 2), Vector3f(0, 2, 0));

    Vector3f s = Slerp(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f);
    EXPECT_NEAR(Magnitude(s), 1.5f, 1e-5f);
    EXPECT_NEAR(std::atan2(s.y, s.x), kPi / 4, 1e-5f);
    for (float t : { 0.0f, 0.3f, 1.0f })
    {
        Vector3f a(0, 0, 2), b(0, 3, 0);
        Vector3f p = Slerp(a, b, t);
        // The path runs from z to y, so the angle is measured from z: t = 0.3 gives 27° and length
        // 2.3.
        EXPECT_NEAR(std::atan2(p.y, p.z), t * kPi / 2, 1e-5f);
        EXPECT_NEAR(Magnitude(p), 2 + t, 1e-5f);
    }
    Vector3f opposite = Slerp(Vector3f(2, 0, 0), Vector3f(-2, 0, 0), 0.5f);
    EXPECT_NEAR(opposite.x, 0, 1e-5f);
    EXPECT_NEAR(Magnitude(opposite), 2, 1e-5f);
    EXPECT_EQ(Slerp(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 0.25f), Vector3f(1, 0, 0));
}

TEST(VectorUtility, NormalizeRobustly)
{
    float inv = -1;
    EXPECT_EQ(NormalizeRobustly(Vector3f(0, 0, 0), inv), Vector3f(0, 1, 0));
    // The fallback direction comes with an inverse length of 0; the starting −1 shows that the
    // call wrote it.
    EXPECT_EQ(inv, 0);
    Vector3f n = NormalizeRobustly(Vector3f(0, 3, 4), inv);
    EXPECT_VEC3_NEAR(n, Vector3f(0, 0.6f, 0.8f), 1e-6f);
    EXPECT_NEAR(inv, 0.2f, 1e-7f);
    // Components that square to infinity or zero in float still normalise.
    n = NormalizeRobustly(Vector3f(3e30f, -4e30f, 0), inv);
    EXPECT_VEC3_NEAR(n, Vector3f(0.6f, -0.8f, 0), 1e-6f);
    // The product makes the tolerance relative, as inv itself is only about 2e-31.
    EXPECT_NEAR(inv * 5e30f, 1.0f, 1e-5f);
    n = NormalizeRobustly(Vector3f(-2e-4f, 0, 0), inv);
    EXPECT_EQ(n, Vector3f(-1, 0, 0));
    EXPECT_NEAR(inv, 5000, 1e-2f);
    // A length of 5e-6 already counts as zero, while 2e-4 above does not.
    EXPECT_EQ(NormalizeRobustly(Vector3f(5e-6f, 0, 0), inv), Vector3f(0, 1, 0));
}

TEST(VectorUtility, ScalePackedChannel)
{
    struct Case { uint32_t pixel, factor, mask, shift, expected; };
    // The expected values fit channel × factor / 510: 255 × 256 / 510 = 128, while 255 × 1000 /
    // 510 = 500 is clamped to 255. A shift of 40 must act as 8, its value modulo 32.
    for (Case c : { Case{ 0xFF, 256, 0xFF, 0, 128 }, Case{ 0xFF00, 510, 0xFF00, 8, 0xFF00 }, Case{ 0x800000, 2 * 255, 0xFF0000, 16, 0x800000 },
                    Case{ 0xFF, 1000, 0xFF, 0, 255 }, Case{ 0x40, 0, 0xFF, 0, 0 }, Case{ 0x0100, 510, 0xFF00, 40, 0x0100 } })
        EXPECT_EQ(ScalePackedChannel(c.pixel, c.factor, c.mask, c.shift), c.expected) << std::hex << c.pixel;
}

TEST(SphericalHarmonics, AmbientAndDirectional)
{
    SphericalHarmonicsL2 sh;
    sh.AddAmbientLight(ColorRGBAf(1, 0.5f, 0.25f, 1));
    for (int c = 0; c < 3; ++c)
        for (int i = 1; i < 9; ++i)
            EXPECT_EQ(sh.Get(c, i), 0.0f);
    EXPECT_EQ(sh.Get(0, 0), 1.0f);
    EXPECT_EQ(sh.Get(1, 0), 0.5f);
    EXPECT_EQ(sh.Get(2, 0), 0.25f);

    SphericalHarmonicsL2 d;
    d.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1, 1, 1, 1));
    const double L = 16 * kPi / 17;
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(d.Get(c, 0), L * 0.0795775, 1e-6);
        EXPECT_NEAR(d.Get(c, 1), L * 0.1591549, 1e-6);
        // For direction (0, 1, 0) the last factors are z² − 1/3 = −1/3 here and x² − y² = −1 for
        // coefficient 8.
        EXPECT_NEAR(d.Get(c, 6), L * 0.0746039 * (-1.0 / 3), 1e-6);
        EXPECT_NEAR(d.Get(c, 8), L * 0.0746039 * -1.0, 1e-6);
        // These terms have x or z as a factor and vanish for a light along y.
        for (int i : { 2, 3, 4, 5, 7 })
            EXPECT_EQ(d.Get(c, i), 0.0f);
    }
    // The xy, yz and xz terms use the same scale: direction (1,1,1)/√3.
    SphericalHarmonicsL2 e;
    Vector3f n = Normalize(Vector3f(1, 1, 1));
    e.AddDirectionalLight(n, ColorRGBAf(0, 2, 0, 0));
    // Green is 2, and the product of two components of n is 1/3.
    EXPECT_NEAR(e.Get(1, 4), 2 * L * 0.2984155 / 3, 1e-5);
    EXPECT_NEAR(e.Get(1, 5), e.Get(1, 7), 1e-7);
    EXPECT_EQ(e.Get(0, 4), 0.0f);
}

TEST(SphericalHarmonics, AddWeighted)
{
    SphericalHarmonicsL2 a, b;
    a.AddDirectionalLight(Normalize(Vector3f(1, -2, 0.5f)), ColorRGBAf(0.3f, 0.6f, 0.9f, 1));
    b.AddDirectionalLight(Normalize(Vector3f(-1, 0, 2)), ColorRGBAf(1, 0.2f, 0.1f, 1));
    SphericalHarmonicsL2 zero = a;
    zero.AddWeighted(b, 0);
    EXPECT_TRUE(zero == a);
    SphericalHarmonicsL2 one = a, sum = a;
    one.AddWeighted(b, 1);
    sum += b;
    EXPECT_TRUE(one == sum);
    sum.SetZero();
    // A cleared object must equal a fresh one, so new objects can accumulate light without a
    // SetZero call first.
    EXPECT_TRUE(sum == SphericalHarmonicsL2());
}
