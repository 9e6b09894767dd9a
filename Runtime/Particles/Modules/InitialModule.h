/*
 * Declares the settings and entry points for particle birth, together with the per-step Update.
 * The Initialize methods are non-const and may therefore draw from the module's generator, while
 * GetGravity and Update are const and cannot advance it. The enum constants are offsets added to a
 * particle's own seed, so any module that adds the same offset gets the same number for that
 * particle. Transfer reads and writes the settings in one fixed order and still accepts a field of
 * older data.
 */
#pragma once
// The start values of new particles (lifetime, speed, colour, size and rotation on one or three
// axes), gravity, the particle limit and the module's own generator; the first stage of every
// simulation step.

#include "Foundation/Random/Rand.h"
#include "Math/Matrix4x4.h"
#include "Particles/MinMaxGradient.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleModule.h"

struct ParticleSystemState;
struct ParticleEmissionBatch;

// The per-particle random constants of the start values.
enum : uint32_t
{
    // The cast wraps modulo 2^32, giving 4281053604. Code that needs a particle's spin direction
    // must add this same offset, or the particle would turn one way in one module and the other
    // way in the next.
    kParticleRandomRotationDirection = uint32_t(-13913692),
    kParticleRandomStartSpeed = 0x96AA4DE3u,
    kParticleRandomInheritVelocity = 3401255u
};

struct EmitOverrides
{
    Particle particle;
    // None of these flags has a default initialiser, so set each one before passing the struct on.
    bool hasPosition, hasVelocity, hasAxisOfRotation, hasRotation, hasRotationalSpeed, hasStartSize, hasStartColor, hasRandomSeed,
        hasStartLifetime, useShapeWithPosition;
};

class InitialModule : public ParticleModule
{
public:
    InitialModule();
    void CheckConsistency();
    // Restarts the sequence: the same seed followed by the same order of draws gives the same
    // values.
    void ResetSeed(uint32_t seed) { random.SetSeed(seed); }

    Vector3f GetGravity(const ParticleSystemParameters& main, const ParticleSystemState& state) const;
    void Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& buffer, size_t first, size_t end,
                float dt, bool rotationModulesOn) const;
    void InitializeParticles(const ParticleSystemParameters& main, ParticleBuffer& buffer, const Matrix4x4f& emitterMatrix, size_t first,
                             float time);
    void InitializeProceduralParticles(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& buffer,
                                       const ParticleEmissionBatch& batch);
    void InitializeEmitParticles(ParticleBuffer& buffer, const Matrix4x4f& emitterMatrix, const EmitOverrides& overrides, Particle* records,
                                 size_t count);

    static const char* GetTypeString() { return "InitialModule"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        // Set before TransferEnabled, so the value handed over is true whatever the flag held
        // before.
        enabled = true;
        TransferEnabled(transfer);
        transfer.Transfer(startLifetime, "startLifetime");
        transfer.Transfer(startSpeed, "startSpeed");
        transfer.Transfer(startColor, "startColor");
        transfer.Transfer(startSize, "startSize");
        transfer.Transfer(startSizeY, "startSizeY");
        transfer.Transfer(startSizeZ, "startSizeZ");
        transfer.Transfer(startRotationX, "startRotationX");
        transfer.Transfer(startRotationY, "startRotationY");
        transfer.Transfer(startRotation, "startRotation");
        transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
        transfer.Transfer(gravityModifier, "gravityModifier");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
        transfer.Transfer(size3D, "size3D");
        transfer.Transfer(rotation3D, "rotation3D");
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        // Comes after the single-byte bools, so that whatever is serialized next starts on an
        // aligned offset.
        transfer.Align();
    }

    MinMaxCurve startLifetime, startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize, startSizeY, startSizeZ, startRotationX, startRotationY, startRotation;
    float randomizeRotationDirection;
    float gravityModifier;
    // Transferred for data of version 1 or older; with newer data Transfer leaves the held value
    // as it is.
    float inheritVelocity;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    Rand random;
};

// The gravity warning goes out once per process; tests reset it.
void ResetParticleGravityWarningForTests();
