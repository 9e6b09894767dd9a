// Detail meshes of carved polygons, the carved tile's writer, and the whole carve of one tile.
#include "Navigation/Carving/CarveTile.h"

#include "Navigation/Mesh/NavMeshGeometry.h"
#include "Navigation/Mesh/NavMeshTileData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Cuts the footprints of obstacles out of a baked tile and writes the result as a new blob.
// CarveTile checks the baked blob, gathers hulls from the shapes, cuts and cleans the polygons in
// a CarveMeshBuilder, has the baked detail triangles clipped to the cut polygons, and passes
// everything to the writer. The builder's sources array leads from a polygon back to its baked
// one, and details runs parallel to the polygons, so the polygons must be final before the detail
// stage. Positions are relative to the tile centre until the detail stage and the writer add it
// back.
void BuildCarvedDetailMeshes(dynamic_array<CarvedDetailMesh*>& details, const CarveMeshBuilder& builder, const TileSurfaceIndex& surface,
                             const Vector3f& c, float tol)
{
    dynamic_array<Vector3f> triangle(kMemTempAlloc), scratch(kMemTempAlloc);
    dynamic_array<Plane> planes(kMemTempAlloc);
    triangle.reserve(32), scratch.reserve(32), planes.reserve(8);
    // One grid serves all the polygons. It starts without a vertex array, so Reset has to hand it
    // the current mesh's array before the first lookup.
    VertexWeldGrid grid(64, tol, nullptr);
    for (size_t i = 0; i < builder.polygons.size(); ++i)
    {
        const CarvePolygon& poly = builder.polygons[i];
        if (!poly.carved)
            continue;
        const SurfacePolygonRecord& r = surface.polygons[size_t(builder.sources[i])];
        if (r.vertexCount == poly.vertCount)
            continue;  // no detail vertices: the writer fans the polygon
        const int n = poly.vertCount;
        planes.clear();
        Vector3f lo = builder.vertices[poly.verts[0]], hi = lo;
        for (int k = 0; k < n; ++k)
        {
            const Vector3f& a = builder.vertices[poly.verts[k]];
            const Vector3f& b = builder.vertices[poly.verts[(k + 1) % n]];
            // These planes are vertical, so they trim a detail triangle in x and z alone, and the
            // new corners keep the height of the baked surface.
            planes.push_back(VerticalEdgePlane(a.x, a.z, b.x, b.z));
            lo = Vector3f(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
            hi = Vector3f(std::max(hi.x, a.x), std::max(hi.y, a.y), std::max(hi.z, a.z));
        }
        // With a tile size of 256, tol is 0.015625 and the box grows by 0.03125 on each side, so
        // triangles that just touch the polygon's border are not lost to rounding. Height needs no
        // margin because the query compares x and z only.
        lo.x -= 2.0f * tol, lo.z -= 2.0f * tol, hi.x += 2.0f * tol, hi.z += 2.0f * tol;
        void* memory = NavMeshAllocTemp(sizeof(CarvedDetailMesh));
        CarvedDetailMesh* mesh = memory != nullptr ? new (memory) CarvedDetailMesh() : nullptr;
        // A failed allocation leaves null here, which the writer answers with a plain fan: the
        // polygon loses its surface detail, but the carve goes on.
        details[i] = mesh;
        if (mesh == nullptr)
            continue;
        grid.Reset(&mesh->vertices);
        QueryTriangles(surface, r, lo, hi, [&](const int32_t* tris, int count) {
            for (int t = 0; t < count; ++t)
            {
                // A triangle takes four entries, of which the first three are corner numbers
                // counted from the polygon's own vertexBase. Triangle 5 starts at entry 20.
                const uint16_t* tri = &surface.triangles[size_t(4 * tris[t])];
                triangle.clear();
                for (int v = 0; v < 3; ++v)
                    triangle.push_back(surface.vertices[size_t(r.vertexBase + tri[v])]);
                ClipPolygonToVolume(triangle, planes, scratch);
                const int m = int(triangle.size());
                if (m <= 1)
                    continue;
                const int f = grid.FindOrAddVertex(triangle[0]);
                int g = grid.FindOrAddVertex(triangle[1]);
                // A clipped triangle is convex, so it can be fanned from its first corner: corners
                // a b c d e give abc, acd and ade. Corners that weld to the same vertex would make
                // a triangle without area, which is dropped, while g still moves on to the next
                // corner.
                for (int k = 2; k < m; ++k)
                {
                    const int h = grid.FindOrAddVertex(triangle[size_t(k)]);
                    if (f != g && g != h && f != h)
                    {
                        // The casts can wrap in a huge mesh. CarveTile measures the finished
                        // meshes and gives up the carve before such indices reach a blob.
                        mesh->triangles.push_back(uint16_t(f));
                        mesh->triangles.push_back(uint16_t(g));
                        mesh->triangles.push_back(uint16_t(h));
                    }
                    g = h;
                }
            }
        });
        // The shift has to wait until clipping and welding are done, as both work relative to the
        // centre. The writer copies these positions unchanged and compares them with corners that
        // already include c.
        for (Vector3f& v : mesh->vertices)
            v = v + c;
    }
}

namespace
{
// Marks the edges that lie on the tile's bounds with 0x8000 plus 0, 2, 4 or 6 for the +x, +z, -x
// and -z side. The corners must already include the tile centre, because the header's bounds do.
void MarkTileBorderEdges(const float* verts, NavMeshPolygon* polys, int polyCount, const NavMeshTileHeader& header)
{
    const float* bmin = header.bmin;
    const float* bmax = header.bmax;
    for (int p = 0; p < polyCount; ++p)
    {
        NavMeshPolygon& poly = polys[p];
        for (int e = 0; e < poly.vertCount; ++e)
        {
            // A non-zero entry is already taken, so only edges without a neighbour are tested
            // against the bounds.
            if (poly.neis[e] != 0)
                continue;
            const float* a = verts + 3 * poly.verts[e];
            const float* b = verts + 3 * poly.verts[(e + 1) % poly.vertCount];
            // Both ends must lie within 0.01 of the side, and the edge must run the way the
            // winding demands there. For bounds 0 to 10, the edge from x 10, z 10 to x 10, z 0 has
            // a z difference of -10 and gets 0x8000. The opposite direction would not match this
            // side.
            if (b[2] - a[2] < 0.0f && std::fabs(a[0] - bmax[0]) < 0.01f && std::fabs(b[0] - bmax[0]) < 0.01f)
                poly.neis[e] = 0x8000;
            else if (b[0] - a[0] > 0.0f && std::fabs(a[2] - bmax[2]) < 0.01f && std::fabs(b[2] - bmax[2]) < 0.01f)
                poly.neis[e] = 0x8002;
            else if (b[2] - a[2] > 0.0f && std::fabs(a[0] - bmin[0]) < 0.01f && std::fabs(b[0] - bmin[0]) < 0.01f)
                poly.neis[e] = 0x8004;
            else if (b[0] - a[0] < 0.0f && std::fabs(a[2] - bmin[2]) < 0.01f && std::fabs(b[2] - bmin[2]) < 0.01f)
                poly.neis[e] = 0x8006;
        }
    }
}

// Covers a polygon of n corners with n - 2 triangles around corner 0 and returns the next free
// triangle position. No detail vertices are needed, since indices below n name the polygon's own
// corners.
uint32_t WriteFanDetail(NavMeshDetailMesh& detail, NavMeshDetailTri* tris, uint32_t triBase, int n)
{
    detail.vertBase = 0;
    detail.triBase = triBase;
    detail.vertCount = 0;
    detail.triCount = uint16_t(n - 2);
    for (int k = 2; k < n; ++k)
    {
        NavMeshDetailTri& t = tris[triBase + uint32_t(k - 2)];
        t.v[0] = 0, t.v[1] = uint16_t(k - 1), t.v[2] = uint16_t(k);
        // Bits 1, 4 and 0x10 say that the edges v0-v1, v1-v2 and v2-v0 lie on the polygon's
        // outline. For a quad, triangle 0 1 2 gets 5 and triangle 0 2 3 gets 0x14; their shared
        // diagonal stays unmarked in both.
        t.edgeFlags = uint16_t(4 | (k == 2 ? 1 : 0) | (k == n - 1 ? 0x10 : 0));
    }
    return triBase + uint32_t(n - 2);
}
} // namespace

void* WriteCarvedTile(uint32_t& outSize, const CarveMeshBuilder& builder, const dynamic_array<CarvedDetailMesh*>& details, const CarveTileView& baked,
                      const Vector3f& c)
{
    outSize = 0;
    const size_t V = builder.vertices.size(), P = builder.polygons.size();
    size_t DV = 0, DT = 0;
    // An untouched polygon keeps its baked detail mesh, unless the clean-up changed its corner count
    // (a repeated or collapsed corner of a malformed bake), which its detail indices count on: it is
    // fanned like a carved polygon without a mesh.
    auto keepsDetail = [&](size_t i) {
        const CarvePolygon& poly = builder.polygons[i];
        return !poly.carved && poly.vertCount == baked.polys[builder.sources[i]].vertCount;
    };
    // This pass only counts. Its three cases must match those of the writing loop further down, or
    // the detail sections would be written past their ends.
    for (size_t i = 0; i < P; ++i)
    {
        const CarvePolygon& poly = builder.polygons[i];
        if (keepsDetail(i))
        {
            const NavMeshDetailMesh& d = baked.detailMeshes[builder.sources[i]];
            DV += d.vertCount, DT += d.triCount;
        }
        else if (poly.carved && details[i] != nullptr)
            DV += details[i]->vertices.size(), DT += details[i]->triangles.size() / 3;
        else
            DT += size_t(poly.vertCount - 2);
    }
    // The header comes first, then vertices, polygons, detail mesh records, detail vertices and
    // detail triangles. One untouched quad with a two-triangle fan takes 72 + 48 + 32 + 12 + 0 +
    // 16 = 180 bytes. The section pointers below repeat these sizes and have to change with them.
    const size_t size = 72 + 12 * V + 32 * P + 12 * P + 12 * DV + 8 * DT;
    if (size > 0x7FFFFFFF)
        return nullptr;
    unsigned char* blob = static_cast<unsigned char*>(NavMeshAlloc(size));
    if (blob == nullptr)
        return nullptr;
    std::memset(blob, 0, size);
    NavMeshTileHeader header;
    // Bounds and other tile data carry over from the baked header. The local copy is what the
    // border marking reads, because the blob's own header stays zero until the counts are known.
    std::memcpy(&header, baked.header, sizeof(header));
    float* verts = reinterpret_cast<float*>(blob + 72);
    NavMeshPolygon* polys = reinterpret_cast<NavMeshPolygon*>(blob + 72 + 12 * V);
    NavMeshDetailMesh* meshes = reinterpret_cast<NavMeshDetailMesh*>(blob + 72 + 12 * V + 32 * P);
    float* detailVerts = reinterpret_cast<float*>(blob + 72 + 12 * V + 44 * P);
    NavMeshDetailTri* detailTris = reinterpret_cast<NavMeshDetailTri*>(blob + 72 + 12 * V + 44 * P + 12 * DV);
    for (size_t v = 0; v < V; ++v)
    {
        const Vector3f p = builder.vertices[v] + c;
        verts[3 * v] = p.x, verts[3 * v + 1] = p.y, verts[3 * v + 2] = p.z;
    }
    for (size_t i = 0; i < P; ++i)
    {
        const CarvePolygon& src = builder.polygons[i];
        NavMeshPolygon& poly = polys[i];
        for (int k = 0; k < 6; ++k)
            poly.verts[k] = src.verts[k], poly.neis[k] = src.neis[k];
        // Slots past the corner count are cleared so that no leftover index from the cutting ends
        // up in the blob.
        for (int k = src.vertCount; k < 6; ++k)
            poly.verts[k] = 0, poly.neis[k] = 0;
        poly.area = baked.polys[builder.sources[i]].area;
        // The flag word is a single bit picked by the area, so area 3 gives 8. The mask keeps the
        // shift below the width of the word.
        poly.flags = 1u << (poly.area & 31);
        poly.vertCount = src.vertCount;
    }
    MarkTileBorderEdges(verts, polys, int(P), header);
    uint32_t vertBase = 0, triBase = 0;
    for (size_t i = 0; i < P; ++i)
    {
        const CarvePolygon& poly = builder.polygons[i];
        NavMeshDetailMesh& out = meshes[i];
        if (keepsDetail(i))
        {
            const NavMeshDetailMesh& d = baked.detailMeshes[builder.sources[i]];
            out.vertBase = vertBase, out.triBase = triBase, out.vertCount = d.vertCount, out.triCount = d.triCount;
            // Baked detail can be copied as it stands: its vertices already include the tile
            // centre, and its triangle indices count within the polygon, so a new vertBase does
            // not disturb them.
            std::memcpy(detailVerts + 3 * vertBase, baked.detailVerts + 3 * d.vertBase, 12 * size_t(d.vertCount));
            std::memcpy(detailTris + triBase, baked.detailTris + d.triBase, 8 * size_t(d.triCount));
            vertBase += d.vertCount, triBase += d.triCount;
        }
        else if (const CarvedDetailMesh* m = poly.carved ? details[i] : nullptr)
        {
            const int n = poly.vertCount;
            out.vertBase = vertBase, out.triBase = triBase;
            out.vertCount = uint16_t(m->vertices.size()), out.triCount = uint16_t(m->triangles.size() / 3);
            // Which polygon edges each detail vertex lies on.
            dynamic_array<uint8_t> bits(m->vertices.size(), uint8_t(0), kMemTempAlloc);
            for (size_t j = 0; j < m->vertices.size(); ++j)
            {
                const Vector3f& p = m->vertices[j];
                detailVerts[3 * (vertBase + j)] = p.x, detailVerts[3 * (vertBase + j) + 1] = p.y, detailVerts[3 * (vertBase + j) + 2] = p.z;
                for (int e = 0; e < n; ++e)
                {
                    float t;
                    // The test ignores height. A vertex at a polygon corner lies on two edges and
                    // gets two bits; with at most six edges, the bits fit in a byte.
                    if (DistancePointSegmentXZ(&p.x, verts + 3 * poly.verts[e], verts + 3 * poly.verts[(e + 1) % n], t) < 1e-4f)
                        bits[j] |= uint8_t(1 << e);
                }
            }
            for (size_t t = 0; t + 2 < m->triangles.size(); t += 3)
            {
                const uint16_t j0 = m->triangles[t], j1 = m->triangles[t + 1], j2 = m->triangles[t + 2];
                NavMeshDetailTri& tri = detailTris[triBase + t / 3];
                // Detail indices 0 to n - 1 mean the polygon's corners, so the mesh's own vertices
                // start at n. In a pentagon, mesh vertex 2 becomes index 7.
                tri.v[0] = uint16_t(j0 + n), tri.v[1] = uint16_t(j1 + n), tri.v[2] = uint16_t(j2 + n);
                // Two vertices that share a bit lie on the same polygon edge, so the triangle side
                // between them is on the outline. Bits 3 and 6 share bit 2, which is edge 1.
                tri.edgeFlags = uint16_t(((bits[j0] & bits[j1]) ? 1 : 0) | ((bits[j1] & bits[j2]) ? 4 : 0) | ((bits[j2] & bits[j0]) ? 0x10 : 0));
            }
            vertBase += uint32_t(m->vertices.size()), triBase += uint32_t(m->triangles.size() / 3);
        }
        else
            triBase = WriteFanDetail(out, detailTris, triBase, poly.vertCount);
    }
    header.polyCount = int32_t(P), header.vertCount = int32_t(V), header.detailMeshCount = int32_t(P);
    // The new blob has no section for tree nodes, so the baked node count must not survive in the
    // copied header.
    header.detailVertCount = int32_t(DV), header.detailTriCount = int32_t(DT), header.bvNodeCount = 0;
    std::memcpy(blob, &header, sizeof(header));
    outSize = uint32_t(size);
    return blob;
}

// The outputs are cleared first and set only when a blob was written. kCarveTileCarved with a null
// blob means that no polygon is left, so callers have to test the pointer as well as the status.
int32_t CarveTile(void** outBlob, uint32_t* outBlobSize, const void* bakedBlob, size_t bakedBlobSize, int shapeCount, const CarveShape* shapes,
                  float agentHeight, float agentRadius, float tileSize)
{
    *outBlob = nullptr;
    *outBlobSize = 0;
    if (shapeCount <= 0)
        return kCarveTileUnchanged;
    // The whole blob is checked (magic, version, the size its header gives, every index) before any
    // section is read.
    NavMeshTileLayout layout;
    if (bakedBlob == nullptr || !NavMeshStatusSucceeded(CheckNavMeshTileData(bakedBlob, bakedBlobSize, layout)))
        return kCarveTileInvalid;
    const unsigned char* bytes = static_cast<const unsigned char*>(bakedBlob);
    CarveTileView tile;
    tile.header = reinterpret_cast<const NavMeshTileHeader*>(bytes);
    tile.verts = reinterpret_cast<const float*>(bytes + layout.verts);
    tile.polys = reinterpret_cast<const NavMeshPolygon*>(bytes + layout.polys);
    tile.detailMeshes = reinterpret_cast<const NavMeshDetailMesh*>(bytes + layout.detailMeshes);
    tile.detailVerts = reinterpret_cast<const float*>(bytes + layout.detailVerts);
    tile.detailTris = reinterpret_cast<const NavMeshDetailTri*>(bytes + layout.detailTris);
    const NavMeshTileHeader& h = *tile.header;
    // Working from the centre keeps the numbers small and the floats precise: bounds of 1000 and
    // 1016 give 1008, and positions then stay within 8 of zero.
    const Vector3f c((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f, (h.bmin[2] + h.bmax[2]) * 0.5f);
    const float tol = tileSize * 0.00006103515625f;
    // Coordinates so far out that plane products could overflow are not carved: the tile stays.
    const auto sane = [](const Vector3f& v) { return std::fabs(v.x) < 1e15f && std::fabs(v.y) < 1e15f && std::fabs(v.z) < 1e15f; };
    // The comparisons are phrased so that NaN fails them too, which is why tol and tileSize are
    // tested through a negation.
    if (!sane(Vector3f(h.bmin[0], h.bmin[1], h.bmin[2])) || !sane(Vector3f(h.bmax[0], h.bmax[1], h.bmax[2])) || !(tol > 0.0f) || !(tileSize < 1e15f))
        return kCarveTileKept;
    for (int v = 0; v < h.vertCount + h.detailVertCount; ++v)
    {
        const float* p = v < h.vertCount ? tile.verts + 3 * v : tile.detailVerts + 3 * (v - h.vertCount);
        if (!sane(Vector3f(p[0], p[1], p[2]) - c))
            return kCarveTileKept;
    }

    TileSurfaceIndex surface;
    BuildTileSurfaceIndex(surface, tile, c);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    dynamic_array<Plane> planes(kMemTempAlloc);
    planes.reserve(32);
    const Vector3f grow(1.415f * agentRadius, 1.415f * agentHeight, 1.415f * agentRadius);
    for (int s = 0; s < shapeCount; ++s)
    {
        const CarveShape& shape = shapes[s];
        // An unusable shape is passed over alone, and the others still carve.
        if (!sane(shape.centre - c) || !sane(shape.extents) || !sane(shape.boundsMin - c) || !sane(shape.boundsMax - c))
            continue;
        bool built = false;
        if (shape.kind == 0)
            built = BuildCapsuleCarveVolume(planes, shape, c, agentHeight, agentRadius);
        else if (shape.kind == 1)
            built = BuildBoxCarveVolume(planes, shape, c, agentHeight, agentRadius);
        if (!built)
            continue;
        // The box reaches below the shape but not above it, since an obstacle overhead also blocks
        // the floor under it. With an agent height of 2 and a shape from y 3 to 4, the box spans
        // 0.17 to 4 and includes a floor at y 1.
        const Vector3f boxMin = shape.boundsMin - c - grow;
        const Vector3f boxMax = shape.boundsMax - c + Vector3f(grow.x, 0.0f, grow.z);
        BuildCarveHulls(hulls, planes, boxMin, boxMax, surface, tile);
    }
    CarveMeshBuilder builder(tol);
    builder.vertices.reserve(size_t(h.vertCount));
    builder.polygons.reserve(size_t(h.polyCount));
    // Vertices go in one for one and in baked order, because the polygons below take over the
    // baked corner indices unchanged.
    for (int v = 0; v < h.vertCount; ++v)
        builder.weld.AddVertex(Vector3f(tile.verts[3 * v], tile.verts[3 * v + 1], tile.verts[3 * v + 2]) - c);
    for (int i = 0; i < h.polyCount; ++i)
    {
        CarvePolygon poly = {};
        poly.vertCount = tile.polys[i].vertCount;
        for (int k = 0; k < poly.vertCount; ++k)
            poly.verts[k] = tile.polys[i].verts[k];
        builder.polygons.push_back(poly);
        // sources has to grow together with polygons: the later stages use it to find the baked
        // area, detail and surface of a polygon.
        builder.sources.push_back(i);
    }
    if (!CarvePolygons(builder, hulls))
        return kCarveTileUnchanged;
    // The flag is tested here and again after the clean-up, so an incomplete mesh is neither
    // processed further nor written.
    if (builder.overflow)
        return kCarveTileKept;
    if (builder.polygons.empty())
        return kCarveTileCarved;
    ProjectCarvedVertices(builder, surface);
    CleanUpCarvedMesh(builder);
    if (builder.overflow)
        return kCarveTileKept;
    if (builder.polygons.empty())
        return kCarveTileCarved;
    dynamic_array<CarvedDetailMesh*> details(builder.polygons.size(), nullptr, kMemTempAlloc);
    BuildCarvedDetailMeshes(details, builder, surface, c, tol);
    bool tooLarge = false;
    // Corner indices are shifted by up to 6 in the writer and must still fit in 16 bits: the
    // largest mesh let through has 65,528 vertices, so its last index is at most 65,527 + 6 =
    // 65,533. The triangle count is stored in 16 bits as well.
    for (const CarvedDetailMesh* d : details)
        tooLarge = tooLarge || (d != nullptr && (d->vertices.size() >= 0xFFFF - 6 || d->triangles.size() / 3 >= 0xFFFF));
    uint32_t size = 0;
    void* blob = tooLarge ? nullptr : WriteCarvedTile(size, builder, details, tile, c);
    // The meshes were built by placement new in temporary memory, so each needs its destructor
    // call before the memory goes back. This runs before the blob is tested, so a failed write
    // frees them too.
    for (CarvedDetailMesh* d : details)
        if (d != nullptr)
        {
            d->~CarvedDetailMesh();
            NavMeshFreeTemp(d);
        }
    if (blob == nullptr)
        return kCarveTileKept;  // the hook gave no memory: the tile stays as it is
    *outBlob = blob;
    *outBlobSize = size;
    return kCarveTileCarved;
}
