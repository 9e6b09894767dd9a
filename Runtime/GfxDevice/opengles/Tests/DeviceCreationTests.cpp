// Creation of the GL core/ES device on Mesa: the level walk, the creation line, golden capability
// records per driver limit and option, the entry-point loader and the call-logging wrappers.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengl/GraphicsCapsGL.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sstream>
#include <set>
#include <map>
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
    std::printf("EXTS %s\n", device->GetApi().DescribeDriver().extensions.c_str());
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
    device->GetApi().UseProgram(0, false);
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

namespace
{
// What the capability rows say of the record's feature fields, from the context's level, whether it
// is a desktop context, whether extensions are clamped off and the driver's extension list; the
// level, versions, shader level, multiple render targets, render-texture formats and platform names
// stay as Mesa gives them for each override (the first tokens of the expected record).
std::map<std::string, int> FeaturesFromTheRows(int level, bool desktop, bool clamped, int esMajor, const std::string& extensions)
{
    std::set<std::string> list;
    std::istringstream words(extensions);
    for (std::string word; words >> word;)
        list.insert(word);
    auto ext = [&](const char* name) { return list.count(name) != 0; };
    auto any = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (ext(name))
                return true;
        return false;
    };
    const bool es3 = !desktop && level >= 2 && level <= 4;
    const bool es31 = level >= 3 && level <= 4;
    auto within = [&](int from, int to) { return desktop && level >= from && level <= to; };
    std::map<std::string, int> f;
    f["dsa"] = level == 13 || (!clamped && ext("GL_ARB_direct_state_access"));
    f["compute"] = within(11, 13) || (!desktop && es31) ||
                   (!clamped && ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") && ext("GL_ARB_shader_storage_buffer_object"));
    f["drawIndirect"] = within(8, 13) || (!desktop && es31) || (!clamped && ext("GL_ARB_draw_indirect"));
    f["baseVertex"] = desktop || (!clamped && any({"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
                                                    "GL_ARB_draw_elements_base_vertex"}));
    f["texStorage"] = within(10, 13) || es3 ||
                      (!clamped && (ext("GL_ARB_texture_storage") ||
                                    (ext("GL_EXT_texture_storage") && (level != 1 || ext("GL_APPLE_texture_max_level") || esMajor > 2))));
    f["swizzle"] = (desktop && level == 6) ? 1
                   : (es3 || within(7, 13)) ? 2
                   : clamped ? 0
                   : any({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"}) ? 2
                   : any({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888", "GL_IMG_texture_format_BGRA8888"}) ? 1
                                                                                                                                : 0;
    f["sampler"] = within(7, 13) || es3 || (!clamped && ext("GL_ARB_sampler_objects"));
    f["ubo"] = desktop || es3 || (!clamped && ext("GL_ARB_uniform_buffer_object"));
    f["instancing"] = f["ubo"] && (desktop ? level >= 9 && level <= 13
                                           : es3 || (!clamped && any({"GL_NV_draw_instanced", "GL_EXT_draw_instanced",
                                                                      "GL_ARB_draw_instanced", "ANGLE_instanced_arrays"})));
    f["s3tc"] = !clamped && any({"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", "WEBKIT_WEBGL_compressed_texture_s3tc"});
    f["aniso"] = !clamped && any({"GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic"});
    f["copyImage"] = within(11, 13) || (!desktop && level == 4) ||
                     (!clamped && any({"GL_ARB_copy_image", "GL_OES_copy_image", "GL_EXT_copy_image"}));
    f["tess"] = within(8, 13) || ((!clamped || (!desktop && level == 4)) &&
                                  any({"GL_ARB_tessellation_shader", "GL_OES_tessellation_shader", "GL_EXT_tessellation_shader"}));
    f["geometry"] = desktop || ((!clamped || level == 4) && any({"GL_ARB_geometry_shader4", "GL_OES_geometry_shader", "GL_EXT_geometry_shader"}));
    f["vao"] = desktop || es31 || any({"GL_ARB_vertex_array_object", "GL_OES_vertex_array_object"});
    return f;
}

std::map<std::string, std::string> RecordFields(const std::string& record)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(record);
    for (std::string word; words >> word;)
    {
        const size_t equals = word.find('=');
        if (equals != std::string::npos)
            fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}
}  // namespace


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

// Each override's context as Mesa gives it (level, versions, shader level, the fields no row below
// decides), and every feature field as the capability rows derive it from that context and the
// driver's extension list.
TEST_P(GLESCapabilities, FeaturesFollowTheRowsForEachOverride)
{
    const CapabilityCase& c = GetParam();
    const std::string output = RunGLESChild("GLESChild.PrintsTheCapabilityRecord", std::string("-DISPLAY ") + c.environment);
    ASSERT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_NE(output.find(c.creationLine), std::string::npos) << output;
    const size_t at = output.find("CAPS ");
    const size_t extsAt = output.find("EXTS ");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_NE(extsAt, std::string::npos) << output;
    std::map<std::string, std::string> got = RecordFields(output.substr(at + 5, output.find('\n', at) - at - 5));
    const std::map<std::string, std::string> context = RecordFields(c.record);
    for (const auto& [name, value] : context)
        EXPECT_EQ(got[name], value) << name;
    // "no-extensions" makes every extension query false: the rows then see an empty list.
    std::string extensions = output.substr(extsAt + 5, output.find('\n', extsAt) - extsAt - 5);
    ASSERT_GT(extensions.size(), 100u) << output;
    if (std::string(c.environment).find("no-extensions") != std::string::npos)
        extensions.clear();
    const int level = std::atoi(got["level"].c_str());
    const bool desktop = got["renderer"] == "17";
    const bool clamped = std::string(c.environment).find("force-clamped") != std::string::npos;
    const int esMajor = std::atoi(got["version"].c_str());
    for (const auto& [name, value] : FeaturesFromTheRows(level, desktop, clamped, esMajor, extensions))
        EXPECT_EQ(got[name], std::to_string(value)) << name << " of " << c.name;
}

const CapabilityCase kCapabilityCases[] = {
    {"Default", "", "Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
     "level=13 renderer=17 version=4.5 shader=50 rangeMap=1 srgbRW=1 mrt=8 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    {"Version33", "MESA_GL_VERSION_OVERRIDE=3.3", "Creating OpenGL 3.3 graphics device ; Context level  <OpenGL 3.3>",
     "level=7 renderer=17 version=3.3 shader=40 rangeMap=1 srgbRW=1 mrt=8 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    {"Version32", "MESA_GL_VERSION_OVERRIDE=3.2", "Creating OpenGL 3.2 graphics device ; Context level  <OpenGL 3.2>",
     "level=6 renderer=17 version=3.2 shader=40 rangeMap=1 srgbRW=1 mrt=8 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    {"Version44WithoutDirectStateAccess",
     "MESA_GL_VERSION_OVERRIDE=4.4 MESA_EXTENSION_OVERRIDE=-GL_ARB_direct_state_access",
     "Creating OpenGL 4.4 graphics device ; Context level  <OpenGL 4.4>", "level=12 renderer=17 version=4.4 shader=50 rangeMap=1 srgbRW=1 mrt=8 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    {"ForceClamped", "GLES_ARGS=force-clamped",
     "Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5 (no extensions)>", "level=13 renderer=17 version=4.5 shader=50 rangeMap=1 srgbRW=1 mrt=8 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
    // ES contexts (device types 8 and 11): Mesa answers ES 3.0 and 3.1 requests with 3.2, and the level
    // stays the one asked for.
    {"ForceGLES20", "GLES_ARGS=force-gles20", "Creating OpenGL ES 2.0 graphics device ; Context level  <OpenGL ES 2.0>",
     "level=1 renderer=8 version=2.0 shader=30 rangeMap=1 srgbRW=0 mrt=8 rt=11001110100111111000000 keyword=gles  platforms='gles '"},
    {"ForceGLES30", "GLES_ARGS=force-gles30", "Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0>",
     "level=2 renderer=11 version=3.2 shader=40 rangeMap=1 srgbRW=1 mrt=8 rt=11111110100111111111001 keyword=gles3  platforms='gles3 '"},
    {"ForceGLES31", "GLES_ARGS=force-gles31", "Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.1>",
     "level=3 renderer=11 version=3.2 shader=50 rangeMap=1 srgbRW=1 mrt=8 rt=11111110100111111111001 keyword=gles3  platforms='gles3 '"},
    {"NoExtensions", "GLES_ARGS=no-extensions", "Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
     "level=13 renderer=17 version=4.5 shader=50 rangeMap=1 srgbRW=1 mrt=8 rt=11111110100111111111001 keyword=glcore  platforms='glcore '"},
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

// The anti-aliasing masks a render texture's sample count is checked against are the sample counts
// the driver itself lists for each format's render buffer (asked here directly, with the internal
// formats named in the test), so that a 4x render texture is made with 4 samples.
TEST(GLESChild, AntiAliasingMasksAreTheDriversSampleCounts)
{
    GLES_CHILD_ONLY();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    const GraphicsCapabilities& shared = GetGraphicsCapabilities();
    auto driverMask = [](GLenum internal) {
        GLint count = 0;
        glGetInternalformativ(GL_RENDERBUFFER, internal, GL_NUM_SAMPLE_COUNTS, 1, &count);
        std::vector<GLint> samples(static_cast<size_t>(count > 0 ? count : 0));
        if (count > 0)
            glGetInternalformativ(GL_RENDERBUFFER, internal, GL_SAMPLES, count, samples.data());
        uint32_t mask = 0;
        for (GLint n : samples)
            if (n >= 2 && n < 32)
                mask |= 1u << n;
        return mask;
    };
    const struct
    {
        int format;
        GLenum linear, sRGB;
    } colours[] = {{0, GL_RGBA8, GL_SRGB8_ALPHA8}, {2, GL_RGBA16F, GL_RGBA16F}, {11, GL_RGBA32F, GL_RGBA32F}}; // RGBA32, RGBAHalf, RGBAFloat
    for (const auto& c : colours)
    {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(shared.supportsRenderTextureFormat[c.format]);
        EXPECT_EQ(shared.antiAliasingMask[c.format], driverMask(c.linear));
        EXPECT_EQ(shared.antiAliasingMaskSRGB[c.format], driverMask(c.sRGB));
    }
    EXPECT_EQ(shared.antiAliasingDepthMask[0], 0xFFFFFFFFu); // no depth buffer: any count
    EXPECT_EQ(shared.antiAliasingDepthMask[1], driverMask(GL_DEPTH_COMPONENT16));
    EXPECT_EQ(shared.antiAliasingDepthMask[2], driverMask(GL_DEPTH24_STENCIL8));
    // Mesa's software rasteriser makes 4 samples of the default colour and depth formats.
    EXPECT_NE(shared.antiAliasingMask[0] & shared.antiAliasingDepthMask[2] & (1u << 4), 0u);
    std::printf("sample masks: ARGB32 0x%x sRGB 0x%x depth16 0x%x depth24 0x%x\n", shared.antiAliasingMask[0],
                shared.antiAliasingMaskSRGB[0], shared.antiAliasingDepthMask[1],
                shared.antiAliasingDepthMask[2]);
    DestroyTestDevice(device);
}

TEST(GLESDevice, AntiAliasingMasksAreTheDriversSampleCounts)
{
    const std::string output = RunGLESChild("GLESChild.AntiAliasingMasksAreTheDriversSampleCounts", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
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
