/*
 * Runs the asset cache against real folders and files, with XDG_DATA_HOME redirected so that every
 * cache root resolves inside a folder private to the test process. Tests lay out entries by hand
 * or through WriteCacheEntryInfo, run a cache operation, then compare both the cache's own answers
 * and what is left on disk. Two kinds of "__info" file appear: an entry's holds -1, the time of
 * last use, a count and that many names, while a cache folder's starts with its expiration time
 * and a format number. Entry times decide eviction and expiry, and a held lock keeps an entry from
 * being removed.
 */
#include "GameManagers/AssetCache.h"
#include "GameManagers/Tests/StandInClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class AssetCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart. Tests in one process
        // share the path, so leftovers are removed before the folder is made again.
        m_Home = fs::path(testing::TempDir()) / ("qorva_cache_" + std::to_string(getpid()));
        fs::remove_all(m_Home);
        fs::create_directories(m_Home);
        const char* old = getenv("XDG_DATA_HOME");
        // Copied because the setenv below may invalidate the pointer getenv returned. The flag
        // tells an unset variable from one set to an empty string, which TearDown has to restore
        // differently.
        m_OldHome = old ? old : "";
        m_HadHome = old != nullptr;
        setenv("XDG_DATA_HOME", m_Home.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_HadHome)
            setenv("XDG_DATA_HOME", m_OldHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_Home);
    }
    static void Write(const fs::path& path, const std::string& text)
    {
        // An ofstream does not create folders. The stream is a temporary, so the text is flushed
        // and the file closed before the next statement runs.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path m_Home;
    std::string m_OldHome;
    bool m_HadHome = false;
};

// Gets a reference digest from the sha1sum tool, independent of the engine's own hashing. The text
// goes into a single-quoted shell word, so it must not contain a single quote; printf '%s' adds no
// newline, which would change the digest.
std::string Sha1sum(const std::string& text)
{
    std::string command = "printf '%s' '" + text + "' | sha1sum";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[128] = {};
    if (pipe == nullptr || fgets(buffer, sizeof(buffer), pipe) == nullptr)
        return "";
    pclose(pipe);
    // The tool prints the digest followed by a file name column; the first 40 characters are the
    // hexadecimal digest.
    return std::string(buffer, 40);
}
}  // namespace

TEST_F(AssetCacheTest, EntryNamesAreTheSha1OfFileNameAndVersion)
{
    AssetCache cache;
    cache.SetUseAbsoluteURL(false);
    const Hash128 none;
    // The words are written so that their bytes in little-endian memory run 01, 02 up to 10 (hex).
    // The version's text is therefore "0102...0f10", which the last digest below expects directly
    // after the file name.
    const Hash128 version(0x0807060504030201ull, 0x100f0e0d0c0b0a09ull);
    // A default version adds nothing to the hashed text, and the host, the folders and the query
    // are dropped: only "level.bundle" is hashed.
    EXPECT_EQ(Sha1sum("level.bundle"), MakeCacheEntryName(cache, "http://a.example/x/level.bundle?token=1", none).c_str());
    // With absolute URLs off, two servers that offer the same file name share one entry.
    EXPECT_EQ(MakeCacheEntryName(cache, "https://cdn.example/other/level.bundle", none),
              MakeCacheEntryName(cache, "http://a.example/x/level.bundle?token=1", none));
    EXPECT_EQ(Sha1sum("level.bundle0102030405060708090a0b0c0d0e0f10"),
              MakeCacheEntryName(cache, "http://a.example/level.bundle", version).c_str());
    EXPECT_EQ((m_Home / "Qorva/WebPlayer/Cache").string(), GetCacheRootFolder().c_str());
}

TEST_F(AssetCacheTest, EntryInfoFiles)
{
    const fs::path folder = m_Home / "entry";
    // A first line other than -1 is refused. A count larger than the names present also fails, yet
    // the time and the names are still filled in, with empty strings for the missing ones: count 2
    // with only "a" gives "a" and "".
    const struct
    {
        const char* text;
        bool ok;
        int64_t time;
        std::vector<std::string> names;
    } cases[] = {
        {"1\n500\n1\n__data\n", false, 0, {}},
        {"-1\n500\n1\n__data\n", true, 500, {"__data"}},
        {"-1\n5\n2\na\n", false, 5, {"a", ""}},
        {"-1\n5\n2\n", false, 5, {"", ""}},
        {"-1\n5\n-3\nx\n", false, 5, {}},  // a negative count is malformed
    };
    for (const auto& c : cases)
    {
        Write(folder / "__info", c.text);
        int64_t time = 0;
        std::vector<QorvaStr> names;
        EXPECT_EQ(c.ok, ReadCacheInfoFile(folder.c_str(), &time, &names)) << c.text;
        // For the first and last rows only the return value is checked; what a refused file leaves
        // in the outputs is not compared there.
        if (c.ok || !c.names.empty())
        {
            EXPECT_EQ(c.time, time) << c.text;
            ASSERT_EQ(c.names.size(), names.size()) << c.text;
            for (size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(c.names[i], names[i].c_str());
        }
    }
    const std::vector<QorvaStr> names = {"__data", "extra"};
    // The result is the number of bytes written, here 3 + 3 + 2 + 7 + 6 = 21. The write also
    // replaces the malformed file the last row left in the same folder.
    EXPECT_EQ((int64_t)std::string("-1\n77\n2\n__data\nextra\n").size(), WriteCacheEntryInfo(folder.c_str(), names, 77));
    int64_t time = 0;
    std::vector<QorvaStr> back;
    EXPECT_TRUE(ReadCacheInfoFile(folder.c_str(), &time, &back));
    EXPECT_EQ(77, time);
    EXPECT_EQ(names, back);
}

// The entries add up to 90 of 100 bytes, so room for 40 means at least 30 must go. With no locks,
// a (30 bytes, oldest on disk) is removed and 60 + 40 just fits. With a locked, b is removed
// instead and 40 bytes stay counted. With both locked nothing can be removed and MakeRoom answers
// false.
TEST_F(AssetCacheTest, EvictionOldestFirstSkippingLockedEntries)
{
    const struct
    {
        bool lockA, lockB;
        bool result;
        bool aLeft, bLeft;
    } cases[] = {{false, false, true, false, true}, {true, false, true, true, false}, {true, true, false, true, true}};
    for (const auto& c : cases)
    {
        AssetCache cache;
        ASSERT_TRUE(cache.Initialize("Game", false));
        const QorvaStr folder = GetCachingSubfolder("Game", true);
        const QorvaStr a = folder + "/a", b = folder + "/b", other = folder + "/other";
        for (const QorvaStr& f : {a, b, other})
            Write(fs::path(f.c_str()) / "__data", "x");
        // The info files are written before AddEntry, which is given no time: a is 20 seconds old
        // and b is 10.
        WriteCacheEntryInfo(a, {"__data"}, GetCurrentTimeSeconds() - 20);
        WriteCacheEntryInfo(b, {"__data"}, GetCurrentTimeSeconds() - 10);
        cache.SetMaximumBytes(100);
        // Added newest first, so the order checked below cannot come from the order of insertion.
        cache.AddEntry(b, 50);
        cache.AddEntry(a, 30);
        cache.AddEntry(other, 10);
        EXPECT_EQ(a, cache.GetEntries()[1].path);  // ordered by time; "other" has none (0) and comes first
        if (c.lockA)
            cache.LockEntry(a);
        if (c.lockB)
            cache.LockEntry(b);
        // "other" vanished from disk: passed over, still counted.
        fs::remove_all(other.c_str());
        EXPECT_EQ(c.result, cache.MakeRoom(40));
        EXPECT_EQ(c.aLeft, fs::exists(a.c_str()));
        EXPECT_EQ(c.bLeft, fs::exists(b.c_str()));
        // Unlocking also runs for entries that were not locked or are already deleted. It has to
        // come before Clean, which is expected to empty the cache.
        cache.UnlockEntry(a);
        cache.UnlockEntry(b);
        EXPECT_FALSE(fs::exists(std::string(a.c_str()) + "/__lock"));
        EXPECT_TRUE(cache.Clean());
        EXPECT_EQ(0, cache.GetBytesUsed());
    }
}

TEST_F(AssetCacheTest, ExpirationDelayIsClampedAndIndexSkipsExpiredEntries)
{
    AssetCache cache;
    GetCachingSubfolder("Game", true);
    ASSERT_TRUE(cache.Initialize("Game", false));
    // The capture must exist before the call whose message it is to catch.
    LogCapture log;
    // The limit of 12960000 seconds is 150 days; a larger delay is cut to it and a message logged.
    cache.SetExpirationDelay(20000000);
    EXPECT_TRUE(log.Has("Cache expiration may not be higher then 12960000"));
    EXPECT_EQ(12960000, cache.GetExpirationDelay());
    // The new delay is also stored on disk, as the absolute time at which the whole cache expires.
    // The tolerance of 5 seconds covers the clock moving on between the call and the check.
    std::ifstream info(fs::path(GetCachingSubfolder("Game", false).c_str()) / "__info");
    long long expiration = 0;
    int format = 0;
    info >> expiration >> format;
    EXPECT_EQ(1, format);
    EXPECT_NEAR((double)(GetCurrentTimeSeconds() + 12960000), (double)expiration, 5.0);

    const QorvaStr folder = GetCachingSubfolder("Game", false);
    Write(fs::path(folder.c_str()) / "old" / "__data", "0123456789");
    // Last used 100 seconds longer ago than the delay allows, so indexing must drop this entry.
    WriteCacheEntryInfo(folder + "/old", {"__data"}, GetCurrentTimeSeconds() - 12960000 - 100);
    Write(fs::path(folder.c_str()) / "new" / "__data", "0123456789");
    const int64_t infoBytes = WriteCacheEntryInfo(folder + "/new", {"__data"}, GetCurrentTimeSeconds());
    // A second cache object on the same folder has to find the entries by itself, since nothing
    // was added to it by hand. The wait is needed before its totals are read.
    AssetCache indexed;
    ASSERT_TRUE(indexed.Initialize("Game", true));
    indexed.WaitUntilReady();
    EXPECT_TRUE(indexed.IsReady());
    EXPECT_EQ(10 + infoBytes, indexed.GetBytesUsed());  // 64-bit sizes of every file below the entry
    EXPECT_FALSE(fs::exists(std::string(folder.c_str()) + "/old"));
}

TEST_F(AssetCacheTest, ASecondProcessCannotSweepALockedTemporaryFolder)
{
    const QorvaStr temp = GetCachingSubfolder("Temp", true);
    const QorvaStr busy = temp + "/0123456789abcdef0123456789abcdef";
    const QorvaStr stale = temp + "/fedcba9876543210fedcba9876543210";
    Write(fs::path(busy.c_str()) / "__data", "x");
    Write(fs::path(stale.c_str()) / "__lock", "");  // a lock file nobody holds
    AssetCache cache;
    // The lock is held by this process while the child sweeps. The stale folder has a lock file
    // too, so the outcome depends on the lock being held and not on the file's existence.
    cache.LockEntry(busy);

    // The child only sweeps; the checks are made in the parent from what is left on disk, because
    // a failed expectation in the child would not reach this test's result. _exit skips the exit
    // handlers and stream flushing inherited from the parent.
    const pid_t child = fork();
    if (child == 0)
    {
        SweepTemporaryCacheFolder();
        _exit(0);
    }
    int status = 0;
    // The folders may be examined only once the child has finished sweeping.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(fs::exists(busy.c_str()));
    EXPECT_FALSE(fs::exists(stale.c_str()));

    cache.UnlockEntry(busy);
    SweepTemporaryCacheFolder();
    EXPECT_FALSE(fs::exists(busy.c_str()));
}

// A refused move must leave the source as it was. The same call succeeds once the destination is
// gone, which shows that its existence was the reason.
TEST_F(AssetCacheTest, MovingOntoAnExistingFolderIsRefused)
{
    const QorvaStr from = (m_Home / "from").c_str(), to = (m_Home / "to").c_str();
    Write(fs::path(from.c_str()) / "__data", "a");
    Write(fs::path(to.c_str()) / "__data", "b");
    LogCapture log;
    EXPECT_FALSE(MoveCacheFolder(from, to));
    EXPECT_TRUE(log.Has("Unable to move cache folder '" + std::string(from.c_str()) + "' to '" + to.c_str() + "': destination exists"));
    EXPECT_TRUE(fs::exists(std::string(from.c_str()) + "/__data"));
    fs::remove_all(to.c_str());
    EXPECT_TRUE(MoveCacheFolder(from, to));
    EXPECT_TRUE(fs::exists(std::string(to.c_str()) + "/__data"));
}

TEST_F(AssetCacheTest, ManagerSetUpRemovesExpiredCachesAndServesVersions)
{
    // The folders are laid out before the manager is asked for, because its set-up is what removes
    // them. "Expired" carries a time long past, "Fresh" one 1000 seconds ahead, and "leftover" has
    // no lock.
    const fs::path root = m_Home / "Qorva/WebPlayer/Cache";
    Write(root / "Expired" / "__info", "100\n1\n0\n");
    Write(root / "Expired" / "entry" / "__data", "x");
    Write(root / "Fresh" / "__info", std::to_string(GetCurrentTimeSeconds() + 1000) + "\n1\n0\n");
    Write(root / "Temp" / "leftover" / "__data", "x");

    CachingManager& manager = GetCachingManager();
    manager.GetCurrentCache().WaitUntilReady();
    EXPECT_TRUE(manager.enabled);
    EXPECT_TRUE(manager.compressionEnabled);
    EXPECT_FALSE(fs::exists(root / "Expired"));
    EXPECT_TRUE(fs::exists(root / "Fresh"));
    EXPECT_FALSE(fs::exists(root / "Temp" / "leftover"));

    const QorvaStr temporary = manager.GetTemporaryCacheFolder();
    EXPECT_EQ(32u, fs::path(temporary.c_str()).filename().string().size());
    EXPECT_TRUE(fs::is_directory(temporary.c_str()));

    const Hash128 version(1, 2);
    EXPECT_FALSE(IsVersionCached("http://host/level.bundle", version));
    AssetCache& cache = manager.GetCurrentCache();
    const QorvaStr entry = GetCacheFolderPath(cache, MakeCacheEntryName(cache, "http://host/level.bundle", version), true);
    ASSERT_FALSE(entry.empty());
    fs::create_directories(entry.c_str());
    // Dated 100 seconds back so that the update by MarkVersionAsUsed shows: the old time would
    // miss the 5-second tolerance below.
    ASSERT_GT(WriteCacheEntryInfo(entry, {"__data"}, GetCurrentTimeSeconds() - 100), 0);
    cache.AddEntry(entry, 10);
    EXPECT_TRUE(IsVersionCached("http://other/x/level.bundle?v=3", version));
    EXPECT_TRUE(MarkVersionAsUsed("http://host/level.bundle", version));
    int64_t time = 0;
    EXPECT_TRUE(ReadCacheInfoFile(entry, &time, nullptr));
    EXPECT_NEAR((double)GetCurrentTimeSeconds(), (double)time, 5.0);
    // The index in memory must follow the file. Entries are ordered by time, so the one just used
    // is last.
    EXPECT_EQ(time, cache.GetEntries().back().time);
}
