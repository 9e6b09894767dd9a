#pragma once
// ParticleSystem (class id 198): one particle effect. It owns its main parameters, its eighteen
// modules, its run-time state and its particle buffer; it plays, pauses, stops and emits, and the
// manager steps it once per frame as a job between the two particle hooks of the player loop.

#include "Objects/GameObjects/GameObject.h"
#include "Particles/Modules/EmissionModule.h"
#include "Particles/Modules/InitialModule.h"
#include "Particles/Modules/OtherModules.h"
#include "Particles/Modules/ShapeModule.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleModule.h"
#include "Particles/ParticleSystemState.h"

#include <cstdint>

class ParticleSystemRenderer;

// The one list of the modules: type, held inside the component (Embedded) or on the heap,
// and whether the draw reads it after the system is gone (RenderTime). Stored in this order.
#define QORVA_PARTICLE_MODULES(X)                                        \
    X(InitialModule, Heap, RenderTime)                    \
    X(ShapeModule, Embedded, Simulation)                    \
    X(EmissionModule, Embedded, Simulation)              \
    X(SizeModule, Heap, RenderTime)                          \
    X(RotationModule, Heap, RenderTime)                  \
    X(ColorModule, Heap, RenderTime)                        \
    X(UVModule, Heap, RenderTime)                              \
    X(VelocityModule, Heap, Simulation)                  \
    X(InheritVelocityModule, Heap, Simulation)    \
    X(ForceModule, Heap, Simulation)                        \
    X(ExternalForcesModule, Heap, Simulation)      \
    X(ClampVelocityModule, Heap, Simulation)        \
    X(SizeBySpeedModule, Heap, RenderTime)            \
    X(RotationBySpeedModule, Heap, RenderTime)    \
    X(ColorBySpeedModule, Heap, RenderTime)          \
    X(CollisionModule, Heap, Simulation)                \
    X(TriggerModule, Heap, Simulation)                    \
    X(SubModule, Heap, Simulation)

enum { kParticleModuleCount = 18 };

struct ParticleModuleInfo
{
    const char* typeName;
    bool embedded;
    bool renderTime;
};
// The table the list makes, in stored order.
const ParticleModuleInfo* GetParticleModuleTable();

class ParticleSystem : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(ParticleSystem, Qorva::Component)
public:
    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- playback ---
    void Play(bool allowPrewarm = true);
    void Stop();
    void Pause();
    void Clear(int flags = 3);
    void Simulate(float time, bool restart, bool fixedTimeStep);
    bool IsAlive() const;
    void Emit(int count);
    void EmitParticle(const Particle& record);
    void EmitWithParams(const EmitOverrides& parameters, int count);
    void SetParticles(const Particle* records, int count);
    int GetParticles(Particle* records, int capacity);
    void SetPlayOnAwake(bool value);
    void ReseedRandomGenerators();
    // The time to simulate so that the system looks as it would after target seconds.
    bool ComputeSimulationStart(float target, float& leadIn);
    double WrapTime(double time) const;

    // --- frame update ---
    void AddToManager();
    void RemoveFromManager();
    int GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int index) { m_ManagerIndex = index; }
    void Update(float deltaTime, bool fixedTimeStep, bool procedural);
    void PreUpdate(float deltaTime, bool fixedTimeStep);
    // PreUpdate's two halves: the transform (on any thread once PrepareTransformForJob has run on
    // the main thread, while no transform changes) and the rest (main thread).
    void PreUpdateTransform();
    void PreUpdateModules(float deltaTime, bool fixedTimeStep);
    void PrepareTransformForJob();
    // Its sub-emitters read other systems' states in PreUpdate.
    bool PreUpdateReadsOtherSystems() const;
    void UpdateStep(float deltaTime, bool fixedTimeStep, bool procedural, int raycastBudget);
    void FinishUpdate();
    static void UpdateJob(void* system);
    void SetJobDeltaTime(float dt) { m_JobDeltaTime = dt; }
    int32_t& CachedCollisionQuality() { return m_CachedCollisionQuality; }
    int32_t& RaycastInterval() { return m_RaycastInterval; }
    int32_t& RaycastCountdown() { return m_RaycastCountdown; }
    int32_t& RaycastBudget() { return m_RaycastBudget; }

    // --- spawning ---
    void SetUpChannels();
    void Spawn(float fromTime, float toTime, float delta, uint64_t rateCount, uint64_t totalCount, float stepsAhead);
    void SpawnParticles(EmissionState& emission, const Vector3f& emitterVelocity, const Matrix4x4f& matrix, size_t firstNew, float delta,
                        float cycleTime, uint64_t rateCount, float stepsAhead, size_t newCount, size_t* counter);
    void ApplyStartSpeed(size_t first, const Vector3f& emitterVelocity, float cycleTime, bool applyStartSpeed);
    void CompactAfterSpawn(size_t firstNew, size_t previousCount, size_t newCount);
    void EmitOverDistance(float scaledDelta);
    void RecordEmissionBatch(float endTime, float delta, uint64_t rateCount, uint64_t totalCount);
    void GenerateFromBatches();
    // How many of n new particles after the first `first` slots fit within what one script-given
    // size may allocate (maxParticles and the emission rates are a script's numbers): the rest are
    // not made, and the first refusal of each system is logged.
    size_t FitSpawnInMemory(size_t first, size_t n);
    bool ComputeSupportsProcedural() const;
    uint64_t EstimateMaxParticles() const;
    static float MaxLifetimeThroughSubEmitters(const ParticleSystem& system, float lifetimeSoFar);
    // The update's module pipeline of one sub-step over the particles from `from` to the end.
    void UpdateModules(size_t from, float step);
    // The modules of the step that act before integration, over particles from..end-1.
    void RunModulesBeforeIntegration(size_t from, size_t end, float step);
    // Records the particle's death requests, then moves the last particle into its slot.
    void KillParticle(size_t slot, size_t& count);
    // The collision module's sub-step over the particles from `first` (ParticleCollisions.cpp).
    void UpdateCollisions(size_t first, float dt);
    // The trigger module's sub-step over the particles from `first` (ParticleTriggers.cpp): the
    // lists of the events with callbacks, killed particles' age at the end, the inside bits.
    void UpdateTriggers(size_t first, float dt);

    // --- events and sub-emitters ---
    // A particle's position and velocity (velocity + animated) in world space.
    void GetParticleWorldState(size_t slot, Vector3f& position, Vector3f& velocity) const;
    // Appends a birth (kind 0, counted from the child's emission over time - span .. time) or a
    // collision request (kind 1, a count from the child's first burst) when there is room.
    void RecordSubEmitterRequest(EmissionState& emission, const SubEmitterSnapshot& snapshot, int kind, int subEmitterIndex, size_t slot,
                                 float time, float span, float duration);
    // Birth requests of particles from..end-1 for a step of `step` seconds.
    void UpdateBirthSubEmitters(size_t from, size_t end, float step);
    // The per-frame snapshots of the sub-emitter systems; returns how many.
    int BuildSubEmitterSnapshots();
    // How many requests one frame may record (at most 1024).
    int EstimateSubEmitterRequests(float deltaTime, bool fixedTimeStep, int subEmitters);
    void ExecuteSubEmitterRequests();
    // Emits a request's particles on this (the child) system.
    void EmitFromRequest(const SubEmitterRequest& request);
    // "OnParticleCollision" to the system and each receiver's game object, once per receiver.
    // Returns false when a script destroyed the system meanwhile (nothing of it may be touched).
    bool SendCollisionMessages();
    // The first run of collision records whose receiver belongs to the game object; returns the count.
    int GetCollisionEvents(int32_t gameObjectInstanceID, ParticleCollisionEvent* out, int maximum);
    // The particles of one trigger row (live slots only); returns the count copied.
    int GetTriggerParticles(int row, Particle* out, int maximum);
    // "OnParticleTrigger" to the system's game object, then the removal of the particles it expired.
    // Returns false when the script destroyed the system.
    bool ProcessTriggerCallback();

    // --- bounds and drawing ---
    // The particles' extent in simulation space, widened for size, stretching and pivot.
    void UpdateBounds();
    // Hands the bounds (in world space) to the renderer.
    void PublishBounds();
    ParticleSystemRenderer* FindRenderer() const;
    // Culling: a renderer no camera sees pauses a system that may be culled; seen again, the
    // system makes up the time that passed.
    bool MayBeCulled() const;
    void RendererBecameInvisible(bool rendererInScene);
    void RendererBecameVisible();

    // --- parts ---
    ParticleBuffer& GetParticleBuffer() { return *m_Particles; }
    const ParticleBuffer& GetParticleBuffer() const { return *m_Particles; }
    ParticleSystemParameters& GetParameters() { return *m_Parameters; }
    const ParticleSystemParameters& GetParameters() const { return *m_Parameters; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    int GetParticleCount() const { return int(m_Particles->GetCount()); }

#define QORVA_PARTICLE_ACCESSOR(Type, Storage, Use) \
    Type& Get##Type() { return Storage##Access(m_##Type); } \
    const Type& Get##Type() const { return Storage##Access(m_##Type); }
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_ACCESSOR)
#undef QORVA_PARTICLE_ACCESSOR

    // Every module in stored order.
    template<class F> void ForEachModule(F&& f);

private:
    template<class T> static T& HeapAccess(T* p) { return *p; }
    template<class T> static T& EmbeddedAccess(T& v) { return v; }
    template<class T> static const T& EmbeddedAccess(const T& v) { return v; }
    template<class T> static const T& HeapAccess(const T* p) { return *p; }

    void ComputeTransform(Matrix4x4f& localToWorld, Vector3f& shapeScale, Vector3f& systemScale) const;
    void UpdateStateTransform();
    float SampleStartDelay() const;
    void SimulateSteps(float step, bool procedural);
    // Before the steps: a pending time longer than what its end can show moves ahead to its last
    // window; a pending time that is not a number is dropped (false: nothing to step).
    bool SkipToVisibleWindow(float requestedStep);
    // Seconds at the end of a run that hold everything it leaves visible.
    double VisibleWindow() const;
    void ReportSimulationPrecision() const;
    void EndOfCycle();
    void EmptyParticles();
    void Integrate(size_t from, float step);
    void ReportModulesWithoutBehaviour();
    void ReleaseRenderTimeParts();

    ParticleBuffer* m_Particles;
    ParticleSystemParameters* m_Parameters;
    ParticleSystemState* m_State;
#define QORVA_PARTICLE_MEMBER_Heap(Type) Type* m_##Type;
#define QORVA_PARTICLE_MEMBER_Embedded(Type) Type m_##Type;
#define QORVA_PARTICLE_MEMBER(Type, Storage, Use) QORVA_PARTICLE_MEMBER_##Storage(Type)
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_MEMBER)
#undef QORVA_PARTICLE_MEMBER
#undef QORVA_PARTICLE_MEMBER_Heap
#undef QORVA_PARTICLE_MEMBER_Embedded
    float m_JobDeltaTime;
    int32_t m_CachedCollisionQuality;
    int32_t m_RaycastInterval;
    int32_t m_RaycastCountdown;
    int32_t m_RaycastBudget;
    int32_t m_ManagerIndex;
    bool m_SpawnLimitReported = false;
};

template<class F>
void ParticleSystem::ForEachModule(F&& f)
{
#define QORVA_PARTICLE_VISIT(Type, Storage, Use) f(#Type, Get##Type());
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_VISIT)
#undef QORVA_PARTICLE_VISIT
}

namespace ParticleModuleConsistency
{
// The after-transfer step of the modules that have one.
template<class M> auto Run(M& m, int) -> decltype(m.CheckConsistency(), void()) { m.CheckConsistency(); }
template<class M> void Run(M&, long) {}
}  // namespace ParticleModuleConsistency

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    const int32_t scalingModeBefore = m_Parameters->scalingMode;
    m_Parameters->Transfer(transfer);
    m_Parameters->CheckConsistency();
    ForEachModule([&transfer](const char* name, auto& module) {
        transfer.Transfer(module, name);
        ParticleModuleConsistency::Run(module, 0);
    });
    if (transfer.IsReading())
    {
        m_State->supportsProcedural = ComputeSupportsProcedural();
        m_State->proceduralInvalid = true;
        if (m_Parameters->scalingMode != scalingModeBefore)
            m_State->sendTransformChanged = true;
        // Old data kept the inherited velocity in the initial module.
        if (transfer.IsVersionSmallerOrEqual(1) && m_InitialModule->inheritVelocity > 0.0f)
        {
            m_InheritVelocityModule->enabled = true;
            m_InheritVelocityModule->m_Curve.SetConstant(m_InitialModule->inheritVelocity);
        }
    }
}

template<class T>
void SubModule::Transfer(T& transfer)
{
    static const char* const kNames[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1",
                                          "subEmitterDeath", "subEmitterDeath1"};
    TransferEnabled(transfer);
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(subEmitters[i], kNames[i]);
}

// Registers ParticleSystem with the class registry (the module's class-registration callback).
void RegisterParticleSystemClasses();
