// The capability pass over injected driver descriptions: vendor, renderer, version and extension
// strings of drivers this machine does not have, against the quirk rows, the level clamp, sparse
// support and the random-write formats. No GL context: the pass reads only the description.
#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/opengl/GraphicsCapsGL.h"

#include "GfxDevice/GraphicsCaps.h"
#include "Foundation/CommandLine/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace
{
struct DriverCase
{
    const char* name;
    int requestedLevel;
    const char* renderer;
    const char* version;
    int major, minor;
    const char* extensions;
    bool clamped;
    std::function<void(const GraphicsCapsGLES&, const GraphicsCapabilities&, int level)> check;
};

const char* const kComputeExtensions = "GL_ARB_compute_shader GL_ARB_shader_image_load_store GL_ARB_shader_storage_buffer_object";

std::set<int> RandomWriteFormats(const GraphicsCapabilities& shared)
{
    std::set<int> formats;
    for (int f = 0; f < kRenderTextureFormatCount; ++f)
        if (shared.supportsRandomWriteFormat[f])
            formats.insert(f);
    return formats;
}

const std::set<int> kDesktopRandomWrite = {0, 2, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19};
const std::set<int> kESRandomWrite = {0, 2, 11, 14, 17, 19};

const DriverCase kDriverCases[] = {
    {"Radeon HD 4 swizzle off on every level", 13, "ATI Radeon HD 4850", "4.5.0", 4, 5, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int) {
         EXPECT_EQ(c.textureSwizzleKind, 0);
         EXPECT_FALSE(s.supportsTextureFormat[14]);
         EXPECT_FALSE(s.supportsTextureFormat[9]);
     }},
    {"Radeon HD 2 on ES 3", 2, "Radeon HD 2600", "OpenGL ES 3.0 drv-1", 3, 0, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int) {
         EXPECT_EQ(c.textureSwizzleKind, 0);
         EXPECT_STREQ(s.driverVersionString, "drv-1");
         EXPECT_EQ(c.esMajorVersion, 3);
     }},
    {"Radeon HD 5 keeps swizzles", 7, "AMD Radeon HD 5850", "3.3.0", 3, 3, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int level) {
         EXPECT_EQ(level, 7);
         EXPECT_EQ(c.textureSwizzleKind, 2);
     }},
    {"desktop 13 on a 3.2 driver becomes 6", 13, "llvmpipe", "3.2 Mesa", 3, 2, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int level) {
         EXPECT_EQ(level, 6);
         EXPECT_EQ(s.shaderCaps, 40);
         EXPECT_EQ(c.textureSwizzleKind, 1);
         EXPECT_STREQ(s.fixedVersionString, "OpenGL 3.2 Mesa");
     }},
    {"Intel below 3.2 has no multisampling", 13, "Intel(R) HD Graphics", "3.1 Build", 3, 1,
     "GL_ARB_framebuffer_object", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int) {
         EXPECT_FALSE(c.hasMultisampleRenderbuffers);
         EXPECT_FALSE(s.hasMultiSample);
         EXPECT_EQ(c.maxAntiAliasing, 1);
     }},
    {"Intel at 3.2 multisamples", 13, "Intel(R) HD Graphics", "3.2 Build", 3, 2, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int) {
         EXPECT_TRUE(c.hasMultisampleRenderbuffers);
         EXPECT_TRUE(s.hasMultiSample);
         EXPECT_EQ(c.maxAntiAliasing, 8);
     }},
    {"AMD below 4.0 has no immutable storage", 13, "AMD Radeon HD 6970", "3.3.0", 3, 3, "GL_ARB_texture_storage", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int) { EXPECT_FALSE(c.hasTextureStorage); }},
    {"AMD at 4.0 with the extension has it", 13, "AMD Radeon HD 6970", "4.0.0", 4, 0, "GL_ARB_texture_storage", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int level) {
         EXPECT_EQ(level, 8);
         EXPECT_TRUE(c.hasTextureStorage);
     }},
    {"Immersion refuses program binaries", 13, "Immersion GPU", "4.5.0", 4, 5, "GL_ARB_get_program_binary", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int) {
         EXPECT_FALSE(c.hasProgramBinary);
         EXPECT_FALSE(c.hasProgramBinaryRetrievableHint);
     }},
    {"Vivante refuses program binaries and 2D arrays", 2, "Vivante GC2000", "OpenGL ES 3.0", 3, 0, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int) {
         EXPECT_FALSE(c.hasProgramBinary);
         EXPECT_FALSE(c.has2DArrayTextures);
         EXPECT_TRUE(c.isTiledGPU);
     }},
    {"Mesa keeps program binaries", 13, "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6", 4, 5, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int) { EXPECT_TRUE(c.hasProgramBinary); }},
    {"Mali-400 on ES 2 is an old mobile GPU", 1, "Mali-400 MP", "OpenGL ES 2.0", 2, 0, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int level) {
         EXPECT_EQ(level, 1);
         EXPECT_TRUE(c.hasOldMobileGPUQuirk);
         EXPECT_EQ(c.npotMipSupport, 0);
     }},
    {"Mali-400 on ES 3 is not", 2, "Mali-400 MP", "OpenGL ES 3.0", 3, 0, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int) {
         EXPECT_FALSE(c.hasOldMobileGPUQuirk);
         EXPECT_EQ(c.npotMipSupport, 1);
     }},
    {"PowerVR SGX on ES 2", 1, "PowerVR SGX 540", "OpenGL ES 2.0", 2, 0, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int) { EXPECT_TRUE(c.hasOldMobileGPUQuirk); }},
    {"Adreno 320 is not an Adreno 2", 1, "Adreno (TM) 320", "OpenGL ES 2.0", 2, 0, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities&, int) {
         EXPECT_FALSE(c.hasOldMobileGPUQuirk);
         EXPECT_TRUE(c.isAdreno);
     }},
    {"ES 3.0 request on a 3.1 driver stays 2", 2, "llvmpipe", "OpenGL ES 3.1 Mesa", 3, 1, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int level) {
         EXPECT_EQ(level, 2);
         EXPECT_FALSE(c.hasComputeShaders);
         EXPECT_TRUE(RandomWriteFormats(s).empty()) << "no compute, no random writes";
     }},
    {"desktop 4.5 random-write formats and sparse", 13, "llvmpipe", "4.5 Mesa", 4, 5, "GL_ARB_sparse_texture", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int) {
         EXPECT_TRUE(c.hasComputeShaders);
         EXPECT_EQ(RandomWriteFormats(s), kDesktopRandomWrite);
         EXPECT_TRUE(c.hasSparseTextures);
         EXPECT_EQ(s.sparseTextureTier, 1);
     }},
    {"EXT sparse name counts too", 13, "llvmpipe", "4.5 Mesa", 4, 5, "GL_EXT_sparse_texture", false,
     [](const GraphicsCapsGLES&, const GraphicsCapabilities& s, int) { EXPECT_EQ(s.sparseTextureTier, 1); }},
    {"no sparse extension, no sparse textures", 13, "llvmpipe", "4.5 Mesa", 4, 5, "GL_ARB_sparse_texture2", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int) {
         EXPECT_FALSE(c.hasSparseTextures);
         EXPECT_EQ(s.sparseTextureTier, 0);
     }},
    {"ES 3.1 random-write formats", 4, "Mali-G72", "OpenGL ES 3.1 v1", 3, 1, "", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int level) {
         EXPECT_EQ(level, 4) << "an ES request above 3.0 keeps its level";
         EXPECT_TRUE(c.hasComputeShaders);
         EXPECT_EQ(RandomWriteFormats(s), kESRandomWrite);
     }},
    {"desktop 4.2 with the compute extensions", 13, "NVIDIA GeForce", "4.2.0 NVIDIA", 4, 2, kComputeExtensions, false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int level) {
         EXPECT_EQ(level, 10);
         EXPECT_TRUE(c.hasComputeShaders);
         EXPECT_EQ(RandomWriteFormats(s), kDesktopRandomWrite);
     }},
    {"desktop 4.2 without them", 13, "NVIDIA GeForce", "4.2.0 NVIDIA", 4, 2, "GL_ARB_compute_shader", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int) {
         EXPECT_FALSE(c.hasComputeShaders);
         EXPECT_TRUE(RandomWriteFormats(s).empty());
     }},
    {"clamped 4.5: compute stays, sparse, S3TC and anisotropy go", 13, "llvmpipe", "4.5 Mesa", 4, 5,
     "GL_ARB_sparse_texture GL_EXT_texture_compression_s3tc GL_EXT_texture_filter_anisotropic", true,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int level) {
         EXPECT_EQ(level, 13);
         EXPECT_TRUE(c.hasComputeShaders);
         EXPECT_EQ(RandomWriteFormats(s), kDesktopRandomWrite);
         EXPECT_EQ(s.sparseTextureTier, 0);
         EXPECT_FALSE(c.hasS3TC);
         EXPECT_EQ(c.maxAnisoLevel, 1);
     }},
    {"unclamped 4.5 takes them", 13, "llvmpipe", "4.5 Mesa", 4, 5,
     "GL_ARB_sparse_texture GL_EXT_texture_compression_s3tc GL_EXT_texture_filter_anisotropic", false,
     [](const GraphicsCapsGLES& c, const GraphicsCapabilities& s, int) {
         EXPECT_EQ(s.sparseTextureTier, 1);
         EXPECT_TRUE(c.hasS3TC);
         EXPECT_EQ(c.maxAnisoLevel, 16);
     }},
};

int DriverInteger(const DriverCase& c, unsigned name)
{
    switch (name)
    {
        case GL_MAJOR_VERSION: return c.major;
        case GL_MINOR_VERSION: return c.minor;
        case GL_MAX_SAMPLES: return 8;
        case GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT: return 16;
        case GL_MAX_VERTEX_ATTRIBS: return 16;
        default: return 64;
    }
}
}  // namespace

TEST(GLESDriverRules, InjectedDriversAgainstTheRules)
{
    for (const DriverCase& c : kDriverCases)
    {
        SCOPED_TRACE(c.name);
        const char* args[] = {"player", "-force-clamped"};
        SetupARGV(c.clamped ? 2 : 1, args);
        GLDriverDescription driver;
        driver.vendor = "Test vendor";
        driver.renderer = c.renderer;
        driver.version = c.version;
        driver.extensions = c.extensions;
        driver.getInteger = [&c](unsigned name) { return DriverInteger(c, name); };
        ApiGLES api;
        GraphicsCapsGLES caps;
        GraphicsCapabilities shared;
        int level = c.requestedLevel;
        api.InitCaps(driver, caps, shared, level);
        EXPECT_EQ(caps.level, level);
        EXPECT_EQ(shared.glLevel, level);
        EXPECT_STREQ(shared.rendererString, c.renderer);
        c.check(caps, shared, level);
        shared.ClearDeviceStrings();
    }
    SetupARGV(0, nullptr);
}
