// The joints: fixed, revolute, six motions and distance, their constraints and their creation.

#include "Platform/PhysicsKit/BulletKitPhysics.h"

namespace bulletkit
{
btAlignedObjectArray<BulletJointBase*> gJoints;

void BulletConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_Joint.lastForce;
    angular = m_Joint.lastTorque;
}

PxConstraintFlags BulletConstraint::getFlags() const { return m_Joint.flags; }

void BulletJointBase::RemoveConstraint()
{
    if (constraint == nullptr)
        return;
    if (world != nullptr)
        world->removeConstraint(constraint);
    delete constraint;
    constraint = nullptr;
    world = nullptr;
}

namespace
{
// Turns a body by the small rotation `angle` (axis times angle) about its centre of mass.
void TurnBy(btTransform& pose, const btVector3& angle)
{
    const float size = angle.length();
    if (!(size > 1e-9f) || !std::isfinite(size))
        return;
    btQuaternion q = btQuaternion(angle / size, size) * pose.getRotation();
    q.normalize();
    pose.setRotation(q);
}
}  // namespace

btVector3 LockedGaps(const btTransform& poseA, const btTransform& poseB, const btTransform frames[2])
{
    const btVector3 anchorA = poseA * frames[0].getOrigin(), anchorB = poseB * frames[1].getOrigin();
    return (poseA.getBasis() * frames[0].getBasis()).transpose() * (anchorB - anchorA);
}

void BulletJointBase::NoteStartGaps(float reduction)
{
    if (LockedLinearAxes() == 0 || constraint == nullptr)
        return;
    const btVector3 gaps = LockedGaps(BodyOf(0).getWorldTransform(), BodyOf(1).getWorldTransform(), builtFrames);
    for (int axis = 0; axis < 3; ++axis)
        gapTargets[axis] = std::isfinite(gaps[axis]) ? gaps[axis] * (1.0f - reduction) : 0.0f;
}

float BulletJointBase::CloseLockedGap()
{
    const unsigned axes = LockedLinearAxes();
    if (axes == 0 || constraint == nullptr || !constraint->isEnabled())
        return 0.0f;
    btRigidBody* bodies[2] = {&BodyOf(0), &BodyOf(1)};
    // A body the step does not move (static, kinematic, asleep) is held where it is.
    float inverseMass[2];
    btMatrix3x3 inverseInertia[2];
    btVector3 linearFactor[2], angularFactor[2];
    for (int i = 0; i < 2; ++i)
    {
        const btRigidBody& body = *bodies[i];
        const bool moves = body.getInvMass() > 0.0f && body.isActive() && !body.isStaticOrKinematicObject();
        inverseMass[i] = moves ? body.getInvMass() : 0.0f;
        inverseInertia[i] = moves ? body.getInvInertiaTensorWorld() : btMatrix3x3::getIdentity() * 0.0f;
        linearFactor[i] = body.getLinearFactor();
        angularFactor[i] = body.getAngularFactor();
    }
    if (inverseMass[0] == 0.0f && inverseMass[1] == 0.0f)
        return 0.0f;
    btTransform pose[2] = {bodies[0]->getWorldTransform(), bodies[1]->getWorldTransform()};
    float widest = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(axes & (1u << axis)))
            continue;
        const btVector3 anchorA = pose[0] * builtFrames[0].getOrigin(), anchorB = pose[1] * builtFrames[1].getOrigin();
        const btVector3 normal = (pose[0].getBasis() * builtFrames[0].getBasis()).getColumn(axis);
        // Closed to the gap the step is to leave (no further: a body moved out of its joint is
        // pulled back a step at a time, as the velocity pass pulls it), or to none once past it.
        const float target = gapTargets[axis], found = (anchorB - anchorA).dot(normal);
        const float gap = found * target > 0.0f ? (std::fabs(found) > std::fabs(target) ? found - target : 0.0f) : found;
        widest = std::fmax(widest, std::fabs(gap));
        // Body A moves along the normal, body B against it; each also turns about its centre.
        const btVector3 armA = anchorA - pose[0].getOrigin(), armB = anchorB - pose[1].getOrigin();
        const btVector3 turnA = (inverseInertia[0] * armA.cross(normal)) * angularFactor[0];
        const btVector3 turnB = (inverseInertia[1] * armB.cross(normal)) * angularFactor[1];
        const float weight = inverseMass[0] * normal.dot(normal * linearFactor[0]) + inverseMass[1] * normal.dot(normal * linearFactor[1]) +
                             turnA.dot(armA.cross(normal)) + turnB.dot(armB.cross(normal));
        if (!(weight > 1e-12f) || !std::isfinite(gap))
            continue;
        const float step = gap / weight;
        pose[0].setOrigin(pose[0].getOrigin() + normal * linearFactor[0] * (inverseMass[0] * step));
        pose[1].setOrigin(pose[1].getOrigin() - normal * linearFactor[1] * (inverseMass[1] * step));
        TurnBy(pose[0], turnA * step);
        TurnBy(pose[1], -turnB * step);
    }
    for (int i = 0; i < 2; ++i)
        if (inverseMass[i] > 0.0f)
        {
            bodies[i]->setWorldTransform(pose[i]);
            bodies[i]->setInterpolationWorldTransform(pose[i]);
        }
    return widest;
}

void BulletJointBase::LinkActors()
{
    for (int i = 0; i < 2; ++i)
    {
        actorSlots[i] = -1;
        if (actors[i] == nullptr)
            continue;
        btAlignedObjectArray<BulletJointBase*>& list = CoreOf(*actors[i]).joints;
        actorSlots[i] = list.size();
        list.push_back(this);
    }
}

void BulletJointBase::UnlinkActors()
{
    for (int i = 0; i < 2; ++i)
    {
        if (actors[i] == nullptr || actorSlots[i] < 0)
            continue;
        btAlignedObjectArray<BulletJointBase*>& list = CoreOf(*actors[i]).joints;
        const int slot = actorSlots[i], last = list.size() - 1;
        actorSlots[i] = -1;
        if (slot > last || list[slot] != this)
            continue;
        BulletJointBase* moved = list[last];
        list[slot] = moved;
        // The moved joint holds this actor in one of its two slots (a joint's two actors differ).
        moved->actorSlots[moved->actors[0] == actors[i] ? 0 : 1] = slot;
        list.pop_back();
    }
}

void BulletJointBase::Sync(BulletScene& scene, float dt)
{
    BulletScene* wanted = WantedScene();
    if (wanted != &scene)
    {
        // Another scene (or none) holds the bodies; a constraint left in this world goes.
        if (constraint != nullptr && world == scene.World())
            RemoveConstraint();
        return;
    }
    const btTransform frameA = BodyFrame(0), frameB = BodyFrame(1);
    if (constraint == nullptr || rebuild)
    {
        RemoveConstraint();
        constraint = Build(BodyOf(0), BodyOf(1), frameA, frameB);
        constraint->setJointFeedback(&feedback);
        constraint->enableFeedback(true);
        world = scene.World();
        world->addConstraint(constraint, !(flags & PxConstraintFlag::eCOLLISION_ENABLED));
        builtFrames[0] = frameA;
        builtFrames[1] = frameB;
        rebuild = false;
    }
    else if (!(builtFrames[0] == frameA) || !(builtFrames[1] == frameB))
    {
        UpdateFrames(frameA, frameB);
        builtFrames[0] = frameA;
        builtFrames[1] = frameB;
    }
    ClearFeedback();
    BeforeStep(dt);
    NoteStartGaps(scene.World()->getSolverInfo().m_erp);
}


class BulletFixedJoint : public BulletJoint<PxFixedJoint>
{
public:
    using BulletJoint::BulletJoint;
    PxU32 getConcreteType() const override { return PxJointConcreteType::eFIXED; }
    btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        return new btFixedConstraint(a, b, frameA, frameB);
    }
    void UpdateFrames(const btTransform& frameA, const btTransform& frameB) override
    {
        static_cast<btFixedConstraint*>(constraint)->setFrames(frameA, frameB);
    }
    unsigned LockedLinearAxes() const override { return 7; }
};

// Bullet's hinge turns about the frames' Z axis; the kit's about X: a quarter turn about Y maps one
// to the other.
const btTransform kHingeAxisToX(btQuaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f));

class BulletRevoluteJoint : public BulletJoint<PxRevoluteJoint>
{
public:
    using BulletJoint::BulletJoint;
    PxU32 getConcreteType() const override { return PxJointConcreteType::eREVOLUTE; }
    btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        btHingeConstraint* hinge = new btHingeConstraint(a, b, frameA * kHingeAxisToX, frameB * kHingeAxisToX, false);
        ApplyLimit(*hinge);
        return hinge;
    }
    void UpdateFrames(const btTransform& frameA, const btTransform& frameB) override
    {
        static_cast<btHingeConstraint*>(constraint)->setFrames(frameA * kHingeAxisToX, frameB * kHingeAxisToX);
    }
    void BeforeStep(float dt) override
    {
        btHingeConstraint& hinge = *static_cast<btHingeConstraint*>(constraint);
        ApplyLimit(hinge);
        bool drive = (m_Flags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0;
        // A free-spinning drive only pushes: it lets the joint run faster than the target.
        if (drive && (m_Flags & PxRevoluteJointFlag::eDRIVE_FREESPIN))
        {
            const float v = getVelocity();
            if ((m_DriveVelocity >= 0 && v >= m_DriveVelocity) || (m_DriveVelocity < 0 && v <= m_DriveVelocity))
                drive = false;
        }
        // Bullet's motor velocity is that of body A relative to body B about the axis.
        hinge.enableAngularMotor(drive, -m_DriveVelocity, std::min(m_ForceLimit, 1e30f) * dt);
    }
    float getAngle() const override { return TwistAngle(); }
    float getVelocity() const override
    {
        const PxVec3 axis = WorldFrame(0).q.rotate(PxVec3(1, 0, 0));
        return (AngularVelocity(1) - AngularVelocity(0)).dot(axis);
    }
    void setLimit(const PxJointAngularLimitPair& limit) override
    {
        BulletKitRecord("joint%u.setLimit(%g, %g, contact %g, restitution %g)", id, limit.lower, limit.upper, limit.contactDistance,
               limit.restitution);
        m_Limit = limit;
    }
    PxJointAngularLimitPair getLimit() const override { return m_Limit; }
    void setDriveVelocity(float v) override
    {
        BulletKitRecord("joint%u.setDriveVelocity(%g)", id, v);
        m_DriveVelocity = v;
    }
    float getDriveVelocity() const override { return m_DriveVelocity; }
    void setDriveForceLimit(float limit) override
    {
        BulletKitRecord("joint%u.setDriveForceLimit(%g)", id, limit);
        m_ForceLimit = limit;
    }
    float getDriveForceLimit() const override { return m_ForceLimit; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) override
    {
        BulletKitRecord("joint%u.setRevoluteJointFlag(%d, %d)", id, (int)flag, (int)value);
        m_Flags = value ? (m_Flags | flag) : (m_Flags & ~(PxU32)flag);
    }
    PxRevoluteJointFlags getRevoluteJointFlags() const override { return m_Flags; }

private:
    PxVec3 AngularVelocity(int index) const
    {
        return actors[index] != nullptr ? ToPx(CoreOf(*actors[index]).body->getAngularVelocity()) : PxVec3();
    }
    void ApplyLimit(btHingeConstraint& hinge) const
    {
        // Bullet's hinge angle is that of body A relative to body B: the kit's limits mirrored.
        if (m_Flags & PxRevoluteJointFlag::eLIMIT_ENABLED)
            hinge.setLimit(-m_Limit.upper, -m_Limit.lower, 0.9f, 0.3f, m_Limit.restitution > 0 ? 1.0f + m_Limit.restitution : 1.0f);
        else
            hinge.setLimit(1.0f, -1.0f);
    }
    PxJointAngularLimitPair m_Limit{-1.5707963f, 1.5707963f};
    float m_DriveVelocity = 0.0f;
    float m_ForceLimit = 3.40282347e38f;
    PxRevoluteJointFlags m_Flags = 0;
};


namespace
{
// The angular limits of a six-motion joint measured as twist and swing: the rotation of frame 1
// relative to frame 0 is a swing (about an axis across X) after a twist about X. The twist keeps
// within its pair of limits; with both swings limited, the swing keeps within the elliptical cone
// of the two angles (about Y and Z), bounded in tan(angle / 4) as the limits are. A limit row acts
// only within its contact distance of the limit: inside it, it lets the bodies close exactly the
// gap in the step; past the limit it pushes them back at the error reduction rate.
struct AngularLimits
{
    bool twist = false, cone = false;
    // A swing limited beside a locked or free one keeps to its Euler angle, as Bullet measures it.
    bool eulerSwing[2] = {false, false};
    PxJointAngularLimitPair twistLimit;
    PxJointLimitCone coneLimit;
};

// The swing and twist of a relative rotation: twist angle about X in (-pi, pi], swing angle in
// [0, pi] about the unit axis (0, y, z) of frame 0.
struct SwingTwist
{
    float twist = 0.0f, swing = 0.0f;
    PxVec3 swingAxis;
};

SwingTwist DecomposeSwingTwist(const PxQuat& relative)
{
    SwingTwist out;
    PxQuat twist(relative.x, 0.0f, 0.0f, relative.w);
    const float length = std::sqrt(relative.x * relative.x + relative.w * relative.w);
    twist = length > 1e-9f ? PxQuat(twist.x / length, 0.0f, 0.0f, twist.w / length) : PxQuat();
    out.twist = 2.0f * std::atan2(twist.x, twist.w);
    if (out.twist > 3.14159265f)
        out.twist -= 6.28318531f;
    else if (out.twist <= -3.14159265f)
        out.twist += 6.28318531f;
    PxQuat swing = relative * twist.getConjugate();
    if (swing.w < 0.0f)
        swing = PxQuat(-swing.x, -swing.y, -swing.z, -swing.w);
    const float sine = std::sqrt(swing.y * swing.y + swing.z * swing.z);
    out.swing = 2.0f * std::atan2(sine, swing.w);
    out.swingAxis = sine > 1e-9f ? PxVec3(0.0f, swing.y / sine, swing.z / sine) : PxVec3();
    return out;
}

// The cone's angle in the direction (0, y, z) of a unit swing axis: the ellipse of tan(y / 4) and
// tan(z / 4) met along that direction.
float ConeAngle(const PxJointLimitCone& cone, const PxVec3& axis)
{
    // A cone angle of 0 is as narrow as a float keeps it (no 0 / 0 along the other axis).
    const float a = std::fmax(std::tan(0.25f * cone.yAngle), 1e-6f), b = std::fmax(std::tan(0.25f * cone.zAngle), 1e-6f);
    const float cy = axis.y / a, cz = axis.z / b;
    return 4.0f * std::atan(1.0f / std::sqrt(cy * cy + cz * cz));
}

class KitD6Constraint : public btGeneric6DofSpring2Constraint
{
public:
    KitD6Constraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
        : btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        btGeneric6DofSpring2Constraint::getInfo1(info);
        m_BaseRows = info->m_numConstraintRows;
        m_RowCount = 0;
        if (limits.twist || limits.cone || limits.eulerSwing[0] || limits.eulerSwing[1])
            FindRows();
        info->m_numConstraintRows += m_RowCount;
        info->nub = std::max(0, info->nub - m_RowCount);
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        btGeneric6DofSpring2Constraint::getInfo2(info);
        const btVector3 spinA = m_rbA.getAngularVelocity(), spinB = m_rbB.getAngularVelocity();
        for (int k = 0; k < m_RowCount; ++k)
        {
            const Row& row = m_Rows[k];
            const int at = (m_BaseRows + k) * info->rowskip;
            for (int i = 0; i < 3; ++i)
            {
                info->m_J1linearAxis[at + i] = 0;
                if (info->m_J2linearAxis != nullptr)
                    info->m_J2linearAxis[at + i] = 0;
                // The gap's rate: the limit's measure grows with body B turning about the axis.
                info->m_J1angularAxis[at + i] = row.axis[i];
                info->m_J2angularAxis[at + i] = -row.axis[i];
            }
            float target = row.gap > 0.0f ? -row.gap * info->fps : -row.gap * info->fps * info->erp;
            const float closing = -(row.axis.dot(spinA) - row.axis.dot(spinB));
            if (row.restitution > 0.0f && row.gap <= 0.0f && closing > row.bounceThreshold)
                target = std::fmax(target, row.restitution * closing);
            info->m_constraintError[at] = target;
            info->m_lowerLimit[at] = 0;
            info->m_upperLimit[at] = SIMD_INFINITY;
            if (info->cfm != nullptr)
                info->cfm[at] = 0;
        }
    }
    AngularLimits limits;

private:
    struct Row
    {
        btVector3 axis;  // in the world
        float gap;       // how far from the limit, negative past it
        float restitution, bounceThreshold;
    };
    void AddRow(const btVector3& axis, float gap, float contact, float restitution, float bounceThreshold)
    {
        if (gap < contact && m_RowCount < kMaxRows)
            m_Rows[m_RowCount++] = Row{axis, gap, restitution, bounceThreshold};
    }
    void FindRows()
    {
        const btQuaternion q0 = getCalculatedTransformA().getRotation(), q1 = getCalculatedTransformB().getRotation();
        const PxQuat relative = ToPx(q0.inverse() * q1);
        const SwingTwist angles = DecomposeSwingTwist(relative);
        if (limits.twist)
        {
            // Frame 1's X axis: turning about it changes the twist alone.
            const btVector3 axis = quatRotate(q1, btVector3(1, 0, 0));
            const PxJointAngularLimitPair& pair = limits.twistLimit;
            AddRow(axis, pair.upper - angles.twist, pair.contactDistance, pair.restitution, pair.bounceThreshold);
            AddRow(-axis, angles.twist - pair.lower, pair.contactDistance, pair.restitution, pair.bounceThreshold);
        }
        if (limits.cone && angles.swingAxis.dot(angles.swingAxis) > 0.5f)
        {
            // Turning about the swing axis (in frame 0) changes the swing alone.
            const btVector3 axis = quatRotate(q0, ToBt(angles.swingAxis));
            const PxJointLimitCone& cone = limits.coneLimit;
            AddRow(axis, ConeAngle(cone, angles.swingAxis) - angles.swing, cone.contactDistance, cone.restitution, cone.bounceThreshold);
        }
        for (int i = 0; i < 2; ++i)
        {
            if (!limits.eulerSwing[i])
                continue;
            // Bullet's angle is body A's against body B's: the joint's angle is its negative, growing
            // as body B turns about Bullet's axis.
            const PxJointLimitCone& cone = limits.coneLimit;
            const float angle = -getAngle(1 + i);
            // Bullet's middle Euler angle (about Y) stays within a quarter turn.
            const float limit = i == 0 ? std::fmin(cone.yAngle, 1.5607963f) : cone.zAngle;
            const btVector3 axis = getAxis(1 + i);
            AddRow(axis, limit - angle, cone.contactDistance, cone.restitution, cone.bounceThreshold);
            AddRow(-axis, angle + limit, cone.contactDistance, cone.restitution, cone.bounceThreshold);
        }
    }
    static const int kMaxRows = 5;
    Row m_Rows[kMaxRows];
    int m_BaseRows = 0, m_RowCount = 0;
};
}  // namespace

// The six motions over Bullet's generic spring constraint (Euler order XYZ: its first angle is the
// twist about X); the limited angular motions are rows of their own (above), acting within their
// contact distance. A lower limit above the upper one frees an axis in Bullet.
class BulletD6Joint : public BulletJoint<PxD6Joint>
{
public:
    using BulletJoint::BulletJoint;
    PxU32 getConcreteType() const override { return PxJointConcreteType::eD6; }
    btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        KitD6Constraint* d6 = new KitD6Constraint(a, b, frameA, frameB);
        Apply(*d6);
        return d6;
    }
    void UpdateFrames(const btTransform& frameA, const btTransform& frameB) override
    {
        static_cast<btGeneric6DofSpring2Constraint*>(constraint)->setFrames(frameA, frameB);
    }
    void BeforeStep(float) override { Apply(*static_cast<KitD6Constraint*>(constraint)); }
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion) override
    {
        BulletKitRecord("joint%u.setMotion(%d, %d)", id, (int)axis, (int)motion);
        if ((unsigned)axis < 6)
            m_Motion[axis] = motion;
    }
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const override { return (unsigned)axis < 6 ? m_Motion[axis] : PxD6Motion::eLOCKED; }
    void setTwistLimit(const PxJointAngularLimitPair& limit) override
    {
        BulletKitRecord("joint%u.setTwistLimit(%g, %g, contact %g, restitution %g)", id, limit.lower, limit.upper, limit.contactDistance,
               limit.restitution);
        m_Twist = limit;
    }
    PxJointAngularLimitPair getTwistLimit() const override { return m_Twist; }
    void setSwingLimit(const PxJointLimitCone& limit) override
    {
        BulletKitRecord("joint%u.setSwingLimit(%g, %g, contact %g, restitution %g)", id, limit.yAngle, limit.zAngle, limit.contactDistance,
               limit.restitution);
        m_Swing = limit;
    }
    PxJointLimitCone getSwingLimit() const override { return m_Swing; }
    void setLinearLimit(const PxJointLinearLimit& limit) override
    {
        BulletKitRecord("joint%u.setLinearLimit(%g, contact %g, restitution %g)", id, limit.value, limit.contactDistance, limit.restitution);
        m_Linear = limit;
    }
    PxJointLinearLimit getLinearLimit() const override { return m_Linear; }
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) override
    {
        BulletKitRecord("joint%u.setDriveVelocity(%g, %g, %g; %g, %g, %g)", id, linear.x, linear.y, linear.z, angular.x, angular.y, angular.z);
        m_DriveLinear = linear;
        m_DriveAngular = angular;
    }
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const override
    {
        linear = m_DriveLinear;
        angular = m_DriveAngular;
    }
    void setProjectionLinearTolerance(float t) override { BulletKitRecord("joint%u.setProjectionLinearTolerance(%g)", id, t); m_ProjectionLinear = t; }
    float getProjectionLinearTolerance() const override { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(float t) override { BulletKitRecord("joint%u.setProjectionAngularTolerance(%g)", id, t); m_ProjectionAngular = t; }
    float getProjectionAngularTolerance() const override { return m_ProjectionAngular; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) override
    {
        BulletKitRecord("joint%u.setDrive(%d, %g, %g, %g, %u)", id, (int)index, drive.stiffness, drive.damping, drive.forceLimit, drive.flags);
        if ((unsigned)index < 6)
            m_Drives[index] = drive;
    }
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const override { return (unsigned)index < 6 ? m_Drives[index] : PxD6JointDrive(); }
    void setDrivePosition(const PxTransform& pose) override
    {
        BulletKitRecord("joint%u.setDrivePosition(%g, %g, %g; %g, %g, %g, %g)", id, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z,
               pose.q.w);
        m_DrivePosition = pose;
    }
    PxTransform getDrivePosition() const override { return m_DrivePosition; }
    float getTwist() const override { return TwistAngle(); }
    unsigned LockedLinearAxes() const override
    {
        unsigned axes = 0;
        for (int axis = 0; axis < 3; ++axis)
            if (m_Motion[axis] == PxD6Motion::eLOCKED)
                axes |= 1u << axis;
        return axes;
    }
    void Project() override;
    bool NearestInCone(const PxQuat& relative, PxQuat& allowed) const;
    bool NearestInEulerLimits(const PxQuat& relative, PxQuat& allowed) const;

private:
    void Apply(KitD6Constraint& d6) const
    {
        d6.limits.cone = m_Motion[PxD6Axis::eSWING1] == PxD6Motion::eLIMITED && m_Motion[PxD6Axis::eSWING2] == PxD6Motion::eLIMITED;
        d6.limits.twistLimit = m_Twist;
        d6.limits.coneLimit = m_Swing;
        d6.limits.twist = m_Motion[PxD6Axis::eTWIST] == PxD6Motion::eLIMITED;
        // Beside a cone a locked twist is measured as the cone is, as a pair of limits at 0 (always
        // within their reach), not as the first Euler angle.
        if (d6.limits.cone && m_Motion[PxD6Axis::eTWIST] == PxD6Motion::eLOCKED)
        {
            d6.limits.twist = true;
            d6.limits.twistLimit = PxJointAngularLimitPair(0.0f, 0.0f, 0.1f);
        }
        for (int i = 0; i < 2; ++i)
            d6.limits.eulerSwing[i] = !d6.limits.cone && m_Motion[PxD6Axis::eSWING1 + i] == PxD6Motion::eLIMITED;
        for (int axis = 0; axis < 6; ++axis)
        {
            float lower = 0.0f, upper = 0.0f;
            const bool ownRows = (axis == PxD6Axis::eTWIST && (d6.limits.twist || d6.limits.cone)) ||
                                 ((axis == PxD6Axis::eSWING1 || axis == PxD6Axis::eSWING2) && m_Motion[axis] == PxD6Motion::eLIMITED);
            if (m_Motion[axis] == PxD6Motion::eFREE || ownRows)
                lower = 1.0f, upper = -1.0f;
            else if (m_Motion[axis] == PxD6Motion::eLIMITED && axis < 3)
                lower = -m_Linear.value, upper = m_Linear.value;  // a box of the limit's extent, not a sphere
            d6.setLimit(axis, lower, upper);
        }
        // Drives: a spring towards the drive position and a damper towards the drive velocity on each
        // axis (the slerp drive springs all three rotations; the swing drive the two swings). Bullet
        // measures body A against body B: targets are mirrored.
        const PxD6JointDrive* drives[6] = {&m_Drives[PxD6Drive::eX], &m_Drives[PxD6Drive::eY], &m_Drives[PxD6Drive::eZ],
                                           &m_Drives[PxD6Drive::eTWIST], &m_Drives[PxD6Drive::eSWING], &m_Drives[PxD6Drive::eSWING]};
        const PxD6JointDrive& slerp = m_Drives[PxD6Drive::eSLERP];
        const bool useSlerp = slerp.stiffness > 0.0f || slerp.damping > 0.0f;
        const float linearTarget[3] = {m_DrivePosition.p.x, m_DrivePosition.p.y, m_DrivePosition.p.z};
        const PxQuat q = m_DrivePosition.q;
        // Small-angle parts of the drive rotation about X, Y and Z.
        const float angularTarget[3] = {2.0f * std::atan2(q.x, q.w), 2.0f * std::asin(std::fmax(-1.0f, std::fmin(1.0f, q.y))),
                                        2.0f * std::asin(std::fmax(-1.0f, std::fmin(1.0f, q.z)))};
        const float velocity[6] = {m_DriveLinear.x, m_DriveLinear.y, m_DriveLinear.z, m_DriveAngular.x, m_DriveAngular.y, m_DriveAngular.z};
        for (int axis = 0; axis < 6; ++axis)
        {
            const PxD6JointDrive& drive = axis >= 3 && useSlerp ? slerp : *drives[axis];
            const bool spring = drive.stiffness > 0.0f;
            d6.enableSpring(axis, spring);
            if (spring)
            {
                d6.setStiffness(axis, drive.stiffness, false);
                d6.setDamping(axis, drive.damping, false);
                d6.setEquilibriumPoint(axis, axis < 3 ? -linearTarget[axis] : -angularTarget[axis - 3]);
            }
            const bool motor = drive.damping > 0.0f && velocity[axis] != 0.0f;
            d6.enableMotor(axis, motor);
            if (motor)
            {
                d6.setTargetVelocity(axis, -velocity[axis]);
                d6.setMaxMotorForce(axis, std::fmin(drive.forceLimit, 1e30f));
            }
        }
    }
    PxD6Motion::Enum m_Motion[6] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                    PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointAngularLimitPair m_Twist{-1.5707963f, 1.5707963f};
    PxJointLimitCone m_Swing;
    PxJointLinearLimit m_Linear;
    PxVec3 m_DriveLinear, m_DriveAngular;
    float m_ProjectionLinear = 1e10f, m_ProjectionAngular = 3.14159265f;
    PxD6JointDrive m_Drives[6];
    PxTransform m_DrivePosition;
};


namespace
{
// The rotation Rx(a) Ry(b) Rz(c) (Euler order XYZ, as Bullet's generic constraint measures) and
// back: angles[0] the twist about X, [1] about Y (within a quarter turn), [2] about Z.
PxQuat QuatFromEulerXYZ(const float angles[3])
{
    const PxQuat x(std::sin(0.5f * angles[0]), 0, 0, std::cos(0.5f * angles[0]));
    const PxQuat y(0, std::sin(0.5f * angles[1]), 0, std::cos(0.5f * angles[1]));
    const PxQuat z(0, 0, std::sin(0.5f * angles[2]), std::cos(0.5f * angles[2]));
    return x * y * z;
}

void EulerXYZFromQuat(const PxQuat& q, float angles[3])
{
    // The matrix elements the angles are read from: m02 = sin b, m12 = -cos b sin a, m22 = cos a cos b,
    // m01 = -cos b sin c, m00 = cos b cos c.
    const float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    const float m12 = 2.0f * (q.y * q.z - q.w * q.x);
    const float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    const float m01 = 2.0f * (q.x * q.y - q.w * q.z);
    const float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    angles[0] = std::atan2(-m12, m22);
    angles[1] = std::asin(std::fmax(-1.0f, std::fmin(1.0f, m02)));
    angles[2] = std::atan2(-m01, m00);
}

float AngleOf(const PxQuat& q) { return 2.0f * std::acos(std::fmin(1.0f, std::fabs(q.w))); }
}  // namespace

// The nearest rotation the joint allows with both swings limited: the twist brought into its pair
// (0 when locked, as it is when free), the swing into its cone in the direction it has. Whether
// the rotation was outside.
bool BulletD6Joint::NearestInCone(const PxQuat& relative, PxQuat& allowed) const
{
    const SwingTwist parts = DecomposeSwingTwist(relative);
    const PxD6Motion::Enum twistMotion = m_Motion[PxD6Axis::eTWIST];
    float twist = parts.twist;
    if (twistMotion == PxD6Motion::eLOCKED)
        twist = 0.0f;
    else if (twistMotion == PxD6Motion::eLIMITED)
        twist = std::fmax(m_Twist.lower, std::fmin(m_Twist.upper, twist));
    float swing = parts.swing;
    if (parts.swingAxis.dot(parts.swingAxis) > 0.5f)
        swing = std::fmin(swing, ConeAngle(m_Swing, parts.swingAxis));
    const float t = 0.5f * twist, h = 0.5f * swing;
    const PxQuat swingPart(parts.swingAxis.x * std::sin(h), parts.swingAxis.y * std::sin(h), parts.swingAxis.z * std::sin(h), std::cos(h));
    allowed = swingPart * PxQuat(std::sin(t), 0.0f, 0.0f, std::cos(t));
    return twist != parts.twist || swing != parts.swing;
}

// Otherwise each Euler angle of the rotation brought into its range (0 for a locked one, anything
// for a free one).
bool BulletD6Joint::NearestInEulerLimits(const PxQuat& relative, PxQuat& allowed) const
{
    float angles[3];
    EulerXYZFromQuat(relative, angles);
    bool outside = false;
    for (int i = 0; i < 3; ++i)
    {
        const PxD6Motion::Enum motion = m_Motion[PxD6Axis::eTWIST + i];
        float lower = 0.0f, upper = 0.0f;
        if (motion == PxD6Motion::eFREE)
            continue;
        if (motion == PxD6Motion::eLIMITED)
        {
            if (i == 0)
                lower = m_Twist.lower, upper = m_Twist.upper;
            else
            {
                upper = i == 1 ? std::fmin(m_Swing.yAngle, 1.5607963f) : m_Swing.zAngle;
                lower = -upper;
            }
        }
        const float clamped = std::fmax(lower, std::fmin(upper, angles[i]));
        outside = outside || clamped != angles[i];
        angles[i] = clamped;
    }
    allowed = QuatFromEulerXYZ(angles);
    return outside;
}

// Projection: when the frames' origins are apart along the locked axes by more than the linear
// tolerance, or the rotation of frame 1 relative to frame 0 lies outside the joint's rotations (the
// nearest allowed one above) by more than the angular tolerance, the projected body is moved (about
// its frame's origin,
// for the turn) so that the error is gone. Actor 0 is projected onto actor 1 unless only actor 1 can
// move or only the flag for the other way is set.
void BulletD6Joint::Project()
{
    if (!(flags & (PxConstraintFlag::ePROJECT_TO_ACTOR0 | PxConstraintFlag::ePROJECT_TO_ACTOR1)) || constraint == nullptr)
        return;
    const auto movable = [&](int i) {
        return actors[i] != nullptr && CoreOf(*actors[i]).dynamic && !CoreOf(*actors[i]).IsKinematic();
    };
    int moved = movable(0) && (flags & PxConstraintFlag::ePROJECT_TO_ACTOR1) ? 0 : 1;
    if (!movable(moved))
        moved = 1 - moved;
    if (!movable(moved))
        return;
    const int other = 1 - moved;
    const PxTransform mine = WorldFrame(moved), target = WorldFrame(other);
    PxTransform pose = actors[moved]->getGlobalPose();
    bool changed = false;
    // The linear error in frame 0's axes, kept on the locked axes only.
    const PxTransform frame0 = moved == 0 ? mine : target;
    const PxVec3 error = frame0.q.rotateInv(target.p - mine.p);
    PxVec3 locked;
    for (int axis = 0; axis < 3; ++axis)
        if (m_Motion[axis] == PxD6Motion::eLOCKED)
            (&locked.x)[axis] = (&error.x)[axis];
    if (locked.magnitude() > m_ProjectionLinear)
    {
        pose.p += frame0.q.rotate(locked);
        changed = true;
    }
    // The nearest rotation the joint allows: each angle of the relative rotation brought into its
    // range.
    const PxQuat q0 = moved == 0 ? mine.q : target.q, q1 = moved == 0 ? target.q : mine.q;
    PxQuat relative = q0.getConjugate() * q1;
    const float length = relative.magnitude();
    relative = PxQuat(relative.x / length, relative.y / length, relative.z / length, relative.w / length);
    PxQuat allowed;
    const bool cone = m_Motion[PxD6Axis::eSWING1] == PxD6Motion::eLIMITED && m_Motion[PxD6Axis::eSWING2] == PxD6Motion::eLIMITED;
    const bool outside = cone ? NearestInCone(relative, allowed) : NearestInEulerLimits(relative, allowed);
    if (outside)
    {
        // Where the moved frame would turn to: frame 1 = frame 0 x allowed.
        const PxQuat wanted = moved == 1 ? q0 * allowed : q1 * allowed.getConjugate();
        const PxQuat turn = wanted * mine.q.getConjugate();
        if (AngleOf(turn) > m_ProjectionAngular)
        {
            // Turned about the frame's origin (where it is after the linear projection).
            const PxVec3 origin = pose.transform(frames[moved].p);
            const PxQuat q = turn * pose.q;
            const float size = q.magnitude();
            pose.q = PxQuat(q.x / size, q.y / size, q.z / size, q.w / size);
            pose.p = origin - pose.q.rotate(frames[moved].p);
            changed = true;
        }
    }
    if (changed)
        CoreOf(*actors[moved]).SetGlobalPose(pose);
}

// One row along the line between the two frames' origins, active while the distance is outside the
// band: a hard limit. With the spring enabled there is no row; the joint pushes the bodies itself
// before each step with the spring's force, once the distance is out by more than the tolerance.
class BulletDistanceJoint;

class DistanceRow : public btTypedConstraint
{
public:
    DistanceRow(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB, const BulletDistanceJoint& joint)
        : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b), m_FrameA(frameA), m_FrameB(frameB), m_Joint(joint)
    {
    }
    void SetFrames(const btTransform& frameA, const btTransform& frameB)
    {
        m_FrameA = frameA;
        m_FrameB = frameB;
    }
    // The two anchors in the world, and their distance.
    void Anchors(btVector3& pa, btVector3& pb) const
    {
        pa = m_rbA.getCenterOfMassTransform() * m_FrameA.getOrigin();
        pb = m_rbB.getCenterOfMassTransform() * m_FrameB.getOrigin();
    }
    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    bool Limit(float& distance, float& target) const;
    btTransform m_FrameA, m_FrameB;
    const BulletDistanceJoint& m_Joint;
};

class BulletDistanceJoint : public BulletJoint<PxDistanceJoint>
{
public:
    using BulletJoint::BulletJoint;
    PxU32 getConcreteType() const override { return PxJointConcreteType::eDISTANCE; }
    btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        return new DistanceRow(a, b, frameA, frameB, *this);
    }
    void UpdateFrames(const btTransform& frameA, const btTransform& frameB) override
    {
        static_cast<DistanceRow*>(constraint)->SetFrames(frameA, frameB);
    }
    void BeforeStep(float dt) override;
    PxVec3 OwnForce() const override { return m_SpringForce; }
    float getDistance() const override { return (WorldFrame(1).p - WorldFrame(0).p).magnitude(); }
    void setMinDistance(float d) override { BulletKitRecord("joint%u.setMinDistance(%g)", id, d); m_Min = d; }
    float getMinDistance() const override { return m_Min; }
    void setMaxDistance(float d) override { BulletKitRecord("joint%u.setMaxDistance(%g)", id, d); m_Max = d; }
    float getMaxDistance() const override { return m_Max; }
    void setTolerance(float t) override { BulletKitRecord("joint%u.setTolerance(%g)", id, t); m_Tolerance = t; }
    float getTolerance() const override { return m_Tolerance; }
    void setStiffness(float k) override { BulletKitRecord("joint%u.setStiffness(%g)", id, k); m_Stiffness = k; }
    float getStiffness() const override { return m_Stiffness; }
    void setDamping(float c) override { BulletKitRecord("joint%u.setDamping(%g)", id, c); m_Damping = c; }
    float getDamping() const override { return m_Damping; }
    void setDistanceJointFlags(PxDistanceJointFlags flags) override { BulletKitRecord("joint%u.setDistanceJointFlags(%u)", id, flags); m_Flags = flags; }
    PxDistanceJointFlags getDistanceJointFlags() const override { return m_Flags; }
    bool Spring() const { return (m_Flags & PxDistanceJointFlag::eSPRING_ENABLED) != 0; }
    // How far the distance is outside the band (0 inside), and the end it passed.
    bool Outside(float distance, float slack, float& end) const
    {
        if ((m_Flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && distance > m_Max + slack)
        {
            end = m_Max;
            return true;
        }
        if ((m_Flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && distance < m_Min - slack)
        {
            end = m_Min;
            return true;
        }
        return false;
    }

private:
    float m_Min = 0, m_Max = 0, m_Tolerance = 0.025f, m_Stiffness = 0, m_Damping = 0;
    PxDistanceJointFlags m_Flags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
    PxVec3 m_SpringForce;
};

bool DistanceRow::Limit(float& distance, float& end) const
{
    btVector3 pa, pb;
    Anchors(pa, pb);
    distance = (pb - pa).length();
    return !m_Joint.Spring() && m_Joint.Outside(distance, 0.0f, end);
}

void DistanceRow::getInfo1(btConstraintInfo1* info)
{
    float distance, end;
    info->m_numConstraintRows = Limit(distance, end) ? 1 : 0;
    info->nub = 6 - info->m_numConstraintRows;
}

void DistanceRow::getInfo2(btConstraintInfo2* info)
{
    float distance, end;
    if (!Limit(distance, end))
        return;
    btVector3 pa, pb;
    Anchors(pa, pb);
    const btVector3 n = distance > 1e-6f ? (pb - pa) / distance : btVector3(1, 0, 0);
    const btVector3 ra = pa - m_rbA.getCenterOfMassPosition(), rb = pb - m_rbB.getCenterOfMassPosition();
    // Rate of separation: n . (vB + wB x rB - vA - wA x rA).
    const btVector3 linearA = -n, angularA = -ra.cross(n), angularB = rb.cross(n);
    for (int k = 0; k < 3; ++k)
    {
        info->m_J1linearAxis[k] = linearA[k];
        info->m_J1angularAxis[k] = angularA[k];
        if (info->m_J2linearAxis != nullptr)
            info->m_J2linearAxis[k] = n[k];
        info->m_J2angularAxis[k] = angularB[k];
    }
    info->m_constraintError[0] = info->fps * info->erp * (end - distance);
    if (distance > end)
    {
        info->m_lowerLimit[0] = -SIMD_INFINITY;
        info->m_upperLimit[0] = 0;
    }
    else
    {
        info->m_lowerLimit[0] = 0;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }
}

void BulletDistanceJoint::BeforeStep(float dt)
{
    m_SpringForce = PxVec3();
    if (!Spring())
        return;
    const PxTransform a = WorldFrame(0), b = WorldFrame(1);
    const PxVec3 d = b.p - a.p;
    const float distance = d.magnitude();
    float end;
    if (!Outside(distance, m_Tolerance, end) || distance < 1e-6f)
        return;
    const PxVec3 n = d * (1.0f / distance);
    btRigidBody& bodyA = BodyOf(0);
    btRigidBody& bodyB = BodyOf(1);
    const btVector3 ra = ToBt(a.p) - bodyA.getCenterOfMassPosition(), rb = ToBt(b.p) - bodyB.getCenterOfMassPosition();
    const btVector3 va = bodyA.getVelocityInLocalPoint(ra), vb = bodyB.getVelocityInLocalPoint(rb);
    const float rate = ToPx(vb - va).dot(n);
    // The spring pulls A towards B while the distance is past the far end, pushes it away before the near one.
    const float magnitude = m_Stiffness * (distance - end) + m_Damping * rate;
    m_SpringForce = n * magnitude;
    const btVector3 impulse = ToBt(m_SpringForce) * dt;
    if (actors[0] != nullptr)
    {
        bodyA.activate(true);
        bodyA.applyImpulse(impulse, ra);
    }
    if (actors[1] != nullptr)
    {
        bodyB.activate(true);
        bodyB.applyImpulse(-impulse, rb);
    }
}

// The joints whose bodies this scene steps get their constraints before the step.
void SyncJoints(BulletScene& scene, float dt)
{
    for (int i = 0; i < gJoints.size(); ++i)
        gJoints[i]->Sync(scene, dt);
}

// After the step: each joint's force and torque at its frame, and the joints they broke.
void CollectJointForces(BulletScene& scene, btAlignedObjectArray<BulletJointBase*>& broken)
{
    for (int i = 0; i < gJoints.size(); ++i)
    {
        BulletJointBase& joint = *gJoints[i];
        if (joint.constraint == nullptr || joint.world != scene.World())
            continue;
        // The force on body A, its torque taken about the joint's anchor instead of A's centre.
        const btJointFeedback& f = joint.feedback;
        const btVector3 anchor = ToBt(joint.WorldFrame(0).p);
        const btVector3 centre = joint.BodyOf(0).getCenterOfMassPosition();
        const btVector3 torque = f.m_appliedTorqueBodyA - (anchor - centre).cross(f.m_appliedForceBodyA);
        joint.lastForce = ToPx(f.m_appliedForceBodyA);
        joint.lastTorque = ToPx(torque);
        if (joint.actors[0] == nullptr)
        {
            joint.lastForce = -ToPx(f.m_appliedForceBodyB);
            const btVector3 centreB = joint.BodyOf(1).getCenterOfMassPosition();
            joint.lastTorque = -ToPx(f.m_appliedTorqueBodyB - (ToBt(joint.WorldFrame(1).p) - centreB).cross(f.m_appliedForceBodyB));
        }
        joint.lastForce += joint.OwnForce();
        if (joint.lastForce.magnitude() > joint.breakForce || joint.lastTorque.magnitude() > joint.breakTorque)
        {
            joint.Break();
            broken.push_back(&joint);
        }
    }
}

// An actor leaving a scene takes its joints' constraints out of that world; a released actor
// leaves its joints broken. Only the actor's own joints are visited, in the order of the list of
// all joints (the order their constraints leave their world in, as it always was).
void DetachJoints(const PxRigidActor& actor, bool released)
{
    ActorCore& core = CoreOf(const_cast<PxRigidActor&>(actor));
    if (core.joints.size() == 0)
        return;
    btAlignedObjectArray<BulletJointBase*> mine;
    mine.copyFromArray(core.joints);
    mine.quickSort([](const BulletJointBase* a, const BulletJointBase* b) { return a->globalSlot < b->globalSlot; });
    for (int i = 0; i < mine.size(); ++i)
    {
        BulletJointBase& joint = *mine[i];
        joint.RemoveConstraint();
        joint.rebuild = true;
        if (!released)
            continue;
        for (int k = 0; k < 2; ++k)
            if (joint.actors[k] == &actor)
                joint.ForgetActor(k);
        joint.flags |= PxConstraintFlag::eBROKEN;
    }
    if (released)
        core.joints.clear();
}
}  // namespace bulletkit

using namespace bulletkit;


namespace
{
template<class Joint>
Joint* CreateJoint(const char* kind, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
{
    if (gPhysics == nullptr)
        return nullptr;
    const unsigned id = gPhysics->NextId();
    BulletKitRecord("PxJointCreate(joint%u, %s)", id, kind);
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1 || !frame0.isFinite() || !frame1.isFinite())
    {
        gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "a joint needs two different actors (one may be the world) and finite frames",
                            __LINE__);
        return nullptr;
    }
    return KitNew<Joint>(actor0, frame0, actor1, frame1, id);
}
}  // namespace

PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<BulletFixedJoint>("fixed", actor0, frame0, actor1, frame1);
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                                       const PxTransform& frame1)
{
    return CreateJoint<BulletRevoluteJoint>("revolute", actor0, frame0, actor1, frame1);
}

PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<BulletD6Joint>("d6", actor0, frame0, actor1, frame1);
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                                       const PxTransform& frame1)
{
    return CreateJoint<BulletDistanceJoint>("distance", actor0, frame0, actor1, frame1);
}
