// The image-effect test game's frame drawn by plain OpenGL, without the engine.
//
//   image_effect_reference_render <out.png> [no-half | depth-normals]
//
// It makes a GL 4.5 core context on Mesa's surfaceless EGL platform and draws what the game's camera
// shows (DemoImageEffectSettings.h) with the game's own GLSL: the opaque quads into an RGBA8 texture
// with a depth buffer, the tint effect from it into a second RGBA8 texture, the transparent quad
// blended over that with the first's depth, then the half effect (left out with "no-half") and the
// invert effect into the picture, which it writes as a PNG. With "depth-normals" the picture is the
// camera's depth-normals texture instead, shown by the fourth effect's GLSL: cleared to (0.5, 0.5, 1,
// 1), the opaque quads drawn with the game's depth-normals GLSL (the transparent one is not an
// "Opaque" object).
#include "../DemoImageEffectSettings.h"
#include "DemoPictures.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace demoimageeffects;

int Fail(const char* what) { return referencegl::Fail("image_effect_reference_render", what); }

GLuint Compile(GLenum stage, const char* glsl)
{
    const std::string text = std::string("#version 330\n") + (stage == GL_VERTEX_SHADER ? "#define VERTEX\n" : "#define FRAGMENT\n") + glsl;
    return referencegl::CompileShader(stage, text.c_str());
}

GLuint Program(const char* glsl)
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, glsl), fs = Compile(GL_FRAGMENT_SHADER, glsl);
    return referencegl::LinkProgram(vs, fs, {"in_POSITION0", "in_TEXCOORD0", "in_NORMAL0"});
}

// Column-major 4 x 4 matrices.
struct Matrix
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The camera's view-projection: orthographic, half height kOrthographicSize, the picture's aspect,
// near 0.3 and far 1000, camera space looking down -z from (0, 0, kCameraZ) along +z.
Matrix CameraViewProjection()
{
    const float n = 0.3f, f = 1000.0f;
    const float halfWidth = kOrthographicSize * float(kPictureWidth) / float(kPictureHeight);
    Matrix vp;
    vp.m[0] = 1.0f / halfWidth;
    vp.m[5] = 1.0f / kOrthographicSize;
    // Camera-space z = -(z - kCameraZ); clip z = -2 / (f - n) * zCamera - (f + n) / (f - n).
    vp.m[10] = 2.0f / (f - n);
    vp.m[14] = 2.0f * (-kCameraZ) / (f - n) - (f + n) / (f - n);
    return vp;
}

// The full-screen projection of the blits: 0..1 onto the target.
Matrix ScreenProjection()
{
    Matrix p;
    p.m[0] = 2.0f;
    p.m[5] = 2.0f;
    p.m[12] = -1.0f;
    p.m[13] = -1.0f;
    return p;
}

// The camera's view: camera space looks down -z from (0, 0, kCameraZ), z = -(z - kCameraZ).
Matrix CameraView()
{
    Matrix v;
    v.m[10] = -1.0f;
    v.m[14] = kCameraZ;
    return v;
}

void SetMatrices(GLuint program, const Matrix& vp)
{
    const Matrix identity;
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixVP"), 1, GL_FALSE, vp.m);
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_ObjectToWorld"), 1, GL_FALSE, identity.m);
}

void Draw(const std::vector<float>& vertices)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 5));
    glDeleteBuffers(1, &buffer);
}

// Two triangles over the rectangle (l, b, r, t) at depth z, texture coordinates 0..1.
std::vector<float> Rectangle(float l, float b, float r, float t, float z)
{
    return {l, b, z, 0, 0, r, b, z, 1, 0, r, t, z, 1, 1, l, b, z, 0, 0, r, t, z, 1, 1, l, t, z, 0, 1};
}

// The opaque quads' depth-normals: their normal faces the camera (-z), the camera's far plane is 1000.
void DrawDepthNormals(GLuint program)
{
    glUseProgram(program);
    SetMatrices(program, CameraViewProjection());
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixV"), 1, GL_FALSE, CameraView().m);
    glUniform4f(glGetUniformLocation(program, "_ProjectionParams"), 1.0f, 0.3f, 1000.0f, 1.0f / 1000.0f);
    glVertexAttrib3f(2, 0.0f, 0.0f, -1.0f);
    for (const Quad& quad : kOpaqueQuads)
        Draw(Rectangle(quad.rect[0], quad.rect[1], quad.rect[2], quad.rect[3], quad.z));
}

void DrawQuad(GLuint program, const Quad& quad)
{
    glUseProgram(program);
    SetMatrices(program, CameraViewProjection());
    glUniform4fv(glGetUniformLocation(program, "_Color"), 1, quad.color);
    Draw(Rectangle(quad.rect[0], quad.rect[1], quad.rect[2], quad.rect[3], quad.z));
}

GLuint ColorTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPictureWidth, kPictureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint Framebuffer(GLuint color, GLuint depth)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    if (depth != 0)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return framebuffer;
}

// The effect's pass from `source` into the bound target: ZTest Always, no depth writes, no blending.
void ApplyEffect(GLuint program, const demoimageeffects::Effect& effect, GLuint source)
{
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(program);
    SetMatrices(program, ScreenProjection());
    glUniform4f(glGetUniformLocation(program, "_MainTex_ST"), 1, 1, 0, 0);
    glUniform4f(glGetUniformLocation(program, "_Scale"), effect.scale[0], effect.scale[1], effect.scale[2], 1);
    glUniform4f(glGetUniformLocation(program, "_Offset"), effect.offset[0], effect.offset[1], effect.offset[2], 0);
    glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    Draw(Rectangle(0, 0, 1, 1, 0.1f));
}
}  // namespace

int main(int argc, char** argv)
{
    const bool depthNormals = argc == 3 && std::strcmp(argv[2], "depth-normals") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !depthNormals && std::strcmp(argv[2], "no-half") != 0))
        return Fail("usage: image_effect_reference_render <out.png> [no-half | depth-normals]");
    const bool half = argc == 2;

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const GLuint colorProgram = Program(demoglsl::kFlatColorGLSL), effectProgram = Program(kEffectGLSL);
    const GLuint depthNormalsProgram = Program(kDepthNormalsGLSL), showProgram = Program(kShowDepthNormalsGLSL);
    if (colorProgram == 0 || effectProgram == 0 || depthNormalsProgram == 0 || showProgram == 0)
        return Fail("the shaders do not build");
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kPictureWidth, kPictureHeight);
    const GLuint scene = ColorTexture(), tinted = ColorTexture(), halved = ColorTexture(), picture = ColorTexture();
    const GLuint sceneTarget = Framebuffer(scene, depth), tintedTarget = Framebuffer(tinted, depth);
    const GLuint halvedTarget = Framebuffer(halved, 0), pictureTarget = Framebuffer(picture, 0);
    glViewport(0, 0, kPictureWidth, kPictureHeight);

    if (depthNormals)
    {
        // The texture, then the effect that shows it into the picture.
        const GLuint encoded = ColorTexture();
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer(encoded, 0));
        GLuint pictureDepth = 0;
        glGenRenderbuffers(1, &pictureDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, pictureDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kPictureWidth, kPictureHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pictureDepth);
        glClearColor(0.5f, 0.5f, 1.0f, 1.0f);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        DrawDepthNormals(depthNormalsProgram);
        glBindFramebuffer(GL_FRAMEBUFFER, pictureTarget);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(showProgram);
        SetMatrices(showProgram, ScreenProjection());
        glUniform1i(glGetUniformLocation(showProgram, "_CameraDepthNormalsTexture"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, encoded);
        Draw(Rectangle(0, 0, 1, 1, 0.1f));
    }
    // The opaque objects.
    glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
    glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], 1.0f);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    for (const Quad& quad : kOpaqueQuads)
        DrawQuad(colorProgram, quad);
    // The effect after them.
    glBindFramebuffer(GL_FRAMEBUFFER, tintedTarget);
    ApplyEffect(effectProgram, kTint, scene);
    // The transparent quad, tested against the opaque objects' depth.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawQuad(colorProgram, kTransparentQuad);
    // The final effects.
    GLuint last = tinted;
    if (half)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, halvedTarget);
        ApplyEffect(effectProgram, kHalf, tinted);
        last = halved;
    }
    if (!depthNormals)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, pictureTarget);
        ApplyEffect(effectProgram, kInvert, last);
    }
    glFinish();

    const int width = kPictureWidth, height = kPictureHeight;
    glBindFramebuffer(GL_FRAMEBUFFER, pictureTarget);
    return referencegl::WritePicture(egl, width, height, argv[1], "image_effect_reference_render");
}
