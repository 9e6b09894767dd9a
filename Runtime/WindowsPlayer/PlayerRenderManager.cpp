/*
 * Forwards the player's rendering calls through one table of function pointers, filled at first
 * with stubs that only log. Registering copies the whole table and null restores the stubs, so
 * while nothing is registered every entry can still be called without a test.
 */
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
void NoVisibility() { ReportMissingRenderManager(); }
void NoPreviousFrameData() { ReportMissingRenderManager(); }

const PlayerRenderManagerFunctions kRenderStubs = {NoOffscreen, NoDisplay, NoClear, NoResize, NoVisibility, NoPreviousFrameData};
PlayerRenderManagerFunctions gRenderFunctions = kRenderStubs;
}  // namespace

void SetPlayerRenderManager(const PlayerRenderManagerFunctions* functions) { gRenderFunctions = functions ? *functions : kRenderStubs; }

const PlayerRenderManagerFunctions& GetPlayerRenderManager() { return gRenderFunctions; }

// One entry stands for the whole table: a registration that passed NoDisplay on would count as
// unconnected.
bool IsPlayerRenderManagerConnected() { return gRenderFunctions.renderCamerasForDisplay != kRenderStubs.renderCamerasForDisplay; }
