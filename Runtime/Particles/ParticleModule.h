#pragma once
// What every particle module shares (the "enabled" flag, transferred first and aligned to 4
// bytes), the main parameter block of a system, and the helpers the modules use to pick the
// matrices of their space.

#include "Math/Matrix4x4.h"
#include "Particles/ParticleCurves.h"

#include <cstdint>

class ParticleModule
{
public:
    explicit ParticleModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleModule() {}

    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool value) { enabled = value; }

    bool enabled;

protected:
    template<class TransferFunction>
    void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};

struct ParticleSystemParameters
{
    MinMaxCurve startDelay;
    float lengthInSec;
    float speed;
    int32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool moveWithTransform;
    int32_t scalingMode;

    ParticleSystemParameters();
    void CheckConsistency();

    // Transferred at the top level of the system, whose class version decides the old-data rules.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Old data stored the start delay as a plain float.
            float delay = startDelay.scalar;
            transfer.Transfer(delay, "startDelay");
            startDelay.scalar = delay;
            startDelay.Rebuild();
        }
        else
        {
            transfer.Transfer(startDelay, "startDelay");
        }
        transfer.Transfer(speed, "speed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            transfer.Transfer(autoRandomSeed, "autoRandomSeed");
            transfer.Align();
            if (transfer.IsVersionSmallerOrEqual(1))
                scalingMode = 2;
            else
                transfer.Transfer(scalingMode, "scalingMode");
            transfer.Transfer(randomSeed, "randomSeed");
            // Data without the flag: a zero seed meant "a fresh seed every play".
            autoRandomSeed = randomSeed == 0;
            return;
        }
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
    }
};

// Identity and false when the two spaces agree; otherwise A (simulating in world) or B.
bool SelectSpaceMatrix(Matrix4x4f& out, bool simulatesInWorld, bool moduleInWorld, const Matrix4x4f& a, const Matrix4x4f& b);
bool SelectSpaceMatrices(Matrix4x4f& out0, Matrix4x4f& out1, bool simulatesInWorld, bool moduleInWorld, const Matrix4x4f& a,
                         const Matrix4x4f& b);
// scale = 1 / (max − min), offset = −min × scale.
void RangeToScaleOffset(float min, float max, float& scale, float& offset);
