#pragma once

// Fences, batches and block ranges over the main job queue. A fence is a JobGroupID that names the
// last group scheduled into it; syncing waits for that group and clears it.
//
// Flags of the scheduling functions: bit 1 (kJobFlagNoDependency) gives jobs scheduled without a
// dependency the empty id instead of the queue's any-group id (both mean "none"); the other bits are
// the JobQueuePriority.

#include <iterator> // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobQueue.h"

#include <cstdint>

typedef JobGroupID JobFence;

enum { kJobFlagNoDependency = 2 };

struct JobArrayEntry
{
    JobFunc function;
    void* userData;
};

void SyncFence(JobFence& fence);
void SyncFenceNoClear(JobFence& fence);
bool IsFenceDone(JobFence& fence);
void ClearFenceWithoutSync(JobFence& fence);

void ScheduleJobIntoFence(JobFence& fence, JobFunc func, void* userData, int flags = 0);
void ScheduleJobIntoFenceDepends(JobFence& fence, JobFunc func, void* userData, JobGroupID dependency, int flags = 0);
// A count of 0 returns at once and leaves the fence as it was.
void ScheduleJobArrayIntoFence(JobFence& fence, const JobArrayEntry* jobs, int count, int flags = 0);
void ScheduleJobArrayIntoFenceDepends(JobFence& fence, const JobArrayEntry* jobs, int count, JobGroupID dependency, int flags = 0);
void ScheduleJobForEachIntoFence(JobFence& fence, JobForEachFunc func, void* userData, int count, JobFunc completion, int flags = 0);
void ScheduleJobForEachIntoFenceDepends(JobFence& fence, JobForEachFunc func, void* userData, int count, JobGroupID dependency,
                                        JobFunc completion, int flags = 0);

// One job for the main thread (run by the player loop, or by a main-thread wait for its id). Its id
// is never the dependency of another group.
JobGroupID ScheduleMainThreadJob(JobFunc func, void* userData, JobGroupID dependency);
// The player loop's step: runs one main-thread job of the main queue.
bool ExecuteOneMainThreadJob();

// Collects small jobs and hands them to the main queue in batches.
class JobBatchDispatcher
{
public:
    enum { kKickManually = -1, kBatchByWorkerCount = -2 };

    explicit JobBatchDispatcher(int flags = 0, int batchSize = kBatchByWorkerCount);
    ~JobBatchDispatcher() { KickJobs(); }
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    void ScheduleJobDepends(JobFence& fence, JobFunc func, void* userData, JobGroupID dependency);
    void ScheduleJob(JobFence& fence, JobFunc func, void* userData) { ScheduleJobDepends(fence, func, userData, JobGroupID()); }
    // Returns 0 when the batch was handed over, else the number of jobs collected.
    int AddGroup(JobQueue& queue, JobFence& fence, JobGroup* group, int jobCount);
    void KickJobs();

    int GetBatchSize() const { return m_BatchSize; }
    int GetJobCount() const { return m_JobCount; }

private:
    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobGroupID m_Dependency;
    int m_BatchSize;
    int m_JobCount;
};

// Fence sets: one fence that waits for several for-each groups.
void BeginFenceSet(JobFence& fence, int capacity);
void ScheduleJobForEachIntoFenceSet(JobFence& fence, JobForEachFunc func, void* userData, int count, JobGroupID dependency,
                                    JobFunc completion, int flags = 0);
void EndFenceSet(JobFence& fence, int flags = 0);

// A range of items of a for-each job, and the number of ranges in its split.
struct BlockRange
{
    uint64_t startIndex;
    uint64_t rangeSize;
    uint64_t rangesTotal;
};

constexpr int kMaxBlockRanges = 16;

int CalculateJobCount(int itemCount, int minItemsPerJob);
// Both return the number of ranges written (at most 16 for the first); 0 items give 0 ranges.
int ConfigureBlockRanges(BlockRange* ranges, int itemCount, int minItemsPerJob);
int ConfigureBlockRangesWithJobCount(BlockRange* ranges, int itemCount, int jobCount);
int GetBlockRangesEnd(const BlockRange* ranges, int rangeCount);
int PopLastBlockRangeItem(BlockRange* ranges, int rangeCount, int k);

// Distributes the items of several owners over jobs of at most itemsPerJob items each. A job entry
// is a range over the ranges array; a range is a range over one owner's items.
struct JobRangeBuilder
{
    int64_t jobIndex = -1;
    uint64_t fill = ~0ull;
    int64_t ownerIndex = 0;
    BlockRange* jobs = nullptr;
    uint64_t itemsPerJob = 1;
};

struct JobRangeResult
{
    uint64_t first;
    uint64_t count;
};

void AddItemsToJobRanges(JobRangeResult& result, JobRangeBuilder& builder, uint64_t itemCount,
                         dynamic_array<BlockRange>& ranges, dynamic_array<uint32_t>& owners);
