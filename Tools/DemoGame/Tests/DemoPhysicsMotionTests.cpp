// The physics motion test game run as a user runs it: the demo written again by the tool with
// "--physics-motion-game", run headless by the real player. Its script logs every fixed step; each
// experiment is held against values computed here: kinematic bodies alone moved by MovePosition
// and position, with a ragdoll that keeps its six joints; fast balls that stop at a thin wall in the
// continuous modes and fly through it otherwise; limbs held within the cone of their two swing
// limits; limbs spun inside their limits turning as a free one does until they meet them.
#include "TestGameSupport.h"

#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
const double kPi = 3.14159265358979323846, kDegrees = kPi / 180.0;

// The numbers after "DemoPhysicsMotion: <what> step <n>" of every such line, in step order from 1.
std::vector<std::vector<double>> Series(const std::string& text, const std::string& what)
{
    const std::regex line("DemoPhysicsMotion: " + what + " step (\\d+)([^\n]*)\n");
    std::vector<std::vector<double>> rows;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        EXPECT_EQ(std::stoi((*it)[1]), (int)rows.size() + 1) << what << ": one line per fixed step";
        std::istringstream words((*it)[2].str());
        std::vector<double> row;
        std::string word;
        while (words >> word)
        {
            char* stop = nullptr;
            const double value = std::strtod(word.c_str(), &stop);
            if (stop != word.c_str() && *stop == '\0')
                row.push_back(value);
        }
        rows.push_back(row);
    }
    return rows;
}

struct Quat
{
    double x, y, z, w;
};

Quat Conjugate(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }
Quat Multiply(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// A limb held to the world with its joint frame the world's at rest (twist axis X, swing axis Y):
// the joint's rotation is the limb's inverse. Its swing is the angle between the world's X axis
// seen from the limb and the limb's own X, about the axis across them (in the limb's frame); its
// twist what is left about X once the swing is undone.
struct Measured
{
    double swing, twist, axisY, axisZ;
};

Measured Measure(const Quat& limb)
{
    const Quat relative = Conjugate(limb);
    // relative applied to X: the first column of its matrix.
    const double xx = 1 - 2 * (relative.y * relative.y + relative.z * relative.z);
    const double xy = 2 * (relative.x * relative.y + relative.w * relative.z);
    const double xz = 2 * (relative.x * relative.z - relative.w * relative.y);
    Measured m;
    m.swing = std::acos(std::max(-1.0, std::min(1.0, xx)));
    const double across = std::sqrt(xz * xz + xy * xy);
    m.axisY = across > 1e-9 ? -xz / across : 0.0;
    m.axisZ = across > 1e-9 ? xy / across : 0.0;
    const double h = 0.5 * m.swing;
    const Quat swing{0.0, m.axisY * std::sin(h), m.axisZ * std::sin(h), std::cos(h)};
    const Quat twist = Multiply(Conjugate(swing), relative);
    m.twist = 2.0 * std::atan2(twist.x, twist.w);
    if (m.twist > kPi)
        m.twist -= 2 * kPi;
    else if (m.twist < -kPi)
        m.twist += 2 * kPi;
    return m;
}

// 1 on the elliptical cone of half-angles y and z (bounded in tan(angle / 4)), below it inside.
double ConeMeasure(const Measured& m, double y, double z)
{
    const double t = std::tan(0.25 * m.swing);
    const double a = t * m.axisY / std::tan(0.25 * y), b = t * m.axisZ / std::tan(0.25 * z);
    return std::sqrt(a * a + b * b);
}

// The words after `prefix` on every line that starts with it.
std::vector<std::istringstream> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::istringstream> lines;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    {
        const size_t end = text.find('\n', at);
        lines.emplace_back(text.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size()));
    }
    return lines;
}
}  // namespace

class PhysicsMotionGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scratch = new Scratch("qorva_physics_motion_game");
        const fs::path game = scratch->root / "game";
        ASSERT_EQ(0, testgame::MakeTestGame(*scratch, game, "--physics-motion-game")) << ReadText(scratch->root / "tool.out");
        const fs::path log = scratch->root / "motion.log";
        // The script quits once its experiments are done; the time-out only ends a hung run.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch->root / "home").string() + "' timeout 170 '" +
                                    (game / "Demo").string() + "' -batchmode -logFile '" + log.string() + "' > '" +
                                    (scratch->root / "player.out").string() + "' 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch->root / "player.out");
        text = new std::string(ReadText(log));
    }
    static void TearDownTestSuite()
    {
        delete text;
        delete scratch;
    }
    void SetUp() override
    {
        ASSERT_NE(text, nullptr);
        ASSERT_NE(text->find("DemoPhysicsMotion: done"), std::string::npos) << *text;
        std::istringstream dtLine = std::move(Lines(*text, "DemoPhysicsMotion: fixed dt ").at(0));
        dtLine >> dt;
        ASSERT_NEAR(dt, 0.02, 1e-6);
    }
    static Scratch* scratch;
    static std::string* text;
    double dt = 0;
};

Scratch* PhysicsMotionGame::scratch = nullptr;
std::string* PhysicsMotionGame::text = nullptr;

// Kinematic bodies alone: the mover's MovePosition target of each step and the car's position are
// where its transform and its body are after the step; the ragdoll of kinematic bodies keeps its
// six unbreakable joints then and after the free bodies come.
TEST_F(PhysicsMotionGame, AWorldOfKinematicBodiesAloneMovesThemAndKeepsTheirJoints)
{
    EXPECT_NE(text->find("DemoPhysicsMotion: kinematic world joints 6 wheels 4"), std::string::npos);
    const std::vector<std::vector<double>> rows = Series(*text, "kinematic");
    ASSERT_EQ(rows.size(), 21u);
    for (size_t n = 2; n <= rows.size(); ++n)
    {
        SCOPED_TRACE(::testing::Message() << "step " << n);
        const std::vector<double>& row = rows[n - 1];
        ASSERT_EQ(row.size(), 13u);
        const double k = n - 1.0;
        const double mover[3] = {-30 + 0.1 * k, 5, 0.2 * k}, car[3] = {-40, 5, 0.5 * k};
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(row[axis], mover[axis], 1e-4) << "the mover's transform";
            EXPECT_NEAR(row[3 + axis], mover[axis], 1e-4) << "the mover's body";
            EXPECT_NEAR(row[6 + axis], car[axis], 1e-4) << "the car's transform";
            EXPECT_NEAR(row[9 + axis], car[axis], 1e-4) << "the car's body";
        }
        EXPECT_EQ(row[12], 6);
    }
    const std::vector<std::vector<double>> joints = Series(*text, "joints");
    ASSERT_EQ(joints.size(), 70u);
    for (size_t n = 1; n <= joints.size(); ++n)
        EXPECT_EQ(joints[n - 1].at(0), 6) << "step " << n;
}

// Balls shot at 300 m/s (6 m a step) at walls 5 cm thick: continuous (1) stops at a static wall,
// continuous dynamic (2) at a static and at a kinematic one; there the ball's centre never passes
// the wall's near face and ends touching it. Otherwise it flies on, by the free-flight formula.
TEST_F(PhysicsMotionGame, FastBallsStopAtThinWallsInTheContinuousModesAndPassInDiscrete)
{
    struct Ball
    {
        int mode;
        double radius, half, speed;
        bool kinematicWall;
    };
    std::vector<Ball> balls;
    for (std::istringstream& line : Lines(*text, "DemoPhysicsMotion: ball "))
    {
        Ball b;
        int index;
        std::string mode, radius, wall, kind, half, speed;
        line >> index >> mode >> b.mode >> radius >> b.radius >> wall >> kind >> half >> b.half >> speed >> b.speed;
        b.kinematicWall = kind == "kinematic";
        EXPECT_EQ(index, (int)balls.size());
        balls.push_back(b);
    }
    ASSERT_EQ(balls.size(), 8u);
    const std::vector<std::vector<double>> rows = Series(*text, "ccd");
    ASSERT_EQ(rows.size(), 70u);
    int stopping = 0, passing = 0;
    for (size_t i = 0; i < balls.size(); ++i)
    {
        const Ball& b = balls[i];
        SCOPED_TRACE(::testing::Message() << "ball " << i << ", mode " << b.mode << ", radius " << b.radius << (b.kinematicWall ? ", kinematic wall" : ", static wall"));
        const bool stops = (b.mode == 1 && !b.kinematicWall) || b.mode == 2;
        (stops ? stopping : passing)++;
        const double nearFace = -b.half - b.radius;  // the centre of a ball touching the wall
        for (size_t j = 1; j <= rows.size(); ++j)
        {
            const double x = rows[j - 1].at(i);
            if (stops)
            {
                EXPECT_LE(x, nearFace + 1e-3) << "step " << j << ": never past the near face";
                EXPECT_GE(x, nearFace - 0.02) << "step " << j << ": stopped at the wall";
            }
            else
                EXPECT_NEAR(x, -1.0 + b.speed * dt * j, 1e-5 * b.speed * dt * j + 1e-3) << "step " << j;
        }
        if (stops)
            EXPECT_NEAR(rows.back().at(i), nearFace, 2e-3) << "resting against the wall";
        else
            EXPECT_GT(rows.front().at(i), b.half + b.radius) << "past the far face in one step";
    }
    EXPECT_EQ(stopping, 5);
    EXPECT_EQ(passing, 3);
}

// Two balls shot head on at 300 m/s each from 2 m apart (6 m a step): in continuous dynamic mode
// they meet within the first step and stop there, neither passing the other's start and their
// order never flipping; in discrete mode they fly through each other as free flight says.
TEST_F(PhysicsMotionGame, FastBallsHeadOnMeetInContinuousDynamicModeAndPassInDiscrete)
{
    std::vector<int> modes;
    for (std::istringstream& line : Lines(*text, "DemoPhysicsMotion: head-on pair "))
    {
        int index, mode;
        std::string word;
        line >> index >> word >> mode;
        EXPECT_EQ(index, (int)modes.size());
        modes.push_back(mode);
    }
    ASSERT_EQ(modes, (std::vector<int>{2, 0}));
    const std::vector<std::vector<double>> rows = Series(*text, "headon");
    ASSERT_EQ(rows.size(), 70u);
    const double speed = 300, radius = 0.25;
    for (size_t pair = 0; pair < modes.size(); ++pair)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << modes[pair]);
        for (size_t j = 1; j <= rows.size(); ++j)
        {
            ASSERT_EQ(rows[j - 1].size(), 2 * modes.size());
            const double a = rows[j - 1][2 * pair], b = rows[j - 1][2 * pair + 1];
            if (modes[pair] == 2)
            {
                EXPECT_LT(a, 1.0) << "step " << j << ": the first never passes the second's start";
                EXPECT_GT(b, -1.0) << "step " << j << ": the second never passes the first's start";
                EXPECT_GE(b - a, 2 * radius - 0.02) << "step " << j << ": apart";
            }
            else
            {
                EXPECT_NEAR(a, -1.0 + speed * dt * j, 1e-5 * speed * dt * j + 1e-3) << "step " << j;
                EXPECT_NEAR(b, 1.0 - speed * dt * j, 1e-5 * speed * dt * j + 1e-3) << "step " << j;
            }
        }
    }
}

// A body on a convex mesh the script makes (an octahedron of radius 1 centred at (0.5, 0, 0), mass
// 1) has the solid's own centre and m r^2 / 5 = 0.2 about every axis; a ball's own ray test enters
// it from outside at 3 - 0.5 m and finds nothing from its centre or from just inside its surface.
TEST_F(PhysicsMotionGame, AConvexMeshBodyHasTheHullsMassPropertiesAndAColliderRayFromInsideFindsNothing)
{
    const std::vector<std::istringstream> hull = Lines(*text, "DemoPhysicsMotion: hull centre ");
    ASSERT_EQ(hull.size(), 1u);
    std::istringstream line(hull[0].str());
    double cx, cy, cz, ix, iy, iz;
    std::string word;
    line >> cx >> cy >> cz >> word >> ix >> iy >> iz;
    ASSERT_EQ(word, "inertia");
    EXPECT_NEAR(cx, 0.5, 1e-5);
    EXPECT_NEAR(cy, 0.0, 1e-5);
    EXPECT_NEAR(cz, 0.0, 1e-5);
    for (double moment : {ix, iy, iz})
        EXPECT_NEAR(moment, 1.0 / 5.0, 1e-5);
    const std::vector<std::istringstream> rays = Lines(*text, "DemoPhysicsMotion: collider ray outside ");
    ASSERT_EQ(rays.size(), 1u);
    std::istringstream ray(rays[0].str());
    std::string outside, centreWord, centre, insideWord, inside;
    double distance = 0;
    ray >> outside >> distance >> centreWord >> centre >> insideWord >> inside;
    EXPECT_EQ(outside, "True");
    EXPECT_NEAR(distance, 3.0 - 0.5, 1e-5);
    EXPECT_EQ(centreWord + " " + centre, "centre False") << "from the centre";
    EXPECT_EQ(insideWord + " " + inside, "inside False") << "from just inside the surface";
}

// A ball pushed across a flat ground of two triangles per square (a mesh the script makes) rolls
// over the squares' inner edges and diagonals without a hop: once it has settled (its first steps
// turn its slide into a roll) its vertical speed stays below 1e-3 and its centre at its radius.
TEST_F(PhysicsMotionGame, ABallRollsOverAFlatMeshGroundsInnerEdgesWithoutHopping)
{
    const std::vector<std::vector<double>> rows = Series(*text, "roll");
    ASSERT_EQ(rows.size(), 70u);
    const double floorY = 50, radius = 0.25;
    for (size_t j = 5; j <= rows.size(); ++j)
    {
        const std::vector<double>& row = rows[j - 1];
        ASSERT_EQ(row.size(), 6u);
        EXPECT_LT(std::fabs(row[4]), 1e-3) << "step " << j << ": vertical speed";
        EXPECT_NEAR(row[1], floorY + radius, 2e-3) << "step " << j << ": on the ground";
    }
    const std::vector<double>& last = rows.back();
    EXPECT_GT(std::hypot(last[0] - -406.0, last[2] - -5.0), 2.0) << "it rolled across squares";
}

// A ball pushed across a terrain the script makes (a bump raised on its path and levelled again
// before it starts, so the collider and its edge angles follow both edits) rolls over the cells'
// inner edges and diagonals without a hop: once it has settled its vertical speed stays below 1e-3
// and its centre at its radius above the flat terrain.
TEST_F(PhysicsMotionGame, ABallRollsOverAnEditedFlatTerrainsInnerEdgesWithoutHopping)
{
    EXPECT_NE(text->find("DemoPhysicsMotion: terrain roller radius 0.25 ground 0\n"), std::string::npos) << "level where the bump stood";
    const std::vector<std::vector<double>> rows = Series(*text, "terrain roll");
    ASSERT_EQ(rows.size(), 70u);
    const double groundY = 50, radius = 0.25;
    for (size_t j = 5; j <= rows.size(); ++j)
    {
        const std::vector<double>& row = rows[j - 1];
        ASSERT_EQ(row.size(), 6u);
        EXPECT_LT(std::fabs(row[4]), 1e-3) << "step " << j << ": vertical speed";
        EXPECT_NEAR(row[1], groundY + radius, 2e-3) << "step " << j << ": on the ground";
    }
    // It rolled across cells into the 9 x 9 samples where the bump stood (x from -492 to -484, z
    // from -6 to 2).
    const std::vector<double>& last = rows.back();
    EXPECT_GT(std::hypot(last[0] - -494.0, last[2] - -5.0), 2.0) << "it rolled across cells";
    EXPECT_GT(last[0], -492.0 + radius);
    EXPECT_GT(last[2], -6.0 + radius);
    EXPECT_LT(last[0], -484.0);
    EXPECT_LT(last[2], 2.0);
}

// Limbs pushed by a steady torque across their twist axis swing out onto the cone of their two
// swing limits and stay on it, within a degree; a round cone holds its angle in the push's
// direction (a 30/30 cone is not the square of two 30 degree limits, whose corner is at 41).
TEST_F(PhysicsMotionGame, LimbsPushedAcrossTheirAxisStayWithinTheConeOfTheirTwoLimits)
{
    struct Cone
    {
        double y, z, push, twist;
    };
    std::vector<Cone> cones;
    for (std::istringstream& line : Lines(*text, "DemoPhysicsMotion: cone "))
    {
        Cone c;
        int index;
        std::string w1, w2, w3, w4;
        if (!(line >> index >> w1 >> c.y >> w2 >> c.z >> w3 >> c.push >> w4 >> c.twist))
            continue;  // a step line
        cones.push_back(c);
    }
    ASSERT_EQ(cones.size(), 5u);
    const std::vector<std::vector<double>> rows = Series(*text, "cone");
    ASSERT_EQ(rows.size(), 70u);
    for (size_t i = 0; i < cones.size(); ++i)
    {
        const Cone& c = cones[i];
        SCOPED_TRACE(::testing::Message() << "cone " << c.y << "/" << c.z << ", pushed at " << c.push);
        const double y = c.y * kDegrees, z = c.z * kDegrees;
        double widest = 0;
        Measured end{};
        for (size_t j = 1; j <= rows.size(); ++j)
        {
            const std::vector<double>& row = rows[j - 1];
            ASSERT_EQ(row.size(), 4 * cones.size());
            end = Measure(Quat{row[4 * i], row[4 * i + 1], row[4 * i + 2], row[4 * i + 3]});
            widest = std::max(widest, ConeMeasure(end, y, z));
            EXPECT_LE(std::fabs(end.twist), (c.twist + 1.0) * kDegrees) << "step " << j;
        }
        // A degree's worth of the cone's measure where the limb ended.
        const double tolerance = kDegrees / std::max(end.swing, 0.1);
        EXPECT_LE(widest, 1.0 + tolerance) << "never out of the cone";
        EXPECT_GE(ConeMeasure(end, y, z), 1.0 - tolerance) << "pushed onto the cone";
        if (c.y == c.z)
        {
            EXPECT_NEAR(end.swing, y, kDegrees);
            const double pushY = std::cos(c.push * kDegrees), pushZ = std::sin(c.push * kDegrees);
            EXPECT_GT(-(end.axisY * pushY + end.axisZ * pushZ), 0.99) << "in the push's direction";
        }
    }
    // The leg: gravity swings it down across the cone's two axes onto its 45 degree limit.
    const std::vector<std::vector<double>> leg = Series(*text, "leg");
    ASSERT_EQ(leg.size(), 70u);
    double deepest = 0;
    for (const std::vector<double>& row : leg)
        deepest = std::max(deepest, Measure(Quat{row.at(0), row.at(1), row.at(2), row.at(3)}).swing);
    const std::vector<double>& last = leg.back();
    EXPECT_NEAR(Measure(Quat{last[0], last[1], last[2], last[3]}).swing, 45 * kDegrees, kDegrees) << "the leg rests on its limit";
    EXPECT_LE(deepest, 46.5 * kDegrees);
}

// Limbs spun at 5 rad/s inside limits 20 degrees away turn 5 x 0.02 rad a step (5.73 degrees) as
// the free limb does, for as long as a free turn stays inside the limit; then they stop on it.
TEST_F(PhysicsMotionGame, LimbsSpinningInsideTheirLimitsTurnAsAFreeOneUntilTheyMeetThem)
{
    double spin = 0, limit = 0;
    std::istringstream line = std::move(Lines(*text, "DemoPhysicsMotion: spin ").at(0));
    std::string word;
    line >> spin >> word >> limit;
    ASSERT_EQ(spin, 5);
    limit *= kDegrees;
    const std::vector<std::vector<double>> rows = Series(*text, "spin");
    ASSERT_EQ(rows.size(), 70u);
    int freeSteps = 0;
    for (size_t j = 1; j <= rows.size(); ++j)
    {
        SCOPED_TRACE(::testing::Message() << "step " << j);
        const std::vector<double>& row = rows[j - 1];
        ASSERT_EQ(row.size(), 12u);
        const double twist = std::fabs(Measure(Quat{row[0], row[1], row[2], row[3]}).twist);
        const double swing = Measure(Quat{row[4], row[5], row[6], row[7]}).swing;
        const double freeAngle = spin * dt * j;
        if (freeAngle < kPi)
            EXPECT_NEAR(2.0 * std::atan2(row[8], row[11]), freeAngle, 1e-4) << "the free limb";
        if (freeAngle < limit)
        {
            EXPECT_NEAR(twist, freeAngle, 1e-4) << "the twisting limb turns freely";
            EXPECT_NEAR(swing, freeAngle, 1e-4) << "the swinging limb turns freely";
            ++freeSteps;
        }
        else
        {
            EXPECT_NEAR(twist, limit, 0.01) << "the twisting limb on its limit";
            EXPECT_NEAR(swing, limit, 0.01) << "the swinging limb on its limit";
        }
    }
    EXPECT_EQ(freeSteps, 3);
}
