#include "Audio/mixer/AudioMixerMath.h"

float OneMinusPowerRoot(float a, float b)
{
    if (!(b > 0.0f))
        return 1.0f;
    return 1.0f - FastExp2(FastLog2(1.0f - a) / b);
}
