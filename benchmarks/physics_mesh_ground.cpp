// Balls rolling over a flat triangle-mesh ground (two triangles per square), the engine's fixed step
// (PhysicsManager::Simulate: the kit's step, whose mesh contacts take the inner-edge correction as
// they are made) against its anchor, Bullet's own world of the same balls on the same triangles
// with Bullet's internal-edge utility called from its contact callback, as Bullet's own examples
// do. The two alternate step by step, each step timed on its own, so that both roll through the
// same phases of the run.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics/MeshCollider.h"
#include "Physics/PhysicsManager.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
const int kCells = 64;  // squares per side of the ground, 1 m each
const float kRadius = 0.25f;

int gBalls = 0;
std::vector<Rigidbody*> gBodies;
std::vector<Vector3f> gPoints;
std::vector<uint32_t> gIndices;
std::vector<int> gAnchorIndices;

void MakeGround()
{
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            gPoints.push_back(Vector3f(x - kCells * 0.5f, 0, z - kCells * 0.5f));
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x)
        {
            const uint32_t a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
            gIndices.insert(gIndices.end(), {a, c, b, b, c, d});
        }
    gAnchorIndices.assign(gIndices.begin(), gIndices.end());
}

// Ball i: where it starts and how it is pushed (across squares and diagonals alike).
Vector3f BallStart(int i) { return Vector3f(-24.0f + 2.0f * (i % 16), kRadius, -24.0f + 2.0f * (i / 16)); }
Vector3f BallPush(int i) { return Vector3f(1.5f + 0.1f * (i % 7), 0, 1.1f - 0.1f * (i % 5)); }

void StartEngine()
{
    StartPhysicsBenchmarkEngine("Physics Mesh Ground Benchmark");
    // The module's IPhysics: meshes reach the kit through it, as in the player.
    GetModuleCallbacks(kModulePhysics).setup();
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(gPoints.data(), gPoints.size());
    mesh->SetIndices(gIndices.data(), (uint32_t)gIndices.size(), 0, kPrimitiveTriangles);
    mesh->SetIsReadable(true);
    GameObject& ground = CreateGameObject("Ground", "Transform", nullptr);
    AddComponentsByName(ground, "MeshCollider", nullptr, nullptr);
    MeshCollider& collider = *static_cast<MeshCollider*>(ground.QueryComponentExactTypeImplementation(MeshCollider::GetClassIDStatic()));
    collider.SetSharedMesh(mesh->GetInstanceID());
    if (collider.GetShape() == nullptr)
        std::printf("the engine's ground has no shape: its figures do not count\n");
    for (int i = 0; i < gBalls; ++i)
    {
        GameObject& go = CreateGameObject("Ball", "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(BallStart(i));
        AddComponentsByName(go, "Rigidbody", "SphereCollider", nullptr);
        static_cast<SphereCollider*>(go.QueryComponentExactTypeImplementation(SphereCollider::GetClassIDStatic()))->SetRadius(kRadius);
        Rigidbody& body = *static_cast<Rigidbody*>(go.QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic()));
        body.SetVelocity(BallPush(i));
        gBodies.push_back(&body);
    }
}

bool AnchorContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA, const btCollisionObjectWrapper* b,
                        int partB, int indexB)
{
    (void)a;
    (void)partA;
    (void)indexA;
    btAdjustInternalEdgeContacts(point, b, a, partB, indexB);
    return true;
}

// Bullet alone: the same triangles in a tree with their edge angles, the same balls (mass 1).
struct Anchor
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btTriangleIndexVertexArray arrays{(int)(gAnchorIndices.size() / 3), gAnchorIndices.data(), 3 * (int)sizeof(int), (int)gPoints.size(),
                                      &gPoints[0].x, (int)sizeof(Vector3f)};
    btBvhTriangleMeshShape groundShape{&arrays, true, true};
    btTriangleInfoMap edges;
    btSphereShape ball{kRadius};
    btRigidBody* ground = nullptr;
    std::vector<btRigidBody*> balls;
    Anchor()
    {
        btGenerateInternalEdgeInfo(&groundShape, &edges);
        ground = new btRigidBody(0.0f, nullptr, &groundShape);
        ground->setCollisionFlags(ground->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        world.addRigidBody(ground);
        btVector3 inertia;
        ball.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < gBalls; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &ball, inertia);
            btRigidBody* body = new btRigidBody(info);
            body->setActivationState(DISABLE_DEACTIVATION);  // the engine's rolling balls never sleep either
            const Vector3f at = BallStart(i), push = BallPush(i);
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
            body->setLinearVelocity(btVector3(push.x, push.y, push.z));
            world.addRigidBody(body);
            balls.push_back(body);
        }
    }
    ~Anchor()
    {
        for (btRigidBody* body : balls)
        {
            world.removeRigidBody(body);
            delete body;
        }
        world.removeRigidBody(ground);
        delete ground;
    }
};

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double gRatio = 0;
Anchor* gAnchor = nullptr;

// Every few seconds of rolling both worlds put their balls back at their starts with their pushes
// (the ground is finite; the balls would leave it), outside the timed steps.
const int kRollSteps = 150;

void PutBallsBack(Anchor& anchor)
{
    for (int i = 0; i < gBalls; ++i)
    {
        const Vector3f at = BallStart(i), push = BallPush(i);
        gBodies[i]->SetPosition(at);
        gBodies[i]->SetVelocity(push);
        gBodies[i]->SetAngularVelocity(Vector3f(0, 0, 0));
        btRigidBody& body = *anchor.balls[i];
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
        body.setInterpolationWorldTransform(body.getWorldTransform());
        body.setLinearVelocity(btVector3(push.x, push.y, push.z));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.activate(true);
    }
}

// Each iteration: one Bullet step, then one engine step. Bullet's contact callback is one global:
// the anchor's is set around its own step and the kit's put back after it.
void BM_MeshGroundSimulateAgainstBulletWithEdgeUtility(benchmark::State& state)
{
    if (gAnchor == nullptr)
        gAnchor = new Anchor();
    Anchor* anchor = gAnchor;
    PhysicsManager& manager = GetPhysicsManager();
    double bullet = 0, engine = 0;
    int rolled = 0;
    for (auto _ : state)
    {
        if (++rolled % kRollSteps == 0)
            PutBallsBack(*anchor);
        const ContactAddedCallback kit = gContactAddedCallback;
        gContactAddedCallback = AnchorContactAdded;
        const double t0 = Seconds();
        anchor->world.stepSimulation(0.02f, 0);
        const double t1 = Seconds();
        gContactAddedCallback = kit;
        manager.Simulate();
        const double t2 = Seconds();
        bullet += t1 - t0;
        engine += t2 - t1;
    }
    const double steps = double(state.iterations());
    state.counters["bullet_us_per_step"] = bullet / steps * 1e6;
    state.counters["engine_us_per_step"] = engine / steps * 1e6;
    state.counters["engine_over_bullet"] = bullet > 0 ? engine / bullet : 0;
    gRatio = bullet > 0 ? engine / bullet : 0;
    state.SetItemsProcessed(state.iterations() * gBalls);
}
BENCHMARK(BM_MeshGroundSimulateAgainstBulletWithEdgeUtility)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gBalls = static_cast<int>(SmokeSize(256, 16));
    MakeGround();
    StartEngine();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("PhysicsManager::Simulate on a mesh ground / Bullet with its edge utility: %.3fx\n", gRatio);
    // Both worlds still roll their balls on the ground: the mean height of the balls' centres.
    if (gAnchor != nullptr && gBalls > 0)
    {
        double engineY = 0, bulletY = 0;
        for (int i = 0; i < gBalls; ++i)
        {
            engineY += gBodies[i]->GetPosition().y;
            bulletY += gAnchor->balls[i]->getWorldTransform().getOrigin().y();
        }
        std::printf("mean ball height: engine %.4f, Bullet %.4f (radius %.2f)\n", engineY / gBalls, bulletY / gBalls, kRadius);
    }
    benchmark::Shutdown();
    return 0;
}
