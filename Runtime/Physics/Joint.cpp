/*
 * Keeps a PhysX joint in step with a component's settings and its game object. Loading on an
 * active object calls Create, where a subclass makes its kit joint and ends with FinalizeCreate,
 * which pushes the shared settings, matches the actors and places the local frames. Deactivation
 * and main-thread cleanup both end in Cleanup. Setters store first and touch the kit only when the
 * joint is live, so earlier values are picked up by the next Create. m_FramesDirty carries the
 * need for new frames from one build to the next.
 */
#include "Physics/Joint.h"

#include "Foundation/Log/Log.h"
#include "Math/Matrix3x3.h"
#include "Math/Rotations.h"
#include "Math/VectorUtility.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsModule.h"
#include "Physics/PrimitiveColliderSupport.h"
#include "Physics/Rigidbody.h"

#include <cfloat>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Joint, "Joint", true, false)
IMPLEMENT_OBJECT_CLASS(FixedJoint, "FixedJoint", false, true)
IMPLEMENT_OBJECT_CLASS(SpringJoint, "SpringJoint", false, true)

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// An infinite threshold reaches the kit as the largest float.
float KitThreshold(float value) { return value == kInfinity ? FLT_MAX : value; }

// The rotation whose columns are x, y and x × y, normalised.
PxQuat FrameRotation(const Vector3f& x, const Vector3f& y)
{
    // Column 0 is where the rotation sends the x axis, so the joint's own x axis ends up along x.
    // The inputs should be perpendicular unit vectors, as ComputeWorldFrame makes them, or the
    // matrix is no pure rotation.
    Matrix3x3f m;
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, Cross(x, y));
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return ToKit(Normalize(q));
}
}  // namespace

Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Joint(nullptr), m_Anchor(0, 0, 0), m_ConnectedAnchor(0, 0, 0), m_Axis(1, 0, 0), m_BreakForceMagnitude(0.0f),
      m_BreakForce(kInfinity), m_BreakTorque(kInfinity), m_EnableCollision(false), m_EnablePreprocessing(true),
      m_AutoConfigureConnectedAnchor(true), m_FramesDirty(true)
{
}

Joint::~Joint() {}

Rigidbody* Joint::OwnBody() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<Rigidbody*>(go->QueryComponentExactTypeImplementation(kClassIDRigidbody)) : nullptr;
}

Rigidbody* Joint::ConnectedBody() const { return m_ConnectedBody; }

PxRigidActor* Joint::ActorOf(Rigidbody* body) { return body != nullptr ? body->GetActor() : nullptr; }

PxRigidActor* Joint::EnsureOwnActor() const
{
    // The kit joins an actor to an actor or to the world, never the world to itself.
    Rigidbody* own = OwnBody();
    if (own == nullptr)
        return nullptr;
    // The joint may be built before its body has an actor, so the actor is made on demand.
    if (own->GetActor() == nullptr)
        own->Create(true);
    return own->GetActor();
}

PxRigidActor* Joint::ActiveConnectedActor() const
{
    Rigidbody* connected = ConnectedBody();
    // An inactive connected body counts the same as none.
    if (connected == nullptr || connected->GetGameObjectPtr() == nullptr || !connected->GetGameObject().IsActive())
        return nullptr;
    return connected->GetActor();
}

// --- object life ---
void Joint::Reset()
{
    Super::Reset();
    AABB bounds;
    GameObject* go = GetGameObjectPtr();
    // The anchor starts at the top of the object's local bounds: a centre y of 0.2 and an extent
    // of 1 give (0, 1.2, 0).
    if (go != nullptr && CalculateLocalAABB(*go, bounds))
        m_Anchor = Vector3f(0, bounds.GetCenter().y + bounds.GetExtent().y, 0);
    else
        m_Anchor = Vector3f(0, 0, 0);
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* own = OwnBody();
    // A stored link from a body to itself is dropped, which leaves the joint tied to the world.
    // SetConnectedBody refuses the same link at run time.
    if (own != nullptr && ConnectedBody() == own)
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
    else
        Cleanup();
}

void Joint::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

void Joint::Deactivate(DeactivateOperation operation)
{
    Cleanup();
    Super::Deactivate(operation);
}

void Joint::Cleanup()
{
    if (m_Joint != nullptr)
    {
        // A shut-down kit has released its joints with itself.
        if (IsPhysicsKitUp())
            m_Joint->release();
        m_Joint = nullptr;
        // The next kit joint starts with empty frames, so both have to be worked out again.
        m_FramesDirty = true;
        if (IsPhysicsKitUp())
        {
            // A sleeping body would not react to the loss of the joint and could stay hanging
            // where it was held.
            if (Rigidbody* connected = ConnectedBody())
                connected->WakeUp();
            if (Rigidbody* own = OwnBody())
                own->WakeUp();
        }
    }
    m_BreakForceMagnitude = 0.0f;
}

void Joint::ReleaseKitJoint()
{
    if (m_Joint != nullptr && IsPhysicsKitUp())
        m_Joint->release();
    m_Joint = nullptr;
}

// --- settings ---
void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    RefreshLocalFrames(1);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    RefreshLocalFrames(2);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    // While auto-configuration is on, refreshing a live joint replaces this value with the
    // computed one.
    m_ConnectedAnchor = anchor;
    RefreshLocalFrames(2);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    // On a live joint, switching this on overwrites m_ConnectedAnchor at once; switching it off
    // keeps the last value.
    m_AutoConfigureConnectedAnchor = value;
    RefreshLocalFrames(3);
}

// A mask of 1 asks for the rotations, 2 for the positions and 3 for both. Without a live joint
// there is nothing to update, and a new one gets its frames in FinalizeCreate.
void Joint::RefreshLocalFrames(int mask)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && IsLive())
        UpdateLocalFrames(mask);
}

void Joint::SetConnectedBody(int instanceID)
{
    // Comparing ids skips the lookup and the self-link test when the same body is set again.
    if (instanceID != m_ConnectedBody.GetInstanceID())
    {
        Rigidbody* own = OwnBody();
        Rigidbody* wanted = PPtr<Rigidbody>::FromInstanceID(instanceID);
        if (own == wanted)
            ErrorString("It is illegal for a joint to connect a rigid body to itself.");
        else
            m_ConnectedBody = PPtr<Rigidbody>::FromInstanceID(instanceID);
    }
    // Runs even when the id is unchanged or was refused, so on an active object each call
    // refreshes the kit joint.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
}

// The kit takes both thresholds in one call, so a change to either sends the pair. Callers make
// sure that m_Joint exists.
void Joint::ApplyBreakForce() { m_Joint->setBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque)); }

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (IsLive())
        ApplyBreakForce();
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (IsLive())
        ApplyBreakForce();
}

void Joint::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    if (IsLive())
        m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, enable);
}

void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (!IsLive())
        return;
    // The kit's flag switches preprocessing off, hence the inverted value. The response threshold
    // is raised above zero only while preprocessing is off.
    m_Joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !enable);
    m_Joint->getConstraint()->setMinResponseThreshold(enable ? 0.0f : 1e-8f);
}

// Call this only while a kit joint exists, since m_Joint is used without a test.
void Joint::GetCurrentForces(Vector3f& force, Vector3f& torque) const
{
    PxVec3 linear, angular;
    m_Joint->getConstraint()->getForce(linear, angular);
    force = FromKit(linear);
    torque = FromKit(angular);
}

// --- frames ---
void Joint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& secondary)
{
    Transform& transform = *GetGameObject().QueryComponentTransform();
    // An axis shorter than about 0.003 has no usable direction, so x stands in for it.
    Vector3f x = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    anchor = transform.TransformPoint(m_Anchor);
    // The second direction is perpendicular to both the axis and the line to the anchor: anchor
    // (0, 1, 0) with axis x gives (0, 0, 1). An anchor at the origin or along the axis gives a
    // zero vector, and the choice is then left to OrthoNormalize.
    Vector3f y = Cross(-m_Anchor, x);
    OrthoNormalize(&x, &y);
    axis = transform.TransformDirection(x);
    secondary = transform.TransformDirection(y);
}

void Joint::UpdateLocalFrames(int mask)
{
    Vector3f anchor, axis, secondary;
    ComputeWorldFrame(anchor, axis, secondary);
    Transform& own = *GetGameObject().QueryComponentTransform();
    Rigidbody* connected = ConnectedBody();
    Transform* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr ? connected->GetGameObject().QueryComponentTransform()
                                                                                        : nullptr;
    // Puts the connected anchor at the point where the own anchor is now, so the joint starts with
    // no gap to close. Without a connected body the value is a world position.
    if (m_AutoConfigureConnectedAnchor)
    {
        const Vector3f p = own.TransformPoint(m_Anchor);
        m_ConnectedAnchor = other != nullptr ? other->InverseTransformPoint(p) : p;
    }
    const Vector3f connectedWorld = other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;

    // The own frame goes to the own body's slot, the connected one to the other.
    const PxU32 ownSlot = (PxU32)m_OwnFrameSlot, otherSlot = 1 - ownSlot;
    // Reading the pose first keeps the half that the mask does not ask for.
    PxTransform pose0 = m_Joint->getLocalPose(ownSlot);
    // A PxTransform has no scale, so the offset is turned into the body's directions but keeps its
    // world length: anchor (0, 1, 0) on an object scaled by 2 gives an offset of 2.
    if (mask & 2)
        pose0.p = ToKit(own.InverseTransformDirection(anchor - own.GetPosition()));
    if (mask & 1)
        pose0.q = FrameRotation(own.InverseTransformDirection(axis), own.InverseTransformDirection(secondary));
    m_Joint->setLocalPose(ownSlot, pose0);

    PxTransform pose1 = m_Joint->getLocalPose(otherSlot);
    if (other != nullptr)
    {
        if (mask & 2)
            pose1.p = ToKit(other->InverseTransformDirection(connectedWorld - other->GetPosition()));
        if (mask & 1)
            pose1.q = FrameRotation(other->InverseTransformDirection(axis), other->InverseTransformDirection(secondary));
    }
    else
    {
        // With no actor on this side, the local frame is the world frame, and world values go in
        // unconverted.
        pose1.p = ToKit(connectedWorld);
        pose1.q = FrameRotation(axis, secondary);
    }
    m_Joint->setLocalPose(otherSlot, pose1);
}

// Shared last step of Create. swapBodies puts the own body in actor slot 1 instead of 0;
// UpdateLocalFrames takes its slot from m_OwnFrameSlot, so the two must agree.
void Joint::FinalizeCreate(bool swapBodies)
{
    if (!IsLive())
        return;
    ApplyBreakForce();
    m_Joint->userData = this;
    // Calling the setter with the stored value sends both the flag and the matching threshold to
    // the new joint.
    SetEnablePreprocessing(m_EnablePreprocessing);
    m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    m_Joint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, IsVisualDebuggerConnected());

    Rigidbody* own = OwnBody();
    if (own == nullptr)
        return;
    if (own->GetActor() == nullptr)
        own->Create(true);
    // The frames are computed from the transforms, so the actor has to be brought to its transform
    // before they are used.
    own->SyncPoseFromTransform();

    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    const int ownSlot = swapBodies ? 1 : 0;
    bool changed = false;
    PxRigidActor* ownActor = own->GetActor();
    if (actors[ownSlot] != ownActor)
    {
        actors[ownSlot] = ownActor;
        changed = true;
    }
    // Stays null without an active connected body, and the kit takes a null actor as the world.
    PxRigidActor* connectedActor = nullptr;
    Rigidbody* connected = ConnectedBody();
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->GetGameObject().IsActive())
    {
        if (connected->GetActor() == nullptr)
            connected->Create(true);
        connected->SyncPoseFromTransform();
        connectedActor = connected->GetActor();
    }
    // Local poses are relative to their actors, so a change on either side calls for new frames on
    // both.
    if (actors[1 - ownSlot] != connectedActor || changed)
    {
        actors[1 - ownSlot] = connectedActor;
        m_Joint->setActors(actors[0], actors[1]);
        UpdateLocalFrames(3);
    }
    // A joint created with the right actors passes the test above unchanged; this flag is what
    // gets it its first frames.
    if (m_FramesDirty)
    {
        UpdateLocalFrames(3);
        m_FramesDirty = false;
    }
}

// --- FixedJoint ---
FixedJoint::FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

FixedJoint::~FixedJoint() {}

void FixedJoint::Reset()
{
    Super::Reset();
    // Has to follow Super::Reset, which puts the anchor at the top of the bounds.
    m_Anchor = Vector3f(0, 0, 0);
}

void FixedJoint::Create()
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    if (m_Joint != nullptr && !IsLive())
        ReleaseKitJoint();
    // A live joint is reused, and FinalizeCreate swaps its actors if the bodies have changed.
    if (m_Joint == nullptr)
        m_Joint = PxFixedJointCreate(*physics, EnsureOwnActor(), PxTransform(), ActorOf(ConnectedBody()), PxTransform());
    FinalizeCreate(false);
}

// --- SpringJoint ---
namespace
{
// Just below the largest float, so an infinite setting is stored as a finite number.
const float kSettingMax = 3.40282326e38f;
float ClampSetting(float v, float lo) { return v < lo ? lo : v > kSettingMax ? kSettingMax : v; }
}  // namespace

SpringJoint::SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_MinDistance(0.0f), m_MaxDistance(0.0f), m_Spring(10.0f), m_Damper(0.2f), m_Tolerance(0.025f)
{
}

SpringJoint::~SpringJoint() {}

void SpringJoint::Reset()
{
    Super::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

// Loaded values have not passed through the setters, so the same bounds are applied here. The
// tolerance has a small positive floor in place of 0.
void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring = ClampSetting(m_Spring, 0.0f);
    m_Damper = ClampSetting(m_Damper, 0.0f);
    m_MinDistance = ClampSetting(m_MinDistance, 0.0f);
    m_MaxDistance = ClampSetting(m_MaxDistance, 0.0f);
    m_Tolerance = ClampSetting(m_Tolerance, 1e-20f);
}

void SpringJoint::ApplyDistances()
{
    // The kit always gets the smaller end as its minimum, whatever order the two were set in.
    const float lo = m_MinDistance < m_MaxDistance ? m_MinDistance : m_MaxDistance;
    // The fields keep their own values: 5 and 2 reach the kit as 2 and 5, and a later maximum of 8
    // gives 5 and 8.
    const float hi = m_MinDistance < m_MaxDistance ? m_MaxDistance : m_MinDistance;
    Distance()->setMinDistance(lo);
    Distance()->setMaxDistance(hi);
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = ClampSetting(spring, 0.0f);
    if (IsLive())
        Distance()->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampSetting(damper, 0.0f);
    if (IsLive())
        Distance()->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = ClampSetting(distance, 0.0f);
    if (IsLive())
        ApplyDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampSetting(distance, 0.0f);
    if (IsLive())
        ApplyDistances();
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = ClampSetting(tolerance, 1e-20f);
    if (IsLive())
        Distance()->setTolerance(m_Tolerance);
}

void SpringJoint::Create()
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    if (m_Joint != nullptr && !IsLive())
        ReleaseKitJoint();
    if (m_Joint == nullptr)
        m_Joint = PxDistanceJointCreate(*physics, EnsureOwnActor(), PxTransform(), ActorOf(ConnectedBody()), PxTransform());
    // The calls below use the joint directly, so a failed creation has to stop here, before
    // FinalizeCreate.
    if (m_Joint == nullptr)
        return;
    Distance()->setStiffness(m_Spring);
    Distance()->setDamping(m_Damper);
    Distance()->setTolerance(m_Tolerance);
    ApplyDistances();
    // The kit ignores the distances and the spring values until these flags are set. Adding them
    // to the current flags leaves the others as they were.
    Distance()->setDistanceJointFlags(Distance()->getDistanceJointFlags() | PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                      PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED);
    FinalizeCreate(false);
}
