/*
 * Evaluates a colour setting in its four modes and mixes packed colours with integer arithmetic.
 * Evaluate answers for one time and one blend value, while InitializeOptimized bakes the gradients
 * into lookups for callers that sample them many times. A blend value of 0 gives the min side.
 */
#include "Particles/MinMaxGradient.h"

ColorRGBA32 BlendParticleColors(ColorRGBA32 lo, ColorRGBA32 hi, uint32_t b)
{
    const uint32_t l = lo.GetUInt32(), h = hi.GetUInt32();
    // Channels 0 and 2 in the low bytes of each half word, then channels 1 and 3.
    const uint32_t le = l & 0x00FF00FFu, he = h & 0x00FF00FFu;
    const uint32_t lodd = (l >> 8) & 0x00FF00FFu, hodd = (h >> 8) & 0x00FF00FFu;
    // (hi − lo) × b / 256 per channel, with each difference's sign kept apart from its neighbour's.
    auto blendPair = [b](uint32_t lo2, uint32_t hi2) {
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 16)
        {
            const int32_t a = int32_t((lo2 >> shift) & 0xFFu), c = int32_t((hi2 >> shift) & 0xFFu);
            // Multiplying before the shift keeps the fraction: from 10 to 20 at b = 128 gives 10 +
            // (1280 >> 8) = 15. At b = 255 the full range from 0 to 255 gives 254, just short of
            // hi.
            const int32_t v = a + ((c - a) * int32_t(b) >> 8);
            out |= uint32_t(v & 0xFF) << shift;
        }
        return out;
    };
    const uint32_t even = blendPair(le, he), odd = blendPair(lodd, hodd);
    return ColorRGBA32(even | (odd << 8));
}

MinMaxGradient::MinMaxGradient() : minColor(255, 255, 255, 255), maxColor(255, 255, 255, 255), minMaxState(kMinMaxColor) {}

ColorRGBA32 MinMaxGradient::Evaluate(float t, uint32_t blend) const
{
    switch (minMaxState)
    {
    case kMinMaxColor:
        return maxColor;
    case kMinMaxGradient:
        return maxGradient.Evaluate(t);
    case kMinMaxRandomColors:
        return BlendParticleColors(minColor, maxColor, blend);
    default:
        return BlendParticleColors(minGradient.Evaluate(t), maxGradient.Evaluate(t), blend);
    }
}

void MinMaxGradient::InitializeOptimized(GradientLookup& upper, GradientLookup* lower) const
{
    maxGradient.BakeGradientLookup(upper);
    // In the other modes lower keeps whatever the caller passed in, so it must not be read then.
    if (lower != nullptr && minMaxState == kMinMaxRandomGradients)
        minGradient.BakeGradientLookup(*lower);
}
