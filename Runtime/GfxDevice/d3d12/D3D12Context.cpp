/*
 * Brings up Direct3D 12 at run time and holds the result in file-level globals, which the getters
 * hand out without adding a reference. InitializeD3D12 works strictly forwards: libraries,
 * optional debug layer, factory, adapter, device, root-signature serializer, queues, then the
 * facts read from the device, because later steps use what earlier ones made. A required step that
 * fails leaves through Fail, which logs the reason and calls CleanupD3D12, so a false return
 * leaves no object or library held. Nothing here takes a lock, so set-up and clean-up must not
 * overlap with use of the getters.
 */
#include "GfxDevice/d3d12/D3D12Context.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinKernel.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace
{
HMODULE gD3D12Module = nullptr;
HMODULE gDXGIModule = nullptr;
bool gDebugLayerOn = false;
bool gWarp = false;
bool gSoftware = false;
bool gTearing = false;
IDXGIFactory4* gFactory = nullptr;
IDXGIAdapter3* gAdapter = nullptr;
IDXGIOutput* gOutput = nullptr;
int gAdapterIndex = 0;
int gOutputIndex = 0;
d3d12::ID3D12Device* gDevice = nullptr;
d3d12::ID3D12CommandQueue* gDirectQueue = nullptr;
d3d12::ID3D12CommandQueue* gCopyQueue = nullptr;
D3D12SerializeRootSignatureFunction gSerialize = nullptr;
// Bytes between neighbouring descriptors, indexed by D3D12 heap type 0 to 3. They depend on the
// device, and stay 0 until the first initialisation reads them.
uint32_t gIncrementSizes[4] = {};
int gFeatureLevel = d3d12::D3D_FEATURE_LEVEL_11_0;
int gBindingTier = 1;

unsigned Hex(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}

// Logs why initialisation stops and releases what was made.
bool Fail(const char* format, HRESULT hr = 0)
{
    // The code is passed to every format, even those with no %08x, where the surplus argument is
    // ignored. The constant false lets a caller log, clean up and return in one statement.
    printf_console(format, Hex(hr));
    CleanupD3D12();
    return false;
}

FARPROC Entry(HMODULE module, const char* name)
{
    return module ? GetProcAddress(module, name) : nullptr;
}

// The detour through void (*)() keeps compilers from warning about a cast between unrelated
// function types. Nothing checks the result: Function must match the export's real signature and
// calling convention.
template <class Function>
Function As(FARPROC entry)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(entry));
}

HRESULT MakeQueue(d3d12::D3D12_COMMAND_LIST_TYPE type, d3d12::ID3D12CommandQueue** queue)
{
    d3d12::D3D12_COMMAND_QUEUE_DESC desc{};
    desc.Type = type;
    desc.Priority = d3d12::D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    // Long-running work on these queues is exempt from the GPU timeout.
    desc.Flags = d3d12::D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT;
    desc.NodeMask = 0;
    const HRESULT hr = gDevice->CreateCommandQueue(&desc, d3d12::IIDOf<d3d12::ID3D12CommandQueue>(), reinterpret_cast<void**>(queue));
    // A success code without a queue becomes E_FAIL, so callers need only test for a negative
    // result.
    if (hr >= 0 && *queue == nullptr)
        return E_FAIL;
    return hr;
}

// An absent option and one whose text does not start with a number both give 0, which selects the
// first adapter and pins no output.
int OptionValue(const char* name)
{
    return HasARGV(name) ? std::atoi(GetFirstValueForARGV(name).c_str()) : 0;
}
}  // namespace

d3d12::ID3D12Device* GetD3D12Device() { return gDevice; }
d3d12::ID3D12CommandQueue* GetD3D12DirectQueue() { return gDirectQueue; }
d3d12::ID3D12CommandQueue* GetD3D12CopyQueue() { return gCopyQueue; }
IDXGIFactory4* GetD3D12DXGIFactory() { return gFactory; }
IDXGIAdapter3* GetD3D12DXGIAdapter() { return gAdapter; }
IDXGIOutput* GetD3D12Output() { return gOutput; }
D3D12SerializeRootSignatureFunction GetD3D12SerializeRootSignature() { return gSerialize; }
int GetD3D12FeatureLevel() { return gFeatureLevel; }
int GetD3D12ResourceBindingTier() { return gBindingTier; }
bool IsD3D12WarpAdapter() { return gWarp; }
bool IsD3D12SoftwareAdapter() { return gSoftware; }
bool IsD3D12TearingSupported() { return gTearing; }
bool IsD3D12DebugLayerOn() { return gDebugLayerOn; }
int GetD3D12AdapterIndex() { return gAdapterIndex; }
int GetD3D12OutputIndex() { return gOutputIndex; }

// Types outside 0 to 3 give 0 instead of reading past the table.
uint32_t GetD3D12DescriptorIncrementSize(int heapType)
{
    return heapType >= 0 && heapType < 4 ? gIncrementSizes[heapType] : 0;
}

// For index 2, outputs 0 and 1 are taken and released, then output 2 is returned with a reference
// the caller must release. Negative indices are treated like 0.
IDXGIOutput* GetD3D12OutputForMonitor(IDXGIAdapter* adapter, int index)
{
    if (adapter == nullptr || index <= 0)
        return nullptr;
    IDXGIOutput* output = nullptr;
    for (int i = 0; i <= index; ++i)
    {
        // Drops the previous output before EnumOutputs overwrites the pointer; without this each
        // output passed over would leak a reference.
        D3D12SafeRelease(output);
        if (adapter->EnumOutputs(static_cast<UINT>(i), &output) < 0)
            return nullptr;
    }
    return output;
}

int ChooseD3D12FeatureLevel(HRESULT queryResult, int reportedLevel)
{
    // Only 0 (S_OK) counts as an answer here, so a positive success code also falls back to 11.0,
    // unlike the "< 0" tests elsewhere.
    if (queryResult != 0)
    {
        printf_console("d3d12: failed to get the feature level (0x%08x). Defaulting to 11.0.\n", Hex(queryResult));
        return d3d12::D3D_FEATURE_LEVEL_11_0;
    }
    return reportedLevel;
}

void SetD3D12DebugName(d3d12::ID3D12Object* object, const char* text)
{
    if (object == nullptr || text == nullptr)
        return;
    std::vector<d3d12::WCHAR> wide;
    // Going through unsigned char keeps high bytes from being sign-extended: 0xE9 becomes 0x00E9,
    // not 0xFFE9. Each byte becomes one character, so multi-byte sequences are not decoded.
    for (const char* c = text; *c; ++c)
        wide.push_back(static_cast<d3d12::WCHAR>(static_cast<unsigned char>(*c)));
    wide.push_back(0);
    object->SetName(wide.data());
}

// Can run at any stage of initialisation and more than once, since each pointer is tested and then
// cleared. The objects go before the libraries because their Release code lives in those
// libraries; gSerialize points into d3d12.dll and must not outlive it.
void CleanupD3D12()
{
    D3D12SafeRelease(gCopyQueue);
    D3D12SafeRelease(gDirectQueue);
    D3D12SafeRelease(gDevice);
    D3D12SafeRelease(gOutput);
    D3D12SafeRelease(gAdapter);
    D3D12SafeRelease(gFactory);
    gSerialize = nullptr;
    if (gDXGIModule)
        FreeLibrary(gDXGIModule);
    if (gD3D12Module)
        FreeLibrary(gD3D12Module);
    gDXGIModule = gD3D12Module = nullptr;
}

bool InitializeD3D12()
{
    // "gpu" picks the adapter, while "adapter" picks the output on it.
    gAdapterIndex = OptionValue("gpu");
    gOutputIndex = OptionValue("adapter");
    // The code below only ever turns these flags on, so a second initialisation must first clear
    // what the last one found.
    gDebugLayerOn = false;
    gWarp = false;
    gSoftware = false;
    gTearing = false;

    // Loading by hand, rather than linking, lets a machine without Direct3D 12 get a log line and
    // a false return instead of failing to start.
    gD3D12Module = LoadLibraryW(u"d3d12.dll");
    if (gD3D12Module == nullptr)
        return Fail("d3d12: no D3D12 installed.\n");
    printf_console("d3d12: loaded!\n");
    gDXGIModule = LoadLibraryW(u"dxgi.dll");
    if (gDXGIModule == nullptr)
        return Fail("d3d12: could not load dxgi.dll.\n");

    HRESULT hr = 0;
    // The debug layer has to be enabled before the device is created; enabling it later would
    // remove the device. Once asked for, it is mandatory: failing to get it ends initialisation.
    if (HasARGV("force-d3d12-debug"))
    {
        FARPROC entry = Entry(gD3D12Module, "D3D12GetDebugInterface");
        if (entry == nullptr)
            return Fail("d3d12: D3D12GetDebugInterface not found.\n");
        d3d12::ID3D12Debug* debug = nullptr;
        hr = As<D3D12GetDebugInterfaceFunction>(entry)(d3d12::IIDOf<d3d12::ID3D12Debug>(), reinterpret_cast<void**>(&debug));
        if (hr < 0 || debug == nullptr)
            return Fail("d3d12: could not get the debug interface (0x%08x).\n", hr < 0 ? hr : E_FAIL);
        debug->EnableDebugLayer();
        debug->Release();
        gDebugLayerOn = true;
    }

    FARPROC createFactory = Entry(gDXGIModule, "CreateDXGIFactory2");
    if (createFactory == nullptr)
        return Fail("d3d12: CreateDXGIFactory not found.\n");
    hr = As<PFN_CREATE_DXGI_FACTORY2>(createFactory)(gDebugLayerOn ? uint32_t(DXGI_CREATE_FACTORY_DEBUG) : 0u, IID_IDXGIFactory4,
                                                     reinterpret_cast<void**>(&gFactory));
    if (hr < 0 || gFactory == nullptr)
        return Fail("d3d12: could not create a DXGI factory (0x%08x).\n", hr < 0 ? hr : E_FAIL);

    IDXGIAdapter* adapter = nullptr;
    // WARP ignores the adapter index, and gOutput stays null because no output is looked up.
    if (HasARGV("force-driver-type-warp"))
    {
        hr = gFactory->EnumWarpAdapter(IID_IDXGIAdapter, reinterpret_cast<void**>(&adapter));
        if (hr < 0 || adapter == nullptr)
            return Fail("d3d12: could not enum WARP adapter (0x%08x).\n", hr < 0 ? hr : E_FAIL);
        gWarp = true;
    }
    else
    {
        // With "gpu" at 1, adapter 0 is taken and released, then adapter 1 is kept. An index past
        // the last adapter, or a negative one that skips the loop, leaves the pointer null and
        // fails below.
        for (int i = 0; i <= gAdapterIndex; ++i)
        {
            D3D12SafeRelease(adapter);
            if (gFactory->EnumAdapters(static_cast<UINT>(i), &adapter) < 0)
            {
                adapter = nullptr;
                break;
            }
        }
        if (adapter == nullptr)
            return Fail("d3d12: could not find an adapter (0x%08x).\n", static_cast<HRESULT>(0x8000ffffu));
        gOutput = GetD3D12OutputForMonitor(adapter, gOutputIndex);
    }
    // The query gives gAdapter its own reference, so the enumerated one is released at once,
    // whether or not the query worked.
    hr = adapter->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(&gAdapter));
    adapter->Release();
    if (hr < 0 || gAdapter == nullptr)
        return Fail("d3d12: QueryInterface failed for IDXGIAdapter3 (0x%08x).\n", hr < 0 ? hr : E_NOINTERFACE);
    DXGI_ADAPTER_DESC1 adapterDesc{};
    // For WARP the description is not even read. Otherwise a failed GetDesc1 counts as hardware.
    gSoftware = gWarp || (gAdapter->GetDesc1(&adapterDesc) >= 0 && (adapterDesc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0);

    FARPROC createDevice = Entry(gD3D12Module, "D3D12CreateDevice");
    if (createDevice == nullptr)
        return Fail("d3d12: D3D12CreateDevice not found.\n");
    // 11.0 is only the minimum the device must support; the level it really reaches is queried
    // further down.
    hr = As<D3D12CreateDeviceFunction>(createDevice)(static_cast<IDXGIAdapter*>(gAdapter), d3d12::D3D_FEATURE_LEVEL_11_0, d3d12::IIDOf<d3d12::ID3D12Device>(),
                                                     reinterpret_cast<void**>(&gDevice));
    if (hr < 0 || gDevice == nullptr)
        return Fail("d3d12: failed to create D3D12 device (0x%08x).\n", hr < 0 ? hr : E_FAIL);
    // (With the debug layer a debug device would be asked for here; this platform has no debug layer,
    // so initialisation never gets this far with it.)

    FARPROC serialize = Entry(gD3D12Module, "D3D12SerializeRootSignature");
    if (serialize == nullptr)
        return Fail("d3d12: D3D12SerializeRootSignature not found.\n");
    gSerialize = As<D3D12SerializeRootSignatureFunction>(serialize);

    // Without its queues the device is of no use: a failure stops initialisation here.
    if ((hr = MakeQueue(d3d12::D3D12_COMMAND_LIST_TYPE_DIRECT, &gDirectQueue)) < 0)
        return Fail("d3d12: failed to create the direct command queue (0x%08x).\n", hr);
    if ((hr = MakeQueue(d3d12::D3D12_COMMAND_LIST_TYPE_COPY, &gCopyQueue)) < 0)
        return Fail("d3d12: failed to create the copy command queue (0x%08x).\n", hr);

    for (int type = 0; type < 4; ++type)
        gIncrementSizes[type] = gDevice->GetDescriptorHandleIncrementSize(static_cast<d3d12::D3D12_DESCRIPTOR_HEAP_TYPE>(type));

    d3d12::D3D12_FEATURE_DATA_D3D12_OPTIONS options{};
    hr = gDevice->CheckFeatureSupport(d3d12::D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options));
    // Unlike the feature level, which has a fallback, and tearing, which just stays off, a failure
    // here ends initialisation.
    if (hr < 0)
        return Fail("d3d12: failed to check D3D12 feature support (0x%08x).\n", hr);
    gBindingTier = options.ResourceBindingTier;

    static const d3d12::D3D_FEATURE_LEVEL kLevels[] = {d3d12::D3D_FEATURE_LEVEL_9_3,  d3d12::D3D_FEATURE_LEVEL_10_0, d3d12::D3D_FEATURE_LEVEL_10_1,
                                                d3d12::D3D_FEATURE_LEVEL_11_0, d3d12::D3D_FEATURE_LEVEL_11_1, d3d12::D3D_FEATURE_LEVEL_12_0,
                                                d3d12::D3D_FEATURE_LEVEL_12_1};
    d3d12::D3D12_FEATURE_DATA_FEATURE_LEVELS levels{};
    // Must equal the length of kLevels. The query answers with the highest listed level the device
    // supports, so a device beyond 12.1 still reports 12.1.
    levels.NumFeatureLevels = 7;
    levels.pFeatureLevelsRequested = kLevels;
    hr = gDevice->CheckFeatureSupport(d3d12::D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels));
    gFeatureLevel = ChooseD3D12FeatureLevel(hr, levels.MaxSupportedFeatureLevel);

    // vkd3d has no info queue: the debug layer's message filter has nothing to filter.
    IDXGIFactory5* factory5 = nullptr;
    // IDXGIFactory5 is optional: an older DXGI without it leaves tearing off and initialisation
    // still succeeds.
    if (gFactory->QueryInterface(IID_IDXGIFactory5, reinterpret_cast<void**>(&factory5)) >= 0 && factory5)
    {
        BOOL allowTearing = FALSE;
        if (factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowTearing, sizeof(allowTearing)) >= 0 && allowTearing)
            gTearing = true;
        factory5->Release();
    }
    return true;
}
