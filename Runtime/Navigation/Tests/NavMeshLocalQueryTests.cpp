// Local surface queries: raycasts that end inside, stop at walls and at excluded areas; sliding to a
// point in a neighbour and along a wall; the nearest wall with its normal; wall segments of an edge
// that a neighbour covers only in its middle.
#include "Navigation/Mesh/NavMeshQuery.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
TileWriterInput StripTile(const std::string& cells)
{
    // One row of unit cells along x; a digit is the cell's area.
    TileWriterInput in;
    const int w = int(cells.size());
    for (int z = 0; z <= 1; ++z)
        for (int x = 0; x <= w; ++x)
            in.verts.insert(in.verts.end(), {float(x), 0.0f, float(z)});
    for (int x = 0; x < w; ++x)
    {
        TileWriterPoly p;
        const uint16_t a = uint16_t(x);
        p.verts = {a, uint16_t(a + w + 1), uint16_t(a + w + 2), uint16_t(a + 1)};
        p.neis = {uint16_t(x > 0 ? x : 0), 0, uint16_t(x + 1 < w ? x + 2 : 0), 0};
        p.area = uint8_t(cells[size_t(x)] - '0');
        in.polys.push_back(p);
    }
    return in;
}

NavMeshQueryFilter Costs(float area0, float area1)
{
    NavMeshQueryFilter f = {};
    for (float& c : f.areaCost)
        c = 1.0f;
    f.areaCost[0] = area0;
    f.areaCost[1] = area1;
    f.includeMask = ~0u;
    return f;
}

struct LocalWorld
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    std::vector<TileBlob> blobs;
    std::vector<NavMeshPolyRef> tiles;
    NavMeshQuery* query = nullptr;
    explicit LocalWorld(const std::vector<TileWriterInput>& inputs)
    {
        EXPECT_EQ(mesh->Init(NavMeshParams{10.0f, 2.0f, 0.5f, 0.4f, 0.2f}), kStatusSuccess);
        blobs.reserve(inputs.size());
        for (const TileWriterInput& in : inputs)
        {
            blobs.push_back(WriteNavMeshTile(in));
            NavMeshPolyRef ref = 0;
            EXPECT_EQ(mesh->InsertTile(blobs.back().data(), blobs.back().size, 0, 0, &ref), kStatusSuccess);
            tiles.push_back(ref);
        }
        query = CreateNavMeshQuery(mesh, 256);
    }
    ~LocalWorld()
    {
        DestroyNavMeshQuery(query);
        DestroyTiledNavMesh(mesh);
    }
};
} // namespace

using NavMeshLocal = NavMeshHooksTest;

TEST_F(NavMeshLocal, Raycasts)
{
    LocalWorld w({StripTile("00100")});
    const NavMeshPolyRef t = w.tiles[0];
    NavMeshQuery::RaycastHit hit;
    NavMeshPolyRef visited[8];
    int count = 0;
    // Ends inside the start polygon.
    const float a[3] = {0.2f, 0, 0.5f}, b[3] = {0.8f, 0, 0.5f};
    ASSERT_EQ(w.query->RaycastAlongSurface(t, a, b, Costs(3, 1), &hit, visited, &count, 8), kStatusSuccess);
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_NEAR(hit.pathCost, 0.6f * 3.0f, 1e-5f);
    EXPECT_EQ(hit.lastPoly, t);
    EXPECT_EQ(hit.polyBeyond, t);
    EXPECT_EQ(count, 1);
    // Through all five cells into the solid end at x = 5: cost 2 in cell 2.
    const float s[3] = {0.5f, 0, 0.5f}, e[3] = {7.5f, 0, 0.5f};
    ASSERT_EQ(w.query->RaycastAlongSurface(t, s, e, Costs(1, 2), &hit, visited, &count, 8), kStatusSuccess);
    EXPECT_NEAR(hit.t, 4.5f / 7.0f, 1e-6f);
    EXPECT_NEAR(hit.pathCost, 4.5f + 1.0f, 1e-5f);
    EXPECT_EQ(hit.lastPoly, t | 4);
    EXPECT_EQ(hit.polyBeyond, 0u);
    EXPECT_NEAR(hit.normalX, -1.0f, 1e-6f);
    EXPECT_NEAR(hit.normalZ, 0.0f, 1e-6f);
    EXPECT_EQ(count, 5);
    // The visited list cut short.
    ASSERT_EQ(w.query->RaycastAlongSurface(t, s, e, Costs(1, 1), &hit, visited, &count, 2),
              kStatusSuccess | kStatusBufferTooSmall);
    EXPECT_EQ(count, 2);
    // Area 1 excluded: stops at x = 2 with cell 2 beyond.
    NavMeshQueryFilter noArea1 = Costs(1, 1);
    noArea1.includeMask = ~2u;
    ASSERT_EQ(w.query->RaycastAlongSurface(t, s, e, noArea1, &hit, nullptr, nullptr, 0), kStatusSuccess);
    EXPECT_NEAR(hit.t, 1.5f / 7.0f, 1e-6f);
    EXPECT_EQ(hit.lastPoly, t | 1);
    EXPECT_EQ(hit.polyBeyond, t | 2);
    EXPECT_NEAR(hit.normalX, -1.0f, 1e-6f);
    EXPECT_EQ(w.query->RaycastAlongSurface(0, s, e, noArea1, &hit, nullptr, nullptr, 0),
              kStatusFailure | kStatusInvalidParam);
}

TEST_F(NavMeshLocal, SlidingAndNearestWalls)
{
    LocalWorld w({StripTile("00000")});
    const NavMeshPolyRef t = w.tiles[0];
    float out[3];
    NavMeshPolyRef visited[8];
    int count = 0;
    const float s[3] = {0.5f, 0, 0.5f}, into[3] = {1.6f, 0, 0.3f};
    ASSERT_EQ(w.query->SlideAlongSurface(t, s, into, Costs(1, 1), out, visited, &count, 8), kStatusSuccess);
    EXPECT_EQ(out[0], 1.6f);
    EXPECT_EQ(out[2], 0.3f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(visited[0], t);
    EXPECT_EQ(visited[1], t | 1);
    // Beyond the wall at z = 1: the closest point on that wall.
    const float over[3] = {1.2f, 0, 1.6f};
    ASSERT_EQ(w.query->SlideAlongSurface(t, s, over, Costs(1, 1), out, visited, &count, 8), kStatusSuccess);
    EXPECT_NEAR(out[0], 1.2f, 1e-6f);
    EXPECT_NEAR(out[2], 1.0f, 1e-6f);
    EXPECT_EQ(visited[count - 1], t | 1);
    NavMeshQueryFilter none = Costs(1, 1);
    none.includeMask = 0;
    EXPECT_EQ(w.query->SlideAlongSurface(t, s, over, none, out, visited, &count, 8), kStatusFailure);

    float distance = -1, pos[3], normal[3];
    uint32_t flags = 0;
    const float centre[3] = {2.5f, 0, 0.7f};
    ASSERT_EQ(w.query->FindClosestWall(t | 2, centre, Costs(1, 1), &distance, pos, normal, &flags), kStatusSuccess);
    EXPECT_NEAR(distance, 0.3f, 1e-6f);
    EXPECT_NEAR(pos[2], 1.0f, 1e-6f);
    EXPECT_NEAR(normal[2], -1.0f, 1e-6f) << "from the wall towards the centre";
    EXPECT_EQ(flags, 1u);
    // On a wall: distance 0 and the wall's own normal (z = 0 wall, edge from (x+1, 0) to (x, 0)).
    const float onWall[3] = {3.5f, 0, 0.0f};
    ASSERT_EQ(w.query->FindClosestWall(t | 3, onWall, Costs(1, 1), &distance, pos, normal, nullptr), kStatusSuccess);
    EXPECT_EQ(distance, 0.0f);
    EXPECT_NEAR(normal[0], 0.0f, 1e-6f);
    EXPECT_NEAR(normal[2], 1.0f, 1e-6f);
    // The far end wall, reached through the neighbours.
    const float nearEnd[3] = {4.9f, 0, 0.5f};
    ASSERT_EQ(w.query->FindClosestWall(t, nearEnd, Costs(1, 1), &distance, pos, normal, nullptr), kStatusSuccess);
    EXPECT_NEAR(distance, 0.1f, 1e-5f);
    EXPECT_NEAR(normal[0], -1.0f, 1e-6f);
}

TEST_F(NavMeshLocal, WallSegmentsAroundAPartlyCoveredEdge)
{
    // The east neighbour covers z 2.5 .. 7.5 of the west square's east edge.
    TileWriterInput east;
    east.x = 1;
    east.verts = {10, 0, 2.5f, 10, 0, 7.5f, 20, 0, 7.5f, 20, 0, 2.5f};
    TileWriterPoly p;
    p.verts = {0, 1, 2, 3};
    p.neis = {0x8004, 0, 0, 0};
    east.polys.push_back(p);
    LocalWorld w({SquareTile(0, 0, 10.0f, 0.0f), east});
    const NavMeshPolyRef west = w.tiles[0];
    float segments[16 * 6];
    NavMeshPolyRef refs[16];
    int count = 0;
    ASSERT_EQ(w.query->PolygonWallSegments(west, Costs(1, 1), segments, nullptr, &count, 16), kStatusSuccess);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(w.query->PolygonWallSegments(west, Costs(1, 1), segments, refs, &count, 16), kStatusSuccess);
    ASSERT_EQ(count, 6);
    int portals = 0;
    for (int i = 0; i < count; ++i)
    {
        if (refs[i] == 0)
            continue;
        ++portals;
        EXPECT_EQ(refs[i], w.tiles[1]);
        EXPECT_NEAR(segments[i * 6 + 2], 10.0f - 10.0f * 63.0f / 255.0f, 1e-4f);
        EXPECT_NEAR(segments[i * 6 + 5], 10.0f - 10.0f * 191.0f / 255.0f, 1e-4f);
    }
    EXPECT_EQ(portals, 1);
    ASSERT_EQ(w.query->PolygonWallSegments(west, Costs(1, 1), segments, refs, &count, 3),
              kStatusSuccess | kStatusBufferTooSmall);
    EXPECT_EQ(count, 3);
    NavMeshQueryFilter none = Costs(1, 1);
    none.includeMask = 0;
    ASSERT_EQ(w.query->PolygonWallSegments(west, none, segments, nullptr, &count, 16), kStatusSuccess);
    EXPECT_EQ(count, 4) << "an excluded neighbour leaves the whole edge a wall";
    EXPECT_EQ(w.query->PolygonWallSegments(EncodePolyRef(3, 0, 0, 0), none, segments, nullptr, &count, 16),
              kStatusFailure | kStatusInvalidParam);
}

TEST_F(NavMeshLocal, LocalPolygonsWithinTheRadiusWithoutOverlaps)
{
    LocalWorld w({StripTile("0000000")});
    const NavMeshPolyRef t = w.tiles[0];
    NavMeshPolyRef refs[8], parents[8];
    int count = 0;
    const float centre[3] = {3.5f, 0, 0.5f};
    ASSERT_EQ(w.query->CollectLocalPolygons(t | 3, centre, 1.2f, Costs(1, 1), refs, parents, &count, 8), kStatusSuccess);
    // Portals at x = 3 and 4 (0.5 away) and at x = 2 and 5 (1.5 away, beyond the radius).
    ASSERT_EQ(count, 3);
    EXPECT_EQ(refs[0], t | 3);
    EXPECT_EQ(parents[0], 0u);
    EXPECT_EQ((std::vector<NavMeshPolyRef>{refs[1], refs[2]}), (std::vector<NavMeshPolyRef>{t | 2, t | 4}));
    EXPECT_EQ(parents[1], t | 3);
    ASSERT_EQ(w.query->CollectLocalPolygons(t | 3, centre, 2.6f, Costs(1, 1), refs, parents, &count, 8), kStatusSuccess);
    EXPECT_EQ(count, 7);
    ASSERT_EQ(w.query->CollectLocalPolygons(t | 3, centre, 2.6f, Costs(1, 1), refs, nullptr, &count, 4),
              kStatusSuccess | kStatusBufferTooSmall);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(w.query->CollectLocalPolygons(t | 3, centre, 2.6f, Costs(1, 1), refs, nullptr, &count, 0),
              kStatusSuccess | kStatusBufferTooSmall);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(w.query->CollectLocalPolygons(0, centre, 2.6f, Costs(1, 1), refs, nullptr, &count, 8),
              kStatusFailure | kStatusInvalidParam);
}

TEST_F(NavMeshLocal, LocalPolygonsDropOverlappingLayers)
{
    // Two stacked strips in one tile: the upper one overlaps the lower in XZ; a ramp cell joins them.
    TileWriterInput in;
    for (int layer = 0; layer < 2; ++layer)
        for (int z = 0; z <= 1; ++z)
            for (int x = 0; x <= 3; ++x)
                in.verts.insert(in.verts.end(), {float(x), layer * 3.0f, float(z)});
    auto cell = [&](int layer, int x, std::vector<uint16_t> neis) {
        TileWriterPoly p;
        const uint16_t base = uint16_t(layer * 8);
        p.verts = {uint16_t(base + x), uint16_t(base + x + 4), uint16_t(base + x + 5), uint16_t(base + x + 1)};
        p.neis = neis;
        in.polys.push_back(p);
    };
    // Lower cells 0..2 (polys 0..2); upper cells 0..2 (polys 3..5); poly 2 links to poly 5 as a
    // ramp would (their shared edge is the east edge of both).
    cell(0, 0, {0, 0, 2, 0});
    cell(0, 1, {1, 0, 3, 0});
    cell(0, 2, {2, 0, 6, 0});
    cell(1, 0, {0, 0, 5, 0});
    cell(1, 1, {4, 0, 6, 0});
    cell(1, 2, {5, 0, 3, 0});
    LocalWorld w({in});
    const NavMeshPolyRef t = w.tiles[0];
    NavMeshPolyRef refs[8];
    int count = 0;
    const float centre[3] = {2.5f, 0, 0.5f};
    ASSERT_EQ(w.query->CollectLocalPolygons(t | 2, centre, 5.0f, Costs(1, 1), refs, nullptr, &count, 8), kStatusSuccess);
    // The upper cell over the start overlaps the start itself (which is not linked from itself) and
    // is dropped, so the upper layer is never entered; the lower strip is collected.
    EXPECT_EQ(std::vector<NavMeshPolyRef>(refs, refs + count), (std::vector<NavMeshPolyRef>{t | 2, t | 1, t}));
    // From the upper middle cell: its lower neighbours are not linked, the upper ones are kept.
    const float upper[3] = {1.5f, 3.0f, 0.5f};
    ASSERT_EQ(w.query->CollectLocalPolygons(t | 4, upper, 5.0f, Costs(1, 1), refs, nullptr, &count, 8), kStatusSuccess);
    EXPECT_EQ(std::vector<NavMeshPolyRef>(refs, refs + count), (std::vector<NavMeshPolyRef>{t | 4, t | 3, t | 5}));
}
