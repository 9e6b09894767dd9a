// Size over lifetime and size by speed: render-time factors on the job's size copies.
#include "Particles/Modules/OtherModules.h"

#include "Particles/ParticleBuffer.h"

#include <cmath>

namespace
{
// The array path and the single-record path of a module pass the same offset with the particle's
// seed, so both land on the same random blend between the two curves.
const uint32_t kSizeRandomOffset = 0x8d2c8431u;
const uint32_t kSizeBySpeedRandomOffset = 0xf3857f6fu;

// Negative factors become 0, and so does NaN, because the comparison is false for it. A size can
// shrink to nothing but never flips sign here.
inline float SizeFactor(float v) { return v > 0.0f ? v : 0.0f; }

// sizes[i] ×= max(curve(t_i, r_i), 0), with the loop chosen once by the curve's mode.
template<class TimeOf>
void ScaleAxis(const MinMaxCurve& curve, uint32_t randomOffset, const ParticleBuffer& particles, float* sizes, TimeOf timeOf)
{
    const size_t count = particles.GetCount();
    const uint32_t* seeds = particles.RandomSeeds();
    if (curve.minMaxState == kMinMaxConstant)
    {
        const float factor = SizeFactor(curve.scalar);
        for (size_t i = 0; i < count; ++i)
            sizes[i] *= factor;
    }
    else if (curve.minMaxState == kMinMaxCurve && curve.isOptimized)
    {
        // A single curve needs no random fraction, so this loop leaves the seeds unread and uses
        // the optimized form directly.
        for (size_t i = 0; i < count; ++i)
            sizes[i] *= SizeFactor(curve.optimizedMax.Evaluate(timeOf(i)));
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            sizes[i] *= SizeFactor(curve.Evaluate(timeOf(i), GetParticleRandomFraction(seeds[i], randomOffset)));
    }
}

template<class Module, class TimeOf>
void ScaleSizes(const Module& m, uint32_t randomOffset, const ParticleBuffer& particles, float* sizeX, float* sizeY, float* sizeZ,
                TimeOf timeOf)
{
    float* const sizes[3] = {sizeX, sizeY, sizeZ};
    // Without separate axes all three slots point at the same curve, so y and z scale exactly as x
    // does.
    const MinMaxCurve* const curves[3] = {&m.curve, m.separateAxes ? &m.y : &m.curve, m.separateAxes ? &m.z : &m.curve};
    // Without 3D sizes only sizeX is scaled, and the other two arrays are left as they are.
    const int axes = particles.Uses3DSize() ? 3 : 1;
    for (int a = 0; a < axes; ++a)
        if (sizes[a] != nullptr)
            ScaleAxis(*curves[a], randomOffset, particles, sizes[a], timeOf);
}

// Scales one record's sizes in place and returns the factor of the last axis handled, or 1 when
// axes is 0. With one axis, a size of 2 and a curve value of 0.5, sizes[0] becomes 1 and 0.5 is
// returned.
template<class Module>
float ScaleRecord(const Module& m, float t, float r, int axes, float* sizes)
{
    const MinMaxCurve* const curves[3] = {&m.curve, m.separateAxes ? &m.y : &m.curve, m.separateAxes ? &m.z : &m.curve};
    float factor = 1.0f;
    for (int a = 0; a < axes && a < 3; ++a)
    {
        factor = SizeFactor(curves[a]->Evaluate(t, r));
        sizes[a] *= factor;
    }
    return factor;
}

// The speed comes from the sum of both velocities, so motion added by velocity over lifetime
// counts too.
inline float SpeedAt(const ParticleBuffer& b, size_t i)
{
    const float vx = b.Channel(kParticleVelocityX)[i] + b.Channel(kParticleAnimatedVelocityX)[i];
    const float vy = b.Channel(kParticleVelocityY)[i] + b.Channel(kParticleAnimatedVelocityY)[i];
    const float vz = b.Channel(kParticleVelocityZ)[i] + b.Channel(kParticleAnimatedVelocityZ)[i];
    return std::sqrt(vx * vx + vy * vy + vz * vz);
}

// Normalized age: a start lifetime of 4 with 1 remaining gives (4 - 1) / 4 = 0.75. A zero lifetime
// yields 0 instead of a division by zero.
inline float SizeRecordAge(const Particle& record)
{
    return record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
}
}  // namespace

void SizeModule::ApplySizes(const ParticleBuffer& particles, float* sizeX, float* sizeY, float* sizeZ) const
{
    // The channel holds a percentage while curves take 0..1, so an age of 75 is evaluated at 0.75.
    const float* age = particles.Channel(kParticleAgePercent);
    ScaleSizes(*this, kSizeRandomOffset, particles, sizeX, sizeY, sizeZ, [age](size_t i) { return age[i] * 0.01f; });
}

float SizeModule::EvaluateParticle(const Particle& record, int axes, float* sizes) const
{
    return ScaleRecord(*this, SizeRecordAge(record), GetParticleRandomFraction(record.randomSeed, kSizeRandomOffset), axes, sizes);
}

void SizeBySpeedModule::ApplySizes(const ParticleBuffer& particles, float* sizeX, float* sizeY, float* sizeZ) const
{
    const Vector2f r = range;
    ScaleSizes(*this, kSizeBySpeedRandomOffset, particles, sizeX, sizeY, sizeZ,
               [&particles, r](size_t i) { return SpeedToRangeTime(SpeedAt(particles, i), r); });
}

float SizeBySpeedModule::EvaluateParticle(const Particle& record, int axes, float* sizes) const
{
    // The same velocity sum as SpeedAt, so a record gets the size that the array path gives it.
    const float t = SpeedToRangeTime(Magnitude(record.velocity + record.animatedVelocity), range);
    return ScaleRecord(*this, t, GetParticleRandomFraction(record.randomSeed, kSizeBySpeedRandomOffset), axes, sizes);
}
