// Textures, render surfaces and the swap chain of the Direct3D 11 device over the in-memory Direct3D 11:
// the pixels that reach the device's memory are compared with the source bytes (or, for converted
// formats, with a per-pixel reference), and the objects made with what the runtime was asked for.
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Tests/TestLog.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"
#include "Platform/Windows/WinUser.h"

#include <cstring>

using namespace d3d11test;

namespace
{
// Format numbers as the upload and size functions take them. RGBA32 uses 4 bytes a pixel, R16 uses
// 2, and DXT1 packs each 4x4 block of pixels into 8 bytes.
const int kRGBA32 = 4, kR16 = 9, kDXT1 = 10;

// Returns a copy, so a result taken before a device call still holds the old bytes afterwards. A
// null data pointer gives an empty vector, which then fails the comparison with non-empty expected
// bytes.
std::vector<uint8_t> Bytes(ID3D11Resource* resource, UINT subresource)
{
    size_t size = 0;
    const uint8_t* data = GetD3D11StandInSubresource(resource, subresource, nullptr, nullptr, &size);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

// Byte i is i * 31 + seed, cut to 8 bits: seed 3 gives 3, 34, 65 and so on. As 31 is odd, any 256
// bytes in a row are all different, and two patterns with different seeds differ at every index.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return bytes;
}

// Compares only the start of each line, so a caller can leave out the fields at a line's end. A
// prefix ending in a space matches only that whole word. A file that cannot be opened counts as 0.
int CountTraceLines(const std::string& path, const std::string& prefix)
{
    int count = 0;
    if (FILE* f = std::fopen(path.c_str(), "r"))
    {
        char line[512];
        while (std::fgets(line, sizeof(line), f))
            count += std::strncmp(line, prefix.c_str(), prefix.size()) == 0;
        std::fclose(f);
    }
    return count;
}
}  // namespace

TEST_F(D3D11Backend, TwoDimensionalUploads)
{
    // The process id keeps test processes that run side by side from sharing a trace. A file left
    // under the same name is removed first, as its lines could add to the counts.
    const std::string trace = testing::TempDir() + "/d3d11_upload_trace_" + std::to_string(getpid()) + ".txt";
    std::remove(trace.c_str());
    // Set before the restart and before the device exists, so the texture creations counted below
    // are traced.
    setenv("QORVA_D3D11_TRACE", trace.c_str(), 1);
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;

    // DXT1 4x4 with its 2x2 mip: created with both mips at once, then re-uploaded through staging; the
    // 2x2 mip goes through a 4x4 staging texture with two levels whose second level is copied.
    const TextureID dxt = device.CreateTextureID();
    // A mip smaller than a block still takes a whole one, so the 4x4 level and the 2x2 level are 8
    // bytes each: bytes 0 to 7 are mip 0 and bytes 8 to 15 are mip 1.
    const std::vector<uint8_t> blocks = Pattern(16, 3);
    device.UploadTexture2D(dxt, kTexDim2D, blocks.data(), 16, 4, 4, kDXT1, 2, 0, 0, 0);
    ID3D11Resource* resource = reinterpret_cast<ID3D11Resource*>(device.GetNativeTexturePointer(dxt));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(DescOf(resource).Format, DXGI_FORMAT_BC1_UNORM);
    EXPECT_EQ(Bytes(resource, 0), std::vector<uint8_t>(blocks.begin(), blocks.begin() + 8));
    EXPECT_EQ(Bytes(resource, 1), std::vector<uint8_t>(blocks.begin() + 8, blocks.end()));
    EXPECT_EQ(GetD3D11StandInDebugName(resource), "Texture2D-" + std::to_string(dxt) + "-4x4");
    // The new seed changes every byte, so contents left over from the first upload cannot pass the
    // comparisons.
    const std::vector<uint8_t> again = Pattern(16, 90);
    device.UploadTexture2D(dxt, kTexDim2D, again.data(), 16, 4, 4, kDXT1, 2, 0, 0, 0);
    EXPECT_EQ(reinterpret_cast<ID3D11Resource*>(device.GetNativeTexturePointer(dxt)), resource) << "a re-upload keeps the resource";
    EXPECT_EQ(Bytes(resource, 0), std::vector<uint8_t>(again.begin(), again.begin() + 8));
    EXPECT_EQ(Bytes(resource, 1), std::vector<uint8_t>(again.begin() + 8, again.end()));
    // Format 71 is DXGI_FORMAT_BC1_UNORM and usage 3 is D3D11_USAGE_STAGING. The counts of one
    // cover both uploads, so the creation must make no such staging texture and the re-upload one
    // for each mip. Direct3D 11 wants the top level of a block-compressed texture in multiples of
    // 4, which is why 2x2 can only exist as a second level.
    EXPECT_EQ(CountTraceLines(trace, "CreateTexture2D 4x4 mips=1 slices=1 format=71 samples=1 usage=3"), 1);
    EXPECT_EQ(CountTraceLines(trace, "CreateTexture2D 4x4 mips=2 slices=1 format=71 samples=1 usage=3"), 1);

    // RGBA32 with mips: the creation takes the data directly; a re-upload of another size is refused
    // and writes nothing.
    const TextureID rgba = device.CreateTextureID();
    // The four levels are 8x8, 4x4, 2x2 and 1x1, so the data is 256 + 64 + 16 + 4 = 340 bytes.
    const std::vector<uint8_t> pixels = Pattern(CalculateImageMipMapSize(8, 8, kRGBA32, 4), 7);
    device.UploadTexture2D(rgba, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), 8, 8, kRGBA32, 4, 0, 0, 0);
    resource = reinterpret_cast<ID3D11Resource*>(device.GetNativeTexturePointer(rgba));
    EXPECT_EQ(DescOf(resource).MipLevels, 4u);
    EXPECT_EQ(Bytes(resource, 3), std::vector<uint8_t>(pixels.end() - 4, pixels.end())) << "the 1x1 mip is the data's last pixel";
    const std::vector<uint8_t> bigger = Pattern(CalculateImageSize(16, 16, kRGBA32), 1);
    // The log is started right before the refused call, so the count covers that call's messages.
    testlog::Start();
    device.UploadTexture2D(rgba, kTexDim2D, bigger.data(), static_cast<int>(bigger.size()), 16, 16, kRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(testlog::CountContaining("does not fit the existing texture"), 1);
    // Mip 0 is the first 8 * 8 * 4 = 256 bytes of the data and must still hold the first upload.
    EXPECT_EQ(Bytes(resource, 0), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 256));
    // Data shorter than its mips is refused before anything is read.
    const TextureID shortData = device.CreateTextureID();
    // The four mips need 340 bytes and only 100 are announced. The id then has no texture, which
    // the native pointer reports as 0.
    device.UploadTexture2D(shortData, kTexDim2D, pixels.data(), 100, 8, 8, kRGBA32, 4, 0, 0, 0);
    EXPECT_EQ(device.GetNativeTexturePointer(shortData), 0);

    // A GDI-compatible texture is BGRA and can be a render target.
    const TextureID gdi = device.CreateTextureID();
    // The 4 after the mip count is what asks for GDI compatibility; the other uploads here pass 0
    // in that place. One mip is used, so 256 of the 340 bytes are enough.
    device.UploadTexture2D(gdi, kTexDim2D, pixels.data(), 256, 8, 8, kRGBA32, 1, 4, 0, 0);
    const D3D11_TEXTURE2D_DESC gdiDesc = DescOf(reinterpret_cast<ID3D11Resource*>(device.GetNativeTexturePointer(gdi)));
    EXPECT_EQ(gdiDesc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_TRUE(gdiDesc.BindFlags & D3D11_BIND_RENDER_TARGET);
    EXPECT_TRUE(gdiDesc.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE);

    // A sub-rectangle update writes its rows into the box.
    const uint32_t patch[2] = {0xAABBCCDD, 0x11223344};
    // The arguments after the 8 bytes of data are mip 0, x 3, y 5, width 2 and height 1.
    device.UploadTextureSubData2D(rgba, reinterpret_cast<const uint8_t*>(patch), 8, 0, 3, 5, 2, 1, kRGBA32, 0);
    const std::vector<uint8_t> top = Bytes(resource, 0);
    uint32_t written[2];
    // In rows of 8 pixels, pixel (3, 5) is number 43 and starts at byte 172. The copy through
    // memcpy avoids reading the byte buffer through a uint32_t pointer.
    std::memcpy(written, top.data() + (5 * 8 + 3) * 4, 8);
    EXPECT_EQ(written[0], patch[0]);
    EXPECT_EQ(written[1], patch[1]);

    // The id whose upload was refused is deleted too, so deleting an id without a texture has to
    // be accepted.
    for (TextureID id : {dxt, rgba, gdi, shortData})
        device.DeleteTexture(id);
    EXPECT_EQ(device.GetNativeTexturePointer(dxt), 0);
    // The environment belongs to the whole process; left set, the variable would still name this
    // trace file in the tests that run later.
    unsetenv("QORVA_D3D11_TRACE");
    ResetDXGIStandIn();
    std::remove(trace.c_str());
}

// A 16-bit upload is converted to four bytes a pixel here, so the 8 source bytes of the 2x2
// texture become 16.
TEST_F(D3D11Backend, SixteenBitTexturesAtLevel9_1AreGreyRGBA)
{
    Restart({"-force-feature-level-9-1"}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    const TextureID id = d.device->CreateTextureID();
    // The values tell taking the high byte from rounding: 0x12FF must give 0x12, while scaling to
    // 8 bits with rounding would give 0x13. The first and last values check both ends of the
    // range.
    const uint16_t values[4] = {0x0000, 0x12FF, 0x8001, 0xFFFF};
    d.device->UploadTexture2D(id, kTexDim2D, reinterpret_cast<const uint8_t*>(values), 8, 2, 2, kR16, 1, 0, 0, 0);
    ID3D11Resource* resource = reinterpret_cast<ID3D11Resource*>(d.device->GetNativeTexturePointer(id));
    EXPECT_EQ(DescOf(resource).Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 255, 0x12, 0x12, 0x12, 255, 0x80, 0x80, 0x80, 255, 0xFF, 0xFF, 0xFF, 255};
    EXPECT_EQ(Bytes(resource, 0), expected) << "each pixel the high byte as grey, alpha 255";
    d.device->DeleteTexture(id);
}

// An oversized cube is made to fit by leaving out its largest mip, so the source offsets of each
// face must skip that mip while the distance between faces stays that of the full data.
TEST_F(D3D11Backend, CubeMapsPastTheSizeLimit)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    GetGraphicsCapabilities().maxCubeMapSize = 2048;  // the device's limit for this case
    // A DXT1 cube of 4096 with 12 mips on a limit of 2048: 11 mips of 2048, each face starting after its
    // first mip.
    const size_t faceSize = CalculateImageMipMapSize(4096, 4096, kDXT1, 12);
    // The faces lie one after another, each with all of its 12 mips, so face n starts at n *
    // faceSize.
    const std::vector<uint8_t> data = Pattern(faceSize * 6, 11);
    const TextureID id = d.device->CreateTextureID();
    d.device->UploadTextureCube(id, data.data(), static_cast<int>(data.size()), static_cast<int>(faceSize), 4096, kDXT1, 12, 0, 0);
    ID3D11Resource* resource = reinterpret_cast<ID3D11Resource*>(d.device->GetNativeTexturePointer(id));
    ASSERT_NE(resource, nullptr);
    const D3D11_TEXTURE2D_DESC desc = DescOf(resource);
    EXPECT_EQ(desc.Width, 2048u);
    // Leaving out the 4096 level turns 12 mips into 11, from 2048 down to 2. The chain ends at 2x2
    // because the source has no 1x1 level.
    EXPECT_EQ(desc.MipLevels, 11u);
    EXPECT_EQ(desc.ArraySize, 6u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_BC1_UNORM);
    EXPECT_TRUE(desc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE);
    // The bytes of the 4096 level, which are left out at the start of every face and not just the
    // first.
    const size_t skip = CalculateImageSize(4096, 4096, kDXT1);
    // The first and last face with the first and last mip are enough: an error in the face stride
    // or in a mip size adds up and shows at the far end.
    for (int face : {0, 5})
    {
        for (int mip : {0, 10})
        {
            // Direct3D numbers subresources as mip + slice * mip count, so face 5 with mip 10 is 5
            // * 11 + 10 = 65, the last of the 66.
            const std::vector<uint8_t> got = Bytes(resource, static_cast<UINT>(face * 11 + mip));
            // Mip 0 follows the skipped level directly. Mip 10 lies behind ten more levels, 2048
            // down to 4, whose total size is added.
            const size_t offset = face * faceSize + skip + (mip == 0 ? 0 : CalculateImageMipMapSize(2048, 2048, kDXT1, 10));
            const auto from = data.begin() + static_cast<std::ptrdiff_t>(offset);
            EXPECT_EQ(got, std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(got.size()))) << face << " " << mip;
        }
    }
    d.device->DeleteTexture(id);
    // The same cube with one mip cannot be made smaller: an error and no texture.
    testlog::Start();
    // With a mip count of 1 there is no smaller level to fall back on. The data and the face
    // stride are the same as before, so the mip count alone makes the difference.
    const TextureID single = d.device->CreateTextureID();
    d.device->UploadTextureCube(single, data.data(), static_cast<int>(data.size()), static_cast<int>(faceSize), 4096, kDXT1, 1, 0, 0);
    EXPECT_EQ(testlog::CountContaining("Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported by "
                                       "hardware: 2048\n\tCubemap size: 2048"),
              1);
    EXPECT_EQ(d.device->GetNativeTexturePointer(single), 0);
}

// Covers creation, destruction and resolving of render surfaces on an adapter that offers 2
// samples as its only multisampling. The surface ms made first is used again near the end as a
// resolve source.
TEST_F(D3D11Backend, RenderSurfaces)
{
    Restart({}, R"({"adapters": [{"sampleCounts": [2]}]})");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    // The window gives the device a back buffer, which the case of the destroyed active surface
    // falls back to.
    d.MakeWindow(64, 32);

    // 4x anti-aliasing where only 2x exists: 2 samples and one warning.
    testlog::Start();
    RenderSurfaceHandle ms = device.CreateRenderColorSurface(device.CreateTextureID(), 64, 32, 4, 1, kTexDim2D, 0, 0);
    ASSERT_TRUE(ms.IsValid());
    EXPECT_FALSE(ms.object->flags & kSurfaceCreateFailed);
    EXPECT_EQ(ms.object->samples, 2);
    EXPECT_EQ(testlog::CountContaining("RenderTexture's (64 x 32) anti-aliasing changed from 4 to 2 due hardware limitations."), 1);
    EXPECT_EQ(DescOf(static_cast<D3D11ColorSurface*>(ms.object)->texture).SampleDesc.Count, 2u);

    // A cube with automatic mips has view pairs for mip 0 only: all faces, then each face.
    RenderSurfaceHandle cube =
        device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, kTexDimCUBE, 0, kD3D11SurfaceMipMaps | kD3D11SurfaceAutoMips);
    // The views come in pairs, one pair for all faces together and one for each of the six faces:
    // 7 pairs, 14 views. A 16x16 surface has 5 mips (16, 8, 4, 2, 1).
    const D3D11ColorSurface* cubeSurface = static_cast<D3D11ColorSurface*>(cube.object);
    EXPECT_EQ(cubeSurface->viewCount, 14) << "7 view pairs";
    EXPECT_EQ(DescOf(cubeSurface->texture).MipLevels, 5u);
    // The -1 key finds the view of all faces. Adding 8 to a key finds the other view of its pair,
    // here for face 5. Mip 1 has no view of its own, so its key must find nothing.
    EXPECT_NE(FindSurfaceView(*cubeSurface, D3D11SurfaceViewKey(0, 0, -1)), nullptr);
    EXPECT_NE(FindSurfaceView(*cubeSurface, D3D11SurfaceViewKey(5, 0, 0) + 8), nullptr);
    EXPECT_EQ(FindSurfaceView(*cubeSurface, D3D11SurfaceViewKey(0, 1, 0)), nullptr);
    EXPECT_NE(cubeSurface->mipView, nullptr);

    // Destroying the bound surface warns and binds the back buffer again.
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), 32, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 32, 16, 1, kTexDim2D, 2, 0);
    RenderSurfaceBase* targets[1] = {color.object};
    device.SetD3D11RenderTargets(1, targets, depth.object, 0, -1, 0, false);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, color.object);
    // Started only now, so that the count of one belongs to the destruction alone.
    testlog::Start();
    device.DestroyRenderSurface(color);
    EXPECT_EQ(testlog::CountContaining("RenderTexture warning: Destroying active render texture. Switching to backbuffer."), 1);
    // The proxy stands for the back buffer, so finding it as the active surface shows that the
    // switch happened.
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, device.GetColorProxy());
    device.DestroyRenderSurface(depth);

    // A depth surface without depth makes nothing and succeeds.
    RenderSurfaceHandle none = device.CreateRenderDepthSurface(0, 8, 8, 1, kTexDim2D, 0, 0);
    // Creation without a depth format counts as a success, so callers must expect a null texture
    // even when the failure flag is clear.
    EXPECT_FALSE(none.object->flags & kSurfaceCreateFailed);
    EXPECT_EQ(static_cast<D3D11DepthSurface*>(none.object)->texture, nullptr);
    device.DestroyRenderSurface(none);

    // Resolving two single-sample surfaces copies the resource; other formats warn and change nothing.
    RenderSurfaceHandle a = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 4, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle b = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 4, 1, 1, kTexDim2D, 0, 0);
    // The same size as a and b, so that only the format can be what the resolve objects to.
    RenderSurfaceHandle half = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 4, 1, 1, kTexDim2D, 2, 0);
    RenderSurfaceBase* target[1] = {a.object};
    // Clear works on the bound targets, so a has to be bound before it can be filled with red.
    device.SetD3D11RenderTargets(1, target, nullptr, 0, -1, 0, false);
    device.Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    device.ResolveColorSurface(a, b);
    ID3D11Resource* aTexture = static_cast<D3D11ColorSurface*>(a.object)->texture;
    ID3D11Resource* bTexture = static_cast<D3D11ColorSurface*>(b.object)->texture;
    EXPECT_EQ(Bytes(bTexture, 0), Bytes(aTexture, 0));
    // Equal contents alone would also hold for two untouched surfaces; the red byte of 255 shows
    // that the clear reached a and was copied to b.
    EXPECT_EQ(Bytes(bTexture, 0)[0], 255);
    testlog::Start();
    const std::vector<uint8_t> halfBefore = Bytes(static_cast<D3D11ColorSurface*>(half.object)->texture, 0);
    device.ResolveColorSurface(a, half);
    EXPECT_EQ(testlog::CountContaining("RenderTexture: Resolving surfaces of different formats."), 1);
    EXPECT_EQ(Bytes(static_cast<D3D11ColorSurface*>(half.object)->texture, 0), halfBefore);
    // The multisampled one resolves into a single-sample surface of its size.
    RenderSurfaceHandle msTarget = device.CreateRenderColorSurface(device.CreateTextureID(), 64, 32, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceBase* msBind[1] = {ms.object};
    device.SetD3D11RenderTargets(1, msBind, nullptr, 0, -1, 0, false);
    device.Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    device.ResolveColorSurface(ms, msTarget);
    // Every sample was cleared to the same green, so whatever the sample count, the resolved green
    // byte is 255.
    EXPECT_EQ(Bytes(static_cast<D3D11ColorSurface*>(msTarget.object)->texture, 0)[1], 255);
    // The multisampled surface is still bound. Binding the proxies first means the loop below
    // destroys no active surface. The temporary vector lives until the end of the full expression,
    // so its data pointer is valid during the call.
    device.SetD3D11RenderTargets(1, std::vector<RenderSurfaceBase*>{device.GetColorProxy()}.data(), device.GetDepthProxy(), 0, -1, 0, false);
    for (RenderSurfaceHandle* h : {&ms, &cube, &a, &b, &half, &msTarget})
        device.DestroyRenderSurface(*h);
}

TEST_F(D3D11Backend, TheNinthResolveTextureEvictsTheLeastRecentlyUsed)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    // Declared after the device holder, so it is destroyed first, while the device still exists.
    D3D11ResolveTextureCache cache;
    D3D11ResolveTexture* first[8];
    // Fills all eight entries with widths 8 to 15, used in that order, so width 8 is the oldest
    // until the hit below.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(first[i] = cache.Get(8 + i, 8, 0, false), nullptr);
    EXPECT_EQ(cache.Get(8, 8, 0, false), first[0]) << "a hit keeps its entry";
    // The hit made width 8 the most recent, which leaves width 9 as the oldest. Its entry is
    // reused in place, so a pointer returned by Get describes the requested size only until that
    // entry is evicted.
    D3D11ResolveTexture* ninth = cache.Get(100, 50, 0, false);
    EXPECT_EQ(ninth, first[1]) << "the entry of width 9 was used longest ago";
    EXPECT_EQ(ninth->width, 100);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(cache.Entry(i).width, 9);
    // The name carries the new size, so the texture itself was replaced and not just the recorded
    // width and height.
    EXPECT_EQ(GetD3D11StandInDebugName(ninth->texture), "ResolveTexture2D-100x50");
}

TEST_F(D3D11Backend, SwapChainSizesAndSamples)
{
    const std::string trace = testing::TempDir() + "/d3d11_swap_trace_" + std::to_string(getpid()) + ".txt";
    std::remove(trace.c_str());
    setenv("QORVA_D3D11_TRACE", trace.c_str(), 1);
    Restart({}, R"({"adapters": [{"sampleCounts": [2, 4]}]})");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    // The chain fields describe the swap chain's own buffers, the render fields the surface that
    // is drawn into. The two differ when an intermediate surface is used.
    struct Case
    {
        const char* name;
        int windowWidth, windowHeight, width, height, antiAliasing;
        UINT chainWidth, chainSamples;
        int renderWidth, renderSamples;
        bool intermediate;
    };
    // The order matters, as all cases share one device and the creations are counted at the end.
    // In the first case a 192 wide chain with one sample receives a 128 wide surface with 4
    // samples. With equal sizes the chain carries the samples itself. A request for 8 drops to 4,
    // the highest count offered.
    const Case cases[] = {
        {"scaled with 4 samples", 192, 108, 128, 72, 4, 192, 1, 128, 4, true},
        {"equal sizes with 4 samples", 128, 72, 128, 72, 4, 128, 4, 128, 4, false},
        {"8 samples where only 2 and 4 exist", 128, 72, 128, 72, 8, 128, 4, 128, 4, false},
        {"one sample", 96, 64, 96, 64, 1, 96, 1, 96, 1, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(d.MakeWindow(c.windowWidth, c.windowHeight, c.antiAliasing, false, c.width, c.height)) << c.name;
        DXGI_SWAP_CHAIN_DESC desc{};
        GetD3D11SwapChain()->GetDesc(&desc);
        EXPECT_EQ(desc.BufferDesc.Width, c.chainWidth) << c.name;
        EXPECT_EQ(desc.SampleDesc.Count, c.chainSamples) << c.name;
        const D3D11ColorSurface* back = GetD3D11BackBufferSurface(0);
        EXPECT_EQ(back->width, c.renderWidth) << c.name;
        EXPECT_EQ(DescOf(back->texture).SampleDesc.Count, static_cast<UINT>(c.renderSamples)) << c.name;
        EXPECT_EQ(GetD3D11SwapChainState().useIntermediate, c.intermediate) << c.name;
        EXPECT_EQ(d.device->GetColorProxy()->width, c.width) << "the proxies follow the rendering size";
    }
    // A swap chain is made again only when its sample count changes (1, 4, 4, 1: three of them).
    EXPECT_EQ(CountTraceLines(trace, "CreateSwapChain "), 3);
    // The sample count stays at 1 after the last case, so only the size changes and the existing
    // buffers are resized.
    ASSERT_TRUE(d.MakeWindow(80, 60, 1));
    EXPECT_EQ(CountTraceLines(trace, "CreateSwapChain "), 3) << "a size change keeps the swap chain";
    EXPECT_EQ(CountTraceLines(trace, "ResizeBuffers 1 80x60 "), 1);
    unsetenv("QORVA_D3D11_TRACE");
    ResetDXGIStandIn();
    std::remove(trace.c_str());
}

// A frame of another size than the window is drawn scaled into the letterbox at present: the
// window's picture is compared pixel by pixel with a nearest-texel scaling of the frame worked out
// here (the device's blit samples with the point sampler), the bars outside the letterbox cleared
// to transparent black and cleared only when the letterbox leaves some of the window.
TEST_F(D3D11Backend, AScaledFrameIsDrawnIntoTheLetterbox)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    // The lambda below captures nothing, so the values it hands out must have static storage. Each
    // case changes them before it presents.
    static RectInt letterbox;
    static bool haveLetterbox = false;
    SetD3D11LetterboxSource([](RectInt& rect) {
        rect = letterbox;
        return haveLetterbox;
    });
    const int kWidth = 32, kHeight = 16, kWindowWidth = 64, kWindowHeight = 48;
    // Red is x * 8 and green y * 16, at most 248 and 240, so nothing wraps and each pixel has a
    // colour of its own: pixel (3, 2) is 24, 32, 195, 255. A scaling that is off by one texel
    // therefore shows.
    std::vector<uint8_t> frame(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t* p = &frame[(y * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = static_cast<uint8_t>(200 - x - y);
            p[3] = 255;
        }
    struct Case
    {
        const char* name;
        bool haveLetterbox;
        RectInt letterbox;
        int antiAliasing;
        bool clearsBars;
        bool resized = false;  // the window resized to its size again (the swap chain's record then is a back buffer)
    };
    // The scales differ on purpose. Without a letterbox the frame grows 2 times across and 3 times
    // down; the box at the sides gives 1.5 and 3 times. The last box leaves 4 rows above and 12
    // below, so a picture placed upside down or centred would fail.
    const Case cases[] = {
        {"twice the size between bars above and below", true, RectInt(0, 8, 64, 32), 1, true},
        {"no letterbox: the whole window, stretched unevenly", false, RectInt(), 1, false},
        {"a letterbox of the window's size", true, RectInt(0, 0, 64, 48), 1, false},
        {"four samples, resolved first, bars at the sides", true, RectInt(8, 0, 48, 48), 4, true},
        {"after a resize, bars of unequal height", true, RectInt(0, 4, 64, 32), 1, true, true},
    };
    for (const Case& c : cases)
    {
        haveLetterbox = c.haveLetterbox;
        letterbox = c.letterbox;
        ASSERT_TRUE(d.MakeWindow(kWindowWidth, kWindowHeight, c.antiAliasing, false, kWidth, kHeight)) << c.name;
        if (c.resized)
            ResizeD3D11BackBuffers(*d.device, kWindowWidth, kWindowHeight);
        D3D11ColorSurface* back = GetD3D11BackBufferSurface(0);
        // Drawing must go to a surface apart from the one presented, or there would be nothing to
        // scale at present.
        ASSERT_NE(back, GetD3D11PresentSurface(0)) << c.name;
        // UpdateSubresource cannot write to a multisampled texture, so the case with four samples
        // uses a plain green clear as its frame.
        if (c.antiAliasing == 1)
            GetD3D11DeviceContext()->UpdateSubresource(back->texture, 0, nullptr, frame.data(), kWidth * 4, 0);
        else
            d.device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        // Taken after the frame is filled, since the green clear would otherwise be counted as a
        // clearing of the bars.
        const int clears = CountD3D11StandInCalls("ClearRenderTargetView");
        d.device->PresentFrame();
        EXPECT_EQ(CountD3D11StandInCalls("ClearRenderTargetView") > clears, c.clearsBars) << c.name;
        EXPECT_EQ(d.device->GetActiveRenderColorSurface(0).object, d.device->GetColorProxy()) << "the back buffer is the target again";
        const DXGIPresentedPicture& picture = GetDXGILastPresentedPicture();
        // The size is asserted before the loops index the picture with the window's dimensions.
        ASSERT_EQ(picture.width, kWindowWidth) << c.name;
        ASSERT_EQ(picture.height, kWindowHeight) << c.name;
        const RectInt box = c.haveLetterbox ? c.letterbox : RectInt(0, 0, kWindowWidth, kWindowHeight);
        // Counting the wrong pixels gives one failure for a case instead of up to 3072.
        int wrong = 0;
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x)
            {
                uint8_t expected[4] = {0, 0, 0, 0};
                if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height)
                {
                    // Maps the centre of the window pixel back into the frame: 5 pixels into a box
                    // 64 wide, 5.5 * 32 / 64 = 2.75 picks column 2. In the cases that use the
                    // pattern the scale is 2 or 3, so a centre never falls on the edge between two
                    // texels, where rounding could choose either.
                    const int sx = static_cast<int>((x - box.x + 0.5) * kWidth / box.width);
                    const int sy = static_cast<int>((y - box.y + 0.5) * kHeight / box.height);
                    const uint8_t green[4] = {0, 255, 0, 255};
                    std::memcpy(expected, c.antiAliasing == 1 ? &frame[(sy * kWidth + sx) * 4] : green, 4);
                }
                wrong += std::memcmp(expected, &picture.rgba[(y * kWindowWidth + x) * 4], 4) != 0;
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
    // The source is set for the whole device code, not for one window, so it is cleared for the
    // tests that follow.
    SetD3D11LetterboxSource(nullptr);
}

TEST_F(D3D11Backend, PresentationPacing)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    ASSERT_TRUE(d.MakeWindow(32, 16));
    d.device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // With two queued frames allowed, the third present waits for the oldest query.
    d.device->PresentFrame();
    d.device->PresentFrame();
    EXPECT_EQ(d.device->GetQueuedFrameQueryCount(), 2u);
    // Read after two presents have filled the queue, so the difference below is the work of the
    // third present alone.
    const int waits = CountD3D11StandInCalls("GetData");
    d.device->PresentFrame();
    EXPECT_EQ(d.device->GetQueuedFrameQueryCount(), 2u);
    // One call is enough because the oldest query already has its result; the queue then drops one
    // query and gains one, staying at 2.
    EXPECT_EQ(CountD3D11StandInCalls("GetData"), waits + 1);
    const DXGIPresentedPicture& picture = GetDXGILastPresentedPicture();
    ASSERT_EQ(picture.width, 32);
    EXPECT_EQ(picture.rgba[0], 0);
    EXPECT_EQ(picture.rgba[2], 255) << "the cleared back buffer was presented";
    EXPECT_EQ(picture.presentCount, 3);
    // A VR runtime that paces frames: sync interval 0, no frame query.
    static const D3D11VRServices vr = {nullptr, [] { return true; }};
    SetD3D11VRServices(&vr);
    const int queries = CountD3D11StandInCalls("CreateQuery");
    d.device->PresentFrame();
    EXPECT_EQ(CountD3D11StandInCalls("CreateQuery"), queries);
    SetD3D11VRServices(nullptr);
    // "force-multigpu" alternates the GPU index per presented frame.
    EXPECT_EQ(d.device->GetGPUCount(), 1);
    EXPECT_EQ(d.device->GetActiveGPUIndex(), 0);
}

// The number after the option is held between 1 and 4: 0 gives 1, 7 gives 4 and 3 stays 3. An
// option without its number counts as 1, as does no option.
TEST_F(D3D11Backend, MultiGPUOption)
{
    const struct
    {
        std::vector<std::string> options;
        int count;
    } cases[] = {{{"-force-multigpu", "0"}, 1}, {{"-force-multigpu", "7"}, 4}, {{"-force-multigpu", "3"}, 3}, {{"-force-multigpu"}, 1}, {{}, 1}};
    for (const auto& c : cases)
    {
        Restart(c.options, "");
        // Made anew in each round, so the device is gone before the next restart changes the
        // options.
        D3D11Device d;
        ASSERT_NE(d.device, nullptr);
        EXPECT_EQ(d.device->GetGPUCount(), c.count);
    }
}

TEST_F(D3D11Backend, ASecondDisplayFromTheDisplayTable)
{
    Restart({}, R"({"adapters": [{"outputs": 2}]})");
    // Zeroed, so the second display starts out inactive and without a window, ready to be
    // activated. Its width is 40 + 8 = 48, unlike the first display's 40 and the main window's 32,
    // so each size below can come from one place only.
    DisplayInfo displays[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        displays[i].displayIndex = displays[i].deviceDisplayIndex = i;
        displays[i].systemWidth = displays[i].renderingWidth = 40 + i * 8;
        displays[i].systemHeight = displays[i].renderingHeight = 30;
        displays[i].systemX = i * 40;
        displays[i].hasMonitor = true;
    }
    displays[0].active = displays[0].mainDisplay = true;
    SetDisplayTableForTests(displays, 2);
    WNDCLASSEXW wc{};
    // RegisterClassExW requires the structure's size to be filled in.
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QorvaWndClass";
    RegisterClassExW(&wc);
    {
        // The inner scope ends the device before the display table is reset, as the table holds
        // the window of the activated display.
        D3D11Device d;
        ASSERT_NE(d.device, nullptr);
        ASSERT_TRUE(d.MakeWindow(32, 16));
        EXPECT_FALSE(d.device->ActivateDisplay(0)) << "the main display has the main window";
        EXPECT_FALSE(d.device->ActivateDisplay(2)) << "no such display";
        ASSERT_TRUE(d.device->ActivateDisplay(1));
        const D3D11DisplaySwapChain* display = GetDisplaySwapChain(1);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->width, 48);
        EXPECT_NE(display->window, nullptr);
        // Activation also writes the new window into the display table, so both records must
        // agree.
        EXPECT_EQ(GetDisplayInfo(1)->window, display->window);
        EXPECT_FALSE(d.device->ActivateDisplay(1)) << "once only";
        ASSERT_TRUE(d.device->SetActiveDisplay(1));
        // The display's buffer is a back buffer: the proxy now stands for it.
        EXPECT_EQ(d.device->GetActiveRenderColorSurface(0).object, d.device->GetColorProxy());
        // The active surface is the proxy for either display and cannot tell them apart. The view
        // bound during a real draw can: it must belong to the display's own colour surface.
        EXPECT_EQ(DrawOnce(*d.device).draw.renderTargets[0], FindSurfaceView(*display->color, 8));
        EXPECT_EQ(d.device->GetViewport().width, 48);
        // The main display is made active again before presenting; the single PresentFrame still
        // has to present both swap chains, which makes the count 2.
        d.device->SetActiveDisplay(0);
        d.device->PresentFrame();
        EXPECT_EQ(GetDXGILastPresentedPicture().presentCount, 2) << "the display's swap chain and the main one";
    }
    ResetDisplayTableForTests();
}
