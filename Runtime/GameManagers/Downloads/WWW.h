#pragma once
// The legacy download object, as far as cached asset-bundle downloads need it until the HTTP
// subsystem lands: the base with its version hash, CRC, priority, error text under a lock and
// reference count, and a download of "file://" URLs on a "WWWCurl" thread that recognises an
// asset bundle from its first bytes and feeds it into an AssetBundleDownloadStream.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Mutex.h"

#include <atomic>
#include <map>

class DownloadedAssetBundle;
class AssetBundleDownloadStream;

class WWW
{
public:
    enum DownloadKind
    {
        kDownload = 0,
        kCachedDownload = 2
    };
    typedef std::map<QorvaStr, QorvaStr> HeaderMap;

    // A download of the URL; only "file://" URLs are served on this platform (others end with an
    // error). With storeInCache, an asset bundle it receives is written into the cache.
    static WWW* Create(const QorvaStr& url, const dynamic_array<uint8_t>* postData, const HeaderMap& headers,
                       const Hash128& version, uint32_t crc, bool storeInCache);

    void Retain() { m_RefCount.fetch_add(1); }
    void Release();

    // Raw data: the received bytes and their count, the bytes as text, a copy of the bytes.
    virtual const uint8_t* GetData();
    virtual size_t GetSize();
    virtual QorvaStr GetText();
    virtual dynamic_array<uint8_t> GetBytes();
    virtual float GetUploadProgress() { return 1.0f; }
    virtual void Dispose() {}
    virtual float GetProgress() const = 0;
    // Empty without an error.
    virtual QorvaStr GetError();
    virtual QorvaStr GetUrl() const = 0;
    // False (with the error logged) when the data of a failed download is asked for.
    virtual bool HasDownloadedOrMayBlock();
    virtual void BlockUntilDone();
    virtual void SetPriority(int priority) { m_Priority.store(priority); }
    virtual bool IsDone() = 0;
    virtual DownloadedAssetBundle* GetAssetBundle() = 0;
    virtual DownloadKind GetDownloadKind() const { return kDownload; }
    // One step of waiting (the cached download's loops call it between polls).
    virtual void WaitStep() {}

    // Whether the received asset bundle was written into the cache.
    virtual bool IsStoredInCache() const { return false; }
    // Whether the error came from the asset-bundle stream rather than the transfer.
    virtual bool IsErrorFromAssetBundleStream() const { return false; }

    int GetPriority() const { return m_Priority.load(); }
    const Hash128& GetVersionHash() const { return m_VersionHash; }
    uint32_t GetCRC() const { return m_CRC; }

    // Destroyed by the last Release.
    virtual ~WWW();

protected:
    WWW(const Hash128& version, uint32_t crc);
    void SetError(const QorvaStr& error);
    QorvaStr GetErrorLocked() const;

    Hash128 m_VersionHash;
    uint32_t m_CRC;
    std::atomic<int> m_Priority;
    mutable Mutex m_ErrorLock;
    QorvaStr m_Error;
    // Set once by the transfer thread on the first chunk of a bundle.
    std::atomic<AssetBundleDownloadStream*> m_Stream;
    AssetBundleDownloadStream* Stream() const { return m_Stream.load(); }

private:
    std::atomic<int32_t> m_RefCount;
};

// "You are trying to load data from a www stream which had the following error when downloading.\n%s"
void LogDataOfFailedDownload(const QorvaStr& error);
