// Mesh::CopyTransformed: a transformed copy of another mesh (text meshes placed in local space).

#include "Math/Matrix3x3.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"

#include <cmath>

namespace
{
// Normalised, or zero when the length is 1e-5 or less.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-5f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0.0f, 0.0f, 0.0f);
}

// The transforms below work on raw floats in place, so a channel in another format or with fewer
// components is copied but not transformed.
bool IsFloatChannel(const VertexData& data, int channel, int dimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return data.HasChannel(channel) && info.format == kVertexFormatFloat && info.dimension >= dimension;
}
}  // namespace

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    // Copying onto itself would apply the matrix to the mesh's own data, so it does nothing.
    if (&source == this)
        return;
    // Comes before the references are taken: the writes below must not reach another mesh that
    // shares this data.
    UnshareMeshData();
    SharedMeshData& data = *m_SharedMeshData;
    const SharedMeshData& from = *source.m_SharedMeshData;
    {
        // The new vertices are built aside and swapped in; the old ones go with the temporary at
        // the end of the block.
        VertexData copy(from.m_VertexData, from.m_VertexData.GetChannelMask());
        data.m_VertexData.Swap(copy);
    }
    VertexData& vertices = data.m_VertexData;
    const int count = int(vertices.GetVertexCount());
    if (IsFloatChannel(vertices, kShaderChannelVertex, 3))
    {
        uint8_t* p = vertices.GetChannelPointer(kShaderChannelVertex);
        const size_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        // Input and output are the same memory with the same stride, so other channels interleaved
        // between the positions stay untouched.
        TransformPoints3x4(matrix, reinterpret_cast<const Vector3f*>(p), stride, reinterpret_cast<Vector3f*>(p), stride, count);
    }
    if (IsFloatChannel(vertices, kShaderChannelNormal, 3))
    {
        Matrix3x3f normalMatrix(matrix);
        // The inverse transpose keeps normals perpendicular under uneven scale. It also changes
        // their length, hence the normalising of each result.
        normalMatrix.InvertTranspose();
        uint8_t* p = vertices.GetChannelPointer(kShaderChannelNormal);
        const size_t stride = vertices.GetChannelStride(kShaderChannelNormal);
        for (int i = 0; i < count; ++i, p += stride)
        {
            Vector3f* n = reinterpret_cast<Vector3f*>(p);
            *n = NormalizeOrZero(normalMatrix.MultiplyVector3(*n));
        }
    }
    if (IsFloatChannel(vertices, kShaderChannelTangent, 4))
    {
        const Matrix3x3f tangentMatrix(matrix);
        uint8_t* p = vertices.GetChannelPointer(kShaderChannelTangent);
        const size_t stride = vertices.GetChannelStride(kShaderChannelTangent);
        for (int i = 0; i < count; ++i, p += stride)
        {
            float* t = reinterpret_cast<float*>(p);
            // Tangents follow the surface and take the plain matrix; t[3] keeps its copied value.
            const Vector3f v = NormalizeOrZero(tangentMatrix.MultiplyVector3(Vector3f(t[0], t[1], t[2])));
            t[0] = v.x;
            t[1] = v.y;
            t[2] = v.z;
        }
    }
    data.m_IndexBuffer = from.m_IndexBuffer;
    data.m_SubMeshes = from.m_SubMeshes;
    if (&data != &from)
        data.m_Skin = from.m_Skin;
    // The colour bytes were copied as stored, so the flag telling their order must come along.
    SetVertexColorsSwizzled(source.GetVertexColorsSwizzled());
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionMesh.VertexDataHasChanged();
    SetChannelsDirty(from.m_VertexData.GetChannelMask(), true);
    ClearSkinCache();
}
