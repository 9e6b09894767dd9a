/*
 * Collects formatted log lines through one sink that the first capture adds and that stays
 * afterwards. A shared flag, set by the constructor and cleared by the destructor, decides whether
 * the sink takes a line. The lines are shared as well, so a new capture starts by clearing them.
 */
#pragma once
// For tests: the log lines (messages only) written while a capture lives; while one lives nothing
// reaches the other sinks.
#include "Foundation/Log/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

class LogSinkCapture
{
public:
    LogSinkCapture()
    {
        Lines().clear();
        static bool installed = false;
        if (!installed)
            AddLogSink(&LogSinkCapture::Capture);
        installed = true;
        Active() = true;
    }
    ~LogSinkCapture() { Active() = false; }
    // The lines holding the text.
    size_t Count(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                ++count;
        return count;
    }
    size_t Size() const { return Lines().size(); }
    const std::vector<std::string>& All() const { return Lines(); }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool& Active()
    {
        static bool active = false;
        return active;
    }
    static bool Capture(LogType, const char* format, va_list args)
    {
        // False leaves the line to the other sinks.
        if (!Active())
            return false;
        char buffer[8192];
        // vsnprintf cuts longer text to 8191 characters plus the terminator.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        Lines().push_back(buffer);
        return true;
    }
};
