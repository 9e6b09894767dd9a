#pragma once
// LightProbeGroup (class 220): the component that places light probes while a scene is baked. The
// positions it holds are baking input, kept out of player data; in the player the group is an
// empty behaviour that scenes may still hold and scripts may still find.

#include "Objects/GameObjects/Behaviour.h"

class LightProbeGroup : public Behaviour
{
    DECLARE_OBJECT_CLASS(LightProbeGroup, Behaviour)
public:
    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbeGroup() override;

    // The baked probes live in the scene's LightProbes asset; the group takes no part at run time.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

void RegisterLightProbeGroupClass();
