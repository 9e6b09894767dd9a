// The legacy animation test game run as a user runs it: the demo written again by the tool with
// "--legacy-animation" (an Animation on "Bob Root" plays the looping clip Bob automatically, its
// event calls OnBob(float), and the script cross-fades into Sway at frame 62), run headless by the
// real player. The poses its script logs every frame are checked against an independent Python
// reading of the clips' keys from the scene file and its own blending of them, the events against
// the frames whose step passes the event time, and the picture against the plain demo's.

#include "LegacyAnimationDemo.h"
#include "Tests/DemoPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const int kWidth = 640, kHeight = 480, kFrames = 120, kCrossFadeFrame = 62;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Scratch
{
    fs::path root;
    Scratch()
    {
        root = fs::path(testing::TempDir()) / ("qorva_legacy_animation_game_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "home");
    }
    ~Scratch() { fs::remove_all(root); }
};

int RunHeadless(const Scratch& scratch, const fs::path& player, const fs::path& shot, const fs::path& log)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                player.string() + "' -screen-width " + std::to_string(kWidth) + " -screen-height " +
                                std::to_string(kHeight) + " -frames " + std::to_string(kFrames) + " -screenshot '" + shot.string() +
                                "' -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    return std::system(command.c_str());
}

// Where the main camera (at (0, 3, -6), 20 degrees down, 60 degrees vertical field) shows a point.
void Project(const double p[3], int& column, int& row)
{
    const double pitch = 20.0 * M_PI / 180.0, halfFov = std::tan(30.0 * M_PI / 180.0);
    const double x = p[0], y = p[1] - 3.0, z = p[2] + 6.0;
    const double viewY = y * std::cos(pitch) + z * std::sin(pitch);
    const double viewZ = -y * std::sin(pitch) + z * std::cos(pitch);
    column = static_cast<int>((1.0 + x / (viewZ * halfFov * kWidth / kHeight)) * 0.5 * kWidth);
    row = static_cast<int>((1.0 - viewY / (viewZ * halfFov)) * 0.5 * kHeight);
}

int DifferingAround(const demopictures::Picture& a, const demopictures::Picture& b, const double p[3], int radius)
{
    int x0, y0, count = 0;
    Project(p, x0, y0);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.At(x0 + dx, y0 + dy)[c]) - int(b.At(x0 + dx, y0 + dy)[c])) > 2)
                {
                    ++count;
                    break;
                }
    return count;
}

struct Frame
{
    float bobTime = 0, bobWeight = 0, swayTime = 0, swayWeight = 0;
    bool bobOn = false, swayOn = false;
    double pose[7] = {};
};

std::string RunReader(const fs::path& level, const fs::path& log)
{
    const std::string command = std::string(QORVA_PYTHON3) + " '" + QORVA_CLIP_READER + "' '" + level.string() + "' '" + log.string() + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}
}  // namespace

TEST(LegacyAnimationGame, TheAnimationPosesTheBobberAsTheClipsSayAndFiresItsEventOncePerLoop)
{
    Scratch scratch;
    const fs::path game = scratch.root / "game";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' --legacy-animation > '" +
                             (scratch.root / "tool.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(tool.c_str())) << ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "legacy.png", log = scratch.root / "legacy.log";
    ASSERT_EQ(0, RunHeadless(scratch, game / "Demo", shot, log)) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);

    // The component woke up playing its default clip, a loop of one second, with both clips listed.
    EXPECT_NE(text.find("DemoBobber: clips 2 playing True Bob True length 1 wrap Loop"), std::string::npos) << text;
    EXPECT_NE(text.find("DemoBobber: cross-fade to Sway at frame " + std::to_string(kCrossFadeFrame)), std::string::npos);

    std::map<int, Frame> frames;
    const std::regex frameLine("DemoBobber: frame (\\d+) Bob (\\S+) (\\S+) (on|off) Sway (\\S+) (\\S+) (on|off) position (\\S+) (\\S+) (\\S+) "
                               "rotation (\\S+) (\\S+) (\\S+) (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), frameLine), end; it != end; ++it)
    {
        Frame& f = frames[std::stoi((*it)[1])];
        f.bobTime = std::stof((*it)[2]);
        f.bobWeight = std::stof((*it)[3]);
        f.bobOn = (*it)[4] == "on";
        f.swayTime = std::stof((*it)[5]);
        f.swayWeight = std::stof((*it)[6]);
        f.swayOn = (*it)[7] == "on";
        for (int i = 0; i < 7; ++i)
            f.pose[i] = std::stod((*it)[8 + i]);
    }
    ASSERT_EQ(frames.size(), size_t(kFrames)) << text;

    // The cross-fade: Bob's weight falls and Sway's rises by 1 / 0.5 s over frames of 1 / 30 s; Bob
    // stops once its weight falls below 0, Sway plays on alone.
    for (int frame = kCrossFadeFrame; frame < kCrossFadeFrame + 15; ++frame)
    {
        const Frame& f = frames[frame];
        EXPECT_TRUE(f.bobOn && f.swayOn) << frame;
        EXPECT_NEAR(f.bobWeight, 1.0 - (frame - kCrossFadeFrame + 1) / 15.0, 1e-5) << frame;
        EXPECT_NEAR(f.swayWeight, (frame - kCrossFadeFrame) / 15.0, 1e-5) << frame;
    }
    for (int frame = kCrossFadeFrame + 15; frame <= kFrames; ++frame)
    {
        EXPECT_FALSE(frames[frame].bobOn) << frame;
        EXPECT_EQ(frames[frame].swayWeight, 1.0f) << frame;
    }

    // Every logged pose equals the independent evaluation of the written keys.
    const std::string expected = RunReader(game / "Demo_Data" / "level0", log);
    EXPECT_NE(expected.find("clip Bob events 0.25:OnBob:7.5"), std::string::npos) << expected;
    std::istringstream lines(expected);
    std::string word;
    std::set<int> eventFrames;
    int poses = 0;
    double smallestTurn = 1, largestTurn = -1;
    while (lines >> word)
    {
        if (word == "pose")
        {
            int frame;
            double pose[7];
            lines >> frame;
            for (double& v : pose)
                lines >> v;
            ASSERT_EQ(frames.count(frame), 1u) << frame;
            const Frame& f = frames[frame];
            for (int i = 0; i < 7; ++i)
                EXPECT_NEAR(f.pose[i], pose[i], 1e-4) << "frame " << frame << " component " << i;
            smallestTurn = std::min(smallestTurn, f.pose[6]);
            largestTurn = std::max(largestTurn, f.pose[6]);
            ++poses;
        }
        else if (word == "eventframe")
        {
            int frame;
            lines >> frame >> word;
            EXPECT_EQ(word, "OnBob");
            eventFrames.insert(frame);
        }
        else
            std::getline(lines, word);
    }
    EXPECT_EQ(poses, kFrames);
    // The rotation the clips give was applied (the Bobber turned through a half turn and back).
    EXPECT_LT(smallestTurn, -0.99);
    EXPECT_GT(largestTurn, 0.99);

    // OnBob came exactly in the frames whose step passed 0.25 s of Bob, once per loop, with its argument.
    std::set<int> heard;
    const std::regex eventLine("DemoBobber: OnBob (\\S+) time (\\S+) frame (\\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), eventLine), end; it != end; ++it)
    {
        EXPECT_EQ(std::stof((*it)[1]), demolegacyanimation::kEventParameter);
        const int frame = std::stoi((*it)[3]);
        EXPECT_TRUE(heard.insert(frame).second) << "twice in frame " << frame;
        EXPECT_NEAR(std::fmod(double(std::stof((*it)[2])), 1.0), demolegacyanimation::kEventTime, 1.0 / 30.0 + 1e-5);
    }
    EXPECT_EQ(heard, eventFrames);
    EXPECT_EQ(heard.size(), 3u) << "loops 1 to 3; Bob stops in the fourth";

    // The picture: against the plain demo's same frame, the cube is drawn where the last pose puts
    // it (Sway at its end: x -0.8, y 0.3 below the root) and not where the clip's middle would.
    const fs::path plainShot = scratch.root / "plain.png", plainLog = scratch.root / "plain.log";
    ASSERT_EQ(0, RunHeadless(scratch, fs::path(QORVA_DEMO_FOLDER) / "Demo", plainShot, plainLog)) << ReadText(plainLog);
    demopictures::Picture animated, plain;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), animated));
    ASSERT_TRUE(demopictures::ReadPng(plainShot.string(), plain));
    ASSERT_EQ(animated.width, kWidth);
    ASSERT_EQ(plain.height, kHeight);
    const Frame& last = frames[kFrames];
    const double posed[3] = {demolegacyanimation::kRootPosition[0] + last.pose[0], demolegacyanimation::kRootPosition[1] + last.pose[1],
                             demolegacyanimation::kRootPosition[2] + last.pose[2]};
    const double elsewhere[3] = {demolegacyanimation::kRootPosition[0] + 0.8, demolegacyanimation::kRootPosition[1] + 1.5,
                                 demolegacyanimation::kRootPosition[2]};
    EXPECT_GT(DifferingAround(animated, plain, posed, 6), 13 * 13 * 3 / 4) << "the cube at its last pose";
    EXPECT_EQ(DifferingAround(animated, plain, elsewhere, 6), 0) << "nothing where the pose is not";
}
