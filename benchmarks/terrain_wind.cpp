// The per-frame wind work of 10,000 SpeedTree trees against its anchor in one run: every tree asks
// the wind manager for its wind (stepping its own clocks) and gets its 61 wind values written into
// its property sheet; the anchor copies the same 61 floats per tree from one table into a plain
// array. A directional zone blows, so every tree uses the shared wind. The sheet hashes its values
// only when the hash is asked for (the render queue asks for the trees it draws): a third line
// hashes each tree's 244 value bytes (MurmurHash2A seeded with the layout hash) and a fourth runs
// the wind frame with every tree's hash asked for, as when all 10,000 are drawn. That frame makes
// the values and their hash, so its anchor is the plain loop that does both: copy the 61 floats,
// then hash them (fifth line). The ratios are printed after the table (a smoke run takes 1/50 of
// the trees).
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"

#include "BenchmarkSmoke.h"
#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"
#include "Terrain/SpeedTreeWind.h"
#include "Terrain/SpeedTreeWindManager.h"
#include "Terrain/WindZone.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Setup
{
    Setup()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        RunStaticInitEntries();
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterWindZoneClass();
        RegisterSpeedTreeWindAssetClass();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        InitializeManagerContextClassIDs();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        asset = NewObject<SpeedTreeWindAsset>();
        for (int r = 0; r < 10; ++r)
            for (int i = 0; i < 10; ++i)
                asset->GetWind().m_sParams.m_afOscillation[r][i] = 0.5f + 0.1f * float(r + i);
        manager.RegisterWind(asset->GetWind());
        zoneObject = NewObject<GameObject>();
        GameObject::AddComponentInternal(*zoneObject, NewObject<Transform>());
        WindZone* zone = NewObject<WindZone>();
        GameObject::AddComponentInternal(*zoneObject, zone);
        zone->AddToManager();
        const size_t count = size_t(SmokeSize(10000, 50));
        trees.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            trees[i].bounds = AABB(Vector3f(float(i % 100) * 4.0f, 0, float(i / 100) * 4.0f), Vector3f(1, 3, 1));
            trees[i].sheet = std::make_unique<ShaderPropertySheet>(kMemTerrain);
            SetupWindPropertyLayout(*trees[i].sheet, false);
            trees[i].sheet->ComputeHash();
        }
        plain.resize(count * 61);
    }
    struct Tree
    {
        AABB bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        SpeedTreeLocalWind* local = nullptr;
        SpeedTreeWindInstance instance;
        std::unique_ptr<ShaderPropertySheet> sheet;
    };
    SpeedTreeWindManager manager;
    SpeedTreeWindAsset* asset = nullptr;
    GameObject* zoneObject = nullptr;
    std::vector<Tree> trees;
    std::vector<float> plain;
    float time = 0.0f;
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

void BM_CopyWindValues(benchmark::State& state)
{
    Setup& s = GetSetup();
    float source[61];
    for (int i = 0; i < 61; ++i)
        source[i] = float(i) * 0.25f;
    for (auto _ : state)
    {
        for (size_t t = 0; t < s.trees.size(); ++t)
        {
            source[0] += 1e-7f;
            std::memcpy(&s.plain[t * 61], source, sizeof(source));
        }
        benchmark::DoNotOptimize(s.plain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.trees.size()));
}

void BM_HashWindValues(benchmark::State& state)
{
    Setup& s = GetSetup();
    uint32_t sum = 0;
    for (auto _ : state)
    {
        for (size_t t = 0; t < s.trees.size(); ++t)
        {
            s.plain[t * 61] += 1e-7f;
            sum += MurmurHash2A(&s.plain[t * 61], 61 * sizeof(float), 0x9747b28cu + uint32_t(t));
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.trees.size()));
}

// The anchor of the frame with every hash asked for: the copy of the 61 floats and their hash, per tree.
void BM_CopyAndHashWindValues(benchmark::State& state)
{
    Setup& s = GetSetup();
    float source[61];
    for (int i = 0; i < 61; ++i)
        source[i] = float(i) * 0.25f;
    uint32_t sum = 0;
    for (auto _ : state)
    {
        for (size_t t = 0; t < s.trees.size(); ++t)
        {
            source[0] += 1e-7f;
            std::memcpy(&s.plain[t * 61], source, sizeof(source));
            sum += MurmurHash2A(&s.plain[t * 61], 61 * sizeof(float), 0x9747b28cu + uint32_t(t));
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.trees.size()));
}

void BM_TreeWindFrame(benchmark::State& state)
{
    Setup& s = GetSetup();
    for (auto _ : state)
    {
        for (Setup::Tree& tree : s.trees)
        {
            const SpeedTreeWind* wind = s.manager.UpdateWindInstance(tree.instance, tree.local, tree.bounds, *s.asset);
            SetWindShaderProperties(*tree.sheet, false, wind, tree.instance);
        }
        s.time += 0.02f;
        s.manager.Update(s.time);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.trees.size()));
}

void BM_TreeWindFrameAllDrawn(benchmark::State& state)
{
    Setup& s = GetSetup();
    uint32_t sum = 0;
    for (auto _ : state)
    {
        for (Setup::Tree& tree : s.trees)
        {
            const SpeedTreeWind* wind = s.manager.UpdateWindInstance(tree.instance, tree.local, tree.bounds, *s.asset);
            SetWindShaderProperties(*tree.sheet, false, wind, tree.instance);
        }
        for (Setup::Tree& tree : s.trees)
            sum += tree.sheet->GetHash();
        s.time += 0.02f;
        s.manager.Update(s.time);
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.trees.size()));
}

void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    const double plain = times["BM_CopyWindValues"];
    if (plain > 0)
        std::printf("time over copying the 61 floats: tree wind frame %.3f, hashing the 61 floats alone %.3f\n",
                    times["BM_TreeWindFrame"] / plain, times["BM_HashWindValues"] / plain);
    const double hashed = times["BM_CopyAndHashWindValues"];
    if (hashed > 0)
        std::printf("wind frame with every hash asked for over copying and hashing the 61 floats: %.3f\n",
                    times["BM_TreeWindFrameAllDrawn"] / hashed);
}
}  // namespace

BENCHMARK(BM_CopyWindValues);
BENCHMARK(BM_HashWindValues);
BENCHMARK(BM_TreeWindFrame);
BENCHMARK(BM_TreeWindFrameAllDrawn);
BENCHMARK(BM_CopyAndHashWindValues);

int main(int argc, char** argv)
{
    GetSetup();
    benchmark::Initialize(&argc, argv);
    BenchmarkTimesReporter reporter(PrintRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
