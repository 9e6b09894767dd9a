// The mixer's fast decibel conversion against the same approximation in double precision (Python)
// and against the exact power.
#include "Audio/mixer/AudioMixerMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

TEST(AudioMixerMath, DecibelsToLinearFollowTheFastApproximationAndStayNearThePower)
{
    std::vector<float> dBs = {-100.0f, -80.0f, -79.99f, -60.0f, -40.0f, -20.0f, -12.0f, -6.0206f, -3.0f, -1.0f, 0.0f, 0.5f, 3.0f, 6.0206f, 12.0f, 20.0f};
    std::string command = "python3 '" + std::string(QORVA_SOURCE_DIR) + "/Runtime/Audio/Tests/mixer_math_reference.py'";
    for (float dB : dBs)
        command += " " + std::to_string(dB);
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[256];
        while (fgets(line, sizeof(line), pipe))
            output += line;
        pclose(pipe);
    }
    std::istringstream in(output);
    for (float dB : dBs)
    {
        double fast = -1, exact = -1;
        ASSERT_TRUE(in >> fast >> exact) << dB;
        const float ours = DecibelToLinear(dB);
        EXPECT_NEAR(fast, ours, 2e-6 * std::max(1.0, fast)) << dB;
        if (dB > -80.0f)
            EXPECT_NEAR(1.0, ours / exact, 0.005) << dB;  // the quadratic 2^f keeps within half a percent
        else
            EXPECT_EQ(0.0f, ours) << dB;
    }
    EXPECT_NEAR(0.5f, DecibelToLinear(-6.0206f), 1e-3f);
    EXPECT_NEAR(1.0f, DecibelToLinear(0.0f), 1e-6f);
    EXPECT_EQ(0.0f, DecibelToLinear(NAN));
    EXPECT_EQ(0.0f, FastExp2(NAN));
    EXPECT_EQ(0.0f, FastExp2(-1000.0f));
    // The fader coefficients: 1 for no time, between 0 and 1 otherwise.
    EXPECT_EQ(1.0f, OneMinusPowerRoot(0.99f, 0.0f));
    const float coefficient = OneMinusPowerRoot(0.99f, 0.3f * 48000.0f);
    EXPECT_GT(coefficient, 0.0f);
    EXPECT_LT(coefficient, 1e-3f);
    EXPECT_NEAR(1.0 - std::pow(0.01, 1.0 / (0.3 * 48000.0)), coefficient, 2e-5);
}
