#pragma once
// Where the player's log goes and how a crash keeps it: decided once at start-up.

#include "Foundation/Strings/QorvaString.h"

struct CrashHandler;

// Chooses the log file: nothing with "-nolog", else the "-logfile" value, else "output_log.txt" in the
// data folder (in a low-integrity process in <LocalLow>/<company>/<product>, names read from the data
// folder's "app.info"). A non-empty QORVA_LOG_FILE wins over all of them. The previous file of that
// name is deleted. Returns the path in force, empty for no log file.
QorvaStr SetupPlayerLog(const QorvaStr& dataFolder);
// Creates and installs the crash handler, which copies the log in force into every crash folder.
void SetupCrashReporting(const QorvaStr& logPath);
// Deletes the crash handler (end of PlayerWinMain).
void ShutdownCrashReporting();
CrashHandler* GetPlayerCrashHandler();
// The crash callback: copies the log file in force into the crash folder as "output_log.txt".
void CopyLogToCrashFolder(const char* crashFolder);
// A company or product name made safe as one folder name: no "/" or "\\", no "..", no trailing
// control characters (a "\r" left by a CRLF file).
QorvaStr MakeSafeFolderName(const QorvaStr& name);
