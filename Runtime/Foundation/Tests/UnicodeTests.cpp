/*
 * Checks the UTF-8 and UTF-16 conversions against tables, then by round trip and through the array
 * and string wrappers. Decode and Encode size the output for the raw buffer calls and trim it to
 * the reported count. Decoding has three outcomes: well-formed text converts, a sequence cut off
 * at the end is dropped with success, and an ill-formed one makes the buffer conversion fail with
 * no units.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Unicode/UnicodeConversion.h"

namespace
{
struct Decoded
{
    bool ok;
    std::vector<uint16_t> units;
};

// One byte yields at most one unit, so bytes.size() units suffice, and the extra one keeps the
// buffer non-empty for empty input. The odd starting values expose a count that is never written,
// even on failure, or one that is too large.
Decoded Decode(const std::string& bytes)
{
    std::vector<uint16_t> out(bytes.size() + 1, 0xBEEF);
    size_t count = 12345;
    const bool ok = ConvertUTF8ToUTF16Buffer(bytes.data(), bytes.size(), out.data(), &count);
    out.resize(count);
    return {ok, out};
}

// Four bytes per unit is ample: a single unit needs at most three, and a surrogate pair needs four
// for its two units.
std::string Encode(const std::vector<uint16_t>& units)
{
    std::string out(units.size() * 4, '\0');
    size_t count = 0;
    EXPECT_TRUE(EncodeUTF16ToUTF8(units.data(), units.size(), &out[0], &count));
    out.resize(count);
    return out;
}
} // namespace

TEST(UnicodeConversion, DecodesWellFormedUTF8)
{
    struct Case
    {
        std::string bytes;
        std::vector<uint16_t> units;
    } const cases[] = {
        {"", {}},
        {"Az", {0x41, 0x7A}},
        {"\xC3\xA9", {0x00E9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xED\x9F\xBF", {0xD7FF}},         // last code point before the surrogates
        {"\xEE\x80\x80", {0xE000}},         // first after them
        {"\xF0\x9F\x98\x80", {0xFFFD}},     // beyond U+FFFF: one replacement unit
        {"\xF4\x8F\xBF\xBF", {0xFFFD}},     // U+10FFFF
        {"a\xE2\x82", {0x61}},              // cut-off sequence dropped, still success
        {"a\xF0\x9F\x98", {0x61}},
        {"\xC3", {}},
    };
    for (const Case& c : cases)
    {
        const Decoded d = Decode(c.bytes);
        EXPECT_TRUE(d.ok) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.units, c.units) << testing::PrintToString(c.bytes);
    }
}

TEST(UnicodeConversion, RejectsIllFormedUTF8Entirely)
{
    // One bad sequence discards everything, including the valid "ok" before a stray byte. Overlong
    // forms fail even when the value itself is legal: E0 9F BF would be U+07FF, which fits in two
    // bytes.
    const std::string cases[] = {
        "\x80",                 // lone continuation byte
        "ok\xBF",
        "\xC0\x80",             // overlong NUL
        "\xC1\xBF",
        "\xE0\x80\x80",         // overlong three-byte form
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",         // encoded surrogate
        "\xED\xBF\xBF",
        "\xF0\x8F\xBF\xBF",     // overlong four-byte form
        "\xF4\x90\x80\x80",     // above U+10FFFF
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80", // five-byte form
        "\xFC\x84\x80\x80\x80\x80",
        "\xC3\x28",             // continuation byte missing
        "\xE2\x28\xA1",
        "\xE2\x82\x28",
        "\xF0\x9F\x98\x28",
    };
    for (const std::string& bytes : cases)
    {
        const Decoded d = Decode(bytes);
        EXPECT_FALSE(d.ok) << testing::PrintToString(bytes);
        EXPECT_TRUE(d.units.empty()) << testing::PrintToString(bytes);
    }
}

TEST(UnicodeConversion, DecoderReportsWhereItStopped)
{
    const std::string bytes = "ab\xED\xA0\x80tail";
    const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data());
    uint16_t out[16];
    uint16_t* cursor = out;
    // Unlike the buffer conversion, this call keeps what it decoded: both cursors stop just before
    // the bad sequence, after two bytes read and two units written.
    EXPECT_EQ(DecodeUTF8ToUTF16(&in, in + bytes.size(), &cursor), kUTF8DecodeIllFormed);
    EXPECT_EQ(in, reinterpret_cast<const uint8_t*>(bytes.data()) + 2);
    EXPECT_EQ(cursor - out, 2);

    const std::string cut = "x\xE2\x82";
    in = reinterpret_cast<const uint8_t*>(cut.data());
    cursor = out;
    // A cut-off sequence has its own result, and the input cursor stays on its lead byte at offset
    // 1.
    EXPECT_EQ(DecodeUTF8ToUTF16(&in, in + cut.size(), &cursor), kUTF8DecodeTruncated);
    EXPECT_EQ(in, reinterpret_cast<const uint8_t*>(cut.data()) + 1);
}

TEST(UnicodeConversion, EncodesUTF16)
{
    // A pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    // Unpaired surrogates become three bytes each. The last literal is split because "A" would
    // otherwise be read as part of the hex escape.
    struct Case
    {
        std::vector<uint16_t> units;
        std::string bytes;
    } const cases[] = {
        {{}, ""},
        {{0x41}, "A"},
        {{0x7F, 0x80}, "\x7F\xC2\x80"},
        {{0x7FF, 0x800}, "\xDF\xBF\xE0\xA0\x80"},
        {{0xFFFF}, "\xEF\xBF\xBF"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {{0xD83D}, "\xED\xA0\xBD"},              // lone high surrogate at the end
        {{0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"}, // reversed pair: two lone surrogates
        {{0xD83D, 0x41}, "\xED\xA0\xBD" "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.units), c.bytes);
}

TEST(UnicodeConversion, RoundTripsTheBasicPlaneButNotBeyondIt)
{
    std::vector<uint16_t> all;
    // The counter is wider than a unit because a 16-bit one would wrap after 0xFFFF and never end
    // the loop.
    for (uint32_t u = 1; u <= 0xFFFF; ++u)
        if (u < 0xD800 || u > 0xDFFF)
            all.push_back(static_cast<uint16_t>(u));
    const std::string utf8 = Encode(all);
    const Decoded back = Decode(utf8);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.units, all);

    // A lone surrogate survives encoding only as bytes that the decoder rejects.
    EXPECT_FALSE(Decode(Encode({0xD800})).ok);
    EXPECT_EQ(Decode(Encode({0xD83D, 0xDE00})).units, std::vector<uint16_t>{0xFFFD});
}

TEST(UnicodeConversion, ArrayAndStringWrappers)
{
    dynamic_array<uint16_t> units;
    EXPECT_TRUE(ConvertStringToUTF16Array(QorvaStr("h\xC3\xA9llo"), units));
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[1], 0xE9);

    QorvaStr text("stale");
    EXPECT_TRUE(ConvertUTF16ArrayToString(units, text));
    EXPECT_EQ(text, "h\xC3\xA9llo");

    // Failure has to clear the five units left from the first conversion, not leave them in place.
    EXPECT_FALSE(ConvertUTF8ToUTF16Array("a\xC0\x80", 3, units));
    EXPECT_EQ(units.size(), 0u);

    dynamic_array<uint16_t> none;
    EXPECT_TRUE(ConvertUTF16ArrayToString(none, text));
    EXPECT_EQ(text, "");
}
