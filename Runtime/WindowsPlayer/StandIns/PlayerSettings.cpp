// STAND-IN until the game managers land (see PlayerSettings.h).
#include "WindowsPlayer/StandIns/PlayerSettings.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GlobalManagersLoading.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <cstdio>
#include <string>

namespace
{

bool ReadSmallTextFile(const char* path, std::string& out)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t size = std::fread(buffer, 1, sizeof(buffer), file);  // app.info is two short lines
    std::fclose(file);
    out.assign(buffer, size);
    return true;
}

QorvaStr TrimLine(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        end--;
    return QorvaStr(text.c_str(), end);
}
}  // namespace

void CreateStandInGameManagers()
{
    if (GetPlayerSettingsPtr() == nullptr)
        SetManagerInContext(kPlayerSettings, QORVA_NEW(PlayerSettings, kMemManager)(kMemManager, kCreateObjectDefault));
    if (GetBuildSettingsPtr() == nullptr)
        SetManagerInContext(kBuildSettings, QORVA_NEW(BuildSettings, kMemManager)(kMemManager, kCreateObjectDefault));
}

void DestroyStandInGameManagers()
{
    PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    SetManagerInContext(kPlayerSettings, nullptr);
    SetManagerInContext(kBuildSettings, nullptr);
    for (Object* manager : {static_cast<Object*>(playerSettings), static_cast<Object*>(buildSettings)})
    {
        if (manager != nullptr && manager->GetInstanceID() != 0)
            DestroySingleObject(manager);  // read from the file
        else
            QORVA_DELETE(manager, kMemManager);
    }
}

QorvaStr LoadGlobalGameManagersStandIn(const char* fileName)
{
    FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr)
        return QorvaStr("Failed to read global game managers '") + fileName + "'";
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    // A real file goes through the serialized-file reader; an empty one (the shell's tests) keeps
    // the default settings.
    if (size > 0)
    {
        RegisterBuiltinSafeBinaryReadConverters();
        RegisterObjectsTransferRedirects();
        RegisterGameManagersTransferRedirects();
        return LoadGlobalSettingsFromFile(fileName);
    }
    CreateStandInGameManagers();
    std::string appInfo;
    if (ReadSmallTextFile("app.info", appInfo))
    {
        size_t newline = appInfo.find('\n');
        GetPlayerSettingsPtr()->companyName = TrimLine(appInfo.substr(0, newline));
        if (newline != std::string::npos)
            GetPlayerSettingsPtr()->productName = TrimLine(appInfo.substr(newline + 1));
    }
    return QorvaStr();
}
