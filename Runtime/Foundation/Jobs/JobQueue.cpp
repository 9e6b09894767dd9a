#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Semaphore.h"

#include <new>

// A job record fills one cache line (see AllocateRecord).
static_assert(sizeof(JobInfo) == 64, "a job record is one cache line");

AtomicStack* JobQueue::g_GroupPool = nullptr;
AtomicStack* JobQueue::g_JobPool = nullptr;

namespace
{
    // ---- Records of the process-wide pools -------------------------------------------------------
    // Every group, node and job block is also linked into one push-only list, so that the whole job
    // system can be freed at once when it is destroyed, wherever its records are at that moment
    // (pools, queues, continuation lists). Shutting one queue down frees nothing other queues or
    // held ids may still use.

    struct alignas(64) RecordHeader
    {
        RecordHeader* next;
    };

    RecordHeader* gAllRecords = nullptr;
    int gLiveQueues = 0;          // main thread only
    bool gJobSystemCreated = false;
    JobQueue* gMainQueue = nullptr;

    // ---- Per-thread caches in front of the two pools ------------------------------------------------
    // A thread keeps the records it frees on a list of its own and takes records from it first; only
    // a list grown past its limit goes to the shared pool (half of it, in one push), and an empty one
    // takes the whole shared pool at once. So scheduling and running a job touch the pools' shared
    // heads about once per few dozen jobs instead of twice per job. The generation changes whenever
    // the records are freed with the job system; a cache of an older generation is dropped unread.

    uint32_t gPoolGeneration = 1;

    struct LocalPool
    {
        AtomicNode* head = nullptr;
        uint32_t count = 0;
        uint32_t generation = 0;
    };

    const uint32_t kLocalPoolLimit = 256;

    __attribute__((tls_model("initial-exec"))) constinit thread_local LocalPool tLocalJobs;
    __attribute__((tls_model("initial-exec"))) constinit thread_local LocalPool tLocalGroups;

    inline void CheckGeneration(LocalPool& local)
    {
        const uint32_t generation = __atomic_load_n(&gPoolGeneration, __ATOMIC_ACQUIRE);
        if (local.generation != generation)
        {
            local.head = nullptr;
            local.count = 0;
            local.generation = generation;
        }
    }

    AtomicNode* PopLocal(LocalPool& local, AtomicStack* shared)
    {
        CheckGeneration(local);
        AtomicNode* node = local.head;
        if (node == nullptr)
        {
            node = shared->PopAll();
            if (node == nullptr)
                return nullptr;
            // The count stays a lower bound of the list's length (walking a cold chain to count it
            // would cost a cache miss per record); it only decides when half the list goes back.
            local.count = 0;
            local.head = node->Next();
            return node;
        }
        local.head = node->Next();
        if (local.count > 0)
            local.count--;
        return node;
    }

    void PushLocal(LocalPool& local, AtomicStack* shared, AtomicNode* node)
    {
        CheckGeneration(local);
        node->Link(local.head);
        local.head = node;
        if (++local.count < kLocalPoolLimit)
            return;
        // Half of the list goes back to the shared pool in one step.
        AtomicNode* last = node;
        for (uint32_t i = 1; i < kLocalPoolLimit / 2; i++)
            last = last->Next();
        local.head = last->Next();
        local.count -= kLocalPoolLimit / 2;
        shared->PushAll(node, last);
    }

    void FlushLocal(LocalPool& local, AtomicStack* shared)
    {
        CheckGeneration(local);
        if (local.head == nullptr || shared == nullptr)
            return;
        AtomicNode* last = local.head;
        while (last->Next() != nullptr)
            last = last->Next();
        shared->PushAll(local.head, last);
        local.head = nullptr;
        local.count = 0;
    }

    // Records are cut from slabs that each thread takes for itself, and only the slabs are linked
    // into the list. A record starts a cache line (a job fills exactly one, a group and its first
    // node two), so that taking a record freed on another thread moves as few lines as possible,
    // and records lie densely. A slab of an older generation was freed with the job system.
    const size_t kSlabBytes = 16 * 1024;

    struct SlabCursor
    {
        char* next = nullptr;
        char* end = nullptr;
        uint32_t generation = 0;
    };

    __attribute__((tls_model("initial-exec"))) constinit thread_local SlabCursor tSlab;

    void* AllocateRecord(size_t size)
    {
        size = (size + alignof(RecordHeader) - 1) & ~(alignof(RecordHeader) - 1);
        SlabCursor& slab = tSlab;
        const uint32_t generation = __atomic_load_n(&gPoolGeneration, __ATOMIC_ACQUIRE);
        if (slab.generation != generation || slab.next == nullptr || static_cast<size_t>(slab.end - slab.next) < size)
        {
            char* block = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemThread, kSlabBytes, alignof(RecordHeader)));
            RecordHeader* header = new (block) RecordHeader();
            RecordHeader* head = __atomic_load_n(&gAllRecords, __ATOMIC_RELAXED);
            do
                header->next = head;
            while (!__atomic_compare_exchange_n(&gAllRecords, &head, header, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED));
            slab.next = block + sizeof(RecordHeader);
            slab.end = block + kSlabBytes;
            slab.generation = generation;
        }
        void* record = slab.next;
        slab.next += size;
        return record;
    }

    void CreatePoolsIfNeeded()
    {
        if (JobQueue::g_GroupPool == nullptr)
        {
            JobQueue::g_GroupPool = CreateAtomicStack();
            JobQueue::g_JobPool = CreateAtomicStack();
        }
    }

    void FreePoolsIfUnused()
    {
        if (gLiveQueues > 0 || gJobSystemCreated || JobQueue::g_GroupPool == nullptr)
            return;
        RecordHeader* r = __atomic_exchange_n(&gAllRecords, nullptr, __ATOMIC_ACQ_REL);
        while (r != nullptr)
        {
            RecordHeader* next = r->next;
            QORVA_FREE(kMemThread, r);
            r = next;
        }
        FreeWithThreadLabel(JobQueue::g_GroupPool);
        FreeWithThreadLabel(JobQueue::g_JobPool);
        JobQueue::g_GroupPool = nullptr;
        JobQueue::g_JobPool = nullptr;
        // Every thread's cached records were among those just freed.
        __atomic_add_fetch(&gPoolGeneration, 1u, __ATOMIC_RELEASE);
    }

    // A group record with the node it starts with.
    struct GroupBlock
    {
        JobGroup group;
        AtomicNode node;
    };

    JobGroup* GroupOfNode(const AtomicNode* node) { return static_cast<JobGroup*>(node->GetData(0)); }

    // Records freed on other threads come back cold. Taking one, the pool fetches ahead what the
    // next take will write: the next record, and for groups also the node after it (whose group is
    // read on the next take) and the group of the next node (fetched by the take before).
    template<size_t kSize> inline void PrefetchForWrite(const void* p)
    {
        if (p == nullptr)
            return;
        __builtin_prefetch(p, 1);
        __builtin_prefetch(static_cast<const char*>(p) + kSize - 1, 1);
    }

    JobGroup* PopGroup()
    {
        if (AtomicNode* node = PopLocal(tLocalGroups, JobQueue::g_GroupPool))
        {
            JobGroup* group = GroupOfNode(node);
            group->node = node;
            if (AtomicNode* next = tLocalGroups.head)
            {
                PrefetchForWrite<sizeof(AtomicNode)>(next->Next());
                PrefetchForWrite<sizeof(JobGroup)>(GroupOfNode(next));
            }
            return group;
        }
        GroupBlock* block = new (AllocateRecord(sizeof(GroupBlock))) GroupBlock();
        block->group.node = &block->node;
        block->node.SetData(0, &block->group);
        return &block->group;
    }

    void PushGroup(JobGroup* group)
    {
        PushLocal(tLocalGroups, JobQueue::g_GroupPool, group->node);
    }

    JobInfo* PopJob()
    {
        if (AtomicNode* node = PopLocal(tLocalJobs, JobQueue::g_JobPool))
        {
            PrefetchForWrite<sizeof(JobInfo)>(tLocalJobs.head);
            return static_cast<JobInfo*>(node);
        }
        return new (AllocateRecord(sizeof(JobInfo))) JobInfo();
    }

    void PushJob(JobInfo* job)
    {
        PushLocal(tLocalJobs, JobQueue::g_JobPool, job);
    }

    // A chain of jobs first..last (linked) back to the pool.
    void ReturnJobsToPool(JobInfo* first, JobInfo* last)
    {
        for (JobInfo* job = first;;)
        {
            JobInfo* next = job == last ? nullptr : job->NextJob();
            PushJob(job);
            if (next == nullptr)
                break;
            job = next;
        }
    }

    // ---- Atomic field access ---------------------------------------------------------------------

    inline void LoadHead(const JobGroup* g, JobInfo*& ptr, uint64_t& tag) { AtomicLoadPair(&g->head, &g->tag, ptr, tag); }
    inline uint64_t LoadTag(const JobGroup* g) { return __atomic_load_n(&g->tag, __ATOMIC_ACQUIRE); }
    inline bool CasHead(JobGroup* g, JobInfo* oldPtr, uint64_t oldTag, JobInfo* newPtr, uint64_t newTag)
    {
        return AtomicCompareAndSwapPair(&g->head, oldPtr, oldTag, newPtr, newTag);
    }
    // Swaps in {newPtr, newTag} and returns the pointer it replaced.
    inline JobInfo* ExchangeHead(JobGroup* g, JobInfo* newPtr, uint64_t newTag)
    {
        JobInfo* ptr;
        uint64_t tag;
        do
            LoadHead(g, ptr, tag);
        while (!CasHead(g, ptr, tag, newPtr, newTag));
        return ptr;
    }
    inline uint32_t LoadCount(const JobGroup* g) { return __atomic_load_n(&g->count, __ATOMIC_ACQUIRE); }
    inline uint32_t SubCount(JobGroup* g, uint32_t n) { return __atomic_sub_fetch(&g->count, n, __ATOMIC_ACQ_REL); }
    inline uint32_t LoadPriority(const JobGroup* g) { return __atomic_load_n(&g->priority, __ATOMIC_ACQUIRE); }
    // Only the scheduling thread writes the count of a group it has not handed over yet (threads
    // holding an old id never write it), so no read-modify-write is needed; the hand-over
    // publishes it.
    inline void SetQueuedBit(JobGroup* g)
    {
        __atomic_store_n(&g->count, __atomic_load_n(&g->count, __ATOMIC_RELAXED) | JobGroup::kQueuedBit, __ATOMIC_RELAXED);
    }

    // States of a group for one id, by its tag.
    inline uint64_t WaitingTag(const JobGroupID& id) { return static_cast<uint32_t>(id.version - 2u); }
    inline uint64_t RunningTag(const JobGroupID& id) { return static_cast<uint32_t>(id.version - 1u); }

    // Jobs whose group has a completion function count it as one more unfinished job.
    inline uint32_t JobsInGroup(const JobGroup* g)
    {
        return (LoadCount(g) & JobGroup::kCountMask) - (g->completion != nullptr ? 1u : 0u);
    }

    void SignalSemaphoreJob(void* semaphore)
    {
        static_cast<Semaphore*>(semaphore)->Signal();
    }

    inline void ExecuteJobFunc(const JobInfo* job)
    {
        if (job->index & JobInfo::kForEachBit)
        {
            const JobForEachFunc function = reinterpret_cast<JobForEachFunc>(job->function);
            void* const userData = job->userData;
            const unsigned first = job->index & ~JobInfo::kForEachBit;
            const unsigned end = first + job->indexCount;
            for (unsigned i = first; i != end; ++i)
                function(userData, i);
        }
        else
            reinterpret_cast<JobFunc>(job->function)(job->userData);
    }

    // The semaphore a waiting thread sleeps on, made on first use and freed when the thread ends.
    struct ThreadWaitSemaphore
    {
        Semaphore* semaphore = nullptr;
        ~ThreadWaitSemaphore()
        {
            if (semaphore != nullptr)
                QORVA_DELETE(semaphore, kMemThread);
        }
        Semaphore& Get()
        {
            if (semaphore == nullptr)
                semaphore = QORVA_NEW(Semaphore, kMemThread)();
            return *semaphore;
        }
    };
    thread_local ThreadWaitSemaphore tWaitSemaphore;

    // Links a continuation chain first..last in front of the group's list while its tag is the
    // expected one; false once the tag has moved on.
    bool AttachContinuations(JobGroup* group, JobInfo* first, JobInfo* last, uint64_t expectedTag)
    {
        for (;;)
        {
            JobInfo* head;
            uint64_t tag;
            LoadHead(group, head, tag);
            if (tag != expectedTag)
                return false;
            last->Link(head);
            if (CasHead(group, head, tag, first, tag))
                return true;
        }
    }
}

// ---- Construction and lifetime -------------------------------------------------------------------

JobQueue::JobQueue(unsigned workerCount, uint64_t tempAllocatorSize, int firstProcessor, unsigned flags,
                   const char* queueName, const char* workerThreadName)
    : m_WorkerCount(workerCount)
    , m_Workers(nullptr)
    , m_WakeCount(0)
    , m_WakeCap(workerCount)
    , m_Scheduled(0)
    , m_Started(0)
    , m_Active(0)
    , m_ShutdownMode(kShutdownRunning)
    , m_ExpectedWork(0)
    , m_QueueName(queueName)
    , m_WorkerThreadName(workerThreadName)
    , m_Flag2((flags & kJobQueueFlag2) != 0)
    , m_MainThreadJobWaiters(0)
{
    CreatePoolsIfNeeded();
    ++gLiveQueues;
    m_WakeSemaphore = QORVA_NEW(Semaphore, kMemThread)();
    m_JobStack = CreateAtomicStack();
    // The queues' first dummies are pool records too: dequeuing swaps nodes between groups, so any
    // node may end up as a dummy, and all are freed with the job system.
    m_GroupQueue = new (QORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueue), alignof(AtomicQueue)))
        AtomicQueue(new (AllocateRecord(sizeof(AtomicNode))) AtomicNode());
    m_MainQueue = new (QORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueue), alignof(AtomicQueue)))
        AtomicQueue(new (AllocateRecord(sizeof(AtomicNode))) AtomicNode());
    m_AnyGroup = GetJobGroupID(CreateGroup(0, JobGroupID()));

    if (workerCount > 0)
    {
        m_Workers = static_cast<Thread*>(QORVA_MALLOC_ALIGNED(kMemThread, sizeof(Thread) * workerCount, 16));
        for (unsigned i = 0; i < workerCount; ++i)
        {
            Thread* t = new (m_Workers + i) Thread();
            t->SetName(workerThreadName);
            t->SetTempAllocatorSize(tempAllocatorSize);
            const int mask = firstProcessor < 0 ? -1 : static_cast<int>(1u << ((static_cast<unsigned>(firstProcessor) + i) % 32));
            t->Run(&JobQueue::WorkLoop, this, 0, mask);
        }
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kShutdownImmediate);
    QORVA_DELETE(m_WakeSemaphore, kMemThread);
    --gLiveQueues;
    FreePoolsIfUnused();
}

void JobQueue::Shutdown(ShutdownMode mode)
{
    int32_t expected = kShutdownRunning;
    if (!__atomic_compare_exchange_n(&m_ShutdownMode, &expected, static_cast<int32_t>(mode), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return;

    for (unsigned i = 0; i < m_WorkerCount; ++i)
        WakeSignal(1);
    for (unsigned i = 0; i < m_WorkerCount; ++i)
    {
        m_Workers[i].WaitForExit(true);
        m_Workers[i].~Thread();
    }
    if (m_Workers != nullptr)
        QORVA_FREE(kMemThread, m_Workers);
    m_Workers = nullptr;
    m_WorkerCount = 0;
    m_WakeCap = 0;

    while (ExecuteJobFromMainQueue() != 0)
    {
    }
    PushGroup(m_AnyGroup.group);
    m_AnyGroup = JobGroupID();

    // Groups still queued and jobs still on the stack are not run; their records stay with the job
    // system and are freed with it.
    m_GroupQueue->~AtomicQueue();
    QORVA_FREE(kMemThread, m_GroupQueue);
    m_MainQueue->~AtomicQueue();
    QORVA_FREE(kMemThread, m_MainQueue);
    FreeWithThreadLabel(m_JobStack);
    m_GroupQueue = m_MainQueue = nullptr;
    m_JobStack = nullptr;
}

// ---- Creating groups -----------------------------------------------------------------------------

JobGroup* JobQueue::CreateGroup(unsigned jobCount, JobGroupID dependency)
{
    JobGroup* group = PopGroup();
    AtomicNode* node = group->node;
    node->SetData(1, nullptr);
    node->SetData(2, nullptr);
    node->Link(nullptr);
    __atomic_store_n(&group->priority, 0u, __ATOMIC_RELAXED);
    group->dependency = dependency;
    group->completion = nullptr;
    group->completionData = nullptr;
    if (jobCount == 0)
    {
        group->lastJob = nullptr;
        __atomic_store_n(&group->count, 0u, __ATOMIC_RELAXED);
        return group;
    }

    JobInfo* first = PopJob();
    JobInfo* last = first;
    first->group = group;
    for (unsigned i = 1; i < jobCount; ++i)
    {
        JobInfo* job = PopJob();
        job->group = group;
        last->Link(job);
        last = job;
    }
    last->Link(nullptr);
    group->lastJob = last;
    __atomic_store_n(&group->count, jobCount, __ATOMIC_RELAXED);
    // The group is not visible to other threads yet, but a thread holding an old id of this record
    // may still read it, or run a compare-and-swap on the pair that fails on the tag (and so
    // writes back what it read, in one step): the pointer is stored alone, atomically, and the
    // tag stays.
    __atomic_store_n(&group->head, first, __ATOMIC_RELEASE);
    return group;
}

JobGroup* JobQueue::CreateJob(JobFunc func, void* userData, JobGroupID dependency)
{
    JobGroup* group = CreateGroup(1, dependency);
    JobInfo* job = group->FirstJob();
    job->function = reinterpret_cast<void*>(func);
    job->userData = userData;
    job->index = 0;
    return group;
}

JobGroup* JobQueue::CreateJobsForEach(JobForEachFunc func, void* userData, unsigned count, JobFunc completion, JobGroupID dependency)
{
    // Up to kRunsPerThread runs per thread (workers and the thread that waits): enough for threads
    // that finish early to take runs from slower ones, few enough that a run's hand-over costs
    // little against its indices. Runs differ in length by at most one index.
    const unsigned kRunsPerThread = 8;
    const uint64_t maxRuns = (static_cast<uint64_t>(m_WorkerCount) + 1) * kRunsPerThread;
    const unsigned runs = count < maxRuns ? count : static_cast<unsigned>(maxRuns);
    JobGroup* group = CreateGroup(runs, dependency);
    const unsigned shortLength = runs == 0 ? 0 : count / runs;
    const unsigned longRuns = runs == 0 ? 0 : count % runs;
    unsigned run = 0, start = 0;
    for (JobInfo* job = group->FirstJob(); job != nullptr && run < runs; job = job->NextJob(), ++run)
    {
        job->function = reinterpret_cast<void*>(func);
        job->userData = userData;
        job->index = start | JobInfo::kForEachBit;
        job->indexCount = shortLength + (run < longRuns ? 1u : 0u);
        start += job->indexCount;
    }
    if (completion != nullptr && count > 0)
    {
        group->completion = completion;
        group->completionData = userData;
        __atomic_add_fetch(&group->count, 1u, __ATOMIC_RELAXED);
    }
    return group;
}

JobGroup* JobQueue::CreateJobBatch(JobFunc func, void* userData, JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJob(func, userData, dependency);
    LinkBatchedJob(group, previous);
    return group;
}

JobGroup* JobQueue::CreateForEachJobBatch(JobForEachFunc func, void* userData, unsigned count, JobFunc completion,
                                          JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJobsForEach(func, userData, count, completion, dependency);
    LinkBatchedJob(group, previous);
    return group;
}

void JobQueue::LinkBatchedJob(JobGroup* group, JobGroup* previous)
{
    if (previous != nullptr)
        previous->node->Link(group->node);
    __atomic_or_fetch(&group->count, JobGroup::kQueuedBit, __ATOMIC_RELAXED);
}

JobGroupID JobQueue::GetJobGroupID(JobGroup* group)
{
    JobGroupID id;
    id.group = group;
    id.version = static_cast<uint32_t>(LoadTag(group) + 2u);
    return id;
}

bool JobQueue::IsRealDependency(const JobGroupID& id) const
{
    return id.group != nullptr && id.group != m_AnyGroup.group;
}

// ---- Scheduling ----------------------------------------------------------------------------------

void JobQueue::PushJobs(JobInfo* first, JobInfo* last)
{
    m_JobStack->PushAll(first, last);
}

JobGroupID JobQueue::ScheduleGroup(JobGroup* group, JobQueuePriority priority)
{
    JobInfo* first;
    uint64_t tag;
    LoadHead(group, first, tag);
    if (first == nullptr)
    {
        // Nothing to run: nobody can wait for it, so the record goes straight back to the pool.
        PushGroup(group);
        return JobGroupID();
    }
    JobGroupID id;
    id.group = group;
    id.version = static_cast<uint32_t>(tag + 2u);
    const uint32_t jobs = JobsInGroup(group);
    __atomic_add_fetch(&m_Scheduled, jobs, __ATOMIC_ACQ_REL);
    __atomic_store_n(&group->priority, static_cast<uint32_t>(priority), __ATOMIC_RELEASE);

    if (priority == kMainThreadJobPriority)
    {
        SetQueuedBit(group);
        m_MainQueue->Enqueue(group->node);
        return id;
    }
    if (priority == kHighJobPriority)
    {
        JobInfo* last = group->lastJob;
        CasHead(group, first, tag, nullptr, tag + 1);
        if (IsRealDependency(group->dependency))
            ScheduleDependencies(group, first, last);
        else
            PushJobs(first, last);
    }
    else
    {
        SetQueuedBit(group);
        m_GroupQueue->Enqueue(group->node);
    }
    WakeSignal(jobs < m_WorkerCount ? jobs : m_WorkerCount);
    return id;
}

JobGroupID JobQueue::ScheduleJob(JobFunc func, void* userData, JobGroupID dependency, JobQueuePriority priority)
{
    return ScheduleGroup(CreateJob(func, userData, dependency), priority);
}

JobGroupID JobQueue::ScheduleJobsForEach(JobForEachFunc func, void* userData, unsigned count, JobFunc completion,
                                         JobGroupID dependency, JobQueuePriority priority)
{
    return ScheduleGroup(CreateJobsForEach(func, userData, count, completion, dependency), priority);
}

void JobQueue::ScheduleGroups(JobGroup* first, JobGroup* last, unsigned jobCount)
{
    if (first == nullptr)
        return;
    // The batch counts as scheduled with the jobs its groups were made with, not with those still
    // waiting: a group whose fence was synced before the hand-over already ran on the syncing
    // thread and was counted as started then.
    __atomic_add_fetch(&m_Scheduled, jobCount, __ATOMIC_ACQ_REL);
    m_GroupQueue->EnqueueAll(first->node, last->node);
    WakeSignal(jobCount < m_WorkerCount ? jobCount : m_WorkerCount);
}

// ---- Running -------------------------------------------------------------------------------------

int JobQueue::Exec(JobInfo* job, uint64_t completionTag, uint32_t decrement)
{
    __atomic_add_fetch(&m_Started, 1u, __ATOMIC_ACQ_REL);
    JobGroup* group = job->group;
    if (IsRealDependency(group->dependency))
        ResolveDependency(group);

    ExecuteJobFunc(job);

    // Read before the decrement: afterwards another thread may complete and reuse the record.
    const JobFunc completion = group->completion;
    void* const completionData = group->completionData;
    uint32_t count = SubCount(group, decrement);
    if (completion != nullptr && (count & JobGroup::kCountMask) == 1)
    {
        completion(completionData);
        count = SubCount(group, 1);
    }
    else if ((count & JobGroup::kCountMask) != 0)
    {
        PushJob(job);
        return 0;
    }

    // Complete: the final tag and the continuation list change hands in one step.
    JobInfo* list = ExchangeHead(group, nullptr, completionTag);
    JobInfo* readyFirst = nullptr;
    JobInfo* readyLast = nullptr;
    JobInfo* wakeFirst = nullptr;
    JobInfo* wakeLast = nullptr;
    unsigned readyCount = 0;
    while (list != nullptr)
    {
        JobInfo* next = list->NextJob();
        if (list->group == nullptr)
        {
            // Wake-up entry: release its semaphore once.
            SignalSemaphoreJob(list->userData);
            list->Link(nullptr);
            if (wakeLast != nullptr)
                wakeLast->Link(list);
            else
                wakeFirst = list;
            wakeLast = list;
        }
        else
        {
            list->Link(nullptr);
            if (readyLast != nullptr)
                readyLast->Link(list);
            else
                readyFirst = list;
            readyLast = list;
            ++readyCount;
        }
        list = next;
    }
    if (readyFirst != nullptr)
    {
        PushJobs(readyFirst, readyLast);
        WakeSignal(readyCount < m_WorkerCount ? readyCount : m_WorkerCount);
    }
    if (wakeFirst != nullptr)
        ReturnJobsToPool(wakeFirst, wakeLast);

    // Whoever drops the last of the two references (jobs and the queued bit) recycles the record.
    if (count == 0)
        PushGroup(group);
    PushJob(job);
    return 1;
}

int JobQueue::Steal(JobGroup* group, JobInfo* first, uint64_t tag, uint32_t decrement, bool runNow)
{
    if (CasHead(group, first, tag, nullptr, tag + 1))
    {
        JobInfo* last = group->lastJob;
        if (IsRealDependency(group->dependency))
        {
            ScheduleDependencies(group, first, last);
        }
        else if (runNow)
        {
            int result = 1;
            if (first != last)
            {
                PushJobs(first->NextJob(), last);
                result = -1;
            }
            Exec(first, tag + 2, decrement);
            return result;
        }
        else
        {
            PushJobs(first, last);
            return -1;
        }
    }
    if (decrement & JobGroup::kQueuedBit)
        DropQueuedReference(group);
    return 0;
}

void JobQueue::DropQueuedReference(JobGroup* group)
{
    if (SubCount(group, JobGroup::kQueuedBit) == 0)
    {
        // The group's last job may still be finishing with the record until the tag turns even.
        while (LoadTag(group) & 1u)
            ProcessorPause();
        PushGroup(group);
    }
}

void JobQueue::ScheduleDependencies(JobGroup* group, JobInfo* first, JobInfo* last)
{
    JobGroupID dep = group->dependency;
    for (;;)
    {
        if (!IsRealDependency(dep))
        {
            if (first != nullptr)
                PushJobs(first, last);
            return;
        }
        JobGroup* d = dep.group;
        JobInfo* h;
        uint64_t tag;
        LoadHead(d, h, tag);
        if (tag == WaitingTag(dep) && h != nullptr && CasHead(d, h, tag, nullptr, tag + 1))
        {
            // Took the dependency's jobs: ours wait behind them, and its own jobs are placed behind
            // its dependency in turn.
            AttachContinuations(d, first, last, RunningTag(dep));
            first = h;
            last = d->lastJob;
            dep = d->dependency;
            continue;
        }
        if (tag == WaitingTag(dep) || tag == RunningTag(dep))
        {
            if (!AttachContinuations(d, first, last, RunningTag(dep)))
                PushJobs(first, last);
            return;
        }
        PushJobs(first, last);
        return;
    }
}

void JobQueue::ResolveDependency(JobGroup* group)
{
    const JobGroupID dep = group->dependency;
    JobGroup* d = dep.group;
    for (;;)
    {
        JobInfo* h;
        uint64_t tag;
        LoadHead(d, h, tag);
        if (tag == WaitingTag(dep))
        {
            if (h != nullptr && Steal(d, h, tag, 1, true) > 0)
                return;
        }
        else if (tag != RunningTag(dep))
            return;
        if (!ExecuteJobFromStack(d))
            ProcessorPause();
    }
}

// Runs one job from the job stack; true when there was one. Sets nothing else: callers re-read the
// state of the group they wait for.
bool JobQueue::ExecuteJobFromStack(JobGroup*)
{
    JobInfo* job = static_cast<JobInfo*>(m_JobStack->Pop());
    if (job == nullptr)
        return false;
    Exec(job, LoadTag(job->group) + 1, 1);
    return true;
}

bool JobQueue::ExecuteJobFromQueue()
{
    AtomicNode* node = m_GroupQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    JobInfo* first;
    uint64_t tag;
    LoadHead(group, first, tag);
    if (first != nullptr && (tag & 1u) == 0)
        Steal(group, first, tag, JobGroup::kQueuedBit | 1u, true);
    else
        DropQueuedReference(group);
    return true;
}

int JobQueue::ExecuteJobFromMainQueue()
{
    AtomicNode* node = m_MainQueue->Dequeue();
    if (node == nullptr)
        return 0;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    JobInfo* first;
    uint64_t tag;
    LoadHead(group, first, tag);
    // The tag stays: the group reads as waiting until its job completes it.
    if (first != nullptr && (tag & 1u) == 0 && CasHead(group, first, tag, nullptr, tag))
    {
        Exec(first, tag + 2, JobGroup::kQueuedBit | 1u);
        // The completion is published before the waiters are counted (a waiter counts itself
        // before it reads the group's state): either it sees the group completed or it is woken.
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        if (__atomic_load_n(&m_MainThreadJobWaiters, __ATOMIC_SEQ_CST) > 0)
        {
            std::lock_guard<std::mutex> lock(m_MainThreadJobLock);
            m_MainThreadJobDone.notify_all();
        }
    }
    else
        DropQueuedReference(group);
    return 1;
}

bool JobQueue::ExecuteOneJob()
{
    if (ExecuteJobFromStack(nullptr))
        return true;
    return ExecuteJobFromQueue();
}

bool JobQueue::ExecuteOneJobOnMainThread()
{
    return ExecuteJobFromMainQueue() != 0;
}

// ---- Waiting -------------------------------------------------------------------------------------

bool JobQueue::HasJobGroupCompleted(JobGroupID id) const
{
    if (id.group == nullptr)
        return true;
    const uint64_t tag = LoadTag(id.group);
    return tag != WaitingTag(id) && tag != RunningTag(id);
}

void JobQueue::WaitForJobGroup(JobGroupID id, bool allowMainThreadJobs)
{
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    if (id.group != nullptr)
    {
        JobGroup* group = id.group;
        if (!HasJobGroupCompleted(id) && LoadPriority(group) == kMainThreadJobPriority)
        {
            // A main-thread group reads as waiting until its job has run, and its head is the job
            // the main queue takes: no wake-up entry can be attached to it. Another thread sleeps
            // until the main thread has run a main-thread job, and looks again.
            if (mainThread)
            {
                while (!HasJobGroupCompleted(id))
                    if (ExecuteJobFromMainQueue() == 0 && !ExecuteJobFromStack(group))
                        ProcessorPause();
            }
            else
            {
                while (!HasJobGroupCompleted(id) && ExecuteJobFromStack(group))
                {
                }
                std::unique_lock<std::mutex> lock(m_MainThreadJobLock);
                __atomic_add_fetch(&m_MainThreadJobWaiters, 1, __ATOMIC_SEQ_CST);
                __atomic_thread_fence(__ATOMIC_SEQ_CST);
                while (!HasJobGroupCompleted(id))
                    m_MainThreadJobDone.wait(lock);
                __atomic_sub_fetch(&m_MainThreadJobWaiters, 1, __ATOMIC_SEQ_CST);
            }
        }
        else
        {
            for (;;)
            {
                JobInfo* first;
                uint64_t tag;
                LoadHead(group, first, tag);
                if (tag == WaitingTag(id))
                {
                    if (first == nullptr)
                        ProcessorPause();
                    else if (Steal(group, first, tag, 1, true) > 0)
                        break;
                    continue;
                }
                if (tag != RunningTag(id))
                    break;
                if (mainThread && allowMainThreadJobs)
                    ExecuteJobFromMainQueue();
                if (ExecuteJobFromStack(group))
                    continue;
                // Nothing left to help with: the thread sleeps until the group's completion
                // releases its semaphore. The threads still running the group's jobs drain the
                // stack before they sleep themselves, so nothing pushed meanwhile is stranded.
                Semaphore& semaphore = tWaitSemaphore.Get();
                if (SignalOnFinish(id, semaphore, false) == 1)
                    semaphore.WaitForSignal();
            }
        }
    }
    if (m_WorkerCount == 0)
        Cleanup();
}

int JobQueue::SignalOnFinish(JobGroupID id, Semaphore& semaphore, bool signalNow)
{
    if (id.group != nullptr)
    {
        JobGroup* group = id.group;
        JobInfo* first;
        uint64_t tag;
        LoadHead(group, first, tag);
        if (tag == WaitingTag(id) && first != nullptr)
            Steal(group, first, tag, 1, false);
        if (LoadTag(group) == RunningTag(id))
        {
            JobInfo* entry = PopJob();
            entry->function = reinterpret_cast<void*>(&SignalSemaphoreJob);
            entry->userData = &semaphore;
            entry->index = 0;
            entry->group = nullptr;
            if (AttachContinuations(group, entry, entry, RunningTag(id)))
                return 1;
            PushJob(entry);
        }
    }
    if (signalNow)
        semaphore.Signal();
    return 0;
}

void JobQueue::Cleanup()
{
    AtomicNode* node = m_GroupQueue->Dequeue();
    if (node == nullptr)
        return;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    JobInfo* first;
    uint64_t tag;
    LoadHead(group, first, tag);
    if (first != nullptr && (tag & 1u) == 0 && CasHead(group, first, tag, nullptr, tag + 1))
    {
        if (IsRealDependency(group->dependency))
            ScheduleDependencies(group, first, group->lastJob);
        else
            PushJobs(first, group->lastJob);
    }
    DropQueuedReference(group);
}

// ---- Workers -------------------------------------------------------------------------------------

void* JobQueue::WorkLoop(void* queue)
{
    static_cast<JobQueue*>(queue)->ProcessJobs();
    return nullptr;
}

void JobQueue::ProcessJobs()
{
    // An idle worker looks again a bounded number of times, pausing between looks, before it sleeps:
    // work scheduled a few microseconds later then finds it awake, and the scheduler pays for no
    // semaphore release and the worker for no system wake-up. Between looks it also yields the
    // processor, so that on a busy machine the looking does not take the time of a thread that
    // hands out work (or runs it). Eight looks keep a worker awake for some tens of microseconds:
    // longer, idle workers took a fifth of the demo's processor time from the GL rasteriser's threads.
    const int kIdleLooks = 8;
    // While work is expected (ExpectWork) a worker keeps looking up to this many times (about a
    // millisecond at most) before it sleeps: the scheduler's own pass ahead of the work takes longer
    // than the ordinary looks, and a worker asleep again would cost a system wake-up.
    const int kExpectingLooks = 512;
    const int kLooksPerPendingCheck = 8;
    int idleLooks = 0;
    __atomic_add_fetch(&m_Active, 1, __ATOMIC_ACQ_REL);
    for (;;)
    {
        const int32_t mode = __atomic_load_n(&m_ShutdownMode, __ATOMIC_ACQUIRE);
        if (mode == kShutdownImmediate)
            break;
        if (ExecuteJobFromStack(nullptr) || ExecuteJobFromQueue())
        {
            idleLooks = 0;
            continue;
        }
        if (mode == kShutdownWhenIdle)
            break;
        // The pending count is read every few looks (and always before sleeping): the scheduling
        // thread writes it at every job, and each read takes the line from it.
        if (idleLooks % kLooksPerPendingCheck == 0 && GetPendingJobCount() >= __atomic_load_n(&m_Active, __ATOMIC_ACQUIRE))
        {
            Thread::Sleep(0);
            continue;
        }
        if (idleLooks < kIdleLooks || (idleLooks < kExpectingLooks && __atomic_load_n(&m_ExpectedWork, __ATOMIC_RELAXED) > 0))
        {
            ++idleLooks;
            for (int i = 0; i < 64; ++i)
                ProcessorPause();
            Thread::Sleep(0);
            continue;
        }
        idleLooks = 0;
        __atomic_sub_fetch(&m_Active, 1, __ATOMIC_ACQ_REL);
        WakeWait();
        __atomic_add_fetch(&m_Active, 1, __ATOMIC_ACQ_REL);
    }
    __atomic_sub_fetch(&m_Active, 1, __ATOMIC_ACQ_REL);
    // The records this worker kept go back to the shared pools for the threads that go on.
    FlushLocal(tLocalJobs, g_JobPool);
    FlushLocal(tLocalGroups, g_GroupPool);
}

// The wake counter: negative is minus the number of sleeping workers; positive is a number of waits
// that pass without sleeping. A signal while workers sleep releases all of them and leaves the
// count at the worker count; they use it up by going once more through their loop.
void JobQueue::WakeSignal(unsigned n)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    int32_t old = __atomic_load_n(&m_WakeCount, __ATOMIC_ACQUIRE);
    int32_t next;
    do
    {
        const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(old) + n);
        next = static_cast<uint64_t>(static_cast<int64_t>(sum)) > m_WakeCap ? static_cast<int32_t>(m_WakeCap) : sum;
        if (next == old)
            return;
    }
    while (!__atomic_compare_exchange_n(&m_WakeCount, &old, next, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    for (int32_t v = old; v < next && v < 0; ++v)
        m_WakeSemaphore->Signal();
}

void JobQueue::WakeWait()
{
    int32_t old = __atomic_load_n(&m_WakeCount, __ATOMIC_ACQUIRE);
    while (!__atomic_compare_exchange_n(&m_WakeCount, &old, old - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    {
    }
    if (old - 1 < 0)
        m_WakeSemaphore->WaitForSignal();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

void JobQueue::Wake(unsigned count)
{
    WakeSignal(count < m_WorkerCount ? count : m_WorkerCount);
}

void JobQueue::ExpectWork(unsigned count)
{
    __atomic_add_fetch(&m_ExpectedWork, 1, __ATOMIC_RELAXED);
    Wake(count);
}

void JobQueue::EndExpectingWork() { __atomic_sub_fetch(&m_ExpectedWork, 1, __ATOMIC_RELAXED); }

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    for (unsigned i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].SetPriority(priority);
}

// ---- The job system ------------------------------------------------------------------------------

JobQueue& GetJobQueue()
{
    return *gMainQueue;
}

bool JobSystemExists()
{
    return gMainQueue != nullptr;
}

void CreateJobSystem(const char* queueName, const char* workerThreadName, int workerCount)
{
    if (gMainQueue != nullptr)
        return;
    CreatePoolsIfNeeded();
    gJobSystemCreated = true;
    int workers = workerCount >= 0 ? workerCount : systeminfo::GetProcessorCount() - 1;
    if (workers > 128)
        workers = 128;
    if (workers < 0)
        workers = 0;
    gMainQueue = QORVA_NEW(JobQueue, kMemJobScheduler)(static_cast<unsigned>(workers), 0x40000, -1,
                                                       kJobQueueFlag1 | kJobQueueFlag2, queueName, workerThreadName);
}

void DestroyJobSystem()
{
    if (gMainQueue != nullptr)
    {
        gMainQueue->Shutdown(JobQueue::kShutdownImmediate);
        QORVA_DELETE(gMainQueue, kMemJobScheduler);
        gMainQueue = nullptr;
    }
    gJobSystemCreated = false;
    FreePoolsIfUnused();
}

unsigned GetJobQueueThreadCount()
{
    return gMainQueue != nullptr ? gMainQueue->GetThreadCount() : 0;
}

bool TryExecuteOneJob()
{
    return gMainQueue != nullptr && gMainQueue->ExecuteOneJob();
}
