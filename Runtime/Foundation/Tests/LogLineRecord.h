#pragma once
// For tests: every log line (message only) written since the last StartLog, through a sink that
// stays installed once the first StartLog installs it and keeps the lines from the other sinks.
#include "Foundation/Log/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline bool LogSink(LogType, const char* format, va_list args)
{
    char buffer[4096];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    LogLines().push_back(buffer);
    return true;
}

// Installs the sink once and starts a fresh record.
inline void StartLog()
{
    static bool installed = false;
    if (!installed)
    {
        AddLogSink(LogSink);
        installed = true;
    }
    LogLines().clear();
}

// The lines holding the text.
inline int CountLogLines(const std::string& text)
{
    int count = 0;
    for (const std::string& line : LogLines())
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}
