// Trigger pairs that stay: N kinematic spheres (radius 0.5), each inside a static trigger box of its
// own (2 m), 4 m apart, every pair in the stay set (the trigger's game object takes stay messages)
// and told so every step; each sphere moves a few centimetres inside its box every step. One timed
// iteration is one fixed step (PhysicsManager::Simulate) with 1,000, 2,500 and 5,000 pairs, each
// after the step of the same moving spheres without the trigger boxes (its anchor). A handler on
// Transform counts the stay messages: every step hears two for each pair.
// Printed after the table: each step's cost a pair and its cost over that of the spheres without
// triggers; the cost a pair with 2,500 and 5,000 pairs over that with 1,000 (a staying pair costs
// the same however many there are, so near 1).
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Physics/BoxCollider.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Platform/PhysicsKit/BulletKit.h"

#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
const float kSpacing = 4.0f;
const int kRowLength = 100;
const int kSettleSteps = 3;

int Small() { return (int)SmokeSize(1000, 100); }
int Middle() { return (int)SmokeSize(2500, 100); }
int Large() { return (int)SmokeSize(5000, 100); }

Vector3f PlaceOf(int i) { return Vector3f(kSpacing * (i % kRowLength), 1.0f, kSpacing * (i / kRowLength)); }

long gStayMessages = 0;
void CountStay(void*, int, MessageData&) { ++gStayMessages; }
void RegisterStayCounter() { GameObject::RegisterMessageHandler(kClassIDTransform, kStayTrigger, CountStay, kClassIDCollider); }

struct World
{
    std::vector<GameObject*> objects;
    std::vector<Rigidbody*> bodies;
    int step = 0;

    World(int count, bool triggers)
    {
        std::vector<Collider*> zones;
        for (int i = 0; i < count; ++i)
        {
            GameObject& go = CreateGameObject("Sphere", "Transform", nullptr);
            go.QueryComponentTransform()->SetPosition(PlaceOf(i));
            AddComponentsByName(go, "Rigidbody", "SphereCollider", nullptr);
            Rigidbody& body = *static_cast<Rigidbody*>(go.QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic()));
            body.SetIsKinematic(true);
            bodies.push_back(&body);
            objects.push_back(&go);
            if (!triggers)
                continue;
            GameObject& zone = CreateGameObject("Zone", "Transform", nullptr);
            zone.QueryComponentTransform()->SetPosition(PlaceOf(i));
            zone.QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
            AddComponentsByName(zone, "BoxCollider", nullptr);
            BoxCollider* box = static_cast<BoxCollider*>(zone.QueryComponentExactTypeImplementation(BoxCollider::GetClassIDStatic()));
            box->SetIsTrigger(true);
            zones.push_back(box);
            objects.push_back(&zone);
        }
        for (int i = 0; i < kSettleSteps; ++i)
            Step();
        // What a script with OnTriggerStay joining each zone tells its collider: its pairs stay.
        for (Collider* zone : zones)
            zone->SupportedMessagesDidChange(0x200);
    }
    ~World()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        GetPhysicsManager().Simulate();
    }
    // Every sphere a few centimetres off its place, on a circle, so the kit sees it move.
    void Step()
    {
        ++step;
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            const float angle = 0.3f * float(step) + 0.01f * float(i);
            bodies[i]->MovePosition(PlaceOf((int)i) + Vector3f(0.05f * std::cos(angle), 0.0f, 0.05f * std::sin(angle)));
        }
        GetPhysicsManager().Simulate();
    }
};

void Steps(benchmark::State& state, int count, bool triggers)
{
    World world(count, triggers);
    const long before = gStayMessages;
    for (auto _ : state)
        world.Step();
    const long steps = (long)state.iterations();
    const long heard = gStayMessages - before;
    state.counters["pairs"] = double(GetPhysicsManager().GetEvents().GetStayPairCount());
    state.counters["stay_messages_per_step"] = steps > 0 ? double(heard) / double(steps) : 0.0;
    // A trigger pair keeps no contact manifold.
    state.counters["manifolds"] = BulletKitGetWorld(*GetMainScene())->getDispatcher()->getNumManifolds();
    state.SetItemsProcessed(state.iterations() * count);
    if (triggers && ((int)GetPhysicsManager().GetEvents().GetStayPairCount() != count || heard != 2L * count * steps))
        state.SkipWithError("not every sphere stays in its zone");
}

void BM_SpheresSmall(benchmark::State& state) { Steps(state, Small(), false); }
void BM_StaysSmall(benchmark::State& state) { Steps(state, Small(), true); }
void BM_SpheresMiddle(benchmark::State& state) { Steps(state, Middle(), false); }
void BM_StaysMiddle(benchmark::State& state) { Steps(state, Middle(), true); }
void BM_SpheresLarge(benchmark::State& state) { Steps(state, Large(), false); }
void BM_StaysLarge(benchmark::State& state) { Steps(state, Large(), true); }

// A set number of steps: each world is made (not timed) before its steps.
const int kIterations = IsBenchmarkSmokeRun() ? 1 : 300;
BENCHMARK(BM_SpheresSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
BENCHMARK(BM_StaysSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
BENCHMARK(BM_SpheresMiddle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
BENCHMARK(BM_StaysMiddle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
BENCHMARK(BM_SpheresLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
BENCHMARK(BM_StaysLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartPhysicsBenchmarkEngine("Physics Trigger Stays Benchmark", RegisterStayCounter);
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            const int sizes[] = {Small(), Middle(), Large()};
            const char* stays[] = {"BM_StaysSmall", "BM_StaysMiddle", "BM_StaysLarge"};
            const char* spheres[] = {"BM_SpheresSmall", "BM_SpheresMiddle", "BM_SpheresLarge"};
            const double perPairSmall = times[stays[0]] / sizes[0];
            for (int k = 0; k < 3; ++k)
            {
                const double step = times[stays[k]], anchor = times[spheres[k]];
                if (step <= 0 || anchor <= 0)
                    continue;
                std::printf("%d staying pairs: step %.3f ms, %.3f us a pair; the spheres without triggers %.3f ms; with / without: %.3fx\n",
                            sizes[k], step, 1000.0 * step / sizes[k], anchor, step / anchor);
                if (k > 0 && perPairSmall > 0)
                    std::printf("Cost a pair with %d pairs / with %d pairs: %.3fx\n", sizes[k], sizes[0], step / sizes[k] / perPairSmall);
            }
        });
}
