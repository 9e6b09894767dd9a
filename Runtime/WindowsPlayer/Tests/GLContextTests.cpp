// OpenGL contexts of the player on Mesa: GLX under a private Xvfb server and EGL headless.
#include "GfxDevice/opengl/GLContext.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"
#include "WindowsPlayer/Tests/ScreenTestSupport.h"

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"

#include <GL/gl.h>

#include <cstring>
#include <string>

namespace
{
#ifndef GL_MAJOR_VERSION
#define GL_MAJOR_VERSION 0x821B
#define GL_MINOR_VERSION 0x821C
#endif
#ifndef GL_CONTEXT_PROFILE_MASK
#define GL_CONTEXT_PROFILE_MASK 0x9126
#endif

std::string CurrentVersionText()
{
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return text != nullptr ? text : "";
}

int CurrentProfileMask()
{
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return mask;
}

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateTestWindow(int width, int height)
{
    static bool registered = false;
    if (!registered)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = u"GLTestWindow";
        registered = RegisterClassExW(&wc) != 0;
    }
    return CreateWindowExW(0, u"GLTestWindow", u"GL test", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}
}  // namespace

// ---- children: each runs in a process of its own ------------------------------------------------

TEST(GLContextChild, MasterContextGetsTheHighestLevel)
{
    SCREEN_CHILD_ONLY();
    ASSERT_EQ(CreateMasterContext(kGLContextLevelMax), kGLContextLevelMax) << GetFatalErrorDetails().c_str();
    ASSERT_TRUE(HasMasterGLContext());
    bool lost = true;
    EXPECT_TRUE(CheckMasterGLContext(lost));
    EXPECT_FALSE(lost);
    EXPECT_EQ(CurrentVersionText().rfind("4.5", 0), 0u) << CurrentVersionText();
    EXPECT_EQ(CurrentProfileMask(), 1) << "a core profile";
    EXPECT_TRUE(GetWGLExtensions().arbCreateContextProfile);
    EXPECT_NE(GetWGLExtensions().CreateContextAttribsARB, nullptr);
    DestroyMasterGLContext();
    EXPECT_FALSE(HasMasterGLContext());
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// Run with the driver limited to OpenGL 3.3: 4.5 ... 3.4 are refused and the walk stops at 3.3.
TEST(GLContextChild, VersionWalkStopsAtTheDriversLevel)
{
    SCREEN_CHILD_ONLY();
    EXPECT_EQ(CreateMasterContext(kGLContextLevelMax), 7) << GetFatalErrorDetails().c_str();
    EXPECT_EQ(CurrentVersionText().rfind("3.3", 0), 0u) << CurrentVersionText();
    EXPECT_EQ(CurrentProfileMask(), 1);
    DestroyMasterGLContext();
}

// Run with the driver limited to OpenGL 3.1: every core level (3.2 and up) is refused, the legacy
// context stays current and is reported as the legacy level, not as the level asked for.
TEST(GLContextChild, EveryLevelRefusedReportsTheLegacyContext)
{
    SCREEN_CHILD_ONLY();
    EXPECT_EQ(CreateMasterContext(kGLContextLevelMax), kGLContextLevelLegacy) << GetFatalErrorDetails().c_str();
    ASSERT_NE(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGLContext()->context);
    EXPECT_EQ(CurrentVersionText().rfind("3.1", 0), 0u) << CurrentVersionText();

    // A window context asked for at the master's level is the legacy one too, in the master's group.
    HWND window = CreateTestWindow(64, 64);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    int samples = -1;
    GraphicsContext* record = SetupWindowGLContext(window, 64, 64, 1, &samples);
    ASSERT_NE(record, nullptr) << GetFatalErrorDetails().c_str();
    EXPECT_EQ(glIsTexture(texture), GL_TRUE) << "the legacy window context shares the master's objects";
    DestroyMasterGLContext();
    DestroyWindow(window);
}

TEST(GLContextChild, WindowContextSharesWithTheMaster)
{
    SCREEN_CHILD_ONLY();
    ASSERT_EQ(CreateMasterContext(kGLContextLevelMax), kGLContextLevelMax);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_EQ(glIsTexture(texture), GL_TRUE);

    HWND window = CreateTestWindow(200, 100);
    ASSERT_NE(window, nullptr);
    int samples = -1;
    GraphicsContext* record = SetupWindowGLContext(window, 200, 100, 1, &samples);
    ASSERT_NE(record, nullptr) << GetFatalErrorDetails().c_str();
    EXPECT_EQ(record->window, window);
    EXPECT_EQ(GetCurrentGLContext(), record);
    EXPECT_EQ(wglGetCurrentContext(), record->context);
    EXPECT_NE(record->context, GetMasterGLContext()->context);
    EXPECT_EQ(samples, 0) << "no multisampled format is nearer one sample than a plain one";
    EXPECT_EQ(glIsTexture(texture), GL_TRUE) << "objects of the master are seen from the window context";
    EXPECT_EQ(CurrentVersionText().rfind("4.5", 0), 0u);
    EXPECT_EQ(GetGLContextCount(), 2);

    // The window's pixel format is set once; a second set-up succeeds without touching it.
    HDC dc = GetDC(window);
    int format = GetPixelFormat(dc);
    EXPECT_NE(format, 0);
    EXPECT_TRUE(SetupPixelFormat(200, 100, window, dc, false, false, 4, nullptr));
    EXPECT_EQ(GetPixelFormat(dc), format);

    // An ES level on a driver without the ES-profile extension walks the desktop levels from the top.
    GetWGLExtensions().extCreateContextESProfile = false;
    int level = -1;
    HGLRC es = CreateGLContext(dc, GetMasterGLContext()->context, 3, &level);
    ASSERT_NE(es, nullptr);
    EXPECT_EQ(level, kGLContextLevelMax);
    EXPECT_EQ(CurrentVersionText().rfind("4.5", 0), 0u);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(es);

    EXPECT_TRUE(MakeMasterGLContextCurrent());
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGLContext()->context);
    // The device's end takes the window context with the master: no record is left behind.
    DestroyMasterGraphicsContext();
    EXPECT_EQ(GetGLContextCount(), 0);
    EXPECT_EQ(GetMasterGLContext(), nullptr);
    EXPECT_EQ(GetCurrentGLContext(), nullptr);
    DestroyWindow(window);
}

TEST(GLContextChild, ESMasterContextOnAnESDriver)
{
    SCREEN_CHILD_ONLY();
    // Mesa offers the ES profile, so an ES 3.1 request gets an ES context of at least 3.1.
    ASSERT_EQ(CreateMasterContext(3), 3) << GetFatalErrorDetails().c_str();
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_EQ(CurrentVersionText().rfind("OpenGL ES 3.", 0), 0u) << CurrentVersionText();
    EXPECT_GE(major * 10 + minor, 31);
    DestroyMasterGLContext();
}

// ---- parents ------------------------------------------------------------------------------------

// Each child under GLX (Xvfb) and under EGL (no display), some with the driver limited to a version.
struct GLChildCase
{
    const char* name;
    const char* driverLimit;
    bool glx;
};

class GLContextPlatforms : public ::testing::TestWithParam<GLChildCase>
{
};

TEST_P(GLContextPlatforms, ContextsOnMesa)
{
    const GLChildCase& c = GetParam();
    XvfbServer* server = nullptr;
    std::string env = "-DISPLAY";
    if (c.glx)
    {
        server = new XvfbServer();
        if (!server->Ready())
        {
            delete server;
            GTEST_SKIP() << "Xvfb is not installed";
        }
        env = "DISPLAY=" + server->DisplayName();
    }
    std::string output = RunScreenChild(std::string("GLContextChild.") + c.name, env + " " + c.driverLimit);
    EXPECT_TRUE(ScreenChildPassed(output)) << c.name << " (" << env << ")\n" << output;
    delete server;
}

const GLChildCase kGLChildCases[] = {
    {"MasterContextGetsTheHighestLevel", "", true},
    {"VersionWalkStopsAtTheDriversLevel", "MESA_GL_VERSION_OVERRIDE=3.3", true},
    {"EveryLevelRefusedReportsTheLegacyContext", "MESA_GL_VERSION_OVERRIDE=3.1", true},
    {"WindowContextSharesWithTheMaster", "", true},
    {"ESMasterContextOnAnESDriver", "", true},
    {"MasterContextGetsTheHighestLevel", "", false},
    {"VersionWalkStopsAtTheDriversLevel", "MESA_GL_VERSION_OVERRIDE=3.3", false},
    {"EveryLevelRefusedReportsTheLegacyContext", "MESA_GL_VERSION_OVERRIDE=3.1", false},
    {"WindowContextSharesWithTheMaster", "", false},
    {"ESMasterContextOnAnESDriver", "", false},
};

INSTANTIATE_TEST_SUITE_P(GlxAndEgl, GLContextPlatforms, ::testing::ValuesIn(kGLChildCases),
                         [](const ::testing::TestParamInfo<GLChildCase>& info) {
                             return std::string(info.param.name) + (info.param.glx ? "_GlxUnderXvfb" : "_EglHeadless");
                         });

TEST(GLContextVersion, TableAndDesktopProfile)
{
    ResetGLContextStateForTests();
    GetWGLExtensions().extCreateContextESProfile = true;
    struct Row
    {
        int level, major, minor, profile;
    } rows[] = {
        {1, 2, 0, 4}, {2, 3, 0, 4}, {3, 3, 1, 4}, {4, 3, 1, 4}, {5, 2, 1, 2}, {6, 3, 2, 1},
        {7, 3, 3, 1}, {8, 4, 0, 1}, {9, 4, 1, 1}, {10, 4, 2, 1}, {11, 4, 3, 1}, {12, 4, 4, 1}, {13, 4, 5, 1},
    };
    for (const Row& r : rows)
    {
        GLContextVersion v = GetContextVersion(r.level);
        EXPECT_EQ(v.major, r.major) << r.level;
        EXPECT_EQ(v.minor, r.minor) << r.level;
        EXPECT_EQ(v.profileMask, r.profile) << r.level;
    }

    // The first lookup asks for ES without the extension: the desktop profile becomes compatibility
    // and that lookup answers 4.5.
    ResetGLContextStateForTests();
    GetWGLExtensions().extCreateContextESProfile = false;
    GLContextVersion first = GetContextVersion(2);
    EXPECT_EQ(first.major, 4);
    EXPECT_EQ(first.minor, 5);
    EXPECT_EQ(first.profileMask, 2);
    EXPECT_EQ(GetContextVersion(7).profileMask, 2) << "fixed at the first lookup";
    GetWGLExtensions().extCreateContextESProfile = true;

    // With force-desktop-glcontext every level stands for 4.5 compatibility.
    ResetGLContextStateForTests();
    {
        ArgvScope argv({"player", "-force-desktop-glcontext"});
        for (int level : {1, 5, 7, 13})
        {
            GLContextVersion v = GetContextVersion(level);
            EXPECT_EQ(v.major * 10 + v.minor, 45) << level;
            EXPECT_EQ(v.profileMask, 2) << level;
        }
    }
    ResetGLContextStateForTests();
    GetWGLExtensions() = WGLExtensions();
}
