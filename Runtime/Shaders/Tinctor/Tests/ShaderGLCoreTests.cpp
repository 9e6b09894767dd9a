// Shaders on the GL core device (Mesa's llvmpipe, EGL headless, each case in a child process): the
// device lists its shader platform, so a shader keeps its "glcore " sub-programs and drops the
// others; a text sub-program's GLSL becomes a linked GL program whose uniforms are reflected; the
// pass applied through the shader layer draws with it; GLSL that does not compile leaves the
// shader unsupported with the driver's log on the console.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "Math/Matrix4x4.h"
#include "Platform/Windows/WinUser.h"
#include "Shaders/GraphicsCaps.h"
#include "Shaders/ShaderPropertyNames.h"
#include "Shaders/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderBuild.h"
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

// ---- parents ------------------------------------------------------------------------------------------

TEST(TinctorGLCore, ShadersBuildIntoGLProgramsAndDrawOnLlvmpipe)
{
    for (const char* child : {"TinctorGLCoreChild.TextSubProgramsBecomeLinkedProgramsThatDraw",
                              "TinctorGLCoreChild.GLSLThatDoesNotCompileLeavesTheShaderUnsupported"})
    {
        const std::string output = RunGLESChild(child, "-DISPLAY");
        EXPECT_TRUE(ScreenChildPassed(output)) << child << "\n" << output;
    }
}
