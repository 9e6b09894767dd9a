#include "WindowsPlayer/StandIns/CrashHandler.h"

#include "Foundation/Memory/MemoryManager.h"

CrashHandler* CreateCrashHandler(const char* sender, const char* applicationName, const char* information,
                                 const char* baseFolder)
{
    CrashHandler* handler = QORVA_NEW(CrashHandler, kMemManager)();
    handler->sender = sender != nullptr ? sender : "";
    handler->applicationName = applicationName != nullptr ? applicationName : "";
    handler->information = information != nullptr ? information : "";
    handler->baseFolder = baseFolder != nullptr ? baseFolder : "";
    return handler;
}

void DeleteCrashHandler(CrashHandler* handler)
{
    QORVA_DELETE(handler, kMemManager);
}

void SetCrashCallback(CrashHandler* handler, CrashCallback callback, bool silent)
{
    handler->callback = callback;
    handler->silent = silent;
}

void InstallCrashHandler(CrashHandler* handler)
{
    handler->installed = true;
}

void AddCrashFile(CrashHandler* handler, const char* path, const char* description)
{
    handler->files.push_back(CrashFile{path, description});
}

void RunCrashCallback(CrashHandler* handler, const char* crashFolder)
{
    if (handler != nullptr && handler->callback != nullptr)
        handler->callback(crashFolder);
}
