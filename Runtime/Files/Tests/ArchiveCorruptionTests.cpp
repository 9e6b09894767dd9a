// Archives cut short or damaged: every one is refused or read partially with a clear error, and
// nothing reads or allocates beyond what the file holds. Listed for AddressSanitizer runs.
#include "ArchiveFuzzing.h"
#include "ArchiveTestSupport.h"

#include <fstream>
#include <iterator>

namespace
{
std::vector<std::pair<std::string, std::string>> SampleArchives()
{
    std::vector<std::pair<std::string, std::string>> samples;
    ScratchFolder folder;
    std::vector<TestMember> members = {
        { "globalgamemanagers", PatternBytes(5000, 1, 8), kNodeSerializedFile },
        { "level0", PatternBytes(3000, 2, 200), kNodeSerializedFile },
        { "d/x", "text", 0 },
    };
    TestArchiveOptions direct, temporary, stored;
    direct.chunkSize = 2048;
    temporary.throughTemporaryFile = true;
    temporary.chunkSize = 3000;
    stored.compressionType = kCompressionNone;
    stored.chunkSize = 4096;
    const std::pair<const char*, TestArchiveOptions> kinds[] = { { "direct lz4", direct }, { "temporary lz4", temporary }, { "stored", stored } };
    for (const auto& kind : kinds)
    {
        std::string path = folder / "sample";
        EXPECT_TRUE(CreateTestArchive(path, members, kind.second));
        samples.emplace_back(kind.first, ReadWholeFile(path));
    }
    samples.emplace_back("indexed", MakeIndexedArchive(members, 5, 2500));
    samples.emplace_back("legacy web", ReadWholeFile(TestDataPath("legacy.qorvaweb")));
    samples.emplace_back("legacy raw", ReadWholeFile(TestDataPath("legacy.qorvaraw")));
    return samples;
}

ArchiveProbeResult Probe(const std::string& bytes)
{
    return ProbeArchiveBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
}

TEST(ArchiveCorruption, EveryTruncationIsRefusedOrReadOnlyInPart)
{
    for (const auto& sample : SampleArchives())
    {
        SCOPED_TRACE(sample.first);
        ArchiveProbeResult whole = Probe(sample.second);
        ASSERT_EQ(0, whole.openCode);
        ASSERT_GT(whole.nodes, 0u);
        ASSERT_EQ(whole.nodes, whole.nodesRead);
        // Every cut inside the headers and tables (the first 512 bytes) and near the end; a stride
        // through the data between (the archive fuzzer tries the other lengths).
        size_t step = sample.second.size() > 20000 ? 61 : sample.second.size() > 4000 ? 7 : 3;
        // An LZMA stream's end mark (its last bytes) is not needed once every byte is decoded.
        size_t needed = sample.first == "legacy web" ? sample.second.size() - 8 : sample.second.size();
        for (size_t length = 0; length < needed; length += (length < 512 || length + 64 >= needed) ? 1 : step)
        {
            ArchiveProbeResult cut = Probe(sample.second.substr(0, length));
            // A cut archive never reads completely: its header, tables or data are missing.
            bool complete = cut.openCode == 0 && cut.nodes == whole.nodes && cut.nodesRead == whole.nodes;
            EXPECT_FALSE(complete) << "cut to " << length << " bytes";
        }
    }
}

TEST(ArchiveCorruption, RandomByteDamageNeverCrashes)
{
    uint32_t state = 12345;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int opened = 0, probes = 0;
    for (const auto& sample : SampleArchives())
    {
        for (int round = 0; round < 300; ++round)
        {
            std::string damaged = sample.second;
            int flips = 1 + next() % 4;
            for (int f = 0; f < flips; ++f)
            {
                // Damage the first 200 bytes (headers and tables) most of the time.
                size_t at = (next() % 4 ? next() % std::min<size_t>(200, damaged.size()) : next() % damaged.size());
                damaged[at] = static_cast<char>(next());
            }
            ArchiveProbeResult result = Probe(damaged);
            opened += result.openCode == 0;
            ++probes;
        }
    }
    EXPECT_EQ(6 * 300, probes);
    EXPECT_GT(opened, 0) << "some damage leaves the archive readable";
}

TEST(ArchiveCorruption, HostileCountsAndSizesAreRefusedBeforeAnythingIsAllocated)
{
    // A small block archive whose fields are then set to hostile values.
    auto archive = [](uint32_t blockCount, uint32_t uncompressed, uint32_t compressed, uint16_t flags, uint32_t nodeCount, uint64_t nodeOffset, uint64_t nodeSize) {
        BigEndianWriter table;
        table.Raw(std::string(16, '\0')).U32(blockCount).U32(uncompressed).U32(compressed).U16(flags);
        table.U32(nodeCount).U64(nodeOffset).U64(nodeSize).U32(0).Str("node");
        BigEndianWriter head;
        head.Str("QorvaFS").U32(6).Str("5.x.x").Str("1.0.0f1").U64(46 + table.Size() + 64).U32(uint32_t(table.Size())).U32(uint32_t(table.Size())).U32(0x40);
        return head.Bytes() + table.Bytes() + std::string(64, 'd');
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        int openCode;
    } cases[] = {
        { "block count of four billion", archive(0xFFFFFFFFu, 64, 64, 0, 1, 0, 1), 1 },
        { "node count of four billion", archive(1, 64, 64, 0, 0xFFFFFFFFu, 0, 1), 1 },
        { "node past the data", archive(1, 64, 64, 0, 1, 60, 10), -1 },
        { "node size wrapping around", archive(1, 64, 64, 0, 1, 8, ~uint64_t(0)), -1 },
        { "whole LZ4 block of 4 GiB", archive(1, 0xFFFFFFFFu, 64, kCompressionLz4, 1, 0, 1), -1 },
    };
    for (const Case& c : cases)
    {
        LoggedErrors errors;
        ArchiveProbeResult result = Probe(c.bytes);
        EXPECT_EQ(c.openCode, result.openCode) << c.what;
        if (c.openCode == -1)
        {
            EXPECT_TRUE(errors.Contains("Unable to read header from archive file: ")) << c.what;
        }
    }
    // A compressed block claiming far more than LZ4 can expand to opens, and then fails to read.
    ArchiveProbeResult ratio = Probe(archive(1, 100000000, 64, kCompressionLz4, 1, 0, 100));
    EXPECT_EQ(0, ratio.openCode);
    EXPECT_EQ(0u, ratio.nodesRead);
}

// Archives that once made the reader hand a null pointer to memcpy or to pointer arithmetic (the
// LZMA adapter of a legacy web archive, the memory buffer of a block archive). Each is read to a
// clean end; they stay in the archive fuzz corpus as regression inputs.
TEST(ArchiveCorruption, RecordedFuzzInputsEndCleanly)
{
    const char* const inputs[] = {"arc_lzma_null_plus_zero.bin", "arc_memorybuffer_memcpy_null.bin"};
    for (const char* name : inputs)
    {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Files/Tests/Data/Fuzz/archive/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        const ArchiveProbeResult result = Probe(bytes);
        // Opened or refused; an opened one reads at most its listed nodes.
        EXPECT_LE(result.nodesRead, result.nodes);
        if (result.openCode != 0)
        {
            EXPECT_EQ(0u, result.nodes);
        }
    }
}
