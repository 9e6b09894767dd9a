// A scene of 100,000 game objects, each with its Transform, loaded through the preload manager (read
// on the "QorvaPreload" thread, integrated and awoken on the main thread), against the anchor of the
// same file read and awoken by the persistent manager on the calling thread alone. Items are game
// objects; the counter objects_per_second counts every stored object (game objects and transforms).
// A sound scene loads without a log entry: the first one logged fails the benchmark.

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/Loading/LoadSceneOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/GameManager.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include "StoredGameObjects.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const int kGameObjects = 100000;
const int kObjects = 2 * kGameObjects;  // each game object and its transform

// Counts the log entries dispatched on any thread and keeps the first one's text.
std::atomic<int> gLogEntries{0};
std::mutex gFirstLogEntryMutex;
std::string gFirstLogEntry;

void CountLogEntry(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLogEntries.fetch_add(1) == 0)
    {
        std::lock_guard<std::mutex> lock(gFirstLogEntryMutex);
        gFirstLogEntry = message.c_str();
    }
}

// Reports the benchmark as failed when anything was logged during its loop.
void FailOnLogEntries(benchmark::State& state)
{
    const int entries = gLogEntries.exchange(0);
    if (entries == 0)
        return;
    std::lock_guard<std::mutex> lock(gFirstLogEntryMutex);
    const std::string error = std::to_string(entries) + " log entries while loading, the first: " + gFirstLogEntry;
    state.SkipWithError(error.c_str());
}

void ReportRates(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kGameObjects);
    state.counters["objects_per_second"] =
        benchmark::Counter(double(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
}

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
        WriteStoredGameObjectsFile(scenePath, kGameObjects);
        SetLogMessageListener(&CountLogEntry);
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
        DestroyObjectHighLevel(object);
}

void BM_LoadSceneThroughPreloadThread(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    gLogEntries = 0;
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
    ReportRates(state);
    FailOnLogEntries(state);
}

// The anchor: the same objects read, registered and awoken on this thread.
void BM_LoadSameFileOnOneThread(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    gLogEntries = 0;
    for (auto _ : state)
    {
        CreatePersistentManager();
        BulkLoadProgress progress;
        std::vector<int64_t> locals(kObjects);
        std::vector<int> ids(kObjects);
        for (int i = 0; i < kObjects; ++i)
            locals[i] = i + 1;  // game objects and transforms alternate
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
    ReportRates(state);
    FailOnLogEntries(state);
}

BENCHMARK(BM_LoadSceneThroughPreloadThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSameFileOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
