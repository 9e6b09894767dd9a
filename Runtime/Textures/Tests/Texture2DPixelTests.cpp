// The pixel and editing interface of Texture2D: reads and writes with their messages, read-back
// clipping against the recording device, compression, resizing, raw data and Apply.

#include "TextureTestSupport.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace
{
// Fixture for the pixel tests. A test makes textures with NewTexture, calls the editing interface,
// then checks pixels, matching log messages and the calls the device recorded. A message count
// covers earlier calls too unless the log was cleared in between.
class Texture2DPixels : public TextureDeviceTest
{
};

TEST_F(Texture2DPixels, NotReadableTexturesSayItOncePerObject)
{
    Texture2D* texture = NewTexture(4, 4, kTexFormatRGBA32, false);
    texture->Apply(false, true);  // uploads and drops the CPU copy
    ASSERT_EQ(nullptr, texture->GetSharedData());
    // A refused GetPixel has no way to report failure, so it answers opaque white; GetPixels
    // answers false instead. Two GetPixel calls and one GetPixels call share one message, so the
    // count below is 1 and not 3.
    const ColorRGBAf white = texture->GetPixel(0, 1, 1);
    EXPECT_EQ(1.0f, white.r);
    EXPECT_EQ(1.0f, white.a);
    texture->GetPixel(0, 1, 1);
    ColorRGBAf colors[4];
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, colors));
    EXPECT_EQ(1u, LogCount("is not readable, the texture memory can not be accessed from scripts"));
    // A width of 0 answers true without looking at the texture.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 2, 0, colors));
    DestroySingleObject(texture);
}

TEST_F(Texture2DPixels, ReadsAndWritesWithTheirMessages)
{
    Texture2D* texture = NewTexture(8, 4, kTexFormatRGBA32, true);
    texture->SetPixel(0, 2, 1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(1.0f, texture->GetPixel(0, 2, 1).r);
    EXPECT_EQ(0.0f, texture->GetPixel(0, 2, 1).g);
    // The first argument is an image index, not a mip level. The texture has a mip chain but a
    // single image, so 3 here and 1 below are both outside 0 - 0.
    texture->GetPixel(3, 0, 0);
    EXPECT_EQ(1u, LogCount("GetPixel called on an undefined image (valid values are 0 - 0"));
    texture->SetPixel(1, 0, 0, ColorRGBAf());
    EXPECT_EQ(1u, LogCount("SetPixel called on an undefined image (valid values are 0 - 0"));
    ColorRGBA32 colors[64];
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 9, colors));
    EXPECT_EQ(1u, LogCount("Invalid mip level"));
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, colors, 2));
    EXPECT_EQ(1u, LogCount("GetPixels called on an undefined image"));
    ASSERT_TRUE(texture->GetPixels(2, 1, 1, 1, 0, colors));
    EXPECT_EQ(255, colors[0].r);

    // SetPixels32 of the whole mip needs exactly w x h colours; any other count does nothing.
    std::vector<ColorRGBA32> blue(32, ColorRGBA32(0, 0, 255, 255));
    texture->SetPixels32(0, blue.data(), 31);
    EXPECT_EQ(255, ToBytesR(texture->GetPixel(0, 2, 1)));
    texture->SetPixels32(0, blue.data(), 32);
    EXPECT_EQ(0, ToBytesR(texture->GetPixel(0, 2, 1)));
    // The block form: crossing the right edge does nothing; more pixels than colours is refused.
    const std::vector<ColorRGBA32> green(8, ColorRGBA32(0, 255, 0, 255));
    // The block covers x 6 to 9 of a texture 8 wide. Columns 6 and 7 would fit, yet they stay as
    // they were: a block that crosses the edge is dropped whole, not clipped as ReadPixels does.
    texture->SetPixels32(6, 0, 4, 2, green.data(), 8, 0);
    EXPECT_EQ(0.0f, texture->GetPixel(0, 7, 0).g);
    Log().clear();
    texture->SetPixels32(0, 0, 4, 2, green.data(), 7, 0);
    EXPECT_EQ(1u, LogCount("SetPixels32 called with 7 colours for a 4x2 block"));
    EXPECT_EQ(0.0f, texture->GetPixel(0, 0, 0).g);
    texture->SetPixels32(0, 0, 4, 2, green.data(), 8, 0);
    EXPECT_EQ(1.0f, texture->GetPixel(0, 3, 1).g);
    DestroySingleObject(texture);
}

// Block positions at the ends of the int range are refused without their sums overflowing (a
// script's SetPixels32(int.MaxValue, ...)), and nothing is written; a NaN or infinite sample point
// reads texels (a NaN one the texel at 0, 0), not a NaN colour.
TEST_F(Texture2DPixels, BlockWritesAtTheIntRangesEndsChangeNothing)
{
    Texture2D* texture = NewTexture(8, 4, kTexFormatRGBA32, true);
    const std::vector<ColorRGBA32> red(8, ColorRGBA32(255, 0, 0, 255));
    // Red in row 0 makes a stray green write visible in the comparison, and gives the texel at (0,
    // 0) the value that the NaN sample at the end has to return.
    texture->SetPixels32(0, 0, 8, 1, red.data(), 8, 0);
    const auto pixels = [&] {
        std::vector<ColorRGBA32> all(32);
        EXPECT_TRUE(texture->GetPixels(0, 0, 8, 4, 0, all.data()));
        return all;
    };
    const std::vector<ColorRGBA32> before = pixels();
    const std::vector<ColorRGBA32> green(8, ColorRGBA32(0, 255, 0, 255));
    // Most blocks push x + width or y + height past INT_MAX, from the position or from the size.
    // INT_MIN stays negative after the sum, so a test of the right edge alone would let it
    // through. {7, 3, 2, 1} is the plain case: 7 + 2 = 9 in a width of 8.
    const struct
    {
        int x, y, width, height;
    } blocks[] = {{INT_MAX, 0, 1, 1}, {0, INT_MAX, 1, 1}, {1, 0, INT_MAX, 1}, {0, 1, 1, INT_MAX}, {INT_MIN, 0, 1, 1},
                  {7, 3, 2, 1}, {INT_MAX, INT_MAX, 2, 4}};
    for (const auto& b : blocks)
    {
        // The count is given as INT_MAX although green holds 8 colours, so the check for too few
        // colours cannot refuse a block: even INT_MAX x 1 asks for no more. The refusal has to
        // come from the position and size.
        texture->SetPixels32(b.x, b.y, b.width, b.height, green.data(), INT_MAX, 0);
        const std::vector<ColorRGBA32> after = pixels();
        EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size() * sizeof(ColorRGBA32))) << b.x << " " << b.y << " " << b.width << " " << b.height;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float u : {nan, inf, -inf})
    {
        const ColorRGBAf sample = texture->GetPixelBilinear(0, u, nan);
        EXPECT_TRUE(sample.r == sample.r && sample.g == sample.g && sample.a == sample.a) << u;
    }
    // A NaN point is the texel at 0, 0.
    EXPECT_EQ(1.0f, texture->GetPixelBilinear(0, nan, nan).r);
    DestroySingleObject(texture);
}

TEST_F(Texture2DPixels, GetPixels32SizesAndCompressedMips)
{
    Texture2D* rgb = NewTexture(64, 64, kTexFormatRGB24, false);
    std::vector<ColorRGBA32> colors(64 * 64);
    EXPECT_FALSE(rgb->GetPixels32(0, colors.data(), 4095));
    EXPECT_EQ(1u, LogCount("GetPixels32 failed: insufficent pixel buffer size (4095), must be at least 64 x 64"));
    EXPECT_TRUE(rgb->GetPixels32(0, colors.data(), 4096));

    Texture2D* dxt = NewTexture(64, 64, kTexFormatDXT1, true);
    std::memset(dxt->GetWritableImageData(0), 0, dxt->GetRawImageDataSize());
    // 64 >> 5 is 2, but DXT1 is stored in 4x4 blocks, so a mip smaller than a block still needs
    // room for 4 x 4 = 16 colours, and one fewer is refused.
    ColorRGBA32 small[16];
    EXPECT_FALSE(dxt->GetPixels32(5, small, 15));  // mip 5 is 2x2 but counts as 4x4
    EXPECT_TRUE(dxt->GetPixels32(5, small, 16));
    // A block format the decoder does not know answers false instead of unwritten pixels.
    Texture2D* etc = NewTexture(8, 8, kTexFormatETC_RGB4, false);
    // 64 colours are enough for 8x8, so the refusal comes from the format and not from the buffer
    // size.
    EXPECT_FALSE(etc->GetPixels32(0, colors.data(), 64));
    EXPECT_EQ(1u, LogCount("GetPixels32 failed: texture format 34 can not be decompressed"));
    DestroySingleObject(etc);
    DestroySingleObject(rgb);
    DestroySingleObject(dxt);
}

TEST_F(Texture2DPixels, ApplyUploadsAndMayDropTheCPUCopy)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatRGBA32, true);
    // The zeroed texel makes the first byte of mip 1 differ from the untouched 0xCD fill once the
    // mips are rebuilt: an even average of its 2x2 source would be (0 + 3 x 205) / 4, about 153,
    // where 0xCD is 205.
    texture->SetPixel(0, 0, 0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    device.ClearCalls();
    texture->Apply(true, false);
    EXPECT_EQ(1u, Uploads().size());
    // The mips were rebuilt from the top level.
    const uint8_t* mip1 = texture->GetSharedData()->GetData() + 8 * 8 * 4;
    EXPECT_NE(0xCD, mip1[0]);
    // This drops the block that mip1 points into, so mip1 must not be read from here on.
    texture->Apply(true, true);
    EXPECT_EQ(nullptr, texture->GetSharedData());
    EXPECT_TRUE(texture->GetIsUnreloadable());
    texture->GetPixel(0, 0, 0);
    EXPECT_EQ(1u, LogCount("is not readable"));
    DestroySingleObject(texture);

    Texture2D* dxt = NewTexture(8, 8, kTexFormatDXT5, true);
    device.ClearCalls();
    dxt->Apply(true, false);  // compressed: mips untouched, no error
    EXPECT_EQ(1u, Uploads().size());
    EXPECT_EQ(0u, LogCount("Rebuilding mipmaps"));
    DestroySingleObject(dxt);
}

TEST_F(Texture2DPixels, ReadPixelsClipsAgainstTheTexture)
{
    struct Case
    {
        int x, y, width, height, destX, destY;
        const char* expectedCall;  // null: no device call
    };
    // The expected text is source x, y, width, height, then destination x, y. A source start of
    // -10 with width 100 leaves 90 columns from 0, and the destination does not move. Height 3
    // from y -5 leaves 3 - 5 = -2 rows, so nothing is read. At destination 250, 256 - 250 = 6 of
    // the 20 columns and rows remain.
    const Case cases[] = {
        {0, 0, 300, 300, 0, 0, "0, 0, 256, 256, 0, 0"},
        {-10, 0, 100, 10, 0, 0, "0, 0, 90, 10, 0, 0"},
        {0, -5, 10, 3, 4, 4, nullptr},  // nothing left after clipping
        {5, 6, 20, 20, 250, 250, "5, 6, 6, 6, 250, 250"},
    };
    Texture2D* texture = NewTexture(256, 256, kTexFormatARGB32, false);
    for (const Case& c : cases)
    {
        device.ClearCalls();
        texture->ReadPixels(0, c.x, c.y, c.width, c.height, c.destX, c.destY, false, false);
        const std::vector<std::string> calls = device.CallsOf(kGfxOp_ReadbackImage);
        if (c.expectedCall == nullptr)
            EXPECT_TRUE(calls.empty());
        else
        {
            ASSERT_EQ(1u, calls.size());
            EXPECT_NE(std::string::npos, calls[0].find(c.expectedCall)) << calls[0];
        }
    }
    // The read-back wrote pixel (x, y) of the target at the destination; flip turns the rectangle over.
    texture->ReadPixels(0, 3, 4, 2, 2, 10, 20, true, false);
    const ColorRGBA32 bottom = ToBytes(texture->GetPixel(0, 10, 20));
    EXPECT_EQ(3, bottom.r);
    EXPECT_EQ(5, bottom.g);  // flipped: the top row of the read is now at the bottom
    texture->ReadPixels(0, 0, 0, 4, 4, -1, 0, false, false);
    EXPECT_EQ(1u, LogCount("Trying to read pixels out of bounds"));
    texture->ReadPixels(0, 0, 0, -4, 4, 0, 0, false, false);
    EXPECT_EQ(1u, LogCount("Negative read pixels rectangle width|height"));
    DestroySingleObject(texture);

    Texture2D* dxt = NewTexture(16, 16, kTexFormatDXT1, false);
    dxt->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_EQ(1u, LogCount("Unsupported texture format for ReadPixels"));
    DestroySingleObject(dxt);
}

TEST_F(Texture2DPixels, CompressResizeAndRawData)
{
    struct Case
    {
        TextureFormat from, to;
    };
    for (const Case c : {Case{kTexFormatRGB24, kTexFormatDXT1}, Case{kTexFormatARGB32, kTexFormatDXT5},
                         Case{kTexFormatDXT5, kTexFormatDXT5}})
    {
        Texture2D* texture = NewTexture(16, 16, c.from, true);
        if (!IsCompressedTextureFormat(c.from))
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    texture->SetPixel(0, x, y, ColorRGBAf(x / 15.0f, y / 15.0f, 0.25f, 1.0f));
        texture->Compress(false);
        EXPECT_EQ(c.to, texture->GetTextureFormat());
        EXPECT_EQ(5, texture->GetMipmapCount());
        if (c.from == kTexFormatRGB24)
        {
            // Red grows with x and green with y, so the corner (15, 15) was 255 in both. Block
            // compression is lossy, hence the tolerance of 12.
            const ColorRGBA32 corner = ToBytes(texture->GetPixel(0, 15, 15));
            EXPECT_NEAR(255, corner.r, 12);
            EXPECT_NEAR(255, corner.g, 12);
        }
        DestroySingleObject(texture);
    }

    Texture2D* texture = NewTexture(8, 8, kTexFormatRGBA32, false);
    EXPECT_FALSE(texture->ResizeWithFormat(4, 4, kTexFormatDXT5, 0));
    EXPECT_EQ(1u, LogCount("Can't resize to a compressed texture format"));
    ASSERT_TRUE(texture->ResizeWithFormat(4, 2, kTexFormatRGB24, 0));
    EXPECT_EQ(0xCD, texture->GetSharedData()->GetData()[0]);
    EXPECT_EQ(4, texture->GetDataWidth());

    std::vector<uint8_t> raw(4 * 2 * 3, 0x42);
    // 4 x 2 x 3 = 24 bytes are needed. With 23 the first byte keeps its fill, so a short buffer is
    // not copied in part; with 24 the last byte, index 23, arrives.
    EXPECT_FALSE(texture->LoadRawTextureData(raw.data(), raw.size() - 1));
    EXPECT_EQ(0xCD, texture->GetSharedData()->GetData()[0]);
    EXPECT_TRUE(texture->LoadRawTextureData(raw.data(), raw.size()));
    EXPECT_EQ(0x42, texture->GetSharedData()->GetData()[23]);
    DestroySingleObject(texture);
}

TEST_F(Texture2DPixels, WritesNeverTouchABlockTheDeviceStillHolds)
{
    Texture2D* texture = NewTexture(4, 4, kTexFormatRGBA32, false);
    // The acquired reference stands for the device still using the block. SetPixel must then write
    // to another block, so the held bytes stay and the texture's pointer changes.
    SharedTextureData* held = texture->AcquireSharedTextureData();
    const uint8_t before = held->GetData()[0];
    texture->SetPixel(0, 0, 0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(before, held->GetData()[0]);
    EXPECT_NE(held, texture->GetSharedData());
    // Balances AcquireSharedTextureData. The texture has moved to another block, so held must not
    // be used after this.
    held->Release();
    DestroySingleObject(texture);
}
}  // namespace
