#include "GameManagers/Downloads/AssetBundleDownloadStream.h"

#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleLoading.h"

#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"

namespace
{
// The list head: an empty ring whose links point at itself.
struct StreamList
{
    AssetBundleDownloadStream* first = nullptr;
    AssetBundleDownloadStream* last = nullptr;
};
StreamList gStreams;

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
      m_StoredInCache(false), m_BundleInstanceID(0), m_BytesFed(0)
{
    m_Operation = QORVA_NEW(AssetBundleStreamingLoadOperation, kMemFile)(url);
    if (storeInCache)
    {
        AssetCache& cache = GetCachingManager().GetCurrentCache();
        m_Operation->SetCachePath(GetCacheFolderPath(cache, MakeCacheEntryName(cache, url, version), true));
    }
    m_Operation->SetCRC(crc);
    m_Operation->SetFedByDownload(true);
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
        m_Operation->Release();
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
    if (!m_Failed.load() && count != 0 && !m_Operation->FeedStream(bytes, count))
    {
        m_Error = m_Operation->GetErrorMessage();
        m_Failed.store(true);
    }
    if (!m_Failed.load() && last)
    {
        if (m_Operation->FinishStream())
            m_StoredInCache.store(!m_Operation->GetCachePath().empty());
        else
        {
            m_Error = m_Operation->GetErrorMessage();
            m_Failed.store(true);
        }
    }
    if (last)
    {
        m_Complete.store(true);
        Release();
    }
}

uint64_t AssetBundleDownloadStream::GetExpectedSize() const
{
    return m_Operation != nullptr ? m_Operation->GetExpectedSize() : 0;
}

void AssetBundleDownloadStream::SetPriority(int priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

void AssetBundleDownloadStream::MarkDoneIfComplete()
{
    Mutex::AutoLock lock(StreamLock());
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
    if (m_BundleInstanceID != 0)
        return m_BundleInstanceID;
    if (m_Failed.load() || m_Operation == nullptr)
        return 0;
    m_Operation->CompleteOnMainThread();
    DownloadedAssetBundle* bundle = m_Operation->GetAssetBundle();
    m_BundleInstanceID = bundle != nullptr ? bundle->GetInstanceID() : 0;
    if (bundle == nullptr)
    {
        m_Error = m_Operation->GetErrorMessage();
        m_Failed.store(true);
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
        const bool last = stream->m_RefCount == 1;
        stream->Release();  // unlinks it when that was the last reference
        if (!last)
            stream->Unlink();
    }
}
