#pragma once
// The physics test game's character, from its walker's log (DemoCharacter.h): standing on the ground
// at half its height plus the skin, walking at its speed, climbing the 0.25 step (offset 0.3) without
// overshooting, standing on top of it at the end, grounded all along, one hit per collider touched.
// The trigger walker and sitter (DemoCharacterTrigger.cs): triggers never stop nor lift a controller,
// and it enters and leaves them once each as its capsule's place says.

#include "DemoCharacter.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace democharacter
{
inline void CheckWalkUpTheStep(const std::string& text)
{
    EXPECT_NE(text.find("DemoCharacterWalker: radius 0.3 height 2 step offset 0.3 skin 0.08"), std::string::npos);
    const double skin = 0.08, radius = 0.3, halfHeight = 1.0, stepTop = kStepCentre[1] + kStepSize[1] * 0.5;
    const double nearFace = kStepCentre[0] - kStepSize[0] * 0.5;
    // The controller stops its sweeps 1e-3 short of what they meet.
    const double onGround = halfHeight + skin, onStep = stepTop + halfHeight + skin, tolerance = 4e-3;
    const std::regex line("DemoCharacterWalker: frame (\\d+) x (\\S+) height (\\S+) grounded (True|False) isGrounded (True|False) flags (\\d+)");
    int frames = 0, lastFrame = 0, climbStart = 0;
    double lastX = kStart[0], lastHeight = 0, highest = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        const int frame = std::stoi((*it)[1]);
        const double x = std::stod((*it)[2]), height = std::stod((*it)[3]);
        const bool grounded = (*it)[4] == "True", isGrounded = (*it)[5] == "True";
        const int flags = std::stoi((*it)[6]);
        ++frames;
        ASSERT_EQ(frame, lastFrame + 1) << "one line a frame";
        lastFrame = frame;
        EXPECT_EQ(grounded, isGrounded) << "frame " << frame;
        EXPECT_EQ(isGrounded, (flags & 4) != 0) << "frame " << frame;
        if (frame >= 2)
        {
            // Landed at the first move's end: grounded from then on, never moving backwards.
            EXPECT_TRUE(grounded) << "frame " << frame;
            EXPECT_GE(x, lastX - 1e-6) << "frame " << frame;
            EXPECT_LT(x - lastX, kSpeed / 30.0 + 1e-4) << "at most the speed over a frame of 1/30 s, frame " << frame;
        }
        if (frame >= 2 && x + radius + skin < nearFace - 0.05)
        {
            EXPECT_NEAR(height, onGround, tolerance) << "before the step, frame " << frame;
        }
        if (climbStart == 0 && height > onGround + 0.01)
            climbStart = frame;
        if (climbStart != 0)
        {
            EXPECT_GE(height, lastHeight - 1e-6) << "the climb never sinks back, frame " << frame;
        }
        highest = std::max(highest, height);
        lastX = x;
        lastHeight = height;
    }
    ASSERT_GE(frames, 100) << "the character logs every frame";
    EXPECT_GT(climbStart, 2) << "it climbs only after walking to the step";
    EXPECT_LT(highest, onStep + tolerance) << "no overshoot above the step";
    EXPECT_NEAR(lastHeight, onStep, tolerance) << "standing on the step at the end";
    EXPECT_GT(lastX, nearFace + radius) << "its centre is over the step";
    EXPECT_LT(lastX, kStepCentre[0] + kStepSize[0] * 0.5) << "and the step is long enough";
    // Grounded every frame from the second: the walk covers the speed over every frame but the first.
    EXPECT_NEAR(lastX - kStart[0], kSpeed * (frames - 1) / 30.0, 0.05);

    // One OnControllerColliderHit per collider touched, with the controller itself in the hit.
    const std::regex hit("DemoCharacterWalker: hit ([^\\n]+?) normal (\\S+) (\\S+) (\\S+) controller (True|False) at frame (\\d+)");
    int ground = 0, step = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), hit), end; it != end; ++it)
    {
        const std::string name = (*it)[1];
        EXPECT_EQ((*it)[5], "True") << name;
        if (name == "Physics Ground")
        {
            ++ground;
            EXPECT_NEAR(std::stod((*it)[3]), 1.0, 1e-3) << "the ground's normal is up";
        }
        else if (name == "Character Step")
        {
            ++step;
            EXPECT_LT(std::stod((*it)[2]), 0.0) << "the step is met from its -X side";
            EXPECT_EQ(std::stoi((*it)[6]), climbStart) << "first met when the climb begins";
        }
        else
            ADD_FAILURE() << "touched " << name;
    }
    EXPECT_EQ(ground, 1);
    EXPECT_EQ(step, 1);
}

// The trigger characters' lines: per frame their place, and each trigger they enter or leave with the
// place they have then (where the move before put them).
struct TriggerCharacterLog
{
    std::vector<double> x, y;  // by frame, from frame 1
    std::vector<bool> grounded;
    std::vector<int> enterFrames, exitFrames;
    std::vector<double> enterX, exitX;
    std::vector<std::string> hits, triggers;
};

inline TriggerCharacterLog ReadTriggerCharacter(const std::string& text, const std::string& name)
{
    TriggerCharacterLog log;
    const std::regex frame("DemoCharacterTrigger: " + name + " frame (\\d+) x (\\S+) y (\\S+) z (\\S+) grounded (True|False)");
    for (std::sregex_iterator it(text.begin(), text.end(), frame), end; it != end; ++it)
    {
        EXPECT_EQ(std::stoi((*it)[1]), static_cast<int>(log.x.size()) + 1) << name << ": one line a frame";
        log.x.push_back(std::stod((*it)[2]));
        log.y.push_back(std::stod((*it)[3]));
        log.grounded.push_back((*it)[5] == "True");
    }
    const std::regex event("DemoCharacterTrigger: " + name + " (enters|leaves) ([^\\n]+?) at frame (\\d+) x (\\S+) y (\\S+) z (\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), event), end; it != end; ++it)
    {
        const bool enter = (*it)[1] == "enters";
        log.triggers.push_back((*it)[2]);
        (enter ? log.enterFrames : log.exitFrames).push_back(std::stoi((*it)[3]));
        (enter ? log.enterX : log.exitX).push_back(std::stod((*it)[4]));
    }
    const std::regex hit("DemoCharacterTrigger: " + name + " hits ([^\\n]+?) at frame (\\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), hit), end; it != end; ++it)
        log.hits.push_back((*it)[1]);
    return log;
}

inline void CheckControllersAndTriggers(const std::string& text, int frames)
{
    const double radius = 0.3, halfHeight = 1.0, skin = 0.08, onGround = halfHeight + skin, tolerance = 4e-3;
    const double frameTime = 1.0 / 30.0, step = kTriggerWalkerSpeed * frameTime;

    // The walker: SimpleMove walks at the speed in every frame after one that ended grounded (in the
    // air it keeps its last grounded speed, none at the start), as if the trigger were not there.
    const TriggerCharacterLog walker = ReadTriggerCharacter(text, "Trigger Walker");
    ASSERT_EQ(static_cast<int>(walker.x.size()), frames) << "the walker logs every frame";
    double expected = kTriggerWalkerStart[0];
    for (int f = 0; f < frames; ++f)
    {
        if (f > 0 && walker.grounded[f - 1])
            expected += step;
        EXPECT_NEAR(walker.x[f], expected, 1e-3) << "walker x, frame " << f + 1;
        if (f >= 3)
        {
            EXPECT_TRUE(walker.grounded[f]) << "frame " << f + 1;
            EXPECT_NEAR(walker.y[f], onGround, tolerance) << "walker height, frame " << f + 1;
        }
    }
    const double nearFace = kWalkerTriggerCentre[0] - kWalkerTriggerSize[0] * 0.5, farFace = kWalkerTriggerCentre[0] + kWalkerTriggerSize[0] * 0.5;
    EXPECT_GT(walker.x.back() - radius, farFace + 1.0) << "past the trigger at the end";
    ASSERT_EQ(walker.enterFrames.size(), 1u) << "enters once";
    ASSERT_EQ(walker.exitFrames.size(), 1u) << "leaves once";
    EXPECT_EQ(walker.triggers.front(), "Walker Trigger");
    EXPECT_EQ(walker.triggers.back(), "Walker Trigger");
    // A step of the physics runs after each move: the message comes with the first place whose capsule
    // (radius only: the skin is the move's, not the shape's) overlaps the box, or the first clear of it.
    EXPECT_GT(walker.enterX[0] + radius, nearFace) << "entered only once the capsule reached the near face";
    EXPECT_LE(walker.enterX[0] + radius, nearFace + step + 1e-3) << "entered within a frame's move of reaching it";
    EXPECT_GT(walker.exitX[0] - radius, farFace) << "left only once clear of the far face";
    EXPECT_LE(walker.exitX[0] - radius, farFace + step + 1e-3) << "left within a frame's move of clearing it";
    EXPECT_LT(walker.enterFrames[0], walker.exitFrames[0]);
    EXPECT_EQ(walker.hits, std::vector<std::string>{"Physics Ground"}) << "the trigger is never hit";

    // The sitter: stays on the floor inside its trigger, which it enters once and never leaves.
    const TriggerCharacterLog sitter = ReadTriggerCharacter(text, "Trigger Sitter");
    ASSERT_EQ(static_cast<int>(sitter.x.size()), frames) << "the sitter logs every frame";
    for (int f = 0; f < frames; ++f)
    {
        EXPECT_NEAR(sitter.x[f], kTriggerSitterStart[0], 1e-4) << "sitter x, frame " << f + 1;
        // It starts 0.02 above the ground and falls onto it within the first frames.
        EXPECT_LE(sitter.y[f], kTriggerSitterStart[1] + 1e-4) << "sitter height, frame " << f + 1;
        EXPECT_GE(sitter.y[f], onGround - tolerance) << "never below the floor, frame " << f + 1;
        if (f >= 3)
        {
            EXPECT_NEAR(sitter.y[f], onGround, tolerance) << "on the floor, frame " << f + 1;
        }
    }
    ASSERT_EQ(sitter.enterFrames.size(), 1u) << "the sitter enters its trigger once";
    EXPECT_EQ(sitter.triggers.front(), "Sitter Trigger");
    EXPECT_LE(sitter.enterFrames[0], 2) << "at the first physics step";
    EXPECT_TRUE(sitter.exitFrames.empty()) << "and never leaves it";
    EXPECT_EQ(sitter.hits, std::vector<std::string>{"Physics Ground"});
}
}  // namespace democharacter
