// The obstacle component: setters and clamps, the movement bookkeeping of UpdateCarveState (the
// threshold floor of 1e-5, the rotation test weighed by size and scale, moving and stationary),
// world extents and axes, the obstacle pass giving the crowd its obstacles (never a standing
// carving one), the agent-and-obstacle warning, an agent walking round a standing obstacle, and
// agents and obstacles sized to the renderer bounds the player measures.
#include "GameManagers/BatchDelete.h"
#include "GameManagers/GameObjectUtility.h"
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/NavMeshAgent.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/NavMeshObstacle.h"
#include "Navigation/NavigationLocalBounds.h"
#include "Navigation/Tests/NavigationObjectSupport.h"
#include "Objects/Transform/Transform.h"

#include <cmath>

namespace
{
class ObstacleTest : public NavigationManagerTest
{
protected:
    NavMeshManager& M() { return *GetNavMeshManager(); }
    void SetUp() override
    {
        NavigationManagerTest::SetUp();
        m_Data = MakeNavMeshData({BlobBytes(WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f))), BlobBytes(WriteNavMeshTile(SquareTile(1, 0, 10.0f, 0.0f)))},
                                 DemoBakeSettings());
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        NavigationManagerTest::TearDown();
        DestroySingleObject(m_Data);
    }
    GameObject& Make(const char* name, const Vector3f& at, const char* component)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(at);
        AddComponentsByName(go, component, nullptr);
        m_Objects.push_back(&go);
        return go;
    }
    // A new obstacle is fitted (a box without renderer bounds: half sizes 0.5); `fields` gives it
    // the field table's defaults again, extents (0.5, 1, 0.5).
    NavMeshObstacle& MakeObstacle(const Vector3f& at, bool fields = true)
    {
        GameObject& go = Make("Obstacle", at, "NavMeshObstacle");
        NavMeshObstacle& o = *static_cast<NavMeshObstacle*>(go.QueryComponentExactTypeImplementation(kClassIDNavMeshObstacle));
        if (fields)
            o.Reset();
        return o;
    }
    NavMeshData* m_Data = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(ObstacleTest, SettersClampAndOnlySettingsRaiseTheVersion)
{
    NavMeshObstacle& o = MakeObstacle(Vector3f(5, 0, 5), false);
    EXPECT_EQ(o.GetShape(), NavMeshObstacle::kShapeBox);
    EXPECT_EQ(o.GetExtents(), Vector3f(0.5f, 0.5f, 0.5f));
    o.Reset();
    EXPECT_EQ(o.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
    o.SetHeight(3.0f);
    EXPECT_FLOAT_EQ(o.GetHeight(), 3.0f);
    o.SetRadius(-1.0f);
    EXPECT_EQ(o.GetExtents(), Vector3f(1e-5f, 1.5f, 1e-5f));
    o.SetExtents(Vector3f(1.0f, 2.0f, 3.0f));
    o.UpdateCarveState(0.1f);
    const int version = o.GetCarveVersion();
    EXPECT_EQ(o.GetChangeFlags(), 0);
    // Velocity and threshold set no flag and raise nothing.
    o.SetVelocity(Vector3f(1, 0, 0));
    o.SetMoveThreshold(0.2f);
    o.UpdateCarveState(0.1f);
    EXPECT_EQ(o.GetCarveVersion(), version);
    // The same shape again does nothing; another shape refits the defaults of a capsule.
    o.SetShape(NavMeshObstacle::kShapeBox);
    EXPECT_EQ(o.GetChangeFlags(), 0);
    o.SetShape(NavMeshObstacle::kShapeCapsule);
    EXPECT_EQ(o.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
    EXPECT_EQ(o.GetChangeFlags(), NavMeshObstacle::kChangedSettings);
    NavigationLog log;
    o.SetShape(7);
    EXPECT_EQ(log.Count("Unknown NavMeshObstacle shape"), 1);
    o.CheckConsistency();
    EXPECT_EQ(o.GetShape(), NavMeshObstacle::kShapeCapsule);
}

TEST_F(ObstacleTest, UpdateCarveStateFollowsThresholdsAndStationaryTime)
{
    struct Case
    {
        const char* what;
        float threshold;
        Vector3f move;          // position offset applied after the first capture
        float yaw;              // rotation applied after the first capture, radians
        bool moved;             // the obstacle counts as moving afterwards
    };
    // The default box (extents (0.5, 1, 0.5), unit scale): captured size 1.5, scale length^2 3, so a
    // rotation counts once 3 x 1.5 x a^2 > t^2, i.e. a > t / sqrt(4.5).
    const float limit = 0.1f / std::sqrt(4.5f);
    const Case cases[] = {
        {"a step within the threshold", 0.1f, Vector3f(0.09f, 0, 0), 0.0f, false},
        {"a step beyond the threshold", 0.1f, Vector3f(0.11f, 0, 0), 0.0f, true},
        {"threshold 0 acts as 1e-5", 0.0f, Vector3f(2e-5f, 0, 0), 0.0f, true},
        {"threshold 0, a smaller step", 0.0f, Vector3f(5e-6f, 0, 0), 0.0f, false},
        {"a rotation below the limit", 0.1f, Vector3f(0, 0, 0), limit * 0.95f, false},
        {"a rotation beyond the limit", 0.1f, Vector3f(0, 0, 0), limit * 1.05f, true},
    };
    for (const Case& c : cases)
    {
        NavMeshObstacle& o = MakeObstacle(Vector3f(5, 0, 5));
        o.SetMoveThreshold(c.threshold);
        o.UpdateCarveState(0.1f);
        EXPECT_EQ(o.GetCarveVersion(), 1) << c.what;  // the settings flag of a new obstacle
        Transform& t = *o.GetGameObject().QueryComponentTransform();
        t.SetPosition(Vector3f(5, 0, 5) + c.move);
        if (c.yaw != 0.0f)
            t.SetRotation(Quaternionf(0.0f, std::sin(c.yaw * 0.5f), 0.0f, std::cos(c.yaw * 0.5f)));
        o.UpdateCarveState(0.1f);
        EXPECT_EQ(o.IsMoving(), c.moved) << c.what;
        EXPECT_EQ(o.GetCarveVersion(), c.moved ? 2 : 1) << c.what;
    }
    // Moving, then still: stationary after more than 0.5 s, raising the version once more.
    NavMeshObstacle& o = MakeObstacle(Vector3f(12, 0, 5));
    o.UpdateCarveState(0.1f);
    o.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(13, 0, 5));
    o.UpdateCarveState(0.1f);
    ASSERT_TRUE(o.IsMoving());
    // Movements within a tenth of the threshold (0.01) do not restart the timer.
    int frames = 0;
    for (; frames < 20 && o.IsMoving(); ++frames)
    {
        o.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(13.0f + 0.005f * float(frames % 2), 0, 5));
        o.UpdateCarveState(0.1f);
    }
    EXPECT_EQ(frames, 6);  // 0.6 s > 0.5 s
    EXPECT_EQ(o.GetCarveVersion(), 3);
    // Without carve-only-stationary it never counts as moving.
    o.SetCarveOnlyStationary(false);
    o.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(15, 0, 5));
    o.UpdateCarveState(0.1f);
    EXPECT_FALSE(o.IsMoving());
}

TEST_F(ObstacleTest, WorldExtentsAndAxesFollowTheTransform)
{
    NavMeshObstacle& o = MakeObstacle(Vector3f(5, 0, 5));
    Transform& t = *o.GetGameObject().QueryComponentTransform();
    t.SetLocalScale(Vector3f(2.0f, 3.0f, -4.0f));
    t.SetRotation(Quaternionf(0.0f, std::sin(0.25f * 3.14159265f), 0.0f, std::cos(0.25f * 3.14159265f)));  // 90 degrees about y
    o.SetCenter(Vector3f(0, 1, 0));
    auto near = [](const Vector3f& a, const Vector3f& b) { return Magnitude(a - b) < 1e-5f; };
    EXPECT_TRUE(near(o.GetWorldExtents(), Vector3f(1.0f, 3.0f, 2.0f)));
    o.SetShape(NavMeshObstacle::kShapeCapsule);  // refitted: radius 0.5, half height 1
    EXPECT_TRUE(near(o.GetWorldExtents(), Vector3f(2.0f, 3.0f, 2.0f)));  // radius x max(|sx|, |sz|)
    o.SetCenter(Vector3f(0, 1, 0));  // the refit put the centre back at the origin
    Vector3f c, x, y, z;
    o.GetWorldCenterAndAxes(c, x, y, z);
    EXPECT_NEAR(c.y, 3.0f, 1e-5f);  // the centre offset is scaled
    EXPECT_NEAR(x.z, -1.0f, 1e-5f);
    EXPECT_NEAR(z.x, 1.0f, 1e-5f);
    EXPECT_NEAR(y.y, 1.0f, 1e-5f);
}

TEST_F(ObstacleTest, ThePassGivesTheCrowdItsObstaclesButNeverAStandingCarvingOne)
{
    M().AddNavMeshDataForScene(1, m_Data);
    NavMeshObstacle& o = MakeObstacle(Vector3f(5, 0, 5));
    ASSERT_EQ(M().GetObstacles().size(), 1u);
    M().UpdateObstacles(0.1f);
    const int handle = M().GetObstacles()[0].crowdHandle;
    ASSERT_NE(handle, -1);
    const CrowdObstacle& record = M().GetCrowd()->GetObstacle(handle);
    EXPECT_EQ(record.shapeType, 2);
    EXPECT_EQ(record.position, Vector3f(5, 0, 5));
    EXPECT_EQ(record.size, Vector3f(0.5f, 1.0f, 0.5f));
    o.SetCarving(true);
    M().UpdateObstacles(0.1f);
    EXPECT_EQ(M().GetObstacles()[0].crowdHandle, -1);
    // Moving, the carving obstacle is avoided again.
    o.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(6, 0, 5));
    M().UpdateObstacles(0.1f);
    EXPECT_NE(M().GetObstacles()[0].crowdHandle, -1);
    // An agent on the same object: the warning, both stay registered.
    NavigationLog log;
    AddComponentsByName(o.GetGameObject(), "NavMeshAgent", nullptr);
    EXPECT_EQ(log.Count("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior."), 1);
    EXPECT_EQ(M().GetAgents().size(), 1u);
    EXPECT_EQ(M().GetObstacles().size(), 1u);
    // Disabled, the obstacle leaves the list and the crowd.
    o.SetEnabled(false);
    EXPECT_TRUE(M().GetObstacles().empty());
    EXPECT_EQ(o.ManagerIndex(), -1);
}

TEST_F(ObstacleTest, AnAgentWalksRoundAStandingObstacle)
{
    M().AddNavMeshDataForScene(1, m_Data);
    NavMeshObstacle& o = MakeObstacle(Vector3f(10, 0, 5));
    o.SetExtents(Vector3f(1.0f, 1.0f, 1.0f));
    GameObject& go = Make("Agent", Vector3f(2, 0, 5.2f), "NavMeshAgent");
    NavMeshAgent& agent = *static_cast<NavMeshAgent*>(go.QueryComponentExactTypeImplementation(kClassIDNavMeshAgent));
    ASSERT_TRUE(agent.SetDestination(Vector3f(18, 0, 5.2f)));
    float closest = INFINITY;
    int frames = 0;
    for (; frames < 400 && !(frames > 2 && !agent.PathPending() && agent.GetRemainingDistance() < 0.01f); ++frames)
    {
        M().UpdateObstacles(1.0f / 30.0f);
        M().UpdateCrowdAndTransforms(1.0f / 30.0f);
        const Vector3f p = go.QueryComponentTransform()->GetPosition();
        // Distance from the box's square (half size 1) in the x-z plane.
        const float dx = std::max(std::fabs(p.x - 10.0f) - 1.0f, 0.0f), dz = std::max(std::fabs(p.z - 5.0f) - 1.0f, 0.0f);
        closest = std::min(closest, std::hypot(dx, dz));
    }
    EXPECT_LT(frames, 400);
    EXPECT_GE(closest, 0.5f - 0.05f);  // the agent's radius, less a small margin
    const Vector3f at = go.QueryComponentTransform()->GetPosition();
    EXPECT_LT(std::hypot(at.x - 18.0f, at.z - 5.2f), 0.01f);
}
}  // namespace

namespace
{
AABB gBodyBounds;
// The measuring the player installs, for the objects named "Body" only.
bool BodyBounds(GameObject& go, AABB& bounds)
{
    if (std::string(go.GetName()) != "Body")
        return false;
    bounds = gBodyBounds;
    return true;
}
}  // namespace

TEST_F(ObstacleTest, AgentsAndObstaclesTakeTheSizeOfTheRendererBoundsInstalledFromAbove)
{
    struct Case
    {
        const char* what;
        bool installed;
        Vector3f centre, extent;
        float radius, height, baseOffset;   // the agent: max of the box's maximum x and z, twice its maximum y
        Vector3f capsuleCentre; float capsuleRadius, capsuleHeight;
        Vector3f boxSize;
    };
    const Case cases[] = {
        {"a box off centre", true, Vector3f(0.20615f, 0.75f, 0.1f), Vector3f(0.50615f, 0.75f, 0.3f), 0.7123f, 3.0f, 1.5f,
         Vector3f(0.206f, 0.75f, 0.1f), 0.506f, 1.5f, Vector3f(1.012f, 1.5f, 0.6f)},
        {"deeper than wide", true, Vector3f(0, 1, 0), Vector3f(0.2f, 1, 0.7f), 0.7f, 4.0f, 2.0f, Vector3f(0, 1, 0), 0.7f, 2.0f,
         Vector3f(0.4f, 2, 1.4f)},
        {"thousandths rounded", true, Vector3f(0.0004f, 0.0006f, 0), Vector3f(0.2494f, 0.5f, 0.2496f), 0.2498f, 1.0012f, 0.5006f,
         Vector3f(0.0f, 0.001f, 0), 0.25f, 1.0f, Vector3f(0.498f, 1.0f, 0.5f)},
        {"empty bounds", true, Vector3f(1, 2, 3), Vector3f(0, 0, 0), 0.5f, 2.0f, 0.0f, Vector3f(0, 0, 0), 0.5f, 2.0f, Vector3f(1, 1, 1)},
        {"nothing installed", false, Vector3f(0.20615f, 0.75f, 0.1f), Vector3f(0.50615f, 0.75f, 0.3f), 0.5f, 2.0f, 0.0f,
         Vector3f(0, 0, 0), 0.5f, 2.0f, Vector3f(1, 1, 1)},
    };
    M().AddNavMeshDataForScene(1, m_Data);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gBodyBounds = AABB(c.centre, c.extent);
        SetNavigationLocalBoundsFunction(c.installed ? BodyBounds : nullptr);
        GameObject& walker = Make("Body", Vector3f(5, 0, 5), "NavMeshAgent");
        const NavMeshAgent& agent = *static_cast<NavMeshAgent*>(walker.QueryComponentExactTypeImplementation(kClassIDNavMeshAgent));
        EXPECT_NEAR(agent.GetRadius(), c.radius, 1e-6f);
        EXPECT_NEAR(agent.GetHeight(), c.height, 1e-6f);
        EXPECT_NEAR(agent.GetBaseOffset(), c.baseOffset, 1e-6f);
        GameObject& block = Make("Body", Vector3f(15, 0, 5), "NavMeshObstacle");
        NavMeshObstacle& o = *static_cast<NavMeshObstacle*>(block.QueryComponentExactTypeImplementation(kClassIDNavMeshObstacle));
        o.SetShape(NavMeshObstacle::kShapeCapsule);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(o.GetCenter()[k], c.capsuleCentre[k], 1e-6f) << k;
        EXPECT_NEAR(o.GetRadius(), c.capsuleRadius, 1e-6f);
        EXPECT_NEAR(o.GetHeight(), c.capsuleHeight, 1e-6f);
        o.SetShape(NavMeshObstacle::kShapeBox);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(o.GetCenter()[k], c.capsuleCentre[k], 1e-6f) << k;
            EXPECT_NEAR(o.GetExtents()[k] * 2.0f, c.boxSize[k], 1e-6f) << k;
        }
        // Another object's renderer is not measured: the defaults.
        GameObject& other = Make("Other", Vector3f(5, 0, 8), "NavMeshAgent");
        EXPECT_EQ(static_cast<NavMeshAgent*>(other.QueryComponentExactTypeImplementation(kClassIDNavMeshAgent))->GetRadius(), 0.5f);
    }
    SetNavigationLocalBoundsFunction(nullptr);
}
