#pragma once
// The legacy download object: one GET or POST to a URL, the whole body kept in memory and, when the
// body is an asset-bundle archive, streamed into its bundle writer (AssetBundleDownloadStream) while
// it arrives.
// This is the base that every download kind shares (stream loader, error text under a lock, cache
// flag, version hash, CRC, priority, response headers, reference count). The transfer kind is
// installed by the web module (`WWW::SetCreator`); without it every download ends at once with
// "Unsupported protocol".

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>

class AssetBundleDownloadStream;
class Object;

class WWW
{
public:
    enum DownloadKind
    {
        kDownload = 0,
        kCachedDownload = 2
    };
    // Request headers, ordered by plain byte-wise comparison of the names.
    typedef std::map<QorvaStr, QorvaStr> HeaderMap;

    // The transfer kind's constructor: URL, post data (or null), post length (-1 for none), the
    // header map (already holding "X-Qorva-Version" for http URLs), cache flag, version hash, CRC.
    typedef WWW* (*Creator)(const char* url, const void* postData, int postLength, const HeaderMap& headers,
                            bool cache, const Hash128& version, uint32_t crc);
    static void SetCreator(Creator creator);
    static Creator GetCreator();

    // A download with one reference. For a URL of at least 4 characters starting with "http", the
    // copy of the headers gets "X-Qorva-Version".
    static WWW* Create(const char* url, const void* postData, int postLength, const HeaderMap& headers, bool ignored,
                       bool cache, const Hash128& version, uint32_t crc);

    void Retain() { m_RefCount.fetch_add(1); }
    // The release that reaches zero destroys the object (a running transfer is joined first).
    void Release();
    int GetReferenceCount() const { return m_RefCount.load(); }
    // With cancel, a job of the engine's queue cancels and then releases (so the joining destructor
    // runs off the main thread); without, one reference is dropped at once.
    static void Dispose(WWW* www, bool cancel);

    // Calls callback (object, user data) once the download is done, from the delayed calls of the
    // main thread (never at once); cleanup (user data) runs however the wait ends.
    typedef int (*DoneCallback)(Object* object, void* userData);
    typedef void (*CleanupCallback)(void* userData);
    static void CallWhenDone(WWW* www, DoneCallback callback, Object* object, void* userData, CleanupCallback cleanup);
    // Ends the waits of CallWhenDone made for this object and user data (their clean-ups run).
    static void CancelCallWhenDone(Object* object, void* userData);

    // The operations, in this order.
    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual size_t GetSize() = 0;
    virtual size_t GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual bool Cancel() = 0;
    virtual bool IsDone();
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Empty when there is no error.
    virtual QorvaStr GetError();
    virtual void SetError(const QorvaStr& error);
    virtual QorvaStr GetUrl() = 0;
    virtual QorvaStr GetResponseHeaders();
    // False (with the reason logged) when the data cannot be read yet or failed.
    virtual bool HasDownloadedOrMayBlock() = 0;
    virtual void BlockUntilDone() = 0;
    virtual int GetSecurityPolicy() { return 1; }
    virtual DownloadKind GetType() { return kDownload; }
    virtual AssetBundleDownloadStream* GetStreamLoader() { return m_StreamLoader.load(); }
    virtual bool IsCached();
    virtual int GetThreadPriority() { return m_ThreadPriority; }
    virtual void SetThreadPriority(int priority);
    virtual Object* GetAudioClip() { return m_AudioClip; }
    virtual void SetAudioClip(Object* clip) { m_AudioClip = clip; }
    virtual bool IsDownloadDone() = 0;
    virtual ~WWW();

    // The bundle object made from the data, once (main thread): waits for the transfer, then
    // completes the bundle writer's load, or, when the transfer kept its bytes without a writer,
    // loads them at once. Null after a transfer error, when the bytes are no bundle (the load's
    // message in GetAssetBundleError) or without the asset-bundle subsystem's loads. The cached
    // kind gives its cached bundle.
    virtual Object* GetAssetBundle();
    QorvaStr GetAssetBundleError() const { return m_BundleError; }

    // The data as text and as a copy (empty when there is none).
    QorvaStr GetText();
    bool HasStreamLoaderFailed();
    const Hash128& GetVersionHash() const { return m_VersionHash; }
    uint32_t GetCRC() const { return m_CRC; }
    bool GetCacheFlag() const { return m_Cache; }

protected:
    WWW(bool cache, const Hash128& version, uint32_t crc);
    // The error text as stored, under the base lock.
    QorvaStr GetStoredError();
    void SetStreamLoader(AssetBundleDownloadStream* loader) { m_StreamLoader.store(loader); }

    // Set once by the transfer thread when the first bytes are an archive.
    std::atomic<AssetBundleDownloadStream*> m_StreamLoader;
    bool m_SignatureTested;
    uint32_t m_BytesFed;
    Object* m_AudioClip;
    QorvaStr m_Error;
    Mutex m_BaseLock;
    bool m_Cache;
    Hash128 m_VersionHash;
    uint32_t m_CRC;
    int m_ThreadPriority;
    QorvaStr m_ResponseHeaders;
    // The bundle GetAssetBundle made (0: none yet or failed) and why it failed.
    int32_t m_LoadedBundleInstanceID = 0;
    bool m_BundleLoadTried = false;
    QorvaStr m_BundleError;

private:
    std::atomic<int32_t> m_RefCount;
};

// "You are trying to load data from a www stream which had the following error when downloading.\n%s"
void LogDataOfFailedDownload(const QorvaStr& error);
// "You are trying to load data from a www stream which has not completed the download yet.\n..."
void LogDataOfUnfinishedDownload();
// Whether a URL starts with "file://" (ASCII case ignored).
bool IsFileURL(const char* url);
