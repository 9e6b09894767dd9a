// A C# script draws on the GL core device (Mesa's llvmpipe, EGL headless, in a child process): it
// clears a render texture, draws a triangle through GL after Material.SetPass and a quad through
// Graphics.DrawMeshNow, blits the result into a second render texture through "Hidden/BlitCopy"
// and reads it back with ReadPixels. A small plain GL program draws the same picture with the same
// GLSL; the two agree pixel for pixel within a small tolerance. Likewise a camera's picture of
// queued draws, a skinned mesh renderer's bent strip (skinned by the plain program in its vertex
// shader) and every face of a camera's render into a cube texture.

#include "PictureTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "GraphicsBindingSupport.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "GameManagers/PlayerSettings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/RenderManager.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace PictureTestSupport;

namespace
{
const int kPictureSize = 32;

// GL.LoadOrtho's projection on a GL device: x and y from 0..1, z from near -1 to far 100.
void PictureOrtho(float m[16])
{
    const float n = -1.0f, f = 100.0f;
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = 2.0f;
    m[5] = 2.0f;
    m[10] = -2.0f / (f - n);
    m[12] = -1.0f;
    m[13] = -1.0f;
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
}

// Draws positions (x, y, z) and texture coordinates (u, v) as triangles with the bound program.
void DrawPictureTriangles(GLuint program, const std::vector<float>& vertices)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program, "in_POSITION0");
    const GLint uv = glGetAttribLocation(program, "in_TEXCOORD0");
    glEnableVertexAttribArray(GLuint(position));
    glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    if (uv >= 0)
    {
        glEnableVertexAttribArray(GLuint(uv));
        glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    }
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 5));
    glDisableVertexAttribArray(GLuint(position));
    if (uv >= 0)
        glDisableVertexAttribArray(GLuint(uv));
    glDeleteBuffers(1, &buffer);
}

// The same picture by the plain program: into a texture, then copied into the read-back target.
std::vector<uint8_t> DrawPictureWithPlainGL()
{
    ReferenceTarget target(kPictureSize, kPictureSize);
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPictureSize, kPictureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindVertexArray(target.vertexArray);
    glViewport(0, 0, kPictureSize, kPictureSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    float ortho[16];
    PictureOrtho(ortho);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GLuint colour = PictureProgram(kPictureColourGLSL);
    glUseProgram(colour);
    glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_MatrixVP"), 1, GL_FALSE, ortho);
    glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_ObjectToWorld"), 1, GL_FALSE, identity);
    glUniform4f(glGetUniformLocation(colour, "_Color"), 0.9f, 0.3f, 0.1f, 1.0f);
    DrawPictureTriangles(colour, {0.1f, 0.1f, 0, 0, 0, 0.8f, 0.2f, 0, 0, 0, 0.3f, 0.9f, 0, 0, 0});
    glUniform4f(glGetUniformLocation(colour, "_Color"), 0.2f, 0.8f, 0.4f, 1.0f);
    DrawPictureTriangles(colour, {0.55f, 0.5f, 0, 0, 0, 0.95f, 0.5f, 0, 0, 0, 0.95f, 0.8f, 0, 0, 0,
                                  0.55f, 0.5f, 0, 0, 0, 0.95f, 0.8f, 0, 0, 0, 0.55f, 0.8f, 0, 0, 0});

    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    const GLuint copy = PictureProgram(kPictureBlitCopyGLSL);
    glUseProgram(copy);
    glUniformMatrix4fv(glGetUniformLocation(copy, "qorva_MatrixVP"), 1, GL_FALSE, ortho);
    glUniformMatrix4fv(glGetUniformLocation(copy, "qorva_ObjectToWorld"), 1, GL_FALSE, identity);
    glUniform4f(glGetUniformLocation(copy, "_MainTex_ST"), 1.0f, 1.0f, 0.0f, 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(copy, "_MainTex"), 0);
    DrawPictureTriangles(copy, {0, 0, 0.1f, 0, 0, 1, 0, 0.1f, 1, 0, 1, 1, 0.1f, 1, 1,
                                0, 0, 0.1f, 0, 0, 1, 1, 0.1f, 1, 1, 0, 1, 0.1f, 0, 1});
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kPictureSize, kPictureSize);
    glUseProgram(0);
    glDeleteProgram(colour);
    glDeleteProgram(copy);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    return pixels;
}

// Column-major 4 x 4 matrices: out = a * b.
void PictureMultiply(const float a[16], const float b[16], float out[16])
{
    float result[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            result[c * 4 + r] = sum;
        }
    std::memcpy(out, result, sizeof(result));
}

// The pictures' orthographic camera (half height `halfHeight`, square, near 1, far 10) at z -5
// looking along +z: projection times view.
void PictureCameraViewProjection(float halfHeight, float out[16])
{
    const float n = 1.0f, f = 10.0f;
    const float projection[16] = {1.0f / halfHeight, 0, 0, 0, 0, 1.0f / halfHeight, 0, 0, 0, 0, -2.0f / (f - n), 0,
                                  0, 0, -(f + n) / (f - n), 1};
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -5, 1};
    PictureMultiply(projection, view, out);
}

// The queued picture by the plain program: the camera's orthographic projection (half height 1,
// near 1, far 10) and its view from z -5 looking along +z, the quad at the origin, the triangle
// moved by (0.3, -0.2).
std::vector<uint8_t> DrawQueuedPictureWithPlainGL()
{
    ReferenceTarget target(kPictureSize, kPictureSize);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glBindVertexArray(target.vertexArray);
    glViewport(0, 0, kPictureSize, kPictureSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    float viewProjection[16];
    PictureCameraViewProjection(1.0f, viewProjection);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, -0.2f, 0, 1};
    const GLuint colour = PictureProgram(kPictureColourGLSL);
    glUseProgram(colour);
    glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_MatrixVP"), 1, GL_FALSE, viewProjection);
    glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_ObjectToWorld"), 1, GL_FALSE, identity);
    glUniform4f(glGetUniformLocation(colour, "_Color"), 0.9f, 0.3f, 0.1f, 1.0f);
    DrawPictureTriangles(colour, {-0.8f, -0.6f, 0, 0, 0, 0.2f, -0.6f, 0, 0, 0, 0.2f, 0.4f, 0, 0, 0,
                                  -0.8f, -0.6f, 0, 0, 0, 0.2f, 0.4f, 0, 0, 0, -0.8f, 0.4f, 0, 0, 0});
    glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_ObjectToWorld"), 1, GL_FALSE, moved);
    glUniform4f(glGetUniformLocation(colour, "_Color"), 0.2f, 0.8f, 0.4f, 1.0f);
    DrawPictureTriangles(colour, {0, 0, 0, 0, 0, 0.6f, 0, 0, 0, 0, 0.3f, 0.7f, 0, 0, 0});
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kPictureSize, kPictureSize);
    glUseProgram(0);
    glDeleteProgram(colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

// The skinned strip by the plain program, skinned in its own vertex shader: each vertex is the
// blend of its two bones' skinning matrices (bone's world matrix times its bind pose) by the
// second bone's weight, from the same bone placements as the script's.
const int kSkinPictureSize = 64;

const char* const kSkinVertexGLSL = R"(#version 330
uniform mat4 viewProjection;
uniform mat4 skin[2];
in vec3 position;
in float weight1;
void main()
{
    vec4 p = vec4(position, 1.0);
    gl_Position = viewProjection * ((1.0 - weight1) * (skin[0] * p) + weight1 * (skin[1] * p));
}
)";

const char* const kSkinFragmentGLSL = R"(#version 330
uniform vec4 colour;
out vec4 fragColor;
void main() { fragColor = colour; }
)";

void PictureTranslation(float x, float y, float z, float out[16])
{
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(out, m, sizeof(m));
}

void PictureRotationZ(float degrees, float out[16])
{
    const float a = degrees * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(out, m, sizeof(m));
}

std::vector<uint8_t> DrawSkinnedPictureWithPlainGL(float tipDegrees = 70.0f)
{
    ReferenceTarget target(kSkinPictureSize, kSkinPictureSize);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glBindVertexArray(target.vertexArray);
    glViewport(0, 0, kSkinPictureSize, kSkinPictureSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Bone 0: at (-1.2, -0.6) turned 20 degrees; bind pose identity. Bone 1: one unit along bone 0
    // turned a further `tipDegrees`; bind pose a step of -1 along x.
    float place[16], turn[16], bone0[16], bone1[16], step[16], back[16], skin[32];
    PictureTranslation(-1.2f, -0.6f, 0.0f, place);
    PictureRotationZ(20.0f, turn);
    PictureMultiply(place, turn, bone0);
    PictureTranslation(1.0f, 0.0f, 0.0f, step);
    PictureMultiply(bone0, step, bone1);
    PictureRotationZ(tipDegrees, turn);
    PictureMultiply(bone1, turn, bone1);
    PictureTranslation(-1.0f, 0.0f, 0.0f, back);
    std::memcpy(skin, bone0, sizeof(bone0));
    PictureMultiply(bone1, back, skin + 16);

    // The strip as triangles: position (x, y, z) and the second bone's weight per vertex.
    std::vector<float> vertices;
    auto corner = [&](int column, int row) {
        const float x = 0.25f * float(column);
        vertices.insert(vertices.end(), {x, row == 0 ? -0.2f : 0.2f, 0.0f, std::clamp(x - 0.5f, 0.0f, 1.0f)});
    };
    for (int i = 0; i + 1 < 9; ++i)
    {
        corner(i, 0), corner(i + 1, 0), corner(i + 1, 1);
        corner(i, 0), corner(i + 1, 1), corner(i, 1);
    }
    const GLuint program = BuildReferenceProgram(kSkinVertexGLSL, kSkinFragmentGLSL);
    glUseProgram(program);
    float viewProjection[16];
    PictureCameraViewProjection(1.5f, viewProjection);
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_FALSE, viewProjection);
    glUniformMatrix4fv(glGetUniformLocation(program, "skin"), 2, GL_FALSE, skin);
    glUniform4f(glGetUniformLocation(program, "colour"), 0.9f, 0.6f, 0.2f, 1.0f);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    const GLuint position = GLuint(glGetAttribLocation(program, "position"));
    const GLuint weight = GLuint(glGetAttribLocation(program, "weight1"));
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(weight);
    glVertexAttribPointer(weight, 1, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 4));
    glDisableVertexAttribArray(position);
    glDisableVertexAttribArray(weight);
    glDeleteBuffers(1, &buffer);
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kSkinPictureSize, kSkinPictureSize);
    glUseProgram(0);
    glDeleteProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

// The cube picture by the plain program, one face at a time: the six quads (each a rectangle at
// distance 2 along its axis, u -1 .. 1.5 and v -0.5 .. 1.2 as the script places them) seen from
// the origin with a square 90-degree perspective (near 0.5, far 10). Each face's view follows GL's
// cube map face selection: the window's x runs along the face's s direction and y along its t
// direction, so a face's pixels read back bottom row first are the cube texture's texels of that
// face as GL lays them out (row 0 at t = 0).
const int kCubePictureSize = 32;

std::vector<uint8_t> DrawCubeFaceWithPlainGL(int face)
{
    // Per face: the major axis (forward), then the directions s and t grow along.
    static const float kFaceAxes[6][3][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  // +X: s = -z, t = -y
        {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // -X: s = +z, t = -y
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // +Y: s = +x, t = +z
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // -Y: s = +x, t = -z
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   // +Z: s = +x, t = -y
        {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}, // -Z: s = -x, t = -y
    };
    const float(&f)[3] = kFaceAxes[face][0];
    const float(&r)[3] = kFaceAxes[face][1];
    const float(&u)[3] = kFaceAxes[face][2];
    // The view's rows: s direction, t direction, minus forward (GL's eye looks along -z).
    const float view[16] = {r[0], u[0], -f[0], 0, r[1], u[1], -f[1], 0, r[2], u[2], -f[2], 0, 0, 0, 0, 1};
    const float n = 0.5f, fr = 10.0f;
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(fr + n) / (fr - n), -1, 0, 0, -2.0f * fr * n / (fr - n), 0};
    float viewProjection[16];
    PictureMultiply(projection, view, viewProjection);

    ReferenceTarget target(kCubePictureSize, kCubePictureSize);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glBindVertexArray(target.vertexArray);
    glViewport(0, 0, kCubePictureSize, kCubePictureSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLuint colour = PictureProgram(kPictureColourGLSL);
    glUseProgram(colour);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_MatrixVP"), 1, GL_FALSE, viewProjection);
    glUniformMatrix4fv(glGetUniformLocation(colour, "qorva_ObjectToWorld"), 1, GL_FALSE, identity);
    static const float kAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const float kColours[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (int quad = 0; quad < 6; ++quad)
    {
        const float* a = kAxes[quad];
        const float qu[3] = {std::fabs(a[1]) > 0.5f ? 1.0f : 0.0f, std::fabs(a[1]) > 0.5f ? 0.0f : 1.0f, 0.0f};
        const float qv[3] = {a[1] * qu[2] - a[2] * qu[1], a[2] * qu[0] - a[0] * qu[2], a[0] * qu[1] - a[1] * qu[0]};
        auto corner = [&](float su, float sv, std::vector<float>& out) {
            for (int k = 0; k < 3; ++k)
                out.push_back(2.0f * a[k] + su * qu[k] + sv * qv[k]);
            out.insert(out.end(), {0.0f, 0.0f});
        };
        std::vector<float> vertices;
        for (const auto& [su, sv] : {std::pair{-1.0f, -0.5f}, {1.5f, -0.5f}, {1.5f, 1.2f}, {-1.0f, -0.5f}, {1.5f, 1.2f}, {-1.0f, 1.2f}})
            corner(su, sv, vertices);
        glUniform4f(glGetUniformLocation(colour, "_Color"), kColours[quad][0], kColours[quad][1], kColours[quad][2], 1.0f);
        DrawPictureTriangles(colour, vertices);
    }
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, kCubePictureSize, kCubePictureSize);
    glUseProgram(0);
    glDeleteProgram(colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

// The GL core device made current in a window of the picture's size, with the script mapper
// knowing the picture shaders; everything given back at the end.
class PictureDeviceScope
{
public:
    bool Begin()
    {
        TextureIdMap::Initialize();
        m_Device = CreateTestDevice();
        if (m_Device == nullptr || CreateTestWindowWithContext(*m_Device, kPictureSize, kPictureSize) == nullptr)
            return false;
        m_PreviousMain = GetMainGfxDevice();
        m_PreviousReal = GetRealGfxDevice();
        SetRealGfxDevice(m_Device);
        SetMainGfxDevice(m_Device);
        SetGfxDeviceForCurrentThread(m_Device);
        m_Mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapper, m_Mapper);
        m_Colour = NewObject<Shader>();
        m_Copy = NewObject<Shader>();
        if (!m_Colour->SetScript(QorvaStr(PictureShaderText("Test/PictureColour", "_Color (\"Colour\", Color) = (1, 1, 1, 1)", kPictureColourGLSL).c_str())) ||
            !m_Copy->SetScript(QorvaStr(PictureShaderText("Hidden/BlitCopy", "_MainTex (\"Texture\", 2D) = \"white\" {}", kPictureBlitCopyGLSL).c_str())))
            return false;
        m_Mapper->AddShader(*m_Colour);
        m_Mapper->AddShader(*m_Copy);
        return true;
    }
    ~PictureDeviceScope()
    {
        if (m_Mapper == nullptr)
            return;
        SetManagerInContext(kScriptMapper, nullptr);
        DestroySingleObject(m_Mapper);
        DestroySingleObject(m_Colour);
        DestroySingleObject(m_Copy);
        SetGfxDeviceForCurrentThread(m_PreviousMain);
        SetMainGfxDevice(m_PreviousMain);
        SetRealGfxDevice(m_PreviousReal);
    }
    GfxDeviceGLES& Device() { return *m_Device; }

private:
    GfxDeviceGLES* m_Device = nullptr;
    GfxDevice* m_PreviousMain = nullptr;
    GfxDevice* m_PreviousReal = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Colour = nullptr;
    Shader* m_Copy = nullptr;
};
}  // namespace

TEST(GraphicsPictureChild, ScriptPictureEqualsThePlainProgram)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kPictureSize, kPictureSize);
    ASSERT_NE(window, nullptr);
    GfxDevice* previousMain = GetMainGfxDevice();
    GfxDevice* previousReal = GetRealGfxDevice();
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);

    // The colour shader and the copy shader, found by name through the script mapper.
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapper, mapper);
    Shader* colour = NewObject<Shader>();
    ASSERT_TRUE(colour->SetScript(QorvaStr(PictureShaderText("Test/PictureColour", "_Color (\"Colour\", Color) = (1, 1, 1, 1)", kPictureColourGLSL).c_str())));
    Shader* copy = NewObject<Shader>();
    ASSERT_TRUE(copy->SetScript(QorvaStr(PictureShaderText("Hidden/BlitCopy", "_MainTex (\"Texture\", 2D) = \"white\" {}", kPictureBlitCopyGLSL).c_str())));
    mapper->AddShader(*colour);
    mapper->AddShader(*copy);

    device->BeginFrame();
    const std::string hex = PictureCheck("DrawPicture", "Test/PictureColour");
    device->EndFrame();
    ASSERT_EQ(hex.size(), size_t(kPictureSize * kPictureSize * 8)) << hex.substr(0, 200);
    const std::vector<uint8_t> drawn = PictureFromHex(hex);
    const std::vector<uint8_t> expected = DrawPictureWithPlainGL();
    size_t where = 0;
    EXPECT_LE(MaxChannelDifference(drawn, expected, &where), 2) << "first difference at pixel " << where;
    // The picture is not empty: the clear colour, the triangle and the quad are all there.
    auto near = [&](int x, int y, std::vector<int> rgb) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(drawn[size_t(y * kPictureSize + x) * 4 + c]) - rgb[size_t(c)]) > 1)
                return false;
        return true;
    };
    EXPECT_TRUE(near(1, 30, {26, 51, 77}));
    EXPECT_TRUE(near(8, 8, {230, 77, 26}));
    EXPECT_TRUE(near(24, 20, {51, 204, 102}));

    SetManagerInContext(kScriptMapper, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(colour);
    DestroySingleObject(copy);
    SetGfxDeviceForCurrentThread(previousMain);
    SetMainGfxDevice(previousMain);
    SetRealGfxDevice(previousReal);
}

TEST(GraphicsPicture, ScriptDrawingEqualsThePlainGLProgram)
{
    const std::string output = RunGLESChild("GraphicsPictureChild.ScriptPicture*", "");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// The queued draws reach the camera's render: the camera draws the quad queued for it and the
// triangle queued for every camera, as the plain program draws them.
TEST(GraphicsPictureChild, QueuedDrawsPictureEqualsThePlainProgram)
{
    GLES_CHILD_ONLY();
    PictureDeviceScope scope;
    ASSERT_TRUE(scope.Begin());
    if (GetRenderManagerPtr() == nullptr)
        CreateRenderManager();
    if (GetRendererScenePtr() == nullptr)
        CreateRendererScene();
    scope.Device().BeginFrame();
    const std::string hex = PictureCheck("DrawQueuedPicture", "Test/PictureColour");
    scope.Device().EndFrame();
    GetRendererScene().ClearIntermediateRenderers();
    ASSERT_EQ(hex.size(), size_t(kPictureSize * kPictureSize * 8)) << hex.substr(0, 200);
    const std::vector<uint8_t> drawn = PictureFromHex(hex);
    const std::vector<uint8_t> expected = DrawQueuedPictureWithPlainGL();
    size_t where = 0;
    EXPECT_LE(MaxChannelDifference(drawn, expected, &where), 2) << "first difference at pixel " << where;
    // Not an empty picture: the clear colour, the quad (x 3..19, y 6..22) and the triangle.
    auto near = [&](int x, int y, std::vector<int> rgb) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(drawn[size_t(y * kPictureSize + x) * 4 + c]) - rgb[size_t(c)]) > 1)
                return false;
        return true;
    };
    EXPECT_TRUE(near(1, 30, {26, 51, 77}));
    EXPECT_TRUE(near(10, 14, {230, 77, 26}));
    EXPECT_TRUE(near(25, 14, {51, 204, 102}));
}

TEST(GraphicsPicture, QueuedDrawsEqualThePlainGLProgram)
{
    const std::string output = RunGLESChild("GraphicsPictureChild.QueuedDraws*", "");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// A skinned mesh renderer's bent two-bone strip, skinned on the CPU when the camera first draws
// it, equals the same strip skinned in the plain program's vertex shader.
TEST(GraphicsPictureChild, SkinnedStripEqualsThePlainProgram)
{
    GLES_CHILD_ONLY();
    PictureDeviceScope scope;
    ASSERT_TRUE(scope.Begin());
    if (GetRenderManagerPtr() == nullptr)
        CreateRenderManager();
    if (GetRendererScenePtr() == nullptr)
        CreateRendererScene();
    scope.Device().BeginFrame();
    const std::string hex = PictureCheck("DrawSkinnedPicture", "Test/PictureColour");
    scope.Device().EndFrame();
    ASSERT_EQ(hex.size(), size_t(kSkinPictureSize * kSkinPictureSize * 8)) << hex.substr(0, 200);
    const std::vector<uint8_t> drawn = PictureFromHex(hex);
    const std::vector<uint8_t> expected = DrawSkinnedPictureWithPlainGL();
    size_t where = 0;
    const int difference = MaxChannelDifference(drawn, expected, &where);
    std::printf("skinned strip: largest channel difference %d (first at pixel %zu)\n", difference, where);
    // Measured on llvmpipe: 0 (the same pixels covered, the same colour); one step of rounding allowed.
    EXPECT_LE(difference, 1) << "first difference at pixel " << where;
    // Not an empty picture: a fair share of the strip's colour, near the root and at the bent tip
    // (x 0 .. 2 of the strip ends near (-0.26, 0.74), which an unbent strip would not reach).
    size_t strip = 0;
    for (size_t i = 0; i < drawn.size(); i += 4)
        strip += (drawn[i] == 230 && drawn[i + 1] == 153 && drawn[i + 2] == 51) ? 1 : 0;
    EXPECT_GT(strip, 300u);
    auto at = [&](int x, int y) { return drawn[size_t(y * kSkinPictureSize + x) * 4]; };
    EXPECT_EQ(at(11, 21), 230);
    EXPECT_EQ(at(26, 46), 230);
}

TEST(GraphicsPicture, SkinnedStripEqualsThePlainGLProgram)
{
    const std::string output = RunGLESChild("GraphicsPictureChild.SkinnedStrip*", "");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// With the player setting "gpuSkinning" on: the strip drawn at 70 degrees (skinned on the processor
// when the camera first draws it), its tip bone bent to 25 degrees, the frame's skinning pass run
// (on the GPU: the device's transform feedback writes the renderer's stream-output buffer), drawn
// again without skinning anew: each picture equals the plain program's strip at its angle.
TEST(GraphicsPictureChild, GPUSkinnedStripEqualsThePlainProgram)
{
    GLES_CHILD_ONLY();
    PictureDeviceScope scope;
    ASSERT_TRUE(scope.Begin());
    if (GetRenderManagerPtr() == nullptr)
        CreateRenderManager();
    if (GetRendererScenePtr() == nullptr)
        CreateRendererScene();
    Object* previousSettings = GetManagerPtrFromContext(kPlayerSettings);
    auto* settings = static_cast<PlayerSettings*>(Object::Produce(kClassIDPlayerSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->gpuSkinning = true;
    SetManagerInContext(kPlayerSettings, settings);
    scope.Device().BeginFrame();
    auto* strip = dynamic_cast<SkinnedMeshRenderer*>(
        Object::IDToPointer(std::atoi(PictureCheck("SetUpSkinnedStrip", "Test/PictureColour").c_str())));
    ASSERT_NE(strip, nullptr);
    const std::string first = PictureCheck("RenderSkinnedStrip", "keep");
    EXPECT_TRUE(strip->IsInVisibleSkinnedList());
    PictureCheck("BendSkinnedStrip", "25");
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth);
    ASSERT_NE(strip->GetSkinnedVertexBuffer(), nullptr);
    EXPECT_EQ(3, static_cast<BufferGLES*>(strip->GetSkinnedVertexBuffer())->mode) << "not written by the GPU";
    const std::string second = PictureCheck("RenderSkinnedStrip", "");
    scope.Device().EndFrame();
    SetManagerInContext(kPlayerSettings, previousSettings);
    DestroySingleObject(settings);
    ASSERT_EQ(first.size(), size_t(kSkinPictureSize * kSkinPictureSize * 8));
    ASSERT_EQ(second.size(), first.size());
    const struct
    {
        const std::string* hex;
        float degrees;
    } pictures[] = {{&first, 70.0f}, {&second, 25.0f}};
    for (const auto& picture : pictures)
    {
        const std::vector<uint8_t> drawn = PictureFromHex(*picture.hex);
        const std::vector<uint8_t> expected = DrawSkinnedPictureWithPlainGL(picture.degrees);
        size_t where = 0;
        const int difference = MaxChannelDifference(drawn, expected, &where);
        std::printf("strip at %g degrees: largest channel difference %d (first at pixel %zu)\n", picture.degrees, difference, where);
        // Measured on llvmpipe: 0 at both angles; one step of rounding allowed.
        EXPECT_LE(difference, 1) << picture.degrees << " degrees, first difference at pixel " << where;
    }
    // The two angles give different pictures (the second render did not show the first skin).
    EXPECT_NE(first, second);
}

TEST(GraphicsPicture, GPUSkinnedStripEqualsThePlainGLProgram)
{
    const std::string output = RunGLESChild("GraphicsPictureChild.GPUSkinnedStrip*", "");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

// A C# script places a coloured quad along each axis around a camera at the origin and renders the
// camera into a cube render texture and into a Cubemap: each face's centre shows the quad of its
// own axis (+X red, -X green, +Y blue, -Y yellow, +Z magenta, -Z cyan) and its corners the
// background (0.2, 0.4, 0.6), in the Cubemap's image and in each face of the render texture; and
// each whole face, in both, equals the plain program's drawing of that face (the quads lie off
// the face centres, so a face mirrored, flipped or turned would not).
TEST(GraphicsPictureChild, CubeFacesShowTheirAxisQuads)
{
    GLES_CHILD_ONLY();
    PictureDeviceScope scope;
    ASSERT_TRUE(scope.Begin());
    if (GetRenderManagerPtr() == nullptr)
        CreateRenderManager();
    if (GetRendererScenePtr() == nullptr)
        CreateRendererScene();
    const char* const faceColours[6] = {"ff0000", "00ff00", "0000ff", "ffff00", "ff00ff", "00ffff"};
    const char* const background = "336699";
    std::string expected = "True True";
    for (const char* colour : faceColours)
        expected += std::string(" ") + colour + " " + background;
    EXPECT_EQ(PictureCheck("DrawCubePicture", "Test/PictureColour"), expected);

    auto* target = dynamic_cast<RenderTexture*>(Object::IDToPointer(std::atoi(PictureCheck("CubeTargetInstance", "").c_str())));
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->GetDimension(), kTexDimCUBE);
    const int size = target->GetWidth();
    // Each face of the render texture's GL cube texture, read straight from the GPU.
    const GLuint name = GLuint(target->GetNativeTexturePtr());
    ASSERT_NE(name, 0u);
    ASSERT_EQ(size, kCubePictureSize);
    std::vector<uint8_t> pixels(size_t(size * size * 4));
    for (int face = 0; face < 6; ++face)
    {
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
        glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        // The whole face, in the render texture and in the Cubemap's image, equals the plain
        // program's drawing of that face.
        const std::vector<uint8_t> expected = DrawCubeFaceWithPlainGL(face);
        const std::vector<uint8_t> image = PictureFromHex(PictureCheck("CubemapFaceHex", std::to_string(face).c_str()));
        size_t where = 0;
        const int targetDifference = MaxChannelDifference(pixels, expected, &where);
        std::printf("cube face %d: render texture largest channel difference %d (at pixel %zu)", face, targetDifference, where);
        EXPECT_LE(targetDifference, 1) << "render texture face " << face << ", first difference at pixel " << where;
        ASSERT_EQ(image.size(), expected.size()) << "face " << face;
        const int imageDifference = MaxChannelDifference(image, expected, &where);
        std::printf(", Cubemap %d (at pixel %zu)\n", imageDifference, where);
        // Measured on llvmpipe: 0 in every face of both; one step of rounding allowed.
        EXPECT_LE(imageDifference, 1) << "Cubemap face " << face << ", first difference at pixel " << where;
        char text[3][8];
        const size_t at[3] = {size_t((size / 2) * size + size / 2), 0, size_t(size * size - 1)};
        for (int i = 0; i < 3; ++i)
        {
            const uint8_t* p = &pixels[at[i] * 4];
            std::snprintf(text[i], sizeof(text[i]), "%02x%02x%02x", p[0], p[1], p[2]);
        }
        EXPECT_STREQ(text[0], faceColours[face]) << "face " << face;
        EXPECT_STREQ(text[1], background) << "face " << face;
        EXPECT_STREQ(text[2], background) << "face " << face;
    }
}

TEST(GraphicsPicture, CubeFacesShowTheirAxisQuads)
{
    const std::string output = RunGLESChild("GraphicsPictureChild.CubeFaces*", "");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

namespace
{
// The clear shader of the picture tests: one pass per combination of the clear flags (colour 1,
// depth 2, stencil 4), each drawing its quad in the vertex colour and writing only what it clears.
std::string PictureClearShaderText()
{
    const std::string glsl = R"(#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 color;
void main() { color = in_COLOR0; gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
#endif
)";
    std::string passes;
    for (int flags = 0; flags < 8; ++flags)
    {
        std::string state = "ZTest Always Cull Off ";
        state += (flags & 1) ? "ColorMask RGBA " : "ColorMask 0 ";
        state += (flags & 2) ? "ZWrite On " : "ZWrite Off ";
        if (flags & 4)
            state += "Stencil { Ref 0 Comp Always Pass Replace } ";
        passes += "  Pass {\n    " + state + "\n    Program \"vp\" {\n      SubProgram \"glcore \" {\n\"" + glsl +
                  "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n";
    }
    return "Shader \"Hidden/Internal-Clear\" {\nSubShader {\n" + passes + "}\nFallback Off\n}\n";
}

// Plain GL's clear of a 16 x 8 target blue, then red inside the scissor rectangle.
std::vector<uint8_t> ScissoredClearWithPlainGL(int x, int y, int width, int height)
{
    ReferenceTarget target(16, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, 16, 8);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<uint8_t> pixels = ReadPixels(target.framebuffer, 16, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}
}  // namespace

// GL.Clear from a script in a viewport smaller than the render texture (the GL device clears only
// whole targets, so the engine draws the clear) equals plain GL's scissored clear; a viewport over
// the whole target clears all of it.
TEST(GraphicsPictureChild, ClearInViewportEqualsScissoredClear)
{
    GLES_CHILD_ONLY();
    PictureDeviceScope scope;
    ASSERT_TRUE(scope.Begin());
    Shader* clear = NewObject<Shader>();
    ASSERT_TRUE(clear->SetScript(QorvaStr(PictureClearShaderText().c_str())));
    UseAsClearShader(clear);
    const struct
    {
        int x, y, width, height;
        size_t red;
    } cases[] = {{4, 2, 8, 4, 32}, {0, 0, 8, 8, 64}, {9, 3, 7, 5, 35}, {0, 0, 16, 8, 128}};
    std::string viewports;
    for (const auto& c : cases)
        viewports += (viewports.empty() ? "" : ";") + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.width) +
                     " " + std::to_string(c.height);
    scope.Device().BeginFrame();
    const std::string pictures = PictureCheck("ClearInViewportPictures", viewports);
    size_t from = 0;
    for (const auto& c : cases)
    {
        const size_t bar = pictures.find('|', from);
        const std::vector<uint8_t> drawn = PictureFromHex(pictures.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        from = bar == std::string::npos ? pictures.size() : bar + 1;
        const std::vector<uint8_t> expected = ScissoredClearWithPlainGL(c.x, c.y, c.width, c.height);
        ASSERT_EQ(drawn.size(), expected.size()) << c.x << " " << c.y << " " << c.width << " " << c.height;
        size_t where = 0;
        EXPECT_EQ(MaxChannelDifference(drawn, expected, &where), 0)
            << c.x << " " << c.y << " " << c.width << " " << c.height << ": first difference at pixel " << where;
        size_t red = 0;
        for (size_t i = 0; i < expected.size(); i += 4)
            red += expected[i] == 255 && expected[i + 2] == 0 ? 1 : 0;
        EXPECT_EQ(red, c.red);
    }
    scope.Device().EndFrame();
    UseAsClearShader(nullptr);
    DestroySingleObject(clear);
}

TEST(GraphicsPicture, ClearInViewportEqualsScissoredClear)
{
    const std::string output = RunGLESChild("GraphicsPictureChild.ClearInViewport*", "");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
