// The texture base and the 2D upload against the recording device's log: device sizes, mip skipping,
// the substitute pixel, non-power-of-two copies, flags, sampler settings and the engine-wide limits.

#include "TextureTestSupport.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
class TextureUpload : public TextureDeviceTest
{
};

std::string UploadText(TextureID id, size_t bytes, int width, int height, int format, int mips, int flags, int usage = 0)
{
    // The data argument is written by size and checksum; compare the rest.
    return std::to_string(id) + "|" + std::to_string(bytes) + "|" + std::to_string(width) + "x" + std::to_string(height) +
           "|" + std::to_string(format) + "|" + std::to_string(mips) + "|" + std::to_string(flags) + "|" +
           std::to_string(usage);
}

// "UploadTexture2D(id, 2, data[size:sum], width, height, format, mips, flags, usage, cs)" → the fields above.
std::string Summarize(const std::string& call)
{
    std::vector<std::string> parts;
    std::string inner = call.substr(call.find('(') + 1);
    inner.pop_back();
    size_t start = 0;
    while (start <= inner.size())
    {
        const size_t comma = inner.find(", ", start);
        parts.push_back(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 2;
    }
    if (parts.size() < 10)
        return call;
    const std::string& data = parts[2];
    const std::string bytes = data.substr(data.find('[') + 1, data.find(':') - data.find('[') - 1);
    return parts[0] + "|" + bytes + "|" + parts[3] + "x" + parts[4] + "|" + parts[5] + "|" + parts[6] + "|" +
           parts[7] + "|" + parts[8];
}

TEST_F(TextureUpload, GPUSizesFollowTheDeviceRules)
{
    struct Case
    {
        int npot;
        bool compressedNeedsPOT;
        int width, height;
        TextureFormat format;
        bool mipmapped;
        int gpuWidth, gpuHeight;
    };
    const Case cases[] = {
        {2, false, 100, 60, kTexFormatRGBA32, true, 100, 60},
        {1, false, 100, 60, kTexFormatRGBA32, true, 128, 64},
        {1, false, 100, 60, kTexFormatRGBA32, false, 100, 60},
        {0, false, 100, 60, kTexFormatRGBA32, false, 128, 64},
        {2, false, 30, 30, kTexFormatDXT1, true, 32, 32},
        {0, false, 30, 30, kTexFormatDXT1, false, 32, 32},
        {1, true, 20, 12, kTexFormatDXT5, false, 32, 16},
        {1, false, 20, 12, kTexFormatDXT5, false, 20, 12},
        {0, false, 0, 1, kTexFormatRGB24, false, 0, 1},
        // Sides no texture may have (refused later by the image checks) are left as they are
        // instead of overflowing while rounded up.
        {2, false, 2147483647, 16385, kTexFormatDXT1, true, 2147483647, 16385},
        {0, false, 2147483647, 1, kTexFormatRGBA32, false, 2147483647, 1},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCapabilities().npotTextureSupport = c.npot;
        GetGraphicsCapabilities().compressedTexturesNeedPOT = c.compressedNeedsPOT;
        EXPECT_EQ(c.gpuWidth, CalculateGPUTextureSize(c.width, c.mipmapped, c.format)) << c.width << " npot " << c.npot;
        EXPECT_EQ(c.gpuHeight, CalculateGPUTextureSize(c.height, c.mipmapped, c.format)) << c.height << " npot " << c.npot;
    }
}

TEST_F(TextureUpload, InitTextureChecksAndSizes)
{
    Texture2D* texture = NewObject<Texture2D>();
    EXPECT_FALSE(texture->InitTexture(16385, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    EXPECT_FALSE(texture->InitTexture(4, -1, kTexFormatRGBA32, 0, 1, -1, 0));
    EXPECT_EQ(2u, LogCount("Texture has out of range width / height"));
    for (TextureFormat format : {0, 23, 27, 62})  // 23 (RGBFloat) has no texture form
        EXPECT_FALSE(texture->InitTexture(4, 4, format, 0, 1, -1, 0));
    EXPECT_EQ(4u, LogCount("TextureFormat is invalid!"));
    // 16384 x 16384 RGBAFloat is 4 GB: refused, not wrapped.
    Log().clear();
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, 0, 1, -1, 0));
    EXPECT_TRUE(Log().empty());

    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 20, 0));
    EXPECT_EQ(1, texture->GetMipmapCount());  // 20 is above the full chain of 7
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1, 0));
    EXPECT_EQ(7, texture->GetMipmapCount());

    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0));
    const SharedTextureData& data = *texture->GetSharedData();
    ASSERT_EQ(20u, data.GetDataSize());  // 16 bytes of pixels and one pixel of slack
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(0xCD, data.GetData()[i]);
    DestroySingleObject(texture);
}

TEST_F(TextureUpload, NonPowerOfTwoMipChainsStopAtTheLevelsTheirBytesHold)
{
    // 13 x 7 mipmapped: a GPU size of 16 x 8 has five levels, the bytes only the four of 13 x 7.
    const int imageSize = int(CalculateFullMipMapSize(13, 7, kTexFormatRGBA32));
    SharedTextureData& data =
        *SharedTextureData::Create(kMemTexture, 13, 7, kTexFormatRGBA32, imageSize, 1, 5, true, true);
    EXPECT_EQ(4, data.GetMipCount());
    ASSERT_EQ(CalculateFullMipMapSize(13, 7, kTexFormatRGBA32), size_t(data.GetImageSize()));

    // The last level (1 x 1) is the only one painted; a 1 x 1 destination is served from it.
    const size_t lastLevel = CalculateImageMipMapSize(13, 7, kTexFormatRGBA32, 3);
    const uint8_t painted[4] = {10, 20, 30, 40};
    std::memcpy(data.GetData() + lastLevel, painted, 4);
    uint8_t pixel[4] = {};
    ImageReference destination(1, 1, 4, kTexFormatRGBA32, pixel);
    ASSERT_TRUE(data.ExtractImage(&destination, ImageReference::kBlitCopy, true, 0));
    EXPECT_EQ(0, std::memcmp(painted, pixel, 4));
    data.Release();

    // A DXT5 texture rounds its GPU size up to whole blocks (16 x 8, five levels); the compressed
    // copy picks the same last level and stays inside the block's bytes.
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(13, 7, kTexFormatDXT5, Texture2D::kMipmapMask, 1, -1, 0));
    EXPECT_EQ(5, texture->GetMipmapCount());
    SharedTextureData& blocks = *texture->GetSharedData();
    EXPECT_EQ(4, blocks.GetMipCount());
    ASSERT_EQ(CalculateImageMipMapSize(13, 7, kTexFormatDXT5, 3) + 16, blocks.GetDataSize());
    std::memset(blocks.GetData() + blocks.GetDataSize() - 16, 0x5A, 16);
    uint8_t block[16] = {};
    blocks.ExtractCompressedImage(block, 1, 1, 0);
    for (uint8_t byte : block)
        EXPECT_EQ(0x5A, byte);
    DestroySingleObject(texture);
}

TEST_F(TextureUpload, MipSkippingForTheMasterLimitAndTheMaximumSize)
{
    struct Case
    {
        int width, height, mips;
        TextureFormat format;
        int limit, maxSize;
        int outWidth, outHeight, outMips;
        size_t skippedBytes;
        bool fits;
    };
    const Case cases[] = {
        {64, 64, 7, kTexFormatRGBA32, 2, 16384, 16, 16, 5, 64 * 64 * 4 + 32 * 32 * 4, true},
        {16, 16, 5, kTexFormatRGBA32, 2, 16384, 8, 8, 4, 16 * 16 * 4, true},  // the limit drops to 1: no side below 8
        {64, 64, 1, kTexFormatRGBA32, 2, 16384, 64, 64, 1, 0, true},          // without mips nothing is skipped
        {8192, 8192, 14, kTexFormatDXT1, 0, 4096, 4096, 4096, 13, 8192 * 8192 / 2, true},
        {8192, 8192, 1, kTexFormatDXT1, 0, 4096, 8192, 8192, 1, 0, false},
        {64, 32, 7, kTexFormatRGBA32, 3, 16384, 16, 8, 5, 64 * 32 * 4 + 32 * 16 * 4, true},
    };
    for (const Case& c : cases)
    {
        static const uint8_t base[1] = {0};
        const uint8_t* data = base;
        uint64_t size = CalculateFullMipMapSize(c.width, c.height, c.format);
        const uint64_t total = size;
        int width = c.width, height = c.height, mips = c.mips;
        EXPECT_EQ(c.fits, SkipMipLevelsForUpload(data, size, width, height, mips, c.format, c.limit, c.maxSize));
        EXPECT_EQ(c.outWidth, width);
        EXPECT_EQ(c.outHeight, height);
        EXPECT_EQ(c.outMips, mips);
        EXPECT_EQ(c.skippedBytes, size_t(data - base));
        EXPECT_EQ(total - c.skippedBytes, size);
    }
}

TEST_F(TextureUpload, UploadsAsATable)
{
    struct Case
    {
        const char* what;
        int width, height;
        TextureFormat format;
        bool mipmaps;
        int npot, maxSize, limit, usage;
        bool readable;
        std::vector<std::string> expected;  // (texture id offset from the texture's id) | bytes | size | ...
    };
    // Ids: the texture's own id is T, its unscaled id is T + 1.
    const Case cases[] = {
        {"readable power of two", 64, 64, kTexFormatRGBA32, true, 2, 16384, 0, 0, true,
         {UploadText(0, CalculateFullMipMapSize(64, 64, 4), 64, 64, 4, 7, 1 | 2 | 16)}},
        {"master limit 2", 64, 64, kTexFormatRGBA32, true, 2, 16384, 2, 0, true,
         {UploadText(0, CalculateFullMipMapSize(16, 16, 4), 16, 16, 4, 5, 1 | 2 | 16)}},
        {"too large: the FF 80 80 FF pixel", 32, 32, kTexFormatRGBA32, false, 2, 16, 0, 0, true,
         {UploadText(0, 4, 1, 1, 5, 1, 1 | 2 | 16)}},
        {"too large with mips: from the second mip", 32, 32, kTexFormatRGBA32, true, 2, 16, 0, 0, true,
         {UploadText(0, CalculateFullMipMapSize(16, 16, 4), 16, 16, 4, 5, 1 | 2 | 16)}},
        {"not readable", 8, 8, kTexFormatRGB24, false, 2, 16384, 0, 0, false,
         {UploadText(0, 8 * 8 * 3, 8, 8, 3, 1, 1 | 2)}},
        {"NPOT resampled plus the padded copy", 100, 100, kTexFormatRGBA32, false, 0, 16384, 0, 0, true,
         {UploadText(0, 128 * 128 * 4, 128, 128, 4, 1, 1 | 2 | 16), UploadText(1, 128 * 128 * 4, 128, 128, 4, 1, 1 | 2)}},
        {"usage mode 6: only the padded copy", 100, 100, kTexFormatRGBA32, false, 0, 16384, 0, 6, true,
         {UploadText(0, 128 * 128 * 4, 128, 128, 4, 1, 1 | 2 | 16, 6)}},
        {"NPOT allowed: the texture's own block", 100, 60, kTexFormatRGB24, false, 1, 16384, 0, 0, true,
         {UploadText(0, 100 * 60 * 3, 100, 60, 3, 1, 1 | 2 | 16)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetGraphicsCapabilities().npotTextureSupport = c.npot;
        GetGraphicsCapabilities().maxTextureSize = c.maxSize;
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* texture = NewTexture(c.width, c.height, c.format, c.mipmaps);
        texture->SetUsageModeNoDirtyNoApply(c.usage);
        texture->SetIsReadable(c.readable);
        device.ClearCalls();
        texture->UploadTexture(false);
        std::vector<std::string> got;
        for (const std::string& call : Uploads())
        {
            std::string summary = Summarize(call);
            const size_t bar = summary.find('|');
            const int id = std::stoi(summary.substr(0, bar)) - static_cast<int>(texture->GetTextureID());
            got.push_back(std::to_string(id) + summary.substr(bar));
        }
        EXPECT_EQ(c.expected, got);
        EXPECT_TRUE(texture->GetIsUploaded());
        EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
        if (c.readable)
            EXPECT_NE(nullptr, texture->GetSharedData());
        else
            EXPECT_EQ(nullptr, texture->GetSharedData());
        // Every block handed to the device is released through it, after the uploads.
        EXPECT_EQ(c.expected.size(), device.CallsOf(kGfxOp_ReleaseSharedTextureData).size());
        DestroySingleObject(texture);
    }
}

TEST_F(TextureUpload, ReuploadsRefillAndDeviceGeneratedMipsAreAsked)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask | Texture2D::kAutoGenMipmaps));
    texture->UploadTexture(false);
    texture->UploadTexture(false);
    texture->UploadTexture(true);
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(3u, uploads.size());
    EXPECT_NE(std::string::npos, Summarize(uploads[0]).find("|23|"));  // 1 | 2 | 4 | 16
    EXPECT_NE(std::string::npos, Summarize(uploads[1]).find("|21|"));  // refill: no create
    EXPECT_NE(std::string::npos, Summarize(uploads[2]).find("|23|"));  // forced
    DestroySingleObject(texture);
}

TEST_F(TextureUpload, SamplerSettingsAsATable)
{
    struct Case
    {
        int filter, aniso, wrap, npot, mode, width;
        const char* expected;  // filter, wrapU, wrapV, aniso
    };
    const Case cases[] = {
        {0, 9, 0, 2, Texture::kEnableAniso, 64, "0, 0, 0, 1"},            // point filtering: no anisotropy
        {1, 9, 0, 2, Texture::kEnableAniso, 64, "1, 0, 0, 9"},            // limits 1..16
        {1, 2, 0, 2, Texture::kForceEnableAniso, 64, "1, 0, 0, 9"},       // forced: raised to the global minimum 9
        {1, 9, 0, 2, Texture::kDisableAniso, 64, "1, 0, 0, 1"},           // disabled
        {1, 0, 0, 2, Texture::kForceEnableAniso, 64, "1, 0, 0, 1"},       // level 0: none
        {1, 1, 0, 1, Texture::kEnableAniso, 300, "1, 1, 1, 1"},           // NPOT on restricted support: clamp
        {1, 1, 0, 2, Texture::kEnableAniso, 300, "1, 0, 0, 1"},           // full support keeps repeat
    };
    for (const Case& c : cases)
    {
        GetGraphicsCapabilities().npotTextureSupport = c.npot;
        Texture::SetAnisoLimit(c.mode);
        Texture2D* texture = NewTexture(c.width, 200, kTexFormatRGB24, false);
        texture->GetSettings().m_FilterMode = c.filter;
        texture->GetSettings().m_Aniso = c.aniso;
        texture->GetSettings().m_WrapMode = c.wrap;
        device.ClearCalls();
        texture->Texture::ApplySettings();
        const std::vector<std::string> calls = device.CallsOf(kGfxOp_SetTextureParams);
        ASSERT_EQ(1u, calls.size());
        EXPECT_NE(std::string::npos, calls[0].find(", 2, " + std::string(c.expected) + ", ")) << calls[0];
        EXPECT_EQ(c.wrap, texture->GetWrapMode());  // the stored settings stay
        DestroySingleObject(texture);
    }
    Texture::SetAnisoLimit(Texture::kEnableAniso);
}

TEST_F(TextureUpload, SettersApplyOnlyOnChange)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatRGBA32, false);
    device.ClearCalls();
    texture->SetFilterMode(2);
    texture->SetFilterMode(2);
    texture->SetWrapMode(1);
    texture->SetWrapMode(1);
    texture->SetAnisoLevel(3);
    texture->SetAnisoLevel(3);
    texture->SetUsageMode(2);
    texture->SetUsageMode(2);
    texture->SetStoredColorSpace(1);
    texture->SetStoredColorSpace(1);
    EXPECT_EQ(5u, device.CallsOf(kGfxOp_SetTextureParams).size());
    device.ClearCalls();
    const float nan = std::nanf("");
    texture->SetMipMapBias(nan);
    texture->SetMipMapBias(nan);
    EXPECT_EQ(2u, device.CallsOf(kGfxOp_SetTextureParams).size());
    DestroySingleObject(texture);
}

TEST_F(TextureUpload, GlobalAnisoLimitsAndUserLimits)
{
    device.ClearCalls();
    Texture::SetGlobalAnisoLimits(-1, -1);  // already 9 and 16
    EXPECT_TRUE(device.CallsOf(kGfxOp_SetTextureParams).empty());
    int minimum = 0, maximum = 0;
    Texture::SetUserAnisoLimits(0, 17);
    Texture::GetUserAnisoLimits(minimum, maximum);
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(17, maximum);
    EXPECT_EQ(1u, LogCount("gUserMinAniso < 1"));
    EXPECT_EQ(1u, LogCount("gUserMaxAniso > 16"));
    Texture::SetUserAnisoLimits(1, 16);
}

TEST_F(TextureUpload, MasterLimitReloadsTexturesThatCanReupload)
{
    Texture2D* readable = NewTexture(64, 64, kTexFormatRGBA32, true);
    Texture2D* unreloadable = NewTexture(64, 64, kTexFormatRGBA32, true);
    unreloadable->SetIsUnreloadable(true);
    readable->UploadTexture(false);
    unreloadable->UploadTexture(false);
    device.ClearCalls();
    Texture::SetMasterTextureLimit(2, false);
    EXPECT_TRUE(Uploads().empty());
    Texture::SetMasterTextureLimit(0, false);
    Texture::SetMasterTextureLimit(2, true);
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(UploadText(readable->GetTextureID(), CalculateFullMipMapSize(16, 16, 4), 16, 16, 4, 5, 1 | 2 | 16),
              Summarize(uploads[0]));
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_DeleteTexture).size());  // the unreloadable one keeps its texture
    DestroySingleObject(readable);
    DestroySingleObject(unreloadable);
}

TEST_F(TextureUpload, IdMapAndReferenceCount)
{
    Texture2D* first = NewTexture(4, 4, kTexFormatRGBA32, false);
    Texture2D* second = NewTexture(4, 4, kTexFormatRGBA32, false);
    Texture::TextureIDMapInsert(first->GetTextureID(), first);
    Texture::TextureIDMapInsert(first->GetTextureID(), second);
    EXPECT_EQ(first, Texture::FindTextureByID(first->GetTextureID()));  // the first entry stays
    const TextureID id = first->GetTextureID();
    first->Retain();
    first->Release();  // count 1 → 0: destroyed
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
    const int secondID = second->GetInstanceID();
    second->Release();  // count 0 → -1: not destroyed
    EXPECT_EQ(second, Object::IDToPointer(secondID));
    EXPECT_EQ(-1, second->GetRetainCount());
    DestroySingleObject(second);
}

TEST_F(TextureUpload, UnreloadableTexturesKeepTheirDeviceTexture)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatRGBA32, false);
    texture->UploadTexture(false);
    texture->SetIsUnreloadable(true);
    device.ClearCalls();
    texture->UnloadFromGfxDevice(false);
    texture->UploadToGfxDevice();
    EXPECT_TRUE(device.Calls().empty());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_DeleteTexture).size());
    DestroySingleObject(texture);
}

TEST_F(TextureUpload, ANonReadableTextureWithoutPixelsReloadsInsteadOfUploading)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatRGBA32, false);
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    EXPECT_EQ(nullptr, texture->GetSharedData());
    EXPECT_FALSE(texture->CanReuploadDataToGfxDevice());  // not in a file
    device.ClearCalls();
    texture->UploadToGfxDevice();  // takes the reload path: settings applied, nothing uploaded
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_SetTextureParams).size());
    texture->UploadTexture(false);
    EXPECT_EQ(1u, LogCount("No texture data available to upload"));
    DestroySingleObject(texture);
}

// A non-readable texture stored in a file gives its pixels to the device and keeps none; when the
// master limit changes it is read again from its file and uploaded at the new size, keeping the
// settings given to it at run time.
TEST_F(TextureUpload, ANonReadableTextureInAFileIsReadAgainForANewMasterLimit)
{
    char pathPattern[] = "/tmp/qorva-texture-reload-XXXXXX";
    const int fd = mkstemp(pathPattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = pathPattern;
    {
        Texture2D* stored = NewTexture(16, 16, kTexFormatRGBA32, true);
        stored->SetIsReadable(false);
        stored->SetAnisoLevel(2);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        stored->VirtualRedirectTransfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
        DestroySingleObject(stored);
        SerializedFileWriteOptions options;
        options.typeTrees = false;
        SerializedFileWriter file(options);
        file.AddObjectData(1, kClassIDTexture2D, nullptr, bytes.data(), bytes.size());
        ASSERT_TRUE(file.WriteFile(path.c_str()));
    }
    const bool ownManager = GetPersistentManagerPtr() == nullptr;
    if (ownManager)
        CreatePersistentManager();
    device.ClearCalls();
    const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    Texture2D* texture = static_cast<Texture2D*>(ReadObjectFromPersistentManager(id));
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->IsPersistent());
    std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(UploadText(texture->GetTextureID(), CalculateFullMipMapSize(16, 16, 4), 16, 16, 4, 5, 1 | 2), Summarize(uploads[0]));
    EXPECT_EQ(nullptr, texture->GetSharedData()) << "a non-readable texture keeps no pixels after its upload";
    EXPECT_TRUE(texture->CanReuploadDataToGfxDevice()) << "its file still holds them";
    EXPECT_EQ(2, texture->GetAnisoLevel());
    texture->SetAnisoLevel(5);  // a run-time change that the file does not hold

    device.ClearCalls();
    Texture::SetMasterTextureLimit(1, true);
    uploads = Uploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(UploadText(texture->GetTextureID(), CalculateFullMipMapSize(8, 8, 4), 8, 8, 4, 4, 1 | 2), Summarize(uploads[0]));
    EXPECT_EQ(nullptr, texture->GetSharedData());
    EXPECT_EQ(5, texture->GetAnisoLevel()) << "the settings survive the read";
    EXPECT_EQ(0u, LogCount("No texture data available to upload"));

    // Back to full size: read once more.
    device.ClearCalls();
    Texture::SetMasterTextureLimit(0, true);
    uploads = Uploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(UploadText(texture->GetTextureID(), CalculateFullMipMapSize(16, 16, 4), 16, 16, 4, 5, 1 | 2), Summarize(uploads[0]));

    DestroySingleObject(texture);
    if (ownManager)
        DestroyPersistentManager();
    std::remove(path.c_str());
}

TEST_F(TextureUpload, LoadedTexturesUploadOnAwake)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatRGBA32, false);
    device.ClearCalls();
    texture->AwakeFromLoad(static_cast<AwakeFromLoadMode>(0x20));
    EXPECT_TRUE(Uploads().empty());
    texture->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1u, Uploads().size());
    const std::vector<std::string> names = device.CallsOf(kGfxOp_SetTextureName);
    ASSERT_EQ(1u, names.size());
    EXPECT_NE(std::string::npos, names[0].find("Test"));
    DestroySingleObject(texture);
}
}  // namespace
