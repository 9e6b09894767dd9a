#pragma once
// The command list the device records into: a D3D12CommandList with the shader-visible descriptor
// pages it copies each draw's descriptors into. (The applied graphics and compute state that it will
// also keep belong to the state application of the device object.)

#include "GfxDevice/d3d12/D3D12CommandList.h"
#include "GfxDevice/d3d12/D3D12FrameResources.h"
#include "GfxDevice/d3d12/D3D12GraphicsState.h"

class D3D12CommandContext : public D3D12CommandList
{
public:
    bool IsPlainList() const override { return false; }

    // The current page of its kind when it has room for `count` more descriptors; else a page from
    // the shared pool, emptied, kept by the frame slot (it returns to the pool with the slot) and
    // made current.
    D3D12DescriptorHeap* GetResourceHeapPage(uint32_t count, D3D12FrameResources& pool, D3D12FrameResources& frame);
    D3D12DescriptorHeap* GetSamplerHeapPage(uint32_t count, D3D12FrameResources& pool, D3D12FrameResources& frame);
    D3D12DescriptorHeap* GetCurrentResourcePage() const { return m_ResourcePage; }
    D3D12DescriptorHeap* GetCurrentSamplerPage() const { return m_SamplerPage; }
    // What the list was last told (reset with every new list).
    D3D12GraphicsState& Applied() { return m_Applied; }
    // What the draw path last set on the list's input assembler (reset with every new list). Code
    // that sets vertex buffers, the index buffer or the topology on the list itself forgets it.
    D3D12AppliedInputAssembly& AppliedInput() { return m_AppliedInput; }
    void ForgetInputAssembly() { m_AppliedInput.Forget(); }

protected:
    void OnReset() override;

private:
    D3D12DescriptorHeap* m_ResourcePage = nullptr;
    D3D12DescriptorHeap* m_SamplerPage = nullptr;
    D3D12GraphicsState m_Applied = MakeResetState();
    D3D12AppliedInputAssembly m_AppliedInput = D3D12AppliedInputAssembly::Forgotten();

    static D3D12GraphicsState MakeResetState()
    {
        D3D12GraphicsState state;
        state.Reset(false);
        return state;
    }
};

// A new context, or null with "d3d12: failed to create a command list (0x%08x).\n".
D3D12CommandContext* CreateD3D12CommandContext();
