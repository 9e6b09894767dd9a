/*
 * Routes the player's time calls through a table copied at registration; before that, or after
 * null, stubs answer.
 */
#include "WindowsPlayer/PlayerTimeManager.h"

#include "Foundation/Log/Log.h"

namespace
{
void ReportMissingTimeManager()
{
    LogStringOnce("This player has no time manager: time stands still and no fixed step runs.", kLogModeWarning);
}

void NoWait(float) { ReportMissingTimeManager(); }
void NoUpdate() { ReportMissingTimeManager(); }
bool NoFixedStep()
{
    ReportMissingTimeManager();
    // False ends a caller's loop over the fixed steps at once; a constant true would never let it
    // finish.
    return false;
}
float UnitTimeScale()
{
    ReportMissingTimeManager();
    // A scale of 1 leaves a value multiplied by it unchanged, where 0 would wipe it out.
    return 1.0f;
}
void NoPauseMark() { ReportMissingTimeManager(); }
void NoReset(bool) { ReportMissingTimeManager(); }

const PlayerTimeManagerFunctions kStubs = {NoWait, NoUpdate, NoFixedStep, UnitTimeScale, NoPauseMark, NoReset};
PlayerTimeManagerFunctions gFunctions = kStubs;
}  // namespace

void SetPlayerTimeManager(const PlayerTimeManagerFunctions* functions) { gFunctions = functions ? *functions : kStubs; }

const PlayerTimeManagerFunctions& GetPlayerTimeManager() { return gFunctions; }
