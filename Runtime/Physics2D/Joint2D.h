#pragma once
// Joint2D (class id 230, abstract): a behaviour that ties the Rigidbody2D on its own game object to
// a connected Rigidbody2D, or to the world's ground body, through one Box2D joint. The base creates,
// recreates and destroys that joint as the component and its settings change, keeps it in the
// manager's breakable list while a break threshold is finite, and reads its reaction.
// AnchoredJoint2D (229, abstract) adds one anchor on each body, scaled by the bodies' world scale,
// and can work the connected anchor out so that both coincide when the joint is made.

#include "Math/Vector2.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Physics2D/Rigidbody2D.h"
#include "Serialization/TransferPPtr.h"

#include <box2d/box2d.h>

#include <cmath>
#include <limits>

// The motor shared by the hinge, slider and wheel joints (speed, then the largest force or torque).
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
    static const char* GetTypeString() { return "JointMotor2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

class Joint2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Joint2D, Behaviour)
public:
    Joint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint2D() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t CalculateSupportedMessages() override { return 0; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- virtual operations of the 2D joints ---
    virtual void CreateJoint() = 0;
    virtual void DestroyJoint(bool connectedBodyChanged);
    virtual bool IsOwnBodySecond() const { return false; }
    virtual bool AllowsConnectedBody() const { return true; }
    // Before every world step: what the packaged Box2D keeps in other terms (spring stiffness from
    // frequency and damping ratio, the limit state) is brought up to date.
    virtual void PrepareStep() {}

    // --- settings ---
    PPtr<Rigidbody2D> GetConnectedBody() const { return m_ConnectedRigidBody; }
    void SetConnectedBody(PPtr<Rigidbody2D> body);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    void ReCreate(bool connectedBodyChanged);

    b2Joint* GetJoint() const { return m_Joint; }
    ListNode<Joint2D>& GetBreakableNode() { return m_BreakableNode; }
    bool GetConfiguredWhilePlaying() const { return m_ConfiguredWhilePlaying; }

    b2Body* GetOwnBody();
    b2Body* GetOtherBody();
    // The connected Rigidbody2D when the reference resolves, else null.
    Rigidbody2D* GetConnectedRigidbody() const;
    // The Rigidbody2D on the joint's own game object, or null.
    Rigidbody2D* GetOwnRigidbody() const;

    // The break test of one step (run by the manager for each breakable joint, in list order).
    static void TestBreak(Joint2D& joint, float dt);

protected:
    // The activity checks every creation starts with: the game object and, when one resolves, the
    // connected body's game object are active, and the own game object has a Rigidbody2D.
    bool CanCreateJoint() const;
    void FinalizeCreateJoint(b2JointDef& def);
    void UpdateBreakableRegistration();
    void CreateIfActiveAndEnabled();

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_ConfiguredWhilePlaying;
    int m_LastConnectedRigidBody;
    b2Joint* m_Joint;
    ListNode<Joint2D> m_BreakableNode;
};

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    const int flags = AllowsConnectedBody() ? 2048 : 1;
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", flags);
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", flags);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

class AnchoredJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(AnchoredJoint2D, Joint2D)
public:
    AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool value);

    // The Box2D local anchors; may rewrite the connected anchor (auto-configuration).
    void CalculateAnchors(b2Vec2& localA, b2Vec2& localB);
    // The world distance between the two anchors at the bodies' current poses.
    float CalculateAnchorDistance(const b2Vec2& localA, const b2Vec2& localB);

protected:
    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor;
};

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    if (transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureConnectedAnchor = false;
}

// Helpers shared by the joints.
inline float ClampJointValue(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }
inline bool IsFiniteVector2(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
const float kJointDegreesToRadians = 0.017453292f;
const float kJointRadiansToDegrees = 57.29578f;
const float kJointInfinity = std::numeric_limits<float>::infinity();
