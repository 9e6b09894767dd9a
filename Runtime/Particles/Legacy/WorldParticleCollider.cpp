/*
 * Bounces particles off the scene's colliders by casting a ray along each particle's last step.
 * Hits are worked out in world space and written back in the space the emitter simulates in, then
 * reported to both objects if messages are on. After that the particle loses energy and is removed
 * or added to the emitter's bounds. Without a raycast interface or a game object the update does
 * nothing.
 */
#include "Particles/Legacy/WorldParticleCollider.h"

#include "Math/Geometry/Plane.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"

IMPLEMENT_OBJECT_CLASS(WorldParticleCollider, "WorldParticleCollider", false, false)

WorldParticleCollider::WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_BounceFactor(0.5f), m_CollisionEnergyLoss(0.0f), m_SendCollisionMessage(false), m_MinKillVelocity(0.0f)
{
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
}

WorldParticleCollider::~WorldParticleCollider() {}

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}

void WorldParticleCollider::UpdateParticleCollider(ParticleArray& particles, ParticleEmitterInfo& info, float dt)
{
    IRaycast* raycast = GetRaycastInterface();
    GameObject* self = GetGameObjectPtr();
    if (raycast == nullptr || self == nullptr)
        return;
    // Local simulation: positions and velocities into the world without the transform's scale.
    const bool local = !info.useWorldSpace;
    Matrix4x4f toWorld;
    toWorld.SetIdentity();
    if (local)
    {
        if (Transform* transform = self->QueryComponentTransform())
            toWorld = transform->GetLocalToWorldMatrixNoScale();
    }
    const float minKill2 = m_MinKillVelocity * m_MinKillVelocity;
    size_t count = particles.size();
    for (size_t i = 0; i < count;)
    {
        LegacyParticle& particle = particles[i];
        const Vector3f p = local ? toWorld.MultiplyPoint3(particle.position) : particle.position;
        const Vector3f v = local ? toWorld.MultiplyVector3(particle.velocity) : particle.velocity;
        const Vector3f step = v * dt;
        // The position is taken as already moved by this step, so the ray starts where the step
        // began.
        const Vector3f origin = p - step;
        const float length = Magnitude(step);
        RaycastHit hit;
        // Written as a negation so that a NaN length is skipped too; the minimum also keeps the
        // division below from using a zero length. Half the size is added so that the particle's
        // edge hits and not its centre.
        if (!(length >= 0.00001f) ||
            !raycast->Raycast(Ray(origin, step / length), length + particle.size * 0.5f, int(m_CollidesWith.m_Bits), 0, hit))
        {
            ++i;
            continue;
        }
        const Vector3f n = hit.normal;
        const Vector3f w = v * m_BounceFactor;
        // With v (2, -4, 0), factor 0.5 and normal (0, 1, 0), w is (1, -2, 0) and the result (1,
        // 2, 0).
        const Vector3f bounced = w - n * (2.0f * Dot(n, w));
        // Slightly more than half the size, so the particle rests just clear of the surface.
        const Vector3f position = hit.point + n * (particle.size * 0.51f);
        if (local)
        {
            particle.velocity = toWorld.InverseMultiplyVector3Affine(bounced);
            particle.position = toWorld.InverseMultiplyPoint3Affine(position);
        }
        else
        {
            particle.velocity = bounced;
            particle.position = position;
        }
        if (m_SendCollisionMessage)
        {
            GameObject* other = raycast->GetHitGameObject(hit);
            if (other != nullptr)
            {
                MessageData toSelf = MessageData::Pointer(kClassIDGameObject, other);
                self->SendMessageAny(kParticleCollisionEvent, toSelf);
                MessageData toOther = MessageData::Pointer(kClassIDGameObject, self);
                other->SendMessageAny(kParticleCollisionEvent, toOther);
            }
        }
        // A script answering the message may have changed the particles.
        count = particles.size();
        if (i >= count)
            break;
        // Looked up again by index, since the earlier reference may no longer be valid after a
        // message.
        LegacyParticle& after = particles[i];
        after.energy -= m_CollisionEnergyLoss;
        // Compares squares to avoid a root; a minimum speed of 0 removes nothing for being slow.
        if (!(after.energy > 0.0f) || minKill2 > SqrMagnitude(after.velocity))
        {
            particles.RemoveSwap(i);
            count = particles.size();
            // The index stays, because another particle may now fill this slot.
            continue;
        }
        info.aabb.Encapsulate(after.position);
        ++i;
    }
}
