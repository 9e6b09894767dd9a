#pragma once
// The on-disk store of downloaded asset bundles: cache folders under the user's data folder, one
// subfolder per entry named by a SHA-1, "__info" text files for a cache and an entry, an index with
// space accounting read on a short-lived thread, eviction of the least recently used entries,
// expiry, entry locks ("__lock", held with the file system's exclusive lock so another running
// player neither evicts nor sweeps them) and temporary download folders.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Hashes/Hash128.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class FileSystemEntry;
class Thread;

struct CacheEntry
{
    QorvaStr path;
    int64_t size;
    int64_t time;
};

class AssetCache
{
public:
    enum : int32_t { kMaxExpirationDelay = 12960000 };

    AssetCache();
    ~AssetCache();

    // Stores the name, reads the cache "__info" and, with readIndex, starts the index thread.
    bool Initialize(const QorvaStr& name, bool readIndex);
    bool MakeRoom(int64_t bytes);
    // Indexes the folder, or deletes it when its entry has expired.
    void AddEntry(const QorvaStr& folder, int64_t size);
    void MarkEntryUsed(const QorvaStr& folder, int64_t time);
    void LockEntry(const QorvaStr& folder);
    void UnlockEntry(const QorvaStr& folder);
    bool Clean();
    void SetExpirationDelay(int32_t seconds);
    // Rewrites the cache "__info" (with refresh, the expiration moves to now + delay first).
    void WriteInfo(bool refresh);
    // Waits for the index thread.
    void WaitUntilReady();

    const QorvaStr& GetName() const { return m_Name; }
    QorvaStr GetFolder() const;
    int64_t GetFreeSpace() const;
    int64_t GetBytesUsed() const { return m_BytesUsed; }
    int64_t GetMaximumBytes() const { return m_MaximumBytes; }
    void SetMaximumBytes(int64_t bytes) { m_MaximumBytes = bytes; }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    int64_t GetExpirationTime() const { return m_ExpirationTime; }
    bool IsReady() const { return m_Ready; }
    bool GetUseAbsoluteURL() const { return m_UseAbsoluteURL; }
    void SetUseAbsoluteURL(bool value) { m_UseAbsoluteURL = value; }
    std::vector<CacheEntry> GetEntries();

private:
    static void* IndexThreadMain(void* self);
    void InsertEntry(const CacheEntry& entry);
    void StopIndexThread();

    bool m_UseAbsoluteURL;
    QorvaStr m_Name;
    int64_t m_ExpirationTime;
    int64_t m_BytesUsed;
    int64_t m_MaximumBytes;
    int32_t m_ExpirationDelay;
    std::atomic<bool> m_Ready;
    Thread* m_IndexThread;
    Mutex m_Mutex;
    std::vector<CacheEntry> m_Entries;  // oldest first
    std::map<QorvaStr, FileSystemEntry*> m_Locked;
};

// "<user data folder>/Qorva/WebPlayer/Cache" ("Web Player/Cache" when only that exists).
QorvaStr GetCacheRootFolder();
// The root joined with the sub path; with create, made with its parents (empty on failure).
QorvaStr GetCachingSubfolder(const QorvaStr& subPath, bool create);
QorvaStr GetCacheFolderPath(const AssetCache& cache, const QorvaStr& entryName, bool create);
// SHA-1 (40 lower-case hex digits) of the URL's file name (cut at "?"), the absolute URL when the
// cache uses it, and the version hash when it is not zero.
QorvaStr MakeCacheEntryName(const AssetCache& cache, const QorvaStr& url, const Hash128& version);
QorvaStr GenerateHash(const void* bytes, size_t length);
int64_t GetCurrentTimeSeconds();

// Entry "__info": -1, the time, the count of names, the names. Returns the bytes written (0 on failure).
int64_t WriteCacheEntryInfo(const QorvaStr& folder, const std::vector<QorvaStr>& names, int64_t time);
bool ReadCacheInfoFile(const QorvaStr& folder, int64_t* time, std::vector<QorvaStr>* names);
bool MoveCacheFolder(const QorvaStr& from, const QorvaStr& to);
// Deletes every item directly in the temporary folder unless it holds a locked "__lock".
void SweepTemporaryCacheFolder();

// The process's cache manager: created and set up on first use, never destroyed.
class CachingManager
{
public:
    CachingManager();
    ~CachingManager();
    // Current cache named after company and product, expired caches removed, the temporary folder
    // swept; enabled and compression on.
    void SetUp();
    AssetCache& GetCurrentCache() { return *m_Current; }
    // A new unique folder under "Temp" (32 hex digits); empty on failure.
    QorvaStr GetTemporaryCacheFolder();
    bool DeleteCacheFolder(const QorvaStr& name);
    void UnlockEntry(const QorvaStr& folder) { m_Current->UnlockEntry(folder); }
    // Enabled, and the current cache has read its index.
    bool IsReady() const { return enabled && m_Current != NULL && m_Current->IsReady(); }

    bool enabled;
    // Whether downloads of bundles go into the cache.
    bool storeDownloadsInCache = true;
    bool compressionEnabled;

private:
    AssetCache* m_Current;
};
CachingManager& GetCachingManager();
bool IsVersionCached(const QorvaStr& url, const Hash128& version);
bool MarkVersionAsUsed(const QorvaStr& url, const Hash128& version);
