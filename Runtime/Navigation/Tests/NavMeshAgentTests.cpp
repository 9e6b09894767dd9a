// The agent component: defaults and clamps (NaN rules), crowd parameters from the world scale, the
// fixed errors and neutral values while off the mesh, a walk driven by the manager's frame on a
// fixed clock with the transform following the member, the heading step, the write-back slices,
// warping far from the mesh, paths handed to the agent and read back, and the stored form's layout.
#include "GameManagers/BatchDelete.h"
#include "GameManagers/GameObjectUtility.h"
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/NavMeshAgent.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/Tests/NavigationObjectSupport.h"
#include "Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class AgentTest : public NavigationManagerTest
{
protected:
    NavMeshManager& M() { return *GetNavMeshManager(); }
    void SetUp() override
    {
        NavigationManagerTest::SetUp();
        std::vector<std::vector<unsigned char> > blobs;
        for (int z = 0; z < 2; ++z)
            for (int x = 0; x < 2; ++x)
                blobs.push_back(BlobBytes(WriteNavMeshTile(SquareTile(x, z, 10.0f, 0.0f))));
        m_Data = MakeNavMeshData(blobs, DemoBakeSettings());
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        NavigationManagerTest::TearDown();
        DestroySingleObject(m_Data);
    }
    void LoadMesh() { M().AddNavMeshDataForScene(1, m_Data); }
    NavMeshAgent& MakeAgent(const Vector3f& at, const char* name = "Agent")
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(at);
        AddComponentsByName(go, "NavMeshAgent", nullptr);
        m_Objects.push_back(&go);
        return *static_cast<NavMeshAgent*>(go.QueryComponentExactTypeImplementation(kClassIDNavMeshAgent));
    }
    static Vector3f PositionOf(NavMeshAgent& a) { return a.GetGameObject().QueryComponentTransform()->GetPosition(); }
    NavMeshData* m_Data = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(AgentTest, DefaultsAndClampsFollowTheFieldTable)
{
    NavMeshAgent& a = MakeAgent(Vector3f(2, 0, 2));
    EXPECT_FLOAT_EQ(a.GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(a.GetSpeed(), 3.5f);
    EXPECT_FLOAT_EQ(a.GetAcceleration(), 8.0f);
    EXPECT_EQ(a.GetAvoidancePriority(), 50);
    EXPECT_FLOAT_EQ(a.GetAngularSpeed(), 120.0f);
    EXPECT_FLOAT_EQ(a.GetStoppingDistance(), 0.0f);
    EXPECT_TRUE(a.GetAutoTraverseOffMeshLink() && a.GetAutoBraking() && a.GetAutoRepath());
    EXPECT_FLOAT_EQ(a.GetHeight(), 2.0f);
    EXPECT_EQ(a.GetWalkableMask(), 0xFFFFFFFFu);
    EXPECT_EQ(a.GetObstacleAvoidanceType(), 4);
    EXPECT_TRUE(a.GetUpdatePosition() && a.GetUpdateRotation());
    EXPECT_FALSE(a.IsOnNavMesh());  // no mesh yet

    a.SetAvoidancePriority(150);
    EXPECT_EQ(a.GetAvoidancePriority(), 99);
    a.SetAvoidancePriority(-3);
    EXPECT_EQ(a.GetAvoidancePriority(), 0);
    a.SetSpeed(-1.0f);
    EXPECT_EQ(a.GetSpeed(), 0.0f);
    a.SetSpeed(1e30f);
    EXPECT_EQ(a.GetSpeed(), 1e15f);
    a.SetRadius(0.0f);
    EXPECT_EQ(a.GetRadius(), 1e-5f);
    a.SetHeight(-2.0f);
    EXPECT_EQ(a.GetHeight(), 1e-5f);
    a.SetBaseOffset(-5.0f);
    EXPECT_EQ(a.GetBaseOffset(), -5.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    a.SetSpeed(nan);
    EXPECT_TRUE(std::isnan(a.GetSpeed()));  // only a lower and an upper bound: NaN fails both
    a.SetRadius(nan);
    EXPECT_EQ(a.GetRadius(), 1e-5f);
    a.SetAcceleration(nan);
    EXPECT_EQ(a.GetAcceleration(), 0.0f);
    a.SetAngularSpeed(nan);
    EXPECT_EQ(a.GetAngularSpeed(), 0.0f);
}

TEST_F(AgentTest, CrowdParametersComeFromTheWorldScale)
{
    NavMeshAgent& a = MakeAgent(Vector3f(2, 0, 2));
    a.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, 0.5f));
    a.SetAvoidancePriority(150);
    a.SetAutoBraking(false);
    CrowdMemberParams p;
    a.FillCrowdParameters(p);
    EXPECT_FLOAT_EQ(p.radius, 1.0f);
    EXPECT_FLOAT_EQ(p.height, 6.0f);
    EXPECT_EQ(p.priority, 0);
    EXPECT_EQ(p.updateFlags, 1 | 2 | 8);
    EXPECT_EQ(p.avoidanceType, 4);
    a.SetObstacleAvoidanceType(0);
    a.SetAvoidancePriority(-3);
    a.FillCrowdParameters(p);
    EXPECT_EQ(p.priority, 99);
    EXPECT_EQ(p.updateFlags, 2 | 8);
}

TEST_F(AgentTest, OffTheMeshEachOperationLogsItsTextAndAnswersNeutrally)
{
    NavMeshAgent& a = MakeAgent(Vector3f(2, 0, 2));
    ASSERT_FALSE(a.IsOnNavMesh());
    NavigationLog log;
    NavMeshHit hit;
    hit.distance = 7.0f;
    NavMeshPath path;
    EXPECT_FALSE(a.SetDestination(Vector3f(1, 0, 1)));
    EXPECT_EQ(a.GetRemainingDistance(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(a.CalculatePolygonPath(Vector3f(1, 0, 1), path), 0);
    EXPECT_FALSE(a.SetPath(path));
    a.ResetPath();
    EXPECT_FALSE(a.DistanceToEdge(hit));
    EXPECT_FALSE(a.Raycast(Vector3f(1, 0, 1), hit));
    EXPECT_FALSE(a.SamplePathPosition(-1, 1.0f, hit));
    a.Move(Vector3f(1, 0, 0));
    a.Stop();
    a.Resume();
    a.CompleteOffMeshLink();
    a.SetAreaCost(3, 2.0f);
    EXPECT_EQ(a.GetAreaCost(3), 0.0f);
    EXPECT_EQ(hit.distance, 7.0f);  // untouched
    const char* names[] = {"SetDestination", "GetRemainingDistance", "CalculatePolygonPath", "SetPath", "ResetPath", "DistanceToEdge",
                           "Raycast", "SamplePathPosition", "Move", "Stop", "Resume", "CompleteOffMeshLink", "SetAreaCost", "GetAreaCost"};
    ASSERT_EQ(log.Lines().size(), sizeof(names) / sizeof(names[0]));
    for (size_t i = 0; i < log.Lines().size(); ++i)
        EXPECT_EQ(log.Lines()[i], std::string("\"") + names[i] + "\" can only be called on an active agent that has been placed on a NavMesh.");
    EXPECT_EQ(a.GetDestination().x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(a.GetPathStatus(), kPathInvalid);
    EXPECT_EQ(a.CopyPathTo(path), kPathInvalid);
    EXPECT_EQ(path.GetPolygonCount(), 0u);
    EXPECT_EQ(a.GetVelocity(), Vector3f::zero);
    EXPECT_EQ(a.GetNextPosition(), Vector3f(2, 0, 2));
    EXPECT_EQ(a.GetSteeringTarget(), Vector3f(2, 0, 2));
    EXPECT_FALSE(a.HasPath() || a.PathPending() || a.IsPathStale() || a.IsOnOffMeshLink());
    EXPECT_EQ(a.GetCurrentOffMeshLinkData().valid, 0);
    EXPECT_EQ(a.GetNextOffMeshLinkData().valid, 0);
    EXPECT_EQ(log.Lines().size(), sizeof(names) / sizeof(names[0]));  // the getters say nothing
}

TEST_F(AgentTest, AnAgentJoinsWhenTheMeshArrivesAndTheFrameWalksItsTransformToTheDestination)
{
    NavMeshAgent& a = MakeAgent(Vector3f(2, 0, 2));
    EXPECT_EQ(a.ManagerIndex(), 0);
    EXPECT_FALSE(a.IsOnNavMesh());
    LoadMesh();
    ASSERT_TRUE(a.IsOnNavMesh());
    NavigationLog log;
    const Vector3f target(15.0f, 0.0f, 12.0f);
    ASSERT_TRUE(a.SetDestination(target));
    EXPECT_TRUE(a.PathPending());
    // dt 0 steps nothing.
    M().UpdateCrowdAndTransforms(0.0f);
    EXPECT_TRUE(a.PathPending());
    EXPECT_EQ(PositionOf(a), Vector3f(2, 0, 2));
    const float dt = 1.0f / 30.0f;
    float lastDistance = Magnitude(target - PositionOf(a));
    int frames = 0;
    for (; frames < 400 && !(frames > 2 && !a.PathPending() && a.GetRemainingDistance() < 1e-3f); ++frames)
    {
        const Vector3f before = PositionOf(a);
        M().UpdateCrowdAndTransforms(dt);
        const Vector3f after = PositionOf(a);
        EXPECT_LE(Magnitude(after - before), 3.5f * dt + 1e-4f);  // never faster than its speed
        const float d = Magnitude(target - after);
        EXPECT_LE(d, lastDistance + 1e-4f);
        lastDistance = d;
        // The transform is where the member is.
        EXPECT_LT(Magnitude(after - M().GetCrowd()->GetMember(a.GetAgentHandle()).position), 1e-5f);
    }
    EXPECT_GT(frames, 120);  // about 16.4 units at 3.5 a second
    EXPECT_LT(frames, 400);
    EXPECT_LT(Magnitude(PositionOf(a) - target), 0.01f);
    EXPECT_EQ(a.GetPathStatus(), kPathComplete);
    // Facing the way it walked: yaw atan2(13, 10) while it kept turning towards its velocity.
    const Quaternionf q = a.GetGameObject().QueryComponentTransform()->GetRotation();
    EXPECT_NEAR(2.0f * std::atan2(q.y, q.w), std::atan2(13.0f, 10.0f), 0.05f);
    EXPECT_TRUE(log.Lines().empty());
}

// An agent added to the manager again keeps its one entry and its one crowd member (a second one
// was left behind, orphaned, when its handle was overwritten), and unloading the mesh leaves no
// member in the crowd:
// an orphan walked the freed mesh at the next update after a scene load.
TEST_F(AgentTest, AnAgentHasOneMemberAndTheMeshsUnloadLeavesNone)
{
    NavMeshAgent& a = MakeAgent(Vector3f(2, 0, 2));
    LoadMesh();
    ASSERT_TRUE(a.IsOnNavMesh());
    const int handle = a.GetAgentHandle();
    a.AddToManager();
    EXPECT_EQ(a.GetAgentHandle(), handle);
    // Listed once: a second entry outlived the agent and the mesh's clearing read it after its end.
    EXPECT_EQ(M().GetAgents().size(), 1u);
    const auto activeMembers = [&] {
        const CrowdManager& crowd = *M().GetCrowd();
        int active = 0;
        for (int i = 0; i < crowd.MemberCapacity(); ++i)
            active += (crowd.GetMember(i).flags & CrowdMember::kActive) != 0;
        return active;
    };
    EXPECT_EQ(activeMembers(), 1);
    // A member no agent knows, as the overwritten handle left one.
    CrowdMemberParams params{};
    params.radius = 0.5f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.areaMask = ~0u;
    int orphan = -1;
    ASSERT_TRUE(M().GetCrowd()->AddMember(orphan, Vector3f(4, 0, 4), params));
    EXPECT_EQ(activeMembers(), 2);
    M().UnloadSceneNavMeshData(1);
    EXPECT_FALSE(a.IsOnNavMesh());
    EXPECT_EQ(activeMembers(), 0);
    M().UpdateCrowdAndTransforms(1.0f / 30.0f);
    LoadMesh();
    EXPECT_TRUE(a.IsOnNavMesh());
    EXPECT_EQ(activeMembers(), 1);
}

TEST_F(AgentTest, TheHeadingTurnsByTheAngularSpeedLimit)
{
    LoadMesh();
    NavMeshAgent& a = MakeAgent(Vector3f(5, 0, 5));
    ASSERT_TRUE(a.IsOnNavMesh());
    a.SetVelocity(Vector3f(1, 0, 0));
    Transform* t = nullptr;
    EXPECT_EQ(a.UpdateTransform(0.1f, t), 3);
    ASSERT_EQ(t, a.GetGameObject().QueryComponentTransform());
    // min(120 degrees a second, (1 + 1) x pi / 2) x 0.1 towards pi / 2.
    EXPECT_NEAR(a.GetHeading(), 0.2094395f, 1e-5f);
    // At s^2 <= 0.001 the heading stays, yet the rotation is written without pitch and roll.
    // A rotation set by other code (notified) makes the next update read the transform's yaw, 0 here.
    a.GetGameObject().QueryComponentTransform()->SetRotation(Quaternionf(0.3f, 0.0f, 0.0f, 0.9539392f));
    EXPECT_EQ(a.GetHeading(), std::numeric_limits<float>::infinity());
    a.SetVelocity(Vector3f(0.01f, 0, 0.01f));
    a.UpdateTransform(0.1f, t);
    EXPECT_NEAR(a.GetHeading(), 0.0f, 1e-6f);
    const Quaternionf q = t->GetRotation();
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    // Rotation updates off and on again: the next update reads the transform's yaw.
    a.SetUpdateRotation(false);
    EXPECT_EQ(a.UpdateTransform(0.1f, t), 1);
    t->SetRotation(Quaternionf(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)));
    a.SetUpdateRotation(true);
    a.SetVelocity(Vector3f::zero);
    a.UpdateTransform(0.1f, t);
    EXPECT_NEAR(a.GetHeading(), 1.0f, 1e-5f);
}

TEST_F(AgentTest, WriteBackSlicesGiveTheRemaindersToTheLaterSlices)
{
    struct Case
    {
        int agents;
        std::vector<int> slices;
    };
    const Case cases[] = {{26, {8, 9, 9}},
                          {200, {12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13}},
                          {9, {9}},
                          {10, {5, 5}},
                          {1, {1}}};
    for (const Case& c : cases)
    {
        int counts[16];
        const int n = NavMeshManager::TransformSliceCounts(c.agents, counts);
        EXPECT_EQ(std::vector<int>(counts, counts + n), c.slices) << c.agents;
    }
}

TEST_F(AgentTest, WarpingFarFromTheMeshLeavesTheAgentOffItWithTheWarning)
{
    LoadMesh();
    NavMeshAgent& a = MakeAgent(Vector3f(5, 0, 5));
    ASSERT_TRUE(a.IsOnNavMesh());
    NavigationLog log;
    EXPECT_FALSE(a.Warp(Vector3f(100, 0, 100)));
    EXPECT_FALSE(a.IsOnNavMesh());
    EXPECT_EQ(log.Count("Failed to create agent because it is not close enough to the NavMesh"), 1);
    EXPECT_TRUE(a.Warp(Vector3f(12, 0, 3)));
    EXPECT_LT(Magnitude(M().GetCrowd()->GetMember(a.GetAgentHandle()).position - Vector3f(12, 0, 3)), 1e-4f);
    // Without a mesh the warning names the missing mesh; the agent stays registered.
    M().ClearNavMesh();
    EXPECT_FALSE(a.IsOnNavMesh());
    EXPECT_FALSE(a.Warp(Vector3f(5, 0, 5)));
    EXPECT_EQ(log.Count("Failed to create agent because there is no valid NavMesh"), 1);
    EXPECT_EQ(a.ManagerIndex(), 0);
}

TEST_F(AgentTest, AgentsLeaveTheListByMovingTheLastIntoTheFreedPlace)
{
    LoadMesh();
    NavMeshAgent& a = MakeAgent(Vector3f(2, 0, 2), "A");
    NavMeshAgent& b = MakeAgent(Vector3f(4, 0, 2), "B");
    NavMeshAgent& c = MakeAgent(Vector3f(6, 0, 2), "C");
    EXPECT_EQ(c.ManagerIndex(), 2);
    a.SetEnabled(false);
    EXPECT_EQ(a.ManagerIndex(), -1);
    EXPECT_FALSE(a.IsOnNavMesh());
    EXPECT_EQ(c.ManagerIndex(), 0);
    EXPECT_EQ(b.ManagerIndex(), 1);
    ASSERT_EQ(M().GetAgents().size(), 2u);
    EXPECT_EQ(M().GetAgents()[0], &c);
}

TEST_F(AgentTest, APathHandedToTheAgentIsFollowedAndCopiedBack)
{
    LoadMesh();
    NavMeshAgent& a = MakeAgent(Vector3f(2, 0, 2));
    ASSERT_TRUE(a.IsOnNavMesh());
    NavMeshPath path;
    EXPECT_FALSE(a.SetPath(path));  // invalid: the path is reset
    const int n = a.CalculatePolygonPath(Vector3f(15, 0, 15), path);
    ASSERT_EQ(n, 3);  // from tile (0, 0) through a neighbour to tile (1, 1)
    path.SetStatus(kPathComplete);
    EXPECT_TRUE(a.SetPath(path));
    EXPECT_TRUE(a.HasPath());
    NavMeshPath copy;
    EXPECT_EQ(a.CopyPathTo(copy), kPathComplete);
    ASSERT_EQ(copy.GetPolygonCount(), 3u);
    EXPECT_EQ(copy.GetPolygonCapacity() % 32, 0u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(copy.GetPolygonData()[k], path.GetPolygonData()[k]);
    EXPECT_LT(Magnitude(copy.GetTargetPosition() - Vector3f(15, 0, 15)), 1e-4f);
    // Walking the path for 5 units ends on the first segment; beyond its length at its end.
    NavMeshHit hit;
    EXPECT_FALSE(a.SamplePathPosition(-1, 5.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 5.0f);
    EXPECT_FALSE(a.SamplePathPosition(-1, 100.0f, hit));
    EXPECT_NEAR(hit.distance, std::sqrt(2.0f) * 13.0f, 1e-3f);
    EXPECT_FALSE(a.SamplePathPosition(-1, 0.0f, hit));
    EXPECT_EQ(hit.distance, 0.0f);
    // An area outside the mask at the first polygon: true at the path start.
    EXPECT_TRUE(a.SamplePathPosition(0, 5.0f, hit));
    EXPECT_LT(Magnitude(hit.position - Vector3f(2, 0, 2)), 1e-4f);
    NavigationLog log;
    a.SetAreaCost(32, 2.0f);
    EXPECT_EQ(a.GetAreaCost(-1), 0.0f);
    EXPECT_EQ(log.Count("Area index out of bounds"), 2);
    a.SetAreaCost(0, 3.0f);
    EXPECT_EQ(a.GetAreaCost(0), 3.0f);
    EXPECT_EQ(a.CalculatePolygonPath(Vector3f(std::numeric_limits<float>::infinity(), 0, 0), path), 0);
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(AgentTest, TheStoredFormKeepsTheFieldOrderAndReadsBack)
{
    NavMeshAgent& a = MakeAgent(Vector3f(2, 0, 2));
    a.SetRadius(0.75f);
    a.SetSpeed(4.25f);
    a.SetAvoidancePriority(12);
    a.SetAutoBraking(false);
    a.SetHeight(3.5f);
    a.SetBaseOffset(-0.25f);
    a.SetWalkableMask(0x0000FFF5u);
    a.SetObstacleAvoidanceType(2);
    const dynamic_array<uint8_t> bytes = WriteStreamed<false>(a);
    // m_GameObject (file id, path id), m_Enabled + 3 bytes of alignment, then the agent's fields.
    ASSERT_EQ(bytes.size(), 12u + 4u + 6 * 4u + 4u + 4 * 4u);
    auto at = [&](size_t offset, auto value) {
        decltype(value) stored;
        std::memcpy(&stored, bytes.data() + offset, sizeof(stored));
        return stored == value;
    };
    EXPECT_TRUE(at(16, 0.75f));
    EXPECT_TRUE(at(20, 4.25f));
    EXPECT_TRUE(at(24, 8.0f));
    EXPECT_TRUE(at(28, int32_t(12)));
    EXPECT_TRUE(at(32, 120.0f));
    EXPECT_EQ(bytes[40], 1);  // auto traverse
    EXPECT_EQ(bytes[41], 0);  // auto braking
    EXPECT_EQ(bytes[42], 1);  // auto repath
    EXPECT_TRUE(at(44, 3.5f));
    EXPECT_TRUE(at(48, -0.25f));
    EXPECT_TRUE(at(52, uint32_t(0x0000FFF5u)));
    EXPECT_TRUE(at(56, int32_t(2)));
    NavMeshAgent& b = MakeAgent(Vector3f(0, 0, 0), "B");
    ReadStreamed<false>(b, bytes);
    EXPECT_EQ(b.GetRadius(), 0.75f);
    EXPECT_EQ(b.GetSpeed(), 4.25f);
    EXPECT_EQ(b.GetAvoidancePriority(), 12);
    EXPECT_FALSE(b.GetAutoBraking());
    EXPECT_TRUE(b.GetAutoRepath());
    EXPECT_EQ(b.GetHeight(), 3.5f);
    EXPECT_EQ(b.GetBaseOffset(), -0.25f);
    EXPECT_EQ(b.GetWalkableMask(), 0x0000FFF5u);
    EXPECT_EQ(b.GetObstacleAvoidanceType(), 2);
}
}  // namespace
