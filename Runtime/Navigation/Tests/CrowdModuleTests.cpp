// The crowd's building blocks as tables: the neighbour grid (cells covered, ids once, the nearest
// first, bounds, cell sizes, clamped far boxes, a full pool, the nearest 64 near the grid's edge), the nearby walls (their order and
// the filter), the path request queue (handles, the busy slot, a 250-iteration search over slices
// of 100, keep-alive, invalidation, stamps) and the walk corridor (corners, merges, links, paths
// that cannot grow, stale stamps).
#include "Navigation/Crowd/NearbyWalls.h"
#include "Navigation/Crowd/NeighbourGrid.h"
#include "Navigation/Crowd/PathRequestQueue.h"
#include "Navigation/Crowd/WalkCorridor.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <vector>

namespace
{
using CrowdModules = NavMeshHooksTest;

NavMeshQueryFilter CrowdFilter()
{
    NavMeshQueryFilter f = {};
    for (float& c : f.areaCost)
        c = 1.0f;
    f.includeMask = ~0u;
    return f;
}

// A strip of unit cells along +x in one tile; areas by cell (default 0).
TileWriterInput CrowdStripTile(int cells, const std::vector<uint8_t>& areas = {})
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
        p.area = size_t(x) < areas.size() ? areas[size_t(x)] : 0;
        in.polys.push_back(p);
    }
    in.tree = false;
    return in;
}

struct CrowdStripWorld
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    NavMeshQuery* query = nullptr;
    NavMeshPolyRef base = 0;
    explicit CrowdStripWorld(int cells, const std::vector<uint8_t>& areas = {})
    {
        const NavMeshParams params = {1000.0f, 2.0f, 0.3f, 0.4f, 0.1f};
        EXPECT_EQ(mesh->Init(params), kStatusSuccess);
        TileBlob blob = WriteNavMeshTile(CrowdStripTile(cells, areas));
        EXPECT_EQ(mesh->InsertTile(CopyToNavMeshMemory(blob), blob.size, kTileFreeData, 0, &base), kStatusSuccess);
        query = CreateNavMeshQuery(mesh, 4096);
    }
    ~CrowdStripWorld()
    {
        DestroyNavMeshQuery(query);
        DestroyTiledNavMesh(mesh);
    }
    NavMeshPolyRef Cell(int x) const { return base | NavMeshPolyRef(x); }
};

TEST_F(CrowdModules, NeighbourGridCellsIdsAndSpiral)
{
    NeighbourGrid* grid = CreateNeighbourGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->Size(64));
    EXPECT_EQ(grid->PoolSize(), 64);
    EXPECT_EQ(grid->BucketCount(), 64);
    // A member standing still, radius 0.5, cell size 1: 2 x 2 cells.
    const NeighbourGridEntry still = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.5f, 0.5f};
    RebuildNeighbourGrid(*grid, &still, 1, nullptr, 0, 2.0f);
    EXPECT_EQ(grid->ItemsUsed(), 4);
    // Three such members: cell size 1 (the mean 1.0 is not below the minimum).
    const NeighbourGridEntry three[3] = {still, {{3, 0, 0}, {0, 0, 0}, 0.5f, 0.5f}, {{6, 0, 6}, {0, 0, 0}, 0.5f, 0.5f}};
    RebuildNeighbourGrid(*grid, three, 3, nullptr, 0, 2.0f);
    EXPECT_EQ(grid->InverseCellSizeX(), 1.0f);
    EXPECT_EQ(grid->InverseCellSizeZ(), 1.0f);
    // A moving member widens its box along its velocity, and obstacles follow the members' ids.
    const NeighbourGridEntry moving = {{0, 0, 0}, {1.0f, 0, 0}, 0.5f, 0.5f};
    const NeighbourGridEntry block = {{10, 0, 0}, {0, 0, 0}, 1.0f, 1.0f};
    RebuildNeighbourGrid(*grid, &moving, 1, &block, 1, 2.0f);
    EXPECT_FLOAT_EQ(grid->InverseCellSizeX(), 1.0f / 2.5f);  // mean of (2 + 1) and (0 + 2)
    uint16_t ids[8];
    const float nearBlock[4] = {9.5f, -0.5f, 10.5f, 0.5f};
    ASSERT_EQ(grid->FindInBox(nearBlock, ids, 8), 1);
    EXPECT_EQ(ids[0], 1);

    // One id over 3 x 2 cells: 6 items, found once.
    grid->Reset(1.0f, 1.0f);
    const float wide[4] = {0.2f, 0.2f, 2.8f, 1.8f};
    grid->InsertBox(7, wide);
    EXPECT_EQ(grid->ItemsUsed(), 6);
    EXPECT_EQ(grid->FindInBox(wide, ids, 8), 1);
    EXPECT_EQ(ids[0], 7);
    // Outside the used bounds: nothing.
    const float away[4] = {20.0f, 20.0f, 21.0f, 21.0f};
    EXPECT_EQ(grid->FindInBox(away, ids, 8), 0);

    // Nearer cells first: ids in a row of cells, a cut at 3 keeps the three nearest the centre.
    grid->Reset(1.0f, 1.0f);
    for (int x = 0; x < 7; ++x)
    {
        const float cell[4] = {float(x) + 0.25f, 0.25f, float(x) + 0.75f, 0.75f};
        grid->InsertBox(uint16_t(x), cell);
    }
    const float row[4] = {0.5f, 0.5f, 6.5f, 0.5f};
    ASSERT_EQ(grid->FindInBox(row, ids, 3), 3);
    std::set<uint16_t> nearest(ids, ids + 3);
    EXPECT_EQ(nearest, (std::set<uint16_t>{2, 3, 4}));
    EXPECT_EQ(ids[0], 3);
    ASSERT_EQ(grid->FindInBox(row, ids, 8), 7);

    // Far and non-finite boxes are clamped to the 16-bit cell range.
    grid->Reset(1.0f, 1.0f);
    const float far[4] = {-1e30f, 1e30f, -1e30f, 1e30f};
    grid->InsertBox(1, far);
    const float nan[4] = {NAN, NAN, NAN, NAN};
    grid->InsertBox(2, nan);
    int minX, minZ, maxX, maxZ;
    grid->Bounds(minX, minZ, maxX, maxZ);
    EXPECT_EQ(minX, -32767);
    EXPECT_EQ(maxZ, 32767);
    const float everything[4] = {-1e30f, -1e30f, 1e30f, 1e30f};
    EXPECT_EQ(grid->FindInBox(everything, ids, 8), 2);  // across the whole range, without walking it
    EXPECT_EQ(grid->FindInBox(far, ids, 8), 1);

    // A full pool drops the rest of the box and every later box.
    ASSERT_TRUE(grid->Size(5));
    const float nine[4] = {0.5f, 0.5f, 2.5f, 2.5f};
    grid->InsertBox(1, nine);
    grid->InsertBox(2, wide);
    EXPECT_EQ(grid->ItemsUsed(), 5);
    const float last[4] = {2.5f, 2.5f, 2.5f, 2.5f};
    EXPECT_EQ(grid->FindInBox(last, ids, 8), 0);
    FreeNeighbourGrid(grid);
}

// A crowd of 480 members (a jittered block, some walking) and 12 obstacles: a member at a corner of
// the block, one on its edge, one inside and one just outside ask for 64 ids in the box the
// neighbour search uses. The grid gives the 64 nearest, nearest first, of the ids whose boxes
// touch the box's cells, against a brute-force list over every id (cells taken as the grid takes
// them); the member's own nearest neighbours are never the ones cut.
TEST_F(CrowdModules, NeighbourGridGivesTheNearestIdsWhereverTheBoxMeetsTheGridsEdge)
{
    NeighbourGrid* grid = CreateNeighbourGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->Size(8 * 500));
    std::vector<NeighbourGridEntry> members, obstacles;
    uint32_t seed = 12345;
    auto jitter = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) - 0.5f;
    };
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 30; ++column)
        {
            NeighbourGridEntry e = {{1.1f * column + 0.3f * jitter(), 0.0f, 1.1f * row + 0.3f * jitter()}, {0, 0, 0}, 0.5f, 0.5f};
            if ((row + column) % 3 == 0)
                e.velocity[0] = 2.0f * jitter(), e.velocity[2] = 2.0f * jitter();
            members.push_back(e);
        }
    for (int j = 0; j < 12; ++j)
        obstacles.push_back({{3.0f + 2.5f * j, 0.0f, 8.0f + jitter()}, {0, 0, 0}, 0.4f, 0.6f});
    const float predictionTime = 2.0f, maxSpeed = 3.5f, radius = 0.5f;
    RebuildNeighbourGrid(*grid, members.data(), int(members.size()), obstacles.data(), int(obstacles.size()), predictionTime);
    const int n = int(members.size());
    auto cellOf = [](float v) { return int(std::floor(v)); };
    // Every id's cells as the grid makes them from its swept box.
    struct Cells { int x0, z0, x1, z1; float x, z; };
    std::vector<Cells> cells;
    for (int id = 0; id < n + int(obstacles.size()); ++id)
    {
        const NeighbourGridEntry& e = id < n ? members[id] : obstacles[id - n];
        const float ex = e.position[0] + e.velocity[0] * predictionTime, ez = e.position[2] + e.velocity[2] * predictionTime;
        cells.push_back({cellOf((std::fmin(e.position[0], ex) - e.halfX) * grid->InverseCellSizeX()),
                         cellOf((std::fmin(e.position[2], ez) - e.halfZ) * grid->InverseCellSizeZ()),
                         cellOf((std::fmax(e.position[0], ex) + e.halfX) * grid->InverseCellSizeX()),
                         cellOf((std::fmax(e.position[2], ez) + e.halfZ) * grid->InverseCellSizeZ()), e.position[0], e.position[2]});
    }
    struct Case { const char* what; float x, z; };
    const Case cases[] = {
        {"the block's corner", members[0].position[0], members[0].position[2]},
        {"the far corner", members[n - 1].position[0], members[n - 1].position[2]},
        {"the middle of an edge", members[15].position[0], members[15].position[2]},
        {"inside", members[8 * 30 + 12].position[0], members[8 * 30 + 12].position[2]},
        {"just outside", -1.5f, 8.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const float R = predictionTime * maxSpeed + radius;
        const float box[4] = {c.x - R, c.z - R, c.x + R, c.z + R};
        uint16_t ids[64];
        const int found = grid->FindInBox(box, ids, 64);
        const int qx0 = cellOf(box[0] * grid->InverseCellSizeX()), qz0 = cellOf(box[1] * grid->InverseCellSizeZ());
        const int qx1 = cellOf(box[2] * grid->InverseCellSizeX()), qz1 = cellOf(box[3] * grid->InverseCellSizeZ());
        std::vector<std::pair<float, int> > reference;
        for (int id = 0; id < int(cells.size()); ++id)
        {
            const Cells& k = cells[id];
            if (k.x1 < qx0 || k.x0 > qx1 || k.z1 < qz0 || k.z0 > qz1)
                continue;
            const float dx = k.x - c.x, dz = k.z - c.z;
            reference.push_back({dx * dx + dz * dz, id});
        }
        ASSERT_GT(reference.size(), 64u) << "the box holds more than the limit";
        std::sort(reference.begin(), reference.end());
        ASSERT_EQ(found, 64);
        for (int k = 0; k < 64; ++k)
            EXPECT_EQ(ids[k], reference[k].second) << "place " << k << " at distance " << std::sqrt(reference[k].first);
    }
    // Fewer ids than the limit: all of them, nearest first.
    const float small[4] = {-0.5f, -0.5f, 1.0f, 1.0f};
    uint16_t few[64];
    const int count = grid->FindInBox(small, few, 64);
    ASSERT_GT(count, 1);
    ASSERT_LT(count, 64);
    for (int k = 1; k < count; ++k)
    {
        auto d = [&](uint16_t id) { return std::hypot(cells[id].x - 0.25f, cells[id].z - 0.25f); };
        EXPECT_LE(d(few[k - 1]), d(few[k]));
    }
    FreeNeighbourGrid(grid);
}

TEST_F(CrowdModules, WallsKeepTheEightNearestInOrder)
{
    NearbyWalls walls;
    EXPECT_EQ(walls.Centre()[0], FLT_MAX);
    auto segment = [](float d) {
        static float s[6];
        s[0] = d;
        return s;
    };
    for (float d : {5.0f, 1.0f, 3.0f, 7.0f, 2.0f, 6.0f, 4.0f, 8.0f})
        walls.Insert(d, segment(d));
    ASSERT_EQ(walls.Count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(walls.Segment(i).distance, float(i + 1));
    walls.Insert(9.0f, segment(9.0f));  // farther than all eight: dropped
    EXPECT_EQ(walls.Segment(7).distance, 8.0f);
    walls.Insert(0.5f, segment(0.5f));  // nearer: the farthest falls off
    EXPECT_EQ(walls.Segment(0).distance, 0.5f);
    EXPECT_EQ(walls.Segment(7).distance, 7.0f);
    // Equal to the last: after it; equal to an earlier one: before it (its start marks which).
    NearbyWalls ties;
    float a[6] = {1, 0, 0, 0, 0, 0}, b[6] = {2, 0, 0, 0, 0, 0}, c[6] = {3, 0, 0, 0, 0, 0};
    ties.Insert(1.0f, a);
    ties.Insert(2.0f, b);
    ties.Insert(2.0f, c);
    EXPECT_EQ(ties.Segment(2).start[0], 3.0f);
    float d[6] = {4, 0, 0, 0, 0, 0};
    ties.Insert(1.0f, d);
    EXPECT_EQ(ties.Segment(0).start[0], 4.0f);
    EXPECT_EQ(ties.Segment(1).start[0], 1.0f);

    // On a strip: the outline's walls; the edge to an excluded area is a wall too.
    CrowdStripWorld world(6, {0, 0, 0, 3, 0, 0});
    const float at[3] = {2.5f, 0.0f, 0.5f};
    NavMeshQueryFilter filter = CrowdFilter();
    walls.Collect(world.Cell(2), at, 1.2f, *world.query, filter);
    EXPECT_EQ(walls.Centre()[0], 2.5f);
    std::vector<float> distances;
    for (int i = 0; i < walls.Count(); ++i)
        distances.push_back(walls.Segment(i).distance);
    EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
    const int open = walls.Count();
    filter.includeMask &= ~(1u << 3);
    walls.Collect(world.Cell(2), at, 1.2f, *world.query, filter);
    bool endWall = false;
    for (int i = 0; i < walls.Count(); ++i)
        endWall = endWall || (walls.Segment(i).start[0] == 3.0f && walls.Segment(i).end[0] == 3.0f);
    EXPECT_TRUE(endWall);
    EXPECT_NE(walls.Count(), 0);
    EXPECT_GE(open, 4);
    walls.Collect(0, at, 1.2f, *world.query, filter);
    EXPECT_EQ(walls.Count(), 0);
    EXPECT_EQ(walls.Centre()[2], FLT_MAX);
}

TEST_F(CrowdModules, PathRequestsSliceTheirSearch)
{
    CrowdStripWorld world(250);
    PathRequestQueue queue;
    ASSERT_TRUE(queue.Open(world.mesh, 32, 4096));
    const float start[3] = {0.5f, 0.0f, 0.5f}, end[3] = {249.5f, 0.0f, 0.5f};
    const uint32_t first = queue.Submit(world.Cell(0), world.Cell(249), start, end, CrowdFilter());
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(queue.Submit(world.Cell(0), world.Cell(249), start, end, CrowdFilter()), 0u);
    EXPECT_EQ(queue.StatusOf(first), 0u);
    queue.Invalidate(first);  // not started: nothing
    int used = 0;
    queue.Advance(100, &used);
    EXPECT_EQ(used, 100);
    EXPECT_TRUE(NavMeshStatusInProgress(queue.StatusOf(first)));
    queue.Advance(100, &used);
    EXPECT_EQ(used, 100);
    queue.Advance(100, &used);
    EXPECT_EQ(used, 50);
    EXPECT_EQ(queue.StatusOf(first), kStatusSuccess);
    EXPECT_EQ(queue.ResultSize(first), 250);
    EXPECT_EQ(queue.StatusOf(first + 1), kStatusFailure);
    std::vector<NavMeshPolyRef> path(300);
    int count = 0;
    float reached[3];
    uint32_t stamp = 0;
    EXPECT_EQ(queue.TakeResult(first, path.data(), &count, reached, &stamp, 300), kStatusSuccess);
    EXPECT_EQ(count, 250);
    EXPECT_EQ(path[249], world.Cell(249));
    EXPECT_EQ(stamp, world.mesh->OffMeshLinkChangeStamp());
    EXPECT_EQ(queue.TakeResult(first, path.data(), &count, reached, &stamp, 300), kStatusFailure);

    // A result nobody takes is dropped after three more advances.
    const uint32_t second = queue.Submit(world.Cell(0), world.Cell(3), start, end, CrowdFilter());
    EXPECT_EQ(second, 2u);
    queue.Advance(100, &used);
    EXPECT_EQ(queue.StatusOf(second), kStatusSuccess);
    queue.Advance(100, &used);
    queue.Advance(100, &used);
    EXPECT_EQ(queue.StatusOf(second), kStatusSuccess);
    queue.Advance(100, &used);
    EXPECT_EQ(queue.StatusOf(second), kStatusFailure);
    // Invalidated while in progress: its finished path carries stamp 0; so does one out of nodes.
    const uint32_t third = queue.Submit(world.Cell(0), world.Cell(249), start, end, CrowdFilter());
    EXPECT_EQ(third, 3u);
    queue.Advance(10, &used);
    queue.Invalidate(third);
    queue.Advance(1000, &used);
    EXPECT_EQ(queue.TakeResult(third, path.data(), &count, reached, &stamp, 300), kStatusSuccess);
    EXPECT_EQ(stamp, 0u);
    PathRequestQueue small;
    ASSERT_TRUE(small.Open(world.mesh, 32, 64));
    const uint32_t cramped = small.Submit(world.Cell(0), world.Cell(249), start, end, CrowdFilter());
    small.Advance(1000, &used);
    const NavMeshStatus status = small.TakeResult(cramped, path.data(), &count, reached, &stamp, 300);
    EXPECT_EQ(status, kStatusSuccess | kStatusOutOfNodes | kStatusPartialResult);
    EXPECT_EQ(stamp, 0u);
    queue.Cancel();
}

TEST_F(CrowdModules, CorridorCornersMergesAndLinks)
{
    CrowdStripWorld world(8);
    WalkCorridor corridor;
    ASSERT_TRUE(corridor.Prepare(world.mesh, 32));
    EXPECT_EQ(corridor.Capacity(), 32);
    const float at[3] = {0.5f, 0.0f, 0.5f};
    corridor.Restart(world.Cell(0), at);
    float points[4 * 3];
    uint8_t flags[4];
    NavMeshPolyRef refs[4];
    int n = 0;
    // One polygon, target inside it: one corner, the target flagged as the end.
    const float inside[3] = {0.8f, 0.0f, 0.2f};
    ASSERT_TRUE(corridor.RetargetInLastPolygon(world.Cell(0), inside));
    EXPECT_EQ(corridor.CollectCorners(points, flags, refs, &n, 4, *world.query), kStatusSuccess);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(flags[0], 2);
    EXPECT_EQ(points[0], 0.8f);
    // A target within 0.01 of the position gives no corner to walk to.
    const float close[3] = {0.505f, 0.0f, 0.5f};
    corridor.RetargetInLastPolygon(world.Cell(0), close);
    corridor.CollectCorners(points, flags, refs, &n, 4, *world.query);
    EXPECT_EQ(n, 0);

    // A path assigned; its target goes to the last polygon's height.
    NavMeshPolyRef path[8];
    for (int i = 0; i < 8; ++i)
        path[i] = world.Cell(i);
    const float goal[3] = {7.5f, 3.0f, 0.5f};
    EXPECT_EQ(corridor.AssignPath(goal, path, 8, false, *world.query), kStatusSuccess);
    EXPECT_EQ(corridor.Target()[1], 0.0f);
    EXPECT_EQ(corridor.Flags(), WalkCorridor::kValid);

    // Merging a moved start: the visited polygons, newest first; moving back cuts the path.
    struct MergeCase
    {
        std::vector<NavMeshPolyRef> path, visited, moved, shortcut;
    } cases[] = {
        {{1, 2, 3, 4}, {1, 9, 8}, {8, 9, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, {1, 2, 3}, {3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, {9, 7}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 4, 5}, {1, 6, 4}, {4, 5}, {1, 6, 4, 5}},
    };
    for (const MergeCase& c : cases)
    {
        WalkCorridor moved, shortcut;
        ASSERT_TRUE(moved.Prepare(world.mesh, 32));
        ASSERT_TRUE(shortcut.Prepare(world.mesh, 32));
        moved.AssignPath(goal, c.path.data(), int(c.path.size()), false, *world.query);
        shortcut.AssignPath(goal, c.path.data(), int(c.path.size()), false, *world.query);
        moved.MergeMovedStart(c.visited.data(), int(c.visited.size()));
        shortcut.MergeShortcut(c.visited.data(), int(c.visited.size()));
        EXPECT_EQ(std::vector<NavMeshPolyRef>(moved.Polygons(), moved.Polygons() + moved.Count()), c.moved);
        EXPECT_EQ(std::vector<NavMeshPolyRef>(shortcut.Polygons(), shortcut.Polygons() + shortcut.Count()), c.shortcut);
    }

    // Sliding along the strip keeps the start under the member.
    corridor.AssignPath(goal, path, 8, false, *world.query);
    const float ahead[3] = {2.5f, 0.0f, 0.5f};
    corridor.SlideTo(ahead, *world.query, CrowdFilter());
    EXPECT_EQ(corridor.FirstPolygon(), world.Cell(2));
    EXPECT_EQ(corridor.Count(), 6);
    EXPECT_FLOAT_EQ(corridor.Position()[0], 2.5f);
    EXPECT_FALSE([&] {
        WalkCorridor two;
        two.Prepare(world.mesh, 32);
        two.AssignPath(goal, path, 2, false, *world.query);
        return two.RefineTopology(*world.query, CrowdFilter());
    }());

    // Stale by decision even while the mesh is unchanged.
    EXPECT_FALSE(corridor.IsStale());
    corridor.SetStale(true);
    EXPECT_TRUE(corridor.IsStale());
    corridor.SetStale(false);
    EXPECT_FALSE(corridor.IsStale());
}

TEST_F(CrowdModules, EnteringLinksAndPathsThatCannotGrow)
{
    CrowdStripWorld world(8);
    OffMeshLinkParams params = {};
    params.startPos[0] = 1.5f, params.startPos[2] = 0.5f;
    params.endPos[0] = 5.5f, params.endPos[2] = 0.5f;
    params.costOverride = -1.0f;
    params.flags = 1;
    const NavMeshPolyRef link = world.mesh->AddOffMeshLink(params);
    ASSERT_NE(link, 0u);
    const float goal[3] = {6.5f, 0.0f, 0.5f};
    struct Case
    {
        std::vector<NavMeshPolyRef> path;
        bool entered;
        int left;
    } cases[] = {
        {{world.Cell(0), world.Cell(1), link, world.Cell(5), world.Cell(6)}, true, 2},
        {{world.Cell(1), link, world.Cell(5)}, true, 1},
        {{link, world.Cell(5)}, false, 2},             // at index 0: nothing before it to come from
        {{world.Cell(0), world.Cell(1), link}, false, 3},  // the last polygon
        {{world.Cell(0), world.Cell(1)}, false, 2},    // not on the path
    };
    for (const Case& c : cases)
    {
        WalkCorridor corridor;
        ASSERT_TRUE(corridor.Prepare(world.mesh, 32));
        corridor.AssignPath(goal, c.path.data(), int(c.path.size()), false, *world.query);
        float start[3], end[3];
        EXPECT_EQ(corridor.EnterLink(link, start, end, *world.query), c.entered);
        EXPECT_EQ(corridor.Count(), c.left);
        if (c.entered)
        {
            EXPECT_EQ(start[0], 1.5f);
            EXPECT_EQ(end[0], 5.5f);
            EXPECT_EQ(corridor.Position()[0], 5.5f);
            EXPECT_EQ(corridor.FirstPolygon(), world.Cell(5));
        }
    }
    // More polygons than the buffer holds, and it cannot grow: what fits, marked partial.
    WalkCorridor corridor;
    ASSERT_TRUE(corridor.Prepare(world.mesh, 4));
    std::vector<NavMeshPolyRef> longPath;
    for (int i = 0; i < 8; ++i)
        longPath.push_back(world.Cell(i));
    NavMeshCountingHooks::FailAfter(0);
    EXPECT_TRUE(NavMeshStatusSucceeded(corridor.AssignPath(goal, longPath.data(), 8, false, *world.query)));
    NavMeshCountingHooks::FailAfter(-1);
    EXPECT_EQ(corridor.Count(), 4);
    EXPECT_EQ(corridor.Flags(), WalkCorridor::kValid | WalkCorridor::kPartial);
    EXPECT_EQ(corridor.LastPolygon(), world.Cell(3));
    EXPECT_TRUE(NavMeshStatusSucceeded(corridor.AssignPath(goal, longPath.data(), 8, false, *world.query)));
    EXPECT_EQ(corridor.Count(), 8);
    EXPECT_EQ(corridor.Capacity(), 8);
}
}  // namespace
