// The real player on the demo with "-force-d3d11": Direct3D 11 is the in-memory one the shell
// registers, its calls go to a trace file, and the log shows the forced device and its capability
// block. Headless, the window is the platform layer's in-memory one and presentation keeps the picture.
#include "WindowsPlayer/Tests/PlayerProcess.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "DemoSceneDescription.h"
#include "../DemoCompute.h"
#include "DemoPictures.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <array>
#include <chrono>
#include <filesystem>
#include <thread>
#include <regex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct D3D11Run
{
    fs::path root, trace;
    std::string log;
    int status = -1;

    // A solid-clear run plays a copy of the demo whose main camera clears to its background colour.
    explicit D3D11Run(const std::string& name, std::vector<std::string> extra, bool solidClear = false)
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_d3d11_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        fs::path game = QORVA_DEMO_FOLDER;
        if (solidClear)
        {
            game = root / "demo";
            fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' --solid-clear > '" +
                                     (root / "tool.out").string() + "' 2>&1";
            if (std::system(tool.c_str()) != 0)
                return;
        }
        trace = root / "trace.txt";
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        std::vector<std::string> args = {"-no-dialogs", "-force-d3d11", "-frames", "60", "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480",
                                         "-logFile", run.logPath.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        run.pid = SpawnPlayer(game / "Demo", run.outputPath, root, args, {"QORVA_D3D11_TRACE=" + trace.string()});
        status = run.Wait(120);
        log = run.Output();
    }
    ~D3D11Run()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    int CountTraceLines(const std::string& prefix) const
    {
        std::ifstream in(trace);
        std::string line;
        int count = 0;
        while (std::getline(in, line))
            count += line.compare(0, prefix.size(), prefix) == 0;
        return count;
    }
    std::string TraceLinesStarting(const std::string& prefix) const
    {
        std::ifstream in(trace);
        std::string line, out;
        while (std::getline(in, line))
            if (line.compare(0, prefix.size(), prefix) == 0)
                out += line + "\n";
        return out;
    }
};
}  // namespace

// The solid-clear demo: sixty frames, and the spinner's screenshot of the last one (read back from
// the back buffer through a staging copy) is the main camera's background colour (49, 77, 121)
// everywhere, since nothing is rasterised; the script's graphics checks read their target back.
TEST(DemoD3D11, SixtyFramesArePresentedThroughTheInMemoryDirect3D11)
{
    D3D11Run run("frames",
                 {"-check-graphics", "-screenshot",
                  (fs::path(testing::TempDir()) / ("qorva_demo_d3d11_shot_" + std::to_string(getpid()) + ".png")).string()},
                 true);
    const fs::path shot = fs::path(testing::TempDir()) / ("qorva_demo_d3d11_shot_" + std::to_string(getpid()) + ".png");
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    demopictures::Picture picture;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), picture)) << run.log.substr(0, 4000);
    fs::remove(shot);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    int other = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        other += !(picture.rgb[i] == 49 && picture.rgb[i + 1] == 77 && picture.rgb[i + 2] == 121);
    EXPECT_EQ(other, 0) << "pixels of another colour than the clear";
    // The script's ReadPixels of its render texture: the command buffer's green clear comes back; what
    // it drew (not rasterised here) reads as the black of the clears before.
    EXPECT_NE(run.log.find("DemoMover: graphics blit 0,0,0 pass True left 0,0,0 right 0,0,0 buffer 0,255,0"), std::string::npos)
        << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("Forcing GfxDevice: Direct3D 11\n"), std::string::npos) << run.log.substr(0, 4000);
    // The in-memory runtime says once that it records and does not draw, and which devices draw here.
    const std::string recording = "GfxDevice: Direct3D 11 on this machine is an in-memory runtime that records every "
                                  "call and does not draw; the devices that draw here are OpenGL Core (-force-glcore) "
                                  "and Direct3D 12 (-force-d3d12)\n";
    const size_t said = run.log.find(recording);
    EXPECT_NE(said, std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.log.find(recording, said + 1), std::string::npos) << "said once";
    EXPECT_NE(run.log.find("Direct3D:\n    Version:  Direct3D 11.0 [level 11.0]\n    Renderer: Qorva In-Memory Direct3D 11 (ID=0x0)\n"
                           "    Vendor:   REFERENCE\n    VRAM:     512 MB\n"),
              std::string::npos)
        << run.log.substr(0, 4000);
    EXPECT_EQ(run.log.find("d3d11: failed"), std::string::npos);
    // One device, one swap chain of the window's size, sixty presents, and no call the runtime refused.
    EXPECT_EQ(run.CountTraceLines("D3D11CreateDevice "), 1);
    EXPECT_EQ(run.CountTraceLines("CreateSwapChain 640x480 "), 1) << run.TraceLinesStarting("CreateSwapChain");
    EXPECT_EQ(run.CountTraceLines("Present "), 60);
    EXPECT_EQ(run.CountTraceLines("error: "), 0) << run.TraceLinesStarting("error: ");
    // Every frame clears the back buffer.
    EXPECT_GE(run.CountTraceLines("ClearRenderTargetView "), 60);
}

TEST(DemoD3D11, AForcedFeatureLevelIsTheDevicesLevel)
{
    D3D11Run run("level93", {"-force-feature-level-9-3"});
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("    Version:  Direct3D 11.0 [level 9.3]\n"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.CountTraceLines("Present "), 60);
    EXPECT_EQ(run.CountTraceLines("error: "), 0) << run.TraceLinesStarting("error: ");
}

// Under a private Xvfb server the window shows what the device presented: the solid-clear game's main
// camera clears to its background colour (49, 77, 121), and the in-memory swap chain puts the back
// buffer into the X window with XPutImage.
TEST(DemoD3D11, TheWindowShowsTheCamerasClearColourUnderXvfb)
{
    XvfbServer server("800x600x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d11_xvfb_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const fs::path copy = root / "demo";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (copy / "Demo_Data").string() + "' --solid-clear";
    ASSERT_EQ(0, std::system(tool.c_str()));
    const fs::path log = root / "player.log", trace = root / "trace.txt";

    const pid_t player = fork();
    if (player == 0)
    {
        setenv("DISPLAY", server.DisplayName().c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv("QORVA_D3D11_TRACE", trace.c_str(), 1);
        const std::string exe = (copy / "Demo").string();
        execl(exe.c_str(), exe.c_str(), "-force-d3d11", "-no-dialogs", "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height",
              "480", "-logFile", log.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(player, 0);
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    // The screen selector waits for "Play!" (Return).
    const Window selector = xtest::AnswerScreenSelector(display);
    EXPECT_NE(selector, 0u);
    long pixel = -1;
    Window window = 0;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            window = xtest::FindTopLevel(display, "Qorva Demo");
            return window != 0 && (pixel = xtest::SkyPixel(display, window)) == 0x314D79;
        },
        60))
        << std::hex << "pixel " << pixel;
    XCloseDisplay(display);
    kill(player, SIGTERM);
    int status = 0;
    waitpid(player, &status, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Forcing GfxDevice: Direct3D 11"), std::string::npos) << text.str().substr(0, 3000);
    std::ifstream traceIn(trace);
    std::string line;
    int clears = 0;
    while (std::getline(traceIn, line))
        clears += line.rfind("ClearRenderTargetView (0.192157,0.301961,0.47451,0)", 0) == 0;
    EXPECT_GT(clears, 0) << "the main camera cleared to its background colour";
    fs::remove_all(root);
}

namespace
{
typedef std::array<double, 16> Matrix;  // column-major, as the engine and the constant buffers keep it

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

Matrix Identity()
{
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// Translation x rotation (quaternion x y z w) x scale.
Matrix TRS(const float* t, const float* q, const float* s)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                         2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                         2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
    Matrix m = Identity();
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m[c * 4 + row] = r[c * 3 + row] * s[c];
    for (int row = 0; row < 3; ++row)
        m[12 + row] = t[row];
    return m;
}

Matrix RotationY(double radians)
{
    Matrix m = Identity();
    m[0] = std::cos(radians);
    m[2] = -std::sin(radians);
    m[8] = std::sin(radians);
    m[10] = std::cos(radians);
    return m;
}

// The inverse of a rigid transform (rotation and translation).
Matrix InverseRigid(const Matrix& m)
{
    Matrix inv = Identity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            inv[c * 4 + r] = m[r * 4 + c];
    for (int r = 0; r < 3; ++r)
        inv[12 + r] = -(inv[r] * m[12] + inv[4 + r] * m[13] + inv[8 + r] * m[14]);
    return inv;
}

// The main camera's projection in the Direct3D form (depth 0..1) times its view (looking down -z).
Matrix CameraViewProjection(const demoscene::CameraData& camera, double aspect)
{
    const double f = 1.0 / std::tan(camera.fieldOfView * M_PI / 360.0);
    const double n = camera.nearClip, far = camera.farClip;
    Matrix p{};
    p[0] = f / aspect;
    p[5] = f;
    // OpenGL's third row (far + near, 2 far near over near - far, and -1 in the fourth) taken to
    // half of itself plus half of the fourth row.
    const double a = (far + n) / (n - far), b = 2 * far * n / (n - far);
    p[10] = 0.5 * a - 0.5;
    p[14] = 0.5 * b;
    p[11] = -1;
    const float one[3] = {1, 1, 1};
    Matrix view = InverseRigid(TRS(camera.position, camera.rotation, one));
    for (int c = 0; c < 4; ++c)
        view[c * 4 + 2] = -view[c * 4 + 2];
    return Multiply(p, view);
}

double Difference(const Matrix& a, const Matrix& b)
{
    double worst = 0;
    for (int i = 0; i < 16; ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]) / std::max(1.0, std::fabs(b[i])));
    return worst;
}

struct FrameDraws
{
    int draws = 0;
    int skinningDraws = 0;  // point lists into stream-output buffers
    std::vector<Matrix> backBufferMvps;  // the mvp constants of the draws into the 320x240 back buffer
};

std::vector<FrameDraws> ReadD3D11Frames(const fs::path& trace)
{
    std::vector<FrameDraws> frames(1);
    std::ifstream in(trace);
    std::string line;
    const std::regex draw("^Draw(Indexed)?(Instanced)? .* rt=320x240 vscb0=([-0-9.e,]+)");
    while (std::getline(in, line))
    {
        if (line.rfind("Present ", 0) == 0)
        {
            frames.emplace_back();
            continue;
        }
        if (line.rfind("Draw", 0) != 0 || line.rfind("DrawProcedural", 0) == 0)
            continue;
        if (line.find(" so=") != std::string::npos)
        {
            ++frames.back().skinningDraws;
            continue;
        }
        ++frames.back().draws;
        std::smatch match;
        if (!std::regex_search(line, match, draw))
            continue;
        Matrix m{};
        std::stringstream values(match[3].str());
        std::string value;
        for (int i = 0; i < 16 && std::getline(values, value, ','); ++i)
            m[i] = std::stod(value);
        frames.back().backBufferMvps.push_back(m);
    }
    return frames;
}

// The GL device's draws per frame from an apitrace dump of the same run: frames end at the device's
// frame fence (glFenceSync). Draws inside transform feedback are left out: they are the GL core
// device's GPU skinning of the demo's skinned renderer (one pass a frame from the second frame on;
// the first frame skins it on the CPU as it becomes visible), which rasterises nothing. The
// Direct3D 11 device skins the same renderer through stream output: its point-list draws into the
// renderer's buffer are counted apart and compared with these (skinning, per frame).
std::vector<int> ReadGLFrames(const std::string& dump, std::vector<int>* skinning = nullptr)
{
    std::vector<int> frames(1, 0), feedbackDraws(1, 0);
    std::istringstream in(dump);
    std::string line;
    bool feedback = false;
    while (std::getline(in, line))
    {
        if (line.rfind("glFenceSync", 0) == 0)
        {
            frames.push_back(0);
            feedbackDraws.push_back(0);
        }
        else if (line.rfind("glBeginTransformFeedback", 0) == 0)
            feedback = true;
        else if (line.rfind("glEndTransformFeedback", 0) == 0)
            feedback = false;
        else if (line.rfind("glDrawArrays", 0) == 0 || line.rfind("glDrawElements", 0) == 0)
            ++(feedback ? feedbackDraws : frames).back();
    }
    if (skinning)
        *skinning = feedbackDraws;
    return frames;
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}
}  // namespace

// Thirty frames of the demo on the in-memory Direct3D 11 with the demo's "d3d11 " programs: every
// frame makes as many draws as the GL core device makes for that frame (its calls recorded by
// apitrace), and each back-buffer draw of a scene object has the mvp constant of projection x view x
// object computed here from the scene description (a spinning object at whatever angle it has reached);
// the checker texture holds the demo tool's bytes, and the skinned strip's stream-output vertices are
// the strip skinned here on the processor.
TEST(DemoD3D11, DrawsOfThirtyFramesMatchTheGLDeviceAndCarryTheirMvp)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d11_e2e_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::vector<std::string> common = {"-no-dialogs", "-frames", "30", "-screen-fullscreen", "0", "-screen-width", "320",
                                             "-screen-height", "240"};
    auto run = [&](const std::string& name, std::vector<std::string> extra, std::vector<std::string> env) {
        PlayerRun player;
        KillOnExit guard{player};
        player.outputPath = root / (name + "_output.txt");
        player.logPath = root / (name + ".log");
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-logFile", player.logPath.string()});
        player.pid = SpawnPlayer(fs::path(QORVA_DEMO_FOLDER) / "Demo", player.outputPath, root, args, env);
        const int status = player.Wait(120);
        return std::make_pair(status, player.Output());
    };
    const fs::path trace = root / "trace.txt", textures = root / "textures";
    fs::create_directories(textures);
    const auto d3d11 =
        run("d3d11", {"-force-d3d11"}, {"QORVA_D3D11_TRACE=" + trace.string(), "QORVA_D3D11_TEXTURE_DUMP=" + textures.string()});
    ASSERT_EQ(d3d11.first, 0) << d3d11.second.substr(0, 4000);
    EXPECT_EQ(d3d11.second.find("D3D shader create error"), std::string::npos);
    EXPECT_EQ(d3d11.second.find("has no vertex shader"), std::string::npos) << d3d11.second.substr(0, 4000);
    const std::vector<FrameDraws> frames = ReadD3D11Frames(trace);
    ASSERT_EQ(frames.size(), 31u);  // thirty presents and what follows the last
    // The demo's skinned renderer is skinned through stream output in the frames after its first.
    int skinningDraws = 0;
    for (const FrameDraws& frame : frames)
        skinningDraws += frame.skinningDraws;
    EXPECT_GE(skinningDraws, 28);
    // Each of them ran the skinning program on the runtime's processor path over every vertex it drew.
    {
        std::ifstream in(trace);
        std::string line, pending;
        int ran = 0;
        while (std::getline(in, line))
            if (line.rfind("stream output ", 0) == 0)
                pending = line;
            else if (line.rfind("Draw ", 0) == 0 && line.find(" so=") != std::string::npos)
            {
                const std::string count = line.substr(5, line.find(' ', 5) - 5);
                EXPECT_EQ(pending, "stream output " + count + " vertices") << line;
                ran += pending == "stream output " + count + " vertices";
                pending.clear();
            }
        EXPECT_EQ(ran, skinningDraws);
    }

    // The GL device's frames, traced by apitrace's EGL wrapper. A sanitized player needs its
    // runtime first among the preloaded libraries, which the wrapper would come before: there the
    // Direct3D 11 side alone runs, and the plain build's run compares the counts.
    const char* wrapper = "/usr/lib/x86_64-linux-gnu/apitrace/wrappers/egltrace.so";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const bool traceGL = false;
#else
    const bool traceGL = true;
#endif
    if (!traceGL)
        std::printf("the GL side is traced in the plain build only\n");
    else if (fs::exists(wrapper) && fs::exists("/usr/bin/apitrace"))
    {
        const fs::path glTrace = root / "gl.trace";
        const auto gl = run("gl", {}, {"TRACE_FILE=" + glTrace.string(), std::string("LD_PRELOAD=") + wrapper});
        ASSERT_EQ(gl.first, 0) << gl.second.substr(0, 4000);
        std::vector<int> glSkinning;
        const std::vector<int> glFrames =
            ReadGLFrames(RunCommand("apitrace dump --call-nos=no '" + glTrace.string() + "' 2>/dev/null"), &glSkinning);
        ASSERT_EQ(glFrames.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ(frames[i].draws, glFrames[i]) << "frame " << i;
            // Each skinned mesh the GL device skins with transform feedback, this device skins with
            // stream output.
            EXPECT_EQ(frames[i].skinningDraws, glSkinning[i]) << "frame " << i;
        }
    }
    else
        ADD_FAILURE() << "apitrace is not installed (scripts/install-deps.sh)";

    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    // The checker texture as the in-memory runtime held it when the player let it go (every mip): the
    // bytes the demo tool wrote.
    const std::string checkerSize = "-" + std::to_string(scene.texture.width) + "x" + std::to_string(scene.texture.height) + ".bin";
    int checkers = 0, sameSize = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(textures))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Texture2D-", 0) != 0 || name.size() < checkerSize.size() ||
            name.compare(name.size() - checkerSize.size(), checkerSize.size(), checkerSize) != 0)
            continue;
        ++sameSize;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        checkers += bytes == scene.texture.rgba;
    }
    EXPECT_GE(sameSize, 1) << "no texture of the checker's size was kept";
    EXPECT_EQ(checkers, 1) << scene.texture.rgba.size() << " checker bytes (" << scene.texture.mipCount << " mips)";
    // Each skinning draw's vertices (what stream output wrote) are the strip of the scene description
    // skinned on the processor here: each vertex between itself and its turn about the joint's z axis,
    // by its second-bone weight (normals by the turn alone), at the angle that fits the draw best.
    ASSERT_FALSE(scene.skinnedObjects.empty());
    {
        const demoscene::SkinnedObjectData& strip = scene.skinnedObjects[0];
        ASSERT_LT(strip.mesh, scene.meshes.size());
        const demoscene::MeshData& mesh = scene.meshes[strip.mesh];
        const size_t vertexCount = mesh.positions.size() / 3;
        ASSERT_EQ(strip.secondBoneWeights.size(), vertexCount);
        auto skinned = [&](double angle) {
            std::vector<double> out;
            const double c = std::cos(angle), s = std::sin(angle);
            for (size_t v = 0; v < vertexCount; ++v)
            {
                const double w = strip.secondBoneWeights[v];
                const float* p = &mesh.positions[v * 3];
                const float* n = &mesh.normals[v * 3];
                const double x = p[0] - strip.jointPosition[0], y = p[1] - strip.jointPosition[1];
                const double turned[3] = {c * x - s * y + strip.jointPosition[0], s * x + c * y + strip.jointPosition[1], p[2]};
                const double turnedNormal[3] = {c * n[0] - s * n[1], s * n[0] + c * n[1], n[2]};
                for (int i = 0; i < 3; ++i)
                    out.push_back((1 - w) * p[i] + w * turned[i]);
                for (int i = 0; i < 3; ++i)
                    out.push_back((1 - w) * n[i] + w * turnedNormal[i]);
            }
            return out;
        };
        auto error = [](const std::vector<double>& expected, const std::vector<double>& got) {
            double worst = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::fabs(expected[i] - got[i]) / std::max(1.0, std::fabs(expected[i])));
            return worst;
        };
        std::ifstream in(trace);
        std::string line;
        int compared = 0;
        const std::string prefix = "stream output values ";
        while (std::getline(in, line))
        {
            if (line.rfind(prefix, 0) != 0)
                continue;
            std::vector<double> got;
            std::stringstream values(line.substr(prefix.size()));
            std::string value;
            while (std::getline(values, value, ','))
                got.push_back(std::stod(value));
            ASSERT_EQ(got.size(), vertexCount * 6) << line.substr(0, 200);
            double bestAngle = 0, best = 1e9;
            for (int step = 0; step < 3600; ++step)
                if (const double e = error(skinned(step * M_PI / 1800.0), got); e < best)
                    best = e, bestAngle = step * M_PI / 1800.0;
            for (double delta = M_PI / 3600.0; delta > 1e-10; delta *= 0.5)
                for (double angle : {bestAngle - delta, bestAngle + delta})
                    if (const double e = error(skinned(angle), got); e < best)
                        best = e, bestAngle = angle;
            EXPECT_LT(best, 1e-5) << "skinning draw " << compared << " (best angle " << bestAngle << ")";
            ++compared;
        }
        EXPECT_EQ(compared, skinningDraws);
    }
    const Matrix viewProjection = CameraViewProjection(scene.camera, 320.0 / 240.0);
    std::vector<const demoscene::ObjectData*> objects;
    for (const auto* list : {&scene.objects, &scene.transparentObjects})
        for (const demoscene::ObjectData& o : *list)
            objects.push_back(&o);
    ASSERT_FALSE(objects.empty());
    // Every frame from the second on: each object's mvp is among the frame's back-buffer draws, and
    // each such draw that stands for an object matches it within 1e-5.
    for (size_t f = 1; f + 1 < frames.size(); ++f)
    {
        for (const demoscene::ObjectData* o : objects)
        {
            const Matrix placed = TRS(o->position, o->rotation, o->scale);
            double best = 1e9;
            for (const Matrix& mvp : frames[f].backBufferMvps)
            {
                Matrix expected = Multiply(viewProjection, placed);
                if (o->spinDegreesPerSecond != 0)
                {
                    // M = T R Ry(angle) S: the angle that fits the draw best (a search in tenths of a
                    // degree, then halving steps), and the whole matrix against it.
                    const float none[3] = {0, 0, 0}, one[3] = {1, 1, 1}, unrotated[4] = {0, 0, 0, 1};
                    const Matrix placedUnscaled = TRS(o->position, o->rotation, one), scale = TRS(none, unrotated, o->scale);
                    auto at = [&](double angle) {
                        return Multiply(viewProjection, Multiply(placedUnscaled, Multiply(RotationY(angle), scale)));
                    };
                    double bestAngle = 0, bestError = 1e9;
                    for (int step = 0; step < 3600; ++step)
                        if (const double error = Difference(mvp, at(step * M_PI / 1800.0)); error < bestError)
                            bestError = error, bestAngle = step * M_PI / 1800.0;
                    for (double delta = M_PI / 3600.0; delta > 1e-10; delta *= 0.5)
                        for (double angle : {bestAngle - delta, bestAngle + delta})
                            if (const double error = Difference(mvp, at(angle)); error < bestError)
                                bestError = error, bestAngle = angle;
                    expected = at(bestAngle);
                }
                best = std::min(best, Difference(mvp, expected));
            }
            EXPECT_LT(best, 1e-5) << o->name << " in frame " << f;
        }
    }
    fs::remove_all(root);
}

// The compute test game on Direct3D 11: its kernel's Direct3D 11 variant (Shader Model 5) is created
// once and dispatched every frame, 8 x 8 x 1 groups, with both random-write targets as unordered views
// at slots 0 and 1 and its two constant buffers at compute slots 0 and 1; dispatches are recorded,
// not run, so the spinner's screenshot of frame 3 is the camera's black clear.
TEST(DemoD3D11, TheComputeGameDispatchesItsKernelEveryFrame)
{
    testgame::Scratch scratch("qorva_demo_d3d11_compute");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(testgame::MakeTestGame(scratch, game, "--compute-game"), 0) << testgame::ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "shot.png", logFile = scratch.root / "player.log", trace = scratch.root / "trace.txt";
    demopictures::Picture picture;
    // An adapter with tiled resources (tier 1), for the script's sparse texture.
    const fs::path adapters = scratch.root / "adapters.json";
    std::ofstream(adapters) << R"({"adapters": [{"name": "Qorva In-Memory Direct3D 11", "tiledResourcesTier": 1}]})";
    {
        setenv("QORVA_D3D11_TRACE", trace.c_str(), 1);
        setenv("QORVA_D3D11_ADAPTERS", adapters.c_str(), 1);
        testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                          {"-no-dialogs", "-force-d3d11", "-screen-width", std::to_string(democompute::kPictureWidth),
                                           "-screen-height", std::to_string(democompute::kPictureHeight), "-frames", "3", "-screenshot",
                                           shot.string(), "-logFile", logFile.string()});
        unsetenv("QORVA_D3D11_TRACE");
        unsetenv("QORVA_D3D11_ADAPTERS");
        // The game quits by itself after frame 3 ("-frames"), so the trace ends with its teardown
        // (the bound is against a hung player only).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        pid_t ended = 0;
        while (std::chrono::steady_clock::now() < end && (ended = waitpid(player.pid, &status, WNOHANG)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (ended == player.pid)
            player.pid = -1;  // reaped
        EXPECT_EQ(player.pid, -1) << "the player did not quit after -frames 3";
        demopictures::ReadPng(shot.string(), picture);
    }
    const std::string log = testgame::ReadText(logFile) + testgame::ReadText(scratch.root / "player.out");
    ASSERT_EQ(picture.width, democompute::kPictureWidth) << log.substr(0, 4000);
    ASSERT_EQ(picture.height, democompute::kPictureHeight);
    EXPECT_NE(log.find("Forcing GfxDevice: Direct3D 11"), std::string::npos) << log.substr(0, 4000);
    for (const char* line : {"DemoCompute: random-write ARGB32 created", "DemoCompute: random-write ARGBFloat created",
                             "DemoCompute: kernel 0 groups of 8x8x1", "DemoCompute: supportsSparseTextures True",
                             "DemoCompute: sparse tile 128x128", "DemoCompute: sparse tiles updated, created True"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 4000);
    EXPECT_EQ(log.find("is not usable on this device"), std::string::npos) << log.substr(0, 4000);

    // Each dispatch follows its bindings: the constant buffers and the two unordered views; every
    // presented frame dispatched.
    std::ifstream in(trace);
    std::string line;
    int shaders = 0, dispatches = 0, errors = 0, presents = 0, presentsWithDispatch = 0;
    // The sparse texture's calls: its tiled texture and 1 MiB pool, every tile on pool tile 0, then
    // tile (1, 0) on pool tile 1 and (0, 1) on pool tile 2, each written through its mapping; (1, 0)
    // emptied (back on tile 0), and (0, 1) written again without a mapping call.
    std::vector<std::string> sparseCalls;
    bool sawCB0 = false, sawCB1 = false, sawU0 = false, sawU1 = false, dispatchedThisFrame = false;
    while (std::getline(in, line))
    {
        for (const char* prefix : {"CreateTexture2D 256x256 mips=1 slices=1 format=28", "CreateBuffer 1048576 bytes", "GetResourceTiling",
                                   "UpdateTileMappings", "UpdateTiles", "ResizeTilePool"})
            if (line.rfind(prefix, 0) == 0)
                sparseCalls.push_back(line);
        shaders += line.rfind("CreateComputeShader", 0) == 0;
        errors += line.rfind("error: ", 0) == 0;
        sawCB0 |= line == "SetConstantBuffers 5 0 1";
        sawCB1 |= line == "SetConstantBuffers 5 1 1";
        sawU0 |= line == "CSSetUnorderedAccessViews 0 1";
        sawU1 |= line == "CSSetUnorderedAccessViews 1 1";
        if (line.rfind("Dispatch ", 0) == 0)
        {
            EXPECT_EQ(line, "Dispatch 8 8 1 uavs=2");
            EXPECT_TRUE(sawCB0 && sawCB1 && sawU0 && sawU1) << "dispatch " << dispatches << " before its bindings";
            sawU0 = sawU1 = false;
            ++dispatches;
            dispatchedThisFrame = true;
        }
        if (line.rfind("Present ", 0) == 0)
        {
            ++presents;
            presentsWithDispatch += dispatchedThisFrame;
            dispatchedThisFrame = false;
        }
    }
    const std::vector<std::string> expectedSparse = {"CreateTexture2D 256x256 mips=1 slices=1 format=28 samples=1 usage=0 bind=0x8",
                                                     "GetResourceTiling tiled",
                                                     "CreateBuffer 1048576 bytes usage=0 bind=0x0",
                                                     "UpdateTileMappings regions=1 tiles=4 ranges=1 flags=0",
                                                     "UpdateTileMappings regions=1 tiles=1 ranges=1 flags=1",
                                                     "UpdateTiles 0 (1,0) tiles=1 written=1",
                                                     "UpdateTileMappings regions=1 tiles=1 ranges=1 flags=1",
                                                     "UpdateTiles 0 (0,1) tiles=1 written=1",
                                                     "UpdateTileMappings regions=1 tiles=1 ranges=1 flags=0",
                                                     "UpdateTiles 0 (0,1) tiles=1 written=1",
                                                     // the texture's release at quit empties its tiles
                                                     "UpdateTileMappings regions=1 tiles=4 ranges=1 flags=0"};
    EXPECT_EQ(sparseCalls, expectedSparse);
    EXPECT_EQ(shaders, 1);
    EXPECT_EQ(errors, 0);
    // Frame 3's shot is taken before that frame is presented; the player may be stopped at any point after it.
    EXPECT_GE(presents, 2);
    EXPECT_GE(dispatches, 3);
    EXPECT_EQ(presentsWithDispatch, presents) << "one dispatch a frame";
    int lit = 0;
    for (uint8_t value : picture.rgb)
        lit += value != 0;
    EXPECT_EQ(lit, 0) << "nothing is rasterised: the shot is the black clear";
}
