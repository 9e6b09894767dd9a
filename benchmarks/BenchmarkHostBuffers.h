#pragma once
// A device whose vertex and index buffers are host memory, so geometry jobs and the dynamic vertex
// buffer write into real memory while nothing is drawn.
#include "GfxDevice/GfxDeviceNullDefaults.h"

#include <cstdint>
#include <vector>

struct BenchmarkHostBuffer : GfxBuffer
{
    explicit BenchmarkHostBuffer(GfxBufferKind kind) : GfxBuffer(kind) {}
    bool IsDataLost() const override { return false; }
    void ReleaseData() override {}
    std::vector<uint8_t> memory;
};

class BenchmarkHostBufferDevice : public GfxDeviceNullDefaults
{
public:
    GfxBuffer* CreateVertexBuffer() override { return new BenchmarkHostBuffer(kGfxBufferVertex); }
    GfxBuffer* CreateIndexBuffer() override { return new BenchmarkHostBuffer(kGfxBufferIndex); }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int, uint64_t size, const void*, uint32_t) override
    {
        static_cast<BenchmarkHostBuffer*>(buffer)->memory.resize(size);
        buffer->size = size;
        buffer->usage = usage;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        BenchmarkHostBuffer* b = static_cast<BenchmarkHostBuffer*>(buffer);
        return offset + size <= b->memory.size() ? b->memory.data() + offset : nullptr;
    }
    void DeleteBuffer(GfxBuffer* buffer) override { delete static_cast<BenchmarkHostBuffer*>(buffer); }
};
