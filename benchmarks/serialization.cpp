// Loading a serialized file of 100,000 game objects with their transforms (200,000 objects) through
// the persistent manager (produce, read with the streamed reader, register and awaken), and reading
// its 200,000 small records with the streamed reader alone, each against copying the same bytes
// with memcpy. Items are stored objects.

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/FileCacheReader.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include "StoredGameObjects.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace
{
// Compares three ways of going through one stored file of game objects: a full load with live
// objects, a bare read of the records, and a memcpy of the bytes. A single Environment, made on
// first use, starts the engine's class system, writes the file and keeps a copy of its bytes in
// memory. The full load creates and destroys a persistent manager in each pass, while the bare
// read fills the same two records over and over. All three report the same item count and byte
// size, so their rates can be compared directly.
const int kGameObjects = 100000;
const int kObjects = 2 * kGameObjects;  // each game object and its transform

struct Environment
{
    // The file is this process's own (several runs may share the temporary folder) and goes with it.
    ~Environment() { std::remove(gameObjectsPath.c_str()); }
    std::string gameObjectsPath;
    std::vector<uint8_t> fileBytes;
    // The order matters: the memory manager comes before the code that allocates through it, and
    // classes are registered before they are initialized. The file is written last, once the types
    // it stores are ready.
    Environment()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        CreateCommonStringTable();
        RegisterAllClasses();
        Object::InitializeAllClasses();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        RegisterObjectsTransferRedirects();

        gameObjectsPath = (std::filesystem::temp_directory_path() / ("qorva_bench_gameobjects_" + std::to_string(getpid()))).string();
        WriteStoredGameObjectsFile(gameObjectsPath, kGameObjects);
        FILE* file = std::fopen(gameObjectsPath.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        fileBytes.resize(static_cast<size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        // A short read leaves the vector empty rather than partly filled; its size is also the
        // byte count that the benchmarks report.
        if (std::fread(fileBytes.data(), 1, fileBytes.size(), file) != fileBytes.size())
            fileBytes.clear();
        std::fclose(file);
    }
};

// Built at the first call and destroyed at normal process exit, which is when the file is removed.
// Callers fetch it before their timed loop, so the setup is not measured.
Environment& GetEnvironment()
{
    static Environment environment;
    return environment;
}

void BM_LoadGameObjectsThroughPersistentManager(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    for (auto _ : state)
    {
        // A new manager for each pass, so that nothing registered by the pass before can shorten
        // the load.
        CreatePersistentManager();
        BulkLoadProgress progress;
        std::vector<int64_t> locals(kObjects);
        std::vector<int> ids(kObjects);
        // Local ids in the file run from 1 to 200,000, hence the added one.
        for (int i = 0; i < kObjects; ++i)
            locals[i] = i + 1;
        GetPersistentManager().LoadFileCompletelyThreaded(env.gameObjectsPath.c_str(), locals.data(), ids.data(), kObjects,
                                                          false, progress);
        // The load fills ids, which then selects what moves to the queue. Registration of the
        // whole queue comes before awakening, so an object that looks up another by id while it
        // awakes can find it.
        AwakeFromLoadQueue queue(kMemTempAlloc);
        GetPersistentManager().MoveThreadedObjectsToQueue(ids.data(), kObjects, queue);
        queue.RegisterInstanceIDs();
        queue.AwakeFromLoad();
        // Teardown is kept out of the time, but it must be complete before the next pass creates
        // its manager.
        state.PauseTiming();
        // Each id is looked up again just before use, because destroying one object may already
        // have taken another with it, such as a game object's transform.
        for (int id : ids)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        DestroyPersistentManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(env.fileBytes.size()));
}

void BM_ReadRecordsWithStreamedReader(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    SerializedFile* file = QORVA_NEW(SerializedFile, kMemSerialization)();
    // This file object serves only for its table of objects; the records themselves are read
    // through the separate reader below.
    file->InitializeRead(env.gameObjectsPath.c_str(), NULL, 7168, 0, 0, -1);
    FileCacheReader reader(env.gameObjectsPath.c_str(), 7168);
    // Both records are reused for all objects, so no engine object is created in this benchmark.
    FileGameObject record;
    FileTransform transformRecord;
    for (auto _ : state)
    {
        for (const SerializedObjectInfo& info : file->GetObjects())
        {
            StreamedBinaryRead<false> transfer;
            transfer.Init(0).BeginRead(&reader, info.byteStart, info.byteSize);
            // The stored file holds only two kinds of object, so whatever is not a transform is
            // read as a game object.
            if (info.classID == kClassIDTransform)
                transfer.TransferRoot(transformRecord);
            else
                transfer.TransferRoot(record);
            // Ends this record's read before the next one begins on the shared reader.
            transfer.GetCachedReader().EndRead();
        }
        benchmark::DoNotOptimize(record.m_Layer);
        benchmark::DoNotOptimize(transformRecord.m_LocalPosition);
    }
    file->Release();
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(env.fileBytes.size()));
}

// The anchor: the same bytes copied with memcpy.
void BM_MemcpySameBytes(benchmark::State& state)
{
    Environment& env = GetEnvironment();
    std::vector<uint8_t> destination(env.fileBytes.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), env.fileBytes.data(), env.fileBytes.size());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(env.fileBytes.size()));
}

BENCHMARK(BM_LoadGameObjectsThroughPersistentManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsWithStreamedReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
