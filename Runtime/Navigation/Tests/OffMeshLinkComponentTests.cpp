// The off-mesh link component: its link in the mesh (area 1 never linked, activation as flags,
// removal when an end transform goes), automatic updates beyond the link's radius only, a failed
// creation remembering the transforms' positions, the manager dropping its mesh, the stored form
// with the version-2 area name, and an agent that keeps crossing a link re-created under it.
#include "GameManagers/BatchDelete.h"
#include "GameManagers/GameObjectUtility.h"
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/Mesh/TiledNavMesh.h"
#include "Navigation/NavMeshAgent.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/OffMeshLink.h"
#include "Navigation/Tests/NavigationObjectSupport.h"
#include "Objects/Transform/Transform.h"

#include <cmath>

namespace
{
class LinkComponentTest : public NavigationManagerTest
{
protected:
    NavMeshManager& M() { return *GetNavMeshManager(); }
    void SetUp() override
    {
        NavigationManagerTest::SetUp();
        // Two squares of 10 with a gap of one tile between them.
        m_Data = MakeNavMeshData({BlobBytes(WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f))), BlobBytes(WriteNavMeshTile(SquareTile(2, 0, 10.0f, 0.0f)))},
                                 DemoBakeSettings());
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        NavigationManagerTest::TearDown();
        DestroySingleObject(m_Data);
    }
    void LoadMesh() { M().AddNavMeshDataForScene(1, m_Data); }
    GameObject& Make(const char* name, const Vector3f& at)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(at);
        m_Objects.push_back(&go);
        return go;
    }
    // A link component from (9.5, 0, 5) to (20.5, 0, 5) across the gap.
    OffMeshLink& MakeLink(uint32_t area = 0)
    {
        GameObject& start = Make("Start", Vector3f(9.5f, 0, 5));
        GameObject& end = Make("End", Vector3f(20.5f, 0, 5));
        GameObject& go = Make("Link", Vector3f(15, 0, 5));
        AddComponentsByName(go, "OffMeshLink", nullptr);
        OffMeshLink& link = *static_cast<OffMeshLink*>(go.QueryComponentExactTypeImplementation(kClassIDOffMeshLink));
        link.SetArea(area);
        link.SetStartTransform(start.QueryComponentTransform());
        link.SetEndTransform(end.QueryComponentTransform());
        link.UpdatePositions();
        return link;
    }
    uint32_t FlagsOf(NavMeshPolyRef ref) { return M().GetNavMesh()->PolyFlagsOf(ref); }
    NavMeshData* m_Data = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(LinkComponentTest, TheLinkFollowsAreaActivationAndItsEndTransforms)
{
    LoadMesh();
    OffMeshLink& link = MakeLink(3);
    EXPECT_EQ(link.ManagerIndex(), 0);
    ASSERT_NE(link.GetLinkRef(), 0u);
    EXPECT_EQ(FlagsOf(link.GetLinkRef()), 1u << 3);
    const OffMeshLinkRecord* record = M().GetNavMesh()->OffMeshLinkOf(link.GetLinkRef());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->userId, uint32_t(link.GetInstanceID()));
    // Switched off, the link stays with flags 0; switched on again, 1 << area.
    link.SetActivated(false);
    EXPECT_EQ(FlagsOf(link.GetLinkRef()), 0u);
    link.SetActivated(true);
    EXPECT_EQ(FlagsOf(link.GetLinkRef()), 1u << 3);
    // Area 1 ("Not Walkable") removes the link and creates none; an area past 31 neither.
    link.SetArea(1);
    EXPECT_EQ(link.GetLinkRef(), 0u);
    link.SetArea(32);
    EXPECT_EQ(link.GetLinkRef(), 0u);
    link.SetArea(2);
    ASSERT_NE(link.GetLinkRef(), 0u);
    // Without automatic updates a moved end does not move the link, nor does a new end transform.
    Transform* end = link.GetEndTransform();
    const NavMeshPolyRef before = link.GetLinkRef();
    end->SetPosition(Vector3f(25.0f, 0, 5));
    link.AutoUpdate();
    EXPECT_EQ(link.GetLinkRef(), before);
    GameObject& other = Make("OtherEnd", Vector3f(22.0f, 0, 2));
    link.SetEndTransform(other.QueryComponentTransform());
    link.AutoUpdate();
    EXPECT_EQ(link.GetLinkRef(), before);
    // With them: a move within the link's radius keeps it, beyond it re-creates it.
    link.SetAutoUpdatePositions(true);
    link.UpdatePositions();
    const NavMeshPolyRef second = link.GetLinkRef();
    ASSERT_NE(second, 0u);
    other.QueryComponentTransform()->SetPosition(Vector3f(22.3f, 0, 2));
    link.AutoUpdate();
    EXPECT_EQ(link.GetLinkRef(), second);
    other.QueryComponentTransform()->SetPosition(Vector3f(22.6f, 0, 2));
    link.AutoUpdate();
    EXPECT_NE(link.GetLinkRef(), second);
    EXPECT_NE(link.GetLinkRef(), 0u);
    // An end transform that goes: the next update removes the link and creates none.
    link.SetEndTransform(nullptr);
    link.UpdatePositions();
    EXPECT_EQ(link.GetLinkRef(), 0u);
}

TEST_F(LinkComponentTest, WithoutAMeshCreationFailsQuietlyAndWaitsForAMove)
{
    NavigationLog log;
    OffMeshLink& link = MakeLink();
    EXPECT_EQ(link.GetLinkRef(), 0u);
    link.SetAutoUpdatePositions(true);
    LoadMesh();
    // The positions of the failed attempt are remembered: no retry until an end moves beyond 0.5.
    link.AutoUpdate();
    EXPECT_EQ(link.GetLinkRef(), 0u);
    link.GetStartTransform()->SetPosition(Vector3f(8.8f, 0, 5));
    link.AutoUpdate();
    EXPECT_NE(link.GetLinkRef(), 0u);
    // The manager dropping its mesh drops the link; the registration stays.
    M().ClearNavMesh();
    EXPECT_EQ(link.GetLinkRef(), 0u);
    EXPECT_EQ(link.ManagerIndex(), 0);
    EXPECT_TRUE(log.Lines().empty());
    // Disabled: out of the list.
    link.SetEnabled(false);
    EXPECT_EQ(link.ManagerIndex(), -1);
    EXPECT_TRUE(M().GetOffMeshLinks().empty());
}

TEST_F(LinkComponentTest, TheStoredFormKeepsItsOrderAndReadsTheOldAreaName)
{
    OffMeshLink& link = MakeLink(5);
    link.SetCostOverride(2.5f);
    link.SetBiDirectional(false);
    link.SetAutoUpdatePositions(true);
    const dynamic_array<uint8_t> bytes = WriteStreamed<false>(link);
    // Game object reference, enabled + alignment, area, two references, cost, three flags.
    ASSERT_EQ(bytes.size(), 12u + 4u + 4u + 12u + 12u + 4u + 3u);
    uint32_t area = 0;
    std::memcpy(&area, bytes.data() + 16, 4);
    EXPECT_EQ(area, 5u);
    float cost = 0;
    std::memcpy(&cost, bytes.data() + 44, 4);
    EXPECT_EQ(cost, 2.5f);
    EXPECT_EQ(bytes[48], 0);  // two-way
    EXPECT_EQ(bytes[49], 1);  // activated
    EXPECT_EQ(bytes[50], 1);  // automatic updates
}

TEST_F(LinkComponentTest, AnAgentCrossingALinkKeepsCrossingItWhenTheLinkIsRecreated)
{
    LoadMesh();
    OffMeshLink& link = MakeLink();
    link.SetAutoUpdatePositions(true);
    GameObject& go = Make("Agent", Vector3f(5, 0, 5));
    AddComponentsByName(go, "NavMeshAgent", nullptr);
    NavMeshAgent& agent = *static_cast<NavMeshAgent*>(go.QueryComponentExactTypeImplementation(kClassIDNavMeshAgent));
    ASSERT_TRUE(agent.IsOnNavMesh());
    agent.SetAutoTraverseOffMeshLink(false);  // it waits on the link until told
    ASSERT_TRUE(agent.SetDestination(Vector3f(25, 0, 5)));
    int frames = 0;
    for (; frames < 300 && !agent.IsOnOffMeshLink(); ++frames)
        M().UpdateCrowdAndTransforms(1.0f / 30.0f);
    ASSERT_TRUE(agent.IsOnOffMeshLink());
    EXPECT_TRUE(link.IsOccupied());
    const NavMeshPolyRef old = link.GetLinkRef();
    EXPECT_EQ(agent.GetCurrentOffMeshLinkRef(), old);
    const OffMeshLinkData data = agent.GetCurrentOffMeshLinkData();
    EXPECT_EQ(data.valid, 1);
    EXPECT_EQ(data.instanceID, link.GetInstanceID());
    // The end moves beyond the link's radius: the frame re-creates the link and carries the agent over.
    link.GetEndTransform()->SetPosition(Vector3f(21.5f, 0, 5));
    M().UpdateNavigation();
    ASSERT_NE(link.GetLinkRef(), 0u);
    EXPECT_NE(link.GetLinkRef(), old);
    EXPECT_EQ(agent.GetCurrentOffMeshLinkRef(), link.GetLinkRef());
    agent.CompleteOffMeshLink();
    EXPECT_FALSE(agent.IsOnOffMeshLink());
    for (int f = 0; f < 300 && !(agent.GetRemainingDistance() < 0.01f); ++f)
        M().UpdateCrowdAndTransforms(1.0f / 30.0f);
    const Vector3f at = go.QueryComponentTransform()->GetPosition();
    EXPECT_LT(std::hypot(at.x - 25.0f, at.z - 5.0f), 0.01f);
}
}  // namespace
