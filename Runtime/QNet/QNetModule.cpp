/*
 * Ties the transport to the engine's module table, player loop and cleanup. Once installed, the
 * hook fetches the cached script method on its first run, and the class-cache callbacks then keep
 * that handle current. Module cleanup only removes the hook, while engine cleanup also shuts the
 * global manager down.
 */
#include "QNet/QNetModule.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Startup/StartupTable.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/ScriptingInvocation.h"
#include "Objects/Modules/ModuleManager.h"
#include "QNet/QNetBindings.h"
#include "QNet/QNetManager.h"
#include "QNet/QNetMemory.h"

namespace
{
// The handle of the high-level layer's static update, refreshed whenever the assemblies load.
struct StaticUpdateMethod
{
    ScriptingMethodMono method;
};
StaticUpdateMethod* gStaticUpdate = nullptr;

void LookUpStaticUpdate()
{
    gStaticUpdate->method = FindScriptingMethod("QorvaEngine.Networking.dll", "QorvaEngine.Networking", "NetworkIdentity",
                                                "QNetStaticUpdate");
}

// A null handle makes the hook return early, so it cannot invoke a method from assemblies that are
// gone.
void ForgetStaticUpdate()
{
    gStaticUpdate->method = ScriptingMethodMono();
}

StaticUpdateMethod& GetStaticUpdateMethod()
{
    if (gStaticUpdate == nullptr)
    {
        // Lives for the rest of the process, as the class-cache callbacks refer to it.
        gStaticUpdate = new (QNetAllocate(sizeof(StaticUpdateMethod))) StaticUpdateMethod();
        // The assemblies may already be loaded by now, so the first lookup cannot wait for a
        // callback.
        LookUpStaticUpdate();
        RegisterScriptingClassCacheCallbacks(LookUpStaticUpdate, ForgetStaticUpdate);
    }
    return *gStaticUpdate;
}

void ShutdownAtEngineCleanup(void*)
{
    // The hook goes first, so that the player loop holds no entry into the transport while it
    // shuts down.
    RemoveQNetHook();
    QNetShutdown();
}

struct QNetModuleRecord
{
    QNetModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerICalls = RegisterQNetBindings;
        callbacks.cleanup = RemoveQNetHook;
        SetModuleCallbacks(kModuleQNET, callbacks);
    }
} gQNetModuleRecord;

StartupTableRegistration gQNetCleanup(nullptr, ShutdownAtEngineCleanup);
}  // namespace

void QNetPlayerLoopHook()
{
    StaticUpdateMethod& record = GetStaticUpdateMethod();
    if (record.method.IsNull())
        return;
    ScriptingInvocation invocation(record.method);
    invocation.Invoke();
}

void InstallQNetHook()
{
    gPlayerLoopCallbacks.qnet = QNetPlayerLoopHook;
}

void RemoveQNetHook()
{
    gPlayerLoopCallbacks.qnet = nullptr;
}
