// openbox, a window manager that frames its windows with a border and a title bar, on a test's
// private X server for the life of the object: in a process group of its own, its settings and
// cache under the given folder. Ready once it has taken the screen (the root window names it).
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class OpenboxWindowManager
{
public:
    static bool Installed() { return system("command -v openbox >/dev/null 2>&1") == 0; }

    // `x` is a connection to the server that is watched for the manager's arrival.
    OpenboxWindowManager(Display* x, const std::string& display, const std::string& home)
    {
        m_Pid = fork();
        if (m_Pid == 0)
        {
            setpgid(0, 0);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            _exit(127);
        }
        if (m_Pid < 0)
            return;
        setpgid(m_Pid, m_Pid);
        // A generous bound: only a manager that never starts reaches it.
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_Ready && std::chrono::steady_clock::now() < end)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            m_Ready = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                         &after, &data) == Success &&
                      count == 1;
            if (data != nullptr)
                XFree(data);
            if (!m_Ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~OpenboxWindowManager()
    {
        if (m_Pid <= 0)
            return;
        kill(-m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
    OpenboxWindowManager(const OpenboxWindowManager&) = delete;
    OpenboxWindowManager& operator=(const OpenboxWindowManager&) = delete;
    bool Ready() const { return m_Ready; }

private:
    pid_t m_Pid = -1;
    bool m_Ready = false;
};
