// The device-twin test game end to end: the demo tool writes it ("--device-twin-game") and the real
// player runs it on the GL core device and with "-force-d3d12" on vkd3d over lavapipe (and once more
// there with graphics jobs). What each run shows is compared with the other and with references
// computed here: the strip (two bones a vertex) and the chain (four bones a vertex, with tangents)
// skinned by the device (no processor skinning is logged), their pictures against the pixels a
// skinning of their vertices in doubles covers; the kernel's compute
// buffer read back with GetData against the kernel's arithmetic; a quad drawn indirectly with the
// arguments a second kernel wrote; the render texture read back with Texture2D.ReadPixels against
// the same coverage. One player run per device, shared by the cases.
#include "../DemoDeviceTwin.h"
#include "DemoPictures.h"
#include "TestGameSupport.h"
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sched.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using demopictures::Picture;
namespace twin = demodevicetwin;

namespace
{
const char* const kGLDevice = "OPENGL LOG: Creating OpenGL 4.5 graphics device";
const char* const kProcessorSkinning = "Skinning: the processor skins";

// The game written once for the program, removed at its end.
struct TwinGame
{
    testgame::Scratch scratch{"qorva_device_twin"};
    fs::path game = scratch.root / "game";
    int toolStatus = testgame::MakeTestGame(scratch, game, "--device-twin-game");
};
const TwinGame& Game()
{
    static const TwinGame game;
    return game;
}

struct TwinRun
{
    fs::path root, shot;
    std::string log;
    int status = -1;
    Picture picture;

    TwinRun(bool d3d12, const std::string& name, const std::vector<std::string>& extra = {})
    {
        const TwinGame& game = Game();
        root = game.scratch.root / name;
        fs::create_directories(root);
        shot = root / "shot.png";
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        std::vector<std::string> args = {"-no-dialogs", "-screen-fullscreen", "0", "-screen-width", std::to_string(twin::kPictureWidth),
                                         "-screen-height", std::to_string(twin::kPictureHeight), "-twin-shot", shot.string(),
                                         "-logFile", run.logPath.string()};
        std::vector<std::string> env = {"HOME=" + root.string()};
        if (d3d12)
        {
            args.insert(args.begin(), "-force-d3d12");
        args.insert(args.end(), extra.begin(), extra.end());
            env.push_back("VK_ICD_FILENAMES=" + std::string(QORVA_LAVAPIPE_ICD));
        }
        run.pid = SpawnPlayer(game.game / "Demo", run.outputPath, root, args, env);
        // The game quits by itself in its sixth frame; the bound is against a hung player only.
        status = run.Wait(120);
        log = run.Output();
        demopictures::ReadPng(shot.string(), picture);
    }
    size_t At(const std::string& text) const { return log.find(text); }
    // The numbers after the first line starting with `prefix`.
    std::vector<int> Numbers(const std::string& prefix) const
    {
        std::vector<int> numbers;
        const size_t at = log.find(prefix);
        if (at == std::string::npos)
            return numbers;
        std::istringstream line(log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size()));
        for (int v = 0; line >> v;)
            numbers.push_back(v);
        return numbers;
    }
};
const TwinRun& GLRun()
{
    static const TwinRun run(false, "gl");
    return run;
}
const TwinRun& D3D12Run()
{
    static const TwinRun run(true, "d3d12");
    return run;
}

// A skinned strip's triangles in world space, skinned here in doubles: nine rows of two vertices
// (x -halfWidth and halfWidth, y 0 to 1.6) in the space of bone 0 at `origin`; bone k stands at
// jointY[k] above bone k - 1 turned by degrees[k] about z, its bind pose the translation down by its rest
// height; each vertex is the weighted sum of its bones' skinned positions.
struct SkinnedShape
{
    std::vector<std::array<double, 2>> triangles;  // three corners a triangle
    double left = 1e9, bottom = 1e9, right = -1e9, top = -1e9;

    SkinnedShape(const float* origin, double halfWidth, const float* jointY, const float* degrees, int count,
                 const std::function<void(double, double*)>& weigh)
    {
        // Each bone's place and angle relative to bone 0, and its rest height.
        const size_t bones = static_cast<size_t>(count);
        std::vector<double> px(bones), py(bones), angle(bones), rest(bones);
        for (int k = 0; k < count; ++k)
        {
            const double previous = k == 0 ? 0.0 : angle[size_t(k - 1)];
            const double x0 = k == 0 ? 0.0 : px[size_t(k - 1)], y0 = k == 0 ? 0.0 : py[size_t(k - 1)];
            const double up = k == 0 ? 0.0 : jointY[k];
            px[size_t(k)] = x0 - std::sin(previous) * up;
            py[size_t(k)] = y0 + std::cos(previous) * up;
            angle[size_t(k)] = previous + degrees[k] * 3.14159265358979323846 / 180.0;
            rest[size_t(k)] = (k == 0 ? 0.0 : rest[size_t(k - 1)]) + jointY[k];
        }
        std::vector<std::array<double, 2>> vertices;
        for (int row = 0; row < 9; ++row)
            for (int side = 0; side < 2; ++side)
            {
                const double x = side == 0 ? -halfWidth : halfWidth, y = 0.2 * row;
                double weights[4] = {};
                weigh(y, weights);
                double wx = origin[0], wy = origin[1];
                for (int k = 0; k < count; ++k)
                {
                    const double c = std::cos(angle[size_t(k)]), s = std::sin(angle[size_t(k)]), ly = y - rest[size_t(k)];
                    wx += weights[k] * (px[size_t(k)] + c * x - s * ly);
                    wy += weights[k] * (py[size_t(k)] + s * x + c * ly);
                }
                vertices.push_back({wx, wy});
                left = std::fmin(left, wx), right = std::fmax(right, wx), bottom = std::fmin(bottom, wy), top = std::fmax(top, wy);
            }
        for (int row = 0; row + 1 < 9; ++row)
        {
            const int a = row * 2, b = a + 1, cc = a + 2, d = a + 3;
            for (int i : {a, cc, d, a, d, b})
                triangles.push_back(vertices[size_t(i)]);
        }
    }

    bool Inside(double x, double y) const
    {
        if (x < left || x > right || y < bottom || y > top)
            return false;
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const auto& p = triangles[t];
            const auto& q = triangles[t + 1];
            const auto& r = triangles[t + 2];
            const double d1 = (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
            const double d2 = (r[0] - q[0]) * (y - q[1]) - (r[1] - q[1]) * (x - q[0]);
            const double d3 = (p[0] - r[0]) * (y - r[1]) - (p[1] - r[1]) * (x - r[0]);
            if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0))
                return true;
        }
        return false;
    }
};

// What the camera sees: the strip (two bones; the second one's weight rises from 0 at y 0.6 to 1 at
// y 1.4), the chain (four bones a vertex) and the procedural quad.
struct TwinScene
{
    const float stripOrigin[3] = {0.0f, 0.0f, 0.0f};
    const float stripJoints[2] = {0.0f, 1.0f};
    const float stripDegrees[2] = {0.0f, twin::kBendDegrees};
    SkinnedShape strip{stripOrigin, 0.3, stripJoints, stripDegrees, 2, [](double y, double* w) {
                           w[1] = std::fmin(std::fmax((y - 0.6) / 0.8, 0.0), 1.0);
                           w[0] = 1.0 - w[1];
                       }};
    SkinnedShape chain{twin::kChainOrigin, twin::kChainHalfWidth, twin::kChainJointY, twin::kChainDegrees, 4, [](double y, double* w) {
                           float weights[4];
                           twin::ChainWeights(float(y), weights);
                           for (int k = 0; k < 4; ++k)
                               w[k] = weights[k];
                       }};

    // 0 the clear colour, 1 the strip, 2 the quad, 3 the chain.
    int At(double x, double y) const
    {
        if (strip.Inside(x, y))
            return 1;
        if (x >= twin::kQuadRect[0] && y >= twin::kQuadRect[1] && x <= twin::kQuadRect[2] && y <= twin::kQuadRect[3])
            return 2;
        return chain.Inside(x, y) ? 3 : 0;
    }
};

// What a pixel of a width x height view of the camera (row 0 at the top when `topDown`) shows (TwinScene::At),
// or -1 for an edge (within 1.5 pixels of one). The orthographic camera at (0, 0.8) sees 1 unit above
// and below and 1.6 (the aspect) either side.
int Coverage(const TwinScene& scene, int width, int height, int px, int py, bool topDown)
{
    const double unit = height / 2.0;
    int first = -2;
    for (double dy : {-1.5, 0.0, 1.5})
        for (double dx : {-1.5, 0.0, 1.5})
        {
            const double sx = px + 0.5 + dx, sy = py + 0.5 + dy;
            const int at = scene.At(sx / unit - width / (2.0 * unit), topDown ? 1.8 - sy / unit : sy / unit - 0.2);
            if (first == -2)
                first = at;
            else if (at != first)
                return -1;
        }
    return first;
}

std::array<int, 3> Bytes(const float* colour)
{
    return {int(std::lround(colour[0] * 255.0f)), int(std::lround(colour[1] * 255.0f)), int(std::lround(colour[2] * 255.0f))};
}

// The colour of each coverage: clear, strip, quad, chain.
const std::array<std::array<int, 3>, 4> kCoverageColours = {Bytes(twin::kClearColor), Bytes(twin::kStripColor), Bytes(twin::kQuadColor),
                                                            Bytes(twin::kChainColor)};

// A pixel of the 64 x 40 target (row 0 at the bottom) resolved from the four samples of the standard
// 4x pattern ((-2, -6), (6, -2), (-6, 2), (2, 6) sixteenths of a pixel, y down), with the pattern's y
// running up the picture when `upward`: the mean of the samples' colours.
std::array<int, 3> ResolvedPixel(const TwinScene& scene, int px, int py, bool upward)
{
    const double offsets[4][2] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
    const double unit = twin::kTargetHeight / 2.0;
    double sum[3] = {};
    for (const auto& o : offsets)
    {
        const double sx = px + 0.5 + o[0] / 16.0, sy = py + 0.5 + (upward ? o[1] : -o[1]) / 16.0;
        const int coverage = scene.At(sx / unit - twin::kTargetWidth / (2.0 * unit), sy / unit - 0.2);
        for (int c = 0; c < 3; ++c)
            sum[c] += kCoverageColours[size_t(coverage)][size_t(c)];
    }
    return {int(std::lround(sum[0] / 4)), int(std::lround(sum[1] / 4)), int(std::lround(sum[2] / 4))};
}
}  // namespace

// Both devices ran the game: the GL run on the GL device, the other on Direct3D 12 (no GL device),
// each through its six frames, and neither skinned the strip on the processor. The script leaves one
// compute buffer unreleased: both quits still end with status 0 (the device's teardown releases it).
TEST(DemoDeviceTwin, EachDeviceRunsTheGameAndSkinsTheStripItself)
{
    ASSERT_EQ(Game().toolStatus, 0) << testgame::ReadText(Game().scratch.root / "tool.out");
    const TwinRun& gl = GLRun();
    const TwinRun& d3d = D3D12Run();
    ASSERT_EQ(gl.status, 0) << gl.log.substr(0, 4000);
    ASSERT_EQ(d3d.status, 0) << d3d.log.substr(0, 4000);
    EXPECT_NE(gl.At(kGLDevice), std::string::npos) << gl.log.substr(0, 4000);
    EXPECT_NE(d3d.At("Forcing GfxDevice: Direct3D 12\n"), std::string::npos) << d3d.log.substr(0, 4000);
    EXPECT_NE(d3d.At("Direct3D:\n    Version:         Direct3D 12"), std::string::npos) << d3d.log.substr(0, 4000);
    EXPECT_EQ(d3d.At(kGLDevice), std::string::npos) << d3d.log.substr(0, 4000);
    for (const TwinRun* run : {&gl, &d3d})
    {
        EXPECT_NE(run->At("DemoDeviceTwin: screenshot of frame 4"), std::string::npos) << run->log.substr(0, 4000);
        EXPECT_EQ(run->At(kProcessorSkinning), std::string::npos) << run->log.substr(0, 4000);
        for (const char* fault : {"GpuProgram creation error", "d3d12: could not create", "d3d12: failed", "is not usable on this device",
                                  "Unsupported vertex format for GPU skinning", "not built yet"})
            EXPECT_EQ(run->At(fault), std::string::npos) << fault << "\n" << run->log.substr(0, 4000);
    }
}

// The kernel's buffer read back with GetData holds the kernel's arithmetic on both devices, and the
// second kernel wrote the indirect draw's arguments.
TEST(DemoDeviceTwin, TheKernelsBuffersReadBackTheSameOnBothDevices)
{
    std::vector<int> expected;
    for (int i = 0; i < twin::kElements; ++i)
        expected.push_back(twin::KernelValue(i));
    for (const TwinRun* run : {&GLRun(), &D3D12Run()})
    {
        const std::vector<int> values = run->Numbers("DemoDeviceTwin: kernel");
        EXPECT_EQ(values, expected) << run->log.substr(0, 6000);
        EXPECT_EQ(run->Numbers("DemoDeviceTwin: arguments"), (std::vector<int>{6, 1, 0, 0})) << run->log.substr(0, 6000);
    }
}

// The camera rendered into a render texture, of one sample and of four, and read back with ReadPixels
// (row 0 at the bottom): the logged pixels are the strip's colour where the skinned strip covers them,
// the quad's where the indirect draw's quad does and the clear colour elsewhere, on both devices. The
// single-sampled target's pixels are equal between the devices within 2 and each is one of the three
// colours. Both devices make the other target with four samples (the GL core device offers the
// driver's own sample counts per format) and resolve it: some pixels on edges are blends, each the
// mean of the colours at the standard 4x sample positions.
TEST(DemoDeviceTwin, TheRenderTexturesReadBackTheSkinnedStripOnBothDevices)
{
    const int columns = twin::kTargetWidth / twin::kLoggedStep, rows = twin::kTargetHeight / twin::kLoggedStep;
    const TwinScene skinned;
    for (const char* line : {"DemoDeviceTwin: target", "DemoDeviceTwin: multisampled target"})
    {
        SCOPED_TRACE(line);
        const bool multisampled = std::strstr(line, "multisampled") != nullptr;
        const std::vector<int> a = GLRun().Numbers(line);
        const std::vector<int> b = D3D12Run().Numbers(line);
        ASSERT_EQ(a.size(), size_t(columns * rows * 3)) << GLRun().log.substr(0, 6000);
        ASSERT_EQ(b.size(), a.size()) << D3D12Run().log.substr(0, 6000);
        int counts[4] = {}, blends[2] = {};
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col)
            {
                const size_t at = size_t(r * columns + col) * 3;
                const int x = col * twin::kLoggedStep, y = r * twin::kLoggedStep;
                for (int c = 0; c < 3 && !multisampled; ++c)
                {
                    EXPECT_NEAR(a[at + c], b[at + c], 2) << "pixel (" << x << ", " << y << ") channel " << c;
                }
                const std::vector<int>* runs[2] = {&a, &b};
                for (int run = 0; run < 2; ++run)
                {
                    const std::vector<int>& v = *runs[run];
                    bool pure = false;
                    for (const std::array<int, 3>& colour : kCoverageColours)
                        pure = pure || (std::abs(v[at] - colour[0]) <= 2 && std::abs(v[at + 1] - colour[1]) <= 2 && std::abs(v[at + 2] - colour[2]) <= 2);
                    blends[run] += pure ? 0 : 1;
                }
                const int coverage = Coverage(skinned, twin::kTargetWidth, twin::kTargetHeight, x, y, false);
                if (coverage < 0)
                    continue;
                ++counts[coverage];
                for (const std::vector<int>* v : runs)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR((*v)[at + c], kCoverageColours[size_t(coverage)][size_t(c)], 2)
                            << "pixel (" << x << ", " << y << ") coverage " << coverage << (v == &a ? " on GL" : " on Direct3D 12");
            }
        EXPECT_GE(counts[0], 80);
        EXPECT_GE(counts[1], 6);
        EXPECT_GE(counts[2], 3);
        EXPECT_GE(counts[3], 4);
        if (multisampled)
        {
            EXPECT_GE(blends[0], 2) << "no resolved edge pixel on GL";
            EXPECT_GE(blends[1], 2) << "no resolved edge pixel on Direct3D 12";
            EXPECT_EQ(GLRun().At("anti-aliasing changed from 4"), std::string::npos) << "the GL device lowered the sample count";
            // Every pixel is the mean of its four samples' colours, with the sample pattern one way up.
            const std::vector<int>* runs[2] = {&a, &b};
            for (int run = 0; run < 2; ++run)
            {
                int misses[2] = {};
                for (int upward = 0; upward < 2; ++upward)
                    for (int r = 0; r < rows; ++r)
                        for (int col = 0; col < columns; ++col)
                        {
                            const size_t at = size_t(r * columns + col) * 3;
                            const std::array<int, 3> expected = ResolvedPixel(skinned, col * twin::kLoggedStep, r * twin::kLoggedStep, upward != 0);
                            bool near = true;
                            for (int c = 0; c < 3; ++c)
                                near = near && std::abs((*runs[run])[at + c] - expected[size_t(c)]) <= 2;
                            misses[upward] += near ? 0 : 1;
                        }
                std::printf("%s: multisampled pixels off the resolve of the standard pattern: %d (pattern y down), %d (y up)\n",
                            run == 0 ? "GL" : "Direct3D 12", misses[0], misses[1]);
                EXPECT_EQ(std::min(misses[0], misses[1]), 0) << (run == 0 ? "GL" : "Direct3D 12");
            }
        }
        else
        {
            EXPECT_EQ(blends[0], 0);
            EXPECT_EQ(blends[1], 0);
        }
    }
}

// The screen shots of frame 4: the Direct3D 12 picture is the GL one within 2 a channel, and both
// show the strip bent at its joint and the chain bent at its three joints where the skinning in doubles
// puts them, and the indirect draw's quad.
TEST(DemoDeviceTwin, TheSkinnedStripsPictureIsTheSameOnBothDevices)
{
    const Picture& a = GLRun().picture;
    const Picture& b = D3D12Run().picture;
    ASSERT_EQ(a.width, twin::kPictureWidth) << GLRun().log.substr(0, 4000);
    ASSERT_EQ(a.height, twin::kPictureHeight);
    ASSERT_EQ(b.width, a.width) << D3D12Run().log.substr(0, 4000);
    ASSERT_EQ(b.height, a.height);
    const TwinScene skinned;
    int beyond = 0, wrong = 0, edges = 0;
    int counts[4] = {};
    std::string firstBeyond, firstWrong;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(int(p[c]) - int(q[c])) <= 2;
            if (!near && beyond++ == 0)
                firstBeyond = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            const int coverage = Coverage(skinned, a.width, a.height, x, y, true);
            if (coverage < 0)
            {
                ++edges;
                continue;
            }
            ++counts[coverage];
            const std::array<int, 3>& expected = kCoverageColours[size_t(coverage)];
            for (const uint8_t* picture : {p, q})
            {
                bool match = true;
                for (int c = 0; c < 3; ++c)
                    match = match && std::abs(int(picture[c]) - expected[size_t(c)]) <= 2;
                if (!match && wrong++ == 0)
                    firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") coverage " + std::to_string(coverage);
            }
        }
    std::printf("strip pixels %d, chain pixels %d, quad pixels %d, edge pixels %d, pixels beyond 2 between the devices %d\n", counts[1],
                counts[3], counts[2], edges, beyond);
    EXPECT_EQ(beyond, 0) << "first at " << firstBeyond;
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
    // The strip (0.6 x 1.6 units at 100 pixels a unit, less its edges) and the quad (0.6 x 0.5) are there.
    EXPECT_GE(counts[1], 7000);
    EXPECT_GE(counts[2], 2500);
    // The chain: 0.4 x 1.6 units.
    EXPECT_GE(counts[3], 4500);
}

// With "-force-gfx-jobs" the Direct3D 12 run records its render loops' jobs on graphics-jobs devices
// (when this process has three processors or more, the player's job system has workers to hand them
// to): the screen shot is the serial run's pixel for pixel, the logged values are the same.
TEST(DemoDeviceTwin, GraphicsJobsLeaveTheDirect3D12RunUnchanged)
{
    const TwinRun& serial = D3D12Run();
    const TwinRun jobs(true, "d3d12jobs", {"-force-gfx-jobs"});
    ASSERT_EQ(jobs.status, 0) << jobs.log.substr(0, 4000);
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    if (processors >= 3)
    {
        EXPECT_NE(jobs.At("d3d12: render jobs are recorded on graphics-jobs devices by "), std::string::npos) << jobs.log.substr(0, 4000);
    }
    EXPECT_EQ(serial.At("d3d12: render jobs are recorded"), std::string::npos);
    EXPECT_EQ(jobs.At(kProcessorSkinning), std::string::npos);
    for (const char* line : {"DemoDeviceTwin: kernel", "DemoDeviceTwin: arguments", "DemoDeviceTwin: target", "DemoDeviceTwin: multisampled target"})
    {
        EXPECT_FALSE(serial.Numbers(line).empty()) << line;
        EXPECT_EQ(jobs.Numbers(line), serial.Numbers(line)) << line;
    }
    ASSERT_EQ(jobs.picture.width, serial.picture.width) << jobs.log.substr(0, 4000);
    ASSERT_EQ(jobs.picture.height, serial.picture.height);
    EXPECT_TRUE(jobs.picture.rgb == serial.picture.rgb);
}
