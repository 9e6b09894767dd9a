/*
 * Runs a hinge on one of two PhysX joints: a revolute joint for a free or motorised hinge, or a D6
 * joint with only its twist axis left to turn while a spring pulls towards an angle. Setters clamp
 * and store a value, then push it to the kit if the joint is live. A change that needs the other
 * joint type rebuilds it with Recreate, ApplySettings and FinalizeCreate, in the same order as
 * Create. m_SpringInEffect chooses the type and must be worked out before Recreate runs.
 */
#include "Physics/HingeJoint.h"

#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(HingeJoint, "HingeJoint", false, true)

namespace
{


JointMotor ClampedMotor(JointMotor motor)
{
    motor.targetVelocity = JointClamp(motor.targetVelocity, -kJointSettingMax, kJointSettingMax);
    motor.force = JointClamp(motor.force, 0.0f, kJointSettingMax);
    return motor;
}

JointSpring ClampedSpring(JointSpring spring)
{
    spring.spring = JointClamp(spring.spring, 0.0f, kJointSettingMax);
    spring.damper = JointClamp(spring.damper, 0.0f, kJointSettingMax);
    // The target is cut off, not wrapped: 270 degrees becomes 180, not -90.
    spring.targetPosition = JointClamp(spring.targetPosition, -180.0f, 180.0f);
    return spring;
}

JointLimits ClampedLimits(JointLimits limits)
{
    limits.min = JointClamp(limits.min, -kJointSettingMax, kJointSettingMax);
    limits.max = JointClamp(limits.max, -kJointSettingMax, kJointSettingMax);
    // KitLimitPair subtracts one end from the other and relies on this order; 40 and -10 are
    // stored as -10 and 40.
    if (limits.max < limits.min)
        std::swap(limits.min, limits.max);
    limits.bounciness = JointClamp(limits.bounciness, 0.0f, kJointSettingMax);
    limits.bounceMinVelocity = JointClamp(limits.bounceMinVelocity, 0.0f, kJointSettingMax);
    limits.contactDistance = JointClamp(limits.contactDistance, 0.0f, kJointSettingMax);
    return limits;
}
}  // namespace

HingeJoint::HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_ReferenceRotation(0, 0, 0, 1), m_UseLimits(false), m_UseMotor(false), m_UseSpring(false), m_SpringInEffect(false)
{
}

HingeJoint::~HingeJoint() {}

// Transfer writes the fields directly, past the setters, so loaded values get the same clamps
// here.
void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ClampedMotor(m_Motor);
    m_Limits = ClampedLimits(m_Limits);
    m_Spring = ClampedSpring(m_Spring);
}

void HingeJoint::WakeBothActors() const
{
    if (m_Joint == nullptr)
        return;
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    for (PxRigidActor* actor : actors)
    {
        // The world side of a joint has no actor, and PhysX allows wakeUp only on a non-kinematic
        // dynamic actor that is in a scene.
        if (actor == nullptr || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC || actor->getScene() == nullptr)
            continue;
        PxRigidDynamic* dynamic = static_cast<PxRigidDynamic*>(actor);
        if (!(dynamic->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
            dynamic->wakeUp();
    }
}

PxJointAngularLimitPair HingeJoint::KitLimitPair() const
{
    // Negating turns the range round, so the stored maximum becomes the kit's lower end: limits of
    // -30 and 90 give -90 and 30 degrees, in radians. The clamp keeps both ends short of a half
    // turn; -200 and 200 give -177 and 177.
    const float lower = JointRadians(JointClamp(-m_Limits.max, -177.0f, 177.0f));
    const float upper = JointRadians(JointClamp(-m_Limits.min, -177.0f, 177.0f));
    const float range = upper - lower;
    float contact = JointClamp(JointRadians(m_Limits.contactDistance), 0.0f, range);
    if (m_Limits.contactDistance <= 0.0f || contact == -1.0f)
        contact = std::min(range * 0.49f, 0.1f);
    contact = m_Limits.bounciness > 0.0f ? 1e-5f : std::max(contact, 0.2f);
    PxJointAngularLimitPair pair(lower, upper, contact);
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    // Zero stiffness and damping make the limit a hard stop instead of a spring, which is the case
    // where restitution counts.
    pair.stiffness = 0.0f;
    pair.damping = 0.0f;
    return pair;
}

void HingeJoint::ApplyUseLimits()
{
    if (IsD6())
    {
        const PxJointAngularLimitPair pair = KitLimitPair();
        // A D6 joint has no limit flag; the motion of the axis carries the setting, so switching
        // limits off has to free the axis.
        const PxD6Motion::Enum motion = !m_UseLimits ? PxD6Motion::eFREE : pair.lower != pair.upper ? PxD6Motion::eLIMITED : PxD6Motion::eLOCKED;
        D6()->setMotion(PxD6Axis::eTWIST, motion);
    }
    else
        Revolute()->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    WakeBothActors();
}

void HingeJoint::ApplyLimits()
{
    const PxJointAngularLimitPair pair = KitLimitPair();
    if (IsD6())
    {
        const PxD6Motion::Enum motion = pair.lower != pair.upper ? PxD6Motion::eLIMITED : PxD6Motion::eLOCKED;
        D6()->setMotion(PxD6Axis::eTWIST, motion);
        D6()->setTwistLimit(pair);
    }
    else
        Revolute()->setLimit(pair);
    WakeBothActors();
}

// For revolute joints only, as Revolute is an unchecked cast; both callers rule out D6 first. The
// values are sent even while the motor is off, and eDRIVE_ENABLED decides whether they act.
void HingeJoint::ApplyMotor()
{
    Revolute()->setDriveVelocity(JointRadians(-m_Motor.targetVelocity));
    Revolute()->setDriveForceLimit(m_Motor.force);
    Revolute()->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeBothActors();
}

void HingeJoint::ApplySpring()
{
    // A D6 joint can outlast its spring, because ChangeKindIfNeeded keeps it when the spring is
    // switched off. The zero drive below then ends the pull.
    if (m_SpringInEffect)
    {
        D6()->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(m_Spring.spring, m_Spring.damper, FLT_MAX, 0));
        // A quaternion holds half the angle, and x is the twist axis: a target of 90 degrees gives
        // h as -45 degrees and a rotation of about (-0.707, 0, 0, 0.707).
        const float h = JointRadians(-m_Spring.targetPosition) / 2.0f;
        D6()->setDrivePosition(PxTransform(PxVec3(0, 0, 0), PxQuat(std::sin(h), 0, 0, std::cos(h))));
    }
    else
        D6()->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0.0f, 0.0f, FLT_MAX, 0));
    WakeBothActors();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = ClampedMotor(motor);
    if (IsLive() && !IsD6())
        ApplyMotor();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = ClampedSpring(spring);
    if (IsLive() && IsD6())
        ApplySpring();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = ClampedLimits(limits);
    if (!IsLive())
        return;
    // The order matters: on a D6 joint ApplyLimits restricts the twist axis even with m_UseLimits
    // off, and ApplyUseLimits then frees it again.
    ApplyLimits();
    ApplyUseLimits();
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (IsLive())
        ApplyUseLimits();
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    ChangeKindIfNeeded(true, use);
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    ChangeKindIfNeeded(false, use);
}

void HingeJoint::ChangeKindIfNeeded(bool switchingMotor, bool value)
{
    // The motor wins: with both switched on, the spring has no effect.
    m_SpringInEffect = m_UseSpring && !m_UseMotor;
    if (!IsLive())
        return;
    // Spring without motor needs D6, and the motor needs a revolute joint. With both off, the two
    // sides of the first test are equal and whichever joint exists is kept.
    if (m_SpringInEffect != m_UseMotor && m_SpringInEffect != IsD6())
    {
        // The poses are read before Recreate releases the joint that holds them.
        // m_ReferenceRotation is not touched, so GetAngle keeps its zero across the switch.
        const PxTransform pose0 = m_Joint->getLocalPose(0), pose1 = m_Joint->getLocalPose(1);
        Recreate();
        ApplySettings(pose0, pose1);
        FinalizeCreate(false);
        return;
    }
    if (switchingMotor)
    {
        if (!IsD6())
        {
            Revolute()->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, value);
            WakeBothActors();
        }
    }
    else if (IsD6())
        ApplySpring();
}

// Needs a running kit, as physics is used without a test. It can leave m_Joint null, which
// ApplySettings checks for.
void HingeJoint::Recreate()
{
    PxRigidActor* before[2] = {nullptr, nullptr};
    const bool existed = m_Joint != nullptr;
    if (existed)
    {
        m_Joint->getActors(before[0], before[1]);
        m_Joint->release();
        m_Joint = nullptr;
    }
    PxPhysics* physics = GetPhysicsSDK();
    PxRigidActor* own = EnsureOwnActor();
    PxRigidActor* connected = ActorOf(ConnectedBody());
    if (m_SpringInEffect)
    {
        PxD6Joint* d6 = PxD6JointCreate(*physics, own, PxTransform(), connected, PxTransform());
        if (d6 != nullptr)
        {
            // Locking these five axes turns the six-axis joint into a hinge about its x axis.
            for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
                d6->setMotion(axis, PxD6Motion::eLOCKED);
            d6->setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
        }
        m_Joint = d6;
    }
    else
        m_Joint = PxRevoluteJointCreate(*physics, own, PxTransform(), connected, PxTransform());
    if (m_Joint == nullptr)
        return;
    PxRigidActor* now[2];
    m_Joint->getActors(now[0], now[1]);
    // With the same two actors, the poses saved by the caller still fit. A first joint or a
    // changed actor needs new ones, and the flag makes FinalizeCreate work them out.
    if (!existed || now[0] != before[0] || now[1] != before[1])
        m_FramesDirty = true;
    WakeBothActors();
}

void HingeJoint::ApplySettings(const PxTransform& pose0, const PxTransform& pose1)
{
    if (m_Joint == nullptr)
        return;
    ApplyUseLimits();
    if (m_UseLimits)
        ApplyLimits();
    if (m_SpringInEffect)
        ApplySpring();
    // With the motor on, m_SpringInEffect is false, so Recreate has made a revolute joint and the
    // cast holds.
    if (m_UseMotor)
    {
        Revolute()->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeBothActors();
    }
    if (!IsD6())
        ApplyMotor();
    m_Joint->setLocalPose(0, pose0);
    m_Joint->setLocalPose(1, pose1);
    WakeBothActors();
}

Quaternionf HingeJoint::ActorRotation(Rigidbody* body) const
{
    PxRigidActor* actor = ActorOf(body);
    // A side without an actor is the world, which has no rotation.
    return actor != nullptr ? FromKit(actor->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
}

void HingeJoint::Create()
{
    if (GetPhysicsSDK() == nullptr)
        return;
    m_SpringInEffect = m_UseSpring && !m_UseMotor;
    PxTransform pose0, pose1;
    if (m_Joint != nullptr)
    {
        pose0 = m_Joint->getLocalPose(0);
        pose1 = m_Joint->getLocalPose(1);
    }
    Recreate();
    ApplySettings(pose0, pose1);
    FinalizeCreate(false);
    // Comes last because FinalizeCreate may make the actors and sync their poses. Each Create
    // therefore makes the current pose the new zero of GetAngle.
    m_ReferenceRotation = ActorRotation(ConnectedBody()) * Conjugate(ActorRotation(OwnBody()));
}

float HingeJoint::GetAngle() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    const Quaternionf q1 = ActorRotation(OwnBody());
    const Quaternionf q2 = ActorRotation(ConnectedBody());
    // In the pose that Create recorded, this product is the identity; if the own body alone then
    // turns, the product is that turn in world space.
    const Quaternionf q = q1 * Conjugate(q2) * m_ReferenceRotation;
    const Vector3f v(q.x, q.y, q.z);
    if (SqrMagnitude(v) < 1e-16f)
        return 0.0f;
    const Vector3f n = v / Magnitude(v);
    const float theta = std::fabs(q.w) < 1e-8f ? kJointPi : 2.0f * std::atan2(Magnitude(v), q.w);
    float d = theta * 180.0f / kJointPi;
    const Vector3f a = RotateVectorByQuat(q1, m_Axis);
    // The turn may be about the opposite direction. A turn of -90 degrees arrives as 90 about the
    // reversed axis, becomes 270 here and is returned as -90.
    if (Dot(n, a) < 0.0f)
        d = 360.0f - d;
    return d > 180.0f ? d - 360.0f : d;
}

float HingeJoint::GetVelocity() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    PxRigidActor* own = ActorOf(OwnBody());
    PxRigidActor* connected = ActorOf(ConnectedBody());
    // A missing or static actor counts as not turning.
    const auto angular = [](PxRigidActor* actor) {
        return actor != nullptr && actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC
                   ? FromKit(static_cast<PxRigidDynamic*>(actor)->getAngularVelocity())
                   : Vector3f(0, 0, 0);
    };
    const Vector3f a = RotateVectorByQuat(ActorRotation(OwnBody()), m_Axis);
    return Dot(angular(own) - angular(connected), a) * 180.0f / kJointPi;
}
