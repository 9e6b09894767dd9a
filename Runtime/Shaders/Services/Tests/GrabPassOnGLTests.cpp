// Grab passes on the GL core device (llvmpipe, in child processes): a shader's first pass paints a
// gradient, its grab pass copies the back buffer into a temporary render texture, and its last pass
// draws a quad that reads the grab mirrored and inverted. The picture, made once with the grab
// applied at once (a named grab) and once through a render loop's prepared grab (an unnamed one),
// equals that of a plain GL program that draws the gradient, copies it with glCopyTexSubImage2D and
// draws the quad with the same GLSL.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Services/GrabPass.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderBuild.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Textures/TempBufferPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const int kGrabSize = 64;

const char kGradientGLSL[] = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(gl_FragCoord.x / 64.0, gl_FragCoord.y / 64.0, 0.25, 1.0); }
#endif
)";

// The sampler's name is filled in: "_Behind" or "_GrabTexture".
const char kMirrorGLSL[] = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform sampler2D GRABBED;
out vec4 fragColor;
void main()
{
    vec4 c = texture(GRABBED, vec2(1.0 - gl_FragCoord.x / 64.0, gl_FragCoord.y / 64.0));
    fragColor = vec4(1.0 - c.rgb, 1.0);
}
#endif
)";

std::string MirrorGLSL(const std::string& sampler)
{
    std::string text = kMirrorGLSL;
    for (size_t at = text.find("GRABBED"); at != std::string::npos; at = text.find("GRABBED", at))
        text.replace(at, 7, sampler);
    return text;
}

std::string PassText(const std::string& glsl)
{
    return "Pass {\n ZTest Always ZWrite Off Cull Off\n Program \"vp\" { SubProgram \"glcore \" { \"" + glsl +
           "\" } }\n Program \"fp\" { SubProgram \"glcore \" { } }\n}\n";
}

// Three passes: the gradient, the grab (named when a name is given) and the mirrored quad.
std::string GrabShaderText(const char* grabName)
{
    const std::string sampler = grabName != nullptr ? grabName : "_GrabTexture";
    const std::string grab = grabName != nullptr ? std::string("GrabPass { \"") + grabName + "\" }\n" : std::string("GrabPass { }\n");
    return "Shader \"Test/GrabOnGL\" {\nSubShader {\n" + PassText(kGradientGLSL) + grab + PassText(MirrorGLSL(sampler)) + "}\nFallback Off\n}\n";
}

const float kFullScreen[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
const float kQuad[18] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};

bool GrabOnGLCamera(GrabPassCamera& out)
{
    out.cameraRect = RectInt(0, 0, kGrabSize, kGrabSize);
    out.renderRect = out.cameraRect;
    out.hdr = false;
    return true;
}

// The picture of the plain GL program: the same GLSL texts, one stage each.
std::vector<uint8_t> PlainGrabPicture(const std::string& sampler)
{
    auto stage = [](const std::string& text, const char* define) {
        const size_t line = text.find('\n') + 1;
        return text.substr(0, line) + "#define " + define + "\n" + text.substr(line);
    };
    const std::string mirror = MirrorGLSL(sampler);
    ReferenceTarget target(kGrabSize, kGrabSize);
    const GLuint gradient = BuildReferenceProgram(stage(kGradientGLSL, "VERTEX").c_str(), stage(kGradientGLSL, "FRAGMENT").c_str());
    const GLuint mirrored = BuildReferenceProgram(stage(mirror, "VERTEX").c_str(), stage(mirror, "FRAGMENT").c_str());
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    auto draw = [&](GLuint program, GLuint buffer, const float* vertices, size_t bytes, int count) {
        glUseProgram(program);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes, vertices, GL_STATIC_DRAW);
        const GLint position = glGetAttribLocation(program, "in_POSITION0");
        glEnableVertexAttribArray((GLuint)position);
        glVertexAttribPointer((GLuint)position, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glDrawArrays(GL_TRIANGLES, 0, count);
    };
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw(gradient, buffers[0], kFullScreen, sizeof(kFullScreen), 3);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kGrabSize, kGrabSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kGrabSize, kGrabSize);
    glUseProgram(mirrored);
    glUniform1i(glGetUniformLocation(mirrored, sampler.c_str()), 0);
    draw(mirrored, buffers[1], kQuad, sizeof(kQuad), 6);
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kGrabSize, kGrabSize);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(gradient);
    glDeleteProgram(mirrored);
    return pixels;
}

// The same scene drawn through the shader layer on the device: pass application for the gradient,
// the grab pass (prepared through a cache when `prepared`), and the mirrored quad.
std::vector<uint8_t> DeviceGrabPicture(GfxDeviceGLES& device, Tinctor::RuntimeShader& shader, bool prepared)
{
    Tinctor::SubShader& sub = *shader.subShaders[0];
    EXPECT_EQ(sub.passCount, 3);
    Tinctor::Pass& gradient = *sub.passes[0];
    Tinctor::Pass& grab = *sub.passes[1];
    Tinctor::Pass& mirrored = *sub.passes[2];
    EXPECT_EQ(grab.kind, Tinctor::kPassGrab);

    GfxBuffer* buffers[2] = {device.CreateVertexBuffer(), device.CreateVertexBuffer()};
    device.UpdateBuffer(buffers[0], 0, 0, sizeof(kFullScreen), kFullScreen, 0);
    device.UpdateBuffer(buffers[1], 0, 0, sizeof(kQuad), kQuad, 0);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    auto draw = [&](const ChannelAssigns* channels, GfxBuffer* buffer, int count) {
        EXPECT_NE(channels, nullptr);
        if (channels == nullptr)
            return;
        const VertexStreamSource stream = {buffer, 12};
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, (uint32_t)count, 1};
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, *channels);
    };

    ShaderPropertySheet material;
    ShaderPassContext context;
    GrabPassCache cache;
    GrabPassCamera camera;
    GrabOnGLCamera(camera);
    if (prepared)
    {
        EXPECT_TRUE(cache.Prepare(grab, camera));
    }
    device.BeginFrame();
    device.SetViewport(RectInt(0, 0, kGrabSize, kGrabSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    draw(gradient.ApplyPass(0, &material, context), buffers[0], 3);
    EXPECT_EQ(grab.ApplyPass(0, &material, context, nullptr, prepared ? &cache : nullptr), nullptr);
    draw(mirrored.ApplyPass(0, &material, context), buffers[1], 6);
    std::vector<uint8_t> pixels((size_t)kGrabSize * kGrabSize * 4);
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, kGrabSize, kGrabSize, pixels.data()));
    device.EndFrame();
    device.PresentFrame();
    device.DeleteBuffer(buffers[0]);
    device.DeleteBuffer(buffers[1]);
    ReleaseGrabPassTextures();
    return pixels;
}
}  // namespace

TEST(GrabPassOnGLChild, GrabbedBackBufferMatchesPlainGL)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kGrabSize, kGrabSize);
    ASSERT_NE(window, nullptr);
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    CreateGlobalPassContext();
    InstallGrabPasses();
    SetGrabPassCurrentCameraFunction(GrabOnGLCamera);
    ASSERT_TRUE(GetGraphicsCapabilities().hasRenderToTexture);

    struct Case
    {
        const char* name;
        const char* grabName;
        bool prepared;
    };
    const Case cases[] = {
        {"named grab applied at once", "_Behind", false},
        {"unnamed grab prepared by a render loop", nullptr, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = GrabShaderText(c.grabName);
        TinctorErrorList errors;
        ShaderDependencyList dependencies;
        Tinctor::ParsedShader* parsed = nullptr;
        Tinctor::RuntimeShader* shader = Tinctor::ParseAndCreateRuntimeShader(text.c_str(), text.size(), dependencies, false, &parsed, errors,
                                                                              device->GetRenderer(), nullptr);
        delete parsed;
        ASSERT_NE(shader, nullptr) << errors.size();
        const std::vector<uint8_t> drawn = DeviceGrabPicture(*device, *shader, c.prepared);
        const std::vector<uint8_t> plain = PlainGrabPicture(c.grabName != nullptr ? c.grabName : "_GrabTexture");
        // The plain program changed the context behind the device's back.
        device->InvalidateState();
        size_t where = 0;
        EXPECT_LE(MaxChannelDifference(drawn, plain, &where), 1) << "first worst pixel " << where / 4;
        // The quad shows the gradient mirrored and inverted: its centre-left pixel reads the
        // grab's right side (red high, inverted to low), outside the quad the gradient is as drawn.
        const size_t inside = ((size_t)32 * kGrabSize + 20) * 4, outside = ((size_t)32 * kGrabSize + 2) * 4;
        EXPECT_LT(drawn[inside], 110);
        EXPECT_LT(drawn[outside], 20);
        EXPECT_GT(drawn[inside + 2], 180) << "blue 0.25 inverted";
        QORVA_DELETE(shader, kMemShader);
    }
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    SetGrabPassCurrentCameraFunction(nullptr);
    DestroyTempBufferPool();
    UninstallGrabPasses();
    DestroyGlobalPassContext();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GrabPassOnGL, GrabbedBackBufferMatchesPlainGL)
{
    const std::string output = RunGLESChild("GrabPassOnGLChild.GrabbedBackBufferMatchesPlainGL", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
