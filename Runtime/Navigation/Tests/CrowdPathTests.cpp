// The crowd's path maintenance: requests served one at a time in order with the frame's budget
// (a second request pends until the first search ends and starts with the iterations left), a
// target in the corridor's last polygon without a search, two requests before an update, a new
// target while computing, a path out of nodes that is stale at once, and repair after a mask
// change (a detour around the excluded cell; a failed repair leaves the member idle to re-plan).
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

namespace
{
using CrowdPaths = NavMeshHooksTest;

// w x h unit cells (rows along +x), areas by cell index z * w + x.
struct PathGrid
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    NavMeshPolyRef base = 0;
    int w, h;
    PathGrid(int width, int height, const std::vector<uint8_t>& areas = {}) : w(width), h(height)
    {
        TileWriterInput in;
        for (int z = 0; z <= h; ++z)
            for (int x = 0; x <= w; ++x)
                in.verts.insert(in.verts.end(), {float(x), 0.0f, float(z)});
        auto nei = [&](int x, int z) -> uint16_t { return x < 0 || z < 0 || x >= w || z >= h ? 0 : uint16_t(z * w + x + 1); };
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x)
            {
                TileWriterPoly p;
                const uint16_t a = uint16_t(z * (w + 1) + x);
                p.verts = {a, uint16_t(a + w + 1), uint16_t(a + w + 2), uint16_t(a + 1)};
                p.neis = {nei(x - 1, z), nei(x, z + 1), nei(x + 1, z), nei(x, z - 1)};
                p.area = size_t(z * w + x) < areas.size() ? areas[size_t(z * w + x)] : 0;
                in.polys.push_back(p);
            }
        in.tree = false;
        const NavMeshParams params = {1000.0f, 2.0f, 0.3f, 0.4f, 0.1f};
        EXPECT_EQ(mesh->Init(params), kStatusSuccess);
        TileBlob blob = WriteNavMeshTile(in);
        EXPECT_EQ(mesh->InsertTile(CopyToNavMeshMemory(blob), blob.size, kTileFreeData, 0, &base), kStatusSuccess);
    }
    ~PathGrid() { DestroyTiledNavMesh(mesh); }
    NavMeshPolyRef Cell(int x, int z = 0) const { return base | NavMeshPolyRef(z * w + x); }
};

CrowdMemberParams PathWalker()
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

struct PathCrowd
{
    CrowdManager crowd;
    explicit PathCrowd(const TiledNavMesh* mesh, int nodes = 4096)
    {
        EXPECT_TRUE(crowd.Initialize(4));
        EXPECT_TRUE(crowd.Setup(mesh, nullptr, 0.5f, nodes));
    }
    void Frame(float dt = 0.1f)
    {
        crowd.RebuildActiveLists();
        crowd.RepairAndTriggerReplans(0, crowd.ActiveMemberCount(), *crowd.JobQuery(0));
        crowd.PlanPaths(dt);
    }
};

TEST_F(CrowdPaths, RequestsAreServedInOrderWithTheFrameBudget)
{
    PathGrid grid(251, 1);
    PathCrowd c(grid.mesh);
    int a = -1, b = -1;
    ASSERT_TRUE(c.crowd.AddMember(a, Vector3f(0.5f, 0, 0.5f), PathWalker()));
    ASSERT_TRUE(c.crowd.AddMember(b, Vector3f(1.5f, 0, 0.5f), PathWalker()));
    // A needs 250 iterations to reach cell 249; B a few.
    ASSERT_TRUE(c.crowd.RequestMoveTo(a, Vector3f(249.5f, 0, 0.5f)));
    ASSERT_TRUE(c.crowd.RequestMoveTo(b, Vector3f(4.5f, 0, 0.5f)));
    EXPECT_EQ(c.crowd.MoveQueueCount(), 2);
    EXPECT_EQ(c.crowd.GetMember(a).moveState, 1);
    EXPECT_EQ(c.crowd.GetDestination(b).x, 4.5f);
    c.Frame();
    EXPECT_EQ(c.crowd.GetMember(a).targetState, 2);
    EXPECT_EQ(c.crowd.GetMember(b).targetState, 1);
    EXPECT_EQ(c.crowd.GetMember(a).corridor.Count(), 1);  // stands still while its path is computed
    c.Frame();
    EXPECT_EQ(c.crowd.GetMember(b).targetState, 1);
    c.Frame();
    // A finished with 50 iterations used; B's search started with the 50 left and finished too.
    EXPECT_EQ(c.crowd.GetMember(a).targetState, 0);
    EXPECT_EQ(c.crowd.GetMember(a).corridor.Count(), 250);
    EXPECT_EQ(c.crowd.GetMember(a).corridor.LastPolygon(), grid.Cell(249));
    EXPECT_EQ(c.crowd.GetMember(a).flags & CrowdMember::kRequestPending, 0);
    EXPECT_EQ(c.crowd.GetMember(b).targetState, 0);
    EXPECT_EQ(c.crowd.GetMember(b).corridor.Count(), 4);
    EXPECT_EQ(c.crowd.MoveQueueCount(), 0);

    // A target in the corridor's last polygon: no search, the target moves.
    ASSERT_TRUE(c.crowd.RequestMoveTo(b, Vector3f(4.2f, 0, 0.3f)));
    EXPECT_EQ(c.crowd.MoveQueueCount(), 0);
    EXPECT_EQ(c.crowd.GetMember(b).remainingDistance, -1.0f);
    EXPECT_EQ(c.crowd.GetMember(b).corridor.Target()[0], 4.2f);
    // Two requests before an update: one entry, the later point searched.
    c.crowd.RequestMoveTo(b, Vector3f(8.5f, 0, 0.5f));
    c.crowd.RequestMoveTo(b, Vector3f(9.5f, 0, 0.5f));
    EXPECT_EQ(c.crowd.MoveQueueCount(), 1);
    c.Frame();
    EXPECT_EQ(c.crowd.GetMember(b).corridor.LastPolygon(), grid.Cell(9));
    // A new target in another polygon while computing: cancelled and queued behind the others.
    c.crowd.RequestMoveTo(a, Vector3f(150.5f, 0, 0.5f));  // from cell 0: more than one frame's budget
    c.crowd.RequestMoveTo(b, Vector3f(200.5f, 0, 0.5f));
    c.Frame();
    ASSERT_EQ(c.crowd.GetMember(a).targetState, 2);
    c.crowd.RequestMoveTo(a, Vector3f(10.5f, 0, 0.5f));
    ASSERT_EQ(c.crowd.MoveQueueCount(), 2);
    EXPECT_EQ(c.crowd.MoveQueue()[0], b);
    EXPECT_EQ(c.crowd.MoveQueue()[1], a);
    EXPECT_EQ(c.crowd.ComputingHandle(), 0u);
    // The same polygon while computing changes nothing.
    c.Frame();
    ASSERT_EQ(c.crowd.GetMember(b).targetState, 2);
    const uint32_t handle = c.crowd.ComputingHandle();
    c.crowd.RequestMoveTo(b, Vector3f(200.2f, 0, 0.7f));
    EXPECT_EQ(c.crowd.ComputingHandle(), handle);
}

TEST_F(CrowdPaths, PathsOutOfNodesAreStaleAndOffMeshTargetsFail)
{
    PathGrid grid(120, 1);
    PathCrowd c(grid.mesh, 32);
    int a = -1;
    ASSERT_TRUE(c.crowd.AddMember(a, Vector3f(0.5f, 0, 0.5f), PathWalker()));
    EXPECT_FALSE(c.crowd.RequestMoveTo(a, Vector3f(60.5f, 0, 9.0f)));
    EXPECT_EQ(c.crowd.GetMember(a).requestedTarget.z, 9.0f);
    EXPECT_NE(c.crowd.GetMember(a).flags & CrowdMember::kHasTarget, 0);
    ASSERT_TRUE(c.crowd.RequestMoveTo(a, Vector3f(100.5f, 0, 0.5f)));
    for (int i = 0; i < 5; ++i)
        c.Frame();
    EXPECT_TRUE(c.crowd.IsPathStale(a));
    EXPECT_GT(c.crowd.GetMember(a).corridor.Count(), 1);
}

TEST_F(CrowdPaths, RepairsDetourAroundAnExcludedCell)
{
    // Two rows; cell (3, 0) has area 3.
    std::vector<uint8_t> areas(16, 0);
    areas[3] = 3;
    PathGrid grid(8, 2, areas);
    PathCrowd c(grid.mesh);
    int a = -1;
    ASSERT_TRUE(c.crowd.AddMember(a, Vector3f(0.5f, 0, 0.5f), PathWalker()));
    ASSERT_TRUE(c.crowd.RequestMoveTo(a, Vector3f(7.5f, 0, 0.5f)));
    c.Frame();
    const WalkCorridor& corridor = c.crowd.GetMember(a).corridor;
    ASSERT_EQ(corridor.Count(), 8);  // straight along the first row
    CrowdMemberParams narrow = PathWalker();
    narrow.areaMask = ~(1u << 3);
    c.crowd.SetMemberParams(a, narrow);
    c.crowd.RebuildActiveLists();
    c.crowd.RepairAndTriggerReplans(0, 1, *c.crowd.JobQuery(0));
    ASSERT_GT(corridor.Count(), 8);
    for (int i = 0; i < corridor.Count(); ++i)
        EXPECT_NE(corridor.Polygons()[i], grid.Cell(3)) << i;
    EXPECT_EQ(corridor.FirstPolygon(), grid.Cell(0));
    EXPECT_EQ(corridor.LastPolygon(), grid.Cell(7));
    // With the second row excluded as well no detour exists: the repair fails, the member idles
    // and asks again.
    std::vector<uint8_t> blocked(16, 0);
    blocked[3] = 3;
    blocked[11] = 3;
    PathGrid wall(8, 2, blocked);
    PathCrowd d(wall.mesh);
    int b = -1;
    ASSERT_TRUE(d.crowd.AddMember(b, Vector3f(0.5f, 0, 0.5f), PathWalker()));
    ASSERT_TRUE(d.crowd.RequestMoveTo(b, Vector3f(7.5f, 0, 0.5f)));
    d.Frame();
    ASSERT_EQ(d.crowd.GetMember(b).corridor.Count(), 8);
    d.crowd.SetMemberParams(b, narrow);
    d.crowd.RebuildActiveLists();
    d.crowd.RepairAndTriggerReplans(0, 1, *d.crowd.JobQuery(0));
    const CrowdMember& m = d.crowd.GetMember(b);
    EXPECT_EQ(m.moveState, 0);
    EXPECT_EQ(m.corridor.Count(), 1);
    EXPECT_NE(m.flags & CrowdMember::kReplan, 0);
    d.crowd.PlanPaths(0.1f);  // the re-plan asks for the requested target again
    EXPECT_EQ(m.flags & CrowdMember::kReplan, 0);
    EXPECT_EQ(m.moveState, 1);
}
}  // namespace
