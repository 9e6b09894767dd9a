/*
 * Gathers small meshes into one dynamic vertex buffer chunk and draws them with a single call.
 * BeginDynamicBatching obtains the chunk, DynamicBatchMesh appends a mesh to it, and
 * EndDynamicBatching releases and draws it; they must run in that order and share one
 * GfxDynamicBatchState, whose open flag turns the later steps into no-ops when no chunk was
 * granted. For each mesh the vertices go through WriteDynamicBatchVertices, which prepares
 * pointers, strides and flags for the TransformVertices kernel, while CopyIndicesWithOffset
 * rebases the indices to the mesh's place in the chunk. The layout helpers fix the packed vertex
 * format that both sides must agree on.
 */
#include "GfxDevice/DynamicBatching.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Time/Timer.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/TransformVertices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
const uint8_t kDefaultDimensions[kShaderChannelCount] = {3, 3, 4, 2, 2, 2, 2, 4};

// A channel counts as present only when the mask names it and the layout gives it a dimension;
// either one alone leaves nothing to read.
bool Present(const VertexBufferData& vertices, int channel)
{
    return (vertices.channelMask & (1u << channel)) && vertices.layout.channels[channel].dimension != 0;
}

// Reads up to want floats of a float channel, the rest filled from fill.
void ReadFloats(const uint8_t* vertex, const ChannelInfo& info, int want, const float* fill, float* out)
{
    // The fill goes in first so that components the source lacks keep it. With the fill (0, 0, 0,
    // 1), a two-component position gets z 0 and a three-component tangent gets w 1, while a
    // four-component position read with want 3 loses its last value.
    for (int i = 0; i < want; ++i)
        out[i] = fill[i];
    const int n = info.dimension < want ? info.dimension : want;
    std::memcpy(out, vertex + info.offset, sizeof(float) * size_t(n));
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

// Packs the channels tightly in channel order, each size rounded up to 4 bytes, and returns the
// running offset as the stride. Float position and normal, a four-byte colour and a two-float
// coordinate lie at 0, 12, 24 and 28 and give a stride of 36. Three 16-bit floats take 6 bytes and
// occupy 8.
uint32_t MakeDynamicBatchLayout(const VertexChannelsLayout& meshLayout, uint32_t channelMask, VertexChannelsLayout& out)
{
    // Channels outside the mask keep dimension 0, which marks them as absent.
    std::memset(&out, 0, sizeof(out));
    uint32_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!(channelMask & (1u << channel)))
            continue;
        ChannelInfo info = meshLayout.channels[channel];
        // Positions, normals and tangents are written by the transform kernel as 3, 3 and 4 floats.
        if (info.dimension == 0 || channel == kShaderChannelVertex || channel == kShaderChannelNormal ||
            channel == kShaderChannelTangent)
            info = ChannelInfo{0, 0, 0, kDefaultDimensions[channel]};
        // A missing colour is the kernel's white word: four 8-bit channels.
        if (channel == kShaderChannelColor && meshLayout.channels[channel].dimension == 0)
            info = ChannelInfo{0, 0, 2, 4};
        info.stream = 0;
        info.offset = static_cast<uint8_t>(offset);
        out.channels[channel] = info;
        offset += (VertexChannelFormatSize(info.format) * info.dimension + 3) & ~3u;
    }
    return offset;
}

// Moves indices from the mesh's numbering to the chunk's. For two strips 0 1 2, the second placed
// at vertex 3, the chunk receives 0 1 2 2 and then 2 3 3 4 5 5. The repeated indices form
// triangles without area, so the strips stay visually separate within one draw.
uint32_t CopyIndicesWithOffset(uint16_t* dst, const uint16_t* src, uint32_t count, uint32_t sourceBase, uint32_t destBase,
                               bool stripJoin)
{
    // The delta is signed because a mesh may move down as well as up: with sourceBase 100 and
    // destBase 40, index 103 becomes 43.
    const int32_t delta = static_cast<int32_t>(destBase) - static_cast<int32_t>(sourceBase);
    uint32_t written = 0;
    // The join reads dst[-1], so dst must point just behind indices already written to the same
    // buffer. A destBase of 0 means the first mesh, which has nothing to join to.
    if (stripJoin && destBase > 0 && count > 0)
    {
        dst[0] = dst[-1];
        dst[1] = static_cast<uint16_t>(src[0] + delta);
        written = 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        dst[written++] = static_cast<uint16_t>(src[i] + delta);
    // Padding an odd strip keeps the total even. The two join indices keep it even too, so every
    // strip's own first index lands on an even position and its triangles keep their winding.
    if (stripJoin && (count & 1) && count > 0)
    {
        dst[written] = dst[written - 1];
        ++written;
    }
    return written;
}

uint32_t WidenDynamicBatchChannels(uint32_t mask)
{
    // Only the colour and texture coordinate bits take part; position, normal and tangent bits
    // pass through untouched. Colour with texture coordinate 1 (bits 2 and 4) also gains bit 3,
    // texture coordinate 0.
    const uint32_t range = mask & kDynamicBatchWidenedChannels;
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
    // These three channels are read as 32-bit floats, by ReadFloats or directly by the kernel, so
    // another format would be misread.
    for (int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent})
        if ((channelMask & (1u << channel)) && layout.channels[channel].format != 0)
            return false;
    uint32_t texCoordBytes = 0;
    for (int channel = kShaderChannelTexCoord0; channel <= kShaderChannelTexCoord3; ++channel)
        if (channelMask & (1u << channel))
            texCoordBytes += VertexChannelFormatSize(layout.channels[channel].format) * layout.channels[channel].dimension;
    // The sum is tested, not each coordinate: one set of three 16-bit floats (6 bytes) is refused,
    // two such sets (12 bytes) pass. WriteDynamicBatchVertices then pads each of them on its own.
    return texCoordBytes % 4 == 0;
}

// Integer division drops incomplete primitives. Quads count as two triangles each, so 10 indices
// give 4. For strips, the triangles without area made by joins are counted as well.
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

// Sets up one kernel call in three steps: find or stage position, normal and tangent; find or
// gather colour and texture coordinates; then transform. Source data is used in place where its
// shape allows, and temporary copies are made only otherwise. dst must have room for vertexCount
// vertices of the batch stride.
void WriteDynamicBatchVertices(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                               uint32_t vertexCount, uint32_t channelMask, uint32_t flags, uint8_t* dst)
{
    if (vertexCount == 0 || dst == nullptr)
        return;
    const VertexChannelsLayout& in = vertices.layout;
    const bool wantNormal = channelMask & (1u << kShaderChannelNormal);
    const bool wantTangent = channelMask & (1u << kShaderChannelTangent);
    const bool hasNormal = wantNormal && Present(vertices, kShaderChannelNormal);
    const bool hasTangent = wantTangent && Present(vertices, kShaderChannelTangent);
    uint32_t kernelFlags = (flags & kDynamicBatchRenormalize) ? uint32_t(kTransformVerticesInverseTransposeNormals) : 0u;
    // Channels the batch has and the mesh lacks get the kernel's defaults.
    if (wantNormal && !hasNormal)
        kernelFlags |= kTransformVerticesDefaultNormal;
    if (wantTangent && !hasTangent)
        kernelFlags |= kTransformVerticesDefaultTangent;

    // The product is widened to 64 bits so that a large firstVertex times the stride does not
    // wrap.
    const uint8_t* base = vertices.data + uint64_t(firstVertex) * vertices.stride;
    const uint8_t* positions = base + in.channels[kShaderChannelVertex].offset;
    // The kernel takes normal and tangent offsets relative to the position, not to the vertex
    // start; -1 accompanies a channel the mesh does not supply.
    int32_t normalOffset = hasNormal ? int32_t(in.channels[kShaderChannelNormal].offset) - int32_t(in.channels[kShaderChannelVertex].offset) : -1;
    int32_t tangentOffset = hasTangent ? int32_t(in.channels[kShaderChannelTangent].offset) - int32_t(in.channels[kShaderChannelVertex].offset) : -1;
    uint32_t sourceStride = vertices.stride;

    // Positions, normals and tangents of other dimensions are staged as 3, 3 and 4 floats first.
    dynamic_array<float> staged(kMemTempAlloc);
    // Channels the mesh lacks do not prevent direct use, since the kernel makes their defaults
    // from the flags set above.
    const bool direct = in.channels[kShaderChannelVertex].dimension == 3 &&
                        (!hasNormal || in.channels[kShaderChannelNormal].dimension == 3) &&
                        (!hasTangent || in.channels[kShaderChannelTangent].dimension == 4);
    if (!direct)
    {
        static const float kZero[4] = {0, 0, 0, 1};
        // Only channels the mesh really has are staged. With all three there are 10 floats per
        // vertex: a stride of 40 bytes, the normal at 12 and the tangent at 24. Without a normal
        // the tangent moves up to 12.
        const uint32_t floats = 3 + (hasNormal ? 3 : 0) + (hasTangent ? 4 : 0);
        staged.resize_uninitialized(size_t(floats) * vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* vertex = base + uint64_t(v) * vertices.stride;
            float* out = staged.data() + size_t(floats) * v;
            ReadFloats(vertex, in.channels[kShaderChannelVertex], 3, kZero, out);
            if (hasNormal)
                ReadFloats(vertex, in.channels[kShaderChannelNormal], 3, kZero, out + 3);
            if (hasTangent)
                ReadFloats(vertex, in.channels[kShaderChannelTangent], 4, kZero, out + (hasNormal ? 6 : 3));
        }
        // From here the kernel reads the staged copy, so pointer, offsets and stride have to
        // change together. The extra channels below still start from base and the mesh's own
        // stride.
        positions = reinterpret_cast<const uint8_t*>(staged.data());
        normalOffset = hasNormal ? 12 : -1;
        tangentOffset = hasTangent ? (hasNormal ? 24 : 12) : -1;
        sourceStride = floats * 4;
    }

    // The batch's colour and texture coordinates travel as raw words. A missing colour or first
    // texture coordinate at the start is the kernel's default; the rest must be present and lie
    // one after the other in the source, or they are gathered into a staging array first.
    int extraChannels[5];
    uint32_t extraSizes[5];
    int extraCount = 0;
    uint32_t extraTotal = 0;
    // Relies on colour and the four texture coordinates being consecutive channel numbers, which
    // also bounds the arrays at five entries. Sizes are rounded to 4 bytes as in
    // MakeDynamicBatchLayout.
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if (!(channelMask & (1u << channel)))
            continue;
        const ChannelInfo& info = in.channels[channel];
        const ChannelInfo batch = Present(vertices, channel) ? info
                                  : channel == kShaderChannelColor ? ChannelInfo{0, 0, 2, 4}
                                                                   : ChannelInfo{0, 0, 0, kDefaultDimensions[channel]};
        extraChannels[extraCount] = channel;
        extraSizes[extraCount] = (VertexChannelFormatSize(batch.format) * batch.dimension + 3) & ~3u;
        extraTotal += extraSizes[extraCount];
        ++extraCount;
    }
    // The kernel can supply defaults only ahead of the copied bytes, so first moves past missing
    // channels at the front alone. If colour is present and texture coordinate 0 is missing, the
    // gap is in the middle, first stays 0 and the data is gathered.
    int first = 0;
    uint32_t prefixBytes = 0;
    if (first < extraCount && extraChannels[first] == kShaderChannelColor && !Present(vertices, kShaderChannelColor))
    {
        kernelFlags |= kTransformVerticesWhiteColor;
        prefixBytes += extraSizes[first++];
    }
    if (first < extraCount && extraChannels[first] == kShaderChannelTexCoord0 && !Present(vertices, kShaderChannelTexCoord0))
    {
        kernelFlags |= kTransformVerticesZeroTexCoord0;
        prefixBytes += extraSizes[first++];
    }
    bool contiguous = true;
    // A channel whose real size differs from its padded size cannot be copied raw, because the
    // padding is not in the source. Otherwise each must start where the previous one ends: a
    // four-byte colour at 24 needs the next channel at 28.
    for (int k = first; k < extraCount && contiguous; ++k)
    {
        const ChannelInfo& info = in.channels[extraChannels[k]];
        contiguous = Present(vertices, extraChannels[k]) && VertexChannelFormatSize(info.format) * info.dimension == extraSizes[k] &&
                     (k == first || info.offset == in.channels[extraChannels[k - 1]].offset + extraSizes[k - 1]);
    }
    // The kernel's white colour is 4 bytes and its zero coordinate 8: other sizes are gathered too.
    if ((kernelFlags & kTransformVerticesWhiteColor) && extraSizes[0] != 4)
        contiguous = false;
    // When the zero coordinate flag is set, that coordinate was the last prefix entry taken, so
    // first - 1 is its index.
    if ((kernelFlags & kTransformVerticesZeroTexCoord0) && extraSizes[first - 1] != 8)
        contiguous = false;

    const uint8_t* extra = nullptr;
    uint32_t extraStride = 0, extraBytes = 0;
    dynamic_array<uint8_t> gathered(kMemTempAlloc);
    if (contiguous)
    {
        // If the prefix covers every extra channel, nothing is left to copy and extra stays null
        // with zero bytes.
        if (first < extraCount)
        {
            extra = base + in.channels[extraChannels[first]].offset;
            extraStride = vertices.stride;
            extraBytes = extraTotal - prefixBytes;
        }
    }
    else if (extraCount > 0)
    {
        // The gathered data already contains the defaults, so the kernel must not write them
        // again; that would widen each output vertex beyond the batch stride.
        kernelFlags &= ~uint32_t(kTransformVerticesWhiteColor | kTransformVerticesZeroTexCoord0);
        gathered.resize_uninitialized(size_t(extraTotal) * vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* vertex = base + uint64_t(v) * vertices.stride;
            uint8_t* out = gathered.data() + size_t(extraTotal) * v;
            for (int k = 0; k < extraCount; ++k)
            {
                const int channel = extraChannels[k];
                // A missing colour becomes all ones, which is opaque white. Everything else starts
                // as zero, so missing coordinates and the padding after short channels hold
                // defined values.
                std::memset(out, channel == kShaderChannelColor && !Present(vertices, channel) ? 0xff : 0, extraSizes[k]);
                if (Present(vertices, channel))
                {
                    const ChannelInfo& info = in.channels[channel];
                    std::memcpy(out, vertex + info.offset, std::min(extraSizes[k], VertexChannelFormatSize(info.format) * info.dimension));
                }
                out += extraSizes[k];
            }
        }
        extra = gathered.data();
        extraStride = extraTotal;
        extraBytes = extraTotal;
    }
    TransformVertices(dst, matrix, vertexCount, positions, normalOffset, tangentOffset, sourceStride, extra, extraStride,
                      extraBytes, kernelFlags);
    // Under an uneven scale the normals (through the inverse transpose) are renormalised.
    if (hasNormal && (flags & kDynamicBatchRenormalize))
    {
        // The stride uses wantTangent rather than hasTangent, because a default tangent takes up
        // room in the output as well.
        const uint32_t stride = TransformVerticesOutputStride(hasNormal, wantTangent, extraBytes, kernelFlags);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float n[3];
            // The normal follows the three position floats, hence byte 12.
            uint8_t* at = dst + size_t(v) * stride + 12;
            std::memcpy(n, at, 12);
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A zero normal has no direction to restore and is left alone, which avoids dividing
            // by zero.
            if (length > 0.0f)
            {
                n[0] /= length, n[1] /= length, n[2] /= length;
                std::memcpy(at, n, 12);
            }
        }
    }
}

// ---- The base device's dynamic batching --------------------------------------------------------

GfxDynamicBatchState& GfxDevice::GetDynamicBatchState()
{
    // Created on first use and then kept, so later batches reuse the same state object.
    if (m_DynamicBatch == nullptr)
        m_DynamicBatch = QORVA_NEW(GfxDynamicBatchState, kMemGfxDevice)();
    return *m_DynamicBatch;
}

// Records the batch's parameters and asks for the whole chunk up front, as later meshes can only
// fill what was granted here. On failure open stays false, and the mesh and end calls return at
// once.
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
    // Quads are stored as triangles, six indices for every four: a limit of 400 quad indices
    // becomes 600.
    b.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    b.verticesWritten = b.indicesWritten = b.meshes = 0;
    // The chunk is requested as triangles because DynamicBatchMesh splits the quads itself; the
    // vertex buffer's own quad emulation must not run on top of that.
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    b.chunk = DynamicVBOChunkHandle();
    b.open = GetDynamicVBO().GetChunk(stride, maxVertices, b.maxIndices, chunkTopology, &b.chunk);
    b.vertexWrite = static_cast<uint8_t*>(b.chunk.vertexPointer);
    b.indexWrite = static_cast<uint16_t*>(b.chunk.indexPointer);
    b.open = b.open && b.vertexWrite != nullptr;
}

// Appends one mesh, or skips it without closing the batch when it does not fit. All checks come
// before the first write, so a skipped mesh leaves the counters and the chunk unchanged.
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
    // The strip size is the worst case, so the real count can be lower. The 64-bit sum keeps
    // firstVertex plus vertexCount from wrapping past the range check.
    if (b.verticesWritten + vertexCount > b.maxVertices || b.indicesWritten + expandedIndices > b.maxIndices ||
        firstVertex + uint64_t(vertexCount) > vertices.vertexCount)
        return;

    VertexChannelsLayout batchLayout;
    // The write position is verticesWritten times b.stride, so a mesh producing vertices of
    // another size would shift all that follow.
    if (MakeDynamicBatchLayout(vertices.layout, b.channelMask, batchLayout) != b.stride ||
        (vertexCount != 0 && !Present(vertices, kShaderChannelVertex)))
        return;  // the mesh does not fit the batch's vertex layout

    if (b.indexWrite && indices)
    {
        uint16_t* dst = b.indexWrite + b.indicesWritten;
        uint32_t written;
        if (b.topology == kPrimitiveQuads)
        {
            dynamic_array<uint16_t> triangles(kMemTempAlloc);
            triangles.resize_uninitialized(indexCount / 4 * 6);
            // Quad 0 1 2 3 becomes triangles 0 1 2 and 0 2 3. Trailing indices that do not
            // complete a quad are dropped.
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

    WriteDynamicBatchVertices(matrix, vertices, firstVertex, vertexCount, b.channelMask, flags,
                              b.vertexWrite + uint64_t(b.verticesWritten) * b.stride);
    // Advanced only after both copies, since the index rebasing and the vertex write position use
    // the count from before this mesh.
    b.verticesWritten += vertexCount;
    ++b.meshes;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    GfxDynamicBatchState& b = GetDynamicBatchState();
    if (!b.open)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    // Release comes before the draw: it trims the chunk to the counts really written, and
    // DrawChunk without ranges draws just those.
    vbo.ReleaseChunk(b.chunk, b.verticesWritten, b.indicesWritten);
    // The vertices already went through their own mesh's matrix, so the draw must not apply a
    // world matrix a second time.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(b.chunk, b.channels, b.channelMask, b.declaration, nullptr, 0);
    b.chunk = DynamicVBOChunkHandle();
    if (m_Stats.running)
    {
        m_Stats.drawCalls.batches += 1;
        m_Stats.drawCalls.vertices += static_cast<int32_t>(b.verticesWritten);
        // indicesWritten counts the split triangles for a quad batch, so it has to be evaluated as
        // triangles.
        const GfxPrimitiveType drawn = b.topology == kPrimitiveQuads ? kPrimitiveTriangles : b.topology;
        m_Stats.drawCalls.triangles += static_cast<int32_t>(PrimitiveCountForIndices(drawn, b.indicesWritten));
    }
    // A second end call, or a mesh added after this, now does nothing until the next begin.
    b.open = false;
}
