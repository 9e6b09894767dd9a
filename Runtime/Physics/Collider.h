#pragma once
// Collider (class id 56, abstract): the base of every 3D collider. It owns one kit shape, attached
// to the kit actor of the nearest Rigidbody on its game object or above it, or else to a static
// kit actor of its own, and keeps the shape's flags, material, filter data, contact offset and
// pose in step with the component.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/GameObjects/GameObject.h"
#include "Physics/PhysicsManager.h"
#include "Platform/PhysicsKit/PhysicsKit.h"

class Rigidbody;
class Transform;

class Collider : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Collider, Qorva::Component)
public:
    Collider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Destruction releases the shape.
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;
    void SupportedMessagesDidChange(int messages) override;
    uint32_t CalculateSupportedMessages() override { return 0; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- virtual operations of colliders, in slot order ---
    virtual void SetEnabled(bool enabled);
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    virtual Rigidbody* GetRigidbody();
    virtual AABB GetBounds();
    virtual void Create(Rigidbody* ignore) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual void CreateIfNeeded();
    virtual void GetShapeTransform(Transform& transform, Matrix4x4f& matrix);
    virtual void TransformChanged(int mask);
    virtual void SetStaticPose();
    // The texture coordinate of a hit at the point, when the collider defines one (terrains do).
    virtual bool GetHitTextureCoordinate(const Vector3f& point, Vector2f& uv) const
    {
        (void)point;
        (void)uv;
        return false;
    }

    bool GetEnabled() const { return m_Enabled; }
    PxShape* GetShape() const { return m_Shape; }
    Rigidbody* FindAttachedRigidbody(Rigidbody* ignore);
    // Makes the kit shape with the geometry on the attached body's actor or a static actor.
    void CreateShape(const PxGeometry& geometry, Rigidbody* ignore);
    void SetMaterial(PPtr<PhysicMaterial> material);
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    PxMaterial* GetMaterialKitObject() const;
    void SetContactOffset(float value);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetDetectCollisions(bool detect);
    bool IsIgnoring(const Collider* other) const;
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& sqrDistance);
    // The ray against this collider's shape alone (the direction need not be unit). A ray that
    // starts inside or on the shape (distance 0) finds nothing.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const;
    void UpdateBodyMass();
    // The filter data words of the collider's shape for its game object's layer and messages.
    static bool IgnoresPair(const PxFilterData& a, const PxFilterData& b);
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore);

protected:
    // The primitive colliders' TransformChanged after the base step: the scale, then the pose on
    // the body (its mass updated when it sits elsewhere or the mask asks) or the static pose.
    void RefreshPrimitivePose(int mask);
    // The shape's pose relative to the body's actor; false (after the error) when it is not finite.
    bool ComputeShapePoseOnBody(Rigidbody& body, PxTransform& pose);
    void SetShapeLocalPose(PxRigidActor& actor, const PxTransform& pose);
    void SetStaticActorPose(const Vector3f& center);
    void FinalizeShape(PxRigidActor& actor, const PxGeometry& geometry, int collisionDetection, bool detectCollisions);
    PxShapeFlags ShapeFlagsFor(bool trigger) const;
    PxFilterData SimulationFilterData(int collisionDetection, bool detectCollisions, uint32_t supportedMessages) const;
    void ApplyShapeFlags();

    PPtr<PhysicMaterial> m_Material;
    bool m_IsTrigger;
    bool m_Enabled;
    PxShape* m_Shape;
    dynamic_array<Collider*> m_IgnoredColliders;
    float m_ContactOffset;

private:
    static void OnLayerChanged(void* receiver, int messageIndex, MessageData& data);
    static void OnForceRecreate(void* receiver, int messageIndex, MessageData& data);
    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);
};

// Kit pair flags that a game object's supported messages ask for (540 stay, 532 enter or exit, else 0).
uint32_t ContactReportFlagsFor(uint32_t supportedMessages);

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", 0x800);
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", 0x800);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}
