// Read-back on vkd3d and lavapipe: ReadPixels of render surfaces whose rows were written with a known
// pattern by a plain buffer-to-texture copy, into the image formats with a converter (each checked
// against the pattern converted here), the bounds error, the bottom row, BGRA targets, and a 4x
// multisampled sRGB target resolved before it is read.
#include "D3D12TestSupport.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12ReadBack.h"
#include "GfxDevice/d3d12/D3D12RenderSurface.h"
#include "GfxDevice/d3d12/D3D12RenderTextures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Half bits of a value that a half holds exactly (normal numbers and zero).
uint16_t ExactHalf(float value)
{
    // Zero needs its own branch: frexp gives it mantissa 0, which would make the fraction below
    // negative and its conversion to unsigned undefined.
    if (value == 0.0f)
        return 0;
    int exponent = 0;
    const float mantissa = std::frexp(std::fabs(value), &exponent);  // value = mantissa * 2^exponent, mantissa in [0.5, 1)
    // Doubling the mantissa moves it into [1, 2); dropping the implicit leading 1 and scaling by
    // 1024 leaves the ten fraction bits. The cast truncates, which loses nothing only while the
    // value fits a half exactly.
    const uint32_t bits = static_cast<uint32_t>((mantissa * 2.0f - 1.0f) * 1024.0f);
    // The exponent drops by one to match the doubled mantissa and gains the half bias of 15. For
    // -3, frexp gives 0.75 and 2, so the fraction is 512, the exponent field 16 and the result
    // 0xC200.
    return static_cast<uint16_t>((value < 0 ? 0x8000u : 0u) | (static_cast<uint32_t>(exponent - 1 + 15) << 10) | bits);
}

// The test pattern: pixel (x, resource row r) of channel c.
uint8_t ByteOf(int x, int r, int c)
{
    // Channels 0 and 2 follow the row, 1 and 3 the column, so a flipped image, a shifted column or
    // two swapped channels show up as wrong bytes. Channels 0 and 2 would be equal only at row
    // 100, one past the last row of the tallest target here. Pixel (2, 99) is 99, 6, 101, 253.
    const uint8_t values[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(x * 3), static_cast<uint8_t>(200 - r), static_cast<uint8_t>(255 - x)};
    return values[c];
}
float FloatOf(int x, int r, int c)
{
    // Small multiples of a quarter, so the tests can compare for equality without a tolerance even
    // after a trip through half floats. Pixel (3, 5) is 2.5, 0.75, -6, 5.
    const float values[4] = {r * 0.5f, x * 0.25f, -1.0f - r, 2.0f + x};
    return values[c];
}

// Fixture for reads of a bound target. MakeTarget creates and binds a surface and keeps it for
// TearDown, FillTarget records the pattern into it, and the test then calls ReadbackImage, which
// takes no surface argument and so depends on that binding.
class D3D12ReadBack : public D3D12CoreDeviceTest
{
protected:
    void SetUp() override
    {
        D3D12CoreDeviceTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked before the device is used here.
        if (HasFatalFailure())
            return;
        int outputs[4] = {};
        ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, 32, 32, 32, 32, 60, false, false, 0, 1, outputs));
    }
    void TearDown() override
    {
        // The surfaces are given back through the device, so this has to come before the base
        // class's TearDown. For each one the platform part goes first, while the surface object
        // still exists.
        for (RenderSurfaceBase* surface : surfaces)
        {
            device->DestroyRenderSurfacePlatform(surface);
            device->DeallocRenderSurface(surface);
        }
        D3D12CoreDeviceTest::TearDown();
    }

    // A colour surface of the render-texture kind, bound as the only target.
    D3D12RenderSurface* MakeTarget(int kind, int width, int height, int samples = 1, uint32_t flags = 0)
    {
        RenderSurfaceBase* surface = device->AllocRenderSurface(true);
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->flags = flags;
        surface->dim = kTexDim2D;
        // EXPECT rather than ASSERT, because the fatal form can't be used in a function that
        // returns a value. The surface is recorded below even when creation fails, so its
        // allocation is still given back.
        EXPECT_TRUE(device->CreateColorRenderSurfacePlatform(surface, static_cast<RenderTextureFormat>(kind)));
        surfaces.push_back(surface);
        device->SetRenderTargetsFromSurfaces(1, &surface, nullptr, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, width, height));
        return static_cast<D3D12RenderSurface*>(surface);
    }

    // Writes rows of `texelBytes` per pixel into the target by a copy from upload memory.
    void FillTarget(D3D12RenderSurface& target, d3d12::DXGI_FORMAT format, int texelBytes, int width, int height,
                    void (*texel)(int x, int r, uint8_t* out))
    {
        // Direct3D 12 wants the row pitch of a buffer-to-texture copy to be a multiple of 256.
        // Eight pixels of 4 bytes are 32 bytes, which round up to 256.
        const uint32_t pitch = (static_cast<uint32_t>(width * texelBytes) + 255u) & ~255u;
        // The 512 is the alignment Direct3D 12 requires of a placed footprint's offset. The size
        // includes the padding of each row: 100 rows at a pitch of 256 take 25600 bytes.
        D3D12UploadAllocation upload = device->GetFrames().AllocateUpload(pitch * static_cast<uint32_t>(height), 512);
        ASSERT_NE(nullptr, upload.cpuAddress);
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x)
                texel(x, r, upload.cpuAddress + r * pitch + x * texelBytes);
        D3D12CommandContext& context = *device->GetCurrentContext();
        // CopyTextureRegion needs its destination in COPY_DEST, so the state is required on the
        // same context before the copy is recorded.
        context.RequireState(target.resource, d3d12::D3D12_RESOURCE_STATE_COPY_DEST);
        d3d12::D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = upload.resource;
        from.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        from.PlacedFootprint.Offset = upload.offset;
        // The footprint takes the caller's typed format, which tells the copy how large a texel
        // is; its width is in pixels, while the padded pitch says where the next row starts.
        from.PlacedFootprint.Footprint = {format, static_cast<UINT>(width), static_cast<UINT>(height), 1, pitch};
        d3d12::D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = target.resource;
        // The subresource index keeps the zero of the initializer, which selects the top mip.
        to.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        // The null box copies the whole footprint. This only records the copy; the upload bytes
        // are read when the list executes.
        context.GetList()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    }

    std::vector<RenderSurfaceBase*> surfaces;
};

void RGBA8Texel(int x, int r, uint8_t* out)
{
    for (int c = 0; c < 4; ++c)
        out[c] = ByteOf(x, r, c);
}
void BGRA8Texel(int x, int r, uint8_t* out)
{
    // Blue comes first in memory, so the colours match those of RGBA8Texel and one set of
    // expectations serves both kinds of target.
    out[0] = ByteOf(x, r, 2), out[1] = ByteOf(x, r, 1), out[2] = ByteOf(x, r, 0), out[3] = ByteOf(x, r, 3);
}
void Float32Texel(int x, int r, uint8_t* out)
{
    for (int c = 0; c < 4; ++c)
    {
        const float value = FloatOf(x, r, c);
        // Copied bytewise, since a byte pointer promises no alignment for a float.
        std::memcpy(out + 4 * c, &value, 4);
    }
}
void Half16Texel(int x, int r, uint8_t* out)
{
    for (int c = 0; c < 4; ++c)
    {
        const uint16_t value = ExactHalf(FloatOf(x, r, c));
        std::memcpy(out + 2 * c, &value, 2);
    }
}
}  // namespace

TEST_F(D3D12ReadBack, RectanglesOutsideTheTargetAreRefusedWithTheBoundsError)
{
    // The target is never filled: this test looks at the return value and the log, not at the
    // pixels.
    MakeTarget(0, 16, 16);
    std::vector<uint8_t> pixels(16 * 16 * 4);
    ImageReference image(16, 16, 64, kTexFormatARGB32, pixels.data());
    struct Case
    {
        int x, y, width, height;
        bool ok;
        const char* numbers;
    };
    // The message gives the far edges, not the size: x 1 with width 16 prints 17, and x -1 with
    // width 4 prints 3. The last case ends inside the target and is refused for its negative start
    // alone.
    const Case cases[] = {
        {0, 0, 16, 16, true, nullptr},
        {1, 0, 16, 16, false, "Reading (1, 0, 17, 16) from (16, 16)"},
        {0, 1, 16, 16, false, "Reading (0, 1, 16, 17) from (16, 16)"},
        {-1, 0, 4, 4, false, "Reading (-1, 0, 3, 4) from (16, 16)"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the message of one refused rectangle from being found
        // in the text of the next.
        OutputCapture log;
        EXPECT_EQ(c.ok, device->ReadbackImage(image, c.x, c.y, c.width, c.height, 0, 0)) << c.x << "," << c.y;
        const std::string text = log.Stop();
        if (c.numbers)
        {
            EXPECT_NE(std::string::npos, text.find(std::string("[d3d12] attempting to ReadPixels outside of RenderTexture bounds! ") + c.numbers))
                << text;
        }
        else
            EXPECT_EQ(std::string::npos, text.find("attempting to ReadPixels")) << text;
    }
}

TEST_F(D3D12ReadBack, EightBitTargetsIntoRGB24AndARGB32WithTheBottomRowLast)
{
    struct Case
    {
        int kind;
        d3d12::DXGI_FORMAT format;
        void (*texel)(int, int, uint8_t*);
    };
    // Kind 0 is R8G8B8A8; kind 20 is B8G8R8A8, whose rows arrive with the BGRA flag.
    const Case cases[] = {{0, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, RGBA8Texel}, {20, d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, BGRA8Texel}};
    const int width = 8, height = 100;
    for (const Case& c : cases)
    {
        D3D12RenderSurface* target = MakeTarget(c.kind, width, height);
        FillTarget(*target, c.format, 4, width, height, c.texel);
        // The whole target into ARGB32: image row j holds resource row 99 - j.
        std::vector<uint8_t> argb(width * height * 4, 0xEE);
        ImageReference image(width, height, width * 4, kTexFormatARGB32, argb.data());
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, width, height, 0, 0)) << c.kind;
        int wrong = 0;
        for (int j = 0; j < height; ++j)
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* p = &argb[(j * width + x) * 4];
                const int r = height - 1 - j;
                // ARGB32 stores alpha first, so bytes 0 to 3 are compared with channels 3, 0, 1,
                // 2. A pixel adds at most one to the count, however many of its bytes differ, and
                // a broken read gives one failure instead of hundreds.
                wrong += p[0] != ByteOf(x, r, 3) || p[1] != ByteOf(x, r, 0) || p[2] != ByteOf(x, r, 1) || p[3] != ByteOf(x, r, 2);
            }
        EXPECT_EQ(0, wrong) << "kind " << c.kind;

        // The bottom row (y 0, one row) into RGB24 at (2, 1) of a 4 x 3 image: resource row 99, the
        // columns past the image cut off, everything else untouched.
        std::vector<uint8_t> rgb(4 * 3 * 3, 0x11);
        ImageReference small(4, 3, 12, kTexFormatRGB24, rgb.data());
        // Eight columns are asked for, but from image column 2 only two fit. Writing the others
        // would run into the next row, where the 0x11 filling would reveal it.
        ASSERT_TRUE(device->ReadbackImage(small, 0, 0, width, 1, 2, 1));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int ch = 0; ch < 3; ++ch)
                {
                    // Image column 2 receives source column 0, so column 3 must hold 99, 3, 101.
                    // RGB24 keeps the pattern's channel order, so ch needs no remapping.
                    const uint8_t expected = (y == 1 && x >= 2) ? ByteOf(x - 2, 99, ch) : 0x11;
                    EXPECT_EQ(expected, rgb[(y * 4 + x) * 3 + ch]) << "kind " << c.kind << " (" << x << ", " << y << ") " << ch;
                }
    }
}

TEST_F(D3D12ReadBack, FloatTargetsIntoFloatAndHalfImages)
{
    struct Case
    {
        int kind;
        d3d12::DXGI_FORMAT format;
        int texelBytes;
        void (*texel)(int, int, uint8_t*);
    };
    // Kind 11 is R32G32B32A32_FLOAT, kind 2 R16G16B16A16_FLOAT; the pattern's values are exact in both.
    const Case cases[] = {{11, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, 16, Float32Texel}, {2, d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT, 8, Half16Texel}};
    const int width = 4, height = 6;
    for (const Case& c : cases)
    {
        D3D12RenderSurface* target = MakeTarget(c.kind, width, height);
        // One fill serves all the reads below, so each read must leave the target's contents as
        // they were.
        FillTarget(*target, c.format, c.texelBytes, width, height, c.texel);
        // Format 6 (ARGBFloat), 20 (RGBAFloat) and 17 (RGBAHalf).
        for (TextureFormat format : {kTexFormatARGBFloat, kTexFormatRGBAFloat, kTexFormatRGBAHalf})
        {
            const int bytes = format == kTexFormatRGBAHalf ? 8 : 16;
            std::vector<uint8_t> pixels(width * height * bytes, 0);
            ImageReference image(width, height, width * bytes, format, pixels.data());
            ASSERT_TRUE(device->ReadbackImage(image, 0, 0, width, height, 0, 0));
            int wrong = 0;
            for (int j = 0; j < height; ++j)
                for (int x = 0; x < width; ++x)
                    for (int ch = 0; ch < 4; ++ch)
                    {
                        const int r = height - 1 - j;
                        // ARGBFloat puts alpha first.
                        const int source = format == kTexFormatARGBFloat ? (ch + 3) % 4 : ch;
                        // With alpha first, ch 0, 1, 2, 3 take the pattern's channels 3, 0, 1, 2.
                        const uint8_t* p = &pixels[(j * width + x) * bytes];
                        if (format == kTexFormatRGBAHalf)
                        {
                            uint16_t half;
                            std::memcpy(&half, p + 2 * ch, 2);
                            // Bits are compared, not values, so a conversion from 32-bit floats
                            // must give exactly the half that ExactHalf builds.
                            wrong += half != ExactHalf(FloatOf(x, r, source));
                        }
                        else
                        {
                            float value;
                            std::memcpy(&value, p + 4 * ch, 4);
                            wrong += value != FloatOf(x, r, source);
                        }
                    }
            EXPECT_EQ(0, wrong) << "kind " << c.kind << " image format " << format;
        }
        // An image format without a converter is left untouched, and the read still succeeds.
        std::vector<uint8_t> alpha(width * height, 0x5A);
        ImageReference image(width, height, width, kTexFormatAlpha8, alpha.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, width, height, 0, 0));
        EXPECT_EQ(std::vector<uint8_t>(width * height, 0x5A), alpha);
    }
}

TEST_F(D3D12ReadBack, MultisampledTargetsAreResolvedBeforeTheyAreRead)
{
    // Linear 0.5 written through an sRGB view is stored as 1.055 * 0.5^(1 / 2.4) - 0.055.
    const int stored = static_cast<int>(std::lround((1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055) * 255.0));
    // A 4x render surface with sRGB writes: its typeless resource resolves in the kind's linear format.
    MakeTarget(0, 8, 8, 4, kD3D12SurfaceSRGB);
    // Set before the clear, so that the clear converts its linear colour on the way in.
    device->SetSRGBWrite(true);
    // Only red tests the encoding, as 0 and 1 are the same in linear and sRGB. All samples of a
    // pixel get one colour, so resolving cannot change it.
    device->Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    std::vector<uint8_t> argb(8 * 8 * 4, 0);
    ImageReference image(8, 8, 32, kTexFormatARGB32, argb.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    int wrong = 0;
    // Red should be 188. The exact result is about 187.5, so either neighbour is accepted, while
    // an unconverted 0.5 would give about 128 and fail.
    for (size_t i = 0; i < argb.size(); i += 4)
        wrong += argb[i] != 255 || std::abs(argb[i + 1] - stored) > 1 || argb[i + 2] != 0 || argb[i + 3] != 255;
    EXPECT_EQ(0, wrong) << "first pixel " << int(argb[0]) << " " << int(argb[1]) << " " << int(argb[2]) << " " << int(argb[3]);
    // The screen shot of the same target reads the same bytes, bottom row first.
    std::vector<uint8_t> shot(8 * 8 * 4, 0);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, 8, 8, shot.data()));
    // The screenshot holds red at byte 0 and blue at byte 2, unlike the alpha-first image above.
    EXPECT_NEAR(stored, shot[0], 1);
    EXPECT_EQ(255, shot[2]);

    // A 4x target whose resource is R8G8B8A8_UNORM_SRGB resolves in that format and is read as
    // R8G8B8A8_UNORM.
    D3D12CommandContext& context = *device->GetCurrentContext();
    d3d12::D3D12_CLEAR_VALUE clear{};
    clear.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    d3d12::ID3D12Resource* resource =
        CreateRenderTextureResource(8, 8, 1, 1, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, d3d12::D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, kTexDim2D,
                                    4, &clear, &device->GetFrames().GetSubmissionThread());
    ASSERT_NE(nullptr, resource);
    d3d12::ID3D12DescriptorHeap* heap = nullptr;
    const d3d12::D3D12_DESCRIPTOR_HEAP_DESC heapDesc{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ASSERT_GE(GetD3D12Device()->CreateDescriptorHeap(&heapDesc, d3d12::IIDOf<d3d12::ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&heap)), 0);
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE view = heap->GetCPUDescriptorHandleForHeapStart();
    // A null description gives the view the resource's own format, here the sRGB one, so the clear
    // below encodes its colour.
    GetD3D12Device()->CreateRenderTargetView(resource, nullptr, view);
    context.RequireState(resource, d3d12::D3D12_RESOURCE_STATE_RENDER_TARGET);
    const float colour[4] = {0.5f, 0.5f, 0.0f, 1.0f};
    context.GetList()->ClearRenderTargetView(view, colour, 0, nullptr);
    // Built by hand with just the resource and the linear format set. It isn't in the fixture's
    // list, so the test releases the resource itself.
    D3D12RenderSurface surface{};
    surface.resource = resource;
    surface.linearFormat = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    d3d12::D3D12_RESOURCE_DESC desc;
    resource->GetDesc(&desc);
    D3D12ReadbackFormat format{};
    ASSERT_TRUE(GetD3D12ReadbackFormat(desc.Format, format));
    D3D12TargetReadback readback;
    ASSERT_TRUE(RecordD3D12TargetReadback(context, surface, desc, format, format.sRGB, 0, 0, 0, 8, 8, readback));
    // The read-back is only recorded above; its bytes can be read once the graphics processor has
    // finished.
    device->GetFrames().WaitForGPU();
    std::vector<uint8_t> bytes(8 * 4);
    // Only the first row is copied, 32 bytes from the start, so the callback's second argument
    // isn't needed.
    ASSERT_TRUE(ReadD3D12TargetReadback(readback, [&](const uint8_t* rows, uint32_t) { std::memcpy(bytes.data(), rows, bytes.size()); }));
    EXPECT_NEAR(stored, bytes[0], 1);
    EXPECT_NEAR(stored, bytes[1], 1);
    EXPECT_EQ(0, bytes[2]);
    EXPECT_EQ(255, bytes[3]);
    heap->Release();
    // The state is looked up by the resource's pointer, so it is dropped before the release, after
    // which a new resource could get the same address.
    device->GetFrames().GetSubmissionThread().ForgetResourceState(resource);
    resource->Release();
}

TEST_F(D3D12ReadBack, TheCopyFormatTable)
{
    struct Case
    {
        d3d12::DXGI_FORMAT target, copy;
        bool bgra, half, sRGB;
    };
    const Case cases[] = {
        {d3d12::DXGI_FORMAT_R32G32B32A32_TYPELESS, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, false, false, false},
        {d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT, d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT, false, true, false},
        {d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, false, false, true},
        {d3d12::DXGI_FORMAT_B8G8R8A8_TYPELESS, d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, true, false, false},
        {d3d12::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, true, false, true},
    };
    for (const Case& c : cases)
    {
        // Cleared for every case, so a flag set for one format cannot carry over into the next.
        D3D12ReadbackFormat format{};
        ASSERT_TRUE(GetD3D12ReadbackFormat(c.target, format)) << c.target;
        EXPECT_EQ(c.copy, format.copyFormat);
        EXPECT_EQ(c.bgra, format.bgra);
        EXPECT_EQ(c.half, format.halfFloats);
        EXPECT_EQ(c.sRGB, format.sRGB);
    }
    D3D12ReadbackFormat format{};
    EXPECT_FALSE(GetD3D12ReadbackFormat(d3d12::DXGI_FORMAT_R10G10B10A2_UNORM, format));
    // A target of such a format reads nothing.
    MakeTarget(8, 4, 4);
    std::vector<uint8_t> pixels(64, 0);
    ImageReference image(4, 4, 16, kTexFormatARGB32, pixels.data());
    // An unsupported target format makes the read fail, whereas an image format without a
    // converter still returns true in the float test above.
    EXPECT_FALSE(device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
}
