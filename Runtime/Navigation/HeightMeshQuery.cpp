/*
 * Finds the ground under a point as the highest surface strictly below a raised probe.
 * SampleHeight lifts the point by the vertical offset, takes the best triangle from HighestBelow
 * and the best terrain from the installed sampler, and keeps whichever is nearer below the probe.
 * Meshes are tested over a small square around the point, terrains at the point itself. Surfaces
 * are kept as borrowed pointers, so the lists given to AddSurface must stay alive until the
 * surface is removed or replaced.
 */
#include "Navigation/HeightMeshQuery.h"

#include "Navigation/Mesh/NavMeshGeometry.h"

#include <cmath>
#include <limits>

void HeightMeshQuery::SetSampling(float verticalOffset, float halfSize)
{
    m_VerticalOffset = verticalOffset;
    // The square needs some width, as clipping to one of no size would leave no polygon and miss
    // every triangle. A NaN fails the comparison too and becomes 0.001.
    m_HalfSize = halfSize > 0.001f ? halfSize : 0.001f;
}

void HeightMeshQuery::AddSurface(int32_t surfaceId, const std::vector<HeightMeshData>* heightMeshes,
                                 const std::vector<HeightmapData>* heightmaps)
{
    const bool noMeshes = heightMeshes == nullptr || heightMeshes->empty();
    const bool noMaps = heightmaps == nullptr || heightmaps->empty();
    // A surface with nothing to sample is not stored, and an entry already held under the same id
    // then stays as it was.
    if (noMeshes && noMaps)
        return;
    m_Surfaces[surfaceId] = Entry{heightMeshes, heightmaps};
}

namespace
{
// A plane that only touches a polygon yields its touching points more than once; repeated points
// are dropped so that a triangle touching the square along an edge or at a corner counts as missed.
int DropRepeatedPoints(float* points, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const float* p = &points[i * 3];
        if (kept > 0 && p[0] == points[(kept - 1) * 3] && p[1] == points[(kept - 1) * 3 + 1] &&
            p[2] == points[(kept - 1) * 3 + 2])
            continue;
        for (int k = 0; k < 3; ++k)
            points[kept * 3 + k] = p[k];
        ++kept;
    }
    // The polygon is closed, so its last points are also compared with the first.
    while (kept > 1 && points[0] == points[(kept - 1) * 3] && points[1] == points[(kept - 1) * 3 + 1] &&
           points[2] == points[(kept - 1) * 3 + 2])
        --kept;
    return kept;
}

// The highest y of a triangle clipped to the square; false when less than a polygon is left.
bool ClippedTriangleTop(const float* a, const float* b, const float* c, const float* probe, float s, float& top)
{
    // Three vertices grow by at most one per plane, to seven after four planes, so twelve are
    // enough.
    float bufferA[12 * 3], bufferB[12 * 3];
    for (int k = 0; k < 3; ++k)
        bufferA[k] = a[k], bufferA[3 + k] = b[k], bufferA[6 + k] = c[k];
    int count = 3;
    // x >= px - s, x <= px + s, z >= pz - s, z <= pz + s.
    const float normals[4][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    // A point is kept where normal · point + offset >= 0. For px = 5 and s = 1 the first offset is
    // -4, so x = 4 gives 0 and is just kept.
    const float offsets[4] = {-(probe[0] - s), probe[0] + s, -(probe[2] - s), probe[2] + s};
    float* in = bufferA;
    float* out = bufferB;
    for (int p = 0; p < 4; ++p)
    {
        count = DropRepeatedPoints(out, ClipPolygonByPlane(in, count, normals[p], offsets[p], out));
        if (count < 3)
            return false;
        // After the swap, in holds the latest result, which is why the heights are read from it
        // after the loop.
        float* swap = in;
        in = out;
        out = swap;
    }
    top = in[1];
    for (int i = 1; i < count; ++i)
        top = in[i * 3 + 1] > top ? in[i * 3 + 1] : top;
    return true;
}
} // namespace

// best starts at minus infinity and rises with each hit, so it also prunes boxes that lie wholly
// below the height found so far.
bool HeightMeshQuery::HighestBelow(const float* probe, float& best) const
{
    const float s = m_HalfSize;
    const float qy = probe[1];
    best = -std::numeric_limits<float>::infinity();
    auto testTriangle = [&](const HeightMeshData& mesh, size_t t) {
        const size_t vertexCount = mesh.vertices.size() / 3;
        if (t * 3 + 2 >= mesh.indices.size())
            return;
        const int32_t ia = mesh.indices[t * 3], ib = mesh.indices[t * 3 + 1], ic = mesh.indices[t * 3 + 2];
        if (ia < 0 || ib < 0 || ic < 0 || size_t(ia) >= vertexCount || size_t(ib) >= vertexCount ||
            size_t(ic) >= vertexCount)
            return;
        float top;
        // The clipped top itself must be below the probe; a triangle that reaches the probe's
        // height within the square is ignored, even if part of it is lower.
        if (ClippedTriangleTop(&mesh.vertices[size_t(ia) * 3], &mesh.vertices[size_t(ib) * 3],
                               &mesh.vertices[size_t(ic) * 3], probe, s, top) &&
            best < top && top < qy)
            best = top;
    };
    for (const auto& [id, entry] : m_Surfaces)
    {
        if (entry.heightMeshes == nullptr)
            continue;
        for (const HeightMeshData& mesh : *entry.heightMeshes)
        {
            const float* c = mesh.boundsCenter;
            const float* e = mesh.boundsExtent;
            if (c[0] - e[0] > probe[0] + s || c[0] + e[0] < probe[0] - s || c[2] - e[2] > probe[2] + s ||
                c[2] + e[2] < probe[2] - s || c[1] + e[1] < best || c[1] - e[1] > qy)
                continue;
            if (mesh.nodes.empty())
            {
                for (size_t t = 0; t * 3 + 2 < mesh.indices.size(); ++t)
                    testTriangle(mesh, t);
                continue;
            }
            size_t n = 0;
            // Walks the tree without a stack, as each subtree is stored in one run after its root.
            // A missed inner node skips its whole run: i = -5 at index 2 leads on to index 7. Each
            // step is at least 1, so the walk ends.
            while (n < mesh.nodes.size())
            {
                const HeightMeshBVNode& node = mesh.nodes[n];
                const bool overlap = node.min[0] <= probe[0] + s && node.max[0] >= probe[0] - s &&
                                     node.min[2] <= probe[2] + s && node.max[2] >= probe[2] - s &&
                                     node.max[1] >= best && node.min[1] <= qy;
                const bool leaf = node.i >= 0;
                // The sum is taken in 64 bits so that a large n cannot wrap past the triangle
                // limit.
                if (overlap && leaf)
                    for (uint32_t k = 0; k < node.n && uint64_t(node.i) + k < mesh.indices.size() / 3; ++k)
                        testTriangle(mesh, size_t(node.i) + k);
                if (overlap || leaf || node.i == INT32_MIN)
                    ++n;
                else
                    n += size_t(-int64_t(node.i));
            }
        }
    }
    return best > -std::numeric_limits<float>::infinity();
}

bool HeightMeshQuery::SampleHeight(float* inOutPosition) const
{
    if (m_Surfaces.empty())
        return false;
    const float probe[3] = {inOutPosition[0], inOutPosition[1] + m_VerticalOffset, inOutPosition[2]};
    float meshHeight;
    const bool haveMesh = HighestBelow(probe, meshHeight);
    bool haveTerrain = false;
    float terrainHeight = -std::numeric_limits<float>::infinity();
    if (m_Sampler != nullptr)
        for (const auto& [id, entry] : m_Surfaces)
        {
            if (entry.heightmaps == nullptr)
                continue;
            for (const HeightmapData& map : *entry.heightmaps)
            {
                float h;
                if (m_Sampler(map.terrainData, map.position, probe[0], probe[2], h) && terrainHeight < h && h < probe[1])
                {
                    terrainHeight = h;
                    haveTerrain = true;
                }
            }
        }
    // The smaller drop from the probe wins, and a tie goes to the terrain. With the probe at 10,
    // terrain at 7 and mesh at 8, 3 <= 2 fails and the mesh's 8 is used.
    if (haveMesh && haveTerrain)
        inOutPosition[1] = (probe[1] - terrainHeight) <= (probe[1] - meshHeight) ? terrainHeight : meshHeight;
    else if (haveMesh)
        inOutPosition[1] = meshHeight;
    else if (haveTerrain)
        inOutPosition[1] = terrainHeight;
    else
        return false;
    return true;
}
