// The crowd manager's records and operations: the job split of the update, members (added on the
// mesh or refused off it, slots reused, capacity doubling, filters and stale paths), obstacles,
// and off-mesh links (a member takes a free link, a second one waits while it is in use, the
// traversal runs at twice the maximum speed, auto traverse off holds the member until completion).
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <cmath>
#include <limits>

namespace
{
using CrowdManagerRecords = NavMeshHooksTest;

// A strip of unit cells along +x.
struct ManagerStrip
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    NavMeshPolyRef base = 0;
    explicit ManagerStrip(int cells)
    {
        TileWriterInput in;
        for (int x = 0; x <= cells; ++x)
            in.verts.insert(in.verts.end(), {float(x), 0.0f, 0.0f, float(x), 0.0f, 1.0f});
        for (int x = 0; x < cells; ++x)
        {
            TileWriterPoly p;
            const uint16_t a = uint16_t(2 * x);
            p.verts = {a, uint16_t(a + 1), uint16_t(a + 3), uint16_t(a + 2)};
            p.neis = {uint16_t(x > 0 ? x : 0), 0, uint16_t(x + 1 < cells ? x + 2 : 0), 0};
            in.polys.push_back(p);
        }
        const NavMeshParams params = {1000.0f, 2.0f, 0.3f, 0.4f, 0.1f};
        EXPECT_EQ(mesh->Init(params), kStatusSuccess);
        TileBlob blob = WriteNavMeshTile(in);
        EXPECT_EQ(mesh->InsertTile(CopyToNavMeshMemory(blob), blob.size, kTileFreeData, 0, &base), kStatusSuccess);
    }
    ~ManagerStrip() { DestroyTiledNavMesh(mesh); }
    NavMeshPolyRef Cell(int x) const { return base | NavMeshPolyRef(x); }
};

CrowdMemberParams Walker()
{
    CrowdMemberParams p = {};
    p.radius = 0.25f;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 2.0f;
    p.areaMask = ~0u;
    p.updateFlags = 1 | 2 | 4 | 8;
    p.avoidanceType = 4;
    return p;
}

// A box beyond a tile with a tree finds nothing there (clamped onto the tile's border it used to
// return the border's polygons, however far away the box was).
TEST_F(CrowdManagerRecords, BoxQueriesBeyondATileWithATreeFindNothing)
{
    ManagerStrip world(8);
    NavMeshQuery* query = CreateNavMeshQuery(world.mesh, 64);
    NavMeshQueryFilter filter = {};
    for (float& cost : filter.areaCost)
        cost = 1.0f;
    filter.includeMask = ~0u;
    const float extents[3] = {1.0f, 0.75f, 1.0f};
    struct Case
    {
        float at[3];
        bool found;
    } cases[] = {{{0.5f, 0.0f, 3.0f}, false}, {{0.5f, 5.0f, 0.5f}, false}, {{0.5f, 0.5f, 1.8f}, true}, {{8.9f, 0.0f, 0.5f}, true}};
    for (const Case& c : cases)
    {
        NavMeshPolyRef ref = 0;
        query->FindNearestPolygon(c.at, extents, filter, &ref, nullptr);
        EXPECT_EQ(ref != 0, c.found) << c.at[0] << " " << c.at[1] << " " << c.at[2];
    }
    DestroyNavMeshQuery(query);
}

TEST(CrowdJobs, SplitsAsTheActiveCountAndWorkersAsk)
{
    struct Case
    {
        int active, workers, jobs;
        std::vector<int> counts;
    } cases[] = {
        {49, 3, 1, {49}},
        {100, 2, 2, {50, 50}},
        {1000, 3, 16, {62, 62, 62, 62, 62, 62, 62, 62, 63, 63, 63, 63, 63, 63, 63, 63}},
        {1000, 0, 1, {1000}},
        {10000, 1, 8, {1250, 1250, 1250, 1250, 1250, 1250, 1250, 1250}},
        {0, 3, 1, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.active) + " members, " + std::to_string(c.workers) + " workers");
        const int jobs = CrowdJobCount(c.active, c.workers);
        ASSERT_EQ(jobs, c.jobs);
        std::vector<int> begins(static_cast<size_t>(jobs), 0), counts(static_cast<size_t>(jobs), 0);
        CrowdJobRanges(c.active, jobs, begins.data(), counts.data());
        EXPECT_EQ(counts, c.counts);
        int next = 0;
        for (int k = 0; k < jobs; ++k)
        {
            EXPECT_EQ(begins[size_t(k)], next);
            next += counts[size_t(k)];
        }
        EXPECT_EQ(next, c.active);
    }
}

TEST_F(CrowdManagerRecords, MembersSlotsFiltersAndStalePaths)
{
    ManagerStrip world(8);
    {
        CrowdManager crowd;
        ASSERT_TRUE(crowd.Initialize(4));
        ASSERT_TRUE(crowd.Setup(world.mesh, nullptr, 0.5f, 4096));
        EXPECT_EQ(crowd.SearchHalfExtents().y, 0.75f);
        EXPECT_EQ(crowd.GetPredictionTime(), 2.0f);
        int handles[6];
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(crowd.AddMember(handles[i], Vector3f(0.5f + float(i), 0.2f, 0.5f), Walker())) << i;
        EXPECT_EQ(handles[4], 4);
        EXPECT_EQ(crowd.MemberCapacity(), 8);  // doubled when the fifth came
        const CrowdMember& first = crowd.GetMember(handles[0]);
        EXPECT_EQ(first.position.y, 0.0f);  // on the surface
        EXPECT_EQ(first.flags, CrowdMember::kActive);
        EXPECT_EQ(first.remainingDistance, -1.0f);
        EXPECT_EQ(first.corridor.FirstPolygon(), world.Cell(0));
        // Off the mesh: refused, no handle.
        int off = 7;
        EXPECT_FALSE(crowd.AddMember(off, Vector3f(0.5f, 0.0f, 3.0f), Walker()));
        EXPECT_EQ(off, -1);
        // A freed slot is the first one reused.
        crowd.RemoveMember(handles[2]);
        EXPECT_EQ(handles[2], -1);
        ASSERT_TRUE(crowd.AddMember(handles[5], Vector3f(3.5f, 0.0f, 0.5f), Walker()));
        EXPECT_EQ(handles[5], 2);
        crowd.RebuildActiveLists();
        EXPECT_EQ(crowd.ActiveMemberCount(), 5);

        // A member with a path: a new area mask or cost makes it stale, the same cost does not.
        CrowdMember& walker = crowd.GetMember(handles[0]);
        NavMeshPolyRef path[4] = {world.Cell(0), world.Cell(1), world.Cell(2), world.Cell(3)};
        const float goal[3] = {3.5f, 0.0f, 0.5f};
        walker.corridor.AssignPath(goal, path, 4, false, *crowd.Query());
        EXPECT_TRUE(crowd.HasPath(handles[0]));
        EXPECT_FALSE(crowd.IsPathStale(handles[0]));
        crowd.SetAreaCostForAll(0, 1.0f);
        EXPECT_FALSE(crowd.IsPathStale(handles[0]));
        crowd.SetAreaCostForAll(3, 2.5f);
        EXPECT_TRUE(crowd.IsPathStale(handles[0]));
        EXPECT_EQ(crowd.DefaultFilter().areaCost[3], 2.5f);
        EXPECT_EQ(crowd.GetMemberFilter(handles[1]).areaCost[3], 2.5f);
        walker.corridor.SetStale(false);
        crowd.SetMemberAreaCost(handles[0], 3, std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(crowd.IsPathStale(handles[0]));  // a NaN always differs
        walker.corridor.SetStale(false);
        CrowdMemberParams narrow = Walker();
        narrow.areaMask = 1;
        crowd.SetMemberParams(handles[0], narrow);
        EXPECT_TRUE(crowd.IsPathStale(handles[0]));
        EXPECT_EQ(crowd.GetMemberFilter(handles[0]).includeMask, 1u);
        // A member without a path is not made stale.
        crowd.SetMemberParams(handles[1], narrow);
        EXPECT_FALSE(crowd.IsPathStale(handles[1]));
        // Reset: back to the first polygon at the position.
        crowd.ResetMove(handles[0]);
        EXPECT_FALSE(crowd.HasPath(handles[0]));
        EXPECT_EQ(crowd.GetDestination(handles[0]).x, walker.position.x);
        crowd.SetMemberStopped(handles[0], true);
        EXPECT_EQ(walker.flags & CrowdMember::kStopped, CrowdMember::kStopped);

        // Obstacles: slots, capacity, shapes and bounds.
        int obstacles[6];
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(crowd.AddObstacle(obstacles[i]));
        EXPECT_EQ(crowd.ObstacleCapacity(), 8);
        crowd.SetObstacleBox(obstacles[1], Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
        EXPECT_EQ(crowd.GetObstacle(obstacles[1]).shapeType, 2);
        EXPECT_EQ(crowd.GetObstacle(obstacles[1]).boundsHalfExtents.x, 3.0f);
        crowd.SetObstacleCapsule(obstacles[2], Vector3f(0.5f, 1.5f, 0.5f), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        EXPECT_EQ(crowd.GetObstacle(obstacles[2]).boundsHalfExtents.y, 1.5f);
        crowd.SetObstacleMotion(obstacles[2], Vector3f(4, 0, 0.5f), Vector3f(1, 0, 0));
        crowd.RemoveObstacle(obstacles[3]);
        EXPECT_EQ(obstacles[3], -1);
        ASSERT_TRUE(crowd.AddObstacle(obstacles[5]));
        EXPECT_EQ(obstacles[5], 3);
        crowd.RebuildActiveLists();
        EXPECT_EQ(crowd.ActiveObstacleCount(), 5);
        ASSERT_NE(crowd.Grid(), nullptr);
        EXPECT_EQ(crowd.Grid()->PoolSize(), 8 * (8 + 8));
    }
}

TEST_F(CrowdManagerRecords, OffMeshLinksAreTakenOneAtATimeAndCrossedAtTwiceTheSpeed)
{
    ManagerStrip world(8);
    OffMeshLinkParams params = {};
    params.startPos[0] = 1.5f, params.startPos[2] = 0.5f;
    params.endPos[0] = 5.5f, params.endPos[2] = 0.5f;
    params.costOverride = -1.0f;
    params.flags = 1;
    const NavMeshPolyRef link = world.mesh->AddOffMeshLink(params);
    ASSERT_NE(link, 0u);
    CrowdManager crowd;
    ASSERT_TRUE(crowd.Initialize(4));
    ASSERT_TRUE(crowd.Setup(world.mesh, nullptr, 0.5f, 4096));
    // Two members just before the link, their corners ending at its start.
    int a = -1, b = -1, c = -1;
    ASSERT_TRUE(crowd.AddMember(a, Vector3f(1.2f, 0.0f, 0.5f), Walker()));
    ASSERT_TRUE(crowd.AddMember(b, Vector3f(1.3f, 0.0f, 0.5f), Walker()));
    CrowdMemberParams manual = Walker();
    manual.updateFlags = 1;  // no auto traverse
    ASSERT_TRUE(crowd.AddMember(c, Vector3f(5.8f, 0.0f, 0.5f), manual));
    const float goal[3] = {6.5f, 0.0f, 0.5f};
    for (int i : {a, b})
    {
        CrowdMember& m = crowd.GetMember(i);
        const NavMeshPolyRef path[4] = {world.Cell(1), link, world.Cell(5), world.Cell(6)};
        m.corridor.AssignPath(goal, path, 4, false, *crowd.Query());
        float points[4 * 3];
        ASSERT_TRUE(NavMeshStatusSucceeded(m.corridor.CollectCorners(points, m.cornerFlags, m.cornerPolygons, &m.cornerCount, 4, *crowd.Query())));
        ASSERT_EQ(m.cornerCount, 1);
        EXPECT_EQ(m.cornerFlags[0], 4);
        m.cornerPoints[0] = Vector3f(points[0], points[1], points[2]);
        m.moveState = 1;
    }
    crowd.RebuildActiveLists();
    const float dt = 0.1f;
    crowd.StepOffMeshLinks(dt);
    const CrowdMember& ma = crowd.GetMember(a);
    const CrowdMember& mb = crowd.GetMember(b);
    EXPECT_EQ(ma.moveState, 2);
    EXPECT_TRUE(crowd.IsLinkInUse(link));
    EXPECT_EQ(mb.moveState, 3);  // waits while the link is in use
    const LinkTraversal& t = crowd.GetLinkTraversal(a);
    EXPECT_FLOAT_EQ(t.length, 4.0f);
    // One step covers 2 x maximum speed x dt = 0.4 of the approach (a = min(0.6, 0.5625)).
    EXPECT_FLOAT_EQ(t.travelled, 0.4f);
    EXPECT_NEAR(ma.position.x, 1.2f + (1.5f - 1.2f) * (0.4f / 0.5625f), 1e-5f);
    EXPECT_FLOAT_EQ(ma.velocity.x, 2.0f);
    EXPECT_FLOAT_EQ(ma.plannedVelocity.x, 2.0f);
    for (int step = 0; step < 30 && crowd.GetMember(a).moveState == 2; ++step)
        crowd.StepOffMeshLinks(dt);
    EXPECT_EQ(ma.moveState, 1);
    EXPECT_NEAR(ma.position.x, 5.5f + 0.2f, 0.21f);  // overshoots by at most one step, slid onto the mesh
    EXPECT_EQ(ma.corridor.FirstPolygon(), world.Cell(5));
    EXPECT_FALSE(crowd.IsLinkInUse(link));
    crowd.RebuildActiveLists();
    crowd.StepOffMeshLinks(dt);
    EXPECT_EQ(mb.moveState, 2);  // the link is free again
    // Without auto traverse a member stays on its link until it is completed.
    crowd.GetLinkTraversal(c).link = link;
    crowd.GetLinkTraversal(c).linkEnd = Vector3f(5.5f, 0.0f, 0.5f);
    crowd.GetMember(c).moveState = 2;
    const Vector3f held = crowd.GetMember(c).position;
    crowd.StepOffMeshLinks(dt);
    EXPECT_EQ(crowd.GetMember(c).position.x, held.x);
    crowd.CompleteLinkTraversal(c, true);
    EXPECT_EQ(crowd.GetMember(c).moveState, 1);
    EXPECT_EQ(crowd.GetMember(c).position.x, 5.5f);
    crowd.RemoveMember(b);
    EXPECT_FALSE(crowd.IsLinkInUse(link));
}
}  // namespace
