// Turning emission counts into particles: a spawn per sub-step (aligned to four, start values,
// shape, start speed, the spread over the sub-step), emission over distance, the closed-form mode's
// batches, and the capacity estimates.
#include "Particles/ParticleSystem.h"

#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Random/Rand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Turns one sub-step's emission count into live particles. New slots start at a multiple of four,
// SpawnParticles fills and ages them, and CompactAfterSpawn then closes the gap left before them.
// rateCount says how many of totalCount come from the steady rate; the rest appear at the end of
// the step.
void ParticleSystem::Spawn(float, float toTime, float delta, uint64_t rateCount, uint64_t totalCount, float stepsAhead)
{
    if (totalCount == 0)
        return;
    ParticleBuffer& b = *m_Particles;
    const size_t count = b.GetCount();
    // A count already above maxNumParticles gives zero room instead of a negative number that
    // would wrap when cast: 120 live with a cap of 100 yields 0.
    const int64_t room = std::max<int64_t>(int64_t(m_InitialModule->maxNumParticles) - int64_t(count), 0);
    const size_t wanted = size_t(std::min<uint64_t>(totalCount, uint64_t(room)));
    if (wanted == 0)
        return;
    // With 5 live particles the new ones start at slot 8. Slots 5 to 7 hold no valid particle
    // until CompactAfterSpawn runs, so nothing in between may treat the buffer as dense.
    const size_t first = RoundUpToMultiple(count, 4);
    const size_t n = FitSpawnInMemory(first, wanted);
    if (n == 0)
        return;
    const size_t aligned = RoundUpToMultiple(first + n, 4);
    // Capacity grows in blocks of 64, so a run of small spawns does not ask for a new size each
    // time. Reserving to a multiple of four also leaves room for code that pads the last group, as
    // UpdateBounds does.
    b.Reserve(RoundUpToMultiple(aligned, 64));
    b.Resize(first + n);
    // Particles that move with the transform are kept in its local space, so they start from
    // identity; the others are placed in world space at once.
    const Matrix4x4f& matrix = m_Parameters->moveWithTransform ? Matrix4x4f::identity : m_State->localToWorld;
    SpawnParticles(m_State->emissionState, m_State->emitterVelocity, matrix, first, delta, toTime, rateCount, stepsAhead, n, nullptr);
    CompactAfterSpawn(first, count, b.GetCount() - first);
}

// Expects the buffer already resized, with the new particles running from firstNew to its end.
// Start values come first, then the shape, then the speed, which scales the velocity those two
// left behind. Each particle is then advanced by its own share of the step, and those that outlive
// their lifetime within it are removed. counter may be null; otherwise it drops by one for each
// such death and stops at zero.
void ParticleSystem::SpawnParticles(EmissionState& emission, const Vector3f& emitterVelocity, const Matrix4x4f& matrix, size_t firstNew,
                                    float delta, float cycleTime, uint64_t rateCount, float stepsAhead, size_t, size_t* counter)
{
    ParticleBuffer& b = *m_Particles;
    m_InitialModule->InitializeParticles(*m_Parameters, b, matrix, firstNew, cycleTime);
    if (m_ShapeModule.enabled)
        m_ShapeModule.Emit(*m_State, b, matrix, firstNew, true);
    ApplyStartSpeed(firstNew, emitterVelocity, cycleTime, true);

    const size_t count = b.GetCount();
    float* px = b.Channel(kParticlePositionX);
    float* py = b.Channel(kParticlePositionY);
    float* pz = b.Channel(kParticlePositionZ);
    for (size_t i = firstNew; i < count; ++i)
    {
        const size_t k = i - firstNew;
        float f = 0.0f;
        // f is the fraction of the step that the particle has already lived. With carry 0.5 and
        // interval 0.25 the first four get 0.125, 0.375, 0.625 and 0.875. Particles from rateCount
        // on keep 0: they are born at the end of the step.
        if (k < rateCount)
            f = std::min(std::max((float(k) + emission.carry) * emission.interval, 0.0f), 1.0f);
        const float g = f * delta;
        // Modules run for one particle at a time here because g differs from particle to particle.
        RunModulesBeforeIntegration(i, i + 1, g);
        // The start position was taken from the emitter's current place, so it is moved back along
        // the emitter's path to where the birth happened. With f 0.25, stepsAhead 2, delta 0.02
        // and an emitter speed of 10, that is 0.045 seconds, or 0.45 units.
        const float back = (f + stepsAhead) * delta;
        px[i] -= back * emitterVelocity.x;
        py[i] -= back * emitterVelocity.y;
        pz[i] -= back * emitterVelocity.z;
        // Age is kept in percent of the lifetime: 0.02 seconds of a 5 second life adds 0.4.
        b.Channel(kParticleAgePercent)[i] += g * 100.0f * b.Channel(kParticleInvStartLifetime)[i];
        px[i] += (b.Channel(kParticleVelocityX)[i] + b.Channel(kParticleAnimatedVelocityX)[i]) * g;
        py[i] += (b.Channel(kParticleVelocityY)[i] + b.Channel(kParticleAnimatedVelocityY)[i]) * g;
        pz[i] += (b.Channel(kParticleVelocityZ)[i] + b.Channel(kParticleAnimatedVelocityZ)[i]) * g;
        if (b.UsesRotationalSpeed())
        {
            b.Channel(kParticleRotationZ)[i] += b.Channel(kParticleRotationalSpeedZ)[i] * g;
            if (b.Uses3DRotation())
            {
                b.Channel(kParticleRotationX)[i] += b.Channel(kParticleRotationalSpeedX)[i] * g;
                b.Channel(kParticleRotationY)[i] += b.Channel(kParticleRotationalSpeedY)[i] * g;
            }
        }
        // A particle born inside the step runs its birth sub-emitters for its own part of it.
        if (m_SubModule->enabled)
            UpdateBirthSubEmitters(i, i + 1, g);
    }
    // Deaths wait for this second pass because k above is counted from the slot index, and a
    // removal inside the first loop would disturb it. After a kill i stays put, so the slot is
    // tested again with whatever it now holds.
    size_t live = count;
    for (size_t i = firstNew; i < live;)
    {
        if (b.Channel(kParticleAgePercent)[i] > 100.0f)
        {
            KillParticle(i, live);
            if (counter != nullptr && *counter > 0)
                --*counter;
        }
        else
        {
            ++i;
        }
    }
    b.Resize(live);
}

// Scales the direction in the velocity channels by the start speed and then adds the emitter's
// velocity where the settings ask for it. Nothing is inherited when particles move with the
// transform.
void ParticleSystem::ApplyStartSpeed(size_t first, const Vector3f& emitterVelocity, float cycleTime, bool applyStartSpeed)
{
    ParticleBuffer& b = *m_Particles;
    const float u = cycleTime / m_Parameters->lengthInSec;
    const size_t count = b.GetCount();
    float* v[3] = {b.Channel(kParticleVelocityX), b.Channel(kParticleVelocityY), b.Channel(kParticleVelocityZ)};
    const uint32_t* seeds = b.RandomSeeds();
    if (applyStartSpeed)
        for (size_t i = first; i < count; ++i)
        {
            // The particle's seed plus a fixed offset picks the random value, so evaluating it
            // again gives the same speed. GenerateFromBatches relies on the same expression.
            const float speed = m_InitialModule->startSpeed.Evaluate(u, ParticleRandomFraction(seeds[i] + kParticleRandomStartSpeed));
            v[0][i] *= speed;
            v[1][i] *= speed;
            v[2][i] *= speed;
        }
    const InheritVelocityModule& inherit = *m_InheritVelocityModule;
    if (!inherit.enabled || m_Parameters->moveWithTransform || inherit.m_Mode != kInheritVelocityInitial)
        return;
    const int mode = inherit.m_Curve.minMaxState;
    // A constant share can be added once at birth. For curves the emitter velocity is only stored
    // with the particle, and no share is applied here.
    if (mode == kMinMaxConstant || mode == kMinMaxRandomConstants)
    {
        for (size_t i = first; i < count; ++i)
        {
            const float share = inherit.m_Curve.Evaluate(u, ParticleRandomFraction(seeds[i] + kParticleRandomInheritVelocity));
            v[0][i] += emitterVelocity.x * share;
            v[1][i] += emitterVelocity.y * share;
            v[2][i] += emitterVelocity.z * share;
        }
    }
    else if (b.UsesEmitterVelocity())
    {
        for (size_t i = first; i < count; ++i)
        {
            b.Channel(kParticleEmitterVelocityX)[i] = emitterVelocity.x;
            b.Channel(kParticleEmitterVelocityY)[i] = emitterVelocity.y;
            b.Channel(kParticleEmitterVelocityZ)[i] = emitterVelocity.z;
        }
    }
}

// Fills the gap from the tail, so at most as many particles move as the gap has slots. With 5 old
// particles and 10 new ones from slot 8, slots 15 to 17 go to 5 to 7 and the count becomes 15.
// With a single new particle, slot 8 goes to 5 and the count is 6. The order of the new particles
// is not kept.
void ParticleSystem::CompactAfterSpawn(size_t firstNew, size_t previousCount, size_t newCount)
{
    ParticleBuffer& b = *m_Particles;
    if (firstNew > previousCount)
    {
        const size_t moves = std::min(newCount, firstNew - previousCount);
        const size_t end = firstNew + newCount;
        for (size_t k = 0; k < moves; ++k)
            b.CopyParticle(previousCount + k, end - moves + k);
    }
    b.Resize(previousCount + newCount);
}

void ParticleSystem::EmitOverDistance(float scaledDelta)
{
    ParticleSystemState& s = *m_State;
    const ParticleSystemParameters& p = *m_Parameters;
    const float t = s.cycleTime + s.pendingTime;
    // A looping system wraps: time 5.2 in a 5 second cycle becomes 0.2. One that does not loop
    // stops at 5.
    const float end = p.looping ? std::fmod(t, p.lengthInSec) : std::min(t, p.lengthInSec);
    EmitCount count = {0, 0};
    if (m_EmissionModule.enabled)
        count = ComputeEmitCount(s.emissionState, m_EmissionModule, m_EmissionModule.random, s.emitterVelocity, s.cycleTime, end, scaledDelta,
                                 p.lengthInSec);
    Spawn(s.cycleTime, end, scaledDelta, count.rate, count.total, 0.0f);
}

// Returns how many of n particles fit under the allocation limit when they start at slot first,
// possibly zero. If the limit allows 10 slots, first 8 and n 5 give 2. The shortfall is reported
// once per system, so a spawn repeated each step does not flood the log.
size_t ParticleSystem::FitSpawnInMemory(size_t first, size_t n)
{
    const size_t most = GetScriptAllocationLimit() / kParticleBytesEach;
    const size_t fits = most > first ? std::min(n, most - first) : 0;
    if (fits < n && !m_SpawnLimitReported)
    {
        m_SpawnLimitReported = true;
        CheckScriptCount(int64_t(std::min<uint64_t>(uint64_t(first) + n, INT64_MAX)), kParticleBytesEach, "ParticleSystem.maxParticles",
                         GetInstanceID());
    }
    return fits;
}

// The closed-form counterpart of Spawn: it stores when and how many, and creates no particles. The
// particle cap is held against the sum of the recorded batches, since the buffer is rebuilt from
// them.
void ParticleSystem::RecordEmissionBatch(float endTime, float delta, uint64_t rateCount, uint64_t totalCount)
{
    ParticleSystemState& s = *m_State;
    int64_t total = 0;
    for (const ParticleEmissionBatch& batch : s.emissionBatches)
        total += batch.count;
    const int64_t room = std::max<int64_t>(int64_t(m_InitialModule->maxNumParticles) - total, 0);
    int64_t n = std::min<int64_t>(int64_t(std::min<uint64_t>(totalCount, uint64_t(INT64_MAX))), room);
    if (n <= 0)
        return;
    n = int64_t(FitSpawnInMemory(size_t(total), size_t(n)));
    if (n == 0)
        return;
    ParticleEmissionBatch batch;
    batch.time = endTime;
    batch.age = 0.0f;
    batch.carry = s.emissionState.carry;
    // The interval is a fraction of the step, so this is the time in seconds between two births:
    // 0.25 of a 0.1 second step is 0.025.
    batch.increment = s.emissionState.interval * delta;
    batch.count = int32_t(std::min<int64_t>(n, INT32_MAX));
    batch.rateCount = int64_t(rateCount);
    s.emissionBatches.push_back(batch);
}

// Rebuilds the whole buffer from the recorded batches, computing each particle's state directly
// from its age instead of stepping it. Earlier buffer contents are discarded.
void ParticleSystem::GenerateFromBatches()
{
    ParticleSystemState& s = *m_State;
    if (s.emissionBatches.empty())
        return;
    ParticleBuffer& b = *m_Particles;
    int64_t total = 0;
    for (const ParticleEmissionBatch& batch : s.emissionBatches)
        total += batch.count;
    b.Resize(0);
    b.Reserve(RoundUpToMultiple(size_t(total), 64));
    std::vector<size_t> firsts;
    firsts.reserve(s.emissionBatches.size());
    for (const ParticleEmissionBatch& batch : s.emissionBatches)
    {
        // A batch's start index is noted before it is filled, because the batch may produce fewer
        // particles than its count. Its end is the next batch's start, or the final count for the
        // last one.
        firsts.push_back(b.GetCount());
        m_InitialModule->InitializeProceduralParticles(*m_Parameters, s, b, batch);
    }
    if (m_ShapeModule.enabled)
    {
        const Matrix4x4f& matrix = m_Parameters->moveWithTransform ? Matrix4x4f::identity : s.localToWorld;
        m_ShapeModule.Emit(s, b, matrix, 0, true);
    }
    const Vector3f gravity = m_InitialModule->GetGravity(*m_Parameters, s);
    const size_t count = b.GetCount();
    const uint32_t* seeds = b.RandomSeeds();
    for (size_t j = 0; j < s.emissionBatches.size(); ++j)
    {
        const ParticleEmissionBatch& batch = s.emissionBatches[j];
        const size_t begin = firsts[j], end = j + 1 < firsts.size() ? firsts[j + 1] : count;
        // Start speed is read at the cycle time of the batch's emission, not at the present time,
        // so it stays the same from one rebuild to the next.
        const float u = batch.time / m_Parameters->lengthInSec;
        for (size_t i = begin; i < end; ++i)
        {
            const size_t k = i - begin;
            const float speed = m_InitialModule->startSpeed.Evaluate(u, ParticleRandomFraction(seeds[i] + kParticleRandomStartSpeed));
            Vector3f v(b.Channel(kParticleVelocityX)[i] * speed, b.Channel(kParticleVelocityY)[i] * speed,
                       b.Channel(kParticleVelocityZ)[i] * speed);
            // Rate particles are spread as in SpawnParticles, with k counted from the batch's
            // start. The rest share the batch's age.
            const float a = int64_t(k) < batch.rateCount ? batch.age + (float(k) + batch.carry) * batch.increment : batch.age;
            // Constant acceleration solved for age a. With no start velocity, gravity -10 and age
            // 2, the offset is -20 and the speed below also becomes -20. The position has to be
            // computed before v takes up gravity, or gravity would count twice more.
            b.Channel(kParticlePositionX)[i] += v.x * a + gravity.x * a * a * 0.5f;
            b.Channel(kParticlePositionY)[i] += v.y * a + gravity.y * a * a * 0.5f;
            b.Channel(kParticlePositionZ)[i] += v.z * a + gravity.z * a * a * 0.5f;
            v += gravity * a;
            b.Channel(kParticleVelocityX)[i] = v.x;
            b.Channel(kParticleVelocityY)[i] = v.y;
            b.Channel(kParticleVelocityZ)[i] = v.z;
        }
    }
    // Batches at the end that produced nothing are dropped.
    while (!s.emissionBatches.empty() && firsts[s.emissionBatches.size() - 1] == count)
    {
        s.emissionBatches.resize_uninitialized(s.emissionBatches.size() - 1);
        firsts.pop_back();
    }
    // The rebuilt particles start with no animated velocity: the velocity module sets it again.
    if (m_VelocityModule->enabled)
        m_VelocityModule->UpdateProcedural(*m_Parameters, s, b);
    if (m_ForceModule->enabled)
        m_ForceModule->UpdateProcedural(*m_Parameters, s, b);
    if (m_RotationModule->enabled)
        m_RotationModule->IntegrateProcedural(s, b, m_InitialModule->randomizeRotationDirection);
}

// True when each particle's state can be computed from its age alone. Local space is required
// because RecordEmissionBatch stores no transform to place older particles with. Modules that
// depend on other objects, on current speed or on events rule the mode out, as do curves that are
// not segmentable.
bool ParticleSystem::ComputeSupportsProcedural() const
{
    if (!m_Parameters->moveWithTransform || m_EmissionModule.type != kEmissionTypeTime)
        return false;
    if (m_ExternalForcesModule->enabled || m_ClampVelocityModule->enabled || m_RotationBySpeedModule->enabled || m_CollisionModule->enabled ||
        m_TriggerModule->enabled || m_SubModule->enabled)
        return false;
    if (m_RotationModule->enabled)
    {
        if (!m_RotationModule->curve.IsSegmentable())
            return false;
        if (m_RotationModule->separateAxes && (!m_RotationModule->x.IsSegmentable() || !m_RotationModule->y.IsSegmentable()))
            return false;
    }
    if (m_VelocityModule->enabled &&
        (!m_VelocityModule->x.IsSegmentable() || !m_VelocityModule->y.IsSegmentable() || !m_VelocityModule->z.IsSegmentable()))
        return false;
    // A force drawn anew each frame depends on the frames that passed, so no formula over age can
    // reproduce it.
    if (m_ForceModule->enabled && (!m_ForceModule->x.IsSegmentable() || !m_ForceModule->y.IsSegmentable() || !m_ForceModule->z.IsSegmentable() ||
                                   m_ForceModule->randomizePerFrame))
        return false;
    return true;
}

// Steady emission contributes the longest lifetime times the highest rate, rounded up: 2.5 seconds
// at 10.5 per second gives 27. The heaviest overlap of bursts is added on top.
uint64_t ParticleSystem::EstimateMaxParticles() const
{
    const float lifetime = m_InitialModule->startLifetime.FindValueRange().second;
    const float rate = m_EmissionModule.rate.FindValueRange().second;
    const double fromRate = std::ceil(double(std::max(lifetime, 0.0f)) * double(std::max(rate, 0.0f)));
    // Converting a double that is infinite, NaN or too large for the integer is undefined, so such
    // products become 1e18, which still leaves room to add the bursts.
    uint64_t estimate = std::isfinite(fromRate) && fromRate < 1e18 ? uint64_t(fromRate) : uint64_t(1e18);
    int64_t largestBurst = 0;
    const int bursts = m_EmissionModule.GetBurstCount();
    for (int i = 0; i < bursts; ++i)
    {
        int64_t sum = 0;
        // Sums the bursts that fall within one lifetime of burst i. Times 0, 1 and 4 with counts
        // 10, 20 and 25 and a lifetime of 2 give 30, 20 and 25, so 30 is kept. Stopping at the
        // first late burst counts on times in ascending order.
        for (int j = i; j < bursts; ++j)
        {
            if (j > i && m_EmissionModule.time[j] > m_EmissionModule.time[i] + lifetime)
                break;
            sum += std::max(m_EmissionModule.cntmax[j], 0);
        }
        largestBurst = std::max(largestBurst, sum);
    }
    return estimate + uint64_t(largestBurst);
}

namespace
{
// Returns the largest summed lifetime over the chains below this system, or 0 if it has no usable
// sub-emitter. path holds only the ancestors of the current call, so a child shared by two
// branches is still measured in both.
float MaxLifetimeThroughChain(const ParticleSystem& system, float lifetimeSoFar, std::vector<const ParticleSystem*>& path)
{
    path.push_back(&system);
    float best = 0.0f;
    const SubModule& sub = system.GetSubModule();
    for (const PPtr<ParticleSystem>& reference : sub.subEmitters)
    {
        const ParticleSystem* child = reference;
        // A system already on the path (the system itself or an ancestor) ends the chain: a cycle
        // of sub-emitters would otherwise never finish.
        if (child == nullptr || std::find(path.begin(), path.end(), child) != path.end())
            continue;
        const float L = lifetimeSoFar + child->GetInitialModule().startLifetime.FindValueRange().second;
        // L is compared as well because the recursive call returns 0 for a child without children.
        // From 2 seconds, a child of 3 and a grandchild of 1 give 5 and then 6.
        best = std::max(best, std::max(L, MaxLifetimeThroughChain(*child, L, path)));
    }
    path.pop_back();
    return best;
}
}  // namespace

// lifetimeSoFar must already include the system's own lifetime if that is to count, since only the
// children's lifetimes are added.
float ParticleSystem::MaxLifetimeThroughSubEmitters(const ParticleSystem& system, float lifetimeSoFar)
{
    std::vector<const ParticleSystem*> path;
    return MaxLifetimeThroughChain(system, lifetimeSoFar, path);
}
