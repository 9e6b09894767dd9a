#pragma once
// The only thread that executes command lists on the direct queue ("D3D12 Submission Thread"), in the
// order the device produced them, and signals the frame fence and presents after them. It owns the
// global resource-state map (the state every registered resource is in after all lists submitted so
// far) and puts the barriers a list needs in front of it: at the end of the list before it in the
// batch, or for the first list of a batch in a fix-up list of its own. With "force-gfx-direct" there
// is no thread: every operation runs its handler at once on the caller.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/ThreadedStreamBuffer.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/d3d12/D3D12FencedPool.h"
#include "GfxDevice/d3d12/D3D12ResourceStateMap.h"

#include <atomic>
#include <cstdint>

class D3D12CommandList;
class D3D12Fence;
class ThreadSharedObject;

// What a native plug-in's list expects of a resource and leaves it in.
struct D3D12ResourceStateRecord
{
    d3d12::ID3D12Resource* resource;
    uint32_t expectedState;
    uint32_t finalState;
};

class D3D12SubmissionThread
{
public:
    enum Command : uint32_t
    {
        kCommandWaitForJobGroup = 10001,
        kCommandExecuteLists = 10002,
        kCommandExecuteExternalList = 10003,
        kCommandReleaseSharedJobData = 10004,
        kCommandPresent = 10005,
        kCommandIgnored = 10006,
        kCommandReturnJobDevice = 10007,
        kCommandSignalFrameFence = 10008,
        kCommandSetUploadWaitValue = 10009,
        kCommandQuit = 10010,
    };
    // What the device gives the thread: the queue it executes on, both fences, and the present of a
    // swap chain (none until the device has swap chains).
    struct Services
    {
        d3d12::ID3D12CommandQueue* directQueue = nullptr;
        D3D12Fence* frameFence = nullptr;
        D3D12Fence* uploadFence = nullptr;
        void (*present)(void* swapChain) = nullptr;
        // Takes a graphics-jobs device back into the core device's pool of idle ones.
        void (*returnJobDevice)(void* jobDevice) = nullptr;
    };

    D3D12SubmissionThread(bool threaded, const Services& services);
    ~D3D12SubmissionThread();
    D3D12SubmissionThread(const D3D12SubmissionThread&) = delete;
    D3D12SubmissionThread& operator=(const D3D12SubmissionThread&) = delete;

    // Starts the thread (threaded only).
    void Start();
    bool IsThreaded() const { return m_Threaded; }
    Thread* GetThread() { return m_Thread; }

    // Senders: the recording thread only. Lists handed over belong to the thread from here on.
    void ExecuteLists(uint64_t fenceValue, D3D12CommandList* const* lists, uint32_t count);
    void ExecuteExternalList(uint64_t fenceValue, d3d12::ID3D12GraphicsCommandList* list, const D3D12ResourceStateRecord* states,
                             uint32_t count);
    void Present(void* swapChain);
    void SignalFrameFence(uint64_t value);
    void SetUploadWaitValue(uint64_t value);
    // The thread waits for the job group (nothing for an empty id) before what is sent after it; the
    // sender's id is cleared.
    void WaitForJobGroup(JobGroupID& group);
    // Drops one reference of the object after the work sent before it; the last one deletes it.
    void ReleaseSharedJobData(ThreadSharedObject* object);
    // Hands a graphics-jobs device back to the idle pool after the work sent before it.
    void ReturnJobDevice(void* jobDevice);
    // Sends Quit and waits for the thread to leave (threaded only).
    void Quit();

    // Registration of tracked resources (any recording thread).
    void SetResourceState(d3d12::ID3D12Resource* resource, uint32_t state);
    void ForgetResourceState(d3d12::ID3D12Resource* resource);
    // The registered state of a resource (false when it is not registered).
    bool GetResourceState(d3d12::ID3D12Resource* resource, uint32_t* state);

    // What the thread has done, for tests and statistics.
    int GetExecuteCallCount() const { return m_ExecuteCalls.load(); }
    int GetLastExecutedListCount() const { return m_LastExecutedCount.load(); }
    int GetUploadWaitCount() const { return m_UploadWaits.load(); }
    int GetFixUpListCount() const { return m_FixUpListsMade.load(); }
    // Commands sent so far by the recording thread, of one identifier (10001 to 10010).
    int GetSentCount(Command command) const
    {
        const uint32_t i = command - kCommandWaitForJobGroup;
        return i < 10 ? m_Sent[i] : 0;
    }

private:
    static void* ThreadBody(void* self);
    void Run();
    // Reads one command from the stream and runs its handler; false after Quit.
    bool HandleOne();
    D3D12CommandList* Reconcile(D3D12CommandList& list, D3D12CommandList* carrier);
    D3D12CommandList* TakeFixUpList();
    void HandleExecuteLists(uint64_t fenceValue, D3D12CommandList* const* lists, uint32_t count);
    void HandleExecuteExternalList(uint64_t fenceValue, d3d12::ID3D12GraphicsCommandList* list, const D3D12ResourceStateRecord* states,
                                   uint32_t count);
    void HandlePresent(void* swapChain);
    void HandleReleaseSharedJobData(ThreadSharedObject* object);
    void BeginCommand(Command command);
    void EndCommand();

    bool m_Threaded;
    Services m_Services;
    ThreadedStreamBuffer* m_Stream = nullptr;
    Thread* m_Thread = nullptr;
    uint64_t m_PendingUploadValue = 0;
    D3D12FencedPool<D3D12CommandList> m_FixUpLists;
    D3D12GlobalResourceStateMap m_GlobalStates;
    Mutex m_Lock;
    dynamic_array<d3d12::D3D12_RESOURCE_BARRIER> m_Barriers;
    dynamic_array<d3d12::ID3D12CommandList*> m_Executed;
    std::atomic<int> m_ExecuteCalls{0};
    std::atomic<int> m_LastExecutedCount{0};
    std::atomic<int> m_UploadWaits{0};
    std::atomic<int> m_FixUpListsMade{0};
    int m_Sent[10] = {};
};
