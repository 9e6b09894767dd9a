#include "GameManagers/Downloads/WWWCached.h"

#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleLoadServices.h"
#include "GameManagers/Downloads/AssetBundleLoading.h"
#include "GameManagers/Loading/PreloadManager.h"

#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/Object.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"

#include <cstring>

namespace
{
const char* const kRawDataRefusal = "WWWCached data can only be accessed using the assetBundle property!";
constexpr double kPollSeconds = 0.05;
}

WWWCached::WWWCached(const QorvaStr& url, const Hash128& version, uint32_t crc)
    : WWW(false, version, crc), m_CameFromDownload(false), m_Finished(false), m_Download(nullptr), m_CacheLoad(nullptr),
      m_DownloadsStarted(0), m_DownloadStoresInCache(false), m_Services(GetAssetBundleLoadServices()), m_BundleLoad(nullptr),
      m_BundleInstanceID(0), m_BundleHandedOut(false)
{
    m_URL = static_cast<char*>(QORVA_MALLOC(kMemFile, url.size() + 1));
    std::memcpy(m_URL, url.c_str(), url.size() + 1);
    CachingManager& caching = GetCachingManager();
    // The subsystem's cache load reads the cache's index: wait for the index thread rather than
    // download what may be cached (a short wait, once per run).
    if (m_Services != nullptr && caching.enabled)
        caching.GetCurrentCache().WaitUntilReady();
    if (!caching.IsReady())
    {
        StartDownload(false);
        return;
    }
    if (m_Services != nullptr)
        StartBundleLoad(false);
    else
        StartCacheLoad();
}

WWWCached::~WWWCached()
{
    QORVA_FREE(kMemFile, m_URL);
    ReleaseCacheLoad();
    ReleaseBundleLoad();
    ReleaseDownload();
}

void WWWCached::StartBundleLoad(bool store)
{
    ReleaseBundleLoad();
    if (!store)
        m_BundleLoad = m_Services->startCacheLoad(QorvaStr(m_URL), m_VersionHash, m_CRC, GetThreadPriority());
    else
        m_BundleLoad = m_Services->startStore(QorvaStr(m_URL), m_VersionHash, m_CRC, m_Download->GetData(), m_Download->GetSize(),
                                              GetThreadPriority());
}

void WWWCached::ReleaseBundleLoad()
{
    if (m_BundleLoad != nullptr)
        m_BundleLoad->Release();
    m_BundleLoad = nullptr;
}

bool WWWCached::IsDoneWithBundleLoads()
{
    if (m_BundleLoad != nullptr)
    {
        // The load's result is read once the preload manager has integrated it (and logged its error).
        if (m_BundleLoad->GetState() != AsyncOperation::kDone)
            return false;
        m_BundleInstanceID = m_Services->getBundleInstanceID(m_BundleLoad);
        const uint32_t result = m_Services->getResult(m_BundleLoad);
        const QorvaStr message = m_Services->getErrorMessage(m_BundleLoad);
        ReleaseBundleLoad();
        if (m_BundleInstanceID != 0)
        {
            m_Finished = true;
            return true;
        }
        if (m_CameFromDownload || result == kAssetBundleLoadIncompatibleResult || result == kAssetBundleLoadAlreadyLoadedResult)
        {
            SetError(message.empty() ? QorvaStr(Format("The AssetBundle '%s' could not be loaded", m_URL)) : message);
            m_Finished = true;
            return true;
        }
        // Nothing usable in the cache: download.
        StartDownload(false);
        return false;
    }
    if (m_Download == nullptr || !m_Download->IsDone())
        return false;
    const QorvaStr downloadError = m_Download->GetError();
    if (!downloadError.empty())
    {
        TakeErrorAndFinish(downloadError);
        return false;
    }
    printf_console("loading from cache: %s\n", m_URL);
    m_CameFromDownload = true;
    StartBundleLoad(true);
    ReleaseDownload();
    return false;
}

Object* WWWCached::GetAssetBundleObject()
{
    if (m_Services == nullptr)
        return GetAssetBundle();
    BlockUntilDone();
    m_BundleHandedOut = true;
    return m_BundleInstanceID != 0 ? Object::IDToPointer(m_BundleInstanceID) : nullptr;
}

void WWWCached::StartCacheLoad()
{
    m_CacheLoad = QORVA_NEW(AssetBundleLoadFromCacheOperation, kMemLoadingOperation)(QorvaStr(m_URL), m_VersionHash, m_CRC);
    m_CacheLoad->SetPriority(GetThreadPriority());
    m_CacheLoad->Start();
}

void WWWCached::ReleaseCacheLoad()
{
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
    m_CacheLoad = nullptr;
}

void WWWCached::ReleaseDownload()
{
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

void WWWCached::StartDownload(bool storeInCache)
{
    ReleaseDownload();
    printf_console("starting www download: %s\n", m_URL);
    WWW::HeaderMap headers;
    // With the subsystem's loads the store checks the CRC of the bundle's data; the download itself
    // checks nothing.
    m_Download = WWW::Create(m_URL, nullptr, -1, headers, false, storeInCache, m_VersionHash, m_Services != nullptr ? 0 : m_CRC);
    m_DownloadStoresInCache = storeInCache;
    m_Download->SetThreadPriority(GetThreadPriority());
    ++m_DownloadsStarted;
}

DownloadedAssetBundle* WWWCached::PeekCacheLoadBundle() const
{
    return m_CacheLoad != nullptr && m_CacheLoad->IsDone() ? m_CacheLoad->GetAssetBundle() : nullptr;
}

bool WWWCached::CacheLoadSucceeded() const
{
    return m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetResult() == AssetBundleLoadFromCacheOperation::kSuccess &&
           m_CacheLoad->GetAssetBundle() != nullptr;
}

const uint8_t* WWWCached::GetData()
{
    ErrorString(kRawDataRefusal);
    return nullptr;
}

size_t WWWCached::GetSize()
{
    ErrorString(kRawDataRefusal);
    return 0;
}

const uint8_t* WWWCached::GetPartialData()
{
    ErrorString(kRawDataRefusal);
    return nullptr;
}

size_t WWWCached::GetPartialSize()
{
    ErrorString(kRawDataRefusal);
    return 0;
}

float WWWCached::GetUploadProgress()
{
    if (m_CameFromDownload || CacheLoadSucceeded())
        return 0.0f;
    return m_Download != nullptr ? m_Download->GetUploadProgress() : 0.0f;
}

bool WWWCached::Cancel()
{
    if (m_Download != nullptr)
        m_Download->Cancel();
    if (m_Services != nullptr)
    {
        while (m_BundleLoad != nullptr && m_BundleLoad->GetState() != AsyncOperation::kDone)
        {
            Thread::Sleep(kPollSeconds);
            GetPreloadManager().UpdatePreloading();
        }
        if (m_BundleLoad != nullptr)
            m_BundleInstanceID = m_Services->getBundleInstanceID(m_BundleLoad);
        ReleaseBundleLoad();
        if (!m_BundleHandedOut && m_BundleInstanceID != 0)
        {
            if (Object* bundle = Object::IDToPointer(m_BundleInstanceID))
                m_Services->unloadBundle(bundle, true);
        }
        m_BundleInstanceID = 0;
        m_Finished = true;
        return false;
    }
    if (m_CacheLoad != nullptr && !m_CameFromDownload)
    {
        while (!m_CacheLoad->IsDone())
        {
            Thread::Sleep(kPollSeconds);
            GetPreloadManager().UpdatePreloading();
        }
        if (DownloadedAssetBundle* bundle = m_CacheLoad->GetAssetBundle())
            UnloadAssetBundleFiles(bundle, true);
    }
    m_Finished = true;
    return false;
}

float WWWCached::GetProgress()
{
    if (m_Services != nullptr && (m_BundleInstanceID != 0 || m_BundleLoad != nullptr))
        return m_BundleInstanceID != 0 || m_CameFromDownload ? 1.0f : 0.0f;
    if (m_CameFromDownload)
        return 1.0f;
    if (m_CacheLoad != nullptr && m_CacheLoad->IsDone() &&
        m_CacheLoad->GetResult() == AssetBundleLoadFromCacheOperation::kSuccess)
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

QorvaStr WWWCached::GetError()
{
    QorvaStr error = GetStoredError();
    if (!error.empty())
        return error;
    return m_Download != nullptr ? m_Download->GetError() : QorvaStr();
}

bool WWWCached::HasDownloadedOrMayBlock()
{
    const QorvaStr error = GetError();
    if (!error.empty())
    {
        LogDataOfFailedDownload(error);
        return false;
    }
    return m_Download != nullptr ? m_Download->HasDownloadedOrMayBlock() : true;
}

void WWWCached::BlockUntilDone()
{
    while (!IsDone())
    {
        if (m_CacheLoad != nullptr || m_BundleLoad != nullptr)
            GetPreloadManager().UpdatePreloading();
        Thread::Sleep(kPollSeconds);
    }
}

void WWWCached::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (m_CacheLoad != nullptr)
        m_CacheLoad->SetPriority(priority);
    if (m_BundleLoad != nullptr)
        m_BundleLoad->SetPriority(priority);
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}

void WWWCached::TakeErrorAndFinish(const QorvaStr& error)
{
    SetError(error);
    m_Finished = true;
    ReleaseDownload();
}

bool WWWCached::IsDone()
{
    if (m_Finished)
        return true;
    if (m_Services != nullptr)
        return IsDoneWithBundleLoads();
    if (m_Download == nullptr)
    {
        if (m_CacheLoad == nullptr || !m_CacheLoad->IsDone())
            return false;
        DownloadedAssetBundle* bundle = m_CacheLoad->GetAssetBundle();
        const int result = m_CacheLoad->GetResult();
        if (result != AssetBundleLoadFromCacheOperation::kSuccess || bundle == nullptr)
        {
            if (result == AssetBundleLoadFromCacheOperation::kCRCMismatch || result == AssetBundleLoadFromCacheOperation::kDataCorrupted)
            {
                SetError(m_CacheLoad->GetErrorMessage());
                m_Finished = true;
            }
            else
                StartDownload(m_CameFromDownload ? false : GetCachingManager().storeDownloadsInCache);
            ReleaseCacheLoad();
            return false;
        }
        QorvaStr error = GetStoredError();
        if (!bundle->SetURL(QorvaStr(m_URL), error))
        {
            SetError(error);
            m_Finished = true;
            return false;
        }
        return true;
    }
    if (!m_Download->IsDone())
        return false;
    const QorvaStr downloadError = m_Download->GetError();
    if (m_DownloadStoresInCache)
    {
        if (downloadError.empty())
        {
            printf_console("loading from cache: %s\n", m_URL);
            m_CameFromDownload = true;
            ReleaseDownload();
            StartCacheLoad();
            return false;
        }
        if (m_Download->HasStreamLoaderFailed())
        {
            // Storing into the cache failed in the bundle stream: download again without storing.
            StartDownload(false);
            return false;
        }
    }
    else if (downloadError.empty())
        return true;
    TakeErrorAndFinish(downloadError);
    return false;
}

DownloadedAssetBundle* WWWCached::GetAssetBundle()
{
    BlockUntilDone();
    if (m_Download != nullptr)
        return m_Download->GetAssetBundle();
    if (m_CacheLoad != nullptr)
    {
        m_CameFromDownload = true;
        return m_CacheLoad->GetAssetBundle();
    }
    return nullptr;
}
