#pragma once
// CharacterJoint (class id 144): the ragdoll joint. A D6 kit joint locks every linear motion and
// limits the twist about the joint axis between a low and a high limit and the swing away from it
// by two swing limits about the swing axis and the third axis. Angles in degrees, not negated.

#include "Physics/Joint.h"
#include "Physics/JointRecords.h"

class CharacterJoint : public Joint
{
    DECLARE_OBJECT_CLASS(CharacterJoint, Joint)
public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterJoint() override;
    void Reset() override;
    void CheckConsistency() override;
    void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& secondary) override;
    void Create() override;
    virtual void SetSwingAxis(const Vector3f& axis);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetEnableProjection(bool enable);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float degrees);
    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }

    // The twist pair's ordering and clamps (shared with the configurable joint): the low result
    // takes the smaller limit and the low candidate's bounce and contact; the high one the larger.
    static SoftJointLimit OrderTwistLimit(const SoftJointLimit& low, const SoftJointLimit& high, bool wantHigh);
    static SoftJointLimit ClampSwingLimit(const SoftJointLimit& limit);
    // The kit contact distance (radians) for a stored one (degrees), its reference range and restitution.
    static float ContactDistance(float contactDegrees, float reference, float restitution);

private:
    PxD6Joint* D6() const { return static_cast<PxD6Joint*>(m_Joint); }
    void ApplyLowTwist();
    void ApplyHighTwist();
    void ApplySwing(bool first);
    void ApplyTwistSpring();
    void ApplySwingSpring();
    template<class TransferFunction> void TransferOldLimits(TransferFunction& transfer);

    Vector3f m_SwingAxis;
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
};

template<class TransferFunction>
void CharacterJoint::TransferOldLimits(TransferFunction& transfer)
{
    // Version 1 kept a spring and damper in each limit: the larger of each pair goes to the shared
    // spring record, the contact distances start at 0.
    SoftJointLimitQorva4 low, high, swing1, swing2;
    transfer.Transfer(low, "m_LowTwistLimit");
    transfer.Transfer(high, "m_HighTwistLimit");
    transfer.Transfer(swing1, "m_Swing1Limit");
    transfer.Transfer(swing2, "m_Swing2Limit");
    m_TwistLimitSpring.spring = low.spring > high.spring ? low.spring : high.spring;
    m_TwistLimitSpring.damper = low.damper > high.damper ? low.damper : high.damper;
    m_LowTwistLimit = SoftJointLimit{low.limit, low.bounciness, 0.0f};
    m_HighTwistLimit = SoftJointLimit{high.limit, high.bounciness, 0.0f};
    m_SwingLimitSpring.spring = swing1.spring > swing2.spring ? swing1.spring : swing2.spring;
    m_SwingLimitSpring.damper = swing1.damper > swing2.damper ? swing1.damper : swing2.damper;
    m_Swing1Limit = SoftJointLimit{swing1.limit, swing1.bounciness, 0.0f};
    m_Swing2Limit = SoftJointLimit{swing2.limit, swing2.bounciness, 0.0f};
}

template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Qorva::Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, true, true);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    if (transfer.IsOldVersion(1))
        TransferOldLimits(transfer);
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferTail(transfer);
}
