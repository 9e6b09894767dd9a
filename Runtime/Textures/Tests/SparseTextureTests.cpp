// SparseTexture: creation checks and mip counts, tile index checks, tile sizes per level, tile
// uploads (raw, colours converted, released) with their row pitch, and the serialized form against
// Data/SparseTexture/make_objects.py.

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "TextureTestSupport.h"
#include "Textures/SparseTexture.h"
#include "Serialization/Tests/StoredObjectBytes.h"

// Runs SparseTexture against a test device that records its calls, and compares return values, log
// messages and the recorded calls. SetUp fixes which formats the device supports and a tile side
// of 128, and the numbers expected below follow from those settings. A texture goes through Reset
// and InitTexture before its tiles can be uploaded; Make does both and leaves the caller to
// destroy the result. Tests clear the log and the recorded calls before the steps whose effects
// they count. The last test creates nothing on the device and fills its objects from stored bytes.
class SparseTextureTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.sparseTextureTier = 1;
        for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB565, kTexFormatDXT1})
            caps.supportsTextureFormat[format] = true;
        // This format must stay off: a creation case below expects the platform message for it,
        // while TextureFormat(9999) is refused as no format at all.
        caps.supportsTextureFormat[kTexFormatRGBAFloat] = false;
        device.sparseTileSize = 128;
    }
    SparseTexture* Make(int width, int height, TextureFormat format, int mips)
    {
        SparseTexture* texture = NewObject<SparseTexture>();
        texture->Reset();
        // A fatal assertion can't be used in a function that returns a value, so after a failure
        // here the test goes on with an uncreated texture.
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips, false));
        return texture;
    }
};

TEST_F(SparseTextureTest, InitTextureChecksAndClampsTheMipCount)
{
    struct SparseInitCase
    {
        int width, height;
        TextureFormat format;
        int mips;
        int tier;
        const char* message;  // nullptr: created
        int expectedMips;
    };
    // A side of 16384 halves 14 times to reach 1, which gives 15 levels: -1 asks for all of them,
    // 20 is cut to 15 and 0 is raised to 1. The 9999 case also has tier 0 yet expects the format
    // message, so the format is checked before device support.
    const SparseInitCase cases[] = {
        {16384, 16384, kTexFormatRGBA32, -1, 1, nullptr, 15},
        {16384, 16384, kTexFormatRGBA32, 20, 1, nullptr, 15},
        {16384, 16384, kTexFormatRGBA32, 0, 1, nullptr, 1},
        {64, 64, TextureFormat(9999), 1, 0, "Invalid texture format for SparseTexture", 0},
        {64, 64, kTexFormatRGBA32, 1, 0, "Sparse textures are not supported", 0},
        {0, 64, kTexFormatRGBA32, 1, 1, "SparseTexture has out of range width / height", 0},
        {64, 16385, kTexFormatRGBA32, 1, 1, "SparseTexture has out of range width / height", 0},
        {64, 64, kTexFormatRGBAFloat, 1, 1, "SparseTexture format is not supported on this platform", 0},
    };
    for (const SparseInitCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mips " << c.mips);
        // Replaces the tier from SetUp for this case; the log and the calls are emptied too, so
        // the counts below belong to this case alone.
        GetGraphicsCapabilities().sparseTextureTier = c.tier;
        Log().clear();
        device.ClearCalls();
        SparseTexture* texture = NewObject<SparseTexture>();
        texture->Reset();
        EXPECT_EQ(c.message == nullptr, texture->InitTexture(c.width, c.height, c.format, c.mips, true));
        if (c.message != nullptr)
        {
            EXPECT_EQ(1u, LogCount(c.message));
            EXPECT_FALSE(texture->IsInitialized());
            // A refusal has to come before the device is asked to create anything.
            EXPECT_TRUE(device.CallsOf(kGfxOp_CreateSparseTexture).empty());
        }
        else
        {
            EXPECT_EQ(c.expectedMips, texture->GetMipmapCount());
            EXPECT_TRUE(texture->IsInitialized());
            EXPECT_EQ(128, texture->GetTileWidth());
            EXPECT_EQ(0, texture->GetStoredColorSpace());  // linear
            // Creation also registers the texture under its ID, so the lookup must give back this
            // same object.
            EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
            EXPECT_EQ(1u, device.CallsOf(kGfxOp_CreateSparseTexture).size());
        }
        DestroySingleObject(texture);
    }
}

TEST_F(SparseTextureTest, TilesAreCheckedSizedAndUploadedWithTheirPitch)
{
    // 1000 halves, rounding down, to 500, 250, 125, 62, 31, 15, 7, 3 and 1: ten levels.
    SparseTexture* texture = Make(1000, 1000, kTexFormatRGBA32, -1);
    ASSERT_EQ(10, texture->GetMipmapCount());
    struct TileSizeCase
    {
        int mip, width;
    };
    // The tile side is cut to the side of its level: 128 fits in level 0, level 3 is only 125
    // wide, and level 9 is one texel.
    for (const TileSizeCase& c : {TileSizeCase{0, 128}, TileSizeCase{3, 125}, TileSizeCase{9, 1}})
    {
        int w = 0, h = 0;
        texture->GetUploadTileSize(c.mip, &w, &h);
        EXPECT_EQ(c.width, w) << c.mip;
        EXPECT_EQ(c.width, h) << c.mip;
    }
    struct TileCheckCase
    {
        int x, y, mip;
        const char* message;
    };
    // 1000 / 128 rounds up to 8 tiles a side, so indices run from 0 to 7. The limit is that of
    // level 0 even for small levels: tile (7, 7) passes at level 9, while Y index 8 fails at level
    // 5.
    const TileCheckCase checks[] = {
        {7, 7, 9, nullptr},
        {8, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {-1, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {0, 8, 5, "Invalid tile Y index for sparse texture tile upload"},
        {0, 0, 10, "Invalid mip level for sparse texture tile upload"},
    };
    for (const TileCheckCase& c : checks)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " mip " << c.mip);
        Log().clear();
        EXPECT_EQ(c.message == nullptr, texture->TileUploadErrorCheck(c.x, c.y, c.mip));
        if (c.message != nullptr)
        {
            EXPECT_EQ(1u, LogCount(c.message));
        }
    }

    // Raw bytes: too few refused; a full tile with a pitch of one row; null releases.
    std::vector<uint8_t> bytes(128 * 128 * 4, 7);
    Log().clear();
    device.ClearCalls();
    // A full tile takes 128 × 128 × 4 = 65536 bytes. One byte less is refused before the device,
    // so the three calls leave only two recorded uploads.
    texture->UploadTile(1, 2, 0, bytes.data(), int(bytes.size()) - 1);
    EXPECT_EQ(1u, LogCount("Not enough data passed for sparse texture tile upload"));
    texture->UploadTile(1, 2, 0, bytes.data(), int(bytes.size()));
    texture->UploadTile(1, 2, 0, nullptr, 0);
    std::vector<std::string> uploads = device.CallsOf(kGfxOp_UploadSparseTextureTile);
    ASSERT_EQ(2u, uploads.size());
    // The recorded text gives the tile's x, y, level and byte count; the row pitch, 128 × 4 = 512,
    // follows the data.
    EXPECT_NE(std::string::npos, uploads[0].find(", 1, 2, 0, data[65536:")) << uploads[0];
    EXPECT_NE(std::string::npos, uploads[0].find("], 512")) << uploads[0];
    EXPECT_NE(std::string::npos, uploads[1].find(", 1, 2, 0, null, ")) << uploads[1];
    DestroySingleObject(texture);

    // Colours converted to RGB565: 2 bytes a texel; the 1x1 level of a 512 texture.
    SparseTexture* converted = Make(512, 512, kTexFormatRGB565, -1);
    std::vector<ColorRGBA32> colors(128 * 128, ColorRGBA32(255, 0, 0, 255));
    device.ClearCalls();
    // The size counts colours, not bytes: 16384 colours become 32768 bytes with a pitch of 128 × 2
    // = 256.
    converted->UploadTileColor32(0, 0, 0, colors.data(), int(colors.size()));
    // Level 9 is 512 >> 9 = 1 texel wide, so a single colour is enough and two bytes go out.
    converted->UploadTileColor32(0, 0, 9, colors.data(), 1);
    uploads = device.CallsOf(kGfxOp_UploadSparseTextureTile);
    ASSERT_EQ(2u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find("data[32768:")) << uploads[0];
    EXPECT_NE(std::string::npos, uploads[0].find("], 256")) << uploads[0];
    EXPECT_NE(std::string::npos, uploads[1].find("data[2:")) << uploads[1];
    Log().clear();
    converted->UploadTileColor32(0, 0, 0, colors.data(), 100);
    EXPECT_EQ(1u, LogCount("Not enough data passed for sparse texture tile upload"));
    DestroySingleObject(converted);

    // Block-compressed: colours refused even when null; raw tiles go with the pitch of a block row
    // (a 128x128 DXT1 tile: 32 rows of blocks, 2048 bytes each).
    SparseTexture* compressed = Make(512, 512, kTexFormatDXT1, 1);
    Log().clear();
    device.ClearCalls();
    // For raw data null means release, but here the format is refused first, so this call adds
    // nothing to the uploads counted below.
    compressed->UploadTileColor32(0, 0, 0, nullptr, 0);
    EXPECT_EQ(1u, LogCount("Can't upload color data into a compressed sparse texture"));
    // A DXT1 block packs 4 × 4 texels into 8 bytes, so the tile takes 8192 bytes. One row of 32
    // blocks is 32 × 8 = 256 bytes, the pitch expected below.
    std::vector<uint8_t> blocks(128 * 128 / 2, 1);
    compressed->UploadTile(0, 0, 0, blocks.data(), int(blocks.size()));
    uploads = device.CallsOf(kGfxOp_UploadSparseTextureTile);
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find("], 256")) << uploads[0];
    DestroySingleObject(compressed);

    // Before creation nothing goes.
    SparseTexture* fresh = NewObject<SparseTexture>();
    Log().clear();
    EXPECT_FALSE(fresh->TileUploadErrorCheck(0, 0, 0));
    EXPECT_EQ(1u, LogCount("Uploading sparse texture tile before the texture is initialized!"));
    // Without device support the check still fails but logs nothing, so support is looked at
    // before the initialized state.
    GetGraphicsCapabilities().sparseTextureTier = 0;
    Log().clear();
    EXPECT_FALSE(fresh->TileUploadErrorCheck(0, 0, 0));
    EXPECT_TRUE(Log().empty());
    DestroySingleObject(fresh);
}

TEST_F(SparseTextureTest, GoldenObjectReadsInBothByteOrdersAndWritesBack)
{
    const std::vector<uint8_t> little = ReadTestFile(TextureTestData("SparseTexture/sparse1000.le.bin"));
    const std::vector<uint8_t> big = ReadTestFile(TextureTestData("SparseTexture/sparse1000.be.bin"));
    ASSERT_EQ(52u, little.size());
    for (bool safe : {false, true})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(bigEndian ? "be" : "le") + (safe ? " safe" : " streamed"));
            dynamic_array<uint8_t> data(kMemTempAlloc);
            const std::vector<uint8_t>& source = bigEndian ? big : little;
            data.assign(source.begin(), source.end());
            SparseTexture* texture = NewObject<SparseTexture>();
            // Both ways of reading must use up the whole object, and the count is the same in
            // either byte order.
            size_t consumed = storedobject::ReadEitherWay(*texture, data, bigEndian, safe);
            EXPECT_EQ(little.size(), consumed);
            EXPECT_STREQ("GoldenSparse", texture->GetName());
            EXPECT_EQ(1000, texture->GetDataWidth());
            EXPECT_EQ(10, texture->GetMipmapCount());
            EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
            EXPECT_EQ(1, texture->GetStoredColorSpace());
            EXPECT_EQ(4, texture->GetAnisoLevel());
            EXPECT_FALSE(texture->IsInitialized());  // not on the device until created
            // The writer below puts out little-endian bytes, so its output can be matched only
            // with the little-endian file.
            if (!safe && !bigEndian)
            {
                dynamic_array<uint8_t> written(kMemTempAlloc);
                MemoryStreamWriter out(written);
                StreamedBinaryWrite<false> writer;
                writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
                texture->VirtualRedirectTransfer(writer);
                // Writing has to be finished before the comparison, as a cached writer can still
                // hold bytes back.
                ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
                EXPECT_EQ(little, std::vector<uint8_t>(written.begin(), written.end()));
            }
            DestroySingleObject(texture);
        }
}
