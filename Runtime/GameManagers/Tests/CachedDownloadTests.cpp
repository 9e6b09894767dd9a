#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/Downloads/AssetBundleLoading.h"
#include "GameManagers/Downloads/WWWCached.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Tests/StandInClasses.h"

#include "Files/Archive/ArchiveStorageCreator.h"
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
// Redirects the standard output (where console lines go) into a temporary file.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_File = std::tmpfile();
        m_Saved = dup(1);
        dup2(fileno(m_File), 1);
    }
    ~StdoutCapture() { Finish(); }
    std::string Finish()
    {
        if (m_Saved < 0)
            return m_Text;
        std::fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
        m_Saved = -1;
        std::rewind(m_File);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), m_File)) > 0)
            m_Text.append(buffer, n);
        std::fclose(m_File);
        return m_Text;
    }

private:
    FILE* m_File = nullptr;
    int m_Saved = -1;
    std::string m_Text;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A bundle: a block archive with one member, made by the engine's archive writer.
bool MakeBundle(const fs::path& path, const std::string& member, const std::string& content)
{
    fs::create_directories(path.parent_path());
    ArchiveStorageCreator creator;
    uint32_t crc = 0;
    return creator.Begin(path.c_str(), false) && creator.BeginChunkedBlocks(0, 1, 128 * 1024) &&
           creator.AddData(content.data(), content.size()) && creator.AddNode(member.c_str(), 4, 0, content.size()) &&
           creator.Finish(&crc);
}

int CountBundles()
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(kClassIDAssetBundle, ids, false);
    int count = 0;
    for (int id : ids)
        if (Object* o = Object::IDToPointer(id))
            count += dynamic_cast<DownloadedAssetBundle*>(o) != nullptr ? 1 : 0;
    return count;
}

class CachedDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = fs::path(testing::TempDir()) / ("qorva_www_" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        const char* old = getenv("XDG_DATA_HOME");
        m_HadHome = old != nullptr;
        m_OldHome = old ? old : "";
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        GetCachingManager().SetUp();
        GetCachingManager().GetCurrentCache().WaitUntilReady();
        m_BundlePath = m_Root / "server" / "level 1.bundle";
        ASSERT_TRUE(MakeBundle(m_BundlePath, "CAB-level1", std::string(300000, 'q') + "end"));
        m_URL = "file://" + (m_Root / "server").string() + "/level%201.bundle";
    }
    void TearDown() override
    {
        ReleasePreloadManager();
        ReleaseAllDownloadStreams();
        if (m_HadHome)
            setenv("XDG_DATA_HOME", m_OldHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_Root);
    }

    // Downloads or loads the bundle through a cached download; the console text in `console`.
    DownloadedAssetBundle* LoadCached(const Hash128& version, uint32_t crc, std::string& console, WWWCached** out = nullptr)
    {
        StdoutCapture capture;
        WWWCached* www = QORVA_NEW(WWWCached, kMemFile)(QorvaStr(m_URL.c_str()), version, crc);
        DownloadedAssetBundle* bundle = www->GetAssetBundle();
        console = capture.Finish();
        if (out != nullptr)
            *out = www;
        else
            www->Release();
        return bundle;
    }

    fs::path m_Root;
    fs::path m_BundlePath;
    std::string m_URL;
    std::string m_OldHome;
    bool m_HadHome = false;
};

const Hash128 kVersion(0x0102030405060708ull, 0x1112131415161718ull);
} // namespace

TEST_F(CachedDownloadTest, AMissDownloadsOnceThenLoadsTheCachedCopy)
{
    ASSERT_FALSE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
    std::string console;
    WWWCached* www = nullptr;
    DownloadedAssetBundle* bundle = LoadCached(kVersion, 0, console, &www);
    ASSERT_NE(bundle, nullptr) << www->GetError().c_str();
    EXPECT_EQ(www->GetDownloadsStarted(), 1);
    const size_t started = console.find("starting www download: " + m_URL + "\n");
    const size_t loading = console.find("loading from cache: " + m_URL + "\n");
    EXPECT_NE(started, std::string::npos) << console;
    EXPECT_NE(loading, std::string::npos) << console;
    EXPECT_LT(started, loading);
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_TRUE(www->GetError().empty());
    EXPECT_EQ(www->GetDownloadKind(), WWW::kCachedDownload);

    // The bundle was read from its cache entry, which holds the downloaded bytes unchanged.
    ASSERT_EQ(bundle->GetFileNames().size(), 1u);
    EXPECT_EQ(bundle->GetFileNames()[0], "CAB-level1");
    EXPECT_EQ(bundle->GetURL(), QorvaStr(m_URL.c_str()));
    EXPECT_FALSE(bundle->GetCacheFolder().empty());
    EXPECT_EQ(ReadFile(bundle->GetPath().c_str()), ReadFile(m_BundlePath));
    EXPECT_TRUE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachedDownloadTest, AHitLoadsWithoutAnyDownload)
{
    std::string console;
    DownloadedAssetBundle* first = LoadCached(kVersion, 0, console);
    ASSERT_NE(first, nullptr);
    UnloadAssetBundleFiles(first, true);
    fs::remove(m_BundlePath);  // a download would now fail

    WWWCached* www = nullptr;
    DownloadedAssetBundle* bundle = LoadCached(kVersion, 0, console, &www);
    ASSERT_NE(bundle, nullptr) << www->GetError().c_str();
    EXPECT_EQ(www->GetDownloadsStarted(), 0);
    EXPECT_EQ(console.find("starting www download"), std::string::npos) << console;
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(bundle->GetFileNames()[0], "CAB-level1");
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

TEST_F(CachedDownloadTest, ProgressIsCompleteAsSoonAsTheCacheLoadSucceeded)
{
    std::string console;
    DownloadedAssetBundle* first = LoadCached(kVersion, 0, console);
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
    EXPECT_EQ(CountBundles(), 1);
    // Disposing before the bundle was taken unloads it.
    www->Dispose();
    EXPECT_EQ(CountBundles(), 0);
    EXPECT_TRUE(www->IsDone());
    www->Release();
}

TEST_F(CachedDownloadTest, RawDataIsRefused)
{
    WWWCached* www = QORVA_NEW(WWWCached, kMemFile)(QorvaStr(m_URL.c_str()), kVersion, 0);
    LogCapture log;
    EXPECT_EQ(www->GetData(), nullptr);
    EXPECT_EQ(www->GetSize(), 0u);
    EXPECT_TRUE(www->GetText().empty());
    EXPECT_TRUE(www->GetBytes().empty());
    EXPECT_EQ(log.Count("WWWCached data can only be accessed using the assetBundle property!"), 4);
    DownloadedAssetBundle* bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachedDownloadTest, ACachedCopyWithTheWrongCRCEndsTheDownloadWithItsError)
{
    std::string console;
    DownloadedAssetBundle* first = LoadCached(kVersion, 0, console);
    ASSERT_NE(first, nullptr);
    UnloadAssetBundleFiles(first, true);

    const std::string bytes = ReadFile(m_BundlePath);
    const uint32_t crc = ComputeCRC32(bytes.data(), bytes.size());
    WWWCached* www = nullptr;
    DownloadedAssetBundle* bundle = LoadCached(kVersion, crc ^ 1u, console, &www);
    EXPECT_EQ(bundle, nullptr);
    EXPECT_EQ(www->GetDownloadsStarted(), 0);
    EXPECT_NE(std::string(www->GetError().c_str()).find("CRC Mismatch. Provided"), std::string::npos) << www->GetError().c_str();
    LogCapture log;
    EXPECT_FALSE(www->HasDownloadedOrMayBlock());
    EXPECT_EQ(log.Count("You are trying to load data from a www stream which had the following error when downloading.\nCRC Mismatch"), 1);
    www->Release();

    // The right CRC loads it.
    bundle = LoadCached(kVersion, crc, console, &www);
    ASSERT_NE(bundle, nullptr);
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachedDownloadTest, ADownloadThatIsNoBundleFailsWithoutFillingTheCache)
{
    // Starts like a bundle, but its header announces more bytes than arrive.
    std::string bytes = ReadFile(m_BundlePath);
    bytes.resize(bytes.size() / 2);
    WriteFile(m_BundlePath, bytes);
    std::string console;
    WWWCached* www = nullptr;
    DownloadedAssetBundle* bundle = LoadCached(kVersion, 0, console, &www);
    EXPECT_EQ(bundle, nullptr);
    // The stored download failed in the bundle stream, so one more went without storing.
    EXPECT_EQ(www->GetDownloadsStarted(), 2);
    EXPECT_NE(std::string(www->GetError().c_str()).find("ended before all its data arrived"), std::string::npos)
        << www->GetError().c_str();
    EXPECT_FALSE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
    EXPECT_EQ(console.find("loading from cache"), std::string::npos);
    www->Release();
}

TEST(AssetBundleHeader, ExpectedSizeFromTheHeader)
{
    const std::string header = std::string("QorvaFS\0", 8) + std::string("\0\0\0\6", 4) + std::string("5.x.x\0", 6) +
                               std::string("2017.1\0", 7) + std::string("\0\0\0\0\0\0\x12\x34", 8);
    uint64_t size = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(header.data());
    EXPECT_EQ(ReadAssetBundleExpectedSize(p, header.size(), size), 0);
    EXPECT_EQ(size, 0x1234u);
    for (size_t cut : {3u, 8u, 12u, 17u, 25u, 32u})
        EXPECT_EQ(ReadAssetBundleExpectedSize(p, cut, size), 1) << cut;
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>("QorvaWeb"), 8, size), -1);
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>("hello"), 5, size), -1);
    std::string huge = header;
    huge[header.size() - 5] = '\x01';  // 2^32 + 0x1234: more than a bundle may be
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), size), -1);
    std::string tiny = header;
    tiny[header.size() - 2] = 0;
    tiny[header.size() - 1] = 4;  // smaller than its own header
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>(tiny.data()), tiny.size(), size), -1);
    const std::string longName = std::string("QorvaFS\0", 8) + std::string("\0\0\0\6", 4) + std::string(100, 'x');
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>(longName.data()), longName.size(), size), -1);
}

TEST_F(CachedDownloadTest, StreamFedInSmallChunksStoresAndGivesItsBundleOnce)
{
    const std::string bytes = ReadFile(m_BundlePath);
    AssetBundleDownloadStream* stream =
        QORVA_NEW(AssetBundleDownloadStream, kMemFile)(QorvaStr(m_URL.c_str()), kVersion, 0, true);
    stream->Retain();  // the download's reference
    EXPECT_EQ(GetDownloadStreamCount(), 1);
    for (size_t i = 0; i < bytes.size(); i += 7)
    {
        stream->Feed(bytes.data() + i, std::min<size_t>(7, bytes.size() - i), false);
        if (i > 64)
        {
            EXPECT_EQ(stream->GetExpectedSize(), bytes.size());
        }
    }
    EXPECT_FALSE(stream->IsStoredInCache());
    stream->Feed(nullptr, 0, true);
    EXPECT_TRUE(stream->IsComplete());
    EXPECT_FALSE(stream->IsFailed());
    EXPECT_TRUE(stream->IsStoredInCache());
    EXPECT_EQ(stream->GetBytesFed(), bytes.size());
    EXPECT_EQ(stream->GetReferenceCount(), 1);  // the creator's went with the last chunk
    EXPECT_FALSE(stream->IsDone());
    UpdateAllDownloadStreams();
    EXPECT_TRUE(stream->IsDone());
    EXPECT_EQ(GetDownloadStreamCount(), 0);

    const int id = stream->GetAssetBundleInstanceID();
    ASSERT_NE(id, 0);
    EXPECT_EQ(stream->GetAssetBundleInstanceID(), id);  // remembered, the operation is gone
    EXPECT_TRUE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
    UnloadAssetBundleFiles(static_cast<DownloadedAssetBundle*>(Object::IDToPointer(id)), true);
    stream->Release();
}

TEST_F(CachedDownloadTest, FailedStreamsKeepTheirErrorAndGiveNoBundle)
{
    const std::string bytes = ReadFile(m_BundlePath);
    struct Case { std::string data; bool last; const char* error; };
    const Case cases[] = {
        {bytes.substr(0, bytes.size() - 1), true, "ended before all its data arrived"},
        {bytes + "x", false, "has more data than its header announces"},
        {"hello, not a bundle", false, "is not a valid AssetBundle"},
    };
    for (const Case& c : cases)
    {
        AssetBundleDownloadStream* stream =
            QORVA_NEW(AssetBundleDownloadStream, kMemFile)(QorvaStr(m_URL.c_str()), kVersion, 0, true);
        stream->Retain();
        stream->Feed(c.data.data(), c.data.size(), false);
        if (c.last)
            stream->Feed(nullptr, 0, true);
        EXPECT_TRUE(stream->IsFailed()) << c.error;
        EXPECT_NE(std::string(stream->GetError().c_str()).find(c.error), std::string::npos) << stream->GetError().c_str();
        EXPECT_FALSE(stream->IsStoredInCache());
        UpdateAllDownloadStreams();
        EXPECT_FALSE(stream->IsDone());
        EXPECT_EQ(stream->GetAssetBundleInstanceID(), 0);
        stream->Release();
        ReleaseAllDownloadStreams();  // the creator's reference of a stream that never got its last chunk
        EXPECT_EQ(GetDownloadStreamCount(), 0);
    }
    EXPECT_FALSE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
}
