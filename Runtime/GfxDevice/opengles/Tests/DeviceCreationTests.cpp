// Creation of the GL core/ES device on Mesa: the level walk, the creation line, golden capability
// records per driver limit and option, the entry-point loader and the call-logging wrappers.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// One line that sums up the capabilities a child found; the parent compares it with a golden text.
std::string CapabilityRecord(const GfxDeviceGLES& device)
{
    const GraphicsCapsGLES& c = GetGraphicsCapsGLES();
    const GraphicsCapabilities& s = GetGraphicsCapabilities();
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "level=%d renderer=%d version=%d.%d shader=%d dsa=%d compute=%d drawIndirect=%d baseVertex=%d "
                  "texStorage=%d swizzle=%d sampler=%d ubo=%d instancing=%d rangeMap=%d s3tc=%d aniso=%d "
                  "srgbRW=%d copyImage=%d tess=%d geometry=%d mrt=%d vao=%d rt=%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d "
                  "keyword=%s",
                  c.level, const_cast<GfxDeviceGLES&>(device).GetRenderer(), c.majorVersion, c.minorVersion,
                  s.shaderCaps, c.hasDirectStateAccess, c.hasComputeShaders, c.hasDrawIndirect, c.hasDrawBaseVertex,
                  c.hasTextureStorage, c.textureSwizzleKind, c.hasSamplerObjects, c.hasUniformBuffers, c.hasInstancing,
                  c.hasBufferRangeMapping, c.hasS3TC, c.maxAnisoLevel > 1, c.hasSRGBReadWrite, c.hasCopyImage,
                  c.hasTessellation, c.hasGeometryShaders, c.maxMRTs, c.hasVertexArrayObjects,
                  s.supportsRenderTextureFormat[0], s.supportsRenderTextureFormat[1], s.supportsRenderTextureFormat[2],
                  s.supportsRenderTextureFormat[3], s.supportsRenderTextureFormat[4], s.supportsRenderTextureFormat[5],
                  s.supportsRenderTextureFormat[6], s.supportsRenderTextureFormat[7], s.supportsRenderTextureFormat[8],
                  s.supportsRenderTextureFormat[9], s.supportsRenderTextureFormat[10], s.supportsRenderTextureFormat[11],
                  s.supportsRenderTextureFormat[12], s.supportsRenderTextureFormat[13], s.supportsRenderTextureFormat[14],
                  s.supportsRenderTextureFormat[15], s.supportsRenderTextureFormat[16], s.supportsRenderTextureFormat[17],
                  s.supportsRenderTextureFormat[18], s.supportsRenderTextureFormat[19], s.supportsRenderTextureFormat[20],
                  s.supportsRenderTextureFormat[21], s.supportsRenderTextureFormat[22], c.keyword);
    // The shader platform names, quoted so their trailing blanks show.
    std::string record = text;
    record += " platforms=";
    for (int i = 0; i < s.shaderPlatformNameCount; ++i)
        record += std::string(i ? ",'" : "'") + s.shaderPlatformNames[i] + "'";
    return record;
}
}  // namespace

// ---- children -------------------------------------------------------------------------------------

TEST(GLESChild, PrintsTheCapabilityRecord)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    std::printf("CAPS %s\n", CapabilityRecord(*device).c_str());
    // The shared record carries the sRGB answer that decides whether a project asking for linear
    // space renders in it.
    EXPECT_EQ(GetGraphicsCapsGLES().hasSRGBReadWrite, GetGraphicsCapabilities().hasSRGBReadWrite);
    DestroyTestDevice(device);
    EXPECT_EQ(GetMasterGraphicsContext(), nullptr) << "the device destroys the master context";
}

// With "no-extensions" every extension query is false and no extension-only pointer is loaded, while
// core names still resolve.
TEST(GLESChild, NoExtensionsLoadsCoreNamesOnly)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    EXPECT_FALSE(api.QueryExtension("GL_ARB_direct_state_access"));
    EXPECT_FALSE(api.QueryExtension("GL_EXT_texture_compression_s3tc"));
    EXPECT_EQ(api.glLabelObjectEXT, nullptr);
    EXPECT_EQ(api.glTexPageCommitmentARB, nullptr);
    EXPECT_EQ(api.glBlendBarrierKHR, nullptr);
    EXPECT_NE(api.glDrawElements, nullptr);
    EXPECT_NE(api.glCreateTextures, nullptr);
    DestroyTestDevice(device);
}

// libglvnd hands out a stub for any name: a pointer from an extension's name is loaded only when the
// driver reports the extension.
TEST(GLESChild, ExtensionNamesNeedTheExtension)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    EXPECT_NE(GetGLProcAddress("glRenderbufferStorageMultisampleEXT"), nullptr) << "the stub exists";
    EXPECT_FALSE(api.QueryExtension("GL_EXT_multisampled_render_to_texture"));
    EXPECT_EQ(api.glFramebufferTexture2DMultisampleEXT, nullptr);
    EXPECT_EQ(api.glDiscardFramebufferEXT, nullptr);
    EXPECT_TRUE(api.QueryExtension("GL_ARB_direct_state_access"));
    EXPECT_FALSE(api.QueryExtension("GL_ARB_direct_state")) << "a name that only begins a reported one";
    DestroyTestDevice(device);
}

// Every call goes through the logging wrappers; the bound-state cache drops the calls that change
// nothing until the state is invalidated.
TEST(GLESChild, StateCacheOnTheCallLog)
{
    GLES_CHILD_ONLY();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(GetGLCallLog().empty());
    bool sawVersion = false;
    for (const std::string& call : GetGLCallLog())
        sawVersion |= call == "glGetIntegerv(33307, " + call.substr(call.find(", ") + 2);
    EXPECT_TRUE(sawVersion) << "the major version query is logged with its arguments";

    GfxBlendState alpha;
    alpha.srcBlend = 5;
    alpha.dstBlend = 10;
    const DeviceBlendState* blend = device->CreateBlendState(alpha);
    EXPECT_EQ(blend, device->CreateBlendState(alpha)) << "equal descriptions give one object";
    GfxDepthState lessEqual;
    const DeviceDepthState* depth = device->CreateDepthState(lessEqual);

    ClearGLCallLog();
    device->SetBlendState(blend);
    device->SetDepthState(depth);
    const std::vector<std::string> first = GetGLCallLog();
    EXPECT_FALSE(first.empty());
    ClearGLCallLog();
    device->SetBlendState(blend);
    device->SetDepthState(depth);
    device->GetApi().BindTexture(0, 0, GL_TEXTURE_2D);
    device->GetApi().UseProgram(0);
    EXPECT_TRUE(GetGLCallLog().empty()) << GetGLCallLog().front();

    device->InvalidateState();
    ClearGLCallLog();
    device->SetBlendState(blend);
    device->SetDepthState(depth);
    EXPECT_EQ(GetGLCallLog(), first) << "after InvalidateState the same calls are made again";

    // A blend state that writes no colour uses the no-colour-output state.
    GfxBlendState none;
    none.renderTargetWriteMask = 0;
    none.srcBlend = 5;
    ClearGLCallLog();
    device->SetBlendState(device->CreateBlendState(none));
    ASSERT_FALSE(GetGLCallLog().empty());
    EXPECT_EQ(GetGLCallLog().front(), "glColorMask(0, 0, 0, 0)");
    SetGLCallLogging(false);
    DestroyTestDevice(device);
}

// Twelve pending errors: eleven reported, then the stop line; the twelfth stays pending.
TEST(GLESChild, ErrorReportStopsAfterEleven)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    api.CheckErrors("before", "test", 1);
    // Mesa keeps one pending error per kind at most; the count is what the report stops on.
    for (int i = 0; i < 12; ++i)
    {
        api.glEnable(0x1234);
        api.CheckErrors("bad enable", "test", i);
    }
    EXPECT_STREQ(GetGLErrorName(0x502), "GL_INVALID_OPERATION: Operation illegal in current state");
    EXPECT_STREQ(GetGLErrorName(0x999), "Unknown error");
    DestroyTestDevice(device);
}

// ---- parents --------------------------------------------------------------------------------------

struct CapabilityCase
{
    const char* name;
    const char* environment;
    const char* creationLine;
    const char* record;
};

class GLESCapabilities : public ::testing::TestWithParam<CapabilityCase>
{
};

TEST_P(GLESCapabilities, GoldenRecordOnLlvmpipe)
{
    const CapabilityCase& c = GetParam();
    const std::string output = RunGLESChild("GLESChild.PrintsTheCapabilityRecord", std::string("-DISPLAY ") + c.environment);
    ASSERT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_NE(output.find(c.creationLine), std::string::npos) << output;
    const size_t at = output.find("CAPS ");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.substr(at + 5, output.find('\n', at) - at - 5), c.record);
}

const CapabilityCase kCapabilityCases[] = {
    {"Default", "", "Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
     "level=13 renderer=17 version=4.5 shader=50 dsa=1 compute=1 drawIndirect=1 baseVertex=1 texStorage=1 swizzle=2 sampler=1 ubo=1 instancing=1 rangeMap=1 s3tc=1 aniso=1 srgbRW=1 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    {"Version33", "MESA_GL_VERSION_OVERRIDE=3.3", "Creating OpenGL 3.3 graphics device ; Context level  <OpenGL 3.3>",
     "level=7 renderer=17 version=3.3 shader=40 dsa=1 compute=1 drawIndirect=1 baseVertex=1 texStorage=1 swizzle=2 sampler=1 ubo=1 instancing=0 rangeMap=1 s3tc=1 aniso=1 srgbRW=1 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    {"Version32", "MESA_GL_VERSION_OVERRIDE=3.2", "Creating OpenGL 3.2 graphics device ; Context level  <OpenGL 3.2>",
     "level=6 renderer=17 version=3.2 shader=40 dsa=1 compute=1 drawIndirect=1 baseVertex=1 texStorage=1 swizzle=1 sampler=1 ubo=1 instancing=0 rangeMap=1 s3tc=1 aniso=1 srgbRW=1 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    {"Version44WithoutDirectStateAccess",
     "MESA_GL_VERSION_OVERRIDE=4.4 MESA_EXTENSION_OVERRIDE=-GL_ARB_direct_state_access",
     "Creating OpenGL 4.4 graphics device ; Context level  <OpenGL 4.4>", "level=12 renderer=17 version=4.4 shader=50 dsa=0 compute=1 drawIndirect=1 baseVertex=1 texStorage=1 swizzle=2 sampler=1 ubo=1 instancing=1 rangeMap=1 s3tc=1 aniso=1 srgbRW=1 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    {"ForceClamped", "GLES_ARGS=force-clamped",
     "Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5 (no extensions)>", "level=13 renderer=17 version=4.5 shader=50 dsa=1 compute=1 drawIndirect=1 baseVertex=1 texStorage=1 swizzle=2 sampler=1 ubo=1 instancing=1 rangeMap=1 s3tc=0 aniso=0 srgbRW=1 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    // ES contexts (device types 8 and 11): Mesa answers ES 3.0 and 3.1 requests with 3.2, and the level
    // stays the one asked for.
    {"ForceGLES20", "GLES_ARGS=force-gles20", "Creating OpenGL ES 2.0 graphics device ; Context level  <OpenGL ES 2.0>",
     "level=1 renderer=8 version=2.0 shader=30 dsa=0 compute=0 drawIndirect=0 baseVertex=1 texStorage=0 swizzle=1 sampler=0 ubo=0 instancing=0 rangeMap=1 s3tc=1 aniso=1 srgbRW=0 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11001110100111111000000 keyword=gles  platforms='gles '"},
    {"ForceGLES30", "GLES_ARGS=force-gles30", "Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0>",
     "level=2 renderer=11 version=3.2 shader=40 dsa=0 compute=0 drawIndirect=0 baseVertex=1 texStorage=1 swizzle=2 sampler=1 ubo=1 instancing=1 rangeMap=1 s3tc=1 aniso=1 srgbRW=1 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11111110100111111111001 keyword=gles3  platforms='gles3 '"},
    {"ForceGLES31", "GLES_ARGS=force-gles31", "Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.1>",
     "level=3 renderer=11 version=3.2 shader=50 dsa=0 compute=1 drawIndirect=1 baseVertex=1 texStorage=1 swizzle=2 sampler=1 ubo=1 instancing=1 rangeMap=1 s3tc=1 aniso=1 srgbRW=1 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11111110100111111111001 keyword=gles3  platforms='gles3 '"},
    {"NoExtensions", "GLES_ARGS=no-extensions", "Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
     "level=13 renderer=17 version=4.5 shader=50 dsa=1 compute=1 drawIndirect=1 baseVertex=1 texStorage=1 swizzle=2 sampler=1 ubo=1 instancing=1 rangeMap=1 s3tc=0 aniso=0 srgbRW=1 copyImage=1 tess=1 geometry=1 mrt=8 vao=1 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
};

INSTANTIATE_TEST_SUITE_P(Llvmpipe, GLESCapabilities, ::testing::ValuesIn(kCapabilityCases),
                         [](const ::testing::TestParamInfo<CapabilityCase>& info) { return info.param.name; });

TEST(GLESDevice, LoaderAndStateCacheChildren)
{
    const struct
    {
        const char* child;
        const char* environment;
    } cases[] = {
        {"NoExtensionsLoadsCoreNamesOnly", "GLES_ARGS=no-extensions"},
        {"ExtensionNamesNeedTheExtension", ""},
        {"StateCacheOnTheCallLog", ""},
        {"ErrorReportStopsAfterEleven", ""},
    };
    for (const auto& c : cases)
    {
        const std::string output = RunGLESChild(std::string("GLESChild.") + c.child, std::string("-DISPLAY ") + c.environment);
        EXPECT_TRUE(ScreenChildPassed(output)) << c.child << "\n" << output;
    }
}

TEST(GLESDevice, ErrorReportOnTheLog)
{
    const std::string output = RunGLESChild("GLESChild.ErrorReportStopsAfterEleven", "-DISPLAY");
    EXPECT_NE(output.find("GLES: error count exceeds 10, stop reporting errors"), std::string::npos) << output;
    EXPECT_NE(output.find("bad enable: GL_INVALID_ENUM: enum argument out of range"), std::string::npos) << output;
}

TEST(GLESFormatTable, EntriesOnADesktopContext)
{
    GraphicsCapsGLES caps;
    caps.level = 13;
    caps.hasTextureStorage = true;
    caps.hasSRGBTextures = true;
    caps.textureSwizzleKind = 2;
    caps.hasPackedDepthStencil = true;
    caps.hasDepth24 = true;
    caps.has3DTextures = caps.has2DArrayTextures = true;
    TranslateGLES t;
    t.Init(caps, 13);
    // Alpha 8 is stored as R8 and read in alpha through swizzle 7.
    const FormatDescGLES& alpha = t.GetFormatDesc(t.GetTextureFormatEntry(1, false));
    EXPECT_EQ(alpha.internalFormat, GLenum(GL_R8));
    EXPECT_EQ(alpha.swizzle, 7u);
    EXPECT_EQ(t.GetTextureFormatEntry(4, true), 4);
    EXPECT_EQ(t.GetFormatDesc(4).internalFormat, GLenum(GL_SRGB8_ALPHA8));
    EXPECT_EQ(t.GetTextureFormatEntry(10, true), 35);
    EXPECT_EQ(t.GetFormatDesc(31).internalFormat, GLenum(GL_DEPTH24_STENCIL8));
    EXPECT_TRUE(IsDepthStencilFormat(t.GetFormatDesc(31)));
    EXPECT_TRUE(IsFloatFormat(t.GetFormatDesc(21)));
    EXPECT_TRUE(IsIntegerFormat(t.GetFormatDesc(27)));
    for (int format : {24, 26, 29, 37, 40})
        EXPECT_EQ(t.GetTextureFormatEntry(format, false), 0) << format;
    // Render-texture format 21 has no entry of its own: it maps to the unsupported entry 0.
    EXPECT_EQ(t.GetRenderTextureFormatEntry(21, false), 0);
    EXPECT_EQ(t.GetRenderTextureFormatEntry(10, false), 0);
    EXPECT_EQ(t.GetRenderTextureFormatEntry(2, false), 21);
}

TEST(GLESFormatTable, EntriesOnAnES2Context)
{
    GraphicsCapsGLES caps;
    caps.level = 1;
    caps.hasSRGBTextures = true;
    TranslateGLES t;
    t.Init(caps, 1);
    EXPECT_EQ(t.GetFormatDesc(3).internalFormat, GLenum(GL_RGBA8));
    EXPECT_EQ(t.GetFormatDesc(4).internalFormat, GLenum(GL_SRGB_ALPHA_EXT));
    EXPECT_EQ(t.GetFormatDesc(4).externalFormat, GLenum(GL_SRGB_ALPHA_EXT));
    EXPECT_EQ(t.GetFormatDesc(7).internalFormat, GLenum(GL_RGBA));
    EXPECT_EQ(t.GetFormatDesc(7).externalFormat, GLenum(GL_RGBA));
    EXPECT_EQ(t.GetFormatDesc(19).type, GLenum(GL_HALF_FLOAT_OES));
    EXPECT_EQ(t.GetFormatDesc(50).internalFormat, GLenum(GL_ETC1_RGB8_OES));
}

TEST(GLESTranslate, AttributeKeyAndLevelNames)
{
    EXPECT_EQ(TranslateGLES::VertexAttributeKey(2, 4, 3), 2 | 12 | 32);
    EXPECT_EQ(TranslateGLES::VertexAttributeKey(0, 1, 5), TranslateGLES::VertexAttributeKey(0, 1, 0))
        << "the packed key cannot tell kinds 0 and 5 apart, which is why the cache compares fields";
    EXPECT_STREQ(GetGLContextLevelName(7), " <OpenGL 3.3>");
    EXPECT_STREQ(GetGLContextLevelName(5), " <OpenGL 2.1 (deprecated)>");
}

// The real player on the demo game, headless: "-force-glcore" and the build settings' OpenGL Core
// entry both create this device, which logs its creation line; the frames run and the player quits.
TEST(GLESPlayer, DemoCreatesTheDevice)
{
    const std::string demo = std::string(QORVA_BINARY_DIR) + "/Demo/Demo";
    ASSERT_EQ(access(demo.c_str(), X_OK), 0) << demo;
    for (const char* extra : {"-force-glcore", ""})
    {
        char logPath[] = "/tmp/gles_player_XXXXXX";
        const int fd = mkstemp(logPath);
        ASSERT_GE(fd, 0);
        close(fd);
        const std::string command = "env -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1 timeout 120 " + demo +
                                    " -batchmode -no-dialogs -frames 3 " + extra + " -logFile " + logPath +
                                    " >/dev/null 2>&1";
        const int status = system(command.c_str());
        std::string log;
        if (FILE* f = fopen(logPath, "r"))
        {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
                log.append(buffer, n);
            fclose(f);
        }
        unlink(logPath);
        EXPECT_EQ(WEXITSTATUS(status), 0) << extra;
        EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>"),
                  std::string::npos)
            << extra << "\n" << log.substr(0, 2000);
        if (*extra != 0)
        {
            EXPECT_NE(log.find("Forcing GfxDevice: OpenGL Core"), std::string::npos) << log.substr(0, 2000);
        }
    }
}

// A driver that refuses every core level leaves only the legacy context: the GL core device
// cannot draw through it, so its creation fails and the selection moves on.
TEST(GLESChild, LegacyOnlyDriverGivesNoDevice)
{
    GLES_CHILD_ONLY();
    EXPECT_EQ(CreateTestDevice(), nullptr);
    EXPECT_EQ(GetMasterGraphicsContext(), nullptr) << "the legacy master is not kept";
}

TEST(GLESDevice, LegacyOnlyDriverGivesNoDevice)
{
    const std::string output = RunGLESChild("GLESChild.LegacyOnlyDriverGivesNoDevice", "-DISPLAY MESA_GL_VERSION_OVERRIDE=3.1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_NE(output.find("only the legacy one"), std::string::npos) << output;
}

// The uniform-buffer list keys the name and the size apart: a 65,536-byte block of a name is not
// the same buffer as a small block of that name.
TEST(GLESUniformBuffers, NameAndSizeAreSeparateKeys)
{
    UniformBufferListGLES list;
    UniformBufferGLES& large = list.Get(7, 65536);
    UniformBufferGLES& small = list.Get(7, 16);
    EXPECT_NE(&large, &small);
    EXPECT_EQ(large.data.size(), 65536u);
    EXPECT_EQ(&list.Get(7, 65536), &large);
    EXPECT_EQ(list.GetCount(), 2u);
    const float value[4] = {1, 2, 3, 4};
    large.dirty = false;
    large.Write(65536 - 16, value, 16);
    EXPECT_TRUE(large.dirty);
    large.dirty = false;
    large.Write(65536 - 8, value, 16);  // past the end: refused
    EXPECT_FALSE(large.dirty);
}
