// The motion output record and the root-motion transform arithmetic, checked against glm's
// quaternion and matrix arithmetic in double precision.
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/MotionOutput.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <random>

// Helpers and tests share a namespace of their own so that unity batches never mix them up.
namespace motion_output_tests
{
using dquat = glm::dquat;
using dvec3 = glm::dvec3;

// The glm constructor takes w first while the lanes run x, y, z, w, so the order changes here and
// changes back in FromGlm.
dquat ToGlm(simd4f q) { return dquat(q.w(), q.x(), q.y(), q.z()); }
dquat ToGlm(const float4& q) { return dquat(q.w, q.x, q.y, q.z); }
dvec3 ToGlm3(simd4f v) { return dvec3(v.x(), v.y(), v.z()); }
simd4f FromGlm(const dquat& q) { return simd4f(float(q.x), float(q.y), float(q.z), float(q.w)); }

// Builds translation × rotation × scale, so the scale acts on a point first. Column 3 of the
// result is the image of the origin, which the tests read as the expected translation. The
// rotation is normalised because its lanes hold floats.
glm::dmat4 Matrix(const xformv& x)
{
    return glm::translate(glm::dmat4(1.0), ToGlm3(x.t)) * glm::mat4_cast(glm::normalize(ToGlm(x.q))) * glm::scale(glm::dmat4(1.0), ToGlm3(x.s));
}

// The same rotation (either sign) within `tolerance` per component.
void ExpectSameRotation(const dquat& expected, simd4f actual, double tolerance, const char* what)
{
    dquat a = ToGlm(actual);
    // Without the flip, a component of 0.6 against -0.6 would report an error of 1.2 for the same
    // rotation. The actual value is not normalised, so a result that has lost its unit length
    // fails too.
    if (glm::dot(a, expected) < 0.0)
        a = -a;
    EXPECT_NEAR(expected.x, a.x, tolerance) << what;
    EXPECT_NEAR(expected.y, a.y, tolerance) << what;
    EXPECT_NEAR(expected.z, a.z, tolerance) << what;
    EXPECT_NEAR(expected.w, a.w, tolerance) << what;
}

void ExpectVector(const dvec3& expected, simd4f actual, double tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x(), tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y(), tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z(), tolerance) << what;
}

// The fixed seed repeats the same inputs on every run of a build. The draws come from one
// sequence, so an added draw changes all the values after it.
struct RandomTransforms
{
    std::mt19937 random{72};
    std::uniform_real_distribution<float> u{-1.0f, 1.0f};
    // The offset keeps w between 0.5 and 2.5 before normalising, so the length can't be zero and
    // the angle stays below about 148 degrees.
    dquat Rotation() { return glm::normalize(dquat(u(random) + 1.5, u(random), u(random), u(random))); }
    xformv Transform(bool scaled)
    {
        // Scales stay between 0.5 and 1.5, never zero or negative, because the tests divide by
        // them and invert matrices built from them.
        const simd4f s = scaled ? simd4f(1.0f + 0.5f * u(random), 1.0f + 0.5f * u(random), 1.0f + 0.5f * u(random), 0.0f)
                                : simd4f(1.0f, 1.0f, 1.0f, 1.0f);
        return {simd4f(u(random) * 3.0f, u(random) * 3.0f, u(random) * 3.0f, 0.0f), FromGlm(Rotation()), s};
    }
};

HumanPoseMask MaskWith(std::initializer_list<uint32_t> bits)
{
    HumanPoseMask mask;
    for (uint32_t bit : bits)
        HumanPoseMaskSet(mask, bit, true);
    return mask;
}

// Makes a record whose fields depend on the seed, so that a test can tell which record a value
// came from. The left foot's Q speed falls as the seed grows while its T speed rises: seeds 1 and
// 2 give T 1 and 2 but Q 9 and 8, so the larger values come from different records.
MotionOutput Filled(float seed)
{
    MotionOutput m;
    MotionOutputReset(m);
    m.m_DeltaTime = seed;
    m.m_Velocity = float4{seed, 2 * seed, 3 * seed, 4 * seed};
    m.m_AngularVelocity = float4{-seed, seed, 0.5f * seed, 9.0f};
    xform* transforms[] = {&m.m_MotionX, &m.m_MotionStartX, &m.m_MotionStopX, &m.m_PrevRootX, &m.m_LeftFootX, &m.m_RightFootX, &m.m_TargetX};
    // The factor differs for each transform, so a value taken from the wrong transform of the same
    // record shows up as well.
    float k = 1.0f;
    for (xform* x : transforms)
    {
        x->t = float3{seed * k, -seed, k};
        const simd4f q = Normalize4(simd4f(0.1f * k, seed, 0.2f, 1.0f));
        StoreVector(x->q, q);
        x->s = float3{1.0f + 0.1f * k, 1.0f, 1.0f};
        k += 1.0f;
    }
    m.m_GravityWeight = seed * 0.5f;
    m.m_HorizontalWeight = seed * 0.25f;
    m.m_LeftFootSpeedT = seed;
    m.m_LeftFootSpeedQ = 10 - seed;
    m.m_RightFootSpeedT = 2 * seed;
    m.m_RightFootSpeedQ = 1;
    return m;
}

bool SameBytes(const xform& a, const xform& b)
{
    // Position and scale are three floats (12 bytes) and the rotation four (16). Comparing them
    // one by one keeps any padding between them out of the result.
    return std::memcmp(&a.t, &b.t, 12) == 0 && std::memcmp(&a.q, &b.q, 16) == 0 && std::memcmp(&a.s, &b.s, 12) == 0;
}

TEST(MotionTransforms, ProductsInversesPowersAndWeightsAgreeWithGlm)
{
    RandomTransforms r;
    for (int i = 0; i < 20; ++i)
    {
        const xformv a = r.Transform(true), b = r.Transform(true);
        const glm::dmat4 mulInv = Matrix(a) * glm::inverse(Matrix(b));
        const xformv c = XFormMulInv(a, b);
        // The image of the origin agrees with the matrices; rotation and scale are the parts'
        // quotients (a product of a rotation and a non-uniform scale has no exact inverse form).
        ExpectVector(dvec3(mulInv[3]), c.t, 1e-4, "XFormMulInv translation");
        ExpectSameRotation(ToGlm(a.q) * glm::conjugate(ToGlm(b.q)), c.q, 1e-6, "XFormMulInv rotation");
        ExpectVector(ToGlm3(a.s) / ToGlm3(b.s), c.s, 1e-5, "XFormMulInv scale");

        // Without scale the matrices are rigid, so products and inverses can be compared in full,
        // translation and rotation alike.
        const xformv a1 = r.Transform(false), b1 = r.Transform(false);
        const xformv m = XFormMulNoScale(a1, b1);
        const glm::dmat4 expectedMul = Matrix(a1) * Matrix(b1);
        ExpectVector(dvec3(expectedMul[3]), m.t, 1e-5, "XFormMulNoScale translation");
        ExpectSameRotation(ToGlm(a1.q) * ToGlm(b1.q), m.q, 1e-6, "XFormMulNoScale rotation");
        const xformv n = XFormInvMulNoScale(a1, b1);
        const glm::dmat4 expectedInv = glm::inverse(Matrix(a1)) * Matrix(b1);
        ExpectVector(dvec3(expectedInv[3]), n.t, 1e-5, "XFormInvMulNoScale translation");
        ExpectSameRotation(glm::conjugate(ToGlm(a1.q)) * ToGlm(b1.q), n.q, 1e-6, "XFormInvMulNoScale rotation");
        EXPECT_EQ(1.0f, n.s.x());

        // Scale ignored: a scaled transform composes as its unscaled form.
        const xformv scaled = XFormMulNoScale(a, b1);
        // The position of b1 is only rotated by a and never multiplied by the scale of a, although
        // that scale is not 1.
        ExpectVector(ToGlm3(a.t) + ToGlm(a.q) * ToGlm3(b1.t), scaled.t, 1e-5, "no scale");

        const xformv p3 = XFormPower(a1, 3);
        // A power is repeated composition, so the translation is t + q·t + q²·t and not 3t.
        const glm::dmat4 cube = Matrix(a1) * Matrix(a1) * Matrix(a1);
        ExpectVector(dvec3(cube[3]), p3.t, 1e-4, "power 3 translation");
        const dquat qa = ToGlm(a1.q);
        ExpectSameRotation(qa * qa * qa, p3.q, 1e-5, "power 3 rotation");
        const xformv p0 = XFormPower(a1, 0);
        EXPECT_EQ(0.0f, p0.t.x());
        EXPECT_EQ(1.0f, p0.q.w());
        // Zero tolerance: power 1 has to return the translation unchanged, with no rounding.
        ExpectVector(ToGlm3(a1.t), XFormPower(a1, 1).t, 0.0, "power 1");

        const xformv w = XFormWeight(a1, 0.3f);
        ExpectVector(0.3 * ToGlm3(a1.t), w.t, 1e-6, "weight translation");
        // Weighting scales the vector part, keeps w and then normalises, which is not a scaled
        // angle. A 90 degree turn at 0.3 becomes 2·atan(0.3), about 33.4 degrees, and not 27.
        ExpectSameRotation(glm::normalize(dquat(qa.w, 0.3 * qa.x, 0.3 * qa.y, 0.3 * qa.z)), w.q, 1e-5, "weight rotation");

        xformv flipped = b1;
        // The negated quaternion is the same rotation, so the result must not depend on the sign.
        // The expected value picks its own sign from b1 by the dot product.
        flipped.q = -b1.q;
        const xformv l = XFormLerp(a1, flipped, 0.25f);
        dquat qb = ToGlm(b1.q);
        if (glm::dot(qa, qb) < 0)
            qb = -qb;
        ExpectSameRotation(glm::normalize(qa + (qb - qa) * 0.25), l.q, 1e-5, "lerp along the shorter arc");
        ExpectVector(glm::mix(ToGlm3(a1.t), ToGlm3(b1.t), 0.25), l.t, 1e-5, "lerp translation");
    }
}

TEST(MotionTransforms, VerticalProjectionAndRotationVectors)
{
    // A yaw after a tilt projects back to the yaw; straight down still gives a unit rotation.
    const double yaws[] = {0.0, 0.7, -2.5, 3.1};
    const double tilts[] = {0.0, 0.4, -1.2};
    for (double yaw : yaws)
        for (double tilt : tilts)
        {
            const dquat y = glm::angleAxis(yaw, dvec3(0, 1, 0));
            // The tilt acts first and its axis has no y part, so the product's y and w are those
            // of the yaw, both times cos(tilt / 2). Dropping x and z and normalising therefore
            // gives the yaw back.
            const dquat q = y * glm::angleAxis(tilt, glm::normalize(dvec3(1, 0, 0.3)));
            ExpectSameRotation(y, ProjectOnYPlane(FromGlm(q)), 2e-6, "projection");
        }
    // A half turn about X leaves y and w at nearly zero, so there is hardly anything to normalise.
    // No particular yaw is expected, only unit length.
    const simd4f down = ProjectOnYPlane(FromGlm(glm::angleAxis(3.14159265358979, dvec3(1, 0, 0))));
    EXPECT_NEAR(1.0, std::sqrt(double(Dot4(down, down).x())), 1e-5);

    // Rotation vectors of the fast arcsine against the exact axis × angle.
    RandomTransforms r;
    for (int i = 0; i < 30; ++i)
    {
        dquat q = r.Rotation();
        if (q.w < 0)
            q = -q;
        const simd4f v = QuatToRotationVector(FromGlm(q));
        // The three-term arcsine of root motion, in double, and the exact angle within its error.
        const double s = std::sin(0.5 * glm::angle(q));
        // For s = 0.5 this gives about 0.52331 against the exact 0.52360, an error near 3e-4. The
        // angle is twice the arcsine, so the error doubles too.
        const double approximate = 1.57046 - std::sqrt(1.0 - s) * (1.57046 - 0.202755 * s + 0.0472596 * s * s);
        // The tight bound holds the code to the approximation itself; the looser one below allows
        // for the approximation's own distance from the exact angle.
        ExpectVector(glm::axis(q) * (2.0 * approximate), v, 2e-5, "rotation vector");
        ExpectVector(glm::axis(q) * glm::angle(q), v, 3e-3, "rotation vector, exact");
    }
    // The identity has no axis to divide by; a NaN would fail this comparison.
    EXPECT_EQ(0.0f, Length3(QuatToRotationVector(QuatIdentity())).x());
    EXPECT_NEAR(std::asin(0.5), MotionFastAsin(0.5f), 5e-4);  // the three-term form is good to a few 1e-4
    // Without the clamp, an argument of 1.5 would take the square root of -0.5.
    EXPECT_EQ(MotionFastAsin(1.0f), MotionFastAsin(1.5f));  // clamped
    EXPECT_EQ(0.0f, Dot4(QuatNormalizeSafe(Zero4()), QuatNormalizeSafe(Zero4())).x());
}

TEST(MotionOutput, DeltasThroughVelocities)
{
    MotionOutput m;
    MotionOutputReset(m);
    const dquat rotation = glm::angleAxis(0.6, glm::normalize(dvec3(0.2, 1.0, -0.3)));
    const xformv delta = {simd4f(0.3f, -0.1f, 0.9f, 0.0f), FromGlm(rotation), simd4f(1.0f, 1.0f, 1.0f, 1.0f)};
    // The reset left the time at zero, so this first call takes the path that must not divide by
    // it.
    MotionOutputSetDeltaX(m, delta);
    EXPECT_EQ(0.0f, Length3(LoadVector(m.m_Velocity)).x());  // no time: no velocity
    EXPECT_EQ(0.0f, Length3(LoadVector(m.m_AngularVelocity)).x());
    m.m_DeltaTime = 0.5f;
    MotionOutputSetDeltaX(m, delta);
    ExpectVector(dvec3(0.6, -0.2, 1.8), LoadVector(m.m_Velocity), 1e-6, "velocity");
    // A turn of 0.6 rad in 0.5 s is 1.2 rad per second. Dividing by the time also doubles the
    // arcsine's error, hence 6e-3 where the rotation vector test allows 3e-3.
    ExpectVector(glm::axis(rotation) * (0.6 / 0.5), LoadVector(m.m_AngularVelocity), 6e-3, "angular velocity");
    const xformv back = MotionOutputGetDeltaX(m);
    ExpectVector(ToGlm3(delta.t), back.t, 1e-6, "delta translation");
    ExpectSameRotation(rotation, back.q, 1e-3, "delta rotation");
    ExpectVector(dvec3(0.3, -0.1, 0.9), MotionOutputGetDeltaPosition(m), 1e-6, "delta position");
    // The argument is a displacement over the record's time, not a velocity: (1, 2, 3) / 0.5 gives
    // (2, 4, 6).
    MotionOutputSetVelocity(m, simd4f(1.0f, 2.0f, 3.0f, 0.0f));
    ExpectVector(dvec3(2, 4, 6), LoadVector(m.m_Velocity), 1e-6, "set velocity");
    m.m_DeltaTime = 0.0f;
    MotionOutputSetVelocity(m, simd4f(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(0.0f, Length3(LoadVector(m.m_Velocity)).x());
    // With no time to integrate over, the delta's rotation has to be the identity.
    EXPECT_EQ(1.0f, MotionOutputGetDeltaX(m).q.w());
}

// Reset and Clear differ. Reset zeroes the time, makes the rotations identities and keeps the foot
// speeds. Clear keeps the time, zeroes the rotations and the foot speeds and sets the scales to
// one.
TEST(MotionOutput, ResetAndClearLeaveTheFieldsThePartsName)
{
    MotionOutput m = Filled(3.0f);
    const xform prev = m.m_PrevMotionX;
    MotionOutputReset(m);
    EXPECT_EQ(0.0f, m.m_DeltaTime);
    EXPECT_EQ(1.0f, m.m_TargetX.q.w);
    EXPECT_EQ(0.0f, m.m_GravityWeight);
    EXPECT_EQ(3.0f, m.m_LeftFootSpeedT);  // foot speeds stay
    EXPECT_TRUE(SameBytes(prev, m.m_PrevMotionX));
    m = Filled(3.0f);
    MotionOutputClear(m);
    EXPECT_EQ(3.0f, m.m_DeltaTime);  // the time stays
    // A zero rotation is the starting value for a weighted sum; an identity here would add itself
    // to the blend.
    EXPECT_EQ(0.0f, m.m_MotionX.q.w);
    EXPECT_EQ(1.0f, m.m_MotionX.s.x);
    EXPECT_EQ(0.0f, m.m_LeftFootSpeedQ);
    EXPECT_TRUE(SameBytes(prev, m.m_PrevMotionX));
}

TEST(MotionOutput, MixerAccumulationAndFinish)
{
    const HumanPoseMask all = [] {
        HumanPoseMask mask;
        HumanPoseMaskAll(mask);
        return mask;
    }();
    const dquat q = glm::normalize(dquat(0.8, 0.1, 0.5, -0.2));
    struct Case
    {
        const char* name;
        float w0, w1;
        bool negateSecond;
        float total;
    } cases[] = {
        {"q and -q at 0.5 give q", 0.5f, 0.5f, true, 1.0f},
        {"W 0.25 adds 0.75 of the identity", 0.25f, 0.0f, false, 0.25f},
        {"W 0 adds the whole identity and divides nothing", 0.0f, 0.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        MotionOutput acc;
        // The accumulator needs Clear and not Reset, since Reset would leave identity rotations
        // and old foot speeds in it.
        MotionOutputClear(acc);
        MotionOutput a = Filled(1.0f), b = Filled(2.0f);
        StoreVector(a.m_MotionX.q, FromGlm(q));
        // Added as they stand, 0.5·q and 0.5·(-q) would cancel to zero, so accumulation has to
        // align the signs first.
        StoreVector(b.m_MotionX.q, c.negateSecond ? -FromGlm(q) : FromGlm(q));
        MotionOutputAccumulate(acc, a, c.w0, true, true, all);
        MotionOutputAccumulate(acc, b, c.w1, true, true, all);
        const float gravity = c.w0 * a.m_GravityWeight + c.w1 * b.m_GravityWeight;
        const float horizontal = c.w0 * a.m_HorizontalWeight + c.w1 * b.m_HorizontalWeight;
        ExpectVector(dvec3(c.w0 * 1.0 + c.w1 * 2.0, c.w0 * 2.0 + c.w1 * 4.0, c.w0 * 3.0 + c.w1 * 6.0), LoadVector(acc.m_Velocity), 1e-6, c.name);
        EXPECT_EQ(0.0f, acc.m_Velocity.w) << c.name;  // w lanes untouched
        // Foot speeds take the larger, never a weighted sum.
        EXPECT_EQ(2.0f, acc.m_LeftFootSpeedT) << c.name;
        EXPECT_EQ(9.0f, acc.m_LeftFootSpeedQ) << c.name;
        EXPECT_EQ(4.0f, acc.m_RightFootSpeedT) << c.name;
        // Finish runs once, after all the inputs, because it divides by their total weight. At a
        // total of 0.25 the gravity sum 0.25 × 0.5 = 0.125 becomes 0.5 again; at zero the sum
        // stays as it is.
        MotionOutputFinish(acc, true, true, all, c.total);
        EXPECT_FLOAT_EQ(c.total > 0 ? gravity / c.total : gravity, acc.m_GravityWeight) << c.name;
        EXPECT_FLOAT_EQ(c.total > 0 ? horizontal / c.total : horizontal, acc.m_HorizontalWeight) << c.name;
        // The weight missing from 1 goes to the identity rotation: a total of 0.25 adds 0.75 of
        // it. The clamp means that a total above 1 adds none.
        const double fill = std::min(1.0, std::max(0.0, 1.0 - double(c.total)));
        const dquat sum = q * double(c.w0) + q * double(c.w1) + dquat(fill, 0, 0, 0);
        ExpectSameRotation(glm::normalize(sum), LoadVector(acc.m_MotionX.q), 1e-5, c.name);
        // Scales are not accumulated.
        EXPECT_EQ(1.0f, acc.m_MotionX.s.x) << c.name;
    }
}

TEST(MotionOutput, GroupsFollowTheFlagsAndTheMask)
{
    const MotionOutput source = Filled(2.0f);
    // Mask bits select the root fields (0), the left foot (53) and the right foot (54), and count
    // only with the human flag, as the first row shows. The remaining human fields need the flag
    // alone.
    const struct
    {
        const char* name;
        bool rootMotion, human;
        HumanPoseMask mask;
        bool velocities, motion, root, left, right, humanFields;
    } cases[] = {
        {"nothing", false, false, MaskWith({0, 53, 54}), false, false, false, false, false, false},
        {"root motion", true, false, HumanPoseMask(), true, true, false, false, false, false},
        {"human without the root bit", false, true, MaskWith({53}), false, false, false, true, false, true},
        {"human with the root bit", false, true, MaskWith({0, 54}), true, false, true, false, true, true},
        {"both", true, true, MaskWith({0, 53, 54}), true, true, true, true, true, true},
    };
    for (const auto& c : cases)
    {
        // Copy and a blend at full weight must do the same, so both run against one set of
        // expectations.
        for (int op = 0; op < 2; ++op)
        {
            MotionOutput out = Filled(5.0f);
            const MotionOutput before = out;
            if (op == 0)
                MotionOutputCopy(out, source, c.rootMotion, c.human, c.mask);
            else
                MotionOutputBlend(out, source, 1.5f, c.rootMotion, c.human, c.mask);  // weight ≥ 1 copies
            const MotionOutput& velocitiesFrom = c.velocities ? source : before;
            EXPECT_EQ(0, std::memcmp(&velocitiesFrom.m_Velocity, &out.m_Velocity, 16)) << c.name << op;
            // The gravity weight travels with the velocities under the root motion flag, while the
            // horizontal weight below belongs to the human fields.
            EXPECT_EQ(velocitiesFrom.m_GravityWeight, out.m_GravityWeight) << c.name << op;
            EXPECT_TRUE(SameBytes((c.motion ? source : before).m_MotionStopX, out.m_MotionStopX)) << c.name << op;
            EXPECT_TRUE(SameBytes((c.root ? source : before).m_TargetX, out.m_TargetX)) << c.name << op;
            EXPECT_TRUE(SameBytes((c.left ? source : before).m_LeftFootX, out.m_LeftFootX)) << c.name << op;
            EXPECT_TRUE(SameBytes((c.right ? source : before).m_RightFootX, out.m_RightFootX)) << c.name << op;
            EXPECT_EQ((c.humanFields ? source : before).m_HorizontalWeight, out.m_HorizontalWeight) << c.name << op;
            // The source speed is 4 and the old one 10, so taking the larger would keep 10. At
            // full weight the speed is replaced, unlike in the partial blend below.
            EXPECT_EQ((c.humanFields ? source : before).m_RightFootSpeedT, out.m_RightFootSpeedT) << c.name << op;
            EXPECT_EQ(before.m_DeltaTime, out.m_DeltaTime) << c.name << op;  // never copied
            EXPECT_TRUE(SameBytes(before.m_PrevMotionX, out.m_PrevMotionX)) << c.name << op;
        }
    }
}

// At weight 0.25 each blended value moves a quarter of the way from the old record to the source:
// the x velocity goes from 1 towards 3 and ends at 1.5.
TEST(MotionOutput, LayerBlendBelowWeightOne)
{
    HumanPoseMask all;
    HumanPoseMaskAll(all);
    MotionOutput out = Filled(1.0f);
    const MotionOutput before = out;
    const MotionOutput source = Filled(3.0f);
    MotionOutputBlend(out, source, 0.25f, true, true, all);
    EXPECT_FLOAT_EQ(1.5f, out.m_Velocity.x);
    // The w lane goes from 4 towards 12 and ends at 6, whereas accumulation leaves that lane
    // alone.
    EXPECT_FLOAT_EQ(4.0f * 1.0f + (4.0f * 3.0f - 4.0f) * 0.25f, out.m_Velocity.w);  // all four lanes
    EXPECT_FLOAT_EQ(before.m_GravityWeight + (source.m_GravityWeight - before.m_GravityWeight) * 0.25f, out.m_GravityWeight);
    // Both records have the same scale in this transform, so the check is that blending does not
    // disturb it.
    EXPECT_FLOAT_EQ(before.m_MotionX.s.x, out.m_MotionX.s.x);
    EXPECT_FLOAT_EQ(before.m_TargetX.t.x + (source.m_TargetX.t.x - before.m_TargetX.t.x) * 0.25f, out.m_TargetX.t.x);
    // These two rotations have a positive dot product, so the expected value needs no sign flip.
    const dquat a = ToGlm(before.m_LeftFootX.q), b = ToGlm(source.m_LeftFootX.q);
    ExpectSameRotation(glm::normalize(a + (b - a) * 0.25), LoadVector(out.m_LeftFootX.q), 1e-5, "blend rotation");
    EXPECT_EQ(3.0f, out.m_LeftFootSpeedT);  // the larger
    // The Q speeds are 9 in the old record and 7 in the source, so here the old value stays, while
    // the T speed above comes from the source.
    EXPECT_EQ(9.0f, out.m_LeftFootSpeedQ);
    EXPECT_EQ(before.m_DeltaTime, out.m_DeltaTime);
}

}  // namespace motion_output_tests
