#include "Rendering/Lighting/LightProbeGroup.h"

#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(LightProbeGroup, "LightProbeGroup", false, false)

LightProbeGroup::LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
LightProbeGroup::~LightProbeGroup() {}

namespace
{
void RegisterLightProbeGroupEntry()
{
    LightProbeGroup::RegisterClassA();
    RegisterTransferRedirects<LightProbeGroup>();
}
}  // namespace

void RegisterLightProbeGroupClass()
{
    RegisterInitializeClassCallback(kClassIDLightProbeGroup, RegisterLightProbeGroupEntry, nullptr, nullptr, nullptr);
}
