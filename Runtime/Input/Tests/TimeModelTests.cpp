// The time manager against an independent model: Tests/Data/time_model.py does the same arithmetic
// in numpy float32/float64 over a scripted clock trace of about 10k frames (stalls, tiny frames,
// scales 0, 2 and 100, pauses, level loads, capture rate 30, fixed-step changes) and writes what
// each frame must report. The manager replays the trace on a scripted clock; every value agrees
// bit for bit.

#include "TimeTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
uint32_t TimeModelBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
uint64_t TimeModelBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs the model into a scratch folder; empty lists when it fails.
void RunModel(std::vector<std::string>& trace, std::vector<std::string>& expected)
{
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("qorva_time_model_" + std::to_string(getpid()));
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR +
                                "/Runtime/Input/Tests/Data/time_model.py " + folder.string();
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    trace = ReadLines(folder / "trace.txt");
    expected = ReadLines(folder / "expected.txt");
    std::filesystem::remove_all(folder);
}

// The manager's report of one frame, in the model's format.
std::string Report(TimeManager& time)
{
    char line[224];
    const int frame = time.GetFrameCount();
    const double current = time.GetCurTime();
    const float delta = time.GetDeltaTime();
    const float smooth = time.GetSmoothDeltaTime();
    const float inverse = time.GetInvDeltaTime();
    int steps = 0;
    double firstSinceLoad = time.GetTimeSinceLevelLoad();
    while (time.StepFixedTime())
    {
        // Inside a step the fixed holder is the one readers see.
        if (time.GetCurTime() != time.GetFixedTime())
            return "active time is not the fixed time in a fixed step";
        if (steps == 0)
            firstSinceLoad = time.GetTimeSinceLevelLoad();
        ++steps;
    }
    std::snprintf(line, sizeof(line), "%d %016" PRIx64 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %d %016" PRIx64
                  " %016" PRIx64 " %016" PRIx64 " %016" PRIx64,
                  frame, TimeModelBits(current), TimeModelBits(delta), TimeModelBits(smooth), TimeModelBits(inverse), steps, TimeModelBits(time.GetFixedTime()),
                  TimeModelBits(time.GetUnscaledTime()), TimeModelBits(firstSinceLoad), TimeModelBits(time.GetTimeSinceLevelLoad()));
    return line;
}
}  // namespace

TEST(TimeModel, ManagerAgreesWithTheIndependentModelBitForBit)
{
    std::vector<std::string> trace, expected;
    RunModel(trace, expected);
    ASSERT_GT(trace.size(), 9000u);
    ASSERT_GT(expected.size(), 9000u);

    ScriptedClock::Install(0.0);
    {
        ScopedTimeManager time;
        size_t frame = 0;
        int mismatches = 0;
        bool loadPending = false;
        for (const std::string& line : trace)
        {
            const size_t space = line.find(' ');
            const std::string word = line.substr(0, space);
            const char* argument = space == std::string::npos ? "" : line.c_str() + space + 1;
            const double value = std::strtod(argument, nullptr);  // hexadecimal floats, exact
            if (word == "reset")
            {
                ScriptedClock::now = value;
                time->ResetTime(true);
            }
            else if (word == "scale")
                time->SetTimeScale(static_cast<float>(value));
            else if (word == "fixed")
                time->SetFixedDeltaTime(static_cast<float>(value));
            else if (word == "max")
                time->SetMaximumDeltaTime(static_cast<float>(value));
            else if (word == "capture")
                time->SetCaptureFramerate(std::atoi(argument));
            else if (word == "pause")
                time->MarkFirstFrameAfterPause();
            else if (word == "load")
                loadPending = true;
            else if (word == "frame")
            {
                ScriptedClock::now = value;
                time->Update();
                // The player integrates a load after the frame's time update, before its fixed steps.
                if (loadPending)
                    time->LevelLoaded();
                loadPending = false;
                ASSERT_LT(frame, expected.size());
                const std::string got = Report(*time);
                if (got != expected[frame] && ++mismatches <= 5)
                    ADD_FAILURE() << "frame " << frame << " after trace line '" << line << "'\n  model:   "
                                  << expected[frame] << "\n  manager: " << got;
                ++frame;
            }
            else
                FAIL() << "unknown trace line " << line;
        }
        EXPECT_EQ(expected.size(), frame);
        EXPECT_EQ(0, mismatches);
    }
    ScriptedClock::Uninstall();
}
