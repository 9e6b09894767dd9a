#pragma once
// The download behind loading an asset bundle from the cache or else by downloading it: it looks
// for the bundle in the on-disk cache under its version hash, downloads it (storing it in the
// cache) only when it is not there, then loads the freshly cached copy. It only ever yields an
// asset bundle; the raw-data accessors refuse.

#include "GameManagers/Downloads/WWW.h"

class AssetBundleLoadFromCacheOperation;

class WWWCached : public WWW
{
public:
    WWWCached(const QorvaStr& url, const Hash128& version, uint32_t crc);

    const uint8_t* GetData() override;
    size_t GetSize() override;
    QorvaStr GetText() override;
    dynamic_array<uint8_t> GetBytes() override;
    float GetUploadProgress() override;
    void Dispose() override;
    float GetProgress() const override;
    QorvaStr GetError() override;
    QorvaStr GetUrl() const override { return QorvaStr(m_URL); }
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    void SetPriority(int priority) override;
    bool IsDone() override;
    DownloadedAssetBundle* GetAssetBundle() override;
    DownloadKind GetDownloadKind() const override { return kCachedDownload; }

    // Whether a download was needed (for tests and the progress rules).
    bool HasStartedDownload() const { return m_DownloadsStarted > 0; }
    int GetDownloadsStarted() const { return m_DownloadsStarted; }

    ~WWWCached() override;

private:
    void StartDownload(bool storeInCache);
    void StartCacheLoad();
    void ReleaseCacheLoad();
    void ReleaseDownload();
    void TakeErrorAndFinish(const QorvaStr& error);
    bool CacheLoadSucceeded() const;

    char* m_URL;
    bool m_CameFromDownload;
    bool m_Finished;
    WWW* m_Download;
    AssetBundleLoadFromCacheOperation* m_CacheLoad;
    int m_DownloadsStarted;
    bool m_DownloadStoresInCache;
};
