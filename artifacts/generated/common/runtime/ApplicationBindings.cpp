// Internal calls of QorvaEngine.Application that the player answers.

#include "BindingSupport.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Files/FileSystem/PathHelpers.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/ApplicationInfo.h"
#include "GameManagers/DataFolder.h"
#include "GameManagers/PlayerSettings.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/StandIns/EngineServices.h"
#include "WindowsPlayer/SystemInfo.h"

namespace
{
// The platform value of this player and the reachability it reports (through the local network).
const int kPlayerPlatform = 2;
const int kReachableViaLocalAreaNetwork = 2;


MonoString* ApplicationString(const QorvaStr& text) { return scripting_string_new_len(text.c_str(), static_cast<uint32_t>(text.size())); }

// A player-settings string, empty without the settings.
MonoString* PlayerSettingsString(QorvaStr PlayerSettings::*field)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return ApplicationString(settings != nullptr ? settings->*field : QorvaStr());
}
}  // namespace

extern "C" {
// The player's next frame finds the request, sends kPlayerQuit and shuts down unless a receiver
// cancels it.
void Application_Quit() { SetInputManagerQuitRequested(true); }
void Application_CancelQuit() { SetInputManagerQuitRequested(false); }
float Application_GetStreamProgressForLevelByName(MonoString*) { return 1.0f; }
uint8_t Application_get_isPlaying() { return IsWorldPlaying() ? 1 : 0; }
int32_t Application_get_platform() { return kPlayerPlatform; }
int32_t Application_get_internetReachability() { return kReachableViaLocalAreaNetwork; }
uint8_t Application_get_runInBackground() { return GetRunInBackground() ? 1 : 0; }
void Application_set_runInBackground(uint8_t value) { SetRunInBackground(value != 0); }
uint8_t Application_get_isBatchmode() { return IsBatchMode() ? 1 : 0; }
uint8_t Application_get_isHumanControllingUs() { return IsInteractiveSession() ? 1 : 0; }
uint8_t Application_get_isRunningUnitTests() { return IsRunningNativeTests() ? 1 : 0; }
uint8_t Application_HasARGV(MonoString* name) { return HasARGV(Utf8Of(name)) ? 1 : 0; }

// The option's first value; empty for an absent option or one given without a value.
MonoString* Application_GetValueForARGV(MonoString* name)
{
    const QorvaStr option = Utf8Of(name);
    if (!HasARGV(option))
        return ApplicationString(QorvaStr());
    const ArgvValues values = GetValuesForARGV(option);
    return ApplicationString(values.empty() ? QorvaStr() : values[0]);
}

MonoString* Application_get_dataPath() { return ApplicationString(GetDataFolderPath()); }
MonoString* Application_get_streamingAssetsPath() { return ApplicationString(FilePaths::AppendPathName(GetDataFolderPath().c_str(), "StreamingAssets")); }
MonoString* Application_get_persistentDataPath() { return ApplicationString(GetPersistentDataPath()); }
MonoString* Application_get_temporaryCachePath() { return ApplicationString(GetTemporaryCachePath()); }
MonoString* Application_get_srcValue() { return PlayerSettingsString(&PlayerSettings::srcValue); }
MonoString* Application_get_absoluteURL() { return PlayerSettingsString(&PlayerSettings::absoluteURL); }
MonoString* Application_get_productName() { return PlayerSettingsString(&PlayerSettings::productName); }
MonoString* Application_get_companyName() { return PlayerSettingsString(&PlayerSettings::companyName); }
MonoString* Application_get_cloudProjectId() { return PlayerSettingsString(&PlayerSettings::cloudProjectId); }

// Script text is only ever a format argument.
void Application_Internal_ExternalCall(MonoString* script)
{
    DebugStringToFile(Format("External Call: %s", Utf8Of(script).c_str()).c_str(), 0, "", 0, kLogModeLog);
}

MonoString* Application_get_qorvaVersion() { return scripting_string_new(kEngineVersionString); }
MonoString* Application_get_version() { return ApplicationString(GetApplicationInfo().GetVersion()); }
MonoString* Application_get_bundleIdentifier() { return ApplicationString(GetApplicationInfo().GetBundleIdentifier()); }
MonoString* Application_get_webSecurityHostUrl() { return scripting_string_new(""); }
int32_t Application_get_targetFrameRate() { return GetTargetFrameRateSetting(); }
void Application_set_targetFrameRate(int32_t value) { SetTargetFrameRateSetting(value); }
int32_t Application_get_systemLanguage() { return systeminfo::GetSystemLanguage(); }
int32_t Application_get_stackTraceLogType() { return GetStackTraceLogType(kLogTypeLog); }
void Application_set_stackTraceLogType(int32_t value) { SetStackTraceLogType(kLogTypeLog, static_cast<StackTraceLogType>(value)); }
int32_t Application_GetStackTraceLogType(int32_t logType) { return GetStackTraceLogType(logType); }
void Application_SetStackTraceLogType(int32_t logType, int32_t type) { SetStackTraceLogType(logType, static_cast<StackTraceLogType>(type)); }

uint8_t Application_get_submitAnalytics()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSubmitAnalytics() ? 1 : 0;
}
}
