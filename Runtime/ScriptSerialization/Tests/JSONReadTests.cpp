/*
 * Tests the JSON reader from the outside: a reader is created over a text, and Transfer calls pull
 * named members into C++ variables. Reader owns the buffer and the JSONRead object during a test,
 * and ReadAs uses it to check how one JSON value converts to one type. The parse tests compare
 * errors with fixed messages or with RapidJSON's own parser, run by ExpectedOutcome. Later tests
 * cover lookup, composite values, arrays and curves, and end with a round trip through JSONWrite.
 * Start values matter throughout: they tell a member read as zero from one left alone.
 */
#include "ScriptSerialization/JSON/JSONRead.h"
#include "ScriptSerialization/JSON/JSONWrite.h"
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"
#include "Serialization/SafeBinaryRead.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A reader over a private copy of text, destroyed with the fixture object.
class Reader
{
public:
    // CreateJSONRead gets a pointer without a length, so the added zero byte marks the end of the
    // text. The buffer is a writable copy, which parsing in place needs. If the text is refused,
    // m_Reader is null and m_Error holds the message.
    explicit Reader(const std::string& text, bool inPlace = true) : m_Text(text.begin(), text.end())
    {
        m_Text.push_back('\0');
        m_Reader = CreateJSONRead(m_Text.data(), inPlace, m_Error);
    }
    // The destructor body runs before the members are destroyed, so the text buffer is still alive
    // while the reader goes away.
    ~Reader()
    {
        if (m_Reader != nullptr)
            DestroyJSONRead(m_Reader);
    }
    JSONRead* operator->() { return m_Reader; }
    JSONRead* Get() { return m_Reader; }
    std::string Error() const { return m_Error.c_str(); }

private:
    std::vector<char> m_Text;
    QorvaStr m_Error;
    JSONRead* m_Reader = nullptr;
};

// Reads member "v" of {"v": json} into a variable that starts as start.
template<class T>
T ReadAs(const std::string& json, T start = T())
{
    // For 3.99 the text becomes {"v": 3.99}. A JSON string has to bring its own quotes, which is
    // why callers pass escaped ones.
    Reader reader("{\"v\": " + json + "}");
    EXPECT_NE(reader.Get(), nullptr) << json << ": " << reader.Error();
    T value = start;
    // GoogleTest's fatal ASSERT macros cannot be used in a function that returns a value, so after
    // the non-fatal EXPECT the null reader has to be skipped by hand.
    if (reader.Get() != nullptr)
    {
        reader->Transfer(value, "v");
        EXPECT_TRUE(reader->DidReadLastProperty()) << json;
    }
    return value;
}

// What the reader must answer for a text, taking RapidJSON's own default-flag parser as the oracle.
std::string ExpectedOutcome(const std::string& text)
{
    // Through c_str() the oracle stops at the first zero byte, as a reader of the zero-terminated
    // buffer does. Syntax is judged before the root's type: "[1" gives a parse error, while "[1]"
    // gives the message about the object type.
    rapidjson::Document oracle;
    oracle.Parse(text.c_str());
    if (oracle.HasParseError())
        return std::string("JSON parse error: ") + GetJSONParseErrorMessage(oracle.GetParseError());
    if (!oracle.IsObject())
        return "JSON must represent an object type.";
    return "";
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps line endings and unusual bytes exactly as stored, since a case may depend
    // on them.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// From the source tree's root, not __FILE__: a compiler cache may compile with relative paths.
fs::path CaseFolder() { return fs::path(QORVA_SOURCE_DIR) / "Runtime/ScriptSerialization/Tests/JSONCases"; }
} // namespace

TEST(JSONRead, ParseErrorsCarryTheParserMessage)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // These hold the reader to strict JSON, without NaN, comments, trailing commas or a second
    // root. 1e400 lies above the largest double, about 1.8e308, and is an error instead of
    // infinity. The last text starts with a UTF-8 byte order mark, which is refused and not
    // skipped.
    const Case cases[] = {
        {"", "JSON parse error: The document is empty."},
        {"  \t\r\n", "JSON parse error: The document is empty."},
        {"{}{}", "JSON parse error: The document root must not follow by other values."},
        {"{} x", "JSON parse error: The document root must not follow by other values."},
        {"{\"a\": nope}", "JSON parse error: Invalid value."},
        {"{\"a\": 1 \"b\": 2}", "JSON parse error: Missing a comma or '}' after an object member."},
        {"{\"a\": 1e400}", "JSON parse error: Number too big to be stored in double."},
        {"{\"a\": 1, }", "JSON parse error: Missing a name for object member."},
        {"{\"a\": NaN}", "JSON parse error: Invalid value."},
        {"{\"a\": 1 /* c */}", "JSON parse error: Missing a comma or '}' after an object member."},
        {"[1]", "JSON must represent an object type."},
        {"5", "JSON must represent an object type."},
        {"\"s\"", "JSON must represent an object type."},
        {"null", "JSON must represent an object type."},
        {"true", "JSON must represent an object type."},
        {"\xef\xbb\xbf{}", "JSON parse error: Invalid value."},
    };
    for (const Case& c : cases)
    {
        for (bool inPlace : {true, false})
        {
            Reader reader(c.text, inPlace);
            EXPECT_EQ(reader.Get(), nullptr) << c.text;
            EXPECT_EQ(reader.Error(), c.error) << c.text;
        }
    }
}

TEST(JSONRead, SuiteCasesAreAcceptedAndRejectedAsRapidJSONDoes)
{
    int count = 0;
    // The iteration order is unspecified, so the checks print the file name to identify a failing
    // case.
    for (const fs::directory_entry& entry : fs::directory_iterator(CaseFolder()))
    {
        const std::string name = entry.path().filename().string();
        const std::string text = ReadFile(entry.path());
        const std::string expected = ExpectedOutcome(text);
        // The suite's verdicts hold for the oracle too: y_ accepted, n_ rejected.
        const bool oracleRejects = expected.rfind("JSON parse error", 0) == 0;
        // Only parse errors count as a rejection: a valid text with an array as its root still
        // passes as y_, although the reader returns null for it. Names with another first letter
        // carry no verdict and are only compared with the oracle.
        if (name[0] == 'y')
        {
            EXPECT_FALSE(oracleRejects) << name;
        }
        if (name[0] == 'n')
        {
            EXPECT_TRUE(oracleRejects) << name;
        }
        for (bool inPlace : {true, false})
        {
            Reader reader(text, inPlace);
            EXPECT_EQ(reader.Error(), expected) << name;
            EXPECT_EQ(reader.Get() == nullptr, !expected.empty()) << name;
        }
        ++count;
    }
    // Keeps the test from passing without having checked anything when the folder is empty or
    // mostly so.
    EXPECT_GE(count, 60);
}

TEST(JSONRead, DeepNestingIsAParseErrorNotAStackOverflow)
{
    // 512 levels (the root object included) still parse; one more is refused, however deep the
    // text goes on.
    auto nested = [](int depth) {
        // The outer object and the innermost [] make two levels, and the loop adds depth - 2 more.
        // Depth 4 gives {"a":[{"b":[]}]}. The closing loop runs backwards so that each bracket
        // matches the one opened for the same i.
        std::string text = "{\"a\":";
        for (int i = 1; i < depth - 1; ++i)
            text += (i % 2) ? "[" : "{\"b\":";
        text += "[]";
        for (int i = depth - 2; i >= 1; --i)
            text += (i % 2) ? "]" : "}";
        return text + "}";
    };
    Reader ok(nested(kJSONMaxNestingDepth));
    EXPECT_NE(ok.Get(), nullptr) << ok.Error();
    // The oracle confirms that the generated text is well formed, so the failure one level deeper
    // can only be due to the limit.
    EXPECT_EQ(ExpectedOutcome(nested(kJSONMaxNestingDepth)), "");
    const std::string tooDeepError = "JSON parse error: The document nests objects or arrays more than 512 levels deep.";
    Reader deeper(nested(kJSONMaxNestingDepth + 1));
    EXPECT_EQ(deeper.Get(), nullptr);
    EXPECT_EQ(deeper.Error(), tooDeepError);
    // Nothing here is closed, so the depth error has to come before the end of the text is
    // reached. The oracle is not asked, because RapidJSON's default parser recurses for each level
    // and could itself exhaust the stack.
    for (const std::string& open : {std::string("["), std::string("{\"\":")})
    {
        std::string text;
        for (int i = 0; i < 200000; ++i)
            text += open;
        for (bool inPlace : {true, false})
        {
            Reader reader(text, inPlace);
            EXPECT_EQ(reader.Get(), nullptr);
            EXPECT_EQ(reader.Error(), tooDeepError);
        }
    }
}

TEST(JSONRead, SignedRule)
{
    // Numbers truncate toward zero. Strings are read as leading decimal digits after optional
    // spaces and a sign, saturate at the 32-bit limits and give 0 without digits. Other nodes,
    // true included, store 0 over the start value 9.
    EXPECT_EQ(ReadAs<int32_t>("3.99"), 3);
    EXPECT_EQ(ReadAs<int32_t>("-3.99"), -3);
    EXPECT_EQ(ReadAs<int32_t>("\"42abc\""), 42);
    EXPECT_EQ(ReadAs<int32_t>("\"  -7\""), -7);
    EXPECT_EQ(ReadAs<int32_t>("\"abc\"", 9), 0);
    EXPECT_EQ(ReadAs<int32_t>("\"99999999999\""), 2147483647);
    EXPECT_EQ(ReadAs<int32_t>("true", 9), 0);
    EXPECT_EQ(ReadAs<int32_t>("null", 9), 0);
    EXPECT_EQ(ReadAs<int32_t>("{}", 9), 0);
    EXPECT_EQ(ReadAs<int32_t>("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ReadAs<int32_t>("1e300"), std::numeric_limits<int32_t>::max());
    // Narrow types keep the low bits of the 32-bit result instead of saturating: 200 - 256 = -56,
    // and 40000 - 65536 = -25536.
    EXPECT_EQ(ReadAs<int8_t>("200"), -56);
    EXPECT_EQ(ReadAs<int16_t>("40000"), -25536);
}

TEST(JSONRead, UnsignedRule)
{
    // Out-of-range numbers wrap: 300 - 256 = 44, and 1e10 - 2 * 4294967296 = 1410065408.
    EXPECT_EQ(ReadAs<uint8_t>("300"), 44);
    EXPECT_EQ(ReadAs<uint32_t>("-1"), 4294967295u);
    EXPECT_EQ(ReadAs<uint32_t>("1e10"), 1410065408u);
    EXPECT_EQ(ReadAs<uint32_t>("4294967295"), 4294967295u);
    // Strings still follow the signed 32-bit rule, so 4000000000 stops at 2147483647 although it
    // would fit a uint32_t.
    EXPECT_EQ(ReadAs<uint32_t>("\"4000000000\""), 2147483647u);
    EXPECT_EQ(ReadAs<uint16_t>("65537.5"), 1);
    EXPECT_EQ(ReadAs<uint32_t>("false", 5u), 0u);
}

TEST(JSONRead, SixtyFourBitRuleKeepsAllBits)
{
    EXPECT_EQ(ReadAs<int64_t>("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadAs<int64_t>("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ReadAs<uint64_t>("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    // An integer of the other signedness keeps its bit pattern, so 64 set bits read as -1 and, in
    // the next line, the reverse.
    EXPECT_EQ(ReadAs<int64_t>("18446744073709551615"), -1);
    EXPECT_EQ(ReadAs<uint64_t>("-1"), std::numeric_limits<uint64_t>::max());
    // Other nodes do not fail: doubles truncate and saturate, strings read as decimals.
    EXPECT_EQ(ReadAs<int64_t>("-2.5"), -2);
    // Unlike the 32-bit unsigned rule, where 1e10 wraps, a double too large for 64 bits stops at
    // the maximum.
    EXPECT_EQ(ReadAs<int64_t>("1e300"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadAs<uint64_t>("1e300"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(ReadAs<int64_t>("\"123\""), 123);
    EXPECT_EQ(ReadAs<int64_t>("[1]", 5), 0);
}

TEST(JSONRead, BooleanRule)
{
    // The only string that counts as true is "true", in any mix of case; "1" and "yes" are false.
    // A number is true when it is not zero. Expected false results start from true to show that
    // the value was really written.
    EXPECT_TRUE(ReadAs<bool>("\"True\""));
    EXPECT_TRUE(ReadAs<bool>("\"TRUE\""));
    EXPECT_FALSE(ReadAs<bool>("\"yes\"", true));
    EXPECT_FALSE(ReadAs<bool>("\"1\"", true));
    EXPECT_TRUE(ReadAs<bool>("2"));
    EXPECT_TRUE(ReadAs<bool>("-0.5"));
    EXPECT_FALSE(ReadAs<bool>("0.0", true));
    EXPECT_FALSE(ReadAs<bool>("null", true));
    EXPECT_FALSE(ReadAs<bool>("[]", true));
    EXPECT_TRUE(ReadAs<bool>("true"));
}

TEST(JSONRead, FloatingRule)
{
    EXPECT_EQ(ReadAs<double>("0.1"), 0.1);
    // A string passes through float precision first, so even a double receives 0.1f widened, which
    // differs from 0.1.
    EXPECT_EQ(ReadAs<double>("\"0.1\""), static_cast<double>(0.1f));
    // Number strings know no exponent: reading stops at the "e" and gives 1, not 100000.
    EXPECT_EQ(ReadAs<double>("\"1e5\""), 1.0);
    EXPECT_EQ(ReadAs<double>("\"-2.5x\""), -2.5);
    EXPECT_EQ(ReadAs<float>("0.1"), 0.1f);
    // The nearest double to this integer is 2 to the power of 64, and the literal on the right
    // rounds the same way.
    EXPECT_EQ(ReadAs<double>("18446744073709551615"), 18446744073709551615.0);
    EXPECT_EQ(ReadAs<double>("true", 3.0), 0.0);
    EXPECT_EQ(ReadAs<double>("null", 3.0), 0.0);
    // The writer's forms of NaN and the infinities read back as themselves.
    EXPECT_TRUE(std::isnan(ReadAs<float>("\"NaN\"")));
    EXPECT_EQ(ReadAs<double>("\"Infinity\""), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ReadAs<float>("\"-Infinity\""), -std::numeric_limits<float>::infinity());
}

TEST(JSONRead, StringRule)
{
    EXPECT_EQ(ReadAs<std::string>("12"), "12");
    EXPECT_EQ(ReadAs<std::string>("-12"), "-12");
    // Integers keep their exact digits over the full signed and unsigned 64-bit range, with no
    // detour through double.
    EXPECT_EQ(ReadAs<std::string>("4294967295"), "4294967295");
    EXPECT_EQ(ReadAs<std::string>("-9223372036854775808"), "-9223372036854775808");
    EXPECT_EQ(ReadAs<std::string>("18446744073709551615"), "18446744073709551615");
    // Non-integers are printed with six decimals, so the text of the number is not preserved.
    EXPECT_EQ(ReadAs<std::string>("1.5"), "1.500000");
    EXPECT_EQ(ReadAs<std::string>("false"), "false");
    EXPECT_EQ(ReadAs<std::string>("true"), "true");
    EXPECT_EQ(ReadAs<std::string>("{}", "x"), "");
    EXPECT_EQ(ReadAs<std::string>("null", "x"), "");
    // The string ends at the first zero character, even one written as an escape, so "b" is lost.
    EXPECT_EQ(ReadAs<std::string>("\"a\\u0000b\""), "a");
    EXPECT_EQ(ReadAs<std::string>("\"tab\\t\\u00e9\""), "tab\t\xc3\xa9");
}

TEST(JSONRead, MissingMembersAndSkippedTransfersLeaveValuesAlone)
{
    // The name "a" appears twice on purpose of the check below: the first member wins.
    Reader reader("{\"a\": 1, \"a\": 2, \"b\": 3}");
    ASSERT_NE(reader.Get(), nullptr);
    int a = 0, b = 7, c = 9;
    reader->Transfer(a, "a");
    EXPECT_EQ(a, 1);
    reader->Transfer(c, "c");
    EXPECT_FALSE(reader->DidReadLastProperty());
    EXPECT_EQ(c, 9);
    // With the skip flag the member is not read although it exists: b stays 7 and the transfer
    // reports that nothing was read.
    reader->Transfer(b, "b", kJSONMetaSkipValue);
    EXPECT_FALSE(reader->DidReadLastProperty());
    EXPECT_EQ(b, 7);
    // Names are case-sensitive, so "B" does not find "b".
    reader->Transfer(b, "B");
    EXPECT_EQ(b, 7);
}

// Lookups come in the members' order, out of it, repeated and for names the object lacks; names
// repeat in the text, and several share their length and first and last letters. Each lookup gives
// the first member of its name, as a plain search of the written member list says; a nested
// object's lookups in between leave the outer object's as they were.
TEST(JSONRead, LookupsInAnyOrderFindTheFirstMemberOfEachName)
{
    const char* const kNames[] = {"a", "b", "ab", "ba", "aab", "abb", "acb", "", "x", "position", "pXsXtXon", "id"};
    const int kNameCount = static_cast<int>(sizeof(kNames) / sizeof(kNames[0]));
    // The fixed seed gives the same sequence on each run, so a failing round can be reproduced.
    // Adding or removing a random() call changes all the data after it.
    std::mt19937 random(20261221);
    struct Member
    {
        std::string name;
        int value;
    };
    // Up to nine members get consecutive values from base, 100 to 108 for the outer object and 200
    // to 208 for the inner. The value thus tells which object and which duplicate a lookup found,
    // and none equals the -1 used for a missing name.
    auto makeMembers = [&](int base) {
        std::vector<Member> members(random() % 10);
        for (size_t i = 0; i < members.size(); ++i)
            members[i] = Member{kNames[random() % kNameCount], base + static_cast<int>(i)};
        return members;
    };
    auto writeMembers = [](const std::vector<Member>& members) {
        // Each member leaves a trailing comma, so callers must append another member; they use
        // "end" or "inner", names that are not in kNames and so are not looked up in the checks.
        std::string text;
        for (const Member& m : members)
            text += "\"" + m.name + "\": " + std::to_string(m.value) + ", ";
        return text;
    };
    // Looks names up in members (mostly the next one in order) and checks each against a plain search.
    auto lookUp = [&](JSONRead& reader, const std::vector<Member>& members, int lookups, const std::string& where) {
        size_t cursor = 0;
        for (int i = 0; i < lookups; ++i)
        {
            std::string name;
            // About two lookups in three take the next member in order. The others pick a random
            // name without moving the cursor, so the in-order walk resumes where it was
            // interrupted.
            if (random() % 3 != 0 && cursor < members.size())
                name = members[cursor++].name;
            else
                name = kNames[random() % kNameCount];
            int expected = -1;
            for (const Member& m : members)
                if (m.name == name)
                {
                    expected = m.value;
                    break;
                }
            // Starts at the same -1 as expected, so a missing name passes only if the reader
            // leaves the variable alone.
            int value = -1;
            reader.Transfer(value, name.c_str());
            // A fatal failure returns only from this lambda; the calling test goes on with its
            // next statement.
            ASSERT_EQ(value, expected) << where << " lookup " << i << " of '" << name << "'";
            ASSERT_EQ(reader.DidReadLastProperty(), expected != -1) << where << " lookup " << i;
        }
    };
    for (int round = 0; round < 400; ++round)
    {
        const std::vector<Member> outer = makeMembers(100);
        const std::vector<Member> inner = makeMembers(200);
        // There is one more position than there are members, so "inner" can come first, between
        // two members or last. With two outer members, split is 0, 1 or 2.
        const size_t split = outer.empty() ? 0 : random() % (outer.size() + 1);
        std::string text = "{" + writeMembers(std::vector<Member>(outer.begin(), outer.begin() + split)) + "\"inner\": {" +
                           writeMembers(inner) + "\"end\": 0}, " +
                           writeMembers(std::vector<Member>(outer.begin() + split, outer.end())) + "\"end\": 0}";
        Reader reader(text);
        ASSERT_NE(reader.Get(), nullptr) << text << ": " << reader.Error();
        std::vector<Member> outerWithInner = outer;
        const std::string where = "round " + std::to_string(round) + " " + text;
        lookUp(*reader.Get(), outerWithInner, 6, where);
        // The callback runs while the reader is inside "inner", so its lookups must see only the
        // inner members. The outer lookups before and after it show that the reader's place in the
        // outer object is kept.
        reader->TransferWith("inner", "Inner", 0, [&](JSONRead& r) { lookUp(r, inner, 12, where + " (inner)"); });
        // The answer must describe "inner" itself, even if the last lookup inside the callback
        // found nothing.
        ASSERT_TRUE(reader->DidReadLastProperty());
        lookUp(*reader.Get(), outerWithInner, 12, where);
    }
}

TEST(JSONRead, CompositeValuesAreReadMemberByMember)
{
    Reader reader(R"({"v": {"x": 1}, "n": null, "m": {"e03": 5, "e30": 6},
                      "mask": {"m_Bits": 32}, "mask2": {"serializedVersion": "2", "m_Bits": 32},
                      "c32": {"r": 255, "g": 0, "b": 0, "a": 255},
                      "bounds": {"m_Extent": {"y": 4}}, "ref": {"m_FileID": 17, "m_PathID": 3}})");
    ASSERT_NE(reader.Get(), nullptr);
    // Only x is in the text, so y and z must keep 8 and 9 instead of being cleared.
    Vector3f v(7.0f, 8.0f, 9.0f);
    reader->Transfer(v, "v");
    EXPECT_TRUE(reader->DidReadLastProperty());
    EXPECT_EQ(v, Vector3f(1.0f, 8.0f, 9.0f));
    Vector3f untouched(1.0f, 2.0f, 3.0f);
    // A null counts as read, yet a composite value stays as it was; a plain number would become 0.
    reader->Transfer(untouched, "n");
    EXPECT_TRUE(reader->DidReadLastProperty());
    EXPECT_EQ(untouched, Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4x4f m;
    // Cleared first, since members missing from the text are not written.
    for (float& e : m.m_Data)
        e = 0.0f;
    reader->Transfer(m, "m");
    // The elements are stored column by column, at index row + 4 * column: e03 goes to 0 + 4 * 3 =
    // 12 and e30 to 3.
    EXPECT_EQ(m.m_Data[12], 5.0f);  // row 0, column 3
    EXPECT_EQ(m.m_Data[3], 6.0f);   // row 3, column 0
    BitField mask, mask2;
    reader->Transfer(mask, "mask");
    reader->Transfer(mask2, "mask2");
    // Without a serializedVersion the mask counts as an older 16-bit one and its upper half is
    // filled with ones: 0x20 becomes 0xFFFF0020. With version "2" the 32 is taken as it stands.
    EXPECT_EQ(mask.m_Bits, 0xFFFF0020u);
    EXPECT_EQ(mask2.m_Bits, 32u);
    ColorRGBA32 c32;
    reader->Transfer(c32, "c32");
    EXPECT_EQ(c32, ColorRGBA32(255, 0, 0, 255));
    AABB bounds(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f));
    // Missing members are kept at both levels: the center is absent as a whole, and in the extent
    // only y changes.
    reader->Transfer(bounds, "bounds");
    EXPECT_EQ(bounds.m_Center, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(2.0f, 4.0f, 2.0f));
    JSONObjectReference reference;
    reader->Transfer(reference, "ref");
    EXPECT_EQ(reference.instanceID, 17);
}

TEST(JSONRead, GradientKeyCountsAreRepaired)
{
    Reader reader(R"({"g": {"key0": {"r": 10, "g": 20, "b": 30, "a": 40}, "m_NumColorKeys": 1, "m_NumAlphaKeys": 200}})");
    ASSERT_NE(reader.Get(), nullptr);
    Gradient gradient;
    gradient.m_Keys[1] = ColorRGBA32(1, 2, 3, 4);
    // A start time other than 0 makes the reset of the first key's time visible.
    gradient.m_ColorTimes[0] = 100;
    reader->Transfer(gradient, "g");
    // A single color key is spread over the whole range: the count becomes 2, key 1 takes the red,
    // green and blue of key 0 but keeps its own alpha of 4, and the times become 0 and 65535.
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_Keys[1], ColorRGBA32(10, 20, 30, 4));
    EXPECT_EQ(gradient.m_ColorTimes[0], 0);
    EXPECT_EQ(gradient.m_ColorTimes[1], 65535);
    // A count beyond the eight slots is clamped, never used to read past them.
    EXPECT_EQ(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
}

TEST(JSONRead, ArraysResizeOrEmptyOrComplain)
{
    Reader reader(R"({"a": [1, 2.5, "3", true], "n": null, "bad": 5, "curve": {"m_Curve": 5}})");
    ASSERT_NE(reader.Get(), nullptr);
    dynamic_array<int32_t> values(kMemTempAlloc);
    // Each element follows the signed integer rule: 2.5 truncates to 2, "3" is parsed and true
    // gives 0.
    reader->Transfer(values, "a");
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 0);
    // For an array, null means empty, so the four elements are dropped.
    reader->Transfer(values, "n");
    EXPECT_TRUE(reader->DidReadLastProperty());
    EXPECT_EQ(values.size(), 0u);
    values.push_back(9);
    {
        // A node that is neither an array nor null is reported once and leaves the contents alone,
        // but the member still counts as read. Each capture has its own block, so its count covers
        // a single transfer.
        ScriptLogCapture log;
        reader->Transfer(values, "bad");
        EXPECT_TRUE(reader->DidReadLastProperty());
        EXPECT_EQ(log.Count("Unexpected node type."), 1);
    }
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], 9);
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(1.0f, 2.0f));
    {
        ScriptLogCapture log;
        // The same rule holds one level down, where the key list inside the curve has the wrong
        // type: the key added above survives.
        reader->Transfer(curve, "curve");
        EXPECT_EQ(log.Count("Unexpected node type."), 1);
    }
    EXPECT_EQ(curve.GetKeyCount(), 1);
}

// A curve's rotation order outside the six known ones (a damaged or foreign document) reads as
// the default order; the known ones are kept.
TEST(JSONRead, CurveRotationOrdersOutsideTheKnownOnesReadAsTheDefault)
{
    // 0 and 5 are the ends of the known range; 6 and -1 lie just outside it, and the last case is
    // the largest int.
    const struct
    {
        const char* stored;
        math::RotationOrder expected;
    } cases[] = {{"0", math::kOrderXYZ}, {"5", math::kOrderZYX}, {"6", math::kOrderDefault},
                 {"-1", math::kOrderDefault}, {"2147483647", math::kOrderDefault}};
    for (const auto& c : cases)
    {
        const std::string text = std::string(R"({"curve": {"m_Curve": [], "m_RotationOrder": )") + c.stored + "}}";
        Reader reader(text.c_str());
        ASSERT_NE(reader.Get(), nullptr);
        AnimationCurve curve;
        // Starting from an order that no case expects shows that the reader stores a result each
        // time, also when it falls back to the default.
        curve.SetRotationOrder(math::kOrderXZY);
        reader->Transfer(curve, "curve");
        EXPECT_EQ(curve.GetRotationOrder(), c.expected) << c.stored;
    }
}

TEST(JSONRead, OlderNamesAreFoundInsideNestedValuesOnly)
{
    // The conversion is registered for the type name "Vector3f", so "xOld" stands in for x only
    // while a value of that type is read. z is missing under either name and keeps its 0.
    RegisterAllowNameConversion("Vector3f", "xOld", "x");
    Reader reader(R"({"aOld": 4, "v": {"xOld": 3, "y": 2}})");
    ASSERT_NE(reader.Get(), nullptr);
    Vector3f v(0.0f, 0.0f, 0.0f);
    reader->Transfer(v, "v");
    EXPECT_EQ(v, Vector3f(3.0f, 2.0f, 0.0f));
    // No conversion leads from "aOld" to the top-level "a", so the lookup misses and a stays 1.
    int a = 1;
    reader->Transfer(a, "a");
    EXPECT_FALSE(reader->DidReadLastProperty());
    EXPECT_EQ(a, 1);
}

TEST(JSONRead, WhatTheWriterWritesReadsBack)
{
    JSONWrite writer(0x4000);
    int32_t i = -5;
    uint64_t u = std::numeric_limits<uint64_t>::max();
    double d = 0.1;
    float f = 1.0f / 3.0f;
    // A quote, a backslash, a tab and a two-byte UTF-8 letter cover both escaped characters and
    // text beyond ASCII.
    std::string s = "q\"\\\t\xc3\xa9";
    Rectf rect(1.5f, -2.0f, 3.0f, 4.0f);
    // Not a unit quaternion: the squares add up to 0.95, so normalizing it on either side would
    // change the components.
    Quaternionf q(0.1f, 0.2f, 0.3f, 0.9f);
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    curve.AddKey(AnimationCurve::Keyframe(2.0f, 3.0f));
    curve.SetPostInfinityInternal(1);
    dynamic_array<Vector2f> points(kMemTempAlloc);
    points.push_back(Vector2f(1.0f, 2.0f));
    points.push_back(Vector2f(-3.0f, 4.25f));
    writer.Transfer(i, "i");
    writer.Transfer(u, "u");
    writer.Transfer(d, "d");
    writer.Transfer(f, "f");
    writer.Transfer(s, "s");
    writer.Transfer(rect, "rect");
    writer.Transfer(q, "q");
    writer.Transfer(curve, "curve");
    writer.Transfer(points, "points");
    // The same writer is output twice, compact and then pretty, so producing text must not use up
    // its contents, and the added whitespace must not change what is read.
    for (bool pretty : {false, true})
    {
        std::string text;
        writer.OutputToString(text, pretty);
        Reader reader(text);
        ASSERT_NE(reader.Get(), nullptr) << reader.Error();
        int32_t i2 = 0;
        uint64_t u2 = 0;
        double d2 = 0;
        float f2 = 0;
        std::string s2;
        Rectf rect2;
        Quaternionf q2(0, 0, 0, 0);
        AnimationCurve curve2;
        dynamic_array<Vector2f> points2(kMemTempAlloc);
        reader->Transfer(i2, "i");
        reader->Transfer(u2, "u");
        reader->Transfer(d2, "d");
        reader->Transfer(f2, "f");
        reader->Transfer(s2, "s");
        reader->Transfer(rect2, "rect");
        reader->Transfer(q2, "q");
        reader->Transfer(curve2, "curve");
        reader->Transfer(points2, "points");
        EXPECT_EQ(i2, i);
        EXPECT_EQ(u2, u);
        // Equality is exact here and for the float below, so the writer has to print enough digits
        // to restore the same value.
        EXPECT_EQ(d2, d);
        EXPECT_EQ(f2, f);
        EXPECT_EQ(s2, s);
        EXPECT_EQ(rect2, rect);
        EXPECT_EQ(q2, q);
        // Fatal on purpose of the key access below, since GetKey(1) needs a second key; the size
        // check on the points guards points2[1] in the same way.
        ASSERT_EQ(curve2.GetKeyCount(), 2);
        EXPECT_EQ(curve2.GetKey(0).outSlope, -0.5f);
        EXPECT_EQ(curve2.GetKey(1).time, 2.0f);
        EXPECT_EQ(curve2.GetPostInfinityInternal(), 1);
        ASSERT_EQ(points2.size(), 2u);
        EXPECT_EQ(points2[1], Vector2f(-3.0f, 4.25f));
    }
}
