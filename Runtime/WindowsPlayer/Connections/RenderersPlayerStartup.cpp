// The player's start-up entry of the renderers: once the core services start, their classes join
// the engine's class registration, and the shell reads the quality levels (the screen selector's
// list, the frame pacing's vSync count, the presentation's anti-aliasing); the shell's splash phase
// and every display's watermark draw here. At shutdown the connections go back.
#include "Foundation/Startup/StartupTable.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/Renderer.h"
#include "Renderers/SplashScreen.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithRenderers()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterQualitySettingsClass();
    RegisterRendererClasses();
}

int LevelCount()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetQualitySettingsCount() : 0;
}

QorvaStr LevelName(int index)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || index < 0 || index >= quality->GetQualitySettingsCount())
        return QorvaStr();
    return quality->GetQualityForIndex(index).name;
}

int CurrentLevel()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}

int VSyncCount()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetVSyncCount() : 0;
}

int AntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetAntiAliasing() : 0;
}

// The asynchronous upload's slice and buffer of the current level, for the shell's upload step.
int AsyncUploadTimeSlice()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetAsyncUploadTimeSlice() : 2;
}

int AsyncUploadBufferSize()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetAsyncUploadBufferSize() : 4;
}

const PlayerQualityFunctions kPlayerQuality = {LevelCount,   LevelName, CurrentLevel, VSyncCount, AntiAliasing,
                                               AsyncUploadTimeSlice, AsyncUploadBufferSize};

// The shell's splash phase and the watermark of every display draw here.
const PlayerSplashScreenFunctions kSplashScreen = {ShouldShowSplashScreen, BeginSplashScreen, DrawSplashScreen,
                                                   IsSplashScreenFinished, DrawWatermarks};

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithRenderers)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithRenderers;
    }
    SetPlayerQualitySettings(&kPlayerQuality);
    SetPlayerSplashScreen(&kSplashScreen);
}

void Stop(void*)
{
    SetPlayerQualitySettings(nullptr);
    SetPlayerSplashScreen(nullptr);
    ResetSplashScreenState();
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
