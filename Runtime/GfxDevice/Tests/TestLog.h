#pragma once
// Collects what the log receives while a test runs (the sink stays installed for the process).

#include "Foundation/Log/Log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace testlog
{
inline std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Render jobs and worker threads log too: the record takes one line at a time.
inline std::mutex& LinesLock()
{
    static std::mutex lock;
    return lock;
}

inline bool Sink(LogType, const char* format, va_list args)
{
    char buffer[8192];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    std::lock_guard<std::mutex> guard(LinesLock());
    Lines().push_back(buffer);
    return true;
}

// Installs the sink once and starts a fresh record.
inline void Start()
{
    static bool installed = false;
    if (!installed)
    {
        AddLogSink(Sink);
        installed = true;
    }
    std::lock_guard<std::mutex> guard(LinesLock());
    Lines().clear();
}

inline int CountContaining(const std::string& text)
{
    std::lock_guard<std::mutex> guard(LinesLock());
    int count = 0;
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}
}  // namespace testlog
