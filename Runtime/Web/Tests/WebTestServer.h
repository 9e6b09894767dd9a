#pragma once
// The recording server of the web tests as a child process (Python's http.server on a loopback
// port the kernel chooses, its first output line), and a loopback port where nothing listens.
// Header-only: the web tests, the hosted binding checks and the web test game's test share it.

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Starts the program with its standard output on a pipe; the pid, or -1 (readFd then -1 too).
inline pid_t SpawnWithOutputPipe(const std::vector<std::string>& arguments, int& readFd)
{
    readFd = -1;
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0)
    {
        close(fds[0]);
        return -1;
    }
    readFd = fds[0];
    return pid;
}

// The recording server writing its records to the file; stopped with the object.
class TestServerProcess
{
public:
    TestServerProcess(const char* python, const char* script, const std::string& records,
                      const std::vector<std::string>& extra = std::vector<std::string>())
    {
        std::vector<std::string> arguments = {python, script, records};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        int fd;
        m_Pid = SpawnWithOutputPipe(arguments, fd);
        if (m_Pid < 0)
            return;
        std::string line;
        char c;
        while (read(fd, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(fd);
        m_Port = std::atoi(line.c_str());
    }
    ~TestServerProcess()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    int Port() const { return m_Port; }

private:
    pid_t m_Pid = -1;
    int m_Port = 0;
};

// A loopback port that was bound and is not listening: a connection to it is refused.
inline int ClosedLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, (sockaddr*)&address, sizeof(address));
    getsockname(fd, (sockaddr*)&address, &length);
    close(fd);
    return ntohs(address.sin_port);
}
