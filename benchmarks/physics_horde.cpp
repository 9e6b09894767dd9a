// Removing part of a horde: 200 units (a body with a sphere collider and a child trigger sphere, its
// sense range, each) deactivated and then destroyed, with 1,000 and with 5,000 units alive, on one
// ground, each unit's neighbours as close in both worlds. The anchor: the same 200 removals from a
// plain Bullet world driven directly, of the same bodies (a compound of the two spheres each, the
// same ground) on the same broad phase, with Bullet's own pair cache. Printed after the table: the
// engine with 5,000 alive over the engine with 1,000 (a removal costs what the unit's own pairs cost,
// so near 1), and the engine over Bullet at each size.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/BoxCollider.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/SphereCollider.h"
#include "Platform/PhysicsKit/BulletKit.h"

#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const float kSpacing = 2.5f, kBody = 0.5f, kSense = 1.5f;
const int kRowLength = 50;

int Removed() { return (int)SmokeSize(200, 10); }
int SmallHorde() { return (int)SmokeSize(1000, 10); }
int LargeHorde() { return (int)SmokeSize(5000, 10); }

// Unit i's place: rows of 50 on the ground, 2.5 m apart (each trigger reaches its eight neighbours).
Vector3f PlaceOf(int i) { return Vector3f(kSpacing * (i % kRowLength), kBody, kSpacing * (i / kRowLength)); }

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// --- the engine's horde ---
std::vector<GameObject*> gUnits;

GameObject& MakeUnit(int i)
{
    GameObject& go = CreateGameObject("Unit", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(PlaceOf(i));
    AddComponentsByName(go, "Rigidbody", "SphereCollider", nullptr);
    GameObject& sense = CreateGameObject("Sense", "Transform", nullptr);
    sense.QueryComponentTransform()->SetPosition(PlaceOf(i));
    sense.QueryComponentTransform()->SetParent(go.QueryComponentTransform(), Transform::kWorldPositionStays);
    AddComponentsByName(sense, "SphereCollider", nullptr);
    SphereCollider& range = *static_cast<SphereCollider*>(sense.QueryComponentExactTypeImplementation(SphereCollider::GetClassIDStatic()));
    range.SetRadius(kSense);
    range.SetIsTrigger(true);
    return go;
}

void StartEngine()
{
    StartPhysicsBenchmarkEngine("Physics Horde Benchmark");
    GameObject& ground = CreateGameObject("Ground", "Transform", nullptr);
    ground.QueryComponentTransform()->SetPosition(Vector3f(0, -0.5f, 0));
    ground.QueryComponentTransform()->SetLocalScale(Vector3f(1000, 1, 1000));
    AddComponentsByName(ground, "BoxCollider", nullptr);
}

// Grows the horde to `count` units (the first ones keep their places) and steps until their pairs stand.
void GrowEngineHorde(int count)
{
    while ((int)gUnits.size() < count)
        gUnits.push_back(&MakeUnit((int)gUnits.size()));
    for (int i = 0; i < 3; ++i)
        GetPhysicsManager().Simulate();
}

// Each iteration deactivates and destroys units 0 .. 199 (timed), then makes them again and steps
// once so that their pairs stand again (not timed).
void EngineRemovals(benchmark::State& state, int alive)
{
    GrowEngineHorde(alive);
    const int removed = Removed();
    for (auto _ : state)
    {
        const double t0 = Seconds();
        for (int i = 0; i < removed; ++i)
            gUnits[i]->Deactivate(kNormalDeactivate);
        for (int i = 0; i < removed; ++i)
            DestroyObjectHighLevel(gUnits[i]);
        const double t1 = Seconds();
        state.SetIterationTime(t1 - t0);
        for (int i = 0; i < removed; ++i)
            gUnits[i] = &MakeUnit(i);
        GetPhysicsManager().Simulate();
    }
    PxSimulationStatistics stats;
    GetMainScene()->getSimulationStatistics(stats);
    state.counters["alive"] = alive;
    state.counters["broadphase_pairs"] = stats.nbBroadPhasePairs;
    state.counters["trigger_pairs"] = stats.nbTriggerPairRecords;
    state.SetItemsProcessed(state.iterations() * removed);
}

// --- the plain Bullet horde ---
struct PlainHorde
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape groundBox{btVector3(500, 0.5f, 500)};
    std::unique_ptr<btRigidBody> ground;
    struct Unit
    {
        std::unique_ptr<btSphereShape> body, sense;
        std::unique_ptr<btCompoundShape> compound;
        std::unique_ptr<btRigidBody> rigid;
    };
    std::vector<Unit> units;

    PlainHorde()
    {
        // The units neither fall nor push each other: the kit's trigger pairs are detected and never
        // solved, as a body without contact response's pairs are here.
        world.setGravity(btVector3(0, 0, 0));
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &groundBox);
        info.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
        ground = std::make_unique<btRigidBody>(info);
        world.addRigidBody(ground.get());
    }
    ~PlainHorde()
    {
        for (Unit& unit : units)
            if (unit.rigid != nullptr)
                world.removeRigidBody(unit.rigid.get());
        world.removeRigidBody(ground.get());
    }
    void Make(int i)
    {
        if ((int)units.size() <= i)
            units.resize(i + 1);
        Unit& unit = units[i];
        unit.body = std::make_unique<btSphereShape>(kBody);
        unit.sense = std::make_unique<btSphereShape>(kSense);
        unit.compound = std::make_unique<btCompoundShape>(true, 0);
        unit.compound->addChildShape(btTransform::getIdentity(), unit.body.get());
        unit.compound->addChildShape(btTransform::getIdentity(), unit.sense.get());
        btVector3 inertia;
        unit.body->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, unit.compound.get(), inertia);
        const Vector3f at = PlaceOf(i);
        info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
        unit.rigid = std::make_unique<btRigidBody>(info);
        unit.rigid->setCollisionFlags(unit.rigid->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        world.addRigidBody(unit.rigid.get());
    }
    void Remove(int i)
    {
        Unit& unit = units[i];
        world.removeRigidBody(unit.rigid.get());
        unit.rigid.reset();
        unit.compound.reset();
        unit.body.reset();
        unit.sense.reset();
    }
};
PlainHorde* gPlain = nullptr;

void BulletRemovals(benchmark::State& state, int alive)
{
    if (gPlain == nullptr)
        gPlain = new PlainHorde();
    while ((int)gPlain->units.size() < alive)
        gPlain->Make((int)gPlain->units.size());
    for (int i = 0; i < 3; ++i)
        gPlain->world.stepSimulation(0.02f, 0);
    const int removed = Removed();
    for (auto _ : state)
    {
        const double t0 = Seconds();
        for (int i = 0; i < removed; ++i)
            gPlain->Remove(i);
        const double t1 = Seconds();
        state.SetIterationTime(t1 - t0);
        for (int i = 0; i < removed; ++i)
            gPlain->Make(i);
        gPlain->world.stepSimulation(0.02f, 0);
    }
    state.counters["alive"] = alive;
    state.counters["broadphase_pairs"] = gPlain->broadphase.getOverlappingPairCache()->getNumOverlappingPairs();
    state.SetItemsProcessed(state.iterations() * removed);
}

void BM_BulletRemovalsSmall(benchmark::State& state) { BulletRemovals(state, SmallHorde()); }
void BM_EngineRemovalsSmall(benchmark::State& state) { EngineRemovals(state, SmallHorde()); }
void BM_BulletRemovalsLarge(benchmark::State& state) { BulletRemovals(state, LargeHorde()); }
void BM_EngineRemovalsLarge(benchmark::State& state) { EngineRemovals(state, LargeHorde()); }

// Smaller hordes first: each benchmark grows its world. A set number of rounds: each one's untimed
// part (making the units again) costs more than its timed one.
const int kRounds = IsBenchmarkSmokeRun() ? 2 : 40;
BENCHMARK(BM_BulletRemovalsSmall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
BENCHMARK(BM_EngineRemovalsSmall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
BENCHMARK(BM_BulletRemovalsLarge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
BENCHMARK(BM_EngineRemovalsLarge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartEngine();
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            const double small = times["BM_EngineRemovalsSmall"], large = times["BM_EngineRemovalsLarge"];
            const double bulletSmall = times["BM_BulletRemovalsSmall"], bulletLarge = times["BM_BulletRemovalsLarge"];
            if (small > 0)
                std::printf("Engine removals with %d alive / with %d alive: %.3fx\n", LargeHorde(), SmallHorde(), large / small);
            if (bulletSmall > 0)
                std::printf("Engine / plain Bullet removals with %d alive: %.3fx\n", SmallHorde(), small / bulletSmall);
            if (bulletLarge > 0)
                std::printf("Engine / plain Bullet removals with %d alive: %.3fx\n", LargeHorde(), large / bulletLarge);
        },
        [] { delete gPlain; });
}
