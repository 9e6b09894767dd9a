// The vehicle update of one fixed step against its anchor in the same run: a four-wheel car at rest
// on the ground (the registry's filter pass, one batched suspension ray per wheel and the wheel
// model's five sub-steps) against four bare Bullet ray tests from the same wheel starts in the same
// world. The ratio is printed after the table.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/BoxCollider.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
#include "Physics/VehicleRegistry.h"
#include "Physics/WheelCollider.h"
#include "Platform/PhysicsKit/BulletKit.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
Rigidbody* gBody = nullptr;
const float kWheelX = 0.8f, kWheelY = -0.3f, kWheelZ = 1.4f;

GameObject& Make(const char* name, const Vector3f& at)
{
    GameObject& go = CreateGameObject(name, "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(at);
    return go;
}

void StartEngineWithACar()
{
    StartPhysicsBenchmarkEngine("Vehicle Benchmark");
    GameObject& ground = Make("Ground", Vector3f(0, -0.5f, 0));
    AddComponentsByName(ground, "BoxCollider", nullptr);
    static_cast<BoxCollider*>(ground.QueryComponentImplementation(kClassIDBoxCollider))->SetSize(Vector3f(400, 1, 400));
    GameObject& car = Make("Car", Vector3f(0, 0.9f, 0));
    AddComponentsByName(car, "Rigidbody", "BoxCollider", nullptr);
    static_cast<BoxCollider*>(car.QueryComponentImplementation(kClassIDBoxCollider))->SetSize(Vector3f(1.6f, 0.4f, 3));
    gBody = static_cast<Rigidbody*>(car.QueryComponentImplementation(kClassIDRigidbody));
    gBody->SetMass(1000);
    for (int i = 0; i < 4; ++i)
    {
        GameObject& wheel = Make("Wheel", Vector3f(0, 0, 0));
        wheel.QueryComponentTransform()->SetParent(car.QueryComponentTransform(), Transform::kWorldPositionStays);
        wheel.QueryComponentTransform()->SetLocalPosition(Vector3f(i % 2 ? kWheelX : -kWheelX, kWheelY, i < 2 ? kWheelZ : -kWheelZ));
        AddComponentsByName(wheel, "WheelCollider", nullptr);
    }
}

// Back to rest every 1,000 updates (the scene does not step, so the springs' pushes add up).
void BM_VehicleUpdate(benchmark::State& state)
{
    int updates = 0;
    for (auto _ : state)
    {
        if (updates++ % 1000 == 0)
        {
            state.PauseTiming();
            gBody->SetVelocity(Vector3f(0, 0, 0));
            gBody->SetAngularVelocity(Vector3f(0, 0, 0));
            state.ResumeTiming();
        }
        GetVehicleRegistry().UpdateVehicles(0.02f);
    }
    const PxWheelQueryResult* results = gBody->GetWheelQueryResults();
    if (results == nullptr || results[0].isInAir)
        state.SkipWithError("the car's wheels do not touch the ground");
    state.SetItemsProcessed(state.iterations());
}

void BM_BulletWheelRays(benchmark::State& state)
{
    btDiscreteDynamicsWorld& world = *BulletKitGetWorld(*GetMainScene());
    // Each wheel's ray: from the wheel centre at full compression down its travel and radius.
    const float top = 0.9f + kWheelY, length = 0.3f + 0.5f;
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
        {
            const btVector3 from(i % 2 ? kWheelX : -kWheelX, top, i < 2 ? kWheelZ : -kWheelZ);
            const btVector3 to = from - btVector3(0, length, 0);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            hits += callback.hasHit();
        }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

// Anchor first.
BENCHMARK(BM_BulletWheelRays)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(BM_VehicleUpdate)->Unit(benchmark::kNanosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartEngineWithACar();
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            const double update = times["BM_VehicleUpdate"], rays = times["BM_BulletWheelRays"];
            if (rays > 0)
                std::printf("vehicle update of a four-wheel car / four Bullet ray tests: %.3fx\n", update / rays);
        });
}
