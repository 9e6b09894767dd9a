// The colliders' shapes: the polygon validity test, convex pieces of odd-winding paths against
// shapely's area, edges that block from both sides, and the write-back and interpolation of poses.
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Input/TimeManager.h"
#include "Math/Quaternion.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace
{
TEST(Physics2DShapes, IsValidPolygonAsATable)
{
    struct Case
    {
        const char* what;
        std::vector<b2Vec2> points;
        bool valid;
    };
    std::vector<b2Vec2> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(b2Vec2(std::cos(i * 0.6981317f), std::sin(i * 0.6981317f)));
    const Case cases[] = {
        {"a unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"nine points of a convex polygon", nine, false},
        {"collinear points", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"two points welded, the triangle left", {{0, 0}, {0.001f, 0.001f}, {1, 0}, {0, 1}}, true},
        {"all but two welded", {{0, 0}, {0.001f, 0}, {0, 0.001f}, {1, 1}}, false},
        {"a collapsed box (zero scale in y)", {{-1, 0}, {1, 0}, {1, 0}, {-1, 0}}, false},
        {"a sliver below the epsilon area", {{0, 0}, {1, 0}, {0.5f, 1e-7f}}, false},
        {"not finite", {{0, 0}, {INFINITY, 0}, {0, 1}}, false},
        {"a concave quad (its hull is a triangle)", {{0, 0}, {2, 0}, {0.5f, 0.5f}, {0, 2}}, true},
        // Found by the fuzzer: the area about the origin is 0.14 (rounding), the area Box2D itself sums
        // about the first hull vertex is 0, and Box2D would stop the program.
        {"a sliver far from the origin", {{205088.984f, 205089.125f}, {-6.95325186e-32f, 4.88912355e-23f}, {2.00001526f, 2.00001526f}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidPolygon(c.points.data(), (int)c.points.size()), c.valid) << c.what;
}

// The union area of the paths under the odd rule, from shapely (symmetric difference of the rings).
double ShapelyOddArea(const std::vector<std::vector<Vector2f> >& paths)
{
    const std::string script = testing::TempDir() + "odd_area_" + std::to_string(getpid()) + ".py";
    const std::string out = script + ".out";
    std::ofstream py(script);
    py << "from shapely.geometry import Polygon\nshape = None\n";
    for (const std::vector<Vector2f>& path : paths)
    {
        py << "p = Polygon([";
        for (const Vector2f& v : path)
            py << "(" << v.x << ", " << v.y << "),";
        py << "]).buffer(0)\nshape = p if shape is None else shape.symmetric_difference(p)\n";
    }
    py << "open('" << out << "', 'w').write('%.9f' % shape.area)\n";
    py.close();
    const std::string command = std::string(QORVA_PYTHON3) + " " + script;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    double area = -1.0;
    std::ifstream(out) >> area;
    std::filesystem::remove(script);
    std::filesystem::remove(out);
    return area;
}

struct Pieces
{
    int count = 0;
    int largest = 0;
    double area = 0.0;
    bool convex = true;
};

Pieces Decompose(const std::vector<std::vector<Vector2f> >& paths)
{
    Polygon2D polygon;
    polygon.SetPathCount((int)paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Polygon2D::TPath path(kMemTempAlloc);
        path.assign(paths[i].begin(), paths[i].end());
        polygon.SetPath((int)i, path);
    }
    dynamic_array<b2PolygonShape> shapes(kMemTempAlloc);
    bool removed = false;
    Pieces result;
    if (!PolygonCollider2D::DecomposePolygon(polygon, Matrix4x4f(Matrix4x4f::kIdentity), Vector2f(0, 0), shapes, removed))
        return result;
    for (const b2PolygonShape& shape : shapes)
    {
        ++result.count;
        result.largest = std::max(result.largest, shape.m_count);
        b2MassData unit;
        shape.ComputeMass(&unit, 1.0f);
        result.area += unit.mass;
        for (int i = 0; i < shape.m_count; ++i)
        {
            const b2Vec2 a = shape.m_vertices[i], b = shape.m_vertices[(i + 1) % shape.m_count], c = shape.m_vertices[(i + 2) % shape.m_count];
            if (b2Cross(b - a, c - b) < -1e-6f)
                result.convex = false;
        }
    }
    return result;
}

TEST(Physics2DShapes, OddWindingPathsBecomeConvexPiecesOfAtMostEightVerticesCoveringTheRegion)
{
    const std::vector<Vector2f> outer = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    // The hole runs the same way as the outer path: the odd rule still cuts it.
    const std::vector<Vector2f> hole = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const std::vector<Vector2f> shifted = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    std::vector<Vector2f> star;
    for (int i = 0; i < 10; ++i)
    {
        const float r = (i % 2) ? 1.0f : 3.0f;
        star.push_back(Vector2f(r * std::cos(i * 0.62831853f), r * std::sin(i * 0.62831853f)));
    }
    struct Case
    {
        const char* what;
        std::vector<std::vector<Vector2f> > paths;
    };
    const Case cases[] = {{"a ring", {outer, hole}}, {"two overlapping squares", {outer, shifted}}, {"a concave star of 10 vertices", {star}}};
    for (const Case& c : cases)
    {
        const Pieces pieces = Decompose(c.paths);
        ASSERT_GT(pieces.count, 1) << c.what;
        EXPECT_LE(pieces.largest, 8) << c.what;
        EXPECT_TRUE(pieces.convex) << c.what;
        // Box2D's polygon area (radius aside) summed over the pieces.
        EXPECT_NEAR(pieces.area, ShapelyOddArea(c.paths), 1e-4) << c.what;
    }
    EXPECT_NEAR(Decompose({outer, hole}).area, 12.0, 1e-4);
    EXPECT_NEAR(Decompose({outer, shifted}).area, 24.0, 1e-4) << "the overlap is a hole";
    EXPECT_EQ(Decompose({{{0, 0}, {1, 0}, {2, 0}}}).count, 0) << "collinear points give no piece";
}

TEST_F(Physics2DTest, APolygonColliderWhoseFirstPathHasTwoPointsHasNoShape)
{
    GameObject& go = Make("Polygon", Vector3f(0, 0, 0), "PolygonCollider2D");
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
    polygon.GetPolygon().SetPathCount(2);
    Polygon2D::TPath two(kMemTempAlloc), square(kMemTempAlloc);
    two.push_back(Vector2f(0, 0));
    two.push_back(Vector2f(1, 0));
    for (Vector2f p : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)})
        square.push_back(p);
    polygon.GetPolygon().SetPath(0, two);
    polygon.GetPolygon().SetPath(1, square);
    polygon.PathsChanged();
    EXPECT_EQ(polygon.GetShapeCount(), 0);
    EXPECT_EQ(polygon.GetErrorState(), kColliderErrorNoShape);
    // A polygon message without paths changes nothing; with one it takes path 0.
    Polygon2D empty;
    empty.SetPathCount(0);
    polygon.OnSetPolygon2D(empty);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0).size(), 2u);
    Polygon2D one;
    one.Reset();
    polygon.OnSetPolygon2D(one);
    // Path 0 is now the square around the origin; path 1 overlaps it and cuts its quarter out.
    EXPECT_GT(polygon.GetShapeCount(), 1);
    EXPECT_EQ(polygon.GetErrorState(), kColliderErrorNone);
    // The box ignores an empty polygon and fits a full one.
    GameObject& boxObject = Make("Box", Vector3f(5, 0, 0), "BoxCollider2D");
    BoxCollider2D& box = Get<BoxCollider2D>(boxObject);
    box.OnSetPolygon2D(empty);
    EXPECT_EQ(box.GetSize().x, 1.0f);
    box.OnSetPolygon2D(one);
    EXPECT_EQ(box.GetSize().x, 2.0f);
}

TEST_F(Physics2DTest, AnEdgeBlocksBodiesFromBothSides)
{
    GameObject& edge = Make("Edge", Vector3f(0, 0, 0), "EdgeCollider2D");
    const Vector2f strip[3] = {Vector2f(-5, 0), Vector2f(0, 0), Vector2f(5, 0)};
    ASSERT_TRUE(Get<EdgeCollider2D>(edge).SetPoints(strip, 3));
    EXPECT_EQ(Get<EdgeCollider2D>(edge).GetShapeCount(), 1);
    GameObject& above = Make("Above", Vector3f(-1, 2, 0), "Rigidbody2D", "BoxCollider2D");
    GameObject& below = Make("Below", Vector3f(1, -2, 0), "Rigidbody2D", "CircleCollider2D");
    Get<Rigidbody2D>(below).SetGravityScale(-1.0f);
    for (int i = 0; i < 120; ++i)
        Step();
    EXPECT_NEAR(above.QueryComponentTransform()->GetPosition().y, 0.5f, 0.03f) << "lands on the edge from above";
    EXPECT_NEAR(below.QueryComponentTransform()->GetPosition().y, -0.5f, 0.03f) << "pressed against it from below";
    // Points that weld into one make no shape.
    const Vector2f same[2] = {Vector2f(1, 1), Vector2f(1, 1)};
    Get<EdgeCollider2D>(edge).SetPoints(same, 2);
    EXPECT_EQ(Get<EdgeCollider2D>(edge).GetErrorState(), kColliderErrorNoShape);
    EXPECT_FALSE(Get<EdgeCollider2D>(edge).SetPoints(same, 1));
}

TEST_F(Physics2DTest, WriteBackKeepsTiltZAndFilesDeepTransformsInTheLastDepthList)
{
    // A chain 70 deep: its rigid body goes into list 63.
    GameObject* parent = &Make("Root", Vector3f(0, 0, 0));
    for (int i = 0; i < 70; ++i)
    {
        GameObject& child = Make("Link", Vector3f(0, 0, 0));
        child.QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        parent = &child;
    }
    AddComponentsByName(*parent, "Rigidbody2D", nullptr);
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    EXPECT_EQ(manager.GetDepthList(63).size(), 1u);
    EXPECT_EQ(manager.GetDepthList(62).size(), 0u);

    // A 30 degree tilt about x survives a body angle of 90 degrees about z.
    GameObject& tilted = Make("Tilted", Vector3f(0, 0, 3), "Rigidbody2D");
    const Quaternionf tilt(std::sin(0.5f * 0.5235988f), 0.0f, 0.0f, std::cos(0.5f * 0.5235988f));
    tilted.QueryComponentTransform()->SetRotation(tilt);
    Rigidbody2D& body = Get<Rigidbody2D>(tilted);
    body.SetGravityScale(0.0f);
    body.SetRotation(90.0f);
    Step();
    const Quaternionf q = tilted.QueryComponentTransform()->GetRotation();
    const Quaternionf expected = Quaternionf(0.0f, 0.0f, std::sin(0.25f * 3.14159265f), std::cos(0.25f * 3.14159265f)) * tilt;
    EXPECT_NEAR(std::fabs(q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w), 1.0f, 1e-5);
    EXPECT_EQ(tilted.QueryComponentTransform()->GetPosition().z, 3.0f);

    // A sleeping body is neither simulated nor written back.
    body.SetSleepState(true);
    ASSERT_TRUE(body.IsSleeping());
    const Vector3f before = tilted.QueryComponentTransform()->GetPosition();
    Step();
    EXPECT_EQ(tilted.QueryComponentTransform()->GetPosition().x, before.x);
    EXPECT_TRUE(body.IsSleeping());
}

TEST_F(Physics2DTest, InterpolationShowsTheBodyHalfwayAtHalfAStepAndAtItsPoseWhenLater)
{
    GameObject& go = Make("Smooth", Vector3f(0, 0, 7), "Rigidbody2D");
    Rigidbody2D& body = Get<Rigidbody2D>(go);
    body.SetGravityScale(0.0f);
    body.SetInterpolation(Rigidbody2D::kInterpolate);
    body.SetVelocity(Vector2f(10.0f, 0.0f));
    TimeManager& time = GetTimeManager();
    SetTestClock2D(200.0);
    time.ResetTime(true);
    // Two frames of one fixed step each (the first step files the body for interpolation, the
    // second keeps its previous pose), then frames without one, 0.01 s and 0.03 s after it.
    double now = 200.0;
    int steps = 0;
    for (int frame = 0; frame < 2; ++frame)
    {
        now += 0.02;
        SetTestClock2D(now);
        time.Update();
        while (time.StepFixedTime())
        {
            Step();
            ++steps;
        }
    }
    ASSERT_EQ(steps, 2);
    ASSERT_FLOAT_EQ(time.GetFixedDeltaTime(), 0.02f);
    Rigidbody2DInterpolation& record = body.GetInterpolationRecord();
    ASSERT_TRUE(record.hasPose);
    const float previous = record.previousPosition.x, current = record.currentPosition.x;
    ASSERT_NEAR(current - previous, 0.2f, 1e-5);
    for (const double later : {0.01, 0.03})
    {
        SetTestClock2D(now + later);
        time.Update();
        // (No fixed step is granted before 0.02 s; the later frame is looked at before any is run.)
        if (later < 0.02)
        {
            ASSERT_FALSE(time.StepFixedTime());
        }
        gPlayerLoopCallbacks.physics2DInterpolation();
        const float s = std::min(1.0f, ((float)time.GetCurTime() - (float)time.GetFixedTime()) / 0.02f);
        ASSERT_GT(s, 0.0f);
        EXPECT_NEAR(s, later < 0.02 ? 0.5f : 1.0f, 1e-3) << later;
        EXPECT_NEAR(go.QueryComponentTransform()->GetPosition().x, s * current + (1.0f - s) * previous, 1e-4) << later;
        EXPECT_EQ(go.QueryComponentTransform()->GetPosition().z, 7.0f) << "z stays";
        EXPECT_EQ(record.currentPosition.x, current) << "the simulated pose is kept";
    }
}

// The interpolated pose a frame 0.01 s after the last fixed step, at a game time of about `gameTime`:
// the body moves at 10 units a second in the last steps only (the steps before are counted, not
// simulated). Gives the pose and what the times, subtracted in double, say it must be.
struct LongPlayPose
{
    float x, expected, fraction;
};
LongPlayPose InterpolateAfter(Rigidbody2D& body, Transform& transform, double gameTime,
                              const std::function<void()>& step)
{
    TimeManager& time = GetTimeManager();
    body.SetPosition(Vector2f(0.0f, 0.0f));
    body.SetVelocity(Vector2f(0.0f, 0.0f));
    double clock = 50.0;
    SetTestClock2D(clock);
    time.ResetTime(true);
    time.SetMaximumDeltaTime(1e7f);
    for (const double advance : {0.02, 0.02, gameTime})
    {
        clock += advance;
        SetTestClock2D(clock);
        time.Update();
        while (time.StepFixedTime())
            if (time.GetDynamicTime() - time.GetFixedTime() < 0.05)
            {
                body.SetVelocity(Vector2f(10.0f, 0.0f));
                step();
            }
    }
    Rigidbody2DInterpolation& record = body.GetInterpolationRecord();
    clock += 0.005;
    SetTestClock2D(clock);
    time.Update();
    while (time.StepFixedTime())
        step();
    gPlayerLoopCallbacks.physics2DInterpolation();
    const float s = std::min(1.0, (time.GetCurTime() - time.GetFixedTime()) / time.GetFixedDeltaTime());
    return {transform.GetPosition().x, s * record.currentPosition.x + (1.0f - s) * record.previousPosition.x, s};
}

TEST_F(Physics2DTest, InterpolationAfterADayOfPlayIsAsPreciseAsAfterTenSeconds)
{
    GameObject& go = Make("LongPlay", Vector3f(0, 0, 0), "Rigidbody2D");
    Rigidbody2D& body = Get<Rigidbody2D>(go);
    body.SetGravityScale(0.0f);
    body.SetInterpolation(Rigidbody2D::kInterpolate);
    Transform& transform = *go.QueryComponentTransform();
    const float maximumDeltaTime = GetTimeManager().GetMaximumDeltaTime();
    const LongPlayPose early = InterpolateAfter(body, transform, 10.0, [this] { Step(); });
    const LongPlayPose late = InterpolateAfter(body, transform, 100000.0, [this] { Step(); });
    GetTimeManager().SetMaximumDeltaTime(maximumDeltaTime);
    for (const LongPlayPose& pose : {early, late})
    {
        ASSERT_GT(pose.fraction, 0.0f);
        ASSERT_LT(pose.fraction, 1.0f) << "between two poses";
        // A pose of about 0.3 units: float precision is a few 1e-8.
        EXPECT_NEAR(pose.x, pose.expected, 1e-6) << pose.fraction;
    }
    EXPECT_NEAR(late.x - late.expected, early.x - early.expected, 1e-6);
}

TEST_F(Physics2DTest, MoveRotationTakesTheShortWayAndMovesEndWithTheStep)
{
    GameObject& go = Make("Turner", Vector3f(0, 0, 0), "Rigidbody2D");
    Rigidbody2D& body = Get<Rigidbody2D>(go);
    body.SetGravityScale(0.0f);
    body.SetAngularDrag(0.0f);
    body.SetRotation(10.0f);
    body.SetAngularVelocity(45.0f);
    body.MoveRotation(350.0f);
    EXPECT_NEAR(body.GetAngularVelocity(), 45.0f, 1e-4) << "the saved angular velocity reads back";
    EXPECT_NEAR(body.GetBody()->GetAngularVelocity() * 57.29578f, -20.0f / 0.02f, 1e-2) << "-20 degrees in one step";
    Step();
    EXPECT_NEAR(body.GetRotation(), -10.0f, 1e-3);
    EXPECT_NEAR(body.GetAngularVelocity(), 45.0f, 1e-4) << "the body turns at its own rate again";
    // Two moves before a step: the second target, then the first saved velocity.
    body.SetVelocity(Vector2f(1.0f, 0.0f));
    body.MovePosition(Vector2f(5.0f, 0.0f));
    // (Within the 2 units a step that the solver library allows.)
    body.MovePosition(Vector2f(1.5f, 1.0f));
    body.SetVelocity(Vector2f(0.0f, 3.0f));
    Step();
    EXPECT_NEAR(body.GetPosition().x, 1.5f, 1e-4);
    EXPECT_NEAR(body.GetPosition().y, 1.0f, 1e-4);
    EXPECT_NEAR(body.GetVelocity().y, 3.0f, 1e-5) << "set during the move: the velocity after it";
    EXPECT_EQ(body.GetBody()->GetLinearDamping(), body.GetDrag());
}
}  // namespace

namespace
{
TEST_F(Physics2DTest, CollidersFollowTheNearestRigidBodyAsBodiesComeGoAndParentsChange)
{
    GameObject& parent = Make("Parent", Vector3f(0, 5, 0));
    GameObject& child = Make("Child", Vector3f(1, 5, 0), "BoxCollider2D");
    child.QueryComponentTransform()->SetParent(parent.QueryComponentTransform());
    BoxCollider2D& box = Get<BoxCollider2D>(child);
    ASSERT_EQ(box.GetBody(), GetPhysics2DGroundBody()) << "no rigid body: the ground body";
    EXPECT_EQ(box.GetAttachedRigidbody(false), nullptr);

    // A rigid body added to the ancestor takes the child's fixtures.
    AddComponentsByName(parent, "Rigidbody2D", nullptr);
    Rigidbody2D& body = Get<Rigidbody2D>(parent);
    EXPECT_EQ(box.GetBody(), body.GetBody());
    EXPECT_EQ(box.GetAttachedRigidbody(false), &body);
    // The box sits 1 to the right of the body: the shape matrix carries the offset.
    EXPECT_NEAR(body.GetCenterOfMass().x, 1.0f, 1e-5);

    // Moved under another rigid body: rebuilt there.
    GameObject& other = Make("Other", Vector3f(-4, 5, 0), "Rigidbody2D");
    child.QueryComponentTransform()->SetParent(other.QueryComponentTransform());
    EXPECT_EQ(box.GetBody(), Get<Rigidbody2D>(other).GetBody());
    EXPECT_EQ(body.GetBody()->GetFixtureList(), nullptr);

    // The rigid body destroyed: back to the ground body.
    DestroyObjectHighLevel(&Get<Rigidbody2D>(other));
    EXPECT_EQ(box.GetBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(box.GetShapeCount(), 1);
}
}  // namespace

namespace
{
TEST_F(Physics2DTest, ShapeSettersClampAndDegenerateGeometryGivesNoShape)
{
    GameObject& go = Make("Flat", Vector3f(0, 0, 0), "BoxCollider2D");
    BoxCollider2D& box = Get<BoxCollider2D>(go);
    box.SetSize(Vector2f(0.0f, -3.0f));
    EXPECT_EQ(box.GetSize().x, 0.0001f);
    EXPECT_EQ(box.GetSize().y, 0.0001f);
    EXPECT_EQ(box.GetErrorState(), kColliderErrorNoShape) << "corners welded together";
    box.SetSize(Vector2f(2.0f, 2.0f));
    EXPECT_EQ(box.GetShapeCount(), 1);
    // Scale 0 on one axis collapses the corners pairwise.
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(box.GetShapeCount(), 0);
    EXPECT_EQ(box.GetErrorState(), kColliderErrorNoShape);

    // A circle's radius follows the larger scale of x and y.
    GameObject& round = Make("Round", Vector3f(5, 0, 0), "CircleCollider2D");
    round.QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, 0.5f, 1.0f));
    CircleCollider2D& circle = Get<CircleCollider2D>(round);
    ASSERT_EQ(circle.GetShapeCount(), 1);
    EXPECT_FLOAT_EQ(circle.GetFixtures()[0]->GetShape()->m_radius, 1.0f);

    // Edge points closer than the weld distance to the one before are dropped; one left is no shape.
    GameObject& line = Make("Line", Vector3f(0, 5, 0), "EdgeCollider2D");
    EdgeCollider2D& edge = Get<EdgeCollider2D>(line);
    const Vector2f close[3] = {Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(1, 0)};
    ASSERT_TRUE(edge.SetPoints(close, 3));
    ASSERT_EQ(edge.GetShapeCount(), 1);
    EXPECT_EQ(static_cast<const b2ChainShape*>(edge.GetFixtures()[0]->GetShape())->m_count, 2);
    line.QueryComponentTransform()->SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    EXPECT_EQ(edge.GetShapeCount(), 0);
    EXPECT_EQ(edge.GetErrorState(), kColliderErrorNoShape);
}
}  // namespace
