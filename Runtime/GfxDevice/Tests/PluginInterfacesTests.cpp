// The native plug-in interface registry, the graphics interfaces and a real plug-in library that
// learns about the device.
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/PluginInterfaces.h"
#include "RecordingGfxDevice.h"
#include "TestDevices.h"

#include <dlfcn.h>

namespace
{
// The first argument is the high half, so Guid(10, 21) differs from Guid(10, 20) in the low half
// alone.
PluginInterfaceID Guid(uint64_t high, uint64_t low)
{
    return PluginInterfaceID{high, low};
}

// The registry hands out untyped pointers and the cast is unchecked, so T has to be the structure
// registered under this identifier. An unknown identifier comes back as null.
template <class T>
T* Lookup(PluginInterfaceID id)
{
    return static_cast<T*>(GetNativePluginInterfaces()->GetInterface(id));
}
}  // namespace

TEST(PluginInterfaceRegistry, FirstRegistrationOfAnIdentifierWins)
{
    PluginInterfaceRegistry* registry = GetNativePluginInterfaces();
    ASSERT_EQ(registry, GetNativePluginInterfaces()) << "one registry at a stable address";
    int first = 1, second = 2, third = 3, fourth = 4;
    struct Case
    {
        PluginInterfaceID id;
        void* registered;
    };
    // The first two rows share the identifier 10:20 but carry different pointers, so the lookup
    // below tells "first kept" (&first) from "last wins" (&second). Array order is registration
    // order and must stay as it is.
    const Case cases[] = {{Guid(10, 20), &first},
                          {Guid(10, 20), &second},  // duplicate: ignored
                          {Guid(10, 21), &third},   // same high half, other low half: its own entry
                          {Guid(0x8000000000000000ull, 1), &fourth}};
    for (const Case& c : cases)
        registry->RegisterInterface(c.id, c.registered);

    EXPECT_EQ(&first, registry->GetInterface(Guid(10, 20)));
    EXPECT_EQ(&third, registry->GetInterface(Guid(10, 21)));
    EXPECT_EQ(&fourth, registry->GetInterface(Guid(0x8000000000000000ull, 1)));
    // 10:22 shares its high half with two entries and 11:20 shares its low half with one, so a
    // lookup that compared a single half would find something here.
    EXPECT_EQ(nullptr, registry->GetInterface(Guid(10, 22)));
    EXPECT_EQ(nullptr, registry->GetInterface(Guid(11, 20)));
    EXPECT_EQ(nullptr, registry->GetInterface(Guid(0, 0)));
}

TEST(PluginInterfaceRegistry, IdentifiersAreOrderedByHighThenLowUnsigned)
{
    // The rows cover each way the comparison can be decided. In 1:9 against 2:0 the high half wins
    // although the low half is larger, and the equal pair must give false because the order is
    // strict. The values with the top bit set would be negative if compared as signed numbers,
    // which would turn those two results round.
    const struct
    {
        PluginInterfaceID a, b;
        bool less;
    } cases[] = {{Guid(1, 9), Guid(2, 0), true},
                 {Guid(2, 0), Guid(1, 9), false},
                 {Guid(1, 1), Guid(1, 2), true},
                 {Guid(1, 2), Guid(1, 2), false},
                 {Guid(1, 0), Guid(0x8000000000000000ull, 0), true},
                 {Guid(1, 0x8000000000000000ull), Guid(1, 1), false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.less, c.a < c.b) << c.a.high << ":" << c.a.low << " < " << c.b.high << ":" << c.b.low;
}

TEST(PluginInterfaceRegistry, GraphicsInterfacesAreRegistered)
{
    // The identifier macro expands to a braced initializer, so the type name in front of it builds
    // a temporary. The C plug-in initializes a variable from the same macro.
    GraphicsPluginInterface* graphics = Lookup<GraphicsPluginInterface>(PluginInterfaceID QORVA_GRAPHICS_INTERFACE_ID);
    D3D9PluginInterface* d3d9 = Lookup<D3D9PluginInterface>(PluginInterfaceID QORVA_D3D9_INTERFACE_ID);
    D3D11PluginInterface* d3d11 = Lookup<D3D11PluginInterface>(PluginInterfaceID QORVA_D3D11_INTERFACE_ID);
    D3D12PluginInterface* d3d12 = Lookup<D3D12PluginInterface>(PluginInterfaceID QORVA_D3D12_INTERFACE_ID);
    // These are assertions because the pointers are dereferenced right below.
    ASSERT_NE(nullptr, graphics);
    ASSERT_NE(nullptr, d3d9);
    ASSERT_NE(nullptr, d3d11);
    ASSERT_NE(nullptr, d3d12);
    // No Direct3D back end is active: every API object is null.
    EXPECT_EQ(nullptr, d3d9->GetDirect3D9());
    EXPECT_EQ(nullptr, d3d9->GetDevice());
    EXPECT_EQ(nullptr, d3d11->GetDevice());
    EXPECT_EQ(nullptr, d3d12->GetDevice());
    EXPECT_EQ(nullptr, d3d12->GetFrameFence());

    // The announced renderer outlives a single test. Resetting it first gives the null renderer
    // expected on the next line, and resetting it at the end keeps D3D11 from reaching later
    // tests.
    ResetDeviceEventState();
    EXPECT_EQ(kGfxRendererNull, graphics->GetRenderer()) << "before any announcement";
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererD3D11, kGfxDeviceEventInitialize);
    EXPECT_EQ(kGfxRendererD3D11, graphics->GetRenderer());
    // The shutdown names another renderer, D3D9, so an answer of D3D11 shows that the event
    // neither stored its own renderer nor cleared the old one.
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererD3D9, kGfxDeviceEventShutdown);
    EXPECT_EQ(kGfxRendererD3D11, graphics->GetRenderer()) << "only initialize events change it";
    ResetDeviceEventState();
}

TEST(PluginInterfaceRegistry, DeviceEventCallbacksInOrderAndUnregistration)
{
    ResetDeviceEventState();
    // The callbacks are plain function pointers, so their lambdas can't capture; a static is
    // reachable without that. It keeps its content between runs of the test, hence the clear.
    static std::vector<std::string> calls;
    calls.clear();
    GraphicsPluginInterface* graphics = Lookup<GraphicsPluginInterface>(PluginInterfaceID QORVA_GRAPHICS_INTERFACE_ID);
    GfxDeviceEventCallback a = [](QorvaGfxDeviceEventType e) { calls.push_back("a" + std::to_string(e)); };
    GfxDeviceEventCallback b = [](QorvaGfxDeviceEventType e) { calls.push_back("b" + std::to_string(e)); };
    GfxDeviceEventCallback never = [](QorvaGfxDeviceEventType) { calls.push_back("never"); };
    graphics->RegisterDeviceEventCallback(a);
    graphics->RegisterDeviceEventCallback(b);
    graphics->UnregisterDeviceEventCallback(never);  // never registered: nothing changes
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererNull, kGfxDeviceEventInitialize);
    graphics->UnregisterDeviceEventCallback(a);
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererNull, kGfxDeviceEventBeforeReset);
    // Initialize is event 0 and reaches both callbacks in the order of registration: a0, b0. Once
    // a is removed, BeforeReset, event 2, reaches b alone: b2.
    EXPECT_EQ((std::vector<std::string>{"a0", "b0", "b2"}), calls);
    graphics->UnregisterDeviceEventCallback(b);
    ResetDeviceEventState();
}

TEST(PluginInterfaceRegistry, ALoadedPluginLearnsAboutTheDevice)
{
    ResetDeviceEventState();
    RemoveAllNativePluginGraphicsEntries();
    // RTLD_NOW resolves the library's symbols here, so an unresolved function fails at this line
    // and not in the middle of the test. RTLD_LOCAL keeps its names out of the global scope, so
    // they are fetched through dlsym.
    void* library = dlopen(GFXDEVICE_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto load = reinterpret_cast<QorvaPluginLoadFunc>(dlsym(library, "QorvaPluginLoad"));
    auto unload = reinterpret_cast<QorvaPluginUnloadFunc>(dlsym(library, "QorvaPluginUnload"));
    auto setDevice = reinterpret_cast<QorvaSetGraphicsDeviceFunc>(dlsym(library, "QorvaSetGraphicsDevice"));
    auto renderEvent = reinterpret_cast<QorvaRenderEventFunc>(dlsym(library, "QorvaRenderEvent"));
    auto count = reinterpret_cast<int (*)(int)>(dlsym(library, "TestPluginRecordCount"));
    auto record = reinterpret_cast<int (*)(int, int, int)>(dlsym(library, "TestPluginRecord"));
    auto hasGraphics = reinterpret_cast<int (*)()>(dlsym(library, "TestPluginHasGraphicsInterface"));
    ASSERT_TRUE(load && unload && setDevice && renderEvent && count && record && hasGraphics);

    // The plug-in loader's part: the registry to the load entry, the graphics entries to the table.
    load(GetNativePluginInterfaces());
    // The load entry looks up the graphics interface and registers the event callback, so it has
    // to run before the device is created below.
    EXPECT_EQ(1, hasGraphics());
    AddNativePluginGraphicsEntries(setDevice, renderEvent);
    EXPECT_EQ(0, count(0)) << "no device yet";

    CapsScope caps;
    OutputCapture output;
    GfxDevice* device = CreateNullGfxDevice();
    output.Stop();
    // Creation is announced by two routes: kind 0 counts calls of the entry added to the table,
    // kind 1 counts calls of the callback that the plug-in registered itself.
    ASSERT_EQ(1, count(0));
    EXPECT_EQ(kGfxRendererNull, record(0, 0, 0)) << "renderer id";
    EXPECT_EQ(kGfxDeviceEventInitialize, record(0, 0, 1)) << "event 0";
    ASSERT_EQ(1, count(1));
    EXPECT_EQ(kGfxDeviceEventInitialize, record(1, 0, 0));
    // The plug-in reads this value with GetRenderer from inside its callback, so the renderer has
    // to be stored before the callbacks run.
    EXPECT_EQ(kGfxRendererNull, record(1, 0, 1)) << "the interface already answers the new renderer";

    // Render events reach the plug-in between the device's plug-in hooks.
    RecordingGfxDevice recording;
    // The recording device is current just for this one event, so its list holds the two hooks and
    // nothing else.
    SetGfxDeviceForCurrentThread(&recording);
    InvokePluginRenderEvent(5);
    SetGfxDeviceForCurrentThread(nullptr);
    ASSERT_EQ(1, count(2));
    EXPECT_EQ(5, record(2, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"BeforePluginRender()", "AfterPluginRender()"}), recording.CallTexts());

    // A plug-in added while a device exists is told at once.
    SetMainGfxDevice(device);
    AddNativePluginGraphicsEntries(setDevice, nullptr);
    ASSERT_EQ(2, count(0)) << "the new entry is called once, the first one is not called again";
    EXPECT_EQ(kGfxRendererNull, record(0, 1, 0));
    EXPECT_EQ(kGfxDeviceEventInitialize, record(0, 1, 1));
    DestroyGfxDevice();

    // The callback and the table entries point into the library's code, so both must be gone
    // before dlclose unmaps it. The count below also calls into the library, which is why closing
    // comes last.
    unload();
    RemoveAllNativePluginGraphicsEntries();
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererD3D11, kGfxDeviceEventInitialize);
    EXPECT_EQ(1, count(1)) << "the unloaded plug-in's callback is gone";
    ResetDeviceEventState();
    dlclose(library);
}
