#pragma once
// HingeJoint (class id 59): the connected body (or the world) turns about one axis relative to the
// own body, with angle limits, a spring towards a target angle, or a velocity motor. A revolute
// kit joint carries it, a D6 one while the spring is in effect (spring on, motor off). Angles and
// speeds are the own body's relative to the connected one, negated on the way to the kit.

#include "Math/Quaternion.h"
#include "Physics/Joint.h"
#include "Physics/JointRecords.h"

class HingeJoint : public Joint
{
    DECLARE_OBJECT_CLASS(HingeJoint, Joint)
public:
    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~HingeJoint() override;
    void CheckConsistency() override;
    void Create() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetMotor(const JointMotor& motor);
    void SetSpring(const JointSpring& spring);
    void SetLimits(const JointLimits& limits);
    void SetUseLimits(bool use);
    void SetUseMotor(bool use);
    void SetUseSpring(bool use);
    const JointMotor& GetMotor() const { return m_Motor; }
    const JointSpring& GetSpring() const { return m_Spring; }
    const JointLimits& GetLimits() const { return m_Limits; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseSpring() const { return m_UseSpring; }
    // Degrees and degrees per second; 0 without a kit joint.
    float GetAngle() const;
    float GetVelocity() const;
    // The limit pair the kit gets for the stored limits (radians, the kit's sign).
    PxJointAngularLimitPair KitLimitPair() const;

private:
    bool IsD6() const { return m_Joint != nullptr && m_Joint->getConcreteType() == PxJointConcreteType::eD6; }
    PxRevoluteJoint* Revolute() const { return static_cast<PxRevoluteJoint*>(m_Joint); }
    PxD6Joint* D6() const { return static_cast<PxD6Joint*>(m_Joint); }
    void WakeBothActors() const;
    void ApplyLimits();
    void ApplyUseLimits();
    void ApplyMotor();
    void ApplySpring();
    void Recreate();
    void ApplySettings(const PxTransform& pose0, const PxTransform& pose1);
    void ChangeKindIfNeeded(bool switchingMotor, bool value);
    Quaternionf ActorRotation(Rigidbody* body) const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_ReferenceRotation;
    bool m_UseLimits;
    bool m_UseMotor;
    bool m_UseSpring;
    bool m_SpringInEffect;
};

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Qorva::Component::Transfer(transfer);
    TransferHead(transfer, true, true);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferTail(transfer);
}
