#include "Navigation/Crowd/NeighbourGrid.h"

#include "Navigation/Mesh/NavMeshTypes.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

namespace
{
// Cell coordinates are kept in 16 bits: a coordinate is clamped before it becomes an integer, so
// that a far or non-finite box neither overflows the conversion nor wraps the stored cell.
int CellOf(float v)
{
    const float f = std::floor(v);
    if (!(f >= -32767.0f))
        return -32767;
    return f > 32767.0f ? 32767 : int(f);
}
} // namespace

NeighbourGrid::~NeighbourGrid() { Release(); }

void NeighbourGrid::Release()
{
    NavMeshFree(m_Pool);
    NavMeshFree(m_Buckets);
    m_Pool = nullptr;
    m_Buckets = nullptr;
    m_PoolSize = m_BucketCount = m_ItemsUsed = 0;
}

bool NeighbourGrid::Size(int items)
{
    Release();
    const int poolSize = items < 0 ? 0 : (items > 65535 ? 65535 : items);
    int buckets = 1;
    while (buckets < poolSize)
        buckets <<= 1;
    m_Pool = static_cast<NeighbourGridItem*>(NavMeshAlloc(sizeof(NeighbourGridItem) * size_t(poolSize > 0 ? poolSize : 1)));
    m_Buckets = static_cast<uint16_t*>(NavMeshAlloc(sizeof(uint16_t) * size_t(buckets)));
    if (m_Pool == nullptr || m_Buckets == nullptr)
    {
        Release();
        return false;
    }
    m_PoolSize = poolSize;
    m_BucketCount = buckets;
    Reset(1.0f, 1.0f);
    return true;
}

void NeighbourGrid::Reset(float cellSizeX, float cellSizeZ)
{
    for (int i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = kEnd;
    m_ItemsUsed = 0;
    m_MinX = m_MinZ = 0xFFFF;
    m_MaxX = m_MaxZ = -0xFFFF;
    m_InvX = 1.0f / cellSizeX;
    m_InvZ = 1.0f / cellSizeZ;
}

int NeighbourGrid::BucketOf(int x, int z) const
{
    return int((uint32_t(x) * 73856093u ^ uint32_t(z) * 19349663u) & uint32_t(m_BucketCount - 1));
}

void NeighbourGrid::InsertBox(uint16_t id, const float* box)
{
    const int x0 = CellOf(box[0] * m_InvX), z0 = CellOf(box[1] * m_InvZ);
    const int x1 = CellOf(box[2] * m_InvX), z1 = CellOf(box[3] * m_InvZ);
    m_MinX = x0 < m_MinX ? x0 : m_MinX;
    m_MinZ = z0 < m_MinZ ? z0 : m_MinZ;
    m_MaxX = x1 > m_MaxX ? x1 : m_MaxX;
    m_MaxZ = z1 > m_MaxZ ? z1 : m_MaxZ;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            if (m_ItemsUsed >= m_PoolSize)
                return;
            const int index = m_ItemsUsed++;
            NeighbourGridItem& item = m_Pool[index];
            item.id = id;
            item.x = int16_t(x);
            item.z = int16_t(z);
            const int bucket = BucketOf(x, z);
            item.next = m_Buckets[bucket];
            m_Buckets[bucket] = uint16_t(index);
        }
}

int NeighbourGrid::FindInBox(const float* box, uint16_t* outIds, int maxIds) const
{
    if (m_BucketCount == 0 || maxIds <= 0)
        return 0;
    int x0 = CellOf(box[0] * m_InvX), z0 = CellOf(box[1] * m_InvZ);
    int x1 = CellOf(box[2] * m_InvX), z1 = CellOf(box[3] * m_InvZ);
    x0 = x0 > m_MinX ? x0 : m_MinX;
    x1 = x1 < m_MaxX ? x1 : m_MaxX;
    z0 = z0 > m_MinZ ? z0 : m_MinZ;
    z1 = z1 < m_MaxZ ? z1 : m_MaxZ;
    if (x0 > x1 || z0 > z1)
        return 0;
    int n = 0;
    auto addCell = [&](int x, int z, bool unique) {
        for (uint16_t i = m_Buckets[BucketOf(x, z)]; i != kEnd && n < maxIds; i = m_Pool[i].next)
        {
            const NeighbourGridItem& item = m_Pool[i];
            if (item.x != x || item.z != z)
                continue;
            bool held = false;
            for (int k = 0; unique && k < n && !held; ++k)
                held = outIds[k] == item.id;
            if (!held)
                outIds[n++] = item.id;
        }
    };
    if (x0 == x1 && z0 == z1)
    {
        addCell(x0, z0, false);
        return n;
    }
    const int cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
    const int64_t cells = int64_t(x1 - x0 + 1) * int64_t(z1 - z0 + 1);
    const int w = (x1 - x0 + 1) | 1, h = (z1 - z0 + 1) | 1;
    const int s = w > h ? w : h;
    // The spiral walks the square around the range's longer side: a thin range (one row of the
    // whole 16-bit width) has few cells but billions of spiral steps.
    const int64_t spiralSteps = int64_t(s) * s;
    if (spiralSteps > 65536 && spiralSteps > 4 * int64_t(m_ItemsUsed))
    {
        // A range of far more cells than there are items (clamped far boxes can span the whole
        // 16-bit range): the items are taken ring by ring around the centre instead of walking
        // every cell, which gives the spiral's near-first order without its billions of steps.
        int ring = -1;
        while (n < maxIds)
        {
            int next = INT32_MAX;
            for (int i = 0; i < m_ItemsUsed && n < maxIds; ++i)
            {
                const NeighbourGridItem& item = m_Pool[i];
                if (item.x < x0 || item.x > x1 || item.z < z0 || item.z > z1)
                    continue;
                const int dx = item.x > cx ? item.x - cx : cx - item.x, dz = item.z > cz ? item.z - cz : cz - item.z;
                const int r = dx > dz ? dx : dz;
                if (r <= ring)
                    continue;
                if (r > ring + 1)
                {
                    next = r < next ? r : next;
                    continue;
                }
                bool held = false;
                for (int k = 0; k < n && !held; ++k)
                    held = outIds[k] == item.id;
                if (!held)
                    outIds[n++] = item.id;
            }
            ++ring;
            if (next == INT32_MAX)
                break;  // nothing farther out
            ring = next - 1;
        }
        return n;
    }
    int ox = 0, oz = 0, dx = 0, dz = -1;
    int64_t visited = 0;
    for (int64_t step = 0; step < int64_t(s) * s && n < maxIds && visited < cells; ++step)
    {
        const int x = cx + ox, z = cz + oz;
        if (x >= x0 && x <= x1 && z >= z0 && z <= z1)
        {
            addCell(x, z, true);
            ++visited;
        }
        if (ox == oz || (ox < 0 && ox == -oz) || (ox > 0 && ox == 1 - oz))
        {
            const int t = dx;
            dx = -dz;
            dz = t;
        }
        ox += dx;
        oz += dz;
    }
    return n;
}

NeighbourGrid* CreateNeighbourGrid()
{
    void* memory = NavMeshAlloc(sizeof(NeighbourGrid));
    return memory != nullptr ? new (memory) NeighbourGrid() : nullptr;
}

void FreeNeighbourGrid(NeighbourGrid* grid)
{
    if (grid == nullptr)
        return;
    grid->~NeighbourGrid();
    NavMeshFree(grid);
}

void RebuildNeighbourGrid(NeighbourGrid& grid, const NeighbourGridEntry* members, int memberCount,
                          const NeighbourGridEntry* obstacles, int obstacleCount, float predictionTime)
{
    const int n = memberCount < 0 ? 0 : (memberCount > 65535 ? 65535 : memberCount);
    const int m = obstacleCount < 0 ? 0 : (obstacleCount > 65535 - n ? 65535 - n : obstacleCount);
    float cellX = 1.0f, cellZ = 1.0f;
    if (n + m > 0)
    {
        float sumX = 0.0f, sumZ = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            sumX += std::fabs(members[i].velocity[0]) * predictionTime + 2.0f * members[i].halfX;
            sumZ += std::fabs(members[i].velocity[2]) * predictionTime + 2.0f * members[i].halfZ;
        }
        for (int j = 0; j < m; ++j)
        {
            sumX += std::fabs(obstacles[j].velocity[0]) * predictionTime + 2.0f * obstacles[j].halfX;
            sumZ += std::fabs(obstacles[j].velocity[2]) * predictionTime + 2.0f * obstacles[j].halfZ;
        }
        cellX = sumX / float(n + m);
        cellZ = sumZ / float(n + m);
        cellX = cellX >= 1.0f ? cellX : 1.0f;
        cellZ = cellZ >= 1.0f ? cellZ : 1.0f;
    }
    grid.Reset(cellX, cellZ);
    auto insert = [&](const NeighbourGridEntry& e, int id) {
        const float ex = e.position[0] + e.velocity[0] * predictionTime, ez = e.position[2] + e.velocity[2] * predictionTime;
        const float box[4] = {std::fmin(e.position[0], ex) - e.halfX, std::fmin(e.position[2], ez) - e.halfZ,
                              std::fmax(e.position[0], ex) + e.halfX, std::fmax(e.position[2], ez) + e.halfZ};
        grid.InsertBox(uint16_t(id), box);
    };
    for (int i = 0; i < n; ++i)
        insert(members[i], i);
    for (int j = 0; j < m; ++j)
        insert(obstacles[j], n + j);
}
