// Connects the runtime host to the player shell: the shell's start-up and quit sequence reach the
// runtime through its engine-services entries, failure texts join the fatal-error details, and
// native plug-ins are looked up in the shell's data folder.
#include "WindowsPlayer/Connections/ScriptingRuntimePlayerConnection.h"

#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/RuntimeInitializeOnLoadManager.h"
#include "GameManagers/CloneObject.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "Mono/AsyncOperationWrapper.h"
#include "Mono/Coroutine.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/ActivationAwakeQueue.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerWinMain.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void ReportToFatalErrorDetails(const char* text) { AppendFatalErrorDetails("%s", text); }

QorvaStr PlayerDataFolder() { return GetDataFolderPath(); }

bool LoadForPlayer(const char* const* searchPaths, int searchPathCount, const char* configFolder, const char* libraryPath)
{
    ScriptingPathList folders;
    for (int i = 0; i < searchPathCount; ++i)
        folders.push_back(searchPaths[i]);
    return LoadScriptingRuntime(folders, configFolder, libraryPath, 0, 0);
}

// The loading thread creates script instances while it reads script components, so it joins the
// runtime's domain when it starts (the domain current when the preload manager was made).
void* CurrentDomainForPreload() { return IsScriptingRuntimeLoaded() ? mono_domain_get() : nullptr; }
// Both only while the runtime is loaded: without it the entry points are not resolved.
void AttachPreloadThread(void* domain)
{
    if (IsScriptingRuntimeLoaded() && domain != nullptr)
        mono_thread_attach(static_cast<MonoDomain*>(domain));
}
void DetachPreloadThread()
{
    if (!IsScriptingRuntimeLoaded())
        return;
    ForgetScriptingThreadAttachments();
    if (MonoThread* thread = mono_thread_current())
        mono_thread_detach(thread);
}
const PreloadThreadScriptingHooks kPreloadHooks = {&CurrentDomainForPreload, &AttachPreloadThread, &DetachPreloadThread};

// The methods marked to run on load: classes looked up in the loaded assemblies by assembly,
// namespace and name; a static call whose exception is logged.
void* FindRuntimeInitializeClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && IsScriptingRuntimeLoaded()
               ? manager->GetMonoClassWithAssemblyName(className, nameSpace, assemblyName)
               : nullptr;
}
void* FindRuntimeInitializeMethod(void* klass, const char* methodName)
{
    return scripting_class_get_method_from_name(static_cast<MonoClass*>(klass), methodName, -1).method;
}
void InvokeRuntimeInitializeMethod(void* method)
{
    ScriptingInvocation invocation(scripting_method_handle_for(static_cast<MonoMethod*>(method)));
    invocation.InvokeChecked();
}
const RuntimeInitializeScriptingFunctions kRuntimeInitializeFunctions = {
    &FindRuntimeInitializeClass, &FindRuntimeInitializeMethod, &InvokeRuntimeInitializeMethod};

// Coroutines that yield a loading operation wait on it: the preload manager's operations behind
// the managed AsyncOperation, completed through the operation's coroutine callback.
void* NativeOperationOf(MonoObject* managed) { return AsyncOperationFromManaged(managed); }
bool OperationIsDone(void* operation) { return static_cast<AsyncOperation*>(operation)->IsDone(); }
bool OperationHasCoroutine(void* operation) { return static_cast<AsyncOperation*>(operation)->HasCoroutineCallback(); }
// The coroutine machinery passes its one continuation, ContinueCoroutine.
void ContinueWaitingCoroutine(Object* behaviour, void* coroutine) { ContinueCoroutine(behaviour, coroutine); }
void SetOperationCoroutine(void* operation, int (*)(Object*, void*), int behaviourInstanceID, void* coroutine,
                           void (*cleanup)(void*))
{
    static_cast<AsyncOperation*>(operation)->SetCoroutineCallback(ContinueWaitingCoroutine,
                                                                  Object::IDToPointer(behaviourInstanceID), coroutine, cleanup);
}
void ClearOperationCoroutine(void* operation)
{
    static_cast<AsyncOperation*>(operation)->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
}
void RetainOperation(void* operation) { static_cast<AsyncOperation*>(operation)->Retain(); }
void ReleaseOperation(void* operation) { static_cast<AsyncOperation*>(operation)->Release(); }
const AsyncOperationFunctions kAsyncOperationFunctions = {&NativeOperationOf,       &OperationIsDone,
                                                          &OperationHasCoroutine,   &SetOperationCoroutine,
                                                          &ClearOperationCoroutine, &RetainOperation,
                                                          &ReleaseOperation};

// A cloned script component gets its source's script before its data is copied.
void InitializeCloneScript(Object& clone, Object& source)
{
    if (clone.GetClassID() == ClassID(MonoBehaviour) && source.GetClassID() == ClassID(MonoBehaviour))
        static_cast<MonoBehaviour&>(clone).CopyScriptFrom(static_cast<MonoBehaviour&>(source));
}

// A script component's execution order is its script's.
int ScriptExecutionOrder(Object& behaviour)
{
    if (behaviour.GetClassID() != ClassID(MonoBehaviour))
        return 0;
    const MonoScript* script = static_cast<MonoBehaviour&>(behaviour).GetScript().Dereference();
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

// After a scene load: a full collection, so that the old scene's managed objects go.
void CollectAllManagedGarbage()
{
    if (IsScriptingRuntimeLoaded())
        scripting_gc_collect(scripting_gc_max_generation());
}

// Once a frame while playing, when the build uses mouse events: the engine assembly sends
// OnMouse* messages to the objects under the mouse.
void SendManagedMouseEvents()
{
    if (!IsScriptingRuntimeLoaded() || GetScriptingManagerPtr() == nullptr)
        return;
    const ScriptingMethodMono method = GetCommonScriptingClasses().doSendMouseEvents;
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddInt(1);
    invocation.Invoke();
}

// The displays reach scripts as an array of native display handles: the display indices.
void PublishDisplayList(int displayCount)
{
    if (!IsScriptingRuntimeLoaded())
        return;
    // A game without a scripting manager (no scripts) has no engine classes to hand the list to.
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || displayCount < 0)
        return;
    const ScriptingMethodMono method = GetCommonScriptingClasses().recreateDisplayList;
    MonoClass* intPtr = manager->GetCommonClasses().intPtr;
    if (method.IsNull() || intPtr == nullptr)
        return;
    MonoArray* displays = scripting_array_new(intPtr, sizeof(void*), static_cast<size_t>(displayCount));
    for (int i = 0; i < displayCount; i++)
        *static_cast<intptr_t*>(scripting_array_element_address(displays, static_cast<size_t>(i), sizeof(void*))) = i;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddArray(displays);
    invocation.Invoke();
}

void (*gRegisterShellClasses)() = nullptr;
void (*gShellMainThreadCallbacks)() = nullptr;

// Once per frame on the main thread: the shell's callbacks, then the managed Coroutine objects
// that the finalizer thread released since the last frame.
void RunMainThreadCallbacksAndCoroutineReleases()
{
    if (gShellMainThreadCallbacks)
        gShellMainThreadCallbacks();
    ProcessPendingCoroutineReleases();
}

// The core binding list, then the modules' bindings.
void RegisterPlayerBindings() { RegisterAllInternalCalls(); }

// The shell's classes, then the runtime host's (MonoManager, MonoBehaviour, MonoScript, TextAsset).
void RegisterClassesWithRuntimeHost()
{
    if (gRegisterShellClasses)
        gRegisterShellClasses();
    RegisterMonoClasses();
}

bool ConnectScriptingRuntimeToPlayer()
{
    SetScriptingRuntimeErrorReporter(ReportToFatalErrorDetails);
    SetScriptingDataFolderFunction(PlayerDataFolder);
    EngineServices& services = GetEngineServices();
    services.loadScriptingRuntime = LoadForPlayer;
    services.shutdownScriptingRuntime = ShutdownScriptingRuntime;
    services.unloadScriptingRuntime = UnloadScriptingRuntime;
    services.collectManagedGarbage = CollectAllManagedGarbage;
    services.sendMouseEvents = SendManagedMouseEvents;
    services.publishDisplayList = PublishDisplayList;
    SetPreloadThreadScriptingHooks(&kPreloadHooks);
    SetMonoManagerWaitForAsyncOperations(WaitForPendingLoadsBeforeReload);
    SetRuntimeInitializeScriptingFunctions(&kRuntimeInitializeFunctions);
    SetAsyncOperationFunctions(&kAsyncOperationFunctions);
    SetInitializeCloneScriptFunction(InitializeCloneScript);
    SetScriptExecutionOrderFunction(ScriptExecutionOrder);
    SetDestroyObjectDelayedFunction(DestroyObjectDelayed);
    gShellMainThreadCallbacks = services.runMainThreadCallbacks;
    services.runMainThreadCallbacks = RunMainThreadCallbacksAndCoroutineReleases;
    gRegisterShellClasses = services.registerAllClasses;
    services.registerAllClasses = RegisterClassesWithRuntimeHost;
    SetRegisterAllInternalCalls(RegisterPlayerBindings);
    return true;
}

const bool gConnectedToPlayer = ConnectScriptingRuntimeToPlayer();
} // namespace

void WaitForPendingLoadsBeforeReload()
{
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->WaitForAllAsyncOperationsToComplete();
}
