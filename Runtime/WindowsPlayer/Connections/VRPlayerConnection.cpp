// The player's start-up entry of the VR layer: the device pauses and resumes the player through
// the shell's pause state when its runtime takes focus away, and its splash loads the first scene
// through the shell (held in the background, or at once after the root objects are destroyed).
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"
#include "VR/VRPlayerServices.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerTimeManager.h"
#include "WindowsPlayer/PlayerWinMain.h"

namespace
{
// The game's time of a first scene loaded in the background starts right before the scene wakes,
// as it does for a load at once (whose time starts right before the load): the seconds of the
// splash are not the game's, and its first frames take the same steps with and without a splash.
bool gTimeStartsAtFirstSceneAwake = false;

void StartTimeBeforeFirstSceneAwake(int, AwakeFromLoadQueue&, int mode)
{
    if (!gTimeStartsAtFirstSceneAwake || mode != RuntimeSceneManager::kLoadFirstScene)
        return;
    gTimeStartsAtFirstSceneAwake = false;
    GetPlayerTimeManager().resetTime(true);
}

AsyncOperation* LoadFirstSceneInBackground()
{
    gTimeStartsAtFirstSceneAwake = true;
    return GetEngineServices().loadFirstSceneHeld();
}

void LoadFirstSceneNow() { LoadFirstScene(false); }

// Every scene's root game objects, their children with them.
void DestroyRootGameObjects()
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    std::vector<PPtr<GameObject>> roots;
    for (int i = 0; i < manager.GetSceneCount(); ++i)
    {
        dynamic_array<Transform*> transforms;
        manager.GetSceneAt(i)->GetRoots(transforms);
        for (Transform* transform : transforms)
            roots.push_back(&transform->GetGameObject());
    }
    for (const PPtr<GameObject>& root : roots)
        if (GameObject* go = root.Dereference())
            DestroyObjectHighLevel(go);
}

void Start(void*)
{
    VRPlayerServices services;
    services.getPauseState = GetPlayerPauseState;
    services.setPauseState = SetPlayerPauseState;
    services.loadFirstSceneAsync = LoadFirstSceneInBackground;
    services.loadFirstScene = LoadFirstSceneNow;
    services.destroyRootGameObjects = DestroyRootGameObjects;
    SetVRPlayerServices(services);
    GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Register(StartTimeBeforeFirstSceneAwake);
}

void Stop(void*) { GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Unregister(StartTimeBeforeFirstSceneAwake); }

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
