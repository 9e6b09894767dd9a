#pragma once
// "d3d12.dll": the Direct3D 12 module of this platform, over vkd3d. D3D12CreateDevice makes a vkd3d
// instance (its fences signal events through SetD3D12FenceEvent) and a device on the Vulkan physical
// device behind the DXGI adapter (DXGIVulkan.h); D3D12GetDebugInterface answers E_NOTIMPL (vkd3d has
// no debug layer); D3D12SerializeRootSignature is vkd3d's. The back end reaches the entries only
// through LoadLibraryW and GetProcAddress, with these types.

#include "Platform/DXGI/DXGI.h"
#include "Platform/Direct3D12/D3D12.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"

// adapter: an IDXGIAdapter of the DXGI factory, or null for the first Vulkan device.
typedef HRESULT (*D3D12CreateDeviceFunction)(IUnknown* adapter, d3d12::D3D_FEATURE_LEVEL minimumLevel, const d3d12::IID& iid,
                                             void** device);
typedef HRESULT (*D3D12GetDebugInterfaceFunction)(const d3d12::IID& iid, void** debug);
typedef HRESULT (*D3D12SerializeRootSignatureFunction)(const d3d12::D3D12_ROOT_SIGNATURE_DESC* desc,
                                                       d3d12::D3D_ROOT_SIGNATURE_VERSION version, d3d12::ID3DBlob** blob,
                                                       d3d12::ID3DBlob** errorBlob);
