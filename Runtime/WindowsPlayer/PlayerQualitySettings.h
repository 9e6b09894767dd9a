#pragma once
// The quality levels as the shell reads them: the screen selector lists the level names and
// preselects the current level, the frame pacing and the presentation read the current level's
// vSync count and anti-aliasing. The `QualitySettings` manager lives in the renderers subsystem,
// built after the shell, which registers these reads once at start-up. Without a registration the
// shell sees no levels, no vSync and no anti-aliasing, and says once that it has no quality settings.

#include "Foundation/Strings/QorvaString.h"

struct PlayerQualityFunctions
{
    // 0 while no manager is loaded.
    int (*getLevelCount)();
    QorvaStr (*getLevelName)(int index);
    int (*getCurrentLevel)();
    // Of the current level; 0 while no manager is loaded.
    int (*getVSyncCount)();
    int (*getAntiAliasing)();
    // The asynchronous texture upload's time slice (ms) and ring buffer size (MB) of the current
    // level; null when the registration does not give them.
    int (*getAsyncUploadTimeSlice)();
    int (*getAsyncUploadBufferSize)();
};

// Null puts the stubs back.
void SetPlayerQualitySettings(const PlayerQualityFunctions* functions);
const PlayerQualityFunctions& GetPlayerQualitySettings();
// Whether the renderers subsystem has registered its reads (no stub left).
bool IsPlayerQualitySettingsConnected();
