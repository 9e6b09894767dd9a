// The controller-playable test game run as a user runs it: the demo written again by the tool with
// "--controller-playable", run headless by the real player with "-controller-playable". Its script
// creates an AnimatorControllerPlayable on the demo controller and an AnimationClipPlayable on its
// "Move" clip; the logged answers are checked against the controller the tool wrote, and the
// controller's stored bytes against an independent Python writer of the same controller. An
// Animator plays the same controller, and the StateMachineBehaviour on its states logs the states
// it enters and leaves.
#include "DemoController.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

std::string Output(const std::string& command)
{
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

TEST(ControllerPlayableGame, TheScriptReadsTheDemoControllerThroughItsPlayables)
{
    Scratch scratch("qorva_controller_playable_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--controller-playable")) << ReadText(scratch.root / "tool.out");

    // The stored controller is the independent writer's, byte for byte.
    const std::string check = Output(std::string(QORVA_PYTHON3) + " '" + QORVA_CONTROLLER_CHECK + "' '" + (game / "Demo_Data" / "level0").string() +
                                  "' " + std::to_string(democontroller::kControllerLocalID) + " " +
                                  std::to_string(democontroller::kIdleClipLocalID) + " " + std::to_string(democontroller::kMoveClipLocalID) + " " +
                                  std::to_string(democontroller::kLoggerLocalID));
    EXPECT_NE(check.find("controller bytes match"), std::string::npos) << check;

    const fs::path log = scratch.root / "player.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 90 '" +
                                (game / "Demo").string() + "' -batchmode -no-dialogs -frames 14 -controller-playable -logFile '" +
                                log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log);
    const std::string text = ReadText(log);
    const std::vector<std::string> expected = {
        "layers 1 'Base Layer'",
        "parameters 2",
        "parameter Speed Float 1 0 False",
        "parameter Go Trigger 0 0 False",
        "HasState Idle True",
        "Speed 2.5",
        "Nope 0",
        "clip DemoMove duration 1",
        "duration after set 1",
    };
    EXPECT_EQ(Lines(text, "DemoControllerPlayable: "), expected) << text;
    // The Animator's copy of the states' behaviour hears Idle entered, Move entered when the
    // transition at Idle's exit time starts, and Idle left when it completes, each once.
    const std::vector<std::string> states = {"enter Idle layer 0 animator True", "enter Move layer 0 animator True",
                                             "exit Idle layer 0 animator True"};
    EXPECT_EQ(Lines(text, "DemoControllerStateLogger: "), states) << text;
    // The cube the Animator moves: each frame's pose is the clip of its one state at that state's
    // time, or during the cross-fade the blend at the transition's progress (the model prints how
    // many frames of each kind it checked).
    const std::string poses = Output(std::string(QORVA_PYTHON3) + " '" + QORVA_CONTROLLER_POSE_MODEL + "' '" + log.string() + "'");
    EXPECT_NE(poses.find("poses match"), std::string::npos) << poses << text;
    std::printf("%s", poses.c_str());
    EXPECT_NE(text.find("Parameter 'Nope' does not exist."), std::string::npos) << text;
    EXPECT_NE(text.find("Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip"), std::string::npos)
        << text;
    // The missing parameter is reported once, before its line; the refused duration once, after the clip line.
    EXPECT_LT(text.find("Parameter 'Nope' does not exist."), text.find("DemoControllerPlayable: Nope 0"));
    EXPECT_GT(text.find("Cannot set duration on AnimationClipPlayable"), text.find("DemoControllerPlayable: clip DemoMove"));
}
