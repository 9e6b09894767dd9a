#include "Platform/Direct3D11/D3D11StandIn.h"
#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
std::mutex gLogMutex;
D3D11StandInLog gLog;
std::atomic<int> gLiveObjects{0};

void CountCall(const char* name)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    ++gLog.calls[name];
}

void Refuse(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        gLog.errors.push_back(text);
    }
    DXGIStandInTrace("error: %s", text);
}
}  // namespace d3d11standin

using namespace d3d11standin;

// ---------------------------------------------------------------------------------------------
// Entry points and inspection

D3D11StandInLog& GetD3D11StandInLog()
{
    return gLog;
}

void ResetD3D11StandInLog()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog = D3D11StandInLog();
}

int CountD3D11StandInCalls(const char* name)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    auto it = gLog.calls.find(name);
    return it == gLog.calls.end() ? 0 : it->second;
}

int GetD3D11StandInLiveObjects()
{
    return gLiveObjects.load();
}

const uint8_t* GetD3D11StandInSubresource(ID3D11Resource* resource, UINT subresource, UINT* rowPitch, UINT* depthPitch, size_t* size)
{
    ResourceMemory* memory = MemoryOf(resource);
    if (memory == nullptr || subresource >= memory->Count() || !memory->HasBytes(subresource))
        return nullptr;
    const SubresourceLayout& s = memory->subresources[subresource];
    if (rowPitch)
        *rowPitch = s.rowPitch;
    if (depthPitch)
        *depthPitch = s.depthPitch;
    if (size)
        *size = s.size;
    return memory->Data(subresource);
}

const uint8_t* GetD3D11StandInTile(ID3D11Resource* resource, UINT subresource, UINT x, UINT y, int64_t* poolTile)
{
    if (poolTile)
        *poolTile = -1;
    ResourceMemory* memory = MemoryOf(resource);
    const int64_t tile = memory ? memory->TileIndex(x, y, 0, subresource) : -1;
    if (tile < 0)
        return nullptr;
    const int64_t mapped = memory->tileMap[static_cast<size_t>(tile)];
    if (poolTile)
        *poolTile = mapped;
    ResourceMemory* pool = MemoryOf(memory->tilePool);
    const size_t tileBytes = D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES;
    if (mapped < 0 || pool == nullptr || static_cast<size_t>(mapped + 1) * tileBytes > pool->bytes.size())
        return nullptr;
    return pool->bytes.data() + static_cast<size_t>(mapped) * tileBytes;
}

std::string GetD3D11StandInDebugName(ID3D11DeviceChild* object)
{
    if (object == nullptr)
        return std::string();
    char text[256];
    UINT size = sizeof(text);
    if (object->GetPrivateData(WKPDID_D3DDebugObjectName, &size, text) < 0)
        return std::string();
    return std::string(text, size);
}

HRESULT D3D11StandInCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT flags, const D3D_FEATURE_LEVEL* levels,
                                 UINT levelCount, UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                 ID3D11DeviceContext** context)
{
    if (device)
        *device = nullptr;
    if (context)
        *context = nullptr;
    std::vector<uint32_t> list;
    static const uint32_t kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                              D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_2, D3D_FEATURE_LEVEL_9_1};
    if (levels != nullptr && levelCount != 0)
        list.assign(levels, levels + levelCount);
    else
        list.assign(std::begin(kDefaultLevels), std::end(kDefaultLevels));
    IDXGIAdapter* used = nullptr;
    HRESULT hr = S_OK;
    const DXGIAdapterProfile* profile = nullptr;
    if (sdkVersion != D3D11_SDK_VERSION || (adapter != nullptr && driverType != D3D_DRIVER_TYPE_UNKNOWN) ||
        (adapter == nullptr && driverType == D3D_DRIVER_TYPE_UNKNOWN) || levelCount > 16)
        hr = E_INVALIDARG;
    else if (adapter != nullptr)
    {
        profile = GetDXGIAdapterProfile(adapter);
        if (profile == nullptr)
            hr = E_INVALIDARG;
        else
        {
            used = adapter;
            used->AddRef();
        }
    }
    else if (driverType == D3D_DRIVER_TYPE_HARDWARE || driverType == D3D_DRIVER_TYPE_WARP)
    {
        used = CreateDXGIStandInAdapter(0, driverType == D3D_DRIVER_TYPE_WARP);
        profile = used ? GetDXGIAdapterProfile(used) : nullptr;
        if (profile == nullptr)
            hr = DXGI_ERROR_UNSUPPORTED;
    }
    else
        hr = DXGI_ERROR_UNSUPPORTED;
    if (hr >= 0 && profile->failHardwareDevice && driverType != D3D_DRIVER_TYPE_WARP)
        hr = DXGI_ERROR_UNSUPPORTED;
    uint32_t chosen = 0;
    if (hr >= 0)
    {
        for (uint32_t candidate : list)
            if (candidate <= profile->maxFeatureLevel && candidate >= D3D_FEATURE_LEVEL_9_1 && candidate != D3D_FEATURE_LEVEL_11_1)
            {
                chosen = candidate;
                break;
            }
        if (chosen == 0)
            hr = E_INVALIDARG;
    }
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        ++gLog.createDeviceCalls;
        gLog.lastFlags = flags;
        gLog.lastLevels = list;
        gLog.lastDriverType = driverType;
        gLog.lastHadAdapter = adapter != nullptr;
        gLog.lastAdapterName = profile ? profile->description : std::string();
        gLog.lastResult = hr;
        ++gLog.calls["D3D11CreateDevice"];
    }
    DXGIStandInTrace("D3D11CreateDevice driver=%u flags=0x%x adapter=%s -> 0x%08x level=0x%x", static_cast<unsigned>(driverType), flags,
                     profile ? profile->description.c_str() : "none", static_cast<unsigned>(hr), chosen);
    if (hr < 0)
    {
        if (used)
            used->Release();
        return hr;
    }
    if (level)
        *level = static_cast<D3D_FEATURE_LEVEL>(chosen);
    StandInDevice* made = new StandInDevice(*profile, used, chosen, flags);
    used->Release();
    if (context)
        made->GetImmediateContext(context);
    if (device)
        *device = made;
    else
        made->Release();
    return S_OK;
}

namespace
{
HRESULT CreateDeviceExport(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags, const D3D_FEATURE_LEVEL* levels,
                           UINT levelCount, UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context)
{
    return D3D11StandInCreateDevice(adapter, driverType, software, flags, levels, levelCount, sdkVersion, device, level, context);
}
}  // namespace

void RegisterD3D11StandIn()
{
    RegisterDXGIStandIn();
    static const BuiltinExport kExports[] = {{"D3D11CreateDevice", AsBuiltinExport(&CreateDeviceExport)}};
    RegisterBuiltinModule("d3d11.dll", kExports, 1);
}
