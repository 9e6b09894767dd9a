/*
 * Checks what the player reports about the machine: hashes, processor and system names, language,
 * memory, the device identifier, video memory and file version resources. Pure conversions are
 * compared with tables of inputs and results, while live queries are checked for their shape or
 * against a second source. Tests that write to the registry first make a ConfigFolder, which moves
 * the configuration to a temporary folder. The version tests read fixture files from the source
 * tree, which must therefore be present at run time.
 */
#include "WindowsPlayer/RegistryUtility.h"
#include "GameManagers/AssetCache.h"
#include "WindowsPlayer/SystemInfo.h"
#include "WindowsPlayer/VersionInfo.h"
#include "WindowsPlayer/VideoMemory.h"
#include "WindowsPlayer/GfxPlatformServices.h"

#include "Platform/Windows/Registry.h"
#include "Platform/Windows/SystemInformation.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const std::string kFixtures = std::string(QORVA_SOURCE_DIR) + "/Platform/Windows/Tests/Data/";

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end()); // ASCII paths only
}

// Two lowercase digits per byte with the leading zero kept, so 20 bytes give 40 characters; b has
// room for the two digits and the terminator.
std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string out;
    char b[3];
    for (size_t i = 0; i < n; i++)
    {
        std::snprintf(b, sizeof(b), "%02x", bytes[i]);
        out += b;
    }
    return out;
}

// Points XDG_CONFIG_HOME at a fresh folder for one test. It has to be made before the test first
// touches the registry, so that reads start empty and writes stay out of the user's own
// configuration.
struct ConfigFolder
{
    std::string folder;
    ConfigFolder()
    {
        char pattern[] = "/tmp/qorva-sysinfo-XXXXXX";
        folder = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigFolder()
    {
        // The "-link" name is the symbolic link made by the device identifier test; rm removes the
        // link itself, not what it points to. For other tests it does not exist, which -f ignores.
        std::string command = "rm -rf '" + folder + "' '" + folder + "-link'";
        (void)!system(command.c_str());
    }
};
} // namespace

TEST(SystemInfoHashes, PublishedVectors)
{
    struct Case { std::string data; const char* sha1; const char* md5; };
    // The 56-byte text matters for padding: with the marker byte and the 8-byte length it comes to
    // 65 bytes, one more than a 64-byte block, so a second block is needed. The million letters
    // run through many blocks.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "8215ef0796a20bcaaae116d3876c664a"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GenerateHash(c.data.data(), c.data.size()), c.sha1);
        // Sized for SHA-1. With the last argument true the digest is MD5, which fills only the
        // first 16 bytes.
        uint8_t digest[20];
        ASSERT_TRUE(ComputeDigest(c.data.data(), c.data.size(), digest, false));
        EXPECT_EQ(Hex(digest, 20), c.sha1);
        ASSERT_TRUE(ComputeDigest(c.data.data(), c.data.size(), digest, true));
        EXPECT_EQ(Hex(digest, 16), c.md5);
    }
}

TEST(SystemInfoText, ProcessorNameWhiteSpace)
{
    EXPECT_EQ(TidyWhiteSpace("   Intel(R)  Core(TM)\t i7 CPU  "), "Intel(R) Core(TM) i7 CPU");
    EXPECT_EQ(TidyWhiteSpace(" \t "), "");
    EXPECT_EQ(TidyWhiteSpace("x"), "x");
    EXPECT_FALSE(systeminfo::GetProcessorType().empty());
    // Tidying the reported name again must change nothing, which shows that it was tidied already.
    EXPECT_EQ(systeminfo::GetProcessorType(), TidyWhiteSpace(systeminfo::GetProcessorType()));
}

TEST(SystemInfoText, LanguageCodes)
{
    struct Case { int primary; int code; };
    // 42 is the result for a language without a code of its own: primary language 0 gives it, and
    // so does the made-up locale xx_YY below.
    const Case cases[] = {{7, 15}, {54, 0}, {65, 42}, {9, 10}, {26, 31}, {42, 39}, {0, 42}};
    for (const Case& c : cases)
        EXPECT_EQ(SystemLanguageFromPrimaryLanguage(c.primary), c.code) << c.primary;

    struct Locale { const char* lang; int code; };
    const Locale locales[] = {{"de_DE.UTF-8", 15}, {"af_ZA", 0}, {"sw_KE.UTF-8", 42}, {"C", 10}, {"pt_BR", 28}, {"xx_YY", 42}};
    const char* saved = getenv("LANG");
    // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
    std::string savedLang = saved ? saved : "";
    // Both variables take precedence over LANG in the usual locale rules and would hide the values
    // set in the loop.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    for (const Locale& l : locales)
    {
        setenv("LANG", l.lang, 1);
        EXPECT_EQ(systeminfo::GetSystemLanguage(), l.code) << l.lang;
    }
    if (saved)
        setenv("LANG", savedLang.c_str(), 1);
    else
        unsetenv("LANG");
}

TEST(SystemInfoText, OperatingSystemNamesAndFormat)
{
    struct Case { int platform, major, minor; const char* name; };
    // The platform number is looked at along with the version: platform 3 is Windows CE even with
    // version 7.0, and 11.0 on platform 2 has no name in the table.
    const Case cases[] = {{1, 4, 10, "Windows 9x"}, {2, 4, 0, "Windows NT"}, {2, 5, 1, "Windows XP"}, {2, 6, 1, "Windows 7"},
                          {2, 6, 3, "Windows 8.1"}, {2, 10, 0, "Windows 10"}, {3, 7, 0, "Windows CE"}, {2, 11, 0, "unknown Windows version"}};
    for (const Case& c : cases)
        EXPECT_STREQ(WindowsVersionName(c.platform, c.major, c.minor), c.name);
    // Only the low 16 bits of the build number are printed: 0x10001DB1 gives 0x1DB1, which is
    // 7601.
    EXPECT_EQ(FormatOperatingSystem("Windows 7", "Service Pack 1", 6, 1, 0x10001DB1), "Windows 7 Service Pack 1 (6.1.7601) 64bit");
    // An empty service pack keeps the spaces on both sides of it, hence the two spaces.
    EXPECT_EQ(FormatOperatingSystem("Windows 10", "", 10, 0, 0), "Windows 10  (10.0.0) 64bit");
    EXPECT_TRUE(std::regex_match(std::string(systeminfo::GetOperatingSystem().c_str()), std::regex("Linux .* \\(\\d+\\.\\d+\\.\\d+\\) 64bit")))
        << systeminfo::GetOperatingSystem();
    EXPECT_GE(GetOSVersionNumber(), 100);
}

TEST(SystemInfoMachine, MemoryNameAndModel)
{
    MEMORYSTATUSEX status;
    // The caller has to fill in the structure's size before the call.
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    // Adding 0xFFFFF before the shift rounds up to whole megabytes: one byte more than 1 MB counts
    // as 2.
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), static_cast<int>((status.ullTotalPhys + 0xFFFFF) >> 20));
    char host[256] = {};
    // One byte is held back so that the zeroed array stays terminated even if the name is cut; an
    // empty name is reported as ".".
    gethostname(host, sizeof(host) - 1);
    EXPECT_EQ(systeminfo::GetDeviceName(), host[0] ? host : ".");
    EXPECT_FALSE(systeminfo::GetDeviceModel().empty());
    EXPECT_GE(systeminfo::GetProcessorFrequencyMHz(), 0);
}

TEST(SystemInfoDeviceId, RegistryGuidIsCreatedOnceAndHashed)
{
    ConfigFolder config;
    const std::string first = GetDeviceUniqueIdentifier().c_str();
    // The form of a random GUID in braces: the third group starts with the version digit 4 and the
    // fourth with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(first, std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}"))) << first;
    // The second call must return the stored GUID instead of making a new one.
    EXPECT_EQ(GetDeviceUniqueIdentifier(), first.c_str());
    // Without hardware serials the identifier is the hash of that GUID, the same in another process.
    const QorvaStr identifier = DeviceUniqueIdentifierFor("");
    EXPECT_EQ(identifier, GenerateHash(first.data(), first.size()));
    EXPECT_TRUE(std::regex_match(std::string(identifier.c_str()), std::regex("[0-9a-f]{40}")));
    // The link reaches the same folder by another path, so the child finds the same stored GUID
    // although its XDG_CONFIG_HOME differs from the value it inherited.
    ASSERT_EQ(symlink(config.folder.c_str(), (config.folder + "-link").c_str()), 0);
    pid_t child = fork();
    if (child == 0)
    {
        setenv("XDG_CONFIG_HOME", (config.folder + "-link").c_str(), 1);
        // The comparison travels back as the exit code. _exit also keeps the child from running
        // the ConfigFolder destructor, which would remove the folder the parent still uses.
        _exit(DeviceUniqueIdentifierFor("") == identifier ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Serials, when there are any, are hashed themselves.
    EXPECT_EQ(DeviceUniqueIdentifierFor("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(systeminfo::GetDeviceUniqueIdentifier().size(), 40u);
}

TEST(VideoMemory, AdapterSizes)
{
    constexpr uint64_t MB = 1 << 20;
    struct Case { uint64_t video, system, shared; int expected; };
    // A small dedicated size is raised by half of the shared memory: 256 + 2048 / 2 = 1280, while
    // 4096 stays as it is. Without dedicated memory the system size counts, here 128, and the
    // shared size is used only when that is zero too.
    const Case cases[] = {
        {256 * MB, 0, 2048 * MB, 1280},
        {4096 * MB, 0, 2048 * MB, 4096},
        {0, 128 * MB, 1024 * MB, 128},
        {0, 0, 512 * MB, 512},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoMemoryFromAdapterSizes(c.video, c.system, c.shared), c.expected);
}

namespace
{
HRESULT Adapter256(HMONITOR, uint64_t* video, uint64_t* system, uint64_t* shared)
{
    *video = 256ull << 20;
    *system = 0;
    *shared = 2048ull << 20;
    return 0;
}

HRESULT NoAdapter(HMONITOR, uint64_t* video, uint64_t*, uint64_t*)
{
    *video = 99; // a failed query's values never count
    // The top bit is set, so the HRESULT is negative and counts as a failure.
    return static_cast<HRESULT>(0x80004005u);
}

void SetMachineString(const char16_t* key, const char16_t* name, const std::u16string& text)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, key, &k), 0);
    // The size is in bytes and includes the terminator, so a text of n units is stored as (n + 1)
    // * 2 bytes. A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2)), 0);
    RegCloseKey(k);
}

void SetMachineDword(const char16_t* key, const char16_t* name, DWORD value)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, key, &k), 0);
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), 0);
    RegCloseKey(k);
}
} // namespace

// Goes through the sources from first to last choice: the adapter query, then the registry, then a
// fixed 64 MB. The steps build on each other, since the registry starts empty and is filled only
// after the fallback has been seen.
TEST(VideoMemory, SourcesInOrder)
{
    ConfigFolder config;
    // The device's query reaches the registry through the shell's services, as in the player.
    InstallGfxPlatformServices();
    const char* source = nullptr;
    SetAdapterMemoryQuery(Adapter256);
    EXPECT_EQ(GetVideoMemoryMB(nullptr, &source), 1280);
    EXPECT_STREQ(source, "DXGI");

    SetAdapterMemoryQuery(NoAdapter);
    uint64_t v, s, sh;
    EXPECT_NE(QueryDxgiAdapterMemory(nullptr, &v, &s, &sh), 0);
    // NoAdapter wrote 99 here, so the wrapper has to clear the outputs when the query fails.
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(GetVideoMemoryMB(nullptr, &source), 64);
    EXPECT_STREQ(source, "fallback");

    // Device 0 drives "vga" and is skipped; device 1 answers.
    SetMachineString(u"HARDWARE\\DEVICEMAP\\VIDEO", u"\\Device\\Video0", u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{A}\\0000");
    SetMachineString(u"HARDWARE\\DEVICEMAP\\VIDEO", u"\\Device\\Video1", u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{B}\\0000");
    // The two devices get different sizes, so the result shows which one answered: 512 would mean
    // that the "vga" entry was not skipped.
    SetMachineDword(u"SYSTEM\\CurrentControlSet\\Control\\Video\\{A}\\0000", u"HardwareInformation.MemorySize", 512u << 20);
    SetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\Video\\{A}\\0000", u"InstalledDisplayDrivers", u"vga");
    SetMachineDword(u"SYSTEM\\CurrentControlSet\\Control\\Video\\{B}\\0000", u"HardwareInformation.MemorySize", 768u << 20);
    SetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\Video\\{B}\\0000", u"InstalledDisplayDrivers", u"nvd3dum");
    EXPECT_EQ(GetRegistryVideoMemoryMB(), 768);
    // NoAdapter is still installed, so the registry is reached only after the adapter query has
    // failed.
    EXPECT_EQ(GetVideoMemoryMB(nullptr, &source), 768);
    EXPECT_STREQ(source, "registry");

    // The primary driver's file version comes from its version resource.
    SetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\Video\\{A}\\0000", u"InstalledDisplayDrivers", Wide(kFixtures + "versioned"));
    QorvaStr key, name;
    uint64_t version = 0;
    ASSERT_TRUE(GetDisplayDriverInfo(&key, &name, &version));
    EXPECT_EQ(key, "SYSTEM\\CurrentControlSet\\Control\\Video\\{A}\\0000");
    EXPECT_EQ(name, (kFixtures + "versioned").c_str());
    // Version 10.18.13.5362 is packed with 10.18 in the low 32 bits and 13.5362 in the high ones,
    // so comparing two such values as plain numbers does not order the versions.
    EXPECT_EQ(version, (uint64_t(10) << 16 | 18) | (uint64_t(13u << 16 | 5362u) << 32));
    // With no such driver file there is no version to read and the whole query fails; the key and
    // name outputs may be null.
    SetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\Video\\{A}\\0000", u"InstalledDisplayDrivers", u"missing-driver");
    EXPECT_FALSE(GetDisplayDriverInfo(nullptr, nullptr, &version));

    // Removes the keys and the test's query so that later tests meet neither.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM");
    SetAdapterMemoryQuery(nullptr);
}

TEST(VersionInfo, FixtureNumbersAndStrings)
{
    VersionInfo info(Wide(kFixtures + "versioned.dll").c_str());
    ASSERT_TRUE(info.IsValid());
    uint16_t file[4], product[4];
    info.GetFileVersion(file);
    info.GetProductVersion(product);
    EXPECT_EQ(std::vector<uint16_t>(file, file + 4), (std::vector<uint16_t>{10, 18, 13, 5362}));
    EXPECT_EQ(std::vector<uint16_t>(product, product + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(info.GetFileOS(), 0x40004u);
    EXPECT_EQ(info.GetFileType(), 2u);
    char buffer[VersionInfo::kFieldSize];
    ASSERT_TRUE(info.GetCompanyName(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "Qorva Test Company");
    ASSERT_TRUE(info.GetProductName(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "Qorva Fixture \xC3\xA9t\xC3\xA9");
    char small[8];
    // Filled with x so that a missing terminator would show: the description is cut to seven
    // characters plus the zero.
    std::memset(small, 'x', sizeof(small));
    ASSERT_TRUE(info.GetFileDescription(small, sizeof(small)));
    EXPECT_STREQ(small, "Version");
    info.ReleaseBlock();
    // This name was asked for before the release and is still answered afterwards, while
    // GetStringValue needs the block itself and fails.
    ASSERT_TRUE(info.GetCompanyName(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "Qorva Test Company");
    EXPECT_FALSE(info.GetStringValue("CompanyName", buffer)); // the block is gone
    EXPECT_FALSE(info.GetCompanyName(nullptr, 8));
}

TEST(VersionInfo, WithoutTranslationOrResource)
{
    VersionInfo bare(Wide(kFixtures + "notranslation.dll").c_str());
    ASSERT_TRUE(bare.IsValid());
    uint16_t file[4];
    bare.GetFileVersion(file);
    EXPECT_EQ(std::vector<uint16_t>(file, file + 4), (std::vector<uint16_t>{2, 5, 0, 1}));
    char buffer[32];
    // A resource without a translation entry still counts as valid: the call succeeds with an
    // empty text, unlike the files below, where it returns false.
    ASSERT_TRUE(bare.GetCompanyName(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");

    // Three ways to have no resource: a file that holds none, a file that does not exist, and a
    // null name.
    for (std::string path : {kFixtures + "versioned.rc", kFixtures + "missing.dll", std::string()})
    {
        // The widened path is a temporary that is gone once the constructor returns, so the object
        // cannot rely on the pointer later.
        VersionInfo none(path.empty() ? nullptr : Wide(path).c_str());
        EXPECT_FALSE(none.IsValid());
        none.GetFileVersion(file);
        EXPECT_EQ(file[0] + file[1] + file[2] + file[3], 0);
        EXPECT_FALSE(none.GetProductName(buffer, sizeof(buffer)));
    }
}
