// The 2D physics test game run as a user runs it: the demo written again by the tool with
// "--physics2d", run headless by the real player with the demo's fixed-rate clock; the box's probe
// logs its pose at every fixed step and the trigger and collision it enters. The reference program
// builds the same world on Box2D directly: every logged pose must match it within 1e-5 and every
// message must come at the same step with the same normal and relative velocity.
// The same run holds the joints, the effectors, the query row, the balls at the edges' tips and the
// motor hinges, each checked against the reference programs and the values worked out here.

#include "TestGameSupport.h"

#include "DemoQueries2DScene.h"
#include "Physics2DDemoScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kFrames = 120;

// The probe's lines: poses by step, and the messages as (step, kind, rest of the line).
struct ProbeLog
{
    std::map<int, std::vector<double> > poses;
    std::vector<std::string> messages;
};

ProbeLog Parse(const std::string& text)
{
    ProbeLog log;
    const std::regex pose("DemoPhysics2DProbe: step (\\d+) pose (\\S+) (\\S+) (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), pose), end; it != end; ++it)
        log.poses[std::stoi((*it)[1])] = {std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
    const std::regex message("DemoPhysics2DProbe: step (\\d+) (trigger|collision) ([^\\n]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), message), end; it != end; ++it)
        log.messages.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    return log;
}

// Two message lines agree when their words agree, numbers within 1e-5.
bool SameMessage(const std::string& a, const std::string& b)
{
    std::istringstream sa(a), sb(b);
    std::string wa, wb;
    while (true)
    {
        const bool ga = static_cast<bool>(sa >> wa), gb = static_cast<bool>(sb >> wb);
        if (ga != gb)
            return false;
        if (!ga)
            return true;
        char* endA = nullptr;
        char* endB = nullptr;
        const double na = std::strtod(wa.c_str(), &endA), nb = std::strtod(wb.c_str(), &endB);
        const bool numbers = *endA == 0 && *endB == 0 && !wa.empty() && !wb.empty();
        if (numbers ? std::fabs(na - nb) > 1e-5 : wa != wb)
            return false;
    }
}

// One run of the game by the real player and one of the reference program for as many steps,
// shared by the tests (the scratch folder goes when the program ends).
struct GameRun
{
    std::string player;
    std::string reference;
    std::string twoSided;  // the reference with two-sided edge shapes for the ledges
    int steps = 0;
    std::string failure;
};

const GameRun& RunGame()
{
    static Scratch scratch("qorva_physics2d_game");
    static GameRun run;
    static bool done = false;
    if (done)
        return run;
    done = true;
    const fs::path game = scratch.root / "game";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' --physics2d > '" +
                             (scratch.root / "tool.out").string() + "' 2>&1";
    if (std::system(tool.c_str()) != 0)
    {
        run.failure = "tool: " + ReadText(scratch.root / "tool.out");
        return run;
    }
    const fs::path shot = scratch.root / "physics2d.png", log = scratch.root / "physics2d.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -screen-width 320 -screen-height 240 -frames " + std::to_string(kFrames) +
                                " -screenshot '" + shot.string() + "' -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    if (std::system(command.c_str()) != 0)
    {
        run.failure = "player: " + ReadText(log) + ReadText(scratch.root / "player.out");
        return run;
    }
    run.player = ReadText(log);
    const ProbeLog player = Parse(run.player);
    if (player.poses.empty())
    {
        run.failure = "no pose lines: " + run.player;
        return run;
    }
    run.steps = player.poses.rbegin()->first;
    const fs::path referenceOut = scratch.root / "reference.txt";
    const std::string reference = std::string(QORVA_PHYSICS2D_REFERENCE) + " " + std::to_string(run.steps) + " > '" + referenceOut.string() + "'";
    if (std::system(reference.c_str()) != 0)
        run.failure = "reference program failed";
    run.reference = ReadText(referenceOut);
    const fs::path twoSidedOut = scratch.root / "reference-two-sided.txt";
    if (std::system((std::string(QORVA_PHYSICS2D_REFERENCE) + " " + std::to_string(run.steps) + " two-sided > '" + twoSidedOut.string() + "'").c_str()) != 0)
        run.failure = "reference program failed (two-sided)";
    run.twoSided = ReadText(twoSidedOut);
    return run;
}

// Two angles (radians) apart by less than `tolerance`, whole turns aside: a transform's rotation
// answers within one turn where Box2D's body angle counts every turn.
bool SameAngle(double a, double b, double tolerance) { return std::fabs(std::remainder(a - b, 2.0 * M_PI)) <= tolerance; }

// The first step at which two logs of one body disagree (numbers within `tolerance`, the value at
// `angleIndex` as an angle; a step or a value missing from `b` disagrees), or 0 when none does.
int FirstDifference(const std::map<int, std::vector<double> >& a, const std::map<int, std::vector<double> >& b, double tolerance, size_t angleIndex)
{
    for (const auto& [step, value] : a)
    {
        const auto other = b.find(step);
        if (other == b.end() || other->second.size() != value.size())
            return step;
        for (size_t i = 0; i < value.size(); ++i)
            if (i == angleIndex ? !SameAngle(value[i], other->second[i], tolerance) : !(std::fabs(value[i] - other->second[i]) <= tolerance))
                return step;
    }
    return 0;
}

// A body's values at a step, for a failure's message.
std::string Values(const std::map<int, std::vector<double> >& log, int step)
{
    const auto it = log.find(step);
    if (it == log.end())
        return "(no line)";
    std::ostringstream out;
    out.precision(9);
    for (double v : it->second)
        out << v << " ";
    return it->second.empty() ? "(gone)" : out.str();
}

// The tips script's lines: each ball's pose and velocity by step (x, y, angle, vx, vy).
std::map<std::string, std::map<int, std::vector<double> > > ParseTips(const std::string& text)
{
    std::map<std::string, std::map<int, std::vector<double> > > balls;
    const std::regex line("DemoPhysics2DTips: step (\\d+) (.+) pose (\\S+) (\\S+) (\\S+) velocity (\\S+) (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        balls[(*it)[2].str()][std::stoi((*it)[1])] = {std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5]), std::stod((*it)[6]),
                                                       std::stod((*it)[7])};
    return balls;
}

// The hinges script's lines: each hinge's readings by step (torque, motor torque, body angle; none
// once the hinge is gone), and the breaks as "step name class".
struct HingeLog
{
    std::map<std::string, std::map<int, std::vector<double> > > readings;
    std::vector<std::string> breaks;
};

HingeLog ParseHinges(const std::string& text)
{
    HingeLog log;
    const std::regex reading("DemoPhysics2DHinges: step (\\d+) (.+) torque (\\S+) motor (\\S+) angle (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), reading), end; it != end; ++it)
        log.readings[(*it)[2].str()][std::stoi((*it)[1])] = {std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5])};
    const std::regex gone("DemoPhysics2DHinges: step (\\d+) (.+) gone");
    for (std::sregex_iterator it(text.begin(), text.end(), gone), end; it != end; ++it)
        log.readings[(*it)[2].str()][std::stoi((*it)[1])] = {};
    const std::regex broke("DemoPhysics2DHinges: step (\\d+) (.+) OnJointBreak2D (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), broke), end; it != end; ++it)
        log.breaks.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    return log;
}

// Box2D's own total torque of each hinge by step, which only the reference prints.
std::map<std::string, std::map<int, double> > ParseBox2DTotals(const std::string& text)
{
    std::map<std::string, std::map<int, double> > totals;
    const std::regex line("Box2DHinges: step (\\d+) (.+) total (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        totals[(*it)[2].str()][std::stoi((*it)[1])] = std::stod((*it)[3]);
    return totals;
}
}  // namespace

TEST(Physics2DGame, TheBoxFallsThroughTheTriggerOntoTheEdgeAsBox2DDrivenDirectly)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const std::string& text = run.player;
    const ProbeLog player = Parse(text);
    ASSERT_GT(player.poses.size(), 100u) << text;
    const int steps = player.poses.rbegin()->first;
    ASSERT_EQ((int)player.poses.size(), steps) << "one pose line per fixed step";
    const ProbeLog expected = Parse(run.reference);
    ASSERT_EQ(expected.poses.size(), player.poses.size());
    for (const auto& [step, pose] : player.poses)
    {
        const std::vector<double>& want = expected.poses.at(step);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pose[i], want[i], 1e-5) << "step " << step << " component " << i;
    }
    // The box passed the trigger and landed: a trigger enter, then the collisions with the edge (the
    // tilted box lands on a corner, bounces, and lands again).
    ASSERT_GE(expected.messages.size(), 2u) << run.reference;
    ASSERT_EQ(player.messages.size(), expected.messages.size()) << text;
    for (size_t i = 0; i < player.messages.size(); ++i)
        EXPECT_TRUE(SameMessage(player.messages[i], expected.messages[i])) << player.messages[i] << "\n" << expected.messages[i];
    EXPECT_NE(player.messages[0].find(std::string("trigger ") + demophysics2d::kTriggerName), std::string::npos);
    EXPECT_NE(player.messages[1].find(std::string("collision ") + demophysics2d::kEdgeName + " normal"), std::string::npos);
    EXPECT_NEAR(player.poses.rbegin()->second[1], 0.5, 0.02) << "the box rests on the edge";
}

// The joints' lines: each body's angle by step, and the breaks as "step name".
struct JointLog
{
    std::map<std::string, std::map<int, double> > angles;
    std::vector<std::string> breaks;
};

JointLog ParseJoints(const std::string& text)
{
    JointLog log;
    const std::regex angle("DemoPhysics2DJoints: step (\\d+) (.+) angle (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), angle), end; it != end; ++it)
        log.angles[(*it)[2].str()][std::stoi((*it)[1])] = std::stod((*it)[3]);
    const std::regex broke("DemoPhysics2DJoints: step (\\d+) (.+) OnJointBreak2D (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), broke), end; it != end; ++it)
        log.breaks.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    return log;
}

TEST(Physics2DGame, ThePendulumSwingsAndTheWeldBreaksAsBox2DDrivenDirectly)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const JointLog player = ParseJoints(run.player), expected = ParseJoints(run.reference);
    for (const char* name : {demophysics2d::kBobName, demophysics2d::kWeldedName})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(player.angles.count(name), 1u) << run.player;
        const std::map<int, double>& got = player.angles.at(name);
        const std::map<int, double>& want = expected.angles.at(name);
        ASSERT_EQ((int)got.size(), run.steps) << "one angle line per fixed step";
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [step, value] : got)
            EXPECT_NEAR(value, want.at(step), 1e-4) << "step " << step;
    }
    // The pendulum swung through the bottom to the other side.
    double lowest = 1.0;
    for (const auto& [step, value] : player.angles.at(demophysics2d::kBobName))
        lowest = std::min(lowest, value);
    EXPECT_LT(lowest, -0.4) << "swung to about -30 degrees";
    // The hammer broke the weld at the reference's step, and the probe was told which joint it was.
    ASSERT_EQ(expected.breaks.size(), 1u) << run.reference;
    ASSERT_EQ(player.breaks, expected.breaks) << run.player;
}

// The effectors' lines: one value per step for each box.
std::map<int, double> EffectorValues(const std::string& text, const std::string& name, const std::string& kind)
{
    std::map<int, double> values;
    const std::regex line("DemoPhysics2DEffectors: step (\\d+) " + name + " " + kind + " (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        values[std::stoi((*it)[1])] = std::stod((*it)[2]);
    return values;
}

TEST(Physics2DGame, TheBeltThePlatformAndThePoolMoveTheirBoxesAsTheyShould)
{
    using namespace demophysics2d;
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    ASSERT_GT(run.steps, 150);
    // The belt: from the first step on it the box moves at the belt's speed.
    const std::map<int, double> speed = EffectorValues(run.player, kBeltBoxName, "speed");
    ASSERT_EQ((int)speed.size(), run.steps - 1) << run.player;
    for (const auto& [step, value] : speed)
        if (step > 3)
        {
            EXPECT_NEAR(value, kBeltSpeed, 0.01) << "step " << step;
        }
    // The platform: the updraft throws the box up through it from below, and it comes to rest on
    // top (its bottom on the top face, the two collision skins apart).
    const std::map<int, double> height = EffectorValues(run.player, kJumperName, "height");
    ASSERT_EQ((int)height.size(), run.steps);
    const float top = kPlatformCentre[1] + 0.5f * kPlatformSize[1];
    double highest = -1e9;
    int passedAt = 0;
    for (const auto& [step, value] : height)
    {
        highest = std::max(highest, value);
        if (passedAt == 0 && value - 0.5 > top)
            passedAt = step;
    }
    EXPECT_LT(height.begin()->second, kPlatformCentre[1]) << "starts below the platform";
    EXPECT_GT(passedAt, 0) << "passed through from below";
    EXPECT_GT(highest, top + 1.5) << "well above it";
    EXPECT_NEAR(height.rbegin()->second, top + 0.5 + 0.015, 0.01) << "rests on top";
    // The pool: a unit box of mass 1 in a fluid of density 2 floats with half of it under.
    const std::map<int, double> depth = EffectorValues(run.player, kFloaterName, "depth");
    ASSERT_EQ((int)depth.size(), run.steps);
    const double archimedes = 1.0 / kPoolDensity;
    int checked = 0;
    for (auto it = depth.rbegin(); it != depth.rend() && checked < 10; ++it, ++checked)
        EXPECT_NEAR(it->second, archimedes, 0.02 * archimedes) << "step " << it->first;
}

// The query script's lines ("DemoQueries2D: <query> <answer>") in the order logged.
std::vector<std::string> QueryLines(const std::string& text)
{
    std::vector<std::string> lines;
    const std::regex line("DemoQueries2D: ([^\\n]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        lines.push_back((*it)[1].str());
    return lines;
}

// Two query answers agree when their words agree, numbers within `tolerance` (1e-4 for rays and
// overlaps: the row lies up to 20 units out, where a float's step is 2e-6).
bool SameAnswer(const std::string& a, const std::string& b, double tolerance)
{
    std::istringstream sa(a), sb(b);
    std::string wa, wb;
    while (true)
    {
        const bool ga = static_cast<bool>(sa >> wa), gb = static_cast<bool>(sb >> wb);
        if (ga != gb)
            return false;
        if (!ga)
            return true;
        char* endA = nullptr;
        char* endB = nullptr;
        const double na = std::strtod(wa.c_str(), &endA), nb = std::strtod(wb.c_str(), &endB);
        const bool numbers = *endA == 0 && *endB == 0 && !wa.empty() && !wb.empty();
        if (numbers ? std::fabs(na - nb) > tolerance : wa != wb)
            return false;
    }
}

// The query script casts rays, lines, circles, boxes and 3D rays and tests overlaps through Physics2D in the same
// player run; each answer equals the one Box2D driven directly gives for the same row of shapes.
TEST(Physics2DGame, TheQueryScriptsRaysAndOverlapsAnswerAsBox2DDrivenDirectly)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    static Scratch scratch("qorva_queries2d_reference");
    const fs::path out = scratch.root / "queries.txt";
    ASSERT_EQ(std::system((std::string(QORVA_QUERIES2D_REFERENCE) + " > '" + out.string() + "'").c_str()), 0);
    std::vector<std::string> player = QueryLines(run.player);
    const std::vector<std::string> expected = QueryLines(ReadText(out));
    ASSERT_FALSE(player.empty()) << run.player;
    // The settings line comes last: velocityIterations 8, set to 0 it reads 1, set back it reads 8;
    // gravity as a new project has it.
    EXPECT_EQ(player.back(), "settings 8 1 8 0 -9.81");
    player.pop_back();
    ASSERT_EQ(player.size(), expected.size()) << run.player;
    for (size_t i = 0; i < player.size(); ++i)
    {
        // A shape cast's normal in the reference is the direction between Box2D's closest points at
        // the pose of impact, which its distance solver finds to within 1e-3.
        const bool cast = player[i].find("cast") != std::string::npos && player[i].rfind("ray", 0) != 0 && player[i].rfind("line", 0) != 0;
        EXPECT_TRUE(SameAnswer(player[i], expected[i], cast ? 1e-3 : 1e-4)) << "player:    " << player[i] << "\nreference: " << expected[i];
    }
    // What the row is built to show, read from the reference's own answers.
    const auto starts = [&](const char* query, const char* answer) {
        for (const std::string& line : expected)
            if (line.rfind(std::string(query) + " ", 0) == 0)
                return line.substr(std::strlen(query) + 1).rfind(answer, 0) == 0;
        return false;
    };
    EXPECT_TRUE(starts("raycastall", "4 Query_Circle")) << "four colliders along the row, nearest first";
    EXPECT_TRUE(starts("raycastnonalloc", "2 Query_Circle")) << "an array of two holds two";
    EXPECT_TRUE(starts("raycastmiss", "0 none")) << "an empty array, not null";
    EXPECT_TRUE(starts("linecast", "Query_Trigger")) << "triggers hit by default";
    EXPECT_TRUE(starts("linecastnotriggers", "Query_Tilted_Box"));
    EXPECT_TRUE(starts("overlapcirclewide", "3 Query_Tilted_Box Query_Circle Query_Box")) << "by depth: -1, 0, 2";
    EXPECT_TRUE(starts("overlappoint", "Query_Box null"));
    EXPECT_TRUE(starts("rayintersection", "Query_Box 3 20 0 0 12 12")) << "the plane z = 2 met 12 units along";
    EXPECT_TRUE(starts("circlecast", "Query_Circle")) << "the circle cast meets the row's first collider";
    EXPECT_TRUE(starts("boxcastall", "4 Query_Circle")) << "the box sweeps through all four, the trigger too";
    EXPECT_TRUE(starts("circlecastnonalloc", "1 Query_Tilted_Box")) << "one hit in an array of two";
    EXPECT_TRUE(starts("collidercast", "3 Query_Box")) << "the circle's own cast skips the circle";
    for (const std::string& line : expected)
        if (line.rfind("collidercast ", 0) == 0)
        {
            EXPECT_NE(line.find(" siblings 0"), std::string::npos) << "siblings on the ground body are all skipped";
        }
}

// The scripted body's lines ("DemoQueries2DBody: ..."): its script drives the body through
// Rigidbody2D (mass, clamps, constraints, modes, sleep, pose, points, forces) and a PhysicsMaterial2D
// in the same player run; every answer, and the motion the forces give over the first steps, equals
// Box2D's for the same body driven directly.
TEST(Physics2DGame, TheBodyScriptDrivesRigidbody2DAsBox2DDrivenDirectly)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    static Scratch scratch("qorva_body2d_reference");
    const fs::path out = scratch.root / "body.txt";
    ASSERT_EQ(std::system((std::string(QORVA_QUERIES2D_REFERENCE) + " > '" + out.string() + "'").c_str()), 0);
    const auto bodyLines = [](const std::string& text) {
        std::vector<std::string> lines;
        const std::regex line("DemoQueries2DBody: ([^\\n]*)");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            lines.push_back((*it)[1].str());
        return lines;
    };
    const std::vector<std::string> player = bodyLines(run.player);
    const std::vector<std::string> expected = bodyLines(ReadText(out));
    ASSERT_EQ(player.size(), expected.size()) << run.player;
    // The body cast's normals come from the reference's distance solver (within 1e-3).
    for (size_t i = 0; i < player.size(); ++i)
        EXPECT_TRUE(SameAnswer(player[i], expected[i], player[i].rfind("bodycast", 0) == 0 ? 1e-3 : 1e-4))
            << "player:    " << player[i] << "\nreference: " << expected[i];
    // A mass set while it is automatic is refused with the warning.
    EXPECT_NE(run.player.find("Mass cannot be set on the rigid-body when it is using auto-mass."), std::string::npos);
    // What the body is built to show, read from the reference's answers: the impulses act at once, so
    // the first step starts at the velocity set, (1, 0.5) and 90 degrees a second, plus the relative
    // impulse (0, 3) turned 30 degrees over the mass 3 and the angular impulse 0.5 over the inertia
    // 0.8; the forces then change it within the step.
    const auto words = [&](const std::string& prefix) {
        std::vector<double> values;
        for (const std::string& line : expected)
            if (line.rfind(prefix, 0) == 0)
            {
                std::istringstream in(line.substr(prefix.size()));
                for (double v; in >> v;)
                    values.push_back(v);
            }
        return values;
    };
    const std::vector<double> first = words("step 1 "), second = words("step 2 ");
    ASSERT_EQ(first.size(), 6u);
    ASSERT_EQ(second.size(), 6u);
    const double turn = 30.0 * M_PI / 180.0;
    EXPECT_NEAR(first[3], 1.0 - 3.0 * std::sin(turn) / 3.0, 1e-5);
    EXPECT_NEAR(first[4], 0.5 + 3.0 * std::cos(turn) / 3.0, 1e-5);
    EXPECT_NEAR(first[5], 90.0 + 0.5 / 0.8 * 180.0 / M_PI, 1e-3);
    EXPECT_GT(std::fabs(second[3] - first[3]) + std::fabs(second[4] - first[4]), 0.01);
    EXPECT_GT(std::fabs(second[5] - first[5]), 1.0);
    EXPECT_EQ((int)words("step " + std::to_string(demoqueries2d::kBodySteps) + " ").size(), 6);
    // The shot launched at 6,000 units a second moved 100 units in its step and kept 5,000 (the
    // project's maximum translation speed, 100 units a step, reached Box2D's solver).
    const std::vector<double> shot = words("shot ");
    ASSERT_EQ(shot.size(), 4u);
    EXPECT_NEAR(shot[0], -50000.0 + 100.0, 1e-2);
    EXPECT_NEAR(shot[2], 5000.0, 1e-2);
    // The body's cast reaches the query row; an empty array holds none.
    bool reached = false;
    for (const std::string& line : expected)
        if (line.rfind("bodycast ", 0) == 0)
            reached = line.rfind("bodycast 0 ", 0) != 0 && line.find("Query_") != std::string::npos && line.find(" empty 0") != std::string::npos;
    EXPECT_TRUE(reached);
}

// The parts script ("DemoQueries2DParts: ...", run from the body script's Start in the same player run)
// builds colliders, joints, effectors and a constant force from code far from the rest and drives them
// through their scripting members: every answer equals the reference's (Box2D's own shapes, bodies
// and joints for the geometry; the stored and clamped values as the interface lays them down), and
// the refusals log their messages.
TEST(Physics2DGame, ThePartsScriptDrivesCollidersJointsAndEffectorsAsBox2DDrivenDirectly)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    static Scratch scratch("qorva_parts2d_reference");
    const fs::path out = scratch.root / "parts.txt";
    ASSERT_EQ(std::system((std::string(QORVA_QUERIES2D_REFERENCE) + " > '" + out.string() + "'").c_str()), 0);
    const auto partLines = [](const std::string& text) {
        std::vector<std::string> lines;
        const std::regex line("DemoQueries2DParts: ([^\\n]*)");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            lines.push_back((*it)[1].str());
        return lines;
    };
    const std::vector<std::string> player = partLines(run.player), expected = partLines(ReadText(out));
    ASSERT_EQ(expected.size(), 23u);
    ASSERT_EQ(player.size(), expected.size()) << run.player;
    for (size_t i = 0; i < player.size(); ++i)
        EXPECT_TRUE(SameAnswer(player[i], expected[i], 1e-4)) << "player:    " << player[i] << "\nreference: " << expected[i];
    for (const char* message : {"Invalid points assigned to 2D edge collider.", "Cannot create a 2D polygon primitive collider with less than two sides.",
                                "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.",
                                "Failed setting path. Index is out of bounds.", "The connected body for the 'TargetJoint2D' type cannot be set."})
        EXPECT_NE(run.player.find(message), std::string::npos) << message;
    // What the parts are built to show, worked by hand from DemoQueries2DPartsScene.h: the box's ray
    // leaves its offset point (60.5, 60) and meets the circle's left side at 64 - 0.75, 2.75 of 10
    // units along; the hinge's anchor (60.5, 64) seen from the body at (62, 64) is (-1.5, 0).
    const auto line = [&](const char* prefix) {
        for (const std::string& l : expected)
            if (l.rfind(std::string(prefix) + " ", 0) == 0)
                return l;
        return std::string();
    };
    EXPECT_TRUE(SameAnswer(line("colliderray"), "colliderray 1 Part_Circle 63.25 60 -1 0 2.75 0.275 masked 0 empty 0", 1e-5));
    EXPECT_NE(line("hinge").find(" connected Part_Anchor_Body -1.5 0"), std::string::npos) << line("hinge");
    EXPECT_NE(line("polygon").find("hexagon 1 6 shapes 1 6 0.25 0.5 "), std::string::npos) << line("polygon");
}

// Two balls meet the tips of edge ledges in the same player run: one let go just past a tip, one
// gliding without gravity into another tip a little above the ledge's line. Their poses and
// velocities at every step equal Box2D's with the same open chains, which in turn equal Box2D's with a
// two-sided edge shape (no neighbours, no ghosts); both balls are turned away by the tip itself.
TEST(Physics2DGame, BallsAtTheEdgesTipsAreDeflectedAsBox2DWithAnOpenChain)
{
    using namespace demophysics2d;
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const auto player = ParseTips(run.player), expected = ParseTips(run.reference), twoSided = ParseTips(run.twoSided);
    for (const char* name : {kDropBallName, kGliderName})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(player.count(name), 1u) << run.player;
        ASSERT_EQ(expected.count(name), 1u) << run.reference;
        ASSERT_EQ(twoSided.count(name), 1u) << run.twoSided;
        const auto& got = player.at(name);
        const auto& want = expected.at(name);
        const auto& edge = twoSided.at(name);
        ASSERT_EQ((int)got.size(), run.steps) << "one line per fixed step";
        ASSERT_EQ(want.size(), got.size());
        ASSERT_EQ(edge.size(), got.size());
        // Pose and velocity within 1e-5 at every step (the angle whole turns aside).
        const int differs = FirstDifference(got, want, 1e-5, 2);
        EXPECT_EQ(differs, 0) << "player:    " << Values(got, differs) << "\nreference: " << Values(want, differs);
        const int chainDiffers = FirstDifference(want, edge, 1e-5, 2);
        EXPECT_EQ(chainDiffers, 0) << "chain: " << Values(want, chainDiffers) << "\nedge:  " << Values(edge, chainDiffers);
    }
    // The dropped ball came down onto the tip and was pushed out past it: it left moving outward,
    // where a ball falling through keeps x and has no sideways speed.
    const auto& dropped = player.at(kDropBallName);
    const double tipX = kDropLedge[1][0];
    EXPECT_NEAR(dropped.begin()->second[0], tipX + kDropPastTip, 1e-6);
    EXPECT_GT(dropped.rbegin()->second[0], tipX + kDropPastTip + 1.0) << "pushed out past the tip";
    EXPECT_GT(dropped.rbegin()->second[3], 0.5) << "moving outward";
    // It never sank into the ledge: while its centre was within a radius past the tip and below the
    // top, it stayed a radius from the tip point (the contact's skin aside).
    for (const auto& [step, value] : dropped)
    {
        const double dx = value[0] - tipX, dy = value[1] - kDropLedge[1][1];
        if (dx < kBallRadius && dy > -kBallRadius)
        {
            EXPECT_GT(std::sqrt(dx * dx + dy * dy), kBallRadius - 0.02) << "step " << step;
        }
    }
    // The glider met the tip head on a quarter radius above the line: turned up and slowed, where one
    // sliding through keeps its 3 units a second.
    const auto& glider = player.at(kGliderName);
    EXPECT_NEAR(glider.at(2)[3], kGliderVelocity[0], 1e-6) << "set moving at its first step";
    const std::vector<double>& last = glider.rbegin()->second;
    EXPECT_LT(std::fabs(last[3]), 0.5 * std::fabs(kGliderVelocity[0])) << "slowed by the tip";
    EXPECT_GT(last[4], 0.5) << "turned up";
    for (const auto& [step, value] : glider)
    {
        const double dx = value[0] - kGlideLedge[1][0], dy = value[1] - kGlideLedge[1][1];
        if (dx > -kBallRadius && dx < kBallRadius)
        {
            EXPECT_GT(std::sqrt(dx * dx + dy * dy), kBallRadius - 0.02) << "step " << step;
        }
    }
}

// Motor hinges in the same player run: a lever that its motor lifts onto its limit's stop reads the
// limit's share of the torque, the statics of the lever at rest (the motor's torque less its weight
// times its arm); its twin with a break torque below that breaks in its first step; a motor wheel
// without limits reads 0 and never breaks at a small break torque. Every reading equals the one from
// Box2D driven directly, and Box2D's own total (motor and limit together) would break neither.
TEST(Physics2DGame, MotorHingesReadTheirLimitsShareAndBreakOnIt)
{
    using namespace demophysics2d;
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const HingeLog player = ParseHinges(run.player), expected = ParseHinges(run.reference);
    const auto totals = ParseBox2DTotals(run.reference);
    for (const char* name : {kLeverName, kBreakingLeverName, kWheelName})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(player.readings.count(name), 1u) << run.player;
        ASSERT_EQ(expected.readings.count(name), 1u) << run.reference;
        const auto& got = player.readings.at(name);
        const auto& want = expected.readings.at(name);
        ASSERT_EQ((int)got.size(), run.steps) << "one line per fixed step";
        ASSERT_EQ(want.size(), got.size());
        // Torques within 1e-4 (tens of newton metres in floats), the angle within 1e-5, gone at the
        // same steps.
        const int differs = FirstDifference(got, want, 1e-4, 2);
        EXPECT_EQ(differs, 0) << "player:    " << Values(got, differs) << "\nreference: " << Values(want, differs);
    }
    EXPECT_EQ(player.breaks, expected.breaks) << run.player;
    ASSERT_EQ(player.breaks, std::vector<std::string>{std::string("1 ") + kBreakingLeverName + " HingeJoint2D"}) << run.player;

    // The lever at rest on its stop: the torques on the world are the motor's, -kLeverMotorTorque
    // (it lifts the lever), and the stop's, which with the weight (mass 1, g 9.81, at the arm) holds
    // it: kLeverMotorTorque - 9.81 kLeverArm.
    const auto& lever = player.readings.at(kLeverName);
    const double statics = kLeverMotorTorque - 1.0 * 9.81 * kLeverArm;
    int atRest = 0;
    for (auto it = lever.rbegin(); it != lever.rend() && atRest < 50; ++it, ++atRest)
    {
        ASSERT_EQ(it->second.size(), 3u);
        EXPECT_NEAR(it->second[0], statics, 1e-3) << "step " << it->first;
        EXPECT_NEAR(it->second[1], -kLeverMotorTorque, 1e-4) << "step " << it->first;
        EXPECT_NEAR(it->second[2], kLeverLimits[0] * M_PI / 180.0, 2e-3) << "step " << it->first << ": held at the stop";
    }
    // The first step's solve (read at step 2) is what the twin's break test saw: above its break torque,
    // where Box2D's total (the motor's share with it) is below it.
    ASSERT_EQ(lever.at(2).size(), 3u);
    EXPECT_GT(lever.at(2)[0], kLeverBreakTorque);
    EXPECT_LT(totals.at(kLeverName).at(2), kLeverBreakTorque);
    EXPECT_NEAR(totals.at(kLeverName).rbegin()->second, statics - kLeverMotorTorque, 1e-3) << "Box2D's total: the weight alone";
    // The twin: read before its one step, gone from then on.
    const auto& breaking = player.readings.at(kBreakingLeverName);
    EXPECT_EQ(breaking.at(1).size(), 3u);
    for (const auto& [step, value] : breaking)
        if (step > 1)
        {
            EXPECT_TRUE(value.empty()) << "step " << step << ": the hinge is gone";
        }

    // The wheel: no limit, so no limit's share at any step, while its motor works at its most; Box2D's
    // total is the motor's, above the break torque the wheel never reaches.
    const auto& wheel = player.readings.at(kWheelName);
    for (const auto& [step, value] : wheel)
    {
        ASSERT_EQ(value.size(), 3u) << "step " << step << ": never broken";
        EXPECT_EQ(value[0], 0.0) << "step " << step;
        if (step > 1)
        {
            EXPECT_NEAR(std::fabs(value[1]), kWheelMotorTorque, 1e-4) << "step " << step;
            EXPECT_GT(totals.at(kWheelName).at(step), kWheelBreakTorque) << "step " << step;
        }
    }
}
