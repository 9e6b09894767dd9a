#pragma once
// The transport's two kinds of report: console lines ("Log:", "Warning:", "Error:" texts about
// received traffic, written with printf_console) and log entries (API misuse and configuration
// errors, written with DebugStringToFile). Both may come from the reactor thread.

#include "Foundation/Log/Log.h"

#include <cstdarg>

enum QNetReportKind
{
    kQNetConsoleLine = 0,
    kQNetErrorEntry = 1,
    kQNetWarningEntry = 2,
    kQNetLogEntry = 3
};

void QNetConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QNetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QNetWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QNetLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QNetReportV(QNetReportKind kind, const char* format, va_list args);

// An observer of every report, called after it was written (tests watch the transport with it).
// It may be called from the reactor thread; null removes it.
typedef void (*QNetReportObserver)(QNetReportKind kind, const char* text, void* userData);
void SetQNetReportObserver(QNetReportObserver observer, void* userData);
