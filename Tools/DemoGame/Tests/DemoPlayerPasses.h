#pragma once

// The passes the real player draws for the demo besides its main camera's, for the plain GL
// program's "--player-passes" (the frame-rate benchmark's anchor): the real-time reflection probe's
// capture time-sliced over three frames, the skinned strip's skinning on the device, and the
// monitor camera's values. The probe renders every
// frame with all faces at once, so its three steps repeat: the six faces (each drawn into a square
// target with a depth buffer, then copied into the first cube's face), the first mip's blur (and
// its copy back), then the rest of the chain, the convolution and the copy into the probe's own
// cube. Its cubes are half-float with every mip down to 1 x 1; the filters are the demo's built-in
// cube shaders (BuiltinShaderGLSL.h), one face of one mip per pass.
#include "../BuiltinShaderGLSL.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace demoplayerpasses
{
// The monitor camera as the demo tool places it: at (0, 5, -5) looking along +z, drawing into a
// 128 x 64 render texture with a depth buffer, cleared to its solid colour, before the main camera.
struct MonitorCamera
{
    static constexpr int kWidth = 128, kHeight = 64;
    static constexpr float kPosition[3] = {0.0f, 5.0f, -5.0f};
    static constexpr float kRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float kBackground[4] = {0.75f, 0.25f, 0.125f, 1.0f};
};

// Whether a world box, swept by `sweep` (the box and its copy moved by it, and all between), lies
// wholly outside the frustum of a view-projection matrix: all its corners beyond one clip plane.
// With ignoreNear the near plane does not cull (shadow casters in front of a light's box still cast
// into it).
inline bool BoxOutside(const glm::mat4& clip, const glm::vec3& lo, const glm::vec3& hi, bool ignoreNear,
                       const glm::vec3& sweep = glm::vec3(0.0f))
{
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int corner = 0; corner < 16; ++corner)
    {
        const glm::vec3 moved = (corner & 8) ? sweep : glm::vec3(0.0f);
        const glm::vec4 p = clip * glm::vec4(glm::vec3((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z) + moved, 1.0f);
        outside[0] += p.x < -p.w;
        outside[1] += p.x > p.w;
        outside[2] += p.y < -p.w;
        outside[3] += p.y > p.w;
        outside[4] += p.z < -p.w;
        outside[5] += p.z > p.w;
    }
    for (int plane = 0; plane < 6; ++plane)
        if (outside[plane] == 16 && !(ignoreNear && plane == 4))
            return true;
    return false;
}

// The level of the blurred chain that the convolution samples for a mip of a cube of the given
// width: the square of the mip's share of the chain, as a level between 0 and 7.
inline float ConvolutionLevel(int mip, int width)
{
    if ((width >> mip) <= 1)
        return 7.0f;
    const float wanted = std::pow(float(mip) / 6.0f, 1.9f) * float(width) * 2.0f;
    float size = 256.0f;
    int level = 7;
    while (size > wanted && level > 0)
    {
        size *= 0.5f;
        --level;
    }
    return size > wanted ? 0.0f : float(level) + (wanted - size) / size;
}

// The sky as the player draws it: not a cube but a sphere of directions, an octahedron's faces each
// split three times into four (the new corners pushed out onto the sphere), then the triangles near
// the horizon (no corner above |y| 0.5, then none above 0.25) split again into three: the corner
// whose two edges climb most is joined to the middles of those edges, and the rest of the triangle
// cut along its shorter diagonal. The corners of each triangle in turn, three floats each.
inline std::vector<float> SkySphereCorners()
{
    struct Triangle
    {
        glm::vec3 a, b, c;
    };
    const glm::vec3 up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<Triangle> triangles = {{up, nz, px}, {up, px, pz}, {up, pz, nx}, {up, nx, nz},
                                       {down, px, nz}, {down, pz, px}, {down, nx, pz}, {down, nz, nx}};
    std::vector<Triangle> next;
    for (int step = 0; step < 3; ++step)
    {
        next.clear();
        for (const Triangle& t : triangles)
        {
            const glm::vec3 ab = glm::normalize(t.a + t.b), bc = glm::normalize(t.b + t.c), ca = glm::normalize(t.c + t.a);
            next.insert(next.end(), {{t.a, ab, ca}, {ab, t.b, bc}, {bc, ca, ab}, {t.c, ca, bc}});
        }
        triangles.swap(next);
    }
    for (float threshold : {0.5f, 0.25f})
    {
        next.clear();
        for (const Triangle& t : triangles)
        {
            if (std::max(std::fabs(t.a.y), std::max(std::fabs(t.b.y), std::fabs(t.c.y))) > threshold)
            {
                next.push_back(t);
                continue;
            }
            // P is the corner opposite the edge whose ends differ least in height.
            const float kl = std::fabs(t.b.y - t.a.y), lm = std::fabs(t.b.y - t.c.y), mk = std::fabs(t.c.y - t.a.y);
            const glm::vec3 &p = lm > kl && mk > kl ? t.c : kl > lm && mk > lm ? t.a : t.b;
            const glm::vec3 &q = &p == &t.c ? t.a : &p == &t.a ? t.b : t.c;
            const glm::vec3 &r = &p == &t.c ? t.b : &p == &t.a ? t.c : t.a;
            const glm::vec3 m1 = glm::normalize((q + p) * 0.5f), m2 = glm::normalize((r + p) * 0.5f);
            next.push_back({p, m1, m2});
            if (glm::dot(m2 - q, m2 - q) > glm::dot(m1 - r, m1 - r))
                next.insert(next.end(), {{m1, q, r}, {m2, m1, r}});
            else
                next.insert(next.end(), {{m2, m1, q}, {m2, q, r}});
        }
        triangles.swap(next);
    }
    std::vector<float> corners;
    for (const Triangle& t : triangles)
        for (const glm::vec3& corner : {t.a, t.b, t.c})
            corners.insert(corners.end(), {corner.x, corner.y, corner.z});
    return corners;
}

class ProbeSlices
{
public:
    // The cubes, targets and programs for a probe of `size` texels; false when GL refuses one.
    bool Init(int size)
    {
        m_Size = size;
        m_Mips = 0;
        while ((size >> m_Mips) > 0)
            ++m_Mips;
        for (GLuint* cube : {&m_A, &m_B, &m_Own})
        {
            glGenTextures(1, cube);
            glBindTexture(GL_TEXTURE_CUBE_MAP, *cube);
            glTexStorage2D(GL_TEXTURE_CUBE_MAP, m_Mips, GL_RGBA16F, size, size);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        // Each face is drawn into a half-float square with a depth and stencil buffer.
        glGenTextures(1, &m_FaceColour);
        glBindTexture(GL_TEXTURE_2D, m_FaceColour);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16F, size, size);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size, size);
        glGenFramebuffers(1, &m_FaceFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_FaceFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_FaceColour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        // One frame buffer per cube, mip and face, made once as the player's device keeps them.
        for (GLuint cube : {m_A, m_B, m_Own})
            for (int mip = 0; mip < m_Mips; ++mip)
                for (int face = 0; face < 6; ++face)
                {
                    GLuint framebuffer = 0;
                    glGenFramebuffers(1, &framebuffer);
                    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), cube, mip);
                    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                        return false;
                    m_Framebuffers.push_back(framebuffer);
                }
        const auto link = [](const std::string& vertex, const std::string& fragment) {
            return referencegl::LinkProgram(referencegl::CompileShader(GL_VERTEX_SHADER, "#version 330\n#define VERTEX 1\n" + vertex),
                                            referencegl::CompileShader(GL_FRAGMENT_SHADER, "#version 330\n#define FRAGMENT 1\n" + fragment),
                                            {"in_POSITION0", "in_TEXCOORD0"});
        };
        m_Blit = link(BuiltinShaderGLSL::kBlitCopy.c_str(), BuiltinShaderGLSL::kBlitCopy.c_str());
        m_Copy = link(BuiltinShaderGLSL::kDirectionVertex.c_str(), BuiltinShaderGLSL::kCubeCopyFragment);
        m_Blur = link(BuiltinShaderGLSL::kDirectionVertex.c_str(), BuiltinShaderGLSL::kCubeBlurFragment);
        m_Blend = link(BuiltinShaderGLSL::kDirectionVertex.c_str(), BuiltinShaderGLSL::kCubeBlendFragment);
        if (m_Blit == 0 || m_Copy == 0 || m_Blur == 0 || m_Blend == 0)
            return false;
        MakeQuads();
        Sampling(m_Own, true);
        return true;
    }

    // The probe's own cube, finished every third frame: what the mirrors reflect.
    GLuint OwnCube() const { return m_Own; }

    // The step of frame `frame`: the faces (each seen through `drawSky` with its face index into the
    // bound square target), the first mip's blur, or the rest of the chain with the convolution and
    // the copy into the probe's own cube.
    void Step(int frame, const std::function<void(int face)>& drawSky)
    {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        m_Current = 0;
        const int step = frame % 3;
        if (step == 0)
        {
            for (int face = 0; face < 6; ++face)
            {
                glBindFramebuffer(GL_FRAMEBUFFER, m_FaceFramebuffer);
                glViewport(0, 0, m_Size, m_Size);
                glDepthMask(GL_TRUE);
                glClearDepth(1.0);
                glClearStencil(0);
                glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                drawSky(face);
                glDisable(GL_DEPTH_TEST);
                glDepthMask(GL_FALSE);
                glDisable(GL_CULL_FACE);
                Target(m_A, 0, face);
                glUseProgram(m_Blit);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, m_FaceColour);
                glUniform1i(glGetUniformLocation(m_Blit, "_MainTex"), 0);
                const glm::mat4 identity(1.0f);
                glUniformMatrix4fv(glGetUniformLocation(m_Blit, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(m_Ortho));
                glUniformMatrix4fv(glGetUniformLocation(m_Blit, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
                glUniform4f(glGetUniformLocation(m_Blit, "_MainTex_ST"), 1.0f, 1.0f, 0.0f, 0.0f);
                glBindVertexArray(m_BlitQuad);
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        else if (step == 1)
        {
            // The first mip blurred from the first cube into the second, and copied back.
            Sampling(m_A, false);
            for (int face = 0; face < 6; ++face)
                Filter(m_Blur, m_A, 0.0f, m_B, 1, face);
            for (int face = 0; face < 6; ++face)
                Filter(m_Copy, m_B, 1.0f, m_A, 1, face);
        }
        else
        {
            // The second cube gets the first mip for the chain, which goes on from there: odd mips
            // into the second cube, even ones back, each from the mip above.
            Sampling(m_A, false);
            Sampling(m_B, false);
            for (int face = 0; face < 6; ++face)
                Filter(m_Copy, m_A, 1.0f, m_B, 1, face);
            for (int mip = 2; mip < m_Mips; ++mip)
                for (int face = 0; face < 6; ++face)
                    Filter(m_Blur, (mip & 1) != 0 ? m_A : m_B, float(mip - 1), (mip & 1) != 0 ? m_B : m_A, mip, face);
            // The convolution: the whole blurred chain into the second cube, the first resampled from it.
            for (int mip = 0; mip < m_Mips; ++mip)
                if (mip < 2 || (mip & 1) == 0)
                    for (int face = 0; face < 6; ++face)
                        Filter(m_Copy, m_A, float(mip), m_B, mip, face);
            Sampling(m_B, true);
            for (int mip = 1; mip < m_Mips; ++mip)
                for (int face = 0; face < 6; ++face)
                    Filter(m_Copy, m_B, ConvolutionLevel(mip, m_Size), m_A, mip, face);
            // The finished capture into the probe's own cube: every face of every mip.
            Sampling(m_A, true);
            for (int mip = 0; mip < m_Mips; ++mip)
                for (int face = 0; face < 6; ++face)
                    Filter(m_Blend, m_A, float(mip), m_Own, mip, face);
        }
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }

private:
    void Target(GLuint cube, int mip, int face)
    {
        const int index = (cube == m_A ? 0 : cube == m_B ? 1 : 2) * m_Mips * 6 + mip * 6 + face;
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffers[size_t(index)]);
        const int size = std::max(1, m_Size >> mip);
        glViewport(0, 0, size, size);
    }

    static void Sampling(GLuint cube, bool trilinear)
    {
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, trilinear ? GL_LINEAR : GL_NEAREST);
    }

    // One face of one mip of `target` drawn by `program` from level `level` of `source`.
    void Filter(GLuint program, GLuint source, float level, GLuint target, int mip, int face)
    {
        Target(target, mip, face);
        if (program != m_Current)
        {
            glUseProgram(program);
            m_Current = program;
            const glm::mat4 identity(1.0f);
            glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixVP"), 1, GL_FALSE, glm::value_ptr(m_Ortho));
            glUniformMatrix4fv(glGetUniformLocation(program, "qorva_ObjectToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, source);
        if (program == m_Blend)
        {
            glUniform1i(glGetUniformLocation(program, "_TexA"), 0);
            glUniform1i(glGetUniformLocation(program, "_TexB"), 0);
            glUniform1f(glGetUniformLocation(program, "_value"), 1.0f);
        }
        else
            glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);
        glUniform1f(glGetUniformLocation(program, "_Level"), level);
        if (program == m_Blur)
        {
            glUniform1f(glGetUniformLocation(program, "_Texel"), 1.0f / float(std::max(1, m_Size >> mip)));
            glUniform1f(glGetUniformLocation(program, "_Scale"), 1.0f);
            glUniform1f(glGetUniformLocation(program, "_Radius"), 3.0f);
        }
        glBindVertexArray(m_FaceQuads[size_t(face)]);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }

    // The quads over the whole target under a 0..1 orthographic view: the blit's with its texture
    // corners, and one per cube face whose texture coordinate is the face's direction at the corner.
    void MakeQuads()
    {
        m_Ortho = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        auto quad = [&](const std::vector<float>& values, GLint coordinates) {
            GLuint array = 0, buffer = 0, elements = 0;
            glGenVertexArrays(1, &array);
            glBindVertexArray(array);
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(values.size() * 4), values.data(), GL_STATIC_DRAW);
            const GLsizei stride = GLsizei((3 + coordinates) * 4);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, coordinates, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
            glGenBuffers(1, &elements);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
            return array;
        };
        std::vector<float> blit;
        for (const auto& c : corners)
            blit.insert(blit.end(), {c[0], c[1], 0.1f, c[0], c[1]});
        m_BlitQuad = quad(blit, 2);
        for (int face = 0; face < 6; ++face)
        {
            std::vector<float> values;
            for (const auto& c : corners)
            {
                // The cube map's face layout: s and t across the face from -1 to 1.
                const float s = c[0] * 2.0f - 1.0f, t = c[1] * 2.0f - 1.0f;
                const glm::vec3 directions[6] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
                const glm::vec3& d = directions[face];
                values.insert(values.end(), {c[0], c[1], 0.1f, d.x, d.y, d.z});
            }
            m_FaceQuads.push_back(quad(values, 3));
        }
    }

    int m_Size = 0, m_Mips = 0;
    GLuint m_A = 0, m_B = 0, m_Own = 0, m_FaceColour = 0, m_FaceFramebuffer = 0;
    std::vector<GLuint> m_Framebuffers;
    GLuint m_Blit = 0, m_Copy = 0, m_Blur = 0, m_Blend = 0, m_Current = 0;
    GLuint m_BlitQuad = 0;
    std::vector<GLuint> m_FaceQuads;
    glm::mat4 m_Ortho{1.0f};
};

// The skinned strip's skinning as the player's device runs it every frame: its vertices through a
// vertex program that blends two bones' matrices by the second bone's weight, the skinned positions
// and normals recorded by transform feedback into a buffer, nothing rasterized.
class StreamOutSkinning
{
public:
    // The mesh's positions and normals (three floats a vertex) and the second bone's weights; false
    // when the program does not link.
    bool Init(const std::vector<float>& positions, const std::vector<float>& normals, const std::vector<float>& weights)
    {
        static const char* kVertex = R"(#version 330
in vec3 in_vertex;
in vec3 in_normal;
in float in_weight;
uniform mat4 bones[2];
out vec3 out_pos;
out vec3 out_normal;
void main()
{
    mat4 m = bones[0] * (1.0 - in_weight) + bones[1] * in_weight;
    out_pos = (m * vec4(in_vertex, 1.0)).xyz;
    out_normal = normalize((m * vec4(in_normal, 0.0)).xyz);
    gl_Position = vec4(out_pos, 1.0);
}
)";
        static const char* kFragment = "#version 330\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
        const GLuint vertex = referencegl::CompileShader(GL_VERTEX_SHADER, kVertex), fragment = referencegl::CompileShader(GL_FRAGMENT_SHADER, kFragment);
        if (vertex == 0 || fragment == 0)
            return false;
        m_Program = glCreateProgram();
        glAttachShader(m_Program, vertex);
        glAttachShader(m_Program, fragment);
        glBindAttribLocation(m_Program, 0, "in_vertex");
        glBindAttribLocation(m_Program, 1, "in_normal");
        glBindAttribLocation(m_Program, 2, "in_weight");
        const char* varyings[2] = {"out_pos", "out_normal"};
        glTransformFeedbackVaryings(m_Program, 2, varyings, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(m_Program);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        if (linked == 0)
            return false;
        m_Vertices = GLsizei(weights.size());
        glGenVertexArrays(1, &m_Array);
        glBindVertexArray(m_Array);
        const std::vector<float>* channels[3] = {&positions, &normals, &weights};
        for (GLuint c = 0; c < 3; ++c)
        {
            GLuint buffer = 0;
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(channels[c]->size() * 4), channels[c]->data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(c);
            glVertexAttribPointer(c, c == 2 ? 1 : 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        glGenBuffers(1, &m_Output);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, m_Output);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(m_Vertices) * 24, nullptr, GL_DYNAMIC_COPY);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
        return true;
    }

    void Draw(const glm::mat4 (&bones)[2])
    {
        glEnable(GL_RASTERIZER_DISCARD);
        glUseProgram(m_Program);
        glUniformMatrix4fv(glGetUniformLocation(m_Program, "bones"), 2, GL_FALSE, glm::value_ptr(bones[0]));
        glBindVertexArray(m_Array);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, m_Output);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, m_Vertices);
        glEndTransformFeedback();
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        glDisable(GL_RASTERIZER_DISCARD);
    }

private:
    GLuint m_Program = 0, m_Array = 0, m_Output = 0;
    GLsizei m_Vertices = 0;
};
}  // namespace demoplayerpasses
