// Object model: creating and destroying objects through the class registry and the instance-id
// map, and running Update on native behaviours through the behaviour manager. Anchors: the same
// allocations with plain new/delete, and a flat array of virtual calls.

#include "BenchmarkRatio.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Update only bumps a counter, so a timed call is nearly all dispatch cost. The class number 321
// appears here, in StartObjects and in the Produce call, and the three must agree.
class CountingBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS_ID(CountingBehaviour, 321, Behaviour)
public:
    CountingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    void Update() override { ++m_Count; }
    // Adding and removing pass the same node, a member tied to this object by the constructor.
    void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }
    uint64_t m_Count = 0;

private:
    BehaviourManagerNode m_Node;
};
}
// Expanded at file scope, so the unnamed namespace is closed before it and reopened after it.
IMPLEMENT_OBJECT_CLASS(CountingBehaviour, "CountingBehaviour", false, false)

namespace
{
// Every benchmark calls this first, so any one of them can run alone; the static flag turns later
// calls into no-ops.
void StartObjects()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    Object::StaticInitialize();
    RegisterAllClasses();
    // Comes after the engine's own classes and before InitializeAllClasses, so the test class is
    // already registered when that call runs.
    RegisterInitializeClassCallback(321, &CountingBehaviour::RegisterClassA, NULL, NULL, NULL);
    Object::InitializeAllClasses();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    GameObject::InitializeMessageHandlers();
}

const int kObjectCount = 1000000;

void BM_CreateAndDestroyObjects(benchmark::State& state)
{
    StartObjects();
    std::vector<Object*> objects(kObjectCount);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // All objects are created before the first is destroyed, so a million are alive at once
        // and the map is measured at that size, not with one entry coming and going.
        for (int i = 0; i < kObjectCount; ++i)
            objects[i] = Object::Produce(kClassIDEditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
        for (int i = 0; i < kObjectCount; ++i)
            DestroySingleObject(objects[i]);
    }
    // Stored under the name "objects", which the anchor below reads for its ratio; this benchmark
    // is therefore registered first.
    RecordBenchmarkRate("objects", clock.Rate(double(state.iterations()) * kObjectCount));
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_CreateAndDestroyObjects)->Unit(benchmark::kMillisecond);

// Anchor: the same objects with the global allocator, without registry or map. Its counter
// time_ratio: the engine's create and destroy time over this one's.
void BM_AnchorNewDelete(benchmark::State& state)
{
    StartObjects();
    std::vector<EditorExtension*> objects(kObjectCount);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
            objects[i] = new EditorExtension(kMemBaseObject, kCreateObjectDefault);
        for (int i = 0; i < kObjectCount; ++i)
            delete objects[i];
    }
    RecordBenchmarkRate("new_delete", clock.Rate(double(state.iterations()) * kObjectCount));
    // Rates are inverse times, so the anchor's rate over the engine's gives engine time over
    // anchor time: 10 million against 4 million objects a second gives 2.5.
    ReportBenchmarkRatio(state, "time_ratio", "new_delete", "objects");
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_AnchorNewDelete)->Unit(benchmark::kMillisecond);

const int kBehaviourCount = 10000;

void BM_UpdateNativeBehaviours(benchmark::State& state)
{
    StartObjects();
    GameObject* go = static_cast<GameObject*>(Object::Produce(kClassIDGameObject, 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(static_cast<Transform*>(Object::Produce(kClassIDTransform, 0, kMemBaseObject, kCreateObjectDefault)));
    // Activated before the behaviours are added, so they join an object that is already active.
    go->Activate();
    std::vector<CountingBehaviour*> behaviours;
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        CountingBehaviour* b = static_cast<CountingBehaviour*>(Object::Produce(321, 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponentInternal(b);
        behaviours.push_back(b);
    }
    // One iteration is one manager pass over the 10,000 behaviours, hence the item count below.
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    benchmark::DoNotOptimize(behaviours[0]->m_Count);
    // The library may call this function again with more iterations; behaviours left in the
    // manager would then be updated on top of the new 10,000.
    go->Deactivate(kNormalDeactivate);
}
BENCHMARK(BM_UpdateNativeBehaviours)->Unit(benchmark::kMicrosecond);

// Anchor: the same virtual call over a flat array of pointers.
void BM_AnchorVirtualCalls(benchmark::State& state)
{
    StartObjects();
    // The owning pointers free the behaviours at the end, while the loop walks raw base pointers,
    // so it pays for the virtual call alone. These behaviours are never handed to the manager.
    std::vector<std::unique_ptr<CountingBehaviour>> owned;
    std::vector<Behaviour*> flat;
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        owned.emplace_back(new CountingBehaviour(kMemBaseObject, kCreateObjectDefault));
        flat.push_back(owned.back().get());
    }
    for (auto _ : state)
        for (Behaviour* b : flat)
            b->Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    benchmark::DoNotOptimize(owned[0]->m_Count);
}
BENCHMARK(BM_AnchorVirtualCalls)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
