// Cached legacy downloads over the libcurl transfer kind: "file://" and http URLs of real bundles
// made by the engine's archive writer, the bundle loads installed as the player installs them,
// the on-disk cache in a scratch folder.
#include "AssetBundles/Tests/AssetBundleTestBundles.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/Downloads/WWWCached.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Web/Tests/WWWTestSupport.h"
#include "Web/Tests/WebTestSupport.h"

#include "Foundation/Hashes/CRC32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class CachedDownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpWWWObjectSystem(); }
    void SetUp() override
    {
        m_Root = fs::path(testing::TempDir()) / ("qorva_wwwcached_" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        const char* old = getenv("XDG_DATA_HOME");
        m_HadHome = old != nullptr;
        m_OldHome = old ? old : "";
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        GetCachingManager().SetUp();
        GetCachingManager().GetCurrentCache().WaitUntilReady();
        m_BundlePath = m_Root / "server" / "level 1.bundle";
        fs::create_directories(m_BundlePath.parent_path());
        ASSERT_TRUE(assetbundletests::WriteTestAssetBundle(m_BundlePath.string(), "level1", kCompressionNone, 300000, &m_CRC));
        m_URL = "file://" + (m_Root / "server").string() + "/level%201.bundle";
        m_Loads = std::make_unique<assetbundletests::ScopedBundleLoads>();
    }
    void TearDown() override
    {
        ReleaseAllDownloadStreams();
        m_Loads.reset();
        if (m_HadHome)
            setenv("XDG_DATA_HOME", m_OldHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_Root);
    }

    // Downloads or loads the bundle through a cached download; the console text in `console`.
    AssetBundle* LoadCached(const Hash128& version, uint32_t crc, std::string& console, WWWCached** out = nullptr)
    {
        OutputCapture capture;
        WWWCached* www = QORVA_NEW(WWWCached, kMemFile)(QorvaStr(m_URL.c_str()), version, crc);
        AssetBundle* bundle = dynamic_cast<AssetBundle*>(www->GetAssetBundle());
        console = capture.Stop();
        if (out != nullptr)
            *out = www;
        else
            www->Release();
        return bundle;
    }

    fs::path m_Root;
    fs::path m_BundlePath;
    std::string m_URL;
    uint32_t m_CRC = 0;
    std::string m_OldHome;
    bool m_HadHome = false;
    std::unique_ptr<assetbundletests::ScopedBundleLoads> m_Loads;
};

const Hash128 kVersion(0x0102030405060708ull, 0x1112131415161718ull);
} // namespace

TEST_F(CachedDownloadTest, AMissDownloadsOnceThenLoadsTheCachedCopy)
{
    ASSERT_FALSE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
    std::string console;
    WWWCached* www = nullptr;
    AssetBundle* bundle = LoadCached(kVersion, m_CRC, console, &www);
    ASSERT_NE(bundle, nullptr) << www->GetError().c_str();
    EXPECT_EQ(www->GetDownloadsStarted(), 1);
    const size_t started = console.find("starting www download: " + m_URL + "\n");
    const size_t loading = console.find("loading from cache: " + m_URL + "\n");
    EXPECT_NE(started, std::string::npos) << console;
    EXPECT_NE(loading, std::string::npos) << console;
    EXPECT_LT(started, loading);
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_TRUE(www->GetError().empty());
    EXPECT_EQ(www->GetType(), WWW::kCachedDownload);

    // The bundle was read from its cache entry, which holds the downloaded (stored) bytes unchanged.
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "level1");
    ASSERT_TRUE(bundle->IsDataFolderCached());
    EXPECT_EQ(ReadFileBytes(AppendPathName(bundle->GetDataFolder(), "__data").c_str()), ReadFileBytes(m_BundlePath));
    EXPECT_TRUE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachedDownloadTest, AHitLoadsWithoutAnyDownload)
{
    std::string console;
    AssetBundle* first = LoadCached(kVersion, 0, console);
    ASSERT_NE(first, nullptr);
    const QorvaStr entry = first->GetDataFolder();
    UnloadAssetBundleFiles(first, true);
    fs::remove(m_BundlePath);  // a download would now fail

    WWWCached* www = nullptr;
    AssetBundle* bundle = LoadCached(kVersion, 0, console, &www);
    ASSERT_NE(bundle, nullptr) << www->GetError().c_str();
    EXPECT_EQ(www->GetDownloadsStarted(), 0);
    EXPECT_EQ(console.find("starting www download"), std::string::npos) << console;
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(bundle->GetDataFolder(), entry);
    UnloadAssetBundleFiles(bundle, true);
    www->Release();

    // Another version of the same URL is a miss: it downloads, and the source is gone.
    const Hash128 other(5, 6);
    bundle = LoadCached(other, 0, console, &www);
    EXPECT_EQ(bundle, nullptr);
    EXPECT_EQ(www->GetDownloadsStarted(), 1);
    EXPECT_NE(std::string(www->GetError().c_str()).find("Couldn't open file"), std::string::npos) << www->GetError().c_str();
    www->Release();
}

TEST_F(CachedDownloadTest, OverHttpTheBundleIsStoredAndTheSecondLoadSendsNoRequest)
{
    RecordingServer server;
    ASSERT_TRUE(server.IsRunning());
    server.Release("whole");
    std::string path = m_BundlePath.string();
    for (size_t at = path.find(' '); at != std::string::npos; at = path.find(' '))
        path.replace(at, 1, "%20");
    const std::string url = server.Url("/holdfile?path=" + path + "&first=100000000&key=whole");
    for (int round = 0; round < 2; ++round)
    {
        WWWCached* www = QORVA_NEW(WWWCached, kMemFile)(QorvaStr(url.c_str()), kVersion, m_CRC);
        AssetBundle* bundle = dynamic_cast<AssetBundle*>(www->GetAssetBundle());
        ASSERT_NE(bundle, nullptr) << www->GetError().c_str();
        EXPECT_EQ(www->GetDownloadsStarted(), round == 0 ? 1 : 0);
        EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "level1");
        EXPECT_TRUE(IsVersionCached(QorvaStr(url.c_str()), kVersion));
        UnloadAssetBundleFiles(bundle, true);
        www->Release();
        EXPECT_EQ(server.Records().size(), 1u) << round;
    }
}

TEST_F(CachedDownloadTest, ProgressIsCompleteAsSoonAsTheCacheLoadSucceeded)
{
    std::string console;
    AssetBundle* first = LoadCached(kVersion, 0, console);
    ASSERT_NE(first, nullptr);
    UnloadAssetBundleFiles(first, true);

    WWWCached* www = QORVA_NEW(WWWCached, kMemFile)(QorvaStr(m_URL.c_str()), kVersion, 0);
    for (int i = 0; i < 2000 && !www->IsDone(); ++i)
    {
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.001);
    }
    ASSERT_TRUE(www->IsDone());
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(www->GetUploadProgress(), 0.0f);
    const int loadedID = www->PeekBundleInstanceID();
    ASSERT_NE(InstanceIDToAssetBundle(loadedID), nullptr);
    // Cancelling before the bundle was taken unloads it.
    www->Cancel();
    EXPECT_EQ(Object::IDToPointer(loadedID), nullptr);
    EXPECT_TRUE(www->IsDone());
    www->Release();
}

TEST_F(CachedDownloadTest, RawDataIsRefused)
{
    WWWCached* www = QORVA_NEW(WWWCached, kMemFile)(QorvaStr(m_URL.c_str()), kVersion, 0);
    LogCapture log;
    EXPECT_EQ(www->GetData(), nullptr);
    EXPECT_EQ(www->GetSize(), 0u);
    EXPECT_EQ(www->GetPartialData(), nullptr);
    EXPECT_EQ(www->GetPartialSize(), 0u);
    EXPECT_EQ(log.Count("WWWCached data can only be accessed using the assetBundle property!"), 4);
    AssetBundle* bundle = dynamic_cast<AssetBundle*>(www->GetAssetBundle());
    ASSERT_NE(bundle, nullptr);
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachedDownloadTest, ACachedCopyWithTheWrongCRCIsDroppedAndTheDownloadFailsTheSameCheck)
{
    std::string console;
    AssetBundle* first = LoadCached(kVersion, 0, console);
    ASSERT_NE(first, nullptr);
    UnloadAssetBundleFiles(first, true);

    WWWCached* www = nullptr;
    LogCapture log;
    AssetBundle* bundle = LoadCached(kVersion, m_CRC ^ 1u, console, &www);
    EXPECT_EQ(bundle, nullptr);
    // Result 2 is not final for the cached copy (deleted), the downloaded copy fails it again.
    EXPECT_EQ(www->GetDownloadsStarted(), 1);
    EXPECT_NE(std::string(www->GetError().c_str()).find("CRC Mismatch. Provided"), std::string::npos) << www->GetError().c_str();
    EXPECT_EQ(log.Count("CRC Mismatch. Provided"), 2) << "the cache load's and the download's, each once";
    EXPECT_FALSE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
    EXPECT_FALSE(www->HasDownloadedOrMayBlock());
    EXPECT_EQ(log.Count("You are trying to load data from a www stream which had the following error when downloading.\nCRC Mismatch"), 1);
    www->Release();

    // The right CRC loads it (downloaded again).
    bundle = LoadCached(kVersion, m_CRC, console, &www);
    ASSERT_NE(bundle, nullptr) << www->GetError().c_str();
    EXPECT_EQ(www->GetDownloadsStarted(), 1);
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachedDownloadTest, ADownloadThatIsNoBundleFailsWithoutFillingTheCache)
{
    // Starts like a bundle, but its blocks end before the header's size.
    std::string bytes = ReadFileBytes(m_BundlePath);
    bytes.resize(bytes.size() / 2);
    WriteFile(m_BundlePath, bytes);
    std::string console;
    WWWCached* www = nullptr;
    LogCapture log;
    AssetBundle* bundle = LoadCached(kVersion, 0, console, &www);
    EXPECT_EQ(bundle, nullptr);
    EXPECT_EQ(www->GetDownloadsStarted(), 1) << "a failure after a download is final";
    EXPECT_NE(std::string(www->GetError().c_str()).find("Failed to decompress data for the AssetBundle"), std::string::npos)
        << www->GetError().c_str();
    EXPECT_EQ(log.Count("Failed to decompress data for the AssetBundle"), 1);
    EXPECT_FALSE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
    EXPECT_EQ(console.find("loading from cache"), std::string::npos);
    www->Release();
}
