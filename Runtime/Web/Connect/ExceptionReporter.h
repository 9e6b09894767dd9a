#pragma once
// Reports the managed exceptions that reach the log to the crash-reporting service: each distinct
// exception (by message and stack trace) is posted at once as a JSON object, repeats are counted
// and posted with their count at pauses and at the quit. Made when a session starts with crash
// reporting enabled, deleted when it stops.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

struct ExceptionReport
{
    QorvaStr projectId, message, stackTrace, version, os, cpu, gfx;
    uint32_t counter = 0;
    QorvaStr ToJson() const;
};

class ExceptionReporter
{
public:
    static constexpr size_t kMaxMessageBytes = 255;
    static constexpr size_t kMaxStackTraceBytes = 65535;
    static constexpr size_t kHashedStackTraceBytes = 4096;
    static constexpr size_t kMaxReports = 100;
    static constexpr uint32_t kMaxRepeats = 10000;
    static constexpr int kLogTypeException = 4;

    ExceptionReporter(const QorvaStr& eventUrl, const QorvaStr& projectId);
    ~ExceptionReporter();
    ExceptionReporter(const ExceptionReporter&) = delete;
    ExceptionReporter& operator=(const ExceptionReporter&) = delete;

    void OnLogMessage(const QorvaStr& message, const QorvaStr& stackTrace, int logType);
    // Sends every report with repeats not yet sent, then forgets them all; the number sent.
    size_t Flush();
    bool IsActive() const { return m_Active; }
    const QorvaStr& GetUrl() const { return m_Url; }
    size_t GetReportCount();

    // Where reports go; by default a POST through the web request layer. Tests may replace it.
    typedef bool (*SendFunction)(const QorvaStr& url, const QorvaStr& json);
    static void SetSendFunction(SendFunction send);

private:
    typedef std::pair<uint64_t, uint64_t> Key;
    void Shutdown();
    void StopReporting();
    bool Send(const ExceptionReport& report);
    static void FlushCallback(const void* self);
    static void LogCallback(const void* self, const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool mainThread);
    static void RehookCallback(const void* self);

    bool m_Active = true;
    QorvaStr m_Url;
    QorvaStr m_ProjectId;
    std::recursive_mutex m_Lock;
    std::map<Key, ExceptionReport> m_Reports;
};
