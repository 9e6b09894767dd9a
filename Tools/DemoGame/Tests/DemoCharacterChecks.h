#pragma once
// The physics test game's character, from its walker's log (DemoCharacter.h): standing on the ground
// at half its height plus the skin, walking at its speed, climbing the 0.25 step (offset 0.3) without
// overshooting, standing on top of it at the end, grounded all along, one hit per collider touched.

#include "DemoCharacter.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <string>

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
}  // namespace democharacter
