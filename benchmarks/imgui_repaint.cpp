// One repaint of 100 labels and 100 buttons from C# (OnGUI-style calls of GUI.Label and GUI.Button:
// the content and the rectangle cross, the native controls draw through the style) against the same
// DoLabel and DoButton calls made from C++ with the same styles, contents and rectangles (the
// anchor), in one run; the counter time_ratio is the managed repaint's time over the native one's.
// Both draw the same nine-sliced backgrounds into the dynamic vertex buffer of a device with host
// memory and lay the same texts out through the text mesh cache (Liberation Sans 16). Needs
// build/Managed (QorvaEngine.dll, BindingTestScripts.dll) and build/lib/mono.dll.
#include <benchmark/benchmark.h>

#include "BenchmarkMonoHost.h"
#include "BenchmarkHostBuffers.h"
#include "BenchmarkRatio.h"

#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "IMGUI/GUIState.h"
#include "IMGUI/GUIStyleDrawing.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/ModuleManager.h"
#include "Text/Font.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const int kControls = 100;

bool gStarted = false;
bool gAvailable = false;
Font* gFont = nullptr;
Texture2D* gBackground = nullptr;
std::vector<uint8_t> gFontBytes;
BenchmarkHostBufferDevice* gDevice = nullptr;

void RegisterBenchmarkClasses()
{
    RegisterTextureClasses();
    RegisterMeshClasses();  // the text mesh cache's meshes
}

void SetUpModules()
{
    // The text module's interface (the text mesh cache) and the GUI's states, as their setups make them.
    if (ModuleManager::PlainCallback setup = GetModuleCallbacks(kModuleTextRendering).setup)
        setup();
    if (ModuleManager::PlainCallback setup = GetModuleCallbacks(kModuleIMGUI).setup)
        setup();
}

bool Start()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    gAvailable = StartBenchmarkMonoHost("imgui-repaint", "BindingTestScripts.dll", SetUpModules, RegisterBenchmarkClasses);
    if (!gAvailable)
        return false;
    gDevice = new BenchmarkHostBufferDevice();
    SetMainGfxDevice(gDevice);
    GetGraphicsCapabilities().maxTextureSize = 4096;
    std::ifstream in(kFontFile, std::ios::binary);
    gFontBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    gFont = NewObject<Font>();
    gFont->Reset();
    Texture2D* fontTexture = NewObject<Texture2D>();
    fontTexture->Reset();
    gFont->SetConvertCase(Font::kDynamicFont);
    gFont->SetFontSize(16);
    gFont->GetFontNamesForWrite().push_back("Liberation Sans");
    gFont->SetFontData(gFontBytes.data(), gFontBytes.size());
    gFont->SetTexture(PPtr<Texture>(fontTexture));
    gFont->AwakeFromLoad(kDidLoadFromDisk);
    SetGUIStyleDefaultFont(gFont);
    gBackground = NewObject<Texture2D>();
    gBackground->Reset();
    gBackground->InitTexture(16, 16, kTexFormatRGBA32, 0);
    return true;
}

// A repaint event current on display 0, inside an OnGUI call of one id list.
struct RepaintScope
{
    GUIState& state;
    RepaintScope(IDList& list) : state(GetGUIState(0))
    {
        InputEvent e;
        InputEvent::InitEmpty(e, 0);
        e.type = kGUIEventRepaint;
        e.mousePosition = Vector2f(-100, -100);
        state.SetEvent(e);
        state.m_Clip.BeginOnGUI(state.GetEvent());
        state.BeginOnGUI(list);
    }
    ~RepaintScope()
    {
        state.EndOnGUI();
        state.m_Clip.EndOnGUI(state.GetEvent());
    }
};

void RepaintFromCpp(benchmark::State& state)
{
    if (!Start())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    GUIStyle label, button;
    label.m_Padding.m_Left = label.m_Padding.m_Right = label.m_Padding.m_Top = label.m_Padding.m_Bottom = 3;
    label.m_Normal.m_TextColor = ColorRGBAf(1, 1, 1, 1);
    button.m_Normal.m_Background.SetInstanceID(gBackground->GetInstanceID());
    button.m_Border.m_Left = button.m_Border.m_Right = button.m_Border.m_Top = button.m_Border.m_Bottom = 4;
    button.m_Alignment = 4;
    std::vector<GUIContent> labels(kControls), buttons(kControls);
    for (int i = 0; i < kControls; ++i)
    {
        const std::string l = "Label " + std::to_string(i), b = "Button " + std::to_string(i);
        labels[size_t(i)].text.assign(l.begin(), l.end());
        buttons[size_t(i)].text.assign(b.begin(), b.end());
    }
    IDList list;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        RepaintScope scope(list);
        for (int i = 0; i < kControls; ++i)
        {
            const float y = float(i % 25) * 24.0f, x = float(i / 25) * 300.0f;
            DoLabel(scope.state, Rectf(x, y, 140, 22), labels[size_t(i)], label);
            benchmark::DoNotOptimize(DoButton(scope.state, Rectf(x + 150, y, 140, 22), buttons[size_t(i)], button));
        }
    }
    RecordBenchmarkRate("native_repaint", clock.Rate(double(state.iterations())));
    state.SetItemsProcessed(state.iterations() * kControls * 2);
}

void RepaintFromCSharp(benchmark::State& state)
{
    if (!Start())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("GUIBench", "", "BindingTestScripts.dll");
    MonoMethod* setup = klass != nullptr ? scripting_class_get_method_from_name(klass, "Setup", 1).method : nullptr;
    MonoMethod* repaint = klass != nullptr ? scripting_class_get_method_from_name(klass, "Repaint", 0).method : nullptr;
    if (setup == nullptr || repaint == nullptr)
    {
        state.SkipWithError("GUIBench not found");
        return;
    }
    void* setupArguments[1] = {Scripting::ScriptingWrapperFor(gBackground)};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(setup, nullptr, setupArguments, &exception);
    if (exception != nullptr)
    {
        state.SkipWithError("the setup threw");
        return;
    }
    IDList list;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        RepaintScope scope(list);
        MonoObject* result = mono_runtime_invoke(repaint, nullptr, nullptr, &exception);
        benchmark::DoNotOptimize(result);
    }
    if (exception != nullptr)
        state.SkipWithError("Repaint threw");
    RecordBenchmarkRate("managed_repaint", clock.Rate(double(state.iterations())));
    ReportBenchmarkRatio(state, "time_ratio", "native_repaint", "managed_repaint");
    state.SetItemsProcessed(state.iterations() * kControls * 2);
}
}  // namespace

BENCHMARK(RepaintFromCpp)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RepaintFromCSharp)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
