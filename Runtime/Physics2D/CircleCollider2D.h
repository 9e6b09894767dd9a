#pragma once
// CircleCollider2D (class id 58): one circle fixture of m_Radius (times the larger world scale of x
// and y) around the offset.

#include "Physics2D/Collider2D.h"

class CircleCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D)
public:
    CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CircleCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void CreateShapes(Rigidbody2D* ignore) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius;
};

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferOldCenter(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
}
