// The texture and render-texture bindings called from C# in the hosted runtime. Textures upload to
// the recording device; the device capabilities are those of a desktop GPU for these tests.

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/TempBufferPool.h"
#include "Textures/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class TextureBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied by value before the reference below is written through, since both come from the
        // same shared object.
        m_SavedCaps = GetGraphicsCapabilities();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.npotTextureSupport = 2;
        caps.maxTextureSize = 16384;
        caps.maxRenderTextureSize = 16384;
        caps.compressedTexturesNeedPOT = false;
        caps.hasDXTSupport = true;
        caps.has3DTextures = true;
        caps.has2DArrayTextures = true;
        caps.maxTextureArraySlices = 2048;
        caps.hasRenderToTexture = true;
        caps.hasRenderToCubemap = caps.hasRenderTo3D = true;
        caps.npotRenderTextureSupport = 1;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.hasMipMappedRenderTextures = caps.hasMipMappedCubeRenderTextures = caps.hasMipMapped3DRenderTextures = true;
        caps.hasMultiSample = true;
        // The linear and sRGB colour masks and the depth masks all get the same value, bits 2 and
        // 4, so no format differs from another in what it allows.
        for (int i = 0; i < kRenderTextureFormatCount; ++i)
            caps.antiAliasingMask[i] = caps.antiAliasingMaskSRGB[i] = 0x14;
        for (uint32_t& mask : caps.antiAliasingDepthMask)
            mask = 0x14;
        caps.hasDepthRenderTextures = true;
        caps.hasStencil = true;
        // Set for each test, so a limit left by an earlier one cannot change the sizes read here.
        Texture::SetMasterTextureLimit(0, false);
    }
    // googletest runs this even when an ASSERT ended the test body early, so the changed
    // capabilities do not reach later tests.
    void TearDown() override
    {
        // The temporary render textures a test took stay with it.
        GetTempBufferPool().ReleaseAll();
        // Restored after the pool is emptied, so the textures are released under the capabilities
        // they were taken with.
        GetGraphicsCapabilities() = m_SavedCaps;
    }

    // The whole structure is kept, so a test may change further fields, as the sparse-texture test
    // does, without undoing them itself.
    GraphicsCapabilities m_SavedCaps;
};

// Base64 as the managed Convert writes it.
std::vector<unsigned char> PngBytesFromBase64(const std::string& text)
{
    // A character's index is its six-bit value: 'A' is 0 and '/' is 63.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    // Never cleared: old high bits are shifted out of the unsigned value or masked off when a byte
    // is taken. Only the lowest `bits` bits are still to be written.
    unsigned value = 0;
    int bits = 0;
    for (char c : text)
    {
        const size_t digit = alphabet.find(c);
        if (digit == std::string::npos)
            continue;  // padding
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        // For "TWFu", 'T' (19) and 'W' (22) make 1238 with 12 bits; 4 bits stay behind and 1238 >>
        // 4 is 77, the byte 'M'. Bits left over at the end of the text, fewer than eight, are
        // dropped.
        if (bits >= 8)
        {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>((value >> bits) & 0xff));
        }
    }
    return bytes;
}

// Collects the command's standard output until it closes, then checks its exit status. The
// expectations do not stop the function, so a pipe that failed to open is guarded against in the
// loop and at the close.
std::string RunTextureTool(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    // Appending by count keeps zero bytes and a short last block intact.
    while (pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    // pclose waits for the command and returns its status, which is 0 only for a normal exit with
    // code 0. A null pipe counts as -1 and fails here too.
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command;
    return out;
}

// Splits on any run of whitespace, so repeated spaces give no empty words and a blank line gives
// none at all.
std::vector<std::string> SplitPixelWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

TEST_F(TextureBindings, TheReadabilityExceptionComesBeforeEverythingElse)
{
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("ReadabilityFirst"));
    // The first two literals have no comma between them and join into one line. GetRawTextureData,
    // format and LoadImage are expected to return where the other calls are refused.
    const std::vector<std::string> expected = {
        "message QorvaException: Texture 'Locked' is not readable, the texture memory can not be accessed from scripts. You can make "
        "the texture readable in the Texture Import Settings.",
        "SetPixel not readable",
        "GetPixelBilinear not readable",
        "SetPixels not readable",
        "SetPixels32 not readable",
        "SetPixels32 block not readable",
        "GetPixels not readable",
        "GetPixels32 not readable",
        "Apply not readable",
        "Resize not readable",
        "LoadRawTextureData not readable",
        "ReadPixels not readable",
        "EncodeToPNG not readable",
        "EncodeToJPG not readable",
        "GetRawTextureData returned",
        "format returned",
        "Cubemap.GetPixels not readable",
        "Cubemap.SetPixel not readable",
        "Texture3D.GetPixels32 not readable",
        "Texture3D.Apply not readable",
        "Texture2DArray.GetPixels not readable",
        "Texture2DArray.SetPixels32 not readable",
        "LoadImage returned"};
    EXPECT_EQ(lines, expected);
}

TEST_F(TextureBindings, Pixels32SizesFollowTheFormatsBlockMultiple)
{
    // Must exist before the check runs, or the refusals it logs are missed.
    LogEntryRecorder log;
    // The counts fit a 64x64 texture with levels 0 to 6. Level 5 is 2x2, so RGBA32 gives 4 pixels,
    // while DXT1 stores whole 4x4 blocks and gives 16; at level 6 it is 1 against 16.
    const std::vector<std::string> expected = {"mips 7 7 1",      "DXT1 0 4096",     "DXT1 5 16",     "DXT1 6 16",
                                               "RGBA32 0 4096",   "RGBA32 5 4",      "RGBA32 6 1",    "RGBA32 7 null",
                                               "RGBA32 -1 null",  "flat 1 null"};
    EXPECT_EQ(RenderingLines(RenderingCheck("Pixels32Sizes")), expected);
    // One refusal for each null above: RGBA32 at 7 and at -1, and the flat texture at 1. The upper
    // number in the message is the mip count.
    int refusals = 0;
    for (const auto& [message, type] : log.Entries())
        refusals += message == "GetPixels32 failed: invalid miplevel, must be between 0 and 7" ||
                    message == "GetPixels32 failed: invalid miplevel, must be between 0 and 1";
    EXPECT_EQ(refusals, 3);
}

// The PNG is decoded by an independent decoder (zlib and struct on Debian's Python): its rows, top
// first, are the texture's rows from the top.
// A pixel getter whose array the runtime has no room for answers null instead of writing through it.
TEST_F(TextureBindings, PixelGettersWithoutRoomForTheArrayAnswerNull)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own mappings leave no address-space limit to set";
#endif
    // The second half repeats the getters with room available: 4194304 is 2048 x 2048, so the
    // nulls come from the missing room and not from the texture.
    EXPECT_EQ(RenderingCheck("PixelsWithoutRoom"), "without room null null with room 4194304 4194304");
}

TEST_F(TextureBindings, EncodeToPNGDecodesToThePixels)
{
    // The first line holds the pixels as words, the second the PNG in Base64. The size assertions
    // guard the indexing that follows.
    const std::vector<std::string> parts = RenderingLines(RenderingCheck("PngOfKnownPixels"));
    ASSERT_EQ(parts.size(), 2u);
    const std::vector<std::string> pixels = SplitPixelWords(parts[0]);
    ASSERT_EQ(pixels.size(), 15u);
    const std::vector<unsigned char> png = PngBytesFromBase64(parts[1]);
    // The process id keeps test programs running at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qorva-binding-png-" + std::to_string(getpid()) + ".png");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the decoder opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const std::vector<std::string> rows =
        RenderingLines(RunTextureTool(std::string(QORVA_PYTHON3) + " " + QORVA_PNG_DECODER + " " + file.string()));
    // Removed before the assertion below, which could otherwise leave the file behind.
    std::filesystem::remove(file);
    ASSERT_EQ(rows.size(), 3u);
    for (int row = 0; row < 3; ++row)
    {
        const std::vector<std::string> decoded = SplitPixelWords(rows[row]);
        // The texture's words run from the bottom row up, five to a row: PNG row 0 is compared
        // with words 10 to 14 and row 2 with words 0 to 4.
        const std::vector<std::string> texture(pixels.begin() + (2 - row) * 5, pixels.begin() + (3 - row) * 5);
        EXPECT_EQ(decoded, texture) << "PNG row " << row;
    }
}

TEST_F(TextureBindings, RefusalsAreLoggedOrRaisedAndNothingIsReadPastAnArray)
{
    LogEntryRecorder log;
    // 65536 x 65536 is 2^32, which a 32-bit product would reduce to 0, so the size has to be
    // refused by other means than that product.
    const std::vector<std::string> expected = {
        "SetPixels32 at mip count 3 True",
        "GetPixels 65536x65536 True",
        "GetPixels -1x4 True",
        "jpg 150 as 100 True -5 as 0 True 50 differs True",
        "raw short QorvaException: LoadRawTextureData: not enough data provided (will result in overread).",
        "raw True 16",
        "create -1 QorvaException: Failed to create texture because of invalid parameters. True",
        "create array 0 slices QorvaException: Failed to create 2D array texture because of invalid parameters."};
    EXPECT_EQ(RenderingLines(RenderingCheck("TextureRefusals")), expected);
    std::vector<std::string> messages;
    for (const auto& [message, type] : log.Entries())
        messages.push_back(message);
    // Matches a whole message, so a change in wording fails the test.
    auto has = [&](const std::string& text) { return std::find(messages.begin(), messages.end(), text) != messages.end(); };
    EXPECT_TRUE(has("SetPixels32 failed: invalid miplevel, must be between 0 and 3"));
    EXPECT_TRUE(has("SetPixels32 failed: array of size 16 cannot contain -2x3 area"));
    EXPECT_TRUE(has("SetPixels32 failed: array of size 16 cannot contain 5x4 area"));
    EXPECT_TRUE(has("No texture data provided to LoadRawTextureData"));
    // "SetPixels32" does not contain "GetPixels", so the refusals expected above pass this search.
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("GetPixels"), std::string::npos) << "a refused block size is not logged: " << message;
}

TEST_F(TextureBindings, CubeVolumeAndArrayPixelsWithMipsOutsideTheChain)
{
    LogEntryRecorder log;
    const std::vector<std::string> expected = {"cube 1 4 1 1 RGBA32 3", "volume 2 32 31 4 1 1", "array 3 0 1 1 RGBA32"};
    EXPECT_EQ(RenderingLines(RenderingCheck("VolumePixels")), expected);
    // A lower bound on messages containing "mip", so further lines about levels do not fail the
    // test.
    int mipRefusals = 0;
    for (const auto& [message, type] : log.Entries())
        mipRefusals += message.find("mip") != std::string::npos;
    EXPECT_GE(mipRefusals, 3) << "the native operations refuse the levels outside the chain";
}

TEST_F(TextureBindings, RenderTextureSettingsAndThePool)
{
    // The depth lines pair the value asked for with the one read back: 8 and 16 give 16, 17 to 32
    // give 24, and 0 or -1 gives 0.
    const std::vector<std::string> expected = {"depth 8 16",
                                               "depth 32 24",
                                               "depth -1 0",
                                               "depth 16 16",
                                               "depth 17 24",
                                               "depth 24 24",
                                               "depth 0 0",
                                               "size 64x32 True ARGB32 Tex2D",
                                               "pot False True",
                                               "cube True Cube False",
                                               "volume True False 4",
                                               "settings 4 True False True Tex2D",
                                               "texel offset null 0,0",
                                               "temporary True 16 24 False",
                                               "refused True",
                                               "created False True True 8 False",
                                               "active True True True"};
    EXPECT_EQ(RenderingLines(RenderingCheck("RenderTextureAnswers")), expected);
}
}  // namespace

// A script's new SparseTexture follows SystemInfo.supportsSparseTextures: both read the device's
// sparse-texture tier (the GL device sets it from the driver's extension list).
TEST_F(TextureBindings, NewSparseTextureFollowsSupportsSparseTextures)
{
    // SetUp leaves the plain texture formats alone, so the one needed here is switched on
    // explicitly.
    GetGraphicsCapabilities().supportsTextureFormat[kTexFormatRGBA32] = true;
    // A null `logged` means no message is looked for, so the tier 1 case rests on its answer
    // alone.
    const struct
    {
        int tier;
        const char* answer;
        const char* logged;
    } cases[] = {{1, "supported True created True 256x128", nullptr},
                 {0, "supported False refused QorvaException: Failed to create sparse texture because of invalid parameters.",
                  "Sparse textures are not supported"}};
    for (const auto& c : cases)
    {
        GetGraphicsCapabilities().sparseTextureTier = c.tier;
        // A new recorder for each tier, so one case's message cannot satisfy the next.
        LogEntryRecorder log;
        EXPECT_EQ(RenderingCheck("SparseTextureAnswers"), c.answer) << "tier " << c.tier;
        const auto entries = log.Entries();
        // The null test comes first because comparing a string with a null pointer is undefined.
        const bool logged = std::any_of(entries.begin(), entries.end(),
                                        [&](const auto& entry) { return c.logged != nullptr && entry.first == c.logged; });
        EXPECT_EQ(logged, c.logged != nullptr) << "tier " << c.tier;
    }
}
