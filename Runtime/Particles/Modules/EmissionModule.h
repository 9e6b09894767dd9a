#pragma once
// How many particles a system creates per step: a rate per second of the cycle or per unit of
// distance the emitter moved, plus up to four bursts at fixed cycle times. Owns the random
// generator of every emission decision.

#include "Foundation/Random/Rand.h"
#include "Math/Vector3.h"
#include "Particles/ParticleModule.h"

#include <cstdint>

struct EmissionState
{
    float interval = 0.0f;
    float carry = 0.0f;
};

enum { kEmissionTypeTime = 0, kEmissionTypeDistance = 1 };

class EmissionModule : public ParticleModule
{
public:
    enum { kMaxBursts = 4 };

    EmissionModule();
    void CheckConsistency();
    void ResetSeed(uint32_t seed) { random.SetSeed(seed); }

    float EvaluateRate(float duration, float time, float span, float r) const;
    int32_t CountBursts(float from, float to, Rand& rand) const;
    // A burst count read from outside data beyond the four slots is limited to them.
    int32_t GetBurstCount() const { return burstCount < 0 ? 0 : (burstCount > kMaxBursts ? kMaxBursts : burstCount); }

    static const char* GetTypeString() { return "EmissionModule"; }
    template<class T>
    void Transfer(T& transfer)
    {
        static const char* const kCnt[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kCntMax[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        static const char* const kTime[4] = {"time0", "time1", "time2", "time3"};
        transfer.SetVersion(2);
        TransferEnabled(transfer);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(rate, "rate");
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(cnt[i], kCnt[i]);
        const bool hasMaximums = !transfer.IsVersionSmallerOrEqual(1);
        for (int i = 0; i < 4; ++i)
            if (hasMaximums)
                transfer.Transfer(cntmax[i], kCntMax[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(time[i], kTime[i]);
        transfer.Transfer(burstCount, "m_BurstCount");
        transfer.Align();
        if (!hasMaximums)
            for (int i = 0; i < 4; ++i)
                cntmax[i] = cnt[i];
        if (transfer.IsReading())
            burstCount = GetBurstCount();
    }

    int32_t type;
    MinMaxCurve rate;
    float time[kMaxBursts];
    int32_t cnt[kMaxBursts];
    int32_t cntmax[kMaxBursts];
    int32_t burstCount;
    Rand random;
};

struct EmitCount
{
    uint64_t total;
    uint64_t rate;
};

// The particles to create for one stretch of simulated time (from..to of the cycle; to < from when
// the cycle wrapped). Draws one float from rand first, always.
EmitCount ComputeEmitCount(EmissionState& state, const EmissionModule& module, Rand& rand, const Vector3f& emitterVelocity, float from,
                           float to, float deltaTime, float duration);
