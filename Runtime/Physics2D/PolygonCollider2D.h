#pragma once
// PolygonCollider2D (class id 60): closed paths (outlines and holes, odd winding) cut into convex
// pieces of at most 8 vertices, one polygon fixture per valid piece.

#include "Math/Geometry/Polygon2D.h"
#include "Physics2D/Collider2D.h"

class PolygonCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D)
public:
    PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    static void InitializeClass();

    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void CreateShapes(Rigidbody2D* ignore) override;
    void OnSetPolygon2D(const Polygon2D& polygon) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    Polygon2D& GetPolygon() { return m_Points; }
    const Polygon2D& GetPolygon() const { return m_Points; }
    // Sanitises the paths and rebuilds (every change of the paths ends with it).
    void PathsChanged();
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool rebuild);

    // The convex pieces of the paths mapped through the matrix (offset added first), each at most
    // 8 vertices and valid; `removed` tells whether pieces were dropped.
    static bool DecomposePolygon(const Polygon2D& paths, const Matrix4x4f& matrix, const Vector2f& offset,
                                 dynamic_array<b2PolygonShape>& pieces, bool& removed);

private:
    // The paths of the sprite renderer's sprite outline on this GameObject; false (paths left
    // empty) when there is none or it traces no outline.
    bool ResetFromSpriteOutline();
    Polygon2D m_Points;
};

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points");
}
