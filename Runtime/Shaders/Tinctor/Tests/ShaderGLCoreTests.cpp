// Shaders on the GL core device (Mesa's llvmpipe, EGL headless, each case in a child process): the
// device lists its shader platform, so a shader keeps its "glcore " sub-programs and drops the
// others; a text sub-program's GLSL becomes a linked GL program whose uniforms are reflected; the
// pass applied through the shader layer draws with it; GLSL that does not compile leaves the
// shader unsupported with the driver's log on the console.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "Math/Matrix4x4.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderBuild.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Tinctor/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace Tinctor;

namespace
{
const int kSize = 32;

// The form the demo's built-in shaders take: one GLSL text with a block per stage in the vertex
// program, an empty fragment program; a Direct3D sub-program beside it that this device drops.
const char* kColourShader = R"(Shader "Test/GLColour" {
Properties { _Color ("Colour", Color) = (1, 1, 1, 1) }
SubShader {
  Pass {
    ZTest Always Cull Off
    Program "vp" {
      SubProgram "d3d11 " { "not GLSL at all" }
      SubProgram "glcore " {
        "#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
"
      }
    }
    Program "fp" {
      SubProgram "d3d11 " { "not GLSL either" }
      SubProgram "glcore " { }
    }
  }
}
Fallback Off
}
)";

const char* kBrokenShader = R"(Shader "Test/GLBroken" {
SubShader {
  Pass {
    Program "vp" {
      SubProgram "glcore " {
        "#version 330
#ifdef VERTEX
void main() { gl_Position = undeclaredThing; }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
"
      }
    }
    Program "fp" { SubProgram "glcore " { } }
  }
}
Fallback Off
}
)";

// A shader whose first sub-shader the compiler rejects: its first vertex sub-program at load (it is
// created at once and dropped), its second only when a draw first selects it. The second
// sub-shader draws green; without it the first is all the shader has.
std::string SwitchingShaderText(bool withWorkingSecond)
{
    std::string text = R"(Shader "Test/GLSwitching" {
SubShader {
  Pass {
    ZTest Always Cull Off
    Program "vp" {
      SubProgram "glcore " {
        "#version 330
#ifdef VERTEX
void main() { gl_Position = rejectedAtLoad; }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
"
      }
      SubProgram "glcore " {
        Keywords { "SWITCH_LATER" }
        "#version 330
#ifdef VERTEX
void main() { gl_Position = rejectedAtFirstDraw; }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
"
      }
    }
    Program "fp" { SubProgram "glcore " { Keywords { "SWITCH_LATER" } } }
  }
}
)";
    if (withWorkingSecond)
        text += R"(SubShader {
  Pass {
    ZTest Always Cull Off
    Program "vp" {
      SubProgram "glcore " {
        "#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }
#endif
"
      }
    }
    Program "fp" { SubProgram "glcore " { } }
  }
}
)";
    return text + "Fallback Off\n}\n";
}

// The error shader of these cases: magenta, as GLSL the device compiles.
const char* kGLErrorShader = R"(Shader "Hidden/InternalErrorShader" {
SubShader {
  Pass {
    ZTest Always Cull Off
    Program "vp" {
      SubProgram "glcore " {
        "#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
"
      }
    }
    Program "fp" { SubProgram "glcore " { } }
  }
}
Fallback Off
}
)";

// Samples "_PatternTex", which the shader does not list as a property: a texture the pass finds
// in the material's sheet or, failing that, in the global pass context.
const char* kGlobalTextureShader = R"(Shader "Test/GLGlobalTexture" {
SubShader {
  Pass {
    ZTest Always Cull Off
    Program "vp" {
      SubProgram "glcore " {
        "#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
out vec2 uv;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); uv = in_POSITION0.xy * 0.5 + 0.5; }
#endif
#ifdef FRAGMENT
uniform sampler2D _PatternTex;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(_PatternTex, uv); }
#endif
"
      }
    }
    Program "fp" { SubProgram "glcore " { } }
  }
}
Fallback Off
}
)";

// A 4 x 4 RGBA pattern, every texel its own colour; the seed tells two patterns apart.
std::vector<uint8_t> MakePattern(int seed)
{
    std::vector<uint8_t> texels(4 * 4 * 4);
    for (int i = 0; i < 16; ++i)
    {
        texels[i * 4 + 0] = static_cast<uint8_t>((i * 16 + seed * 40) & 0xFF);
        texels[i * 4 + 1] = static_cast<uint8_t>((255 - i * 15 + seed * 90) & 0xFF);
        texels[i * 4 + 2] = static_cast<uint8_t>((i * 37 + seed * 20) & 0xFF);
        texels[i * 4 + 3] = 255;
    }
    return texels;
}

RuntimeShader* Build(const char* text, TinctorErrorList& errors)
{
    ShaderDependencyList dependencies;
    ParsedShader* parsed = nullptr;
    RuntimeShader* shader = ParseAndCreateRuntimeShader(text, std::strlen(text), dependencies, false, &parsed, errors,
                                                        GetRealGfxDevice()->GetRenderer(), nullptr);
    delete parsed;
    return shader;
}

// The GL device as the process's device, with a headless window of kSize x kSize.
struct GLDevice
{
    GLDevice()
    {
        TextureIdMap::Initialize();
        device = CreateTestDevice();
        if (device == nullptr)
            return;
        window = CreateTestWindowWithContext(*device, kSize, kSize);
        SetRealGfxDevice(device);
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
    }
    ~GLDevice()
    {
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        DestroyTestDevice(device);
        if (window)
            DestroyWindow(window);
    }
    GfxDeviceGLES* device = nullptr;
    HWND window = nullptr;
};

// Applies the pass through the shader layer and draws a triangle that covers the target; answers
// the centre pixel as RGBA.
std::vector<uint8_t> DrawCentre(GfxDeviceGLES& device, Pass& pass, const ShaderPropertySheet& material)
{
    const float vertices[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateBuffer(buffer, 0, 0, sizeof(vertices), vertices, 0);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const VertexStreamSource stream = {buffer, 12};

    device.BeginFrame();
    device.SetViewport(RectInt(0, 0, kSize, kSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    ShaderPassContext context;
    const ChannelAssigns* channels = pass.ApplyPass(0, &material, context, nullptr);
    std::vector<uint8_t> pixel(4);
    EXPECT_NE(channels, nullptr);
    if (channels != nullptr)
    {
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, *channels);
        EXPECT_TRUE(device.CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, pixel.data()));
    }
    device.EndFrame();
    device.PresentFrame();
    device.DeleteBuffer(buffer);
    return pixel;
}
// The program in use drawn over a triangle that covers the target (attribute 0, no depth test,
// culling or blending, over black); the target's pixels.
std::vector<uint8_t> DrawCoveringTriangle(GLuint framebuffer)
{
    const float vertices[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> pixels = ReadPixels(framebuffer, kSize, kSize);
    glDisableVertexAttribArray(0);
    glDeleteBuffers(1, &vbo);
    return pixels;
}

// The reference: a plain GL program with the same GLSL draws the same triangle sampling the
// pattern with nearest filtering and clamped edges.
std::vector<uint8_t> DrawPatternWithPlainGL(const std::vector<uint8_t>& pattern)
{
    ReferenceTarget target(kSize, kSize);
    const char* vertex = "#version 330\nin vec4 in_POSITION0;\nout vec2 uv;\n"
                         "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); uv = in_POSITION0.xy * 0.5 + 0.5; }\n";
    const char* fragment = "#version 330\nuniform sampler2D _PatternTex;\nin vec2 uv;\nout vec4 fragColor;\n"
                           "void main() { fragColor = texture(_PatternTex, uv); }\n";
    const GLuint program = BuildReferenceProgram(vertex, fragment);
    EXPECT_NE(program, 0u);
    glBindAttribLocation(program, 0, "in_POSITION0");
    glLinkProgram(program);
    glUseProgram(program);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glUniform1i(glGetUniformLocation(program, "_PatternTex"), 0);
    std::vector<uint8_t> pixels = DrawCoveringTriangle(target.framebuffer);
    glDeleteTextures(1, &texture);
    glUseProgram(0);
    glDeleteProgram(program);
    return pixels;
}
// The reference for a solid colour: a plain GL program that writes it over the same triangle.
std::vector<uint8_t> DrawSolidWithPlainGL(float r, float g, float b)
{
    ReferenceTarget target(kSize, kSize);
    const char* vertex = "#version 330\nin vec4 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n";
    const char* fragment = "#version 330\nuniform vec4 colour;\nout vec4 fragColor;\nvoid main() { fragColor = colour; }\n";
    const GLuint program = BuildReferenceProgram(vertex, fragment);
    EXPECT_NE(program, 0u);
    glBindAttribLocation(program, 0, "in_POSITION0");
    glLinkProgram(program);
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "colour"), r, g, b, 1.0f);
    std::vector<uint8_t> pixels = DrawCoveringTriangle(target.framebuffer);
    glUseProgram(0);
    glDeleteProgram(program);
    const size_t centre = (static_cast<size_t>(kSize / 2) * kSize + kSize / 2) * 4;
    return std::vector<uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4);
}

// Draws the shader's active sub-shader's first pass as the render loops do (the drawn shader's id
// goes with it), with the context's keywords; the centre pixel and the selected variants come back.
std::vector<uint8_t> DrawShaderCentre(GfxDeviceGLES& device, Shader& shader, const ShaderKeywordSet& keywords,
                                      GpuProgramVariant** selected)
{
    Tinctor::RuntimeShader* runtime = shader.GetRuntimeShader();
    EXPECT_NE(runtime, nullptr);
    if (runtime == nullptr || runtime->subShaders.empty())
        return {};
    Pass& pass = *runtime->subShaders[shader.GetActiveSubShaderIndex()]->passes[0];
    const float vertices[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateBuffer(buffer, 0, 0, sizeof(vertices), vertices, 0);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const VertexStreamSource stream = {buffer, 12};
    device.BeginFrame();
    device.SetViewport(RectInt(0, 0, kSize, kSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    ShaderPassContext context;
    context.keywords = keywords;
    static const ShaderPropertySheet kNoValues;
    const ChannelAssigns* channels = pass.ApplyPass(0, &kNoValues, context, selected, nullptr, shader.GetInstanceID());
    std::vector<uint8_t> pixel(4);
    EXPECT_NE(channels, nullptr);
    if (channels != nullptr)
    {
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, *channels);
        EXPECT_TRUE(device.CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, pixel.data()));
    }
    device.EndFrame();
    device.PresentFrame();
    device.DeleteBuffer(buffer);
    return pixel;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

int gCachesResets = 0;
size_t gRetiredAtReset = 0;
void NoteCachesReset()
{
    ++gCachesResets;
    gRetiredAtReset = GetRetiredVariantCount();
}
}  // namespace

// ---- children ----------------------------------------------------------------------------------------

TEST(TinctorGLCoreChild, TextSubProgramsBecomeLinkedProgramsThatDraw)
{
    GLES_CHILD_ONLY();
    GLDevice gl;
    ASSERT_NE(gl.device, nullptr);
    ASSERT_NE(gl.window, nullptr);

    // The device names its platform itself.
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    ASSERT_EQ(1, caps.shaderPlatformNameCount);
    EXPECT_STREQ("glcore ", caps.shaderPlatformNames[0]);

    TinctorErrorList errors;
    RuntimeShader* shader = Build(kColourShader, errors);
    ASSERT_NE(shader, nullptr) << errors.size();
    ASSERT_EQ(1u, shader->subShaders.size());
    Pass& pass = *shader->subShaders[0]->passes[0];
    EXPECT_TRUE(pass.IsSupported());

    // Only the "glcore " sub-programs were kept, as GLSL programs of the device.
    ShaderProgram* vertex = pass.programs[kShaderVertex];
    ShaderProgram* fragment = pass.programs[kShaderFragment];
    ASSERT_TRUE(vertex && fragment);
    ASSERT_EQ(1, vertex->GetVariantCount());
    ASSERT_EQ(1, fragment->GetVariantCount());
    GpuProgramVariant& vertexVariant = *vertex->GetVariant(0);
    GpuProgramVariant& fragmentVariant = *fragment->GetVariant(0);
    fragmentVariant.EnsureDeviceProgram();
    ASSERT_NE(vertexVariant.program, nullptr);
    ASSERT_NE(fragmentVariant.program, nullptr);
    EXPECT_TRUE(vertexVariant.program->IsSupported());
    EXPECT_TRUE(fragmentVariant.program->IsSupported());
    EXPECT_EQ(kGpuProgramTypeGLSL, vertexVariant.program->m_Value);
    const GLuint name = static_cast<GpuProgramGLES*>(vertexVariant.program)->GetProgram();
    ASSERT_NE(name, 0u);
    GLint linked = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    EXPECT_EQ(1, linked);
    // The empty fragment text makes no GL program: the vertex program holds both stages.
    EXPECT_EQ(0u, static_cast<GpuProgramGLES*>(fragmentVariant.program)->GetProgram());
    // The variant's parameters are the program's reflected uniforms; in_POSITION0 reads the vertex channel.
    ASSERT_NE(vertexVariant.parameters, nullptr);
    bool hasColour = false;
    for (const GpuProgramValueParameter& p : vertexVariant.parameters->GetValueParams())
        hasColour |= p.nameId == FastPropertyName("_Color").index && p.columns == 4;
    EXPECT_TRUE(hasColour);
    EXPECT_EQ(kShaderChannelVertex, vertexVariant.channelAssigns.slots[0]);

    // Drawn through the pass: the material's colour, then the shader's default.
    ShaderPropertySheet material;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    material.SetVector(FastPropertyName("_Color").index, colour);
    std::vector<uint8_t> pixel = DrawCentre(*gl.device, pass, material);
    std::printf("PIXEL %d,%d,%d,%d\n", pixel[0], pixel[1], pixel[2], pixel[3]);
    EXPECT_NEAR(64, pixel[0], 1);
    EXPECT_NEAR(128, pixel[1], 1);
    EXPECT_NEAR(191, pixel[2], 1);
    pixel = DrawCentre(*gl.device, pass, *shader->defaultProperties);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(255, pixel[1]);
    EXPECT_EQ(255, pixel[2]);
    QORVA_DELETE(shader, kMemShader);
}

TEST(TinctorGLCoreChild, GLSLThatDoesNotCompileLeavesTheShaderUnsupported)
{
    GLES_CHILD_ONLY();
    GLDevice gl;
    ASSERT_NE(gl.device, nullptr);
    ConsoleCapture console;
    TinctorErrorList errors;
    RuntimeShader* shader = Build(kBrokenShader, errors);
    // The failed variant is dropped, the pass with it, and the shader has nothing left to run.
    EXPECT_EQ(shader, nullptr);
    if (shader)
        QORVA_DELETE(shader, kMemShader);
    const std::string out = console.Finish();
    EXPECT_NE(out.find("-------- Shader compilation failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("undeclaredThing"), std::string::npos) << out;
    EXPECT_NE(out.find("-------- failed compiling:\nvertex shader\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Note: Creation of internal variant of shader 'Test/GLBroken' failed.\n"), std::string::npos) << out;
}

// A variant the compiler rejects at its first draw: that draw uses the error shader and queues the
// shader; the main thread's processing strips the broken sub-shader, so the next draw (the next
// camera) draws the second; with no second sub-shader the shader goes to the error runtime shader.
// The rejection is logged once however many frames draw; the removed variant stays alive (its
// device program with it) until the material caches have been reset.
TEST(TinctorGLCoreChild, ARejectedVariantSwitchesTheShaderOnce)
{
    GLES_CHILD_ONLY();
    GLDevice gl;
    ASSERT_NE(gl.device, nullptr);
    ScopedObject<Shader> error;
    ASSERT_TRUE(SetTestScript(*error, kGLErrorShader));
    UseAsInternalErrorShader(error.get());
    Pass* errorPass = error->GetRuntimeShader()->subShaders[0]->passes[0];
    SetMaterialsCachedPassesReset(NoteCachesReset);
    ShaderKeywordSet keywords;
    keywords.Enable(GetOrCreateShaderKeyword("SWITCH_LATER"));

    // The plain GL references are drawn after the device is done with its frames (they bind
    // framebuffers of their own).
    std::vector<uint8_t> magenta, green;
    struct Check
    {
        std::string what;
        std::vector<uint8_t> pixel;
        bool green;
    };
    std::vector<Check> pictures;
    for (bool second : {true, false})
    {
        SCOPED_TRACE(second ? "with a working second sub-shader" : "with nothing left");
        // What happens under the console capture is checked after it (its failures would be lost).
        struct Seen
        {
            size_t subShadersAtLoad = 0;
            std::vector<uint8_t> failing, sameFrame;
            GpuProgramVariant* failingVertex = nullptr;
            size_t retiredAfterDraw = 0, retiredAfterProcessing = 0;
            int resetsAfterProcessing = 0;
            size_t retiredAtReset = 0;
            bool ownAfter = false, onDefault = false;
            size_t subShadersAfter = 0;
            std::vector<std::vector<uint8_t>> later;
            int resetsAtEnd = 0;
        } seen;
        ConsoleCapture console;
        {
            ScopedObject<Shader> shader;
            SetTestScript(*shader, SwitchingShaderText(second));
            seen.subShadersAtLoad = shader->GetRuntimeShader() ? shader->GetRuntimeShader()->subShaders.size() : 0;
            gCachesResets = 0;  // the new text reset them once already
            GpuProgramVariant* selected[kShaderTypeCount] = {};
            if (seen.subShadersAtLoad > 0)
            {
                seen.failing = DrawShaderCentre(*gl.device, *shader, keywords, selected);
                seen.failingVertex = selected[kShaderVertex];
                seen.retiredAfterDraw = GetRetiredVariantCount();
                // Later draws of the frame (before the main thread's processing) compile nothing again.
                seen.sameFrame = DrawShaderCentre(*gl.device, *shader, keywords, selected);
                ProcessPendingShaderFailures();
                seen.resetsAfterProcessing = gCachesResets;
                seen.retiredAtReset = gRetiredAtReset;
                seen.retiredAfterProcessing = GetRetiredVariantCount();
                seen.ownAfter = shader->HasOwnTinctorShader();
                seen.onDefault = shader->GetRuntimeShader() == GetDefaultRuntimeShader();
                seen.subShadersAfter = shader->GetRuntimeShader() ? shader->GetRuntimeShader()->subShaders.size() : 0;
                for (int frame = 0; frame < 3; ++frame)
                    seen.later.push_back(DrawShaderCentre(*gl.device, *shader, keywords, selected));
                ProcessPendingShaderFailures();
                seen.resetsAtEnd = gCachesResets;
            }
        }
        const std::string out = console.Finish();
        ASSERT_EQ(seen.subShadersAtLoad, second ? 2u : 1u) << "the broken sub-shader loads\n" << out;
        pictures.push_back({"the failing draw uses the error shader", seen.failing, false});
        EXPECT_EQ(seen.failingVertex, errorPass->programs[kShaderVertex]->GetVariant(0));
        EXPECT_EQ(seen.retiredAfterDraw, 2u) << "the rejected variant and its fragment partner are retired, not freed";
        pictures.push_back({"a later draw of the same frame", seen.sameFrame, false});
        EXPECT_EQ(seen.resetsAfterProcessing, 1);
        EXPECT_EQ(seen.retiredAtReset, 2u) << "caches are reset before the retired variants go";
        EXPECT_EQ(seen.retiredAfterProcessing, 0u);
        if (second)
        {
            EXPECT_TRUE(seen.ownAfter);
            EXPECT_EQ(seen.subShadersAfter, 1u) << "the broken sub-shader is stripped";
        }
        else
        {
            EXPECT_FALSE(seen.ownAfter);
            EXPECT_TRUE(seen.onDefault) << "nothing left: the error runtime shader";
        }
        for (const std::vector<uint8_t>& pixel : seen.later)
            pictures.push_back({second ? "after processing: the second sub-shader" : "after processing: the error runtime shader",
                                pixel, second});
        EXPECT_EQ(seen.resetsAtEnd, 1) << "nothing more to process";
        EXPECT_EQ(CountOf(out, "`rejectedAtLoad' undeclared"), 1u) << out;
        EXPECT_EQ(CountOf(out, "`rejectedAtFirstDraw' undeclared"), 1u) << "the draw-time rejection is logged once\n" << out;
    }
    SetMaterialsCachedPassesReset(nullptr);
    CleanupDefaultRuntimeShader();
    magenta = DrawSolidWithPlainGL(1, 0, 1);
    green = DrawSolidWithPlainGL(0, 1, 0);
    EXPECT_EQ(pictures.size(), 2u * 5u);
    for (const Check& check : pictures)
        EXPECT_EQ(check.pixel, check.green ? green : magenta) << check.what;
}

// A texture that only the global pass context holds reaches the GL core device through the shader
// layer, directly and through the device client (on this thread, or with the device on the
// worker thread): the pass binds it, not the default texture. GLES_CLIENT picks the path
// ("direct", "client" or "threaded"). The material's own texture of the same name wins over the
// global one, and a changed global texture is the one the next pass binds.
TEST(TinctorGLCoreChild, GlobalTexturesReachTheDeviceThroughEveryPath)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* real = CreateTestDevice();
    ASSERT_NE(real, nullptr);
    HWND window = CreateTestWindowWithContext(*real, kSize, kSize);
    ASSERT_NE(window, nullptr);
    const std::vector<uint8_t> patterns[2] = {MakePattern(0), MakePattern(1)};
    // The plain program draws first, on this thread, before a worker thread may take the context.
    const std::vector<uint8_t> expected[2] = {DrawPatternWithPlainGL(patterns[0]), DrawPatternWithPlainGL(patterns[1])};
    ASSERT_GT(MaxChannelDifference(expected[0], expected[1]), 8) << "the two patterns must differ";
    real->InvalidateState();

    const std::string mode = getenv("GLES_CLIENT") != nullptr ? getenv("GLES_CLIENT") : "direct";
    GfxDevice* device = real;
    if (mode != "direct")
    {
        device = CreateClientGfxDeviceWithRealDevice(real, mode == "threaded" ? kGfxCreateThreaded : 0);
        ASSERT_NE(device, nullptr);
    }
    // A client's worker names the real device (and its thread) itself.
    if (device == real)
        SetRealGfxDevice(real);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);

    TinctorErrorList errors;
    RuntimeShader* shader = Build(kGlobalTextureShader, errors);
    ASSERT_NE(shader, nullptr) << errors.size();
    Pass& pass = *shader->subShaders[0]->passes[0];
    const TextureID ids[2] = {TextureID(200), TextureID(201)};
    for (int i = 0; i < 2; ++i)
    {
        device->UploadTexture2D(ids[i], kTexDim2D, patterns[i].data(), static_cast<int>(patterns[i].size()), 4, 4,
                                kTexFormatRGBA32, 1, 0, 0, 0);
        device->SetTextureParams(ids[i], kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, 2);
    }
    const float vertices[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateBuffer(buffer, 0, 0, sizeof(vertices), vertices, 0);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    const VertexStreamSource stream = {buffer, 12};
    const int name = FastPropertyName("_PatternTex").index;

    struct Case
    {
        const char* what;
        int global;    // pattern in the global pass context
        int material;  // pattern in the material's sheet, -1 for none
        int expected;
    };
    const Case cases[] = {{"global only", 0, -1, 0},
                          {"the material's own texture wins", 0, 1, 1},
                          {"a changed global texture", 1, -1, 1},
                          {"and changed back", 0, -1, 0}};
    ShaderPassContext& context = GetDefaultPassContext();
    for (const Case& c : cases)
    {
        ShaderPropertySheet material;
        if (c.material >= 0)
            material.SetTexture(name, ids[c.material], kTexDim2D);
        context.properties.SetTexture(name, ids[c.global], kTexDim2D);
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, kSize, kSize));
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        device->SetProjectionMatrix(Matrix4x4f::identity);
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        const ChannelAssigns* channels = pass.ApplyPass(0, &material, context, nullptr);
        ASSERT_NE(channels, nullptr) << c.what;
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, *channels);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        device->EndFrame();
        device->PresentFrame();
        size_t where = 0;
        const int difference = MaxChannelDifference(pixels, expected[c.expected], &where);
        std::printf("PICTURE %s %s difference=%d at=(%d,%d)\n", mode.c_str(), c.what, difference, int(where % kSize),
                    int(where / kSize));
        EXPECT_LE(difference, 1) << mode << ": " << c.what;
    }
    context.properties.Clear(false);

    device->DeleteBuffer(buffer);
    for (TextureID id : ids)
        device->DeleteTexture(id);
    QORVA_DELETE(shader, kMemShader);
    // A client's worker reads the main device while it presents: its queue is drained (the
    // finish waits for the worker's answer) before the main device is cleared.
    device->FinishRendering();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    if (device != real)
    {
        // The client's worker owns the real device and destroys it with itself.
        QORVA_DELETE(device, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    else
    {
        SetRealGfxDevice(nullptr);
        DestroyTestDevice(real);
    }
    DestroyWindow(window);
}

// ---- parents ------------------------------------------------------------------------------------------

TEST(TinctorGLCore, ShadersBuildIntoGLProgramsAndDrawOnLlvmpipe)
{
    for (const char* child : {"TinctorGLCoreChild.TextSubProgramsBecomeLinkedProgramsThatDraw",
                              "TinctorGLCoreChild.GLSLThatDoesNotCompileLeavesTheShaderUnsupported",
                              "TinctorGLCoreChild.ARejectedVariantSwitchesTheShaderOnce"})
    {
        const std::string output = RunGLESChild(child, "-DISPLAY");
        EXPECT_TRUE(ScreenChildPassed(output)) << child << "\n" << output;
    }
}

TEST(TinctorGLCore, GlobalTexturesMatchThePlainProgramDirectlyAndThroughTheClients)
{
    for (const char* mode : {"direct", "client", "threaded"})
    {
        const std::string output = RunGLESChild("TinctorGLCoreChild.GlobalTexturesReachTheDeviceThroughEveryPath",
                                                std::string("-DISPLAY GLES_CLIENT=") + mode);
        EXPECT_TRUE(ScreenChildPassed(output)) << mode << "\n" << output;
        EXPECT_NE(output.find(std::string("PICTURE ") + mode + " and changed back"), std::string::npos) << output;
        if (std::string(mode) == "threaded")
        {
            EXPECT_NE(output.find("creating device client; threaded=1"), std::string::npos) << output;
        }
    }
}
