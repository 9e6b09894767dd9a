#pragma once
// A real player process run by an end-to-end test: started without a display, with its standard
// output and error in one file, preferences in a folder of the test's own; its output, exit status
// and log read back.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct PlayerRun
{
    pid_t pid = -1;
    std::filesystem::path outputPath;
    std::filesystem::path logPath;  // the player's log file, when the test reads it too

    // The standard output and error, then the log file.
    std::string Output() const
    {
        std::stringstream ss;
        for (const std::filesystem::path& path : {outputPath, logPath})
        {
            if (path.empty())
                continue;
            std::ifstream in(path);
            if (in)
                ss << in.rdbuf();
        }
        return ss.str();
    }
    // Exit status (128 + signal when a signal ended it), or -1 when it had to be killed after the
    // time-out.
    int Wait(double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
    }
    bool WaitForOutput(const std::string& text, double seconds) const
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (Output().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool Running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
};

// Kills the player if the test leaves early.
struct KillOnExit
{
    PlayerRun& run;
    ~KillOnExit()
    {
        if (run.pid > 0 && waitpid(run.pid, nullptr, WNOHANG) == 0)
        {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, nullptr, 0);
        }
    }
};

// Forks and runs `exe` with `args`; `env` entries ("NAME=value") are set in the child.
inline pid_t SpawnPlayer(const std::filesystem::path& exe, const std::filesystem::path& outputPath,
                         const std::filesystem::path& configHome, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {})
{
    pid_t pid = fork();
    if (pid == 0)
    {
        int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        unsetenv("DISPLAY");
        unsetenv("QORVA_LOG_FILE");
        setenv("QORVA_NO_MESSAGE_BOXES", "1", 1);
        // Preferences go to the test's folder, never to the user's.
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        std::string path = exe.string();
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

#ifdef QORVA_EMPTY_GAME_TOOL
// The managers files of a game without scenes or scripts ("globalgamemanagers" with the player
// settings' names, "globalgamemanagers.assets"), written by the project's game writer.
inline bool WriteEmptyGameManagers(const std::filesystem::path& data, const char* company, const char* product)
{
    const std::string command = std::string("'") + QORVA_EMPTY_GAME_TOOL + "' --empty-game '" + data.string() + "' '" +
                                company + "' '" + product + "'";
    return std::system(command.c_str()) == 0;
}
#endif
