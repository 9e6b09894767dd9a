// openbox, a window manager that frames its windows with a border and a title bar, on a test's
// private X server for the life of the object: in a process group of its own, its settings and
// cache under the given folder. Ready once it frames the windows mapped from then on.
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

    // `x` is a connection to the server through which the manager's arrival is watched.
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
        // Ready once it frames a window mapped now: a probe window of the watching connection is
        // mapped until openbox has reparented it (a generous bound: only a manager that never
        // starts reaches it). The root window naming the manager comes earlier than that.
        const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 16, 16, 0, 0, 0);
        XMapWindow(x, probe);
        XSync(x, False);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_Ready && std::chrono::steady_clock::now() < end)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            m_Ready = XQueryTree(x, probe, &root, &parent, &children, &count) && parent != DefaultRootWindow(x);
            if (children != nullptr)
                XFree(children);
            if (!m_Ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XDestroyWindow(x, probe);
        XSync(x, False);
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
