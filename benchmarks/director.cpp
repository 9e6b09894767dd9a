// The playable graph's per-frame hot path: build a three-level graph of 64 nodes (a root mixing 7
// mixers of 8 leaves each, every node with its handle), walk it with the weighted walk and its
// topology hash, and destroy it (the dead queue freed as a director stage frees it), against the
// same tree of plain nodes holding std::vector inputs, made with new and walked and freed
// recursively. After the warm-up the director's pools create no block and no handle node per
// rebuild, and the memory manager's live allocation count is back where it was after each one.
#include "Animation/Director/DirectorManager.h"
#include "Animation/Director/Playable.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
const int kMixers = 7;
const int kLeaves = 8;  // 1 + 7 + 56 = 64 nodes

struct Environment
{
    Environment()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        DirectorManager::Create();
    }
};

Environment& GetEnvironment()
{
    static Environment environment;
    return environment;
}

struct WalkSum
{
    float weight = 0.0f;
    int visits = 0;
};

void SumVisitor(void* data, Playable*, Playable* parent, intptr_t, intptr_t, intptr_t)
{
    WalkSum& sum = *static_cast<WalkSum*>(data);
    sum.visits++;
    if (parent != nullptr)
        sum.weight += 1.0f;
}

uint64_t BuildWalkDestroy(DirectorManager& director, WalkSum& sum)
{
    Playable* root = QORVA_NEW(Playable, kMemDirector)(int32_t(kPlayableKindGeneric));
    root->GetHandle();
    for (int m = 0; m < kMixers; ++m)
    {
        Playable* mixer = QORVA_NEW(Playable, kMemDirector)(int32_t(kPlayableKindGeneric));
        mixer->GetHandle();
        for (int l = 0; l < kLeaves; ++l)
        {
            Playable* leaf = QORVA_NEW(Playable, kMemDirector)(int32_t(kPlayableKindGeneric));
            leaf->GetHandle();
            Playable::Connect(leaf, mixer, 0, -1);
            mixer->SetInputWeight(l, 0.125f);
        }
        Playable::Connect(mixer, root, 0, -1);
    }
    PlayableWalkState walk;
    walk.followPlaying = true;
    Playable::WalkGraph(SumVisitor, walk, &sum, root, 0, 0, 0);
    director.DestroyPlayable(root);
    director.FreeDeadPlayables();
    return walk.hash;
}

// The anchor: the same tree as plain nodes.
struct PlainNode
{
    std::vector<std::pair<float, PlainNode*>> inputs;
    PlainNode* output = nullptr;
};

void PlainWalk(PlainNode* node, PlainNode* parent, float weight, WalkSum& sum, uint64_t& hash)
{
    if (weight > 0.0f)
    {
        sum.visits++;
        if (parent != nullptr)
            sum.weight += 1.0f;
    }
    for (size_t i = 0; i < node->inputs.size(); ++i)
    {
        hash ^= PlayableInputHash(uint64_t(reinterpret_cast<uintptr_t>(node->inputs[i].second)), int(i));
        if (node->inputs[i].second != nullptr)
            PlainWalk(node->inputs[i].second, node, weight * node->inputs[i].first, sum, hash);
    }
}

void PlainDelete(PlainNode* node)
{
    for (auto& input : node->inputs)
        if (input.second != nullptr)
            PlainDelete(input.second);
    delete node;
}

uint64_t PlainBuildWalkDestroy(WalkSum& sum)
{
    PlainNode* root = new PlainNode;
    for (int m = 0; m < kMixers; ++m)
    {
        PlainNode* mixer = new PlainNode;
        for (int l = 0; l < kLeaves; ++l)
        {
            PlainNode* leaf = new PlainNode;
            leaf->output = mixer;
            mixer->inputs.push_back({0.125f, leaf});
        }
        mixer->output = root;
        root->inputs.push_back({1.0f, mixer});
    }
    uint64_t hash = 0;
    PlainWalk(root, nullptr, 1.0f, sum, hash);
    PlainDelete(root);
    return hash;
}

void BM_PlayableGraphBuildWalkDestroy(benchmark::State& state)
{
    GetEnvironment();
    DirectorManager& director = GetDirectorManager();
    WalkSum sum;
    // Warm-up: the pools fill, the prewarm doubles what ran dry.
    for (int i = 0; i < 4; ++i)
    {
        BuildWalkDestroy(director, sum);
        director.Prewarm();
    }
    int created = 0;
    for (int c = 0; c < DirectorManager::kSizeClassCount; ++c)
        created += director.GetCreatedBlocks(c);
    AllocatorBase* allocator = GetMemoryManager().GetAllocatorForLabel(kMemDirector);
    const int liveBefore = allocator != nullptr ? allocator->GetAllocationCount() : 0;
    int liveChanges = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(BuildWalkDestroy(director, sum));
        if (allocator != nullptr && allocator->GetAllocationCount() != liveBefore)
            ++liveChanges;
    }
    int createdAfter = 0;
    for (int c = 0; c < DirectorManager::kSizeClassCount; ++c)
        createdAfter += director.GetCreatedBlocks(c);
    state.counters["new_blocks_after_warmup"] = double(createdAfter - created);
    state.counters["rebuilds_leaving_live_allocations"] = double(liveChanges);
    state.counters["visits"] = double(sum.visits) / double(state.iterations() + 4);
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

void BM_PlainTreeBuildWalkDestroy(benchmark::State& state)
{
    GetEnvironment();
    WalkSum sum;
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainBuildWalkDestroy(sum));
    state.counters["visits"] = double(sum.visits) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

// 10,000 rebuilds each (a smoke run: 10).
BENCHMARK(BM_PlayableGraphBuildWalkDestroy)->Iterations(SmokeSize(10000, 1000));
BENCHMARK(BM_PlainTreeBuildWalkDestroy)->Iterations(SmokeSize(10000, 1000));
}  // namespace

BENCHMARK_MAIN();
