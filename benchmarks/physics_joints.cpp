// Releasing jointed bodies: 200 bodies of rope-like chains (50 bodies each, every body held to the
// one before it by a fixed joint, the first to the world) destroyed, with 1,000 and with 5,000
// jointed bodies (as many joints) in the world. The anchor: the same 200 removals (each body's
// constraint, then the body) from a plain Bullet world driven directly, of the same bodies and
// constraints on the same broad phase. Printed after the table: the engine with 5,000 joints over
// the engine with 1,000 (a release costs the body's own joints, so near 1), and the engine over
// Bullet at each size.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/Joint.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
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
const int kChain = 50;
const float kSpacing = 1.0f, kRadius = 0.25f;

int Removed() { return (int)SmokeSize(200, 4); }
int SmallWorld() { return (int)SmokeSize(1000, 4); }
int LargeWorld() { return (int)SmokeSize(5000, 4); }

// Body i: chains along x, one beside the other along z.
Vector3f PlaceOf(int i) { return Vector3f(kSpacing * (i % kChain), 5.0f, 2.0f * (i / kChain)); }

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// --- the engine's chains ---
std::vector<GameObject*> gBodies;

Rigidbody& BodyOf(GameObject& go) { return *static_cast<Rigidbody*>(go.QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic())); }

GameObject& MakeBody(int i)
{
    GameObject& go = CreateGameObject("Link", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(PlaceOf(i));
    AddComponentsByName(go, "Rigidbody", "SphereCollider", nullptr);
    static_cast<SphereCollider*>(go.QueryComponentExactTypeImplementation(SphereCollider::GetClassIDStatic()))->SetRadius(kRadius);
    AddComponentsByName(go, "FixedJoint", nullptr);
    Joint& joint = *static_cast<Joint*>(go.QueryComponentExactTypeImplementation(FixedJoint::GetClassIDStatic()));
    if (i % kChain != 0)
        joint.SetConnectedBody(BodyOf(*gBodies[i - 1]).GetInstanceID());
    return go;
}

void StartEngine()
{
    StartPhysicsBenchmarkEngine("Physics Joints Benchmark");
    // The chains hang still: nothing but their removals changes the world.
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
}

void GrowEngineWorld(int count)
{
    while ((int)gBodies.size() < count)
    {
        gBodies.push_back(nullptr);
        gBodies.back() = &MakeBody((int)gBodies.size() - 1);
    }
    for (int i = 0; i < 3; ++i)
        GetPhysicsManager().Simulate();
}

// Each iteration destroys bodies 0 .. 199 (whole chains; timed), then makes them again and steps
// once so that their joints' constraints stand again (not timed).
void EngineReleases(benchmark::State& state, int bodies)
{
    GrowEngineWorld(bodies);
    const int removed = Removed();
    for (auto _ : state)
    {
        const double t0 = Seconds();
        for (int i = 0; i < removed; ++i)
            DestroyObjectHighLevel(gBodies[i]);
        const double t1 = Seconds();
        state.SetIterationTime(t1 - t0);
        for (int i = 0; i < removed; ++i)
            gBodies[i] = &MakeBody(i);
        GetPhysicsManager().Simulate();
    }
    state.counters["joints"] = bodies;
    state.counters["bullet_constraints"] = BulletKitGetWorld(*GetMainScene())->getNumConstraints();
    state.SetItemsProcessed(state.iterations() * removed);
}

// --- the plain Bullet chains ---
struct PlainChains
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btSphereShape sphere{kRadius};
    btRigidBody fixedWorld{btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr)};
    struct Link
    {
        std::unique_ptr<btRigidBody> body;
        std::unique_ptr<btFixedConstraint> joint;
    };
    std::vector<Link> links;

    PlainChains() { world.setGravity(btVector3(0, 0, 0)); }
    ~PlainChains()
    {
        for (Link& link : links)
            if (link.body != nullptr)
                Remove(link);
    }
    void Make(int i)
    {
        if ((int)links.size() <= i)
            links.resize(i + 1);
        Link& link = links[i];
        btVector3 inertia;
        sphere.calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &sphere, inertia);
        const Vector3f at = PlaceOf(i);
        info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
        link.body = std::make_unique<btRigidBody>(info);
        world.addRigidBody(link.body.get());
        btRigidBody& other = i % kChain != 0 ? *links[i - 1].body : fixedWorld;
        const btTransform frameInOther = i % kChain != 0 ? btTransform(btQuaternion::getIdentity(), btVector3(kSpacing, 0, 0))
                                                         : btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z));
        link.joint = std::make_unique<btFixedConstraint>(*link.body, other, btTransform::getIdentity(), frameInOther);
        world.addConstraint(link.joint.get(), true);
    }
    static void Drop(btDiscreteDynamicsWorld& world, Link& link)
    {
        world.removeConstraint(link.joint.get());
        link.joint.reset();
        world.removeRigidBody(link.body.get());
        link.body.reset();
    }
    void Remove(Link& link) { Drop(world, link); }
};
PlainChains* gPlain = nullptr;

void BulletReleases(benchmark::State& state, int bodies)
{
    if (gPlain == nullptr)
        gPlain = new PlainChains();
    while ((int)gPlain->links.size() < bodies)
        gPlain->Make((int)gPlain->links.size());
    for (int i = 0; i < 3; ++i)
        gPlain->world.stepSimulation(0.02f, 0);
    const int removed = Removed();
    for (auto _ : state)
    {
        const double t0 = Seconds();
        for (int i = 0; i < removed; ++i)
            gPlain->Remove(gPlain->links[i]);
        const double t1 = Seconds();
        state.SetIterationTime(t1 - t0);
        for (int i = 0; i < removed; ++i)
            gPlain->Make(i);
        gPlain->world.stepSimulation(0.02f, 0);
    }
    state.counters["joints"] = bodies;
    state.counters["bullet_constraints"] = gPlain->world.getNumConstraints();
    state.SetItemsProcessed(state.iterations() * removed);
}

void BM_BulletReleasesSmall(benchmark::State& state) { BulletReleases(state, SmallWorld()); }
void BM_EngineReleasesSmall(benchmark::State& state) { EngineReleases(state, SmallWorld()); }
void BM_BulletReleasesLarge(benchmark::State& state) { BulletReleases(state, LargeWorld()); }
void BM_EngineReleasesLarge(benchmark::State& state) { EngineReleases(state, LargeWorld()); }

// Smaller worlds first: each benchmark grows its world. A set number of rounds: each one's untimed
// part (making the bodies again) costs more than its timed one.
const int kRounds = IsBenchmarkSmokeRun() ? 2 : 40;
BENCHMARK(BM_BulletReleasesSmall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
BENCHMARK(BM_EngineReleasesSmall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
BENCHMARK(BM_BulletReleasesLarge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
BENCHMARK(BM_EngineReleasesLarge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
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
            const double small = times["BM_EngineReleasesSmall"], large = times["BM_EngineReleasesLarge"];
            const double bulletSmall = times["BM_BulletReleasesSmall"], bulletLarge = times["BM_BulletReleasesLarge"];
            if (small > 0)
                std::printf("Engine releases of %d jointed bodies with %d joints / with %d joints: %.3fx\n", Removed(), LargeWorld(),
                            SmallWorld(), large / small);
            if (bulletSmall > 0 && bulletLarge > 0)
                std::printf("Plain Bullet releases with %d joints / with %d joints: %.3fx\n", LargeWorld(), SmallWorld(),
                            bulletLarge / bulletSmall);
            if (bulletSmall > 0)
                std::printf("Engine / plain Bullet releases with %d joints: %.3fx\n", SmallWorld(), small / bulletSmall);
            if (bulletLarge > 0)
                std::printf("Engine / plain Bullet releases with %d joints: %.3fx\n", LargeWorld(), large / bulletLarge);
        },
        [] { delete gPlain; });
}
