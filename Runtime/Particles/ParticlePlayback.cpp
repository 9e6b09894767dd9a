// Playback: play, stop, pause, clear, fast-forward, and the script emits and particle copies.
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
bool IsActiveSystem(const ParticleSystem& system)
{
    const GameObject* go = system.GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}
}  // namespace

// Puts the generators of this system and its direct sub-emitters back to their starting state,
// each from its own seed, so that a restart with unchanged seeds draws the same numbers.
// Sub-emitters of sub-emitters are not reached.
void ParticleSystem::ReseedRandomGenerators()
{
    auto reseed = [](ParticleSystem& system) {
        const uint32_t seed = uint32_t(system.m_Parameters->randomSeed);
        system.m_InitialModule->ResetSeed(seed);
        system.m_EmissionModule.ResetSeed(seed);
        system.m_ShapeModule.ResetSeed(seed);
        system.m_CollisionModule->ResetSeed(seed);
    };
    reseed(*this);
    for (int kind = 0; kind < 3; ++kind)
    {
        ParticleSystem* children[2];
        const int n = m_SubModule->GetSubEmitters(kind, children);
        for (int i = 0; i < n; ++i)
            reseed(*children[i]);
    }
}

// Starts or resumes the system. needRestart decides which: Stop sets it, so the next Play begins a
// new cycle, while Pause clears it, so Play goes on from the current time. allowPrewarm is false
// when Simulate calls back in, which ends the recursion between the two.
void ParticleSystem::Play(bool allowPrewarm)
{
    if (!IsActiveSystem(*this))
        return;
    ParticleSystemState& s = *m_State;
    ParticleSystemParameters& p = *m_Parameters;
    // A sub-emitter gets its particles from its parent's requests, so it is just registered for
    // updates and its own emission stays off.
    if (s.isSubEmitter)
    {
        if (s.playing)
            return;
        s.playing = true;
        s.needRestart = true;
        AddToManager();
        return;
    }
    s.stopEmitting = false;
    s.playing = true;
    s.needsFirstUpdate = true;
    if (s.needRestart)
    {
        // The new seed must be chosen before Simulate and ReseedRandomGenerators, which both build
        // on it.
        if (p.autoRandomSeed)
            if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
                p.randomSeed = int32_t(manager->random.Get());
        if (!p.prewarm)
            s.startDelay = SampleStartDelay();
        else if (allowPrewarm && p.looping)
            Simulate(0.0f, true, true);
        // The prewarm run leaves the system paused and with its clock moved, so the playing flag
        // and the cycle are set again here.
        s.playing = true;
        s.cycleTime = 0.0f;
        s.loopCount = 0;
        s.proceduralInvalid = false;
        s.supportsProcedural = ComputeSupportsProcedural();
        s.pendingTime = 0.0f;
        s.emissionState = EmissionState();
        ReseedRandomGenerators();
    }
    // A hidden system whose progress can be computed later is not stepped. Its bounds are
    // refreshed now, as no update will do it, and culledAt marks the time from which
    // RendererBecameVisible has to catch up.
    if (s.culled && MayBeCulled())
    {
        UpdateStateTransform();
        UpdateBounds();
        PublishBounds();
        if (IsWorldPlaying())
        {
            s.culledAt = GetParticleClock().currentTime;
            RemoveFromManager();
            return;
        }
    }
    AddToManager();
}

// Culling needs a state that can be recomputed in closed form for the time spent hidden. Particles
// set or emitted by scripts with their own values set proceduralInvalid, and a restart in Play
// clears it.
bool ParticleSystem::MayBeCulled() const
{
    const ParticleSystemRenderer* renderer = FindRenderer();
    return renderer != nullptr && renderer->GetSettings().renderMode != kParticleRenderModeStretch && m_State->supportsProcedural &&
           !m_State->proceduralInvalid;
}

void ParticleSystem::RendererBecameInvisible(bool rendererInScene)
{
    ParticleSystemState& s = *m_State;
    if (!rendererInScene || s.culled || !MayBeCulled() || !IsWorldPlaying())
        return;
    s.culled = true;
    s.culledAt = GetParticleClock().currentTime;
    RemoveFromManager();
}

// Catches up with the time spent hidden in closed form and then resumes normal updates. A system
// that was not playing just loses its culled flag.
void ParticleSystem::RendererBecameVisible()
{
    ParticleSystemState& s = *m_State;
    if (!s.culled)
        return;
    s.culled = false;
    if (!s.playing || !IsWorldPlaying())
        return;
    const double now = GetParticleClock().currentTime;
    const double elapsed = now - s.culledAt;
    const float maxLifetime = m_InitialModule->startLifetime.scalar;
    const ParticleSystemParameters& p = *m_Parameters;
    // Nothing can be alive any more: with length 5, lifetime 2 and cycle time 3, being hidden for
    // 5 seconds gives 8 > 7. The second case is a system whose emission ended more than a lifetime
    // ago.
    if ((!p.looping && s.cycleTime + elapsed > maxLifetime + p.lengthInSec) || (s.stopEmitting && now - s.stoppedAt > maxLifetime))
    {
        Stop();
        Clear(1);
        return;
    }
    // Play and the runs below overwrite the emission flag, so both values are kept and put back at
    // the end.
    const bool stopEmitting = s.stopEmitting;
    const double stoppedAt = s.stoppedAt;
    // Each run ends in the paused state with needRestart cleared, so that the final Play resumes
    // the result instead of starting over.
    auto run = [this](double time) {
        ParticleSystemState& st = *m_State;
        const float t = float(WrapTime(time));
        st.playing = true;
        PreUpdate(t, true);
        UpdateStep(t, true, MayBeCulled(), 0);
        FinishUpdate();
        st.playing = false;
        st.needRestart = false;
        RemoveFromManager();
    };
    // Emission stopped while hidden, so the time is split there: culled at 10, stopped at 12 and
    // visible at 15 gives 2 seconds with emission and 3 without.
    if (s.culledAt < stoppedAt)
    {
        s.stopEmitting = false;
        run(stoppedAt - s.culledAt);
        s.stopEmitting = true;
        run(elapsed - (stoppedAt - s.culledAt));
    }
    else
    {
        run(elapsed);
    }
    Play(true);
    s.stopEmitting = stopEmitting;
    s.stoppedAt = stoppedAt;
}

// Ends emission but leaves playing as it is, so living particles finish their lives. The next Play
// starts a new cycle.
void ParticleSystem::Stop()
{
    ParticleSystemState& s = *m_State;
    s.needRestart = true;
    s.stopEmitting = true;
    s.stoppedAt = GetParticleClock().currentTime;
    if (m_Particles->GetCount() == 0)
        Clear(3);
}

void ParticleSystem::Pause()
{
    m_State->playing = false;
    m_State->needRestart = false;
    RemoveFromManager();
}

void ParticleSystem::Clear(int flags)
{
    EmptyParticles();
    if (flags & 1)
        UpdateBounds();
}

// A paused system counts as alive even without particles, because Pause leaves needRestart false.
bool ParticleSystem::IsAlive() const
{
    return m_State->playing || !m_State->needRestart || m_Particles->GetCount() > 0;
}

double ParticleSystem::WrapTime(double time) const
{
    if (!m_Parameters->looping)
        return time;
    return double(std::fmod(float(time), m_Parameters->lengthInSec));
}

// Finds the latest point from which a simulation still produces the particles that can be alive at
// target, so a long fast-forward need not step from the beginning. It sets the cycle time and
// emission carry for that point, and leadIn receives the time to simulate from there. False means
// there is nothing to simulate or the floats cannot resolve a step.
bool ParticleSystem::ComputeSimulationStart(float target, float& leadIn)
{
    ParticleSystemState& s = *m_State;
    const ParticleSystemParameters& p = *m_Parameters;
    const float fixed = GetParticleClock().fixedDeltaTime;
    const float maxLifetime = m_InitialModule->startLifetime.FindValueRange().second;
    const float duration = p.lengthInSec;
    if (!p.looping && target > duration + maxLifetime)
        return false;
    const float chain = m_SubModule->enabled ? MaxLifetimeThroughSubEmitters(*this, 0.0f) : 0.0f;
    const float lifeSpan = std::max(maxLifetime, chain);
    // The part of target that is no whole step goes into the lead-in: target 10.01, life span 2
    // and step 0.02 give start 8 and leadIn 2.01.
    const float rem = std::fmod(target, fixed);
    leadIn = lifeSpan + rem;
    float start = target - lifeSpan - rem;
    // Without prewarm nothing existed before time 0: target 1 with life span 2 starts at 0 and has
    // a lead-in of 1.
    if (!p.prewarm)
    {
        start = std::max(start, 0.0f);
        leadIn = std::min(leadIn, target);
    }
    const float sign = start >= 0.0f ? 1.0f : -1.0f;
    const float span = std::fabs(start);
    // A start before time 0 is moved into the loop by whole cycles: -2 with duration 5 becomes 3.
    if (start < 0.0f)
        start += std::ceil(-start / duration) * duration;
    s.cycleTime = std::fmod(start, duration);
    float w = start;
    const float end = span + start;
    // At large times adding a step may no longer change the float, and the loop below would not
    // end.
    if (start + fixed <= start || end + fixed <= end)
    {
        ReportSimulationPrecision();
        return false;
    }
    EmissionState local;
    while (w + 0.0001f < end)
    {
        // These steps create no particles; they just collect the fraction of a particle that
        // emission would carry over.
        if (m_EmissionModule.enabled)
            ComputeEmitCount(local, m_EmissionModule, m_EmissionModule.random, s.emitterVelocity, std::fmod(w, duration),
                             std::fmod(w + fixed, duration), fixed, duration);
        w += fixed;
    }
    s.emissionState.carry = (sign < 0.0f ? 1.0f - local.carry : local.carry) + 0.0001f;
    return true;
}

// Moves the system by time and leaves it paused, so a later Play continues from the result.
// Without restart it steps on from the current state; with restart it reseeds, clears and builds
// the state anew.
void ParticleSystem::Simulate(float time, bool restart, bool fixedTimeStep)
{
    ParticleSystemState& s = *m_State;
    const ParticleSystemParameters& p = *m_Parameters;
    if (!restart)
    {
        s.playing = true;
        Update(time, fixedTimeStep, false);
        s.playing = false;
        s.needRestart = false;
        RemoveFromManager();
        return;
    }
    ReseedRandomGenerators();
    Stop();
    Clear(1);
    // Stop has set needRestart, so this resets the cycle, and passing false keeps a prewarmed
    // system from calling Simulate again.
    Play(false);
    bool whole;
    float target = time;
    // A non-looping system, or a time of 0, is reached by the lead-in alone. A looping one first
    // gets the state at time 0 and is then stepped through the full time.
    if (!p.looping || time == 0.0f)
    {
        whole = true;
        if (s.cycleTime == 0.0f && s.startDelay > 0.0f)
        {
            // The start delay uses up time first. Delay 2 with time 0.5 leaves target 0 and a
            // delay of 1.5; with time 3, target is 1 and the delay is used up.
            const float delay = s.startDelay - time;
            target = std::max(-delay, 0.0f);
            s.startDelay = std::max(delay, 0.0f);
        }
    }
    else
    {
        whole = false;
        target = 0.0f;
    }
    float leadIn = 0.0f;
    if (!ComputeSimulationStart(target, leadIn))
    {
        Stop();
        Clear(1);
        return;
    }
    // A system that may be culled is simulated in closed form.
    const bool procedural = MayBeCulled();
    Update(leadIn, fixedTimeStep, procedural);
    if (!whole)
        Update(time, fixedTimeStep, false);
    s.playing = false;
    s.needRestart = false;
    RemoveFromManager();
}

void ParticleSystem::Emit(int count)
{
    if (count <= 0)
        return;
    ParticleSystemState& s = *m_State;
    if (IsActiveSystem(*this))
    {
        // An idle system is made to play with its own emission off, so the requested particles
        // live on without starting the regular emission.
        if (!s.playing)
        {
            s.playing = true;
            s.stopEmitting = true;
        }
        AddToManager();
    }
    if (m_Particles->GetCount() == 0)
        SetUpChannels();
    // UpdateStateTransform writes the current transform into the state for this spawn. The old
    // values come back at the end, so the next regular update still finds those of the last one.
    const Matrix4x4f savedLocalToWorld = s.localToWorld, savedWorldToLocal = s.worldToLocal;
    const Vector3f savedShapeScale = s.shapeScale, savedSystemScale = s.systemScale;
    UpdateStateTransform();
    EmissionState noSpread;
    noSpread.interval = 0.0f;
    const size_t before = m_Particles->GetCount();
    const int64_t room = std::max<int64_t>(int64_t(m_InitialModule->maxNumParticles) - int64_t(before), 0);
    size_t n = size_t(std::min<int64_t>(count, room));
    // A limit a script raised past what the memory can hold does not make the buffer that big.
    if (n > 0 && !CheckScriptCount(int64_t(before + n), kParticleBytesEach, "ParticleSystem.Emit", GetInstanceID()))
        n = 0;
    if (n > 0)
    {
        const size_t first = RoundUpToMultiple(before, 4);
        m_Particles->Reserve(RoundUpToMultiple(RoundUpToMultiple(first + n, 4), 64));
        m_Particles->Resize(first + n);
        const Matrix4x4f& matrix = m_Parameters->moveWithTransform ? Matrix4x4f::identity : s.localToWorld;
        SpawnParticles(noSpread, s.emitterVelocity, matrix, first, 0.0f, s.cycleTime, 0, 0.0f, n, nullptr);
        // The count is read after spawning, and the gap between before and the aligned first slot
        // is closed.
        CompactAfterSpawn(first, before, m_Particles->GetCount() - first);
    }
    s.localToWorld = savedLocalToWorld;
    s.worldToLocal = savedWorldToLocal;
    s.shapeScale = savedShapeScale;
    s.systemScale = savedSystemScale;
}

namespace
{
// Turns on just the optional channels this record needs, such as separate sizes when x, y and z
// differ. None is turned off, since particles already in the buffer may use it.
void SwitchChannelsForRecord(ParticleBuffer& b, const Particle& p)
{
    if (!(p.rotationalSpeed == Vector3f(0, 0, 0)) && !b.UsesRotationalSpeed())
        b.SetUsesRotationalSpeed();
    if ((p.rotation.x != 0.0f || p.rotation.y != 0.0f || p.rotationalSpeed.x != 0.0f || p.rotationalSpeed.y != 0.0f) && !b.Uses3DRotation())
        b.SetUses3DRotation();
    if ((p.size.x != p.size.y || p.size.x != p.size.z) && !b.Uses3DSize())
        b.SetUses3DSize();
    if (!(p.axisOfRotation == Vector3f(0, 0, 0)) && !b.UsesAxisOfRotation())
        b.SetUsesAxisOfRotation();
}

float LargestSize(const Particle& p) { return std::max(p.size.x, std::max(p.size.y, p.size.z)); }
}  // namespace

void ParticleSystem::EmitParticle(const Particle& record)
{
    ParticleSystemState& s = *m_State;
    // A particle with values from a script cannot be recomputed from the system's settings, which
    // rules out culling until a restart.
    s.proceduralInvalid = true;
    s.maxParticleSize = std::max(s.maxParticleSize, LargestSize(record));
    if (!(record.remainingLifetime > 0.0f))
        return;
    if (IsActiveSystem(*this))
    {
        if (!s.playing)
        {
            s.playing = true;
            s.stopEmitting = true;
        }
        AddToManager();
    }
    SwitchChannelsForRecord(*m_Particles, record);
    m_Particles->AddParticles(&record, 1, s.emitterVelocity);
    // A system that is not playing gets no update that would refresh its bounds.
    if (!s.playing)
        UpdateBounds();
}

void ParticleSystem::EmitWithParams(const EmitOverrides& parameters, int count)
{
    ParticleSystemState& s = *m_State;
    s.proceduralInvalid = true;
    if (IsActiveSystem(*this))
    {
        if (!s.playing)
        {
            s.playing = true;
            s.stopEmitting = true;
        }
        AddToManager();
    }
    // Comes after the activation above, so a count of 0 still sets an active system playing.
    if (count <= 0)
        return;
    SwitchChannelsForRecord(*m_Particles, parameters.particle);
    // The copies never exceed the room below the limit, so a huge count allocates nothing huge.
    const int64_t room = std::max<int64_t>(int64_t(m_InitialModule->maxNumParticles) - int64_t(m_Particles->GetCount()), 0);
    const size_t n = size_t(std::min<int64_t>(count, room));
    if (n == 0 ||
        !CheckScriptCount(int64_t(m_Particles->GetCount() + n), kParticleBytesEach + sizeof(Particle), "ParticleSystem.Emit", GetInstanceID()))
        return;
    std::vector<Particle> copies(n, parameters.particle);
    const Matrix4x4f& matrix = m_Parameters->moveWithTransform ? Matrix4x4f::identity : s.localToWorld;
    m_InitialModule->InitializeEmitParticles(*m_Particles, matrix, parameters, copies.data(), n);
    for (Particle& p : copies)
    {
        // A remaining lifetime of 3 with a start lifetime of 2 becomes 2, so no particle begins
        // with a negative age.
        p.remainingLifetime = std::min(p.remainingLifetime, p.startLifetime);
        s.maxParticleSize = std::max(s.maxParticleSize, LargestSize(p));
    }
    // Taken before the copies are added: it marks where the new particles begin, so shape and
    // start speed leave older ones alone.
    const size_t first = m_Particles->GetCount();
    m_Particles->AddParticles(copies.data(), n, s.emitterVelocity);
    // A position given by the script replaces the shape unless both are asked for. Likewise, the
    // start speed below applies just when no velocity was given.
    if ((!parameters.hasPosition || parameters.useShapeWithPosition) && m_ShapeModule.enabled)
        m_ShapeModule.Emit(s, *m_Particles, matrix, first, !parameters.hasAxisOfRotation);
    if (!parameters.hasVelocity)
        ApplyStartSpeed(first, s.emitterVelocity, s.cycleTime, true);
    if (!s.playing)
        UpdateBounds();
}

// Replaces all particles with the given records. Lifetimes are clamped on a copy, as the caller's
// array is const, and a count of 0 or less empties the system.
void ParticleSystem::SetParticles(const Particle* records, int count)
{
    ParticleSystemState& s = *m_State;
    s.proceduralInvalid = true;
    const size_t n = count > 0 ? size_t(count) : 0;
    std::vector<Particle> copies(records, records + n);
    for (Particle& p : copies)
    {
        p.remainingLifetime = std::min(p.remainingLifetime, p.startLifetime);
        s.maxParticleSize = std::max(s.maxParticleSize, LargestSize(p));
    }
    ParticleBuffer& b = *m_Particles;
    if (!b.UsesAxisOfRotation())
        b.SetUsesAxisOfRotation();
    b.SetNumEmitAccumulators(2);
    b.Reserve(RoundUpToMultiple(n, 64));
    b.Resize(n);
    b.SetFromParticles(copies.data(), n, 0);
    size_t live = n;
    // Expired records go through KillParticle, which can record death requests. The slot is tested
    // again after each removal because another particle has moved into it.
    for (size_t i = 0; i < live;)
    {
        if (b.Channel(kParticleAgePercent)[i] > 100.0f)
            KillParticle(i, live);
        else
            ++i;
    }
    b.Resize(live);
    UpdateBounds();
    PublishBounds();
}

int ParticleSystem::GetParticles(Particle* records, int capacity)
{
    const int count = std::min(std::max(capacity, 0), GetParticleCount());
    ParticleBuffer& b = *m_Particles;
    // The channels are switched on before copying so that the axis and accumulator values can be
    // read for each record. SetParticles switches on the same ones.
    if (!b.UsesAxisOfRotation())
        b.SetUsesAxisOfRotation();
    b.SetNumEmitAccumulators(2);
    b.CopyToParticles(records, size_t(count), 0);
    return count;
}

// Applies the value to the whole connected group of systems. It climbs while the parent has a
// particle system and then walks down from that root. An object without one breaks the chain both
// ways: for system, plain object, system, a call on the lowest does not reach the top.
void ParticleSystem::SetPlayOnAwake(bool value)
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
    {
        m_Parameters->playOnAwake = value;
        return;
    }
    Transform* root = transform;
    for (Transform* parent = root->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        if (parent->GetGameObject().QueryComponentImplementation(kClassIDParticleSystem) == nullptr)
            break;
        root = parent;
    }
    std::vector<Transform*> pending{root};
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        ParticleSystem* system = static_cast<ParticleSystem*>(t->GetGameObject().QueryComponentImplementation(kClassIDParticleSystem));
        if (system == nullptr)
            continue;
        system->m_Parameters->playOnAwake = value;
        // Pushed in reverse so that the first child is taken from the stack first.
        for (int i = t->GetChildrenCount() - 1; i >= 0; --i)
            pending.push_back(&t->GetChild(i));
    }
}
