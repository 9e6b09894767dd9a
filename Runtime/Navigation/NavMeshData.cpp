#include "Navigation/NavMeshData.h"

#include "Foundation/Log/Log.h"
#include "Navigation/Mesh/NavMeshTileData.h"
#include "Navigation/NavMeshManager.h"

IMPLEMENT_OBJECT_CLASS(NavMeshData, "NavMeshData", false, false)

NavMeshData::NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_NavMeshParams() {}

NavMeshData::~NavMeshData() {}

void NavMeshData::MainThreadCleanup()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadNavMeshData(this);
    Super::MainThreadCleanup();
}

void NavMeshData::SwapTileBlobs()
{
    for (NavMeshTileData& tile : m_NavMeshTiles)
    {
        dynamic_array<uint8_t>& data = tile.m_MeshData;
        if (data.empty())
            continue;
        // Without a header in machine order the sections cannot be measured: the blob stays as
        // it is and the manager refuses it when it is inserted.
        if (!dtNavMeshHeaderSwapEndian(data.data(), data.size()))
        {
            ErrorString("!dtNavMeshHeaderSwapEndian (&data[0])");
            continue;
        }
        if (!dtNavMeshDataSwapEndian(data.data(), data.size()))
            ErrorString("!dtNavMeshDataSwapEndian (&data[0], data.size ())");
    }
}
