#pragma once
// What the Direct3D 12 tests share: lavapipe as the only Vulkan device (VK_ICD_FILENAMES set to its
// manifest, never the machine's default), and programs assembled from text (D3D12TestPrograms.h).

#include <cstdlib>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"
#include "GfxDevice/d3d12/Tests/D3D12TestPrograms.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/DXGI/DXGIVulkan.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"
#include "ShaderAssembler.h"

#include <gtest/gtest.h>

inline void UseLavapipeOnly()
{
    setenv("VK_ICD_FILENAMES", QORVA_LAVAPIPE_ICD, 1);
    // vkd3d's notes about flags it ignores go nowhere.
    setenv("VKD3D_DEBUG", "none", 1);
    // As the player does, once: the driver stays loaded (and its frames named in leak reports).
    static const bool kept = KeepVulkanDriversLoaded();
    (void)kept;
}

// Cases that need the device: "d3d12.dll" and "dxgi.dll" registered, no options, lavapipe only, the
// device made quietly and released after the case.
class D3D12DeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UseLavapipeOnly();
        RegisterDXGIStandIn();
        RegisterD3D12Module();
        static const char* kArgs[] = {"", "d3d12_tests"};
        SetupARGV(2, kArgs);
        OutputCapture quiet;
        ASSERT_TRUE(InitializeD3D12());
    }
    void TearDown() override { CleanupD3D12(); }
};

// Cases on the core device: the capabilities filled and the device made quietly, deleted after the case.
class D3D12CoreDeviceTest : public D3D12DeviceTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        OutputCapture quiet;
        InitD3D12GraphicsCaps(GetGraphicsCapabilities());
        device = new GfxDeviceD3D12(false);
        ASSERT_TRUE(device->IsConstructed());
    }
    void TearDown() override
    {
        delete device;
        device = nullptr;
        D3D12DeviceTest::TearDown();
    }

    GfxDeviceD3D12* device = nullptr;
};

inline dynamic_array<uint8_t> AssembleForTest(const std::string& text)
{
    dynamic_array<uint8_t> container;
    std::string error;
    if (!AssembleShader(text, container, error))
        container.clear();
    return container;
}

#include "Platform/Direct3D12/D3D12.h"

#include <utility>
#include <vector>

// A command queue that passes everything to a real queue but holds its fence signals until LetGo:
// the fences it signals stay behind for as long as a test wants. (vkd3d 1.2 cannot make a queue wait
// for a value that only the processor will signal, so a queue cannot be held with a fence.)
class HeldSignalQueue final : public d3d12::ID3D12CommandQueue
{
public:
    explicit HeldSignalQueue(d3d12::ID3D12CommandQueue* queue) : m_Queue(queue) {}
    // Issues the held signals on the real queue, in order, and stops holding.
    void LetGo()
    {
        m_Holding = false;
        for (auto& held : m_Held)
            m_Queue->Signal(held.first, held.second);
        m_Held.clear();
    }
    size_t HeldCount() const { return m_Held.size(); }

    d3d12::HRESULT STDMETHODCALLTYPE QueryInterface(const d3d12::IID& iid, void** object) override { return m_Queue->QueryInterface(iid, object); }
    d3d12::ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    d3d12::ULONG STDMETHODCALLTYPE Release() override { return 1; }
    d3d12::HRESULT STDMETHODCALLTYPE GetPrivateData(const d3d12::GUID& guid, d3d12::UINT* size, void* data) override
    {
        return m_Queue->GetPrivateData(guid, size, data);
    }
    d3d12::HRESULT STDMETHODCALLTYPE SetPrivateData(const d3d12::GUID& guid, d3d12::UINT size, const void* data) override
    {
        return m_Queue->SetPrivateData(guid, size, data);
    }
    d3d12::HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(const d3d12::GUID& guid, const d3d12::IUnknown* data) override
    {
        return m_Queue->SetPrivateDataInterface(guid, data);
    }
    d3d12::HRESULT STDMETHODCALLTYPE SetName(const d3d12::WCHAR* name) override { return m_Queue->SetName(name); }
    d3d12::HRESULT STDMETHODCALLTYPE GetDevice(const d3d12::IID& iid, void** device) override { return m_Queue->GetDevice(iid, device); }
    void STDMETHODCALLTYPE UpdateTileMappings(d3d12::ID3D12Resource* resource, d3d12::UINT regionCount,
                                              const d3d12::D3D12_TILED_RESOURCE_COORDINATE* regionCoordinates,
                                              const d3d12::D3D12_TILE_REGION_SIZE* regionSizes, d3d12::UINT rangeCount,
                                              const d3d12::D3D12_TILE_RANGE_FLAGS* rangeFlags, d3d12::UINT* heapRangeOffsets,
                                              d3d12::UINT* rangeTileCounts, d3d12::D3D12_TILE_MAPPING_FLAGS flags) override
    {
        m_Queue->UpdateTileMappings(resource, regionCount, regionCoordinates, regionSizes, rangeCount, rangeFlags, heapRangeOffsets,
                                    rangeTileCounts, flags);
    }
    void STDMETHODCALLTYPE CopyTileMappings(d3d12::ID3D12Resource* destination, const d3d12::D3D12_TILED_RESOURCE_COORDINATE* destinationStart,
                                            d3d12::ID3D12Resource* source, const d3d12::D3D12_TILED_RESOURCE_COORDINATE* sourceStart,
                                            const d3d12::D3D12_TILE_REGION_SIZE* size, d3d12::D3D12_TILE_MAPPING_FLAGS flags) override
    {
        m_Queue->CopyTileMappings(destination, destinationStart, source, sourceStart, size, flags);
    }
    void STDMETHODCALLTYPE ExecuteCommandLists(d3d12::UINT count, d3d12::ID3D12CommandList* const* lists) override
    {
        m_Queue->ExecuteCommandLists(count, lists);
    }
    void STDMETHODCALLTYPE SetMarker(d3d12::UINT metadata, const void* data, d3d12::UINT size) override { m_Queue->SetMarker(metadata, data, size); }
    void STDMETHODCALLTYPE BeginEvent(d3d12::UINT metadata, const void* data, d3d12::UINT size) override
    {
        m_Queue->BeginEvent(metadata, data, size);
    }
    void STDMETHODCALLTYPE EndEvent() override { m_Queue->EndEvent(); }
    d3d12::HRESULT STDMETHODCALLTYPE Signal(d3d12::ID3D12Fence* fence, d3d12::UINT64 value) override
    {
        if (!m_Holding)
            return m_Queue->Signal(fence, value);
        m_Held.emplace_back(fence, value);
        return 0;
    }
    d3d12::HRESULT STDMETHODCALLTYPE Wait(d3d12::ID3D12Fence* fence, d3d12::UINT64 value) override { return m_Queue->Wait(fence, value); }
    d3d12::HRESULT STDMETHODCALLTYPE GetTimestampFrequency(d3d12::UINT64* frequency) override
    {
        return m_Queue->GetTimestampFrequency(frequency);
    }
    d3d12::HRESULT STDMETHODCALLTYPE GetClockCalibration(d3d12::UINT64* gpu, d3d12::UINT64* cpu) override
    {
        return m_Queue->GetClockCalibration(gpu, cpu);
    }
    d3d12::D3D12_COMMAND_QUEUE_DESC* STDMETHODCALLTYPE GetDesc(d3d12::D3D12_COMMAND_QUEUE_DESC* desc) override { return m_Queue->GetDesc(desc); }

private:
    d3d12::ID3D12CommandQueue* m_Queue;
    bool m_Holding = true;
    std::vector<std::pair<d3d12::ID3D12Fence*, uint64_t>> m_Held;
};
