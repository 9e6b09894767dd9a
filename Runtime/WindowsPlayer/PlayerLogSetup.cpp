#include "WindowsPlayer/PlayerLogSetup.h"

#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/CrashReporter.h"
#include "WindowsPlayer/PlayerCrashFilter.h"
#include "WindowsPlayer/ProcessIntegrity.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Folders/SystemFolders.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinInput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
CrashHandler* gCrashHandler = nullptr;
const char kLogFileName[] = "output_log.txt";
constexpr size_t kMaxAppInfoSize = 64 * 1024;

// Reads the whole file, at most kMaxAppInfoSize bytes; false when it can't be read or is larger.
bool ReadSmallFile(const QorvaStr& path, QorvaStr& out)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    bool ok = true;
    for (;;)
    {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > kMaxAppInfoSize)
        {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

// The low-integrity log folder <LocalLow>/<company>/<product>; empty when "app.info" doesn't name both.
QorvaStr LowIntegrityLogFolder(const QorvaStr& dataFolder)
{
    QorvaStr text;
    if (!ReadSmallFile(AppendPathName(dataFolder, "app.info"), text))
        return QorvaStr();
    size_t newline = text.find('\n');
    if (newline == QorvaStr::npos)
        return QorvaStr();
    size_t end = text.find('\n', newline + 1);
    QorvaStr company = MakeSafeFolderName(text.substr(0, newline));
    QorvaStr product = MakeSafeFolderName(text.substr(newline + 1, end == QorvaStr::npos ? QorvaStr::npos : end - newline - 1));
    QorvaStr base = GetLocalAppDataLowPath();
    if (company.empty() || product.empty() || base.empty())
        return QorvaStr();
    return AppendPathName(base, company + "/" + product);
}
} // namespace

QorvaStr MakeSafeFolderName(const QorvaStr& name)
{
    QorvaStr out;
    for (char c : name)
        if (c != '/' && c != '\\')
            out += c;
    for (size_t at; (at = out.find("..")) != QorvaStr::npos;)
        out.erase(at, 2);
    while (!out.empty() && static_cast<unsigned char>(out.back()) < 0x20)
        out.pop_back();
    return out;
}

QorvaStr SetupPlayerLog(const QorvaStr& dataFolder)
{
    QorvaStr path;
    if (!HasARGV("nolog"))
    {
        if (HasARGV("logfile"))
            path = GetFirstValueForARGV("logfile");
        if (path.empty())
        {
            if (IsLowIntegrityProcess())
            {
                QorvaStr folder = LowIntegrityLogFolder(dataFolder);
                if (folder.empty())
                    FatalError("Missing 'app.info' in Data folder");
                CreateDirectoryRecursive(folder);
                path = AppendPathName(folder, kLogFileName);
            }
            else
                path = AppendPathName(dataFolder, kLogFileName);
        }
    }
    QorvaStr result = SetLogPath(path.c_str());
    if (!result.empty())
        std::remove(result.c_str()); // a file that can't be deleted is appended to
    return result;
}

void SetupCrashReporting(const QorvaStr& logPath)
{
    ShutdownCrashReporting();
    // The engine's version text: the product word and the version of this build.
    const QorvaStr information = QorvaStr("Qorva ") + kEngineVersionString;
    gCrashHandler = CreateCrashHandler(nullptr, "Qorva Player", information.c_str(), GetApplicationFolder().c_str());
    SetCrashCallback(gCrashHandler, CopyLogToCrashFolder, AreDialogsSuppressed());
    InstallCrashHandler(gCrashHandler);
    if (!logPath.empty())
        AddCrashFile(gCrashHandler, logPath.c_str(), "Output log file");
    // Every crash first goes through the player's filter, which writes the stack to the log and
    // then hands the crash to the handler.
    InstallPlayerExceptionFilter();
}

void ShutdownCrashReporting()
{
    if (gCrashHandler != nullptr)
        DestroyCrashHandler(gCrashHandler);
    gCrashHandler = nullptr;
}

CrashHandler* GetPlayerCrashHandler()
{
    return gCrashHandler;
}

void CopyLogToCrashFolder(const char* crashFolder)
{
    // The user must be able to reach the crash box: the cursor is let go and shown first. A mouse
    // capture (a button held over the window) grabs the pointer for the player's window, which
    // would keep every click from the box: it ends too, without a message to the window.
    ClipCursor(nullptr);
    PlatformDropMouseCapture();
    ShowCursor(TRUE);
    // A thread that holds the log's stream (one the crash stopped, or one waiting for the crashed
    // thread) must not keep the report from being written: the line goes straight to the stream's
    // file then.
    FILE* stream = GetLogStream();
    if (ftrylockfile(stream) == 0)
    {
        fputs("**** Crash! ****\n", stream);
        fflush(stream);
        funlockfile(stream);
    }
    else
    {
        static const char kLine[] = "**** Crash! ****\n";
        if (write(fileno(stream), kLine, sizeof(kLine) - 1) < 0)
            ShowCursor(TRUE);
    }
    // The log in force, wherever "-logfile", QORVA_LOG_FILE or a low-integrity folder put it.
    QorvaStr source = GetLogPath();
    if (source.empty() || crashFolder == nullptr)
        return;
    QorvaStr target = AppendPathName(crashFolder, kLogFileName);
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0)
    {
        char buffer[8192];
        ssize_t n;
        while ((n = read(in, buffer, sizeof(buffer))) > 0)
            if (write(out, buffer, static_cast<size_t>(n)) != n)
                break;
        close(out);
    }
    close(in);
}
