#pragma once
// NavMeshObstacle (class id 208): marks its game object as an obstacle, a capsule or a box around
// it. Each frame the navigation manager's obstacle pass makes it either an avoidance obstacle of
// the crowd (carving off, or moving) or a carving obstacle; the component follows its transform,
// decides when it counts as moved or stationary and raises a carve version when its carve must be
// redone.

#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Navigation/Crowd/ObstacleShapes.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Serialization/TransferBase.h"

class NavMeshObstacle : public Behaviour
{
    DECLARE_OBJECT_CLASS(NavMeshObstacle, Behaviour)
public:
    enum { kShapeCapsule = 0, kShapeBox = 1 };
    enum { kChangedPosition = 1, kChangedRotation = 2, kChangedScale = 4, kChangedSettings = 8 };

    NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshObstacle() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    uint32_t CalculateSupportedMessages() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int GetShape() const { return m_Shape; }
    void SetShape(int shape);
    const Vector3f& GetExtents() const { return m_Extents; }
    void SetExtents(const Vector3f& extents);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float r);
    float GetHeight() const { return m_Extents.y * 2.0f; }
    void SetHeight(float h);
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& v) { m_Velocity = v; }
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool on);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool on);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float t) { m_MoveThreshold = t; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float t) { m_TimeToStationary = t; }
    // Centre and extents from the renderers' local bounds (the defaults without them).
    void FitExtents();

    Vector3f GetWorldExtents();
    void GetWorldCenterAndAxes(Vector3f& centre, Vector3f& axisX, Vector3f& axisY, Vector3f& axisZ);
    void GetCarveShape(CarveShape& shape);
    // The frame's movement bookkeeping, with the frame's scaled delta time.
    void UpdateCarveState(float dt);
    bool IsMoving() const { return m_Moving != 0; }
    int GetCarveVersion() const { return m_CarveVersion; }
    int GetChangeFlags() const { return m_ChangeFlags; }
    int& ManagerIndex() { return m_ManagerIndex; }
    void OnTransformChanged(int mask);

private:
    bool HasMoved(float threshold);
    void CaptureTransform();

    int m_Shape;
    Vector3f m_Extents;
    float m_MoveThreshold;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    Vector3f m_Center;
    float m_TimeToStationary;

    int32_t m_ManagerIndex = -1;
    Vector3f m_Velocity;
    Vector3f m_CapturedPosition;
    Quaternionf m_CapturedRotation;
    Vector3f m_CapturedScale;
    float m_CapturedSize = 0.0f;
    int32_t m_ChangeFlags = kChangedSettings;
    int32_t m_Moving = 0;
    float m_StationaryTimer = 0.0f;
    int32_t m_CarveVersion = 0;
};

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shape, "m_Shape");
    transfer.Transfer(m_Extents, "m_Extents");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
    // Older data: version 1 kept a radius and a height, version 2 a size.
    if (transfer.IsOldVersion(1))
    {
        float radius = m_Extents.x, height = m_Extents.y * 2.0f;
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        m_Shape = kShapeCapsule;
        m_Extents = Vector3f(radius, height * 0.5f, radius);
        m_Center.y = height * 0.5f;
        m_CarveOnlyStationary = false;
    }
    else if (transfer.IsOldVersion(2))
    {
        Vector3f size(0.0f, 0.0f, 0.0f);
        transfer.Transfer(size, "m_Size");
        if (m_Shape == kShapeCapsule)
        {
            m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
            m_Center.y = size.y * 0.5f;
        }
        else if (m_Shape == kShapeBox)
            m_Extents = size * 0.5f;
        m_CarveOnlyStationary = false;
    }
}
