// Internal calls of QorvaEngine.SceneManagement.SceneManager and Scene, and of
// QorvaEngine.AsyncOperation: the loaded scenes by their handles, the scene loads scripts request,
// and what scripts read of a loading operation.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "Mono/AsyncOperationWrapper.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"
#include "ScriptSerialization/ComponentLookup.h"
#include "ScriptSerialization/UnloadUnusedAssets.h"

#include <algorithm>
#include <cstring>

namespace
{
// Raising leaves the native frame without running destructors: message texts go through a buffer
// (cut to the exception buffer's size) after the strings that made them are gone.
const size_t kMessageTextSize = Scripting::kExceptionMessageBufferSize;
// A plain char array has no destructor, so a raise may leave the frame that holds one with nothing
// left to release.
typedef char MessageText[kMessageTextSize];

// Taking the array by reference keeps its size in the type, so a buffer of another length does not
// compile.
void CopyForMessage(const QorvaStr& text, MessageText& out)
{
    // One byte is kept back for the terminator: with a buffer of 8, a 10-byte text is cut to 7
    // bytes and out[7] ends it, while a 3-byte text is copied whole.
    const size_t n = std::min(text.size(), kMessageTextSize - 1);
    std::memcpy(out, text.c_str(), n);
    out[n] = '\0';
}

// Null stands for every failure here: handle 0, no scene manager, or a handle the manager has no
// scene for. Callers choose what that means: the SceneManager calls raise an exception, the Scene
// calls return a default or do nothing.
QorvaScene* SceneOf(int handle)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    return handle != 0 && manager != nullptr ? manager->GetScene(handle) : nullptr;
}

// The inverse of SceneOf: no scene becomes handle 0, which SceneOf turns back into null, so a
// failed lookup reaches scripts as a Scene whose IsValid is false.
int HandleOf(const QorvaScene* scene) { return scene != nullptr ? scene->GetHandle() : 0; }

MonoString* NewString(const QorvaStr& text) { return scripting_string_new_len(text.c_str(), static_cast<uint32_t>(text.size())); }

// The operation behind the receiver; a released one raises NullReferenceException.
AsyncOperation& OperationOf(MonoObject* self)
{
    AsyncOperation* operation = AsyncOperationFromManaged(self);
    // The raise does not return, which is what makes the dereference below valid; every
    // AsyncOperation call relies on this check instead of making its own.
    if (operation == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *operation;
}
}  // namespace

extern "C" {
// ---- SceneManager ----
int32_t SceneManager_get_sceneCount() { return GetRuntimeSceneManager().GetSceneCount(); }

int32_t SceneManager_get_sceneCountInBuildSettings()
{
    // The count comes from an optional callback; while none is installed, scripts read 0.
    const SceneManagerServices& services = GetSceneManagerServices();
    return services.getBuildSceneCount != nullptr ? services.getBuildSceneCount() : 0;
}

void SceneManager_INTERNAL_CALL_GetActiveScene(int32_t* out) { *out = HandleOf(GetRuntimeSceneManager().GetActiveScene()); }

uint8_t SceneManager_INTERNAL_CALL_SetActiveScene(int32_t* handle)
{
    // Handle 0 and a handle whose scene is gone both end up here as null and raise the same
    // exception.
    QorvaScene* scene = SceneOf(*handle);
    if (scene == nullptr)
        Scripting::RaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
    // Only kNotLoaded is refused. A scene in any other state, even one that has not reached
    // kLoaded, goes on to the manager, whose answer becomes the result.
    if (scene->GetLoadingState() == QorvaScene::kNotLoaded)
    {
        MessageText name;
        CopyForMessage(scene->GetName(), name);
        Scripting::RaiseArgumentException(
            "SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active", name);
    }
    return GetRuntimeSceneManager().SetActiveScene(*scene) ? 1 : 0;
}

// A path that matches no scene is not an error: the out handle is set to 0.
void SceneManager_INTERNAL_CALL_GetSceneByPath(MonoString* path, int32_t* out)
{
    *out = HandleOf(GetRuntimeSceneManager().FindSceneByPath(Utf8Of(path)));
}

void SceneManager_INTERNAL_CALL_GetSceneByName(MonoString* name, int32_t* out)
{
    *out = HandleOf(GetRuntimeSceneManager().FindSceneByName(Utf8Of(name)));
}

void SceneManager_INTERNAL_CALL_GetSceneAt(int32_t index, int32_t* out)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    // With two scenes, indices 0 and 1 pass, while -1 and 2 raise. The check comes before
    // GetSceneAt, so the manager is asked only for positions it has.
    if (index < 0 || index >= manager.GetSceneCount())
        Scripting::RaiseIndexOutOfRangeException("Scene index \"%d\" is out of range.", index);
    *out = HandleOf(manager.GetSceneAt(index));
}

// A scene of the build settings (by name with index -1, else by index), loaded in the background
// alone or added to the loaded ones. Activation is allowed from the start; scripts may hold it
// through allowSceneActivation. The synchronous LoadScene asks for it to complete in the next frame.
MonoObject* SceneManager_LoadSceneAsyncNameIndexInternal(MonoString* sceneName, int32_t buildIndex, uint8_t additive,
                                                         uint8_t mustCompleteNextFrame)
{
    // Declared outside the block so that the name and the request are destroyed before the managed
    // wrapper is created; an exception raised during that creation then skips no destructor of
    // theirs.
    AsyncOperation* operation = nullptr;
    {
        const QorvaStr name = Utf8Of(sceneName);
        RuntimeSceneManager& manager = GetRuntimeSceneManager();
        SceneLoadRequest request;
        // A scene that cannot be resolved raises nothing here; the script gets null in place of an
        // operation.
        if (!manager.ResolveSceneLoadRequest(name, buildIndex, request))
            return nullptr;
        const uint32_t guid[4] = {0, 0, 0, 0};
        QorvaScene* scene = nullptr;
        operation = manager.LoadSceneAsync(
            request.scenePath, request.sceneFile, request.sharedAssetsPath, guid, request.buildIndex,
            additive != 0 ? RuntimeSceneManager::kLoadSceneAdditive : RuntimeSceneManager::kLoadSceneSingle, true, &scene,
            mustCompleteNextFrame != 0);
        // Only a load by name (index -1) renames the scene, to the text the script passed. A load
        // by index leaves the name as the manager set it. The scene is tested as well because it
        // stays null unless LoadSceneAsync fills it in.
        if (operation != nullptr && buildIndex == -1 && scene != nullptr)
            scene->SetName(name);
    }
    return operation != nullptr ? NewManagedAsyncOperation(operation) : nullptr;
}

void SceneManager_INTERNAL_CALL_CreateScene(MonoString* sceneName, int32_t* out)
{
    if (sceneName == nullptr)
        Scripting::RaiseArgumentNullException("The input scene name cannot be null");
    // Lives outside the block below, so it outlasts the name string and can still feed the
    // exception raised after that string is destroyed.
    MessageText existing;
    {
        const QorvaStr name = Utf8Of(sceneName);
        RuntimeSceneManager& manager = GetRuntimeSceneManager();
        // An empty name fails the first test and is never looked up, so the manager is searched
        // only for names that could be created.
        if (!name.empty() && manager.FindSceneByName(name) == nullptr)
        {
            QorvaScene* scene = manager.CreateScene();
            scene->SetName(name);
            *out = HandleOf(scene);
            return;
        }
        // Reached for an empty or a taken name. The copy also tells the two apart afterwards: ""
        // gives the empty-name message, "Level" the already-exists one.
        CopyForMessage(name, existing);
    }
    if (existing[0] == '\0')
        Scripting::RaiseArgumentException("The input scene name cannot be empty");
    Scripting::RaiseArgumentException("Scene with name \"%s\" already exists", existing);
}

uint8_t SceneManager_INTERNAL_CALL_UnloadScene(int32_t* handle)
{
    QorvaScene* scene = SceneOf(*handle);
    if (scene == nullptr)
        Scripting::RaiseArgumentException("Scene to unload is invalid");
    return GetRuntimeSceneManager().UnloadAndRemoveScene(scene) ? 1 : 0;
}

uint8_t SceneManager_UnloadSceneNameIndexInternal(MonoString* sceneName, int32_t buildIndex)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    // Index -1 selects by name, any other value by build index: ("Level", -1) looks for "Level",
    // while ("Level", 2) ignores the name.
    QorvaScene* scene = buildIndex == -1 ? manager.FindSceneByName(Utf8Of(sceneName)) : manager.FindSceneByBuildIndex(buildIndex);
    // Unlike the unload by handle, a scene that is not found gives 0 instead of an exception.
    return scene != nullptr && manager.UnloadAndRemoveScene(scene) ? 1 : 0;
}

// The destination is checked first, then the source.
void SceneManager_INTERNAL_CALL_MergeScenes(int32_t* sourceHandle, int32_t* destinationHandle)
{
    QorvaScene* destination = SceneOf(*destinationHandle);
    if (destination == nullptr)
        Scripting::RaiseArgumentException("DestinationScene is invalid");
    if (destination->GetLoadingState() != QorvaScene::kLoaded)
        Scripting::RaiseArgumentException("Destination scene is not loaded");
    QorvaScene* source = SceneOf(*sourceHandle);
    if (source == nullptr)
        Scripting::RaiseArgumentException("Source scene is invalid");
    if (source->GetLoadingState() != QorvaScene::kLoaded)
        Scripting::RaiseArgumentException("Source scene is not loaded");
    // Merging a scene into itself passes all the checks above and then does nothing.
    if (source != destination)
        GetRuntimeSceneManager().MergeScenes(*source, *destination);
}

void SceneManager_INTERNAL_CALL_MoveGameObjectToScene(MonoObject* gameObject, int32_t* handle)
{
    QorvaScene* destination = SceneOf(*handle);
    if (destination == nullptr)
        Scripting::RaiseArgumentException("Destination scene is not valid");
    // A destination still on its way to kLoaded is accepted, where MergeScenes demands kLoaded
    // itself.
    if (destination->GetLoadingState() == QorvaScene::kNotLoaded)
        Scripting::RaiseArgumentException("Destination scene is not loaded");
    GameObject& go = ReceiverOf<GameObject>(gameObject);
    Transform* transform = go.QueryComponentTransform();
    // The null test comes first, since GetParent needs a transform. Only roots may move, because a
    // child belongs to its parent's hierarchy and not to a scene's root list.
    if (transform == nullptr || transform->GetParent() != nullptr)
        Scripting::RaiseArgumentException("Gameobject is not a root in a scene");
    // An object already in the destination keeps its place among the roots instead of being taken
    // out and added again.
    if (transform->GetScene() == destination)
        return;
    // Leaves the old scene's root list before entering the new one, so the transform is never
    // listed in both.
    transform->RemoveFromSceneRoots();
    destination->AddRootTransform(*transform);
}

// ---- Scene: an invalid handle is not an error ----
uint8_t Scene_IsValidInternal(int32_t handle) { return SceneOf(handle) != nullptr ? 1 : 0; }

MonoString* Scene_GetPathInternal(int32_t handle)
{
    QorvaScene* scene = SceneOf(handle);
    // An invalid handle gives a null string, which scripts can tell from the empty path of an
    // unsaved scene.
    return scene != nullptr ? NewString(scene->GetPath()) : nullptr;
}

MonoString* Scene_GetNameInternal(int32_t handle)
{
    QorvaScene* scene = SceneOf(handle);
    return scene != nullptr ? NewString(scene->GetName()) : nullptr;
}

// A saved scene is named by its file.
void Scene_SetNameInternal(int32_t handle, MonoString* name)
{
    QorvaScene* scene = SceneOf(handle);
    if (scene == nullptr)
        return;
    // A non-empty path marks the scene as saved, so only scenes without one, such as those made by
    // CreateScene and not yet given a path, can be renamed.
    if (!scene->GetPath().empty())
    {
        MessageText path;
        CopyForMessage(scene->GetPath(), path);
        Scripting::RaiseInvalidOperationException(
            "Setting a name on a saved scene is not allowed (the filename is used as name). Scene: '%s'", path);
    }
    scene->SetName(Utf8Of(name));
}

uint8_t Scene_GetIsLoadedInternal(int32_t handle)
{
    QorvaScene* scene = SceneOf(handle);
    // Stricter than a test against kNotLoaded: a scene that is still loading reads as not loaded.
    return scene != nullptr && scene->GetLoadingState() == QorvaScene::kLoaded ? 1 : 0;
}

int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    QorvaScene* scene = SceneOf(handle);
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t Scene_GetRootCountInternal(int32_t handle)
{
    QorvaScene* scene = SceneOf(handle);
    return scene != nullptr ? scene->GetRootCount() : 0;
}

// The game object of each root, in root order, from index 0 of the list; the list's storage grows
// when it is shorter than the roots (the managed caller sizes it first, but a list changed in
// between must not be written past its end).
void Scene_GetRootGameObjectsInternal(int32_t handle, MonoObject* resultList)
{
    QorvaScene* scene = SceneOf(handle);
    // Returning here leaves the managed list as it was; it is not cleared.
    if (scene == nullptr || resultList == nullptr)
        return;
    dynamic_array<Transform*> roots(kMemTempAlloc);
    scene->GetRoots(roots);
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    // One slot per root is reserved up front, so the pushes below do not reallocate.
    gameObjects.reserve(roots.size());
    for (Transform* root : roots)
        gameObjects.push_back(root->GetGameObjectPtr());
    FillScriptingList(resultList, FindEngineScriptingClass("GameObject"), gameObjects);
}

// ---- AsyncOperation ----
uint8_t AsyncOperation_get_isDone(MonoObject* self) { return OperationOf(self).IsDone() ? 1 : 0; }
float AsyncOperation_get_progress(MonoObject* self) { return OperationOf(self).GetProgress(); }
int32_t AsyncOperation_get_priority(MonoObject* self) { return OperationOf(self).GetPriority(); }
// A negative priority is corrected (with its error) before the receiver is checked.
void AsyncOperation_set_priority(MonoObject* self, int32_t priority)
{
    // A value of -3 logs the error and is stored as 0; 0 and above pass unchanged.
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    OperationOf(self).SetPriority(priority);
}
uint8_t AsyncOperation_get_allowSceneActivation(MonoObject* self) { return OperationOf(self).GetAllowSceneActivation() ? 1 : 0; }
// Zero holds back the activation that LoadSceneAsyncNameIndexInternal allows at the start; any
// other byte allows it.
void AsyncOperation_set_allowSceneActivation(MonoObject* self, uint8_t allow) { OperationOf(self).SetAllowSceneActivation(allow != 0); }
}
