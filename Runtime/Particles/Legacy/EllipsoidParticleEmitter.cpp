/*
 * Gives each newly emitted particle its energy, start position and velocity. The position is a
 * random point on the emitter's path this frame plus a rotated offset inside the ellipsoid, and
 * that same offset then supplies the tangent directions. All emitters of this class draw from one
 * generator, so the order of draws decides the results.
 */
#include "Particles/Legacy/EllipsoidParticleEmitter.h"

#include "Math/RandomDistributions.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter, "EllipsoidParticleEmitter", false, false)

namespace
{
Rand gEllipsoidRand(3);

// Offsets too short to have a usable direction give zero, so they add no tangent velocity and
// nothing divides by zero.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
}  // namespace

Vector3f RandomPointInEllipsoid(Rand& rand, const Vector3f& e, float minEmitterRange)
{
    const Vector3f p = RandomPointOnUnitSphere(rand);
    const float u = rand.GetFloat();
    // The cube root spreads points evenly by volume. The range therefore applies to the cubed
    // radius: with 0.125 and u = 1, s is 0.5.
    const float s = std::pow((1.0f - u) + u * minEmitterRange, 1.0f / 3.0f);
    return Vector3f(p.x * e.x, p.y * e.y, p.z * e.z) * s;
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode), m_Ellipsoid(1, 1, 1), m_MinEmitterRange(0.0f)
{
}

EllipsoidParticleEmitter::~EllipsoidParticleEmitter() {}

Rand& EllipsoidParticleEmitter::GetRand() { return gEllipsoidRand; }
void EllipsoidParticleEmitter::ReseedRand() { gEllipsoidRand.SetSeed(3); }

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex)
{
    Rand& rand = gEllipsoidRand;
    const SetupFrame frame = GetSetupFrame();
    // Particles below firstIndex are already alive and stay untouched.
    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        LegacyParticle& p = particles[i];
        InitParticleEnergy(rand, p, frame.deltaTime);
        p.position = frame.previous;
        p.position += velocity * ((1.0f - rand.GetFloat()) * frame.deltaTime);
        p.position += frame.delta * rand.GetFloat();
        const Vector3f offset = RandomPointInEllipsoid(rand, m_Ellipsoid, m_MinEmitterRange);
        p.position += rotation.MultiplyVector3(offset);
        // This assignment overwrites the velocity, so the steps that add to it must follow.
        p.velocity = velocity;
        FinishParticleVelocity(rand, p, rotation);
        // Tangent velocity from the offset before rotation (the second direction keeps the offset's
        // y in its third component).
        const Vector3f d1 = NormalizedOrZero(Vector3f(offset.z, 0.0f, -offset.x));
        p.velocity += rotation.MultiplyVector3(d1 * m_TangentVelocity.x);
        const Vector3f d2 = NormalizedOrZero(Vector3f(offset.x, 0.0f, -offset.y));
        p.velocity += rotation.MultiplyVector3(d2 * m_TangentVelocity.y);
        const Vector3f d3 = NormalizedOrZero(offset);
        p.velocity += rotation.MultiplyVector3(d3 * m_TangentVelocity.z);
        FinishParticleLooks(rand, p);
    }
}
