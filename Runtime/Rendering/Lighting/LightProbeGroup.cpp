/*
 * Keeps enabled light probe groups in one global intrusive list and registers their class. Each
 * group carries its own list node, so joining and leaving allocate nothing.
 */
#include "Rendering/Lighting/LightProbeGroup.h"

#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(LightProbeGroup, "LightProbeGroup", false, false)

namespace
{
List<LightProbeGroup> gLightProbeGroupList;
}

List<LightProbeGroup>& GetLightProbeGroupList() { return gLightProbeGroupList; }

LightProbeGroup::LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
LightProbeGroup::~LightProbeGroup() {}

void LightProbeGroup::AddToManager()
{
    // Leaving the list first lets a group that is already in it be added again: it moves to the
    // front instead of being linked twice.
    m_Node.RemoveFromList();
    m_Node.InsertBefore(gLightProbeGroupList.First());
}

void LightProbeGroup::RemoveFromManager() { m_Node.RemoveFromList(); }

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
