#pragma once
// The systems being updated, and the frame functions the player loop calls: UpdateAll prepares
// every system on the main thread and simulates each as one job; EndUpdate (or an earlier SyncJobs)
// waits for the jobs and publishes their results on the main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Random/Rand.h"

#include <atomic>
#include <cstdint>

class BaseRenderer;
class Camera;
class Matrix4x4f;
class ParticleSystem;

// The clock the particle update reads (the time manager's, unless a test installs its own).
struct ParticleClock
{
    float deltaTime;
    double currentTime;
    float fixedDeltaTime;
    // The time since the level was loaded: the wind zones' pulse phase.
    double timeSinceLevelLoad = 0.0;
};
ParticleClock GetParticleClock();
void SetParticleClockOverride(const ParticleClock* clock);

// The systems of one frame's jobs, cut into one run of consecutive systems per thread that steps
// them. A thread takes the systems of its own run first (the same run every frame, while the list
// stays the same), so a system's particles are written by the same processor frame after frame and
// stay in its cache; a thread whose run is used up takes systems from the far end of the others.
struct ParticleJobRuns
{
    enum { kMaxRuns = 16 };
    struct alignas(64) Run
    {
        // The systems not taken yet: [front, back) in the low and high 32 bits.
        std::atomic<uint64_t> range{0};
    };

    dynamic_array<ParticleSystem*> systems;
    Run runs[kMaxRuns];
    int runCount = 0;

    ParticleJobRuns() : systems(kMemParticles) {}
    // Cuts systems into count runs (1..kMaxRuns); called only while no job of these runs is left.
    void Prepare(int count);
    // Steps systems until none is left; the job function, with the runs as its data.
    static void Job(void* runs);
};

// The systems' transforms brought up to date by several threads, a few systems at a time.
struct ParticleTransformPass
{
    enum : uint32_t { kBatch = 8 };
    ParticleSystem** systems;
    uint32_t count;
    std::atomic<uint32_t> next{0};
    static void Job(void* pass);
};
// Below this many systems the transforms are read on the main thread alone.
const size_t kParallelTransformMinimum = 32;

class ParticleSystemManager
{
public:
    ParticleSystemManager();
    ~ParticleSystemManager();

    static void UpdateAll();
    static void EndUpdate();
    static void OnScenesUnloading();
    static void OnBeforeRender(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& matrix);

    void SyncJobs(bool includeGraphicsFence);
    void DistributeRaycastBudget(int totalBudget);

    dynamic_array<ParticleSystem*> systems;
    JobFence collisionJobFence;
    JobFence updateJobFence;
    ParticleJobRuns collisionRuns;
    ParticleJobRuns updateRuns;
    uint32_t graphicsFence;
    bool jobsPending;
    Rand random;
    // The delta time of the frame whose jobs are pending.
    float frameDeltaTime;
    // The world collisions' rays per frame shared by the systems at medium and low quality: the
    // current quality level's particleRaycastBudget (the default level's without quality
    // settings), or this value when it is 0 or more (tests).
    int raycastBudgetOverride;
};

ParticleSystemManager* GetParticleSystemManagerPtr();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
// Waits for the running particle jobs and publishes their results (the scripting bindings call
// this with the graphics fence first); nothing without a manager.
void SyncParticleJobs(bool includeGraphicsFence = true);
// How the manager waits for the graphics device's CPU fence the renderers left (none until the
// particle renderer installs one).
void SetParticleGraphicsFenceWait(void (*wait)(uint32_t fence));
class Mutex;
// Held around the particle jobs' calls into the 2D physics module's queries (collisions and
// triggers): several jobs run at once and take turns there. The 3D world's batches only read the
// scene and need no lock.
Mutex& GetParticlePhysicsQueryLock();
