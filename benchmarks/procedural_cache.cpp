// Loading eight cached 512 x 512 RGBA outputs with their full mip chains through the cache-file
// load step (index read, header checks, reads, LZ4 decoding into kit buffers) against reading the
// same files and LZ4_decompress_safe of their blocks alone, in one run. The ratio after the table is
// the load step's time over the plain decoding's (aim: at most 1.3). A smoke run uses 64 x 64.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/AssetCache.h"
#include "GfxDevice/Formats/Image.h"
#include "Procedural/ProceduralGenerationData.h"
#include "Procedural/SubstanceSystem.h"

#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
const int kOutputs = 8;
int Side() { return IsBenchmarkSmokeRun() ? 64 : 512; }

struct CacheFixture
{
    ProceduralGenerationData data;
    std::vector<std::string> files;
    std::string scratch;
    size_t chain = 0;

    CacheFixture()
    {
        char pattern[] = "/tmp/bench_procedural_cache_XXXXXX";
        scratch = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        setenv("XDG_DATA_HOME", scratch.c_str(), 1);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        GetCachingManager();
        data.m_LoadingBehavior = kProceduralLoadGenerateCached;
        data.m_Hash.hashData.bytes[0] = 42;
        const int side = Side();
        chain = CalculateImageMipMapSize(side, side, kTexFormatRGBA32, CalculateMipMapCount3D(side, side, 1));
        // Smooth pixels with a little grain, as generated textures have.
        std::vector<uint8_t> pixels(chain);
        uint32_t state = 12345;
        for (size_t i = 0; i < chain; ++i)
        {
            state = state * 1664525u + 1013904223u;
            pixels[i] = uint8_t((i / 4 % size_t(side)) + (state >> 29));
        }
        const QorvaStr folder = data.GetCacheFolderName();
        std::vector<QorvaStr> names;
        for (int n = 0; n < kOutputs; ++n)
        {
            ProceduralTextureOutputRecord record;
            record.textureInstanceID = 1000 + n;
            record.substanceTextureUID = uint64_t(100 + n) << 32;
            record.generatedFormat = kTexFormatRGBA32;
            data.outputRecords.push_back(record);
            SubstanceOutputData output{pixels.data(), uint16_t(side), uint16_t(side), 0, 0, 0, 0};
            QorvaStr path;
            data.WriteCacheFile(folder, path, record, output);
            names.push_back(path);
            files.push_back(path.c_str());
        }
        WriteCacheEntryInfo(folder, names, GetCurrentTimeSeconds());
    }
    ~CacheFixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
};

CacheFixture& Fixture()
{
    static CacheFixture fixture;
    return fixture;
}

// The anchor: each file read whole and its block decoded into a new buffer of the chain's size. The
// load step hands all eight buffers to the uploads at once, so the anchor too keeps its eight until
// the pass ends and releases them together (freeing each at once would let the C library hand the
// same warm pages to the next file, which no load of eight live outputs can do).
void BM_ReadAndDecodeBlocks(benchmark::State& state)
{
    CacheFixture& f = Fixture();
    BenchmarkWallClock clock;
    int64_t items = 0;
    std::vector<char> bytes(LZ4_compressBound(int(f.chain)) + 20);
    std::vector<char*> outputs;
    for (auto _ : state)
    {
        for (const std::string& path : f.files)
        {
            FILE* file = std::fopen(path.c_str(), "rb");
            const size_t size = file != nullptr ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
            if (file != nullptr)
                std::fclose(file);
            char* out = static_cast<char*>(std::malloc(f.chain));
            int decoded = LZ4_decompress_safe(bytes.data() + 20, out, int(size - 20), int(f.chain));
            benchmark::DoNotOptimize(decoded);
            outputs.push_back(out);
        }
        for (char* out : outputs)
            std::free(out);
        outputs.clear();
        items += kOutputs;
    }
    RecordBenchmarkRate("plain", clock.Rate(double(items)));
    state.SetItemsProcessed(items);
}

void BM_LoadCachedOutputs(benchmark::State& state)
{
    CacheFixture& f = Fixture();
    BenchmarkWallClock clock;
    int64_t items = 0;
    for (auto _ : state)
    {
        std::set<uint32_t> loaded;
        if (!LoadCachedOutputs(f.data, loaded) || loaded.size() != kOutputs)
        {
            state.SkipWithError("the cache files did not load");
            break;
        }
        items += kOutputs;
    }
    RecordBenchmarkRate("load", clock.Rate(double(items)));
    state.SetItemsProcessed(items);
    ReportBenchmarkRatio(state, "time_over_plain", "plain", "load");
}
}  // namespace

BENCHMARK(BM_ReadAndDecodeBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCachedOutputs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
