/*
 * Puts a static function in the log's listener slot; it finds the live recorder through one static
 * pointer and appends to its list under a mutex. Recorders must not overlap, since a second would
 * take over both pointer and slot.
 */
#pragma once
// Records the log entries dispatched while it lives (message and log type), through the log's
// message listener.
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Mutex.h"

class LogRecorder
{
public:
    LogRecorder()
    {
        s_Current = this;
        SetLogMessageListener(&Listen);
    }
    ~LogRecorder()
    {
        SetLogMessageListener(nullptr);
        s_Current = nullptr;
    }

    // Returns a copy made under the lock, so other threads may go on logging meanwhile.
    std::vector<std::pair<std::string, int>> Entries()
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Entries;
    }

private:
    static void Listen(const QorvaStr& message, const QorvaStr&, int logType, bool)
    {
        if (LogRecorder* recorder = s_Current)
        {
            Mutex::AutoLock lock(recorder->m_Mutex);
            recorder->m_Entries.emplace_back(message.c_str(), logType);
        }
    }

    static inline LogRecorder* s_Current = nullptr;
    Mutex m_Mutex;
    std::vector<std::pair<std::string, int>> m_Entries;
};
