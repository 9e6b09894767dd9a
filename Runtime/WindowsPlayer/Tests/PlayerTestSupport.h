#pragma once
// Shared helpers of the player shell's tests.

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

// Installs an argument vector for the life of the scope (texts are copied and kept alive).
class ArgvScope
{
public:
    explicit ArgvScope(std::vector<std::string> args) : m_Texts(std::move(args))
    {
        for (const std::string& t : m_Texts)
            m_Pointers.push_back(t.c_str());
        SetupARGV(static_cast<int>(m_Pointers.size()), m_Pointers.data());
    }
    ~ArgvScope()
    {
        static const char* kEmpty[] = {"", "player"};
        SetupARGV(2, kEmpty);
    }

private:
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Pointers;
};

// Collects the messages of log entries (errors, warnings, logs) while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
};

// Redirects the standard output (where printf_console writes) into a temporary file.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_File = std::tmpfile();
        m_Saved = dup(1);
        dup2(fileno(m_File), 1);
    }
    std::string Finish()
    {
        if (m_Saved < 0)
            return m_Text;
        std::fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
        m_Saved = -1;
        std::rewind(m_File);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), m_File)) > 0)
            m_Text.append(buffer, n);
        std::fclose(m_File);
        return m_Text;
    }
    ~StdoutCapture() { Finish(); }

private:
    FILE* m_File = nullptr;
    int m_Saved = -1;
    std::string m_Text;
};

// Puts the shell's globals, the stand-in services and the callbacks back to a new process's state.
void ResetPlayerForTest();
