/*
 * Loads the Direct3D and DXGI libraries at run time and owns the process-wide device, context,
 * factory and output made from them. CreateD3D11Device picks an adapter, creates a device if none
 * exists, then queries the newer interfaces, which stay null where the runtime lacks them. The
 * factory normally comes from the adapter lookup, with the device's own parents as a second
 * source. The getters hand out plain pointers without adding a reference, so callers must not
 * release them or keep them past ShutdownD3D11Device.
 */
#include "GfxDevice/d3d11/D3D11Context.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "GfxDevice/d3d11/D3D11SwapChain.h"
#include "Platform/Windows/WinKernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int gD3D11AdapterIndex = 0;
int gD3D11OutputIndex = 0;

namespace
{
HMODULE gD3D11Module = nullptr;
HMODULE gDXGIModule = nullptr;
IDXGIFactory* gDXGIFactory = nullptr;
IDXGIFactory2* gDXGIFactory2 = nullptr;
ID3D11Device* gD3D11Device = nullptr;
ID3D11Device1* gD3D11Device1 = nullptr;
ID3D11Device2* gD3D11Device2 = nullptr;
ID3D11DeviceContext* gD3D11Context = nullptr;
ID3D11DeviceContext2* gD3D11Context2 = nullptr;
IDXGIOutput* gD3D11Output = nullptr;
// Not owned: the structure passed in has to stay alive for as long as it is installed.
const D3D11VRServices* gVRServices = nullptr;
// The starting value lies above the 630 of Windows 8.1, so until another number is set,
// comparisons treat the system as newer than that.
int gOSVersion = 1000;

// The libraries stay loaded. Each pointer becomes null as it is released, so this can run on
// partly filled globals and more than once.
void ReleaseAllGlobals()
{
    SafeRelease(gD3D11Output);
    SafeRelease(gDXGIFactory);
    SafeRelease(gDXGIFactory2);
    SafeRelease(gD3D11Device2);
    SafeRelease(gD3D11Device1);
    SafeRelease(gD3D11Device);
    SafeRelease(gD3D11Context);
    SafeRelease(gD3D11Context2);
}

IDXGIOutput* OutputOf(IDXGIAdapter* adapter, int index)
{
    // Index 0 means no particular output and gives null, just as an index beyond the adapter's
    // outputs does.
    if (adapter == nullptr || index == 0)
        return nullptr;
    IDXGIOutput* output = nullptr;
    if (adapter->EnumOutputs(static_cast<UINT>(index), &output) < 0)
        return nullptr;
    return output;
}
}  // namespace

ID3D11Device* GetD3D11Device() { return gD3D11Device; }
ID3D11Device1* GetD3D11Device1() { return gD3D11Device1; }
ID3D11Device2* GetD3D11Device2() { return gD3D11Device2; }
ID3D11DeviceContext* GetD3D11DeviceContext() { return gD3D11Context; }
ID3D11DeviceContext2* GetD3D11DeviceContext2() { return gD3D11Context2; }
IDXGIFactory* GetDXGIFactory() { return gDXGIFactory; }
IDXGIFactory2* GetDXGIFactory2() { return gDXGIFactory2; }
IDXGIOutput* GetD3D11Output() { return gD3D11Output; }

void SetD3D11VRServices(const D3D11VRServices* services) { gVRServices = services; }
const D3D11VRServices* GetD3D11VRServices() { return gVRServices; }
int GetD3D11OSVersionNumber() { return gOSVersion; }
void SetD3D11OSVersionNumber(int version) { gOSVersion = version; }

std::vector<D3D_FEATURE_LEVEL> BuildFeatureLevelList()
{
    static const struct
    {
        const char* option;
        D3D_FEATURE_LEVEL level;
    } kForced[] = {{"force-feature-level-9-1", D3D_FEATURE_LEVEL_9_1},   {"force-feature-level-9-2", D3D_FEATURE_LEVEL_9_2},
                   {"force-feature-level-9-3", D3D_FEATURE_LEVEL_9_3},   {"force-feature-level-10-0", D3D_FEATURE_LEVEL_10_0},
                   {"force-feature-level-10-1", D3D_FEATURE_LEVEL_10_1}, {"force-feature-level-11-0", D3D_FEATURE_LEVEL_11_0}};
    // Device creation takes the first level in the list that it supports, so order is preference.
    // With "force-feature-level-10-0" the list is 10.0, 11.0, 10.1, 10.0: the forced level is
    // tried first and the usual ones remain as fallbacks.
    std::vector<D3D_FEATURE_LEVEL> levels;
    for (const auto& forced : kForced)
        if (HasARGV(forced.option))
            levels.push_back(forced.level);
    levels.push_back(D3D_FEATURE_LEVEL_11_0);
    levels.push_back(D3D_FEATURE_LEVEL_10_1);
    levels.push_back(D3D_FEATURE_LEVEL_10_0);
    return levels;
}

UINT BuildD3D11CreationFlags()
{
    // The single-threaded flag is on by default. It removes the runtime's locking, so device calls
    // must then not overlap between threads.
    UINT flags = HasARGV("force-d3d11-no-singlethreaded") ? 0u : static_cast<UINT>(D3D11_CREATE_DEVICE_SINGLETHREADED);
    if (HasARGV("force-d3d11-nothreads"))
        flags |= D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS;
    return flags;
}

bool CreateDXGIFactoryOnce()
{
    // Only success is remembered: after a failure the factory is still null and the next call
    // tries again, reusing the library if it was loaded.
    if (gDXGIFactory)
        return true;
    if (gDXGIModule == nullptr)
        gDXGIModule = LoadLibraryW(u"dxgi.dll");
    if (gDXGIModule == nullptr)
        return false;
    // The newer entry point is preferred and the older one serves systems without it; both take
    // the same arguments, so one function type fits.
    FARPROC entry = GetProcAddress(gDXGIModule, "CreateDXGIFactory1");
    if (entry == nullptr)
        entry = GetProcAddress(gDXGIModule, "CreateDXGIFactory");
    if (entry == nullptr)
        return false;
    PFN_CREATE_DXGI_FACTORY create = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(reinterpret_cast<void (*)()>(entry));
    return create(IID_IDXGIFactory, reinterpret_cast<void**>(&gDXGIFactory)) >= 0;
}

// The adapter is returned with a reference that the caller must release.
IDXGIAdapter* GetDXGIAdapterByIndex(int index)
{
    if (!CreateDXGIFactoryOnce() || index < 0)
        return nullptr;
    IDXGIAdapter* adapter = nullptr;
    if (gDXGIFactory->EnumAdapters(static_cast<UINT>(index), &adapter) < 0)
        return nullptr;
    return adapter;
}

IDXGIAdapter* GetDXGIAdapterByLuid(const LUID& luid)
{
    if (!CreateDXGIFactoryOnce())
        return nullptr;
    // The loop has no bound of its own: enumeration fails past the last adapter and ends it.
    // Adapters that do not match are released, and the match keeps its reference for the caller.
    for (UINT i = 0;; ++i)
    {
        IDXGIAdapter* adapter = nullptr;
        if (gDXGIFactory->EnumAdapters(i, &adapter) < 0)
            return nullptr;
        DXGI_ADAPTER_DESC desc;
        if (adapter->GetDesc(&desc) >= 0 && desc.AdapterLuid.LowPart == luid.LowPart && desc.AdapterLuid.HighPart == luid.HighPart)
            return adapter;
        adapter->Release();
    }
}

// Objects made by these libraries run code inside them, so the device and the factory must be
// released before this is called.
void ResetD3D11ModulesForTests()
{
    if (gD3D11Module)
        FreeLibrary(gD3D11Module);
    if (gDXGIModule)
        FreeLibrary(gDXGIModule);
    gD3D11Module = gDXGIModule = nullptr;
}

bool CreateD3D11Device()
{
    // "gpu" picks the adapter, "adapter" the output (counted from 0).
    gD3D11AdapterIndex = HasARGV("gpu") ? std::atoi(GetFirstValueForARGV("gpu").c_str()) : 0;
    gD3D11OutputIndex = HasARGV("adapter") ? std::atoi(GetFirstValueForARGV("adapter").c_str()) : 0;
    const std::vector<D3D_FEATURE_LEVEL> levels = BuildFeatureLevelList();
    HRESULT hr = E_FAIL;
    IDXGIAdapter* adapter = nullptr;
    PFN_D3D11_CREATE_DEVICE create = nullptr;

    if (gD3D11Module == nullptr)
        gD3D11Module = LoadLibraryW(u"d3d11.dll");
    if (gD3D11Module == nullptr)
    {
        printf_console("d3d11: no D3D11 installed\n");
        ReleaseAllGlobals();
        return false;
    }
    if (FARPROC entry = GetProcAddress(gD3D11Module, "D3D11CreateDevice"))
        create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(reinterpret_cast<void (*)()>(entry));
    if (create == nullptr)
    {
        printf_console("d3d11: D3D11CreateDevice not found\n");
        ReleaseAllGlobals();
        return false;
    }

    const UINT flags = BuildD3D11CreationFlags();
    LUID luid{};
    // The headset's adapter takes precedence over the "gpu" option, since the device has to be on
    // the GPU that drives the headset. Null from either lookup leaves the choice to the runtime.
    if (gVRServices && gVRServices->getGraphicsAdapterId && gVRServices->getGraphicsAdapterId(&luid))
        adapter = GetDXGIAdapterByLuid(luid);
    else
        adapter = GetDXGIAdapterByIndex(gD3D11AdapterIndex);
    // The output is looked up again even when the device is kept, so a changed output option still
    // takes effect.
    if (adapter)
    {
        SafeRelease(gD3D11Output);
        gD3D11Output = OutputOf(adapter, gD3D11OutputIndex);
    }

    bool made = gD3D11Device != nullptr;
    if (!made)
    {
        D3D_FEATURE_LEVEL level{};
        if (!HasARGV("force-driver-type-warp"))
        {
            // Direct3D refuses an explicit adapter together with a hardware driver type, so the
            // type is unknown when an adapter is given and hardware when it is null.
            hr = create(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels.data(),
                        static_cast<UINT>(levels.size()), D3D11_SDK_VERSION, &gD3D11Device, &level, &gD3D11Context);
            made = gD3D11Device != nullptr;
        }
        // The software rasterizer is used when its option asks for it, which skips the hardware
        // attempt, or when hardware failed in batch mode. An ordinary run reports the failure
        // instead.
        if (!made && (IsBatchMode() || HasARGV("force-driver-type-warp")))
        {
            // The software device takes no adapter, and the output found above belongs to the
            // hardware adapter, so both are dropped first.
            SafeRelease(adapter);
            SafeRelease(gD3D11Output);
            SafeRelease(gD3D11Context);
            SafeRelease(gD3D11Device);
            hr = create(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, flags, levels.data(), static_cast<UINT>(levels.size()), D3D11_SDK_VERSION,
                        &gD3D11Device, &level, &gD3D11Context);
            made = gD3D11Device != nullptr;
        }
    }
    if (!made)
    {
        printf_console("d3d11: failed to create D3D11 device (0x%08x)\n", static_cast<unsigned>(hr));
        SafeRelease(adapter);
        ReleaseAllGlobals();
        return false;
    }

    SafeRelease(adapter);
    // With a kept device these may still hold interfaces from an earlier call; querying over them
    // would leak their references.
    SafeRelease(gD3D11Device1);
    SafeRelease(gD3D11Device2);
    SafeRelease(gD3D11Context2);
    gD3D11Device->QueryInterface(IID_ID3D11Device1, reinterpret_cast<void**>(&gD3D11Device1));
    gD3D11Device->QueryInterface(IID_ID3D11Device2, reinterpret_cast<void**>(&gD3D11Device2));
    if (gD3D11Context)
        gD3D11Context->QueryInterface(IID_ID3D11DeviceContext2, reinterpret_cast<void**>(&gD3D11Context2));
    // Without a factory from the library, it is reached from the device through its adapter. The
    // steps between are released and only the factory's reference is kept.
    if (gDXGIFactory == nullptr)
    {
        IDXGIDevice* dxgiDevice = nullptr;
        if (gD3D11Device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice)) >= 0 && dxgiDevice)
        {
            IDXGIAdapter* parent = nullptr;
            if (dxgiDevice->GetParent(IID_IDXGIAdapter, reinterpret_cast<void**>(&parent)) >= 0 && parent)
            {
                parent->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&gDXGIFactory));
                parent->Release();
            }
            dxgiDevice->Release();
        }
    }
    SafeRelease(gDXGIFactory2);
    if (gDXGIFactory)
        gDXGIFactory->QueryInterface(IID_IDXGIFactory2, reinterpret_cast<void**>(&gDXGIFactory2));
    return true;
}

void ShutdownD3D11Device()
{
    if (gD3D11Device == nullptr || gD3D11Context == nullptr || gDXGIFactory == nullptr)
        return;
    ReleaseD3D11SwapChainAndSurfaces();
    // Bound objects are held by the context and their destruction may be deferred. Clearing the
    // state drops those bindings, and the flush lets the destruction happen before the context and
    // device go.
    gD3D11Context->ClearState();
    gD3D11Context->Flush();
    SafeRelease(gD3D11Context);
    SafeRelease(gD3D11Context2);
    SafeRelease(gD3D11Device1);
    SafeRelease(gD3D11Device2);
    SafeRelease(gD3D11Device);
    SafeRelease(gD3D11Output);
    SafeRelease(gDXGIFactory);
    SafeRelease(gDXGIFactory2);
}

void SetD3D11DebugName(ID3D11DeviceChild* object, const char* format, ...)
{
    if (object == nullptr)
        return;
    char name[256];
    va_list args;
    va_start(args, format);
    // Longer names are cut to 255 characters and still terminated, so the length taken below stays
    // within the array.
    std::vsnprintf(name, sizeof(name), format, args);
    va_end(args);
    object->SetPrivateData(WKPDID_D3DDebugObjectName, 0, nullptr);
    object->SetPrivateData(WKPDID_D3DDebugObjectName, static_cast<UINT>(std::strlen(name)), name);
}
