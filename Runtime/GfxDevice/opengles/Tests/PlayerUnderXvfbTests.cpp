// The real player on the demo game in a window of a private Xvfb server with "-force-glcore": the
// screen selector comes first (the demo's settings ask for it) and waits for the user; once it is
// answered, the player's window shows the demo camera's skybox, read back from the X server, and
// its log shows the built-in shaders compiled into GL programs.
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"
#include "WindowsPlayer/Tests/ScreenTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <thread>


TEST(GLESPlayer, DemoWindowShowsTheCameraClearColourUnderXvfb)
{
    XvfbServer server("800x600x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string demo = std::string(QORVA_BINARY_DIR) + "/Demo/Demo";
    ASSERT_EQ(access(demo.c_str(), X_OK), 0) << demo;
    char home[] = "/tmp/gles_xvfb_home_XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string log = std::string(home) + "/player.log";

    const pid_t player = fork();
    if (player == 0)
    {
        // A home of its own keeps the selector's saved screen choice out of the user's settings.
        setenv("DISPLAY", server.DisplayName().c_str(), 1);
        setenv("HOME", home, 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        execl(demo.c_str(), demo.c_str(), "-force-glcore", "-no-dialogs", "-screen-width", "640", "-screen-height", "480",
              "-logFile", log.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(player, 0);
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);

    // The player waits in the screen selector until it is answered: Return presses "Play!".
    const Window selector = xtest::AnswerScreenSelector(display);
    EXPECT_NE(selector, 0u);

    // The camera clears with the scene's gradient skybox: above the horizon every sky pixel lies
    // between the horizon colour (158, 173, 189) and the sky colour (61, 107, 184), channel by
    // channel (so it is neither the camera's background colour (49, 77, 121) nor black). The GL
    // core device's presented frames reach the window. The player remakes its X window with the
    // GL visual when it makes the device, so the window is looked up again on every poll rather
    // than held from the first. (DemoPicture compares the whole window with the plain GL picture.)
    auto isSky = [](long rgb) {
        const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
        return r >= 61 && r <= 158 && g >= 107 && g <= 173 && b >= 184 && b <= 189;
    };
    Window window = 0;
    long pixel = -1;
    EXPECT_TRUE(xtest::WaitFor([&] { return (window = xtest::FindTopLevel(display, "Qorva Demo")) != 0; }, 60));
    if (window != 0)
    {
        EXPECT_TRUE(xtest::WaitFor(
            [&] {
                window = xtest::FindTopLevel(display, "Qorva Demo");
                return window != 0 && isSky(pixel = xtest::SkyPixel(display, window));
            },
            60))
            << std::hex << "sky pixel " << pixel;
    }
    XCloseDisplay(display);

    kill(player, SIGTERM);
    int status = 0;
    waitpid(player, &status, 0);
    std::string text;
    if (FILE* f = fopen(log.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    EXPECT_NE(text.find("Forcing GfxDevice: OpenGL Core"), std::string::npos) << text.substr(0, 3000);
    EXPECT_NE(text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device"), std::string::npos) << text.substr(0, 3000);
    // The built-in shaders' "glcore " GLSL sub-programs were kept and compiled into GL programs on
    // this device: both shaders are supported and their first passes' programs exist.
    EXPECT_NE(text.find("Shaders: internal error shader 'Hidden/InternalErrorShader' ready (1 sub-shaders, programs "
                        "created); clear shader Hidden/Internal-Clear (programs created)"),
              std::string::npos)
        << text;
    for (const char* failure : {"Unsupported", "Shader compilation failed", "GLSL link", "GpuProgram creation error"})
        EXPECT_EQ(text.find(failure), std::string::npos) << failure << "\n" << text;
    // The scene's monitor camera renders first: the first render texture made on the device is its
    // depth texture (colour format 1, of the monitor's 128 x 64 target), which its screen-space
    // shadows read before it draws into its own render texture.
    EXPECT_NE(text.find("Textures: first render texture 'TempBuffer 1 128x64' 128x64 created, colour format 1, depth format 2, "
                        "1 samples, device texture "),
              std::string::npos)
        << text.substr(0, 3000);
    EXPECT_EQ(text.find("RenderTexture.Create failed"), std::string::npos) << text.substr(0, 3000);
    // Graphics start-up made the built-in textures (volume and array ones too on GL core) for the
    // device's built-in properties and the default texture of each dimension.
    EXPECT_NE(text.find("Textures: 17 built-in textures made; default device textures 2D "), std::string::npos)
        << text.substr(0, 3000);
    std::system(("rm -rf " + std::string(home)).c_str());
}
