#pragma once
// What the legacy download tests share: the object system with the engine's classes (asset
// bundles, managers, the delayed calls) and a capture of log entries.

#include "Foundation/Tests/OutputCapture.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Registers and initialises the classes once per program.
void SetUpWWWObjectSystem();

// Collects the log entries written while it exists (one capture at a time).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Entries() const;
    int Count(const std::string& substring) const;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);

// Standard output (where console lines go) is captured with Foundation's OutputCapture.

// Sets an environment variable for one scope (unset when value is null).
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_Had = old != nullptr;
        m_Old = old ? old : "";
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_Had)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};

