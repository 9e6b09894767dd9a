#pragma once
// Batch deletion: objects are unregistered on the main thread (under the object-creation lock) and
// their destructors and frees run on the "BatchDeleteObjects" thread. The two sides share a 1 MiB
// ring of records: a 32-bit count (1..256, 0 stops the thread), a pad to 8, then the object slots.

#include <cstdint>

class Object;

struct BatchDelete
{
    uint64_t capacity;
    uint64_t used;
    Object** slots;
};

enum { kBatchDeleteMaxObjects = 256, kBatchDeleteRingSize = 0x100000 };

void StartBatchDeleteThread();
// Writes the stop record; every pending object is deleted before the thread ends.
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();
// Returns once every committed record's objects are deleted; the thread keeps running. Engine
// clean-up calls it before the classes clean up, since a destructor still running on the thread
// may use what a class clean-up destroys.
void WaitForBatchDeletes();

// Reserves a record of min(requested, 256) slots (blocks while the ring is full).
void BeginBatchDelete(BatchDelete& batch, int requested);
// Unregisters the first `used` objects under the lock, empties the rest, publishes the record.
void CommitBatchDelete(BatchDelete& batch);
// Deletes the objects of the ids still registered, in records of at most 256.
void BatchDeleteObjectsByInstanceID(const int* instanceIDs, int count);

// Counters for tests: records and non-empty slots the thread has processed since start.
uint64_t GetBatchDeleteRecordsProcessed();
uint64_t GetBatchDeleteObjectsDeleted();
