#pragma once
// What the GL core/ES device tests share: the child-process runner (each case draws on Mesa's
// llvmpipe in a process of its own), a test window, device creation with command-line options, and
// the plain GL program that draws the reference pictures.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "GfxDevice/opengl/GLContext.h"
#include "WindowsPlayer/Tests/ScreenTestSupport.h"

#include <string>
#include <vector>

// Runs the child cases matching the filter with llvmpipe forced and the given environment
// (see RunScreenChild); "GLES_ARGS=a,b" passes command-line options to the child. Each child gets a
// temporary folder of its own (removed afterwards) unless the environment names a TMPDIR.
std::string RunGLESChild(const std::string& filter, const std::string& environment);

// In a child: sets the command line from GLES_ARGS, the device options from it, and creates the
// device through the real factory for the renderer (17 by default).
GfxDeviceGLES* CreateTestDevice(GfxDeviceRenderer renderer = 17);
// A headless (or X11) window with a client area of the size, and its context made active on the device.
HWND CreateTestWindowWithContext(GfxDeviceGLES& device, int width, int height);
void DestroyTestDevice(GfxDeviceGLES* device);

// Reads a frame buffer's pixels (bottom row first) as RGBA bytes.
std::vector<uint8_t> ReadPixels(GLuint framebuffer, int width, int height);
// Largest difference of any channel; the index of the first pixel with that difference.
int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t* where = nullptr);

// The reference side: a frame buffer of its own with colour and depth-stencil render buffers.
struct ReferenceTarget
{
    ReferenceTarget(int width, int height);
    ~ReferenceTarget();
    GLuint framebuffer = 0, color = 0, depth = 0, vertexArray = 0;
    int width, height;
};
// Compiles and links a vertex and fragment shader; aborts the test on failure.
GLuint BuildReferenceProgram(const char* vertexSource, const char* fragmentSource);

// While it lives, the process's address space may grow only by headroom bytes beyond what is
// mapped now (the soft limit of RLIMIT_AS), so that a large allocation fails as on a full machine.
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap(size_t headroom);
    ~AddressSpaceCap();
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    uint64_t m_SavedCurrent = 0;
    uint64_t m_SavedMaximum = 0;
};

#define GLES_CHILD_ONLY()                                                      \
    do                                                                         \
    {                                                                          \
        if (getenv("QORVA_SCREEN_CHILD") == nullptr)                           \
            GTEST_SKIP() << "runs as a child process of the parent test";     \
    } while (0)
