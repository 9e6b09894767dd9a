#pragma once
// The stream through which a legacy download feeds an asset bundle into its streaming load while
// the bytes arrive. All live streams are in one process-wide list; the player loop marks the
// completed ones done once per frame. The list and every reference count are guarded by one
// global re-entrant lock.

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Strings/QorvaString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class AssetBundleStreamingLoadOperation;

class AssetBundleDownloadStream
{
public:
    // Creates the streaming load for the URL (with the cache entry's folder as its cache path
    // when storing), links the stream at the end of the list with one reference.
    AssetBundleDownloadStream(const QorvaStr& url, const Hash128& version, uint32_t crc, bool storeInCache);

    void Retain();
    // The last reference unlinks the stream, releases the load and frees the stream.
    void Release();

    // On the transfer thread. The last chunk finishes the load, sets complete and drops the
    // creator's reference.
    void Feed(const void* bytes, size_t count, bool last);
    uint64_t GetExpectedSize() const;
    void SetPriority(int priority);
    void MarkDoneIfComplete();
    void WaitUntilComplete();
    // On the main thread: the bundle's instance id (computed once), 0 when failed.
    int GetAssetBundleInstanceID();

    bool IsDone() const { return m_Done.load(); }
    bool IsComplete() const { return m_Complete.load(); }
    bool IsFailed() const { return m_Failed.load(); }
    bool IsStoredInCache() const { return m_StoredInCache.load(); }
    uint64_t GetBytesFed() const { return m_BytesFed; }
    QorvaStr GetError() const;
    int GetReferenceCount() const;

    // Freed by the last Release.
    ~AssetBundleDownloadStream();

private:
    void Unlink();
    friend void ReleaseAllDownloadStreams();
    friend void UpdateAllDownloadStreams();
    friend int GetDownloadStreamCount();

    AssetBundleDownloadStream* m_Previous;
    AssetBundleDownloadStream* m_Next;
    int32_t m_RefCount;
    std::atomic<bool> m_Done;
    std::atomic<bool> m_Complete;
    std::atomic<bool> m_Failed;
    std::atomic<bool> m_StoredInCache;
    QorvaStr m_Error;
    AssetBundleStreamingLoadOperation* m_Operation;
    int m_BundleInstanceID;
    uint64_t m_BytesFed;
};

// Once per frame: marks every completed stream of the list done.
void UpdateAllDownloadStreams();
// The number of streams in the list.
int GetDownloadStreamCount();
// Shutdown: releases every stream still listed and unlinks the rest.
void ReleaseAllDownloadStreams();
