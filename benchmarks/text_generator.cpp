// TextGenerator.Populate of a 200-character string from C# (the managed TextGenerator through its
// binding: the string crosses, the settings cross in order, the native record is filled) against
// the same TextGenerator::Populate called from C++ with the same settings and text (the anchor), in
// one run; the ratio of the two times is the binding's cost over the layout. The font is the
// built-in font's face (Liberation Sans, size 16) with every glyph already in its texture. Needs
// build/Managed (QorvaEngine.dll, BindingTestScripts.dll) and build/lib/mono.dll.
#include <benchmark/benchmark.h>

#include "BenchmarkMonoHost.h"

#include "GfxDevice/GraphicsCaps.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Text/Font.h"
#include "Text/TextGenerator.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Two flags, because having tried is not the same as having succeeded: gStarted is set before the
// attempt, so after a failed start the second benchmark gets false at once and does not try again.
bool gStarted = false;
bool gAvailable = false;
Font* gFont = nullptr;
// Kept at file scope so that the pointer given to SetFontData stays valid after Start returns.
std::vector<uint8_t> gFontBytes;

// 200 characters of words and spaces.
std::string Text200()
{
    const char* const words[] = {"Quick", "brown", "foxes", "jump", "over", "lazy", "dogs", "while", "text", "flows", "across", "lines,"};
    std::string text;
    // One round of the 12 words with their spaces is 69 characters. Two rounds (138) and the next
    // 11 words (62) make exactly 200, so the loop stops after "across" and its space, and the
    // resize changes nothing; it matters once the word list is edited.
    for (size_t i = 0; text.size() < 200; ++i)
        text += std::string(words[i % 12]) + " ";
    text.resize(200);
    return text;
}

bool Start()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    gAvailable = StartBenchmarkMonoHost("text-generator", "BindingTestScripts.dll", nullptr, RegisterTextureClasses);
    if (!gAvailable)
        return false;
    GetGraphicsCapabilities().maxTextureSize = 4096;
    std::ifstream in(kFontFile, std::ios::binary);
    gFontBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    gFont = NewObject<Font>();
    gFont->Reset();
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    gFont->SetConvertCase(Font::kDynamicFont);
    gFont->SetFontSize(16);
    gFont->GetFontNamesForWrite().push_back("Liberation Sans");
    gFont->SetFontData(gFontBytes.data(), gFontBytes.size());
    gFont->SetTexture(PPtr<Texture>(texture));
    gFont->AwakeFromLoad(kDidLoadFromDisk);
    return true;
}

// Used by the C++ side only. The C# side is handed just the font and the text, so a change here
// needs the same change in the TextBench script, or the two times no longer describe the same
// layout.
TextGenerationSettings Settings()
{
    TextGenerationSettings s;
    s.font = gFont;
    s.anchor = 4;
    s.extents = Vector2f(400.0f, 400.0f);
    s.pivot = Vector2f(0.5f, 0.5f);
    return s;
}

void PopulateFromCpp(benchmark::State& state)
{
    if (!Start())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    const std::string text = Text200();
    const TextGenerationSettings settings = Settings();
    TextGenerator generator;
    // An untimed first call, so that one-time work such as getting the glyphs into the font's
    // texture stays out of the loop.
    generator.Populate(text.data(), text.size(), settings);
    for (auto _ : state)
    {
        generator.Populate(text.data(), text.size(), settings);
        benchmark::DoNotOptimize(generator.GetVertices().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}

void PopulateFromCSharp(benchmark::State& state)
{
    if (!Start())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("TextBench", "", "BindingTestScripts.dll");
    // The number is the method's parameter count. A missing class leaves all three methods null,
    // so the one check below covers both a missing class and a missing method.
    MonoMethod* setup = klass != nullptr ? scripting_class_get_method_from_name(klass, "Setup", 2).method : nullptr;
    MonoMethod* populate = klass != nullptr ? scripting_class_get_method_from_name(klass, "Populate", 0).method : nullptr;
    MonoMethod* teardown = klass != nullptr ? scripting_class_get_method_from_name(klass, "Teardown", 0).method : nullptr;
    if (setup == nullptr || populate == nullptr || teardown == nullptr)
    {
        state.SkipWithError("TextBench not found");
        return;
    }
    const std::string text = Text200();
    // The managed string is made once, outside the timing. Populate takes no arguments, so the
    // script has to keep the font and the text it receives in Setup. Both are reference types, so
    // the array holds the object pointers themselves.
    void* setupArguments[2] = {Scripting::ScriptingWrapperFor(gFont), scripting_string_new_len(text.data(), uint32_t(text.size()))};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(setup, nullptr, setupArguments, &exception);
    // The first call of a managed method includes its JIT compilation, which this call keeps out
    // of the measured loop.
    mono_runtime_invoke(populate, nullptr, nullptr, &exception);
    if (exception != nullptr)
    {
        state.SkipWithError("the setup threw");
        return;
    }
    for (auto _ : state)
    {
        // The measured time includes the runtime invoke into managed code as well as the binding's
        // call back into the engine.
        MonoObject* result = mono_runtime_invoke(populate, nullptr, nullptr, &exception);
        benchmark::DoNotOptimize(result);
    }
    if (exception != nullptr)
        state.SkipWithError("Populate threw");
    mono_runtime_invoke(teardown, nullptr, nullptr, &exception);
    // Counts the same 200 characters per pass as PopulateFromCpp, so the items per second of the
    // two can be compared directly.
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
}  // namespace

BENCHMARK(PopulateFromCpp)->Unit(benchmark::kMicrosecond);
BENCHMARK(PopulateFromCSharp)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
