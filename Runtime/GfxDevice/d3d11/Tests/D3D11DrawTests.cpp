// Draws, clears and target switches of the Direct3D 11 device as the in-memory Direct3D 11 records
// them: the calls each range turns into, the statistics they count, which bits a clear writes, and
// when automatic mips are made.
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

#include <cstring>

using namespace d3d11test;

// Drives the device against the recording Direct3D 11 and compares what reached the log, the
// subresources or the presented picture. Tests begin with a restart carrying their options and
// adapter profile, then bring up a device and measure counts as differences from a baseline,
// because the log and statistics already hold entries from start-up. Drawing, clearing and mip
// tests act on whatever targets are bound, so the order of binding calls is part of what they
// check. Those that bind their own surfaces put the back-buffer proxies back before destroying
// them.
TEST_F(D3D11Backend, RangesBecomeTheDrawCallsTheirCountsAsk)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    ChannelAssigns channels;
    // A row pairs one range with the call it must become; primitives is the statistics' triangle
    // counter, which also counts lines and points.
    struct Case
    {
        const char* name;
        DrawBuffersRange range;
        int stereoMode;
        const char* kind;
        UINT count, instances;
        UINT topology;
        int primitives;
    };
    // The primitive figures follow from the counts: 6 / 3 = 2 triangles, 10 quad indices hold 2
    // whole quads and so 4 triangles, a strip of 5 vertices gives 5 - 2 = 3, 6 / 2 = 3 lines, and
    // 1 triangle times 5 instances gives 5. Stereo mode 2 turns 7 points into 14. An instance
    // count of 0 takes the plain, non-instanced call.
    const Case cases[] = {
        {"indexed triangles", {kPrimitiveTriangles, 12, 6, 0, 0, 4, 0}, 0, "DrawIndexed", 6, 1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 2},
        {"quads count two triangles each", {kPrimitiveQuads, 0, 10, 0, 0, 8, 0}, 0, "DrawIndexed", 10, 1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 4},
        {"a strip without indices", {kPrimitiveTriangleStrip, 0, 0, 0, 2, 5, 0}, 0, "Draw", 5, 1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, 3},
        {"lines", {kPrimitiveLines, 0, 0, 0, 0, 6, 0}, 0, "Draw", 6, 1, D3D11_PRIMITIVE_TOPOLOGY_LINELIST, 3},
        {"instanced", {kPrimitiveTriangles, 0, 3, 0, 0, 3, 5}, 0, "DrawIndexedInstanced", 3, 5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 5},
        {"no instances is one", {kPrimitivePoints, 0, 0, 0, 0, 7, 0}, 0, "Draw", 7, 1, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, 7},
        {"stereo mode 2 doubles the instances", {kPrimitivePoints, 0, 0, 0, 0, 7, 0}, 2, "DrawInstanced", 7, 2, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST,
         14},
    };
    device.GetFrameStats().running = true;
    for (const Case& c : cases)
    {
        // Set for each row, since the mode stays on the device between draws.
        device.SetSinglePassStereo(c.stereoMode);
        // This is a copy, while the later "after" is a reference to the live counters; with two
        // references the differences would be zero.
        const GfxDrawCallStats before = device.GetFrameStats().drawCalls;
        const size_t draws = GetD3D11StandInLog().draws.size();
        device.DrawBuffers(nullptr, nullptr, 0, &c.range, 1, nullptr, channels);
        // Fatal on purpose: the next line takes the last record, which must be the one this draw
        // added.
        ASSERT_EQ(GetD3D11StandInLog().draws.size(), draws + 1) << c.name;
        const D3D11StandInDraw& draw = GetD3D11StandInLog().draws.back();
        EXPECT_EQ(draw.kind, c.kind) << c.name;
        EXPECT_EQ(draw.count, c.count) << c.name;
        EXPECT_EQ(draw.instanceCount, c.instances) << c.name;
        EXPECT_EQ(draw.topology, c.topology) << c.name;
        // Only indexed rows have a byte offset to convert: the first row's 12 bytes become start
        // index 6.
        if (c.range.indexCount)
        {
            EXPECT_EQ(draw.start, c.range.firstIndexByte / 2) << "16-bit indices: the byte offset halves";
        }
        const GfxDrawCallStats& after = device.GetFrameStats().drawCalls;
        EXPECT_EQ(after.calls, before.calls + 1) << c.name;
        EXPECT_EQ(after.batches, before.batches + 1) << c.name;
        EXPECT_EQ(after.triangles - before.triangles, c.primitives) << c.name;
    }
    // The last row left stereo mode 2 on, which would carry over into the draws below.
    device.SetSinglePassStereo(0);
    // The topology is set only when it changes.
    const int topologies = CountD3D11StandInCalls("IASetPrimitiveTopology");
    // The table ended on a point list, so the first of these ranges has to set the triangle list
    // and the second reuses it: one call for two draws.
    const DrawBuffersRange two[2] = {{kPrimitiveTriangles, 0, 3, 0, 0, 3, 0}, {kPrimitiveTriangles, 6, 3, 0, 0, 3, 0}};
    device.DrawBuffers(nullptr, nullptr, 0, two, 2, nullptr, channels);
    EXPECT_EQ(CountD3D11StandInCalls("IASetPrimitiveTopology"), topologies + 1);
}

TEST_F(D3D11Backend, ClearsWriteTheBitsTheirFlagsName)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    // One colour and one depth surface of 4 x 4, bound together so that a single clear can reach
    // both.
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), 4, 4, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(device.CreateTextureID(), 4, 4, 1, kTexDim2D, 2, 0);
    RenderSurfaceBase* colors[1] = {color.object};
    device.SetD3D11RenderTargets(1, colors, depth.object, 0, -1, 0, false);
    ID3D11Resource* colorTexture = static_cast<D3D11ColorSurface*>(color.object)->texture;
    ID3D11Resource* depthTexture = static_cast<D3D11DepthSurface*>(depth.object)->texture;
    // Reads the first texel straight from the texture's memory on each call, so it shows the state
    // after the latest clear. The copy avoids reading bytes through a wrongly typed pointer.
    auto depthWord = [&] {
        uint32_t word;
        std::memcpy(&word, GetD3D11StandInSubresource(depthTexture, 0, nullptr, nullptr, nullptr), 4);
        return word;
    };
    auto colorWord = [&] {
        uint32_t word;
        std::memcpy(&word, GetD3D11StandInSubresource(colorTexture, 0, nullptr, nullptr, nullptr), 4);
        return word;
    };
    // Flag 1 is colour, 2 depth and 4 stencil. Red is stored as bytes FF 00 00 FF, read as
    // 0xFF0000FF; the depth word keeps depth in the low 24 bits (1.0 is FFFFFF) and stencil 5 in
    // the top byte.
    device.Clear(1 | 2 | 4, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 5);
    EXPECT_EQ(colorWord(), 0xFF0000FFu);
    EXPECT_EQ(depthWord(), 0x05FFFFFFu);
    // The rows run in order and build on each other, so moving one changes the expected words.
    // Each passes values for parts it does not select: the first gives depth 0.0 with only the
    // stencil flag, so FFFFFF must survive while the stencil goes from 5 to 9.
    const struct
    {
        uint32_t flags;
        float depth;
        uint32_t stencil;
        uint32_t depthWord, colorWord;
    } cases[] = {
        {4, 0.0f, 9, 0x09FFFFFFu, 0xFF0000FFu},     // stencil only
        {2, 0.0f, 3, 0x09000000u, 0xFF0000FFu},     // depth only
        {6, 1.0f, 1, 0x01FFFFFFu, 0xFF0000FFu},     // depth and stencil
        {1, 0.5f, 7, 0x01FFFFFFu, 0xFF00FF00u},     // colour only
    };
    for (const auto& c : cases)
    {
        // Every row passes green, yet only the last has the colour flag; until then the red of the
        // first clear must remain.
        device.Clear(c.flags, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), c.depth, c.stencil);
        EXPECT_EQ(depthWord(), c.depthWord) << c.flags;
        EXPECT_EQ(colorWord(), c.colorWord) << c.flags;
    }
    // The back buffer is bound again so the surfaces are no longer targets when destroyed. The
    // temporary vector lives until the call returns, which keeps its data pointer valid.
    device.SetD3D11RenderTargets(1, std::vector<RenderSurfaceBase*>{device.GetColorProxy()}.data(), device.GetDepthProxy(), 0, -1, 0, false);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}

TEST_F(D3D11Backend, AutomaticMipsAreMadeWhenATargetIsLeft)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    RenderSurfaceHandle mipped =
        device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, kD3D11SurfaceMipMaps | kD3D11SurfaceAutoMips);
    RenderSurfaceHandle other = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
    device.GetFrameStats().running = true;
    // Both baselines are taken after the surfaces exist, so creating them cannot affect the
    // differences.
    const int switches = device.GetFrameStats().stateChanges.renderTargetChanges;
    const int mips = CountD3D11StandInCalls("GenerateMips");
    RenderSurfaceBase* first[1] = {mipped.object};
    device.SetD3D11RenderTargets(1, first, nullptr, 0, -1, 0, false);
    // Binds the same surface again with the last argument true; it is still the target, so no mips
    // are due.
    device.SetD3D11RenderTargets(1, first, nullptr, 0, -1, 0, true);
    EXPECT_EQ(CountD3D11StandInCalls("GenerateMips"), mips) << "not while it stays bound";
    RenderSurfaceBase* second[1] = {other.object};
    device.SetD3D11RenderTargets(1, second, nullptr, 0, -1, 0, false);
    EXPECT_EQ(CountD3D11StandInCalls("GenerateMips"), mips + 1) << "once it stops being a target";
    device.SetD3D11RenderTargets(1, std::vector<RenderSurfaceBase*>{device.GetColorProxy()}.data(), device.GetDepthProxy(), 0, -1, 0, false);
    EXPECT_EQ(CountD3D11StandInCalls("GenerateMips"), mips + 1) << "the other surface has no automatic mips";
    // The three are the two binds of the mipped surface and the bind of the other one; the return
    // to the back buffer adds nothing.
    EXPECT_EQ(device.GetFrameStats().stateChanges.renderTargetChanges, switches + 3) << "render textures count, the back buffer does not";
    device.DestroyRenderSurface(mipped);
    device.DestroyRenderSurface(other);
}

TEST_F(D3D11Backend, WindowResizesGiveTheSwapChainBackItsBuffers)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    ASSERT_TRUE(d.MakeWindow(32, 16));
    d.device->Clear(1, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    // The views are released before the resize, so the runtime lets the buffers go.
    const size_t errors = GetD3D11StandInLog().errors.size();
    ResizeD3D11BackBuffers(*d.device, 48, 24);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), errors) << "no refused call";
    DXGI_SWAP_CHAIN_DESC desc{};
    GetD3D11SwapChain()->GetDesc(&desc);
    EXPECT_EQ(desc.BufferDesc.Width, 48u);
    EXPECT_EQ(desc.BufferDesc.Height, 24u);
    // Fetched after the resize, so width, texture and debug name describe the new buffer.
    const D3D11ColorSurface* back = GetD3D11BackBufferSurface(0);
    EXPECT_EQ(back->width, 48);
    ASSERT_NE(back->texture, nullptr);
    EXPECT_EQ(GetD3D11StandInDebugName(back->texture), "SwapChain-BackBuffer-Texture-48x24");
    EXPECT_EQ(d.device->GetColorProxy()->width, 48);
    // Drawing and presenting go on with the new buffer.
    d.device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    d.device->PresentFrame();
    EXPECT_EQ(GetDXGILastPresentedPicture().width, 48);
    EXPECT_EQ(GetDXGILastPresentedPicture().rgba[2], 255);
}

TEST_F(D3D11Backend, TheAdapterOptionPicksTheOutput)
{
    // The number after -adapter counts outputs from 0: 1 needs a second output, so a profile with
    // one output yields none. The WARP option yields none even with two outputs.
    const struct
    {
        std::vector<std::string> options;
        const char* profile;
        bool output;
    } cases[] = {{{}, R"({"adapters": [{"outputs": 2}]})", false},
                 {{"-adapter", "1"}, R"({"adapters": [{"outputs": 2}]})", true},
                 {{"-adapter", "1"}, R"({"adapters": [{"outputs": 1}]})", false},
                 {{"-adapter", "1", "-force-driver-type-warp"}, R"({"adapters": [{"outputs": 2}]})", false}};
    for (const auto& c : cases)
    {
        // Options and profile differ per row, so each one restarts the backend and creates and
        // shuts down its own device.
        Restart(c.options, c.profile);
        ASSERT_TRUE(CreateD3D11Device());
        EXPECT_EQ(GetD3D11Output() != nullptr, c.output) << c.profile << " " << c.options.size();
        ShutdownD3D11Device();
    }
}

TEST_F(D3D11Backend, ScreenshotsReadTheBackBufferBottomUp)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    const int w = 4, h = 3;
    ASSERT_TRUE(d.MakeWindow(w, h));
    // Every pixel of the back buffer (rows top-down, as Direct3D keeps them) names its column and row.
    std::vector<uint8_t> pixels(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &pixels[(y * w + x) * 4];
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 100, p[3] = 255;
        }
    // The null box replaces the whole texture, and the row pitch is w * 4 = 16 bytes because the
    // rows are tightly packed.
    GetD3D11DeviceContext()->UpdateSubresource(GetD3D11BackBufferSurface(0)->texture, 0, nullptr, pixels.data(), w * 4, 0);
    // The rectangle left 1, bottom 0, 2 x 2 in engine terms (y up): image row 0 is the buffer's last row.
    std::vector<uint8_t> shot(2 * 2 * 4, 0);
    ASSERT_TRUE(d.device->CaptureScreenshot(1, 0, 2, 2, shot.data()));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
        {
            const uint8_t* p = &shot[(row * 2 + col) * 4];
            // Image pixel (0, 0) comes from buffer column 1, row 2, and image row 1 from buffer
            // row 1.
            EXPECT_EQ(p[0], col + 1) << row << col;
            EXPECT_EQ(p[1], h - 1 - row) << row << col;
        }
    // Left 3 plus width 2 ends at 5, past the width of 4; the capture reports failure.
    EXPECT_FALSE(d.device->CaptureScreenshot(3, 0, 2, 2, shot.data())) << "outside the back buffer";
}
