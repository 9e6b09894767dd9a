#pragma once
// Upload memory: per-list allocation from 1 MiB chunks (recycled with the frame slots), and the upload
// heap, a ring of upload memory (4 MiB at first) whose copies run on the copy queue, paced by the
// upload fence, for the initial contents of resources made on the main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/d3d12/D3D12Fence.h"
#include "GfxDevice/d3d12/D3D12FencedPool.h"
#include "GfxDevice/d3d12/D3D12FrameResources.h"

class D3D12CommandList;

// `size` bytes at `alignment` (0 or a power of two) for the list: above 1 MiB a dedicated upload buffer
// (handed at once to the frame's deferred releases, offset 0); else from the list's chunk, or from a
// fresh chunk of the pool (retired to the frame) when the rest of the chunk is too small.
D3D12UploadAllocation AllocateD3D12Upload(D3D12CommandList& list, uint32_t size, uint32_t alignment, D3D12FrameResources& pool,
                                          D3D12FrameResources& frame);

inline uint64_t AlignD3D12Offset(uint64_t offset, uint32_t alignment)
{
    return alignment > 1 ? (offset + alignment - 1) & ~uint64_t(alignment - 1) : offset;
}

class D3D12UploadHeap
{
public:
    struct Record
    {
        uint32_t offset;
        uint32_t size;
        uint64_t fenceValue;
    };
    static constexpr uint32_t kInitialSize = 0x400000;

    // The copies run on the device's copy queue unless another is given.
    explicit D3D12UploadHeap(uint32_t size = kInitialSize, d3d12::ID3D12CommandQueue* copyQueue = nullptr);
    ~D3D12UploadHeap();
    D3D12UploadHeap(const D3D12UploadHeap&) = delete;
    D3D12UploadHeap& operator=(const D3D12UploadHeap&) = delete;

    bool IsValid() const { return m_Ring != nullptr && m_CopyAllocator != nullptr && m_UploadFence.IsValid(); }

    // Space in the ring behind the copies the upload fence has passed; a request larger than the ring
    // replaces it (the old ring goes to the frame's deferred releases); a full ring flushes and waits
    // for its oldest record.
    D3D12UploadAllocation Allocate(uint32_t size, uint32_t alignment, D3D12FrameResources& frame);
    // The copy list being recorded (taken from the pool or made on first use).
    d3d12::ID3D12GraphicsCommandList* GetCopyList();
    // Executes the copy list on the copy queue and signals the upload fence; returns the value that
    // covers everything recorded so far.
    uint64_t Flush();

    D3D12Fence& GetUploadFence() { return m_UploadFence; }
    uint32_t GetSize() const { return m_Size; }
    const dynamic_array<Record>& GetRecords() const { return m_Records; }
    d3d12::ID3D12Resource* GetRing() const { return m_Ring; }

private:
    bool MakeRing(uint32_t size);
    void DropCompleted();

    d3d12::ID3D12CommandQueue* m_CopyQueue = nullptr;
    uint32_t m_Size = 0;
    d3d12::ID3D12Resource* m_Ring = nullptr;
    uint8_t* m_RingAddress = nullptr;
    dynamic_array<Record> m_Records;
    d3d12::ID3D12CommandAllocator* m_CopyAllocator = nullptr;
    D3D12FencedPool<d3d12::ID3D12GraphicsCommandList> m_CopyLists;
    d3d12::ID3D12GraphicsCommandList* m_CurrentCopyList = nullptr;
    D3D12Fence m_UploadFence;
};
