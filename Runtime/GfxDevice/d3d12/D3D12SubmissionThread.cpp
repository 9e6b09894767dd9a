/*
 * Carries submission work to the direct queue, either through a stream buffer read by its own
 * thread or, without threading, by running the work at once in the caller. A sending method writes
 * a command identifier and its arguments and then signals; HandleOne reads them back in the same
 * order and calls the matching handler. Before lists execute, the state each one expects of a
 * resource is compared with a global state table, and the missing transitions are recorded ahead
 * of it, if need be in an extra fix-up list. Those lists are retired under a fence value and
 * recycled when a present is handled.
 */
#include "GfxDevice/d3d12/D3D12SubmissionThread.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/d3d12/D3D12CommandList.h"
#include "GfxDevice/d3d12/D3D12Fence.h"

#include <cstring>

namespace
{
// Copies the raw bytes, so T must be trivially copyable. Size and alignment must equal those of
// the matching Read, or the two sides would disagree about where the next value lies.
template <class T>
void Write(ThreadedStreamBuffer& stream, const T& value, uint32_t alignment)
{
    std::memcpy(stream.GetWritePointer(sizeof(T), alignment), &value, sizeof(T));
}

template <class T>
T Read(ThreadedStreamBuffer& stream, uint32_t alignment)
{
    T value;
    std::memcpy(&value, stream.GetReadPointer(sizeof(T), alignment), sizeof(T));
    return value;
}
}  // namespace

// The stream and thread exist in threaded mode alone, which is why each sending method tests
// m_Threaded before it touches them. The thread does not run until Start is called.
D3D12SubmissionThread::D3D12SubmissionThread(bool threaded, const Services& services)
    : m_Threaded(threaded), m_Services(services), m_Barriers(kMemGfxDevice), m_Executed(kMemGfxDevice)
{
    m_Barriers.reserve(512);
    if (m_Threaded)
    {
        m_Stream = QORVA_NEW(ThreadedStreamBuffer, kMemGfxDevice)(ThreadedStreamBuffer::kModeThreaded, 0x10000);
        m_Thread = QORVA_NEW(Thread, kMemGfxDevice)();
        m_Thread->SetName("D3D12 Submission Thread");
    }
}

// Quit comes first, so that the thread has ended before the stream and lists it uses go away. The
// largest 64-bit value then counts every retired fix-up list as completed, which moves them all to
// the free ones to be destroyed. There is no wait for the GPU here: the queue must have finished
// with them beforehand.
D3D12SubmissionThread::~D3D12SubmissionThread()
{
    Quit();
    if (m_Thread)
        QORVA_DELETE(m_Thread, kMemGfxDevice);
    m_FixUpLists.RecycleCompleted(~uint64_t(0));
    m_FixUpLists.DeleteFree([](D3D12CommandList* list) { DestroyD3D12CommandList(list); });
    if (m_Stream)
        QORVA_DELETE(m_Stream, kMemGfxDevice);
}

void D3D12SubmissionThread::Start()
{
    if (m_Threaded && !m_Thread->IsRunning())
        m_Thread->Run(&ThreadBody, this, 0, -1);
}

void* D3D12SubmissionThread::ThreadBody(void* self)
{
    static_cast<D3D12SubmissionThread*>(self)->Run();
    return nullptr;
}

void D3D12SubmissionThread::Run()
{
    while (HandleOne())
    {
    }
}

void D3D12SubmissionThread::BeginCommand(Command command)
{
    Write<uint32_t>(*m_Stream, command, 1);
}

// Sent after the last argument, so that the reader is told of a whole command.
void D3D12SubmissionThread::EndCommand()
{
    m_Stream->SendWriteSignal();
}

// The list pointers are copied into the stream, so the caller's array may go as soon as this
// returns. The lists themselves may not be touched until they have been handled, since the handler
// still records barriers into them and closes them. The m_Sent counters are indexed by distance
// from kCommandWaitForJobGroup, which therefore has to be the lowest command counted.
void D3D12SubmissionThread::ExecuteLists(uint64_t fenceValue, D3D12CommandList* const* lists, uint32_t count)
{
    ++m_Sent[kCommandExecuteLists - kCommandWaitForJobGroup];
    if (!m_Threaded)
        return HandleExecuteLists(fenceValue, lists, count);
    BeginCommand(kCommandExecuteLists);
    Write<uint64_t>(*m_Stream, fenceValue, 8);
    Write<uint32_t>(*m_Stream, count, 1);
    for (uint32_t i = 0; i < count; ++i)
        Write<D3D12CommandList*>(*m_Stream, lists[i], 8);
    EndCommand();
}

// The state records travel by value, so the caller need not keep its array.
void D3D12SubmissionThread::ExecuteExternalList(uint64_t fenceValue, d3d12::ID3D12GraphicsCommandList* list,
                                                const D3D12ResourceStateRecord* states, uint32_t count)
{
    ++m_Sent[kCommandExecuteExternalList - kCommandWaitForJobGroup];
    if (!m_Threaded)
        return HandleExecuteExternalList(fenceValue, list, states, count);
    BeginCommand(kCommandExecuteExternalList);
    Write<uint64_t>(*m_Stream, fenceValue, 8);
    Write<d3d12::ID3D12GraphicsCommandList*>(*m_Stream, list, 8);
    Write<uint32_t>(*m_Stream, count, 1);
    for (uint32_t i = 0; i < count; ++i)
        Write<D3D12ResourceStateRecord>(*m_Stream, states[i], 8);
    EndCommand();
}

void D3D12SubmissionThread::Present(void* swapChain)
{
    ++m_Sent[kCommandPresent - kCommandWaitForJobGroup];
    if (!m_Threaded)
        return HandlePresent(swapChain);
    BeginCommand(kCommandPresent);
    Write<void*>(*m_Stream, swapChain, 8);
    // These two zero words are read and dropped by HandleOne; removing them on one side alone
    // would put every later command out of step.
    Write<uint32_t>(*m_Stream, 0, 1);
    Write<uint32_t>(*m_Stream, 0, 1);
    EndCommand();
}

// Sent through the stream rather than signalled here, so that the signal reaches the queue after
// the lists sent before it.
void D3D12SubmissionThread::SignalFrameFence(uint64_t value)
{
    ++m_Sent[kCommandSignalFrameFence - kCommandWaitForJobGroup];
    if (!m_Threaded)
        return m_Services.frameFence->Signal(value, m_Services.directQueue);
    BeginCommand(kCommandSignalFrameFence);
    Write<uint64_t>(*m_Stream, value, 8);
    EndCommand();
}

// In threaded mode the pending value is touched by the submission thread alone and needs no lock.
// A later value replaces an earlier one that no batch has used yet.
void D3D12SubmissionThread::SetUploadWaitValue(uint64_t value)
{
    ++m_Sent[kCommandSetUploadWaitValue - kCommandWaitForJobGroup];
    if (!m_Threaded)
    {
        m_PendingUploadValue = value;
        return;
    }
    BeginCommand(kCommandSetUploadWaitValue);
    Write<uint64_t>(*m_Stream, value, 8);
    EndCommand();
}

void D3D12SubmissionThread::WaitForJobGroup(JobGroupID& group)
{
    ++m_Sent[kCommandWaitForJobGroup - kCommandWaitForJobGroup];
    // The caller's handle is emptied, so the wait now belongs to this command. In threaded mode
    // the submission thread does the waiting, and commands sent after this one are held back until
    // the jobs are done.
    JobGroupID id = group;
    group = JobGroupID();
    if (!m_Threaded)
    {
        if (!id.IsEmpty())
            SyncFence(id);
        return;
    }
    BeginCommand(kCommandWaitForJobGroup);
    Write<JobGroupID>(*m_Stream, id, 8);
    EndCommand();
}

void D3D12SubmissionThread::ReleaseSharedJobData(ThreadSharedObject* object)
{
    ++m_Sent[kCommandReleaseSharedJobData - kCommandWaitForJobGroup];
    if (!m_Threaded)
        return HandleReleaseSharedJobData(object);
    BeginCommand(kCommandReleaseSharedJobData);
    Write<ThreadSharedObject*>(*m_Stream, object, 8);
    EndCommand();
}

// The callback runs on the submission thread in threaded mode, after the commands sent earlier
// have been handled.
void D3D12SubmissionThread::ReturnJobDevice(void* jobDevice)
{
    ++m_Sent[kCommandReturnJobDevice - kCommandWaitForJobGroup];
    if (!m_Threaded)
    {
        if (m_Services.returnJobDevice)
            m_Services.returnJobDevice(jobDevice);
        return;
    }
    BeginCommand(kCommandReturnJobDevice);
    Write<void*>(*m_Stream, jobDevice, 8);
    EndCommand();
}

// Accepts null. The object is deleted when DropRef reports true, and must have been allocated
// under the same memory label.
void D3D12SubmissionThread::HandleReleaseSharedJobData(ThreadSharedObject* object)
{
    if (object && object->DropRef())
        QORVA_DELETE(object, kMemTempJobAlloc);
}

// The quit command is read in order like any other, so everything sent before it is handled before
// the thread ends. Calling this again, or without a running thread, does nothing.
void D3D12SubmissionThread::Quit()
{
    if (!m_Threaded || m_Thread == nullptr || !m_Thread->IsRunning())
        return;
    BeginCommand(kCommandQuit);
    EndCommand();
    m_Thread->WaitForExit(false);
}

// Handles one command and returns false for quit alone. Each case copies its arguments out before
// it signals the read, because the writer may reuse that space afterwards; the signal comes before
// the work, so a long wait or execution does not hold up stream space.
bool D3D12SubmissionThread::HandleOne()
{
    ThreadedStreamBuffer& stream = *m_Stream;
    uint32_t command;
    std::memcpy(&command, stream.GetReadPointerAtBoundary(sizeof(uint32_t), 1), sizeof(command));
    switch (command)
    {
        case kCommandWaitForJobGroup:
        {
            JobGroupID id = Read<JobGroupID>(stream, 8);
            stream.SendReadSignal();
            if (!id.IsEmpty())
                SyncFence(id);
            return true;
        }
        case kCommandReleaseSharedJobData:
        {
            ThreadSharedObject* object = Read<ThreadSharedObject*>(stream, 8);
            stream.SendReadSignal();
            HandleReleaseSharedJobData(object);
            return true;
        }
        case kCommandReturnJobDevice:
        {
            void* jobDevice = Read<void*>(stream, 8);
            stream.SendReadSignal();
            if (m_Services.returnJobDevice)
                m_Services.returnJobDevice(jobDevice);
            return true;
        }
        case kCommandExecuteLists:
        {
            const uint64_t fenceValue = Read<uint64_t>(stream, 8);
            const uint32_t count = Read<uint32_t>(stream, 1);
            // The count is known at run time, so the pointers are gathered in a temporary array
            // that outlives the read signal.
            dynamic_array<D3D12CommandList*> lists(count, nullptr, kMemTempAlloc);
            for (uint32_t i = 0; i < count; ++i)
                lists[i] = Read<D3D12CommandList*>(stream, 8);
            stream.SendReadSignal();
            HandleExecuteLists(fenceValue, lists.data(), count);
            return true;
        }
        case kCommandExecuteExternalList:
        {
            const uint64_t fenceValue = Read<uint64_t>(stream, 8);
            d3d12::ID3D12GraphicsCommandList* list = Read<d3d12::ID3D12GraphicsCommandList*>(stream, 8);
            const uint32_t count = Read<uint32_t>(stream, 1);
            dynamic_array<D3D12ResourceStateRecord> states(count, D3D12ResourceStateRecord{}, kMemTempAlloc);
            for (uint32_t i = 0; i < count; ++i)
                states[i] = Read<D3D12ResourceStateRecord>(stream, 8);
            stream.SendReadSignal();
            HandleExecuteExternalList(fenceValue, list, states.data(), count);
            return true;
        }
        case kCommandPresent:
        {
            void* swapChain = Read<void*>(stream, 8);
            Read<uint32_t>(stream, 1);
            Read<uint32_t>(stream, 1);
            stream.SendReadSignal();
            HandlePresent(swapChain);
            return true;
        }
        // Does no work, but its two argument words must still be consumed to reach the next
        // command.
        case kCommandIgnored:
            Read<uint32_t>(stream, 1);
            Read<uint32_t>(stream, 1);
            stream.SendReadSignal();
            return true;
        case kCommandSignalFrameFence:
        {
            const uint64_t value = Read<uint64_t>(stream, 8);
            stream.SendReadSignal();
            m_Services.frameFence->Signal(value, m_Services.directQueue);
            return true;
        }
        case kCommandSetUploadWaitValue:
            m_PendingUploadValue = Read<uint64_t>(stream, 8);
            stream.SendReadSignal();
            return true;
        case kCommandQuit:
            stream.SendReadSignal();
            return false;
        default:
            // Not a command of this thread: skipped after its identifier.
            stream.SendReadSignal();
            return true;
    }
}

// Entering a resource here is what makes it subject to reconciling; resources without an entry are
// passed over. The state is stored in 16 bits. The lock is needed in threaded mode alone, where
// the submission thread changes the same table.
void D3D12SubmissionThread::SetResourceState(d3d12::ID3D12Resource* resource, uint32_t state)
{
    if (m_Threaded)
        m_Lock.Lock();
    m_GlobalStates.Insert(resource, 0) = static_cast<uint16_t>(state);
    if (m_Threaded)
        m_Lock.Unlock();
}

// A later resource may be created at the same address and would otherwise inherit this one's
// state.
void D3D12SubmissionThread::ForgetResourceState(d3d12::ID3D12Resource* resource)
{
    if (m_Threaded)
        m_Lock.Lock();
    m_GlobalStates.Erase(resource);
    if (m_Threaded)
        m_Lock.Unlock();
}

// The state is copied while the lock is held; afterwards the pointer is merely compared with null.
// *state is left alone when the resource has no entry. The answer reflects the lists handled so
// far, not those still waiting in the stream.
bool D3D12SubmissionThread::GetResourceState(d3d12::ID3D12Resource* resource, uint32_t* state)
{
    if (m_Threaded)
        m_Lock.Lock();
    const uint16_t* found = m_GlobalStates.Find(resource);
    if (found && state)
        *state = *found;
    if (m_Threaded)
        m_Lock.Unlock();
    return found != nullptr;
}

// Takes a list whose fence value has been reached, resetting it for recording, and makes a new one
// when none is free. Callers allow for a null result.
D3D12CommandList* D3D12SubmissionThread::TakeFixUpList()
{
    D3D12CommandList* list = m_FixUpLists.Acquire();
    if (list)
    {
        list->Reset();
        return list;
    }
    ++m_FixUpListsMade;
    return CreateD3D12CommandList();
}

// Brings the global table in line with one list and records the transitions it needs into carrier,
// which must still be open and must execute directly before it. If the table says 0x400 and the
// list first needs 0x40 and ends in 0x1, a barrier from 0x400 to 0x40 is recorded and the table
// becomes 0x1. With no carrier, a fix-up list is taken when there are barriers; with none to
// record, the carrier comes back unchanged.
D3D12CommandList* D3D12SubmissionThread::Reconcile(D3D12CommandList& list, D3D12CommandList* carrier)
{
    m_Barriers.clear();
    if (m_Threaded)
        m_Lock.Lock();
    list.GetResourceStates().ForEach([this](d3d12::ID3D12Resource* resource, const D3D12ResourceStates& states) {
        uint16_t* global = m_GlobalStates.Find(resource);
        if (global == nullptr)
            return;
        if (*global != states.first)
            m_Barriers.push_back(MakeD3D12TransitionBarrier(resource, *global, states.first));
        *global = states.current;
    });
    if (m_Threaded)
        m_Lock.Unlock();
    if (m_Barriers.empty())
        return carrier;
    if (carrier == nullptr)
        carrier = TakeFixUpList();
    if (carrier)
        carrier->RecordBarriers(m_Barriers.data(), static_cast<uint32_t>(m_Barriers.size()));
    return carrier;
}

// An empty batch returns before the upload wait is looked at, so a pending value stays for the
// next batch with lists.
void D3D12SubmissionThread::HandleExecuteLists(uint64_t fenceValue, D3D12CommandList* const* lists, uint32_t count)
{
    if (count == 0)
        return;
    if (m_PendingUploadValue != 0)
    {
        if (m_Services.uploadFence && m_Services.uploadFence->GetCompletedValue() < m_PendingUploadValue)
        {
            // This makes the queue wait on the GPU side and does not block this thread. It is
            // skipped when the upload fence has already got there.
            m_Services.directQueue->Wait(m_Services.uploadFence->GetFence(), m_PendingUploadValue);
            ++m_UploadWaits;
        }
        m_PendingUploadValue = 0;
    }
    // The first list has no predecessor in the batch, so its barriers go into a fix-up list. Each
    // later list has its barriers appended to the one before it. The order matters, since each
    // call compares against the end states the previous one stored.
    D3D12CommandList* fixUp = Reconcile(*lists[0], nullptr);
    for (uint32_t i = 1; i < count; ++i)
        Reconcile(*lists[i], lists[i - 1]);
    m_Executed.clear();
    if (fixUp)
    {
        m_Executed.push_back(fixUp->Close());
        // Kept under this batch's fence value, so it is not reset while the GPU may still be
        // reading it.
        m_FixUpLists.Retire(fenceValue, fixUp);
    }
    // Lists are closed after all reconciling, because a closed list could not take its successor's
    // barriers. Three lists with a fix-up list give four entries, the fix-up list first.
    for (uint32_t i = 0; i < count; ++i)
        m_Executed.push_back(lists[i]->Close());
    m_Services.directQueue->ExecuteCommandLists(static_cast<uint32_t>(m_Executed.size()), m_Executed.data());
    m_LastExecutedCount = static_cast<int>(m_Executed.size());
    ++m_ExecuteCalls;
}

// Does the same for a list recorded elsewhere, using the states supplied with it: barriers lead
// from the table's state to expectedState, and finalState is stored for whatever runs next. The
// list is executed as it is, so it must arrive already closed.
void D3D12SubmissionThread::HandleExecuteExternalList(uint64_t fenceValue, d3d12::ID3D12GraphicsCommandList* list,
                                                      const D3D12ResourceStateRecord* states, uint32_t count)
{
    m_Barriers.clear();
    if (m_Threaded)
        m_Lock.Lock();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t* global = m_GlobalStates.Find(states[i].resource);
        if (global == nullptr)
            continue;
        if (*global != states[i].expectedState)
            m_Barriers.push_back(MakeD3D12TransitionBarrier(states[i].resource, *global, states[i].expectedState));
        *global = static_cast<uint16_t>(states[i].finalState);
    }
    if (m_Threaded)
        m_Lock.Unlock();
    m_Executed.clear();
    if (!m_Barriers.empty())
        if (D3D12CommandList* fixUp = TakeFixUpList())
        {
            fixUp->RecordBarriers(m_Barriers.data(), static_cast<uint32_t>(m_Barriers.size()));
            m_Executed.push_back(fixUp->Close());
            m_FixUpLists.Retire(fenceValue, fixUp);
        }
    m_Executed.push_back(list);
    m_Services.directQueue->ExecuteCommandLists(static_cast<uint32_t>(m_Executed.size()), m_Executed.data());
    m_LastExecutedCount = static_cast<int>(m_Executed.size());
    ++m_ExecuteCalls;
}

// Recycling here lets TakeFixUpList reuse lists whose fence value the GPU has reached, so their
// number need not grow with every frame.
void D3D12SubmissionThread::HandlePresent(void* swapChain)
{
    if (m_Services.present)
        m_Services.present(swapChain);
    if (m_Services.frameFence)
        m_FixUpLists.RecycleCompleted(m_Services.frameFence->GetCompletedValue());
}
