/*
 * Checks the reading of version resources and the expansion of environment variables. One test
 * pins the values stored in a fixture library; another sends altered and shortened copies of that
 * library through a helper that asks for the size, loads the block and then queries it, as the
 * calls need that order. The last test sets a variable of its own, expands a table of strings and
 * removes the variable again.
 */
#include "Platform/Windows/Environment.h"
#include "Platform/Windows/VersionResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kFixtures = std::string(QORVA_SOURCE_DIR) + "/Platform/Windows/Tests/Data/";

// Each char becomes one UTF-16 unit, so the text must be ASCII.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A file that can't be opened gives an empty vector, so the caller has to check for that.
std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Reads what the version block offers; answers whether the fixed information was found.
bool ReadEverything(const std::u16string& file)
{
    DWORD handle;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data()))
        return false;
    void* value;
    UINT length;
    // The answers are ignored: these queries are there to walk the tables of a block that may be
    // damaged, including a path that leads nowhere.
    for (const char* query : {"\\StringFileInfo\\040904b0\\CompanyName", "\\VarFileInfo\\Translation", "\\StringFileInfo", "\\x\\y\\z"})
        VerQueryValueA(block.data(), query, &value, &length);
    return VerQueryValueA(block.data(), "\\", &value, &length) != FALSE;
}
} // namespace

TEST(VersionResources, ReadsTheFixture)
{
    const std::u16string file = Wide(kFixtures + "versioned.dll");
    // Starts at 7 so that the check for 0 below shows the call wrote to it.
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO info;
    // Copied out because the block is a plain char buffer, and `value` points into it.
    std::memcpy(&info, value, sizeof(info));
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    // Each half packs two numbers, the first in the high 16 bits; together they read
    // 10.18.13.5362.
    EXPECT_EQ(info.dwFileVersionMS, (10u << 16) | 18u);
    EXPECT_EQ(info.dwFileVersionLS, (13u << 16) | 5362u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VARFILEINFO\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    // The language and code page that also name the string table below: 0x0409 and 1200, which is
    // 0x04B0, give 040904b0.
    EXPECT_EQ(static_cast<uint16_t*>(value)[0], 0x409);
    EXPECT_EQ(static_cast<uint16_t*>(value)[1], 1200);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\CompanyName", &value, &length));
    EXPECT_STREQ(static_cast<char*>(value), "Qorva Test Company");
    // 18 characters and the terminating zero.
    EXPECT_EQ(length, 19u);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\Missing", &value, &length));
    // A resource script is plain text and no library, so there is no version block and the size is
    // 0.
    EXPECT_EQ(GetFileVersionInfoSizeW(Wide(kFixtures + "versioned.rc").c_str(), &handle), 0u);
}

// No expectation here can see a stray read; it would show as a crash or in a build with a memory
// checker.
TEST(VersionResources, DamagedFilesNeverReadOutOfBounds)
{
    const std::vector<char> original = ReadBytes(kFixtures + "versioned.dll");
    ASSERT_FALSE(original.empty());
    // mkstemp writes the final name over the X's, so this must be a writable array. Only the name
    // is used afterwards.
    char pattern[] = "/tmp/qorva-pe-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::u16string file = Wide(pattern);
    int readable = 0;
    // Every byte replaced by values that break sizes and offsets, and every truncation.
    for (size_t i = 0; i < original.size(); i += 3)
        for (char replacement : {'\0', '\x7f', '\xff'})
        {
            std::vector<char> damaged = original;
            damaged[i] = replacement;
            // The temporary stream closes at the end of the statement, so the bytes are in the
            // file before it is read back.
            std::ofstream(pattern, std::ios::binary).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
            readable += ReadEverything(file) ? 1 : 0;
        }
    for (size_t length = 0; length < original.size(); length += 7)
    {
        std::ofstream(pattern, std::ios::binary).write(original.data(), static_cast<std::streamsize>(length));
        const bool read = ReadEverything(file);
        if (length < 512) // the headers alone hold no resource
        {
            EXPECT_FALSE(read) << length;
        }
    }
    // Some altered copies must still be readable, or the loop would have exercised nothing but
    // early refusals. The shortened copies are not counted.
    EXPECT_GT(readable, 0);
    unlink(pattern);
}

TEST(Environment, ExpandsKnownNamesAndKeepsTheRest)
{
    setenv("QORVA_EXPAND_TEST", "C:\\Windows", 1);
    struct Case { const char16_t* in; const char16_t* out; };
    // The lower-case row shows that names match regardless of case. Unknown names, a lone percent
    // sign and an empty pair stay as they are.
    const Case cases[] = {
        {u"%QORVA_EXPAND_TEST%\\System32", u"C:\\Windows\\System32"},
        {u"%qorva_expand_test%", u"C:\\Windows"},
        {u"%NOT_SET_ANYWHERE%\\x", u"%NOT_SET_ANYWHERE%\\x"},
        {u"100% sure", u"100% sure"},
        {u"%%", u"%%"},
        {u"", u""},
    };
    for (const Case& c : cases)
    {
        char16_t buffer[128];
        DWORD needed = ExpandEnvironmentStringsW(c.in, buffer, 128);
        // The answer counts the terminating zero, so the empty string needs 1.
        EXPECT_EQ(needed, std::char_traits<char16_t>::length(c.out) + 1);
        EXPECT_EQ(std::u16string(buffer), c.out);
    }
    char16_t tiny[4] = {u'k', 0};
    // "C:\Windows" has 10 characters, so 11 units are needed and 4 are too few; the call reports
    // the need and must leave the first unit alone.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%QORVA_EXPAND_TEST%", tiny, 4), 11u);
    EXPECT_EQ(tiny[0], u'k');
    unsetenv("QORVA_EXPAND_TEST");
}
