#pragma once
// The download handler that streams the body into an asset-bundle load while it arrives, or, for a
// version already in the cache, skips the transfer and loads the bundle from the cache. It keeps no
// bytes itself.

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Strings/QorvaString.h"
#include "Web/DownloadHandler.h"

#include <atomic>

class AssetBundleDownloadStream;
class AssetBundleLoadFromCacheOperation;
class DownloadedAssetBundle;

class DownloadHandlerAssetBundle : public DownloadHandler
{
public:
    enum State
    {
        kFailed = -1,
        kCreated = 0,
        kReceiving = 1,
        kDataComplete = 2,
        kBundleObtained = 3
    };

    // Streamed, not cached.
    DownloadHandlerAssetBundle(const char* url, uint32_t crc);
    // A version: loaded from the cache when there, else streamed and stored in the cache.
    DownloadHandlerAssetBundle(const char* url, const Hash128& version, uint32_t crc);
    ~DownloadHandlerAssetBundle() override;

    WebError Prepare() override;
    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t) override {}
    void OnCompleteContent() override;
    void OnRequestFailed() override;
    const uint8_t* GetData() const override { return nullptr; }
    size_t GetExpectedLength() const override;
    size_t GetDataLength() const override { return GetExpectedLength(); }
    float GetProgress() const override;
    bool IsDone() const override;
    void CopyData(WebByteArray& out) const override { out.clear(); }

    // Main thread: the bundle (made on the first call, the same one afterwards), or null.
    DownloadedAssetBundle* GetAssetBundle();
    int GetState() const { return m_State.load(std::memory_order_acquire); }

private:
    void ReleaseStream();

    QorvaStr m_Url;
    Hash128 m_Version;
    uint32_t m_CRC;
    bool m_HasVersion;
    AssetBundleDownloadStream* m_Stream = nullptr;
    bool m_StreamFinished = false;  // the last chunk went in (it dropped the stream's creator reference)
    AssetBundleLoadFromCacheOperation* m_CacheLoad = nullptr;
    int m_BundleInstanceID = 0;
    std::atomic<int> m_State{kCreated};
};
