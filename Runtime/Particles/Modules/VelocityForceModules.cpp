// Velocity over lifetime (an extra velocity, set again every step) and force over lifetime (an
// acceleration accumulated into the velocity), stepped and in closed form, with their
// displacement boxes for the bounds estimate.
#include "Particles/Modules/OtherModules.h"

#include "Particles/Modules/CurveIntegrals.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystemState.h"

#include <cmath>
#include <limits>

namespace
{
// The two modules offset the seed differently, which gives a particle separate random streams for
// velocity and force. The stepped and closed forms of a module share one offset; changing it in
// one place only would make them disagree on a particle's curve blend.
const uint32_t kVelocitySeedOffset = uint32_t(-520366028);
const uint32_t kForceSeedOffset = 306581307u;

struct AxisFractions
{
    float r[3];
};

// Keeps the low 23 bits and scales them to 0..1. The factor is one float step above 2^-23, so the
// largest input, 0x7FFFFF, rounds to exactly 1: both ends of the range can occur.
inline float FractionOf(uint32_t v) { return float(v & 0x7FFFFFu) * 1.19209304e-07f; }

// Reseeds on each call, so a particle gets the same three fractions in every step without storing
// them. The draws go x, y, z, and that order is part of the result.
inline AxisFractions ParticleFractions(uint32_t seed, uint32_t offset)
{
    Rand random(seed + offset);
    AxisFractions f;
    for (float& r : f.r)
        r = FractionOf(random.Get());
    return f;
}

// The rotation into the simulation space of a module's vectors, or null when the spaces agree.
const Matrix4x4f* ModuleSpace(const ParticleSystemParameters& main, const ParticleSystemState& state, bool inWorldSpace)
{
    // Vectors need turning only when they are given in one space and simulated in the other. World
    // values in a local simulation go through worldToLocal; local values in a world simulation go
    // through localToWorld.
    const bool simulatesLocally = main.moveWithTransform;
    if (simulatesLocally == !inWorldSpace)
        return nullptr;
    return simulatesLocally ? &state.worldToLocal : &state.localToWorld;
}

inline Vector3f Rotate(const Matrix4x4f* m, const Vector3f& v) { return m != nullptr ? m->MultiplyVector3(v) : v; }

inline Vector3f CurvesAt(const MinMaxCurve* const curves[3], float t, const float r[3])
{
    return Vector3f(curves[0]->Evaluate(t, r[0]), curves[1]->Evaluate(t, r[1]), curves[2]->Evaluate(t, r[2]));
}

bool AllConstant(const MinMaxCurve* const curves[3])
{
    return curves[0]->minMaxState == kMinMaxConstant && curves[1]->minMaxState == kMinMaxConstant && curves[2]->minMaxState == kMinMaxConstant;
}

// Adds v to element i of the three axis channels.
inline void AddTo(float* const channels[3], size_t i, const Vector3f& v)
{
    channels[0][i] += v.x;
    channels[1][i] += v.y;
    channels[2][i] += v.z;
}

// A particle of the closed-form walk: its index, normalized age, lifetime and axis fractions, and
// the axes' integrals it reads at that age.
struct ProceduralParticle
{
    // Points at the array local to ForEachProceduralParticle, so a callback must not keep this
    // struct beyond its own call.
    const AxisIntegrals* integrals;
    size_t index;
    float t;
    float lifetime;
    AxisFractions f;

    // Integrals are taken over normalized age, not time. The caller multiplies Single by the
    // lifetime and Double by its square to get real units.
    Vector3f Single() const { return Vector3f(integrals[0].Single(t, f.r[0]), integrals[1].Single(t, f.r[1]), integrals[2].Single(t, f.r[2])); }
    Vector3f Double() const { return Vector3f(integrals[0].Double(t, f.r[0]), integrals[1].Double(t, f.r[1]), integrals[2].Double(t, f.r[2])); }
};

// The closed-form walk over the particles; the axes' integrals (twice integrated for a force) are
// built once.
template<class PerParticle>
void ForEachProceduralParticle(const MinMaxCurve* const curves[3], bool doubleIntegrals, uint32_t seedOffset, ParticleBuffer& particles,
                               PerParticle&& perParticle)
{
    // Built once before the loop because the integrals depend on the curves alone; the particle
    // contributes only its age and fractions.
    AxisIntegrals integrals[3];
    for (int a = 0; a < 3; ++a)
        integrals[a].Build(*curves[a], doubleIntegrals);
    const float* age = particles.Channel(kParticleAgePercent);
    const float* inv = particles.Channel(kParticleInvStartLifetime);
    const uint32_t* seeds = particles.RandomSeeds();
    // The buffer stores the inverse lifetime, so it is inverted back here: 0.25 gives a lifetime
    // of 4.
    for (size_t i = 0; i < particles.GetCount(); ++i)
        perParticle(ProceduralParticle{integrals, i, age[i] * 0.01f, 1.0f / inv[i], ParticleFractions(seeds[i], seedOffset)});
}

// The box from lo·scale to hi·scale per axis, carried into local space when the curves are world
// values (the eight corners through the world-to-local rotation, enclosed again).
void DisplacementBox(MinMaxAABB& box, const ParticleValueRange ranges[3], float scale, bool inWorldSpace, const Matrix4x4f& worldToLocal)
{
    // The range covers the curve over normalized age, and scale turns it into a displacement;
    // callers pass the longest lifetime, or its square for a force.
    const Vector3f lo(ranges[0].first * scale, ranges[1].first * scale, ranges[2].first * scale);
    const Vector3f hi(ranges[0].second * scale, ranges[1].second * scale, ranges[2].second * scale);
    if (!inWorldSpace)
    {
        box = MinMaxAABB(lo, hi);
        return;
    }
    // Starts inside out, so the first corner sets both the minimum and the maximum.
    const float inf = std::numeric_limits<float>::infinity();
    box = MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    for (int k = 0; k < 8; ++k)
    {
        // Each bit of k picks the high or low end of one axis. For k = 5 (binary 101) the corner
        // is hi.x, lo.y, hi.z. All eight are needed because a rotation can make any of them the
        // extreme one.
        const Vector3f corner((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
        box.Encapsulate(worldToLocal.MultiplyVector3(corner));
    }
}
}  // namespace

// Works on the half-open range from first to end and adds to the animated velocity channels, so
// whatever they already hold stays in the sum.
void VelocityModule::Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first,
                            size_t end) const
{
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    const Matrix4x4f* space = ModuleSpace(main, state, inWorldSpace);
    float* animated[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
                          particles.Channel(kParticleAnimatedVelocityZ)};
    if (AllConstant(curves))
    {
        // With three constants the vector is the same for all particles, so it is rotated once and
        // no random numbers are drawn.
        const Vector3f v = Rotate(space, Vector3f(x.scalar, y.scalar, z.scalar));
        for (size_t i = first; i < end; ++i)
            AddTo(animated, i, v);
        return;
    }
    const float* age = particles.Channel(kParticleAgePercent);
    const uint32_t* seeds = particles.RandomSeeds();
    // Constant axes are their scalar, two constants their blend (as the curve evaluates them); the
    // others are evaluated per particle.
    int kind[3];
    float lo[3], hi[3], scalar[3];
    for (int a = 0; a < 3; ++a)
    {
        const MinMaxCurve& c = *curves[a];
        kind[a] = c.minMaxState == kMinMaxConstant ? 0 : (c.minMaxState == kMinMaxRandomConstants ? 1 : 2);
        // These key values are read only for axes of kind 1, where each curve stands for one
        // constant held in its first key. A curve without keys counts as 0.
        lo[a] = c.minCurve.GetKeyCount() > 0 ? c.minCurve.GetKey(0).value : 0.0f;
        hi[a] = c.maxCurve.GetKeyCount() > 0 ? c.maxCurve.GetKey(0).value : 0.0f;
        scalar[a] = c.scalar;
    }
    // The fractions are drawn only up to the last axis that reads one (the values are the same).
    const int draws = kind[2] != 0 ? 3 : (kind[1] != 0 ? 2 : 1);
    for (size_t i = first; i < end; ++i)
    {
        // Seeded as in ParticleFractions and drawn in axis order, so an axis gets the same
        // fraction as in the closed form. If only y is random, x still takes its draw first, and z
        // keeps an unread 0.
        Rand random(seeds[i] + kVelocitySeedOffset);
        float f[3] = {0.0f, 0.0f, 0.0f};
        for (int a = 0; a < draws; ++a)
            f[a] = FractionOf(random.Get());
        const float t = age[i] * 0.01f;
        Vector3f v;
        for (int a = 0; a < 3; ++a)
        {
            const float r = f[a];
            // For two constants the scalar multiplies the blend: scalar 2, lo 1, hi 3 and r 0.25
            // give 2 × (0.75 + 0.75) = 3.
            v[a] = kind[a] == 0 ? scalar[a] : (kind[a] == 1 ? scalar[a] * ((1.0f - r) * lo[a] + r * hi[a]) : curves[a]->Evaluate(t, r));
        }
        // The rotation mixes the axes, so it has to wait until all three components are known.
        if (space != nullptr)
            v = space->MultiplyVector3(v);
        AddTo(animated, i, v);
    }
}

void VelocityModule::UpdateProcedural(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles) const
{
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    const Matrix4x4f* space = ModuleSpace(main, state, inWorldSpace);
    ForEachProceduralParticle(curves, false, kVelocitySeedOffset, particles, [&](const ProceduralParticle& p) {
        // Displacement since birth. A constant 2 integrates to 1 over half a life, and with a
        // lifetime of 4 that is a move of 4. It is added to the position already in the buffer,
        // which must hold the particle's other motion or its start point.
        const Vector3f d = Rotate(space, p.Single() * p.lifetime);
        const Vector3f v = Rotate(space, CurvesAt(curves, p.t, p.f.r));
        for (int a = 0; a < 3; ++a)
        {
            // Adding a to the x channel relies on the x, y and z channel ids being consecutive.
            particles.Channel(kParticlePositionX + a)[p.index] += d[a];
            particles.Channel(kParticleAnimatedVelocityX + a)[p.index] += v[a];
        }
    });
}

void VelocityModule::GetProceduralBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float longestLifetime) const
{
    // The longest lifetime scales the widest displacement, so particles with shorter lives stay
    // within the same box.
    const ParticleValueRange ranges[3] = {x.FindIntegratedRange(), y.FindIntegratedRange(), z.FindIntegratedRange()};
    DisplacementBox(box, ranges, longestLifetime, inWorldSpace, worldToLocal);
}

void ForceModule::Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first,
                         size_t end, float dt)
{
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    const Matrix4x4f* space = ModuleSpace(main, state, inWorldSpace);
    float* velocity[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    const float* age = particles.Channel(kParticleAgePercent);
    const uint32_t* seeds = particles.RandomSeeds();
    // This test comes before the constant shortcut, so the module's own generator advances by
    // three draws per particle even when all curves are constant. The outcome then depends on the
    // number and order of the particles updated, unlike the seeded paths below.
    if (randomizePerFrame)
    {
        for (size_t i = first; i < end; ++i)
        {
            float r[3];
            for (float& value : r)
                value = FractionOf(random.Get());
            // Multiplying the acceleration by dt gives this step's change in velocity.
            const Vector3f f = Rotate(space, CurvesAt(curves, age[i] * 0.01f, r)) * dt;
            AddTo(velocity, i, f);
        }
        return;
    }
    if (AllConstant(curves))
    {
        const Vector3f f = Rotate(space, Vector3f(x.scalar, y.scalar, z.scalar)) * dt;
        for (size_t i = first; i < end; ++i)
            AddTo(velocity, i, f);
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        // Fractions from the particle's seed keep it on the same blend of its curves for its whole
        // life.
        const AxisFractions fr = ParticleFractions(seeds[i], kForceSeedOffset);
        const Vector3f f = Rotate(space, CurvesAt(curves, age[i] * 0.01f, fr.r)) * dt;
        AddTo(velocity, i, f);
    }
}

void ForceModule::UpdateProcedural(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles) const
{
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    const Matrix4x4f* space = ModuleSpace(main, state, inWorldSpace);
    ForEachProceduralParticle(curves, true, kForceSeedOffset, particles, [&](const ProceduralParticle& p) {
        // Two integrations over normalized age bring in the lifetime twice. A constant force of 2
        // at half of a lifetime of 4 has a double integral of 0.25, and 0.25 × 16 = 4, the same as
        // ½ · 2 · 2².
        const Vector3f position = Rotate(space, p.Double() * (p.lifetime * p.lifetime));
        // One integration gives the velocity gained so far. It goes into the particle's own
        // velocity, as in the stepped form, not into the animated one.
        const Vector3f v = Rotate(space, p.Single() * p.lifetime);
        for (int a = 0; a < 3; ++a)
        {
            particles.Channel(kParticlePositionX + a)[p.index] += position[a];
            particles.Channel(kParticleVelocityX + a)[p.index] += v[a];
        }
    });
}

void ForceModule::GetProceduralBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float longestLifetime) const
{
    const ParticleValueRange ranges[3] = {x.FindDoubleIntegratedRange(), y.FindDoubleIntegratedRange(), z.FindDoubleIntegratedRange()};
    // The scale is squared for the same reason as the displacement in UpdateProcedural.
    DisplacementBox(box, ranges, longestLifetime * longestLifetime, inWorldSpace, worldToLocal);
}
