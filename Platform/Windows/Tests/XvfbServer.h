// A private Xvfb server for the life of the object (or until Stop), for tests that need an X display
// of their own. With an audit file the server writes a line there for every client that connects
// and leaves ("client N connected from local host ( ... pid=P )").
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class XvfbServer
{
public:
    explicit XvfbServer(const char* screen = "1280x1024x24", const std::string& auditFile = std::string())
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
            // A group of its own, so that the keymap compiler it runs goes with it: a compiler left
            // behind keeps the server's listening sockets, and a client that later tries that display
            // number waits on them for ever.
            setpgid(0, 0);
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (!auditFile.empty())
            {
                int audit = open(auditFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(audit, 2);
            }
            std::string fd = std::to_string(fds[1]);
            // Without -noreset the server resets whenever its last client leaves (a test looking at
            // it briefly before the player connects): it compiles its keymap again meanwhile, and a
            // client connecting then is refused.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                   "+extension", "RANDR", "+extension", "GLX", "-audit", auditFile.empty() ? "1" : "2", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        if (m_Pid < 0)
        {
            close(fds[0]);
            return;
        }
        setpgid(m_Pid, m_Pid);
        // A generous bound: only a server that never starts reaches it.
        std::string number;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < end)
        {
            char c;
            ssize_t n = read(fds[0], &c, 1);
            if (n == 1 && c == '\n')
                break;
            if (n == 1)
                number += c;
            else if (n == 0)
                break;
            else
                usleep(10000);
        }
        close(fds[0]);
        if (!number.empty())
        {
            m_Display = ":" + number;
            m_Ready = true;
        }
    }
    ~XvfbServer() { Stop(); }
    // Ends the server and waits until it has: its clients' connections are closed then.
    void Stop()
    {
        if (m_Pid <= 0)
            return;
        kill(-m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
        // Whatever the server had started and left behind.
        kill(-m_Pid, SIGKILL);
        m_Pid = -1;
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Ready() const { return m_Ready; }
    // ":N", empty when the server did not start.
    const std::string& DisplayName() const { return m_Display; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
    bool m_Ready = false;
};
