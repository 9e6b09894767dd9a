// The GL matrix test game end to end: the demo tool writes it ("--gl-matrix-game", with
// "--legacy-gl" for the legacy desktop GL device, "--d3d12" with its shaders' Direct3D programs
// only), the real player runs it headless on the GL core device (threaded and direct), on the
// legacy device and on the Direct3D 12 device, and its spinner shoots frame 3. The
// script's OnPostRender draws quads, lines and triangles under matrices it loads with GL.LoadOrtho,
// GL.LoadPixelMatrix (both forms), GL.LoadProjectionMatrix and GL.MultMatrix, the material's pass
// applied before, between or after the loads, and last a quad on the camera's matrices after
// GL.PopMatrix with no new pass. Every pixel of the shot equals the picture this test rasterises
// from the same matrices, computed here in double precision: the draw uses the matrices loaded
// last, whatever the order of the pass and the loads.
#include "../DemoGLMatrix.h"
#include "DemoPictures.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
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
const int kWidth = demoglmatrix::kPictureWidth;
const int kHeight = demoglmatrix::kPictureHeight;

// Row-major 4 x 4 matrices acting on column vectors.
struct Mat
{
    std::array<double, 16> m{};
    double& At(int r, int c) { return m[size_t(r * 4 + c)]; }
    double At(int r, int c) const { return m[size_t(r * 4 + c)]; }
};

Mat Identity()
{
    Mat out;
    for (int i = 0; i < 4; ++i)
        out.At(i, i) = 1.0;
    return out;
}

Mat operator*(const Mat& a, const Mat& b)
{
    Mat out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out.At(r, c) += a.At(r, k) * b.At(k, c);
    return out;
}

// The OpenGL orthographic projection.
Mat Ortho(double l, double r, double b, double t, double n, double f)
{
    Mat out = Identity();
    out.At(0, 0) = 2.0 / (r - l);
    out.At(1, 1) = 2.0 / (t - b);
    out.At(2, 2) = -2.0 / (f - n);
    out.At(0, 3) = -(r + l) / (r - l);
    out.At(1, 3) = -(t + b) / (t - b);
    out.At(2, 3) = -(f + n) / (f - n);
    return out;
}

Mat TranslateScale(double x, double y, double sx, double sy)
{
    Mat out = Identity();
    out.At(0, 0) = sx;
    out.At(1, 1) = sy;
    out.At(0, 3) = x;
    out.At(1, 3) = y;
    return out;
}

// A camera at (x, y, -10) looking along +z: the view flips z (the camera looks down its -z).
Mat CameraView(double x, double y)
{
    Mat out = Identity();
    out.At(0, 3) = -x;
    out.At(1, 3) = -y;
    out.At(2, 2) = -1.0;
    out.At(2, 3) = -10.0;
    return out;
}

struct Point
{
    double x, y;
};

// A point of the draw's coordinates through the matrix to window pixels (origin bottom left).
Point ToWindow(const Mat& mvp, double x, double y)
{
    const double cx = mvp.At(0, 0) * x + mvp.At(0, 1) * y + mvp.At(0, 3);
    const double cy = mvp.At(1, 0) * x + mvp.At(1, 1) * y + mvp.At(1, 3);
    const double cw = mvp.At(3, 0) * x + mvp.At(3, 1) * y + mvp.At(3, 3);
    return Point{(cx / cw + 1.0) * 0.5 * kWidth, (cy / cw + 1.0) * 0.5 * kHeight};
}

struct Primitive
{
    enum Kind { kPolygon, kLine } kind;
    std::vector<Point> points;  // in the draw's coordinates
};

struct Sequence
{
    const char* what;
    Mat mvp;
    std::array<double, 3> colour;  // the vertex colour; the shader draws twice it
    std::vector<Primitive> primitives;
};

Primitive Quad(double l, double b, double r, double t)
{
    return Primitive{Primitive::kPolygon, {{l, b}, {l, t}, {r, t}, {r, b}}};
}

Primitive Line(double x0, double y0, double x1, double y1)
{
    return Primitive{Primitive::kLine, {{x0, y0}, {x1, y1}}};
}

// What the script draws, in its order, each sequence with the matrices it loads (where the pass
// goes does not change them).
std::vector<Sequence> Sequences()
{
    const Mat ortho = Ortho(0, 1, 0, 1, -1, 100);        // GL.LoadOrtho, identity view
    const Mat pixels = Ortho(0, kWidth, 0, kHeight, -1, 100);  // GL.LoadPixelMatrix over the camera's rectangle
    auto placed = [&](double x, double y) { return ortho * TranslateScale(x / kWidth, y / kHeight, 40.0 / kWidth, 40.0 / kHeight); };
    const double aspect = double(kWidth) / kHeight;
    const Mat camera = Ortho(-demoglmatrix::kCameraSize * aspect, demoglmatrix::kCameraSize * aspect, -demoglmatrix::kCameraSize,
                             demoglmatrix::kCameraSize, 0.3, 100) *
                       CameraView(demoglmatrix::kCameraX, demoglmatrix::kCameraY);
    return {
        {"orthographic, pass first", ortho, {0.5, 0, 0},
         {Quad(8.0 / 320, 10.0 / 200, 48.0 / 320, 50.0 / 200), Line(8.25 / 320, 54.5 / 200, 48.25 / 320, 54.5 / 200)}},
        {"orthographic, pass after the load", ortho, {0, 0.5, 0},
         {Quad(56.0 / 320, 10.0 / 200, 96.0 / 320, 50.0 / 200), Line(99.5 / 320, 10.25 / 200, 99.5 / 320, 50.25 / 200)}},
        {"camera's pixel rectangle, pass first", pixels, {0, 0, 0.5},
         {Primitive{Primitive::kPolygon, {{104, 10}, {144, 10}, {104, 41}}}, Line(104.25, 54.5, 144.25, 54.5)}},
        {"camera's pixel rectangle, pass after the load", pixels, {0.5, 0.5, 0},
         {Quad(152, 10, 192, 50), Line(152.25, 54.5, 192.25, 54.5)}},
        {"given pixel rectangle, pass first", Ortho(0, 32, 0, 20, -1, 100), {0.5, 0, 0.5},
         {Quad(20, 1, 24, 5), Line(24.35, 1.025, 24.35, 5.025)}},
        {"projection loaded after the pass", Ortho(-4, 4, -2.5, 2.5, -1, 100), {0, 0.5, 0.5},
         {Quad(2.2, -2.25, 3.2, -1.25), Line(2.20625, -1.1375, 3.20625, -1.1375)}},
        {"projection loaded before the pass", Ortho(0, 16, 0, 10, -1, 100), {0.5, 0.5, 0.5},
         {Quad(0.4, 3, 2.4, 5), Line(0.4125, 5.225, 2.4125, 5.225)}},
        {"model matrix, pass first", placed(56, 60), {0.5, 0.25, 0}, {Quad(0, 0, 1, 1)}},
        {"model matrix, pass between the loads", placed(104, 60), {0.25, 0.25, 0.25},
         {Quad(0, 0, 1, 1), Line(0.00625, 1.1125, 1.00625, 1.1125)}},
        {"model matrix, pass after the loads", placed(152, 60), {0.5, 0.25, 0.5},
         {Primitive{Primitive::kPolygon, {{0, 0}, {1, 0}, {0, 0.775}}}}},
        {"camera's matrices after the pop, no new pass", camera, {0.25, 0, 0.5}, {Quad(4, -3, 5, -2)}},
    };
}

struct Expected
{
    std::vector<int> owner;  // per pixel (row 0 at the bottom): the sequence drawn last there, -1 none
    std::string ambiguity;   // a pixel the rules below cannot decide (a fault of the geometry)
};

// Polygons cover the pixels whose centres lie inside (none may lie on an edge). Lines are
// horizontal or vertical through pixel centres, their ends a quarter pixel into their pixels: by
// the diamond-exit rule they light the pixels from the first end's to the one before the last's.
Expected Rasterise(const std::vector<Sequence>& sequences)
{
    Expected out;
    out.owner.assign(size_t(kWidth) * kHeight, -1);
    std::ostringstream problems;
    for (size_t s = 0; s < sequences.size(); ++s)
        for (const Primitive& primitive : sequences[s].primitives)
        {
            std::vector<Point> window;
            for (const Point& p : primitive.points)
                window.push_back(ToWindow(sequences[s].mvp, p.x, p.y));
            if (primitive.kind == Primitive::kPolygon)
            {
                double area = 0;
                for (size_t i = 0; i < window.size(); ++i)
                {
                    const Point& a = window[i];
                    const Point& b = window[(i + 1) % window.size()];
                    area += a.x * b.y - b.x * a.y;
                }
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                    {
                        const double px = x + 0.5, py = y + 0.5;
                        bool inside = true, onEdge = false;
                        for (size_t i = 0; i < window.size(); ++i)
                        {
                            const Point& a = window[i];
                            const Point& b = window[(i + 1) % window.size()];
                            const double length = std::hypot(b.x - a.x, b.y - a.y);
                            const double side = ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / length * (area > 0 ? 1 : -1);
                            if (std::fabs(side) < 0.001)
                                onEdge = true;
                            if (side < 0)
                                inside = false;
                        }
                        if (onEdge && inside)
                            problems << sequences[s].what << ": pixel (" << x << ", " << y << ") on an edge; ";
                        if (inside)
                            out.owner[size_t(y) * kWidth + size_t(x)] = int(s);
                    }
                continue;
            }
            const Point a = window[0], b = window[1];
            const bool horizontal = std::fabs(a.y - b.y) < 1e-6, vertical = std::fabs(a.x - b.x) < 1e-6;
            if (!horizontal && !vertical)
            {
                problems << sequences[s].what << ": a slanted line; ";
                continue;
            }
            const double across = horizontal ? a.y : a.x;
            const double from = horizontal ? std::min(a.x, b.x) : std::min(a.y, b.y);
            const double to = horizontal ? std::max(a.x, b.x) : std::max(a.y, b.y);
            auto quarter = [](double v) { return std::fabs(v - std::floor(v) - 0.25) < 0.05; };
            if (std::fabs(across - std::floor(across) - 0.5) > 0.01 || !quarter(from) || !quarter(to))
            {
                problems << sequences[s].what << ": a line off the pixel grid; ";
                continue;
            }
            const int fixed = int(std::floor(across));
            for (int i = int(std::floor(from)); i < int(std::floor(to)); ++i)
            {
                const int x = horizontal ? i : fixed, y = horizontal ? fixed : i;
                if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
                    out.owner[size_t(y) * kWidth + size_t(x)] = int(s);
            }
        }
    out.ambiguity = problems.str();
    return out;
}

enum DeviceKind { kCore, kLegacy, kD3D12 };

struct DeviceRun
{
    const char* name;
    const char* toolOptions;
    std::vector<std::string> playerOptions;
    DeviceKind kind;
    bool threaded;  // the device behind the graphics thread
};

// The run's name in test listings (rather than its bytes).
void PrintTo(const DeviceRun& run, std::ostream* out)
{
    *out << run.name;
}

class DemoGLMatrixGame : public testing::TestWithParam<DeviceRun>
{
};

TEST_P(DemoGLMatrixGame, EveryPixelIsWhereTheLoadedMatricesPutIt)
{
    const DeviceRun& run = GetParam();
    Scratch scratch(std::string("qorva_gl_matrix_") + run.name);
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(testgame::MakeTestGame(scratch, game, run.toolOptions), 0) << ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "shot.png", logFile = scratch.root / "player.log";
    Picture picture;
    std::string log;
    {
        testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                          [&] {
                                              std::vector<std::string> arguments = run.playerOptions;
                                              for (const std::string& a : {std::string("-screen-width"), std::to_string(kWidth),
                                                                           std::string("-screen-height"), std::to_string(kHeight),
                                                                           std::string("-frames"), std::string("3"), std::string("-screenshot"),
                                                                           shot.string(), std::string("-logFile"), logFile.string()})
                                                  arguments.push_back(a);
                                              return arguments;
                                          }());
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
    EXPECT_NE(log.find("DemoGLMatrix: drew 11 sequences, passes True"), std::string::npos) << log.substr(0, 4000);
    // The GL core device runs behind the graphics thread or is called directly; the legacy GL and
    // the Direct3D 12 devices always take the calls directly.
    if (run.threaded)
        EXPECT_NE(log.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << log.substr(0, 4000);
    else
        EXPECT_EQ(log.find("GfxDevice: creating device client"), std::string::npos) << log.substr(0, 4000);
    switch (run.kind)
    {
        case kCore: EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device"), std::string::npos) << log.substr(0, 4000); break;
        case kLegacy:
            EXPECT_NE(log.find("(Compatibility Profile)"), std::string::npos) << log.substr(0, 4000);
            EXPECT_EQ(log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device"), std::string::npos) << "not the GL core device";
            break;
        case kD3D12: EXPECT_NE(log.find("Version:         Direct3D 12"), std::string::npos) << log.substr(0, 4000); break;
    }
    for (const char* failure : {"GLSL shader load error", "GLSL program load error", "GpuProgram creation error", "Shader Unsupported",
                                "drawn with the error shader"})
        EXPECT_EQ(log.find(failure), std::string::npos) << failure;

    const std::vector<Sequence> sequences = Sequences();
    const Expected expected = Rasterise(sequences);
    ASSERT_TRUE(expected.ambiguity.empty()) << expected.ambiguity;
    std::vector<int> wrongBySequence(sequences.size() + 1, 0);
    int wrong = 0, covered = 0;
    std::ostringstream first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const int owner = expected.owner[size_t(y) * kWidth + size_t(x)];
            int want[3] = {0, 0, 0};
            if (owner >= 0)
            {
                ++covered;
                for (int c = 0; c < 3; ++c)
                    want[c] = int(std::lround(std::min(1.0, 2.0 * sequences[size_t(owner)].colour[size_t(c)]) * 255.0));
            }
            // The shot's rows run from the top.
            const uint8_t* got = picture.At(x, kHeight - 1 - y);
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(int(got[c]) - want[c]) <= 2;
            if (same)
                continue;
            ++wrong;
            ++wrongBySequence[size_t(owner + 1)];
            if (wrong <= 8)
                first << " (" << x << ", " << y << ") " << (owner >= 0 ? sequences[size_t(owner)].what : "background") << ": got "
                      << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " want " << want[0] << "," << want[1] << "," << want[2]
                      << ";";
        }
    std::ostringstream bySequence;
    for (size_t s = 0; s < wrongBySequence.size(); ++s)
        if (wrongBySequence[s] != 0)
            bySequence << " " << (s == 0 ? "background" : sequences[s - 1].what) << " " << wrongBySequence[s] << ";";
    EXPECT_EQ(wrong, 0) << wrong << " of " << kWidth * kHeight << " pixels wrong, by what should be there:" << bySequence.str()
                        << " first:" << first.str();
    // The reference itself draws every sequence: none is hidden under a later one.
    std::vector<int> shown(sequences.size(), 0);
    for (int owner : expected.owner)
        if (owner >= 0)
            ++shown[size_t(owner)];
    for (size_t s = 0; s < sequences.size(); ++s)
        EXPECT_GE(shown[s], 600) << sequences[s].what;
    EXPECT_GT(covered, 11 * 600);
}

INSTANTIATE_TEST_SUITE_P(Devices, DemoGLMatrixGame,
                         testing::Values(DeviceRun{"core_threaded", "--gl-matrix-game", {"-force-gfx-mt"}, kCore, true},
                                         DeviceRun{"core_direct", "--gl-matrix-game", {"-force-gfx-direct"}, kCore, false},
                                         DeviceRun{"legacy", "--gl-matrix-game --legacy-gl", {"-force-gfx-direct"}, kLegacy, false},
                                         DeviceRun{"d3d12", "--gl-matrix-game --d3d12", {"-force-d3d12"}, kD3D12, false}),
                         [](const testing::TestParamInfo<DeviceRun>& info) { return std::string(info.param.name); });
}  // namespace
