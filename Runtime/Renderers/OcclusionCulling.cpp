/*
 * Stores a scene's baked occlusion data and portals, and keeps the renderer scene informed of
 * portal states and of data changes. BuildOcclusionPortalStates binds each portal it finds to an
 * index; from then on SetOpen, AwakeFromLoad and Deactivate pass that portal's state to the
 * renderer scene. Loading and baking both end in TakeLoadedOcclusionData, which rebuilds the
 * instance id list from the renderer references. The classes are registered by two routes:
 * SceneSettings through the module's callbacks, the portal and area through
 * RegisterOcclusionCullingClasses.
 */
#include "Renderers/OcclusionCulling.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/ModuleManager.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(OcclusionPortal, "OcclusionPortal", false, false)
IMPLEMENT_OBJECT_CLASS(OcclusionArea, "OcclusionArea", false, false)
IMPLEMENT_OBJECT_CLASS(SceneSettings, "SceneSettings", false, false)

// ---------------------------------------------------------------------------------------------
// OcclusionPortal

OcclusionPortal::OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_Open(true), m_Center(0, 0, 0), m_Size(1, 1, 1), m_PortalIndex(-1)
{
}

// Without a game object the portal also counts as open, whatever m_Open holds.
bool OcclusionPortal::IsOpenEffective() const
{
    const GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() ? m_Open : true;
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    // An index of -1 means that no portal states have been built with this portal yet, so there is
    // no entry to update. The stored m_Open is picked up when they are.
    if (m_PortalIndex != -1)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->SetOcclusionPortalOpen(m_PortalIndex, IsOpenEffective());
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_PortalIndex != -1)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->SetOcclusionPortalOpen(m_PortalIndex, IsOpenEffective());
}

// Passes true outright instead of asking IsOpenEffective, so the result does not depend on whether
// the game object already reads as inactive here. The index is kept, which lets a later
// AwakeFromLoad restore the real state.
void OcclusionPortal::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    if (m_PortalIndex != -1)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->SetOcclusionPortalOpen(m_PortalIndex, true);
}

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open");
    // The bool takes a single byte, so the stream is aligned before the vectors. The order of
    // these calls is the stored layout.
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

// ---------------------------------------------------------------------------------------------
// OcclusionArea

OcclusionArea::OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_Size(1, 1, 1), m_Center(0, 0, 0), m_IsViewVolume(true)
{
}

// Repeats the constructor's defaults; change both together.
void OcclusionArea::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
    m_IsViewVolume = true;
}

// Size comes before center here, the reverse of OcclusionPortal, and the flag comes last with its
// own alignment.
template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Align();
}

// ---------------------------------------------------------------------------------------------
// SceneSettings

SceneSettings::SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_PVSData(kMemCulling), m_PVSObjectsArray(kMemCulling), m_PVSPortalsArray(kMemCulling),
      m_PVSObjectIDs(kMemCulling)
{
}

SceneSettings::~SceneSettings() {}

template<class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PVSData, "m_PVSData");
    // The byte array can have any length, so the stream is realigned before the reference arrays.
    transfer.Align();
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
    // Writing leaves the id list alone, since the renderer references have not changed.
    if (transfer.IsReading())
        TakeLoadedOcclusionData();
}

void SceneSettings::TakeLoadedOcclusionData()
{
    // The new slots hold no defined values until the loop has written each of them. Entry i always
    // belongs to renderer reference i, and the ids are rebuilt even when there are no baked bytes.
    m_PVSObjectIDs.resize_uninitialized(m_PVSObjectsArray.size());
    for (size_t i = 0; i < m_PVSObjectsArray.size(); ++i)
        m_PVSObjectIDs[i] = m_PVSObjectsArray[i].GetInstanceID();
    // The data would be loaded by the occlusion runtime here. Without one the scene keeps the bytes
    // (they are written back as read) and its cameras cull by their planes.
    if (!m_PVSData.empty())
        LogStringOnce(Format("SceneSettings: the scene's baked occlusion data (%d bytes, %d renderers, %d portals) is not used: this "
                             "player has no occlusion culling runtime; cameras cull by their view frustum only",
                             int(m_PVSData.size()), int(m_PVSObjectsArray.size()), int(m_PVSPortalsArray.size())),
                      kLogModeLog);
}

// Copies all three arrays, so the caller keeps its own. The id list must be rebuilt afterwards or
// it would still describe the previous renderers.
void SceneSettings::SetBakedData(const dynamic_array<uint8_t>& data, const dynamic_array<PPtr<Renderer> >& objects,
                                 const dynamic_array<PPtr<OcclusionPortal> >& portals)
{
    m_PVSData.assign(data.begin(), data.end());
    m_PVSObjectsArray.assign(objects.begin(), objects.end());
    m_PVSPortalsArray.assign(portals.begin(), portals.end());
    TakeLoadedOcclusionData();
}

void SceneSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->MarkOcclusionDataChanged();
}

void SceneSettings::MainThreadCleanup()
{
    // Only the settings object that currently fills the manager slot reports a change; cleaning up
    // another one leaves the renderer scene's data as it is.
    if (GetManagerFromContext(kSceneSettings) == this)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->MarkOcclusionDataChanged();
    Super::MainThreadCleanup();
}

// The cast also gives null when the slot is empty or holds another type.
SceneSettings* GetSceneSettings() { return dynamic_cast<SceneSettings*>(GetManagerFromContext(kSceneSettings)); }

// ---------------------------------------------------------------------------------------------
// Portal states and visibility merging

OcclusionPortalStates::OcclusionPortalStates(int portalCount) : m_Bits(kMemCulling), m_Count(portalCount < 0 ? 0 : portalCount)
{
    // Rounds up to whole 32-bit words: 33 portals need (33 + 31) / 32 = 2 words. The zero fill
    // makes every portal start closed, and a negative count has become 0 portals.
    m_Bits.resize_initialized(size_t((m_Count + 31) / 32), 0u);
}

// Portal 37 is bit 5 of word 1. An index outside the portals reads as closed, without the error
// that SetPortalOpen logs.
bool OcclusionPortalStates::IsOpen(int portal) const
{
    return portal >= 0 && portal < m_Count && (m_Bits[size_t(portal / 32)] & (1u << (portal % 32))) != 0;
}

void OcclusionPortalStates::SetPortalOpen(int portal, bool open)
{
    if (portal < 0 || portal >= m_Count)
    {
        ErrorString("Invalid portal index");
        return;
    }
    uint32_t& word = m_Bits[size_t(portal / 32)];
    const uint32_t bit = 1u << (portal % 32);
    word = open ? (word | bit) : (word & ~bit);
}

void BuildOcclusionPortalStates(const SceneSettings& settings, const int* portalUserIndices, int portalCount, OcclusionPortalStates& states)
{
    const int objectCount = int(settings.GetPVSObjects().size());
    const dynamic_array<PPtr<OcclusionPortal> >& portals = settings.GetPVSPortals();
    for (int p = 0; p < portalCount && p < states.GetPortalCount(); ++p)
    {
        // User indices number the renderers first and the portals after them: with 10 renderers,
        // user index 12 is portal 2, and index 7 gives -3 and is skipped.
        const int position = portalUserIndices[p] - objectCount;
        if (position < 0 || position >= int(portals.size()))
            continue;
        // Looked up without loading: a portal that is not there stays closed.
        OcclusionPortal* portal = dynamic_cast<OcclusionPortal*>(Object::IDToPointer(portals[size_t(position)].GetInstanceID()));
        if (portal == nullptr)
            continue;
        // The portal is given p, its place in the states, and not its position in the scene's
        // array, because p is the index SetOpen later passes to the renderer scene.
        portal->SetPortalIndex(p);
        states.SetPortalOpen(p, portal->IsOpenEffective());
    }
}

// With capacity 8, a first list {1, 3} and others {3, 5} and {5, 9} give {1, 3, 5} and a count of
// 3: the repeated 3 and 5 are dropped, and 9 is out of range.
int MergeVisibilityIndexLists(int* first, int firstCount, int capacity, const int* const* others, const int* otherCounts, int otherListCount)
{
    if (capacity <= 0)
        return firstCount;
    dynamic_array<uint32_t> seen(kMemTempAlloc);
    seen.resize_initialized(size_t((capacity + 31) / 32), 0u);
    // Returns true only the first time it meets an index within range, and records it in the same
    // step.
    auto mark = [&](int index) {
        if (index < 0 || index >= capacity)
            return false;
        uint32_t& word = seen[size_t(index / 32)];
        const uint32_t bit = 1u << (index % 32);
        const bool fresh = (word & bit) == 0;
        word |= bit;
        return fresh;
    };
    // The first list is only recorded, not filtered, so any duplicates or out-of-range entries
    // already in it stay and still count towards the room.
    for (int i = 0; i < firstCount; ++i)
        mark(first[i]);
    int count = firstCount;
    for (int list = 0; list < otherListCount; ++list)
        for (int i = 0; i < otherCounts[list]; ++i)
        {
            const int index = others[list][i];
            // Room is tested before marking, so nothing is written past the capacity.
            if (count < capacity && mark(index))
                first[count++] = index;
        }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Registration: the module registers the scene objects; it has no runtime to set up.

namespace
{
void RegisterOcclusionPortalClass()
{
    OcclusionPortal::RegisterClassA();
    RegisterTransferRedirects<OcclusionPortal>();
}

void RegisterOcclusionAreaClass()
{
    OcclusionArea::RegisterClassA();
    RegisterTransferRedirects<OcclusionArea>();
}

void RegisterSceneSettingsClass()
{
    SceneSettings::RegisterClassA();
    RegisterTransferRedirects<SceneSettings>();
}

void RegisterOcclusionModuleClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(kClassIDSceneSettings, RegisterSceneSettingsClass, nullptr, nullptr, nullptr);
}

// The constructor of the global instance hands over the callbacks during static initialization.
// The callbacks it does not set stay zero from the braces.
struct OcclusionModuleRecord
{
    OcclusionModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterOcclusionModuleClasses;
        SetModuleCallbacks(kModuleUmbra, callbacks);
    }
} gOcclusionModuleRecord;
}  // namespace

// Leaves out SceneSettings, whose registration depends on the module's callback being run.
void RegisterOcclusionCullingClasses()
{
    RegisterInitializeClassCallback(kClassIDOcclusionPortal, RegisterOcclusionPortalClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDOcclusionArea, RegisterOcclusionAreaClass, nullptr, nullptr, nullptr);
}
