// vkd3d on lavapipe, driven directly: a device with both queues and a fence, a clear read back, and
// one triangle from assembled programs compared with the same triangle drawn by plain OpenGL.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "D3D12TestSupport.h"
#include "Platform/Direct3D12/D3D12.h"
#include "Platform/Direct3D12/D3D12Events.h"

using namespace d3d12;

namespace
{
// Callback that vkd3d calls when a fence reaches a value registered with SetEventOnCompletion. The
// handle it gets is the one passed there, so the events must come from CreateD3D12FenceEvent.
// Returning 0 reports success.
HRESULT SignalEvent(HANDLE event)
{
    SetD3D12FenceEvent(event);
    return 0;
}

// Accepts null and leaves the pointer null, so TearDown can run after a SetUp that stopped
// halfway, and a second call does nothing.
template <class T>
void SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// At 4 bytes a pixel a row is 256 bytes, exactly the row pitch alignment Direct3D 12 requires for
// texture copies. The read-back rows therefore have no padding, and the pixels can be copied out
// in one block; another size may need a padded pitch.
constexpr UINT kSize = 64;

// Passes position and colour through unchanged, so the vertices must already be in clip space. The
// semantic names and registers have to agree with the input layout in the triangle test.
const char* kVertexProgram = R"(vs_5_0
sig_input POSITION 0 v0.xyzw float
sig_input COLOR 0 v1.xyzw float
sig_output SV_POSITION 0 o0.xyzw float
sig_output COLOR 0 o1.xyzw float
dcl_globalFlags refactoringAllowed
dcl_input v0.xyzw
dcl_input v1.xyzw
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
mov o0.xyzw, v0.xyzw
mov o1.xyzw, v1.xyzw
ret
)";
// Writes the interpolated colour. The position is listed in the signature although it is unused,
// which keeps COLOR in register 1, where the vertex program puts it.
const char* kPixelProgram = R"(ps_5_0
sig_input SV_POSITION 0 v0.xyzw float used:none
sig_input COLOR 0 v1.xyzw float
sig_output SV_TARGET 0 o0.xyzw float
dcl_globalFlags refactoringAllowed
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
)";

// SetUp leaves the command list open with the target ready to be drawn to. A test records into it
// and calls FinishAndRead at most once, because the list is closed there and not reset, and the
// fence value 4 is used up.
class D3D12Spike : public testing::Test
{
protected:
    // A failed assertion here skips the test body, but TearDown still runs, so each member must be
    // valid to release at any point.
    void SetUp() override
    {
        // Comes before the instance is created, since that is when the Vulkan loader looks for
        // drivers.
        UseLavapipeOnly();
        vkd3d_instance_create_info instanceInfo{};
        instanceInfo.type = VKD3D_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        instanceInfo.pfn_signal_event = SignalEvent;
        // vkd3d takes wide strings in the caller's format, and wchar_t is 4 bytes on Linux but 2
        // on Windows.
        instanceInfo.wchar_size = sizeof(wchar_t);
        ASSERT_EQ(0, vkd3d_create_instance(&instanceInfo, &m_Instance));
        vkd3d_device_create_info deviceInfo{};
        deviceInfo.type = VKD3D_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        deviceInfo.minimum_feature_level = D3D_FEATURE_LEVEL_11_0;
        deviceInfo.instance = m_Instance;
        ASSERT_EQ(0, vkd3d_create_device(&deviceInfo, IIDOf<ID3D12Device>(), reinterpret_cast<void**>(&m_Device)));
        // Direct3D does not name the driver here, so the name is taken from the Vulkan device
        // underneath; the first test checks it.
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(vkd3d_get_vk_physical_device(m_Device), &properties);
        m_DeviceName = properties.deviceName;

        D3D12_COMMAND_QUEUE_DESC queueDesc{};
        queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
        ASSERT_EQ(0, m_Device->CreateCommandQueue(&queueDesc, IIDOf<ID3D12CommandQueue>(), reinterpret_cast<void**>(&m_Direct)));
        queueDesc.Type = D3D12_COMMAND_LIST_TYPE_COPY;
        ASSERT_EQ(0, m_Device->CreateCommandQueue(&queueDesc, IIDOf<ID3D12CommandQueue>(), reinterpret_cast<void**>(&m_Copy)));
        // Starting at 3 and not 0 shows that the initial value is honoured, and leaves 4 as the
        // first value that must be signalled.
        ASSERT_EQ(0, m_Device->CreateFence(3, D3D12_FENCE_FLAG_NONE, IIDOf<ID3D12Fence>(), reinterpret_cast<void**>(&m_Fence)));
        m_Event = CreateD3D12FenceEvent();
        ASSERT_EQ(0, m_Device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IIDOf<ID3D12CommandAllocator>(),
                                                      reinterpret_cast<void**>(&m_Allocator)));
        // A new command list is already open for recording, so the tests need no Reset. The null
        // argument means no initial pipeline state.
        ASSERT_EQ(0, m_Device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator, nullptr,
                                                 IIDOf<ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&m_List)));
        MakeTarget();
    }

    // Objects go before the device that made them, and the device before the instance. The event
    // is closed only after the fence that could signal it has been released.
    void TearDown() override
    {
        SafeRelease(m_Readback);
        SafeRelease(m_RtvHeap);
        SafeRelease(m_Target);
        SafeRelease(m_List);
        SafeRelease(m_Allocator);
        SafeRelease(m_Fence);
        SafeRelease(m_Copy);
        SafeRelease(m_Direct);
        SafeRelease(m_Device);
        if (m_Event)
            CloseD3D12FenceEvent(m_Event);
        if (m_Instance)
            vkd3d_instance_decref(m_Instance);
    }

    // The caller owns the result and has to check it for null, as the result code is not looked at
    // here. Direct3D 12 fixes the state by heap type: GENERIC_READ for upload heaps, COPY_DEST for
    // read-back heaps.
    ID3D12Resource* MakeBuffer(D3D12_HEAP_TYPE heap, UINT64 size, D3D12_RESOURCE_STATES state)
    {
        D3D12_HEAP_PROPERTIES heapProperties{};
        heapProperties.Type = heap;
        // Direct3D 12 accepts a buffer only as one row of bytes: height, depth, mips and samples
        // of 1, row-major layout and the unknown format, which the zero initialisation supplies.
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        desc.Width = size;
        desc.Height = 1;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.SampleDesc.Count = 1;
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource* resource = nullptr;
        m_Device->CreateCommittedResource(&heapProperties, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                          IIDOf<ID3D12Resource>(), reinterpret_cast<void**>(&resource));
        return resource;
    }

    // Creates the target already in the render-target state, so a test can clear or draw at once
    // with no barrier. FinishAndRead relies on that state as its starting point.
    void MakeTarget()
    {
        D3D12_HEAP_PROPERTIES heapProperties{};
        heapProperties.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = kSize;
        desc.Height = kSize;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        // Without this flag no render-target view may be made for the texture.
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        ASSERT_EQ(0, m_Device->CreateCommittedResource(&heapProperties, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                                       nullptr, IIDOf<ID3D12Resource>(), reinterpret_cast<void**>(&m_Target)));
        D3D12_DESCRIPTOR_HEAP_DESC heapDesc{};
        heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        heapDesc.NumDescriptors = 1;
        ASSERT_EQ(0, m_Device->CreateDescriptorHeap(&heapDesc, IIDOf<ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&m_RtvHeap)));
        m_Rtv = m_RtvHeap->GetCPUDescriptorHandleForHeapStart();
        // With no description, the view takes the texture's own format and its first mip.
        m_Device->CreateRenderTargetView(m_Target, nullptr, m_Rtv);
        // 64 x 64 x 4 = 16384 bytes, the whole picture without padding.
        m_Readback = MakeBuffer(D3D12_HEAP_TYPE_READBACK, kSize * kSize * 4, D3D12_RESOURCE_STATE_COPY_DEST);
        ASSERT_NE(nullptr, m_Readback);
    }

    // Copies the target into the read-back buffer, executes the list, waits on the fence through
    // the event and returns the pixels (top row first).
    std::vector<uint8_t> FinishAndRead()
    {
        // StateBefore must match the state the target is really in, so nothing recorded earlier
        // may have moved it out of the render-target state.
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = m_Target;
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
        m_List->ResourceBarrier(1, &barrier);
        D3D12_TEXTURE_COPY_LOCATION source{}, destination{};
        source.pResource = m_Target;
        source.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        destination.pResource = m_Readback;
        // A buffer has no texture layout, so the copy is told how to place the rows: from offset
        // 0, 256 bytes apart.
        destination.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        destination.PlacedFootprint.Footprint.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
        destination.PlacedFootprint.Footprint.Width = kSize;
        destination.PlacedFootprint.Footprint.Height = kSize;
        destination.PlacedFootprint.Footprint.Depth = 1;
        destination.PlacedFootprint.Footprint.RowPitch = kSize * 4;
        m_List->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
        // A list must be closed before it is executed; errors made while recording are also
        // reported here.
        EXPECT_EQ(0, m_List->Close());
        ID3D12CommandList* lists[] = {m_List};
        m_Direct->ExecuteCommandLists(1, lists);
        // The signal is queued behind the list, so once the fence reads 4 the copy is complete.
        EXPECT_EQ(0, m_Direct->Signal(m_Fence, 4));
        // If the GPU is already done, there is nothing to wait for. Otherwise the wait is bounded,
        // so a hung device fails the test instead of blocking it.
        if (m_Fence->GetCompletedValue() < 4)
        {
            EXPECT_EQ(0, m_Fence->SetEventOnCompletion(4, m_Event));
            EXPECT_TRUE(WaitForD3D12FenceEvent(m_Event, 60000));
        }
        EXPECT_EQ(4u, m_Fence->GetCompletedValue());
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        void* mapped = nullptr;
        D3D12_RANGE range{0, pixels.size()};
        EXPECT_EQ(0, m_Readback->Map(0, &range, &mapped));
        // If mapping fails the pixels stay zero. The size is still right, but the alpha of 255
        // that the tests expect is missing.
        if (mapped)
            std::memcpy(pixels.data(), mapped, pixels.size());
        m_Readback->Unmap(0, nullptr);
        return pixels;
    }

    vkd3d_instance* m_Instance = nullptr;
    ID3D12Device* m_Device = nullptr;
    std::string m_DeviceName;
    ID3D12CommandQueue* m_Direct = nullptr;
    // Only the first test uses this queue, to show that a copy queue can be made and can signal.
    ID3D12CommandQueue* m_Copy = nullptr;
    // Holds 3 after SetUp and 4 once FinishAndRead has run. Fence values here only go up.
    ID3D12Fence* m_Fence = nullptr;
    HANDLE m_Event = nullptr;
    // Owns the memory behind the list's commands, so it has to last until the GPU has executed
    // them.
    ID3D12CommandAllocator* m_Allocator = nullptr;
    ID3D12GraphicsCommandList* m_List = nullptr;
    ID3D12Resource* m_Target = nullptr;
    ID3D12DescriptorHeap* m_RtvHeap = nullptr;
    // A plain address into m_RtvHeap: it needs no release, but is valid only while the heap lives.
    D3D12_CPU_DESCRIPTOR_HANDLE m_Rtv{};
    ID3D12Resource* m_Readback = nullptr;
};

// Runs the separate OpenGL program with the picture size as its argument and reads raw RGBA bytes
// from its standard output. Each failure returns an empty vector, which the caller detects by its
// size.
std::vector<uint8_t> RunTriangleReference()
{
    std::vector<uint8_t> pixels;
    FILE* pipe = popen((std::string(QORVA_D3D12_TRIANGLE_REFERENCE) + " " + std::to_string(kSize)).c_str(), "r");
    if (pipe == nullptr)
        return pixels;
    pixels.resize(kSize * kSize * 4);
    const size_t read = std::fread(pixels.data(), 1, pixels.size(), pipe);
    // pclose stands first so that it runs whatever was read; it also waits for the program and
    // gives its exit status. A short picture is dropped, not compared in part.
    if (pclose(pipe) != 0 || read != pixels.size())
        pixels.clear();
    return pixels;
}
}  // namespace

TEST_F(D3D12Spike, DeviceOnLavapipeWithBothQueuesAndAFence)
{
    // Lavapipe reports its device under the name of llvmpipe, the rasteriser it is built on.
    EXPECT_NE(std::string::npos, m_DeviceName.find("llvmpipe")) << m_DeviceName;
    EXPECT_EQ(3u, m_Fence->GetCompletedValue());
    // The copy queue signals too, and a value already reached is seen without the event.
    ID3D12Fence* copyFence = nullptr;
    // A second fence, starting at 0, keeps m_Fence at 3 for the check on the direct queue at the
    // end.
    ASSERT_EQ(0, m_Device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IIDOf<ID3D12Fence>(), reinterpret_cast<void**>(&copyFence)));
    EXPECT_EQ(0, m_Copy->Signal(copyFence, 1));
    // The signal may or may not have arrived by now. Both ways must end with the value 1 checked
    // below.
    if (copyFence->GetCompletedValue() < 1)
    {
        EXPECT_EQ(0, copyFence->SetEventOnCompletion(1, m_Event));
        EXPECT_TRUE(WaitForD3D12FenceEvent(m_Event, 60000));
    }
    EXPECT_EQ(1u, copyFence->GetCompletedValue());
    copyFence->Release();
    // The direct queue waits on the copy queue's fence on the device side.
    EXPECT_EQ(0, m_Direct->Wait(m_Fence, 3));
}

TEST_F(D3D12Spike, ClearReadBack)
{
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    m_List->ClearRenderTargetView(m_Rtv, colour, 0, nullptr);
    const std::vector<uint8_t> pixels = FinishAndRead();
    ASSERT_EQ(kSize * kSize * 4, pixels.size());
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        ASSERT_EQ(255, pixels[i]);
        // 0.5 x 255 is 127.5, which may be stored as 127 or 128. The other channels are 0 or 1 and
        // have to be exact.
        ASSERT_NEAR(128, pixels[i + 1], 1);
        ASSERT_EQ(0, pixels[i + 2]);
        ASSERT_EQ(255, pixels[i + 3]);
    }
}

TEST_F(D3D12Spike, AssembledTriangleMatchesOpenGL)
{
    const dynamic_array<uint8_t> vs = AssembleForTest(kVertexProgram);
    const dynamic_array<uint8_t> ps = AssembleForTest(kPixelProgram);
    ASSERT_FALSE(vs.empty());
    ASSERT_FALSE(ps.empty());

    // The programs read no constants, textures or samplers, so there are no parameters. The flag
    // is still needed, as a pipeline with an input layout is refused without it.
    D3D12_ROOT_SIGNATURE_DESC rootDesc{};
    rootDesc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    ASSERT_EQ(0, vkd3d_serialize_root_signature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors));
    ID3D12RootSignature* root = nullptr;
    ASSERT_EQ(0, m_Device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IIDOf<ID3D12RootSignature>(),
                                               reinterpret_cast<void**>(&root)));
    // The serialised bytes are needed only while the root signature is created. The error blob is
    // normally null on success, hence SafeRelease for it.
    blob->Release();
    SafeRelease(errors);

    // A vertex is 32 bytes: the position at 0 and the colour at 16, four floats each. The names
    // must match the vertex program's input signature.
    const D3D12_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 0, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
    // Zero initialisation turns depth, stencil and blending off. The fields set below are those
    // for which zero would be invalid or would draw nothing.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pso{};
    pso.pRootSignature = root;
    pso.VS = {vs.data(), vs.size()};
    pso.PS = {ps.data(), ps.size()};
    pso.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    // A mask of zero would discard every sample.
    pso.SampleMask = 0xFFFFFFFFu;
    pso.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // Without culling, the order of the corners does not decide whether the triangle appears.
    pso.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    pso.RasterizerState.DepthClipEnable = 1;
    pso.InputLayout = {elements, 2};
    pso.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    pso.NumRenderTargets = 1;
    // Must be the format of the target that is bound when drawing.
    pso.RTVFormats[0] = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    pso.SampleDesc.Count = 1;
    ID3D12PipelineState* state = nullptr;
    ASSERT_EQ(0, m_Device->CreateGraphicsPipelineState(&pso, IIDOf<ID3D12PipelineState>(), reinterpret_cast<void**>(&state)));

    // Top corner red, right green, left blue. With w = 1 the positions are already normalised
    // device coordinates, so the top corner lies at 0.8 of the way from the centre to the upper
    // edge.
    const float vertices[] = {0.0f, 0.8f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f,  0.7f,  -0.6f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f,
                              -0.7f, -0.6f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    ID3D12Resource* vertexBuffer = MakeBuffer(D3D12_HEAP_TYPE_UPLOAD, sizeof(vertices), D3D12_RESOURCE_STATE_GENERIC_READ);
    ASSERT_NE(nullptr, vertexBuffer);
    void* mapped = nullptr;
    ASSERT_EQ(0, vertexBuffer->Map(0, nullptr, &mapped));
    std::memcpy(mapped, vertices, sizeof(vertices));
    vertexBuffer->Unmap(0, nullptr);

    const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    m_List->ClearRenderTargetView(m_Rtv, clear, 0, nullptr);
    m_List->OMSetRenderTargets(1, &m_Rtv, 0, nullptr);
    D3D12_VIEWPORT viewport{0, 0, float(kSize), float(kSize), 0, 1};
    D3D12_RECT scissor{0, 0, LONG(kSize), LONG(kSize)};
    m_List->RSSetViewports(1, &viewport);
    // Direct3D 12 always applies the scissor test and starts with empty rectangles, so without
    // this call nothing would be drawn.
    m_List->RSSetScissorRects(1, &scissor);
    m_List->SetGraphicsRootSignature(root);
    m_List->SetPipelineState(state);
    // Has to be of the triangle type that the pipeline state declares.
    m_List->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Three vertices of 32 bytes make the 96 bytes of the view.
    D3D12_VERTEX_BUFFER_VIEW view{vertexBuffer->GetGPUVirtualAddress(), sizeof(vertices), 32};
    m_List->IASetVertexBuffers(0, 1, &view);
    m_List->DrawInstanced(3, 1, 0, 0);
    const std::vector<uint8_t> pixels = FinishAndRead();
    // A command list holds no references to what it uses, so these objects may go only now, after
    // FinishAndRead has waited for the GPU.
    vertexBuffer->Release();
    state->Release();
    root->Release();

    const std::vector<uint8_t> reference = RunTriangleReference();
    // Also catches a reference program that failed, whose picture is empty, before the loop
    // indexes it.
    ASSERT_EQ(pixels.size(), reference.size());
    int differing = 0, covered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        // A pixel is judged by its worst channel. Differences of up to 2 steps in 255 are put down
        // to rounding in the interpolation.
        int worst = 0;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(pixels[i + c]) - int(reference[i + c])));
        differing += worst > 2;
        covered += pixels[i] != 26 || pixels[i + 1] != 51 || pixels[i + 2] != 77;
    }
    // The triangle covers about a third of the picture; the two rasterisers agree on nearly every pixel.
    EXPECT_GT(covered, int(kSize * kSize) / 4);
    // 4096 / 100 allows 40 differing pixels, enough for edge pixels that one rasteriser covers and
    // the other does not.
    EXPECT_LE(differing, int(kSize * kSize) / 100) << differing << " pixels differ";
}
