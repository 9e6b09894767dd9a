// The legacy downloads over the bundle loads (the services the player installs): a file
// "downloaded" by a small transfer kind of the test that feeds a ".bundle" file through its bundle
// writer in pieces (other files it only keeps), the cached download's cache load first, a download
// when the cache has nothing, the writer's store into the cache, a second download object served
// by the cache, the final results, cancelling, and the writer itself. Archives of the independent
// Python packer.
#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleServices.h"
#include "AssetBundles/Tests/AssetBundleTestBundles.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "Foundation/Jobs/BackgroundJobQueue.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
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
// Points at the running test's lines and is null between tests, when Capture drops what it gets.
std::vector<std::string>* gLines = nullptr;
void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLines != nullptr)
        gLines->push_back(message.c_str());
}

// Counts the transfers made, which is how the tests tell a download from a bundle served by the
// cache.
int gTransfers = 0;

// A transfer kind that reads a "file://" URL at once: done, with the file's bytes or a 404-like error.
class FileTransfer : public WWW
{
public:
    // The whole transfer happens in this constructor, so a new object is already finished or
    // failed.
    FileTransfer(const char* url, bool cache, const Hash128& version, uint32_t crc) : WWW(cache, version, crc), m_URL(url)
    {
        ++gTransfers;
        std::ifstream in(std::string(url).substr(7), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        m_Data = all.str();
        // A file that could not be opened leaves the input stream failed; that is the missing-file
        // case.
        if (!in)
            SetError("404 Not Found");
        else if (QorvaStr(url).ends_with(".bundle"))
        {
            // Streamed into its writer in pieces, as the transfer thread would.
            AssetBundleDownloadStream* writer = QORVA_NEW(AssetBundleDownloadStream, kMemFile)(m_URL, version, crc, cache);
            writer->Retain();  // the download's
            // A file of 10000 bytes goes in as 4096, 4096 and 1808.
            for (size_t at = 0; at < m_Data.size(); at += 4096)
                writer->Feed(m_Data.data() + at, std::min<size_t>(4096, m_Data.size() - at), false);
            // The empty last chunk ends the stream and gives up the creator's reference, which
            // leaves the one retained above.
            writer->Feed(nullptr, 0, true);
            SetStreamLoader(writer);
        }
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
    // The constructor did all the work, so the object reports itself finished and BlockUntilDone
    // has nothing to wait for.
    bool HasDownloadedOrMayBlock() override { return true; }
    void BlockUntilDone() override {}
    bool IsDownloadDone() override { return true; }

private:
    QorvaStr m_URL;
    std::string m_Data;
};

// Installed through WWW::SetCreator, so the signature has to fit that hook; post data and headers
// are ignored.
WWW* MakeFileTransfer(const char* url, const void*, int, const WWW::HeaderMap&, bool cache, const Hash128& version, uint32_t crc)
{
    return QORVA_NEW(FileTransfer, kMemWebRequest)(url, cache, version, crc);
}
}  // namespace cached_downloads
using namespace cached_downloads;

class CachedBundleDownloads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process ID in the name keeps test processes that run at the same time out of each
        // other's folders.
        m_Root = fs::path(testing::TempDir()) / ("qorva_bundle_cached_" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        // Set before the caching manager starts, so that a cache location taken from this variable
        // lies under the test's own folder.
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        GetCachingManager().SetUp();
        m_Loads = std::make_unique<assetbundletests::ScopedBundleLoads>();
        WWW::SetCreator(MakeFileTransfer);
        // Counted from zero in each test, because the tests compare exact numbers.
        gTransfers = 0;
        gLines = &m_Lines;
        SetLogMessageListener(Capture);
    }
    void TearDown() override
    {
        // The listener goes first, then the pointer, because m_Lines dies with the fixture while
        // gLines lives on.
        SetLogMessageListener(nullptr);
        gLines = nullptr;
        WWW::SetCreator(nullptr);
        ReleaseAllDownloadStreams();
        m_Loads.reset();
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
        // The value 0 makes a bundle that loads as an archive but is refused by the run-time
        // compatibility check.
        bundle->m_RuntimeCompatibility = withBundleObject ? 1 : 0;
        bundle->RebuildLookups();
        const fs::path file = m_Root / "cab.assets";
        SerializedFileWriter writer((SerializedFileWriteOptions()));
        writer.AddObject(1, kClassIDAssetBundle, *bundle);
        EXPECT_TRUE(writer.WriteFile(file.c_str()));
        // Only the written file is needed from here on; the object in memory would otherwise stay
        // alive beside the bundle loaded from it.
        DestroySingleObject(bundle);
        const fs::path crc = m_Root / "crc.txt";
        // The packer prints the CRC, which the shell redirects into crc.txt. "CAB-cached" names
        // the file inside the archive and later shows up in the name of the memory folder.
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
        // Waiting first matters: the bundle is asked for only once the cache load, and a transfer
        // if one was needed, have ended.
        www.BlockUntilDone();
        return www.GetAssetBundle();
    }

    fs::path m_Root;
    std::vector<std::string> m_Lines;
    std::unique_ptr<assetbundletests::ScopedBundleLoads> m_Loads;
};

TEST_F(CachedBundleDownloads, TheFirstDownloadIsStoredAndTheSecondComesFromTheCache)
{
    const uint32_t crc = Pack("level.bundle", "lzma-streamed");
    WWWCached* first = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 1), crc);
    Object* bundle = Load(*first);
    ASSERT_NE(bundle, nullptr) << first->GetError();
    // The cache was tried first and had no entry, so exactly one transfer followed.
    EXPECT_EQ(gTransfers, 1);
    EXPECT_EQ(first->GetError(), "");
    EXPECT_FLOAT_EQ(first->GetProgress(), 1.0f);
    AssetBundle* loaded = dynamic_cast<AssetBundle*>(bundle);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsDataFolderCached()) << "stored in the cache";
    // Copied now because the bundle is unloaded before the second download compares its folder
    // with this one.
    const QorvaStr entry = loaded->GetDataFolder();
    EXPECT_TRUE(IsFileCreated(AppendPathName(entry, "__info").c_str()));
    // The files must be released here, or the second download would be refused as the third one is
    // below.
    UnloadAssetBundleFiles(loaded, true);
    first->Release();

    // The same URL and version: no transfer.
    WWWCached* second = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 1), crc);
    bundle = Load(*second);
    ASSERT_NE(bundle, nullptr) << second->GetError();
    EXPECT_EQ(gTransfers, 1);
    // The same folder proves that the stored entry was opened rather than a new one written.
    EXPECT_EQ(dynamic_cast<AssetBundle*>(bundle)->GetDataFolder(), entry);
    // A second object of the same files while the first is loaded: 7, final, no transfer.
    WWWCached* third = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 1), crc);
    EXPECT_EQ(Load(*third), nullptr);
    EXPECT_EQ(gTransfers, 1) << "result 7 does not download";
    EXPECT_NE(third->GetError().find("another AssetBundle with the same files is already loaded"), QorvaStr::npos) << third->GetError();
    third->Release();
    // Kept loaded until now so that the third download met a bundle with the same files.
    UnloadAssetBundleFiles(dynamic_cast<AssetBundle*>(bundle), true);
    second->Release();
    size_t refusals = 0;
    // Each comparison adds 0 or 1, so the sum is the number of matching lines.
    for (const std::string& line : m_Lines)
        refusals += line.find("same files is already loaded") != std::string::npos;
    EXPECT_EQ(refusals, 1u) << "7 logged once at integration";
}

TEST_F(CachedBundleDownloads, WrongCRCsMissingFilesIncompatibleBundlesAndCancelling)
{
    // Each case below uses its own version number, so no entry stored by one can serve another.
    const uint32_t crc = Pack("level.bundle", "lz4");
    // A wrong CRC: the cache has nothing, the download's store fails with 2, final.
    WWWCached* wrong = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 2), crc ^ 1u);
    // The expected CRC differs from the right one in its lowest bit, so the data converts well and
    // only the check fails.
    EXPECT_EQ(Load(*wrong), nullptr);
    EXPECT_EQ(gTransfers, 1);
    EXPECT_NE(wrong->GetError().find("CRC Mismatch. Provided"), QorvaStr::npos) << wrong->GetError();
    size_t mismatches = 0;
    for (const std::string& line : m_Lines)
        mismatches += line.find("CRC Mismatch. Provided") != std::string::npos;
    // A single line shows that the general decompression failure set after the mismatch neither
    // replaces it nor logs again.
    EXPECT_EQ(mismatches, 1u);
    wrong->Release();

    // A missing file: the transfer's error.
    WWWCached* missing = QORVA_NEW(WWWCached, kMemWebRequest)(URL("none.bundle").c_str(), Hash128(0, 3), 0);
    EXPECT_EQ(Load(*missing), nullptr);
    // The transfer's own error text reaches the caller unchanged.
    EXPECT_EQ(missing->GetError(), "404 Not Found");
    missing->Release();

    // A bundle that fails the run-time check: 6 after the download, final.
    Pack("old.bundle", "stored", false);
    // An expected CRC of 0 turns the check off, so only the compatibility check can refuse this
    // bundle.
    WWWCached* old = QORVA_NEW(WWWCached, kMemWebRequest)(URL("old.bundle").c_str(), Hash128(0, 4), 0);
    EXPECT_EQ(Load(*old), nullptr);
    EXPECT_NE(old->GetError().find("not compatible with this newer version"), QorvaStr::npos) << old->GetError();
    old->Release();

    // Cancelled before the bundle is handed out: the bundle made meanwhile is unloaded again.
    WWWCached* cancelled = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 5), crc);
    // The load runs to its end first, so Cancel meets a bundle that exists but has not been handed
    // out.
    cancelled->BlockUntilDone();
    cancelled->Cancel();
    EXPECT_TRUE(cancelled->IsDone());
    EXPECT_EQ(cancelled->GetAssetBundle(), nullptr);
    cancelled->Release();
    // Uses the same version as the cancelled download: had its bundle stayed loaded, this one
    // would be refused for having the same files.
    WWWCached* again = QORVA_NEW(WWWCached, kMemWebRequest)(URL("level.bundle").c_str(), Hash128(0, 5), crc);
    Object* bundle = Load(*again);
    ASSERT_NE(bundle, nullptr) << "the cancelled bundle's files were released: " << again->GetError();
    UnloadAssetBundleFiles(dynamic_cast<AssetBundle*>(bundle), true);
    again->Release();
}

TEST_F(CachedBundleDownloads, APlainDownloadsBundleIsMadeOnceFromItsWriterOrItsBytes)
{
    const uint32_t crc = Pack("level.bundle", "lzma-streamed");
    // The same bytes under another extension, so one CRC is right for both paths.
    fs::copy_file(m_Root / "level.bundle", m_Root / "level.bytes");
    // ".bundle" goes through the transfer's writer; ".bytes" is kept and loaded at once when asked.
    for (const char* name : {"level.bundle", "level.bytes"})
    {
        WWW::HeaderMap headers;
        WWW* www = WWW::Create(URL(name).c_str(), nullptr, -1, headers, false, false, Hash128(), crc);
        // Only a name ending in ".bundle" is given a writer; the other download just keeps its
        // bytes.
        EXPECT_EQ(www->GetStreamLoader() != nullptr, std::string(name) == "level.bundle");
        Object* bundle = www->GetAssetBundle();
        ASSERT_NE(bundle, nullptr) << name << ": " << www->GetAssetBundleError();
        // A second load would be refused while the first bundle is loaded, so the same pointer
        // means the result was remembered.
        EXPECT_EQ(www->GetAssetBundle(), bundle) << "made once";
        AssetBundle* loaded = dynamic_cast<AssetBundle*>(bundle);
        ASSERT_NE(loaded, nullptr);
        // "mem:/CAB-cached" is 15 characters long; only this prefix is compared, so anything after
        // it in the folder name does not matter.
        EXPECT_EQ(loaded->GetDataFolder().substr(0, 15), "mem:/CAB-cached") << "converted into memory, not cached";
        EXPECT_FALSE(loaded->IsDataFolderCached());
        EXPECT_FALSE(www->IsCached());
        // Unloaded before the next round, which loads the same files from the other extension.
        UnloadAssetBundleFiles(loaded, true);
        www->Release();

        // A wrong CRC: no bundle, the mismatch logged once (when the bundle is asked for).
        m_Lines.clear();
        WWW* wrong = WWW::Create(URL(name).c_str(), nullptr, -1, headers, false, false, Hash128(), crc + 1);
        // Asked twice on purpose: the failure must be remembered, and the count below shows that
        // it was logged only once.
        EXPECT_EQ(wrong->GetAssetBundle(), nullptr);
        EXPECT_EQ(wrong->GetAssetBundle(), nullptr);
        EXPECT_NE(wrong->GetAssetBundleError().find("CRC Mismatch. Provided"), QorvaStr::npos) << wrong->GetAssetBundleError();
        size_t mismatches = 0;
        for (const std::string& line : m_Lines)
            mismatches += line.find("CRC Mismatch. Provided") != std::string::npos;
        EXPECT_EQ(mismatches, 1u) << name;
        wrong->Release();
    }
    WWW::HeaderMap headers;
    WWW* missing = WWW::Create(URL("none.bundle").c_str(), nullptr, -1, headers, false, false, Hash128(), 0);
    EXPECT_EQ(missing->GetAssetBundle(), nullptr);
    EXPECT_EQ(missing->GetAssetBundleError(), "404 Not Found");
    missing->Release();
    // Without the installed loads the bytes stay data and nothing makes a bundle.
    UninstallAssetBundleServices();
    // With the services removed, a correct CRC and intact bytes still give no bundle, but the data
    // stays readable at its full size.
    WWW* plain = WWW::Create(URL("level.bytes").c_str(), nullptr, -1, headers, false, false, Hash128(), crc);
    EXPECT_EQ(plain->GetAssetBundle(), nullptr);
    EXPECT_EQ(plain->GetSize(), fs::file_size(m_Root / "level.bytes"));
    plain->Release();
    // Put back so that the rest of the fixture finds the services in place again.
    InstallAssetBundleServices();
}

TEST_F(CachedBundleDownloads, AWriterFedInSmallPiecesStoresAndGivesItsBundleOnce)
{
    const uint32_t crc = Pack("level.bundle", "lz4");
    std::ifstream in(m_Root / "level.bundle", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QorvaStr url = URL("level.bundle").c_str();
    AssetBundleDownloadStream* writer = QORVA_NEW(AssetBundleDownloadStream, kMemFile)(url, Hash128(7, 8), crc, true);
    writer->Retain();  // the download's reference
    // The writer enters the list of download streams when it is created, before any byte is fed.
    EXPECT_EQ(GetDownloadStreamCount(), 1);
    // Pieces this small split the archive's header and directory across many feeds: 20 bytes would
    // go in as 7, 7 and 6.
    for (size_t i = 0; i < bytes.size(); i += 7)
        writer->Feed(bytes.data() + i, std::min<size_t>(7, bytes.size() - i), false);
    // All bytes are in, but nothing is committed to the cache until the last chunk triggers the
    // finish.
    EXPECT_FALSE(writer->IsStoredInCache());
    writer->Feed(nullptr, 0, true);
    EXPECT_EQ(writer->GetExpectedSize(), bytes.size()) << "from the header (parsed on the converter's thread)";
    EXPECT_TRUE(writer->IsComplete());
    EXPECT_FALSE(writer->IsFailed()) << writer->GetError();
    EXPECT_TRUE(writer->IsStoredInCache());
    EXPECT_EQ(writer->GetBytesFed(), bytes.size());
    EXPECT_EQ(writer->GetReferenceCount(), 1) << "the creator's went with the last chunk";
    // Complete and done are separate states: a complete writer becomes done only in the update
    // that follows.
    EXPECT_FALSE(writer->IsDone());
    UpdateAllDownloadStreams();
    EXPECT_TRUE(writer->IsDone());
    // The update takes the finished writer off the list, although the test still holds a reference
    // to it.
    EXPECT_EQ(GetDownloadStreamCount(), 0);

    const int id = writer->GetAssetBundleInstanceID();
    AssetBundle* bundle = InstanceIDToAssetBundle(id);
    ASSERT_NE(bundle, nullptr);
    // The first call hands the bundle over; the second must answer from the stored ID.
    EXPECT_EQ(writer->GetAssetBundleInstanceID(), id) << "remembered, the load is gone";
    EXPECT_TRUE(bundle->IsDataFolderCached());
    EXPECT_TRUE(IsVersionCached(url, Hash128(7, 8)));
    UnloadAssetBundleFiles(bundle, true);
    // Drops the reference taken at the top; the bundle was unloaded separately, since the writer
    // does not do that.
    writer->Release();
}

TEST_F(CachedBundleDownloads, FailedWritersKeepTheirErrorGiveNoBundleAndStoreNothing)
{
    // The CRC is ignored because the writers below expect 0, so each failure comes from the data
    // itself.
    Pack("level.bundle", "lz4");
    std::ifstream in(m_Root / "level.bundle", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QorvaStr url = URL("level.bundle").c_str();
    struct Case
    {
        std::string data;
        bool last;
        const char* error;
    };
    // One byte short, not an archive at all, and cut in half without a last chunk. The last case
    // is unfinished rather than failed, so it has no error text.
    const Case cases[] = {
        {bytes.substr(0, bytes.size() - 1), true, "Failed to decompress data for the AssetBundle"},
        {"hello, not a bundle at all, just text", true, "Failed to decompress data for the AssetBundle"},
        {bytes.substr(0, bytes.size() / 2), false, nullptr},  // the transfer ended without its last chunk
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, because the check below counts every captured line and not just
        // matching ones.
        m_Lines.clear();
        AssetBundleDownloadStream* writer = QORVA_NEW(AssetBundleDownloadStream, kMemFile)(url, Hash128(9, 9), 0, true);
        writer->Retain();
        writer->Feed(c.data.data(), c.data.size(), false);
        if (c.last)
            writer->Feed(nullptr, 0, true);
        EXPECT_EQ(writer->IsFailed(), c.error != nullptr);
        if (c.error != nullptr)
        {
            EXPECT_NE(writer->GetError().find(c.error), QorvaStr::npos) << writer->GetError();
        }
        EXPECT_FALSE(writer->IsStoredInCache());
        UpdateAllDownloadStreams();
        // A failed writer does not become done either; callers have to look at IsFailed as well.
        EXPECT_FALSE(writer->IsDone());
        EXPECT_EQ(writer->GetAssetBundleInstanceID(), 0);
        EXPECT_EQ(m_Lines.size(), c.error != nullptr ? 1u : 0u) << "a failure logged once, when completed";
        writer->Release();
        ReleaseAllDownloadStreams();  // the creator's reference of a writer that never got its last chunk
        EXPECT_EQ(GetDownloadStreamCount(), 0);
    }
    // The cases share one version, so this single check covers them all.
    EXPECT_FALSE(IsVersionCached(url, Hash128(9, 9)));
}
