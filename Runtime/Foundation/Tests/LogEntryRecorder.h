#pragma once
// Records the log entries dispatched while it lives (message and log type). It takes the log's
// listener slot for that time and hands every entry on to the global log-message callbacks, whose
// connection to the log it leaves in place afterwards (even when an earlier test cleared it).
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Mutex.h"

class LogEntryRecorder
{
public:
    LogEntryRecorder()
    {
        s_Current = this;
        SetLogMessageListener(&Listen);
    }
    ~LogEntryRecorder()
    {
        SetLogMessageListener(&Forward);
        s_Current = nullptr;
    }

    std::vector<std::pair<std::string, int>> Entries()
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Entries;
    }

private:
    static void Forward(const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool isMainThread)
    {
        GlobalCallbacks::Get().logMessageCallbacks.Invoke(message, stackTrace, logType, isMainThread);
    }

    static void Listen(const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool isMainThread)
    {
        if (LogEntryRecorder* recorder = s_Current)
        {
            Mutex::AutoLock lock(recorder->m_Mutex);
            recorder->m_Entries.emplace_back(message.c_str(), logType);
        }
        Forward(message, stackTrace, logType, isMainThread);
    }

    static inline LogEntryRecorder* s_Current = nullptr;
    Mutex m_Mutex;
    std::vector<std::pair<std::string, int>> m_Entries;
};
