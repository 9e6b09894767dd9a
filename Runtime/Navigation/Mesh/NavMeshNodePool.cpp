#include "Navigation/Mesh/NavMeshNodePool.h"

#include <new>

uint32_t NavMeshNodeHash(NavMeshPolyRef ref)
{
    uint64_t k = ref;
    k = ~k + (k << 18);
    k ^= k >> 31;
    k *= 21;
    k ^= k >> 11;
    k *= 65;
    k ^= k >> 22;
    return uint32_t(k);
}

NavMeshNodePool* NavMeshNodePool::Create(int maxNodes, int bucketCount)
{
    if (maxNodes < 1 || maxNodes > kMaxNodePoolNodes || bucketCount < 1 || (bucketCount & (bucketCount - 1)) != 0)
        return nullptr;
    void* memory = NavMeshAlloc(sizeof(NavMeshNodePool));
    if (memory == nullptr)
        return nullptr;
    NavMeshNodePool* pool = new (memory) NavMeshNodePool();
    pool->m_Nodes = static_cast<NavMeshNode*>(NavMeshAlloc(sizeof(NavMeshNode) * size_t(maxNodes)));
    pool->m_Chain = static_cast<uint16_t*>(NavMeshAlloc(sizeof(uint16_t) * size_t(maxNodes)));
    pool->m_Buckets = static_cast<uint16_t*>(NavMeshAlloc(sizeof(uint16_t) * size_t(bucketCount)));
    if (pool->m_Nodes == nullptr || pool->m_Chain == nullptr || pool->m_Buckets == nullptr)
    {
        Destroy(pool);
        return nullptr;
    }
    pool->m_MaxNodes = maxNodes;
    pool->m_BucketCount = bucketCount;
    for (int i = 0; i < maxNodes; ++i)
        pool->m_Chain[i] = kNodeNone;
    pool->ClearNodes();
    return pool;
}

void NavMeshNodePool::Destroy(NavMeshNodePool* pool)
{
    if (pool == nullptr)
        return;
    NavMeshFree(pool->m_Nodes);
    NavMeshFree(pool->m_Chain);
    NavMeshFree(pool->m_Buckets);
    pool->~NavMeshNodePool();
    NavMeshFree(pool);
}

void NavMeshNodePool::ClearNodes()
{
    for (int i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = kNodeNone;
    m_NodeCount = 0;
}

NavMeshNode* NavMeshNodePool::FindNode(NavMeshPolyRef ref) const
{
    for (uint16_t i = m_Buckets[NavMeshNodeHash(ref) & uint32_t(m_BucketCount - 1)]; i != kNodeNone; i = m_Chain[i])
        if (m_Nodes[i].ref == ref)
            return &m_Nodes[i];
    return nullptr;
}

NavMeshNode* NavMeshNodePool::AcquireNode(NavMeshPolyRef ref)
{
    const uint32_t bucket = NavMeshNodeHash(ref) & uint32_t(m_BucketCount - 1);
    for (uint16_t i = m_Buckets[bucket]; i != kNodeNone; i = m_Chain[i])
        if (m_Nodes[i].ref == ref)
            return &m_Nodes[i];
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t index = uint16_t(m_NodeCount++);
    NavMeshNode& node = m_Nodes[index];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.ref = ref;
    node.parentAndState = 0;
    m_Chain[index] = m_Buckets[bucket];
    m_Buckets[bucket] = index;
    return &node;
}

NavMeshOpenList* NavMeshOpenList::Create(int capacity)
{
    if (capacity < 1 || capacity > kMaxNodePoolNodes)
        return nullptr;
    void* memory = NavMeshAlloc(sizeof(NavMeshOpenList));
    if (memory == nullptr)
        return nullptr;
    NavMeshOpenList* list = new (memory) NavMeshOpenList();
    list->m_Heap = static_cast<NavMeshNode**>(NavMeshAlloc(sizeof(NavMeshNode*) * size_t(capacity + 1)));
    if (list->m_Heap == nullptr)
    {
        Destroy(list);
        return nullptr;
    }
    list->m_Capacity = capacity;
    return list;
}

void NavMeshOpenList::Destroy(NavMeshOpenList* list)
{
    if (list == nullptr)
        return;
    NavMeshFree(list->m_Heap);
    list->~NavMeshOpenList();
    NavMeshFree(list);
}

void NavMeshOpenList::SiftUp(int i, NavMeshNode* node)
{
    while (i > 0)
    {
        const int parent = (i - 1) / 2;
        if (m_Heap[parent]->total > node->total)
        {
            m_Heap[i] = m_Heap[parent];
            i = parent;
        }
        else
            break;
    }
    m_Heap[i] = node;
}

void NavMeshOpenList::TrickleDown(int i, NavMeshNode* node)
{
    int child = 2 * i + 1;
    while (child < m_Count)
    {
        if (child + 1 < m_Count && m_Heap[child]->total > m_Heap[child + 1]->total)
            ++child;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = 2 * i + 1;
    }
    SiftUp(i, node);
}

void NavMeshOpenList::Push(NavMeshNode* node)
{
    if (m_Count > m_Capacity)
        return;
    ++m_Count;
    SiftUp(m_Count - 1, node);
}

NavMeshNode* NavMeshOpenList::Pop()
{
    if (m_Count == 0)
        return nullptr;
    NavMeshNode* top = m_Heap[0];
    --m_Count;
    if (m_Count > 0)
        TrickleDown(0, m_Heap[m_Count]);
    return top;
}

void NavMeshOpenList::Reorder(NavMeshNode* node)
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Heap[i] == node)
        {
            SiftUp(i, node);
            return;
        }
}
