#pragma once
// What the plain-GL reference programs share: a core context (GL 4.5 unless asked otherwise) made
// current on Mesa's surfaceless EGL platform, with no window, display server or surface; their
// failures on stderr; shaders compiled and linked; an RGBA8 frame buffer of a given size to draw
// into; and the picture read back from it and written as a PNG.

#include "DemoPictures.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

namespace referencegl
{
struct SurfacelessContext
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    // Makes a core context of the GL version current: nullptr, or what failed.
    const char* Make(int major = 4, int minor = 5)
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
            return "no eglGetPlatformDisplayEXT";
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
            return "no surfaceless EGL display";
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs == 0)
            return "no EGL configuration";
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, major, EGL_CONTEXT_MINOR_VERSION, minor, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        {
            std::snprintf(m_Failure, sizeof(m_Failure), "no GL %d.%d core context", major, minor);
            return m_Failure;
        }
        return nullptr;
    }

    // Leaves the context, destroys it and lets the display go.
    void Release()
    {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglTerminate(display);
        display = EGL_NO_DISPLAY;
        context = EGL_NO_CONTEXT;
    }

private:
    char m_Failure[64] = {};
};

// Says on stderr what failed, as "<program>: <what>"; the program's exit status (1).
inline int Fail(const char* program, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program, what);
    return 1;
}

// One shader stage compiled from its whole text: the shader, or 0 with its log on stderr (after
// "<program>: shader does not compile:" when a program name is given).
inline GLuint CompileShader(GLenum stage, const char* source, const char* program = nullptr)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[4096] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        if (program != nullptr)
            std::fprintf(stderr, "%s: shader does not compile:\n%s\n", program, log);
        else
            std::fprintf(stderr, "%s\n", log);
        return 0;
    }
    return shader;
}

// The same for a text held in a string.
inline GLuint CompileShader(GLenum stage, const std::string& source, const char* program = nullptr)
{
    return CompileShader(stage, source.c_str(), program);
}

// The two stages linked, the attributes bound to locations 0, 1, ... in order: the program, or 0
// when either stage is 0 or the link fails.
inline GLuint LinkProgram(GLuint vertex, GLuint fragment, std::initializer_list<const char*> attributes = {})
{
    if (vertex == 0 || fragment == 0)
        return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    GLuint location = 0;
    for (const char* name : attributes)
        glBindAttribLocation(program, location++, name);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

// The two stages linked, each attribute bound to the location it has in attributeSource (those it
// lacks are left to the linker), so that vertex arrays made for that program serve this one too:
// the program, or 0 when either stage is 0 or the link fails.
inline GLuint LinkProgramLike(GLuint vertex, GLuint fragment, GLuint attributeSource, std::initializer_list<const char*> attributes)
{
    if (vertex == 0 || fragment == 0)
        return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (const char* name : attributes)
        if (const GLint location = glGetAttribLocation(attributeSource, name); location >= 0)
            glBindAttribLocation(program, GLuint(location), name);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

// A frame buffer and its render buffers; complete is false when GL refuses the combination.
struct FrameBuffer
{
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    bool complete = false;
};

// A frame buffer of width x height with an RGBA8 colour render buffer and, given a depth format
// (GL_DEPTH_COMPONENT24, GL_DEPTH24_STENCIL8), a depth one; left bound.
inline FrameBuffer MakeFrameBuffer(int width, int height, GLenum depthFormat = 0)
{
    FrameBuffer made;
    glGenFramebuffers(1, &made.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, made.framebuffer);
    glGenRenderbuffers(1, &made.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, made.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, made.colour);
    if (depthFormat != 0)
    {
        glGenRenderbuffers(1, &made.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, made.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, made.depth);
    }
    made.complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return made;
}

// The bound read frame buffer's first width x height pixels as a picture, top row first.
inline demopictures::Picture ReadPicture(int width, int height)
{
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
    return picture;
}

// The bound read frame buffer's picture written as a PNG at path, the context released: the
// program's exit status (0, or 1 with "the PNG cannot be written" on stderr).
inline int WritePicture(SurfacelessContext& egl, int width, int height, const char* path, const char* program)
{
    const demopictures::Picture picture = ReadPicture(width, height);
    egl.Release();
    return demopictures::WritePng(path, picture) ? 0 : Fail(program, "the PNG cannot be written");
}

// A particle quad's corner as the particle reference programs draw it: position, colour and uv at
// attributes 0, 1 and 2.
struct ParticleVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};

// The vertices in a new vertex array and buffer, both left bound, with their three attributes on.
inline void BindParticleVertices(const std::vector<ParticleVertex>& vertices)
{
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(ParticleVertex)), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, uv)));
}
}  // namespace referencegl
