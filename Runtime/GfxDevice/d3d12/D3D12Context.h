#pragma once
// The Direct3D 12 back end's module state: "d3d12.dll" and "dxgi.dll" loaded at run time, the DXGI
// factory and adapter, the pinned output, the device, the direct and copy queues, the root-signature
// serializer and the facts read from the device once. InitializeD3D12 makes them all (or none, with
// one "d3d12: " line saying why); CleanupD3D12 releases them.

#include "Platform/DXGI/DXGIVulkan.h"
#include "Platform/Direct3D12/D3D12Module.h"

bool InitializeD3D12();
void CleanupD3D12();

d3d12::ID3D12Device* GetD3D12Device();
d3d12::ID3D12CommandQueue* GetD3D12DirectQueue();
d3d12::ID3D12CommandQueue* GetD3D12CopyQueue();
// The DXGI factory and adapter of the Direct3D 12 device (the Direct3D 11 back end has its own).
IDXGIFactory4* GetD3D12DXGIFactory();
IDXGIAdapter3* GetD3D12DXGIAdapter();
IDXGIOutput* GetD3D12Output();
D3D12SerializeRootSignatureFunction GetD3D12SerializeRootSignature();
int GetD3D12FeatureLevel();
int GetD3D12ResourceBindingTier();
bool IsD3D12WarpAdapter();
// The adapter says it is a software device (DXGI_ADAPTER_FLAG_SOFTWARE: lavapipe, WARP).
bool IsD3D12SoftwareAdapter();
bool IsD3D12TearingSupported();
bool IsD3D12DebugLayerOn();
uint32_t GetD3D12DescriptorIncrementSize(int heapType);
// The adapter and output indices of the last initialisation ("gpu" and "adapter").
int GetD3D12AdapterIndex();
int GetD3D12OutputIndex();

// Output `index` of the adapter: none for 0; otherwise outputs 0, 1, ... are enumerated (those passed
// over released) and the one at index returned, or none when the adapter has fewer.
IDXGIOutput* GetD3D12OutputForMonitor(IDXGIAdapter* adapter, int index);

// The feature level step of initialisation: the level the query reported, or 11.0 (0xb000) with the
// line "d3d12: failed to get the feature level (0x%08x). Defaulting to 11.0." when it failed.
int ChooseD3D12FeatureLevel(HRESULT queryResult, int reportedLevel);

// Names a resource for debugging: the text widened character by character.
void SetD3D12DebugName(d3d12::ID3D12Object* object, const char* text);

template <class T>
inline void D3D12SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
