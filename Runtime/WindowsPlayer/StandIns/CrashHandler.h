#pragma once
// STAND-IN until the crash reporter lands: the crash handler object the player's set-up configures.
// It keeps what it is told (names, base folder, callback, silent flag, the files listed with every
// report) and installs nothing; RunCrashCallback lets tests play the crash reporter's part after it
// made a crash folder.

#include "Foundation/Strings/QorvaString.h"

#include "Foundation/Memory/StlAllocator.h"

#include <vector>

typedef void (*CrashCallback)(const char* crashFolder);

struct CrashFile
{
    QorvaStr path;
    QorvaStr description;
};

struct CrashHandler
{
    QorvaStr sender;
    QorvaStr applicationName;
    QorvaStr information;
    QorvaStr baseFolder;
    CrashCallback callback = nullptr;
    bool silent = false;
    bool installed = false;
    std::vector<CrashFile, stl_allocator<CrashFile, kMemManager>> files;
};

CrashHandler* CreateCrashHandler(const char* sender, const char* applicationName, const char* information,
                                 const char* baseFolder);
void DeleteCrashHandler(CrashHandler* handler);
void SetCrashCallback(CrashHandler* handler, CrashCallback callback, bool silent);
void InstallCrashHandler(CrashHandler* handler);
void AddCrashFile(CrashHandler* handler, const char* path, const char* description);
void RunCrashCallback(CrashHandler* handler, const char* crashFolder);
