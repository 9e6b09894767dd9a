// A hashed uniform grid over the x-z plane for the crowd's neighbour searches: one small item per
// covered cell for the box of every member and obstacle, rebuilt each frame, its cell size adapted
// to the crowd. Ids are 16-bit (members first, then obstacles). Memory comes from the navigation
// allocation hooks and is sized only when capacities grow.
#pragma once

#include <cstdint>

struct NeighbourGridItem
{
    uint16_t id;
    uint16_t next;
    int16_t x;
    int16_t z;
};
static_assert(sizeof(NeighbourGridItem) == 8);

class NeighbourGrid
{
public:
    static constexpr uint16_t kEnd = 0xFFFF;

    NeighbourGrid() = default;
    ~NeighbourGrid();
    NeighbourGrid(const NeighbourGrid&) = delete;
    NeighbourGrid& operator=(const NeighbourGrid&) = delete;

    // Room for min(items, 65535) items and a power-of-two bucket count; false when memory fails.
    bool Size(int items);
    void Reset(float cellSizeX, float cellSizeZ);
    // box = (min x, min z, max x, max z). Cells beyond a full pool are dropped. The id's point (its
    // owner's position, kept inside the box; the box's centre when not given) is what searches
    // measure its distance by.
    void InsertBox(uint16_t id, const float* box);
    void InsertBox(uint16_t id, const float* box, float x, float z);
    // The ids of the items in the box's cells, each once, nearest first: at most `maxIds`, the
    // nearest of them by the distance of their points from the box's centre (ties by id). The
    // search walks rings of cells round the centre's own cell and stops once no unseen id can be
    // nearer than the farthest kept, so a cut drops the farthest ids, wherever the box meets the
    // edge of the used cells.
    int FindInBox(const float* box, uint16_t* outIds, int maxIds) const;

    int ItemsUsed() const { return m_ItemsUsed; }
    int PoolSize() const { return m_PoolSize; }
    int BucketCount() const { return m_BucketCount; }
    float InverseCellSizeX() const { return m_InvX; }
    float InverseCellSizeZ() const { return m_InvZ; }
    void Bounds(int& minX, int& minZ, int& maxX, int& maxZ) const { minX = m_MinX, minZ = m_MinZ, maxX = m_MaxX, maxZ = m_MaxZ; }

private:
    int BucketOf(int x, int z) const;
    void Release();

    float m_InvX = 1.0f, m_InvZ = 1.0f;
    NeighbourGridItem* m_Pool = nullptr;
    int m_ItemsUsed = 0;
    int m_PoolSize = 0;
    uint16_t* m_Buckets = nullptr;
    int m_BucketCount = 0;
    float* m_Points = nullptr;  // x and z of each id below m_PointCount
    int m_PointCount = 0;
    int m_MinX = 0xFFFF, m_MinZ = 0xFFFF, m_MaxX = -0xFFFF, m_MaxZ = -0xFFFF;
};

NeighbourGrid* CreateNeighbourGrid();
void FreeNeighbourGrid(NeighbourGrid* grid);

// What the rebuild reads of a member (position, velocity, radius) or an obstacle (radius replaced
// by the bounds' half extents in x and z).
struct NeighbourGridEntry
{
    float position[3];
    float velocity[3];
    float halfX;
    float halfZ;
};

// The crowd's per-frame rebuild: cell sizes from the mean swept extents (at least 1), then the
// members' boxes with ids 0 .. n - 1 and the obstacles' with ids n ..; at most 65535 ids in all.
void RebuildNeighbourGrid(NeighbourGrid& grid, const NeighbourGridEntry* members, int memberCount,
                          const NeighbourGridEntry* obstacles, int obstacleCount, float predictionTime);
