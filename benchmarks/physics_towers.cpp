// Towers of 10, 20 and 30 unit cubes of mass 1 placed touching on a static floor, 50 Hz, through
// the kit at the engine's default settings (6 position and 1 velocity passes, contact offset 0.01,
// friction 0.6, sleep threshold 0.005) and in Bullet driven directly (its stock sequential-impulse
// solver at 10 iterations, plain boxes, friction 0.6). After the table it prints, for 500 steps
// (50 in a smoke run), how far the box that moved most in each tower went and how many boxes
// sleep, the two side by side. The timed case steps the two 20-box towers in turn, each step timed
// on its own: the kit's step against Bullet's (the ratio printed at the end).
#include "BenchmarkSmoke.h"
#include "Platform/PhysicsKit/BulletKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Builds the same tower through the kit and in a plain Bullet world, steps both by this one time
// step, and compares their cost, drift and sleeping boxes. Both constructors centre box i at a
// height of 0.5 + i, and both Worst methods measure from that same place, so the three must change
// together. The benchmark runs first and leaves its ratio in gRatio for main to print; main then
// builds fresh towers for each height and reads Worst and Asleep once the steps are done.
const float kDt = 0.02f;

// The completion task that Step hands to simulate. It has nothing to do when it runs, because Step
// waits in fetchResults instead.
class Done : public PxLightCpuTask
{
public:
    void run() override {}
    const char* getName() const override { return "Towers Step"; }
};

// A tower through the kit, as the engine makes its bodies.
class KitTower
{
public:
    explicit KitTower(int height) : m_Height(height)
    {
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        m_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
        m_Material = m_Physics->createMaterial(0.6f, 0.6f, 0.0f);
        PxSceneDesc desc(m_Physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &m_Dispatcher;
        desc.filterShader = PxDefaultSimulationFilterShader;
        desc.flags |= PxSceneFlag::eENABLE_CCD;
        m_Scene = m_Physics->createScene(desc);
        m_Scene->setBounceThresholdVelocity(2.0f);
        // The floor is 0.5 thick each way from its centre at -0.5, so its top face lies at 0 and
        // the first box, centred at 0.5, just touches it.
        PxRigidStatic* floor = m_Physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        floor->createShape(PxBoxGeometry(PxVec3(10, 0.5f, 10)), *m_Material, PxShapeFlag::eSIMULATION_SHAPE)->setContactOffset(0.01f);
        m_Scene->addActor(*floor);
        for (int i = 0; i < height; ++i)
        {
            PxRigidDynamic* box = m_Physics->createRigidDynamic(PxTransform(PxVec3(0, 0.5f + i, 0)));
            box->setSolverIterationCounts(6, 1);
            box->setSleepThreshold(0.005f);
            box->createShape(PxBoxGeometry(PxVec3(0.5f)), *m_Material, PxShapeFlag::eSIMULATION_SHAPE)->setContactOffset(0.01f);
            // Mass properties are computed from the attached shapes, so this has to follow
            // createShape.
            PxRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f);
            box->setAngularDamping(0.05f);
            m_Scene->addActor(*box);
            m_Boxes.push_back(box);
        }
    }
    ~KitTower()
    {
        // Released in the reverse order of creation: the scene belongs to the physics object,
        // which was made on the foundation.
        m_Scene->release();
        m_Physics->release();
        m_Foundation->release();
    }
    void Step()
    {
        Done done;
        // This gives the task one reference held by Step. It is dropped only after simulate has
        // taken the task as its continuation, so the task cannot run before the simulation has
        // been started.
        done.setContinuation(*m_Scene->getTaskManager(), nullptr);
        m_Scene->simulate(kDt, &done);
        done.removeReference();
        // Blocks until the step is finished, so poses read afterwards are those of the completed
        // step.
        m_Scene->fetchResults(true);
    }
    // The distance from the starting place in any direction, as it stands now and not at its peak
    // during the run. A box that started at (0, 3.5, 0) and is now at (0.3, 3.1, 0) counts as 0.5.
    double Worst() const
    {
        double worst = 0;
        for (int i = 0; i < m_Height; ++i)
            worst = std::fmax(worst, (m_Boxes[i]->getGlobalPose().p - PxVec3(0, 0.5f + i, 0)).magnitude());
        return worst;
    }
    int Asleep() const
    {
        int n = 0;
        for (PxRigidDynamic* box : m_Boxes)
            n += box->isSleeping() ? 1 : 0;
        return n;
    }

private:
    int m_Height;
    // The foundation and the scene keep using these three objects, so they are members and outlive
    // the releases in the destructor body.
    kittest::CountingAllocator m_Allocator;
    kittest::MessageErrors m_Errors;
    kittest::InlineDispatcher m_Dispatcher;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
    PxMaterial* m_Material = nullptr;
    PxScene* m_Scene = nullptr;
    std::vector<PxRigidDynamic*> m_Boxes;
};

// The same tower in a plain Bullet world.
class BulletTower
{
public:
    explicit BulletTower(int height)
        : m_Height(height), m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration),
          m_FloorShape(btVector3(10, 0.5f, 10)), m_BoxShape(btVector3(0.5f, 0.5f, 0.5f))
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        m_World.getSolverInfo().m_numIterations = 10;
        // Zero mass makes a static body in Bullet. With no motion state, the body starts from
        // m_startWorldTransform.
        btRigidBody::btRigidBodyConstructionInfo floor(0, nullptr, &m_FloorShape);
        floor.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
        floor.m_friction = 0.6f;
        // The floor takes index 0, which is why Worst and Asleep read box i at m_Bodies[i + 1].
        m_Bodies.emplace_back(new btRigidBody(floor));
        m_World.addRigidBody(m_Bodies.back().get());
        btVector3 inertia;
        // For a cube of side 1 and mass 1 this gives 1/12 * (1 + 1), about 0.167 on each axis.
        m_BoxShape.calculateLocalInertia(1, inertia);
        for (int i = 0; i < height; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &m_BoxShape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(0, 0.5f + i, 0));
            info.m_friction = 0.6f;
            info.m_angularDamping = 0.05f;
            m_Bodies.emplace_back(new btRigidBody(info));
            m_World.addRigidBody(m_Bodies.back().get());
        }
    }
    ~BulletTower()
    {
        // The world holds plain pointers to the bodies, and m_Bodies, declared last, is destroyed
        // before m_World; the bodies must leave the world first.
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }
    // Zero substeps makes Bullet advance once by exactly kDt. Otherwise it would advance in its
    // default fixed steps of 1/60 s and no longer match the kit's 0.02 s.
    void Step() { m_World.stepSimulation(kDt, 0); }
    double Worst() const
    {
        double worst = 0;
        for (int i = 0; i < m_Height; ++i)
            worst = std::fmax(worst, (m_Bodies[i + 1]->getWorldTransform().getOrigin() - btVector3(0, 0.5f + i, 0)).length());
        return worst;
    }
    int Asleep() const
    {
        int n = 0;
        for (int i = 0; i < m_Height; ++i)
            n += m_Bodies[i + 1]->isActive() ? 0 : 1;
        return n;
    }

private:
    int m_Height;
    // The world is built from pointers to the four members above it, so they must stay declared
    // before it.
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    btBoxShape m_FloorShape, m_BoxShape;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
};

// Counts from an arbitrary start on a clock that never goes back, so only differences between two
// calls mean anything.
double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The library may call the benchmark several times while it settles on an iteration count, and the
// last call's value stays. It remains 0 if a filter leaves the benchmark out.
double gRatio = 0;

void BM_TwentyBoxTowerKitStepAgainstBulletStep(benchmark::State& state)
{
    KitTower kit(20);
    BulletTower bullet(20);
    double kitSeconds = 0, bulletSeconds = 0;
    for (auto _ : state)
    {
        const double t0 = Seconds();
        bullet.Step();
        // One reading ends Bullet's interval and starts the kit's. The benchmark's own time covers
        // both steps, so the split is found only in the counters.
        const double t1 = Seconds();
        kit.Step();
        const double t2 = Seconds();
        bulletSeconds += t1 - t0;
        kitSeconds += t2 - t1;
    }
    const double steps = double(state.iterations());
    state.counters["bullet_us_per_step"] = bulletSeconds / steps * 1e6;
    state.counters["kit_us_per_step"] = kitSeconds / steps * 1e6;
    gRatio = bulletSeconds > 0 ? kitSeconds / bulletSeconds : 0;
    state.counters["kit_over_bullet"] = gRatio;
}
BENCHMARK(BM_TwentyBoxTowerKitStepAgainstBulletStep)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("Tower kit step / Bullet step (20 boxes, from rest): %.3fx\n", gRatio);
    // 500 steps of 0.02 s are 10 simulated seconds.
    const int steps = static_cast<int>(SmokeSize(500, 10));
    std::printf("After %d steps: the box that moved most, m (boxes asleep)\n", steps);
    std::printf("%8s %22s %22s\n", "boxes", "kit, 6 + 1 passes", "Bullet, 10 iterations");
    for (int height : {10, 20, 30})
    {
        KitTower kit(height);
        BulletTower bullet(height);
        for (int n = 0; n < steps; ++n)
        {
            kit.Step();
            bullet.Step();
        }
        std::printf("%8d %14.4f (%2d/%2d) %14.4f (%2d/%2d)\n", height, kit.Worst(), kit.Asleep(), height, bullet.Worst(), bullet.Asleep(),
                    height);
    }
    benchmark::Shutdown();
    return 0;
}
