/*
 * Checks how the header map orders, merges, validates and parses HTTP headers. Most tests are
 * tables of inputs with expected results, run against the map or against the free validation
 * functions. Names and Value convert the map's contents to standard strings for comparison, and
 * the order of names is part of what is checked.
 */
#include "Web/WebHeaderMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Keeps the map's own order and does not sort, so callers can test the ordering with it.
std::vector<std::string> Names(const WebHeaderMap& map)
{
    std::vector<std::string> names;
    for (const QorvaStr& n : map.GetHeaderNames())
        names.emplace_back(n.c_str());
    return names;
}

std::string Value(const WebHeaderMap& map, const char* name)
{
    const WebString* v = map.FindHeader(name);
    return v == nullptr ? std::string("<none>") : std::string(v->c_str());
}

// Folding to lower case rather than upper matters here: upper-cased, "A" (0x41) would come before
// "[" (0x5B). "a-b" precedes "ab" because "-" (0x2D) is below "b" (0x62).
TEST(WebHeaderMap, OrderIgnoresAsciiCaseAndPutsPrefixesFirst)
{
    WebHeaderMap map;
    // Python's sorted(key=str.lower) gives the same order for these ASCII names.
    for (const char* name : {"b", "X-Foo", "a-b", "A", "x-foo-bar", "Z", "_u", "[", "ab"})
        map.SetHeader(name, "v", true);
    // Lower-cased byte order: "[" (0x5B) and "_" (0x5F) come before the letters, and a name comes
    // before the longer names it begins.
    const std::vector<std::string> expected = {"[", "_u", "A", "a-b", "ab", "b", "X-Foo", "x-foo-bar", "Z"};
    EXPECT_EQ(Names(map), expected);
}

TEST(WebHeaderMap, SettingAgainReplacesOrMergesAndKeepsTheFirstSpelling)
{
    WebHeaderMap map;
    map.SetHeader("Content-Type", "a", true);
    // With true as the last argument the new value replaces the old one; with false, as below, it
    // is joined on with a comma, so "b" and "c" give "b,c". The name keeps its first spelling
    // either way.
    map.SetHeader("content-TYPE", "b", true);
    EXPECT_EQ(Names(map), std::vector<std::string>{"Content-Type"});
    EXPECT_EQ(Value(map, "CONTENT-TYPE"), "b");
    map.SetHeader("CONTENT-type", "c", false);
    EXPECT_EQ(Value(map, "content-type"), "b,c");
    EXPECT_EQ(Value(map, "Missing"), "<none>");
}

struct NameCase
{
    const char* name;
    bool valid;
};

// The empty name passes this character check because it holds no bad character; SetRequestHeader
// refuses it separately.
TEST(WebHeaderMap, HeaderNameRules)
{
    const NameCase cases[] = {
        {"X-Custom_Name.1~!", true}, {"abc", true}, {"with space", false}, {"colon:", false}, {"paren(", false},
        {"paren)", false}, {"tab\t", false}, {"slash/", false}, {"quote\"", false}, {"brace{", false},
        {"at@", false}, {"eq=", false}, {"del\x7f", false}, {"high\xc3\xa9", false}, {"", true},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(IsValidHeaderName(c.name, std::strlen(c.name)), c.valid) << c.name;
    // Every separator alone is refused.
    for (const char* p = "()<>@,;:\\\"/[]?={}"; *p != '\0'; ++p)
        EXPECT_FALSE(IsValidHeaderName(p, 1)) << *p;
}

// The two flags are the expected results with comments disallowed and allowed, in that order.
struct ValueCase
{
    std::string value;
    bool valid;
    bool validWithComments;
};

// A line break is accepted only as CR LF followed by a space or tab, and a tab is refused
// elsewhere. Parentheses are plain text inside quotes; outside them they must balance and need
// comments allowed. A backslash is accepted only inside quotes, and the last row ends in the
// middle of an escape. The row with the NUL gives its length of 5, since the string would
// otherwise end at that byte.
TEST(WebHeaderMap, HeaderValueRules)
{
    const ValueCase cases[] = {
        {"", true, true},
        {"plain text 123", true, true},
        {"tab\there", false, false},
        {"caf\xc3\xa9", false, false},
        {std::string("nul\0x", 5), false, false},
        {"del\x7f", false, false},
        {"folded\r\n more", true, true},
        {"folded\r\n\tmore", true, true},
        {"folded\r\nmore", false, false},
        {"bare\rcr", false, false},
        {"ends\r\n", false, false},
        {"ends\r", false, false},
        {"lf\nonly", false, false},
        {"\"(quoted parens)\"", true, true},
        {"(comment)", false, true},
        {"a)", false, false},
        {"((nested))", false, true},
        {"(open", false, false},
        {"\"unclosed", false, false},
        {"\"escaped \\\" quote\"", true, true},
        {"back\\slash", false, false},
        {"\"\\", false, false},
    };
    for (const ValueCase& c : cases)
    {
        EXPECT_EQ(IsValidHeaderValue(c.value.data(), c.value.size(), false), c.valid) << c.value;
        EXPECT_EQ(IsValidHeaderValue(c.value.data(), c.value.size(), true), c.validWithComments) << c.value;
    }
}

// The name is checked first, then the value, then the reserved list. "bad name" with a bad value
// reports the name, and "Host" with a bad value reports the value although the name is reserved
// too.
TEST(WebHeaderMap, SetRequestHeaderChecksInOrderAndRefusesReservedNamesExactly)
{
    struct Case
    {
        const char* name;
        const char* value;
        WebError code;
    } cases[] = {
        {"", "v", kWebErrorHeaderNameContainsInvalidCharacters},
        {"bad name", "v\t", kWebErrorHeaderNameContainsInvalidCharacters},
        {"Host", "v\t", kWebErrorHeaderValueContainsInvalidCharacters},
        {"Content-Length", "10", kWebErrorCannotOverrideSystemHeaders},
        {"content-length", "10", kWebErrorOK},
        {"X-Qorva-Version", "1", kWebErrorCannotOverrideSystemHeaders},
        {"User-Agent", "me", kWebErrorCannotOverrideSystemHeaders},
        {"DNT", "1", kWebErrorCannotOverrideSystemHeaders},
        {"dnt", "1", kWebErrorOK},
        {"X-Token", "(c)", kWebErrorHeaderValueContainsInvalidCharacters},
        {"X-Token", "abc", kWebErrorOK},
    };
    // One map takes all rows, so the names in it afterwards are exactly those from the rows that
    // returned OK.
    WebHeaderMap map;
    for (const Case& c : cases)
        EXPECT_EQ(map.SetRequestHeader(c.name, c.value), c.code) << c.name << " " << c.value;
    EXPECT_EQ(Names(map), (std::vector<std::string>{"content-length", "dnt", "X-Token"}));
    const char* reserved[] = {"Accept-Charset", "Accept-Encoding", "Access-Control-Request-Headers", "Access-Control-Request-Method",
                              "Connection", "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive", "Origin",
                              "Referer", "TE", "Trailer", "Transfer-Encoding", "Upgrade", "User-Agent", "Via", "X-Qorva-Version"};
    for (const char* name : reserved)
        EXPECT_TRUE(IsReservedRequestHeaderName(name)) << name;
    // The reserved list compares whole names with their case, unlike lookups in the map.
    EXPECT_FALSE(IsReservedRequestHeaderName("host"));
    EXPECT_FALSE(IsReservedRequestHeaderName("Hosts"));
}

// A line is split at its first colon, so "12:30:00" survives as a value, and a line without a
// colon, such as a status line, is skipped. Blanks before the value are dropped, but those after
// it and those before the colon stay. A repeated name is merged ("a,b") unless the new value is
// empty, which replaces the old one with "". A bare LF also ends a line, and the last line needs
// no ending.
TEST(WebHeaderMap, ParsingReceivedLines)
{
    struct Case
    {
        std::string text;
        std::vector<std::pair<std::string, std::string>> expected;  // in map order
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", {}},
        {" \r\n\t", {}},
        {"Content-Type: text/plain\r\n", {{"Content-Type", "text/plain"}}},
        {"A: a\r\na: b\r\n", {{"A", "a,b"}}},
        {"A: a\r\nA:\r\n", {{"A", ""}}},
        {"Empty:\r\n", {{"Empty", ""}}},
        {"Spaced :  v  \r\n", {{"Spaced ", "v  "}}},
        {"HTTP/1.1 302 Found\r\nLocation: /next\r\nX-B: 1\r\n\r\n", {{"Location", "/next"}, {"X-B", "1"}}},
        {"no colon line\nK: v", {{"K", "v"}}},
        {"K:\t\tv\n", {{"K", "v"}}},
        {"Time: 12:30:00\r\n", {{"Time", "12:30:00"}}},
    };
    for (const Case& c : cases)
    {
        // A fresh map for each row, because repeated names would otherwise merge across rows.
        WebHeaderMap map;
        map.ParseHeaderLines(c.text.data(), c.text.size());
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& entry : map.GetMap())
            got.emplace_back(entry.first.c_str(), entry.second.c_str());
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(WebHeaderMap, ParsingStopsAtTheGivenLength)
{
    const char text[] = "A: 1\r\nB: 2\r\n";
    WebHeaderMap map;
    map.ParseHeaderLines(text, 6);  // only "A: 1\r\n"
    EXPECT_EQ(Names(map), std::vector<std::string>{"A"});
    // A null text or a zero length adds nothing and leaves the earlier header in place.
    map.ParseHeaderLines(nullptr, 5);
    map.ParseHeaderLines(text, 0);
    EXPECT_EQ(map.Size(), 1u);
}
}  // namespace
