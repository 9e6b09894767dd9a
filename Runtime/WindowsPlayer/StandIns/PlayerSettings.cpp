// STAND-IN until the game managers land (see PlayerSettings.h).
#include "WindowsPlayer/StandIns/PlayerSettings.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstdio>
#include <string>

namespace
{
PlayerSettings* gPlayerSettings = nullptr;
BuildSettings* gBuildSettings = nullptr;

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

PlayerSettings* GetPlayerSettingsPtr() { return gPlayerSettings; }
BuildSettings* GetBuildSettingsPtr() { return gBuildSettings; }

void CreateStandInGameManagers()
{
    if (gPlayerSettings == nullptr)
        gPlayerSettings = QORVA_NEW(PlayerSettings, kMemManager)();
    if (gBuildSettings == nullptr)
        gBuildSettings = QORVA_NEW(BuildSettings, kMemManager)();
}

void DestroyStandInGameManagers()
{
    QORVA_DELETE(gPlayerSettings, kMemManager);
    QORVA_DELETE(gBuildSettings, kMemManager);
    gPlayerSettings = nullptr;
    gBuildSettings = nullptr;
}

QorvaStr LoadGlobalGameManagersStandIn(const char* fileName)
{
    FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr)
        return QorvaStr("Failed to read global game managers '") + fileName + "'";
    std::fclose(file);
    CreateStandInGameManagers();
    std::string appInfo;
    if (ReadSmallTextFile("app.info", appInfo))
    {
        size_t newline = appInfo.find('\n');
        gPlayerSettings->companyName = TrimLine(appInfo.substr(0, newline));
        if (newline != std::string::npos)
            gPlayerSettings->productName = TrimLine(appInfo.substr(newline + 1));
    }
    return QorvaStr();
}
