#pragma once
// EdgeCollider2D (class id 68): an open strip of points that collides on both sides of every edge.

#include "Physics2D/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D)
public:
    EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EdgeCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void CreateShapes(Rigidbody2D* ignore) override;
    void OnSetPolygon2D(const Polygon2D& polygon) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // False (nothing changed) with fewer than 2 points.
    bool SetPoints(const Vector2f* points, int count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    int GetPointCount() const { return (int)m_Points.size(); }
    int GetEdgeCount() const { return (int)m_Points.size() - 1; }
    int GetShapeCount() const override { return Collider2D::GetShapeCount() / 2; }

private:
    dynamic_array<Vector2f> m_Points;
};

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points");
}
