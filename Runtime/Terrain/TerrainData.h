#pragma once
// The terrain asset: the height field, the texture layers, the details and the trees of one
// terrain, and the sorted list of game objects that use it, told of every change.

#include "Objects/BaseClasses/EditorExtension.h"
#include "Terrain/DetailDatabase.h"
#include "Terrain/Heightmap.h"
#include "Terrain/SplatDatabase.h"
#include "Terrain/TerrainServices.h"
#include "Terrain/TreeDatabase.h"

class GameObject;

class TerrainData : public NamedObject, public TerrainDataUsers
{
    DECLARE_OBJECT_CLASS(TerrainData, NamedObject)
public:
    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainData() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoadThreaded() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    int GetInstanceID() const override { return Object::GetInstanceID(); }
    void NotifyUsers(TerrainChangedFlags flags) override;
    // One tree instance changed: every user terrain refreshes it.
    void NotifyUsersTreeChanged(int index);

    bool HasUser(const GameObject* user) const;
    void AddUser(const GameObject* user);
    void RemoveUser(const GameObject* user);
    const TerrainVector<int>& GetUsers() const { return m_Users; }

    Heightmap& GetHeightmap() { return m_Heightmap; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    TerrainVector<int> m_Users;
};

template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kMetaHidden);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kMetaHidden);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kMetaHidden);
}

void RegisterTerrainDataClass();
// Deletes every terrain data left (the engine's unload runs it after its first pass over the objects).
void DeleteRemainingTerrainData();
