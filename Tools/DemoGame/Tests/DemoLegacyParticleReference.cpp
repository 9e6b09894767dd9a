// The legacy particle test game's picture drawn by plain OpenGL, without the engine.
//
//   legacy_particle_reference_render <geometry.txt> <out.png>
//
// It reads the quads DemoLegacyParticlePicture.py wrote (the view-projection matrix and, per
// vertex, the world position, the colour bytes and the texture coordinate), makes a GL 4.5 core
// context on Mesa's surfaceless EGL platform, clears a frame buffer to black, adds every quad with
// the game material's fragment and its sheet texture (DemoLegacyParticleSettings.h) under one-one
// blending, and writes it as a PNG.
#include "../DemoLegacyParticleSettings.h"
#include "DemoPictures.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
int Fail(const char* what) { return referencegl::Fail("legacy_particle_reference_render", what); }

using Vertex = referencegl::ParticleVertex;
}  // namespace

int main(int argc, char** argv)
{
    using namespace demolegacyparticles;
    if (argc != 3)
        return Fail("usage: legacy_particle_reference_render <geometry.txt> <out.png>");
    std::ifstream in(argv[1]);
    int width = 0, height = 0;
    float viewProjection[16];
    size_t count = 0;
    in >> width >> height;
    for (float& v : viewProjection)
        in >> v;
    in >> count;
    if (!in || width <= 0 || height <= 0 || width > 4096 || height > 4096 || count > 6 * 16250)
        return Fail("unreadable geometry");
    std::vector<Vertex> vertices(count);
    for (Vertex& v : vertices)
    {
        int c[4];
        in >> v.position[0] >> v.position[1] >> v.position[2] >> c[0] >> c[1] >> c[2] >> c[3] >> v.uv[0] >> v.uv[1];
        for (int k = 0; k < 4; ++k)
            v.color[k] = static_cast<uint8_t>(c[k]);
    }
    if (!in)
        return Fail("short geometry");

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const referencegl::FrameBuffer frame = referencegl::MakeFrameBuffer(width, height);
    if (!frame.complete)
        return Fail("frame buffer incomplete");

    // The sheet, point sampled and clamped as the game's texture is.
    std::vector<uint8_t> texels(size_t(kSheetSize) * kSheetSize * 4);
    for (int y = 0; y < kSheetSize; ++y)
        for (int x = 0; x < kSheetSize; ++x)
            SheetTexel(x, y, &texels[(size_t(y) * kSheetSize + x) * 4]);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSheetSize, kSheetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const std::string vertexText = R"(#version 330
uniform mat4 viewProjection;
in vec3 position;
in vec4 colour;
in vec2 texcoord;
out vec2 uv;
out vec4 tint;
void main()
{
    uv = texcoord;
    tint = colour;
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";
    const GLuint vs = referencegl::CompileShader(GL_VERTEX_SHADER, vertexText);
    const GLuint fs = referencegl::CompileShader(GL_FRAGMENT_SHADER, std::string("#version 330\n") + kSheetFragmentGLSL);
    if (vs == 0 || fs == 0)
        return Fail("the shaders do not compile");
    const GLuint program = referencegl::LinkProgram(vs, fs, {"position", "colour", "texcoord"});
    if (program == 0)
        return Fail("the program does not link");

    referencegl::BindParticleVertices(vertices);

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_FALSE, viewProjection);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);
    if (!vertices.empty())
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    glFinish();

    return referencegl::WritePicture(egl, width, height, argv[2], "legacy_particle_reference_render");
}
