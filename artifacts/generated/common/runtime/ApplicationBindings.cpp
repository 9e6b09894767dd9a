// Internal calls of QorvaEngine.Application that the player answers.

#include "BindingSupport.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/ScreenShot.h"
#include "Mono/AsyncOperationWrapper.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "PlayerBindingServices.h"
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

#include <algorithm>
#include <cstdlib>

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

int BuildSceneCount()
{
    const SceneManagerServices& services = GetSceneManagerServices();
    return services.getBuildSceneCount != nullptr ? services.getBuildSceneCount() : 0;
}

// Every log entry to the managed Application.CallLogCallback (message, stack trace, type, main
// thread), while the managed runtime is up. An entry written on a thread the runtime does not know
// (a web or job worker) is heard too: the thread is attached for the call and detached after it;
// once the runtime is being taken down the entry reaches only the log file.
void ForwardLogToScripts(const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool isMainThread)
{
    ScriptingThreadVisit visit;
    if (!visit.Entered())
        return;
    const ScriptingMethodMono method = GetCommonScriptingClasses().callLogCallback;
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddString(message);
    invocation.arguments.AddString(stackTrace);
    invocation.arguments.AddInt(logType);
    invocation.arguments.AddBoolean(isMainThread);
    invocation.Invoke();
}

// A user-authorization request seen by scripts as an AsyncOperation: done when the request is
// answered; a coroutine waiting on it resumes then.
class UserAuthorizationAsyncOperation : public AsyncOperation
{
public:
    explicit UserAuthorizationAsyncOperation(UserAuthorizationOperation* request) : m_Request(request)
    {
        if (m_Request->IsDone())
            SetState(kDone);
        else
        {
            Retain();  // held until the answer comes
            m_Request->SetCompletionCallback(&Answered, this);
        }
    }
    ~UserAuthorizationAsyncOperation() override { m_Request->Release(); }
    bool IsDone() const override { return m_Request->IsDone(); }
    float GetProgress() const override { return m_Request->IsDone() ? 1.0f : m_Request->GetProgress(); }

private:
    static void Answered(UserAuthorizationOperation*, void* userData)
    {
        auto* self = static_cast<UserAuthorizationAsyncOperation*>(userData);
        self->SetState(kDone);
        self->InvokeCoroutine();
        self->Release();
    }
    UserAuthorizationOperation* m_Request;
};

// Crashes the way the crash reporter is meant to see: a write through a null pointer (left to
// fault even where the undefined-behaviour checker is built in).
[[noreturn]] __attribute__((no_sanitize("null"))) void DereferenceNull()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 0;
    std::abort();
}
}  // namespace

extern "C" {
// The player's next frame finds the request, sends kPlayerQuit and shuts down unless a receiver
// cancels it.
void Application_Quit() { playerservices::SetQuitRequested(true); }
void Application_CancelQuit() { playerservices::SetQuitRequested(false); }
float Application_GetStreamProgressForLevelByName(MonoString*) { return 1.0f; }
uint8_t Application_get_isPlaying() { return IsWorldPlaying() ? 1 : 0; }
int32_t Application_get_platform() { return kPlayerPlatform; }
int32_t Application_get_internetReachability() { return kReachableViaLocalAreaNetwork; }
uint8_t Application_get_runInBackground() { return playerservices::GetRunInBackground() ? 1 : 0; }
void Application_set_runInBackground(uint8_t value) { playerservices::SetRunInBackground(value != 0); }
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
int32_t Application_get_targetFrameRate() { return playerservices::GetTargetFrameRate(); }
void Application_set_targetFrameRate(int32_t value) { playerservices::SetTargetFrameRate(value); }
int32_t Application_get_systemLanguage() { return playerservices::GetSystemLanguage(); }
int32_t Application_get_stackTraceLogType() { return GetStackTraceLogType(kLogTypeLog); }
void Application_set_stackTraceLogType(int32_t value) { SetStackTraceLogType(kLogTypeLog, static_cast<StackTraceLogType>(value)); }
int32_t Application_GetStackTraceLogType(int32_t logType) { return GetStackTraceLogType(logType); }
void Application_SetStackTraceLogType(int32_t logType, int32_t type) { SetStackTraceLogType(logType, static_cast<StackTraceLogType>(type)); }

uint8_t Application_get_submitAnalytics()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSubmitAnalytics() ? 1 : 0;
}

uint8_t Application_get_isLoadingLevel()
{
    PreloadManager* preload = GetPreloadManagerPtr();
    return preload != nullptr && preload->IsLoadingOrQueued() ? 1 : 0;
}

float Application_GetStreamProgressForLevel(int32_t index) { return index >= 0 && index < BuildSceneCount() ? 1.0f : 0.0f; }
uint8_t Application_CanStreamedLevelBeLoaded(int32_t index) { return index >= 0 && index < BuildSceneCount() ? 1 : 0; }

uint8_t Application_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const QorvaStr name = Utf8Of(levelName);
    const SceneManagerServices& services = GetSceneManagerServices();
    if (services.findBuildSceneIndex != nullptr && services.findBuildSceneIndex(name) >= 0)
        return 1;
    QorvaStr path;
    return services.findSceneInLoadedAssetBundle != nullptr && services.findSceneInLoadedAssetBundle(name, path) ? 1 : 0;
}

// Written at the end of the current frame.
void Application_CaptureScreenshot(MonoString* fileName, int32_t superSize)
{
    RequestScreenshot(Utf8Of(fileName).c_str(), std::clamp(superSize, 0, 16));
}

void Application_OpenURL(MonoString* url) { playerservices::OpenURL(Utf8Of(url)); }

void Application_ForceCrash(int32_t mode)
{
    switch (mode)
    {
        case 0:
            printf_console("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
            DereferenceNull();
        case 1:
            DebugStringToFile("Intentionally caused fatal error", 0, "", 0, 32785);
            break;
        case 2:
            std::abort();
        default:
            break;
    }
}

void Application_SetLogCallbackDefined(uint8_t defined)
{
    auto& callbacks = GlobalCallbacks::Get().logMessageCallbacks;
    if (defined == 0)
        callbacks.Unregister(&ForwardLogToScripts);
    else if (!callbacks.IsRegistered(&ForwardLogToScripts))
        callbacks.Register(&ForwardLogToScripts);
}

uint8_t Application_RequestAdvertisingIdentifierAsync(MonoObject* callback)
{
    return GetAdvertisingIdentifierRequests().RequestManaged(callback) ? 1 : 0;
}

MonoObject* Application_RequestUserAuthorization(int32_t mode)
{
    UserAuthorizationOperation* request = RequestUserAuthorization(static_cast<uint32_t>(mode));
    if (request == nullptr)
        return nullptr;
    return NewManagedAsyncOperation(QORVA_NEW(UserAuthorizationAsyncOperation, kMemLoadingOperation)(request));
}

uint8_t Application_HasUserAuthorization(int32_t mode) { return HasUserAuthorization(static_cast<uint32_t>(mode)) ? 1 : 0; }
void Application_ReplyToUserAuthorizationRequest(uint8_t granted, uint8_t remember)
{
    ReplyToUserAuthorizationRequest(granted != 0, remember != 0);
}
int32_t Application_GetUserAuthorizationRequestMode_Internal() { return static_cast<int32_t>(GetUserAuthorizationRequestMode()); }

int32_t Application_get_backgroundLoadingPriority()
{
    PreloadManager* preload = GetPreloadManagerPtr();
    return preload != nullptr ? preload->GetThreadPriority() : kNormalPriority;
}
void Application_set_backgroundLoadingPriority(int32_t priority)
{
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->SetThreadPriority(priority);
}

uint8_t Application_get_isShowingSplashScreen() { return playerservices::IsShowingSplashScreen() ? 1 : 0; }

// Each method of the listener array (method handles' values) on the target with the arguments, in
// order; one that throws is logged and the next still runs.
void WeakListenerBindings_InvokeCallbacks(MonoObject* target, void* listenerHandle, MonoArray* arguments)
{
    if (target == nullptr)
        return;
    auto* listeners = reinterpret_cast<MonoArray*>(
        scripting_gchandle_get_target(static_cast<ScriptingGCHandle>(reinterpret_cast<uintptr_t>(listenerHandle))));
    const int64_t count = scripting_array_length_or_zero(listeners);
    for (int64_t i = 0; i < count; ++i)
    {
        auto* method = *static_cast<MonoMethod**>(scripting_array_element_address(listeners, static_cast<size_t>(i), sizeof(void*)));
        if (method == nullptr)
            continue;
        MonoObject* exception = nullptr;
        mono_runtime_invoke_array(method, target, arguments, &exception);
        if (exception != nullptr)
            Scripting::LogManagedException(exception, 0, "Error Invoking QorvaEvent");
    }
}
}
