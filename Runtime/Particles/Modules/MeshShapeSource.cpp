// The shape module's mesh sources: a mesh asset or the mesh a MeshRenderer draws, turned into
// area-sorted emission triangles with their sub-meshes' material colours, and one particle placed
// at a vertex, on an edge or inside a triangle (chosen by area).
#include "Particles/Modules/ShapeModule.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Math/Geometry/Stripifier.h"
#include "Math/RandomDistributions.h"
#include "Renderers/CpuSkinning.h"
#include "Shaders/Materials/Material.h"

#include <algorithm>
#include <cmath>

namespace
{
// Format and dimension must match exactly because FloatsAt reinterprets the raw bytes: a channel
// of another format or width is refused instead of being misread.
bool HasFloatChannel(const VertexData& v, int channel, int dimension)
{
    return v.HasChannel(channel) && v.GetChannel(channel).format == kVertexFormatFloat && v.GetChannel(channel).dimension == dimension;
}

// Checks nothing itself. The caller must have confirmed the channel with HasFloatChannel and kept
// the vertex below the vertex count. Stepping by stride allows for interleaved attributes.
const float* FloatsAt(const VertexData& v, int channel, uint32_t vertex)
{
    return reinterpret_cast<const float*>(v.GetChannelPointer(channel) + size_t(v.GetChannelStride(channel)) * vertex);
}

// The sub-mesh's material colour: "_Color", else "_TintColor", else white.
ColorRGBA32 MaterialColor(Renderer* renderer, size_t subMesh)
{
    ColorRGBA32 white(255, 255, 255, 255);
    // A mesh can have more sub-meshes than its renderer has materials; the surplus ones take the
    // white fallback.
    if (renderer == nullptr || subMesh >= size_t(renderer->GetMaterialCount()))
        return white;
    Material* material = renderer->GetMaterial(int(subMesh));
    if (material == nullptr)
        return white;
    // Static, so the property names are constructed on the first call and reused for every later
    // sub-mesh.
    static const Tinctor::FastPropertyName kColor("_Color"), kTintColor("_TintColor");
    ColorRGBA32 out = white;
    if (material->HasProperty(kColor))
        out.FromColorRGBAf(material->GetColor(kColor));
    else if (material->HasProperty(kTintColor))
        out.FromColorRGBAf(material->GetColor(kTintColor));
    return out;
}
}  // namespace

// One unusable sub-mesh, with indices outside the buffer or a topology other than triangles or
// strips, rejects the whole mesh and leaves the list empty. A true result can also come with an
// empty list, for instance when the mesh has no sub-meshes, so callers must check the triangle
// count too.
bool ShapeModule::BuildEmissionTriangles(const SharedMeshData& data, Renderer* renderer)
{
    triangles.resize_uninitialized(0);
    totalArea = 0.0f;
    const VertexData& v = data.m_VertexData;
    if (v.GetDataPtr() == nullptr || !HasFloatChannel(v, kShaderChannelVertex, 3))
        return false;
    const uint32_t vertexCount = v.GetVertexCount();
    const uint16_t* all = data.GetIndices();
    const size_t available = data.GetIndexCount();
    dynamic_array<uint16_t> list(kMemTempAlloc);
    const size_t subMeshes = data.m_SubMeshes.size();
    // A negative index is raised to 0 before the cast, since size_t would turn it into a huge
    // number that matches no sub-mesh.
    const size_t only = m_UseMeshMaterialIndex ? size_t(std::max(m_MeshMaterialIndex, 0)) : 0;
    for (size_t s = 0; s < subMeshes; ++s)
    {
        if (m_UseMeshMaterialIndex && s != only)
            continue;
        const SubMesh& sub = data.m_SubMeshes[s];
        // firstByte counts bytes and the indices are 16 bits wide, so byte 12 is index 6.
        const size_t first = sub.firstByte / 2, n = sub.indexCount;
        // Compared by subtraction so that a large first plus n cannot wrap around; the test on
        // first keeps the subtraction valid. With 300 indices available, first 290 and n 12 fail
        // because only 10 remain.
        if (all == nullptr || first > available || n > available - first)
        {
            triangles.resize_uninitialized(0);
            return false;
        }
        list.resize_uninitialized(0);
        // A list is cut to whole triangles (10 indices give 9), while a strip is expanded so that
        // the loop below sees plain triples in both cases.
        if (sub.topology == kPrimitiveTriangles)
            list.insert(list.end(), all + first, all + first + n / 3 * 3);
        else if (sub.topology == kPrimitiveTriangleStrip)
            Destripify(all + first, n, list);
        else
        {
            triangles.resize_uninitialized(0);
            return false;
        }
        const ColorRGBA32 color = m_UseMeshColors && (type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer)
                                      ? MaterialColor(renderer, s)
                                      : ColorRGBA32(255, 255, 255, 255);
        for (size_t t = 0; t + 2 < list.size(); t += 3)
        {
            const uint16_t i0 = list[t], i1 = list[t + 1], i2 = list[t + 2];
            // A triangle naming a vertex the mesh does not have is dropped.
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                continue;
            const float* a = FloatsAt(v, kShaderChannelVertex, i0);
            const float* b = FloatsAt(v, kShaderChannelVertex, i1);
            const float* c = FloatsAt(v, kShaderChannelVertex, i2);
            const Vector3f e1(b[0] - a[0], b[1] - a[1], b[2] - a[2]), e2(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
            EmissionTriangle tri;
            tri.color = color;
            // Half the length of the edges' cross product: edges (2,0,0) and (0,3,0) give (0,0,6)
            // and area 3. Triangles of zero area are kept, and vertex placement can still pick
            // them.
            tri.area = Magnitude(Cross(e1, e2)) * 0.5f;
            tri.index0 = i0;
            tri.index1 = i1;
            tri.index2 = i2;
            triangles.push_back(tri);
            totalArea += tri.area;
        }
    }
    // Largest first, so the running sum in SampleMesh usually reaches its target after few
    // triangles.
    std::sort(triangles.begin(), triangles.end(), [](const EmissionTriangle& x, const EmissionTriangle& y) { return x.area > y.area; });
    return true;
}

// Returns null when the mesh, bones, bind poses or weights cannot give a pose, and the Skinned
// methods then use the unskinned values. The caller owns the result and must hand it to
// SkinMeshInfo::Release. Passing the system's world-to-local matrix as root puts skinned vertices
// into the system's space.
SkinMeshInfo* PrepareSkinCustom(SkinnedMeshRenderer& renderer, const Matrix4x4f& root)
{
    Mesh* mesh = renderer.GetMesh();
    const int n = renderer.GetBindposeCount();
    if (mesh == nullptr || n <= 0 || renderer.GetBones().empty() || mesh->GetBoneWeights() == nullptr || !mesh->VerifyBoneIndices(n))
        return nullptr;
    SkinMeshInfo* info = SkinMeshInfo::Allocate(n, 0, false);
    info->boneCount = n;
    info->vertexCount = int(mesh->GetVertexCount());
    info->bonesPerVertex = renderer.GetBonesPerVertexCount();
    info->influences = mesh->GetSkinInfluence(info->bonesPerVertex);
    // The block is already allocated here, so this failure has to release it, unlike the early
    // return above.
    if (info->influences == nullptr || !renderer.CalculateSkinningMatrices(root, info->skinningMatrices, n))
    {
        SkinMeshInfo::Release(info);
        return nullptr;
    }
    return info;
}

namespace
{
// The vertex's blended bone matrix; false when the pose does not reach the vertex.
bool VertexSkinMatrix(const SkinMeshInfo* info, uint32_t vertex, Matrix4x4f& m)
{
    if (info == nullptr || int(vertex) >= info->vertexCount)
        return false;
    // Bytes per vertex in the influence array, which must match the layout chosen by
    // bonesPerVertex: 4 for one bone, 16 for two, 32 otherwise. With two bones, vertex 10 starts
    // at byte 160.
    const size_t stride = info->bonesPerVertex == 1 ? 4 : (info->bonesPerVertex == 2 ? 16 : 32);
    WeightedBoneMatrix(m, info->bonesPerVertex, info->skinningMatrices, static_cast<const uint8_t*>(info->influences) + stride * vertex);
    return true;
}
}  // namespace

Vector3f ShapeModule::SkinnedPosition(uint32_t vertex, const Vector3f& p) const
{
    Matrix4x4f m;
    return VertexSkinMatrix(skinInfo, vertex, m) ? m.MultiplyPoint3(p) : p;
}

Vector3f ShapeModule::SkinnedNormal(uint32_t vertex, const Vector3f& n) const
{
    Matrix4x4f m;
    // MultiplyVector3 leaves out the translation, which must not affect a direction. Nothing
    // renormalises the result, so bone scale carries into its length.
    return VertexSkinMatrix(skinInfo, vertex, m) ? m.MultiplyVector3(n) : n;
}

// Splits the work by cost: a skinned pose is prepared anew on each call, while the triangles are
// rebuilt only when the shared mesh block changes.
void ShapeModule::AcquireMeshData(const Matrix4x4f& worldToLocal)
{
    if (!IsMeshType())
        return;
    Mesh* mesh = nullptr;
    Renderer* renderer = nullptr;
    SkinnedMeshRenderer* skinned = nullptr;
    if (type == kShapeMesh)
        mesh = m_Mesh;
    else if (type == kShapeMeshRenderer)
    {
        MeshRenderer* meshRenderer = m_MeshRenderer;
        renderer = meshRenderer;
        mesh = meshRenderer != nullptr ? static_cast<Mesh*>(meshRenderer->GetSharedMesh()) : nullptr;
    }
    else
    {
        skinned = m_SkinnedMeshRenderer;
        renderer = skinned;
        mesh = skinned != nullptr ? skinned->GetMesh() : nullptr;
    }
    // The previous step's pose is done with (no job of the system runs now).
    SkinMeshInfo::Release(skinInfo);
    skinInfo = nullptr;
    if (mesh == nullptr)
    {
        ReleaseMeshData();
        meshBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    SharedMeshData* current = mesh->AcquireSharedMeshData();
    // The module already holds a reference to this block, so the one just acquired is given back
    // at once. That held reference also keeps the old block alive, so a new block cannot appear at
    // the same address and pass for unchanged.
    if (current == meshData)
    {
        current->Release();
        if (skinned != nullptr)
            skinInfo = PrepareSkinCustom(*skinned, worldToLocal);
        return;
    }
    // A new source or edited geometry (edits make a new block): the triangles are built again.
    ReleaseMeshData();
    // Takes over the acquired reference; ReleaseMeshData gives it back.
    meshData = current;
    meshBounds = mesh->GetLocalAABB();
    // With three sub-meshes an index of 7 becomes 2; with none it becomes 0. This must precede the
    // build, which reads the index.
    if (m_MeshMaterialIndex >= int32_t(current->m_SubMeshes.size()))
        m_MeshMaterialIndex = std::max(int32_t(current->m_SubMeshes.size()) - 1, 0);
    // On failure the block stays held with no triangles, so the same unusable mesh is not built
    // again on the next call.
    if (!BuildEmissionTriangles(*current, renderer))
        triangles.resize_uninitialized(0);
    if (skinned != nullptr)
        skinInfo = PrepareSkinCustom(*skinned, worldToLocal);
}

void ShapeModule::ReleaseMeshData()
{
    // Pointers are cleared after release, so calling this twice in a row does no harm.
    SkinMeshInfo::Release(skinInfo);
    skinInfo = nullptr;
    if (meshData != nullptr)
        meshData->Release();
    meshData = nullptr;
    triangles.resize_uninitialized(0);
    totalArea = 0.0f;
}

// Needs meshData set and at least one triangle, as both are used unchecked. placementMode 0 picks
// a vertex, 1 a point on an edge, and other values a point inside a triangle.
void ShapeModule::SampleMesh(Vector3f& position, Vector3f& normal, ColorRGBA32& color, bool& hasColor)
{
    const VertexData& v = meshData->m_VertexData;
    const bool normals = HasFloatChannel(v, kShaderChannelNormal, 3);
    const bool colors = m_UseMeshColors && v.HasChannel(kShaderChannelColor) && v.GetChannel(kShaderChannelColor).format == kVertexFormatColor;
    // A skinned source's vertices in the pose of this step, in the system's space.
    auto positionOf = [this, &v](uint32_t i) {
        const float* p = FloatsAt(v, kShaderChannelVertex, i);
        return SkinnedPosition(i, Vector3f(p[0], p[1], p[2]));
    };
    auto normalOf = [this, &v, normals](uint32_t i) {
        // Without usable normals the zero vector makes the normal offset below move nothing.
        if (!normals)
            return Vector3f(0, 0, 0);
        const float* n = FloatsAt(v, kShaderChannelNormal, i);
        return SkinnedNormal(i, Vector3f(n[0], n[1], n[2]));
    };
    auto colorBytes = [&v](uint32_t i) {
        return v.GetChannelPointer(kShaderChannelColor) + size_t(v.GetChannelStride(kShaderChannelColor)) * i;
    };
    const size_t count = triangles.size();
    if (placementMode == 0)
    {
        // One draw picks triangle and corner together: k = 7 is triangle 2, corner index1. Area
        // plays no part, and a vertex shared by several triangles is picked more often.
        const int k = RandomRangedInt(random, 0, int(3 * count));
        const EmissionTriangle& t = triangles[size_t(k) / 3];
        const uint32_t index = (k % 3) == 0 ? t.index0 : ((k % 3) == 1 ? t.index1 : t.index2);
        normal = normalOf(index);
        position = positionOf(index) + normal * m_MeshNormalOffset;
        if (colors)
        {
            const uint8_t* c = colorBytes(index);
            color = ColorRGBA32(c[0], c[1], c[2], c[3]);
        }
        else
            color = t.color;
        hasColor = true;
        return;
    }
    // Picks a triangle in proportion to its area. With areas 6, 3 and 1 and a target of 7, the
    // sums run 6, 9 and the second triangle is chosen.
    const float target = (1.0f - random.GetFloat()) * totalArea;
    // Stays at the largest triangle if rounding keeps the sum below the target, which can happen
    // because totalArea was added up in the order before sorting.
    size_t chosen = 0;
    float sum = 0.0f;
    for (size_t k = 0; k < count; ++k)
    {
        sum += triangles[k].area;
        if (sum >= target)
        {
            chosen = k;
            break;
        }
    }
    const EmissionTriangle& t = triangles[chosen];
    float b0 = random.GetFloat(), b1 = random.GetFloat();
    // Folds the outer half of the unit square back into the triangle, keeping the spread even: 0.7
    // and 0.6 become 0.3 and 0.4, leaving 0.3 for the third weight.
    if (b0 + b1 > 1.0f)
    {
        b0 = 1.0f - b0;
        b1 = 1.0f - b1;
    }
    float w[3] = {b0, b1, 1.0f - b0 - b1};
    if (placementMode == 1)
    {
        const int edge = RandomRangedInt(random, 0, 3);
        // Moves the point onto the edge opposite one corner by sharing that corner's weight
        // between the other two. Weights 0.2, 0.3, 0.5 with edge 0 become 0, 0.4, 0.6, which still
        // add up to 1.
        const float half = w[edge] * 0.5f;
        w[(edge + 1) % 3] += half;
        w[(edge + 2) % 3] += half;
        w[edge] = 0.0f;
    }
    const uint32_t idx[3] = {t.index0, t.index1, t.index2};
    position = positionOf(idx[0]) * w[0] + positionOf(idx[1]) * w[1] + positionOf(idx[2]) * w[2];
    // The blend is not renormalised: where corner normals differ it is shorter than they are, and
    // the offset below shrinks with it.
    normal = normalOf(idx[0]) * w[0] + normalOf(idx[1]) * w[1] + normalOf(idx[2]) * w[2];
    position += normal * m_MeshNormalOffset;
    if (colors)
    {
        float c[4] = {0, 0, 0, 0};
        for (int k = 0; k < 3; ++k)
        {
            const uint8_t* bytes = colorBytes(idx[k]);
            for (int ch = 0; ch < 4; ++ch)
                c[ch] += bytes[ch] / 255.0f * w[k];
        }
        color.FromColorRGBAf(ColorRGBAf(c[0], c[1], c[2], c[3]));
    }
    else
        color = t.color;
    hasColor = true;
}
