#pragma once

// Dynamic batching: small meshes whose vertex data is readable are transformed on the CPU into one
// chunk of the dynamic vertex buffer and drawn together. The base device implements the three
// operations every back end inherits; the helpers here decide what may be batched.

#include "GfxDevice/GfxDeviceMath.h"
#include "GfxDevice/GfxDeviceObjects.h"

// The CPU copy of a mesh's vertices: one interleaved stream described by a channel layout.
// Channel formats: 0 32-bit float, 1 16-bit float, 2 8-bit unsigned normalised, 3 8-bit unsigned.
struct VertexBufferData
{
    VertexChannelsLayout layout;
    uint32_t channelMask;
    uint32_t stride;
    uint32_t vertexCount;
    const uint8_t* data;
};

enum DynamicBatchFlags
{
    kDynamicBatchDefaultNormal = 1,
    kDynamicBatchDefaultColor = 2,
    kDynamicBatchDefaultTexCoord0 = 4,
    kDynamicBatchDefaultTangent = 8,
    kDynamicBatchRenormalize = 16
};

// The channels a batch may fill with defaults for meshes that lack them (under the device's
// vertex-channel mask): the normal (0, 0, 1) and the tangent (1, 0, 0) through the node's matrix
// (the tangent's w 1), the colour opaque white, texture coordinate 0 zero.
constexpr uint32_t kDynamicBatchDefaultChannels =
    kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0 | kShaderChannelMaskTangent;
// The channels channel widening makes contiguous: colour and texture coordinates 0 to 3.
constexpr uint32_t kDynamicBatchWidenedChannels = kShaderChannelMaskColor | kShaderChannelMaskTexCoord0 |
                                                  kShaderChannelMaskTexCoord1 | kShaderChannelMaskTexCoord2 |
                                                  kShaderChannelMaskTexCoord3;

enum
{
    kDynamicBatchMaxMeshVertices = 300,
    kDynamicBatchMaxVertexChannelProduct = 900,
    kDynamicBatchMaxIndices = 32000,
    kDynamicBatchMaxVertices = 65535,
    kStaticBatchMaxIndices = 64000,
    kStripJoinIndices = 3
};

struct GfxDynamicBatchState
{
    bool open = false;
    uint64_t startTime = 0;
    ChannelAssigns channels;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    DynamicVBOChunkHandle chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    uint32_t meshes = 0;
};

// Bytes of one channel element of a format and dimension.
uint32_t VertexChannelFormatSize(uint8_t format);
// The batch layout: the channels of mask, packed in channel order with the formats of layout
// (channels the mesh lacks get 32-bit floats of their usual dimension). Returns the stride.
uint32_t MakeDynamicBatchLayout(const VertexChannelsLayout& meshLayout, uint32_t channelMask, VertexChannelsLayout& out);

// Copies count indices plus delta (destBase - sourceBase) into dst. A strip join (strip topology,
// destBase > 0) first repeats the previous last index and the first new one; a strip of odd
// length gets its last index once more. Returns the indices written (at most count + 3).
uint32_t CopyIndicesWithOffset(uint16_t* dst, const uint16_t* src, uint32_t count, uint32_t sourceBase, uint32_t destBase,
                               bool stripJoin);

// Every bit between the lowest and highest set bit of bits 2 to 6 (colour, texture coordinates
// 0 to 3) is set.
uint32_t WidenDynamicBatchChannels(uint32_t channelMask);

bool IsVertexFormatDynamicBatchable(const VertexChannelsLayout& layout, uint32_t channelMask);

// Writes vertexCount vertices of the mesh from firstVertex in the batch layout of channelMask
// (MakeDynamicBatchLayout) through the vertex transform kernel. Flags: the DynamicBatchFlags.
void WriteDynamicBatchVertices(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                               uint32_t vertexCount, uint32_t channelMask, uint32_t flags, uint8_t* dst);

// Primitives formed by n indices of a topology.
uint32_t PrimitiveCountForIndices(GfxPrimitiveType topology, uint32_t n);
