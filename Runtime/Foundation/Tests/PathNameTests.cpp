/*
 * Checks the path helpers on literal inputs, mostly in tables of a path and its expected result.
 * The plain functions split at forward slashes only, while the variants with Backslash or
 * AnySeparator in their names treat the backslash differently. The edge cases are empty paths,
 * roots, repeated separators and buffers that are too small.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Foundation/Paths/PathNameUtility.h"

TEST(PathName, AppendPathName)
{
    // A separator is added only when neither side has one at the join, and one is dropped when
    // both do. Longer runs are not collapsed: "a//" + "b" stays "a//b". An empty side adds
    // nothing.
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    } const cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"},      {"a", "", "a"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"/", "/", "/"},     {"a//", "b", "a//b"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendPathName(c.a, c.b), c.joined) << c.a << " + " << c.b;
    EXPECT_EQ(AppendPathNameWithBackslash("C:\\a\\", "\\b"), "C:\\a\\b");
    EXPECT_EQ(AppendPathNameWithBackslash("C:", "b"), "C:\\b");
    // Only a backslash counts as a separator here, so one is added even after the forward slash.
    EXPECT_EQ(AppendPathNameWithBackslash("a/", "b"), "a/\\b");
    EXPECT_EQ(AppendPathNameExtension("file", "txt"), "file.txt");
    EXPECT_EQ(AppendPathNameExtension("file", ""), "file");
}

TEST(PathName, ComponentsAndExtensions)
{
    // The extension follows the last dot of the last component, so the dot in "dir.x/file" does
    // not count. ".hidden" is all extension, and "a/b." has an empty one but still loses its dot.
    struct Case
    {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
    } const cases[] = {
        {"dir.x/file", "file", "", "dir.x/file"},
        {"dir/file.tar.gz", "file.tar.gz", "gz", "dir/file.tar"},
        {"file.tar.gz", "file.tar.gz", "gz", "file.tar"},
        {"noext", "noext", "", "noext"},
        {"dir/", "", "", "dir/"},
        {".hidden", ".hidden", "hidden", ""},
        {"a/b.", "b.", "", "a/b"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetLastPathNameComponent(c.path), c.last) << c.path;
        EXPECT_STREQ(GetLastPathNameComponent(c.path, strlen(c.path)), c.last) << c.path;
        EXPECT_EQ(GetPathNameExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(DeletePathNameExtension(c.path), c.withoutExtension) << c.path;
    }
    // The length bounds the search.
    const char* text = "a/b/c";
    // The result points into the given text. Within the first 3 characters, "a/b", the last
    // component starts at index 2; over the whole text it would start at index 4.
    EXPECT_EQ(GetLastPathNameComponent(text, 3), text + 2);
}

TEST(PathName, DeleteComponents)
{
    // Trailing separators go first, then the last component and the separators before it, so
    // "/a/b//" gives "/a". A component directly under the root leaves "/".
    struct Case
    {
        const char* path;
        const char* withoutLast;
    } const cases[] = {
        {"/a", "/"},   {"a/b/", "a"}, {"a", ""},     {"///", ""},    {"", ""},
        {"a/b/c", "a/b"}, {"a//b", "a"}, {"//a", "/"}, {"/a/b//", "/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteLastPathNameComponent(c.path), c.withoutLast) << c.path;

    EXPECT_EQ(DeleteLastPathNameComponentAnySeparator("C:\\dir\\file"), "C:\\dir");
    EXPECT_EQ(DeleteLastPathNameComponentAnySeparator("a\\b/c"), "a\\b");
    // The root comes back as a forward slash although the input used a backslash.
    EXPECT_EQ(DeleteLastPathNameComponentAnySeparator("\\a"), "/");
    // Without a forward slash the whole text is one component, so nothing is left.
    EXPECT_EQ(DeleteLastPathNameComponent("a\\b"), "");

    EXPECT_EQ(DeleteFirstPathNameComponent("a/b/c"), "b/c");
    EXPECT_EQ(DeleteFirstPathNameComponent("abc"), "");
    EXPECT_EQ(DeleteFirstPathNameComponent("/abc"), "abc");
}

TEST(PathName, LeadingSlashAndPrefixes)
{
    // A lone slash and a double slash at the start are kept; only a single leading slash before a
    // name is removed.
    EXPECT_EQ(StripLeadingSlash("/"), "/");
    EXPECT_EQ(StripLeadingSlash("//server/share"), "//server/share");
    EXPECT_EQ(StripLeadingSlash("/a/b"), "a/b");
    EXPECT_EQ(StripLeadingSlash("a/b"), "a/b");
    EXPECT_EQ(StripLeadingSlash(""), "");

    const char* path = "/data/Game_Data/\\level0";
    // The 15 characters of the prefix are skipped and then the whole run of mixed separators after
    // it.
    EXPECT_STREQ(SkipPathPrefix(path, "/data/Game_Data", 15, true), "level0");
    // Not at the start: nothing is skipped but the separators that begin the path.
    EXPECT_STREQ(SkipPathPrefix(path, "Game_Data", 9, true), "data/Game_Data/\\level0");
    // With false the prefix may stand anywhere, and the text before it is skipped too.
    EXPECT_STREQ(SkipPathPrefix(path, "Game_Data", 9, false), "level0");
    EXPECT_STREQ(SkipPathPrefix(path, "missing", 7, false), "data/Game_Data/\\level0");
}

TEST(PathName, SeparatorConversionAndWidePaths)
{
    char text[] = "a\\b\\c/d";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ(text, "a/b/c/d");
    QorvaStr path("x/y\\z");
    ConvertSlashesToBackslashes(path);
    EXPECT_EQ(path, "x\\y\\z");
    ConvertBackslashesToSlashes(path);
    EXPECT_EQ(path, "x/y/z");

    uint16_t wide[8];
    ASSERT_TRUE(PathToWide("a/\xC3\xA9/b", wide, 8));
    // The two bytes C3 A9 are one character, U+00E9, so the result is five units and a terminator,
    // with the slashes turned into backslashes.
    const uint16_t expected[] = {'a', '\\', 0xE9, '\\', 'b', 0};
    EXPECT_EQ(0, memcmp(wide, expected, sizeof(expected)));

    // Too long for the buffer or not UTF-8: nothing beyond the buffer is written.
    uint16_t small[4] = {1, 1, 1, 0x7777};
    // Four characters and the terminator need 5 units, but only 3 are offered. The fourth element
    // lies past that size and acts as a guard.
    EXPECT_FALSE(PathToWide("abcd", small, 3));
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[3], 0x7777);
    EXPECT_TRUE(PathToWide("abc", small, 4));
    EXPECT_EQ(small[3], 0);
    // C0 80 is an overlong form of U+0000, which UTF-8 forbids.
    EXPECT_FALSE(PathToWide("a\xC0\x80", wide, 8));
    EXPECT_EQ(wide[0], 0);
}
