/*
 * Fills a table of function pointers with the player's services and hands it to the graphics
 * device layer, which can then call them through the table.
 */
#include "WindowsPlayer/GfxPlatformServices.h"

#include "GfxDevice/GfxDevicePlatform.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/ScreenSetupWin.h"
#include "WindowsPlayer/SystemInfo.h"
#include "WindowsPlayer/VideoMemory.h"

namespace
{
// The fixed "%s" keeps percent signs in the text from being taken as conversions.
void AppendDetailsLine(const char* text) { AppendFatalErrorDetails("%s", text); }
}

void InstallGfxPlatformServices()
{
    GfxDevicePlatformServices services;
    services.appendErrorDetails = AppendDetailsLine;
    // The getter is passed, not its value, so each call reads the current instance.
    services.getInstance = GetPlayerInstance;
    services.registerWindowClass = RegisterPlayerWindowClass;
    services.getQualityVSyncCount = GetQualityVSyncCount;
    services.getQualityAntiAliasing = GetQualityAntiAliasing;
    services.getRegistryVideoMemoryMB = GetRegistryVideoMemoryMB;
    services.getPhysicalMemoryMB = systeminfo::GetPhysicalMemoryMB;
    services.getOperatingSystem = systeminfo::GetOperatingSystem;
    SetGfxDevicePlatformServices(services);
}
