#include "Audio/mixer/AudioMixerMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

float OneMinusPowerRoot(float a, float b)
{
    if (!(b > 0.0f))
        return 1.0f;
    return 1.0f - FastExp2(FastLog2(1.0f - a) / b);
}

void DecibelsToLinear(const float* dB, float* gains, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(0.05f), log2Of10 = _mm_set1_ps(kFastLog2Of10);
    const __m128 lowest = _mm_set1_ps(-127.0f), highest = _mm_set1_ps(128.0f), silence = _mm_set1_ps(-80.0f);
    const __m128 one = _mm_set1_ps(1.0f), a = _mm_set1_ps(0.6822701f), b = _mm_set1_ps(0.31772992f);
    const __m128i bias = _mm_set1_epi32(127);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 level = _mm_loadu_ps(dB + i);
        __m128 x = _mm_mul_ps(_mm_mul_ps(level, scale), log2Of10);
        // max returns its second operand for NaN: NaN goes to the lower clamp, as in FastExp2.
        x = _mm_min_ps(_mm_max_ps(x, lowest), highest);
        __m128i n = _mm_cvttps_epi32(x);
        // floor: one less where truncation went up (the mask is -1 there).
        n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(n))));
        const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(n));
        const __m128 fraction = _mm_add_ps(_mm_add_ps(one, _mm_mul_ps(a, f)), _mm_mul_ps(_mm_mul_ps(b, f), f));
        // n is within -127..128 after the clamp, so the biased exponent is within 0..255.
        const __m128 power = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, bias), 23));
        const __m128 gain = _mm_mul_ps(fraction, power);
        _mm_storeu_ps(gains + i, _mm_and_ps(gain, _mm_cmpgt_ps(level, silence)));
    }
#endif
    for (; i < count; ++i)
        gains[i] = DecibelToLinear(dB[i]);
}
