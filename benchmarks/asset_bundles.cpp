// Loading a bundle from a file with its CRC checked (stored, LZ4 and LZMA blocks), through the
// engine's bundle load (archive open, the CRC pass over the uncompressed data, mount, serialized
// file, bundle object, unload), against plain pread with zlib's crc32 over the same file, plus
// liblz4 or liblzma decoding the same blocks from memory. Each subject reports the ratio of its
// anchor's rate to its own ("cost"; 1.0 is as fast as the anchor).
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Files/Archive/ArchiveStorageCreator.h"
#include "Files/Archive/ArchiveStorageReader.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/TransferRedirects.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <lz4.h>
#include <lzma.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
// Uncompressed size of a full block. The creator, LzmaArchive and the anchor's decode buffer share
// it, so a block always fits that buffer.
const uint32_t kBlockSize = 131072;
const size_t kPiece = 32768;

// Appends the value most significant byte first: 0x00020000 becomes 00 02 00 00. PutU64 keeps that
// order by writing its high half first.
void PutU32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(v >> shift));
}
void PutU64(std::string& out, uint64_t v)
{
    PutU32(out, uint32_t(v >> 32));
    PutU32(out, uint32_t(v));
}

// One LZMA block as the archive stores it: 5 property bytes, then a raw LZMA1 stream.
std::string LzmaBlock(const char* data, size_t size)
{
    lzma_options_lzma options;
    // The preset fills in the whole struct, so it must come before the fields set by hand below.
    // Those fields have to agree with the five property bytes, because a raw stream carries no
    // header of its own.
    lzma_lzma_preset(&options, 1);
    options.dict_size = 1 << 16;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    std::string out(5, '\0');
    // The property byte packs (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3 = 93. The loop
    // below adds the dictionary size least significant byte first: 65536 becomes 00 00 01 00.
    out[0] = char((2 * 5 + 0) * 9 + 3);
    for (int i = 0; i < 4; ++i)
        out[1 + i] = char((options.dict_size >> (8 * i)) & 0xFF);
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return std::string();
    // The block is encoded in a single call, so the output must fit at once even if the data does
    // not shrink: a full block gets 131072 + 65536 + 1024 = 197632 bytes.
    std::vector<uint8_t> buffer(size + size / 2 + 1024);
    stream.next_in = reinterpret_cast<const uint8_t*>(data);
    stream.avail_in = size;
    stream.next_out = buffer.data();
    stream.avail_out = buffer.size();
    lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    const size_t written = buffer.size() - stream.avail_out;
    lzma_end(&stream);
    // Anything but LZMA_STREAM_END means the stream was not finished, for instance for want of
    // room, and gives an empty string.
    if (ret != LZMA_STREAM_END)
        return std::string();
    out.append(reinterpret_cast<const char*>(buffer.data()), written);
    return out;
}

// A block archive of LZMA blocks, laid out as the archive format has it (block table first).
std::string LzmaArchive(const std::string& stream, const std::vector<std::pair<std::string, uint32_t>>& names,
                        const std::vector<std::pair<uint64_t, uint64_t>>& ranges)
{
    std::string table(16, '\0'), payload;
    std::vector<std::string> blocks;
    // Cuts the stream into full blocks and a shorter last one: 300000 bytes give 131072, 131072
    // and 37856.
    for (size_t at = 0; at < stream.size(); at += kBlockSize)
        blocks.push_back(LzmaBlock(stream.data() + at, std::min<size_t>(kBlockSize, stream.size() - at)));
    PutU32(table, uint32_t(blocks.size()));
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // An entry holds the uncompressed size, the compressed size and two flag bytes, but no
        // position. The payload must therefore be joined in table order, since a block is found by
        // adding up the compressed sizes before it.
        PutU32(table, uint32_t(std::min<size_t>(kBlockSize, stream.size() - i * kBlockSize)));
        PutU32(table, uint32_t(blocks[i].size()));
        table.push_back(0);
        table.push_back(1);  // LZMA
        payload += blocks[i];
    }
    PutU32(table, uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
    {
        // A node is its offset and size in the uncompressed stream, its flags and a name ended by
        // a zero byte. names and ranges run in parallel and must have the same length.
        PutU64(table, ranges[i].first);
        PutU64(table, ranges[i].second);
        PutU32(table, names[i].second);
        table += names[i].first;
        table.push_back('\0');
    }
    // The explicit length 8 takes in the literal's closing zero byte, which a plain conversion
    // would drop. The two version strings below do the same with 6 and 8.
    std::string head = std::string("QorvaFS", 8);
    PutU32(head, 6);
    head += std::string("5.x.x", 6) + std::string("1.0.0f1", 8);
    // The 20 counts the header fields still to be appended: 8 bytes for this total and three
    // 4-byte values. With the 26 bytes already in head, the table starts at byte 46.
    const uint64_t total = head.size() + 20 + table.size() + payload.size();
    PutU64(head, total);
    // The table is stored as it is, so the same size is written twice.
    PutU32(head, uint32_t(table.size()));
    PutU32(head, uint32_t(table.size()));
    PutU32(head, 0x40);
    return head + table + payload;
}

// Returns the file's bytes unchanged, or an empty string if it cannot be opened.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// One archive on disk, with what the anchor needs to read it without the engine.
struct Form
{
    std::string path;
    std::string bytes;
    // Taken over the uncompressed stream, not the file, so the three forms share one value.
    uint32_t crc = 0;
    // Stored position and size of every block.
    std::vector<std::pair<uint64_t, ArchiveBlock>> blocks;
};

struct BundleFixture
{
    // The index doubles as the form argument of RunAnchor and RunLoad and as the index into
    // kFormNames, so the three orders must match.
    Form forms[3];  // stored, LZ4, LZMA
    uint64_t dataSize = 0;

    // Starts the engine once for the six benchmarks, then writes the same data in three forms. The
    // start-up has to be finished before the first NewObject below.
    BundleFixture()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        CreateCommonStringTable();
        RegisterAllClasses();
        RegisterAssetBundleClasses();
        Object::InitializeAllClasses();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        RegisterObjectsTransferRedirects();
        CreatePersistentManager();

        const std::string base = "/tmp/qorva_bench_bundle_" + std::to_string(getpid());
        AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
        bundle->SetName("bench");
        bundle->m_Container.emplace("assets/bench.bytes", AssetInfo());
        bundle->RebuildLookups();
        // The inner parentheses make this an object; without them the line would declare a
        // function.
        SerializedFileWriter writer((SerializedFileWriteOptions()));
        writer.AddObject(1, kClassIDAssetBundle, *bundle);
        writer.WriteFile((base + ".assets").c_str());
        DestroySingleObject(bundle);
        // The serialized file goes through a temporary file because its bytes are needed in
        // memory, as the first part of the archive's stream. The file is removed right after.
        const std::string serialized = ReadAll(base + ".assets");
        unlink((base + ".assets").c_str());

        // Resource data that compresses about as well as engine data does: 64 MB (less in smoke runs).
        const size_t resourceSize = size_t(SmokeSize(64, 32)) << 20;
        // The serialized file sits at offset 0 and the resource data follows it directly; the
        // ranges below depend on this order.
        std::string stream = serialized;
        uint32_t state = 1;
        while (stream.size() < serialized.size() + resourceSize)
        {
            // The fixed seed repeats the same text on every run, starting with "m_Vertex338:
            // 27590".
            state = state * 1103515245u + 12345u;
            stream += "m_Vertex" + std::to_string((state >> 16) % 500) + ": " + std::to_string(state % 100000) + "\n";
        }
        // Trims the line that ran over, so that the two ranges below cover the stream exactly.
        stream.resize(serialized.size() + resourceSize);
        dataSize = stream.size();
        const std::vector<std::pair<std::string, uint32_t>> names = {{"CAB-bench", kNodeSerializedFile}, {"CAB-bench.resS", 0}};
        const std::vector<std::pair<uint64_t, uint64_t>> ranges = {{0, serialized.size()}, {serialized.size(), resourceSize}};
        // Only two kinds, since the LZMA form does not go through the creator: index 2 takes the
        // branch that writes LzmaArchive's bytes.
        const int kinds[2] = {kCompressionNone, kCompressionLz4};
        for (int i = 0; i < 3; ++i)
        {
            Form& form = forms[i];
            form.path = base + "_" + std::to_string(i) + ".bundle";
            if (i < 2)
            {
                ArchiveStorageCreator creator;
                uint32_t crc = 0;
                creator.Begin(form.path.c_str(), true);
                creator.BeginChunkedBlocks(kinds[i], 1, kBlockSize);
                creator.AddData(stream.data(), stream.size());
                for (size_t n = 0; n < names.size(); ++n)
                    creator.AddNode(names[n].first.c_str(), names[n].second, ranges[n].first, ranges[n].second);
                creator.Finish(&crc);
            }
            else
                std::ofstream(form.path, std::ios::binary) << LzmaArchive(stream, names, ranges);
            form.bytes = ReadAll(form.path);
            // Computed by zlib, independently of the engine. The anchor compares its own result
            // with it and the load is given it as the expected CRC.
            form.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(stream.data()), uInt(stream.size())));
            ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
            // The engine's reader opens the LZMA archive too. If a form does not open, its block
            // list stays empty.
            if (reader->OpenArchive(form.path.c_str(), 0) == 0)
            {
                uint64_t stored = reader->GetDataOffset();
                for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
                {
                    // Keeps the absolute file position of the block: the data offset plus the
                    // compressed sizes before it.
                    form.blocks.emplace_back(stored, block);
                    stored += block.compressedSize;
                }
                reader->CloseFile();
            }
            reader->Release();
        }
    }
    ~BundleFixture()
    {
        for (const Form& form : forms)
            unlink(form.path.c_str());
    }
};

// The first benchmark to run pays for the set-up, outside its timed loop; the others get the
// finished fixture.
BundleFixture& Fixture()
{
    static BundleFixture fixture;
    return fixture;
}

// Part of the rate names, such as "anchor_lz4" and "load_lz4", by which a load finds the rate of
// its anchor.
const char* const kFormNames[3] = {"stored", "lz4", "lzma"};

// The anchors: the file read with pread in the CRC pass's pieces and zlib's crc32 over the data.
void RunAnchor(benchmark::State& state, int form)
{
    BundleFixture& fixture = Fixture();
    const Form& f = fixture.forms[form];
    // The buffers live outside the loop, so iterations reuse them. Resizing stored to a smaller
    // block keeps its capacity, and it soon stops allocating.
    std::vector<char> piece(kPiece);
    std::vector<char> decoded(kBlockSize);
    std::vector<char> stored;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // Opened anew in each iteration, because the load being compared starts from the path as
        // well.
        const int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        uLong crc = crc32(0, nullptr, 0);
        if (form == 0)
        {
            // Stored: the data is the file after the header and table.
            const uint64_t start = f.blocks.empty() ? 0 : f.blocks[0].first;
            for (uint64_t at = 0; at < fixture.dataSize; at += kPiece)
            {
                // The last piece may be short: 100000 bytes would be read as three pieces of 32768
                // and one of 1696.
                const size_t want = size_t(std::min<uint64_t>(kPiece, fixture.dataSize - at));
                const ssize_t got = pread(fd, piece.data(), want, off_t(start + at));
                // Carries the running CRC from piece to piece. A failed read returns -1 and adds
                // nothing, so it shows up as a wrong CRC after the loop.
                crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), uInt(got > 0 ? got : 0));
            }
        }
        else
        {
            for (const auto& [position, block] : f.blocks)
            {
                stored.resize(block.compressedSize);
                pread(fd, stored.data(), block.compressedSize, off_t(position));
                size_t size = 0;
                // LZ4 reports a bad block with a negative number; it is raised to 0, so the block
                // adds nothing to the CRC and the comparison below fails.
                if (form == 1)
                    size = size_t(std::max(0, LZ4_decompress_safe(stored.data(), decoded.data(), int(block.compressedSize), int(kBlockSize))));
                else
                {
                    lzma_options_lzma options;
                    lzma_lzma_preset(&options, 1);
                    // Undoes the packing done in LzmaBlock: 93 % 9 = 3 for lc, 93 / 9 = 10 and 10
                    // % 5 = 0 for lp, 93 / 45 = 2 for pb. The dictionary size follows in the next
                    // four bytes.
                    const uint8_t props = uint8_t(stored[0]);
                    options.lc = props % 9;
                    options.lp = (props / 9) % 5;
                    options.pb = props / 45;
                    std::memcpy(&options.dict_size, stored.data() + 1, 4);
                    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
                    lzma_stream stream = LZMA_STREAM_INIT;
                    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
                        state.SkipWithError("liblzma refused the block's properties");
                    // The raw stream begins after the five property bytes, so both the pointer and
                    // the length skip them.
                    stream.next_in = reinterpret_cast<const uint8_t*>(stored.data() + 5);
                    stream.avail_in = block.compressedSize - 5;
                    stream.next_out = reinterpret_cast<uint8_t*>(decoded.data());
                    // Limited to this block's own size, not the buffer's, so the decoder stops
                    // where the block ends.
                    stream.avail_out = block.uncompressedSize;
                    const lzma_ret decodedAll = lzma_code(&stream, LZMA_FINISH);
                    // LZMA_OK is accepted as well, because the output can be full before the
                    // decoder has reached the end of the stream.
                    if (decodedAll != LZMA_OK && decodedAll != LZMA_STREAM_END)
                        state.SkipWithError("liblzma could not decode a block");
                    size = block.uncompressedSize - stream.avail_out;
                    lzma_end(&stream);
                }
                crc = crc32(crc, reinterpret_cast<const Bytef*>(decoded.data()), uInt(size));
            }
        }
        close(fd);
        // Shows that the anchor really read and decoded the whole data, since a skipped or damaged
        // block would change the CRC.
        if (uint32_t(crc) != f.crc)
            state.SkipWithError("the anchor's CRC differs");
    }
    // Counts passes over the file per second, the unit RunLoad uses too, so the two rates can be
    // divided.
    RecordBenchmarkRate(std::string("anchor_") + kFormNames[form], clock.Rate(double(state.iterations())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.dataSize));
}

// The subject: the engine's synchronous file load with the CRC, then the unload.
void RunLoad(benchmark::State& state, int form)
{
    BundleFixture& fixture = Fixture();
    const Form& f = fixture.forms[form];
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        AssetBundle* bundle = LoadAssetBundleFromFile(f.path.c_str(), f.crc, 0);
        if (bundle == nullptr)
        {
            state.SkipWithError("the bundle did not load");
            break;
        }
        // Inside the timed loop, so the cost includes the unload, and the next iteration has to
        // load the bundle again.
        UnloadAssetBundleFiles(bundle, true);
    }
    const std::string name = std::string("load_") + kFormNames[form];
    RecordBenchmarkRate(name, clock.Rate(double(state.iterations())));
    // The anchor's rate over the load's: how many times longer the load takes.
    ReportBenchmarkRatio(state, "cost", std::string("anchor_") + kFormNames[form], name);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.dataSize));
}
}  // namespace

static void BM_PreadCrc32Stored(benchmark::State& state) { RunAnchor(state, 0); }
static void BM_LoadStoredBundleWithCRC(benchmark::State& state) { RunLoad(state, 0); }
static void BM_PreadLz4Crc32(benchmark::State& state) { RunAnchor(state, 1); }
static void BM_LoadLz4BundleWithCRC(benchmark::State& state) { RunLoad(state, 1); }
static void BM_PreadLzmaCrc32(benchmark::State& state) { RunAnchor(state, 2); }
static void BM_LoadLzmaBundleWithCRC(benchmark::State& state) { RunLoad(state, 2); }
// An anchor is registered directly before its load, because the load's ratio needs the anchor's
// rate to be recorded by then. Running the two next to each other also keeps machine conditions
// similar.
BENCHMARK(BM_PreadCrc32Stored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStoredBundleWithCRC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadLz4Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLz4BundleWithCRC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadLzmaCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLzmaBundleWithCRC)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
