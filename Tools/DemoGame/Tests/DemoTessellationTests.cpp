// The tessellation test game end to end: the demo tool writes it ("--tessellation-game"), the real
// player runs it headless on the GL core device (threaded and direct) with Mesa reporting every GL
// error it raises, and the spinner shoots frame 3. The mesh's two triangles go through control and
// evaluation stages at fixed levels (2 outside, 2 inside): each becomes six triangles around its
// centre, its edge midpoints pushed outwards, every generated vertex coloured by its tessellation
// coordinate; a quad of a plain shader beside them changes the program every frame. Every pixel of
// the shot equals the picture this test rasterises from those twelve triangles and the quad,
// computed here in double precision; drawn without the stages (or not drawn at all, as when GL
// refuses a non-patch draw) the picture differs in thousands of pixels. A preloaded counter of the
// player's GL calls shows the tessellated draws go out as patches every frame while the patch
// size is set once: the program changes, the size does not.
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

// Inner level 2 shrinks the inner ring to the centre; outer level 2 halves each edge: six triangles
// of a corner, an edge midpoint and the centre, the midpoint moved by kBulge of its offset from the
// centre.
Expected Tessellate()
{
    Expected out;
    for (const auto& corners : demotessellation::kTriangles)
    {
        const double cx = (corners[0][0] + corners[1][0] + corners[2][0]) / 3.0;
        const double cy = (corners[0][1] + corners[1][1] + corners[2][1]) / 3.0;
        const Vertex centre = Place(cx, cy, {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0});
        for (int i = 0; i < 3; ++i)
        {
            const int j = (i + 1) % 3;
            std::array<double, 3> ti{}, tj{}, tm{};
            ti[size_t(i)] = 1.0;
            tj[size_t(j)] = 1.0;
            tm[size_t(i)] = tm[size_t(j)] = 0.5;
            const double mx = (corners[i][0] + corners[j][0]) / 2.0, my = (corners[i][1] + corners[j][1]) / 2.0;
            const double k = demotessellation::kBulge;
            const Vertex a = Place(corners[i][0], corners[i][1], ti), b = Place(corners[j][0], corners[j][1], tj);
            const Vertex m = Place(mx + k * (mx - cx), my + k * (my - cy), tm);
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
    EXPECT_GT(covered, 8000);
    EXPECT_LT(skipped, 60);

    // Every frame that draws sends the triangles as one patch draw, beside the quad's plain draw; the
    // programs change every frame, the patch size reaches GL once.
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
        EXPECT_EQ(frame.at("patchdraws"), 1) << "frame " << frame.at("frame");
        EXPECT_EQ(frame.at("draws"), 2) << "frame " << frame.at("frame");
    }
    // Frames 1 and 2 have ended before frame 3's shot exists (the player may be stopped before
    // frame 3's line is written).
    EXPECT_GE(drawingFrames, 2) << ReadText(counts);
    EXPECT_EQ(patchDraws, drawingFrames);
    EXPECT_GE(programChanges, 2 * drawingFrames) << "the two programs take turns";
    EXPECT_EQ(patchSizes, 1) << ReadText(counts);
}

INSTANTIATE_TEST_SUITE_P(Devices, DemoTessellationGame,
                         testing::Values(DeviceRun{"core_threaded", "-force-gfx-mt", true}, DeviceRun{"core_direct", "-force-gfx-direct", false}),
                         [](const testing::TestParamInfo<DeviceRun>& info) { return std::string(info.param.name); });
}  // namespace
