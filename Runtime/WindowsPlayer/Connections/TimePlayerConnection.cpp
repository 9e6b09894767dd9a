// Connects the time manager to the rest of the engine: the player shell (built before this
// subsystem) drives it through the operations registered here, the delayed calls read its clocks,
// and the scene load tells it about every level load.
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Input/TimeManager.h"
#include "WindowsPlayer/Connections/TimePlayerConnection.h"
#include "Foundation/Log/Log.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "WindowsPlayer/PlayerTimeManager.h"

namespace
{
// A data folder whose global managers hold no time manager still runs, with time standing still.
TimeManager* LoadedTimeManager()
{
    TimeManager* manager = GetTimeManagerPtr();
    if (manager == nullptr)
        LogStringOnce("No TimeManager was loaded from the global game managers: time stands still and no fixed step "
                      "runs.",
                      kLogModeWarning);
    return manager;
}

void WaitForTargetFrameRate(float framesPerSecond)
{
    if (TimeManager* manager = LoadedTimeManager())
        manager->WaitForTargetFrameRate(framesPerSecond);
}
void Update()
{
    if (TimeManager* manager = LoadedTimeManager())
        manager->Update();
}
bool StepFixedTime()
{
    TimeManager* manager = LoadedTimeManager();
    return manager != nullptr && manager->StepFixedTime();
}
float GetTimeScale()
{
    TimeManager* manager = LoadedTimeManager();
    return manager != nullptr ? manager->GetTimeScale() : 1.0f;
}
void MarkFirstFrameAfterPause()
{
    if (TimeManager* manager = LoadedTimeManager())
        manager->MarkFirstFrameAfterPause();
}
void ResetTime(bool isPlaying)
{
    if (TimeManager* manager = LoadedTimeManager())
        manager->ResetTime(isPlaying);
}
void LevelLoaded()
{
    if (TimeManager* manager = LoadedTimeManager())
        manager->LevelLoaded();
}

const PlayerTimeManagerFunctions kPlayerFunctions = {WaitForTargetFrameRate, Update, StepFixedTime, GetTimeScale,
                                                     MarkFirstFrameAfterPause, ResetTime};

double FixedTime() { return GetTimeManagerPtr() ? GetTimeManager().GetFixedTime() : 0.0; }
double DynamicTime() { return GetTimeManagerPtr() ? GetTimeManager().GetDynamicTime() : 0.0; }
double ActiveTime() { return GetTimeManagerPtr() ? GetTimeManager().GetCurTime() : 0.0; }
int FrameCount() { return GetTimeManagerPtr() ? GetTimeManager().GetFrameCount() : 0; }

const DelayedCallClock kDelayedCallClock = {FixedTime, DynamicTime, ActiveTime, FrameCount};

void NoLevelLoadedCall() {}
}  // namespace

void ConnectTimeManagerToPlayer()
{
    SetPlayerTimeManager(&kPlayerFunctions);
    SetDelayedCallClock(&kDelayedCallClock);
    GetSceneLoadEngineFunctions().timeManagerLevelLoaded = LevelLoaded;
}

void DisconnectTimeManagerFromPlayer()
{
    SetPlayerTimeManager(nullptr);
    SetDelayedCallClock(nullptr);
    GetSceneLoadEngineFunctions().timeManagerLevelLoaded = NoLevelLoadedCall;
}
