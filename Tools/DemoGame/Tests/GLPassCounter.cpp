// A preloaded library that counts, frame by frame, the GL work a program hands the driver: render
// passes (runs of clears, draws and blits into one target), draws, clears, blits, mip generations,
// copies, compute dispatches, program binds, patch draws and patch sizes set. The player and the
// plain GL program are counted the same way, so the frame-rate benchmark's anchor can be checked to
// draw what the player draws.
//
// QORVA_GL_COUNT_FILE names the file the counts go to: one line per frame, a frame ending at each
// call that QORVA_GL_COUNT_FRAME_END names ("glFlush", "glFinish" or "eglSwapBuffers"; the headless
// player presents a frame with a flush, the plain program finishes every frame). With
// QORVA_GL_COUNT_TRACE=1 every counted call is written too, with the framebuffer it went to; with
// QORVA_GL_COUNT_ATTRIBUTES=1 as well, each traced draw is followed by the vertex attribute arrays
// enabled for it, as the driver reports them ("attributes" then, per array, its index, size, type
// and normalised flag). A frame's line also gives the last patch size set (GL_PATCH_VERTICES).
// Without the file the calls pass straight through.
//
// The calls are caught both where a program links them (the symbols are exported here) and where it
// asks eglGetProcAddress for them (the player's device does): each answer is this library's entry,
// which calls the driver's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <EGL/egl.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace
{
// The counters of one frame.
struct Counts
{
    long passes = 0, draws = 0, vertices = 0, streamouts = 0, clears = 0, blits = 0, mipmaps = 0, copies = 0, dispatches = 0, programs = 0, readbacks = 0;
    long patchdraws = 0, patchsizes = 0;  // draws of GL_PATCHES; GL_PATCH_VERTICES settings
};

struct State
{
    std::mutex mutex;
    FILE* out = nullptr;
    bool trace = false;
    bool attributes = false;  // trace each draw's enabled vertex attribute arrays
    long patchVertices = 0;   // the last GL_PATCH_VERTICES set (0: none yet)
    const char* frameEnd = "eglSwapBuffers";
    long frame = 0;
    Counts counts;
    GLuint drawFramebuffer = 0;
    // Attachment changes per framebuffer: a changed attachment is a new target for the same name.
    std::map<GLuint, long> versions;
    std::pair<GLuint, long> lastTarget{~0u, -1};
    bool started = false;
    bool streaming = false;  // inside glBeginTransformFeedback / glEndTransformFeedback
};

State& Counter()
{
    static State state;
    if (!state.started)
    {
        state.started = true;
        if (const char* path = std::getenv("QORVA_GL_COUNT_FILE"); path != nullptr && path[0] != '\0')
            state.out = std::fopen(path, "w");
        const char* trace = std::getenv("QORVA_GL_COUNT_TRACE");
        state.trace = trace != nullptr && std::strcmp(trace, "1") == 0;
        const char* attributes = std::getenv("QORVA_GL_COUNT_ATTRIBUTES");
        state.attributes = state.trace && attributes != nullptr && std::strcmp(attributes, "1") == 0;
        if (const char* end = std::getenv("QORVA_GL_COUNT_FRAME_END"); end != nullptr && end[0] != '\0')
            state.frameEnd = end;
    }
    return state;
}

void Trace(State& s, const char* what, long a = 0, long b = 0)
{
    if (s.trace && s.out != nullptr)
        std::fprintf(s.out, "  %s %ld %ld fb %u\n", what, a, b, s.drawFramebuffer);
}

// Work that writes into the bound draw target: a new pass when the target is not the last one written.
void IntoTarget(State& s)
{
    const std::pair<GLuint, long> target{s.drawFramebuffer, s.versions[s.drawFramebuffer]};
    if (target != s.lastTarget)
    {
        ++s.counts.passes;
        s.lastTarget = target;
        Trace(s, "pass", static_cast<long>(target.first), target.second);
    }
}

void EndFrame(State& s, const char* how)
{
    if (s.out != nullptr)
    {
        const Counts& c = s.counts;
        std::fprintf(s.out,
                     "frame %ld passes %ld draws %ld vertices %ld streamouts %ld clears %ld blits %ld mipmaps %ld copies %ld "
                     "dispatches %ld programs %ld readbacks %ld patchdraws %ld patchsizes %ld patchvertices %ld end %s\n",
                     s.frame, c.passes, c.draws, c.vertices, c.streamouts, c.clears, c.blits, c.mipmaps, c.copies, c.dispatches, c.programs,
                     c.readbacks, c.patchdraws, c.patchsizes, s.patchVertices, how);
        std::fflush(s.out);
    }
    ++s.frame;
    s.counts = Counts();
    // The next frame's first work is a pass of its own.
    s.lastTarget = {~0u, -1};
}

__eglMustCastToProperFunctionPointerType DriverEntry(const char* name);

// The vertex attribute arrays the driver has enabled for the draw about to be made, one trace line.
void TraceAttributes(State& s)
{
    using GetAttribute = void (*)(GLuint, GLenum, GLint*);
    using GetInteger = void (*)(GLenum, GLint*);
    static auto getAttribute = reinterpret_cast<GetAttribute>(DriverEntry("glGetVertexAttribiv"));
    static auto getInteger = reinterpret_cast<GetInteger>(DriverEntry("glGetIntegerv"));
    if (getAttribute == nullptr || getInteger == nullptr || s.out == nullptr)
        return;
    GLint count = 0;
    getInteger(GL_MAX_VERTEX_ATTRIBS, &count);
    std::fprintf(s.out, "  attributes");
    for (GLint i = 0; i < count && i < 32; ++i)
    {
        GLint enabled = 0, size = 0, type = 0, normalized = 0;
        getAttribute(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        if (!enabled)
            continue;
        getAttribute(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        getAttribute(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        getAttribute(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        std::fprintf(s.out, " %d:%d:%d:%d", int(i), int(size), int(type), int(normalized));
    }
    std::fprintf(s.out, "\n");
}

// A draw of `count` vertices or indices (0 when the count is in a buffer) as `mode`: into the bound
// target, or (while transform feedback records) into buffers only.
void Draw(GLenum mode, long count, const char* what)
{
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (mode == GL_PATCHES)
        ++s.counts.patchdraws;
    if (s.streaming)
        ++s.counts.streamouts;
    else
    {
        IntoTarget(s);
        ++s.counts.draws;
        s.counts.vertices += count;
    }
    Trace(s, what, count, static_cast<long>(mode));
    if (s.trace && s.attributes)
        TraceAttributes(s);
}

template <class F>
F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The driver's entry of each caught call: from the program's own link (dlsym past this library) or
// from the driver's eglGetProcAddress, whichever comes first.
using EGLProc = __eglMustCastToProperFunctionPointerType;
EGLProc (*gRealGetProcAddress)(const char*) = nullptr;
EGLProc DriverEntry(const char* name)
{
    if (void* linked = dlsym(RTLD_NEXT, name))
        return reinterpret_cast<EGLProc>(linked);
    if (gRealGetProcAddress == nullptr)
        gRealGetProcAddress = reinterpret_cast<EGLProc (*)(const char*)>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    return gRealGetProcAddress != nullptr ? gRealGetProcAddress(name) : nullptr;
}
}  // namespace

// Each caught call: its name, return type, parameters, arguments and what it counts.
#define QORVA_CAUGHT_CALLS(X)                                                                                                   \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), Draw(mode, count, "glDrawArrays"))         \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices), (mode, count, type, indices),        \
      Draw(mode, count, "glDrawElements"))                                                                                            \
    X(void, glDrawArraysInstanced, (GLenum mode, GLint first, GLsizei count, GLsizei n), (mode, first, count, n),               \
      Draw(mode, count, "glDrawArraysInstanced"))                                                                                     \
    X(void, glDrawElementsInstanced, (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei n),                 \
      (mode, count, type, indices, n), Draw(mode, count, "glDrawElementsInstanced"))                                                  \
    X(void, glDrawElementsBaseVertex, (GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base),               \
      (mode, count, type, indices, base), Draw(mode, count, "glDrawElementsBaseVertex"))                                              \
    X(void, glDrawElementsInstancedBaseVertex,                                                                                  \
      (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei n, GLint base), (mode, count, type, indices, n, base), \
      Draw(mode, count, "glDrawElementsInstancedBaseVertex"))                                                                         \
    X(void, glDrawRangeElements, (GLenum mode, GLuint lo, GLuint hi, GLsizei count, GLenum type, const void* indices),          \
      (mode, lo, hi, count, type, indices), Draw(mode, count, "glDrawRangeElements"))                                                 \
    X(void, glDrawRangeElementsBaseVertex,                                                                                      \
      (GLenum mode, GLuint lo, GLuint hi, GLsizei count, GLenum type, const void* indices, GLint base),                         \
      (mode, lo, hi, count, type, indices, base), Draw(mode, count, "glDrawRangeElementsBaseVertex"))                                 \
    X(void, glDrawArraysIndirect, (GLenum mode, const void* indirect), (mode, indirect), Draw(mode, 0, "glDrawArraysIndirect"))       \
    X(void, glDrawElementsIndirect, (GLenum mode, GLenum type, const void* indirect), (mode, type, indirect),                    \
      Draw(mode, 0, "glDrawElementsIndirect"))                                                                                        \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer), BindFramebuffer(target, framebuffer)) \
    X(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),          \
      (target, attachment, textarget, texture, level), Attached(target, texture, level))                                        \
    X(void, glFramebufferTexture, (GLenum target, GLenum attachment, GLuint texture, GLint level),                              \
      (target, attachment, texture, level), Attached(target, texture, level))                                                   \
    X(void, glFramebufferTextureLayer, (GLenum target, GLenum attachment, GLuint texture, GLint level, GLint layer),            \
      (target, attachment, texture, level, layer), Attached(target, texture, level))                                            \
    X(void, glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer),                \
      (target, attachment, rbtarget, renderbuffer), Attached(target, renderbuffer, -1))                                         \
    X(void, glTexStorage2D, (GLenum target, GLsizei levels, GLenum format, GLsizei w, GLsizei h),                              \
      (target, levels, format, w, h), Traced("glTexStorage2D", static_cast<long>(format), w))                                  \
    X(void, glTextureStorage2D, (GLuint texture, GLsizei levels, GLenum format, GLsizei w, GLsizei h),                        \
      (texture, levels, format, w, h), (Traced("glTextureStorage2D", static_cast<long>(texture), static_cast<long>(format)), Traced("size", w, h))) \
    X(void, glTexImage2D,                                                                                                       \
      (GLenum target, GLint level, GLint format, GLsizei w, GLsizei h, GLint border, GLenum f, GLenum type, const void* data), \
      (target, level, format, w, h, border, f, type, data), Traced("glTexImage2D", format, w))                                  \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture), Traced("glBindTexture", static_cast<long>(target), texture)) \
    X(void, glRenderbufferStorage, (GLenum target, GLenum format, GLsizei w, GLsizei h), (target, format, w, h),                \
      Traced("glRenderbufferStorage", static_cast<long>(format), w))                                                            \
    X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), Viewport(w, h))                                 \
    X(void, glClear, (GLbitfield mask), (mask), Cleared(static_cast<long>(mask)))                                               \
    X(void, glClearBufferfv, (GLenum buffer, GLint drawbuffer, const GLfloat* value), (buffer, drawbuffer, value),             \
      Cleared(static_cast<long>(buffer)))                                                                                       \
    X(void, glClearBufferiv, (GLenum buffer, GLint drawbuffer, const GLint* value), (buffer, drawbuffer, value),               \
      Cleared(static_cast<long>(buffer)))                                                                                       \
    X(void, glClearBufferfi, (GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil),                                   \
      (buffer, drawbuffer, depth, stencil), Cleared(static_cast<long>(buffer)))                                                 \
    X(void, glBlitFramebuffer,                                                                                                  \
      (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask, GLenum filter), \
      (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter), Blitted(dx1 - dx0, dy1 - dy0))                                    \
    X(void, glGenerateMipmap, (GLenum target), (target), Counted(&Counts::mipmaps, "glGenerateMipmap", static_cast<long>(target))) \
    X(void, glCopyImageSubData,                                                                                                 \
      (GLuint src, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY, GLint srcZ, GLuint dst, GLenum dstTarget,          \
       GLint dstLevel, GLint dstX, GLint dstY, GLint dstZ, GLsizei w, GLsizei h, GLsizei d),                                    \
      (src, srcTarget, srcLevel, srcX, srcY, srcZ, dst, dstTarget, dstLevel, dstX, dstY, dstZ, w, h, d),                        \
      Counted(&Counts::copies, "glCopyImageSubData", w, h))                                                                     \
    X(void, glCopyTexSubImage2D,                                                                                                \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei w, GLsizei h),                       \
      (target, level, xoffset, yoffset, x, y, w, h), Counted(&Counts::copies, "glCopyTexSubImage2D", w, h))                     \
    X(void, glPatchParameteri, (GLenum name, GLint value), (name, value), PatchParameter(name, value))                          \
    X(void, glDispatchCompute, (GLuint x, GLuint y, GLuint z), (x, y, z), Counted(&Counts::dispatches, "glDispatchCompute", x, y)) \
    X(void, glUseProgram, (GLuint program), (program), Counted(&Counts::programs, "glUseProgram", program))                     \
    X(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),                   \
      (x, y, w, h, format, type, pixels), Counted(&Counts::readbacks, "glReadPixels", w, h))                                    \
    X(void, glBeginTransformFeedback, (GLenum mode), (mode), Streaming(true))                                                 \
    X(void, glEndTransformFeedback, (), (), Streaming(false))                                                                   \
    X(void, glFinish, (), (), Ended("glFinish"))                                                                               \
    X(void, glFlush, (), (), Ended("glFlush"))

namespace
{
void BindFramebuffer(GLenum target, GLuint framebuffer)
{
    if (target != GL_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER)
        return;
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.drawFramebuffer = framebuffer;
}

void Attached(GLenum target, GLuint texture, GLint level)
{
    if (target != GL_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER)
        return;
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.versions[s.drawFramebuffer];
    Trace(s, "attach", static_cast<long>(texture), level);
}

void Traced(const char* what, long a, long b)
{
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    Trace(s, what, a, b);
}

void Viewport(long w, long h)
{
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    Trace(s, "viewport", w, h);
}

void Cleared(long what)
{
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    IntoTarget(s);
    ++s.counts.clears;
    Trace(s, "clear", what);
}

void Blitted(long w, long h)
{
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    IntoTarget(s);
    ++s.counts.blits;
    Trace(s, "glBlitFramebuffer", w, h);
}

void Counted(long Counts::*counter, const char* what, long a, long b = 0)
{
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++(s.counts.*counter);
    Trace(s, what, a, b);
}

void PatchParameter(GLenum name, GLint value)
{
    if (name != GL_PATCH_VERTICES)
        return;
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.counts.patchsizes;
    s.patchVertices = value;
    Trace(s, "glPatchParameteri", value);
}

void Streaming(bool on)
{
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.streaming = on;
}

// A call that may end the frame.
void Ended(const char* how)
{
    State& s = Counter();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (std::strcmp(s.frameEnd, how) == 0)
        EndFrame(s, how);
    else
        Trace(s, how);
}
}  // namespace

#define QORVA_DEFINE_CAUGHT(result, name, params, args, count)                   \
    extern "C" __attribute__((visibility("default"))) result name params         \
    {                                                                             \
        static auto real = reinterpret_cast<result(*) params>(DriverEntry(#name)); \
        count;                                                                    \
        return real args;                                                         \
    }
QORVA_CAUGHT_CALLS(QORVA_DEFINE_CAUGHT)

extern "C" __attribute__((visibility("default"))) EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    static auto real = Real<EGLBoolean (*)(EGLDisplay, EGLSurface)>("eglSwapBuffers");
    {
        State& s = Counter();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (std::strcmp(s.frameEnd, "eglSwapBuffers") == 0)
            EndFrame(s, "eglSwapBuffers");
    }
    return real(display, surface);
}

extern "C" __attribute__((visibility("default"))) EGLProc eglGetProcAddress(const char* name)
{
    if (gRealGetProcAddress == nullptr)
        gRealGetProcAddress = reinterpret_cast<EGLProc (*)(const char*)>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    if (name != nullptr)
    {
#define QORVA_ANSWER_CAUGHT(result, callName, params, args, count) \
    if (std::strcmp(name, #callName) == 0)                         \
        return reinterpret_cast<EGLProc>(&callName);
        QORVA_CAUGHT_CALLS(QORVA_ANSWER_CAUGHT)
        if (std::strcmp(name, "eglSwapBuffers") == 0)
            return reinterpret_cast<EGLProc>(&eglSwapBuffers);
    }
    return gRealGetProcAddress != nullptr ? gRealGetProcAddress(name) : nullptr;
}
