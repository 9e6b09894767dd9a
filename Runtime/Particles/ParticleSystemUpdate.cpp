// The per-frame update: the manager's two hooks, its jobs and their completion, and one system's
// simulation step divided into sub-steps that run the module pipeline.
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Input/TimeManager.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/QualitySettings.h"
#include "Rendering/Culling/BaseRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <xmmintrin.h>
#include <ctime>

namespace
{
// Null until CreateParticleSystemManager runs. While it is null, UpdateAll, EndUpdate and
// SyncParticleJobs do nothing and AddToManager leaves a system unregistered.
ParticleSystemManager* gParticleSystemManager = nullptr;
const ParticleClock* gClockOverride = nullptr;
void (*gGraphicsFenceWait)(uint32_t) = nullptr;
}  // namespace

// The override wins over the time manager. With neither present the delta is 0, which makes
// UpdateAll return at once, while the fixed step stays at 0.02 so that fixed-step updates still
// have a usable length.
ParticleClock GetParticleClock()
{
    if (gClockOverride != nullptr)
        return *gClockOverride;
    ParticleClock clock = {0.0f, 0.0, 0.02f};
    if (TimeManager* time = GetTimeManagerPtr())
    {
        clock.deltaTime = time->GetDeltaTime();
        clock.currentTime = time->GetCurTime();
        clock.fixedDeltaTime = time->GetFixedDeltaTime();
        clock.timeSinceLevelLoad = time->GetTimeSinceLevelLoad();
    }
    return clock;
}

// The pointer is kept, not the clock: the caller's object must outlive its use here, and changes
// to it show at the next GetParticleClock. Null goes back to the time manager.
void SetParticleClockOverride(const ParticleClock* clock) { gClockOverride = clock; }
// Without a wait function a pending graphics fence is simply cleared, with no waiting.
void SetParticleGraphicsFenceWait(void (*wait)(uint32_t)) { gGraphicsFenceWait = wait; }

ParticleSystemManager* GetParticleSystemManagerPtr() { return gParticleSystemManager; }

void CreateParticleSystemManager()
{
    if (gParticleSystemManager == nullptr)
        gParticleSystemManager = QORVA_NEW(ParticleSystemManager, kMemParticles)();
}

void DestroyParticleSystemManager()
{
    if (gParticleSystemManager == nullptr)
        return;
    // The jobs hold plain pointers to systems and to the manager's run lists, so they must be over
    // before the manager is freed.
    gParticleSystemManager->SyncJobs(true);
    QORVA_DELETE(gParticleSystemManager, kMemParticles);
    gParticleSystemManager = nullptr;
}

void SyncParticleJobs(bool includeGraphicsFence)
{
    if (gParticleSystemManager != nullptr)
        gParticleSystemManager->SyncJobs(includeGraphicsFence);
}

ParticleSystemManager::ParticleSystemManager()
    : systems(kMemDynamicArray), graphicsFence(0), jobsPending(false), random(0), frameDeltaTime(0.0f),
      raycastBudgetOverride(-1)
{
    systems.reserve(32);
    random.SetSeed(uint32_t(std::time(nullptr)));
    GlobalCallbacks::Get().rendererTypeCullingCallbacks[kRendererParticleSystem].Register(&ParticleSystemManager::OnBeforeRender);
}

ParticleSystemManager::~ParticleSystemManager()
{
    // Undoes the registration of the constructor, so the culling callback no longer reaches this
    // manager.
    GlobalCallbacks::Get().rendererTypeCullingCallbacks[kRendererParticleSystem].Unregister(&ParticleSystemManager::OnBeforeRender);
    // The systems outlive the manager. An index of -1 marks them as unregistered, so a later
    // AddToManager can put them into a new one.
    for (ParticleSystem* system : systems)
        system->SetManagerIndex(-1);
}

// Waits for both job groups, then finishes each system on the calling thread. The graphics fence
// is separate: a caller that passes false leaves it pending for a later call.
void ParticleSystemManager::SyncJobs(bool includeGraphicsFence)
{
    if (jobsPending)
    {
        SyncFence(updateJobFence);
        SyncFence(collisionJobFence);
        // Lowered before any system is finished: a script that syncs from within a message then
        // finds nothing pending and does not finish the systems a second time.
        jobsPending = false;
        // Jobs are only scheduled by frames of non-zero delta, and are finished whatever the delta
        // of the frame that completes them. The collision and trigger messages run scripts, which
        // may destroy, stop or add systems: the frame's systems are held by instance id and each
        // is looked up again before it is finished.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.reserve(systems.size());
        for (ParticleSystem* system : systems)
            ids.push_back(system->GetInstanceID());
        for (int32_t id : ids)
        {
            Object* object = Object::IDToPointer(id);
            if (object != nullptr && object->IsDerivedFrom(kClassIDParticleSystem))
                static_cast<ParticleSystem*>(object)->FinishUpdate();
        }
    }
    if (includeGraphicsFence && graphicsFence != 0)
    {
        if (gGraphicsFenceWait != nullptr)
            gGraphicsFenceWait(graphicsFence);
        graphicsFence = 0;
    }
}

// Gives each system the number of raycasts its world collision may use this frame. Quality 0 or
// below gets one per particle outside the budget; the other eligible systems share the budget in
// two passes, an equal share first and the leftovers after.
void ParticleSystemManager::DistributeRaycastBudget(int totalBudget)
{
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (ParticleSystem* system : systems)
    {
        CollisionModule& collision = system->GetCollisionModule();
        if (collision.quality != system->CachedCollisionQuality())
        {
            // Quality 2 takes its turn once in five frames: the countdown runs 4, 3, 2, 1, 0, the
            // system is eligible at 0, and the countdown is set to 4 again. Other qualities have
            // interval 0 and are eligible each frame. A change of quality restarts the countdown.
            system->RaycastInterval() = collision.quality == 2 ? 4 : 0;
            system->CachedCollisionQuality() = collision.quality;
            system->RaycastCountdown() = system->RaycastInterval();
        }
        // Last frame's grant must not carry over: a system that is not eligible now steps with no
        // raycasts.
        system->RaycastBudget() = 0;
        GameObject* go = system->GetGameObjectPtr();
        if (collision.enabled && collision.type == kCollisionWorld && system->RaycastCountdown() == 0 && go != nullptr && go->IsActive())
        {
            if (collision.quality <= 0)
                system->RaycastBudget() = system->GetParticleCount();
            else
                sharing.push_back(system);
        }
        if (system->RaycastCountdown() == 0)
            system->RaycastCountdown() = system->RaycastInterval();
        else
            --system->RaycastCountdown();
    }
    if (sharing.empty())
        return;
    int total = totalBudget;
    // The division is reached only with at least one sharing system. With a budget of 100 and
    // systems of 10, 50 and 80 particles the share is 33, the grants are 10, 33 and 33, and 24 are
    // left.
    const int share = total / int(sharing.size());
    for (ParticleSystem* system : sharing)
    {
        const int got = std::min(system->GetParticleCount(), share);
        system->RaycastBudget() = got;
        total = std::max(total - got, 0);
    }
    // The leftovers go in list order to the systems that still want more. In the same example the
    // second system takes 17 and the third the remaining 7, ending at 10, 50 and 40.
    for (ParticleSystem* system : sharing)
    {
        const int more = std::min(system->GetParticleCount() - system->RaycastBudget(), total);
        system->RaycastBudget() += more;
        total -= more;
    }
}

namespace
{
// The index of the calling thread among those that have stepped systems, given on its first run.
int ThreadRunSlot()
{
    // The slot stays with its thread for the thread's life, so over the frames a thread begins at
    // the same run as long as the number of runs is unchanged.
    static std::atomic<int> next{0};
    static thread_local int slot = -1;
    if (slot < 0)
        slot = next.fetch_add(1, std::memory_order_relaxed);
    return slot;
}

// Takes one system of the run, from its front or its back; null once the run is used up.
ParticleSystem* TakeFromRun(ParticleJobRuns& r, int run, bool fromBack)
{
    // One 64-bit word holds the half-open range of indices left in the run, front in the low half
    // and back in the high half, so that both ends are compared and changed in one atomic
    // operation.
    std::atomic<uint64_t>& range = r.runs[run].range;
    uint64_t value = range.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint32_t front = uint32_t(value), back = uint32_t(value >> 32);
        if (front >= back)
            return nullptr;
        // From the range 2 to 5, a take from the front returns system 2 and leaves 3 to 5; a take
        // from the back returns system 4 and leaves 2 to 4.
        const uint64_t next = fromBack ? (uint64_t(back - 1) << 32 | front) : (uint64_t(back) << 32 | (front + 1));
        // A failed exchange puts the current range into value, so the loop tries again with fresh
        // ends and checks again for an empty run. A system is handed out to exactly one thread.
        if (range.compare_exchange_weak(value, next, std::memory_order_relaxed))
            return r.systems[fromBack ? back - 1 : front];
    }
}

// Makes no more runs than there are systems, so none starts empty. With no systems it returns
// before Prepare and the fence is left as it was.
void ScheduleRuns(ParticleJobRuns& r, JobFence& fence, int threads, int priority)
{
    const int count = int(r.systems.size());
    if (count == 0)
        return;
    const int runs = std::min(std::min(threads, count), int(ParticleJobRuns::kMaxRuns));
    r.Prepare(runs);
    JobArrayEntry entries[ParticleJobRuns::kMaxRuns];
    for (int i = 0; i < runs; ++i)
        entries[i] = {&ParticleJobRuns::Job, &r};
    ScheduleJobArrayIntoFence(fence, entries, runs, priority);
}
}  // namespace

void ParticleTransformPass::Job(void* data)
{
    ParticleTransformPass& pass = *static_cast<ParticleTransformPass*>(data);
    for (;;)
    {
        // Each job claims the next batch by moving the shared counter. The counter may pass the
        // count, since jobs that come late still add to it; the test below then ends them, and a
        // last partial batch is cut at the count.
        const uint32_t first = pass.next.fetch_add(kBatch, std::memory_order_relaxed);
        if (first >= pass.count)
            return;
        const uint32_t end = std::min(first + kBatch, pass.count);
        for (uint32_t i = first; i < end; ++i)
            pass.systems[i]->PreUpdateTransform();
    }
}

void ParticleJobRuns::Prepare(int count)
{
    runCount = count;
    const uint32_t total = uint32_t(systems.size());
    for (int i = 0; i < count; ++i)
    {
        // Neighbouring runs share their border, so the ranges cover the list without gap or
        // overlap: 10 systems in 3 runs give 0 to 3, 3 to 6 and 6 to 10. The product is taken in
        // 64 bits so that it cannot overflow.
        const uint32_t front = uint32_t(uint64_t(total) * uint32_t(i) / uint32_t(count));
        const uint32_t back = uint32_t(uint64_t(total) * uint32_t(i + 1) / uint32_t(count));
        runs[i].range.store(uint64_t(back) << 32 | front, std::memory_order_relaxed);
    }
}

void ParticleJobRuns::Job(void* data)
{
    ParticleJobRuns& r = *static_cast<ParticleJobRuns*>(data);
    // runCount is at least 1 here, because ScheduleRuns schedules nothing for an empty list.
    const int own = ThreadRunSlot() % r.runCount;
    while (ParticleSystem* system = TakeFromRun(r, own, false))
        ParticleSystem::UpdateJob(system);
    // With its own run used up, the thread helps the others from their backs while their owners
    // work from the front, so the two compete for the same system only near the end of a run.
    for (int k = 1; k < r.runCount; ++k)
        while (ParticleSystem* system = TakeFromRun(r, (own + k) % r.runCount, true))
            ParticleSystem::UpdateJob(system);
}

// The frame's first hook: drops inactive systems, prepares the rest, shares out the raycasts and
// schedules the steps. It returns with the collision and trigger group done and the other group
// possibly still running; SyncJobs completes both later.
void ParticleSystemManager::UpdateAll()
{
    ParticleSystemManager* m = gParticleSystemManager;
    if (m == nullptr)
        return;
    const float dt = GetParticleClock().deltaTime;
    // A frame without time schedules nothing. This stands before ExpectWork, so no return can
    // leave the workers told to expect work without the matching EndExpectingWork.
    if (dt == 0.0f)
        return;
    // The workers are woken before the main-thread pass and kept looking through it: they are
    // awake (not asleep on the queue's semaphore) when the runs are scheduled.
    const bool expecting = m->systems.size() > 1 && JobSystemExists();
    if (expecting)
        GetJobQueue().ExpectWork(unsigned(m->systems.size()));
    if (m->graphicsFence != 0)
    {
        if (gGraphicsFenceWait != nullptr)
            gGraphicsFenceWait(m->graphicsFence);
        m->graphicsFence = 0;
    }
    // The inactive systems leave first (the slot then holds the system moved there: it is looked
    // at again), which keeps the visiting order of one pass that removes as it goes.
    for (size_t i = 0; i < m->systems.size();)
    {
        ParticleSystem* system = m->systems[i];
        GameObject* go = system->GetGameObjectPtr();
        if (go != nullptr && go->IsActive())
            ++i;
        else
            system->RemoveFromManager();
    }
    // The transforms of many systems are read on the job threads too (the main thread takes its
    // share and waits), unless a system's sub-emitters read other systems' states while they are
    // brought up to date one by one.
    bool parallelTransforms = expecting && m->systems.size() >= kParallelTransformMinimum;
    // One system that reads others is enough to put the whole frame on the serial path, and the
    // loop stops at the first it finds.
    for (size_t i = 0; parallelTransforms && i < m->systems.size(); ++i)
        parallelTransforms = !m->systems[i]->PreUpdateReadsOtherSystems();
    if (parallelTransforms)
    {
        // The part of the transform work that has to be done before the job threads read the
        // transforms; it runs for all systems before the first job is scheduled.
        for (ParticleSystem* system : m->systems)
            system->PrepareTransformForJob();
        // The pass lives on this stack frame and the jobs point to it, so the fence below must be
        // waited for before the block is left.
        ParticleTransformPass pass{m->systems.data(), uint32_t(m->systems.size())};
        const int jobs = std::min(int(GetJobQueueThreadCount()) + 1, int(ParticleJobRuns::kMaxRuns));
        JobArrayEntry entries[ParticleJobRuns::kMaxRuns];
        for (int i = 0; i < jobs; ++i)
            entries[i] = {&ParticleTransformPass::Job, &pass};
        JobFence fence;
        ScheduleJobArrayIntoFence(fence, entries, jobs, kHighJobPriority);
        SyncFence(fence);
        // Only the transform half runs on the jobs. The module half stays on this thread and comes
        // after all the transforms, as it uses the matrices they set.
        for (ParticleSystem* system : m->systems)
            system->PreUpdateModules(dt, false);
    }
    else
        for (ParticleSystem* system : m->systems)
            system->PreUpdate(dt, false);
    m->jobsPending = true;
    m->frameDeltaTime = dt;
    // A negative override means none is set. The quality settings then give the budget, or the
    // default setting when there are no quality settings.
    int budget = m->raycastBudgetOverride;
    if (budget < 0)
        budget = GetQualitySettingsPtr() != nullptr ? GetQualitySettingsPtr()->GetParticleRaycastBudget() : QualitySetting().particleRaycastBudget;
    m->DistributeRaycastBudget(budget);

    // The two lists are reused from frame to frame, so no job may still be taking systems from
    // them when they are emptied and refilled.
    SyncFence(m->collisionJobFence);
    SyncFence(m->updateJobFence);
    m->collisionRuns.systems.resize_uninitialized(0);
    m->updateRuns.systems.resize_uninitialized(0);
    for (ParticleSystem* system : m->systems)
    {
        system->SetJobDeltaTime(dt);
        // Systems with collision or triggers go into a group of their own, scheduled at higher
        // priority and waited for at the end of this function.
        if (system->GetCollisionModule().enabled || system->GetTriggerModule().enabled)
            m->collisionRuns.systems.push_back(system);
        else
            m->updateRuns.systems.push_back(system);
    }
    // One run per thread that steps systems: the workers and the thread that waits.
    const int threads = int(GetJobQueueThreadCount()) + 1;
    ScheduleRuns(m->collisionRuns, m->collisionJobFence, threads, kHighJobPriority);
    ScheduleRuns(m->updateRuns, m->updateJobFence, threads, kNormalJobPriority);
    if (expecting)
        GetJobQueue().EndExpectingWork();
    SyncFence(m->collisionJobFence);
}

void ParticleSystemManager::EndUpdate()
{
    ParticleSystemManager* m = gParticleSystemManager;
    if (m == nullptr)
        return;
    // The steps must be finished before the particle counts and emission flags are read below.
    m->SyncJobs(true);
    for (size_t i = 0; i < m->systems.size();)
    {
        ParticleSystem* system = m->systems[i];
        // A stopped system stays listed while it has particles, so that they live out their time.
        // It leaves with the last of them; the slot is then looked at again, as it holds another
        // system.
        if (system->GetParticleCount() == 0 && system->GetState().stopEmitting)
        {
            system->GetState().playing = false;
            system->RemoveFromManager();
        }
        else
        {
            ++i;
        }
    }
}

void ParticleSystemManager::OnScenesUnloading()
{
    UpdateAll();
    EndUpdate();
}

void ParticleSystemManager::OnBeforeRender(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& matrix)
{
    // The renderers read the particles, so the steps must be over first. The graphics fence is
    // left for the next full sync.
    SyncParticleJobs(false);
    PrepareParticleSystemRenderers(renderers, count, camera, matrix);
}

// --- one system ---

void ParticleSystem::AddToManager()
{
    ParticleSystemManager* m = gParticleSystemManager;
    if (m_ManagerIndex >= 0 || m == nullptr)
        return;
    m_ManagerIndex = int(m->systems.size());
    m->systems.push_back(this);
    // The reserve is the estimate, capped at 50000 and at the system's own particle limit, then
    // rounded up to a multiple of 64: an estimate of 100 reserves 128.
    uint64_t estimate = EstimateMaxParticles();
    estimate = std::min<uint64_t>(estimate, 50000);
    // A negative limit from outside data reserves nothing.
    const int64_t limit = m_InitialModule->maxNumParticles > 0 ? m_InitialModule->maxNumParticles : 0;
    estimate = std::min<uint64_t>(estimate, uint64_t(limit));
    m_Particles->Reserve(RoundUpToMultiple(size_t(estimate), 64));
}

// Constant-time removal: the last system moves into the freed slot, so the order of the list
// changes. A loop that removes as it goes must look at the same index again.
void ParticleSystem::RemoveFromManager()
{
    ParticleSystemManager* m = gParticleSystemManager;
    if (m_ManagerIndex < 0 || m == nullptr)
    {
        m_ManagerIndex = -1;
        return;
    }
    const int index = m_ManagerIndex;
    m_ManagerIndex = -1;
    ParticleSystem* last = m->systems.back();
    m->systems[index] = last;
    // When this system is itself the last, its index must stay at the -1 set above.
    if (last != this)
        last->m_ManagerIndex = index;
    m->systems.resize_uninitialized(m->systems.size() - 1);
}

void ParticleSystem::UpdateJob(void* data)
{
    ParticleSystem* system = static_cast<ParticleSystem*>(data);
    system->UpdateStep(system->m_JobDeltaTime, false, false, system->m_RaycastBudget);
}

// The whole update on the calling thread, in the same three stages the manager spreads over a
// frame. Its raycast budget is 0.
void ParticleSystem::Update(float deltaTime, bool fixedTimeStep, bool procedural)
{
    PreUpdate(deltaTime, fixedTimeStep);
    UpdateStep(deltaTime, fixedTimeStep, procedural, 0);
    FinishUpdate();
}

void ParticleSystem::ReportModulesWithoutBehaviour()
{
    // One line per module type and process: an enabled module whose behaviour is not built takes no
    // part in the simulation.
    static bool reported[kParticleModuleCount] = {};
    int index = 0;
    ForEachModule([&index](const char* name, auto& module) {
        typedef typename std::remove_reference<decltype(module)>::type M;
        const bool hasBehaviour = std::is_same<M, InitialModule>::value || std::is_same<M, ShapeModule>::value ||
                                  std::is_same<M, EmissionModule>::value || std::is_same<M, ColorModule>::value ||
                                  std::is_same<M, ColorBySpeedModule>::value || std::is_same<M, SizeModule>::value ||
                                  std::is_same<M, SizeBySpeedModule>::value || std::is_same<M, VelocityModule>::value ||
                                  std::is_same<M, ForceModule>::value || std::is_same<M, RotationModule>::value ||
                                  std::is_same<M, RotationBySpeedModule>::value || std::is_same<M, UVModule>::value ||
                                  std::is_same<M, ClampVelocityModule>::value || std::is_same<M, InheritVelocityModule>::value ||
                                  std::is_same<M, SubModule>::value || std::is_same<M, ExternalForcesModule>::value ||
                                  std::is_same<M, TriggerModule>::value || std::is_same<M, CollisionModule>::value;
        if (!hasBehaviour && module.enabled && !reported[index])
        {
            reported[index] = true;
            WarningString(Format("ParticleSystem: the %s is not built yet and takes no part in the simulation.", name));
        }
        // Advances for modules with behaviour too, so an index stands for the same module type on
        // each call.
        ++index;
    });
}

void ParticleSystem::PreUpdate(float deltaTime, bool fixedTimeStep)
{
    PreUpdateTransform();
    PreUpdateModules(deltaTime, fixedTimeStep);
}

void ParticleSystem::PreUpdateTransform()
{
    // Must be read before the matrix is brought up to date: the emitter velocity comes from the
    // difference of the two positions.
    m_State->previousPosition = m_State->localToWorld.GetPosition();
    UpdateStateTransform();
}

bool ParticleSystem::PreUpdateReadsOtherSystems() const { return m_SubModule->enabled; }

void ParticleSystem::PreUpdateModules(float deltaTime, bool fixedTimeStep)
{
    ReportModulesWithoutBehaviour();
    if (m_ExternalForcesModule->enabled)
        m_ExternalForcesModule->BeginUpdate(*m_State, float(GetParticleClock().timeSinceLevelLoad));
    if (m_CollisionModule->enabled)
        m_CollisionModule->PreparePlanes(*m_State);
    // Takes the matrix of this frame, so the transform half has to come first.
    if (m_ShapeModule.enabled)
        m_ShapeModule.AcquireMeshData(m_State->worldToLocal);
    if (!m_SubModule->enabled)
        return;
    // The children's snapshots and the request buffer live until the frame's results are published.
    const int subEmitters = BuildSubEmitterSnapshots();
    if (m_State->subEmitterCounts[0] != 0)
        m_Particles->SetNumEmitAccumulators(m_State->subEmitterCounts[0]);
    if (subEmitters == 0)
        return;
    const int capacity = EstimateSubEmitterRequests(deltaTime, fixedTimeStep, subEmitters);
    if (capacity <= 0)
        return;
    // Raw memory with a fixed capacity, estimated up front for the whole step. It stays allocated
    // until FinishUpdate has executed the requests; when nothing can be requested the pointer
    // stays null.
    m_State->requests = static_cast<SubEmitterRequest*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, sizeof(SubEmitterRequest) * size_t(capacity), 16));
    m_State->requestCount = 0;
    m_State->requestCapacity = capacity;
}

float ParticleSystem::SampleStartDelay() const
{
    // Drawn from the system's seed, so the same seed gives the same delay each time.
    return m_Parameters->startDelay.Evaluate(0.0f, ParticleRandomFraction(uint32_t(m_Parameters->randomSeed)));
}

// One system's step over deltaTime: sets up the frame's values, chooses a sub-step length, adds
// the scaled delta to pendingTime and lets SimulateSteps use it up. Whatever is shorter than a
// sub-step remains in pendingTime for the next call.
void ParticleSystem::UpdateStep(float deltaTime, bool fixedTimeStep, bool procedural, int raycastBudget)
{
    ParticleSystemState& s = *m_State;
    const ParticleSystemParameters& p = *m_Parameters;
    s.raycastBudget = raycastBudget;
    if (s.needsFirstUpdate)
    {
        // Makes the first movement zero, so the emitter does not get a velocity from a position it
        // never moved from.
        s.previousPosition = s.localToWorld.GetPosition();
        // A system that was culled keeps the start delay it had left instead of drawing a new one.
        if (s.culledAt == 0.0)
            s.startDelay = SampleStartDelay();
        s.needsFirstUpdate = false;
    }
    // A tiny delta would blow up the division, so the last velocity is kept instead.
    if (s.playing && deltaTime > 0.0001f)
        s.emitterVelocity = p.moveWithTransform ? Vector3f(0, 0, 0) : (s.localToWorld.GetPosition() - s.previousPosition) / deltaTime;
    m_Particles->GetCollisionEvents().resize_uninitialized(0);
    SetUpChannels();
    if (m_CollisionModule->enabled)
        m_CollisionModule->PrepareStep(p, s);
    // An endless delta counts as the longest one (the steps skip to what it leaves visible).
    const float scaledDelta = std::min(deltaTime * std::max(p.speed, 0.0f), FLT_MAX);
    float step;
    if (fixedTimeStep)
        step = GetParticleClock().fixedDeltaTime;
    else if (scaledDelta > 0.03f)
        step = scaledDelta / std::ceil(scaledDelta / 0.03f);
    else
        step = scaledDelta;
    if (!(step >= 0.00001f))  // also a delta that is not a number
        return;
    if (s.playing)
    {
        s.pendingTime += scaledDelta;
        // Emission over distance is done once for the whole delta, while emission over time is
        // done in each sub-step by SimulateSteps.
        if (m_EmissionModule.type != kEmissionTypeTime && !s.stopEmitting)
            EmitOverDistance(scaledDelta);
        SimulateSteps(step, procedural);
        // In this mode the sub-steps only recorded and aged batches; the particles are made from
        // them here, once.
        if (procedural)
            GenerateFromBatches();
    }
    UpdateBounds();
}

// Ends emission when a non-looping system reaches its length. Its cycle time stays there, so each
// later sub-step calls this again, and the one that finds no particles left resets the times and
// stops the system.
void ParticleSystem::EndOfCycle()
{
    ParticleSystemState& s = *m_State;
    s.needRestart = true;
    s.stopEmitting = true;
    s.stoppedAt = GetParticleClock().currentTime;
    if (m_Particles->GetCount() == 0)
    {
        EmptyParticles();
        s.culledAt = 0.0;
        s.stoppedAt = 0.0;
        s.playing = false;
        UpdateBounds();
    }
}

void ParticleSystem::ReportSimulationPrecision() const
{
    DebugStringToFile("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.", 0, "",
                      __LINE__, kLogModeError, GetInstanceID());
}

double ParticleSystem::VisibleWindow() const
{
    // What can be seen at the end of a run was emitted in its last window: the longest lifetime
    // through the sub-emitters plus one cycle (whatever was emitted earlier has died by then).
    const float maxLifetime = m_InitialModule->startLifetime.FindValueRange().second;
    const float chain = m_SubModule->enabled ? MaxLifetimeThroughSubEmitters(*this, 0.0f) : 0.0f;
    // With a longest lifetime of 5 and a cycle of 10 the window is 15 seconds.
    return double(std::max(maxLifetime, chain)) + double(m_Parameters->lengthInSec);
}

bool ParticleSystem::SkipToVisibleWindow(float requestedStep)
{
    ParticleSystemState& s = *m_State;
    const ParticleSystemParameters& p = *m_Parameters;
    // Returns false for this case alone, which tells SimulateSteps to take no steps; in all other
    // cases the steps go on with the time that is left.
    if (std::isnan(s.pendingTime))
    {
        s.pendingTime = 0.0f;  // no time to simulate
        return false;
    }
    // A longer run moves the cycle ahead to the visible window in closed form and steps only through it.
    const double window = VisibleWindow() + double(requestedStep);
    if (!(double(s.pendingTime) > window) || !std::isfinite(window))
        return true;
    const double skip = double(s.pendingTime) - window;
    s.pendingTime = float(window);
    // Requests already recorded age by the skipped time, as AdvanceTime would have aged them step
    // by step.
    for (int32_t i = 0; i < s.requestCount; ++i)
        s.requests[i].age += float(skip);
    if (p.looping && p.lengthInSec > 0.0f && std::isfinite(skip))
    {
        const double cycles = std::floor((double(s.cycleTime) + skip) / double(p.lengthInSec));
        // With 100 seconds pending, a window of 15.02 and a cycle of 10, the skip is 84.98: from
        // cycle time 0 that is 8 whole loops and a cycle time of 4.98.
        s.cycleTime = float(std::fmod(double(s.cycleTime) + skip, double(p.lengthInSec)));
        // Held at the largest int32, since a huge skip over a short cycle can count more loops
        // than the field can store.
        s.loopCount = int32_t(std::min(double(s.loopCount) + cycles, double(INT32_MAX)));
    }
    else if (!p.looping)
    {
        s.cycleTime = float(std::min(double(s.cycleTime) + skip, double(p.lengthInSec)));
        if (s.cycleTime >= p.lengthInSec)
            EndOfCycle();
    }
    return true;
}

void ParticleSystem::SimulateSteps(float requestedStep, bool procedural)
{
    ParticleSystemState& s = *m_State;
    const ParticleSystemParameters& p = *m_Parameters;
    if (s.cycleTime == 0.0f && s.startDelay > 0.0f)
    {
        // The delay uses up pending time first. A delay of 0.5 with 0.2 pending leaves 0.3 of
        // delay and no time; a delay of 0.1 with 0.3 pending leaves 0.2 to simulate.
        const float delay = s.startDelay - s.pendingTime;
        s.pendingTime = std::max(-delay, 0.0f);
        s.startDelay = std::max(delay, 0.0f);
    }
    if (!SkipToVisibleWindow(requestedStep))
        return;
    const float cycleAtStart = s.cycleTime;
    float previousStep = requestedStep;
    while (requestedStep <= s.pendingTime)
    {
        float step;
        // Long runs start with coarse steps and end with fine ones. With a requested step of 0.02
        // and a cycle of 5, 12.02 pending seconds go in steps of 1 down to 4.02, then in steps of
        // 0.02. previousStep carries the 1 through the middle range; a run that begins there uses
        // 0.2.
        if (s.pendingTime > 10.0f)
            step = std::min(std::max(previousStep, 1.0f), p.lengthInSec);
        else if (s.pendingTime > 5.0f)
            step = std::min(std::max(previousStep, 0.2f), p.lengthInSec);
        else
            step = requestedStep;
        previousStep = step;
        if (step > s.pendingTime)
            break;
        // Kept because AdvanceTime may wrap the cycle time; emission needs both ends of the
        // window.
        const float before = s.cycleTime;
        s.AdvanceTime(p.lengthInSec, p.looping, step);
        if (!p.looping && s.cycleTime >= p.lengthInSec)
            EndOfCycle();
        if (!procedural)
            UpdateModules(0, step);
        else
            for (ParticleEmissionBatch& batch : s.emissionBatches)
                batch.age += step;
        if (m_EmissionModule.type == kEmissionTypeTime && !s.stopEmitting)
        {
            float emissionTime = step;
            if (cycleAtStart == 0.0f && s.startDelay > 0.0f)
            {
                const float delay = s.startDelay - emissionTime;
                emissionTime = std::max(-delay, 0.0f);
                s.startDelay = std::max(delay, 0.0f);
            }
            if (emissionTime > 0.0f)
            {
                EmitCount count = {0, 0};
                if (m_EmissionModule.enabled)
                    count = ComputeEmitCount(s.emissionState, m_EmissionModule, m_EmissionModule.random, s.emitterVelocity, before, s.cycleTime,
                                             emissionTime, p.lengthInSec);
                // The number of sub-steps still to come after this one: 0.1 pending at a step of
                // 0.025 gives 3.
                const float stepsAhead = std::max(s.pendingTime / step - 1.0f, 0.0f);
                if (procedural)
                    RecordEmissionBatch(s.cycleTime, emissionTime, count.rate, count.total);
                else
                    Spawn(before, s.cycleTime, emissionTime, count.rate, count.total, stepsAhead);
            }
        }
        // At 1000000 pending seconds neighbouring floats lie 0.0625 apart, so subtracting 0.02
        // rounds back to the same value and the loop would go on forever.
        if (s.pendingTime - step >= s.pendingTime)
        {
            // The step is below the time's precision: no run of steps could end.
            ReportSimulationPrecision();
            s.pendingTime = 0.0f;
            break;
        }
        s.pendingTime -= step;
        // Between sub-steps the bounds are refreshed for the external forces alone, and only if
        // another requested step can follow; UpdateStep refreshes them after the last.
        if (!procedural && step <= s.pendingTime && m_ExternalForcesModule->enabled)
            UpdateBounds();
    }
}

void ParticleSystem::Integrate(size_t from, float step)
{
    ParticleBuffer& b = *m_Particles;
    size_t count = b.GetCount();
    // Four at a time: the arrays reach the next multiple of 4 above the count.
    const size_t end = RoundUpToMultiple(count, 4) <= b.GetCapacity() ? RoundUpToMultiple(count, 4) : count;
    float* __restrict age = b.Channel(kParticleAgePercent);
    const float* __restrict inv = b.Channel(kParticleInvStartLifetime);
    // Age is a percentage of the lifetime: a step of 0.02 for a particle that lives 5 seconds adds
    // 100 * 0.02 * 0.2 = 0.4.
    const float ageStep = 100.0f * step;
    // Four particles per operation; the arrays reach the next multiple of 4 above the count.
    const __m128 ageStep4 = _mm_set1_ps(ageStep), step4 = _mm_set1_ps(step);
    size_t i = from;
    for (; i + 4 <= end; i += 4)
        _mm_storeu_ps(age + i, _mm_add_ps(_mm_loadu_ps(age + i), _mm_mul_ps(ageStep4, _mm_loadu_ps(inv + i))));
    for (; i < end; ++i)
        age[i] += ageStep * inv[i];
    // The position moves by the sum of the particle's own velocity and the animated one, which the
    // modules keep in separate channels.
    for (int axis = 0; axis < 3; ++axis)
    {
        float* __restrict p = b.Channel(kParticlePositionX + axis);
        const float* __restrict v = b.Channel(kParticleVelocityX + axis);
        const float* __restrict a = b.Channel(kParticleAnimatedVelocityX + axis);
        size_t k = from;
        for (; k + 4 <= end; k += 4)
        {
            const __m128 moved = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(v + k), _mm_loadu_ps(a + k)), step4);
            _mm_storeu_ps(p + k, _mm_add_ps(_mm_loadu_ps(p + k), moved));
        }
        for (; k < end; ++k)
            p[k] += (v[k] + a[k]) * step;
    }
    // Expired particles, found four at a time: a removal refills the slot, which is examined again.
    const __m128 limit = _mm_set1_ps(100.0f);
    for (size_t k = from; k < count;)
    {
        // The quick test needs a group that starts at a multiple of 4, for the aligned load, and
        // that lies wholly below the count, so that the slots past the end are not judged. Other
        // particles are tested singly.
        if (k + 4 <= count && (k & 3) == 0 && _mm_movemask_ps(_mm_cmpgt_ps(_mm_load_ps(age + k), limit)) == 0)
        {
            k += 4;
            continue;
        }
        if (age[k] > 100.0f)
            KillParticle(k, count);
        else
            ++k;
    }
    b.Resize(count);
    if (b.UsesRotationalSpeed())
    {
        // Z comes first because it is the one axis turned when 3D rotation is off. This runs after
        // the removals, so only survivors are turned.
        const int axes[3] = {kParticleRotationZ, kParticleRotationX, kParticleRotationY};
        const int speeds[3] = {kParticleRotationalSpeedZ, kParticleRotationalSpeedX, kParticleRotationalSpeedY};
        for (int a = 0; a < (b.Uses3DRotation() ? 3 : 1); ++a)
        {
            float* r = b.Channel(axes[a]);
            const float* w = b.Channel(speeds[a]);
            for (size_t i = from; i < count; ++i)
                r[i] += w[i] * step;
        }
    }
}

// The order matters: the clamp follows the velocity and force modules so that it limits what they
// added, and rotation by speed comes last so that it sees the clamped speed.
void ParticleSystem::RunModulesBeforeIntegration(size_t from, size_t end, float step)
{
    const bool rotationModulesOn = m_RotationModule->enabled || m_RotationBySpeedModule->enabled;
    const ParticleSystemParameters& p = *m_Parameters;
    const ParticleSystemState& s = *m_State;
    ParticleBuffer& b = *m_Particles;
    const float randomize = m_InitialModule->randomizeRotationDirection;
    m_InitialModule->Update(p, s, b, from, end, step, rotationModulesOn);
    if (m_RotationModule->enabled)
        m_RotationModule->Update(p, s, b, randomize, from, end);
    if (m_VelocityModule->enabled)
        m_VelocityModule->Update(p, s, b, from, end);
    if (m_InheritVelocityModule->enabled)
        m_InheritVelocityModule->Update(p, s, b, from, end);
    if (m_ForceModule->enabled)
        m_ForceModule->Update(p, s, b, from, end, step);
    if (m_ExternalForcesModule->enabled)
        m_ExternalForcesModule->Update(p, s, b, from, end, step);
    if (m_ClampVelocityModule->enabled)
        m_ClampVelocityModule->Update(p, s, b, from, end, step);
    if (m_RotationBySpeedModule->enabled)
        m_RotationBySpeedModule->Update(p, s, b, randomize, from, end);
}

void ParticleSystem::UpdateModules(size_t from, float step)
{
    RunModulesBeforeIntegration(from, m_Particles->GetCount(), step);
    Integrate(from, step);
    if (m_SubModule->enabled)
        UpdateBirthSubEmitters(from, m_Particles->GetCount(), step);
    if (m_CollisionModule->enabled)
        UpdateCollisions(from, step);
    if (m_TriggerModule->enabled)
        UpdateTriggers(from, step);
}

// Completes a step outside the jobs: sends the messages, executes the recorded sub-emitter
// requests, frees the frame's temporary buffers and publishes the bounds. The requests must be
// executed before their buffer is released.
void ParticleSystem::FinishUpdate()
{
    // A script of the messages may destroy this system: nothing of it is touched after that.
    if (m_CollisionModule->enabled && m_CollisionModule->collisionMessages && !SendCollisionMessages())
        return;
    if (m_TriggerModule->enabled && !ProcessTriggerCallback())
        return;
    m_Particles->ClearTriggerIndices();
    if (m_State->requestCount > 0)
        ExecuteSubEmitterRequests();
    m_State->requestCount = 0;
    m_State->ReleaseSubEmitterBuffers();
    FreeWindZoneSnapshot(*m_State);
    CollisionModule::ReleasePlanes(*m_State);
    PublishBounds();
    if (m_State->sendTransformChanged)
    {
        // Lowered before sending, so that a flag raised while the message is handled is kept for
        // the next finish.
        m_State->sendTransformChanged = false;
        if (GetGameObjectPtr() != nullptr)
            if (Transform* transform = GetGameObject().QueryComponentTransform())
                transform->SendTransformChanged(8);
    }
}

ParticleSystemState::~ParticleSystemState()
{
    // Covers a state destroyed between PreUpdate and FinishUpdate, while it still owns the frame's
    // buffers.
    ReleaseSubEmitterBuffers();
    FreeWindZoneSnapshot(*this);
    CollisionModule::ReleasePlanes(*this);
}

void ParticleSystemState::ReleaseSubEmitterBuffers()
{
    for (int k = 0; k < 3; ++k)
    {
        if (subEmitters[k] == nullptr && subEmitterCounts[k] == 0)
            continue;
        // The snapshots lie in a manually allocated block, so their destructors are called by hand
        // before it is freed. The requests further down are freed without this.
        for (int32_t i = 0; i < subEmitterCounts[k]; ++i)
            subEmitters[k][i].~SubEmitterSnapshot();
        QORVA_FREE(kMemTempAlloc, subEmitters[k]);
        // Pointers and counts are cleared so that a second call, such as the destructor's after
        // FinishUpdate, frees nothing twice.
        subEmitters[k] = nullptr;
        subEmitterCounts[k] = 0;
    }
    if (requests != nullptr)
        QORVA_FREE(kMemTempAlloc, requests);
    requests = nullptr;
    requestCount = requestCapacity = 0;
}
