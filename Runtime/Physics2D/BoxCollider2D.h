/*
 * Declares the box collider and serialises its size after the base collider's data; SetSize is the
 * way to change the size, as it also rebuilds the shapes.
 */
#pragma once
// BoxCollider2D (class id 61): one four-cornered polygon fixture of m_Size around the offset.

#include "Physics2D/Collider2D.h"

class BoxCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D)
public:
    BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BoxCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void CreateShapes(Rigidbody2D* ignore) override;
    void OnSetPolygon2D(const Polygon2D& polygon) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);

private:
    // Full width and height before the shape matrix is applied; CreateShapes halves them.
    Vector2f m_Size;
};

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferOldCenter(transfer);
    // Transferred unclamped; CheckConsistency enforces the 0.0001 minimum.
    transfer.Transfer(m_Size, "m_Size");
}
