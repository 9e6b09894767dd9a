#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/LoadObjectsOperation.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Time/Timer.h"

namespace
{
PreloadManager* gPreloadManager = nullptr;
// Held while a worker queues into the manager and while the release takes it away.
Mutex gPreloadManagerLifetime;
LoadingClockFunction gLoadingClock = nullptr;
PreloadThreadScriptingHooks gScriptingHooks = {nullptr, nullptr, nullptr};
ProceduralWorkHooks gProceduralWork = {nullptr, nullptr, nullptr};

const uint32_t kPreloadThreadStackSize = 0x20000;
const uint64_t kPreloadThreadTempAllocatorSize = 0x40000;
const int kDrainPauseMs = 10;

void RemoveFront(dynamic_array<PreloadManagerOperation*>& list)
{
    list.erase(list.begin(), list.begin() + 1);
}
}  // namespace

uint64_t GetLoadingClockNanoseconds()
{
    if (gLoadingClock != nullptr)
        return gLoadingClock();
    return TicksToNanoseconds(GetHighPrecisionTicks());
}

void SetLoadingClock(LoadingClockFunction clock) { gLoadingClock = clock; }

void SetPreloadThreadScriptingHooks(const PreloadThreadScriptingHooks* hooks)
{
    gScriptingHooks = hooks != nullptr ? *hooks : PreloadThreadScriptingHooks{nullptr, nullptr, nullptr};
}

bool ArePreloadThreadScriptingHooksInstalled() { return gScriptingHooks.attachThread != nullptr; }

void SetProceduralWorkHooks(const ProceduralWorkHooks* hooks)
{
    gProceduralWork = hooks != nullptr ? *hooks : ProceduralWorkHooks{nullptr, nullptr, nullptr};
}

bool IsProceduralWorkPending() { return gProceduralWork.isProcessing != nullptr && gProceduralWork.isProcessing(); }

void WaitForProceduralWork()
{
    if (gProceduralWork.waitForAll != nullptr)
        gProceduralWork.waitForAll();
}

PreloadManager::PreloadManager()
    : m_QueueSemaphore(QORVA_NEW(Semaphore, kMemManager)())
    , m_IntegrationEvent(false)
    , m_QueuedOperations(kMemDynamicArray)
    , m_ProcessingOperations(kMemDynamicArray)
    , m_ManagedDomain(nullptr)
{
    m_Thread.SetName("QorvaPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
    m_QueuedOperations.clear_dealloc();
    m_ProcessingOperations.clear_dealloc();
    QORVA_DELETE(m_QueueSemaphore, kMemManager);
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(m_Lock);
    operation->Retain();
    if (m_QueuedOperations.size() == m_QueuedOperations.capacity())
        m_QueuedOperations.reserve(m_QueuedOperations.capacity() == 0 ? 1 : m_QueuedOperations.capacity() * 2);
    m_QueuedOperations.push_back(operation);
    m_QueueSemaphore->Signal();
}

bool PreloadManager::IsLoadingOrQueued()
{
    Mutex::AutoLock lock(m_Lock);
    return !m_QueuedOperations.empty() || !m_ProcessingOperations.empty() || m_AwaitingProcedural != nullptr;
}

PreloadManagerOperation* PreloadManager::PopNextOperation()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_QueuedOperations.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < m_QueuedOperations.size(); ++i)
        if (m_QueuedOperations[i]->GetPriority() > m_QueuedOperations[best]->GetPriority())
            best = i;
    PreloadManagerOperation* operation = m_QueuedOperations[best];
    m_QueuedOperations.erase(m_QueuedOperations.begin() + best, m_QueuedOperations.begin() + best + 1);
    m_ProcessingOperations.push_back(operation);
    return operation;
}

void* PreloadManager::ThreadEntry(void* userData)
{
    static_cast<PreloadManager*>(userData)->RunThread();
    return nullptr;
}

void PreloadManager::RunThread()
{
    // The thread joins the managed domain only when a runtime was loaded when it started, and
    // leaves it only when it joined.
    const bool attached = m_ManagedDomain != nullptr && gScriptingHooks.attachThread != nullptr;
    if (attached)
        gScriptingHooks.attachThread(m_ManagedDomain);
    m_ManagedDomain = nullptr;
    for (;;)
    {
        m_QueueSemaphore->WaitForSignal();
        GlobalCallbacks::Get().preloadThreadWakeCallbacks.Invoke();
        if (m_Thread.IsQuitSignaled())
        {
            if (attached && gScriptingHooks.detachThread != nullptr)
                gScriptingHooks.detachThread();
            m_ThreadProgressEvent.Signal();
            return;
        }
        if (PreloadManagerOperation* operation = PopNextOperation())
        {
            operation->Perform();
            const bool parallel = operation->AllowParallelExecution();
            operation->SetState(AsyncOperation::kThreadPartDone);
            m_ThreadProgressEvent.Signal();
            if (!parallel)
                m_IntegrationEvent.WaitForSignal();
        }
        GetMemoryManager().ThreadTempFrameMaintenance();
    }
}

void PreloadManager::StartThreadIfNeeded(int flags)
{
    if (m_Thread.IsRunning() || (flags & kStepDontStartThread) != 0)
        return;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_QueuedOperations.empty())
            return;
    }
    // A thread that ended (after a stop) is joined before it is started again.
    if (m_Thread.GetThread().HasHandle())
        m_Thread.WaitForExit(false);
    m_ManagedDomain = gScriptingHooks.getCurrentDomain != nullptr ? gScriptingHooks.getCurrentDomain() : nullptr;
    m_Thread.SetTempAllocatorSize(kPreloadThreadTempAllocatorSize);
    m_Thread.Run(&PreloadManager::ThreadEntry, this, kPreloadThreadStackSize);
}

bool PreloadManager::UpdatePreloadingSingleStep(int flags, int budgetMs)
{
    StartThreadIfNeeded(flags);
    RunAsyncUploadStep();
    if (IsProceduralWorkPending())
        gProceduralWork.update((flags & kStepDontStartThread) != 0);
    if (m_AwaitingProcedural != nullptr)
    {
        if (IsProceduralWorkPending())
            return false;
        PreloadManagerOperation* finished = m_AwaitingProcedural;
        m_AwaitingProcedural = nullptr;
        FinishIntegration(finished);
        return true;
    }
    PreloadManagerOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_ProcessingOperations.empty())
            return false;
        operation = m_ProcessingOperations[0];
    }
    if (operation == nullptr)
        return false;
    const bool threadPartDone = operation->GetState() == AsyncOperation::kThreadPartDone;
    const bool sliceDone = operation->IntegrateTimeSliced(budgetMs);
    const bool activation = operation->GetAllowSceneActivation() ||
                            (flags & (kStepDontStartThread | kStepForceActivation)) != 0;
    if (!threadPartDone || !sliceDone || !activation)
        return false;

    {
        Mutex::AutoLock lock(m_Lock);
        RemoveFront(m_ProcessingOperations);
    }
    operation->IntegrateMainThread();
    if (!operation->AllowParallelExecution())
        m_IntegrationEvent.Signal();
    // The objects it woke may have queued procedural work: the load is done once that is.
    if (IsProceduralWorkPending())
    {
        m_AwaitingProcedural = operation;
        return false;
    }
    FinishIntegration(operation);
    return true;
}

void PreloadManager::FinishIntegration(PreloadManagerOperation* operation)
{
    operation->SetState(AsyncOperation::kDone);
    operation->InvokeCoroutine();
    operation->Release();
}

void PreloadManager::IntegrateAll()
{
    const ThreadPriority previous = m_Thread.GetPriority();
    m_Thread.SetPriority(kHighPriority);
    // The front operation is past its thread part: what is left of it is the main thread's.
    auto threadPartDone = [this]() {
        Mutex::AutoLock lock(m_Lock);
        return m_AwaitingProcedural == nullptr && !m_ProcessingOperations.empty() && m_ProcessingOperations[0] != nullptr &&
               m_ProcessingOperations[0]->GetState() == AsyncOperation::kThreadPartDone;
    };
    // Set when the last step found the front operation done on the thread and left it unfinished.
    bool idleStep = false;
    while (IsLoadingOrQueued())
    {
        const bool finished = UpdatePreloadingSingleStep(kStepForceActivation, kUnlimitedBudgetMs);
        if (!IsLoadingOrQueued())
            break;
        // An operation whose thread part is done has nothing left to report from the thread: the
        // next step is taken at once after one that finished an operation, or after the first one
        // that left it unfinished (a scene marks itself ready on the step that first sees it done
        // and integrates on the next).
        if (threadPartDone() && (finished || !idleStep))
        {
            idleStep = !finished;
            continue;
        }
        idleStep = false;
        // Integrating is cheap next to loading: give the thread time between steps, waking as
        // soon as it has finished an operation.
        m_ThreadProgressEvent.WaitForSignal(kDrainPauseMs);
    }
    m_Thread.SetPriority(previous);
}

int PreloadManager::GetIntegrationBudgetMs(int priority)
{
    switch (priority)
    {
        case kLowestPriority: return 2;
        case kBelowNormalPriority: return 4;
        case kNormalPriority: return 10;
        case kHighPriority: return 50;
        default: return 4;
    }
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_Lock);
        for (PreloadManagerOperation* operation : m_QueuedOperations)
            mustComplete = operation->MustCompleteNextFrame() || mustComplete;
        for (PreloadManagerOperation* operation : m_ProcessingOperations)
            mustComplete = operation->MustCompleteNextFrame() || mustComplete;
    }
    if (mustComplete)
    {
        IntegrateAll();
        return;
    }
    const int budget = GetIntegrationBudgetMs(m_Thread.GetPriority());
    const uint64_t start = GetLoadingClockNanoseconds();
    int remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        const int64_t elapsedMs = static_cast<int64_t>((GetLoadingClockNanoseconds() - start) / 1000000);
        remaining = static_cast<int>(budget - elapsedMs);
        if (remaining <= 0)
            break;
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete() { IntegrateAll(); }

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    m_QueueSemaphore->Signal();
    for (;;)
    {
        bool processingEmpty;
        {
            Mutex::AutoLock lock(m_Lock);
            processingEmpty = m_ProcessingOperations.empty() || m_ProcessingOperations[0] == nullptr;
        }
        if (!m_Thread.IsRunning() && processingEmpty)
            break;
        UpdatePreloadingSingleStep(kStepDontStartThread, kUnlimitedBudgetMs);
        m_ThreadProgressEvent.WaitForSignal(kDrainPauseMs);
    }
    if (m_Thread.GetThread().HasHandle())
        m_Thread.WaitForExit(false);
    if (m_AwaitingProcedural != nullptr)
    {
        PreloadManagerOperation* finished = m_AwaitingProcedural;
        m_AwaitingProcedural = nullptr;
        FinishIntegration(finished);
    }

    // A worker may be queueing now (it signals the semaphore under the lock).
    Mutex::AutoLock lock(m_Lock);
    QORVA_DELETE(m_QueueSemaphore, kMemManager);
    m_QueueSemaphore = QORVA_NEW(Semaphore, kMemManager)();
    for (PreloadManagerOperation* operation : m_QueuedOperations)
    {
        operation->CleanCoroutine();
        operation->Release();
    }
    m_QueuedOperations.clear_dealloc();
    m_ManagedDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
    {
        Mutex::AutoLock lock(gPreloadManagerLifetime);
        gPreloadManager = QORVA_NEW(PreloadManager, kMemManager)();
    }
    return *gPreloadManager;
}

PreloadManager* GetPreloadManagerPtr() { return gPreloadManager; }

void ReleasePreloadManager()
{
    PreloadManager* manager;
    {
        Mutex::AutoLock lock(gPreloadManagerLifetime);
        manager = gPreloadManager;
        gPreloadManager = nullptr;
    }
    // Operations a worker queued after the manager stopped are released by its destructor.
    if (manager != nullptr)
        QORVA_DELETE(manager, kMemManager);
}

bool QueueForPreloadIntegration(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(gPreloadManagerLifetime);
    if (gPreloadManager == nullptr)
        return false;
    gPreloadManager->AddToQueue(operation);
    return true;
}

void StopPreloadManager()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->Stop();
}

void UpdatePreloadingIfCreated()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->UpdatePreloading();
}
