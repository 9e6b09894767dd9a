/*
 * Puts three entry points under the name d3d12.dll and makes devices by handing the work to vkd3d.
 * Device creation reads the identity of the Vulkan device behind the adapter, starts a vkd3d
 * instance, looks for the same device among those the instance lists and creates the device on it.
 * Registration also gives DXGI the function that makes swap chains for this module's queues.
 */
#include "Platform/Direct3D12/D3D12Module.h"

#include "Platform/DXGI/DXGIVulkan.h"
#include "Platform/Direct3D12/D3D12Events.h"
#include "Platform/Direct3D12/D3D12QueueSwapChain.h"
#include "Platform/Windows/WinKernel.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Adapts the event setter to the signature vkd3d expects; 0 reports success.
d3d12::HRESULT SignalFenceEvent(d3d12::HANDLE event)
{
    SetD3D12FenceEvent(event);
    return 0;
}

// The physical device of the instance that is the adapter's device, or null.
VkPhysicalDevice FindPhysicalDevice(VkInstance instance, const DXGIVulkanDeviceIdentity& identity)
{
    uint32_t count = 0;
    if (vkEnumeratePhysicalDevices(instance, &count, nullptr) != VK_SUCCESS || count == 0)
        return VK_NULL_HANDLE;
    std::vector<VkPhysicalDevice> devices(count);
    // Only negative codes are failures. VK_INCOMPLETE is positive, and count then holds the number
    // of handles written.
    if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) < 0)
        return VK_NULL_HANDLE;
    for (uint32_t i = 0; i < count; ++i)
    {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(devices[i], &properties);
        // Physical device handles belong to one VkInstance, so the adapter's own handle would mean
        // nothing here. The ids and the name are compared instead, and the first match is
        // returned.
        if (properties.vendorID == identity.vendorID && properties.deviceID == identity.deviceID &&
            std::strcmp(properties.deviceName, identity.deviceName) == 0)
            return devices[i];
    }
    return VK_NULL_HANDLE;
}

HRESULT CreateDevice(IUnknown* adapter, d3d12::D3D_FEATURE_LEVEL minimumLevel, const d3d12::IID& iid, void** device)
{
    if (device == nullptr)
        return E_POINTER;
    *device = nullptr;
    DXGIVulkanDeviceIdentity identity{};
    if (adapter != nullptr)
    {
        IDXGIVulkanAdapter* vulkanAdapter = nullptr;
        if (adapter->QueryInterface(IID_IDXGIVulkanAdapter, reinterpret_cast<void**>(&vulkanAdapter)) < 0 || vulkanAdapter == nullptr)
            return E_INVALIDARG;
        // The result is kept until after Release, so a failure does not leak the interface.
        const HRESULT hr = vulkanAdapter->GetVulkanDeviceIdentity(&identity);
        vulkanAdapter->Release();
        if (hr < 0)
            return hr;
    }

    // vkd3d's own notes (what it ignores or does not handle) stay out of the player's log unless asked for.
    setenv("VKD3D_DEBUG", "none", 0);
    // The last argument 0 leaves a value already in the environment alone.
    setenv("VKD3D_SHADER_DEBUG", "none", 0);
    d3d12::vkd3d_instance_create_info instanceInfo{};
    instanceInfo.type = d3d12::VKD3D_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pfn_signal_event = SignalFenceEvent;
    // The width of a wide character differs between platforms, so vkd3d is told the one used here.
    instanceInfo.wchar_size = sizeof(d3d12::WCHAR);
    d3d12::vkd3d_instance* instance = nullptr;
    HRESULT hr = d3d12::vkd3d_create_instance(&instanceInfo, &instance);
    if (hr < 0)
        return hr;
    d3d12::vkd3d_device_create_info deviceInfo{};
    deviceInfo.type = d3d12::VKD3D_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.minimum_feature_level = minimumLevel;
    deviceInfo.instance = instance;
    // Without an adapter vk_physical_device stays null and vkd3d picks the device.
    if (adapter != nullptr)
    {
        deviceInfo.vk_physical_device = FindPhysicalDevice(d3d12::vkd3d_instance_get_vk_instance(instance), identity);
        if (deviceInfo.vk_physical_device == VK_NULL_HANDLE)
        {
            // No device holds the instance yet, so this drops the reference made above.
            d3d12::vkd3d_instance_decref(instance);
            return DXGI_ERROR_NOT_FOUND;
        }
    }
    hr = d3d12::vkd3d_create_device(&deviceInfo, iid, device);
    // The device keeps its own reference on the instance.
    d3d12::vkd3d_instance_decref(instance);
    return hr;
}

HRESULT GetDebugInterface(const d3d12::IID&, void** debug)
{
    if (debug)
        *debug = nullptr;
    return E_NOTIMPL;
}

HRESULT SerializeRootSignature(const d3d12::D3D12_ROOT_SIGNATURE_DESC* desc, d3d12::D3D_ROOT_SIGNATURE_VERSION version,
                               d3d12::ID3DBlob** blob, d3d12::ID3DBlob** errorBlob)
{
    return d3d12::vkd3d_serialize_root_signature(desc, version, blob, errorBlob);
}

}  // namespace

void RegisterD3D12Module()
{
    static const BuiltinExport kExports[] = {
        {"D3D12CreateDevice", AsBuiltinExport(&CreateDevice)},
        {"D3D12GetDebugInterface", AsBuiltinExport(&GetDebugInterface)},
        {"D3D12SerializeRootSignature", AsBuiltinExport(&SerializeRootSignature)},
    };
    // The 3 must match the number of entries in kExports.
    RegisterBuiltinModule("d3d12.dll", kExports, 3);
    // The DXGI factory's swap chains for this module's queues.
    SetDXGIVulkanSwapChainMaker(&CreateD3D12QueueSwapChain);
}
