/*
 * Holds four vectors that the setters and Transfer write and FixedUpdate reads, so a new value
 * takes effect at the next fixed update with no further call. The setters store what they are
 * given, without clamping.
 */
#pragma once
// ConstantForce (class id 75): pushes the Rigidbody of its own game object on every fixed step with
// a world force, a local force, a world torque and a local torque (force mode 0).

#include "Math/Vector3.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"

class ConstantForce : public Behaviour
{
    DECLARE_OBJECT_CLASS(ConstantForce, Behaviour)
public:
    ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConstantForce() override;

    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& value) { m_RelativeForce = value; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& value) { m_Torque = value; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& value) { m_RelativeTorque = value; }

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    // Built with this object as its argument; AddToManager and RemoveFromManager both work on this
    // one node.
    BehaviourManagerNode m_FixedUpdateNode;
};

// The same template serves reading and writing. The base class goes first, and the order and names
// of the fields form the stored layout, so changing either one changes the data format.
template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}
