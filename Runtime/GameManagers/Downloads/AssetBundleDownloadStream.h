#pragma once
// The bundle writer of a legacy download: it feeds the body into the asset-bundle subsystem's stream
// load (through the installed AssetBundleLoadServices) while the bytes arrive, finishes it with the
// last chunk and, on the main thread, completes it into the bundle. All live writers are in one
// process-wide list; the player loop marks the completed ones done once per frame. The list and
// every reference count are guarded by one global lock.

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Strings/QorvaString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class AsyncOperation;
struct AssetBundleLoadServices;

class AssetBundleDownloadStream
{
public:
    // Creates the stream load for the URL with the CRC (storing it as the cache entry of the URL and
    // version when asked), links the stream at the end of the list with one reference. Without the
    // installed loads there is no load: the stream fails at its first chunk.
    AssetBundleDownloadStream(const QorvaStr& url, const Hash128& version, uint32_t crc, bool storeInCache);

    void Retain();
    // The last reference unlinks the stream, gives up a load that was not completed and frees the stream.
    void Release();

    // On the transfer thread. The last chunk finishes the load, sets complete and drops the
    // creator's reference.
    void Feed(const void* bytes, size_t count, bool last);
    uint64_t GetExpectedSize() const;
    void SetPriority(int priority);
    void MarkDoneIfComplete();
    void WaitUntilComplete();
    // On the main thread: the first call completes the load (its failure logged once) and releases
    // it; the bundle's instance id, 0 when there is none.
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
    const AssetBundleLoadServices* m_Services;
    AsyncOperation* m_Operation;
    int m_BundleInstanceID;
    uint64_t m_BytesFed;
};

// Once per frame: marks every completed stream of the list done.
void UpdateAllDownloadStreams();
// The number of streams in the list.
int GetDownloadStreamCount();
// Shutdown: releases every stream still listed and unlinks the rest.
void ReleaseAllDownloadStreams();
