#include "GfxDevice/DynamicBatching.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Time/Timer.h"
#include "GfxDevice/GfxDevice.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
const uint8_t kDefaultDimensions[kShaderChannelCount] = {3, 3, 4, 2, 2, 2, 2, 4};

void TransformPoint(const Matrix4x4f& m, const float* in, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r];
}

void TransformDirection(const Matrix4x4f& m, const float* in, float* out, bool normalize)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2];
    if (normalize)
    {
        const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        if (length > 0.0f)
            for (int r = 0; r < 3; ++r)
                out[r] /= length;
    }
}
}  // namespace

uint32_t VertexChannelFormatSize(uint8_t format)
{
    switch (format)
    {
        case 0: return 4;
        case 1: return 2;
        default: return 1;
    }
}

uint32_t MakeDynamicBatchLayout(const VertexChannelsLayout& meshLayout, uint32_t channelMask, VertexChannelsLayout& out)
{
    std::memset(&out, 0, sizeof(out));
    uint32_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!(channelMask & (1u << channel)))
            continue;
        ChannelInfo info = meshLayout.channels[channel];
        if (info.dimension == 0)
            info = ChannelInfo{0, 0, 0, kDefaultDimensions[channel]};
        info.stream = 0;
        info.offset = static_cast<uint8_t>(offset);
        out.channels[channel] = info;
        offset += (VertexChannelFormatSize(info.format) * info.dimension + 3) & ~3u;
    }
    return offset;
}

uint32_t CopyIndicesWithOffset(uint16_t* dst, const uint16_t* src, uint32_t count, uint32_t sourceBase, uint32_t destBase,
                               bool stripJoin)
{
    const int32_t delta = static_cast<int32_t>(destBase) - static_cast<int32_t>(sourceBase);
    uint32_t written = 0;
    if (stripJoin && destBase > 0 && count > 0)
    {
        dst[0] = dst[-1];
        dst[1] = static_cast<uint16_t>(src[0] + delta);
        written = 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        dst[written++] = static_cast<uint16_t>(src[i] + delta);
    if (stripJoin && (count & 1) && count > 0)
    {
        dst[written] = dst[written - 1];
        ++written;
    }
    return written;
}

uint32_t WidenDynamicBatchChannels(uint32_t mask)
{
    const uint32_t range = mask & 0x7cu;
    if (range == 0)
        return mask;
    const int low = std::countr_zero(range);
    const int high = 31 - std::countl_zero(range);
    for (int bit = low; bit <= high; ++bit)
        mask |= 1u << bit;
    return mask;
}

bool IsVertexFormatDynamicBatchable(const VertexChannelsLayout& layout, uint32_t channelMask)
{
    for (int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent})
        if ((channelMask & (1u << channel)) && layout.channels[channel].format != 0)
            return false;
    uint32_t texCoordBytes = 0;
    for (int channel = kShaderChannelTexCoord0; channel <= kShaderChannelTexCoord3; ++channel)
        if (channelMask & (1u << channel))
            texCoordBytes += VertexChannelFormatSize(layout.channels[channel].format) * layout.channels[channel].dimension;
    return texCoordBytes % 4 == 0;
}

uint32_t PrimitiveCountForIndices(GfxPrimitiveType topology, uint32_t n)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n >= 2 ? n - 2 : 0;
        case kPrimitiveQuads: return n / 4 * 2;
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n >= 1 ? n - 1 : 0;
        default: return n;
    }
}

// ---- The base device's dynamic batching --------------------------------------------------------

GfxDynamicBatchState& GfxDevice::GetDynamicBatchState()
{
    if (m_DynamicBatch == nullptr)
        m_DynamicBatch = QORVA_NEW(GfxDynamicBatchState, kMemGfxDevice)();
    return *m_DynamicBatch;
}

void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                     VertexDeclaration* declaration, uint32_t maxVertices, uint32_t maxIndices,
                                     GfxPrimitiveType topology)
{
    GfxDynamicBatchState& b = GetDynamicBatchState();
    b.startTime = GetHighPrecisionTicks();
    b.channels = channels;
    b.channelMask = channelMask;
    b.stride = stride;
    b.declaration = declaration;
    b.maxVertices = maxVertices;
    b.topology = topology;
    b.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    b.verticesWritten = b.indicesWritten = b.meshes = 0;
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    b.chunk = DynamicVBOChunkHandle();
    b.open = GetDynamicVBO().GetChunk(stride, maxVertices, b.maxIndices, chunkTopology, &b.chunk);
    b.vertexWrite = static_cast<uint8_t*>(b.chunk.vertexPointer);
    b.indexWrite = static_cast<uint16_t*>(b.chunk.indexPointer);
    b.open = b.open && b.vertexWrite != nullptr;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags)
{
    GfxDynamicBatchState& b = GetDynamicBatchState();
    if (!b.open)
        return;
    // Never past the chunk that was granted.
    // (A strip may add a join of two indices and a repeated last one; other lists add nothing.)
    const uint32_t expandedIndices = b.topology == kPrimitiveQuads           ? indexCount / 4 * 6
                                     : b.topology == kPrimitiveTriangleStrip ? indexCount + 3
                                                                             : indexCount;
    if (b.verticesWritten + vertexCount > b.maxVertices || b.indicesWritten + expandedIndices > b.maxIndices ||
        firstVertex + uint64_t(vertexCount) > vertices.vertexCount)
        return;

    if (b.indexWrite && indices)
    {
        uint16_t* dst = b.indexWrite + b.indicesWritten;
        uint32_t written;
        if (b.topology == kPrimitiveQuads)
        {
            dynamic_array<uint16_t> triangles(kMemTempAlloc);
            triangles.resize_uninitialized(indexCount / 4 * 6);
            for (uint32_t q = 0; q + 3 < indexCount; q += 4)
            {
                const uint16_t a = indices[q], bb = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
                const uint16_t six[6] = {a, bb, c, a, c, d};
                std::memcpy(&triangles[q / 4 * 6], six, sizeof(six));
            }
            written = CopyIndicesWithOffset(dst, triangles.data(), static_cast<uint32_t>(triangles.size()), firstVertex,
                                            b.verticesWritten, false);
        }
        else
            written = CopyIndicesWithOffset(dst, indices, indexCount, firstVertex, b.verticesWritten,
                                            b.topology == kPrimitiveTriangleStrip);
        b.indicesWritten += written;
    }

    VertexChannelsLayout batchLayout;
    MakeDynamicBatchLayout(vertices.layout, b.channelMask, batchLayout);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* src = vertices.data + uint64_t(firstVertex + v) * vertices.stride;
        uint8_t* dst = b.vertexWrite + uint64_t(b.verticesWritten + v) * b.stride;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if (!(b.channelMask & (1u << channel)))
                continue;
            const ChannelInfo& out = batchLayout.channels[channel];
            const ChannelInfo& in = vertices.layout.channels[channel];
            float* target = reinterpret_cast<float*>(dst + out.offset);
            const bool present = (vertices.channelMask & (1u << channel)) && in.dimension != 0;
            if (!present)
            {
                const uint32_t bytes = VertexChannelFormatSize(out.format) * out.dimension;
                std::memset(dst + out.offset, 0, bytes);
                if (channel == kShaderChannelNormal && (flags & kDynamicBatchDefaultNormal))
                    target[2] = 1.0f;
                else if (channel == kShaderChannelColor && (flags & kDynamicBatchDefaultColor))
                    std::memset(dst + out.offset, 0xff, bytes);
                else if (channel == kShaderChannelTangent && (flags & kDynamicBatchDefaultTangent))
                    target[0] = 1.0f, target[3] = 1.0f;
                continue;
            }
            const float* values = reinterpret_cast<const float*>(src + in.offset);
            if (channel == kShaderChannelVertex)
                TransformPoint(matrix, values, target);
            else if (channel == kShaderChannelNormal)
                TransformDirection(matrix, values, target, (flags & kDynamicBatchRenormalize) != 0);
            else if (channel == kShaderChannelTangent)
            {
                TransformDirection(matrix, values, target, (flags & kDynamicBatchRenormalize) != 0);
                target[3] = in.dimension > 3 ? values[3] : 1.0f;
            }
            else
                std::memcpy(dst + out.offset, src + in.offset, VertexChannelFormatSize(in.format) * in.dimension);
        }
    }
    b.verticesWritten += vertexCount;
    ++b.meshes;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    GfxDynamicBatchState& b = GetDynamicBatchState();
    if (!b.open)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(b.chunk, b.verticesWritten, b.indicesWritten);
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(b.chunk, b.channels, b.channelMask, b.declaration, nullptr, 0);
    b.chunk = DynamicVBOChunkHandle();
    if (m_Stats.running)
    {
        m_Stats.drawCalls.batches += 1;
        m_Stats.drawCalls.vertices += static_cast<int32_t>(b.verticesWritten);
        const GfxPrimitiveType drawn = b.topology == kPrimitiveQuads ? kPrimitiveTriangles : b.topology;
        m_Stats.drawCalls.triangles += static_cast<int32_t>(PrimitiveCountForIndices(drawn, b.indicesWritten));
    }
    b.open = false;
}
