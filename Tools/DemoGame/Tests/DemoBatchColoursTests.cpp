// The batch colours test game end to end: the demo tool writes it ("--batch-colours-game"), the real
// player runs it headless on the GL core device (threaded and direct) under the GL call counter, and
// its script renders Quad primitives, which have no vertex colours, into a render texture: two and
// ten of them on "Sprites/Default" with a red texture and on a shader that multiplies the vertex
// colour by the world normal, once sharing one material and once each with its own. The pictures
// come back in the log.
//
// - A shared material is one draw, a material of each quad's own one draw a quad (the counter's
//   trace of the player's GL calls, between the render texture's read-backs).
// - At every draw, batched or not, the driver has the colour attribute (location 1) enabled as four
//   normalised bytes beside the position and the shader's other input: what the device gave the
//   draw, read back from GL.
// - The batched picture equals the one drawn quad by quad in every pixel, and both are what this
//   test computes from the logged matrices: the quads red on Sprites/Default, white times each
//   quad's world normal mapped to 0..1 on the other shader (a missing colour reads opaque white),
//   the clear colour elsewhere.
#include "../DemoBatchColours.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kWidth = demobatchcolours::kPictureWidth;
const int kHeight = demobatchcolours::kPictureHeight;
// Pixel centres this close to a quad's outline are not compared: which side the rasteriser puts them
// on is its own choice.
const double kOutlineMargin = 0.05;

struct DeviceRun
{
    const char* name;
    const char* option;
    bool threaded;
};

void PrintTo(const DeviceRun& run, std::ostream* out)
{
    *out << run.name;
}

using Matrix34 = std::array<double, 12>;  // row major

struct LoggedPicture
{
    std::string shader;
    int count = 0;
    bool own = false;
    std::vector<std::string> pixels;  // rows from the bottom, "rrggbbaa"
};

// A draw of the counter's trace and the vertex attribute arrays enabled for it (index to
// "size:type:normalised").
struct TracedDraw
{
    std::string call;
    std::map<int, std::string> attributes;
};

// The draws of each render into the game's render texture: those of the pass that each read-back
// of the texture follows, in order.
std::vector<std::vector<TracedDraw>> RendersBeforeReadBacks(const std::string& trace)
{
    std::vector<std::vector<TracedDraw>> renders;
    std::vector<TracedDraw> current;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "pass" || what == "frame")
            current.clear();
        else if (what.rfind("glDraw", 0) == 0)
            current.push_back({what, {}});
        else if (what == "attributes" && !current.empty())
        {
            for (std::string entry; words >> entry;)
            {
                const size_t colon = entry.find(':');
                current.back().attributes[std::stoi(entry.substr(0, colon))] = entry.substr(colon + 1);
            }
        }
        else if (what == "glReadPixels")
        {
            long w = 0, h = 0;
            words >> w >> h;
            if (w == kWidth && h == kHeight && !current.empty())
                renders.push_back(current);
            current.clear();
        }
    }
    return renders;
}

struct Quad
{
    double corners[4][2];  // window pixels, rows from the bottom, in order round the quad
    std::array<double, 3> normal;  // world normal
};

// World to the render texture's pixels: the orthographic camera at (cx, cy) of half-height `size`.
std::array<double, 2> ToPixels(double x, double y, double size, double cx, double cy)
{
    const double scale = kHeight / (2.0 * size);
    return {kWidth / 2.0 + (x - cx) * scale, kHeight / 2.0 + (y - cy) * scale};
}

double SegmentDistance(double px, double py, const double* a, const double* b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double t = std::clamp(((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (a[0] + t * dx), py - (a[1] + t * dy));
}

bool Inside(const Quad& q, double px, double py)
{
    // Convex: the same side of every edge.
    int positive = 0, negative = 0;
    for (int e = 0; e < 4; ++e)
    {
        const double* a = q.corners[e];
        const double* b = q.corners[(e + 1) % 4];
        const double cross = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
        (cross >= 0 ? positive : negative) += 1;
    }
    return positive == 4 || negative == 4;
}

class DemoBatchColoursGame : public testing::TestWithParam<DeviceRun>
{
};

TEST_P(DemoBatchColoursGame, BatchedQuadsWithoutColoursDrawAsTheyDoOneByOne)
{
    const DeviceRun& run = GetParam();
    Scratch scratch(std::string("qorva_batch_colours_") + run.name);
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(testgame::MakeTestGame(scratch, game, "--batch-colours-game"), 0) << ReadText(scratch.root / "tool.out");
    const fs::path logFile = scratch.root / "player.log", counts = scratch.root / "counts.txt";
    std::string log;
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanBefore = asan != nullptr ? asan : "";
        setenv("LD_PRELOAD", QORVA_GL_PASS_COUNTER, 1);
        setenv("QORVA_GL_COUNT_FILE", counts.c_str(), 1);
        setenv("QORVA_GL_COUNT_FRAME_END", "glFlush", 1);
        setenv("QORVA_GL_COUNT_TRACE", "1", 1);
        setenv("QORVA_GL_COUNT_ATTRIBUTES", "1", 1);
        // A sanitizer build's runtime is not the first library loaded when the counter is preloaded.
        setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
        testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                          {run.option, "-screen-width", "160", "-screen-height", "120", "-logFile", logFile.string()});
        for (const char* name : {"LD_PRELOAD", "QORVA_GL_COUNT_FILE", "QORVA_GL_COUNT_FRAME_END", "QORVA_GL_COUNT_TRACE",
                                 "QORVA_GL_COUNT_ATTRIBUTES"})
            unsetenv(name);
        if (asan != nullptr)
            setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        // The script quits on its fourth frame; the bound is against a hung player only.
        int status = -1;
        const bool ended = player.WaitForExit(170, status);
        log = ReadText(logFile) + ReadText(scratch.root / "player.out");
        ASSERT_TRUE(ended) << log.substr(0, 4000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.substr(0, 4000);
    }
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device"), std::string::npos) << log.substr(0, 4000);
    if (run.threaded)
        EXPECT_NE(log.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << log.substr(0, 4000);
    else
        EXPECT_EQ(log.find("GfxDevice: creating device client"), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("DemoBatchColours: done"), std::string::npos) << log.substr(0, 4000);
    for (const char* failure : {"Exception", "GL_INVALID", "Shader compilation failed", "GLSL link", "GpuProgram creation error",
                                "Creation of internal variant", "Unsupported", "drawn with the error shader"})
        EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log.substr(0, 4000);

    // The camera and the quads as the script placed them.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("DemoBatchColours: camera (\\S+) (\\S+) (\\S+) (\\S+)")));
    const double size = std::stod(match[1]), cx = std::stod(match[2]), cy = std::stod(match[3]);
    std::vector<Quad> quads;
    const std::regex quadLine("DemoBatchColours: quad (\\d+)((?: \\S+){12})");
    for (std::sregex_iterator it(log.begin(), log.end(), quadLine), end; it != end; ++it)
    {
        ASSERT_EQ(std::stoi((*it)[1]), int(quads.size()));
        std::istringstream values((*it)[2].str());
        Matrix34 m{};
        for (double& v : m)
            values >> v;
        Quad q{};
        const double local[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
        for (int c = 0; c < 4; ++c)
        {
            const double wx = m[0] * local[c][0] + m[1] * local[c][1] + m[3];
            const double wy = m[4] * local[c][0] + m[5] * local[c][1] + m[7];
            const std::array<double, 2> p = ToPixels(wx, wy, size, cx, cy);
            q.corners[c][0] = p[0], q.corners[c][1] = p[1];
        }
        // The Quad primitive faces the camera: its normal is -z.
        const double n[3] = {-m[2], -m[6], -m[10]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        q.normal = {n[0] / length, n[1] / length, n[2] / length};
        quads.push_back(q);
    }
    ASSERT_EQ(quads.size(), 10u) << log.substr(0, 4000);

    // The picture lines are tens of kilobytes: read word by word (a regular expression recurses per
    // character).
    std::vector<LoggedPicture> pictures;
    const std::string pictureMark = "DemoBatchColours: picture ";
    for (size_t at = log.find(pictureMark); at != std::string::npos; at = log.find(pictureMark, at + 1))
    {
        const size_t lineEnd = log.find('\n', at);
        std::istringstream rows(log.substr(at + pictureMark.size(), lineEnd == std::string::npos ? std::string::npos : lineEnd - at - pictureMark.size()));
        LoggedPicture picture;
        std::string kind;
        rows >> picture.shader >> picture.count >> kind;
        EXPECT_TRUE(kind == "shared" || kind == "own") << kind;
        picture.own = kind == "own";
        for (std::string row; rows >> row;)
            for (size_t at = 0; at < row.size(); at += 9)
                picture.pixels.push_back(row.substr(at, 8));
        EXPECT_EQ(picture.pixels.size(), size_t(kWidth) * kHeight) << picture.shader << " " << picture.count;
        pictures.push_back(picture);
    }
    // For each shader, two and ten quads, each shared and then own.
    ASSERT_EQ(pictures.size(), 8u) << log.substr(0, 4000);
    const std::vector<std::vector<TracedDraw>> renders = RendersBeforeReadBacks(ReadText(counts));
    ASSERT_EQ(renders.size(), pictures.size()) << ReadText(counts).substr(0, 4000);

    for (size_t p = 0; p < pictures.size(); ++p)
    {
        const LoggedPicture& picture = pictures[p];
        SCOPED_TRACE(picture.shader + " " + std::to_string(picture.count) + (picture.own ? " own" : " shared"));
        const bool sprites = picture.shader == "sprites";
        ASSERT_TRUE(sprites || picture.shader == "colournormal");
        ASSERT_EQ(picture.count, p % 4 < 2 ? 2 : 10);
        ASSERT_EQ(picture.own, p % 2 == 1);

        // One draw for the shared material, one a quad for their own; the colour attribute fed to
        // every one of them as four normalised bytes.
        EXPECT_EQ(renders[p].size(), size_t(picture.own ? picture.count : 1));
        const std::string floats3 = "3:5126:0", bytes4 = "4:5121:1";
        for (const TracedDraw& draw : renders[p])
        {
            std::map<int, std::string> want = {{0, floats3}, {1, bytes4}};
            if (sprites)
                want[3] = "2:5126:0";  // the texture coordinate
            else
                want[2] = floats3;  // the normal
            EXPECT_EQ(draw.attributes, want) << draw.call;
        }

        // The batched picture is the one drawn quad by quad.
        if (picture.own)
        {
            const LoggedPicture& shared = pictures[p - 1];
            int differ = 0;
            std::ostringstream first;
            for (size_t i = 0; i < picture.pixels.size() && i < shared.pixels.size(); ++i)
                if (picture.pixels[i] != shared.pixels[i] && ++differ <= 5)
                    first << " (" << i % kWidth << ", " << i / kWidth << ") shared " << shared.pixels[i] << " own " << picture.pixels[i] << ";";
            EXPECT_EQ(differ, 0) << differ << " pixels differ;" << first.str();
        }

        // Both are the computed picture.
        int wrong = 0, covered = 0, skipped = 0;
        std::ostringstream first;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const double px = x + 0.5, py = y + 0.5;
                int in = -1;
                double nearest = 1e9;
                for (int q = 0; q < picture.count; ++q)
                {
                    for (int e = 0; e < 4; ++e)
                        nearest = std::min(nearest, SegmentDistance(px, py, quads[size_t(q)].corners[e], quads[size_t(q)].corners[(e + 1) % 4]));
                    if (Inside(quads[size_t(q)], px, py))
                        in = q;
                }
                if (nearest < kOutlineMargin)
                {
                    ++skipped;
                    continue;
                }
                int want[4] = {0, 0, 0, 255};
                if (in >= 0)
                {
                    ++covered;
                    if (sprites)
                        want[0] = 255;
                    else
                        for (int c = 0; c < 3; ++c)
                            want[c] = int(std::lround(255.0 * (quads[size_t(in)].normal[size_t(c)] * 0.5 + 0.5)));
                }
                const std::string& got = picture.pixels[size_t(y) * kWidth + size_t(x)];
                bool same = true;
                for (int c = 0; c < 4; ++c)
                    same = same && std::abs(std::stoi(got.substr(size_t(c) * 2, 2), nullptr, 16) - want[c]) <= 1;
                if (!same && ++wrong <= 5)
                    first << " (" << x << ", " << y << ") got " << got << " want " << want[0] << "," << want[1] << "," << want[2] << ","
                          << want[3] << ";";
            }
        EXPECT_EQ(wrong, 0) << wrong << " pixels wrong;" << first.str();
        // Each quad covers about a hundred pixels, few centres sit on an outline.
        EXPECT_GT(covered, 80 * picture.count);
        EXPECT_LT(skipped, 10 * picture.count);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, DemoBatchColoursGame,
                         testing::Values(DeviceRun{"core_threaded", "-force-gfx-mt", true}, DeviceRun{"core_direct", "-force-gfx-direct", false}),
                         [](const testing::TestParamInfo<DeviceRun>& info) { return std::string(info.param.name); });
}  // namespace
