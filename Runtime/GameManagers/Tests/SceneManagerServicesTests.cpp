// The scene manager connected to the build settings and to high-level destruction.

#include "GameManagers/BatchDelete.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/SceneManagerServices.h"
#include "GameManagers/Tests/StandInClasses.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
TEST(SceneManagerServices, LoadRequestsComeFromTheBuildSettingsSceneList)
{
    InstallSceneManagerServices();
    BuildSettings* settings = NewObject<BuildSettings>();
    settings->scenes = {"Assets/Menu.scene", "Assets/Levels/Cave.scene"};
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    SetManagerInContext(kBuildSettings, settings);

    struct Case
    {
        const char* name;
        int buildIndex;
        bool ok;
        const char* path;
        const char* file;
        const char* shared;
    };
    const Case cases[] = {
        {"cave", -1, true, "Assets/Levels/Cave.scene", "level1", "sharedassets1.assets"},
        {"", 0, true, "Assets/Menu.scene", "level0", "sharedassets0.assets"},
        {"", 2, false, "", "", ""},
        {"Nowhere", -1, false, "", "", ""},
    };
    for (const Case& c : cases)
    {
        // A new request each round, so the empty strings expected for a refused row cannot be left
        // over from an earlier one.
        SceneLoadRequest request;
        EXPECT_EQ(GetRuntimeSceneManager().ResolveSceneLoadRequest(c.name, c.buildIndex, request), c.ok) << c.name;
        EXPECT_EQ(request.scenePath, c.path) << c.name;
        EXPECT_EQ(request.sceneFile, c.file) << c.name;
        EXPECT_EQ(request.sharedAssetsPath, c.shared) << c.name;
    }
    // Taken out of the context before it is destroyed, so the slot never holds a dead pointer.
    SetManagerInContext(kBuildSettings, NULL);
    DestroySingleObject(settings);
    SetSceneManagerServices(NULL);
}

TEST(SceneManagerServices, UnloadingASceneDestroysItsRootsAtTheHighLevel)
{
    StartBatchDeleteThread();
    InstallSceneManagerServices();
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    QorvaScene* stays = manager.CreateScene();
    QorvaScene* scene = manager.CreateScene();
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child");
    child.QueryComponentTransform()->SetParent(root.QueryComponentTransform());
    // The root leaves its current root list before it joins the scene. The child is not added, as
    // it belongs to the scene only through its parent.
    root.QueryComponentTransform()->RemoveFromSceneRoots();
    scene->AddRootTransform(*root.QueryComponentTransform());
    // The ids are taken now because the references are dead after the unload. They cover the child
    // and a component too, so destruction must reach the whole hierarchy.
    const int ids[] = {root.GetInstanceID(), child.GetInstanceID(), root.QueryComponentTransform()->GetInstanceID()};

    EXPECT_TRUE(manager.UnloadAndRemoveScene(scene));
    for (int id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
    EXPECT_EQ(manager.GetSceneCount(), 1);
    EXPECT_EQ(manager.GetSceneAt(0), stays);
    manager.UnloadAllScenesWithoutDestroyingGameObjects();
    SetSceneManagerServices(NULL);
    StopBatchDeleteThread();
}
}  // namespace
