#pragma once
// The demo's lit objects drawn as the deferred paths draw them, by plain OpenGL, for the demo's plain
// GL program ("--gbuffer 3" or "--gbuffer 2"): the "Standard" shader's deferred passes
// (DemoDeferredSettings.h) and the deferred test game's light GLSL.
//
// Path 3 (deferred shading): the objects' DEFERRED pass into four targets (RGBA8, RGBA8, RGB10A2,
// RGB10A2) with a depth-stencil buffer whose stencil marks them, the depth copied into a texture, each
// light as a full-screen quad multiplied (2^-light) into the fourth target where the stencil is marked
// (the point light first, the directional light last, its share collected to screen space from the
// copy), then the picture gets the depth and stencil and the final pass where the stencil is marked.
// Path 2 (legacy deferred lighting): the objects' PREPASSBASE pass into one RGBA8 normals target, the
// lights with the legacy variant into an RGBA8 light buffer cleared to 1, then the objects again in
// the picture with their PREPASSFINAL pass. A point light's full-screen quad adds nothing outside its
// range, as its volume does not reach there.

#include "../DemoDeferredSettings.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace demogbuffer
{
struct Camera
{
    int width = 0;
    int height = 0;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float fieldOfView = 60.0f;
    glm::mat4 cameraToWorld{1.0f};  // camera space looking down +z
};

struct Lights
{
    bool sun = false;
    glm::vec3 sunForward{0, 0, 1};
    glm::vec4 sunColor{0};
    bool point = false;
    glm::vec3 pointPosition{0};
    float pointRange = 1;
    glm::vec4 pointColor{0};
};

// Draws every lit object with the program given (its matrices, colour and texture values set per object).
using DrawObjects = std::function<void(GLuint program)>;
using SetEnvironment = std::function<void(GLuint program)>;

// One stage of a GLSL text: "#version 330", the defines, the stage's define, the text; 0 (the log on
// the standard error) when it does not compile.
inline GLuint CompileStage(GLenum stage, const std::string& defines, const std::string& glsl)
{
    const std::string text = std::string("#version 330\n") + defines + (stage == GL_VERTEX_SHADER ? "#define VERTEX 1\n" : "#define FRAGMENT 1\n") + glsl;
    return referencegl::CompileShader(stage, text.c_str(), "the reference's GLSL");
}

// A frame buffer of the colour textures (drawn in their order) and the depth-stencil texture (none
// for 0); without colour targets it neither draws nor reads colour.
inline GLuint Framebuffer(const std::vector<GLuint>& colors, GLuint depthStencil)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<GLenum> buffers;
    for (size_t i = 0; i < colors.size(); ++i)
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, colors[i], 0);
        buffers.push_back(GLenum(GL_COLOR_ATTACHMENT0 + i));
    }
    if (depthStencil != 0)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthStencil, 0);
    if (buffers.empty())
    {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    else
        glDrawBuffers(GLsizei(buffers.size()), buffers.data());
    return framebuffer;
}

// A 2D texture bound to the unit and named to the program's sampler.
inline void BindTexture(GLuint program, const char* name, int unit, GLuint texture)
{
    glUniform1i(glGetUniformLocation(program, name), unit);
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

class GBufferReference
{
public:
    // The programs (linked with the attribute locations of the program whose mesh arrays are drawn),
    // the targets and the full-screen quad; false when something does not build.
    bool Init(int path, const Camera& camera, GLuint attributeSource, bool sunShadows)
    {
        m_Path = path;
        m_Camera = camera;
        const std::string vertex = demodeferred::kStandardPassesVertexGLSL;
        m_Geometry = Link(attributeSource, "", vertex + (path == 3 ? demodeferred::kStandardDeferredFragmentGLSL
                                                                      : demodeferred::kStandardPrePassBaseFragmentGLSL));
        m_Final = path == 3 ? Link(attributeSource, "", demodeferred::kDeferredFinalGLSL.c_str())
                            : Link(attributeSource, "", vertex + demodeferred::kStandardPrePassFinalFragmentGLSL);
        const std::string legacy = path == 2 ? "#define DEMO_LEGACY 1\n" : "";
        m_PointLight = Link(attributeSource, legacy + "#define DEMO_POINT 1\n", demodeferred::kDeferredLightGLSL.c_str());
        m_SunLight = Link(attributeSource, legacy + (sunShadows ? "#define DEMO_SCREEN_SHADOWS 1\n" : ""), demodeferred::kDeferredLightGLSL.c_str());
        if (m_Geometry == 0 || m_Final == 0 || m_PointLight == 0 || m_SunLight == 0)
            return false;
        m_Albedo = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        m_Specular = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        m_Normal = Texture(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        m_Lighting = Texture(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        m_Normals = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        m_LightBuffer = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        m_DepthStencil = Texture(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
        m_DepthCopy = Texture(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
        m_GeometryTarget = path == 3 ? Framebuffer({m_Albedo, m_Specular, m_Normal, m_Lighting}, m_DepthStencil) : Framebuffer({m_Normals}, m_DepthStencil);
        m_LightTarget = Framebuffer({path == 3 ? m_Lighting : m_LightBuffer}, m_DepthStencil);
        m_CopyTarget = Framebuffer({}, m_DepthCopy);
        for (GLuint target : {m_GeometryTarget, m_LightTarget, m_CopyTarget})
        {
            glBindFramebuffer(GL_FRAMEBUFFER, target);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                return false;
        }
        MakeScreenQuad(attributeSource);
        return true;
    }

    // The geometry pass: the targets cleared (colour 0, depth 1, stencil 0), every object marking the
    // stencil with 0x80; then the depth copied into the texture the light passes read.
    void DrawGeometry(const DrawObjects& drawObjects, const glm::mat4& viewProjection, GLuint texture, const SetEnvironment& setEnvironment)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_GeometryTarget);
        glViewport(0, 0, m_Camera.width, m_Camera.height);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        const float zero[4] = {0, 0, 0, 0};
        for (int i = 0; i < (m_Path == 3 ? 4 : 1); ++i)
            glClearBufferfv(GL_COLOR, i, zero);
        glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0x80, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilMask(0xEF);
        glUseProgram(m_Geometry);
        glUniformMatrix4fv(glGetUniformLocation(m_Geometry, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(viewProjection));
        BindTexture(m_Geometry, "_MainTex", 0, texture);
        setEnvironment(m_Geometry);
        drawObjects(m_Geometry);
        glDisable(GL_STENCIL_TEST);
        glStencilMask(0xFF);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_GeometryTarget);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_CopyTarget);
        glBlitFramebuffer(0, 0, m_Camera.width, m_Camera.height, 0, 0, m_Camera.width, m_Camera.height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }

    // The depth the screen-space shadows are collected from.
    GLuint DepthTexture() const { return m_DepthCopy; }

    // The lights, multiplied into the lighting buffer (path 3) or the light buffer cleared to 1 (path 2)
    // where the stencil marks an object; the sun reads its collected share when it has one.
    void DrawLights(const Lights& lights, GLuint collected)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_LightTarget);
        glViewport(0, 0, m_Camera.width, m_Camera.height);
        if (m_Path == 2)
        {
            const float one[4] = {1, 1, 1, 1};
            glClearBufferfv(GL_COLOR, 0, one);
        }
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, 0x80, 0x80);
        glStencilMask(0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        const auto light = [&](GLuint program, const glm::vec4& position, const glm::vec4& direction, const glm::vec4& color) {
            glUseProgram(program);
            SetScreenValues(program);
            glUniform4fv(glGetUniformLocation(program, "_LightPos"), 1, glm::value_ptr(position));
            glUniform4fv(glGetUniformLocation(program, "_LightDir"), 1, glm::value_ptr(direction));
            glUniform4fv(glGetUniformLocation(program, "_LightColor"), 1, glm::value_ptr(color));
            BindTexture(program, "_CameraDepthTexture", 0, m_DepthCopy);
            BindTexture(program, "_CameraGBufferTexture0", 1, m_Albedo);
            BindTexture(program, "_CameraGBufferTexture2", 2, m_Normal);
            BindTexture(program, "_CameraNormalsTexture", 3, m_Normals);
            if (collected != 0)
                BindTexture(program, "_ShadowMapTexture", 4, collected);
            glBindVertexArray(m_QuadArray);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        };
        if (lights.point)
            light(m_PointLight, glm::vec4(lights.pointPosition, 1.0f / (lights.pointRange * lights.pointRange)), glm::vec4(0, 0, 1, 0), lights.pointColor);
        if (lights.sun)
            light(m_SunLight, glm::vec4(0, 0, 0, 1), glm::vec4(glm::normalize(lights.sunForward), 0.0f), lights.sunColor);
        glDisable(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
        glStencilMask(0xFF);
        glDepthMask(GL_TRUE);
        glActiveTexture(GL_TEXTURE0);
    }

    // Into the picture's frame buffer, already cleared: path 3 takes the geometry's depth and stencil
    // and draws the final pass where the stencil is marked; path 2 draws every object again with its
    // final pass. Leaves the depth test (less or equal), back-face culling and clockwise front faces on.
    void Compose(GLuint framebuffer, const DrawObjects& drawObjects, const glm::mat4& viewProjection, GLuint texture,
                 const SetEnvironment& setEnvironment)
    {
        glViewport(0, 0, m_Camera.width, m_Camera.height);
        if (m_Path == 3)
        {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_GeometryTarget);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
            glBlitFramebuffer(0, 0, m_Camera.width, m_Camera.height, 0, 0, m_Camera.width, m_Camera.height,
                              GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glDisable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_EQUAL, 0x80, 0x80);
            glStencilMask(0);
            glUseProgram(m_Final);
            SetScreenValues(m_Final);
            BindTexture(m_Final, "_LightBuffer", 0, m_Lighting);
            glBindVertexArray(m_QuadArray);
            glDrawArrays(GL_TRIANGLES, 0, 6);
            glDisable(GL_STENCIL_TEST);
            glStencilMask(0xFF);
            glDepthMask(GL_TRUE);
        }
        else
        {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_TRUE);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CW);
            glUseProgram(m_Final);
            glUniformMatrix4fv(glGetUniformLocation(m_Final, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(viewProjection));
            SetScreenValues(m_Final);
            BindTexture(m_Final, "_LightBuffer", 1, m_LightBuffer);
            BindTexture(m_Final, "_MainTex", 0, texture);
            setEnvironment(m_Final);
            drawObjects(m_Final);
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
    }

private:
    static GLuint Link(GLuint attributeSource, const std::string& defines, const std::string& glsl)
    {
        const GLuint vs = CompileStage(GL_VERTEX_SHADER, defines, glsl), fs = CompileStage(GL_FRAGMENT_SHADER, defines, glsl);
        return referencegl::LinkProgramLike(vs, fs, attributeSource, {"in_POSITION0", "in_NORMAL0", "in_TEXCOORD0"});
    }

    GLuint Texture(GLenum internal, GLenum format, GLenum type) const
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), m_Camera.width, m_Camera.height, 0, format, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texture;
    }

    // The full-screen quad over 0..1: texture coordinates 0..1 and, as normals, the corners' camera-space
    // rays (+z forward) at the far plane.
    void MakeScreenQuad(GLuint attributeSource)
    {
        const float t = std::tan(glm::radians(m_Camera.fieldOfView) * 0.5f) * m_Camera.farClip;
        const float aspect = float(m_Camera.width) / float(m_Camera.height);
        std::vector<float> quad;
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners)
        {
            const float values[8] = {c[0], c[1], 0.0f, (c[0] * 2.0f - 1.0f) * aspect * t, (c[1] * 2.0f - 1.0f) * t, m_Camera.farClip, c[0], c[1]};
            quad.insert(quad.end(), values, values + 8);
        }
        glGenVertexArrays(1, &m_QuadArray);
        glBindVertexArray(m_QuadArray);
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quad.size() * sizeof(float)), quad.data(), GL_STATIC_DRAW);
        const struct
        {
            const char* name;
            GLint size;
            size_t offset;
        } channels[] = {{"in_POSITION0", 3, 0}, {"in_NORMAL0", 3, 12}, {"in_TEXCOORD0", 2, 24}};
        for (const auto& channel : channels)
            if (const GLint location = glGetAttribLocation(attributeSource, channel.name); location >= 0)
            {
                glEnableVertexAttribArray(GLuint(location));
                glVertexAttribPointer(GLuint(location), channel.size, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(channel.offset));
            }
    }

    // The full-screen values of the quad passes and the camera values the light passes read.
    void SetScreenValues(GLuint program) const
    {
        const glm::mat4 screen = glm::mat4(glm::vec4(2, 0, 0, 0), glm::vec4(0, 2, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(-1, -1, 0, 1));
        const glm::mat4 identity(1.0f);
        if (m_Path == 3 || program != m_Final)
        {
            glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(screen));
            glUniformMatrix4fv(glGetUniformLocation(program, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
        }
        glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixV"), 1, GL_FALSE, glm::value_ptr(identity));
        glUniform1f(glGetUniformLocation(program, "_LightAsQuad"), 1.0f);
        const double n = m_Camera.nearClip, f = m_Camera.farClip, x = 1.0 - f / n, y = f / n;
        glUniform4f(glGetUniformLocation(program, "_ZBufferParams"), float(x), float(y), float(x / f), float(y / f));
        glUniform4f(glGetUniformLocation(program, "_ScreenParams"), float(m_Camera.width), float(m_Camera.height), 1.0f + 1.0f / float(m_Camera.width),
                    1.0f + 1.0f / float(m_Camera.height));
        glUniformMatrix4fv(glGetUniformLocation(program, "qorva_CameraToWorld"), 1, GL_FALSE, glm::value_ptr(m_Camera.cameraToWorld));
    }

    int m_Path = 3;
    Camera m_Camera;
    GLuint m_Geometry = 0, m_Final = 0, m_PointLight = 0, m_SunLight = 0;
    GLuint m_Albedo = 0, m_Specular = 0, m_Normal = 0, m_Lighting = 0, m_Normals = 0, m_LightBuffer = 0, m_DepthStencil = 0, m_DepthCopy = 0;
    GLuint m_GeometryTarget = 0, m_LightTarget = 0, m_CopyTarget = 0, m_QuadArray = 0;
};
}  // namespace demogbuffer
