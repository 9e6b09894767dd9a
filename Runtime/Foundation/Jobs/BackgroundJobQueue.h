#pragma once

// A second job queue for long-running, fire-and-forget work on low-priority workers (one per
// processor), and a list of callbacks that such work leaves for the main thread, run once per frame
// by the player loop. Created on first use; destroyed by the start-up table at exit. Between its
// shutdown and that exit, scheduling and queueing are ignored.

#include <iterator> // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Threads/Mutex.h"

class BackgroundJobQueue
{
public:
    typedef void (*MainThreadCallback)(void* userData);

    BackgroundJobQueue();
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // False when already initialised; workerCount -1 means one per processor.
    bool Init(int workerCount = -1);
    void Shutdown();
    bool IsInitialized() const { return m_Initialized; }

    // Any thread. Nothing happens when the queue is not initialised.
    void ScheduleJob(JobFunc func, void* userData);
    void QueueMainThreadCallback(MainThreadCallback func, void* userData);
    // Main thread: runs and removes every queued callback; callbacks queued meanwhile run next time.
    void RunMainThreadCallbacks();

    JobQueue* GetJobQueue() const { return m_Queue; }

private:
    struct Callback
    {
        MainThreadCallback func;
        void* userData;
    };

    JobQueue* m_Queue;
    dynamic_array<Callback> m_Callbacks;
    Mutex m_Mutex;
    bool m_Initialized;
};

BackgroundJobQueue& GetBackgroundJobQueue();
