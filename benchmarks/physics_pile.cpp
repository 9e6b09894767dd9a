// A wall of 2,000 unit boxes, balls and capsules (2 deep, 40 wide, 25 high; 2 x 10 x 15 in a smoke
// run) knocked down by a ball of 200 kg at 20 m/s in a closed pen, 50 Hz, through the kit at the
// engine's default settings, as the stacks test game builds it (what rolls has an angular damping
// of 1). It prints the step cost of the flying pile (steps 50 to 250), of the pile once every body
// of it has slept (after the energy per unit mass of pile and ball fell below the sleep threshold)
// and of a world of as many bodies put to sleep where they were made, and the ratios of the settled
// pile's step to the other two. The timed case steps that sleeping world.
#include "BenchmarkSmoke.h"
#include "Platform/PhysicsKit/BulletKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
const float kDt = 0.02f, kThreshold = 0.005f;

class Done : public PxLightCpuTask
{
public:
    void run() override {}
    const char* getName() const override { return "Pile Step"; }
};

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

class KitPile
{
public:
    // A wall of `columns` x `rows` x 2 knocked down by the ball, or (`asleep`) the same bodies laid
    // out apart on the floor and put to sleep, without the ball.
    KitPile(int columns, int rows, bool asleep)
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
        Static(PxVec3(0, -0.5f, 0), PxVec3(100, 0.5f, 100));
        const PxVec3 walls[] = {PxVec3(-25.5f, 15, 8), PxVec3(25.5f, 15, 8), PxVec3(0, 15, -12.5f), PxVec3(0, 15, 28.5f), PxVec3(0, 30.5f, 8)};
        const PxVec3 halves[] = {PxVec3(0.5f, 15, 21), PxVec3(0.5f, 15, 21), PxVec3(26, 15, 0.5f), PxVec3(26, 15, 0.5f), PxVec3(26, 0.5f, 21)};
        for (int i = 0; i < 5; ++i)
            Static(walls[i], halves[i]);
        int n = 0;
        for (int layer = 0; layer < 2; ++layer)
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column, ++n)
                {
                    const int kind = (column + row + layer) % 3;
                    const PxVec3 at = asleep ? PxVec3(-24.0f + 1.2f * float(n % 40), 0.5f, -11.0f + 1.2f * float(n / 40))
                                             : PxVec3(float(column) - 0.5f * float(columns - 1), 0.5f + float(row), float(layer));
                    if (kind == 0)
                        Body(at, PxBoxGeometry(PxVec3(0.5f)), 1.0f, 0.05f);
                    else if (kind == 1)
                        Body(at, PxSphereGeometry(0.5f), 1.0f, 1.0f);
                    else
                        Body(at, PxCapsuleGeometry(0.4f, 0.1f), 1.0f, 1.0f);
                    if (asleep)
                        m_Bodies.back()->putToSleep();
                }
        if (!asleep)
            Body(PxVec3(0, 6, -8), PxSphereGeometry(1.5f), 200.0f, 1.0f)->setLinearVelocity(PxVec3(0, 0, 20));
    }
    ~KitPile()
    {
        m_Scene->release();
        m_Physics->release();
        m_Foundation->release();
    }
    void Step()
    {
        Done done;
        done.setContinuation(*m_Scene->getTaskManager(), nullptr);
        m_Scene->simulate(kDt, &done);
        done.removeReference();
        m_Scene->fetchResults(true);
    }
    // Kinetic energy per unit mass of every body together.
    double Energy() const
    {
        double energy = 0, mass = 0;
        for (PxRigidDynamic* body : m_Bodies)
        {
            const PxVec3 spin = (body->getGlobalPose().q * body->getCMassLocalPose().q).rotateInv(body->getAngularVelocity());
            const PxVec3 inertia = body->getMassSpaceInertiaTensor();
            energy += 0.5 * (body->getMass() * body->getLinearVelocity().dot(body->getLinearVelocity()) + inertia.x * spin.x * spin.x +
                             inertia.y * spin.y * spin.y + inertia.z * spin.z * spin.z);
            mass += body->getMass();
        }
        return energy / mass;
    }
    int Awake() const
    {
        int n = 0;
        for (PxRigidDynamic* body : m_Bodies)
            n += body->isSleeping() ? 0 : 1;
        return n;
    }
    int Bodies() const { return int(m_Bodies.size()); }

private:
    void Static(const PxVec3& at, const PxVec3& half)
    {
        PxRigidStatic* wall = m_Physics->createRigidStatic(PxTransform(at));
        wall->createShape(PxBoxGeometry(half), *m_Material, PxShapeFlag::eSIMULATION_SHAPE)->setContactOffset(0.01f);
        m_Scene->addActor(*wall);
    }
    PxRigidDynamic* Body(const PxVec3& at, const PxGeometry& shape, float mass, float angularDamping)
    {
        PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(at));
        body->setSolverIterationCounts(6, 1);
        body->setSleepThreshold(kThreshold);
        body->createShape(shape, *m_Material, PxShapeFlag::eSIMULATION_SHAPE)->setContactOffset(0.01f);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
        body->setAngularDamping(angularDamping);
        m_Scene->addActor(*body);
        m_Bodies.push_back(body);
        return body;
    }

    kittest::CountingAllocator m_Allocator;
    kittest::MessageErrors m_Errors;
    kittest::InlineDispatcher m_Dispatcher;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
    PxMaterial* m_Material = nullptr;
    PxScene* m_Scene = nullptr;
    std::vector<PxRigidDynamic*> m_Bodies;
};

int Columns() { return IsBenchmarkSmokeRun() ? 10 : 40; }
int Rows() { return IsBenchmarkSmokeRun() ? 15 : 25; }

double gAsleepWorld = 0;

void BM_StepOfAWorldWhoseBodiesAllSleep(benchmark::State& state)
{
    KitPile world(Columns(), Rows(), true);
    const double t0 = Seconds();
    for (auto _ : state)
        world.Step();
    gAsleepWorld = (Seconds() - t0) / double(state.iterations());
    state.counters["awake"] = world.Awake();
    state.counters["ms_per_step"] = gAsleepWorld * 1e3;
}
BENCHMARK(BM_StepOfAWorldWhoseBodiesAllSleep)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    KitPile pile(Columns(), Rows(), false);
    int step = 0, below = -1, asleep = -1;
    for (; step < 50; ++step)
        pile.Step();
    const double f0 = Seconds();
    for (; step < 250; ++step)
        pile.Step();
    const double flying = (Seconds() - f0) / 200.0;
    // Settles: every body asleep, at most 3,000 steps after the energy fell below the threshold.
    for (; step < 20000 && asleep < 0 && (below < 0 || step - below <= 3000); ++step)
    {
        pile.Step();
        if (below < 0 && pile.Energy() < kThreshold)
            below = step;
        if (pile.Awake() == 0)
            asleep = step;
    }
    const double s0 = Seconds();
    const int settledSteps = int(SmokeSize(200, 10));
    for (int n = 0; n < settledSteps; ++n)
        pile.Step();
    const double settled = (Seconds() - s0) / settledSteps;
    std::printf("Pile of %d bodies and the ball: energy below %.3f J/kg at step %d, every body asleep at step %d (%d awake at the end)\n",
                pile.Bodies() - 1, kThreshold, below, asleep, pile.Awake());
    std::printf("Step, ms: flying %.3f, settled %.3f, a world of %d sleeping bodies %.3f\n", flying * 1e3, settled * 1e3, pile.Bodies() - 1,
                gAsleepWorld * 1e3);
    std::printf("Settled pile step / flying pile step: %.3fx\n", flying > 0 ? settled / flying : 0.0);
    std::printf("Settled pile step / sleeping world step: %.3fx\n", gAsleepWorld > 0 ? settled / gAsleepWorld : 0.0);
    benchmark::Shutdown();
    return 0;
}
