/*
 * Steps an emitter's particles through one time interval and tracks when the effect is over.
 * UpdateAnimator first handles an empty array, where it may destroy the game object, then computes
 * the factors common to all particles, then ages, colours, moves and grows each one in a single
 * pass. It writes fresh bounds and a size limit back into the ParticleEmitterInfo. All animators
 * share one generator.
 */
#include "Particles/Legacy/ParticleAnimator.h"

#include "GameManagers/CloneObject.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Transform/Transform.h"
#include "Particles/Modules/ShapeModule.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(ParticleAnimator, "ParticleAnimator", false, false)

namespace
{
Rand gAnimatorRand(2);
bool EngineWorldPlaying() { return IsWorldPlaying(); }
bool (*gWorldPlaying)() = EngineWorldPlaying;
}  // namespace

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_DoesAnimateColor(true), m_WorldRotationAxis(0, 0, 0), m_LocalRotationAxis(0, 0, 0), m_SizeGrow(0.0f),
      m_RndForce(0, 0, 0), m_Force(0, 0, 0), m_Damping(1.0f), m_StopSimulation(false), m_Autodestruct(kAutodestructOff)
{
    // White throughout, fading in from alpha 10 to 255 at mid-life and out again.
    const uint8_t alphas[kColorKeys] = {10, 180, 255, 180, 10};
    for (int i = 0; i < kColorKeys; ++i)
        m_ColorAnimation[i].color = ColorRGBA32(255, 255, 255, alphas[i]);
}

ParticleAnimator::~ParticleAnimator() {}

Rand& ParticleAnimator::GetRand() { return gAnimatorRand; }
void ParticleAnimator::ReseedRand() { gAnimatorRand.SetSeed(2); }
void ParticleAnimator::SetWorldPlayingQuery(bool (*query)()) { gWorldPlaying = query != nullptr ? query : EngineWorldPlaying; }

void ParticleAnimator::GetColorAnimation(ColorRGBAf* out) const
{
    for (int i = 0; i < kColorKeys; ++i)
    {
        const ColorRGBA32 c = m_ColorAnimation[i].color;
        out[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf* colors)
{
    for (int i = 0; i < kColorKeys; ++i)
        m_ColorAnimation[i].color.FromColorRGBAf(colors[i]);
}

bool ParticleAnimator::ShouldAutodestruct(const ParticleEmitterInfo& info) const
{
    if (m_Autodestruct == kAutodestructOff)
        return false;
    // Once particles have been seen, the caller's empty array is enough. While only armed, the
    // emitter must have emitted and stopped, so an effect that has not started yet survives.
    return gWorldPlaying() && (m_Autodestruct == kAutodestructSeen || (info.hadEverEmitted && !info.isEmitting));
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, ParticleEmitterInfo& info, float dt)
{
    if (particles.empty())
    {
        if (ShouldAutodestruct(info) && GetGameObjectPtr() != nullptr)
            DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
        return;
    }
    // Ahead of the stop test, so a stopped animator still notes that particles existed.
    if (m_Autodestruct == kAutodestructArmed)
        m_Autodestruct = kAutodestructSeen;
    if (m_StopSimulation)
        return;
    info.aabb.Init();

    // The per-call factors.
    const Vector3f forceStep = m_Force * dt;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    Vector3f axis;
    // The axis must be in the space of the velocities, so the other space's axis is converted
    // before the two are added.
    if (info.useWorldSpace)
        axis = m_WorldRotationAxis + (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis) : m_LocalRotationAxis);
    else
        axis = m_LocalRotationAxis + (transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis) : m_WorldRotationAxis);
    const Vector3f axisStep = axis * dt;
    // A power of dt makes the loss independent of the frame rate: damping 0.5 over two half-second
    // steps gives 0.707 twice, the same 0.5 as one full second.
    const float dampingFactor = std::pow(m_Damping, dt);
    const Vector3f rndForceStep = m_RndForce * dt;
    const float growFactor = std::pow(1.0f + m_SizeGrow, dt);
    uint32_t keys[kColorKeys];
    // Reversed, because t below counts remaining life: 4 at birth, 0 at death.
    for (int j = 0; j < kColorKeys; ++j)
        keys[j] = m_ColorAnimation[kColorKeys - 1 - j].color.GetUInt32();
    const bool animateColor = m_DoesAnimateColor;
    // The generator works on a local copy (kept in registers across the particle stores), put back after.
    Rand rand = gAnimatorRand;

    size_t count = particles.size();
    for (size_t i = 0; i < count;)
    {
        LegacyParticle& p = particles[i];
        p.energy -= dt;
        // Written as a negation so that a NaN energy also removes the particle.
        if (!(p.energy > 0.0f))
        {
            // The last particle, not yet updated, now sits at i, so i must not advance.
            particles.RemoveSwap(i);
            --count;
            continue;
        }
        if (animateColor)
        {
            float t = p.energy * 4.0f / p.startEnergy;
            // Keeps j at 3 or less, so keys[j + 1] stays inside the five keys.
            if (t > 3.99999f)
                t = 3.99999f;
            if (!(t >= 0.0f))
                t = 0.0f;
            // With 1.25 s left of 2, t = 2.5, so j = 2 and w = 128: halfway between
            // m_ColorAnimation[2] and m_ColorAnimation[1].
            const int j = int(t);
            const uint32_t w = uint32_t(int((t - float(j)) * 255.0f + 0.5f));
            p.color = ColorRGBA32(BlendPackedColor(keys[j], keys[j + 1], w));
        }
        Vector3f v = p.velocity * dampingFactor + forceStep;
        v += RandomPointInsideCube(rand, rndForceStep);
        v = v + Cross(axisStep, v);
        p.velocity = v;
        // Uses the velocity just updated, after damping, forces and turn.
        p.position += v * dt;
        p.size *= growFactor;
        info.aabb.Encapsulate(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    gAnimatorRand = rand;
    // An upper limit for growth over the longest life: sizeGrow 1, maxEnergy 2 and size 0.5 give 4
    // * 0.5 = 2. Shrinking particles never exceed their starting size.
    info.maxParticleSize = m_SizeGrow < 0.0f ? info.maxEmitterParticleSize : std::pow(1.0f + m_SizeGrow, info.maxEnergy) * info.maxEmitterParticleSize;
}
