/*
 * Drives a MethodCache with a fake search function, so that the number of searches shows which
 * lookups were answered from the cache. The search logs its requests in a global list, which the
 * fixture empties before each test, and returns a pointer value computed from class and name.
 * Expected results come from the same computation; the tests only compare these pointers.
 */
#include "Mono/MethodCache.h"

#include "Foundation/Hashes/MurmurHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// A search that records its requests and answers with a method derived from the class and name;
// names starting with "Missing" have no method.
struct SearchLog
{
    std::vector<std::pair<MonoClass*, std::string> > requests;
};
SearchLog gSearchLog;

MonoMethod* MethodFor(MonoClass* klass, const std::string& name)
{
    if (name.rfind("Missing", 0) == 0)
        return nullptr;
    // Fake classes are multiples of 64, so the product is even and the added term is odd. The sum
    // is therefore never zero, and a method that exists cannot be mistaken for a missing one.
    uintptr_t value = reinterpret_cast<uintptr_t>(klass) * 1000003u + std::hash<std::string>()(name) * 2 + 1;
    return reinterpret_cast<MonoMethod*>(value);
}

MonoMethod* RecordingSearch(MonoClass* klass, const char* name)
{
    gSearchLog.requests.emplace_back(klass, name);
    return MethodFor(klass, name);
}

MonoClass* FakeClass(uintptr_t n) { return reinterpret_cast<MonoClass*>(n * 64); }

class MethodCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { gSearchLog.requests.clear(); }
};

TEST_F(MethodCacheTest, NameHashIsMurmur2AWithTheMethodSeed)
{
    for (const char* name : {"", "Update", "OnCollisionEnter", "a"})
        EXPECT_EQ(MurmurHash2A(name, static_cast<uint32_t>(std::strlen(name)), 0xd00dd00du), MethodCache::HashName(name));
}

TEST_F(MethodCacheTest, SearchesOncePerClassAndNameAndStoresMisses)
{
    MethodCache cache(RecordingSearch);
    struct
    {
        uintptr_t klass;
        const char* name;
    } calls[] = {{1, "Update"}, {1, "Update"}, {2, "Update"}, {1, "MissingThing"}, {1, "MissingThing"}, {2, "Update"}, {1, "Awake"}};
    for (const auto& c : calls)
        EXPECT_EQ(MethodFor(FakeClass(c.klass), c.name), cache.Find(FakeClass(c.klass), c.name)) << c.name;
    // Seven calls name four distinct pairs: Update in classes 1 and 2, MissingThing and Awake in
    // class 1. A null answer takes up an entry too, or the second MissingThing would search again.
    ASSERT_EQ(4u, gSearchLog.requests.size());
    EXPECT_EQ(4u, cache.GetEntryCount());
}

TEST_F(MethodCacheTest, GrowsAndKeepsEveryEntryThenClearsBackToInitialSize)
{
    MethodCache cache(RecordingSearch);
    const int kCount = 500;
    // Each name dies at the end of its statement, so the lookups below, made with new strings,
    // succeed only if the cache does not depend on the caller's pointer.
    for (int i = 0; i < kCount; ++i)
        cache.Find(FakeClass(1 + i % 7), ("Method" + std::to_string(i)).c_str());
    EXPECT_GT(cache.GetBucketCount(), MethodCache::kInitialBucketCount);
    EXPECT_EQ(static_cast<size_t>(kCount), cache.GetEntryCount());
    for (int i = 0; i < kCount; ++i)
    {
        std::string name = "Method" + std::to_string(i);
        EXPECT_EQ(MethodFor(FakeClass(1 + i % 7), name), cache.Find(FakeClass(1 + i % 7), name.c_str()));
    }
    EXPECT_EQ(static_cast<size_t>(kCount), gSearchLog.requests.size());

    cache.Clear();
    EXPECT_EQ(0u, cache.GetEntryCount());
    EXPECT_EQ(MethodCache::kInitialBucketCount, cache.GetBucketCount());
    // Method0 belonged to class 1 before the clear (0 % 7 is 0), so search number 501 proves that
    // the entry is gone.
    cache.Find(FakeClass(1), "Method0");
    EXPECT_EQ(static_cast<size_t>(kCount + 1), gSearchLog.requests.size());
}

// Two different names whose 32-bit hashes are equal must still find their own methods.
TEST_F(MethodCacheTest, NamesWithTheSameHashNeverShareAnEntry)
{
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    // Evenly spread 32-bit hashes give about 466 equal pairs among two million names, so the limit
    // only keeps the loop finite.
    for (int i = 0; i < 2000000 && first.empty(); ++i)
    {
        std::string name = "M" + std::to_string(i);
        // A failed emplace leaves the map unchanged and points at the earlier name with this hash.
        auto inserted = seen.emplace(MethodCache::HashName(name.c_str()), name);
        if (!inserted.second)
        {
            first = inserted.first->second;
            second = name;
        }
    }
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(MethodCache::HashName(first.c_str()), MethodCache::HashName(second.c_str()));

    MethodCache cache(RecordingSearch);
    MonoClass* klass = FakeClass(3);
    EXPECT_EQ(MethodFor(klass, first), cache.Find(klass, first.c_str()));
    EXPECT_EQ(MethodFor(klass, second), cache.Find(klass, second.c_str()));
    // Asking for the first name again shows that storing the second neither replaced nor hid it;
    // the count of two searches below confirms it.
    EXPECT_EQ(MethodFor(klass, first), cache.Find(klass, first.c_str()));
    EXPECT_NE(cache.Find(klass, first.c_str()), cache.Find(klass, second.c_str()));
    EXPECT_EQ(2u, gSearchLog.requests.size());
}
} // namespace
