#pragma once
// DXGI for the Direct3D 12 path: a factory (CreateDXGIFactory2, IDXGIFactory4 and IDXGIFactory5)
// whose adapters are the machine's Vulkan physical devices, the software (CPU) device being the
// WARP adapter, and whose outputs are the display monitors. The adapters describe a device as read
// once when the factory is made (name, ids, memory heaps, software flag); "d3d12.dll" finds the same
// physical device again through IDXGIVulkanAdapter.

#include "Platform/DXGI/DXGI.h"

QORVA_DECLARE_IID(IID_IDXGIAdapter2, 0x0D3D0120u);
QORVA_DECLARE_IID(IID_IDXGIAdapter3, 0x0D3D0121u);
QORVA_DECLARE_IID(IID_IDXGIFactory3, 0x0D3D0122u);
QORVA_DECLARE_IID(IID_IDXGIFactory4, 0x0D3D0123u);
QORVA_DECLARE_IID(IID_IDXGIFactory5, 0x0D3D0124u);
QORVA_DECLARE_IID(IID_IDXGIVulkanAdapter, 0x0D3D0125u);
QORVA_DECLARE_IID(IID_IDXGISwapChain2, 0x0D3D0126u);
QORVA_DECLARE_IID(IID_IDXGISwapChain3, 0x0D3D0127u);

enum : UINT
{
    DXGI_CREATE_FACTORY_DEBUG = 1,
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2,
};

enum DXGI_MEMORY_SEGMENT_GROUP : UINT
{
    DXGI_MEMORY_SEGMENT_GROUP_LOCAL = 0,
    DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL = 1,
};

enum DXGI_FEATURE : UINT
{
    DXGI_FEATURE_PRESENT_ALLOW_TEARING = 0,
};

enum : UINT
{
    DXGI_PRESENT_RESTART = 0x4,
    DXGI_PRESENT_ALLOW_TEARING = 0x200,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING = 0x800,
};

struct DXGI_PRESENT_PARAMETERS
{
    UINT DirtyRectsCount;
    RECT* pDirtyRects;
    RECT* pScrollRect;
    POINT* pScrollOffset;
};

// The flip-model swap chain of a Direct3D 12 queue: its buffers are the queue's device resources.
struct IDXGISwapChain3 : IDXGISwapChain1
{
    virtual HRESULT Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS* parameters) = 0;
    virtual UINT GetCurrentBackBufferIndex() = 0;

protected:
    ~IDXGISwapChain3() = default;
};

struct DXGI_ADAPTER_DESC1
{
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    size_t DedicatedVideoMemory;
    size_t DedicatedSystemMemory;
    size_t SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

struct DXGI_QUERY_VIDEO_MEMORY_INFO
{
    uint64_t Budget;
    uint64_t CurrentUsage;
    uint64_t AvailableForReservation;
    uint64_t CurrentReservation;
};

struct IDXGIAdapter1 : IDXGIAdapter
{
    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;

protected:
    ~IDXGIAdapter1() = default;
};

struct IDXGIAdapter3 : IDXGIAdapter1
{
    virtual HRESULT QueryVideoMemoryInfo(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group, DXGI_QUERY_VIDEO_MEMORY_INFO* info) = 0;

protected:
    ~IDXGIAdapter3() = default;
};

struct IDXGIFactory4 : IDXGIFactory2
{
    virtual HRESULT EnumWarpAdapter(const IID& iid, void** adapter) = 0;

protected:
    ~IDXGIFactory4() = default;
};

struct IDXGIFactory5 : IDXGIFactory4
{
    virtual HRESULT CheckFeatureSupport(DXGI_FEATURE feature, void* data, UINT size) = 0;

protected:
    ~IDXGIFactory5() = default;
};

// The Vulkan physical device behind an adapter, as vkGetPhysicalDeviceProperties names it.
struct DXGIVulkanDeviceIdentity
{
    char deviceName[256];
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t deviceType;  // VkPhysicalDeviceType
    uint32_t apiVersion;
};

struct IDXGIVulkanAdapter : IUnknown
{
    virtual HRESULT GetVulkanDeviceIdentity(DXGIVulkanDeviceIdentity* identity) = 0;

protected:
    ~IDXGIVulkanAdapter() = default;
};

typedef HRESULT (*PFN_CREATE_DXGI_FACTORY2)(UINT flags, const IID& iid, void** factory);

// The "dxgi.dll" entry: a new factory over the Vulkan devices found now. With no Vulkan (no loader,
// no driver) the factory has no adapters.
HRESULT DXGIVulkanCreateFactory2(UINT flags, const IID& iid, void** factory);

// Swap chains of Direct3D 12 command queues are made by the Direct3D 12 module, which knows the queue
// (IDXGIFactory2::CreateSwapChainForHwnd hands its arguments on). Without one installed the factory
// makes no swap chain (E_NOTIMPL).
typedef HRESULT (*DXGIVulkanSwapChainMaker)(IUnknown* queue, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                                            const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGISwapChain1** swapChain);
void SetDXGIVulkanSwapChainMaker(DXGIVulkanSwapChainMaker maker);

// Every adapter lists this many outputs after those of the monitors (0 again ends it); for tests of
// additional displays on a machine with one monitor.
void SetDXGIVulkanExtraOutputsForTests(int count);

// Makes the process's own Vulkan instance once and keeps it for the life of the process, so that the
// Vulkan drivers stay loaded (as a display driver stays loaded under DXGI) rather than being loaded and
// unloaded with every factory and device. Every factory calls it; false when Vulkan has no instance.
bool KeepVulkanDriversLoaded();
