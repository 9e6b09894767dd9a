// The physics test game run as a user runs it: the demo written again by the tool with "--physics"
// (a static ground box under the drawn ground, a Rigidbody cube dropped from 3 m whose probe logs its
// height at every fixed step, its landing and a ray cast onto the ground; a trigger volume that logs
// a ball pushed through it by a ConstantForce), run headless by the real player, its log and its
// picture checked (the cloth flag among them).

#include "TestGameSupport.h"

#include "Foundation/Tests/TestRegex.h"
#include "Tests/DemoCharacterChecks.h"
#include "Tests/DemoClothChecks.h"
#include "Tests/DemoPhysicsSettingsChecks.h"
#include "Tests/DemoVehicleChecks.h"
#include "PhysicsDemo.h"
#include "Tests/DemoPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// A quarter of the demo's window: the checks below look at patches around projected points.
const int kWidth = 320, kHeight = 240, kFrames = 120;
const int kPatch = 4;  // half the side of the patch compared around a point

// The player run headless (no display) with the demo's fixed-rate clock: its last frame is shot.
int RunHeadless(const Scratch& scratch, const fs::path& player, const fs::path& shot, const fs::path& log)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                player.string() + "' -screen-width " + std::to_string(kWidth) + " -screen-height " +
                                std::to_string(kHeight) + " -frames " + std::to_string(kFrames) + " -screenshot '" + shot.string() +
                                "' -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    return std::system(command.c_str());
}

// Where the main camera (at (0, 3, -6), 20 degrees down, 60 degrees vertical field) shows a point.
void Project(const float p[3], int& column, int& row)
{
    const double pitch = 20.0 * M_PI / 180.0, halfFov = std::tan(30.0 * M_PI / 180.0);
    const double x = p[0], y = p[1] - 3.0, z = p[2] + 6.0;
    const double viewY = y * std::cos(pitch) + z * std::sin(pitch);
    const double viewZ = -y * std::sin(pitch) + z * std::cos(pitch);
    column = static_cast<int>((1.0 + x / (viewZ * halfFov * kWidth / kHeight)) * 0.5 * kWidth);
    row = static_cast<int>((1.0 - viewY / (viewZ * halfFov)) * 0.5 * kHeight);
}

// The pendulum's log: the ball's place at every fixed step. Its period, from the times it crosses
// the vertical under the pivot (found between steps by linear interpolation), against the period of
// a simple pendulum released at the angle, 2 pi sqrt(L / g) (1 + a^2 / 16); its length held.
void CheckPendulum(const std::string& text)
{
    const std::regex line("DemoPhysicsProbe: pendulum step (\\d+) position (\\S+) (\\S+) (\\S+)");
    std::vector<double> crossings;
    double lastX = 0, lastT = 0;
    int steps = 0;
    double longest = 0, shortest = 1e9, zOff = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        const int step = std::stoi((*it)[1]);
        ASSERT_EQ(step, steps + 1) << "one line per fixed step";
        steps = step;
        const double x = std::stod((*it)[2]) - kPhysicsPendulumPivot[0];
        const double y = std::stod((*it)[3]) - kPhysicsPendulumPivot[1];
        zOff = std::max(zOff, std::fabs(std::stod((*it)[4]) - kPhysicsPendulumPivot[2]));
        const double length = std::sqrt(x * x + y * y);
        longest = std::max(longest, length);
        shortest = std::min(shortest, length);
        // Step k logs the pose after k - 1 steps of 0.02 s.
        const double t = 0.02 * (step - 1);
        if (step > 1 && (lastX > 0) != (x > 0))
            crossings.push_back(lastT + (t - lastT) * lastX / (lastX - x));
        lastX = x;
        lastT = t;
    }
    ASSERT_GE(crossings.size(), 3u) << "at least one full swing: " << steps << " steps";
    const double expected = 2.0 * M_PI * std::sqrt(kPhysicsPendulumLength / 9.81) *
                            (1.0 + std::pow(kPhysicsPendulumAngle * M_PI / 180.0, 2) / 16.0);
    // A full period lies between every other crossing.
    for (size_t i = 0; i + 2 < crossings.size(); ++i)
        EXPECT_NEAR(crossings[i + 2] - crossings[i], expected, 0.02 * expected) << "period from crossing " << i;
    // Released at rest, it first reaches the vertical a quarter period later.
    EXPECT_NEAR(crossings[0], expected / 4.0, 0.02 * expected);
    EXPECT_NEAR(longest, kPhysicsPendulumLength, 0.01 * kPhysicsPendulumLength) << "the hinge holds the length";
    EXPECT_NEAR(shortest, kPhysicsPendulumLength, 0.01 * kPhysicsPendulumLength);
    EXPECT_LT(zOff, 1e-3) << "it swings in the plane across its axis";
}

bool Differs(const demopictures::Picture& a, const demopictures::Picture& b, int x, int y)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(static_cast<int>(a.At(x, y)[c]) - static_cast<int>(b.At(x, y)[c])) > 2)
            return true;
    return false;
}
}  // namespace

TEST(PhysicsGame, TheCubeFallsByTheDiscreteFormulaThenRestsAsleepOnTheGround)
{
    Scratch scratch("qorva_physics_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--physics")) << ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "physics.png", log = scratch.root / "physics.log";
    ASSERT_EQ(0, RunHeadless(scratch, game / "Demo", shot, log)) << ReadText(log) << ReadText(scratch.root / "player.out");

    const std::string text = ReadText(log);
    democharacter::CheckWalkUpTheStep(text);
    democharacter::CheckControllersAndTriggers(text, kFrames);
    demovehicle::CheckCarAtRest(text);
    democloth::CheckFlagInTheWind(text);
    demophysicssettings::CheckSettings(text);
    const std::regex line("DemoPhysicsProbe: step (\\d+) height (\\S+) (asleep|awake)");
    int steps = 0, firstAsleep = 0, fallingChecked = 0;
    double lastHeight = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        const int step = std::stoi((*it)[1]);
        const double height = std::stod((*it)[2]);
        const bool asleep = (*it)[3] == "asleep";
        ASSERT_EQ(step, steps + 1) << "one line per fixed step";
        steps = step;
        lastHeight = height;
        // Step k logs the pose after k - 1 simulated steps of 0.02 s.
        const double formula = 3.0 - 9.81 * 0.02 * 0.02 * (step - 1) * step / 2.0;
        if (formula > 0.6)
        {
            EXPECT_NEAR(height, formula, 1e-5) << "step " << step;
            ++fallingChecked;
        }
        if (asleep && firstAsleep == 0)
            firstAsleep = step;
        if (firstAsleep != 0)
        {
            EXPECT_TRUE(asleep) << "step " << step << ": a resting cube stays asleep";
            EXPECT_NEAR(height, 0.5, 0.01) << "step " << step;
        }
    }
    EXPECT_GE(fallingChecked, 30) << "the fall until contact";
    EXPECT_GT(steps, 150) << text;
    EXPECT_GT(firstAsleep, 0) << "the cube went to sleep";
    EXPECT_NEAR(lastHeight, 0.5, 0.01);

    // The cube's script: a ray cast down from (0, 10, 0) at its start meets the ground's top ten below.
    std::smatch match;
    const std::regex ray("DemoPhysicsProbe: raycast (.+) distance (\\S+)");
    ASSERT_TRUE(std::regex_search(text, match, ray)) << text;
    EXPECT_EQ(match[1].str(), "Physics Ground");
    EXPECT_NEAR(std::stod(match[2].str()), 10.0, 1e-4);
    // It lands once, on the ground, touching it at its top (y 0) within the contact offset (0.01).
    const std::regex landing("DemoPhysicsProbe: OnCollisionEnter (.+) contacts (\\d+) point (\\S+) (\\S+) (\\S+)");
    int landings = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), landing), end; it != end; ++it)
    {
        ++landings;
        EXPECT_EQ((*it)[1].str(), "Physics Ground");
        EXPECT_GE(std::stoi((*it)[2]), 1);
        EXPECT_NEAR(std::stod((*it)[4]), 0.0, 0.01) << "the ground's top";
        EXPECT_NEAR(std::stod((*it)[3]), kPhysicsCubeRest[0], 0.5 + 1e-3) << "under the cube";
        EXPECT_NEAR(std::stod((*it)[5]), kPhysicsCubeRest[2], 0.5 + 1e-3) << "under the cube";
    }
    EXPECT_EQ(landings, 1) << text;
    // The trigger volume hears the ball that its constant force pushes through it enter, then leave,
    // once each, in that order.
    const std::regex trigger("DemoPhysicsProbe: (OnTriggerEnter|OnTriggerExit) (.+) at step (\\d+)");
    std::vector<std::string> heard;
    std::vector<int> frames;
    for (std::sregex_iterator it(text.begin(), text.end(), trigger), end; it != end; ++it)
    {
        heard.push_back((*it)[1].str() + " " + (*it)[2].str());
        frames.push_back(std::stoi((*it)[3]));
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"OnTriggerEnter Physics Ball", "OnTriggerExit Physics Ball"})) << text;
    if (frames.size() == 2)
    {
        EXPECT_LT(frames[0], frames[1]);
    }

    // The pendulum swings with the period of its length.
    CheckPendulum(text);
    // The weight's joint (breaking at 5 N) gives in the first step under its 9.81 N: the weight's
    // script hears it once, with the force the joint last held.
    const std::regex broke("DemoPhysicsProbe: OnJointBreak (.+) force (\\S+) at step (\\d+)");
    int breaks = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), broke), end; it != end; ++it)
    {
        ++breaks;
        EXPECT_EQ((*it)[1].str(), "Physics Breaker");
        EXPECT_GT(std::stod((*it)[2]), kPhysicsBreakerForce);
        EXPECT_NEAR(std::stod((*it)[2]), 9.81, 0.05 * 9.81) << "about the weight's own";
        EXPECT_LE(std::stoi((*it)[3]), 1) << "the first step";
    }
    EXPECT_EQ(breaks, 1) << text;

    // The cube dropped on the mesh-collider plate comes to rest on its top (plate height + 0.5); at
    // the impact (about 6 m/s, 0.12 m a step) it dips in by less than one step's travel.
    const std::regex plate("DemoPhysicsProbe: plate cube step (\\d+) height (\\S+)");
    int plateSteps = 0;
    double plateLowest = 10, plateLast = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), plate), end; it != end; ++it)
    {
        ++plateSteps;
        plateLast = std::stod((*it)[2]);
        plateLowest = std::min(plateLowest, plateLast);
    }
    EXPECT_GT(plateSteps, 150);
    EXPECT_NEAR(plateLast, kPhysicsPlateCentre[1] + 0.5, 0.01) << "resting on the plate";
    EXPECT_GT(plateLowest, kPhysicsPlateCentre[1] + 0.5 - 0.12) << "never through it";

    // The same frame of the plain demo: the two pictures differ where the cube rests, not where it started.
    const fs::path plainShot = scratch.root / "plain.png", plainLog = scratch.root / "plain.log";
    ASSERT_EQ(0, RunHeadless(scratch, fs::path(QORVA_DEMO_FOLDER) / "Demo", plainShot, plainLog)) << ReadText(plainLog);
    demopictures::Picture physics, plain;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), physics));
    ASSERT_TRUE(demopictures::ReadPng(plainShot.string(), plain));
    ASSERT_EQ(physics.width, kWidth);
    ASSERT_EQ(plain.height, kHeight);
    int restX, restY, startX, startY;
    Project(kPhysicsCubeRest, restX, restY);
    Project(kPhysicsCubeStart, startX, startY);
    int restDiffering = 0, startDiffering = 0;
    for (int dy = -kPatch; dy <= kPatch; ++dy)
        for (int dx = -kPatch; dx <= kPatch; ++dx)
        {
            restDiffering += Differs(physics, plain, restX + dx, restY + dy);
            startDiffering += Differs(physics, plain, startX + dx, startY + dy);
        }
    EXPECT_GT(restDiffering, (2 * kPatch + 1) * (2 * kPatch + 1) * 3 / 4) << "the cube is drawn resting on the ground at (" << restX << ", " << restY << ")";
    EXPECT_EQ(startDiffering, 0) << "nothing is left where it started (" << startX << ", " << startY << ")";
    // The cloth flag is drawn where it hangs.
    int flagX, flagY, flagDiffering = 0;
    democloth::FlagCentreOnScreen(Project, flagX, flagY);
    for (int dy = -kPatch; dy <= kPatch; ++dy)
        for (int dx = -kPatch; dx <= kPatch; ++dx)
            flagDiffering += Differs(physics, plain, flagX + dx, flagY + dy);
    EXPECT_GT(flagDiffering, (2 * kPatch + 1) * (2 * kPatch + 1) * 3 / 4) << "the flag is drawn at (" << flagX << ", " << flagY << ")";
}
