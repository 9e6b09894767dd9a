#pragma once
// Rigidbody2D (class id 50): puts its game object under 2D physics. While the game object is active
// it owns one Box2D body, keeps it in step with the serialized settings (mass, drag, gravity scale,
// body type, freezing, sleeping, continuous detection), gives it its mass through the engine's mass
// rule, and keeps the interpolation record the manager writes poses with. Placing and moving the
// body from outside the step is in Rigidbody2DMotion.cpp.

#include "Math/Quaternion.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/GameObject.h"

#include <box2d/box2d.h>

class Collider2D;
class Rigidbody2D;
class Transform;
struct RaycastHit2D;

struct Rigidbody2DInterpolation
{
    explicit Rigidbody2DInterpolation(Rigidbody2D* owner) : node(this), body(owner) {}

    void ResetPoses(bool fromWritten);
    void KeepPreviousPose();
    void MovePosition(const Vector2f& target);
    void MoveRotation(float radians);
    void EndMovePosition();
    void EndMoveRotation();

    ListNode<Rigidbody2DInterpolation> node;
    Rigidbody2D* body;
    Vector3f previousPosition = Vector3f(0, 0, 0);
    Quaternionf previousRotation;
    Vector3f writtenPosition = Vector3f(0, 0, 0);
    Quaternionf writtenRotation;
    Vector3f currentPosition = Vector3f(0, 0, 0);
    Quaternionf currentRotation;
    Vector2f savedVelocity;
    float savedAngularVelocity = 0.0f;
    bool writing = false;
    bool hasPose = false;
    bool movePositionPending = false;
    bool moveRotationPending = false;
};

class Rigidbody2D : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Rigidbody2D, Qorva::Component)
public:
    enum { kFreezePositionX = 1, kFreezePositionY = 2, kFreezeRotation = 4 };
    enum { kInterpolateNone = 0, kInterpolate = 1, kExtrapolate = 2 };
    enum { kNeverSleep = 0, kStartAwake = 1, kStartAsleep = 2 };

    Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    uint32_t CalculateSupportedMessages() override { return 0; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- the body ---
    void CreateBody();
    // 0 deactivation, 1 this component is destroyed, 2 its game object is destroyed.
    void DestroyBody(int operation);
    b2Body* GetBody() const { return m_Body; }
    void UpdateConstraints(bool destroying);
    void RefilterAndWake();
    void ReattachChildColliders();
    void RecreateJoints();
    void ResetBodyPose();
    // The distinct colliders of the body's fixtures, in ascending address order.
    int GetAttachedColliders(dynamic_array<Collider2D*>& out) const;
    // Whether any attached collider touches the collider, touches a layer of the mask, holds the point.
    bool IsTouching(Collider2D* collider) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    // Casts every attached collider (its siblings skipped) against the layers each one's layer
    // collides with; all hits by fraction, the first `capacity` stored (PhysicsShapeCasts2D.cpp).
    int Cast(const Vector2f& direction, float distance, RaycastHit2D* buffer, int capacity) const;

    // --- settings ---
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool value);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    // The mass the auto-mass rule computed, stored by the mass rule.
    void StoreAutoMass(float mass) { m_Mass = mass; }
    Vector2f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& centre);
    Vector2f GetWorldCenterOfMass() const;
    float GetInertia() const;
    void SetInertia(float inertia);
    bool HasCustomCenterOfMass() const { return m_HasCustomCenterOfMass; }
    bool HasCustomInertia() const { return m_HasCustomInertia; }
    const Vector2f& GetCustomCenterOfMass() const { return m_CustomCenterOfMass; }
    float GetCustomInertia() const { return m_CustomInertia; }
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(uint8_t mode);
    int GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(uint8_t mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(uint8_t mode);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    void SetFreezeRotation(bool freeze);
    bool IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }
    void SetSleepState(bool sleep);
    bool GetSimulated() const { return m_Body != nullptr && m_Body->IsEnabled(); }
    void SetSimulated(bool simulated);

    // --- motion (Rigidbody2DMotion.cpp) ---
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    float GetRotation() const;
    void SetRotation(float degrees);
    void MovePosition(const Vector2f& position);
    void MoveRotation(float degrees);
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    void AddForce(const Vector2f& force, int mode);
    void AddRelativeForce(const Vector2f& force, int mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode);
    void AddTorque(float torque, int mode);
    Vector2f GetPoint(const Vector2f& world) const;
    Vector2f GetRelativePoint(const Vector2f& local) const;
    Vector2f GetVector(const Vector2f& world) const;
    Vector2f GetRelativeVector(const Vector2f& local) const;
    Vector2f GetPointVelocity(const Vector2f& world) const;
    Vector2f GetRelativePointVelocity(const Vector2f& local) const;
    void TransformChanged(int flags);
    bool HasTransformMoved(Transform& transform) const;
    void AnimatorMove(void* rootMotion);

    // --- manager records ---
    ListNode<Rigidbody2D>& GetDepthNode() { return m_DepthNode; }
    Rigidbody2DInterpolation& GetInterpolationRecord() { return m_Interpolation; }

private:
    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);
    static void OnLayerChanged(void* receiver, int messageIndex, MessageData& data);
    static void OnAnimatorMove(void* receiver, int messageIndex, MessageData& data);
    void ApplyDamping();

    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_IsKinematic;
    bool m_UseAutoMass;
    int m_Constraints;
    uint8_t m_Interpolate;
    uint8_t m_SleepingMode;
    uint8_t m_CollisionDetection;

    bool m_HasCustomCenterOfMass;
    bool m_HasCustomInertia;
    Vector2f m_CustomCenterOfMass;
    float m_CustomInertia;
    b2Body* m_Body;
    b2Joint* m_FreezeXJoint;
    b2Joint* m_FreezeYJoint;
    ListNode<Rigidbody2D> m_DepthNode;
    Rigidbody2DInterpolation m_Interpolation;
};

// The Rigidbody2D of the game object or of its nearest ancestor, on an active game object, other
// than `skip`; a Box2D body is not required.
Rigidbody2D* FindAttachedRigidbody2D(GameObject& go, Rigidbody2D* skip);

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints");
    if (transfer.IsOldVersion(1))
    {
        // Old data without the field keeps whatever freeze-rotation bit the constraints hold.
        bool fixedAngle = (m_Constraints & kFreezeRotation) != 0;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    }
}
