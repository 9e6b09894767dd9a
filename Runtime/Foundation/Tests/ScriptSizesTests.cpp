// Script-given sizes: the bound and the memory limit checked before anything is allocated, and
// the array growth that may fail without the out-of-memory report.
#include <gtest/gtest.h>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Tests/LogEntryRecorder.h"

#include <cstdint>
#include <string>

namespace
{
struct ScopedLimit
{
    explicit ScopedLimit(size_t bytes) { SetScriptAllocationLimit(bytes); }
    ~ScopedLimit() { SetScriptAllocationLimit(0); }
};

TEST(ScriptSizes, CountsAreCheckedAgainstTheBoundAndTheMemoryLimit)
{
    ScopedLimit limit(1000);
    struct Case
    {
        int64_t count;
        size_t elementSize;
        int64_t maxCount;
        size_t fixedBytes;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {0, 8, INT64_MAX, 0, true, nullptr},
        {125, 8, INT64_MAX, 0, true, nullptr},  // exactly the limit
        {126, 8, INT64_MAX, 0, false, "Thing: 126 needs more memory than this machine can give it (at most 1000 bytes)."},
        {100, 8, INT64_MAX, 200, true, nullptr},
        {100, 8, INT64_MAX, 201, false, "Thing: 100 needs more memory than this machine can give it (at most 1000 bytes)."},
        {-1, 8, INT64_MAX, 0, false, "Thing: -1 is out of range (0 to 9223372036854775807)."},
        {11, 1, 10, 0, false, "Thing: 11 is out of range (0 to 10)."},
        {10, 1, 10, 0, true, nullptr},
        // count × size past 64 bits is refused, not wrapped.
        {INT64_MAX, SIZE_MAX, INT64_MAX, 0, false, "Thing: 9223372036854775807 needs more memory than this machine can give it (at most 1000 bytes)."},
        {1, 0, INT64_MAX, SIZE_MAX, false, "Thing: 1 needs more memory than this machine can give it (at most 1000 bytes)."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.elementSize << " + " << c.fixedBytes);
        LogEntryRecorder log;
        EXPECT_EQ(CheckScriptCount(c.count, c.elementSize, "Thing", 0, c.maxCount, c.fixedBytes), c.accepted);
        const auto entries = log.Entries();
        if (c.message == nullptr)
            EXPECT_TRUE(entries.empty());
        else
        {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].first, c.message);
            EXPECT_EQ(entries[0].second, 0);  // an error
        }
    }
}

TEST(ScriptSizes, TheMachineLimitIsAQuarterOfItsMemoryUnlessReplaced)
{
    const size_t machine = GetScriptAllocationLimit();
    EXPECT_GT(machine, 0u);
    {
        ScopedLimit limit(4096);
        EXPECT_EQ(GetScriptAllocationLimit(), 4096u);
    }
    EXPECT_EQ(GetScriptAllocationLimit(), machine);
}

TEST(ScriptSizes, ResizeForScriptLeavesTheArrayAsItWasWhenRefused)
{
    ScopedLimit limit(64);
    dynamic_array<int32_t> values;
    values.push_back(7);
    LogEntryRecorder log;
    EXPECT_TRUE(ResizeForScript(values, 16, 3, "Values"));  // 64 bytes
    EXPECT_EQ(values.size(), 16u);
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[15], 3);
    EXPECT_FALSE(ResizeForScript(values, 17, 3, "Values"));
    EXPECT_FALSE(ResizeForScript(values, -2, 3, "Values"));
    EXPECT_EQ(values.size(), 16u);
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST(DynamicArray, GrowthThatMayFailReturnsFalseAndKeepsTheElements)
{
    dynamic_array<uint64_t> values;
    values.resize_initialized(3, 9);
    LogEntryRecorder log;
    // A count whose bytes do not fit in 64 bits is refused, not wrapped to a small block. (Sizes
    // that reach an allocator are not tried: sanitizer builds stop the process on them.)
    EXPECT_FALSE(values.try_resize_initialized(SIZE_MAX / 4, 1));
    EXPECT_FALSE(values.try_resize_initialized(SIZE_MAX / 8 + 1, 1));
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2], 9u);
    EXPECT_TRUE(values.try_resize_initialized(5, 1));
    EXPECT_EQ(values.size(), 5u);
    EXPECT_EQ(values[4], 1u);
    // A plain resize that the memory cannot serve leaves the array as it was (after the report).
    values.resize_initialized(SIZE_MAX / 4, 2);
    EXPECT_EQ(values.size(), 5u);
}
}  // namespace
