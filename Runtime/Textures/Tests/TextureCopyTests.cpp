// Texture copies: every check's message as a table, the device call of each form, and the
// readable CPU data copied along (whole, element and mip, region; compressed regions warn).

#include "TextureTestSupport.h"
#include "Textures/Cubemap.h"
#include "Textures/TextureCopy.h"
#include "Textures/VolumeTextures.h"

#include <cstring>
#include <functional>

// Fixture that owns the textures its tests make. Tests create them through Made2D or Keep and must
// not destroy them, because TearDown does so.
class TextureCopyTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        // Set after the base SetUp, so that nothing done there can replace them. The array test
        // needs array support and 3 slices per texture.
        GetGraphicsCapabilities().has2DArrayTextures = true;
        GetGraphicsCapabilities().maxTextureArraySlices = 64;
    }
    void TearDown() override
    {
        // Runs while the base fixture is still set up. GoogleTest calls TearDown after a failed
        // ASSERT too, so the objects are released on that path as well.
        for (Object* object : m_Made)
            DestroySingleObject(object);
        TextureDeviceTest::TearDown();
    }
    Texture2D* Made2D(int size, TextureFormat format, bool mips = true)
    {
        Texture2D* texture = NewTexture(size, size, format, mips);
        // The flag has to be set before the update, which then keeps the CPU data that the tests
        // read and write. The same two calls with false leave the texture without shared data.
        texture->SetIsReadable(true);
        texture->UpdateImageDataDontTouchMipmap();
        m_Made.push_back(texture);
        return texture;
    }
    template<class T>
    T* Keep(T* object)
    {
        // Handing the same pointer back lets a test create and register an object in one
        // expression.
        m_Made.push_back(object);
        return object;
    }
    // Adds up the three forms of device copy recorded since the last ClearCalls, so zero means
    // that no form reached the device.
    size_t DeviceCopies() const
    {
        return device.CallsOf(kGfxOp_CopyTexture).size() + device.CallsOf(kGfxOp_CopyTextureElement).size() +
               device.CallsOf(kGfxOp_CopyTextureRegion).size();
    }
    std::vector<Object*> m_Made;
};

TEST_F(TextureCopyTest, EveryCheckRefusesWithItsMessageAndNoDeviceCall)
{
    // A full chain from 256 down to 1 has 9 levels, so mip 9 is the first invalid index in the
    // table.
    Texture2D* big = Made2D(256, kTexFormatRGBA32);
    Texture2D* big2 = Made2D(256, kTexFormatRGBA32);
    Texture2D* small = Made2D(128, kTexFormatRGBA32);
    Texture2D* noMips = Made2D(256, kTexFormatRGBA32, false);
    Cubemap* cube = Keep(NewObject<Cubemap>());
    cube->Reset();
    // The same size and format as `big` leave the texture type as the difference. Its six faces
    // are elements 0 to 5, which makes 6 the first invalid one.
    ASSERT_TRUE(cube->InitTexture(256, 256, kTexFormatRGBA32, Texture2D::kMipmapMask, 6, -1, 0));
    Texture2D* null = nullptr;

    // The copy is stored as a function so that it runs inside the loop, after the log and the
    // device calls are cleared, and not while the table is built.
    struct RefusedCopy
    {
        const char* what;
        std::function<bool()> copy;
        const char* message;
    };
    // The short form takes two textures, the longer ones an element and mip for each side, and the
    // region form also x, y, width and height. Mip 2 of a 256 texture is 64 wide, so 60 + 8 = 68
    // leaves the source; mip 4 is 16 wide, so 12 + 8 = 20 leaves the destination.
    const RefusedCopy cases[] = {
        {"null source", [&] { return CopyTexture(null, big); }, "Graphics.CopyTexture called with null source texture"},
        {"null destination", [&] { return CopyTexture(big, 0, 0, null, 0, 0); },
         "Graphics.CopyTexture called with null destination texture"},
        {"types", [&] { return CopyTexture(big, cube); }, "Graphics.CopyTexture called with mismatching texture types (src=2 dst=4)"},
        {"sizes", [&] { return CopyTexture(big, small); },
         "Graphics.CopyTexture called with mismatching texture sizes (src 256x256x1 dst 128x128x1)"},
        {"mips", [&] { return CopyTexture(big, noMips); }, "Graphics.CopyTexture called with mismatching mip counts (src 9 dst 1)"},
        {"itself", [&] { return CopyTexture(big, big); },
         "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
        {"source mip", [&] { return CopyTexture(big, 0, 9, big2, 0, 0); },
         "Graphics.CopyTexture called with invalid source mip level (got 9, have 9 mips)"},
        {"destination mip", [&] { return CopyTexture(big, 0, 0, noMips, 0, 1); },
         "Graphics.CopyTexture called with invalid destination mip level (got 1, have 1 mips)"},
        {"source element", [&] { return CopyTexture(big, 1, 0, big2, 0, 0); },
         "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
        {"destination element", [&] { return CopyTexture(big, 0, 0, cube, 6, 0); },
         "Graphics.CopyTexture called with invalid destination element index (got 6, have 6 elements/layers)"},
        {"same element", [&] { return CopyTexture(big, 0, 3, big, 0, 3); },
         "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 3, dstElement 0, "
         "dstMip 3)."},
        {"mip 1 into mip 2", [&] { return CopyTexture(big, 0, 1, big, 0, 2); },
         "Graphics.CopyTexture called with mismatching sizes (src 128x128 dst 64x64)"},
        {"negative", [&] { return CopyTexture(big, 0, 2, 0, -1, 8, 8, big2, 0, 2, 0, 0); },
         "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY -1, srcWidth 8, srcHeight 8, dstX 0, "
         "dstY 0)"},
        {"not in source", [&] { return CopyTexture(big, 0, 2, 60, 0, 8, 8, big2, 0, 2, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 60, srcY 0, srcWidth 8, srcHeight 8, "
         "srcMip 2)"},
        {"not in destination", [&] { return CopyTexture(big, 0, 2, 56, 0, 8, 8, big2, 0, 4, 12, 0); },
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 12, dstY 0, srcWidth 8, srcHeight 8, "
         "dstMip 4)"},
    };
    for (const RefusedCopy& c : cases)
    {
        SCOPED_TRACE(c.what);
        Log().clear();
        device.ClearCalls();
        EXPECT_FALSE(c.copy());
        EXPECT_EQ(1u, LogCount(c.message));
        // Exactly one message in all: the first check that fails ends the copy, so later checks
        // add nothing.
        EXPECT_EQ(1u, Log().size());
        EXPECT_EQ(0u, DeviceCopies());
    }
    // srcX 56 with width 8 fits the 64x64 level.
    device.ClearCalls();
    // 56 + 8 = 64 ends exactly on the border, so the limit itself is allowed.
    EXPECT_TRUE(CopyTexture(big, 0, 2, 56, 0, 8, 8, big2, 0, 2, 0, 0));
    ASSERT_EQ(1u, device.CallsOf(kGfxOp_CopyTextureRegion).size());
    const std::string call = device.CallsOf(kGfxOp_CopyTextureRegion)[0];
    // The source element, mip and region must reach the device call with the values the caller
    // gave.
    EXPECT_NE(std::string::npos, call.find(", 0, 2, 9, 56, 0, 8, 8, ")) << call;
}

TEST_F(TextureCopyTest, ReadableDataFollowsEachForm)
{
    Texture2D* source = Made2D(16, kTexFormatRGBA32);
    Texture2D* destination = Made2D(16, kTexFormatRGBA32);
    uint8_t* from = source->GetImageData(0);
    // Neighbouring bytes differ, since 7 shares no factor with 256 and the values repeat only
    // after 256 bytes. Byte 36 holds 252, and byte 37 wraps to 3.
    for (int i = 0; i < source->GetSharedData()->GetImageSize(); ++i)
        from[i] = uint8_t(i * 7);
    // Starts from zeros, so whatever is found later must come from the copy.
    std::memset(destination->GetImageData(0), 0, destination->GetSharedData()->GetImageSize());

    // Whole texture: the CPU bytes and one device copy.
    device.ClearCalls();
    ASSERT_TRUE(CopyTexture(source, destination));
    EXPECT_EQ(0, std::memcmp(from, destination->GetImageData(0), source->GetSharedData()->GetImageSize()));
    ASSERT_EQ(1u, device.CallsOf(kGfxOp_CopyTexture).size());

    // Element and mip: level 2 (4x4) only.
    std::memset(destination->GetImageData(0), 0, destination->GetSharedData()->GetImageSize());
    ASSERT_TRUE(CopyTexture(source, 0, 2, destination, 0, 2));
    // This is the size of the two levels before it, 1024 + 256 = 1280 bytes, and so the offset of
    // level 2. Its 64 bytes end at 1344.
    const size_t level2 = CalculateImageMipMapSize(16, 16, kTexFormatRGBA32, 2);
    EXPECT_EQ(0, std::memcmp(from + level2, destination->GetImageData(0) + level2, 4 * 4 * 4));
    // The bytes on either side of the level, 1279 and 1344, must still be zero. The source holds
    // 249 and 192 there, so a copy that ran too far would show.
    EXPECT_EQ(0, destination->GetImageData(0)[level2 - 1]);
    EXPECT_EQ(0, destination->GetImageData(0)[level2 + 64]);
    ASSERT_EQ(1u, device.CallsOf(kGfxOp_CopyTextureElement).size());

    // Region: 2x2 texels of level 0 from (3, 4) to (10, 12); the texel beside them stays.
    std::memset(destination->GetImageData(0), 0, destination->GetSharedData()->GetImageSize());
    // The arguments are source element, mip, x, y, width and height, then destination element,
    // mip, x and y.
    ASSERT_TRUE(CopyTexture(source, 0, 0, 3, 4, 2, 2, destination, 0, 0, 10, 12));
    const uint8_t* to = destination->GetImageData(0);
    // Rows are 16 texels of 4 bytes. The first row is read from (4 × 16 + 3) × 4 = 268 and written
    // to (12 × 16 + 10) × 4 = 808, 8 bytes for two texels.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(from + ((4 + y) * 16 + 3) * 4, to + ((12 + y) * 16 + 10) * 4, 8)) << y;
    // Texel (12, 12) lies just right of the region. A row copied too wide would put 140 here.
    EXPECT_EQ(0, to[(12 * 16 + 12) * 4]);
    ASSERT_EQ(1u, device.CallsOf(kGfxOp_CopyTextureRegion).size());

    // Different formats: the whole copy refuses on the data sizes, the GPU untouched.
    Texture2D* alpha = Made2D(16, kTexFormatAlpha8);
    Log().clear();
    device.ClearCalls();
    EXPECT_FALSE(CopyTexture(source, alpha));
    EXPECT_EQ(1u, LogCount("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? "
                           "(srcsize=1364 dstsize=341)"));
    EXPECT_FALSE(CopyTexture(source, 0, 1, alpha, 0, 1));
    EXPECT_EQ(1u, LogCount("Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? "
                           "(srcsize=256 dstsize=64)"));
    // Covers both refusals above, since the recorded calls are cleared before the first of them.
    EXPECT_EQ(0u, DeviceCopies());

    // Compressed regions: a warning, the GPU copy only.
    Texture2D* dxtSource = Made2D(16, kTexFormatDXT1);
    Texture2D* dxtDestination = Made2D(16, kTexFormatDXT1);
    // Keeps the destination's own bytes for comparison, so the test does not depend on what a new
    // texture contains.
    std::vector<uint8_t> before(dxtDestination->GetImageData(0),
                                dxtDestination->GetImageData(0) + dxtDestination->GetSharedData()->GetImageSize());
    std::memset(dxtSource->GetImageData(0), 0x33, dxtSource->GetSharedData()->GetImageSize());
    Log().clear();
    // The result is true: the warning concerns only the CPU data, which stays as it was, and the
    // device copy still happens.
    EXPECT_TRUE(CopyTexture(dxtSource, 0, 0, 0, 0, 8, 8, dxtDestination, 0, 0, 8, 8));
    EXPECT_EQ(1u, LogCount("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats "
                           "(source texture format 10)"));
    EXPECT_EQ(0, std::memcmp(before.data(), dxtDestination->GetImageData(0), before.size()));
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_CopyTextureRegion).size());

    // A texture without CPU data takes part in the GPU copy only.
    Texture2D* unreadable = Made2D(16, kTexFormatRGBA32);
    unreadable->SetIsReadable(false);
    unreadable->UpdateImageDataDontTouchMipmap();
    ASSERT_EQ(nullptr, unreadable->GetSharedData());
    Log().clear();
    device.ClearCalls();
    // The destination has CPU data and the source has none. That is no size mismatch: the copy
    // succeeds and logs nothing.
    EXPECT_TRUE(CopyTexture(unreadable, destination));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_CopyTexture).size());
}

TEST_F(TextureCopyTest, ArraySlicesAndVolumesCopyTheirOwnBytes)
{
    Texture2DArray* source = Keep(NewObject<Texture2DArray>());
    Texture2DArray* destination = Keep(NewObject<Texture2DArray>());
    ASSERT_TRUE(source->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    ASSERT_TRUE(destination->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    std::vector<ColorRGBA32> slice(16, ColorRGBA32(1, 2, 3, 4));
    // 16 is the number of texels in one 4 × 4 slice; the last two arguments are slice 2 and mip 0.
    ASSERT_TRUE(source->SetPixels32(16, slice.data(), 2, 0));
    // Different slices on the two sides show that each index is applied to its own texture.
    ASSERT_TRUE(CopyTexture(source, 2, 0, destination, 0, 0));
    ColorRGBA32 back[16];
    ASSERT_TRUE(destination->GetPixels32(16, back, 0, 0));
    EXPECT_EQ(0, std::memcmp(slice.data(), back, sizeof(back)));
    ASSERT_TRUE(destination->GetPixels32(16, back, 2, 0));
    // A stray copy of the filled slice would leave red at 1 here.
    EXPECT_EQ(255, back[0].r);  // untouched slice
    ASSERT_TRUE(CopyTexture(source, destination));
    // The whole form must bring over each slice and mip level, so the complete data blocks are
    // compared.
    EXPECT_EQ(0, std::memcmp(source->GetData(), destination->GetData(), source->GetDataSize()));

    Texture3D* volume = Keep(NewObject<Texture3D>());
    Texture3D* volume2 = Keep(NewObject<Texture3D>());
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    ASSERT_TRUE(volume2->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    // 4 × 4 × 4 texels, each with its own index in red, so a slice copied to the wrong depth would
    // not match.
    std::vector<ColorRGBA32> texels(64);
    for (int i = 0; i < 64; ++i)
        texels[i] = ColorRGBA32(uint8_t(i), 0, 0, 255);
    ASSERT_TRUE(volume->SetPixels32(64, texels.data(), 0));
    ASSERT_TRUE(CopyTexture(volume, volume2));
    EXPECT_EQ(0, std::memcmp(volume->GetData(), volume2->GetData(), volume->GetDataSize()));
}
