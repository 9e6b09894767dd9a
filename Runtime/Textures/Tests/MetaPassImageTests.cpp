/*
 * Runs ExtractPixels32 on tiny hand-made images and compares the written words with values worked
 * out in the tests. The two numbers after the output buffer are the halvings and the dilation
 * passes; both take effect only when the flag behind them is true. Pack and Channel go through
 * memory order, so a channel is named by its byte position and not by a shift.
 */
#include "Textures/MetaPass/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t bytes[4] = {r, g, b, a};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

uint8_t Channel(uint32_t pixel, int channel)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    return bytes[channel];
}

void Fill(Image& image, const std::vector<uint32_t>& pixels)
{
    // Checked first because the copy writes as many bytes as the vector holds; on a mismatch
    // nothing is copied.
    ASSERT_EQ(size_t(image.GetWidth()) * image.GetHeight(), pixels.size());
    std::memcpy(image.GetImageData(), pixels.data(), pixels.size() * 4);
}

TEST(MetaPassImage, PlainCopyIgnoresHalvingsAndPasses)
{
    Image image(4, 2, kTexFormatPixels32);
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 8; ++i)
        pixels.push_back(Pack(uint8_t(i), uint8_t(i * 3), 0, i % 2 ? 0 : 255));
    Fill(image, pixels);
    for (int k : {0, 1, 3})
    {
        // The buffer is filled with a marker value, so a pixel that isn't written would show. All
        // eight are expected even for k = 3.
        std::vector<uint32_t> out(8, 0xDEADBEEF);
        ExtractPixels32(image, out.data(), k, 2, false, nullptr);
        EXPECT_EQ(pixels, out);
    }
    std::vector<uint32_t> out(8, 0);
    ExtractPixels32(image, out.data(), 0, 0, true, nullptr);
    EXPECT_EQ(pixels, out);
}

TEST(MetaPassImage, OneHalvingAveragesEachBlockRoundingDown)
{
    Image image(4, 4, kTexFormatPixels32);
    std::vector<uint32_t> pixels(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels[y * 4 + x] = Pack(uint8_t(x * 10 + y), uint8_t(255 - x), uint8_t(y * 2 + 1), 255);
    Fill(image, pixels);
    std::vector<uint32_t> out(4, 0);
    ExtractPixels32(image, out.data(), 1, 0, true, nullptr);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += Channel(pixels[(by * 2 + dy) * 4 + bx * 2 + dx], c);
                EXPECT_EQ(sum / 4, Channel(out[by * 2 + bx], c)) << bx << "," << by << " channel " << c;
            }
    // (0+1+10+11)/4 = 5.5 rounds down.
    EXPECT_EQ(5, Channel(out[0], 0));
    // The source image is not changed.
    EXPECT_EQ(0, std::memcmp(pixels.data(), image.GetImageData(), 64));
}

TEST(MetaPassImage, DilationFillsUncoveredPixelsFromCoveredNeighbours)
{
    // Row: covered red, uncovered, covered blue (coverage 255 and 51), then an isolated uncovered pixel.
    Image image(4, 1, kTexFormatPixels32);
    const std::vector<uint32_t> pixels = {Pack(200, 0, 0, 255), Pack(9, 9, 9, 0), Pack(0, 0, 200, 51), Pack(1, 2, 3, 0)};
    Fill(image, pixels);
    std::vector<uint32_t> out(4, 0);
    ExtractPixels32(image, out.data(), 0, 1, true, nullptr);
    EXPECT_EQ(pixels[0], out[0]);
    EXPECT_EQ(pixels[2], out[2]);
    // Coverage-weighted: red 200*255/306 = 166, blue 200*51/306 = 33; coverage the mean 153.
    EXPECT_EQ(166, Channel(out[1], 0));
    EXPECT_EQ(0, Channel(out[1], 1));
    EXPECT_EQ(33, Channel(out[1], 2));
    EXPECT_EQ(153, Channel(out[1], 3));
    // Its only neighbour is the covered blue pixel.
    EXPECT_EQ(Pack(0, 0, 200, 51), out[3]);

    // With no covered neighbour a pixel keeps its value; a second pass spreads further.
    Image lonely(3, 1, kTexFormatPixels32);
    // One pass fills the middle pixel only. The last one looks at the values from before the pass,
    // where its neighbour is still uncovered, so it takes the colour in the second pass.
    Fill(lonely, {Pack(50, 60, 70, 255), Pack(0, 0, 0, 0), Pack(0, 0, 0, 0)});
    std::vector<uint32_t> one(3), two(3);
    ExtractPixels32(lonely, one.data(), 0, 1, true, nullptr);
    ExtractPixels32(lonely, two.data(), 0, 2, true, nullptr);
    EXPECT_EQ(Pack(0, 0, 0, 0), one[2]);
    EXPECT_EQ(Pack(50, 60, 70, 255), two[2]);
}

TEST(MetaPassImage, OddSizesDropTheLastRowAndColumnAndStopAtOne)
{
    Image image(3, 1, kTexFormatPixels32);
    Fill(image, {Pack(10, 10, 10, 10), Pack(20, 20, 20, 20), Pack(99, 99, 99, 99)});
    std::vector<uint32_t> out(1, 0);
    // The first halving turns 3 x 1 into 1 x 1: the third column is dropped and (10 + 20) / 2 =
    // 15. The other four have nothing left to halve.
    ExtractPixels32(image, out.data(), 5, 0, true, nullptr);
    EXPECT_EQ(Pack(15, 15, 15, 15), out[0]);
}

TEST(MetaPassImage, ImagesWithoutThirtyTwoBitPixelsExportNothing)
{
    Image image(2, 2, 3);
    // The 7s must survive, which shows that the buffer isn't even cleared.
    std::vector<uint32_t> out(4, 7);
    ExtractPixels32(image, out.data(), 0, 0, false, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(4, 7), out);
}
}  // namespace
