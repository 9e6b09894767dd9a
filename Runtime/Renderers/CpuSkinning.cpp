/*
 * Deforms mesh vertices on the processor with SSE. A job description is allocated together with
 * its matrices and weights; running it waits for its fence, adds the blend shape deltas if there
 * are any, and then skins the result or merely copies it when there are no bones. The kernel is
 * picked once per call from the bone count and the channels present, so the vertex loop itself is
 * compiled for one fixed combination. The job entry may free the description at the end, after
 * which the pointer is dead.
 */
#include "Renderers/CpuSkinning.h"

#include "Meshes/BlendShapeApplication.h"

#include "Meshes/BlendShapeData.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceObjects.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace
{
// Rounded up to a multiple of 64 so that the matrices behind the header start on a 64-byte
// boundary of the aligned block: a header of 150 bytes would take 192.
size_t SkinInfoHeaderSize() { return (sizeof(SkinMeshInfo) + 63) & ~size_t(63); }

// The influence records as they lie in memory, weights first and then bone indices: 16 bytes for
// two bones, 32 for four. A single-bone record is a bare 4-byte index without a weight.
struct SkinInfluence2
{
    float weight[2];
    int32_t index[2];
};
struct SkinInfluence4
{
    float weight[4];
    int32_t index[4];
};

// A matrix held as its four columns; c3 is the translation, which directions leave out.
struct BoneColumns
{
    __m128 c0, c1, c2, c3;
};

inline BoneColumns LoadColumns(const Matrix4x4f& m)
{
    return BoneColumns{_mm_loadu_ps(m.m_Data), _mm_loadu_ps(m.m_Data + 4), _mm_loadu_ps(m.m_Data + 8), _mm_loadu_ps(m.m_Data + 12)};
}

inline BoneColumns ScaledColumns(const Matrix4x4f& m, float w)
{
    const __m128 s = _mm_set1_ps(w);
    const BoneColumns c = LoadColumns(m);
    return BoneColumns{_mm_mul_ps(c.c0, s), _mm_mul_ps(c.c1, s), _mm_mul_ps(c.c2, s), _mm_mul_ps(c.c3, s)};
}

inline void AccumulateColumns(BoneColumns& a, const Matrix4x4f& m, float w)
{
    const __m128 s = _mm_set1_ps(w);
    const BoneColumns c = LoadColumns(m);
    a.c0 = _mm_add_ps(a.c0, _mm_mul_ps(c.c0, s));
    a.c1 = _mm_add_ps(a.c1, _mm_mul_ps(c.c1, s));
    a.c2 = _mm_add_ps(a.c2, _mm_mul_ps(c.c2, s));
    a.c3 = _mm_add_ps(a.c3, _mm_mul_ps(c.c3, s));
}

// Sums the bone matrices scaled by their weights, so that each vertex is transformed once and not
// once per bone. With weights 0.75 and 0.25 and x translations of 4 and 8, the blended translation
// is 3 + 2 = 5. The indices are used unchecked and must lie inside the matrix array.
template<int Bones>
inline BoneColumns BlendColumns(const Matrix4x4f* matrices, const uint8_t* influence)
{
    if (Bones == 1)
        return LoadColumns(matrices[*reinterpret_cast<const int32_t*>(influence)]);
    if (Bones == 2)
    {
        const SkinInfluence2& in = *reinterpret_cast<const SkinInfluence2*>(influence);
        BoneColumns a = ScaledColumns(matrices[in.index[0]], in.weight[0]);
        AccumulateColumns(a, matrices[in.index[1]], in.weight[1]);
        return a;
    }
    const SkinInfluence4& in = *reinterpret_cast<const SkinInfluence4*>(influence);
    BoneColumns a = ScaledColumns(matrices[in.index[0]], in.weight[0]);
    AccumulateColumns(a, matrices[in.index[1]], in.weight[1]);
    AccumulateColumns(a, matrices[in.index[2]], in.weight[2]);
    AccumulateColumns(a, matrices[in.index[3]], in.weight[3]);
    return a;
}

// x, y, z of v transformed (with translation when `point`); w taken from v.
inline __m128 TransformKeepW(const BoneColumns& m, __m128 v, bool point)
{
    // Each coordinate is spread over a whole register, so the product becomes c0 * x + c1 * y + c2
    // * z without horizontal adds.
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z));
    if (point)
        r = _mm_add_ps(r, m.c3);
    // Keep the source's fourth lane: r = (r.x, r.y, r.z, v.w).
    const __m128 zw = _mm_shuffle_ps(r, v, _MM_SHUFFLE(3, 3, 2, 2));  // (r.z, r.z, v.w, v.w)
    return _mm_shuffle_ps(r, zw, _MM_SHUFFLE(2, 0, 1, 0));           // (r.x, r.y, r.z, v.w)
}

// Normals and tangents go through the same blended matrix as the position, without its
// translation, and are not normalised afterwards.
template<int Bones, bool Normals, bool Tangents>
void SkinKernel(const SkinMeshInfo& info, const uint8_t* source, uint8_t* destination, const uint8_t* influence, int count)
{
    constexpr int kRecord = Bones == 1 ? 4 : Bones == 2 ? 16 : 32;
    const Matrix4x4f* matrices = info.skinningMatrices;
    // The same offsets serve the source and the destination, so both must place normals and
    // tangents alike even when their strides differ.
    const int normalOffset = info.normalOffset;
    const int tangentOffset = info.tangentOffset;
    for (int i = 0; i < count; ++i)
    {
        const BoneColumns m = BlendColumns<Bones>(matrices, influence);
        // Load every group before storing: the groups of one vertex may overlap, and the stores in
        // the order position, normal, tangent leave every computed lane with its new value.
        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(source));
        __m128 n = _mm_setzero_ps(), t = _mm_setzero_ps();
        if (Normals)
            n = _mm_loadu_ps(reinterpret_cast<const float*>(source + normalOffset));
        if (Tangents)
            t = _mm_loadu_ps(reinterpret_cast<const float*>(source + tangentOffset));
        // Each store writes 16 bytes, 4 more than a three-float value. With the normal at 12 and
        // the tangent at 24, the position store covers bytes 0 to 15 and the normal store then
        // puts bytes 12 to 15 right. What spills past the end of a vertex is overwritten by the
        // next one, so the vertices must run in ascending order.
        _mm_storeu_ps(reinterpret_cast<float*>(destination), TransformKeepW(m, p, true));
        if (Normals)
            _mm_storeu_ps(reinterpret_cast<float*>(destination + normalOffset), TransformKeepW(m, n, false));
        if (Tangents)
            _mm_storeu_ps(reinterpret_cast<float*>(destination + tangentOffset), TransformKeepW(m, t, false));
        source += info.sourceStride;
        destination += info.destinationStride;
        influence += kRecord;
    }
}

// Tangents are skinned only together with normals; without normals the position-only kernel runs.
template<int Bones>
void RunSkinKernel(const SkinMeshInfo& info, const uint8_t* source, uint8_t* destination, const uint8_t* influence, int count)
{
    if (info.hasNormals && info.hasTangents)
        SkinKernel<Bones, true, true>(info, source, destination, influence, count);
    else if (info.hasNormals)
        SkinKernel<Bones, true, false>(info, source, destination, influence, count);
    else
        SkinKernel<Bones, false, false>(info, source, destination, influence, count);
}

void RunSkinKernelFor(const SkinMeshInfo& info, const uint8_t* source, uint8_t* destination, const uint8_t* influence, int count)
{
    switch (info.bonesPerVertex)
    {
    case 1: RunSkinKernel<1>(info, source, destination, influence, count); break;
    case 2: RunSkinKernel<2>(info, source, destination, influence, count); break;
    case 4: RunSkinKernel<4>(info, source, destination, influence, count); break;
    default: break;
    }
}

// Must agree with kRecord in SkinKernel, since it locates the last vertex's record while the
// kernel steps through the others.
int InfluenceRecordSize(int bonesPerVertex) { return bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32; }
}  // namespace

SkinMeshInfo* SkinMeshInfo::Allocate(int boneCount, int blendShapeCount, bool needsRootMatrix)
{
    const int matrices = boneCount == 0 && needsRootMatrix ? 1 : boneCount;
    // A matrix takes 64 bytes and a weight 4, so two bones and three shapes need the header plus
    // 128 plus 12 bytes.
    const size_t size = SkinInfoHeaderSize() + 64 * size_t(matrices) + 4 * size_t(blendShapeCount);
    uint8_t* memory = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64));
    // Value-initialised: every field zero, no fence.
    SkinMeshInfo* info = new (memory) SkinMeshInfo();
    info->freeAfterJob = 1;
    if (matrices > 0)
        info->skinningMatrices = reinterpret_cast<Matrix4x4f*>(memory + SkinInfoHeaderSize());
    if (blendShapeCount > 0)
    {
        info->blendShapeWeights = reinterpret_cast<float*>(memory + SkinInfoHeaderSize() + 64 * size_t(matrices));
        info->blendShapeCount = blendShapeCount;
    }
    // Only the header is initialised. The matrices and weights hold garbage until the caller fills
    // them, and boneCount stays 0 until the caller sets it, even though room for the bones was
    // reserved.
    return info;
}

void SkinMeshInfo::Release(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // The fenced work may still be using the matrices inside this very block, so it has to end
    // before the memory goes.
    if (!info->fence.IsEmpty())
        SyncFence(info->fence);
    // DropRef returns true for the last reference, and then the data is deleted here.
    if (info->meshData != nullptr && info->meshData->DropRef())
        QORVA_DELETE(info->meshData, kMemVertexData);
    QORVA_FREE(kMemTempJobAlloc, info);
}

// Uses the kernels' own blending, but here every count other than 1 and 2 is read as a four-bone
// record of 32 bytes.
void WeightedBoneMatrix(Matrix4x4f& out, int bonesPerVertex, const Matrix4x4f* matrices, const void* influence)
{
    const uint8_t* record = static_cast<const uint8_t*>(influence);
    BoneColumns c;
    if (bonesPerVertex == 1)
        c = BlendColumns<1>(matrices, record);
    else if (bonesPerVertex == 2)
        c = BlendColumns<2>(matrices, record);
    else
        c = BlendColumns<4>(matrices, record);
    _mm_storeu_ps(out.m_Data, c.c0);
    _mm_storeu_ps(out.m_Data + 4, c.c1);
    _mm_storeu_ps(out.m_Data + 8, c.c2);
    _mm_storeu_ps(out.m_Data + 12, c.c3);
}

void CpuSkinVertices(const SkinMeshInfo& info, const void* source, void* destination, int count)
{
    if (count <= 0)
        return;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const uint8_t* influence = static_cast<const uint8_t*>(info.influences);
    // All vertices but the last run directly on the buffers; their wide loads and stores reach at
    // most into the vertex that follows. With a count of 1 this call does nothing.
    RunSkinKernelFor(info, src, dst, influence, count - 1);
    // The last vertex's four-float groups may reach past its end: it runs on local copies.
    const int last = count - 1;
    // The 16 spare bytes take the overhang of a four-float access, and the zero fill makes
    // whatever is read there defined.
    alignas(16) uint8_t localSource[256 + 16] = {};
    alignas(16) uint8_t localDestination[256 + 16] = {};
    const size_t sourceBytes = std::min<size_t>(size_t(info.sourceStride), 256);
    const size_t destinationBytes = std::min<size_t>(size_t(info.destinationStride), 256);
    std::memcpy(localSource, src + size_t(last) * info.sourceStride, sourceBytes);
    // The destination bytes are fetched first because the whole vertex is written back below:
    // channels the kernel does not touch must keep their contents.
    std::memcpy(localDestination, dst + size_t(last) * info.destinationStride, destinationBytes);
    // With a count of 1 the strides are never applied, so the local buffers need to hold just this
    // one vertex.
    RunSkinKernelFor(info, localSource, localDestination, influence + size_t(last) * InfluenceRecordSize(info.bonesPerVertex), 1);
    std::memcpy(dst + size_t(last) * info.destinationStride, localDestination, destinationBytes);
}

// ---------------------------------------------------------------------------------------------
// Blend shapes: the meshes' own application, over the job's source buffer

namespace
{
// Negative counts, strides and offsets become 0 here instead of wrapping round to huge unsigned
// values.
BlendShapeVertexLayout BlendShapeLayoutOf(const SkinMeshInfo& info)
{
    BlendShapeVertexLayout layout;
    layout.vertexCount = info.vertexCount > 0 ? uint32_t(info.vertexCount) : 0u;
    layout.stride = info.sourceStride > 0 ? uint32_t(info.sourceStride) : 0u;
    layout.normalOffset = info.normalOffset > 0 ? uint32_t(info.normalOffset) : 0u;
    layout.tangentOffset = info.tangentOffset > 0 ? uint32_t(info.tangentOffset) : 0u;
    layout.hasNormals = info.hasNormals != 0;
    layout.hasTangents = info.hasTangents != 0;
    return layout;
}
}  // namespace

// Passing the layout in place of the info selects the mesh code's overload; with the info the
// function would call itself.
void ApplyBlendShapeFrame(const SkinMeshInfo& info, const BlendShapeData& data, const MeshBlendShape& frame, float x, void* output)
{
    ::ApplyBlendShapeFrame(BlendShapeLayoutOf(info), data, frame, x, output);
}

void ApplyBlendShapes(const SkinMeshInfo& info, void* output)
{
    // Without shape data the output still receives the plain vertices, so a caller can rely on it
    // being filled.
    if (info.blendShapes == nullptr)
    {
        std::memcpy(output, info.sourceVertices, size_t(info.vertexCount) * size_t(info.sourceStride));
        return;
    }
    ::ApplyBlendShapes(info.sourceVertices, BlendShapeLayoutOf(info), info.blendShapeWeights, info.blendShapeCount,
                       *info.blendShapes, output);
}

void RunCpuSkinning(SkinMeshInfo& info)
{
    // Waits before anything is read, as the matrices may still be in the making.
    if (!info.fence.IsEmpty())
        SyncFence(info.fence);
    if (info.destinationVertices == nullptr)
        return;
    const size_t bytes = size_t(info.vertexCount) * size_t(info.sourceStride);
    if (info.blendShapeCount == 0 && info.boneCount == 0)
    {
        // The whole vertices are copied first so that the other channels arrive too; the transform
        // then rewrites just the positions. The copy is sized by the source stride, so an
        // unskinned destination must have the source's layout.
        std::memcpy(info.destinationVertices, info.sourceVertices, bytes);
        if (info.skinningMatrices != nullptr)
            TransformPoints3x3(info.skinningMatrices[0], static_cast<const Vector3f*>(info.sourceVertices), size_t(info.sourceStride),
                               static_cast<Vector3f*>(info.destinationVertices), size_t(info.destinationStride), info.vertexCount);
        return;
    }
    if (info.blendShapeCount > 0 && info.blendShapes != nullptr)
    {
        if (info.boneCount == 0)
        {
            // The blended copy is the result (same layout as the source), placed by the root
            // matrix when there is one.
            ApplyBlendShapes(info, info.destinationVertices);
            // Works in place: the positions are read from the destination, which by now holds the
            // blended vertices in the source layout.
            if (info.skinningMatrices != nullptr)
                TransformPoints3x3(info.skinningMatrices[0], static_cast<const Vector3f*>(info.destinationVertices), size_t(info.sourceStride),
                                   static_cast<Vector3f*>(info.destinationVertices), size_t(info.destinationStride), info.vertexCount);
            return;
        }
        // The blended copy is what gets skinned.
        void* blended = QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
        // The deltas go into a scratch buffer because the source belongs to the mesh and is
        // read-only here. The buffer ends exactly at its last vertex, which CpuSkinVertices allows
        // for.
        ApplyBlendShapes(info, blended);
        CpuSkinVertices(info, blended, info.destinationVertices, info.vertexCount);
        QORVA_FREE(kMemTempJobAlloc, blended);
        return;
    }
    // Reached when weights were counted but there is no shape data and no bone: the vertices pass
    // through unchanged.
    if (info.boneCount == 0)
    {
        std::memcpy(info.destinationVertices, info.sourceVertices, bytes);
        return;
    }
    CpuSkinVertices(info, info.sourceVertices, info.destinationVertices, info.vertexCount);
}

void CpuSkinningJob(SkinMeshInfo* info)
{
    // Must be settled before the run, which returns at once when the destination is null.
    if (info->destinationOverride != nullptr)
        info->destinationVertices = info->destinationOverride;
    RunCpuSkinning(*info);
    // Also reached when nothing was skinned, so the block and its mesh reference are given back in
    // that case too.
    if (info->freeAfterJob)
        SkinMeshInfo::Release(info);
}
