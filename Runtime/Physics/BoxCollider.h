#pragma once
// BoxCollider (class id 65): a box of "m_Size" around "m_Center", scaled by the world scale.

#include "Physics/PrimitiveCollider.h"

class BoxCollider : public PrimitiveCollider
{
    DECLARE_OBJECT_CLASS(BoxCollider, PrimitiveCollider)
public:
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BoxCollider() override;

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    // Half extents under the world scale times the multiplier, each at least 2^-23. Withdraws the
    // negative-size warning and posts it again when the collider has a shape and a product is negative.
    Vector3f ComputeWorldHalfExtents(const Vector3f& multiplier);
    bool HasPendingNegativeSizeWarning() const { return m_NegativeSizeReport.link.IsInList(); }

private:
    void RefreshGeometry();

    Vector3f m_Size;
    PendingShapeReport m_NegativeSizeReport;
    PendingShapeReport m_StaticBatchReport;
};

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsOldVersion(1))
    {
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents");
        m_Size = extents * 2.0f;
    }
    else
        transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Center, "m_Center");
}
