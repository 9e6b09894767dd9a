#pragma once
// CharacterController (class id 143): a collider whose shape is a kit capsule controller's. Scripts
// move it with Move (a displacement) or SimpleMove (a speed with gravity); each move keeps the
// collision flags and the velocity, writes the new position into the transform and sends
// OnControllerColliderHit for every surface touched.

#include "Physics/Collider.h"
#include "Platform/PhysicsKit/CharacterKit.h"

class CharacterController;
struct MonoObject;

// One surface a move touched, as the hit report collected it.
struct ControllerHitRecord
{
    // The collider touched (for another controller: that controller's component).
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

class CharacterController : public Collider
{
    DECLARE_OBJECT_CLASS(CharacterController, Collider)
public:
    enum { kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterController() override;

    static void InitializeClass();

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool SupportsMaterial() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void TransformChanged(int mask) override;
    void Cleanup() override;
    AABB GetBounds() override;

    int Move(const Vector3f& motion);
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }
    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    void SetEnableOverlapRecovery(bool enable);

    // The kit radius and height (between the cap centres) under the world scale.
    void ComputeControllerSize(float& radius, float& height);
    PxCapsuleController* GetKitController() const { return m_Controller; }
    // The manager went away with its controllers: this one has none until it is made again.
    void ForgetController();

private:
    static void OnAnimatorMove(void* receiver, int messageIndex, MessageData& data);
    void ApplySize();
    // The messages of a move's hits; false when the controller was destroyed by one of them.
    bool SendHits();

    float m_Height;
    float m_Radius;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_SkinWidth;
    float m_MinMoveDistance;
    Vector3f m_Center;

    PxCapsuleController* m_Controller;
    PxShape* m_ControllerShape;
    bool m_DetectCollisions;
    bool m_EnableOverlapRecovery;
    bool m_IgnoreTransformChanged;
    float m_VerticalSpeed;
    Vector3f m_Velocity;
    Vector3f m_LastSimpleSpeed;
    uint32_t m_CollisionFlags;
    double m_LastMoveTime;
};

// Makes the script's hit object of a record (null without the managed runtime); installed with the
// physics module's bindings. Without a maker the message carries only the native record.
typedef MonoObject* (*CreateControllerHitFunction)(CharacterController& controller, const ControllerHitRecord& record);
void SetCreateManagedControllerHit(CreateControllerHitFunction create);

// The process-wide controller manager on the main kit scene: made with the scene, released before it.
void CreateControllerManager();
void ReleaseControllerManager();
void RecreateControllerManager();
PxControllerManager* GetControllerManager();

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 0x800);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 0x800);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 0x800);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
    if (transfer.IsVersionSmallerOrEqual(1) && m_SlopeLimit > 45.0f)
        m_SlopeLimit = 45.0f;
}
