// Engine events that the engine assembly passes on to scripts. Its SceneManager hears that a scene
// was loaded (with its loading mode), unloaded, or became the active scene: each a static method
// called with scene values (structures holding the handle). Its RectTransform hears that a rect
// transform was loaded or destroyed, so that whatever drives its properties applies them again.
#include "Mono/ScriptEventForwarding.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Objects/Transform/RectTransform.h"

namespace
{
// The methods are looked up only once the runtime and its manager are there: the bootstrap scene
// becomes active before any assembly is loaded.
const EngineScriptingClasses* ScriptClasses()
{
    if (!IsScriptingRuntimeLoaded() || GetScriptingManagerPtr() == nullptr)
        return nullptr;
    return &GetCommonScriptingClasses();
}

void OnSceneLoaded(int handle, AwakeFromLoadQueue&, int mode)
{
    const EngineScriptingClasses* classes = ScriptClasses();
    if (classes == nullptr || classes->internalSceneLoaded.IsNull())
        return;
    // The managed Scene is a structure of one 32-bit handle; the arguments keep its address.
    int32_t scene = handle;
    ScriptingInvocation invocation(classes->internalSceneLoaded);
    invocation.arguments.AddStruct(&scene);
    invocation.arguments.AddEnum(mode);
    invocation.Invoke();
}

void OnSceneUnloaded(int handle)
{
    const EngineScriptingClasses* classes = ScriptClasses();
    if (classes == nullptr || classes->internalSceneUnloaded.IsNull())
        return;
    int32_t scene = handle;
    ScriptingInvocation invocation(classes->internalSceneUnloaded);
    invocation.arguments.AddStruct(&scene);
    invocation.Invoke();
}

void OnActiveSceneChanged(QorvaScene* previous, QorvaScene* next)
{
    const EngineScriptingClasses* classes = ScriptClasses();
    if (classes == nullptr || classes->internalActiveSceneChanged.IsNull())
        return;
    int32_t scenes[2] = {previous != nullptr ? previous->GetHandle() : 0, next != nullptr ? next->GetHandle() : 0};
    ScriptingInvocation invocation(classes->internalActiveSceneChanged);
    invocation.arguments.AddStruct(&scenes[0]);
    invocation.arguments.AddStruct(&scenes[1]);
    invocation.Invoke();
}
void SendReapplyDrivenProperties(RectTransform& transform)
{
    const EngineScriptingClasses* classes = ScriptClasses();
    if (classes == nullptr || classes->sendReapplyDrivenProperties.IsNull())
        return;
    InvokeStaticMethodWithObjectArgument(classes->sendReapplyDrivenProperties, &transform);
}
} // namespace

void RegisterScriptEventForwarding()
{
    RectTransform::SetReapplyDrivenPropertiesFunction(SendReapplyDrivenProperties);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.afterSceneAwakeCallbacks.IsRegistered(OnSceneLoaded))
        callbacks.afterSceneAwakeCallbacks.Register(OnSceneLoaded);
    if (!callbacks.sceneUnloadingCallbacks.IsRegistered(OnSceneUnloaded))
        callbacks.sceneUnloadingCallbacks.Register(OnSceneUnloaded);
    if (!callbacks.activeSceneChangedCallbacks.IsRegistered(OnActiveSceneChanged))
        callbacks.activeSceneChangedCallbacks.Register(OnActiveSceneChanged);
}

void UnregisterScriptEventForwarding()
{
    RectTransform::SetReapplyDrivenPropertiesFunction(nullptr);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneAwakeCallbacks.Unregister(OnSceneLoaded);
    callbacks.sceneUnloadingCallbacks.Unregister(OnSceneUnloaded);
    callbacks.activeSceneChangedCallbacks.Unregister(OnActiveSceneChanged);
}
