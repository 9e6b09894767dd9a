#pragma once
// OffMeshLink (class id 191): joins two points of the navigation mesh that the mesh does not join
// (a jump, a ladder, a door). While it is enabled on an active game object it keeps one off-mesh
// link in the tiled mesh between its start and end transforms' positions, re-created when it is
// dirty or (with automatic updates) when an end point moved beyond the link's radius.

#include "Math/Vector3.h"
#include "Navigation/Mesh/NavMeshTypes.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferBase.h"

class OffMeshLink : public Behaviour
{
    DECLARE_OBJECT_CLASS(OffMeshLink, Behaviour)
public:
    OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OffMeshLink() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetBiDirectional() const { return m_BiDirectional; }
    void SetBiDirectional(bool on) { m_BiDirectional = on; }
    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool on);
    bool IsOccupied() const;
    uint32_t GetArea() const { return m_AreaIndex; }
    void SetArea(uint32_t area);
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool on) { m_AutoUpdatePositions = on; }
    Transform* GetStartTransform() const { return m_Start; }
    Transform* GetEndTransform() const { return m_End; }
    void SetStartTransform(Transform* t);
    void SetEndTransform(Transform* t);

    // Removes the link now and creates it again (only while active and enabled).
    void UpdatePositions();
    // The frame's update during play: re-created when dirty or when an end point moved.
    void AutoUpdate();
    // The manager drops its mesh: the link is gone, the registration stays.
    void RemoveLink();
    NavMeshPolyRef GetLinkRef() const { return m_LinkRef; }
    int& ManagerIndex() { return m_ManagerIndex; }
    bool IsDirty() const { return m_Dirty; }

private:
    void CreateLink();
    bool EndPointsMoved() const;

    uint32_t m_AreaIndex = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    float m_CostOverride = -1.0f;
    bool m_BiDirectional = true;
    bool m_Activated = true;
    bool m_AutoUpdatePositions = false;

    NavMeshPolyRef m_LinkRef = 0;
    Vector3f m_StoredStart;
    Vector3f m_StoredEnd;
    float m_LinkRadius = 0.5f;
    int32_t m_ManagerIndex = -1;
    bool m_Dirty = false;
};

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Version 2 data names the area "m_NavMeshLayer" (same type and place).
    if (transfer.IsOldVersion(2))
        transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
    else
        transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}
