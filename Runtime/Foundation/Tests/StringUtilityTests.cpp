/*
 * Checks the text helpers of the Foundation library: numbers to text and back, hex, comparison,
 * trimming and splitting. Expected results are literals, so the exact spelling of the output is
 * fixed here. Tables of cases drive several tests, and the text streamed into a check names the
 * row that failed. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Strings/NumberConversion.h"
#include "Foundation/Strings/StringUtility.h"

namespace
{
// Copies the parts into standard strings so that one comparison covers count, order and content.
std::vector<std::string> ToStd(const QorvaStrArray& parts)
{
    return std::vector<std::string>(parts.begin(), parts.end());
}
} // namespace

TEST(NumberToText, FormatsAndSpecialFloats)
{
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(UnsignedIntToString(4294967295u), "4294967295");
    // The smallest 64-bit value has no positive counterpart, so a conversion that negates first
    // would overflow here.
    EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(UInt64ToString(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(DoubleToString(0.25), "0.250000");
    EXPECT_EQ(FloatToString(1.5f, "%.2f"), "1.50");
    // Infinity and NaN have fixed spellings whatever the format says; printf itself would give
    // "-inf" here.
    EXPECT_EQ(FloatToString(-std::numeric_limits<float>::infinity(), "%.2f"), "-Infinity");
    EXPECT_EQ(FloatToString(std::numeric_limits<float>::infinity(), "%g"), "Infinity");
    EXPECT_EQ(FloatToString(std::nanf(""), "%g"), "NaN");
    // A format that asks for more than 255 characters is cut, not overrun.
    EXPECT_EQ(FloatToString(1.0f, "%0300.1f").size(), 255u);
}

TEST(NumberToText, FormatBytesThresholds)
{
    // A larger unit takes over at half of itself: 511 stays in bytes while 512 is 0.5 KB, and
    // 524287 / 1024 = 511.999 rounds to 512.0 KB one byte before 0.5 MB begins. Gigabytes show two
    // decimals, KB and MB one.
    struct Case
    {
        int64_t bytes;
        const char* text;
    } const cases[] = {
        {-1, "Unknown"},       {0, "0 B"},           {100, "100 B"},
        {511, "511 B"},        {512, "0.5 KB"},      {1536, "1.5 KB"},
        {524287, "512.0 KB"},  {524288, "0.5 MB"},   {268435456, "256.0 MB"},
        {536870911, "512.0 MB"}, {536870912, "0.50 GB"}, {1610612736, "1.50 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBytes(c.bytes), c.text) << c.bytes;
}

TEST(NumberToText, HexRoundTrip)
{
    const uint8_t bytes[] = {0x00, 0x7f, 0x80, 0xab, 0xff};
    EXPECT_EQ(BytesToHexString(bytes, sizeof(bytes)), "007f80abff");

    // The filler shows how far the call writes: one byte becomes two characters and the other two
    // stay '#'.
    char raw[4] = {'#', '#', '#', '#'};
    BytesToHexString(bytes + 3, 1, raw);
    EXPECT_EQ(std::string(raw, 4), "ab##"); // no terminator written

    uint8_t back[5] = {};
    HexStringToBytes("007F80aBfF", 5, back);
    EXPECT_EQ(0, memcmp(back, bytes, 5));
    // The count is in output bytes, so 2 reads four characters. A character that is no hex digit
    // counts as zero: "1g" gives 0x10.
    HexStringToBytes("zz1g", 2, back);
    EXPECT_EQ(back[0], 0x00);
    EXPECT_EQ(back[1], 0x10);
}

TEST(TextToNumber, IntegersFollowTheRuntimeConversions)
{
    EXPECT_EQ(StringToInt("123abc"), 123);
    EXPECT_EQ(StringToInt("  -17"), -17);
    EXPECT_EQ(StringToInt("x"), 0);
    // Saturates like a 32-bit strtol instead of wrapping.
    EXPECT_EQ(StringToInt("3000000000"), INT32_MAX);
    EXPECT_EQ(StringToInt("-3000000000"), INT32_MIN);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(StringToUInt64("42 rest"), 42u);
    EXPECT_EQ(StringToInt(std::string_view("12345", 2)), 12); // a view is not read past its end
}

TEST(TextToNumber, SimpleStringToFloat)
{
    struct Case
    {
        const char* text;
        float value;
        int consumed;
    } const cases[] = {
        {"-12.5x", -12.5f, 5}, {"abc", 0.0f, 0},   {"+3", 3.0f, 2},      {"0.125", 0.125f, 5},
        {"7.", 7.0f, 2},       {"1e5", 1.0f, 1},   {"-.5", -0.5f, 3},    {"", 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a call that leaves the count unwritten fails.
        int consumed = -1;
        EXPECT_FLOAT_EQ(SimpleStringToFloat(c.text, &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(SimpleStringToFloat("2.5"), 2.5f);
}

TEST(TextToNumber, IsStringNumber)
{
    // One sign may lead and one separator, dot or comma, may appear, so "1.5,2" is refused like
    // "1.5.2". At least one digit is needed.
    struct Case
    {
        const char* text;
        bool number;
    } const cases[] = {
        {"-1,5", true},  {"+7", true},    {"3.25", true},  {"1.5.2", false}, {"1.5,2", false},
        {"+-1", false},  {"1-", false},   {"", false},     {"-", false},     {"1/2", false},
        {".5", true},    {"1 2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsStringNumber(c.text), c.number) << c.text;
    EXPECT_TRUE(IsStringNumber(QorvaStr("42")));
}

TEST(StringCompare, CaseFoldsOnlyASCII)
{
    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    EXPECT_LT(StrCmp("abc", "abd"), 0);
    EXPECT_GT(StrCmp("abc", "ab"), 0);
    EXPECT_LT(StrCmp("ab", "abc"), 0);
    EXPECT_GT(StrCmp("\xE9", "a"), 0); // bytes compare unsigned
    EXPECT_EQ(StrICmp("HeLLo", "hello"), 0);
    EXPECT_NE(StrICmp("\xC9", "\xE9"), 0); // only A-Z fold
    EXPECT_LT(StrICmp("Apple", "banana"), 0);

    EXPECT_TRUE(StrBeginsWith("Assets/a.png", "Assets/"));
    EXPECT_FALSE(StrBeginsWith("Ass", "Assets"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("ASSETS/x", "assets"));
    EXPECT_TRUE(EndsWith("file.PNG", 8, "PNG", 3));
    // The suffix is longer than the text, so the lengths must decide before any byte ahead of the
    // text is read.
    EXPECT_FALSE(EndsWith("png", 3, ".png", 4));
    EXPECT_TRUE(EndsWithCaseInsensitive("file.PNG", 8, ".png", 4));
    EXPECT_FALSE(EndsWithCaseInsensitive("file.PNG", 8, ".jpg", 4));
}

TEST(StringEdit, AppendConcatTrim)
{
    EXPECT_EQ(Append("ab", "cd"), "abcd");
    EXPECT_EQ(ConcatWithSeparator("a", ", ", "b"), "a, b");
    // The separator appears just between two non-empty sides, so a list can grow from an empty
    // string without a leading ", ".
    EXPECT_EQ(ConcatWithSeparator("", ", ", "b"), "b");
    EXPECT_EQ(ConcatWithSeparator("a", ", ", ""), "a");
    EXPECT_EQ(TrimString("  x y  ", " "), "x y");
    EXPECT_EQ(TrimString("    ", " "), "");
    EXPECT_EQ(TrimString("\t\nvalue\r\n"), "value");
    EXPECT_EQ(TrimString("--a-b--", "-"), "a-b");
}

TEST(StringEdit, Splitting)
{
    // A positive maxCount caps the parts and the last one takes the rest unsplit: with 2, "a,,b,c"
    // gives "a" and ",b,c", as one separator is consumed after "a". Zero and negative values set
    // no limit. Empty parts are dropped, so ",,," yields nothing.
    struct Case
    {
        const char* text;
        int maxCount;
        std::vector<std::string> parts;
    } const cases[] = {
        {"a,,b,c", 2, {"a", ",b,c"}},
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", -1, {"a", "b", "c"}},
        {"a,b,", 0, {"a", "b"}},
        {",,a", 0, {"a"}},
        {"a,b,c", 1, {"a,b,c"}},
        {",a,b", 2, {"a", "b"}},
        {"", 0, {}},
        {",,,", 0, {}},
    };
    for (const Case& c : cases)
    {
        QorvaStrArray parts;
        // The splitter appends, so this entry must survive in front of the new parts.
        parts.push_back("existing");
        StringSplitByChar(c.text, ',', parts, c.maxCount);
        std::vector<std::string> expected = {"existing"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(ToStd(parts), expected) << c.text << " max " << c.maxCount;
    }
    const char text[] = "x/y//z/ignored";
    // Six characters end after "z", so the rest of the literal must not show up.
    EXPECT_EQ(ToStd(SplitByChar(text, 6, '/')), (std::vector<std::string>{"x", "y", "z"}));
}
