/*
 * Keeps a rigid body component and its Box2D body in step. The serialized fields hold the wanted
 * settings; setters clamp and store them, then pass them on if a body exists, so most can be
 * called without one. AwakeFromLoad creates the body for an active object, and Deactivate tears it
 * down after its colliders and joints have been moved or released. Changes that make Box2D
 * recompute mass are followed by ResetMassData, which puts the component's own mass rules back.
 * Position freezes are wheel joints to the ground body, owned here and rebuilt by
 * UpdateConstraints.
 */
#include "Physics2D/Rigidbody2D.h"

#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/Box2D/SensorPairs2D.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/Joint2D.h"
#include "Physics2D/PhysicsManager2D.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Rigidbody2D, "Rigidbody2D", false, true)

namespace
{
// Shared upper bound for mass, drag, inertia, gravity scale and position components.
const float kMaxValue = 1000000.0f;
const int kAwakeCreatedFromCode2D = 4;

// NaN becomes the lower bound.
float ClampBodyValue(float value, float low, float high) { return !(value >= low) ? low : value > high ? high : value; }

// A wheel joint blocks motion across its axis and leaves motion along it and rotation free, so the
// axis given is the direction that stays free. The anchor is the centre of mass at the time of the
// call, which fixes the coordinate being held.
b2Joint* CreatePositionFreezeJoint(b2Body* body, const b2Vec2& axis)
{
    b2World* world = GetPhysics2DWorld();
    b2Body* ground = GetPhysics2DGroundBody();
    if (world == nullptr || ground == nullptr)
        return nullptr;
    b2WheelJointDef def;
    def.Initialize(ground, body, body->GetWorldCenter(), axis);
    // Joined bodies do not collide by default. Colliders without a rigid body sit on the ground
    // body, and a frozen body must still hit them.
    def.collideConnected = true;
    def.enableMotor = false;
    def.maxMotorTorque = 0.0f;
    def.motorSpeed = 0.0f;
    // No spring: stiffness 0, the damping ratio's share of it 0 as well.
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    return world->CreateJoint(&def);
}
}  // namespace

Rigidbody2D::Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_Mass(1.0f), m_LinearDrag(0.0f), m_AngularDrag(0.05f), m_GravityScale(1.0f), m_IsKinematic(false),
      m_UseAutoMass(false), m_Constraints(0), m_Interpolate(0), m_SleepingMode(1), m_CollisionDetection(0), m_HasCustomCenterOfMass(false),
      m_HasCustomInertia(false), m_CustomCenterOfMass(0.0f, 0.0f), m_CustomInertia(1.0f), m_Body(nullptr), m_FreezeXJoint(nullptr),
      m_FreezeYJoint(nullptr), m_DepthNode(this), m_Interpolation(this)
{
}

Rigidbody2D::~Rigidbody2D()
{
    m_DepthNode.RemoveFromList();
    m_Interpolation.node.RemoveFromList();
}

void Rigidbody2D::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDRigidbody2D, kTransformChanged, &Rigidbody2D::OnTransformChanged, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kClassIDRigidbody2D, kLayerChanged, &Rigidbody2D::OnLayerChanged, kMessageParameterNone);
    GameObject::RegisterMessageHandler(kClassIDRigidbody2D, kAnimatorMoveBuiltin, &Rigidbody2D::OnAnimatorMove, kMessageParameterRootMotion);
}

void Rigidbody2D::OnTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->TransformChanged(data.intValue);
}

void Rigidbody2D::OnLayerChanged(void* receiver, int, MessageData&)
{
    Rigidbody2D* body = static_cast<Rigidbody2D*>(receiver);
    // A sleeping body is woken so that the layer change is acted on in the next step.
    if (body->m_Body != nullptr)
        body->m_Body->SetAwake(true);
}

void Rigidbody2D::OnAnimatorMove(void* receiver, int, MessageData& data) { static_cast<Rigidbody2D*>(receiver)->AnimatorMove(data.pointer); }

void Rigidbody2D::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_IsKinematic = false;
    m_UseAutoMass = false;
    m_Constraints = 0;
    m_Interpolate = 0;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The lower bound keeps the mass above zero; a NaN mass becomes 0.0001 as well.
    m_Mass = ClampBodyValue(m_Mass, 0.0001f, kMaxValue);
    m_LinearDrag = ClampBodyValue(m_LinearDrag, 0.0f, kMaxValue);
    m_AngularDrag = ClampBodyValue(m_AngularDrag, 0.0f, kMaxValue);
    // NaN is handled first, because the clamp would turn it into the lower bound, a gravity scale
    // of minus one million.
    m_GravityScale = std::isnan(m_GravityScale) ? 1.0f : ClampBodyValue(m_GravityScale, -kMaxValue, kMaxValue);
    if (m_Interpolate > 2)
        m_Interpolate = 0;
    if (m_SleepingMode > 2)
        m_SleepingMode = 1;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The body comes first, since the steps below act on it. CreateBody reads the same fields, so
    // a new body starts with the current settings.
    if (IsActive() && m_Body == nullptr)
        CreateBody();
    // Mode bits: 1 loaded from a file, 2 on the loading thread, 4 instantiated or created from code
    // (AddComponent, Instantiate), 8 activated.
    const int bits = (int)mode;
    const bool loaded = (bits & kDidLoadFromDisk) != 0;
    const bool instantiated = (bits & kAwakeCreatedFromCode2D) != 0;
    // Any other mode, such as a plain 0 or activation alone (8), pushes the fields through the
    // setters again, because they may have changed without one being called.
    if (!loaded && !instantiated && m_Body != nullptr)
    {
        // SetMass only logs a warning and returns under auto mass, so that case recomputes
        // directly.
        if (m_UseAutoMass)
            ResetMassData(*m_Body);
        else
            SetMass(m_Mass);
        m_LinearDrag = ClampBodyValue(m_LinearDrag, 0.0f, kMaxValue);
        m_AngularDrag = ClampBodyValue(m_AngularDrag, 0.0f, kMaxValue);
        ApplyDamping();
        SetGravityScale(m_GravityScale);
        SetIsKinematic(m_IsKinematic);
        SetInterpolation(m_Interpolate);
        m_Body->SetBullet(m_CollisionDetection == 1);
        m_Body->SetSleepingAllowed(m_SleepingMode != kNeverSleep);
        if (m_SleepingMode == kNeverSleep)
            m_Body->SetAwake(true);
    }
    // Colliders below this object may have been attached elsewhere before this body existed, so
    // they look for their body again.
    if (instantiated)
        ReattachChildColliders();
    if (bits == 0 || instantiated || (bits & 16))
        RefilterAndWake();
}

void Rigidbody2D::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // 0 deactivation, 1 this component is destroyed, 2 its game object is destroyed.
    DestroyBody((int)operation);
}

void Rigidbody2D::ApplyDamping()
{
    if (m_Body == nullptr)
        return;
    // While a move is pending the body keeps the damping it has now; the new drag waits in the
    // field. Position and rotation are handled separately, so a pending move holds back only its
    // own damping.
    if (!m_Interpolation.movePositionPending)
        m_Body->SetLinearDamping(m_LinearDrag);
    if (!m_Interpolation.moveRotationPending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::CreateBody()
{
    b2World* world = GetPhysics2DWorld();
    if (m_Body != nullptr || world == nullptr)
        return;
    b2BodyDef def;
    def.type = m_IsKinematic ? b2_kinematicBody : b2_dynamicBody;
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.allowSleep = m_SleepingMode != kNeverSleep;
    def.awake = m_SleepingMode != kStartAsleep;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.bullet = m_CollisionDetection == 1;
    def.enabled = true;
    // The way back from a Box2D body to its component.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.gravityScale = m_GravityScale;
    if (IsActive())
    {
        Transform& transform = *GetGameObject().QueryComponentTransform();
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        // Box2D asserts a finite pose: a transform moved to infinity or NaN puts the body at the origin.
        const float angle = QuaternionToZAngle(rotation);
        // Finite positions beyond the range are clamped: x = 5000000 becomes 1000000.
        if (std::isfinite(position.x) && std::isfinite(position.y))
            def.position.Set(ClampBodyValue(position.x, -kMaxValue, kMaxValue), ClampBodyValue(position.y, -kMaxValue, kMaxValue));
        def.angle = std::isfinite(angle) ? angle : 0.0f;
        // Must be set before SetInterpolation below, which copies the written pose into both the
        // previous and the current one.
        m_Interpolation.writtenPosition = position;
        m_Interpolation.writtenRotation = rotation;
    }
    m_Body = world->CreateBody(&def);
    ResetMassData(*m_Body);
    SetInterpolation(m_Interpolate);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AddRigidbody(*this);
}

// The order matters: colliders leave first, then contacts, freeze joints and joint components are
// released, and only then is the Box2D body destroyed, because those steps still read it. Without
// a body the call does nothing.
void Rigidbody2D::DestroyBody(int operation)
{
    if (m_Body == nullptr)
        return;
    if (m_Body->GetFixtureList() != nullptr)
    {
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        GetAttachedColliders(colliders);
        const bool active = IsActive();
        for (Collider2D* collider : colliders)
        {
            // While the component is still active, its colliders are rebuilt with this body
            // excluded, so they can attach to another one; otherwise their shapes are just
            // destroyed.
            if (active)
                collider->RecreateShapes(false, this);
            else
                collider->DestroyShapes(false);
        }
    }
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager != nullptr)
        manager->RemoveRigidbodyContacts(this);
    // Removes the freeze joints without making new ones. Box2D destroys a body's joints along with
    // it, so pointers kept beyond that would dangle.
    UpdateConstraints(true);
    // The joint components on the body lose their Box2D joints (collected first: each one unlinks).
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    // Joints without user data, such as the freeze joints, have no component and are passed over.
    for (b2JointEdge* edge = m_Body->GetJointList(); edge != nullptr; edge = edge->next)
        if (Joint2D* joint = reinterpret_cast<Joint2D*>(edge->joint->GetUserData().pointer))
            joints.push_back(joint);
    for (Joint2D* joint : joints)
        joint->DestroyJoint(operation == 1 || operation == 2);
    if (b2World* world = GetPhysics2DWorld())
    {
        // Fixtures still on the body (colliders that could not move) go with it: their pairs end.
        for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            if (SensorPairs2D* sensors = GetSensorPairs2D())
                sensors->DestroyFixture(fixture, *GetContactPairTable2D());
        // Also frees the fixtures and joints still attached, which is why the sensor pairs had to
        // be ended just above.
        world->DestroyBody(m_Body);
    }
    m_Body = nullptr;
    if (manager != nullptr)
        manager->RemoveRigidbody(*this);
}

void Rigidbody2D::UpdateConstraints(bool destroying)
{
    if (m_Body == nullptr)
        return;
    const bool fixed = (m_Constraints & kFreezeRotation) != 0;
    // Changed only when it differs, because SetFixedRotation also clears the angular velocity and
    // recomputes the mass.
    if (m_Body->IsFixedRotation() != fixed)
    {
        m_Body->SetFixedRotation(fixed);
        // Box2D recomputed the mass from the (massless) fixtures: the engine's rule again.
        ResetMassData(*m_Body);
    }
    b2World* world = GetPhysics2DWorld();
    if (world != nullptr)
    {
        // Existing freeze joints are removed even if their flag is still set; the new ones then
        // hold the body where it is now.
        if (m_FreezeXJoint != nullptr)
            world->DestroyJoint(m_FreezeXJoint);
        if (m_FreezeYJoint != nullptr)
            world->DestroyJoint(m_FreezeYJoint);
    }
    m_FreezeXJoint = m_FreezeYJoint = nullptr;
    // Joints cannot push a kinematic body, so position freezes are made for dynamic ones only.
    if (destroying || m_Body->GetType() != b2_dynamicBody)
        return;
    // Freezing x leaves the y axis free, and the reverse below. With both flags the two joints
    // together pin the centre of mass while rotation stays free.
    if (m_Constraints & kFreezePositionX)
        m_FreezeXJoint = CreatePositionFreezeJoint(m_Body, b2Vec2(0.0f, 1.0f));
    if (m_Constraints & kFreezePositionY)
        m_FreezeYJoint = CreatePositionFreezeJoint(m_Body, b2Vec2(1.0f, 0.0f));
}

// Appends to out and returns only the number added. A collider with several fixtures is listed
// once: fixtures of A, B and A give 2. The sort is by address, so the order means nothing and can
// differ between runs.
int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& out) const
{
    if (m_Body == nullptr)
        return 0;
    const size_t start = out.size();
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (Collider2D* collider = GetFixtureCollider(fixture))
            out.push_back(collider);
    std::sort(out.begin() + start, out.end());
    out.erase(std::unique(out.begin() + start, out.end()), out.end());
    return (int)(out.size() - start);
}

bool Rigidbody2D::IsTouching(Collider2D* collider) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (collider == nullptr || GetAttachedColliders(colliders) == 0)
        return false;
    for (Collider2D* attached : colliders)
        if (attached->IsTouching(collider))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingLayers(uint32_t layerMask) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* attached : colliders)
        if (attached->IsTouchingLayers(layerMask))
            return true;
    return false;
}

bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* attached : colliders)
        if (attached->OverlapPoint(point))
            return true;
    return false;
}

void Rigidbody2D::RefilterAndWake()
{
    if (m_Body == nullptr)
        return;
    // Collected up front so that the fixture list is not being walked while colliders are changed.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (GetAttachedColliders(colliders) == 0)
        return;
    for (Collider2D* collider : colliders)
        if (collider->GetEnabled() && collider->GetShapeCount() > 0 && !collider->GetUsedByEffector())
            collider->Refilter();
    m_Body->SetAwake(true);
}

void Rigidbody2D::ReattachChildColliders()
{
    if (!IsActive())
        return;
    dynamic_array<Qorva::Component*> colliders(kMemTempAlloc);
    GetGameObject().CollectComponentsInChildren(false, kClassIDCollider2D, colliders);
    for (Qorva::Component* component : colliders)
    {
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetEnabled())
            collider->RecreateShapes(false, nullptr);
    }
}

void Rigidbody2D::ResetBodyPose()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    // Joints were set up for the old pose and would pull the body back, so they are rebuilt once
    // the move is done.
    RecreateJoints();
}

void Rigidbody2D::SetUseAutoMass(bool value)
{
    m_UseAutoMass = value;
    if (m_Body != nullptr)
        ResetMassData(*m_Body);
}

void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        DebugStringToFile("Mass cannot be set on the rigid-body when it is using auto-mass.", 0, "", __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // A mass of 0 or NaN is stored as 0.0001.
    m_Mass = ClampBodyValue(mass, 0.0001f, kMaxValue);
    if (m_Body != nullptr)
        ResetMassData(*m_Body);
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 c = m_Body->GetLocalCenter();
    return Vector2f(c.x, c.y);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& centre)
{
    if (m_Body == nullptr || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return;
    // Kept within the range of body positions.
    m_CustomCenterOfMass = Vector2f(ClampBodyValue(centre.x, -kMaxValue, kMaxValue), ClampBodyValue(centre.y, -kMaxValue, kMaxValue));
    // The flag and value are stored first, because ResetMassData works from the component's
    // fields.
    m_HasCustomCenterOfMass = true;
    ResetMassData(*m_Body);
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 c = m_Body->GetWorldCenter();
    return Vector2f(c.x, c.y);
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // Box2D gives the inertia about the body's origin, so mass times the squared distance of the
    // centre is taken off to get it about the centre of mass. With mass 2, centre (3,0) and 20
    // about the origin, the result is 20 - 18 = 2.
    return m_HasCustomInertia ? m_CustomInertia : m_Body->GetInertia() - m_Body->GetMass() * b2Dot(m_Body->GetLocalCenter(), m_Body->GetLocalCenter());
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    m_CustomInertia = ClampBodyValue(inertia, 0.0001f, kMaxValue);
    m_HasCustomInertia = true;
    ResetMassData(*m_Body);
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampBodyValue(drag, 0.0f, kMaxValue);
    ApplyDamping();
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampBodyValue(drag, 0.0f, kMaxValue);
    ApplyDamping();
}

void Rigidbody2D::SetGravityScale(float scale)
{
    if (std::isnan(scale))
        return;
    m_GravityScale = ClampBodyValue(scale, -kMaxValue, kMaxValue);
    // Tiny differences are ignored so that setting the same value again does not wake the body. A
    // scale of 0 does not wake it either, as it adds no force to a resting body.
    if (m_Body != nullptr && std::fabs(m_Body->GetGravityScale() - m_GravityScale) > 1e-6f)
    {
        m_Body->SetGravityScale(m_GravityScale);
        if (m_GravityScale != 0.0f)
            m_Body->SetAwake(true);
    }
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body == nullptr)
        return;
    // The list is taken before the loop because RecreateShapes replaces the very fixtures it is
    // read from. m_IsKinematic is already updated by then, so the rebuild sees the new setting.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(true, nullptr);
    m_Body->SetType(kinematic ? b2_kinematicBody : b2_dynamicBody);
    // SetType makes Box2D recompute the mass from the fixtures, so the component's own values are
    // put back.
    ResetMassData(*m_Body);
    if (kinematic)
    {
        // During a pending move the body's live velocity is left alone and the saved one is zeroed
        // in its place. Without a move the body itself is stopped, since a kinematic body would
        // keep drifting at its last velocity.
        if (m_Interpolation.movePositionPending || m_Interpolation.moveRotationPending)
        {
            m_Interpolation.savedVelocity = Vector2f(0.0f, 0.0f);
            m_Interpolation.savedAngularVelocity = 0.0f;
        }
        else
        {
            m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            if (!m_Body->IsFixedRotation())
                m_Body->SetAngularVelocity(0.0f);
        }
    }
}

void Rigidbody2D::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    // Drops the pose history and sets previous and current to the last written pose, so a change
    // of mode does not blend from an old position.
    m_Interpolation.hasPose = false;
    m_Interpolation.currentPosition = m_Interpolation.previousPosition = m_Interpolation.writtenPosition;
    m_Interpolation.currentRotation = m_Interpolation.previousRotation = m_Interpolation.writtenRotation;
}

void Rigidbody2D::SetSleepMode(uint8_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    // kStartAsleep matters only when the body is created; here it simply allows sleeping and does
    // not put a running body to sleep.
    m_Body->SetSleepingAllowed(mode != kNeverSleep);
    if (mode == kNeverSleep)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetCollisionDetectionMode(uint8_t mode)
{
    m_CollisionDetection = mode;
    if (m_Body != nullptr)
        m_Body->SetBullet(mode == 1);
}

void Rigidbody2D::SetConstraints(int constraints)
{
    // Returning early keeps the freeze joints, and with them the coordinates they hold; a rebuild
    // would anchor them at the body's current place.
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    if (m_Body != nullptr)
        UpdateConstraints(false);
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}


void Rigidbody2D::SetSleepState(bool sleep)
{
    if (m_Body != nullptr)
        m_Body->SetAwake(!sleep);
}


void Rigidbody2D::SetSimulated(bool simulated)
{
    if (m_Body != nullptr)
        m_Body->SetEnabled(simulated);
}

// Looks on the object itself, then up the parents, so the nearest active body wins. skip lets the
// search pass over a body as if it were not there, for example one about to be destroyed.
Rigidbody2D* FindAttachedRigidbody2D(GameObject& go, Rigidbody2D* skip)
{
    Rigidbody2D* own = static_cast<Rigidbody2D*>(go.QueryComponentExactTypeImplementation(kClassIDRigidbody2D));
    if (own != nullptr && own != skip && go.IsActive())
        return own;
    Transform* transform = go.QueryComponentTransform();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
    {
        GameObject& ancestor = parent->GetGameObject();
        Rigidbody2D* body = static_cast<Rigidbody2D*>(ancestor.QueryComponentExactTypeImplementation(kClassIDRigidbody2D));
        if (body != nullptr && body != skip && ancestor.IsActive())
            return body;
    }
    return nullptr;
}

void Rigidbody2D::RecreateJoints()
{
    if (m_Body == nullptr)
        return;
    // Gathered first, because rebuilding a joint changes the list being walked. Freeze joints
    // carry no user data and are left as they are.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    for (b2JointEdge* edge = m_Body->GetJointList(); edge != nullptr; edge = edge->next)
        if (Joint2D* joint = reinterpret_cast<Joint2D*>(edge->joint->GetUserData().pointer))
            joints.push_back(joint);
    const bool connectedBodyChanged = !IsWorldPlaying();
    for (Joint2D* joint : joints)
        joint->ReCreate(connectedBodyChanged);
}
