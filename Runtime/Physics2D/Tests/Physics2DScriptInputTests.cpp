// Values a script may give that Box2D cannot take (it asserts on them and ends the process): far
// centres of mass, poses at infinity, shapes too large for single precision. Each is checked before
// it reaches Box2D; the world then steps on.
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Both coordinates and the angle must be finite, so a NaN that reached just one of them fails the
// check; how far the body moved doesn't matter.
bool FinitePose(const Rigidbody2D& body)
{
    const Vector2f p = body.GetPosition();
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(body.GetRotation());
}
}  // namespace

TEST_F(Physics2DTest, FarCentresOfMassKeepAPositiveInertiaAndTheBodySimulates)
{
    struct Case
    {
        Vector2f centre;
        Vector2f kept;  // what the body reports afterwards
    };
    // Clamping works per component, as the second case shows, but one non-finite component rejects
    // the whole vector: (NaN, 1) leaves (0, 0), not (0, 1). In the third case, with a mass of 1,
    // mass times squared distance is 2e10, where neighbouring floats lie 2048 apart, so a unit
    // box's inertia of 1/6 vanishes when added.
    const Case cases[] = {
        {Vector2f(1e30f, 1e30f), Vector2f(1e6f, 1e6f)},    // clamped to the range of positions
        {Vector2f(-1e30f, 5.0f), Vector2f(-1e6f, 5.0f)},
        {Vector2f(1e5f, 1e5f), Vector2f(1e5f, 1e5f)},      // kept, though the inertia about it is lost in float
        {Vector2f(kNaN, 1.0f), Vector2f(0.0f, 0.0f)},      // ignored: the centre stays the box's own
        {Vector2f(kInf, kInf), Vector2f(0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        GameObject& go = Make("Heavy", Vector3f(0.0f, 0.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
        Rigidbody2D& body = Get<Rigidbody2D>(go);
        body.SetCenterOfMass(c.centre);
        EXPECT_EQ(body.GetCenterOfMass().x, c.kept.x) << c.centre.x;
        EXPECT_EQ(body.GetCenterOfMass().y, c.kept.y) << c.centre.y;
        // Box2D's inertia about the centre, as it computed it: positive.
        const b2Vec2 centre = body.GetBody()->GetLocalCenter();
        // GetInertia is about the body's origin, so the mass times the squared distance to the
        // centre is taken off to get the inertia about the centre.
        EXPECT_GT(body.GetBody()->GetInertia() - body.GetBody()->GetMass() * b2Dot(centre, centre), 0.0f) << c.centre.x;
        // Set after the centre, so both setters have to cope with a far one: in the first case 1e6
        // times 2e12 is 2e18, against an inertia of 0.0001.
        body.SetMass(1000000.0f);
        body.SetInertia(0.0001f);
        for (int i = 0; i < 3; ++i)
            Step();
        // Empties the scene for the next case. The framework calls it again after the test, so it
        // must bear repeating.
        TearDown();
    }
}

TEST_F(Physics2DTest, ABodyMadeOnATransformAtInfinityStartsAtTheOrigin)
{
    for (const Vector3f& at : {Vector3f(kInf, 0.0f, 0.0f), Vector3f(kNaN, kNaN, 0.0f), Vector3f(2e6f, -3e6f, 0.0f)})
    {
        GameObject& go = Make("Lost", at, "BoxCollider2D");
        // Added after the collider, so the body is created from a transform that already holds the
        // bad position.
        AddComponentsByName(go, "Rigidbody2D", nullptr);
        Rigidbody2D& body = Get<Rigidbody2D>(go);
        ASSERT_NE(body.GetBody(), nullptr);
        const b2Vec2 p = body.GetBody()->GetPosition();
        // Finite positions are clamped per axis, (2e6, -3e6) to (1e6, -1e6), while the non-finite
        // ones give the origin.
        if (std::isfinite(at.x) && std::isfinite(at.y))
        {
            EXPECT_EQ(p.x, 1e6f) << "clamped to the range of positions";
            EXPECT_EQ(p.y, -1e6f);
        }
        else
        {
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(p.y, 0.0f);
        }
        Step();
        EXPECT_TRUE(FinitePose(body));
        TearDown();
    }
}

TEST_F(Physics2DTest, ShapesTooLargeOrNotFiniteBuildNoShapeAndTheWorldStepsOn)
{
    GameObject& ground = Make("Ground", Vector3f(0.0f, -0.5f, 0.0f), "BoxCollider2D");
    Get<BoxCollider2D>(ground).SetSize(Vector2f(10.0f, 1.0f));
    GameObject& box = Make("Box", Vector3f(0.0f, 0.6f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    BoxCollider2D& boxCollider = Get<BoxCollider2D>(box);
    GameObject& ball = Make("Ball", Vector3f(3.0f, 0.6f, 0.0f), "Rigidbody2D", "CircleCollider2D");
    CircleCollider2D& circle = Get<CircleCollider2D>(ball);
    GameObject& strip = Make("Strip", Vector3f(0.0f, 3.0f, 0.0f), "Rigidbody2D", "EdgeCollider2D");
    EdgeCollider2D& edge = Get<EdgeCollider2D>(strip);

    // The square of 1e30 is beyond the largest float, about 3.4e38, so an area worked out from
    // this size would overflow.
    boxCollider.SetSize(Vector2f(1e30f, 1e30f));
    EXPECT_EQ(boxCollider.GetShapeCount(), 0);
    EXPECT_EQ(boxCollider.GetErrorState(), kColliderErrorNoShape);
    EXPECT_EQ(boxCollider.GetSize().x, 1e30f) << "the size is stored as given (no upper bound)";
    circle.SetOffset(Vector2f(1e30f, 0.0f));
    EXPECT_EQ(circle.GetShapeCount(), 0);
    const Vector2f near[3] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(2.0f, 0.0f)};
    ASSERT_TRUE(edge.SetPoints(near, 3));
    // Kept as the baseline for the strip with a far point; being above zero, it stops that
    // comparison from passing on two empty strips.
    const int nearShapes = edge.GetShapeCount();
    ASSERT_GT(nearShapes, 0);
    // Without the third point this is the same strip as before, so the count must match.
    const Vector2f points[4] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(1e30f, 1.0f), Vector2f(2.0f, 0.0f)};
    ASSERT_TRUE(edge.SetPoints(points, 4));
    EXPECT_EQ(edge.GetShapeCount(), nearShapes) << "the far point is left out of the strip";
    const Vector2f far[2] = {Vector2f(kNaN, 0.0f), Vector2f(1e30f, 1.0f)};
    // SetPoints succeeds even when no point is usable; only the shape count shows it.
    ASSERT_TRUE(edge.SetPoints(far, 2));
    EXPECT_EQ(edge.GetShapeCount(), 0) << "no point left to build from";
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_TRUE(FinitePose(Get<Rigidbody2D>(box)));
    EXPECT_TRUE(FinitePose(Get<Rigidbody2D>(ball)));

    // Back within range, the shapes come back.
    boxCollider.SetSize(Vector2f(1.0f, 1.0f));
    // Read with no step in between, so the new shape can't depend on the simulation running first.
    EXPECT_EQ(boxCollider.GetShapeCount(), 1);
    circle.SetOffset(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(circle.GetShapeCount(), 1);
}
