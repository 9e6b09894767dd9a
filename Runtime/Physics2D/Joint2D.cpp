#include "Physics2D/Joint2D.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Serialization/SafeBinaryRead.h"

IMPLEMENT_OBJECT_CLASS(Joint2D, "Joint2D", true, false)
IMPLEMENT_OBJECT_CLASS(AnchoredJoint2D, "AnchoredJoint2D", true, false)

namespace
{

// The x and y of a game object's lossy world scale.
b2Vec2 WorldScaleXY(GameObject* go)
{
    if (go == nullptr || go->QueryComponentTransform() == nullptr)
        return b2Vec2(1.0f, 1.0f);
    const Vector3f s = go->QueryComponentTransform()->GetWorldScaleLossy();
    return b2Vec2(s.x, s.y);
}
}  // namespace

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_EnableCollision(false), m_BreakForce(kJointInfinity), m_BreakTorque(kJointInfinity),
      m_ConfiguredWhilePlaying(false), m_LastConnectedRigidBody(0), m_Joint(nullptr), m_BreakableNode(this)
{
}

Joint2D::~Joint2D() { m_BreakableNode.RemoveFromList(); }

void Joint2D::InitializeClass() { RegisterAllowNameConversionInDerivedTypes("Joint2D", "m_CollideConnected", "m_EnableCollision"); }

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
    m_BreakForce = kJointInfinity;
    m_BreakTorque = kJointInfinity;
    m_LastConnectedRigidBody = 0;
}

void Joint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_BreakForce = ClampJointValue(m_BreakForce, 0.0f, kJointInfinity);
    m_BreakTorque = ClampJointValue(m_BreakTorque, 0.0f, kJointInfinity);
}

Rigidbody2D* Joint2D::GetOwnRigidbody() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<Rigidbody2D*>(go->QueryComponentExactTypeImplementation(kClassIDRigidbody2D)) : nullptr;
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const
{
    Rigidbody2D* body = m_ConnectedRigidBody;
    return body;
}

b2Body* Joint2D::GetOwnBody()
{
    Rigidbody2D* own = GetOwnRigidbody();
    if (own == nullptr)
        return nullptr;
    if (own->GetBody() == nullptr)
        own->CreateBody();
    return own->GetBody();
}

b2Body* Joint2D::GetOtherBody()
{
    Rigidbody2D* other = GetConnectedRigidbody();
    if (other == nullptr)
        return GetPhysics2DGroundBody();
    if (other->GetBody() == nullptr)
        other->CreateBody();
    return other->GetBody();
}

bool Joint2D::CanCreateJoint() const
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return false;
    // A joint needs a Rigidbody2D on its own game object: without one no Box2D joint (and no body) is made.
    if (GetOwnRigidbody() == nullptr)
        return false;
    Rigidbody2D* other = GetConnectedRigidbody();
    if (other != nullptr && (other->GetGameObjectPtr() == nullptr || !other->GetGameObject().IsActive()))
        return false;
    return true;
}

void Joint2D::FinalizeCreateJoint(b2JointDef& def)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    b2Body* own = GetOwnBody();
    b2Body* other = GetOtherBody();
    b2World* world = GetPhysics2DWorld();
    if (own == nullptr || other == nullptr || world == nullptr)
        return;
    if (own == other)
    {
        WarningStringObject(Format("Cannot create 2D joint on '%s' as it connects to itself.\n", GetGameObject().GetName()), this);
        return;
    }
    def.bodyA = IsOwnBodySecond() ? other : own;
    def.bodyB = IsOwnBodySecond() ? own : other;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.collideConnected = m_EnableCollision;
    // Box2D refuses new joints while the world is locked (inside a step).
    m_Joint = world->IsLocked() ? nullptr : world->CreateJoint(&def);
    own->SetAwake(true);
    other->SetAwake(true);
    UpdateBreakableRegistration();
    m_ConfiguredWhilePlaying = IsWorldPlaying();
    if (m_Joint != nullptr)
        PrepareStep();
}

void Joint2D::DestroyJoint(bool)
{
    if (m_Joint == nullptr)
        return;
    m_ConfiguredWhilePlaying = false;
    if (b2World* world = GetPhysics2DWorld())
        world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
    // The broad-phase flush without contacts only matters while the world is not playing; the
    // packaged Box2D cannot search pairs outside a step, so there is nothing to do here.
}

void Joint2D::CreateIfActiveAndEnabled()
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        CreateJoint();
}

void Joint2D::ReCreate(bool connectedBodyChanged)
{
    DestroyJoint(connectedBodyChanged);
    CreateIfActiveAndEnabled();
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const int bits = (int)mode;
    if (bits == 0 || (bits & 4))
    {
        m_ConfiguredWhilePlaying = false;
        DestroyJoint(m_LastConnectedRigidBody != m_ConnectedRigidBody.GetInstanceID());
        CreateIfActiveAndEnabled();
    }
    m_LastConnectedRigidBody = m_ConnectedRigidBody.GetInstanceID();
    if (bits == 0)
    {
        // The mode-0 awake skips a missing own body.
        if (Rigidbody2D* own = GetOwnRigidbody())
            own->RefilterAndWake();
        if (Rigidbody2D* other = GetConnectedRigidbody())
            other->RefilterAndWake();
    }
}

void Joint2D::Deactivate(DeactivateOperation operation)
{
    m_ConfiguredWhilePlaying = false;
    const int op = (int)operation;
    DestroyJoint(op == 1 || op == 2);
    if (op == 1 || op == 2)
        m_BreakableNode.RemoveFromList();
    Super::Deactivate(operation);
}

void Joint2D::AddToManager()
{
    DestroyJoint(false);
    CreateIfActiveAndEnabled();
}

void Joint2D::RemoveFromManager() { DestroyJoint(false); }

void Joint2D::SetConnectedBody(PPtr<Rigidbody2D> body)
{
    if (!AllowsConnectedBody())
    {
        WarningStringObject(Format("The connected body for the '%s' type cannot be set.", GetClassNameA()), this);
        return;
    }
    m_ConnectedRigidBody = body;
    m_LastConnectedRigidBody = body.GetInstanceID();
    DestroyJoint(true);
    CreateIfActiveAndEnabled();
}

void Joint2D::SetEnableCollision(bool enable)
{
    if (!AllowsConnectedBody())
    {
        WarningStringObject(Format("The enable collision flag for the '%s' type cannot be changed.", GetClassNameA()), this);
        return;
    }
    m_EnableCollision = enable;
    DestroyJoint(false);
    CreateIfActiveAndEnabled();
}

void Joint2D::SetBreakForce(float force)
{
    m_BreakForce = ClampJointValue(force, 0.0f, kJointInfinity);
    UpdateBreakableRegistration();
}

void Joint2D::SetBreakTorque(float torque)
{
    m_BreakTorque = ClampJointValue(torque, 0.0f, kJointInfinity);
    UpdateBreakableRegistration();
}

void Joint2D::UpdateBreakableRegistration()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    m_BreakableNode.RemoveFromList();
    if (manager == nullptr || (m_BreakForce == kJointInfinity && m_BreakTorque == kJointInfinity))
        return;
    manager->AddBreakableJoint(*this);
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 f = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(f.x, f.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return JointReactionTorque(*m_Joint, 1.0f / timeStep);
}

void Joint2D::TestBreak(Joint2D& joint, float dt)
{
    bool breaks = false;
    if (joint.m_BreakForce != kJointInfinity)
    {
        const Vector2f f = joint.GetReactionForce(dt);
        breaks = std::sqrt(f.x * f.x + f.y * f.y) > joint.m_BreakForce;
    }
    if (!breaks && joint.m_BreakTorque != kJointInfinity)
        breaks = joint.GetReactionTorque(dt) > joint.m_BreakTorque;
    if (!breaks)
        return;
    const int id = joint.GetInstanceID();
    const bool wasDisabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    MessageData data;
    data.type = kClassIDJoint2D;
    data.pointer = &joint;
    joint.GetGameObject().SendMessageAny(kJointBreak2D, data);
    SetDisableImmediateDestruction(wasDisabled);
    Object* still = Object::IDToPointer(id);
    if (still == &joint && joint.GetGameObjectPtr() != nullptr)
        DestroyObjectHighLevel(&joint, true);
}

// --- AnchoredJoint2D ---

AnchoredJoint2D::AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0.0f, 0.0f), m_ConnectedAnchor(0.0f, 0.0f), m_AutoConfigureConnectedAnchor(true)
{
}

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!IsFiniteVector2(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector2(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::CalculateAnchors(b2Vec2& localA, b2Vec2& localB)
{
    const b2Vec2 scaleA = WorldScaleXY(GetGameObjectPtr());
    localA = b2Vec2(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);
    Rigidbody2D* connected = GetConnectedRigidbody();
    const b2Vec2 scaleB = connected != nullptr ? WorldScaleXY(connected->GetGameObjectPtr()) : b2Vec2(1.0f, 1.0f);
    if (!m_AutoConfigureConnectedAnchor || m_ConfiguredWhilePlaying)
    {
        localB = b2Vec2(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
        return;
    }
    b2Body* own = GetOwnBody();
    const b2Vec2 world = own != nullptr ? b2Mul(own->GetTransform(), localA) : localA;
    if (connected != nullptr)
    {
        b2Body* other = GetOtherBody();
        const b2Vec2 u = other != nullptr ? b2MulT(other->GetTransform(), world) : world;
        m_ConnectedAnchor = Vector2f(u.x / scaleB.x, u.y / scaleB.y);
        localB = u;
    }
    else
    {
        m_ConnectedAnchor = Vector2f(world.x, world.y);
        localB = world;
    }
}

float AnchoredJoint2D::CalculateAnchorDistance(const b2Vec2& localA, const b2Vec2& localB)
{
    b2Body* own = GetOwnBody();
    b2Body* other = GetOtherBody();
    const b2Vec2 a = own != nullptr ? b2Mul(own->GetTransform(), localA) : localA;
    const b2Vec2 b = other != nullptr ? b2Mul(other->GetTransform(), localB) : localB;
    return b2Distance(a, b);
}
