/*
 * Turns archive bytes into an opened, randomly readable archive and hands the operation on for
 * integration. Bytes pass through FeedData into a converter, which calls back once the header and
 * the directory are parsed; Finish then checks the CRC, commits a cached entry and opens the
 * converted data. File loads first try to open the archive directly and convert only when that is
 * needed, while cache loads look up an existing entry. Background jobs pass the operation from one
 * to the next, and the last of them queues it for integration, even after a failure or a cancel.
 */
#include "AssetBundles/AssetBundleStreamLoadOperation.h"

#include "AssetBundles/AssetBundle.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Loading/PreloadManager.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/BackgroundJobQueue.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>

namespace
{
// Priorities 2 and 3 both give normal; 4 and above give high, 0 and below lowest.
ThreadPriority ToThreadPriority(int priority)
{
    if (priority <= 0)
        return kLowestPriority;
    if (priority == 1)
        return kBelowNormalPriority;
    return priority >= 4 ? kHighPriority : kNormalPriority;
}
} // namespace

void EnsurePreloadManager()
{
    // Created on first use, which is not safe from two threads at once.
    GetPreloadManager();
}

void ReleaseAssetBundleDataFolder(const QorvaStr& folder, bool cached)
{
    // An empty name means the load never got a folder, so there is nothing to give back.
    if (folder.empty())
        return;
    if (cached)
        GetCachingManager().UnlockEntry(folder);
    else
        DeleteFileOrDirectory(folder.c_str());
}

AssetBundleStreamLoadOperation::AssetBundleStreamLoadOperation(const QorvaStr& name, bool threadedConversion)
    : AssetBundleLoadOperation(name), m_Converter(nullptr), m_ConversionProgress(0.0f), m_ArchiveSize(0),
      m_ThreadedConversion(threadedConversion)
{
}

AssetBundleStreamLoadOperation::~AssetBundleStreamLoadOperation()
{
    // The converter holds this operation as its listener, so it must be gone before the members
    // its callbacks use.
    DestroyConverter();
    if (m_LockFile.IsOpen())
        m_LockFile.Close();
}

void AssetBundleStreamLoadOperation::DestroyConverter()
{
    // Resetting the pointer lets the destructor call this again after FinishConversion has already
    // destroyed the converter.
    if (m_Converter != nullptr)
        QORVA_DELETE(m_Converter, kMemFile);
    m_Converter = nullptr;
}

float AssetBundleStreamLoadOperation::GetProgress() const
{
    if (GetBundleInstanceID() != 0)
        return 1.0f;
    // Conversion counts for nine tenths: half converted with no base progress gives 0.5 * 0.9 =
    // 0.45. Only an existing bundle reports a full 1.
    return m_ConversionProgress.load() * 0.9f + AsyncOperation::GetProgress() * 0.1f;
}

void AssetBundleStreamLoadOperation::SetPriority(int priority)
{
    AsyncOperation::SetPriority(priority);
    // Before the first FeedData there is no converter; it takes the stored priority when it is
    // created.
    if (m_Converter != nullptr)
        m_Converter->SetThreadPriority(ToThreadPriority(priority));
}

bool AssetBundleStreamLoadOperation::FeedData(const void* bytes, size_t count)
{
    // A recorded failure, a cancel or an archive that is already open ends feeding for good.
    if (GetResult() != kAssetBundleLoadSuccess || m_Archive != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        m_Converter = QORVA_NEW(ArchiveStorageConverter, kMemFile)(this, m_ThreadedConversion);
        m_Converter->SetThreadPriority(ToThreadPriority(GetPriority()));
    }
    // An empty piece skips Feed but still leaves a converter behind for Finish to end.
    if (bytes != nullptr && count != 0 && m_Converter->Feed(bytes, count) < 0)
    {
        SetResult(kAssetBundleLoadDecompressionFailed);
        return false;
    }
    m_ConversionProgress.store(m_Converter->GetProgress());
    return true;
}

bool AssetBundleStreamLoadOperation::Finish()
{
    if (GetResult() != kAssetBundleLoadSuccess || m_Archive != nullptr)
        return false;
    if (!FinishConversion())
    {
        // Relies on SetResult keeping an earlier failure: a CRC mismatch recorded in
        // FinishConversion must remain the error that callers see.
        SetResult(kAssetBundleLoadDecompressionFailed);
        return false;
    }
    m_ConversionProgress.store(1.0f);
    return true;
}

bool AssetBundleStreamLoadOperation::FinishConversion()
{
    if (m_Converter == nullptr)
        return false;
    uint32_t reported = 0;
    const bool converted = m_Converter->Finish(&reported);
    // Destroyed on success and failure alike, before the converted data is opened.
    DestroyConverter();
    if (!converted || m_DataFolder.empty())
        return false;
    const QorvaStr dataPath = AppendPathName(m_DataFolder, "__data");
    if (m_ExpectedCRC != 0)
    {
        // Zero means the converter has no CRC to offer. The archive is then opened once while
        // m_ExpectedCRC is still set, which makes the open do the check, and closed again before
        // the commit.
        if (reported == 0)
        {
            if (OpenArchive(dataPath.c_str(), 0) != 0)
                return false;
            CloseArchive();
        }
        else if (reported != m_ExpectedCRC)
        {
            SetResult(kAssetBundleLoadCRCMismatch, Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                                          m_ExpectedCRC, reported, GetName().c_str())
                                                       .c_str());
            return false;
        }
        // Verified: the reopen below does not check again.
        m_ExpectedCRC = 0;
    }
    if (!CommitToCache())
        return false;
    // The path is built again from m_DataFolder, so a folder changed by the commit is followed.
    return OpenArchive(AppendPathName(m_DataFolder, "__data").c_str(), 0) == 0;
}

bool AssetBundleStreamLoadOperation::OnHeaderReady(ArchiveStorageConverter* converter, ArchiveStorageReader* reader)
{
    // Atomic because a threaded converter calls this on its own thread while GetArchiveSize may be
    // read on another.
    m_ArchiveSize.store(reader->GetHeader().size);
    (void)converter;
    return PrepareOutput();
}

bool AssetBundleStreamLoadOperation::OnDirectoryReady(ArchiveStorageConverter*, ArchiveStorageReader* reader)
{
    // One serialized file is enough to accept the archive; without one the load is refused as soon
    // as the directory is known.
    for (const ArchiveNode& node : reader->GetNodes())
    {
        if (node.flags & kNodeSerializedFile)
            return true;
    }
    SetResult(kAssetBundleLoadNotAnAssetBundle);
    return false;
}

AssetBundleFileLoadOperation::AssetBundleFileLoadOperation(const QorvaStr& path, uint64_t offset)
    : AssetBundleStreamLoadOperation(path, false), m_Path(path), m_Offset(offset)
{
}

bool AssetBundleFileLoadOperation::ConvertFile()
{
    FileAccessor file;
    if (!file.Open(m_Path.c_str(), kFilePermissionRead, 0))
    {
        // Unreadable where the archive opened a moment ago: a read failure, not a silent null.
        SetResult(kAssetBundleLoadReadFailed);
        return false;
    }
    const uint64_t size = file.Size();
    // An offset beyond the end is a read failure. One equal to the size passes, reads nothing and
    // fails in Finish, because no converter was ever made.
    if (!file.Seek(static_cast<int64_t>(m_Offset), kFileSeekBegin) || m_Offset > size)
    {
        SetResult(kAssetBundleLoadReadFailed);
        return false;
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Between 1 and 131072 bytes: a 500-byte file gets 500, an empty file gets 1, so Read is never
    // asked for nothing.
    buffer.resize_uninitialized(static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(size, kAssetBundleFileReadSize))));
    uint64_t position = m_Offset;
    // With full reads, 300000 bytes from offset 0 arrive as 131072, 131072 and 37856; the next
    // read gives nothing, position equals size, and Finish runs.
    for (;;)
    {
        uint64_t got = 0;
        const bool read = file.Read(buffer.size(), buffer.data(), &got);
        if (read && got > 0)
        {
            position += got;
            if (!FeedData(buffer.data(), static_cast<size_t>(got)))
                return false;
            continue;
        }
        if (position < size)
        {
            // A read failed before the end of the file: a read failure, not a truncated archive.
            SetResult(kAssetBundleLoadReadFailed);
            DestroyConverter();
            return false;
        }
        return Finish();
    }
}

void AssetBundleFileLoadOperation::LoadSynchronously()
{
    // A return of 1 means the archive has to be converted first. Completion follows in every case,
    // so failures are completed too.
    if (OpenArchive(m_Path.c_str(), m_Offset) == 1)
        ConvertFile();
    CompleteSynchronously();
}

void AssetBundleFileLoadOperation::ScheduleAsync()
{
    EnsurePreloadManager();
    GetBackgroundJobQueue().ScheduleJob(&AssetBundleFileLoadOperation::OpenJob, this);
}

void AssetBundleFileLoadOperation::OpenJob(void* data)
{
    AssetBundleFileLoadOperation* operation = static_cast<AssetBundleFileLoadOperation*>(data);
    if (operation->GetResult() != kAssetBundleLoadCancelled &&
        operation->OpenArchive(operation->m_Path.c_str(), operation->m_Offset) == 1)
    {
        // From here the convert job owns the next step and may already be running, so this job
        // must return without touching the operation or queueing it a second time.
        GetBackgroundJobQueue().ScheduleJob(&AssetBundleFileLoadOperation::ConvertJob, operation);
        return;
    }
    operation->QueueForIntegration();
}

void AssetBundleFileLoadOperation::ConvertJob(void* data)
{
    AssetBundleFileLoadOperation* operation = static_cast<AssetBundleFileLoadOperation*>(data);
    // A cancelled operation skips the work but is still queued, so that it gets completed.
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->ConvertFile();
    operation->QueueForIntegration();
}

AssetBundleCacheLoadOperation::AssetBundleCacheLoadOperation(const QorvaStr& url) : AssetBundleStreamLoadOperation(url, true), m_URL(url) {}

void AssetBundleCacheLoadOperation::Start()
{
    EnsurePreloadManager();
    // The name is fixed here, before the job exists, so SetVersion must have been called by now.
    SetCacheEntryName(MakeCacheEntryName(GetCachingManager().GetCurrentCache(), m_URL, m_Version));
    GetBackgroundJobQueue().ScheduleJob(&AssetBundleCacheLoadOperation::CacheJob, this);
}

void AssetBundleCacheLoadOperation::CacheJob(void* data)
{
    AssetBundleCacheLoadOperation* operation = static_cast<AssetBundleCacheLoadOperation*>(data);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->LoadFromCache();
    operation->QueueForIntegration();
}

void AssetBundleLoadFromMemory(AssetBundleStreamLoadOperation& operation, const void* bytes, size_t count)
{
    if (operation.FeedData(bytes, count))
        operation.Finish();
    // Runs after a refused feed or a failed finish as well; the outcome is read from the
    // operation.
    operation.CompleteSynchronously();
}

namespace
{
void FinishJob(void* data)
{
    AssetBundleStreamLoadOperation* operation = static_cast<AssetBundleStreamLoadOperation*>(data);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->Finish();
    operation->QueueForIntegration();
}
} // namespace

void AssetBundleLoadFromMemoryAsync(AssetBundleStreamLoadOperation& operation, const void* bytes, size_t count)
{
    EnsurePreloadManager();
    // Feeding happens on the calling thread and only the finish moves to a job. A refused feed
    // goes straight to integration, so its failure arrives the same way as any other.
    if (operation.FeedData(bytes, count))
        GetBackgroundJobQueue().ScheduleJob(FinishJob, &operation);
    else
        operation.QueueForIntegration();
}

AssetBundle* LoadAssetBundleFromFile(const QorvaStr& path, uint32_t crc, uint64_t offset)
{
    AssetBundleFileLoadOperation* operation = QORVA_NEW(AssetBundleFileLoadOperation, kMemLoadingOperation)(path, offset);
    operation->SetExpectedCRC(crc);
    operation->LoadSynchronously();
    // The bundle is looked up before Release, since the operation holding its ID may go away with
    // it.
    AssetBundle* bundle = InstanceIDToAssetBundle(operation->GetBundleInstanceID());
    operation->Release();
    return bundle;
}

AssetBundleFileLoadOperation* LoadAssetBundleFromFileAsync(const QorvaStr& path, uint32_t crc, uint64_t offset)
{
    AssetBundleFileLoadOperation* operation = QORVA_NEW(AssetBundleFileLoadOperation, kMemLoadingOperation)(path, offset);
    operation->SetExpectedCRC(crc);
    operation->ScheduleAsync();
    return operation;
}

AssetBundle* LoadAssetBundleFromMemory(const void* bytes, size_t count, uint32_t crc)
{
    // No bytes where some are counted: nothing to read. An empty range is a load that fails.
    if (bytes == nullptr && count != 0)
        return nullptr;
    // "Memory" stands in for a path in error messages.
    AssetBundleStreamLoadOperation* operation = QORVA_NEW(AssetBundleStreamLoadOperation, kMemLoadingOperation)(QorvaStr("Memory"), true);
    operation->SetExpectedCRC(crc);
    AssetBundleLoadFromMemory(*operation, bytes, count);
    AssetBundle* bundle = InstanceIDToAssetBundle(operation->GetBundleInstanceID());
    operation->Release();
    return bundle;
}

AssetBundleStreamLoadOperation* LoadAssetBundleFromMemoryAsync(const void* bytes, size_t count, uint32_t crc)
{
    // No bytes where some are counted: nothing to read. An empty range is a load that fails.
    if (bytes == nullptr && count != 0)
        return nullptr;
    AssetBundleStreamLoadOperation* operation = QORVA_NEW(AssetBundleStreamLoadOperation, kMemLoadingOperation)(QorvaStr("Memory"), true);
    operation->SetExpectedCRC(crc);
    AssetBundleLoadFromMemoryAsync(*operation, bytes, count);
    return operation;
}
