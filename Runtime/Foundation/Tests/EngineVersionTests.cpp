/*
 * Checks that version text parses into five integers, that malformed text logs a single error, and
 * that parsed versions have a strict order. Both tests go through ParseVersion: one compares its
 * result and the log with a table, the other passes pairs of results to CompareVersionLess.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Foundation/Utilities/EngineVersion.h"
#include "LogEntryRecorder.h"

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
        // The fourth number is the release type: a, b, f, p and x give 0 to 4, and text ending
        // before it counts as f, so "1.2" yields 2.
        std::array<int32_t, 5> fields;
        const char* error; // the logged error, or null
    } const cases[] = {
        {"3", {3, 0, 0, 2, 0}, nullptr},
        {"3.2.1p6", {3, 2, 1, 3, 6}, nullptr},
        {"3.2.1X9", {3, 2, 1, 4, 0}, nullptr},
        {"3.2.1F2", {3, 2, 1, 2, 2}, nullptr},
        {"2017.4.10a3", {2017, 4, 10, 0, 3}, nullptr},
        {"5.6.7b", {5, 6, 7, 1, 0}, nullptr},
        {"1.2", {1, 2, 0, 2, 0}, nullptr},
        {"", {0, 0, 0, 2, 0}, nullptr},
        // Errors keep what was read and leave the rest 0.
        {"3.2a1", {3, 2, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got a"},
        {"3.2.1q1", {3, 2, 1, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"x", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got x"},
        {"3..1", {3, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got ."},
        {"99999999999.1", {INT32_MAX, 1, 0, 2, 0}, nullptr},
    };
    for (const Case& c : cases)
    {
        // Made anew before each parse, so entries from one row can't count against the next.
        LogEntryRecorder log;
        EXPECT_EQ(Fields(ParseVersion(c.text)), c.fields) << c.text;
        const auto entries = log.Entries();
        if (c.error)
        {
            // Must be fatal, since entries[0] is read below.
            ASSERT_EQ(entries.size(), 1u) << c.text;
            EXPECT_EQ(entries[0].first, c.error);
            EXPECT_EQ(entries[0].second, kLogTypeError);
        }
        else
        {
            EXPECT_TRUE(entries.empty()) << c.text;
        }
    }
}

TEST(EngineVersion, OrdersFieldByField)
{
    // Release type outranks build number, so f3 precedes p1; minor 10 follows 2 because fields
    // compare as numbers, not text.
    const char* ascending[] = {"3.2.1f3", "3.2.1p1", "3.2.2a1", "3.10.0a1", "4.0.0a0"};
    const size_t n = sizeof(ascending) / sizeof(ascending[0]);
    // Pairs with i == j expect false, so equal versions are not less.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            EXPECT_EQ(CompareVersionLess(ParseVersion(ascending[i]), ParseVersion(ascending[j])), i < j)
                << ascending[i] << " vs " << ascending[j];
}
