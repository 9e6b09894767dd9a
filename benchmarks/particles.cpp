// The particle step against a plain structure-of-arrays loop of the same arithmetic, in the same
// run: one system of 100,000 live particles (emission, the initial module's start values, gravity,
// integration and removal of the expired) stepped by one frame, and 200 systems of 500 stepped
// through the manager's jobs against the plain loop over the same particles on one thread.
#include "BenchmarkSmoke.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Random/Rand.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
const float kLifetime = 2.0f;
const float kStep = 0.02f;
// The clock override keeps this object's address, so it must live at namespace scope until main's
// closing callback clears the override.
ParticleClock gClock{kStep, 0.0, 0.02f};

void StartEngine()
{
    CreateJobSystem("Particle Benchmark", "Worker Thread", 4);
    StartObjectModel({});
    SetParticleClockOverride(&gClock);
}

// A system holding about `live` particles in its steady state: births and deaths balance.
ParticleSystem& MakeSystem(int live)
{
    // The system belongs to the game object made here. The caller gets only a reference and has to
    // destroy that object after timing, as both engine benchmarks do.
    GameObject& go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& s = *static_cast<ParticleSystem*>(go.QueryComponentImplementation(kClassIDParticleSystem));
    // The settings change while the system is stopped and empty, so no particle born under the old
    // ones is counted; Play comes after the last of them.
    s.Stop();
    s.Clear();
    s.GetParameters().autoRandomSeed = false;
    s.GetParameters().randomSeed = 11;
    // The plain loop spawns at the origin with one fixed velocity and has no shape work to set
    // against this module.
    s.GetShapeModule().enabled = false;
    s.GetInitialModule().startLifetime.SetConstant(kLifetime);
    s.GetInitialModule().gravityModifier = 1.0f;
    // Twice the target leaves headroom, so the cap does not hold back births in the steady state.
    s.GetInitialModule().maxNumParticles = live * 2;
    // Births per second that balance deaths: 100,000 / 2 s is 50,000 a second, or 1,000 in each
    // 0.02 s step.
    s.GetEmissionModule().rate.SetConstant(float(live) / kLifetime);
    s.Play();
    // Into the steady state.
    const int warm = int(kLifetime / kStep) + 2;
    for (int i = 0; i < warm; ++i)
        s.Update(kStep, false, false);
    return s;
}

// The anchor: the same per-step arithmetic over plain arrays (spawn with five generator draws per
// particle, gravity, integration, removal by moving the last particle into the hole).
struct PlainParticles
{
    // Parallel arrays: index i is the same particle in all eleven, so they must grow, shrink and
    // move entries together. Age is a percentage of the lifetime, and inv is one over the lifetime
    // in seconds.
    std::vector<float> px, py, pz, vx, vy, vz, age, inv, size;
    std::vector<uint32_t> seed, color;
    Rand random{11};
    // The fraction of a birth left over from earlier steps, always below one after a step.
    float carry = 0.0f;
    float rate = 0.0f;

    void Spawn(int n)
    {
        for (int k = 0; k < n; ++k)
        {
            // These four results are dropped, but each draw still advances the generator. The
            // fifth becomes the particle's seed.
            random.Get();
            random.Get();
            random.Get();
            random.Get();
            px.push_back(0.0f);
            py.push_back(0.0f);
            pz.push_back(0.0f);
            vx.push_back(0.0f);
            vy.push_back(0.0f);
            vz.push_back(5.0f);
            age.push_back(0.0f);
            inv.push_back(1.0f / kLifetime);
            size.push_back(1.0f);
            seed.push_back(random.Get());
            color.push_back(0xFFFFFFFFu);
        }
    }
    void Step(float dt)
    {
        const size_t count = px.size();
        // Velocity changes before position, so each particle moves with this step's gravity
        // already applied.
        const float g = -9.81f * dt;
        for (size_t i = 0; i < count; ++i)
            vy[i] += g;
        for (size_t i = 0; i < count; ++i)
        {
            // With a 2 s lifetime, a 0.02 s step adds 100 * 0.02 * 0.5 = 1 percent.
            age[i] += 100.0f * dt * inv[i];
            px[i] += vx[i] * dt;
            py[i] += vy[i] * dt;
            pz[i] += vz[i] * dt;
        }
        size_t live = count;
        for (size_t i = 0; i < live;)
        {
            if (age[i] > 100.0f)
            {
                // The index stays put after a move, because the particle brought in from the end
                // has not been tested yet. With three particles and the first expired, slot 0
                // takes particle 2 and is tested again. If the last one expires, it is copied onto
                // itself and the loop ends.
                --live;
                px[i] = px[live], py[i] = py[live], pz[i] = pz[live];
                vx[i] = vx[live], vy[i] = vy[live], vz[i] = vz[live];
                age[i] = age[live], inv[i] = inv[live], size[i] = size[live];
                seed[i] = seed[live], color[i] = color[live];
            }
            else
            {
                ++i;
            }
        }
        for (auto* v : {&px, &py, &pz, &vx, &vy, &vz, &age, &inv, &size})
            v->resize(live);
        seed.resize(live);
        color.resize(live);
        random.GetFloat();
        // Whole births are taken out and the rest is kept: at 25 a second a step earns 0.5, giving
        // no birth, then one.
        carry += rate * dt;
        const int n = int(carry);
        carry -= float(n);
        // Spawning comes last, so newborn particles keep age zero until the next step.
        Spawn(n);
    }
};

PlainParticles MakePlain(int live)
{
    PlainParticles p;
    p.rate = float(live) / kLifetime;
    for (auto* v : {&p.px, &p.py, &p.pz, &p.vx, &p.vy, &p.vz, &p.age, &p.inv, &p.size})
        v->reserve(size_t(live) * 2);
    // 100 + 2 steps. The first batch is born at the end of step 1, reaches exactly 100 percent in
    // step 101, which the strict test keeps, and leaves in step 102, so timing starts with births
    // and deaths balanced.
    const int warm = int(kLifetime / kStep) + 2;
    for (int i = 0; i < warm; ++i)
        p.Step(kStep);
    return p;
}

int BigCount() { return int(SmokeSize(100000, 100)); }
int SystemCount() { return int(SmokeSize(200, 20)); }
const int kSmallSystem = 500;

void BM_PlainLoop_100k(benchmark::State& state)
{
    PlainParticles p = MakePlain(BigCount());
    for (auto _ : state)
        p.Step(kStep);
    state.SetItemsProcessed(state.iterations() * int64_t(p.px.size()));
}

void BM_ParticleSystem_100k(benchmark::State& state)
{
    ParticleSystem& s = MakeSystem(BigCount());
    for (auto _ : state)
        s.Update(kStep, false, false);
    state.SetItemsProcessed(state.iterations() * s.GetParticleCount());
    DestroyObjectHighLevel(s.GetGameObjectPtr());
}

void BM_PlainLoop_200x500_OneThread(benchmark::State& state)
{
    std::vector<PlainParticles> all;
    for (int i = 0; i < SystemCount(); ++i)
        all.push_back(MakePlain(kSmallSystem));
    for (auto _ : state)
        for (PlainParticles& p : all)
            p.Step(kStep);
    // Both 200-system benchmarks count the nominal 500 per system, so their item rates share one
    // basis.
    state.SetItemsProcessed(state.iterations() * SystemCount() * kSmallSystem);
}

void BM_Manager_200x500_Jobs(benchmark::State& state)
{
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < SystemCount(); ++i)
        systems.push_back(&MakeSystem(kSmallSystem));
    for (auto _ : state)
    {
        // No time step is passed here, unlike the direct Update call; gClock, installed at
        // start-up, carries kStep.
        ParticleSystemManager::UpdateAll();
        ParticleSystemManager::EndUpdate();
    }
    state.SetItemsProcessed(state.iterations() * SystemCount() * kSmallSystem);
    for (ParticleSystem* s : systems)
        DestroyObjectHighLevel(s->GetGameObjectPtr());
}

BENCHMARK(BM_PlainLoop_100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParticleSystem_100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainLoop_200x500_OneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Wall time matters here: the main thread's CPU time would leave out work done on the worker
// threads.
BENCHMARK(BM_Manager_200x500_Jobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the engine's times over the anchors' after the table.
void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    // The keys must match the registered function names. The tests on the divisors below avoid
    // dividing by zero when a benchmark has no time.
    const double big = times["BM_ParticleSystem_100k"], plain = times["BM_PlainLoop_100k"];
    if (plain > 0)
        std::printf("ParticleSystem step of 100k / plain SoA loop: %.3fx\n", big / plain);
    // This ratio is the other way up from the first: 8,000 us serial against 2,000 us with jobs
    // prints 4.00x, so higher is better for the engine.
    const double jobs = times["BM_Manager_200x500_Jobs"], serial = times["BM_PlainLoop_200x500_OneThread"];
    if (jobs > 0)
        std::printf("200 systems of 500: plain loop on one thread / manager's jobs: %.2fx speed-up (%u threads)\n",
                    serial / jobs, GetJobQueueThreadCount());
}
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartEngine();
            return true;
        },
        PrintRatios, [] { SetParticleClockOverride(nullptr); });
}
