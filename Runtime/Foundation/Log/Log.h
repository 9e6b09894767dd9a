#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "Foundation/Strings/QorvaString.h"

// Log types, numbered as scripts see them.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeCount = 5
};

enum StackTraceLogType
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2
};

// Mode bits the engine logs with.
enum LogMode
{
    kLogModeError = 1,
    kLogModeAssert = 2,
    kLogModeLog = 4,
    kLogModeScriptingError = 0x100,
    kLogModeWarning = 0x200,
    kLogModeReportBug = 0x8000,
    kLogModeException = 0x20000
};

struct CppLogEntry;
typedef void (*LogEntryCallback)(const CppLogEntry& entry);

// One log entry on its way to the output. It does not own its texts.
struct CppLogEntry
{
    const char* message;
    const char* listenerStackTrace;
    const char* fileStackTrace;
    int errorNumber;
    const char* file;
    int line;
    int mode;
    int instanceID;
    int identifier;
    LogEntryCallback callback;
};

LogType LogTypeFromMode(int mode);

// Writes the formatted text to the log output and flushes it.
extern "C" void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The stream printf_console writes to (the log file, or the standard output).
FILE* GetLogStream();

void DebugStringToFile(const char* message, int errorNumber, const char* file, int line, int mode,
                       int instanceID = 0, int identifier = 0, LogEntryCallback callback = nullptr);
// Fills the entry's stack traces as its log type asks, then dispatches it.
void PrepareLogEntryStackTrace(CppLogEntry& entry);
// Announces the entry to the listeners and sinks and writes it to the log output.
void DispatchLogEntry(const CppLogEntry& entry);

// Stores the log file path; a non-empty QORVA_LOG_FILE replaces it. Returns the path in effect.
QorvaStr SetLogPath(const char* path);
QorvaStr GetLogPath();
// Forgets the log stream, restores descriptors 1 and 2 as they were before a redirection (the
// standard streams stay usable) and frees the path.
void CloseLogFile();
void ReleaseLogSinks();

// A sink receives (log type, format, arguments) for every entry; its result is ignored.
typedef bool (*LogSinkFunc)(LogType type, const char* format, va_list args);
void AddLogSink(LogSinkFunc sink);
// Every entry is also written, without stack traces, to this stream (never closed here).
void SetCleanedLogFile(FILE* file);

void SetStackTraceLogType(int logType, StackTraceLogType type);
StackTraceLogType GetStackTraceLogType(int logType);
void SetAllStackTraceLogTypes(StackTraceLogType type);

typedef void (*ScriptStackTraceProvider)(const char* message, QorvaStr& listenerStackTrace, QorvaStr& fileStackTrace,
                                         int errorNumber, QorvaStr& file, int& line, int mode, int instanceID);
void SetScriptStackTraceProvider(ScriptStackTraceProvider provider);
// The native stack of the calling thread as text, skipping frames; used for stack-trace type Full.
typedef QorvaStr (*NativeStackTraceProvider)(int skipFrames);
void SetNativeStackTraceProvider(NativeStackTraceProvider provider);

// Prints a text line by line, cutting lines longer than maxLineLength (-1: 1,023).
void PrintConsoleLines(const char* text, int maxLineLength = -1);
// Opens the log file in the desktop's program for it ("xdg-open"), or when that fails in the user's
// editor ($VISUAL, else $EDITOR). Returns at once: the programs run without a shell and are waited
// for on a thread of their own. Nothing without a log path.
void OpenConsoleFile();

// Logs the message unless the same (message, mode, instance id) was logged before.
void LogStringOnce(const QorvaStr& message, int mode, int instanceID = 0);
void ClearLogStringOnce();
// The set behind LogStringOnce. It is created on first use; after Destroy every call logs until
// it is created again.
void CreateLogStringOnceSet();
void DestroyLogStringOnceSet();

// Hooks set by later subsystems.
// Whether the player settings exist and whether their "usePlayerLog" is on.
enum PlayerLogSetting
{
    kPlayerSettingsMissing = 0,
    kPlayerLogOff = 1,
    kPlayerLogOn = 2
};
typedef PlayerLogSetting (*PlayerLogSettingQuery)();
void SetPlayerLogSettingQuery(PlayerLogSettingQuery query);
// Called for every dispatched entry before its output: (message, listener stack trace, log type,
// logged on the main thread). The global callbacks connect their log-message listeners here.
typedef void (*LogMessageListener)(const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool isMainThread);
// Answers the listener it replaces (so that a temporary one can hand the slot back).
LogMessageListener SetLogMessageListener(LogMessageListener listener);

// The message of the log macros: a C string or any string with c_str().
inline const char* LogMessageText(const char* message) { return message; }
template<class S> inline const char* LogMessageText(const S& message) { return message.c_str(); }
template<class T> inline int LogObjectInstanceID(const T* object) { return object != nullptr ? object->GetInstanceID() : 0; }
inline int LogObjectInstanceID(std::nullptr_t) { return 0; }

#define ErrorString(msg) DebugStringToFile(LogMessageText(msg), 0, "", __LINE__, kLogModeError)
#define WarningString(msg) DebugStringToFile(LogMessageText(msg), 0, "", __LINE__, kLogModeWarning)
#define LogString(msg) DebugStringToFile(LogMessageText(msg), 0, "", __LINE__, kLogModeLog)
#define AssertString(msg) DebugStringToFile(LogMessageText(msg), 0, "", __LINE__, kLogModeAssert)
#define ErrorStringObject(msg, object) DebugStringToFile(LogMessageText(msg), 0, "", __LINE__, kLogModeError, LogObjectInstanceID(object))
#define WarningStringObject(msg, object) DebugStringToFile(LogMessageText(msg), 0, "", __LINE__, kLogModeWarning, LogObjectInstanceID(object))
#define LogStringObject(msg, object) DebugStringToFile(LogMessageText(msg), 0, "", __LINE__, kLogModeLog, LogObjectInstanceID(object))
