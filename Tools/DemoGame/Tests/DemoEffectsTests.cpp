// The effects test game end to end: the demo tool writes it ("--effects-game"), the real player
// runs it headless once on the GL core device with a fixed frame rate (DemoEffectsSettings.h).
// Trail: in each shot the trail is a band of the width the script gave it whose head is the
// object's place on its path and whose tail is the oldest point the trail keeps: the path's place
// the script's trail time (rounded to the frame after) back, or its first sample (the first frame
// the object moved, or the frame the script cleared it) while the trail is younger than that; the
// test works the places out from the frame count, the speed and the trail's time.
// Projector: every receiver pixel whose centre lies inside the projector's frustum (worked out
// here from its place, turn, field of view and aspect) is painted, every other one is not.
// Lens flare: drawn with the built-in "Hidden/Internal-Flare", each element is a square on the line
// from the source's projected place (worked out here from the camera's perspective) to the
// picture's centre, at its share of the way, its side the element's size over the camera's field of
// view.
// Proxy volume: each cell of the volume's grid on its quad shows the first-order colour towards the
// camera of the probes' coefficients blended by the cell centre's weights in their tetrahedron
// (solved here by Cramer's rule): per channel the constant term less the z-zonal second-order one,
// less the first-order z term (the normal is -z).
#include "TestGameSupport.h"

#include "../DemoEffectsSettings.h"
#include "DemoPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;
using namespace demoeffects;

namespace
{
const float kUnit = float(kPictureHeight) / (2.0f * kOrthographicSize);  // pixels a unit
const double kFrameStep = 1.0 / kCaptureFramerate;

struct Shot
{
    int frame = 0;
    double time = 0, x = 0;
};

struct GameRun
{
    Picture pictures[kShotCount];
    Shot shots[kShotCount];
    int moveFrame = 0, clearFrame = 0;
    double moveTime = 0, clearTime = 0;
    std::string log, failure;
    fs::path data;  // the game's data folder
};

const GameRun& RunGame()
{
    static Scratch scratch("qorva_effects_game");
    static GameRun run;
    static bool done = false;
    if (done)
        return run;
    done = true;
    const fs::path game = scratch.root / "game";
    run.data = game / "Demo_Data";
    if (testgame::MakeTestGame(scratch, game, "--effects-game") != 0)
    {
        run.failure = "tool: " + ReadText(scratch.root / "tool.out");
        return run;
    }
    const fs::path prefix = scratch.root / "shot", log = scratch.root / "effects.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 120 '" +
                                (game / "Demo").string() + "' -screen-width " + std::to_string(kPictureWidth) + " -screen-height " +
                                std::to_string(kPictureHeight) + " -capture-framerate " + std::to_string(kCaptureFramerate) +
                                " -effects-shots '" + prefix.string() + "' -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    run.log = ReadText(log);
    if (status != 0)
        run.failure = "player: " + run.log + ReadText(scratch.root / "player.out");
    const size_t move = run.log.find("DemoEffectsDriver: moving from frame ");
    if (move == std::string::npos || std::sscanf(run.log.c_str() + move, "DemoEffectsDriver: moving from frame %d time %lf", &run.moveFrame,
                                                 &run.moveTime) != 2)
        run.failure += "no start of the move in the log\n";
    const size_t clear = run.log.find("DemoEffectsDriver: trail cleared at frame ");
    if (clear == std::string::npos || std::sscanf(run.log.c_str() + clear, "DemoEffectsDriver: trail cleared at frame %d time %lf", &run.clearFrame,
                                                  &run.clearTime) != 2)
        run.failure += "no clear of the trail in the log\n";
    for (int k = 0; k < kShotCount; ++k)
    {
        const std::string line = "DemoEffectsDriver: shot " + std::to_string(k) + " ";
        const size_t at = run.log.find(line);
        Shot& shot = run.shots[k];
        if (at == std::string::npos || std::sscanf(run.log.c_str() + at + line.size(), "frame %d time %lf x %lf", &shot.frame, &shot.time, &shot.x) != 3)
            run.failure += "no shot " + std::to_string(k) + " in the log\n";
        if (!demopictures::ReadPng(prefix.string() + std::to_string(k) + ".png", run.pictures[k]))
            run.failure += "no picture " + std::to_string(k) + "\n";
    }
    return run;
}

// The picture column and row of world x and y (pixel edges at whole numbers).
double Column(double x) { return kPictureWidth * 0.5 + x * kUnit; }
double Row(double y) { return kPictureHeight * 0.5 - y * kUnit; }

bool IsTrail(const uint8_t* p)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(kTrailColor[c])) > 2)
            return false;
    return true;
}

// Whether the receiver's point at world (x, y) lies inside the projector's frustum.
bool InFootprint(double x, double y)
{
    const double a = kProjectorTurn * M_PI / 180.0;
    const double dx = x - kProjectorPosition[0], dy = y - kProjectorPosition[1], dz = kReceiverZ - kProjectorPosition[2];
    // Into the projector's own axes: the inverse of its turn about y.
    const double lx = std::cos(a) * dx - std::sin(a) * dz, ly = dy, lz = std::sin(a) * dx + std::cos(a) * dz;
    const double t = std::tan(kProjectorFieldOfView * 0.5 * M_PI / 180.0);
    return lz >= kProjectorNear && lz <= kProjectorFar && std::fabs(ly) <= lz * t && std::fabs(lx) <= lz * t * kProjectorAspect;
}
}  // namespace

// Scripts find the game's own shaders by the names their texts declare (the game's registry holds
// every shader it ships), and nothing for a name it does not ship.
TEST(EffectsGame, ShaderFindNamesEachOfTheGamesShaders)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    for (const char* name : {"Demo/EffectsColor", "Demo/EffectsTrail", "Demo/EffectsProjector", "Demo/EffectsVolume"})
        EXPECT_NE(run.log.find(std::string("DemoEffectsDriver: shader ") + name + " found itself\n"), std::string::npos) << name << "\n" << run.log;
    EXPECT_EQ(run.log.find(" found another"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("DemoEffectsDriver: shader Demo/EffectsMissing found none\n"), std::string::npos) << run.log;
}

TEST(EffectsGame, TrailFollowsThePathForTheTrailTime)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    for (const char* absent : {"drawn with the error shader", "Exception", "Crash!!!"})
        EXPECT_EQ(std::string::npos, run.log.find(absent)) << absent << "\n" << run.log;
    EXPECT_EQ(kTrailMoveFrame, run.moveFrame);
    // The managed TrailRenderer reads the scene's values and takes the script's.
    char stored[160], given[160];
    std::snprintf(stored, sizeof(stored), "DemoEffectsDriver: trail stored time %g widths %g %g autodestruct False", kTrailStoredTime,
                  kTrailStoredWidth, kTrailStoredWidth);
    std::snprintf(given, sizeof(given), "DemoEffectsDriver: trail set time %g widths %g %g autodestruct False", kTrailTime, kTrailWidth,
                  kTrailWidth);
    EXPECT_NE(std::string::npos, run.log.find(stored)) << stored << run.log;
    EXPECT_NE(std::string::npos, run.log.find(given)) << given << run.log;
    EXPECT_NE(std::string::npos, run.log.find("DemoEffectsDriver: a destroyed trail's time raised the null-reference error")) << run.log;
    EXPECT_EQ(kTrailClearFrame, run.clearFrame);
    EXPECT_NEAR(run.moveTime + (kTrailClearFrame - kTrailMoveFrame) * kFrameStep, run.clearTime, 1e-4);
    // The trail keeps the points of the last floor(kTrailTime / step) frames.
    const int keptSteps = int(std::floor(kTrailTime * kCaptureFramerate));
    double lengths[kTrailShotCount];
    for (int k = 0; k < kTrailShotCount; ++k)
    {
        SCOPED_TRACE("shot " + std::to_string(k));
        const Shot& shot = run.shots[k];
        const Picture& picture = run.pictures[k];
        ASSERT_EQ(kPictureWidth, picture.width);
        ASSERT_EQ(kPictureHeight, picture.height);
        EXPECT_EQ(kShotFrames[k], shot.frame);
        // The clock: one step a frame; the object: on its path.
        EXPECT_NEAR(run.moveTime + (shot.frame - run.moveFrame) * kFrameStep, shot.time, 1e-4);
        const double head = kTrailStart[0] + kTrailSpeed * (shot.time - run.moveTime);
        EXPECT_NEAR(head, shot.x, 1e-4);
        // The trail samples the path every frame the object moved: first one step after the start
        // (the start itself is where the object already stood), or from the frame of the clear on
        // (the object moved that frame), the oldest kept one kept steps back.
        const double firstSample = shot.frame >= run.clearFrame ? run.clearTime : run.moveTime + kFrameStep;
        const double tailTime = std::max(firstSample, shot.time - keptSteps * kFrameStep);
        const double tail = kTrailStart[0] + kTrailSpeed * (tailTime - run.moveTime);
        lengths[k] = head - tail;

        // Along the band's middle row: the lit run from the tail's column to the head's.
        const int middle = int(Row(kTrailStart[1]));
        int first = -1, last = -1;
        for (int x = 0; x < kPictureWidth; ++x)
            if (IsTrail(picture.At(x, middle)))
            {
                if (first < 0)
                    first = x;
                EXPECT_EQ(last < 0 ? x : last + 1, x) << "a gap in the trail at column " << x;
                last = x;
            }
        ASSERT_GE(first, 0) << "no trail on row " << middle;
        EXPECT_NEAR(Column(tail), first, 1.0) << "tail at x " << tail;
        EXPECT_NEAR(Column(head), last + 1, 1.0) << "head at x " << head;
        // Across the band, half way along: the trail's width.
        const int column = (first + last) / 2;
        int rows = 0;
        for (int y = 0; y < kPictureHeight; ++y)
            rows += IsTrail(picture.At(column, y)) ? 1 : 0;
        EXPECT_NEAR(kTrailWidth * kUnit, rows, 1.0);
    }
    // Still growing in the first shot, the trail's time long in the second, growing again since
    // the clear in the third.
    EXPECT_LT(lengths[0] + 0.1, lengths[1]);
    EXPECT_NEAR(kTrailSpeed * keptSteps * kFrameStep, lengths[1], 1e-4);
    EXPECT_NEAR(kTrailSpeed * (kShotFrames[2] - kTrailClearFrame) * kFrameStep, lengths[2], 1e-4);
    EXPECT_LT(lengths[2] + 0.1, lengths[1]);
}

TEST(EffectsGame, ProjectorPaintsItsFrustumsFootprint)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const Picture& picture = run.pictures[kTrailShotCount - 1];
    ASSERT_EQ(kPictureWidth, picture.width);
    size_t painted = 0, grey = 0, wrong = 0;
    const int receiverGrey = int(kReceiverColor[0] * 255.0f + 0.5f);
    // The receiver's whole pixels within the picture.
    const int top = std::max(0, int(std::ceil(Row(kReceiverRect[3])))), bottom = std::min(kPictureHeight, int(Row(kReceiverRect[1])));
    const int left = std::max(0, int(std::ceil(Column(kReceiverRect[0])))), right = std::min(kPictureWidth, int(Column(kReceiverRect[2])));
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column)
        {
            // Pixels the footprint's edge crosses may go either way.
            int corners = 0;
            for (int c = 0; c < 4; ++c)
                corners += InFootprint((column + (c & 1) - kPictureWidth * 0.5) / kUnit, (kPictureHeight * 0.5 - row - (c >> 1)) / kUnit) ? 1 : 0;
            if (corners != 0 && corners != 4)
                continue;
            const uint8_t* p = picture.At(column, row);
            const bool red = p[0] >= 253 && p[1] <= 2 && p[2] <= 2;
            const bool receiver = std::abs(p[0] - receiverGrey) <= 2 && std::abs(p[1] - receiverGrey) <= 2 && std::abs(p[2] - receiverGrey) <= 2;
            if (corners == 4 ? red : receiver)
                ++(corners == 4 ? painted : grey);
            else if (wrong++ < 10)
                ADD_FAILURE() << "pixel (" << column << ", " << row << ") " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                              << (corners == 4 ? " should be painted" : " should be the receiver's");
        }
    EXPECT_EQ(0u, wrong);
    // The footprint is a trapezoid of a few thousand pixels with receiver all round it.
    EXPECT_GT(painted, 3000u);
    EXPECT_GT(grey, 10000u);
}

TEST(EffectsGame, LensFlareElementsLieOnTheLineFromTheSourceToTheCentre)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    EXPECT_NE(std::string::npos, run.log.find("DemoEffectsDriver: lens flare on at frame " + std::to_string(kFlareFrame - 3)));
    // The flares' shader is the player's built-in one: in the built-in resources, not among the
    // game's own shaders.
    const std::string flareShader = "Shader \"Hidden/Internal-Flare\"";
    EXPECT_NE(std::string::npos, ReadText(run.data / "Resources" / "qorva default resources").find(flareShader));
    EXPECT_EQ(std::string::npos, ReadText(run.data / "globalgamemanagers.assets").find(flareShader));
    const Picture& picture = run.pictures[kFlareShot];
    ASSERT_EQ(kPictureWidth, picture.width);
    ASSERT_EQ(kPictureHeight, picture.height);
    // The source through the camera's perspective: at (0, 0, kCameraZ) looking along +z.
    const double t = std::tan(kFlareFieldOfView * 0.5 * M_PI / 180.0), aspect = double(kPictureWidth) / kPictureHeight;
    const double depth = kFlareSource[2] - kCameraZ;
    const double sourceColumn = kPictureWidth * 0.5 * (1.0 + kFlareSource[0] / (depth * t * aspect));
    const double sourceRow = kPictureHeight * 0.5 * (1.0 - kFlareSource[1] / (depth * t));
    const double half = kFlareSize * 0.01 / t * kPictureHeight * 0.5;  // the element's half side in pixels
    double expectedColumn[kFlareElementCount], expectedRow[kFlareElementCount];
    for (int e = 0; e < kFlareElementCount; ++e)
    {
        expectedColumn[e] = kPictureWidth * 0.5 + (1.0 - kFlarePositions[e]) * (sourceColumn - kPictureWidth * 0.5);
        expectedRow[e] = kPictureHeight * 0.5 + (1.0 - kFlarePositions[e]) * (sourceRow - kPictureHeight * 0.5);
    }
    // Every blue pixel to the nearest element: its count and centre.
    double sumColumn[kFlareElementCount] = {}, sumRow[kFlareElementCount] = {};
    int count[kFlareElementCount] = {}, other = 0;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            if (p[2] < 128)
            {
                other += p[0] + p[1] + p[2] > 6 ? 1 : 0;
                continue;
            }
            EXPECT_LE(p[0] + p[1], 4) << "pixel (" << x << ", " << y << ")";
            int nearest = 0;
            double best = 1e30;
            for (int e = 0; e < kFlareElementCount; ++e)
            {
                const double d = std::hypot(x + 0.5 - expectedColumn[e], y + 0.5 - expectedRow[e]);
                if (d < best)
                    best = d, nearest = e;
            }
            EXPECT_LE(best, half * 1.5 + 1.0) << "pixel (" << x << ", " << y << ") away from every element";
            sumColumn[nearest] += x + 0.5;
            sumRow[nearest] += y + 0.5;
            ++count[nearest];
        }
    EXPECT_EQ(0, other) << "pixels neither black nor the flare's";
    for (int e = 0; e < kFlareElementCount; ++e)
    {
        SCOPED_TRACE("element " + std::to_string(e));
        ASSERT_GT(count[e], 0);
        EXPECT_NEAR(expectedColumn[e], sumColumn[e] / count[e], 0.75);
        EXPECT_NEAR(expectedRow[e], sumRow[e] / count[e], 0.75);
        EXPECT_NEAR(4.0 * half * half, count[e], 8.0 * half);  // the square, give or take its edge pixels
    }
}

TEST(EffectsGame, ProxyVolumeCellsShowTheProbesBlendedAtTheirCentres)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const Picture& picture = run.pictures[kTrailShotCount - 1];
    ASSERT_EQ(kPictureWidth, picture.width);
    const auto determinant = [](const double a[3], const double b[3], const double c[3]) {
        return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) + c[0] * (a[1] * b[2] - a[2] * b[1]);
    };
    double e[3][3];  // the tetrahedron's edges from corner 3
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            e[k][a] = double(kProbePositions[k][a]) - kProbePositions[3][a];
    const double volume = determinant(e[0], e[1], e[2]);
    for (int z = 0; z < kVolumeResolution[2]; ++z)
        for (int y = 0; y < kVolumeResolution[1]; ++y)
            for (int x = 0; x < kVolumeResolution[0]; ++x)
            {
                SCOPED_TRACE("cell " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
                const int index[3] = {x, y, z};
                double centre[3], d[3];
                for (int a = 0; a < 3; ++a)
                {
                    centre[a] = kVolumeQuadPosition[a] + kVolumeSize[a] * ((index[a] + 0.5) / kVolumeResolution[a] - 0.5);
                    d[a] = centre[a] - kProbePositions[3][a];
                }
                // The weights: d = w0 e0 + w1 e1 + w2 e2, w3 the rest.
                const double w[4] = {determinant(d, e[1], e[2]) / volume, determinant(e[0], d, e[2]) / volume,
                                     determinant(e[0], e[1], d) / volume, 0.0};
                const double weights[4] = {w[0], w[1], w[2], 1.0 - w[0] - w[1] - w[2]};
                for (double weight : weights)
                    ASSERT_GE(weight, 0.0) << "the cell's centre lies outside the probes' tetrahedron";
                // The cell's centre pixel on the quad (z is the view direction).
                const int column = int(Column(centre[0])), row = int(Row(centre[1]));
                const uint8_t* p = picture.At(column, row);
                for (int c = 0; c < 3; ++c)
                {
                    double value = 0.0;
                    for (int probe = 0; probe < 4; ++probe)
                    {
                        const float* k = kProbeCoefficients[probe][c];
                        value += weights[probe] * (k[0] - k[6] - k[2]);
                    }
                    const int expected = int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
                    EXPECT_NEAR(expected, p[c], 2) << "channel " << c << " at pixel (" << column << ", " << row << ")";
                }
            }
}
