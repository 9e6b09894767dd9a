#include "UI/CanvasGroup.h"

#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(CanvasGroup, "CanvasGroup", false, true)

namespace
{
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

CanvasGroup::CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

void CanvasGroup::Announce()
{
    if (!IsActive())
        return;
    if (Transform* transform = GetGameObject().QueryComponentTransform())
        transform->BroadcastMessage(kCanvasGroupChanged);
}

void CanvasGroup::SetAlpha(float alpha)
{
    // A NaN would poison every colour below the group: it is ignored like an unchanged value.
    if (alpha == m_Alpha || alpha != alpha)
        return;
    m_Alpha = Clamp01(alpha);
    Announce();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    Announce();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    Announce();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    Announce();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    m_Alpha = m_Alpha == m_Alpha ? Clamp01(m_Alpha) : 1.0f;
}

void CanvasGroup::AddToManager() { Announce(); }

void CanvasGroup::RemoveFromManager() { Announce(); }

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & 5) != 5)
        Announce();
}

void CanvasGroup::OnHierarchyChanged(void* receiver, int, MessageData&) { static_cast<CanvasGroup*>(receiver)->Announce(); }

void CanvasGroup::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDCanvasGroup, kTransformParentChanged, &CanvasGroup::OnHierarchyChanged, 0);
    GameObject::RegisterMessageHandler(kClassIDCanvasGroup, kTransformChildrenChanged, &CanvasGroup::OnHierarchyChanged, 0);
}

namespace
{
void RegisterCanvasGroupEntry()
{
    CanvasGroup::RegisterClassA();
    RegisterTransferRedirects<CanvasGroup>();
}
}  // namespace

void RegisterCanvasGroupClass()
{
    RegisterInitializeClassCallback(kClassIDCanvasGroup, RegisterCanvasGroupEntry, CanvasGroup::InitializeClass, nullptr, nullptr);
}
