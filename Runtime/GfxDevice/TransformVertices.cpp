/*
 * Transforms vertices on the CPU and writes them tightly packed. TransformVertices reads
 * interleaved positions, normals and tangents, gathers its inputs in KernelArgs and runs one of
 * eight loop variants; TransformSpriteVertices reads a separate stream per attribute and moves the
 * caller's output pointer forward. TransformVerticesOutputStride repeats the kernel's size rules,
 * so a change to what the kernel writes has to be made in both places.
 */
#include "GfxDevice/TransformVertices.h"

#include <cmath>
#include <cstring>

namespace
{
// The three rows of a 3x4 transform, kept as plain floats so the loop reads no matrix object.
struct Rows3x4
{
    float m[12];  // column-major 3x4: m[row + 3 * col]
};

// Drops the fourth row, so the transform is taken as affine with no divide by w. Element (1, 2)
// lands at 1 + 3 * 2 = 7, and the translation at 9 to 11.
Rows3x4 Rows(const Matrix4x4f& matrix)
{
    Rows3x4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 3; ++row)
            r.m[row + 3 * col] = matrix.Get(row, col);
    return r;
}

// p and out must not overlap: out[0] is stored before p[0] is read again for out[1]. The callers
// load into local arrays first, which also allows unaligned vertex data.
inline void Point(const float* m, const float* p, float* out)
{
    out[0] = m[0] * p[0] + m[3] * p[1] + m[6] * p[2] + m[9];
    out[1] = m[1] * p[0] + m[4] * p[1] + m[7] * p[2] + m[10];
    out[2] = m[2] * p[0] + m[5] * p[1] + m[8] * p[2] + m[11];
}

// Leaves out the translation. Just the first nine floats are read, so m can be a 3x4 transform or
// a 3x3 normal matrix.
inline void Direction(const float* m, const float* v, float* out)
{
    out[0] = m[0] * v[0] + m[3] * v[1] + m[6] * v[2];
    out[1] = m[1] * v[0] + m[4] * v[1] + m[7] * v[2];
    out[2] = m[2] * v[0] + m[5] * v[1] + m[8] * v[2];
}

inline void CopyWords(uint8_t* dst, const uint8_t* src, uint32_t words)
{
    for (uint32_t w = 0; w < words; ++w)
    {
        uint32_t word;
        std::memcpy(&word, src + 4 * w, 4);
        std::memcpy(dst + 4 * w, &word, 4);
    }
}

struct KernelArgs
{
    uint8_t* dst;
    const uint8_t* src;
    uint32_t count;
    // Byte offsets from each position; a negative one means that the source lacks the attribute.
    int32_t normalOffset;
    int32_t tangentOffset;
    uint32_t srcStride;
    const uint8_t* extra;
    uint32_t extraStride;
    uint32_t extraWords;
    uint32_t flags;
    float matrix[12];       // 3x4 of the transform
    float normalMatrix[9];  // the normal transform (the 3x3 or its inverse transpose)
};

// One variant of the kernel: HasNormal and HasTangent say whether the source has them; Defaults
// whether any of flag bits 0 to 3 is set. The loop holds no test the variant decides.
template <bool HasNormal, bool HasTangent, bool Defaults>
void TransformKernel(const KernelArgs& a)
{
    const float* m = a.matrix;
    const float* n = a.normalMatrix;
    uint8_t* out = a.dst;
    const uint8_t* src = a.src;
    const uint8_t* extra = a.extra;
    const bool defaultNormal = Defaults && !HasNormal && (a.flags & kTransformVerticesDefaultNormal);
    const bool white = Defaults && (a.flags & kTransformVerticesWhiteColor);
    const bool zeroUV = Defaults && (a.flags & kTransformVerticesZeroTexCoord0);
    const bool defaultTangent = Defaults && !HasTangent && (a.flags & kTransformVerticesDefaultTangent);
    // The third column is the image of (0, 0, 1) under the normal matrix; tangent0 is that of (1,
    // 0, 0) under the transform. Neither is normalized.
    const float normal0[3] = {n[6], n[7], n[8]};
    const float tangent0[4] = {m[0], m[1], m[2], 1.0f};
    const uint32_t whiteWord = 0xffffffffu;
    const uint32_t zeros[2] = {0, 0};
    for (uint32_t i = 0; i < a.count; ++i)
    {
        float p[3], t[3];
        std::memcpy(p, src, 12);
        Point(m, p, t);
        std::memcpy(out, t, 12);
        out += 12;
        if (HasNormal)
        {
            float v[3];
            std::memcpy(v, src + a.normalOffset, 12);
            // No renormalization: under a uniform scale of 2, a unit normal comes out with length
            // 2, or 0.5 with the inverse transpose.
            Direction(n, v, t);
            std::memcpy(out, t, 12);
            out += 12;
        }
        if (Defaults)
        {
            if (defaultNormal)
            {
                std::memcpy(out, normal0, 12);
                out += 12;
            }
            if (white)
            {
                std::memcpy(out, &whiteWord, 4);
                out += 4;
            }
            if (zeroUV)
            {
                std::memcpy(out, zeros, 8);
                out += 8;
            }
        }
        // Filled-in normals, colours and texture coordinates come before the extra data, tangents
        // after it. A null extra writes nothing, so the computed stride then matches only if it
        // was asked for with no extra bytes.
        if (extra != nullptr)
        {
            CopyWords(out, extra, a.extraWords);
            out += 4 * a.extraWords;
            extra += a.extraStride;
        }
        if (HasTangent)
        {
            float v[4];
            std::memcpy(v, src + a.tangentOffset, 16);
            // Tangents take the transform itself and not the normal matrix; the fourth component
            // passes through unchanged.
            Direction(m, v, t);
            std::memcpy(out, t, 12);
            std::memcpy(out + 12, &v[3], 4);
            out += 16;
        }
        if (Defaults && defaultTangent)
        {
            std::memcpy(out, tangent0, 16);
            out += 16;
        }
        src += a.srcStride;
    }
}

typedef void (*KernelFunc)(const KernelArgs&);
}  // namespace

uint32_t TransformVerticesOutputStride(bool hasNormal, bool hasTangent, uint32_t extraBytes, uint32_t flags)
{
    // Extra data is copied in whole words, so 10 bytes count as 8. With a normal, white colour and
    // those 10 bytes, a vertex takes 12 + 8 + 12 + 4 = 36 bytes.
    uint32_t stride = 12 + extraBytes / 4 * 4;
    if (hasNormal || (flags & kTransformVerticesDefaultNormal))
        stride += 12;
    if (flags & kTransformVerticesWhiteColor)
        stride += 4;
    if (flags & kTransformVerticesZeroTexCoord0)
        stride += 8;
    if (hasTangent || (flags & kTransformVerticesDefaultTangent))
        stride += 16;
    return stride;
}

void TransformVertices(void* dst, const Matrix4x4f& matrix, uint32_t vertexCount, const void* srcPositions,
                       int32_t normalOffset, int32_t tangentOffset, uint32_t srcStride, const void* extra, uint32_t extraStride,
                       uint32_t extraBytes, uint32_t flags)
{
    if (dst == nullptr || srcPositions == nullptr || vertexCount == 0)
        return;
    KernelArgs a;
    a.dst = static_cast<uint8_t*>(dst);
    a.src = static_cast<const uint8_t*>(srcPositions);
    a.count = vertexCount;
    a.normalOffset = normalOffset;
    a.tangentOffset = tangentOffset;
    a.srcStride = srcStride;
    a.extra = static_cast<const uint8_t*>(extra);
    a.extraStride = extraStride;
    a.extraWords = extraBytes / 4;
    a.flags = flags;
    const Rows3x4 rows = Rows(matrix);
    std::memcpy(a.matrix, rows.m, sizeof(a.matrix));
    Matrix3x3f normalMatrix(matrix);
    if (flags & kTransformVerticesInverseTransposeNormals)
        normalMatrix.InvertTranspose();
    std::memcpy(a.normalMatrix, normalMatrix.GetPtr(), sizeof(a.normalMatrix));

    static const KernelFunc kKernels[8] = {
        TransformKernel<false, false, false>, TransformKernel<false, false, true>, TransformKernel<false, true, false>,
        TransformKernel<false, true, true>,   TransformKernel<true, false, false>, TransformKernel<true, false, true>,
        TransformKernel<true, true, false>,   TransformKernel<true, true, true>};
    // The table order follows these bits. Normal offset 12, tangent offset -1 and a default flag
    // give 4 + 0 + 1 = 5, the variant with a normal, no tangent and defaults. Offset 0 counts as
    // present.
    const int variant = (normalOffset >= 0 ? 4 : 0) | (tangentOffset >= 0 ? 2 : 0) | ((flags & 15u) != 0 ? 1 : 0);
    kKernels[variant](a);
}

void TransformSpriteVertices(uint8_t** dst, const Matrix4x4f& matrix, uint32_t vertexCount, const void* positions,
                             uint32_t positionStride, const void* normals, uint32_t normalStride, const void* colors,
                             uint32_t colorStride, const void* texCoords0, uint32_t texCoord0Stride, const void* texCoords1,
                             uint32_t texCoord1Stride, const void* tangents, uint32_t tangentStride)
{
    if (dst == nullptr || *dst == nullptr)
        return;
    const Rows3x4 rows = Rows(matrix);
    const float* m = rows.m;
    const float s = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // Dividing by the length of the first column undoes a uniform scale: with scale 2, k is 0.5
    // and unit normals keep their length. Under a non-uniform scale the other axes keep their
    // ratio to the first. A near-zero length leaves the matrix unscaled instead of dividing by it.
    const float k = s > 1e-6f ? 1.0f / s : 1.0f;
    float scaled[9];
    for (int i = 0; i < 9; ++i)
        scaled[i] = m[i] * k;
    // Stored back after the loop, so that a following call can append. Positions, colours and one
    // texture coordinate take 12 + 4 + 8 = 24 bytes, so four vertices move the pointer by 96.
    uint8_t* out = *dst;
    const uint8_t* p = static_cast<const uint8_t*>(positions);
    const uint8_t* nrm = static_cast<const uint8_t*>(normals);
    const uint8_t* col = static_cast<const uint8_t*>(colors);
    const uint8_t* uv0 = static_cast<const uint8_t*>(texCoords0);
    const uint8_t* uv1 = static_cast<const uint8_t*>(texCoords1);
    const uint8_t* tan = static_cast<const uint8_t*>(tangents);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        float v[4], t[3];
        // A null stream takes no room in the output. A stride of 0 repeats one element for every
        // vertex.
        if (p)
        {
            std::memcpy(v, p, 12);
            Point(m, v, t);
            std::memcpy(out, t, 12);
            out += 12;
            p += positionStride;
        }
        if (nrm)
        {
            std::memcpy(v, nrm, 12);
            Direction(scaled, v, t);
            std::memcpy(out, t, 12);
            out += 12;
            nrm += normalStride;
        }
        if (col)
        {
            std::memcpy(out, col, 4);
            out += 4;
            col += colorStride;
        }
        if (uv0)
        {
            std::memcpy(out, uv0, 8);
            out += 8;
            uv0 += texCoord0Stride;
        }
        if (uv1)
        {
            std::memcpy(out, uv1, 8);
            out += 8;
            uv1 += texCoord1Stride;
        }
        if (tan)
        {
            std::memcpy(v, tan, 16);
            Direction(scaled, v, t);
            std::memcpy(out, t, 12);
            std::memcpy(out + 12, &v[3], 4);
            out += 16;
            tan += tangentStride;
        }
    }
    *dst = out;
}
