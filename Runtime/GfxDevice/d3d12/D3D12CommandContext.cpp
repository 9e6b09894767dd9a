/*
 * Creates the device's command context and hands out the descriptor heap pages its draws and
 * dispatches write into. Both page getters share PageWithRoom and differ in the page they keep and
 * the pool they take from. Resetting the list drops both pages and the remembered state.
 */
#include "GfxDevice/d3d12/D3D12CommandContext.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

namespace
{
D3D12DescriptorHeap* PageWithRoom(D3D12DescriptorHeap*& current, uint32_t count, bool samplers, D3D12FrameResources& pool,
                                  D3D12FrameResources& frame)
{
    if (current && current->GetCapacity() - current->GetUsed() >= count)
        return current;
    D3D12DescriptorHeap* page = samplers ? pool.TakeSamplerHeap() : pool.TakeCbvSrvUavHeap();
    page->Reset();
    frame.RetireToFrame(page, samplers);
    current = page;
    return page;
}
}  // namespace

D3D12DescriptorHeap* D3D12CommandContext::GetResourceHeapPage(uint32_t count, D3D12FrameResources& pool, D3D12FrameResources& frame)
{
    return PageWithRoom(m_ResourcePage, count, false, pool, frame);
}

D3D12DescriptorHeap* D3D12CommandContext::GetSamplerHeapPage(uint32_t count, D3D12FrameResources& pool, D3D12FrameResources& frame)
{
    return PageWithRoom(m_SamplerPage, count, true, pool, frame);
}

void D3D12CommandContext::OnReset()
{
    D3D12CommandList::OnReset();
    m_ResourcePage = nullptr;
    m_SamplerPage = nullptr;
    // A reset list has no state bound. Remembered state from the old list would make later code
    // skip calls that the new list needs.
    m_Applied.Reset(false);
    m_AppliedInput.Forget();
}

D3D12CommandContext* CreateD3D12CommandContext()
{
    D3D12CommandContext* context = QORVA_NEW(D3D12CommandContext, kMemGfxDevice)();
    if (context->IsValid())
        return context;
    // Printed before the delete, because the result code lives in the context.
    printf_console("d3d12: failed to create a command list (0x%08x).\n", static_cast<unsigned>(context->GetCreationResult()));
    QORVA_DELETE(context, kMemGfxDevice);
    return nullptr;
}
