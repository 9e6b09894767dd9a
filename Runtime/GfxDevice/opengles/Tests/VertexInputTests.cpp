// Vertex input targets of the GL core device on llvmpipe: the generic targets 12 to 27 feed
// attributes 0 to 15 (normalised), so a triangle whose position and colour come through targets 12
// and 13 draws exactly as through the vertex and colour targets 0 and 1, in the colour its vertex
// bytes hold; the unspecified texcoord target and an attribute past the device's limit are skipped,
// each with its console warning.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const int kInputSize = 16;

struct InputVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
    float normal[3];
};

const char kInputGLSL[] = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vColor;
void main() { gl_Position = in_POSITION0; vColor = in_COLOR0; }
#endif
#ifdef FRAGMENT
in vec4 vColor;
out vec4 color;
void main() { color = vColor; }
#endif
)";

int CountLines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}
}  // namespace

TEST(GLESVertexInputChild, GenericTargetsDrawLikeTheFixedOnes)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    InitializeFastPropertyNames();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kInputSize, kInputSize);
    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kInputGLSL),
                                                   static_cast<uint32_t>(std::strlen(kInputGLSL)), output);
    ASSERT_TRUE(program->IsSupported());

    // One triangle covering the whole target, in one colour.
    const uint8_t rgba[4] = {200, 100, 50, 255};
    InputVertex vertices[3] = {{{-1, -1, 0}, {}, {0, 0}, {0, 0, 1}}, {{3, -1, 0}, {}, {1, 0}, {0, 0, 1}},
                               {{-1, 3, 0}, {}, {0, 1}, {0, 0, 1}}};
    for (InputVertex& v : vertices)
        std::memcpy(v.color, rgba, 4);
    GfxBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateBuffer(buffer, 0, 0, sizeof(vertices), vertices, 0);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelColor] = {0, 12, 2, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, 0, 2};
    layout.channels[kShaderChannelNormal] = {0, 24, 0, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    const VertexStreamSource stream = {buffer, sizeof(InputVertex)};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    ShaderPropertySheet properties;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    parameters[kShaderVertex] = output.params;

    ChannelAssigns fixed;
    fixed.Bind(kShaderChannelVertex, 0);
    fixed.Bind(kShaderChannelColor, 1);
    // The same channels through the generic targets, with texcoord 0 on the unspecified target and
    // the normal on target 27 (attribute 15, past the device's eleven).
    ChannelAssigns generic;
    generic.Bind(kShaderChannelVertex, 12);
    generic.Bind(kShaderChannelColor, 13);
    generic.Bind(kShaderChannelTexCoord0, 3);
    generic.Bind(kShaderChannelNormal, 27);

    std::vector<uint8_t> pictures[2];
    for (int pass = 0; pass < 2; ++pass)
    {
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, kInputSize, kInputSize));
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GfxDepthState depth;
        depth.depthFunc = 8;  // always
        depth.depthWrite = false;
        device->SetDepthState(device->CreateDepthState(depth));
        GfxRasterState raster;
        raster.cullMode = 0;  // no culling
        device->SetRasterState(device->CreateRasterState(raster));
        device->SetShadersMainThread(programs, parameters, properties, nullptr);
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, pass == 0 ? fixed : generic);
        pictures[pass].resize(size_t(kInputSize) * kInputSize * 4);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kInputSize, kInputSize, pictures[pass].data()));
        device->EndFrame();
    }
    // The colour the vertex bytes hold, normalised, in every pixel of both pictures.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < pictures[pass].size(); i += 4)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(pictures[pass][i + c], rgba[c], 1) << (pass ? "generic" : "fixed") << " pixel " << i / 4;
    EXPECT_EQ(pictures[0], pictures[1]);
    // The generic draw skipped exactly two targets: the normal never reached attribute 15.
    GLint enabled = 1;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "the unspecified texcoord has no attribute";

    device->DeleteBuffer(buffer);
    device->DestroyGpuProgram(program);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESVertexInput, GenericTargetsFeedAttributesZeroToFifteen)
{
    const std::string output = RunGLESChild("GLESVertexInputChild.GenericTargetsDrawLikeTheFixedOnes", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // One warning each, from the one draw that binds those targets.
    EXPECT_EQ(CountLines(output, "Warning: unspecified texcoord bound\n"), 1) << output;
    EXPECT_EQ(CountLines(output, "Warning: Exceeds maximum vertex attributes.\n"), 1) << output;
}
