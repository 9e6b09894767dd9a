/*
 * Hands out CPU memory for one chunk of vertices and 16-bit indices, uploads what was written and
 * draws it. The calls run GetChunk, ReleaseChunk, DrawChunk, and a handle stays good until the
 * next successful GetChunk, because there is one pair of CPU arrays and one current chunk number.
 * DrawChunk relies on the stride and index count that the two earlier calls left in the members.
 */
#include "GfxDevice/opengles/DynamicVBOGLES.h"

#include "GfxDevice/opengles/GfxDeviceGLES.h"

DynamicVBOGLES::DynamicVBOGLES(GfxDeviceGLES& device)
    : m_Device(device), m_Vertices(device.CreateVertexBuffer()), m_Indices(device.CreateIndexBuffer())
{
}

DynamicVBOGLES::~DynamicVBOGLES()
{
    m_Device.DeleteBuffer(m_Vertices);
    m_Device.DeleteBuffer(m_Indices);
}

bool DynamicVBOGLES::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType,
                              DynamicVBOChunkHandle* outChunk)
{
    if (stride == 0 || vertexCount == 0)
        return false;
    m_Stride = stride;
    // Resizing may move the array, so pointers handed out for an earlier chunk must not be written
    // after this.
    m_VertexData.resize(size_t(stride) * vertexCount);
    m_IndexData.resize(indexCount);
    outChunk->vertexPointer = m_VertexData.data();
    outChunk->indexPointer = indexCount ? m_IndexData.data() : nullptr;
    outChunk->chunkNumber = ++m_Chunk;
    outChunk->frameNumber = m_Frame;
    return true;
}

void DynamicVBOGLES::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (chunk.chunkNumber != m_Chunk)
        return;
    if (verticesWritten > 0)
        m_Device.UpdateBuffer(m_Vertices, 0, 2, uint64_t(verticesWritten) * m_Stride, m_VertexData.data(), 0);
    // Stored even when zero: DrawChunk then passes a null index buffer.
    m_IndexCount = indicesWritten;
    if (indicesWritten > 0)
        m_Device.UpdateBuffer(m_Indices, 0, 2, uint64_t(indicesWritten) * 2, m_IndexData.data(), 0);
}

void DynamicVBOGLES::DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, uint32_t,
                               VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount)
{
    if (chunk.chunkNumber != m_Chunk)
        return;
    VertexStreamSource stream = {m_Vertices, m_Stride};
    m_Device.DrawBuffers(m_IndexCount > 0 ? m_Indices : nullptr, &stream, 1, ranges, rangeCount, declaration, channels);
}

void DynamicVBOGLES::BeginFrame(uint16_t frameIndex)
{
    m_Frame = frameIndex;
}
