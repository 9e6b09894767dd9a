/*
 * Turns log calls into entries, adds stack traces, and passes each entry to a listener, to the
 * registered sinks and to the log stream. An entry travels from DebugStringToFile through
 * PrepareLogEntryStackTrace to DispatchLogEntry, which ends in printf_console. The stream is
 * chosen lazily at the first output made once the player settings are known; until then text goes
 * to stdout. Choosing the log file redirects descriptors 1 and 2 into it, so the path has to be
 * set before that moment. LogStringOnce puts a set of already seen keys in front of the same
 * route.
 */
#include "Foundation/Log/Log.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Log/LogOnceSetEntry.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Threads/ThreadStart.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Log state. Nothing here is locked: see the notes on each operation.
std::atomic<FILE*> gLogStream{nullptr};  // null while not chosen
char* gLogPath = nullptr;                 // label Log
int gSavedStdout = -1;
int gSavedStderr = -1;
dynamic_array<LogSinkFunc>* gLogSinks = nullptr;
FILE* gCleanedLogFile = nullptr;
ScriptStackTraceProvider gScriptStackTraceProvider = nullptr;
NativeStackTraceProvider gNativeStackTraceProvider = nullptr;
PlayerLogSettingQuery gPlayerLogSettingQuery = nullptr;
LogMessageListener gLogMessageListener = nullptr;
// Per thread, so an entry being dispatched on one thread does not suppress entries logged by
// another.
thread_local bool tDispatchingLogEntry = false;
// Indexed by LogType. LogTypeFromMode yields 0 to 4; the sixth slot is reachable only through the
// setters and the getter.
int gStackTraceTypes[6] = {kStackTraceLogScriptOnly, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
                           kStackTraceLogNone, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly};

Mutex& GetLogStreamChoiceLock()
{
    static Mutex lock;
    return lock;
}

// Resets the pointer as well, so repeated calls are harmless and GetLogPath answers an empty
// string afterwards.
void FreeLogPath()
{
    if (gLogPath != nullptr)
        free_alloc_internal(gLogPath, kMemLog);
    gLogPath = nullptr;
}

// Called with the stream choice lock held. Whatever happens, gLogStream is set on return, so the
// choice is made once until CloseLogFile resets it.
void RedirectStdOutputToLogFile()
{
    if (gLogPath == nullptr)
    {
        gLogStream = stdout;
        return;
    }
    // Text still buffered belongs to the old destination, so it has to leave before the
    // descriptors change.
    fflush(stdout);
    fflush(stderr);
    // Copies of the original descriptors, kept for CloseLogFile to put back; -1 marks one that is
    // not saved.
    gSavedStdout = dup(1);
    gSavedStderr = dup(2);
    bool redirected = false;
    if (gSavedStdout >= 0 && gSavedStderr >= 0)
    {
        // Descriptor-level redirection: everything that writes to 1 or 2, the C streams and
        // libraries alike, lands in the file, and the stream objects themselves stay valid.
        int fd = open(gLogPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            // Descriptor 2 is copied from 1, so both share one open file and its append mode. The
            // copies do not inherit close-on-exec, so fd can be closed and child processes still
            // write to the log.
            redirected = dup2(fd, 1) >= 0 && dup2(1, 2) >= 0;
            close(fd);
        }
    }
    // The failure path also frees the log path, so GetLogPath is empty from then on and
    // OpenConsoleFile does nothing.
    if (!redirected)
    {
        CloseLogFile();
        gLogStream = stdout;
        return;
    }
    // Without buffering, C stream output and direct writes to the descriptors reach the file in
    // the order they were made.
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    clearerr(stdout);
    clearerr(stderr);
    gLogStream = stdout;
}

// The common case is one atomic load. The settings query runs before the lock is taken, and an
// answer of "missing" is not stored, so early output goes to stdout without fixing the choice.
FILE* CurrentLogStream()
{
    FILE* stream = gLogStream.load();
    if (stream != nullptr)
        return stream;
    PlayerLogSettingQuery query = gPlayerLogSettingQuery;
    PlayerLogSetting setting = query != nullptr ? query() : kPlayerSettingsMissing;
    if (setting == kPlayerSettingsMissing)
        return stdout;  // decided again by a later output
    Mutex::AutoLock lock(GetLogStreamChoiceLock());
    // Checked again under the lock: another thread may have chosen meanwhile, and a second
    // redirection would save the log file's descriptors as the originals.
    if (gLogStream.load() == nullptr)
    {
        if (setting == kPlayerLogOn)
            RedirectStdOutputToLogFile();
        else
            gLogStream = stdout;
    }
    return gLogStream.load();
}

// Builds a fresh va_list for every sink, since a sink that reads its arguments uses the list up.
void CallSink(LogSinkFunc sink, LogType type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    sink(type, format, args);
    va_end(args);
}

bool WriteCleanedLogEntry(LogType, const char* format, va_list args)
{
    if (gCleanedLogFile == nullptr)
        return false;
    vfprintf(gCleanedLogFile, format, args);
    fflush(gCleanedLogFile);
    return true;
}

// Does not clamp to the nearest value: anything outside 0 to 5 becomes -1, which the callers treat
// as "no such type".
int ClampLogType(int logType)
{
    return logType >= 0 && logType < 6 ? logType : -1;
}

// The log-once set: keys ordered by instance id, mode, then message bytes.
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemUtility>> LogOnceText;
struct LogOnceKey
{
    LogOnceText message;
    int mode;
    int instanceID;
    // A strict order over all three fields, as std::set requires. The integers come first, so
    // message bytes are compared only when both match.
    bool operator<(const LogOnceKey& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (mode != other.mode)
            return mode < other.mode;
        return message < other.message;
    }
};
typedef std::set<LogOnceKey, std::less<LogOnceKey>, stl_allocator<LogOnceKey, kMemUtility>> LogOnceSet;
LogOnceSet* gLogOnceSet = nullptr;
// Tells "not created yet" from "destroyed". Without it, LogStringOnce would create the set again
// after the shutdown.
bool gLogOnceSetDestroyed = false;
}

// The tests run from strongest to weakest and the first match wins: 0x20001 is an exception
// although its error bit is set, 0x102 is an error rather than an assert, and 4 matches nothing
// and is a plain log.
LogType LogTypeFromMode(int mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

FILE* GetLogStream()
{
    return CurrentLogStream();
}

extern "C" void printf_console(const char* format, ...)
{
    FILE* stream = CurrentLogStream();
    va_list args;
    va_start(args, format);
    vfprintf(stream, format, args);
    va_end(args);
    fflush(stream);
}

// Null texts become empty strings here, so stack trace providers receive a valid message pointer.
void DebugStringToFile(const char* message, int errorNumber, const char* file, int line, int mode,
                       int instanceID, int identifier, LogEntryCallback callback)
{
    CppLogEntry entry;
    entry.message = message != nullptr ? message : "";
    entry.listenerStackTrace = "";
    entry.fileStackTrace = "";
    entry.errorNumber = errorNumber;
    entry.file = file != nullptr ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.callback = callback;
    PrepareLogEntryStackTrace(entry);
}

// The traces and the file name live in local strings and the entry only points at them. The
// dispatch therefore happens before this function returns, and the entry's pointers must not be
// used afterwards.
void PrepareLogEntryStackTrace(CppLogEntry& entry)
{
    int stackTraceType = gStackTraceTypes[LogTypeFromMode(entry.mode)];
    QorvaStr listenerStackTrace;
    QorvaStr fileStackTrace;
    QorvaStr file(entry.file != nullptr ? entry.file : "");
    int line = entry.line;
    if (stackTraceType == kStackTraceLogScriptOnly && gScriptStackTraceProvider != nullptr)
    {
        // The provider gets file and line by reference and may replace them, for example with the
        // script location, so both are copied back into the entry.
        gScriptStackTraceProvider(entry.message, listenerStackTrace, fileStackTrace, entry.errorNumber, file, line,
                                  entry.mode, entry.instanceID);
        entry.file = file.c_str();
        entry.line = line;
    }
    else if (stackTraceType == kStackTraceLogFull && gNativeStackTraceProvider != nullptr)
    {
        listenerStackTrace = gNativeStackTraceProvider(0);
        fileStackTrace = listenerStackTrace;
    }
    entry.listenerStackTrace = listenerStackTrace.c_str();
    entry.fileStackTrace = fileStackTrace.c_str();
    DispatchLogEntry(entry);
}

void DispatchLogEntry(const CppLogEntry& entry)
{
    LogType logType = LogTypeFromMode(entry.mode);
    // An entry logged by a listener or sink while it handles another one is dropped. Otherwise a
    // listener that logs would recurse without end.
    if (tDispatchingLogEntry)
        return;
    tDispatchingLogEntry = true;

    const char* message = entry.message != nullptr ? entry.message : "";
    if (LogMessageListener listener = gLogMessageListener)
        listener(QorvaStr(message), QorvaStr(entry.listenerStackTrace != nullptr ? entry.listenerStackTrace : ""), logType,
                 Thread::CurrentThreadIsMainThread());

    if (gLogSinks != nullptr)
    {
        // The error number is passed in both cases; with the short format it is a surplus
        // argument, which printf-style functions ignore.
        const char* format = entry.errorNumber != 0 ? "%s (Error: %d)\n\n" : "%s\n\n";
        for (LogSinkFunc sink : *gLogSinks)
            CallSink(sink, logType, format, message, entry.errorNumber);
    }

    QorvaStr fileText(message);
    if (entry.fileStackTrace != nullptr)
    {
        fileText += "\n";
        fileText += entry.fileStackTrace;
    }
    ReplaceString(fileText, "\r\n", "\n");

    // Script errors (0x100) and warnings (0x200) keep their location line even when stack traces
    // are off for their type.
    if (gStackTraceTypes[logType] != kStackTraceLogNone || (entry.mode & (0x100 | 0x200)) != 0)
    {
        bool multiLine = fileText.find('\n') != QorvaStr::npos;
        QorvaStr errorText = entry.errorNumber != 0 ? Format("Error: %i ", entry.errorNumber) : QorvaStr();
        printf_console("%s %s(%sFilename: %s Line: %i)%s", fileText.c_str(), multiLine ? "\n" : "", errorText.c_str(),
                       entry.file != nullptr ? entry.file : "", entry.line, multiLine ? "\n\n" : "\n");
    }
    else
    {
        printf_console("%s\n", message);
    }

    tDispatchingLogEntry = false;
}

// The environment variable wins over the argument. A null path is stored as an empty string, not
// as null; opening it then fails and the output stays on stdout.
QorvaStr SetLogPath(const char* path)
{
    FreeLogPath();
    const char* override = getenv("QORVA_LOG_FILE");
    const char* chosen = override != nullptr && override[0] != '\0' ? override : (path != nullptr ? path : "");
    size_t length = std::strlen(chosen);
    gLogPath = static_cast<char*>(QORVA_MALLOC(kMemLog, length + 1));
    if (gLogPath != nullptr)
        std::memcpy(gLogPath, chosen, length + 1);
    return QorvaStr(chosen);
}

QorvaStr GetLogPath()
{
    return QorvaStr(gLogPath != nullptr ? gLogPath : "");
}

// Runs under the stream choice lock when a redirection fails, so taking that lock in here would
// lock it twice on one thread.
void CloseLogFile()
{
    // Null makes the next output choose again; with the path gone, that choice ends at stdout
    // unless a new path is set first.
    gLogStream = nullptr;
    // Flushed before the descriptors are restored, so that pending text still lands in the log
    // file.
    fflush(stdout);
    fflush(stderr);
    // The streams are never closed: only the descriptors under them go back to where they were,
    // so output made afterwards still reaches the process's first standard output and error.
    if (gSavedStdout >= 0)
    {
        dup2(gSavedStdout, 1);
        close(gSavedStdout);
        gSavedStdout = -1;
    }
    if (gSavedStderr >= 0)
    {
        dup2(gSavedStderr, 2);
        close(gSavedStderr);
        gSavedStderr = -1;
    }
    clearerr(stdout);
    clearerr(stderr);
    FreeLogPath();
}

// Frees the path too, but leaves the descriptors alone: output already redirected keeps going to
// the file.
void ReleaseLogSinks()
{
    QORVA_DELETE(gLogSinks, kMemLog);
    gLogSinks = nullptr;
    FreeLogPath();
}

void AddLogSink(LogSinkFunc sink)
{
    if (gLogSinks == nullptr)
        gLogSinks = QORVA_NEW(dynamic_array<LogSinkFunc>, kMemLog)(kMemLog);
    gLogSinks->push_back(sink);
}

void SetCleanedLogFile(FILE* file)
{
    gCleanedLogFile = file;
    AddLogSink(WriteCleanedLogEntry);
}

void SetStackTraceLogType(int logType, StackTraceLogType type)
{
    int index = ClampLogType(logType);
    if (index >= 0)
        gStackTraceTypes[index] = type;
}

// Answers None for a type outside 0 to 5, just as the setter ignores one.
StackTraceLogType GetStackTraceLogType(int logType)
{
    int index = ClampLogType(logType);
    return index >= 0 ? (StackTraceLogType)gStackTraceTypes[index] : kStackTraceLogNone;
}

void SetAllStackTraceLogTypes(StackTraceLogType type)
{
    for (int& t : gStackTraceTypes)
        t = type;
}

void SetScriptStackTraceProvider(ScriptStackTraceProvider provider)
{
    gScriptStackTraceProvider = provider;
}

void SetNativeStackTraceProvider(NativeStackTraceProvider provider)
{
    gNativeStackTraceProvider = provider;
}

void SetPlayerLogSettingQuery(PlayerLogSettingQuery query)
{
    gPlayerLogSettingQuery = query;
}

LogMessageListener SetLogMessageListener(LogMessageListener listener)
{
    LogMessageListener previous = gLogMessageListener;
    gLogMessageListener = listener;
    return previous;
}

// Blank lines vanish, because runs of line breaks are skipped. With a maximum of 3, "ab\n\ncdefg"
// prints "ab", "cde" and "fg". Lengths count bytes.
void PrintConsoleLines(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    size_t maximum = maxLineLength < 0 ? 1023 : (size_t)maxLineLength;
    // A maximum of 0 would give empty pieces and the loop would never advance.
    if (maximum == 0)
        maximum = 1;
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        p++;
    QorvaTempStr piece;
    while (*p != '\0')
    {
        size_t length = 0;
        while (length < maximum && p[length] != '\0' && p[length] != '\r' && p[length] != '\n')
            length++;
        piece.assign(p, length);
        printf_console("%s\n", piece.c_str());
        p += length;
        while (*p == '\r' || *p == '\n')
            p++;
    }
}

namespace
{
// Runs the program with the file as its one argument, without a shell, and waits for it; true when it
// ran and exited with status 0.
bool RunWithFileAndWait(const std::string& program, const std::string& file)
{
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

void OpenConsoleFile()
{
    const QorvaStr logPath = GetLogPath();
    if (logPath.empty())
        return;
    // A path the programs could read as an option is made explicitly relative.
    std::string file = logPath.c_str();
    if (file[0] == '-')
        file = "./" + file;
    const char* editor = getenv("VISUAL");
    if (editor == nullptr || editor[0] == '\0')
        editor = getenv("EDITOR");
    // Read on the calling thread and captured by value, as the detached thread outlives this
    // function's locals.
    std::string editProgram = editor != nullptr ? editor : "";
    // The desktop's opener, and when it fails the user's editor; a failing editor is not reported.
    // The caller does not wait for either: a waiter thread reaps them.
    try
    {
        StartEngineThread("Log File Opener", [file, editProgram] {
            if (!RunWithFileAndWait("xdg-open", file) && !editProgram.empty())
                RunWithFileAndWait(editProgram, file);
        }).detach();
    }
    catch (const std::system_error&)
    {
    }
}

void CreateLogStringOnceSet()
{
    if (gLogOnceSet == nullptr)
        gLogOnceSet = QORVA_NEW(LogOnceSet, kMemUtility)();
    gLogOnceSetDestroyed = false;
}

void DestroyLogStringOnceSet()
{
    QORVA_DELETE(gLogOnceSet, kMemUtility);
    gLogOnceSet = nullptr;
    gLogOnceSetDestroyed = true;
}

void StartLogStringOnceSet(void*) { CreateLogStringOnceSet(); }
void StopLogStringOnceSet(void*) { DestroyLogStringOnceSet(); }

namespace
{
// The set lives from the start-up table's first run to its stop, so that it is freed while the
// memory manager still runs; after the stop every message logs again.
StartupTableRegistration gLogStringOnceSetEntry(StartLogStringOnceSet, StopLogStringOnceSet);
}  // namespace

// The same text with another mode or instance id is a new key and is logged. Without a set, after
// its destruction, the check is skipped and each call logs.
void LogStringOnce(const QorvaStr& message, int mode, int instanceID)
{
    if (gLogOnceSet == nullptr && !gLogOnceSetDestroyed)
        CreateLogStringOnceSet();
    if (gLogOnceSet != nullptr)
    {
        LogOnceKey key{LogOnceText(message.data(), message.size()), mode, instanceID};
        // The insertion is both test and record: second is false when an equal key was already
        // there.
        if (!gLogOnceSet->insert(std::move(key)).second)
            return;
    }
    DebugStringToFile(message.c_str(), 0, "", 0, mode, instanceID, 0, nullptr);
}

// Keeps the set itself, so each message can be logged once more.
void ClearLogStringOnce()
{
    if (gLogOnceSet != nullptr)
        gLogOnceSet->clear();
}
