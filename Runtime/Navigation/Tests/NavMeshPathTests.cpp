// The sliced path search over grid tiles of unit squares (holes, areas): one polygon, a corridor
// with a unique way, an unreachable goal, running out of nodes, area costs that steer, slices equal
// to one shot, a tile erased between slices, off-mesh links on the way, and short copy buffers.
#include "Navigation/Mesh/NavMeshQuery.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <string>
#include <vector>

namespace
{
// Rows run along z; '#' is a hole, a digit the cell's area, '.' area 0.
TileWriterInput GridTile(const std::vector<std::string>& rows, int32_t tx = 0)
{
    TileWriterInput in;
    // Places the tile at column tx. The vertices are shifted by 100 units per column to agree with
    // the first value that PathWorld hands to Init, so the two have to change together.
    in.x = tx;
    const int h = int(rows.size()), w = int(rows[0].size());
    const float x0 = float(tx) * 100.0f;
    // One more vertex than cells in each direction, stored row by row: vertex (x, z) has index z *
    // (w + 1) + x. The polygon corners below rely on this order.
    for (int z = 0; z <= h; ++z)
        for (int x = 0; x <= w; ++x)
            in.verts.insert(in.verts.end(), {x0 + float(x), 0.0f, float(z)});
    // Number the polygons before building them, because a cell refers to neighbours further along
    // its row and in the next row. Holes keep -1 and use up no number, so "..#." gives 0, 1, -1,
    // 2.
    std::vector<int> polyOf(size_t(w * h), -1);
    int n = 0;
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x)
            if (rows[size_t(z)][size_t(x)] != '#')
                polyOf[size_t(z * w + x)] = n++;
    // Neighbours are stored one-based, with 0 for an edge that leads nowhere. Cells outside the
    // grid and holes therefore both give 0, and polygon 0 is written as 1.
    auto nei = [&](int x, int z) -> uint16_t {
        if (x < 0 || z < 0 || x >= w || z >= h || polyOf[size_t(z * w + x)] < 0)
            return 0;
        return uint16_t(polyOf[size_t(z * w + x)] + 1);
    };
    // Same row-by-row order and same skipped holes as in the numbering pass, so the position of
    // each pushed polygon equals its number in polyOf.
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x)
        {
            const char c = rows[size_t(z)][size_t(x)];
            if (c == '#')
                continue;
            TileWriterPoly p;
            const uint16_t a = uint16_t(z * (w + 1) + x);
            // Corners run (x, z), (x, z + 1), (x + 1, z + 1), (x + 1, z). For cell (1, 2) in a
            // grid 5 wide, a = 2 * 6 + 1 = 13 and the corners are 13, 19, 20, 14.
            p.verts = {a, uint16_t(a + w + 1), uint16_t(a + w + 2), uint16_t(a + 1)};
            // Entry i belongs to the edge from corner i to corner i + 1, hence the order x - 1, z
            // + 1, x + 1, z - 1. Reordering the corners without these would link the wrong sides.
            p.neis = {nei(x - 1, z), nei(x, z + 1), nei(x + 1, z), nei(x, z - 1)};
            p.area = c == '.' ? 0 : uint8_t(c - '0');
            in.polys.push_back(p);
        }
    return in;
}

// Cost 1 for each area and every mask bit set. The empty initialiser alone would leave includeMask
// at 0, which shuts out all areas; tests start from this filter and change one thing.
NavMeshQueryFilter UnitCosts()
{
    NavMeshQueryFilter f = {};
    for (float& c : f.areaCost)
        c = 1.0f;
    f.includeMask = ~0u;
    return f;
}

// Owns a mesh, the tile data put into it and a query on that mesh for one test. Expectations in a
// constructor cannot end the test, so a failed setup is recorded and the test body runs on.
struct PathWorld
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    std::vector<TileBlob> blobs;
    // One reference per input, in input order, also when an insertion fails and leaves 0.
    std::vector<NavMeshPolyRef> tiles;
    NavMeshQuery* query = nullptr;
    explicit PathWorld(const std::vector<TileWriterInput>& inputs, int maxNodes = 4096)
    {
        EXPECT_EQ(mesh->Init(NavMeshParams{100.0f, 2.0f, 0.5f, 0.4f, 0.2f}), kStatusSuccess);
        // Reserved in advance so that the blobs already handed to InsertTile are not moved by a
        // later push_back.
        blobs.reserve(inputs.size());
        for (const TileWriterInput& in : inputs)
        {
            blobs.push_back(WriteNavMeshTile(in));
            NavMeshPolyRef ref = 0;
            EXPECT_EQ(mesh->InsertTile(blobs.back().data(), blobs.back().size, 0, 0, &ref), kStatusSuccess);
            tiles.push_back(ref);
        }
        query = CreateNavMeshQuery(mesh, maxNodes);
    }
    ~PathWorld()
    {
        // The query goes before the mesh it was created on. The blobs are members, so they are
        // released after this body and outlive both.
        DestroyNavMeshQuery(query);
        DestroyTiledNavMesh(mesh);
    }
    // Reference of the polygon at (x, z) on the plane y = 0, or 0 over a hole. It searches with
    // UnitCosts and not the caller's filter, so start and goal are found whatever the test
    // excludes.
    NavMeshPolyRef At(float x, float z) const
    {
        // The small reach keeps the lookup within one cell when a cell centre is asked for: around
        // (0.5, 0.5) it stays clear of the edges at 0 and 1.
        const float c[3] = {x, 0, z}, e[3] = {0.1f, 1, 0.1f};
        NavMeshPolyRef ref = 0;
        query->FindNearestPolygon(c, e, UnitCosts(), &ref, nullptr);
        return ref;
    }
    // One-shot search; returns the final status of Copy and the path.
    NavMeshStatus Find(float sx, float sz, float ex, float ez, std::vector<NavMeshPolyRef>& path,
                       const NavMeshQueryFilter& filter, int slice = 65535, NavMeshStatus* searchStatus = nullptr)
    {
        const float s[3] = {sx, 0, sz}, e[3] = {ex, 0, ez};
        NavMeshStatus status = query->BeginPathSearch(At(sx, sz), At(ex, ez), s, e, filter);
        // Runs slice after slice until the search succeeds or fails. A Begin that fails skips the
        // loop, and its status is the one reported through searchStatus.
        while (NavMeshStatusInProgress(status))
            status = query->ContinuePathSearch(slice, nullptr);
        if (searchStatus != nullptr)
            *searchStatus = status;
        int length = 0;
        // Finish gives the length that the buffer needs, so it has to come before Copy. If it
        // fails, path keeps what the caller had in it.
        const NavMeshStatus finished = query->FinishPathSearch(&length);
        if (NavMeshStatusFailed(finished))
            return finished;
        path.assign(size_t(length), 0);
        int count = 0;
        const NavMeshStatus copied = query->CopyPathResult(path.data(), &count, length);
        path.resize(size_t(count));
        // The buffer has exactly the reported length, so Copy has no reason to add a too-small
        // flag and must repeat the status of Finish, partial or out-of-nodes details included.
        EXPECT_EQ(finished, copied);
        return copied;
    }
};

const std::vector<std::string> kOpen10 = {"..........", "..........", "..........", "..........", "..........",
                                          "..........", "..........", "..........", "..........", ".........."};
} // namespace

using NavMeshPaths = NavMeshHooksTest;

TEST_F(NavMeshPaths, OnePolygonCorridorAndCopyLimits)
{
    // The openings lie at opposite ends, column 4 in row 1 and column 0 in row 3, which forces the
    // winding route.
    PathWorld w({GridTile({".....", "####.", ".....", ".####", "....."})});
    ASSERT_NE(w.query, nullptr);
    std::vector<NavMeshPolyRef> path;
    EXPECT_EQ(w.Find(0.2f, 0.2f, 0.8f, 0.7f, path, UnitCosts()), kStatusSuccess);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0], w.At(0.5f, 0.5f));

    // Counted after a first search. Find grows the path vector from 1 to 13 elements in between,
    // so the equality holds only if the counter leaves std::vector out.
    const long before = NavMeshCountingHooks::Allocations();
    EXPECT_EQ(w.Find(0.5f, 0.5f, 0.5f, 4.5f, path, UnitCosts()), kStatusSuccess);
    EXPECT_EQ(NavMeshCountingHooks::Allocations(), before) << "searches allocate nothing";
    // The only way: along row 0, up column 4, back along row 2, up column 0, along row 4.
    std::vector<NavMeshPolyRef> expected;
    for (int x = 0; x < 5; ++x)
        expected.push_back(w.At(float(x) + 0.5f, 0.5f));
    expected.push_back(w.At(4.5f, 1.5f));
    for (int x = 4; x >= 0; --x)
        expected.push_back(w.At(float(x) + 0.5f, 2.5f));
    expected.push_back(w.At(0.5f, 3.5f));
    expected.push_back(w.At(0.5f, 4.5f));
    EXPECT_EQ(path, expected);

    // A short buffer: cut, flagged.
    const float s[3] = {0.5f, 0, 0.5f}, e[3] = {0.5f, 0, 4.5f};
    // Driven by hand here, because Find sizes its buffer to fit and could not show a cut copy.
    ASSERT_EQ(w.query->BeginPathSearch(expected.front(), expected.back(), s, e, UnitCosts()), kStatusInProgress);
    EXPECT_EQ(w.query->ContinuePathSearch(65535, nullptr), kStatusSuccess);
    int length = 0;
    ASSERT_EQ(w.query->FinishPathSearch(&length), kStatusSuccess);
    EXPECT_EQ(length, 13);
    NavMeshPolyRef three[3];
    int count = 0;
    EXPECT_EQ(w.query->CopyPathResult(three, &count, 3), kStatusSuccess | kStatusBufferTooSmall);
    ASSERT_EQ(count, 3);
    // The cut keeps the beginning of the path: the third entry is cell (2, 0), counted from the
    // start.
    EXPECT_EQ(three[2], expected[2]);
    // Copy clears the state: a second copy fails.
    EXPECT_EQ(w.query->CopyPathResult(three, &count, 3), kStatusFailure);

    // Bad arguments.
    EXPECT_EQ(w.query->BeginPathSearch(0, expected.back(), s, e, UnitCosts()), kStatusFailure | kStatusInvalidParam);
    // A reference put together by hand, not obtained from the mesh, is refused as the goal just
    // like a null one at the start.
    EXPECT_EQ(w.query->BeginPathSearch(expected[0], EncodePolyRef(5, 0, 0, 0), s, e, UnitCosts()),
              kStatusFailure | kStatusInvalidParam);
    NavMeshQueryFilter none = UnitCosts();
    none.includeMask = 0;
    // Both references are valid here and the filter alone rules them out, so the failure carries
    // no invalid-parameter detail.
    EXPECT_EQ(w.query->BeginPathSearch(expected[0], expected.back(), s, e, none), kStatusFailure);
    EXPECT_EQ(w.query->FinishPathSearch(&length), kStatusFailure);
    // length still held 13 from the finish above, so the 0 shows that a failing Finish writes its
    // output.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(w.query->FinishPathSearchAlong(expected.data(), 0, &length), kStatusFailure);
}

TEST_F(NavMeshPaths, UnreachableGoalGivesThePartialPathToTheNearestPolygon)
{
    // Column 2 is a hole in each row, so no edge joins columns 0 and 1 to columns 3 and 4.
    PathWorld w({GridTile({"..#..", "..#..", "..#..", "..#.."})});
    std::vector<NavMeshPolyRef> path;
    NavMeshStatus search = 0;
    const NavMeshStatus status = w.Find(0.5f, 0.5f, 4.5f, 2.5f, path, UnitCosts(), 65535, &search);
    // Exhausting the open list counts as success for the search itself; the partial flag appears
    // in the status of Finish and Copy.
    EXPECT_EQ(search, kStatusSuccess) << "the open list ran empty";
    EXPECT_EQ(status, kStatusSuccess | kStatusPartialResult);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), w.At(0.5f, 0.5f));
    // The nearest outline to (4.5, 2.5) on this side is the cell (1, 2).
    EXPECT_EQ(path.back(), w.At(1.5f, 2.5f));
}

TEST_F(NavMeshPaths, OutOfNodesIsReportedWithAPartialPath)
{
    // Stepping from edge to edge, the shortest way from cell (0, 0) to (9, 9) has 19 cells, more
    // than the 8 nodes of this pool.
    PathWorld w({GridTile(kOpen10)}, 8);
    std::vector<NavMeshPolyRef> path;
    NavMeshStatus search = 0;
    const NavMeshStatus status = w.Find(0.5f, 0.5f, 9.5f, 9.5f, path, UnitCosts(), 65535, &search);
    EXPECT_TRUE(NavMeshStatusDetail(search, kStatusOutOfNodes));
    EXPECT_TRUE(NavMeshStatusDetail(status, kStatusOutOfNodes));
    EXPECT_TRUE(NavMeshStatusDetail(status, kStatusPartialResult));
    // Running out of nodes and a partial result are details added to a success, so callers have to
    // test for them separately.
    EXPECT_TRUE(NavMeshStatusSucceeded(status));
    EXPECT_FALSE(path.empty());
    EXPECT_LE(path.size(), 8u);
}

TEST_F(NavMeshPaths, AreaCostsSteerThePath)
{
    // Column 2 is area 3 except in the top row.
    PathWorld w({GridTile({"..3..", "..3..", "..3..", "..3..", "....."})});
    std::vector<NavMeshPolyRef> path;
    NavMeshQueryFilter filter = UnitCosts();
    ASSERT_EQ(w.Find(0.5f, 0.5f, 4.5f, 0.5f, path, filter), kStatusSuccess);
    EXPECT_EQ(path.size(), 5u) << "straight through when every area costs 1";
    // Measured between cell centres, the straight way now costs about 3 + 20 = 23, while the way
    // round is 12 long at cost 1.
    filter.areaCost[3] = 20.0f;
    ASSERT_EQ(w.Find(0.5f, 0.5f, 4.5f, 0.5f, path, filter), kStatusSuccess);
    for (NavMeshPolyRef r : path)
        EXPECT_NE(w.mesh->PolyAreaOf(r), 3u);
    // Two columns over and four rows up, then the same down again: 12 steps, so 13 cells.
    EXPECT_EQ(path.size(), 13u) << "up to the top row and back down";
    // Excluded by the mask: the same detour.
    filter = UnitCosts();
    // Bit i of the mask stands for area i. The costs are back at 1, so the mask alone causes the
    // detour this time.
    filter.includeMask = ~(1u << 3);
    ASSERT_EQ(w.Find(0.5f, 0.5f, 4.5f, 0.5f, path, filter), kStatusSuccess);
    EXPECT_EQ(path.size(), 13u);
}

TEST_F(NavMeshPaths, SlicesEqualOneShot)
{
    PathWorld w({GridTile({"..........", ".###.####.", ".#......#.", ".#.####.#.", ".#.#..#.#.", ".#.#.##.#.",
                           ".#.#....#.", ".#.######.", ".#........", "...#######"})});
    const float pairs[][4] = {{0.5f, 0.5f, 4.5f, 4.5f}, {9.5f, 9.5f, 0.5f, 9.5f}, {2.5f, 2.5f, 9.5f, 0.5f},
                              {5.5f, 6.5f, 0.5f, 0.5f}};
    for (const auto& p : pairs)
    {
        std::vector<NavMeshPolyRef> oneShot, sliced;
        const NavMeshStatus a = w.Find(p[0], p[1], p[2], p[3], oneShot, UnitCosts());
        // At most seven steps per call. The result can match only if the query carries its whole
        // search state from one call to the next.
        const NavMeshStatus b = w.Find(p[0], p[1], p[2], p[3], sliced, UnitCosts(), 7);
        EXPECT_EQ(a, b);
        EXPECT_EQ(oneShot, sliced);
        EXPECT_GT(oneShot.size(), 4u);
        // Written as i + 1 < size() because size() - 1 would wrap around for an empty path.
        for (size_t i = 0; i + 1 < oneShot.size(); ++i)
        {
            float l[3], r[3];
            // Neighbours in a path have to be connected in the direction of travel, otherwise
            // PortalBetween fails.
            EXPECT_EQ(w.query->PortalBetween(oneShot[i], oneShot[i + 1], l, r), kStatusSuccess) << i;
        }
    }
}

TEST_F(NavMeshPaths, ErasedTileBetweenSlicesFailsTheSearch)
{
    PathWorld w({GridTile(kOpen10)});
    const float s[3] = {0.5f, 0, 0.5f}, e[3] = {9.5f, 0, 9.5f};
    ASSERT_EQ(w.query->BeginPathSearch(w.At(0.5f, 0.5f), w.At(9.5f, 9.5f), s, e, UnitCosts()), kStatusInProgress);
    int done = 0;
    // Three steps cannot reach the far corner, so the search is still running when its tile is
    // taken away.
    EXPECT_EQ(w.query->ContinuePathSearch(3, &done), kStatusInProgress);
    EXPECT_EQ(done, 3);
    ASSERT_EQ(w.mesh->EraseTile(w.tiles[0], nullptr, nullptr), kStatusSuccess);
    EXPECT_EQ(w.query->ContinuePathSearch(3, &done), kStatusFailure);
    // Starts at a value other than 0 so that the reset by the failing Finish can be seen.
    int length = 5;
    EXPECT_EQ(w.query->FinishPathSearch(&length), kStatusFailure);
    EXPECT_EQ(length, 0);
}

TEST_F(NavMeshPaths, OffMeshLinksJoinSeparateSurfacesOfThePath)
{
    // Two islands in one tile, a one-way link from the west island to the east one.
    PathWorld w({GridTile({"..##..", "..##..", "..##.."})});
    OffMeshLinkParams link = {};
    link.startPos[0] = 1.9f, link.startPos[2] = 1.5f;
    link.endPos[0] = 4.1f, link.endPos[2] = 1.5f;
    link.costOverride = -1.0f;
    // Flag 1 makes the link usable; setting the flags to 0 below closes it. The direction stays 0
    // from the initialiser, which means start to end only.
    link.flags = 1;
    const NavMeshPolyRef lr = w.mesh->AddOffMeshLink(link);
    ASSERT_NE(lr, 0u);
    std::vector<NavMeshPolyRef> path;
    ASSERT_EQ(w.Find(0.5f, 1.5f, 5.5f, 1.5f, path, UnitCosts()), kStatusSuccess);
    // Two cells on each island and the link between them, which takes an entry of its own at index
    // 2.
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[2], lr);
    EXPECT_EQ(path[1], w.At(1.5f, 1.5f));
    EXPECT_EQ(path[3], w.At(4.5f, 1.5f));
    // Not back: the link is one-way.
    EXPECT_EQ(w.Find(5.5f, 1.5f, 0.5f, 1.5f, path, UnitCosts()), kStatusSuccess | kStatusPartialResult);
    // Deactivated, the way is gone.
    ASSERT_EQ(w.mesh->SetOffMeshLinkFlags(lr, 0), kStatusSuccess);
    EXPECT_EQ(w.Find(0.5f, 1.5f, 5.5f, 1.5f, path, UnitCosts()), kStatusSuccess | kStatusPartialResult);
}

namespace
{
// Output of one BuildCorners call. Corner i has its position at points[3 * i], and entries from
// count on are not set. In the flags, 1 marks the start, 2 the end, 4 the entry of an off-mesh
// link and 0 a plain turn or the link's exit.
struct Corners
{
    float points[16 * 3];
    uint8_t flags[16];
    NavMeshPolyRef refs[16];
    int count = 0;
    NavMeshStatus status = 0;
};

// max is passed on as the capacity, so it must not exceed the 16 entries of the arrays in Corners.
Corners CornersOf(PathWorld& w, const float* s, const float* e, const std::vector<NavMeshPolyRef>& path, int max = 16)
{
    Corners c;
    c.status = w.query->BuildCorners(s, e, path.data(), int(path.size()), c.points, c.flags, c.refs, &c.count, max);
    return c;
}
} // namespace

TEST_F(NavMeshPaths, CornersTurnAtTheInnerCorner)
{
    // An L: along z = 0 to x = 5, then up column 4.
    PathWorld w({GridTile({".....", "####.", "####.", "####.", "####."})});
    std::vector<NavMeshPolyRef> path;
    ASSERT_EQ(w.Find(0.5f, 0.5f, 4.5f, 4.5f, path, UnitCosts()), kStatusSuccess);
    ASSERT_EQ(path.size(), 9u);
    const float s[3] = {0.5f, 0, 0.5f}, e[3] = {4.5f, 0, 4.5f};
    Corners c = CornersOf(w, s, e, path);
    EXPECT_EQ(c.status, kStatusSuccess);
    ASSERT_EQ(c.count, 3);
    EXPECT_EQ(c.flags[0], 1);
    EXPECT_EQ(c.refs[0], path[0]);
    // Indices 3 and 5 are x and z of the second corner. The turn (4, 1) is the inner end of the
    // portal between cells (4, 0) and (4, 1), where a taut line bends.
    EXPECT_NEAR(c.points[3], 4.0f, 1e-5f);
    EXPECT_NEAR(c.points[5], 1.0f, 1e-5f);
    EXPECT_EQ(c.flags[1], 0);
    // A corner refers to the polygon entered there, path[5], not the one being left, path[4].
    // Nothing is entered at the end, so its reference is 0.
    EXPECT_EQ(c.refs[1], path[5]) << "the turn is on the portal into the column";
    EXPECT_EQ(c.flags[2], 2);
    EXPECT_EQ(c.refs[2], 0u);
    EXPECT_EQ(c.points[6], 4.5f);
    // Room for two: the start and the turn, flagged.
    c = CornersOf(w, s, e, path, 2);
    EXPECT_EQ(c.status, kStatusSuccess | kStatusBufferTooSmall);
    ASSERT_EQ(c.count, 2);
    EXPECT_NEAR(c.points[3], 4.0f, 1e-5f);
    // A straight run has only its ends; flags and references may be left out.
    ASSERT_EQ(w.Find(0.5f, 0.5f, 3.5f, 0.5f, path, UnitCosts()), kStatusSuccess);
    const float e2[3] = {3.5f, 0, 0.5f};
    float pts[4 * 3];
    int count = 0;
    EXPECT_EQ(w.query->BuildCorners(s, e2, path.data(), int(path.size()), pts, nullptr, nullptr, &count, 4),
              kStatusSuccess);
    EXPECT_EQ(count, 2);
    // A path that breaks off ends at the nearest outline point of its last good polygon, partial.
    std::vector<NavMeshPolyRef> broken = {w.At(0.5f, 0.5f), w.At(1.5f, 0.5f), w.At(4.5f, 4.5f)};
    c = CornersOf(w, s, e, broken);
    EXPECT_EQ(c.status, kStatusSuccess | kStatusPartialResult);
    ASSERT_EQ(c.count, 2);
    EXPECT_NEAR(c.points[3], 2.0f, 1e-5f);
    EXPECT_NEAR(c.points[5], 1.0f, 1e-5f);
    EXPECT_EQ(c.refs[1], broken[1]);
    const std::vector<NavMeshPolyRef> nullPath = {0};
    EXPECT_EQ(CornersOf(w, s, e, nullPath).status, kStatusFailure | kStatusInvalidParam);
}

TEST_F(NavMeshPaths, OffMeshCornersAreFlagged)
{
    PathWorld w({GridTile({"..##..", "..##..", "..##.."})});
    OffMeshLinkParams link = {};
    link.startPos[0] = 1.9f, link.startPos[2] = 1.5f;
    link.endPos[0] = 4.1f, link.endPos[2] = 1.5f;
    link.costOverride = -1.0f;
    link.flags = 1;
    const NavMeshPolyRef lr = w.mesh->AddOffMeshLink(link);
    std::vector<NavMeshPolyRef> path;
    ASSERT_EQ(w.Find(0.5f, 1.5f, 5.5f, 1.5f, path, UnitCosts()), kStatusSuccess);
    const float s[3] = {0.5f, 0, 1.5f}, e[3] = {5.5f, 0, 1.5f};
    Corners c = CornersOf(w, s, e, path);
    EXPECT_EQ(c.status, kStatusSuccess);
    // Start, link entry at x = 1.9, link exit at x = 4.1, and end. Both link ends are corners
    // although all four points lie on the line z = 1.5.
    ASSERT_EQ(c.count, 4);
    EXPECT_EQ(c.flags[1], 4);
    EXPECT_EQ(c.refs[1], lr);
    EXPECT_NEAR(c.points[3], 1.9f, 1e-5f);
    EXPECT_EQ(c.flags[2], 0);
    EXPECT_NEAR(c.points[6], 4.1f, 1e-5f);
    EXPECT_EQ(c.flags[3], 2);
    // Starting on the link's start with the link second: the off-mesh corner replaces the start.
    const float onLink[3] = {1.9f, 0, 1.5f};
    // Dropping the first cell leaves cell (1, 1) in front of the link.
    const std::vector<NavMeshPolyRef> fromLink(path.begin() + 1, path.end());
    c = CornersOf(w, onLink, e, fromLink);
    ASSERT_GE(c.count, 2);
    // The start and the link entry are the same point, (1.9, 1.5). It appears once, with flag 4
    // and the link's reference instead of flag 1 and the cell's.
    EXPECT_EQ(c.flags[0], 4);
    EXPECT_EQ(c.refs[0], lr);
}
