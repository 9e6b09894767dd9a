// ZadiZuzerez's two directions over one document of 100,000 script records (seven fields each:
// int, float, double, bool, string, Vector3, int array), against the anchor: RapidJSON's own DOM
// parse and compact write of the very same text, with its default allocators.
// Needs build/Managed (QorvaEngine.dll, ScriptSerializationTestScripts.dll) and build/lib/mono.dll.
#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingRuntime.h"
#include "ScriptSerialization/JSON/JSONScriptFields.h"
#include "ScriptSerialization/ScriptSerializationModule.h"
#include "Serialization/TransferRedirects.h"

#include "BenchmarkMonoHost.h"
#include "BenchmarkRatio.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Passed to the script's `Make` and used for the items counters, so items per second means records
// per second.
const int kRecords = 100000;

// Two flags, so that a failed start is remembered: later calls return false at once instead of
// starting the runtime a second time.
bool gStarted = false;
bool gAvailable = false;
// A raw pointer to a managed object, which the garbage collector does not see in native static
// data; the handle below is what keeps it valid.
MonoObject* gHolder = nullptr;
uint32_t gHolderHandle = 0;
MonoClass* gHolderClass = nullptr;
// The holder's JSON, made once. It is the input of the three other benchmarks and the byte count
// for all of them, and it must stay unmodified, so in-situ parsers work on a copy.
std::string gText;

// Starts the runtime on the first call, builds the records through the script's `Make` and writes
// them to `gText`. `gAvailable` is set last, so a failure at any step leaves every later call
// returning false.
bool StartHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    if (!StartBenchmarkMonoHost("json", "ScriptSerializationTestScripts.dll", InitializeScriptSerialization))
        return false;
    MonoManager* manager = &GetMonoManager();
    gHolderClass = manager->GetMonoClassWithAssemblyName("JsonBenchHolder", "", "ScriptSerializationTestScripts.dll");
    if (gHolderClass == nullptr)
        return false;
    ScriptingInvocation make(scripting_class_get_method_from_name(gHolderClass, "Make", 1));
    make.arguments.AddInt(kRecords);
    gHolder = make.Invoke();
    if (gHolder == nullptr)
        return false;
    // The second argument asks for a pinned handle: the collector neither frees nor moves the
    // holder, so `gHolder` can be used as a plain pointer in each iteration. The handle is kept
    // until the process ends.
    gHolderHandle = mono_gchandle_new(gHolder, 1);
    QorvaStr text;
    JsonToStringForObject(gHolder, text, false);
    gText.assign(text.c_str(), text.size());
    gAvailable = true;
    return true;
}

// A macro rather than a function because the `return` has to leave the benchmark that uses it.
#define REQUIRE_HOST(state)                                          \
    if (!StartHost())                                                \
    {                                                                \
        state.SkipWithError("managed runtime not available");        \
        return;                                                      \
    }

// Writes the same holder on each pass into a new string, so growing the string from empty is part
// of the measured time, as it is for the write anchor's buffer.
void BM_ToJson(benchmark::State& state)
{
    REQUIRE_HOST(state);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        QorvaStr text;
        JsonToStringForObject(gHolder, text, false);
        benchmark::DoNotOptimize(text.data());
    }
    // This rate is in documents per second, not records. The ratios are unaffected, because the
    // anchors record theirs in the same unit.
    RecordBenchmarkRate("ToJson", clock.Rate(double(state.iterations())));
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.size()));
}

// Seconds of the timed parts of a loop (the text's copy into the buffer is left out).
class TimedParts
{
public:
    void Begin() { m_Start = std::chrono::steady_clock::now(); }
    // Adds the time since the last Begin, so each End needs its own Begin before it; a second End
    // in a row would count the first span twice.
    void End() { m_Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count(); }
    // Ten documents in 0.5 timed seconds give 20 per second. With nothing timed it returns 0
    // instead of dividing by zero.
    double Rate(double items) const { return m_Seconds > 0.0 ? items / m_Seconds : 0.0; }

private:
    std::chrono::steady_clock::time_point m_Start;
    double m_Seconds = 0.0;
};

void BM_FromJson(benchmark::State& state)
{
    REQUIRE_HOST(state);
    std::vector<char> buffer;
    TimedParts timed;
    for (auto _ : state)
    {
        // Pausing stops the library's own clock. The recorded rate comes from `timed`, which
        // therefore has its own Begin and End around the parse alone.
        state.PauseTiming();
        // The in-situ parse overwrites its input, so the text has to be restored before each pass.
        // The vector keeps its capacity, so later passes copy without allocating.
        buffer.assign(gText.begin(), gText.end());
        // The parser receives a bare pointer with no length, so the terminator marks the end of
        // the text.
        buffer.push_back('\0');
        state.ResumeTiming();
        timed.Begin();
        QorvaStr error;
        benchmark::DoNotOptimize(JsonToNewObject(buffer.data(), gHolderClass, error));
        timed.End();
    }
    RecordBenchmarkRate("FromJson", timed.Rate(double(state.iterations())));
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.size()));
}

// The anchors: the same text through RapidJSON alone (in-situ parse, as FromJson parses). The parse
// anchor reports FromJson's time over its own as "fromjson_time_ratio", the write anchor ToJson's
// time over its own (the DOM's walk into a string buffer and the copy out) as "tojson_time_ratio".
void BM_RapidJSONParseAnchor(benchmark::State& state)
{
    REQUIRE_HOST(state);
    std::vector<char> buffer;
    TimedParts timed;
    for (auto _ : state)
    {
        state.PauseTiming();
        buffer.assign(gText.begin(), gText.end());
        buffer.push_back('\0');
        state.ResumeTiming();
        timed.Begin();
        {
            // The inner scope destroys the document before `End`, so freeing the DOM counts as
            // part of the parse. The document's strings may point into `buffer`, which must
            // outlive it.
            rapidjson::Document document;
            document.ParseInsitu(buffer.data());
            benchmark::DoNotOptimize(document.IsObject());
        }
        timed.End();
    }
    RecordBenchmarkRate("RapidJSONParse", timed.Rate(double(state.iterations())));
    ReportBenchmarkRatio(state, "fromjson_time_ratio", "RapidJSONParse", "FromJson");
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.size()));
}

// Parses once outside the timed loop, then times the walk of the finished DOM on each pass.
void BM_RapidJSONWriteAnchor(benchmark::State& state)
{
    REQUIRE_HOST(state);
    rapidjson::Document document;
    // Unlike ParseInsitu, this leaves its source untouched, so `gText` can be passed directly.
    document.Parse(gText.c_str());
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        std::string text(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(text.data());
    }
    RecordBenchmarkRate("RapidJSONWrite", clock.Rate(double(state.iterations())));
    // Anchor rate over engine rate, which is the engine's time over the anchor's: 8 documents per
    // second against 4 gives 2.
    ReportBenchmarkRatio(state, "tojson_time_ratio", "RapidJSONWrite", "ToJson");
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.size()));
}

// The two engine benchmarks are registered first because the anchors' ratios read the rates they
// record.
BENCHMARK(BM_ToJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONParseAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONWriteAnchor)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
