// The null device: a whole headless frame, its fixed answers, the objects it hands out and its
// capabilities.
#include <gtest/gtest.h>

#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "TestDevices.h"

#include <cstring>

namespace
{
class NullGfxDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Capturing starts before the device is created because creation itself prints the log
        // text, and stops right after so that m_Log holds nothing else.
        OutputCapture output;
        m_Device = CreateNullGfxDevice();
        m_Log = output.Stop();
    }
    void TearDown() override
    {
        QORVA_DELETE(m_Device, kMemGfxDevice);
        // Creating a device announces it to the plugin event code, so that state is reset once the
        // device is gone and the next test starts without it.
        ResetDeviceEventState();
    }
    // Creating the device rewrites the global capability record. As a member this scope is built
    // before SetUp runs and destroyed after TearDown, so it spans the device's whole life.
    CapsScope m_Caps;
    GfxDevice* m_Device = nullptr;
    std::string m_Log;
};
}  // namespace

// Several of these differ from the record's start values, such as a texture size of 4096 instead
// of 256 and cubemap rendering turned off, so they show that creation really filled the record.
TEST_F(NullGfxDeviceTest, CreationFillsThePlainCapabilitiesAndLogsThem)
{
    ASSERT_NE(nullptr, m_Device);
    EXPECT_EQ(kGfxRendererNull, m_Device->GetRenderer());
    EXPECT_EQ(-1, m_Device->GetMaxBufferedFrames());
    EXPECT_EQ("NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   Qorva\n", m_Log);
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    EXPECT_STREQ("Null Device", caps.rendererString);
    EXPECT_STREQ("1.0", caps.driverVersionString);
    EXPECT_STREQ("(null)", caps.driverLibraryString);
    EXPECT_EQ(128.0f, caps.videoMemoryMB);
    EXPECT_EQ(30, caps.shaderCaps);
    EXPECT_EQ(4096, caps.maxTextureSize);
    EXPECT_EQ(4096, caps.maxRenderTextureSize);
    EXPECT_EQ(512, caps.maxCubeMapSize);
    EXPECT_EQ(16, caps.maxTexUnits);
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasRenderToCubemap);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    // Starts at 1 because format 0 is the one supported format. Formats 7 and 9 are on in a fresh
    // record and must have been turned off.
    for (int f = 1; f < kRenderTextureFormatCount; ++f)
        EXPECT_FALSE(caps.supportsRenderTextureFormat[f]) << f;
    EXPECT_TRUE(caps.hasSeparateAlphaBlend);
    EXPECT_FALSE(caps.hasMultiSample);
    EXPECT_FALSE(caps.needsToSwizzleVertexColors);
    EXPECT_TRUE(m_Device->IsRenderTextureSizeSupported(4096, 4096));
    // One side over the 4096 limit is enough for a refusal, however small the other is.
    EXPECT_FALSE(m_Device->IsRenderTextureSizeSupported(4097, 16));
}

// Runs the calls in the order a real frame makes them: resources, rendering to a texture,
// rendering to the back buffer, end of frame, present, clean-up. Most calls have no visible
// result, so getting through without a crash is a large part of the test.
TEST_F(NullGfxDeviceTest, AHeadlessFrameRunsThrough)
{
    GfxDevice& device = *m_Device;
    EXPECT_TRUE(device.IsValidState());
    EXPECT_FALSE(device.IsThreaded());
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());

    // Resources
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), 256, 128, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 256, 128, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(color.IsValid());
    EXPECT_EQ(0u, color.object->flags & kSurfaceCreateFailed);
    GfxBuffer* vertices = device.CreateVertexBuffer();
    GfxBuffer* indices = device.CreateIndexBuffer();
    device.UpdateBuffer(vertices, 0, 0, 64, nullptr, 0);
    // There is no memory behind the buffer, so a caller must check for null before writing.
    EXPECT_EQ(nullptr, device.BeginBufferWrite(vertices, 0, 0));
    CreateGpuProgramOutput output;
    // A null source is enough: the device hands out a program object without reading any code, and
    // the object reports itself as supported so that callers carry on as usual.
    GpuProgram* program = device.CreateGpuProgram(15, nullptr, 0, output);
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(program->IsSupported());

    // A camera rendering into a texture, then to the back buffer
    RenderSurfaceBase* colors[1] = {color.object};
    device.SetRenderTargetsFromSurfaces(1, colors, depth.object, 0, -1, 0, 0);
    // The width comes from the bound colour surface, so the null device does keep track of its
    // targets although it draws nothing.
    EXPECT_EQ(256, device.GetActiveRenderTargetWidth());
    device.SetViewport(RectInt(0, 0, 256, 128));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device.SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    device.SetDepthState(device.CreateDepthState(GfxDepthState()));
    device.SetRasterState(device.CreateRasterState(GfxRasterState()));
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);
    VertexStreamSource stream = {vertices, 12};
    DrawBuffersRange range = {kPrimitiveTriangles, 0, 3, 0, 0, 3, 1};
    device.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, ChannelAssigns());
    device.AddSetPassCall();
    // The targets go back to the back buffer before the two surfaces are destroyed, so the device
    // is not left with a destroyed surface as its target.
    RenderSurfaceBase* backColor[1] = {device.GetBackBufferColorSurface().object};
    device.SetRenderTargetsFromSurfaces(1, backColor, device.GetBackBufferDepthSurface().object, 0, -1, 0, 0);
    device.BeginDynamicVBOFrame(1);
    DynamicVBOChunkHandle chunk;
    // A false result means there is no chunk to fill, so code that draws dynamic geometry has to
    // skip its writing here.
    EXPECT_FALSE(device.GetDynamicVBO().GetChunk(12, 4, 6, kPrimitiveTriangles, &chunk)) << "no capacity";

    device.EndFrame();
    EXPECT_FALSE(device.IsInsideFrame());
    device.PresentFrame();
    // The one AddSetPassCall above is counted and the draw adds nothing to it; the count can still
    // be read after the frame has been presented.
    EXPECT_EQ(1, device.GetFrameStats().stateChanges.setPassCalls);

    // Clean-up
    device.DestroyGpuProgram(program);
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    // DestroyRenderSurface also clears the caller's handle, so a stale handle can be recognised.
    EXPECT_FALSE(color.IsValid());
}

TEST_F(NullGfxDeviceTest, MatricesStayIdentity)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    // A translation makes the matrix differ from identity; without it the checks would pass even
    // if the device stored what it was given.
    m[12] = 4.0f;
    m_Device->SetWorldMatrix(m);
    m_Device->SetViewMatrix(m);
    m_Device->SetProjectionMatrix(m);
    m_Device->SetInvertProjectionMatrix(true);
    for (const Matrix4x4f* r : {&m_Device->GetWorldMatrix(), &m_Device->GetViewMatrix(), &m_Device->GetProjectionMatrix(),
                                &m_Device->GetDeviceProjectionMatrix(), &m_Device->GetWorldViewMatrix()})
        EXPECT_TRUE(r->IsIdentity());
    // Nothing set a viewport, yet it is 1 x 1 and not empty, so code that divides by its size does
    // not divide by zero.
    EXPECT_EQ(RectInt(0, 0, 1, 1), m_Device->GetViewport());
    EXPECT_EQ(RectInt(0, 0, 1, 1), m_Device->GetScissorRect());
    EXPECT_EQ(RectInt(0, 0, 1, 1), m_Device->GetStereoViewport(1));
    EXPECT_FALSE(m_Device->IsScissorEnabled());
}

// A slot without a surface of its own answers with the back buffer's surface, so callers never get
// a null surface in these cases. That holds before any target is set, for a null depth surface and
// for slots past the count.
TEST_F(NullGfxDeviceTest, ActiveSurfacesFallBackToTheBackBuffer)
{
    GfxDevice& device = *m_Device;
    RenderSurfaceBase* backColor = device.GetBackBufferColorSurface().object;
    RenderSurfaceBase* backDepth = device.GetBackBufferDepthSurface().object;
    ASSERT_NE(nullptr, backColor);
    EXPECT_TRUE(backColor->backBuffer);
    EXPECT_TRUE(backColor->colorSurface);
    EXPECT_FALSE(backDepth->colorSurface);
    EXPECT_EQ(1, backColor->samples);
    EXPECT_EQ(kTexDim2D, backColor->dim);
    EXPECT_EQ(1, device.GetActiveRenderTargetCount());
    EXPECT_EQ(backColor, device.GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(backDepth, device.GetActiveRenderDepthSurface().object);

    RenderSurfaceHandle a = device.CreateRenderColorSurface(1, 8, 8, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle b = device.CreateRenderColorSurface(2, 8, 8, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceBase* two[2] = {a.object, b.object};
    device.SetRenderTargetsFromSurfaces(2, two, nullptr, 0, -1, 0, 0);
    EXPECT_EQ(2, device.GetActiveRenderTargetCount());
    EXPECT_EQ(b.object, device.GetActiveRenderColorSurface(1).object);
    EXPECT_EQ(backDepth, device.GetActiveRenderDepthSurface().object);
    // The array still holds b as its second entry, but the count is 1, so slot 1 must go back to
    // the back buffer instead of keeping b from the previous call.
    device.SetRenderTargetsFromSurfaces(1, two, nullptr, 0, -1, 0, 0);
    EXPECT_EQ(a.object, device.GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(backColor, device.GetActiveRenderColorSurface(1).object) << "entries past the count are cleared";

    RenderSurfaceHandle back = device.GetBackBufferColorSurface();
    device.DestroyRenderSurface(back);
    EXPECT_EQ(backColor, back.object) << "back-buffer surfaces are left alone";
    device.DestroyRenderSurface(a);
    device.DestroyRenderSurface(b);
}

// Different descriptions give the same state object, since nothing is drawn with it. Comparing
// state pointers therefore says nothing about the states on this device.
TEST_F(NullGfxDeviceTest, StateObjectsAndBuffersAreMinimal)
{
    GfxBlendState additive;
    additive.srcBlend = 1;
    additive.dstBlend = 1;
    EXPECT_EQ(m_Device->CreateBlendState(GfxBlendState()), m_Device->CreateBlendState(additive));
    GfxRasterState culled;
    culled.cullMode = 0;
    EXPECT_EQ(m_Device->CreateRasterState(GfxRasterState()), m_Device->CreateRasterState(culled));

    GfxBuffer* index = m_Device->CreateIndexBuffer();
    GfxBuffer* vertex = m_Device->CreateVertexBuffer();
    EXPECT_EQ(kGfxBufferIndex, index->kind);
    EXPECT_EQ(kGfxBufferVertex, vertex->kind);
    EXPECT_EQ(0u, vertex->size);
    // A buffer outside the lists has to be deleted by whoever created it, as the two calls below
    // do.
    EXPECT_FALSE(vertex->listNode.IsInList()) << "not linked into the device's lists";
    EXPECT_FALSE(vertex->IsDataLost());
    m_Device->DeleteBuffer(index);
    m_Device->DeleteBuffer(vertex);
    EXPECT_EQ(nullptr, m_Device->GetVertexDeclaration(VertexChannelsLayout()));
    EXPECT_EQ(int(sizeof(RenderSurfaceBase)), m_Device->RenderSurfaceStructMemorySize(true));
}

// Nothing is rendered, so read-backs report black pixels rather than whatever the memory held.
TEST_F(NullGfxDeviceTest, ReadBacksFillTheDestinationWithZeros)
{
    // Four bytes for each of 3 x 2 pixels. The filler 0xcd is not zero, so a byte the call fails
    // to write stands out.
    std::vector<uint8_t> pixels(4 * 3 * 2, 0xcd);
    EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 3, 2, pixels.data()));
    EXPECT_EQ(std::vector<uint8_t>(pixels.size(), 0), pixels);
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 3, 2, nullptr));

    struct Case
    {
        int width, height, destX, destY;
        int clearedX0, clearedY0, clearedX1, clearedY1;  // the cleared rectangle of the 4 x 3 image
    };
    // The rectangle is clipped to the image. Size 8 x 8 at (2, 1) clears columns 2 and 3 of rows 1
    // and 2; size 2 x 2 at (-1, -1) leaves just the corner pixel. A width of 0 clears nothing and
    // still counts as success.
    const Case cases[] = {{4, 3, 0, 0, 0, 0, 4, 3}, {2, 1, 1, 1, 1, 1, 3, 2}, {8, 8, 2, 1, 2, 1, 4, 3},
                          {2, 2, -1, -1, 0, 0, 1, 1}, {0, 3, 0, 0, 0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> image(4 * 3 * 4, 0xcd);
        // A row is 16 bytes, 4 pixels of 4 bytes, with no padding, which is what the index y * 16
        // + x * 4 + b relies on.
        ImageReference ref(4, 3, 16, kTexFormatRGBA32, image.data());
        EXPECT_TRUE(m_Device->ReadbackImage(ref, 0, 0, c.width, c.height, c.destX, c.destY));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // The far edges are exclusive, so equal bounds, as in the last case, describe an
                // empty rectangle.
                const bool cleared = x >= c.clearedX0 && x < c.clearedX1 && y >= c.clearedY0 && y < c.clearedY1;
                for (int b = 0; b < 4; ++b)
                    EXPECT_EQ(cleared ? 0 : 0xcd, image[y * 16 + x * 4 + b]) << x << "," << y;
            }
    }
    // An image without pixels is the failing case, unlike an empty rectangle in a real image.
    ImageReference empty;
    EXPECT_FALSE(m_Device->ReadbackImage(empty, 0, 0, 1, 1, 0, 0));
}

TEST_F(NullGfxDeviceTest, CreationIsAnnouncedAsRendererNull)
{
    // Static because the lambda has to convert to a plain function pointer and so cannot capture
    // anything. It then keeps its contents between runs, hence the clear.
    static std::vector<int> events;
    events.clear();
    const GfxDeviceEventCallback callback = [](QorvaGfxDeviceEventType event) { events.push_back(event); };
    // The fixture's own device already exists at this point, so the one event expected below
    // belongs to the second device.
    RegisterDeviceEventCallback(callback);
    OutputCapture output;
    GfxDevice* second = CreateNullGfxDevice();
    output.Stop();
    EXPECT_EQ(std::vector<int>{kGfxDeviceEventInitialize}, events);
    EXPECT_EQ(kGfxRendererNull, GetAnnouncedRenderer());
    // Removed before the second device is deleted, so nothing that happens during deletion can
    // reach the callback.
    UnregisterDeviceEventCallback(callback);
    QORVA_DELETE(second, kMemGfxDevice);
}
