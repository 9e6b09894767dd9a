/*
 * Joint components that keep their settings in their own fields and carry them into a single Box2D
 * joint, m_Joint, made by CreateJoint. The inline getters answer from those fields, so settings
 * can be read while there is no Box2D joint; the typed accessors such as Revolute() only cast
 * m_Joint, so they give null then. The limit and suspension structs at the top are values nested
 * in the components. Each component's stored form, at the end, runs its base's Transfer first,
 * then its own fields in a fixed order, and corrects values from older versions last.
 */
#pragma once
// The concrete 2D joints, each over one Box2D joint: DistanceJoint2D (232: a rod, or a rope when
// only the maximum distance holds), SpringJoint2D (231), HingeJoint2D (233), SliderJoint2D (234),
// WheelJoint2D (235), FixedJoint2D (255), FrictionJoint2D (256), TargetJoint2D (257) and
// RelativeJoint2D (254). Frequencies and damping ratios become the packaged Box2D's stiffness and
// damping before every step (Box2D/JointSprings2D.h).

#include "Physics2D/Joint2D.h"

// The range a hinge may turn in. Nothing here puts the two angles in order: a lower angle above
// the upper one is read and written as it stands.
struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
    static const char* GetTypeString() { return "JointAngleLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The quoted names are the keys of the stored data: the C++ field may be renamed, but its
        // string must stay, or data saved earlier no longer finds its value.
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};

// The range a slider may move in along its axis. Both ends start at 0, so limits switched on
// without being set describe a range of no width.
struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
};

// A float no stored data holds: marks fields a tolerant read did not find.
float JointFieldMissingMarker();
// Tells whether a field still holds the marker. The pattern is to write the marker into the field,
// let the read run, then ask here: a read that found no such field leaves the marker in place.
bool IsJointFieldMissing(float v);

// Spring settings and axis of a wheel's suspension. The axis is one angle in degrees, with 90
// along positive y; older data kept it as a vector, which Transfer turns into the angle while
// reading.
struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;
    static const char* GetTypeString() { return "JointSuspension2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Both layouts hold these two under the same names, so they are handled before the paths
        // split.
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        // Only a tolerant read can meet the older layout. Every other transfer moves m_Angle
        // directly and must not reach the marker code below, or a write would store the marker as
        // the angle.
        if (!transfer.IsReadingBackwardsCompatible())
        {
            transfer.Transfer(m_Angle, "m_Angle");
            return;
        }
        // Both layouts are version 1: a record with "m_Angle" keeps it; an older one carries its
        // axis as "m_LocalAxis".
        const float before = m_Angle;
        // This overwrites the angle, which is why its value was saved first. A marker that
        // survives the read is the only sign of an older record, because the version number is the
        // same for both.
        m_Angle = JointFieldMissingMarker();
        transfer.Transfer(m_Angle, "m_Angle");
        if (!IsJointFieldMissing(m_Angle))
            return;
        // Both components start as the marker, so an axis with one component missing can be told
        // from an axis that is not there at all.
        Vector2f axis(JointFieldMissingMarker(), JointFieldMissingMarker());
        transfer.Transfer(axis, "m_LocalAxis");
        // With neither field found, the angle from before the read returns. An axis with a missing
        // or non-finite component falls back to 90, as atan2 would carry the bad value into the
        // angle. Any other axis becomes degrees: (0, 1) gives 1.5708 from atan2, and 1.5708 * 0.5
        // / 3.14159 * 360 = 90, while (1, 0) gives 0. Only the direction counts, not the length.
        if (IsJointFieldMissing(axis.x) && IsJointFieldMissing(axis.y))
            m_Angle = before;
        else if (!std::isfinite(axis.x) || !std::isfinite(axis.y) || IsJointFieldMissing(axis.x) || IsJointFieldMissing(axis.y))
            m_Angle = 90.0f;
        else
            m_Angle = std::atan2(axis.y, axis.x) * 0.5f / 3.14159265f * 360.0f;
    }
};

// The limit state Box2D 2.3 reported (the packaged Box2D has none): recorded before each step.
enum JointLimitState2D
{
    // GetLimitState gives these numbers out as plain ints, so they must not be renumbered. This
    // value is also the answer while there is no Box2D joint.
    kJointLimitInactive = 0,
    kJointLimitAtLower = 1,
    kJointLimitAtUpper = 2,
    // The lower and upper limits are so close together that the joint is held at both.
    kJointLimitEqual = 3
};

// Has no spring, motor or limit state to refresh, so it does not override PrepareStep.
class DistanceJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(DistanceJoint2D, AnchoredJoint2D)
public:
    DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool value);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    // Only stores the flag: neither m_Distance nor the Box2D joint changes at this point.
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }

private:
    void WriteDistance();
    float m_Distance;
    bool m_MaxDistanceOnly;
    bool m_AutoConfigureDistance;
};

class SpringJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D)
public:
    SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;
    // Box2D's stiffness for a given frequency depends on the bodies' masses, which can change
    // between steps. It is mass * (2 * pi * frequency)^2, so a frequency of 1 on an effective mass
    // of 2 gives about 79.
    void PrepareStep() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }

private:
    void WriteSpring();
    float m_Distance;
    float m_DampingRatio;
    float m_Frequency;
    bool m_AutoConfigureDistance;
};

// Motor and limits each have a settings struct and a separate switch, so turning one off keeps its
// values for when it is turned on again.
class HingeJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D)
public:
    HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;
    // Overridden in the three joints that have a saved reference angle: this one, SliderJoint2D
    // and FixedJoint2D.
    void DestroyJoint(bool connectedBodyChanged) override;
    void PrepareStep() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    void SetLimits(const JointAngleLimits2D& limits);
    // m_LimitState can still hold what was recorded from a joint since destroyed, so m_Joint is
    // tested first.
    int GetLimitState() const { return m_Joint != nullptr ? m_LimitState : kJointLimitInactive; }
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    // Box2D keeps the motor's effect as an impulse, so the step's length is needed to turn it into
    // a torque: an impulse of 0.1 over a step of 0.02 is a torque of 5.
    float GetMotorTorque(float timeStep) const;

private:
    // The cast is unchecked and holds only while CreateJoint puts nothing but a b2RevoluteJoint in
    // m_Joint. Null stays null, so callers must test the result.
    b2RevoluteJoint* Revolute() const { return static_cast<b2RevoluteJoint*>(m_Joint); }
    JointMotor2D m_Motor;
    JointAngleLimits2D m_AngleLimits;
    bool m_UseMotor;
    bool m_UseLimits;
    // This flag and the angle below are run-time state: Transfer leaves both out, so they do not
    // survive saving and loading.
    bool m_HasSavedReferenceAngle;
    float m_SavedReferenceAngle;
    int m_LimitState;
};

class SliderJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D)
public:
    SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;
    void DestroyJoint(bool connectedBodyChanged) override;
    void PrepareStep() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetAngle() const { return m_Angle; }
    // Takes degrees, the unit in which m_Angle is stored.
    void SetAngle(float degrees);
    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool value) { m_AutoConfigureAngle = value; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetLimits(const JointTranslationLimits2D& limits);
    int GetLimitState() const { return m_Joint != nullptr ? m_LimitState : kJointLimitInactive; }
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    // Needs the step's length for the same reason as the hinge's motor torque, but the result is a
    // force along the axis.
    float GetMotorForce(float timeStep) const;

private:
    b2PrismaticJoint* Prismatic() const { return static_cast<b2PrismaticJoint*>(m_Joint); }
    void ClampSettings();
    float m_Angle;
    JointMotor2D m_Motor;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_UseMotor;
    bool m_UseLimits;
    bool m_AutoConfigureAngle;
    bool m_HasSavedReferenceAngle;
    float m_SavedReferenceAngle;
    int m_LimitState;
};

// Has a motor but no limits, and so no limit state. Its axis angle sits inside m_Suspension rather
// than in a field of its own as in SliderJoint2D.
class WheelJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D)
public:
    WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;
    void PrepareStep() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    b2WheelJoint* Wheel() const { return static_cast<b2WheelJoint*>(m_Joint); }
    void SetDefaults();
    JointSuspension2D m_Suspension;
    JointMotor2D m_Motor;
    bool m_UseMotor;
};

class FixedJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(FixedJoint2D, AnchoredJoint2D)
public:
    FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;
    void DestroyJoint(bool connectedBodyChanged) override;
    void PrepareStep() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    float GetReferenceAngle() const;

private:
    float m_DampingRatio;
    float m_Frequency;
    // Like the hinge's saved angle, this pair is not part of the stored form.
    bool m_HasSavedReferenceAngle;
    float m_SavedReferenceAngle;
};

// Described by two caps alone, one on force and one on torque, with nothing to convert before a
// step.
class FrictionJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(FrictionJoint2D, AnchoredJoint2D)
public:
    FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);

private:
    float m_MaxForce;
    float m_MaxTorque;
};

// Derives from Joint2D directly, not from AnchoredJoint2D, because it pulls one body towards a
// point instead of joining two bodies: it has a single anchor and a target.
class TargetJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(TargetJoint2D, Joint2D)
public:
    TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void CreateJoint() override;
    void PrepareStep() override;
    // Box2D's mouse joint moves its second body and uses the first only as a fixed ground, so the
    // component's own body has to be the second.
    bool IsOwnBodySecond() const override { return true; }
    // The other end is the point m_Target, so there is no body to connect.
    bool AllowsConnectedBody() const override { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetTarget() const { return m_Target; }
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    void SetAutoConfigureTarget(bool value) { m_AutoConfigureTarget = value; }
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

private:
    b2MouseJoint* Mouse() const { return static_cast<b2MouseJoint*>(m_Joint); }
    Vector2f m_Anchor;
    Vector2f m_Target;
    float m_MaxForce;
    float m_DampingRatio;
    float m_Frequency;
    bool m_AutoConfigureTarget;
};

// Also without anchors: the two bodies are related by a linear and an angular offset, and the two
// caps bound what the motor may use to hold them there.
class RelativeJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(RelativeJoint2D, Joint2D)
public:
    RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);
    float GetCorrectionScale() const { return m_CorrectionScale; }
    void SetCorrectionScale(float scale);
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    void SetAutoConfigureOffset(bool value) { m_AutoConfigureOffset = value; }
    Vector2f GetLinearOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    float GetAngularOffset() const;
    // The parameter is in degrees, while Box2D's b2MotorJoint counts in radians.
    void SetAngularOffset(float degrees);
    Vector2f GetTarget() const;

private:
    b2MotorJoint* Motor() const { return static_cast<b2MotorJoint*>(m_Joint); }
    float m_MaxForce;
    float m_MaxTorque;
    float m_CorrectionScale;
    Vector2f m_LinearOffset;
    float m_AngularOffset;
    bool m_AutoConfigureOffset;
};

// --- stored forms ---

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    // The base's fields come first in the stored data, so this call must stay ahead of the joint's
    // own fields.
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    // Pads after the one-byte flag so that the float after it starts aligned. The place of each
    // Align belongs to the stored layout: moving one would shift every field behind it.
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
    // Runs after the read, because it must override whatever the flag held: in data of version 3
    // or older the stored m_Distance is the one that counts.
    if (transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    // The same rule as for DistanceJoint2D: older data keeps its stored distance.
    if (transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    // Each switch is stored just before the settings it governs and has an Align of its own, so
    // the two bools cannot be moved together without changing the layout.
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
    transfer.Align();
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    // The branches exclude each other. Version 1 data has its angle turned back by 90 degrees, so
    // a stored 90 becomes 0. Versions 2 and 3 keep their stored angle, with auto-configuring off,
    // and have the motor speed scaled from degrees to radians: 180 becomes about 3.14.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_Angle -= 90.0f;
    else if (transfer.IsVersionSmallerOrEqual(3))
    {
        m_AutoConfigureAngle = false;
        m_Motor.m_MotorSpeed *= 3.14159265f / 180.0f;
    }
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The suspension sorts out its own older layout, so no version test is needed here.
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // With no bools among these fields, no Align is needed.
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

template<class TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
}

template<class TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
    transfer.Align();
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

template<class TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
    // Stored between the caps and the offsets; the Align after it keeps the offsets on their
    // boundary.
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
    transfer.Align();
    transfer.Transfer(m_LinearOffset, "m_LinearOffset");
    transfer.Transfer(m_AngularOffset, "m_AngularOffset");
}
