// Carving, stage by stage and whole: the weld grid's cells and ties, carve volumes of boxes and
// capsules, the surface index's trees and heights, cutting a hole, the writer's border edges and fan
// flags, the statuses of CarveTile, and whole tiles against an independent shapely check
// (Tests/Data/carve_reference.py).
#include "Navigation/Carving/CarveTile.h"
#include "Navigation/Mesh/NavMeshTileData.h"
#include "Navigation/Mesh/TiledNavMesh.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"
#include "Navigation/Tests/NavigationObjectSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class CarvingTest : public NavMeshHooksTest
{
};

// A blob of one tile: polygons with explicit detail vertices and triangles.
struct DetailPoly
{
    std::vector<uint16_t> verts, neis;
    uint8_t area = 0;
    std::vector<float> detailVerts;     // x y z each
    std::vector<uint16_t> triangles;    // v0 v1 v2 flags each
};

std::vector<uint32_t> DetailTileBlob(int32_t x, int32_t y, const std::vector<float>& verts, const std::vector<DetailPoly>& polys)
{
    int dv = 0, dt = 0;
    for (const DetailPoly& p : polys)
        dv += int(p.detailVerts.size() / 3), dt += int(p.triangles.size() / 4);
    NavMeshTileHeader h = {};
    h.magic = kNavMeshMagic, h.version = kNavMeshVersion, h.x = x, h.y = y;
    h.polyCount = int32_t(polys.size()), h.vertCount = int32_t(verts.size() / 3), h.detailMeshCount = h.polyCount;
    h.detailVertCount = dv, h.detailTriCount = dt, h.bvQuantFactor = 4.0f;
    for (int a = 0; a < 3; ++a)
    {
        h.bmin[a] = 1e30f, h.bmax[a] = -1e30f;
        for (size_t k = a; k < verts.size(); k += 3)
            h.bmin[a] = std::min(h.bmin[a], verts[k]), h.bmax[a] = std::max(h.bmax[a], verts[k]);
    }
    std::vector<unsigned char> bytes(sizeof(h));
    std::memcpy(bytes.data(), &h, sizeof(h));
    auto put = [&](const void* p, size_t n) { bytes.insert(bytes.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n); };
    put(verts.data(), verts.size() * 4);
    for (const DetailPoly& p : polys)
    {
        NavMeshPolygon poly = {};
        for (size_t k = 0; k < p.verts.size(); ++k)
            poly.verts[k] = p.verts[k], poly.neis[k] = k < p.neis.size() ? p.neis[k] : 0;
        poly.vertCount = uint8_t(p.verts.size()), poly.area = p.area, poly.flags = 1u << p.area;
        put(&poly, sizeof(poly));
    }
    uint32_t vb = 0, tb = 0;
    for (const DetailPoly& p : polys)
    {
        NavMeshDetailMesh d = {vb, tb, uint16_t(p.detailVerts.size() / 3), uint16_t(p.triangles.size() / 4)};
        put(&d, sizeof(d));
        vb += d.vertCount, tb += d.triCount;
    }
    for (const DetailPoly& p : polys)
        put(p.detailVerts.data(), p.detailVerts.size() * 4);
    for (const DetailPoly& p : polys)
        put(p.triangles.data(), p.triangles.size() * 2);
    std::vector<uint32_t> words((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

CarveShape UprightShape(int kind, const Vector3f& centre, const Vector3f& extents, float yaw = 0.0f)
{
    CarveShape s = {};
    s.kind = kind;
    s.centre = centre, s.extents = extents;
    s.axisX = Vector3f(std::cos(yaw), 0, -std::sin(yaw)), s.axisY = Vector3f(0, 1, 0), s.axisZ = Vector3f(std::sin(yaw), 0, std::cos(yaw));
    const Vector3f half = kind == 1 ? BoxBoundsExtents(extents, s.axisX, s.axisY, s.axisZ) : CapsuleBoundsExtents(extents, s.axisY);
    s.boundsMin = centre - half, s.boundsMax = centre + half;
    return s;
}

CarveShape TiltedShape(const Vector3f& extents, float tiltAboutX)
{
    CarveShape s = UprightShape(1, Vector3f(0, 0, 0), extents);
    const float c = std::cos(tiltAboutX), sn = std::sin(tiltAboutX);
    s.axisY = Vector3f(0, c, sn), s.axisZ = Vector3f(0, -sn, c);
    const Vector3f half = BoxBoundsExtents(extents, s.axisX, s.axisY, s.axisZ);
    s.boundsMin = s.centre - half, s.boundsMax = s.centre + half;
    return s;
}

struct TileReader
{
    explicit TileReader(const void* blob, size_t size)
    {
        ok = NavMeshStatusSucceeded(CheckNavMeshTileData(blob, size, layout));
        bytes = static_cast<const unsigned char*>(blob);
    }
    const NavMeshTileHeader& Header() const { return *reinterpret_cast<const NavMeshTileHeader*>(bytes); }
    const float* Verts() const { return reinterpret_cast<const float*>(bytes + layout.verts); }
    const NavMeshPolygon* Polys() const { return reinterpret_cast<const NavMeshPolygon*>(bytes + layout.polys); }
    const NavMeshDetailMesh* Meshes() const { return reinterpret_cast<const NavMeshDetailMesh*>(bytes + layout.detailMeshes); }
    const float* DetailVerts() const { return reinterpret_cast<const float*>(bytes + layout.detailVerts); }
    const NavMeshDetailTri* Tris() const { return reinterpret_cast<const NavMeshDetailTri*>(bytes + layout.detailTris); }
    double Area() const
    {
        double total = 0;
        for (int p = 0; p < Header().polyCount; ++p)
        {
            const NavMeshPolygon& poly = Polys()[p];
            for (int k = 0; k < poly.vertCount; ++k)
            {
                const float* a = Verts() + 3 * poly.verts[k];
                const float* b = Verts() + 3 * poly.verts[(k + 1) % poly.vertCount];
                total += 0.5 * (double(a[2]) * b[0] - double(a[0]) * b[2]);
            }
        }
        return total;
    }
    NavMeshTileLayout layout;
    const unsigned char* bytes;
    bool ok = false;
};

void FreeBlob(void* blob) { NavMeshFree(blob); }
} // namespace

TEST_F(CarvingTest, WeldGridMergesOnlyStrictlyNearerPointsAndTakesTheFirstOfEquals)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    VertexWeldGrid grid(64, 0.1f, &vertices);
    // Cells of 1: q = -0.5 lies in cell -1, q = 0.5 in cell 0.
    EXPECT_EQ(grid.CellOf(-0.5f), -1);
    EXPECT_EQ(grid.CellOf(0.5f), 0);
    EXPECT_EQ(grid.CellOf(-0.999f), -1);
    const int a = grid.AddVertex(Vector3f(0, 0, 0));
    EXPECT_EQ(grid.FindOrAddVertex(Vector3f(0.05f, 0, 0)), a);                 // nearer than the tolerance
    EXPECT_NE(grid.FindOrAddVertex(Vector3f(0.125f, 0, 0)), a);                // beyond it
    const int beyond = int(vertices.size());
    EXPECT_EQ(grid.FindOrAddVertex(Vector3f(0, 0, -0.1f - 1e-6f)), beyond);    // at the tolerance (just over): a new one
    // Two equal points added without welding: a later search finds the one met first.
    const int p = grid.AddVertex(Vector3f(5, 5, 5)), q = grid.AddVertex(Vector3f(5, 5, 5));
    EXPECT_NE(p, q);
    const int found = grid.FindOrAddVertex(Vector3f(5.01f, 5, 5));
    EXPECT_TRUE(found == p || found == q);
    EXPECT_EQ(found, q);  // bucket heads hold the newest first
}

TEST_F(CarvingTest, CarveVolumesOfBoxesAndCapsules)
{
    dynamic_array<Plane> planes(kMemTempAlloc);
    const Vector3f c(0, 0, 0);
    const float H = 2.0f, R = 0.5f;
    // An upright box of 0.5 with radius 0.5: four mitred sides at distance 1, bottom -0.5 - H, top 0.5.
    ASSERT_TRUE(BuildBoxCarveVolume(planes, UprightShape(1, c, Vector3f(0.5f, 0.5f, 0.5f)), c, H, R));
    ASSERT_EQ(planes.size(), 6u);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(planes[k].normal.y, 0.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(planes[k].normal.x) + std::fabs(planes[k].normal.z), 1.0f, 1e-5f);
        EXPECT_NEAR(planes[k].d, -1.0f, 1e-5f);
    }
    EXPECT_NEAR(planes[4].normal.y, -1.0f, 1e-6f);
    EXPECT_NEAR(planes[4].d, -0.5f - H, 1e-5f);  // inside where y >= -2.5
    EXPECT_NEAR(planes[5].normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(planes[5].d, -0.5f, 1e-5f);
    // The mitred corner (1, 1) is inside every side, (1.01, 1) outside one.
    auto inside = [&](float x, float z) {
        for (int k = 0; k < 4; ++k)
            if (planes[k].normal.x * x + planes[k].normal.z * z + planes[k].d > 1e-5f)
                return false;
        return true;
    };
    EXPECT_TRUE(inside(1.0f, 1.0f));
    EXPECT_FALSE(inside(1.01f, 1.0f));
    struct Case
    {
        const char* what;
        CarveShape shape;
        size_t planes;
    };
    const Case cases[] = {
        {"a box turned 45 degrees", UprightShape(1, c, Vector3f(0.5f, 0.5f, 0.5f), 0.7853982f), 6},
        {"a cube tilted 30 degrees keeps its up axis", TiltedShape(Vector3f(0.5f, 0.5f, 0.5f), 0.5235988f), 6},
        {"a tilted bar gets a floor and a ceiling", TiltedShape(Vector3f(0.1f, 0.1f, 1.0f), 0.5235988f), 8},
        {"an upright capsule: an octagon", UprightShape(0, c, Vector3f(0.5f, 1.0f, 0.5f)), 10},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        const bool built = k.shape.kind == 1 ? BuildBoxCarveVolume(planes, k.shape, c, H, R) : BuildCapsuleCarveVolume(planes, k.shape, c, H, R);
        ASSERT_TRUE(built);
        EXPECT_EQ(planes.size(), k.planes);
    }
    // The capsule's bottom lies one agent height below its lower tip at hh + m.
    ASSERT_TRUE(BuildCapsuleCarveVolume(planes, UprightShape(0, c, Vector3f(0.5f, 1.0f, 0.5f)), c, H, R));
    const float m = 0.5f / std::cos(3.1415927f / 8.0f);
    EXPECT_NEAR(planes[8].d, -(0.5f + m) - H, 1e-4f);
    // A shape of no size and no radius has no outline.
    EXPECT_FALSE(BuildBoxCarveVolume(planes, UprightShape(1, c, Vector3f(0, 0, 0)), c, H, 0.0f));
}

TEST_F(CarvingTest, SurfaceIndexTreesQueriesAndHeights)
{
    // Two polygons side by side: a square fanned round 6 detail vertices into 6 triangles, and a
    // square fanned into 7; the second gets a tree of 13 nodes, the first none.
    std::vector<float> verts = {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0, 8, 0, 4, 8, 0, 0};
    auto ring = [](float x0, float n, float h) {
        DetailPoly p;
        // A fan round a raised middle point (detail vertex 0 = polygon index 4), over n points of the
        // outline starting at the polygon's corners.
        const float cx = x0 + 2, cz = 2;
        p.detailVerts = {cx, h, cz};
        for (int k = 0; k < int(n) - 4; ++k)
            p.detailVerts.insert(p.detailVerts.end(), {x0 + 4, 0, 4.0f * float(k + 1) / float(int(n) - 3)});
        return p;
    };
    DetailPoly a = ring(0, 6, 1), b = ring(4, 7, 1);
    a.verts = {0, 1, 2, 3}, a.neis = {0, 0, 2, 0};
    b.verts = {3, 2, 4, 5}, b.neis = {1, 0, 0, 0};
    // Triangles: the middle (index 4) with each edge of the outline, which runs through the extra
    // points on the polygon's east side.
    auto fan = [](DetailPoly& p, std::vector<uint16_t> outline) {
        for (size_t k = 0; k < outline.size(); ++k)
            p.triangles.insert(p.triangles.end(), {outline[k], outline[(k + 1) % outline.size()], 4, 0});
    };
    fan(a, {0, 1, 2, 6, 5, 3});
    fan(b, {0, 1, 2, 7, 6, 5, 3});
    std::vector<uint32_t> words = DetailTileBlob(0, 0, verts, {a, b});
    TileReader r(words.data(), words.size() * 4);
    ASSERT_TRUE(r.ok);
    CarveTileView view;
    view.header = &r.Header(), view.verts = r.Verts(), view.polys = r.Polys(), view.detailMeshes = r.Meshes(), view.detailVerts = r.DetailVerts(),
    view.detailTris = r.Tris();
    TileSurfaceIndex index;
    BuildTileSurfaceIndex(index, view, Vector3f(0, 0, 0));
    ASSERT_EQ(index.polygons.size(), 2u);
    EXPECT_EQ(index.polygons[0].triangleCount, 6);
    EXPECT_EQ(index.polygons[0].nodeCount, 0);
    EXPECT_EQ(index.polygons[1].triangleCount, 7);
    EXPECT_EQ(index.polygons[1].nodeCount, 13);
    // A query box touching one triangle's box only at its edge still reports it; the tree reports
    // each triangle at most once.
    std::vector<int32_t> got;
    QueryTriangles(index, index.polygons[1], Vector3f(8, 0, 0), Vector3f(9, 0, 0.5f), [&](const int32_t* t, int n) { got.insert(got.end(), t, t + n); });
    EXPECT_FALSE(got.empty());
    std::vector<int32_t> all;
    QueryTriangles(index, index.polygons[1], Vector3f(-100, 0, -100), Vector3f(100, 0, 100), [&](const int32_t* t, int n) { all.insert(all.end(), t, t + n); });
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    // Heights: on the raised middle 1, halfway to an outline edge 0.5; a point 0.05 outside the
    // polygon takes the nearest edge's height (0), one farther away keeps its own.
    EXPECT_NEAR(SampleSurfaceHeight(index, 0, Vector3f(2, 7, 2)), 1.0f, 1e-5f);
    EXPECT_NEAR(SampleSurfaceHeight(index, 0, Vector3f(1, 7, 2)), 0.5f, 1e-5f);
    EXPECT_NEAR(SampleSurfaceHeight(index, 0, Vector3f(-0.05f, 7, 2)), 0.0f, 1e-5f);
    // Without a tree every triangle is measured: the nearest edge's height however far; with a tree
    // only those within 0.1, so a point farther away keeps its own height.
    EXPECT_NEAR(SampleSurfaceHeight(index, 0, Vector3f(-0.5f, 7, 2)), 0.0f, 1e-5f);
    EXPECT_NEAR(SampleSurfaceHeight(index, 1, Vector3f(8.5f, 7, 2)), 7.0f, 1e-5f);
    EXPECT_NEAR(SampleSurfaceHeight(index, 1, Vector3f(8.05f, 7, 2)), 0.0f, 1e-5f);
}

TEST_F(CarvingTest, AHoleThroughOnePolygonAndTheWritersBorderEdges)
{
    // One square of 10 on the tile border, a box of 0.5 in its middle, agent radius 0.5: the hole is
    // the square of 2 around (5, 5); the pieces round it are convex, of at most six corners.
    TileBlob baked = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    const CarveShape box = UprightShape(1, Vector3f(5, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    void* blob = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(CarveTile(&blob, &size, baked.data(), size_t(baked.size), 1, &box, 2.0f, 0.5f, 10.0f), kCarveTileCarved);
    ASSERT_NE(blob, nullptr);
    TileReader r(blob, size);
    ASSERT_TRUE(r.ok) << "the written size equals the one its header gives";
    EXPECT_EQ(r.Header().bvNodeCount, 0);
    EXPECT_NEAR(r.Area(), 100.0 - 4.0, 1e-3);
    int border[4] = {}, triangles = 0;
    for (int p = 0; p < r.Header().polyCount; ++p)
    {
        const NavMeshPolygon& poly = r.Polys()[p];
        EXPECT_LE(poly.vertCount, 6);
        EXPECT_EQ(poly.flags, 1u);
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const float* a = r.Verts() + 3 * poly.verts[(k + poly.vertCount - 1) % poly.vertCount];
            const float* b = r.Verts() + 3 * poly.verts[k];
            const float* cc = r.Verts() + 3 * poly.verts[(k + 1) % poly.vertCount];
            EXPECT_GT((cc[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (cc[2] - a[2]), 0.01f) << "polygon " << p << " corner " << k;
            const uint16_t nei = poly.neis[k];
            if (nei & kNavMeshExternalLink)
                ++border[(nei & 0xFF) / 2];
        }
        // No detail vertices in the baked square: every piece is fanned.
        const NavMeshDetailMesh& d = r.Meshes()[p];
        EXPECT_EQ(d.vertCount, 0);
        EXPECT_EQ(d.triCount, poly.vertCount - 2);
        if (poly.vertCount == 3)
        {
            EXPECT_EQ(r.Tris()[d.triBase].edgeFlags, 0x15);
        }
        triangles += d.triCount;
    }
    // Neighbours both ways: an internal neighbour's polygon has the same edge, run the other way,
    // pointing back.
    int internal = 0;
    for (int p = 0; p < r.Header().polyCount; ++p)
    {
        const NavMeshPolygon& poly = r.Polys()[p];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const uint16_t nei = poly.neis[k];
            if (nei == 0 || (nei & kNavMeshExternalLink))
                continue;
            ++internal;
            const NavMeshPolygon& other = r.Polys()[nei - 1];
            const uint16_t a = poly.verts[k], b = poly.verts[(k + 1) % poly.vertCount];
            bool back = false;
            for (int e = 0; e < other.vertCount; ++e)
                back = back || (other.verts[e] == b && other.verts[(e + 1) % other.vertCount] == a && other.neis[e] == p + 1);
            EXPECT_TRUE(back) << "polygon " << p << " edge " << k;
        }
    }
    EXPECT_GE(internal, 4);
    // Every side of the square still borders the tile (each marked once per piece along it), and
    // only the edges that face out of the tile are marked.
    for (int side = 0; side < 4; ++side)
        EXPECT_GE(border[side], 1) << side;
    EXPECT_EQ(triangles, r.Header().detailTriCount);
    // The blob goes into a mesh beside a baked neighbour east of it and links to it: some polygon of
    // the carved tile has a link into the neighbour's tile.
    TiledNavMesh* mesh = CreateTiledNavMesh();
    NavMeshParams params = {};
    params.tileSize = 10.0f, params.walkableHeight = 2.0f, params.walkableRadius = 0.5f, params.walkableClimb = 0.4f, params.cellSize = 0.1f;
    ASSERT_TRUE(NavMeshStatusSucceeded(InitTiledNavMesh(*mesh, params)));
    TileBlob east = WriteNavMeshTile(SquareTile(1, 0, 10.0f, 0.0f));
    NavMeshPolyRef eastRef = 0, carvedRef = 0;
    ASSERT_TRUE(NavMeshStatusSucceeded(mesh->InsertTile(east.data(), east.size, 0, 1, &eastRef)));
    ASSERT_TRUE(NavMeshStatusSucceeded(mesh->InsertTile(static_cast<unsigned char*>(blob), int32_t(size), kTileFreeData, 1, &carvedRef)));
    int across = 0;
    for (int p = 0; p < r.Header().polyCount; ++p)
        for (const NavMeshLink* link = mesh->FirstLinkOf(carvedRef | NavMeshPolyRef(p)); link != nullptr; link = mesh->LinkAt(link->next))
            across += PolyRefSlot(link->ref) == PolyRefSlot(eastRef) ? 1 : 0;
    EXPECT_GE(across, 1);
    DestroyTiledNavMesh(mesh);
}

TEST_F(CarvingTest, StatusesOfWholeTiles)
{
    TileBlob baked = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    const CarveShape middle = UprightShape(1, Vector3f(5, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    CarveShape otherKind = middle;
    otherKind.kind = 5;
    const CarveShape above = UprightShape(1, Vector3f(5, 6, 5), Vector3f(0.5f, 0.5f, 0.5f));  // bottom 5.5 - 2: over the ground
    const CarveShape cover = UprightShape(1, Vector3f(5, 0, 5), Vector3f(6, 1, 6));
    TileBlob version15 = baked;
    reinterpret_cast<NavMeshTileHeader*>(version15.data())->version = 15;
    TileBlob magic = baked;
    reinterpret_cast<NavMeshTileHeader*>(magic.data())->magic = 0x12345678;
    struct Case
    {
        const char* what;
        const TileBlob* blob;
        size_t size;
        std::vector<CarveShape> shapes;
        int status;
        bool blobOut;
    };
    const Case cases[] = {
        {"no shape", &baked, size_t(baked.size), {}, kCarveTileUnchanged, false},
        {"only other kinds", &baked, size_t(baked.size), {otherKind}, kCarveTileUnchanged, false},
        {"a volume reaching no surface", &baked, size_t(baked.size), {above}, kCarveTileUnchanged, false},
        {"wrong magic", &magic, size_t(baked.size), {middle}, kCarveTileInvalid, false},
        {"version 15", &version15, size_t(baked.size), {middle}, kCarveTileInvalid, false},
        {"a size other than its header's", &baked, size_t(baked.size) - 4, {middle}, kCarveTileInvalid, false},
        {"the whole tile covered", &baked, size_t(baked.size), {cover}, kCarveTileCarved, false},
        {"a hole", &baked, size_t(baked.size), {middle}, kCarveTileCarved, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        void* blob = reinterpret_cast<void*>(1);
        uint32_t size = 77;
        EXPECT_EQ(CarveTile(&blob, &size, c.blob->data(), c.size, int(c.shapes.size()), c.shapes.data(), 2.0f, 0.5f, 10.0f), c.status);
        EXPECT_EQ(blob != nullptr, c.blobOut);
        EXPECT_EQ(size != 0, c.blobOut);
        FreeBlob(blob);
    }
    // Two overlapping obstacles cut both holes: the union of two squares of 2 overlapping by 1 x 2.
    const CarveShape pair[2] = {UprightShape(1, Vector3f(4, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)), UprightShape(1, Vector3f(5, 0, 5), Vector3f(0.5f, 0.5f, 0.5f))};
    void* blob = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(CarveTile(&blob, &size, baked.data(), size_t(baked.size), 2, pair, 2.0f, 0.5f, 10.0f), kCarveTileCarved);
    TileReader r(blob, size);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.Area(), 100.0 - 6.0, 1e-3);
    FreeBlob(blob);
    // The new blob cannot be allocated: the tile is kept as it is (not reported as carved away).
    NavMeshCountingHooks::FailAfter(0);
    blob = nullptr;
    EXPECT_EQ(CarveTile(&blob, &size, baked.data(), size_t(baked.size), 1, &middle, 2.0f, 0.5f, 10.0f), kCarveTileKept);
    NavMeshCountingHooks::FailAfter(-1);
    EXPECT_EQ(blob, nullptr);
}

TEST_F(CarvingTest, RandomTilesAgreeWithAnIndependentShapelyCheck)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qorva_carving_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    RunNavigationScript("carve_reference.py", "cases '" + folder.string() + "'");
    std::ifstream in(folder / "carve_cases.bin", std::ios::binary);
    int32_t cases = 0;
    in.read(reinterpret_cast<char*>(&cases), 4);
    ASSERT_GT(cases, 0);
    std::ofstream out(folder / "carve_results.txt");
    int holes = 0, untouchedChecked = 0;
    for (int k = 0; k < cases; ++k)
    {
        int32_t size = 0, kind = 0;
        in.read(reinterpret_cast<char*>(&size), 4);
        in.read(reinterpret_cast<char*>(&kind), 4);
        std::vector<uint32_t> words((size_t(size) + 3) / 4);
        in.read(reinterpret_cast<char*>(words.data()), size);
        float f[12];
        in.read(reinterpret_cast<char*>(f), sizeof(f));
        ASSERT_TRUE(in.good());
        CarveShape shape = {};
        shape.kind = kind;
        shape.centre = Vector3f(f[0], f[1], f[2]), shape.extents = Vector3f(f[3], f[4], f[5]);
        shape.axisX = Vector3f(f[6], f[7], f[8]), shape.axisY = Vector3f(0, 1, 0), shape.axisZ = Vector3f(f[9], f[10], f[11]);
        const Vector3f half = kind == 1 ? BoxBoundsExtents(shape.extents, shape.axisX, shape.axisY, shape.axisZ) : CapsuleBoundsExtents(shape.extents, shape.axisY);
        shape.boundsMin = shape.centre - half, shape.boundsMax = shape.centre + half;
        void* blob = nullptr;
        uint32_t outSize = 0;
        const int status = CarveTile(&blob, &outSize, words.data(), size_t(size), 1, &shape, 2.0f, 0.5f, 8.0f);
        out << "status " << k << " " << status << "\n";
        if (blob == nullptr)
            continue;
        TileReader r(blob, outSize);
        TileReader baked(words.data(), size_t(size));
        ASSERT_TRUE(r.ok) << "case " << k;
        EXPECT_EQ(r.Header().bvNodeCount, 0);
        EXPECT_EQ(r.Header().x, baked.Header().x);
        EXPECT_EQ(std::memcmp(r.Header().bmin, baked.Header().bmin, 24), 0);
        char line[64];
        for (int p = 0; p < r.Header().polyCount; ++p)
        {
            const NavMeshPolygon& poly = r.Polys()[p];
            ASSERT_LE(poly.vertCount, 6);
            out << "poly " << k << " " << int(poly.vertCount);
            for (int c = 0; c < poly.vertCount; ++c)
            {
                const float* v = r.Verts() + 3 * poly.verts[c];
                std::snprintf(line, sizeof(line), " %.9g %.9g %.9g", v[0], v[1], v[2]);
                out << line;
            }
            out << "\n";
            // A polygon that kept a baked polygon's corners keeps its area and detail bytes.
            for (int q = 0; q < baked.Header().polyCount; ++q)
            {
                const NavMeshPolygon& bp = baked.Polys()[q];
                bool same = bp.vertCount == poly.vertCount;
                for (int c = 0; same && c < poly.vertCount; ++c)
                    same = std::memcmp(r.Verts() + 3 * poly.verts[c], baked.Verts() + 3 * bp.verts[c], 12) == 0;
                if (!same)
                    continue;
                ++untouchedChecked;
                EXPECT_EQ(poly.area, bp.area);
                const NavMeshDetailMesh& d = r.Meshes()[p];
                const NavMeshDetailMesh& bd = baked.Meshes()[q];
                ASSERT_EQ(d.vertCount, bd.vertCount);
                ASSERT_EQ(d.triCount, bd.triCount);
                EXPECT_EQ(std::memcmp(r.DetailVerts() + 3 * d.vertBase, baked.DetailVerts() + 3 * bd.vertBase, 12 * d.vertCount), 0);
                EXPECT_EQ(std::memcmp(r.Tris() + d.triBase, baked.Tris() + bd.triBase, 8 * d.triCount), 0);
            }
        }
        for (int v = 0; v < r.Header().vertCount + r.Header().detailVertCount; ++v)
        {
            const float* p = v < r.Header().vertCount ? r.Verts() + 3 * v : r.DetailVerts() + 3 * (v - r.Header().vertCount);
            std::snprintf(line, sizeof(line), " %.9g %.9g %.9g", p[0], p[1], p[2]);
            out << "vert " << k << line << "\n";
        }
        holes += r.Area() < 64.0 - 1e-3 ? 1 : 0;
        FreeBlob(blob);
    }
    out.close();
    const std::string report = RunNavigationScript("carve_reference.py", "check '" + folder.string() + "'");
    int ok = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
    {
        ok += line.find(" ok") != std::string::npos ? 1 : 0;
        EXPECT_NE(line.find(" ok"), std::string::npos) << line;
    }
    EXPECT_EQ(ok, cases);
    EXPECT_GE(holes, cases / 2);
    EXPECT_GT(untouchedChecked, cases);
    if (!HasFailure())
        std::filesystem::remove_all(folder);
}

TEST_F(CarvingTest, HullsPerGroupOfTouchedPolygonsAndInertHulls)
{
    // Two squares apart (x 0..2 and 4..6), no neighbours; a box over x 1..5 reaches both: two hulls,
    // each listing its own polygon and shaped by its own surface (x 1..2 and 4..5 grown by nothing).
    TileWriterInput in;
    in.verts = {0, 0, 0, 0, 0, 2, 2, 0, 2, 2, 0, 0, 4, 0, 0, 4, 0, 2, 6, 0, 2, 6, 0, 0};
    TileWriterPoly a, b;
    a.verts = {0, 1, 2, 3}, b.verts = {4, 5, 6, 7};
    in.polys = {a, b};
    in.tree = false;
    TileBlob blob = WriteNavMeshTile(in);
    TileReader r(blob.data(), size_t(blob.size));
    ASSERT_TRUE(r.ok);
    CarveTileView view;
    view.header = &r.Header(), view.verts = r.Verts(), view.polys = r.Polys(), view.detailMeshes = r.Meshes(), view.detailVerts = r.DetailVerts(),
    view.detailTris = r.Tris();
    TileSurfaceIndex index;
    BuildTileSurfaceIndex(index, view, Vector3f(0, 0, 0));
    dynamic_array<Plane> planes(kMemTempAlloc);
    ASSERT_TRUE(BuildBoxCarveVolume(planes, UprightShape(1, Vector3f(3, 0, 1), Vector3f(2, 0.5f, 3)), Vector3f(0, 0, 0), 2.0f, 0.0f));
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    ASSERT_TRUE(BuildCarveHulls(hulls, planes, Vector3f(-10, -10, -10), Vector3f(10, 10, 10), index, view));
    ASSERT_EQ(hulls.size(), 2u);
    EXPECT_EQ(hulls[0].polygons.size(), 1u);
    EXPECT_EQ(hulls[0].polygons[0], 0);
    EXPECT_EQ(hulls[1].polygons[0], 1);
    EXPECT_EQ(hulls[0].planes.size(), 4u);
    // The volume high above the ground: the polygons' boxes meet the widened box, their triangles do
    // not meet the volume, so the hull stays in the list without polygons (inert).
    ASSERT_TRUE(BuildBoxCarveVolume(planes, UprightShape(1, Vector3f(3, 5, 1), Vector3f(2, 0.5f, 3)), Vector3f(0, 0, 0), 2.0f, 0.0f));
    hulls.clear();
    ASSERT_TRUE(BuildCarveHulls(hulls, planes, Vector3f(-10, -10, -10), Vector3f(10, 10, 10), index, view));
    ASSERT_EQ(hulls.size(), 2u);
    EXPECT_TRUE(hulls[0].polygons.empty());
    EXPECT_TRUE(hulls[0].planes.empty());
    // A widened box that touches no polygon: no hull.
    hulls.clear();
    EXPECT_FALSE(BuildCarveHulls(hulls, planes, Vector3f(20, -10, 20), Vector3f(30, 10, 30), index, view));
    EXPECT_TRUE(hulls.empty());
}

TEST_F(CarvingTest, CleanUpRemovesSliversAndUnusedVerticesAndLinksNeighboursBothWays)
{
    CarveMeshBuilder builder(0.01f);
    const Vector3f v[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 1}, {2, 0, 0}, {2.0000001f, 0, 0.5f}, {9, 9, 9},
                          {1, 0, 0.002f}};
    for (const Vector3f& p : v)
        builder.weld.AddVertex(p);
    auto add = [&](std::initializer_list<uint16_t> corners, bool carved) {
        CarvePolygon poly = {};
        for (uint16_t c : corners)
            poly.verts[poly.vertCount++] = c;
        poly.carved = carved ? 1 : 0;
        builder.polygons.push_back(poly);
        builder.sources.push_back(0);
    };
    add({0, 1, 2, 3}, false);  // a unit square
    add({3, 2, 4, 5}, true);   // the next one, sharing the edge 2-3 run the other way
    add({5, 4, 6}, true);      // a sliver along x = 2: removed
    add({3, 8, 2}, true);      // a sliver with an edge shorter than tol (3-8): collapsed, 3 becomes 8's
    EXPECT_TRUE(IsSliverPolygon(3, builder.polygons[2].verts, builder.vertices, 0.01f));
    EXPECT_FALSE(IsSliverPolygon(4, builder.polygons[0].verts, builder.vertices, 0.01f));
    CleanUpCarvedMesh(builder);
    ASSERT_EQ(builder.polygons.size(), 2u);
    // Dense vertices in order of first use: the sliver's own and the unused one are gone.
    EXPECT_EQ(builder.vertices.size(), 6u);
    const CarvePolygon& a = builder.polygons[0];
    const CarvePolygon& b = builder.polygons[1];
    EXPECT_EQ(a.neis[2], 2);  // a's edge 2 -> 3 meets b
    EXPECT_EQ(b.neis[0], 1);  // and b's 3 -> 2 meets a
    EXPECT_EQ(a.neis[0] + a.neis[1] + a.neis[3], 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(a.verts[k], uint16_t(k));
}
