// PhysicsManager2D::Simulate (the fixed step: Box2D's step, the poses written back into 1,000
// transforms, the contact report) against its anchor, b2World::Step of the same world built on
// Box2D directly, in the same run. 1,000 unit boxes in 25 columns of 40 fall onto a ground box and
// pile up: both worlds start alike and take the same number of steps, so they meet the same pairs.
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/Physics2DClasses.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
const int kColumns = 25;
int gSteps = 0;
b2World* gAnchor = nullptr;

float BoxX(int i) { return 1.05f * (float)(i % kColumns) - 12.5f + 0.01f * (float)(i / kColumns % 3); }
float BoxY(int i) { return 0.6f + 1.05f * (float)(i / kColumns); }

void StartEngineWithBoxes(int count)
{
    Object::StaticInitialize();
    (void)&RegisterPhysics2DClasses;  // the module's record comes with its classes
    RegisterAllClasses();
    RegisterGameManagersClasses();
    RegisterInputClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    GameObject::InitializeMessageIdentifiers();
    GetModuleCallbacks(kModulePhysics2D).setup();
    Object::CallInitializeClass();
    GameObject::InitializeMessageHandlers();
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    Physics2DSettings* settings = NewObject<Physics2DSettings>();
    settings->Reset();
    SetManagerInContext(kPhysics2DSettings, settings);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    GameObject& ground = CreateGameObject("Ground", "Transform", nullptr);
    ground.QueryComponentTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    AddComponentsByName(ground, "BoxCollider2D", nullptr);
    static_cast<BoxCollider2D*>(ground.QueryComponentImplementation(kClassIDBoxCollider2D))->SetSize(Vector2f(40.0f, 1.0f));
    for (int i = 0; i < count; ++i)
    {
        GameObject& go = CreateGameObject("Box", "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(BoxX(i), BoxY(i), 0.0f));
        AddComponentsByName(go, "Rigidbody2D", "BoxCollider2D", nullptr);
    }
}

// The same world on Box2D alone: the ground box on a static body, unit boxes of density 1.
b2World* BuildAnchorWorld(int count)
{
    b2World* world = new b2World(b2Vec2(0.0f, -9.81f));
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2PolygonShape groundShape;
    groundShape.SetAsBox(20.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
    b2FixtureDef groundFixture;
    groundFixture.shape = &groundShape;
    groundFixture.friction = 0.4f;
    ground->CreateFixture(&groundFixture);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < count; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(BoxX(i), BoxY(i));
        def.angularDamping = 0.05f;
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1.0f;
        fixture.friction = 0.4f;
        body->CreateFixture(&fixture);
    }
    return world;
}

void BM_PhysicsManager2DSimulate(benchmark::State& state)
{
    IPhysics2D& manager = *GetIPhysics2D();
    for (auto _ : state)
        manager.Simulate();
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Box2DWorldStep(benchmark::State& state)
{
    for (auto _ : state)
        gAnchor->Step(0.02f, 8, 3);
    state.SetItemsProcessed(state.iterations() * 1000);
}

// Prints the engine's time per step over the anchor's after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.benchmark_name();
            m_Times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double engine = m_Times["BM_PhysicsManager2DSimulate"], anchor = m_Times["BM_Box2DWorldStep"];
        if (anchor > 0)
            std::printf("PhysicsManager2D::Simulate / b2World::Step: %.3fx\n", engine / anchor);
    }

private:
    std::map<std::string, double> m_Times;
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int count = static_cast<int>(SmokeSize(1000, 10));
    gSteps = static_cast<int>(SmokeSize(300, 30));
    StartEngineWithBoxes(count);
    gAnchor = BuildAnchorWorld(count);
    // The same steps for both, so that both piles go through the same phases.
    benchmark::RegisterBenchmark("BM_Box2DWorldStep", BM_Box2DWorldStep)->Iterations(gSteps)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PhysicsManager2DSimulate", BM_PhysicsManager2DSimulate)
        ->Iterations(gSteps)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete gAnchor;
    return 0;
}
