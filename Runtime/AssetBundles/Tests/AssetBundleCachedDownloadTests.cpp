// The legacy cached download over the bundle loads (the services the player installs): a file
// "downloaded" by a small transfer kind of the test, the cache load first, a download when the
// cache has nothing, the store into the cache, a second download object served by the cache, the
// final results and cancelling. Archives of the independent Python packer.
#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleServices.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "Foundation/Jobs/BackgroundJobQueue.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/WWWCached.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cached_downloads
{
std::vector<std::string>* gLines = nullptr;
void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLines != nullptr)
        gLines->push_back(message.c_str());
}

int gTransfers = 0;

// A transfer kind that reads a "file://" URL at once: done, with the file's bytes or a 404-like error.
class FileTransfer : public WWW
{
public:
    FileTransfer(const char* url, const Hash128& version, uint32_t crc) : WWW(false, version, crc), m_URL(url)
    {
        ++gTransfers;
        std::ifstream in(std::string(url).substr(7), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        m_Data = all.str();
        if (!in)
            SetError("404 Not Found");
    }
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>(m_Data.data()); }
    const uint8_t* GetPartialData() override { return GetData(); }
    size_t GetSize() override { return m_Data.size(); }
    size_t GetPartialSize() override { return m_Data.size(); }
    double GetETA() override { return 0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    bool Cancel() override { return false; }
    float GetProgress() override { return 1; }
    float GetUploadProgress() override { return 1; }
    QorvaStr GetUrl() override { return m_URL; }
    bool HasDownloadedOrMayBlock() override { return true; }
    void BlockUntilDone() override {}
    bool IsDownloadDone() override { return true; }

private:
    QorvaStr m_URL;
    std::string m_Data;
};

WWW* MakeFileTransfer(const char* url, const void*, int, const WWW::HeaderMap&, bool, const Hash128& version, uint32_t crc)
{
    return QORVA_NEW(FileTransfer, kMemWebRequest)(url, version, crc);
}
}  // namespace cached_downloads
using namespace cached_downloads;

class CachedBundleDownloads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = fs::path(testing::TempDir()) / ("qorva_bundle_cached_" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        CreatePersistentManager();
        GetCachingManager().SetUp();
        GetBackgroundJobQueue().Init(2);
        InstallAssetBundleServices();
        WWW::SetCreator(MakeFileTransfer);
        gTransfers = 0;
        gLines = &m_Lines;
        SetLogMessageListener(Capture);
    }
    void TearDown() override
    {
        SetLogMessageListener(nullptr);
        gLines = nullptr;
        WWW::SetCreator(nullptr);
        UninstallAssetBundleServices();
        ResetSceneLoadEngineFunctions();
        SetSceneManagerServices(nullptr);
        ReleasePreloadManager();
        GetBackgroundJobQueue().Shutdown();
        DestroyPersistentManager();
        DestroyArchiveRedirect();
        GetFileSystem().Unmount(GetFileSystem().GetMemoryFileSystem());
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_Root);
    }

    // A scene bundle packed by the Python packer; answers the zlib CRC of its data.
    uint32_t Pack(const std::string& name, const char* mode, bool withBundleObject = true)
    {
        AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
        bundle->m_AssetBundleName.Assign("cached_level", kMemString);
        bundle->m_Container.emplace("assets/cachedlevel.qorvascene", AssetInfo());
        bundle->m_IsStreamedSceneAssetBundle = true;
        bundle->m_RuntimeCompatibility = withBundleObject ? 1 : 0;
        bundle->RebuildLookups();
        const fs::path file = m_Root / "cab.assets";
        SerializedFileWriter writer((SerializedFileWriteOptions()));
        writer.AddObject(1, kClassIDAssetBundle, *bundle);
        EXPECT_TRUE(writer.WriteFile(file.c_str()));
        DestroySingleObject(bundle);
        const fs::path crc = m_Root / "crc.txt";
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_BUNDLE_PACKER + " " + (m_Root / name).string() + " " + mode +
                                    " 0 CAB-cached=" + file.string() + ":4 > " + crc.string();
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        uint32_t value = 0;
        std::ifstream(crc) >> value;
        return value;
    }
    std::string URL(const std::string& name) const { return "file://" + (m_Root / name).string(); }

    // The download's bundle once done, as scripts read it.
    Object* Load(WWWCached& www)
    {
        www.BlockUntilDone();
        return www.GetAssetBundleObject();
    }

    fs::path m_Root;
    std::vector<std::string> m_Lines;
};

TEST_F(CachedBundleDownloads, TheFirstDownloadIsStoredAndTheSecondComesFromTheCache)
{
    const uint32_t crc = Pack("level.bundle", "lzma-streamed");
    WWWCached* first = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 1), crc);
    Object* bundle = Load(*first);
    ASSERT_NE(bundle, nullptr) << first->GetError();
    EXPECT_EQ(gTransfers, 1);
    EXPECT_EQ(first->GetError(), "");
    EXPECT_FLOAT_EQ(first->GetProgress(), 1.0f);
    AssetBundle* loaded = dynamic_cast<AssetBundle*>(bundle);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsDataFolderCached()) << "stored in the cache";
    const QorvaStr entry = loaded->GetDataFolder();
    EXPECT_TRUE(IsFileCreated(AppendPathName(entry, "__info").c_str()));
    UnloadAssetBundleFiles(loaded, true);
    first->Release();

    // The same URL and version: no transfer.
    WWWCached* second = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 1), crc);
    bundle = Load(*second);
    ASSERT_NE(bundle, nullptr) << second->GetError();
    EXPECT_EQ(gTransfers, 1);
    EXPECT_EQ(dynamic_cast<AssetBundle*>(bundle)->GetDataFolder(), entry);
    // A second object of the same files while the first is loaded: 7, final, no transfer.
    WWWCached* third = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 1), crc);
    EXPECT_EQ(Load(*third), nullptr);
    EXPECT_EQ(gTransfers, 1) << "result 7 does not download";
    EXPECT_NE(third->GetError().find("another AssetBundle with the same files is already loaded"), QorvaStr::npos) << third->GetError();
    third->Release();
    UnloadAssetBundleFiles(dynamic_cast<AssetBundle*>(bundle), true);
    second->Release();
    size_t refusals = 0;
    for (const std::string& line : m_Lines)
        refusals += line.find("same files is already loaded") != std::string::npos;
    EXPECT_EQ(refusals, 1u) << "7 logged once at integration";
}

TEST_F(CachedBundleDownloads, WrongCRCsMissingFilesIncompatibleBundlesAndCancelling)
{
    const uint32_t crc = Pack("level.bundle", "lz4");
    // A wrong CRC: the cache has nothing, the download's store fails with 2, final.
    WWWCached* wrong = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 2), crc ^ 1u);
    EXPECT_EQ(Load(*wrong), nullptr);
    EXPECT_EQ(gTransfers, 1);
    EXPECT_NE(wrong->GetError().find("CRC Mismatch. Provided"), QorvaStr::npos) << wrong->GetError();
    size_t mismatches = 0;
    for (const std::string& line : m_Lines)
        mismatches += line.find("CRC Mismatch. Provided") != std::string::npos;
    EXPECT_EQ(mismatches, 1u);
    wrong->Release();

    // A missing file: the transfer's error.
    WWWCached* missing = QORVA_NEW(WWWCached, kMemWebRequest)(URL("none.bundle").c_str(), Hash128(0, 3), 0);
    EXPECT_EQ(Load(*missing), nullptr);
    EXPECT_EQ(missing->GetError(), "404 Not Found");
    missing->Release();

    // A bundle that fails the run-time check: 6 after the download, final.
    Pack("old.bundle", "stored", false);
    WWWCached* old = QORVA_NEW(WWWCached, kMemWebRequest)(URL("old.bundle").c_str(), Hash128(0, 4), 0);
    EXPECT_EQ(Load(*old), nullptr);
    EXPECT_NE(old->GetError().find("not compatible with this newer version"), QorvaStr::npos) << old->GetError();
    old->Release();

    // Cancelled before the bundle is handed out: the bundle made meanwhile is unloaded again.
    WWWCached* cancelled = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 5), crc);
    cancelled->BlockUntilDone();
    cancelled->Cancel();
    EXPECT_TRUE(cancelled->IsDone());
    EXPECT_EQ(cancelled->GetAssetBundleObject(), nullptr);
    cancelled->Release();
    WWWCached* again = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 5), crc);
    Object* bundle = Load(*again);
    ASSERT_NE(bundle, nullptr) << "the cancelled bundle's files were released: " << again->GetError();
    UnloadAssetBundleFiles(dynamic_cast<AssetBundle*>(bundle), true);
    again->Release();
}

TEST_F(CachedBundleDownloads, APlainDownloadsBundleIsLoadedFromItsBytesOnce)
{
    const uint32_t crc = Pack("level.bundle", "lzma-streamed");
    WWW::HeaderMap headers;
    WWW* www = WWW::Create(URL("level.bundle").c_str(), nullptr, -1, headers, false, false, Hash128(), crc);
    Object* bundle = www->GetAssetBundleObject();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(www->GetAssetBundleObject(), bundle) << "made once";
    AssetBundle* loaded = dynamic_cast<AssetBundle*>(bundle);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDataFolder().substr(0, 15), "mem:/CAB-cached") << "converted into memory, not cached";
    EXPECT_FALSE(loaded->IsDataFolderCached());
    UnloadAssetBundleFiles(loaded, true);
    www->Release();

    // A wrong CRC: no bundle, the mismatch logged once; a failed transfer: no bundle, nothing loaded.
    m_Lines.clear();
    WWW* wrong = WWW::Create(URL("level.bundle").c_str(), nullptr, -1, headers, false, false, Hash128(), crc + 1);
    EXPECT_EQ(wrong->GetAssetBundleObject(), nullptr);
    size_t mismatches = 0;
    for (const std::string& line : m_Lines)
        mismatches += line.find("CRC Mismatch. Provided") != std::string::npos;
    EXPECT_EQ(mismatches, 1u);
    wrong->Release();
    WWW* missing = WWW::Create(URL("none.bundle").c_str(), nullptr, -1, headers, false, false, Hash128(), 0);
    EXPECT_EQ(missing->GetAssetBundleObject(), nullptr);
    missing->Release();
}
