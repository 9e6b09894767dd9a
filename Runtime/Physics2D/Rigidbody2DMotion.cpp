// Placing and moving a Rigidbody2D from outside the step: teleports, one-step moves that give the
// body back its velocity afterwards, velocity access while a move is pending, forces, transform
// edits and animation root motion. Non-finite inputs change nothing.
#include "Input/TimeManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/Rigidbody2D.h"

#include <cmath>

namespace
{
// Box2D angles are in radians, while the public Rigidbody2D rotation methods take and return
// degrees; both factors are used only at that border.
const float kMotionDegreesToRadians = 0.017453292f;
const float kMotionRadiansToDegrees = 57.29578f;
// Limit for teleport targets on either axis. SetRotation reuses it as its limit in degrees.
const float kMotionMaxPosition = 1000000.0f;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// NaN fails both comparisons and comes back unchanged, so callers must check Finite first, as
// SetPosition and SetRotation do.
float ClampPosition(float v) { return v < -kMotionMaxPosition ? -kMotionMaxPosition : v > kMotionMaxPosition ? kMotionMaxPosition : v; }
b2Vec2 ToB2(const Vector2f& v) { return b2Vec2(v.x, v.y); }
Vector2f FromB2(const b2Vec2& v) { return Vector2f(v.x, v.y); }

float InverseFixedStep()
{
    // A fixed step of 0.02 s gives 50. A step of zero or less gives 0, so a move then asks for
    // zero velocity instead of dividing by zero.
    const float dt = GetTimeManager().GetFixedDeltaTime();
    return dt > 0.0f ? 1.0f / dt : 0.0f;
}

// The data of kAnimatorMoveBuiltin.
struct RootMotion2D
{
    Vector3f deltaPosition;
    // Used as the target orientation, not as a change: AnimatorMove turns it straight into the
    // body's angle.
    Quaternionf rotation;
    // Share of the body's own vertical velocity that is kept: 0 takes the animation's, 1 keeps the
    // body's.
    float gravityWeight;
    // Set once the motion has been applied; AnimatorMove returns at once when it is already set,
    // so the same motion is not applied twice.
    bool handled;
};

// Computes q * v * conjugate(q). The conjugate is the inverse only for a unit quaternion; any
// other length would scale the result.
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf p(v.x, v.y, v.z, 0.0f);
    const Quaternionf r = q * p * Conjugate(q);
    return Vector3f(r.x, r.y, r.z);
}
}  // namespace

// Clearing hasPose makes HasTransformMoved answer true. With fromWritten, both ends of the
// interpolation are also set to the last recorded transform pose, so there is no distance left
// between them.
void Rigidbody2DInterpolation::ResetPoses(bool fromWritten)
{
    hasPose = false;
    if (fromWritten)
    {
        currentPosition = previousPosition = writtenPosition;
        currentRotation = previousRotation = writtenRotation;
    }
}

// Shifts the current pose into the previous one. It has to run before currentPosition is
// overwritten, or both ends would hold the new pose.
void Rigidbody2DInterpolation::KeepPreviousPose()
{
    previousPosition = currentPosition;
    previousRotation = currentRotation;
    hasPose = true;
}

// Turns the target into the velocity that covers the distance in one fixed step: from x = 1 to x =
// 2 at 0.02 s gives 50 units per second. The body's own velocity is kept in savedVelocity until
// EndMovePosition.
void Rigidbody2DInterpolation::MovePosition(const Vector2f& target)
{
    b2Body* b = body->GetBody();
    if (b == nullptr || !Finite(target))
        return;
    const b2Vec2 v = InverseFixedStep() * (ToB2(target) - b->GetPosition());
    // Saved by the first move only. On a second move before the end, the body already carries the
    // first move's velocity, and saving that would lose the real one.
    if (!movePositionPending)
        savedVelocity = FromB2(b->GetLinearVelocity());
    if (b->GetType() != b2_staticBody)
    {
        // Moving to the place the body is already at leaves a sleeping body asleep.
        if (b2Dot(v, v) > 0.0f)
            b->SetAwake(true);
        b->SetLinearVelocity(v);
    }
    // Damping would shorten the move, since Box2D scales the velocity down by it during the step.
    // EndMovePosition sets it back.
    b->SetLinearDamping(0.0f);
    movePositionPending = true;
}

// Angular twin of MovePosition, with its own pending flag, so either move can be pending or ended
// without the other.
void Rigidbody2DInterpolation::MoveRotation(float radians)
{
    b2Body* b = body->GetBody();
    if (b == nullptr || !Finite(radians))
        return;
    float d = radians - b->GetAngle();
    // Wraps the difference into the half turn either way, so the body takes the short way round:
    // from 10 to 350 degrees the raw 340 becomes -20.
    d = std::atan2(std::sin(d), std::cos(d));
    const float omega = d * InverseFixedStep();
    if (!moveRotationPending)
        savedAngularVelocity = b->GetAngularVelocity();
    if (b->GetType() != b2_staticBody && !b->IsFixedRotation())
    {
        if (omega * omega > 0.0f)
            b->SetAwake(true);
        b->SetAngularVelocity(omega);
    }
    b->SetAngularDamping(0.0f);
    // Set for static and fixed-rotation bodies too, although their velocity was not touched;
    // EndMoveRotation repeats the same type test before writing a velocity.
    moveRotationPending = true;
}

void Rigidbody2DInterpolation::EndMovePosition()
{
    if (!movePositionPending)
        return;
    // Cleared before the body is looked up, so a move whose body has gone does not stay pending.
    movePositionPending = false;
    b2Body* b = body->GetBody();
    if (b == nullptr)
        return;
    if (b->GetType() != b2_staticBody)
    {
        // A body that had no velocity before the move is not woken just to be given zero.
        if (savedVelocity.x != 0.0f || savedVelocity.y != 0.0f)
            b->SetAwake(true);
        b->SetLinearVelocity(ToB2(savedVelocity));
    }
    // Read from the component now, not from a copy made at the start of the move, so a drag
    // changed meanwhile takes effect here.
    b->SetLinearDamping(body->GetDrag());
}

void Rigidbody2DInterpolation::EndMoveRotation()
{
    if (!moveRotationPending)
        return;
    moveRotationPending = false;
    b2Body* b = body->GetBody();
    if (b == nullptr)
        return;
    if (b->GetType() != b2_staticBody && !b->IsFixedRotation())
    {
        if (savedAngularVelocity != 0.0f)
            b->SetAwake(true);
        b->SetAngularVelocity(savedAngularVelocity);
    }
    b->SetAngularDamping(body->GetAngularDrag());
}

// The body's position comes first; before a body exists the transform stands in, and without a
// transform the answer is the origin.
Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body != nullptr)
        return FromB2(m_Body->GetPosition());
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector3f p = transform->GetPosition();
    return Vector2f(p.x, p.y);
}

// Teleports and keeps the angle. A pending position move is ended after the teleport, which
// returns the saved velocity, while a pending rotation move goes on.
void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr || !Finite(position))
        return;
    m_Body->SetTransform(b2Vec2(ClampPosition(position.x), ClampPosition(position.y)), m_Body->GetAngle());
    m_Body->SetAwake(true);
    m_Interpolation.EndMovePosition();
    // The kept pose belongs to the place before the teleport and must not count as valid any
    // longer.
    m_Interpolation.hasPose = false;
}

float Rigidbody2D::GetRotation() const
{
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kMotionRadiansToDegrees;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    return transform != nullptr ? QuaternionToZAngle(transform->GetRotation()) * kMotionRadiansToDegrees : 0.0f;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (m_Body == nullptr || !Finite(degrees))
        return;
    // The angle is limited but not wrapped: 720 degrees is stored as about 12.566 radians, and
    // GetRotation returns about 720 again.
    m_Body->SetTransform(m_Body->GetPosition(), ClampPosition(degrees) * kMotionDegreesToRadians);
    m_Body->SetAwake(true);
    m_Interpolation.EndMoveRotation();
    m_Interpolation.hasPose = false;
}

void Rigidbody2D::MovePosition(const Vector2f& position)
{
    if (m_Body != nullptr)
        m_Interpolation.MovePosition(position);
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_Body != nullptr)
        m_Interpolation.MoveRotation(degrees * kMotionDegreesToRadians);
}

// While a move is pending the body carries the move's velocity, so the saved one is reported.
// Callers see the velocity the body will have afterwards.
Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    return m_Interpolation.movePositionPending ? m_Interpolation.savedVelocity : FromB2(m_Body->GetLinearVelocity());
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_Body == nullptr || !Finite(velocity))
        return;
    if (m_Interpolation.movePositionPending)
    {
        // Writing to the body here would spoil the move, and EndMovePosition would then overwrite
        // the value. Stored here, it takes effect when the move ends.
        m_Interpolation.savedVelocity = velocity;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    // Setting zero does not wake a sleeping body.
    if (velocity.x != 0.0f || velocity.y != 0.0f)
        m_Body->SetAwake(true);
    m_Body->SetLinearVelocity(ToB2(velocity));
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr)
        return 0.0f;
    return (m_Interpolation.moveRotationPending ? m_Interpolation.savedAngularVelocity : m_Body->GetAngularVelocity()) * kMotionRadiansToDegrees;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_Body == nullptr || !Finite(degreesPerSecond))
        return;
    const float radians = degreesPerSecond * kMotionDegreesToRadians;
    if (m_Interpolation.moveRotationPending)
    {
        // Held in radians, the unit EndMoveRotation hands to Box2D.
        m_Interpolation.savedAngularVelocity = radians;
        return;
    }
    if (m_Body->GetType() == b2_staticBody || m_Body->IsFixedRotation())
        return;
    if (radians != 0.0f)
        m_Body->SetAwake(true);
    m_Body->SetAngularVelocity(radians);
}

// Mode 0 is a force, which Box2D gathers and applies over the next step; any other mode is an
// impulse, which changes the velocity at once. Either wakes the body.
void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody || !Finite(force))
        return;
    if (mode == 0)
        m_Body->ApplyForceToCenter(ToB2(force), true);
    else
        m_Body->ApplyLinearImpulse(ToB2(force), m_Body->GetWorldCenter(), true);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr || !Finite(force))
        return;
    // Only the direction is turned by the body's angle: (1, 0) on a body at 90 degrees becomes (0,
    // 1). AddForce then makes the dynamic-body test.
    AddForce(FromB2(m_Body->GetWorldVector(ToB2(force))), mode);
}

// A line of action that misses the centre of mass also turns the body, unlike AddForce.
void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody || !Finite(force) || !Finite(position))
        return;
    if (mode == 0)
        m_Body->ApplyForce(ToB2(force), ToB2(position), true);
    else
        m_Body->ApplyLinearImpulse(ToB2(force), ToB2(position), true);
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody || !Finite(torque))
        return;
    if (mode == 0)
        m_Body->ApplyTorque(torque, true);
    else
        m_Body->ApplyAngularImpulse(torque, true);
}

// Goes from world to local space, and GetRelativePoint goes back. GetVector and GetRelativeVector
// do the same for directions, where the body's position plays no part.
Vector2f Rigidbody2D::GetPoint(const Vector2f& world) const { return m_Body ? FromB2(m_Body->GetLocalPoint(ToB2(world))) : Vector2f(0, 0); }
Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& local) const { return m_Body ? FromB2(m_Body->GetWorldPoint(ToB2(local))) : Vector2f(0, 0); }
Vector2f Rigidbody2D::GetVector(const Vector2f& world) const { return m_Body ? FromB2(m_Body->GetLocalVector(ToB2(world))) : Vector2f(0, 0); }
Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& local) const
{
    return m_Body ? FromB2(m_Body->GetWorldVector(ToB2(local))) : Vector2f(0, 0);
}
Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& world) const
{
    // Adds the spin's share to the linear velocity: at 2 radians per second, a point 3 to the
    // right of the centre of mass gains (0, 6). This reads the body itself, so a pending move's
    // velocity is included.
    return m_Body ? FromB2(m_Body->GetLinearVelocityFromWorldPoint(ToB2(world))) : Vector2f(0, 0);
}
Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& local) const
{
    return m_Body ? FromB2(m_Body->GetLinearVelocityFromLocalPoint(ToB2(local))) : Vector2f(0, 0);
}

// Without a valid pose or with interpolation off, every reported change counts as a move.
// Otherwise the position must differ from the last recorded one by more than 0.0001 in x or y, so
// a repeat of the recorded position is not taken for an edit.
bool Rigidbody2D::HasTransformMoved(Transform& transform) const
{
    if (!m_Interpolation.hasPose || m_Interpolate != kInterpolate)
        return true;
    const Vector3f p = transform.GetPosition();
    return std::fabs(p.x - m_Interpolation.writtenPosition.x) > 0.0001f || std::fabs(p.y - m_Interpolation.writtenPosition.y) > 0.0001f;
}

// Brings a transform change to the body. Bit 0x01 selects the position and 0x02 the rotation; 0x20
// asks for one-step moves instead of a teleport on a body that is not static; 0x08 alone rebuilds
// the joints; 0x40 registers the body with the manager.
void Rigidbody2D::TransformChanged(int flags)
{
    if (m_Body == nullptr)
        return;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    const bool syncEnabled = manager == nullptr || manager->GetTransformSyncEnabled();
    // With syncing off, the simulation owns an awake dynamic body, and changes made while writing
    // is set are ignored as well.
    if (!syncEnabled && (m_Interpolation.writing || (m_Body->GetType() == b2_dynamicBody && m_Body->IsAwake())))
        return;
    if ((flags & 0x40) && manager != nullptr)
        manager->AddRigidbody(*this);
    Transform& transform = *GetGameObject().QueryComponentTransform();
    const bool animated = (flags & 0x20) != 0 && m_Body->GetType() != b2_staticBody;
    const bool positionChanged = (flags & 0x01) != 0 && HasTransformMoved(transform);
    const bool rotationChanged = (flags & 0x02) != 0;
    if ((flags & 0x03) == 0)
    {
        if (!animated && (flags & 0x08))
            RecreateJoints();
        return;
    }
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    // Checked before the pose is recorded, so a bad value reaches neither the written pose nor the
    // body.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(rotation.z) || !std::isfinite(rotation.w))
        return;
    m_Interpolation.writtenPosition = position;
    m_Interpolation.writtenRotation = rotation;
    // The part whose bit is missing keeps the body's own value, so a pure position edit does not
    // alter the angle.
    const b2Vec2 targetPosition = (flags & 0x01) ? b2Vec2(position.x, position.y) : m_Body->GetPosition();
    const float targetAngle = (flags & 0x02) ? QuaternionToZAngle(rotation) : m_Body->GetAngle();
    if (positionChanged || rotationChanged)
    {
        if (animated)
        {
            m_Interpolation.MovePosition(FromB2(targetPosition));
            // With only the position bit set, the target is the body's own angle, so the move's
            // angular velocity is zero.
            m_Interpolation.MoveRotation(targetAngle);
            return;
        }
        m_Body->SetTransform(targetPosition, targetAngle);
        RefilterAndWake();
        UpdateConstraints(false);
    }
    if (animated)
        return;
    if (syncEnabled)
    {
        if (positionChanged)
        {
            m_Interpolation.hasPose = false;
            // Both ends of the interpolation jump to the new pose; otherwise they would still hold
            // the place before the edit.
            m_Interpolation.previousPosition = m_Interpolation.currentPosition = m_Interpolation.writtenPosition;
            m_Interpolation.previousRotation = m_Interpolation.currentRotation = m_Interpolation.writtenRotation;
        }
        // A direct edit replaces a pending move of the same part, and the saved velocity comes
        // back.
        if (flags & 0x01)
            m_Interpolation.EndMovePosition();
        if (flags & 0x02)
            m_Interpolation.EndMoveRotation();
    }
    RecreateJoints();
}

void Rigidbody2D::AnimatorMove(void* data)
{
    RootMotion2D* motion = static_cast<RootMotion2D*>(data);
    if (m_Body == nullptr || motion == nullptr || motion->handled)
        return;
    if (m_IsKinematic)
    {
        // Kinematic bodies are placed directly: the position moves by the delta, while the angle
        // is set to the animation's.
        const b2Vec2 p = m_Body->GetPosition() + b2Vec2(motion->deltaPosition.x, motion->deltaPosition.y);
        if (std::isfinite(p.x) && std::isfinite(p.y))
            m_Body->SetTransform(p, QuaternionToZAngle(motion->rotation));
    }
    else
    {
        Transform& transform = *GetGameObject().QueryComponentTransform();
        const Quaternionf r = transform.GetRotation();
        const Quaternionf inverse = Conjugate(r);
        // During a pending move the saved velocity is the body's real one, as in GetVelocity.
        const Vector2f c = m_Interpolation.movePositionPending ? m_Interpolation.savedVelocity : FromB2(m_Body->GetLinearVelocity());
        const Vector3f local = Rotate(inverse, Vector3f(c.x, c.y, 0.0f));
        // No time passed: the animation moved nothing this frame.
        const float invDt = GetTimeManager().GetDeltaTime() > 0.0f ? GetTimeManager().GetInvDeltaTime() : 0.0f;
        Vector3f a = Rotate(inverse, motion->deltaPosition) * invDt;
        const float w = motion->gravityWeight;
        // Blended along the transform's own up axis. With w = 0.25, an animation speed of 2 and a
        // body speed of -4 give 0.75 * 2 + 0.25 * -4 = 0.5.
        a.y = (1.0f - w) * a.y + w * local.y;
        if (m_GravityScale > 0.0f && m_Body->GetType() == b2_dynamicBody)
        {
            Physics2DSettings* settings = GetPhysics2DSettingsPtr();
            const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
            // Negative, so the force works against gravity and leaves the share w of it. With mass
            // 2, scale 1 and w = 0.25, k is -1.5; gravity of -9.81 gives +14.715 against a weight
            // of 19.62.
            const float k = m_GravityScale * m_Mass * -(1.0f - w);
            m_Body->ApplyForceToCenter(b2Vec2(gravity.x * k, gravity.y * k), true);
        }
        const Vector3f v = Rotate(r, a);
        if (m_Body->GetType() != b2_staticBody && std::isfinite(v.x) && std::isfinite(v.y))
        {
            if (v.x != 0.0f || v.y != 0.0f)
                m_Body->SetAwake(true);
            m_Body->SetLinearVelocity(b2Vec2(v.x, v.y));
        }
        // Rotation goes through a one-step move, so the angular velocity from before it is saved
        // and can be given back.
        m_Interpolation.MoveRotation(QuaternionToZAngle(motion->rotation));
    }
    m_Body->SetAwake(true);
    motion->handled = true;
}
