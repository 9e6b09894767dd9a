// Copies and read-back of the Direct3D 11 device over the in-memory Direct3D 11: half widening against
// the processor's own conversion, read-back rows per destination format (bottom row first, clipped to
// the image), ReadPixels bounds and formats, screenshots of a BGRA back buffer, CopyTexture's format
// groups and regions, and grabs into render textures.
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"
#include "GfxDevice/Tests/TestLog.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

#include "ShaderAssembler.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace d3d11test;

namespace
{
// Going through memcpy gives the exact bit pattern without breaking aliasing rules. Comparing
// patterns is stricter than comparing floats: 0.0f == -0.0f holds, but their bits differ.
uint32_t BitsOfFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The bytes of a resource's first subresource, writable (the stand-in's memory).
uint8_t* WritableBytes(ID3D11Resource* resource, UINT* rowPitch = nullptr, UINT subresource = 0)
{
    // The lookup insists on a place for the size, which no caller here needs, so it is dropped.
    // The const_cast is what lets a test plant texels directly instead of drawing them; callers
    // that look past the first row must ask for rowPitch.
    size_t size = 0;
    return const_cast<uint8_t*>(GetD3D11StandInSubresource(resource, subresource, rowPitch, nullptr, &size));
}
}  // namespace

// Every half widens as the processor's half-precision type converts it (NaNs stay NaNs).
TEST(D3D11Readback, HalvesWidenAsTheProcessorConvertsThem)
{
    int mismatches = 0;
    // The counter is wider than 16 bits on purpose: a uint16_t would wrap from 65535 to 0 and the
    // loop would not end.
    for (uint32_t h = 0; h < 65536; ++h)
    {
        _Float16 half;
        const uint16_t bits = static_cast<uint16_t>(h);
        std::memcpy(&half, &bits, 2);
        const float reference = static_cast<float>(half);
        const uint32_t widened = D3D11WidenHalf(bits);
        float value;
        std::memcpy(&value, &widened, 4);
        // NaN is checked by kind only, so its payload may differ between the two conversions.
        // Other values must match bit for bit, which also catches a lost sign on zero.
        const bool same = std::isnan(reference) ? std::isnan(value) : widened == BitsOfFloat(reference);
        mismatches += !same;
        // The count is raised before this check, so the first four mismatches are printed and the
        // rest only add to the total.
        if (!same && mismatches < 5)
            ADD_FAILURE() << std::hex << "half 0x" << h << " widened to 0x" << widened << ", the processor gives 0x" << BitsOfFloat(reference);
    }
    EXPECT_EQ(mismatches, 0);
}

// One 2 x 2 source per kind into each destination format: channels as the table orders them, the
// first source row in the last image row, and formats without a converter left unwritten.
TEST(D3D11Readback, RowsLandBottomFirstInTheDestinationsFormat)
{
    // The sixteen bytes are all different, so a swapped channel, pixel or row cannot pass
    // unnoticed. The floats below are exactly representable as halves, which is why later checks
    // can use plain equality after a round trip.
    const uint8_t rgba8[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    const float floats[2][8] = {{0.5f, 1.0f, 2.0f, 4.0f, -1.0f, 0.25f, 8.0f, 1.5f}, {3.0f, 6.0f, 0.125f, 1.0f, 0.0f, -2.0f, 16.0f, 0.75f}};
    uint16_t halves[2][8];
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 8; ++i)
        {
            const _Float16 h = static_cast<_Float16>(floats[r][i]);
            std::memcpy(&halves[r][i], &h, 2);
        }
    struct Case
    {
        // A row with written set to false expects WriteReadbackPixels to return false and leave
        // the image alone. RGBA32 is such a row even though its source has the same four channels.
        TextureFormat format;
        D3D11ReadbackSource source;
        int bytesPerPixel;
        bool written;
    } cases[] = {
        {kTexFormatRGB24, kD3D11ReadbackRGBA8, 3, true},       {kTexFormatRGB24, kD3D11ReadbackBGRA8, 3, true},
        {kTexFormatARGB32, kD3D11ReadbackRGBA8, 4, true},      {kTexFormatARGB32, kD3D11ReadbackBGRA8, 4, true},
        {kTexFormatARGBFloat, kD3D11ReadbackFloat32, 16, true}, {kTexFormatARGBFloat, kD3D11ReadbackHalf16, 16, true},
        {kTexFormatRGBAHalf, kD3D11ReadbackFloat32, 8, true},  {kTexFormatRGBAHalf, kD3D11ReadbackHalf16, 8, true},
        {kTexFormatRGBAFloat, kD3D11ReadbackFloat32, 16, true}, {kTexFormatRGBAFloat, kD3D11ReadbackHalf16, 16, true},
        {kTexFormatRGB24, kD3D11ReadbackHalf16, 3, false},     {kTexFormatRGBAFloat, kD3D11ReadbackRGBA8, 16, false},
        {kTexFormatRGBA32, kD3D11ReadbackRGBA8, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " source " << c.source);
        // 0xEE does not occur among the source bytes (1 to 16), so a byte that was left alone can
        // be told from a written one.
        std::vector<uint8_t> pixels(static_cast<size_t>(2 * 2 * c.bytesPerPixel), 0xEE);
        ImageReference image(2, 2, 2 * c.bytesPerPixel, c.format, pixels.data());
        const bool bytes = c.source == kD3D11ReadbackRGBA8 || c.source == kD3D11ReadbackBGRA8;
        const uint8_t* rows = bytes ? &rgba8[0][0] : c.source == kD3D11ReadbackFloat32 ? reinterpret_cast<const uint8_t*>(floats)
                                                                                      : reinterpret_cast<const uint8_t*>(halves);
        // Bytes per source row of two pixels: 2 x 4 = 8 for the byte sources, 2 x 16 = 32 for
        // floats, 2 x 8 = 16 for halves.
        const uint32_t pitch = bytes ? 8 : c.source == kD3D11ReadbackFloat32 ? 32 : 16;
        EXPECT_EQ(WriteReadbackPixels(image, 0, 0, 2, 2, c.source, rows, pitch), c.written);
        if (!c.written)
        {
            EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0xEE));
            continue;
        }
        for (int sourceRow = 0; sourceRow < 2; ++sourceRow)
            for (int x = 0; x < 2; ++x)
            {
                // Source row 0 is looked up in image row 1 and source row 1 in image row 0, which
                // is the vertical flip under test.
                const uint8_t* out = image.GetRowPtr(1 - sourceRow) + x * c.bytesPerPixel;
                if (bytes)
                {
                    const uint8_t* in = rgba8[sourceRow] + 4 * x;
                    // A BGRA source keeps red in its third byte. The first pixel 1, 2, 3, 4 read
                    // as BGRA gives r = 3 and b = 1, so ARGB32 must hold 4, 3, 2, 1, while the
                    // RGBA reading gives 4, 1, 2, 3.
                    const uint8_t r = c.source == kD3D11ReadbackRGBA8 ? in[0] : in[2], b = c.source == kD3D11ReadbackRGBA8 ? in[2] : in[0];
                    const std::vector<uint8_t> expected =
                        c.format == kTexFormatRGB24 ? std::vector<uint8_t>{r, in[1], b} : std::vector<uint8_t>{in[3], r, in[1], b};
                    EXPECT_EQ(std::vector<uint8_t>(out, out + expected.size()), expected) << "row " << sourceRow << " x " << x;
                    continue;
                }
                const float* value = floats[sourceRow] + 4 * x;
                if (c.format == kTexFormatRGBAHalf)
                {
                    // Both sources are held to the same halves: the half source must arrive
                    // unchanged, and the float source must narrow to what _Float16 produced above.
                    EXPECT_EQ(std::memcmp(out, halves[sourceRow] + 4 * x, 8), 0) << "row " << sourceRow << " x " << x;
                    continue;
                }
                float got[4];
                std::memcpy(got, out, 16);
                // order[k] is the source channel expected at output position k. For ARGBFloat it
                // is 3, 0, 1, 2, so the first pixel (0.5, 1, 2, 4) is stored as 4, 0.5, 1, 2; for
                // RGBAFloat it is the identity.
                const int order[4] = {c.format == kTexFormatARGBFloat ? 3 : 0, c.format == kTexFormatARGBFloat ? 0 : 1,
                                      c.format == kTexFormatARGBFloat ? 1 : 2, c.format == kTexFormatARGBFloat ? 2 : 3};
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(got[k], value[order[k]]) << "row " << sourceRow << " x " << x << " channel " << k;
            }
    }

    // A rectangle that passes the image's right and top edges writes only the rows and columns inside.
    std::vector<uint8_t> pixels(3 * 3 * 4, 0);
    ImageReference image(3, 3, 12, kTexFormatARGB32, pixels.data());
    // The 2 x 2 rectangle starts at (2, 2) of a 3 x 3 image, so only its lower left pixel fits.
    // With the flip, the lower row is source row 1; source row 0 would land in image row 3, which
    // does not exist.
    EXPECT_TRUE(WriteReadbackPixels(image, 2, 2, 2, 2, kD3D11ReadbackRGBA8, &rgba8[0][0], 8));
    // Row 2 starts at byte 24 and column 2 is 8 bytes further. ARGB32 puts alpha first, hence 12
    // from the source pixel 9, 10, 11, 12.
    EXPECT_EQ(pixels[2 * 12 + 8], 12) << "source row 1's first pixel (alpha 12) at the image's top right";
    int touched = 0;
    for (uint8_t value : pixels)
        touched += value != 0;
    // Counting nonzero bytes works because the image starts at zero and no source byte is zero.
    EXPECT_EQ(touched, 4) << "one pixel of the four lies inside";
}

// ReadPixels of a render texture: its bounds (the message carries x, y, x + w, y + h and the size),
// an R16G16B16A16 target widened into a float image, nothing written into an image of another format.
TEST_F(D3D11Backend, ReadPixelsChecksItsBoundsAndConvertsTheTarget)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    ASSERT_TRUE(d.MakeWindow(32, 16));
    RenderSurfaceHandle half = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 4, 1, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(half.IsValid());
    RenderSurfaceBase* targets[1] = {half.object};
    // ReadbackImage is not told which surface to read; it works on the bound target, so the
    // binding has to come before both the clear and the reads.
    device.SetD3D11RenderTargets(1, targets, nullptr, 0, -1, 0, false);
    // Blue is 2.0 so that a clamp to 1 anywhere on the way would show, and the four values are
    // exact as halves.
    device.Clear(1, ColorRGBAf(0.25f, 0.5f, 2.0f, 1.0f), 1.0f, 0);

    // -7 is not a value the clear can leave behind, so a float that was not written stands out.
    std::vector<float> floats(8 * 4 * 4, -7.0f);
    ImageReference image(8, 4, 8 * 16, kTexFormatRGBAFloat, floats.data());
    testlog::Start();
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, 8, 4, 0, 0));
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(floats[2], 2.0f);
    // The last float is the alpha of the last pixel, which shows the copy reached the far end of
    // the image.
    EXPECT_EQ(floats[8 * 4 * 4 - 1], 1.0f);
    // x 1 plus width 8 ends at 9, one column past the 8 wide target. The read is refused as a
    // whole, not clipped as WriteReadbackPixels does with the image's edges.
    EXPECT_FALSE(device.ReadbackImage(image, 1, 0, 8, 4, 0, 0));
    EXPECT_EQ(testlog::CountContaining("[d3d11] attempting to ReadPixels outside of RenderTexture bounds! Reading (1, 0, 9, 4) from (8, 4)"), 1);

    std::vector<uint8_t> rgb(8 * 4 * 3, 0xEE);
    ImageReference bytes(8, 4, 8 * 3, kTexFormatRGB24, rgb.data());
    // The result here reports the bounds check, not the conversion: true does not tell a caller
    // that pixels were written.
    EXPECT_TRUE(device.ReadbackImage(bytes, 0, 0, 8, 4, 0, 0)) << "the call succeeds";
    EXPECT_EQ(rgb, std::vector<uint8_t>(rgb.size(), 0xEE)) << "and writes nothing";
    device.SetD3D11RenderTargets(1, targets, nullptr, 0, -1, 0, false);
    device.DestroyRenderSurface(half);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();
}

// A screenshot of a B8G8R8A8 target (render-texture format 20): RGBA pixels, the bottom row first.
TEST_F(D3D11Backend, ScreenshotsOfABGRATargetAreRGBABottomRowFirst)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    ASSERT_TRUE(d.MakeWindow(4, 3));
    RenderSurfaceHandle bgra = d.device->CreateRenderColorSurface(d.device->CreateTextureID(), 4, 3, 1, 1, kTexDim2D, 20, 0);
    RenderSurfaceBase* targets[1] = {bgra.object};
    d.device->SetD3D11RenderTargets(1, targets, nullptr, 0, -1, 0, false);
    const D3D11BoundColor bound = GetD3D11BoundColor();
    ASSERT_NE(bound.surface, nullptr);
    // Comparing the typeless family accepts the texture whether it was created typed or typeless.
    ASSERT_EQ(DXGIFormatTypelessFamily(DescOf(bound.surface->texture).Format), DXGI_FORMAT_B8G8R8A8_TYPELESS);
    UINT pitch = 0;
    uint8_t* back = WritableBytes(bound.surface->texture, &pitch);
    ASSERT_NE(back, nullptr);
    // Screen row r (top-down in the resource) holds B, G, R, A = (r, 10 + x, 100 + r, 255).
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 4; ++x)
        {
            // Rows are stepped by the reported pitch, since a resource row may be longer than its
            // 16 bytes of pixels.
            uint8_t* p = back + r * pitch + x * 4;
            p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(10 + x), p[2] = static_cast<uint8_t>(100 + r), p[3] = 255;
        }
    // The output has no row padding: 4 pixels of 4 bytes follow directly on the previous row, as
    // the index below assumes.
    std::vector<uint8_t> shot(4 * 3 * 4, 0);
    ASSERT_TRUE(d.device->CaptureScreenshot(0, 0, 4, 3, shot.data()));
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x)
        {
            const int screenRow = 2 - row;  // image row 0 is the bottom of the screen
            const uint8_t* p = &shot[(row * 4 + x) * 4];
            // Image row 0 comes from screen row 2, so its red is 102 and its blue 2. Had the
            // channels stayed in BGRA order, the two would be exchanged.
            EXPECT_EQ(p[0], 100 + screenRow) << row << "," << x;
            EXPECT_EQ(p[1], 10 + x);
            EXPECT_EQ(p[2], screenRow);
            EXPECT_EQ(p[3], 255);
        }
    // The top-right 2 x 1 pixels: (2, 2) bottom-up.
    std::vector<uint8_t> corner(2 * 4, 0);
    // In a target 3 high, bottom-up y 2 is resource row 0, so red is 100 + 0; column 2 gives green
    // 10 + 2.
    ASSERT_TRUE(d.device->CaptureScreenshot(2, 2, 2, 1, corner.data()));
    EXPECT_EQ(corner[0], 100);
    EXPECT_EQ(corner[1], 12);
    d.device->DestroyRenderSurface(bgra);
}

// CopyTexture between format groups: linear and sRGB RGBA share one; RGBA and BGRA do not; a missing
// texture is named; a region copy moves the box (top-down coordinates).
TEST_F(D3D11Backend, CopyTextureStaysWithinAFormatGroup)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    std::vector<uint8_t> pixels(4 * 4 * 4);
    // Each byte holds its own index, 0 to 63, so a copied value tells which texel it came from.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> zeros(pixels.size(), 0);
    const TextureID linear = device.CreateTextureID(), sRGB = device.CreateTextureID(), bgra = device.CreateTextureID();
    device.UploadTexture2D(linear, kTexDim2D, pixels.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    device.UploadTexture2D(sRGB, kTexDim2D, zeros.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 1);
    device.UploadTexture2D(bgra, kTexDim2D, zeros.data(), 64, 4, 4, kTexFormatBGRA32, 1, 0, 0, 0);
    ID3D11Resource* to = device.GetResourceStore().FindTexture(sRGB)->resource;
    // The last upload argument of 1 is what gave this texture its sRGB format; the copies below
    // cross from UNORM to it.
    ASSERT_EQ(DescOf(to).Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    testlog::Start();
    // The source box is x 1, y 2, 2 wide and 1 high, placed at (0, 0). Its first byte is (2 x 4 +
    // 1) x 4 = 36 and the next texel starts at 40.
    device.CopyTextureRegion(linear, 0, 0, 1, 1, 2, 2, 1, sRGB, 0, 0, 1, 0, 0);
    UINT pitch = 0;
    const uint8_t* copied = WritableBytes(to, &pitch);
    EXPECT_EQ(copied[0], pixels[(2 * 4 + 1) * 4]) << "texel (1, 2) at (0, 0)";
    EXPECT_EQ(copied[4], pixels[(2 * 4 + 2) * 4]);
    EXPECT_EQ(copied[pitch], 0) << "one row only";
    device.CopyTexture(linear, sRGB);
    // Only the first 16 bytes, one row, are compared, so the row pitch does not matter.
    EXPECT_EQ(std::memcmp(WritableBytes(to), pixels.data(), 16), 0);
    device.CopyTexture(linear, bgra);
    // 12345 and 12346 were not handed out by CreateTextureID here. The first stands as the
    // destination and the second as the source, so that the two messages are told apart.
    device.CopyTextureElement(linear, 0, 0, 1, 12345, 0, 0, 1);
    device.CopyTexture(12346, linear);
    const uint32_t rgbaFamily = DXGI_FORMAT_R8G8B8A8_TYPELESS, bgraFamily = DXGI_FORMAT_B8G8R8A8_TYPELESS;
    EXPECT_EQ(testlog::CountContaining("Graphics.CopyTexture can only copy between same texture format groups (d3d11 base formats: src=" +
                                       std::to_string(rgbaFamily) + " dst=" + std::to_string(bgraFamily) + ")"),
              1);
    EXPECT_EQ(testlog::CountContaining("Graphics.CopyTexture could not find destination D3D11 texture object. Maybe it is a RenderTexture "
                                       "that is not created yet?"),
              1);
    EXPECT_EQ(testlog::CountContaining("Graphics.CopyTexture could not find source D3D11 texture object. Maybe it is a RenderTexture that "
                                       "is not created yet?"),
              1);
    EXPECT_EQ(WritableBytes(device.GetResourceStore().FindTexture(bgra)->resource)[0], 0) << "nothing copied across groups";
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();
}

// The device's built-in programs are the assembler's output for their texts, byte for byte.
TEST(D3D11BuiltinPrograms, AreTheAssembledTexts)
{
    size_t count = 0;
    const D3D11BuiltinProgram* programs = GetD3D11BuiltinPrograms(&count);
    ASSERT_GE(count, 2u);
    for (size_t i = 0; i < count; ++i)
    {
        std::ifstream in(std::string(QORVA_D3D11_BUILTIN_PROGRAMS) + "/" + programs[i].name + ".asm");
        std::stringstream text;
        text << in.rdbuf();
        // A file that cannot be opened shows up only here, as empty text.
        ASSERT_FALSE(text.str().empty()) << programs[i].name;
        dynamic_array<uint8_t> container;
        std::string error;
        ASSERT_TRUE(AssembleShader(text.str(), container, error)) << programs[i].name << ": " << error;
        // Comparing vectors checks the length as well as the bytes.
        EXPECT_EQ(std::vector<uint8_t>(container.begin(), container.end()), std::vector<uint8_t>(programs[i].bytes, programs[i].bytes + programs[i].size))
            << programs[i].name << " (the build makes the table from this text: ShaderModel/make_programs.py)";
    }
    EXPECT_NE(FindD3D11BuiltinProgram("blit_vs"), nullptr);
    EXPECT_EQ(FindD3D11BuiltinProgram("none"), nullptr);
}

// Grabs of the bound target into render textures: the same element size copies the flipped rectangle;
// another draws the internal blit into the destination, then the targets, viewport and scissor are
// as they were. At feature level 9.3 the blit's Shader Model 4 programs are refused, with the message.
TEST_F(D3D11Backend, GrabsCopyOrBlitAndLeaveTheTargetsAsTheyWere)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    ASSERT_TRUE(d.MakeWindow(32, 16));
    RenderSurfaceHandle source = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 4, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle same = device.CreateRenderColorSurface(device.CreateTextureID(), 2, 2, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle wider = device.CreateRenderColorSurface(device.CreateTextureID(), 4, 4, 1, 1, kTexDim2D, 2, 0);
    RenderSurfaceBase* targets[1] = {source.object};
    device.SetD3D11RenderTargets(1, targets, nullptr, 0, -1, 0, false);
    // The viewport and scissor differ from the full target, so a grab that reset them to the
    // target's size would be noticed below.
    device.SetViewport(RectInt(1, 1, 6, 2));
    device.SetScissorRect(RectInt(0, 0, 4, 4));
    UINT pitch = 0;
    uint8_t* pixels = WritableBytes(static_cast<D3D11ColorSurface*>(source.object)->texture, &pitch);
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 8; ++x)
            pixels[row * pitch + x * 4] = static_cast<uint8_t>(row * 10 + x);

    // (x 3, y 1) bottom-up is resource rows 1 and 2 (top-down) from column 3.
    device.GrabIntoRenderTexture(same, RenderSurfaceHandle(), 3, 1, 2, 2);
    UINT samePitch = 0;
    const uint8_t* copied = WritableBytes(static_cast<D3D11ColorSurface*>(same.object)->texture, &samePitch);
    // The top row of the grab is 4 - (1 + 2) = 1, so the first texel is 1 x 10 + 3 = 13. The next
    // row is 23: the rows keep their resource order.
    EXPECT_EQ(copied[0], 13);
    EXPECT_EQ(copied[4], 14);
    EXPECT_EQ(copied[samePitch], 23);

    // Taken after the first grab, so the difference counts the second one alone.
    const size_t draws = GetD3D11StandInLog().draws.size();
    device.GrabIntoRenderTexture(wider, RenderSurfaceHandle(), 0, 0, 8, 4);
    ASSERT_EQ(GetD3D11StandInLog().draws.size(), draws + 1);
    const D3D11StandInDraw& blit = GetD3D11StandInLog().draws.back();
    EXPECT_EQ(blit.count, 4u);
    EXPECT_EQ(blit.topology, static_cast<UINT>(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP));
    EXPECT_EQ(GetD3D11StandInDebugName(static_cast<ID3D11DeviceChild*>(const_cast<void*>(blit.shaders[0]))),
              "VS-Blit-" + std::to_string(FindD3D11BuiltinProgram("blit_vs")->size));
    EXPECT_EQ(blit.pixelResources[0], static_cast<D3D11ColorSurface*>(source.object)->shaderView);
    // 4 is the destination's width, not the 6 set above: the blit covers its own target.
    EXPECT_EQ(blit.viewport.Width, 4.0f);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, source.object);
    // The four numbers are packed as digits: x 1, y 1, width 6, height 2 give 1000 + 100 + 60 + 2.
    EXPECT_EQ(device.GetViewport().x * 1000 + device.GetViewport().y * 100 + device.GetViewport().width * 10 + device.GetViewport().height,
              1162);
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_EQ(device.GetScissorRect().width, 4);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();
    device.SetD3D11RenderTargets(1, targets, nullptr, 0, -1, 0, false);
    for (RenderSurfaceHandle* s : {&wider, &same, &source})
        device.DestroyRenderSurface(*s);

    // The first device would otherwise live to the end of the test, beyond the restart with the
    // new argument.
    d.Destroy();
    Restart({"-force-feature-level-9-3"}, "");
    D3D11Device low;
    ASSERT_NE(low.device, nullptr);
    testlog::Start();
    low.device->DrawBlitQuad(0, 0, 1, 1, nullptr);
    // The second call is the point: the failure must be remembered, or the message would be
    // counted twice.
    low.device->DrawBlitQuad(0, 0, 1, 1, nullptr);
    EXPECT_EQ(testlog::CountContaining("d3d11: failed to create internal blit vertex shader, HR="), 1) << "tried once";
}
