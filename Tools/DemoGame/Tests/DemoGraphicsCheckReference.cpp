// A clear inside part of a frame buffer by plain OpenGL, without the engine: the reference of the
// demo's "-check-graphics" clear in a viewport.
//
//   demo_clear_reference <width> <height> <x> <y> <w> <h>
//
// On Mesa's surfaceless EGL platform (GL 4.5 core) it clears an RGBA8 frame buffer of the given size
// blue, then red with the scissor rectangle (x, y, w, h), reads the pixels back bottom row first and
// prints them as the demo script logs them: rows separated by one space, pixels by commas, each
// pixel six hexadecimal digits (red, green, blue).
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int ClearFail(const char* what) { return referencegl::Fail("demo_clear_reference", what); }
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
        return ClearFail("usage: demo_clear_reference <width> <height> <x> <y> <w> <h>");
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]), w = std::atoi(argv[5]), h = std::atoi(argv[6]);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || w < 0 || h < 0)
        return ClearFail("bad size");

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return ClearFail(failed);

    const referencegl::FrameBuffer frame = referencegl::MakeFrameBuffer(width, height);
    if (!frame.complete)
        return ClearFail("frame buffer incomplete");

    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::string text;
    for (int i = 0; i < width * height; ++i)
    {
        if (i % width == 0 && i > 0)
            text += ' ';
        char pixel[8];
        std::snprintf(pixel, sizeof(pixel), "%02x%02x%02x", pixels[size_t(i) * 4], pixels[size_t(i) * 4 + 1], pixels[size_t(i) * 4 + 2]);
        text += pixel;
        if (i % width != width - 1)
            text += ',';
    }
    std::printf("%s\n", text.c_str());

    glDeleteRenderbuffers(1, &frame.colour);
    glDeleteFramebuffers(1, &frame.framebuffer);
    egl.Release();
    return 0;
}
