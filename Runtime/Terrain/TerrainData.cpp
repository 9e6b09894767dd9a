/*
 * Carries a terrain asset's four parts through loading, checking and cleanup, and tells the game
 * objects that use it when something changes. The users are a sorted list of instance ids without
 * duplicates, so a game object that is gone resolves to null and is skipped. NotifyUsers and
 * NotifyUsersTreeChanged walk that list, calling the user's Terrain component first and then
 * sending the terrain-changed message. The class registration also hooks in the sweep that deletes
 * leftover terrain data at unload.
 */
#include "Terrain/TerrainData.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/TransferRedirects.h"
#include "Terrain/Terrain.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(TerrainData, "TerrainData", false, false)

TerrainData::TerrainData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this, &m_Heightmap), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase, &m_Heightmap), m_Heightmap(this)
{
}

TerrainData::~TerrainData() {}

void TerrainData::MainThreadCleanup()
{
    // Users are told first, while the parts still hold their data for a receiver to read.
    NotifyUsers(static_cast<TerrainChangedFlags>(256));
    m_SplatDatabase.Cleanup();
    m_TreeDatabase.Cleanup();
    m_DetailDatabase.Cleanup();
    Super::MainThreadCleanup();
}

void TerrainData::CheckConsistency()
{
    Super::CheckConsistency();
    m_Heightmap.CheckConsistency();
    m_TreeDatabase.ValidateTrees(this);
    m_DetailDatabase.CheckConsistency();
    m_DetailDatabase.RemoveInvalidLayers();
}

void TerrainData::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    m_SplatDatabase.AwakeFromLoadThreaded();
    m_DetailDatabase.AwakeFromLoadThreaded();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_SplatDatabase.AwakeFromLoad();
    m_DetailDatabase.AwakeFromLoad();
    m_TreeDatabase.RefreshPrototypes();
    // Sent only after RefreshPrototypes, so a receiver that reads the tree prototypes sees the
    // refreshed ones.
    NotifyUsers(kTerrainTreeOrDetailPrototypes);
    m_Heightmap.AwakeFromLoad();
}

bool TerrainData::HasUser(const GameObject* user) const
{
    const int id = user != nullptr ? user->GetInstanceID() : 0;
    return std::binary_search(m_Users.begin(), m_Users.end(), id);
}

void TerrainData::AddUser(const GameObject* user)
{
    const int id = user != nullptr ? user->GetInstanceID() : 0;
    // The search gives both the place of an id already there and the slot that keeps the order:
    // adding 7 to {3, 9} inserts before 9, and adding 9 again changes nothing. HasUser's binary
    // search depends on this order. A null user counts as id 0.
    auto at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at == m_Users.end() || *at != id)
        m_Users.insert(at, id);
}

void TerrainData::RemoveUser(const GameObject* user)
{
    const int id = user != nullptr ? user->GetInstanceID() : 0;
    auto at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at != m_Users.end() && *at == id)
        m_Users.erase(at);
}

namespace
{
// The message the collider and scripts hear ("OnTerrainChanged" with the flags).
void SendTerrainChanged(GameObject& user, int flags)
{
    MessageData data;
    data.type = kTerrainChanged.parameterClassId;
    data.intValue = flags;
    user.SendMessageAny(kTerrainChanged, data);
}
}  // namespace

void TerrainData::NotifyUsers(TerrainChangedFlags flags)
{
    // By index: a receiver may change the list while it is told.
    for (size_t i = 0; i < m_Users.size(); ++i)
    {
        GameObject* user = PPtr<GameObject>::FromInstanceID(m_Users[i]).Dereference();
        if (user == nullptr)
            continue;
        if (Terrain* terrain = static_cast<Terrain*>(user->QueryComponentImplementation(kClassIDTerrain)))
            terrain->OnTerrainChanged(flags);
        SendTerrainChanged(*user, int(flags));
    }
}

// The same walk as NotifyUsers, but each terrain invalidates just the one tree. The message
// carries the general tree-instances flag, so its receivers do not learn the index.
void TerrainData::NotifyUsersTreeChanged(int index)
{
    for (size_t i = 0; i < m_Users.size(); ++i)
    {
        GameObject* user = PPtr<GameObject>::FromInstanceID(m_Users[i]).Dereference();
        if (user == nullptr)
            continue;
        if (Terrain* terrain = static_cast<Terrain*>(user->QueryComponentImplementation(kClassIDTerrain)))
            terrain->InvalidateTree(index);
        SendTerrainChanged(*user, int(kTerrainTreeInstances));
    }
}

namespace
{
void RegisterTerrainDataEntry()
{
    TerrainData::RegisterClassA();
    RegisterTransferRedirects<TerrainData>();
}

// Between the engine's first and final pass over the objects left at unload: no terrain data
// outlives this point (what it holds refers to objects the final pass deletes).
void InitializeTerrainDataClass() { GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Register(DeleteRemainingTerrainData); }
void CleanupTerrainDataClass() { GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Unregister(DeleteRemainingTerrainData); }
}  // namespace

void DeleteRemainingTerrainData()
{
    // The ids are gathered before the first deletion, so the search never runs over objects that
    // are being deleted.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(kClassIDTerrainData, ids, false);
    for (int id : ids)
        DeleteObjectInternal(Object::IDToPointer(id));
}

void RegisterTerrainDataClass()
{
    RegisterInitializeClassCallback(kClassIDTerrainData, RegisterTerrainDataEntry, InitializeTerrainDataClass, nullptr,
                                    CleanupTerrainDataClass);
}
