// Loading script components' serialized fields: 10,000 instances of a script class with 20 fields
// (numbers, strings, vectors, a colour, an enum, an array, a list and a struct) read from their
// streamed bytes through the class's cached command list, and written the same way. Reported as
// objects per second. Needs build/Managed (QorvaEngine.dll, ScriptSerializationTestScripts.dll)
// and build/lib/mono.dll.

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScriptCache.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/GameObjects/GameObject.h"
#include "ScriptSerialization/ScriptSerializationModule.h"
#include "ScriptSerialization/StreamedScriptFieldRoutines.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/TransferRedirects.h"

#include "BenchmarkMonoHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Measures how fast the fields of 10,000 managed objects are read from and written to one memory
// stream. Both benchmarks start the Mono host through StartHost and skip themselves if that fails,
// then create a Components set that holds the instances and the script cache. WriteAll runs the
// field commands with a writer over all instances; the load benchmark calls it once for its input
// and then runs the same commands with a reader. Objects follow one another in the stream in
// instance order, so reading must walk them in the order of writing.
const int kObjects = 10000;

bool gStarted = false;
bool gAvailable = false;

// Tries to start the host once per process. A second caller gets the remembered result, a failure
// included, so a failed start is not repeated.
bool StartHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    gAvailable = StartBenchmarkMonoHost("fields", "ScriptSerializationTestScripts.dll", InitializeScriptSerialization);
    return gAvailable;
}

struct Components
{
    MonoClass* klass;
    MonoScriptCache* cache;
    std::vector<MonoObject*> instances;
    std::vector<uint32_t> handles;

    Components()
    {
        klass = GetMonoManager().GetMonoClassWithAssemblyName("BenchTwentyFields", "", "ScriptSerializationTestScripts.dll");
        cache = CreateMonoScriptCache(klass, nullptr);
        for (int i = 0; i < kObjects; ++i)
        {
            MonoObject* object = mono_object_new(mono_domain_get(), klass);
            // Runs the constructor, which mono_object_new alone does not do.
            mono_runtime_object_init(object);
            instances.push_back(object);
            // The second argument asks for a pinned handle. It keeps the object alive and at a
            // fixed address, so the raw pointer in instances stays valid until the destructor
            // frees the handle.
            handles.push_back(mono_gchandle_new(object, 1));
        }
    }
    ~Components()
    {
        for (uint32_t handle : handles)
            mono_gchandle_free(handle);
        cache->Release();
    }
};

void WriteAll(Components& components, dynamic_array<uint8_t>& bytes)
{
    // Empties the buffer first, so that it holds exactly one pass over the instances however often
    // this is called.
    bytes.clear();
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    for (MonoObject* object : components.instances)
        RunScriptFieldCommands(writer, object, components.klass, components.cache);
    // Has to run before the bytes are used, because the writer works through a cache.
    writer.GetCachedWriter().FinishWriting();
}

void BM_LoadScriptComponents(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("the managed runtime or the test assemblies are missing");
        return;
    }
    Components components;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The input is made once, outside the timed loop.
    WriteAll(components, bytes);
    for (auto _ : state)
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        // Reads over the instances that already exist, so creating the 10,000 objects themselves
        // is not part of the time.
        for (MonoObject* object : components.instances)
            RunScriptFieldCommands(reader, object, components.klass, components.cache);
        reader.GetCachedReader().EndRead();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["bytes_per_object"] = static_cast<double>(bytes.size()) / kObjects;
}
BENCHMARK(BM_LoadScriptComponents)->Unit(benchmark::kMillisecond);

void BM_SaveScriptComponents(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("the managed runtime or the test assemblies are missing");
        return;
    }
    Components components;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The time covers the whole of WriteAll, with the setup and finishing of the writer.
    for (auto _ : state)
        WriteAll(components, bytes);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SaveScriptComponents)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
