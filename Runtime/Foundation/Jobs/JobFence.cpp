/*
 * Schedules work on the main job queue and records it in fences that a caller can wait for. The
 * scheduling functions first sync the fence they are given, then store the new group's id in it.
 * The dispatcher chains small groups and hands them over together, while a fence set gathers
 * several for-each groups behind one job that waits for them. The block-range functions split item
 * counts into index ranges and schedule nothing.
 */
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Memory/MemoryManager.h"

#include <new>

namespace
{
    inline JobQueuePriority PriorityOf(int flags)
    {
        return static_cast<JobQueuePriority>(flags & ~kJobFlagNoDependency);
    }

    inline JobGroupID DefaultDependency(int flags)
    {
        return (flags & kJobFlagNoDependency) ? JobGroupID() : GetJobQueue().GetAnyJobGroupID();
    }

    inline JobGroupID ChooseDependency(JobGroupID given, int flags)
    {
        return given.group != nullptr ? given : DefaultDependency(flags);
    }

    // The block behind an open fence set: header, then up to capacity ids.
    struct JobFenceSet
    {
        int32_t capacity;
        int32_t count;
        int32_t closed;
        JobGroupID ids[1];
    };

    JobFenceSet* FenceSetOf(const JobFence& fence) { return reinterpret_cast<JobFenceSet*>(fence.group); }

    // Runs as the job behind a closed set and owns the block, which it frees after the last wait.
    // Groups that have already finished cost no waiting.
    void WaitForFenceSet(void* data)
    {
        JobFenceSet* set = static_cast<JobFenceSet*>(data);
        for (int32_t i = 0; i < set->count; ++i)
            GetJobQueue().WaitForJobGroup(set->ids[i], false);
        QORVA_FREE(kMemTempJobAlloc, set);
    }
}

void SyncFence(JobFence& fence)
{
    if (fence.group == nullptr)
        return;
    GetJobQueue().WaitForJobGroup(fence, false);
    fence.group = nullptr;
}

void SyncFenceNoClear(JobFence& fence)
{
    if (fence.group != nullptr)
        GetJobQueue().WaitForJobGroup(fence, false);
}

// Does not clear the fence. An id taken at tag 4 has version 6: tag 4 means waiting, 5 running,
// and any other tag done, even after the record is reused.
bool IsFenceDone(JobFence& fence)
{
    return fence.group == nullptr || GetJobQueue().HasJobGroupCompleted(fence);
}

void ClearFenceWithoutSync(JobFence& fence)
{
    fence.group = nullptr;
}

void ScheduleJobIntoFence(JobFence& fence, JobFunc func, void* userData, int flags)
{
    ScheduleJobIntoFenceDepends(fence, func, userData, JobGroupID(), flags);
}

void ScheduleJobIntoFenceDepends(JobFence& fence, JobFunc func, void* userData, JobGroupID dependency, int flags)
{
    // Overwriting the id would lose track of the earlier group, so that group is waited for first
    // and the call may block. The dependency is a copy, so it may be the fence's own id.
    SyncFence(fence);
    fence = GetJobQueue().ScheduleJob(func, userData, ChooseDependency(dependency, flags), PriorityOf(flags));
}

void ScheduleJobArrayIntoFence(JobFence& fence, const JobArrayEntry* jobs, int count, int flags)
{
    ScheduleJobArrayIntoFenceDepends(fence, jobs, count, JobGroupID(), flags);
}

void ScheduleJobArrayIntoFenceDepends(JobFence& fence, const JobArrayEntry* jobs, int count, JobGroupID dependency, int flags)
{
    if (count <= 0)
        return;
    SyncFence(fence);
    JobQueue& queue = GetJobQueue();
    JobGroup* group = queue.CreateGroup(static_cast<unsigned>(count), ChooseDependency(dependency, flags));
    int i = 0;
    for (JobInfo* job = group->FirstJob(); job != nullptr && i < count; job = job->NextJob(), ++i)
    {
        job->function = reinterpret_cast<void*>(jobs[i].function);
        job->userData = jobs[i].userData;
        // Records come from a pool with their old contents; a leftover for-each bit in index would
        // make the job run as an index loop.
        job->index = 0;
    }
    fence = queue.ScheduleGroup(group, PriorityOf(flags));
}

void ScheduleJobForEachIntoFence(JobFence& fence, JobForEachFunc func, void* userData, int count, JobFunc completion, int flags)
{
    ScheduleJobForEachIntoFenceDepends(fence, func, userData, count, JobGroupID(), completion, flags);
}

void ScheduleJobForEachIntoFenceDepends(JobFence& fence, JobForEachFunc func, void* userData, int count, JobGroupID dependency,
                                        JobFunc completion, int flags)
{
    SyncFence(fence);
    // With no items the queue returns an empty id and completion is never called. Otherwise
    // completion runs once, with userData, before the fence counts as done.
    fence = GetJobQueue().ScheduleJobsForEach(func, userData, count > 0 ? static_cast<unsigned>(count) : 0u, completion,
                                              ChooseDependency(dependency, flags), PriorityOf(flags));
}

JobGroupID ScheduleMainThreadJob(JobFunc func, void* userData, JobGroupID dependency)
{
    // The dependency does not delay queueing: the thread that takes this job waits for it then,
    // helping with other jobs meanwhile.
    return GetJobQueue().ScheduleJob(func, userData, dependency, kMainThreadJobPriority);
}

bool ExecuteOneMainThreadJob()
{
    return JobSystemExists() && GetJobQueue().ExecuteOneJobOnMainThread();
}

// ---- Batches ---------------------------------------------------------------------------------------

JobBatchDispatcher::JobBatchDispatcher(int flags, int batchSize)
    : m_FirstGroup(nullptr)
    , m_LastGroup(nullptr)
    , m_Dependency(DefaultDependency(flags))
    , m_BatchSize(batchSize)
    , m_JobCount(0)
{
    if (batchSize == kBatchByWorkerCount)
    {
        const unsigned workers = GetJobQueue().GetThreadCount();
        m_BatchSize = workers >= 1 ? static_cast<int>(workers) : 1;
    }
}

void JobBatchDispatcher::ScheduleJobDepends(JobFence& fence, JobFunc func, void* userData, JobGroupID dependency)
{
    SyncFence(fence);
    const JobGroupID dep = dependency.group != nullptr ? dependency : m_Dependency;
    JobQueue& queue = GetJobQueue();
    JobGroup* group = queue.CreateJobBatch(func, userData, dep, m_LastGroup);
    AddGroup(queue, fence, group, 1);
}

int JobBatchDispatcher::AddGroup(JobQueue& queue, JobFence& fence, JobGroup* group, int jobCount)
{
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    // Syncing the fence before the hand-over steals the group and runs it on the syncing thread.
    fence = JobQueue::GetJobGroupID(group);
    m_JobCount += jobCount;
    // kKickManually is negative, so without its own test any count would reach it. With a batch
    // size of 3, two single jobs return 1 and 2, and the third hands over all three and returns 0.
    if (m_BatchSize != kKickManually && m_JobCount >= m_BatchSize && m_FirstGroup != nullptr && m_JobCount > 0)
    {
        // The fence was set before this call because a worker may now finish and recycle the
        // group, and an id read afterwards could name its next use.
        queue.ScheduleGroups(m_FirstGroup, m_LastGroup, static_cast<unsigned>(m_JobCount));
        // The next group must start a new chain; linking it to a group already handed over would
        // alter a node in the queue.
        m_FirstGroup = m_LastGroup = nullptr;
        m_JobCount = 0;
        return 0;
    }
    return m_JobCount;
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup != nullptr && m_JobCount > 0)
    {
        GetJobQueue().ScheduleGroups(m_FirstGroup, m_LastGroup, static_cast<unsigned>(m_JobCount));
        m_FirstGroup = m_LastGroup = nullptr;
        m_JobCount = 0;
    }
}

// ---- Fence sets ------------------------------------------------------------------------------------

void BeginFenceSet(JobFence& fence, int capacity)
{
    SyncFence(fence);
    if (capacity <= 0)
        return;
    const size_t size = sizeof(JobFenceSet) + sizeof(JobGroupID) * static_cast<size_t>(capacity);
    JobFenceSet* set = static_cast<JobFenceSet*>(QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16));
    set->capacity = capacity;
    set->count = 0;
    set->closed = 0;
    // Until EndFenceSet the fence holds this block and not a group, so it must not be synced,
    // tested or used as a dependency.
    fence.group = reinterpret_cast<JobGroup*>(set);
}

void ScheduleJobForEachIntoFenceSet(JobFence& fence, JobForEachFunc func, void* userData, int count, JobGroupID dependency,
                                    JobFunc completion, int flags)
{
    JobFenceSet* set = FenceSetOf(fence);
    JobFence local;
    ScheduleJobForEachIntoFenceDepends(local, func, userData, count, dependency, completion, flags);
    if (set == nullptr || set->count >= set->capacity)
    {
        // No room left in the set: wait here rather than lose the group.
        SyncFence(local);
        return;
    }
    set->ids[set->count++] = local;
}

void EndFenceSet(JobFence& fence, int flags)
{
    JobFenceSet* set = FenceSetOf(fence);
    if (set == nullptr)
        return;
    // Scheduling syncs the fence first, and would take the block for a group if it were still
    // there.
    fence.group = nullptr;
    set->closed = 1;
    if (set->count == 0)
    {
        QORVA_FREE(kMemTempJobAlloc, set);
        return;
    }
    ScheduleJobIntoFenceDepends(fence, &WaitForFenceSet, set, set->ids[0], flags);
}

// ---- Block ranges ----------------------------------------------------------------------------------

int CalculateJobCount(int itemCount, int minItemsPerJob)
{
    const int workers = static_cast<int>(GetJobQueueThreadCount());
    if (workers == 0 || itemCount <= 0)
        return 1;
    if (minItemsPerJob < 1)
        minItemsPerJob = 1;
    // The limit is two jobs per worker plus two, capped at 16. With 3 workers it is 8: 100 items
    // at 10 or more per job would allow 10 jobs and give 8, while 30 or more per job gives 4.
    int jobs = 16;
    if (2 * workers + 2 < jobs)
        jobs = 2 * workers + 2;
    const int byItems = static_cast<int>((static_cast<int64_t>(itemCount) + minItemsPerJob - 1) / minItemsPerJob);
    return byItems < jobs ? byItems : jobs;
}

int ConfigureBlockRanges(BlockRange* ranges, int itemCount, int minItemsPerJob)
{
    return ConfigureBlockRangesWithJobCount(ranges, itemCount, CalculateJobCount(itemCount, minItemsPerJob));
}

int ConfigureBlockRangesWithJobCount(BlockRange* ranges, int itemCount, int jobCount)
{
    if (itemCount <= 0)
        return 0;
    if (jobCount < 1)
        jobCount = 1;
    // Rounding the size up can leave fewer ranges than jobs: 5 items for 4 jobs give size 2 and
    // three ranges of 2, 2 and 1.
    const int64_t size = (static_cast<int64_t>(itemCount) + jobCount - 1) / jobCount;
    const uint64_t count = (static_cast<uint64_t>(static_cast<int64_t>(itemCount)) + static_cast<uint64_t>(size) - 1) / static_cast<uint64_t>(size);
    for (uint64_t i = 0; i < count; ++i)
    {
        ranges[i].startIndex = i * static_cast<uint64_t>(size);
        ranges[i].rangeSize = (i + 1 == count) ? static_cast<uint64_t>(itemCount) - ranges[i].startIndex : static_cast<uint64_t>(size);
        ranges[i].rangesTotal = count;
    }
    return static_cast<int>(count);
}

int GetBlockRangesEnd(const BlockRange* ranges, int rangeCount)
{
    for (int i = rangeCount - 1; i >= 0; --i)
        if (ranges[i].rangeSize != 0)
            return static_cast<int>(static_cast<uint32_t>(ranges[i].startIndex + ranges[i].rangeSize));
    return 0;
}

// Takes one item off the last non-empty range after k; range k and those before it stay whole.
// From items 0-2, 3-5 and 6 with k 0 it returns 6, then 5; -1 means nothing is left after k.
int PopLastBlockRangeItem(BlockRange* ranges, int rangeCount, int k)
{
    for (int i = rangeCount - 1; i > k; --i)
    {
        if (ranges[i].rangeSize != 0)
        {
            ranges[i].rangeSize -= 1;
            return static_cast<int>(ranges[i].startIndex + ranges[i].rangeSize);
        }
    }
    return -1;
}

// The builder carries the open job across calls, so one job can span owners. With 4 items per job,
// owners of 3 and 6 items give job 0 all of the first and item 0 of the second, job 1 items 1-4
// and job 2 item 5. itemsPerJob must be at least 1 or the loop never ends, and jobs needs room for
// each job opened, here 3.
void AddItemsToJobRanges(JobRangeResult& result, JobRangeBuilder& builder, uint64_t itemCount,
                         dynamic_array<BlockRange>& ranges, dynamic_array<uint32_t>& owners)
{
    result.first = ranges.size();
    uint64_t processed = 0;
    while (processed < itemCount)
    {
        // The builder's starting fill is the largest value, so the first item opens job 0.
        if (builder.fill >= builder.itemsPerJob)
        {
            builder.jobIndex += 1;
            BlockRange& job = builder.jobs[builder.jobIndex];
            job.startIndex = ranges.size();
            job.rangeSize = 0;
            builder.fill = 0;
        }
        const uint64_t room = builder.itemsPerJob - builder.fill;
        const uint64_t take = room < itemCount - processed ? room : itemCount - processed;
        BlockRange range;
        range.startIndex = processed;
        range.rangeSize = take;
        range.rangesTotal = 0;
        ranges.push_back(range);
        owners.push_back(static_cast<uint32_t>(builder.ownerIndex));
        builder.jobs[builder.jobIndex].rangeSize += 1;
        builder.fill += take;
        processed += take;
    }
    builder.ownerIndex += 1;
    result.count = ranges.size() - result.first;
}
