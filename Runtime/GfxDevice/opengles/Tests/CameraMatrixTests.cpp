// The camera matrices a program reads follow the view and projection set after its values were
// applied: a program is bound with a camera's matrices, then the view and the projection change
// (as GL.LoadOrtho, GL.LoadProjectionMatrix and GL.LoadIdentity do after Material.SetPass) and
// immediate-mode quads are drawn without binding it again. Three programs: one reading the
// view-projection as a loose uniform, one reading the projection and the view from a uniform block,
// one reading the projection and the inverse view as loose uniforms.
// Each quad covers exactly the pixels its matrices (glm) put it on; the camera's matrices would put
// it elsewhere.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

// A named namespace: the test programs compile in unity batches beside other files' helpers.
namespace cameramatrixtest
{
const int kSize = 64;

const char* const kLooseGLSL = R"(#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vColor;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); vColor = in_COLOR0; }
#endif
#ifdef FRAGMENT
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
#endif
)";

const char* const kBlockGLSL = R"(#version 330
#ifdef VERTEX
layout(std140) uniform CameraMatrices
{
    mat4 glstate_matrix_projection;
    mat4 qorva_MatrixV;
};
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vColor;
void main() { gl_Position = glstate_matrix_projection * (qorva_MatrixV * (qorva_ObjectToWorld * in_POSITION0)); vColor = in_COLOR0; }
#endif
#ifdef FRAGMENT
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
#endif
)";

// The projection and the view's inverse as loose uniforms (the view undone by GLSL's inverse).
const char* const kInverseViewGLSL = R"(#version 330
#ifdef VERTEX
uniform mat4 glstate_matrix_projection;
uniform mat4 qorva_MatrixInvV;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vColor;
void main() { gl_Position = glstate_matrix_projection * (inverse(qorva_MatrixInvV) * (qorva_ObjectToWorld * in_POSITION0)); vColor = in_COLOR0; }
#endif
#ifdef FRAGMENT
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
#endif
)";

Matrix4x4f ToEngine(const glm::mat4& m)
{
    Matrix4x4f out;
    std::memcpy(out.GetPtr(), glm::value_ptr(m), 64);
    return out;
}

struct Step
{
    const char* what;
    glm::mat4 projection, view;
    bool setProjection, setView;  // which of the two this step sets
    float l, b, r, t;             // the quad, in the step's coordinates
    uint8_t colour[3];
};

// The steps in order: each sets what it names on top of what the ones before left.
std::vector<Step> Steps()
{
    const glm::mat4 ortho = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    const glm::mat4 pixels = glm::ortho(0.0f, float(kSize), 0.0f, float(kSize), -1.0f, 100.0f);
    return {
        {"orthographic load", ortho, glm::mat4(1.0f), true, true, 0.125f, 0.125f, 0.375f, 0.375f, {255, 0, 0}},
        {"projection alone", pixels, glm::mat4(1.0f), true, false, 40, 8, 56, 24, {0, 255, 0}},
        {"view alone", pixels, glm::translate(glm::mat4(1.0f), glm::vec3(8.0f, 32.0f, 0.0f)), false, true, 0, 8, 16, 24, {0, 0, 255}},
    };
}

// Window pixel coverage of a step's quad (its corners fall on pixel edges).
bool Covers(const Step& step, int x, int y)
{
    const glm::vec4 lo = step.projection * step.view * glm::vec4(step.l, step.b, 0, 1);
    const glm::vec4 hi = step.projection * step.view * glm::vec4(step.r, step.t, 0, 1);
    const double x0 = (lo.x / lo.w + 1) * 0.5 * kSize, y0 = (lo.y / lo.w + 1) * 0.5 * kSize;
    const double x1 = (hi.x / hi.w + 1) * 0.5 * kSize, y1 = (hi.y / hi.w + 1) * 0.5 * kSize;
    return x + 0.5 > x0 && x + 0.5 < x1 && y + 0.5 > y0 && y + 0.5 < y1;
}

void DrawSteps(GfxDeviceGLES& device, GpuProgram* program, const CreateGpuProgramOutput& output, const std::vector<Step>& steps)
{
    device.SetViewport(RectInt(0, 0, kSize, kSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    GfxDepthState noDepth;
    noDepth.depthWrite = false;
    noDepth.depthFunc = 8;  // always
    device.SetDepthState(device.CreateDepthState(noDepth));
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);
    GfxRasterState noCulling;
    noCulling.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCulling));
    // The camera's matrices when the program's values are applied.
    device.SetProjectionMatrix(ToEngine(glm::perspective(1.0f, 1.0f, 0.3f, 100.0f)));
    device.SetViewMatrix(ToEngine(glm::translate(glm::mat4(1.0f), glm::vec3(-3.0f, 2.0f, -10.0f))));
    device.SetWorldMatrix(Matrix4x4f::identity);
    ShaderPropertySheet properties;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    parameters[kShaderVertex] = output.params;
    device.SetShadersMainThread(programs, parameters, properties, nullptr);
    for (const Step& step : steps)
    {
        if (step.setProjection)
        {
            device.SetProjectionMatrix(ToEngine(step.projection));
            device.UpdateViewProjectionMatrix();
        }
        if (step.setView)
            device.SetViewMatrix(ToEngine(step.view));
        device.ImmediateBegin(kPrimitiveQuads, output.channelAssigns);
        device.ImmediateColor(step.colour[0] / 255.0f, step.colour[1] / 255.0f, step.colour[2] / 255.0f, 1.0f);
        device.ImmediateVertex(step.l, step.b, 0);
        device.ImmediateVertex(step.l, step.t, 0);
        device.ImmediateVertex(step.r, step.t, 0);
        device.ImmediateVertex(step.r, step.b, 0);
        device.ImmediateEnd();
    }
}
}  // namespace cameramatrixtest

namespace cmt = cameramatrixtest;

TEST(GLESCameraMatrixChild, MatricesSetAfterTheProgramReachTheDraw)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, cmt::kSize, cmt::kSize);
    ASSERT_NE(window, nullptr);
    const std::vector<cmt::Step> steps = cmt::Steps();
    for (const char* source : {cmt::kLooseGLSL, cmt::kBlockGLSL, cmt::kInverseViewGLSL})
    {
        const bool block = source == cmt::kBlockGLSL;
        const int kind = source == cmt::kLooseGLSL ? 0 : block ? 1 : 2;
        CreateGpuProgramOutput output;
        GpuProgram* program = device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(source),
                                                       static_cast<uint32_t>(std::strlen(source)), output);
        ASSERT_TRUE(program != nullptr && program->IsSupported());
        ASSERT_EQ(output.params->GetConstantBuffers().size(), block ? 1u : 0u);
        device->BeginFrame();
        cmt::DrawSteps(*device, program, output, steps);
        std::vector<uint8_t> pixels(size_t(cmt::kSize) * cmt::kSize * 4);
        ASSERT_TRUE(device->CaptureScreenshot(0, 0, cmt::kSize, cmt::kSize, pixels.data()));
        device->EndFrame();
        device->PresentFrame();
        int wrong = 0;
        std::ostringstream first;
        for (int y = 0; y < cmt::kSize; ++y)
            for (int x = 0; x < cmt::kSize; ++x)
            {
                uint8_t want[3] = {0, 0, 0};
                for (const cmt::Step& step : steps)
                    if (cmt::Covers(step, x, y))
                        std::memcpy(want, step.colour, 3);
                const uint8_t* got = &pixels[(size_t(y) * cmt::kSize + size_t(x)) * 4];
                if (std::abs(got[0] - want[0]) > 1 || std::abs(got[1] - want[1]) > 1 || std::abs(got[2] - want[2]) > 1)
                {
                    if (++wrong <= 4)
                        first << " (" << x << ", " << y << ") got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " want "
                              << int(want[0]) << "," << int(want[1]) << "," << int(want[2]) << ";";
                }
            }
        std::printf("CAMERAMATRIX program=%d wrong=%d\n", kind, wrong);
        EXPECT_EQ(wrong, 0) << (kind == 0 ? "view-projection" : kind == 1 ? "uniform block" : "inverse view") << first.str();
        device->DestroyGpuProgram(program);
    }
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(GLESCameraMatrix, MatricesSetAfterTheProgramReachTheDraw)
{
    const std::string output = RunGLESChild("GLESCameraMatrixChild.MatricesSetAfterTheProgramReachTheDraw", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    for (const char* line : {"CAMERAMATRIX program=0 wrong=0", "CAMERAMATRIX program=1 wrong=0", "CAMERAMATRIX program=2 wrong=0"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}
