#include <gtest/gtest.h>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Memory/SystemHeapAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include "OutputCapture.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace
{
std::string OwnerOf(const void* p)
{
    AllocatorBase* owner = GetMemoryManager().FindOwningAllocator(p);
    return owner != nullptr ? owner->GetName() : "none";
}

TEST(DynamicArray, CapacityDoublesFromOne)
{
    dynamic_array<int> values;
    EXPECT_EQ(kMemDynamicArray, values.get_memory_label());
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; i++)
    {
        values.push_back(i);
        capacities.push_back(values.capacity());
    }
    EXPECT_EQ((std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}), capacities);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(i, values[i]);
}

TEST(DynamicArray, MemoryComesFromTheLabelGivenAtConstruction)
{
    struct Case { MemLabelIdentifier label; const char* allocator; };
    const Case cases[] = {{kMemDynamicArray, "ALLOC_DEFAULT"}, {kMemTexture, "ALLOC_GFX"}, {kMemSerialization, "ALLOC_CACHEOBJECTS"}};
    for (const Case& c : cases)
    {
        dynamic_array<char> bytes(c.label);
        bytes.resize_initialized(500, 'x');
        EXPECT_EQ(c.allocator, OwnerOf(bytes.data()));
        dynamic_array<char> copy(bytes);
        EXPECT_EQ(c.label, copy.get_memory_label());
        EXPECT_EQ(c.allocator, OwnerOf(copy.data()));
    }
}

TEST(DynamicArray, ExternalMemoryIsCopiedWhenTheArrayGrows)
{
    int external[3] = {7, 8, 9};
    dynamic_array<int> view;
    view.assign_external(external, 3);
    EXPECT_FALSE(view.owns_data());
    EXPECT_EQ(external, view.data());
    view.push_back(10);
    EXPECT_TRUE(view.owns_data());
    EXPECT_NE(external, view.data());
    EXPECT_EQ((std::vector<int>{7, 8, 9, 10}), std::vector<int>(view.begin(), view.end()));
    EXPECT_EQ(7, external[0]);  // the viewed memory is left as it was

    QorvaStr strings[2] = {QorvaStr("first string that is long enough"), QorvaStr("second")};
    dynamic_array<QorvaStr> stringView;
    stringView.assign_external(strings, 2);
    stringView.emplace_back("third");
    EXPECT_EQ("first string that is long enough", std::string(strings[0].c_str()));
    EXPECT_EQ("first string that is long enough", std::string(stringView[0].c_str()));
    EXPECT_EQ("third", std::string(stringView[2].c_str()));
}

TEST(DynamicArray, InsertEraseAndSelfReferences)
{
    dynamic_array<QorvaStr> words;
    words.push_back(QorvaStr("b"));
    words.push_back(QorvaStr("d"));
    words.insert(words.begin(), QorvaStr("a"));
    words.insert(words.begin() + 2, 2, QorvaStr("c"));
    words.push_back(words[0]);  // an element of the array itself, while it grows
    std::vector<std::string> got;
    for (const QorvaStr& w : words)
        got.push_back(w.c_str());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "c", "d", "a"}), got);

    words.erase(words.begin() + 1, words.begin() + 3);
    words.erase_swap_back(words.begin());
    got.clear();
    for (const QorvaStr& w : words)
        got.push_back(w.c_str());
    EXPECT_EQ((std::vector<std::string>{"a", "c", "d"}), got);

    dynamic_array<int> numbers = {1, 2, 3};
    numbers.insert(numbers.begin() + 1, numbers.begin(), numbers.end());
    EXPECT_EQ((std::vector<int>{1, 1, 2, 3, 2, 3}), std::vector<int>(numbers.begin(), numbers.end()));
    numbers.resize_initialized(2);
    numbers.resize_initialized(4, 5);
    EXPECT_EQ((std::vector<int>{1, 1, 5, 5}), std::vector<int>(numbers.begin(), numbers.end()));
    dynamic_array<int> moved(std::move(numbers));
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(4u, moved.size());
    moved.clear_dealloc();
    EXPECT_EQ(0u, moved.capacity());
}

// Containers over the memory manager when a block cannot be had: the standard-library allocator
// and the dynamic array report out of memory and throw std::bad_alloc, and never write into a
// block they did not get.
// A system-heap allocator that refuses every request once its allowance is spent (-1: no limit).
class FailingAllocator : public SystemHeapAllocator
{
public:
    FailingAllocator() : SystemHeapAllocator("FAILING_TEST") {}
    void* Allocate(size_t size, size_t align) override
    {
        if (allowed == 0)
        {
            refused++;
            return nullptr;
        }
        if (allowed > 0)
            allowed--;
        return SystemHeapAllocator::Allocate(size, align);
    }
    int allowed = -1;
    int refused = 0;
};

int gOutOfMemoryReports = 0;
void CountReports(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (std::string(message.c_str()).find("Could not allocate memory: System out of memory!") == 0)
        gOutOfMemoryReports++;
}

// The failing allocator as a custom label of the process-wide manager, with the log listened to
// and the console output dropped while the fixture lives.
class AllocationFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gOutOfMemoryReports = 0;
        label = GetMemoryManager().AddCustomAllocator(&allocator);
        ASSERT_GE(label, (int)kMemFirstCustomLabel);
        previous = SetLogMessageListener(CountReports);
    }
    void TearDown() override
    {
        SetLogMessageListener(previous);
        const std::string output = capture.Stop();
        if (HasFailure())
            fprintf(stderr, "%s", output.c_str());  // the failures' own messages were captured too
        EXPECT_EQ(0, allocator.GetAllocationCount());  // nothing leaked by a refused growth
        GetMemoryManager().RemoveCustomAllocator(label);
    }
    MemLabelIdentifier Label() const { return (MemLabelIdentifier)label; }

    FailingAllocator allocator;
    int label = -1;
    LogMessageListener previous = nullptr;
    OutputCapture capture;
};

// The stl allocator's label is a template argument: the first custom label, which the fixture's
// allocator holds when no other test keeps a custom allocator registered.
using FirstCustomAllocator = stl_allocator<int, kMemFirstCustomLabel>;

TEST_F(AllocationFailure, StlAllocatorThrowsWhenTheBlockCannotBeHad)
{
    ASSERT_EQ((int)kMemFirstCustomLabel, label) << "another custom allocator holds the first custom label";
    std::vector<int, FirstCustomAllocator> values;
    values.push_back(1);
    allocator.allowed = 0;
    EXPECT_THROW(values.push_back(2), std::bad_alloc);
    EXPECT_EQ(1, gOutOfMemoryReports);
    EXPECT_EQ(1, allocator.refused);
    ASSERT_EQ(1u, values.size());  // the vector keeps what it held
    EXPECT_EQ(1, values[0]);
    allocator.allowed = -1;
    values.push_back(2);
    EXPECT_EQ((std::vector<int, FirstCustomAllocator>{1, 2}), values);
    values.clear();
    values.shrink_to_fit();

    // A count whose byte size overflows is refused as an overflow, not wrapped to a small block.
    FirstCustomAllocator direct;
    EXPECT_THROW(direct.allocate(~(size_t)0 / 2), std::bad_alloc);
    EXPECT_EQ(1, allocator.refused);  // refused by the manager before the allocator is asked
}

TEST_F(AllocationFailure, DynamicArrayGrowthThatFailsThrowsAndKeepsTheArray)
{
    // Every way an array grows into memory it writes at once.
    struct Case
    {
        const char* name;
        void (*grow)(dynamic_array<std::string>&);
        bool keeps;  // the elements stay (an assign has dropped them before it grows)
    };
    const Case cases[] = {
        {"push_back", [](dynamic_array<std::string>& a) { a.push_back(std::string("new")); }, true},
        {"push_back copy", [](dynamic_array<std::string>& a) { const std::string s("new"); a.push_back(s); }, true},
        {"emplace_back", [](dynamic_array<std::string>& a) { a.emplace_back("new"); }, true},
        {"insert one", [](dynamic_array<std::string>& a) { a.insert(a.begin(), std::string("new")); }, true},
        {"insert count", [](dynamic_array<std::string>& a) { a.insert(a.begin() + 1, 3, std::string("new")); }, true},
        {"insert range", [](dynamic_array<std::string>& a) { const std::string r[2] = {"x", "y"}; a.insert(a.end(), r, r + 2); }, true},
        {"assign", [](dynamic_array<std::string>& a) { const std::string r[5] = {"a", "b", "c", "d", "e"}; a.assign(r, r + 5); }, false},
    };
    for (const Case& c : cases)
    {
        dynamic_array<std::string> values(Label());
        values.push_back(std::string("first"));
        values.push_back(std::string("second"));
        ASSERT_EQ(2u, values.capacity());
        const int reportsBefore = gOutOfMemoryReports;
        allocator.allowed = 0;
        EXPECT_THROW(c.grow(values), std::bad_alloc) << c.name;
        allocator.allowed = -1;
        EXPECT_EQ(reportsBefore + 1, gOutOfMemoryReports) << c.name;
        EXPECT_EQ(2u, values.capacity()) << c.name;
        if (c.keeps)
        {
            ASSERT_EQ(2u, values.size()) << c.name;
            EXPECT_EQ("first", values[0]) << c.name;
            EXPECT_EQ("second", values[1]) << c.name;
        }
        else
            EXPECT_EQ(0u, values.size()) << c.name;
        // It grows once the memory is there again.
        c.grow(values);
        EXPECT_GT(values.size(), 2u) << c.name;
        EXPECT_LE(values.size(), values.capacity()) << c.name;
    }
    // A count past any memory is refused as an overflow (not wrapped into a small block).
    {
        dynamic_array<int> values(Label());
        values.push_back(1);
        volatile size_t half = ~(size_t)0 / 2;  // not a constant the compiler would unroll the fill with
        volatile size_t all = ~(size_t)0;
        EXPECT_THROW(values.insert(values.begin(), (size_t)half, 5), std::bad_alloc);
        EXPECT_THROW(values.insert(values.begin(), (size_t)all, 5), std::bad_alloc);
        ASSERT_EQ(1u, values.size());
        EXPECT_EQ(1, values[0]);
    }
    // The copy of an array is an assign.
    dynamic_array<int> source(Label());
    source.push_back(7);
    allocator.allowed = 0;
    EXPECT_THROW(dynamic_array<int> copy(source), std::bad_alloc);
    allocator.allowed = -1;
}
}
