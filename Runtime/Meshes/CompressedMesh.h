#pragma once
// The stored form of a mesh at compression levels 1 to 3: positions, texture coordinates, normals,
// tangents and colours quantised into packed bit vectors, the index buffer and the skin packed as
// integers.

#include "Math/PackedBitVector.h"

#include <cstdint>

class Mesh;

// Bit sizes per level: position, normal and tangent, texture coordinate, colour.
extern const int kMeshCompressionBits[4][4];

class CompressedMesh
{
public:
    PackedBitVectorFloat m_Vertices;
    PackedBitVectorFloat m_UV;
    PackedBitVectorFloat m_Normals;
    PackedBitVectorFloat m_Tangents;
    PackedBitVectorInt m_Weights;
    PackedBitVectorInt m_NormalSigns;
    PackedBitVectorInt m_TangentSigns;
    PackedBitVectorFloat m_FloatColors;
    PackedBitVectorInt m_BoneIndices;
    PackedBitVectorInt m_Triangles;
    uint32_t m_UVInfo = 0;

    // `bits`: one row of kMeshCompressionBits.
    void Compress(Mesh& mesh, const int bits[4]);
    // Rebuilds the mesh's vertices, indices and skin. Logs "Corrupt compressed mesh" and leaves the
    // mesh as it was when the vectors' counts, bit sizes or data do not fit together.
    bool Decompress(Mesh& mesh) const;
    // The vertex-count test of the stored vectors.
    bool IsValid() const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }
};
