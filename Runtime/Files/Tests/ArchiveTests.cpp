// Archives written by the creator and read back by the storage reader, the legacy archives made
// with xz, the indexed kind, and the reader's edge cases (among them a file cut short while it is
// mapped).
#include "ArchiveTestSupport.h"
#include "Files/FileSystem/LocalFileSystemHandler.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include "Foundation/Memory/MappedReadGuard.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace
{
// Gives the reader back with Release when a test ends, also when a failed ASSERT returns early. It
// does not close the archive file, so tests that opened one call CloseFile themselves.
struct ReaderHandle
{
    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    ~ReaderHandle() { reader->Release(); }
    ArchiveStorageReader* operator->() { return reader; }
    ArchiveStorageReader& operator*() { return *reader; }
};

// Compares whole paths, case included, and answers NULL when none matches. The pointer leads into
// the reader's own node list, so it is good for as long as that list stays unchanged.
const ArchiveNode* FindNode(ArchiveStorageReader& reader, const std::string& path)
{
    for (const ArchiveNode& node : reader.GetNodes())
        if (node.path.c_str() == path)
            return &node;
    return NULL;
}

// Runs `threadCount` threads that each read 1000 bytes at `reads` positions (position(thread, i))
// at once, and counts the reads that failed or returned other bytes than `content` holds there.
template<class Position>
int ConcurrentReadMismatches(ArchiveStorageReader& reader, const std::string& content, int threadCount, int reads,
                             Position position)
{
    // The threads count failures here instead of using test assertions, so one atomic carries the
    // result of all of them back to the calling test.
    std::atomic<int> mismatches(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        // The thread number is captured by value because the loop changes it while threads start.
        // The rest is captured by reference, which holds because every thread is joined before
        // this function returns.
        threads.emplace_back([&, t] {
            char out[1000];
            for (int i = 0; i < reads; ++i)
            {
                // The position must leave 1000 bytes before the end of the content; otherwise the
                // read comes back short and memcmp would look past the expected bytes.
                const uint64_t at = position(t, i);
                uint64_t got = 0;
                if (!reader.Read(at, sizeof(out), out, &got) || got != sizeof(out) ||
                    memcmp(out, content.data() + at, sizeof(out)) != 0)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return mismatches.load();
}
}

// The 26 fixed bytes are the version (4), the archive size (8), two table sizes and the flags (4
// each), and the NULs of the two version strings. The signature "QorvaFS" takes 8 with its NUL, or
// 10 under the ten-byte flag. An empty block table is still 16 bytes plus a 4-byte count, and an
// empty directory is its 4-byte count.
TEST(ArchiveFormat, HeaderSizeCountsStringsSignatureAndFixedFields)
{
    ArchiveStorageHeader header;
    header.engineVersion = "1.0.0f1";
    EXPECT_EQ(46u, GetArchiveHeaderSize(header)); // 5 + 7 + 26 + 8
    header.flags = kArchiveTenByteSignature;
    EXPECT_EQ(48u, GetArchiveHeaderSize(header));
    EXPECT_EQ(20u, GetArchiveBlockTableSize(0));
    EXPECT_EQ(4u, GetArchiveDirectorySize(ArchiveNodeList()));
}

// A name without an extension gets 4, and a dot in a folder name does not count as one, as
// "dir.x/file" shows. Case matters: "x.sharedAssets" gets 4 while "upper.Assets" gets 0.
TEST(ArchiveFormat, LegacyNodeFlagsCompareTheExtensionExactly)
{
    struct Case
    {
        const char* path;
        uint32_t flags;
    } cases[] = {
        { "level0", 4 }, { "dir.x/file", 4 }, { "sharedassets0.assets", 4 }, { "x.sharedAssets", 4 },
        { "data.resource", 0 }, { "upper.Assets", 0 }, { "archive.tar.gz", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, GetLegacyNodeFlags(c.path)) << c.path;
}

// Each case writes the same 270020 bytes in another way and expects the same nodes back. Chunks of
// 1000 bytes cut them into 271 blocks, so most nodes span many blocks and start inside one.
TEST(ArchiveRoundTrip, EveryModeTypeAndChunkSizeReadsBackByteForByte)
{
    std::vector<TestMember> members = DefaultMembers();
    std::string all = AllContent(members);
    struct Case
    {
        bool throughTemporaryFile;
        int type;
        uint64_t chunkSize;
        // The streamed case carries a chunk size of 0 because a streamed block is begun without a
        // chunk size.
        bool streamed;
    } cases[] = {
        { false, kCompressionLz4, 131072, false }, { true, kCompressionLz4, 131072, false },
        { false, kCompressionNone, 131072, false }, { true, kCompressionNone, 65536, false },
        { false, kCompressionLz4, 1000, false }, { true, kCompressionNone, 0, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "temp " << c.throughTemporaryFile << " type " << c.type << " chunk " << c.chunkSize << " streamed " << c.streamed);
        ScratchFolder folder;
        std::string path = folder / "data.qorva3d";
        TestArchiveOptions options;
        options.throughTemporaryFile = c.throughTemporaryFile;
        options.compressionType = c.type;
        options.chunkSize = c.chunkSize;
        options.streamed = c.streamed;
        // Starts at a value that neither expected result for a direct write (0) matches, so a
        // Finish that left the checksum alone would be noticed.
        uint32_t crc = 1;
        ASSERT_TRUE(CreateTestArchive(path, members, options, &crc));
        EXPECT_FALSE(FileSystemEntry((path + ".tmp").c_str()).Exists()) << "the temporary file is gone";
        // The checksum covers the uncompressed bytes of all members in order, and the creator
        // reports it just for archives that pass through a temporary file. A direct write answers
        // 0.
        uint32_t expectedCrc = c.throughTemporaryFile ? static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(all.data()), static_cast<uInt>(all.size()))) : 0;
        EXPECT_EQ(expectedCrc, crc);

        ReaderHandle reader;
        ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
        const ArchiveStorageHeader& header = reader->GetHeader();
        // Bit 0x40 says that the directory is stored with the block table. A direct write adds
        // 0x80, which places that table at the end of the archive, after the data.
        EXPECT_EQ(c.throughTemporaryFile ? 0x40u : 0xC0u, header.flags);
        EXPECT_EQ(ReadWholeFile(path).size(), header.size);
        EXPECT_EQ("QorvaFS", header.signature);
        EXPECT_EQ(6u, header.version);
        EXPECT_TRUE(reader->IsDirectoryLoaded());
        EXPECT_EQ(all.size(), reader->GetTotalUncompressedSize());
        ASSERT_EQ(members.size(), reader->GetNodes().size());
        for (size_t i = 0; i < members.size(); ++i)
        {
            const ArchiveNode& node = reader->GetNodes()[i];
            EXPECT_EQ(members[i].path, node.path.c_str());
            EXPECT_EQ(members[i].flags, node.flags);
            std::string content;
            ASSERT_TRUE(ReadNode(*reader, node, content)) << node.path.c_str();
            EXPECT_EQ(members[i].content, content) << node.path.c_str();
        }
        // The streamed mark must be on every block of a streamed archive and on none of a chunked
        // one, because the reader treats the two kinds differently.
        for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
            EXPECT_EQ(c.streamed, (block.flags & kBlockStreamed) != 0);
        reader->CloseFile();
    }
}

// AddData writes a chunk out as soon as it is full and holds the remainder until more data or
// Finish arrives. Here 300000 - 2 * 131072 leaves 37856 bytes pending.
TEST(ArchiveStorageCreator, FlushesWholeChunksAndKeepsTheRestPending)
{
    ScratchFolder folder;
    std::string data = PatternBytes(300000, 9, 8);
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Begin((folder / "a").c_str(), false));
    ASSERT_TRUE(creator.BeginChunkedBlocks(kCompressionLz4, 1, 131072));
    ASSERT_TRUE(creator.AddData(data.data(), data.size()));
    EXPECT_EQ(2u, creator.GetBlockTable().blocks.size());
    EXPECT_EQ(37856u, creator.GetPendingSize());
    ASSERT_TRUE(creator.AddNode("all", 0, 0, data.size()));
    uint32_t crc;
    ASSERT_TRUE(creator.Finish(&crc));
    // Finish turns the pending rest into a last, shorter block, so the table grows from two
    // entries to three and its sizes add up to 300000 again.
    const ArchiveBlockList& blocks = creator.GetBlockTable().blocks;
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(131072u, blocks[0].uncompressedSize);
    EXPECT_EQ(131072u, blocks[1].uncompressedSize);
    EXPECT_EQ(37856u, blocks[2].uncompressedSize);
    for (const ArchiveBlock& block : blocks)
        EXPECT_EQ(kCompressionLz4, block.flags & kBlockCompressionTypeMask);
}

// The choice between LZ4 and stored bytes is made for each chunk. The noise sits between two runs
// of one letter to show that storing one chunk does not change how the next is written.
TEST(ArchiveStorageCreator, StoresAChunkThatLz4CannotShrink)
{
    ScratchFolder folder;
    std::string path = folder / "mixed";
    // Each buffer is exactly one chunk long, so each AddData call below ends on a chunk boundary
    // and block 1 holds nothing but noise.
    std::string compressible(131072, 'z');
    std::string noise = PatternBytes(131072, 77, 256);
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Begin(path.c_str(), true));
    ASSERT_TRUE(creator.BeginChunkedBlocks(kCompressionLz4, 1, 131072));
    ASSERT_TRUE(creator.AddData(compressible.data(), compressible.size()));
    ASSERT_TRUE(creator.AddData(noise.data(), noise.size()));
    ASSERT_TRUE(creator.AddData(compressible.data(), compressible.size()));
    ASSERT_TRUE(creator.AddNode("x", 0, 0, 3 * 131072));
    uint32_t crc;
    ASSERT_TRUE(creator.Finish(&crc));
    const ArchiveBlockList& blocks = creator.GetBlockTable().blocks;
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(kCompressionLz4, blocks[0].flags & kBlockCompressionTypeMask);
    EXPECT_EQ(kCompressionNone, blocks[1].flags & kBlockCompressionTypeMask);
    // A stored chunk has equal sizes, which is also how the reader tells stored bytes from
    // compressed ones.
    EXPECT_EQ(131072u, blocks[1].compressedSize);
    EXPECT_EQ(kCompressionLz4, blocks[2].flags & kBlockCompressionTypeMask);

    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    // The single node covers all three blocks, so one read has to join decoded and stored bytes in
    // the right order.
    std::string content;
    ASSERT_TRUE(ReadNode(*reader, reader->GetNodes()[0], content));
    EXPECT_EQ(compressible + noise + compressible, content);
    reader->CloseFile();
}

// Nodes are half-open ranges, and no data has to be added before them. With "a" at 0..150, a node
// may start at 150 but not at 100. A name can be used once, even if its range is free.
TEST(ArchiveStorageCreator, RefusesDuplicateAndOverlappingNodes)
{
    ScratchFolder folder;
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Begin((folder / "n").c_str(), false));
    LoggedErrors errors;
    struct Case
    {
        const char* path;
        uint64_t offset, size;
        bool accepted;
        const char* message;
    } cases[] = {
        { "a", 0, 150, true, "" },
        { "a", 500, 10, false, "Node 'a' already exists in the archive" },
        { "b", 100, 100, false, "Node 'b' overlaps with existing node 'a' in the archive" },
        { "c", 150, 50, true, "" },
        { "d", 160, 0, false, "Node 'd' overlaps with existing node 'c' in the archive" },
        { "e", 200, 0, true, "" },
        { "b", 300, 10, false, "Node 'b' already exists in the archive" }, // the refused name stays used
    };
    // The order of the cases matters, since each is checked against the nodes accepted before it.
    // An empty node is refused inside another one (160 lies in 150..200) but accepted at its end
    // (200).
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.accepted, creator.AddNode(c.path, 0, c.offset, c.size)) << c.path;
        if (!c.accepted)
        {
            EXPECT_TRUE(errors.Contains(c.message)) << c.message;
        }
    }
    // The accepted ones are "a", "c" and "e"; a refused node keeps its name in use but does not
    // enter the list.
    EXPECT_EQ(3u, creator.GetNodes().size());
}

// Every refusal is a false result, and a refused BeginBlock call leaves no block open. That is why
// Finish fails at the end although Begin had succeeded.
TEST(ArchiveStorageCreator, RefusesDataWithoutABlockAndTypesWithoutACompressor)
{
    ScratchFolder folder;
    std::string path = folder / "refused";
    LoggedErrors errors;
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Begin(path.c_str(), false));
    EXPECT_FALSE(creator.AddData("x", 1));
    EXPECT_TRUE(errors.Contains("BeginBlock must be called before adding any data to the archive '" + path + "'!"));
    EXPECT_FALSE(creator.BeginChunkedBlocks(kCompressionLzma, 1, 1000));
    EXPECT_FALSE(creator.BeginChunkedBlocks(kCompressionLz4HC, 1, 1000));
    EXPECT_FALSE(creator.BeginStreamedBlock(kCompressionLz4, 1)) << "LZ4 cannot stream";
    EXPECT_FALSE(creator.BeginChunkedBlocks(kCompressionLz4, 1, 0)) << "a chunk size of 0 would never end";
    uint32_t crc;
    EXPECT_FALSE(creator.Finish(&crc));
    EXPECT_TRUE(errors.Contains("Unable to process final block of to archive file: '" + path + "'"));

    // The missing parent folder makes opening fail. The message names the path with ".tmp"
    // because, with a temporary file, that is the file opened first.
    ArchiveStorageCreator unopenable;
    EXPECT_FALSE(unopenable.Begin((folder / "missing/dir/archive").c_str(), true));
    EXPECT_TRUE(errors.Contains("Unable to open archive file for writing: '" + (folder / "missing/dir/archive.tmp") + "'"));
}

// 10000 bytes in chunks of 1000 make ten full blocks. Reads crossing a boundary are joined, reads
// running over the end are shortened, and reads starting at or after the end fail.
TEST(ArchiveStorageReader, ReadsAcrossBlocksAndStopsAtTheEndOfTheData)
{
    ScratchFolder folder;
    std::string path = folder / "blocks";
    std::vector<TestMember> members = { { "all", PatternBytes(10000, 3, 5), 0 } };
    TestArchiveOptions options;
    options.chunkSize = 1000;
    ASSERT_TRUE(CreateTestArchive(path, members, options));
    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    ASSERT_EQ(10u, reader->GetBlockTable().blocks.size());

    struct Case
    {
        uint64_t position, size;
        bool ok;
        uint64_t expected;
    } cases[] = {
        { 990, 20, true, 20 },      // spans the boundary of two blocks
        { 0, 10000, true, 10000 },
        { 9990, 100, true, 10 },    // runs past the end: the bytes that exist
        { 10000, 1, false, 0 },     // starts at the end
        { 20000, 1, false, 0 },
    };
    for (const Case& c : cases)
    {
        std::string out(c.size, '\0');
        // A value that no case expects, so the check below also proves that Read sets the count
        // when it fails.
        uint64_t got = 77;
        EXPECT_EQ(c.ok, reader->Read(c.position, c.size, &out[0], &got)) << c.position;
        EXPECT_EQ(c.expected, got) << c.position;
        if (c.ok)
        {
            // The comparison uses the expected length, not the requested one: at 9990 just 10 of
            // the 100 bytes exist.
            EXPECT_EQ(members[0].content.substr(c.position, c.expected), out.substr(0, got));
        }
    }
    EXPECT_GT(reader->GetCachedBlockCount(), 0u);
    reader->CloseFile();
    EXPECT_EQ(0u, reader->GetCachedBlockCount()) << "the last user empties the cache";
    // CloseFile drops the file and the cached blocks but keeps the header, block table and nodes.
    // OpenFile is therefore enough to read again, without a second OpenArchive.
    ASSERT_TRUE(reader->OpenFile());
    std::string again(5, '\0');
    uint64_t got = 0;
    EXPECT_TRUE(reader->Read(4000, 5, &again[0], &got));
    EXPECT_EQ(members[0].content.substr(4000, 5), again);
    reader->CloseFile();
}

// Eight threads make 20 reads each, all inside one 131072-byte block. The reads are shorter than
// the block, so they take the path through the cache, and a cache count of one shows that they
// shared its buffer.
TEST(ArchiveStorageReader, TwoThreadsReadingOneCompressedBlockDecodeItOnce)
{
    ScratchFolder folder;
    std::string path = folder / "shared";
    std::vector<TestMember> members = { { "all", PatternBytes(131072, 5, 6), 0 } };
    ASSERT_TRUE(CreateTestArchive(path, members, TestArchiveOptions()));
    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    ASSERT_EQ(1u, reader->GetBlockTable().blocks.size());

    EXPECT_EQ(0, ConcurrentReadMismatches(*reader, members[0].content, 8, 20, [](int t, int i) {
                  // The modulus keeps the last read within the data: 129999 + 1000 = 130999, below
                  // 131072. The two multipliers scatter the positions so that the threads overlap
                  // in changing ways.
                  return static_cast<uint64_t>((t * 7919 + i * 104729) % 130000);
              }));
    EXPECT_EQ(1u, reader->GetCachedBlockCount()) << "one buffer: the block was decoded once and shared";
    reader->CloseFile();
}

// A read that covers a block completely has no need of a cached copy, while a partial read leaves
// one behind. The steps run in this order because the zero count can be checked just before the
// first partial read.
TEST(ArchiveStorageReader, WholeBlockReadsDecodeIntoTheCallersBufferOrShareTheCachedCopy)
{
    ScratchFolder folder;
    std::string path = folder / "whole";
    std::vector<TestMember> members = { { "all", PatternBytes(10000, 7, 9), 0 } };
    TestArchiveOptions options;
    options.chunkSize = 1000;
    ASSERT_TRUE(CreateTestArchive(path, members, options));
    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    ASSERT_EQ(10u, reader->GetBlockTable().blocks.size());
    // Shortens the buffer to the bytes delivered, so that a short read fails the comparison that
    // follows each call.
    auto read = [&](uint64_t position, uint64_t size, std::string& out) {
        out.assign(size, '\0');
        uint64_t got = 0;
        EXPECT_TRUE(reader->Read(position, size, &out[0], &got)) << position;
        out.resize(got);
    };
    // Positions map to blocks by dividing by 1000: the read at 2000 is block 2, the 3000 bytes at
    // 4000 are blocks 4 to 6, and the read at 3100 touches block 3 alone.
    const std::string& content = members[0].content;
    std::string out;

    // Whole blocks, alone and in a run of several: decoded straight into the buffer, nothing cached.
    read(2000, 1000, out);
    EXPECT_EQ(content.substr(2000, 1000), out);
    read(4000, 3000, out);
    EXPECT_EQ(content.substr(4000, 3000), out);
    EXPECT_EQ(0u, reader->GetCachedBlockCount());
    // A block read in part is cached; a whole read of it then shares that copy.
    read(3100, 10, out);
    EXPECT_EQ(content.substr(3100, 10), out);
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
    read(3000, 1000, out);
    EXPECT_EQ(content.substr(3000, 1000), out);
    // Everything at once: whole blocks and the cached one together.
    read(0, 10000, out);
    EXPECT_EQ(content, out);
    EXPECT_EQ(1u, reader->GetCachedBlockCount());
    reader->CloseFile();
}

// A block whose stored bytes are incomplete yields nothing at all, not the part that is left. The
// blocks before it stay readable, since the block table was loaded when the archive was opened.
TEST(ArchiveStorageReader, AWholeBlockMissingFromACutFileReadsNothing)
{
    ScratchFolder folder;
    std::string path = folder / "cut";
    std::vector<TestMember> members = { { "all", PatternBytes(4000, 2, 3), 0 } };
    TestArchiveOptions options;
    options.chunkSize = 1000;
    ASSERT_TRUE(CreateTestArchive(path, members, options));
    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    ASSERT_EQ(4u, reader->GetBlockTable().blocks.size());
    // The file is cut inside the last block's stored bytes after the reader has opened it.
    uint64_t dataEnd = reader->GetDataOffset();
    // Stored blocks follow one another without gaps, so the data offset plus all compressed sizes
    // is the end of the last block.
    for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
        dataEnd += block.compressedSize;
    // The bytes have to be read before the stream below opens the file, because opening with trunc
    // empties it.
    const std::string bytes = ReadWholeFile(path);
    ASSERT_LE(dataEnd, bytes.size());
    // Rewriting keeps the same file, so the reader's open handle sees the new length. The
    // temporary stream is closed at the end of this statement, so the bytes are in the file before
    // the next read.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(dataEnd - 1));
    std::string out(1000, '\0');
    uint64_t got = 77;
    EXPECT_TRUE(reader->Read(3000, 1000, &out[0], &got)) << "a short file ends the read without an error";
    EXPECT_EQ(0u, got);
    got = 77;
    EXPECT_TRUE(reader->Read(0, 1000, &out[0], &got));
    EXPECT_EQ(1000u, got);
    EXPECT_EQ(members[0].content.substr(0, 1000), out);
    reader->CloseFile();
}

// The same blocks are read in several orders, first from the whole file and then from a cut one.
// Bytes fetched ahead must give the same answers as separate reads, and must not outlast closing
// the file.
TEST(ArchiveStorageReader, BlocksReadInOrderShareFileReadsAndStopWhereACutFileEnds)
{
    // 60 blocks of 1,000 bytes: a read for one in order takes the stored bytes of those after it.
    ScratchFolder folder;
    std::string path = folder / "inorder";
    std::vector<TestMember> members = { { "all", PatternBytes(60000, 4, 7), 0 } };
    TestArchiveOptions options;
    options.chunkSize = 1000;
    ASSERT_TRUE(CreateTestArchive(path, members, options));
    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    ASSERT_EQ(60u, reader->GetBlockTable().blocks.size());
    const std::string& content = members[0].content;
    uint64_t dataEnd = reader->GetDataOffset();
    for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
    {
        // A block whose sizes are equal is taken as stored bytes and would leave the decoder out
        // of the test.
        ASSERT_LT(block.compressedSize, block.uncompressedSize) << "every block is decoded, none stored";
        dataEnd += block.compressedSize;
    }

    // The whole-block patterns decode into the caller's buffer, kPartAscending goes through the
    // cache, and kAllAtOnce asks for the 60 blocks in one call. Descending order takes away the
    // benefit of reading ahead.
    enum Pattern { kWholeAscending, kWholeDescending, kPartAscending, kAllAtOnce };
    // Reads every block in a pattern; `available` blocks are whole in the file, the rest read nothing.
    auto check = [&](Pattern pattern, size_t available) {
        const size_t count = 60;
        if (pattern == kAllAtOnce)
        {
            std::string out(count * 1000, '\0');
            uint64_t got = 77;
            EXPECT_TRUE(reader->Read(0, out.size(), &out[0], &got));
            // One large read stops at the first incomplete block: with 45 blocks available it
            // succeeds with 45000 of the 60000 bytes.
            EXPECT_EQ(available * 1000, got);
            EXPECT_EQ(content.substr(0, available * 1000), out.substr(0, got));
            return;
        }
        for (size_t i = 0; i < count; ++i)
        {
            size_t block = pattern == kWholeDescending ? count - 1 - i : i;
            // The partial pattern takes bytes 100 to 899 of a block, so neither of its edges is a
            // block edge. For block 2 that is 800 bytes from position 2100.
            uint64_t position = block * 1000 + (pattern == kPartAscending ? 100 : 0);
            uint64_t size = pattern == kPartAscending ? 800 : 1000;
            std::string out(size, '\0');
            uint64_t got = 77;
            EXPECT_TRUE(reader->Read(position, size, &out[0], &got)) << "pattern " << pattern << " block " << block;
            // A block that is cut or missing still counts as a successful read, with 0 bytes. The
            // start lies inside the archive's data, unlike a read from 60000, which would fail.
            EXPECT_EQ(block < available ? size : 0u, got) << "pattern " << pattern << " block " << block;
            if (block < available)
            {
                EXPECT_EQ(content.substr(position, size), out) << "pattern " << pattern << " block " << block;
            }
        }
    };
    // Ascending order comes again at the end, after the partial reads have filled the cache, to
    // check whole reads against blocks that may be cached by then.
    for (Pattern pattern : { kWholeAscending, kWholeDescending, kPartAscending, kAllAtOnce, kWholeAscending })
        check(pattern, 60);
    reader->CloseFile();

    // Cut inside block 45's stored bytes: the blocks before it are still read whole, in any order,
    // and nothing of it or after it (bytes read before the file was closed are not used again).
    const uint64_t cutBlock = 45;
    // The extra 1 leaves a single byte of block 45 in the file, so that block is present but
    // incomplete.
    uint64_t cut = reader->GetDataOffset() + 1;
    for (uint64_t i = 0; i < cutBlock; ++i)
        cut += reader->GetBlockTable().blocks[i].compressedSize;
    // Taken after CloseFile and before the cut; the check on the next line makes sure that the
    // computed end of the data lies within the file.
    const std::string bytes = ReadWholeFile(path);
    ASSERT_LE(dataEnd, bytes.size());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(cut));
    ASSERT_TRUE(reader->OpenFile());
    // Descending order goes first, so the reopened file is met at its missing end before a good
    // block has been read.
    for (Pattern pattern : { kWholeDescending, kWholeAscending, kPartAscending, kAllAtOnce })
        check(pattern, cutBlock);
    reader->CloseFile();
}

// Four threads share one reader, and with it whatever it keeps from reading ahead. A thread that
// was handed bytes fetched for another thread's position would show up as a mismatch.
TEST(ArchiveStorageReader, TwoThreadsReadingBlocksInOrderEachGetTheirOwnBytes)
{
    ScratchFolder folder;
    std::string path = folder / "threads";
    std::vector<TestMember> members = { { "all", PatternBytes(80000, 8, 5), 0 } };
    TestArchiveOptions options;
    options.chunkSize = 1000;
    ASSERT_TRUE(CreateTestArchive(path, members, options));
    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    ASSERT_EQ(80u, reader->GetBlockTable().blocks.size());

    // Each thread walks its own run of whole blocks, from a different start, three times over.
    EXPECT_EQ(0, ConcurrentReadMismatches(*reader, members[0].content, 4, 3 * 80, [](int t, int i) {
                  // Thread t starts at block t * 20 and wraps at 80: thread 3 reads blocks 60 to
                  // 79, then 0 to 59. Each position is a multiple of 1000 and each read is 1000
                  // bytes long, which makes every read a whole block.
                  return static_cast<uint64_t>((t * 20 + i % 80) % 80) * 1000;
              }));
    EXPECT_EQ(0u, reader->GetCachedBlockCount()) << "whole-block reads keep nothing in the cache";
    reader->CloseFile();
}

// Equal sizes outrank the compression type in the block's flags. Passing these bytes to the LZ4
// decoder would not give the text back.
TEST(ArchiveStorageReader, ABlockWithEqualSizesIsReadAsStoredBytes)
{
    // A block archive written by hand: one block flagged LZ4 whose two sizes are equal.
    std::string data = "stored bytes, whatever the type says";
    BigEndianWriter table;
    // The block table is 16 bytes, a block count, then two 4-byte sizes and 2 bytes of flags for
    // each block. The directory follows it directly: a node count, then offset, size, flags and
    // path for each node.
    table.Raw(std::string(16, '\0')).U32(1).U32(uint32_t(data.size())).U32(uint32_t(data.size())).U16(kCompressionLz4);
    table.U32(1).U64(0).U64(data.size()).U32(0).Str("file");
    BigEndianWriter archive;
    archive.Str("QorvaFS").U32(6).Str("5.x.x").Str("1.0.0f1");
    // 46 bytes of header, 59 of tables and 36 of data make 141; the header has to state the size
    // of the whole archive.
    uint64_t size = 46 + table.Size() + data.size();
    // Both table sizes are the same because the table is written uncompressed. Flags 0x40 announce
    // the directory and, without 0x80, put the table straight after the header.
    archive.U64(size).U32(uint32_t(table.Size())).U32(uint32_t(table.Size())).U32(0x40);
    ScratchFolder folder;
    WriteWholeFile(folder / "equal", archive.Bytes() + table.Bytes() + data);

    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive((folder / "equal").c_str(), 0));
    std::string content;
    ASSERT_TRUE(ReadNode(*reader, reader->GetNodes()[0], content));
    EXPECT_EQ(data, content);
    reader->CloseFile();
}

// With flags of 0 there is no directory to wait for, so the directory counts as loaded from the
// start. Callers can then tell this archive from a web archive whose directory is still to come.
TEST(ArchiveStorageReader, AnArchiveWithoutDirectoryFlagHasNoNodesAndCountsAsLoaded)
{
    BigEndianWriter table;
    table.Raw(std::string(16, '\0')).U32(0);
    BigEndianWriter archive;
    // The table is 16 bytes and a block count of 0, thus 20 bytes, and the archive ends right
    // behind it at 66. Version 3 is accepted here as well as version 6.
    archive.Str("QorvaFS").U32(3).Str("5.x.x").Str("1.0.0f1").U64(46 + 20).U32(20).U32(20).U32(0);
    ScratchFolder folder;
    WriteWholeFile(folder / "nodir", archive.Bytes() + table.Bytes());
    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive((folder / "nodir").c_str(), 0));
    EXPECT_TRUE(reader->IsDirectoryLoaded());
    EXPECT_TRUE(reader->GetNodes().empty());
    char byte;
    uint64_t got;
    EXPECT_FALSE(reader->Read(0, 1, &byte, &got)) << "no blocks, nothing to read";
    reader->CloseFile();
}

// Each case damages one header field of a good archive. All but one answer -1 and log the header
// error; a size of 0 with the table at the end answers 1 and logs no such error.
TEST(ArchiveStorageReader, RefusesUnsupportedHeadersWithAClearError)
{
    ScratchFolder folder;
    std::string good = folder / "good";
    ASSERT_TRUE(CreateTestArchive(good, DefaultMembers(), TestArchiveOptions()));
    std::string bytes = ReadWholeFile(good);
    // Header of "QorvaFS": signature 8, version at 8, strings to 26, size 26..34, table sizes 34..42.
    struct Case
    {
        // The patches give explicit lengths because they contain NUL bytes, which would otherwise
        // end the string early. The signature patch covers 7 bytes and leaves the NUL after it in
        // place.
        const char* what;
        size_t at;
        std::string patch;
        int code;
    } cases[] = {
        { "version 7", 8, std::string("\0\0\0\x07", 4), -1 },
        { "uncompressed table smaller than compressed", 38, std::string("\0\0\0\x01", 4), -1 },
        { "unknown signature", 0, "QorvaXY", -1 },
        { "table at the end with size 0", 26, std::string(8, '\0'), 1 },
        { "table at the end past the archive", 26, std::string("\0\0\0\0\0\0\0\x01", 8), -1 },
    };
    for (const Case& c : cases)
    {
        // Every case starts again from the unchanged bytes, so the patches do not add up although
        // the same path is written each time.
        std::string patched = bytes;
        patched.replace(c.at, c.patch.size(), c.patch);
        std::string path = folder / "patched";
        WriteWholeFile(path, patched);
        // Created anew for each case, so that a message logged for one case cannot satisfy the
        // check of the next.
        LoggedErrors errors;
        ReaderHandle reader;
        EXPECT_EQ(c.code, reader->OpenArchive(path.c_str(), 0)) << c.what;
        EXPECT_EQ(c.code == -1, errors.Contains("Unable to read header from archive file: " + path)) << c.what;
    }
    LoggedErrors errors;
    ReaderHandle missing;
    EXPECT_EQ(-1, missing->OpenArchive((folder / "absent").c_str(), 0));
    EXPECT_TRUE(errors.Contains("Unable to open archive file: " + (folder / "absent")));
}

// "QorvaWeb" can also stand in front of a block archive, and the reader then reports the signature
// as "QorvaFS". The test swaps the 8-byte signature for the 9-byte one and leaves everything
// behind it unchanged.
TEST(ArchiveStorageReader, ReadsABlockArchiveUnderTheWebSignature)
{
    ScratchFolder folder;
    std::string path = folder / "fs";
    std::vector<TestMember> members = DefaultMembers();
    ASSERT_TRUE(CreateTestArchive(path, members, TestArchiveOptions()));
    std::string bytes = ReadWholeFile(path);
    ASSERT_EQ(std::string("QorvaFS\0", 8), bytes.substr(0, 8));
    // One byte longer: the block table at the end moves with the archive's size.
    std::string web = std::string("QorvaWeb\0", 9) + bytes.substr(8);
    // The size field moves from byte 26 to 27 with the longer signature. It must grow by 1,
    // because the table is located back from the archive's end and would otherwise be looked for
    // one byte too early.
    uint64_t size = 0;
    // Joins the bytes from the high end down. The cast to uint8_t matters where char is signed: a
    // byte such as 0x80 would otherwise set all the higher bits.
    for (int i = 0; i < 8; ++i)
        size = (size << 8) | uint8_t(web[27 + i]);
    BigEndianWriter grown;
    grown.U64(size + 1);
    web.replace(27, 8, grown.Bytes());
    WriteWholeFile(path, web);

    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    EXPECT_EQ("QorvaFS", reader->GetHeader().signature);
    std::string content;
    ASSERT_TRUE(ReadNode(*reader, *FindNode(*reader, "level0"), content));
    EXPECT_EQ(members[1].content, content);
    reader->CloseFile();
}

// Raw archives know their directory when they are opened. In a web archive the directory is inside
// the streamed compressed data, so the reader collects it from the bytes that ordinary reads
// deliver, starting at 0.
TEST(ArchiveStorageReader, ReadsTheLegacyArchivesMadeWithXz)
{
    std::string numbers = ReadWholeFile(TestDataPath("numbers.txt"));
    std::string readme;
    for (int i = 0; i < 50; ++i)
        readme += "legacy archive member\n";

    // The raw kind at offset 0 and at an offset of 100 bytes inside its file.
    ScratchFolder folder;
    std::string raw = ReadWholeFile(TestDataPath("legacy.qorvaraw"));
    // The leading 100 bytes are not part of the archive, so the reader must add the offset given
    // to OpenArchive to every position it takes from the archive.
    WriteWholeFile(folder / "offset.raw", std::string(100, '#') + raw);
    struct Case
    {
        std::string path;
        uint64_t offset;
        bool directoryAtOpen;
    } cases[] = {
        { TestDataPath("legacy.qorvaraw"), 0, true },
        { folder / "offset.raw", 100, true },
        { TestDataPath("legacy.qorvaweb"), 0, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ReaderHandle reader;
        ASSERT_EQ(0, reader->OpenArchive(c.path.c_str(), c.offset));
        EXPECT_EQ(c.directoryAtOpen, reader->IsDirectoryLoaded());
        EXPECT_EQ(c.directoryAtOpen, !reader->HasStreamedCompressedBlock());
        if (!c.directoryAtOpen)
        {
            // The web archive's directory appears once a read from 0 has passed its bytes.
            char head[16];
            // The reads below run in a fixed order: 0..8 starts the collection, 100..108 leaves a
            // gap, 4..8 brings nothing new, and 8..16 joins on to make 16 bytes.
            uint64_t got = 0;
            ASSERT_TRUE(reader->Read(0, 8, head, &got));
            EXPECT_FALSE(reader->IsDirectoryLoaded());
            ASSERT_TRUE(reader->Read(100, 8, head, &got));
            ASSERT_TRUE(reader->Read(4, 4, head, &got));
            EXPECT_FALSE(reader->IsDirectoryLoaded()) << "a gap, or bytes already collected, add nothing";
            ASSERT_TRUE(reader->Read(8, 8, head, &got));
            EXPECT_FALSE(reader->IsDirectoryLoaded()) << "16 bytes do not hold the directory yet";
            std::string start(200, '\0');
            // Starts again at 0 but reaches past the 16 collected bytes, so the new part continues
            // them to 200, which is enough for the directory.
            ASSERT_TRUE(reader->Read(0, start.size(), &start[0], &got));
            EXPECT_TRUE(reader->IsDirectoryLoaded()) << "an overlapping read continues the collected bytes";
        }
        ASSERT_EQ(2u, reader->GetNodes().size());
        // Looked up after the web archive's directory has appeared; before that its node list
        // could not answer for these names.
        const ArchiveNode* level = FindNode(*reader, "level0");
        const ArchiveNode* text = FindNode(*reader, "readme.txt");
        ASSERT_TRUE(level && text);
        EXPECT_EQ(uint32_t(kNodeSerializedFile), level->flags);
        EXPECT_EQ(0u, text->flags);
        std::string content;
        ASSERT_TRUE(ReadNode(*reader, *level, content));
        EXPECT_EQ(numbers.substr(0, 40000), content);
        ASSERT_TRUE(ReadNode(*reader, *text, content));
        EXPECT_EQ(readme, content);
        // Reading the streamed block backwards restarts its decoding.
        ASSERT_TRUE(ReadNode(*reader, *level, content));
        EXPECT_EQ(numbers.substr(0, 40000), content);
        reader->CloseFile();
    }
}

// The archive comes from MakeIndexedArchive, whose trailer and tables differ from a block
// archive's. Once opened, it is read through the same header, block table and nodes as the other
// kinds.
TEST(ArchiveStorageReader, ReadsIndexedArchivesOfVersion5Only)
{
    std::vector<TestMember> members = DefaultMembers();
    ScratchFolder folder;
    WriteWholeFile(folder / "v5", MakeIndexedArchive(members, 5, 50000));
    WriteWholeFile(folder / "v4", MakeIndexedArchive(members, 4, 50000));

    ReaderHandle reader;
    ASSERT_EQ(0, reader->OpenArchive((folder / "v5").c_str(), 0));
    EXPECT_EQ(0x40u, reader->GetHeader().flags);
    // 270020 bytes in blocks of 50000 make five full blocks and one of 20020. "level0" starts at
    // 200000, on a block edge, and runs into that last block.
    EXPECT_EQ(6u, reader->GetBlockTable().blocks.size());
    for (const TestMember& member : members)
    {
        std::string content;
        ASSERT_TRUE(ReadNode(*reader, *FindNode(*reader, member.path), content));
        EXPECT_EQ(member.content, content) << member.path;
    }
    reader->CloseFile();

    // The two files differ in the trailer's version number alone, so the refusal can be put down
    // to that number.
    LoggedErrors errors;
    ReaderHandle refused;
    EXPECT_EQ(-1, refused->OpenArchive((folder / "v4").c_str(), 0));
    EXPECT_TRUE(errors.Contains("Unable to read header from archive file: "));
}

// The NUL belongs to the signature: "QorvaFS" without it is refused, and so are a shorter and a
// longer name that end in one.
TEST(ArchiveStorageReader, RecognisesArchiveSignatures)
{
    struct Case
    {
        std::string bytes;
        bool archive;
    } cases[] = {
        { std::string("QorvaFS\0rest", 12), true }, { std::string("QorvaWeb\0", 9), true },
        { std::string("QorvaRaw\0", 9), true }, { std::string("QorvaArchive\0", 13), true },
        { std::string("QorvaF\0", 7), false }, { std::string("QorvaFSX\0", 9), false }, { "QorvaFS", false },
    };
    for (const Case& c : cases)
    {
        FileSystemEntry entry;
        // CreateMemoryEntry is given a writable pointer, which the case's const string cannot
        // supply. The copy has to stay alive while the accessor reads from it.
        std::string copy = c.bytes;
        CreateMemoryEntry(entry, kMemTempAlloc, kFilePermissionRead, &copy[0], copy.size(), false);
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFilePermissionRead));
        EXPECT_EQ(c.archive, ArchiveStorageReader::IsArchiveSignature(accessor)) << c.bytes;
    }
}

namespace
{
// Text-like bytes that LZ4 shrinks to about a third, as serialized engine data.
std::string TextLines(size_t size)
{
    std::string text;
    // A fixed start value gives the same text in every run. The first step yields 1103527590, and
    // so the line "m_Field338: 27590"; the unsigned arithmetic wraps by definition.
    uint32_t state = 1;
    while (text.size() < size)
    {
        state = state * 1103515245u + 12345u;
        text += "m_Field" + std::to_string((state >> 16) % 500) + ": " + std::to_string(state % 100000) + "\n";
    }
    // The loop ends after a whole line and may overshoot, so the text is cut to the exact size,
    // often in the middle of a line.
    text.resize(size);
    return text;
}

// The local handler answering with the largest size it has seen, as a file system that keeps a
// file's attributes for a while does: a file cut short still looks whole to a reader's size check.
class StaleSizeFileSystem : public PosixLocalFileSystem
{
public:
    const char* GetName() const override { return "StaleSize"; }
    // Claims files by a part of their path, so a test chooses this handler through the file's name
    // while other files keep their usual one.
    bool ClaimsPath(const char* path) override { return strstr(path, "stale-size") != NULL; }
    uint64_t Size(FileSystemEntry& entry) override
    {
        m_Largest = std::max(m_Largest, PosixLocalFileSystem::Size(entry));
        return m_Largest;
    }

private:
    // One maximum for all the paths this handler claims, and it does not go down. The cases using
    // it run from compressed to stored archives, thus from smaller files to larger ones.
    uint64_t m_Largest = 0;
};
}

namespace
{
// The local handler cutting its file to `cutTo` bytes at the first size it is asked for once armed,
// answering the size from before the cut: the file is cut right after a reader checked its size,
// while the reader's read runs.
class CutAfterSizeFileSystem : public PosixLocalFileSystem
{
public:
    // Use it in this order: mount it, open the archive, call Arm, then read. Any size query after
    // Arm triggers the cut, so arming before the archive is open would cut the file too soon.
    const char* GetName() const override { return "CutAfterSize"; }
    bool ClaimsPath(const char* path) override { return strstr(path, "cut-after-size") != NULL; }
    uint64_t Size(FileSystemEntry& entry) override
    {
        // Taken before the cut, because the caller has to be told the old length while the file
        // already has the new one.
        const uint64_t size = PosixLocalFileSystem::Size(entry);
        if (m_CutTo >= 0)
        {
            // Just the cuts that worked are counted, which lets a test prove that the file really
            // changed during its read.
            m_Cuts += truncate(entry.path, off_t(m_CutTo)) == 0 ? 1 : 0;
            // Disarms the handler, so the next query reports the real, shorter size. The reader's
            // second check depends on that.
            m_CutTo = -1;
        }
        return size;
    }
    void Arm(int64_t cutTo) { m_CutTo = cutTo; }
    int Cuts() const { return m_Cuts; }

private:
    // Negative means not armed; 0 would be a valid length to cut to.
    int64_t m_CutTo = -1;
    int m_Cuts = 0;
};
}

// The system raises a signal when a mapped page has no file behind it. The guard turns that into a
// false result for the one copy, without harming the process or the copies after it.
TEST(MappedFile, AReadOfPagesTheFileNoLongerHasFailsAndTheRestStillRead)
{
    ScratchFolder folder;
    const std::string path = folder / "mapped";
    const size_t kPage = 4096;
    const std::string content = PatternBytes(5 * kPage, 3);
    WriteWholeFile(path, content);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kFilePermissionRead));
    const void* data = NULL;
    uint64_t size = 0;
    ASSERT_TRUE(accessor.MapForReading(&data, &size));
    ASSERT_EQ(content.size(), size);
    const char* mapped = static_cast<const char*>(data);
    std::string out(kPage, '\0');
    auto copyPage = [&](size_t page) {
        // The guard is told the whole range that was mapped, 20480 bytes, and keeps that range
        // after the cut, because the missing pages still belong to the mapping.
        return CallGuardingMappedRead(mapped, size, [&] { memcpy(&out[0], mapped + page * kPage, kPage); });
    };
    EXPECT_TRUE(copyPage(4));
    EXPECT_EQ(content.substr(4 * kPage, kPage), out);
    // Cut to a page and a half while mapped: pages wholly past the end fault, the first still reads.
    ASSERT_EQ(0, truncate(path.c_str(), off_t(kPage + kPage / 2)));
    // The new length is 6144 bytes. Pages 2, 3 and 4 start at 8192 or later and are gone entirely;
    // page 1 is still half backed by the file and is left out here.
    for (size_t page : {2u, 3u, 4u})
        EXPECT_FALSE(copyPage(page)) << "page " << page;
    EXPECT_TRUE(copyPage(0));
    EXPECT_EQ(content.substr(0, kPage), out);
    EXPECT_TRUE(copyPage(0)) << "a fault leaves later guarded reads working";
    // Unmapped with the size that MapForReading returned, not with the file's present length.
    accessor.UnmapForReading(data, size);
    accessor.Close();

    FileSystemEntry memoryEntry;
    char bytes[16] = {};
    CreateMemoryEntry(memoryEntry, kMemTempAlloc, kFilePermissionRead, bytes, sizeof(bytes), false);
    FileAccessor memory;
    ASSERT_TRUE(memory.Open(memoryEntry, kFilePermissionRead));
    EXPECT_FALSE(memory.MapForReading(&data, &size)) << "only local files are mapped";
    // data still held the address of the earlier mapping, so this shows that a refused call resets
    // it.
    EXPECT_EQ(NULL, data);
}

// The size check and the guard cover different moments. With the true size the reader sees the end
// and delivers nothing; with a stale size it goes on to the missing pages, and the guard reports
// the failure.
TEST(ArchiveStorageReader, AFileCutShortWhileMappedFailsTheReadWithAnErrorNotACrash)
{
    // Four blocks of 128 KiB, mapped when the reader opens the file; the file is then cut inside
    // the first block's stored bytes. Where the file's size still shows the old end the read
    // touches the missing pages: it fails with the reader's error, and later reads go to the file.
    StaleSizeFileSystem staleSize;
    // Mounted before any archive is opened, since the handler has to be there when the path is
    // looked up.
    ASSERT_TRUE(GetFileSystem().Mount(&staleSize));
    struct Case
    {
        const char* name;
        bool staleSize;
        int compressionType;
        uint64_t position, size; // the read after the cut
    };
    const uint64_t kBlock = 131072;
    const Case cases[] = {
        { "whole lz4 block, stale size", true, kCompressionLz4, 2 * kBlock, kBlock },
        { "part of an lz4 block, stale size", true, kCompressionLz4, 2 * kBlock + 100, 1000 },
        { "stored bytes, stale size", true, kCompressionNone, 2 * kBlock, kBlock },
        { "whole lz4 block, true size", false, kCompressionLz4, 2 * kBlock, kBlock },
        { "stored bytes, true size", false, kCompressionNone, 2 * kBlock, kBlock },
    };
    const std::vector<TestMember> members = { { "all", TextLines(4 * kBlock), 0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // The name decides which handler serves the file: just the first one contains the text
        // that StaleSizeFileSystem claims.
        const std::string path = folder / (c.staleSize ? "stale-size.qorva3d" : "true-size.qorva3d");
        TestArchiveOptions options;
        options.compressionType = c.compressionType;
        options.chunkSize = kBlock;
        ASSERT_TRUE(CreateTestArchive(path, members, options));
        ReaderHandle reader;
        ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
        ASSERT_EQ(4u, reader->GetBlockTable().blocks.size());
        // Blocks 0 and 1 are each longer than three pages, so block 2 starts more than 24576 bytes
        // after the data offset. The cut comes 100 bytes after that offset, so the read meets
        // pages that are wholly gone.
        for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
            ASSERT_GT(block.compressedSize, 3 * 4096u);
        std::string out(kBlock, '\0');
        uint64_t got = 0;
        // Shows that the archive reads correctly before the cut. It uses block 1, so block 2 is
        // still unread and cannot be answered from memory afterwards.
        ASSERT_TRUE(reader->Read(kBlock, kBlock, &out[0], &got));
        ASSERT_EQ(members[0].content.substr(kBlock, kBlock), out);

        ASSERT_EQ(0, truncate(path.c_str(), off_t(reader->GetDataOffset() + 100)));
        LoggedErrors errors;
        got = 77;
        const bool read = reader->Read(c.position, c.size, &out[0], &got);
        if (c.staleSize)
        {
            EXPECT_FALSE(read);
            EXPECT_TRUE(errors.Contains("Archive file was cut short while it was read: " + path));
        }
        else
        {
            EXPECT_TRUE(read) << "the size check finds the end first: a short file reads nothing";
            EXPECT_EQ(0u, got);
            EXPECT_TRUE(errors.Errors().empty());
        }
        // The second read gives the same answer in all the cases: after a failed mapped read the
        // reader takes bytes from the file, which has none at this position.
        got = 77;
        EXPECT_TRUE(reader->Read(c.position, c.size, &out[0], &got)) << "from the file now: nothing past its end";
        EXPECT_EQ(0u, got);
        reader->CloseFile();
    }
    // The handler lives on this test's stack and has to be unmounted before the function returns.
    GetFileSystem().Unmount(&staleSize);
}

// Neither the first size check nor the guard can notice this cut: the check ran before it, and no
// page faults. Comparing the size again after the bytes were taken is what keeps zeros from being
// returned as data.
TEST(ArchiveStorageReader, AFileCutInsideTheLastPageOfARunningReadFailsTheReadWithAnError)
{
    // The cut falls inside the last page of the read's stored bytes, after the reader checked the
    // file's size: that page stays mapped and reads as zeros past the new end, without a fault.
    // The reader checks the size again when the read ends and fails it with its error.
    CutAfterSizeFileSystem cutter;
    ASSERT_TRUE(GetFileSystem().Mount(&cutter));
    struct Case
    {
        const char* name;
        int compressionType;
        bool lastByte;  // the cut falls one byte before the end of block 2's stored bytes, else midway into their last page
    };
    const uint64_t kBlock = 131072;
    const Case cases[] = {
        {"stored bytes, cut midway into the read's last page", kCompressionNone, false},
        {"stored bytes, cut one byte before the read's end", kCompressionNone, true},
        {"whole lz4 block, cut midway into its last page", kCompressionLz4, false},
        {"whole lz4 block, cut one byte before its end", kCompressionLz4, true},
    };
    const std::vector<TestMember> members = {{"all", TextLines(4 * kBlock), 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = folder / "cut-after-size.qorva3d";
        TestArchiveOptions options;
        options.compressionType = c.compressionType;
        options.chunkSize = kBlock;
        ASSERT_TRUE(CreateTestArchive(path, members, options));
        ReaderHandle reader;
        ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
        ASSERT_EQ(4u, reader->GetBlockTable().blocks.size());
        const ArchiveBlock& block = reader->GetBlockTable().blocks[2];
        uint64_t blockStart = 0;
        for (uint32_t i = 0; i < 2; ++i)
            blockStart += reader->GetBlockTable().blocks[i].compressedSize;
        // Where block 2 ends in the file: the data offset, plus the stored sizes of blocks 0 and
        // 1, plus its own. Block 2 is the one read below.
        const uint64_t end = reader->GetDataOffset() + blockStart + block.compressedSize;
        // The last stored byte is at end - 1, so its page is used even if end falls on a page
        // edge. With end = 10000 the page starts at 8192, and the cut is at 9999 or at 8192 + 904
        // = 9096.
        const uint64_t lastPage = (end - 1) / 4096 * 4096;
        const uint64_t cut = c.lastByte ? end - 1 : lastPage + std::max<uint64_t>(1, (end - lastPage) / 2);
        // Inside a page: the page holding the cut is still backed by the file.
        ASSERT_NE(0u, cut % 4096);
        // Both checks guard the setup: a cut on a page edge or in an earlier page would take a
        // whole page away, and the read would fault instead of seeing zeros.
        ASSERT_EQ(cut / 4096, (end - 1) / 4096) << "the read's last page is the cut's page";

        std::string out(kBlock, '\1');
        uint64_t got = 77;
        LoggedErrors errors;
        // One handler serves all the cases, so its count keeps rising and has to be compared with
        // the value before this read.
        const int cutsBefore = cutter.Cuts();
        // Armed after OpenArchive, so that the reader's own size check at the start of the read is
        // the query that cuts the file.
        cutter.Arm(int64_t(cut));
        const bool read = reader->Read(2 * kBlock, kBlock, &out[0], &got);
        ASSERT_EQ(cutsBefore + 1, cutter.Cuts()) << "cut during the read";
        // The error is the read's answer, not a block whose tail is zeros.
        EXPECT_FALSE(read);
        // Leaves open how many bytes are reported, but a failed read must not claim the full
        // block.
        EXPECT_NE(kBlock, got);
        EXPECT_TRUE(errors.Contains("Archive file was cut short while it was read: " + path));
        reader->CloseFile();
    }
    GetFileSystem().Unmount(&cutter);
}
