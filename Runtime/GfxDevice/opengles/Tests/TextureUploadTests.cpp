// Texture storage and the upload driver on the call log: usable level counts of block formats, the
// second allocation of an immutable texture, the upload formats and the conversions before upload.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/TextureUploadFormats.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/Formats/Image.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
std::string JoinLog()
{
    std::string all;
    for (const std::string& line : GetGLCallLog())
        all += line + "\n";
    return all;
}

bool Logged(const std::string& prefix)
{
    const std::vector<std::string>& log = GetGLCallLog();
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}
}  // namespace

// The upload formats: what is converted (or decompressed) before upload on a desktop core context.
TEST(GLESUploadFormats, ConversionsFollowTheCapabilities)
{
    GraphicsCapsGLES caps;
    caps.isDesktop = true;
    caps.textureSwizzleKind = 2;
    caps.supportsTextureFormat[kTexFormatDXT1] = caps.supportsTextureFormat[kTexFormatDXT5] = true;
    caps.supportsTextureFormat[kTexFormatRGBAFloat] = true;
    caps.supportsTextureFormat[kTexFormatBGRA32] = true;
    const struct
    {
        TextureFormat format, expected;
    } kCases[] = {{kTexFormatAlpha8, kTexFormatAlpha8},       {kTexFormatARGB4444, kTexFormatRGBA4444},
                  {kTexFormatARGB32, kTexFormatRGBA32},       {kTexFormatBGR24, kTexFormatRGB24},
                  {kTexFormatARGBFloat, kTexFormatRGBAFloat}, {kTexFormatBGRA32, kTexFormatBGRA32},
                  {kTexFormatDXT1, kTexFormatDXT1},           {kTexFormatDXT3, kTexFormatRGBA32},
                  {kTexFormatRGB24, kTexFormatRGB24},         {kTexFormatRGBAHalf, kTexFormatRGBAHalf}};
    for (const auto& c : kCases)
        EXPECT_EQ(GetUploadTextureFormat(caps, c.format), c.expected) << c.format;

    caps.textureSwizzleKind = 1;
    caps.supportsTextureFormat[kTexFormatBGRA32] = false;
    caps.supportsTextureFormat[kTexFormatRGBAFloat] = false;
    EXPECT_EQ(GetUploadTextureFormat(caps, kTexFormatAlpha8), kTexFormatRGBA32) << "no swizzle to read R8 as alpha";
    EXPECT_EQ(GetUploadTextureFormat(caps, kTexFormatBGRA32), kTexFormatRGBA32);
    EXPECT_EQ(GetUploadTextureFormat(caps, kTexFormatARGBFloat), kTexFormatRGBA32);
    EXPECT_TRUE(MustDecompressTextureFormat(caps, kTexFormatDXT3));
    EXPECT_FALSE(MustDecompressTextureFormat(caps, kTexFormatRGBA32));
}

TEST(GLESUploadFormats, ConvertImageForUploadKeepsEachSidesRowSize)
{
    // Three BGR24 pixels a row (9 bytes) into RGBA32 rows (12 bytes), two rows.
    const uint8_t bgr[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    uint8_t rgba[24] = {};
    ConvertImageForUpload(kTexFormatBGR24, kTexFormatRGBA32, 3, 2, bgr, rgba);
    const uint8_t expected[24] = {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16, 255};
    EXPECT_TRUE(std::equal(rgba, rgba + 24, expected));
}

// A DXT1 block of two known colours decodes on the CPU to those colours; a format without a CPU
// decoder leaves the image black and says so.
TEST(GLESUploadFormats, DecompressionForUpload)
{
    // colour 0 = pure red (0xF800), colour 1 = pure blue (0x001F), indices: rows of 0, 1, 0, 1.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x00, 0x55};
    std::vector<uint8_t> out(GetDecompressedImageSize(2, 2));
    int pitch = 0;
    ASSERT_TRUE(DecompressTextureImageForUpload(2, 2, kTexFormatDXT1, block, out.data(), &pitch, 0));
    EXPECT_EQ(pitch, 16) << "padded to one whole block";
    EXPECT_EQ(out.size(), 64u);
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    EXPECT_TRUE(std::equal(red, red + 4, &out[0]));
    EXPECT_TRUE(std::equal(blue, blue + 4, &out[size_t(pitch)]));
    EXPECT_FALSE(DecompressTextureImageForUpload(4, 4, kTexFormatETC_RGB4, block, out.data(), &pitch, 0));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
}

// ---- children ----------------------------------------------------------------------------------------

// A 256 x 256 ETC2 texture (a format of whole 4 x 4 blocks) asked for 9 levels gets 7 (the 2 x 2 and 1 x 1 levels are
// below one block) and GL_TEXTURE_MAX_LEVEL 6; allocating the same immutable texture again makes
// no storage call. Run with and without direct state access.
TEST(GLESTextureChild, BlockFormatStorageAndSecondAllocation)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 64, 64);
    const bool dsa = GetGraphicsCapsGLES().hasDirectStateAccess;
    std::printf("direct state access: %d\n", dsa ? 1 : 0);

    const size_t bytes = CalculateImageMipMapSize(256, 256, kTexFormatETC2_RGB, 9);
    std::vector<uint8_t> data(bytes, 0x5A);
    ClearGLCallLog();
    device->UploadTexture2D(7, kTexDim2D, data.data(), static_cast<int>(bytes), 256, 256, kTexFormatETC2_RGB, 9, 0, 0, 0);
    const std::string log = JoinLog();
    if (dsa)
    {
        EXPECT_TRUE(Logged("glTextureParameteri(")) << log;
        EXPECT_NE(log.find(", 33085, 6)"), std::string::npos) << "GL_TEXTURE_MAX_LEVEL 6\n" << log;
        EXPECT_NE(log.find("glTextureStorage2D("), std::string::npos) << log;
        EXPECT_NE(log.find(", 7, 37492, 256, 256)"), std::string::npos) << "seven levels of ETC2\n" << log;
    }
    else
    {
        EXPECT_TRUE(Logged("glTexParameteri(3553, 33085, 6)")) << log;
        EXPECT_TRUE(Logged("glTexStorage2D(3553, 7, 37492, 256, 256)")) << log;
    }
    int levelUploads = 0;
    for (const std::string& line : GetGLCallLog())
        levelUploads += line.find("CompressedTex") != std::string::npos && line.find("SubImage2D(") != std::string::npos;
    EXPECT_EQ(levelUploads, 7) << log;

    TextureGLES* record = device->FindTexture(7);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mipCount, 7);
    ClearGLCallLog();
    EXPECT_EQ(device->GetApi().AllocateTextureStorage(record->name, kTexDim2D, record->formatEntry, 9, 1, 256, 256, 1), 7);
    for (const std::string& line : GetGLCallLog())
        EXPECT_EQ(line.find("Storage"), std::string::npos) << JoinLog();
    EXPECT_EQ(GetGLCallLog().front().find("glGet"), 0u) << JoinLog();

    // The texture is complete: sampling state set, no GL error left behind.
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    SetGLCallLogging(false);
    device->DeleteTexture(7);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESTextures, BlockFormatStorage)
{
    for (const char* environment :
         {"-DISPLAY", "-DISPLAY MESA_GL_VERSION_OVERRIDE=4.4 MESA_EXTENSION_OVERRIDE=-GL_ARB_direct_state_access"})
    {
        const std::string output = RunGLESChild("GLESTextureChild.BlockFormatStorageAndSecondAllocation", environment);
        EXPECT_TRUE(ScreenChildPassed(output)) << environment << "\n" << output;
        EXPECT_NE(output.find(std::strstr(environment, "4.4") ? "direct state access: 0" : "direct state access: 1"),
                  std::string::npos)
            << output;
    }
}

// Data shorter than the levels it should hold: the levels it holds go up, the driver never reads
// past its end (the rest stay without contents), and a short region update is dropped.
TEST(GLESTextureChild, ShortDataIsNotReadPastItsEnd)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 64, 64);
    // 8 x 8 RGBA32 with 4 levels needs 256 + 64 + 16 + 4 bytes; give the first two levels only.
    std::vector<uint8_t> data(256 + 64, 0x7F);
    ClearGLCallLog();
    device->UploadTexture2D(8, kTexDim2D, data.data(), static_cast<int>(data.size()), 8, 8, kTexFormatRGBA32, 4, 0, 0, 0);
    int levelUploads = 0;
    for (const std::string& line : GetGLCallLog())
        levelUploads += line.find("SubImage2D(") != std::string::npos;
    EXPECT_EQ(levelUploads, 2) << JoinLog();
    ClearGLCallLog();
    device->UploadTextureSubData2D(8, data.data(), 15, 0, 0, 0, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_TRUE(GetGLCallLog().empty()) << JoinLog();
    device->UploadTextureSubData2D(8, data.data(), 16, 0, 0, 0, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_TRUE(Logged("glTextureSubImage2D(") || Logged("glTexSubImage2D(")) << JoinLog();
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    SetGLCallLogging(false);
    device->DeleteTexture(8);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESTextures, ShortDataIsNotReadPastItsEnd)
{
    const std::string output = RunGLESChild("GLESTextureChild.ShortDataIsNotReadPastItsEnd", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
