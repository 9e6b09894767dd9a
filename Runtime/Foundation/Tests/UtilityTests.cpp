/*
 * Checks small utilities against worked values: time conversion, GUID text and creation, the
 * temporary string's storage, bit-to-word rounding and the player's registry flags. Most tests
 * stand alone and call the utility directly. The registry test instead installs a fake access
 * table backed by a global map, and has to remove it again at the end because the installed
 * pointer is shared state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "Foundation/Utilities/DateTime.h"
#include "Foundation/Utilities/GUID.h"
#include "Foundation/Utilities/PlayerRegistry.h"
#include "Foundation/Utilities/TempString.h"

TEST(DateTime, FromWindowsFileTime)
{
    // File times count 100 ns intervals since 1601: 10,000,000 make a second, and 11,644,473,600
    // seconds lie between 1601 and 1970.
    const uint64_t kTicks = 10000000ULL;
    const uint64_t k1970 = 11644473600ULL;
    struct Case
    {
        uint64_t fileTime;
        // Seconds since 1970 are split into these upper bits and the 32 bits in low.
        uint16_t high;
        uint32_t low;
        // The low 16 bits of the intervals left after whole seconds: half a second is 5,000,000
        // intervals, and 5,000,000 - 76 * 65536 = 19264.
        uint16_t subsecond;
    } const cases[] = {
        // 2000-01-01 00:00:00.5 UTC
        {(946684800ULL + k1970) * kTicks + 5000000, 0, 946684800u, 19264},
        // 1970-01-01 exactly
        {k1970 * kTicks, 0, 0, 0},
        // 2106-02-07 06:28:16 UTC, the first second that needs bit 32
        {(4294967296ULL + k1970) * kTicks + 65537, 1, 0, 1},
        // 9,999,999 intervals: the low 16 bits only
        {(1ULL + k1970) * kTicks + 9999999, 0, 1, static_cast<uint16_t>(9999999 % 65536)},
    };
    for (const Case& c : cases)
    {
        DateTime d;
        FileTimeToDateTime(c.fileTime, d);
        EXPECT_EQ(d.secondsHigh, c.high) << c.fileTime;
        EXPECT_EQ(d.secondsLow, c.low) << c.fileTime;
        EXPECT_EQ(d.subsecond, c.subsecond) << c.fileTime;
    }
    EXPECT_TRUE(DateTime().IsZero());

    // The same instant from a POSIX time agrees with the Windows file time conversion.
    DateTime fromFileTime;
    FileTimeToDateTime((946684800ULL + k1970) * kTicks + 5000000, fromFileTime);
    // 500,000,000 ns are the same 5,000,000 intervals, so both paths must give a subsecond of
    // 19264.
    EXPECT_EQ(DateTime::FromUnix(946684800ULL, 500000000ULL), fromFileTime);
    EXPECT_EQ(fromFileTime.Seconds(), 946684800ULL);
}

TEST(GUID, TextFormWritesEachWordLeastSignificantDigitFirst)
{
    EXPECT_EQ(GUIDToString(QorvaGUID()), std::string(32, '0').c_str());
    // Each 32-bit word has its eight hex digits reversed, while the words keep their order:
    // 0x12345678 gives 87654321.
    EXPECT_EQ(GUIDToString(QorvaGUID(0x12345678u, 0xabcdef01u, 0, 0xffffffffu)),
              "8765432110fedcba00000000ffffffff");
}

TEST(GUID, NewIdsAreDistinctRandomVersion4)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
    {
        QorvaGUID g;
        CreateGUID(g);
        EXPECT_TRUE(g.IsValid());
        uint8_t bytes[16];
        memcpy(bytes, g.data, 16);
        EXPECT_EQ(bytes[7] >> 4, 4);      // version nibble of the third field
        EXPECT_EQ(bytes[8] & 0xC0, 0x80); // variant bits
        EXPECT_TRUE(seen.insert(GUIDToString(g).c_str()).second);
    }
}

TEST(TempString, ShortTextsStayInsideLongOnesGoToTheHeap)
{
    TempString s(kMemTempAlloc);
    EXPECT_STREQ(s.c_str(), "");
    s.Assign("1234567", 7);
    EXPECT_STREQ(s.c_str(), "1234567");
    // Seven characters and the terminator still fit inside the object; an eighth character moves
    // the text to a heap block whose capacity is the exact length.
    EXPECT_EQ(s.capacity(), 7u);
    s.Assign("12345678", 8);
    EXPECT_STREQ(s.c_str(), "12345678");
    EXPECT_EQ(s.capacity(), 8u);
    s.Assign("abc", 3); // fits the heap block: no new block
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.capacity(), 8u);
    s.Assign("a much longer text than before", 30);
    EXPECT_EQ(s.size(), 30u);
    EXPECT_EQ(s.capacity(), 30u);
}

TEST(TempString, AssignFromItsOwnCharacters)
{
    TempString s(kMemTempAlloc);
    s.Assign("hello world, long enough", 24);
    // The source lies in the string's own buffer, so the assignment must cope with overlap. From
    // offset 6 of 24 characters 18 remain, and the requested 100 shrink to that.
    s.Assign(s.c_str() + 6, 100); // limited to the characters up to the end
    EXPECT_STREQ(s.c_str(), "world, long enough");
    s.Assign(s.c_str() + 1, 3);
    EXPECT_STREQ(s.c_str(), "orl");
}

TEST(TempString, FormatCutsAtTheBufferAndUsesTheTemporaryLabel)
{
    TempString s(kMemString);
    s.Assign("previous heap text", 18);
    FormatToTempString(s, "%s=%d", "x", 42);
    EXPECT_STREQ(s.c_str(), "x=42");
    EXPECT_EQ(s.GetLabel(), kMemTempAlloc);

    const std::string big(20000, 'q');
    FormatToTempString(s, "%s", big.c_str());
    // 10239 characters and the terminator make 10240 bytes; the rest of the 20000 is dropped.
    EXPECT_EQ(s.size(), 10239u);
}

TEST(BitsToWords, RoundsUpIn32BitArithmetic)
{
    // The expected words follow (bits + 31) / 32: 33 gives 64 / 32 = 2, 0xFFFFFFE0 gives
    // 0xFFFFFFFF / 32 = 0x7FFFFFF, and 0xFFFFFFFF wraps to 30, which gives 0.
    struct Case
    {
        uint32_t bits;
        uint32_t words;
    } const cases[] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {0xFFFFFFE0u, 0x7FFFFFFu},
                       {0xFFFFFFFFu, 0}}; // the sum wraps, as 32-bit arithmetic does
    for (const Case& c : cases)
        EXPECT_EQ(BitsToWords(c.bits), c.words) << c.bits;
}

namespace
{
std::map<std::string, std::string> gFakeRegistry;
bool gFakeLowIntegrity = false;

PlayerRegistryAccess MakeFakeRegistry()
{
    PlayerRegistryAccess access;
    access.writeString = [](const char* key, const char* name, const char* text) {
        gFakeRegistry[std::string(key) + "|" + name] = text;
        return true;
    };
    access.readString = [](const char* key, const char* name, const char* defaultValue) {
        auto it = gFakeRegistry.find(std::string(key) + "|" + name);
        return it == gFakeRegistry.end() ? QorvaStr(defaultValue) : QorvaStr(it->second.c_str());
    };
    access.isLowIntegrityProcess = [] { return gFakeLowIntegrity; };
    return access;
}
} // namespace

TEST(PlayerRegistry, FlagsAreYesOrNoUnderThePlayerKey)
{
    EXPECT_TRUE(GetPlayerRegistryBool("Flag", true)); // nothing installed: the default
    SetPlayerRegistryBool("Flag", false);

    // Static, so that the address handed to the registry code stays valid for as long as it is
    // installed.
    static const PlayerRegistryAccess access = MakeFakeRegistry();
    SetPlayerRegistryAccess(&access);
    gFakeRegistry.clear();

    SetPlayerRegistryBool("StandaloneStatsDone", true);
    EXPECT_EQ(gFakeRegistry["Software\\Qorva\\QorvaStandalone|StandaloneStatsDone"], "yes");
    EXPECT_TRUE(GetPlayerRegistryBool("StandaloneStatsDone", false));
    SetPlayerRegistryBool("StandaloneStatsDone", false);
    EXPECT_FALSE(GetPlayerRegistryBool("StandaloneStatsDone", true));

    // A text that is neither yes nor no is not an error: with a default of true it reads as true.
    SetPlayerRegistryString("Other", "maybe");
    EXPECT_EQ(GetPlayerRegistryString("Other"), "maybe");
    EXPECT_TRUE(GetPlayerRegistryBool("Other", true));
    EXPECT_FALSE(GetPlayerRegistryBool("Missing", false));
    EXPECT_EQ(GetPlayerRegistryString("Missing"), "");

    // The flag flips after the table is installed, so the key prefix has to be chosen at the time
    // of the write.
    gFakeLowIntegrity = true;
    SetPlayerRegistryBool("Low", true);
    EXPECT_EQ(gFakeRegistry["Software\\AppDataLow\\Software\\Qorva\\QorvaStandalone|Low"], "yes");
    gFakeLowIntegrity = false;
    SetPlayerRegistryAccess(nullptr);
}
