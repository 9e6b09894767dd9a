// Cubemap: initialisation rules, mip rebuilding per face, the six-face upload, the serialized form
// against Data/Cubemap/make_objects.py, and the seamless edge fix-up against Data/Cubemap/make_smooth.py.

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Math/ColorSpaceConversion.h"
#include "TextureTestSupport.h"
#include "Textures/Cubemap.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <cmath>
#include <cstring>

// Fixture that builds cubemaps in memory or reads stored ones. It derives from TextureDeviceTest,
// whose recording device lets the tests count and inspect the uploads a cubemap makes. The tests
// destroy the objects they get from these helpers themselves.
class CubemapTest : public TextureDeviceTest
{
protected:
    // Reset and the name come before InitTexture, and a failed InitTexture only marks the test as
    // failed: the cube is returned either way. Six images are asked for, one for each face, and
    // mips selects between a full chain and level 0 alone.
    Cubemap* NewCube(int size, TextureFormat format, bool mips)
    {
        Cubemap* cube = NewObject<Cubemap>();
        cube->Reset();
        cube->SetName("Cube");
        EXPECT_TRUE(cube->InitTexture(size, size, format, mips ? Texture2D::kMipmapMask : 0, 6, -1, 0));
        return cube;
    }

    // Copies the bytes into a dynamic_array, the container the reader takes, and leaves the number
    // of bytes read in m_Consumed, so a caller must look at that before the next Read.
    Cubemap* Read(const std::vector<uint8_t>& bytes, bool bigEndian, bool safe)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        Cubemap* cube = NewObject<Cubemap>();
        m_Consumed = storedobject::ReadEitherWay(*cube, data, bigEndian, safe);
        return cube;
    }
    // Bytes taken by the latest Read; the golden test compares it with the file size to show that
    // no field was skipped or read twice.
    size_t m_Consumed = 0;
};

// Each refusal has to log its own message exactly once, so a wrong size cannot pass by failing for
// another reason. The accepted case then shows what InitTexture fills in.
TEST_F(CubemapTest, InitTextureWantsSquarePowerOfTwoFaces)
{
    struct InitCase
    {
        int width, height;
        const char* message;
    };
    // 64x32 has power-of-two sides, so only the square rule can refuse it; 48x48 is square, so
    // only the power-of-two rule can.
    const InitCase cases[] = {{64, 32, "Cubemap faces must be square"},
                              {48, 48, "Texture has non-power of two size"},
                              {64, 64, nullptr}};
    for (const InitCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Log().clear();
        Cubemap* cube = NewObject<Cubemap>();
        cube->Reset();
        // One image is requested here, yet the accepted cube must report six: the cubemap sets the
        // face count itself, whatever the argument says.
        EXPECT_EQ(c.message == nullptr, cube->InitTexture(c.width, c.height, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1, 0));
        if (c.message)
            EXPECT_EQ(1u, LogCount(c.message));
        else
        {
            EXPECT_EQ(6, cube->GetImageCount());
            // 64, 32, 16, 8, 4, 2 and 1 make seven levels.
            EXPECT_EQ(7, cube->GetMipmapCount());
            EXPECT_EQ(kTexDimCUBE, cube->GetDimension());
            EXPECT_EQ(6, cube->GetTextureLayerCount());
        }
        DestroySingleObject(cube);
    }
}

// Gives each face its own red so that a mip built from the wrong face, or from several faces,
// shows up in the smallest level.
TEST_F(CubemapTest, RebuildMipMapPerFaceAndUploadSixFacesAtOnce)
{
    Cubemap* cube = NewCube(4, kTexFormatRGBA32, true);
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                cube->SetPixel(face, x, y, ColorRGBAf(face / 5.0f, 0.0f, 1.0f, 1.0f));
    cube->RebuildMipMap();
    for (int face = 0; face < 6; ++face)
    {
        ColorRGBA32 top[1];
        // Level 2 of a 4x4 face is a single texel. The face is one flat colour, so its average is
        // the colour itself: face 2 has red 0.4, which is byte 102.
        ASSERT_TRUE(cube->GetPixels(0, 0, 1, 1, 2, top, face));
        EXPECT_EQ(ToBytesR(ColorRGBAf(face / 5.0f, 0, 0, 0)), top[0].r) << face;
    }
    // Drops the calls made so far, so that the log holds only what UploadTexture does.
    device.ClearCalls();
    // Set to 0 on purpose: the upload is expected to put the wrap mode to 1.
    cube->GetSettings().m_WrapMode = 0;
    cube->UploadTexture(false);
    const std::vector<std::string> uploads = device.CallsOf(kGfxOp_UploadTextureCube);
    ASSERT_EQ(1u, uploads.size());
    // Six faces of 64 + 16 + 4 bytes, face size 84, width 4, RGBA32, 3 mips, create + keep pointer.
    EXPECT_NE(std::string::npos, uploads[0].find("data[504:")) << uploads[0];
    // Matches the arguments as a run of text, so a change to their order or to the way the device
    // prints them breaks this line too.
    EXPECT_NE(std::string::npos, uploads[0].find("], 84, 4, 4, 3, 3, ")) << uploads[0];
    EXPECT_EQ(1, cube->GetWrapMode());
    EXPECT_TRUE(cube->GetIsUploaded());
    EXPECT_EQ(cube, Texture::FindTextureByID(cube->GetTextureID()));
    // The second upload of the same texture must go through as a refill, with flags 1 where the
    // first had 3.
    device.ClearCalls();
    cube->UploadTexture(false);
    ASSERT_EQ(1u, device.CallsOf(kGfxOp_UploadTextureCube).size());
    EXPECT_NE(std::string::npos, device.CallsOf(kGfxOp_UploadTextureCube)[0].find(", 3, 1, ")) << "refill: flags 1";
    DestroySingleObject(cube);

    // Blocks of a compressed format are not averaged; the rebuild is expected to give up with a
    // single message.
    Cubemap* compressed = NewCube(4, kTexFormatDXT1, true);
    Log().clear();
    compressed->RebuildMipMap();
    EXPECT_EQ(1u, LogCount("Rebuilding mipmaps of compressed textures is not supported"));
    DestroySingleObject(compressed);
}

// Reads each stored cube in four ways, by two byte orders and two readers, and expects the same
// object from all of them. Only the little-endian streamed read is written back and compared byte
// for byte, since the writer used here produces that form.
TEST_F(CubemapTest, GoldenObjectsReadInBothByteOrdersAndWriteBack)
{
    struct GoldenCubeCase
    {
        const char* file;
        const char* name;
        int size, mips, faceBytes;
    };
    const GoldenCubeCase cases[] = {{"cube4mips", "GoldenCube", 4, 3, 84}, {"cube2", "GoldenCubeSmall", 2, 1, 16}};
    for (const GoldenCubeCase& c : cases)
    {
        const std::vector<uint8_t> little = ReadTestFile(TextureTestData(std::string("Cubemap/") + c.file + ".le.bin"));
        const std::vector<uint8_t> big = ReadTestFile(TextureTestData(std::string("Cubemap/") + c.file + ".be.bin"));
        ASSERT_FALSE(little.empty());
        for (bool safe : {false, true})
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(std::string(c.file) + (bigEndian ? " be" : " le") + (safe ? " safe" : " streamed"));
                Cubemap* cube = Read(bigEndian ? big : little, bigEndian, safe);
                // The little-endian size serves for both orders, because swapping bytes doesn't
                // change the length.
                EXPECT_EQ(little.size(), m_Consumed);
                EXPECT_STREQ(c.name, cube->GetName());
                EXPECT_EQ(c.size, cube->GetDataWidth());
                EXPECT_EQ(c.mips, cube->GetMipmapCount());
                EXPECT_EQ(6, cube->GetImageCount());
                EXPECT_EQ(6u, cube->GetSourceTextures().size());
                EXPECT_EQ(2, cube->GetAnisoLevel());
                ASSERT_NE(nullptr, cube->GetSharedData());
                // Byte i of face f, level 0: (f * 40 + i) & 0xFF.
                for (int face = 0; face < 6; ++face)
                    EXPECT_EQ(uint8_t(face * 40 + 3), cube->GetSharedData()->GetImageData(face)[3]) << face;
                if (!safe && !bigEndian)
                {
                    dynamic_array<uint8_t> written(kMemTempAlloc);
                    MemoryStreamWriter out(written);
                    StreamedBinaryWrite<false> writer;
                    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
                    cube->VirtualRedirectTransfer(writer);
                    // The output is compared only after FinishWriting reports success.
                    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
                    EXPECT_EQ(little, std::vector<uint8_t>(written.begin(), written.end()));
                }
                DestroySingleObject(cube);
            }
    }
}

// Runs the fix-up on plain float arrays, with no Cubemap object, and compares the result bit for
// bit with the script's. Changing the order of the float operations can therefore fail this test
// even when the result is numerically close.
TEST(CubemapEdges, FixupMatchesTheScript)
{
    struct SmoothCase
    {
        int size, width;
    };
    // Covers a face that is a single texel, a fix-up of the edge alone, one that reaches further
    // in, and a width of 9 that is larger than the 8-texel face.
    for (const SmoothCase& c : {SmoothCase{1, 1}, SmoothCase{4, 1}, SmoothCase{8, 2}, SmoothCase{8, 9}})
    {
        SCOPED_TRACE(testing::Message() << c.size << " width " << c.width);
        std::vector<float> storage(6 * c.size * c.size);
        float* faces[6];
        for (int face = 0; face < 6; ++face)
        {
            // The six faces lie one after another in a single block, which lets the comparison
            // below take them all at once.
            faces[face] = storage.data() + face * c.size * c.size;
            for (int y = 0; y < c.size; ++y)
                for (int x = 0; x < c.size; ++x)
                    faces[face][y * c.size + x] = float((face * 37 + y * 11 + x * 5) % 17) / 16.0f;
        }
        // Works in place on storage. The input values are sixteenths from 0 to 1, which a float
        // holds exactly: face 1, y 2, x 3 gives 74 % 17 = 6, so 0.375.
        FixupCubeEdges(faces, c.size, 1, c.width);
        const std::vector<uint8_t> expected =
            ReadTestFile(TextureTestData("Cubemap/" + std::to_string(c.size) + "_" + std::to_string(c.width) + ".f32"));
        ASSERT_EQ(storage.size() * sizeof(float), expected.size());
        EXPECT_EQ(0, std::memcmp(storage.data(), expected.data(), expected.size()));
    }
}

TEST_F(CubemapTest, SmoothEdgesWorksOnEveryLevelInTheStoredColourSpace)
{
    Cubemap* flat = NewCube(4, kTexFormatRGBA32, false);
    // One white texel on the edge of face 0, so that smoothing would have something to change if
    // it ran.
    flat->SetPixel(0, 0, 1, ColorRGBAf(1, 1, 1, 1));
    const std::vector<uint8_t> before(flat->GetSharedData()->GetData(),
                                      flat->GetSharedData()->GetData() + flat->GetSharedData()->GetImageSize() * 6);
    flat->SmoothEdges(1);  // no mips: nothing happens
    EXPECT_EQ(0, std::memcmp(before.data(), flat->GetSharedData()->GetData(), before.size()));
    DestroySingleObject(flat);

    // Linear storage: face 0's left edge (0.5) meets face 4's right edge (1.0): 0.75. In sRGB
    // storage the average is taken in linear space.
    for (int space : {0, 1})
    {
        SCOPED_TRACE(space);
        Cubemap* cube = NewCube(4, kTexFormatRGBAFloat, true);
        // Set before any pixel is written, as the space decides how the averages further down are
        // taken.
        cube->SetStoredColorSpaceNoDirtyNoApply(space);
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    cube->SetPixel(face, x, y, face == 4 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        // The smaller levels must hold their averages before the edges are smoothed; rebuilding
        // afterwards would replace the smoothed levels.
        cube->RebuildMipMap();
        cube->SmoothEdges(1);
        // Row 1 is used because a corner texel meets three faces, not two. For sRGB, 0.5 is about
        // 0.214 in linear space, the mean with 1 is 0.607, and that is stored as about 0.80.
        const float edge = cube->GetPixel(0, 0, 1).r;
        const float expected = space == 0 ? 0.75f : LinearToGammaSpace((GammaToLinearSpace(0.5f) + 1.0f) * 0.5f);
        EXPECT_NEAR(expected, edge, 1e-5f);
        EXPECT_EQ(0.5f, cube->GetPixel(0, 1, 1).r);  // width 1: nothing further inside
        // The 1x1 level: every face has the average of the six.
        ColorRGBAf smallest[1];
        ASSERT_TRUE(cube->GetPixels(0, 0, 1, 1, 2, smallest, 3));
        // Five faces of 0.5 and one of 1.0 give 3.5 / 6, about 0.583, in linear storage; in sRGB
        // storage the result is about 0.62.
        const float average = space == 0 ? (5 * 0.5f + 1.0f) / 6.0f
                                         : LinearToGammaSpace((5 * GammaToLinearSpace(0.5f) + 1.0f) / 6.0f);
        EXPECT_NEAR(average, smallest[0].r, 1e-5f);
        DestroySingleObject(cube);
    }
}

TEST_F(CubemapTest, UploadRefusesMissingDataTooFewFacesAndFailedTranscoding)
{
    // Without data the size check (image count 0) logs and the upload stops with a message; with
    // one image the six faces would be read past the end of the block, so nothing is uploaded.
    for (bool oneImage : {false, true})
    {
        SCOPED_TRACE(oneImage ? "one image" : "no data");
        Cubemap* cube = NewObject<Cubemap>();
        cube->Reset();
        if (oneImage)
        {
            // The qualified call goes round the cubemap's own InitTexture, which would have raised
            // the image count to six.
            ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        }
        Log().clear();
        device.ClearCalls();
        cube->UploadTexture(false);
        EXPECT_TRUE(device.CallsOf(kGfxOp_UploadTextureCube).empty());
        EXPECT_FALSE(cube->GetIsUploaded());
        EXPECT_EQ(oneImage ? 0u : 1u, LogCount("No texture data available to upload"));
        EXPECT_EQ(1u, LogCount("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"));
        DestroySingleObject(cube);
    }

    // Crunched data that does not transcode: false and no device call.
    std::vector<uint8_t> garbage(96, 0x5A);
    device.ClearCalls();
    EXPECT_FALSE(UploadCubemapData(7, garbage.data(), garbage.size(), garbage.size() / 6, 4, 4, 1, kTexFormatDXT1Crunched, 3, 0,
                                   &device));
    EXPECT_TRUE(device.CallsOf(kGfxOp_UploadTextureCube).empty());
}
