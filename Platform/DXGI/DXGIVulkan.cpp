/*
 * Presents the machine's Vulkan physical devices as DXGI adapters and its monitors as their
 * outputs. Making a factory reads the devices through a short-lived Vulkan instance into plain
 * records; adapters copy a record, so their descriptions need no further Vulkan calls. Monitors
 * are looked up anew whenever outputs are enumerated. Swap chains are not made here: the factory
 * passes the request to a maker function that has to be installed beforehand. That maker and the
 * count of extra test outputs are process-wide variables without a lock, so they belong in set-up
 * code.
 */
#include "Platform/DXGI/DXGIVulkan.h"

#include "Platform/DXGI/StandInObject.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinKernel.h"

#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using dxgistandin::WithPrivateData;
using dxgistandin::OutputOfAdapter;

namespace
{
// Null until SetDXGIVulkanSwapChainMaker installs one; CreateSwapChainForHwnd answers E_NOTIMPL
// for as long as it is null.
DXGIVulkanSwapChainMaker gSwapChainMaker = nullptr;

// What the factory read of one physical device.
struct VulkanAdapterRecord
{
    DXGIVulkanDeviceIdentity identity{};
    // Zero-filled first, so the fields that ReadVulkanAdapters does not set (SubSysId, Revision,
    // DedicatedSystemMemory) read as 0.
    DXGI_ADAPTER_DESC1 desc{};
    // The sum of the device-local heaps. It is kept apart from the description because a device
    // that is not discrete reports that memory as shared there; QueryVideoMemoryInfo needs the
    // separate figure.
    uint64_t localBytes = 0;
};

// Asks for no layers or extensions, since just core device properties are read through it. The
// caller owns the handle; any failure comes back as VK_NULL_HANDLE.
VkInstance MakeInstance()
{
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Qorva DXGI";
    application.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return instance;
}

// Every physical device of a short-lived Vulkan instance, in the loader's order.
std::vector<VulkanAdapterRecord> ReadVulkanAdapters()
{
    std::vector<VulkanAdapterRecord> records;
    // Comes before the temporary instance: the lasting instance holds the drivers, which could
    // otherwise be unloaded when the temporary one is destroyed below.
    KeepVulkanDriversLoaded();
    VkInstance instance = MakeInstance();
    if (instance == VK_NULL_HANDLE)
        return records;
    uint32_t count = 0;
    std::vector<VkPhysicalDevice> devices;
    if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count > 0)
    {
        devices.resize(count);
        // Vulkan errors are negative while VK_INCOMPLETE is positive, so a list cut short is still
        // used and a real error leaves no devices.
        if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) < 0)
            count = 0;
        // The second call may have written a smaller count than the first; shrinking drops the
        // null handles left at the end.
        devices.resize(count);
    }
    for (size_t index = 0; index < devices.size(); ++index)
    {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(devices[index], &properties);
        VkPhysicalDeviceMemoryProperties memory{};
        vkGetPhysicalDeviceMemoryProperties(devices[index], &memory);
        VulkanAdapterRecord record;
        std::snprintf(record.identity.deviceName, sizeof(record.identity.deviceName), "%s", properties.deviceName);
        record.identity.vendorID = properties.vendorID;
        record.identity.deviceID = properties.deviceID;
        record.identity.deviceType = static_cast<uint32_t>(properties.deviceType);
        record.identity.apiVersion = properties.apiVersion;
        PlatformUtf8ToUtf16(properties.deviceName, record.desc.Description, 128);
        record.desc.VendorId = properties.vendorID;
        record.desc.DeviceId = properties.deviceID;
        // The LUID is the position plus one, so the first device gets 1 and no adapter has an
        // all-zero LUID. It identifies a device only as long as the enumeration order stays the
        // same.
        record.desc.AdapterLuid.LowPart = static_cast<uint32_t>(index + 1);
        uint64_t local = 0, other = 0;
        // The conditional picks which total to add to. With a device-local heap of 8 GiB and
        // another heap of 16 GiB, local ends at 8 GiB and other at 16 GiB.
        for (uint32_t heap = 0; heap < memory.memoryHeapCount; ++heap)
            (memory.memoryHeaps[heap].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT ? local : other) += memory.memoryHeaps[heap].size;
        // A discrete device has memory of its own; the others share the system's.
        if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)
        {
            // With those heaps a discrete device shows 8 GiB dedicated and 16 GiB shared; any
            // other type shows 0 dedicated and 24 GiB shared.
            record.desc.DedicatedVideoMemory = static_cast<size_t>(local);
            record.desc.SharedSystemMemory = static_cast<size_t>(other);
        }
        else
            record.desc.SharedSystemMemory = static_cast<size_t>(local + other);
        record.localBytes = local;
        if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
            record.desc.Flags = DXGI_ADAPTER_FLAG_SOFTWARE;
        records.push_back(record);
    }
    // The physical device handles end with the instance, which is why the records hold copied
    // values and no handle.
    vkDestroyInstance(instance, nullptr);
    return records;
}

int gExtraOutputsForTests = 0;

// Callback for EnumDisplayMonitors: param carries the address of the vector in EnumOutputs, and
// returning TRUE keeps the enumeration going.
BOOL CollectMonitor(HMONITOR monitor, HDC, RECT*, LPARAM param)
{
    reinterpret_cast<std::vector<HMONITOR>*>(param)->push_back(monitor);
    return TRUE;
}

// An output on a monitor: its device name and desktop rectangle.
class VulkanOutput final : public OutputOfAdapter
{
public:
    VulkanOutput(IDXGIAdapter* adapter, HMONITOR monitor) : OutputOfAdapter(adapter), m_Monitor(monitor) {}

private:
    bool Describe(DXGI_OUTPUT_DESC& desc) override
    {
        MONITORINFOEXA info{};
        // Has to be set before the call: the size tells GetMonitorInfoA that the larger structure
        // with the device name was passed.
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoA(m_Monitor, &info))
            return false;
        PlatformUtf8ToUtf16(info.szDevice, desc.DeviceName, 32);
        desc.DesktopCoordinates = info.rcMonitor;
        return true;
    }

    HMONITOR m_Monitor;
};

// Has two IUnknown bases, one through IDXGIAdapter3 and one through IDXGIVulkanAdapter, sharing a
// single reference count. It owns a copy of its record and so may outlive the factory.
class VulkanAdapter final : public WithPrivateData<IDXGIAdapter3>, public IDXGIVulkanAdapter
{
public:
    explicit VulkanAdapter(const VulkanAdapterRecord& record) : m_Record(record) {}
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // Handled apart from the others because this base lies at another address in the object:
        // Give would hand out the IDXGIAdapter3 pointer, whose method table does not fit.
        if (IsEqualIID(iid, IID_IDXGIVulkanAdapter))
        {
            *object = static_cast<IDXGIVulkanAdapter*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDXGIObject) || IsEqualIID(iid, IID_IDXGIAdapter) ||
            IsEqualIID(iid, IID_IDXGIAdapter1) || IsEqualIID(iid, IID_IDXGIAdapter2) || IsEqualIID(iid, IID_IDXGIAdapter3))
            return Give(object);
        return E_NOINTERFACE;
    }
    // Overrides the pure methods of both bases at once; without these two forwards the
    // IDXGIVulkanAdapter side would stay abstract.
    ULONG AddRef() override { return WithPrivateData<IDXGIAdapter3>::AddRef(); }
    ULONG Release() override { return WithPrivateData<IDXGIAdapter3>::Release(); }
    // The adapter keeps no link to the factory that made it, so this makes a new factory, which
    // reads the devices again.
    HRESULT GetParent(const IID& iid, void** parent) override { return DXGIVulkanCreateFactory2(0, iid, parent); }
    HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override
    {
        if (output == nullptr)
            return E_INVALIDARG;
        *output = nullptr;
        std::vector<HMONITOR> monitors;
        EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
        // Each adapter lists the same monitors. With 1 monitor and 2 extra outputs, indices 0 to 2
        // succeed and 3 ends the caller's loop with DXGI_ERROR_NOT_FOUND.
        if (index >= monitors.size() + static_cast<size_t>(gExtraOutputsForTests))
            return DXGI_ERROR_NOT_FOUND;
        // Outputs a test added have no monitor (their description fails).
        *output = new VulkanOutput(this, index < monitors.size() ? monitors[index] : nullptr);
        return S_OK;
    }
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        // Copies the leading bytes of the newer description, so the fields of DXGI_ADAPTER_DESC
        // must keep the same order and types at the start of DXGI_ADAPTER_DESC1.
        std::memcpy(desc, &m_Record.desc, sizeof(*desc));
        return S_OK;
    }
    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        *desc = m_Record.desc;
        return S_OK;
    }
    HRESULT QueryVideoMemoryInfo(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group, DXGI_QUERY_VIDEO_MEMORY_INFO* info) override
    {
        if (info == nullptr || nodeIndex != 0 || group > DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL)
            return E_INVALIDARG;
        *info = {};
        // The budget is the heap's size: Vulkan 1.0 reports no budget of its own.
        info->Budget = group == DXGI_MEMORY_SEGMENT_GROUP_LOCAL ? m_Record.localBytes : 0;
        // A local heap total of 8 GiB gives a budget of 8 GiB and 4 GiB to reserve. The non-local
        // group answers 0 for both, and the usage fields stay 0.
        info->AvailableForReservation = info->Budget / 2;
        return S_OK;
    }
    HRESULT GetVulkanDeviceIdentity(DXGIVulkanDeviceIdentity* identity) override
    {
        if (identity == nullptr)
            return E_POINTER;
        *identity = m_Record.identity;
        return S_OK;
    }

private:
    VulkanAdapterRecord m_Record;
};

// Holds the device list as read at construction, so indices stay stable for its lifetime; seeing a
// changed set of devices takes a new factory.
class VulkanFactory final : public WithPrivateData<IDXGIFactory5>
{
public:
    VulkanFactory() : m_Adapters(ReadVulkanAdapters()) {}
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDXGIObject) || IsEqualIID(iid, IID_IDXGIFactory) ||
            IsEqualIID(iid, IID_IDXGIFactory1) || IsEqualIID(iid, IID_IDXGIFactory2) || IsEqualIID(iid, IID_IDXGIFactory3) ||
            IsEqualIID(iid, IID_IDXGIFactory4) || IsEqualIID(iid, IID_IDXGIFactory5))
            return Give(object);
        return E_NOINTERFACE;
    }
    HRESULT GetParent(const IID&, void** parent) override
    {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }
    // Each successful call makes a new object that the caller must release; asking twice for one
    // index gives two objects with equal descriptions.
    HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override
    {
        if (adapter == nullptr)
            return E_INVALIDARG;
        *adapter = nullptr;
        if (index >= m_Adapters.size())
            return DXGI_ERROR_NOT_FOUND;
        *adapter = new VulkanAdapter(m_Adapters[index]);
        return S_OK;
    }
    HRESULT EnumWarpAdapter(const IID& iid, void** adapter) override
    {
        if (adapter == nullptr)
            return E_POINTER;
        *adapter = nullptr;
        for (const VulkanAdapterRecord& record : m_Adapters)
            if (record.identity.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
            {
                VulkanAdapter* made = new VulkanAdapter(record);
                const HRESULT hr = made->QueryInterface(iid, adapter);
                // Drops the creation reference. After a successful query the caller's reference
                // remains; after a failed one this deletes the adapter.
                made->Release();
                return hr;
            }
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT MakeWindowAssociation(HWND, UINT) override { return S_OK; }
    // Direct3D 12 swap chains are made for windows only (CreateSwapChainForHwnd).
    HRESULT CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain** swapChain) override
    {
        if (swapChain)
            *swapChain = nullptr;
        return E_NOTIMPL;
    }
    BOOL IsWindowedStereoEnabled() override { return FALSE; }
    HRESULT CreateSwapChainForHwnd(IUnknown* queue, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGIOutput*, IDXGISwapChain1** swapChain) override
    {
        if (swapChain == nullptr)
            return E_POINTER;
        *swapChain = nullptr;
        if (queue == nullptr || desc == nullptr)
            return E_INVALIDARG;
        if (gSwapChainMaker == nullptr)
            return E_NOTIMPL;
        // The description is passed by reference, hence the null check above; the fullscreen
        // pointer goes on unchecked and may be null. The output argument is ignored.
        return gSwapChainMaker(queue, window, *desc, fullscreen, swapChain);
    }
    HRESULT CheckFeatureSupport(DXGI_FEATURE feature, void* data, UINT size) override
    {
        // The size must match exactly, because the answer is written as a whole BOOL. Tearing is
        // reported as unsupported.
        if (feature != DXGI_FEATURE_PRESENT_ALLOW_TEARING || data == nullptr || size != sizeof(BOOL))
            return E_INVALIDARG;
        *static_cast<BOOL*>(data) = FALSE;
        return S_OK;
    }

private:
    std::vector<VulkanAdapterRecord> m_Adapters;
};
}  // namespace

void SetDXGIVulkanExtraOutputsForTests(int count)
{
    // Negative counts become 0; EnumOutputs casts the value to size_t, where -1 would turn into a
    // huge number of outputs.
    gExtraOutputsForTests = count > 0 ? count : 0;
}

void SetDXGIVulkanSwapChainMaker(DXGIVulkanSwapChainMaker maker)
{
    gSwapChainMaker = maker;
}

bool KeepVulkanDriversLoaded()
{
    // A static local is initialised once, even with several threads calling. A failed first
    // attempt is remembered too: later calls return false without trying again.
    static VkInstance sInstance = MakeInstance();
    return sInstance != VK_NULL_HANDLE;
}

// The flags are ignored. An unsupported interface id leaves *factory null, and the Release below
// then deletes the new factory.
HRESULT DXGIVulkanCreateFactory2(UINT, const IID& iid, void** factory)
{
    if (factory == nullptr)
        return E_POINTER;
    *factory = nullptr;
    VulkanFactory* made = new VulkanFactory();
    const HRESULT hr = made->QueryInterface(iid, factory);
    made->Release();
    return hr;
}
