// PhysicsManager2D::Simulate (the fixed step: Box2D's step, the poses written back into 1,000
// transforms, the contact report) against its anchor, b2World::Step of the same world built on
// Box2D directly, in the same run. 1,000 unit boxes in 25 columns of 40 fall onto a ground box and
// pile up: both worlds start alike and take the same number of steps, so they meet the same pairs.
// Second pair: 1,000 boxes inside an area effector and a buoyancy effector (one fluid below a high
// surface, a push along x) against the same world stepped directly, its two trigger boxes making
// the same contacts, with the same forces (buoyancy, drag, push) applied by a plain loop.
#include "BenchmarkSmoke.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/Effectors2D.h"
#include "Physics2D/Physics2DClasses.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include "BenchmarkRatio.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
const int kColumns = 25;
int gSteps = 0;
int gCount = 0;
b2World* gAnchor = nullptr;
std::vector<GameObject*> gScene;

float BoxX(int i) { return 1.05f * (float)(i % kColumns) - 12.5f + 0.01f * (float)(i / kColumns % 3); }
float BoxY(int i) { return 0.6f + 1.05f * (float)(i / kColumns); }

void StartEngine()
{
    (void)&RegisterPhysics2DClasses;  // the module's record comes with its classes
    StartObjectModel({.classes = {RegisterInputClasses}, .beforeClassInitialize = {[] { GetModuleCallbacks(kModulePhysics2D).setup(); }}});
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    Physics2DSettings* settings = NewObject<Physics2DSettings>();
    settings->Reset();
    SetManagerInContext(kPhysics2DSettings, settings);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void ClearScene()
{
    for (GameObject* go : gScene)
        DestroyObjectHighLevel(go);
    gScene.clear();
    RecreatePhysicsWorld2DIfEmpty();
    delete gAnchor;
    gAnchor = nullptr;
}

void AddPile(int count)
{
    GameObject& ground = CreateGameObject("Ground", "Transform", nullptr);
    gScene.push_back(&ground);
    ground.QueryComponentTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    AddComponentsByName(ground, "BoxCollider2D", nullptr);
    static_cast<BoxCollider2D*>(ground.QueryComponentImplementation(kClassIDBoxCollider2D))->SetSize(Vector2f(40.0f, 1.0f));
    for (int i = 0; i < count; ++i)
    {
        GameObject& go = CreateGameObject("Box", "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(BoxX(i), BoxY(i), 0.0f));
        AddComponentsByName(go, "Rigidbody2D", "BoxCollider2D", nullptr);
        gScene.push_back(&go);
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

// The effectors' scene: boxes 1.5 apart in 25 columns, all inside both effectors' boxes.
const float kFluidCentre[2] = {0.0f, 40.0f}, kFluidSize[2] = {120.0f, 140.0f};
const float kFluidDensity = 2.0f, kFluidDrag = 5.0f, kPush = 1.0f;
float FloatX(int i) { return 1.5f * (float)(i % kColumns) - 18.0f; }
float FloatY(int i) { return 1.5f * (float)(i / kColumns); }

void AddEffectorScene(int count)
{
    GameObject& fluid = CreateGameObject("Fluid", "Transform", nullptr);
    gScene.push_back(&fluid);
    fluid.QueryComponentTransform()->SetPosition(Vector3f(kFluidCentre[0], kFluidCentre[1], 0.0f));
    // Two trigger boxes, each driven by its own effector (one effector per game object).
    GameObject& wind = CreateGameObject("Wind", "Transform", nullptr);
    gScene.push_back(&wind);
    wind.QueryComponentTransform()->SetPosition(Vector3f(kFluidCentre[0], kFluidCentre[1], 0.0f));
    for (GameObject* go : {&fluid, &wind})
    {
        AddComponentsByName(*go, "BoxCollider2D", nullptr);
        BoxCollider2D& box = *static_cast<BoxCollider2D*>(go->QueryComponentImplementation(kClassIDBoxCollider2D));
        box.SetSize(Vector2f(kFluidSize[0], kFluidSize[1]));
        box.SetIsTrigger(true);
        box.SetUsedByEffector(true);
    }
    AddComponentsByName(fluid, "BuoyancyEffector2D", nullptr);
    BuoyancyEffector2D& buoyancy = *static_cast<BuoyancyEffector2D*>(fluid.QueryComponentImplementation(kClassIDBuoyancyEffector2D));
    buoyancy.SetSurfaceLevel(0.5f * kFluidSize[1]);
    buoyancy.SetDensity(kFluidDensity);
    AddComponentsByName(wind, "AreaEffector2D", nullptr);
    AreaEffector2D& area = *static_cast<AreaEffector2D*>(wind.QueryComponentImplementation(kClassIDAreaEffector2D));
    area.SetForceMagnitude(kPush);
    for (int i = 0; i < count; ++i)
    {
        GameObject& go = CreateGameObject("Floater", "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(FloatX(i), FloatY(i), 0.0f));
        AddComponentsByName(go, "Rigidbody2D", "BoxCollider2D", nullptr);
        gScene.push_back(&go);
    }
}

b2World* BuildEffectorAnchor(int count, std::vector<b2Body*>& bodies)
{
    b2World* world = new b2World(b2Vec2(0.0f, -9.81f));
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2PolygonShape region;
    region.SetAsBox(0.5f * kFluidSize[0], 0.5f * kFluidSize[1], b2Vec2(kFluidCentre[0], kFluidCentre[1]), 0.0f);
    b2FixtureDef trigger;
    trigger.shape = &region;
    trigger.isSensor = true;
    ground->CreateFixture(&trigger);
    ground->CreateFixture(&trigger);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < count; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(FloatX(i), FloatY(i));
        def.angularDamping = 0.05f;
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1.0f;
        fixture.friction = 0.4f;
        body->CreateFixture(&fixture);
        bodies.push_back(body);
    }
    return world;
}

// The effectors' forces for fully submerged unit boxes, as a plain loop would apply them.
void ApplyFluidAndPush(const std::vector<b2Body*>& bodies, float dt)
{
    for (b2Body* body : bodies)
    {
        const float area = 1.0f;
        const b2Vec2 c = body->GetWorldCenter();
        const b2Vec2 v = body->GetLinearVelocity();
        const float k = std::min(area * kFluidDrag, body->GetMass() / dt);
        body->ApplyForce(b2Vec2(-k * v.x, 9.81f * kFluidDensity * area - k * v.y), c, true);
        const b2Vec2 lc = body->GetLocalCenter();
        const float inertia = body->GetInertia() - body->GetMass() * b2Dot(lc, lc);
        body->ApplyTorque(-std::min(area * kFluidDrag, inertia / dt) * body->GetAngularVelocity(), true);
        body->ApplyForce(b2Vec2(kPush, 0.0f), c, true);
    }
}

void BM_PhysicsManager2DSimulate(benchmark::State& state)
{
    AddPile(gCount);
    IPhysics2D& manager = *GetIPhysics2D();
    for (auto _ : state)
        manager.Simulate();
    state.SetItemsProcessed(state.iterations() * 1000);
    ClearScene();
}

void BM_Box2DWorldStep(benchmark::State& state)
{
    gAnchor = BuildAnchorWorld(gCount);
    for (auto _ : state)
        gAnchor->Step(0.02f, 8, 3);
    state.SetItemsProcessed(state.iterations() * 1000);
    ClearScene();
}

void BM_EffectorsSimulate(benchmark::State& state)
{
    AddEffectorScene(gCount);
    IPhysics2D& manager = *GetIPhysics2D();
    for (auto _ : state)
        manager.Simulate();
    state.SetItemsProcessed(state.iterations() * 1000);
    ClearScene();
}

void BM_EffectorsBox2DWithLoop(benchmark::State& state)
{
    std::vector<b2Body*> bodies;
    gAnchor = BuildEffectorAnchor(gCount, bodies);
    for (auto _ : state)
    {
        gAnchor->Step(0.02f, 8, 3);
        ApplyFluidAndPush(bodies, 0.02f);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    ClearScene();
}

// Prints the engine's time per step over the anchor's after the table.
void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    const double engine = times["BM_PhysicsManager2DSimulate"], anchor = times["BM_Box2DWorldStep"];
    if (anchor > 0)
        std::printf("PhysicsManager2D::Simulate / b2World::Step: %.3fx\n", engine / anchor);
    const double effectors = times["BM_EffectorsSimulate"], loop = times["BM_EffectorsBox2DWithLoop"];
    if (loop > 0)
        std::printf("PhysicsManager2D::Simulate with effectors / b2World::Step and a force loop: %.3fx\n", effectors / loop);
}
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            gCount = static_cast<int>(SmokeSize(1000, 10));
            gSteps = static_cast<int>(SmokeSize(300, 30));
            StartEngine();
            // The same steps for both, so that both piles go through the same phases.
            benchmark::RegisterBenchmark("BM_Box2DWorldStep", BM_Box2DWorldStep)->Iterations(gSteps)->Unit(benchmark::kMicrosecond)->UseRealTime();
            benchmark::RegisterBenchmark("BM_PhysicsManager2DSimulate", BM_PhysicsManager2DSimulate)
                ->Iterations(gSteps)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_EffectorsBox2DWithLoop", BM_EffectorsBox2DWithLoop)
                ->Iterations(gSteps)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_EffectorsSimulate", BM_EffectorsSimulate)->Iterations(gSteps)->Unit(benchmark::kMicrosecond)->UseRealTime();
            return true;
        },
        PrintRatios);
}
