/*
 * Gives a system's main parameters their defaults and legal ranges, picks the matrices between a
 * module's space and the simulation's, and moves the system's clock on by a step. After clamping
 * the start delay's scalar, its fast form is rebuilt so that both agree. The clock also ages the
 * recorded sub-emitter requests, which later decides how far their particles catch up.
 */
#include "Particles/ParticleModule.h"

#include "Particles/ParticleSystemState.h"

#include <cmath>
#include <cstdint>

ParticleSystemParameters::ParticleSystemParameters()
    : lengthInSec(5.0f), speed(1.0f), randomSeed(0), autoRandomSeed(true), looping(true), prewarm(false), playOnAwake(true),
      moveWithTransform(true), scalingMode(1)
{
    startDelay.SetConstant(0.0f);
}

void ParticleSystemParameters::CheckConsistency()
{
    lengthInSec = lengthInSec < 0.1f ? 0.1f : (lengthInSec > 100000.0f ? 100000.0f : lengthInSec);
    // NaN durations take the shortest cycle as well.
    if (!(lengthInSec >= 0.1f))
        lengthInSec = 0.1f;
    // A NaN delay fails the comparison and becomes 0.
    startDelay.scalar = startDelay.scalar > 0.0f ? startDelay.scalar : 0.0f;
    startDelay.Rebuild();
    speed = speed > 0.0f ? speed : 0.0f;
    // Play samples no start delay for a prewarmed system, so none is kept.
    if (looping && prewarm)
        startDelay.SetConstant(0.0f);
}

bool SelectSpaceMatrix(Matrix4x4f& out, bool simulatesInWorld, bool moduleInWorld, const Matrix4x4f& a, const Matrix4x4f& b)
{
    if (simulatesInWorld == moduleInWorld)
    {
        out = Matrix4x4f::identity;
        return false;
    }
    out = simulatesInWorld ? a : b;
    return true;
}

bool SelectSpaceMatrices(Matrix4x4f& out0, Matrix4x4f& out1, bool simulatesInWorld, bool moduleInWorld, const Matrix4x4f& a,
                         const Matrix4x4f& b)
{
    if (simulatesInWorld == moduleInWorld)
    {
        out0 = out1 = Matrix4x4f::identity;
        return false;
    }
    out0 = simulatesInWorld ? a : b;
    out1 = simulatesInWorld ? b : a;
    return true;
}

// Maps min to 0 and max to 1: for 2 and 6, scale is 0.25 and offset -0.5. The two must differ.
void RangeToScaleOffset(float min, float max, float& scale, float& offset)
{
    scale = 1.0f / (max - min);
    offset = -min * scale;
}

void ParticleSystemState::AdvanceTime(float lengthInSec, bool looping, float dt)
{
    cycleTime += dt;
    for (int32_t i = 0; i < requestCount; ++i)
        requests[i].age += dt;
    if (looping)
    {
        if (cycleTime > lengthInSec)
        {
            // Saturates: a script's very long Simulate moves the count to its largest value at once.
            if (loopCount < INT32_MAX)
                ++loopCount;
            // The overshoot carries into the next cycle: 4.9 + 0.2 with length 5 leaves 0.1.
            cycleTime -= lengthInSec;
        }
    }
    else if (cycleTime > lengthInSec)
    {
        cycleTime = lengthInSec;
    }
}
