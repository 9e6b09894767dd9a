#include "GfxDevice/d3d12/D3D12Fence.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "Platform/Direct3D12/D3D12Events.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
D3D12DeviceLostHandler gLostHandler = nullptr;
uint32_t gTimeoutOverride = 0;
}  // namespace

uint32_t GetD3D12FenceTimeoutMs()
{
    if (gTimeoutOverride != 0)
        return gTimeoutOverride;
    return IsD3D12WarpAdapter() || IsD3D12SoftwareAdapter() ? 60000u : 3000u;
}

void SetD3D12DeviceLostHandler(D3D12DeviceLostHandler handler)
{
    gLostHandler = handler;
}

void SetD3D12FenceTimeoutForTests(uint32_t milliseconds)
{
    gTimeoutOverride = milliseconds;
}

D3D12Fence::D3D12Fence(uint64_t initialValue) : m_Value(initialValue)
{
    m_Reached.store(initialValue, std::memory_order_relaxed);
    d3d12::ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
    {
        m_CreationResult = static_cast<int32_t>(0x80004005u);
        return;
    }
    m_CreationResult = device->CreateFence(initialValue, d3d12::D3D12_FENCE_FLAG_NONE, d3d12::IIDOf<d3d12::ID3D12Fence>(),
                                           reinterpret_cast<void**>(&m_Fence));
    if (m_CreationResult >= 0 && m_Fence == nullptr)
        m_CreationResult = static_cast<int32_t>(0x80004005u);
    m_Event = CreateD3D12FenceEvent();
}

D3D12Fence::~D3D12Fence()
{
    // The fence goes first: it may still hold the event for a wait that timed out, and the marks of
    // values not reached yet.
    D3D12SafeRelease(m_Fence);
    if (m_Event)
        CloseD3D12FenceEvent(m_Event);
    for (const std::unique_ptr<CompletionMark>& mark : m_Marks)
        CloseD3D12FenceEvent(mark->event);
}

void D3D12Fence::OnMarkSignalled(void* context)
{
    CompletionMark* mark = static_cast<CompletionMark*>(context);
    D3D12Fence* fence = mark->owner;
    uint64_t reached = fence->m_Reached.load(std::memory_order_relaxed);
    while (reached < mark->value &&
           !fence->m_Reached.compare_exchange_weak(reached, mark->value, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    std::lock_guard<std::mutex> lock(fence->m_MarkLock);
    fence->m_FreeMarks.push_back(mark);
}

D3D12Fence::CompletionMark* D3D12Fence::TakeMark()
{
    std::lock_guard<std::mutex> lock(m_MarkLock);
    if (!m_FreeMarks.empty())
    {
        CompletionMark* mark = m_FreeMarks.back();
        m_FreeMarks.pop_back();
        return mark;
    }
    std::unique_ptr<CompletionMark> mark(new CompletionMark());
    mark->owner = this;
    mark->event = CreateD3D12FenceCallbackEvent(&D3D12Fence::OnMarkSignalled, mark.get());
    m_Marks.push_back(std::move(mark));
    return m_Marks.back().get();
}

void D3D12Fence::Signal(uint64_t value, d3d12::ID3D12CommandQueue* queue)
{
    // The mark goes first: registered after the signal, it could miss a completion that vkd3d
    // delivers and then overwrites before the registration.
    CompletionMark* mark = TakeMark();
    mark->value = value;
    if (m_Fence->SetEventOnCompletion(value, mark->event) < 0)
    {
        std::lock_guard<std::mutex> lock(m_MarkLock);
        m_FreeMarks.push_back(mark);
    }
    queue->Signal(m_Fence, value);
}

uint64_t D3D12Fence::GetCompletedValue() const
{
    const uint64_t completed = m_Fence->GetCompletedValue();
    const uint64_t reached = m_Reached.load(std::memory_order_acquire);
    if (completed >= reached)
        return completed;
    m_LateCompletions.fetch_add(1, std::memory_order_relaxed);
    return reached;
}

uint64_t D3D12Fence::Wait(uint64_t value)
{
    uint64_t completed = GetCompletedValue();
    if (completed >= value)
        return completed;
    ++m_EventWaits;
    if (m_Fence->SetEventOnCompletion(value, m_Event) >= 0)
    {
        // The event is waited for in short slices, the completed value read after each: a value the
        // fence reaches without its event (or an event left set by an earlier wait that timed out
        // first) neither stalls the caller for the whole time-out nor ends the wait early.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(GetD3D12FenceTimeoutMs());
        constexpr int64_t kSliceMs = 50;
        for (;;)
        {
            const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            WaitForD3D12FenceEvent(m_Event, static_cast<uint32_t>(left < kSliceMs ? left : kSliceMs));
            if (GetCompletedValue() >= value)
                break;
        }
    }
    completed = GetCompletedValue();
    if (completed < value)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "D3D12Fence::Wait(%llu) error: got %llu. Possible device removal.\n",
                      static_cast<unsigned long long>(value), static_cast<unsigned long long>(completed));
        printf_console("%s", message);
        if (gLostHandler)
            gLostHandler(message);
        else
            std::exit(1);
    }
    return completed;
}
