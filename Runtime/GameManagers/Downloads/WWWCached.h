#pragma once
// The download behind loading an asset bundle from the cache or else by downloading it: it looks
// for the bundle in the on-disk cache under its version hash, downloads it (storing it in the
// cache) only when it is not there, then loads the freshly cached copy. It only ever yields an
// asset bundle; the raw-data accessors refuse. With the asset-bundle subsystem's loads installed
// (AssetBundleLoadServices) the cache load and the store are theirs: the cache load first, a
// download when it finds nothing usable (results 6 and 7 are final), then the downloaded bytes
// stored, converted and integrated as the cached copy.

#include "GameManagers/Downloads/WWW.h"

class AssetBundleLoadFromCacheOperation;
class AsyncOperation;
struct AssetBundleLoadServices;

class WWWCached : public WWW
{
public:
    WWWCached(const QorvaStr& url, const Hash128& version, uint32_t crc);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override;
    size_t GetSize() override;
    size_t GetPartialSize() override;
    double GetETA() override { return IsDone() ? 0.0 : (m_Download != nullptr ? m_Download->GetETA() : 0.0); }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    // Gives up the cache load's bundle when it was not handed out (main thread).
    bool Cancel() override;
    bool IsDone() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    QorvaStr GetError() override;
    QorvaStr GetUrl() override { return QorvaStr(m_URL); }
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    DownloadKind GetType() override { return kCachedDownload; }
    void SetThreadPriority(int priority) override;
    bool IsDownloadDone() override { return IsDone(); }
    DownloadedAssetBundle* GetAssetBundle() override;
    Object* GetAssetBundleObject() override;

    // Whether a download was needed (for tests and the progress rules).
    bool HasStartedDownload() const { return m_DownloadsStarted > 0; }
    int GetDownloadsStarted() const { return m_DownloadsStarted; }
    // The cache load's bundle without handing it out (null when there is none yet).
    DownloadedAssetBundle* PeekCacheLoadBundle() const;

    ~WWWCached() override;

private:
    void StartDownload(bool storeInCache);
    void StartCacheLoad();
    void ReleaseCacheLoad();
    void ReleaseDownload();
    void TakeErrorAndFinish(const QorvaStr& error);
    bool CacheLoadSucceeded() const;
    // The subsystem's loads.
    void StartBundleLoad(bool store);
    void ReleaseBundleLoad();
    bool IsDoneWithBundleLoads();

    char* m_URL;
    bool m_CameFromDownload;
    bool m_Finished;
    WWW* m_Download;
    AssetBundleLoadFromCacheOperation* m_CacheLoad;
    int m_DownloadsStarted;
    bool m_DownloadStoresInCache;
    const AssetBundleLoadServices* m_Services;
    AsyncOperation* m_BundleLoad;
    int32_t m_BundleInstanceID;
    bool m_BundleHandedOut;
};
