/*
 * Checks the pixel engine through BlitImage, ConvertImagePixels and the half, RGBM and decode
 * functions called directly. Expected results come from three kinds of source: a slow reference
 * conversion built from the format descriptors, hashes of an independent scaling model, and small
 * cases worked out by hand. Buffers are often filled with a marker byte first, so that missing or
 * stray writes show up. Random input comes from generators with fixed seeds, so a failing case
 * comes back on the next run.
 */
#include "GfxDevice/Formats/ImageConversion.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Data/ImageScalingGoldens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Has to list the same formats as IsIntegerConversionFormat; a format added only there would not
// be covered by the pair test below.
const int kIntegerSet[] = {kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24,   kTexFormatARGB4444, kTexFormatARGB32,
                           kTexFormatBGR24,  kTexFormatABGR32, kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRGBA32};

// The reference conversion, read from the descriptors: widen every channel to 8 bits by bit
// replication (missing alpha 255, missing colour 0), then keep the destination's top bits.
uint8_t Widen(uint32_t value, int bits)
{
    // Replication maps the largest field value to 255 and zero to 0 at every width. With 5 bits,
    // 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
    switch (bits)
    {
        case 4: return uint8_t(value * 17);
        case 5: return uint8_t((value << 3) | (value >> 2));
        case 6: return uint8_t((value << 2) | (value >> 4));
        default: return uint8_t(value);
    }
}

std::vector<uint8_t> ReferenceConvert(const uint8_t* in, int from, int to)
{
    const PixelFormatDescriptor& s = GetPixelFormatDescriptor(from);
    const PixelFormatDescriptor& d = GetPixelFormatDescriptor(to);
    uint32_t word = 0;
    // Building the word byte by byte, lowest first, makes the descriptor masks apply in the same
    // way whatever the host's byte order.
    for (int i = 0; i < s.bytesPerPixel; ++i)
        word |= uint32_t(in[i]) << (8 * i);
    // Alpha stands first in both tables, which is why channel 0 gets 255 below when the source
    // lacks it.
    const PixelFormatChannel* sc[4] = {&s.a, &s.r, &s.g, &s.b};
    const PixelFormatChannel* dc[4] = {&d.a, &d.r, &d.g, &d.b};
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        const uint8_t v = sc[c]->mask ? Widen((word & sc[c]->mask) >> sc[c]->shift, sc[c]->bits) : (c == 0 ? 255 : 0);
        // Narrowing truncates instead of rounding: 0x7F kept to 4 bits is 7, not 8.
        if (dc[c]->mask)
            out |= (uint32_t(v >> (8 - dc[c]->bits)) << dc[c]->shift) & dc[c]->mask;
    }
    std::vector<uint8_t> bytes(d.bytesPerPixel);
    for (int i = 0; i < d.bytesPerPixel; ++i)
        bytes[i] = uint8_t(out >> (8 * i));
    return bytes;
}

TEST(PixelConversion, EveryIntegerPairMatchesTheReference)
{
    std::mt19937 random(1234);
    // A width of 37 is no multiple of 4, 8 or 16, so a converter that works in blocks also has to
    // get its leftover pixels right.
    const int width = 37, height = 3;
    for (int from : kIntegerSet)
        for (int to : kIntegerSet)
        {
            Image source(width, height, from), destination(width, height, to);
            for (int i = 0; i < source.GetRowBytes() * height; ++i)
                source.GetImageData()[i] = uint8_t(random());
            BlitImage(destination, source, ImageReference::kBlitCopy);
            int mismatches = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // Pixels are addressed through GetRowPtr on both sides, so row padding is
                    // never compared.
                    const std::vector<uint8_t> expected =
                        ReferenceConvert(source.GetRowPtr(y) + x * GetBytesFromTextureFormat(from), from, to);
                    mismatches += std::memcmp(expected.data(), destination.GetRowPtr(y) + x * expected.size(),
                                              expected.size()) != 0;
                }
            // One expectation per format pair keeps a broken converter to a single failure instead
            // of up to 111.
            EXPECT_EQ(0, mismatches) << from << " -> " << to;
        }
}

template<size_t N>
std::vector<uint8_t> Convert(int from, int to, const uint8_t (&pixel)[N])
{
    // The 0xCD fill makes a byte the converter fails to write differ from the expected values used
    // here.
    std::vector<uint8_t> out(GetBytesFromTextureFormat(to), 0xCD);
    ConvertImagePixels(pixel, from, out.data(), to, 1);
    return out;
}

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST(PixelConversion, EdgeCases)
{
    // 0xF800 holds red 31 and nothing else; red widens to 255 and the missing alpha is filled with
    // 255. ARGB32 keeps alpha in its first byte.
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 0, 0}), Convert(kTexFormatRGB565, kTexFormatARGB32, (const uint8_t[]){0x00, 0xF8}));
    // The top four bits of A, R, G and B are 8, F, 7 and 0, giving the word 0x8F70, stored low
    // byte first.
    EXPECT_EQ((std::vector<uint8_t>{0x70, 0x8F}), Convert(kTexFormatARGB32, kTexFormatARGB4444, (const uint8_t[]){0x80, 0xFF, 0x7F, 0x01}));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0x40}), Convert(kTexFormatAlpha8, kTexFormatRGBA32, (const uint8_t[]){0x40}));
    const std::vector<uint8_t> half = FloatBytes({0.5f});
    uint8_t rfloat[4];
    std::memcpy(rfloat, half.data(), 4);
    // Going through float, the missing green and blue read as 1, while the integer route above
    // fills missing colour with 0. The red is 0.5 × 255 + 0.5 = 128.
    EXPECT_EQ((std::vector<uint8_t>{128, 255, 255, 255}), Convert(kTexFormatRFloat, kTexFormatRGBA32, rfloat));
    EXPECT_EQ(FloatBytes({1.0f, 0.0f}), Convert(kTexFormatRGBA32, kTexFormatRGFloat, (const uint8_t[]){255, 0, 0, 0}));
    // 0x3800 is the half 0.5 and 0x3C00 is 1, so the channels RHalf lacks are filled with 1 here
    // too.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x38, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C}),
              Convert(kTexFormatRHalf, kTexFormatRGBAHalf, (const uint8_t[]){0x00, 0x38}));
    // ARGBFloat stores alpha first; a byte becomes byte × the float nearest 1/255.
    const std::vector<uint8_t> argb = Convert(kTexFormatRGBA32, kTexFormatARGBFloat, (const uint8_t[]){51, 0, 255, 128});
    float values[4];
    std::memcpy(values, argb.data(), 16);
    const float step = 0.0039215688593685626983642578125f;
    EXPECT_EQ(128 * step, values[0]);
    EXPECT_EQ(51 * step, values[1]);
    EXPECT_EQ(0.0f, values[2]);
    // The product 255 × step rounds to exactly 1.0f, so full intensity survives although step lies
    // slightly above 1/255.
    EXPECT_EQ(255 * step, values[3]);
    // Floats clamp, scale, add a half and truncate; NaN reads as 0.
    const std::vector<uint8_t> rgba = FloatBytes({-1.0f, 2.0f, 0.25f, std::nanf("")});
    uint8_t rgbaFloat[16];
    std::memcpy(rgbaFloat, rgba.data(), 16);
    // 2.0 clamps to 1 and gives 255; 0.25 gives 63.75 + 0.5, cut to 64.
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 64, 0}), Convert(kTexFormatRGBAFloat, kTexFormatRGBA32, rgbaFloat));
    // The same pixel in ARGB32 order: the NaN alpha comes first as 0, followed by red, green and
    // blue.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 64}), Convert(kTexFormatRGBAFloat, kTexFormatARGB32, rgbaFloat));
}

TEST(PixelConversion, BlitsWithoutARouteLeaveTheDestinationUnchanged)
{
    const int noRoute[] = {kTexFormatYUY2};
    for (int other : noRoute)
        for (int format : {kTexFormatRGBA32, kTexFormatRFloat, kTexFormatAlpha8})
            for (int mode : {0, 1, 2, 3})
            {
                // The two sizes differ, so the scaling modes cannot take a same-size shortcut, and
                // each image has its own fill to tell a write in either direction.
                Image a(4, 4, other), b(3, 5, format);
                std::memset(a.GetImageData(), 0x3C, size_t(a.GetRowBytes()) * 4);
                std::memset(b.GetImageData(), 0x5A, size_t(b.GetRowBytes()) * 5);
                BlitImage(b, a, mode);
                for (int i = 0; i < b.GetRowBytes() * 5; ++i)
                    ASSERT_EQ(0x5A, b.GetImageData()[i]) << other << " into " << format << " mode " << mode;
                BlitImage(a, b, mode);
                for (int i = 0; i < a.GetRowBytes() * 4; ++i)
                    ASSERT_EQ(0x3C, a.GetImageData()[i]) << format << " into " << other << " mode " << mode;
            }
    // A same-format copy works for every image format, YUY2 too.
    Image y1(2, 2, kTexFormatYUY2), y2(2, 2, kTexFormatYUY2);
    std::memset(y1.GetImageData(), 7, 8);
    std::memset(y2.GetImageData(), 0, 8 + 16);
    BlitImage(y2, y1, ImageReference::kBlitCopy);
    // Two rows of two 2-byte pixels make 8 bytes, so byte 7 is the last one the copy has to reach
    // and byte 8 the first it must leave alone.
    EXPECT_EQ(7, y2.GetImageData()[7]);
    EXPECT_EQ(0, y2.GetImageData()[8]);
}

TEST(HalfFloat, RoundingConversion)
{
    struct Case { float value; uint16_t half; };
    // The cases sit on the borders of the format. 65504 is the largest finite half, and 65520 lies
    // midway to 65536, so it rounds up to infinity. 1 + 2^-11 is midway between 0x3C00 and 0x3C01
    // and goes up, where rounding to even would go down. 2^-24 is the smallest subnormal: half of
    // it, 2^-25, still rounds up to it, while 2^-26 becomes 0. Results that round to zero lose
    // their sign.
    const Case cases[] = {
        {1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {65520.0f, 0x7C00}, {1.0f + std::ldexp(1.0f, -11), 0x3C01},
        {-1e-10f, 0x0000}, {std::ldexp(1.0f, -24), 0x0001}, {-0.0f, 0x0000}, {0.0f, 0x0000},
        {-2.0f, 0xC000}, {INFINITY, 0x7C00}, {-INFINITY, 0xFC00}, {1e10f, 0x7C00},
        {std::ldexp(1.0f, -26), 0x0000}, {std::ldexp(1.0f, -25), 0x0001}, {std::ldexp(3.0f, -26), 0x0001}, {std::ldexp(1.0f, -14), 0x0400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.half, FloatToHalfRounded(c.value)) << c.value;
    // A NaN keeps its top payload bits; one whose payload lies only in the low bits stays a NaN.
    uint32_t bits = 0x7F800001;
    float nan;
    std::memcpy(&nan, &bits, 4);
    // Shifting this payload down to 10 bits leaves nothing, and 0x7C00 would be infinity; bit
    // 0x0200 is set to keep it a NaN.
    EXPECT_EQ(0x7E00, FloatToHalfRounded(nan));
    bits = 0xFFC00000;
    std::memcpy(&nan, &bits, 4);
    EXPECT_EQ(0xFE00, FloatToHalfRounded(nan));
}

TEST(HalfFloat, EveryExactTieRoundsAwayFromZeroAndTruncationDropsIt)
{
    // For every finite half h below the largest, the float halfway to the next half is a tie.
    int ties = 0;
    for (uint32_t h = 0; h < 0x7BFF; ++h)
    {
        for (uint32_t sign : {0u, 0x8000u})
        {
            // Adding 1 to the pattern before setting the sign gives the neighbour further from
            // zero for both signs, and it also steps correctly from one exponent to the next.
            const uint16_t low = uint16_t(h | sign), high = uint16_t((h + 1) | sign);
            const double mid = (double(HalfToFloat(low)) + double(HalfToFloat(high))) / 2.0;
            const float tie = float(mid);
            // A half has 11 significant bits and a midpoint needs 12, which a float holds exactly;
            // a rounded midpoint would no longer be a tie.
            ASSERT_EQ(double(tie), mid);
            if (tie == 0.0f)
                continue;
            // FloatToHalfRounded has to move a tie outwards, while FloatToHalf drops the extra
            // bit. For h = 0 the tie is 2^-25, between zero and the smallest subnormal.
            ASSERT_EQ(high, FloatToHalfRounded(tie)) << std::hex << h;
            ASSERT_EQ(low, FloatToHalf(tie)) << std::hex << h;
            ++ties;
        }
    }
    // The total of 63486, two signs for each of 31743 values, also proves that no tie was skipped
    // as zero.
    EXPECT_EQ(2 * 0x7BFF, ties);
    EXPECT_EQ(0x3C00, FloatToHalf(1.0f + std::ldexp(1.0f, -11)));
    // Unlike FloatToHalfRounded, the truncating conversion keeps the sign of negative zero.
    EXPECT_EQ(0x8000, FloatToHalf(-0.0f));
    EXPECT_EQ(0x0000, FloatToHalf(std::ldexp(1.0f, -25)));
}

TEST(HalfFloat, EveryPatternConvertsExactly)
{
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const uint32_t exponent = (h >> 10) & 31, mantissa = h & 0x3FF;
        const float sign = (h & 0x8000) ? -1.0f : 1.0f;
        const float value = HalfToFloat(uint16_t(h));
        if (exponent == 31)
        {
            if (mantissa == 0)
            {
                ASSERT_EQ(sign * INFINITY, value);
            }
            else
            {
                // A NaN never compares equal to itself, so its bits are compared: the sign moves
                // up 16 places and the 10-bit payload to the top of the 23-bit one.
                uint32_t bits;
                std::memcpy(&bits, &value, 4);
                ASSERT_EQ(((h & 0x8000u) << 16) | 0x7F800000u | (mantissa << 13), bits);
            }
            continue;
        }
        // Subnormals have no implied leading bit and count in steps of 2^-24. For 0x3C00 the other
        // branch gives 1024 × 2^(15 - 25) = 1.
        const float expected = exponent == 0 ? sign * std::ldexp(float(mantissa), -24)
                                              : sign * std::ldexp(float(1024 + mantissa), int(exponent) - 25);
        ASSERT_EQ(expected, value) << h;
        // Negative zero equals zero under the comparison above, so the sign needs its own check.
        ASSERT_EQ(std::signbit(expected), std::signbit(value)) << h;
        // Rounding back gives the pattern again (negative zero loses its sign).
        if (h != 0x8000)
        {
            ASSERT_EQ(h, FloatToHalfRounded(value)) << h;
        }
    }
}

// Source and destination share one format here and have rows without padding, so the results show
// the scaling rules apart from any format conversion.
std::vector<uint8_t> Scale(int format, int sw, int sh, const std::vector<uint8_t>& pixels, int dw, int dh, int mode)
{
    // Exact-size buffers: ASan reports any read past a row or the image.
    std::vector<uint8_t> source(pixels), destination(size_t(dw) * dh * GetBytesFromTextureFormat(format), 0xCD);
    const ImageReference s(sw, sh, sw * GetBytesFromTextureFormat(format), format, source.data());
    ImageReference d(dw, dh, dw * GetBytesFromTextureFormat(format), format, destination.data());
    BlitImage(d, s, mode);
    return destination;
}

TEST(ImageScaling, FiguresOfNearestAndBilinear)
{
    // The bytes fit a 16.16 step of 65536 / 3 = 21845 with 8-bit weights. The second pixel has
    // weight 85, and 255 × 85 / 256 truncates to 84; the last position is 65535, just short of the
    // second source pixel, hence 254 and not 255.
    EXPECT_EQ((std::vector<uint8_t>{0, 84, 169, 254}), Scale(kTexFormatAlpha8, 2, 1, {0, 255}, 4, 1, 2));
    // Nearest reads at pixel centres: (0 + 0.5) × 2 = 1 and (1 + 0.5) × 2 = 3 pick the values 20
    // and 40.
    EXPECT_EQ((std::vector<uint8_t>{20, 40}), Scale(kTexFormatAlpha8, 4, 1, {10, 20, 30, 40}, 2, 1, 1));
    // Shrinking by two averages 2 × 2 blocks (weights 128, truncating).
    EXPECT_EQ((std::vector<uint8_t>{12, 35}), Scale(kTexFormatAlpha8, 4, 2, {10, 15, 30, 40, 10, 15, 30, 40}, 2, 1, 2));
    // Mode 0 touches only the common top-left part: 4 × 4 into 2 × 8.
    std::vector<uint8_t> source(16);
    for (int i = 0; i < 16; ++i)
        source[i] = uint8_t(i + 1);
    std::vector<uint8_t> destination(16, 0);
    const ImageReference s(4, 4, 4, kTexFormatAlpha8, source.data());
    ImageReference d(2, 8, 2, kTexFormatAlpha8, destination.data());
    BlitImage(d, s, ImageReference::kBlitCopy);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 5, 6, 9, 10, 13, 14, 0, 0, 0, 0, 0, 0, 0, 0}), destination);
    // RGB565 and 4444 filter each field with their narrower weights.
    const std::vector<uint8_t> rgb565 = Scale(kTexFormatRGB565, 2, 1, {0x00, 0x00, 0xFF, 0xFF}, 3, 1, 2);
    // The middle pixel is 0x7BEF, whose fields are 15, 31 and 15: half of 31, 63 and 31 with the
    // fraction cut in each field separately.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0xEF, 0x7B, 0xFF, 0xFF}), rgb565);
}

// Every sampler between exact-size images of every size pair, through every format route and the
// three scaling modes: nothing is written past the destination or into the source (guard bytes on
// both sides of each stay as they were; the address sanitizer sees reads past them too).
TEST(ImageScaling, AllSamplersStayInsideExactSizeImages)
{
    std::mt19937 random(7);
    const int sizes[][2] = {{1, 1}, {2, 1}, {3, 5}, {7, 2}, {16, 16}, {5, 9}, {33, 1}, {1, 17}};
    const int formats[] = {kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatARGB4444, kTexFormatARGB32,
                           kTexFormatBGR24, kTexFormatRGBA32, kTexFormatRGBAHalf, kTexFormatRFloat, kTexFormatRGBFloat};
    const size_t kGuard = 64;
    int damaged = 0;
    for (int from : formats)
        for (int to : {int(kTexFormatRGBA32), int(kTexFormatRGB565), int(kTexFormatRGBAFloat), from})
            for (const auto& a : sizes)
                for (const auto& b : sizes)
                    for (int mode : {1, 2, 3})
                    {
                        const size_t sourceSize = size_t(a[0]) * a[1] * GetBytesFromTextureFormat(from);
                        const size_t destinationSize = size_t(b[0]) * b[1] * GetBytesFromTextureFormat(to);
                        std::vector<uint8_t> source(sourceSize + 2 * kGuard, 0xA5);
                        // With a top byte of at most 0x3F the sign is clear and the exponent is
                        // never all ones, for halves as well as floats.
                        for (size_t k = 0; k < sourceSize; ++k)
                            source[kGuard + k] = uint8_t(random() & 0x3F);  // finite halves and floats
                        const std::vector<uint8_t> sourceBefore = source;
                        std::vector<uint8_t> destination(destinationSize + 2 * kGuard, 0x5A);
                        const ImageReference s(a[0], a[1], a[0] * GetBytesFromTextureFormat(from), from, source.data() + kGuard);
                        ImageReference d(b[0], b[1], b[0] * GetBytesFromTextureFormat(to), to, destination.data() + kGuard);
                        BlitImage(d, s, mode);
                        // Only the guards and the source are checked, not the pixels, so the test
                        // also holds for RGBAHalf into RGBAHalf in mode 3, which has no working
                        // format and writes nothing.
                        bool intact = source == sourceBefore;
                        for (size_t k = 0; k < kGuard; ++k)
                            intact = intact && destination[k] == 0x5A && destination[kGuard + destinationSize + k] == 0x5A;
                        // Every damaged blit is counted, but only the first ten are described, so
                        // one broken sampler does not flood the output.
                        if (!intact && ++damaged <= 10)
                            ADD_FAILURE() << "format " << from << " " << a[0] << "x" << a[1] << " to format " << to << " " << b[0] << "x"
                                          << b[1] << " mode " << mode << " wrote outside its image";
                    }
    EXPECT_EQ(damaged, 0);
}

// Nearest (mode 1) and bilinear (mode 2) scaling between exact-size images of every size pair, for
// the 8-bit, 565, 4444 and float samplers, against the pixels of an independent numpy model of the
// scaling rules (Data/image_scaling_goldens.py, whose hashes Data/ImageScalingGoldens.h holds).
// The destination is exactly its size, so a sampler reading or writing past an image shows under
// the address sanitizer too.
TEST(ImageScaling, NearestAndBilinearEqualTheIndependentModel)
{
    auto fnv1a = [](const std::vector<uint8_t>& bytes) {
        // FNV-1a with its 32-bit starting value and prime; the multiplication is meant to wrap.
        // The stored hashes depend on this exact order of exclusive or first, then multiply.
        uint32_t h = 0x811C9DC5u;
        for (uint8_t b : bytes)
            h = (h ^ b) * 0x01000193u;
        return h;
    };
    int mismatches = 0;
    for (const ImageScalingGolden& g : kImageScalingGoldens)
    {
        const int bpp = GetBytesFromTextureFormat(g.format);
        std::vector<uint8_t> source(size_t(g.sourceWidth) * g.sourceHeight * bpp);
        if (g.format == kTexFormatRGBAFloat)
        {
            for (size_t k = 0; k < source.size() / 4; ++k)
            {
                // Values run from -0.5 to 1.5 in steps of 0.02, so the float sampler also sees
                // input outside 0 to 1. The second one is 37 / 50 - 0.5 = 0.24. The model must use
                // the same formula, so a change here makes the stored hashes useless.
                const float value = float(int((k * 37) % 101)) / 50.0f - 0.5f;
                std::memcpy(&source[k * 4], &value, 4);
            }
        }
        else
        {
            for (size_t k = 0; k < source.size(); ++k)
                source[k] = uint8_t((k * 151 + 17) & 0xFF);
        }
        std::vector<uint8_t> destination(size_t(g.width) * g.height * bpp, 0xCD);
        const ImageReference s(g.sourceWidth, g.sourceHeight, g.sourceWidth * bpp, g.format, source.data());
        ImageReference d(g.width, g.height, g.width * bpp, g.format, destination.data());
        BlitImage(d, s, g.mode);
        if (fnv1a(destination) != g.hash && ++mismatches <= 20)
            ADD_FAILURE() << "format " << g.format << " " << g.sourceWidth << "x" << g.sourceHeight << " to " << g.width << "x"
                          << g.height << " mode " << g.mode;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ImageScaling, IntegerScalingThroughAWorkingFormatEqualsScaleThenConvert)
{
    // Mode 2 between RGB24 and RGBA32 works in RGBA32: scaling RGB24 in place and then converting
    // gives the same bytes because the converter is exact on 8-bit channels.
    std::mt19937 random(3);
    std::vector<uint8_t> rgb(5 * 3 * 3);
    for (uint8_t& v : rgb)
        v = uint8_t(random());
    const std::vector<uint8_t> scaled = Scale(kTexFormatRGB24, 5, 3, rgb, 8, 7, 2);
    std::vector<uint8_t> direct(8 * 7 * 4);
    const ImageReference s(5, 3, 15, kTexFormatRGB24, rgb.data());
    ImageReference d(8, 7, 32, kTexFormatRGBA32, direct.data());
    BlitImage(d, s, ImageReference::kBlitBilinear);
    for (int i = 0; i < 56; ++i)
    {
        EXPECT_EQ(scaled[i * 3 + 0], direct[i * 4 + 0]);
        EXPECT_EQ(scaled[i * 3 + 1], direct[i * 4 + 1]);
        EXPECT_EQ(scaled[i * 3 + 2], direct[i * 4 + 2]);
        // RGB24 has no alpha, so it starts as 255 everywhere, and blending 255 with 255 must not
        // lose anything to truncation.
        EXPECT_EQ(255, direct[i * 4 + 3]);
    }
}

TEST(ImageScaling, FloatBilinear)
{
    const std::vector<uint8_t> source = FloatBytes({0.0f, 1.0f, 2.0f, 3.0f});
    // Halfway between the rows the columns are (0 + 2) / 2 = 1 and (1 + 3) / 2 = 2, and the middle
    // output pixel lies halfway between those.
    const std::vector<uint8_t> scaled = Scale(kTexFormatRFloat, 2, 2, source, 3, 1, 2);
    float out[3];
    std::memcpy(out, scaled.data(), 12);
    // Vertical: shrinking 2 → 1 samples at 0.5; horizontal: 0, 0.5 (step 32768), 1.
    EXPECT_FLOAT_EQ(1.0f, out[0]);
    EXPECT_FLOAT_EQ(1.5f, out[1]);
    EXPECT_FLOAT_EQ(2.0f, out[2]);

    LogEntryRecorder log;
    std::vector<uint8_t> a = FloatBytes({1, 2, 3, 4}), b(4 * 2 * 2, 0xCD);
    const ImageReference s(2, 2, 8, kTexFormatRFloat, a.data());
    ImageReference d(2, 2, 8, kTexFormatRHalf, b.data());
    // Called directly because this function takes one format for both images. A mismatch has to
    // leave all 16 bytes alone and log exactly one message.
    BlitBilinearFloat(s, d);
    EXPECT_EQ(std::vector<uint8_t>(16, 0xCD), b);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Bilinear floating-point blitter is not supported for different pixel formats", log.Entries()[0].first);
}

TEST(RGBM, DecodeRGBMPixels)
{
    uint8_t pixels[8] = {100, 50, 255, 102, 10, 20, 30, 0};
    // With M = 102 and range 5 the factor is 5 × 102 / 510 = 1, so the first colour stays as it is
    // and only its alpha becomes 255. M = 0 turns the second pixel black, and it still ends with
    // alpha 255.
    DecodeRGBMPixels(2, 1, pixels, 8, kTexFormatRGBA32, 5);
    EXPECT_EQ(0, std::memcmp(pixels, (const uint8_t[]){100, 50, 255, 255, 0, 0, 0, 255}, 8));
    uint8_t argb[4] = {51, 200, 100, 255};  // ARGB32: M = 255, so each channel is halved
    // Alpha is the first byte here: 5 × 51 / 510 = 0.5, and 255 halves to 127.5, cut to 127.
    // Reading M from the wrong end would change all three colours.
    DecodeRGBMPixels(1, 1, argb, 4, kTexFormatARGB32, 5);
    EXPECT_EQ(0, std::memcmp(argb, (const uint8_t[]){255, 100, 50, 127}, 4));
}

TEST(DecodeValues, UsageModes)
{
    // In linear space the range is raised to the power 2.2, as the cases for modes 7 and 5 expect;
    // mode 4 keeps its plain 2 even there.
    const float g2 = std::pow(2.0f, 2.2f), g5 = std::pow(5.0f, 2.2f);
    struct Case { int mode; bool linear; float x, y, z; };
    const Case cases[] = {
        {1, false, 2, 0.01f, 0}, {7, true, g2, 0.01f, 0}, {2, false, 5, 1, 0}, {5, true, g5, 2.2f, 0},
        {4, true, 2, 0.01f, -1}, {0, true, 1, 0.01f, 0}, {3, false, 1, 0.01f, 0},
    };
    for (const Case& c : cases)
    {
        const Vector4f v = GetTextureDecodeValues(c.mode, c.linear);
        EXPECT_FLOAT_EQ(c.x, v.x) << c.mode;
        EXPECT_FLOAT_EQ(c.y, v.y) << c.mode;
        EXPECT_FLOAT_EQ(c.z, v.z) << c.mode;
        EXPECT_EQ(0.0f, v.w);
    }
    // Intensity multiplies x, here 2 × 1.5. In linear mode it is first converted with
    // GammaToLinearSpace, as the next two checks show, and in the last check the z of mode 4 stays
    // at -1 whatever the intensity.
    EXPECT_FLOAT_EQ(3.0f, GetTextureDecodeValuesWithIntensity(1, false, 1.5f).x);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f), GetTextureDecodeValuesWithIntensity(0, true, 0.5f).x);
    EXPECT_FLOAT_EQ(g5 * GammaToLinearSpace(0.5f), GetTextureDecodeValuesWithIntensity(2, true, 0.5f).x);
    EXPECT_FLOAT_EQ(2.5f, GetTextureDecodeValuesWithIntensity(5, false, 0.5f).x);
    EXPECT_FLOAT_EQ(-1.0f, GetTextureDecodeValuesWithIntensity(4, false, 0.5f).z);
}
}  // namespace
