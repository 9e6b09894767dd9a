// What leaves a particle job besides the particles: sub-emitter requests (births, collisions and
// deaths that make child systems emit), the collision messages and the trigger callback, with the
// per-frame snapshots of the child systems and the execution of the requests on the main thread.
#include "Particles/ParticleSystem.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Math/Rotations.h"
#include "Math/RandomDistributions.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Particles/ParticleSystemManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace
{
// Ceiling for one frame's request estimate and for the emission that one estimated step may add.
const int kMaxSubEmitterRequests = 1024;
const float kEventSpan = 0.0001f;

// False for a buffer that is null or full, in which case the caller drops the request.
// AppendRequest does no check of its own, so this must be asked first.
bool HasRequestRoom(const ParticleSystemState& s) { return s.requests != nullptr && s.requestCount < s.requestCapacity; }

void AppendRequest(ParticleSystemState& s, const EmissionState& emission, const Vector3f& position, const Vector3f& velocity, int kind, int index,
                   int32_t count, int32_t rateCount, float span, float time)
{
    SubEmitterRequest& r = s.requests[s.requestCount++];
    r.emissionState = emission;
    r.position = position;
    r.velocity = velocity;
    r.kind = kind;
    r.subEmitterIndex = index;
    r.count = count;
    r.rateCount = rateCount;
    r.span = span;
    r.time = time;
    // ParticleSystemState::AdvanceTime adds each later step to the age, and EmitFromRequest
    // replays that time on the particles it spawns.
    r.age = 0.0f;
}

// A burst-count request (collision, death): the child's first burst, drawn on its generator.
int32_t FirstBurstCount(const SubEmitterSnapshot& snapshot)
{
    // A child without bursts gives 0, which callers take as "no request". Otherwise each call
    // moves the child's own generator on by a draw, so the order of deaths and collisions affects
    // the counts that follow.
    if (snapshot.emission.GetBurstCount() == 0 || snapshot.child == nullptr)
        return 0;
    return RandomRangedInt(snapshot.child->GetEmissionModule().random, snapshot.emission.cnt[0], snapshot.emission.cntmax[0]);
}

// Saturates instead of wrapping: a count of 3,000,000,000 becomes INT32_MAX, where a plain cast
// could turn it negative and EmitFromRequest would ignore it.
inline int32_t ToCount(uint64_t n) { return n > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(n); }

GameObject* GameObjectOfInstance(int32_t id)
{
    Object* object = Object::IDToPointer(id);
    if (object == nullptr)
        return nullptr;
    // Only components receive: an id that names anything else is skipped.
    Qorva::Component* component = dynamic_cast<Qorva::Component*>(object);
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}
}  // namespace

// --- snapshots and requests ---

void SubEmitterSnapshot::Bind(ParticleSystem& system)
{
    system.SetUpChannels();
    child = &system;
    // The emission settings are copied by value, so a job can read them from the snapshot. The
    // child pointer is still needed for its random generator.
    const EmissionModule& e = system.GetEmissionModule();
    emission.type = e.type;
    emission.rate = e.rate;
    emission.burstCount = e.GetBurstCount();
    for (int i = 0; i < EmissionModule::kMaxBursts; ++i)
    {
        emission.time[i] = e.time[i];
        emission.cnt[i] = e.cnt[i];
        emission.cntmax[i] = e.cntmax[i];
    }
    ParticleSystemState& s = system.GetState();
    // From here on the child emits through requests: Play on a sub-emitter just marks it as
    // playing and leaves stopEmitting set. proceduralInvalid makes MayBeCulled false, since
    // particles born from requests cannot be recomputed from the child's own clock.
    s.isSubEmitter = true;
    s.stopEmitting = true;
    s.proceduralInvalid = true;
}

// The velocity is the simulated part plus the part animated by the modules. When the system moves
// with its transform, its particles are stored in local space and are converted here, so requests
// hold world-space values whatever space the parent uses.
void ParticleSystem::GetParticleWorldState(size_t slot, Vector3f& position, Vector3f& velocity) const
{
    const ParticleBuffer& b = *m_Particles;
    position = Vector3f(b.Channel(kParticlePositionX)[slot], b.Channel(kParticlePositionY)[slot], b.Channel(kParticlePositionZ)[slot]);
    velocity = Vector3f(b.Channel(kParticleVelocityX)[slot] + b.Channel(kParticleAnimatedVelocityX)[slot],
                        b.Channel(kParticleVelocityY)[slot] + b.Channel(kParticleAnimatedVelocityY)[slot],
                        b.Channel(kParticleVelocityZ)[slot] + b.Channel(kParticleAnimatedVelocityZ)[slot]);
    if (m_Parameters->moveWithTransform)
    {
        position = m_State->localToWorld.MultiplyPoint3(position);
        velocity = m_State->localToWorld.MultiplyVector3(velocity);
    }
}

// Kind 0 (birth) runs the child's emission over the last step of the particle's life; the other
// kinds ask for the child's first burst at once. The carry left in emission belongs to the
// particle, and the caller must store it back for the next step.
void ParticleSystem::RecordSubEmitterRequest(EmissionState& emission, const SubEmitterSnapshot& snapshot, int kind, int subEmitterIndex,
                                             size_t slot, float time, float span, float duration)
{
    ParticleSystemState& s = *m_State;
    Vector3f position, velocity;
    GetParticleWorldState(slot, position, velocity);
    if (kind == 0)
    {
        if (snapshot.child == nullptr)
            return;
        // The window cannot begin before the child's emission does: with time 0.01 and span 0.02
        // it runs from 0 to 0.01.
        const float from = std::max(time - span, 0.0f);
        const EmitCount count = ComputeEmitCount(emission, snapshot.emission, snapshot.child->GetEmissionModule().random, velocity, from, time,
                                                 span, duration);
        // Room is tested after the count is computed, so the particle's carry moves on even when
        // the request is dropped.
        if (count.total != 0 && HasRequestRoom(s))
            AppendRequest(s, emission, position, velocity, kind, subEmitterIndex, ToCount(count.total), ToCount(count.rate), span, time);
        return;
    }
    const int32_t n = FirstBurstCount(snapshot);
    if (n > 0 && HasRequestRoom(s))
        AppendRequest(s, emission, position, velocity, kind, subEmitterIndex, n, 0, span, time);
}

// Removes a particle by moving the last live one into its slot. With 5 particles, killing slot 1
// copies slot 4 there and leaves count at 4. A caller's loop must therefore test the same slot
// again before going on, and must resize the buffer to the final count itself.
void ParticleSystem::KillParticle(size_t slot, size_t& count)
{
    ParticleSystemState& s = *m_State;
    // Deaths are recorded before the slot is overwritten, because position and velocity are read
    // from it.
    for (int32_t i = 0; i < s.subEmitterCounts[2]; ++i)
    {
        const SubEmitterSnapshot& snapshot = s.subEmitters[2][i];
        Vector3f position, velocity;
        GetParticleWorldState(slot, position, velocity);
        const int32_t n = FirstBurstCount(snapshot);
        if (n <= 0 || !HasRequestRoom(s))
            continue;
        // A death has no emission history, so it starts from a fresh state. Time and span are the
        // same tiny value, which puts the start of the window at 0.
        AppendRequest(s, EmissionState(), position, velocity, 2, i, n, 0, kEventSpan, kEventSpan);
    }
    m_Particles->CopyParticle(slot, count - 1);
    --count;
}

// Lets the particles in [from, end) drive the birth sub-emitters for one step. It works on any
// tail of the buffer, which EmitFromRequest uses to catch up just the particles it has added.
void ParticleSystem::UpdateBirthSubEmitters(size_t from, size_t end, float step)
{
    ParticleSystemState& s = *m_State;
    if (from >= end || s.subEmitterCounts[0] == 0)
        return;
    ParticleBuffer& b = *m_Particles;
    const float* age = b.Channel(kParticleAgePercent);
    const float* inv = b.Channel(kParticleInvStartLifetime);
    const int accumulators = b.GetNumEmitAccumulators();
    // Each birth sub-emitter keeps its fractional emission in its own accumulator channel, so
    // those beyond the channels present are left out.
    for (int32_t k = 0; k < s.subEmitterCounts[0] && k < accumulators; ++k)
    {
        const SubEmitterSnapshot& snapshot = s.subEmitters[0][k];
        float* carry = b.Channel(kParticleEmitAccumulator0 + k);
        for (size_t j = from; j < end; ++j)
        {
            // Turns the age percentage into seconds since birth, less the child's delay. Age 25
            // with an inverse lifetime of 0.5 (2 seconds) gives 25 * 0.01 / 0.5 = 0.5 s; a delay
            // of 0.2 leaves t = 0.3.
            const float t = age[j] * 0.01f / inv[j] - snapshot.childStartDelay;
            // Written as a negated range test so that a NaN time is skipped too.
            if (!(t >= 0.0f && t < snapshot.childDuration))
                continue;
            EmissionState emission;
            emission.carry = carry[j];
            RecordSubEmitterRequest(emission, snapshot, 0, k, j, t, step, snapshot.childDuration);
            carry[j] = emission.carry;
        }
    }
}

// Replaces the previous snapshots with new ones for births, collisions and deaths, and returns how
// many there are in total. EstimateSubEmitterRequests takes such a number to size its answer.
int ParticleSystem::BuildSubEmitterSnapshots()
{
    ParticleSystemState& s = *m_State;
    s.ReleaseSubEmitterBuffers();
    int total = 0;
    for (int kind = 0; kind < 3; ++kind)
    {
        ParticleSystem* children[2] = {nullptr, nullptr};
        int n = m_SubModule->GetSubEmitters(kind, children);
        // A system that names itself would stop its own emission: it is no sub-emitter of its own.
        n = int(std::remove(children, children + n, this) - children);
        if (n == 0)
            continue;
        SubEmitterSnapshot* snapshots =
            static_cast<SubEmitterSnapshot*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, sizeof(SubEmitterSnapshot) * size_t(n), 16));
        // The allocation is raw memory, so each snapshot is constructed in place before a field is
        // set.
        for (int i = 0; i < n; ++i)
        {
            SubEmitterSnapshot* snapshot = new (snapshots + i) SubEmitterSnapshot();
            ParticleSystem& child = *children[i];
            if (kind == 0)
            {
                const ParticleSystemParameters& cp = child.GetParameters();
                // The delay is drawn from a generator made from the child's seed, so each rebuild
                // gives the same delay as long as the seed stays the same. Drawing from a running
                // generator would move the delay between frames.
                Rand seeded(uint32_t(cp.randomSeed));
                snapshot->childStartDelay = cp.startDelay.Evaluate(0.0f, seeded.GetFloat());
                // A looping child has no end, so the duration test in UpdateBirthSubEmitters must
                // not cut it off.
                snapshot->childDuration = cp.looping ? FLT_MAX : cp.lengthInSec;
                snapshot->childLifetime = child.GetInitialModule().startLifetime.scalar;
            }
            snapshot->Bind(child);
        }
        s.subEmitters[kind] = snapshots;
        s.subEmitterCounts[kind] = n;
        total += n;
    }
    return total;
}

// Dry run of the coming steps that bounds the number of requests by assuming one per particle,
// step and sub-emitter. Deaths are not subtracted. With one sub-emitter, 10 particles, two steps
// and no emission, sum is 20 and the result is 20 + 10 + 5 = 35.
int ParticleSystem::EstimateSubEmitterRequests(float deltaTime, bool fixedTimeStep, int subEmitters)
{
    const ParticleSystemParameters& p = *m_Parameters;
    float step;
    if (fixedTimeStep)
        step = GetParticleClock().fixedDeltaTime;
    else if (deltaTime > 0.03f)
        step = deltaTime / std::ceil(deltaTime / 0.03f);
    else
        step = deltaTime;
    step *= p.speed;
    // The negated test also catches NaN, and a speed of 0 ends here, before the loop could run on
    // a zero step.
    if (!(step >= 0.0001f) || subEmitters <= 0)
        return 0;
    int64_t c = m_Particles->GetCount(), sum = 0;
    // Only the visible window of a long run is stepped (SkipToVisibleWindow).
    float t = m_State->cycleTime, remaining = float(std::min(double(deltaTime), VisibleWindow() + double(step)));
    EmissionState local;
    // The second condition ends the loop when remaining is so large that subtracting a step no
    // longer changes the float.
    while (remaining >= step && remaining - step < remaining)
    {
        remaining -= step;
        float next = t + step, window = step;
        if (p.looping)
            next = std::fmod(next, p.lengthInSec);
        else
        {
            // The last step of a non-looping cycle is shortened to what is left. Once the end is
            // reached, the window is 0.
            next = std::min(next, p.lengthInSec);
            window = next - t;
        }
        if (m_EmissionModule.enabled)
        {
            const EmitCount n = ComputeEmitCount(local, m_EmissionModule, m_EmissionModule.random, m_State->emitterVelocity, t, next, window,
                                                 p.lengthInSec);
            // Capping each step's emission keeps the running sums far from overflow even with
            // extreme rates.
            c += int64_t(std::min<uint64_t>(n.total, kMaxSubEmitterRequests));
        }
        sum += c;
        t = next;
        // The result is capped at the same limit, so further steps could not change it.
        if (int64_t(subEmitters) * sum >= kMaxSubEmitterRequests)
            break;
    }
    return int(std::min<int64_t>(int64_t(subEmitters) * (sum + c + 5), kMaxSubEmitterRequests));
}

// Hands each recorded request to its child system and then empties the list, so no request is
// carried out twice. The children are looked up again here, and an index outside the current list
// is skipped.
void ParticleSystem::ExecuteSubEmitterRequests()
{
    ParticleSystemState& s = *m_State;
    ParticleSystem* lists[3][2] = {};
    int counts[3] = {};
    for (int kind = 0; kind < 3; ++kind)
        counts[kind] = m_SubModule->GetSubEmitters(kind, lists[kind]);
    for (int32_t i = 0; i < s.requestCount; ++i)
    {
        const SubEmitterRequest& r = s.requests[i];
        if (r.kind < 0 || r.kind > 2 || r.subEmitterIndex < 0 || r.subEmitterIndex >= counts[r.kind])
            continue;
        ParticleSystem* target = lists[r.kind][r.subEmitterIndex];
        if (target != nullptr && target != this)
            target->EmitFromRequest(r);
    }
    s.requestCount = 0;
}

// Spawns the particles of one request: it builds a frame at the parent particle's position facing
// along its velocity, adds the particles behind the existing ones, and steps them through the time
// passed since the request was recorded. The particle limit may reduce the count or turn the call
// into a no-op.
void ParticleSystem::EmitFromRequest(const SubEmitterRequest& request)
{
    if (request.count <= 0)
        return;
    ParticleSystemState& s = *m_State;
    const ParticleSystemParameters& p = *m_Parameters;
    const float speed = Magnitude(request.velocity);
    const Vector3f dir = speed > 0.00001f ? request.velocity / speed : Vector3f(0, 0, 0);
    const float a = std::fabs(Dot(dir, Vector3f(0, 0, 1)));
    // The up vector follows the direction: motion along z gives a = 1 and up = y, motion along y
    // gives a = 0 and up = z. If no rotation can be built, the matrix keeps its identity rotation.
    const Vector3f up = Vector3f(0, 1, 0) * a + Vector3f(0, 0, 1) * (1.0f - a);
    Matrix3x3f rotation;
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (LookRotationToMatrix(dir, up, &rotation))
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                matrix.Get(r, c) = rotation.Get(r, c);
    matrix.SetPosition(request.position);
    Vector3f velocity = request.velocity;
    // Requests hold world-space values, so a child that simulates in its own space needs both the
    // frame and the velocity converted.
    if (p.moveWithTransform)
    {
        Matrix4x4f local;
        MultiplyMatrices4x4(s.worldToLocal, matrix, local);
        matrix = local;
        velocity = s.worldToLocal.MultiplyVector3(velocity);
    }
    const float time = p.looping ? std::fmod(request.time, p.lengthInSec) : request.time;
    ParticleBuffer& b = *m_Particles;
    const size_t before = b.GetCount();
    // A limit lowered below the present count gives zero room, not a negative number that would
    // become huge as size_t.
    const int64_t room = std::max<int64_t>(int64_t(m_InitialModule->maxNumParticles) - int64_t(before), 0);
    const size_t wanted = size_t(std::min<int64_t>(request.count, room));
    if (wanted == 0)
        return;
    // New particles start at a multiple of 4. With 5 present they begin at slot 8, and
    // CompactAfterSpawn at the end closes the gap of slots 5 to 7.
    const size_t first = RoundUpToMultiple(before, 4);
    const size_t n = FitSpawnInMemory(first, wanted);
    if (n == 0)
        return;
    if (before == 0)
        SetUpChannels();
    b.Reserve(RoundUpToMultiple(RoundUpToMultiple(first + n, 4), 64));
    b.Resize(first + n);
    EmissionState emission = request.emissionState;
    SpawnParticles(emission, velocity, matrix, first, request.span, time, uint64_t(std::max(request.rateCount, 0)), 0.0f, n, nullptr);
    // first is 0 exactly when the buffer was empty, so the system may have been idle. It is
    // registered for updates, but with its own emission off, and stoppedAt is set to now so that
    // its lifetime check counts from this spawn.
    if (first == 0)
    {
        GameObject* go = GetGameObjectPtr();
        if (go != nullptr && go->IsActive())
        {
            if (!s.playing)
            {
                s.playing = true;
                s.stopEmitting = true;
            }
            AddToManager();
        }
        s.stopEmitting = true;
        s.stoppedAt = GetParticleClock().currentTime;
    }
    // A request recorded early in the frame catches up with the steps that followed it.
    const float fixedStep = GetParticleClock().fixedDeltaTime;
    // Whole steps only: an age of 0.05 with a step of 0.02 runs twice and drops the last 0.01. The
    // lower bound keeps a zero step from looping forever, and the loop also ends once no new
    // particle is left.
    if (fixedStep > 0.0001f && fixedStep <= request.age)
        for (float remaining = request.age; remaining >= fixedStep && b.GetCount() > first; remaining -= fixedStep)
        {
            RunModulesBeforeIntegration(first, b.GetCount(), fixedStep);
            Integrate(first, fixedStep);
            if (m_SubModule->enabled)
                UpdateBirthSubEmitters(first, b.GetCount(), fixedStep);
        }
    // Particles can die during the catch-up, so the count is read again, and the subtraction is
    // guarded because size_t would wrap below zero.
    const size_t after = b.GetCount();
    CompactAfterSpawn(first, before, after > first ? after - first : 0);
}

// --- collision messages and the trigger callback ---

bool ParticleSystem::SendCollisionMessages()
{
    // Every message runs scripts, which may destroy this system, its game object or the receivers,
    // or simulate this system again (its event list then changes): all are found again after each.
    const int32_t selfID = GetInstanceID();
    // Neighbouring events with the same receiver share one pair of messages: receivers 7, 7, 9, 7
    // send for 7, 9 and 7. lastFound says whether last holds a real id, so no id value has to be
    // reserved.
    int32_t last = -1;
    bool lastFound = false;
    for (size_t i = 0;; ++i)
    {
        // This check comes before any member is touched. A false result tells the caller that the
        // system is gone and must not be used further.
        if (Object::IDToPointer(selfID) != this)
            return false;
        GameObject* self = GetGameObjectPtr();
        const dynamic_array<ParticleCollisionEvent>& events = m_Particles->GetCollisionEvents();
        if (self == nullptr || i >= events.size())
            return true;
        const ParticleCollisionEvent& e = events[i];
        if (lastFound && e.receiverInstanceID == last)
            continue;
        GameObject* receiver = GameObjectOfInstance(e.receiverInstanceID);
        lastFound = false;
        if (receiver == nullptr)
            continue;
        last = e.receiverInstanceID;
        lastFound = true;
        // The id is kept because the message to self may destroy the receiver, leaving the pointer
        // dangling.
        const int32_t receiverID = receiver->GetInstanceID();
        MessageData toSelf = MessageData::Pointer(kClassIDGameObject, receiver);
        self->SendMessageAny(kParticleCollisionEvent, toSelf);
        if (Object::IDToPointer(selfID) != this || GetGameObjectPtr() == nullptr)
            return Object::IDToPointer(selfID) == this;
        receiver = static_cast<GameObject*>(Object::IDToPointer(receiverID));
        if (receiver == nullptr)
            continue;
        MessageData toReceiver = MessageData::Pointer(kClassIDGameObject, GetGameObjectPtr());
        receiver->SendMessageAny(kParticleCollisionEvent, toReceiver);
    }
}

// Finds the first event whose receiver is a component of the given game object and copies the run
// of neighbouring events with that same receiver id. The run stops at the first different id or
// when out is full; the result is the number written.
int ParticleSystem::GetCollisionEvents(int32_t gameObjectInstanceID, ParticleCollisionEvent* out, int maximum)
{
    const dynamic_array<ParticleCollisionEvent>& events = m_Particles->GetCollisionEvents();
    for (size_t i = 0; i < events.size(); ++i)
    {
        GameObject* go = GameObjectOfInstance(events[i].receiverInstanceID);
        if (go == nullptr || go->GetInstanceID() != gameObjectInstanceID)
            continue;
        int n = 0;
        for (size_t k = i; k < events.size() && n < maximum && events[k].receiverInstanceID == events[i].receiverInstanceID; ++k)
            out[n++] = events[k];
        return n;
    }
    return 0;
}

int ParticleSystem::GetTriggerParticles(int row, Particle* out, int maximum)
{
    if (row < 0 || row > 3 || maximum <= 0)
        return 0;
    const dynamic_array<int32_t>& slots = m_Particles->GetTriggerIndices(row);
    const size_t live = m_Particles->GetCount();
    int n = 0;
    for (size_t i = 0; i < slots.size() && n < maximum; ++i)
    {
        // A slot at or beyond the live count (the list outlived a removal) names no particle.
        if (slots[i] < 0 || size_t(slots[i]) >= live)
            continue;
        // Copied one by one because the listed slots need not be adjacent. Output stays packed, so
        // the result may be smaller than the list.
        m_Particles->CopyToParticles(out + n, 1, size_t(slots[i]));
        ++n;
    }
    return n;
}

// Runs the script callback first and then removes the particles whose age has reached 100 percent.
// Returns false when the callback destroyed the system, after which no member may be used.
bool ParticleSystem::ProcessTriggerCallback()
{
    if (GameObject* go = GetGameObjectPtr())
    {
        const int32_t selfID = GetInstanceID();
        MessageData none;
        go->SendMessageAny(kParticleTriggerEvent, none);
        if (Object::IDToPointer(selfID) != this)
            return false;
    }
    // The buffer's count and channel are read after the message, since a script may have changed
    // the particles.
    ParticleBuffer& b = *m_Particles;
    size_t count = b.GetCount();
    const float* age = b.Channel(kParticleAgePercent);
    for (size_t slot = 0; slot < count;)
    {
        if (age[slot] >= 100.0f)
            KillParticle(slot, count);
        else
            ++slot;
    }
    b.Resize(count);
    return true;
}
