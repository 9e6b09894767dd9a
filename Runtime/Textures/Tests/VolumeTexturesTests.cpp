// Texture2DArray and Texture3D: creation rules and sizes, pixel access per slice / level, mip
// rebuilding, the upload, the serialized form against Data/VolumeTextures/make_objects.py and the
// refusal of stored data whose length does not match its sizes.

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "TextureTestSupport.h"
#include "Textures/Cubemap.h"
#include "Textures/SparseTexture.h"
#include "Textures/VolumeTextures.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <algorithm>
#include <cstring>

// Fixture shared by the tests below: it turns on the capabilities both texture kinds need and
// carries objects through the serializers. Textures handed out by its helpers belong to the test,
// which ends each one with DestroySingleObject.
class VolumeTextureTest : public TextureDeviceTest
{
protected:
    // The base fixture is set up first, and the capabilities are changed on top of it. Some tests
    // switch has2DArrayTextures off, so it is set again here for each test. The 2048 slice limit
    // is the number quoted in the depth messages of
    // ArrayInitTextureChecksInOrderAndSizesTheSlices.
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.has2DArrayTextures = true;
        caps.has3DTextures = true;
        caps.maxTextureArraySlices = 2048;
    }

    // Reads one stored object with the streamed reader (either byte order) or the type-tree reader.
    template<class T>
    T* ReadStored(const std::vector<uint8_t>& bytes, bool bigEndian, bool safe)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        T* texture = NewObject<T>();
        // Each call overwrites m_Consumed, so a test that reads two objects has to compare the
        // count for the first before it reads the second.
        m_Consumed = storedobject::ReadEitherWay(*texture, data, bigEndian, safe);
        return texture;
    }

    // Serializes through VirtualRedirectTransfer with no build target selected. The result is
    // compared byte for byte with the little-endian golden files, so this writer has to stay the
    // non-swapping StreamedBinaryWrite<false>.
    template<class T>
    std::vector<uint8_t> WriteStored(T& texture)
    {
        dynamic_array<uint8_t> written(kMemTempAlloc);
        MemoryStreamWriter out(written);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
        texture.VirtualRedirectTransfer(writer);
        // Writing is finished before the bytes are copied out; copying earlier could miss what the
        // cached writer still holds.
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
        return std::vector<uint8_t>(written.begin(), written.end());
    }

    // An empty range counts as a match, so a check that relies on this also needs the size to be
    // tested separately, as the callers do with GetDataSize or a fixed byte count.
    static bool AllBytes(const uint8_t* data, size_t size, uint8_t value)
    {
        for (size_t i = 0; i < size; ++i)
            if (data[i] != value)
                return false;
        return true;
    }

    // Stream bytes used by the last ReadStored call. Comparing it with the file size shows that
    // the reader ended exactly at the end of the object, even when it threw the image data away.
    size_t m_Consumed = 0;
};

TEST_F(VolumeTextureTest, ArrayInitTextureChecksInOrderAndSizesTheSlices)
{
    Texture2DArray* array = NewObject<Texture2DArray>();
    array->Reset();
    // A full chain from 256 down to 1 has 9 levels. One slice is 4 * (65536 + 16384 + ... + 1) = 4
    // * 87381 = 349524 bytes, and four slices laid end to end make 1398096.
    ASSERT_TRUE(array->InitTexture(256, 256, 4, kTexFormatRGBA32, true));
    EXPECT_EQ(9, array->GetMipmapCount());
    EXPECT_EQ(349524u, array->GetSliceSize());
    EXPECT_EQ(1398096u, array->GetDataSize());
    EXPECT_EQ(1398096, array->GetRuntimeMemorySize());
    EXPECT_TRUE(AllBytes(array->GetData(), array->GetDataSize(), 0xFF));
    EXPECT_EQ(kTexDim2DArray, array->GetDimension());
    EXPECT_EQ(4, array->GetTextureLayerCount());
    DestroySingleObject(array);

    // One refused creation: the arguments, whether the device claims array support, and the one
    // message that has to be logged.
    struct ArrayInitCase
    {
        int width, height, depth;
        TextureFormat format;
        bool supported;
        const char* message;
    };
    // Several rows break more than one rule to pin the order of the checks. 300x256 with format
    // 9999 must report the size, so the power of two test comes before the format test. A height
    // of 0 passes the power of two test and is caught by the range test. The last row is in range
    // on each axis but needs 16384 * 16384 * 16 * 4 bytes, which is 16 GB.
    const ArrayInitCase cases[] = {
        {64, 64, 2, kTexFormatRGBA32, false, "Texture2DArray is not supported on this platform/GPU"},
        {300, 256, 4, TextureFormat(9999), true, "Texture2DArray has non-power of two size"},
        {64, 64, 2, TextureFormat(9999), true, "Invalid texture format (9999) for Texture2DArray"},
        {32768, 64, 2, kTexFormatRGBA32, true, "Texture2DArray has out of range width (got 32768 max supported 16384)"},
        {64, 0, 2, kTexFormatRGBA32, true, "Texture2DArray has out of range height (got 0 max supported 16384)"},
        {64, 64, 0, kTexFormatRGBA32, true, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {64, 64, 4096, kTexFormatRGBA32, true, "Texture2DArray has out of range depth (got 4096 max supported 2048)"},
        {16384, 16384, 4, kTexFormatRGBAFloat, true, "Texture2DArray is too large; only support up to 2GB sizes"},
    };
    for (const ArrayInitCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Set on every pass, so the unsupported first row does not affect the rows after it, and
        // the last row leaves support switched on.
        GetGraphicsCapabilities().has2DArrayTextures = c.supported;
        Log().clear();
        Texture2DArray* refused = NewObject<Texture2DArray>();
        refused->Reset();
        EXPECT_FALSE(refused->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_EQ(1u, LogCount(c.message));
        // A refused creation must leave no block behind, not even a partly filled one.
        EXPECT_EQ(nullptr, refused->GetData());
        DestroySingleObject(refused);
    }
}

TEST_F(VolumeTextureTest, ArrayPixelAccessValidatesSliceMipAndCount)
{
    Texture2DArray* array = NewObject<Texture2DArray>();
    array->Reset();
    ASSERT_TRUE(array->InitTexture(256, 256, 4, kTexFormatRGBA32, true));
    ColorRGBA32 one[1];
    // Level 8 of a 256x256 slice is 1x1, so a buffer of one pixel is enough. Slice 3 is the last
    // one, which makes this the far corner of the block.
    EXPECT_TRUE(array->GetPixels32(1, one, 3, 8));
    EXPECT_EQ(255, one[0].r);

    struct ArrayAccessCase
    {
        int count, element, mip;
        const char* message;
    };
    // Valid slices are 0 to 3 and valid levels 0 to 8, so the rows sit just outside those ranges.
    // The last row asks for level 7, which is 2x2 and needs 4 pixels, with room for only 3.
    const ArrayAccessCase cases[] = {
        {1, 4, 8, "Invalid Texture2DArray array element (has 4 elements, got index 4)"},
        {1, -1, 8, "Invalid Texture2DArray array element (has 4 elements, got index -1)"},
        {1, 0, 9, "Invalid Texture2DArray mip level (has 9 mips, got mip 9)"},
        {3, 0, 7, "GetPixels32 called with insufficient pixel buffer size (3), must be at least 2x2"},
    };
    std::vector<ColorRGBA32> buffer(256 * 256);
    for (const ArrayAccessCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        Log().clear();
        // The buffer really holds a whole level 0; only the count passed in is too small, so the
        // refusal has to come from the count.
        EXPECT_FALSE(array->GetPixels32(c.count, buffer.data(), c.element, c.mip));
        EXPECT_EQ(1u, LogCount(c.message));
    }
    // A count of zero or a null buffer is refused without a message, unlike the bad indices above.
    Log().clear();
    EXPECT_FALSE(array->GetPixels32(0, buffer.data(), 0, 0));
    EXPECT_FALSE(array->SetPixels32(1, nullptr, 0, 0));
    EXPECT_TRUE(Log().empty());

    // 255 colours for the 16x16 level: refused, nothing written.
    std::vector<ColorRGBA32> red(256, ColorRGBA32(255, 0, 0, 255));
    EXPECT_FALSE(array->SetPixels32(255, red.data(), 1, 4));
    EXPECT_EQ(1u, LogCount("SetPixels32 called with invalid number of pixels in the array"));
    EXPECT_TRUE(AllBytes(array->GetData(), array->GetDataSize(), 0xFF));

    // Slice 2, level 4 written and read back; its neighbours untouched.
    for (size_t i = 0; i < red.size(); ++i)
        red[i] = ColorRGBA32(uint8_t(i), uint8_t(i * 3), 9, 200);
    ASSERT_TRUE(array->SetPixels32(256, red.data(), 2, 4));
    std::vector<ColorRGBA32> back(256);
    ASSERT_TRUE(array->GetPixels32(256, back.data(), 2, 4));
    EXPECT_EQ(0, std::memcmp(red.data(), back.data(), 256 * 4));
    ASSERT_TRUE(array->GetPixels32(256, back.data(), 1, 4));
    // Slice 1 still holds the 0xFF fill. Had the write landed there, texel 17 would have a green
    // value of 17 * 3 = 51.
    EXPECT_EQ(255, back[17].g);
    std::vector<ColorRGBAf> floats(256);
    ASSERT_TRUE(array->GetPixels(256, floats.data(), 2, 4));
    // The float path reads the same bytes scaled to the 0 to 1 range, so the stored blue of 9
    // comes back as 9 / 255.
    EXPECT_FLOAT_EQ(9.0f / 255.0f, floats[5].b);
    EXPECT_FALSE(array->GetPixels(255, floats.data(), 2, 4));
    EXPECT_EQ(1u, LogCount("GetPixels called with insufficient pixel buffer size (255), must be at least 16x16"));
    DestroySingleObject(array);

    Texture2DArray* empty = NewObject<Texture2DArray>();
    Log().clear();
    // InitTexture was never called on this object, so the missing data is reported for a slice and
    // level that would otherwise be the first valid ones.
    EXPECT_FALSE(empty->GetPixels32(1, one, 0, 0));
    EXPECT_EQ(1u, LogCount("Texture2DArray has no data"));
    DestroySingleObject(empty);
}

TEST_F(VolumeTextureTest, ArrayMipsRebuildPerSliceAndUploadInOneCall)
{
    Texture2DArray* array = NewObject<Texture2DArray>();
    array->Reset();
    array->SetName("Slices");
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    std::vector<ColorRGBA32> blue(16, ColorRGBA32(0, 0, 255, 255));
    // Only level 0 of slice 1 turns blue. Its smaller levels keep the white fill until
    // RebuildMipMap runs, so a blue 1x1 level afterwards proves that the chain was computed again
    // from level 0.
    ASSERT_TRUE(array->SetPixels32(16, blue.data(), 1, 0));
    array->RebuildMipMap();
    ColorRGBA32 smallest[1];
    ASSERT_TRUE(array->GetPixels32(1, smallest, 1, 2));
    EXPECT_EQ(0, smallest[0].r);
    EXPECT_EQ(255, smallest[0].b);
    ASSERT_TRUE(array->GetPixels32(1, smallest, 0, 2));
    EXPECT_EQ(255, smallest[0].r);  // slice 0 rebuilt from its own white level 0

    device.ClearCalls();
    // A 4x4 slice with three levels takes 4 * (16 + 4 + 1) = 84 bytes, so the single call has to
    // carry 168 bytes for the two slices.
    array->Apply(false);
    std::vector<std::string> uploads = device.CallsOf(kGfxOp_UploadTexture2DArray);
    ASSERT_EQ(1u, uploads.size());
    // id, all bytes, slice size 84, 4x4, 2 slices, RGBA32, 3 mips, flag 2 (create), colour space 0.
    EXPECT_NE(std::string::npos, uploads[0].find("data[168:")) << uploads[0];
    EXPECT_NE(std::string::npos, uploads[0].find("], 84, 4, 4, 2, 4, 3, 2, 0")) << uploads[0];
    EXPECT_TRUE(array->GetIsUploaded());
    EXPECT_EQ(array, Texture::FindTextureByID(array->GetTextureID()));
    // The name reaches the device with the first upload, which is why SetName is called before
    // Apply.
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_SetTextureName).size());
    device.ClearCalls();
    array->Apply(false);
    ASSERT_EQ(1u, device.CallsOf(kGfxOp_UploadTexture2DArray).size());
    EXPECT_NE(std::string::npos, device.CallsOf(kGfxOp_UploadTexture2DArray)[0].find(", 3, 0, 0")) << "update: flag 0";
    EXPECT_NE(nullptr, array->GetData());  // the CPU copy stays, readable or not

    device.ClearCalls();
    array->UnloadFromGfxDevice(false);
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_DeleteTexture).size());
    EXPECT_FALSE(array->GetIsUploaded());
    // With support switched off, even a direct UploadTexture call must send nothing. The flag has
    // to be restored before the compressed array below can be created.
    GetGraphicsCapabilities().has2DArrayTextures = false;
    array->UploadTexture(true);
    EXPECT_TRUE(device.CallsOf(kGfxOp_UploadTexture2DArray).empty());
    DestroySingleObject(array);

    Texture2DArray* compressed = NewObject<Texture2DArray>();
    GetGraphicsCapabilities().has2DArrayTextures = true;
    ASSERT_TRUE(compressed->InitTexture(8, 8, 2, kTexFormatDXT1, true));
    Log().clear();
    // DXT1 is accepted by InitTexture for arrays, and only the mip rebuild refuses it. Texture3D
    // differs here and refuses compressed formats at creation.
    compressed->RebuildMipMap();
    EXPECT_EQ(1u, LogCount("Rebuilding mipmaps of compressed 2DArray textures is not supported"));
    DestroySingleObject(compressed);
}

TEST_F(VolumeTextureTest, ATextureWhoseSettingsReachedTheDeviceIsForgottenAtItsEndUploadedOrNot)
{
    // A filter setting makes the device's record of the id before any upload; destroying
    // the texture must drop it even when no pixels were ever sent.
    Texture3D* volume = NewObject<Texture3D>();
    volume->Reset();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    Texture2DArray* array = NewObject<Texture2DArray>();
    array->Reset();
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    device.ClearCalls();
    // Filter mode 0 differs from the default of 1. Setting the mode a texture already has returns
    // early and would send nothing, so the device would have no record for this test to look for.
    volume->SetFilterMode(0);
    array->SetFilterMode(0);
    ASSERT_EQ(2u, device.CallsOf(kGfxOp_SetTextureParams).size());
    EXPECT_FALSE(volume->GetIsUploaded());
    EXPECT_FALSE(array->GetIsUploaded());
    // The ids are saved as text before the objects are destroyed, because cleanup resets the id to
    // 0 and the objects cannot be asked afterwards.
    const std::string volumeID = std::to_string(volume->GetTextureID()), arrayID = std::to_string(array->GetTextureID());
    DestroySingleObject(volume);
    DestroySingleObject(array);
    const std::vector<std::string> deletes = device.CallsOf(kGfxOp_DeleteTexture);
    ASSERT_FALSE(deletes.empty());
    // The recorded calls are strings, so a deletion is recognised by the id directly behind the
    // opening parenthesis. The number and order of the deletions are left open.
    auto deleted = [&](const std::string& id) {
        return std::any_of(deletes.begin(), deletes.end(), [&](const std::string& call) { return call.find("(" + id) != std::string::npos; });
    };
    EXPECT_TRUE(deleted(volumeID)) << deletes[0];
    EXPECT_TRUE(deleted(arrayID)) << deletes[0];
}

TEST_F(VolumeTextureTest, VolumeInitTextureChecksInOrderAndSizesTheChain)
{
    Texture3D* volume = NewObject<Texture3D>();
    volume->Reset();
    // All three axes halve together: 4096 + 512 + 64 + 8 + 1 = 4681 texels in 5 levels, or 18724
    // bytes at 4 bytes each.
    ASSERT_TRUE(volume->InitTexture(16, 16, 16, kTexFormatRGBA32, true));
    EXPECT_EQ(5, volume->GetMipmapCount());
    EXPECT_EQ(18724u, volume->GetDataSize());
    EXPECT_EQ(18724, volume->GetRuntimeMemorySize());
    // One spare texel past the chain, all filled.
    EXPECT_TRUE(AllBytes(volume->GetData(), 18728, 0xCD));
    // Level 2 begins after the 16x16x16 and 8x8x8 levels, so its offset is 4 * 4608 = 18432 bytes.
    EXPECT_EQ(uint64_t(4 * (4096 + 512)), volume->CalculateVolumeMipOffset(2));
    EXPECT_EQ(kTexDim3D, volume->GetDimension());
    // For a volume the layer count is its depth at level 0.
    EXPECT_EQ(16, volume->GetTextureLayerCount());
    DestroySingleObject(volume);

    struct VolumeInitCase
    {
        int width, height, depth;
        TextureFormat format;
        const char* message;
    };
    // Apart from the rule it names, each row has acceptable values, so the message identifies the
    // check that fired. 4096 is a power of two yet above the 2048 limit. 2048 on each axis is
    // within the limit, but at 4 bytes per texel it needs 32 GB.
    const VolumeInitCase cases[] = {
        {3, 4, 4, kTexFormatRGBA32, "Texture3D has non-power of two size (3x4x4)"},
        {4, 4, 4, TextureFormat(9999), "Invalid texture format (9999) for Texture3D"},
        {4, 4, 4, kTexFormatDXT1, "Texture3D does not support compressed formats (format 10)"},
        {4096, 1, 1, kTexFormatRGBA32, "Texture3D has out of range width / height / depth (4096x1x1, max allowed 2048)"},
        {2048, 2048, 2048, kTexFormatRGBA32, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
    };
    for (const VolumeInitCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        Log().clear();
        Texture3D* refused = NewObject<Texture3D>();
        refused->Reset();
        EXPECT_FALSE(refused->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_EQ(1u, LogCount(c.message));
        // As with arrays, nothing may stay allocated after a refusal.
        EXPECT_EQ(nullptr, refused->GetData());
        DestroySingleObject(refused);
    }
}

TEST_F(VolumeTextureTest, VolumePixelsPerLevelAndTheUnreadableUpload)
{
    Texture3D* volume = NewObject<Texture3D>();
    volume->Reset();
    volume->SetName("Fog");
    ASSERT_TRUE(volume->InitTexture(16, 16, 16, kTexFormatRGBA32, true));
    std::vector<ColorRGBA32> colours(512);
    // The index is split over red and green because 512 values do not fit in one byte. All texels
    // of the 8x8x8 level differ, so the comparison below would notice any that were swapped or
    // shifted.
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), 3, 255);
    Log().clear();
    // Level 1 holds 8 * 8 * 8 = 512 texels, and the count has to match exactly; one less is
    // refused.
    EXPECT_FALSE(volume->SetPixels32(511, colours.data(), 1));
    EXPECT_EQ(1u, LogCount("SetPixels32 called with invalid number of pixels in the array"));
    ASSERT_TRUE(volume->SetPixels32(512, colours.data(), 1));
    std::vector<ColorRGBA32> back(512);
    ASSERT_TRUE(volume->GetPixels32(back.data(), 1));
    EXPECT_EQ(0, std::memcmp(colours.data(), back.data(), 512 * 4));
    // Level 1 starts after the 16^3 level: its first texel is at byte 16384.
    EXPECT_EQ(1, volume->GetData()[16384 + 4]);
    Log().clear();
    // With 5 levels the last valid index is 4, so 5 is the first one out of range.
    EXPECT_FALSE(volume->GetPixels32(back.data(), 5));
    EXPECT_EQ(1u, LogCount("Invalid mip level"));

    // Readability has to be cleared before Apply, because the upload is the moment at which an
    // unreadable volume gives up its CPU copy.
    volume->SetIsReadable(false);
    device.ClearCalls();
    volume->Apply(false);
    const std::vector<std::string> uploads = device.CallsOf(kGfxOp_UploadTexture3D);
    ASSERT_EQ(1u, uploads.size());
    // id, the chain, 16x16x16, RGBA32, 5 mips, flag 2.
    EXPECT_NE(std::string::npos, uploads[0].find("data[18724:")) << uploads[0];
    EXPECT_NE(std::string::npos, uploads[0].find("], 16, 16, 16, 4, 5, 2")) << uploads[0];
    EXPECT_TRUE(volume->GetIsUploaded());
    // No memory is counted once the CPU copy is gone, and reading pixels then fails with a
    // message. Arrays behave differently: theirs stays after the upload.
    EXPECT_EQ(0, volume->GetRuntimeMemorySize());
    Log().clear();
    EXPECT_FALSE(volume->GetPixels32(back.data(), 0));
    EXPECT_EQ(1u, LogCount("Texture has no data"));
    DestroySingleObject(volume);
}

TEST_F(VolumeTextureTest, GoldenObjectsReadInBothByteOrdersAndWriteBack)
{
    const std::vector<uint8_t> arrayLe = ReadTestFile(TextureTestData("VolumeTextures/array4x4x3.le.bin"));
    const std::vector<uint8_t> arrayBe = ReadTestFile(TextureTestData("VolumeTextures/array4x4x3.be.bin"));
    const std::vector<uint8_t> volumeLe = ReadTestFile(TextureTestData("VolumeTextures/volume4x4x2.le.bin"));
    const std::vector<uint8_t> volumeBe = ReadTestFile(TextureTestData("VolumeTextures/volume4x4x2.be.bin"));
    ASSERT_FALSE(arrayLe.empty());
    ASSERT_FALSE(volumeLe.empty());
    // Both readers run on both byte orders, four passes in all, and each must produce the same
    // objects from the golden files.
    for (bool safe : {false, true})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(bigEndian ? "be" : "le") + (safe ? " safe" : " streamed"));
            Texture2DArray* array = ReadStored<Texture2DArray>(bigEndian ? arrayBe : arrayLe, bigEndian, safe);
            // Byte order changes the order inside a value and not its length, so the little-endian
            // size is the right count for both files.
            EXPECT_EQ(arrayLe.size(), m_Consumed);
            EXPECT_STREQ("GoldenArray", array->GetName());
            EXPECT_EQ(4, array->GetDataWidth());
            EXPECT_EQ(3, array->GetDepth());
            EXPECT_EQ(3, array->GetMipmapCount());
            // Three slices of 84 bytes each, the size a 4x4 RGBA32 chain of three levels has.
            EXPECT_EQ(252u, array->GetDataSize());
            EXPECT_EQ(84u, array->GetSliceSize());
            EXPECT_EQ(2, array->GetAnisoLevel());
            EXPECT_EQ(1, array->GetStoredColorSpace());
            ASSERT_NE(nullptr, array->GetData());
            // Byte 5 of slice 2 is expected to be 2 * 50 + 5 = 105. The value depends on the
            // slice, so a wrong slice offset would show.
            EXPECT_EQ(uint8_t(2 * 50 + 5), array->GetData()[2 * 84 + 5]);
            Texture3D* volume = ReadStored<Texture3D>(bigEndian ? volumeBe : volumeLe, bigEndian, safe);
            EXPECT_EQ(volumeLe.size(), m_Consumed);
            EXPECT_STREQ("GoldenVolume", volume->GetName());
            EXPECT_EQ(2, volume->GetDepth());
            EXPECT_EQ(3, volume->GetMipmapCount());
            // The depth stops at 1 while the other axes go on halving: 4x4x2, 2x2x1 and 1x1x1 give
            // 32 + 4 + 1 = 37 texels, or 148 bytes.
            EXPECT_EQ(148u, volume->GetDataSize());
            ASSERT_NE(nullptr, volume->GetData());
            // This is the last stored byte, and 147 * 3 = 441 wraps to 185 in a uint8_t. Finding
            // it here shows that the block was read to its end.
            EXPECT_EQ(uint8_t(147 * 3), volume->GetData()[147]);
            // One pass is enough for the round trip, since WriteStored produces little-endian
            // bytes whichever reader filled the object.
            if (!safe && !bigEndian)
            {
                EXPECT_EQ(arrayLe, WriteStored(*array));
                EXPECT_EQ(volumeLe, WriteStored(*volume));
            }
            // Loading uploads what was read.
            device.ClearCalls();
            array->AwakeFromLoad(kDefaultAwakeFromLoad);
            volume->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(1u, device.CallsOf(kGfxOp_UploadTexture2DArray).size());
            EXPECT_EQ(1u, device.CallsOf(kGfxOp_UploadTexture3D).size());
            DestroySingleObject(array);
            DestroySingleObject(volume);
        }
}

TEST_F(VolumeTextureTest, StoredDataThatDoesNotMatchItsSizesIsDroppedWithOneError)
{
    // Offsets into the little-endian golden files: the name takes 4 + 12 bytes ("GoldenArray" and
    // "GoldenVolume" both pad to 12); then width, height, depth, format, mip count, data size.
    const size_t kFields = 16;
    struct CorruptCase
    {
        const char* what;
        bool volume;
        size_t offset;
        int32_t value;
        const char* message;
    };
    // Every row changes one header field and leaves the stored bytes as they are, so the sizes no
    // longer agree. Depth 4 would need 4 * 84 = 336 bytes where 252 are stored. Two volume levels
    // need 36 * 4 = 144 of the 148 stored, which shows that too much data is refused just like too
    // little.
    const CorruptCase cases[] = {
        {"array depth 4 for 3 slices", false, kFields + 8, 4, "Texture2DArray 'GoldenArray' has corrupt image data"},
        {"array 4 mips on 4x4 (3 at most)", false, kFields + 16, 4, "Texture2DArray 'GoldenArray' has corrupt image data"},
        {"array format unknown", false, kFields + 12, 9999, "Texture2DArray 'GoldenArray' has corrupt image data"},
        {"volume width 8", true, kFields, 8, "Texture3D 'GoldenVolume' has corrupt image data"},
        {"volume 2 mips", true, kFields + 16, 2, "Texture3D 'GoldenVolume' has corrupt image data"},
        {"volume compressed format", true, kFields + 12, kTexFormatDXT1, "Texture3D 'GoldenVolume' has corrupt image data"},
    };
    for (const CorruptCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes =
            ReadTestFile(TextureTestData(c.volume ? "VolumeTextures/volume4x4x2.le.bin" : "VolumeTextures/array4x4x3.le.bin"));
        // Makes sure the patched four bytes lie inside the file before the memcpy below writes to
        // them.
        ASSERT_GT(bytes.size(), c.offset + 4);
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        Log().clear();
        device.ClearCalls();
        // The two branches yield different pointer types, so both are cast to Texture*. The
        // remaining checks go through the base class.
        Texture* texture = c.volume ? static_cast<Texture*>(ReadStored<Texture3D>(bytes, false, false))
                                    : static_cast<Texture*>(ReadStored<Texture2DArray>(bytes, false, false));
        EXPECT_EQ(bytes.size(), m_Consumed);  // the bytes are skipped, the stream stays in step
        EXPECT_EQ(1u, LogCount(c.message));
        // The texture object itself survives the bad data; only its image block is dropped.
        EXPECT_EQ(0, texture->GetRuntimeMemorySize());
        // Loading has to finish quietly without data, and neither kind of upload may reach the
        // device.
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(device.CallsOf(kGfxOp_UploadTexture3D).empty());
        EXPECT_TRUE(device.CallsOf(kGfxOp_UploadTexture2DArray).empty());
        DestroySingleObject(texture);
    }
}

TEST_F(VolumeTextureTest, MutatedStoredObjectsKeepOnlyDataThatMatchesTheirSizes)
{
    // The objects of the texture classes' fuzz corpus, mutated by a seeded xorshift (a few bytes overwritten,
    // or the stream cut short) and read in its byte order; under AddressSanitizer this also proves
    // that no read, upload or pixel call touches bytes outside the kept block.
    struct CorpusFile
    {
        const char* path;
        int kind;  // 0 cube map, 1 array, 2 volume, 3 sparse
    };
    const CorpusFile files[] = {{"Cubemap/cube4mips", 0},          {"Cubemap/cube2", 0}, {"VolumeTextures/array4x4x3", 1},
                                {"VolumeTextures/volume4x4x2", 2}, {"SparseTexture/sparse1000", 3}};
    // A fixed seed makes each run produce the same mutations, so a failure can be repeated. The
    // state must not be zero, because shifts and xors would keep it at zero for good. Adding or
    // reordering files changes the mutations of all files behind them.
    uint32_t state = 0x9E3779B9u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int kept = 0, dropped = 0;
    for (const CorpusFile& file : files)
        for (bool bigEndian : {false, true})
        {
            const std::vector<uint8_t> original =
                ReadTestFile(TextureTestData(std::string(file.path) + (bigEndian ? ".be.bin" : ".le.bin")));
            ASSERT_FALSE(original.empty()) << file.path;
            for (int round = 0; round < 150; ++round)
            {
                std::vector<uint8_t> bytes = original;
                // Every fifth round cuts the stream to a length from 0 to one byte short of the
                // whole. The other rounds overwrite one to three bytes at random places, in the
                // header, the name or the pixels alike.
                if (round % 5 == 4)
                    bytes.resize(next() % bytes.size());
                else
                    for (uint32_t n = next() % 3 + 1; n > 0; --n)
                        bytes[next() % bytes.size()] = uint8_t(next());
                Log().clear();
                device.ClearCalls();
                if (file.kind == 1)
                {
                    Texture2DArray* array = ReadStored<Texture2DArray>(bytes, bigEndian, false);
                    // Either outcome is acceptable for a mutated array. What matters is that a
                    // kept block agrees with the sizes that were read, so the slice size is
                    // computed again from those fields.
                    if (array->GetData() != nullptr)
                    {
                        ++kept;
                        EXPECT_EQ(array->GetDataSize(), array->GetSliceSize() * uint64_t(array->GetDepth()));
                        EXPECT_EQ(array->GetSliceSize(), CalculateImageMipMapSize(array->GetDataWidth(), array->GetDataHeight(),
                                                                                  array->GetTextureFormat(),
                                                                                  array->GetMipmapCount()));
                    }
                    else
                        ++dropped;
                    array->AwakeFromLoad(kDefaultAwakeFromLoad);
                    ColorRGBA32 pixel[1];
                    // Aims at the last texels of the block: the last slice of the smallest level.
                    // The result is ignored, since a dropped block or a level larger than 1x1 is
                    // rightly refused; the call is here for its memory accesses.
                    array->GetPixels32(1, pixel, array->GetDepth() - 1, array->GetMipmapCount() - 1);
                    DestroySingleObject(array);
                }
                else if (file.kind == 2)
                {
                    Texture3D* volume = ReadStored<Texture3D>(bytes, bigEndian, false);
                    if (volume->GetData() != nullptr)
                    {
                        ++kept;
                        // The offset of the level after the last one is the length of the whole
                        // chain, so it must equal the data size.
                        EXPECT_EQ(volume->GetDataSize(), volume->CalculateVolumeMipOffset(volume->GetMipmapCount()));
                    }
                    else
                        ++dropped;
                    volume->AwakeFromLoad(kDefaultAwakeFromLoad);
                    DestroySingleObject(volume);
                }
                else if (file.kind == 3)
                {
                    // No texels are stored: whatever was read, nothing is on the device until created.
                    SparseTexture* sparse = ReadStored<SparseTexture>(bytes, bigEndian, false);
                    EXPECT_FALSE(sparse->IsInitialized());
                    sparse->AwakeFromLoad(kDefaultAwakeFromLoad);
                    EXPECT_TRUE(device.CallsOf(kGfxOp_CreateSparseTexture).empty());
                    DestroySingleObject(sparse);
                }
                else
                {
                    // The cube map is handled through its Texture2D base, whose shared data may be
                    // missing or empty when the stored object was refused.
                    Texture2D* cube = ReadStored<Cubemap>(bytes, bigEndian, false);
                    if (cube->GetSharedData() != nullptr && cube->GetSharedData()->HasData())
                    {
                        ++kept;
                        // For cube maps the block may be larger than the images need, so the check
                        // is a lower bound and not an equality.
                        EXPECT_GE(cube->GetSharedData()->GetDataSize(),
                                  size_t(cube->GetSharedData()->GetImageSize()) * cube->GetSharedData()->GetImageCount());
                    }
                    else
                        ++dropped;
                    cube->AwakeFromLoad(kDefaultAwakeFromLoad);
                    DestroySingleObject(cube);
                }
            }
        }
    // Both outcomes occur: the mutations reach the checks and pass them.
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);
}
