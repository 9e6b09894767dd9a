/*
 * Stores a joint's limits, springs and projection settings in degrees and pushes them, with angles
 * in radians, into a kit D6 joint. A setter clamps and stores its value, then sends it on only
 * while the joint is live; Create later passes the stored values through the same setters. The kit
 * keeps both twist ends in one pair and both swings in one cone, so the Apply methods read the
 * current record, change their part and write it back. Because of that sharing, the order in which
 * limits are applied decides which bounciness and contact distance remain.
 */
#include "Physics/CharacterJoint.h"

#include "Foundation/Log/Log.h"
#include "Math/VectorUtility.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(CharacterJoint, "CharacterJoint", false, true)

namespace
{
// Works on a copy, so the caller's record stays as it was.
SoftJointLimitSpring ClampedSpring(SoftJointLimitSpring s)
{
    s.spring = JointClamp(s.spring, 0.0f, kJointSettingMax);
    s.damper = JointClamp(s.damper, 0.0f, kJointSettingMax);
    return s;
}
}  // namespace

// Only the swing axis and the projection fields get values here; the working limits, such as the
// 180 degree projection angle, come from Reset.
CharacterJoint::CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_SwingAxis(0, 1, 0), m_EnableProjection(false), m_ProjectionDistance(0.0f), m_ProjectionAngle(0.0f)
{
}

CharacterJoint::~CharacterJoint() {}

// Writes the fields directly and does not itself tell a live kit joint. The swing axis and the
// projection switch keep the values they had.
void CharacterJoint::Reset()
{
    Super::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

// Both candidates are clamped before they are compared, and only the angle can come from the other
// side. Low 90 against high 70 gives a low result of 70 that still has the low record's
// bounciness.
SoftJointLimit CharacterJoint::OrderTwistLimit(const SoftJointLimit& low, const SoftJointLimit& high, bool wantHigh)
{
    const float a = JointClamp(low.limit, -177.0f, 177.0f), b = JointClamp(high.limit, -177.0f, 177.0f);
    const SoftJointLimit& side = wantHigh ? high : low;
    SoftJointLimit result;
    result.limit = wantHigh ? std::max(a, b) : std::min(a, b);
    result.bounciness = JointClamp(side.bounciness, 0.0f, 1.0f);
    result.contactDistance = JointClamp(side.contactDistance, 0.0f, kJointSettingMax);
    return result;
}

SoftJointLimit CharacterJoint::ClampSwingLimit(const SoftJointLimit& limit)
{
    SoftJointLimit result = limit;
    result.bounciness = JointClamp(limit.bounciness, 0.0f, 1.0f);
    result.contactDistance = JointClamp(limit.contactDistance, 0.0f, kJointSettingMax);
    // Exactly 0 is kept because ApplySwing reads it as a locked axis. Other angles are held
    // between 3 and 177, so 1 becomes 3 and 200 becomes 177.
    result.limit = limit.limit == 0.0f ? 0.0f : JointClamp(limit.limit, 3.0f, 177.0f);
    return result;
}

float CharacterJoint::ContactDistance(float contactDegrees, float reference, float restitution)
{
    float c = JointRadians(contactDegrees);
    if (!(contactDegrees > 0.0f) || c == -1.0f)
        c = std::min(reference * 0.49f, 0.1f);
    // A bouncing limit gets a tiny contact distance whatever was stored; otherwise the result is
    // at least 0.2 radians. With no bounce, 30 degrees gives about 0.524 and 5 degrees (0.087) is
    // raised to 0.2.
    return restitution > 0.0f ? 1e-5f : std::max(c, 0.2f);
}

// Runs the fields through the clamping helpers the setters use, without sending anything to the
// kit joint.
void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowTwistLimit = OrderTwistLimit(m_LowTwistLimit, m_HighTwistLimit, false);
    m_HighTwistLimit = OrderTwistLimit(m_LowTwistLimit, m_HighTwistLimit, true);
    m_Swing1Limit = ClampSwingLimit(m_Swing1Limit);
    m_Swing2Limit = ClampSwingLimit(m_Swing2Limit);
    m_TwistLimitSpring = ClampedSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampedSpring(m_SwingLimitSpring);
    m_ProjectionDistance = JointClamp(m_ProjectionDistance, 0.0f, kJointSettingMax);
    m_ProjectionAngle = JointClamp(m_ProjectionAngle, 0.0f, 180.0f);
}

void CharacterJoint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& secondary)
{
    Transform& transform = *GetGameObject().QueryComponentTransform();
    // An axis shorter than about 0.003 has no usable direction, so the local x axis stands in for
    // it.
    Vector3f x = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    Vector3f y = m_SwingAxis;
    // The swing axis is stored as given, so the two are made perpendicular and of unit length
    // here, before they are turned into world directions.
    OrthoNormalize(&x, &y);
    anchor = transform.TransformPoint(m_Anchor);
    axis = transform.TransformDirection(x);
    secondary = transform.TransformDirection(y);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    // The pointer is tested first because the next call uses the game object by reference. When
    // the object is inactive or the joint not live, the axis is only stored.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && IsLive())
        UpdateLocalFrames(1);
}

void CharacterJoint::ApplyLowTwist()
{
    PxJointAngularLimitPair pair = D6()->getTwistLimit();
    pair.lower = JointRadians(m_LowTwistLimit.limit);
    pair.restitution = m_LowTwistLimit.bounciness;
    // Computed after the lower end and the bounciness are in place, as it depends on both.
    pair.contactDistance = ContactDistance(m_LowTwistLimit.contactDistance, pair.upper - pair.lower, pair.restitution);
    // Set to limited first so that a twist locked by an earlier equal pair is freed once the range
    // opens again.
    D6()->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    D6()->setTwistLimit(pair);
    // Equal ends leave no range, so the axis is locked instead. Raising the low limit to 90 with
    // the high one at 70 stores 70 for both and ends here.
    if (pair.upper == pair.lower)
        D6()->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
}

// The mirror of ApplyLowTwist for the upper end. The pair has one restitution and one contact
// distance, so the end applied last overwrites what the other wrote.
void CharacterJoint::ApplyHighTwist()
{
    PxJointAngularLimitPair pair = D6()->getTwistLimit();
    pair.upper = JointRadians(m_HighTwistLimit.limit);
    pair.restitution = m_HighTwistLimit.bounciness;
    pair.contactDistance = ContactDistance(m_HighTwistLimit.contactDistance, pair.upper - pair.lower, pair.restitution);
    D6()->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    D6()->setTwistLimit(pair);
    if (pair.upper == pair.lower)
        D6()->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
}

void CharacterJoint::ApplySwing(bool first)
{
    const SoftJointLimit& limit = first ? m_Swing1Limit : m_Swing2Limit;
    const PxD6Axis::Enum axis = first ? PxD6Axis::eSWING1 : PxD6Axis::eSWING2;
    PxJointLimitCone cone = D6()->getSwingLimit();
    cone.restitution = limit.bounciness;
    // A cone needs an angle above zero, so a limit of 0 writes 90 degrees as a filler and the axis
    // is locked below.
    const float angle = limit.limit == 0.0f ? kJointPi / 2.0f : JointRadians(limit.limit);
    (first ? cone.yAngle : cone.zAngle) = angle;
    // The cone has one contact distance for both swings, so the narrower angle is the reference.
    cone.contactDistance = ContactDistance(limit.contactDistance, std::min(cone.yAngle, cone.zAngle), cone.restitution);
    D6()->setMotion(axis, PxD6Motion::eLIMITED);
    D6()->setSwingLimit(cone);
    if (limit.limit == 0.0f)
        D6()->setMotion(axis, PxD6Motion::eLOCKED);
}

void CharacterJoint::ApplyTwistSpring()
{
    PxJointAngularLimitPair pair = D6()->getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // The contact distance is worked out again from the low limit's setting, with whatever range
    // and restitution the pair holds at this point.
    pair.contactDistance = ContactDistance(m_LowTwistLimit.contactDistance, pair.upper - pair.lower, pair.restitution);
    D6()->setTwistLimit(pair);
}

// Only stiffness and damping change; the angles and contact distance read from the kit are written
// back as they were.
void CharacterJoint::ApplySwingSpring()
{
    PxJointLimitCone cone = D6()->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    D6()->setSwingLimit(cone);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = ClampedSpring(spring);
    if (IsLive())
        ApplyTwistSpring();
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = ClampedSpring(spring);
    if (IsLive())
        ApplySwingSpring();
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    // The new low limit stops at the stored high one, so the range can close but never turn over.
    m_LowTwistLimit = OrderTwistLimit(limit, m_HighTwistLimit, false);
    if (IsLive())
        ApplyLowTwist();
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = OrderTwistLimit(m_LowTwistLimit, limit, true);
    if (IsLive())
        ApplyHighTwist();
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = ClampSwingLimit(limit);
    if (IsLive())
        ApplySwing(true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = ClampSwingLimit(limit);
    if (IsLive())
        ApplySwing(false);
}

void CharacterJoint::SetEnableProjection(bool enable)
{
    m_EnableProjection = enable;
    if (IsLive())
        m_Joint->setConstraintFlag(static_cast<PxConstraintFlag::Enum>(6), enable);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = JointClamp(distance, 0.0f, FLT_MAX);
    if (IsLive())
        D6()->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float degrees)
{
    // The kit projects a rotation that is out of the twist and swing limits by more than this.
    m_ProjectionAngle = JointClamp(degrees, 0.0f, 180.0f);
    if (IsLive())
        D6()->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
}

void CharacterJoint::Create()
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    // A kit joint that exists but is no longer live cannot be updated, so it is dropped and built
    // again below. A live one is kept and only gets its settings again.
    if (m_Joint != nullptr && !IsLive())
        ReleaseKitJoint();
    if (m_Joint == nullptr)
    {
        m_Joint = PxD6JointCreate(*physics, EnsureOwnActor(), PxTransform(), ActorOf(ConnectedBody()), PxTransform());
        if (m_Joint == nullptr)
            return;
        m_Joint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, IsVisualDebuggerConnected());
    }
    // No sliding on any axis; only rotation is left to the limits.
    for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
        D6()->setMotion(axis, PxD6Motion::eLOCKED);
    // All three rotations start as limited, and the limit setters below lock those whose range is
    // closed.
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
        D6()->setMotion(axis, PxD6Motion::eLIMITED);
    D6()->setProjectionLinearTolerance(m_ProjectionDistance);
    D6()->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    m_Joint->setConstraintFlag(static_cast<PxConstraintFlag::Enum>(6), m_EnableProjection);
    // The pair still has the kit's earlier upper end when the low limit is written; the high limit
    // right after it settles the range and whether the twist is locked.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    // Springs follow the limits because the twist spring recomputes the contact distance from the
    // finished range.
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    FinalizeCreate(false);
}
