#pragma once
// The plain-GL reference programs' context: GL 4.5 core made current on Mesa's surfaceless EGL
// platform, with no window, display server or surface (the programs draw into frame buffers of
// their own and read them back as pictures).

#include "DemoPictures.h"

#include <cstddef>
#include <cstdint>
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

    // Makes the context current: nullptr, or what failed.
    const char* Make()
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
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return "no GL 4.5 core context";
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
};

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
}  // namespace referencegl
