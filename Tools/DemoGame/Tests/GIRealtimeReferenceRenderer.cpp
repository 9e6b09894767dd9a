// The real-time GI test game's wall drawn by plain OpenGL, without the engine.
//
//   gi_reference_render <atlas.raw> <out.png>
//
// It makes a GL 4.5 core context on Mesa's surfaceless EGL platform and, on black, draws the wall
// (DemoGIRealtimeSettings.h) where the orthographic camera puts it: it fills the picture. The atlas
// (kAtlasSize x kAtlasSize RGBM texels, rows from v = 0, as the independent numpy model encodes its
// solution) is uploaded as an RGBA8 texture without mips, bilinear and repeating; each pixel is the
// wall's albedo times the texel decoded for the gamma colour space (5 a^(1/2.2) rgb), sampled at the
// wall's second UV set through its rectangle in the atlas. It writes the picture as a PNG.
#include "../DemoGIRealtimeSettings.h"
#include "DemoPictures.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace
{
int Fail(const char* what)
{
    std::fprintf(stderr, "gi_reference_render: %s\n", what);
    return 1;
}

GLuint Compile(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "%s\n", log);
        return 0;
    }
    return shader;
}

const char kVertex[] = R"(#version 330
uniform vec4 rect;
in vec2 position;
in vec2 texcoord;
out vec2 lightmapCoordinate;
void main()
{
    lightmapCoordinate = texcoord * rect.xy + rect.zw;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
const char kFragment[] = R"(#version 330
uniform sampler2D lightmap;
uniform vec3 albedo;
in vec2 lightmapCoordinate;
out vec4 colour;
void main()
{
    vec4 texel = texture(lightmap, lightmapCoordinate);
    colour = vec4(albedo * (5.0 * pow(texel.a, 1.0 / 2.2) * texel.rgb), 1.0);
}
)";
}  // namespace

int main(int argc, char** argv)
{
    using namespace demorealtimegi;
    if (argc != 3)
        return Fail("usage: gi_reference_render <atlas.raw> <out.png>");
    std::vector<uint8_t> texels(size_t(kAtlasSize) * kAtlasSize * 4);
    std::ifstream file(argv[1], std::ios::binary);
    file.read(reinterpret_cast<char*>(texels.data()), std::streamsize(texels.size()));
    if (!file)
        return Fail("the atlas cannot be read");

    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return Fail("no eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return Fail("no surfaceless EGL display");
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs == 0)
        return Fail("no EGL configuration");
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return Fail("no GL 4.5 core context");

    const int width = kPictureWidth, height = kPictureHeight;
    GLuint framebuffer = 0, target = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &target);
    glBindRenderbuffer(GL_RENDERBUFFER, target);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail("frame buffer incomplete");

    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragment);
    if (vs == 0 || fs == 0)
        return Fail("the shaders do not compile");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texcoord");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return Fail("the program does not link");

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    const GIQuad& wall = kQuads[0];
    glUniform3f(glGetUniformLocation(program, "albedo"), wall.albedo[0] / 255.0f, wall.albedo[1] / 255.0f, wall.albedo[2] / 255.0f);
    glUniform4f(glGetUniformLocation(program, "rect"), wall.rect[2] / float(kAtlasSize), wall.rect[3] / float(kAtlasSize),
                wall.rect[0] / float(kAtlasSize), wall.rect[1] / float(kAtlasSize));
    glUniform1i(glGetUniformLocation(program, "lightmap"), 0);
    glActiveTexture(GL_TEXTURE0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    // The wall fills the view: its lightmap u runs along -x (its first edge), v along +y.
    const float vertices[] = {1, -1, 0, 0, -1, -1, 1, 0, -1, 1, 1, 1, 1, -1, 0, 0, -1, 1, 1, 1, 1, 1, 0, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glFinish();

    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    demopictures::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * height * 3);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            for (int k = 0; k < 3; ++k)
                picture.rgb[(size_t(row) * width + column) * 3 + k] = rgba[(size_t(height - 1 - row) * width + column) * 4 + k];
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return demopictures::WritePng(argv[2], picture) ? 0 : Fail("the PNG cannot be written");
}
