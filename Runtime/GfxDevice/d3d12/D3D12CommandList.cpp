/*
 * Wraps a direct command list and its allocator, and records transition barriers for the resources
 * used in it. GetList opens recording, Close ends it, and only then does Reset start the list
 * again. RequireState and RequireStateDeferred work from a map of resource states that belongs to
 * this list, while Transition takes both states from the caller.
 */
#include "GfxDevice/d3d12/D3D12CommandList.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d12/D3D12Context.h"

d3d12::D3D12_RESOURCE_BARRIER MakeD3D12TransitionBarrier(d3d12::ID3D12Resource* resource, uint32_t before, uint32_t after,
                                                         uint32_t subresource)
{
    d3d12::D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = d3d12::D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = d3d12::D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = subresource;
    barrier.Transition.StateBefore = static_cast<d3d12::D3D12_RESOURCE_STATES>(before);
    barrier.Transition.StateAfter = static_cast<d3d12::D3D12_RESOURCE_STATES>(after);
    return barrier;
}

D3D12CommandList::D3D12CommandList()
{
    d3d12::ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
    {
        // This is E_FAIL, so the creation functions have a failure code to log when there is no
        // device.
        m_CreationResult = static_cast<int32_t>(0x80004005u);
        return;
    }
    m_CreationResult = device->CreateCommandAllocator(d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, d3d12::IIDOf<d3d12::ID3D12CommandAllocator>(),
                                                      reinterpret_cast<void**>(&m_Allocator));
    if (m_CreationResult < 0 || m_Allocator == nullptr)
        return;
    // Direct3D 12 creates a list open for recording, which matches the initial kD3D12ListReset
    // state; no Reset is needed before first use.
    m_CreationResult = device->CreateCommandList(0, d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator, nullptr,
                                                 d3d12::IIDOf<d3d12::ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&m_List));
}

D3D12CommandList::~D3D12CommandList()
{
    D3D12SafeRelease(m_List);
    D3D12SafeRelease(m_Allocator);
}

d3d12::ID3D12GraphicsCommandList* D3D12CommandList::GetList()
{
    if (m_RecordingState == kD3D12ListReset)
        m_RecordingState = kD3D12ListRecording;
    return m_List;
}

d3d12::ID3D12GraphicsCommandList* D3D12CommandList::Close()
{
    m_List->Close();
    m_RecordingState = kD3D12ListClosed;
    return m_List;
}

void D3D12CommandList::Reset()
{
    if (m_RecordingState != kD3D12ListClosed)
        return;
    // Direct3D 12 allows an allocator to be reset only once the graphics processor has finished
    // with its commands, so the caller must have waited for that. The allocator goes first, since
    // the list starts recording into it again.
    m_Allocator->Reset();
    m_List->Reset(m_Allocator, nullptr);
    m_ResourceStates.Clear();
    m_BarrierCount = 0;
    OnReset();
    m_RecordingState = kD3D12ListReset;
}

void D3D12CommandList::OnReset()
{
    m_UploadChunk = nullptr;
}

void D3D12CommandList::RecordBarrier(d3d12::ID3D12Resource* resource, uint32_t before, uint32_t after, uint32_t subresource)
{
    const d3d12::D3D12_RESOURCE_BARRIER barrier = MakeD3D12TransitionBarrier(resource, before, after, subresource);
    // Going through GetList marks the list as recording, so a list holding nothing but a barrier
    // no longer counts as reset.
    GetList()->ResourceBarrier(1, &barrier);
    ++m_BarrierCount;
}

void D3D12CommandList::RecordBarriers(const d3d12::D3D12_RESOURCE_BARRIER* barriers, uint32_t count)
{
    if (count == 0)
        return;
    GetList()->ResourceBarrier(count, barriers);
    m_BarrierCount += static_cast<int>(count);
}

bool D3D12CommandList::Transition(d3d12::ID3D12Resource* resource, uint32_t before, uint32_t after, uint32_t subresource)
{
    if (before == after)
        return false;
    RecordBarrier(resource, before, after, subresource);
    return true;
}

void D3D12CommandList::RequireState(d3d12::ID3D12Resource* resource, uint32_t state)
{
    bool inserted = false;
    const uint16_t wanted = static_cast<uint16_t>(state);
    // The first use stores the wanted state as both start and current state. Example: requiring
    // 0x40 first records nothing, and requiring 0x8 next records a barrier from 0x40 to 0x8. The
    // hints only shorten the lookup.
    D3D12ResourceStates& states = m_ResourceStates.InsertHinted(resource, D3D12ResourceStates{wanted, wanted}, m_StateHints, 4, &inserted);
    if (inserted || states.current == wanted)
        return;
    RecordBarrier(resource, states.current, wanted, 0xFFFFFFFFu);
    // Only the current state moves on. The start state must stay as first required, because
    // submission reconciles against it.
    states.current = wanted;
}

void D3D12CommandList::RequireStateDeferred(d3d12::ID3D12Resource* resource, uint32_t state,
                                            dynamic_array<d3d12::D3D12_RESOURCE_BARRIER>& barriers)
{
    bool inserted = false;
    const uint16_t wanted = static_cast<uint16_t>(state);
    D3D12ResourceStates& states = m_ResourceStates.Insert(resource, D3D12ResourceStates{wanted, wanted}, &inserted);
    if (inserted || states.current == wanted)
        return;
    // The map takes the new state at once although the barrier is not yet on the list. The caller
    // has to record the array before any command that relies on it.
    barriers.push_back(MakeD3D12TransitionBarrier(resource, states.current, wanted));
    states.current = wanted;
}

D3D12CommandList* CreateD3D12CommandList()
{
    D3D12CommandList* list = QORVA_NEW(D3D12CommandList, kMemGfxDevice)();
    if (list->IsValid())
        return list;
    // The code is read from the list, so the line is printed before the delete.
    printf_console("d3d12: failed to create a command list (0x%08x).\n", static_cast<unsigned>(list->GetCreationResult()));
    QORVA_DELETE(list, kMemGfxDevice);
    return nullptr;
}

void DestroyD3D12CommandList(D3D12CommandList* list)
{
    if (list)
        QORVA_DELETE(list, kMemGfxDevice);
}
