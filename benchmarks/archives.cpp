// Reading the files of an LZ4-compressed block archive through the engine's archive reader,
// against the lz4 library alone decompressing the same blocks from memory. The anchor's counter
// throughput_ratio is the reader's throughput over its own.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"

#include "Files/Archive/ArchiveStorageCreator.h"
#include "Files/Archive/ArchiveStorageReader.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstdio>
#include <fstream>
#include <lz4.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const size_t kFileCount = 64;
const size_t kFileSize = 128 * 1024;   // 8 MiB of member files
// Equal to kFileSize (128 * 1024 = 131072), so file i is exactly block i and reading it needs one
// whole block. Changing one of the two alone breaks that match, and the reader and the anchor may
// no longer decode the same amount.
const uint64_t kChunkSize = 131072;

struct ArchiveFixture
{
    std::string path;
    std::string bytes;
    std::vector<std::pair<uint64_t, uint64_t>> files; // offset, size

    ArchiveFixture()
    {
        InitializeMemoryManager();
        path = "/tmp/qorva_bench_archive_" + std::to_string(getpid()) + ".qorva3d";
        // Text-like content: compresses about as well as serialized engine data.
        std::string content;
        // A fixed seed gives the same content on every run. The first step wraps to 1103527590,
        // whose upper half is 16838, so the first line is "m_Field338: 27590".
        uint32_t state = 1;
        while (content.size() < kFileCount * kFileSize)
        {
            state = state * 1103515245u + 12345u;
            content += "m_Field" + std::to_string((state >> 16) % 500) + ": " + std::to_string(state % 100000) + "\n";
        }
        // The last line usually runs past the target; cutting to 64 * 131072 = 8388608 bytes makes
        // the last file's range end exactly where the data ends.
        content.resize(kFileCount * kFileSize);
        ArchiveStorageCreator creator;
        creator.Begin(path.c_str(), false);
        creator.BeginChunkedBlocks(kCompressionLz4, 1, kChunkSize);
        creator.AddData(content.data(), content.size());
        for (size_t i = 0; i < kFileCount; ++i)
        {
            creator.AddNode(("file" + std::to_string(i)).c_str(), 0, i * kFileSize, kFileSize);
            files.emplace_back(i * kFileSize, kFileSize);
        }
        uint32_t crc;
        creator.Finish(&crc);
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        // Holds the whole file, header included, so the anchor can index it with absolute file
        // positions.
        bytes = all.str();
    }
    ~ArchiveFixture() { unlink(path.c_str()); }
};

// Built on first use, before either benchmark starts its clock, and shared by both. The archive is
// deleted when the static is destroyed at exit.
ArchiveFixture& Fixture()
{
    static ArchiveFixture fixture;
    return fixture;
}
}

static void BM_ArchiveReaderReadsEveryFile(benchmark::State& state)
{
    ArchiveFixture& fixture = Fixture();
    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->OpenArchive(fixture.path.c_str(), 0) != 0)
        state.SkipWithError("archive did not open");
    std::vector<char> buffer(kFileSize);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (const auto& file : fixture.files)
        {
            uint64_t got = 0;
            // The offset counts in uncompressed data, not in the file; the reader maps it to the
            // stored block.
            reader->Read(file.first, file.second, buffer.data(), &got);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    RecordBenchmarkRate("reader", clock.Rate(double(state.iterations()) * double(kFileCount * kFileSize)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileCount * kFileSize));
    reader->CloseFile();
    reader->Release();
}
BENCHMARK(BM_ArchiveReaderReadsEveryFile)->Unit(benchmark::kMillisecond);

// The anchor: the same compressed blocks, already in memory, decoded by liblz4 alone.
static void BM_Lz4AloneDecodesTheSameBlocks(benchmark::State& state)
{
    ArchiveFixture& fixture = Fixture();
    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    reader->OpenArchive(fixture.path.c_str(), 0);
    std::vector<std::pair<uint64_t, ArchiveBlock>> blocks;
    // The code takes the blocks to lie back to back, so a position is the data offset plus the
    // compressed sizes before it: with an offset of 2000 and sizes 40000 and 41000, the blocks
    // start at 2000 and 42000.
    uint64_t stored = reader->GetDataOffset();
    for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
    {
        blocks.emplace_back(stored, block);
        stored += block.compressedSize;
    }
    // Only the block table was needed, so the reader is gone before the clock starts.
    reader->CloseFile();
    reader->Release();
    std::vector<char> buffer(kChunkSize);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (const auto& block : blocks)
        {
            int decoded = LZ4_decompress_safe(fixture.bytes.data() + block.first, buffer.data(), int(block.second.compressedSize), int(kChunkSize));
            benchmark::DoNotOptimize(decoded);
        }
    }
    RecordBenchmarkRate("lz4", clock.Rate(double(state.iterations()) * double(kFileCount * kFileSize)));
    // Divides the rate recorded as "reader" by the one recorded as "lz4", so the reader benchmark
    // has to be registered, and run, first. Both rates count uncompressed bytes.
    ReportBenchmarkRatio(state, "throughput_ratio", "reader", "lz4");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileCount * kFileSize));
}
BENCHMARK(BM_Lz4AloneDecodesTheSameBlocks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
