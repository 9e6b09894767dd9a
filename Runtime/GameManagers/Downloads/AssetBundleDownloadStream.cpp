/*
 * Drives bundle loads that are fed by a download, from the first chunk to the finished bundle, and
 * keeps the streams in one doubly linked list. A stream links itself on construction; Feed then
 * passes chunks to the load on the transfer thread, and its last call finishes the load, sets
 * complete and drops the creator's reference. UpdateAllDownloadStreams marks such a stream done
 * and unlinks it, while GetAssetBundleInstanceID turns the load into a bundle. Links and counts
 * change under StreamLock; the flags are atomics, polled without it. Code that uses a stream after
 * its last chunk needs its own reference.
 */
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"

#include "GameManagers/Downloads/AssetBundleLoadServices.h"
#include "GameManagers/Loading/AsyncOperation.h"

#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"

namespace
{
// The list head: an empty ring whose links point at itself.
struct StreamList
{
    // Both are null while the list is empty; the first stream's previous link and the last
    // stream's next link are null too.
    AssetBundleDownloadStream* first = nullptr;
    AssetBundleDownloadStream* last = nullptr;
};
StreamList gStreams;

// The function-local static is built on first use, so the lock exists even when a caller runs
// during static initialisation.
Mutex& StreamLock()
{
    static Mutex lock;
    return lock;
}

void StopDownloadStreams(void*)
{
    ReleaseAllDownloadStreams();
}
StartupTableRegistration gStreamListRegistration(nullptr, StopDownloadStreams, 0, nullptr);
} // namespace

AssetBundleDownloadStream::AssetBundleDownloadStream(const QorvaStr& url, const Hash128& version, uint32_t crc, bool storeInCache)
    : m_Previous(nullptr), m_Next(nullptr), m_RefCount(0), m_Done(false), m_Complete(false), m_Failed(false),
      m_StoredInCache(false), m_Services(GetAssetBundleLoadServices()), m_Operation(nullptr), m_BundleInstanceID(0), m_BytesFed(0)
{
    // The load is created before the lock is taken, so other streams are not held up meanwhile.
    if (m_Services != nullptr)
        m_Operation = m_Services->createStreamLoad(url, version, crc, storeInCache, kNormalPriority);
    Mutex::AutoLock lock(StreamLock());
    m_Previous = gStreams.last;
    if (gStreams.last != nullptr)
        gStreams.last->m_Next = this;
    else
        gStreams.first = this;
    gStreams.last = this;
    m_RefCount = 1;
}

AssetBundleDownloadStream::~AssetBundleDownloadStream() {}

// The caller holds StreamLock. A second call changes nothing, because both links are null and
// neither end of the list points here; this happens when a stream already marked done is released
// for the last time.
void AssetBundleDownloadStream::Unlink()
{
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else if (gStreams.first == this)
        gStreams.first = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    else if (gStreams.last == this)
        gStreams.last = m_Previous;
    m_Previous = m_Next = nullptr;
}

void AssetBundleDownloadStream::Retain()
{
    Mutex::AutoLock lock(StreamLock());
    ++m_RefCount;
}

void AssetBundleDownloadStream::Release()
{
    {
        Mutex::AutoLock lock(StreamLock());
        if (--m_RefCount > 0)
            return;
        Unlink();
    }
    if (m_Operation != nullptr)
    {
        // Never completed: the load is given up (its converted data with it).
        m_Services->cancelStreamLoad(m_Operation);
        m_Operation->Release();
        m_Operation = nullptr;
    }
    m_Error.clear();
    AssetBundleDownloadStream* self = this;
    QORVA_DELETE(self, kMemFile);
}

int AssetBundleDownloadStream::GetReferenceCount() const
{
    Mutex::AutoLock lock(StreamLock());
    return m_RefCount;
}

QorvaStr AssetBundleDownloadStream::GetError() const
{
    // Written on the transfer thread before failed is set; read after it.
    return m_Failed.load() ? m_Error : QorvaStr();
}

void AssetBundleDownloadStream::Feed(const void* bytes, size_t count, bool last)
{
    m_BytesFed += count;
    if (m_Operation == nullptr && !m_Failed.load())
    {
        m_Error = "Asset bundles cannot be loaded in this player";
        m_Failed.store(true);
    }
    // An empty chunk is not passed on, yet it may still be the last one and finish the load below.
    if (!m_Failed.load() && count != 0 && !m_Services->feedStreamLoad(m_Operation, bytes, count))
    {
        m_Error = m_Services->getErrorMessage(m_Operation);
        m_Failed.store(true);
    }
    if (!m_Failed.load() && last)
    {
        if (m_Services->finishStreamLoad(m_Operation))
            m_StoredInCache.store(m_Services->isStoredInCache(m_Operation));
        else
        {
            m_Error = m_Services->getErrorMessage(m_Operation);
            m_Failed.store(true);
        }
    }
    // Complete is set after a failure as well, otherwise WaitUntilComplete would never return.
    // Release stays the final step because it may free this stream.
    if (last)
    {
        m_Complete.store(true);
        Release();
    }
}

uint64_t AssetBundleDownloadStream::GetExpectedSize() const
{
    return m_Operation != nullptr ? m_Services->getArchiveSize(m_Operation) : 0;
}

void AssetBundleDownloadStream::SetPriority(int priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

void AssetBundleDownloadStream::MarkDoneIfComplete()
{
    Mutex::AutoLock lock(StreamLock());
    // A failed stream is not marked done and stays listed until its last reference goes.
    if (!m_Failed.load() && m_Operation != nullptr && m_Complete.load() && !m_Done.load())
    {
        m_Done.store(true);
        Unlink();
    }
}

void AssetBundleDownloadStream::WaitUntilComplete()
{
    while (!m_Complete.load())
        Thread::Sleep(0.001);
    MarkDoneIfComplete();
}

int AssetBundleDownloadStream::GetAssetBundleInstanceID()
{
    // After the first call the load is gone, so later calls answer with the stored id.
    if (m_Operation == nullptr)
        return m_BundleInstanceID;
    // A failed load is completed too: its integration logs the failure once.
    m_BundleInstanceID = m_Services->completeSynchronously(m_Operation);
    if (m_BundleInstanceID == 0)
    {
        // The message is fetched while the load is still held, and an error recorded earlier by
        // Feed is kept.
        const QorvaStr message = m_Services->getErrorMessage(m_Operation);
        if (!m_Failed.load() && !message.empty())
        {
            m_Error = message;
            m_Failed.store(true);
        }
    }
    m_Operation->Release();
    m_Operation = nullptr;
    return m_BundleInstanceID;
}

void UpdateAllDownloadStreams()
{
    Mutex::AutoLock lock(StreamLock());
    AssetBundleDownloadStream* stream = gStreams.first;
    while (stream != nullptr)
    {
        // Read first, because MarkDoneIfComplete may unlink the stream and clear its next link. It
        // also takes StreamLock again, so the mutex has to allow re-entry by its owner.
        AssetBundleDownloadStream* next = stream->m_Next;
        stream->MarkDoneIfComplete();
        stream = next;
    }
}

int GetDownloadStreamCount()
{
    Mutex::AutoLock lock(StreamLock());
    int count = 0;
    for (AssetBundleDownloadStream* s = gStreams.first; s != nullptr; s = s->m_Next)
        ++count;
    return count;
}

void ReleaseAllDownloadStreams()
{
    Mutex::AutoLock lock(StreamLock());
    while (gStreams.first != nullptr)
    {
        AssetBundleDownloadStream* stream = gStreams.first;
        // Noted before Release, which may free the stream. Either Release or the explicit Unlink
        // takes the first stream out, so each pass shortens the list and the loop ends.
        const bool last = stream->m_RefCount == 1;
        stream->Release();  // unlinks it when that was the last reference
        if (!last)
            stream->Unlink();
    }
}
