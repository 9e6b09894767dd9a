// The real player on the demo with "-force-d3d12": "d3d12.dll" is vkd3d over Vulkan, the only Vulkan
// device lavapipe (VK_ICD_FILENAMES names its manifest). The back end loads, logs its capability block
// and makes the Direct3D 12 device, whose swap chain the window's mode switch creates; the Direct3D 12
// game's camera clears the back buffer to its background and draws its objects through their "d3d11 "
// programs (the panes' sampling the checker texture), and the screen shot is read back through the
// device. With no Vulkan device the adapter line is logged and the player falls back to the GL
// device, whose picture of the solid-clear demo is the other side of the panes' comparison. The whole
// demo's Direct3D 12 build is compared with the plain GL program's picture, headless and in a window
// of a private Xvfb server.
#include "DemoPictures.h"
#include "DemoSceneDescription.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "WindowsPlayer/Tests/PlayerProcess.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

#include "DemoWindowPicture.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>


#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A copy of the demo written by the tool with one option, made once per option for every case of the
// program. The folder is written anew (one of the same name may be left by another program whose
// process had the same id, built from another tree) and removed when the program ends.
fs::path WrittenGame(const std::string& option)
{
    struct Written
    {
        std::map<std::string, fs::path> games;
        ~Written()
        {
            for (const auto& entry : games)
                fs::remove_all(entry.second);
        }
    };
    static Written written;
    const auto found = written.games.find(option);
    if (found != written.games.end())
        return found->second;
    const fs::path game = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_game" + option + "_" + std::to_string(getpid()));
    fs::remove_all(game);
    fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' " + option + " > '" +
                             (game / "tool.out").string() + "' 2>&1";
    EXPECT_EQ(0, std::system(tool.c_str()));
    written.games.emplace(option, game);
    return game;
}
// The solid-clear demo whose shaders have only their "d3d11 " programs (flat colour through the mvp).
const fs::path& D3D12Game()
{
    static const fs::path game = WrittenGame("--d3d12-game");
    return game;
}

struct D3D12Run
{
    fs::path root, shot;
    std::string log;
    int status = -1;

    D3D12Run(const std::string& name, const std::string& icd, const fs::path& game, int frames = 10, const std::vector<std::string>& extra = {},
             int width = 320, int height = 240)
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        shot = root / "shot.png";
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        const std::vector<std::string> args = {"-no-dialogs", "-force-d3d12", "-frames", std::to_string(frames), "-screen-fullscreen", "0",
                                               "-screen-width", std::to_string(width), "-screen-height", std::to_string(height), "-screenshot", shot.string(),
                                               "-logFile", run.logPath.string()};
        std::vector<std::string> all = args;
        all.insert(all.end(), extra.begin(), extra.end());
        run.pid = SpawnPlayer(game / "Demo", run.outputPath, root, all, {"VK_ICD_FILENAMES=" + icd, "HOME=" + root.string()});
        status = run.Wait(120);
        log = run.Output();
    }
    ~D3D12Run()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Where the text starts in the log, or npos.
    size_t At(const std::string& text) const { return log.find(text); }
};

const char* kGLDevice = "OPENGL LOG: Creating OpenGL 4.5 graphics device";

// The solid-clear demo (with its GLSL programs) where no Vulkan device exists: the GL device draws
// it, and its picture is the GL side of the comparisons. Made once.
const D3D12Run& NoVulkanRun()
{
    static const fs::path game = WrittenGame("--solid-clear");
    static const D3D12Run run("novulkan", "/nonexistent/qorva_no_vulkan_icd.json", game);
    return run;
}
// Ten frames of the Direct3D 12 game on lavapipe. Made once.
const D3D12Run& LavapipeRun()
{
    static const D3D12Run run("draws", QORVA_LAVAPIPE_ICD, D3D12Game(), 10);
    return run;
}
}  // namespace

TEST(DemoD3D12, WithoutAVulkanDeviceTheAdapterLineAndTheGLDevice)
{
    const D3D12Run& run = NoVulkanRun();
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    const size_t loaded = run.At("d3d12: loaded!\n");
    const size_t adapter = run.At("d3d12: could not find an adapter (0x8000ffff).\n");
    const size_t gl = run.At(kGLDevice);
    ASSERT_NE(loaded, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(adapter, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(gl, std::string::npos) << run.log.substr(0, 4000);
    EXPECT_LT(loaded, adapter);
    EXPECT_LT(adapter, gl);
    EXPECT_EQ(run.At("Direct3D:\n"), std::string::npos);
}

namespace
{
// Where a world point lands on a width x height picture (top row 0) through the scene's camera, as
// the engine's camera sees it (right-handed view looking down -z after flipping the camera's z).
bool Project(const demoscene::CameraData& camera, const float* world, int width, int height, int& x, int& y)
{
    const glm::quat rotation(camera.rotation[3], camera.rotation[0], camera.rotation[1], camera.rotation[2]);
    glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), glm::vec3(camera.position[0], camera.position[1], camera.position[2])) *
                              glm::mat4_cast(rotation);
    glm::mat4 view = glm::inverse(cameraToWorld);
    view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * view;
    const glm::mat4 projection = glm::perspective(glm::radians(camera.fieldOfView), float(width) / float(height), camera.nearClip,
                                                  camera.farClip);
    const glm::vec4 clip = projection * view * glm::vec4(world[0], world[1], world[2], 1.0f);
    if (clip.w <= 0)
        return false;
    x = static_cast<int>(std::floor((clip.x / clip.w * 0.5f + 0.5f) * width));
    y = static_cast<int>(std::floor((0.5f - clip.y / clip.w * 0.5f) * height));
    return x >= 0 && y >= 0 && x < width && y < height;
}

// A rectangle of a picture (inclusive).
struct PictureBox
{
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// Where a world point lands on a width x height picture (top row 0), in pixels; false behind the camera.
bool ToPicture(const demoscene::CameraData& camera, const glm::vec3& world, int width, int height, glm::vec2& at)
{
    const glm::quat rotation(camera.rotation[3], camera.rotation[0], camera.rotation[1], camera.rotation[2]);
    const glm::mat4 cameraToWorld =
        glm::translate(glm::mat4(1.0f), glm::vec3(camera.position[0], camera.position[1], camera.position[2])) * glm::mat4_cast(rotation);
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
    const glm::mat4 projection =
        glm::perspective(glm::radians(camera.fieldOfView), float(width) / float(height), camera.nearClip, camera.farClip);
    const glm::vec4 clip = projection * view * glm::vec4(world, 1.0f);
    if (clip.w <= 0)
        return false;
    at = glm::vec2((clip.x / clip.w * 0.5f + 0.5f) * width, (0.5f - clip.y / clip.w * 0.5f) * height);
    return true;
}

// The picture box of world points, grown by 2 pixels and clipped to the picture.
bool PointsBox(const demoscene::CameraData& camera, const std::vector<glm::vec3>& points, int width, int height, PictureBox& box)
{
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const glm::vec3& p : points)
    {
        glm::vec2 at;
        if (!ToPicture(camera, p, width, height, at))
            return false;
        left = std::min(left, at.x);
        right = std::max(right, at.x);
        top = std::min(top, at.y);
        bottom = std::max(bottom, at.y);
    }
    box = {std::max(0, int(std::floor(left)) - 2), std::max(0, int(std::floor(top)) - 2), std::min(width - 1, int(std::ceil(right)) + 2),
           std::min(height - 1, int(std::ceil(bottom)) + 2)};
    return !points.empty() && box.left <= box.right && box.top <= box.bottom;
}

glm::quat Rotation(const float* q) { return glm::quat(q[3], q[0], q[1], q[2]); }

// The strip's vertices in the world with its second bone bent `degrees` about its z axis (each vertex
// moved by its weight towards the bent bone's place for it, as the plain program skins it).
std::vector<glm::vec3> BentVertices(const demoscene::SkinnedObjectData& strip, const demoscene::MeshData& mesh, float degrees)
{
    std::vector<glm::vec3> points;
    const glm::mat4 root =
        glm::translate(glm::mat4(1.0f), glm::vec3(strip.rootPosition[0], strip.rootPosition[1], strip.rootPosition[2])) *
        glm::mat4_cast(Rotation(strip.rootRotation));
    const glm::vec3 joint(strip.jointPosition[0], strip.jointPosition[1], strip.jointPosition[2]);
    const glm::mat4 bend = glm::translate(glm::mat4(1.0f), joint) * glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 0, 1)) *
                           glm::translate(glm::mat4(1.0f), -joint);
    for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
    {
        const glm::vec3 v(mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]);
        const float w = i / 3 < strip.secondBoneWeights.size() ? strip.secondBoneWeights[i / 3] : 0.0f;
        const glm::vec3 bent = glm::vec3(bend * glm::vec4(v, 1.0f));
        points.push_back(glm::vec3(root * glm::vec4(v + w * (bent - v), 1.0f)));
    }
    return points;
}

// The share of the strip's area (in its own plane, the bend being about its normal) that its
// triangles cover twice when its second bone is bent `degrees`: blended between the bones, the part
// above the joint folds back onto the part below once the bend passes a right angle.
double FoldedShare(const demoscene::SkinnedObjectData& strip, const demoscene::MeshData& mesh, float degrees)
{
    demoscene::SkinnedObjectData flat = strip;
    std::fill(std::begin(flat.rootPosition), std::end(flat.rootPosition), 0.0f);
    const float identity[4] = {0, 0, 0, 1};
    std::copy(identity, identity + 4, flat.rootRotation);
    const std::vector<glm::vec3> points = BentVertices(flat, mesh, degrees);
    auto side = [](const glm::vec3& a, const glm::vec3& b, const glm::vec2& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    glm::vec2 low(1e9f), high(-1e9f);
    for (const glm::vec3& p : points)
    {
        low = glm::min(low, glm::vec2(p));
        high = glm::max(high, glm::vec2(p));
    }
    size_t covered = 0, twice = 0;
    const int steps = 200;
    for (int j = 0; j < steps; ++j)
        for (int i = 0; i < steps; ++i)
        {
            const glm::vec2 p = low + (high - low) * glm::vec2((i + 0.5f) / steps, (j + 0.5f) / steps);
            int hits = 0;
            for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            {
                const glm::vec3 &a = points[mesh.indices[t]], &b = points[mesh.indices[t + 1]], &c = points[mesh.indices[t + 2]];
                const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
                hits += (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
            }
            covered += hits > 0;
            twice += hits > 1;
        }
    return covered == 0 ? 0.0 : double(twice) / double(covered);
}

// The bent strip's bend at a frame of a run at the capture frame rate.
float StripBendAt(const demoscene::SceneData& scene, const demoscene::SkinnedObjectData& strip, int frames)
{
    return float(strip.bendDegreesPerSecond * double(frames) / double(scene.captureFramerate));
}

// Pixels beyond a tolerance outside and inside a set of boxes.
struct OutsideDifference
{
    size_t pixels = 0, beyond = 0, excluded = 0, beyondInside = 0;
    int largest = 0;
    std::string Describe() const
    {
        return std::to_string(beyond) + " of " + std::to_string(pixels) + " pixels outside the boxes beyond the tolerance (largest " +
               std::to_string(largest) + "); " + std::to_string(beyondInside) + " of " + std::to_string(excluded) + " inside them";
    }
};

OutsideDifference CompareOutside(const demopictures::Picture& a, const demopictures::Picture& b, const std::vector<PictureBox>& boxes,
                                 int tolerance)
{
    OutsideDifference d;
    if (a.width != b.width || a.height != b.height)
        return d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])));
            const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const PictureBox& box) { return box.Holds(x, y); });
            if (inside)
            {
                ++d.excluded;
                d.beyondInside += worst > tolerance ? 1 : 0;
                continue;
            }
            ++d.pixels;
            d.largest = std::max(d.largest, worst);
            d.beyond += worst > tolerance ? 1 : 0;
        }
    return d;
}
}  // namespace

// Ten frames of the Direct3D 12 game on lavapipe: the device is made (not the GL one), every draw goes
// through a pipeline state made for its programs, targets and render states, and the "d3d11 " programs
// (the Shader Model 4 translations of the demo's GLSL) draw what the GL device draws: the shot equals
// the GL device's picture of the same solid-clear demo within 2 per channel, but for at most 0.5% of
// the pixels; where the camera sees the sky it is the clear colour.
TEST(DemoD3D12, TheD3D12GameDrawsWhatTheGLDeviceDraws)
{
    const D3D12Run& run = LavapipeRun();
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    const size_t forced = run.At("Forcing GfxDevice: Direct3D 12\n");
    const size_t loaded = run.At("d3d12: loaded!\n");
    const size_t block = run.At("Direct3D:\n    Version:         Direct3D 12 [level 11.0]\n    Renderer:        llvmpipe (");
    const size_t vendor = run.At("    Vendor:          Unknown (ID=10005)\n    VRAM:            ");
    ASSERT_NE(forced, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(loaded, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(block, std::string::npos) << run.log.substr(0, 4000);
    ASSERT_NE(vendor, std::string::npos) << run.log.substr(0, 4000);
    EXPECT_LT(forced, loaded);
    EXPECT_LT(loaded, block);
    EXPECT_LT(block, vendor);
    // The Direct3D 12 device runs the frames: no other device is made, vkd3d's notes stay out.
    EXPECT_EQ(run.At(kGLDevice), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.At("d3d12: swapchain present failed"), std::string::npos);
    EXPECT_EQ(run.At("fixme:"), std::string::npos) << run.log.substr(0, 4000);
    // The compute probe: its kernel filled a structured buffer with Input[i] + i * i + 1000 (Input[i] =
    // 7 i + 5), read back with GetData; a render texture cleared to (0.25, 0.5, 0.75) read back with
    // Texture2D.ReadPixels (8-bit values rounded to nearest).
    EXPECT_NE(run.At("DemoD3D12Compute: kernel [0] 1005 [1] 1013 [2] 1023 [9] 1149 [63] 5415, 0 of 64 differ from the reference\n"),
              std::string::npos)
        << run.log.substr(0, 6000);
    EXPECT_NE(run.At("DemoD3D12Compute: ReadPixels 64 128 191 and 64 128 191\n"), std::string::npos) << run.log.substr(0, 6000);
    // A draw over an 8 x 8 render texture with a compute buffer as random-write target 1 and a
    // random-write render texture as target 2: its pixel program wrote word y * 8 + x with
    // 1000 y + 3 x + 7 for every pixel, read back with GetData, and texel (x, y) with
    // (x / 7, y / 7, 0.25), read back with ReadPixels (texels (0, 0), (7, 7) and (3, 2): 255 x / 7
    // and 255 y / 7 rounded, 0.25 -> 64).
    EXPECT_NE(run.At("DemoD3D12Compute: draw wrote [0] 7 [1] 10 [9] 1010 [63] 7028, 0 of 64 differ from the reference\n"), std::string::npos)
        << run.log.substr(0, 6000);
    EXPECT_NE(run.At("DemoD3D12Compute: draw wrote texels 0 0 64 and 255 255 64 and 109 73\n"), std::string::npos) << run.log.substr(0, 6000);
    EXPECT_EQ(run.At("d3d12: could not create a pipeline state object"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.At("d3d12: failed"), std::string::npos);
    EXPECT_EQ(run.At("GpuProgram creation error"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_NE(run.At("DemoSpinner: screenshot of frame 10"), std::string::npos) << run.log.substr(0, 4000);
    demopictures::Picture picture;
    ASSERT_TRUE(demopictures::ReadPng(run.shot.string(), picture)) << run.log.substr(0, 3000);
    ASSERT_EQ(320, picture.width);
    const float clear[3] = {49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f};
    for (int x : {2, picture.width / 2, picture.width - 3})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(picture.At(x, 2)[c], std::lround(clear[c] * 255.0f), 2) << "sky at (" << x << ", 2) channel " << c;
    const D3D12Run& gl = NoVulkanRun();
    ASSERT_EQ(gl.status, 0) << gl.log.substr(0, 4000);
    demopictures::Picture glPicture;
    ASSERT_TRUE(demopictures::ReadPng(gl.shot.string(), glPicture));
    const demopictures::Difference difference = demopictures::Compare(picture, glPicture, 2);
    std::printf("solid-clear demo, Direct3D 12 against GL: %s\n", difference.Describe().c_str());
    ASSERT_TRUE(difference.sameSize) << glPicture.width << "x" << glPicture.height;
    EXPECT_LE(difference.ShareBeyond(), 0.005) << difference.Describe();
}

namespace
{
// Answers the screen selector the demo's settings show (Return plays), once it is there.
void AnswerScreenSelector(Display* display)
{
    Window selector = 0;
    EXPECT_TRUE(xtest::WaitFor([&] { return (selector = xtest::FindTopLevel(display, "Qorva Demo Configuration")) != 0; }, 60));
    if (selector == 0)
        return;
    xtest::PressReturn(display, selector);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// Under a private Xvfb server the window shows what the swap chain presented: each present copies the
// back buffer on the queue into a read-back buffer and puts it into the X window; the sky of the
// Direct3D 12 game is the main camera's background (49, 77, 121).
// Under Xvfb the window shows the presented back buffer. The server's screen is two RandR monitors
// (400 x 600 each, the left one primary): the probe script activates display 1, whose window the
// Direct3D 12 device opens with a swap chain of its own.
TEST(DemoD3D12, TheWindowShowsThePresentedBackBufferUnderXvfb)
{
    XvfbServer server("800x600x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    // The monitors live while this connection does: until the player has been stopped.
    Display* monitors = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(monitors, nullptr);
    {
        const Window screenRoot = DefaultRootWindow(monitors);
        XRRScreenResources* resources = XRRGetScreenResources(monitors, screenRoot);
        ASSERT_NE(resources, nullptr);
        ASSERT_GE(resources->noutput, 1);
        for (int i = 0; i < 2; ++i)
        {
            XRRMonitorInfo* monitor = XRRAllocateMonitor(monitors, i == 0 ? 1 : 0);
            monitor->name = XInternAtom(monitors, i == 0 ? "LEFT" : "RIGHT", False);
            monitor->x = 400 * i;
            monitor->width = 400;
            monitor->height = 600;
            monitor->mwidth = 100;
            monitor->mheight = 150;
            monitor->primary = i == 0 ? True : False;
            if (i == 0)
                monitor->outputs[0] = resources->outputs[0];
            XRRSetMonitor(monitors, screenRoot, monitor);
            XFree(monitor);
        }
        XSync(monitors, False);
        XRRFreeScreenResources(resources);
    }
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_xvfb_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const fs::path log = root / "player.log";
    const fs::path game = D3D12Game();
    const pid_t player = fork();
    if (player == 0)
    {
        setenv("DISPLAY", server.DisplayName().c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("VK_ICD_FILENAMES", QORVA_LAVAPIPE_ICD, 1);
        unsetenv("XDG_CONFIG_HOME");
        const std::string exe = (game / "Demo").string();
        execl(exe.c_str(), exe.c_str(), "-force-d3d12", "-no-dialogs", "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height",
              "240", "-logFile", log.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(player, 0);
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    // The screen selector waits for "Play!" (Return).
    AnswerScreenSelector(display);
    long pixel = -1;
    Window window = 0;
    const bool shown = xtest::WaitFor(
        [&] {
            window = xtest::FindTopLevel(display, "Qorva Demo");
            return window != 0 && (pixel = xtest::SkyPixel(display, window)) == 0x314D79;
        },
        60);
    // The second display's window, opened by the device.
    const bool secondary = xtest::WaitFor([&] { return xtest::FindTopLevel(display, "Qorva Secondary Display") != 0; }, 60);
    XCloseDisplay(display);
    kill(player, SIGTERM);
    int status = 0;
    waitpid(player, &status, 0);
    XCloseDisplay(monitors);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(shown) << std::hex << "pixel " << pixel << "\n" << text.str().substr(0, 3000);
    EXPECT_TRUE(secondary) << text.str().substr(0, 3000);
    EXPECT_NE(text.str().find("DemoD3D12Compute: display 1 of 2 activated"), std::string::npos) << text.str().substr(0, 3000);
    EXPECT_NE(text.str().find("Forcing GfxDevice: Direct3D 12"), std::string::npos) << text.str().substr(0, 3000);
    EXPECT_EQ(text.str().find(kGLDevice), std::string::npos) << text.str().substr(0, 3000);
    fs::remove_all(root);
}

namespace
{
glm::mat4 ObjectToWorld(const demoscene::ObjectData& o)
{
    const glm::quat rotation(o.rotation[3], o.rotation[0], o.rotation[1], o.rotation[2]);
    return glm::translate(glm::mat4(1.0f), glm::vec3(o.position[0], o.position[1], o.position[2])) * glm::mat4_cast(rotation) *
           glm::scale(glm::mat4(1.0f), glm::vec3(o.scale[0], o.scale[1], o.scale[2]));
}

// What a pixel's ray meets: world triangles of the panes and of everything opaque, and spheres that
// hold what moves (the spinner, the bent strip) wherever it is in the frame.
struct RayScene
{
    std::vector<glm::vec3> panes, opaque;  // three corners a triangle
    std::vector<glm::vec4> spheres;        // centre, radius
    glm::mat4 inverseViewProjection{1.0f};

    void AddMesh(std::vector<glm::vec3>& to, const demoscene::MeshData& mesh, const glm::mat4& model)
    {
        for (uint16_t index : mesh.indices)
            to.push_back(glm::vec3(model * glm::vec4(mesh.positions[index * 3u], mesh.positions[index * 3u + 1], mesh.positions[index * 3u + 2], 1.0f)));
    }
    static bool Hits(const std::vector<glm::vec3>& triangles, const glm::vec3& origin, const glm::vec3& direction)
    {
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const glm::vec3 e1 = triangles[t + 1] - triangles[t], e2 = triangles[t + 2] - triangles[t];
            const glm::vec3 p = glm::cross(direction, e2);
            const float det = glm::dot(e1, p);
            if (std::fabs(det) < 1e-9f)
                continue;
            const glm::vec3 s = origin - triangles[t];
            const float u = glm::dot(s, p) / det;
            const glm::vec3 q = glm::cross(s, e1);
            const float v = glm::dot(direction, q) / det;
            if (u >= 0 && v >= 0 && u + v <= 1 && glm::dot(e2, q) / det > 0)
                return true;
        }
        return false;
    }
    // 0 sky, 1 a pane over sky only, 2 anything else.
    int At(float x, float y, int width, int height) const
    {
        const float nx = x / width * 2.0f - 1.0f, ny = 1.0f - y / height * 2.0f;
        const glm::vec4 a = inverseViewProjection * glm::vec4(nx, ny, -1.0f, 1.0f), b = inverseViewProjection * glm::vec4(nx, ny, 1.0f, 1.0f);
        const glm::vec3 origin = glm::vec3(a) / a.w, direction = glm::normalize(glm::vec3(b) / b.w - origin);
        for (const glm::vec4& sphere : spheres)
        {
            const glm::vec3 to = glm::vec3(sphere) - origin;
            const float along = glm::dot(to, direction);
            if (along > 0 && glm::dot(to, to) - along * along <= sphere.w * sphere.w)
                return 2;
        }
        if (Hits(opaque, origin, direction))
            return 2;
        return Hits(panes, origin, direction) ? 1 : 0;
    }
};

RayScene MakeRayScene(const demoscene::SceneData& scene, int width, int height)
{
    RayScene rays;
    const demoscene::CameraData& camera = scene.camera;
    const glm::quat rotation(camera.rotation[3], camera.rotation[0], camera.rotation[1], camera.rotation[2]);
    const glm::mat4 cameraToWorld =
        glm::translate(glm::mat4(1.0f), glm::vec3(camera.position[0], camera.position[1], camera.position[2])) * glm::mat4_cast(rotation);
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
    const glm::mat4 projection = glm::perspective(glm::radians(camera.fieldOfView), float(width) / float(height), camera.nearClip, camera.farClip);
    rays.inverseViewProjection = glm::inverse(projection * view);
    auto meshRadius = [&](const demoscene::MeshData& mesh) {
        float r = 0;
        for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
            r = std::max(r, glm::length(glm::vec3(mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2])));
        return r;
    };
    for (const demoscene::ObjectData& o : scene.objects)
    {
        if (o.spinDegreesPerSecond != 0)
            rays.spheres.emplace_back(o.position[0], o.position[1], o.position[2],
                                      meshRadius(scene.meshes[o.mesh]) * std::max({o.scale[0], o.scale[1], o.scale[2]}) + 0.05f);
        else
            rays.AddMesh(rays.opaque, scene.meshes[o.mesh], ObjectToWorld(o));
    }
    for (const demoscene::ObjectData& o : scene.probe.mirrors)
        rays.AddMesh(rays.opaque, scene.meshes[o.mesh], ObjectToWorld(o));
    for (const demoscene::SkinnedObjectData& o : scene.skinnedObjects)
    {
        // However the second bone turns, no vertex gets farther from the root than the joint plus
        // its distance from the joint.
        const demoscene::MeshData& mesh = scene.meshes[o.mesh];
        const glm::vec3 joint(o.jointPosition[0], o.jointPosition[1], o.jointPosition[2]);
        float r = 0;
        for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
            r = std::max(r, glm::length(joint) + glm::length(glm::vec3(mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]) - joint));
        rays.spheres.emplace_back(o.rootPosition[0], o.rootPosition[1], o.rootPosition[2], r + 0.05f);
    }
    for (const demoscene::ObjectData& o : scene.transparentObjects)
        rays.AddMesh(rays.panes, scene.meshes[o.mesh], ObjectToWorld(o));
    return rays;
}
}  // namespace

// The see-through panes sample the checker in their "d3d11 " programs (texture times colour, blended
// by the colour's alpha, as their GLSL does). Where a pane covers only the sky, the Direct3D 12
// game's picture is the GL device's picture of the same frame of the same scene within 2 per
// channel: the pixels are found by casting each pixel's ray against the described scene (panes,
// opaque meshes, spheres around what moves; GUI rectangles left out), and they show the texture
// (the sky alone, or a null view's black, would differ from the GL picture there).
TEST(DemoD3D12, ThePanesSampleTheCheckerAsTheGLDeviceDoesWhereTheyCoverTheSky)
{
    const D3D12Run& d3d = LavapipeRun();
    ASSERT_EQ(d3d.status, 0) << d3d.log.substr(0, 4000);
    EXPECT_EQ(d3d.At("not built yet"), std::string::npos) << d3d.log.substr(0, 4000);
    // The same scene on the GL device (no Vulkan device, so the fall-back), with its GLSL programs.
    const D3D12Run& gl = NoVulkanRun();
    ASSERT_EQ(gl.status, 0) << gl.log.substr(0, 4000);
    ASSERT_NE(gl.At(kGLDevice), std::string::npos) << gl.log.substr(0, 4000);
    demopictures::Picture a, b;
    ASSERT_TRUE(demopictures::ReadPng(d3d.shot.string(), a)) << d3d.log.substr(0, 3000);
    ASSERT_TRUE(demopictures::ReadPng(gl.shot.string(), b)) << gl.log.substr(0, 3000);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    ASSERT_FALSE(scene.transparentObjects.empty());
    const RayScene rays = MakeRayScene(scene, a.width, a.height);
    auto inGUI = [&](int x, int y) {
        const float up = float(a.height - 1 - y);
        for (const demoscene::GUITextureData& g : scene.guiTextures)
        {
            const float left = (g.position[0] - g.scale[0] * 0.5f) * a.width + g.pixelInset[0];
            const float right = (g.position[0] + g.scale[0] * 0.5f) * a.width + g.pixelInset[0] + g.pixelInset[2];
            const float bottom = (g.position[1] - g.scale[1] * 0.5f) * a.height + g.pixelInset[1];
            const float top = (g.position[1] + g.scale[1] * 0.5f) * a.height + g.pixelInset[1] + g.pixelInset[3];
            if (x >= left - 3 && x <= right + 3 && up >= bottom - 3 && up <= top + 3)
                return true;
        }
        return false;
    };
    // Rays only within the panes' projected bounds (their corners are in front of the camera).
    int x0 = a.width, y0 = a.height, x1 = 0, y1 = 0;
    for (const glm::vec3& corner : rays.panes)
    {
        int px = 0, py = 0;
        const float world[3] = {corner.x, corner.y, corner.z};
        if (!Project(scene.camera, world, a.width, a.height, px, py))
            continue;
        x0 = std::min(x0, px - 2), y0 = std::min(y0, py - 2), x1 = std::max(x1, px + 2), y1 = std::max(y1, py + 2);
    }
    std::vector<int> kinds(size_t(a.width) * a.height, 2);
    for (int y = std::max(y0, 0); y < std::min(y1 + 1, a.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1 + 1, a.width); ++x)
            kinds[size_t(y) * a.width + x] = inGUI(x, y) ? 2 : rays.At(x + 0.5f, y + 0.5f, a.width, a.height);
    int probes = 0, textured = 0, off = 0;
    std::string firstOff;
    for (int y = 1; y + 1 < a.height; ++y)
        for (int x = 1; x + 1 < a.width; ++x)
        {
            // The pixel and its eight neighbours see a pane over the sky (edges are left out).
            bool paneOnly = true;
            for (int dy = -1; dy <= 1 && paneOnly; ++dy)
                for (int dx = -1; dx <= 1 && paneOnly; ++dx)
                    paneOnly = kinds[size_t(y + dy) * a.width + (x + dx)] == 1;
            if (!paneOnly)
                continue;
            ++probes;
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(int(p[c]) - int(q[c])) <= 2;
            if (!near && off++ == 0)
                firstOff = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                           std::to_string(p[2]) + " against " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]);
            textured += std::abs(int(p[0]) - 49) + std::abs(int(p[1]) - 77) + std::abs(int(p[2]) - 121) > 24;
        }
    std::printf("pane-over-sky pixels: %d, %d away from the sky, %d beyond 2\n", probes, textured, off);
    EXPECT_GE(probes, 100);
    EXPECT_GE(textured, probes / 2);
    EXPECT_EQ(0, off) << firstOff;
}

// The demo's bent strip is skinned by the Direct3D 12 device (two bones a vertex, normals) from the
// second frame on; the same game with GPU skinning off, its strip skinned by the processor, gives the
// same picture. The strip is in view: the pixel over its root is not the sky.
TEST(DemoD3D12, TheGPUSkinnedStripIsThePictureOfTheCPUSkinnedOne)
{
    const D3D12Run& gpu = LavapipeRun();
    ASSERT_EQ(gpu.status, 0) << gpu.log.substr(0, 4000);
    const D3D12Run cpu("cpuskinning", QORVA_LAVAPIPE_ICD, WrittenGame("--d3d12-game-cpu-skinning"), 10);
    ASSERT_EQ(cpu.status, 0) << cpu.log.substr(0, 4000);
    demopictures::Picture a, b;
    ASSERT_TRUE(demopictures::ReadPng(gpu.shot.string(), a)) << gpu.log.substr(0, 3000);
    ASSERT_TRUE(demopictures::ReadPng(cpu.shot.string(), b)) << cpu.log.substr(0, 3000);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    ASSERT_FALSE(scene.skinnedObjects.empty());
    const demoscene::SkinnedObjectData& strip = scene.skinnedObjects[0];
    int x = 0, y = 0;
    ASSERT_TRUE(Project(scene.camera, strip.rootPosition, a.width, a.height, x, y));
    const uint8_t* root = b.At(x, y);
    EXPECT_GT(std::abs(int(root[0]) - 49) + std::abs(int(root[1]) - 77) + std::abs(int(root[2]) - 121), 24) << x << ", " << y;
    int off = 0;
    std::string firstOff;
    for (int py = 0; py < a.height; ++py)
        for (int px = 0; px < a.width; ++px)
        {
            const uint8_t* p = a.At(px, py);
            const uint8_t* q = b.At(px, py);
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(int(p[c]) - int(q[c])) <= 2;
            if (!near && off++ == 0)
                firstOff = "(" + std::to_string(px) + ", " + std::to_string(py) + ")";
        }
    EXPECT_EQ(0, off) << "first at " << firstOff;
}

namespace
{
// What the compute test game's kernel writes into its bytes target in the frame of phase 0.75 (the
// kernel's arithmetic, in floats as it runs): stripe = (x / 8 + y / 8) mod 3; (x / 63, y / 63,
// frac(0.75 + stripe / 4)) in 8 bits.
std::vector<int> KernelTexel(int x, int y)
{
    const int stripe = ((x >> 3) + (y >> 3)) % 3;
    const float blue = std::fmod(0.75f + float(stripe) * 0.25f, 1.0f);
    auto unorm = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {unorm(float(x) * 0.015873017f), unorm(float(y) * 0.015873017f), unorm(blue)};
}
}  // namespace

// The compute test game on Direct3D 12: its kernel's renderer-18 variant (the Shader Model 5 kernel of
// the Direct3D 11 one) runs on lavapipe every frame into both random-write render textures (their
// unordered views), and the pixels the script reads back after frame 3's dispatch are the kernel's
// texels (pixel (x, y) is the kernel's texel (x, y), as on the GL device).
TEST(DemoD3D12, TheComputeGamesKernelWritesItsRandomWriteTargets)
{
    const fs::path game = WrittenGame("--compute-game");
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_compute_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::string log;
    {
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        const std::vector<std::string> args = {"-no-dialogs", "-force-d3d12", "-screen-fullscreen", "0", "-screen-width", "320",
                                               "-screen-height", "200", "-logFile", run.logPath.string()};
        run.pid = SpawnPlayer(game / "Demo", run.outputPath, root, args, {"VK_ICD_FILENAMES=" + std::string(QORVA_LAVAPIPE_ICD), "HOME=" + root.string()});
        // The game never quits: the player is stopped once the line is there (the bound is against a
        // hung player only).
        run.WaitForOutput("DemoCompute: frame 3 pixels", 120);
        log = run.Output();
    }
    fs::remove_all(root);
    EXPECT_NE(log.find("Forcing GfxDevice: Direct3D 12"), std::string::npos) << log.substr(0, 4000);
    for (const char* line : {"DemoCompute: random-write ARGB32 created", "DemoCompute: random-write ARGBFloat created",
                             "DemoCompute: kernel 0 groups of 8x8x1"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 4000);
    EXPECT_EQ(log.find("is not usable on this device"), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("d3d12: could not create a compute pipeline state"), std::string::npos) << log.substr(0, 4000);
    const size_t at = log.find("DemoCompute: frame 3 pixels");
    ASSERT_NE(at, std::string::npos) << log.substr(0, 6000);
    std::istringstream line(log.substr(at + std::strlen("DemoCompute: frame 3 pixels"), log.find('\n', at) - at));
    const int positions[5][2] = {{0, 0}, {9, 0}, {40, 20}, {17, 45}, {63, 63}};
    for (const auto& p : positions)
    {
        char open = 0, close = 0;
        int r = -1, g = -1, b = -1;
        line >> open >> r >> g >> b >> close;
        const std::vector<int> expected = KernelTexel(p[0], p[1]);
        EXPECT_NEAR(r, expected[0], 1) << "pixel (" << p[0] << ", " << p[1] << ")";
        EXPECT_NEAR(g, expected[1], 1) << "pixel (" << p[0] << ", " << p[1] << ")";
        EXPECT_NEAR(b, expected[2], 1) << "pixel (" << p[0] << ", " << p[1] << ")";
    }
}

// With "-force-gfx-jobs" the render loops' jobs are recorded on graphics-jobs devices by the job
// workers (the player, like this program, has the processors of this process's affinity: with three
// or more there are two workers or more, and the loops hand their jobs to the device): the picture is
// the one of serial recording, pixel for pixel.
TEST(DemoD3D12, GraphicsJobsGiveThePictureOfSerialRecording)
{
    const D3D12Run& serial = LavapipeRun();
    ASSERT_EQ(serial.status, 0) << serial.log.substr(0, 4000);
    const D3D12Run jobs("gfxjobs", QORVA_LAVAPIPE_ICD, D3D12Game(), 10, {"-force-gfx-jobs"});
    ASSERT_EQ(jobs.status, 0) << jobs.log.substr(0, 4000);
    EXPECT_NE(jobs.At("force-gfx-jobs\n"), std::string::npos) << "the arguments are echoed";
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    const size_t announced = jobs.At("d3d12: render jobs are recorded on graphics-jobs devices by ");
    if (processors >= 3)
    {
        EXPECT_NE(announced, std::string::npos) << jobs.log.substr(0, 4000);
    }
    EXPECT_EQ(serial.At("d3d12: render jobs are recorded"), std::string::npos);
    EXPECT_EQ(jobs.At("d3d12: could not create a pipeline state object"), std::string::npos);
    EXPECT_NE(jobs.At("DemoD3D12Compute: ReadPixels 64 128 191 and 64 128 191\n"), std::string::npos);
    EXPECT_NE(jobs.At("DemoD3D12Compute: draw wrote [0] 7 [1] 10 [9] 1010 [63] 7028, 0 of 64 differ from the reference\n"), std::string::npos);
    EXPECT_NE(jobs.At("DemoD3D12Compute: draw wrote texels 0 0 64 and 255 255 64 and 109 73\n"), std::string::npos);
    demopictures::Picture a, b;
    ASSERT_TRUE(demopictures::ReadPng(serial.shot.string(), a)) << serial.log.substr(0, 3000);
    ASSERT_TRUE(demopictures::ReadPng(jobs.shot.string(), b)) << jobs.log.substr(0, 3000);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int differing = 0;
    for (int py = 0; py < a.height; ++py)
        for (int px = 0; px < a.width; ++px)
            for (int c = 0; c < 3; ++c)
                if (a.At(px, py)[c] != b.At(px, py)[c])
                {
                    ++differing;
                    break;
                }
    EXPECT_EQ(0, differing);
}

namespace
{
const int kDemoWidth = 640, kDemoHeight = 480, kDemoFrames = 60;

// The plain GL program's picture of the demo's scene at frame 60 at the demo's resolution (the
// reference of the GL device's picture test), drawn once for the program.
const demopictures::Picture& DemoReference()
{
    struct Reference
    {
        fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_reference_" + std::to_string(getpid()));
        demopictures::Picture picture;
        Reference()
        {
            fs::remove_all(root);
            fs::create_directories(root);
            const fs::path png = root / "reference.png";
            const std::string command = std::string("env -u DISPLAY '") + QORVA_DEMO_REFERENCE_RENDERER + "' '" + QORVA_DEMO_SCENE_DESCRIPTION +
                                        "' " + std::to_string(kDemoWidth) + " " + std::to_string(kDemoHeight) + " " + std::to_string(kDemoFrames) +
                                        " '" + png.string() + "' > '" + (root / "reference.out").string() + "' 2>&1";
            if (std::system(command.c_str()) != 0 || !demopictures::ReadPng(png.string(), picture))
                picture = demopictures::Picture();
        }
        ~Reference()
        {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    };
    static const Reference reference;
    return reference.picture;
}

// The demo's picture against the reference by the must-show rule: every channel within 2 but for at
// most 0.5% of the pixels. The pixels beyond may only fall where the bent strip covers itself twice:
// at frame 60 its joint is bent 180 degrees, the part above the joint lies folded back on the part
// below in the same plane, and which of two triangles at one depth wins a pixel turns on the last
// bits of each program's skinned positions and depths (the GL device's own picture differs from the
// reference there too). Everywhere else no pixel is beyond.
void ExpectTheDemoReferencePicture(const demopictures::Picture& picture, const char* what)
{
    const demopictures::Picture& plain = DemoReference();
    ASSERT_EQ(kDemoWidth, plain.width) << "the reference was not drawn";
    const demopictures::Difference whole = demopictures::Compare(picture, plain, 2);
    ASSERT_TRUE(whole.sameSize) << what << ": " << picture.width << "x" << picture.height;
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    ASSERT_EQ(1u, scene.skinnedObjects.size());
    const demoscene::SkinnedObjectData& strip = scene.skinnedObjects[0];
    ASSERT_LT(strip.mesh, scene.meshes.size());
    const float bend = StripBendAt(scene, strip, kDemoFrames);
    EXPECT_GT(FoldedShare(strip, scene.meshes[strip.mesh], bend), 0.2) << "the strip at " << bend << " degrees";
    PictureBox folded{};
    ASSERT_TRUE(PointsBox(scene.camera, BentVertices(strip, scene.meshes[strip.mesh], bend), kDemoWidth, kDemoHeight, folded));
    const OutsideDifference outside = CompareOutside(picture, plain, {folded}, 2);
    std::printf("demo frame 60 (%s), Direct3D 12 against the reference: %s; the folded strip's box: %s\n", what, whole.Describe().c_str(),
                outside.Describe().c_str());
    EXPECT_LE(whole.ShareBeyond(), 0.005) << what << ": " << whole.Describe();
    EXPECT_EQ(0u, outside.beyond) << what << ": " << outside.Describe();
}

}  // namespace

// The whole demo as a Direct3D 12 build writes it (its shaders' "d3d11 " programs only), 60 frames at
// the demo's resolution, headless: the screen shot is the plain GL program's picture of the scene at
// the same frame (see ExpectTheDemoReferencePicture): the skybox's gradient, the lit and fogged ground
// with the cascaded shadows collected to screen space, the casters' depths pushed back by the light's
// bias (no acne on the cube and the sphere), the point light's additive pass, the mirror ball
// reflecting the probe's capture of the skybox (drawn into the cube's faces through the blit copy,
// then blended into the probe's own cube map), the see-through panes, the halo and the GUI textures.
TEST(DemoD3D12, TheDemosSixtiethFrameIsTheReferencePicture)
{
    const D3D12Run run("demo", QORVA_LAVAPIPE_ICD, WrittenGame("--d3d12-demo"), kDemoFrames, {}, kDemoWidth, kDemoHeight);
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_EQ(run.At(kGLDevice), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.At("d3d12: could not create a pipeline state object"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.At("GpuProgram creation error"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_NE(run.At("DemoSpinner: screenshot of frame 60"), std::string::npos) << run.log.substr(0, 4000);
    demopictures::Picture picture;
    ASSERT_TRUE(demopictures::ReadPng(run.shot.string(), picture)) << run.log.substr(0, 3000);
    ExpectTheDemoReferencePicture(picture, "headless screen shot");
}

// The same Direct3D 12 build in a 640 x 480 window of a private Xvfb server: the screen selector is
// answered, the cube turns and the strip bends for 60 frames and then hold still ("-spin-frames"), and
// every present puts the back buffer into the window. The script's screen shot of frame 60 and the
// window's pixels as the X server holds them are both the reference picture by the same rule.
TEST(DemoD3D12, TheDemosWindowUnderXvfbShowsTheReferencePicture)
{
    XvfbServer server("1024x768x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const fs::path game = WrittenGame("--d3d12-demo");
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d12_window_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path shot = root / "shot.png", log = root / "player.log";
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    // The pointer waits in the screen's far corner, outside the window, so that nothing under it
    // reacts to it.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1023, 767);
    XSync(display, False);
    demopictures::Picture shotPicture, windowPicture;
    demopictures::Difference windowDifference;
    bool shotWritten = false, windowShown = false;
    {
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = log;
        run.pid = SpawnPlayer(game / "Demo", run.outputPath, root,
                              {"-force-d3d12", "-screen-fullscreen", "0", "-screen-width", std::to_string(kDemoWidth), "-screen-height",
                               std::to_string(kDemoHeight), "-spin-frames", std::to_string(kDemoFrames), "-screenshot", shot.string(), "-logFile",
                               log.string()},
                              {"DISPLAY=" + server.DisplayName(), "VK_ICD_FILENAMES=" + std::string(QORVA_LAVAPIPE_ICD), "HOME=" + root.string()});
        ASSERT_GT(run.pid, 0);
        AnswerScreenSelector(display);
        // The shot is stored after frame 60 by the store thread: wait for a whole file. (The bounds are
        // against a hung player only.)
        shotWritten = xtest::WaitFor(
            [&] { return ReadFile(log).find("DemoSpinner: screenshot of frame 60") != std::string::npos && demopictures::ReadPng(shot.string(), shotPicture); },
            120);
        const demopictures::Picture& plain = DemoReference();
        windowShown = shotWritten && xtest::WaitFor(
                                         [&] {
                                             const Window window = xtest::FindTopLevel(display, "Qorva Demo");
                                             if (window == 0)
                                                 return false;
                                             windowPicture = demopictures::ReadWindow(display, window);
                                             windowDifference = demopictures::Compare(windowPicture, plain, 2);
                                             return windowDifference.sameSize && windowDifference.ShareBeyond() <= 0.005;
                                         },
                                         60);
    }
    XCloseDisplay(display);
    const std::string text = ReadFile(log);
    fs::remove_all(root);
    ASSERT_TRUE(shotWritten) << text.substr(0, 4000);
    EXPECT_NE(text.find("Forcing GfxDevice: Direct3D 12"), std::string::npos) << text.substr(0, 3000);
    EXPECT_EQ(text.find(kGLDevice), std::string::npos) << text.substr(0, 3000);
    ExpectTheDemoReferencePicture(shotPicture, "screen shot under Xvfb");
    ASSERT_TRUE(windowShown) << windowPicture.width << "x" << windowPicture.height << ": " << windowDifference.Describe();
    ExpectTheDemoReferencePicture(windowPicture, "window under Xvfb");
}
