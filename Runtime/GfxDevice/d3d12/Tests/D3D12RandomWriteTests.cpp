// Random-write targets and compute buffers of draws on the Direct3D 12 device, on vkd3d and lavapipe:
// a pixel program writes a compute buffer and a render texture through unordered-access slots 1 and 2
// while it draws, a vertex program places its vertices from a compute buffer, and what the binding
// state keeps, replaces and clears between draws. Written values are compared with the same
// arithmetic done here.
#include "D3D12TestSupport.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Tests/TestLog.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12RenderSurface.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <array>
#include <cstring>
#include <vector>

namespace
{
constexpr int kSize = 16;

GpuProgram* MakeProgram(ShaderGpuProgramType type, const char* text, std::array<uint8_t, 5> counts)
{
    const dynamic_array<uint8_t> container = AssembleForTest(text);
    EXPECT_FALSE(container.empty()) << text;
    std::vector<uint8_t> blob = {1, counts[0], counts[1], counts[2], counts[3], counts[4]};
    blob.insert(blob.end(), container.begin(), container.end());
    return CreateD3D12GpuProgram(type, blob.data(), blob.size());
}

// Pixel (x, y) writes word y * 16 + x of the buffer at u1 with 1000 * y + 3 * x + 7, and texel (x, y)
// of the texture at u2 with (x / 15, y / 15, 0.5, 1); its colour output is black.
const std::string kWritingPixel = D3D12RandomWritePixel(kSize, 0.5f);

// Vertex i at the float2 element i of the structured buffer at t0.
const char* const kBufferVertex = R"(vs_5_0
dcl_globalFlags refactoringAllowed
sig_input SV_VertexID 0 v0.x uint
sig_output SV_Position 0 o0.xyzw float
dcl_resource_structured t0, 8
dcl_input_sgv v0.x, vertex_id
dcl_output_siv o0.xyzw, position
dcl_temps 1
ld_structured r0.xy, v0.x, l(0), t0.xyxx
mov o0.xy, r0.xyxx
mov o0.zw, l(0.000000, 0.000000, 0.500000, 1.000000)
ret
)";

const char* const kGreenPixel = R"(ps_4_0
sig_output SV_Target 0 o0.xyzw float
dcl_output o0.xyzw
mov o0.xyzw, l(0.000000, 1.000000, 0.000000, 1.000000)
ret
)";

uint32_t ExpectedWord(int x, int y)
{
    return uint32_t(1000 * y + 3 * x + 7);
}

// The core device on a 16 x 16 back buffer, the main thread's device while the case runs.
class D3D12RandomWrite : public D3D12CoreDeviceTest
{
protected:
    void SetUp() override
    {
        D3D12CoreDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        int outputs[4] = {};
        ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, kSize, kSize, kSize, kSize, 60, false, false, 0, 1, outputs));
        previousDevice = GetGfxDevice();
        SetGfxDeviceForCurrentThread(device);
        BindBackBuffer();
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(noCulling));
    }
    void TearDown() override
    {
        if (device)
        {
            device->FinishRendering();
            for (GpuProgram* p : programs)
                device->DestroyGpuProgram(p);
            for (ComputeBufferID id : buffers)
                device->DestroyComputeBuffer(id);
        }
        SetGfxDeviceForCurrentThread(previousDevice);
        D3D12CoreDeviceTest::TearDown();
    }

    void BindBackBuffer()
    {
        RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
        device->SetRenderTargetsFromSurfaces(1, &color, nullptr, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, kSize, kSize));
    }
    GpuProgram* Program(ShaderGpuProgramType type, const char* text, std::array<uint8_t, 5> counts)
    {
        programs.push_back(MakeProgram(type, text, counts));
        return programs.back();
    }
    ComputeBufferID Buffer(uint64_t count, uint64_t stride, const void* data)
    {
        const ComputeBufferID id = device->CreateComputeBufferID();
        device->CreateComputeBuffer(id, count, stride, 0);
        device->SetComputeBufferData(id, data, count * stride);
        buffers.push_back(id);
        return id;
    }
    std::vector<uint32_t> Read(ComputeBufferID id, size_t words)
    {
        std::vector<uint32_t> values(words, 0xDEADBEEFu);
        device->GetComputeBufferData(id, values.data(), words * 4);
        return values;
    }
    // A 16 x 16 render texture under the id (random writes when asked), cleared to transparent black.
    RenderSurfaceBase* Texture(TextureID id, bool randomWrite)
    {
        RenderSurfaceBase* surface = device->AllocRenderSurface(true);
        surface->textureID = id;
        surface->width = surface->height = kSize;
        surface->samples = 1;
        surface->dim = kTexDim2D;
        surface->flags = randomWrite ? kD3D12SurfaceRandomWrite : 0;
        EXPECT_TRUE(device->CreateColorRenderSurfacePlatform(surface, 0));
        device->SetRenderTargetsFromSurfaces(1, &surface, nullptr, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, kSize, kSize));
        device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        BindBackBuffer();
        return surface;
    }
    // The texels of a render texture, row 0 its top row.
    std::vector<uint8_t> Texels(RenderSurfaceBase* surface)
    {
        device->SetRenderTargetsFromSurfaces(1, &surface, nullptr, 0, -1, 0, 0);
        std::vector<uint8_t> shot(size_t(kSize) * kSize * 4);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, shot.data()));
        BindBackBuffer();
        // The screenshot's first row is the texture's last.
        std::vector<uint8_t> texels(shot.size());
        for (int row = 0; row < kSize; ++row)
            std::memcpy(&texels[size_t(kSize - 1 - row) * kSize * 4], &shot[size_t(row) * kSize * 4], size_t(kSize) * 4);
        return texels;
    }
    void Destroy(RenderSurfaceBase* surface)
    {
        device->DestroyRenderSurfacePlatform(surface);
        device->DeallocRenderSurface(surface);
    }
    void Draw(GpuProgram* vertex, GpuProgram* pixel, int vertexCount)
    {
        GpuProgram* stages[6] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
        device->SetShadersThreadable(stages, nullptr, nullptr);
        device->DrawProcedural(kPrimitiveTriangles, vertexCount, 1);
    }

    GfxDevice* previousDevice = nullptr;
    std::vector<GpuProgram*> programs;
    std::vector<ComputeBufferID> buffers;
};
}  // namespace

// While a pixel program draws the whole target it writes every pixel's word of the buffer at
// random-write index 1 and its texel of the render texture at index 2 (index 0 holds nothing); the
// written values are the program's arithmetic. The targets stay bound for the next draw, which
// writes them again after the buffer was zeroed; cleared, they are unbound and the same draw writes
// nothing; InvalidateState clears them too.
TEST_F(D3D12RandomWrite, APixelProgramWritesABufferAndATextureWhileItDraws)
{
    GpuProgram* vertex = Program(15, kD3D12CoveringVertex, {0, 0, 0, 0, 0});
    GpuProgram* pixel = Program(17, kWritingPixel.c_str(), {0, 0, 0, 3, 0});
    ASSERT_TRUE(vertex && pixel);
    ASSERT_EQ(3, static_cast<D3D12GpuProgram*>(pixel)->GetCount(D3D12GpuProgram::kUAVs));
    const std::vector<uint32_t> zeros(kSize * kSize, 0);
    const ComputeBufferID words = Buffer(kSize * kSize, 4, zeros.data());
    RenderSurfaceBase* texture = Texture(81, true);
    ASSERT_TRUE(QueryTextureRecordD3D12(81) && QueryTextureRecordD3D12(81)->unorderedView.IsSet());

    EXPECT_FALSE(device->HasActiveRandomWriteTargets());
    device->SetRandomWriteTargetBuffer(1, words);
    device->SetRandomWriteTargetTexture(2, 81);
    EXPECT_TRUE(device->HasActiveRandomWriteTargets());
    EXPECT_EQ(words, device->GetRandomWriteBuffer(1));
    EXPECT_EQ(0u, device->GetRandomWriteTexture(1));
    EXPECT_EQ(81u, device->GetRandomWriteTexture(2));
    Draw(vertex, pixel, 3);
    EXPECT_EQ(3, device->GetRequestedRootKey().GetUAVCount()) << "the pixel program's UAV count is the key's";

    auto checkWords = [&](const char* when) {
        const std::vector<uint32_t> result = Read(words, kSize * kSize);
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                wrong += result[size_t(y * kSize + x)] != ExpectedWord(x, y);
        EXPECT_EQ(0, wrong) << when << ": word (1, 2) is " << result[2 * kSize + 1];
    };
    checkWords("first draw");
    const std::vector<uint8_t> texels = Texels(texture);
    int wrongTexels = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t expected[4] = {uint8_t(17 * x), uint8_t(17 * y), 128, 255};
            wrongTexels += std::memcmp(&texels[size_t(y * kSize + x) * 4], expected, 4) != 0;
        }
    EXPECT_EQ(0, wrongTexels) << "texel (3, 5) is " << int(texels[(5 * kSize + 3) * 4]) << " " << int(texels[(5 * kSize + 3) * 4 + 1]);
    // The pixel program's colour output reached the back buffer too.
    std::vector<uint8_t> shot(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, shot.data()));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), (std::array<uint8_t, 4>{shot[0], shot[1], shot[2], shot[3]}));

    // Kept across draws: zeroed, the buffer is written by the next draw.
    device->SetComputeBufferData(words, zeros.data(), zeros.size() * 4);
    Draw(vertex, pixel, 3);
    checkWords("second draw");

    // Cleared: unbound everywhere, the same draw leaves the zeroed buffer alone.
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTargets());
    EXPECT_EQ(0u, device->GetRandomWriteBuffer(1));
    EXPECT_EQ(0u, device->GetRandomWriteTexture(2));
    device->SetComputeBufferData(words, zeros.data(), zeros.size() * 4);
    Draw(vertex, pixel, 3);
    EXPECT_EQ(zeros, Read(words, kSize * kSize)) << "a cleared target is written no more";

    // Index 8 is outside the eight targets: said, nothing set.
    testlog::Start();
    device->SetRandomWriteTargetBuffer(8, words);
    device->SetRandomWriteTargetTexture(-1, 81);
    EXPECT_EQ(2, testlog::CountContaining("is outside the 8 slots"));
    EXPECT_FALSE(device->HasActiveRandomWriteTargets());
    // InvalidateState resets the binding state, random-write targets included.
    device->SetRandomWriteTargetBuffer(0, words);
    device->InvalidateState();
    EXPECT_FALSE(device->HasActiveRandomWriteTargets());
    EXPECT_EQ(0u, device->GetRandomWriteBuffer(0));
    Destroy(texture);
}

// A vertex program reads its vertices from a compute buffer at shader-resource slot 0 (a property of
// the draw's sheet): two triangles of the left half of the target, so the 8 left columns are green
// and the others keep the clear colour. A texture bound to the slot afterwards replaces the buffer, and the buffer replaces it.
TEST_F(D3D12RandomWrite, AVertexProgramReadsAComputeBufferThroughItsShaderResourceSlot)
{
    GpuProgram* vertex = Program(15, kBufferVertex, {1, 0, 0, 0, 0});
    GpuProgram* pixel = Program(17, kGreenPixel, {0, 0, 0, 0, 0});
    ASSERT_TRUE(vertex && pixel);
    const float positions[12] = {-1, -1, 0, -1, -1, 1, 0, -1, 0, 1, -1, 1};
    const ComputeBufferID corners = Buffer(6, 8, positions);
    device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The buffer comes as a material's would: the vertex program's buffer parameter "_Corners" at
    // slot 0, its value a property of the sheet, bound from the program's values.
    GpuProgramParameters vertexParams, pixelParams;
    vertexParams.AddBufferParam(Tinctor::FastPropertyName("_Corners").index, 0, nullptr, 0, 0);
    vertexParams.CalculateValuesSize();
    pixelParams.CalculateValuesSize();
    ShaderPropertySheet properties;
    properties.SetComputeBuffer(Tinctor::FastPropertyName("_Corners"), corners);
    GpuProgram* stages[6] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[6] = {nullptr, &vertexParams, &pixelParams, nullptr, nullptr, nullptr};
    device->SetShadersMainThread(stages, parameters, properties, nullptr);
    EXPECT_EQ(corners, device->GetBoundComputeBuffer(1, 0));
    EXPECT_EQ(-1, device->GetBoundTexture(1, 0));
    device->DrawProcedural(kPrimitiveTriangles, 6, 1);
    std::vector<uint8_t> shot(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, shot.data()));
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* p = &shot[size_t(y * kSize + x) * 4];
            const std::array<uint8_t, 4> expected = x < kSize / 2 ? std::array<uint8_t, 4>{0, 255, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
            wrong += std::memcmp(p, expected.data(), 4) != 0;
        }
    EXPECT_EQ(0, wrong);

    // The slot holds one of a texture and a buffer.
    const GfxTextureParam param = {0, 0, 4242};
    device->SetTextures(kShaderVertex, 1, &param);
    EXPECT_EQ(0u, device->GetBoundComputeBuffer(1, 0));
    EXPECT_EQ(4242, device->GetBoundTexture(1, 0));
    device->SetStageComputeBuffer(kShaderVertex, 0, corners);
    EXPECT_EQ(corners, device->GetBoundComputeBuffer(1, 0));
    EXPECT_EQ(-1, device->GetBoundTexture(1, 0));
    // Unbinding a texture id leaves compute buffers where they are; a stage without a program loses them.
    device->UnbindTexture(4242);
    EXPECT_EQ(corners, device->GetBoundComputeBuffer(1, 0));
    GpuProgram* none[6] = {};
    device->SetShadersThreadable(none, nullptr, nullptr);
    EXPECT_EQ(0u, device->GetBoundComputeBuffer(1, 0));
    testlog::Start();
    device->SetStageComputeBuffer(kShaderVertex, 32, corners);
    EXPECT_EQ(1, testlog::CountContaining("outside the 32 slots"));
}
