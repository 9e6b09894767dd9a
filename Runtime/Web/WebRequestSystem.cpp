#include "Web/WebRequestSystem.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Timer.h"
#include "Web/CurlLibrary.h"
#include "Web/DownloadHandlerScript.h"
#include "Web/QorvaWebRequest.h"
#include "Web/UploadHandler.h"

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
    double shutdownGraceSeconds = kShutdownGraceSeconds;
};

SystemState& State()
{
    static SystemState state;
    return state;
}

// Whether a request in progress is left, of every request or of the engine's own reports only.
bool AnyRequestInProgress(bool reportsOnly = false)
{
    SystemState& s = State();
    Mutex::AutoLock lock(s.liveLock);
    for (QorvaWebRequest* request : s.live)
        if (request->GetState() == kWebRequestInProgress && (!reportsOnly || request->IsEngineReport()))
            return true;
    return false;
}

// The URL as the log names it: without what may be secret in it (a user and password, the query
// and the fragment).
QorvaStr UrlForLog(const QorvaStr& url)
{
    QorvaStr shown = url.substr(0, url.find_first_of("?#"));
    const size_t start = shown.find("://");
    const size_t hostStart = start == QorvaStr::npos ? 0 : start + 3;
    const size_t at = shown.find('@', hostStart);
    if (at != QorvaStr::npos && at < shown.find('/', hostStart))
        shown.erase(hostStart, at + 1 - hostStart);
    return shown;
}

QorvaStr MethodForLog(const QorvaWebRequest& request)
{
    switch (request.GetMethod())
    {
        case kWebRequestMethodGet: return "GET";
        case kWebRequestMethodPost: return "POST";
        case kWebRequestMethodPut: return "PUT";
        case kWebRequestMethodHead: return "HEAD";
        case kWebRequestMethodCustom: return request.GetCustomMethod();
        default: return "?";
    }
}

// Sets the abort flag of every request in progress (the engine's reports too, or not) and logs one
// line for each that is not a report and was not aborted before: what was cut off, and how much of
// its body had gone.
void AbortRequestsInProgress(bool reportsToo)
{
    SystemState& s = State();
    std::vector<QorvaStr> lines;
    {
        Mutex::AutoLock lock(s.liveLock);
        for (QorvaWebRequest* request : s.live)
        {
            if (request->GetState() != kWebRequestInProgress || (request->IsEngineReport() && !reportsToo))
                continue;
            const bool named = request->IsAborted();  // aborted before (by the first pass, or a script)
            request->Abort();
            if (request->IsEngineReport() || named)
                continue;
            QorvaStr line = Format("Web request aborted at shutdown: %s %s", MethodForLog(*request).c_str(), UrlForLog(request->GetUrl()).c_str());
            if (const UploadHandler* upload = request->GetUploadHandler())
                line += Format(" (%llu of %llu bytes of its body read for sending)", (unsigned long long)upload->GetBytesSent(),
                               (unsigned long long)(upload->GetBytesSent() + upload->GetRemaining()));
            lines.push_back(line);
        }
    }
    // Logged outside the lock: a log callback may reach the web requests again.
    for (const QorvaStr& line : lines)
        LogString(line);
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
    // A script's requests end at once: the quit waits on none of them, and no server gets the
    // rest of a request the game saw unfinished. The engine's own reports begun on the way out
    // (the exception counts) get a short while to finish before they are aborted too.
    AbortRequestsInProgress(false);
    const uint64_t graceEnd = GetHighPrecisionTicks() + uint64_t(s.shutdownGraceSeconds * double(GetHighPrecisionTickFrequency()));
    while (JobSystemExists() && AnyRequestInProgress(true) && GetHighPrecisionTicks() < graceEnd)
    {
        while (ExecuteOneMainThreadJob())
        {
        }
        Thread::Sleep(0.001);
    }
    AbortRequestsInProgress(true);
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

void SetShutdownGraceSeconds(double seconds) { State().shutdownGraceSeconds = seconds > 0.0 ? seconds : 0.0; }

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
