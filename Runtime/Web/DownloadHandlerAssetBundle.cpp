#include "Web/DownloadHandlerAssetBundle.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/Downloads/AssetBundleLoading.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Objects/BaseClasses/Object.h"

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, uint32_t crc)
    : m_Url(url), m_CRC(crc), m_HasVersion(false)
{
    m_Stream = QORVA_NEW(AssetBundleDownloadStream, kMemFile)(m_Url, Hash128(), crc, false);
    m_Stream->Retain();  // the handler's; the stream's own goes with its last chunk
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, const Hash128& version, uint32_t crc)
    : m_Url(url), m_Version(version), m_CRC(crc), m_HasVersion(true)
{
    m_Stream = QORVA_NEW(AssetBundleDownloadStream, kMemFile)(m_Url, version, crc, GetCachingManager().storeDownloadsInCache);
    m_Stream->Retain();
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    ReleaseStream();
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
}

void DownloadHandlerAssetBundle::ReleaseStream()
{
    if (m_Stream == nullptr)
        return;
    if (!m_StreamFinished)
        m_Stream->Release();  // the creator's reference, which a last chunk would have dropped
    m_Stream->Release();
    m_Stream = nullptr;
}

WebError DownloadHandlerAssetBundle::Prepare()
{
    if (m_HasVersion && IsVersionCached(m_Url, m_Version))
    {
        // The bundle comes from the cache (loaded on the main thread when read): no transfer.
        ReleaseStream();
        m_State.store(kDataComplete, std::memory_order_release);
        return kWebErrorOKCached;
    }
    m_State.store(kReceiving, std::memory_order_release);
    return kWebErrorOK;
}

size_t DownloadHandlerAssetBundle::OnReceiveData(const void* data, size_t length)
{
    const int state = GetState();
    if (m_Stream == nullptr || m_BundleInstanceID != 0 || state == kFailed)
        return 0;
    if (state != kReceiving)
        return length;
    m_Stream->Feed(data, length, false);
    if (m_Stream->IsFailed())
    {
        ErrorString(Format("Error while downloading Asset Bundle: %s", m_Stream->GetError().c_str()));
        m_State.store(kFailed, std::memory_order_release);
        return 0;
    }
    AddBytesReceived(length);
    return length;
}

void DownloadHandlerAssetBundle::OnCompleteContent()
{
    if (m_Stream == nullptr || m_BundleInstanceID != 0 || GetState() != kReceiving)
        return;
    m_Stream->Feed(nullptr, 0, true);
    m_StreamFinished = true;
    if (m_Stream->IsFailed())
    {
        ErrorString(Format("Error while downloading Asset Bundle: %s", m_Stream->GetError().c_str()));
        m_State.store(kFailed, std::memory_order_release);
        return;
    }
    m_State.store(kDataComplete, std::memory_order_release);
}

void DownloadHandlerAssetBundle::OnRequestFailed()
{
    // The bundle is made only on the main thread once the request is done, so a failed request has
    // none to unload: its stream (and the load it feeds) goes.
    ReleaseStream();
    if (GetState() != kBundleObtained)
        m_State.store(kFailed, std::memory_order_release);
}

size_t DownloadHandlerAssetBundle::GetExpectedLength() const
{
    AssetBundleDownloadStream* stream = m_Stream;
    return stream != nullptr ? (size_t)stream->GetExpectedSize() : 0;
}

float DownloadHandlerAssetBundle::GetProgress() const
{
    const int state = GetState();
    if (state == kDataComplete || state == kBundleObtained)
        return 1.0f;
    const size_t expected = GetExpectedLength();
    if (expected == 0)
        return 0.0f;
    const float progress = (float)GetBytesReceived() / (float)expected;
    return progress > 1.0f ? 1.0f : progress;
}

bool DownloadHandlerAssetBundle::IsDone() const
{
    const int state = GetState();
    return state == kDataComplete || state == kBundleObtained;
}

DownloadedAssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    if (GetState() == kBundleObtained)
        return dynamic_cast<DownloadedAssetBundle*>(Object::IDToPointer(m_BundleInstanceID));
    if (GetState() != kDataComplete)
        return nullptr;
    DownloadedAssetBundle* bundle = nullptr;
    QorvaStr error;
    if (m_Stream != nullptr)
    {
        const int id = m_Stream->GetAssetBundleInstanceID();
        bundle = dynamic_cast<DownloadedAssetBundle*>(Object::IDToPointer(id));
        if (bundle == nullptr)
            error = m_Stream->GetError();
    }
    else
    {
        // The cached version: its load is a queued loading operation whose last part runs here.
        if (m_CacheLoad == nullptr)
        {
            m_CacheLoad = QORVA_NEW(AssetBundleLoadFromCacheOperation, kMemLoadingOperation)(m_Url, m_Version, m_CRC);
            m_CacheLoad->Start();
        }
        while (!m_CacheLoad->IsDone())
        {
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(0.001);
        }
        bundle = m_CacheLoad->GetResult() == AssetBundleLoadFromCacheOperation::kSuccess ? m_CacheLoad->GetAssetBundle() : nullptr;
        if (bundle == nullptr)
            error = m_CacheLoad->GetErrorMessage();
    }
    if (bundle != nullptr && !bundle->SetURL(m_Url, error))
        bundle = nullptr;
    if (bundle == nullptr)
    {
        ErrorString(Format("Error while getting Asset Bundle: %s", error.c_str()));
        m_State.store(kFailed, std::memory_order_release);
        return nullptr;
    }
    m_BundleInstanceID = bundle->GetInstanceID();
    m_State.store(kBundleObtained, std::memory_order_release);
    return bundle;
}
