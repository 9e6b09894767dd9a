/*
 * Formats a report into a fixed buffer, writes it to the console or the log according to its kind,
 * then passes the same text to the observer if one is set. The printf-style functions and the
 * va_list entry all end in one routine, so the observer is called after the text was written.
 */
#include "QNet/QNetLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace
{
struct ObserverRecord
{
    QNetReportObserver observer;
    void* userData;
};
std::atomic<ObserverRecord*> gObserver{nullptr};
ObserverRecord gObserverStorage[2];
int gObserverSlot = 0;

// The pointer is loaded once, so the null check and the call use the same record even if the
// observer is changed in between.
void Notify(QNetReportKind kind, const char* text)
{
    ObserverRecord* record = gObserver.load(std::memory_order_acquire);
    if (record != nullptr && record->observer != nullptr)
        record->observer(kind, text, record->userData);
}

void Report(QNetReportKind kind, const char* format, va_list args)
{
    // Reports are short; a longer one is cut rather than allocated (the reactor reports too).
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    switch (kind)
    {
    // The text is already formatted; passed as the format itself, a percent sign in it would be
    // read again.
    case kQNetConsoleLine: printf_console("%s", text); break;
    case kQNetErrorEntry: DebugStringToFile(text, 0, "", __LINE__, kLogModeError); break;
    case kQNetWarningEntry: DebugStringToFile(text, 0, "", __LINE__, kLogModeWarning); break;
    case kQNetLogEntry: DebugStringToFile(text, 0, "", __LINE__, kLogModeLog); break;
    }
    Notify(kind, text);
}
}  // namespace

// Works only in a function whose last named parameter is called `format`.
#define QNET_REPORT(kind)         \
    va_list args;                 \
    va_start(args, format);       \
    Report(kind, format, args);   \
    va_end(args)

void QNetReportV(QNetReportKind kind, const char* format, va_list args) { Report(kind, format, args); }
void QNetConsole(const char* format, ...) { QNET_REPORT(kQNetConsoleLine); }
void QNetError(const char* format, ...) { QNET_REPORT(kQNetErrorEntry); }
void QNetWarning(const char* format, ...) { QNET_REPORT(kQNetWarningEntry); }
void QNetLog(const char* format, ...) { QNET_REPORT(kQNetLogEntry); }

void SetQNetReportObserver(QNetReportObserver observer, void* userData)
{
    // Two alternating records: the reactor may still read the previous one while it is replaced.
    if (observer == nullptr)
    {
        gObserver.store(nullptr, std::memory_order_release);
        return;
    }
    gObserverSlot ^= 1;
    // Filled before its address is published below.
    gObserverStorage[gObserverSlot] = ObserverRecord{observer, userData};
    gObserver.store(&gObserverStorage[gObserverSlot], std::memory_order_release);
}
