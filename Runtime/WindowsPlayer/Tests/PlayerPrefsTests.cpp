/*
 * Checks how game preferences are stored in the registry, which here is a text file with a journal
 * beside it in a config folder. A set turns the game's key into a hashed value name under
 * Software\company\product and puts it in the journal; Save writes the whole store file. The
 * fixture points XDG_CONFIG_HOME at a new temporary folder, so its tests share no values, and
 * later tests inject read and append errors to see what survives and what is logged. Fault
 * switches, the log listener and the low-integrity flag are process-wide, so they have to be put
 * back after use.
 */
#include "WindowsPlayer/PlayerPrefs.h"
#include "Renderers/PlayerPrefsStore.h"
#include "WindowsPlayer/RegistryUtility.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"
#include "WindowsPlayer/ProcessIntegrity.h"
#include "WindowsPlayer/TextConversion.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Platform/Windows/Registry.h"

#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A fresh registry file (its own config folder) and player settings naming company and product.
struct PrefsTest : ::testing::Test
{
    // Path of this test's config folder. The store file's path and the "-link" symlink are both
    // derived from it.
    std::string folder;

    // The environment variable is set before a test touches the registry, so that its first access
    // already lands in the new folder. Company and product must both be named, because together
    // they form the key the preferences live under.
    void SetUp() override
    {
        ResetPlayerForTest();
        // mkdtemp writes the generated name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/qorva-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        CreateStandInGameManagers();
        GetPlayerSettingsPtr()->companyName = "Acme";
        GetPlayerSettingsPtr()->productName = "Rocket";
    }
    void TearDown() override
    {
        // Cleared here as well as in the test that sets it, so that a test which stops early does
        // not send the next one to the low-integrity branch.
        SetLowIntegrityProcessForTests(false);
        // What a test left unwritten goes to its own folder before the folder goes.
        RegFlushKey(HKEY_CURRENT_USER);
        ResetPlayerForTest();
        // The link exists only after the two-process test; -f lets the command succeed without it.
        // Given without a trailing slash, the link itself is removed and not followed.
        std::string command = "rm -rf '" + folder + "' '" + folder + "-link'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // Writes a value under its literal name, past the hashing and type choice of PlayerPrefs, so
    // tests can plant values that PlayerPrefs would not write itself. The size is in bytes, so a
    // string passed with sizeof includes its terminator. A failed assertion returns from this
    // helper only, not from the calling test.
    static void SetRaw(const char16_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Acme\\Rocket", &key), 0);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), 0);
        RegCloseKey(key);
    }
};

// Reaps the child and returns its exit code, or -1 if a signal ended it, so a crashed child cannot
// be mistaken for one that exited with 0.
int WaitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

// These names are the on-disk format: a different hash would orphan preferences already stored.
// The expected values follow from starting at 5381 and, for each byte, multiplying by 33 and
// XORing the byte. For "a", 5381 * 33 = 177573, and XOR 97 gives 177604; the empty key keeps the
// 5381 it started with.
TEST(PlayerPrefsNames, HashSuffixOfKnownKeys)
{
    struct Case { const char* key; const char* name; };
    const Case cases[] = {
        {"a", "a_h177604"},
        {"abc", "abc_h193409669"},
        {"", "_h5381"},
        // 0xC3 and 0xA9 are negative as signed chars and flip the upper 24 bits as well.
        {"\xC3\xA9", "\xC3\xA9_h5859471"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerPrefsValueName(c.key), c.name) << c.key;
}

// Each default passed to a getter differs from the stored value, so a read that fell back to its
// default would show.
TEST_F(PrefsTest, IntegerFloatAndStringRoundTrips)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("score", -42));
    EXPECT_TRUE(PlayerPrefs::SetFloat("volume", 0.75f));
    EXPECT_TRUE(PlayerPrefs::SetString("name", "Zo\xC3\xAB"));
    EXPECT_TRUE(PlayerPrefs::SetString("empty", ""));
    EXPECT_EQ(PlayerPrefs::GetInt("score", 1), -42);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume", 1.0f), 0.75f);
    EXPECT_EQ(PlayerPrefs::GetString("name", "x"), "Zo\xC3\xAB");
    // A stored empty string counts as a value: the getter returns it and not the default.
    EXPECT_EQ(PlayerPrefs::GetString("empty", "x"), "");
    EXPECT_TRUE(PlayerPrefs::HasKey("score"));
    EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 9), 9);
    // Starts at 0 so that the 5 afterwards proves the default is written to the output even though
    // the call returns false.
    int value = 0;
    EXPECT_FALSE(PlayerPrefs::TryGetInt("missing", 5, value));
    EXPECT_EQ(value, 5);

    // The stored layout: hashed names, 4-byte dword, 8-byte double with the dword type, terminated binary.
    QorvaStr text;
    // Reads the raw layout back, because a round trip alone would also pass if writer and reader
    // changed together. -42 is ffffffd6 in two's complement; 0.75 as a double is 3FE8000000000000,
    // stored low byte first, hence the e8,3f at the end.
    ASSERT_TRUE(PlatformRegistryExportText(HKEY_CURRENT_USER, "Software\\Acme\\Rocket", text));
    EXPECT_NE(text.find("\"score_h" + std::to_string(PlayerPrefsKeyHash("score")) + "\"=dword:ffffffd6"), QorvaStr::npos) << text;
    EXPECT_NE(text.find("\"volume_h" + std::to_string(PlayerPrefsKeyHash("volume")) + "\"=hex(4):00,00,00,00,00,00,e8,3f"), QorvaStr::npos) << text;
    EXPECT_NE(text.find("\"name_h" + std::to_string(PlayerPrefsKeyHash("name")) + "\"=hex:5a,6f,c3,ab,00"), QorvaStr::npos) << text;
}

// A value is accepted only if both its type and its size fit the getter; otherwise the default
// comes back.
TEST_F(PrefsTest, WrongSizesAndTypesReadAsTheDefault)
{
    // Floats and integers share the dword type and are told apart by size: the float takes 8 bytes
    // and the integer 4, so reading either as the other gives the default.
    ASSERT_TRUE(PlayerPrefs::SetFloat("f", 2.5f));
    ASSERT_TRUE(PlayerPrefs::SetInt("i", 7));
    EXPECT_EQ(PlayerPrefs::GetInt("f", 11), 11);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("i", 3.5f), 3.5f);
    const char16_t plain[] = u"plain";
    // A plain string value is readable as long as it is ASCII; the accented one below falls back
    // to the default.
    SetRaw(u"ascii", REG_SZ, plain, sizeof(plain));
    const char16_t accented[] = u"caf\u00e9";
    SetRaw(u"accented", REG_SZ, accented, sizeof(accented));
    DWORD number = 1;
    // The reverse mismatch: 4 bytes is the right size for an integer, but the type is not dword.
    SetRaw(u"number", REG_QWORD, &number, 4);
    EXPECT_EQ(PlayerPrefs::GetString("ascii", "d"), "plain");
    EXPECT_EQ(PlayerPrefs::GetString("accented", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetInt("number", 4), 4);
}

// A value stored under the key's own name, without the hash suffix, serves as a fallback. Setting
// the key adds a hashed value that takes precedence, and the bare one keeps its content.
TEST_F(PrefsTest, BareKeyIsReadButNeverOverwritten)
{
    DWORD bare = 100;
    SetRaw(u"legacy", REG_DWORD, &bare, 4);
    EXPECT_TRUE(PlayerPrefs::HasKey("legacy"));
    EXPECT_EQ(PlayerPrefs::GetInt("legacy", 0), 100);
    ASSERT_TRUE(PlayerPrefs::SetInt("legacy", 200));
    EXPECT_EQ(PlayerPrefs::GetInt("legacy", 0), 200);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Rocket", 0, KEY_READ, &key), 0);
    DWORD stored = 0, size = 4;
    // Asks the registry directly for the bare name, since PlayerPrefs now answers with the hashed
    // 200.
    ASSERT_EQ(RegQueryValueExW(key, u"legacy", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size), 0);
    EXPECT_EQ(stored, 100u);
    RegCloseKey(key);
    // Both values have to go: if only the hashed one were deleted, the bare 100 would show through
    // again and HasKey would stay true.
    PlayerPrefs::DeleteKey("legacy");
    EXPECT_FALSE(PlayerPrefs::HasKey("legacy"));
}

// The reset drops the player settings, so there is no company or product to build a key path from.
// Setters report false, getters return the default, and DeleteAll merely has to return.
TEST_F(PrefsTest, WithoutSettingsEverythingFails)
{
    ResetPlayerForTest();
    EXPECT_FALSE(PlayerPrefs::SetInt("a", 1));
    EXPECT_FALSE(PlayerPrefs::SetString("a", "b"));
    EXPECT_EQ(PlayerPrefs::GetInt("a", 3), 3);
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    PlayerPrefs::DeleteAll();
}

// The new config folder guarantees that the product key is absent at first. DeleteKey opens the
// key by creating it, so it exists afterwards even though there was nothing to delete.
TEST_F(PrefsTest, DeleteKeyOnAMissingProductKeyCreatesIt)
{
    HKEY key;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Rocket", 0, KEY_READ, &key), 0);
    PlayerPrefs::DeleteKey("anything");
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acme\\Rocket", 0, KEY_READ, &key), 0);
    RegCloseKey(key);
}

// "a" is stored under Acme\Rocket and "b" under Acme\Other. Preferences follow the current
// settings, so switching the names below selects whose values are read or deleted.
TEST_F(PrefsTest, DeleteAllRemovesOnlyTheProductAndRefusesEmptyNames)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("a", 1));
    GetPlayerSettingsPtr()->productName = "Other";
    ASSERT_TRUE(PlayerPrefs::SetInt("b", 2));

    // An empty product name would name the whole company's key: refused.
    GetPlayerSettingsPtr()->productName = "";
    {
        LogCapture log;
        PlayerPrefs::DeleteAll();
        EXPECT_TRUE(log.Contains("PlayerPrefs.DeleteAll: the company or product name is empty; nothing was deleted."));
    }
    // The other half of the rule: a product without a company is refused too. The company name is
    // restored before the checks, as they could not find the values otherwise.
    GetPlayerSettingsPtr()->companyName = "";
    GetPlayerSettingsPtr()->productName = "Rocket";
    PlayerPrefs::DeleteAll();
    GetPlayerSettingsPtr()->companyName = "Acme";
    EXPECT_EQ(PlayerPrefs::GetInt("a", 0), 1);
    GetPlayerSettingsPtr()->productName = "Other";
    EXPECT_EQ(PlayerPrefs::GetInt("b", 0), 2);

    // With both names present, only Other's values go; Rocket's "a" is still 1 afterwards.
    PlayerPrefs::DeleteAll();
    EXPECT_EQ(PlayerPrefs::GetInt("b", 0), 0);
    GetPlayerSettingsPtr()->productName = "Rocket";
    EXPECT_EQ(PlayerPrefs::GetInt("a", 0), 1);
}

// The same key holds 3 in the normal branch and 4 in the low-integrity one. Neither branch falls
// back to the other: "level" is missing after the switch, and the 3 is unchanged after switching
// back.
TEST_F(PrefsTest, LowIntegrityProcessesUseTheirOwnBranch)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("level", 3));
    SetLowIntegrityProcessForTests(true);
    EXPECT_EQ(PlayerPrefsKeyPath(), "Software\\AppDataLow\\Software\\Acme\\Rocket");
    EXPECT_FALSE(PlayerPrefs::HasKey("level"));
    ASSERT_TRUE(PlayerPrefs::SetInt("level", 4));
    SetLowIntegrityProcessForTests(false);
    EXPECT_EQ(PlayerPrefs::GetInt("level", 0), 3);
}

// A value Save returned from survives a SIGKILL of the writer; a second process reads it.
TEST_F(PrefsTest, PreferencesSurviveASecondProcessAndAKilledWriter)
{
    ASSERT_TRUE(PlayerPrefs::SetString("greeting", "hello"));
    PlayerPrefs::Save();
    // Tells the parent when enough has been saved. The byte is sent after the Save of round 10, so
    // once the parent has read it, a counter of at least 10 must be found later.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t writer = fork();
    if (writer == 0)
    {
        // Runs until killed, so the SIGKILL can land between any two of these calls.
        for (int i = 0;; i++)
        {
            PlayerPrefs::SetInt("counter", i);
            PlayerPrefs::SetString("text", std::to_string(i).c_str());
            PlayerPrefs::Save();
            if (i == 10)
                (void)!write(ready[1], "x", 1);
        }
    }
    close(ready[1]); // a child that ends early ends the wait
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(writer, SIGKILL);
    WaitExit(writer);
    close(ready[0]);

    // A second process reaching the file by another path reads everything from the file.
    ASSERT_EQ(symlink(folder.c_str(), (folder + "-link").c_str()), 0);
    // The fork copies the parent's memory, including what it has already read of the registry.
    // Changing the path in the child is what makes the check depend on the file.
    pid_t reader = fork();
    if (reader == 0)
    {
        setenv("XDG_CONFIG_HOME", (folder + "-link").c_str(), 1);
        int counter = PlayerPrefs::GetInt("counter", -1);
        QorvaStr text = PlayerPrefs::GetString("text", "none");
        // The counter is set before the text, so a kill between the two leaves the text one
        // behind: counter 12 with text "11" is valid, while a larger gap or a text ahead of the
        // counter is not.
        bool ok = PlayerPrefs::GetString("greeting") == "hello" && counter >= 10 &&
                  (text == std::to_string(counter).c_str() || text == std::to_string(counter - 1).c_str());
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be flushed a second time.
        _exit(ok ? 0 : 1);
    }
    EXPECT_EQ(WaitExit(reader), 0);
}

// Going to wide turns slashes into backslashes, and coming back reverses it. Null and zero-length
// input clear the output, so a stale string does not remain.
TEST(TextConversion, WideAndUtf8Paths)
{
    QorvaWideStr wide;
    ConvertUTF8ToWidePath("C:/Games/Caf\xC3\xA9/x", wide);
    EXPECT_EQ(std::u16string(wide.c_str()), u"C:\\Games\\Caf\u00e9\\x");
    QorvaStr back;
    ConvertWidePathToUTF8(wide.c_str(), back);
    EXPECT_EQ(back, "C:/Games/Caf\xC3\xA9/x");
    ConvertWidePathToUTF8(nullptr, back);
    EXPECT_EQ(back, "");
    back = "stale";
    ConvertWideToMultiByte(u"abc", 0, back, 65001);
    EXPECT_EQ(back, "");
    WCHAR buffer[4];
    // The count includes the terminator: "abc" needs 4 units and just fits. "abcdef" needs 7, so
    // the call returns 0 and leaves an empty string, not a truncated one.
    EXPECT_EQ(ConvertUTF8ToWideBuffer("abc", buffer, 4), 4);
    EXPECT_EQ(ConvertUTF8ToWideBuffer("abcdef", buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0);
}

// Values are planted in the machine hive first, read through the utility, and then shadowed from
// the user hive.
TEST_F(PrefsTest, RegistryUtilityReadsUserThenMachine)
{
    HKEY machine;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\UtilityTest", &machine), 0);
    DWORD seven = 7;
    ASSERT_EQ(RegSetValueExW(machine, u"OnlyMachine", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4), 0);
    const BYTE eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(machine, u"Quad", 0, REG_QWORD, eight, 8), 0);
    const char16_t expand[] = u"%QORVA_TEST_ROOT%\\System32";
    ASSERT_EQ(RegSetValueExW(machine, u"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof(expand)), 0);
    // 2100 characters are more than the string reader takes. It then returns the caller's default
    // and not a cut-off string.
    std::u16string longText(2100, u'x');
    ASSERT_EQ(RegSetValueExW(machine, u"Long", 0, REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()),
                             static_cast<DWORD>((longText.size() + 1) * 2)), 0);
    // The literal adds its own terminator after the written one, so 9 units are stored: 3 + 1 + 3
    // + 1 + 1. One is dropped on reading, which gives the size of 8 expected below.
    const char16_t multi[] = u"one\0two\0";
    ASSERT_EQ(RegSetValueExW(machine, u"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof(multi)), 0);
    // The stored text keeps the variable's name; it is expanded when the value is read, so the
    // variable must be set before the reads below.
    setenv("QORVA_TEST_ROOT", "C:\\Windows", 1);

    EXPECT_EQ(ReadRegistryDwordUTF8("Software\\UtilityTest", "OnlyMachine", 1, false), 7u);
    EXPECT_EQ(ReadRegistryDwordUTF8("Software\\UtilityTest", "Quad", 1, false), 1u);
    EXPECT_EQ(ReadRegistryStringUTF8("Software\\UtilityTest", "Expand", "", false), "C:\\Windows\\System32");
    EXPECT_EQ(ReadRegistryStringUTF8("Software\\UtilityTest", "Long", "missing", false), "missing");
    QorvaWideStr text;
    ASSERT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\UtilityTest", u"Multi", text, false));
    EXPECT_EQ(text.size(), 8u); // "one", NUL, "two", NUL: only the final terminator goes
    EXPECT_EQ(std::u16string(text.c_str()), u"one");

    // The user's hive wins over the machine's.
    ASSERT_TRUE(WriteRegistryStringUTF8("Software\\UtilityTest", "Expand", "user", false));
    EXPECT_EQ(ReadRegistryStringUTF8("Software\\UtilityTest", "Expand", "", false), "user");
    ASSERT_TRUE(WriteRegistryStringUTF8("Software\\UtilityTest", "Empty", "", false));
    // An empty string in the user's hive is a found value, so the default is not used.
    EXPECT_EQ(ReadRegistryStringUTF8("Software\\UtilityTest", "Empty", "default", false), "");
    RegCloseKey(machine);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\UtilityTest");
    unsetenv("QORVA_TEST_ROOT");
}

// The floors below the shell (the quality level, the scripts' PlayerPrefs) reach this registry store
// once the player installs it, and nothing without it.
TEST_F(PrefsTest, TheStoreBelowTheShellIsTheRegistryStoreOnceInstalled)
{
    ASSERT_TRUE(PlayerPrefsStore::IsInstalled());
    EXPECT_TRUE(PlayerPrefsStore::SetInt("QorvaGraphicsQuality", 3));
    EXPECT_EQ(PlayerPrefs::GetInt("QorvaGraphicsQuality", -1), 3);
    EXPECT_TRUE(PlayerPrefs::SetString("greeting", "h\xC3\xA9llo"));
    EXPECT_EQ(PlayerPrefsStore::GetString("greeting", "none"), QorvaStr("h\xC3\xA9llo"));
    EXPECT_TRUE(PlayerPrefsStore::SetFloat("volume", 0.25f));
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 1.0f), 0.25f);
    EXPECT_TRUE(PlayerPrefsStore::HasKey("volume"));
    PlayerPrefsStore::DeleteKey("volume");
    EXPECT_FALSE(PlayerPrefs::HasKey("volume"));
    PlayerPrefsStore::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("QorvaGraphicsQuality"));

    // Detaching the store cuts off only the lower interface: its getter returns the default and
    // its setter reports false, while PlayerPrefs itself still reads 4. Installing it again makes
    // the same value visible.
    PlayerPrefs::SetInt("QorvaGraphicsQuality", 4);
    PlayerPrefsStore::Install(nullptr);
    EXPECT_EQ(PlayerPrefsStore::GetInt("QorvaGraphicsQuality", -1), -1);
    EXPECT_FALSE(PlayerPrefsStore::SetInt("QorvaGraphicsQuality", 1));
    EXPECT_EQ(PlayerPrefs::GetInt("QorvaGraphicsQuality", -1), 4);
    InstallPlayerPrefsStore();
    EXPECT_EQ(PlayerPrefsStore::GetInt("QorvaGraphicsQuality", -1), 4);
}

namespace
{
// The listener receives no context argument, so its counts live at namespace scope and are zeroed
// by the test before use.
int gSaveFailureLines = 0;
int gUnreadableStoreLines = 0;
void CountPrefsLines(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (std::strstr(message.c_str(), "PlayerPrefs.Save: the preferences could not be written") != nullptr)
        gSaveFailureLines++;
    if (std::strstr(message.c_str(), "could not be read") != nullptr)
        gUnreadableStoreLines++;
}

// Reads the file directly, past the registry code, so the result shows what is on disk and not
// what is held in memory. A file that cannot be opened yields an empty string, in which a search
// finds nothing.
std::string FileText(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    if (f == nullptr)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}
} // namespace

// The scripts' Save reaches the store through the interface the bindings call: the whole store is
// written; with a store that cannot be read, the run's values still answer, Save says once that it
// could not write, and the store stays as it was until it can be read.
TEST_F(PrefsTest, SaveThroughTheStoreWritesTheStoreOrSaysItCouldNot)
{
    const std::string store = folder + "/qorva/HKEY_CURRENT_USER.reg";
    ASSERT_TRUE(PlayerPrefsStore::IsInstalled());
    ASSERT_TRUE(PlayerPrefsStore::SetInt("high score", 99));
    EXPECT_EQ(FileText(store).find("high score"), std::string::npos); // in the journal, not yet in the store
    PlayerPrefsStore::Save();
    const std::string saved = FileText(store);
    // 99 is 0x63, written as eight hex digits under the hashed name.
    EXPECT_NE(saved.find("\"" + std::string(PlayerPrefsValueName("high score").c_str()) + "\"=dword:00000063"), std::string::npos) << saved;

    LogMessageListener previous = SetLogMessageListener(CountPrefsLines);
    gSaveFailureLines = gUnreadableStoreLines = 0;
    PlatformRegistrySetReadFaultForTests(EIO, false);
    ASSERT_EQ(utimes(store.c_str(), nullptr), 0); // the store looks changed: it is read again, and fails
    EXPECT_TRUE(PlayerPrefsStore::SetString("save slot", "level 7, 3 lives"));
    EXPECT_EQ(PlayerPrefsStore::GetString("save slot", "none"), QorvaStr("level 7, 3 lives"));
    // Saved twice on purpose: the failure must be logged once, not once per attempt.
    PlayerPrefsStore::Save();
    PlayerPrefsStore::Save();
    // Captured while the fault is still active, before a later Save can write the file.
    const std::string untouched = FileText(store);
    PlatformRegistrySetReadFaultForTests(0, false);
    SetLogMessageListener(previous);
    EXPECT_EQ(gUnreadableStoreLines, 1);
    EXPECT_EQ(gSaveFailureLines, 1);
    EXPECT_EQ(untouched, saved);

    // With the fault gone, the waiting value is merged into the store: the earlier 99 is still
    // there, and 6c,65,76 are the first bytes of "level".
    PlayerPrefsStore::Save();
    EXPECT_EQ(PlayerPrefs::GetInt("high score", 0), 99);
    EXPECT_EQ(PlayerPrefs::GetString("save slot", "none"), QorvaStr("level 7, 3 lives"));
    EXPECT_NE(FileText(store).find("\"" + std::string(PlayerPrefsValueName("save slot").c_str()) + "\"=hex:6c,65,76"), std::string::npos);
}

namespace
{
std::vector<std::string> gPrefsLines;
// Keeps only messages that contain "PlayerPrefs", so unrelated log lines do not disturb the counts
// and indexes the test relies on.
void KeepPrefsLines(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (std::strstr(message.c_str(), "PlayerPrefs") != nullptr)
        gPrefsLines.push_back(message.c_str());
}
} // namespace

// Values the journal cannot take (a full disk) are named, by the keys the game gave them: Save says
// they wait in memory, and the quit's save says they are lost, never that they are kept. Once they
// can be written the quit says nothing; with every value in the journal and only the store
// unwritable, it says that the journal holds them.
TEST_F(PrefsTest, ValuesThatCannotBeWrittenAreNamedAndTheQuitSaysTheyAreLost)
{
    // Saved while everything works, so the store already exists with an older value before the
    // journal starts to fail.
    ASSERT_TRUE(PlayerPrefs::SetInt("high score", 1));
    PlayerPrefs::Save();
    LogMessageListener previous = SetLogMessageListener(KeepPrefsLines);
    gPrefsLines.clear();
    // Makes appends to the journal fail as on a full disk. The setters below still return true,
    // because the value is accepted in memory.
    PlatformRegistrySetAppendFaultForTests(ENOSPC);
    EXPECT_TRUE(PlayerPrefs::SetInt("high score", 2));
    EXPECT_TRUE(PlayerPrefs::SetString("player name", "Ann"));
    EXPECT_TRUE(PlayerPrefs::SetInt("high score", 3)); // one value, however often it was set
    // A value in the same hive that does not belong to this product's preferences. It has no game
    // key to be named by, so the message gives its full registry path.
    HKEY other;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Acme\\Tools", &other), 0);
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(other, u"launches", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), 0);
    RegCloseKey(other);
    EXPECT_EQ(PlayerPrefs::GetInt("high score", 0), 3); // the run still reads them

    PlayerPrefs::Save();
    // Three values from four writes: the two sets of "high score" count once, next to the player
    // name and the launch count.
    ASSERT_EQ(gPrefsLines.size(), 1u);
    const std::string save = gPrefsLines[0];
    EXPECT_NE(save.find("3 values could not be written to the journal (No space left on device): "), std::string::npos) << save;
    for (const char* name : {"\"high score\"", "\"player name\"", "Software\\Acme\\Tools\\launches"})
        EXPECT_NE(save.find(name), std::string::npos) << save;
    EXPECT_NE(save.find("they wait in memory"), std::string::npos) << save;

    // The same three values are reported again, now as lost, since memory ends with the process.
    PlayerPrefs::SaveAtQuit();
    ASSERT_EQ(gPrefsLines.size(), 2u);
    const std::string quit = gPrefsLines[1];
    EXPECT_NE(quit.find("3 preference values could not be written as the player quits (No space left on device) and are lost: "),
              std::string::npos)
        << quit;
    for (const char* name : {"\"high score\"", "\"player name\"", "Software\\Acme\\Tools\\launches"})
        EXPECT_NE(quit.find(name), std::string::npos) << quit;
    EXPECT_EQ(quit.find("kept"), std::string::npos) << quit;

    // Written once the journal takes them: the quit says nothing.
    PlatformRegistrySetAppendFaultForTests(0);
    PlayerPrefs::SaveAtQuit();
    EXPECT_EQ(gPrefsLines.size(), 2u);
    // Silence alone would not prove the write. The store must hold 3, the last value set while the
    // journal was failing.
    EXPECT_NE(FileText(folder + "/qorva/HKEY_CURRENT_USER.reg").find("\"" + std::string(PlayerPrefsValueName("high score").c_str()) +
                                                                     "\"=dword:00000003"),
              std::string::npos);

    // Every value in the journal, the store unreadable: the quit says the journal holds them.
    ASSERT_TRUE(PlayerPrefs::SetInt("high score", 4));
    // Only reading the store fails now; the journal has already taken the 4. Nothing is lost, and
    // the message has to say so.
    PlatformRegistrySetReadFaultForTests(EIO, false);
    PlayerPrefs::SaveAtQuit();
    PlatformRegistrySetReadFaultForTests(0, false);
    SetLogMessageListener(previous);
    ASSERT_EQ(gPrefsLines.size(), 3u);
    EXPECT_NE(gPrefsLines[2].find("every value is in its journal, which the next start reads"), std::string::npos) << gPrefsLines[2];
}
