#pragma once
// The asset-bundle side that legacy downloads reach, until they are moved onto the asset-bundle
// subsystem's loads: the downloaded bundle object (a block archive on disk, its directory and the
// URL it came from; class id 142 but apart from the registered `AssetBundle`), the load from
// the on-disk cache (a queued loading operation) and the streaming load that a download feeds.
// A bundle is a "QorvaFS" block archive; its header gives the total size.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Mutex.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "Objects/BaseClasses/EditorExtension.h"

#include <atomic>
#include <vector>

class DownloadedAssetBundle : public NamedObject
{
    DECLARE_OBJECT_CLASS_ID(DownloadedAssetBundle, kClassIDAssetBundle, NamedObject)
public:
    DownloadedAssetBundle(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~DownloadedAssetBundle() override;

    // Opens the archive at the path; false (with the reason) when it is not a readable bundle.
    bool LoadArchive(const QorvaStr& path, QorvaStr& error);
    // Takes the URL it was loaded from; refuses (false, with the reason) a URL that another
    // loaded bundle already came from.
    bool SetURL(const QorvaStr& url, QorvaStr& error);

    const QorvaStr& GetPath() const { return m_Path; }
    const QorvaStr& GetURL() const { return m_URL; }
    const std::vector<QorvaStr>& GetFileNames() const { return m_FileNames; }
    // The cache entry folder the bundle was read from (kept locked while loaded), or empty.
    void SetCacheFolder(const QorvaStr& folder) { m_CacheFolder = folder; }
    const QorvaStr& GetCacheFolder() const { return m_CacheFolder; }
    // A temporary folder that goes with the bundle, or empty.
    void SetTemporaryFolder(const QorvaStr& folder) { m_TemporaryFolder = folder; }

    // Releases the bundle's files: unlocks its cache entry, deletes its temporary folder.
    void ReleaseFiles();

private:
    QorvaStr m_Path;
    QorvaStr m_URL;
    QorvaStr m_CacheFolder;
    QorvaStr m_TemporaryFolder;
    std::vector<QorvaStr> m_FileNames;
};

// Releases the bundle's files and destroys the bundle.
void UnloadAssetBundleFiles(DownloadedAssetBundle* bundle, bool unloadAllLoadedObjects);

// The name of a bundle's data file inside its cache entry folder.
extern const char* const kAssetBundleDataFileName;

// Reads the total size from a bundle header at the start of the bytes: 1 needs more bytes,
// 0 read, -1 not a bundle.
int ReadAssetBundleExpectedSize(const uint8_t* bytes, size_t count, uint64_t& size);

// Loads the cache entry of (URL, version hash) as a queued loading operation: the thread part
// reads and checks the file, the main-thread part makes the bundle.
class AssetBundleLoadFromCacheOperation : public PreloadManagerOperation
{
public:
    enum Result
    {
        kSuccess = 0,
        kNotCached = 1,
        kCRCMismatch = 6,
        kDataCorrupted = 7
    };
    AssetBundleLoadFromCacheOperation(const QorvaStr& url, const Hash128& version, uint32_t crc);
    // Queues it on the preload manager.
    void Start();

    void Perform() override;
    void IntegrateMainThread() override;

    int GetResult() const { return m_Result; }
    const QorvaStr& GetErrorMessage() const { return m_ErrorMessage; }
    // The bundle it produced, or null (also once the bundle was destroyed).
    DownloadedAssetBundle* GetAssetBundle() const;

private:
    QorvaStr m_URL;
    Hash128 m_Version;
    uint32_t m_CRC;
    QorvaStr m_Folder;
    QorvaStr m_Path;
    int m_Result;
    QorvaStr m_ErrorMessage;
    int m_BundleInstanceID;
};

// Decodes a bundle while a download feeds it: collects the bytes (bounded by the size its header
// gives), checks size and CRC when the last chunk came, and writes the data to the cache entry
// when given a cache path (else to a temporary folder). Created with two references.
class AssetBundleStreamingLoadOperation : public AsyncOperation
{
public:
    explicit AssetBundleStreamingLoadOperation(const QorvaStr& url);

    void SetCachePath(const QorvaStr& folder) { m_CachePath = folder; }
    const QorvaStr& GetCachePath() const { return m_CachePath; }
    void SetCRC(uint32_t crc) { m_CRC = crc; }
    void SetFedByDownload(bool fed) { m_FedByDownload = fed; }

    // On the transfer thread: false (with the error message) when the bytes cannot belong to a bundle.
    bool FeedStream(const void* bytes, size_t count);
    bool FinishStream();
    // The total size from the header, 0 before it was read.
    uint64_t GetExpectedSize() const { return m_ExpectedSize.load(); }

    // On the main thread after a successful finish: makes the bundle, then drops one reference.
    void CompleteOnMainThread();
    DownloadedAssetBundle* GetAssetBundle() const;
    QorvaStr GetErrorMessage() const;

private:
    bool Fail(const QorvaStr& message);

    QorvaStr m_URL;
    QorvaStr m_CachePath;
    uint32_t m_CRC;
    bool m_FedByDownload;
    dynamic_array<uint8_t> m_Bytes;
    std::atomic<uint64_t> m_ExpectedSize;
    QorvaStr m_WrittenPath;
    QorvaStr m_TemporaryFolder;
    mutable Mutex m_ErrorLock;
    QorvaStr m_ErrorMessage;
    int m_BundleInstanceID;
};
