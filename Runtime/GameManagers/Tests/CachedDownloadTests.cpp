/*
 * Builds a real bundle on disk and pushes it through download streams by hand, checking how the
 * expected size is read from a header, when a stream stores its bundle in the cache, and what a
 * failed stream leaves behind. The fixture points the cache at a private folder before it sets the
 * caching manager up, then makes a bundle and its file URL. A stream starts with its creator's
 * reference, and the tests add their own so that they can still inspect it afterwards. Feeding,
 * the last chunk and UpdateAllDownloadStreams are separate steps, with checks between them.
 */
#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/Downloads/AssetBundleLoading.h"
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
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A bundle: a block archive with one member, made by the engine's archive writer.
bool MakeBundle(const fs::path& path, const std::string& member, const std::string& content)
{
    fs::create_directories(path.parent_path());
    ArchiveStorageCreator creator;
    uint32_t crc = 0;
    // The chain stops at the first step that fails, so a false result means no usable bundle. The
    // node starts at offset 0 and spans the whole content, which makes it the single member.
    return creator.Begin(path.c_str(), false) && creator.BeginChunkedBlocks(0, 1, 128 * 1024) &&
           creator.AddData(content.data(), content.size()) && creator.AddNode(member.c_str(), 4, 0, content.size()) &&
           creator.Finish(&crc);
}

class CachedDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_Root = fs::path(testing::TempDir()) / ("qorva_www_" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        const char* old = getenv("XDG_DATA_HOME");
        // Whether the variable existed is kept apart from its text, because unset and empty must
        // be restored differently. The text is copied before setenv, which may invalidate the
        // pointer from getenv.
        m_HadHome = old != nullptr;
        m_OldHome = old ? old : "";
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        GetCachingManager().SetUp();
        GetCachingManager().GetCurrentCache().WaitUntilReady();
        m_BundlePath = m_Root / "server" / "level 1.bundle";
        // The content is 300003 bytes, more than twice 128 * 1024, so it does not fit in two
        // blocks of that size. A failed assertion here makes gtest skip the test body but still
        // run TearDown.
        ASSERT_TRUE(MakeBundle(m_BundlePath, "CAB-level1", std::string(300000, 'q') + "end"));
        // The file name holds a space, so the URL must spell it %20.
        m_URL = "file://" + (m_Root / "server").string() + "/level%201.bundle";
    }
    void TearDown() override
    {
        // Preloads and streams go first, while the folder they may still use exists.
        ReleasePreloadManager();
        ReleaseAllDownloadStreams();
        if (m_HadHome)
            setenv("XDG_DATA_HOME", m_OldHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_Root);
    }

    fs::path m_Root;
    fs::path m_BundlePath;
    std::string m_URL;
    std::string m_OldHome;
    bool m_HadHome = false;
};

// Both stream tests use this version with the same URL, so they depend on SetUp emptying the
// folder between them.
const Hash128 kVersion(0x0102030405060708ull, 0x1112131415161718ull);
} // namespace

TEST(AssetBundleHeader, ExpectedSizeFromTheHeader)
{
    // The explicit lengths keep the embedded zero bytes. The parts take 8 + 4 + 6 + 7 bytes, so
    // the big-endian size field fills bytes 25 to 32 of 33.
    const std::string header = std::string("QorvaFS\0", 8) + std::string("\0\0\0\6", 4) + std::string("5.x.x\0", 6) +
                               std::string("2017.1\0", 7) + std::string("\0\0\0\0\0\0\x12\x34", 8);
    uint64_t size = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(header.data());
    EXPECT_EQ(ReadAssetBundleExpectedSize(p, header.size(), size), 0);
    EXPECT_EQ(size, 0x1234u);
    // Result 1 asks for more data. The cuts fall inside the signature, after it, after the
    // four-byte number, just before the first string's terminator, just before the size, and one
    // byte short of its end.
    for (size_t cut : {3u, 8u, 12u, 17u, 25u, 32u})
        EXPECT_EQ(ReadAssetBundleExpectedSize(p, cut, size), 1) << cut;
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>("QorvaWeb"), 8, size), -1);
    // Five wrong bytes are refused at once, whereas three right ones above still ask for more.
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>("hello"), 5, size), -1);
    std::string huge = header;
    huge[header.size() - 5] = '\x01';  // 2^32 + 0x1234: more than a bundle may be
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), size), -1);
    std::string tiny = header;
    tiny[header.size() - 2] = 0;
    tiny[header.size() - 1] = 4;  // smaller than its own header
    EXPECT_EQ(ReadAssetBundleExpectedSize(reinterpret_cast<const uint8_t*>(tiny.data()), tiny.size(), size), -1);
    // A string that runs on for 100 bytes without a terminator is refused, not answered with 1, so
    // a reader does not wait for an end that may not come.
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
    // Seven-byte steps split the header's fields across calls. The size is first checked at i =
    // 70, when 77 bytes have been fed.
    for (size_t i = 0; i < bytes.size(); i += 7)
    {
        stream->Feed(bytes.data() + i, std::min<size_t>(7, bytes.size() - i), false);
        if (i > 64)
        {
            EXPECT_EQ(stream->GetExpectedSize(), bytes.size());
        }
    }
    // Having every byte is not enough: the bundle is stored when the last chunk is announced, here
    // by an empty one.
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
        // The update does not turn a failed stream into a done one, and its instance id stays 0.
        UpdateAllDownloadStreams();
        EXPECT_FALSE(stream->IsDone());
        EXPECT_EQ(stream->GetAssetBundleInstanceID(), 0);
        stream->Release();
        ReleaseAllDownloadStreams();  // the creator's reference of a stream that never got its last chunk
        EXPECT_EQ(GetDownloadStreamCount(), 0);
    }
    EXPECT_FALSE(IsVersionCached(QorvaStr(m_URL.c_str()), kVersion));
}
