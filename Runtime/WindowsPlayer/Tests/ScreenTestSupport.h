#pragma once
// Screen and OpenGL tests run their checks in a child process of the test executable, because the
// display connection and the GL platform are chosen once per process: with DISPLAY pointing at a
// private Xvfb server, or with DISPLAY unset (headless, EGL). A child test is named "...Child.*" and
// skips itself unless QORVA_SCREEN_CHILD is set.

#include <gtest/gtest.h>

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

// A private Xvfb server for the life of the object.
class XvfbServer
{
public:
    explicit XvfbServer(const char* screen = "1280x1024x24")
    {
        if (system("command -v Xvfb >/dev/null 2>&1") != 0)
            return;
        // The server picks a free display number itself and writes it to the pipe once it listens.
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "+extension",
                   "RANDR", "+extension", "GLX", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
        {
            m_Display = std::atoi(number.c_str());
            m_Ready = true;
        }
    }
    ~XvfbServer()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool Ready() const { return m_Ready; }
    std::string DisplayName() const { return ":" + std::to_string(m_Display); }

private:
    pid_t m_Pid = -1;
    int m_Display = 0;
    bool m_Ready = false;
};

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
