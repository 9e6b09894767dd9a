// Small spheres, capsules and boxes touching long primitives (boxes of 1 x 2 x L, capsules and
// spheres up to 1000 long), at depths inside and just outside, at offsets along the long axis and
// with the long shape turned about each axis: the trigger pair the kit reports, CheckSphere,
// CheckCapsule, CheckBox and the overlap lists all agree with an own exact computation in double
// precision (the distance from a point to the shape; a segment's distance found by a ternary search
// over the segment, the distance being convex along it). Query capsules lying at and near each axis
// agree with it as well, with capsule casts too.
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct V3
{
    double x, y, z;
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(const V3& a) { return std::sqrt(Dot(a, a)); }
V3 Axis(int i) { return {double(i == 0), double(i == 1), double(i == 2)}; }

struct Q4
{
    double x, y, z, w;
};
Q4 Mul(const Q4& a, const Q4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
Q4 AxisAngle(const V3& axis, double degrees)
{
    const double h = 0.5 * degrees * 3.14159265358979323846 / 180.0;
    return {axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h), std::cos(h)};
}
V3 Rotate(const Q4& q, const V3& v)
{
    const V3 u{q.x, q.y, q.z};
    const V3 t = Cross(u, v) * 2.0;
    return v + t * q.w + Cross(u, t);
}
Q4 Inverse(const Q4& q) { return {-q.x, -q.y, -q.z, q.w}; }
// The shortest turn taking unit a onto unit b.
Q4 Arc(const V3& a, const V3& b)
{
    const double c = Dot(a, b);
    if (c < -0.999999)
        return {1, 0, 0, 0};
    const V3 axis = Cross(a, b);
    const double s = std::sqrt(2.0 * (1.0 + c));
    return {axis.x / s, axis.y / s, axis.z / s, 0.5 * s};
}
Vector3f F(const V3& v) { return Vector3f(float(v.x), float(v.y), float(v.z)); }
Quaternionf F(const Q4& q) { return Quaternionf(float(q.x), float(q.y), float(q.z), float(q.w)); }

// --- the own computation ---
// Distance from a point to a box of half extents h at (centre, rotation).
double PointBox(const V3& p, const V3& centre, const Q4& rotation, const V3& h)
{
    const V3 local = Rotate(Inverse(rotation), p - centre);
    double sum = 0;
    for (int i = 0; i < 3; ++i)
    {
        const double out = std::max(0.0, std::fabs(local[i]) - h[i]);
        sum += out * out;
    }
    return std::sqrt(sum);
}
double PointSegment(const V3& p, const V3& a, const V3& b)
{
    const V3 d = b - a;
    const double len2 = Dot(d, d);
    const double t = len2 > 0 ? std::clamp(Dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
    return Length(p - (a + d * t));
}
// The least of a convex function of t over [0, 1].
double Least(const std::function<double(double)>& f)
{
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i)
    {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (f(m1) <= f(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::min({f(0.0), f(1.0), f(0.5 * (lo + hi))});
}

// A primitive: a round one (a segment, both ends the same for a sphere, and a radius) or a box.
struct Shape
{
    bool box;
    V3 a, b;
    double radius;
    V3 centre;
    Q4 rotation;
    V3 half;
};

// Whether two shapes overlap by the own computation (a box against a box is never asked).
bool Overlap(const Shape& s, const Shape& t)
{
    if (s.box && t.box)
        return false;
    if (s.box)
        return Overlap(t, s);
    if (t.box)
        return Least([&](double u) { return PointBox(s.a + (s.b - s.a) * u, t.centre, t.rotation, t.half); }) <= s.radius;
    return Least([&](double u) { return PointSegment(s.a + (s.b - s.a) * u, t.a, t.b); }) <= s.radius + t.radius;
}

// A long target: a box of 1 x 2 x L, a capsule of radius 0.5 and height L, or a sphere of
// diameter L; long along its own Z.
enum class Long
{
    kBox,
    kCapsule,
    kSphere
};
const char* Name(Long kind) { return kind == Long::kBox ? "box" : kind == Long::kCapsule ? "capsule" : "sphere"; }

// A point on the target's surface in its own frame, with its outward normal and two tangents (the
// first along the long axis where there is one).
struct SurfacePoint
{
    V3 point, normal, along, across;
};

class PrimitiveOverlapTest : public PhysicsTest
{
protected:
    SceneQueries& Queries() { return GetPhysicsManager().GetSceneQueries(); }

    // Whether the probe's kinematic body and the trigger are a live trigger pair after a step.
    bool TriggerPair(GameObject& probe)
    {
        Step();
        const bool live = GetPhysicsManager().GetEvents().GetLivePairCount() > 0;
        DestroyObjectHighLevel(&probe);
        objects.pop_back();
        Step();
        EXPECT_EQ(GetPhysicsManager().GetEvents().GetLivePairCount(), 0u);
        return live;
    }
    GameObject& Probe(const char* collider, const V3& position, const Q4& rotation)
    {
        GameObject& go = Make("Probe", "Rigidbody", collider, F(position));
        go.QueryComponentTransform()->SetRotation(F(rotation));
        Get<Rigidbody>(go).SetIsKinematic(true);
        return go;
    }

    void Check(Long kind, double length, const Q4& rotation, const std::string& where, int& cases);
};

const V3 kCentre{10, 3, -20};
const double kRadius = 0.1, kCapsuleHalf = 0.45, kBoxHalf = 0.1;
const double kDepths[] = {0.02, 0.05, 0.1, 0.15, -0.02};

void PrimitiveOverlapTest::Check(Long kind, double length, const Q4& rotation, const std::string& where, int& cases)
{
    // The target, a static trigger.
    const char* component = kind == Long::kBox ? "BoxCollider" : kind == Long::kCapsule ? "CapsuleCollider" : "SphereCollider";
    GameObject& target = Make("Long", component, nullptr, F(kCentre));
    target.QueryComponentTransform()->SetRotation(F(rotation));
    Shape long_{};
    long_.centre = kCentre;
    long_.rotation = rotation;
    if (kind == Long::kBox)
    {
        Get<BoxCollider>(target).SetSize(Vector3f(1, 2, float(length)));
        Get<BoxCollider>(target).SetIsTrigger(true);
        long_.box = true;
        long_.half = {0.5, 1, 0.5 * length};
    }
    else if (kind == Long::kCapsule)
    {
        CapsuleCollider& capsule = Get<CapsuleCollider>(target);
        capsule.SetDirection(2);
        capsule.SetRadius(0.5f);
        capsule.SetHeight(float(length));
        capsule.SetIsTrigger(true);
        long_.radius = 0.5;
        long_.a = kCentre + Rotate(rotation, {0, 0, -(0.5 * length - 0.5)});
        long_.b = kCentre + Rotate(rotation, {0, 0, 0.5 * length - 0.5});
    }
    else
    {
        Get<SphereCollider>(target).SetRadius(float(0.5 * length));
        Get<SphereCollider>(target).SetIsTrigger(true);
        long_.radius = 0.5 * length;
        long_.a = long_.b = kCentre;
    }
    Collider* targetCollider = static_cast<Collider*>(target.QueryComponentImplementation(Collider::GetClassIDStatic()));

    // The surface points: on the four long faces (or round the capsule) at offsets along the long
    // axis; round the sphere in a few directions.
    std::vector<SurfacePoint> surface;
    if (kind == Long::kSphere)
    {
        const V3 directions[] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0.6, 0.8, 0}, {-0.48, 0.6, 0.64}};
        for (const V3& n : directions)
        {
            const V3 along = Length(Cross(n, Axis(2))) > 1e-6 ? Cross(n, Axis(2)) * (1.0 / Length(Cross(n, Axis(2)))) : Axis(0);
            surface.push_back({n * (0.5 * length), n, along, Cross(n, along)});
        }
    }
    else
    {
        const double straight = kind == Long::kBox ? 0.5 * length : 0.5 * length - 0.5;
        for (double offset : {0.0, 5.0, 20.0, 50.0, 100.0, 200.0, 400.0})
        {
            if (offset + 0.6 > straight)
                continue;
            for (int face = 0; face < 4; ++face)
            {
                const int axis = face / 2;
                const double sign = face % 2 == 0 ? 1.0 : -1.0;
                const V3 n = Axis(axis) * sign;
                const double out = kind == Long::kBox ? (axis == 0 ? 0.5 : 1.0) : 0.5;
                surface.push_back({n * out + V3{0, 0, offset}, n, Axis(2), Axis(1 - axis) * sign});
            }
        }
    }

    for (const SurfacePoint& s : surface)
        for (double depth : kDepths)
        {
            // In world space.
            const V3 point = kCentre + Rotate(rotation, s.point), n = Rotate(rotation, s.normal);
            const V3 along = Rotate(rotation, s.along), across = Rotate(rotation, s.across);
            const bool inside = depth > 0;
            std::ostringstream label;
            label << where << " " << Name(kind) << " L " << length << " at " << s.point.x << " " << s.point.y << " " << s.point.z << " depth "
                  << depth;

            // A sphere.
            {
                Shape sphere{false, point + n * (kRadius - depth), point + n * (kRadius - depth), kRadius, {}, {}, {}};
                const bool expected = Overlap(sphere, long_);
                ASSERT_EQ(expected, inside) << label.str() << ": the case is built to its depth";
                const Vector3f c = F(sphere.a);
                EXPECT_EQ(Queries().CheckSphere(c, float(kRadius), -1, 2), expected) << label.str() << " CheckSphere";
                const dynamic_array<Collider*>& hits = Queries().OverlapSphere(c, float(kRadius), -1, 2);
                EXPECT_EQ(std::count(hits.begin(), hits.end(), targetCollider), expected ? 1 : 0) << label.str() << " OverlapSphere";
                GameObject& probe = Probe("SphereCollider", sphere.a, {0, 0, 0, 1});
                Get<SphereCollider>(probe).SetRadius(float(kRadius));
                EXPECT_EQ(TriggerPair(probe), expected) << label.str() << " sphere trigger pair";
                ++cases;
            }
            // Capsules: lying along the long axis, lying across it, standing on an end, and leaning.
            const V3 lean = (n + along) * (1.0 / std::sqrt(2.0));
            const V3 directions[] = {along, across, n, lean};
            const char* names[] = {"along", "across", "standing", "leaning"};
            for (int k = 0; k < 4; ++k)
            {
                const V3& u = directions[k];
                // The lowest end-sphere centre at the depth's height over the surface point; lying
                // capsules centred on it.
                const bool lying = k < 2;
                const V3 low = point + n * (kRadius - depth) - (lying ? u * kCapsuleHalf : V3{0, 0, 0});
                Shape capsule{false, low, low + u * (2 * kCapsuleHalf), kRadius, {}, {}, {}};
                const bool expected = Overlap(capsule, long_);
                ASSERT_EQ(expected, inside) << label.str() << " capsule " << names[k] << ": the case is built to its depth";
                EXPECT_EQ(Queries().CheckCapsule(F(capsule.a), F(capsule.b), float(kRadius), -1, 2), expected)
                    << label.str() << " CheckCapsule " << names[k];
                const dynamic_array<Collider*>& hits = Queries().OverlapCapsule(F(capsule.a), F(capsule.b), float(kRadius), -1, 2);
                EXPECT_EQ(std::count(hits.begin(), hits.end(), targetCollider), expected ? 1 : 0) << label.str() << " OverlapCapsule " << names[k];
                GameObject& probe = Probe("CapsuleCollider", (capsule.a + capsule.b) * 0.5, Arc(Axis(1), u));
                CapsuleCollider& collider = Get<CapsuleCollider>(probe);
                // The radius first: a new radius keeps the half height, a new height takes the radius.
                collider.SetRadius(float(kRadius));
                collider.SetHeight(float(2 * (kCapsuleHalf + kRadius)));
                EXPECT_EQ(TriggerPair(probe), expected) << label.str() << " capsule " << names[k] << " trigger pair";
                ++cases;
            }
            // Boxes of 0.2: square to the surface, turned about its normal, and edge first.
            const Q4 frame = kind == Long::kSphere ? Arc(Axis(1), n) : rotation;
            const Q4 turns[] = {frame, Mul(AxisAngle(n, 45), frame), Mul(AxisAngle(along, 45), frame)};
            const char* boxNames[] = {"square", "turned", "edge first"};
            for (int k = 0; k < 3; ++k)
            {
                const Q4& q = turns[k];
                // How far the box reaches along the normal from its centre.
                double reach = 0;
                for (int i = 0; i < 3; ++i)
                    reach += kBoxHalf * std::fabs(Dot(Rotate(q, Axis(i)), n));
                Shape box{true, {}, {}, 0, point + n * (reach - depth), q, {kBoxHalf, kBoxHalf, kBoxHalf}};
                // Against the long box the case is its own computation: its depth along the normal,
                // which is the long box's face normal (separating axes).
                const bool expected = long_.box ? inside : Overlap(box, long_);
                ASSERT_EQ(expected, inside) << label.str() << " box " << boxNames[k] << ": the case is built to its depth";
                const Vector3f half = F(box.half);
                EXPECT_EQ(Queries().CheckBox(F(box.centre), half, F(q), -1, 2), expected) << label.str() << " CheckBox " << boxNames[k];
                const dynamic_array<Collider*>& hits = Queries().OverlapBox(F(box.centre), half, F(q), -1, 2);
                EXPECT_EQ(std::count(hits.begin(), hits.end(), targetCollider), expected ? 1 : 0) << label.str() << " OverlapBox " << boxNames[k];
                GameObject& probe = Probe("BoxCollider", box.centre, q);
                Get<BoxCollider>(probe).SetSize(Vector3f(0.2f, 0.2f, 0.2f));
                EXPECT_EQ(TriggerPair(probe), expected) << label.str() << " box " << boxNames[k] << " trigger pair";
                ++cases;
            }
        }
    DestroyObjectHighLevel(&target);
    objects.pop_back();
    Step();
}

const double kLengths[] = {1, 10, 100, 1000};

Q4 Turn(int turn) { return turn == 0 ? Q4{0, 0, 0, 1} : AxisAngle(Axis(turn - 1), 35); }
const char* TurnName(int turn) { return turn == 0 ? "square" : turn == 1 ? "turned about X" : turn == 2 ? "turned about Y" : "turned about Z"; }

TEST_F(PrimitiveOverlapTest, SmallShapesInsideAndJustOutsideLongBoxesAgreeWithTheExactDistance)
{
    int cases = 0;
    for (double length : kLengths)
        for (int turn = 0; turn < 4; ++turn)
            Check(Long::kBox, length, Turn(turn), TurnName(turn), cases);
    EXPECT_GT(cases, 4000);
}

// Query capsules lying at and within 1e-6 to 1e-2 of each axis, both ways, 0.9 to 400 m long: balls
// (radius 0.5) 1 mm inside and 1 mm outside their reach beside either end, on either side across the
// capsule's lean and along it. CheckCapsule, OverlapCapsule and CapsuleCast (from 5 cm further back,
// towards the ball) agree with the exact distance in double precision: a capsule's rotation turned
// by a fraction of its lean moves its far end by that fraction of half its length.
TEST_F(PrimitiveOverlapTest, CapsulesAtAndNearEachAxisAgreeWithTheExactDistance)
{
    const double kLeans[] = {0, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2};
    const double kCapsuleLengths[] = {0.9, 4, 100, 400};
    const double kBall = 0.5, kDepth = 1e-3, kBack = 0.05;
    const int kFirstLayer = 8;
    int cases = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0})
            for (double lean : kLeans)
                for (int towards = 1; towards <= 2; ++towards)
                    for (double length : kCapsuleLengths)
                    {
                        // Leaning towards one of the other axes, or towards both.
                        const V3 other = towards == 1 ? Axis((axis + 1) % 3) : (Axis((axis + 1) % 3) + Axis((axis + 2) % 3)) * (1 / std::sqrt(2.0));
                        V3 u = Axis(axis) * sign + other * lean;
                        u = u * (1 / Length(u));
                        const V3 a = kCentre - u * (0.5 * length), b = kCentre + u * (0.5 * length);
                        // Across the capsule: in its plane of lean and square to it.
                        V3 across[2];
                        across[0] = other - u * Dot(other, u);
                        across[0] = across[0] * (1 / Length(across[0]));
                        across[1] = Cross(u, across[0]);
                        // Eight balls, each on a layer of its own.
                        struct Ball
                        {
                            V3 centre, side;
                            double depth;
                            Collider* collider;
                        } balls[8];
                        for (int k = 0; k < 8; ++k)
                        {
                            const V3& end = k & 1 ? b : a;
                            balls[k].side = across[(k >> 1) & 1];
                            balls[k].depth = k & 4 ? -kDepth : kDepth;
                            balls[k].centre = end + balls[k].side * (kRadius + kBall - balls[k].depth);
                            GameObject& go = CreateGameObject("Ball", "Transform", nullptr);
                            go.SetLayer(kFirstLayer + k);
                            go.QueryComponentTransform()->SetPosition(F(balls[k].centre));
                            AddComponentsByName(go, "SphereCollider", nullptr);
                            Get<SphereCollider>(go).SetRadius(float(kBall));
                            objects.push_back(&go);
                            balls[k].collider = &Get<SphereCollider>(go);
                        }
                        for (int k = 0; k < 8; ++k)
                        {
                            const Ball& ball = balls[k];
                            std::ostringstream label;
                            label << "axis " << axis << " sign " << sign << " lean " << lean << " towards " << towards << " L " << length << " ball "
                                  << k;
                            const int mask = 1 << (kFirstLayer + k);
                            // The exact answers: the distance from the ball's centre to the segment,
                            // and the cast's first touch found by bisection (the distance is convex
                            // along the cast, falling until its least).
                            const double reach = kRadius + kBall;
                            const bool expected = PointSegment(ball.centre, a, b) <= reach;
                            ASSERT_EQ(expected, ball.depth > 0) << label.str() << ": the case is built to its depth";
                            EXPECT_EQ(Queries().CheckCapsule(F(a), F(b), float(kRadius), mask, 1), expected) << label.str() << " CheckCapsule";
                            const dynamic_array<Collider*>& found = Queries().OverlapCapsule(F(a), F(b), float(kRadius), mask, 1);
                            EXPECT_EQ(std::count(found.begin(), found.end(), ball.collider), expected ? 1 : 0) << label.str() << " OverlapCapsule";
                            const V3 a0 = a - ball.side * kBack, b0 = b - ball.side * kBack;
                            const auto gap = [&](double t) { return PointSegment(ball.centre, a0 + ball.side * t, b0 + ball.side * t) - reach; };
                            double lo = 0, hi = 2 * kBack;
                            ASSERT_GT(gap(lo), 0) << label.str();
                            ASSERT_LT(gap(hi), 0) << label.str();
                            for (int i = 0; i < 100; ++i)
                                (gap(0.5 * (lo + hi)) > 0 ? lo : hi) = 0.5 * (lo + hi);
                            RaycastHit hit;
                            ASSERT_TRUE(Queries().CapsuleCast(F(a0), F(b0), float(kRadius), F(ball.side), 1.0f, hit, mask, 1))
                                << label.str() << " CapsuleCast";
                            EXPECT_NEAR(hit.distance, lo, 2e-4) << label.str() << " CapsuleCast";
                            EXPECT_EQ(hit.collider, ball.collider) << label.str() << " CapsuleCast";
                            ++cases;
                        }
                        for (int k = 0; k < 8; ++k)
                        {
                            DestroyObjectHighLevel(objects.back());
                            objects.pop_back();
                        }
                    }
    EXPECT_EQ(cases, 3 * 2 * 6 * 2 * 4 * 8);
}

TEST_F(PrimitiveOverlapTest, SmallShapesInsideAndJustOutsideLongCapsulesAndLargeSpheresAgreeWithTheExactDistance)
{
    int cases = 0;
    for (double length : kLengths)
        for (int turn = 0; turn < 4; ++turn)
        {
            Check(Long::kCapsule, length, Turn(turn), TurnName(turn), cases);
            Check(Long::kSphere, length, Turn(turn), TurnName(turn), cases);
        }
    EXPECT_GT(cases, 3000);
}
}  // namespace
