#include "Platform/Windows/CodePages.h"
#include "Platform/Windows/Registry.h"
#include "Platform/Windows/Tests/JournalBytes.h"

#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// A journal file's header: its magic, then twice its salt and the salt's checksum.
constexpr size_t kJournalHeaderBytes = 32;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every test gets its own config folder, so its own HKEY_CURRENT_USER file.
struct RegistryTest : ::testing::Test
{
    std::string folder;

    void SetUp() override
    {
        char pattern[] = "/tmp/qorva-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        // What a test left unwritten goes to its own folder before the folder goes.
        RegFlushKey(HKEY_CURRENT_USER);
        std::string command = "rm -rf '" + folder + "' '" + folder + "-link'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string HivePath() const { return folder + "/qorva/HKEY_CURRENT_USER.reg"; }

    static HKEY Create(HKEY root, const char16_t* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyW(root, path, &key), static_cast<LSTATUS>(ERROR_SUCCESS));
        return key;
    }
};

DWORD ReadDword(HKEY root, const char16_t* path, const char16_t* name)
{
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xFFFFFFFFu;
    DWORD value = 0xFFFFFFFFu, size = 4, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS || size != 4)
        value = 0xFFFFFFFFu;
    RegCloseKey(key);
    return value;
}

// Runs fn in a child process and returns its exit status.
template<class Fn>
pid_t Spawn(Fn fn)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        fn();
        _exit(0);
    }
    return pid;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST_F(RegistryTest, ValuesKeepTheirTypeAndRawBytes)
{
    struct Case
    {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {u"four", REG_DWORD, {1, 2, 3, 4}},
        {u"eight", REG_DWORD, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}}, // a double stored with the dword type
        {u"binary", REG_BINARY, {'a', 'b', 0}},
        {u"empty", REG_BINARY, {}},
        {u"text", REG_SZ, {'h', 0, 'i', 0, 0, 0}},
        {u"odd", REG_SZ, {'h', 0, 'i'}},
        {u"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
    };
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Test");
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())), 0);
    RegCloseKey(key);

    // Read back in a second process that reaches the folder by another path, so it reads the file.
    ASSERT_EQ(symlink(folder.c_str(), (folder + "-link").c_str()), 0);
    pid_t child = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        HKEY k;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\test", 0, KEY_READ, &k) != ERROR_SUCCESS)
            _exit(1);
        for (const Case& c : cases)
        {
            BYTE buffer[16];
            DWORD size = sizeof(buffer), type = 99;
            if (RegQueryValueExW(k, c.name, nullptr, &type, buffer, &size) != ERROR_SUCCESS || type != c.type ||
                size != c.bytes.size() || (size != 0 && std::memcmp(buffer, c.bytes.data(), size) != 0))
                _exit(2);
        }
        _exit(0);
    });
    EXPECT_EQ(WaitExit(child), 0);
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\MyCompany\\Game");
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"Volume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), 0);
    DWORD two = 2;
    ASSERT_EQ(RegSetValueExW(key, u"VOLUME", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), 0);
    RegCloseKey(key);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"software\\MYCOMPANY\\game", u"volume"), 2u);

    QorvaStr text;
    ASSERT_TRUE(PlatformRegistryExportText(HKEY_CURRENT_USER, "SOFTWARE\\mycompany", text));
    EXPECT_EQ(std::string(text.c_str()), "Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_CURRENT_USER\\Software\\MyCompany]\n\n"
                    "[HKEY_CURRENT_USER\\Software\\MyCompany\\Game]\n"
                    "\"Volume\"=dword:00000002\n");
}

TEST_F(RegistryTest, QuerySizeRules)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Sizes");
    const BYTE data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(RegSetValueExW(key, u"v", 0, REG_BINARY, data, 6), 0);
    DWORD size = 0, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, 6u);
    BYTE small[4];
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, small, &size), static_cast<LSTATUS>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, &type, nullptr, &size), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, small, nullptr), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    std::vector<BYTE> huge(kRegistryMaxValueSize + 1);
    EXPECT_EQ(RegSetValueExW(key, u"huge", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())),
              static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    RegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsAndMissingKeys)
{
    HKEY key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nowhere", 0, KEY_READ, &key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\ReadOnly"));
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ReadOnly", 0, KEY_READ, &key), 0);
    DWORD v = 1;
    EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\ReadOnly", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition), 0);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingKeysAndValues)
{
    HKEY company = Create(HKEY_CURRENT_USER, u"Software\\Co");
    RegCloseKey(Create(company, u"Product\\Deep"));
    EXPECT_EQ(RegDeleteKeyW(company, u"Product"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED)); // has a subkey
    EXPECT_EQ(SHDeleteKeyW(company, u"product"), 0u);
    HKEY gone;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Co\\Product", 0, KEY_READ, &gone), 0);
    DWORD v = 3;
    ASSERT_EQ(RegSetValueExW(company, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0);
    EXPECT_EQ(RegDeleteValueW(company, u"X"), 0);
    EXPECT_EQ(RegDeleteValueW(company, u"X"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    RegCloseKey(company);
}

TEST_F(RegistryTest, NarrowCallsTakeAndGiveUtf8Strings)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Narrow");
    const char text[] = "caf\xC3\xA9";
    ASSERT_EQ(RegSetValueExA(key, "name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)), 0);
    char16_t wide[8] = {};
    DWORD size = sizeof(wide), type = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, reinterpret_cast<BYTE*>(wide), &size), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
    char narrow[16] = {};
    size = sizeof(narrow);
    ASSERT_EQ(RegQueryValueExA(key, "NAME", nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size), 0);
    EXPECT_EQ(size, sizeof(text));
    EXPECT_STREQ(narrow, text);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TextFormEscapesNamesAndStrings)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Text");
    const char16_t value[] = u"a\"b\\c\nd";
    ASSERT_EQ(RegSetValueExW(key, u"q\"uote\n", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value)), 0);
    ASSERT_EQ(RegSetValueExW(key, u"", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\xff"), 2), 0);
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(RegSetValueExW(key, u"d8", 0, REG_DWORD, eight, 8), 0);
    RegCloseKey(key);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
    EXPECT_EQ(ReadFile(HivePath()), "Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_CURRENT_USER]\n\n"
                                    "[HKEY_CURRENT_USER\\Software]\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Text]\n"
                                    "\"q\\\"uote\\u000a\"=\"a\\\"b\\\\c\\u000ad\"\n"
                                    "@=hex:01,ff\n"
                                    "\"d8\"=hex(4):01,02,03,04,05,06,07,08\n");
}

TEST_F(RegistryTest, BadLinesInTheFileAreSkippedAndTheRestKept)
{
    mkdir((folder + "/qorva").c_str(), 0700);
    std::ofstream(HivePath()) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Kept]\r\n"
                                 "\"good\"=dword:0000002a\r\n"
                                 "\"bad\"=dword:12\r\n"
                                 "\"worse\"=hex:zz\r\n"
                                 "garbage\r\n"
                                 "[HKEY_LOCAL_MACHINE\\Elsewhere]\r\n"
                                 "\"stray\"=dword:00000001\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Kept\\Long]\r\n"
                                 "\"wrapped\"=hex:01,02,\\\r\n"
                                 "  03\r\n";
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Kept", u"good"), 42u);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Kept", u"bad"), 0xFFFFFFFFu);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept\\Long", 0, KEY_ALL_ACCESS, &key), 0);
    BYTE wrapped[4];
    DWORD size = sizeof(wrapped);
    ASSERT_EQ(RegQueryValueExW(key, u"wrapped", nullptr, nullptr, wrapped, &size), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(wrapped[2], 3);
    // A write keeps what was readable.
    DWORD v = 7;
    ASSERT_EQ(RegSetValueExW(key, u"new", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0);
    RegCloseKey(key);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Kept", u"good"), 42u);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
    EXPECT_NE(ReadFile(HivePath()).find("\"new\"=dword:00000007"), std::string::npos);
}

TEST_F(RegistryTest, TwoProcessesWritingTogetherLoseNothing)
{
    constexpr int kWrites = 60;
    auto writer = [](const char16_t* prefix) {
        HKEY key;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Shared", &key) != ERROR_SUCCESS)
            _exit(1);
        for (int i = 0; i < kWrites; i++)
        {
            std::u16string name = prefix + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                  std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
            DWORD v = static_cast<DWORD>(i);
            if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
                _exit(2);
            // Each flush reads what the other process wrote since and puts this one's change on top.
            if (RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS)
                _exit(3);
        }
        _exit(0);
    };
    pid_t a = Spawn([&] { writer(u"first"); });
    pid_t b = Spawn([&] { writer(u"second"); });
    ASSERT_EQ(WaitExit(a), 0);
    ASSERT_EQ(WaitExit(b), 0);
    for (int i = 0; i < kWrites; i++)
    {
        std::u16string suffix = std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Shared", (u"first" + suffix).c_str()), static_cast<DWORD>(i));
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Shared", (u"second" + suffix).c_str()), static_cast<DWORD>(i));
    }
}

TEST_F(RegistryTest, AWriterKilledMidLoopLeavesACompleteHive)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Killed");
    DWORD kept = 1234;
    ASSERT_EQ(RegSetValueExW(key, u"kept", 0, REG_DWORD, reinterpret_cast<BYTE*>(&kept), 4), 0);
    RegCloseKey(key);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = Spawn([&] {
        HKEY k;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Killed", &k) != ERROR_SUCCESS)
            _exit(1);
        std::vector<BYTE> padding(4096, 0x5A);
        for (DWORD i = 0;; i++)
        {
            RegSetValueExW(k, u"counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4);
            RegSetValueExW(k, u"padding", 0, REG_BINARY, padding.data(), static_cast<DWORD>(padding.size()));
            RegFlushKey(HKEY_CURRENT_USER);
            if (i == 20)
                (void)!write(ready[1], "x", 1);
        }
    });
    close(ready[1]); // a child that ends early ends the wait
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    WaitExit(child);
    close(ready[0]);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Killed", u"kept"), 1234u);
    EXPECT_GE(ReadDword(HKEY_CURRENT_USER, u"Software\\Killed", u"counter"), 20u);
    EXPECT_NE(ReadDword(HKEY_CURRENT_USER, u"Software\\Killed", u"counter"), 0xFFFFFFFFu);
    std::string text = ReadFile(HivePath());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
}

// A change is in the journal when the call returns: another process sees it before any fold. The
// store gets it at a fold (any process's), at the interval fold of the background thread and at exit.
TEST_F(RegistryTest, ChangesReachTheFileAtAFlushAndKeepAnotherProcesssWrites)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Lazy");
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
    // The other process starts with nothing pending and reads and writes when told to.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t other = Spawn([&] {
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 1)
            _exit(4);
        if (ReadDword(HKEY_CURRENT_USER, u"Software\\Lazy", u"mine") != 1u)
            _exit(5); // this process's change, read from the journal
        HKEY k;
        DWORD two = 2;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Lazy", &k) != ERROR_SUCCESS ||
            RegSetValueExW(k, u"theirs", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4) != ERROR_SUCCESS ||
            RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS)
            _exit(1);
        _exit(0);
    });
    close(go[0]);
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"mine", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), 0);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Lazy", u"mine"), 1u); // this process sees it at once
    EXPECT_EQ(ReadFile(HivePath()).find("\"mine\""), std::string::npos);   // the store not yet
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    ASSERT_EQ(WaitExit(other), 0);
    // The other's fold wrote both; this process reads the other's value and still has its own.
    std::string text = ReadFile(HivePath());
    EXPECT_NE(text.find("\"mine\"=dword:00000001"), std::string::npos);
    EXPECT_NE(text.find("\"theirs\"=dword:00000002"), std::string::npos);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Lazy", u"theirs"), 2u);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Lazy", u"mine"), 1u);

    // Not due yet at the default interval; due at once with an interval of 0, folded by the thread.
    DWORD four = 4;
    ASSERT_EQ(RegSetValueExW(key, u"later", 0, REG_DWORD, reinterpret_cast<BYTE*>(&four), 4), 0);
    PlatformRegistryFlushIfDue();
    ASSERT_TRUE(PlatformRegistryWaitForBackgroundFlush(30.0));
    EXPECT_EQ(ReadFile(HivePath()).find("\"later\""), std::string::npos);
    PlatformRegistrySetFlushInterval(0.0);
    PlatformRegistryFlushIfDue();
    ASSERT_TRUE(PlatformRegistryWaitForBackgroundFlush(30.0));
    PlatformRegistrySetFlushInterval(kRegistryFlushIntervalSeconds);
    text = ReadFile(HivePath());
    EXPECT_NE(text.find("\"later\"=dword:00000004"), std::string::npos);
    EXPECT_NE(text.find("\"theirs\"=dword:00000002"), std::string::npos);

    // A process that ends normally writes what it left pending.
    pid_t exiting = Spawn([] {
        HKEY k;
        DWORD three = 3;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Lazy", &k) != ERROR_SUCCESS ||
            RegSetValueExW(k, u"atExit", 0, REG_DWORD, reinterpret_cast<BYTE*>(&three), 4) != ERROR_SUCCESS)
            _exit(1);
        exit(0);
    });
    ASSERT_EQ(WaitExit(exiting), 0);
    EXPECT_NE(ReadFile(HivePath()).find("\"atExit\"=dword:00000003"), std::string::npos);
    RegCloseKey(key);
}

// A value written in bulk is the text an independent formatter gives and reads back byte for byte
// from the file in another process.
TEST_F(RegistryTest, ALargeBinaryValueRoundTripsThroughTheFile)
{
    std::vector<BYTE> big(1 << 20);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Big");
    ASSERT_EQ(RegSetValueExW(key, u"blob", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size())), 0);
    RegCloseKey(key);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
    std::string expected = "\"blob\"=hex:";
    char byte[4];
    for (size_t i = 0; i < big.size(); i++)
    {
        snprintf(byte, sizeof(byte), i == 0 ? "%02x" : ",%02x", big[i]);
        expected += byte;
    }
    expected += "\n";
    EXPECT_NE(ReadFile(HivePath()).find(expected), std::string::npos);
    // The reader reaches the file by another path, so it reads it instead of the memory it forked with.
    ASSERT_EQ(symlink(folder.c_str(), (folder + "-link").c_str()), 0);
    pid_t reader = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        HKEY k;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Big", 0, KEY_READ, &k) != ERROR_SUCCESS)
            _exit(1);
        std::vector<BYTE> back(big.size() + 16);
        DWORD size = static_cast<DWORD>(back.size()), type = 0;
        if (RegQueryValueExW(k, u"blob", nullptr, &type, back.data(), &size) != ERROR_SUCCESS || type != REG_BINARY)
            _exit(2);
        back.resize(size);
        _exit(back == big ? 0 : 3);
    });
    EXPECT_EQ(WaitExit(reader), 0);
}

TEST_F(RegistryTest, MachineHiveHoldsTheProcessorAndIsSeparateFromTheUser)
{
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key), 0);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"ProcessorNameString", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_GT(size, 2u);
    RegCloseKey(key);
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"HARDWARE", 0, KEY_READ, &key), 0);
}

TEST(CodePages, Utf8AndUtf16WithSurrogatePairs)
{
    const char text[] = "a\xC3\xA9\xF0\x9F\x98\x80"; // a, e acute, U+1F600
    char16_t wide[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 5);
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 8), 5);
    EXPECT_EQ(std::u16string(wide), u"a\u00e9\U0001F600");
    char back[16] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, sizeof(back), nullptr, nullptr), 8);
    EXPECT_STREQ(back, text);

    const char bad[] = "x\xC3y";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, 3, wide, 8), 3);
    EXPECT_EQ(wide[1], 0xFFFD);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 3, wide, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 2), 0); // too small
    const char16_t lone[] = {0xD800, u'z', 0};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, back, sizeof(back), nullptr, nullptr), 5);
    EXPECT_STREQ(back, "\xEF\xBF\xBDz");
}

namespace
{
int gUnreadableLines = 0;
void CountUnreadableLines(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (std::strstr(message.c_str(), "could not be read") != nullptr)
        gUnreadableLines++;
}

// The store text of two values as a .reg export writes them, made here byte by byte.
std::string StoreWithTwoValues()
{
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\Software]\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Game]\n\"high score\"=dword:00000063\n\"save slot\"=hex:";
    const char slot[] = "level 7, 3 lives"; // with its terminating zero, as a preference string is kept
    char byte[4];
    for (size_t i = 0; i < sizeof(slot); i++)
    {
        snprintf(byte, sizeof(byte), i == 0 ? "%02x" : ",%02x", static_cast<unsigned char>(slot[i]));
        text += byte;
    }
    return text + "\n";
}
} // namespace

// A store that exists and cannot be read is never taken for a missing one: the run's changes stay
// readable in the run, the store's bytes stay as they were through the run and its exit, one line
// says why, and the changes are written once the store can be read again.
TEST_F(RegistryTest, AStoreThatCannotBeReadIsNeverWrittenOverAndGetsTheChangesOnceItCanBe)
{
    struct Case
    {
        const char* name;
        int openError;
        bool readShort;
        bool modeZero;
        bool oversized;
    };
    const Case cases[] = {
        {"mode 000, another user", 0, false, true, false},
        {"input error", EIO, false, false, false},
        {"no descriptor left", EMFILE, false, false, false},
        {"read short", 0, true, false, false},
        {"over the size limit", 0, false, false, true},
    };
    const std::string stored = StoreWithTwoValues();
    const bool root = geteuid() == 0;
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string config = folder + "/case" + std::to_string(index++);
        const std::string store = config + "/qorva/HKEY_CURRENT_USER.reg";
        ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((config + "/qorva").c_str(), 0755), 0);
        std::ofstream(store, std::ios::binary) << stored;
        if (c.oversized)
            ASSERT_EQ(truncate(store.c_str(), (64 << 20) + 1), 0); // a sparse tail of zero bytes
        const std::string before = ReadFile(store);
        if (c.modeZero)
        {
            if (root)
            {
                ASSERT_EQ(chown(config.c_str(), 65534, 65534), 0);
                ASSERT_EQ(chown((config + "/qorva").c_str(), 65534, 65534), 0);
                ASSERT_EQ(chown(store.c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(chmod(store.c_str(), 0), 0);
        }
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);

        pid_t run = Spawn([&] {
            if (c.modeZero && root && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(20);
            SetLogMessageListener(CountUnreadableLines);
            PlatformRegistrySetReadFaultForTests(c.openError, c.readShort);
            HKEY key;
            if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Game", &key) != ERROR_SUCCESS)
                _exit(21);
            DWORD lives = 3;
            if (RegSetValueExW(key, u"lives", 0, REG_DWORD, reinterpret_cast<BYTE*>(&lives), 4) != ERROR_SUCCESS)
                _exit(22);
            RegCloseKey(key);
            if (ReadDword(HKEY_CURRENT_USER, u"Software\\Game", u"lives") != 3u)
                _exit(23); // the run's own change answers in the run
            if (RegFlushKey(HKEY_CURRENT_USER) != static_cast<LSTATUS>(ERROR_BADDB))
                _exit(24);
            PlatformRegistrySetFlushInterval(0.0);
            PlatformRegistryFlushIfDue(); // the background fold refuses too
            if (!PlatformRegistryWaitForBackgroundFlush(30.0))
                _exit(25);
            if (gUnreadableLines != 1)
                _exit(30 + std::min(gUnreadableLines, 9));
            exit(0); // the fold at exit leaves the store alone as well
        });
        ASSERT_EQ(WaitExit(run), 0);
        if (c.modeZero)
            ASSERT_EQ(chmod(store.c_str(), 0600), 0);
        EXPECT_TRUE(ReadFile(store) == before) << "the store was written over";

        // Readable again (its mode back, or its length back under the limit): the next fold writes
        // the run's change beside the stored values.
        if (c.oversized)
            ASSERT_EQ(truncate(store.c_str(), static_cast<off_t>(stored.size())), 0);
        ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
        const std::string text = ReadFile(store);
        EXPECT_NE(text.find("\"high score\"=dword:00000063"), std::string::npos) << text;
        EXPECT_NE(text.find(stored.substr(stored.find("\"save slot\""))), std::string::npos) << text;
        EXPECT_NE(text.find("\"lives\"=dword:00000003"), std::string::npos) << text;
    }
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

// A writer that ends in the middle of appending leaves a torn last record: it is ignored, and the
// next change is appended where the last whole record ends, so no later change hides behind it.
TEST_F(RegistryTest, AJournalRecordCutShortIsIgnoredAndWhatFollowsIsKept)
{
    const std::string journal = HivePath() + ".journal";
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Torn");
    DWORD one = 1, two = 2;
    ASSERT_EQ(RegSetValueExW(key, u"first", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), 0);
    const size_t whole = ReadFile(journal).size();
    ASSERT_EQ(RegSetValueExW(key, u"second", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4), 0);
    const size_t withSecond = ReadFile(journal).size();
    ASSERT_GT(withSecond, whole);
    RegCloseKey(key);
    ASSERT_EQ(truncate(journal.c_str(), static_cast<off_t>(whole + (withSecond - whole) / 2)), 0);

    // Fresh processes reach the folder by another path, so they read the files anew.
    ASSERT_EQ(symlink(folder.c_str(), (folder + "-link").c_str()), 0);
    pid_t appender = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        if (ReadDword(HKEY_CURRENT_USER, u"Software\\Torn", u"first") != 1u ||
            ReadDword(HKEY_CURRENT_USER, u"Software\\Torn", u"second") != 0xFFFFFFFFu)
            _exit(1);
        HKEY k;
        DWORD three = 3;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Torn", &k) != ERROR_SUCCESS ||
            RegSetValueExW(k, u"third", 0, REG_DWORD, reinterpret_cast<BYTE*>(&three), 4) != ERROR_SUCCESS)
            _exit(2);
        _exit(0); // no fold: what it set is in the journal only
    });
    ASSERT_EQ(WaitExit(appender), 0);
    pid_t reader = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        _exit(ReadDword(HKEY_CURRENT_USER, u"Software\\Torn", u"first") == 1u &&
                      ReadDword(HKEY_CURRENT_USER, u"Software\\Torn", u"third") == 3u &&
                      ReadDword(HKEY_CURRENT_USER, u"Software\\Torn", u"second") == 0xFFFFFFFFu
                  ? 0
                  : 1);
    });
    EXPECT_EQ(WaitExit(reader), 0);
    // The fold writes what the journal holds.
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
    const std::string text = ReadFile(HivePath());
    EXPECT_NE(text.find("\"first\"=dword:00000001"), std::string::npos) << text;
    EXPECT_NE(text.find("\"third\"=dword:00000003"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"second\""), std::string::npos) << text;

    // A fold that finds a torn record at the journal's end folds what comes before it.
    key = Create(HKEY_CURRENT_USER, u"Software\\Torn");
    DWORD four = 4, five = 5;
    ASSERT_EQ(RegSetValueExW(key, u"fourth", 0, REG_DWORD, reinterpret_cast<BYTE*>(&four), 4), 0);
    const size_t withFourth = ReadFile(journal).size();
    ASSERT_EQ(RegSetValueExW(key, u"fifth", 0, REG_DWORD, reinterpret_cast<BYTE*>(&five), 4), 0);
    const size_t withFifth = ReadFile(journal).size();
    RegCloseKey(key);
    ASSERT_EQ(truncate(journal.c_str(), static_cast<off_t>(withFourth + (withFifth - withFourth) / 2)), 0);
    pid_t folding = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        _exit(RegFlushKey(HKEY_CURRENT_USER) == ERROR_SUCCESS ? 0 : 1);
    });
    ASSERT_EQ(WaitExit(folding), 0);
    const std::string folded = ReadFile(HivePath());
    EXPECT_NE(folded.find("\"fourth\"=dword:00000004"), std::string::npos) << folded;
    EXPECT_EQ(folded.find("\"fifth\""), std::string::npos) << folded;
    EXPECT_EQ(ReadFile(journal).size(), kJournalHeaderBytes); // the header alone: the torn record is gone too
}

// A value whose set returned survives the process's end without any flush: killed, or crashed.
TEST_F(RegistryTest, AValueSetWithoutAFlushSurvivesAKillAndACrash)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Unsaved");
    RegCloseKey(key);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);

    // Killed while it sets a counter in a loop; it reports each value after the set returned.
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    pid_t looping = Spawn([&] {
        close(reports[0]);
        HKEY k;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Unsaved", &k) != ERROR_SUCCESS)
            _exit(1);
        for (DWORD i = 1;; i++)
        {
            RegSetValueExW(k, u"counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4);
            if (write(reports[1], &i, sizeof(i)) != sizeof(i))
                _exit(2);
        }
    });
    close(reports[1]);
    DWORD last = 0, value = 0;
    while (last < 300 && read(reports[0], &value, sizeof(value)) == sizeof(value))
        last = value;
    kill(looping, SIGKILL);
    WaitExit(looping);
    while (read(reports[0], &value, sizeof(value)) == sizeof(value))
        last = value;
    close(reports[0]);
    ASSERT_GE(last, 300u);
    const DWORD kept = ReadDword(HKEY_CURRENT_USER, u"Software\\Unsaved", u"counter");
    EXPECT_TRUE(kept == last || kept == last + 1) << kept << " kept, " << last << " reported";

    // Crashed right after the set returned.
    pid_t crashing = Spawn([] {
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        HKEY k;
        DWORD v = 4242;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Unsaved", &k) != ERROR_SUCCESS ||
            RegSetValueExW(k, u"crashed", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
            _exit(1);
        abort();
    });
    int status = 0;
    ASSERT_EQ(waitpid(crashing, &status, 0), crashing);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Unsaved", u"crashed"), 4242u);
}

// A process that quits while the background fold runs waits for it and writes the final store.
TEST_F(RegistryTest, QuitDuringABackgroundFoldWritesTheFinalStore)
{
    pid_t quitting = Spawn([] {
        HKEY k;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Quit", &k) != ERROR_SUCCESS)
            _exit(1);
        std::vector<BYTE> padding(512 << 10, 0x5A); // a fold that takes a while
        RegSetValueExW(k, u"padding", 0, REG_BINARY, padding.data(), static_cast<DWORD>(padding.size()));
        PlatformRegistrySetFlushInterval(0.0);
        for (DWORD i = 1; i <= 50; i++)
        {
            RegSetValueExW(k, u"step", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4);
            PlatformRegistryFlushIfDue();
        }
        exit(0);
    });
    ASSERT_EQ(WaitExit(quitting), 0);
    const std::string text = ReadFile(HivePath());
    EXPECT_NE(text.find("\"step\"=dword:00000032"), std::string::npos);
    EXPECT_NE(text.find("\"padding\"=hex:5a,5a"), std::string::npos);
    // Everything is in the store: the journal holds no record beyond its header.
    EXPECT_LE(ReadFile(HivePath() + ".journal").size(), kJournalHeaderBytes);
}

namespace
{
int gDamageLines = 0;
int gRefusalLines = 0;
int gAppendFailureLines = 0;
int gCutFailureLines = 0;
void CountJournalLines(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (std::strstr(message.c_str(), "damaged record") != nullptr)
        gDamageLines++;
    if (std::strstr(message.c_str(), "could not be cut off") != nullptr)
        gCutFailureLines++;
    if (std::strstr(message.c_str(), "a change was refused") != nullptr)
        gRefusalLines++;
    if (std::strstr(message.c_str(), "could not be written to") != nullptr)
        gAppendFailureLines++;
}

// Where each record of a journal file starts: at its mark (C1 C3), which occurs nowhere else.
std::vector<size_t> RecordOffsets(const std::string& journal)
{
    std::vector<size_t> offsets;
    for (size_t pos = kJournalHeaderBytes; pos + 1 < journal.size(); pos++)
        if (journal[pos] == '\xC1' && journal[pos + 1] == '\xC3')
            offsets.push_back(pos);
    return offsets;
}

std::string ValueName(int i) { return "v" + std::to_string(i); }
std::u16string WideName(int i)
{
    const std::string name = ValueName(i);
    return std::u16string(name.begin(), name.end());
}
} // namespace

// One damaged record in the middle of a killed game's journal (a flipped byte in its body, its
// length or its magic): the next start reads every whole record, names the damage in one line,
// and its exit's fold keeps them all on disk.
TEST_F(RegistryTest, ADamagedJournalRecordCostsOnlyItselfAndNothingWholeLeavesTheDisk)
{
    struct Case
    {
        const char* name;
        size_t offset; // of the flipped byte in the record
    };
    const Case cases[] = {{"body", 30}, {"length", 5}, {"magic", 1}};
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string config = folder + "/damage" + std::to_string(index++);
        const std::string store = config + "/qorva/HKEY_CURRENT_USER.reg";
        pid_t writer = Spawn([&] {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            HKEY k;
            if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Damaged", &k) != ERROR_SUCCESS)
                _exit(1);
            for (DWORD i = 0; i < 1000; i++)
                if (RegSetValueExW(k, WideName(static_cast<int>(i)).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != ERROR_SUCCESS)
                    _exit(2);
            _exit(0); // killed, as it were: no fold
        });
        ASSERT_EQ(WaitExit(writer), 0);
        std::string journal = ReadFile(store + ".journal");
        const std::vector<size_t> offsets = RecordOffsets(journal);
        ASSERT_EQ(offsets.size(), 1001u); // the key's creation, then v0 ... v999
        journal[offsets[500] + c.offset] ^= 0x04; // v499
        std::ofstream(store + ".journal", std::ios::binary | std::ios::trunc) << journal;

        pid_t reader = Spawn([&] {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            SetLogMessageListener(CountJournalLines);
            for (int i = 0; i < 1000; i++)
            {
                const DWORD expected = i == 499 ? 0xFFFFFFFFu : static_cast<DWORD>(i);
                if (ReadDword(HKEY_CURRENT_USER, u"Software\\Damaged", WideName(i).c_str()) != expected)
                    _exit(10);
            }
            if (gDamageLines != 1)
                _exit(20 + std::min(gDamageLines, 9));
            exit(0); // the fold at exit
        });
        ASSERT_EQ(WaitExit(reader), 0);
        const std::string text = ReadFile(store);
        int kept = 0;
        for (int i = 0; i < 1000; i++)
        {
            char line[64];
            std::snprintf(line, sizeof(line), "\"v%d\"=dword:%08x\n", i, i);
            kept += text.find(line) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(kept, 999);
        EXPECT_EQ(text.find("\"v499\""), std::string::npos);
    }
}

// A set that would make the store larger than a start reads is refused; the store and the journal
// stay as they were, and the next start reads every value set before.
TEST_F(RegistryTest, AChangeThatWouldTakeTheStorePastTheReadLimitIsRefused)
{
    pid_t filler = Spawn([&] {
        SetLogMessageListener(CountJournalLines);
        HKEY k;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Full", &k) != ERROR_SUCCESS)
            _exit(1);
        std::vector<BYTE> megabyte(1 << 20);
        int stored = 0;
        for (;; stored++)
        {
            megabyte[0] = static_cast<BYTE>(stored);
            const std::string journalBefore = ReadFile(HivePath() + ".journal");
            const LSTATUS status = RegSetValueExW(k, WideName(stored).c_str(), 0, REG_BINARY, megabyte.data(),
                                                  static_cast<DWORD>(megabyte.size()));
            if (status == ERROR_NOT_ENOUGH_QUOTA)
            {
                if (ReadFile(HivePath() + ".journal") != journalBefore)
                    _exit(2);
                break;
            }
            if (status != ERROR_SUCCESS || stored > 100)
                _exit(3);
        }
        // Each value is three bytes of text a byte: 19 fit under the limit, the 20th would not.
        if (stored != 19 || gRefusalLines != 1)
            _exit(4);
        // A small value still fits; a delete always does.
        DWORD small = 7;
        if (RegSetValueExW(k, u"small", 0, REG_DWORD, reinterpret_cast<BYTE*>(&small), 4) != ERROR_SUCCESS ||
            RegDeleteValueW(k, u"v0") != ERROR_SUCCESS)
            _exit(5);
        if (RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS)
            _exit(6);
        const std::string storeBefore = ReadFile(HivePath());
        if (RegSetValueExW(k, u"v0", 0, REG_BINARY, megabyte.data(), static_cast<DWORD>(megabyte.size())) != ERROR_SUCCESS ||
            RegSetValueExW(k, u"another", 0, REG_BINARY, megabyte.data(), static_cast<DWORD>(megabyte.size())) != ERROR_NOT_ENOUGH_QUOTA)
            _exit(7);
        if (RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS || ReadFile(HivePath()).size() <= storeBefore.size())
            _exit(8);
        _exit(0);
    });
    ASSERT_EQ(WaitExit(filler), 0);
    struct stat st;
    ASSERT_EQ(stat(HivePath().c_str(), &st), 0);
    EXPECT_LE(st.st_size, 64 << 20);
    EXPECT_GT(st.st_size, 56 << 20);
    // The next start reads every value.
    HKEY k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Full", 0, KEY_READ, &k), 0);
    std::vector<BYTE> data(1 << 20);
    for (int i = 0; i < 19; i++)
    {
        DWORD size = static_cast<DWORD>(data.size()), type = 0;
        ASSERT_EQ(RegQueryValueExW(k, WideName(i).c_str(), nullptr, &type, data.data(), &size), 0) << i;
        EXPECT_EQ(size, 1u << 20);
        EXPECT_EQ(data[0], i == 0 ? 19 : i);
    }
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Full", u"small"), 7u);
    RegCloseKey(k);
}

// 100,000 changes while the store cannot be read (no fold can run): the journal stays within its
// bound, and the next start reads each value's newest setting.
TEST_F(RegistryTest, TheJournalStaysBoundedWhileTheStoreCannotBeRead)
{
    const std::string stored = StoreWithTwoValues();
    ASSERT_EQ(mkdir((folder + "/qorva").c_str(), 0700), 0);
    std::ofstream(HivePath(), std::ios::binary) << stored;
    pid_t looping = Spawn([&] {
        PlatformRegistrySetReadFaultForTests(EIO, false);
        HKEY k;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Game", &k) != ERROR_SUCCESS)
            _exit(1);
        off_t largest = 0;
        for (DWORD i = 0; i < 100000; i++)
        {
            if (RegSetValueExW(k, WideName(static_cast<int>(i % 100)).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != ERROR_SUCCESS)
                _exit(2);
            struct stat st;
            if (i % 500 == 0 && stat((HivePath() + ".journal").c_str(), &st) == 0)
                largest = std::max(largest, st.st_size);
        }
        if (RegFlushKey(HKEY_CURRENT_USER) != static_cast<LSTATUS>(ERROR_BADDB))
            _exit(3);
        // 100,000 records are more than 7 MB: the bound (4 MB and a record) held them.
        if (largest > (4 << 20) + 4096)
            _exit(4);
        _exit(0);
    });
    ASSERT_EQ(WaitExit(looping), 0);
    EXPECT_TRUE(ReadFile(HivePath()) == stored) << "the store was written over";
    EXPECT_LE(ReadFile(HivePath() + ".journal").size(), static_cast<size_t>((4 << 20) + 4096));
    pid_t reader = Spawn([&] {
        for (int v = 0; v < 100; v++)
            if (ReadDword(HKEY_CURRENT_USER, u"Software\\Game", WideName(v).c_str()) != static_cast<DWORD>(99900 + v))
                _exit(1);
        _exit(ReadDword(HKEY_CURRENT_USER, u"Software\\Game", u"high score") == 0x63u ? 0 : 2);
    });
    EXPECT_EQ(WaitExit(reader), 0);
}

// While the journal cannot be written (a full disk) the changes wait in memory, one per value, and
// none is written; once it can be, the next try writes the newest of each.
TEST_F(RegistryTest, ChangesThatCannotBeAppendedWaitAndReachTheJournalOnceTheyCan)
{
    pid_t looping = Spawn([&] {
        SetLogMessageListener(CountJournalLines);
        HKEY k;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Disk", &k) != ERROR_SUCCESS)
            _exit(1);
        const std::string before = ReadFile(HivePath() + ".journal");
        PlatformRegistrySetAppendFaultForTests(ENOSPC);
        for (DWORD i = 1; i <= 20000; i++)
        {
            if (RegSetValueExW(k, WideName(static_cast<int>(i % 10)).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != ERROR_SUCCESS)
                _exit(2);
            PlatformRegistryFlushIfDue();
        }
        if (ReadFile(HivePath() + ".journal") != before || gAppendFailureLines != 1)
            _exit(3);
        if (ReadDword(HKEY_CURRENT_USER, u"Software\\Disk", u"v3") != 19993u)
            _exit(4); // the process's own changes answer meanwhile
        PlatformRegistrySetAppendFaultForTests(0);
        if (RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS)
            _exit(5);
        _exit(0);
    });
    ASSERT_EQ(WaitExit(looping), 0);
    for (int v = 0; v < 10; v++)
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Disk", WideName(v).c_str()), static_cast<DWORD>(v == 0 ? 20000 : 19990 + v));
}

// Processes forked from one that has the journal open append beside it at once: each takes the
// journal's lock through files of its own, so no append tears or hides another's.
TEST_F(RegistryTest, ForkedProcessesAppendingAtOnceLoseNothing)
{
    constexpr int kWriters = 4, kWrites = 500;
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Forked");
    DWORD zero = 0;
    ASSERT_EQ(RegSetValueExW(key, u"opened", 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4), 0);
    auto writer = [&](int w) {
        for (int i = 0; i < kWrites; i++)
        {
            const DWORD v = static_cast<DWORD>(w * kWrites + i);
            if (RegSetValueExW(key, WideName(static_cast<int>(v)).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) != ERROR_SUCCESS)
                _exit(2);
        }
    };
    std::vector<pid_t> children;
    for (int w = 1; w < kWriters; w++)
        children.push_back(Spawn([&, w] {
            writer(w);
            _exit(0); // no fold: what it set is in the journal only
        }));
    writer(0);
    for (pid_t child : children)
        ASSERT_EQ(WaitExit(child), 0);
    RegCloseKey(key);
    ASSERT_EQ(symlink(folder.c_str(), (folder + "-link").c_str()), 0);
    pid_t reader = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        for (int v = 0; v < kWriters * kWrites; v++)
            if (ReadDword(HKEY_CURRENT_USER, u"Software\\Forked", WideName(v).c_str()) != static_cast<DWORD>(v))
                _exit(1);
        _exit(0);
    });
    EXPECT_EQ(WaitExit(reader), 0);
}

namespace
{
std::string StoreText(const std::string& body)
{
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\Software]\n\n" + body;
}

const journalbytes::Path kOldGame = {u"Software", u"Old"};

// A journal of the first format, written from its layout: the key, "a" = 1, a fold marker naming
// `store` and covering what came before it, "b" = 2, "held" (a binary value holding a whole record
// of the first format that sets "planted" = 666) and "c" = 3.
std::string OldJournalAfterAFold(const std::string& store)
{
    const journalbytes::Writer old{1};
    std::string journal = old.Header() + old.CreateKey(kOldGame) + old.SetDword(kOldGame, u"a", 1);
    struct stat st;
    if (stat(store.c_str(), &st) == 0)
        journal += old.Marker(st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size),
                              static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec),
                              journal.size());
    journal += old.SetDword(kOldGame, u"b", 2);
    journal += old.SetValue(kOldGame, u"held", 3, "player " + old.SetDword(kOldGame, u"planted", 666) + " says hi");
    return journal + old.SetDword(kOldGame, u"c", 3);
}

// What a fresh process reads of the first format's journal (through the folder's other path, so
// that it reads the files anew): 0 when "a", "b", "c" and "held" are as expected and nothing more.
int ReadOldGame(const std::string& config, DWORD a)
{
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetLogMessageListener(CountJournalLines);
    if (ReadDword(HKEY_CURRENT_USER, u"Software\\Old", u"a") != a || ReadDword(HKEY_CURRENT_USER, u"Software\\Old", u"b") != 2u ||
        ReadDword(HKEY_CURRENT_USER, u"Software\\Old", u"c") != 3u)
        return 1;
    if (ReadDword(HKEY_CURRENT_USER, u"Software\\Old", u"planted") != 0xFFFFFFFFu)
        return 2;
    HKEY k;
    char held[256] = {};
    DWORD size = sizeof(held), type = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Old", 0, KEY_READ, &k) != ERROR_SUCCESS ||
        RegQueryValueExW(k, u"held", nullptr, &type, reinterpret_cast<BYTE*>(held), &size) != ERROR_SUCCESS || type != REG_BINARY ||
        std::string(held, size).find("player QGRJ") != 0)
        return 3;
    RegCloseKey(k);
    return gDamageLines == 0 ? 0 : 4;
}
} // namespace

// A journal of the first format (written here from its layout, not by the registry) is read with
// its fold marker honoured and folded into the store at the exit; the first change rewrites it in
// the current format with every value it held, and nothing is ever appended to it in the first.
TEST_F(RegistryTest, AJournalOfTheFirstFormatIsReadFoldedAndRewrittenInTheCurrentOneAtTheFirstChange)
{
    ASSERT_EQ(mkdir((folder + "/qorva").c_str(), 0700), 0);
    ASSERT_EQ(symlink(folder.c_str(), (folder + "-link").c_str()), 0);
    const std::string journalPath = HivePath() + ".journal";
    // The store the marker names holds "a" = 5: a replay from the journal's start would read 1.
    std::ofstream(HivePath(), std::ios::binary) << StoreText("[HKEY_CURRENT_USER\\Software\\Old]\n\"a\"=dword:00000005\n");
    std::ofstream(journalPath, std::ios::binary) << OldJournalAfterAFold(HivePath());

    pid_t reader = Spawn([&] {
        const int status = ReadOldGame(folder + "-link", 5);
        if (status != 0)
            _exit(status);
        exit(0); // the fold at exit
    });
    ASSERT_EQ(WaitExit(reader), 0);
    const std::string folded = ReadFile(HivePath());
    EXPECT_NE(folded.find("\"a\"=dword:00000005"), std::string::npos) << folded;
    EXPECT_NE(folded.find("\"c\"=dword:00000003"), std::string::npos) << folded;
    EXPECT_NE(folded.find("\"held\"=hex:70,6c,61,79,65,72"), std::string::npos) << folded;
    EXPECT_EQ(folded.find("planted"), std::string::npos) << folded;
    std::string journal = ReadFile(journalPath);
    EXPECT_EQ(journal.size(), kJournalHeaderBytes);
    EXPECT_EQ(journal.substr(0, 8), "QREGJRN2");

    // The first change to a journal of the first format rewrites it in the current one.
    std::ofstream(HivePath(), std::ios::binary | std::ios::trunc) << StoreText("[HKEY_CURRENT_USER\\Software\\Old]\n\"a\"=dword:00000001\n");
    std::ofstream(journalPath, std::ios::binary | std::ios::trunc) << OldJournalAfterAFold(HivePath());
    pid_t changer = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        HKEY k;
        DWORD d = 4;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Old", &k) != ERROR_SUCCESS ||
            RegSetValueExW(k, u"d", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4) != ERROR_SUCCESS)
            _exit(1);
        _exit(0); // no fold: what the journal holds is all there is
    });
    ASSERT_EQ(WaitExit(changer), 0);
    journal = ReadFile(journalPath);
    EXPECT_EQ(journal.substr(0, 8), "QREGJRN2");
    pid_t after = Spawn([&] {
        const int status = ReadOldGame(folder + "-link", 1);
        _exit(status != 0 ? status : ReadDword(HKEY_CURRENT_USER, u"Software\\Old", u"d") == 4u ? 0 : 5);
    });
    EXPECT_EQ(WaitExit(after), 0);
}

// An append that fails after writing part of its record, whose cut fails too: one line says so,
// nothing is appended behind the torn bytes while they cannot be cut off (the changes wait in
// memory and are listed as unwritten), and once they can be the next append cuts them first; a
// fresh process then reads every value and finds nothing damaged.
TEST_F(RegistryTest, AFailedCutAfterAFailedAppendIsLoggedOnceAndNothingIsAppendedBehindTheTornBytes)
{
    const std::string journal = HivePath() + ".journal";
    pid_t writer = Spawn([&] {
        SetLogMessageListener(CountJournalLines);
        HKEY k;
        DWORD v = 0;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Cut", &k) != ERROR_SUCCESS ||
            RegSetValueExW(k, WideName(0).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS ||
            RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS)
            _exit(1);
        v = 1;
        if (RegSetValueExW(k, WideName(1).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
            _exit(2);
        const size_t whole = ReadFile(journal).size();
        // The store cannot be read meanwhile, so no fold starts the journal anew under the torn bytes.
        PlatformRegistrySetReadFaultForTests(EIO, false);
        PlatformRegistrySetAppendFaultForTests(ENOSPC, 7);
        PlatformRegistrySetCutFaultForTests(EIO);
        v = 2;
        if (RegSetValueExW(k, WideName(2).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
            _exit(3);
        if (ReadFile(journal).size() != whole + 7 || gCutFailureLines != 1)
            _exit(4);
        PlatformRegistrySetAppendFaultForTests(0);
        for (v = 3; v <= 20; v++)
        {
            if (RegSetValueExW(k, WideName(static_cast<int>(v)).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
                _exit(5);
            if (RegFlushKey(HKEY_CURRENT_USER) == ERROR_SUCCESS || ReadFile(journal).size() != whole + 7)
                _exit(6);
        }
        RegistryUnwrittenChanges unwritten;
        if (gCutFailureLines != 1 || PlatformRegistryUnwrittenChanges(&unwritten) != EIO || unwritten.size() != 19 ||
            unwritten[0].keyPath != "Software\\Cut" || unwritten[0].valueName != "v2" || unwritten[18].valueName != "v20")
            _exit(7);
        PlatformRegistrySetCutFaultForTests(0);
        RegFlushKey(HKEY_CURRENT_USER); // the store still cannot be read; the append goes through
        if (PlatformRegistryUnwrittenChanges(nullptr) != 0 || ReadFile(journal).size() <= whole + 7)
            _exit(8);
        PlatformRegistrySetReadFaultForTests(0, false);
        _exit(0); // no fold: the journal holds them
    });
    ASSERT_EQ(WaitExit(writer), 0);
    ASSERT_EQ(symlink(folder.c_str(), (folder + "-link").c_str()), 0);
    pid_t reader = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        SetLogMessageListener(CountJournalLines);
        for (int v = 0; v <= 20; v++)
            if (ReadDword(HKEY_CURRENT_USER, u"Software\\Cut", WideName(v).c_str()) != static_cast<DWORD>(v))
                _exit(1);
        _exit(gDamageLines == 0 ? 0 : 2);
    });
    EXPECT_EQ(WaitExit(reader), 0);
}

namespace
{
std::string gReplacedJournal;
int gReplacements = 0;
// Replaces the journal with a copy of itself (a new file at its path), as another process's fold
// does, the first three times it is called.
void ReplaceJournalAsAFoldDoes()
{
    if (gReplacements >= 3)
        return;
    gReplacements++;
    std::ofstream(gReplacedJournal + ".copy", std::ios::binary) << ReadFile(gReplacedJournal);
    rename((gReplacedJournal + ".copy").c_str(), gReplacedJournal.c_str());
}
} // namespace

// A set whose journal another process's fold replaces between its reading and its append, three
// times in a row (a game that saves every frame replaces it every frame): the set still reaches
// the journal before it returns, nothing waits in memory, and a fresh process reads it.
TEST_F(RegistryTest, ASetWhoseJournalIsReplacedAgainAndAgainStillReachesItBeforeItReturns)
{
    gReplacedJournal = HivePath() + ".journal";
    pid_t writer = Spawn([&] {
        HKEY k;
        DWORD v = 1;
        if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Replaced", &k) != ERROR_SUCCESS ||
            RegSetValueExW(k, u"value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
            _exit(1);
        PlatformRegistrySetBeforeAppendForTests(ReplaceJournalAsAFoldDoes);
        v = 2;
        if (RegSetValueExW(k, u"value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
            _exit(2);
        PlatformRegistrySetBeforeAppendForTests(nullptr);
        if (gReplacements != 3 || PlatformRegistryUnwrittenChanges(nullptr) != 0)
            _exit(3);
        _exit(0); // killed, as it were: what the journal holds is all there is
    });
    ASSERT_EQ(WaitExit(writer), 0);
    ASSERT_EQ(symlink(folder.c_str(), (folder + "-link").c_str()), 0);
    pid_t reader = Spawn([&] {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        _exit(ReadDword(HKEY_CURRENT_USER, u"Software\\Replaced", u"value") == 2u ? 0 : 1);
    });
    EXPECT_EQ(WaitExit(reader), 0);
}

namespace
{
constexpr int kNoMountStatus = 77;

// Runs `body` in a child process whose configuration folder is a tmpfs of `size` (a mount
// namespace of its own, so the mount goes with the child); its exit status, or kNoMountStatus
// when no tmpfs can be mounted here.
template<class Fn>
int InSmallDisk(const std::string& folder, const char* size, Fn body)
{
    pid_t child = fork();
    if (child == 0)
    {
        const std::string disk = folder + "/small";
        if (mkdir(disk.c_str(), 0700) != 0 || unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0)
            _exit(kNoMountStatus);
        setenv("XDG_CONFIG_HOME", disk.c_str(), 1);
        _exit(body(disk + "/qorva/HKEY_CURRENT_USER.reg"));
    }
    return WaitExit(child);
}

// Fills the file system of `path` with a file there until a write fails; the open file.
int FillDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    static const std::string chunk(16 << 10, 'f');
    while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0)
    {
    }
    return fd;
}
} // namespace

// A game setting a value every frame on a disk of 256 KiB (2 s of such changes fill it, far below
// the journal's bound): the journal is compacted as it nears the disk's size, every set reaches the
// journal, nothing is logged, and the exit's fold writes the last value.
TEST_F(RegistryTest, ASetLoopOnADiskSmallerThanTheJournalsBoundKeepsEveryValue)
{
    const int status = InSmallDisk(folder, "256k", [&](const std::string& store) {
        pid_t writer = Spawn([&] {
            SetLogMessageListener(CountJournalLines);
            HKEY k;
            if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Loop", &k) != ERROR_SUCCESS)
                _exit(1);
            for (DWORD i = 1; i <= 12000; i++)
                if (RegSetValueExW(k, u"counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != ERROR_SUCCESS)
                    _exit(2);
            if (gAppendFailureLines != 0 || PlatformRegistryUnwrittenChanges(nullptr) != 0)
                _exit(3);
            exit(0); // the fold at exit
        });
        const int written = WaitExit(writer);
        if (written != 0)
            return 10 + written;
        // 12,000 records are about 1 MB, four times the disk.
        const std::string text = ReadFile(store);
        return text.find("\"counter\"=dword:00002ee0") != std::string::npos ? 0 : 20;
    });
    if (status == kNoMountStatus)
        GTEST_SKIP() << "no tmpfs can be mounted here (a mount namespace needs root)";
    EXPECT_EQ(status, 0);
}

// On a disk of 1 MiB holding a journal of 400 KB, a value of 700 KB does not fit: the journal that
// filled the disk is compacted then, and the value goes in; a fresh process reads it whole.
TEST_F(RegistryTest, AJournalThatFillsItsDiskIsCompactedThenAndTheChangeGoesIn)
{
    const int status = InSmallDisk(folder, "1m", [&](const std::string& store) {
        pid_t writer = Spawn([&] {
            SetLogMessageListener(CountJournalLines);
            HKEY k;
            if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Room", &k) != ERROR_SUCCESS)
                _exit(1);
            DWORD i = 0;
            while (ReadFile(store + ".journal").size() < (400u << 10))
                for (int n = 0; n < 100; n++, i++)
                    if (RegSetValueExW(k, u"counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != ERROR_SUCCESS)
                        _exit(2);
            std::vector<BYTE> big(700000);
            for (size_t b = 0; b < big.size(); b++)
                big[b] = static_cast<BYTE>(b * 7);
            if (RegSetValueExW(k, u"big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size())) != ERROR_SUCCESS)
                _exit(3);
            if (gAppendFailureLines != 0 || PlatformRegistryUnwrittenChanges(nullptr) != 0 || ReadFile(store + ".journal").size() > (800u << 10))
                _exit(4);
            _exit(0); // no fold (the store would not fit beside the journal): the journal holds them
        });
        const int written = WaitExit(writer);
        if (written != 0)
            return 10 + written;
        pid_t reader = Spawn([&] {
            HKEY k;
            std::vector<BYTE> big(800000);
            DWORD size = static_cast<DWORD>(big.size()), type = 0;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Room", 0, KEY_READ, &k) != ERROR_SUCCESS ||
                RegQueryValueExW(k, u"big", nullptr, &type, big.data(), &size) != ERROR_SUCCESS || size != 700000)
                _exit(1);
            for (size_t b = 0; b < size; b++)
                if (big[b] != static_cast<BYTE>(b * 7))
                    _exit(2);
            _exit(ReadDword(HKEY_CURRENT_USER, u"Software\\Room", u"counter") > 3000u ? 0 : 3);
        });
        const int read = WaitExit(reader);
        return read == 0 ? 0 : 20 + read;
    });
    if (status == kNoMountStatus)
        GTEST_SKIP() << "no tmpfs can be mounted here (a mount namespace needs root)";
    EXPECT_EQ(status, 0);
}

// A disk filled by another file: the changes wait in memory and are listed as unwritten; once the
// file goes, the next tick appends them and asks for a fold at once, though the flush interval is
// far off: the store holds the last value.
TEST_F(RegistryTest, WhenSpaceReturnsTheWaitingChangesAreAppendedAndFoldedAtOnce)
{
    const int status = InSmallDisk(folder, "256k", [&](const std::string& store) {
        pid_t writer = Spawn([&] {
            SetLogMessageListener(CountJournalLines);
            PlatformRegistrySetFlushInterval(1000.0);
            HKEY k;
            DWORD i = 0;
            if (RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Disk", &k) != ERROR_SUCCESS ||
                RegSetValueExW(k, u"counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != ERROR_SUCCESS)
                _exit(1);
            const std::string filler = store.substr(0, store.rfind('/')) + "/filler";
            const int fd = FillDisk(filler);
            for (i = 1; i <= 200; i++)
            {
                if (RegSetValueExW(k, u"counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != ERROR_SUCCESS)
                    _exit(2);
                PlatformRegistryFlushIfDue();
            }
            RegistryUnwrittenChanges unwritten;
            if (gAppendFailureLines != 1 || PlatformRegistryUnwrittenChanges(&unwritten) != ENOSPC || unwritten.size() != 1 ||
                unwritten[0].keyPath != "Software\\Disk" || unwritten[0].valueName != "counter")
                _exit(3);
            close(fd);
            unlink(filler.c_str());
            // The append is retried at its backed-off pace (at most 2 s apart).
            for (int tick = 0; tick < 2000 && PlatformRegistryUnwrittenChanges(nullptr) != 0; tick++)
            {
                usleep(10000);
                PlatformRegistryFlushIfDue();
            }
            if (PlatformRegistryUnwrittenChanges(nullptr) != 0 || !PlatformRegistryWaitForBackgroundFlush(10.0))
                _exit(4);
            _exit(ReadFile(store).find("\"counter\"=dword:000000c8") != std::string::npos ? 0 : 5);
        });
        return WaitExit(writer);
    });
    if (status == kNoMountStatus)
        GTEST_SKIP() << "no tmpfs can be mounted here (a mount namespace needs root)";
    EXPECT_EQ(status, 0);
}
