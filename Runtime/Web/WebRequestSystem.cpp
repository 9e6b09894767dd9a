#include "Web/WebRequestSystem.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Timer.h"
#include "Web/CurlLibrary.h"
#include "Web/DownloadHandlerScript.h"
#include "Web/QorvaWebRequest.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
const double kShutdownGraceSeconds = 2.0;

struct SystemState
{
    bool initialized = false;
    std::atomic<int32_t> transferLibraryUses{0};
    Mutex liveLock;
    std::vector<QorvaWebRequest*, stl_allocator<QorvaWebRequest*, kMemWebRequest>> live;
    // The queue's 16 workers are started by the first request after the graphics are ready (most
    // games send none): the graphics callback only marks the queue as available.
    Mutex queueLock;
    std::atomic<JobQueue*> queue{nullptr};
    std::atomic<bool> queueAvailable{false};
};

SystemState& State()
{
    static SystemState state;
    return state;
}

bool AnyRequestInProgress()
{
    SystemState& s = State();
    Mutex::AutoLock lock(s.liveLock);
    for (QorvaWebRequest* request : s.live)
        if (request->GetState() == kWebRequestInProgress)
            return true;
    return false;
}
}  // namespace

namespace WebRequestSystem
{
void Initialize()
{
    SystemState& s = State();
    if (s.initialized)
        return;
    AcquireTransferLibrary();
    GlobalCallbacks::Get().gfxInitializedCallbacks.Register(&MakeJobQueueAvailable);
    s.initialized = true;
}

void Shutdown()
{
    SystemState& s = State();
    if (!s.initialized)
        return;
    // Requests begun on the way out (the exception reports' last counts) get a short while to
    // finish before the rest is aborted.
    const uint64_t graceEnd = GetHighPrecisionTicks() + uint64_t(kShutdownGraceSeconds * double(GetHighPrecisionTickFrequency()));
    while (JobSystemExists() && AnyRequestInProgress() && GetHighPrecisionTicks() < graceEnd)
    {
        while (ExecuteOneMainThreadJob())
        {
        }
        Thread::Sleep(0.001);
    }
    {
        Mutex::AutoLock lock(s.liveLock);
        for (QorvaWebRequest* request : s.live)
            if (request->GetState() == kWebRequestInProgress)
                request->Abort();
    }
    // Nothing pumps the script handlers from here on, and the aborted transfers end quickly; what
    // their completions hand to the main thread (a script handler's completion, a texture's
    // registration) runs here, so that no worker is left waiting for the main thread when the queue
    // joins its workers. The bound only keeps a wedged transfer from holding the process forever.
    DownloadHandlerScript::StopAll();
    for (int i = 0; i < 10000 && JobSystemExists() && AnyRequestInProgress(); ++i)
    {
        while (ExecuteOneMainThreadJob())
        {
        }
        Thread::Sleep(0.001);
    }
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(&MakeJobQueueAvailable);
    {
        Mutex::AutoLock lock(s.queueLock);
        if (JobQueue* queue = s.queue.exchange(nullptr, std::memory_order_acq_rel))
            QORVA_DELETE(queue, kMemWebRequest);
        s.queueAvailable.store(false, std::memory_order_release);
    }
    // Every job has ended: what is still alive is held by a script (a request it did not dispose,
    // or the operation of a send the collector has not finalized yet) or by a reference nobody gave
    // back.
    if (const size_t alive = GetLiveRequestCount(); alive != 0)
        LogString(Format("Web requests still alive at shutdown: %u", unsigned(alive)));
    ReleaseTransferLibrary();
    s.initialized = false;
}

bool IsInitialized() { return State().initialized; }

void MakeJobQueueAvailable() { State().queueAvailable.store(true, std::memory_order_release); }

void CreateJobQueue()
{
    SystemState& s = State();
    Mutex::AutoLock lock(s.queueLock);
    s.queueAvailable.store(true, std::memory_order_release);
    if (s.queue.load(std::memory_order_acquire) != nullptr)
        return;
    JobQueue* queue = QORVA_NEW(JobQueue, kMemWebRequest)(16, 0x8000, -1, kJobQueueFlag2, "QorvaWebRequestJobs", "Worker Thread");
    queue->SetThreadPriority(kNormalPriority);
    s.queue.store(queue, std::memory_order_release);
}

JobQueue* GetQueue()
{
    SystemState& s = State();
    if (JobQueue* queue = s.queue.load(std::memory_order_acquire))
        return queue;
    if (!s.queueAvailable.load(std::memory_order_acquire))
        return nullptr;
    CreateJobQueue();
    return s.queue.load(std::memory_order_acquire);
}

bool IsJobQueueMade() { return State().queue.load(std::memory_order_acquire) != nullptr; }

// The library itself is opened and initialised by the first transfer's easy handle; the last
// release ends that initialisation.
void AcquireTransferLibrary() { State().transferLibraryUses.fetch_add(1, std::memory_order_acq_rel); }

void ReleaseTransferLibrary()
{
    if (State().transferLibraryUses.fetch_sub(1, std::memory_order_acq_rel) == 1)
        CurlLibrary::Cleanup();
}

int GetTransferLibraryUseCount() { return State().transferLibraryUses.load(std::memory_order_acquire); }

void AddLiveRequest(QorvaWebRequest* request)
{
    SystemState& s = State();
    Mutex::AutoLock lock(s.liveLock);
    s.live.push_back(request);
}

void RemoveLiveRequest(QorvaWebRequest* request)
{
    SystemState& s = State();
    Mutex::AutoLock lock(s.liveLock);
    s.live.erase(std::remove(s.live.begin(), s.live.end(), request), s.live.end());
}

size_t GetLiveRequestCount()
{
    SystemState& s = State();
    Mutex::AutoLock lock(s.liveLock);
    return s.live.size();
}
}  // namespace WebRequestSystem

void WebRequestSystem::PumpScriptHandlers() { DownloadHandlerScript::PumpAll(); }
