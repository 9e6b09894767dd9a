#pragma once
// The download handler that streams the body into an asset-bundle stream load while it arrives,
// or, for a version already in the disk cache, skips the transfer and opens the cached entry. It
// keeps no bytes itself; the bundle is made on the main thread when first asked for.

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Strings/QorvaString.h"
#include "Web/DownloadHandler.h"

#include <atomic>

class AssetBundle;
class AssetBundleStreamLoadOperation;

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

    // Main thread: the first call completes the load ("Error while getting Asset Bundle: %s" when it
    // failed); the bundle, the same one afterwards, or null.
    AssetBundle* GetAssetBundle();
    int GetState() const { return m_State.load(std::memory_order_acquire); }
    // Whether the bundle came from the disk cache without a transfer.
    bool IsFromCache() const { return m_FromCache; }

private:
    void Fail();
    void ReleaseOperation();

    AssetBundleStreamLoadOperation* m_Operation;
    bool m_Completed = false;  // the load was integrated (its background work's reference dropped)
    bool m_FromCache = false;
    int m_BundleInstanceID = 0;
    std::atomic<int> m_State{kCreated};
};
