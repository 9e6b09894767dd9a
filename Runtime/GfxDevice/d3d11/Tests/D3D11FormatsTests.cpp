// The format tables, the bounded upload flush and the read-back row converters, against the values
// the DXGI format definitions give and rows worked out by hand.
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

#include <cstring>

using namespace d3d11test;

TEST_F(D3D11Backend, FormatTables)
{
    // The colour format is for rendering, the view format for sampling and the typeless one for
    // storage that serves both. The sRGB flag matters only where an sRGB variant exists: format 3
    // is depth and ignores it. Format 22 has no typeless form and gives itself, while 4 and 23
    // give no format at all.
    const struct
    {
        int format;
        bool sRGB;
        DXGI_FORMAT color, view, typeless;
    } rows[] = {
        {0, false, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_TYPELESS},
        {0, true, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_TYPELESS},
        {1, false, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_R24G8_TYPELESS},
        {3, true, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_TYPELESS},
        {4, false, DXGI_FORMAT_NONE, DXGI_FORMAT_NONE, DXGI_FORMAT_NONE},
        {20, true, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_TYPELESS},
        {22, false, DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT},
        {23, false, DXGI_FORMAT_NONE, DXGI_FORMAT_NONE, DXGI_FORMAT_NONE},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(D3D11ColorFormatForRenderTextureFormat(r.format, r.sRGB), r.color) << r.format;
        EXPECT_EQ(D3D11ViewFormatForRenderTextureFormat(r.format, r.sRGB), r.view) << r.format;
        EXPECT_EQ(D3D11TypelessFormatForRenderTextureFormat(r.format), r.typeless) << r.format;
    }
    // Depth kinds: sampled (typeless) from feature level 10.0, plain depth formats below.
    Restart({"-force-feature-level-9-3"}, "");
    {
        // The block ends this helper's life before the next restart, so the two feature levels
        // never share a device.
        D3D11Device d;
        ASSERT_NE(d.device, nullptr);
        EXPECT_EQ(D3D11DepthFormatForDepthBits(1), DXGI_FORMAT_D16_UNORM);
        EXPECT_EQ(D3D11DepthFormatForDepthBits(2), DXGI_FORMAT_D24_UNORM_S8_UINT);
        // Kind 0 means no depth buffer and gives the unknown format.
        EXPECT_EQ(D3D11DepthFormatForDepthBits(0), DXGI_FORMAT_UNKNOWN);
    }
    Restart({"-force-feature-level-10-0"}, "");
    {
        // The same calls now answer for level 10.0, so kind 1 changes from D16_UNORM to
        // R16_TYPELESS, which can back both a depth view and a shader view.
        D3D11Device d;
        ASSERT_NE(d.device, nullptr);
        EXPECT_EQ(D3D11DepthFormatForDepthBits(1), DXGI_FORMAT_R16_TYPELESS);
        EXPECT_EQ(D3D11DepthFormatForDepthBits(3), DXGI_FORMAT_R24G8_TYPELESS);
    }
    // Bits per element and typeless families by number.
    const struct
    {
        // Sizes are per pixel, so block-compressed formats can fall below a byte: 71 takes 4 bits.
        // A size of 0 is the answer where none is given, as for 0 and 100. A format that is
        // already typeless, or belongs to no family, answers with its own number, as 19 and 26 do.
        uint32_t format;
        int bits;
        uint32_t family;
    } formats[] = {{2, 128, 1}, {71, 4, 70}, {98, 8, 97}, {87, 32, 90}, {88, 32, 90}, {85, 16, 85}, {66, 1, 66}, {0, 0, 0}, {100, 0, 100},
                   {19, 64, 19}, {20, 64, 21}, {26, 32, 26}, {45, 32, 44}, {55, 16, 53}, {89, 32, 89}, {65, 8, 60}};
    for (const auto& f : formats)
    {
        EXPECT_EQ(DXGIFormatBitsPerElement(f.format), f.bits) << f.format;
        EXPECT_EQ(DXGIFormatTypelessFamily(f.format), f.family) << f.format;
    }
}

TEST_F(D3D11Backend, UploadsFlushPastSixtyFourMegabytes)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    // Counting must start from zero for the sums below to hold.
    ResetUploadByteCounter();
    const int flushes = GetD3D11StandInLog().flushes;
    // 40 MB stays under the limit, so the bytes are only added up.
    CountBytesAndFlush(40u << 20);
    EXPECT_EQ(GetUploadByteCounter(), 40u << 20);
    EXPECT_EQ(GetD3D11StandInLog().flushes, flushes);
    // 40 + 40 = 80 MB would pass the limit, so this call flushes once and leaves the counter at
    // zero instead of at 40 MB.
    CountBytesAndFlush(40u << 20);
    EXPECT_EQ(GetUploadByteCounter(), 0u) << "the bytes of the flushing call are not counted";
    EXPECT_EQ(GetD3D11StandInLog().flushes, flushes + 1);
    // The limit is one byte less than 64 MB. From zero this lands exactly on it, and the counter
    // keeping the value shows that no reset took place.
    CountBytesAndFlush(0x3FFFFFF);
    EXPECT_EQ(GetUploadByteCounter(), 0x3FFFFFFu) << "exactly the limit still fits";
    // Leaves no nearly full counter behind, which would make a later small upload flush.
    ResetUploadByteCounter();
}

TEST_F(D3D11Backend, ReadBackRowsLandBottomUp)
{
    // Two source rows of two RGBA pixels; the image is 3 pixels wide and 3 rows high.
    const uint8_t source[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17, 18}};
    // firstPixel is what source pixel 1, 2, 3, 4 becomes: rotation moves the last byte to the
    // front, a swap reverses all four, and the 24-bit kinds drop the fourth byte, the swapped one
    // also reversing the other three.
    const struct
    {
        D3D11RowConversion kind;
        int bytes;
        std::vector<uint8_t> firstPixel;
    } cases[] = {{kD3D11RowRotate, 4, {4, 1, 2, 3}},
                 {kD3D11RowByteSwap, 4, {4, 3, 2, 1}},
                 {kD3D11RowTo24, 3, {1, 2, 3}},
                 {kD3D11RowTo24Swapped, 3, {3, 2, 1}}};
    for (const auto& c : cases)
    {
        // Zero-filled, so a byte written outside the target rectangle shows up as non-zero.
        std::vector<uint8_t> image(3 * 3 * static_cast<size_t>(c.bytes), 0);
        const int pitch = 3 * c.bytes;
        // The source pitch is 8 bytes for 2 pixels, and the 2 x 2 block goes to column 1, row 0.
        // With 4-byte pixels the image pitch is 12, so the first source row starts at byte 12 + 4
        // = 16 and the second at byte 4.
        ConvertPixelRows(c.kind, &source[0][0], 8, 2, 2, image.data(), pitch, 1, 0);
        // The first source row lands on image row 1 (y + rows - 1), starting at column 1.
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + pitch + c.bytes, image.begin() + pitch + 2 * c.bytes), c.firstPixel) << c.kind;
        // The second source row starts with 11, 12, 13, 14: rotating or swapping puts 14 first,
        // To24 keeps 11 first, and the swapped form starts with 13.
        EXPECT_EQ(image[static_cast<size_t>(c.bytes)], c.kind == kD3D11RowRotate || c.kind == kD3D11RowByteSwap ? 14 : c.kind == kD3D11RowTo24 ? 11 : 13)
            << "the second source row lands on image row 0";
        EXPECT_EQ(image[0], 0) << "column 0 untouched";
    }
    const float floats[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    float out[4] = {};
    // Here the rotation moves whole 4-byte floats, not bytes: 1, 2, 3, 4 becomes 4, 1, 2, 3.
    ConvertPixelRows(kD3D11RowFloatRotate, reinterpret_cast<const uint8_t*>(floats), 16, 1, 1, reinterpret_cast<uint8_t*>(out), 16, 0, 0);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[3], 3.0f);
}

TEST_F(D3D11Backend, LogicalBlendOperationsNeedTheDevicesSupport)
{
    for (bool logic : {false, true})
    {
        // The profile decides whether the adapter reports logic operations, so both paths run on
        // the same blend request.
        Restart({}, std::string(R"({"adapters": [{"logicOps": )") + (logic ? "true" : "false") + "}]}");
        D3D11Device d;
        ASSERT_NE(d.device, nullptr);
        GfxBlendState blend;
        blend.srcBlend = 5;  // blending on: source alpha, one minus source alpha
        blend.dstBlend = 10;
        blend.blendOp = 7;  // copy
        const D3D11CachedBlendState* cached = reinterpret_cast<const D3D11CachedBlendState*>(d.device->CreateBlendState(blend));
        ASSERT_NE(cached->object, nullptr);
        // A plain cast takes no reference, so there is nothing to release; the cached state keeps
        // its object.
        ID3D11BlendState1* state1 = static_cast<ID3D11BlendState1*>(cached->object);
        D3D11_BLEND_DESC1 desc{};
        state1->GetDesc1(&desc);
        EXPECT_EQ(desc.RenderTarget[0].LogicOpEnable != 0, logic);
        if (logic)
        {
            EXPECT_EQ(desc.RenderTarget[0].LogicOp, 2u) << "copy is the third logic operation";
        }
        else
        {
            EXPECT_EQ(desc.RenderTarget[0].BlendOp, D3D11_BLEND_OP_ADD) << "without support the operation blends with ADD";
        }
        EXPECT_EQ(desc.RenderTarget[0].RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALL);
    }
}

TEST_F(D3D11Backend, RandomWriteTargetsBindBesideTheRenderTargets)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    // The random-write flag is what gives this surface an unordered view; without that view it
    // could not be bound to a slot.
    RenderSurfaceHandle uav = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, kTexDim2D, 0, kD3D11SurfaceRandomWrite);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, kTexDim2D, 0, 0);
    ASSERT_NE(static_cast<D3D11ColorSurface*>(uav.object)->unorderedView, nullptr);
    EXPECT_FALSE(device.HasActiveRandomWriteTargets());
    // Slots take a texture id, not a surface. Filling slot 2 alone is enough to make the device
    // report active targets.
    device.SetRandomWriteTargetTexture(2, uav.object->textureID);
    EXPECT_TRUE(device.HasActiveRandomWriteTargets());
    testlog::Start();
    // Valid slots are 0 to 7, so 8 is the first one refused, with a single message.
    device.SetRandomWriteTargetTexture(8, uav.object->textureID);
    EXPECT_EQ(testlog::CountContaining("outside the 8 slots"), 1);
    const int withViews = CountD3D11StandInCalls("OMSetRenderTargetsAndUnorderedAccessViews");
    RenderSurfaceBase* colors[1] = {color.object};
    // While a slot is filled, binding render targets has to go through the combined call, or the
    // unordered views would not be bound with them.
    device.SetD3D11RenderTargets(1, colors, nullptr, 0, -1, 0, false);
    EXPECT_EQ(CountD3D11StandInCalls("OMSetRenderTargetsAndUnorderedAccessViews"), withViews + 1);
    const int plain = CountD3D11StandInCalls("OMSetRenderTargets");
    // Clearing the slots also binds the current targets again at once, with the plain call; the
    // caller need not set them a second time.
    device.ClearRandomWriteTargets();
    EXPECT_FALSE(device.HasActiveRandomWriteTargets());
    EXPECT_EQ(CountD3D11StandInCalls("OMSetRenderTargets"), plain + 1) << "the targets are bound again without them";
    device.SetD3D11RenderTargets(1, std::vector<RenderSurfaceBase*>{device.GetColorProxy()}.data(), device.GetDepthProxy(), 0, -1, 0, false);
    device.DestroyRenderSurface(uav);
    device.DestroyRenderSurface(color);
}

TEST_F(D3D11Backend, VolumeArrayAndNativeTextures)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    // A 4 x 2 x 2 RGBA32 volume with two mips: each mip written slice by slice from the packed data.
    std::vector<uint8_t> volume(4 * 2 * 2 * 4 + 2 * 1 * 1 * 4);
    // The 72 bytes count up from 1, so no two are equal and a slice or mip copied from the wrong
    // place is noticed.
    for (size_t i = 0; i < volume.size(); ++i)
        volume[i] = static_cast<uint8_t>(i + 1);
    const TextureID id3d = device.CreateTextureID();
    device.UploadTexture3D(id3d, volume.data(), static_cast<int>(volume.size()), 4, 2, 2, 4, 2, 0);
    ID3D11Resource* texture3d = reinterpret_cast<ID3D11Resource*>(device.GetNativeTexturePointer(id3d));
    ASSERT_NE(texture3d, nullptr);
    size_t size = 0;
    // Subresource 0 is the whole first mip, both slices included: 4 x 2 x 2 x 4 = 64 bytes.
    const uint8_t* mip0 = GetD3D11StandInSubresource(texture3d, 0, nullptr, nullptr, &size);
    ASSERT_EQ(size, 64u);
    EXPECT_EQ(0, std::memcmp(mip0, volume.data(), 64));
    // The second mip is 2 x 1 x 1 x 4 = 8 bytes and follows directly after the first in the packed
    // data.
    const uint8_t* mip1 = GetD3D11StandInSubresource(texture3d, 1, nullptr, nullptr, &size);
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(0, std::memcmp(mip1, volume.data() + 64, 8));

    // A 2D array of three 2 x 2 slices a stride apart: slice s lands in subresource s (one mip).
    const size_t stride = 2 * 2 * 4 + 8;  // the slices are further apart than their size
    std::vector<uint8_t> slices(stride * 3);
    for (size_t i = 0; i < slices.size(); ++i)
        slices[i] = static_cast<uint8_t>(200 - i);
    const TextureID idArray = device.CreateTextureID();
    // The stride of 24 is passed apart from the 16 bytes a slice really holds; stepping by 16
    // would read the second slice from the first one's padding.
    device.UploadTexture2DArray(idArray, slices.data(), static_cast<int>(slices.size()), static_cast<int>(stride), 2, 2, 3, 4, 1, 0, 0);
    ID3D11Resource* array = reinterpret_cast<ID3D11Resource*>(device.GetNativeTexturePointer(idArray));
    ASSERT_NE(array, nullptr);
    for (UINT s = 0; s < 3; ++s)
    {
        // With one mip the subresource index equals the slice. Slice 2, for example, must match
        // the source from byte 48, and its size of 16 shows the padding was left out.
        const uint8_t* got = GetD3D11StandInSubresource(array, s, nullptr, nullptr, &size);
        ASSERT_EQ(size, 16u);
        EXPECT_EQ(0, std::memcmp(got, slices.data() + s * stride, 16)) << s;
    }
    EXPECT_EQ(GetD3D11StandInDebugName(array), "Texture2DArray-" + std::to_string(idArray) + "-2x2x3");

    // Sampler parameters: has-mips and usage mode 1 set flag bits 0 and 2; the comparison bit stays.
    D3D11TextureRecord* record = device.GetResourceStore().SetTextureParams(idArray, 2, 1, 4, 0.5f, true, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->sampler.flags, 5);
    EXPECT_EQ(record->sampler.filter, 2);
    EXPECT_EQ(record->sampler.wrap, 1);
    EXPECT_EQ(record->sampler.anisotropy, 4);
    EXPECT_FLOAT_EQ(record->sampler.mipBias, 0.5f);
    // An id without a record gives null, so callers must check the result.
    EXPECT_EQ(device.GetResourceStore().SetTextureParams(999999, 0, 0, 0, 0, false, 0), nullptr);

    // A native texture: the engine id refers to the outside view's resource, which the device never releases.
    ID3D11Texture2D* outside = nullptr;
    // The shader-resource bind flag is required for the view created next.
    D3D11_TEXTURE2D_DESC desc{2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &outside), S_OK);
    ID3D11ShaderResourceView* view = nullptr;
    ASSERT_EQ(GetD3D11Device()->CreateShaderResourceView(outside, nullptr, &view), S_OK);
    const TextureID native = device.CreateTextureID();
    // The device is handed the view, yet asking for the native pointer gives the resource behind
    // it.
    device.RegisterNativeTexture(native, reinterpret_cast<intptr_t>(view), kTexDim2D);
    EXPECT_EQ(device.GetNativeTexturePointer(native), reinterpret_cast<intptr_t>(static_cast<ID3D11Resource*>(outside)));
    device.UnregisterNativeTexture(native);
    // Unregistering only ends the id's link to the texture; the outside objects still exist and
    // are released by the test itself.
    EXPECT_EQ(device.GetNativeTexturePointer(native), 0);
    view->Release();
    outside->Release();
    // These two were created by the device, so it is asked to delete them.
    device.DeleteTexture(id3d);
    device.DeleteTexture(idArray);
}
