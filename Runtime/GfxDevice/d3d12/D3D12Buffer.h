#pragma once
// Vertex and index buffers of the Direct3D 12 device. Static buffers (usage 0, and 3 with unordered
// access) live in the default heap and are filled through a buffer upload; the others live in the
// upload heap and are written by mapping. A buffer mapped while the graphics processor may still read
// it gets a fresh resource of the same size; the old one waits in the frame's deferred releases.

#include "GfxDevice/GfxDeviceObjects.h"
#include "Platform/Direct3D12/D3D12.h"

#include <atomic>
#include <cstdint>

class D3D12DeviceFrames;

enum D3D12BufferUsage
{
    kD3D12BufferStatic = 0,
    kD3D12BufferDynamic = 1,
    kD3D12BufferStreamed = 2,
    kD3D12BufferStaticUAV = 3,
    kD3D12BufferNone = 5,  // after a failure or destruction
};

class D3D12Buffer : public GfxBuffer
{
public:
    D3D12Buffer(D3D12DeviceFrames& frames, GfxBufferKind kind);
    ~D3D12Buffer() override;

    bool IsDataLost() const override { return false; }
    void ReleaseData() override;

    // A committed buffer of the usage's heap and state; on failure "d3d12: failed to create a buffer of
    // size %d [0x%X]\n", no resource, usage 5 and size 0.
    bool CreateResource(uint32_t bytes, bool forUpload);
    // The CPU address of [offset, offset + size) (both 0: the whole buffer), or null with a line.
    uint8_t* Map(uint32_t offset, uint32_t bytes);
    void Unmap();
    // Stores the stride, makes the resource when there is none, the size differs or the usage needs the
    // other heap, and copies the data (when given) in.
    void Update(int usage, int stride, uint32_t bytes, const void* data);
    // Copies bytes into [offset, offset + bytes) of an existing resource (refused outside it).
    void UpdateRange(uint32_t offset, uint32_t bytes, const void* data);

    d3d12::ID3D12Resource* GetResource() const { return m_Resource; }
    int GetStride() const { return m_Stride; }
    // The frame-fence value of the last frame that drew from the buffer (the draw code's; job devices
    // drawing the same buffer on several workers store the same value side by side).
    void SetLastUse(uint64_t fenceValue) { m_LastUse.store(fenceValue, std::memory_order_relaxed); }
    uint64_t GetLastUse() const { return m_LastUse.load(std::memory_order_relaxed); }
    void GetWrittenRange(uint32_t* begin, uint32_t* end) const
    {
        *begin = m_WrittenBegin;
        *end = m_WrittenEnd;
    }
    // The state the buffer is left in for drawing.
    uint32_t GetFinalState() const;
    static bool UsesUploadHeap(int usage) { return usage != kD3D12BufferStatic && usage != kD3D12BufferStaticUAV; }

private:
    void DeferReleaseResource();

    D3D12DeviceFrames& m_Frames;
    d3d12::ID3D12Resource* m_Resource = nullptr;
    int m_Stride = 0;
    std::atomic<uint64_t> m_LastUse{0};
    uint32_t m_WrittenBegin = 0;
    uint32_t m_WrittenEnd = 0;
};

// The two process-wide quad buffers of blits, made on the first call of either (a static vertex
// buffer of four corners {x, y, z | u, v} with v growing downwards, and the 16-bit indices 0 1 2,
// 0 2 3) and destroyed with the device. Every caller passes index 0.
d3d12::D3D12_VERTEX_BUFFER_VIEW GetQuadVertexBufferView(D3D12DeviceFrames& frames, int index);
d3d12::D3D12_INDEX_BUFFER_VIEW GetQuadIndexBufferView(D3D12DeviceFrames& frames, int index);
// The quad's layout: the position (three floats) and the first uv (two floats) in stream 0, stride 20.
struct VertexChannelsLayout;
const VertexChannelsLayout& GetQuadVertexLayout();
// Device destruction, while its frames exist.
void ReleaseD3D12QuadBuffers();

// The blit's programs of this back end, assembled ahead of time by make_blit_programs.py from
// BlitPrograms/*.asm ("blit_array_ps": one slice of a 2D array); none for another name.
struct D3D12BlitProgram
{
    const char* name;
    const uint8_t* code;
    size_t size;
};
const D3D12BlitProgram* FindD3D12BlitProgram(const char* name);
