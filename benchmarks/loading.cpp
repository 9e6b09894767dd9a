// A scene of 100,000 game objects loaded through the preload manager (read on the "QorvaPreload"
// thread, integrated and awoken on the main thread), against the anchor of the same file read and
// awoken by the persistent manager on the calling thread alone. Items are objects.

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/Loading/LoadSceneOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include "StoredGameObjects.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace
{
const int kObjects = 100000;

struct Environment
{
    // The file is this process's own (several runs may share the temporary folder) and goes with it.
    ~Environment() { std::remove(scenePath.c_str()); }
    std::string scenePath;
    Environment()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        CreateCommonStringTable();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterGameManagersTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();

        scenePath = (std::filesystem::temp_directory_path() / ("qorva_bench_scene_" + std::to_string(getpid()))).string();
        WriteStoredGameObjectsFile(scenePath, kObjects);
    }
};

Environment& GetEnvironment()
{
    static Environment environment;
    return environment;
}

void DestroyAllGameObjects()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDGameObject, objects, false);
    for (Object* object : objects)
        DestroySingleObject(object);
}

void BM_LoadSceneThroughPreloadThread(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    for (auto _ : state)
    {
        CreatePersistentManager();
        const uint32_t guid[4] = {0, 0, 0, 0};
        QorvaScene* scene = GetRuntimeSceneManager().LoadScene(env.scenePath.c_str(), env.scenePath.c_str(), "", guid, 0,
                                                               RuntimeSceneManager::kLoadSceneAdditive);
        state.PauseTiming();
        DestroyAllGameObjects();
        GetRuntimeSceneManager().RemoveScene(scene);
        ReleasePreloadManager();
        DestroyPersistentManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// The anchor: the same objects read, registered and awoken on this thread.
void BM_LoadSameFileOnOneThread(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    for (auto _ : state)
    {
        CreatePersistentManager();
        BulkLoadProgress progress;
        std::vector<int64_t> locals(kObjects);
        std::vector<int> ids(kObjects);
        for (int i = 0; i < kObjects; ++i)
            locals[i] = i + 1;
        GetPersistentManager().LoadFileCompletelyThreaded(env.scenePath.c_str(), locals.data(), ids.data(), kObjects, true,
                                                          progress);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        GetPersistentManager().MoveThreadedObjectsToQueue(ids.data(), kObjects, queue);
        queue.RegisterInstanceIDs();
        queue.AwakeFromLoad();
        state.PauseTiming();
        DestroyAllGameObjects();
        DestroyPersistentManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(BM_LoadSceneThroughPreloadThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSameFileOnOneThread)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
