#pragma once
// WorldParticleCollider (class id 76): after the animator has moved an emitter's particles, casts
// each particle's step as a ray into the physics world, bounces and damps the particles that hit,
// takes energy from them, kills the spent and the slow, and can tell both game objects about the
// contact ("OnParticleCollision").

#include "Particles/Legacy/LegacyParticleTypes.h"

#include "Objects/GameObjects/GameObject.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/TransferBase.h"

class WorldParticleCollider : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(WorldParticleCollider, Qorva::Component)
public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WorldParticleCollider() override;

    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void UpdateParticleCollider(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);

    float GetBounceFactor() const { return m_BounceFactor; }
    void SetBounceFactor(float v) { m_BounceFactor = v; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    void SetCollisionEnergyLoss(float v) { m_CollisionEnergyLoss = v; }
    uint32_t GetCollidesWith() const { return m_CollidesWith.m_Bits; }
    void SetCollidesWith(uint32_t mask) { m_CollidesWith.m_Bits = mask; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }
    void SetSendCollisionMessage(bool on) { m_SendCollisionMessage = on; }
    float GetMinKillVelocity() const { return m_MinKillVelocity; }
    void SetMinKillVelocity(float v) { m_MinKillVelocity = v; }

private:
    float m_BounceFactor;
    float m_CollisionEnergyLoss;
    LayerBitField m_CollidesWith;
    bool m_SendCollisionMessage;
    float m_MinKillVelocity;
};

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}
