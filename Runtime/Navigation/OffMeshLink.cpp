/*
 * Keeps at most one link in the manager's mesh for each component, held as m_LinkRef, where 0
 * means none. UpdatePositions replaces it by calling RemoveLink and then CreateLink, while
 * AutoUpdate decides when that is due. Cost and activation changes go straight to a live link; an
 * area change rebuilds it. Registration is separate state: m_ManagerIndex is -1 while unregistered
 * and survives RemoveLink.
 */
#include "Navigation/OffMeshLink.h"

#include "Navigation/NavMeshManager.h"

IMPLEMENT_OBJECT_CLASS(OffMeshLink, "OffMeshLink", false, false)

OffMeshLink::OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_StoredStart(Vector3f::infinityVec), m_StoredEnd(Vector3f::infinityVec)
{
}

OffMeshLink::~OffMeshLink() {}

void OffMeshLink::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        UpdatePositions();
}

void OffMeshLink::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (m_ManagerIndex == -1 && manager != nullptr)
        manager->RegisterOffMeshLink(*this, m_ManagerIndex);
    // No link is made here; the flag makes the next AutoUpdate create it.
    m_Dirty = true;
}

void OffMeshLink::RemoveFromManager()
{
    RemoveLink();
    if (m_ManagerIndex != -1)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->UnregisterOffMeshLink(m_ManagerIndex);
    m_ManagerIndex = -1;
}

void OffMeshLink::RemoveLink()
{
    if (m_LinkRef != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->RemoveOffMeshLink(m_LinkRef);
    // Cleared even without a manager, so a stale reference is not used later.
    m_LinkRef = 0;
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    // With no live link the value is only stored, and CreateLink applies it later.
    if (m_LinkRef != 0)
        GetNavMeshManager()->SetOffMeshLinkCostOverride(m_LinkRef, cost);
}

void OffMeshLink::SetActivated(bool on)
{
    if (on == m_Activated)
        return;
    m_Activated = on;
    if (m_LinkRef != 0)
        GetNavMeshManager()->SetOffMeshLinkActivated(m_LinkRef, on);
}

bool OffMeshLink::IsOccupied() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->IsOffMeshLinkOccupied(m_LinkRef);
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    // The area is passed only when a link is created, so a live link must be rebuilt. While
    // inactive or disabled, the new area just waits.
    UpdatePositions();
}

void OffMeshLink::SetStartTransform(Transform* t)
{
    if (t == static_cast<Transform*>(m_Start))
        return;
    m_Start = t;
    m_Dirty = m_AutoUpdatePositions;
}

void OffMeshLink::SetEndTransform(Transform* t)
{
    if (t == static_cast<Transform*>(m_End))
        return;
    m_End = t;
    m_Dirty = m_AutoUpdatePositions;
}

// Area 1 is "Not Walkable"; an area past the mask's 32 bits could not be a flag either.
void OffMeshLink::CreateLink()
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr || m_AreaIndex == 1 || m_AreaIndex > 31)
        return;
    const Vector3f p0 = start->GetPosition(), p1 = end->GetPosition();
    NavMeshManager* manager = GetNavMeshManager();
    // The direction is also fixed here, so SetBiDirectional takes effect only at the next rebuild.
    const NavMeshPolyRef ref =
        manager != nullptr ? manager->AddOffMeshLink(p0, p1, uint32_t(GetInstanceID()), m_BiDirectional ? 1 : 0, uint8_t(m_AreaIndex)) : 0;
    m_LinkRef = ref;
    if (ref == 0)
    {
        // Remembering the failed positions stops EndPointsMoved from asking for a retry on every
        // update; an end must first move beyond the radius.
        m_StoredStart = p0;
        m_StoredEnd = p1;
        return;
    }
    manager->SetOffMeshLinkCostOverride(ref, m_CostOverride);
    manager->SetOffMeshLinkActivated(ref, m_Activated);
    // Later movement is measured from the end points read back here, not from p0 and p1.
    manager->GetOffMeshLinkEndPoints(ref, m_StoredStart, m_StoredEnd, m_LinkRadius);
}

void OffMeshLink::UpdatePositions()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled())
        return;
    RemoveLink();
    CreateLink();
    m_Dirty = false;
}

bool OffMeshLink::EndPointsMoved() const
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr)
        return false;
    const float r2 = m_LinkRadius * m_LinkRadius;
    // Squared lengths are compared: with radius 0.5 the limit is 0.25, so a move of 0.4 (0.16)
    // keeps the link and 0.6 (0.36) rebuilds it. The initial infinite stored positions always
    // count as moved.
    return SqrMagnitude(start->GetPosition() - m_StoredStart) > r2 || SqrMagnitude(end->GetPosition() - m_StoredEnd) > r2;
}

void OffMeshLink::AutoUpdate()
{
    // A dirty link is rebuilt even with automatic updates off; movement alone counts only with
    // them on.
    if (m_Dirty || (m_AutoUpdatePositions && EndPointsMoved()))
        UpdatePositions();
}
