/*
 * Runs GL device tests in child processes and gives them what they draw with and compare against.
 * A parent test calls RunGLESChild; inside the child, CreateTestDevice turns GLES_ARGS into the
 * command line, and CreateTestWindowWithContext then makes a context active, which GL calls need.
 * ReferenceTarget and BuildReferenceProgram serve the plain GL side, and ReadPixels with
 * MaxChannelDifference compares the pictures. The argument list is shared static state, rebuilt by
 * each CreateTestDevice call.
 */
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/opengl/GLContext.h"

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

std::string RunGLESChild(const std::string& filter, const std::string& environment)
{
    // A caller's own TMPDIR is used as it is and is not deleted, so several children can share
    // one.
    if (environment.find("TMPDIR=") != std::string::npos)
        return RunScreenChild(filter, "LIBGL_ALWAYS_SOFTWARE=1 " + environment);
    // A temporary folder of its own: the program binary cache of one child never reaches another.
    char folder[] = "/tmp/qorva_gles_child_XXXXXX";
    // mkdtemp replaces the X letters in place, hence the writable array.
    if (mkdtemp(folder) == nullptr)
        return RunScreenChild(filter, "LIBGL_ALWAYS_SOFTWARE=1 " + environment);
    const std::string output =
        RunScreenChild(filter, "LIBGL_ALWAYS_SOFTWARE=1 TMPDIR=" + std::string(folder) + " " + environment);
    // With an error code, a failed removal does not throw and the child's output is still
    // returned.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return output;
}

namespace
{
// gArgv points into these strings. Both are static so that the pointers outlive CreateTestDevice.
std::vector<std::string> gArgStorage;
std::vector<const char*> gArgv;

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

GfxDeviceGLES* CreateTestDevice(GfxDeviceRenderer renderer)
{
    gArgStorage = {"", "gfxdevicegles_tests"};
    if (const char* args = getenv("GLES_ARGS"))
    {
        std::string list = args;
        // For "a,,b" this adds "-a" and "-b"; the empty piece between the commas is dropped.
        for (size_t start = 0; start < list.size();)
        {
            size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                gArgStorage.push_back("-" + list.substr(start, end - start));
            start = end + 1;
        }
    }
    // Pointers are taken only once the list is complete, since a push_back can move the strings.
    gArgv.clear();
    for (const std::string& s : gArgStorage)
        gArgv.push_back(s.c_str());
    SetupARGV(static_cast<int>(gArgv.size()), gArgv.data());
    // Clears what an earlier call set before the new command line is parsed.
    ResetGfxDeviceOptions();
    ParseGfxDeviceOptions();
    return static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(renderer));
}

HWND CreateTestWindowWithContext(GfxDeviceGLES& device, int width, int height)
{
    // A window class can be registered once per process; after a failure the next call tries
    // again.
    static bool registered = false;
    if (!registered)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = u"GLESTestWindow";
        registered = RegisterClassExW(&wc) != 0;
    }
    HWND window = CreateWindowExW(0, u"GLESTestWindow", u"GLES test", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                  nullptr, nullptr);
    int samples = 0;
    GraphicsContext* context = SetupWindowGLContext(window, width, height, 1, &samples);
    if (context != nullptr)
        device.SetActiveContext(context);
    return window;
}

void DestroyTestDevice(GfxDeviceGLES* device)
{
    if (device != nullptr)
        QORVA_DELETE(device, kMemGfxDevice);
}

std::vector<uint8_t> ReadPixels(GLuint framebuffer, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // Changes the read binding only and leaves it set.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t* where)
{
    // 256 is more than two bytes can differ, so unequal sizes fail any tolerance. Here, and for
    // equal pictures, where is left as it was.
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const int d = std::abs(int(a[i]) - int(b[i]));
        if (d > worst)
        {
            worst = d;
            // Four bytes make a pixel: byte 522 belongs to pixel 130.
            if (where != nullptr)
                *where = i / 4;
        }
    }
    return worst;
}

// Leaves its frame buffer, vertex array and viewport set, ready for drawing.
ReferenceTarget::ReferenceTarget(int w, int h) : width(w), height(h)
{
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, w, h);
}

ReferenceTarget::~ReferenceTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &color);
    glDeleteRenderbuffers(1, &depth);
    glDeleteVertexArrays(1, &vertexArray);
}

GLuint BuildReferenceProgram(const char* vertexSource, const char* fragmentSource)
{
    auto compile = [](GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource), fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked here and go when the program is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

AddressSpaceCap::AddressSpaceCap(size_t headroom)
{
    // The first number in statm is the mapped size in pages: 50000 pages of 4096 bytes give
    // 204800000 bytes, to which the headroom is added.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    m_SavedCurrent = limit.rlim_cur;
    m_SavedMaximum = limit.rlim_max;
    // Only the soft limit is lowered. With the hard limit unchanged, the destructor can raise it
    // again without privileges.
    limit.rlim_cur = pages * size_t(sysconf(_SC_PAGESIZE)) + headroom;
    setrlimit(RLIMIT_AS, &limit);
}

AddressSpaceCap::~AddressSpaceCap()
{
    const rlimit limit{m_SavedCurrent, m_SavedMaximum};
    setrlimit(RLIMIT_AS, &limit);
}
