// The stacks test game run as a user runs it: the demo written again by the tool with
// "--physics-stacks-game", run headless by the real player once per scene at one fixed step a
// frame. The towers stand where they were placed and sleep; the chain of locked joints hit by a
// heavy block opens less than 1.5 cm, and less with more iterations; a knocked-down wall of 300
// boxes, balls and capsules falls asleep, every body of it and the ball, within 60 s of its
// energy falling below the sleep threshold (the 2,000-body wall is measured by
// bench_physics_towers: it costs a minute here).
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
class PhysicsStacksGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scratch = new Scratch("qorva_physics_stacks_game");
        built = testgame::MakeTestGame(*scratch, scratch->root / "game", "--physics-stacks-game") == 0;
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }
    // The game's log of one run with `options`, or empty (with the failure noted) when it failed.
    static std::string Run(const std::string& name, const std::string& options)
    {
        const fs::path log = scratch->root / (name + ".log");
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch->root / "home").string() + "' timeout 300 '" +
                                    (scratch->root / "game" / "Demo").string() + "' -batchmode -capture-framerate 50 " + options +
                                    " -logFile '" + log.string() + "' > '" + (scratch->root / (name + ".out")).string() + "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << ReadText(log) << ReadText(scratch->root / (name + ".out"));
        return status == 0 ? ReadText(log) : std::string();
    }
    void SetUp() override { ASSERT_TRUE(built) << ReadText(scratch->root / "tool.out"); }
    static Scratch* scratch;
    static bool built;
};

Scratch* PhysicsStacksGame::scratch = nullptr;
bool PhysicsStacksGame::built = false;

// The widest opening of the chain's joints over the run.
double WidestOpening(const std::string& text)
{
    std::smatch match;
    const std::regex widest("DemoPhysicsStacks: joints widest (\\S+)");
    EXPECT_TRUE(std::regex_search(text, match, widest)) << text;
    return match.empty() ? 1e9 : std::stod(match[1]);
}
}  // namespace

TEST_F(PhysicsStacksGame, TowersOfTenTwentyAndThirtyUnitBoxesStandWhereTheyWerePlacedAndSleep)
{
    const std::string text = Run("towers", "-stacks-scene towers");
    ASSERT_NE(text.find("DemoPhysicsStacks: scene towers iterations 6 1 sleep threshold 0.005"), std::string::npos) << text;
    const struct
    {
        int height;
        double bound;
    } kTowers[] = {{10, 0.01}, {20, 0.01}, {30, 0.05}};
    for (const auto& tower : kTowers)
    {
        std::smatch match;
        const std::regex line("DemoPhysicsStacks: tower " + std::to_string(tower.height) + " step 500 worst (\\S+) asleep (\\d+)");
        ASSERT_TRUE(std::regex_search(text, match, line)) << text;
        EXPECT_LT(std::stod(match[1]), tower.bound) << tower.height << " boxes: the box that moved most";
        EXPECT_EQ(std::stoi(match[2]), tower.height) << tower.height << " boxes: every box asleep";
    }
}

TEST_F(PhysicsStacksGame, LockedJointsHitByAHeavyBlockOpenNoMoreThanBeforeAndNoMoreWithMoreIterations)
{
    const double defaults = WidestOpening(Run("joints", "-stacks-scene joints"));
    const double more = WidestOpening(Run("joints-more", "-stacks-scene joints -stacks-iterations 24"));
    // The kit once opened 0.087 m at the default settings, and 0.076 m at 24 iterations, before the
    // gaps the step's motion opens were closed after it.
    EXPECT_LT(defaults, 0.015) << "at the default settings";
    EXPECT_LT(more, 0.001) << "at 24 iterations";
    EXPECT_LE(more, defaults) << "24 iterations against the default 6";
}

// A wall knocked down by the ball falls asleep within a minute (3,000 steps) of the energy per unit
// mass of pile and ball falling below the sleep threshold: 300 bodies, and the 2,000 of the default
// wall, where bodies wedged against steep side contacts kept creeping and slipping and one island
// of about 1,950 bodies never slept. The large heap takes about a minute of the player's time, so
// the sanitizer trees (several times slower) run the small one only.
TEST_F(PhysicsStacksGame, AKnockedDownPileFallsAsleepWithinAMinuteOfItsEnergyFallingBelowTheThreshold)
{
    const struct
    {
        const char* wall;
        int bodies;
        bool large;
    } kPiles[] = {{"10 15", 300, false}, {"40 25", 2000, true}};
    for (const auto& pile : kPiles)
    {
        SCOPED_TRACE(::testing::Message() << pile.bodies << " bodies");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        if (pile.large)
            continue;
#endif
        const std::string text = Run("pile-" + std::to_string(pile.bodies), std::string("-stacks-scene pile -stacks-wall ") + pile.wall);
        ASSERT_NE(text.find("DemoPhysicsStacks: pile of " + std::to_string(pile.bodies) + " bodies and the ball"), std::string::npos) << text;
        std::smatch match;
        const std::regex done("DemoPhysicsStacks: pile done at step (\\d+) below threshold from (-?\\d+) all asleep from (-?\\d+) awake (\\d+)");
        ASSERT_TRUE(std::regex_search(text, match, done)) << text;
        const int below = std::stoi(match[2]), asleep = std::stoi(match[3]);
        ASSERT_GT(below, 0) << "the energy of the pile and the ball fell below the threshold";
        EXPECT_EQ(std::stoi(match[4]), 0) << "bodies awake at the end";
        ASSERT_GE(asleep, below) << "every body asleep";
        EXPECT_LE(asleep - below, 3000) << "steps of 0.02 s from the energy below the threshold to every body asleep";
        // It was knocked down first: bodies were awake and moving fast early on.
        const std::regex early("DemoPhysicsStacks: pile step 100 awake (\\d+) energy (\\S+)");
        ASSERT_TRUE(std::regex_search(text, match, early)) << text;
        EXPECT_GT(std::stoi(match[1]), pile.bodies * 5 / 6);
        EXPECT_GT(std::stod(match[2]), 0.5);
        EXPECT_EQ(text.find("pile through the floor"), std::string::npos) << text;
    }
}
