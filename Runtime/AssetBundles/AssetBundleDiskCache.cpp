// Where a converted bundle archive goes: a disk-cache entry (written in a temporary folder under
// the cache's "Temp", then moved into place) or a folder of the memory file system; and the
// opening of a bundle that is already cached.
#include "AssetBundles/AssetBundleStreamLoadOperation.h"

#include "GameManagers/AssetCache.h"

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Utilities/GUID.h"

namespace
{
constexpr const char* kDefaultMemoryFolderName = "QorvaAssetBundle";
// Counted in bytes, and covers only the part taken from the bundle; the digits added later come on
// top.
constexpr size_t kMaxMemoryFolderName = 64;
constexpr int kMemoryFolderAttempts = 100;

// A folder whose "__lock" another user holds is kept, as the platform whose semantics the
// cache follows refuses to delete an open file.
bool DeleteUnlockedFolder(const QorvaStr& folder)
{
    // A held lock and a failed deletion both give false, so callers see one answer: the folder may
    // still be there.
    if (IsFileLocked(folder.c_str()))
        return false;
    return DeleteFileOrDirectory(folder.c_str());
}

// Four words of eight digits give 32 characters. The zero padding keeps the length fixed: a word
// of 0x1f adds "0000001f".
QorvaStr GUIDDigits()
{
    QorvaGUID guid;
    CreateGUID(guid);
    QorvaStr digits;
    for (int word = 0; word < 4; ++word)
        digits += Format("%08x", guid.data[word]);
    return digits;
}
} // namespace

QorvaStr AssetBundleStreamLoadOperation::MakeMemoryFolderName(const ArchiveNodeList* nodes)
{
    if (nodes == nullptr || nodes->empty())
        return QorvaStr(kDefaultMemoryFolderName);
    // The name comes from the bundle's own bytes: only its last component, in safe characters.
    const QorvaStr& path = (*nodes)[0].path;
    // Both separators count, whatever the platform: "a/b\\data.x" gives "data.x". A path ending in
    // a separator gives an empty name, which the test at the end replaces.
    const size_t slash = path.find_last_of("/\\");
    QorvaStr name = slash == QorvaStr::npos ? path : path.substr(slash + 1);
    // Cut before the characters are replaced, so a multi-byte character split by the cut leaves
    // only bytes that turn into '_'.
    if (name.size() > kMaxMemoryFolderName)
        name.resize(kMaxMemoryFolderName);
    for (char& c : name)
    {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!safe)
            c = '_';
    }
    // Both dot names pass the character test, yet they stand for the current and the parent
    // folder.
    if (name.empty() || name == "." || name == "..")
        return QorvaStr(kDefaultMemoryFolderName);
    return name;
}

// Name and digits are joined without a separator, so they form a single folder directly under the
// prefix. A path that exists or can't be created uses up one attempt; after the last one an empty
// path reports the failure.
QorvaStr AssetBundleStreamLoadOperation::MakeMemoryFolderPath(const QorvaStr& prefix)
{
    const QorvaStr base = AppendPathName(prefix, MakeMemoryFolderName(m_Converter != nullptr ? m_Converter->GetNodes() : nullptr));
    for (int attempt = 0; attempt < kMemoryFolderAttempts; ++attempt)
    {
        const QorvaStr path = base + GUIDDigits();
        if (IsFileOrDirectoryExisting(path.c_str()))
            continue;
        if (CreateDirectoryAtPath(path.c_str()))
            return path;
    }
    return QorvaStr();
}

// False is no final failure, as PrepareOutput then falls back on memory. An empty entry name means
// the bundle is not to be cached.
bool AssetBundleStreamLoadOperation::PrepareCacheFolder()
{
    if (m_CacheEntryName.empty())
        return false;
    CachingManager& caching = GetCachingManager();
    AssetCache& cache = caching.GetCurrentCache();
    const QorvaStr entry = GetCacheFolderPath(cache, m_CacheEntryName, false);
    // An old entry has to go first, since the finished folder is later moved to this same path. If
    // it is in use, the new data goes to memory instead.
    if (IsFileOrDirectoryExisting(entry.c_str()) && !DeleteUnlockedFolder(entry))
    {
        WarningString(Format("Couldn't remove existing cached file '%s'.", entry.c_str()));
        return false;
    }
    const int64_t needed = m_Converter != nullptr ? static_cast<int64_t>(m_Converter->GetEstimatedArchiveSize()) : 0;
    // Usage can exceed the maximum, so the difference is held at zero: a maximum of 100 with 130
    // used gives 0, not -30. Below zero, even a load needing 0 bytes would ask for room.
    const int64_t free = std::max<int64_t>(0, cache.GetMaximumBytes() - cache.GetBytesUsed());
    if (free < needed && !cache.MakeRoom(needed))
    {
        WarningString("Not enough space in cache to write file.");
        return false;
    }
    const QorvaStr temp = caching.GetTemporaryCacheFolder();
    if (temp.empty() || !CreateDirectoryAtPath(temp.c_str()))
    {
        WarningString(Format("Couldn't create temporary cache directory '%s'!", temp.c_str()));
        return false;
    }
    // Set only after every step has succeeded, so a failure above leaves both members as they were
    // for the memory fallback.
    m_DataFolder = temp;
    m_DataFolderIsCached = true;
    return true;
}

bool AssetBundleStreamLoadOperation::PrepareMemoryFolder()
{
    // With the name cleared, CommitToCache has nothing to move and succeeds at once, and the data
    // stays where it was written.
    m_CacheEntryName.clear();
    // Called for its effect alone, before the first "mem:/" path is used; the result is dropped.
    GetFileSystem().GetMemoryFileSystem();
    m_DataFolder = MakeMemoryFolderPath("mem:/");
    if (m_DataFolder.empty())
        return false;
    m_DataFolderIsCached = false;
    return true;
}

// Needs m_Converter to be set. The steps run in order: choose the folder, lock it, then let the
// converter begin "__data" inside it.
bool AssetBundleStreamLoadOperation::PrepareOutput()
{
    if (!PrepareCacheFolder() && !PrepareMemoryFolder())
    {
        SetResult(kAssetBundleLoadCacheFailed);
        return false;
    }
    SetFileFlags(m_DataFolder.c_str(), 1 | 2, 1 | 2);
    // The lock is taken before any data is written, so the folder is marked as in use for the
    // whole conversion.
    if (!m_LockFile.Open(AppendPathName(m_DataFolder, "__lock").c_str(), kFilePermissionWrite))
    {
        SetResult(kAssetBundleLoadCacheFailed);
        return false;
    }
    m_LockFile.Lock(kFileLockExclusive);
    const int compression = GetCachingManager().compressionEnabled ? kCompressionLz4 : kCompressionNone;
    if (!m_Converter->Begin(AppendPathName(m_DataFolder, "__data").c_str(), compression, kAssetBundleConvertedBlockSize))
    {
        SetResult(kAssetBundleLoadDecompressionFailed);
        return false;
    }
    return true;
}

// Until the move succeeds, m_DataFolder names the temporary folder, so after a failure the
// destructor releases that one and not the cache entry.
bool AssetBundleStreamLoadOperation::CommitToCache()
{
    if (m_CacheEntryName.empty())
        return true;
    const char* name = GetName().c_str();
    const int64_t header = WriteCacheEntryInfo(m_DataFolder, {QorvaStr("__data")}, GetCurrentTimeSeconds());
    if (header <= 0)
    {
        SetResult(kAssetBundleLoadCacheFailed, Format("Couldn't write cache header file when caching AssetBundle '%s'.", name).c_str());
        return false;
    }
    // The entry is charged for both files: a 100-byte header and 4000 bytes of data are registered
    // as 4100.
    const int64_t total = header + static_cast<int64_t>(GetFileLength(AppendPathName(m_DataFolder, "__data").c_str()));
    // The lock file is unlocked, closed and deleted before the move, so that it does not travel
    // into the cache entry.
    if (m_LockFile.IsOpen())
    {
        m_LockFile.Lock(kFileUnlock);
        m_LockFile.Close();
    }
    DeleteFileOrDirectory(AppendPathName(m_DataFolder, "__lock").c_str());
    AssetCache& cache = GetCachingManager().GetCurrentCache();
    if (GetCacheFolderPath(cache, QorvaStr(), true).empty())
    {
        SetResult(kAssetBundleLoadCacheFailed,
                  Format("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", m_DataFolder.c_str(), name).c_str());
        return false;
    }
    const QorvaStr entry = GetCacheFolderPath(cache, m_CacheEntryName, false);
    if (!MoveCacheFolder(m_DataFolder, entry))
    {
        SetResult(kAssetBundleLoadCacheFailed, Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                                                      m_DataFolder.c_str(), entry.c_str(), name)
                                                   .c_str());
        return false;
    }
    // The cache's own lock on the entry takes the place of the lock file just removed.
    cache.LockEntry(entry);
    cache.AddEntry(entry, total);
    m_DataFolder = entry;
    m_DataFolderIsCached = true;
    return true;
}

// False means the bundle must be loaded from its source. An entry counts only if its info file can
// be read and its archive opens with a result of 0.
bool AssetBundleStreamLoadOperation::LoadFromCache()
{
    if (m_CacheEntryName.empty())
        return false;
    AssetCache& cache = GetCachingManager().GetCurrentCache();
    const QorvaStr entry = GetCacheFolderPath(cache, m_CacheEntryName, false);
    std::vector<QorvaStr> names;
    if (!entry.empty() && ReadCacheInfoFile(entry, nullptr, &names))
    {
        const int64_t now = GetCurrentTimeSeconds();
        // The names just read are written back with the new time, so the stored time of use
        // matches the one given to the cache.
        WriteCacheEntryInfo(entry, names, now);
        cache.MarkEntryUsed(entry, now);
        if (OpenArchive(AppendPathName(entry, "__data").c_str(), 0) == 0)
        {
            cache.LockEntry(entry);
            m_DataFolder = entry;
            m_DataFolderIsCached = true;
            return true;
        }
    }
    // Reached when the info or the archive was unusable. The entry is removed so that a new one
    // can take its place, unless another user holds it.
    if (!entry.empty() && IsFileOrDirectoryExisting(entry.c_str()))
        DeleteUnlockedFolder(entry);
    return false;
}
