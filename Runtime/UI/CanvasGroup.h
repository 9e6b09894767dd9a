#pragma once
// CanvasGroup (class id 225): an alpha that multiplies every canvas renderer below it and the two
// input flags the managed UI reads. Every change is announced to the game object's subtree with
// kCanvasGroupChanged; the renderers compute the alpha product themselves.

#include "Objects/GameObjects/Behaviour.h"
#include "Serialization/TransferBase.h"

class CanvasGroup : public Behaviour
{
    DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)
public:
    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // Broadcasts kCanvasGroupChanged to the game object and its descendants when it is active.
    void Announce();
    static void OnHierarchyChanged(void* receiver, int messageIndex, MessageData& data);

    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Alpha);
    TRANSFER(m_Interactable);
    TRANSFER(m_BlocksRaycasts);
    TRANSFER(m_IgnoreParentGroups);
    transfer.Align();
}

void RegisterCanvasGroupClass();
