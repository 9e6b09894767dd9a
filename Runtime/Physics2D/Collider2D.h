#pragma once
// Collider2D (class id 53, abstract): the base of the 2D colliders. It builds the collider's Box2D
// fixtures on the body of the nearest Rigidbody2D (own game object or an ancestor) or on the world's
// static ground body, through the shape matrix from collider space into the body's space; it
// rebuilds them when what they depend on changes and tells the contact pair table what becomes of
// their contacts. The concrete colliders only build shapes (CreateShapes).

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Serialization/TransferPPtr.h"

#include <cmath>

class Effector2D;
class Polygon2D;
struct RaycastHit2D;
#include "Physics2D/PhysicsMaterial2D.h"
class Rigidbody2D;

enum ColliderErrorState
{
    kColliderErrorNone = 0,
    kColliderErrorNoShape = 1,
    kColliderErrorRemovedShapes = 2
};

class Collider2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Collider2D, Behaviour)
public:
    Collider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider2D() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t CalculateSupportedMessages() override { return 0; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- virtual operations of the 2D colliders ---
    virtual void CreateShapes(Rigidbody2D* ignore) = 0;
    virtual void OnSetPolygon2D(const Polygon2D&) {}

    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    b2Body* GetBody() const { return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody(); }
    void FindBodyAndShapeMatrix(Rigidbody2D* ignore, b2Body*& body, Matrix4x4f& matrix);
    // One fixture per shape (or for the definition's own shape when `shapes` is null).
    void CreateFixtures(const Matrix4x4f& matrix, b2FixtureDef& def, b2Body* body, const dynamic_array<b2Shape*>* shapes);
    void DestroyShapes(bool reportExit);
    void RecreateShapes(bool reportExit, Rigidbody2D* ignore);
    void WakeTouchingBodies();
    void Refilter();
    void GetFrictionAndBounciness(float& friction, float& bounciness) const;

    void SetMaterial(int instanceID);
    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    // The effector found on the collider's own game object (the first at awake, the latest added).
    Effector2D* GetEffector() const { return m_Effector; }
    int GetErrorState() const { return m_ErrorState; }
    // The shapes the collider built (an edge strip counts once though it is built twice).
    virtual int GetShapeCount() const { return (int)m_Fixtures.size(); }
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }

    AABB GetBounds();
    bool OverlapPoint(const Vector2f& point) const;
    // Casts the collider's shapes along the direction (PhysicsShapeCasts2D.cpp) against the layers its
    // own layer collides with; 0 for capacity 0 or no fixtures.
    int Cast(const Vector2f& direction, float distance, bool ignoreSiblingColliders, RaycastHit2D* buffer, int capacity) const;
    // A ray from the collider's offset point in the world through the world's colliders other than
    // this one (start check forced); 0 for capacity 0.
    int Raycast(const Vector2f& direction, float distance, uint32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* buffer,
                int capacity);
    bool IsTouching(Collider2D* other) const;
    bool IsTouchingLayers(uint32_t layerMask) const;

    void TransformChanged(int flags);

protected:
    void SetErrorState(int state) { m_ErrorState = state; }
    // The fixture definition every builder starts from.
    static b2FixtureDef MakeFixtureDef();
    // (x, y, 0, 1) through the matrix, x and y kept.
    static b2Vec2 MapPoint(const Matrix4x4f& m, float x, float y);
    bool IsActiveAndEnabled() const;
    // Data of version 1 or older names the offset "m_Center"; a non-finite one becomes (0, 0).
    template<class TransferFunction> void TransferOldCenter(TransferFunction& transfer);

    PPtr<PhysicsMaterial2D> m_Material;
    Vector2f m_Offset;
    float m_Density;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    Effector2D* m_Effector = nullptr;

private:
    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);
    static void OnLayerChanged(void* receiver, int messageIndex, MessageData& data);
    static void OnDidAddComponent(void* receiver, int messageIndex, MessageData& data);
    static void OnDidRemoveComponent(void* receiver, int messageIndex, MessageData& data);
    static void OnSetPolygonMessage(void* receiver, int messageIndex, MessageData& data);
    Vector3f CurrentBodyScale(b2Body* body) const;

    int m_ErrorState;
    dynamic_array<b2Fixture*> m_Fixtures;
    dynamic_array<FixtureRecord2D> m_FixtureRecords;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale;
};

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
}

template<class TransferFunction>
void Collider2D::TransferOldCenter(TransferFunction& transfer)
{
    if (!transfer.IsOldVersion(1))
        return;
    transfer.Transfer(m_Offset, "m_Center");
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
}

// The polygon test every 2D polygon shape passes before it reaches Box2D: 3 to 8 points, welded,
// convex hull of at most 8 points, area above the float epsilon.
bool IsValidPolygon(const b2Vec2* points, int count);
