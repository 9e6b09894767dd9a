/*
 * Creates, resets and frees the node pool, and keeps open search nodes in an array heap with the
 * smallest total at index 0. A pool is a node array plus buckets that head chains of node indexes,
 * so a reset only empties the buckets and the count. Heap entries carry a copy of the node's
 * total, so a search that lowers a total must call Reorder afterwards.
 */
#include "Navigation/Mesh/NavMeshNodePool.h"

#include <new>

NavMeshNodePool* NavMeshNodePool::Create(int maxNodes, int bucketCount)
{
    // Lookups mask the hash with bucketCount - 1 (32 buckets, mask 31), which needs a power of
    // two. The node limit keeps indexes below kNodeNone.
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

// Chains and nodes keep old contents, since AcquireNode rewrites both as it hands a node out. Node
// pointers from before are stale.
void NavMeshNodePool::ClearNodes()
{
    for (int i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = kNodeNone;
    m_NodeCount = 0;
}

NavMeshOpenList* NavMeshOpenList::Create(int capacity)
{
    if (capacity < 1 || capacity > kMaxNodePoolNodes)
        return nullptr;
    void* memory = NavMeshAlloc(sizeof(NavMeshOpenList));
    if (memory == nullptr)
        return nullptr;
    NavMeshOpenList* list = new (memory) NavMeshOpenList();
    // The extra entry is needed: Push refuses only above m_Capacity, so with capacity 8 a ninth
    // entry lands in m_Heap[8].
    list->m_Heap = static_cast<Entry*>(NavMeshAlloc(sizeof(Entry) * size_t(capacity + 1)));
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

void NavMeshOpenList::SiftUp(int i, Entry entry)
{
    while (i > 0)
    {
        const int parent = (i - 1) / 2;
        if (m_Heap[parent].total > entry.total)
        {
            m_Heap[i] = m_Heap[parent];
            i = parent;
        }
        else
            break;
    }
    m_Heap[i] = entry;
}

// Moves the hole down to a leaf along the smaller children, then lets SiftUp raise the entry from
// there to its place.
void NavMeshOpenList::TrickleDown(int i, Entry entry)
{
    int child = 2 * i + 1;
    while (child < m_Count)
    {
        if (child + 1 < m_Count && m_Heap[child].total > m_Heap[child + 1].total)
            ++child;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = 2 * i + 1;
    }
    SiftUp(i, entry);
}

void NavMeshOpenList::Push(NavMeshNode* node)
{
    if (m_Count > m_Capacity)
        return;
    ++m_Count;
    SiftUp(m_Count - 1, {node->total, node});
}

NavMeshNode* NavMeshOpenList::Pop()
{
    if (m_Count == 0)
        return nullptr;
    NavMeshNode* top = m_Heap[0].node;
    --m_Count;
    if (m_Count > 0)
        TrickleDown(0, m_Heap[m_Count]);
    return top;
}

// Finds the node by a linear scan and moves it up only, so its total must not have grown. A node
// not in the heap is ignored.
void NavMeshOpenList::Reorder(NavMeshNode* node)
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Heap[i].node == node)
        {
            SiftUp(i, {node->total, node});
            return;
        }
}
