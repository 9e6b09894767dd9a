// A real-time reflection probe on the GL core device (Mesa's llvmpipe, EGL headless, in a child
// process): a C# script puts six coloured quads around the origin, a probe at the origin and a
// mirror sphere the probe leaves out of its captures; the probe manager's update captures the
// cube through the capture camera, filters its mips and copies it into the probe's texture; a
// camera that sees only the sphere draws it reflecting that texture. A small plain GL program
// renders the same quads into a GL cube map with the usual cube-face views and draws the same
// sphere with the same GLSL sampling it: the two pictures agree within a small tolerance.

#include "PictureTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "GraphicsBindingSupport.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderManager.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Tools/DemoGame/DemoMirrorGLSL.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace PictureTestSupport;

namespace
{
const int kProbePictureSize = 48;
const int kProbeResolution = 32;

// The sphere is the demo's mirror: it reflects the view direction about its normal into the probe's
// cube map (mip 0, scaled by the probe's decode value).
const std::string kProbeMirrorGLSL = std::string("#version 330\n") + demomirror::kMirrorGLSL;

// Positions (x y z) and normals (x y z) per vertex, drawn as indexed triangles with the bound program.
void DrawProbeMesh(GLuint program, const std::vector<float>& vertices, const std::vector<uint16_t>& indices)
{
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program, "in_POSITION0");
    const GLint normal = glGetAttribLocation(program, "in_NORMAL0");
    glEnableVertexAttribArray(GLuint(position));
    glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    if (normal >= 0)
    {
        glEnableVertexAttribArray(GLuint(normal));
        glVertexAttribPointer(GLuint(normal), 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    }
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(GLuint(position));
    if (normal >= 0)
        glDisableVertexAttribArray(GLuint(normal));
    glDeleteBuffers(2, buffers);
}

// The scene's six quads as the script places them, and the sphere as it builds it.
void ProbeQuad(int face, std::vector<float>& vertices, std::vector<uint16_t>& indices)
{
    const glm::vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const glm::vec3 a = axes[face];
    const glm::vec3 u = std::fabs(a.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    const glm::vec3 v = glm::cross(a, u);
    const glm::vec3 c = a * 2.0f + u * 0.6f + v * 0.3f;
    vertices.clear();
    for (const glm::vec3& p : {c - u - v, c + u - v, c + u + v, c - u + v})
        vertices.insert(vertices.end(), {p.x, p.y, p.z, 0.0f, 0.0f, 0.0f});
    indices = {0, 1, 2, 0, 2, 3};
}

void ProbeSphere(float radius, int rows, int columns, std::vector<float>& vertices, std::vector<uint16_t>& indices)
{
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= columns; ++j)
        {
            const float theta = float(M_PI * i / rows), phi = float(2.0 * M_PI * j / columns);
            const glm::vec3 n(float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)), float(std::sin(theta) * std::sin(phi)));
            vertices.insert(vertices.end(), {n.x * radius, n.y * radius, n.z * radius, n.x, n.y, n.z});
        }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
        {
            const uint16_t a = uint16_t(i * (columns + 1) + j), b = uint16_t(a + columns + 1);
            indices.insert(indices.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
}

std::vector<uint8_t> DrawProbePictureWithPlainGL()
{
    const float colours[6][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
    // The probe's cube map: each face rendered looking down its axis with the usual GL cube-face
    // up vectors, a 90-degree square projection, cleared to the probe's background.
    GLuint cube = 0, faceFramebuffer = 0, faceDepth = 0;
    glGenTextures(1, &cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    for (int face = 0; face < 6; ++face)
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA16F, kProbeResolution, kProbeResolution, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glGenFramebuffers(1, &faceFramebuffer);
    glGenRenderbuffers(1, &faceDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, faceDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kProbeResolution, kProbeResolution);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    const GLuint colour = PictureProgram(kPictureColourGLSL);
    const glm::vec3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const glm::vec3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    const glm::mat4 faceProjection = glm::perspective(glm::radians(90.0f), 1.0f, 0.5f, 10.0f);
    const glm::mat4 identity(1.0f);
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, faceFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, faceDepth);
    glViewport(0, 0, kProbeResolution, kProbeResolution);
    glUseProgram(colour);
    for (int face = 0; face < 6; ++face)
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), cube, 0);
        // The probe's background goes through 8 bits per channel and is opaque.
        glClearColor(51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const glm::mat4 viewProjection = faceProjection * glm::lookAt(glm::vec3(0.0f), directions[face], ups[face]);
        glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
        for (int quad = 0; quad < 6; ++quad)
        {
            ProbeQuad(quad, vertices, indices);
            glUniform4fv(glGetUniformLocation(colour, "_Color"), 1, colours[quad]);
            DrawProbeMesh(colour, vertices, indices);
        }
    }

    // The mirror sphere from the camera at (0, 0, -1.4).
    ReferenceTarget target(kProbePictureSize, kProbePictureSize);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glBindVertexArray(target.vertexArray);
    glViewport(0, 0, kProbePictureSize, kProbePictureSize);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const glm::vec3 eye(0.0f, 0.0f, -1.4f);
    // The engine's view of an unrotated camera: +x to the right, looking down +z (its view space
    // looks down -z).
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::translate(glm::mat4(1.0f), -eye);
    const glm::mat4 viewProjection = glm::perspective(glm::radians(60.0f), 1.0f, 0.3f, 10.0f) * view;
    const GLuint mirror = PictureProgram(kProbeMirrorGLSL);
    glUseProgram(mirror);
    glUniformMatrix4fv(glGetUniformLocation(mirror, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(glGetUniformLocation(mirror, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniform3fv(glGetUniformLocation(mirror, "_WorldSpaceCameraPos"), 1, glm::value_ptr(eye));
    glUniform4f(glGetUniformLocation(mirror, "qorva_SpecCube0_HDR"), 1.0f, 0.01f, 0.0f, 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glUniform1i(glGetUniformLocation(mirror, "qorva_SpecCube0"), 0);
    vertices.clear();
    indices.clear();
    ProbeSphere(0.5f, 12, 24, vertices, indices);
    DrawProbeMesh(mirror, vertices, indices);
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kProbePictureSize, kProbePictureSize);
    glUseProgram(0);
    glDeleteProgram(colour);
    glDeleteProgram(mirror);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &faceFramebuffer);
    glDeleteRenderbuffers(1, &faceDepth);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTextures(1, &cube);
    return pixels;
}

bool ProbePictureRealtimeProbesOn() { return true; }

struct ProbeShaders
{
    std::vector<Shader*> shaders;
    ~ProbeShaders()
    {
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
    }
    bool Add(ScriptMapper& mapper, const std::string& text)
    {
        Shader* shader = NewObject<Shader>();
        shaders.push_back(shader);
        if (!shader->SetScript(QorvaStr(text.c_str())))
            return false;
        mapper.AddShader(*shader);
        return true;
    }
};
}  // namespace

TEST(ReflectionProbePictureChild, MirrorSphereReflectsTheCapturedQuads)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(CreateTestWindowWithContext(*device, kProbePictureSize, kProbePictureSize), nullptr);
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapper, mapper);
    if (GetRenderManagerPtr() == nullptr)
        CreateRenderManager();
    if (GetRendererScenePtr() == nullptr)
        CreateRendererScene();
    {
        ProbeShaders shaders;
        const std::string cubeVertex = std::string("#version 330\n") + BuiltinShaderGLSL::kDirectionVertex;
        const char* const filterState = "ZTest Always ZWrite Off Cull Off";
        ASSERT_TRUE(shaders.Add(*mapper, PictureShaderText("Test/ProbeColour", "_Color (\"Colour\", Color) = (1, 1, 1, 1)", kPictureColourGLSL, "Cull Off")));
        ASSERT_TRUE(shaders.Add(*mapper, PictureShaderText("Test/ProbeMirror", "", kProbeMirrorGLSL, "Cull Off")));
        ASSERT_TRUE(shaders.Add(*mapper, PictureShaderText("Hidden/BlitCopy", "_MainTex (\"Texture\", 2D) = \"white\" {}", kPictureBlitCopyGLSL, filterState)));
        ASSERT_TRUE(shaders.Add(*mapper, PictureShaderText("Hidden/CubeCopy", "_MainTex (\"\", Cube) = \"\" {}", cubeVertex + BuiltinShaderGLSL::kCubeCopyFragment, filterState)));
        ASSERT_TRUE(shaders.Add(*mapper, PictureShaderText("Hidden/CubeBlur", "_MainTex (\"\", Cube) = \"\" {}", cubeVertex + BuiltinShaderGLSL::kCubeBlurFragment, filterState)));
        ASSERT_TRUE(shaders.Add(*mapper, PictureShaderText("Hidden/CubeBlend", "_TexA (\"\", Cube) = \"\" {}\n_TexB (\"\", Cube) = \"\" {}", cubeVertex + BuiltinShaderGLSL::kCubeBlendFragment, filterState)));

        // The quality level of a game with real-time probes on.
        SetReflectionProbeQualityRead(ProbePictureRealtimeProbesOn);
        PictureCheck("BuildProbePictureScene", "Test/ProbeColour|Test/ProbeMirror|" + std::to_string(kProbeResolution));
        // Until its first render the probe shows the built-in black cube.
        EXPECT_EQ(PictureCheck("ProbePictureTexture", ""), "other 1");
        ASSERT_EQ(GetReflectionProbeManager().GetImmediateStepCount(), 1u);
        device->BeginFrame();
        GetReflectionProbeManager().Update();
        device->EndFrame();
        EXPECT_EQ(GetReflectionProbeManager().GetImmediateStepCount(), 0u);
        EXPECT_EQ(PictureCheck("ProbePictureTexture", ""), "render texture " + std::to_string(kProbeResolution));

        device->BeginFrame();
        const std::string hex = PictureCheck("DrawProbePicture", std::to_string(kProbePictureSize));
        device->EndFrame();
        ASSERT_EQ(hex.size(), size_t(kProbePictureSize * kProbePictureSize * 8)) << hex.substr(0, 200);
        const std::vector<uint8_t> drawn = PictureFromHex(hex);
        const std::vector<uint8_t> expected = DrawProbePictureWithPlainGL();
        size_t where = 0;
        const int worst = MaxChannelDifference(drawn, expected, &where);
        EXPECT_LE(worst, 3) << "first difference at pixel " << where << ": drawn " << int(drawn[where * 4]) << " "
                            << int(drawn[where * 4 + 1]) << " " << int(drawn[where * 4 + 2]) << ", plain GL " << int(expected[where * 4])
                            << " " << int(expected[where * 4 + 1]) << " " << int(expected[where * 4 + 2]);
        // Not an empty or one-coloured picture: the camera's background at the corner, and at least
        // four of the six quad colours and the probe's background in the sphere.
        EXPECT_EQ(drawn[0], 26);
        int found = 0;
        const uint8_t kinds[7][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {51, 102, 153}};
        for (const auto& kind : kinds)
            for (size_t p = 0; p < drawn.size(); p += 4)
                if (std::abs(drawn[p] - kind[0]) <= 2 && std::abs(drawn[p + 1] - kind[1]) <= 2 && std::abs(drawn[p + 2] - kind[2]) <= 2)
                {
                    ++found;
                    break;
                }
        EXPECT_GE(found, 5);
    }
    SetReflectionProbeQualityRead(nullptr);
    SetManagerInContext(kScriptMapper, nullptr);
    DestroySingleObject(mapper);
}

TEST(ReflectionProbePicture, MirrorSphereReflectsTheCapturedQuads)
{
    const std::string output = RunGLESChild("ReflectionProbePictureChild.*", "");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
