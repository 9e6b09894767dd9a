/*
 * Tests the cached reader and writer that sit between the transfer classes and block-based
 * storage. Most cases use small blocks over counting bytes, so each position has a predictable
 * value and block edges are easy to hit. The providers record which blocks were locked or read
 * directly, which lets a test check the route taken as well as the bytes. Reader passes run
 * BeginRead, optional seeks, reads and EndRead; writer passes run BeginWrite, writes and
 * FinishWriting, after which the provider holds the final data.
 */
#include "Serialization/MemoryCacheReader.h"
#include "Serialization/MemoryStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
const char* kCorrupted = "[Position out of bounds!]";

// Positions are absolute in the source, not relative to the pass: passStart 40 with readAt 46
// begins six bytes into the pass.
struct CrossingCase
{
    const char* what;
    size_t blockSize;
    size_t passStart;
    size_t passSize;
    size_t readAt;
    size_t readSize;
    std::vector<size_t> blocksAfterStart;  // blocks locked by the read itself
};

class CachedReaderCrossing : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(CachedReaderCrossing, ReadsTheBytesOfEveryBlockItTouches)
{
    const CrossingCase& c = GetParam();
    // The source continues 64 bytes beyond the pass, so reads are bounded by the pass and not by
    // the end of the data.
    const std::vector<uint8_t> bytes = CountingBytes(c.passStart + c.passSize + 64);
    VectorBlockReader provider(bytes, c.blockSize);
    LogCapture log;
    CachedReader reader;
    reader.BeginRead(&provider, c.passStart, c.passSize);
    reader.SetPosition(c.readAt);
    // Starting the pass and seeking may lock blocks too; clearing the list leaves only those
    // locked by the read.
    provider.lockedBlocks.clear();
    std::vector<uint8_t> out(c.readSize);
    reader.ReadSpan(out.data(), out.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + c.readAt, bytes.begin() + c.readAt + c.readSize), out) << c.what;
    EXPECT_EQ(c.blocksAfterStart, provider.lockedBlocks) << c.what;
    EXPECT_EQ(c.readAt + c.readSize, reader.GetPosition()) << c.what;
    // EndRead returns the absolute position reached, which a caller can compare with the expected
    // end.
    EXPECT_EQ(c.readAt + c.readSize, reader.EndRead()) << c.what;
    EXPECT_EQ(0u, log.Count()) << c.what;
    EXPECT_FALSE(reader.HasFailed());
}

// A read from 7164 to 7168 fills block 0 exactly and must not lock block 1. Seeking to 16 has
// already locked its block, so that read locks none. From 14 to 34, two bytes come from block 0,
// sixteen directly from block 1 and two from block 2, so only block 2 is locked. From 46 to 58,
// two bytes come from block 2 and ten from block 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CachedReaderCrossing,
    ::testing::Values(CrossingCase{"inside one block", 7168, 0, 20000, 100, 8, {}},
                      CrossingCase{"4 bytes at 7166: 2 from block 0, 2 from block 1", 7168, 0, 20000, 7166, 4, {1}},
                      CrossingCase{"ends exactly at the block end", 7168, 0, 20000, 7164, 4, {}},
                      CrossingCase{"starts exactly at a block start", 16, 0, 64, 16, 4, {}},
                      CrossingCase{"spans three small blocks: the whole middle block is read directly", 16, 0, 64, 14, 20, {2}},
                      CrossingCase{"pass starting in a later block", 16, 40, 40, 46, 12, {3}}));

TEST(CachedReader, LargeReadBypassesTheCacheForWholeBlocks)
{
    const std::vector<uint8_t> bytes = CountingBytes(30000);
    VectorBlockReader provider(bytes, 7168);
    CachedReader reader;
    reader.BeginRead(&provider, 0, bytes.size());
    reader.SetPosition(100);
    std::vector<uint8_t> out(20000);
    reader.ReadSpan(out.data(), out.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 100, bytes.begin() + 20100), out);
    // 7,068 bytes through the cache, one direct read of 7,168 bytes, then 5,764 through the cache.
    ASSERT_EQ(1u, provider.uncachedReads.size());
    // Each entry is a position and a size: the direct read starts at the first block edge and
    // covers one whole block.
    EXPECT_EQ(7168u, provider.uncachedReads[0].first);
    EXPECT_EQ(7168u, provider.uncachedReads[0].second);
    EXPECT_EQ(20100u, reader.EndRead());
}

TEST(CachedReader, RangeEndingInsideTheFirstBlockLowersTheBlockEnd)
{
    const std::vector<uint8_t> bytes = CountingBytes(256);
    VectorBlockReader provider(bytes, 128);
    LogCapture log;
    CachedReader reader;
    // The range is 8 to 18 while the block runs to 128, so the bytes past 18 are in memory and
    // only the lowered end stops the read.
    reader.BeginRead(&provider, 8, 10);
    uint32_t value = 0;
    reader.Read(value);  // 8..12
    reader.Read(value);  // 12..16
    // Starts with all bits set, so a zero afterwards proves that the refused read cleared it.
    uint32_t pastEnd = 0xFFFFFFFF;
    reader.Read(pastEnd);  // 16..20 crosses the range end at 18: refused, zeros
    EXPECT_EQ(0u, pastEnd);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(1u, log.CountContaining(kCorrupted));
}

TEST(CachedReader, ReadPastTheRangeFailsOnceAndThenYieldsZerosSilently)
{
    const std::vector<uint8_t> bytes = CountingBytes(512);
    VectorBlockReader provider(bytes, 64);
    LogCapture log;
    CachedReader reader;
    reader.BeginRead(&provider, 0, 200);
    reader.SetPosition(60);
    std::vector<uint8_t> ok(100);
    // Moves the position from 60 to 160, leaving 40 bytes of the range.
    reader.ReadSpan(ok.data(), ok.size());
    // Of the 41 bytes, 40 are still in range, yet the read is refused as a whole and all 41 become
    // zero.
    std::vector<uint8_t> bad(41, 0xEE);  // ends one byte past the maximum
    reader.ReadSpan(bad.data(), bad.size());
    EXPECT_EQ(std::vector<uint8_t>(41, 0), bad);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(kSerializationLogCorruption, log.Modes()[0]);
    EXPECT_NE(std::string::npos, log.Messages()[0].find("The file 'vector' is corrupted! Remove it and launch qorva again!"));
    uint64_t later = 1;
    // The failure lasts for the rest of the pass: later reads give zeros without another message.
    reader.Read(later);
    EXPECT_EQ(0u, later);
    EXPECT_EQ(1u, log.Count());
}

// A pass that begins past the source's end fails at once, and every read in it yields zeros: for
// a fresh reader (no cursor yet) and for one whose earlier pass left its cursor inside the source.
TEST(CachedReader, APassBeginningPastTheSourceYieldsZeros)
{
    const std::vector<uint8_t> bytes = CountingBytes(100);
    struct Case { size_t start; bool earlierPass; };
    // With 32-byte blocks, 101 falls in the slot of the last, shortened block, 130 in a block that
    // does not exist, and 1000 far beyond.
    const Case cases[] = {{101, false}, {101, true}, {130, false}, {130, true}, {1000, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << (c.earlierPass ? " after a pass" : " fresh"));
        VectorBlockReader provider(bytes, 32);
        CachedReader reader;
        if (c.earlierPass)
        {
            reader.BeginRead(&provider, 0, 100);
            // Leaves the cursor at 44, inside valid memory, which the next pass must not go on
            // serving.
            reader.SetPosition(40);
            uint32_t value = 0;
            reader.Read(value);
            reader.EndRead();
        }
        // Created after the earlier pass, so only messages from the failing one are counted.
        LogCapture log;
        reader.BeginRead(&provider, c.start, 8);
        EXPECT_TRUE(reader.HasFailed());
        uint32_t value = 7;
        reader.Read(value);
        EXPECT_EQ(0u, value);
        std::vector<uint8_t> span(4, 0xEE);
        reader.ReadSpan(span.data(), span.size());
        EXPECT_EQ(std::vector<uint8_t>(4, 0), span);
        // Beginning the pass reports the error; the two reads after it add nothing.
        EXPECT_EQ(1u, log.CountContaining(kCorrupted));
        reader.EndRead();
    }
}

TEST(CachedReader, ReadBeforeTheMinimumAndPastTheSourceAreRefused)
{
    const std::vector<uint8_t> bytes = CountingBytes(100);
    struct Case { size_t start, size, seek; size_t logs; };
    // Below the minimum: one message; past the source only: one; past the source and the range
    // maximum: one for each bound.
    const Case cases[] = {{50, 20, 10, 1}, {90, 40, 101, 1}, {90, 10, 101, 2}};
    for (const Case& c : cases)
    {
        VectorBlockReader provider(bytes, 32);
        LogCapture log;
        CachedReader reader;
        reader.BeginRead(&provider, c.start, c.size);
        // The seek alone has to fail, without a read. Position 101 is past the 100-byte source in
        // both later cases, but past the range maximum only when that is 100 and not 130.
        reader.SetPosition(c.seek);
        EXPECT_TRUE(reader.HasFailed());
        EXPECT_EQ(c.logs, log.CountContaining(kCorrupted));
    }
}

TEST(CachedReader, AlignAndSkipMoveByAbsolutePosition)
{
    const std::vector<uint8_t> bytes = CountingBytes(64);
    VectorBlockReader provider(bytes, 16);
    CachedReader reader;
    reader.BeginRead(&provider, 0, 64);
    const size_t starts[] = {0, 1, 4, 13, 15};
    // Rounding uses the absolute position, so 13 and 15 both go to 16, the start of the next
    // block.
    const size_t aligned[] = {0, 4, 4, 16, 16};
    for (size_t i = 0; i < 5; ++i)
    {
        reader.SetPosition(starts[i]);
        reader.Align();
        EXPECT_EQ(aligned[i], reader.GetPosition()) << starts[i];
    }
    reader.SetPosition(10);
    // Skips from block 0 into block 2. The read that follows shows that the right block is loaded,
    // not just that the position is right.
    reader.Skip(30);
    EXPECT_EQ(40u, reader.GetPosition());
    uint8_t b;
    reader.Read(b);
    EXPECT_EQ(bytes[40], b);
}

TEST(MemoryCacheReader, LastBlockIsShorterAndDataReadsBackAcrossBlocks)
{
    std::vector<uint8_t> bytes = CountingBytes(100);
    // The four blocks are slices of one vector, so results can be compared with it directly; the
    // last holds only 100 - 96 = 4 bytes.
    uint8_t* blocks[] = {bytes.data(), bytes.data() + 32, bytes.data() + 64, bytes.data() + 96};
    MemoryCacheReader provider(blocks, 100, 32);
    uint8_t* start;
    uint8_t* end;
    provider.LockBlock(3, start, end);
    EXPECT_EQ(4, end - start);
    provider.LockBlock(1, start, end);
    EXPECT_EQ(32, end - start);
    EXPECT_EQ(bytes.data(), provider.GetAddressOfMemory());
    std::vector<uint8_t> out(70);
    // Covers 20 to 90 across three blocks: 12 bytes from the first, 32 from the second and 26 from
    // the third.
    provider.ReadUncached(out.data(), 20, 70);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 90), out);
    CachedReader reader;
    reader.BeginRead(&provider, 0, 100);
    std::vector<uint8_t> all(100);
    reader.ReadSpan(all.data(), 100);
    EXPECT_EQ(bytes, all);
}

TEST(CachedWriter, AlignWritesZerosUpToAMultipleOfFour)
{
    // Positions 0 and 8 are already multiples of four and must gain no padding.
    const size_t positions[] = {5, 8, 0, 7};
    const size_t padded[] = {8, 8, 0, 8};
    for (size_t i = 0; i < 4; ++i)
    {
        VectorBlockWriter provider(16);
        CachedWriter writer;
        writer.BeginWrite(&provider);
        // The data is all ones, so the zero padding stands out in the comparison.
        std::vector<uint8_t> ones(positions[i], 1);
        writer.WriteSpan(ones.data(), ones.size());
        writer.Align();
        EXPECT_EQ(padded[i], writer.GetPosition());
        ASSERT_TRUE(writer.FinishWriting());
        std::vector<uint8_t> expected(ones);
        expected.resize(padded[i], 0);
        EXPECT_EQ(expected, provider.data) << positions[i];
    }
}

TEST(CachedWriter, ValueEndingExactlyAtTheBlockEndMovesToTheNextBlock)
{
    VectorBlockWriter provider(16);
    CachedWriter writer;
    writer.BeginWrite(&provider);
    const uint32_t first[3] = {1, 2, 3};
    writer.WriteSpan(first, sizeof(first));
    writer.Write(uint32_t(0xA1B2C3D4));  // bytes 12..16: slow path, then block 1
    EXPECT_EQ(16u, writer.GetPosition());
    // Block 1 is locked as soon as block 0 is full, before a byte is written to it.
    EXPECT_EQ((std::vector<size_t>{0, 1}), provider.lockedBlocks);
    writer.Write(uint8_t(9));
    ASSERT_TRUE(writer.FinishWriting());
    // Finishing cuts the data to the 17 bytes written, not to the two full blocks of 32.
    ASSERT_EQ(17u, provider.data.size());
    uint32_t stored;
    std::memcpy(&stored, provider.data.data() + 12, 4);
    EXPECT_EQ(0xA1B2C3D4u, stored);
    EXPECT_EQ(9, provider.data[16]);
}

TEST(CachedWriter, WriteLargerThanABlockIsWrittenNotDropped)
{
    const std::vector<uint8_t> big = CountingBytes(8000);
    VectorBlockWriter provider(7168);
    CachedWriter writer;
    writer.BeginWrite(&provider);
    // One byte first puts the large write off the block edge: 7,167 bytes fill block 0 and the
    // other 833 go to block 1.
    writer.Write(uint8_t(0x55));
    writer.WriteSlowPath(big.data(), big.size());
    EXPECT_EQ(8001u, writer.GetPosition());
    ASSERT_TRUE(writer.FinishWriting());
    ASSERT_EQ(8001u, provider.data.size());
    EXPECT_EQ(0x55, provider.data[0]);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), provider.data.begin() + 1));
}

TEST(CachedWriter, SetPositionMovesOnlyWithinTheBlockOrToTheNext)
{
    VectorBlockWriter provider(16);
    CachedWriter writer;
    writer.BeginWrite(&provider);
    writer.SetPosition(40);  // two blocks ahead: ignored
    EXPECT_EQ(0u, writer.GetPosition());
    // Position 20 lies in the next block, so the move is accepted; 18 is then a step back within
    // that same block.
    writer.SetPosition(20);
    EXPECT_EQ(20u, writer.GetPosition());
    writer.SetPosition(18);
    EXPECT_EQ(18u, writer.GetPosition());
}

TEST(MemoryStream, WriteAndReadBackStreamsOfManySizes)
{
    // The sizes sit on and around multiples of the 256-byte block, and zero checks that an empty
    // stream can be finished and read.
    for (size_t size : {0u, 1u, 255u, 256u, 257u, 512u, 1000u, 4096u})
    {
        const std::vector<uint8_t> bytes = CountingBytes(size);
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        MemoryStreamWriter writerProvider(stream);
        CachedWriter writer;
        writer.BeginWrite(&writerProvider);
        // Single bytes bring the cursor to each block end in turn, which one large span would not
        // do.
        for (uint8_t b : bytes)
            writer.Write(b);
        ASSERT_TRUE(writer.FinishWriting());
        ASSERT_EQ(size, stream.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), stream.begin()));

        // Made after FinishWriting, because only then does the array have its final size.
        MemoryStreamReader readerProvider(stream);
        CachedReader reader;
        reader.BeginRead(&readerProvider, 0, stream.size());
        std::vector<uint8_t> back(size);
        for (size_t i = 0; i < size; ++i)
            reader.Read(back[i]);
        EXPECT_EQ(size, reader.EndRead());
        EXPECT_EQ(bytes, back) << size;
    }
}
}
