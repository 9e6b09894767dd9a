// The tessellation test game end to end: the demo tool writes it ("--tessellation-game"), the real
// player runs it headless on the GL core device (threaded and direct) with Mesa reporting every GL
// error it raises, and the spinner shoots frame 3. Three objects of one mesh of two triangles go
// through control and evaluation stages at fixed levels (2 outside, 2 inside), their control stages
// reading a triangle and writing 3, 10 (a cubic triangle) and 4 (corners and an apex) control
// points: each triangle becomes six triangles around its centre, every generated vertex placed as
// its program's evaluation puts it and coloured by its tessellation coordinate; a quad of a plain
// shader beside them changes the program every frame. Every pixel of the shot equals the picture
// this test rasterises from those 36 triangles and the quad, the vertices evaluated here in double
// precision from the control points; drawn without the stages, with patches of the control stages'
// output size (ten or four of the mesh's vertices a patch: the cubic's triangles not drawn at all,
// the apex's second triangle lost), or not drawn at all, as when GL refuses a non-patch draw, the
// picture differs in thousands of pixels. A preloaded counter of the player's GL calls shows the
// tessellated draws go out as patches every frame while the patch size reaches GL once, as 3 (the
// vertices of a triangle): the programs change, the size does not.
#include "../DemoTessellation.h"
#include "DemoPictures.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kWidth = demotessellation::kPictureWidth;
const int kHeight = demotessellation::kPictureHeight;
// Pixels whose centre lies this close to the outline are not compared: the rasteriser snaps the
// vertices to a sub-pixel grid, so which side such a centre falls on is its own choice.
const double kOutlineMargin = 0.02;

struct Vertex
{
    double x, y;           // window pixels, rows from the bottom
    std::array<double, 3> colour;  // the tessellation coordinate
};

struct Triangle
{
    Vertex v[3];
};

// World to window: the orthographic camera at the origin, kCameraSize units above the centre.
Vertex Place(double x, double y, std::array<double, 3> t)
{
    const double scale = kHeight / (2.0 * demotessellation::kCameraSize);
    return {kWidth / 2.0 + x * scale, kHeight / 2.0 + y * scale, t};
}

struct Expected
{
    std::vector<Triangle> triangles;                      // what the stages generate
    std::vector<std::array<Vertex, 2>> outline;           // the outer edges of each patch
};

using Point = std::array<double, 2>;

// Where case `c`'s evaluation stage puts the vertex of tessellation coordinate t of a triangle with
// the given corners (object space), as its control stage's points give it.
Point Evaluate(int c, const float (&corners)[3][2], const std::array<double, 3>& t)
{
    Point p[3], centre{0, 0};
    for (int i = 0; i < 3; ++i)
    {
        p[i] = {corners[i][0], corners[i][1]};
        centre[0] += p[i][0] / 3.0, centre[1] += p[i][1] / 3.0;
    }
    Point linear{0, 0};
    for (int i = 0; i < 3; ++i)
        linear[0] += t[size_t(i)] * p[i][0], linear[1] += t[size_t(i)] * p[i][1];
    const double u = t[0], v = t[1], w = t[2];
    switch (demotessellation::kCaseControlPoints[c])
    {
        case 3:
        {
            const double k = demotessellation::kBulge * 4.0 * (u * v + v * w + w * u);
            return {linear[0] + k * (linear[0] - centre[0]), linear[1] + k * (linear[1] - centre[1])};
        }
        case 4:
        {
            const double k = 27.0 * u * v * w;
            return {linear[0] + k * demotessellation::kApexShift[0], linear[1] + k * demotessellation::kApexShift[1]};
        }
        default:
        {
            // The cubic: each control point b_ijk at the weights (i, j, k) / 3, moved as the control
            // stage moves it, times its Bernstein weight 3! / (i! j! k!) u^i v^j w^k.
            double x = 0, y = 0;
            for (int i = 0; i <= 3; ++i)
                for (int j = 0; i + j <= 3; ++j)
                {
                    const int k = 3 - i - j;
                    Point b{(i * p[0][0] + j * p[1][0] + k * p[2][0]) / 3.0, (i * p[0][1] + j * p[1][1] + k * p[2][1]) / 3.0};
                    if (i == 1 && j == 1)
                        b[0] += demotessellation::kCentreShift[0], b[1] += demotessellation::kCentreShift[1];
                    else if (i != 3 && j != 3 && k != 3)
                        for (int a = 0; a < 2; ++a)
                            b[size_t(a)] += demotessellation::kEdgeBulge * (b[size_t(a)] - centre[size_t(a)]);
                    const double factorial[4] = {1, 1, 2, 6};
                    const double weight = 6.0 / (factorial[i] * factorial[j] * factorial[k]) * std::pow(u, i) * std::pow(v, j) * std::pow(w, k);
                    x += weight * b[0], y += weight * b[1];
                }
            return {x, y};
        }
    }
}

// Inner level 2 shrinks the inner ring to the centre; outer level 2 halves each edge: six triangles
// of a corner, an edge midpoint and the centre, each placed by its case's evaluation and moved to
// its object's place.
Expected Tessellate()
{
    Expected out;
    for (int c = 0; c < 3; ++c)
        for (const auto& corners : demotessellation::kTriangles)
        {
            auto place = [&](const std::array<double, 3>& t) {
                const Point p = Evaluate(c, corners, t);
                return Place(p[0] + demotessellation::kCaseOffsets[c], p[1], t);
            };
            const Vertex centre = place({1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0});
            for (int i = 0; i < 3; ++i)
            {
                const int j = (i + 1) % 3;
                std::array<double, 3> ti{}, tj{}, tm{};
                ti[size_t(i)] = 1.0;
                tj[size_t(j)] = 1.0;
                tm[size_t(i)] = tm[size_t(j)] = 0.5;
                const Vertex a = place(ti), b = place(tj), m = place(tm);
                out.triangles.push_back({{a, m, centre}});
                out.triangles.push_back({{m, b, centre}});
                out.outline.push_back({a, m});
                out.outline.push_back({m, b});
            }
        }
    return out;
}

double SegmentDistance(double px, double py, const Vertex& a, const Vertex& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// The barycentric weights of the point in the triangle; inside when none is below -1e-9.
std::array<double, 3> Weights(const Triangle& t, double px, double py)
{
    const Vertex &a = t.v[0], &b = t.v[1], &c = t.v[2];
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const double wa = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
    const double wb = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
    return {wa, wb, 1.0 - wa - wb};
}

// The quad's pixels: its edges lie on pixel edges.
bool InQuad(double px, double py, int want[3])
{
    const double scale = kHeight / (2.0 * demotessellation::kCameraSize);
    const float* q = demotessellation::kQuad;
    if (px < kWidth / 2.0 + q[0] * scale || px > kWidth / 2.0 + q[2] * scale || py < kHeight / 2.0 + q[1] * scale ||
        py > kHeight / 2.0 + q[3] * scale)
        return false;
    for (int c = 0; c < 3; ++c)
        want[c] = int(std::lround(255.0 * demotessellation::kQuadColor[c]));
    return true;
}

// The counter's frames: each line's names and values.
std::vector<std::map<std::string, long>> ReadCounts(const fs::path& file)
{
    std::vector<std::map<std::string, long>> frames;
    std::istringstream lines(ReadText(file));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("frame ", 0) != 0)
            continue;
        std::istringstream words(line);
        std::map<std::string, long> values;
        std::string name;
        long value = 0;
        while (words >> name >> value)
            values[name] = value;
        frames.push_back(values);
    }
    return frames;
}

struct DeviceRun
{
    const char* name;
    const char* option;
    bool threaded;  // the device behind the graphics thread
};

void PrintTo(const DeviceRun& run, std::ostream* out)
{
    *out << run.name;
}

class DemoTessellationGame : public testing::TestWithParam<DeviceRun>
{
};

TEST_P(DemoTessellationGame, EveryPixelIsWhereTheTessellatedTrianglesPutIt)
{
    const DeviceRun& run = GetParam();
    Scratch scratch(std::string("qorva_tessellation_") + run.name);
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(testgame::MakeTestGame(scratch, game, "--tessellation-game"), 0) << ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "shot.png", logFile = scratch.root / "player.log", counts = scratch.root / "counts.txt";
    Picture picture;
    std::string log;
    {
        // Mesa reports each GL error it raises on the player's output; the counter counts the
        // player's calls, a frame ending at each flush (the headless player's present).
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanBefore = asan != nullptr ? asan : "";
        setenv("MESA_DEBUG", "1", 1);
        setenv("LD_PRELOAD", QORVA_GL_PASS_COUNTER, 1);
        setenv("QORVA_GL_COUNT_FILE", counts.c_str(), 1);
        setenv("QORVA_GL_COUNT_FRAME_END", "glFlush", 1);
        // A sanitizer build's runtime is not the first library loaded when the counter is preloaded.
        setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
        testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                          {run.option, "-screen-width", std::to_string(kWidth), "-screen-height", std::to_string(kHeight),
                                           "-frames", "3", "-screenshot", shot.string(), "-logFile", logFile.string()});
        for (const char* name : {"MESA_DEBUG", "LD_PRELOAD", "QORVA_GL_COUNT_FILE", "QORVA_GL_COUNT_FRAME_END"})
            unsetenv(name);
        if (asan != nullptr)
            setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        // The game never quits: once the shot is a whole PNG the player is stopped. The bound is
        // against a hung player only.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = ReadText(logFile) + ReadText(scratch.root / "player.out");
    }
    ASSERT_EQ(picture.width, kWidth) << log.substr(0, 4000);
    ASSERT_EQ(picture.height, kHeight);
    EXPECT_NE(log.find("DemoSpinner: screenshot of frame 3"), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device"), std::string::npos) << log.substr(0, 4000);
    if (run.threaded)
        EXPECT_NE(log.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << log.substr(0, 4000);
    else
        EXPECT_EQ(log.find("GfxDevice: creating device client"), std::string::npos) << log.substr(0, 4000);
    for (const char* failure : {"Mesa: User error", "GL_INVALID", "GLSL shader load error", "GLSL program load error",
                                "GpuProgram creation error", "Shader Unsupported", "drawn with the error shader"})
        EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log.substr(0, 4000);

    const Expected expected = Tessellate();
    int wrong = 0, covered = 0, skipped = 0;
    std::ostringstream first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double px = x + 0.5, py = y + 0.5;
            double nearest = 1e9;
            for (const auto& edge : expected.outline)
                nearest = std::min(nearest, SegmentDistance(px, py, edge[0], edge[1]));
            if (nearest < kOutlineMargin)
            {
                ++skipped;
                continue;
            }
            // The triangle the centre lies deepest in (on an inner edge both give one colour).
            int want[3] = {0, 0, 0};
            double deepest = -1e-9;
            bool inside = InQuad(px, py, want);
            const bool quad = inside;
            for (const Triangle& t : expected.triangles)
            {
                const std::array<double, 3> w = Weights(t, px, py);
                const double depth = std::min({w[0], w[1], w[2]});
                if (depth < deepest)
                    continue;
                deepest = depth;
                inside = true;
                for (int c = 0; c < 3; ++c)
                    want[c] = int(std::lround(
                        255.0 * (w[0] * t.v[0].colour[size_t(c)] + w[1] * t.v[1].colour[size_t(c)] + w[2] * t.v[2].colour[size_t(c)])));
            }
            covered += inside && !quad ? 1 : 0;
            // The shot's rows run from the top.
            const uint8_t* got = picture.At(x, kHeight - 1 - y);
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(int(got[c]) - want[c]) <= (inside ? 2 : 0);
            if (same)
                continue;
            if (++wrong <= 8)
                first << " (" << x << ", " << y << ") " << (inside ? "tessellated" : "background") << ": got " << int(got[0]) << ","
                      << int(got[1]) << "," << int(got[2]) << " want " << want[0] << "," << want[1] << "," << want[2] << ";";
        }
    EXPECT_EQ(wrong, 0) << wrong << " of " << kWidth * kHeight << " pixels wrong; first:" << first.str();
    // The reference covers a good part of the picture, and few centres sit on the outline.
    EXPECT_GT(covered, 3 * 8000);
    EXPECT_LT(skipped, 3 * 60);

    // Every frame that draws sends each object's triangles as one patch draw, beside the quad's
    // plain draw; the programs change every frame, the patch size reaches GL once, as the three
    // vertices of a triangle whatever the control stages write.
    const std::vector<std::map<std::string, long>> frames = ReadCounts(counts);
    long patchDraws = 0, patchSizes = 0, drawingFrames = 0, programChanges = 0;
    for (const auto& frame : frames)
    {
        patchSizes += frame.at("patchsizes");
        patchDraws += frame.at("patchdraws");
        if (frame.at("draws") == 0)
            continue;
        ++drawingFrames;
        programChanges += frame.at("programs");
        EXPECT_EQ(frame.at("patchdraws"), 3) << "frame " << frame.at("frame");
        EXPECT_EQ(frame.at("draws"), 4) << "frame " << frame.at("frame");
        EXPECT_EQ(frame.at("patchvertices"), 3) << "frame " << frame.at("frame");
    }
    // Frames 1 and 2 have ended before frame 3's shot exists (the player may be stopped before
    // frame 3's line is written).
    EXPECT_GE(drawingFrames, 2) << ReadText(counts);
    EXPECT_EQ(patchDraws, 3 * drawingFrames);
    EXPECT_GE(programChanges, 3 * drawingFrames) << "the four programs take turns";
    EXPECT_EQ(patchSizes, 1) << ReadText(counts);
}

INSTANTIATE_TEST_SUITE_P(Devices, DemoTessellationGame,
                         testing::Values(DeviceRun{"core_threaded", "-force-gfx-mt", true}, DeviceRun{"core_direct", "-force-gfx-direct", false}),
                         [](const testing::TestParamInfo<DeviceRun>& info) { return std::string(info.param.name); });
}  // namespace
