#pragma once
// Joint (class id 57, abstract): ties the Rigidbody of its game object to a connected body or to
// the world through one kit joint. It keeps the anchors and axis from which the kit joint's two
// local frames come, the break thresholds and the collision and preprocessing switches, pushes
// them to a live kit joint, and gives back the force of a joint the kit broke. FixedJoint (138)
// holds the two bodies in the placement they had when the frames were computed; SpringJoint (145)
// holds them within a distance band.

#include "Math/Vector3.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/GameObjects/GameObject.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"

#include <limits>

class Rigidbody;
class Transform;

class Joint : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Joint, Qorva::Component)
public:
    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint() override;

    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // --- virtual operations of joints, in slot order ---
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool enable);
    virtual void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& secondary);
    virtual void Create() = 0;
    virtual void RefreshLocalFrames(int mask);

    void SetConnectedBody(int instanceID);
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetEnablePreprocessing(bool enable);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void GetCurrentForces(Vector3f& force, Vector3f& torque) const;
    float GetBreakForceMagnitude() const { return m_BreakForceMagnitude; }
    void SetBreakForceMagnitude(float magnitude) { m_BreakForceMagnitude = magnitude; }
    PxJoint* GetKitJoint() const { return m_Joint; }
    // A kit joint that exists and that the kit has not broken.
    bool IsLive() const { return m_Joint != nullptr && !(m_Joint->getConstraintFlags() & PxConstraintFlag::eBROKEN); }

protected:
    void FinalizeCreate(bool swapBodies);
    void UpdateLocalFrames(int mask);
    void Cleanup();
    void ReleaseKitJoint();
    // The own game object's Rigidbody and the connected one (null when it does not resolve).
    Rigidbody* OwnBody() const;
    Rigidbody* ConnectedBody() const;
    // The kit actor of a body (null for none), and the connected one only when its object is active.
    static PxRigidActor* ActorOf(Rigidbody* body);
    PxRigidActor* ActiveConnectedActor() const;
    // The own body's actor, made first when the body has none yet.
    PxRigidActor* EnsureOwnActor() const;
    void ApplyBreakForce();
    template<class TransferFunction> void TransferHead(TransferFunction& transfer, bool withAnchors, bool withAxis);
    template<class TransferFunction> void TransferTail(TransferFunction& transfer);

    PxJoint* m_Joint;
    PPtr<Rigidbody> m_ConnectedBody;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis;
    float m_BreakForceMagnitude;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;
    bool m_AutoConfigureConnectedAnchor;
    bool m_FramesDirty;
    // The kit slot of the own body's frame: 1 while a joint swaps its bodies.
    int m_OwnFrameSlot = 0;
};

class FixedJoint : public Joint
{
    DECLARE_OBJECT_CLASS(FixedJoint, Joint)
public:
    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~FixedJoint() override;
    void Reset() override;
    void Create() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void Joint::TransferHead(TransferFunction& transfer, bool withAnchors, bool withAxis)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    if (!withAnchors)
        return;
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    if (withAxis)
        transfer.Transfer(m_Axis, "m_Axis", 0x800);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", 0x800);
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", 0x800);
}

template<class TransferFunction>
void Joint::TransferTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Qorva::Component::Transfer(transfer);
    TransferHead(transfer, false, false);
    TransferTail(transfer);
}

// SpringJoint (class id 145): keeps the anchor and the connected anchor within a distance band,
// pulled back by a spring when they leave it (a distance kit joint with its spring enabled).
class SpringJoint : public Joint
{
    DECLARE_OBJECT_CLASS(SpringJoint, Joint)
public:
    SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpringJoint() override;
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetSpring(float spring);
    void SetDamper(float damper);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetTolerance(float tolerance);
    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }

private:
    PxDistanceJoint* Distance() const { return static_cast<PxDistanceJoint*>(m_Joint); }
    void ApplyDistances();

    float m_MinDistance;
    float m_MaxDistance;
    float m_Spring;
    float m_Damper;
    float m_Tolerance;
};

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Qorva::Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, true, false);
    transfer.Transfer(m_Spring, "m_Spring", 0x800);
    transfer.Transfer(m_Damper, "m_Damper", 0x800);
    transfer.Transfer(m_MinDistance, "m_MinDistance", 0x800);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", 0x800);
    transfer.Transfer(m_Tolerance, "m_Tolerance", 0x800);
    TransferTail(transfer);
}
