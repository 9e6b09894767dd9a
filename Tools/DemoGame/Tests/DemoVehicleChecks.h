#pragma once
// The physics test game's car, from its probe's log (DemoVehicle.h): all four wheels on the ground,
// their ground-hit forces carrying the car's weight (within 3 %), each wheel its sprung mass (the
// lever rule of the two axles), and the body resting where the springs' compressions put it.

#include "DemoVehicle.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <string>

namespace demovehicle
{
inline void CheckCarAtRest(const std::string& text)
{
    EXPECT_NE(text.find("DemoVehicleProbe: wheels 4 mass 1000"), std::string::npos);
    const std::regex line("DemoVehicleProbe: step (\\d+) grounded (\\d) force (\\S+) weight (\\S+) height (\\S+) wheels"
                          " (\\S+)/(\\S+)/Physics Ground (\\S+)/(\\S+)/Physics Ground (\\S+)/(\\S+)/Physics Ground (\\S+)/(\\S+)/Physics Ground");
    std::smatch last;
    int lines = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it, ++lines)
        last = *it;
    ASSERT_GE(lines, 6) << "a line every 25 fixed steps";
    const double g = 9.81, weight = kMass * g, spring = 35000, travel = 0.3;
    EXPECT_EQ(last[2], "4");
    EXPECT_NEAR(std::stod(last[4]), weight, 1e-3);
    EXPECT_NEAR(std::stod(last[3]), weight, 0.03 * weight) << "the wheels' forces carry the car";
    // The lever rule of the two axles, half to each wheel of an axle.
    const double wheelbase = kFrontZ - kRearZ;
    const double frontMass = kMass * -kRearZ / wheelbase / 2, rearMass = kMass * kFrontZ / wheelbase / 2;
    double sprungSum = 0;
    for (int wheel = 0; wheel < 4; ++wheel)
    {
        const double force = std::stod(last[6 + 2 * wheel]), sprung = std::stod(last[7 + 2 * wheel]);
        sprungSum += sprung;
        EXPECT_NEAR(sprung, wheel < 2 ? frontMass : rearMass, 0.01 * sprung) << "wheel " << wheel;
        EXPECT_NEAR(force, sprung * g, 0.03 * sprung * g) << "wheel " << wheel;
    }
    EXPECT_NEAR(sprungSum, kMass, 0.01 * kMass);
    // At rest each spring is compressed by sprung mass * g / spring from full droop; the wheel's
    // centre hangs 0.3 below the body at full compression, the travel below that, its radius lower.
    const double droopBottom = -kWheelY + travel + kWheelRadius;
    const double front = droopBottom - frontMass * g / spring, rear = droopBottom - rearMass * g / spring;
    const double centre = front + (rear - front) * kFrontZ / wheelbase;
    EXPECT_NEAR(std::stod(last[5]), centre, 2e-3) << "the body rests on its springs";
}
}  // namespace demovehicle
