/*
 * Opens a bundle's archive, checks it and turns it into a loaded AssetBundle. OpenArchive leaves a
 * verified reader in m_Archive; integration on the main thread then mounts it, opens its
 * serialized files, runs the compatibility checks and hands the reader and data folder to the
 * bundle. CompleteSynchronously integrates at once, while QueueForIntegration passes the operation
 * on from a worker. Errors are recorded through SetResult, where the first one wins. The
 * destructor gives back whatever the bundle has not taken over.
 */
#include "AssetBundles/AssetBundleLoadOperation.h"

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleManager.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFile.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>

AssetBundleLoadOperation::AssetBundleLoadOperation(const QorvaStr& name)
    : m_DataFolderIsCached(false), m_Archive(nullptr), m_BundleInstanceID(0), m_ExpectedCRC(0), m_Result(kAssetBundleLoadSuccess),
      m_Name(name), m_CompatibilityChecks(kAssetBundleDefaultChecks)
{
    // This reference belongs to the load itself. CompleteSynchronously or QueueForIntegration
    // drops it, so just one of them may be called, and only once.
    Retain();
}

AssetBundleLoadOperation::~AssetBundleLoadOperation()
{
    // After a successful handover CreateBundle has already cleared the reader and the folder, so
    // nothing of the bundle's is released here.
    CloseArchive();
    // Still held: the load failed or was never integrated.
    ReleaseAssetBundleDataFolder(m_DataFolder, m_DataFolderIsCached);
}

// A failure counts as done at once, whatever the state; a load without one is done only when its
// state says so.
bool AssetBundleLoadOperation::IsDone() const { return m_Result.load() != kAssetBundleLoadSuccess || GetState() == kDone; }

void AssetBundleLoadOperation::SetResult(uint32_t code, const char* message)
{
    uint32_t none = kAssetBundleLoadSuccess;
    // The exchange succeeds only while no failure is recorded. If a CRC mismatch is followed by an
    // incompatibility, the mismatch and its message stay. Passing success changes nothing, so a
    // failure can't be cleared.
    if (code == kAssetBundleLoadSuccess || !m_Result.compare_exchange_strong(none, code))
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_ErrorLock.Lock();
    m_ErrorMessage = message != nullptr ? QorvaStr(message) : GetResultMessage(code);
    m_ErrorLock.Unlock();
}

QorvaStr AssetBundleLoadOperation::GetErrorMessage() const
{
    m_ErrorLock.Lock();
    // Copied under the lock, because another thread may be writing the message; a reference would
    // outlive the lock.
    QorvaStr copy = m_ErrorMessage;
    m_ErrorLock.Unlock();
    return copy;
}

QorvaStr AssetBundleLoadOperation::GetResultMessage(uint32_t code) const
{
    const char* name = m_Name.c_str();
    switch (code)
    {
        case kAssetBundleLoadSuccess: return QorvaStr();
        case kAssetBundleLoadCancelled: return Format("Cancelled loading AssetBundle '%s'.", name);
        case kAssetBundleLoadCRCMismatch: return Format("AssetBundle '%s' has invalid crc!", name);
        case kAssetBundleLoadCacheFailed: return Format("Failed to initialize cache for the AssetBundle '%s'.", name);
        case kAssetBundleLoadNotAnAssetBundle: return Format("The '%s' file is not a valid AssetBundle.", name);
        case kAssetBundleLoadNoSerializedData:
            return Format("The AssetBundle '%s' can't be loaded because it doesn't have serialized data.", name);
        case kAssetBundleLoadIncompatible:
            return Format("The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.", name);
        case kAssetBundleLoadAlreadyLoaded:
            return Format("The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.", name);
        case kAssetBundleLoadReadFailed: return Format("Failed to read data for the AssetBundle '%s'.", name);
        case kAssetBundleLoadDecompressionFailed: return Format("Failed to decompress data for the AssetBundle '%s'.", name);
        default: return Format("The AssetBundle '%s' can't be loaded because of internal error.", name);
    }
}

void AssetBundleLoadOperation::LogError() const
{
    const uint32_t result = m_Result.load();
    // A cancelled load was ended on request, so it is not logged as an error.
    if (result == kAssetBundleLoadSuccess || result == kAssetBundleLoadCancelled)
        return;
    m_ErrorLock.Lock();
    ErrorString(m_ErrorMessage);
    m_ErrorLock.Unlock();
}

// Returns 0 when the reader is kept for integration, -1 on failure, and 1 when the archive opened
// but can't be used as it is. Only 0 leaves m_Archive set. A failed open records no result here,
// while a failed CRC check has already recorded its own.
int AssetBundleLoadOperation::OpenArchive(const char* path, uint64_t offset)
{
    CloseArchive();
    m_Archive = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    if (m_Archive->OpenArchive(path, offset) != 0)
    {
        CloseArchive();
        return -1;
    }
    if (m_Archive->IsDirectoryLoaded() && !m_Archive->HasStreamedCompressedBlock())
    {
        // Has to run before CloseFile, since the check reads the archive's data.
        if (!CheckCRC())
        {
            m_Archive->CloseFile();
            CloseArchive();
            return -1;
        }
        m_Archive->CloseFile();
        return 0;
    }
    m_Archive->CloseFile();
    CloseArchive();
    return 1;
}

bool AssetBundleLoadOperation::CheckCRC()
{
    if (m_Archive == nullptr)
        return false;
    // An expected CRC of 0 means none was given, and the data is not read at all.
    if (m_ExpectedCRC == 0)
        return true;
    // Summed in 64 bits: many 4 GB blocks must not wrap.
    uint64_t total = 0;
    // The sum runs over uncompressed sizes, so the CRC covers the unpacked data and does not
    // depend on how the blocks were compressed.
    for (const ArchiveBlock& block : m_Archive->GetBlockTable().blocks)
        total += block.uncompressedSize;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The buffer holds at most one chunk and at least one byte. For a total of 0 it gets 1 byte
    // and the loop below never runs.
    buffer.resize_uninitialized(static_cast<size_t>(std::min<uint64_t>(kAssetBundleCRCChunkSize, std::max<uint64_t>(total, 1))));
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t offset = 0;
    while (offset < total)
    {
        uint64_t got = 0;
        // A short read is accepted, and the next one goes on from where it ended. A read of 0
        // bytes must count as a failure, or the loop would never finish.
        if (!m_Archive->Read(offset, std::min<uint64_t>(buffer.size(), total - offset), buffer.data(), &got) || got == 0)
        {
            // A failed read is a read failure, not a mismatch over part of the data.
            SetResult(kAssetBundleLoadReadFailed);
            return false;
        }
        crc = UpdateCRC32(crc, buffer.data(), static_cast<size_t>(got));
        offset += got;
    }
    const uint32_t calculated = FinishCRC32(crc);
    if (calculated == m_ExpectedCRC)
        return true;
    SetResult(kAssetBundleLoadCRCMismatch, Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                                  m_ExpectedCRC, calculated, m_Name.c_str())
                                                .c_str());
    return false;
}

void AssetBundleLoadOperation::CloseArchive()
{
    if (m_Archive != nullptr)
        m_Archive->Release();
    // Cleared so that a second call does nothing and no released reader is used again.
    m_Archive = nullptr;
}

bool AssetBundleLoadOperation::IntegrateArchive()
{
    // A load that failed or was cancelled can still arrive here, and it only has its reader to
    // drop.
    if (m_Result.load() != kAssetBundleLoadSuccess)
    {
        CloseArchive();
        return false;
    }
    if (m_Archive == nullptr)
        return false;
    const ArchiveNodeList& nodes = m_Archive->GetNodes();
    // The reader gets its name from the first node before its file paths are collected and before
    // it is mounted.
    if (!nodes.empty())
        m_Archive->SetName(GetAssetBundleMountFolder(nodes[0].path));
    const std::vector<QorvaStr> paths = GetAssetBundleSerializedFilePaths(*m_Archive);
    if (paths.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }
    PersistentManager& manager = GetPersistentManager();
    // Held from the test for open streams until the last one is loaded, so that no other thread
    // can open the same path in between.
    manager.Lock();
    for (const QorvaStr& path : paths)
    {
        // All paths are tested before anything is mounted, so this exit has nothing to undo except
        // the lock.
        if (manager.IsStreamOpen(path))
        {
            manager.Unlock();
            SetResult(kAssetBundleLoadAlreadyLoaded);
            return false;
        }
    }
    GetArchiveRedirect().MountReader(m_Archive);
    // Undoes the steps taken so far, with the streams closed before the reader they read from is
    // unmounted. It is given every path, including those after the failing one that were never
    // opened. A null message selects the standard text. m_Archive stays set and is closed by the
    // destructor.
    auto fail = [&](const char* message) {
        manager.Unlock();
        SetResult(kAssetBundleLoadIncompatible, message);
        UnloadArchiveStreams(paths);
        GetArchiveRedirect().UnmountReader(m_Archive);
        return false;
    };
    for (const QorvaStr& path : paths)
    {
        if (!manager.LoadStream(path, path, 256, 0, -1))
            return fail(nullptr);
    }
    if (GetCompatibilityChecks() & kAssetBundleCheckSerializedTypes)
    {
        QorvaStr error;
        for (const QorvaStr& path : paths)
        {
            if (!CheckSerializedTypeCompatibility(path, m_Name, error))
                return fail(error.c_str());
        }
    }
    manager.Unlock();
    return CreateBundle(paths[0]);
}

AssetBundle* AssetBundleLoadOperation::FindExistingBundle(const QorvaStr& path)
{
    PersistentManager& manager = GetPersistentManager();
    // The bundle object is looked for under local IDs 1 and 2, in that order. The class ID is
    // checked first, so an object of another class is never taken for a bundle.
    for (int64_t localID : {int64_t(1), int64_t(2)})
    {
        if (manager.GetClassIDFromPathAndFileID(path, localID) != kClassIDAssetBundle)
            continue;
        if (AssetBundle* bundle = InstanceIDToAssetBundle(manager.GetInstanceIDFromPathAndFileID(path, localID)))
            return bundle;
    }
    return nullptr;
}

bool AssetBundleLoadOperation::CreateBundle(const QorvaStr& firstPath)
{
    AssetBundle* bundle = FindExistingBundle(firstPath);
    if (bundle == nullptr)
    {
        // An archive without a bundle object still needs one to own its reader and folder, so an
        // empty one is made.
        bundle = NewObject<AssetBundle>(kMemBaseObject, kCreateObjectDefault);
        bundle->Reset();
        bundle->AwakeFromLoad(kDefaultAwakeFromLoad);
        bundle->m_RuntimeCompatibility = 0;
    }
    // The reader's reference passes to the bundle, which is why the pointer is cleared without a
    // Release. The data folder is handed over the same way.
    bundle->SetArchive(m_Archive);
    m_Archive = nullptr;
    bundle->SetDataFolder(m_DataFolder, m_DataFolderIsCached);
    m_DataFolder.clear();
    m_DataFolderIsCached = false;

    const uint32_t checks = GetCompatibilityChecks();
    QorvaStr error;
    bool ok = true;
    if (checks & kAssetBundleCheckRuntimeCompatibility)
        ok = bundle->CheckRuntimeCompatibility(m_Name, error);
    // Runs only if the runtime check passed, so the error text belongs to the first check that
    // failed.
    if (ok && (checks & kAssetBundleCheckClassVersions))
    {
        if (SerializedFile* file = GetPersistentManager().SerializedFileForPath(firstPath))
            ok = bundle->CheckClassVersions(file->GetClassBitset(), m_Name, error);
    }
    if (!ok)
    {
        SetResult(kAssetBundleLoadIncompatible, error.c_str());
        // The bundle already owns the archive and the folder, so a rejected bundle is unloaded as
        // a whole, together with its objects.
        UnloadAssetBundleFiles(bundle, true);
        return false;
    }
    GetAssetBundleManager().RegisterBundle(bundle);
    // Stored last, once the bundle is checked and registered, so a reader of the ID never gets a
    // bundle that was refused.
    m_BundleInstanceID.store(bundle->GetInstanceID());
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
}

void AssetBundleLoadOperation::IntegrateMainThread()
{
    // Logs only what SetResult recorded; a false without a recorded failure stays silent.
    if (!IntegrateArchive())
        LogError();
}

void AssetBundleLoadOperation::CompleteSynchronously()
{
    IntegrateMainThread();
    // Must stay last: this can be the final reference, and the operation may be gone afterwards.
    Release();
}

void AssetBundleLoadOperation::QueueForIntegration()
{
    // Called on a worker: the manager may have been released as the player quits, and then the
    // load is never integrated.
    QueueForPreloadIntegration(this);
    Release();
}
