/*
 * Calls the pixel readers and writers on small byte arrays and compares colours with hand-computed
 * values or, for DXT, with a decode of the whole image. In the wrap argument 0 repeats the image
 * and 1 clamps to its edge. Refused calls are judged by their result and by the exact log text: a
 * LogEntryRecorder placed before the calls collects the entries, and Messages reduces them to
 * strings in order.
 */
#include "Textures/DXTCompression.h"
#include "GfxDevice/Formats/DXTDecompression.h"
#include "Textures/PixelAccess.h"

#include "Foundation/Tests/LogEntryRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The readable list is longer than the writable one below: BGRA32 and compressed formats can be
// read but not set through SetImagePixels. Both texts are compared in full.
const char kReadError[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";
const char kWriteError[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

std::vector<std::string> Messages(LogEntryRecorder& log)
{
    std::vector<std::string> out;
    for (const auto& entry : log.Entries())
        out.push_back(entry.first);
    return out;
}

// A 4 × 2 Alpha8 image whose texel (x, y) has alpha 10 × (x + 1) + 100 × y.
std::vector<uint8_t> AlphaImage()
{
    // The rows are 10, 20, 30, 40 and 110, 120, 130, 140. No value repeats, so an alpha tells
    // exactly which texel was read.
    std::vector<uint8_t> pixels(8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            pixels[y * 4 + x] = uint8_t(10 * (x + 1) + 100 * y);
    return pixels;
}

TEST(PixelAccess, WrapModes)
{
    const std::vector<uint8_t> pixels = AlphaImage();
    struct Case { int x, y, wrap; int expected; };
    // Repeating has to work for negative coordinates more than one image away: x = -5 in width 4
    // gives 3 and y = -3 in height 2 gives 1, which is the texel 140. A plain C++ remainder would
    // be negative there.
    const Case cases[] = {
        {-1, 0, 0, 40}, {-1, 0, 1, 10}, {-4, 0, 0, 10}, {5, 0, 0, 20}, {5, 0, 1, 40},
        {0, -1, 0, 110}, {0, 3, 1, 110}, {3, 1, 0, 140}, {-5, -3, 0, 140},
    };
    for (const Case& c : cases)
    {
        const ColorRGBAf colour = GetImagePixel(pixels.data(), 4, 2, kTexFormatAlpha8, c.wrap, c.x, c.y);
        EXPECT_FLOAT_EQ(c.expected / 255.0f, colour.a) << c.x << "," << c.y << " wrap " << c.wrap;
        // Alpha8 stores no colour, and the missing channels read as 1.
        EXPECT_EQ(1.0f, colour.r);
    }
}

TEST(PixelAccess, Bilinear)
{
    const std::vector<uint8_t> pixels = AlphaImage();
    struct Case { float u, v; int wrap; float expected; };
    // Texel positions are u * width with no half-texel shift: u = 0.125 gives 0.5, so texels 10
    // and 20 mix to 15. At 3.5 the right neighbour is texel 0 when repeating, (40 + 10) / 2 = 25,
    // but texel 3 itself when clamping.
    const Case cases[] = {
        {0.0f, 0.0f, 0, 10.0f},
        {0.5f / 4, 0.0f, 0, 15.0f},                    // halfway between texels 0 and 1
        {0.0f, 0.25f, 0, 60.0f},                       // halfway between rows
        {3.5f / 4, 0.0f, 0, 25.0f},                    // wraps to texel 0
        {3.5f / 4, 0.0f, 1, 40.0f},                    // clamps to texel 3
        {-0.5f / 4, 0.0f, 0, 25.0f},                   // x0 = −1 wraps to 3
    };
    for (const Case& c : cases)
    {
        const ColorRGBAf colour = GetImagePixelBilinear(pixels.data(), 4, 2, kTexFormatAlpha8, c.wrap, c.u, c.v);
        EXPECT_NEAR(c.expected / 255.0f, colour.a, 1e-6f) << c.u << "," << c.v << " wrap " << c.wrap;
    }
}

TEST(PixelAccess, RectangleChecks)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    struct Case { int x, y, w, h; const char* message; };
    // The messages fix the order of the checks: size first, then the far edge, then the near one.
    // With x = -1 and width 6 the far edge is reported, -1 + 6 > 4, while width 2 passes that test
    // and reports -1 < 0. If both axes are out, only x is named.
    const Case cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {0, 0, 2, -1, "Width and height must be positive"},
        {-1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)"},
        {0, -2, 2, 2, "Texture rectangle is out of bounds (-2 < 0)"},
        {-1, 0, 6, 2, "Texture rectangle is out of bounds (-1 + 6 > 4)"},
        {3, 3, 2, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {0, 0, 4, 4, nullptr},
    };
    for (const Case& c : cases)
    {
        std::vector<ColorRGBAf> out(16);
        std::vector<ColorRGBA32> out32(16);
        LogEntryRecorder log;
        EXPECT_EQ(c.message == nullptr, GetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out.data()));
        EXPECT_EQ(c.message == nullptr, GetImagePixels32(pixels.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out32.data()));
        const std::vector<std::string> messages = Messages(log);
        if (c.message == nullptr)
            EXPECT_TRUE(messages.empty());
        else
            EXPECT_EQ((std::vector<std::string>{c.message, c.message}), messages);
    }
}

TEST(PixelAccess, SetImagePixelsChecks)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    std::vector<ColorRGBAf> colours(16, ColorRGBAf(1, 0, 0, 1));
    struct Case { int format, x, y, w, h, size; const char* message; };
    // 65536 * 65536 is 2^32, which becomes 0 in 32 bits and would let an array of 16 pass, so the
    // product must be formed in a wider type. The last case needs only 2 * 2 = 4 colours, not
    // enough for the whole image.
    const Case cases[] = {
        {kTexFormatDXT5, 0, 0, 1, 1, 16, kWriteError},
        {kTexFormatRGBA32, 0, 0, 0, 1, 16, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 0, 4, 4, 15, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 0, 0, 65536, 65536, 16, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 3, 0, 2, 1, 16, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, -1, 0, 1, 1, 16, "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 0, 1, 1, 16, kWriteError},
        {kTexFormatRGBA32, 1, 1, 2, 2, 4, nullptr},
    };
    for (const Case& c : cases)
    {
        LogEntryRecorder log;
        EXPECT_EQ(c.message == nullptr, SetImagePixels(pixels.data(), 4, 4, c.format, c.x, c.y, c.w, c.h, c.size, colours.data()));
        const std::vector<std::string> messages = Messages(log);
        if (c.message == nullptr)
            EXPECT_TRUE(messages.empty());
        else
            EXPECT_EQ(std::vector<std::string>{c.message}, messages);
    }
    // Only the last case writes, starting at pixel (1, 1), byte 20. Byte 0 is still zero, so the
    // refused calls aimed at (0, 0) left no trace there.
    EXPECT_EQ(255, pixels[(1 * 4 + 1) * 4]);
    EXPECT_EQ(0, pixels[0]);
}

TEST(PixelAccess, ReadAndWriteEveryFormat)
{
    // Two channels lie outside 0 to 1 on purpose. Byte formats clamp them to 255 and 0 and round
    // 127.5 up to 128; float formats must keep them as they are.
    const ColorRGBAf colour(1.5f, -0.2f, 0.5f, 1.0f);
    uint8_t rgba[4];
    WritePixelFloat(rgba, kTexFormatRGBA32, colour);
    EXPECT_EQ(0, std::memcmp(rgba, (const uint8_t[]){255, 0, 128, 255}, 4));
    float floats[4];
    WritePixelFloat(reinterpret_cast<uint8_t*>(floats), kTexFormatRGBAFloat, colour);
    EXPECT_EQ(1.5f, floats[0]);
    EXPECT_EQ(-0.2f, floats[1]);
    // 0x3C00, low byte first, is 1.0 as a half float. Green, blue and alpha aren't stored and read
    // as 1.
    const uint8_t half[2] = {0x00, 0x3C};
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), ReadPixelFloat(half, kTexFormatRHalf));

    // Every writable format reads back what it stored, within its precision.
    const int formats[] = {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatRGB565, kTexFormatRGB24,
                           kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGR24, kTexFormatBGRA32, kTexFormatARGBFloat,
                           kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat, kTexFormatRHalf,
                           kTexFormatRGHalf, kTexFormatRGBAHalf};
    const ColorRGBAf input(0.25f, 0.5f, 0.75f, 0.4f);
    for (int format : formats)
    {
        uint8_t pixel[16] = {};
        WritePixelFloat(pixel, format, input);
        const ColorRGBAf back = ReadPixelFloat(pixel, format);
        const PixelFormatDescriptor& d = GetPixelFormatDescriptor(format);
        // The tolerance is just over half a step of the coarsest channel: 1/30 for four bits,
        // 1/510 for eight.
        const float tolerance = d.isInteger ? (GetBytesFromTextureFormat(format) == 2 ? 1.0f / 29 : 1.0f / 500) : 1e-3f;
        // Alpha8 is the one format in the list without red. For the other channels a zero mask
        // marks a missing one, which must read as 1.
        if (format != kTexFormatAlpha8)
        {
            EXPECT_NEAR(input.r, back.r, tolerance) << format;
        }
        EXPECT_NEAR(d.g.mask ? input.g : 1.0f, back.g, tolerance) << format;
        EXPECT_NEAR(d.b.mask ? input.b : 1.0f, back.b, tolerance) << format;
        EXPECT_NEAR(d.a.mask ? input.a : 1.0f, back.a, tolerance) << format;
    }

    // A format without a reader logs and gives opaque white, never an unwritten colour.
    LogEntryRecorder log;
    const uint8_t r16[2] = {1, 2};
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), ReadPixelFloat(r16, kTexFormatR16));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixel(r16, 1, 1, kTexFormatR16, 0, 0, 0));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixel(r16, 1, 1, kTexFormatETC_RGB4, 0, 0, 0));
    // The format is refused once for the whole sample, not once for each of the four texels, so
    // the list below has just four read errors.
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixelBilinear(r16, 1, 1, kTexFormatPVRTC_RGB4, 0, 0.5f, 0.5f));
    uint8_t untouched[4] = {9, 9, 9, 9};
    WritePixelFloat(untouched, kTexFormatR16, input);
    EXPECT_EQ(0, std::memcmp(untouched, (const uint8_t[]){9, 9, 9, 9}, 4));
    const std::vector<std::string> messages = Messages(log);
    EXPECT_EQ((std::vector<std::string>{kReadError, kReadError, kReadError, kReadError, kWriteError}), messages);
}

TEST(PixelAccess, RectanglesOfEachFormat)
{
    // 2 × 2 ARGB4444 reads singly but not as a float rectangle.
    const uint8_t argb4444[8] = {0x21, 0xF3, 0, 0, 0, 0, 0, 0};
    LogEntryRecorder log;
    std::vector<ColorRGBAf> out(4);
    EXPECT_FALSE(GetImagePixels(argb4444, 2, 2, kTexFormatARGB4444, 0, 0, 2, 2, out.data()));
    EXPECT_NEAR(3 / 15.0f, GetImagePixel(argb4444, 2, 2, kTexFormatARGB4444, 0, 0, 0).r, 1e-6f);
    EXPECT_EQ(std::vector<std::string>{kReadError}, Messages(log));

    // Low byte first, these are 0xF800, all five red bits, and 0x001F, all five blue bits. Full
    // fields must widen to 255.
    const uint8_t rgb565[4] = {0x00, 0xF8, 0x1F, 0x00};
    std::vector<ColorRGBA32> out32(2);
    ASSERT_TRUE(GetImagePixels32(rgb565, 2, 1, kTexFormatRGB565, 0, 0, 2, 1, out32.data()));
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), out32[0]);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), out32[1]);
    const uint8_t argb32[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(GetImagePixels32(argb32, 2, 1, kTexFormatARGB32, 0, 0, 2, 1, out32.data()));
    EXPECT_EQ(ColorRGBA32(2, 3, 4, 1), out32[0]);
    // Converting to bytes rounds 0.5 to 128 and clamps 2 and -1 to 255 and 0.
    const float rgbaf[4] = {0.5f, 2.0f, -1.0f, 1.0f};
    ASSERT_TRUE(GetImagePixels32(reinterpret_cast<const uint8_t*>(rgbaf), 1, 1, kTexFormatRGBAFloat, 0, 0, 1, 1, out32.data()));
    EXPECT_EQ(ColorRGBA32(128, 255, 0, 255), out32[0]);
}

TEST(PixelAccess, DXTPixelsDecodeTheirBlocks)
{
    // An 8 × 8 picture compressed to DXT5, read pixel by pixel, by rectangle and bilinearly.
    std::vector<uint8_t> picture(8 * 8 * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * 13);
    // 8 x 8 pixels make four blocks of 16 bytes.
    std::vector<uint8_t> blocks(4 * 16);
    CompressImageToDXT(8, 8, picture.data(), blocks.data(), true, false);
    // DXT loses detail, so the reference is the decoded image and not the original picture.
    std::vector<uint32_t> decoded(64);
    DecompressDXTImage(kTexFormatDXT5, 8, 8, blocks.data(), 8, 8, decoded.data());

    // The single pixel (5, 6) is widened to its whole 4 x 4 block, which starts at (4, 4). Inside
    // it the pixel is at column 1, row 2, index 9.
    const DXTRegion region = DecompressDXTRegion(blocks.data(), 8, 8, kTexFormatDXT5, 5, 6, 1, 1);
    ASSERT_NE(nullptr, region.pixels);
    EXPECT_EQ(4, region.width);
    EXPECT_EQ(decoded[6 * 8 + 5], region.pixels[(6 % 4) * 4 + 5 % 4]);
    // The region's pixels belong to the caller and are freed with the kMemTempAlloc label.
    QORVA_FREE(kMemTempAlloc, region.pixels);

    std::vector<ColorRGBA32> rect(5 * 3);
    // Columns 2 to 6 and rows 3 to 5 cross both block borders, so all four blocks contribute.
    ASSERT_TRUE(GetImagePixels32(blocks.data(), 8, 8, kTexFormatDXT5, 2, 3, 5, 3, rect.data()));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(decoded[(3 + j) * 8 + 2 + i], rect[j * 5 + i].GetUInt32()) << i << "," << j;
    const ColorRGBAf single = GetImagePixel(blocks.data(), 8, 8, kTexFormatDXT5, 0, 7, 7);
    EXPECT_FLOAT_EQ((decoded[63] >> 24) / 255.0f, single.a);
    // Bilinear inside the image (one 2 × 2 decode) and across the edge (wrapped single pixels).
    const ColorRGBAf inside = GetImagePixelBilinear(blocks.data(), 8, 8, kTexFormatDXT5, 0, 3.5f / 8, 3.5f / 8);
    float expected = 0;
    for (int k : {3 * 8 + 3, 3 * 8 + 4, 4 * 8 + 3, 4 * 8 + 4})
        expected += (decoded[k] & 255) / 255.0f / 4;
    EXPECT_NEAR(expected, inside.r, 1e-5f);
    // Position 7.5 lies between column 7 and, by wrapping, column 0 of the same row, so the result
    // is the mean of the two.
    const ColorRGBAf edge = GetImagePixelBilinear(blocks.data(), 8, 8, kTexFormatDXT5, 0, 7.5f / 8, 0.0f);
    EXPECT_NEAR(((decoded[7] & 255) + (decoded[0] & 255)) / 2.0f / 255.0f, edge.r, 1e-5f);
}

TEST(PixelAccess, SetImagePixelWraps)
{
    Image image(4, 2, kTexFormatRGB24);
    std::memset(image.GetImageData(), 0, 24);
    // x = -1 repeats to column 3, whose red is byte 3 * 3 = 9 of row 0. The next call clamps (9,
    // 9) to (3, 1), where green is byte 10 of row 1.
    SetImagePixel(image, -1, 0, 0, ColorRGBAf(1, 0, 0, 1));
    SetImagePixel(image, 9, 9, 1, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(255, image.GetRowPtr(0)[9]);
    EXPECT_EQ(255, image.GetRowPtr(1)[10]);
}
}  // namespace
