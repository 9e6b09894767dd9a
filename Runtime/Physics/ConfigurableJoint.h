/*
 * Declares the joint's settings, their setters and the code that loads and saves them. Setters
 * reach the kit through D6 and ApplyIfLive, which work on the m_Joint inherited from the base.
 * Transfer passes the fields in a fixed order between the base's TransferHead and TransferTail,
 * and sends version 1 data through TransferOldLimits, which splits each old combined limit into
 * separate limit and spring fields. No loaded value is clamped on this path; CheckConsistency does
 * that.
 */
#pragma once
// ConfigurableJoint (class id 153): the kit's six-motion joint almost as it is. Each linear and
// angular motion locked (0), limited (1) or free (2), a linear limit, a twist pair, a swing cone,
// springs on the limits, drives on every axis or one slerp drive, drive targets and projection;
// its axes may be world directions, and it may make the connected body the kit's first actor.

#include "Math/Quaternion.h"
#include "Physics/Joint.h"
#include "Physics/JointRecords.h"

// The fields are the lasting record and the kit joint a copy of them, so the joint can be released
// and built again by Create without losing a setting. A new setting needs a field, a place in
// Transfer and Reset, and a line in ApplyAll.
class ConfigurableJoint : public Joint
{
    DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint)
public:
    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConfigurableJoint() override;
    void Reset() override;
    void CheckConsistency() override;
    void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& secondary) override;
    void Create() override;
    virtual void SetSecondaryAxis(const Vector3f& axis);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Motions: 0 x, 1 y, 2 z, 3 angular x, 4 angular y, 5 angular z.
    void SetMotion(int which, int motion);
    // The index must be 0 to 5, as it goes straight into the array; SetMotion, by contrast,
    // ignores an index outside that range.
    int GetMotion(int which) const { return m_Motions[which]; }
    void SetLinearLimit(const SoftJointLimit& limit);
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    void SetAngularYLimit(const SoftJointLimit& limit);
    void SetAngularZLimit(const SoftJointLimit& limit);
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);
    // Drives: 0 x, 1 y, 2 z, 3 angular yz, 4 angular x, 5 slerp.
    void SetDrive(int which, const JointDrive& drive);
    // Returns a reference into m_Drives, so it shows later changes by SetDrive. The index must be
    // 0 to 5.
    const JointDrive& GetDrive(int which) const { return m_Drives[which]; }
    void SetRotationDriveMode(int mode);
    void SetProjectionMode(int mode);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float degrees);
    void SetTargetPosition(const Vector3f& position);
    void SetTargetRotation(const Quaternionf& rotation);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    void SetConfiguredInWorldSpace(bool world);
    void SetSwapBodies(bool swap);

    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    int GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }

private:
    // The cast holds because this class's Create puts only a PxD6Joint into m_Joint. Before Create
    // the result is null, so callers test IsLive or m_Joint first.
    PxD6Joint* D6() const { return static_cast<PxD6Joint*>(m_Joint); }
    void ApplyAll();
    // With no live joint the new value just stays in its field, and Create sends it later through
    // ApplyAll.
    void ApplyIfLive()
    {
        if (IsLive())
            ApplyAll();
    }
    template<class TransferFunction> void TransferOldLimits(TransferFunction& transfer);

    // ApplyAll casts these values straight to PxD6Motion, so the saved numbers 0, 1 and 2 must
    // keep matching the kit's locked, limited and free.
    int m_Motions[6];
    SoftJointLimitSpring m_LinearLimitSpring;
    // A limit of zero means locked, not unlimited; leaving a linear motion unlimited takes motion
    // 2.
    SoftJointLimit m_LinearLimit;
    // One spring serves both ends of the twist pair, as the kit takes a single stiffness and
    // damping for it.
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    // Its bounciness and contact distance shape the whole swing cone; from the Z limit ApplyAll
    // takes the angle alone.
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    // All six are stored and saved, but ApplyAll sends either the slerp drive or the two angular
    // ones, depending on m_RotationDriveMode.
    JointDrive m_Drives[6];
    int m_ProjectionMode;
    float m_ProjectionDistance;
    // In degrees, from 0 to 180 after clamping; ApplyAll converts it to radians.
    float m_ProjectionAngle;
    int m_RotationDriveMode;
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
    // The four targets are kept here as well as in the kit, so that a newly made joint gets them
    // from ApplyAll.
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    // Need be neither unit length nor perpendicular to the main axis.
    Vector3f m_SecondaryAxis;
};

// In version 1 each limit carried its own spring and damper, while the fields now share one spring
// per pair. The larger spring and the larger damper are picked separately: a low limit with 10 and
// 3 and a high one with 4 and 8 give 10 and 8. The contact distance did not exist then and becomes
// 0, for which ApplyAll chooses a value.
template<class TransferFunction>
void ConfigurableJoint::TransferOldLimits(TransferFunction& transfer)
{
    SoftJointLimitQorva4 linear, low, high, y, z;
    transfer.Transfer(linear, "m_LinearLimit");
    m_LinearLimitSpring = SoftJointLimitSpring{linear.spring, linear.damper};
    m_LinearLimit = SoftJointLimit{linear.limit, linear.bounciness, 0.0f};
    transfer.Transfer(low, "m_LowAngularXLimit");
    transfer.Transfer(high, "m_HighAngularXLimit");
    m_AngularXLimitSpring = SoftJointLimitSpring{low.spring > high.spring ? low.spring : high.spring, low.damper > high.damper ? low.damper : high.damper};
    m_LowAngularXLimit = SoftJointLimit{low.limit, low.bounciness, 0.0f};
    m_HighAngularXLimit = SoftJointLimit{high.limit, high.bounciness, 0.0f};
    transfer.Transfer(y, "m_AngularYLimit");
    transfer.Transfer(z, "m_AngularZLimit");
    m_AngularYZLimitSpring = SoftJointLimitSpring{y.spring > z.spring ? y.spring : z.spring, y.damper > z.damper ? y.damper : z.damper};
    m_AngularYLimit = SoftJointLimit{y.limit, y.bounciness, 0.0f};
    m_AngularZLimit = SoftJointLimit{z.limit, z.bounciness, 0.0f};
}

// Calls the component's Transfer directly and brings in the joint's shared fields by TransferHead
// and TransferTail, so that this class's fields lie between them. The order of the calls is the
// layout of the saved data; moving a line would break data that is read by position.
template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Qorva::Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, true, true);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_Motions[0], "m_XMotion");
    transfer.Transfer(m_Motions[1], "m_YMotion");
    transfer.Transfer(m_Motions[2], "m_ZMotion");
    transfer.Transfer(m_Motions[3], "m_AngularXMotion");
    transfer.Transfer(m_Motions[4], "m_AngularYMotion");
    transfer.Transfer(m_Motions[5], "m_AngularZMotion");
    // The old and new layouts use the same names for limits of different types, so the version has
    // to pick the reader. SetVersion comes before this test.
    if (transfer.IsOldVersion(1))
        TransferOldLimits(transfer);
    else
    {
        transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_Drives[0], "m_XDrive");
    transfer.Transfer(m_Drives[1], "m_YDrive");
    transfer.Transfer(m_Drives[2], "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    // The drives are not saved in index order: 4 comes before 3, and the names tell which is
    // which.
    transfer.Transfer(m_Drives[4], "m_AngularXDrive");
    transfer.Transfer(m_Drives[3], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[5], "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // The two bools take single bytes, so the stream is aligned again before the tail's fields
    // follow.
    transfer.Align();
    TransferTail(transfer);
}
