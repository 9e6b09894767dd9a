/*
 * Turns a rate and a few timed bursts into a whole number of particles for each step.
 * ComputeEmitCount integrates the rate over the step, carries the fraction on in EmissionState,
 * and adds the bursts whose times the step crossed. The state must therefore persist from one step
 * to the next.
 */
#include "Particles/Modules/EmissionModule.h"

#include <cmath>

EmissionModule::EmissionModule() : ParticleModule(true), type(kEmissionTypeTime), burstCount(0), random(0)
{
    for (int i = 0; i < kMaxBursts; ++i)
    {
        time[i] = 0.0f;
        cnt[i] = 30;
        cntmax[i] = 30;
    }
    rate.SetConstant(10.0f);
}

void EmissionModule::CheckConsistency()
{
    // Written so that NaN also becomes 0. Rebuild follows because scalar was changed directly.
    rate.scalar = rate.scalar > 0.0f ? rate.scalar : 0.0f;
    rate.Rebuild();
    burstCount = GetBurstCount();
    for (int i = 0; i < burstCount; ++i)
    {
        time[i] = time[i] > 0.0f ? time[i] : 0.0f;
        cntmax[i] = cntmax[i] > cnt[i] ? cntmax[i] : cnt[i];
    }
}

float EmissionModule::EvaluateRate(float duration, float t, float span, float r) const
{
    const float value = rate.Evaluate(t / duration, r);
    return span * (value > 0.0f ? value : 0.0f);
}

int32_t EmissionModule::CountBursts(float from, float to, Rand& rand) const
{
    int32_t sum = 0;
    const int count = GetBurstCount();
    for (int i = 0; i < count; ++i)
    {
        // The window includes from but not to, so a burst on the border of two adjoining steps
        // fires once.
        if (!(from <= time[i] && time[i] < to))
            continue;
        const int32_t lo = cnt[i], hi = cntmax[i];
        // The upper count is never drawn: 10 and 13 give 10, 11 or 12. Equal counts draw nothing
        // from rand.
        if (lo < hi)
            sum += lo + int32_t(rand.Get() % uint32_t(hi - lo));
        else if (lo > hi)
            sum += lo - int32_t(rand.Get() % uint32_t(lo - hi));
        else
            sum += lo;
    }
    return sum;
}

EmitCount ComputeEmitCount(EmissionState& state, const EmissionModule& module, Rand& rand, const Vector3f& emitterVelocity, float from,
                           float to, float deltaTime, float duration)
{
    const float r = rand.GetFloat();
    float amount;
    const bool overTime = module.type == kEmissionTypeTime;
    const float fromC = from > 0.0f ? from : 0.0f, toC = to > 0.0f ? to : 0.0f;
    if (!overTime)
    {
        const float speed = std::sqrt(emitterVelocity.x * emitterVelocity.x + emitterVelocity.y * emitterVelocity.y +
                                      emitterVelocity.z * emitterVelocity.z);
        // Rate × time × speed is rate × distance: a rate of 2 at speed 3 for 0.5 seconds gives 3
        // particles.
        amount = module.EvaluateRate(duration, to, deltaTime, r) * speed;
    }
    else if (fromC > toC)
    {
        // The cycle wrapped, so the step is its tail plus its new start: with duration 5, from 4.9
        // to 0.1 covers 0.1 + 0.1 seconds.
        amount = module.EvaluateRate(duration, toC, toC, r) + module.EvaluateRate(duration, duration, duration - fromC, r);
    }
    else
    {
        amount = module.EvaluateRate(duration, toC, toC - fromC, r);
    }
    state.interval = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    // At 0.4 per step the carry goes 0.4, 0.8, 1.2; the third step emits one and keeps 0.2.
    state.carry += amount;
    const float whole = std::trunc(state.carry);
    state.carry -= whole;
    EmitCount result;
    result.rate = uint64_t(whole);
    result.total = result.rate;
    if (overTime)
    {
        if (fromC > toC)
        {
            const int32_t first = module.CountBursts(0.0f, toC, rand);
            // The small extension lets a burst placed exactly at the cycle's end fall inside the
            // half-open window.
            const int32_t second = module.CountBursts(fromC, duration + 0.0001f, rand);
            result.total += uint64_t(first > 0 ? first : 0) + uint64_t(second > 0 ? second : 0);
        }
        else
        {
            // Negative counts (possible from damaged data) add nothing.
            const int32_t bursts = module.CountBursts(fromC, toC, rand);
            result.total += uint64_t(bursts > 0 ? bursts : 0);
        }
    }
    return result;
}
