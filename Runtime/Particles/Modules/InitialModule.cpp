/*
 * Gives new particles their start values and applies gravity to living ones. Stepped and
 * procedural creation draw random numbers per particle and share one routine that writes the
 * buffer slot, while explicit emit requests fill separate records and draw only for fields the
 * request left out. All three advance the module's own generator, so the order and number of draws
 * decide what every later particle looks like. Update runs per step and also clears the per-step
 * velocity and rotation channels.
 */
#include "Particles/Modules/InitialModule.h"

#include "Foundation/Log/Log.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Particles/ParticleSystemState.h"

#include <cmath>
#include <cstring>

namespace
{
// Shared by all systems, so the missing physics module is reported once and not on every step.
bool gGravityWarningGiven = false;

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float ClampScalar(MinMaxCurve& curve, float lo, float hi)
{
    // The scalar is written directly, so the curve has to be rebuilt before it is evaluated again.
    curve.scalar = Clamp(curve.scalar, lo, hi);
    curve.Rebuild();
    return curve.scalar;
}
}  // namespace

void ResetParticleGravityWarningForTests() { gGravityWarningGiven = false; }

InitialModule::InitialModule()
    : ParticleModule(true), randomizeRotationDirection(0.0f), gravityModifier(0.0f), inheritVelocity(0.0f), maxNumParticles(1000),
      size3D(false), rotation3D(false), random(0)
{
    startLifetime.SetConstant(5.0f);
    startSpeed.SetConstant(5.0f);
    startSize.SetConstant(1.0f);
    startSizeY.SetConstant(1.0f);
    startSizeZ.SetConstant(1.0f);
    startRotationX.SetConstant(0.0f);
    startRotationY.SetConstant(0.0f);
    startRotation.SetConstant(0.0f);
}

void InitialModule::CheckConsistency()
{
    // The lower bound keeps the constant lifetime well above zero, since the particle code divides
    // by it.
    ClampScalar(startLifetime, 0.05f, 100000.0f);
    ClampScalar(startSpeed, -100000.0f, 100000.0f);
    ClampScalar(startSize, 0.0f, 100000.0f);
    ClampScalar(startSizeY, 0.0f, 100000.0f);
    ClampScalar(startSizeZ, 0.0f, 100000.0f);
    gravityModifier = Clamp(gravityModifier, -100000.0f, 100000.0f);
    // A negative limit becomes 0, which means no particles.
    maxNumParticles = maxNumParticles < 1 ? 0 : maxNumParticles;
    randomizeRotationDirection = Clamp(randomizeRotationDirection, 0.0f, 1.0f);
}

Vector3f InitialModule::GetGravity(const ParticleSystemParameters& main, const ParticleSystemState& state) const
{
    // Returning here avoids the physics lookup and the warning for systems that do not use
    // gravity.
    if (gravityModifier == 0.0f)
        return Vector3f(0, 0, 0);
    Vector3f base(0.0f, -9.81f, 0.0f);
    if (IPhysics* physics = GetIPhysics())
    {
        base = physics->GetGravity();
    }
    else
    {
        if (!gGravityWarningGiven)
        {
            gGravityWarningGiven = true;
            DebugStringToFile("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for "
                              "gravity. Disable stripping in Player Settings to fix this.",
                              0, "", 38, kLogModeWarning);
        }
    }
    Vector3f g = base * gravityModifier;
    // Velocities are stored in local space when the system moves with its transform, so world
    // gravity has to be turned into that space before it is added.
    if (main.moveWithTransform)
        g = state.worldToLocal.MultiplyVector3(g);
    return g;
}

void InitialModule::Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& buffer, size_t first,
                           size_t end, float dt, bool rotationModulesOn) const
{
    // From here on g is the velocity change of this step, not an acceleration.
    const Vector3f g = GetGravity(main, state) * dt;
    // Compares the squared length, so changes below about 0.0001 are skipped. With gravity 9.81, a
    // step of 0.02 gives 0.196 and is applied, while a step of 0.00001 gives 0.0000981 and is not.
    if (g.x * g.x + g.y * g.y + g.z * g.z > 9.99999905e-09f)
    {
        // One pass per axis that has gravity (adding an exact zero changes nothing).
        const float components[3] = {g.x, g.y, g.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            if (components[axis] == 0.0f)
                continue;
            float* __restrict v = buffer.Channel(kParticleVelocityX + axis);
            const float add = components[axis];
            for (size_t i = first; i < end; ++i)
                v[i] += add;
        }
    }
    // The animated velocity holds only what is added during the current step, so it restarts from
    // zero. The test matters because end - first is unsigned and would wrap to a huge size if end
    // were smaller.
    if (end > first)
        for (int c : {kParticleAnimatedVelocityX, kParticleAnimatedVelocityY, kParticleAnimatedVelocityZ})
            std::memset(buffer.Channel(c) + first, 0, (end - first) * sizeof(float));
    // Clears the speeds only when rotation modules are on; otherwise the stored values stay as
    // they are.
    if (buffer.UsesRotationalSpeed() && rotationModulesOn)
    {
        for (int c : {kParticleRotationalSpeedX, kParticleRotationalSpeedY, kParticleRotationalSpeedZ})
        {
            // The X and Y speeds can be absent while Z is present.
            if (!buffer.IsChannelPresent(c))
                continue;
            float* a = buffer.Channel(c);
            for (size_t i = first; i < end; ++i)
                a[i] = 0.0f;
        }
    }
}

namespace
{
inline float Fraction(uint32_t v) { return Rand::GetFloatFromInt(v); }
// Takes the same bits as GetParticleRandomByte, but from a number that has already been drawn.
inline uint32_t BlendByte(uint32_t v) { return (v >> 15) & 0xFFu; }
inline float NonNegative(float v) { return v < 0.0f ? 0.0f : v; }

// The start values shared by the stepping and procedural roads, for slot i.
void WriteStartValues(const InitialModule& m, ParticleBuffer& buffer, size_t i, float t, uint32_t a, float b, float d4, float sign,
                      const Vector3f& position, const Vector3f& direction)
{
    buffer.Channel(kParticlePositionX)[i] = position.x;
    buffer.Channel(kParticlePositionY)[i] = position.y;
    buffer.Channel(kParticlePositionZ)[i] = position.z;
    // Velocity receives the direction exactly as passed in; startSpeed is not applied here.
    buffer.Channel(kParticleVelocityX)[i] = direction.x;
    buffer.Channel(kParticleVelocityY)[i] = direction.y;
    buffer.Channel(kParticleVelocityZ)[i] = direction.z;
    buffer.Channel(kParticleAnimatedVelocityX)[i] = 0.0f;
    buffer.Channel(kParticleAnimatedVelocityY)[i] = 0.0f;
    buffer.Channel(kParticleAnimatedVelocityZ)[i] = 0.0f;
    // All size axes use the same draw b, so a particle that is large on one axis of its range is
    // equally far along the others.
    const float sizeX = NonNegative(m.startSize.Evaluate(t, b));
    buffer.Channel(kParticleSizeX)[i] = sizeX;
    if (buffer.Uses3DSize())
    {
        // The buffer can have three size channels even if this module gives only one size. The X
        // size is then copied, so Y and Z are not left unset.
        buffer.Channel(kParticleSizeY)[i] = m.size3D ? NonNegative(m.startSizeY.Evaluate(t, b)) : sizeX;
        buffer.Channel(kParticleSizeZ)[i] = m.size3D ? NonNegative(m.startSizeZ.Evaluate(t, b)) : sizeX;
    }
    // One draw and one sign serve all rotation axes, so the axes flip together.
    buffer.Channel(kParticleRotationZ)[i] = m.startRotation.Evaluate(t, d4) * sign;
    if (buffer.Uses3DRotation())
    {
        buffer.Channel(kParticleRotationX)[i] = m.rotation3D ? m.startRotationX.Evaluate(t, d4) * sign : 0.0f;
        buffer.Channel(kParticleRotationY)[i] = m.rotation3D ? m.startRotationY.Evaluate(t, d4) * sign : 0.0f;
    }
    if (buffer.UsesRotationalSpeed())
    {
        buffer.Channel(kParticleRotationalSpeedZ)[i] = 0.0f;
        if (buffer.Uses3DRotation())
        {
            buffer.Channel(kParticleRotationalSpeedX)[i] = 0.0f;
            buffer.Channel(kParticleRotationalSpeedY)[i] = 0.0f;
        }
    }
    buffer.Colors()[i] = m.startColor.Evaluate(t, a).GetUInt32();
    if (buffer.UsesAxisOfRotation())
    {
        buffer.Channel(kParticleAxisOfRotationX)[i] = 0.0f;
        buffer.Channel(kParticleAxisOfRotationY)[i] = 0.0f;
        buffer.Channel(kParticleAxisOfRotationZ)[i] = 1.0f;
    }
    // Accumulators start at zero so that a new particle does not inherit a fraction left in the
    // slot.
    for (int k = 0; k < buffer.GetNumEmitAccumulators(); ++k)
        buffer.Channel(kParticleEmitAccumulator0 + k)[i] = 0.0f;
    if (buffer.UsesInsideTrigger())
        buffer.SetInsideTriggerBit(i, false);
}

float RotationSign(const InitialModule& m, uint32_t seed)
{
    // Derived from the particle's seed, so it takes no draw from the module's generator. With
    // randomizeRotationDirection at 0.25, a fraction of 0.7 gives 1 and a fraction of 0.1 gives
    // -1, so about a quarter of the particles are reversed.
    return ParticleRandomFraction(seed + kParticleRandomRotationDirection) > m.randomizeRotationDirection ? 1.0f : -1.0f;
}
}  // namespace

void InitialModule::InitializeParticles(const ParticleSystemParameters& main, ParticleBuffer& buffer, const Matrix4x4f& emitterMatrix,
                                        size_t first, float time)
{
    // Start curves are evaluated at the position within the system's cycle, so this is the same
    // for the whole batch.
    const float t = time / main.lengthInSec;
    Vector3f d = emitterMatrix.MultiplyVector3(Vector3f(0, 0, 1));
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A matrix that flattens the Z axis leaves no direction, so the particles get zero velocity
    // instead of a division by almost zero.
    d = length > 1e-5f ? d / length : Vector3f(0, 0, 0);
    const Vector3f p = emitterMatrix.GetPosition();
    const size_t count = buffer.GetCount();
    // The caller has already resized the buffer; this fills the slots from first to its end.
    for (size_t i = first; i < count; ++i)
    {
        // Each particle takes five draws in a fixed order: colour, size, lifetime, rotation, seed.
        // Adding, removing or moving a draw changes every later particle produced from the same
        // module seed.
        const uint32_t a = BlendByte(random.Get());
        const float b = Fraction(random.Get());
        const float c = Fraction(random.Get());
        const float d4 = Fraction(random.Get());
        float L = startLifetime.Evaluate(t, c);
        // The negated comparison also catches NaN. Without the floor, 1 / L below could become
        // infinite.
        if (!(L > 1e-5f))
            L = 1e-5f;
        const uint32_t seed = random.Get();
        buffer.RandomSeeds()[i] = seed;
        const float sign = RotationSign(*this, seed);
        WriteStartValues(*this, buffer, i, t, a, b, d4, sign, p, d);
        buffer.Channel(kParticleAgePercent)[i] = 0.0f;
        buffer.Channel(kParticleInvStartLifetime)[i] = 1.0f / L;
        if (buffer.UsesEmitterVelocity())
        {
            buffer.Channel(kParticleEmitterVelocityX)[i] = 0.0f;
            buffer.Channel(kParticleEmitterVelocityY)[i] = 0.0f;
            buffer.Channel(kParticleEmitterVelocityZ)[i] = 0.0f;
        }
    }
}

void InitialModule::InitializeProceduralParticles(const ParticleSystemParameters& main, const ParticleSystemState& state,
                                                  ParticleBuffer& buffer, const ParticleEmissionBatch& batch)
{
    const float t = batch.time / main.lengthInSec;
    // Local particles start at the origin of their own space; world particles start at the
    // emitter's current place.
    const Matrix4x4f& m = main.moveWithTransform ? Matrix4x4f::identity : state.localToWorld;
    const Vector3f d = m.GetAxisZ();
    const Vector3f p = m.GetPosition();
    for (int32_t k = 0; k < batch.count; ++k)
    {
        const uint32_t a = BlendByte(random.Get());
        const float b = Fraction(random.Get());
        const float c = Fraction(random.Get());
        const float d4 = Fraction(random.Get());
        float L = startLifetime.Evaluate(t, c);
        if (!(L > 0.0f))
            L = 0.0f;
        // Rate particles are spread over the batch: with carry 0.5 and increment 0.1, particle 2
        // is 0.25 seconds older than the batch's age. Those from rateCount on get no offset and
        // share one birth time.
        const float offset = int64_t(k) < batch.rateCount ? (float(k) + batch.carry) * batch.increment : 0.0f;
        const float remaining = L - batch.age - offset;
        // A particle that would already have died is dropped before it takes a slot. It has used
        // four draws but not the seed, so survivors advance the generator by one more.
        if (!(remaining > 0.0f))
            continue;
        const size_t i = buffer.GetCount();
        // Capacity is requested in steps of 64, so adding one particle at a time does not ask for
        // a new size each time: the 65th asks for 128.
        buffer.Reserve(RoundUpToMultiple(i + 1, 64));
        buffer.Resize(i + 1);
        const uint32_t seed = random.Get();
        buffer.RandomSeeds()[i] = seed;
        WriteStartValues(*this, buffer, i, t, a, b, d4, RotationSign(*this, seed), p, d);
        // A lifetime of 5 with 3.75 remaining gives (1 - 0.75) × 100 = 25 percent.
        buffer.Channel(kParticleAgePercent)[i] = (1.0f - remaining / L) * 100.0f;
        buffer.Channel(kParticleInvStartLifetime)[i] = 1.0f / L;
        if (buffer.UsesEmitterVelocity())
        {
            buffer.Channel(kParticleEmitterVelocityX)[i] = state.emitterVelocity.x;
            buffer.Channel(kParticleEmitterVelocityY)[i] = state.emitterVelocity.y;
            buffer.Channel(kParticleEmitterVelocityZ)[i] = state.emitterVelocity.z;
        }
    }
}

// Completes the records of an explicit emit request. The buffer is only asked which channels it
// uses and is not written. Start curves are evaluated at time 0, whatever the system's position in
// its cycle.
void InitialModule::InitializeEmitParticles(ParticleBuffer& buffer, const Matrix4x4f& emitterMatrix, const EmitOverrides& o, Particle* records,
                                            size_t count)
{
    // Field by field over all records, each only where the request did not give it.
    if (!o.hasPosition)
        for (size_t k = 0; k < count; ++k)
            records[k].position = emitterMatrix.GetPosition();
    if (!o.hasVelocity)
        for (size_t k = 0; k < count; ++k)
            records[k].velocity = emitterMatrix.GetAxisZ();
    if (!o.hasAxisOfRotation && buffer.UsesAxisOfRotation())
        for (size_t k = 0; k < count; ++k)
            records[k].axisOfRotation = Vector3f(0, 0, 1);
    // All records draw their rotations before the first one draws a size, so the draws are grouped
    // by field. Supplying a field skips its draws and shifts those of the fields after it.
    if (!o.hasRotation)
        for (size_t k = 0; k < count; ++k)
        {
            if (buffer.Uses3DRotation())
            {
                // Each axis has its own draw here, unlike WriteStartValues, where one draw serves
                // all three. The named locals fix the order of the draws, which C++ does not
                // guarantee between function arguments.
                const float x = startRotationX.Evaluate(0.0f, Fraction(random.Get()));
                const float y = startRotationY.Evaluate(0.0f, Fraction(random.Get()));
                const float z = startRotation.Evaluate(0.0f, Fraction(random.Get()));
                records[k].rotation = Vector3f(x, y, z);
            }
            else
            {
                records[k].rotation = Vector3f(0.0f, 0.0f, startRotation.Evaluate(0.0f, Fraction(random.Get())));
            }
        }
    if (!o.hasRotationalSpeed)
        for (size_t k = 0; k < count; ++k)
            records[k].rotationalSpeed = Vector3f(0, 0, 0);
    if (!o.hasStartSize)
        for (size_t k = 0; k < count; ++k)
        {
            if (buffer.Uses3DSize())
            {
                const float x = NonNegative(startSize.Evaluate(0.0f, Fraction(random.Get())));
                const float y = NonNegative(startSizeY.Evaluate(0.0f, Fraction(random.Get())));
                const float z = NonNegative(startSizeZ.Evaluate(0.0f, Fraction(random.Get())));
                records[k].size = Vector3f(x, y, z);
            }
            else
            {
                // One draw is copied to all three axes, so the record stays uniform in size.
                const float s = NonNegative(startSize.Evaluate(0.0f, Fraction(random.Get())));
                records[k].size = Vector3f(s, s, s);
            }
        }
    if (!o.hasStartColor)
        for (size_t k = 0; k < count; ++k)
            records[k].color = startColor.Evaluate(0.0f, BlendByte(random.Get())).GetUInt32();
    if (!o.hasRandomSeed)
        for (size_t k = 0; k < count; ++k)
            records[k].randomSeed = random.Get();
    // The record starts at age 0 either way: a drawn lifetime goes into both fields, and a
    // supplied one is copied over the remaining lifetime.
    if (!o.hasStartLifetime)
        for (size_t k = 0; k < count; ++k)
        {
            float L = startLifetime.Evaluate(0.0f, Fraction(random.Get()));
            if (!(L > 1e-5f))
                L = 1e-5f;
            records[k].remainingLifetime = L;
            records[k].startLifetime = L;
        }
    else
        for (size_t k = 0; k < count; ++k)
            records[k].remainingLifetime = records[k].startLifetime;
}
