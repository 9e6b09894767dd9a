// UTF-8 to wide-string conversion and the null-safe symbol lookup.

#include "Objects/Misc/PlatformRoutines.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Conversion and unit counting are separate functions, and each case checks both against one
// expected string so that they cannot drift apart. As an example, C3 A9 carries the bits 0x03 and
// 0x29, giving 0x03 * 64 + 0x29 = 0xE9.
TEST(ConvertUTF8ToWide, ConvertsWithReplacementOfIllFormedSequences)
{
    struct Case
    {
        // A std::string carries its length, which lets the last case hold a zero byte in the
        // middle.
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // above U+FFFF: a surrogate pair
        // The Unicode Standard's example of replacing maximal subparts (Table 3-8).
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases)
    {
        QorvaWideStr out;
        ConvertUTF8ToWide(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(std::u16string(out.begin(), out.end()), c.expected) << c.bytes;
        EXPECT_EQ(CountUTF8ToWideUnits(c.bytes.data(), c.bytes.size()), c.expected.size());
    }
}

// The input ends after E2 82, a valid beginning of a three-byte character. Those two bytes become
// one replacement together, so the output has two units.
TEST(ConvertUTF8ToWide, ACutCharacterGivesOneReplacementAndZeroBytesClear)
{
    const char text[] = "x\xE2\x82\xAC";
    QorvaWideStr out;
    ConvertUTF8ToWide(text, 3, out);  // cuts the euro sign after two of its three bytes
    EXPECT_EQ(std::u16string(out.begin(), out.end()), std::u16string(u"x\uFFFD"));
    EXPECT_EQ(out.size(), CountUTF8ToWideUnits(text, 3)) << "never more units than counted";

    ConvertUTF8ToWide(text, 0, out);
    EXPECT_TRUE(out.empty()) << "zero bytes clear an output that held text";
}

void* gLastLibrary = nullptr;
int gLookups = 0;
// Returns the library pointer itself for the one known name, so a caller can check that its
// argument arrived unchanged.
void* FakeLookup(void* library, const char* name)
{
    ++gLookups;
    gLastLibrary = library;
    return std::string(name) == "Known" ? library : nullptr;
}

TEST(GetProcAddressOrNull, ANullLibraryNeverReachesThePlatform)
{
    SetProcAddressFunction(FakeLookup);
    int library = 0;
    EXPECT_EQ(GetProcAddressOrNull(nullptr, "Known"), nullptr);
    // The counter shows that the null library was answered without calling the installed function.
    EXPECT_EQ(gLookups, 0);
    EXPECT_EQ(GetProcAddressOrNull(&library, "Known"), &library);
    EXPECT_EQ(GetProcAddressOrNull(&library, "Unknown"), nullptr);
    EXPECT_EQ(gLookups, 2);
    // Removes the fake so that later lookups do not reach it.
    SetProcAddressFunction(nullptr);
}
}  // namespace
