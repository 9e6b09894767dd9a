/*
 * Builds tile blobs for the tests in the stored layout: header, vertices, polygons, detail meshes,
 * detail vertices, detail triangles and tree nodes. WriteNavMeshTile works out counts and bounds
 * first, because the tree is quantised against them, and copies the header into its reserved place
 * last. SquareTile supplies the usual one-polygon input, and CopyToNavMeshMemory moves a finished
 * blob into memory a mesh can own.
 */
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TileBlob WriteNavMeshTile(const TileWriterInput& in)
{
    NavMeshTileHeader h = {};
    h.magic = kNavMeshMagic;
    h.version = kNavMeshVersion;
    h.x = in.x;
    h.y = in.y;
    h.polyCount = int32_t(in.polys.size());
    h.vertCount = int32_t(in.verts.size() / 3);
    h.detailMeshCount = h.polyCount;
    for (const TileWriterPoly& p : in.polys)
    {
        h.detailVertCount += int32_t(p.detailVerts.size() / 3);
        // A fan over n corners has n - 2 triangles, so polygons need at least three corners.
        h.detailTriCount += int32_t(p.verts.size()) - 2;
    }
    // A root, one leaf per polygon and a spare node: 3 nodes for a single polygon.
    h.bvNodeCount = in.tree && h.polyCount > 0 ? h.polyCount + 2 : 0;
    for (int a = 0; a < 3; ++a)
    {
        h.bmin[a] = in.verts.empty() ? 0.0f : in.verts[a];
        h.bmax[a] = h.bmin[a];
    }
    // Detail vertices are left out, so a bulge above the corners does not raise the bounds.
    for (size_t v = 0; v < in.verts.size(); v += 3)
        for (int a = 0; a < 3; ++a)
        {
            h.bmin[a] = std::min(h.bmin[a], in.verts[v + a]);
            h.bmax[a] = std::max(h.bmax[a], in.verts[v + a]);
        }
    h.bvQuantFactor = in.quantFactor;

    std::vector<unsigned char> bytes(sizeof(h));
    auto append = [&bytes](const void* p, size_t n) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    };
    append(in.verts.data(), in.verts.size() * sizeof(float));
    for (const TileWriterPoly& p : in.polys)
    {
        NavMeshPolygon poly = {};
        for (size_t i = 0; i < p.verts.size(); ++i)
        {
            poly.verts[i] = p.verts[i];
            // Edges without an entry get 0, which means no neighbour.
            poly.neis[i] = i < p.neis.size() ? p.neis[i] : 0;
        }
        poly.vertCount = uint8_t(p.verts.size());
        poly.area = p.area;
        // One bit per area: area 3 gives flag 8.
        poly.flags = 1u << p.area;
        append(&poly, sizeof(poly));
    }
    uint32_t vertBase = 0, triBase = 0;
    for (const TileWriterPoly& p : in.polys)
    {
        NavMeshDetailMesh dm = {vertBase, triBase, uint16_t(p.detailVerts.size() / 3), uint16_t(p.verts.size() - 2)};
        append(&dm, sizeof(dm));
        vertBase += dm.vertCount;
        triBase += dm.triCount;
    }
    for (const TileWriterPoly& p : in.polys)
        append(p.detailVerts.data(), p.detailVerts.size() * sizeof(float));
    for (const TileWriterPoly& p : in.polys)
    {
        const int n = int(p.verts.size());
        for (int i = 2; i < n; ++i)
        {
            // The fan starts at corner 0. The edge from i - 1 to i is always an outer one (4); the
            // first triangle adds edge 0 to 1, the last the closing edge. A square gets 5 and
            // 0x14.
            NavMeshDetailTri t = {{0, uint16_t(i - 1), uint16_t(i)}, 4};
            if (i == 2)
                t.edgeFlags |= 1;
            if (i == n - 1)
                t.edgeFlags |= 0x10;
            append(&t, sizeof(t));
        }
    }
    if (h.bvNodeCount > 0)
    {
        auto quantise = [&](const float* lo, const float* hi, NavMeshBVNode& node) {
            for (int a = 0; a < 3; ++a)
            {
                // Rounds outwards so the stored box never shrinks: at factor 8, 0.1 to 0.3 becomes
                // 0 to 3.
                node.bmin[a] = uint16_t(std::clamp(std::floor((lo[a] - h.bmin[a]) * h.bvQuantFactor), 0.0f, 65535.0f));
                node.bmax[a] = uint16_t(std::clamp(std::ceil((hi[a] - h.bmin[a]) * h.bvQuantFactor), 0.0f, 65535.0f));
            }
        };
        NavMeshBVNode root = {};
        quantise(h.bmin, h.bmax, root);
        // A negative index is a skip count, here over the root and all leaves to the spare node.
        // Leaves hold their polygon index instead.
        root.i = -(h.polyCount + 1);
        append(&root, sizeof(root));
        for (int i = 0; i < h.polyCount; ++i)
        {
            const TileWriterPoly& p = in.polys[size_t(i)];
            float lo[3], hi[3];
            for (int a = 0; a < 3; ++a)
                lo[a] = hi[a] = in.verts[p.verts[0] * 3 + a];
            for (uint16_t v : p.verts)
                for (int a = 0; a < 3; ++a)
                {
                    lo[a] = std::min(lo[a], in.verts[v * 3 + a]);
                    hi[a] = std::max(hi[a], in.verts[v * 3 + a]);
                }
            NavMeshBVNode leaf = {};
            quantise(lo, hi, leaf);
            leaf.i = i;
            append(&leaf, sizeof(leaf));
        }
        NavMeshBVNode spare = {};
        append(&spare, sizeof(spare));
    }
    std::memcpy(bytes.data(), &h, sizeof(h));
    TileBlob blob;
    blob.size = int32_t(bytes.size());
    // Rounds up to whole words and adds one: 228 bytes give 58 words.
    blob.words.resize((bytes.size() + 3) / 4 + 1);
    std::memcpy(blob.words.data(), bytes.data(), bytes.size());
    return blob;
}

TileWriterInput SquareTile(int32_t x, int32_t y, float size, float h)
{
    TileWriterInput in;
    in.x = x;
    in.y = y;
    // Adjacent tiles compute their common border from the same product, so the coordinates match
    // exactly.
    const float x0 = float(x) * size, x1 = float(x + 1) * size;
    const float z0 = float(y) * size, z1 = float(y + 1) * size;
    in.verts = {x0, h, z0, x0, h, z1, x1, h, z1, x1, h, z0};
    TileWriterPoly p;
    p.verts = {0, 1, 2, 3};
    // Edges in corner order face smaller x, larger z, larger x and smaller z.
    p.neis = {uint16_t(kNavMeshExternalLink | 4), uint16_t(kNavMeshExternalLink | 2), uint16_t(kNavMeshExternalLink | 0),
              uint16_t(kNavMeshExternalLink | 6)};
    in.polys.push_back(p);
    return in;
}

// Returns null if the allocation fails; otherwise the block belongs to the caller until a mesh
// takes it over.
unsigned char* CopyToNavMeshMemory(TileBlob& blob)
{
    unsigned char* copy = static_cast<unsigned char*>(NavMeshAlloc(size_t(blob.size)));
    if (copy != nullptr)
        std::memcpy(copy, blob.data(), size_t(blob.size));
    return copy;
}
