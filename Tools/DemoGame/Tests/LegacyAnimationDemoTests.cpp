// The legacy animation test game run as a user runs it: the demo written again by the tool with
// "--legacy-animation" (an Animation on "Bob Root" plays the looping clip Bob automatically, its
// event calls OnBob(float), and the script cross-fades into Sway at frame 62), run headless by the
// real player. The poses its script logs every frame are checked against an independent Python
// reading of the clips' keys from the scene file and its own blending of them, the events against
// the frames whose step passes the event time, and the picture against the plain GL program's
// drawing of the demo's scene with the cube posed where that reading puts it.

#include "TestGameSupport.h"

#include "DemoSceneDescription.h"
#include "LegacyAnimationDemo.h"
#include "Tests/DemoPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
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
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kWidth = 320, kHeight = 240, kFrames = 120, kCrossFadeFrame = 62;

int RunHeadless(const Scratch& scratch, const fs::path& player, const fs::path& shot, const fs::path& log)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                player.string() + "' -screen-width " + std::to_string(kWidth) + " -screen-height " +
                                std::to_string(kHeight) + " -frames " + std::to_string(kFrames) + " -screenshot '" + shot.string() +
                                "' -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    return std::system(command.c_str());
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
    Scratch scratch("qorva_legacy_animation_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--legacy-animation")) << ReadText(scratch.root / "tool.out");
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
    double lastPose[7] = {0, 0, 0, 0, 0, 0, 1};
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
            if (frame == kFrames)
                std::copy(pose, pose + 7, lastPose);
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

    // The picture: the plain GL program draws the demo's scene with one more cube (the demo cube's
    // mesh and material, scale 0.6) at the root plus the pose the independent reading gives for the
    // last frame, and the player's last frame matches it.
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    ASSERT_FALSE(scene.objects.empty());
    demoscene::ObjectData bobber = scene.objects[0];
    bobber.name = "Bobber";
    bobber.spinDegreesPerSecond = 0;
    for (int i = 0; i < 3; ++i)
    {
        bobber.position[i] = demolegacyanimation::kRootPosition[i] + float(lastPose[i]);
        bobber.scale[i] = 0.6f;
    }
    for (int i = 0; i < 4; ++i)
        bobber.rotation[i] = float(lastPose[3 + i]);
    scene.objects.push_back(bobber);
    const fs::path description = scratch.root / "posed.description", reference = scratch.root / "reference.png";
    ASSERT_TRUE(demoscene::WriteSceneDescription(scene, description.string()));
    const std::string draw = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 '" + std::string(QORVA_DEMO_REFERENCE_RENDERER) + "' '" +
                             description.string() + "' " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " " +
                             std::to_string(kFrames) + " '" + reference.string() + "' > '" + (scratch.root / "reference.out").string() +
                             "' 2>&1";
    ASSERT_EQ(0, std::system(draw.c_str())) << ReadText(scratch.root / "reference.out");
    demopictures::Picture animated, posed;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), animated));
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), posed));
    ASSERT_EQ(animated.width, kWidth);
    ASSERT_EQ(animated.height, kHeight);
    const demopictures::Difference difference = demopictures::Compare(animated, posed, 2);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LE(difference.ShareBeyond(), 0.005) << difference.Describe();
    // The cube matters to the picture: without it the plain program's picture differs around it.
    scene.objects.pop_back();
    const fs::path without = scratch.root / "without.description", plain = scratch.root / "plain.png";
    ASSERT_TRUE(demoscene::WriteSceneDescription(scene, without.string()));
    const std::string drawPlain = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 '" + std::string(QORVA_DEMO_REFERENCE_RENDERER) + "' '" +
                                  without.string() + "' " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " " +
                                  std::to_string(kFrames) + " '" + plain.string() + "' > '" + (scratch.root / "plain.out").string() +
                                  "' 2>&1";
    ASSERT_EQ(0, std::system(drawPlain.c_str())) << ReadText(scratch.root / "plain.out");
    demopictures::Picture unposed;
    ASSERT_TRUE(demopictures::ReadPng(plain.string(), unposed));
    EXPECT_GT(demopictures::Compare(animated, unposed, 2).ShareBeyond(), 0.002) << "the cube changed nothing";
}
