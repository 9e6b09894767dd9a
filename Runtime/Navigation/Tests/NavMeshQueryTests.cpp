// Surface queries of the navigation query: nearest polygons, closest points and heights on a
// stepped, sloped 3 x 3 tile against an independent Python model (Tests/Data/surface_reference.py,
// its output checked in as surface_reference.txt), portals with covered stretches and off-mesh
// ends, and the query's creation with its pool sizes.
#include "Navigation/Mesh/NavMeshGeometry.h"
#include "Navigation/Mesh/NavMeshQuery.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <array>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace
{
NavMeshQueryFilter AllAreas()
{
    NavMeshQueryFilter f = {};
    for (float& c : f.areaCost)
        c = 1.0f;
    f.includeMask = ~0u;
    return f;
}

struct ReferenceCase
{
    float q[3], ext[3];
    int poly;
    float point[3];
};
} // namespace

using NavMeshQueries = NavMeshHooksTest;

TEST_F(NavMeshQueries, NearestPolygonsMatchTheReferenceModel)
{
    std::ifstream in(std::string(QORVA_NAVIGATION_TEST_DATA) + "/surface_reference.txt");
    ASSERT_TRUE(in.good());
    TileWriterInput tile;
    tile.tree = false;
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "v")
        {
            float x, y, z;
            s >> x >> y >> z;
            tile.verts.insert(tile.verts.end(), {x, y, z});
        }
        else if (kind == "p")
        {
            TileWriterPoly p;
            int i;
            while (s >> i)
                p.verts.push_back(uint16_t(i));
            tile.polys.push_back(p);
        }
        else if (kind == "q")
        {
            ReferenceCase c;
            s >> c.q[0] >> c.q[1] >> c.q[2] >> c.ext[0] >> c.ext[1] >> c.ext[2] >> c.poly >> c.point[0] >> c.point[1] >>
                c.point[2];
            cases.push_back(c);
        }
    }
    ASSERT_EQ(tile.polys.size(), 9u);
    ASSERT_EQ(cases.size(), 300u);
    TileBlob blob = WriteNavMeshTile(tile);
    TiledNavMesh* mesh = CreateTiledNavMesh();
    ASSERT_EQ(mesh->Init(NavMeshParams{10.0f, 2.0f, 0.5f, 0.4f, 0.2f}), kStatusSuccess);
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(mesh->InsertTile(blob.data(), blob.size, 0, 0, &tileRef), kStatusSuccess);
    NavMeshQuery* query = CreateNavMeshQuery(mesh, 0);
    ASSERT_NE(query, nullptr);
    const NavMeshQueryFilter filter = AllAreas();
    int found = 0;
    const long allocationsBefore = NavMeshCountingHooks::Allocations();
    for (const ReferenceCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.q[0] << " " << c.q[1] << " " << c.q[2]);
        NavMeshPolyRef ref = 1;
        float point[3] = {9, 9, 9};
        EXPECT_EQ(query->FindNearestPolygon(c.q, c.ext, filter, &ref, point), kStatusSuccess);
        if (c.poly < 0)
        {
            EXPECT_EQ(ref, 0u);
            EXPECT_EQ(point[0], 0.0f);
            continue;
        }
        ++found;
        EXPECT_EQ(ref, tileRef | NavMeshPolyRef(c.poly));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(point[k], c.point[k], 1e-4f) << k;
    }
    EXPECT_GT(found, 150);
    EXPECT_EQ(NavMeshCountingHooks::Allocations(), allocationsBefore) << "queries allocate nothing";

    // A filter that excludes every area finds nothing.
    NavMeshQueryFilter none = filter;
    none.includeMask = 0;
    NavMeshPolyRef ref = 1;
    const float centre[3] = {1, 0, 1}, ext[3] = {2, 2, 2};
    query->FindNearestPolygon(centre, ext, none, &ref, nullptr);
    EXPECT_EQ(ref, 0u);
    // Heights: inside a polygon, and beside it (nearest detail edge); a stale reference fails.
    float h = 0;
    const float inside[3] = {1.0f, 5.0f, 1.5f};
    ASSERT_EQ(query->PolygonHeightAt(tileRef, inside, &h), kStatusSuccess);
    EXPECT_NEAR(h, 0.3f * 1.0f + 0.1f * 1.5f, 1e-5f);
    const float beside[3] = {-3.0f, 0.0f, 1.0f};
    ASSERT_EQ(query->PolygonHeightAt(tileRef, beside, &h), kStatusSuccess);
    EXPECT_NEAR(h, 0.1f, 1e-5f);
    float p[3];
    ASSERT_EQ(query->ClosestPointOnPolygon(tileRef, beside, p), kStatusSuccess);
    EXPECT_NEAR(p[0], 0.0f, 1e-6f);
    EXPECT_NEAR(p[1], 0.1f, 1e-5f);
    EXPECT_NEAR(p[2], 1.0f, 1e-6f);
    const NavMeshPolyRef stale = EncodePolyRef(9, 0, 0, 0);
    EXPECT_EQ(query->PolygonHeightAt(stale, beside, &h), kStatusFailure | kStatusInvalidParam);
    EXPECT_EQ(query->ClosestPointOnPolygonOutline(stale, beside, p), kStatusFailure | kStatusInvalidParam);
    EXPECT_EQ(query->ClosestPointOnPolygon(stale, beside, p), kStatusFailure | kStatusInvalidParam);
    EXPECT_EQ(query->ClosestPointOnPolygon(EncodePolyRef(9, 0, kPolyKindOffMeshLink, 0), beside, p), kStatusFailure);
    DestroyNavMeshQuery(query);
    DestroyTiledNavMesh(mesh);
}

// The outline's closest point (four edges at a time in vector lanes) against the scalar crossing
// test and edge distances of the geometry functions, to the bit: a triangle, a square, a pentagon
// and a hexagon with uneven sides and heights; points inside, outside, on the outline and on
// vertices; and a square with a repeated corner (an edge of no length).
TEST_F(NavMeshQueries, OutlineClosestPointsAreTheScalarOnesToTheBit)
{
    TileWriterInput tile;
    tile.tree = false;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    const float centres[5][2] = {{2, 2}, {6, 2}, {2, 6}, {6, 6}, {2, 9}};
    const int counts[5] = {3, 4, 5, 6, 4};
    for (int p = 0; p < 5; ++p)
    {
        TileWriterPoly poly;
        for (int k = 0; k < counts[p]; ++k)
        {
            // Clockwise seen from above (the tiles' winding), radius 1.5 with jitter.
            const float a = -6.2831853f * float(k) / float(counts[p]) + jitter(rng) * 0.5f;
            const int corner = p == 4 && k == 2 ? 1 : k; // the last square repeats its second corner
            if (corner != k)
            {
                poly.verts.push_back(poly.verts.back());
                continue;
            }
            tile.verts.insert(tile.verts.end(), {centres[p][0] + (1.5f + jitter(rng)) * std::cos(a), jitter(rng),
                                                 centres[p][1] + (1.5f + jitter(rng)) * std::sin(a)});
            poly.verts.push_back(uint16_t(tile.verts.size() / 3 - 1));
        }
        tile.polys.push_back(poly);
    }
    TileBlob blob = WriteNavMeshTile(tile);
    TiledNavMesh* mesh = CreateTiledNavMesh();
    ASSERT_EQ(mesh->Init(NavMeshParams{12.0f, 2.0f, 0.5f, 0.4f, 0.2f}), kStatusSuccess);
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(mesh->InsertTile(blob.data(), blob.size, 0, 0, &tileRef), kStatusSuccess);
    NavMeshQuery* query = CreateNavMeshQuery(mesh, 0);
    ASSERT_NE(query, nullptr);
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    int inside = 0, outside = 0;
    for (int p = 0; p < 5; ++p)
    {
        const TileWriterPoly& poly = tile.polys[size_t(p)];
        const int n = int(poly.verts.size());
        float verts[6 * 3];
        for (int k = 0; k < n; ++k)
            std::memcpy(&verts[k * 3], &tile.verts[poly.verts[size_t(k)] * 3u], sizeof(float) * 3);
        std::vector<std::array<float, 3>> points;
        for (int i = 0; i < 400; ++i)
            points.push_back({centres[p][0] + spread(rng), spread(rng), centres[p][1] + spread(rng)});
        for (int k = 0; k < n; ++k)
        {
            const float* a = &verts[k * 3];
            const float* b = &verts[((k + 1) % n) * 3];
            points.push_back({a[0], 0.0f, a[2]});
            points.push_back({0.5f * (a[0] + b[0]), 0.0f, 0.5f * (a[2] + b[2])});
        }
        for (const auto& q : points)
        {
            float dist[6], t[6];
            float expected[3];
            if (PointInPolygonWithEdgeDistances(q.data(), verts, n, dist, t))
            {
                std::memcpy(expected, q.data(), sizeof(expected));
                ++inside;
            }
            else
            {
                int best = 0;
                for (int k = 1; k < n; ++k)
                    if (dist[k] < dist[best])
                        best = k;
                const float* a = &verts[best * 3];
                const float* b = &verts[((best + 1) % n) * 3];
                for (int c = 0; c < 3; ++c)
                    expected[c] = a[c] + (b[c] - a[c]) * t[best];
                ++outside;
            }
            float got[3];
            ASSERT_EQ(query->ClosestPointOnPolygonOutline(tileRef | NavMeshPolyRef(p), q.data(), got), kStatusSuccess);
            EXPECT_EQ(std::memcmp(got, expected, sizeof(got)), 0)
                << "polygon " << p << " at " << q[0] << " " << q[2] << ": " << got[0] << " " << got[1] << " " << got[2]
                << " against " << expected[0] << " " << expected[1] << " " << expected[2];
        }
    }
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 1000);
    DestroyNavMeshQuery(query);
    DestroyTiledNavMesh(mesh);
}

TEST_F(NavMeshQueries, PortalsCoverTheSharedStretchAndOffMeshEnds)
{
    // West square, east tile split at z = 5 (as in the tile tests), and an off-mesh link.
    TiledNavMesh* mesh = CreateTiledNavMesh();
    ASSERT_EQ(mesh->Init(NavMeshParams{10.0f, 2.0f, 0.5f, 0.4f, 0.2f}), kStatusSuccess);
    TileBlob west = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    TileWriterInput e;
    e.x = 1;
    e.verts = {10, 0, 0, 10, 0, 5, 10, 0, 10, 20, 0, 10, 20, 0, 5, 20, 0, 0};
    TileWriterPoly south, north;
    south.verts = {0, 1, 4, 5};
    south.neis = {0x8004, 2, 0x8000, 0x8006};
    north.verts = {1, 2, 3, 4};
    north.neis = {0x8004, 0x8002, 0x8000, 1};
    e.polys = {south, north};
    TileBlob east = WriteNavMeshTile(e);
    NavMeshPolyRef rw = 0, re = 0;
    ASSERT_EQ(mesh->InsertTile(west.data(), west.size, 0, 0, &rw), kStatusSuccess);
    ASSERT_EQ(mesh->InsertTile(east.data(), east.size, 0, 0, &re), kStatusSuccess);
    NavMeshQuery* query = CreateNavMeshQuery(mesh, 4096);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->MainPool()->MaxNodes(), 4096);
    EXPECT_EQ(query->MainPool()->BucketCount(), 1024);
    EXPECT_EQ(query->SmallPool()->MaxNodes(), 64);
    EXPECT_EQ(query->SmallPool()->BucketCount(), 32);

    float l[3], r[3];
    // West edge 2 runs (10, 0, 10) -> (10, 0, 0); the south polygon covers bmin 127 .. bmax 255 of it.
    ASSERT_EQ(query->PortalBetween(rw, re, l, r), kStatusSuccess);
    EXPECT_NEAR(l[2], 10.0f - 10.0f * 127.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(r[2], 0.0f, 1e-6f);
    EXPECT_EQ(l[0], 10.0f);
    // Inside the east tile: the whole shared edge (south edge 1 runs (10, 5) -> (20, 5)).
    ASSERT_EQ(query->PortalBetween(re, re | 1, l, r), kStatusSuccess);
    EXPECT_EQ(l[0], 10.0f);
    EXPECT_EQ(r[0], 20.0f);
    EXPECT_EQ(l[2], 5.0f);
    EXPECT_EQ(query->PortalBetween(rw, rw, l, r), kStatusFailure | kStatusInvalidParam);
    EXPECT_EQ(query->PortalBetween(rw, EncodePolyRef(7, 0, 0, 0), l, r), kStatusFailure | kStatusInvalidParam);

    OffMeshLinkParams link = {};
    link.startPos[0] = 2, link.startPos[1] = 0.2f, link.startPos[2] = 2;
    link.endPos[0] = 15, link.endPos[1] = 0, link.endPos[2] = 8;
    link.costOverride = -1;
    link.direction = 0;
    link.area = 0;
    link.flags = 1;
    const NavMeshPolyRef lr = mesh->AddOffMeshLink(link);
    ASSERT_NE(lr, 0u);
    ASSERT_EQ(query->PortalBetween(rw, lr, l, r), kStatusSuccess);
    EXPECT_EQ(l[0], 2.0f);
    EXPECT_EQ(l[1], 0.0f) << "the snapped end";
    EXPECT_EQ(r[2], 2.0f);
    ASSERT_EQ(query->PortalBetween(lr, re | 1, l, r), kStatusSuccess);
    EXPECT_EQ(l[0], 15.0f);
    EXPECT_EQ(query->PortalBetween(re | 1, lr, l, r), kStatusFailure) << "one-way: not entered from end 1";
    // Off-mesh closest points and heights: the nearer snapped end, height by distance ratio.
    float p[3];
    const float nearEnd[3] = {14, 0, 8};
    ASSERT_EQ(query->ClosestPointOnPolygon(lr, nearEnd, p), kStatusSuccess);
    EXPECT_EQ(p[0], 15.0f);
    float h;
    const float mid[3] = {8.5f, 0.0f, 5.0f};
    ASSERT_EQ(query->PolygonHeightAt(lr, mid, &h), kStatusSuccess);
    EXPECT_NEAR(h, 0.0f, 1e-6f);
    DestroyNavMeshQuery(query);

    // A query whose pools cannot be made is not created, and nothing is left behind.
    // Eleven blocks: the query, three pool arrays and the pool twice, the open list and its heap.
    for (long allowed = 0; allowed <= 11; ++allowed)
    {
        NavMeshCountingHooks::FailAfter(allowed);
        NavMeshQuery* q = CreateNavMeshQuery(mesh, 4096);
        NavMeshCountingHooks::FailAfter(-1);
        EXPECT_EQ(q == nullptr, allowed < 11) << allowed;
        DestroyNavMeshQuery(q);
    }
    EXPECT_EQ(CreateNavMeshQuery(mesh, 65536), nullptr);
    DestroyTiledNavMesh(mesh);
}
