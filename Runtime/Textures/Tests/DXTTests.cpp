/*
 * Checks the DXT decoder against squish on random blocks and against blocks worked out by hand,
 * and the compressor against stb_dxt. Most decoder checks go through Decode, which returns an
 * image whose row length is rounded up to whole blocks; code that walks such an image, like Psnr,
 * has to use that rounded stride and not the picture's width. For partial edge blocks the
 * compressor's padding is rebuilt separately in HandPaddedBlock, so the expected bytes don't
 * depend on the code under test. The last test joins both halves by compressing a picture,
 * decoding it and measuring the loss.
 */
#include "Textures/DXTCompression.h"
#include "GfxDevice/Formats/DXTDecompression.h"
#include "GfxDevice/Formats/Image.h"

#include "Foundation/Tests/OutputCapture.h"

#include <gtest/gtest.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Sizes are rounded up to a multiple of four, so 37x21 comes back as 40x24 with 40 pixels in each
// row. The buffer starts with a fill value, which makes a pixel the decoder missed stand out.
std::vector<uint32_t> Decode(TextureFormat format, const std::vector<uint8_t>& blocks, int width, int height)
{
    const int w4 = (width + 3) / 4 * 4, h4 = (height + 3) / 4 * 4;
    std::vector<uint32_t> out(size_t(w4) * h4, 0xDEADBEEF);
    EXPECT_TRUE(DecompressDXTImage(format, width, height, blocks.data(), w4, h4, out.data()));
    return out;
}

// Colour must be identical to squish for all three formats. Alpha is compared apart from it,
// because only DXT5 is allowed a difference, of at most one.
TEST(DXTDecompression, RandomBlocksMatchSquish)
{
    // The fixed seed gives the same blocks on every run, so a block number in a failure message
    // can be found again.
    std::mt19937 random(42);
    const struct { TextureFormat format; int flags; int bytes; } kinds[] = {
        {kTexFormatDXT1, squish::kDxt1, 8}, {kTexFormatDXT3, squish::kDxt3, 16}, {kTexFormatDXT5, squish::kDxt5, 16}};
    for (const auto& kind : kinds)
    {
        int alphaOffByOne = 0;
        for (int n = 0; n < 20000; ++n)
        {
            uint8_t block[16];
            for (int i = 0; i < kind.bytes; ++i)
                block[i] = uint8_t(random());
            // The colour part is the last 8 bytes of a block and starts with its two endpoints.
            // Copying the first over the second, bytes 0-1 to 2-3 in DXT1 or 8-9 to 10-11 in DXT5,
            // makes them equal, which for DXT1 selects the three-colour mode.
            if (n % 8 == 0)  // equal endpoints and the three-colour mode come up often
                std::memcpy(block + kind.bytes - 6, block + kind.bytes - 8, 2);
            uint32_t ours[16];
            DecompressDXTImage(kind.format, 4, 4, block, 4, 4, ours);
            uint8_t theirs[64];
            squish::Decompress(theirs, block, kind.flags);
            for (int p = 0; p < 16; ++p)
            {
                uint8_t mine[4];
                // Copied through memory so that the channels are compared in byte order, the form
                // in which squish writes them.
                std::memcpy(mine, &ours[p], 4);
                ASSERT_EQ(0, std::memcmp(mine, theirs + p * 4, 3)) << "format " << kind.format << " block " << n;
                // squish truncates the DXT5 alpha ramp where this decoder rounds.
                const int difference = std::abs(int(mine[3]) - int(theirs[p * 4 + 3]));
                ASSERT_LE(difference, kind.format == kTexFormatDXT5 ? 1 : 0) << "format " << kind.format;
                alphaOffByOne += difference;
            }
        }
        if (kind.format != kTexFormatDXT5)
        {
            EXPECT_EQ(0, alphaOffByOne);
        }
    }
}

// Blocks small enough to work out on paper, one for each rule of the format: the meaning of index
// 3, the two alpha ramps, the widening of endpoints and the order of DXT3 alpha.
TEST(DXTDecompression, BlockCases)
{
    // c0 = c1 with every index 3: DXT1 gives transparent black, DXT5 opaque colour.
    const uint8_t colour[8] = {0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<uint32_t> dxt1 = Decode(kTexFormatDXT1, std::vector<uint8_t>(colour, colour + 8), 4, 4);
    for (uint32_t p : dxt1)
        EXPECT_EQ(0u, p);
    std::vector<uint8_t> dxt5(16, 0);
    // Both alpha endpoints are 255 and the indices stay 0, so each pixel takes the first endpoint
    // and is opaque.
    dxt5[0] = 255;
    dxt5[1] = 255;
    std::memcpy(dxt5.data() + 8, colour, 8);
    // Widens 5:6:5 to 8 bits by repeating the top bits at the bottom. 0x1234 holds red 2, green 17
    // and blue 20, which become 16, 69 and 165.
    const uint32_t c = 0x1234, r = ((c >> 11) << 3) | (c >> 13), g = (((c >> 5) & 63) << 2) | ((c >> 9) & 3),
                   b = ((c & 31) << 3) | ((c >> 2) & 7);
    const uint32_t opaque = r | (g << 8) | (b << 16) | 0xFF000000u;
    for (uint32_t p : Decode(kTexFormatDXT5, dxt5, 4, 4))
        EXPECT_EQ(opaque, p);

    // Alpha ramps: a0 = 0, a1 = 255 gives indices 6 and 7 as 0 and 255; a0 = 255, a1 = 0 runs in sevenths.
    auto alphas = [](uint8_t a0, uint8_t a1) {
        // The colour half stays zero, as only the top byte of the decoded pixels is looked at.
        std::vector<uint8_t> block(16, 0);
        block[0] = a0;
        block[1] = a1;
        // Pixels 0..7 take indices 0..7.
        uint32_t bits = 0;
        // Three bits for each index, lowest first: eight indices fill exactly the 24 bits stored
        // in the next three bytes. Pixels 8 to 15 keep index 0 and are cut off at the end.
        for (uint32_t i = 0; i < 8; ++i)
            bits |= i << (3 * i);
        block[2] = uint8_t(bits), block[3] = uint8_t(bits >> 8), block[4] = uint8_t(bits >> 16);
        std::vector<int> out;
        for (uint32_t p : Decode(kTexFormatDXT5, block, 4, 4))
            out.push_back(int(p >> 24));
        return std::vector<int>(out.begin(), out.begin() + 8);
    };
    // With a0 not above a1 the steps are fifths: index 2 is (4 * 0 + 255) / 5 = 51.
    EXPECT_EQ((std::vector<int>{0, 255, 51, 102, 153, 204, 0, 255}), alphas(0, 255));
    // Index 2 is 6 * 255 / 7 = 218.57 and must come out as 219, so this row also pins down the
    // rounding.
    EXPECT_EQ((std::vector<int>{255, 0, 219, 182, 146, 109, 73, 36}), alphas(255, 0));

    // Endpoint widening: red 31 → 255, green 32 → 130.
    const uint8_t widen[8] = {0x00, 0xFC, 0x00, 0x00, 0, 0, 0, 0};  // c0 = 31 << 11 | 32 << 5
    const uint32_t first = Decode(kTexFormatDXT1, std::vector<uint8_t>(widen, widen + 8), 4, 4)[0];
    EXPECT_EQ(255u, first & 0xFF);
    // 32 << 2 is 128, and the top two bits of the six, binary 10, add 2.
    EXPECT_EQ(130u, (first >> 8) & 0xFF);

    // DXT3: four-bit alpha × 17.
    std::vector<uint8_t> dxt3(16, 0);
    // The low half of the byte belongs to pixel 0 and the high half to pixel 1: 15 * 17 = 255 and
    // 1 * 17 = 17.
    dxt3[0] = 0x1F;
    const std::vector<uint32_t> d3 = Decode(kTexFormatDXT3, dxt3, 4, 4);
    EXPECT_EQ(255u, d3[0] >> 24);
    EXPECT_EQ(17u, d3[1] >> 24);
}

TEST(DXTDecompression, PartialImagesAndOtherFormats)
{
    // 5 × 5 DXT1 is 2 × 2 blocks decoded into an 8 × 8 area with the caller's stride.
    std::vector<uint8_t> blocks(4 * 8);
    // Each block gets a different first endpoint and index 0 everywhere, so it decodes to one flat
    // colour that tells the blocks apart.
    for (int i = 0; i < 4; ++i)
        blocks[i * 8] = uint8_t(0x1F * (i + 1)), blocks[i * 8 + 1] = 0, blocks[i * 8 + 2] = 0, blocks[i * 8 + 3] = 0;
    // Rows are 10 pixels long while the blocks cover 8, so columns 8 and 9 must keep the fill
    // value. A decoded pixel can't be mistaken for it, since these blocks are opaque and the fill
    // has 0xDE as its top byte.
    std::vector<uint32_t> out(10 * 8, 0xDEADBEEF);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT1, 5, 5, blocks.data(), 10, 8, out.data(), 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(x >= 8, out[y * 10 + x] == 0xDEADBEEF) << x << "," << y;
    // Pixel 4 starts the block to the right and row 4 the block below, which shows that blocks are
    // stored row by row.
    EXPECT_NE(out[0], out[4]);
    EXPECT_NE(out[0], out[4 * 10]);

    // A format the decoder doesn't handle must return false before it writes a single pixel.
    std::vector<uint32_t> untouched(16, 0x12345678);
    EXPECT_FALSE(DecompressDXTImage(kTexFormatETC_RGB4, 4, 4, blocks.data(), 4, 4, untouched.data()));
    EXPECT_FALSE(DecompressDXTImage(kTexFormatRGBA32, 4, 4, blocks.data(), 4, 4, untouched.data()));
    EXPECT_EQ(std::vector<uint32_t>(16, 0x12345678), untouched);
}

// One format number for each family name, plus 60, which has no family and is printed as a number.
// The whole captured output is compared, so a second line or a lost line break fails as well.
TEST(DXTDecompression, UnsupportedFormatWarnings)
{
    struct Case { int format; const char* line; };
    const Case cases[] = {
        {10, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {29, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {31, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {34, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {36, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {42, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {47, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {53, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {60, "WARNING: Compressed texture format (60) is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        // The capture has to exist before the warning is printed, and Stop returns what was
        // written in between.
        OutputCapture capture;
        PrintUnsupportedFormatWarning(c.format);
        EXPECT_EQ(c.line, capture.Stop()) << c.format;
    }
}

// Pads a partial block by hand the way the compressor must, for comparison with stb_dxt directly.
std::vector<uint8_t> HandPaddedBlock(const std::vector<uint8_t>& image, int width, int height, int bx, int by)
{
    const int columns = std::min(4, width - bx), rows = std::min(4, height - by);
    // Indexed by the number of real columns less one, then by the column wanted. In a 6-wide image
    // the second block has two real columns, so it reads image columns 4, 5, 4, 5.
    static const int kColumnSource[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    // Differs from the column table for three: the fourth row repeats row 0, while the fourth
    // column repeats column 1. Merging the two tables would change the expected blocks.
    static const int kRowSource[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 0}, {0, 1, 2, 3}};
    std::vector<uint8_t> block(64);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const int sy = by + kRowSource[rows - 1][r], sx = bx + kColumnSource[columns - 1][c];
            std::memcpy(block.data() + (r * 4 + c) * 4, image.data() + (size_t(sy) * width + sx) * 4, 4);
        }
    return block;
}

// Random pictures whose sizes leave one, two or three columns or rows in the last blocks; 4x4
// needs no padding. Each block must match stb_dxt exactly.
TEST(DXTCompression, PartialEdgeBlocksEqualStbOnHandPaddedBlocks)
{
    std::mt19937 random(9);
    for (const auto& size : {std::pair{1, 1}, {6, 6}, {3, 5}, {7, 2}, {9, 11}, {4, 4}})
        for (bool dxt5 : {false, true})
        {
            const int width = size.first, height = size.second;
            std::vector<uint8_t> image(size_t(width) * height * 4);
            for (uint8_t& v : image)
                v = uint8_t(random());
            const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4, blockBytes = dxt5 ? 16 : 8;
            // One spare byte at the end keeps its fill value unless the compressor writes past the
            // last block.
            std::vector<uint8_t> compressed(size_t(blocksX) * blocksY * blockBytes + 1, 0xEE);
            CompressImageToDXT(width, height, image.data(), compressed.data(), dxt5, false);
            EXPECT_EQ(0xEE, compressed.back());
            for (int by = 0; by < blocksY; ++by)
                for (int bx = 0; bx < blocksX; ++bx)
                {
                    std::vector<uint8_t> block = HandPaddedBlock(image, width, height, bx * 4, by * 4);
                    // The compressor ignores alpha for DXT1, so the block handed to stb_dxt is
                    // made opaque to match.
                    if (!dxt5)
                        for (int i = 0; i < 16; ++i)
                            block[i * 4 + 3] = 255;
                    uint8_t expected[16];
                    stb_compress_dxt_block(expected, block.data(), dxt5 ? 1 : 0, STB_DXT_NORMAL);
                    EXPECT_EQ(0, std::memcmp(expected, compressed.data() + (by * blocksX + bx) * blockBytes, blockBytes))
                        << width << "x" << height << " block " << bx << "," << by << " dxt5 " << dxt5;
                }
        }
    // DXT1 ignores alpha: transparent and opaque pictures give the same blocks.
    std::vector<uint8_t> picture(8 * 8 * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> opaque(picture), transparent(picture);
    // Three pictures with the same colours and different alpha: all opaque, all transparent and
    // varying.
    for (size_t i = 3; i < picture.size(); i += 4)
        opaque[i] = 255, transparent[i] = 0, picture[i] = uint8_t(i);
    std::vector<uint8_t> a(32), b(32), c(32);
    CompressImageToDXT(8, 8, opaque.data(), a.data(), false, true);
    CompressImageToDXT(8, 8, transparent.data(), b.data(), false, true);
    // The last argument is false here and true above, so equal blocks also show that it makes no
    // difference to DXT1 for this picture.
    CompressImageToDXT(8, 8, picture.data(), c.data(), false, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // Sizes below one write nothing.
    std::vector<uint8_t> none(16, 0xEE);
    CompressImageToDXT(0, 4, picture.data(), none.data(), true, false);
    EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), none);
}

// Peak signal-to-noise ratio in decibels over the chosen channels, higher being closer. The
// padding that Decode adds on the right and below is not counted.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint32_t>& decoded, int width, int height, int channel0,
            int channels)
{
    const int stride = (width + 3) / 4 * 4;
    double error = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = channel0; c < channel0 + channels; ++c)
            {
                const double d = double(a[(size_t(y) * width + x) * 4 + c]) - double((decoded[size_t(y) * stride + x] >> (8 * c)) & 255);
                error += d * d;
            }
    const double mse = error / (double(width) * height * channels);
    // The lower bound on the error avoids a division by zero: identical images give about 138 dB
    // instead of infinity.
    return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

TEST(DXTCompression, QualityOfGeneratedPictures)
{
    // A smooth colour picture with a soft alpha disc, odd sizes included.
    for (const auto& size : {std::pair{64, 64}, {37, 21}})
    {
        const int width = size.first, height = size.second;
        std::vector<uint8_t> picture(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = picture.data() + (size_t(y) * width + x) * 4;
                // Stays between 28 and 228, so the conversion to a byte can't overflow.
                p[0] = uint8_t(128 + 100 * std::sin(x * 0.15));
                p[1] = uint8_t(255 * y / height);
                p[2] = uint8_t(128 + 100 * std::cos((x + y) * 0.1));
                const double r = std::hypot(x - width / 2.0, y - height / 2.0) / (width / 2.0);
                // Fully opaque up to a fifth of the half width, then falling to 0 at 1.2 times it.
                // Without the clamp the corners would go negative, which a conversion to uint8_t
                // doesn't allow.
                p[3] = uint8_t(255 * std::clamp(1.2 - r, 0.0, 1.0));
            }
        const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
        std::vector<uint8_t> dxt1(size_t(blocks) * 8), dxt5(size_t(blocks) * 16);
        CompressImageToDXT(width, height, picture.data(), dxt1.data(), false, false);
        CompressImageToDXT(width, height, picture.data(), dxt5.data(), true, true);
        const std::vector<uint32_t> decoded1 = Decode(kTexFormatDXT1, dxt1, width, height);
        const std::vector<uint32_t> decoded5 = Decode(kTexFormatDXT5, dxt5, width, height);
        // 30 dB is a mean squared error of about 65, or roughly 8 steps of 255 per channel; the 35
        // dB asked of alpha is about 4.5 steps.
        EXPECT_GT(Psnr(picture, decoded1, width, height, 0, 3), 30.0) << width;
        EXPECT_GT(Psnr(picture, decoded5, width, height, 0, 3), 30.0) << width;
        EXPECT_GT(Psnr(picture, decoded5, width, height, 3, 1), 35.0) << width;
    }
}
}  // namespace
