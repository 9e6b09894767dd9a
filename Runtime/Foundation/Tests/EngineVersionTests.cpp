#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Foundation/Utilities/EngineVersion.h"

namespace
{
std::array<int32_t, 5> Fields(const EngineVersion& v)
{
    return {v.major, v.minor, v.revision, v.releaseType, v.buildNumber};
}
} // namespace

TEST(EngineVersion, ParsesFieldsInOrder)
{
    struct Case
    {
        const char* text;
        std::array<int32_t, 5> fields;
    } const cases[] = {
        {"3", {3, 0, 0, 2, 0}},
        {"3.2.1p6", {3, 2, 1, 3, 6}},
        {"3.2.1X9", {3, 2, 1, 4, 0}},
        {"3.2.1F2", {3, 2, 1, 2, 2}},
        {"2017.4.10a3", {2017, 4, 10, 0, 3}},
        {"5.6.7b", {5, 6, 7, 1, 0}},
        {"1.2", {1, 2, 0, 2, 0}},
        {"", {0, 0, 0, 2, 0}},
        // Errors keep what was read and leave the rest 0.
        {"3.2a1", {3, 2, 0, 0, 0}},
        {"3.2.1q1", {3, 2, 1, 0, 0}},
        {"x", {0, 0, 0, 0, 0}},
        {"3..1", {3, 0, 0, 0, 0}},
        {"99999999999.1", {INT32_MAX, 1, 0, 2, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fields(ParseVersion(c.text)), c.fields) << c.text;
}

TEST(EngineVersion, OrdersFieldByField)
{
    const char* ascending[] = {"3.2.1f3", "3.2.1p1", "3.2.2a1", "3.10.0a1", "4.0.0a0"};
    const size_t n = sizeof(ascending) / sizeof(ascending[0]);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            EXPECT_EQ(CompareVersionLess(ParseVersion(ascending[i]), ParseVersion(ascending[j])), i < j)
                << ascending[i] << " vs " << ascending[j];
}
