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
uint32_t NavMeshNodeHash(NavMeshPolyRef ref);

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
    NavMeshOpenList() = default;
    void SiftUp(int i, NavMeshNode* node);
    void TrickleDown(int i, NavMeshNode* node);
    int32_t m_Capacity = 0;
    NavMeshNode** m_Heap = nullptr;
    int32_t m_Count = 0;
};
