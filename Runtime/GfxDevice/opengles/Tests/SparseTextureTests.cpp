// Sparse textures on fakes: llvmpipe has no sparse textures, so the page size, the sparse-level
// count and the page commitments come from stand-ins for those entry points while the storage and
// uploads are real. The tile-size error, the mip tail committed at creation, tiles committed with
// data and decommitted without, and the record dropped with its texture.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// One recorded call of either commitment entry point. The z offset and depth arguments are not
// kept, so the test can compare both variants with the same expected values.
struct PageCommitment
{
    int level, x, y, width, height;
    bool commit;
};
// Filled in call order by both commitment fakes. The test clears it before a step, so a size of 1
// afterwards means that step made exactly one commitment call.
std::vector<PageCommitment> gSparseCommits;
std::vector<std::string> gSparseLog;
// Read on each query, so assigning new values changes what the next texture creation sees: 128 x
// 128 for texture 401, then 128 x 64 for texture 402.
GLint gSparsePageX = 128, gSparsePageY = 64, gSparseLevels = 3;
// The driver's own functions, null until the test saves them. The fakes forward through these
// pointers, so they must be set before any fake is installed.
void (*gRealGetInternalformativ)(GLenum, GLenum, GLenum, GLsizei, GLint*) = nullptr;
void (*gRealTexParameteri)(GLenum, GLenum, GLint) = nullptr;
void (*gRealTextureParameteri)(GLuint, GLenum, GLint) = nullptr;
void (*gRealGetTexParameteriv)(GLenum, GLenum, GLint*) = nullptr;
void (*gRealGetTextureParameteriv)(GLuint, GLenum, GLint*) = nullptr;

// Answers only the two page-size queries, writing a single value whatever the count; every other
// query reaches the driver.
void SparseGetInternalformativ(GLenum target, GLenum format, GLenum name, GLsizei count, GLint* out)
{
    if (name == GL_VIRTUAL_PAGE_SIZE_X_ARB)
        *out = gSparsePageX;
    else if (name == GL_VIRTUAL_PAGE_SIZE_Y_ARB)
        *out = gSparsePageY;
    else
        gRealGetInternalformativ(target, format, name, count, out);
}
// Swallows the sparse flag, because a driver without the extension would answer it with a GL error
// that the glGetError check at the end would find. The texture therefore stays an ordinary one,
// with real storage that can be read back.
void SparseTexParameteri(GLenum target, GLenum name, GLint value)
{
    if (name != GL_TEXTURE_SPARSE_ARB)
        gRealTexParameteri(target, name, value);
}
void SparseTextureParameteri(GLuint texture, GLenum name, GLint value)
{
    if (name != GL_TEXTURE_SPARSE_ARB)
        gRealTextureParameteri(texture, name, value);
}
void SparseGetTexParameteriv(GLenum target, GLenum name, GLint* out)
{
    if (name == GL_NUM_SPARSE_LEVELS_ARB)
        *out = gSparseLevels;
    else
        gRealGetTexParameteriv(target, name, out);
}
// Counterpart for textures addressed by name instead of by target. Both variants are faked because
// the parent test runs the child with and without direct state access.
void SparseGetTextureParameteriv(GLuint texture, GLenum name, GLint* out)
{
    if (name == GL_NUM_SPARSE_LEVELS_ARB)
        *out = gSparseLevels;
    else
        gRealGetTextureParameteriv(texture, name, out);
}
void SparseTexturePageCommitment(GLuint, GLint level, GLint x, GLint y, GLint, GLsizei w, GLsizei h, GLsizei, GLboolean commit)
{
    gSparseCommits.push_back({level, x, y, w, h, commit != GL_FALSE});
}
// Records the same fields as the named variant, so the expectations hold whichever one the device
// calls.
void SparseTexPageCommitment(GLenum, GLint level, GLint x, GLint y, GLint, GLsizei w, GLsizei h, GLsizei, GLboolean commit)
{
    gSparseCommits.push_back({level, x, y, w, h, commit != GL_FALSE});
}
void RecordSparseLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    gSparseLog.push_back(message.c_str());
}
bool SameCommit(const PageCommitment& a, const PageCommitment& b)
{
    return a.level == b.level && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.commit == b.commit;
}
}  // namespace

TEST(GLESSparseChild, TileLogicOnFakeEntryPoints)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    SetLogMessageListener(RecordSparseLog);
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 16, 16);
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // Mesa lists the extension when told to ("+GL_ARB_sparse_texture"): the capability pass then
    // publishes it in the shared record as well.
    const char* override = getenv("MESA_EXTENSION_OVERRIDE");
    // The null check comes first because strstr must not be given a null pointer. The leading plus
    // sign matters: an override that removes the extension does not count as listing it.
    const bool listed = override != nullptr && std::strstr(override, "+GL_ARB_sparse_texture") != nullptr;
    EXPECT_EQ(caps.hasSparseTextures, listed);
    EXPECT_EQ(GetGraphicsCapabilities().sparseTextureTier, listed ? 1 : 0);
    if (!listed)
    {
        EXPECT_EQ(device->CreateSparseTexture(400, 256, 256, kTexFormatRGBA32, 1, 0).tileWidth, 1) << "capability off: refused";
    }

    // Stand-ins for what a driver with sparse textures answers.
    caps.hasSparseTextures = true;
    ApiGLES& api = device->GetApi();
    // The originals are saved before the fakes go in; in the reverse order a fake would forward to
    // itself without end. The two commitment functions need no saved pointer, since their fakes
    // never forward.
    gRealGetInternalformativ = api.glGetInternalformativ;
    gRealTexParameteri = api.glTexParameteri;
    gRealTextureParameteri = api.glTextureParameteri;
    gRealGetTexParameteriv = api.glGetTexParameteriv;
    gRealGetTextureParameteriv = api.glGetTextureParameteriv;
    api.glGetInternalformativ = SparseGetInternalformativ;
    api.glTexParameteri = SparseTexParameteri;
    api.glTextureParameteri = SparseTextureParameteri;
    api.glGetTexParameteriv = SparseGetTexParameteriv;
    api.glGetTextureParameteriv = SparseGetTextureParameteriv;
    api.glTexturePageCommitmentEXT = SparseTexturePageCommitment;
    api.glTexPageCommitmentARB = SparseTexPageCommitment;

    // A size that is no multiple of the tile size fails with the message and a 1 x 1 tile.
    gSparsePageX = gSparsePageY = 128;
    // 1000 is 7 * 128 + 104, so neither side is a whole number of tiles.
    SparseTextureInfo info = device->CreateSparseTexture(401, 1000, 1000, kTexFormatRGBA32, 4, 0);
    EXPECT_EQ(info.tileWidth, 1);
    EXPECT_EQ(info.tileHeight, 1);
    EXPECT_EQ(std::count(gSparseLog.begin(), gSparseLog.end(),
                         std::string("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                                     "128x128; trying to create texture of size 1000x1000")),
              1);
    // One 128 x 64 RGBA32 tile: 32768 bytes in rows of 512.
    std::vector<uint8_t> tile(128 * 64 * 4, 0x7F);
    device->UploadSparseTextureTile(401, 0, 0, 0, tile.data(), int(tile.size()), 128 * 4);
    EXPECT_TRUE(gSparseCommits.empty()) << "no record, nothing happens";

    // 512 x 256 with six levels, three of them sparse: the mip tail (level 3, 64 x 32) is committed
    // at creation.
    gSparsePageX = 128;
    gSparsePageY = 64;
    gSparseLevels = 3;
    // Level 0 is a grid of 4 x 4 tiles. Levels 0 to 2 are sparse and levels 3 to 5 form the tail,
    // yet one commitment naming level 3 is expected for all of it.
    info = device->CreateSparseTexture(402, 512, 256, kTexFormatRGBA32, 6, 0);
    EXPECT_EQ(info.tileWidth, 128);
    EXPECT_EQ(info.tileHeight, 64);
    ASSERT_EQ(gSparseCommits.size(), 1u);
    EXPECT_TRUE(SameCommit(gSparseCommits[0], {3, 0, 0, 64, 32, true}));

    // A tile with data: its page is committed and its texels go up; without data the page is
    // decommitted and nothing goes up; a tail level is uploaded without any commitment.
    gSparseCommits.clear();
    // A varying pattern, starting 1, 14, 27, 40, makes swapped channels show up, which a constant
    // fill would hide.
    for (size_t i = 0; i < tile.size(); ++i)
        tile[i] = uint8_t(i * 13 + 1);
    ClearGLCallLog();
    // Tile coordinates count in tiles: column 1 * 128 and row 2 * 64 both give texel offset 128.
    device->UploadSparseTextureTile(402, 1, 2, 0, tile.data(), int(tile.size()), 128 * 4);
    ASSERT_EQ(gSparseCommits.size(), 1u);
    EXPECT_TRUE(SameCommit(gSparseCommits[0], {0, 128, 128, 128, 64, true}));
    std::vector<uint8_t> level0(512 * 256 * 4);
    // These raw GL calls change the binding and pack state without going through the device, so
    // InvalidateState follows before the device is used again.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, device->FindTexture(402)->name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    device->InvalidateState();
    // The image has 2048-byte rows and the tile 512-byte rows, so each tile row is compared
    // separately. Row 0 starts at byte (128 * 512 + 128) * 4 = 262656.
    for (int row = 0; row < 64; ++row)
        EXPECT_EQ(std::memcmp(&level0[(size_t(128 + row) * 512 + 128) * 4], &tile[size_t(row) * 128 * 4], 128 * 4), 0)
            << "row " << row;
    gSparseCommits.clear();
    ClearGLCallLog();
    device->UploadSparseTextureTile(402, 1, 2, 0, nullptr, 0, 0);
    ASSERT_EQ(gSparseCommits.size(), 1u);
    EXPECT_TRUE(SameCommit(gSparseCommits[0], {0, 128, 128, 128, 64, false}));
    // This reference is read again after a later clear, so it has to refer to the live log.
    const std::vector<std::string>& calls = GetGLCallLog();
    // Matching on SubImage covers both glTexSubImage2D and glTextureSubImage2D.
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& l) { return l.find("SubImage") != std::string::npos; }))
        << "a decommitted tile uploads nothing";
    gSparseCommits.clear();
    std::vector<uint8_t> small(64 * 32 * 4, 0x33);
    // Level 3 is smaller than a tile, so the data is the whole 64 x 32 level with 256-byte rows.
    device->UploadSparseTextureTile(402, 0, 0, 3, small.data(), int(small.size()), 64 * 4);
    EXPECT_TRUE(gSparseCommits.empty()) << "the tail stays committed as a whole";
    std::vector<uint8_t> level3(64 * 32 * 4);
    glBindTexture(GL_TEXTURE_2D, device->FindTexture(402)->name);
    glGetTexImage(GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, level3.data());
    device->InvalidateState();
    EXPECT_EQ(level3, small);
    // Data shorter than the tile's rows goes nowhere.
    ClearGLCallLog();
    // 100 bytes do not fill even one 512-byte row.
    device->UploadSparseTextureTile(402, 0, 0, 0, tile.data(), 100, 128 * 4);
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& l) { return l.find("SubImage") != std::string::npos; }));

    // The record goes with its texture.
    device->DeleteTexture(402);
    gSparseCommits.clear();
    // Null data would record a decommit if the record still existed, so an empty list shows that
    // it is gone.
    device->UploadSparseTextureTile(402, 0, 0, 0, nullptr, 0, 0);
    EXPECT_TRUE(gSparseCommits.empty());

    api.glGetInternalformativ = gRealGetInternalformativ;
    api.glTexParameteri = gRealTexParameteri;
    api.glTextureParameteri = gRealTextureParameteri;
    api.glGetTexParameteriv = gRealGetTexParameteriv;
    api.glGetTextureParameteriv = gRealGetTextureParameteriv;
    caps.hasSparseTextures = false;
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    SetLogMessageListener(nullptr);
    DestroyTestDevice(device);
    SetGLCallLogging(false);
    DestroyWindow(window);
}

// Runs the child in three environments. The second lowers the version to 4.4 as well as removing
// the extension, because direct state access is core from 4.5. The third makes the child take its
// listed branch.
TEST(GLESSparse, TileLogicOnFakeEntryPoints)
{
    for (const char* environment : {"-DISPLAY", "-DISPLAY MESA_GL_VERSION_OVERRIDE=4.4 MESA_EXTENSION_OVERRIDE=-GL_ARB_direct_state_access",
                                    "-DISPLAY MESA_EXTENSION_OVERRIDE=+GL_ARB_sparse_texture"})
    {
        const std::string output = RunGLESChild("GLESSparseChild.TileLogicOnFakeEntryPoints", environment);
        EXPECT_TRUE(ScreenChildPassed(output)) << environment << "\n" << output;
    }
}
