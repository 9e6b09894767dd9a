/*
 * Checks path building, folder creation and deletion on the real file system, in a scratch folder
 * that the fixture makes before a test and removes after it. The fixture points two environment
 * variables into that folder and registers a callback that supplies the company and product names.
 * Tests then create chosen folders and look at which naming scheme the functions pick. Environment
 * variables, providers and the working folder belong to the whole process, so whatever a test
 * changes must be put back before the next one runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Folders/SystemFolders.h"
#include "LogEntryRecorder.h"

namespace
{
std::string gCompany;
std::string gProduct;

// Reads the globals on each call, so a test can assign new names halfway through without
// registering the provider again.
void TestNames(QorvaStr& company, QorvaStr& product)
{
    company = gCompany.c_str();
    product = gProduct.c_str();
}

QorvaStr TestDataFolder()
{
    return QorvaStr("/games/Demo_Data");
}

// A missing path and a path of another type both give false, so a false result alone does not
// prove that nothing is there.
bool IsDir(const std::string& p)
{
    struct stat s;
    return stat(p.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool IsFile(const std::string& p)
{
    struct stat s;
    return stat(p.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

void Touch(const std::string& p)
{
    // The temporary stream is closed at the end of the statement, so the one-byte file is on disk
    // when this returns.
    std::ofstream(p).put('x');
}

// A scratch folder, the user's folders pointed into it, and the names set.
class FolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qorva-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        // Both values have to be saved before the setenv calls below overwrite them.
        SaveEnv("XDG_DATA_HOME", m_SavedData);
        SaveEnv("TMPDIR", m_SavedTmp);
        setenv("XDG_DATA_HOME", (m_Root + "/share").c_str(), 1);
        setenv("TMPDIR", (m_Root + "/tmp").c_str(), 1);
        std::filesystem::create_directories(m_Root + "/share");
        std::filesystem::create_directories(m_Root + "/tmp");
        // The comma, the space after it and the final dots are the characters on which the naming
        // schemes differ.
        gCompany = "My Company, Inc.";
        gProduct = "Game.";
        SetCompanyProductNameProvider(&TestNames);
    }

    void TearDown() override
    {
        SetCompanyProductNameProvider(nullptr);
        RestoreEnv("XDG_DATA_HOME", m_SavedData);
        RestoreEnv("TMPDIR", m_SavedTmp);
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }

    // The flag tells an unset variable from one set to an empty text; RestoreEnv needs it to
    // choose between setenv and unsetenv.
    static void SaveEnv(const char* name, std::pair<bool, std::string>& saved)
    {
        const char* value = getenv(name);
        saved = {value != nullptr, value ? value : ""};
    }
    static void RestoreEnv(const char* name, const std::pair<bool, std::string>& saved)
    {
        if (saved.first)
            setenv(name, saved.second.c_str(), 1);
        else
            unsetenv(name);
    }

    std::string m_Root;
    std::pair<bool, std::string> m_SavedData, m_SavedTmp;
};
} // namespace

TEST_F(FolderTest, NamingSchemes)
{
    struct Case
    {
        int scheme;
        const char* folder;
        const char* name;
    } const cases[] = {
        {0, "My Company,_Inc./Game.", "My Company,_Inc._Game."},
        {1, "My Company_ Inc_/Game_", "My Company_ Inc__Game_"},
        {2, "My Company, Inc_/Game.", "My Company, Inc__Game."},
        {3, "My Company, Inc_/Game_", "My Company, Inc__Game_"},
    };
    // In scheme 0 the comma fails, so the space after it becomes '_', while the final dot has no
    // next byte and stays. Scheme 1 replaces the comma and both dots themselves. Schemes 2 and 3
    // keep the comma and differ only in the product's final dot. The folder form joins the two
    // names with '/', the bare name with '_'.
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetCompanyProductFolder(c.scheme), c.folder) << c.scheme;
        EXPECT_EQ(GetCompanyProductName(c.scheme), c.name) << c.scheme;
    }

    // Multi-byte characters: one '_' per byte; the shifted scheme replaces the byte after each
    // failing byte and leaves a failing last byte alone.
    gCompany = "Caf\xC3\xA9";
    gProduct = "a/b*c?d";
    EXPECT_EQ(GetCompanyProductName(1), "Caf___a_b_c_d");
    // Byte C3 fails and A9 after it is replaced. In the product, '/', '*' and '?' stay and b, c
    // and d become '_'.
    EXPECT_EQ(GetCompanyProductFolder(0), "Caf\xC3_/a/_*_?_");
    EXPECT_EQ(GetCompanyProductFolder(3), "Caf\xC3\xA9/a_b_c_d");
}

TEST_F(FolderTest, DataAndStreamingAssetsPaths)
{
    SetDataFolderPathProvider(&TestDataFolder);
    EXPECT_EQ(GetDataPath(), "/games/Demo_Data");
    EXPECT_EQ(GetStreamingAssetsPath(), "/games/Demo_Data/StreamingAssets");
    // TearDown resets only the name provider, so this one must be cleared here.
    SetDataFolderPathProvider(nullptr);
}

TEST_F(FolderTest, PersistentDataPathPrefersAnExistingSchemeAndCreatesOnlyScheme3)
{
    const std::string base = m_Root + "/share/";
    const std::string scheme1 = base + "My Company_ Inc_/Game_";
    const std::string scheme3 = base + "My Company, Inc_/Game_";

    // With only the scheme 1 folder present, the lookup must return it and must not create the
    // scheme 3 folder beside it.
    std::filesystem::create_directories(scheme1);
    EXPECT_EQ(std::string(GetPersistentDataPath().c_str()), scheme1);
    EXPECT_FALSE(IsDir(scheme3));

    // Removing the company folder leaves no scheme with an existing folder, which forces the
    // fallback that creates scheme 3.
    std::filesystem::remove_all(base + "My Company_ Inc_");
    EXPECT_EQ(std::string(GetPersistentDataPath().c_str()), scheme3);
    EXPECT_TRUE(IsDir(scheme3));
    EXPECT_EQ(std::string(GetPersistentDataPath().c_str()), scheme3); // found now, nothing new

    // A file in the way: no folder can be had.
    std::filesystem::remove_all(base + "My Company, Inc_");
    std::filesystem::create_directories(base + "My Company, Inc_");
    // A regular file at the product folder's path neither counts as an existing folder nor lets
    // one be created, so the result is empty.
    Touch(scheme3);
    EXPECT_EQ(GetPersistentDataPath(), "");

    // The temporary cache folder follows the same rules under the temporary folder.
    EXPECT_EQ(std::string(GetTemporaryCachePath().c_str()), m_Root + "/tmp/My Company, Inc_/Game_");
}

TEST_F(FolderTest, AppendCompanyAndProductFolderCreatesNothing)
{
    QorvaStr out;
    // False means that no scheme's folder exists, yet the output still receives the scheme 3 path
    // for a caller that wants to create it.
    EXPECT_FALSE(AppendCompanyAndProductFolder(QorvaStr((m_Root + "/share").c_str()), out));
    EXPECT_EQ(std::string(out.c_str()), m_Root + "/share/My Company, Inc_/Game_");
    EXPECT_FALSE(IsDir(m_Root + "/share/My Company, Inc_"));

    std::filesystem::create_directories(m_Root + "/share/My Company,_Inc./Game.");
    std::filesystem::create_directories(m_Root + "/share/My Company, Inc_/Game.");
    EXPECT_TRUE(AppendCompanyAndProductFolder(QorvaStr((m_Root + "/share").c_str()), out));
    EXPECT_EQ(std::string(out.c_str()), m_Root + "/share/My Company,_Inc./Game."); // scheme 0 comes first
}

TEST_F(FolderTest, UserFoldersFromTheEnvironment)
{
    EXPECT_EQ(std::string(GetLocalAppDataLowPath().c_str()), m_Root + "/share");
    // The temporary path ends in a slash even though the variable has none; the data path above is
    // returned without one.
    EXPECT_EQ(std::string(GetTempPathUTF8().c_str()), m_Root + "/tmp/");
    // A relative value is passed over in favour of the home folder. The expected path is built
    // from HOME, so it is checked only if HOME is absolute.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
    {
        EXPECT_EQ(std::string(GetLocalAppDataLowPath().c_str()), std::filesystem::path(home).string() + "/.local/share");
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempPathUTF8(), "/tmp/");

    const std::string exe = GetApplicationPath().c_str();
    // Holds only while the test executable is called foundation_tests.
    EXPECT_EQ(std::filesystem::path(exe).filename(), "foundation_tests");
    EXPECT_EQ(std::string(GetApplicationFolder().c_str()), std::filesystem::path(exe).parent_path().string());
}

TEST_F(FolderTest, CacheFolderNameLooksForBareNames)
{
    // The lookup is relative to the working folder. The old one is restored at the end, because
    // TearDown deletes the scratch folder.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_Root);
    EXPECT_EQ(GetCacheFolderName(), "My Company, Inc__Game_");
    std::filesystem::create_directories(m_Root + "/My Company, Inc__Game.");   // scheme 2: not tried
    EXPECT_EQ(GetCacheFolderName(), "My Company, Inc__Game_");
    std::filesystem::create_directories(m_Root + "/My Company_ Inc__Game_");  // scheme 1
    EXPECT_EQ(GetCacheFolderName(), "My Company_ Inc__Game_");
    std::filesystem::current_path(cwd);
}

TEST_F(FolderTest, CreateDirectoryRecursive)
{
    const std::string a = m_Root + "/a";
    std::filesystem::create_directories(a);
    EXPECT_TRUE(CreateDirectoryRecursive(QorvaStr((a + "/b/c").c_str())));
    EXPECT_TRUE(IsDir(a + "/b/c"));
    EXPECT_TRUE(CreateDirectoryRecursive(QorvaStr((a + "/b/c").c_str()))); // already there
    // An empty path counts as success with nothing to create.
    EXPECT_TRUE(CreateDirectoryRecursive(QorvaStr()));

    Touch(a + "/file");
    // A regular file blocks the call both as a parent and as the target itself.
    EXPECT_FALSE(CreateDirectoryRecursive(QorvaStr((a + "/file/c").c_str())));
    EXPECT_FALSE(CreateDirectoryRecursive(QorvaStr((a + "/file").c_str())));

    // A bare name is really created, in the working folder.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_Root);
    EXPECT_TRUE(CreateDirectoryRecursive(QorvaStr("single")));
    EXPECT_TRUE(IsDir(m_Root + "/single"));
    std::filesystem::current_path(cwd);
}

TEST_F(FolderTest, EnsureAndDelete)
{
    const std::string dir = m_Root + "/d";
    const std::string file = m_Root + "/f";
    EXPECT_TRUE(EnsureDirectoryExists(QorvaStr(dir.c_str()), false));
    EXPECT_TRUE(IsDir(dir));
    EXPECT_FALSE(EnsureDirectoryExists(QorvaStr((dir + "/x/y").c_str()), false)); // no parents made
    EXPECT_TRUE(EnsureDirectoryExists(QorvaStr((dir + "/x/y").c_str()), true));
    EXPECT_TRUE(EnsureFileExists(QorvaStr(file.c_str())));
    EXPECT_TRUE(IsFile(file));
    EXPECT_TRUE(EnsureFileExists(QorvaStr(file.c_str())));
    // Something of the wrong type under the name is a failure: a folder here, a file in the next
    // check.
    EXPECT_FALSE(EnsureFileExists(QorvaStr(dir.c_str())));
    EXPECT_FALSE(EnsureDirectoryExists(QorvaStr(file.c_str()), true));

    // True means that something was deleted, so a missing path gives false even with the recursive
    // flag.
    EXPECT_FALSE(DeleteIfExists(QorvaStr((m_Root + "/missing").c_str()), true));
    EXPECT_FALSE(DeleteIfExists(QorvaStr(dir.c_str()), false)); // not empty
    EXPECT_TRUE(IsDir(dir));
    EXPECT_TRUE(DeleteIfExists(QorvaStr(dir.c_str()), true));
    EXPECT_FALSE(IsDir(dir));
    EXPECT_TRUE(DeleteIfExists(QorvaStr(file.c_str()), false));
    EXPECT_FALSE(IsFile(file));
}

TEST_F(FolderTest, UniqueTemporaryDirectories)
{
    const QorvaStr base((m_Root + "/tmp/").c_str());
    const QorvaStr first = CreateUniqueTemporaryDirectory(base, 100);
    const QorvaStr second = CreateUniqueTemporaryDirectory(base, 100);
    // The 32-character id is added straight to the base. The base's final slash is what puts the
    // new folder inside it; without one the id becomes a suffix, as checked below.
    ASSERT_EQ(first.size(), base.size() + 32);
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsDir(first.c_str()));
    EXPECT_TRUE(IsDir(second.c_str()));

    // A name joined with the id as its suffix.
    const QorvaStr suffixed = CreateUniqueTemporaryDirectory(QorvaStr((m_Root + "/tmp/QorvaAssetBundle").c_str()), 1);
    EXPECT_EQ(suffixed.find((m_Root + "/tmp/QorvaAssetBundle").c_str()), 0u);
    EXPECT_TRUE(IsDir(suffixed.c_str()));

    // No parent folder: every attempt fails with a warning and the result is empty.
    LogEntryRecorder log;
    // The second argument limits the attempts: 3 allowed, 3 warnings logged.
    EXPECT_EQ(CreateUniqueTemporaryDirectory(QorvaStr((m_Root + "/none/").c_str()), 3), "");
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries)
    {
        EXPECT_EQ(entry.first.find("Failed to create temporary cache directory '" + m_Root + "/none/"), 0u);
        // The 6 stands for "/none/" and the 32 for the id; both quotes are already counted in the
        // literal.
        EXPECT_EQ(entry.first.size(), strlen("Failed to create temporary cache directory ''") + m_Root.size() + 6 + 32);
        EXPECT_EQ(entry.second, kLogTypeWarning);
    }
}
