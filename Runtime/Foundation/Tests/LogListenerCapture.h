#pragma once
// For tests: the messages of the log entries dispatched while a capture lives, taken through the
// log's listener slot (which it empties again at its end).
#include "Foundation/Log/Log.h"

#include <string>
#include <vector>

class LogListenerCapture
{
public:
    LogListenerCapture()
    {
        static std::vector<std::string> entries;
        entries.clear();
        s_Entries = &entries;
        SetLogMessageListener(&Capture);
    }
    ~LogListenerCapture()
    {
        SetLogMessageListener(nullptr);
        s_Entries = nullptr;
    }
    // The messages holding the text.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& entry : *s_Entries)
            count += entry.find(text) != std::string::npos;
        return count;
    }
    size_t Size() const { return s_Entries->size(); }
    // Every message, each followed by a new line.
    std::string All() const
    {
        std::string all;
        for (const std::string& entry : *s_Entries)
            all += entry + "\n";
        return all;
    }

private:
    static void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
    {
        if (s_Entries != nullptr)
            s_Entries->push_back(message.c_str());
    }
    static inline std::vector<std::string>* s_Entries = nullptr;
};
