/*
 * Adds weighted blend shape deltas to a copy of a mesh's vertices. ApplyBlendShapes copies the
 * source, picks for each channel the one or two frames its weight falls on, and hands them to
 * ApplyBlendShapeFrame. That checks the frame's run of deltas and chooses a kernel by which
 * attributes both the buffer and the frame have. Contributions accumulate in the output, so the
 * copy must come first.
 */
#include "Meshes/BlendShapeApplication.h"

#include "Meshes/BlendShapeData.h"

#include <algorithm>
#include <cstring>

namespace
{
// Chosen as a template argument, so the attribute tests inside the kernel are constants and not
// decisions made for each vertex.
enum BlendShapeDeltaKernel
{
    kDeltasPositions,
    kDeltasPositionsNormals,
    kDeltasPositionsNormalsTangents
};

inline void AddScaled(uint8_t* at, const Vector3f& delta, float x)
{
    // Goes through a local copy because the vertex is raw bytes at any stride and may not be
    // aligned for floats.
    float v[3];
    std::memcpy(v, at, sizeof(v));
    v[0] += x * delta.x;
    v[1] += x * delta.y;
    v[2] += x * delta.z;
    std::memcpy(at, v, sizeof(v));
}

// The three delta kernels: each walks the frame's deltas in order and touches only the vertices
// they name.
template <BlendShapeDeltaKernel kKernel>
void ApplyBlendShapeDeltas(const BlendShapeVertex* deltas, uint32_t count, float x, uint8_t* output,
                           const BlendShapeVertexLayout& layout)
{
    const size_t stride = layout.stride;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BlendShapeVertex& d = deltas[i];
        // The index comes from the data, so this check is what keeps the writes inside the output
        // buffer.
        if (d.index >= layout.vertexCount)
            continue;
        uint8_t* vertex = output + size_t(d.index) * stride;
        AddScaled(vertex, d.vertex, x);
        if (kKernel != kDeltasPositions)
            AddScaled(vertex + layout.normalOffset, d.normal, x);
        if (kKernel == kDeltasPositionsNormalsTangents)
            AddScaled(vertex + layout.tangentOffset, d.tangent, x);
    }
}
}  // namespace

void ApplyBlendShapeFrame(const BlendShapeVertexLayout& layout, const BlendShapeData& data, const MeshBlendShape& frame, float x,
                          void* output)
{
    // Written as a negation so that a NaN weight is rejected as well.
    if (!(x > 0.0001f))
        return;
    x = std::min(x, 1.0f);
    if (size_t(frame.firstVertex) + frame.vertexCount > data.vertices.size())
        return;
    const BlendShapeVertex* deltas = data.vertices.data() + frame.firstVertex;
    uint8_t* out = static_cast<uint8_t*>(output);
    // Tangents are applied only together with normals; a frame that has tangents but no normals
    // moves positions alone.
    if (layout.hasNormals && layout.hasTangents && frame.hasNormals && frame.hasTangents)
        ApplyBlendShapeDeltas<kDeltasPositionsNormalsTangents>(deltas, frame.vertexCount, x, out, layout);
    else if (layout.hasNormals && frame.hasNormals)
        ApplyBlendShapeDeltas<kDeltasPositionsNormals>(deltas, frame.vertexCount, x, out, layout);
    else
        ApplyBlendShapeDeltas<kDeltasPositions>(deltas, frame.vertexCount, x, out, layout);
}

void ApplyBlendShapes(const void* source, const BlendShapeVertexLayout& layout, const float* weights, int weightCount,
                      const BlendShapeData& data, void* output)
{
    // The buffers must not overlap. With no weights the output is simply the unchanged mesh.
    std::memcpy(output, source, size_t(layout.vertexCount) * layout.stride);
    if (weights == nullptr)
        return;
    // Surplus weights are ignored, and channels without a weight contribute nothing.
    const int channels = std::min(weightCount, static_cast<int>(data.channels.size()));
    for (int c = 0; c < channels; ++c)
    {
        const float w = weights[c];
        if (!(w > 0.0001f))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[size_t(c)];
        const int first = channel.frameIndex;
        const int n = channel.frameCount;
        // Frames and full weights are parallel arrays under the same indices, so the channel's
        // range must fit in both.
        if (first < 0 || n <= 0 || size_t(first) + size_t(n) > data.shapes.size() ||
            size_t(first) + size_t(n) > data.fullWeights.size())
            continue;
        const float* full = data.fullWeights.data() + first;
        const MeshBlendShape* frames = data.shapes.data() + first;
        if (w < full[0] || n == 1)
        {
            // Weight 25 against a full weight of 50 applies the frame at 0.5. A single frame
            // pushed past its full weight is clamped to 1 by the callee.
            if (full[0] > 0.0f)
                ApplyBlendShapeFrame(layout, data, frames[0], w / full[0], output);
            continue;
        }
        int j = 0;
        // Stops at the first pair whose upper full weight reaches w. With full weights 20, 60, 100
        // and w = 70, j becomes 1.
        while (j <= n - 2 && !(w <= full[j + 1]))
            ++j;
        if (j > n - 2)
        {
            // Past the last frame's full weight: the last frame at full strength.
            ApplyBlendShapeFrame(layout, data, frames[n - 1], 1.0f, output);
            continue;
        }
        const float width = full[j + 1] - full[j];
        if (!(width > 0.0f))
            continue;
        // In that example t = 10 / 40 = 0.25, so the lower frame gets 0.75 and the upper 0.25.
        // When w equals the upper full weight, the lower frame gets 0 and is ignored.
        const float t = (w - full[j]) / width;
        ApplyBlendShapeFrame(layout, data, frames[j], 1.0f - t, output);
        ApplyBlendShapeFrame(layout, data, frames[j + 1], t, output);
    }
}
