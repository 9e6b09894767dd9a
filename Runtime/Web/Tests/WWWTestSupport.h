#pragma once
// What the legacy download tests share: the object system with the engine's classes (asset
// bundles, managers, the delayed calls) and a capture of log entries.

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

// Redirects the standard output (where console lines go) into a temporary file.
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
    ~StdoutCapture() { Finish(); }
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

private:
    FILE* m_File = nullptr;
    int m_Saved = -1;
    std::string m_Text;
};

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

