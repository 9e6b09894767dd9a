#pragma once
// Screen and OpenGL tests run their checks in a child process of the test executable, because the
// display connection and the GL platform are chosen once per process: with DISPLAY pointing at a
// private Xvfb server, or with DISPLAY unset (headless, EGL). A child test is named "...Child.*" and
// skips itself unless QORVA_SCREEN_CHILD is set.

#include <gtest/gtest.h>

#include "Platform/Windows/Tests/XvfbServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline bool InScreenChild() { return std::getenv("QORVA_SCREEN_CHILD") != nullptr; }

#define SCREEN_CHILD_ONLY()                                                  \
    do                                                                       \
    {                                                                        \
        if (!InScreenChild())                                                \
            GTEST_SKIP() << "runs only as a child of its parent test";      \
    } while (0)


// Runs the child tests matching the filter with the environment assignments given (for example
// "DISPLAY=:120" or "-DISPLAY" to unset it) and answers their output.
inline std::string RunScreenChild(const std::string& filter, const std::string& environment)
{
    std::string unsets, assignments;
    size_t start = 0;
    while (start < environment.size())
    {
        size_t end = environment.find(' ', start);
        if (end == std::string::npos)
            end = environment.size();
        std::string item = environment.substr(start, end - start);
        if (!item.empty())
            (item[0] == '-' ? unsets : assignments) += item[0] == '-' ? "-u " + item.substr(1) + " " : item + " ";
        start = end + 1;
    }
    std::string command = "env " + unsets + "QORVA_SCREEN_CHILD=1 QORVA_NO_MESSAGE_BOXES=1 " + assignments;
    command += "/proc/" + std::to_string(getpid()) + "/exe --gtest_filter='" + filter + "' 2>&1";
    std::string out;
    if (FILE* f = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), f))
            out += buffer;
        pclose(f);
    }
    return out;
}

// True when the child run passed every test it ran and ran at least one.
inline bool ScreenChildPassed(const std::string& output)
{
    return output.find("[  PASSED  ]") != std::string::npos && output.find("[  FAILED  ]") == std::string::npos &&
           output.find("[  SKIPPED ]") == std::string::npos;
}
