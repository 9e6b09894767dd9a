/*
 * Keeps the joint's settings and pushes them to the kit's six-motion joint. Most setters store a
 * value and run ApplyAll when the joint is live; the drive target setters change just their part
 * of the kit's drive state, and those that concern the frames go through UpdateLocalFrames or
 * Create. Create makes or reuses the kit joint, sends the settings with ApplyAll, then settles the
 * own body's frame slot before FinalizeCreate. While no joint is live, the stored values wait for
 * the next Create.
 */
#include "Physics/ConfigurableJoint.h"

#include "Math/VectorUtility.h"
#include "Objects/Transform/Transform.h"
#include "Physics/CharacterJoint.h"
#include "Physics/PhysicsModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(ConfigurableJoint, "ConfigurableJoint", false, true)

namespace
{
SoftJointLimitSpring ClampedLimitSpring(SoftJointLimitSpring s)
{
    s.spring = JointClamp(s.spring, 0.0f, kJointSettingMax);
    s.damper = JointClamp(s.damper, 0.0f, kJointSettingMax);
    return s;
}

JointDrive ClampedDrive(JointDrive d)
{
    d.positionSpring = JointClamp(d.positionSpring, 0.0f, kJointSettingMax);
    d.positionDamper = JointClamp(d.positionDamper, 0.0f, kJointSettingMax);
    d.maximumForce = JointClamp(d.maximumForce, 0.0f, kJointSettingMax);
    return d;
}

// Exactly zero is kept apart because ApplyAll takes it as a request to lock the limited linear
// motions. Any other limit is raised to at least 0.001, so 0.0004 becomes 0.001 and does not lock.
SoftJointLimit ClampedLinearLimit(SoftJointLimit l)
{
    l.bounciness = JointClamp(l.bounciness, 0.0f, 1.0f);
    l.contactDistance = JointClamp(l.contactDistance, 0.0f, kJointSettingMax);
    l.limit = l.limit == 0.0f ? 0.0f : JointClamp(l.limit, 0.001f, kJointSettingMax);
    return l;
}

Vector3f ClampVector(const Vector3f& v)
{
    return Vector3f(JointClamp(v.x, -kJointSettingMax, kJointSettingMax), JointClamp(v.y, -kJointSettingMax, kJointSettingMax),
                    JointClamp(v.z, -kJointSettingMax, kJointSettingMax));
}

// One non-finite component discards the whole rotation for the identity, since the other three
// mean nothing alone. A finite rotation passes unchanged and is not normalized here.
Quaternionf FiniteRotation(const Quaternionf& q)
{
    const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    return finite ? q : Quaternionf(0, 0, 0, 1);
}

// The final 0 leaves this a force drive rather than an acceleration drive, so the masses of the
// bodies affect the response.
PxD6JointDrive KitDrive(const JointDrive& d) { return PxD6JointDrive(d.positionSpring, d.positionDamper, d.maximumForce, 0); }
}  // namespace

ConfigurableJoint::ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Motions{2, 2, 2, 2, 2, 2}, m_ProjectionMode(0), m_ProjectionDistance(0.1f), m_ProjectionAngle(180.0f),
      m_RotationDriveMode(0), m_ConfiguredInWorldSpace(false), m_SwapBodies(false), m_TargetPosition(0, 0, 0), m_TargetRotation(0, 0, 0, 1),
      m_TargetVelocity(0, 0, 0), m_TargetAngularVelocity(0, 0, 0), m_SecondaryAxis(0, 1, 0)
{
}

ConfigurableJoint::~ConfigurableJoint() {}

void ConfigurableJoint::Reset()
{
    Super::Reset();
    for (int& motion : m_Motions)
        motion = 2;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    for (JointDrive& drive : m_Drives)
        drive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_OwnFrameSlot = 0;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0, 0, 0);
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_SecondaryAxis = Vector3f(0, 1, 0);
}

void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LinearLimit = ClampedLinearLimit(m_LinearLimit);
    // The low limit is settled first against the stored high one, and the next line then passes
    // that new low limit when settling the high. Swapping the two lines would order them against
    // different values.
    m_LowAngularXLimit = CharacterJoint::OrderTwistLimit(m_LowAngularXLimit, m_HighAngularXLimit, false);
    m_HighAngularXLimit = CharacterJoint::OrderTwistLimit(m_LowAngularXLimit, m_HighAngularXLimit, true);
    m_AngularYLimit = CharacterJoint::ClampSwingLimit(m_AngularYLimit);
    m_AngularZLimit = CharacterJoint::ClampSwingLimit(m_AngularZLimit);
    m_LinearLimitSpring = ClampedLimitSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = ClampedLimitSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = ClampedLimitSpring(m_AngularYZLimitSpring);
    for (JointDrive& drive : m_Drives)
        drive = ClampedDrive(drive);
    m_ProjectionDistance = JointClamp(m_ProjectionDistance, 0.0f, kJointSettingMax);
    m_ProjectionAngle = JointClamp(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampVector(m_TargetPosition);
    m_TargetVelocity = ClampVector(m_TargetVelocity);
    m_TargetAngularVelocity = ClampVector(m_TargetAngularVelocity);
    m_TargetRotation = FiniteRotation(m_TargetRotation);
}

// The frame is built from the settings on each call and nothing is stored. The anchor goes through
// the transform in both modes; m_ConfiguredInWorldSpace affects the two axes only.
void ConfigurableJoint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& secondary)
{
    Transform& transform = *GetGameObject().QueryComponentTransform();
    // The test is on the squared length, so an axis shorter than about 0.003 counts as unset and
    // becomes x. This keeps a zero axis out of OrthoNormalize, which has to divide by its length.
    Vector3f x = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    Vector3f y = m_SecondaryAxis;
    OrthoNormalize(&x, &y);
    anchor = transform.TransformPoint(m_Anchor);
    axis = m_ConfiguredInWorldSpace ? x : transform.TransformDirection(x);
    secondary = m_ConfiguredInWorldSpace ? y : transform.TransformDirection(y);
}

// The axis is stored as given, since ComputeWorldFrame makes it perpendicular on use. Only the
// frames depend on it, so ApplyAll is not needed.
void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && IsLive())
        UpdateLocalFrames(1);
}

// All settings are sent again rather than this one motion, because ApplyAll may have to turn a
// limited motion into a locked one when its limit is zero.
void ConfigurableJoint::SetMotion(int which, int motion)
{
    if (which < 0 || which > 5)
        return;
    m_Motions[which] = motion;
    ApplyIfLive();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = ClampedLinearLimit(limit);
    ApplyIfLive();
}

// The new low limit is settled against the high limit stored at this moment, and the high one is
// left alone. When both ends move, the order of the two setter calls can therefore matter.
void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    m_LowAngularXLimit = CharacterJoint::OrderTwistLimit(limit, m_HighAngularXLimit, false);
    ApplyIfLive();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    m_HighAngularXLimit = CharacterJoint::OrderTwistLimit(m_LowAngularXLimit, limit, true);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = CharacterJoint::ClampSwingLimit(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = CharacterJoint::ClampSwingLimit(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    m_LinearLimitSpring = ClampedLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularXLimitSpring = ClampedLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularYZLimitSpring = ClampedLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetDrive(int which, const JointDrive& drive)
{
    if (which < 0 || which > 5)
        return;
    m_Drives[which] = ClampedDrive(drive);
    ApplyIfLive();
}

// Zero drives twist and swing separately; any other value uses the slerp drive.
void ConfigurableJoint::SetRotationDriveMode(int mode)
{
    m_RotationDriveMode = mode;
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionMode(int mode)
{
    m_ProjectionMode = mode;
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = JointClamp(distance, 0.0f, kJointSettingMax);
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionAngle(float degrees)
{
    m_ProjectionAngle = JointClamp(degrees, 0.0f, 180.0f);
    ApplyIfLive();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ClampVector(position);
    if (!IsLive())
        return;
    // The kit keeps target position and rotation in one pose, so the current pose is read first
    // and only its position replaced. Sending a fresh pose would reset the rotation target.
    PxTransform pose = D6()->getDrivePosition();
    pose.p = ToKit(m_TargetPosition);
    D6()->setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = FiniteRotation(rotation);
    if (!IsLive())
        return;
    PxTransform pose = D6()->getDrivePosition();
    pose.q = ToKit(m_TargetRotation);
    D6()->setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ClampVector(velocity);
    if (!IsLive())
        return;
    // Linear and angular drive velocities are set together in the kit, so the angular one is read
    // back and passed on unchanged.
    PxVec3 linear, angular;
    D6()->getDriveVelocity(linear, angular);
    D6()->setDriveVelocity(ToKit(m_TargetVelocity), angular);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ClampVector(velocity);
    if (!IsLive())
        return;
    PxVec3 linear, angular;
    D6()->getDriveVelocity(linear, angular);
    D6()->setDriveVelocity(linear, ToKit(m_TargetAngularVelocity));
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool world)
{
    m_ConfiguredInWorldSpace = world;
    // The condition does not ask for a live joint: on an active game object, Create also builds
    // one that does not exist yet.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
}

void ConfigurableJoint::SetSwapBodies(bool swap)
{
    m_SwapBodies = swap;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
}

// Needs a non-null m_Joint. The order matters: the motions are first set from the stored values,
// and the limit sections below may then lock some of them. Since each call starts again from the
// stored motions, a lock caused by a zero limit goes away once that limit is raised.
void ConfigurableJoint::ApplyAll()
{
    PxD6Joint& d6 = *D6();
    d6.setMotion(PxD6Axis::eX, (PxD6Motion::Enum)m_Motions[0]);
    d6.setMotion(PxD6Axis::eY, (PxD6Motion::Enum)m_Motions[1]);
    d6.setMotion(PxD6Axis::eZ, (PxD6Motion::Enum)m_Motions[2]);
    // The stored order differs from the kit's: angular y (4) is swing 1, angular z (5) is swing 2
    // and angular x (3) is twist.
    d6.setMotion(PxD6Axis::eSWING1, (PxD6Motion::Enum)m_Motions[4]);
    d6.setMotion(PxD6Axis::eSWING2, (PxD6Motion::Enum)m_Motions[5]);
    d6.setMotion(PxD6Axis::eTWIST, (PxD6Motion::Enum)m_Motions[3]);

    // The linear limit; a zero limit locks the limited linear motions instead.
    if (m_LinearLimit.limit == 0.0f)
    {
        // Only limited motions are changed. With motions 1, 2, 0 for x, y, z and a zero limit, x
        // becomes locked, y stays free and z was locked already.
        const PxD6Axis::Enum linear[3] = {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ};
        for (int i = 0; i < 3; ++i)
            if (m_Motions[i] == 1)
                d6.setMotion(linear[i], PxD6Motion::eLOCKED);
    }
    else
    {
        float contact = m_LinearLimit.contactDistance > 0.0f ? m_LinearLimit.contactDistance : 0.01f;
        // Any bounciness cuts the contact distance to 0.00001. Without it the distance is at least
        // 0.2: a setting of 0 or 0.05 gives 0.2, and 0.5 stays 0.5.
        contact = m_LinearLimit.bounciness > 0.0f ? 1e-5f : std::max(contact, 0.2f);
        PxJointLinearLimit limit(m_LinearLimit.limit, contact);
        limit.restitution = m_LinearLimit.bounciness;
        limit.bounceThreshold = 0.0f;
        // With spring and damper both zero the kit treats the limit as hard; a positive value in
        // either makes it soft.
        limit.stiffness = m_LinearLimitSpring.spring;
        limit.damping = m_LinearLimitSpring.damper;
        d6.setLinearLimit(limit);
    }

    // The swing cone, from the Y limit's bounce and contact.
    const float y = m_AngularYLimit.limit == 0.0f ? kJointPi / 2 : JointRadians(m_AngularYLimit.limit);
    // The cone needs angles above zero, so a zero limit goes in as 90 degrees and the locking
    // below does the real work. With Y at 0 and Z at 30 degrees the cone gets about 1.571 and
    // 0.524 radians.
    const float z = m_AngularZLimit.limit == 0.0f ? kJointPi / 2 : JointRadians(m_AngularZLimit.limit);
    float coneContact = JointRadians(m_AngularYLimit.contactDistance);
    if (!(m_AngularYLimit.contactDistance > 0.0f) || coneContact == -1.0f)
        coneContact = std::min(std::min(y, z) * 0.49f, 0.1f);
    // The same rule as for the linear limit, but in radians: 5 degrees (0.087) is raised to 0.2,
    // while 20 degrees (0.349) is kept.
    coneContact = m_AngularYLimit.bounciness > 0.0f ? 1e-5f : std::max(coneContact, 0.2f);
    PxJointLimitCone cone(y, z, coneContact);
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    d6.setSwingLimit(cone);
    // Must follow the setMotion calls at the top, which would otherwise put the limited motion
    // back and let the body swing to the 90 degrees given above. A free motion stays free even
    // with a zero limit.
    if (m_AngularYLimit.limit == 0.0f && m_Motions[4] == 1)
        d6.setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_Motions[5] == 1)
        d6.setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);

    // The twist pair, from the low limit's bounce and contact.
    const float upper = JointRadians(m_HighAngularXLimit.limit), lower = JointRadians(m_LowAngularXLimit.limit);
    const float range = upper - lower;
    // The contact distance is first held within the range between the two limits. With limits of
    // -20 and 70 degrees the range is about 1.571, so a contact distance of 30 degrees passes as
    // 0.524.
    float twistContact = JointClamp(JointRadians(m_LowAngularXLimit.contactDistance), 0.0f, range);
    if (!(m_LowAngularXLimit.contactDistance > 0.0f) || twistContact == -1.0f)
        twistContact = std::min(range * 0.49f, 0.1f);
    twistContact = m_LowAngularXLimit.bounciness > 0.0f ? 1e-5f : std::max(twistContact, 0.2f);
    PxJointAngularLimitPair twist(lower, upper, twistContact);
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    d6.setTwistLimit(twist);
    // Equal limits leave no room to turn, so a limited twist is locked instead, whatever the
    // shared angle is.
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_Motions[3] == 1)
        d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);

    // Drives; those of the rotation mode not chosen keep what the kit last got.
    d6.setDrive(PxD6Drive::eX, KitDrive(m_Drives[0]));
    d6.setDrive(PxD6Drive::eY, KitDrive(m_Drives[1]));
    d6.setDrive(PxD6Drive::eZ, KitDrive(m_Drives[2]));
    if (m_RotationDriveMode != 0)
        d6.setDrive(PxD6Drive::eSLERP, KitDrive(m_Drives[5]));
    else
    {
        // Drive 4 is angular x, which the kit calls twist, and drive 3 is angular yz, its swing.
        d6.setDrive(PxD6Drive::eTWIST, KitDrive(m_Drives[4]));
        d6.setDrive(PxD6Drive::eSWING, KitDrive(m_Drives[3]));
    }
    d6.setDrivePosition(PxTransform(ToKit(m_TargetPosition), ToKit(m_TargetRotation)));
    d6.setDriveVelocity(ToKit(m_TargetVelocity), ToKit(m_TargetAngularVelocity));
    d6.setProjectionLinearTolerance(m_ProjectionDistance);
    d6.setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    // Only mode 1 sets the flag; any other mode clears it, though both tolerances are sent
    // regardless.
    m_Joint->setConstraintFlag(static_cast<PxConstraintFlag::Enum>(6), m_ProjectionMode == 1);
}

// Can be called again on a live joint: the kit joint is then kept and its settings sent anew.
// Without a physics SDK, or when the kit makes no joint, it returns quietly and the settings stay
// stored.
void ConfigurableJoint::Create()
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    // A kit joint that is no longer live is released first, so that the next step makes a new one
    // instead of applying settings to it.
    if (m_Joint != nullptr && !IsLive())
        ReleaseKitJoint();
    // The own actor is passed first even when the bodies are swapped; the swap is left to
    // FinalizeCreate. Both frames start as identity.
    if (m_Joint == nullptr)
        m_Joint = PxD6JointCreate(*physics, EnsureOwnActor(), PxTransform(), ActorOf(ConnectedBody()), PxTransform());
    if (m_Joint == nullptr)
        return;
    ApplyAll();
    // Swapped, the own body is the kit's actor 1 and its frame goes to slot 1 whenever the frames
    // are computed (so a later Create or frame refresh keeps each frame on its actor).
    const int slot = m_SwapBodies ? 1 : 0;
    if (slot != m_OwnFrameSlot)
    {
        // The frames are marked dirty only when the slot changes, so turning the swap on or off
        // forces them to be computed again, and a repeated Create with the same setting does not.
        m_OwnFrameSlot = slot;
        m_FramesDirty = true;
    }
    FinalizeCreate(m_SwapBodies);
}
