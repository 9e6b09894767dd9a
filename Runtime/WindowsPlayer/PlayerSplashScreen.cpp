/*
 * Keeps the splash screen calls in a replaceable table whose defaults show nothing and report the
 * splash as over.
 */
#include "WindowsPlayer/PlayerSplashScreen.h"

#include "Foundation/Log/Log.h"

namespace
{
bool NoSplashScreen()
{
    LogStringOnce("This player has no splash screen: the first scene starts at once.", kLogModeLog);
    return false;
}
void NothingToDo() {}
// True, so that a caller waiting for the splash to end is not held up when none is registered.
bool Finished() { return true; }

const PlayerSplashScreenFunctions kNoSplashScreen = {NoSplashScreen, NothingToDo, NothingToDo, Finished, NothingToDo};
PlayerSplashScreenFunctions gSplashScreen = kNoSplashScreen;
}  // namespace

void SetPlayerSplashScreen(const PlayerSplashScreenFunctions* functions) { gSplashScreen = functions ? *functions : kNoSplashScreen; }

const PlayerSplashScreenFunctions& GetPlayerSplashScreen() { return gSplashScreen; }

bool IsPlayerSplashScreenConnected() { return gSplashScreen.shouldShow != kNoSplashScreen.shouldShow; }
