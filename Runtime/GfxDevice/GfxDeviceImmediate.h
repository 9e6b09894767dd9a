#pragma once

// Immediate-mode drawing shared by every device: primitives given vertex by vertex between a
// begin and an end, written straight into GPU-visible memory (a chunk of the dynamic vertex
// buffer, or a device vertex buffer mapped for writing) and drawn in batches of at most 768
// vertices.

#include "GfxDevice/GfxDeviceObjects.h"

class GfxDevice;

// One immediate vertex: position, normal, colour and four texture coordinates, 88 bytes.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88, "immediate vertices are 88 bytes");

enum
{
    kImmediateBatchVertices = 768,
    kImmediateQuadIndexCount = 1152,
    kImmediateShapeCube = 0,
    kImmediateShapeDodecahedron = 1
};

class GfxDeviceImmediateState
{
public:
    explicit GfxDeviceImmediateState(GfxDevice& device);

    void Begin(GfxPrimitiveType type, const ChannelAssigns* channels);
    void Vertex(float x, float y, float z);
    void End();
    void ResetCurrentVertex();
    // Deletes the vertex and quad index buffers through the device (at shared-resource release).
    void DeleteBuffers();

    bool IsOpen() const { return m_WritePointer != nullptr; }
    uint32_t GetVertexCount() const { return m_Count; }
    const ChannelAssigns& GetDefaultChannels() const { return m_DefaultChannels; }
    // The 88-byte layout restricted to the channels of a source mask.
    static VertexChannelsLayout LayoutForSourceMask(uint32_t sourceMask);

    ImmediateVertexData m_Current;

private:
    bool Map();
    void Draw();

    GfxDevice& m_Device;
    ChannelAssigns m_Channels;
    ChannelAssigns m_DefaultChannels;
    GfxBuffer* m_VertexBuffer;
    GfxBuffer* m_QuadIndexBuffer;
    uint8_t* m_WritePointer;
    DynamicVBOChunkHandle m_Chunk;
    ImmediateVertexData m_Carried;
    GfxPrimitiveType m_Type;
    uint32_t m_Count;
    bool m_UseDynamicVBO;
};

// Primitives a count of vertices forms (0 for unknown types).
uint32_t ImmediatePrimitiveCount(GfxPrimitiveType type, uint32_t vertexCount);

// A textured quad over the unit square at z = 0.1; rect = (x, y, width, height) in texture space.
void DrawScreenQuadImmediate(GfxDevice& device, const ChannelAssigns* channels, bool flipV, const float rect[4]);
