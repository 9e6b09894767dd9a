#pragma once
// The download behind loading an asset bundle from the cache or else by downloading it: the
// asset-bundle subsystem's cache load (AssetBundleLoadServices) looks for the bundle in the on-disk
// cache under its version hash; when it finds nothing usable (results 6 and 7 are final) the
// bundle is downloaded, its writer storing it as the cache entry while it arrives, and the bundle
// is made from that entry. It only ever yields an asset bundle; the raw-data accessors refuse.
// Without the subsystem's loads it downloads and yields what the download yields (nothing).

#include "GameManagers/Downloads/WWW.h"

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
    // Gives up the bundle when it was not handed out (main thread).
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
    Object* GetAssetBundle() override;

    // Whether a download was needed (for tests and the progress rules).
    bool HasStartedDownload() const { return m_DownloadsStarted > 0; }
    int GetDownloadsStarted() const { return m_DownloadsStarted; }
    // The bundle made so far without handing it out (0: none yet).
    int32_t PeekBundleInstanceID() const { return m_BundleInstanceID; }

    ~WWWCached() override;

private:
    void StartDownload(bool storeInCache);
    void ReleaseDownload();
    void TakeErrorAndFinish(const QorvaStr& error);
    void StartCacheLoad();
    void ReleaseCacheLoad();
    // After the cache load's integration: done with its bundle or a final error, else downloading.
    void TakeCacheLoadResult();
    // After the download: the bundle its writer stored, or the download's error.
    void TakeDownloadedBundle();

    char* m_URL;
    bool m_CameFromDownload;
    bool m_Finished;
    WWW* m_Download;
    int m_DownloadsStarted;
    const AssetBundleLoadServices* m_Services;
    AsyncOperation* m_CacheLoad;
    int32_t m_BundleInstanceID;
    bool m_BundleHandedOut;
};
