#pragma once
// Skinning on the processor: a SkinMeshInfo job description (one allocation: the header, the
// skinning matrices, the blend shape weights) and the kernels that deform positions, normals and
// tangents with one, two or four bone influences a vertex. A description can run as a job on a
// worker; it owns itself and is freed when the job ends.

#include "Foundation/Jobs/JobFence.h"
#include "Math/Matrix4x4.h"

#include <cstdint>

class BlendShapeData;
class ThreadSharedObject;
struct MeshBlendShape;

struct SkinMeshInfo
{
    void* destinationOverride;
    int bonesPerVertex;           // 1, 2 or 4; other values skin nothing
    const void* influences;       // 4, 16 or 32 bytes a vertex
    int boneCount;                // non-zero: the vertices are skinned
    const void* sourceVertices;
    void* destinationVertices;
    int sourceStride;
    int destinationStride;
    int normalOffset;
    int tangentOffset;
    uint8_t hasNormals;
    uint8_t hasTangents;
    int vertexCount;
    Matrix4x4f* skinningMatrices;  // in the same allocation
    float* blendShapeWeights;      // in the same allocation, one per channel
    int blendShapeCount;
    const BlendShapeData* blendShapes;  // the mesh's (kept alive by meshData); null: no deltas
    JobFence fence;                // work that must finish first (the matrix calculation)
    uint8_t freeAfterJob;
    ThreadSharedObject* meshData;  // keeps the source alive for the job (released at the end)

    // The header zeroed, then room for the matrices (one when there are no bones but a root matrix
    // is needed) and the blend shape weights (their count is set). Free-after-job is set.
    static SkinMeshInfo* Allocate(int boneCount, int blendShapeCount, bool needsRootMatrix);
    // Waits for the fence, drops the mesh data reference and frees the allocation. Null does nothing.
    static void Release(SkinMeshInfo* info);
};

// Blends 1, 2 or 4 bone matrices by the influence's weights (used unchanged, not renormalised).
void WeightedBoneMatrix(Matrix4x4f& out, int bonesPerVertex, const Matrix4x4f* matrices, const void* influence);

// The source vertices with the weighted blend shape deltas added, into `output` (vertex count ×
// source stride bytes). Channels and frames at or below weight 0.0001 cost nothing; a weight past
// a channel's last full weight applies its last frame fully.
void ApplyBlendShapes(const SkinMeshInfo& info, void* output);
// One frame at weight x (clamped to 1; nothing at or below 0.0001). Normals and tangents move when
// the buffer and the frame have them; deltas naming vertices past the buffer are skipped.
void ApplyBlendShapeFrame(const SkinMeshInfo& info, const BlendShapeData& data, const MeshBlendShape& frame, float x, void* output);

// Applies blend shapes (when given) and skins into the destination.
void RunCpuSkinning(SkinMeshInfo& info);
// The job entry: the destination override, the skinning, then Release when free-after-job is set.
void CpuSkinningJob(SkinMeshInfo* info);

// The kernel for (bones per vertex, channels): deforms `count` vertices; stops before the last
// vertex's four-float groups could read or write past the buffers (that vertex goes through a copy).
void CpuSkinVertices(const SkinMeshInfo& info, const void* source, void* destination, int count);
