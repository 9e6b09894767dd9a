/*
 * Holds the table of quality reads that the shell calls through, filled at first with stubs that
 * answer zero or an empty name. Registering copies the caller's table whole, so that table need
 * not outlive the call.
 */
#include "WindowsPlayer/PlayerQualitySettings.h"

#include "Foundation/Log/Log.h"

namespace
{
void ReportMissingQualitySettings()
{
    LogStringOnce("This player has no quality settings: no quality levels, no vSync, no anti-aliasing.", kLogModeWarning);
}

int NoLevelCount()
{
    ReportMissingQualitySettings();
    return 0;
}
QorvaStr NoLevelName(int)
{
    ReportMissingQualitySettings();
    return QorvaStr();
}
int NoValue()
{
    ReportMissingQualitySettings();
    return 0;
}

// The two upload reads are null here, so a caller has to test them before calling.
const PlayerQualityFunctions kQualityStubs = {NoLevelCount, NoLevelName, NoValue, NoValue, NoValue, nullptr, nullptr};
PlayerQualityFunctions gQualityFunctions = kQualityStubs;
}  // namespace

void SetPlayerQualitySettings(const PlayerQualityFunctions* functions) { gQualityFunctions = functions ? *functions : kQualityStubs; }

const PlayerQualityFunctions& GetPlayerQualitySettings() { return gQualityFunctions; }

bool IsPlayerQualitySettingsConnected() { return gQualityFunctions.getLevelCount != kQualityStubs.getLevelCount; }
