// Muscle space: muscle values to rotations and back through every default axes record of the
// human tables (types 1 and 2, within 2.5e-4 rad), against a double-precision transcription of the
// conversion with the library tangent, and the limit, half-tangent, sign, gimbal and w = 0 cases.
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/MuscleSpace.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Limits in the default records are in degrees; kDeg is a float so that they are scaled in the
// same precision the axes record stores.
const double kPi = 3.14159265358979323846;
const float kDeg = float(kPi / 180.0);

// Double-precision quaternion, vector part first and w last. The brace initialisers below depend
// on this order, and the identity is {0, 0, 0, 1}.
struct Quatd
{
    double x, y, z, w;
};
// Hamilton product: a * b rotates by b first and then by a, so swapping the arguments gives a
// different rotation.
Quatd Mul(const Quatd& a, const Quatd& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// Needs a non-zero input, since it divides by the length.
Quatd Normalized(const Quatd& q)
{
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}
Quatd ToD(const float4& q) { return {q.x, q.y, q.z, q.w}; }

// An axes record from a default record: normalised pre rotation, the given post rotation, limits
// in radians.
Axes MakeAxes(const DefaultAxes& d, uint32_t type, const Quatd& post)
{
    Axes axes;
    // Normalised in double before narrowing, so the stored float quaternion has unit length to
    // float rounding.
    const Quatd pre = Normalized({d.preQ[0], d.preQ[1], d.preQ[2], d.preQ[3]});
    axes.m_PreQ = float4{float(pre.x), float(pre.y), float(pre.z), float(pre.w)};
    axes.m_PostQ = float4{float(post.x), float(post.y), float(post.z), float(post.w)};
    axes.m_Sgn = float3{d.sgn[0], d.sgn[1], d.sgn[2]};
    axes.m_Limit.m_Min = float3{d.min[0] * kDeg, d.min[1] * kDeg, d.min[2] * kDeg};
    axes.m_Limit.m_Max = float3{d.max[0] * kDeg, d.max[1] * kDeg, d.max[2] * kDeg};
    axes.m_Type = type;
    return axes;
}

// Turns one muscle value into an angle. The sign of v picks the limit: with a range of -60 to 100
// degrees, -0.5 gives 0.5 * -60 = -30 and 0.5 gives 50. A limit of zero gives no rotation, and one
// on the wrong side of zero marks the range as unset, so v itself is the angle.
double Project(double v, double min, double max)
{
    if (v < 0)
        return min < 0 ? -v * min : (min > 0 ? v : 0.0);
    return max > 0 ? v * max : (max < 0 ? v : 0.0);
}

// The conversion in double precision with the exact tangent.
Quatd ReferenceAxesToQuaternion(const Axes& axes, const double v[3])
{
    // Indexes the three floats as an array, which relies on x, y and z lying next to each other in
    // float3.
    const float* mins = &axes.m_Limit.m_Min.x;
    const float* maxs = &axes.m_Limit.m_Max.x;
    const float* sgn = &axes.m_Sgn.x;
    // Each h is the tangent of half the angle. The sign is read with signbit, so -0 reverses the
    // axis just as -1 does.
    double h[3];
    for (int i = 0; i < 3; ++i)
        h[i] = std::tan(Project(v[i], mins[i], maxs[i]) / 2.0) * (std::signbit(sgn[i]) ? -1.0 : 1.0);
    // A rotation by angle a about X is (sin(a/2), 0, 0, cos(a/2)); divided by its cosine it
    // becomes (tan(a/2), 0, 0, 1). The factors can therefore stay unnormalised here, and one
    // Normalized call afterwards removes the scale.
    Quatd g{h[0], h[1], h[2], 1.0};
    // Type 1 applies the X twist first and then the YZ swing; type 2 applies them the other way
    // round.
    if (axes.m_Type == 1)
        g = Mul({0.0, h[1], h[2], 1.0}, {h[0], 0.0, 0.0, 1.0});
    else if (axes.m_Type == 2)
        g = Mul({h[0], 0.0, 0.0, 1.0}, {0.0, h[1], h[2], 1.0});
    // The result is pre * g * conjugate(post). Negating the vector part inverts a unit quaternion.
    const Quatd post = ToD(axes.m_PostQ);
    return Normalized(Mul(Mul(ToD(axes.m_PreQ), Normalized(g)), {-post.x, -post.y, -post.z, post.w}));
}

// Body bones come first, then hand bones, so a record number r in a failure message at or above
// kHumanBodyBoneCount means hand bone r - kHumanBodyBoneCount.
std::vector<const DefaultAxes*> EveryDefaultRecord()
{
    std::vector<const DefaultAxes*> records;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        records.push_back(&GetHumanBoneDefaultAxes(b));
    for (int k = 0; k < kHandBoneCount; ++k)
        records.push_back(&GetHandBoneDefaultAxes(k));
    return records;
}
}  // namespace

TEST(MuscleSpace, RoundTripsThroughEveryDefaultAxesRecord)
{
    // The fixed seed repeats the same samples on each run, so a failure can be reproduced.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const std::vector<const DefaultAxes*> records = EveryDefaultRecord();
    double worstAngle = 0.0, worstReference = 0.0;
    for (uint32_t type : {1u, 2u})
        for (size_t r = 0; r < records.size(); ++r)
        {
            // Adding 2 keeps w at 1 or more, so the length can't come near zero.
            const Quatd post = Normalized({unit(random), unit(random), unit(random), unit(random) + 2.0});
            const Axes axes = MakeAxes(*records[r], type, post);
            for (int i = 0; i < 60; ++i)
            {
                const double v[3] = {unit(random), unit(random), unit(random)};
                const simd4f q = AxesToQuaternion(axes, simd4f(float(v[0]), float(v[1]), float(v[2]), 0.0f));
                Quatd expected = ReferenceAxesToQuaternion(axes, v);
                // q and -q are the same rotation, so the reference is moved to the same side
                // before components are compared.
                if (expected.w * q.w() + expected.x * q.x() + expected.y * q.y() + expected.z * q.z() < 0)
                    expected = {-expected.x, -expected.y, -expected.z, -expected.w};
                worstReference = std::max({worstReference, std::fabs(expected.x - q.x()), std::fabs(expected.y - q.y()),
                                           std::fabs(expected.z - q.z()), std::fabs(expected.w - q.w())});

                const simd4f back = QuaternionToAxes(axes, q);
                const float* mins = &axes.m_Limit.m_Min.x;
                const float* maxs = &axes.m_Limit.m_Max.x;
                for (int lane = 0; lane < 3; ++lane)
                {
                    const double angleIn = Project(v[lane], mins[lane], maxs[lane]);
                    // The round trip is compared as angles because a muscle value can't be
                    // recovered from a zero range: both sides then project to 0. It also states
                    // the error in radians whatever the width of the range.
                    const double angleOut = Project(back[lane], mins[lane], maxs[lane]);
                    worstAngle = std::max(worstAngle, std::fabs(angleIn - angleOut));
                    if (mins[lane] == 0.0f && maxs[lane] == 0.0f)
                    {
                        EXPECT_EQ(0.0f, back[lane]) << r << " " << lane;
                    }
                }
                EXPECT_EQ(0.0f, back.w());
            }
        }
    EXPECT_LE(worstAngle, 2.5e-4);
    EXPECT_LE(worstReference, 2.5e-4);
}

TEST(MuscleSpace, LimitsAndTheHalfTangent)
{
    // One limit holds three kinds of range, one per lane: X is a normal uneven range, Y is zero
    // and Z is unset.
    AxesLimit limit;
    limit.m_Min = float3{-60.0f * kDeg, 0.0f, 1.0f};
    limit.m_Max = float3{100.0f * kDeg, 0.0f, -1.0f};
    struct Case
    {
        float value, angle;
    } cases[] = {{-1.0f, -60.0f * kDeg}, {1.0f, 100.0f * kDeg}, {0.5f, 50.0f * kDeg}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        const simd4f projected = LimitProject(limit, simd4f(c.value, c.value, c.value, 0.0f));
        EXPECT_FLOAT_EQ(c.angle, projected.x()) << c.value;
        EXPECT_EQ(0.0f, projected.y()) << c.value;       // a zero range carries no rotation
        EXPECT_EQ(c.value, projected.z()) << c.value;    // an unset range (min +1, max -1) passes through
        // The expected X angle goes into all lanes, so the unset Z lane must return that angle and
        // not c.value.
        const simd4f back = LimitUnproject(limit, simd4f(c.angle, c.angle, c.angle, 0.0f));
        EXPECT_FLOAT_EQ(c.value, back.x()) << c.value;
        EXPECT_EQ(0.0f, back.y()) << c.value;
        EXPECT_EQ(c.angle, back.z()) << c.value;
    }
    const float pi = float(kPi);
    // Float pi rounds slightly above the real value, so half of it lies just past the pole and the
    // tangent is hugely negative, not positive. Lane 2 stays just before the pole: tan(pi/2 -
    // 0.0005) is about 2000.
    const simd4f t = HalfTan(simd4f(pi, 3.0f * pi, pi - 1e-3f, 1.0f));
    EXPECT_TRUE(std::isfinite(t[0]));
    EXPECT_LT(t[0], -1e5f);
    EXPECT_TRUE(std::isfinite(t[1]));
    EXPECT_LT(t[1], -1e5f);
    EXPECT_GT(t[2], 1000.0f);
    EXPECT_NEAR(std::tan(0.5), t[3], 2e-4);
    EXPECT_NEAR(-std::tan(0.5), HalfTan(Splat(-1.0f)).x(), 2e-4);
    // Fast sine and cosine against the library on a sweep (the polynomial is good to 3.9e-4).
    for (float a = -7.0f; a < 7.0f; a += 0.01f)
    {
        // The sweep passes a full turn (about 6.28) in both directions, so angles that need
        // wrapping are covered too.
        simd4f s, c;
        FastSinCos(Splat(a), s, c);
        EXPECT_NEAR(std::sin(a), s.x(), 4e-4) << a;
        EXPECT_NEAR(std::cos(a), c.x(), 4e-4) << a;
    }
}

TEST(MuscleSpace, RestFramesSignsAndSpecialRotations)
{
    const Quatd pre = Normalized({0.2, -0.1, 0.3, 1.0}), post = Normalized({-0.3, 0.4, 0.1, 0.8});
    // With all muscles at zero the middle rotation is the identity, leaving pre * conjugate(post)
    // for each type. No sign alignment is done here, so the quaternion's sign must match as well.
    const Quatd expectedRest = Normalized(Mul(pre, {-post.x, -post.y, -post.z, post.w}));
    for (uint32_t type : {0u, 1u, 2u, 3u})
    {
        Axes axes = MakeAxes(GetHumanBoneDefaultAxes(kLeftUpperArm), type, post);
        axes.m_PreQ = float4{float(pre.x), float(pre.y), float(pre.z), float(pre.w)};
        const simd4f rest = AxesToQuaternion(axes, Zero4());
        EXPECT_NEAR(expectedRest.x, rest.x(), 1e-6) << type;
        EXPECT_NEAR(expectedRest.y, rest.y(), 1e-6) << type;
        EXPECT_NEAR(expectedRest.z, rest.z(), 1e-6) << type;
        EXPECT_NEAR(expectedRest.w, rest.w(), 1e-6) << type;
    }

    // A negative sign (also -0) reverses the dof: +v with sign -1 equals -v with sign +1.
    for (float negative : {-1.0f, -0.0f})
    {
        Axes flipped = MakeAxes(GetHumanBoneDefaultAxes(kSpine), 1, {0, 0, 0, 1});
        // Copied before the sign changes, so it keeps the record's own signs, which must be
        // positive. The sign applies after projection: +0.4 uses the maximum and -0.4 the minimum,
        // so the two match only while the record's X range is symmetric.
        Axes plain = flipped;
        flipped.m_Sgn = float3{negative, 1.0f, 1.0f};
        const simd4f a = AxesToQuaternion(flipped, simd4f(0.4f, 0.2f, -0.3f, 0.0f));
        const simd4f b = AxesToQuaternion(plain, simd4f(-0.4f, 0.2f, -0.3f, 0.0f));
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(b[lane], a[lane], 1e-6) << negative << " " << lane;
        const simd4f back = QuaternionToAxes(flipped, a);
        EXPECT_NEAR(0.4f, back.x(), 1e-3);
    }

    // Euler type: 90 degrees about Y lands in the gimbal branch with Z 0.
    const float h = std::sqrt(0.5f);
    const simd4f gimbal = QuaternionToEuler(simd4f(0.0f, h, 0.0f, h));
    EXPECT_EQ(0.0f, gimbal.z());
    EXPECT_EQ(0.0f, gimbal.w());
    EXPECT_NEAR(kPi / 2, gimbal.y(), 1e-3);
    // The regular branch against the exact angles of qz qy qx (the fast arctangent is good to 0.006).
    const double ex = 0.3, ey = -0.5, ez = 0.7;
    // As a product qz * qy * qx, the X rotation is applied first and Z last.
    const Quatd q = Mul(Mul({0, 0, std::sin(ez / 2), std::cos(ez / 2)}, {0, std::sin(ey / 2), 0, std::cos(ey / 2)}),
                        {std::sin(ex / 2), 0, 0, std::cos(ex / 2)});
    const simd4f euler = QuaternionToEuler(simd4f(float(q.x), float(q.y), float(q.z), float(q.w)));
    EXPECT_NEAR(ex, euler.x(), 6e-3);
    EXPECT_NEAR(ey, euler.y(), 6e-3);
    EXPECT_NEAR(ez, euler.z(), 6e-3);
    // The W lane repeats Z, which is also why it is 0 in the gimbal case above.
    EXPECT_EQ(euler.z(), euler.w());
    // Type 3 conversion round trip, with the identity limits of a new record.
    Axes euler3;
    // The record is used as constructed, so this counts on its default type, signs and limits.
    const simd4f e3 = QuaternionToAxes(euler3, AxesToQuaternion(euler3, simd4f(0.3f, -0.5f, 0.7f, 0.0f)));
    EXPECT_NEAR(0.3, e3.x(), 6e-3);
    EXPECT_NEAR(-0.5, e3.y(), 6e-3);
    EXPECT_NEAR(0.7, e3.z(), 6e-3);

    // Exactly 180 degrees in the axes frame (w = 0) divides by 1e-6 instead and stays finite.
    const Axes twist = MakeAxes(GetHumanBoneDefaultAxes(kSpine), 1, {0, 0, 0, 1});
    // (1, 0, 0, 0) is a half turn about X. It is multiplied on the right of the pre rotation, and
    // the post rotation is the identity, so removing both leaves exactly this w = 0 quaternion.
    const Quatd turned = Mul(ToD(twist.m_PreQ), {1.0, 0.0, 0.0, 0.0});
    const simd4f result = QuaternionToAxes(twist, simd4f(float(turned.x), float(turned.y), float(turned.z), float(turned.w)));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_TRUE(std::isfinite(result[lane])) << lane;
}

TEST(MuscleSpace, BoneAndAxesRotationsInvertEachOther)
{
    // The raw post components have a squared length of 0.9; without normalising, the conjugate
    // would not be the inverse and the round trip would rescale q.
    const Axes axesRecord = MakeAxes(GetHumanBoneDefaultAxes(kHead), 1, Normalized({0.1, 0.7, -0.2, 0.6}));
    BlobBlockMemory memory;
    Skeleton* skeleton = CreateSkeleton(1, 1, memory);
    // Links the node to entry 0 of the axes array, whose post rotation the expected value uses.
    skeleton->m_Node[0].m_AxesId = 0;
    skeleton->m_AxesArray[0] = axesRecord;
    const simd4f q = Normalize4(simd4f(0.3f, -0.2f, 0.5f, 0.8f));
    const simd4f axes = BoneToAxesRotation(*skeleton, 0, q);
    // Going to the axes frame multiplies by the post rotation on the right; going back multiplies
    // by its conjugate, so q * post * conjugate(post) returns q.
    const Quatd expected = Normalized(Mul({q.x(), q.y(), q.z(), q.w()}, ToD(axesRecord.m_PostQ)));
    EXPECT_NEAR(expected.x, axes.x(), 1e-6);
    EXPECT_NEAR(expected.w, axes.w(), 1e-6);
    const simd4f back = AxesToBoneRotation(*skeleton, 0, axes);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(q[lane], back[lane], 1e-6) << lane;
}
