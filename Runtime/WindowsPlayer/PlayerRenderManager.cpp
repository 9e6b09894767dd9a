#include "WindowsPlayer/PlayerRenderManager.h"

#include "Foundation/Log/Log.h"

namespace
{
void ReportMissingRenderManager()
{
    LogStringOnce("This player has no render manager: no camera is rendered.", kLogModeWarning);
}

void NoOffscreen() { ReportMissingRenderManager(); }
void NoDisplay(int) { ReportMissingRenderManager(); }
void NoClear() { ReportMissingRenderManager(); }
void NoResize() { ReportMissingRenderManager(); }

const PlayerRenderManagerFunctions kStubs = {NoOffscreen, NoDisplay, NoClear, NoResize};
PlayerRenderManagerFunctions gFunctions = kStubs;
}  // namespace

void SetPlayerRenderManager(const PlayerRenderManagerFunctions* functions) { gFunctions = functions ? *functions : kStubs; }

const PlayerRenderManagerFunctions& GetPlayerRenderManager() { return gFunctions; }

bool IsPlayerRenderManagerConnected() { return gFunctions.renderCamerasForDisplay != kStubs.renderCamerasForDisplay; }
