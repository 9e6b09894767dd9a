// The Animator scripting test game run as a user runs it: the demo written again by the tool with
// "--animator-script", run headless by the real player three times at 320 x 240 with the game's
// clock at a thirtieth of a second a frame.
// The first run (54 frames, "-animator-script") drives the Animator through the scripting interface:
// the trigger "Go" set at frame 40 while "Move" plays starts the transition back, which ends in
// "Idle"; the name hashes it logs are zlib's CRC-32 of the state names; a cross-fade and a Play
// request take effect in their frame; the clip infos, the parameters and the float parameter are
// the tool's controller's; and the legacy clip sampled onto a cube without an Animator at 0.5 s puts
// the cube where the cubic Hermite segment of the tool's two keys is at that time.
// The stalk (an Animator bending a skinned strip) keeps its hierarchy in that run, has it optimised
// away in the second and optimised then rebuilt in the third: the logged hierarchies are the
// algorithm's, and the three screenshots of frame 20 are one within 2 per channel.

#include "TestGameSupport.h"

#include "DemoAnimatorScript.h"
#include "Tests/DemoPictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kFrames = 54;

int32_t NameHash(const char* name)
{
    return int32_t(uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)))));
}

// The Hermite segment between the tool's two keys at `t` (one axis).
double Hermite(int axis, double t)
{
    using namespace demoanimatorscript;
    const double dt = kKeyTimes[1] - kKeyTimes[0], u = (t - kKeyTimes[0]) / dt;
    const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u, h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    return h00 * kKeyValues[0][axis] + h10 * dt * kKeySlopes[0][axis] + h01 * kKeyValues[1][axis] + h11 * dt * kKeySlopes[1][axis];
}
}  // namespace

namespace
{
// The script run's log (see the top of the file).
void CheckScriptRun(const std::string& text)
{
    std::smatch m;

    // The hashes the script gets from Animator.StringToHash are zlib's.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("DemoAnimatorScript: awake idle (-?\\d+) move (-?\\d+)"))) << text;
    const int32_t idle = NameHash("Idle"), move = NameHash("Move");
    EXPECT_EQ(idle, std::stoi(m[1]));
    EXPECT_EQ(move, std::stoi(m[2]));

    // At frame 40 the cube plays "Move".
    ASSERT_TRUE(std::regex_search(text, m, std::regex("DemoAnimatorScript: frame 40 before trigger current (-?\\d+) isMove (\\w+)"))) << text;
    EXPECT_EQ(move, std::stoi(m[1]));
    EXPECT_EQ("True", m[2].str());

    // After the trigger: in transition first, then "Idle" with no transition, within the 0.1 s fade.
    std::vector<std::pair<bool, int32_t>> watched;
    std::vector<int> frames;
    const std::regex line("DemoAnimatorScript: frame (\\d+) inTransition (\\w+) current (-?\\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        frames.push_back(std::stoi((*it)[1]));
        watched.emplace_back((*it)[2] == "True", std::stoi((*it)[3]));
    }
    ASSERT_GE(watched.size(), 2u) << text;
    EXPECT_EQ(40, frames.front());
    EXPECT_TRUE(watched.front().first);
    EXPECT_EQ(move, watched.front().second);
    EXPECT_FALSE(watched.back().first);
    EXPECT_EQ(idle, watched.back().second);
    EXPECT_LE(frames.back(), 40 + 4);

    // The current clip while the fade starts is the Move clip, weighed by what is left of the state.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("DemoAnimatorScript: clips ScriptMove (\\S+)\n"))) << text;
    const float weight = std::stof(m[1]);
    EXPECT_GT(weight, 0.0f);
    EXPECT_LE(weight, 1.0f);

    // The controller's parameters: the float "Speed" (default 1) and the trigger "Go".
    EXPECT_NE(std::string::npos, text.find("DemoAnimatorScript: parameters 2 Speed Float 1 Go Trigger 0")) << text;
    EXPECT_NE(std::string::npos, text.find("DemoAnimatorScript: speed 1 by id 1")) << text;
    // A float set by name reads back by id; a bool write to it and an int write to a missing name change nothing.
    EXPECT_NE(std::string::npos, text.find("DemoAnimatorScript: round trip 1.5 after wrong type 1.5 as bool False missing 0 curve False")) << text;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("DemoAnimatorScript: layers 1 Base Layer index 0 weight (\\S+) initialized True controller (\\S+) clips 2")))
        << text;
    EXPECT_EQ(1.0f, std::stof(m[1]));  // the base layer's weight

    // A cross-fade to "Move" starts at once; "Idle" played from half its length is there in the frame.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("DemoAnimatorScript: frame 46 cross-fade inTransition (\\w+) next (-?\\d+) has (\\w+)"))) << text;
    EXPECT_EQ("True", m[1].str());
    EXPECT_EQ(move, std::stoi(m[2]));
    EXPECT_EQ("True", m[3].str());
    ASSERT_TRUE(std::regex_search(text, m, std::regex("DemoAnimatorScript: frame 50 play current (-?\\d+) normalizedTime (\\S+) inTransition (\\w+)"))) << text;
    EXPECT_EQ(idle, std::stoi(m[1]));
    const double played = std::stod(m[2]);
    EXPECT_GE(played, 0.5 - 1e-6);
    EXPECT_LE(played, 0.5 + 1.0 / 30.0 + 1e-4);  // at most one frame's step of the 1 s clip
    EXPECT_EQ("False", m[3].str());

    // The legacy clip sampled onto the cube without an Animator.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("DemoAnimatorScript: sampled ScriptSampled legacy True at 0.5 position (\\S+) (\\S+) (\\S+)")))
        << text;
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(Hermite(axis, demoanimatorscript::kSampleTime), std::stod(m[1 + axis]), 1e-5) << axis;
}

// A player run of the test game drawing 320 x 240 (no window: the player draws off screen) for
// `frames` frames, with the stalk's hierarchy in `mode` and the screen captured at frame 20 into
// <scratch>/<mode>20.png; `extra` adds options. Answers the log.
std::string RunHierarchyMode(const Scratch& scratch, const fs::path& game, const std::string& mode, int frames, const std::string& extra)
{
    const fs::path log = scratch.root / (mode + ".log");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 120 '" +
                                (game / "Demo").string() + "' -screen-width 320 -screen-height 240 -frames " + std::to_string(frames) +
                                " " + extra + " -animator-hierarchy " + mode + " -animator-shots '" + (scratch.root / mode).string() +
                                "' -logFile '" + log.string() + "' > '" + (scratch.root / (mode + ".out")).string() + "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << ReadText(scratch.root / (mode + ".out"));
    return ReadText(log);
}

// The three runs' logs and pictures: plain, optimised, optimised then deoptimised.
void CheckHierarchyRuns(const Scratch& scratch, const std::string& plain, const std::string& optimized, const std::string& deoptimized)
{
    // The avatar the script built; the bones carrying only a transform go, the skinned child stays;
    // the bones come back under their paths at the avatar's default pose.
    EXPECT_NE(std::string::npos, plain.find("DemoAnimatorScriptOptimizer: avatar True Stalk(StalkSkin,Bone(Joint)) hierarchy True joint 0 1 0"))
        << plain;
    EXPECT_NE(std::string::npos, optimized.find("DemoAnimatorScriptOptimizer: optimized Stalk(StalkSkin) hierarchy False")) << optimized;
    EXPECT_NE(std::string::npos, deoptimized.find("DemoAnimatorScriptOptimizer: optimized Stalk(StalkSkin) hierarchy False")) << deoptimized;
    EXPECT_NE(std::string::npos,
              deoptimized.find("DemoAnimatorScriptOptimizer: deoptimized Stalk(StalkSkin,Bone(Joint)) hierarchy True joint 0 1 0"))
        << deoptimized;

    // In the plain run the clip turns the joint bone (the skin follows it).
    std::smatch m;
    ASSERT_TRUE(std::regex_search(plain, m, std::regex("DemoAnimatorScriptOptimizer: frame 20 joint rotation z (\\S+)"))) << plain;
    EXPECT_GT(std::stod(m[1]), 0.1);

    demopictures::Picture plainShot, optimizedShot, deoptimizedShot;
    ASSERT_TRUE(demopictures::ReadPng((scratch.root / "plain20.png").string(), plainShot));
    ASSERT_TRUE(demopictures::ReadPng((scratch.root / "optimized20.png").string(), optimizedShot));
    ASSERT_TRUE(demopictures::ReadPng((scratch.root / "deoptimized20.png").string(), deoptimizedShot));
    // The three runs draw the same picture.
    const demopictures::Difference a = demopictures::Compare(plainShot, optimizedShot, 2);
    EXPECT_TRUE(a.sameSize);
    EXPECT_EQ(0u, a.beyond) << a.Describe();
    const demopictures::Difference b = demopictures::Compare(plainShot, deoptimizedShot, 2);
    EXPECT_TRUE(b.sameSize);
    EXPECT_EQ(0u, b.beyond) << b.Describe();
}
}  // namespace

// One tool run and three player runs: the plain one also drives the Animator by script (the
// scripted objects draw nothing, and act only after the captured frame).
TEST(AnimatorScriptGame, TheScriptDrivesTheAnimatorAndTheStalkKeepsItsPictureThroughOptimisation)
{
    Scratch scratch("qorva_animator_script_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--animator-script")) << ReadText(scratch.root / "tool.out");
    const std::string plain = RunHierarchyMode(scratch, game, "plain", kFrames, "-animator-script");
    {
        SCOPED_TRACE("the script run");
        CheckScriptRun(plain);
    }
    const std::string optimized = RunHierarchyMode(scratch, game, "optimized", 22, "");
    const std::string deoptimized = RunHierarchyMode(scratch, game, "deoptimized", 22, "");
    CheckHierarchyRuns(scratch, plain, optimized, deoptimized);
}
