// A preloaded library that counts the player's GL draw calls per presented frame, independently of
// the engine: the GL entry points the player looks up through eglGetProcAddress or
// glXGetProcAddressARB come back wrapped, and every buffer swap writes "frame N draws M feedback K"
// to the file named by QORVA_GL_DRAW_COUNT: M every draw of the frame, K those of them made inside
// transform feedback (vertices captured into a buffer, nothing rasterised: GPU skinning).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*Function)(void);
static unsigned long gDraws = 0;
static unsigned long gFrames = 0;
static unsigned long gFeedbackDraws = 0;
static int gInFeedback = 0;

static void* Next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

#define WRAP(name, params, args)                                  \
    static void (*real_##name) params = 0;                        \
    static void counted_##name params                             \
    {                                                             \
        ++gDraws;                                                 \
        gFeedbackDraws += gInFeedback ? 1 : 0;                    \
        real_##name args;                                         \
    }
WRAP(glDrawArrays, (unsigned mode, int first, int count), (mode, first, count))
WRAP(glDrawElements, (unsigned mode, int count, unsigned type, const void* indices), (mode, count, type, indices))
WRAP(glDrawArraysInstanced, (unsigned mode, int first, int count, int instances), (mode, first, count, instances))
WRAP(glDrawElementsInstanced, (unsigned mode, int count, unsigned type, const void* indices, int instances),
     (mode, count, type, indices, instances))
WRAP(glDrawElementsBaseVertex, (unsigned mode, int count, unsigned type, const void* indices, int base), (mode, count, type, indices, base))
WRAP(glDrawElementsInstancedBaseVertex, (unsigned mode, int count, unsigned type, const void* indices, int instances, int base),
     (mode, count, type, indices, instances, base))

static void (*real_glBeginTransformFeedback)(unsigned) = 0;
static void counted_glBeginTransformFeedback(unsigned mode)
{
    gInFeedback = 1;
    real_glBeginTransformFeedback(mode);
}
static void (*real_glEndTransformFeedback)(void) = 0;
static void counted_glEndTransformFeedback(void)
{
    gInFeedback = 0;
    real_glEndTransformFeedback();
}

static Function Wrapped(const char* name, Function real)
{
    if (real == 0)
        return real;
#define CASE(n)                                  \
    if (strcmp(name, #n) == 0)                   \
    {                                            \
        real_##n = (void*)real;                  \
        return (Function)counted_##n;            \
    }
    CASE(glDrawArrays)
    CASE(glDrawElements)
    CASE(glDrawArraysInstanced)
    CASE(glDrawElementsInstanced)
    CASE(glDrawElementsBaseVertex)
    CASE(glDrawElementsInstancedBaseVertex)
    CASE(glBeginTransformFeedback)
    CASE(glEndTransformFeedback)
    return real;
}

static void EndFrame(void)
{
    const char* path = getenv("QORVA_GL_DRAW_COUNT");
    ++gFrames;
    if (path != 0)
    {
        FILE* file = fopen(path, "a");
        if (file != 0)
        {
            fprintf(file, "frame %lu draws %lu feedback %lu\n", gFrames, gDraws, gFeedbackDraws);
            fclose(file);
        }
    }
    gDraws = 0;
    gFeedbackDraws = 0;
}

Function eglGetProcAddress(const char* name)
{
    static Function (*real)(const char*) = 0;
    if (real == 0)
        real = (Function(*)(const char*))Next("eglGetProcAddress");
    return Wrapped(name, real ? real(name) : 0);
}

Function glXGetProcAddressARB(const unsigned char* name)
{
    static Function (*real)(const unsigned char*) = 0;
    if (real == 0)
        real = (Function(*)(const unsigned char*))Next("glXGetProcAddressARB");
    return Wrapped((const char*)name, real ? real(name) : 0);
}

unsigned eglSwapBuffers(void* display, void* surface)
{
    static unsigned (*real)(void*, void*) = 0;
    if (real == 0)
        real = (unsigned (*)(void*, void*))Next("eglSwapBuffers");
    EndFrame();
    return real ? real(display, surface) : 0;
}

void glXSwapBuffers(void* display, unsigned long drawable)
{
    static void (*real)(void*, unsigned long) = 0;
    if (real == 0)
        real = (void (*)(void*, unsigned long))Next("glXSwapBuffers");
    EndFrame();
    if (real)
        real(display, drawable);
}

// Without a display server the player's swap is a glFlush of its pbuffer.
void glFlush(void)
{
    static void (*real)(void) = 0;
    if (real == 0)
        real = (void (*)(void))Next("glFlush");
    EndFrame();
    if (real)
        real();
}
