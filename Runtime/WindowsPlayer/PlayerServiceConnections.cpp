// The services that lower subsystems ask of the layers above them, connected by the player at
// start-up: the application's names and data folder for the folder code, the colour space of the
// player settings, the screen for screenshots, the built-in resources for primitives and the
// plug-in table for the plug-ins that the build settings preload, the device's platform services,
// the player's preference store and what the script bindings ask of the shell.
#include "WindowsPlayer/PlayerServiceConnections.h"

#include "Foundation/Folders/ApplicationFolders.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/DataFolder.h"
#include "GameManagers/NativePluginLoader.h"
#include "GameManagers/PlayerSettings.h"
#include "GameManagers/ScreenShot.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/GfxPlatformServices.h"
#include "WindowsPlayer/PlayerBindingConnection.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/UserAuthorizationDialog.h"

namespace
{
void CompanyAndProductNames(QorvaStr& companyName, QorvaStr& productName)
{
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        companyName = settings->companyName;
        productName = settings->productName;
    }
}

bool PlayerSettingsColorSpace(int& colorSpace)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    colorSpace = settings->GetValidatedColorSpace();
    return true;
}

bool ScreenSize(int* width, int* height)
{
    const ScreenManagerWin* screen = GetScreenManagerWin();
    if (screen == nullptr)
        return false;
    *width = screen->GetWidth();
    *height = screen->GetHeight();
    return *width > 0 && *height > 0;
}

bool ReadScreen(int width, int height, uint8_t* rgba)
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    return PlayerHasGfxDevice() && device.readbackScreen != nullptr && device.readbackScreen(0, 0, width, height, rgba);
}

// A plug-in the build settings list, loaded through the plug-in table.
bool PreloadPlugin(const char* name)
{
    void* module = nullptr;
    FindAndLoadNativePlugin(name, &module);
    return module != nullptr;
}

// Super-sampled captures need the cameras: the rendering subsystem installs those services.
const ScreenshotServices kScreenshotServices = {&ScreenSize, &ReadScreen};
}  // namespace

void ConnectPlayerServices()
{
    SetCompanyProductNameProvider(CompanyAndProductNames);
    SetDataFolderPathProvider(GetDataFolderPath);
    // Whether the device can render in linear space is the graphics layer's answer (it installs
    // that query itself).
    SetPlayerSettingsColorSpaceQuery(PlayerSettingsColorSpace);
    SetScreenshotServices(&kScreenshotServices);
    SetPreloadPluginFunction(PreloadPlugin);
    ConnectUserAuthorizationDialog();
    // The device's platform layer, the preference store of the floors below and the scripts' bindings.
    InstallGfxPlatformServices();
    InstallPlayerPrefsStore();
    InstallPlayerBindingServices();
}
