#pragma once
// A helper program of the tests (a Python relay server or web-socket clients) run beside them:
// commands go to its stdin, and what it reports comes back one line at a time from its stdout
// while the test drives the transport.

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qnettest
{
class TestProcess
{
public:
    explicit TestProcess(const std::vector<std::string>& arguments)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_In = in[1];
        m_Out = out[0];
        fcntl(m_Out, F_SETFL, fcntl(m_Out, F_GETFL) | O_NONBLOCK);
    }
    ~TestProcess()
    {
        Command("quit");
        if (m_In >= 0)
            close(m_In);
        if (m_Pid > 0)
        {
            // The helper ends on "quit" or at the end of its input; a stuck one is stopped.
            for (int i = 0; i < 500 && m_Pid > 0; ++i)
            {
                if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid)
                    m_Pid = -1;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (m_Pid > 0)
            {
                kill(m_Pid, SIGKILL);
                waitpid(m_Pid, nullptr, 0);
            }
        }
        if (m_Out >= 0)
            close(m_Out);
    }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    void Command(const std::string& line)
    {
        const std::string text = line + "\n";
        if (m_In >= 0)
            (void)!write(m_In, text.data(), text.size());
    }
    bool WaitFor(const std::string& prefix, const std::function<void()>& pump, std::string* line = nullptr)
    {
        return WaitForAny({prefix}, pump, line);
    }
    // Reads reported lines while `pump` runs, until one not taken yet starts with one of the prefixes
    // (true: it is taken) or a bound of about 20 s passes (false). Every line read is kept.
    bool WaitForAny(const std::vector<std::string>& prefixes, const std::function<void()>& pump, std::string* line = nullptr)
    {
        for (int i = 0; i < 20000; ++i)
        {
            for (size_t at = 0; at < m_Lines.size(); ++at)
            {
                if (m_Taken[at])
                    continue;
                bool match = false;
                for (const std::string& prefix : prefixes)
                    match = match || m_Lines[at].rfind(prefix, 0) == 0;
                if (match)
                {
                    if (line != nullptr)
                        *line = m_Lines[at];
                    m_Taken[at] = true;
                    return true;
                }
            }
            pump();
            ReadAvailable();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Every line read so far that starts with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : m_Lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    std::string Log() const
    {
        std::string text;
        for (const std::string& line : m_Lines)
            text += line + "\n";
        return text;
    }

private:
    void ReadAvailable()
    {
        char buffer[65536];
        for (;;)
        {
            const ssize_t n = read(m_Out, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            m_Partial.append(buffer, size_t(n));
        }
        size_t end;
        while ((end = m_Partial.find('\n')) != std::string::npos)
        {
            m_Lines.push_back(m_Partial.substr(0, end));
            m_Taken.push_back(false);
            m_Partial.erase(0, end + 1);
        }
    }

    pid_t m_Pid = -1;
    int m_In = -1, m_Out = -1;
    std::string m_Partial;
    std::vector<std::string> m_Lines;
    std::vector<bool> m_Taken;
};

// A helper script of Tests/Data on Debian's interpreter.
inline std::vector<std::string> PythonScript(const std::string& script, const std::vector<std::string>& arguments = {})
{
    std::vector<std::string> argv = {QORVA_PYTHON3, std::string(QORVA_QNET_TEST_DATA) + "/" + script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}
}  // namespace qnettest
