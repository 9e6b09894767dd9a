#pragma once
// Per-frame resources of the Direct3D 12 device: shader-visible descriptor pages, 1 MiB upload chunks
// and deferred releases, each a lock-free stack (render jobs take chunks and pages concurrently). The
// device holds one D3D12FrameResources as its shared free pool and one in each of the three frame
// slots: the slot's stacks hold what was taken and retired while it was current, and return to the
// pool when the slot is recycled two frames later.

#include "Foundation/Containers/AtomicContainers.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>

// 1 MiB of upload memory that one command list allocates from by bumping `used`.
struct D3D12UploadChunk
{
    uint32_t size = 0;
    uint32_t used = 0;
    d3d12::ID3D12Resource* resource = nullptr;
    uint8_t* cpuAddress = nullptr;
};

// Where an upload allocation is: its CPU address, its buffer and the byte offset in the buffer.
struct D3D12UploadAllocation
{
    uint8_t* cpuAddress = nullptr;
    d3d12::ID3D12Resource* resource = nullptr;
    uint64_t offset = 0;
    uint64_t GetGPUAddress() const { return resource ? resource->GetGPUVirtualAddress() + offset : 0; }
};

// A descriptor heap page: shader-visible pages of 16384 view or 2048 sampler descriptors.
class D3D12DescriptorHeap
{
public:
    D3D12DescriptorHeap(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t capacity, bool shaderVisible);
    virtual ~D3D12DescriptorHeap();
    virtual void Reset() { m_Used = 0; }

    bool IsValid() const { return m_Heap != nullptr; }
    d3d12::ID3D12DescriptorHeap* GetHeap() const { return m_Heap; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetUsed() const { return m_Used; }
    void SetUsed(uint32_t used) { m_Used = used; }
    uint32_t GetIncrement() const { return m_Increment; }
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE GetCPUStart() const { return m_CPUStart; }
    d3d12::D3D12_GPU_DESCRIPTOR_HANDLE GetGPUStart() const { return m_GPUStart; }

private:
    d3d12::ID3D12DescriptorHeap* m_Heap = nullptr;
    uint32_t m_Increment = 0;
    uint32_t m_Used = 0;
    uint32_t m_Capacity = 0;
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE m_CPUStart{};
    d3d12::D3D12_GPU_DESCRIPTOR_HANDLE m_GPUStart{};
};

constexpr uint32_t kD3D12UploadChunkSize = 0x100000;
constexpr uint32_t kD3D12ResourcePageSize = 16384;
constexpr uint32_t kD3D12SamplerPageSize = 2048;

// Kinds of deferred release; the device adds its own kinds after these.
enum D3D12DeferredReleaseKind
{
    kD3D12ReleaseObject = 0,    // an ID3D12 object: Release
    kD3D12ReleaseResource = 1,  // an ID3D12Resource: forgotten by the resource-state tracking, then released
};
// What forgets a released resource's tracked state (the device's submission thread); none by default.
void SetD3D12ReleasedResourceHook(void (*forget)(d3d12::ID3D12Resource* resource));

// The description of a buffer resource: `size` bytes, row-major, one sample, the given flags.
d3d12::D3D12_RESOURCE_DESC MakeD3D12BufferDesc(uint64_t size, d3d12::D3D12_RESOURCE_FLAGS flags = d3d12::D3D12_RESOURCE_FLAG_NONE);
// Heap properties of the type with node masks 1.
d3d12::D3D12_HEAP_PROPERTIES MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE type);

// A committed upload buffer of `size` bytes in GENERIC_READ, mapped for its life; false when it could
// not be made or mapped.
bool CreateD3D12UploadBuffer(uint64_t size, d3d12::ID3D12Resource** resource, uint8_t** cpuAddress);

class D3D12FrameResources
{
public:
    D3D12FrameResources() = default;
    ~D3D12FrameResources();
    D3D12FrameResources(const D3D12FrameResources&) = delete;
    D3D12FrameResources& operator=(const D3D12FrameResources&) = delete;

    // The shared pool: pop a free item or make one.
    D3D12DescriptorHeap* TakeCbvSrvUavHeap();
    D3D12DescriptorHeap* TakeSamplerHeap();
    D3D12UploadChunk* TakeUploadChunk();
    // A frame slot: keep an item taken while the slot is current.
    void RetireToFrame(D3D12DescriptorHeap* heap, bool samplerHeap);
    void RetireToFrame(D3D12UploadChunk* chunk);
    void DeferRelease(int kind, void* object);
    // Moves a slot's items to the shared pool and carries out its deferred releases (kind 0 here;
    // other kinds go to `handler`).
    typedef void (*ReleaseHandler)(int kind, void* object);
    void RecycleInto(D3D12FrameResources& pool, ReleaseHandler handler = nullptr);
    // Items on each stack (tests and statistics).
    int CountUploadChunks() const;
    int CountHeaps(bool samplerHeaps) const;
    int CountDeferredReleases() const;

private:
    static void Push(AtomicStack& stack, void* item, int kind = 0);
    static void* Pop(AtomicStack& stack, int* kind = nullptr);
    static int Count(const AtomicStack& stack);

    AtomicStack m_ResourceHeaps;
    AtomicStack m_SamplerHeaps;
    AtomicStack m_UploadChunks;
    AtomicStack m_DeferredReleases;
};

// The device-wide free list of stack nodes (64 at first, more on demand).
AtomicNode* TakeD3D12StackNode();
void ReturnD3D12StackNode(AtomicNode* node);
// Frees every node on the free list (device destruction; every stack must be empty by then).
void ReleaseD3D12StackNodes();
