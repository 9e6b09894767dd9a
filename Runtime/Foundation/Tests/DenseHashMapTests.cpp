#include "Foundation/Containers/DenseHashMap.h"
#include "Foundation/Random/Rand.h"

#include <gtest/gtest.h>
#include <unordered_map>
#include <vector>

namespace
{
    struct IdentityHash
    {
        size_t operator()(int k) const { return static_cast<size_t>(static_cast<unsigned>(k)); }
    };
    typedef DenseHashMap<int, int, IdentityHash> IntMap;

    void MakeMap(IntMap& m)
    {
        m.set_empty_key(-1);
        m.set_deleted_key(-2);
    }
}

TEST(DenseHashMap, GrowsWhenInsertionPassesHalfTheBuckets)
{
    // (insertions, expected bucket count): a table of n buckets holds n/2 elements.
    struct Case { int inserts; size_t buckets; };
    const Case cases[] = { { 0, 32 }, { 16, 32 }, { 17, 64 }, { 32, 64 }, { 33, 128 }, { 64, 128 }, { 65, 256 }, { 1000, 2048 } };
    for (const Case& c : cases)
    {
        IntMap m;
        MakeMap(m);
        for (int i = 0; i < c.inserts; ++i)
            m.insert(std::make_pair(i * 7, i));
        EXPECT_EQ(c.buckets, m.bucket_count()) << c.inserts;
        EXPECT_EQ(static_cast<size_t>(c.inserts), m.size());
    }
}

TEST(DenseHashMap, ShrinksOnTheInsertionAfterErasing)
{
    // 100 elements live in 256 buckets (shrink threshold 51). Erase down to `left`, then insert one.
    struct Case { int left; size_t afterErase; size_t afterInsert; };
    const Case cases[] = {
        { 10, 256, 32 },  // halves while size < candidate * 0.2, never below 32
        { 12, 256, 32 },  // 12 < 12.8 at 64 buckets
        { 13, 256, 64 },  // 13 >= 12.8: stops at 64
        { 40, 256, 128 },
        { 50, 256, 128 },
        { 51, 256, 256 }, // not below the shrink threshold
        { 60, 256, 256 },
    };
    for (const Case& c : cases)
    {
        IntMap m;
        MakeMap(m);
        for (int i = 0; i < 100; ++i)
            m.insert(std::make_pair(i, i));
        ASSERT_EQ(256u, m.bucket_count());
        for (int i = c.left; i < 100; ++i)
            ASSERT_EQ(1u, m.erase(i));
        EXPECT_EQ(c.afterErase, m.bucket_count()) << c.left;
        m.insert(std::make_pair(1000, 1));
        EXPECT_EQ(c.afterInsert, m.bucket_count()) << c.left;
        EXPECT_EQ(static_cast<size_t>(c.left + 1), m.size());
        for (int i = 0; i < c.left; ++i)
            ASSERT_NE(m.end(), m.find(i));
        EXPECT_EQ(m.end(), m.find(c.left));
    }
}

TEST(DenseHashMap, DeletedSlotsAreReusedAndDroppedByTheNextRebuild)
{
    IntMap m;
    MakeMap(m);
    for (int i = 0; i < 16; ++i)
        m.insert(std::make_pair(i, i));
    for (int i = 0; i < 10; ++i)
        m.erase(i);
    EXPECT_EQ(10u, m.deleted_count());
    EXPECT_EQ(6u, m.size());

    // Key 3 probes to its own erased slot first and takes it: no rebuild needed... but 16 slots are
    // in use (live + deleted), so making room rebuilds at 32 buckets without deleted slots.
    m.insert(std::make_pair(3, 33));
    EXPECT_EQ(32u, m.bucket_count());
    EXPECT_EQ(0u, m.deleted_count());
    EXPECT_EQ(7u, m.size());

    m.erase(3);
    EXPECT_EQ(1u, m.deleted_count());
    m.insert(std::make_pair(3, 34));
    EXPECT_EQ(0u, m.deleted_count());
    EXPECT_EQ(34, m.find(3)->second);
}

TEST(DenseHashMap, InsertKeepsThePresentValue)
{
    IntMap m;
    MakeMap(m);
    EXPECT_TRUE(m.insert(std::make_pair(5, 1)).second);
    auto r = m.insert(std::make_pair(5, 2));
    EXPECT_FALSE(r.second);
    EXPECT_EQ(1, r.first->second);
    m[5] = 3;
    EXPECT_EQ(3, m.find(5)->second);
    EXPECT_EQ(0, m[6]);
    EXPECT_EQ(2u, m.size());
}

TEST(DenseHashMap, CopyClearAndSwap)
{
    IntMap a;
    MakeMap(a);
    for (int i = 0; i < 40; ++i)
        a.insert(std::make_pair(i, i * 2));
    for (int i = 0; i < 30; ++i)
        a.erase(i);
    IntMap b(a);
    EXPECT_EQ(10u, b.size());
    EXPECT_EQ(32u, b.bucket_count());
    EXPECT_EQ(0u, b.deleted_count());
    IntMap c(a, 512);
    EXPECT_EQ(512u, c.bucket_count());
    for (int i = 30; i < 40; ++i)
    {
        EXPECT_EQ(i * 2, b.find(i)->second);
        EXPECT_EQ(i * 2, c.find(i)->second);
    }
    c.clear();
    EXPECT_EQ(32u, c.bucket_count());
    EXPECT_TRUE(c.empty());
    b.swap(c);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(10u, c.size());
}

// A million random inserts, erases, lookups and assignments against std::unordered_map, with a
// small key range so that keys come and go and the table grows and shrinks many times.
TEST(DenseHashMap, MatchesUnorderedMapOverAMillionRandomOperations)
{
    DenseHashMap<uint32_t, uint32_t> m;
    m.set_empty_key(0xFFFFFFFFu);
    m.set_deleted_key(0xFFFFFFFEu);
    std::unordered_map<uint32_t, uint32_t> ref;
    Rand rnd(2024);
    size_t maxBuckets = 0;
    bool shrank = false;
    for (int op = 0; op < 1000000; ++op)
    {
        // Phases alternate: keys from 8192 come and go, then only 64 keys are added while erases
        // still reach all 8192, so the table grows and shrinks many times.
        const uint32_t phase = static_cast<uint32_t>(op / 50000);
        const uint32_t kind = rnd.Get() % 8;
        const bool smallPhase = phase % 2 == 1;
        const bool erasing = kind >= 3 && (kind < 6 || (smallPhase && kind < 7));
        const uint32_t key = rnd.Get() % ((smallPhase && !erasing) ? 64u : 8192u);
        if (kind < 3)
        {
            const uint32_t value = rnd.Get();
            const bool inserted = m.insert(std::make_pair(key, value)).second;
            ASSERT_EQ(ref.insert(std::make_pair(key, value)).second, inserted);
        }
        else if (erasing)
        {
            ASSERT_EQ(ref.erase(key), m.erase(key));
        }
        else if (kind == 6)
        {
            const uint32_t value = rnd.Get();
            m[key] = value;
            ref[key] = value;
        }
        else
        {
            auto it = m.find(key);
            auto rit = ref.find(key);
            ASSERT_EQ(rit == ref.end(), it == m.end());
            if (rit != ref.end())
            {
                ASSERT_EQ(rit->second, it->second);
            }
        }
        ASSERT_EQ(ref.size(), m.size());
        const size_t buckets = m.bucket_count();
        if (buckets < maxBuckets)
            shrank = true;
        maxBuckets = std::max(maxBuckets, buckets);
        ASSERT_LE(m.size() * 2, buckets);
        if (op % 100000 == 99999)
        {
            size_t visited = 0;
            for (auto& kv : m)
            {
                auto rit = ref.find(kv.first);
                ASSERT_NE(ref.end(), rit);
                ASSERT_EQ(rit->second, kv.second);
                ++visited;
            }
            ASSERT_EQ(ref.size(), visited);
        }
    }
    EXPECT_TRUE(shrank);
    EXPECT_GE(maxBuckets, 4096u);
}
