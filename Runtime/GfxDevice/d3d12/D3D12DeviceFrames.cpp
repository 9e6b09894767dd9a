/*
 * Keeps the processor's frames in step with the graphics processor's through one fence and three
 * slots. Initialize builds the fence, upload heap, submission thread and first context in that
 * order, and the destructor takes them down after a last wait. Within a frame, contexts go to the
 * submission thread tagged with the fence value the frame's end will signal, and return to their
 * pools once EndFrame has seen that value pass. Job threads draw on pools of their own, so
 * recording needs no shared lock for the first 64 threads. Buffer uploads use either the copy
 * queue or the current context.
 */
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12Context.h"

#include <atomic>

namespace
{
// Set by Initialize and cleared by the destructor of the same object. The release hook reads it,
// so a resource's tracked state is dropped when the resource goes away.
D3D12SubmissionThread* gTrackingThread = nullptr;
void ForgetReleasedResource(d3d12::ID3D12Resource* resource)
{
    if (gTrackingThread)
        gTrackingThread->ForgetResourceState(resource);
}
constexpr uint32_t kStateCommon = 0;
constexpr uint32_t kStateCopyDest = 0x400;
}  // namespace

D3D12DeviceFrames::D3D12DeviceFrames(bool threaded, void (*present)(void*), d3d12::ID3D12CommandQueue* directQueue)
    : m_Threaded(threaded), m_DirectQueue(directQueue ? directQueue : GetD3D12DirectQueue()), m_FrameFence(3), m_Present(present)
{
}

bool D3D12DeviceFrames::Initialize()
{
    if (!m_FrameFence.IsValid())
    {
        printf_console("d3d12: failed to create the frame fence (0x%08x).\n", static_cast<unsigned>(m_FrameFence.GetCreationResult()));
        return false;
    }
    m_UploadHeap = QORVA_NEW(D3D12UploadHeap, kMemGfxDevice)();
    if (!m_UploadHeap->IsValid())
    {
        // The heap can be invalid although its fence was made. The fence's code is printed when it
        // is a failure (negative), otherwise a fixed failure code stands in for it.
        printf_console("d3d12: failed to create the upload heap (0x%08x).\n",
                       static_cast<unsigned>(m_UploadHeap->GetUploadFence().GetCreationResult() < 0
                                                 ? m_UploadHeap->GetUploadFence().GetCreationResult()
                                                 : static_cast<int32_t>(0x80004005u)));
        return false;
    }
    // The thread gets pointers to fences owned here and by the upload heap, so both must outlive
    // it. The destructor therefore deletes the thread before the heap.
    D3D12SubmissionThread::Services services;
    services.directQueue = m_DirectQueue;
    services.frameFence = &m_FrameFence;
    services.uploadFence = &m_UploadHeap->GetUploadFence();
    services.present = m_Present;
    services.returnJobDevice = m_ReturnJobDevice;
    m_Submission = QORVA_NEW(D3D12SubmissionThread, kMemGfxDevice)(m_Threaded, services);
    m_Submission->Start();
    gTrackingThread = m_Submission;
    SetD3D12ReleasedResourceHook(&ForgetReleasedResource);
    m_CurrentContext = AcquireContext();
    return m_CurrentContext != nullptr;
}

D3D12DeviceFrames::~D3D12DeviceFrames()
{
    if (m_Submission)
    {
        // Everything submitted finishes before the lists and memory it uses go away.
        m_Submission->Quit();
        // Signalled straight on the queue, as the submission thread has quit by now. The wait lets
        // the graphics processor get past all earlier work before any memory is recycled.
        if (m_FrameFence.IsValid() && m_DirectQueue)
        {
            const uint64_t last = m_FrameFence.NextValue();
            m_FrameFence.Signal(last, m_DirectQueue);
            m_FrameFence.Wait(last);
        }
        for (Slot& slot : m_Slots)
            slot.resources.RecycleInto(m_SharedPool);
        // An object initialized later may have taken the hook over, in which case it is left
        // alone.
        if (gTrackingThread == m_Submission)
        {
            SetD3D12ReleasedResourceHook(nullptr);
            gTrackingThread = nullptr;
        }
        QORVA_DELETE(m_Submission, kMemGfxDevice);
    }
    if (m_UploadHeap)
        QORVA_DELETE(m_UploadHeap, kMemGfxDevice);
    DestroyD3D12CommandList(m_CurrentContext);
    // The largest value counts every retire tag as passed, so DeleteFree reaches the retired
    // contexts as well as the free ones.
    m_Contexts.RecycleCompleted(~uint64_t(0));
    m_Contexts.DeleteFree([](D3D12CommandList* list) { DestroyD3D12CommandList(list); });
    for (D3D12FencedPool<D3D12CommandList>*& pool : m_OwnedJobContexts)
        if (pool != nullptr)
        {
            pool->RecycleCompleted(~uint64_t(0));
            pool->DeleteFree([](D3D12CommandList* list) { DestroyD3D12CommandList(list); });
            QORVA_DELETE(pool, kMemGfxDevice);
        }
    // Also covers an Initialize that stopped before the submission thread existed, when the block
    // above was skipped.
    for (Slot& slot : m_Slots)
        slot.resources.RecycleInto(m_SharedPool);
}

D3D12CommandList* D3D12DeviceFrames::AcquireContext()
{
    if (D3D12CommandList* list = m_Contexts.Acquire())
    {
        list->Reset();
        return list;
    }
    return CreateD3D12CommandContext();
}

D3D12UploadAllocation D3D12DeviceFrames::AllocateUpload(uint32_t size, uint32_t alignment)
{
    return AllocateD3D12Upload(*m_CurrentContext, size, alignment, m_SharedPool, GetCurrentFrame());
}

// The tag is the value the next signal will use. With the fence at 3, each submission of the frame
// is tagged 4, and its context stays out of reach until 4 has passed.
void D3D12DeviceFrames::SubmitCurrentContext()
{
    const uint64_t tag = m_FrameFence.GetValue() + 1;
    D3D12CommandList* list = m_CurrentContext;
    m_Submission->ExecuteLists(tag, &list, 1);
    m_Contexts.Retire(tag, list);
    m_CurrentContext = AcquireContext();
}

// Numbers are handed out once per thread and not given back when a thread ends. Relaxed order is
// enough because only the uniqueness of the number matters.
int D3D12DeviceFrames::OwnJobContextSlot()
{
    static std::atomic<int> next{0};
    static thread_local int slot = -1;
    if (slot < 0)
        slot = next.fetch_add(1, std::memory_order_relaxed);
    return slot;
}

D3D12CommandList* D3D12DeviceFrames::TakeOwnJobContext(int slot)
{
    D3D12CommandList* list = nullptr;
    if (slot >= 0 && slot < kJobContextOwners)
    {
        // No lock is taken because the slot belongs to the calling thread.
        D3D12FencedPool<D3D12CommandList>*& pool = m_OwnedJobContexts[slot];
        if (pool == nullptr)
            pool = QORVA_NEW(D3D12FencedPool<D3D12CommandList>, kMemGfxDevice)();
        list = pool->Acquire();
    }
    else
    {
        std::lock_guard<std::mutex> lock(m_SharedJobContextLock);
        list = m_Contexts.Acquire();
    }
    if (list == nullptr)
        return CreateD3D12CommandContext();
    // Dropped here, before this job records: its memory was allocated by this thread.
    if (list->GetRecordingState() == kD3D12ListClosed)
        list->Reset();
    return list;
}

void D3D12DeviceFrames::SubmitOwnJobContexts(D3D12CommandList* const* contexts, const int* owners, uint32_t count)
{
    if (count == 0)
        return;
    const uint64_t tag = m_FrameFence.GetValue() + 1;
    m_Submission->ExecuteLists(tag, contexts, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The same range test as in TakeOwnJobContext, so a context returns to the pool it was
        // taken from.
        if (owners[i] >= 0 && owners[i] < kJobContextOwners && m_OwnedJobContexts[owners[i]] != nullptr)
            m_OwnedJobContexts[owners[i]]->Retire(tag, contexts[i]);
        else
            m_Contexts.Retire(tag, contexts[i]);
    }
}

// With the fence at 3, the first call signals 4 for slot 0 and finds 3 in slot 1, so it does not
// wait. The second signals 5 and finds 3 in slot 2. The third signals 6 and waits for the 4 in
// slot 0.
uint64_t D3D12DeviceFrames::EndFrame(void (*frameWork)(void*), void (*beforeWait)(void*, uint64_t), void* user)
{
    const uint64_t value = m_FrameFence.NextValue();
    m_Submission->SignalFrameFence(value);
    // Runs before the slot advances, so whatever it puts into GetCurrentFrame belongs to the frame
    // that is ending.
    if (frameWork)
        frameWork(user);
    m_Slots[m_CurrentSlot].fenceValue = value;
    m_CurrentSlot = (m_CurrentSlot + 1) % 3;
    const uint64_t awaited = m_Slots[m_CurrentSlot].fenceValue;
    uint64_t waited = 0;
    if (m_FrameFence.GetCompletedValue() < awaited)
    {
        if (beforeWait)
            beforeWait(user, awaited);
        m_FrameFence.Wait(awaited);
        waited = awaited;
    }
    // Must follow the wait, since until then the graphics processor may still be using the slot's
    // resources.
    m_Slots[m_CurrentSlot].resources.RecycleInto(m_SharedPool);
    m_Contexts.RecycleCompleted(awaited);
    for (D3D12FencedPool<D3D12CommandList>* pool : m_OwnedJobContexts)
        if (pool != nullptr)
            pool->RecycleCompleted(awaited);
    // Retries when an earlier submission could not get a new context.
    if (m_CurrentContext == nullptr)
        m_CurrentContext = AcquireContext();
    return waited;
}

// Uses up a fence value without advancing the slot, so the values stored in neighbouring slots
// need not be consecutive.
void D3D12DeviceFrames::WaitForGPU()
{
    SubmitCurrentContext();
    const uint64_t value = m_FrameFence.NextValue();
    m_Submission->SignalFrameFence(value);
    m_FrameFence.Wait(value);
}

D3D12BufferUpload::D3D12BufferUpload(D3D12DeviceFrames& frames, d3d12::ID3D12Resource* target, bool allowCopyQueue, uint32_t currentState,
                                     uint32_t finalState)
    : m_Frames(frames), m_Target(target), m_FinalState(finalState),
      m_UseCopyQueue(allowCopyQueue && Thread::GetCurrentThreadID() == Thread::mainThreadId)
{
    // The copy-queue path records no opening transition and does not look at currentState.
    if (!m_UseCopyQueue && currentState != kStateCopyDest)
        m_Frames.GetCurrentContext()->Transition(target, currentState, kStateCopyDest, 0xFFFFFFFFu);
}

d3d12::ID3D12GraphicsCommandList* D3D12BufferUpload::CopyList()
{
    return m_UseCopyQueue ? m_Frames.GetUploadHeap().GetCopyList() : m_Frames.GetCurrentContext()->GetList();
}

D3D12UploadAllocation D3D12BufferUpload::Allocate(uint32_t size, uint32_t alignment)
{
    if (m_UseCopyQueue)
        return m_Frames.GetUploadHeap().Allocate(size, alignment, m_Frames.GetCurrentFrame());
    return m_Frames.AllocateUpload(size, alignment);
}

void D3D12BufferUpload::CopyBufferRegion(uint64_t destinationOffset, d3d12::ID3D12Resource* source, uint64_t sourceOffset, uint64_t bytes)
{
    CopyList()->CopyBufferRegion(m_Target, destinationOffset, source, sourceOffset, bytes);
}

void D3D12BufferUpload::CopyTextureRegion(const d3d12::D3D12_TEXTURE_COPY_LOCATION& destination, uint32_t x, uint32_t y, uint32_t z,
                                          const d3d12::D3D12_TEXTURE_COPY_LOCATION& source, const d3d12::D3D12_BOX* box)
{
    CopyList()->CopyTextureRegion(&destination, x, y, z, &source, box);
}

void D3D12BufferUpload::Finish()
{
    if (m_UseCopyQueue)
    {
        // Recorded before Flush, so the resource is back in the common state when the direct queue
        // takes it over. The transition below starts from that state.
        const d3d12::D3D12_RESOURCE_BARRIER barrier = MakeD3D12TransitionBarrier(m_Target, kStateCopyDest, kStateCommon);
        m_Frames.GetUploadHeap().GetCopyList()->ResourceBarrier(1, &barrier);
        m_Frames.GetSubmissionThread().SetUploadWaitValue(m_Frames.GetUploadHeap().Flush());
    }
    if (m_FinalState != kStateCopyDest)
        m_Frames.GetCurrentContext()->Transition(m_Target, m_UseCopyQueue ? kStateCommon : kStateCopyDest, m_FinalState, 0xFFFFFFFFu);
}
