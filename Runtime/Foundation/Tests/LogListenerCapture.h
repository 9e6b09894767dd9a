#pragma once
// For tests: the log entries dispatched while a capture lives (message, log type and stack trace),
// taken through the log's listener slot (which it empties again at its end).
#include "Foundation/Log/Log.h"

#include <string>
#include <vector>

class LogListenerCapture
{
public:
    struct Entry
    {
        std::string message;
        int logType;
        std::string stackTrace;  // as log listeners get it
    };

    LogListenerCapture()
    {
        static std::vector<Entry> entries;
        entries.clear();
        s_Entries = &entries;
        SetLogMessageListener(&Capture);
    }
    ~LogListenerCapture()
    {
        SetLogMessageListener(nullptr);
        s_Entries = nullptr;
    }
    const std::vector<Entry>& Entries() const { return *s_Entries; }
    // The messages holding the text.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const Entry& entry : *s_Entries)
            count += entry.message.find(text) != std::string::npos;
        return count;
    }
    size_t Size() const { return s_Entries->size(); }
    // Every message, each followed by a new line.
    std::string All() const
    {
        std::string all;
        for (const Entry& entry : *s_Entries)
            all += entry.message + "\n";
        return all;
    }

private:
    static void Capture(const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool)
    {
        if (s_Entries != nullptr)
            s_Entries->push_back(Entry{message.c_str(), logType, stackTrace.c_str()});
    }
    static inline std::vector<Entry>* s_Entries = nullptr;
};
