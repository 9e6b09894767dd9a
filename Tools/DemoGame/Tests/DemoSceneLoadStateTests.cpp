// The scene-load state game run as a user runs it: the first scene's script changes the physics
// settings and the quality level (and the texture limits the level gives, behind its back; a
// negative pixel light count reads back as set), then
// loads the second scene, whose script logs the settings, what a new body and collider take from
// them, the texture limits, and after five fixed steps a falling body's velocity and whether a ray
// hits a trigger. The same logging scene started fresh, its managers storing the changed settings,
// must log exactly the same: the load's clean-up leaves the managers and what they push out as a
// start from that data does. Both logs are also checked against the values the script set.
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const char kPrefix[] = "DemoSceneLoadState: ";

// The game's lines, without the prefix, in order.
std::vector<std::string> StateLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kPrefix, 0) == 0)
            lines.push_back(line.substr(sizeof(kPrefix) - 1));
    return lines;
}

std::vector<std::string> RunGame(const Scratch& scratch, const char* name, const char* options)
{
    const fs::path game = scratch.root / name;
    EXPECT_EQ(0, testgame::MakeTestGame(scratch, game, options)) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / (std::string(name) + ".log");
    const fs::path out = scratch.root / (std::string(name) + ".out");
    // A home of its own: the quality level the first game's script chose is kept in its
    // preferences, which the fresh start must not read.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / name / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -batchmode -logFile '" + log.string() + "' > '" + out.string() + "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(out);
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    return StateLines(text);
}
}  // namespace

TEST(SceneLoadStateGame, AfterASceneLoadPhysicsAndQualityAreAsAFreshStartOfTheirData)
{
    Scratch scratch("qorva_scene_load_state");
    std::vector<std::string> loaded = RunGame(scratch, "loaded", "--scene-load-state");
    const std::vector<std::string> fresh = RunGame(scratch, "fresh", "--scene-load-state-fresh");
    ASSERT_GE(loaded.size(), 2u);
    // A negative pixel light count reads back as set, through both properties.
    EXPECT_EQ(loaded[0], "pixel lights set to -3 read -3 -3");
    EXPECT_EQ(loaded[1], "loading the second scene");
    loaded.erase(loaded.begin(), loaded.begin() + 2);

    // What the first scene's script set (and the limits the quality level, not the script's later
    // texture calls, give); a body falls by the changed gravity: after five steps of 0.02 s at
    // least four steps' worth of it.
    const std::vector<std::string> expected = {
        "physics gravity 1.5 -4 0.25 bounce 3.5 sleep 0.02 contact offset 0.03 iterations 9 velocity iterations 3 queries hit triggers False ignore 3 5 True",
        "quality level 2 Simple pixel lights 3 shadow distance 33.5 cascades 4 resolution 2 vsync 2 anti-aliasing 4 lod bias 0.55 maximum lod 1 "
        "texture limit 1 anisotropic 2 raycast budget 128",
        "textures limit 1 anisotropic 2",
        "new body sleep 0.02 iterations 9 velocity iterations 3 contact offset 0.03",
    };
    ASSERT_EQ(loaded.size(), expected.size() + 1) << ::testing::PrintToString(loaded);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(loaded[i], expected[i]);
    const std::string& motion = loaded.back();
    EXPECT_EQ(motion.rfind("after 5 fixed steps of 0.02 velocity ", 0), 0u) << motion;
    EXPECT_NE(motion.find(" ray hits the trigger False"), std::string::npos) << motion;
    std::istringstream velocity(motion.substr(motion.find("velocity ") + 9));
    float v[3] = {};
    velocity >> v[0] >> v[1] >> v[2];
    const float gravity[3] = {1.5f, -4.0f, 0.25f};
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_GE(v[axis] / gravity[axis], 4 * 0.02f * 0.999f) << motion;
        EXPECT_LE(v[axis] / gravity[axis], 5 * 0.02f * 1.001f) << motion;
    }

    EXPECT_EQ(loaded, fresh);
}
