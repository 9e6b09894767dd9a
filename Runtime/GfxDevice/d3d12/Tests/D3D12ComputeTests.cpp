// Compute on the Direct3D 12 device, on vkd3d and lavapipe: kernels assembled from Shader Model 5 text
// fill structured and raw buffers that are read back and compared with the same arithmetic done
// here, the kernels' constant buffers and their dirty bits, indirect dispatch, the binding block's
// counts, and compute buffers' sizes, counters and limits.
#include "D3D12TestSupport.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12Compute.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12RenderSurface.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <cstring>
#include <vector>

namespace
{
// The 32-bit word i of a raw buffer = 3 * i + 1, for 8 groups of 8.
const char* const kRawKernel = R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_uav_raw u0
dcl_input vThreadID.x
dcl_temps 2
dcl_thread_group 8, 1, 1
ishl r0.x, vThreadID.x, l(2)
imad r1.x, vThreadID.x, l(3), l(1)
store_raw u0.x, r0.x, r1.x
ret
)";

enum : uint32_t
{
    kRaw = 1,
    kAppend = 2,
    kIndirect = 256,
};

class D3D12Compute : public D3D12CoreDeviceTest
{
protected:
    void TearDown() override
    {
        for (ComputeProgramHandle& program : programs)
            device->DestroyComputeProgram(program);
        D3D12CoreDeviceTest::TearDown();
    }

    ComputeProgramHandle Program(const char* text)
    {
        const dynamic_array<uint8_t> code = AssembleForTest(text);
        EXPECT_FALSE(code.empty());
        ComputeProgramHandle program = device->CreateComputeProgram(code.data(), code.size());
        programs.push_back(program);
        return program;
    }
    std::vector<uint32_t> Read(ComputeBufferID id, size_t words)
    {
        std::vector<uint32_t> values(words, 0xDEADBEEFu);
        device->GetComputeBufferData(id, values.data(), words * 4);
        return values;
    }
    // One input buffer at SRV slot 0 and one output at UAV slot 0.
    void Bind(ComputeBufferID input, ComputeBufferID output)
    {
        const int inputSlot = 0;
        const uint32_t outputSlot = 0;
        device->UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, input ? 1 : 0, &input, &inputSlot, 1, &output, &outputSlot);
    }

    std::vector<ComputeProgramHandle> programs;
};
}  // namespace

TEST_F(D3D12Compute, AKernelFillsAStructuredBufferAsTheReferenceComputes)
{
    ComputeProgramHandle program = Program(kD3D12StructuredKernel.c_str());
    ASSERT_NE(nullptr, program.object);
    std::vector<uint32_t> input(64);
    for (uint32_t i = 0; i < 64; ++i)
        input[i] = 7 * i + 5;
    const ComputeBufferID in = device->CreateComputeBufferID(), out = device->CreateComputeBufferID();
    device->CreateComputeBuffer(in, 64, 4, 0);
    device->CreateComputeBuffer(out, 64, 4, 0);
    device->SetComputeBufferData(in, input.data(), input.size() * 4);

    ConstantBufferHandle block;
    const uint32_t size = 16;
    device->CreateComputeConstantBuffers(1, &size, &block);
    uint32_t values[4] = {1000, 0, 0, 0};
    const uint32_t offset = 0;
    const int slot = 0;
    device->UpdateComputeConstantBuffers(1, &block, 1, reinterpret_cast<const uint8_t*>(values), &size, &offset, &slot);
    Bind(in, out);
    device->DispatchComputeProgram(program, 8, 1, 1);
    std::vector<uint32_t> result = Read(out, 64);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(input[i] + i * i + 1000, result[i]) << i;

    // A clear dirty bit keeps the block's data (1000), though the buffer is bound again.
    values[0] = 5;
    device->UpdateComputeConstantBuffers(1, &block, 0, reinterpret_cast<const uint8_t*>(values), &size, &offset, &slot);
    Bind(in, out);
    device->DispatchComputeProgram(program, 8, 1, 1);
    result = Read(out, 64);
    EXPECT_EQ(input[9] + 81 + 1000, result[9]);
    // With the bit set the new value is used.
    device->UpdateComputeConstantBuffers(1, &block, 1, reinterpret_cast<const uint8_t*>(values), &size, &offset, &slot);
    Bind(in, out);
    device->DispatchComputeProgram(program, 8, 1, 1);
    result = Read(out, 64);
    EXPECT_EQ(input[9] + 81 + 5, result[9]);

    // Indirect: the same dispatch from 8, 1, 1 in an argument buffer at byte 4.
    const ComputeBufferID arguments = device->CreateComputeBufferID();
    device->CreateComputeBuffer(arguments, 4, 4, kIndirect);
    const uint32_t groups[4] = {0, 8, 1, 1};
    device->SetComputeBufferData(arguments, groups, sizeof(groups));
    const uint32_t zeros[64] = {};
    device->SetComputeBufferData(out, zeros, sizeof(zeros));
    Bind(in, out);
    device->DispatchComputeProgramIndirect(program, arguments, 4);
    result = Read(out, 64);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(input[i] + i * i + 5, result[i]) << i;
    // An unknown argument buffer, or no program, dispatches nothing.
    device->SetComputeBufferData(out, zeros, sizeof(zeros));
    Bind(in, out);
    device->DispatchComputeProgramIndirect(program, 999, 0);
    device->DispatchComputeProgram(ComputeProgramHandle(), 8, 1, 1);
    EXPECT_EQ(std::vector<uint32_t>(64, 0), Read(out, 64));

    device->DestroyComputeConstantBuffers(1, &block);
    EXPECT_EQ(nullptr, block.object);
    for (ComputeBufferID id : {in, out, arguments})
        device->DestroyComputeBuffer(id);
    EXPECT_EQ(nullptr, device->GetCompute().Find(in));
}

TEST_F(D3D12Compute, RawViewsCountThirtyTwoBitElements)
{
    // 16 elements of 16 bytes: 256 bytes, which a raw view sees as 64 words.
    ComputeProgramHandle program = Program(kRawKernel);
    const ComputeBufferID out = device->CreateComputeBufferID();
    device->CreateComputeBuffer(out, 16, 16, kRaw);
    Bind(0, out);
    device->DispatchComputeProgram(program, 8, 1, 1);
    const std::vector<uint32_t> result = Read(out, 64);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(3 * i + 1, result[i]) << i;
    device->DestroyComputeBuffer(out);
}

TEST_F(D3D12Compute, TheBindingBlockCountsSlots)
{
    D3D12ComputeDevice& compute = device->GetCompute();
    // A texture at slot 5 (no sampler) and nothing else: six SRVs, the first five the null texture view.
    const TextureID texture = 77;
    const int textureSlot = 5 | (0xFFFF << 16);
    const int uavs = [&] {
        device->UpdateComputeResources(1, &texture, &textureSlot, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);
        return compute.GetBindings().uavCount;
    }();
    EXPECT_EQ(0, uavs);
    const D3D12ComputeBindings& bindings = compute.GetBindings();
    EXPECT_EQ(6, bindings.srvCount);
    EXPECT_EQ(0, bindings.samplerCount);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bindings.srv[0].ptr, bindings.srv[i].ptr);
    EXPECT_NE(compute.GetNullBufferSRV().cpu.ptr, bindings.srv[0].ptr);

    // Built-in sampler 3 at slot 2, a buffer at SRV slot 1 and a UAV at slot 3.
    const ComputeBufferID buffer = device->CreateComputeBufferID();
    device->CreateComputeBuffer(buffer, 8, 4, 0);
    const uint32_t sampler = 2 | (3u << 16);
    const int bufferSlot = 1;
    const uint32_t uavSlot = 3;
    device->UpdateComputeResources(0, nullptr, nullptr, 1, &sampler, 1, &buffer, &bufferSlot, 1, &buffer, &uavSlot);
    EXPECT_EQ(2, bindings.srvCount);
    EXPECT_EQ(3, bindings.samplerCount);
    EXPECT_EQ(4, bindings.uavCount);
    EXPECT_EQ(compute.Find(buffer)->srv.cpu.ptr, bindings.srv[1].ptr);
    EXPECT_EQ(compute.Find(buffer)->uav.cpu.ptr, bindings.uav[3].ptr);
    EXPECT_EQ(compute.Find(buffer)->buffer->resource, bindings.uavResource[3]);
    EXPECT_EQ(nullptr, bindings.uavResource[0]);
    // An unknown buffer id reads the null buffer view.
    const ComputeBufferID unknown = 4242;
    device->UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 1, &unknown, &bufferSlot, 0, nullptr, nullptr);
    EXPECT_EQ(compute.GetNullBufferSRV().cpu.ptr, bindings.srv[1].ptr);
    EXPECT_EQ(0, bindings.uavCount);

    // The constant-buffer count is the highest slot + 1 since start-up: never reset.
    ConstantBufferHandle blocks[2];
    const uint32_t sizes[2] = {16, 32};
    device->CreateComputeConstantBuffers(2, sizes, blocks);
    const uint32_t offsets[2] = {0, 0};
    const uint8_t data[32] = {};
    const int slots[2] = {4, -1};
    device->UpdateComputeConstantBuffers(2, blocks, 3, data, sizes, offsets, slots);
    EXPECT_EQ(5, bindings.cbCount);
    EXPECT_EQ(blocks[0].object, bindings.cb[4]);
    const int lower[2] = {1, -1};
    device->UpdateComputeConstantBuffers(2, blocks, 0, data, sizes, offsets, lower);
    EXPECT_EQ(5, bindings.cbCount);
    EXPECT_EQ(nullptr, bindings.cb[4]);
    device->UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(5, bindings.cbCount);
    device->DestroyComputeConstantBuffers(2, blocks);
    EXPECT_EQ(nullptr, bindings.cb[1]);
    device->DestroyComputeBuffer(buffer);
}

TEST_F(D3D12Compute, BufferSizesCountersAndLimits)
{
    D3D12ComputeDevice& compute = device->GetCompute();
    // 64 bytes into a 32-byte buffer: a new resource of 64 bytes, whose views describe it.
    const ComputeBufferID small = device->CreateComputeBufferID();
    device->CreateComputeBuffer(small, 8, 4, 0);
    d3d12::ID3D12Resource* first = compute.Find(small)->buffer->resource;
    std::vector<uint32_t> sixteen(16);
    for (uint32_t i = 0; i < 16; ++i)
        sixteen[i] = 100 + i;
    device->SetComputeBufferData(small, sixteen.data(), 64);
    EXPECT_NE(first, compute.Find(small)->buffer->resource);
    EXPECT_EQ(64u, compute.Find(small)->buffer->size);
    EXPECT_EQ(16u, compute.Find(small)->count);
    // Asking for more than the buffer holds copies the buffer's 64 bytes and nothing past them.
    std::vector<uint32_t> read = Read(small, 20);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(100 + i, read[i]);
    for (uint32_t i = 16; i < 20; ++i)
        EXPECT_EQ(0xDEADBEEFu, read[i]);
    // Null data or no bytes change nothing.
    device->SetComputeBufferData(small, nullptr, 64);
    device->SetComputeBufferData(small, sixteen.data(), 0);
    EXPECT_EQ(64u, compute.Find(small)->buffer->size);

    // Flags 3: raw views and a counter starting at 0; a counter value set is what the copy writes.
    const ComputeBufferID counted = device->CreateComputeBufferID(), raw = device->CreateComputeBufferID();
    device->CreateComputeBuffer(counted, 4, 4, kRaw | kAppend);
    ASSERT_NE(nullptr, compute.Find(counted)->counter);
    EXPECT_EQ(4u, compute.Find(counted)->counter->size);
    device->CreateComputeBuffer(raw, 4, 4, kRaw);
    EXPECT_EQ(nullptr, compute.Find(raw)->counter);
    const uint32_t marks[4] = {11, 22, 33, 44};
    device->SetComputeBufferData(raw, marks, sizeof(marks));
    device->CopyComputeBufferCount(counted, raw, 4);
    EXPECT_EQ((std::vector<uint32_t>{11, 0, 33, 44}), Read(raw, 4));
    device->SetComputeBufferCounterValue(counted, 7);
    device->CopyComputeBufferCount(counted, raw, 8);
    EXPECT_EQ((std::vector<uint32_t>{11, 0, 7, 44}), Read(raw, 4));
    // From a buffer without a counter nothing is copied, nor past the destination's end.
    device->CopyComputeBufferCount(raw, raw, 0);
    device->CopyComputeBufferCount(counted, raw, 16);
    device->SetComputeBufferCounterValue(raw, 9);
    EXPECT_EQ((std::vector<uint32_t>{11, 0, 7, 44}), Read(raw, 4));

    // More than 32 bits of bytes is refused with an error and makes no record.
    const ComputeBufferID huge = device->CreateComputeBufferID();
    OutputCapture log;
    device->CreateComputeBuffer(huge, 1ull << 31, 4, 0);
    const std::string text = log.Stop();
    EXPECT_NE(std::string::npos, text.find("Compute Buffer: 2147483648 elements of stride 4 are more than")) << text;
    EXPECT_EQ(nullptr, compute.Find(huge));
    // No bytes: a record without a resource, which reads nothing.
    const ComputeBufferID empty = device->CreateComputeBufferID();
    device->CreateComputeBuffer(empty, 0, 4, 0);
    ASSERT_NE(nullptr, compute.Find(empty));
    EXPECT_EQ(nullptr, compute.Find(empty)->buffer->resource);
    EXPECT_EQ(std::vector<uint32_t>(2, 0xDEADBEEFu), Read(empty, 2));
    for (ComputeBufferID id : {small, counted, raw, empty})
        device->DestroyComputeBuffer(id);
}

namespace
{
const char* const kWhitePixel = R"(ps_4_0
sig_output SV_Target 0 o0.xyzw float
dcl_output o0.xyzw
mov o0.xyzw, l(1.0, 1.0, 1.0, 1.0)
ret
)";

GpuProgram* MakeProgram(ShaderGpuProgramType type, const char* text)
{
    const dynamic_array<uint8_t> container = AssembleForTest(text);
    std::vector<uint8_t> blob = {1, 0, 0, 0, 0, 0};
    blob.insert(blob.end(), container.begin(), container.end());
    return CreateD3D12GpuProgram(type, blob.data(), blob.size());
}
}  // namespace

// DrawProceduralIndirect takes its vertex and instance counts from a compute buffer at the offset:
// three vertices cover the 32 x 32 back buffer, none draw nothing, and an unknown buffer draws nothing.
TEST_F(D3D12Compute, ProceduralDrawsTakeTheirArgumentsFromABuffer)
{
    int outputs[4] = {};
    ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, 32, 32, 32, 32, 60, false, false, 0, 1, outputs));
    RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
    device->SetRenderTargetsFromSurfaces(1, &color, device->GetBackBufferDepthSurface().object, 0, -1, 0, 0);
    device->SetViewport(RectInt(0, 0, 32, 32));
    GfxRasterState noCulling;
    noCulling.cullMode = 0;
    device->SetRasterState(device->CreateRasterState(noCulling));
    GpuProgram* vertex = MakeProgram(15, kD3D12CoveringVertex);
    GpuProgram* pixel = MakeProgram(17, kWhitePixel);
    GpuProgram* stages[6] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    device->SetShadersThreadable(stages, nullptr, nullptr);

    const ComputeBufferID arguments = device->CreateComputeBufferID();
    device->CreateComputeBuffer(arguments, 8, 4, kIndirect);
    auto whitePixels = [&](const uint32_t (&words)[8], ComputeBufferID id) {
        device->SetComputeBufferData(arguments, words, sizeof(words));
        device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        device->DrawProceduralIndirect(kPrimitiveTriangles, id, 16);
        std::vector<uint8_t> pixels(32 * 32 * 4);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, 32, 32, pixels.data()));
        int white = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            white += pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255;
        return white;
    };
    // Vertex count, instance count, first vertex, first instance at byte 16.
    const uint32_t three[8] = {0, 0, 0, 0, 3, 1, 0, 0};
    const uint32_t none[8] = {3, 1, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(32 * 32, whitePixels(three, arguments));
    EXPECT_EQ(0, whitePixels(none, arguments));
    EXPECT_EQ(0, whitePixels(three, 4242));
    device->DestroyComputeBuffer(arguments);
    device->DestroyGpuProgram(vertex);
    device->DestroyGpuProgram(pixel);
}

// A texture bound to a kernel is read through its record's view: each texel's red channel lands in
// the buffer at y * 4 + x; a texture id without a record reads the null view (zeros).
TEST_F(D3D12Compute, KernelsReadTexturesThroughTheirRecords)
{
    ComputeProgramHandle program = Program(R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_resource_texture2d (float,float,float,float) t0
dcl_uav_structured u0, 4
dcl_input vThreadID.xy
dcl_temps 2
dcl_thread_group 4, 4, 1
mov r0.xy, vThreadID.xyxx
mov r0.zw, l(0, 0, 0, 0)
ld r0.xyzw, r0.xyzw, t0.xyzw
mul r0.x, r0.x, l(255.000000)
round_ne r0.x, r0.x
ftou r0.x, r0.x
imad r1.x, vThreadID.y, l(4), vThreadID.x
store_structured u0.x, r1.x, l(0), r0.x
ret
)");
    std::vector<uint8_t> texels(4 * 4 * 4);
    for (int i = 0; i < 16; ++i)
        texels[i * 4] = static_cast<uint8_t>(10 * i + 3), texels[i * 4 + 1] = 1, texels[i * 4 + 2] = 2, texels[i * 4 + 3] = 255;
    const TextureID texture = 31;
    device->UploadTexture2D(texture, kTexDim2D, texels.data(), int(texels.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const ComputeBufferID out = device->CreateComputeBufferID();
    device->CreateComputeBuffer(out, 16, 4, 0);
    for (TextureID id : {texture, TextureID(4243)})
    {
        const int slot = 0 | (0xFFFF << 16);
        const uint32_t outputSlot = 0;
        device->UpdateComputeResources(1, &id, &slot, 0, nullptr, 0, nullptr, nullptr, 1, &out, &outputSlot);
        device->DispatchComputeProgram(program, 1, 1, 1);
        const std::vector<uint32_t> result = Read(out, 16);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(id == texture ? 10 * i + 3 : 0u, result[i]) << "texture " << id << " texel " << i;
    }
    device->DestroyComputeBuffer(out);
    device->DeleteTexture(texture);
}

// A random-write render texture has an unordered view in its record: a kernel writes its texels
// (texel (x, y) = ((16x + 8) / 255, (16y + 8) / 255, 0.25, 1)) and the target reads them back; the same
// surface without random writes has no unordered view, and a kernel bound to it writes nothing.
TEST_F(D3D12Compute, KernelsWriteRandomWriteRenderTexturesThroughTheirUnorderedViews)
{
    ComputeProgramHandle program = Program(R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_uav_typed_texture2d (float,float,float,float) u0
dcl_input vThreadID.xy
dcl_temps 1
dcl_thread_group 8, 8, 1
utof r0.xy, vThreadID.xyxx
mad r0.xy, r0.xyxx, l(16.000000, 16.000000, 0.000000, 0.000000), l(8.000000, 8.000000, 0.000000, 0.000000)
div r0.xy, r0.xyxx, l(255.000000, 255.000000, 1.000000, 1.000000)
mov r0.zw, l(0.000000, 0.000000, 0.250000, 1.000000)
store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw
ret
)");
    for (const bool randomWrite : {true, false})
    {
        SCOPED_TRACE(randomWrite ? "random write" : "no random write");
        RenderSurfaceBase* surface = device->AllocRenderSurface(true);
        surface->textureID = 71;
        surface->width = surface->height = 8;
        surface->samples = 1;
        surface->dim = kTexDim2D;
        surface->flags = randomWrite ? kD3D12SurfaceRandomWrite : 0;
        ASSERT_TRUE(device->CreateColorRenderSurfacePlatform(surface, 0));
        const D3D12TextureRecord* record = QueryTextureRecordD3D12(71);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(randomWrite, record->unorderedView.IsSet());
        device->SetRenderTargetsFromSurfaces(1, &surface, nullptr, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, 8, 8));
        device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        const TextureID texture = 71;
        const uint32_t outputSlot = 0x80000000u;  // slot 0, a texture
        device->UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 1, reinterpret_cast<const ComputeBufferID*>(&texture),
                                       &outputSlot);
        device->DispatchComputeProgram(program, 1, 1, 1);
        std::vector<uint8_t> pixels(8 * 8 * 4);
        ASSERT_TRUE(device->CaptureScreenshot(0, 0, 8, 8, pixels.data()));
        int wrong = 0;
        for (int row = 0; row < 8; ++row)
            for (int x = 0; x < 8; ++x)
            {
                // The screenshot's first row is the texture's last.
                const int y = 7 - row;
                const uint8_t* p = &pixels[size_t(row * 8 + x) * 4];
                const uint8_t expected[4] = {uint8_t(16 * x + 8), uint8_t(16 * y + 8), 64, 255};
                const uint8_t untouched[4] = {0, 0, 0, 0};
                wrong += std::memcmp(p, randomWrite ? expected : untouched, 4) != 0;
            }
        EXPECT_EQ(0, wrong);
        device->DestroyRenderSurfacePlatform(surface);
        device->DeallocRenderSurface(surface);
        EXPECT_EQ(nullptr, QueryTextureRecordD3D12(71));
    }
}
