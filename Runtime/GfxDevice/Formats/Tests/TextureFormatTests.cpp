/*
 * Checks the format facts, channel layouts, render-texture predicates and image size arithmetic
 * against literal numbers. The main table has one row per assigned format value; a sweep over a
 * wider range of integers looks each value up there and expects neutral answers where no row
 * exists. The other tests hold separate cases for layouts, mip chains and sizes beyond 32 bits.
 * They share nothing but constant data, so their order does not matter. A changed row in
 * TextureFormat.cpp needs the same change here.
 */
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// These bits serve only the table below. Each is compared with the answer of a predicate, so the
// numbers need not match FormatFlags, which TextureFormat.cpp keeps in an unnamed namespace.
enum : unsigned
{
    C = 1,   // compressed
    A = 2,   // alpha
    H = 4,   // half
    F = 8,   // float
    V = 16,  // valid texture format
    I = 32   // image format
};

struct FormatRow
{
    // bytes is 0 where the table gives no whole-byte pixel size, yet an image can still have one:
    // 10 at 5×5 takes 2 × 2 blocks of 8 bytes, 32 in all, and 34 takes 25 pixels of 4 bits,
    // rounded up to 13.
    int bytes, block, multiple;
    unsigned flags;
    size_t size1x1, size5x5, size6x6;
};

// Every assigned value with its facts and its image sizes at 1×1, 5×5 and 6×6.
const std::map<int, FormatRow> kFormats = {
    {1, {1, 1, 1, A | V | I, 1, 25, 36}},
    {2, {2, 1, 1, A | V | I, 2, 50, 72}},
    {3, {3, 1, 1, V | I, 3, 75, 108}},
    {4, {4, 1, 1, A | V | I, 4, 100, 144}},
    {5, {4, 1, 1, A | V | I, 4, 100, 144}},
    {6, {16, 1, 1, A | F | V | I, 16, 400, 576}},
    {7, {2, 1, 1, V | I, 2, 50, 72}},
    {8, {3, 1, 1, V | I, 3, 75, 108}},
    {9, {2, 1, 1, A | V, 2, 50, 72}},
    {10, {0, 4, 4, C | V, 8, 32, 32}},
    {11, {0, 4, 4, C | A | V, 16, 64, 64}},
    {12, {0, 4, 4, C | A | V, 16, 64, 64}},
    {13, {2, 1, 1, A | V | I, 2, 50, 72}},
    {14, {4, 1, 1, A | V | I, 4, 100, 144}},
    {15, {2, 1, 1, H | V | I, 2, 50, 72}},
    {16, {4, 1, 1, H | V | I, 4, 100, 144}},
    {17, {8, 1, 1, A | H | V | I, 8, 200, 288}},
    {18, {4, 1, 1, F | V | I, 4, 100, 144}},
    {19, {8, 1, 1, F | V | I, 8, 200, 288}},
    {20, {16, 1, 1, A | F | V | I, 16, 400, 576}},
    {21, {2, 1, 1, V | I, 2, 50, 72}},
    {22, {0, 1, 1, V, 0, 0, 0}},
    {23, {12, 1, 1, F | I, 12, 300, 432}},
    {28, {0, 4, 1, C | V, 0, 0, 0}},
    {29, {0, 4, 1, C | A | V, 0, 0, 0}},
    {30, {0, 1, 16, C | V, 32, 32, 32}},
    {31, {0, 1, 16, C | A | V, 32, 32, 32}},
    {32, {0, 1, 8, C | V, 32, 32, 32}},
    {33, {0, 1, 8, C | A | V, 32, 32, 32}},
    {34, {0, 4, 4, C | V, 8, 13, 18}},
    {35, {0, 4, 4, C | V, 8, 32, 32}},
    {36, {0, 4, 4, C | A | V, 16, 64, 64}},
    {41, {0, 4, 4, C | V, 8, 13, 18}},
    {42, {0, 4, 4, C | V, 8, 13, 18}},
    {43, {0, 4, 4, C | V, 16, 25, 36}},
    {44, {0, 4, 4, C | V, 16, 25, 36}},
    {45, {0, 4, 4, C | V, 8, 13, 18}},
    {46, {0, 4, 4, C | A | V, 8, 13, 18}},
    {47, {0, 4, 4, C | A | V, 16, 25, 36}},
    {48, {0, 1, 1, C | V, 16, 64, 64}},
    {49, {0, 1, 1, C | V, 16, 16, 64}},
    {50, {0, 1, 1, C | V, 16, 16, 16}},
    {51, {0, 1, 1, C | V, 16, 16, 16}},
    {52, {0, 1, 1, C | V, 16, 16, 16}},
    {53, {0, 1, 1, C | V, 16, 16, 16}},
    {54, {0, 1, 1, C | A | V, 16, 64, 64}},
    {55, {0, 1, 1, C | A | V, 16, 16, 64}},
    {56, {0, 1, 1, C | A | V, 16, 16, 16}},
    {57, {0, 1, 1, C | A | V, 16, 16, 16}},
    {58, {0, 1, 1, C | A | V, 16, 16, 16}},
    {59, {0, 1, 1, C | A | V, 16, 16, 16}},
    {60, {0, 1, 8, V, 8, 13, 18}},
    {61, {0, 1, 8, A | V, 16, 25, 36}},
    {1000, {4, 1, 1, A | I, 4, 100, 144}},
};

TEST(TextureFormat, EveryValueHasTheFactsOfTheTable)
{
    // The sweep takes in negative values, the gaps 24-27 and 37-40, the first values past 61 and
    // both neighbours of 1000.
    for (int format = -3; format <= 1002; ++format)
    {
        if (format > 70 && format < 998)
            continue;
        const auto found = kFormats.find(format);
        // A value without a row must read as unassigned: no bytes and no flags, but block and
        // multiple 1 rather than 0, so that dividing by them stays defined.
        const FormatRow row = found != kFormats.end() ? found->second : FormatRow{0, 1, 1, 0, 0, 0, 0};
        SCOPED_TRACE(format);
        EXPECT_EQ(row.bytes, GetBytesFromTextureFormat(format));
        EXPECT_EQ(row.block, GetTextureFormatBlockSize(format));
        EXPECT_EQ(row.multiple, GetTextureFormatSizeMultiple(format));
        EXPECT_EQ((row.flags & C) != 0, IsCompressedTextureFormat(format));
        EXPECT_EQ((row.flags & A) != 0, HasAlphaTextureFormat(format));
        EXPECT_EQ((row.flags & H) != 0, IsHalfTextureFormat(format));
        EXPECT_EQ((row.flags & F) != 0, IsFloatTextureFormat(format));
        EXPECT_EQ((row.flags & V) != 0, IsValidTextureFormat(format));
        EXPECT_EQ((row.flags & I) != 0, IsImageFormat(format));
        EXPECT_EQ(row.size1x1, CalculateImageSize(1, 1, format));
        EXPECT_EQ(row.size5x5, CalculateImageSize(5, 5, format));
        EXPECT_EQ(row.size6x6, CalculateImageSize(6, 6, format));
        // A zero or negative side gives 0 bytes whatever the format, even when the other side is
        // 5.
        EXPECT_EQ(0u, CalculateImageSize(0, 5, format));
        EXPECT_EQ(0u, CalculateImageSize(5, -1, format));
        // 60 and 61 lack C and still expect 0 here, because their bytes entry is 0.
        EXPECT_EQ((row.flags & C) ? 0 : row.bytes, GetImageDataPaddingBytes(format));
        EXPECT_EQ(7 * row.bytes, GetRowBytesFromWidthAndFormat(7, format));
        // The descriptor's size is the format's own for every image format but YUY2.
        if ((row.flags & I) && format != kTexFormatYUY2)
        {
            // YUY2 takes 2 bytes per pixel but falls back to the RGBA32 descriptor, which says 4,
            // so it would fail this comparison.
            EXPECT_EQ(row.bytes, GetPixelFormatDescriptor(format).bytesPerPixel);
        }
    }
}

TEST(TextureFormat, DescriptorsGiveTheChannelLayouts)
{
    struct Channel { int bits, shift; uint32_t mask; };
    struct Layout { int format; int kind; int bytes; Channel a, r, g, b; };  // kind 0 integer, 1 float, 2 half
    const Channel none = {0, 0, 0};
    // Channels stand in the order a, r, g, b, whatever order the format's name suggests. In 7, red
    // has 5 bits at shift 11, so its mask is 0x1f << 11 = 0xf800.
    const Layout layouts[] = {
        {1, 0, 1, {8, 0, 0xff}, none, none, none},
        {2, 0, 2, {4, 12, 0xf000}, {4, 8, 0x0f00}, {4, 4, 0x00f0}, {4, 0, 0x000f}},
        {3, 0, 3, none, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}},
        {4, 0, 4, {8, 24, 0xff000000}, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}},
        {5, 0, 4, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}, {8, 24, 0xff000000}},
        {6, 1, 16, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}, {1, 3, 8}},
        {7, 0, 2, none, {5, 11, 0xf800}, {6, 5, 0x07e0}, {5, 0, 0x001f}},
        {8, 0, 3, none, {8, 16, 0xff0000}, {8, 8, 0xff00}, {8, 0, 0xff}},
        {13, 0, 2, {4, 0, 0x000f}, {4, 12, 0xf000}, {4, 8, 0x0f00}, {4, 4, 0x00f0}},
        {14, 0, 4, {8, 24, 0xff000000}, {8, 16, 0xff0000}, {8, 8, 0xff00}, {8, 0, 0xff}},
        {15, 2, 2, none, {1, 0, 1}, none, none},
        {16, 2, 4, none, {1, 0, 1}, {1, 1, 2}, none},
        {17, 2, 8, {1, 3, 8}, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}},
        {18, 1, 4, none, {1, 0, 1}, none, none},
        {19, 1, 8, none, {1, 0, 1}, {1, 1, 2}, none},
        {20, 1, 16, {1, 3, 8}, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}},
        {23, 1, 12, none, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}},
        {1000, 0, 4, {8, 0, 0xff}, {8, 24, 0xff000000}, {8, 16, 0xff0000}, {8, 8, 0xff00}},
        // Everything else reads as RGBA32.
        {0, 0, 4, {8, 24, 0xff000000}, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}},
        {9, 0, 4, {8, 24, 0xff000000}, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}},
        {21, 0, 4, {8, 24, 0xff000000}, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}},
        {12, 0, 4, {8, 24, 0xff000000}, {8, 0, 0xff}, {8, 8, 0xff00}, {8, 16, 0xff0000}},
    };
    auto same = [](const PixelFormatChannel& actual, const Channel& expected) {
        return actual.bits == expected.bits && actual.shift == expected.shift && actual.mask == expected.mask;
    };
    for (const Layout& l : layouts)
    {
        const PixelFormatDescriptor& d = GetPixelFormatDescriptor(l.format);
        SCOPED_TRACE(l.format);
        // As kind holds a single value, these three checks together demand that exactly one of the
        // flags is set.
        EXPECT_EQ(l.kind == 0, d.isInteger != 0);
        EXPECT_EQ(l.kind == 1, d.isFloat != 0);
        EXPECT_EQ(l.kind == 2, d.isHalf != 0);
        EXPECT_EQ(l.bytes, d.bytesPerPixel);
        // None of the layouts has an l channel, so it must be all zero for each row.
        EXPECT_TRUE(same(d.l, none));
        EXPECT_TRUE(same(d.a, l.a));
        EXPECT_TRUE(same(d.r, l.r));
        EXPECT_TRUE(same(d.g, l.g));
        EXPECT_TRUE(same(d.b, l.b));
    }
}

TEST(TextureFormat, RenderTextureFormatPredicates)
{
    // The range goes past the codes named below on both sides, so -1, 0 and 16 to 29 are shown to
    // belong to none of the sets.
    for (int f = -1; f < 30; ++f)
    {
        EXPECT_EQ(f == 1 || f == 3, IsDepthRenderTextureFormat(f)) << f;
        // The depth codes 1 and 3 count as half formats too; the float set overlaps neither of the
        // others.
        EXPECT_EQ(f == 1 || f == 2 || f == 3 || f == 13 || f == 15, IsHalfRenderTextureFormat(f)) << f;
        EXPECT_EQ(f == 11 || f == 12 || f == 14, IsFloatRenderTextureFormat(f)) << f;
    }
}

TEST(ImageSize, MipChains)
{
    EXPECT_EQ(1, CalculateMipMapCount3D(1, 1, 1));
    // The largest side decides the count: 256 halves down to 1 in 9 levels, and the side of 64
    // stays at 1 once it gets there.
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 64, 1));
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
    // Halving rounds down: 5, 2, 1 makes 3 levels.
    EXPECT_EQ(3, CalculateMipMapCount3D(5, 3, 1));
    // Depth counts like the other sides: 16, 8, 4, 2, 1.
    EXPECT_EQ(5, CalculateMipMapCount3D(1, 1, 16));
    // Levels of 4×1, 2×1 and 1×1 at 4 bytes per pixel: 16 + 8 + 4 = 28.
    EXPECT_EQ(28u, CalculateImageMipMapSize(4, 1, kTexFormatRGBA32, 3));
    EXPECT_EQ(0u, CalculateImageMipMapSize(4, 1, kTexFormatRGBA32, 0));
    EXPECT_EQ(0u, CalculateImageMipMapSize(0, 1, kTexFormatRGBA32, 3));
    // The full DXT5 chain of 256 × 256: 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 × 3.
    EXPECT_EQ(87408u, CalculateFullMipMapSize(256, 256, kTexFormatDXT5));
    EXPECT_EQ(CalculateImageSize(64, 16, kTexFormatDXT1), CalculateMipLevelSize(256, 64, kTexFormatDXT1, 2));
    // A level past the end of the chain is sized as 1×1, which in DXT1 still costs one whole block
    // of 8 bytes.
    EXPECT_EQ(8u, CalculateMipLevelSize(256, 64, kTexFormatDXT1, 20));
    EXPECT_EQ(0u, CalculateFullMipMapSize(64, 64, kTexFormatDXT1Crunched));
    // 10 and 4 are not ASTC formats; they pin the answer for other values to 4, the same as for 48
    // and 54.
    for (int f : {49, 50, 51, 52, 53, 55, 56, 57, 58, 59, 48, 54, 10, 4})
    {
        const int n = (f == 49 || f == 55) ? 5 : (f == 50 || f == 56) ? 6 : (f == 51 || f == 57) ? 8
                    : (f == 52 || f == 58) ? 10 : (f == 53 || f == 59) ? 12 : 4;
        EXPECT_EQ(n, GetASTCBlockSize(f)) << f;
    }
}

TEST(ImageSize, LargeSizesDoNotWrap)
{
    // 40000 × 40000 RGBAFloat is 25.6 GB: computed in 64 bits instead of wrapping.
    EXPECT_EQ(uint64_t(40000) * 40000 * 16, CalculateImageSize(40000, 40000, kTexFormatRGBAFloat));
    // The pixel count here is 2^32, which would become 0 in 32 bits, although the result of 2^31
    // bytes would fit.
    EXPECT_EQ(uint64_t(65536) * 65536 / 2, CalculateImageSize(65536, 65536, kTexFormatDXT1));
    // The base level alone is 2^16 × 2^16 × 16 = 2^36 bytes, so the strict comparison also
    // requires the smaller levels to be added.
    EXPECT_GT(CalculateFullMipMapSize(65536, 65536, kTexFormatARGBFloat), uint64_t(1) << 36);
}
}  // namespace
