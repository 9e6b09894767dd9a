#pragma once
// The loading operation of a bundle: opens its archive, checks the CRC of the archive's data,
// records the first failure with its message and logs it once when integrated.

#include "Files/Archive/ArchiveStorageReader.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Mutex.h"
#include "GameManagers/Loading/AsyncOperation.h"

#include <atomic>

class AssetBundle;

enum AssetBundleLoadResult : uint32_t
{
    kAssetBundleLoadSuccess = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadCRCMismatch = 2,
    kAssetBundleLoadCacheFailed = 3,
    kAssetBundleLoadNotAnAssetBundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadIncompatible = 6,
    kAssetBundleLoadAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressionFailed = 9
};

// Bits of the compatibility checks a load runs.
enum
{
    kAssetBundleCheckSerializedTypes = 1,
    kAssetBundleCheckRuntimeCompatibility = 2,
    kAssetBundleCheckClassVersions = 4,
    kAssetBundleDefaultChecks = 3
};

class AssetBundleLoadOperation : public PreloadManagerOperation
{
public:
    // Starts with two references: the creator's and the background work's.
    explicit AssetBundleLoadOperation(const QorvaStr& name);
    ~AssetBundleLoadOperation() override;

    bool IsDone() const override;
    void Perform() override {}
    bool IntegrateTimeSliced(int) override { return true; }

    // Records a failure once: the first one wins. A null text takes the code's own message.
    void SetResult(uint32_t code, const char* message = nullptr);
    uint32_t GetResult() const { return m_Result.load(); }
    QorvaStr GetErrorMessage() const;
    QorvaStr GetResultMessage(uint32_t code) const;
    // Logs the error message as an error unless the result is 0 or 1.
    void LogError() const;

    // 0: the archive is open and can be read where it lies (its CRC checked when one is expected);
    // 1: it must be converted first; -1: it cannot be opened, or its CRC does not match.
    int OpenArchive(const char* path, uint64_t offset);
    // Compares the CRC-32 of the archive's uncompressed data with the expected one (0: no check).
    bool CheckCRC();
    void CloseArchive();

    // Main thread: mounts the archive, opens its serialized files, runs the compatibility checks
    // and makes the bundle; false with the result recorded when a step fails.
    bool IntegrateArchive();
    bool CreateBundle(const QorvaStr& firstPath);
    // The bundle object stored at local id 1, else 2, of the serialized file, or null.
    AssetBundle* FindExistingBundle(const QorvaStr& path);
    void IntegrateMainThread() override;
    // The integration on the calling thread, then one Release.
    void CompleteSynchronously();
    // Hands the operation to the preload manager (which takes a reference), then drops the
    // background work's reference.
    void QueueForIntegration();

    const QorvaStr& GetName() const { return m_Name; }
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    uint32_t GetCompatibilityChecks() const { return m_CompatibilityChecks.load(); }
    void SetCompatibilityChecks(uint32_t checks) { m_CompatibilityChecks.store(checks); }
    ArchiveStorageReader* GetArchive() const { return m_Archive; }
    int32_t GetBundleInstanceID() const { return m_BundleInstanceID.load(); }

protected:
    QorvaStr m_DataFolder;
    bool m_DataFolderIsCached;
    ArchiveStorageReader* m_Archive;
    std::atomic<int32_t> m_BundleInstanceID;
    uint32_t m_ExpectedCRC;

private:
    std::atomic<uint32_t> m_Result;
    mutable Mutex m_ErrorLock;
    QorvaStr m_ErrorMessage;
    QorvaStr m_Name;
    std::atomic<uint32_t> m_CompatibilityChecks;
};

// The bytes of the archive's uncompressed data read for the CRC pass at a time.
constexpr uint64_t kAssetBundleCRCChunkSize = 32768;
