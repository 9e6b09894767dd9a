#include "Web/DownloadHandlerAssetBundle.h"

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/AssetCache.h"

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, uint32_t crc)
    : m_Operation(QORVA_NEW(AssetBundleStreamLoadOperation, kMemLoadingOperation)(QorvaStr(url), true))
{
    m_Operation->SetExpectedCRC(crc);
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, const Hash128& version, uint32_t crc)
    : DownloadHandlerAssetBundle(url, crc)
{
    CachingManager& caching = GetCachingManager();
    if (caching.enabled)
        m_Operation->SetCacheEntryName(MakeCacheEntryName(caching.GetCurrentCache(), QorvaStr(url), version));
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle() { ReleaseOperation(); }

void DownloadHandlerAssetBundle::ReleaseOperation()
{
    if (m_Operation == nullptr)
        return;
    if (!m_Completed)
    {
        // Never integrated: the load is given up with its converted data.
        m_Operation->SetResult(kAssetBundleLoadCancelled);
        m_Operation->Release();
    }
    m_Operation->Release();
    m_Operation = nullptr;
}

void DownloadHandlerAssetBundle::Fail()
{
    ErrorString(Format("Error while downloading Asset Bundle: %s", m_Operation->GetErrorMessage().c_str()));
    m_State.store(kFailed, std::memory_order_release);
}

WebError DownloadHandlerAssetBundle::Prepare()
{
    if (!m_Operation->GetCacheEntryName().empty())
    {
        // The cache's index is read by its own thread at start-up.
        GetCachingManager().GetCurrentCache().WaitUntilReady();
        if (m_Operation->LoadFromCache())
        {
            m_FromCache = true;
            m_State.store(kDataComplete, std::memory_order_release);
            return kWebErrorOKCached;
        }
    }
    m_State.store(kReceiving, std::memory_order_release);
    return kWebErrorOK;
}

size_t DownloadHandlerAssetBundle::OnReceiveData(const void* data, size_t length)
{
    const int state = GetState();
    if (state == kFailed || m_Completed)
        return 0;
    if (state != kReceiving)
        return length;
    if (!m_Operation->FeedData(data, length))
    {
        Fail();
        return 0;
    }
    AddBytesReceived(length);
    return length;
}

void DownloadHandlerAssetBundle::OnCompleteContent()
{
    if (GetState() != kReceiving || m_Completed)
        return;
    if (!m_Operation->Finish())
    {
        Fail();
        return;
    }
    m_State.store(kDataComplete, std::memory_order_release);
}

void DownloadHandlerAssetBundle::OnRequestFailed()
{
    // The bundle is made only on the main thread when asked for, so a failed request has none:
    // the load stays until clean-up, which gives it up.
    if (GetState() != kBundleObtained)
        m_State.store(kFailed, std::memory_order_release);
}

size_t DownloadHandlerAssetBundle::GetExpectedLength() const
{
    return m_Operation != nullptr ? static_cast<size_t>(m_Operation->GetArchiveSize()) : 0;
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

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    // Only a load whose data all arrived is integrated: a failed download has said why once
    // already (its feed or its finish) and gives no bundle without another word.
    if (!m_Completed && m_Operation != nullptr && GetState() == kDataComplete)
    {
        // Completed once: an integration that fails logs the load's failure.
        m_Completed = true;
        m_Operation->CompleteSynchronously();
        m_BundleInstanceID = m_Operation->GetBundleInstanceID();
        if (m_Operation->GetResult() != kAssetBundleLoadSuccess)
            ErrorString(Format("Error while getting Asset Bundle: %s", m_Operation->GetErrorMessage().c_str()));
        if (m_BundleInstanceID != 0)
            m_State.store(kBundleObtained, std::memory_order_release);
        else
            m_State.store(kFailed, std::memory_order_release);
    }
    return m_BundleInstanceID != 0 ? InstanceIDToAssetBundle(m_BundleInstanceID) : nullptr;
}
