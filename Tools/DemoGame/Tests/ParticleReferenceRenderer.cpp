// The particle test game's picture drawn by plain OpenGL, without the engine.
//
//   particle_reference_render <geometry.txt> <out.png>
//
// It reads the quads particle_picture.py wrote (the view-projection matrix and, per vertex, the
// world position, the colour bytes and the texture coordinate), makes a GL 4.5 core context on
// Mesa's surfaceless EGL platform, clears a frame buffer to black, adds every quad with the
// particle shader's fragment (DemoParticleSettings.h), or per group of quads the one it names (the
// sheet's of DemoParticleFxSettings.h), under one-one blending, and writes it as a PNG.
#include "../DemoParticleFxSettings.h"
#include "../DemoParticleSettings.h"
#include "DemoPictures.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
int Fail(const char* what) { return referencegl::Fail("particle_reference_render", what); }

using Vertex = referencegl::ParticleVertex;
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Fail("usage: particle_reference_render <geometry.txt> <out.png>");
    std::ifstream in(argv[1]);
    int width = 0, height = 0;
    float viewProjection[16];
    size_t count = 0;
    in >> width >> height;
    for (float& v : viewProjection)
        in >> v;
    // Either one vertex count (every quad with the round spot) or "groups N" and per group its
    // fragment (0 the round spot, 1 the sheet) and vertex count.
    std::string word;
    in >> word;
    size_t groupCount = 1;
    const bool grouped = word == "groups";
    if (grouped)
        in >> groupCount;
    else
        count = size_t(std::strtoull(word.c_str(), nullptr, 10));
    if (!in || width <= 0 || height <= 0 || groupCount > 8)
        return Fail("unreadable geometry");
    std::vector<Vertex> vertices;
    std::vector<std::pair<int, size_t>> groups;
    for (size_t g = 0; g < groupCount; ++g)
    {
        int fragment = 0;
        if (grouped)
            in >> fragment >> count;
        if (!in || count > 10000000 || fragment < 0 || fragment > 1)
            return Fail("unreadable geometry");
        groups.push_back({fragment, count});
        for (size_t i = 0; i < count; ++i)
        {
            Vertex v;
            int c[4];
            in >> v.position[0] >> v.position[1] >> v.position[2] >> c[0] >> c[1] >> c[2] >> c[3] >> v.uv[0] >> v.uv[1];
            for (int k = 0; k < 4; ++k)
                v.color[k] = static_cast<uint8_t>(c[k]);
            vertices.push_back(v);
        }
    }
    if (!in)
        return Fail("short geometry");

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const referencegl::FrameBuffer frame = referencegl::MakeFrameBuffer(width, height);
    if (!frame.complete)
        return Fail("frame buffer incomplete");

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
    const char* const fragments[2] = {demoparticles::kParticleFragmentGLSL, demoparticlefx::kSheetFragmentGLSL};
    GLuint programs[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
    {
        const GLuint fs = referencegl::CompileShader(GL_FRAGMENT_SHADER, std::string("#version 330\n") + fragments[k]);
        if (vs == 0 || fs == 0)
            return Fail("the shaders do not compile");
        const GLuint program = referencegl::LinkProgram(vs, fs, {"position", "colour", "texcoord"});
        if (program == 0)
            return Fail("the program does not link");
        programs[k] = program;
    }

    referencegl::BindParticleVertices(vertices);

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    GLint first = 0;
    for (const std::pair<int, size_t>& group : groups)
    {
        const GLuint program = programs[group.first];
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_FALSE, viewProjection);
        if (group.second > 0)
            glDrawArrays(GL_TRIANGLES, first, GLsizei(group.second));
        first += GLint(group.second);
    }
    glFinish();

    return referencegl::WritePicture(egl, width, height, argv[2], "particle_reference_render");
}
