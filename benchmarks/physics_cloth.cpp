// One frame (1/60 s) of a hanging cloth against its anchor in the same run: a 32 × 32 grid fixed
// along its top row, stepped by the kit's cloth at 120 Hz (two solver iterations: integration, the
// stretch, bending and tether phases) against Bullet's soft body of the same patch (btSoftBody with
// its structural and bending links) stepped by two sub-steps of 1/120 s with one position iteration
// each. The ratio is printed after the table.
#include "PhysicsBenchmarkSupport.h"
#include "Physics/PhysicsModule.h"
#include "Platform/PhysicsKit/ClothKit.h"

#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
// 32 points along a side leave 31 gaps, so a spacing of 1/31 makes the grid exactly 1 x 1, the
// size of the patch given to Bullet by its corners.
const int kSide = 32;
const float kSpacing = 1.0f / (kSide - 1);
const float kFrame = 1.0f / 60.0f;

PxScene* gClothScene = nullptr;
PxCloth* gCloth = nullptr;

// Builds the particles and triangles, has a fabric made from them, and leaves the cloth in its own
// scene through the two globals that BM_KitClothFrame steps and reads. It needs the physics SDK,
// so the engine must be started first.
void MakeKitCloth()
{
    std::vector<PxClothParticle> particles;
    // Particles go in row by row, so point (x, y) has index y * kSide + x, which the triangles
    // below rely on. Inverse weight 0 pins row 0; the others get 1.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            particles.push_back({PxVec3(x * kSpacing, -y * kSpacing, 0.0f), y == 0 ? 0.0f : 1.0f});
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x)
        {
            // Each cell gives two triangles: cell (0, 0) has a=0, b=1, c=32, d=33, hence 0,1,32
            // and 1,33,32. The largest index is 1023, well within 16 bits.
            const uint16_t a = uint16_t(y * kSide + x), b = uint16_t(a + 1), c = uint16_t(a + kSide), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    PxClothMeshDesc desc;
    // Positions and inverse weights are both read out of the particle array by stride, so the
    // vector must not grow or go away before the fabric is made.
    desc.points = {PxU32(particles.size()), sizeof(PxClothParticle), &particles[0].pos};
    desc.invMasses = {PxU32(particles.size()), sizeof(PxClothParticle), &particles[0].invWeight};
    // The stride of 6 bytes is three 16-bit indices, and must change together with the index type
    // and the flag below.
    desc.triangles = {PxU32(indices.size() / 3), 6, indices.data()};
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    PxClothFabric* fabric = PxClothFabricCreate(*GetPhysicsSDK(), desc, PxVec3(0, -9.81f, 0), true);
    gCloth = GetPhysicsSDK()->createCloth(PxTransform(), *fabric, particles.data(), 0);
    gCloth->setSolverFrequency(120.0f);
    PxClothStretchConfig bending;
    bending.stiffness = 0.5f;
    gCloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, bending);
    gClothScene = CreateClothKitScene();
    gClothScene->addActor(*gCloth);
}

// World and patch are local, so each call by the benchmark library starts from a flat patch, while
// the kit's cloth is global and carries on from where its last call left it.
void BM_BulletSoftBodyCloth(benchmark::State& state)
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDefaultSoftBodySolver softSolver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration, &softSolver);
    world.setGravity(btVector3(0, -9.81f, 0));
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    info.m_gravity = btVector3(0, -9.81f, 0);
    info.m_sparsesdf.Initialize();
    // Corners 00 and 10 fixed: the whole top row is fixed below.
    btSoftBody* patch = btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, -1, 0),
                                                       btVector3(1, -1, 0), kSide, kSide, 1 + 2, true);
    // The patch's nodes are also stored row by row, so the first kSide nodes are the top row; mass
    // 0 fixes them.
    for (int x = 0; x < kSide; ++x)
        patch->setMass(x, 0.0f);
    patch->generateBendingConstraints(2, patch->m_materials[0]);
    patch->m_cfg.piterations = 1;
    // No collision flags, so collision handling adds nothing to the cloth's time.
    patch->m_cfg.collisions = 0;
    world.addSoftBody(patch);
    // The fixed step is exactly half the frame, so each call runs two sub-steps and carries no
    // remainder over.
    for (auto _ : state)
        world.stepSimulation(kFrame, 2, kFrame / 2.0f);
    benchmark::DoNotOptimize(patch->m_nodes[kSide * kSide - 1].m_x);
    // The world does not own the patch: it is taken out before being deleted, while the world
    // still exists.
    world.removeSoftBody(patch);
    delete patch;
    state.SetItemsProcessed(state.iterations());
}

void BM_KitClothFrame(benchmark::State& state)
{
    for (auto _ : state)
        SimulateSceneAndWait(*gClothScene, kFrame);
    PxClothParticleData* data = gCloth->lockParticleData();
    const float lowest = data->particles[kSide * kSide - 1].pos.y;
    data->unlock();
    // The last particle is the bottom row's end, which starts at y = -1. The negated test also
    // catches a NaN from a solver that blew up.
    if (!(lowest < 0.0f))
        state.SkipWithError("the cloth does not hang");
    state.SetItemsProcessed(state.iterations());
}

// Anchor first.
BENCHMARK(BM_BulletSoftBodyCloth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KitClothFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartPhysicsBenchmarkEngine("Cloth Benchmark");
            MakeKitCloth();
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            const double kit = times["BM_KitClothFrame"], bullet = times["BM_BulletSoftBodyCloth"];
            if (bullet > 0)
                std::printf("kit cloth frame of a 32 x 32 grid / Bullet soft body frame of the same patch: %.3fx\n", kit / bullet);
        });
}
