/*
 * Gives birth to a legacy emitter's particles, by rate or in one burst, and passes them to the
 * animator, collider and renderer. UpdateAllParticleSystems walks the global list and calls
 * UpdateParticleSystem, which goes through TimedEmit and Emit to the concrete emitter's
 * SetupParticles; the shared steps for energy, velocity and looks are here too. TimedEmit draws
 * from one generator shared by the emitters, so their order affects the results. The previous and
 * current emitter positions must be up to date before velocities are computed, because their
 * difference is the emitter's motion.
 */
#include "Particles/Legacy/ParticleEmitter.h"

#include "Particles/Legacy/ParticleAnimator.h"
#include "Particles/Legacy/WorldParticleCollider.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Input/TimeManager.h"
#include "Math/RandomDistributions.h"
#include "Math/Rotations.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/Renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(ParticleEmitter, "ParticleEmitter", true, false)

using legacyparticles::kMaxParticleCount;

namespace
{
List<ParticleEmitter> gEmitters;
Rand gEmissionRand(5);

float TimeManagerDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
float (*gDeltaTimeSource)() = TimeManagerDeltaTime;

// A float count as a non-negative int (NaN and negatives give 0, huge values the largest int).
int ToCount(float value)
{
    if (!(value > 0.0f))
        return 0;
    // 2147483520 is the largest float below 2^31. Casting a float of 2^31 or more to int is
    // undefined, so such values, infinity included, stop here.
    if (value >= 2147483520.0f)
        return INT_MAX;
    return static_cast<int>(value);
}

float DegreesToRadians(float degrees) { return degrees / 360.0f * 2.0f * legacyparticles::kPi; }
float RadiansToDegrees(float radians) { return radians * 0.5f / legacyparticles::kPi * 360.0f; }
}  // namespace

ManagedParticle ToManagedParticle(const LegacyParticle& p)
{
    ManagedParticle m;
    m.position = p.position;
    m.velocity = p.velocity;
    m.size = p.size;
    m.rotation = RadiansToDegrees(p.rotation);
    m.angularVelocity = RadiansToDegrees(p.angularVelocity);
    m.energy = p.energy;
    m.startEnergy = p.startEnergy;
    m.color[0] = p.color.r / 255.0f;
    m.color[1] = p.color.g / 255.0f;
    m.color[2] = p.color.b / 255.0f;
    m.color[3] = p.color.a / 255.0f;
    return m;
}

LegacyParticle FromManagedParticle(const ManagedParticle& m)
{
    LegacyParticle p;
    p.position = m.position;
    p.velocity = m.velocity;
    p.size = m.size;
    p.rotation = DegreesToRadians(m.rotation);
    p.angularVelocity = DegreesToRadians(m.angularVelocity);
    p.energy = m.energy;
    p.startEnergy = m.startEnergy;
    p.color.FromColorRGBAf(ColorRGBAf(m.color[0], m.color[1], m.color[2], m.color[3]));
    return p;
}

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_Enabled(true), m_Emit(true), m_MinSize(0.1f), m_MaxSize(0.1f), m_MinEnergy(3.0f), m_MaxEnergy(3.0f),
      m_MinEmission(50.0f), m_MaxEmission(50.0f), m_WorldVelocity(0, 0, 0), m_LocalVelocity(0, 0, 0), m_RndVelocity(0, 0, 0),
      m_EmitterVelocityScale(0.05f), m_TangentVelocity(0, 0, 0), m_AngularVelocity(0.0f), m_RndAngularVelocity(0.0f),
      m_RndInitialRotations(false), m_UseWorldSpace(true), m_OneShot(false), m_EmitterPos(0, 0, 0), m_PrevEmitterPos(0, 0, 0),
      m_EmissionFrac(0.0f), m_FirstFrame(true), m_ListNode(this)
{
}

// The list links nodes that live inside the emitters, so the node has to leave before its memory
// goes.
ParticleEmitter::~ParticleEmitter() { m_ListNode.RemoveFromList(); }

void ParticleEmitter::SetFrameDeltaTimeSource(float (*source)()) { gDeltaTimeSource = source != nullptr ? source : TimeManagerDeltaTime; }
float ParticleEmitter::GetFrameDeltaTime() { return gDeltaTimeSource(); }
Rand& ParticleEmitter::GetEmissionRand() { return gEmissionRand; }
void ParticleEmitter::ReseedRand() { gEmissionRand.SetSeed(5); }

size_t ParticleEmitter::GetActiveEmitterCount()
{
    size_t n = 0;
    for (ListNode<ParticleEmitter>* node = gEmitters.First(); node != gEmitters.End(); node = node->GetNext())
        ++n;
    return n;
}

void ParticleEmitter::UpdateListMembership()
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        // An emitter already listed keeps its place, so repeated calls don't change the update
        // order.
        if (!m_ListNode.IsInList())
            gEmitters.push_back(m_ListNode);
    }
    else
        m_ListNode.RemoveFromList();
}

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
        ResetEmitterPosition();
    // An empty array is what lets TimedEmit fire a one-shot burst, so clearing makes the burst
    // start again.
    if (m_OneShot)
        ClearParticles();
    UpdateListMembership();
}

void ParticleEmitter::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    m_PrivateInfo.hadEverEmitted = false;
    m_ListNode.RemoveFromList();
}

void ParticleEmitter::UpdateAllParticleSystems()
{
    const float deltaTime = GetFrameDeltaTime();
    if (deltaTime < 0.0001f)
        return;
    for (ListNode<ParticleEmitter>* node = gEmitters.First(); node != gEmitters.End();)
    {
        // The next node is read first, so the walk can go on if the update takes this emitter off
        // the list.
        ListNode<ParticleEmitter>* next = node->GetNext();
        node->GetData()->UpdateParticleSystem(deltaTime);
        node = next;
    }
}

void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || !m_Enabled)
        return;
    ParticleEmitterInfo& info = m_PrivateInfo;
    info.maxEmitterParticleSize = m_MaxSize;
    info.maxParticleSize = m_MaxSize;
    info.maxEnergy = std::min(std::max(m_MaxEnergy, 0.0f), 1e20f);
    info.useWorldSpace = m_UseWorldSpace;
    if (m_Emit)
        info.hadEverEmitted = true;
    info.isEmitting = m_Emit;

    ParticleAnimator* animator = static_cast<ParticleAnimator*>(go->QueryComponentImplementation(kClassIDParticleAnimator));
    // An empty one-shot emitter isn't given another burst once its animator reports that it should
    // autodestruct.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutodestruct(info)))
        TimedEmit(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, info, deltaTime);
    if (Qorva::Component* collider = go->QueryComponentImplementation(kClassIDWorldParticleCollider))
        static_cast<WorldParticleCollider*>(collider)->UpdateParticleCollider(m_Particles, info, deltaTime);
    if (Qorva::Component* renderer = go->QueryComponentImplementation(kClassIDParticleRenderer))
        static_cast<Renderer*>(renderer)->UpdateManagerState(true);
}

// One-shot mode fires a whole burst when the array is empty and nothing otherwise; continuous mode
// emits whole particles and carries the fraction forward.
void ParticleEmitter::TimedEmit(float deltaTime)
{
    // The reserve: whole-number products p give p + 1 (the sum is formed in single precision).
    const float target = m_OneShot ? std::min(m_MaxEmission, float(kMaxParticleCount)) + 0.5f
                                   : std::min(m_MaxEnergy * m_MaxEmission, float(kMaxParticleCount)) + 0.99999994f;
    // With the defaults 3 * 50 = 150 gives a cap of 151; a one-shot emitter with a maximum
    // emission of 50 gets exactly 50.
    const int cap = ToCount(target);
    m_Particles.reserve(static_cast<size_t>(cap));

    const float u = gEmissionRand.GetFloat();
    float rate = (1.0f - u) * m_MaxEmission + u * m_MinEmission;
    rate = std::min(rate, float(cap));
    int count;
    if (m_OneShot)
        count = m_Particles.empty() ? ToCount(rate + 0.5f) : 0;
    else
    {
        // At a rate of 50 and a frame of 0.016 s the sum is 0.8, so nothing is emitted and 0.8 is
        // carried; the next frame reaches 1.6, emits 1 and carries 0.6.
        const float e = rate * deltaTime + m_EmissionFrac;
        count = ToCount(e);
        // A negative or broken sum carries nothing forward.
        m_EmissionFrac = std::isfinite(e) && e > 0.0f ? e - float(count) : 0.0f;
    }
    // The count is cut to the free capacity, so the resize in Emit fits the storage already there.
    // The carry is already worked out, so particles cut here are dropped and not made up later.
    const size_t room = m_Particles.capacity() - m_Particles.size();
    if (static_cast<size_t>(count) > room)
        count = static_cast<int>(room);

    if (m_UseWorldSpace)
    {
        // Done even when nothing is emitted, so the difference of the positions covers one frame
        // and not the whole time since the last emission.
        m_PrevEmitterPos = m_EmitterPos;
        Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
        if (transform != nullptr)
            m_EmitterPos = transform->GetPosition();
    }
    else
        m_PrevEmitterPos = m_EmitterPos = Vector3f(0, 0, 0);

    if (count > 0)
        Emit(static_cast<unsigned>(count), CalcInvDeltaTime(deltaTime));
}

void ParticleEmitter::Emit(unsigned count, float invDeltaTime)
{
    if (count == 0)
        return;
    // On the first emission the previous and current positions are made equal, so the emitter's
    // placement isn't taken for motion.
    if (m_FirstFrame)
    {
        ResetEmitterPosition();
        m_FirstFrame = false;
    }
    const size_t oldSize = m_Particles.size();
    const size_t newSize = std::min<uint64_t>(uint64_t(oldSize) + count, uint64_t(kMaxParticleCount));
    if (newSize <= oldSize)
        return;
    m_Particles.resize(newSize);
    Vector3f velocity;
    Matrix3x3f rotation;
    // This has to come before SetupParticles, as it can also refresh m_EmitterPos, which
    // GetSetupFrame reads.
    CalcEmitterVelocity(velocity, rotation, invDeltaTime);
    SetupParticles(m_Particles, velocity, rotation, static_cast<int>(oldSize));
}

void ParticleEmitter::CalcEmitterVelocity(Vector3f& velocity, Matrix3x3f& rotation, float invDeltaTime)
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (!m_UseWorldSpace)
    {
        rotation.SetIdentity();
        velocity = m_LocalVelocity + (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
        return;
    }
    if (transform == nullptr)
    {
        rotation.SetIdentity();
        velocity = m_LocalVelocity + m_WorldVelocity;
        return;
    }
    m_EmitterPos = transform->GetPosition();
    QuaternionToMatrix(transform->GetRotation(), rotation);
    // The local velocity turns with the emitter, the world velocity doesn't. A share of the
    // emitter's own motion is added: 0.5 units moved, an invDeltaTime of 50 and a scale of 0.05
    // give 0.5 * 50 * 0.05 = 1.25 units per second.
    velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
               (m_EmitterPos - m_PrevEmitterPos) * invDeltaTime * m_EmitterVelocityScale;
}

void ParticleEmitter::InitParticleEnergy(Rand& rand, LegacyParticle& particle, float deltaTime)
{
    const float u = rand.GetFloat();
    float start = (1.0f - u) * m_MaxEnergy + u * m_MinEnergy;
    if (start < 0.0f)
        start = 0.0f;
    if (start > 1e20f)
        start = 1e20f;
    particle.startEnergy = start;
    // Energy starts a little above startEnergy: a start of 0 in a frame of 0.02 s gives 0.021, so
    // the particle is above zero at birth. Code that divides the two has to expect a ratio over 1,
    // as WriteUVs does.
    particle.energy = start + deltaTime + 0.001f;
}

ParticleEmitter::SetupFrame ParticleEmitter::GetSetupFrame() const
{
    return SetupFrame{GetFrameDeltaTime(), m_PrevEmitterPos, m_EmitterPos - m_PrevEmitterPos};
}

void ParticleEmitter::FinishParticleVelocity(Rand& rand, LegacyParticle& p, const Matrix3x3f& rotation)
{
    const Vector3f q = RandomPointOnUnitSphere(rand);
    // The cube root spreads the points evenly through the ball: half the radius holds an eighth of
    // the volume, and a draw of 0.125 gives a radius of 0.5. The ball is then stretched per axis
    // and turned by the emitter's rotation.
    const float r = std::pow(rand.GetFloat(), 1.0f / 3.0f);
    p.velocity += rotation.MultiplyVector3(Vector3f(q.x * r * m_RndVelocity.x, q.y * r * m_RndVelocity.y, q.z * r * m_RndVelocity.z));
    if (m_RndInitialRotations)
        p.rotation = (1.0f - rand.GetFloat()) * legacyparticles::kTwoPi;
    else
        p.rotation = 0.0f;
    const float u = rand.GetFloat();
    // Spreads both ways around m_AngularVelocity: 90 with a random part of 30 gives 60 to 120
    // degrees a second, stored in radians.
    p.angularVelocity = DegreesToRadians((1.0f - u) * m_RndAngularVelocity + u * (-m_RndAngularVelocity) + m_AngularVelocity);
}

void ParticleEmitter::FinishParticleLooks(Rand& rand, LegacyParticle& p)
{
    p.color = ColorRGBA32(255, 255, 255, 255);
    const float u = rand.GetFloat();
    p.size = (1.0f - u) * m_MaxSize + u * m_MinSize;
    // The box takes in the centre point, so p.position must be final here; the renderer adds a
    // margin for the particle size later.
    m_PrivateInfo.aabb.Encapsulate(p.position);
}

void ParticleEmitter::EmitOne(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color,
                              float rotationDegrees, float angularVelocityDegrees)
{
    if (m_Particles.size() > size_t(kMaxParticleCount - 1))
        return;
    LegacyParticle p;
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.rotation = DegreesToRadians(rotationDegrees);
    p.angularVelocity = DegreesToRadians(angularVelocityDegrees);
    p.energy = energy;
    p.startEnergy = energy;
    p.color = color;
    m_Particles.push_back(p);
    m_PrivateInfo.aabb.Encapsulate(position);
    UpdateListMembership();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    UpdateListMembership();
}

bool ParticleEmitter::ReadParticles(ManagedParticle* out, int start, int count) const
{
    // Summed in 64 bits so that a large start and count can't overflow and pass the check. A count
    // of 0 is accepted up to start == size.
    if (start < 0 || count < 0 || int64_t(start) + int64_t(count) > int64_t(m_Particles.size()))
    {
        ErrorString("Reading out of bounds particles");
        return false;
    }
    for (int i = 0; i < count; ++i)
        out[i] = ToManagedParticle(m_Particles[size_t(start + i)]);
    return true;
}

void ParticleEmitter::WriteParticles(const ManagedParticle* in, int count)
{
    if (count > kMaxParticleCount)
    {
        ErrorString(Format("You are assigning more than %d particles", kMaxParticleCount));
        count = kMaxParticleCount;
    }
    if (count < 0 || in == nullptr)
        count = 0;
    m_PrivateInfo.aabb.Init();
    m_Particles.resize(size_t(count));
    size_t cursor = 0;
    for (int i = 0; i < count; ++i)
    {
        LegacyParticle p = FromManagedParticle(in[i]);
        m_PrivateInfo.aabb.Encapsulate(p.position);
        p.startEnergy = p.energy > p.startEnergy ? p.energy : p.startEnergy;
        // Dead particles are dropped by writing the live ones closer together: energies 2, 0 and 1
        // leave two particles, at indices 0 and 1. The box has taken in all three positions by
        // then.
        if (p.energy > 0.0f)
            m_Particles[cursor++] = p;
    }
    m_Particles.resize(cursor);
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    UpdateListMembership();
    if (emit)
        ResetEmitterPosition();
}

// Sets both positions to the same point, so movement from before the call, for instance while
// emission was off, doesn't count as one frame's motion. Local space uses the origin.
void ParticleEmitter::ResetEmitterPosition()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (m_UseWorldSpace && transform != nullptr)
        m_EmitterPos = transform->GetPosition();
    else
        m_EmitterPos = Vector3f(0, 0, 0);
    m_PrevEmitterPos = m_EmitterPos;
}
