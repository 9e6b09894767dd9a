// The world's ray and overlap queries against Box2D driven directly: the same shapes built by hand on
// a b2World of their own and asked with b2World::RayCast (every fixture, never clipped) and
// b2World::QueryAABB with b2TestPoint/b2TestOverlap; the engine's answers must name the colliders the
// case expects, in its order, with the reference's points, normals and fractions.
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/box2d.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
const float kInf2D = std::numeric_limits<float>::infinity();

struct QueryRefHit
{
    b2Vec2 point;
    b2Vec2 normal;
    float fraction;
};

// The reference world: the scene's shapes on a static body (the colliders without a rigid body sit
// on the ground body in world coordinates) and one dynamic body for the collider under a rigid body.
struct QueryReference : b2RayCastCallback, b2QueryCallback
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    b2Body* ground;
    std::map<b2Fixture*, std::string> names;
    std::map<std::string, QueryRefHit> nearest;
    std::vector<std::string> found;
    b2Vec2 queryPoint;

    QueryReference()
    {
        b2BodyDef def;
        ground = world.CreateBody(&def);
    }
    void Box(const char* name, float cx, float cy, float w, float h, bool sensor = false)
    {
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * w, 0.5f * h, b2Vec2(cx, cy), 0.0f);
        Add(name, shape, sensor);
    }
    void Add(const char* name, const b2Shape& shape, bool sensor = false)
    {
        b2FixtureDef def;
        def.shape = &shape;
        def.isSensor = sensor;
        names[ground->CreateFixture(&def)] = name;
    }
    // Every fixture along the segment; each name keeps its smallest fraction.
    void Ray(const b2Vec2& a, const b2Vec2& b)
    {
        nearest.clear();
        if ((b - a).LengthSquared() > 0.0f)  // Box2D asserts on a ray of no length
            world.RayCast(this, a, b);
    }
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        const std::string& name = names[fixture];
        auto it = nearest.find(name);
        if (it == nearest.end() || fraction < it->second.fraction)
            nearest[name] = QueryRefHit{point, normal, fraction};
        return 1.0f;
    }
    std::vector<std::string> Points(const b2Vec2& p)
    {
        found.clear();
        queryPoint = p;
        b2AABB box;
        box.lowerBound = box.upperBound = p;
        world.QueryAABB(this, box);
        return found;
    }
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->TestPoint(queryPoint))
            found.push_back(names[fixture]);
        return true;
    }
    bool Overlaps(const char* name, const b2Shape& shape)
    {
        b2Transform identity;
        identity.SetIdentity();
        for (auto& entry : names)
            if (entry.second == name && b2TestOverlap(&shape, 0, entry.first->GetShape(), 0, identity, entry.first->GetBody()->GetTransform()))
                return true;
        return false;
    }
};

class Physics2DQueryTest : public Physics2DQuerySceneTest
{
protected:
    void SetUp() override
    {
        Physics2DQuerySceneTest::SetUp();
        Box("A", Vector3f(3, 0, 0), 2, 2);
        GameObject& b = Make("B", Vector3f(6, 0, 0), "CircleCollider2D");
        Get<CircleCollider2D>(b).SetRadius(0.5f);
        Name(b);
        // Two squares, two fixtures, one collider: x 9..10 and 11..12.
        GameObject& c = Make("C", Vector3f(9, 0, 0), "PolygonCollider2D");
        PolygonCollider2D& polygon = Get<PolygonCollider2D>(c);
        polygon.GetPolygon().SetPathCount(2);
        for (int i = 0; i < 2; ++i)
        {
            Polygon2D::TPath square(kMemTempAlloc);
            const float x = 2.0f * i;
            for (Vector2f p : {Vector2f(x, -0.5f), Vector2f(x + 1, -0.5f), Vector2f(x + 1, 0.5f), Vector2f(x, 0.5f)})
                square.push_back(p);
            polygon.GetPolygon().SetPath(i, square);
        }
        polygon.PathsChanged();
        Name(c);
        Get<BoxCollider2D>(Box("T", Vector3f(0, 5, 0), 2, 2)).SetIsTrigger(true);
        Box("Z", Vector3f(0, -5, 5), 2, 2);
        Box("L", Vector3f(0, 10, 0), 2, 2).SetLayer(5);
        Box("D3", Vector3f(20, 0, 3), 2, 2);
        Box("Dm2", Vector3f(20, 0, -2), 2, 2);
        Box("D0", Vector3f(20, 0, 0), 2, 2);
        Box("E1", Vector3f(30, 0, 1), 2, 2);
        body = &Make("Body", Vector3f(30, 0, 4), "Rigidbody2D");
        GameObject& e4 = Make("E4", Vector3f(30, 0, 4));
        e4.QueryComponentTransform()->SetParent(body->QueryComponentTransform());
        AddComponentsByName(e4, "BoxCollider2D", nullptr);
        Get<BoxCollider2D>(e4).SetSize(Vector2f(2, 2));
        Name(e4);

        ref.Box("A", 3, 0, 2, 2);
        b2CircleShape circle;
        circle.m_p.Set(6, 0);
        circle.m_radius = 0.5f;
        ref.Add("B", circle);
        ref.Box("C", 9.5f, 0, 1, 1);
        ref.Box("C", 11.5f, 0, 1, 1);
        ref.Box("T", 0, 5, 2, 2, true);
        ref.Box("Z", 0, -5, 2, 2);
        ref.Box("L", 0, 10, 2, 2);
        for (const char* name : {"D3", "Dm2", "D0"})
            ref.Box(name, 20, 0, 2, 2);
        ref.Box("E1", 30, 0, 2, 2);
        ref.Box("E4", 30, 0, 2, 2);
    }
    Collider2D* ColliderNamed(const std::string& name)
    {
        for (auto& entry : names)
            if (entry.second == name)
                return const_cast<Collider2D*>(entry.first);
        return nullptr;
    }
    PhysicsManager2D& Manager() { return *GetPhysicsManager2D(); }

    GameObject* body = nullptr;
    QueryReference ref;
};

TEST_F(Physics2DQueryTest, LinecastsNameTheCollidersAlongTheSegmentWithTheReferencesHits)
{
    struct Case
    {
        const char* what;
        Vector2f start, end;
        bool startInColliders, hitTriggers;
        uint32_t mask;
        float minDepth, maxDepth;
        const char* ignored;
        const char* expected;
    };
    const Case cases[] = {
        {"three colliders by fraction, the two-fixture polygon once", {0, 0}, {15, 0}, true, true, ~0u, -kInf2D, kInf2D, nullptr, "A,B,C"},
        {"backwards: the polygon's nearer piece first", {15, 0}, {0, 0}, true, true, ~0u, -kInf2D, kInf2D, nullptr, "C,B,A"},
        {"starting inside reports that collider first", {3, 0}, {15, 0}, true, true, ~0u, -kInf2D, kInf2D, nullptr, "A,B,C"},
        {"starting inside with the setting off", {3, 0}, {15, 0}, false, true, ~0u, -kInf2D, kInf2D, nullptr, "B,C"},
        {"a segment of no length inside", {3, 0}, {3, 0}, true, true, ~0u, -kInf2D, kInf2D, nullptr, "A"},
        {"the ignored collider is passed", {0, 0}, {15, 0}, true, true, ~0u, -kInf2D, kInf2D, "A", "B,C"},
        {"a hidden trigger", {0, 3}, {0, 8}, true, false, ~0u, -kInf2D, kInf2D, nullptr, ""},
        {"a visible trigger", {0, 3}, {0, 8}, true, true, ~0u, -kInf2D, kInf2D, nullptr, "T"},
        {"z = 5 outside [-1, 1]", {0, -3}, {0, -8}, true, true, ~0u, -1, 1, nullptr, ""},
        {"z = 5 inside the default range", {0, -3}, {0, -8}, true, true, ~0u, -kInf2D, kInf2D, nullptr, "Z"},
        {"an inverted range is swapped", {0, -3}, {0, -8}, true, true, ~0u, 6, 4, nullptr, "Z"},
        {"layer 5 masked out", {0, 8}, {0, 13}, true, true, ~(1u << 5), -kInf2D, kInf2D, nullptr, ""},
        {"layer 5 in the mask", {0, 8}, {0, 13}, true, true, 1u << 5, -kInf2D, kInf2D, nullptr, "L"},
    };
    Physics2DSettings& settings = *GetPhysics2DSettingsPtr();
    for (const Case& c : cases)
    {
        settings.SetQueriesStartInColliders(c.startInColliders);
        settings.SetQueriesHitTriggers(c.hitTriggers);
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        const int count = Manager().LinecastAll(c.start, c.end, c.mask, c.minDepth, c.maxDepth,
                                                c.ignored != nullptr ? ColliderNamed(c.ignored) : nullptr, false, hits);
        EXPECT_EQ(count, (int)hits.size()) << c.what;
        EXPECT_EQ(Names(hits), c.expected) << c.what;
        ref.Ray(b2Vec2(c.start.x, c.start.y), b2Vec2(c.end.x, c.end.y));
        const Vector2f delta = c.end - c.start;
        const float length = Magnitude(delta);
        for (const RaycastHit2D& hit : hits)
        {
            const std::string name = NameOf(hit.collider);
            if (hit.fraction == 0.0f)
            {
                // Found by the start check: at the start, pointing back along the segment.
                EXPECT_EQ(ref.nearest.count(name), 0u) << c.what << ": Box2D does not report a ray starting inside";
                EXPECT_EQ(hit.point.x, c.start.x) << c.what;
                EXPECT_EQ(hit.centroid.y, c.start.y) << c.what;
                EXPECT_EQ(hit.distance, 0.0f) << c.what;
                const Vector2f back = length > 0 ? (c.start - c.end) / length : Vector2f(0, 0);
                EXPECT_NEAR(hit.normal.x, back.x, 1e-6) << c.what;
                EXPECT_NEAR(hit.normal.y, back.y, 1e-6) << c.what;
                continue;
            }
            ASSERT_EQ(ref.nearest.count(name), 1u) << c.what << " " << name;
            const QueryRefHit& r = ref.nearest[name];
            EXPECT_NEAR(hit.fraction, r.fraction, 1e-6) << c.what << " " << name;
            EXPECT_NEAR(hit.point.x, r.point.x, 1e-5) << c.what << " " << name;
            EXPECT_NEAR(hit.point.y, r.point.y, 1e-5) << c.what << " " << name;
            EXPECT_EQ(hit.centroid.x, hit.point.x) << c.what;
            EXPECT_NEAR(hit.normal.x, r.normal.x, 1e-6) << c.what << " " << name;
            EXPECT_NEAR(hit.normal.y, r.normal.y, 1e-6) << c.what << " " << name;
            EXPECT_NEAR(hit.distance, r.fraction * length, 1e-4) << c.what << " " << name;
        }
    }
}

TEST_F(Physics2DQueryTest, RaycastsNormaliseTheirDirectionAndMeasureInfiniteCastsInUnits)
{
    // 7 units to A's face: over 100000 units the fraction is 7e-5, returned as 7.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    ASSERT_EQ(Manager().RaycastAll(Vector2f(-5, 0), Vector2f(2, 0), kInf2D, ~0u, -kInf2D, kInf2D, nullptr, false, hits), 8);
    EXPECT_EQ(Names(hits).substr(0, 5), "A,B,C") << "then the colliders at x = 19 and 29";
    ref.Ray(b2Vec2(-5, 0), b2Vec2(99995, 0));
    EXPECT_NEAR(hits[0].fraction, 7.0f, 1e-3);
    EXPECT_NEAR(hits[0].fraction, ref.nearest["A"].fraction * 100000.0f, 1e-3);
    EXPECT_NEAR(hits[0].distance, 7.0f, 1e-3);
    EXPECT_NEAR(hits[2].fraction, 14.0f, 1e-3);

    // A finite cast: the direction (3, 0) is normalised, 5 units reach A only, at 2/5.
    RaycastHit2D buffer[3];
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(3, 0), 5, ~0u, -kInf2D, kInf2D, nullptr, false, buffer, 3), 1);
    EXPECT_EQ(NameOf(buffer[0].collider), "A");
    EXPECT_NEAR(buffer[0].fraction, 0.4f, 1e-6);
    // The buffer holds at most its capacity, the nearest first; capacity 0 stores nothing.
    ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 20, ~0u, -kInf2D, kInf2D, nullptr, false, buffer, 2), 2);
    EXPECT_EQ(NameOf(buffer[0].collider) + "," + NameOf(buffer[1].collider), "A,B");
    EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 20, ~0u, -kInf2D, kInf2D, nullptr, false, buffer, 0), 0);
    EXPECT_EQ(Manager().Linecast(Vector2f(0, 0), Vector2f(20, 0), ~0u, -kInf2D, kInf2D, nullptr, false, buffer, 0), 0);
    // An end point that overflows runs over 100000 units (not marked infinite: the fraction stays).
    hits.clear();
    ASSERT_EQ(Manager().RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 3e38f, ~0u, -kInf2D, kInf2D, nullptr, false, hits), 8);
    EXPECT_NEAR(hits[0].fraction, 2.0f / 100000.0f, 1e-8);
    // Force start check finds A at the start with the setting off.
    GetPhysics2DSettingsPtr()->SetQueriesStartInColliders(false);
    hits.clear();
    EXPECT_EQ(Manager().RaycastAll(Vector2f(3, 0), Vector2f(1, 0), 1, ~0u, -kInf2D, kInf2D, nullptr, false, hits), 0);
    EXPECT_EQ(Manager().RaycastAll(Vector2f(3, 0), Vector2f(1, 0), 1, ~0u, -kInf2D, kInf2D, nullptr, true, hits), 1);
    EXPECT_EQ(Names(hits), "A");
}

TEST_F(Physics2DQueryTest, OverlapsSortByDepthAndMatchBox2DsOwnTests)
{
    // Three colliders at one point: by depth, the lowest first; the reference finds the same three.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    EXPECT_EQ(Manager().OverlapPointAll(Vector2f(20, 0), ~0u, -kInf2D, kInf2D, nullptr, found), 3);
    EXPECT_EQ(Names(found), "Dm2,D0,D3");
    EXPECT_EQ(ref.Points(b2Vec2(20, 0)).size(), 3u);
    EXPECT_EQ(NameOf(Manager().OverlapPoint(Vector2f(20, 0), ~0u, -kInf2D, kInf2D, nullptr)), "Dm2");
    EXPECT_EQ(NameOf(Manager().OverlapPoint(Vector2f(20, 0), ~0u, -1, 1, nullptr)), "D0");
    EXPECT_EQ(NameOf(Manager().OverlapPoint(Vector2f(20, 0), ~0u, -kInf2D, kInf2D, ColliderNamed("Dm2"))), "D0");

    // 4e-6 left of A's face: a circle of 5e-6 touches A's shape, but below 1e-5 it is a point query.
    const Vector2f nearA(2.0f - 4e-6f, 0.0f);
    b2CircleShape small;
    small.m_p.Set(nearA.x, nearA.y);
    small.m_radius = 5e-6f;
    ASSERT_TRUE(ref.Overlaps("A", small));
    EXPECT_TRUE(ref.Points(b2Vec2(nearA.x, nearA.y)).empty());
    EXPECT_EQ(Manager().OverlapCircle(nearA, 5e-6f, ~0u, -kInf2D, kInf2D, nullptr), nullptr);
    EXPECT_EQ(NameOf(Manager().OverlapCircle(nearA, 2e-5f, ~0u, -kInf2D, kInf2D, nullptr)), "A");
    // A circle across the gap of the polygon's two pieces: one collider.
    EXPECT_EQ(Manager().OverlapCircleAll(Vector2f(10.5f, 0), 0.7f, ~0u, -kInf2D, kInf2D, nullptr, found), 1);
    EXPECT_EQ(Names(found), "C");

    // A box of size (0, 2) is a box of (0.0001, 2): centred 0.02004 from A's face, with both skins
    // (0.01 each) the 0.0001 box reaches A and a 0.00002 one would not.
    const Vector2f thin(2.0f - 0.02f - 4e-5f, 0.0f);
    b2PolygonShape wide, narrow;
    wide.SetAsBox(5e-5f, 1.0f, b2Vec2(thin.x, thin.y), 0.0f);
    narrow.SetAsBox(1e-5f, 1.0f, b2Vec2(thin.x, thin.y), 0.0f);
    ASSERT_TRUE(ref.Overlaps("A", wide));
    ASSERT_FALSE(ref.Overlaps("A", narrow));
    EXPECT_EQ(NameOf(Manager().OverlapBox(thin, Vector2f(0, 2), 0, ~0u, -kInf2D, kInf2D, nullptr)), "A");
    EXPECT_EQ(Manager().OverlapBox(thin - Vector2f(1e-4f, 0), Vector2f(0, 2), 0, ~0u, -kInf2D, kInf2D, nullptr), nullptr);
    // Turned 90 degrees a tall thin box between A and B spans both.
    EXPECT_EQ(Manager().OverlapBoxAll(Vector2f(5, 0), Vector2f(0.2f, 3), 0, ~0u, -kInf2D, kInf2D, nullptr, found), 0);
    EXPECT_EQ(Manager().OverlapBoxAll(Vector2f(5, 0), Vector2f(0.2f, 3), 90, ~0u, -kInf2D, kInf2D, nullptr, found), 2);
    // Triggers hide from overlaps too.
    GetPhysics2DSettingsPtr()->SetQueriesHitTriggers(false);
    EXPECT_EQ(Manager().OverlapPoint(Vector2f(0, 5), ~0u, -kInf2D, kInf2D, nullptr), nullptr);
    GetPhysics2DSettingsPtr()->SetQueriesHitTriggers(true);
    EXPECT_EQ(NameOf(Manager().OverlapPoint(Vector2f(0, 5), ~0u, -kInf2D, kInf2D, nullptr)), "T");
}

TEST_F(Physics2DQueryTest, ThreeDimensionalRaysMeetTheCollidersAtTheirDepthsInTheirOrder)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Along +z from z = -10: E1 (t 11) then E4 (t 14); infinite, so the fraction is the distance.
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(30, 0, -10), Vector3f(0, 0, 1), kInf2D, ~0u, nullptr, hits), 2);
    EXPECT_EQ(Names(hits), "E1,E4");
    EXPECT_NEAR(hits[0].distance, 11.0f, 1e-4);
    EXPECT_NEAR(hits[0].fraction, 11.0f, 1e-4);
    EXPECT_NEAR(hits[1].distance, 14.0f, 1e-4);
    EXPECT_EQ(hits[1].point.x, 30.0f);
    // Along -z from z = 10 over 20 units: E4 (t 6, 6/20) then E1 (t 9).
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(30, 0, 10), Vector3f(0, 0, -3), 20, ~0u, nullptr, hits), 2);
    EXPECT_EQ(Names(hits), "E4,E1");
    EXPECT_NEAR(hits[0].fraction, 0.3f, 1e-6);
    EXPECT_NEAR(hits[1].fraction, 0.45f, 1e-6);
    // A ray in a plane of constant z finds nothing.
    EXPECT_EQ(Manager().GetRayIntersectionAll(Vector3f(25, 0, 1), Vector3f(1, 0, 0), kInf2D, ~0u, nullptr, hits), 0);
    // A slanted ray: at z = 1 it is at x = 30 (inside E1), at z = 4 at x = 33 (outside E4).
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(28, 0, -1), Vector3f(1, 0, 1), kInf2D, ~0u, nullptr, hits), 1);
    EXPECT_EQ(Names(hits), "E1");
    EXPECT_NEAR(hits[0].point.x, 30.0f, 1e-4);
    EXPECT_NEAR(hits[0].distance, 2.0f * std::sqrt(2.0f), 1e-4);
    RaycastHit2D one[1];
    EXPECT_EQ(Manager().GetRayIntersection(Vector3f(30, 0, -10), Vector3f(0, 0, 1), kInf2D, ~0u, ColliderNamed("E1"), one, 1), 1);
    EXPECT_EQ(NameOf(one[0].collider), "E4");

    // Through the module interface: the first hit, and the game object it names (a rigid body's).
    IPhysics2D& physics = *GetIPhysics2D();
    RaycastHit2D hit;
    ASSERT_TRUE(physics.GetRayIntersectionFirst(Ray(Vector3f(30, 0, 10), Vector3f(0, 0, -1)), kInf2D, ~0, &hit));
    EXPECT_EQ(NameOf(hit.collider), "E4");
    EXPECT_EQ(physics.GetHitGameObject(&hit), body);
    ASSERT_TRUE(physics.GetRayIntersectionFirst(Ray(Vector3f(30, 0, -10), Vector3f(0, 0, 1)), kInf2D, ~0, &hit));
    EXPECT_EQ(physics.GetHitGameObject(&hit), ColliderNamed("E1")->GetGameObjectPtr());
    EXPECT_FALSE(physics.GetRayIntersectionFirst(Ray(Vector3f(30, 0, -10), Vector3f(0, 0, 1)), kInf2D, 1 << 7, &hit));
    hit.collider = nullptr;
    EXPECT_EQ(physics.GetHitGameObject(&hit), nullptr);
}
}  // namespace

// A single-hit ray or line (capacity 1) lets Box2D clip the ray as it goes instead of gathering
// every hit: its one hit must be exactly the first of the full gather, whatever the filters. Rays
// from a fixed pseudo-random set (some starting inside colliders, some passing the trigger, the
// layered box and the colliders at other depths), under each query setting, layer mask and depth range.
TEST_F(Physics2DQueryTest, SingleHitsEqualTheFirstOfEveryHitUnderEveryFilter)
{
    uint32_t state = 7;
    const auto next = [&](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((state >> 8) * (1.0f / 16777216.0f));
    };
    struct Filter
    {
        uint32_t mask;
        float minDepth, maxDepth;
        bool triggers, startInside;
    };
    const Filter filters[] = {{~0u, -kInf2D, kInf2D, true, true}, {~0u, -kInf2D, kInf2D, false, false}, {~(1u << 5), -1.0f, 3.5f, true, true},
                              {~0u, 0.5f, kInf2D, false, true}};
    int hitsSeen = 0, insideSeen = 0;
    for (const Filter& filter : filters)
    {
        GetPhysics2DSettingsPtr()->SetQueriesHitTriggers(filter.triggers);
        GetPhysics2DSettingsPtr()->SetQueriesStartInColliders(filter.startInside);
        for (int i = 0; i < 300; ++i)
        {
            const Vector2f origin(next(-4.0f, 34.0f), next(-7.0f, 12.0f));
            const float angle = next(0.0f, 6.2831853f);
            const Vector2f direction(std::cos(angle), std::sin(angle));
            const float distance = i % 5 == 0 ? kInf2D : next(1.0f, 30.0f);
            const Collider2D* ignored = i % 7 == 0 ? ColliderNamed("A") : nullptr;
            dynamic_array<RaycastHit2D> all(kMemTempAlloc);
            Manager().RaycastAll(origin, direction, distance, filter.mask, filter.minDepth, filter.maxDepth, ignored, i % 3 == 0, all);
            RaycastHit2D one[2];
            const int count = Manager().Raycast(origin, direction, distance, filter.mask, filter.minDepth, filter.maxDepth, ignored, i % 3 == 0, one, 1);
            const Vector2f end = origin + direction * (i % 5 == 0 ? 30.0f : distance);
            dynamic_array<RaycastHit2D> allLine(kMemTempAlloc);
            Manager().LinecastAll(origin, end, filter.mask, filter.minDepth, filter.maxDepth, ignored, i % 3 == 0, allLine);
            RaycastHit2D line[1];
            const int lineCount = Manager().Linecast(origin, end, filter.mask, filter.minDepth, filter.maxDepth, ignored, i % 3 == 0, line, 1);
            for (const auto& [got, n, expected] : {std::make_tuple(one, count, &all), std::make_tuple(line, lineCount, &allLine)})
            {
                ASSERT_EQ(n, expected->empty() ? 0 : 1) << "ray " << i;
                if (n == 0)
                    continue;
                const RaycastHit2D& first = (*expected)[0];
                EXPECT_EQ(NameOf(got[0].collider), NameOf(first.collider)) << "ray " << i;
                EXPECT_EQ(got[0].fraction, first.fraction) << "ray " << i;
                EXPECT_EQ(got[0].distance, first.distance) << "ray " << i;
                EXPECT_EQ(got[0].point.x, first.point.x) << "ray " << i;
                EXPECT_EQ(got[0].point.y, first.point.y) << "ray " << i;
                EXPECT_EQ(got[0].normal.x, first.normal.x) << "ray " << i;
                EXPECT_EQ(got[0].normal.y, first.normal.y) << "ray " << i;
                ++hitsSeen;
                insideSeen += first.fraction == 0.0f ? 1 : 0;
            }
        }
    }
    // The sweep is built to reach both kinds of first hit.
    EXPECT_GT(hitsSeen, 400);
    EXPECT_GT(insideSeen, 10);
}
