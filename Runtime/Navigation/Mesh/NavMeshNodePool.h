// Search nodes for graph searches over polygons: a fixed pool found by reference through a small
// hash table, and the binary min-heap of open nodes ordered by total cost. Neither allocates
// after creation.
#pragma once

#include "Navigation/Mesh/NavMeshTypes.h"

constexpr uint32_t kNodeParentMask = 0x3FFFFFFFu;
constexpr uint32_t kNodeOpen = 1u << 30;
constexpr uint32_t kNodeClosed = 1u << 31;
constexpr uint16_t kNodeNone = 0xFFFF;
constexpr int kMaxNodePoolNodes = 65535;

struct NavMeshNode
{
    float position[3];
    float cost;
    float total;
    uint32_t parentAndState; // bits 0-29: parent index + 1 (0 = none), bit 30 open, bit 31 closed
    NavMeshPolyRef ref;
};

// Thomas Wang's 64-to-32-bit hash of a reference.
inline uint32_t NavMeshNodeHash(NavMeshPolyRef ref)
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

class NavMeshNodePool
{
public:
    // Null when maxNodes is not 1..65535, bucketCount is not a power of two, or memory runs out.
    static NavMeshNodePool* Create(int maxNodes, int bucketCount);
    static void Destroy(NavMeshNodePool* pool);

    void ClearNodes();
    NavMeshNode* FindNode(NavMeshPolyRef ref) const;
    NavMeshNode* AcquireNode(NavMeshPolyRef ref);
    int NodeIndex(const NavMeshNode* node) const { return int(node - m_Nodes); }
    NavMeshNode* NodeAt(int index) const { return index >= 0 && index < m_NodeCount ? &m_Nodes[index] : nullptr; }
    NavMeshNode* ParentOf(const NavMeshNode* node) const
    {
        return NodeAt(int(node->parentAndState & kNodeParentMask) - 1);
    }
    int MaxNodes() const { return m_MaxNodes; }
    int BucketCount() const { return m_BucketCount; }
    int NodeCount() const { return m_NodeCount; }

private:
    NavMeshNodePool() = default;
    NavMeshNode* m_Nodes = nullptr;
    uint16_t* m_Chain = nullptr;
    uint16_t* m_Buckets = nullptr;
    int32_t m_MaxNodes = 0;
    int32_t m_BucketCount = 0;
    int32_t m_NodeCount = 0;
};

class NavMeshOpenList
{
public:
    static NavMeshOpenList* Create(int capacity);
    static void Destroy(NavMeshOpenList* list);

    void Clear() { m_Count = 0; }
    bool IsEmpty() const { return m_Count == 0; }
    int Count() const { return m_Count; }
    // A full list ignores the push (a list made for its pool never fills: a node is in it once).
    void Push(NavMeshNode* node);
    NavMeshNode* Pop();
    void Reorder(NavMeshNode* node);

private:
    // A node with its total as it was pushed or reordered, so that ordering reads no node.
    struct Entry
    {
        float total;
        NavMeshNode* node;
    };
    NavMeshOpenList() = default;
    void SiftUp(int i, Entry entry);
    void TrickleDown(int i, Entry entry);
    int32_t m_Capacity = 0;
    Entry* m_Heap = nullptr;
    int32_t m_Count = 0;
};

// The pool lookups a search makes per neighbour, inline.
inline NavMeshNode* NavMeshNodePool::FindNode(NavMeshPolyRef ref) const
{
    for (uint16_t i = m_Buckets[NavMeshNodeHash(ref) & uint32_t(m_BucketCount - 1)]; i != kNodeNone; i = m_Chain[i])
        if (m_Nodes[i].ref == ref)
            return &m_Nodes[i];
    return nullptr;
}

inline NavMeshNode* NavMeshNodePool::AcquireNode(NavMeshPolyRef ref)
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
