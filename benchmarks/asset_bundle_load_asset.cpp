// Loading 1,000 small assets of a bundle by name (`AssetBundle::LoadAsset` with the scripting class
// filter of `LoadAsset<TextAsset>`: the name lookup, the entry's preload range, the read of the
// object from the bundle's serialized file and the managed wrapper the filter asks for) against
// the persistent manager reading the same objects by instance id from the same open file, each
// from a freshly loaded bundle (load and unload outside the timed part). Reports the ratio of the
// anchor's rate to the subject's ("cost"; 1.0 is as fast as the anchor).
#include <benchmark/benchmark.h>

#include "BenchmarkMonoHost.h"
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "Files/Archive/ArchiveFormat.h"
#include "Files/Archive/ArchiveStorageCreator.h"
#include "Mono/MonoManager.h"
#include "Mono/TextAsset.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const int kEntries = 1000;
const uint32_t kBlockSize = 131072;

void PutI32(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void PutString(std::vector<uint8_t>& out, const std::string& s)
{
    PutI32(out, int32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(out.size() + (-s.size() & 3), 0);
}

// A reference inside the file: file id 0, path id = the local id.
void PutLocalPPtr(std::vector<uint8_t>& out, int64_t localID)
{
    PutI32(out, 0);
    uint8_t bytes[8];
    std::memcpy(bytes, &localID, 8);
    out.insert(out.end(), bytes, bytes + 8);
}

std::string EntryName(int i)
{
    char name[32];
    std::snprintf(name, sizeof(name), "assets/entry%04d.txt", i);
    return name;
}

// The bundle object's streamed form: entry i names object i + 2 with a preload range of itself.
std::vector<uint8_t> BundleObjectBytes()
{
    std::vector<uint8_t> out;
    PutString(out, "loadbench");
    PutI32(out, kEntries);
    for (int i = 0; i < kEntries; ++i)
        PutLocalPPtr(out, i + 2);
    PutI32(out, kEntries);  // keys in byte order: the zero-padded numbers sort as they count
    for (int i = 0; i < kEntries; ++i)
    {
        PutString(out, EntryName(i));
        PutI32(out, i);
        PutI32(out, 1);
        PutLocalPPtr(out, i + 2);
    }
    PutI32(out, 0);
    PutI32(out, 0);
    PutLocalPPtr(out, 0);  // no main asset
    PutI32(out, 0);        // no class versions
    PutI32(out, 1);        // run-time compatibility
    PutString(out, "loadbench");
    PutI32(out, 0);        // no dependencies
    out.push_back(0);      // not a scene bundle
    out.resize((out.size() + 3) & ~size_t(3), 0);
    return out;
}

// Wall time of the timed parts only (the loads and unloads between them are not counted).
class SegmentClock
{
public:
    void Resume() { m_Start = std::chrono::steady_clock::now(); }
    void Pause() { m_Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count(); }
    double Rate(double items) const { return m_Seconds > 0.0 ? items / m_Seconds : 0.0; }

private:
    std::chrono::steady_clock::time_point m_Start;
    double m_Seconds = 0.0;
};

struct LoadFixture
{
    bool ready = false;
    std::string path;
    MonoClass* textAssetClass = nullptr;

    LoadFixture()
    {
        ready = StartBenchmarkMonoHost("bundleload", "BindingTestScripts.dll", [] { CreatePersistentManager(); },
                                       [] {
                                           CreateCommonStringTable();
                                           RegisterAssetBundleClasses();
                                       });
        if (!ready)
            return;
        textAssetClass = GetMonoManager().GetBuiltinMonoClass("TextAsset");
        SerializedFileWriteOptions options;
        options.typeTrees = false;
        SerializedFileWriter writer(options);
        const std::vector<uint8_t> bundleBytes = BundleObjectBytes();
        writer.AddObjectData(1, kClassIDAssetBundle, nullptr, bundleBytes.data(), bundleBytes.size());
        for (int i = 0; i < kEntries; ++i)
        {
            TextAsset* text = NewObject<TextAsset>(kMemBaseObject);
            text->SetName(("entry" + std::to_string(i)).c_str());
            text->SetScriptDirect(QorvaStr(48, char('a' + i % 26)));
            writer.AddObject(i + 2, text->GetClassID(), *text);
            DestroySingleObject(text);
        }
        dynamic_array<uint8_t> serialized(kMemTempAlloc);
        writer.Write(serialized);
        path = "/tmp/qorva_bench_loadasset_" + std::to_string(getpid()) + ".bundle";
        ArchiveStorageCreator creator;
        uint32_t crc = 0;
        creator.Begin(path.c_str(), true);
        creator.BeginChunkedBlocks(kCompressionNone, 1, kBlockSize);
        creator.AddData(serialized.data(), serialized.size());
        creator.AddNode("CAB-loadbench", kNodeSerializedFile, 0, serialized.size());
        ready = creator.Finish(&crc) && textAssetClass != nullptr;
    }
    ~LoadFixture()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

LoadFixture& Fixture()
{
    static LoadFixture fixture;
    return fixture;
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i)
        names.push_back(EntryName(i));
    return names;
}

// One pass over a freshly loaded bundle: the anchor reads the ids the container names through the
// persistent manager, the subject asks `LoadAsset` for every name with the TextAsset class. The
// load and unload around each pass are not timed.
bool TimedPass(const LoadFixture& fixture, bool byName, SegmentClock& clock)
{
    AssetBundle* bundle = LoadAssetBundleFromFile(fixture.path.c_str(), 0, 0);
    if (bundle == nullptr)
        return false;
    static const std::vector<std::string> names = Names();
    std::vector<int32_t> ids;
    for (const auto& entry : bundle->m_Container)
        ids.push_back(entry.second.asset.GetInstanceID());
    size_t loaded = 0;
    clock.Resume();
    if (byName)
    {
        for (const std::string& name : names)
            loaded += bundle->LoadAsset(name, fixture.textAssetClass) != nullptr;
    }
    else
    {
        for (int32_t id : ids)
            loaded += PPtr<Object>::FromInstanceID(id).Dereference() != nullptr;
    }
    clock.Pause();
    UnloadAssetBundleFiles(bundle, true);
    return loaded == size_t(kEntries);
}

// Anchor and subject alternate in every iteration, so that a change in the machine's load between
// them moves both alike.
void BM_LoadAssetByNameAgainstLoadsById(benchmark::State& state)
{
    LoadFixture& fixture = Fixture();
    if (!fixture.ready)
    {
        state.SkipWithError("the managed runtime or the bundle could not be made");
        return;
    }
    SegmentClock anchor, subject;
    for (auto _ : state)
    {
        if (!TimedPass(fixture, false, anchor) || !TimedPass(fixture, true, subject))
        {
            state.SkipWithError("the bundle or one of its objects did not load");
            break;
        }
    }
    RecordBenchmarkRate("anchor_ids", anchor.Rate(double(state.iterations()) * kEntries));
    RecordBenchmarkRate("load_asset", subject.Rate(double(state.iterations()) * kEntries));
    ReportBenchmarkRatio(state, "cost", "anchor_ids", "load_asset");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
}  // namespace

BENCHMARK(BM_LoadAssetByNameAgainstLoadsById)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
