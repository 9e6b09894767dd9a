// CharacterController::Move against its anchor in the same run: a controller pressed against a wall
// at 45 degrees (up, side and down passes, one slide, the ground and the wall touched each move)
// against one bare capsule sweep of Bullet's own (convexSweepTest) over the same motion in the same
// world. The ratio is printed after the table.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/BoxCollider.h"
#include "Physics/CharacterController.h"
#include "Physics/PhysicsModule.h"
#include "Platform/PhysicsKit/BulletKit.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
CharacterController* gController = nullptr;
const Vector3f kStart(0.61f, 1.081f, 0);  // 0.01 short of the wall with its skin
const Vector3f kMotion(0.05f, -0.01f, 0.05f);

void Block(const Vector3f& at, const Vector3f& size)
{
    GameObject& go = CreateGameObject("Block", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(at);
    AddComponentsByName(go, "BoxCollider", nullptr);
    static_cast<BoxCollider*>(go.QueryComponentImplementation(kClassIDBoxCollider))->SetSize(size);
}

void StartEngineWithAWall()
{
    StartPhysicsBenchmarkEngine("Character Controller Benchmark");
    Block(Vector3f(0, -0.5f, 0), Vector3f(400, 1, 400));
    Block(Vector3f(1.5f, 2, 0), Vector3f(1, 4, 400));  // its face at x = 1
    GameObject& go = CreateGameObject("Walker", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(kStart);
    AddComponentsByName(go, "CharacterController", nullptr);
    gController = static_cast<CharacterController*>(go.QueryComponentImplementation(kClassIDCharacterController));
    gController->Reset();
    gController->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Back to the start every 1,000 moves, so every move slides along the wall over the same ground.
void BM_ControllerMoveAlongWall(benchmark::State& state)
{
    Transform& transform = *gController->GetGameObject().QueryComponentTransform();
    int moves = 0, flags = 0;
    for (auto _ : state)
    {
        if (moves++ % 1000 == 0)
        {
            state.PauseTiming();
            transform.SetPosition(kStart);
            state.ResumeTiming();
        }
        flags |= gController->Move(kMotion);
    }
    benchmark::DoNotOptimize(flags);
    state.counters["flags"] = flags;
    if ((flags & (CharacterController::kCollidedSides | CharacterController::kCollidedBelow)) != 5)
        state.SkipWithError("the controller did not slide along the wall on the ground");
    state.SetItemsProcessed(state.iterations());
}

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback
{
    ClosestSweep(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
};

void BM_BulletCapsuleSweep(benchmark::State& state)
{
    btDiscreteDynamicsWorld& world = *BulletKitGetWorld(*GetMainScene());
    btCapsuleShape capsule(0.38f, 1.4f);
    int hits = 0;
    int moves = 0;
    btVector3 at(kStart.x, kStart.y, kStart.z);
    for (auto _ : state)
    {
        if (moves++ % 1000 == 0)
            at = btVector3(kStart.x, kStart.y, 0);
        const btVector3 to = at + btVector3(kMotion.x, kMotion.y, kMotion.z);
        ClosestSweep callback(at, to);
        world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), at), btTransform(btQuaternion::getIdentity(), to), callback);
        hits += callback.hasHit();
        at.setZ(to.z());
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

// Anchor first.
BENCHMARK(BM_BulletCapsuleSweep)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(BM_ControllerMoveAlongWall)->Unit(benchmark::kNanosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartEngineWithAWall();
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            const double move = times["BM_ControllerMoveAlongWall"], sweep = times["BM_BulletCapsuleSweep"];
            if (sweep > 0)
                std::printf("CharacterController::Move along a wall / one Bullet capsule sweep: %.3fx\n", move / sweep);
        });
}
