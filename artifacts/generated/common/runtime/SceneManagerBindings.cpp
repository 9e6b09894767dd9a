// Internal calls of QorvaEngine.AsyncOperation and QorvaEngine.SceneManagement.SceneManager served
// here: what scripts read of a loading operation, and the scene loads they request.

#include "BindingRegistration.h"
#include "BindingSupport.h"

#include "GameManagers/Loading/AsyncOperation.h"
#include "Mono/AsyncOperationWrapper.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "ScriptSerialization/UnloadUnusedAssets.h"

namespace
{
// The operation behind the receiver; a released one raises NullReferenceException.
AsyncOperation& OperationOf(MonoObject* self)
{
    AsyncOperation* operation = AsyncOperationFromManaged(self);
    // The raise leaves this function by exception, so the dereference below is reached with a
    // valid operation. The accessors below rely on that and make no null check of their own.
    if (operation == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *operation;
}

// A managed bool crosses the boundary as one byte, so the result is written out as exactly 1 or 0.
uint8_t AsyncOperation_get_isDone(MonoObject* self) { return OperationOf(self).IsDone() ? 1 : 0; }
float AsyncOperation_get_progress(MonoObject* self) { return OperationOf(self).GetProgress(); }
int AsyncOperation_get_priority(MonoObject* self) { return OperationOf(self).GetPriority(); }
void AsyncOperation_set_priority(MonoObject* self, int priority)
{
    // The priority is handed on as given, with no range check here; the helper takes the operation
    // itself, after OperationOf has ruled out a released one.
    SetAsyncOperationPriorityFromScript(OperationOf(self), priority);
}
uint8_t AsyncOperation_get_allowSceneActivation(MonoObject* self)
{
    return OperationOf(self).GetAllowSceneActivation() ? 1 : 0;
}
void AsyncOperation_set_allowSceneActivation(MonoObject* self, uint8_t allow)
{
    // Any non-zero byte counts as true.
    OperationOf(self).SetAllowSceneActivation(allow != 0);
}

// A scene of the build settings (by name with index -1, else by index), loaded in the background
// alone or added to the loaded ones. Activation is allowed from the start; scripts may hold it
// through allowSceneActivation.
MonoObject* SceneManager_LoadSceneAsyncNameIndexInternal(MonoString* sceneName, int buildIndex, uint8_t additive,
                                                         uint8_t /*mustCompleteNextFrame*/)
{
    // A load by index may come without a name; a null string becomes an empty one so that the
    // resolver can take both arguments in either case.
    const QorvaStr name = sceneName != nullptr ? scripting_cpp_string_for(sceneName) : QorvaStr();
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    // Filled in by ResolveSceneLoadRequest. When that fails the script gets null instead of an
    // exception, and no load has been started.
    SceneLoadRequest request;
    if (!manager.ResolveSceneLoadRequest(name, buildIndex, request))
        return nullptr;
    const uint32_t guid[4] = {0, 0, 0, 0};
    QorvaScene* scene = nullptr;
    // Paths and build index come from the resolved request, not from the script's arguments: a
    // load by name arrives with index -1, and request.buildIndex is what the manager receives. The
    // scene comes back through the last argument.
    AsyncOperation* operation = manager.LoadSceneAsync(
        request.scenePath, request.sceneFile, request.sharedAssetsPath, guid, request.buildIndex,
        additive != 0 ? RuntimeSceneManager::kLoadSceneAdditive : RuntimeSceneManager::kLoadSceneSingle, true, &scene);
    if (operation == nullptr)
        return nullptr;
    // Applies to loads by name: the scene takes the name the script asked for. A load with index 3
    // skips this even if a name was passed too.
    if (buildIndex == -1 && scene != nullptr)
        scene->SetName(name);
    // The managed object is made last, so the failure paths above return before one exists.
    return NewManagedAsyncOperation(operation);
}

// Paired by position with kAsyncOperationFunctions: get_progress is entry 2 in both. A new call
// must go in at the same index in both tables, before the closing null, which marks the end for
// both.
const char* const kAsyncOperationNames[] = {"QorvaEngine.AsyncOperation::InternalDestroy",
                                            "QorvaEngine.AsyncOperation::get_isDone",
                                            "QorvaEngine.AsyncOperation::get_progress",
                                            "QorvaEngine.AsyncOperation::get_priority",
                                            "QorvaEngine.AsyncOperation::set_priority",
                                            "QorvaEngine.AsyncOperation::get_allowSceneActivation",
                                            "QorvaEngine.AsyncOperation::set_allowSceneActivation",
                                            nullptr};
// The casts drop the signatures, so the compiler cannot notice a function whose parameters differ
// from the managed declaration.
const void* const kAsyncOperationFunctions[] = {reinterpret_cast<const void*>(&AsyncOperation_InternalDestroy),
                                                reinterpret_cast<const void*>(&AsyncOperation_get_isDone),
                                                reinterpret_cast<const void*>(&AsyncOperation_get_progress),
                                                reinterpret_cast<const void*>(&AsyncOperation_get_priority),
                                                reinterpret_cast<const void*>(&AsyncOperation_set_priority),
                                                reinterpret_cast<const void*>(&AsyncOperation_get_allowSceneActivation),
                                                reinterpret_cast<const void*>(&AsyncOperation_set_allowSceneActivation)};
const char* const kSceneManagerNames[] = {"QorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                                          nullptr};
const void* const kSceneManagerFunctions[] = {
    reinterpret_cast<const void*>(&SceneManager_LoadSceneAsyncNameIndexInternal)};
}  // namespace

void InstallSceneManagerBindings()
{
    // The tables are static constants, so the pointers handed over stay valid for the life of the
    // program.
    InstallCoreBindingGroup("AsyncOperation", kAsyncOperationNames, kAsyncOperationFunctions);
    InstallCoreBindingGroup("SceneManagement.SceneManager", kSceneManagerNames, kSceneManagerFunctions);
}
