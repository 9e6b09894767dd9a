#pragma once
// A direct command list with its own allocator, its recording state and the states its resources are
// assumed to start in and are left in. Recording never knows a resource's state on the graphics
// processor: the first use of a resource in a list records what the list needs of it, and the
// submission thread puts the barrier from the resource's real state in front of the list.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/d3d12/D3D12ResourceStateMap.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>

struct D3D12UploadChunk;

enum D3D12RecordingState
{
    kD3D12ListReset = 0,      // open, nothing recorded
    kD3D12ListRecording = 1,  // open, commands recorded
    kD3D12ListClosed = 2,
};

class D3D12CommandList
{
public:
    // Made by CreateD3D12CommandList, which checks that the allocator and the list exist.
    D3D12CommandList();
    virtual ~D3D12CommandList();
    D3D12CommandList(const D3D12CommandList&) = delete;
    D3D12CommandList& operator=(const D3D12CommandList&) = delete;

    // True for a plain list, false for the device's command context.
    virtual bool IsPlainList() const { return true; }

    // The list for recording: the state moves from reset to recording.
    d3d12::ID3D12GraphicsCommandList* GetList();
    // Closes the list (the submission thread alone does) and returns it.
    d3d12::ID3D12GraphicsCommandList* Close();
    // Only a closed list is reset: its allocator and list start again, the state map is emptied and
    // the reset hook runs. Resetting an open list keeps its commands.
    void Reset();

    // One transition barrier unless the states are equal (then false and nothing is recorded); the
    // state map is neither read nor written.
    bool Transition(d3d12::ID3D12Resource* resource, uint32_t before, uint32_t after, uint32_t subresource);
    // The map-driven transition: a resource's first use records no barrier (its start state is
    // reconciled at submission); later uses record one from the current state when it changes.
    void RequireState(d3d12::ID3D12Resource* resource, uint32_t state);
    // The same, with the barrier appended to `barriers` for the caller to record in one call.
    void RequireStateDeferred(d3d12::ID3D12Resource* resource, uint32_t state,
                              dynamic_array<d3d12::D3D12_RESOURCE_BARRIER>& barriers);

    // Records the barriers with one call (the submission thread's reconciliation).
    void RecordBarriers(const d3d12::D3D12_RESOURCE_BARRIER* barriers, uint32_t count);

    int GetRecordingState() const { return m_RecordingState; }
    D3D12ResourceStateMap& GetResourceStates() { return m_ResourceStates; }
    D3D12UploadChunk*& UploadChunk() { return m_UploadChunk; }
    // Barriers recorded since the last reset (frame statistics and tests).
    int GetBarrierCount() const { return m_BarrierCount; }

    int32_t GetCreationResult() const { return m_CreationResult; }
    bool IsValid() const { return m_Allocator != nullptr && m_List != nullptr; }

protected:
    // Run by Reset: a plain list forgets its upload chunk.
    virtual void OnReset();

private:
    void RecordBarrier(d3d12::ID3D12Resource* resource, uint32_t before, uint32_t after, uint32_t subresource);

    d3d12::ID3D12CommandAllocator* m_Allocator = nullptr;
    d3d12::ID3D12GraphicsCommandList* m_List = nullptr;
    int m_RecordingState = kD3D12ListReset;
    D3D12ResourceStateMap m_ResourceStates;
    D3D12UploadChunk* m_UploadChunk = nullptr;
    int m_BarrierCount = 0;
    int32_t m_CreationResult = 0;
    // Buckets of the map that RequireState found its last four resources in: draws require the same
    // buffers and textures again and again.
    uint32_t m_StateHints[4] = {};
};

// A new plain list, or null with the line "d3d12: failed to create a command list (0x%08x).\n" when its
// allocator or list cannot be made.
D3D12CommandList* CreateD3D12CommandList();
void DestroyD3D12CommandList(D3D12CommandList* list);

// A transition barrier record for all subresources unless one is given.
d3d12::D3D12_RESOURCE_BARRIER MakeD3D12TransitionBarrier(d3d12::ID3D12Resource* resource, uint32_t before, uint32_t after,
                                                         uint32_t subresource = 0xFFFFFFFFu);
