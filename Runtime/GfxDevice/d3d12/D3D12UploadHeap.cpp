/*
 * Hands out mapped upload memory in two ways. The free function carves space from a chunk that the
 * command list keeps between calls. The heap places each request behind the last one in a ring and
 * records its range with the fence value that the next flush will signal. Copies recorded on the
 * list from GetCopyList read that range, and Flush submits them and signals the value, after which
 * the space can be handed out again.
 */
#include "GfxDevice/d3d12/D3D12UploadHeap.h"

#include "GfxDevice/d3d12/D3D12CommandList.h"
#include "GfxDevice/d3d12/D3D12Context.h"

D3D12UploadAllocation AllocateD3D12Upload(D3D12CommandList& list, uint32_t size, uint32_t alignment, D3D12FrameResources& pool,
                                          D3D12FrameResources& frame)
{
    D3D12UploadAllocation allocation;
    if (size > kD3D12UploadChunkSize)
    {
        if (CreateD3D12UploadBuffer(size, &allocation.resource, &allocation.cpuAddress))
            frame.DeferRelease(kD3D12ReleaseObject, allocation.resource);
        return allocation;
    }
    // A reference to the list's own pointer, so a replacement chunk stays with the list for its
    // next allocation.
    D3D12UploadChunk*& chunk = list.UploadChunk();
    if (chunk == nullptr || AlignD3D12Offset(chunk->used, alignment) + size > chunk->size)
    {
        chunk = pool.TakeUploadChunk();
        chunk->used = 0;
        frame.RetireToFrame(chunk);
    }
    // Aligned again because the chunk may just have been replaced: used 1000, alignment 256 and
    // size 300 give offset 1024 and used 1324, a fresh chunk offset 0.
    const uint64_t offset = AlignD3D12Offset(chunk->used, alignment);
    chunk->used = static_cast<uint32_t>(offset + size);
    allocation.cpuAddress = chunk->cpuAddress ? chunk->cpuAddress + offset : nullptr;
    allocation.resource = chunk->resource;
    allocation.offset = offset;
    return allocation;
}

D3D12UploadHeap::D3D12UploadHeap(uint32_t size, d3d12::ID3D12CommandQueue* copyQueue)
    : m_CopyQueue(copyQueue ? copyQueue : GetD3D12CopyQueue()), m_Records(kMemGfxDevice), m_UploadFence(0)
{
    MakeRing(size);
    if (d3d12::ID3D12Device* device = GetD3D12Device())
        if (device->CreateCommandAllocator(d3d12::D3D12_COMMAND_LIST_TYPE_COPY, d3d12::IIDOf<d3d12::ID3D12CommandAllocator>(),
                                           reinterpret_cast<void**>(&m_CopyAllocator)) < 0)
            m_CopyAllocator = nullptr;
}

D3D12UploadHeap::~D3D12UploadHeap()
{
    // The last record carries the highest fence value, so waiting for it covers the earlier ones
    // before the ring is unmapped and released.
    Flush();
    if (!m_Records.empty())
        m_UploadFence.Wait(m_Records.back().fenceValue);
    m_Records.clear();
    if (m_Ring)
        m_Ring->Unmap(0, nullptr);
    D3D12SafeRelease(m_Ring);
    m_CopyLists.RecycleCompleted(~uint64_t(0));
    m_CopyLists.DeleteFree([](d3d12::ID3D12GraphicsCommandList* list) { list->Release(); });
    D3D12SafeRelease(m_CopyAllocator);
}

bool D3D12UploadHeap::MakeRing(uint32_t size)
{
    // Rounds up to whole chunks of 1 MiB: 5,000,000 bytes become 5,242,880.
    m_Size = (size + kD3D12UploadChunkSize - 1) / kD3D12UploadChunkSize * kD3D12UploadChunkSize;
    return CreateD3D12UploadBuffer(m_Size, &m_Ring, &m_RingAddress);
}

void D3D12UploadHeap::DropCompleted()
{
    // Records stand in fence order, so the completed ones form a prefix and the scan stops at the
    // first unfinished one.
    const uint64_t completed = m_UploadFence.GetCompletedValue();
    size_t done = 0;
    while (done < m_Records.size() && m_Records[done].fenceValue <= completed)
        ++done;
    if (done > 0)
        m_Records.erase(m_Records.begin(), m_Records.begin() + done);
    m_CopyLists.RecycleCompleted(completed);
}

D3D12UploadAllocation D3D12UploadHeap::Allocate(uint32_t size, uint32_t alignment, D3D12FrameResources& frame)
{
    // The old records hold offsets into the ring being replaced, so they go with it; the loop
    // below then finds none and the request starts at offset 0.
    if (size > m_Size)
    {
        Flush();
        m_Records.clear();
        if (m_Ring)
        {
            m_Ring->Unmap(0, nullptr);
            frame.DeferRelease(kD3D12ReleaseObject, m_Ring);
            m_Ring = nullptr;
        }
        MakeRing(size);
    }
    uint64_t offset = 0;
    while (!m_Records.empty())
    {
        DropCompleted();
        if (m_Records.empty())
        {
            offset = 0;
            break;
        }
        const Record& head = m_Records.front();
        const Record& tail = m_Records.back();
        const uint64_t tailEnd = uint64_t(tail.offset) + tail.size;
        bool placed = false;
        // Not wrapped. In a 4 MiB ring with the head at 1 MiB and the tail ending at 3.5 MiB, a 1
        // MiB request would end at 4.5 MiB, so it goes to offset 0.
        if (head.offset < tailEnd)
        {
            // Free: [tail end, size) and [0, head offset).
            offset = AlignD3D12Offset(tailEnd, alignment);
            if (offset + size <= m_Size)
                placed = true;
            else if (size <= head.offset)
            {
                offset = 0;
                placed = true;
            }
        }
        else
        {
            // Free: [tail end, head offset).
            offset = AlignD3D12Offset(tailEnd, alignment);
            placed = offset + size <= head.offset;
        }
        if (placed)
            break;
        // The head's value may belong to copies not yet submitted; without the flush the wait for
        // it would not end.
        Flush();
        m_UploadFence.Wait(head.fenceValue);
    }
    // One above the current value is what the next Flush signals.
    m_Records.push_back(Record{static_cast<uint32_t>(offset), size, m_UploadFence.GetValue() + 1});
    D3D12UploadAllocation allocation;
    allocation.cpuAddress = m_RingAddress ? m_RingAddress + offset : nullptr;
    allocation.resource = m_Ring;
    allocation.offset = offset;
    return allocation;
}

d3d12::ID3D12GraphicsCommandList* D3D12UploadHeap::GetCopyList()
{
    if (m_CurrentCopyList)
        return m_CurrentCopyList;
    if (d3d12::ID3D12GraphicsCommandList* list = m_CopyLists.Acquire())
    {
        list->Reset(m_CopyAllocator, nullptr);
        m_CurrentCopyList = list;
    }
    else if (d3d12::ID3D12Device* device = GetD3D12Device())
    {
        if (device->CreateCommandList(0, d3d12::D3D12_COMMAND_LIST_TYPE_COPY, m_CopyAllocator, nullptr,
                                      d3d12::IIDOf<d3d12::ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&m_CurrentCopyList)) < 0)
            m_CurrentCopyList = nullptr;
    }
    return m_CurrentCopyList;
}

uint64_t D3D12UploadHeap::Flush()
{
    if (m_CurrentCopyList == nullptr)
    {
        // Space handed out since the last flush with no copy recorded: its value is signalled all the
        // same, or a wait for it (a full ring, the destruction) would never end.
        if (!m_Records.empty() && m_Records.back().fenceValue > m_UploadFence.GetValue())
        {
            m_UploadFence.Signal(m_UploadFence.GetValue() + 1, m_CopyQueue);
            return m_UploadFence.NextValue();
        }
        return m_UploadFence.GetValue();
    }
    m_CurrentCopyList->Close();
    d3d12::ID3D12CommandList* lists[] = {m_CurrentCopyList};
    m_CopyQueue->ExecuteCommandLists(1, lists);
    // Signalled on the queue behind the list, so reaching the value means that the copies have
    // run; the list is retired under the same value.
    m_UploadFence.Signal(m_UploadFence.GetValue() + 1, m_CopyQueue);
    const uint64_t value = m_UploadFence.NextValue();
    m_CopyLists.Retire(value, m_CurrentCopyList);
    m_CurrentCopyList = nullptr;
    return value;
}
