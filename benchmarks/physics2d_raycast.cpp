// Physics2D.RaycastNonAlloc called from C# (the scripting table's internal call, the manager's ray
// query, the hit written into the managed array) against its anchor, b2World::RayCast with a
// closest-hit callback from C++ on the same Box2D world, over the same 10,000 rays through a grid of
// 2,500 static unit boxes; reported as the ratio of the two times in the same run (aim: at most 2).
// Both count the rays that hit something; the counts must agree.
// Needs build/Managed (QorvaEngine.dll, Physics2DTestScripts.dll) and build/lib/mono.dll.
#include "BenchmarkMonoHost.h"
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Input/TimeManager.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/Physics2DClasses.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Serialization/SafeBinaryRead.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <vector>

namespace
{
const int kGridSide = 50;          // boxes 2 apart
const float kRayLength = 20.0f;
int gRayCount = 0;
std::vector<float> gRays;          // origin x, y, direction x, y (normalised)
bool gAvailable = false;
MonoArray* gManagedRays = nullptr;
uint32_t gPin = 0;
int gManagedHits = -1, gAnchorHits = -1;

struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((state >> 8) * (1.0f / 16777216.0f));
    }
};

void RegisterBenchmarkClasses()
{
    (void)&RegisterPhysics2DClasses;  // the module's record comes with its classes
    RegisterGameManagersClasses();
    RegisterInputClasses();
}

void SetUpManagers()
{
    RegisterGameManagersTransferRedirects();
    RegisterBuiltinSafeBinaryReadConverters();
    GetModuleCallbacks(kModulePhysics2D).setup();
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    Physics2DSettings* settings = NewObject<Physics2DSettings>();
    settings->Reset();
    SetManagerInContext(kPhysics2DSettings, settings);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// The grid of static boxes (on the world's ground body) and rays starting between them, so that no
// ray starts inside a box (where the engine's start check and Box2D's ray test would differ).
void BuildScene()
{
    for (int i = 0; i < kGridSide * kGridSide; ++i)
    {
        GameObject& go = CreateGameObject("Box", "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(2.0f * (float)(i % kGridSide), 2.0f * (float)(i / kGridSide), 0.0f));
        AddComponentsByName(go, "BoxCollider2D", nullptr);
    }
    Lcg random{11};
    const float extent = 2.0f * (float)(kGridSide - 1);
    for (int i = 0; i < gRayCount; ++i)
    {
        const float x = 1.0f + 2.0f * std::floor(random.Next(0.0f, extent) * 0.5f) + random.Next(-0.4f, 0.4f);
        const float y = 1.0f + 2.0f * std::floor(random.Next(0.0f, extent) * 0.5f) + random.Next(-0.4f, 0.4f);
        const float angle = random.Next(0.0f, 6.2831853f);
        gRays.insert(gRays.end(), {x, y, std::cos(angle), std::sin(angle)});
    }
}

bool Start()
{
    if (!StartBenchmarkMonoHost("physics2d-raycast", "Physics2DTestScripts.dll", SetUpManagers, RegisterBenchmarkClasses))
        return false;
    BuildScene();
    gManagedRays = scripting_array_new(mono_get_single_class(), sizeof(float), gRays.size());
    for (size_t i = 0; i < gRays.size(); ++i)
        *static_cast<float*>(scripting_array_element_address(gManagedRays, i, sizeof(float))) = gRays[i];
    gPin = mono_gchandle_new(reinterpret_cast<MonoObject*>(gManagedRays), 1);
    return true;
}

struct Closest : b2RayCastCallback
{
    bool hit = false;
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hit = true;
        return fraction;
    }
};

void BM_Box2DRayCastClosest(benchmark::State& state)
{
    if (!gAvailable)
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    b2World& world = *GetPhysics2DWorld();
    BenchmarkWallClock clock;
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (size_t i = 0; i < gRays.size(); i += 4)
        {
            const b2Vec2 from(gRays[i], gRays[i + 1]);
            const b2Vec2 to = from + kRayLength * b2Vec2(gRays[i + 2], gRays[i + 3]);
            Closest closest;
            world.RayCast(&closest, from, to);
            hits += closest.hit ? 1 : 0;
        }
    }
    gAnchorHits = hits;
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * gRayCount);
    RecordBenchmarkRate("anchor", clock.Rate((double)state.iterations() * gRayCount));
}

void BM_RaycastNonAllocFromCSharp(benchmark::State& state)
{
    if (!gAvailable)
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("Physics2DBench", "", "Physics2DTestScripts.dll");
    MonoMethod* method = klass != nullptr ? scripting_class_get_method_from_name(klass, "RaycastNonAllocLoop", 2).method : nullptr;
    if (method == nullptr)
    {
        state.SkipWithError("Physics2DBench not found");
        return;
    }
    float length = kRayLength;
    void* arguments[2] = {gManagedRays, &length};
    BenchmarkWallClock clock;
    int hits = 0;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
        if (exception != nullptr || result == nullptr)
        {
            state.SkipWithError("the loop threw");
            return;
        }
        hits = *static_cast<int*>(mono_object_unbox(result));
    }
    gManagedHits = hits;
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * gRayCount);
    RecordBenchmarkRate("csharp", clock.Rate((double)state.iterations() * gRayCount));
    // Time of the C# calls over the anchor's: the anchor's rate over this one's.
    ReportBenchmarkRatio(state, "time_vs_b2World_RayCast", "anchor", "csharp");
    if (gAnchorHits >= 0 && gAnchorHits != gManagedHits)
        state.SkipWithError("the two counted different hits");
}
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gRayCount = static_cast<int>(SmokeSize(10000, 100));
    gAvailable = Start();
    benchmark::RegisterBenchmark("BM_Box2DRayCastClosest", BM_Box2DRayCastClosest)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_RaycastNonAllocFromCSharp", BM_RaycastNonAllocFromCSharp)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    if (gPin != 0)
        mono_gchandle_free(gPin);
    benchmark::Shutdown();
    return 0;
}
