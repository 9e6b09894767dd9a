#pragma once

// The job system: groups of small jobs run on worker threads. A scheduled group is named by a
// JobGroupID that stays meaningful after its record is reused, so any thread can ask whether it has
// completed or wait for it (helping with other jobs meanwhile). A group may depend on one other
// group; a for-each group runs one function over an index range and then a completion function.
// A large range is cut into a few runs of consecutive indices per thread, each run one job record,
// so that a million indices cost a few hundred hand-overs rather than a million; the function is
// still called once per index. Counts of jobs (pending, scheduled, started) count those records.
//
// Ready work sits in three lock-free structures shared by the workers: the job stack (last in,
// first out), the group queue (first in, first out) and the main-thread queue. Groups and jobs come
// from two process-wide pools shared by every queue. No lock is taken anywhere.

#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Threads/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class Semaphore;
struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

enum JobQueuePriority
{
    kNormalJobPriority = 0,
    kHighJobPriority = 1,      // jobs go straight onto the job stack (or behind their dependency)
    kMainThreadJobPriority = 4 // runs only on the main thread
};

enum JobQueueFlags
{
    kJobQueueFlagNone = 0,
    kJobQueueFlag1 = 1,
    kJobQueueFlag2 = 2
};

// A scheduled group: its record and the version the record's tag reaches when it completes. The null
// group is the empty id, which counts as completed.
struct JobGroupID
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool IsEmpty() const { return group == nullptr; }
    bool operator==(const JobGroupID& o) const { return group == o.group && version == o.version; }
};

// One job. Begins with the next link so that it sits on the job stack and the pools directly.
struct JobInfo : AtomicNode
{
    enum : uint32_t { kForEachBit = 0x80000000u };

    void* function;   // JobFunc, or JobForEachFunc when the index has kForEachBit
    void* userData;
    uint32_t index;
    uint32_t indexCount;  // for-each jobs: the indices index, index + 1, ... run in turn
    JobGroup* group;  // null for a wake-up entry

    JobInfo* NextJob() const { return static_cast<JobInfo*>(Next()); }
};

// A group record, pooled and reused. head/tag are changed together by one 16-byte compare-and-swap:
// while waiting the pointer is the first job, while running the continuation list, afterwards null.
// The tag only grows: version - 2 waiting, version - 1 running, anything else completed.
struct alignas(16) JobGroup
{
    JobInfo* head;
    uint64_t tag;
    uint32_t count;        // unfinished jobs (+1 for a completion function) | kQueuedBit
    JobInfo* lastJob;
    JobFunc completion;
    void* completionData;
    AtomicNode* node;      // payload word 0 points back to this group
    JobGroupID dependency;
    uint32_t priority;

    enum : uint32_t { kQueuedBit = 0x80000000u, kCountMask = 0x7FFFFFFFu };

    // Read atomically: a worker holding a stale id of this pooled record may still run its
    // compare-and-swap on head (and fail), which writes the same value back.
    JobInfo* FirstJob() const { return __atomic_load_n(&head, __ATOMIC_ACQUIRE); }
};

class JobQueue
{
public:
    enum ShutdownMode
    {
        kShutdownRunning = 0,
        kShutdownImmediate = 1,
        kShutdownWhenIdle = 2
    };

    JobQueue(unsigned workerCount, uint64_t tempAllocatorSize, int firstProcessor, unsigned flags,
             const char* queueName, const char* workerThreadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Creating (the group is not scheduled; fill and schedule it once, then use only its id).
    JobGroup* CreateGroup(unsigned jobCount, JobGroupID dependency);
    JobGroup* CreateJob(JobFunc func, void* userData, JobGroupID dependency);
    JobGroup* CreateJobsForEach(JobForEachFunc func, void* userData, unsigned count, JobFunc completion, JobGroupID dependency);
    JobGroup* CreateJobBatch(JobFunc func, void* userData, JobGroupID dependency, JobGroup* previous);
    JobGroup* CreateForEachJobBatch(JobForEachFunc func, void* userData, unsigned count, JobFunc completion,
                                    JobGroupID dependency, JobGroup* previous);
    static void LinkBatchedJob(JobGroup* group, JobGroup* previous);

    // Scheduling. A group without jobs gives the empty id and runs nothing.
    JobGroupID ScheduleGroup(JobGroup* group, JobQueuePriority priority);
    JobGroupID ScheduleJob(JobFunc func, void* userData, JobGroupID dependency, JobQueuePriority priority);
    JobGroupID ScheduleJobsForEach(JobForEachFunc func, void* userData, unsigned count, JobFunc completion,
                                   JobGroupID dependency, JobQueuePriority priority);
    // Hands a batch linked with LinkBatchedJob to the group queue in one step; jobCount is the
    // number of jobs its groups were made with.
    void ScheduleGroups(JobGroup* first, JobGroup* last, unsigned jobCount);

    static JobGroupID GetJobGroupID(JobGroup* group);
    JobGroupID GetAnyJobGroupID() const { return m_AnyGroup; }
    unsigned GetThreadCount() const { return m_WorkerCount; }

    bool HasJobGroupCompleted(JobGroupID id) const;
    // Returns once the group has completed; the calling thread runs jobs meanwhile.
    void WaitForJobGroup(JobGroupID id, bool allowMainThreadJobs);
    // 1 when the semaphore will be released once by the group's completion; 0 when it had already
    // completed (the semaphore is then released at once when signalNow is set).
    int SignalOnFinish(JobGroupID id, Semaphore& semaphore, bool signalNow);

    bool ExecuteOneJob();
    bool ExecuteOneJobOnMainThread();
    void Wake(unsigned count);
    // Work the caller is about to schedule (after a pass of its own): wakes up to `count` workers,
    // and until EndExpectingWork idle workers keep looking for it instead of going back to sleep
    // (for a bounded number of looks). Only when work starts changes, never what it does. Calls nest.
    void ExpectWork(unsigned count);
    void EndExpectingWork();
    void SetThreadPriority(ThreadPriority priority);
    // Queues without workers: moves one queued group's jobs to the job stack.
    void Cleanup();
    void Shutdown(ShutdownMode mode);

    // Counters, for diagnostics and tests.
    int GetPendingJobCount() const
    {
        // Started first: a job is counted as scheduled before a worker can start it, so the
        // difference reads negative only for a batched job run through its fence before its batch
        // was handed over, until the hand-over.
        const uint32_t started = __atomic_load_n(&m_Started, __ATOMIC_ACQUIRE);
        return static_cast<int>(__atomic_load_n(&m_Scheduled, __ATOMIC_ACQUIRE) - started);
    }
    int GetActiveWorkerCount() const { return __atomic_load_n(&m_Active, __ATOMIC_ACQUIRE); }
    int GetWakeCount() const { return __atomic_load_n(&m_WakeCount, __ATOMIC_ACQUIRE); }
    const char* GetQueueName() const { return m_QueueName; }

    // The process-wide pools; public for the fence functions.
    static AtomicStack* g_GroupPool;
    static AtomicStack* g_JobPool;

private:
    static void* WorkLoop(void* queue);
    void ProcessJobs();

    int Steal(JobGroup* group, JobInfo* first, uint64_t tag, uint32_t decrement, bool runNow);
    int Exec(JobInfo* job, uint64_t completionTag, uint32_t decrement);
    void ScheduleDependencies(JobGroup* group, JobInfo* first, JobInfo* last);
    void ResolveDependency(JobGroup* group);
    bool ExecuteJobFromQueue();
    int ExecuteJobFromMainQueue();
    bool ExecuteJobFromStack(JobGroup* waitedGroup);
    void PushJobs(JobInfo* first, JobInfo* last);
    void DropQueuedReference(JobGroup* group);
    bool IsRealDependency(const JobGroupID& id) const;

    void WakeSignal(unsigned n);
    void WakeWait();

    AtomicStack* m_JobStack;
    AtomicQueue* m_GroupQueue;
    AtomicQueue* m_MainQueue;
    JobGroupID m_AnyGroup;
    unsigned m_WorkerCount;
    Thread* m_Workers;
    // The counters have lines of their own: the pending count is kept as jobs scheduled (written
    // by the threads that schedule) minus jobs started (written by the threads that run them), so
    // that a scheduler and the workers do not pass one line back and forth at every job; the wake
    // count is written by every worker that goes to sleep, the active count when one sleeps or
    // wakes, while the fields above and the shutdown mode below are read by every worker at each
    // step. Sharing a line, each write would take it away from all the readers.
    alignas(64) int32_t m_WakeCount;
    uint64_t m_WakeCap;
    Semaphore* m_WakeSemaphore;
    alignas(64) uint32_t m_Scheduled;
    alignas(64) uint32_t m_Started;
    alignas(64) int32_t m_Active;
    alignas(64) int32_t m_ShutdownMode;
    int32_t m_ExpectedWork;   // read with the shutdown mode by idle workers; written twice per expectation
    const char* m_QueueName;
    const char* m_WorkerThreadName;
    bool m_Flag2;
    // Threads other than the main one waiting for a main-thread group sleep here; the main thread
    // wakes them after each main-thread job it runs while any waits.
    alignas(64) int32_t m_MainThreadJobWaiters;
    std::mutex m_MainThreadJobLock;
    std::condition_variable m_MainThreadJobDone;
};

// The main queue.
JobQueue& GetJobQueue();
bool JobSystemExists();
// workerCount -1: one fewer than the processors, at most 128.
void CreateJobSystem(const char* queueName = "Qorva Job System", const char* workerThreadName = "Worker Thread",
                     int workerCount = -1);
void DestroyJobSystem();
unsigned GetJobQueueThreadCount();
bool TryExecuteOneJob();
