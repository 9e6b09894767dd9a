/*
 * Keeps one job queue for background work, made by the first GetBackgroundJobQueue call, and a
 * locked list of callbacks for the main thread. Jobs pass straight to the inner queue; callbacks
 * wait under the mutex until RunMainThreadCallbacks swaps the list out and runs it. Init and
 * Shutdown switch m_Initialized, and while it is false scheduling, queueing and running callbacks
 * do nothing.
 */
#include "Foundation/Jobs/BackgroundJobQueue.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Startup/StartupTable.h"

#include <utility>

namespace
{
    // Created on first use; the start-up table only destroys it.
    struct BackgroundJobQueueHolder : StaticObjectHolder
    {
        BackgroundJobQueueHolder()
        {
            Init(kMemJobScheduler, 16, "", "");
            RegisterInitCleanupCallback(nullptr, &DestroyBackgroundJobQueue, 0, static_cast<StaticObjectHolder*>(this));
        }

        static void DestroyBackgroundJobQueue(void* holder) { StaticObjectHolder::Destroy<BackgroundJobQueue>(holder); }
    } gBackgroundJobQueueHolder;
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    // Init runs only on the call that creates the object: after an explicit Shutdown this returns
    // the stopped queue and does not restart it.
    if (gBackgroundJobQueueHolder.object == nullptr)
    {
        BackgroundJobQueue& queue = gBackgroundJobQueueHolder.GetOrCreate<BackgroundJobQueue>();
        queue.Init();
        return queue;
    }
    return *gBackgroundJobQueueHolder.Get<BackgroundJobQueue>();
}

BackgroundJobQueue::BackgroundJobQueue() : m_Queue(nullptr), m_Callbacks(kMemDynamicArray), m_Initialized(false)
{
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    if (m_Initialized)
        Shutdown();
}

bool BackgroundJobQueue::Init(int workerCount)
{
    if (m_Initialized)
        return false;
    const int workers = workerCount >= 0 ? workerCount : systeminfo::GetProcessorCount();
    m_Queue = QORVA_NEW(JobQueue, kMemJobScheduler)(static_cast<unsigned>(workers), 0x8000, -1, kJobQueueFlag2,
                                                    "Background Workers", "BackgroundWorker");
    m_Queue->SetThreadPriority(kLowestPriority);
    m_Initialized = true;
    return true;
}

void BackgroundJobQueue::Shutdown()
{
    if (!m_Initialized)
        return;
    // Workers finish the job in hand, but jobs still queued are dropped unrun, so they release
    // nothing that their userData owns.
    m_Queue->Shutdown(JobQueue::kShutdownImmediate);
    QORVA_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;
    m_Initialized = false;
}

void BackgroundJobQueue::ScheduleJob(JobFunc func, void* userData)
{
    if (m_Initialized)
        m_Queue->ScheduleJob(func, userData, JobGroupID(), kNormalJobPriority);
}

void BackgroundJobQueue::QueueMainThreadCallback(MainThreadCallback func, void* userData)
{
    if (!m_Initialized)
        return;
    m_Mutex.Lock();
    m_Callbacks.push_back(Callback{ func, userData });
    m_Mutex.Unlock();
}

void BackgroundJobQueue::RunMainThreadCallbacks()
{
    if (!m_Initialized)
        return;
    m_Mutex.Lock();
    if (m_Callbacks.empty())
    {
        m_Mutex.Unlock();
        return;
    }
    // Take the callbacks out and leave a fresh array (under the scheduler's label) for the ones
    // queued while these run.
    dynamic_array<Callback> taken(kMemJobScheduler);
    taken.swap(m_Callbacks);
    m_Mutex.Unlock();

    // The mutex is free here, so a callback may queue another one, and workers can queue while a
    // slow callback runs.
    for (size_t i = 0; i < taken.size(); ++i)
        taken[i].func(taken[i].userData);
}
