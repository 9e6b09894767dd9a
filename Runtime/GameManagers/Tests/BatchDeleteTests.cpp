/*
 * Checks that objects handed over in batches are destroyed on the delete thread, with none lost
 * and none destroyed on the main thread by mistake. Probe objects count their destructions, in
 * total and on the main thread, and the tests compare these counts with the module's own record
 * and object counters. Objects enter either by instance id or through a begun, filled and
 * committed batch. Totals are read only after StopBatchDeleteThread or WaitForBatchDeletes, since
 * until then the thread may still be working.
 */
#include "GameManagers/BatchDelete.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"

#include <atomic>
#include <new>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Atomic because the delete thread increments them while the main thread resets and reads them.
std::atomic<int> gProbeDestructions{0};
std::atomic<int> gProbeDestructionsOnMain{0};

// Records on which thread its destructor ran.
class DeleteProbe : public Object
{
public:
    DeleteProbe() : Object(kMemBaseObject, kCreateObjectDefault) {}
    ~DeleteProbe() override
    {
        ++gProbeDestructions;
        if (Thread::GetCurrentThreadID() == Thread::mainThreadId)
            ++gProbeDestructionsOnMain;
    }
};

// Builds a probe in aligned memory taken under the same label its constructor passes on, then
// gives it an instance id, which deletion by id and Object::IDToPointer need.
DeleteProbe* MakeProbe()
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(DeleteProbe), 16);
    DeleteProbe* probe = new (memory) DeleteProbe();
    Object::AllocateAndAssignInstanceID(probe);
    return probe;
}

class BatchDeleteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counters are shared by all tests, so they are cleared before the thread can run a
        // destructor.
        gProbeDestructions = 0;
        gProbeDestructionsOnMain = 0;
        StartBatchDeleteThread();
    }
    void TearDown() override
    {
        // Most tests stop the thread themselves to get final totals; this stops it for one that
        // ends with it running.
        if (IsBatchDeleteThreadRunning())
            StopBatchDeleteThread();
    }
};
}

TEST_F(BatchDeleteTest, IdsAreSplitIntoRecordsOf256AndDeletedOnTheThread)
{
    const struct
    {
        int objects;
        uint64_t records;
    } cases[] = {{600, 3}, {256, 1}, {1, 1}, {513, 3}};
    // A record takes at most 256 ids: 600 splits into 256 + 256 + 88, 513 into 256 + 256 + 1, and
    // exactly 256 needs no second record. The four cases give 8 records and 1370 objects.
    uint64_t records = 0;
    int deleted = 0;
    for (const auto& c : cases)
    {
        std::vector<int> ids;
        for (int i = 0; i < c.objects; ++i)
            ids.push_back(MakeProbe()->GetInstanceID());
        BatchDeleteObjectsByInstanceID(ids.data(), (int)ids.size());
        // Unregistered on the main thread as soon as the call returns.
        for (int id : ids)
            EXPECT_EQ(nullptr, Object::IDToPointer(id));
        records += c.records;
        deleted += c.objects;
    }
    StopBatchDeleteThread();  // pending records are all processed first
    EXPECT_EQ(records, GetBatchDeleteRecordsProcessed());
    EXPECT_EQ((uint64_t)deleted, GetBatchDeleteObjectsDeleted());
    EXPECT_EQ(deleted, gProbeDestructions.load());
    EXPECT_EQ(0, gProbeDestructionsOnMain.load());
}

TEST_F(BatchDeleteTest, PartlyFilledBatchAndMissingIdsLeaveEmptySlots)
{
    BatchDelete batch;
    BeginBatchDelete(batch, 10);
    ASSERT_EQ(10u, batch.capacity);
    // Seven of the ten slots are filled; the three left over must not be counted as objects.
    for (int i = 0; i < 7; ++i)
        batch.slots[batch.used++] = MakeProbe();
    CommitBatchDelete(batch);

    DeleteProbe* alive = MakeProbe();
    DeleteProbe* gone = MakeProbe();
    const int goneID = gone->GetInstanceID();
    DestroySingleObject(gone);  // destroyed in between: its id is skipped
    // One id whose object is gone, one live, and one that no object is expected to have. They
    // still take one record, so the totals are 2 records and 7 + 1 objects.
    const int ids[] = {goneID, alive->GetInstanceID(), 0x7ffffff0};
    BatchDeleteObjectsByInstanceID(ids, 3);

    StopBatchDeleteThread();
    EXPECT_EQ(2u, GetBatchDeleteRecordsProcessed());
    EXPECT_EQ(8u, GetBatchDeleteObjectsDeleted());
    EXPECT_EQ(9, gProbeDestructions.load());           // 7 + alive on the thread, gone on main
    EXPECT_EQ(1, gProbeDestructionsOnMain.load());
}

TEST_F(BatchDeleteTest, RingWrapsAndBlocksWithoutLosingObjects)
{
    // About 2 KiB per record: 1200 records go round the 1 MiB ring twice, and the writer waits
    // whenever it catches up with the thread.
    int total = 0;
    for (int round = 0; round < 1200; ++round)
    {
        BatchDelete batch;
        BeginBatchDelete(batch, 1000);
        // A request above the limit is cut to 256 slots, so a caller must go by capacity and not
        // by the number it asked for.
        ASSERT_EQ(256u, batch.capacity);
        // One object per record keeps the records large while few objects have to be made.
        batch.slots[batch.used++] = MakeProbe();
        ++total;
        CommitBatchDelete(batch);
    }
    StopBatchDeleteThread();
    EXPECT_EQ(1200u, GetBatchDeleteRecordsProcessed());
    EXPECT_EQ((uint64_t)total, GetBatchDeleteObjectsDeleted());
    EXPECT_EQ(total, gProbeDestructions.load());
}

TEST_F(BatchDeleteTest, WaitingReturnsWhenEveryCommittedObjectIsDeletedAndTheThreadGoesOn)
{
    // Without a thread there is nothing to wait for.
    StopBatchDeleteThread();
    WaitForBatchDeletes();
    StartBatchDeleteThread();

    int deleted = 0;
    // Covers a single object, a call split into several records (256 + 256 + 188) and one exactly
    // full record.
    for (int objects : {1, 700, 256})
    {
        std::vector<int> ids;
        for (int i = 0; i < objects; ++i)
            ids.push_back(MakeProbe()->GetInstanceID());
        BatchDeleteObjectsByInstanceID(ids.data(), (int)ids.size());
        // Unlike stopping, this leaves the thread running, so the counts below keep adding up over
        // the rounds: 1, 701, 957.
        WaitForBatchDeletes();
        deleted += objects;
        // Every destructor has run on the thread, which still takes records.
        EXPECT_EQ(deleted, gProbeDestructions.load());
        EXPECT_EQ((uint64_t)deleted, GetBatchDeleteObjectsDeleted());
        EXPECT_TRUE(IsBatchDeleteThreadRunning());
    }
    EXPECT_EQ(0, gProbeDestructionsOnMain.load());
}
