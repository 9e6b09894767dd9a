// The world's circle and box casts against two references: Box2D's own time of impact run directly
// on the same pair of shapes (the fraction within 1e-6), and the sweep worked out by hand (where the
// moving shape first touches, radii included), which the cast passes by Box2D's resting overlap:
// the total radius less the time of impact's target separation, max(linear slop, radii - 3 slops),
// within its tolerance of a quarter slop.
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace
{
const float kInfinite = std::numeric_limits<float>::infinity();

// The cast shape: a circle (size.y < 0, radius size.x) or a box of that size turned `degrees`.
struct CastShape
{
    Vector2f size;
    float degrees;
};

class Physics2DShapeCastTest : public Physics2DQuerySceneTest
{
protected:
    void SetUp() override
    {
        Physics2DQuerySceneTest::SetUp();
        Box("Floor", Vector3f(0, 0, 0), 10, 1);  // top face at y = 0.5
        Box("Wall", Vector3f(10, 3, 0), 1, 6);   // left face at x = 9.5
        GameObject& ball = Make("Ball", Vector3f(-6, 3, 0), "CircleCollider2D");
        Get<CircleCollider2D>(ball).SetRadius(0.5f);
        Name(ball);
        GameObject& rail = Make("Rail", Vector3f(0, 8, 0), "EdgeCollider2D");
        const Vector2f points[2] = {Vector2f(-2, 0), Vector2f(2, 0)};
        ASSERT_TRUE(Get<EdgeCollider2D>(rail).SetPoints(points, 2));
        Name(rail);
        Get<BoxCollider2D>(Box("Gate", Vector3f(-3, 3, 0), 0.5f, 2)).SetIsTrigger(true);
    }
    int Cast(const CastShape& shape, const Vector2f& origin, const Vector2f& direction, float distance, dynamic_array<RaycastHit2D>& hits)
    {
        hits.clear();
        PhysicsManager2D& manager = *GetPhysicsManager2D();
        if (shape.size.y < 0.0f)
            return manager.CircleCastAll(origin, shape.size.x, direction, distance, 0xFFFFFFFFu, -kInfinite, kInfinite, nullptr, false, hits);
        return manager.BoxCastAll(origin, shape.size, shape.degrees, direction, distance, 0xFFFFFFFFu, -kInfinite, kInfinite, nullptr, false,
                                  hits);
    }
};

// Box2D's time of impact for the cast shape swept from `start` to `end` against the collider's
// fixtures (all children; the earliest counts).
float ReferenceFraction(const CastShape& cast, const Vector2f& start, const Vector2f& end, const Collider2D& collider)
{
    b2CircleShape circle;
    b2PolygonShape box;
    const b2Shape* shape = &circle;
    if (cast.size.y < 0.0f)
        circle.m_radius = cast.size.x;
    else
    {
        box.SetAsBox(0.5f * cast.size.x, 0.5f * cast.size.y);
        box.m_radius = b2_polygonRadius;
        shape = &box;
    }
    const float angle = cast.size.y < 0.0f ? 0.0f : cast.degrees * 0.017453292f;
    float best = 2.0f;
    for (b2Fixture* fixture : collider.GetFixtures())
        for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            b2TOIInput input;
            input.proxyA.Set(shape, 0);
            input.proxyB.Set(fixture->GetShape(), child);
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0.Set(start.x, start.y);
            input.sweepA.c.Set(end.x, end.y);
            input.sweepA.a0 = input.sweepA.a = angle;
            input.sweepA.alpha0 = 0.0f;
            const b2Transform& xf = fixture->GetBody()->GetTransform();
            input.sweepB.localCenter.SetZero();
            input.sweepB.c0 = input.sweepB.c = xf.p;
            input.sweepB.a0 = input.sweepB.a = xf.q.GetAngle();
            input.sweepB.alpha0 = 0.0f;
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            if (output.state == b2TOIOutput::e_touching && output.t < best)
                best = output.t;
        }
    return best;
}

// How far past first touch Box2D's time of impact lets two shapes of these radii come.
float RestingOverlap(float radii) { return radii - std::max(b2_linearSlop, radii - 3.0f * b2_linearSlop); }

TEST_F(Physics2DShapeCastTest, CastsTouchWhereTheSweepAndBox2DsTimeOfImpactSay)
{
    const CastShape circle{Vector2f(0.5f, -1.0f), 0.0f};
    const CastShape box{Vector2f(1.0f, 1.0f), 0.0f};
    const CastShape tall{Vector2f(1.0f, 2.0f), 0.0f};
    const CastShape turned{Vector2f(2.0f, 1.0f), 90.0f};
    struct Case
    {
        const char* what;
        CastShape shape;
        Vector2f origin, direction;
        float distance;
        const char* first;
        float touchDistance;  // by hand: where the shapes first touch, radii included
        float radii;          // both shapes' skins: the circle's radius or 0.01 per polygon
        Vector2f normal;
        Vector2f point;       // the reported contact point (within 0.02)
    };
    const Case cases[] = {
        // Down onto the floor: centre at 0.5 + 0.01 + 0.5 from the top face's skin.
        {"circle down", circle, Vector2f(0, 5), Vector2f(0, -1), 10, "Floor", 5.0f - 1.01f, 0.51f, Vector2f(0, 1), Vector2f(0, 0.5f)},
        // The same down a longer, unnormalised direction.
        {"circle down unnormalised", circle, Vector2f(1, 5), Vector2f(0, -3), 10, "Floor", 5.0f - 1.01f, 0.51f, Vector2f(0, 1),
         Vector2f(1, 0.5f)},
        // A box flat on the floor touches along a face: the midpoint of the two equal points.
        {"box down", box, Vector2f(2, 5), Vector2f(0, -1), 10, "Floor", 5.0f - 1.02f, 0.02f, Vector2f(0, 1), Vector2f(2, 0.5f)},
        // Sideways into the wall's left face (x 9.5).
        {"circle right", circle, Vector2f(5, 3), Vector2f(1, 0), 10, "Wall", 9.5f - 0.01f - 0.5f - 5.0f, 0.51f, Vector2f(-1, 0),
         Vector2f(9.5f, 3)},
        // Size (2, 1) at 90 degrees sweeps the shape of (1, 2) at 0.
        {"tall box down", tall, Vector2f(-2, 6), Vector2f(0, -1), 10, "Floor", 6.0f - 1.0f - 0.5f - 0.02f, 0.02f, Vector2f(0, 1),
         Vector2f(-2, 0.5f)},
        {"turned box down", turned, Vector2f(-2, 6), Vector2f(0, -1), 10, "Floor", 6.0f - 1.0f - 0.5f - 0.02f, 0.02f, Vector2f(0, 1),
         Vector2f(-2, 0.5f)},
        // Up onto the rail (an edge along y = 8, no skin of its own beyond the polygon radius).
        {"circle up to the edge", circle, Vector2f(0, 5), Vector2f(0, 1), 10, "Rail", 3.0f - 0.5f - 0.01f, 0.51f, Vector2f(0, -1),
         Vector2f(0, 8)},
        {"box up to the edge", box, Vector2f(1, 5), Vector2f(0, 1), 10, "Rail", 3.0f - 0.5f - 0.02f, 0.02f, Vector2f(0, -1), Vector2f(1, 8)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        ASSERT_GE(Cast(c.shape, c.origin, c.direction, c.distance, hits), 1);
        const RaycastHit2D& hit = hits[0];
        EXPECT_EQ(names[hit.collider], c.first);
        const Vector2f unit = c.direction / Magnitude(c.direction);
        const Vector2f end = c.origin + unit * c.distance;
        EXPECT_NEAR(hit.fraction, ReferenceFraction(c.shape, c.origin, end, *hit.collider), 1e-6f);
        const float expected = c.touchDistance + RestingOverlap(c.radii);
        EXPECT_NEAR(hit.distance, expected, 0.25f * b2_linearSlop + 1e-5f);
        EXPECT_NEAR(hit.fraction, hit.distance / c.distance, 1e-6f);
        EXPECT_NEAR(hit.centroid.x, c.origin.x + unit.x * hit.distance, 1e-5f);
        EXPECT_NEAR(hit.centroid.y, c.origin.y + unit.y * hit.distance, 1e-5f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-5f);
        EXPECT_NEAR(hit.point.x, c.point.x, 0.02f);
        EXPECT_NEAR(hit.point.y, c.point.y, 0.02f);
    }
}

TEST_F(Physics2DShapeCastTest, HitsAreOnePerColliderInFractionOrderWithTheRulesForSizesStartsAndTriggers)
{
    const CastShape circle{Vector2f(0.5f, -1.0f), 0.0f};
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Along y = 3 from the left: the ball, the trigger, the wall; without triggers the gate is gone.
    EXPECT_EQ(Cast(circle, Vector2f(-9, 3), Vector2f(1, 0), 30, hits), 3);
    EXPECT_EQ(Names(hits), "Ball,Gate,Wall");
    EXPECT_LT(hits[0].fraction, hits[1].fraction);
    GetPhysics2DSettingsPtr()->SetQueriesHitTriggers(false);
    EXPECT_EQ(Cast(circle, Vector2f(-9, 3), Vector2f(1, 0), 30, hits), 2);
    EXPECT_EQ(Names(hits), "Ball,Wall");
    // Infinite: the fraction is the distance (runs over 100000 units); an overflowing end the same.
    EXPECT_EQ(Cast(circle, Vector2f(5, 3), Vector2f(1, 0), kInfinite, hits), 1);
    EXPECT_NEAR(hits[0].fraction, hits[0].distance, 2e-3f);
    EXPECT_NEAR(hits[0].distance, 3.99f + RestingOverlap(0.51f), 0.01f);
    EXPECT_EQ(Cast(circle, Vector2f(5, 3), Vector2f(1, 0), 3e38f, hits), 1);
    EXPECT_NEAR(hits[0].distance, 3.99f + RestingOverlap(0.51f), 0.01f);
    // Sizes at most 1e-4 give nothing.
    EXPECT_EQ(Cast(CastShape{Vector2f(0.00005f, -1.0f), 0.0f}, Vector2f(0, 5), Vector2f(0, -1), 10, hits), 0);
    EXPECT_EQ(Cast(CastShape{Vector2f(1.0f, 0.0f), 0.0f}, Vector2f(0, 5), Vector2f(0, -1), 10, hits), 0);
    // Starting inside the floor: reported at fraction 0 when queries start in colliders, else skipped.
    EXPECT_EQ(Cast(circle, Vector2f(0, 0.6f), Vector2f(0, 1), 2, hits), 1);
    EXPECT_EQ(Names(hits), "Floor");
    EXPECT_EQ(hits[0].fraction, 0.0f);
    GetPhysics2DSettingsPtr()->SetQueriesStartInColliders(false);
    EXPECT_EQ(Cast(circle, Vector2f(0, 0.6f), Vector2f(0, 1), 2, hits), 0);
    // The buffer form keeps the first hits; capacity 0 gives 0.
    RaycastHit2D buffer[1];
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    EXPECT_EQ(manager.CircleCast(Vector2f(-9, 3), 0.5f, Vector2f(1, 0), 30, 0xFFFFFFFFu, -kInfinite, kInfinite, nullptr, false, buffer, 1), 1);
    EXPECT_EQ(names[buffer[0].collider], "Ball");
    EXPECT_EQ(manager.BoxCast(Vector2f(-9, 3), Vector2f(1, 1), 0, Vector2f(1, 0), 30, 0xFFFFFFFFu, -kInfinite, kInfinite, nullptr, false, buffer, 0),
              0);
    // The layer mask and depth range filter as for rays.
    EXPECT_EQ(manager.CircleCastAll(Vector2f(-9, 3), 0.5f, Vector2f(1, 0), 30, 0u, -kInfinite, kInfinite, nullptr, false, hits), 0);
    EXPECT_EQ(manager.CircleCastAll(Vector2f(-9, 3), 0.5f, Vector2f(1, 0), 30, 0xFFFFFFFFu, 1.0f, 2.0f, nullptr, false, hits), 0);
}

// Box2D's time of impact for a collider's own shape (each fixture and child, at its body's pose)
// swept by `move`, against another collider standing still: the earliest touch, 2 for none.
float ReferenceColliderFraction(const Collider2D& cast, const b2Vec2& move, const Collider2D& target)
{
    float best = 2.0f;
    for (b2Fixture* mine : cast.GetFixtures())
        for (int c = 0; c < mine->GetShape()->GetChildCount(); ++c)
            for (b2Fixture* theirs : target.GetFixtures())
                for (int t = 0; t < theirs->GetShape()->GetChildCount(); ++t)
                {
                    const b2Transform& from = mine->GetBody()->GetTransform();
                    const b2Transform& still = theirs->GetBody()->GetTransform();
                    b2TOIInput input;
                    input.proxyA.Set(mine->GetShape(), c);
                    input.proxyB.Set(theirs->GetShape(), t);
                    input.sweepA.localCenter.SetZero();
                    input.sweepA.c0 = from.p;
                    input.sweepA.c = from.p + move;
                    input.sweepA.a0 = input.sweepA.a = from.q.GetAngle();
                    input.sweepA.alpha0 = 0.0f;
                    input.sweepB.localCenter.SetZero();
                    input.sweepB.c0 = input.sweepB.c = still.p;
                    input.sweepB.a0 = input.sweepB.a = still.q.GetAngle();
                    input.sweepB.alpha0 = 0.0f;
                    input.tMax = 1.0f;
                    b2TOIOutput output;
                    b2TimeOfImpact(&output, &input);
                    if (output.state == b2TOIOutput::e_touching && output.t < best)
                        best = output.t;
                }
    return best;
}

// Collider casts: a body's box, circle and edge colliders swept from the body's pose; each first hit
// where Box2D's time of impact says, the normal from the hit collider towards the cast one; an edge
// meets an edge nowhere.
TEST_F(Physics2DShapeCastTest, ColliderCastsSweepTheCollidersOwnShapesAsBox2DsTimeOfImpactSays)
{
    struct Case
    {
        const char* what;
        const char* component;
        Vector3f at;
        Vector2f direction;
        float distance;
        const char* hits;  // names in order
        Vector2f normal;   // of the first
    };
    const Case cases[] = {
        {"box down onto the floor", "BoxCollider2D", Vector3f(2, 5, 0), Vector2f(0, -1), 10, "Floor", Vector2f(0, 1)},
        {"circle down onto the ball", "CircleCollider2D", Vector3f(-6, 7, 0), Vector2f(0, -2), 10, "Ball", Vector2f(0, 1)},
        {"edge down onto the floor", "EdgeCollider2D", Vector3f(0, 3, 0), Vector2f(0, -1), 10, "Floor", Vector2f(0, 1)},
        {"edge up past the rail", "EdgeCollider2D", Vector3f(0, 6, 0), Vector2f(0, 1), 10, "", Vector2f(0, 0)},
        {"box right into the wall", "BoxCollider2D", Vector3f(5, 3, 0), Vector2f(1, 0), kInfinite, "Wall", Vector2f(-1, 0)},
    };
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& go = Make(c.what, c.at, "Rigidbody2D", c.component);
        Collider2D& cast = *static_cast<Collider2D*>(go.QueryComponentImplementation(ClassID(Collider2D)));
        ASSERT_FALSE(cast.GetFixtures().empty());
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        const int count = manager.ColliderCastAll(cast, c.direction, c.distance, 0xFFFFFFFFu, true, hits);
        EXPECT_EQ(count, (int)hits.size());
        EXPECT_EQ(Names(hits), c.hits);
        const bool infinite = std::isinf(c.distance);
        const float travel = infinite ? 100000.0f : c.distance;
        const Vector2f unit = c.direction / Magnitude(c.direction);
        const b2Vec2 move(unit.x * travel, unit.y * travel);
        float previous = 0.0f;
        for (const RaycastHit2D& hit : hits)
        {
            const float fraction = infinite ? hit.fraction / 100000.0f : hit.fraction;
            EXPECT_NEAR(fraction, ReferenceColliderFraction(cast, move, *hit.collider), 1e-6f) << NameOf(hit.collider);
            EXPECT_NEAR(hit.distance, fraction * travel, 1e-3f);
            EXPECT_NEAR(hit.centroid.x, c.at.x + hit.distance * unit.x, 1e-3f);
            EXPECT_NEAR(hit.centroid.y, c.at.y + hit.distance * unit.y, 1e-3f);
            EXPECT_GE(hit.fraction, previous);
            previous = hit.fraction;
        }
        if (!hits.empty())
        {
            EXPECT_NEAR(hits[0].normal.x, c.normal.x, 1e-4f);
            EXPECT_NEAR(hits[0].normal.y, c.normal.y, 1e-4f);
        }
        DestroyObjectHighLevel(&go);
        objects.pop_back();
    }
}

// Siblings, the body's cast over all its colliders, the layer matrix, capacities.
TEST_F(Physics2DShapeCastTest, ColliderAndBodyCastsSkipSiblingsAndGatherEveryColliderByFraction)
{
    // A box at the body's origin and a circle 1.5 to its right, both heading for the wall.
    GameObject& pair = Make("Pair", Vector3f(5, 3, 0), "Rigidbody2D", "BoxCollider2D");
    AddComponentsByName(pair, "CircleCollider2D", nullptr, nullptr);
    CircleCollider2D& circle = Get<CircleCollider2D>(pair);
    circle.SetRadius(0.5f);
    circle.SetOffset(Vector2f(1.5f, 0));
    names[&circle] = "PairCircle";
    BoxCollider2D& box = Get<BoxCollider2D>(pair);
    names[&box] = "PairBox";
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    manager.ColliderCastAll(box, Vector2f(1, 0), 10, 0xFFFFFFFFu, false, hits);
    EXPECT_EQ(Names(hits), "PairCircle,Wall") << "without ignoring siblings the circle stands in the way";
    hits.clear();
    manager.ColliderCastAll(box, Vector2f(1, 0), 10, 0xFFFFFFFFu, true, hits);
    EXPECT_EQ(Names(hits), "Wall");

    // The body: both colliders' hits on the wall, the circle's (nearer) first.
    Rigidbody2D& body = Get<Rigidbody2D>(pair);
    RaycastHit2D buffer[3];
    ASSERT_EQ(body.Cast(Vector2f(1, 0), 10, buffer, 3), 2);
    EXPECT_EQ(NameOf(buffer[0].collider), "Wall");
    EXPECT_EQ(NameOf(buffer[1].collider), "Wall");
    const b2Vec2 move(10, 0);
    EXPECT_NEAR(buffer[0].fraction, ReferenceColliderFraction(circle, move, *buffer[0].collider), 1e-6f);
    EXPECT_NEAR(buffer[1].fraction, ReferenceColliderFraction(box, move, *buffer[1].collider), 1e-6f);
    EXPECT_LT(buffer[0].fraction, buffer[1].fraction);
    RaycastHit2D one[1];
    ASSERT_EQ(body.Cast(Vector2f(1, 0), 10, one, 1), 1);
    EXPECT_FLOAT_EQ(one[0].fraction, buffer[0].fraction);
    EXPECT_EQ(body.Cast(Vector2f(1, 0), 10, buffer, 0), 0);

    // Collider2D::Cast: its layer's row of the matrix decides; capacity 0 gives 0.
    EXPECT_EQ(box.Cast(Vector2f(1, 0), 10, true, buffer, 3), 1);
    EXPECT_EQ(box.Cast(Vector2f(1, 0), 10, false, buffer, 3), 2);
    EXPECT_EQ(box.Cast(Vector2f(1, 0), 10, true, buffer, 0), 0);
    pair.SetLayer(8);
    manager.IgnoreLayerCollision(8, 0, true);
    EXPECT_EQ(box.Cast(Vector2f(1, 0), 10, true, buffer, 3), 0);
    EXPECT_EQ(body.Cast(Vector2f(1, 0), 10, buffer, 3), 0);
    manager.IgnoreLayerCollision(8, 0, false);
    EXPECT_EQ(box.Cast(Vector2f(1, 0), 10, true, buffer, 3), 1);
}
}  // namespace
