// The human pose test game run as a user runs it: the demo written again by the tool with
// "--human-pose-game", run headless by the real player. The rig's script builds a human avatar of
// the T-pose game objects the tool wrote; the log must show it human, its lower legs' axis
// lengths equal to the knee-to-foot distances of the tool's rig, and a pose set through the pose
// handler (Left Arm Down-Up at 1 and a body position) read back within 0.01.
#include "DemoHumanPoseRig.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// The words after `prefix` on the log line that starts with it.
std::istringstream After(const std::string& log, const std::string& prefix)
{
    const size_t at = log.find(prefix);
    if (at == std::string::npos)
        return std::istringstream();
    const size_t end = log.find('\n', at);
    return std::istringstream(log.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size()));
}

float KneeToFoot(const char* foot)
{
    for (int i = 0; i < demohumanpose::kRigBoneCount; ++i)
        if (std::strcmp(demohumanpose::kRigBones[i].name, foot) == 0)
        {
            const float* p = demohumanpose::kRigBones[i].position;
            return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        }
    return -1.0f;
}
}  // namespace

TEST(HumanPoseGame, TheScriptBuildsAHumanAvatarAndItsPoseComesBack)
{
    Scratch scratch("qorva_human_pose_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--human-pose-game")) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / "human.log";
    // The script quits once it has logged; the time-out only ends a hung run.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -batchmode -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("DemoHumanPose: avatar valid True isHuman True bones 23"), std::string::npos) << text;

    std::istringstream lengths = After(text, "DemoHumanPose: axis length ");
    std::string left, right;
    float leftLength = -1.0f, rightLength = -1.0f;
    lengths >> left >> leftLength >> right >> rightLength;
    EXPECT_EQ("LeftLowerLeg", left) << text;
    EXPECT_EQ("RightLowerLeg", right) << text;
    EXPECT_NEAR(KneeToFoot("LeftFoot"), leftLength, 1e-4f) << text;
    EXPECT_NEAR(KneeToFoot("RightFoot"), rightLength, 1e-4f) << text;

    std::istringstream pose = After(text, "DemoHumanPose: set muscle ");
    int muscle = -1;
    float set = 0.0f, got = -9.0f, body[3] = {}, back[3] = {9.0f, 9.0f, 9.0f};
    std::string word1, word2, word3;
    pose >> muscle >> set >> word1 >> body[0] >> body[1] >> body[2] >> word2 >> word3 >> got >> word1 >> back[0] >> back[1] >> back[2];
    EXPECT_EQ(36, muscle) << text;  // Left Arm Down-Up
    EXPECT_EQ(1.0f, set);
    EXPECT_NEAR(1.0f, got, 0.01f) << text;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(demohumanpose::kBodyPosition[i], body[i]) << i;
        EXPECT_NEAR(body[i], back[i], 0.01f) << i << text;
    }
}
