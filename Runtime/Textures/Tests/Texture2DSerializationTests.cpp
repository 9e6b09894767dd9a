// Texture2D's serialized form against golden objects written by Data/Texture2D/make_objects.py (both
// byte orders, version 2 and version 1), through every reader, and the writer's bytes against the
// script's.

#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "TextureTestSupport.h"

#include <cstring>

namespace
{
// The version-1 layout, for its type tree: "m_MipMap" where version 2 has "m_MipCount", and every
// other field empty.
StoredTexture2D Texture2DVersion1Layout()
{
    // Callers build a type tree from the result, and one also fills in sizes and writes it as an
    // object. Both uses depend on version being 1, which makes the transfer name the flag instead
    // of the count.
    StoredTexture2D layout;
    layout.version = 1;
    layout.name = "";
    layout.readAllowed = false;
    layout.imageCount = 0;
    layout.dimension = 0;
    layout.colorSpace = 0;
    return layout;
}

// kStreamed reads the fields in order with no description of them, so it needs the current layout;
// kSafe is handed a type tree of the stored layout and can therefore read version 1 too.
enum Reader
{
    kStreamed,
    kSafe
};

// What a golden file must load as. The file field is a stem to which ".le.bin" or ".be.bin" is
// added. Dimension and mip bias have no column because the test expects the same values from every
// file.
struct GoldenCase
{
    const char* file;
    const char* name;
    int width, height, format, mipCount, imageCount;
    int filter, aniso, wrap, usage, colorSpace;
    size_t byteCount;
};

// The last number is the pixel bytes of all mips and images, without padding. GoldenMips: (16 + 4
// + 1) x 4 bytes x 2 images = 168. GoldenV1: 128 + 32 + 8 + 2 + 1 = 171, the one count that is not
// a multiple of 4.
const GoldenCase kCases[] = {
    {"rgb565", "Golden565", 4, 2, 7, 1, 1, 2, 4, 1, 0, 1, 16},
    {"argbfloat", "GoldenFloat", 2, 1, 6, 1, 1, 2, 4, 1, 0, 1, 32},
    {"rgba32mips", "GoldenMips", 4, 4, 4, 3, 2, 2, 4, 0, 6, 0, 168},
    {"argb4444", "Golden4444", 2, 2, 2, 1, 1, 2, 4, 1, 0, 1, 8},
    {"alpha8v1", "GoldenV1", 16, 8, 1, 5, 1, 2, 4, 1, 0, 1, 171},
};

class Texture2DSerialization : public TextureDeviceTest
{
protected:
    // Loads one object and keeps what EndRead returned in m_Consumed for the caller to compare
    // with the file size. AwakeFromLoad is not called here, so a test that needs it calls it
    // itself; the caller also destroys the texture. version1 matters to kSafe alone.
    Texture2D* Read(const std::vector<uint8_t>& bytes, bool bigEndian, Reader reader, bool version1)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        Texture2D* texture = NewObject<Texture2D>();
        MemoryStreamReader provider(data);
        if (reader == kStreamed)
        {
            if (bigEndian)
            {
                StreamedBinaryRead<true> stream;
                stream.Init(0).BeginRead(&provider, 0, data.size());
                texture->VirtualRedirectTransfer(stream);
                m_Consumed = stream.GetCachedReader().EndRead();
            }
            else
            {
                StreamedBinaryRead<false> stream;
                stream.Init(0).BeginRead(&provider, 0, data.size());
                texture->VirtualRedirectTransfer(stream);
                m_Consumed = stream.GetCachedReader().EndRead();
            }
        }
        else
        {
            TypeTree tree;
            if (version1)
            {
                // The tree must describe the stored bytes, not the class. Version 2 bytes match
                // the texture's own tree; version 1 bytes need the old layout's, where the mip
                // field has another name and meaning.
                StoredTexture2D layout = Texture2DVersion1Layout();
                GenerateTypeTreeOf(layout, tree, 0);
            }
            else
                GenerateTypeTree(*texture, tree, 0);
            SafeBinaryRead safe;
            safe.Init(tree.Root(), 0, data.size(), bigEndian ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc)
                .BeginRead(&provider, 0, data.size());
            texture->VirtualRedirectTransfer(safe);
            m_Consumed = safe.GetCachedReader().EndRead();
        }
        return texture;
    }

    size_t m_Consumed = 0;
};

TEST_F(Texture2DSerialization, EveryReaderReadsTheGoldenObjectsInBothByteOrders)
{
    for (const GoldenCase& c : kCases)
    {
        const bool version1 = std::strcmp(c.file, "alpha8v1") == 0;
        const std::vector<uint8_t> little = ReadTestFile(TextureTestData(std::string("Texture2D/") + c.file + ".le.bin"));
        const std::vector<uint8_t> big = ReadTestFile(TextureTestData(std::string("Texture2D/") + c.file + ".be.bin"));
        // An empty file would make the unsigned subtraction below wrap. For alpha8v1 the 171 pixel
        // bytes are padded to 172 and 12 bytes of stream data follow, so the pixels start 184
        // bytes before the end.
        ASSERT_FALSE(little.empty()) << c.file;
        // The pixels as the little-endian file stores them (last bytes before the stream data).
        const size_t pixelStart = little.size() - 12 - ((c.byteCount + 3) & ~size_t(3));
        for (Reader reader : {kStreamed, kSafe})
        {
            if (version1 && reader == kStreamed)
                continue;  // the compact readers read only the current version
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(std::string(c.file) + (bigEndian ? " big-endian" : " little-endian") +
                             (reader == kSafe ? " safe" : " streamed"));
                Texture2D* texture = Read(bigEndian ? big : little, bigEndian, reader, version1);
                EXPECT_EQ(little.size(), m_Consumed);
                EXPECT_STREQ(c.name, texture->GetName());
                EXPECT_EQ(c.width, texture->GetDataWidth());
                EXPECT_EQ(c.height, texture->GetDataHeight());
                EXPECT_EQ(c.format, texture->GetTextureFormat());
                EXPECT_EQ(c.mipCount, texture->GetMipmapCount());
                EXPECT_EQ(c.imageCount, texture->GetImageCount());
                EXPECT_EQ(2, texture->GetDimension());
                EXPECT_EQ(c.filter, texture->GetFilterMode());
                EXPECT_EQ(c.aniso, texture->GetAnisoLevel());
                EXPECT_EQ(-0.5f, texture->GetMipMapBias());
                EXPECT_EQ(c.wrap, texture->GetWrapMode());
                EXPECT_EQ(c.usage, texture->GetUsageMode());
                EXPECT_EQ(c.colorSpace, texture->GetStoredColorSpace());
                EXPECT_TRUE(texture->GetIsReadable());
                ASSERT_NE(nullptr, texture->GetSharedData());
                ASSERT_TRUE(texture->GetSharedData()->HasData());
                // Both byte orders are compared with the little-endian pixels, so 16-bit and float
                // texels from the big-endian file must have been swapped while loading.
                EXPECT_EQ(0, std::memcmp(texture->GetSharedData()->GetData(), little.data() + pixelStart, c.byteCount));
                EXPECT_EQ(0u, LogCount("corrupt"));
                DestroySingleObject(texture);
            }
        }
    }
}

TEST_F(Texture2DSerialization, TheWriterWritesTheScriptsBytes)
{
    for (const GoldenCase& c : kCases)
    {
        if (std::strcmp(c.file, "alpha8v1") == 0)
            continue;  // written as version 2 only
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> little = ReadTestFile(TextureTestData(std::string("Texture2D/") + c.file + ".le.bin"));
        // Loading and writing back must give the same file, which also covers stored bytes that
        // the reader test does not look at, such as padding.
        Texture2D* texture = Read(little, false, kStreamed, false);
        dynamic_array<uint8_t> written(kMemTempAlloc);
        MemoryStreamWriter provider(written);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        texture->VirtualRedirectTransfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
        EXPECT_EQ(little, std::vector<uint8_t>(written.begin(), written.end()));
        DestroySingleObject(texture);
    }
}

TEST_F(Texture2DSerialization, TheTypeTreeDescribesTheLayout)
{
    Texture2D* texture = NewObject<Texture2D>();
    TypeTree tree;
    GenerateTypeTree(*texture, tree, 0);
    std::string fields;
    // Walks the direct children only, so a nested type such as GLTextureSettings shows up as one
    // entry. Their order is the order of the stored bytes, which the streamed reader relies on.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields += std::string(child.Name()) + ":" + child.Type() + " ";
    EXPECT_EQ("m_Name:string m_Width:int m_Height:int m_CompleteImageSize:int m_TextureFormat:int m_MipCount:int "
              "m_IsReadable:bool m_ReadAllowed:bool m_ImageCount:int m_TextureDimension:int "
              "m_TextureSettings:GLTextureSettings m_LightmapFormat:int m_ColorSpace:int image data:TypelessData "
              "m_StreamData:StreamingInfo ",
              fields);
    EXPECT_STREQ("Texture2D", tree.Root().Type());
    EXPECT_EQ(2, tree.Root().GetNode()->m_Version);
    DestroySingleObject(texture);
}

TEST_F(Texture2DSerialization, ATextureWithoutABlockWritesEmptySizes)
{
    Texture2D* texture = NewObject<Texture2D>();
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter provider(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    texture->VirtualRedirectTransfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    int32_t words[5];
    // An empty string is stored as a four-byte length and no characters, so the ints start at byte
    // 4, in the order of the type tree. The mip count is 1 even though there is no image.
    std::memcpy(words, written.data() + 4, sizeof(words));  // after the empty name
    EXPECT_EQ(0, words[0]);  // width
    EXPECT_EQ(0, words[1]);  // height
    EXPECT_EQ(0, words[2]);  // image size
    EXPECT_EQ(0, words[3]);  // format
    EXPECT_EQ(1, words[4]);  // mip count
    DestroySingleObject(texture);
}

// Stored sizes that do not fit the bytes are dropped with one error instead of being trusted.
TEST_F(Texture2DSerialization, CorruptSizesDropTheData)
{
    const std::vector<uint8_t> golden = ReadTestFile(TextureTestData("Texture2D/rgba32mips.le.bin"));
    // Offset 16 is the four-byte name length plus the 10 characters padded to 12. The jump from 32
    // to 40 passes the mip count and the two bools, which share a padded four-byte word.
    struct Patch
    {
        size_t offset;
        int32_t value;
        const char* what;
    };
    // Offsets after the 12-byte name "GoldenMips": width, height, image size, format, mip count, image count.
    const Patch patches[] = {
        {16, 0, "width 0"},
        {16, 16385, "width beyond 16384"},
        {20, -4, "negative height"},
        {24, 10, "image size below the mip chain"},
        {28, 27, "invalid format"},
        {32, 4, "more mips than the chain"},
        {40, 0x40000000, "image count past 2 GB"},
        {40, 1, "bytes beyond image size x count"},
    };
    // The file holds two images of 84 bytes, 168 in all. Size 10 is below 84; a 4x4 chain has 3
    // levels, so 4 is too many; 0x40000000 x 84 is a multiple of 2^32 and would wrap to 0 in 32
    // bits; a count of 1 accounts for 84 bytes where 168 are stored.
    for (const Patch& patch : patches)
    {
        SCOPED_TRACE(patch.what);
        std::vector<uint8_t> bytes = golden;
        std::memcpy(bytes.data() + patch.offset, &patch.value, 4);
        Log().clear();
        Texture2D* texture = Read(bytes, false, kStreamed, false);
        EXPECT_EQ(nullptr, texture->GetSharedData());
        EXPECT_EQ(1u, LogCount("has corrupt image data"));
        // Read leaves this step out. With no block, nothing may reach the device. The recorded
        // uploads are not cleared between patches, so the list has to stay empty throughout.
        texture->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_TRUE(Uploads().empty());
        DestroySingleObject(texture);
    }
}

TEST_F(Texture2DSerialization, VersionOneMipFlagGivesTheFullChain)
{
    // 256x128 with "m_MipMap" set: nine levels.
    StoredTexture2D layout = Texture2DVersion1Layout();
    layout.width = 256;
    layout.height = 128;
    layout.format = 1;
    // Version 1 stores a flag, not a count, so the levels have to be worked out from the sizes:
    // 256, 128, 64, 32, 16, 8, 4, 2, 1 along the longer side.
    layout.mipMap = true;
    layout.imageCount = 1;
    // The size must cover the full chain even though no pixel bytes are stored, since a smaller
    // one counts as corrupt. At one byte a pixel the nine levels, from 32768 and 8192 down to 1,
    // add up to 43691.
    layout.imageSize = static_cast<int32_t>(CalculateFullMipMapSize(256, 128, 1));
    layout.readable = false;
    TypeTree tree;
    GenerateTypeTreeOf(layout, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    writer.TransferRoot(layout);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

    Texture2D* texture = NewObject<Texture2D>();
    MemoryStreamReader provider(bytes);
    SafeBinaryRead safe;
    safe.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    texture->VirtualRedirectTransfer(safe);
    safe.GetCachedReader().EndRead();
    EXPECT_EQ(9, texture->GetMipmapCount());
    // Not readable and no bytes: a block with sizes and no pixels.
    ASSERT_NE(nullptr, texture->GetSharedData());
    EXPECT_FALSE(texture->GetSharedData()->HasData());
    // A block of sizes only is never handed to the device.
    texture->UploadTexture(false);
    EXPECT_TRUE(Uploads().empty());
    DestroySingleObject(texture);
}
}  // namespace
