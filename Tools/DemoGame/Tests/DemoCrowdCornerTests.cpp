// The crowd corner game in the real player: 252 agents (radius 0.5) in two blocks swap places
// through the corner of an L-shaped walkway, the crowd's neighbour grid spanning little more than
// the blocks, so that the blocks' outer members ask for neighbours at the grid's edge. From the
// positions the game logs every frame, every pair is measured: no two on one point (closer than
// 0.01) for more than 3 frames running; once the first second is over none closer than a fifth of
// the sum of the radii and few pair frames closer than one radius. (The blocks jam in the corner:
// the collision pass averages its pushes over all the neighbours a member touches, so a packed jam
// stays pressed below 0.8 of the radii here and there; with the nearest neighbours cut at the
// grid's edge pairs merged, one for 24 frames, and 23,781 pair frames were closer than a radius.)
// Every agent gains ground towards its destination and many get through the corner.
#include "TestGameSupport.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

const int kUnits = 252;
const float kRadius = 0.5f;
const int kFramesPerSecond = 30;

struct Frame
{
    int number = 0;
    std::vector<float> x, z;
};

std::vector<Frame> ParseFrames(const std::string& log)
{
    std::vector<Frame> frames;
    std::istringstream lines(log);
    const std::string prefix = "DemoCrowd: frame ";
    for (std::string line; std::getline(lines, line);)
    {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::istringstream values(line.substr(prefix.size()));
        Frame frame;
        values >> frame.number;
        for (float x, z; values >> x >> z;)
            frame.x.push_back(x), frame.z.push_back(z);
        frames.push_back(frame);
    }
    return frames;
}

class CrowdCornerGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scratch = new Scratch("qorva_crowd_corner_game");
        const fs::path game = scratch->root / "game";
        ASSERT_EQ(0, testgame::MakeTestGame(*scratch, game, "--crowd-corner-game")) << ReadText(scratch->root / "tool.out");
        const fs::path logFile = scratch->root / "game.log";
        // The script quits after its frames; the time-out only ends a hung run.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch->root / "home").string() + "' timeout 150 '" +
                                    (game / "Demo").string() + "' -batchmode -capture-framerate " + std::to_string(kFramesPerSecond) +
                                    " -logFile '" + logFile.string() + "' > '" + (scratch->root / "player.out").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        log = new std::string(ReadText(logFile));
        ASSERT_EQ(0, status) << *log << ReadText(scratch->root / "player.out");
        frames = new std::vector<Frame>(ParseFrames(*log));
    }
    static void TearDownTestSuite()
    {
        delete frames;
        delete log;
        delete scratch;
        frames = nullptr, log = nullptr, scratch = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(frames, nullptr);
        ASSERT_NE(log->find("DemoCrowd: units 252 radius 0.500"), std::string::npos) << *log;
        ASSERT_NE(log->find("DemoCrowd: done"), std::string::npos) << *log;
        ASSERT_EQ(log->find("refused its destination"), std::string::npos) << *log;
        ASSERT_EQ(log->find("Exception"), std::string::npos) << *log;
        ASSERT_EQ(frames->size(), 450u);
        for (size_t f = 0; f < frames->size(); ++f)
        {
            ASSERT_EQ((*frames)[f].number, int(f) + 1);
            ASSERT_EQ((*frames)[f].x.size(), size_t(kUnits));
        }
    }
    static Scratch* scratch;
    static std::string* log;
    static std::vector<Frame>* frames;
};

Scratch* CrowdCornerGame::scratch = nullptr;
std::string* CrowdCornerGame::log = nullptr;
std::vector<Frame>* CrowdCornerGame::frames = nullptr;

TEST_F(CrowdCornerGame, NoTwoAgentsMergeOrOverlapFarWhileTheBlocksSwapThroughTheCorner)
{
    // The longest run of frames in which a pair stood on one point, and the pair frames closer than
    // 0.8 of the two radii (and than one radius) after the first second, with the closest of them.
    std::vector<int> run(size_t(kUnits) * kUnits, 0);
    int longestRun = 0, close = 0, closer = 0;
    double closest = 1e9;
    int closestFrame = 0, closestA = -1, closestB = -1;
    for (const Frame& frame : *frames)
        for (int a = 0; a < kUnits; ++a)
            for (int b = a + 1; b < kUnits; ++b)
            {
                const double d = std::hypot(double(frame.x[a]) - frame.x[b], double(frame.z[a]) - frame.z[b]);
                int& r = run[size_t(a) * kUnits + b];
                r = d < 0.01 ? r + 1 : 0;
                longestRun = std::max(longestRun, r);
                if (frame.number <= kFramesPerSecond)
                    continue;
                close += d < 0.8 * 2 * kRadius;
                closer += d < kRadius;
                if (d < closest)
                    closest = d, closestFrame = frame.number, closestA = a, closestB = b;
            }
    EXPECT_LE(longestRun, 3) << "frames a pair stood on one point";
    EXPECT_GE(closest, 0.2 * 2 * kRadius) << "units " << closestA << " and " << closestB << ", frame " << closestFrame;
    EXPECT_LT(closer, 8000) << close << " pair frames closer than 0.8 of the radii";
}

TEST_F(CrowdCornerGame, EveryAgentGainsGroundAndManyGetThroughTheCorner)
{
    // Each agent's destination is its start mirrored across x = z; the first frame holds the starts
    // to within a step.
    const Frame &first = frames->front(), &last = frames->back();
    int gained = 0, crossed = 0;
    for (int a = 0; a < kUnits; ++a)
    {
        const double tx = first.z[a], tz = first.x[a];
        gained += std::hypot(last.x[a] - tx, last.z[a] - tz) < std::hypot(first.x[a] - tx, first.z[a] - tz) - 5.0;
        // The other arm: the first block started along +x (x > 12) and is bound along +z (z > 12).
        crossed += a < kUnits / 2 ? (last.z[a] > 12.0f && last.x[a] < 12.0f) : (last.x[a] > 12.0f && last.z[a] < 12.0f);
    }
    EXPECT_EQ(gained, kUnits);
    EXPECT_GE(crossed, kUnits / 4);
}
}  // namespace
