#include <gtest/gtest.h>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/QorvaString.h"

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
}
