#pragma once
// The GL core/ES device's buffer for short-lived geometry: each chunk is written into CPU memory and
// drawn from one stream vertex buffer and one stream index buffer of the device.

#include "GfxDevice/GfxDeviceObjects.h"

#include <vector>

class GfxDeviceGLES;

class DynamicVBOGLES : public DynamicVBO
{
public:
    explicit DynamicVBOGLES(GfxDeviceGLES& device);
    ~DynamicVBOGLES() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle* outChunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, uint32_t channelMask,
                   VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount) override;
    void BeginFrame(uint16_t frameIndex) override;

private:
    GfxDeviceGLES& m_Device;
    GfxBuffer* m_Vertices;
    GfxBuffer* m_Indices;
    std::vector<uint8_t> m_VertexData;
    std::vector<uint16_t> m_IndexData;
    uint32_t m_Stride = 0;
    uint32_t m_Chunk = 0;
    uint32_t m_Frame = 0;
    uint32_t m_IndexCount = 0;
};
