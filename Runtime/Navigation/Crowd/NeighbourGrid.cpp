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
    NavMeshFree(m_Points);
    m_Pool = nullptr;
    m_Buckets = nullptr;
    m_Points = nullptr;
    m_PoolSize = m_BucketCount = m_ItemsUsed = m_PointCount = 0;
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
    // One point for each id below the pool size (a grid never holds more ids than items).
    m_Points = static_cast<float*>(NavMeshAlloc(sizeof(float) * 2 * size_t(poolSize > 0 ? poolSize : 1)));
    if (m_Pool == nullptr || m_Buckets == nullptr || m_Points == nullptr)
    {
        Release();
        return false;
    }
    m_PoolSize = poolSize;
    m_PointCount = poolSize;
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

void NeighbourGrid::InsertBox(uint16_t id, const float* box) { InsertBox(id, box, 0.5f * (box[0] + box[2]), 0.5f * (box[1] + box[3])); }

void NeighbourGrid::InsertBox(uint16_t id, const float* box, float x, float z)
{
    if (id < m_PointCount)
    {
        // Kept inside the box, so that the point lies in one of the id's cells.
        m_Points[2 * id] = std::fmin(std::fmax(x, box[0]), box[2]);
        m_Points[2 * id + 1] = std::fmin(std::fmax(z, box[1]), box[3]);
    }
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

namespace
{
// The ids kept so far and their squared distances, a max-heap on (distance, id): the root is the
// farthest kept, the one a nearer id replaces once the list is full.
struct NearestIds
{
    uint16_t* ids;
    float* distances;
    int count;
    int capacity;

    static bool Before(float d, uint16_t id, float e, uint16_t other) { return d < e || (d == e && id < other); }
    bool Full() const { return count == capacity; }
    void Offer(uint16_t id, float d)
    {
        if (Full() && !Before(d, id, distances[0], ids[0]))
            return;
        for (int k = 0; k < count; ++k)
            if (ids[k] == id)
                return;
        int at;
        if (!Full())
        {
            // Sift the new leaf up.
            at = count++;
            while (at > 0)
            {
                const int parent = (at - 1) / 2;
                if (!Before(distances[parent], ids[parent], d, id))
                    break;
                ids[at] = ids[parent], distances[at] = distances[parent];
                at = parent;
            }
        }
        else
            at = SiftDown(0, d, id, count);
        ids[at] = id, distances[at] = d;
    }
    // Where (d, id) settles when it replaces the entry at `at` of a heap of `size`.
    int SiftDown(int at, float d, uint16_t id, int size)
    {
        for (;;)
        {
            int child = 2 * at + 1;
            if (child >= size)
                return at;
            if (child + 1 < size && Before(distances[child], ids[child], distances[child + 1], ids[child + 1]))
                ++child;
            if (!Before(d, id, distances[child], ids[child]))
                return at;
            ids[at] = ids[child], distances[at] = distances[child];
            at = child;
        }
    }
    // Nearest first.
    void Sort()
    {
        for (int size = count; size > 1; --size)
        {
            const uint16_t id = ids[size - 1];
            const float d = distances[size - 1];
            ids[size - 1] = ids[0], distances[size - 1] = distances[0];
            const int at = SiftDown(0, d, id, size - 1);
            ids[at] = id, distances[at] = d;
        }
    }
};
} // namespace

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
    // Distances are taken from the box's centre (the asking member's position), and the walk
    // starts at its own cell, wherever the box was cut by the used cells.
    const float px = 0.5f * (box[0] + box[2]), pz = 0.5f * (box[1] + box[3]);
    const int cx = CellOf(px * m_InvX), cz = CellOf(pz * m_InvZ);

    float localDistances[128];
    float* distances = localDistances;
    if (maxIds > 128)
    {
        distances = static_cast<float*>(NavMeshAllocTemp(sizeof(float) * size_t(maxIds)));
        if (distances == nullptr)
            distances = localDistances, maxIds = 128;
    }
    NearestIds nearest = {outIds, distances, 0, maxIds};
    const float cellX = 1.0f / m_InvX, cellZ = 1.0f / m_InvZ;
    auto offer = [&](const NeighbourGridItem& item) {
        float qx, qz;
        if (item.id < m_PointCount)
            qx = m_Points[2 * item.id], qz = m_Points[2 * item.id + 1];
        else
            qx = (float(item.x) + 0.5f) * cellX, qz = (float(item.z) + 0.5f) * cellZ;  // an id without a point: its cell's centre
        const float dx = qx - px, dz = qz - pz;
        const float d = dx * dx + dz * dz;
        nearest.Offer(item.id, d == d ? d : INFINITY);
    };
    auto addCell = [&](int x, int z) {
        for (uint16_t i = m_Buckets[BucketOf(x, z)]; i != kEnd; i = m_Pool[i].next)
            if (m_Pool[i].x == x && m_Pool[i].z == z)
                offer(m_Pool[i]);
    };

    const int64_t cells = int64_t(x1 - x0 + 1) * int64_t(z1 - z0 + 1);
    if (cells > 65536 && cells > 4 * int64_t(m_ItemsUsed))
    {
        // A range of far more cells than there are items (clamped far boxes can span the whole
        // 16-bit range): every item in it is offered instead of walking the cells.
        for (int i = 0; i < m_ItemsUsed; ++i)
        {
            const NeighbourGridItem& item = m_Pool[i];
            if (item.x >= x0 && item.x <= x1 && item.z >= z0 && item.z <= z1)
                offer(item);
        }
    }
    else
    {
        // Square rings round the centre cell, nearest first. An id first met in ring k has its
        // point in a cell of ring k or beyond, so ids not met by the end of ring k lie farther than
        // k cells: once the list is full and its farthest is nearer than that, nothing unseen can
        // replace it.
        const float minCell = cellX < cellZ ? cellX : cellZ;
        auto larger = [](int a, int b) { return a > b ? a : b; };
        const int first = larger(larger(x0 - cx, cx - x1), larger(larger(z0 - cz, cz - z1), 0));
        const int last = larger(larger(cx - x0, x1 - cx), larger(cz - z0, z1 - cz));
        for (int k = first; k <= last; ++k)
        {
            if (k == 0)
                addCell(cx, cz);
            else
            {
                const int rowX0 = larger(x0, cx - k), rowX1 = x1 < cx + k ? x1 : cx + k;
                for (int z : {cz - k, cz + k})
                    if (z >= z0 && z <= z1)
                        for (int x = rowX0; x <= rowX1; ++x)
                            addCell(x, z);
                const int columnZ0 = larger(z0, cz - k + 1), columnZ1 = z1 < cz + k - 1 ? z1 : cz + k - 1;
                for (int x : {cx - k, cx + k})
                    if (x >= x0 && x <= x1)
                        for (int z = columnZ0; z <= columnZ1; ++z)
                            addCell(x, z);
            }
            const float reach = float(k) * minCell * 0.9999f;
            if (nearest.Full() && nearest.distances[0] <= reach * reach)
                break;
        }
    }
    nearest.Sort();
    if (distances != localDistances)
        NavMeshFreeTemp(distances);
    return nearest.count;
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
        grid.InsertBox(uint16_t(id), box, e.position[0], e.position[2]);
    };
    for (int i = 0; i < n; ++i)
        insert(members[i], i);
    for (int j = 0; j < m; ++j)
        insert(obstacles[j], n + j);
}
