/*
 * Forks a Python interpreter with two pipes as its standard input and output, and learns the port
 * it listens on from its first output line. Command writes one line and waits for the reply
 * through WaitFor, which runs the caller's pump between reads so that the client makes progress in
 * the same thread. The non-empty lines read while waiting are kept in m_Events, and m_Consumed
 * marks how far earlier waits have got. PumpUntil is a similar bounded wait for any condition.
 */
#pragma once
// The independent Python VRPN server (vrpn_server.py) as a child process: commands go to its
// standard input, its event lines come back from its standard output.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class VRPNTestServer
{
public:
    explicit VRPNTestServer(const std::vector<std::string>& options = {})
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        std::vector<std::string> args = {QORVA_PYTHON3, std::string(QORVA_CLUSTER_TEST_DATA) + "/vrpn_server.py"};
        args.insert(args.end(), options.begin(), options.end());
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child drops its copies of the parent's ends; holding in[1] would keep its own
            // standard input from ever reaching end of file.
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the parent.
            _exit(127);
        }
        // With out[1] closed here, the child's exit gives end of file on m_Out, so ReadLine
        // returns early instead of waiting out its timeout.
        close(in[0]);
        close(out[1]);
        m_In = in[1];
        m_Out = out[0];
        const std::string first = ReadLine();
        // A first line of "port 3884" gives 3884; with any other line, or none, the port stays 0.
        if (first.rfind("port ", 0) == 0)
            m_Port = std::atoi(first.c_str() + 5);
    }
    ~VRPNTestServer()
    {
        if (m_In >= 0)
            close(m_In);
        if (m_Out >= 0)
            close(m_Out);
        // A failed fork leaves -1, and kill with -1 would signal every process it is permitted to
        // reach.
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    VRPNTestServer(const VRPNTestServer&) = delete;
    VRPNTestServer& operator=(const VRPNTestServer&) = delete;

    int Port() const { return m_Port; }
    std::string Url() const { return "127.0.0.1:" + std::to_string(m_Port); }

    // Sends a command and waits for its "ok", keeping the event lines read meanwhile, while
    // `pump` runs (the client's main loop).
    bool Command(const std::string& line, const std::function<void()>& pump = {})
    {
        const std::string text = line + "\n";
        if (write(m_In, text.data(), text.size()) != ssize_t(text.size()))
            return false;
        return WaitFor("ok", pump);
    }
    // Reads event lines until one equals `wanted` (the ones before it are kept in Events()).
    bool WaitFor(const std::string& wanted, const std::function<void()>& pump = {})
    {
        // Lines already read but not yet consumed are searched first. Moving m_Consumed past the
        // match keeps one line from satisfying two waits.
        for (size_t i = m_Consumed; i < m_Events.size(); ++i)
            if (m_Events[i] == wanted)
            {
                m_Consumed = i + 1;
                return true;
            }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (pump)
                pump();
            // With a pump the read waits only 1 ms, so the pump runs often.
            const std::string line = ReadLine(pump ? 1 : 100);
            if (line.empty())
                continue;
            m_Events.push_back(line);
            if (line == wanted)
            {
                m_Consumed = m_Events.size();
                return true;
            }
        }
        return false;
    }
    const std::vector<std::string>& Events() const { return m_Events; }

private:
    std::string ReadLine(int timeoutMs = 20000)
    {
        for (;;)
        {
            // Unfinished text stays in m_Pending between calls, so a timeout in mid-line loses
            // nothing. The timeout applies to each poll, not to the whole line.
            const size_t end = m_Pending.find('\n');
            if (end != std::string::npos)
            {
                std::string line = m_Pending.substr(0, end);
                m_Pending.erase(0, end + 1);
                return line;
            }
            pollfd ready = {m_Out, POLLIN, 0};
            if (poll(&ready, 1, timeoutMs) <= 0)
                return "";
            char chunk[4096];
            const ssize_t n = read(m_Out, chunk, sizeof(chunk));
            if (n <= 0)
                return "";
            m_Pending.append(chunk, size_t(n));
        }
    }

    pid_t m_Pid = -1;
    int m_In = -1;
    int m_Out = -1;
    int m_Port = 0;
    std::string m_Pending;
    std::vector<std::string> m_Events;
    size_t m_Consumed = 0;
};

// Runs `step` until `done` holds (at most 20 s; nothing here measures time).
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the first step, so one that already holds runs no step.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
