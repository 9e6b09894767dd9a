// The step modules that shape motion after the velocity and force modules: rotation over lifetime
// and by speed (angular speed with a per-particle spin direction), limit velocity (damping towards
// a speed or per-axis limit, defined per 1/30 s) and inherit velocity (a share of the emitter's
// own velocity at birth or now).
#include "Particles/Modules/OtherModules.h"

#include "Particles/Modules/CurveIntegrals.h"
#include "Particles/Modules/InitialModule.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystemState.h"

#include <cmath>

namespace
{
// Each module adds its own offset to the seed, so a particle's curve blends differ between modules
// yet stay the same from step to step.
const uint32_t kRotationBlendOffset = 0x6aed452eu;
const uint32_t kRotationBySpeedBlendOffset = 0xdec4aea1u;
const uint32_t kClampVelocityOffset = 0x13371337u;

// +1 or -1: the same direction in both rotation modules and in the start rotation.
inline float SpinDirection(uint32_t seed, float randomizeRotationDirection)
{
    // The setting is the share of particles that spin backwards: at 0.25, fractions up to 0.25
    // give -1 and the rest +1. Depending on the seed alone, the sign never flips during a
    // particle's life.
    return ParticleRandomFraction(seed + kParticleRandomRotationDirection) > randomizeRotationDirection ? 1.0f : -1.0f;
}

// The rotational-speed channels the axes drive: z alone, or x, y and z with separate axes (when the
// buffer carries 3D rotation).
struct SpinAxes
{
    // Entries are filled in the order z, x, y, and those from count onwards are uninitialised. The
    // pointers are borrowed from the module and the buffer, so the struct must not outlive either.
    const MinMaxCurve* curves[3];
    float* speeds[3];
    int count;
};

// The channels are parameters so that the same pairing serves both stepping, which passes
// rotational speeds, and procedural integration, which passes rotations.
SpinAxes AxesOf(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separateAxes, ParticleBuffer& b, int zChannel,
                int xChannel, int yChannel)
{
    SpinAxes axes;
    axes.curves[0] = &z;
    axes.speeds[0] = b.Channel(zChannel);
    axes.count = 1;
    if (separateAxes && b.Uses3DRotation())
    {
        axes.curves[1] = &x;
        axes.speeds[1] = b.Channel(xChannel);
        axes.curves[2] = &y;
        axes.speeds[2] = b.Channel(yChannel);
        axes.count = 3;
    }
    return axes;
}

// rotationalSpeed += curve(t_i, r_i) × direction_i over the range; `timeOf` gives a particle's
// curve time. A constant curve skips the blend random.
template<class TimeOf>
void AddSpin(const SpinAxes& axes, const ParticleBuffer& b, uint32_t blendOffset, float randomize, size_t first, size_t end, TimeOf timeOf)
{
    // Results are added to the channel, so both rotation modules can contribute to the same speed
    // within a step.
    const uint32_t* seeds = b.RandomSeeds();
    for (int a = 0; a < axes.count; ++a)
    {
        const MinMaxCurve& curve = *axes.curves[a];
        float* speed = axes.speeds[a];
        if (curve.minMaxState == kMinMaxConstant)
        {
            for (size_t i = first; i < end; ++i)
                speed[i] += curve.scalar * SpinDirection(seeds[i], randomize);
            continue;
        }
        for (size_t i = first; i < end; ++i)
            speed[i] += curve.Evaluate(timeOf(i), ParticleRandomFraction(seeds[i] + blendOffset)) * SpinDirection(seeds[i], randomize);
    }
}

// A particle's motion is kept in two parts, its own velocity and an animated one that modules add
// to; anything that depends on real speed needs the sum.
inline Vector3f TotalVelocity(const ParticleBuffer& b, size_t i)
{
    return Vector3f(b.Channel(kParticleVelocityX)[i] + b.Channel(kParticleAnimatedVelocityX)[i],
                    b.Channel(kParticleVelocityY)[i] + b.Channel(kParticleAnimatedVelocityY)[i],
                    b.Channel(kParticleVelocityZ)[i] + b.Channel(kParticleAnimatedVelocityZ)[i]);
}

// The animated part stays as it is and the particle's own velocity takes up the difference: for a
// total of 5 with 3 animated, 2 is stored. The loop relies on the X, Y and Z channels having
// consecutive numbers.
inline void SetTotalVelocity(ParticleBuffer& b, size_t i, const Vector3f& total)
{
    for (int a = 0; a < 3; ++a)
        b.Channel(kParticleVelocityX + a)[i] = total[a] - b.Channel(kParticleAnimatedVelocityX + a)[i];
}

// The limited magnitude of one value above its limit: (1 − damp) × value + damp × limit.
inline float Dampen(float value, float limit, float damp) { return value > limit ? (1.0f - damp) * value + damp * limit : value; }
}  // namespace

void RotationModule::Update(const ParticleSystemParameters&, const ParticleSystemState&, ParticleBuffer& particles, float randomize, size_t first,
                            size_t end) const
{
    if (!particles.UsesRotationalSpeed())
        return;
    const SpinAxes axes = AxesOf(x, y, curve, separateAxes, particles, kParticleRotationalSpeedZ, kParticleRotationalSpeedX,
                                 kParticleRotationalSpeedY);
    // Age is stored as a percentage, hence the factor 0.01 to reach the 0..1 time of the curves.
    const float* age = particles.Channel(kParticleAgePercent);
    AddSpin(axes, particles, kRotationBlendOffset, randomize, first, end, [age](size_t i) { return age[i] * 0.01f; });
}

// Gets the rotation directly from the curve's integral up to the current age instead of summing
// steps, and covers the whole buffer. It adds to the rotation channels, so the start rotation must
// already be there.
void RotationModule::IntegrateProcedural(const ParticleSystemState&, ParticleBuffer& particles, float randomize) const
{
    const SpinAxes axes =
        AxesOf(x, y, curve, separateAxes, particles, kParticleRotationZ, kParticleRotationX, kParticleRotationY);
    const float* age = particles.Channel(kParticleAgePercent);
    const float* inv = particles.Channel(kParticleInvStartLifetime);
    const uint32_t* seeds = particles.RandomSeeds();
    for (int a = 0; a < axes.count; ++a)
    {
        AxisIntegrals integral;
        integral.Build(*axes.curves[a], false);
        for (size_t i = 0; i < particles.GetCount(); ++i)
        {
            // Uses the same offset as Update, so a particle gets the same curve blend whether it
            // is stepped or integrated.
            const float r = ParticleRandomFraction(seeds[i] + kRotationBlendOffset);
            // The integral runs over normalised age, and dividing by the inverse lifetime turns it
            // into seconds. A constant speed of 2 at half of a 4 s life integrates to 1, and 1 /
            // 0.25 = 4, the same as 2 for 2 s.
            axes.speeds[a][i] += integral.Single(age[i] * 0.01f, r) * SpinDirection(seeds[i], randomize) / inv[i];
        }
    }
}

void RotationBySpeedModule::Update(const ParticleSystemParameters&, const ParticleSystemState&, ParticleBuffer& particles, float randomize,
                                   size_t first, size_t end) const
{
    if (!particles.UsesRotationalSpeed())
        return;
    const SpinAxes axes = AxesOf(x, y, curve, separateAxes, particles, kParticleRotationalSpeedZ, kParticleRotationalSpeedX,
                                 kParticleRotationalSpeedY);
    // The speed range is mapped to curve time, so this module's curve follows how fast the
    // particle moves instead of its age.
    const Vector2f r = range;
    const ParticleBuffer& b = particles;
    AddSpin(axes, particles, kRotationBySpeedBlendOffset, randomize, first, end,
            [&b, r](size_t i) { return SpeedToRangeTime(Magnitude(TotalVelocity(b, i)), r); });
}

// Limits the sum of both velocity parts, so modules that add animated velocity must run first or
// their share escapes the limit.
void ClampVelocityModule::Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first,
                                 size_t end, float deltaTime) const
{
    // A dampen outside 0..1 (scripts store it unchecked) counts as its nearest end, so the factor
    // stays in 0..1 and no velocity becomes NaN.
    const float d = dampen > 0.0f ? (dampen < 1.0f ? dampen : 1.0f) : 0.0f;
    // Makes the damping independent of step length. With dampen 0.5, a step of 1/30 s gives 0.5
    // and one of 1/15 s gives 1 - 0.25 = 0.75, the same as two short steps. A step of zero length
    // gives 0 and changes nothing.
    const float damp = 1.0f - std::pow(1.0f - d, deltaTime * 30.0f);
    const float* age = particles.Channel(kParticleAgePercent);
    const uint32_t* seeds = particles.RandomSeeds();
    if (!separateAxis)
    {
        const bool constant = magnitude.minMaxState == kMinMaxConstant;
        for (size_t i = first; i < end; ++i)
        {
            const Vector3f total = TotalVelocity(particles, i);
            float speed = Magnitude(total);
            // A nearly still particle has no usable direction; the zero vector avoids the division
            // and brings its total velocity to zero.
            const Vector3f direction = speed > Vector3f::epsilon ? total / speed : Vector3f(0, 0, 0);
            const float limit =
                constant ? magnitude.scalar : magnitude.Evaluate(age[i] * 0.01f, ParticleRandomFraction(seeds[i] + kClampVelocityOffset));
            // Speed 10 with limit 4 and damp 0.5 becomes 7; the direction is kept.
            speed = Dampen(speed, limit, damp);
            SetTotalVelocity(particles, i, direction * speed);
        }
        return;
    }
    Matrix4x4f toModule, fromModule;
    const bool convert = SelectSpaceMatrices(toModule, fromModule, !main.moveWithTransform, inWorldSpace, state.worldToLocal, state.localToWorld);
    const MinMaxCurve* const limits[3] = {&x, &y, &z};
    for (size_t i = first; i < end; ++i)
    {
        // Reseeded from the particle on each step, so each axis keeps the same random value for
        // life. All three are drawn in fixed order before any curve is evaluated.
        Rand random(seeds[i] + kClampVelocityOffset);
        float r[3];
        for (float& value : r)
            value = random.GetFloat();
        const float t = age[i] * 0.01f;
        Vector3f total = TotalVelocity(particles, i);
        if (convert)
            total = toModule.MultiplyVector3(total);
        for (int a = 0; a < 3; ++a)
        {
            const float limit = limits[a]->Evaluate(t, r[a]);
            const float c = total[a];
            // The limit applies to the magnitude and the sign is put back afterwards: -10 with
            // limit 4 and damp 0.5 becomes -7.
            const float limited = Dampen(std::fabs(c), limit, damp);
            total[a] = c < 0.0f ? -limited : limited;
        }
        if (convert)
            total = fromModule.MultiplyVector3(total);
        SetTotalVelocity(particles, i, total);
    }
}

void InheritVelocityModule::Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first,
                                   size_t end) const
{
    if (main.moveWithTransform)
        return;
    const bool fromBirth = m_Mode != kInheritVelocityCurrent;
    const int mode = m_Curve.minMaxState;
    // These shares do not vary with age, so a birth-velocity mode has nothing to add per step.
    if (fromBirth && (mode == kMinMaxConstant || mode == kMinMaxRandomConstants))
        return;
    // The birth velocities live in their channel (switched on while this module needs it).
    if (fromBirth && !particles.UsesEmitterVelocity())
        return;
    float* animated[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
                          particles.Channel(kParticleAnimatedVelocityZ)};
    // The contribution is the same for all particles here, so it is computed once and neither age
    // nor seed is read.
    if (!fromBirth && mode == kMinMaxConstant)
    {
        const Vector3f v = state.emitterVelocity * m_Curve.scalar;
        for (size_t i = first; i < end; ++i)
            for (int a = 0; a < 3; ++a)
                animated[a][i] += v[a];
        return;
    }
    const float* age = particles.Channel(kParticleAgePercent);
    const uint32_t* seeds = particles.RandomSeeds();
    // Null in current mode; the loop below reads these pointers only when fromBirth is set.
    const float* birth[3] = {fromBirth ? particles.Channel(kParticleEmitterVelocityX) : nullptr,
                             fromBirth ? particles.Channel(kParticleEmitterVelocityY) : nullptr,
                             fromBirth ? particles.Channel(kParticleEmitterVelocityZ) : nullptr};
    for (size_t i = first; i < end; ++i)
    {
        // The share scales the chosen emitter velocity: 0.25 of (8,0,0) adds (2,0,0) to the
        // animated part.
        const float share = m_Curve.Evaluate(age[i] * 0.01f, ParticleRandomFraction(seeds[i] + kParticleRandomInheritVelocity));
        for (int a = 0; a < 3; ++a)
            animated[a][i] += (fromBirth ? birth[a][i] : state.emitterVelocity[a]) * share;
    }
}
