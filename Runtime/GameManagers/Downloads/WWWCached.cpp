/*
 * Produces an asset bundle in up to two stages: a cache load, then a download if the cache gave
 * nothing usable. The non-null one of m_CacheLoad and m_Download tells which stage is running, and
 * m_Finished ends both. IsDone is what moves the work from stage to stage, so somebody has to keep
 * calling it; BlockUntilDone does so in a loop. The bundle is kept as an instance id, which
 * outlives the load or download that made it.
 */
#include "GameManagers/Downloads/WWWCached.h"

#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleLoadServices.h"
#include "GameManagers/Loading/PreloadManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"

#include <cstring>

namespace
{
const char* const kRawDataRefusal = "WWWCached data can only be accessed using the assetBundle property!";
// Pause between polls in the blocking loops, about 20 rounds a second.
constexpr double kPollSeconds = 0.05;
}

WWWCached::WWWCached(const QorvaStr& url, const Hash128& version, uint32_t crc)
    : WWW(false, version, crc), m_CameFromDownload(false), m_Finished(false), m_Download(nullptr), m_DownloadsStarted(0),
      m_Services(GetAssetBundleLoadServices()), m_CacheLoad(nullptr), m_BundleInstanceID(0), m_BundleHandedOut(false)
{
    m_URL = static_cast<char*>(QORVA_MALLOC(kMemFile, url.size() + 1));
    std::memcpy(m_URL, url.c_str(), url.size() + 1);
    CachingManager& caching = GetCachingManager();
    // The cache load reads the cache's index: wait for the index thread rather than download what
    // may be cached (a short wait, once per run).
    if (m_Services != nullptr && caching.enabled)
        caching.GetCurrentCache().WaitUntilReady();
    // A cache load needs both the services and a ready cache. Lacking either, the download starts
    // at once and is told not to store its bundle.
    if (m_Services == nullptr || !caching.IsReady())
        StartDownload(false);
    else
        StartCacheLoad();
}

// Drops the references alone. A bundle already made stays loaded; unloading one is left to Cancel.
WWWCached::~WWWCached()
{
    QORVA_FREE(kMemFile, m_URL);
    ReleaseCacheLoad();
    ReleaseDownload();
}

// Needs m_Services, which the constructor has checked before coming here.
void WWWCached::StartCacheLoad()
{
    m_CacheLoad = m_Services->startCacheLoad(QorvaStr(m_URL), m_VersionHash, m_CRC, GetThreadPriority());
}

// The pointer is cleared because the other methods read a non-null m_CacheLoad as a load still to
// be dealt with.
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

// Releasing the previous download first keeps at most one alive. The new one is created at normal
// priority, so the current priority is handed on explicitly.
void WWWCached::StartDownload(bool storeInCache)
{
    ReleaseDownload();
    printf_console("starting www download: %s\n", m_URL);
    WWW::HeaderMap headers;
    // The download's bundle writer checks the CRC of the bundle's data and stores it in the cache.
    m_Download = WWW::Create(m_URL, nullptr, -1, headers, false, storeInCache, m_VersionHash, m_CRC);
    m_Download->SetThreadPriority(GetThreadPriority());
    ++m_DownloadsStarted;
}

// Id, result and message are all read before the load is released. The release must also precede
// StartDownload: IsDone looks at m_CacheLoad first and would not get to the download while it is
// set.
void WWWCached::TakeCacheLoadResult()
{
    // Read once the preload manager has integrated the load (and logged its error).
    m_BundleInstanceID = m_Services->getBundleInstanceID(m_CacheLoad);
    const uint32_t result = m_Services->getResult(m_CacheLoad);
    const QorvaStr message = m_Services->getErrorMessage(m_CacheLoad);
    ReleaseCacheLoad();
    // A bundle finishes the work, as do the two final results, with their message as the error.
    // With any other result m_Finished stays false, and later IsDone calls follow the download.
    if (m_BundleInstanceID != 0)
        m_Finished = true;
    else if (result == kAssetBundleLoadIncompatibleResult || result == kAssetBundleLoadAlreadyLoadedResult)
    {
        SetError(message);
        m_Finished = true;
    }
    else
        StartDownload(GetCachingManager().enabled);  // nothing usable in the cache
}

void WWWCached::TakeDownloadedBundle()
{
    const QorvaStr downloadError = m_Download->GetError();
    // GetError reports a failed writer as well, so this flag separates the two cases: an error
    // without it came from the transfer, and there is no bundle to ask for.
    const bool writerFailed = m_Download->HasStreamLoaderFailed();
    if (!downloadError.empty() && !writerFailed)
    {
        TakeErrorAndFinish(downloadError);
        return;
    }
    // A failed writer's load is completed too, so that its failure is logged once.
    if (!writerFailed)
        printf_console("loading from cache: %s\n", m_URL);
    // Set whether or not a bundle results; from here GetProgress gives 1 and GetUploadProgress 0.
    m_CameFromDownload = true;
    if (Object* bundle = m_Download->GetAssetBundle())
        m_BundleInstanceID = bundle->GetInstanceID();
    else
    {
        // Can be empty when the download had neither an error nor data, hence the general message
        // as a fallback. It is read while m_Download still exists.
        const QorvaStr error = m_Download->GetAssetBundleError();
        SetError(!error.empty() ? error : QorvaStr(Format("The AssetBundle '%s' could not be loaded", m_URL)));
    }
    m_Finished = true;
    ReleaseDownload();
}

bool WWWCached::IsDone()
{
    if (m_Finished)
        return true;
    if (m_CacheLoad != nullptr)
    {
        if (m_CacheLoad->GetState() == AsyncOperation::kDone)
            TakeCacheLoadResult();
        // Still false when the cache gave nothing and TakeCacheLoadResult has just started a
        // download.
        return m_Finished;
    }
    if (m_Download == nullptr || !m_Download->IsDone())
        return false;
    if (m_Services == nullptr)
    {
        // Nothing can make a bundle: the download's own outcome.
        const QorvaStr error = m_Download->GetError();
        SetError(!error.empty() ? error : QorvaStr("Asset bundles cannot be loaded in this player"));
        m_Finished = true;
        return true;
    }
    TakeDownloadedBundle();
    return m_Finished;
}

Object* WWWCached::GetAssetBundle()
{
    BlockUntilDone();
    // From here the bundle belongs to the caller, and Cancel will no longer unload it.
    m_BundleHandedOut = true;
    return m_BundleInstanceID != 0 ? Object::IDToPointer(m_BundleInstanceID) : nullptr;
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
    if (m_CameFromDownload || m_BundleInstanceID != 0)
        return 0.0f;
    return m_Download != nullptr ? m_Download->GetUploadProgress() : 0.0f;
}

// Ends in the finished state, so IsDone answers true afterwards and starts no further download.
// The return value is false in every case.
bool WWWCached::Cancel()
{
    if (m_Download != nullptr)
        m_Download->Cancel();
    // A running cache load is waited out, not abandoned. The loop calls UpdatePreloading itself
    // because it occupies the thread that would otherwise integrate the load.
    while (m_CacheLoad != nullptr && m_CacheLoad->GetState() != AsyncOperation::kDone)
    {
        Thread::Sleep(kPollSeconds);
        GetPreloadManager().UpdatePreloading();
    }
    // The load may have finished without IsDone having collected it; taking its id here lets the
    // bundle be unloaded below.
    if (m_CacheLoad != nullptr)
        m_BundleInstanceID = m_Services->getBundleInstanceID(m_CacheLoad);
    ReleaseCacheLoad();
    if (!m_BundleHandedOut && m_BundleInstanceID != 0)
    {
        if (Object* bundle = Object::IDToPointer(m_BundleInstanceID))
            m_Services->unloadBundle(bundle, true);
    }
    m_BundleInstanceID = 0;
    m_Finished = true;
    return false;
}

// Stays at 0 during the cache load, then either jumps to 1 with the cached bundle or follows the
// download.
float WWWCached::GetProgress()
{
    if (m_BundleInstanceID != 0 || m_CameFromDownload)
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

// This object's own error comes first; until one is stored, the running download's error shows
// through.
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
    // Without a download, either the cache load is pending, and GetAssetBundle can wait for it, or
    // the work has ended without an error.
    return m_Download != nullptr ? m_Download->HasDownloadedOrMayBlock() : true;
}

// IsDone is tested first, so finished work returns without sleeping. During a cache load the
// preload manager is driven from here, as this loop keeps the caller's thread busy.
void WWWCached::BlockUntilDone()
{
    while (!IsDone())
    {
        if (m_CacheLoad != nullptr)
            GetPreloadManager().UpdatePreloading();
        Thread::Sleep(kPollSeconds);
    }
}

void WWWCached::SetThreadPriority(int priority)
{
    // Kept even when neither stage is running, since StartDownload reads it for a download that
    // begins later.
    m_ThreadPriority = priority;
    if (m_CacheLoad != nullptr)
        m_CacheLoad->SetPriority(priority);
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}

// The error is stored before the download goes, because GetError could no longer get it from
// there.
void WWWCached::TakeErrorAndFinish(const QorvaStr& error)
{
    SetError(error);
    m_Finished = true;
    ReleaseDownload();
}
