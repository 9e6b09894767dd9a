/*
 * Exercises a byte queue built from blocks: Push adds a record, Peek returns the oldest one
 * without removing it, and Consume then releases that many bytes. Reader and writer must agree on
 * record sizes, since Consume is told only a byte count. The records carry a sequence number from
 * which their whole content follows, so a lost, torn or reordered record shows up as a mismatch.
 * The last test splits the two ends between threads.
 */
#include "GameManagers/Loading/BlockQueue.h"
#include "GameManagers/Loading/LoadObjectsOperation.h"

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace
{
struct Record24
{
    uint32_t sequence;
    uint32_t check;
    uint8_t filler[16];
};
// The fields add up to 4 + 4 + 16 = 24 bytes, so there is no padding and memcmp in IsRecord
// compares only bytes that MakeRecord has set.
static_assert(sizeof(Record24) == 24, "the upload record size");

// The filler repeats after 256 records, but the sequence and check fields still tell those records
// apart. The unsigned product wraps, which is well defined.
Record24 MakeRecord(uint32_t sequence)
{
    Record24 record;
    record.sequence = sequence;
    record.check = sequence * 2654435761u;
    std::memset(record.filler, static_cast<int>(sequence & 0xff), sizeof(record.filler));
    return record;
}

bool IsRecord(const void* data, uint32_t sequence)
{
    Record24 expected = MakeRecord(sequence);
    return std::memcmp(data, &expected, sizeof(expected)) == 0;
}
}  // namespace

TEST(BlockQueueTest, RecordsSkipTheSlackAtTheEndOfABlock)
{
    // 128-byte blocks hold five 24-byte records and 8 bytes of slack.
    BlockQueue queue(100, kMemSerialization);
    // The requested 100 bytes are rounded up to 128.
    EXPECT_EQ(128u, queue.GetBlockCapacity());
    for (uint32_t i = 0; i < 12; ++i)
    {
        Record24 record = MakeRecord(i);
        ASSERT_TRUE(queue.Push(&record, sizeof(record)));
    }
    // Records 0-4 in block 1, 5-9 in block 2, 10-11 in block 3: two slacks of 8 bytes counted.
    EXPECT_EQ(12u * 24u + 2u * 8u, queue.GetBytesInUse());
    EXPECT_EQ(3u * 128u, queue.GetTotalCapacity());
    for (uint32_t i = 0; i < 12; ++i)
    {
        const void* data = queue.Peek(sizeof(Record24));
        ASSERT_NE(nullptr, data);
        EXPECT_TRUE(IsRecord(data, i)) << i;
        queue.Consume(sizeof(Record24));
    }
    // Peek on a drained queue returns null, which is how a reader learns that nothing is waiting.
    EXPECT_EQ(nullptr, queue.Peek(sizeof(Record24)));
    EXPECT_EQ(0u, queue.GetBytesInUse());
    EXPECT_EQ(128u, queue.GetTotalCapacity());  // drained blocks are freed, the last one stays
}

TEST(BlockQueueTest, TheRingIsReusedWhenTheReaderKeepsUp)
{
    BlockQueue queue(64, kMemSerialization);  // two records and 16 bytes of slack per lap
    // Two records take 48 of the 64 bytes. A third would end at 72, so it has to start at the
    // front again, over space the reader has already consumed.
    for (uint32_t i = 0; i < 50; ++i)
    {
        Record24 record = MakeRecord(i);
        ASSERT_TRUE(queue.Push(&record, sizeof(record)));
        const void* data = queue.Peek(sizeof(Record24));
        ASSERT_NE(nullptr, data);
        EXPECT_TRUE(IsRecord(data, i));
        queue.Consume(sizeof(Record24));
    }
    EXPECT_EQ(64u, queue.GetTotalCapacity());
    EXPECT_EQ(0u, queue.GetBytesInUse());
}

TEST(BlockQueueTest, TotalLimitRefusesPushes)
{
    BlockQueue queue(16, kMemSerialization, 12);
    const uint32_t values[4] = {1, 2, 3, 4};
    EXPECT_TRUE(queue.Push(&values[0], 4));
    EXPECT_TRUE(queue.Push(&values[1], 4));
    EXPECT_TRUE(queue.Push(&values[2], 4));
    // The block still has 4 bytes free, but 12 + 4 exceeds the total limit of 12. Consuming one
    // value brings the use down to 8, and the next push may then reach the limit exactly.
    EXPECT_FALSE(queue.Push(&values[3], 4));
    queue.Consume(4);
    EXPECT_TRUE(queue.Push(&values[3], 4));
    // A record larger than a block is refused.
    uint8_t big[32] = {};
    EXPECT_FALSE(queue.Push(big, sizeof(big)));
}

TEST(BlockQueueTest, FreedBlocksStartAgainOnTheNextPush)
{
    ThreadedIntegrationQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    queue.FreeBlocks();
    // FreeBlocks gives up even the last block, which plain draining keeps. The next push has to
    // allocate one again, hence the 4096 below.
    EXPECT_EQ(0u, queue.objects.GetTotalCapacity());
    const int32_t id = 42;
    ASSERT_TRUE(queue.objects.Push(&id, sizeof(id)));
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_EQ(4096u, queue.objects.GetTotalCapacity());
    EXPECT_EQ(32768u, queue.uploads.GetBlockCapacity());  // 24 KiB rounded up
}

// One producer and one consumer, as the preload thread and the main thread use the integration
// queue: every record arrives whole and in order, across ring laps and new blocks.
TEST(BlockQueueTest, ThreadedProducerAndConsumerSeeEveryRecordWhole)
{
    const uint32_t kRecords = 100000;
    // The sizes vary how often the ends meet a block boundary: 100 becomes 128 and holds 5
    // records, while 4096 holds 170 with 16 bytes over.
    for (uint32_t blockSize : {100u, 4096u, 0x6000u})
    {
        SCOPED_TRACE(blockSize);
        BlockQueue queue(blockSize, kMemSerialization);
        std::thread producer([&] {
            for (uint32_t i = 0; i < kRecords; ++i)
            {
                Record24 record = MakeRecord(i);
                // A refused push is tried again with the same record. Skipping it would leave the
                // reader waiting for ever for its full count.
                while (!queue.Push(&record, sizeof(record)))
                    std::this_thread::yield();
            }
        });
        uint32_t next = 0;
        bool intact = true;
        while (next < kRecords)
        {
            const void* data = queue.Peek(sizeof(Record24));
            if (data == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            // A mismatch is remembered instead of ending the test here: leaving the loop early
            // would destroy a thread that is still joinable, which terminates the process.
            intact = intact && IsRecord(data, next);
            queue.Consume(sizeof(Record24));
            ++next;
        }
        // The producer uses the queue by reference, so it must have finished before the queue is
        // inspected and goes out of scope.
        producer.join();
        EXPECT_TRUE(intact);
        EXPECT_EQ(nullptr, queue.Peek(sizeof(Record24)));
        EXPECT_EQ(0u, queue.GetBytesInUse());
        EXPECT_EQ(queue.GetBlockCapacity(), queue.GetTotalCapacity());
    }
}
