#pragma once
// LightProbeGroup (class 220): the component that places light probes while a scene is baked. The
// positions it holds are baking input, kept out of player data; in the player the group is a
// behaviour without fields of its own that, while enabled and active, sits in the list of groups
// (the most recently enabled first).

#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/Behaviour.h"

class LightProbeGroup : public Behaviour
{
    DECLARE_OBJECT_CLASS(LightProbeGroup, Behaviour)
public:
    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbeGroup() override;

    // The baked probes live in the scene's LightProbes asset; the group only joins the list (at its
    // front, moved there when already in it) and leaves it.
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

private:
    ListNode<LightProbeGroup> m_Node;
};

// The enabled and active groups, the most recently enabled first.
List<LightProbeGroup>& GetLightProbeGroupList();

void RegisterLightProbeGroupClass();
