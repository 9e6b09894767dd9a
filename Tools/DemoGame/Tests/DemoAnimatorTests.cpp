// The Animator test game run as a user runs it: the demo written again by the tool with
// "--animator-game" ("Mover", an Animator playing the demo controller over its drawn child "Cube"),
// run headless by the real player for 60 frames of a thirtieth of a second. The cube's local poses
// its script logs after every frame's animation are checked against an independent Python model of
// the clips and the controller (Tests/animator_model.py); a second run logs the same; and in the
// screenshots of frames 15 and 60 the cube's pixels (where the picture differs from the plain GL
// program's picture of the scene without it) lie around the model's pose projected through the demo
// camera, as they do in the plain program's picture of the scene with the cube posed there.
// In the same pictures "Reed" (an Animator whose hierarchy was optimised away, bending its child's
// skinned strip through its skeleton alone) is where the plain program draws the demo's strip bent
// by the clip's angle at the Animator's time and moved by the clip's constant curve, frame 60 bent
// further than frame 15. "Stone" (an Animator without controller) plays a clip of constant curves
// through its script's graph: every frame its "Pebble" logs the clip's constant position. The
// reed's exposed "Joint" (a transform kept below it for the joint's node, moved by nothing else)
// logs every frame the pose the Animator gives it: the clip's angle at the Animator's time about z,
// at the avatar's default position of the joint (no clip binds it) moved by the constant curve.
// "Twin" plays an override controller on the generic avatar its script builds with
// AvatarBuilder.BuildGenericAvatar: every frame its child holds the override clip's position (not
// the base clip's) and the Animator reports the override clip; the state's behaviour hears
// OnStateEnter once.

#include "TestGameSupport.h"

#include "DemoAnimator.h"
#include "DemoSceneDescription.h"
#include "Tests/DemoPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kWidth = 640, kHeight = 480, kFrames = 60;

int RunHeadless(const Scratch& scratch, const fs::path& player, int frames, const std::string& extra, const fs::path& log)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                player.string() + "' -screen-width " + std::to_string(kWidth) + " -screen-height " +
                                std::to_string(kHeight) + " -frames " + std::to_string(frames) + " " + extra + " -logFile '" +
                                log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    return std::system(command.c_str());
}

std::string RunCommand(const std::string& command)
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

// frame -> the seven logged pose numbers, and the pose lines as text (for comparing runs).
std::map<int, std::vector<double>> LoggedPoses(const std::string& text, std::vector<std::string>* lines)
{
    std::map<int, std::vector<double>> poses;
    const std::regex pattern("DemoAnimatorProbe: frame (\\d+) count \\d+ time \\S+ dt (\\S+) position (\\S+) (\\S+) (\\S+) rotation (\\S+) (\\S+) (\\S+) (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    {
        std::vector<double>& pose = poses[std::stoi((*it)[1])];
        for (int i = 0; i < 7; ++i)
            pose.push_back(std::stod((*it)[3 + i]));
        if (lines != nullptr)
            lines->push_back((*it)[0]);
    }
    return poses;
}

struct Point
{
    double x, y;
};

// The world point through the demo camera (pixels from the top-left corner).
Point Project(const demoscene::CameraData& camera, const double world[3])
{
    const double qx = camera.rotation[0], qy = camera.rotation[1], qz = camera.rotation[2], qw = camera.rotation[3];
    auto rotate = [&](double vx, double vy, double vz, double out[3]) {
        const double tx = 2 * (qy * vz - qz * vy), ty = 2 * (qz * vx - qx * vz), tz = 2 * (qx * vy - qy * vx);
        out[0] = vx + qw * tx + (qy * tz - qz * ty);
        out[1] = vy + qw * ty + (qz * tx - qx * tz);
        out[2] = vz + qw * tz + (qx * ty - qy * tx);
    };
    double right[3], up[3], forward[3];
    rotate(1, 0, 0, right);
    rotate(0, 1, 0, up);
    rotate(0, 0, 1, forward);
    const double rel[3] = {world[0] - camera.position[0], world[1] - camera.position[1], world[2] - camera.position[2]};
    auto dot = [&](const double* a) { return a[0] * rel[0] + a[1] * rel[1] + a[2] * rel[2]; };
    const double t = std::tan(camera.fieldOfView * 3.14159265358979 / 360.0);
    const double ndcX = dot(right) / (dot(forward) * t * double(kWidth) / kHeight), ndcY = dot(up) / (dot(forward) * t);
    return Point{(ndcX + 1) * 0.5 * kWidth, (1 - ndcY) * 0.5 * kHeight};
}

// The centroid of the pixels within `radius` of `around` where the pictures differ by more than
// `tolerance` in a channel, and their count.
Point DifferenceCentroid(const demopictures::Picture& a, const demopictures::Picture& b, Point around, int radius, int tolerance, int& count)
{
    double sx = 0, sy = 0;
    count = 0;
    for (int y = std::max(0, int(around.y) - radius); y < std::min(a.height, int(around.y) + radius); ++y)
        for (int x = std::max(0, int(around.x) - radius); x < std::min(a.width, int(around.x) + radius); ++x)
        {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            if (std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance || std::abs(p[2] - q[2]) > tolerance)
            {
                sx += x + 0.5;
                sy += y + 0.5;
                ++count;
            }
        }
    return count > 0 ? Point{sx / count, sy / count} : Point{-1, -1};
}

// The Animator's time at each logged frame: the sum of the time steps of its updates (the
// OnAnimatorMove lines) up to that frame's count.
// The time steps the Animators took, by the frame count of their OnAnimatorMove.
std::map<int, double> AnimatorSteps(const std::string& text)
{
    std::map<int, double> stepAtCount;
    const std::regex move("DemoAnimatorProbe: move at frame (\\d+) dt (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), move), end; it != end; ++it)
        stepAtCount[std::stoi((*it)[1])] += std::stod((*it)[2]);
    return stepAtCount;
}

// The Animator's time after the frame of a frame count.
double TimeAtCount(const std::map<int, double>& steps, int count)
{
    double t = 0;
    for (const auto& [at, step] : steps)
        if (at <= count)
            t += step;
    return t;
}

std::map<int, double> AnimatorTimes(const std::string& text)
{
    std::map<int, double> times;
    const std::map<int, double> stepAtCount = AnimatorSteps(text);
    const std::regex pose("DemoAnimatorProbe: frame (\\d+) count (\\d+) ");
    for (std::sregex_iterator it(text.begin(), text.end(), pose), end; it != end; ++it)
        times[std::stoi((*it)[1])] = TimeAtCount(stepAtCount, std::stoi((*it)[2]));
    return times;
}

bool Render(const Scratch& scratch, const demoscene::SceneData& scene, int frames, const std::string& name, demopictures::Picture& picture)
{
    const fs::path description = scratch.root / (name + ".description"), png = scratch.root / (name + ".png");
    if (!demoscene::WriteSceneDescription(scene, description.string()))
        return false;
    const std::string draw = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 '" + std::string(QORVA_DEMO_REFERENCE_RENDERER) + "' '" +
                             description.string() + "' " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " " +
                             std::to_string(frames) + " '" + png.string() + "' > '" + (scratch.root / (name + ".out")).string() + "' 2>&1";
    return std::system(draw.c_str()) == 0 && demopictures::ReadPng(png.string(), picture);
}
}  // namespace

TEST(AnimatorGame, TheMoverAnimatesItsCubeAsTheModelSays)
{
    Scratch scratch("qorva_animator_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--animator-game")) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / "animator.log", again = scratch.root / "again.log";
    const std::string shots = (scratch.root / "shot").string();
    ASSERT_EQ(0, RunHeadless(scratch, game / "Demo", kFrames, "-animator-shots '" + shots + "'", log))
        << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    std::vector<std::string> lines;
    const std::map<int, std::vector<double>> logged = LoggedPoses(text, &lines);
    ASSERT_EQ(logged.size(), size_t(kFrames)) << text;

    // Every pose equals the model's within 1e-4; the cube went through Idle, the cross-fade and Move.
    const std::string model = RunCommand(std::string(QORVA_PYTHON3) + " '" + QORVA_ANIMATOR_MODEL + "' '" + log.string() + "'");
    std::istringstream expected(model);
    std::string word;
    std::map<int, std::vector<double>> poses;
    std::vector<int> eventFrames;
    while (expected >> word)
    {
        int frame;
        expected >> frame;
        if (word == "event")
        {
            eventFrames.push_back(frame);
            continue;
        }
        ASSERT_EQ(word, "pose") << model;
        std::vector<double>& pose = poses[frame];
        pose.resize(7);
        for (double& v : pose)
            expected >> v;
    }
    ASSERT_EQ(poses.size(), size_t(kFrames)) << model;
    double lowest = 1, highest = -1;
    for (const auto& [frame, pose] : poses)
    {
        ASSERT_EQ(logged.count(frame), 1u) << frame;
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(logged.at(frame)[i], pose[i], 1e-4) << "frame " << frame << " component " << i;
        lowest = std::min(lowest, pose[3]);
        highest = std::max(highest, pose[3]);
    }
    EXPECT_LT(lowest, -0.1) << "Move turned the cube about x";
    EXPECT_GT(poses.at(20)[4], 0.3) << "Idle turned the cube about y";

    // The Idle clip's event came once, in the frame the model says, with its argument.
    std::vector<int> heard;
    const std::regex eventLine("DemoAnimatorProbe: event OnMoverStep (\\S+) at frame (\\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), eventLine), end; it != end; ++it)
    {
        EXPECT_EQ(std::stof((*it)[1]), demoanimator::kEventParameter);
        heard.push_back(std::stoi((*it)[2]));
    }
    ASSERT_EQ(eventFrames.size(), 1u) << model;
    EXPECT_EQ(heard, eventFrames);

    // The script graph's constant clip holds the pebble at its constant from the first frame on.
    const std::regex stoneLine("DemoAnimatorStone: frame (\\d+) pebble (\\S+) (\\S+) (\\S+)");
    int stoneFrames = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), stoneLine), end; it != end; ++it, ++stoneFrames)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::stof((*it)[2 + i]), demoanimator::kPebblePosition[i]) << "frame " << (*it)[1] << " axis " << i;
    EXPECT_EQ(stoneFrames, kFrames);

    // The reed's exposed joint: each frame at the clip's angle about z for the Animator's time.
    const std::map<int, double> steps = AnimatorSteps(text);
    const std::regex exposedLine("DemoAnimatorExposed: count (\\d+) position (\\S+) (\\S+) (\\S+) rotation (\\S+) (\\S+) (\\S+) (\\S+)");
    int exposedFrames = 0;
    double lastAngle = -1;
    for (std::sregex_iterator it(text.begin(), text.end(), exposedLine), end; it != end; ++it, ++exposedFrames)
    {
        const int count = std::stoi((*it)[1]);
        SCOPED_TRACE(count);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::stod((*it)[2 + i]), demoanimator::kReedShift[i] + demoanimator::kReedJoint[i], 1e-5) << "axis " << i;
        const double half = demoanimator::kReedBendDegreesPerSecond * TimeAtCount(steps, count) * 3.14159265358979323846 / 360.0;
        const double expected[4] = {0.0, 0.0, std::sin(half), std::cos(half)};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(std::stod((*it)[5 + i]), expected[i], 1e-4) << "rotation " << i;
        const double angle = 2.0 * std::atan2(std::stod((*it)[7]), std::stod((*it)[8]));
        EXPECT_GT(angle, lastAngle) << "it moves every frame";
        lastAngle = angle;
    }
    EXPECT_EQ(exposedFrames, kFrames);
    EXPECT_GT(lastAngle, 0.9) << "turned about 60 degrees by the last frame";

    // The override controller on the built avatar.
    EXPECT_NE(text.find("DemoAnimatorTwin: avatar valid True human False controller TwinOverride"), std::string::npos) << text;
    const std::regex twinLine("DemoAnimatorTwin: count (\\d+) tip (\\S+) (\\S+) (\\S+) clip (\\S+)");
    int twinFrames = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), twinLine), end; it != end; ++it, ++twinFrames)
    {
        SCOPED_TRACE((*it)[1].str());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::stof((*it)[2 + i]), demoanimator::kTwinOverrideTip[i]) << "axis " << i;
        EXPECT_EQ((*it)[5], "TwinOverride");
    }
    EXPECT_EQ(twinFrames, kFrames);
    const std::regex enterLine("DemoAnimatorTwinState: enter (\\S+) layer (\\d+) count (\\d+)");
    std::vector<std::string> entries;
    for (std::sregex_iterator it(text.begin(), text.end(), enterLine), end; it != end; ++it)
        entries.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    ASSERT_EQ(entries.size(), 1u) << text;
    EXPECT_EQ(entries[0].substr(0, 7), "Hold 0 ");

    // A second run logs the same.
    ASSERT_EQ(0, RunHeadless(scratch, game / "Demo", 10, "", again)) << ReadText(again);
    std::vector<std::string> againLines;
    LoggedPoses(ReadText(again), &againLines);
    ASSERT_EQ(againLines.size(), 10u);
    for (size_t i = 0; i < againLines.size(); ++i)
        EXPECT_EQ(againLines[i], lines[i]);

    // The pictures of frames 15 and 60.
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    ASSERT_FALSE(scene.objects.empty());
    ASSERT_FALSE(scene.skinnedObjects.empty());
    const std::map<int, double> times = AnimatorTimes(text);
    double reedJoint[3];
    for (int i = 0; i < 3; ++i)
        reedJoint[i] = demoanimator::kReedPosition[i] + demoanimator::kReedShift[i] + demoanimator::kReedJoint[i];
    const Point reedAt = Project(scene.camera, reedJoint);
    std::map<int, Point> reedInShot;
    for (int frame : {15, 60})
    {
        SCOPED_TRACE(frame);
        const std::vector<double>& pose = poses.at(frame);
        const double centre[3] = {demoanimator::kMoverPosition[0] + pose[0], demoanimator::kMoverPosition[1] + pose[1],
                                  demoanimator::kMoverPosition[2] + pose[2]};
        const Point projected = Project(scene.camera, centre);
        demopictures::Picture shot, plain, posed;
        ASSERT_TRUE(demopictures::ReadPng(shots + std::to_string(frame) + ".png", shot));
        ASSERT_TRUE(Render(scratch, scene, frame, "plain" + std::to_string(frame), plain));
        demoscene::SceneData withCube = scene;
        demoscene::ObjectData cube = scene.objects[0];
        cube.name = "Cube";
        cube.spinDegreesPerSecond = 0;
        for (int i = 0; i < 3; ++i)
        {
            cube.position[i] = float(centre[i]);
            cube.scale[i] = demoanimator::kCubeScale;
        }
        for (int i = 0; i < 4; ++i)
            cube.rotation[i] = float(pose[3 + i]);
        withCube.objects.push_back(cube);
        // The reed: the demo strip at the reed's place, bent by the clip's angle at the Animator's
        // time (the plain program bends by its speed times the frame's time).
        ASSERT_EQ(times.count(frame), 1u);
        const double angle = demoanimator::kReedBendDegreesPerSecond * times.at(frame);
        demoscene::SkinnedObjectData reed = scene.skinnedObjects[0];
        reed.name = "Reed";
        for (int i = 0; i < 3; ++i)
        {
            reed.rootPosition[i] = demoanimator::kReedPosition[i] + demoanimator::kReedShift[i];  // the constant curve's move
            reed.jointPosition[i] = demoanimator::kReedJoint[i];
        }
        const float identity[4] = {0, 0, 0, 1};
        std::copy(identity, identity + 4, reed.rootRotation);
        reed.bendDegreesPerSecond = float(angle / (double(frame) / scene.captureFramerate));
        withCube.skinnedObjects.push_back(reed);
        ASSERT_TRUE(Render(scratch, withCube, frame, "posed" + std::to_string(frame), posed));
        int shotCount = 0, posedCount = 0;
        const Point inShot = DifferenceCentroid(shot, plain, projected, 60, 24, shotCount);
        const Point inPosed = DifferenceCentroid(posed, plain, projected, 60, 24, posedCount);
        EXPECT_GT(shotCount, 400) << "the cube is drawn";
        EXPECT_NEAR(shotCount, posedCount, 0.1 * posedCount);
        EXPECT_NEAR(inShot.x, projected.x, 1.0);
        EXPECT_NEAR(inShot.y, projected.y, 1.0);
        EXPECT_NEAR(inShot.x, inPosed.x, 1.0);
        EXPECT_NEAR(inShot.y, inPosed.y, 1.0);

        int reedCount = 0, posedReedCount = 0;
        const Point reedShot = DifferenceCentroid(shot, plain, reedAt, 90, 24, reedCount);
        const Point reedPosed = DifferenceCentroid(posed, plain, reedAt, 90, 24, posedReedCount);
        EXPECT_GT(reedCount, 1500) << "the reed is drawn";
        EXPECT_NEAR(reedCount, posedReedCount, 0.1 * posedReedCount);
        EXPECT_NEAR(reedShot.x, reedPosed.x, 1.0);
        EXPECT_NEAR(reedShot.y, reedPosed.y, 1.0);
        reedInShot[frame] = reedShot;
    }
    // Bent further at frame 60 (about 60 degrees) than at 15 (about 15): its top came left and down
    // (measured: the centroid moves about 3 pixels left and 7 down).
    EXPECT_LT(reedInShot.at(60).x, reedInShot.at(15).x - 2.0);
    EXPECT_GT(reedInShot.at(60).y, reedInShot.at(15).y + 5.0);
}
