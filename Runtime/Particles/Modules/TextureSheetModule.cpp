// Texture-sheet animation at render time: each particle's position in the sheet (0..1, through
// the whole sheet or one row of it) from its age, which the geometry writers turn into a tile and
// the blend towards the next one.
#include "Particles/Modules/OtherModules.h"

#include "Particles/ParticleBuffer.h"

#include <cmath>

namespace
{
const uint32_t kFrameOverTimeOffset = 0x13740583u;
const uint32_t kStartFrameOffset = 0x56b3dbb0u;
const uint32_t kRandomRowOffset = 0xaf502044u;
// The largest float below 1: a position the renderer's tile index stays inside the sheet for.
const float kBelowOne = 0.99999994f;
}  // namespace

float UVModule::SheetPosition(float t, uint32_t seed) const
{
    // Scripts store the counts unchecked: a count of 0 or less is one tile.
    const int32_t tx = tilesX > 1 ? tilesX : 1;
    const int32_t ty = tilesY > 1 ? tilesY : 1;
    const float start = startFrame.minMaxState == kMinMaxConstant ? startFrame.scalar
                                                                  : startFrame.Evaluate(0.0f, ParticleRandomFraction(seed + kStartFrameOffset));
    const float progress = frameOverTime.minMaxState == kMinMaxConstant
                               ? frameOverTime.scalar
                               : frameOverTime.Evaluate(t, ParticleRandomFraction(seed + kFrameOverTimeOffset));
    const float p = progress * cycles + start;
    float frac = p - std::floor(p);
    if (!(frac >= 0.0f && frac < 1.0f))
        frac = 0.0f;
    // Any type other than a single row (scripts may store one) runs through the whole sheet.
    if (animationType != 1)
        return frac;
    // In float: the product of two large counts (scripts store them unchecked) overflows an int.
    const float e = (1.0f / (float(tx) * float(ty))) * float(tx);
    float base;
    if (randomRow)
    {
        // A random value of exactly 1 would name the row past the last.
        float row = std::floor(ParticleRandomFraction(seed + kRandomRowOffset) * float(ty));
        row = row < float(ty - 1) ? row : float(ty - 1);
        base = row * e;
    }
    else
    {
        const int32_t index = rowIndex < 0 ? 0 : (rowIndex > ty - 1 ? ty - 1 : rowIndex);
        base = std::floor(float(index) * e * float(ty)) * e;
    }
    const float position = (1.0f - frac) * base + frac * (base + e);
    return position < kBelowOne ? (position > 0.0f ? position : 0.0f) : kBelowOne;
}

void UVModule::ComputeSheetPositions(const ParticleBuffer& particles, float* frames) const
{
    const float* age = particles.Channel(kParticleAgePercent);
    const uint32_t* seeds = particles.RandomSeeds();
    const size_t count = particles.GetCount();
    for (size_t i = 0; i < count; ++i)
        frames[i] = SheetPosition(age[i] * 0.01f, seeds[i]);
}
