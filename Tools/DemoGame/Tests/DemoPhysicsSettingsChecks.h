#pragma once
// The physics test game's settings experiments, from their script's log (DemoPhysicsSettings.cs):
// each pair differs in one setting, and each is held against what the setting promises or against
// a closed formula.

#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace demophysicssettings
{
// The values of every "DemoPhysicsSettings: <what> step <n> ..." line, in step order from step 1.
inline std::vector<std::vector<double>> Series(const std::string& text, const std::string& what, size_t values)
{
    std::string pattern = "DemoPhysicsSettings: " + what + " step (\\d+)";
    for (size_t i = 0; i < values; ++i)
        pattern += " (\\S+)";
    const std::regex line(pattern + "\n");
    std::vector<std::vector<double>> rows;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        EXPECT_EQ(std::stoi((*it)[1]), (int)rows.size() + 1) << what << ": one line per fixed step";
        std::vector<double> row;
        for (size_t i = 0; i < values; ++i)
            row.push_back(std::stod((*it)[2 + i]));
        rows.push_back(row);
    }
    return rows;
}

inline void CheckSettings(const std::string& text)
{
    EXPECT_NE(text.find("DemoPhysicsSettings: contact offsets 0.01 0.15"), std::string::npos);
    EXPECT_NE(text.find("DemoPhysicsSettings: max angular velocities 3 7"), std::string::npos);
    EXPECT_NE(text.find("DemoPhysicsSettings: solver iterations 3 40"), std::string::npos);
    EXPECT_NE(text.find("DemoPhysicsSettings: bounce threshold 2"), std::string::npos);
    EXPECT_NE(text.find("DemoPhysicsSettings: projection True 0.05"), std::string::npos);
    const double g = 9.81, dt = 0.02;

    // Landing, unit cubes dropped from 3 m onto a ground whose contact offset is 0.01. The step k
    // line holds the height after k - 1 steps: 3 - g dt^2 (k - 1) k / 2 while falling freely. The
    // cube of the default offset (0.01 + 0.01) is last seen 2.8 cm above the ground, so it falls by
    // the formula into it: its deepest point is the formula's at the first step below the ground.
    // The cube of offset 0.15 meets the ground one step before and stops on it: it goes in by less
    // than 5 mm (its offset being 0.15).
    const std::vector<std::vector<double>> landing = Series(text, "landing", 2);
    ASSERT_GT(landing.size(), 100u);
    int below = 0;
    double nearLowest = 10, farLowest = 10;
    for (size_t k = 1; k <= landing.size(); ++k)
    {
        const double formula = 3.0 - g * dt * dt * (k - 1) * k / 2.0;
        if (below == 0 && formula < 0.5)
            below = (int)k;
        if (formula > 0.5 + 0.15 + 0.01)
        {
            EXPECT_NEAR(landing[k - 1][1], formula, 1e-4) << "the far-reaching cube falls freely until it nears the ground, step " << k;
        }
        nearLowest = std::min(nearLowest, landing[k - 1][0]);
        farLowest = std::min(farLowest, landing[k - 1][1]);
    }
    ASSERT_GT(below, 0);
    const double formulaDepth = 0.5 - (3.0 - g * dt * dt * (below - 1) * below / 2.0);
    EXPECT_GT(formulaDepth, 0.1);
    EXPECT_NEAR(0.5 - nearLowest, formulaDepth, 1e-3) << "the default offset is met too late";
    EXPECT_LT(0.5 - farLowest, 0.005) << "the contact offset of 0.15 stops the cube at the ground";
    EXPECT_NEAR(landing.back()[0], 0.5, 0.005);
    EXPECT_NEAR(landing.back()[1], 0.5, 0.005);

    // Depenetration, unit cubes started 0.3 m deep: the one held to 1 m/s climbs out by at most
    // 1 m/s x dt a step; the free one climbs faster. Both end on the ground.
    const std::vector<std::vector<double>> depenetration = Series(text, "depenetration", 2);
    ASSERT_GT(depenetration.size(), 100u);
    double limitedFastest = 0, freeFastest = 0;
    for (size_t k = 1; k < depenetration.size(); ++k)
    {
        limitedFastest = std::max(limitedFastest, depenetration[k][0] - depenetration[k - 1][0]);
        freeFastest = std::max(freeFastest, depenetration[k][1] - depenetration[k - 1][1]);
    }
    EXPECT_LE(limitedFastest, 1.0 * dt + 1e-5);
    EXPECT_GT(limitedFastest, 0.9 * dt) << "it climbs at its limit";
    EXPECT_GT(freeFastest, 2.0 * dt) << "without a limit the cube is pushed out faster";
    EXPECT_NEAR(depenetration.back()[0], 0.5, 0.005);
    EXPECT_NEAR(depenetration.back()[1], 0.5, 0.005);

    // Spin, balls of radius 0.5 and mass 1 (inertia 0.1) under a torque of 20 about Y: 200 rad/s^2,
    // 4 rad/s a step, until each is held at its maximum (3, and the default 7), never above it.
    const std::vector<std::vector<double>> spin = Series(text, "spin", 2);
    ASSERT_GT(spin.size(), 100u);
    EXPECT_NEAR(spin[1][1], 4.0, 1e-3) << "the torque's first step, below the default maximum";
    for (size_t k = 0; k < spin.size(); ++k)
    {
        EXPECT_LE(spin[k][0], 3.0 + 1e-4) << "step " << k + 1;
        EXPECT_LE(spin[k][1], 7.0 + 1e-4) << "step " << k + 1;
    }
    EXPECT_NEAR(spin.back()[0], 3.0, 1e-4);
    EXPECT_NEAR(spin.back()[1], 7.0, 1e-4);

    // Stacks of ten unit boxes dropped with 5 cm gaps: the step from which the fastest box of a
    // stack stays below 5 cm/s. The top box lands at step 17; with 3 iterations as with 40 the
    // stack is at rest (its top box at 9.5) within a few steps of it, as boxes without bounce are:
    // the solver's sweep from the ground up holds a stack whatever the count.
    const std::vector<std::vector<double>> stack = Series(text, "stack", 4);
    ASSERT_GT(stack.size(), 150u);
    const auto settled = [&](int column) {
        size_t from = stack.size();
        while (from > 0 && stack[from - 1][column] < 0.05)
            --from;
        return (int)from + 1;
    };
    const int few = settled(0), many = settled(1);
    EXPECT_LT(many, 30) << "many iterations settle the stack";
    EXPECT_LT(few, 30) << "few iterations settle it too";
    EXPECT_NEAR(stack.back()[2], 9.5, 0.01);
    EXPECT_NEAR(stack.back()[3], 9.5, 0.01);

    // Bounce, balls of full bounciness landing at 1.5 and 3 m/s (dropped from v^2 / 2g above their
    // resting height): below the threshold of 2 m/s the first stays down, above it the second
    // rebounds to most of its height.
    const std::vector<std::vector<double>> bounce = Series(text, "bounce", 2);
    ASSERT_GT(bounce.size(), 100u);
    const double lowDrop = 1.5 * 1.5 / (2 * g), highDrop = 3.0 * 3.0 / (2 * g);
    int lowLanded = 0;
    double lowAfter = 0, highLowest = 10, highRebound = 0;
    for (size_t k = 0; k < bounce.size(); ++k)
    {
        if (lowLanded == 0 && bounce[k][0] < 0.5 + 1e-3)
            lowLanded = (int)k;
        if (lowLanded != 0)
            lowAfter = std::max(lowAfter, bounce[k][0] - 0.5);
        highLowest = std::min(highLowest, bounce[k][1]);
        if (highLowest < 0.5 + 1e-3)
            highRebound = std::max(highRebound, bounce[k][1] - 0.5);
    }
    EXPECT_GT(lowLanded, 0);
    EXPECT_LT(lowAfter, 1e-3) << "no rebound below the threshold (it fell " << lowDrop << ")";
    EXPECT_GT(highRebound, 0.8 * highDrop) << "a rebound above it";

    // Joints: both hung cubes are moved 0.5 m out of their joints at step 10. The projected one is
    // back within its 5 cm at the next step; the other is pulled back by the solver alone, a step
    // at a time, and is still further out.
    const std::vector<std::vector<double>> joint = Series(text, "joint", 2);
    ASSERT_GT(joint.size(), 12u);
    EXPECT_NEAR(joint[9][0], 0.5, 1e-4);
    EXPECT_NEAR(joint[9][1], 0.5, 1e-4);
    EXPECT_LE(std::fabs(joint[10][0]), 0.05 + 1e-4) << "projected";
    EXPECT_GT(joint[10][1], 0.05 + 0.1) << "not projected";
}
}  // namespace demophysicssettings
