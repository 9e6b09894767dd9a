#pragma once
// The process-wide queue of loading operations. The "QorvaPreload" thread runs the thread part of
// one operation at a time, highest priority first (first queued on ties); the main thread
// integrates the finished ones in the order the thread took them, within a time budget per frame.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Event.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/Loading/AsyncOperation.h"

#include <cstdint>

class PreloadManager
{
public:
    enum StepFlags
    {
        // Do not start the thread, and treat activation as allowed (stopping).
        kStepDontStartThread = 1,
        // Treat activation as allowed (waiting for everything).
        kStepForceActivation = 2
    };
    enum { kUnlimitedBudgetMs = 0x7fffffff };

    PreloadManager();
    ~PreloadManager();

    // Queues an operation; the manager takes its own reference (the caller keeps its one).
    void AddToQueue(PreloadManagerOperation* operation);
    // True while an operation is queued or not yet integrated.
    bool IsLoadingOrQueued();
    // The per-frame integration step, within the budget of the thread's priority.
    void UpdatePreloading();
    // Integrates at most one operation; true when it did.
    bool UpdatePreloadingSingleStep(int flags, int budgetMs);
    // Performs and integrates everything queued, with the thread raised to high priority.
    void WaitForAllAsyncOperationsToComplete();
    // Ends the thread: what it finishes meanwhile is integrated, never-started operations are
    // released without being performed.
    void Stop();

    // The background loading priority of scripts: the thread's priority value (0, 1, 2 or 4).
    int GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(int priority) { m_Thread.SetPriority(static_cast<ThreadPriority>(priority)); }
    Thread& GetThread() { return m_Thread; }

    // Integration budget in milliseconds for a preload-thread priority value.
    static int GetIntegrationBudgetMs(int priority);

private:
    static void* ThreadEntry(void* userData);
    void RunThread();
    void StartThreadIfNeeded(int flags);
    PreloadManagerOperation* PopNextOperation();
    void IntegrateAll();
    void FinishIntegration(PreloadManagerOperation* operation);

    Thread m_Thread;
    Semaphore* m_QueueSemaphore;
    Event m_IntegrationEvent;
    // Signalled by the thread when it has performed an operation or is ending: the main thread's
    // draining loops wait on it for at most their pause instead of sleeping the whole pause.
    Event m_ThreadProgressEvent;
    Mutex m_Lock;
    dynamic_array<PreloadManagerOperation*> m_QueuedOperations;
    dynamic_array<PreloadManagerOperation*> m_ProcessingOperations;
    void* m_ManagedDomain;
    // An integrated operation whose procedural-material work is still pending (main thread only).
    PreloadManagerOperation* m_AwaitingProcedural = nullptr;
};

PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
void ReleasePreloadManager();
// Queues an operation whose background part has finished (from any thread): false, and nothing
// queued, when there is no manager (it was released as the player quits). A worker's finished job
// and the release never overlap: the manager is not freed while one is being queued.
bool QueueForPreloadIntegration(PreloadManagerOperation* operation);
void StopPreloadManager();
// The player loop's entry: UpdatePreloading when the manager exists.
void UpdatePreloadingIfCreated();

// The clock that budgets integration, in nanoseconds. Null restores the high-precision clock.
typedef uint64_t (*LoadingClockFunction)();
void SetLoadingClock(LoadingClockFunction clock);
uint64_t GetLoadingClockNanoseconds();

// The procedural-material work that loading waits for, installed by that subsystem: a load counts
// as integrated only once no procedural work is pending, and the loading steps run its update.
struct ProceduralWorkHooks
{
    bool (*isProcessing)();
    void (*update)(bool duringLoad);
    void (*waitForAll)();
};
void SetProceduralWorkHooks(const ProceduralWorkHooks* hooks);
bool IsProceduralWorkPending();
// Returns once no procedural work is pending (at once without the hooks).
void WaitForProceduralWork();

// What the preload thread needs of the managed runtime, installed by its host; without it the
// thread runs no managed code.
struct PreloadThreadScriptingHooks
{
    void* (*getCurrentDomain)();
    void (*attachThread)(void* domain);
    void (*detachThread)();
};
void SetPreloadThreadScriptingHooks(const PreloadThreadScriptingHooks* hooks);
// Whether a layer above has installed them (the player connects them at start-up).
bool ArePreloadThreadScriptingHooksInstalled();
