// Particle collisions and copies against plain anchors in the same run: one step of 100,000
// particles falling and bouncing on a collision plane (gravity, integration, the plane test and the
// reflection) against a plain structure-of-arrays loop of the same arithmetic; GetParticles and
// SetParticles of 10,000 particles against a memcpy of the same 1.2 MB.
#include "BenchmarkSmoke.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Random/Rand.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Both sides advance by this step, and the engine's clock is built from it too.
const float kStep = 0.02f;
const float kGravity = -9.81f;
// The engine is given this object's address, so it has static lifetime, and main clears the
// override when the run ends.
ParticleClock gClock{kStep, 0.0, 0.02f};

// Runs once, from main's setup callback, before any system is made.
void StartEngine()
{
    CreateJobSystem("Particle Collision Benchmark", "Worker Thread", 4);
    StartObjectModel({});
    SetParticleClockOverride(&gClock);
}

// The counts go through SmokeSize, so the 100k and 10k in the benchmark names hold only when it
// returns its first argument.
int CollidingCount() { return int(SmokeSize(100000, 100)); }
int CopiedCount() { return int(SmokeSize(10000, 100)); }

// Particles between 0.2 and 2 above the floor y = 0, moving sideways and down, living long.
std::vector<Particle> StartRecords(int n)
{
    std::vector<Particle> records(static_cast<size_t>(n));
    // The fixed seed gives the same records on each call with the same n, so the engine and the
    // anchor start from identical particles.
    Rand random(5);
    for (Particle& r : records)
    {
        // Clears the fields that are not set below, so no record carries stray values into the
        // system.
        std::memset(static_cast<void*>(&r), 0, sizeof(r));
        r.position = Vector3f(random.GetFloat() * 10.0f, 0.2f + random.GetFloat() * 1.8f, random.GetFloat() * 10.0f);
        r.velocity = Vector3f(random.GetFloat() - 0.5f, -random.GetFloat() * 3.0f, random.GetFloat() - 0.5f);
        // Size 0.2 means radius 0.1 in the anchor, so even the lowest start at 0.2 is clear of the
        // floor.
        r.size = Vector3f(0.2f, 0.2f, 0.2f);
        r.color = 0xFFFFFFFFu;
        // A million seconds is 50 million steps of 0.02, so no particle expires during a run and
        // the amount of work stays level.
        r.startLifetime = r.remainingLifetime = 1.0e6f;
        r.randomSeed = uint32_t(random.Get());
    }
    return records;
}

// A system with the records and a plane collision module (the floor y = 0, bounce 1).
ParticleSystem& MakeCollidingSystem(const std::vector<Particle>& records)
{
    GameObject& floor = CreateGameObject("Floor", "Transform", nullptr);
    GameObject& go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& s = *static_cast<ParticleSystem*>(go.QueryComponentImplementation(kClassIDParticleSystem));
    // Stopped and emptied before the settings change, so nothing from an earlier state mixes with
    // the records.
    s.Stop();
    s.Clear();
    s.GetParameters().autoRandomSeed = false;
    s.GetParameters().randomSeed = 11;
    // With emission off, the records passed in are the only particles.
    s.GetEmissionModule().enabled = false;
    // Full gravity, to match kGravity in the plain loop.
    s.GetInitialModule().gravityModifier = 1.0f;
    // The cap equals the record count, so all of them fit.
    s.GetInitialModule().maxNumParticles = int(records.size());
    CollisionModule& collision = s.GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionPlanes;
    collision.planes[0] = PPtr<Transform>(floor.QueryComponentTransform());
    s.Play();
    s.SetParticles(records.data(), int(records.size()));
    return s;
}

// The anchor: gravity, integration, the plane test at the radius and the reflection (bounce 1,
// dampen 0) over plain arrays.
struct PlainColliding
{
    // Parallel arrays: index i is the same particle in all seven.
    std::vector<float> px, py, pz, vx, vy, vz, radius;

    explicit PlainColliding(const std::vector<Particle>& records)
    {
        for (const Particle& r : records)
        {
            px.push_back(r.position.x), py.push_back(r.position.y), pz.push_back(r.position.z);
            vx.push_back(r.velocity.x), vy.push_back(r.velocity.y), vz.push_back(r.velocity.z);
            radius.push_back(r.size.x * 0.5f);
        }
    }
    // Velocity is updated before position, so the move uses the new speed. From y = 1.1 and vy =
    // -1.5, vy becomes -1.6962 and y becomes about 1.0661.
    void Step(float dt)
    {
        const size_t n = px.size();
        const float g = kGravity * dt;
        for (size_t i = 0; i < n; ++i)
        {
            vy[i] += g;
            px[i] += vx[i] * dt;
            py[i] += vy[i] * dt;
            pz[i] += vz[i] * dt;
        }
        // The floor plane (0, 1, 0), d = 0: a particle within its radius moving in bounces back.
        for (size_t i = 0; i < n; ++i)
        {
            // With normal (0, 1, 0) and d = 0, the distance to the plane is simply y.
            const float e = py[i];
            // Skips particles above contact and those not moving down. The second test keeps a
            // particle that has already bounced but is still within its radius from being turned
            // back into the floor, and it keeps vy away from zero for the division below.
            if (e > radius[i] || !(vy[i] <= -1.1920929e-7f))
                continue;
            // Goes back along the path to the moment of contact, then mirrors the overshoot. With
            // y = 0.07, radius 0.1 and vy = -2: t = -0.015, hit = 0.1, the new y is 0.13 and vy
            // becomes 2.
            const float t = -(e - radius[i]) / vy[i];
            const float hit = py[i] + vy[i] * t;
            py[i] = hit - (py[i] - hit);
            vy[i] = -vy[i];
        }
    }
};

void BM_PlainLoop_PlaneCollisions_100k(benchmark::State& state)
{
    // Built outside the timed loop; the state carries over from one iteration to the next, as it
    // does in the engine's benchmark.
    PlainColliding p(StartRecords(CollidingCount()));
    for (auto _ : state)
        p.Step(kStep);
    benchmark::DoNotOptimize(p.py.data());
    state.SetItemsProcessed(state.iterations() * int64_t(p.px.size()));
}

void BM_ParticleSystem_PlaneCollisions_100k(benchmark::State& state)
{
    ParticleSystem& s = MakeCollidingSystem(StartRecords(CollidingCount()));
    for (auto _ : state)
        s.Update(kStep, false, false);
    // Shown in the table so that a change in the particle count, which would spoil the comparison,
    // can be seen.
    state.counters["particles"] = double(s.GetParticleCount());
    state.SetItemsProcessed(state.iterations() * s.GetParticleCount());
    // Removes the system, so a repeated call starts without the previous one.
    DestroyObjectHighLevel(&s.GetGameObject());
}

void BM_Memcpy_10k_Records(benchmark::State& state)
{
    const size_t bytes = size_t(CopiedCount()) * sizeof(Particle);
    // Both buffers are written here, so first-touch page costs fall outside the timed loop.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

void BM_GetParticles_10k(benchmark::State& state)
{
    const std::vector<Particle> records = StartRecords(CopiedCount());
    ParticleSystem& s = MakeCollidingSystem(records);
    std::vector<Particle> out(records.size());
    for (auto _ : state)
    {
        // The result and the memory barrier keep the compiler from treating the copy as unused
        // work.
        benchmark::DoNotOptimize(s.GetParticles(out.data(), int(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(out.size() * sizeof(Particle)));
    DestroyObjectHighLevel(&s.GetGameObject());
}

void BM_SetParticles_10k(benchmark::State& state)
{
    const std::vector<Particle> records = StartRecords(CopiedCount());
    ParticleSystem& s = MakeCollidingSystem(records);
    for (auto _ : state)
    {
        // The same records go in each time, so iterations do equal work.
        s.SetParticles(records.data(), int(records.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(records.size() * sizeof(Particle)));
    DestroyObjectHighLevel(&s.GetGameObject());
}

// Wall time is used because the engine has worker threads, whose work the main thread's CPU time
// would miss.
BENCHMARK(BM_PlainLoop_PlaneCollisions_100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParticleSystem_PlaneCollisions_100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Memcpy_10k_Records)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetParticles_10k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SetParticles_10k)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the engine's times over the anchors' after the table.
void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    // These keys must match the registered names exactly. The tests for a positive anchor time
    // avoid dividing by zero when an anchor was not run.
    const double plain = times["BM_PlainLoop_PlaneCollisions_100k"], engine = times["BM_ParticleSystem_PlaneCollisions_100k"];
    if (plain > 0)
        std::printf("Plane collisions of 100k, ParticleSystem step / plain SoA loop: %.3fx\n", engine / plain);
    const double copy = times["BM_Memcpy_10k_Records"];
    if (copy > 0)
    {
        std::printf("GetParticles of 10k / memcpy of the same bytes: %.3fx\n", times["BM_GetParticles_10k"] / copy);
        std::printf("SetParticles of 10k / memcpy of the same bytes: %.3fx\n", times["BM_SetParticles_10k"] / copy);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    // Three callbacks: engine start, the ratio printout and the teardown that withdraws the
    // pointer to gClock.
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartEngine();
            return true;
        },
        PrintRatios, [] { SetParticleClockOverride(nullptr); });
}
