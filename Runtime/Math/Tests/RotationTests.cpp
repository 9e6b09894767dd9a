/*
 * Checks conversions between Euler angles, quaternions and matrices, and the interpolation, aiming
 * and transform helpers around them. Expected values come from separate routes: matrices
 * multiplied in double, axis-angle formulas, or rotating a vector both ways. Quaternions are
 * mostly compared through ExpectSameRotation, because q and −q are the same rotation.
 * EulerReference and MiddleAxis define what each order number means for the tests that loop over
 * all six.
 */
#include "Math/Rotations.h"
#include "MathTestHelpers.h"

namespace
{
// Written for column vectors: a quarter turn about x takes y to z, about y takes z to x, about z
// takes x to y. That cycle is why RotY has its minus sign in the lower left.
Mat3d RotX(double a) { return Mat3d{ { { 1, 0, 0 }, { 0, std::cos(a), -std::sin(a) }, { 0, std::sin(a), std::cos(a) } } }; }
Mat3d RotY(double a) { return Mat3d{ { { std::cos(a), 0, std::sin(a) }, { 0, 1, 0 }, { -std::sin(a), 0, std::cos(a) } } }; }
Mat3d RotZ(double a) { return Mat3d{ { { std::cos(a), -std::sin(a), 0 }, { std::sin(a), std::cos(a), 0 }, { 0, 0, 1 } } }; }

// The matrix of each order, built in double from the per-axis right-handed rotations.
Mat3d EulerReference(const Vector3f& e, int order)
{
    // The rightmost factor acts first: case 4 is y · x · z, so z turns first, then x, then y,
    // which matches the name kOrderZXY.
    Mat3d x = RotX(e.x), y = RotY(e.y), z = RotZ(e.z);
    switch (order)
    {
        case 0: return Mul(z, Mul(y, x));
        case 1: return Mul(y, Mul(z, x));
        case 2: return Mul(x, Mul(z, y));
        case 3: return Mul(z, Mul(x, y));
        case 4: return Mul(y, Mul(x, z));
        default: return Mul(x, Mul(y, z));
    }
}

// Middle axis of each order (the one whose angle is limited to ±90°).
int MiddleAxis(int order)
{
    // Must agree with the middle factor in EulerReference: order 4 multiplies y · x · z, so its
    // entry is 0 for x. The index is not checked, so order must be 0 to 5.
    static const int kMiddle[6] = { 1, 2, 2, 0, 0, 1 };
    return kMiddle[order];
}

void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float tol)
{
    // Both must be unit length. The dot product is then the cosine of half the angle between them,
    // so a tolerance of 1e-5 admits about 0.009 radians.
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, tol) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs "
                                                 << b.x << " " << b.y << " " << b.z << " " << b.w;
}
}

TEST(Rotations, EulerToQuaternionMatchesAxisProducts)
{
    const Vector3f angles[] = { Vector3f(0.3f, -1.1f, 2.0f), Vector3f(-2.5f, 0.7f, -0.4f), Vector3f(1.2f, 1.4f, -3.0f) };
    for (int order = 0; order < 6; ++order)
        for (const Vector3f& e : angles)
        {
            Matrix3x3f m;
            QuaternionToMatrix(EulerToQuaternion(e, math::RotationOrder(order)), m);
            // Comparing matrices avoids the sign ambiguity of quaternions. A middle angle past
            // ±90° is fine here because nothing is converted back.
            ExpectMatrixNear<3>(m, EulerReference(e, order), 1e-5);
        }
}

TEST(Rotations, EulerToMatrixIsOrderZXY)
{
    Vector3f e(0.4f, -1.3f, 2.2f);
    ExpectMatrixNear<3>(EulerToMatrix(e), EulerReference(e, 4), 1e-5);
}

TEST(Rotations, QuaternionToEulerRoundTripsEveryOrder)
{
    const double outer[] = { -179, -120, -45, 0, 30, 90, 150, 179 };
    // A rotation has one Euler triple only while the middle angle stays inside ±90° and the outer
    // ones inside ±180°. The samples stop a degree short, since beyond that a different but equal
    // triple may come back.
    const double middle[] = { -89, -60, -10, 0, 25, 70, 89 };
    for (int order = 0; order < 6; ++order)
        for (double a : outer)
            for (double b : outer)
                for (double m : middle)
                {
                    Vector3f e;
                    int mid = MiddleAxis(order);
                    e[mid] = Deg(m);
                    e[(mid + 1) % 3] = Deg(a);
                    e[(mid + 2) % 3] = Deg(b);
                    Quaternionf q = EulerToQuaternion(e, math::RotationOrder(order));
                    Vector3f back = QuaternionToEuler(q, math::RotationOrder(order));
                    // Near the gimbal the float formulas lose digits; compare rotations there too.
                    float tol = std::fabs(m) > 80 ? 2e-3f : 2e-4f;
                    EXPECT_VEC3_NEAR(back, e, tol);
                    ExpectSameRotation(EulerToQuaternion(back, math::RotationOrder(order)), q, 1e-5f);
                }
}

TEST(Rotations, QuaternionToEulerAtGimbal)
{
    // Order 4 with the middle axis x at 90°: z becomes 0 and y takes the combined turn.
    Quaternionf q = EulerToQuaternion(Vector3f(Deg(90), Deg(30), Deg(40)), math::kOrderZXY);
    Vector3f e = QuaternionToEuler(q, math::kOrderZXY);
    // At x = 90° only the difference y − z matters: 30 − 40 = −10.
    EXPECT_VEC3_NEAR(e, Vector3f(Deg(90), Deg(-10), 0), 1e-4f);

    // Every order: at the gimbal the angles still describe the same rotation.
    for (int order = 0; order < 6; ++order)
        for (double sign : { 1.0, -1.0 })
        {
            Vector3f in;
            int mid = MiddleAxis(order);
            in[mid] = Deg(90 * sign);
            in[(mid + 1) % 3] = Deg(35);
            in[(mid + 2) % 3] = Deg(-50);
            Quaternionf qq = EulerToQuaternion(in, math::RotationOrder(order));
            Vector3f out = QuaternionToEuler(qq, math::RotationOrder(order));
            // Many triples describe the same rotation at the gimbal, so the angles themselves are
            // not compared.
            ExpectSameRotation(EulerToQuaternion(out, math::RotationOrder(order)), qq, 1e-5f);
        }
}

TEST(Rotations, OrdersOutsideTheTable)
{
    // Unknown orders fall back to no rotation in both directions, even though neither input here
    // stands for one.
    Quaternionf q = EulerToQuaternion(Vector3f(1, 2, 3), math::RotationOrder(7));
    EXPECT_EQ(q, Quaternionf::identity());
    EXPECT_EQ(QuaternionToEuler(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), math::RotationOrder(-1)), Vector3f::zero);
}

TEST(Rotations, MatrixQuaternionRoundTrip)
{
    // At 180° w is 0, so it cannot be the divisor that recovers the other components; each of the
    // three axes makes a different component the largest.
    std::vector<Quaternionf> cases = {
        Quaternionf(1, 0, 0, 0), Quaternionf(0, 1, 0, 0), Quaternionf(0, 0, 1, 0),   // 180° about each axis
        Quaternionf(0, 0, 0, 1), Normalize(Quaternionf(0.1f, -0.7f, 0.2f, 0.3f)), Normalize(Quaternionf(-0.9f, 0.1f, 0.05f, -0.2f)),
        Normalize(Quaternionf(0.3f, 0.3f, -0.9f, 0.01f)),
    };
    for (const Quaternionf& q : cases)
    {
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        ExpectSameRotation(back, q, 1e-6f);
        // The matrix rotates vectors as the quaternion does.
        Vector3f v(0.3f, -2, 1.5f);
        EXPECT_VEC3_NEAR(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f);
        Matrix4x4f m4;
        QuaternionToMatrix(q, m4);
        EXPECT_EQ(m4.GetRow(3), Vector4f(0, 0, 0, 1));
        EXPECT_EQ(m4.GetPosition(), Vector3f::zero);
        Quaternionf back4;
        MatrixToQuaternion(m4, back4);
        ExpectSameRotation(back4, q, 1e-6f);
    }
}

TEST(Rotations, SlerpBranches)
{
    Quaternionf a = Quaternionf::identity();
    // d = cos(θ/2); choose rotations about z with dot exactly at and below the threshold.
    struct Case { float d; bool nlerp; };
    for (Case c : { Case{ 0.95f, true }, Case{ 0.9499f, false }, Case{ 0.5f, false } })
    {
        // b is unit length and its dot product with the identity is exactly d, so the first two
        // cases sit on either side of the switch at 0.95.
        Quaternionf b(0, 0, std::sqrt(1 - c.d * c.d), c.d);
        Quaternionf s = Slerp(a, b, 0.3f);
        Quaternionf n = Nlerp(a, b, 0.3f);
        if (c.nlerp)
            EXPECT_EQ(s, n);
        else
        {
            // Sine weights: constant angular speed.
            double half = std::acos(double(c.d));
            // For d = 0.5, half is 60° and 0.3 of it is 18°: w ≈ 0.951, z ≈ 0.309.
            EXPECT_NEAR(s.w, std::cos(0.3 * half), 1e-5);
            EXPECT_NEAR(s.z, std::sin(0.3 * half), 1e-5);
        }
    }
    // Opposite quaternions are the same rotation: the shorter arc is no arc.
    Quaternionf q = Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 0.8f));
    ExpectSameRotation(Slerp(q, -q, 0.5f), q, 1e-6f);
    // The shorter arc is taken when the dot product is negative.
    Quaternionf b(0, 0, std::sin(0.5f), std::cos(0.5f));
    ExpectSameRotation(Slerp(a, -b, 1.0f), b, 1e-5f);
    EXPECT_NEAR(AngleBetweenRotations(a, b), 1.0f, 1e-5f);
    EXPECT_NEAR(AngleBetweenRotations(a, -b), 1.0f, 1e-5f);
    // Looser because the arc cosine is steep near 1: a dot product just 6e-8 short already gives 2
    // · acos ≈ 0.0007.
    EXPECT_NEAR(AngleBetweenRotations(q, q), 0.0f, 1e-3f);
}

TEST(Rotations, SetAxisAngleMatchesRodrigues)
{
    Vector3f axis = Normalize(Vector3f(1, -2, 0.5f));
    float angle = 1.1f;
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    Quaternionf q(axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2), axis.z * std::sin(angle / 2), std::cos(angle / 2));
    Matrix3x3f ref;
    QuaternionToMatrix(q, ref);
    ExpectMatrixNear<3>(m, ToDouble(ref), 1e-6);
}

TEST(Rotations, FromToRotation)
{
    Matrix3x3f m;
    // Opposite vectors leave the axis open; this pins the choice for x to a half turn about y.
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    ExpectMatrixNear<3>(m, Mat3d{ { { -1, 0, 0 }, { 0, 1, 0 }, { 0, 0, -1 } } }, 1e-6);

    struct Case { Vector3f from, to; };
    for (Case c : { Case{ Vector3f(0, 1, 0), Vector3f(0, -1, 0) }, Case{ Vector3f(0, 0, 1), Vector3f(1, 0, 0) },
                    Case{ Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 0.5f, 1)) },
                    Case{ Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(1, 2, 3)) } })
    {
        m.SetFromToRotation(c.from, c.to);
        EXPECT_VEC3_NEAR(m.MultiplyVector3(c.from), c.to, 1e-5f);
        // A reflection could also carry from onto to; determinant +1 rules it out.
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
        // Unlike the matrix calls, which get unit vectors here, this one is given lengths 3 and
        // 0.5 and must ignore them.
        Quaternionf q = FromToRotation(c.from * 3.0f, c.to * 0.5f);
        EXPECT_VEC3_NEAR(RotateVectorByQuat(q, c.from), c.to, 1e-5f);
        Matrix4x4f m4;
        m4.SetFromToRotation(c.from, c.to);
        EXPECT_EQ(m4.GetRow(3), Vector4f(0, 0, 0, 1));
    }
    EXPECT_EQ(FromToRotation(Vector3f::zero, Vector3f::xAxis), Quaternionf::identity());
}

TEST(Rotations, LookRotation)
{
    Matrix3x3f m;
    // Zeroed first, so the identity seen afterwards must have been written by the failing call. A
    // forward that is zero or parallel to up leaves no direction for x.
    m.SetZero();
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 2, 0), Vector3f(0, 1, 0), &m));
    EXPECT_TRUE(m.IsIdentity(0.0f));
    m.SetZero();
    EXPECT_FALSE(LookRotationToMatrix(Vector3f::zero, Vector3f(0, 1, 0), &m));
    EXPECT_TRUE(m.IsIdentity(0.0f));

    Vector3f forward(1, 1, -2);
    ASSERT_TRUE(LookRotationToMatrix(forward, Vector3f::yAxis, &m));
    EXPECT_VEC3_NEAR(m.MultiplyVector3(Vector3f::zAxis), Normalize(forward), 1e-6f);
    EXPECT_NEAR(Dot(m.GetColumn(0), Vector3f::yAxis), 0.0f, 1e-6f);   // x stays horizontal
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(forward, Vector3f::yAxis, &q));
    EXPECT_VEC3_NEAR(RotateVectorByQuat(q, Vector3f::zAxis), Normalize(forward), 1e-5f);
    // On failure the quaternion version leaves its output alone, whereas the matrix version writes
    // the identity.
    Quaternionf untouched(1, 2, 3, 4);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f::yAxis, Vector3f::yAxis, &untouched));
    EXPECT_EQ(untouched, Quaternionf(1, 2, 3, 4));
}

TEST(Rotations, ReorderEulerComponents)
{
    struct Case { int order; Vector4f expected; };
    Vector4f v(1, 2, 3, 9);
    // For orders 1 to 5 the fourth component repeats the resulting x; order 0 and the unknown
    // order 9 return the input whole, its 9 included.
    for (Case c : { Case{ 0, v }, Case{ 1, Vector4f(1, 3, 2, 1) }, Case{ 2, Vector4f(3, 1, 2, 3) }, Case{ 3, Vector4f(2, 1, 3, 2) },
                    Case{ 4, Vector4f(2, 3, 1, 2) }, Case{ 5, Vector4f(3, 2, 1, 3) }, Case{ 9, v } })
        EXPECT_EQ(ReorderEulerComponents(v, math::RotationOrder(c.order)), c.expected) << c.order;

    // Angles listed in application order come out as (x, y, z).
    const char* kAxes[6] = { "xyz", "xzy", "yzx", "yxz", "zxy", "zyx" };
    Vector3f angles(10, 20, 30);
    for (int order = 0; order < 6; ++order)
    {
        Vector4f applied;
        // Order 2, yzx, lists the angles as (20, 30, 10), which must come back as (10, 20, 30).
        // The fourth component is not filled, so only three are compared.
        for (int i = 0; i < 3; ++i)
            applied[i] = angles[kAxes[order][i] - 'x'];
        Vector4f r = ReorderEulerComponents(applied, math::RotationOrder(order));
        EXPECT_EQ(Vector3f(r.x, r.y, r.z), angles) << kAxes[order];
    }
}

TEST(Rotations, TRSMatrices)
{
    Vector3f p(1, -2, 3);
    Matrix4x4f trs;
    trs.SetTRS(p, Quaternionf::identity(), Vector3f(2, 3, 4));
    EXPECT_EQ(trs.Get(0, 0), 2.0f);
    EXPECT_EQ(trs.Get(1, 1), 3.0f);
    EXPECT_EQ(trs.Get(2, 2), 4.0f);
    EXPECT_EQ(trs.GetColumn(3), Vector4f(p, 1));

    Quaternionf q = Normalize(Quaternionf(0.3f, -0.2f, 0.6f, 0.7f));
    Matrix4x4f tr, inv, prod;
    tr.SetTR(p, q);
    inv.SetTRInverse(p, q);
    MultiplyMatrices4x4(inv, tr, prod);
    EXPECT_TRUE(prod.IsIdentity(1e-5f));

    // T·R·S applied to a point.
    Vector3f s(2, 0.5f, 3), v(1, 1, 1);
    trs.SetTRS(p, q, s);
    // Scale acts first, along the point's own axes, then rotation, then translation; the uneven
    // scale makes a wrong order visible.
    EXPECT_VEC3_NEAR(trs.MultiplyPoint3(v), RotateVectorByQuat(q, Scale(v, s)) + p, 1e-5f);
}
