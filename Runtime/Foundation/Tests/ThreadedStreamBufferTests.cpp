/*
 * Checks a byte stream that works as a ring between one writer and one reader thread, as a
 * growable recording, or as a read-only view over existing memory. The writer reserves space,
 * fills it and publishes it with a write signal; the reader takes the same sizes and alignments in
 * the same order and returns the room with a read signal. No layout information travels with plain
 * items, so both sides must make matching calls to stay in step. Tests that use a ring from a
 * single thread must signal before a call that would otherwise wait for the other side.
 */
#include "Foundation/Containers/ThreadedStreamBuffer.h"
#include "Foundation/Random/Rand.h"
#include "Foundation/Tests/OutputCapture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// The sanitizer builds move less data: g++ defines __SANITIZE_THREAD__ and __SANITIZE_ADDRESS__,
// clang tells through __has_feature.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define STREAM_BUFFER_TESTS_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define STREAM_BUFFER_TESTS_UNDER_SANITIZER 1
#endif
#endif

namespace
{
    // Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble
    // on a raw char buffer.
    uint32_t ReadWord(const char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

// After 1000 bytes, a 40-byte item would end at 1040, past the 1024-byte ring. It goes to offset 0
// of the next lap instead, and the lap base becomes 1024; the 24 bytes at the end stay unused.
TEST(ThreadedStreamBuffer, ItemThatWouldCrossTheEndMovesToTheStart)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 1024);
    char* base = static_cast<char*>(ring.GetWritePointer(1000, 4));
    EXPECT_EQ(ring.GetBuffer(), base);
    ring.SendWriteSignal();
    ring.GetReadPointer(1000, 4);
    // Gives the 1000 bytes back. Writer and reader share this one thread, so without it the next
    // GetWritePointer would wait for room that nobody frees.
    ring.SendReadSignal();

    char* item = static_cast<char*>(ring.GetWritePointer(40, 4));
    EXPECT_EQ(base, item);
    EXPECT_EQ(40u, ring.GetWritePosition());
    EXPECT_EQ(1024u, ring.GetWriteLapBase());
    std::memset(item, 7, 40);
    ring.SendWriteSignal();
    const char* read = static_cast<const char*>(ring.GetReadPointer(40, 4));
    EXPECT_EQ(base, read);
    // The reader makes the same jump by itself: the size and alignment it passes are enough to see
    // that the item did not fit.
    EXPECT_EQ(1024u, ring.GetReadLapBase());
    EXPECT_EQ(7, read[39]);
}

// 1000 + 24 is exactly 1024, so the item still fits and the lap base stays 0. Only an item that
// ends beyond the ring moves.
TEST(ThreadedStreamBuffer, ItemEndingAtTheEndStaysAndTheWriterMayFillTheRing)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 1024);
    ring.GetWritePointer(1000, 4);
    ring.SendWriteSignal();
    ring.GetReadPointer(1000, 4);
    ring.SendReadSignal();
    char* item = static_cast<char*>(ring.GetWritePointer(24, 4));
    EXPECT_EQ(ring.GetBuffer() + 1000, item);
    EXPECT_EQ(0u, ring.GetWriteLapBase());

    // The reader is at offset 1000 of this lap: the writer may write the whole next lap up to 1000.
    char* full = static_cast<char*>(ring.GetWritePointer(1000, 4));
    EXPECT_EQ(ring.GetBuffer(), full);
    EXPECT_EQ(1000u, ring.GetWritePosition());
    ring.SendWriteSignal();
    // Repeats the writes one by one, first the 24 bytes at the end and then the 1000 at the start.
    // Together these 1024 unread bytes filled the whole ring.
    ring.GetReadPointer(24, 4);
    ring.GetReadPointer(1000, 4);
    ring.SendReadSignal();
}

TEST(ThreadedStreamBuffer, NothingIsVisibleBeforeTheWriteSignal)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 4096);
    std::atomic<bool> got{ false };
    std::atomic<uint32_t> value{ 0 };
    // Blocks inside ReadValueType until the value is published. value is stored before got, so
    // whoever sees got set also sees the value.
    std::thread reader([&] {
        value = ring.ReadValueType<uint32_t>();
        got = true;
        ring.SendReadSignal();
    });
    ring.WriteValueType<uint32_t>(0xC0FFEEu);
    // Gives the reader time to get through if unpublished data were visible. A slow reader cannot
    // make the next check fail, since got then simply stays false.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got.load());
    ring.SendWriteSignal();
    reader.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(0xC0FFEEu, value.load());
}

// The stream is one word with the total size, then the chunks, each padded and followed by a word
// of 1234. The test walks these bytes by hand and then reads them back through a view.
TEST(ThreadedStreamBuffer, StreamingDataLayout)
{
    struct Case { uint32_t size; uint32_t alignment; uint32_t chunk; std::vector<uint32_t> chunkBytes; uint32_t total; };
    // In the last case the first chunk lies at 16 to 48 and its word ends at 52. The second starts
    // at 64, takes 16 bytes, and its word ends at 84, the total.
    const Case cases[] = {
        { 10000, 4, 4096, { 4096, 4096, 1808 }, 4 + 4096 + 4 + 4096 + 4 + 1808 + 4 },
        { 0, 4, 4096, {}, 4 },
        // Chunks start at multiples of 16 and are padded to 16: 4 + pad 12 + 32 + 4 + pad 12 + 16 (10 padded) + 4.
        { 42, 16, 32, { 32, 10 }, 4 + 12 + 32 + 4 + 12 + 16 + 4 },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data(c.size);
        for (uint32_t i = 0; i < c.size; ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        ThreadedStreamBuffer rec(ThreadedStreamBuffer::kModeGrowable, 0);
        rec.WriteStreamingData(data.data(), c.size, c.alignment, c.chunk);
        EXPECT_EQ(c.total, rec.GetCurrentSize()) << c.size;

        const char* p = rec.GetBuffer();
        EXPECT_EQ(c.size, ReadWord(p));
        uint32_t pos = 4, done = 0;
        for (uint32_t n : c.chunkBytes)
        {
            // With an alignment of 4 no padding is needed, because every step so far leaves the
            // position at a multiple of 4.
            if (c.alignment > 4)
                pos = (pos + c.alignment - 1) & ~(c.alignment - 1);
            EXPECT_EQ(0, std::memcmp(p + pos, data.data() + done, n));
            const uint32_t block = c.alignment > 4 ? c.alignment : 4;
            // Rounds the chunk up to whole blocks of at least 4 bytes: with an alignment of 16, 10
            // bytes take (10 + 15) & ~15 = 16.
            pos += (n + block - 1) & ~(block - 1);
            EXPECT_EQ(1234u, ReadWord(p + pos));
            pos += 4;
            done += n;
        }
        EXPECT_EQ(c.total, pos);

        // A read-only view reads it back, and null skips the data.
        for (bool skip : { false, true })
        {
            ThreadedStreamBuffer view;
            view.CreateReadOnly(rec.GetBuffer(), rec.GetCurrentSize());
            std::vector<uint8_t> back(c.size, 0);
            // Size, alignment and chunk length must match the write, as they determine the
            // padding. The position has to end at the total even when the data is skipped, or the
            // next read would start in the wrong place.
            view.ReadStreamingData(skip ? nullptr : back.data(), c.size, c.alignment, c.chunk);
            EXPECT_EQ(c.total, view.GetReadPosition());
            if (!skip)
            {
                EXPECT_EQ(data, back);
            }
        }
    }
}

// A streamed block read into a destination at any offset, with chunks of any length: every byte
// lands in place and nothing around the block is touched.
TEST(ThreadedStreamBuffer, StreamedBlockLandsIntactAtAnyDestinationAlignment)
{
    struct Case { uint32_t size; uint32_t chunk; };
    // The sizes lie around chunk limits: 4097 leaves a last chunk of one byte, 70001 is 17 full
    // chunks and 369 bytes, and 999 in chunks of 36 leaves 27.
    const Case cases[] = { { 1, 4096 }, { 15, 4096 }, { 63, 4096 }, { 4096, 4096 }, { 4097, 4096 },
                           { 70001, 4096 }, { 1000, 100 }, { 999, 36 } };
    const uint32_t offsets[] = { 0, 1, 4, 8, 13 };
    const uint32_t kGuard = 64;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data(c.size);
        // An xorshift generator needs a nonzero start, which this sum is for all the sizes above.
        // Its bytes do not follow a short cycle, so a chunk copied to the wrong place is noticed.
        uint32_t x = 2463534242u + c.size;
        for (uint8_t& b : data)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        ThreadedStreamBuffer rec(ThreadedStreamBuffer::kModeGrowable, 0);
        rec.WriteStreamingData(data.data(), c.size, 4, c.chunk);
        for (uint32_t offset : offsets)
        {
            // Guard bytes of 0xab surround the block. For size 15 at offset 13 the vector has 156
            // bytes, and the block covers 77 to 91.
            std::vector<uint8_t> back(c.size + offset + 2 * kGuard, 0xab);
            // A fresh view for each offset, because reading moves the position.
            ThreadedStreamBuffer view;
            view.CreateReadOnly(rec.GetBuffer(), rec.GetCurrentSize());
            view.ReadStreamingData(back.data() + kGuard + offset, c.size, 4, c.chunk);
            EXPECT_EQ(0, std::memcmp(back.data() + kGuard + offset, data.data(), c.size)) << c.size << " at +" << offset;
            for (uint32_t i = 0; i < kGuard + offset; ++i)
                ASSERT_EQ(0xab, back[i]) << "before the block, " << c.size << " at +" << offset;
            for (size_t i = kGuard + offset + c.size; i < back.size(); ++i)
                ASSERT_EQ(0xab, back[i]) << "after the block, " << c.size << " at +" << offset;
        }
    }
}

TEST(ThreadedStreamBuffer, GrowableBufferGrowsFarEnough)
{
    ThreadedStreamBuffer rec(ThreadedStreamBuffer::kModeGrowable, 0);
    rec.GetWritePointer(4, 4);
    // The first 4 bytes make the empty buffer 8192 bytes large, twice the half size. The next 7996
    // end at 8000 and still fit.
    EXPECT_EQ(4096u, rec.GetHalfSize());
    rec.GetWritePointer(7996, 4);
    char* big = static_cast<char*>(rec.GetWritePointer(10000, 4));
    // The 10000 bytes do not fit after 8000, and the buffer grows from 8192 by the size asked for,
    // to 18192.
    EXPECT_EQ(18192u / 2, rec.GetHalfSize());
    std::memset(big, 1, 10000);

    // Alignment puts the item's start past the old end: the buffer must still reach its end.
    ThreadedStreamBuffer small(ThreadedStreamBuffer::kModeGrowable, 100);
    // With so small a step, growing once from 100 bytes would reach only 108.
    small.SetGrowStep(8);
    small.GetWritePointer(96, 4);
    char* aligned = static_cast<char*>(small.GetWritePointer(8, 64));
    // The item starts at 128, the next multiple of 64 after 96, and ends at 136. Growing by the
    // item's size alone would leave the buffer too short, because the padding needs room too.
    EXPECT_EQ(136u, small.GetCurrentSize());
    EXPECT_GE(small.GetHalfSize() * 2, 136u);
    std::memset(aligned, 2, 8);

    small.ResetGrowable();
    EXPECT_EQ(0u, small.GetCurrentSize());
    // After the reset, writing begins again at the start of the buffer.
    EXPECT_EQ(small.GetBuffer(), small.GetWritePointer(100, 4));
}

TEST(ThreadedStreamBuffer, ReadOnlyViewReadsItAllAndNotMore)
{
    std::vector<uint32_t> memory(64);
    for (uint32_t i = 0; i < 64; ++i)
        memory[i] = i;
    {
        ThreadedStreamBuffer view;
        // 256 bytes are the 64 words of the vector, so the loop below uses up the view exactly.
        view.CreateReadOnly(memory.data(), 256);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(i, view.ReadValueType<uint32_t>());
        OutputCapture capture;
        // A view has no writer to wait for, so a read past its end returns null and logs a
        // message, which the capture picks up.
        EXPECT_EQ(nullptr, view.GetReadPointer(4, 4));
        EXPECT_NE(std::string::npos, capture.Stop().find("read past the end"));
        view.Destroy();
    }
    // The caller's memory survives the view.
    EXPECT_EQ(63u, memory[63]);
}

// Many items of mixed sizes and alignments, and blocks above half the ring sent as streamed
// data, pass through a 64 KiB ring from one thread to another; both sides checksum everything.
TEST(ThreadedStreamBuffer, LargeVolumeThroughASmallRing)
{
    const char* scale = std::getenv("QORVA_STRESS_SCALE");
#if defined(STREAM_BUFFER_TESTS_UNDER_SANITIZER)
    const uint64_t baseBytes = 4ull << 20;
#else
    const uint64_t baseBytes = 32ull << 20;
#endif
    // The environment variable multiplies the amount of data. Text that is not a number, zero and
    // negative values all count as 1.
    const uint64_t totalBytes = baseBytes * static_cast<uint64_t>(scale ? std::max(1, std::atoi(scale)) : 1);
    const uint32_t kRing = 64 * 1024;
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, kRing);
    ring.SetMaxSpinCount(200);
    const uint32_t alignments[] = { 4, 8, 16, 64 };
    // Plain variables are enough: the reader thread alone changes its two, and the test reads them
    // after the join.
    uint64_t writerSum = 0, readerSum = 0, readerBytes = 0;

    std::thread reader([&] {
        // Large enough for the biggest streamed block, which is half the ring plus at most kRing -
        // 4 bytes.
        std::vector<uint8_t> block(3 * kRing);
        for (;;)
        {
            // Each message starts with the words kind, size and alignment. Kind 1 is a plain item,
            // 2 a streamed block, and 0 ends the loop.
            const uint32_t kind = ring.ReadValueType<uint32_t>();
            if (kind == 0)
                break;
            const uint32_t size = ring.ReadValueType<uint32_t>();
            const uint32_t alignment = ring.ReadValueType<uint32_t>();
            if (kind == 1)
            {
                const uint8_t* p = static_cast<const uint8_t*>(ring.GetReadPointer(size, alignment));
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment);
                // Summed before SendReadSignal, since after it the writer may overwrite these
                // bytes. Multiplying by 31 makes the sum depend on the order of the bytes, not
                // just their values.
                for (uint32_t i = 0; i < size; ++i)
                    readerSum = readerSum * 31 + p[i];
            }
            else
            {
                ring.ReadStreamingData(block.data(), size, 4, 4096);
                for (uint32_t i = 0; i < size; ++i)
                    readerSum = readerSum * 31 + block[i];
            }
            readerBytes += size;
            ring.SendReadSignal();
        }
        ring.SendReadSignal();
    });

    Rand rnd(9);
    std::vector<uint8_t> block(3 * kRing);
    uint64_t written = 0;
    while (written < totalBytes)
    {
        const bool streamed = rnd.Get() % 50 == 0;
        // Sizes are multiples of 4: plain items have 4 to 2048 bytes, while streamed blocks start
        // at half the ring and can exceed the whole ring. Those can pass only if the reader
        // empties chunks while the writer is still adding more.
        const uint32_t size = streamed ? ring.GetHalfSize() + 4 * (rnd.Get() % (kRing / 4)) : 4 * (1 + rnd.Get() % 512);
        const uint32_t alignment = alignments[rnd.Get() % 4];
        for (uint32_t i = 0; i < size; ++i)
        {
            block[i] = static_cast<uint8_t>(rnd.Get());
            writerSum = writerSum * 31 + block[i];
        }
        ring.WriteValueType<uint32_t>(streamed ? 2u : 1u);
        ring.WriteValueType<uint32_t>(size);
        ring.WriteValueType<uint32_t>(alignment);
        if (streamed)
            ring.WriteStreamingData(block.data(), size, 4, 4096);
        else
        {
            // Publishes the header on its own, so the reader may already be waiting for the item
            // while it is being copied in.
            ring.SendWriteSignal();
            std::memcpy(ring.GetWritePointer(size, alignment), block.data(), size);
            ring.SendWriteSignal();
        }
        written += size;
    }
    // Kind 0 ends the reader's loop. Without the signal after it the reader would never see it,
    // and the join would hang.
    ring.WriteValueType<uint32_t>(0u);
    ring.SendWriteSignal();
    reader.join();
    EXPECT_EQ(written, readerBytes);
    EXPECT_EQ(writerSum, readerSum);
}

// A batched signal publishes only once a batch of bytes waits unpublished; a plain signal always.
TEST(ThreadedStreamBuffer, BatchedSignalsPublishWholeBatches)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64 * 1024);
    const uint32_t batch = ring.GetPublishBatch();
    // An eighth of 64 KiB would be 8192, so here the 4 KiB limit applies.
    ASSERT_EQ(4096u, batch) << "at most 4 KiB, an eighth of the ring";
    struct Step { uint32_t bytes; bool batched; uint32_t published; };
    // The steps bring the written total to 64, 4092, 4096, 4104 and 4112. The third reaches a full
    // batch, the fourth adds too little for another, and the plain signal publishes the rest.
    const Step steps[] = {
        { 64, true, 0 },                 // far below a batch: nothing is published
        { batch - 68, true, 0 },         // 4 bytes short of a batch
        { 4, true, batch },              // a whole batch: everything written goes
        { 8, true, batch },
        { 8, false, batch + 16 },        // a plain signal publishes whatever waits
    };
    for (const Step& step : steps)
    {
        std::memset(ring.GetWritePointer(step.bytes, 4), 1, step.bytes);
        if (step.batched)
            ring.SendWriteSignalBatched();
        else
            ring.SendWriteSignal();
        EXPECT_EQ(step.published, ring.GetPublishedWritePosition()) << step.bytes;
    }

    // The reader's side: reads give room back a batch at a time too.
    ring.GetReadPointer(64, 4);
    // After 64 bytes nothing is given back yet; the next read brings the total to a full batch,
    // and the whole 4096 are released together.
    ring.SendReadSignalBatched();
    EXPECT_EQ(0u, ring.GetPublishedReadPosition());
    ring.GetReadPointer(batch - 64, 4);
    ring.SendReadSignalBatched();
    EXPECT_EQ(batch, ring.GetPublishedReadPosition());
}

// Neither side signals: the writer publishes as it passes its checkpoints and before it waits for
// room, and the reader, reading each unit's first item at a boundary, gives the room back. Many
// laps of the ring go through without either side stalling for good.
TEST(ThreadedStreamBuffer, UnitsFlowWithoutSignalsThroughManyLaps)
{
    const uint32_t kRing = 16 * 1024;
#if defined(STREAM_BUFFER_TESTS_UNDER_SANITIZER)
    const uint32_t kUnits = 20000;
#else
    const uint32_t kUnits = 200000;
#endif
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, kRing);
    ring.SetMaxSpinCount(200);
    uint64_t readerSum = 0;
    std::thread reader([&] {
        for (uint32_t unit = 0; unit < kUnits; ++unit)
        {
            uint32_t length;
            // Room may be returned at this point because the reader has finished with the previous
            // unit. The payload below is read with the plain call, as its unit is still in use.
            std::memcpy(&length, ring.GetReadPointerAtBoundary(4, 4), 4);
            const uint8_t* p = static_cast<const uint8_t*>(ring.GetReadPointer(length, 4));
            for (uint32_t i = 0; i < length; ++i)
                readerSum = readerSum * 31 + p[i];
        }
    });
    Rand rnd(5);
    uint64_t writerSum = 0;
    for (uint32_t unit = 0; unit < kUnits; ++unit)
    {
        // A unit is a 4-byte length and 4 to 256 bytes of payload, small against the 16 KiB ring.
        const uint32_t length = 4 * (1 + rnd.Get() % 64);
        ring.WriteValueType<uint32_t>(length);
        uint8_t* p = static_cast<uint8_t*>(ring.GetWritePointer(length, 4));
        for (uint32_t i = 0; i < length; ++i)
        {
            p[i] = static_cast<uint8_t>(rnd.Get());
            writerSum = writerSum * 31 + p[i];
        }
    }
    // The last units may not have reached a checkpoint. Without this signal the reader would wait
    // for them forever.
    ring.SendWriteSignal();
    reader.join();
    EXPECT_EQ(writerSum, readerSum);
    // Confirms that the ring really wrapped, more than ten times, so the sums did not match merely
    // because the data fitted in one lap.
    EXPECT_GT(ring.GetWriteLapBase(), 10u * kRing);
}

// A block reserved at once sits where item-by-item writes would have put it, and is refused (with
// nothing written) when it ends past the limit; the reader's block mirrors it.
TEST(ThreadedStreamBuffer, BlocksAreRefusedPastTheLimit)
{
    ThreadedStreamBuffer rec(ThreadedStreamBuffer::kModeGrowable, 64);
    rec.GetWritePointer(8, 4);
    // 8 + 56 is exactly 64, the size of the buffer, so the block is granted. The 4 bytes asked for
    // next are refused, and the buffer is not grown for them.
    char* block = rec.TryGetWriteBlock(56);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(rec.GetBuffer() + 8, block);
    EXPECT_EQ(64u, rec.GetWritePosition());
    EXPECT_EQ(nullptr, rec.TryGetWriteBlock(4)) << "the growable buffer is full";
    EXPECT_EQ(64u, rec.GetWritePosition());

    ThreadedStreamBuffer view;
    view.CreateReadOnly(rec.GetBuffer(), 64);
    EXPECT_EQ(view.GetBuffer(), view.TryGetReadBlock(60));
    // 60 + 8 would end at 68, past the 64 bytes. The refusal leaves the position at 60, so the
    // last 4 bytes can still be read.
    EXPECT_EQ(nullptr, view.TryGetReadBlock(8));
    EXPECT_EQ(60u, view.GetReadPosition());
    EXPECT_EQ(view.GetBuffer() + 60, view.TryGetReadBlock(4));
}
