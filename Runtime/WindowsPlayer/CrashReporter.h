#pragma once
// The crash reporter: when the player dies of an unhandled fault it writes a crash folder holding
// "error.log" (the fault, the registers, the bytes at the instruction, the raw stack, the loaded
// modules, the system) and "crash.dmp" (a minidump), lists the files to a crash-reporter interface
// and tells the user where the folder is.
//
// The handling runs inside a signal handler. It allocates nothing: the log text goes through one
// fixed process-wide buffer, names and times are prepared when the handler is created, and every
// file and memory access is a plain system call. What it calls that is not async-signal-safe: the
// crash callback (the player copies its log), the message box when not silent, a dynamic loader
// query for the module list (dl_iterate_phdr) and the removal of a temporary folder when a sender
// refuses the report.

#include "Platform/Windows/ExceptionHandling.h"

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qorva
{
class ExecutionEnvironment
{
public:
    virtual bool IsDebuggerAttached() = 0;
    virtual ~ExecutionEnvironment() {}
};

class DefaultExecutionEnvironment : public ExecutionEnvironment
{
public:
    bool IsDebuggerAttached() override;
};

// Texts are UTF-8, passed as plain pointers so that a crash handler can call without allocating.
class CrashReporter
{
public:
    virtual void AddInfo(const char* key, const char* value) = 0;
    virtual void AddFile(const char* description, const char* path) = 0;
    virtual bool Send(const char* text) = 0;
    virtual ~CrashReporter() {}
};

class DefaultCrashReporter : public CrashReporter
{
public:
    void AddInfo(const char*, const char*) override {}
    void AddFile(const char*, const char*) override {}
    bool Send(const char*) override { return true; }
};

enum : DWORD
{
    kFileGenericRead = 0x80000000,
    kFileGenericWrite = 0x40000000,
    kFileShareRead = 0x1,
    kFileCreateAlways = 2,
    kFileOpenExisting = 3,
    kFileAttributeNormal = 0x80,
    kFileFlagWriteThrough = 0x80000000,
};

// File calls of the crash path. Handles are file descriptors (Platform/Windows/MiniDump.h);
// InvalidFileHandle() marks a failed open. Paths are UTF-8 with "/".
class WindowsFileTool
{
public:
    virtual HANDLE OpenFile(const char* path, DWORD access, DWORD shareMode, void* security, DWORD creation,
                            DWORD flagsAndAttributes, HANDLE templateFile) = 0;
    virtual bool WriteToFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void* overlapped) = 0;
    virtual bool RemoveFile(const char* path) = 0;
    virtual bool MakeFolder(const char* path, void* security) = 0;
    virtual bool RemoveFolder(const char* path) = 0;
    virtual void CloseFile(HANDLE file) = 0;
    virtual ~WindowsFileTool() {}
};

namespace detail
{
class WindowsFileToolImpl : public WindowsFileTool
{
public:
    HANDLE OpenFile(const char* path, DWORD access, DWORD shareMode, void* security, DWORD creation,
                    DWORD flagsAndAttributes, HANDLE templateFile) override;
    bool WriteToFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void* overlapped) override;
    bool RemoveFile(const char* path) override;
    bool MakeFolder(const char* path, void* security) override;
    bool RemoveFolder(const char* path) override;
    void CloseFile(HANDLE file) override;
};
} // namespace detail

// The process-wide defaults every new crash handler refers to.
ExecutionEnvironment& GetDefaultExecutionEnvironment();
CrashReporter& GetDefaultCrashReporter();
WindowsFileTool& GetDefaultWindowsFileTool();
} // namespace qorva

typedef void (*CrashCallback)(const char* crashFolder);

struct CrashFile
{
    QorvaStr path;
    QorvaStr description;
    QorvaStr joined; // path, "|", description
};

struct CrashHandler
{
    QorvaStr m_Sender;
    QorvaStr m_ApplicationName;
    QorvaStr m_Information;
    bool m_Silent = false;
    CrashCallback m_Callback = nullptr;
    std::vector<CrashFile, stl_allocator<CrashFile, kMemManager>> m_Files;
    QorvaStr m_FolderName;
    QorvaStr m_FolderPath; // ends with "/"
    QorvaStr m_ErrorLogPath;
    QorvaStr m_DumpPath;
    LPTOP_LEVEL_EXCEPTION_FILTER m_PreviousFilter = nullptr;
    qorva::ExecutionEnvironment* m_Environment = nullptr;
    qorva::CrashReporter* m_Reporter = nullptr;
    qorva::WindowsFileTool* m_FileTool = nullptr;
    std::atomic<bool> m_Handled{false};
    // Prepared at creation for the crash handler: the user's name and the local time's offset.
    char m_UserName[200] = {0};
    int64_t m_UtcOffsetSeconds = 0;
};

CrashHandler* CreateCrashHandler(const char* sender, const char* applicationName, const char* information,
                                 const char* baseFolder);
void SetCrashCallback(CrashHandler* handler, CrashCallback callback, bool silent);
void AddCrashFile(CrashHandler* handler, const char* path, const char* description);
bool InstallCrashHandler(CrashHandler* handler);
void UninstallCrashHandler(CrashHandler* handler);
bool IsCrashHandlerInstalled(const CrashHandler* handler);
void DestroyCrashHandler(CrashHandler* handler);

// 0 when a debugger is attached, else 1 when the crash was reported, 0 when not.
int HandleCrashException(CrashHandler* handler, EXCEPTION_POINTERS* exception);
// The filter InstallCrashHandler sets: EXCEPTION_EXECUTE_HANDLER when the installed handler
// reported the crash (never for a breakpoint or under a debugger), else EXCEPTION_CONTINUE_SEARCH.
LONG CrashHandlerFilter(EXCEPTION_POINTERS* exception);
// Writes the crash folder for one crash; true when it was reported. Handles at most one crash.
bool HandleCrash(CrashHandler* handler, EXCEPTION_POINTERS* exception);

// The name of an exception code, "an Unknown exception type" for codes without one.
const char* GetExceptionName(DWORD code);
// True for the modules whose faults are not reported (compared without regard to case).
bool IsExcludedCrashModule(const char* moduleName);
// "%d-%02d-%02d_%02d%02d%02d" of a time (seconds since 1970 plus the local offset) in two-second
// steps; empty when the date is outside what the format holds (1980 to 2107). No allocation.
void FormatCrashTimeStamp(int64_t unixSeconds, int64_t utcOffsetSeconds, char* out, size_t size);
// The local time's offset from UTC now, in seconds.
int64_t GetLocalUtcOffsetSeconds();
// Deletes a folder with everything in it; true when every deletion succeeded.
bool RemoveDirectoryTree(const char* path);
