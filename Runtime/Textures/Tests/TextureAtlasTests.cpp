// Packing real textures into an atlas: rectangles, shared and empty entries, copied pixels in plain
// and block atlases, and the upload of the finished atlas.

#include "Textures/TextureAtlas.h"
#include "TextureTestSupport.h"

#include <climits>
#include <cstring>

namespace
{
class TextureAtlas : public TextureDeviceTest
{
protected:
    // Makes an RGBA32 texture without mip maps and writes each pixel of level 0. The calling test
    // has to destroy it.
    Texture2D* Filled(int width, int height, const ColorRGBAf& color)
    {
        Texture2D* texture = NewTexture(width, height, kTexFormatRGBA32, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texture->SetPixel(0, x, y, color);
        return texture;
    }
};

TEST_F(TextureAtlas, PacksPlainTexturesAndUploadsTheAtlas)
{
    Texture2D* red = Filled(8, 8, ColorRGBAf(1, 0, 0, 1));
    Texture2D* green = Filled(16, 8, ColorRGBAf(0, 1, 0, 1));
    Texture2D* atlas = NewObject<Texture2D>();
    atlas->Reset();
    // The list mixes an empty entry and a repeated one with two ordinary textures, and `rects` has
    // one place per entry, so the indices of both arrays match.
    Texture2D* list[4] = {red, nullptr, green, red};
    RectT<float> rects[4];
    // Forgets the calls made while the sources were created, so the upload count below belongs to
    // the packing alone.
    device.ClearCalls();
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 4, list, rects, 0, true, false));
    EXPECT_EQ(0.0f, rects[1].width);  // null: an empty rectangle
    EXPECT_EQ(rects[0].x, rects[3].x);  // the same texture twice: one place
    EXPECT_EQ(rects[0].y, rects[3].y);
    EXPECT_EQ(kTexFormatARGB32, atlas->GetTextureFormat());
    EXPECT_EQ(1u, Uploads().size());
    // Each place holds its texture's pixels.
    struct Probe
    {
        int entry;
        ColorRGBA32 color;
    };
    // Only entries 0 and 2 are probed: entry 1 has no pixels, and entry 3 shares the place of
    // entry 0.
    for (const Probe probe : {Probe{0, ColorRGBA32(255, 0, 0, 255)}, Probe{2, ColorRGBA32(0, 255, 0, 255)}})
    {
        const RectT<float>& r = rects[probe.entry];
        // Samples the middle of the place, away from its neighbours. With x 0 and width 0.25 in a
        // 32-pixel atlas, 0.125 × 32 gives pixel 4.
        const int x = static_cast<int>((r.x + r.width / 2) * atlas->GetDataWidth());
        const int y = static_cast<int>((r.y + r.height / 2) * atlas->GetDataHeight());
        EXPECT_EQ(probe.color, ToBytes(atlas->GetPixel(0, x, y))) << probe.entry;
        // The width in pixels equals that of the source, so the texture was placed without
        // scaling.
        EXPECT_NEAR(r.width * atlas->GetDataWidth(), list[probe.entry]->GetDataWidth(), 0.001);
    }
    DestroySingleObject(red);
    DestroySingleObject(green);
    DestroySingleObject(atlas);
}

// A script's padding is held to 0..the atlas size: a negative one (int.MinValue overflowed the copy's
// leaf size) packs as none, a huge one as the atlas size; the textures keep their pixels either way.
TEST_F(TextureAtlas, PaddingsOutsideZeroToTheAtlasSizeAreHeldThere)
{
    Texture2D* red = Filled(8, 8, ColorRGBAf(1, 0, 0, 1));
    Texture2D* green = Filled(16, 8, ColorRGBAf(0, 1, 0, 1));
    Texture2D* list[2] = {red, green};
    RectT<float> unpadded[2];
    Texture2D* plain = NewObject<Texture2D>();
    plain->Reset();
    // This layout with a padding of 0 is what the two negative cases must reproduce.
    ASSERT_TRUE(PackTextureAtlasSimple(plain, 64, 2, list, unpadded, 0, false, false));
    const struct
    {
        // `sameAs` is the padding within the limits whose result must be matched. The last row is
        // the upper limit itself, which must pass through unchanged.
        int padding, sameAs;
    } cases[] = {{-1, 0}, {INT_MIN, 0}, {INT_MAX, 64}, {64, 64}};
    for (const auto& c : cases)
    {
        Texture2D* atlas = NewObject<Texture2D>();
        atlas->Reset();
        RectT<float> rects[2], expected[2];
        const bool packed = PackTextureAtlasSimple(atlas, 64, 2, list, rects, c.padding, false, false);
        Texture2D* reference = NewObject<Texture2D>();
        reference->Reset();
        // Success is compared and not assumed: if two textures with a padding of 64 do not fit an
        // atlas of 64, both calls must fail alike.
        EXPECT_EQ(packed, PackTextureAtlasSimple(reference, 64, 2, list, expected, c.sameAs, false, false)) << c.padding;
        for (int i = 0; i < 2; ++i)
        {
            // Both calls should work from the same held padding, so the floats must be equal to
            // the last bit.
            EXPECT_EQ(rects[i].x, expected[i].x) << c.padding;
            EXPECT_EQ(rects[i].y, expected[i].y) << c.padding;
            EXPECT_EQ(rects[i].width, expected[i].width) << c.padding;
            EXPECT_EQ(rects[i].height, expected[i].height) << c.padding;
        }
        if (c.sameAs == 0)
        {
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(rects[i].x, unpadded[i].x) << c.padding;
        }
        // Both textures are made anew for each case, so they are released inside the loop.
        DestroySingleObject(atlas);
        DestroySingleObject(reference);
    }
    DestroySingleObject(plain);
    DestroySingleObject(red);
    DestroySingleObject(green);
}

TEST_F(TextureAtlas, DXTTexturesMakeABlockAtlas)
{
    Texture2D* first = NewTexture(8, 8, kTexFormatDXT1, false);
    Texture2D* second = NewTexture(8, 8, kTexFormatDXT1, false);
    // Each source is filled with one byte value of its own, so copied blocks can be recognised
    // without decoding them.
    std::memset(first->GetWritableImageData(0), 0x11, first->GetRawImageDataSize());
    std::memset(second->GetWritableImageData(0), 0x22, second->GetRawImageDataSize());
    Texture2D* atlas = NewObject<Texture2D>();
    Texture2D* list[2] = {first, second};
    RectT<float> rects[2];
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, list, rects, 0, false, false));
    EXPECT_EQ(kTexFormatDXT1, atlas->GetTextureFormat());
    const uint8_t* bytes = atlas->GetSharedData()->GetData();
    const size_t size = atlas->GetRawImageDataSize();
    // DXT1 takes 8 bytes per 4 × 4 block, half a byte per pixel, so a 16 × 8 atlas has 64 bytes.
    // Equality also shows that no mip levels were added.
    EXPECT_EQ(size_t(atlas->GetDataWidth() * atlas->GetDataHeight() / 2), size);
    // Counting bytes instead of checking positions accepts either order of the two textures.
    size_t ones = 0, twos = 0;
    for (size_t i = 0; i < size; ++i)
    {
        ones += bytes[i] == 0x11;
        twos += bytes[i] == 0x22;
    }
    EXPECT_EQ(32u, ones);  // four 8-byte blocks each
    EXPECT_EQ(32u, twos);
    DestroySingleObject(first);
    DestroySingleObject(second);
    DestroySingleObject(atlas);
}

TEST_F(TextureAtlas, ShrinksTexturesToTheMaximumSize)
{
    // Puts the device limit far above the maximum passed to the packing call, so the smaller limit
    // is the one in the argument.
    GetGraphicsCapabilities().maxTextureSize = 16384;
    Texture2D* big = Filled(64, 64, ColorRGBAf(0, 0, 1, 1));
    Texture2D* atlas = NewObject<Texture2D>();
    Texture2D* list[1] = {big};
    RectT<float> rects[1];
    // The maximum is raised to 8 at least; the texture shrinks until it fits.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 1, 1, list, rects, 0, false, false));
    // A side of 64 has to come down by a factor of 8 to meet this.
    EXPECT_LE(atlas->GetDataWidth(), 8);
    DestroySingleObject(big);
    DestroySingleObject(atlas);
}
}  // namespace
