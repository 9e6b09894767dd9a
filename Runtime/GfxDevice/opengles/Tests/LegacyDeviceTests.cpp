// The legacy desktop OpenGL device on Mesa's compatibility context: creation through GLEW, the
// capability rules and driver workarounds on injected driver strings, a fixed-function textured quad
// and a two-stage GLSL program against the same drawing done with plain GL, and the debug-output line.
#include <GL/glew.h>

#include "GfxDevice/opengl/GfxDeviceGL.h"
#include "GfxDevice/opengl/GraphicsCapsGL.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/opengl/GLContext.h"
#include "WindowsPlayer/Tests/ScreenTestSupport.h"
#include "WindowsPlayer/Tests/TwoMonitors.h"

#include "Platform/Windows/WinUser.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Describes a driver that need not exist, so the capability rules can be tested without a GL
// context.
GLDriverDescription LegacyDriver(const char* vendor, const char* renderer, const char* version, const char* extensions,
                                 float videoMemory)
{
    GLDriverDescription d;
    d.vendor = vendor;
    d.renderer = renderer;
    d.version = version;
    d.extensions = extensions;
    d.videoMemoryMB = videoMemory;
    d.videoMemorySource = "test";
    // 16 draw buffers is above the 8 targets the tests expect, which makes the clamp visible.
    // Queries other than the two named here answer 8.
    d.getInteger = [](unsigned name) { return name == GL_MAX_DRAW_BUFFERS ? 16 : name == GL_MAX_TEXTURE_SIZE ? 4096 : 8; };
    return d;
}

// Grants frame-buffer objects, draw buffers, depth textures and float formats, so that the driver
// rules have something to take away. The sRGB and S3TC names are left out; the cases that need
// them append them.
const char kLegacyFullExtensions[] =
    "GL_EXT_framebuffer_object GL_ARB_draw_buffers GL_ARB_depth_texture GL_ARB_texture_float GL_ARB_texture_rg "
    "GL_ARB_half_float_pixel GL_EXT_blend_func_separate GL_EXT_blend_subtract GL_EXT_blend_minmax";

// Side in pixels of the off-screen target. ReadTarget returns 32 * 32 * 4 = 4096 bytes, bottom row
// first.
const int kQuadSize = 32;

// Two triangles' worth of quad: position (3 floats) and texture coordinate (2 floats).
const float kQuadVertices[] = {-0.8f, -0.6f, 0, 0, 0, 0.7f, -0.6f, 0, 1, 0, 0.7f, 0.9f, 0, 1, 1, -0.8f, 0.9f, 0, 0, 1};
// 2 x 2 RGBA texels, 16 bytes. The first two belong to t = 0, the lower edge of the quad. The
// device upload and the plain GL upload both read this table.
const uint8_t kQuadTexels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};

// Reads the frame buffer that is bound at the time and binds none itself, so a test must keep its
// target bound from the first draw to the last read.
std::vector<uint8_t> ReadTarget()
{
    std::vector<uint8_t> pixels(kQuadSize * kQuadSize * 4);
    glReadPixels(0, 0, kQuadSize, kQuadSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Walks the length of the first array, so the second must be at least as long. Both come from
// ReadTarget here and have equal sizes.
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// The device draws the quad with the given program (null: fixed function).
std::vector<uint8_t> DrawQuadWithDevice(GfxDeviceGL& device, GpuProgram* program, TextureID texture,
                                        const ChannelAssigns& channels)
{
    device.SetViewport(RectInt(0, 0, kQuadSize, kQuadSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 1.0f, 0);
    // With three identity matrices the vertex positions are clip coordinates, as they are on the
    // plain GL side.
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    GfxDepthState noDepth;
    noDepth.depthFunc = 0;
    device.SetDepthState(device.CreateDepthState(noDepth));
    GfxRasterState noCull;
    noCull.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCull));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    // A program goes into the vertex slot alone, although its source holds both stages. Null in
    // that slot leaves the fixed-function path.
    GpuProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    device.SetShadersThreadable(programs, nullptr, nullptr);
    // The sampling has to agree with the nearest filter and edge clamp that DrawQuadWithPlainGL
    // sets, or the borders between the texels would differ.
    device.SetTextureParams(texture, kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, 2);
    const GfxTextureParam binding = {0, -1, texture};
    device.SetTextures(kShaderFragment, 1, &binding);

    GfxBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateBuffer(vertices, 0, 0, sizeof(kQuadVertices), kQuadVertices, 0);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    // The texture coordinate follows three floats, at byte 12, and five floats make the stride of
    // 20 in the stream below. The 80 bytes of kQuadVertices are thus 4 vertices.
    layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
    const VertexStreamSource stream = {vertices, 20};
    DrawBuffersRange range = {};
    // Quads are drawn as such, without indices, so the same four corners in the same order reach
    // both sides.
    range.topology = kPrimitiveQuads;
    range.vertexCount = 4;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(layout), channels);
    std::vector<uint8_t> pixels = ReadTarget();
    device.DeleteBuffer(vertices);
    // Takes the program off again, so the plain GL drawing that follows starts without it and the
    // caller can destroy it.
    programs[kShaderVertex] = nullptr;
    device.SetShadersThreadable(programs, nullptr, nullptr);
    // Texturing is switched off on both sides after a draw, so that a later draw with a program or
    // without a texture does not inherit it.
    glDisable(GL_TEXTURE_2D);
    return pixels;
}

// The same quad with plain GL: immediate mode, fixed function or the given program.
std::vector<uint8_t> DrawQuadWithPlainGL(GLuint program)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kQuadTexels);
    // The default minification filter wants mip levels. This texture has only level 0 and would be
    // incomplete without this line, and an incomplete texture is not sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glViewport(0, 0, kQuadSize, kQuadSize);
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Program 0 selects fixed function. Only that path needs texturing enabled and an environment
    // mode; a program needs its sampler pointed at unit 0 instead.
    glUseProgram(program);
    if (program != 0)
        glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);
    else
    {
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    // Modulate multiplies the texel by the current colour, so white leaves the texel as it is.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    for (int v = 0; v < 4; ++v)
    {
        // The coordinate must come before glVertex3f, which emits the vertex with the attributes
        // current at that moment. Each vertex takes five floats: v = 2 reads floats 10 to 12 as
        // the position (0.7, 0.9, 0) and 13 and 14 as the coordinate (1, 1).
        glMultiTexCoord2f(GL_TEXTURE0, kQuadVertices[v * 5 + 3], kQuadVertices[v * 5 + 4]);
        glVertex3f(kQuadVertices[v * 5], kQuadVertices[v * 5 + 1], kQuadVertices[v * 5 + 2]);
    }
    glEnd();
    std::vector<uint8_t> pixels = ReadTarget();
    glUseProgram(0);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    return pixels;
}

// Returns the channels in the order blue, red, green, so its picture cannot be mistaken for the
// fixed-function one. The lowp word has no place in desktop GLSL 1.20 and must be defined away:
// the device does so in AssembleGLSLStageSource, the plain side in BuildPlainProgram.
const char kTwoStageProgram[] =
    "#version 120\n"
    "varying vec2 uv;\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; uv = gl_MultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "void main() { lowp vec4 c = texture2D(_MainTex, uv); gl_FragColor = vec4(c.b, c.r, c.g, 1.0); }\n"
    "#endif\n";

GLuint BuildPlainProgram()
{
    auto stage = [](GLenum type, const char* define) {
        std::string text = kTwoStageProgram;
        // Inserts the defines behind the first line break, as the version directive must stay on
        // top. The vertex stage then begins "#version 120", "#define lowp", "#define VERTEX".
        text.insert(text.find('\n') + 1, std::string("#define lowp\n") + define);
        GLuint shader = glCreateShader(type);
        const char* p = text.c_str();
        glShaderSource(shader, 1, &p, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, stage(GL_VERTEX_SHADER, "#define VERTEX\n"));
    glAttachShader(program, stage(GL_FRAGMENT_SHADER, "#define FRAGMENT\n"));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

// A capabilities record of a test's own: it frees the driver texts the fill copied into it, as
// device destruction does for the process record.
struct LocalCapabilities : GraphicsCapabilities
{
    ~LocalCapabilities() { ClearDeviceStrings(); }
};
}  // namespace

TEST(GLLegacyCaps, RulesOnInjectedDriverStrings)
{
    // A value inherited from the environment would switch the workarounds off and turn the
    // expectations below around.
    unsetenv("QORVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    {
        // An old SiS driver claiming 2.1 is GL 1.1: shader level 20, no 3D textures, no mip bias.
        LocalCapabilities caps;
        GraphicsCapsGL gl;
        FillGLGraphicsCaps(LegacyDriver("SiS", "SiS 630/730", "2.1.0", "", 64), caps, gl);
        // Versions are kept as major * 10 + minor, so the claimed 2.1 would read 21.
        EXPECT_EQ(gl.glVersion, 11);
        EXPECT_EQ(caps.shaderCaps, 20);
        EXPECT_FALSE(caps.has3DTextures);
        EXPECT_FALSE(caps.hasMipLevelBias);
    }
    {
        // Intel 965/963 on GL 2.0 loses render textures, shadows and extra targets.
        LocalCapabilities caps;
        GraphicsCapsGL gl;
        FillGLGraphicsCaps(LegacyDriver("Intel", "Intel 965/963 Graphics Media Accelerator", "2.0.0", kLegacyFullExtensions, 256),
                           caps, gl);
        EXPECT_TRUE(gl.isIntel);
        EXPECT_FALSE(caps.hasRenderToTexture);
        EXPECT_FALSE(caps.hasRenderToCubemap);
        // The injected driver reports 16 draw buffers, so this 1 comes from the Intel rule and not
        // from a missing capability.
        EXPECT_EQ(caps.maxMRTs, 1);
        for (int f = 0; f < kRenderTextureFormatCount; ++f)
            EXPECT_FALSE(caps.supportsRenderTextureFormat[f]) << f;
        EXPECT_FALSE(caps.hasMipMappedRenderTextures);
        EXPECT_TRUE(gl.useDummyColorForDepthOnly);
    }
    {
        // 16 MB of video memory counts as 32; 16 draw buffers give 8 targets.
        LocalCapabilities caps;
        GraphicsCapsGL gl;
        FillGLGraphicsCaps(LegacyDriver("NVIDIA Corporation", "GeForce", "3.3.0", kLegacyFullExtensions, 16), caps, gl);
        EXPECT_EQ(caps.videoMemoryMB, 32.0f);
        EXPECT_EQ(caps.maxMRTs, 8);
        EXPECT_TRUE(caps.hasRenderToTexture);
        EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
        EXPECT_TRUE(caps.supportsRenderTextureFormat[2]) << "half float with FBOs, float textures and half pixels";
        EXPECT_FALSE(caps.supportsRenderTextureFormat[10]);
        EXPECT_EQ(caps.shaderCaps, 30);
        EXPECT_TRUE(gl.isNVIDIA);
    }
    {
        // The shared record says what render textures, linear rendering and run-time compression
        // read: depth textures are native; shadow maps with GL_ARB_depth_texture; sRGB reads and
        // writes with both sRGB extensions; mip-mapped render textures with frame-buffer objects
        // where mips are generated (GL 1.4); DXT sampled directly with S3TC and its three formats
        // listed as the device uploads them.
        struct RecordCase
        {
            std::string extensions;
            const char* version;
            std::vector<int> compressedFormats;
            bool shadowMaps, sRGB, mipMaps, dxt;
        };
        const std::string full = kLegacyFullExtensions;
        const std::string s3tc = " GL_EXT_texture_compression_s3tc";
        // Mesa lists DXT1 without alpha, DXT3 and DXT5 (and FXT1), not DXT1 with alpha.
        const std::vector<int> mesaFormats = {GL_COMPRESSED_RGB_FXT1_3DFX, GL_COMPRESSED_RGBA_FXT1_3DFX,
                                              GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                              GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
        // DXT5 is missing here, which shows that the S3TC extension alone does not count as DXT
        // support.
        const std::vector<int> noDXT5 = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT};
        // The four flags are the expected shadow maps, sRGB, mip maps and DXT. Neighbouring cases
        // differ in what they lack: the third has only one sRGB extension and no DXT5, the fourth
        // has S3TC but an empty format list, and the fifth has the formats without S3TC and no
        // frame-buffer objects. The last two show GL 1.3 without and with the extension that
        // generates mip maps.
        const RecordCase cases[] = {
            {full, "4.5", {}, true, false, true, false},
            {full + " GL_EXT_texture_sRGB GL_EXT_framebuffer_sRGB" + s3tc, "4.5", mesaFormats, true, true, true, true},
            {full + " GL_EXT_texture_sRGB" + s3tc, "4.5", noDXT5, true, false, true, false},
            {full + s3tc, "4.5", {}, true, false, true, false},
            {"GL_EXT_texture_sRGB GL_EXT_framebuffer_sRGB", "4.5", mesaFormats, false, true, false, false},
            {full, "1.3", {}, true, false, false, false},
            {full + " GL_SGIS_generate_mipmap", "1.3", {}, true, false, true, false},
        };
        for (const RecordCase& c : cases)
        {
            LocalCapabilities caps;
            GraphicsCapsGL gl;
            GLDriverDescription driver = LegacyDriver("Mesa", "llvmpipe", c.version, c.extensions.c_str(), 256);
            driver.compressedFormats = c.compressedFormats;
            FillGLGraphicsCaps(driver, caps, gl);
            // Names the version and extensions of the case in any failure below, since all cases
            // share the same lines.
            SCOPED_TRACE(std::string(c.version) + ": " + c.extensions);
            EXPECT_TRUE(caps.hasDepthRenderTextures);
            EXPECT_EQ(caps.hasNativeShadowMap, c.shadowMaps);
            EXPECT_EQ(caps.hasShadowMapRenderTextures, c.shadowMaps);
            EXPECT_EQ(caps.hasSRGBReadWrite, c.sRGB);
            EXPECT_EQ(gl.hasSRGBReadWrite, c.sRGB);
            EXPECT_EQ(caps.hasMipMappedRenderTextures, c.mipMaps);
            EXPECT_EQ(caps.hasDXTSupport, c.dxt);
            EXPECT_EQ(caps.hasS3TCCompression, c.dxt);
        }
    }
    // With the workarounds disabled (any case of "yes") the SiS version and the Intel losses stay.
    setenv("QORVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "YeS", 1);
    {
        LocalCapabilities caps;
        GraphicsCapsGL gl;
        FillGLGraphicsCaps(LegacyDriver("SiS", "SiS 630/730", "2.1.0", "", 64), caps, gl);
        EXPECT_EQ(gl.glVersion, 21);
        // Fills the same two records a second time, so the Intel results must replace what the SiS
        // driver left in them.
        FillGLGraphicsCaps(LegacyDriver("Intel", "Intel 965/963", "2.0.0", kLegacyFullExtensions, 8), caps, gl);
        EXPECT_TRUE(caps.hasRenderToTexture);
        // Unlike the Intel block above, the 16 draw buffers now give the full 8 targets.
        EXPECT_EQ(caps.maxMRTs, 8);
        EXPECT_FALSE(gl.useDummyColorForDepthOnly);
        EXPECT_EQ(caps.videoMemoryMB, 8.0f) << "no workaround raises it";
    }
    // The variable belongs to the whole process and would otherwise reach tests that run later.
    unsetenv("QORVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    // Names are matched as whole words: one at the end of the list is found, while a longer name
    // that merely begins with the wanted one is not.
    EXPECT_TRUE(HasGLExtension("GL_A GL_B_c", "GL_B_c"));
    EXPECT_FALSE(HasGLExtension("GL_ARB_texture_float_x", "GL_ARB_texture_float"));
}

TEST(GLLegacyCapsChild, WorkaroundMessages)
{
    // Run directly, the test is skipped; its purpose is the text it prints, which the parent
    // collects.
    if (getenv("QORVA_SCREEN_CHILD") == nullptr)
        GTEST_SKIP() << "runs as a child process of the parent test";
    LocalCapabilities caps;
    GraphicsCapsGL gl;
    // 16 MB lies under the 32 MB line and brings out the memory messages. The Intel driver below
    // has 64 MB and brings out the ones about render textures and shadows.
    FillGLGraphicsCaps(LegacyDriver("SiS", "SiS 630/730", "2.1.0", "", 16), caps, gl);
    FillGLGraphicsCaps(LegacyDriver("Intel", "Intel 965/963", "2.0.0", kLegacyFullExtensions, 64), caps, gl);
}

TEST(GLLegacyCaps, WorkaroundMessages)
{
    // The same child runs twice, first with the workarounds in force and then with them disabled.
    std::string output = RunScreenChild("GLLegacyCapsChild.WorkaroundMessages", "-QORVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // The last text shows that the log keeps the version as the driver gave it, 2.1.0, even though
    // the rules go on to treat it as 1.1.
    for (const char* line : {"GL: Wrong GL version reported, treating as GL 1.1\n", "GL: Detected 16 MB VRAM\n",
                             "GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n",
                             "GL: Disabling render to texture on Intel card (buggy)\n",
                             "GL: disabling shadows on Intel 9xx (buggy)\n", "OpenGL:\n    Version:  2.1.0\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    output = RunScreenChild("GLLegacyCapsChild.WorkaroundMessages", "QORVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS=yes");
    EXPECT_NE(output.find("GL: disabling graphics workarounds\n"), std::string::npos) << output;
    // The absence of a line proves something only together with the check above, which shows that
    // the child got as far as the workarounds.
    EXPECT_EQ(output.find("GL: Disabling render to texture"), std::string::npos) << output;
}

TEST(GLLegacyCaps, ProgramTextsAndDebugLines)
{
    // The defines go behind the version line when there is one and to the very top when there is
    // none. The precision words come first, then the define of the stage.
    EXPECT_EQ(AssembleGLSLStageSource("#version 120\nvoid main(){}\n", "#define VERTEX\n"),
              "#version 120\n#define highp\n#define mediump\n#define lowp\n#define VERTEX\nvoid main(){}\n");
    EXPECT_EQ(AssembleGLSLStageSource("void main(){}\n", "#define FRAGMENT\n"),
              "#define highp\n#define mediump\n#define lowp\n#define FRAGMENT\nvoid main(){}\n");
    EXPECT_EQ(FormatGLDebugMessage(GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_ERROR_ARB, 7, GL_DEBUG_SEVERITY_HIGH_ARB, "bad"),
              "GLDebug: OpenGL: error(high) 7: bad\n");
    // Source, type and severity values that are not known leave their places empty, but the
    // punctuation stays.
    EXPECT_EQ(FormatGLDebugMessage(0, 0, 1, 0, "x"), "GLDebug: : () 1: x\n");
}

TEST(GLLegacyChild, DrawsLikePlainGL)
{
    if (getenv("QORVA_SCREEN_CHILD") == nullptr)
        GTEST_SKIP() << "runs as a child process of the parent test";
    InitializeFastPropertyNames();
    // Through the selection's entry for device type 0, as the player makes it.
    GfxDevice* created = CreateGfxDeviceOfType(kGfxRendererOpenGL, false);
    ASSERT_NE(created, nullptr);
    GfxDeviceGL& device = *static_cast<GfxDeviceGL*>(created);
    EXPECT_EQ(device.GetRenderer(), kGfxRendererOpenGL);
    EXPECT_GE(GetGraphicsCapsGL().glVersion, 30);
    EXPECT_TRUE(GLEW_VERSION_2_0);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Both sides use GL_QUADS and the fixed-function matrices, and the plain side glBegin as well;
    // a core context has none of these.
    EXPECT_EQ(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0) << "a compatibility context";

    // An off-screen target for both sides.
    GLuint framebuffer = 0, color = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kQuadSize, kQuadSize);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kQuadSize, kQuadSize);
    // Stays bound until the end of the test. Neither drawing helper binds a frame buffer, so both
    // draw into this one and ReadTarget reads from it.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    const TextureID texture = 4601;
    device.UploadTexture2D(texture, kTexDim2D, kQuadTexels, sizeof(kQuadTexels), 2, 2, kTexFormatRGBA32, 1, 0,
                           0, 0);
    // Without a program the test has to say which channel feeds which slot: positions to slot 0,
    // texture coordinates to slot 4. These are the slots the program's own assignments are checked
    // for further down.
    ChannelAssigns fixed;
    fixed.Bind(kShaderChannelVertex, 0);
    fixed.Bind(kShaderChannelTexCoord0, 4);
    const std::vector<uint8_t> fixedDrawn = DrawQuadWithDevice(device, nullptr, texture, fixed);
    // Drawn into the same target; its clear removes the device's picture, which has been copied
    // out by then.
    const std::vector<uint8_t> fixedExpected = DrawQuadWithPlainGL(0);
    EXPECT_LE(LargestDifference(fixedDrawn, fixedExpected), 1);
    // Pixel (4, 16) starts at byte (16 * 32 + 4) * 4 = 2064. The quad begins near x = 3.2 and its
    // middle lies near y = 18.4, so the pixel is inside the first texel.
    EXPECT_EQ(fixedDrawn[(16 * kQuadSize + 4) * 4 + 0], 255) << "the red texel reached the lower left";

    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(1, reinterpret_cast<const uint8_t*>(kTwoStageProgram),
                                                  uint32_t(std::strlen(kTwoStageProgram)), output);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(output.channelAssigns, nullptr);
    EXPECT_EQ(output.channelAssigns->slots[0], kShaderChannelVertex);
    EXPECT_EQ(output.channelAssigns->slots[4], kShaderChannelTexCoord0);
    // _MainTex is the only sampler in the source.
    ASSERT_EQ(output.params->GetTextureParams().size(), 1u);
    const std::vector<uint8_t> programDrawn = DrawQuadWithDevice(device, program, texture, *output.channelAssigns);
    const GLuint plain = BuildPlainProgram();
    ASSERT_NE(plain, 0u);
    const std::vector<uint8_t> programExpected = DrawQuadWithPlainGL(plain);
    EXPECT_LE(LargestDifference(programDrawn, programExpected), 1);
    // Guards against a false match, in which the program is ignored on both sides and fixed
    // function draws twice.
    EXPECT_NE(programDrawn, fixedDrawn) << "the program swizzles the colours";
    device.DestroyGpuProgram(program);

    // The debug callback prints the driver's messages.
    glDebugMessageInsertARB(GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_OTHER_ARB, 46, GL_DEBUG_SEVERITY_LOW_ARB, -1,
                            "legacy device debug check");
    device.DeleteTexture(texture);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // Comes last, since the GL calls above still need the device's context.
    QORVA_DELETE(created, kMemGfxDevice);
}

namespace
{
// The view-projection as a loose uniform, each quad white.
const char kCameraMatrixProgram[] =
    "#version 120\n"
    "#ifdef VERTEX\n"
    "uniform mat4 qorva_MatrixVP;\n"
    "uniform mat4 qorva_ObjectToWorld;\n"
    "void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * gl_Vertex); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "void main() { gl_FragColor = vec4(1.0); }\n"
    "#endif\n";
}  // namespace

// A program bound with a camera's matrices, then the view and the projection changed (as GL.LoadOrtho,
// GL.LoadProjectionMatrix and GL.LoadIdentity do after Material.SetPass) and immediate-mode quads
// drawn without binding it again: each quad covers the pixels its matrices put it on.
TEST(GLLegacyChild, CameraMatricesSetAfterTheProgramReachTheDraw)
{
    // Holds the program bound while the matrices change under it. The picture shows whether each
    // draw used the matrices in force at that moment or those from the time of binding.
    if (getenv("QORVA_SCREEN_CHILD") == nullptr)
        GTEST_SKIP() << "runs as a child process of the parent test";
    InitializeFastPropertyNames();
    GfxDevice* created = CreateGfxDeviceOfType(kGfxRendererOpenGL, false);
    ASSERT_NE(created, nullptr);
    GfxDeviceGL& device = *static_cast<GfxDeviceGL*>(created);
    GLuint framebuffer = 0, color = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kQuadSize, kQuadSize);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // There is no depth attachment, and without one the depth test cannot reject a pixel.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(1, reinterpret_cast<const uint8_t*>(kCameraMatrixProgram),
                                                  uint32_t(std::strlen(kCameraMatrixProgram)), output);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(output.channelAssigns, nullptr);
    device.SetViewport(RectInt(0, 0, kQuadSize, kQuadSize));
    // Black, because wrongPixels expects 0 wherever no quad lies.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GfxDepthState noDepth;
    noDepth.depthFunc = 0;
    device.SetDepthState(device.CreateDepthState(noDepth));
    GfxRasterState noCull;
    noCull.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCull));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    // The camera's matrices when the program's values are applied: they put the quads off the target.
    Matrix4x4f camera;
    camera.SetOrtho(-100.0f, 100.0f, -100.0f, 100.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(camera);
    // Under these matrices 200 units span 32 pixels. If they stayed in force, the first quad would
    // shrink to 0.25 * 32 / 200 = 0.04 pixel near x = 25.6, and its proper place would remain
    // black.
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity).SetTranslate(Vector3f(60.0f, 60.0f, 0.0f)));
    ShaderPropertySheet properties;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    parameters[kShaderVertex] = output.params;
    device.SetShadersMainThread(programs, parameters, properties, nullptr);
    // The corners run clockwise from the lower left. Culling is off, so the winding does not
    // matter.
    auto quad = [&](float l, float b, float r, float t) {
        device.ImmediateBegin(kPrimitiveQuads, output.channelAssigns);
        device.ImmediateVertex(l, b, 0);
        device.ImmediateVertex(l, t, 0);
        device.ImmediateVertex(r, t, 0);
        device.ImmediateVertex(r, b, 0);
        device.ImmediateEnd();
    };
    // An orthographic load of the unit square: pixels 4 .. 12 both ways.
    Matrix4x4f unit, pixels;
    // One unit spans the 32 pixels, so 0.125 * 32 = 4 and 0.375 * 32 = 12. The depth range from -1
    // to 100 keeps z = 0 inside.
    unit.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(unit);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    quad(0.125f, 0.125f, 0.375f, 0.375f);
    // The projection alone, one unit a pixel: x 20 .. 28, y 4 .. 12.
    pixels.SetOrtho(0.0f, float(kQuadSize), 0.0f, float(kQuadSize), -1.0f, 100.0f);
    device.SetProjectionMatrix(pixels);
    // The only step that sets no view matrix after the projection, so the combined matrix is
    // brought up to date by an explicit call.
    device.UpdateViewProjectionMatrix();
    quad(20, 4, 28, 12);
    // The view alone, moved by (4, 16): x 4 .. 12, y 20 .. 28.
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity).SetTranslate(Vector3f(4.0f, 16.0f, 0.0f)));
    // The view adds (4, 16), so x 0 .. 8 becomes 4 .. 12 and y 4 .. 12 becomes 20 .. 28. The
    // projection is still the one of one unit a pixel.
    quad(0, 4, 8, 12);
    auto wrongPixels = [](const std::vector<std::array<int, 4>>& rectangles) {
        // Compares the whole target with white rectangles given as left, bottom, right, top. The
        // right and top edges are exclusive, so 4 .. 12 covers the pixels 4 to 11. Rows come
        // bottom first, as the quads are given, and need no flip.
        const std::vector<uint8_t> drawn = ReadTarget();
        int wrong = 0;
        for (int y = 0; y < kQuadSize; ++y)
            for (int x = 0; x < kQuadSize; ++x)
            {
                bool covered = false;
                for (const auto& r : rectangles)
                    covered = covered || (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]);
                const uint8_t* p = &drawn[size_t(y * kQuadSize + x) * 4];
                const int want = covered ? 255 : 0;
                // Adds 1 for a pixel if red, green or blue is off by more than 1. Alpha is not
                // looked at.
                wrong += std::abs(p[0] - want) > 1 || std::abs(p[1] - want) > 1 || std::abs(p[2] - want) > 1;
            }
        return wrong;
    };
    // Three rectangles of 8 x 8, so 192 pixels must be white and the other 832 black.
    const int wrong = wrongPixels({{4, 4, 12, 12}, {20, 4, 28, 12}, {4, 20, 12, 28}});
    std::printf("LEGACYCAMERA wrong=%d\n", wrong);
    EXPECT_EQ(wrong, 0);

    // With the per-parameter value cache (AMD's drivers): the upload before the draw is what the
    // cache compares the next pass's values with. A camera of two units a pixel moved by (-32, 0),
    // the pass, an orthographic load and a quad at pixels 20 .. 28 x 4 .. 12; then the camera's
    // matrices again and the pass again: its view-projection equals the first pass's but not what
    // GL holds, and the quad at (40, 40) .. (56, 56) lands on pixels 4 .. 12 x 20 .. 28.
    GraphicsCapsGL& caps = GetGraphicsCapsGL();
    // The flag lives in a shared record and is put back after the second round.
    const bool uploadAlways = caps.uploadParametersAlways;
    caps.uploadParametersAlways = false;
    // Removes the three quads of the first round, as only the two new ones are expected
    // afterwards.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    Matrix4x4f halfPixels;
    halfPixels.SetOrtho(0.0f, 64.0f, 0.0f, 64.0f, -1.0f, 100.0f);
    // Moves x by -32 units, and two units make a pixel. The quad at x 40 .. 56 therefore goes to 8
    // .. 24 units, pixels 4 .. 12; y is not moved and gives 20 .. 28.
    const Matrix4x4f moved = Matrix4x4f(Matrix4x4f::kIdentity).SetTranslate(Vector3f(-32.0f, 0.0f, 0.0f));
    device.SetProjectionMatrix(halfPixels);
    device.SetViewMatrix(moved);
    device.SetShadersMainThread(programs, parameters, properties, nullptr);
    device.SetProjectionMatrix(unit);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    // 0.625 * 32 = 20 and 0.875 * 32 = 28. This draw makes the device upload the unit matrix
    // between the two passes.
    quad(0.625f, 0.125f, 0.875f, 0.375f);
    device.SetProjectionMatrix(halfPixels);
    device.SetViewMatrix(moved);
    // The critical step. A cache that still held the first pass's values would find them equal and
    // skip the upload. GL would keep the unit matrix, the quad at 40 .. 56 would fall outside the
    // target, and its 64 pixels would be counted as wrong.
    device.SetShadersMainThread(programs, parameters, properties, nullptr);
    quad(40, 40, 56, 56);
    const int cachedWrong = wrongPixels({{20, 4, 28, 12}, {4, 20, 12, 28}});
    caps.uploadParametersAlways = uploadAlways;
    std::printf("LEGACYCAMERA cached wrong=%d\n", cachedWrong);
    EXPECT_EQ(cachedWrong, 0);
    // The program is taken off the device before it is destroyed.
    programs[kShaderVertex] = nullptr;
    device.SetShadersThreadable(programs, nullptr, nullptr);
    device.DestroyGpuProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &color);
    QORVA_DELETE(created, kMemGfxDevice);
}

TEST(GLLegacyDevice, CameraMatricesSetAfterTheProgramReachTheDraw)
{
    const std::string output = RunScreenChild("GLLegacyChild.CameraMatricesSetAfterTheProgramReachTheDraw", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // The two printed counts show that the child reached both rounds, with and without the cache.
    EXPECT_NE(output.find("LEGACYCAMERA wrong=0"), std::string::npos) << output;
    EXPECT_NE(output.find("LEGACYCAMERA cached wrong=0"), std::string::npos) << output;
}

TEST(GLLegacyDevice, DrawsLikePlainGLOnACompatibilityContext)
{
    const std::string output = RunScreenChild("GLLegacyChild.DrawsLikePlainGL", "-DISPLAY LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // The line can appear only if the device installed its debug callback, as the child prints no
    // such text itself.
    EXPECT_NE(output.find("GLDebug: Application: message(low) 46: legacy device debug check\n"), std::string::npos) << output;
    EXPECT_NE(output.find("OpenGL:\n    Version:  4.5 (Compatibility Profile) Mesa"), std::string::npos) << output;
}

namespace
{
// Where a colour covers the screen of the X server: its bounding box and pixel count.
struct ColourArea
{
    // The box starts inside out, so the first matching pixel sets all four sides. Right and bottom
    // are one past the last pixel. If nothing matches, count is 0 and the box keeps these values.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0;
};

// Looks at the screen from outside GL, over an X connection of its own, so it sees what was really
// presented and not what a back buffer holds. Without a display it returns an empty area.
ColourArea ScreenAreaOf(unsigned long rgb)
{
    ColourArea area;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return area;
    Window root = DefaultRootWindow(d);
    XWindowAttributes attributes;
    XGetWindowAttributes(d, root, &attributes);
    // The image of the root window includes the windows shown on it. Null on failure, which the
    // loop condition and the cleanup both allow for.
    XImage* image = XGetImage(d, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    for (int y = 0; image != nullptr && y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            // Keeps the 24 colour bits and ignores anything above them.
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != rgb)
                continue;
            area.left = std::min(area.left, x);
            area.top = std::min(area.top, y);
            area.right = std::max(area.right, x + 1);
            area.bottom = std::max(area.bottom, y + 1);
            area.count++;
        }
    if (image != nullptr)
        XDestroyImage(image);
    XCloseDisplay(d);
    return area;
}

LRESULT LegacyDisplayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

// A script activates the second monitor: the legacy device opens a popup window with a context of
// its own there, draws into it when that display is active and presents it with the main window.
TEST(GLLegacyChild, SecondaryDisplayWindows)
{
    SCREEN_CHILD_ONLY();
    SetTwoRandRMonitors();
    // The monitors are set up first and the table is emptied, so that the enumeration finds both.
    // The device comes later and makes its records from the count.
    ResetDisplayTableForTests();
    ASSERT_EQ(EnumerateDisplays(), 2);
    InitializeFastPropertyNames();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = LegacyDisplayWindowProc;
    wc.lpszClassName = u"QorvaWndClass";
    RegisterClassExW(&wc);

    GfxDevice* created = CreateGfxDeviceOfType(kGfxRendererOpenGL, false);
    ASSERT_NE(created, nullptr);
    GfxDeviceGL& device = *static_cast<GfxDeviceGL*>(created);
    EXPECT_EQ(device.GetDisplayRecords().size(), 2u) << "one zeroed record per display";
    // The main window on the primary monitor (screen (0, 0) is X (1280, 0)).
    HWND main = CreateWindowExW(0, u"QorvaWndClass", u"Main", WS_POPUP | WS_VISIBLE, 100, 100, 320, 240, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    int samples = 0;
    GraphicsContext* mainContext = SetupWindowGLContext(main, 320, 240, 1, &samples);
    ASSERT_NE(mainContext, nullptr);
    // The main context is active before a second display is opened, so the test can check that
    // opening one hands it back.
    device.SetActiveContext(mainContext);

    EXPECT_FALSE(device.ActivateDisplay(0)) << "the main display has the main window";
    EXPECT_FALSE(device.ActivateDisplay(2)) << "no such display";
    ASSERT_TRUE(device.ActivateDisplay(1));
    EXPECT_FALSE(device.ActivateDisplay(1)) << "already open";
    HWND second = GetDisplayInfo(1)->window;
    ASSERT_NE(second, nullptr);
    WCHAR title[64] = {};
    GetWindowTextW(second, title, 64);
    EXPECT_EQ(std::u16string(title), u"Qorva Secondary Display");
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(second, &rect));
    // Window coordinates start at the primary monitor, which begins at X position 1280. The second
    // monitor lies to its left, so X position 0 is -1280 here.
    EXPECT_EQ(rect.left, -1280);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, 1280);
    EXPECT_EQ(rect.bottom - rect.top, 1024);
    EXPECT_EQ(GetCurrentGLContextHandle(), mainContext->context) << "the device still draws into the main window";

    // One frame: display 0 green, display 1 red, then presented.
    device.SetViewport(RectInt(0, 0, 320, 240));
    // Goes to the main window, because no other display is active yet.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    // Switches both the context and the viewport: the clear below fills the whole 1280 x 1024
    // window, not the 320 x 240 set for the main one.
    ASSERT_TRUE(device.SetActiveDisplay(1));
    EXPECT_EQ(device.GetViewport().width, 1280);
    EXPECT_EQ(device.GetViewport().height, 1024);
    EXPECT_EQ(GetCurrentGLContextHandle(), device.GetDisplayRecords()[1].context->context);
    device.Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    EXPECT_FALSE(device.SetActiveDisplay(0)) << "the main display has no record context";
    // Has to present both windows, as both colours are searched for on the screen below.
    device.PresentFrame();
    EXPECT_EQ(GetCurrentGLContextHandle(), mainContext->context) << "presenting returns to the main context";
    // The screen is read over another connection, which does not wait for this context, so the
    // drawing is finished first.
    glFinish();

    const ColourArea red = ScreenAreaOf(0xFF0000);
    EXPECT_EQ(red.left, 0);
    EXPECT_EQ(red.top, 0);
    EXPECT_EQ(red.right, 1280);
    EXPECT_EQ(red.bottom, 1024);
    // A full count of 1310720 pixels shows that the box has no holes and that nothing covers the
    // window.
    EXPECT_EQ(red.count, 1280L * 1024L);
    const ColourArea green = ScreenAreaOf(0x00FF00);
    // The main window stands at 100 on the primary monitor, so X position 1280 + 100 = 1380.
    EXPECT_EQ(green.left, 1380);
    EXPECT_EQ(green.top, 100);
    EXPECT_EQ(green.count, 320L * 240L);

    // Deleted while the main window still exists. The device closes the display window it opened
    // and clears its table entry; the main window is the test's own to destroy.
    QORVA_DELETE(created, kMemGfxDevice);
    EXPECT_FALSE(IsWindow(second)) << "the display windows go with the device";
    EXPECT_EQ(GetDisplayInfo(1)->window, nullptr);
    DestroyWindow(main);
}

TEST(GLLegacyDevice, SecondaryDisplayWindowsUnderXvfb)
{
    // Wide enough for the 1280 pixels of the left monitor and the main window beyond them. The
    // object lives to the end of the test, so the server outlasts the child. Unlike the other
    // device tests, this one hands the child a real display.
    XvfbServer server("3200x1200x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string output = RunScreenChild("GLLegacyChild.SecondaryDisplayWindows",
                                              "DISPLAY=" + server.DisplayName() + " LIBGL_ALWAYS_SOFTWARE=1");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
