// Binding call costs, each against its anchor in the same run:
// - Transform.position read and written back 1,000 times from C#: through the internal calls,
//   through [DllImport] of the same two C functions, and through an empty managed method of the
//   same shape (the anchor).
// - A managed string to UTF-8: ICallString::AsUTF8 against the runtime's mono_string_to_utf8 (the
//   anchor), for an ASCII and a non-ASCII text.
// Needs build/Managed (QorvaEngine.dll, BindingTestScripts.dll) and build/lib/mono.dll.

#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include "BenchmarkMonoHost.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
const int kCallsPerLoop = 1000;

bool gStarted = false;
bool gAvailable = false;
GameObject* gObject = nullptr;
MonoObject* gWrapper = nullptr;
uint32_t gPin = 0;

bool StartHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    gAvailable = StartBenchmarkMonoHost("bindings", "BindingTestScripts.dll", nullptr);
    if (!gAvailable)
        return false;
    gObject = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    gObject->AddComponentInternal(transform);
    gObject->Activate();
    gWrapper = Scripting::ScriptingWrapperFor(transform);
    gPin = mono_gchandle_new(gWrapper, 1);  // the [DllImport] loop is handed the wrapper's address
    gAvailable = gWrapper != nullptr;
    return gAvailable;
}

MonoMethod* BenchMethod(const char* name)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingBench", "", "BindingTestScripts.dll");
    return klass != nullptr ? scripting_class_get_method_from_name(klass, name, 2).method : nullptr;
}

void RunLoop(benchmark::State& state, const char* name, bool passAddress)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    MonoMethod* method = BenchMethod(name);
    if (method == nullptr)
    {
        state.SkipWithError("BindingBench not found");
        return;
    }
    int count = kCallsPerLoop;
    void* address = gWrapper;
    void* arguments[2] = {passAddress ? static_cast<void*>(&address) : static_cast<void*>(gWrapper), &count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        if (exception != nullptr)
        {
            state.SkipWithError("the loop threw");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_PositionThroughInternalCalls(benchmark::State& state) { RunLoop(state, "InternalCallLoop", false); }
void BM_PositionThroughDllImport(benchmark::State& state) { RunLoop(state, "DllImportLoop", true); }
void BM_EmptyManagedMethodAnchor(benchmark::State& state) { RunLoop(state, "EmptyMethodLoop", false); }

MonoString* BenchText(int kind)
{
    // 64 ASCII characters, or 64 characters of Greek and CJK text (2- and 3-byte UTF-8).
    static const std::string ascii(64, 'q');
    static std::string other;
    if (other.empty())
        for (int i = 0; i < 32; ++i)
            other += i % 2 == 0 ? "\xce\xb1\xce\xb2" : "\xe6\xbc\xa2\xe5\xad\x97";
    const std::string& text = kind == 0 ? ascii : other;
    return scripting_string_new_len(text.c_str(), static_cast<uint32_t>(text.size()));
}

void BM_AsUTF8(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    MonoString* text = BenchText(static_cast<int>(state.range(0)));
    const uint32_t pin = mono_gchandle_new(reinterpret_cast<MonoObject*>(text), 1);
    for (auto _ : state)
    {
        ICallString s;
        s.SetStr(text);
        benchmark::DoNotOptimize(s.AsUTF8());
    }
    mono_gchandle_free(pin);
}

void BM_MonoStringToUtf8Anchor(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    MonoString* text = BenchText(static_cast<int>(state.range(0)));
    const uint32_t pin = mono_gchandle_new(reinterpret_cast<MonoObject*>(text), 1);
    for (auto _ : state)
    {
        char* utf8 = mono_string_to_utf8(text);
        benchmark::DoNotOptimize(utf8);
        g_free(utf8);
    }
    mono_gchandle_free(pin);
}

BENCHMARK(BM_EmptyManagedMethodAnchor);
BENCHMARK(BM_PositionThroughInternalCalls);
BENCHMARK(BM_PositionThroughDllImport);
BENCHMARK(BM_MonoStringToUtf8Anchor)->Arg(0)->Arg(1);
BENCHMARK(BM_AsUTF8)->Arg(0)->Arg(1);
}  // namespace
BENCHMARK_MAIN();
