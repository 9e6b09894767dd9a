// Colour over lifetime and colour by speed: render-time tints of the job's colour copies.
#include "Particles/Modules/OtherModules.h"

#include "Particles/ParticleBuffer.h"

#include <cmath>

// Seeds a fresh generator from the particle's own seed, so the same particle and offset give the
// same byte on every call and a tint does not flicker between frames. The unsigned sum may wrap
// without harm.
uint32_t GetParticleRandomByte(uint32_t randomSeed, uint32_t offset)
{
    Rand r(randomSeed + offset);
    return (r.Get() >> 15) & 0xFFu;
}

float GetParticleRandomFraction(uint32_t randomSeed, uint32_t offset)
{
    Rand r(randomSeed + offset);
    return r.GetFloat();
}

namespace
{
// Blends all four channels with two multiplications, for f from 0 (gives a) to 256 (gives b). A
// negative difference borrows from the channel above it, but adding a back cancels the borrow
// before the mask is applied.
inline uint32_t Blend32(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t redBlue = ((a & 0x00FF00FFu) + ((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f) >> 8)) & 0x00FF00FFu;
    // Green and alpha are shifted down before the subtraction, so the product with f lands back in
    // their own byte positions and needs no shift. From 0 to 255 at f = 128 the product is 32640,
    // whose high byte is 127.
    const uint32_t greenAlpha = ((a & 0xFF00FF00u) + f * (((b >> 8) & 0x00FF00FFu) - ((a >> 8) & 0x00FF00FFu))) & 0xFF00FF00u;
    return redBlue | greenAlpha;
}

inline uint32_t Multiply32(uint32_t color, uint32_t tint)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // The + 1 makes a tint of 255 leave the channel unchanged, and a tint of 0 still gives 0.
        // For c = 200 and t = 127 the result is (128 × 200) >> 8 = 100.
        const uint32_t c = (color >> shift) & 0xFFu, t = (tint >> shift) & 0xFFu;
        out |= (((t + 1u) * c) >> 8) << shift;
    }
    return out;
}

inline uint32_t Lookup32(const GradientLookup& lookup, float t)
{
    // With fewer than two keys there is no segment to blend, so the result is white, which
    // Multiply32 treats as no tint.
    if (lookup.count < 2)
        return 0xFFFFFFFFu;
    // (NaN counts as 0.)
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    // Key times are compared as 16-bit integers; t = 0.5 becomes 32768.
    uint32_t k = uint32_t(t * 65535.0f + 0.5f);
    const uint32_t first = lookup.times[0], last = lookup.times[lookup.count - 1];
    // Holding k between the first and last key keeps the unsigned subtraction below from wrapping,
    // and gives the end colours outside the keys.
    k = k < first ? first : (k > last ? last : k);
    int i = 1;
    while (i < lookup.count - 1 && lookup.times[i] < k)
        ++i;
    // The 64-bit product keeps the high bits that a 32-bit one could lose before the shift.
    const uint32_t f = uint32_t((uint64_t(k - lookup.times[i - 1]) * lookup.reciprocals[i]) >> 16);
    return Blend32(lookup.colors[i - 1].GetUInt32(), lookup.colors[i].GetUInt32(), f);
}
}  // namespace

uint32_t BlendColor32(uint32_t a, uint32_t b, uint32_t f) { return Blend32(a, b, f); }
uint32_t MultiplyColor32(uint32_t color, uint32_t tint) { return Multiply32(color, tint); }
uint32_t EvaluateGradientLookup(const GradientLookup& lookup, float t) { return Lookup32(lookup, t); }

float SpeedToRangeTime(float speed, const Vector2f& range)
{
    // An empty range has no slope to scale by, so it acts as a step: with both ends at 5, a speed
    // of 5 gives 1 and a speed of 4.9 gives 0.
    if (range.x == range.y)
        return speed >= range.x ? 1.0f : 0.0f;
    float scale, offset;
    RangeToScaleOffset(range.x, range.y, scale, offset);
    const float t = speed * scale + offset;
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

namespace
{
inline float SpeedOf(const ParticleBuffer& b, size_t i)
{
    const float vx = b.Channel(kParticleVelocityX)[i] + b.Channel(kParticleAnimatedVelocityX)[i];
    const float vy = b.Channel(kParticleVelocityY)[i] + b.Channel(kParticleAnimatedVelocityY)[i];
    const float vz = b.Channel(kParticleVelocityZ)[i] + b.Channel(kParticleAnimatedVelocityZ)[i];
    return std::sqrt(vx * vx + vy * vy + vz * vz);
}

// Multiplies the colours by the gradient's tint at each particle's time.
template<class TimeOf>
void TintColors(const MinMaxGradient& gradient, uint32_t randomOffset, const ParticleBuffer& particles, uint32_t* colors, TimeOf timeOf)
{
    // The mode is chosen once, outside the loops, and the gradients are baked once per call rather
    // than once per particle. Colours are multiplied in place, so tints from successive calls
    // accumulate.
    const size_t count = particles.GetCount();
    const uint32_t* seeds = particles.RandomSeeds();
    GradientLookup upper, lower;
    switch (gradient.minMaxState)
    {
    case kMinMaxGradient:
        gradient.InitializeOptimized(upper, nullptr);
        for (size_t i = 0; i < count; ++i)
            colors[i] = Multiply32(colors[i], Lookup32(upper, timeOf(i)));
        break;
    case kMinMaxRandomGradients:
        gradient.InitializeOptimized(upper, &lower);
        for (size_t i = 0; i < count; ++i)
        {
            const float t = timeOf(i);
            // Both gradients are sampled at the same time and then mixed by the particle's fixed
            // byte, so a particle keeps its place between the two for its whole life.
            const uint32_t tint = Blend32(Lookup32(lower, t), Lookup32(upper, t),
                                               GetParticleRandomByte(seeds[i], randomOffset));
            colors[i] = Multiply32(colors[i], tint);
        }
        break;
    case kMinMaxRandomColors:
        for (size_t i = 0; i < count; ++i)
            colors[i] = Multiply32(colors[i], Blend32(gradient.minColor.GetUInt32(), gradient.maxColor.GetUInt32(),
                                                                GetParticleRandomByte(seeds[i], randomOffset)));
        break;
    default:
        for (size_t i = 0; i < count; ++i)
            colors[i] = Multiply32(colors[i], gradient.maxColor.GetUInt32());
        break;
    }
}

// Separate offsets give the two modules different bytes from the same particle seed. ApplyColors
// and EvaluateParticle of one module must share an offset, or they would pick different random
// tints for the same particle.
const uint32_t kColorRandomOffset = 0x591bc05cu;
const uint32_t kColorBySpeedRandomOffset = 0x40eb95e4u;

inline float ColorRecordAge(const Particle& record)
{
    // Runs from 0 at birth to 1 at death: a start lifetime of 5 with 2 remaining gives 0.6. A zero
    // lifetime counts as age 0 instead of dividing by zero.
    return record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
}
}  // namespace

void ColorModule::ApplyColors(const ParticleBuffer& particles, uint32_t* colors) const
{
    const float* age = particles.Channel(kParticleAgePercent);
    // The age channel holds percent, while gradients take 0 to 1.
    TintColors(gradient, kColorRandomOffset, particles, colors, [age](size_t i) { return age[i] * 0.01f; });
}

uint32_t ColorModule::EvaluateParticle(const Particle& record, uint32_t color) const
{
    // Handles one record outside the buffer. It samples the gradient directly, since baking a
    // lookup for a single colour would not pay.
    return MultiplyColor32(color, gradient.Evaluate(ColorRecordAge(record), GetParticleRandomByte(record.randomSeed, kColorRandomOffset)).GetUInt32());
}

void ColorBySpeedModule::ApplyColors(const ParticleBuffer& particles, uint32_t* colors) const
{
    const Vector2f r = range;
    TintColors(gradient, kColorBySpeedRandomOffset, particles, colors, [&particles, r](size_t i) { return SpeedToRangeTime(SpeedOf(particles, i), r); });
}

uint32_t ColorBySpeedModule::EvaluateParticle(const Particle& record, uint32_t color) const
{
    // The record's two velocities are added as in SpeedOf, so both roads map the same speed to the
    // same gradient time.
    const float t = SpeedToRangeTime(Magnitude(record.velocity + record.animatedVelocity), range);
    return MultiplyColor32(color, gradient.Evaluate(t, GetParticleRandomByte(record.randomSeed, kColorBySpeedRandomOffset)).GetUInt32());
}
