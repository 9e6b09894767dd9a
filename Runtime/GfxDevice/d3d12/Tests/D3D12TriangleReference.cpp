// The Direct3D 12 triangle drawn by plain OpenGL, without the engine: the reference picture of the
// vkd3d check.
//
//   d3d12_triangle_reference <size>
//
// On Mesa's surfaceless EGL platform (GL 4.5 core) it clears a size x size RGBA8 frame buffer to
// (0.1, 0.2, 0.3, 1), draws one triangle with a colour per corner (positions and colours as in the
// test: (0, 0.8) red, (0.7, -0.6) green, (-0.7, -0.6) blue) and writes the pixels as raw RGBA to
// standard output, top row first (as a Direct3D read-back is laid out).
#include "D3D12ReferenceGL.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
int ReferenceFail(const char* what)
{
    std::fprintf(stderr, "d3d12_triangle_reference: %s\n", what);
    return 1;
}

const char* kVertexSource = R"(#version 450 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 colour;
out vec4 vertexColour;
void main() { gl_Position = position; vertexColour = colour; }
)";
const char* kFragmentSource = R"(#version 450 core
in vec4 vertexColour;
out vec4 fragmentColour;
void main() { fragmentColour = vertexColour; }
)";

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return ReferenceFail("usage: d3d12_triangle_reference <size>");
    const int size = std::atoi(argv[1]);
    if (size <= 0 || size > 1024)
        return ReferenceFail("bad size");

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    if (const char* failed = OpenSurfacelessGL45(display, context))
        return ReferenceFail(failed);

    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return ReferenceFail("frame buffer incomplete");

    GLuint vs = CompileReferenceShader(GL_VERTEX_SHADER, kVertexSource), fs = CompileReferenceShader(GL_FRAGMENT_SHADER, kFragmentSource);
    if (vs == 0 || fs == 0)
        return ReferenceFail("shader compile failed");
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    const float vertices[] = {0.0f, 0.8f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f,  0.7f,  -0.6f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f,
                              -0.7f, -0.6f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);

    glViewport(0, 0, size, size);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    std::vector<unsigned char> pixels(size_t(size) * size_t(size) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows start at the bottom; the output starts at the top.
    for (int row = size - 1; row >= 0; --row)
        std::fwrite(pixels.data() + size_t(row) * size_t(size) * 4, 1, size_t(size) * 4, stdout);

    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    CloseSurfacelessGL(display, context);
    return 0;
}
