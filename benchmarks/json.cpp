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

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const int kRecords = 100000;

bool gStarted = false;
bool gAvailable = false;
MonoObject* gHolder = nullptr;
uint32_t gHolderHandle = 0;
MonoClass* gHolderClass = nullptr;
std::string gText;

bool StartHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    char pattern[] = "/tmp/qorva-bench-json-XXXXXX";
    fs::path data = mkdtemp(pattern);
    fs::create_directories(data / "Managed");
    fs::create_directories(data / "lib");
    fs::create_symlink("/usr/lib/mono/4.5/mscorlib.dll", data / "Managed" / "mscorlib.dll");
    fs::create_symlink("/usr/lib/libmono-native.so", data / "lib" / "libmono-native.so");
    for (const char* name : {"QorvaEngine.dll", "ScriptSerializationTestScripts.dll"})
        fs::create_symlink(build / "Managed" / name, data / "Managed" / name);
    GetFileSystem().SetCurrentDirectory(data.c_str());
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterMonoClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    InitializeManagerContextClassIDs();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    GameObject::InitializeMessageHandlers();
    InitializeScriptSerialization();
    SetRegisterAllInternalCalls(RegisterMonoBehaviourBindings);
    ScriptingPathList folders{(data / "Managed").c_str()};
    if (!LoadScriptingRuntime(folders, "/etc", (build / "lib" / "mono.dll").c_str(), 0, 0))
        return false;
    MonoManager* manager = static_cast<MonoManager*>(Object::Produce(kClassIDMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = {"QorvaEngine.dll", "", "ScriptSerializationTestScripts.dll"};
    if (manager->ReloadAssembly() != MonoManager::kEverythingLoaded)
        return false;
    gHolderClass = manager->GetMonoClassWithAssemblyName("JsonBenchHolder", "", "ScriptSerializationTestScripts.dll");
    if (gHolderClass == nullptr)
        return false;
    ScriptingInvocation make(scripting_class_get_method_from_name(gHolderClass, "Make", 1));
    make.arguments.AddInt(kRecords);
    gHolder = make.Invoke();
    if (gHolder == nullptr)
        return false;
    gHolderHandle = mono_gchandle_new(gHolder, 1);
    QorvaStr text;
    JsonToStringForObject(gHolder, text, false);
    gText.assign(text.c_str(), text.size());
    gAvailable = true;
    return true;
}

#define REQUIRE_HOST(state)                                          \
    if (!StartHost())                                                \
    {                                                                \
        state.SkipWithError("managed runtime not available");        \
        return;                                                      \
    }

void BM_ToJson(benchmark::State& state)
{
    REQUIRE_HOST(state);
    for (auto _ : state)
    {
        QorvaStr text;
        JsonToStringForObject(gHolder, text, false);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.size()));
}

void BM_FromJson(benchmark::State& state)
{
    REQUIRE_HOST(state);
    std::vector<char> buffer;
    for (auto _ : state)
    {
        state.PauseTiming();
        buffer.assign(gText.begin(), gText.end());
        buffer.push_back('\0');
        state.ResumeTiming();
        QorvaStr error;
        benchmark::DoNotOptimize(JsonToNewObject(buffer.data(), gHolderClass, error));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.size()));
}

// The anchors: the same text through RapidJSON alone (in-situ parse, as FromJson parses).
void BM_RapidJSONParseAnchor(benchmark::State& state)
{
    REQUIRE_HOST(state);
    std::vector<char> buffer;
    for (auto _ : state)
    {
        state.PauseTiming();
        buffer.assign(gText.begin(), gText.end());
        buffer.push_back('\0');
        state.ResumeTiming();
        rapidjson::Document document;
        document.ParseInsitu(buffer.data());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.size()));
}

void BM_RapidJSONWriteAnchor(benchmark::State& state)
{
    REQUIRE_HOST(state);
    rapidjson::Document document;
    document.Parse(gText.c_str());
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        std::string text(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.size()));
}

BENCHMARK(BM_ToJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONParseAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONWriteAnchor)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
