// Procedural textures on the device: kit outputs with full chains, in-place and new uploads,
// placeholders, baked data (and baked data too short for what it claims), pixel reads.
#include "Procedural/Tests/ProceduralTestSupport.h"

using namespace proceduraltest;

// These tests drive ProceduralTexture by itself with hand-made kit outputs and baked bytes, and
// once through a generated material, checking state, logged messages and the calls recorded by the
// device. An upload either replaces the texture in place or deletes the old one and creates it
// anew, so the calls are cleared between steps to tell the two apart. Pixel reads depend on the
// owning material's flags as well as on the texture's own data.
class ProceduralTextureTest : public ProceduralSystemTest
{
};

TEST_F(ProceduralTextureTest, KitOutputsUploadWithTheirChainsInPlaceOrAnew)
{
    Scoped<ProceduralTexture> texture(NewObject<ProceduralTexture>());
    texture->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(texture->GetRecord().uploadState, kProceduralUploadPlaceholder);
    std::vector<uint8_t> pixels(CalculateImageMipMapSize(256, 128, kTexFormatRGBA32, 9), 7);
    SubstanceOutputData output{pixels.data(), 256, 128, 0, 0, 0, 0};
    device.ClearCalls();
    texture->UploadSubstanceTexture(output);
    // A count of 0 asks for the full chain: 256 halves down to 1 in nine levels, and the upload
    // stores that 9 in the caller's struct.
    EXPECT_EQ(output.mipmapCount, 9);  // written back
    EXPECT_EQ(texture->GetMipmapCount(), 9);
    EXPECT_TRUE(texture->HasBeenGenerated());
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture.get());
    std::vector<std::string> uploads = device.CallsOf(kGfxOp_UploadTexture2D);
    ASSERT_EQ(uploads.size(), 1u);
    // After width, height, format and level count comes the upload flags field, which is 2 for a
    // newly created texture and 0 for a replacement in place.
    EXPECT_NE(uploads[0].find(", 256, 128, 4, 9, 2, 0, 0)"), std::string::npos) << uploads[0];
    EXPECT_EQ(device.CallsOf(kGfxOp_DeleteTexture).size(), 1u);  // the placeholder went first
    device.ClearCalls();
    // The first upload wrote 9 here, so the field is reset to ask for the full chain again.
    output.mipmapCount = 0;
    texture->UploadSubstanceTexture(output);
    uploads = device.CallsOf(kGfxOp_UploadTexture2D);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find(", 256, 128, 4, 9, 0, 0, 0)"), std::string::npos) << uploads[0];
    EXPECT_TRUE(device.CallsOf(kGfxOp_DeleteTexture).empty());
    // Unknown kit formats are uploaded as RGBA with their message.
    EXPECT_EQ(CountLogged("Substance output format"), 0);
}

TEST_F(ProceduralTextureTest, BakedDataArePlacedOnlyWhenTheyHoldWhatTheyDescribe)
{
    const struct
    {
        const char* name;
        int width, mips;
        size_t bytes;
        int state;
        int errors;
    } cases[] = {{"complete", 4, 3, 4 * 4 * 4 + 2 * 2 * 4 + 4, kProceduralUploadBaked, 0},
                 {"one level short", 4, 3, 4 * 4 * 4 + 2 * 2 * 4, kProceduralUploadPlaceholder, 1},
                 {"parameters without data", 4, 1, 0, kProceduralUploadPlaceholder, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartLog();
        Scoped<ProceduralTexture> texture(NewObject<ProceduralTexture>());
        // The width serves as height too. For 4 × 4 with three levels the chain needs 64 + 16 + 4
        // = 84 bytes, so the second case with 80 is one level short.
        texture->GetBakedParameters() = ProceduralTextureParameters{c.width, c.width, c.mips, kTexFormatRGBA32};
        texture->GetBakedData().assign(c.bytes, 9);
        texture->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(texture->GetRecord().uploadState, c.state);
        // Only bytes that fall short are reported; having none at all is a quiet placeholder.
        EXPECT_EQ(CountLogged("baked data of"), c.errors);
        if (c.state == kProceduralUploadBaked)
        {
            EXPECT_EQ(texture->GetDataWidth(), 4);
            // The bytes are dropped once they have been uploaded.
            EXPECT_TRUE(texture->GetBakedData().empty());
        }
    }
}

TEST_F(ProceduralTextureTest, PixelReadsNeedRawReadableAndTheWholeImage)
{
    ProceduralMaterial* material = Make("readable", kProceduralReadable, kProceduralLoadGenerate);
    System().WaitForAll();
    ProceduralTexture* texture = material->GetGeneratedTexture("diffuse");
    std::vector<ColorRGBA32> pixels(32 * 32);
    EXPECT_TRUE(texture->GetPixels32(pixels.data(), pixels.size()));
    EXPECT_FALSE(texture->GetPixels32(pixels.data(), 16));  // a smaller array is refused
    // Clearing the flag on the material, with no rebuild, is enough to make the next read fail.
    material->SetFlags(material->GetFlags() & ~uint32_t(kProceduralReadable));
    EXPECT_FALSE(texture->GetPixels32(pixels.data(), pixels.size()));
    EXPECT_EQ(CountLogged("The isReadable property of Substance readable should be set to true"), 1);
    Image image(32, 32, kTexFormatRGBA32);
    EXPECT_FALSE(texture->ExtractImage(&image));
    EXPECT_EQ(CountLogged("Texture data not accessible."), 1);
}
