// Rigidbody motion: velocities, poses and kinematic targets, forces with the engine's force modes,
// point velocities, the closest point on the body's bounds, and the two handlers that keep the
// kit actor in step with its Transform.
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Input/TimeManager.h"
#include "Math/Geometry/Intersection.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformHierarchy.h"
#include "Physics/Collider.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"

#include <cmath>

namespace
{
// Shared by SetRotation and MoveRotation, so both refuse a bad rotation with the same message.
const char* const kUnitQuaternionError = "Rotation quaternions must be unit length.";

bool IsUnitQuaternion(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    // The length may be off by just under 0.01, which leaves room for rounding: a length of 0.995
    // passes and 0.98 is refused. An all-zero quaternion has length 0 and is refused as well.
    return std::fabs(Magnitude(q) - 1.0f) < 0.01f;
}

// The extension routines take forces and impulses only: velocity changes and accelerations are
// scaled by the mass.
PxForceMode::Enum ConvertForceForExtensions(int mode, float mass, PxVec3& vector)
{
    // Scales vector in place, so the caller must pass on the same vector with the returned mode.
    // With mass 2, a velocity change of (0, 3, 0) becomes an impulse of (0, 6, 0), which the kit
    // divides by the mass to give 3 again. An unknown mode is a force and is not scaled.
    switch (mode)
    {
        case kForceModeImpulse: return PxForceMode::eIMPULSE;
        case kForceModeVelocityChange: vector = vector * mass; return PxForceMode::eIMPULSE;
        case kForceModeAcceleration: vector = vector * mass; return PxForceMode::eFORCE;
        default: return PxForceMode::eFORCE;
    }
}

// Torques go to the actor itself, which accepts all four modes. No mass is applied here: a turning
// acceleration depends on the inertia tensor, not on the mass, so the kit has to do that
// conversion.
PxForceMode::Enum TorqueMode(int mode)
{
    switch (mode)
    {
        case kForceModeImpulse: return PxForceMode::eIMPULSE;
        case kForceModeVelocityChange: return PxForceMode::eVELOCITY_CHANGE;
        case kForceModeAcceleration: return PxForceMode::eACCELERATION;
        default: return PxForceMode::eFORCE;
    }
}

// Refused non-finite input, with an error on the body.
bool CheckFinite(const Vector3f& v, const char* what, const Object& object)
{
    if (IsFinite(v))
        return true;
    // The word passed in opens the message, as in "Velocity must be finite numbers.", and the
    // instance ID ties the log entry to the body.
    DebugStringToFile(Format("%s must be finite numbers.", what).c_str(), 0, "", __LINE__, kLogModeError, object.GetInstanceID());
    return false;
}
}  // namespace

Vector3f Rigidbody::GetVelocity() const { return m_Actor != nullptr ? FromKit(m_Actor->getLinearVelocity()) : Vector3f::zero; }

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    // The actor is tested first, so a body without one ignores the call silently, even for a bad
    // value.
    if (m_Actor == nullptr || !CheckFinite(velocity, "Velocity", *this))
        return;
    // The velocity goes through the position mask before it reaches the kit. The final true asks
    // the kit to wake a sleeping body, which would otherwise not act on its new velocity.
    m_Actor->setLinearVelocity(MaskFrozenPosition(ToKit(velocity)), true);
}

Vector3f Rigidbody::GetAngularVelocity() const { return m_Actor != nullptr ? FromKit(m_Actor->getAngularVelocity()) : Vector3f::zero; }

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr || !CheckFinite(velocity, "Angular velocity", *this))
        return;
    m_Actor->setAngularVelocity(MaskFrozenRotation(ToKit(velocity)), true);
}

float Rigidbody::GetMaxAngularVelocity() const { return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 0.0f; }
void Rigidbody::SetMaxAngularVelocity(float value)
{
    // Without an actor the value is dropped, not remembered here, and the getter reports 0.
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(value);
}
float Rigidbody::GetMaxDepenetrationVelocity() const { return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 0.0f; }
void Rigidbody::SetMaxDepenetrationVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(value);
}

Vector3f Rigidbody::GetPosition() const { return m_Actor != nullptr ? FromKit(m_Actor->getGlobalPose().p) : Vector3f::zero; }
Quaternionf Rigidbody::GetRotation() const { return m_Actor != nullptr ? FromKit(m_Actor->getGlobalPose().q) : Quaternionf(); }

// Sets the position half of the kinematic target and keeps the rotation half. This lets a position
// move and a rotation move made before the same step add up instead of the later one cancelling
// the earlier. The target exists only for an actor in a scene, hence the first test.
void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    if (!m_InScene)
        return;
    PxTransform target;
    // The kit returns false when no target is pending; the rotation then comes from the current
    // pose, so the body does not turn.
    if (!m_Actor->getKinematicTarget(target))
        target.q = m_Actor->getGlobalPose().q;
    target.p = ToKit(position);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    if (!m_InScene)
        return;
    PxTransform target;
    // Mirrors the position case: a pending target keeps its position, and without one the body
    // stays where it is.
    if (!m_Actor->getKinematicTarget(target))
        target.p = m_Actor->getGlobalPose().p;
    target.q = ToKit(rotation);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !CheckFinite(position, "Position", *this))
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    // A kinematic body gets a matching target as well as the pose, so an older target cannot pull
    // it back at the next step. Another body with an interpolation node has the node marked to
    // skip, since this is a jump and not a motion to smooth.
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(position);
        // Bit 0 records that a kinematic pose came from TransformChanged, which sets it; the
        // setters and moves in this class clear it.
        m_Flags &= ~1u;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = true;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    // A refused rotation is logged and changes neither the pose nor the target.
    if (!IsUnitQuaternion(rotation))
    {
        DebugStringToFile(kUnitQuaternionError, 0, "", __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToKit(rotation);
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_Flags &= ~1u;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = true;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !CheckFinite(position, "Move target position", *this))
        return;
    // A kinematic body gets a target only, and the kit carries it there during the next step, so
    // GetPosition still returns the old place right after the call. A body that is not kinematic
    // changes pose at once, without the interpolation skip that SetPosition asks for.
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(position);
        m_Flags &= ~1u;
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    if (!IsUnitQuaternion(rotation))
    {
        DebugStringToFile(kUnitQuaternionError, 0, "", __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_Flags &= ~1u;
        return;
    }
    // The position is read back from the kit, so only the rotation changes.
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToKit(rotation);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // The finite test runs first, so bad input is logged even for a body outside the scene. The
    // scene test must come before the actor's flags are read. A zero force returns early and so
    // does not wake a sleeping body, and a kinematic body takes no forces.
    if (!CheckFinite(force, "Force", *this) || !m_InScene || (force.x == 0 && force.y == 0 && force.z == 0) ||
        (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
        return;
    PxVec3 vector = ToKit(force);
    // Kept as a separate statement because it may rescale vector, which has to happen before the
    // next call reads it.
    const PxForceMode::Enum kitMode = ConvertForceForExtensions(mode, m_Mass, vector);
    m_Actor->addForce(vector, kitMode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (!CheckFinite(force, "Force", *this) || !m_InScene || (force.x == 0 && force.y == 0 && force.z == 0) ||
        (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
        return;
    PxVec3 vector = ToKit(force);
    const PxForceMode::Enum kitMode = ConvertForceForExtensions(mode, m_Mass, vector);
    // The force is given in the body's axes and applied at the local centre of mass, so it pushes
    // the body without turning it.
    PxRigidBodyExt::addLocalForceAtLocalPos(*m_Actor, vector, m_Actor->getCMassLocalPose().p, kitMode, true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (!CheckFinite(force, "Force", *this) || !CheckFinite(position, "Force position", *this) || !m_InScene ||
        (force.x == 0 && force.y == 0 && force.z == 0) || (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
        return;
    PxVec3 vector = ToKit(force);
    const PxForceMode::Enum kitMode = ConvertForceForExtensions(mode, m_Mass, vector);
    // The position is in world space. A force whose line misses the centre of mass also turns the
    // body.
    PxRigidBodyExt::addForceAtPos(*m_Actor, vector, ToKit(position), kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!CheckFinite(torque, "Torque", *this) || !m_InScene || (torque.x == 0 && torque.y == 0 && torque.z == 0) ||
        (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
        return;
    m_Actor->addTorque(ToKit(torque), TorqueMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr || !CheckFinite(torque, "Torque", *this))
        return;
    // Turns the torque from the body's axes into world axes, then leaves the scene, zero and
    // kinematic tests to AddTorque. For a body turned 90 degrees about Z, a local (1, 0, 0)
    // becomes a world (0, 1, 0).
    AddTorque(FromKit(m_Actor->getGlobalPose().q.rotate(ToKit(torque))), mode);
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    // Non-finite scalars are dropped without a message; a non-finite position is logged.
    if (!m_InScene || !std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
        !CheckFinite(position, "Explosion position", *this))
        return;
    // The push starts from a point lowered by the modifier, which tilts it upwards. With the
    // explosion at the origin and a modifier of 2, the start is (0, -2, 0), and a point at (3, 0,
    // 0) is pushed along (3, 2, 0).
    const Vector3f adjusted = position - Vector3f(0.0f, upwardsModifier, 0.0f);
    Vector3f point;
    float sqrDistance;
    // With a modifier, two lookups are needed: the distance for the falloff comes from the real
    // centre, and the contact point from the lowered one. The strength therefore does not change
    // with the modifier's shift of the origin.
    if (upwardsModifier != 0.0f)
    {
        Vector3f ignored;
        ClosestPointOnBounds(position, ignored, sqrDistance);
        float unused;
        ClosestPointOnBounds(adjusted, point, unused);
    }
    else
        ClosestPointOnBounds(position, point, sqrDistance);
    // Falls linearly from 1 at the centre to 0 at the radius. For a radius of 10 and a squared
    // distance of 16 it is 1 - 4 / 10 = 0.6; at 10 or more it is 0, and the zero force is then
    // dropped. A radius of 1e-5 or less gives full strength at any distance.
    const float falloff = radius <= 1e-5f ? 1.0f : 1.0f - std::fmin(std::fmax(std::sqrt(sqrDistance) / radius, 0.0f), 1.0f);
    Vector3f direction = point - adjusted;
    if (Magnitude(direction) > 1e-5f)
        direction = Normalize(direction);
    else
    {
        // The start lies on or inside the bounds, so there is no direction to the closest point.
        // The centre of mass is aimed at instead, and straight up is used if that coincides too,
        // which avoids normalising a zero vector.
        direction = GetWorldCenterOfMass() - adjusted;
        direction = Magnitude(direction) > 1e-5f ? Normalize(direction) : Vector3f(0.0f, 1.0f, 0.0f);
    }
    AddForceAtPosition(direction * (falloff * force), point, mode);
}

void Rigidbody::ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& sqrDistance) const
{
    dynamic_array<PxShape*> shapes(kMemTempAlloc);
    CollectShapes(shapes);
    // With no shapes the centre of mass stands in for the bounds, so both outputs are still set.
    if (shapes.empty())
    {
        point = GetWorldCenterOfMass();
        sqrDistance = SqrMagnitude(point - position);
        return;
    }
    sqrDistance = Vector3f::infinity;
    for (PxShape* shape : shapes)
    {
        // These are world-aligned boxes, so the answer lies on a shape's box and may be off the
        // surface of a rotated or round shape. Of equally near boxes the first one wins.
        const PxBounds3 bounds = shape->getWorldBounds();
        Vector3f closest;
        float d;
        CalculateClosestPoint(position, AABB(FromKit(bounds.getCenter()), FromKit(bounds.getExtents())), closest, d);
        if (d < sqrDistance)
        {
            sqrDistance = d;
            point = closest;
        }
    }
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    if (m_Actor == nullptr)
        return Vector3f::zero;
    // The result adds the spin about the centre of mass to the linear velocity. A body at rest but
    // spinning at (0, 0, 2) gives (0, 6, 0) for a point 3 along X from that centre.
    return FromKit(PxRigidBodyExt::getVelocityAtPos(*m_Actor, ToKit(worldPoint)));
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    if (m_Actor == nullptr)
        return Vector3f::zero;
    return FromKit(PxRigidBodyExt::getVelocityAtPos(*m_Actor, m_Actor->getGlobalPose().p + ToKit(offset)));
}

void Rigidbody::TransformChanged(int mask)
{
    if (m_Actor == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Changes to an awake, non-kinematic body are ignored while the manager has transform messages
    // turned off. Kinematic and sleeping bodies take them regardless.
    if (!m_IsKinematic && !m_Actor->isSleeping() && manager != nullptr && !manager->GetTransformMessagesEnabled())
        return;
    Vector3f position;
    Quaternionf rotation;
    GetGameObject().QueryComponentTransform()->GetPositionAndRotation(position, rotation);
    // A scale change counts as a change of both position and rotation. Otherwise only the half
    // named by the mask is replaced, and the other half keeps the kit's current value, not the
    // Transform's.
    const bool whole = ((mask & kChangePosition) && (mask & kChangeRotation)) || (mask & kChangeScale);
    PxTransform pose = m_Actor->getGlobalPose();
    if (whole)
        pose = PxTransform(ToKit(position), ToKit(rotation));
    else if (mask & kChangeRotation)
        pose.q = ToKit(rotation);
    else if (mask & kChangePosition)
        pose.p = ToKit(position);
    else
        return;
    if (m_IsKinematic)
    {
        const int kTeleportBit = 32;
        if (!(mask & kTeleportBit))
            m_Actor->setGlobalPose(pose, true);
        // The target follows the Transform too, otherwise a pending one would move the body away
        // again at the next step.
        if (m_InScene)
        {
            if (whole)
                m_Actor->setKinematicTarget(pose);
            else if (mask & kChangeRotation)
                SetKinematicTargetRotation(rotation);
            else
                SetKinematicTargetPosition(position);
        }
        m_Flags |= 1u;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = true;
}

void Rigidbody::AnimatorMove(MessageData& data)
{
    RootMotionData& motion = *static_cast<RootMotionData*>(data.pointer);
    // The message data is shared by its receivers, and didApply lets one of them consume the
    // motion. Without an actor the flag stays as it was, so another receiver can still apply it.
    if (m_Actor == nullptr || motion.didApply)
        return;
    if (m_IsKinematic)
    {
        // The position is a step added to the actor's pose, while the rotation is absolute.
        SetPosition(FromKit(m_Actor->getGlobalPose().p) + motion.deltaPosition);
        SetRotation(motion.targetRotation);
    }
    else
    {
        const PxQuat q = m_Actor->getGlobalPose().q;
        // Velocities are brought into the body's axes so that the body's own vertical can be
        // blended apart from its other two axes.
        const PxVec3 bodyVelocity = q.rotateInv(m_Actor->getLinearVelocity());
        // A frame of zero length gives no motion velocity rather than an infinite one.
        const float deltaTime = GetTimeManager().GetDeltaTime();
        const float inverse = deltaTime > 0.0f ? GetTimeManager().GetInvDeltaTime() : 0.0f;
        // Turns the frame's movement into a speed: 0.1 in a frame of 0.02 seconds is 0.1 * 50 = 5.
        PxVec3 motionVelocity = q.rotateInv(ToKit(motion.deltaPosition) * inverse);
        const float w = motion.gravityWeight;
        // A weight of 1 keeps the body's vertical speed, and 0 takes the animation's. With a
        // weight of 0.25, a motion of 4 and a body speed of -2 the result is 0.75 * 4 - 0.25 * 2 =
        // 2.5.
        motionVelocity.y = (1.0f - w) * motionVelocity.y + w * bodyVelocity.y;
        if (!(m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY))
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                AddForce(manager->GetGravity() * -(1.0f - w), kForceModeForce);
        // Back in world axes, this replaces the body's velocity: sideways speed it had before is
        // lost, not added to.
        m_Actor->setLinearVelocity(MaskFrozenPosition(q.rotate(motionVelocity)), true);
        MoveRotation(motion.targetRotation);
    }
    motion.didApply = true;
}
