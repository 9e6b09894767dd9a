#pragma once
// PhysicsUpdateBehaviour2D (class id 246, abstract): a behaviour the fixed behaviour manager updates
// every fixed step. ConstantForce2D (247), its one subclass, pushes the Rigidbody2D on its own game
// object each step with a world force, a force in the body's space and a torque (degrees).

#include "Math/Vector2.h"
#include "Objects/GameObjects/Behaviour.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(PhysicsUpdateBehaviour2D, Behaviour)
public:
    PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t CalculateSupportedMessages() override { return 0; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

private:
    BehaviourManagerNode m_FixedUpdateNode;
};

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    DECLARE_OBJECT_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D)
public:
    ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void FixedUpdate() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float degrees) { m_Torque = degrees; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque;
};

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
}
