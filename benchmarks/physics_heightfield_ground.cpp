// Height-field grounds with the inner-edge correction. Three rows, each against its anchor in the
// same run:
// - Balls rolling over a flat 65 x 65 height field (1 m cells): the engine's fixed step
//   (PhysicsManager::Simulate, the kit's step, whose field contacts take the correction as they
//   are made) against Bullet's own world of the same balls on the same field with Bullet's
//   internal-edge utility called from its contact callback. The two alternate step by step.
// - Making a 257 x 257 field's shape and working out every one of its edge angles (the kit does so
//   a tile of cells at a time, as contacts meet the tiles) against Bullet's utility working out the
//   same field's angles at once. Printed beside it: making the shape alone (no contact yet).
// - A 5 x 5 brush stroke on that field, every tile's angles worked out (modifySamples: the samples
//   and the edited block's angles) against working out the whole field's angles anew, what an edit
//   would cost without the block's own rebuild.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "Physics/PhysicsManager.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics/PhysicsModule.h"
#include "Platform/PhysicsKit/BulletKit.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const float kRadius = 0.25f, kHeightScale = 0.01f;
const int kRollSide = 65;

int Balls() { return (int)SmokeSize(256, 16); }
int EditSide() { return (int)SmokeSize(257, 4); }

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Heights for the brush field: gentle waves.
int16_t Wave(int r, int c) { return int16_t(300.0 * std::sin(r * 0.05) * std::cos(c * 0.07)); }

PxHeightFieldDesc Description(int side, std::vector<PxHeightFieldSample>& samples, int16_t (*height)(int, int))
{
    samples.assign(size_t(side) * side, PxHeightFieldSample());
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            samples[size_t(r) * side + c].height = height != nullptr ? height(r, c) : 0;
    PxHeightFieldDesc desc;
    desc.nbRows = PxU32(side);
    desc.nbColumns = PxU32(side);
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    desc.samples.count = PxU32(side * side);
    return desc;
}

// Ball i: where it starts and how it is pushed (across cells and diagonals alike).
PxVec3 BallStart(int i) { return PxVec3(8.0f + 3.0f * (i % 16), kRadius, 8.0f + 3.0f * (i / 16)); }
PxVec3 BallPush(int i) { return PxVec3(1.5f + 0.1f * (i % 7), 0, 1.1f - 0.1f * (i % 5)); }

// --- the engine's field and balls (the kit's objects in the engine's scene, stepped by the engine) ---
std::vector<PxRigidDynamic*> gBalls;

void StartEngine()
{
    StartPhysicsBenchmarkEngine("Physics Height Field Ground Benchmark");
    GetModuleCallbacks(kModulePhysics).setup();
    PxPhysics& physics = *GetPhysicsSDK();
    PxScene& scene = *GetMainScene();
    PxMaterial* material = physics.createMaterial(0.6f, 0.6f, 0.0f);
    std::vector<PxHeightFieldSample> samples;
    PxHeightField* field = physics.createHeightField(Description(kRollSide, samples, nullptr));
    PxRigidStatic* ground = physics.createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    ground->createShape(PxHeightFieldGeometry(field, 0, kHeightScale, 1.0f, 1.0f), *material, PxShapeFlag::eSIMULATION_SHAPE);
    scene.addActor(*ground);
    field->release();
    for (int i = 0; i < Balls(); ++i)
    {
        PxRigidDynamic* ball = physics.createRigidDynamic(PxTransform(BallStart(i)));
        ball->createShape(PxSphereGeometry(kRadius), *material, PxShapeFlag::eSIMULATION_SHAPE);
        PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        ball->setSleepThreshold(0.0f);
        ball->setLinearVelocity(BallPush(i));
        scene.addActor(*ball);
        gBalls.push_back(ball);
    }
}

bool AnchorContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int partB,
                        int indexB)
{
    btAdjustInternalEdgeContacts(point, b, a, partB, indexB);
    return true;
}

// Bullet alone: the same field with its edge angles, the same balls (mass 1).
struct Anchor
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<int16_t> heights = std::vector<int16_t>(size_t(kRollSide) * kRollSide, 0);
    btHeightfieldTerrainShape field{kRollSide, kRollSide, heights.data(), kHeightScale, -1.0f, 1.0f, 1, PHY_SHORT, true};
    btTriangleInfoMap edges;
    btSphereShape ball{kRadius};
    std::unique_ptr<btRigidBody> ground;
    std::vector<std::unique_ptr<btRigidBody>> balls;
    Anchor()
    {
        field.setMargin(0.0f);
        btGenerateInternalEdgeInfo(&field, &edges);
        ground = std::make_unique<btRigidBody>(0.0f, nullptr, &field);
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.5f * (kRollSide - 1), 0, 0.5f * (kRollSide - 1))));
        ground->setCollisionFlags(ground->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        world.addRigidBody(ground.get());
        btVector3 inertia;
        ball.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < Balls(); ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &ball, inertia);
            balls.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody& body = *balls.back();
            body.setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(&body);
        }
        PutBack();
    }
    ~Anchor()
    {
        for (auto& body : balls)
            world.removeRigidBody(body.get());
        world.removeRigidBody(ground.get());
    }
    void PutBack()
    {
        for (int i = 0; i < Balls(); ++i)
        {
            const PxVec3 at = BallStart(i), push = BallPush(i);
            btRigidBody& body = *balls[i];
            body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
            body.setInterpolationWorldTransform(body.getWorldTransform());
            body.setLinearVelocity(btVector3(push.x, push.y, push.z));
            body.setAngularVelocity(btVector3(0, 0, 0));
        }
    }
};
Anchor* gAnchor = nullptr;

// Every few seconds of rolling both worlds put their balls back at their starts with their pushes
// (the field is finite; the balls would leave it), outside the timed steps.
const int kRollSteps = 150;

void BM_HeightFieldRollAgainstBulletWithEdgeUtility(benchmark::State& state)
{
    if (gAnchor == nullptr)
        gAnchor = new Anchor();
    PhysicsManager& manager = GetPhysicsManager();
    double bullet = 0, engine = 0;
    int rolled = 0;
    for (auto _ : state)
    {
        if (++rolled % kRollSteps == 0)
        {
            gAnchor->PutBack();
            for (int i = 0; i < Balls(); ++i)
            {
                gBalls[i]->setGlobalPose(PxTransform(BallStart(i)));
                gBalls[i]->setLinearVelocity(BallPush(i));
                gBalls[i]->setAngularVelocity(PxVec3(0, 0, 0));
            }
        }
        // Bullet's contact callback is one global: the anchor's around its own step.
        const ContactAddedCallback kit = gContactAddedCallback;
        gContactAddedCallback = AnchorContactAdded;
        const double t0 = Seconds();
        gAnchor->world.stepSimulation(0.02f, 0);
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
    state.SetItemsProcessed(state.iterations() * Balls());
}
BENCHMARK(BM_HeightFieldRollAgainstBulletWithEdgeUtility)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- making the field's edge angles, and a brush stroke ---
std::vector<PxHeightFieldSample> gEditSamples;
PxHeightField* gEditField = nullptr;
PxRigidStatic* gEditGround = nullptr;
PxShape* gEditShape = nullptr;
PxMaterial* gEditMaterial = nullptr;

void MakeEditField()
{
    if (gEditField != nullptr)
        return;
    PxPhysics& physics = *GetPhysicsSDK();
    gEditMaterial = physics.createMaterial(0.6f, 0.6f, 0.0f);
    gEditField = physics.createHeightField(Description(EditSide(), gEditSamples, Wave));
    gEditGround = physics.createRigidStatic(PxTransform(PxVec3(0, 0, 1000)));
}

void KitFieldShapeMade(benchmark::State& state, bool everyAngle)
{
    MakeEditField();
    for (auto _ : state)
    {
        PxShape* shape = gEditGround->createShape(PxHeightFieldGeometry(gEditField, 0, kHeightScale, 1.0f, 1.0f), *gEditMaterial,
                                                  PxShapeFlag::eSIMULATION_SHAPE);
        if (everyAngle)
            benchmark::DoNotOptimize(BulletKitHeightFieldEdges(*shape));
        benchmark::DoNotOptimize(shape);
        state.PauseTiming();
        gEditGround->detachShape(*shape);
        state.ResumeTiming();
    }
}
void BM_KitFieldShapeMadeWithEveryAngle(benchmark::State& state) { KitFieldShapeMade(state, true); }
void BM_KitFieldShapeMadeAlone(benchmark::State& state) { KitFieldShapeMade(state, false); }
BENCHMARK(BM_KitFieldShapeMadeWithEveryAngle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KitFieldShapeMadeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bullet's utility over the same heights (Bullet's order), the anchor of both rows below.
struct PlainEditField
{
    std::vector<int16_t> heights;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    PlainEditField()
    {
        const int side = EditSide();
        for (int c = 0; c < side; ++c)
            for (int r = 0; r < side; ++r)
                heights.push_back(Wave(r, c));
        shape = std::make_unique<btHeightfieldTerrainShape>(side, side, heights.data(), kHeightScale, -327.68f, 327.67f, 1, PHY_SHORT, true);
    }
};

void BM_BulletFieldEdgesMade(benchmark::State& state)
{
    PlainEditField plain;
    for (auto _ : state)
    {
        btTriangleInfoMap edges;
        plain.shape->setTriangleInfoMap(nullptr);
        btGenerateInternalEdgeInfo(plain.shape.get(), &edges);
        benchmark::DoNotOptimize(edges.size());
        state.PauseTiming();
        plain.shape->setTriangleInfoMap(nullptr);
        { btTriangleInfoMap gone = std::move(edges); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BulletFieldEdgesMade)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitBrushStroke(benchmark::State& state)
{
    MakeEditField();
    if (gEditShape == nullptr)
    {
        gEditShape = gEditGround->createShape(PxHeightFieldGeometry(gEditField, 0, kHeightScale, 1.0f, 1.0f), *gEditMaterial,
                                              PxShapeFlag::eSIMULATION_SHAPE);
        BulletKitHeightFieldEdges(*gEditShape);  // every tile's angles stand, as under a field full of bodies
    }
    std::vector<PxHeightFieldSample> block(25);
    PxHeightFieldDesc desc;
    desc.nbRows = 5;
    desc.nbColumns = 5;
    desc.samples.data = block.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    int stroke = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < block.size(); ++i)
            block[i].height = int16_t((stroke * 37 + int(i) * 11) % 600 - 300);
        const int at = 3 + (stroke * 7) % (EditSide() - 10);
        benchmark::DoNotOptimize(gEditField->modifySamples(at, at, desc));
        ++stroke;
    }
}
BENCHMARK(BM_KitBrushStroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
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
            const double made = times["BM_KitFieldShapeMadeWithEveryAngle"], alone = times["BM_KitFieldShapeMadeAlone"];
            const double anchor = times["BM_BulletFieldEdgesMade"], stroke = times["BM_KitBrushStroke"];
            if (anchor > 0)
            {
                std::printf("A %d x %d field's shape made with every edge angle (tile by tile) / Bullet's utility at once: %.3fx\n", EditSide(),
                            EditSide(), made / anchor);
                std::printf("The shape made alone, before any contact / Bullet's utility at once: %.5fx\n", alone / anchor);
                // The stroke's time is in microseconds, the anchor's in milliseconds.
                std::printf("A 5 x 5 brush stroke / the whole field's edge angles made anew: %.5fx\n", stroke / (anchor * 1000.0));
            }
        },
        [] { delete gAnchor; });
}
