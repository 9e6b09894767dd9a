/*
 * Checks images and references to pixel memory: how storage is allocated and reused, which formats
 * may carry a pixel pointer, and how clipping, flipping, clearing, blitting, block padding and mip
 * generation change the bytes. Most tests fill an image with known bytes, run one operation and
 * compare against values worked out by hand or by a simple loop. Buffers are often preset to a
 * marker such as 0x11, 0xCD or 0xEE, so that a write outside the expected area, or one that should
 * not happen at all, shows up. Tests that expect log messages create the recorder before the
 * operation that logs.
 */
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/ImageConversion.h"

#include "Foundation/Tests/LogEntryRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Packs the rows one after another using the width's own byte count, so padding between rows does
// not affect a comparison.
std::vector<uint8_t> Bytes(const ImageReference& image)
{
    std::vector<uint8_t> out;
    const int rowBytes = GetRowBytesFromWidthAndFormat(image.GetWidth(), image.GetFormat());
    for (int y = 0; y < image.GetHeight(); ++y)
        out.insert(out.end(), image.GetRowPtr(y), image.GetRowPtr(y) + rowBytes);
    return out;
}

// Byte i becomes seed + 7i modulo 256. As 7 is odd, no value repeats within 256 bytes, so a
// swapped row or shifted pixel is noticed. Row padding, if there is any, is filled too.
void Fill(Image& image, uint8_t seed)
{
    const size_t bytes = size_t(image.GetRowBytes()) * image.GetHeight();
    for (size_t i = 0; i < bytes; ++i)
        image.GetImageData()[i] = uint8_t(seed + i * 7);
}

TEST(ImageReference, ValidityRuleDropsThePixelPointer)
{
    uint8_t pixels[64] = {};
    for (int format = -1; format <= 70; ++format)
    {
        // The row length of 8 stays fixed although wider formats need more for two pixels, so the
        // pointer depends on the format and on positive sizes, not on the stride. A dropped
        // pointer leaves format, width and stride readable.
        const ImageReference ref(2, 2, 8, format, pixels);
        EXPECT_EQ(IsImageFormat(format), ref.GetImageData() != nullptr) << format;
        EXPECT_EQ(format, ref.GetFormat());
        EXPECT_EQ(2, ref.GetWidth());
        EXPECT_EQ(8, ref.GetRowBytes());
    }
    EXPECT_NE(nullptr, ImageReference(2, 2, 8, kTexFormatABGR32, pixels).GetImageData());
    EXPECT_EQ(nullptr, ImageReference(0, 2, 8, kTexFormatRGBA32, pixels).GetImageData());
    EXPECT_EQ(nullptr, ImageReference(2, -1, 8, kTexFormatRGBA32, pixels).GetImageData());

    // Blits with a reference without pixels do nothing.
    Image target(2, 2, kTexFormatRGBA32);
    std::memset(target.GetImageData(), 0x11, 16);
    // The DXT1 reference has lost its pointer by the rule above, so the blit has no source and the
    // 0x11 bytes must survive.
    BlitImage(target, ImageReference(2, 2, 8, kTexFormatDXT1, pixels), ImageReference::kBlitCopy);
    EXPECT_EQ(std::vector<uint8_t>(16, 0x11), Bytes(target));
}

TEST(Image, AllocationAndReuse)
{
    // A zero width gives no memory and a row length of 0, while the constructor still completes.
    Image empty(0, 10, kTexFormatRGBA32);
    EXPECT_EQ(0, empty.GetRowBytes());
    EXPECT_EQ(nullptr, empty.GetImageData());

    Image image(4, 4, kTexFormatRGBA32);
    ASSERT_NE(nullptr, image.GetImageData());
    EXPECT_EQ(16, image.GetRowBytes());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image.GetImageData()) % 16);
    // The 16 bytes after the last pixel are zeroed.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, image.GetImageData()[64 + i]);
    uint8_t* memory = image.GetImageData();
    image.GetImageData()[0] = 0x5A;
    // The sizes compared are the pixel bytes plus one more pixel: 4 × 16 + 4 = 68 for the old
    // image, 2 × 8 + 4 = 20 here and 2 × 6 + 3 = 15 below. With false a larger block is kept,
    // contents included; with true the size has to match exactly.
    image.SetSizeAndFormat(2, 2, kTexFormatRGBA32, false);  // 68 ≥ 20: kept
    EXPECT_EQ(memory, image.GetImageData());
    EXPECT_EQ(0x5A, image.GetImageData()[0]);
    EXPECT_EQ(8, image.GetRowBytes());
    image.SetSizeAndFormat(2, 2, kTexFormatRGB24, true);  // 68 ≠ 15: reallocated
    EXPECT_EQ(6, image.GetRowBytes());
    ASSERT_NE(nullptr, image.GetImageData());
    // A format that is not an image format leaves the object without pixels, but not unusable: the
    // next valid size and format gives it memory again.
    image.SetSizeAndFormat(2, 2, kTexFormatDXT1, false);
    EXPECT_EQ(nullptr, image.GetImageData());
    image.SetSizeAndFormat(3, 1, kTexFormatARGB32, false);
    EXPECT_NE(nullptr, image.GetImageData());
}

TEST(Image, RefusesTwoGigabytesOrMore)
{
    LogEntryRecorder log;
    Image huge(32768, 16384, kTexFormatRGBA32);  // exactly 2^31 bytes
    EXPECT_EQ(nullptr, huge.GetImageData());
    EXPECT_EQ(0, huge.GetRowBytes());
    // 65536 × 65536 × 16 is 2^36, a multiple of 2^32. A size computed in 32 bits would come out as
    // 0 and pass the limit, so the check needs wider arithmetic.
    Image wrapping(65536, 65536, kTexFormatRGBAFloat);  // 64 GB, 0 when taken modulo 2^32
    EXPECT_EQ(nullptr, wrapping.GetImageData());
    // 2^28 × 16 = 2^32, so the row length already wraps to 0 before the height is multiplied in.
    Image wide(1 << 28, 1, kTexFormatRGBAFloat);  // its row bytes alone overflow 32 bits
    EXPECT_EQ(nullptr, wide.GetImageData());
    EXPECT_EQ(0, wide.GetRowBytes());
    // One entry for each of the three refused images.
    EXPECT_EQ(3u, log.Entries().size());
}

TEST(Image, SetImageAndReformat)
{
    Image source(3, 2, kTexFormatRGBA32);
    Fill(source, 1);
    Image copy;
    copy.SetImage(source);
    EXPECT_EQ(Bytes(source), Bytes(copy));
    // Source and destination are the same object here; the pixels must not be released or
    // overwritten before they are read.
    copy.SetImage(copy);
    EXPECT_EQ(Bytes(source), Bytes(copy));

    // Same size, new format: the pixels are converted, with alpha moving from byte 3 to byte 0 and
    // the colours shifting up by one.
    copy.ReformatImage(3, 2, kTexFormatARGB32);
    ASSERT_EQ(kTexFormatARGB32, copy.GetFormat());
    for (int i = 0; i < 6; ++i)
    {
        const uint8_t* s = source.GetImageData() + i * 4;
        const uint8_t* d = copy.GetImageData() + i * 4;
        EXPECT_EQ(s[3], d[0]);
        EXPECT_EQ(s[0], d[1]);
        EXPECT_EQ(s[1], d[2]);
        EXPECT_EQ(s[2], d[3]);
    }
    // Doubling 3 × 2 with nearest sampling makes destination rows 2 and 3 both come from source
    // row 1, hence the equal rows below.
    copy.ReformatImage(6, 4, kTexFormatARGB32, ImageReference::kBlitNearest);
    EXPECT_EQ(6, copy.GetWidth());
    EXPECT_EQ(24, copy.GetRowBytes());
    EXPECT_EQ(0, std::memcmp(copy.GetRowPtr(3), copy.GetRowPtr(2), 24));
}

TEST(ImageReference, ClipImage)
{
    Image image(100, 100, kTexFormatRGB24);
    struct Case { int x, y, w, h; int ox, oy, ow, oh; };
    // A start outside the image is moved to its edge first, and the size is then cut to what
    // remains: 90 + 20 passes 100, so 10 are left. Moving the start does not shorten the size: x =
    // -5 with width 10 becomes 0 with width 10, not 5. RectInt::Clamp differs in this.
    const Case cases[] = {
        {90, 90, 20, 20, 90, 90, 10, 10},
        {120, 0, 5, 5, 100, 0, 0, 5},
        {-5, 0, 10, 10, 0, 0, 10, 10},
        {10, 20, 30, 40, 10, 20, 30, 40},
        {0, 99, 5, 5, 0, 99, 5, 1},
    };
    for (const Case& c : cases)
    {
        const ImageReference clip = image.ClipImage(c.x, c.y, c.w, c.h);
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.ow, clip.GetWidth());
        EXPECT_EQ(c.oh, clip.GetHeight());
        EXPECT_EQ(image.GetRowBytes(), clip.GetRowBytes());
        // A clip points into the parent's memory and keeps its stride, so its first pixel lies x ×
        // 3 bytes into row y. An empty clip loses the pointer but still reports the parent's row
        // length.
        if (c.ow > 0 && c.oh > 0)
            EXPECT_EQ(image.GetImageData() + c.ox * 3 + c.oy * image.GetRowBytes(), clip.GetImageData());
        else
            EXPECT_EQ(nullptr, clip.GetImageData());
    }
    // Clipping a reference without pixels gives zero size and zero stride; only the format is
    // carried over.
    const ImageReference none = ImageReference(4, 4, 16, kTexFormatDXT5, nullptr).ClipImage(0, 0, 2, 2);
    EXPECT_EQ(0, none.GetWidth());
    EXPECT_EQ(0, none.GetRowBytes());
    EXPECT_EQ(kTexFormatDXT5, none.GetFormat());
}

TEST(RectInt, ClampIsATrueIntersection)
{
    struct Case { RectInt rect, bounds, expected; };
    // The right and bottom edges stay put when the start moves: -5 with width 10 ends at 5, so the
    // result is 0 with width 5. A rectangle wholly outside keeps its x of 120 and gets width 0,
    // where ClipImage would move x to 100.
    const Case cases[] = {
        {{-5, 0, 10, 10}, {0, 0, 100, 100}, {0, 0, 5, 10}},
        {{90, 95, 20, 20}, {0, 0, 100, 100}, {90, 95, 10, 5}},
        {{120, 0, 5, 5}, {0, 0, 100, 100}, {120, 0, 0, 5}},
        {{10, 10, 5, 5}, {0, 0, 100, 100}, {10, 10, 5, 5}},
    };
    for (const Case& c : cases)
    {
        RectInt r = c.rect;
        r.Clamp(c.bounds);
        EXPECT_EQ(c.expected, r) << c.rect.x << "," << c.rect.y;
    }
}

TEST(ImageReference, FlipImageY)
{
    for (int format : {kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGBAHalf,
                       kTexFormatRGBFloat, kTexFormatARGBFloat})
    {
        // Odd heights have a middle row that must stay in place, and height 1 must come out
        // unchanged.
        for (int height : {1, 2, 3, 4})
        {
            Image image(3, height, format);
            Fill(image, uint8_t(height));
            const std::vector<uint8_t> before = Bytes(image);
            image.FlipImageY();
            const size_t row = size_t(image.GetRowBytes());
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(0, std::memcmp(image.GetRowPtr(y), before.data() + (height - 1 - y) * row, row))
                    << format << " " << height << " " << y;
        }
    }
    // YUY2 has no layout of its own: flip and clear leave it alone.
    Image yuy2(3, 2, kTexFormatYUY2);
    Fill(yuy2, 3);
    const std::vector<uint8_t> before = Bytes(yuy2);
    yuy2.FlipImageY();
    yuy2.ClearImage(ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(before, Bytes(yuy2));
}

TEST(ImageReference, ClearImage)
{
    struct Case { int format; ColorRGBA32 colour; int channels; std::vector<uint8_t> before, after; };
    // The channel argument is a mask: 1 writes colour, 2 writes alpha, 3 both. Packed formats keep
    // the high bits of each channel: 255, 128, 7 in RGB565 become 31, 32, 0, which is 0xFC00,
    // stored low byte first as 00 FC. In ARGB4444, 0x3F becomes 3 and 0xAB becomes A. Alpha8 has
    // no colour, so mask 1 leaves it as it was.
    const Case cases[] = {
        {kTexFormatRGB565, {255, 128, 7, 0}, 1, {0x12, 0x34}, {0x00, 0xFC}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, 3, {9, 9, 9, 9}, {1, 2, 3, 4}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, 1, {9, 9, 9, 9}, {1, 2, 3, 9}},
        {kTexFormatARGB32, {1, 2, 3, 4}, 2, {9, 9, 9, 9}, {4, 9, 9, 9}},
        {kTexFormatBGR24, {1, 2, 3, 4}, 3, {9, 9, 9}, {3, 2, 1}},
        {kTexFormatARGB4444, {0xF0, 0x80, 0x3F, 0xAB}, 3, {0, 0}, {0x83, 0xAF}},
        {kTexFormatAlpha8, {1, 2, 3, 0x77}, 1, {5}, {5}},
        {kTexFormatAlpha8, {1, 2, 3, 0x77}, 2, {5}, {0x77}},
        {kTexFormatABGR32, {1, 2, 3, 4}, 3, {0, 0, 0, 0}, {4, 3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        Image image(2, 3, c.format);
        for (int i = 0; i < 6; ++i)
            std::memcpy(image.GetImageData() + i * c.before.size(), c.before.data(), c.before.size());
        image.ClearImage(c.colour, c.channels);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(0, std::memcmp(image.GetImageData() + i * c.after.size(), c.after.data(), c.after.size()))
                << c.format << " channels " << c.channels;
    }
    LogEntryRecorder log;
    Image floats(2, 2, kTexFormatRFloat);
    std::memset(floats.GetImageData(), 0x42, 16);
    // Float formats are refused with one log entry, and the pixels keep their old bytes.
    floats.ClearImage(ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(16, 0x42), Bytes(floats));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Clearing float images not supported in player", log.Entries()[0].first);
}

TEST(ImageReference, ExtendEdgesAndUnpackNormalMap)
{
    Image image(4, 3, kTexFormatAlpha8);
    const uint8_t content[] = {1, 2, 3, 4};  // 2 × 2 content at the bottom left
    std::memset(image.GetImageData(), 0, 12);
    image.GetRowPtr(0)[0] = content[0];
    image.GetRowPtr(0)[1] = content[1];
    image.GetRowPtr(1)[0] = content[2];
    image.GetRowPtr(1)[1] = content[3];
    // The last content column is repeated to the right and the last content row upwards. The
    // corner takes the already extended value: row 1 becomes 3 4 4 4, and row 2 repeats it.
    image.ExtendEdges(2, 2);
    const std::vector<uint8_t> expected = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(expected, Bytes(image));

    Image normals(2, 1, kTexFormatRGBA32);
    const uint8_t packed[] = {0, 128, 0, 255, 9, 128, 9, 128};
    std::memcpy(normals.GetImageData(), packed, 8);
    // X is read from alpha and y from green; the 9s in red and blue have no influence. The result
    // holds x in red, y in green, the rebuilt z in blue and 255 in alpha.
    normals.UnpackNormalMap();
    // x = 1, y ≈ 0: z² < 0 gives 255. x = y = 1/255: z × 255 = 254.996, truncated.
    const std::vector<uint8_t> unpacked = {255, 128, 255, 255, 128, 128, 254, 255};
    EXPECT_EQ(unpacked, Bytes(normals));
}

TEST(ImageBlit, BlitImageAtClipsOnAllSides)
{
    Image destination(4, 3, kTexFormatAlpha8);
    Image source(3, 2, kTexFormatAlpha8);
    for (int i = 0; i < 6; ++i)
        source.GetImageData()[i] = uint8_t(10 + i);  // rows {10 11 12} {13 14 15}
    struct Case { int x, y; std::vector<uint8_t> expected; };
    // Source pixels that fall outside are dropped and the rest keep their relative place. At x =
    // -2 only the third column, 12 and 15, lands in column 0; at y = -1 the second source row
    // lands in row 0; x = 4 is just past the last column, so nothing is written.
    const Case cases[] = {
        {-2, 0, {12, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0}},
        {2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 11}},
        {0, -1, {13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {4, 0, std::vector<uint8_t>(12, 0)},
    };
    for (const Case& c : cases)
    {
        std::memset(destination.GetImageData(), 0, 12);
        BlitImageAt(destination, c.x, c.y, source);
        EXPECT_EQ(c.expected, Bytes(destination)) << c.x << "," << c.y;
    }
    // With conversion: RGB24 into RGBA32.
    Image rgb(1, 1, kTexFormatRGB24);
    rgb.GetImageData()[0] = 1, rgb.GetImageData()[1] = 2, rgb.GetImageData()[2] = 3;
    Image rgba(2, 1, kTexFormatRGBA32);
    std::memset(rgba.GetImageData(), 0, 8);
    // Pixel 0 must stay zero, and the alpha that RGB24 lacks is filled with 255.
    BlitImageAt(rgba, 1, 0, rgb);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 255}), Bytes(rgba));
}

TEST(ImageBlit, BlitImageTakesTheDestinationFirst)
{
    Image a(2, 2, kTexFormatRGBA32), b(2, 2, kTexFormatRGBA32);
    Fill(a, 1);
    Fill(b, 100);
    BlitImage(a, b, ImageReference::kBlitCopy);
    EXPECT_EQ(Bytes(b), Bytes(a));
    Fill(a, 1);
    const std::vector<uint8_t> before = Bytes(a);
    // Values outside the known blit modes must leave the destination untouched.
    BlitImage(a, b, 4);
    BlitImage(a, b, -1);
    EXPECT_EQ(before, Bytes(a));
}

TEST(ImageBlit, ConvertImagePixels)
{
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t argb[8] = {};
    ConvertImagePixels(rgba, kTexFormatRGBA32, argb, kTexFormatARGB32, 2);
    EXPECT_EQ(0, std::memcmp(argb, (const uint8_t[]){4, 1, 2, 3, 8, 5, 6, 7}, 8));
    uint8_t copy[8] = {};
    ConvertImagePixels(rgba, kTexFormatRGBA32, copy, kTexFormatRGBA32, 2);
    EXPECT_EQ(0, std::memcmp(copy, rgba, 8));
    // Source and destination are the same buffer, which must come through unchanged.
    ConvertImagePixels(copy, kTexFormatRGBA32, copy, kTexFormatRGBA32, 2);
    EXPECT_EQ(0, std::memcmp(copy, rgba, 8));
}

TEST(BlockData, PadCompressedImageAndExpandDXT1)
{
    // 2 × 1 DXT1 blocks into a 3 × 2 block area.
    std::vector<uint8_t> source(16);
    for (int i = 0; i < 16; ++i)
        source[i] = uint8_t(i + 1);
    std::vector<uint8_t> padded(48, 0xEE);
    // 8 × 4 pixels are 2 × 1 blocks of 8 bytes, and 12 × 8 are 3 × 2 blocks, or 48 bytes. The
    // source fills the first 16 bytes; the last argument decides whether the remaining blocks are
    // zeroed or keep their 0xEE.
    PadCompressedImage(kTexFormatDXT1, source.data(), 8, 4, padded.data(), 12, 8, true);
    std::vector<uint8_t> expected(48, 0);
    std::copy(source.begin(), source.end(), expected.begin());
    EXPECT_EQ(expected, padded);
    std::fill(padded.begin(), padded.end(), 0xEE);
    PadCompressedImage(kTexFormatDXT1, source.data(), 8, 4, padded.data(), 12, 8, false);
    EXPECT_EQ(0xEE, padded[16]);
    EXPECT_EQ(source[15], padded[15]);
    // ASTC 6×6: 7 × 7 pixels are 2 × 2 blocks of 16 bytes.
    std::vector<uint8_t> astc(64, 3), astcOut(9 * 16, 0xEE);
    // Block counts round up: 13 pixels need 3 blocks, so a destination row is 48 bytes. Bytes 0 to
    // 31 come from the source, 32 to 47 are padding, and the second source row starts at 48.
    PadCompressedImage(kTexFormatASTC_RGB_6x6, astc.data(), 7, 7, astcOut.data(), 13, 13, true);
    EXPECT_EQ(3, astcOut[31]);
    EXPECT_EQ(0, astcOut[32]);
    EXPECT_EQ(3, astcOut[48]);
    EXPECT_EQ(0, astcOut[8 * 16]);

    std::vector<uint8_t> dxt5(2 * 16 * 2, 0xEE);
    // A width of 5 rounds up to two blocks. Each 8-byte block grows to 16: eight 0xFF bytes of
    // alpha, then the colour block unchanged. Byte 32 lies past the second block and must not be
    // touched.
    ExpandDXT1ToDXT5(source.data(), 5, 4, dxt5.data(), 8);
    for (int b = 0; b < 2; ++b)
    {
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(0xFF, dxt5[b * 16 + i]);
        EXPECT_EQ(0, std::memcmp(dxt5.data() + b * 16 + 8, source.data() + b * 8, 8));
    }
    EXPECT_EQ(0xEE, dxt5[32]);
}

TEST(MipMaps, GenerateMipMaps)
{
    // 2 × 2 RGBA32: one level, each channel the average of the two row averages.
    std::vector<uint8_t> data(16 + 4, 0);
    const uint8_t level0[16] = {10, 0, 255, 1, 21, 3, 0, 2, 30, 7, 100, 3, 41, 9, 1, 4};
    std::memcpy(data.data(), level0, 16);
    // Levels are written directly behind level 0 in the same buffer, so the caller must have made
    // room for them; here that is one extra pixel.
    GenerateMipMaps(data.data(), 2, 2, 1, kTexFormatRGBA32);
    for (int c = 0; c < 4; ++c)
    {
        // Each division truncates, so the order matters. Channel 2 gives (255 + 0) / 2 = 127 and
        // (100 + 1) / 2 = 50, then 177 / 2 = 88, whereas dividing the sum 356 by 4 would give 89.
        const int expected = ((level0[c] + level0[4 + c]) / 2 + (level0[8 + c] + level0[12 + c]) / 2) / 2;
        EXPECT_EQ(expected, data[16 + c]) << c;
    }
    // A 4 × 2 × 4 RGBA32 volume: slices 0 and 1 average into slice 0 of level 1, 2 and 3 into slice 1.
    const int w = 4, h = 2, d = 4;
    // Depth halves along with width and height: 32 + 4 + 1 = 37 pixels over three levels. A level
    // 1 slice is 2 × 1, so its second slice starts at pixel 2 and level 2 at pixel 4.
    std::vector<uint8_t> volume(4 * (w * h * d + 2 * 1 * 2 + 1 * 1 * 1), 0xCD);
    for (int s = 0; s < d; ++s)
        std::memset(volume.data() + s * w * h * 4, 10 * (s + 1), w * h * 4);
    GenerateMipMaps(volume.data(), w, h, d, kTexFormatRGBA32);
    const uint8_t* level1 = volume.data() + w * h * d * 4;
    EXPECT_EQ(15, level1[0]);
    EXPECT_EQ(35, level1[2 * 4]);
    EXPECT_EQ(25, level1[4 * 4]);  // 1 × 1 × 1: (15 + 35) / 2
    // Float slices average exactly, half slices through the truncating conversion.
    std::vector<float> floats(2 * 2 * 2 + 1, 0.0f);
    floats[0] = floats[1] = 1.0f;
    floats[2] = floats[3] = 2.0f;
    // The width is already 1 and stays 1, while height and depth halve. The single level 1 value
    // follows the four source floats, at index 4.
    GenerateMipMaps(reinterpret_cast<uint8_t*>(floats.data()), 1, 2, 2, kTexFormatRFloat);
    EXPECT_FLOAT_EQ(1.5f, floats[4]);
    // Formats that are not image formats produce nothing.
    std::vector<uint8_t> blocks(16, 7);
    GenerateMipMaps(blocks.data(), 8, 8, 1, kTexFormatDXT1);
    EXPECT_EQ(std::vector<uint8_t>(16, 7), blocks);
}
}  // namespace
