// The constant name table against Data/ConstantNames/make_constant_names.py (zlib's CRC-32).
#include "Animation/Evaluation/ConstantNameTable.h"
#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
// Checks that the table is built once even when four threads ask for it together, then compares
// its identifiers with the reference list and a few fixed entries.
TEST(ConstantNameTable, EveryIdentifierIsTheCRCOfItsName)
{
    // Asked from several threads at once: one build, every caller sees the finished table.
    std::vector<uint32_t> first(4, 0);
    std::vector<std::thread> threads;
    // Each thread captures its own t by value and writes its own element, so the writes don't
    // meet; the joins below must come before first is read.
    for (size_t t = 0; t < first.size(); ++t)
        threads.emplace_back([t, &first] { first[t] = GetConstantNameID(102); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1u, GetConstantNameTableBuildCount());
    const std::vector<uint8_t> text = ReadTestFile(AnimationTestData("ConstantNames/names.txt"));
    std::istringstream lines(std::string(text.begin(), text.end()));
    uint32_t index = 0, id = 0, count = 0;
    std::string hex, name;
    while (lines >> index >> hex >> name)
    {
        id = uint32_t(std::stoul(hex, nullptr, 16));
        // Counting alongside the file proves that the indices run 0, 1, 2 and so on without a gap,
        // so the final count covers the whole table.
        EXPECT_EQ(count, index);
        EXPECT_EQ(id, GetConstantNameID(index)) << name;
        ++count;
    }
    EXPECT_EQ(kConstantNameCount, count);
    for (uint32_t value : first)
        EXPECT_EQ(GetConstantNameID(102), value);
    EXPECT_EQ(0xbe047a60u, GetConstantNameID(0));  // "T"
    EXPECT_EQ(GetConstantNameID(kConstantNameGravityWeight), GetConstantNameID(43));
    EXPECT_EQ(1u, GetConstantNameTableBuildCount());
    const ConstantNameEntry* table = BuildConstantNameTable();
    EXPECT_STREQ("LeftFoot.WeightT", table[67].name);
    EXPECT_STREQ("DynamicCurve", table[kConstantNameDynamicCurve].name);
}
}  // namespace
