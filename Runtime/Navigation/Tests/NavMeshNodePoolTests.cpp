// The node pool and the open list: the hash against values of a Python model of the same integer
// steps, acquiring, clearing and filling the pool, the size limits, and the heap's order with
// equal totals and after a total drops.
#include "Navigation/Mesh/NavMeshNodePool.h"
#include "Navigation/Tests/NavMeshTestSupport.h"

#include <algorithm>
#include <random>
#include <vector>

using NavMeshNodes = NavMeshHooksTest;

TEST_F(NavMeshNodes, HashMatchesTheIntegerModel)
{
    // python3: k = ~k + (k << 18); k ^= k >> 31; k *= 21; k ^= k >> 11; k *= 65; k ^= k >> 22 (mod 2^64).
    const struct
    {
        NavMeshPolyRef ref;
        uint32_t hash;
    } cases[] = {{0, 0x2aeaa2abu},
                 {1, 0x15515fbcu},
                 {0x0001000000100005ull, 0xc6848689u},
                 {0x0001000000010007ull, 0x415b592eu},
                 {0xFFFFFFFFFFFFFFFFull, 0x1fbbf8eau}};
    for (const auto& c : cases)
        EXPECT_EQ(NavMeshNodeHash(c.ref), c.hash) << std::hex << c.ref;
}

TEST_F(NavMeshNodes, AcquireFindClearAndFill)
{
    NavMeshNodePool* pool = NavMeshNodePool::Create(64, 32);
    ASSERT_NE(pool, nullptr);
    NavMeshNode* a = pool->AcquireNode(EncodePolyRef(1, 3, 0, 5));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->cost, 0.0f);
    EXPECT_EQ(a->parentAndState, 0u);
    a->cost = 5.0f;
    a->total = 9.0f;
    a->parentAndState = kNodeClosed | 3;
    EXPECT_EQ(pool->AcquireNode(EncodePolyRef(1, 3, 0, 5)), a);
    EXPECT_EQ(pool->FindNode(EncodePolyRef(1, 3, 0, 5)), a);
    EXPECT_EQ(pool->FindNode(EncodePolyRef(2, 3, 0, 5)), nullptr);
    pool->ClearNodes();
    EXPECT_EQ(pool->FindNode(EncodePolyRef(1, 3, 0, 5)), nullptr);
    NavMeshNode* fresh = pool->AcquireNode(EncodePolyRef(1, 3, 0, 5));
    EXPECT_EQ(fresh->cost, 0.0f);
    EXPECT_EQ(fresh->total, 0.0f);
    EXPECT_EQ(fresh->parentAndState, 0u);
    pool->ClearNodes();
    std::vector<NavMeshNode*> nodes;
    for (int i = 0; i < 64; ++i)
    {
        NavMeshNode* n = pool->AcquireNode(EncodePolyRef(1, uint32_t(i / 7), 0, uint32_t(i)));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(pool->NodeIndex(n), i);
        nodes.push_back(n);
    }
    EXPECT_EQ(pool->AcquireNode(EncodePolyRef(1, 99, 0, 99)), nullptr) << "the 65th reference";
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(pool->FindNode(EncodePolyRef(1, uint32_t(i / 7), 0, uint32_t(i))), nodes[size_t(i)]);
    nodes[10]->parentAndState = uint32_t(4 + 1) | kNodeOpen;
    EXPECT_EQ(pool->ParentOf(nodes[10]), nodes[4]);
    EXPECT_EQ(pool->ParentOf(nodes[4]), nullptr);
    NavMeshNodePool::Destroy(pool);

    EXPECT_EQ(NavMeshNodePool::Create(65536, 1024), nullptr) << "u16 indices";
    EXPECT_EQ(NavMeshNodePool::Create(0, 32), nullptr);
    EXPECT_EQ(NavMeshNodePool::Create(64, 24), nullptr);
    NavMeshNodePool* largest = NavMeshNodePool::Create(65535, 16384);
    ASSERT_NE(largest, nullptr);
    NavMeshNodePool::Destroy(largest);
    NavMeshCountingHooks::FailAfter(2);
    EXPECT_EQ(NavMeshNodePool::Create(64, 32), nullptr);
    NavMeshCountingHooks::FailAfter(-1);
}

TEST_F(NavMeshNodes, OpenListOrder)
{
    NavMeshNodePool* pool = NavMeshNodePool::Create(256, 64);
    NavMeshOpenList* open = NavMeshOpenList::Create(256);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(open, nullptr);
    // Equal totals: the first pushed stays on top.
    NavMeshNode* first = pool->AcquireNode(1);
    NavMeshNode* second = pool->AcquireNode(2);
    NavMeshNode* third = pool->AcquireNode(3);
    for (NavMeshNode* n : {first, second, third})
    {
        n->total = 4.0f;
        open->Push(n);
    }
    EXPECT_EQ(open->Pop(), first);
    EXPECT_EQ(open->Count(), 2);
    open->Clear();
    EXPECT_TRUE(open->IsEmpty());
    EXPECT_EQ(open->Pop(), nullptr);

    // Random totals come out in order; a lowered total comes out next.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> totals(0, 40);
    pool->ClearNodes();
    std::vector<NavMeshNode*> nodes;
    for (int i = 0; i < 200; ++i)
    {
        NavMeshNode* n = pool->AcquireNode(NavMeshPolyRef(i + 1));
        n->total = float(totals(rng));
        open->Push(n);
        nodes.push_back(n);
    }
    nodes[150]->total = -1.0f;
    open->Reorder(nodes[150]);
    EXPECT_EQ(open->Pop(), nodes[150]);
    std::vector<float> expected;
    for (NavMeshNode* n : nodes)
        if (n != nodes[150])
            expected.push_back(n->total);
    std::sort(expected.begin(), expected.end());
    std::vector<float> popped;
    while (!open->IsEmpty())
        popped.push_back(open->Pop()->total);
    EXPECT_EQ(popped, expected);
    // Reordering a node that is not in the list changes nothing.
    open->Reorder(nodes[3]);
    EXPECT_TRUE(open->IsEmpty());
    NavMeshOpenList::Destroy(open);
    NavMeshNodePool::Destroy(pool);
}
