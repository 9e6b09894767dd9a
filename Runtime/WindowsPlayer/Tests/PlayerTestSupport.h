#pragma once
// Shared helpers of the player shell's tests.

#include "Foundation/Tests/OutputCapture.h"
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

// Standard output (where console lines go) is captured with Foundation's OutputCapture.

// Puts the shell's globals, the stand-in services and the callbacks back to a new process's state.
void ResetPlayerForTest();
