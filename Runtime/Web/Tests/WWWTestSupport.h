#pragma once
// What the legacy download tests share: the object system with the engine's classes (asset
// bundles, managers, the delayed calls) and a capture of log entries.

#include "Foundation/Tests/OutputCapture.h"
#include "Foundation/Tests/ScopedEnvironmentVariable.h"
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
using ScopedEnv = ScopedEnvironmentVariable;

