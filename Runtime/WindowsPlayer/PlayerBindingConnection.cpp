/*
 * Fills one table of callbacks with the player's own functions and hands it to the script
 * bindings. Nothing is called while the table is filled, so each answer is worked out when a
 * callback is used, not at installation.
 */
#include "WindowsPlayer/PlayerBindingConnection.h"

#include "artifacts/generated/common/runtime/PlayerBindingServices.h"
#include "WindowsPlayer/CursorManager.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/OpenURL.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/SystemInfo.h"

void InstallPlayerBindingServices()
{
    PlayerBindingServices services;
    // The assignments may stand in any order, but all must come before SetPlayerBindingServices. A
    // callback's signature has to fit its field, so changing one of these functions means changing
    // the bindings' table too.
    services.openURL = OpenURL;
    services.getRunInBackground = GetRunInBackground;
    services.setRunInBackground = SetRunInBackground;
    services.isShowingSplashScreen = IsSplashPending;
    services.getTargetFrameRate = GetTargetFrameRateSetting;
    services.setTargetFrameRate = SetTargetFrameRateSetting;
    services.setQuitRequested = SetInputManagerQuitRequested;
    services.getSystemLanguage = systeminfo::GetSystemLanguage;
    services.getOperatingSystem = systeminfo::GetOperatingSystem;
    services.getProcessorType = systeminfo::GetProcessorType;
    services.getProcessorFrequencyMHz = systeminfo::GetProcessorFrequencyMHz;
    services.getPhysicalMemoryMB = systeminfo::GetPhysicalMemoryMB;
    services.getDeviceUniqueIdentifier = systeminfo::GetDeviceUniqueIdentifier;
    services.getDeviceName = systeminfo::GetDeviceName;
    services.getDeviceModel = systeminfo::GetDeviceModel;
    services.setCursorTexture = SetCursorTexture;
    SetPlayerBindingServices(services);
}
