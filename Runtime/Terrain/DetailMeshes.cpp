// A detail patch's mesh for one render mode: the cells' instance counts turned into scattered
// copies of the prototypes' render data, standing on the heightmap, sized and tinted by noise.
// Every cell seeds the generator from its own coordinates, so a rebuilt patch looks the same.
#include "Terrain/DetailDatabase.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Math/Matrix4x4.h"
#include "Math/PerlinNoise.h"
#include "Math/Quaternion.h"
#include "Math/Vector4.h"
#include "Meshes/Mesh.h"
#include "Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indices are written as uint16_t, so a patch mesh has to stay below 65536 vertices. Both passes
// divide what is left of this cap by a prototype's vertex count and so admit whole instances.
const int kMaximumVertices = 65000;
const int kDetailMeshHideFlags = 61;
const uint32_t kBillboardChannels = 0x9f;  // position, normal, colour, both UVs, tangent
// The same set without bit 0x80, the tangent, which GenerateMesh fills for billboards alone.
const uint32_t kMeshChannels = 0x1f;

// Ordered dither: row x & 7, column y & 7.
const int kDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64},  {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},
    {41, 25, 37, 21, 44, 28, 40, 24}, {3, 51, 15, 63, 2, 50, 14, 62},  {35, 19, 47, 31, 34, 18, 46, 30},
    {11, 59, 7, 55, 10, 58, 6, 54},  {43, 27, 39, 23, 42, 26, 38, 22},
};

// The scaled count gets a per-cell fraction between 0.5/64 and 63.5/64 before truncation, so
// partial densities spread over neighbouring cells instead of rounding alike. With n = 3 and
// density 0.5 the base is 1.5: cell (0,0) adds 0.008 and yields 1, cell (0,1) adds 0.758 and
// yields 2. At density 1 the fraction cannot complete another instance, so the result is min(n,
// limit).
inline int CellInstanceCount(int x, int y, int n, int limit, float density)
{
    if (n <= 0)
        return 0;
    return int((float(kDither[x & 7][y & 7]) - 0.5f) * 0.015625f + float(std::min(n, limit)) * density);
}

// Empty vertices mean the prototype has nothing to draw. Filtering it here also keeps the
// divisions by vertex count in both passes away from zero.
inline bool PrototypeTakesPart(const DetailPrototype& p, int renderMode) { return p.renderMode == renderMode && !p.vertices.empty(); }

// Adding 1 makes a full instance channel neutral: 255 gives 256 * prototype >> 8, the prototype's
// own value. An instance value of 127 on 160 gives 128 * 160 >> 8 = 80.
inline uint8_t Tint(uint8_t instance, uint8_t prototype) { return uint8_t(((uint32_t(instance) + 1) * prototype) >> 8); }

}  // namespace

// Counting pass for GenerateMesh: it walks the same layers and cells with the same dither, so its
// totals can size the arrays. Both passes must get the same patch, mode and density.
void DetailDatabase::ComputeVertexAndIndexCount(const DetailPatch& patch, int renderMode, float density, int& vertexCount,
                                                int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    const int S = m_PatchSamples;
    const size_t cells = size_t(S) * S;
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const size_t layer = patch.layerIndices[k];
        if (layer >= m_DetailPrototypes.size() || !PrototypeTakesPart(m_DetailPrototypes[layer], renderMode))
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[layer];
        const int pv = int(prototype.vertices.size()), pi = int(prototype.triangles.size());
        // The counts lie in one S * S block per layer, in the order of patch.layerIndices, so the
        // block is found by k and not by the prototype index.
        const uint8_t* counts = patch.numberOfObjects.data() + k * cells;
        long sum = 0;
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x)
            {
                const int n = counts[size_t(y) * S + x];
                sum += CellInstanceCount(x, y, n, n, density);
            }
        // Whole instances that still fit under the cap: with 64990 vertices counted and 4 per
        // instance, 10 / 4 leaves room for 2. The surplus is dropped after the warning.
        const long room = (kMaximumVertices - vertexCount) / pv;
        if (sum > room)
            WarningString("The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try "
                          "decreasing detail density or detail resolution per patch.");
        const long c = std::min(sum, room);
        vertexCount += int(c * pv);
        indexCount += int(c * pi);
    }
}

// Returns a new mesh that the caller has to destroy, or null when the patch is out of range, there
// is no heightmap or nothing would be drawn. Counting first means an empty patch creates no
// object.
Mesh* DetailDatabase::BuildMesh(int px, int py, const Vector3f& terrainSize, int renderMode, float density)
{
    if (px < 0 || py < 0 || px >= m_PatchCount || py >= m_PatchCount || m_Heightmap == nullptr)
        return nullptr;
    int vertexCount = 0, indexCount = 0;
    ComputeVertexAndIndexCount(GetPatch(px, py), renderMode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Mesh* mesh = NewObject<Mesh>(kMemBaseObject);
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kDetailMeshHideFlags);
    GenerateMesh(*mesh, px, py, terrainSize, renderMode, density, vertexCount, indexCount);
    return mesh;
}

void DetailDatabase::GenerateMesh(Mesh& mesh, int px, int py, const Vector3f& terrainSize, int renderMode, float density,
                                  int vertexCount, int indexCount)
{
    const DetailPatch& patch = GetPatch(px, py);
    const int N = m_PatchCount, S = m_PatchSamples;
    const size_t cells = size_t(S) * S;
    const bool billboard = renderMode == kDetailBillboard;
    const bool swapRedBlue = GetGraphicsCapabilities().needsToSwizzleVertexColors;
    // Scratch arrays sized once by the counting pass.
    const size_t vc = size_t(vertexCount);
    dynamic_array<Vector3f> positionArray(vc, kMemTempAlloc), normalArray(vc, kMemTempAlloc);
    dynamic_array<ColorRGBA32> colorArray(vc, kMemTempAlloc);
    dynamic_array<Vector2f> uv0Array(vc, kMemTempAlloc), uv1Array(vc, kMemTempAlloc);
    dynamic_array<Vector4f> tangentArray(billboard ? vc : 0, kMemTempAlloc);
    dynamic_array<uint16_t> indexArray(size_t(indexCount), kMemTempAlloc);
    Vector3f* positions = positionArray.data();
    Vector3f* normals = normalArray.data();
    ColorRGBA32* colors = colorArray.data();
    Vector2f* uv0 = uv0Array.data();
    Vector2f* uv1 = uv1Array.data();
    Vector4f* tangents = tangentArray.data();
    uint16_t* indices = indexArray.data();
    int V = 0, I = 0;
    float maxWidth = 0, maxHeight = 0;
    // Width of one cell in terrain-wide 0 to 1 coordinates: 4 patches of 8 samples give 1/32.
    const float cellStep = 1.0f / float(S * N);
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const size_t layer = patch.layerIndices[k];
        if (layer >= m_DetailPrototypes.size() || !PrototypeTakesPart(m_DetailPrototypes[layer], renderMode))
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[layer];
        const int pv = int(prototype.vertices.size()), pi = int(prototype.triangles.size());
        const uint8_t* counts = patch.numberOfObjects.data() + k * cells;
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x)
            {
                const int n = counts[size_t(y) * S + x];
                if (n <= 0)
                    continue;
                // The seed uses k, the layer's place in this patch, so reordering the patch's
                // layers moves its instances. For N = 4, S = 8, patch (1,2), k = 0 and cell x = 5,
                // y = 3 it is 6 * 1013 + 24 + 5 = 6107. Since density is not part of it, a denser
                // patch keeps its earlier instances and appends to each cell.
                m_Random.SetSeed(uint32_t((py + px * N) * 1013 + int(k) * S * S + y * S + x));
                const int limit = (kMaximumVertices - V) / pv;
                int count = CellInstanceCount(x, y, n, limit, density);
                // Never more than the counting pass made room for.
                count = std::min(count, std::min((vertexCount - V) / pv, (indexCount - I) / std::max(pi, 1)));
                for (int i = 0; i < count; ++i)
                {
                    // The order of the draws is part of the layout: u, then v, then the turn of a
                    // mesh instance. With N = 4, S = 8, px = 1 and x = 2, u starts at 0.25 +
                    // 0.0625 = 0.3125 and the draw adds a share of 1/32.
                    const float u = m_Random.GetFloat() * cellStep + float(px) / float(N) + float(x) / float(N * S);
                    const float v = m_Random.GetFloat() * cellStep + float(py) / float(N) + float(y) / float(N * S);
                    // Positions are relative to the terrain's corner; DetailRenderer adds the
                    // terrain position through its matrix. The height is used as the heightmap
                    // returns it, without terrainSize.y.
                    const Vector3f position(u * terrainSize.x, m_Heightmap->GetInterpolatedHeight(u, v), v * terrainSize.z);
                    // Maps noise of -0.69 to 0 and 0.793 to 1, without clamping. The same t blends
                    // the colour and the size, so instances closer to healthyColor are also closer
                    // to the maximum size.
                    const float t =
                        (PerlinNoise2D(position.x * prototype.noiseSpread, position.z * prototype.noiseSpread) + 0.69f) / 1.483f;
                    ColorRGBA32 tint;
                    const ColorRGBAf& dry = prototype.dryColor;
                    const ColorRGBAf& healthy = prototype.healthyColor;
                    tint.FromColorRGBAf(ColorRGBAf(dry.r * (1.0f - t) + healthy.r * t, dry.g * (1.0f - t) + healthy.g * t,
                                                   dry.b * (1.0f - t) + healthy.b * t, dry.a * (1.0f - t) + healthy.a * t));
                    if (swapRedBlue)
                        std::swap(tint.r, tint.b);
                    for (int j = 0; j < pv; ++j)
                    {
                        const ColorRGBA32& c = prototype.colors[size_t(j)];
                        colors[size_t(V + j)] = ColorRGBA32(Tint(tint.r, c.r), Tint(tint.g, c.g), Tint(tint.b, c.b), Tint(tint.a, c.a));
                        // The second UV set is the instance's place on the terrain, equal for all
                        // its vertices.
                        uv1[size_t(V + j)] = Vector2f(u, v);
                        uv0[size_t(V + j)] = prototype.uvs[size_t(j)];
                    }
                    if (billboard)
                    {
                        // h is the full height but w is half the width, as the corners run from -w
                        // to w. Widths of 1 to 2 at t = 0.5 give w = 0.75, a quad 1.5 wide.
                        const float h = t * (prototype.maxHeight - prototype.minHeight) + prototype.minHeight;
                        const float w = t * (prototype.maxWidth - prototype.minWidth) * 0.5f + prototype.minWidth * 0.5f;
                        maxWidth = std::max(maxWidth, w);
                        maxHeight = std::max(maxHeight, h);
                        const Vector3f normal = m_Heightmap->GetInterpolatedNormal(u, v);
                        // Corner offsets of the quad's four vertices; further vertices sit at the foot.
                        const float corners[4][2] = {{-w, 0}, {-w, h}, {w, h}, {w, 0}};
                        for (int j = 0; j < pv; ++j)
                        {
                            // The vertices of a billboard coincide; its shape exists only in the
                            // tangents' x and y. The corner order has to match the vertex order in
                            // SetQuad, or the UVs and colours land on the wrong corners.
                            positions[size_t(V + j)] = position;
                            normals[size_t(V + j)] = normal;
                            tangents[size_t(V + j)] = j < 4 ? Vector4f(corners[j][0], corners[j][1], 0, 0) : Vector4f(0, 0, 0, 0);
                        }
                    }
                    else
                    {
                        // A quaternion takes half the angle, hence the 0.5: a draw of 0.25 gives
                        // theta = 0.785 and a quarter turn about the vertical axis.
                        const float theta = m_Random.GetFloat() * 6.283185f * 0.5f;
                        const Quaternionf rotation(0, std::sin(theta), 0, std::cos(theta));
                        const float sw = t * prototype.maxWidth + (1.0f - t) * prototype.minWidth;
                        const float sh = (1.0f - t) * prototype.minHeight + t * prototype.maxHeight;
                        Matrix4x4f matrix;
                        matrix.SetTRS(position, rotation, Vector3f(sw, sh, sw));
                        // Grass takes the normal of the ground it stands on for the whole
                        // instance, while other meshes keep their own normals, turned with the
                        // instance but not scaled.
                        const Vector3f terrainNormal =
                            renderMode == kDetailMeshGrass ? m_Heightmap->GetInterpolatedNormal(u, v) : Vector3f(0, 1, 0);
                        for (int j = 0; j < pv; ++j)
                        {
                            positions[size_t(V + j)] = matrix.MultiplyPoint3(prototype.vertices[size_t(j)]);
                            if (renderMode == kDetailMeshGrass)
                                normals[size_t(V + j)] = terrainNormal;
                            else  // a prototype without normals (the quad) faces up
                                normals[size_t(V + j)] = RotateVectorByQuat(
                                    rotation, size_t(j) < prototype.normals.size() ? prototype.normals[size_t(j)] : Vector3f(0, 1, 0));
                        }
                    }
                    // The prototype's indices count from 0, so V shifts them to this instance's
                    // vertices. The vertex cap keeps the sum within 16 bits.
                    for (int j = 0; j < pi; ++j)
                        indices[size_t(I + j)] = uint16_t(prototype.triangles[size_t(j)] + V);
                    I += pi;
                    V += pv;
                }
            }
    }
    mesh.Clear(true);
    mesh.ResizeVertices(size_t(V), billboard ? kBillboardChannels : kMeshChannels);
    mesh.SetVertices(positions, size_t(V));
    mesh.SetNormals(normals, size_t(V));
    mesh.SetColors(colors, size_t(V));
    mesh.SetUv(0, reinterpret_cast<const float*>(uv0), 2, size_t(V));
    mesh.SetUv(1, reinterpret_cast<const float*>(uv1), 2, size_t(V));
    if (billboard)
        mesh.SetTangents(tangents, size_t(V));
    mesh.SetIndicesComplex(indices, uint32_t(I), 0, kPrimitiveTriangles, Mesh::kIndices16Bit);
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
    mesh.RecalculateBounds();
    if (billboard)
    {
        // The vertices sit at each billboard's foot: the box grows by the quads' reach.
        const AABB& box = mesh.GetBounds();
        // A quad's up axis follows the camera, so in a steep view its height stretches sideways.
        // The horizontal margin therefore takes the larger of half width and height.
        const float reach = std::max(maxWidth, maxHeight);
        Vector3f center = box.GetCenter(), extent = box.GetExtent();
        extent.x += reach;
        extent.z += reach;
        // Raising extent and centre by the same half keeps the bottom in place and lifts the top
        // by maxHeight: a box from 0 to 4 with maxHeight 2 becomes 0 to 6.
        extent.y += maxHeight * 0.5f;
        center.y += maxHeight * 0.5f;
        mesh.SetBounds(AABB(center, extent));
    }
}
