// The particle slots of the 2D module: particle segments as circle casts (where the circle first
// touches against Box2D's own time of impact run directly on the same shapes; the record's point on
// the surface's skin, normal, ids, layer mask and the last index), the trigger shapes' colliders by
// instance id, and the trigger test (a start inside a shape or a segment crossing one, worked out by
// hand).
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/Rigidbody2D.h"
#include "Particles/ParticleTriggerQuery.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
class Physics2DParticleTest : public Physics2DQuerySceneTest
{
protected:
    void SetUp() override
    {
        Physics2DQuerySceneTest::SetUp();
        floor = &Get<BoxCollider2D>(Box("Floor", Vector3f(0, 0, 0), 10, 1));  // top face at y = 0.5
        GameObject& wall = Box("Wall", Vector3f(10, 3, 0), 1, 6);               // left face at x = 9.5
        wall.SetLayer(8);
        wallCollider = &Get<BoxCollider2D>(wall);
        GameObject& ball = Make("Ball", Vector3f(-6, 3, 0), "Rigidbody2D", "CircleCollider2D");
        ball.SetLayer(9);
        Get<Rigidbody2D>(ball).SetIsKinematic(true);
        Get<CircleCollider2D>(ball).SetRadius(0.5f);
        Name(ball);
        ballCollider = &Get<CircleCollider2D>(ball);
        ballBody = &Get<Rigidbody2D>(ball);
    }
    BoxCollider2D* floor = nullptr;
    BoxCollider2D* wallCollider = nullptr;
    CircleCollider2D* ballCollider = nullptr;
    Rigidbody2D* ballBody = nullptr;
};

// Box2D's time of impact of a circle swept from `start` to `end` against the collider's fixtures:
// the earliest touch, 2 for none.
float ReferenceTouch(float radius, const b2Vec2& start, const b2Vec2& end, const Collider2D& collider)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    float best = 2.0f;
    for (b2Fixture* fixture : collider.GetFixtures())
        for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            b2TOIInput input;
            input.proxyA.Set(&circle, 0);
            input.proxyB.Set(fixture->GetShape(), child);
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0 = start;
            input.sweepA.c = end;
            input.sweepA.a0 = input.sweepA.a = 0.0f;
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

TEST_F(Physics2DParticleTest, SegmentsCollideAsCircleCastsWhereBox2DsTimeOfImpactSays)
{
    struct Case
    {
        const char* what;
        BatchedRaycast segment;
        int layerMask;
        const char* hit;   // "" for none
        Vector2f normal;   // of the hit
        float surfaceY;    // the hit's contact height, by hand (NaN: not checked)
    };
    const float kNone = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"straight down onto the floor", {7, Vector3f(0, 3, 2), Vector3f(0, 0.2f, 2.5f), 0.1f}, -1, "Floor", Vector2f(0, 1), 0.5f},
        {"slanting down onto the floor", {3, Vector3f(-2, 2, 0), Vector3f(1, 0, -1), 0.2f}, -1, "Floor", Vector2f(0, 1), 0.5f},
        {"in the open air", {4, Vector3f(3, 4, 0), Vector3f(4, 5, 0), 0.2f}, -1, "", Vector2f(0, 0), kNone},
        {"onto the ball's body from above", {5, Vector3f(-6, 6, 0), Vector3f(-6, 3.5f, 0), 0.1f}, -1, "Ball", Vector2f(0, 1), 3.5f},
        {"into the wall", {6, Vector3f(7, 3, 1), Vector3f(9.8f, 3, 1), 0.25f}, -1, "Wall", Vector2f(-1, 0), kNone},
        {"into the wall on a mask without its layer", {8, Vector3f(7, 3, 1), Vector3f(9.8f, 3, 1), 0.25f}, ~(1 << 8), "",
         Vector2f(0, 0), kNone},
        {"a circle too small to cast", {9, Vector3f(0, 3, 0), Vector3f(0, 0.2f, 0), 0.00005f}, -1, "", Vector2f(0, 0), kNone},
    };
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    const float skin = b2_polygonRadius;  // the polygon skin of the default settings
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BatchedRaycastResult record[1] = {};
        const int written = manager.CollideParticles(&c.segment, record, c.layerMask, 0);
        if (*c.hit == 0)
        {
            EXPECT_EQ(written, 0);
            continue;
        }
        ASSERT_EQ(written, 1);
        const BatchedRaycastResult& r = record[0];
        EXPECT_EQ(r.index, int(c.segment.reserved));
        Collider2D* expected = std::string(c.hit) == "Floor" ? static_cast<Collider2D*>(floor)
                              : std::string(c.hit) == "Wall" ? static_cast<Collider2D*>(wallCollider)
                                                               : static_cast<Collider2D*>(ballCollider);
        EXPECT_EQ(r.colliderInstanceID, expected->GetInstanceID());
        EXPECT_EQ(r.bodyInstanceID, expected == ballCollider ? ballBody->GetInstanceID() : expected->GetInstanceID());
        EXPECT_NEAR(r.normal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(r.normal.y, c.normal.y, 1e-4f);
        EXPECT_EQ(r.normal.z, 0.0f);
        EXPECT_EQ(r.point.z, c.segment.end.z) << "the segment's end depth";
        // Where the circle touched, along the motion, as Box2D's time of impact says.
        const b2Vec2 start(c.segment.start.x, c.segment.start.y), end(c.segment.end.x, c.segment.end.y);
        const float t = ReferenceTouch(c.segment.radius, start, end, *expected);
        ASSERT_LE(t, 1.0f);
        const b2Vec2 centre = start + t * (end - start);
        // The point lies on the line through the circle's centre along the normal, on the collider's
        // surface pushed out by the polygon skin: a radius and a skin back from the centre.
        const float along = (r.point.x - centre.x) * c.normal.x + (r.point.y - centre.y) * c.normal.y;
        const float across = (r.point.x - centre.x) * c.normal.y - (r.point.y - centre.y) * c.normal.x;
        EXPECT_NEAR(across, 0.0f, 1e-3f);
        EXPECT_NEAR(along, -c.segment.radius + skin, 0.02f);
        if (!std::isnan(c.surfaceY))
        {
            EXPECT_NEAR(r.point.y, c.surfaceY + skin, 0.02f);
        }
        // The engine's own circle cast: the record is its hit pushed out by the skin.
        RaycastHit2D hit;
        const Vector2f motion(end.x - start.x, end.y - start.y);
        ASSERT_EQ(manager.CircleCast(Vector2f(start.x, start.y), c.segment.radius, motion, Magnitude(motion), uint32_t(c.layerMask),
                                     -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), nullptr, false,
                                     &hit, 1),
                  1);
        EXPECT_FLOAT_EQ(r.point.x, hit.point.x + hit.normal.x * b2_polygonRadius);
        EXPECT_FLOAT_EQ(r.point.y, hit.point.y + hit.normal.y * b2_polygonRadius);
    }
}

TEST_F(Physics2DParticleTest, ABatchWritesOneRecordPerHitAndStopsAtTheLastIndex)
{
    const BatchedRaycast segments[4] = {
        {0, Vector3f(0, 3, 0), Vector3f(0, 0.2f, 0), 0.1f},    // floor
        {1, Vector3f(3, 4, 0), Vector3f(4, 5, 0), 0.1f},       // nothing
        {2, Vector3f(2, 3, 0), Vector3f(2, 0.2f, 0), 0.1f},    // floor
        {3, Vector3f(-3, 3, 0), Vector3f(-3, 0.2f, 0), 0.1f},  // floor, past the last index
    };
    BatchedRaycastResult records[4] = {};
    records[2].index = -5;
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    ASSERT_EQ(manager.CollideParticles(segments, records, -1, 2), 2);
    EXPECT_EQ(records[0].index, 0);
    EXPECT_EQ(records[1].index, 2);
    EXPECT_EQ(records[2].index, -5) << "nothing written past the hits";
    EXPECT_EQ(manager.CollideParticles(segments, records, -1, 3), 3);
    EXPECT_EQ(records[2].index, 3);
    EXPECT_EQ(manager.CollideParticles(segments, records, -1, -1), 0);
    EXPECT_EQ(manager.CollideParticles(segments, records, 0, 3), 0) << "an empty layer mask";
}

TEST_F(Physics2DParticleTest, TriggerShapesNameTheFirst2DColliderOfTheirGameObject)
{
    GameObject& plain = Make("Plain", Vector3f(0, 9, 0));
    const int ids[] = {
        floor->GetGameObject().QueryComponentTransform()->GetInstanceID(),  // the floor's transform: its collider
        ballBody->GetInstanceID(),                                          // the ball's body: its collider
        plain.QueryComponentTransform()->GetInstanceID(),                   // no collider
        0,
        floor->GetGameObject().GetInstanceID(),  // a game object, not a component
        987654321,                               // nothing loaded
    };
    Collider2D* colliders[6] = {};
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    ASSERT_EQ(manager.GetCollidersFromInstanceIDs(ids, colliders, 6), 2);
    EXPECT_EQ(colliders[0], floor);
    EXPECT_EQ(colliders[1], ballCollider);
    EXPECT_EQ(colliders[2], nullptr);
    EXPECT_EQ(manager.GetCollidersFromInstanceIDs(ids, colliders, 0), 0);
}

TEST_F(Physics2DParticleTest, TriggerQueriesAreInsideWhenTheyStartInOrCrossAShape)
{
    GameObject& gate = Box("Gate", Vector3f(0, 5, 0), 2, 2);  // x and y in [-1, 1] about (0, 5), and its skin
    Get<BoxCollider2D>(gate).SetIsTrigger(true);
    Collider2D* colliders[] = {&Get<BoxCollider2D>(gate), ballCollider};
    struct Case
    {
        const char* what;
        Vector3f from, to;
        bool inside;
    };
    const Case cases[] = {
        {"starts inside the gate", Vector3f(0.5f, 5.5f, 3), Vector3f(3, 5.5f, 3), true},
        {"still inside the gate", Vector3f(-0.5f, 4.5f, 0), Vector3f(-0.5f, 4.5f, 0), true},
        {"passes through the gate", Vector3f(-3, 5, 0), Vector3f(3, 5, 0), true},
        {"ends inside the gate", Vector3f(0, 8, 0), Vector3f(0, 5.5f, 0), true},
        {"stops short of the gate", Vector3f(-3, 5, 0), Vector3f(-1.2f, 5, 0), false},
        {"passes beside the gate", Vector3f(-3, 6.5f, 0), Vector3f(3, 6.5f, 0), false},
        {"inside the ball", Vector3f(-6, 3.2f, 0), Vector3f(-6, 3.3f, 0), true},
        {"at the ball's depth but beside it (z is not read)", Vector3f(-7, 4, 5), Vector3f(-5, 4, -5), false},
    };
    dynamic_array<TriggerQuery> queries(kMemTempAlloc);
    for (const Case& c : cases)
        queries.push_back(TriggerQuery{uint32_t(queries.size()), c.from, c.to, 0.3f, false});
    queries.push_back(TriggerQuery{99, Vector3f(20, 20, 0), Vector3f(21, 20, 0), 0.3f, true});  // already set: kept
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    manager.TestParticlesInColliders(&queries, colliders, 2);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(queries[i].inside, cases[i].inside);
        EXPECT_EQ(queries[i].particleIndex, uint32_t(i));
    }
    EXPECT_TRUE(queries.back().inside) << "never cleared";
    // Only the colliders given count: without the ball, its particle is outside.
    for (TriggerQuery& q : queries)
        q.inside = false;
    manager.TestParticlesInColliders(&queries, colliders, 1);
    EXPECT_FALSE(queries[6].inside);
    EXPECT_TRUE(queries[2].inside);
    manager.TestParticlesInColliders(nullptr, colliders, 1);
}
}  // namespace
