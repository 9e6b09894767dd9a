// The Tinctor front end and runtime shader build over one shader text of 1 MB holding 2,000
// sub-programs (100 passes, a vertex and a fragment program each, 10 keyword variants per program,
// each with its GLSL text, keywords, constants and a texture), against the anchor: RapidJSON's DOM
// parse (default allocators) of a JSON text of the same size and the same records, in the same run.
// Both report bytes per second; "mallocs" counts the calls into the C heap per iteration (every
// malloc, calloc and realloc of the process is counted), "retained_allocs" the engine allocations
// the built shader keeps.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Foundation/Memory/AllocatorBase.h"
#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderBuild.h"
#include "Shaders/Tinctor/TinctorParser.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

// Counting front ends of the C heap (glibc's own entry points do the work).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace
{
std::atomic<uint64_t> gMallocs{0};
}
extern "C" void* malloc(size_t size)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

namespace
{
const int kPasses = 100;
const int kVariants = 10;  // sub-programs per program; 2 programs a pass: 2,000 sub-programs

const size_t kTargetBytes = 1 << 20;

// The GLSL of one sub-program, numbered so no two are alike, padded with a comment line of
// padding characters (the padding brings the whole text to kTargetBytes).
std::string Code(int pass, int stage, int variant, size_t padding)
{
    char text[512];
    std::snprintf(text, sizeof(text),
                  "#version 330\\n#ifdef VERTEX\\nuniform mat4 qorva_MatrixVP;\\nin vec4 in_POSITION0;\\nvoid main() "
                  "{ gl_Position = qorva_MatrixVP * in_POSITION0 * %d.0; }\\n#endif\\n#ifdef FRAGMENT\\nuniform vec4 "
                  "_Color;\\nout vec4 c;\\nvoid main() { c = _Color * %d.0; }\\n#endif\\n",
                  pass + 1, stage * 100 + variant);
    std::string code = text;
    if (padding > 0)
        code += "// " + std::string(padding, 'x') + "\\n";
    return code;
}

struct Texts
{
    std::string shader, json;
};

// The shader text, and a JSON text of the same records with short keys (padded to the same size
// with blanks after the document).
Texts MakeTexts(size_t padding)
{
    Texts t;
    std::string& s = t.shader;
    std::string& j = t.json;
    s = "Shader \"Bench/Big\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = \"white\" {} }\n"
        "SubShader {\n";
    j = "{\"name\":\"Bench/Big\",\"props\":[{\"n\":\"_Color\",\"t\":\"Color\",\"d\":[1,1,1,1]},"
        "{\"n\":\"_MainTex\",\"t\":\"2D\",\"d\":\"white\"}],\"passes\":[";
    for (int p = 0; p < kPasses; ++p)
    {
        s += "Pass {\nName \"P" + std::to_string(p) + "\" Tags { \"LightMode\" = \"ForwardBase\" } ZWrite On Cull Back\n";
        j += std::string(p ? "," : "") + "{\"n\":\"P" + std::to_string(p) +
             "\",\"tags\":{\"LightMode\":\"ForwardBase\"},\"zw\":true,\"cull\":\"Back\",\"progs\":[";
        for (int stage = 0; stage < 2; ++stage)
        {
            s += stage == 0 ? "Program \"vp\" {\n" : "Program \"fp\" {\n";
            j += std::string(stage ? "," : "") + "{\"t\":\"" + (stage ? "fp" : "vp") + "\",\"subs\":[";
            for (int v = 0; v < kVariants; ++v)
            {
                const std::string keyword = "KW_" + std::to_string(v);
                const std::string code = Code(p, stage, v, padding);
                s += "SubProgram \"glcore \" {\nKeywords { \"" + keyword + "\" \"FOG_LINEAR\" }\n\"" + code +
                     "\"\nVector 0 [_Color]\nMatrix 16 [qorva_ObjectToWorld]\nSetTexture 0 [_MainTex] 2D 0\n}\n";
                j += std::string(v ? "," : "") + "{\"p\":\"glcore \",\"k\":[\"" + keyword + "\",\"FOG_LINEAR\"],\"c\":\"" +
                     code + "\",\"v\":[[\"_Color\",0]],\"m\":[[\"qorva_ObjectToWorld\",16]],\"t\":[[\"_MainTex\",0,2,0]]}";
            }
            s += "}\n";
            j += "]}";
        }
        s += "}\n";
        j += "]}";
    }
    s += "}\nFallback Off\n}\n";
    j += "]}";
    if (j.size() < s.size())
        j.append(s.size() - j.size(), ' ');
    return t;
}

Texts MakeTexts()
{
    const size_t subPrograms = size_t(kPasses) * 2 * kVariants;
    const size_t unpadded = MakeTexts(0).shader.size();
    // Each padded code grows by its padding plus the comment's 5 characters.
    const size_t padding = unpadded + subPrograms * 5 < kTargetBytes ? (kTargetBytes - unpadded) / subPrograms - 5 : 0;
    return MakeTexts(padding);
}

struct Setup
{
    Setup()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        RunStaticInitEntries();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        texts = MakeTexts();
    }
    NullGfxDevice device;
    Texts texts;
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

uint64_t LiveEngineAllocations()
{
    MemoryManager& manager = GetMemoryManager();
    uint64_t total = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        if (AllocatorBase* allocator = manager.GetAllocator(i))
            total += static_cast<uint64_t>(allocator->GetAllocationCount());
    return total;
}

void BM_TinctorParseAndBuild1MB(benchmark::State& state)
{
    Setup& s = GetSetup();
    const std::string& text = s.texts.shader;
    uint64_t mallocs = 0, retained = 0;
    size_t subShaders = 0;
    for (auto _ : state)
    {
        const uint64_t before = gMallocs.load(std::memory_order_relaxed);
        const uint64_t liveBefore = LiveEngineAllocations();
        ShaderDependencyList dependencies;
        TinctorErrorList errors;
        Tinctor::ParsedShader* parsed = nullptr;
        Tinctor::RuntimeShader* shader = Tinctor::ParseAndCreateRuntimeShader(
            text.data(), text.size(), dependencies, false, &parsed, errors, kGfxRendererNull, nullptr);
        delete parsed;
        retained = LiveEngineAllocations() - liveBefore;
        subShaders = shader ? shader->subShaders.size() : 0;
        QORVA_DELETE(shader, kMemShader);
        mallocs = gMallocs.load(std::memory_order_relaxed) - before;
    }
    if (subShaders != 1)
        state.SkipWithError("the benchmark shader did not build");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["mallocs"] = double(mallocs);
    state.counters["retained_allocs"] = double(retained);
    state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(BM_TinctorParseAndBuild1MB)->Unit(benchmark::kMillisecond);

// The front end alone: the parsed form, no runtime shader.
void BM_TinctorParseOnly1MB(benchmark::State& state)
{
    Setup& s = GetSetup();
    const std::string& text = s.texts.shader;
    uint64_t mallocs = 0;
    for (auto _ : state)
    {
        const uint64_t before = gMallocs.load(std::memory_order_relaxed);
        TinctorErrorList errors;
        Tinctor::ParsedShader* parsed = Tinctor::ParseShader(text.data(), text.size(), kGfxRendererNull, errors);
        benchmark::DoNotOptimize(parsed);
        delete parsed;
        mallocs = gMallocs.load(std::memory_order_relaxed) - before;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["mallocs"] = double(mallocs);
}
BENCHMARK(BM_TinctorParseOnly1MB)->Unit(benchmark::kMillisecond);

// The anchor.
void BM_RapidJSONParse1MB(benchmark::State& state)
{
    Setup& s = GetSetup();
    const std::string& text = s.texts.json;
    uint64_t mallocs = 0;
    for (auto _ : state)
    {
        const uint64_t before = gMallocs.load(std::memory_order_relaxed);
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError())
            state.SkipWithError("the anchor's JSON text does not parse");
        benchmark::DoNotOptimize(document.IsObject());
        mallocs = gMallocs.load(std::memory_order_relaxed) - before;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["mallocs"] = double(mallocs);
    state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(BM_RapidJSONParse1MB)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
