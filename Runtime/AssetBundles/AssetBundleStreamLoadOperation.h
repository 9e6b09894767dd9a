#pragma once
// The bundle loads that may have to convert their archive before it can be read at random: bytes
// fed in pieces (byte arrays, downloads), a file read through the converter, and a load from the
// disk cache. The converted archive goes into a disk-cache entry when the load names one, else
// into a folder of the memory file system; the folder goes with the bundle.

#include "AssetBundles/AssetBundleLoadOperation.h"
#include "Files/Archive/ArchiveStorageConverter.h"
#include "Files/FileSystem/File.h"
#include "Foundation/Hashes/Hash128.h"

class AssetBundleStreamLoadOperation : public AssetBundleLoadOperation, private ArchiveConverterListener
{
public:
    // Threaded: the converter converts on its own thread and feeding only appends bytes.
    AssetBundleStreamLoadOperation(const QorvaStr& name, bool threadedConversion);
    ~AssetBundleStreamLoadOperation() override;

    float GetProgress() const override;
    void SetPriority(int priority) override;

    // Passes bytes to the converter; false once a result is recorded or the converter failed.
    bool FeedData(const void* bytes, size_t count);
    // Ends the conversion, checks the CRC, commits to the cache and opens the converted archive.
    bool Finish();
    // Total archive size from the parsed header, 0 before.
    uint64_t GetArchiveSize() const { return m_ArchiveSize.load(); }

    // The disk cache (empty name: do not cache).
    void SetCacheEntryName(const QorvaStr& name) { m_CacheEntryName = name; }
    const QorvaStr& GetCacheEntryName() const { return m_CacheEntryName; }
    // Opens the cached entry of the cache entry name; false (entry deleted) when it is not usable.
    bool LoadFromCache();

    const QorvaStr& GetDataFolder() const { return m_DataFolder; }
    bool IsDataFolderCached() const { return m_DataFolderIsCached; }

    // The memory folder's name from the first file of the archive's directory: its last path
    // component with bytes outside [A-Za-z0-9._-] as "_", at most 64 bytes; "QorvaAssetBundle"
    // when there is none, or it is "." or "..".
    static QorvaStr MakeMemoryFolderName(const ArchiveNodeList* nodes);

protected:
    bool FinishConversion();
    bool PrepareOutput();
    bool PrepareCacheFolder();
    bool PrepareMemoryFolder();
    QorvaStr MakeMemoryFolderPath(const QorvaStr& prefix);
    bool CommitToCache();
    void DestroyConverter();

private:
    bool OnHeaderReady(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) override;
    bool OnDirectoryReady(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) override;

    ArchiveStorageConverter* m_Converter;
    std::atomic<float> m_ConversionProgress;
    std::atomic<uint64_t> m_ArchiveSize;
    File m_LockFile;
    QorvaStr m_CacheEntryName;
    bool m_ThreadedConversion;
};

class AssetBundleFileLoadOperation : public AssetBundleStreamLoadOperation
{
public:
    AssetBundleFileLoadOperation(const QorvaStr& path, uint64_t offset);

    // Reads the file through the converter (not threaded); false when the file cannot be read.
    bool ConvertFile();
    // OpenArchive, ConvertFile when needed, CompleteSynchronously.
    void LoadSynchronously();
    // The open job on the Background Workers queue (and the convert job when needed).
    void ScheduleAsync();

private:
    static void OpenJob(void* operation);
    static void ConvertJob(void* operation);

    QorvaStr m_Path;
    uint64_t m_Offset;
};

class AssetBundleCacheLoadOperation : public AssetBundleStreamLoadOperation
{
public:
    explicit AssetBundleCacheLoadOperation(const QorvaStr& url);

    void SetVersion(const Hash128& version) { m_Version = version; }
    const Hash128& GetVersion() const { return m_Version; }
    const QorvaStr& GetURL() const { return m_URL; }
    // The cache entry name of the URL and version, then the cache job on the Background Workers queue.
    void Start();

private:
    static void CacheJob(void* operation);

    Hash128 m_Version;
    QorvaStr m_URL;
};

// The entry points of the scripting calls. The synchronous ones answer the bundle or null; the
// asynchronous ones answer the operation with the creator's reference (the caller releases it).
// From memory, null bytes with a count make no operation (null); a count of 0 is a load that fails
// ("Failed to decompress data for the AssetBundle 'Memory'.").
AssetBundle* LoadAssetBundleFromFile(const QorvaStr& path, uint32_t crc, uint64_t offset);
AssetBundleFileLoadOperation* LoadAssetBundleFromFileAsync(const QorvaStr& path, uint32_t crc, uint64_t offset);
AssetBundle* LoadAssetBundleFromMemory(const void* bytes, size_t count, uint32_t crc);
AssetBundleStreamLoadOperation* LoadAssetBundleFromMemoryAsync(const void* bytes, size_t count, uint32_t crc);
void AssetBundleLoadFromMemory(AssetBundleStreamLoadOperation& operation, const void* bytes, size_t count);
void AssetBundleLoadFromMemoryAsync(AssetBundleStreamLoadOperation& operation, const void* bytes, size_t count);

// The preload manager made on the calling thread before a load's background work can queue on it
// (its creation on first use is not safe from two threads).
void EnsurePreloadManager();
// A data folder given back: a cached one to the caching manager, any other deleted.
void ReleaseAssetBundleDataFolder(const QorvaStr& folder, bool cached);

// The pieces a file is fed to the converter in, and the block size of converted archives.
constexpr uint64_t kAssetBundleFileReadSize = 131072;
constexpr uint32_t kAssetBundleConvertedBlockSize = 131072;
