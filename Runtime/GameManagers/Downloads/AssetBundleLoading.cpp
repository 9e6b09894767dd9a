/*
 * Makes bundle objects from archives on disk, reached either through the cache or through a
 * download. The cache operation is queued by Start, checks the stored file in Perform and makes
 * the bundle in IntegrateMainThread. The streaming operation collects chunks in FeedStream, checks
 * and writes them in FinishStream, and makes the bundle in CompleteOnMainThread. Both hand
 * LoadArchive a path rather than the bytes in memory. The resulting bundle carries its locked
 * cache entry or temporary folder until ReleaseFiles, which has to run before the bundle is
 * destroyed, as the destructor gives back only the URL.
 */
#include "GameManagers/Downloads/AssetBundleLoading.h"

#include "GameManagers/AssetCache.h"
#include "GameManagers/Loading/PreloadManager.h"

#include "Files/Archive/ArchiveStorageReader.h"
#include "Files/FileSystem/File.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <set>

IMPLEMENT_OBJECT_CLASS(DownloadedAssetBundle, "AssetBundle", false, false)

const char* const kAssetBundleDataFileName = "__data";

namespace
{
// Bundles are at most this large; a header that claims more is refused before anything is kept.
constexpr uint64_t kMaxAssetBundleSize = 1ull << 31;
constexpr size_t kMaxHeaderString = 64;

Mutex gLoadedURLsLock;
// The URLs claimed by live bundles through SetURL. Callers hold gLoadedURLsLock while they use the
// set.
std::set<QorvaStr>& LoadedURLs()
{
    static std::set<QorvaStr> urls;
    return urls;
}

// Big-endian: the bytes 00 00 01 02 give 258. The casts come before the shifts because a byte
// would otherwise be promoted to a signed int, which a shift by 24 can overflow.
uint32_t ReadU32BE(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint64_t ReadU64BE(const uint8_t* p) { return (uint64_t(ReadU32BE(p)) << 32) | ReadU32BE(p + 4); }

// Position after a zero-terminated string of at most kMaxHeaderString bytes; 0 for more bytes
// needed, SIZE_MAX for a string that is too long.
size_t SkipString(const uint8_t* bytes, size_t count, size_t position)
{
    // The zero test comes before the length test, so a string of exactly 64 bytes passes. From
    // position 12, a zero at index 76 gives 77, while any other byte there gives SIZE_MAX. Success
    // is at least 1, which leaves 0 free to mean that more bytes are needed.
    for (size_t i = position; i < count; ++i)
    {
        if (bytes[i] == 0)
            return i + 1;
        if (i - position >= kMaxHeaderString)
            return SIZE_MAX;
    }
    return 0;
}

// The bundle object, made directly rather than through the class registry: the registry's entry
// for bundles belongs to the asset-bundle subsystem.
DownloadedAssetBundle* CreateAssetBundleObject()
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemFile, sizeof(DownloadedAssetBundle), 16);
    DownloadedAssetBundle* bundle = new (memory) DownloadedAssetBundle(kMemFile, kCreateObjectDefault);
    Object::CalculateCachedClassID(bundle);
    // The load operations store only this id and find the bundle again through
    // Object::IDToPointer.
    Object::AllocateAndAssignInstanceID(bundle);
    return bundle;
}

// Reads a whole file; false when it cannot be read or is larger than a bundle may be.
bool ReadWholeFile(const QorvaStr& path, dynamic_array<uint8_t>& out)
{
    File file;
    if (!file.Open(path.c_str(), kFilePermissionRead))
        return false;
    // The length is checked before the buffer grows, so an oversized file costs no memory.
    const uint64_t size = file.GetFileLength();
    if (size > kMaxAssetBundleSize)
    {
        file.Close();
        return false;
    }
    out.resize_uninitialized(static_cast<size_t>(size));
    // A short read counts as failure. An empty file counts as read, and is then turned down by the
    // caller's header check.
    const bool ok = size == 0 || file.ReadAt(0, out.data(), size) == size;
    file.Close();
    return ok;
}
} // namespace

int ReadAssetBundleExpectedSize(const uint8_t* bytes, size_t count, uint64_t& size)
{
    static const char kSignature[] = "QorvaFS";
    const size_t signatureBytes = sizeof(kSignature);  // with its zero byte
    // Only the bytes present are compared, so wrong data is refused from its first byte, while a
    // correct but partial signature such as "Qor" goes on to ask for more.
    if (std::memcmp(bytes, kSignature, std::min(count, signatureBytes)) != 0)
        return -1;
    if (count < signatureBytes + 4)
        return 1;
    // The signature takes 8 bytes and the version 4, so the strings start at 12. With strings of 3
    // and 4 characters the position moves to 16 and then 21, and the size field ends at 29.
    size_t position = signatureBytes + 4;  // signature, version
    for (int i = 0; i < 2; ++i)             // player and engine version strings
    {
        position = SkipString(bytes, count, position);
        if (position == SIZE_MAX)
            return -1;
        if (position == 0)
            return 1;
    }
    if (count < position + 8)
        return 1;
    size = ReadU64BE(bytes + position);
    // The size counts the whole archive, so it must be larger than the part of the header read so
    // far; in the example above, 29 is refused and 30 is accepted.
    return size > position + 8 && size <= kMaxAssetBundleSize ? 0 : -1;
}

DownloadedAssetBundle::~DownloadedAssetBundle()
{
    // Gives the URL back so that another bundle can be loaded from it.
    if (!m_URL.empty())
    {
        Mutex::AutoLock lock(gLoadedURLsLock);
        LoadedURLs().erase(m_URL);
    }
}

// The archive is opened only to copy its file names, then closed again. The path is stored on
// success only, so a failed call leaves the earlier path in place.
bool DownloadedAssetBundle::LoadArchive(const QorvaStr& path, QorvaStr& error)
{
    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    const int result = reader->OpenArchive(path.c_str(), 0);
    if (result == 0)
    {
        m_FileNames.clear();
        for (const ArchiveNode& node : reader->GetNodes())
            m_FileNames.push_back(node.path);
        reader->CloseFile();
    }
    reader->Release();
    if (result != 0)
    {
        error = Format("The AssetBundle '%s' could not be read", path.c_str());
        return false;
    }
    m_Path = path;
    return true;
}

bool DownloadedAssetBundle::SetURL(const QorvaStr& url, QorvaStr& error)
{
    // The test and the insertion share one lock, so two bundles cannot both claim a URL. Setting
    // the bundle's own URL again is allowed.
    Mutex::AutoLock lock(gLoadedURLsLock);
    if (url != m_URL && LoadedURLs().count(url) != 0)
    {
        error = Format("The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.",
                       url.c_str());
        return false;
    }
    if (!m_URL.empty())
        LoadedURLs().erase(m_URL);
    m_URL = url;
    LoadedURLs().insert(url);
    return true;
}

// Each folder name is cleared once handled, so a second call neither unlocks the entry again nor
// deletes anything.
void DownloadedAssetBundle::ReleaseFiles()
{
    if (!m_CacheFolder.empty())
        GetCachingManager().UnlockEntry(m_CacheFolder);
    m_CacheFolder.clear();
    if (!m_TemporaryFolder.empty())
        DeleteFileOrDirectory(m_TemporaryFolder.c_str());
    m_TemporaryFolder.clear();
}

void UnloadAssetBundleFiles(DownloadedAssetBundle* bundle, bool)
{
    if (bundle == nullptr)
        return;
    // Comes before the destruction because the folder names are stored in the bundle.
    bundle->ReleaseFiles();
    DestroySingleObject(bundle);
}

// The result starts as kNotCached, so the operation does not count as successful before Perform
// has run. The entry's folder is settled here, from the cache that is current now.
AssetBundleLoadFromCacheOperation::AssetBundleLoadFromCacheOperation(const QorvaStr& url, const Hash128& version, uint32_t crc)
    : m_URL(url), m_Version(version), m_CRC(crc), m_Result(kNotCached), m_BundleInstanceID(0)
{
    AssetCache& cache = GetCachingManager().GetCurrentCache();
    m_Folder = GetCacheFolderPath(cache, MakeCacheEntryName(cache, url, version), false);
}

void AssetBundleLoadFromCacheOperation::Start()
{
    GetPreloadManager().AddToQueue(this);
}

void AssetBundleLoadFromCacheOperation::Perform()
{
    std::vector<QorvaStr> names;
    // An empty folder name, an info file that cannot be read and an info file that does not list
    // the data file all count as not cached, rather than as damage.
    if (m_Folder.empty() || !ReadCacheInfoFile(m_Folder, nullptr, &names) ||
        std::find(names.begin(), names.end(), QorvaStr(kAssetBundleDataFileName)) == names.end())
    {
        m_Result = kNotCached;
        m_ErrorMessage = Format("The AssetBundle '%s' is not in the cache", m_URL.c_str());
        return;
    }
    m_Path = AppendPathName(m_Folder, kAssetBundleDataFileName);
    dynamic_array<uint8_t> bytes(kMemFile);
    uint64_t expected = 0;
    // The header's size must match the file exactly: a header that says 5000 over a file of 4096
    // bytes is reported as damaged.
    if (!ReadWholeFile(m_Path, bytes) || ReadAssetBundleExpectedSize(bytes.data(), bytes.size(), expected) != 0 ||
        expected != bytes.size())
    {
        m_Result = kDataCorrupted;
        m_ErrorMessage = Format("The cached AssetBundle '%s' is damaged", m_URL.c_str());
        return;
    }
    const uint32_t crc = ComputeCRC32(bytes.data(), bytes.size());
    if (m_CRC != 0 && crc != m_CRC)
    {
        m_Result = kCRCMismatch;
        m_ErrorMessage = Format("CRC Mismatch. Provided %u, calculated %u from data. Will not load AssetBundle '%s'",
                                m_CRC, crc, m_URL.c_str());
        return;
    }
    // Set only after every check has passed; IntegrateMainThread makes no bundle for any other
    // result.
    m_Result = kSuccess;
    SetProgress(0.9f);
}

void AssetBundleLoadFromCacheOperation::IntegrateMainThread()
{
    if (m_Result != kSuccess)
        return;
    DownloadedAssetBundle* bundle = CreateAssetBundleObject();
    QorvaStr error;
    if (bundle == nullptr || !bundle->LoadArchive(m_Path, error))
    {
        // The bundle has no cache folder yet and the entry is not locked, so destroying the object
        // is enough.
        if (bundle != nullptr)
            DestroySingleObject(bundle);
        m_Result = kDataCorrupted;
        m_ErrorMessage = error;
        return;
    }
    AssetCache& cache = GetCachingManager().GetCurrentCache();
    // This lock is paired with the UnlockEntry call in ReleaseFiles, which relies on the folder
    // set on the next line. One without the other would leave the entry locked or unlock it once
    // too often.
    cache.LockEntry(m_Folder);
    bundle->SetCacheFolder(m_Folder);
    MarkVersionAsUsed(m_URL, m_Version);
    m_BundleInstanceID = bundle->GetInstanceID();
}

DownloadedAssetBundle* AssetBundleLoadFromCacheOperation::GetAssetBundle() const
{
    // Looked up by id rather than through a kept pointer, so a bundle destroyed in the meantime
    // gives null instead of a dangling pointer.
    Object* object = m_BundleInstanceID != 0 ? Object::IDToPointer(m_BundleInstanceID) : nullptr;
    return object != nullptr && object->GetClassID() == kClassIDAssetBundle ? static_cast<DownloadedAssetBundle*>(object) : nullptr;
}

AssetBundleStreamingLoadOperation::AssetBundleStreamingLoadOperation(const QorvaStr& url)
    : m_URL(url), m_CRC(0), m_FedByDownload(false), m_Bytes(kMemFile), m_ExpectedSize(0), m_BundleInstanceID(0)
{
    // CompleteOnMainThread drops one of them; the other keeps the operation readable afterwards,
    // for its error message and bundle, until the creator releases it.
    Retain();  // two references: the creator holds both
}

// The first message is kept and later ones are ignored. A non-empty message is also what marks the
// operation as failed, as FeedStream and FinishStream test it on entry. Returning false lets
// callers fail in one statement.
bool AssetBundleStreamingLoadOperation::Fail(const QorvaStr& message)
{
    Mutex::AutoLock lock(m_ErrorLock);
    if (m_ErrorMessage.empty())
        m_ErrorMessage = message;
    return false;
}

QorvaStr AssetBundleStreamingLoadOperation::GetErrorMessage() const
{
    Mutex::AutoLock lock(m_ErrorLock);
    return m_ErrorMessage;
}

bool AssetBundleStreamingLoadOperation::FeedStream(const void* bytes, size_t count)
{
    if (!GetErrorMessage().empty())
        return false;
    const uint64_t expected = m_ExpectedSize.load();
    // Checked before the bytes are copied: with 1000 announced and 900 held, a chunk of 101 is
    // refused and the buffer stays at 900.
    if (expected != 0 && m_Bytes.size() + count > expected)
        return Fail(Format("The AssetBundle '%s' has more data than its header announces", m_URL.c_str()));
    // Matters while the size is still unknown, since an announced size is already within this
    // limit.
    if (m_Bytes.size() + count > kMaxAssetBundleSize)
        return Fail(Format("The AssetBundle '%s' is too large", m_URL.c_str()));
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    m_Bytes.insert(m_Bytes.end(), in, in + count);
    if (expected == 0)
    {
        // Until the header is complete, it is parsed again from the first byte of everything
        // collected, so it may be split over chunks at any point.
        uint64_t size = 0;
        const int header = ReadAssetBundleExpectedSize(m_Bytes.data(), m_Bytes.size(), size);
        if (header < 0)
            return Fail(Format("The AssetBundle '%s' can't be loaded because it is not a valid AssetBundle.", m_URL.c_str()));
        if (header == 0)
        {
            // The chunk that completes the header may itself run past the announced size, which
            // the check at the top could not know yet.
            if (m_Bytes.size() > size)
                return Fail(Format("The AssetBundle '%s' has more data than its header announces", m_URL.c_str()));
            m_ExpectedSize.store(size);
            m_Bytes.reserve(static_cast<size_t>(size));
        }
    }
    // Feeding accounts for at most 0.9 of the progress: 500 of 1000 bytes gives 0.45. It stays at
    // 0 until the size is known.
    SetProgress(m_ExpectedSize.load() != 0 ? 0.9f * static_cast<float>(m_Bytes.size()) / static_cast<float>(m_ExpectedSize.load()) : 0.0f);
    return true;
}

bool AssetBundleStreamingLoadOperation::FinishStream()
{
    if (!GetErrorMessage().empty())
        return false;
    // A size of 0 means that the header never became complete.
    if (m_ExpectedSize.load() == 0 || m_Bytes.size() != m_ExpectedSize.load())
        return Fail(Format("The AssetBundle '%s' ended before all its data arrived", m_URL.c_str()));
    const uint32_t crc = ComputeCRC32(m_Bytes.data(), m_Bytes.size());
    if (m_CRC != 0 && crc != m_CRC)
        return Fail(Format("CRC Mismatch. Provided %u, calculated %u from data. Will not load AssetBundle '%s'", m_CRC, crc,
                           m_URL.c_str()));
    // Without a cache path the data goes to a temporary folder, which the bundle later takes over
    // and deletes in ReleaseFiles.
    QorvaStr folder = m_CachePath;
    if (folder.empty())
    {
        m_TemporaryFolder = GetCachingManager().GetTemporaryCacheFolder();
        folder = m_TemporaryFolder;
    }
    else
        CreateDirectoryRecursive(folder);
    const QorvaStr path = AppendPathName(folder, kAssetBundleDataFileName);
    // Written under another name and then renamed, so the final name does not appear on a
    // half-written file.
    const QorvaStr partial = path + ".part";
    if (folder.empty() || !WriteBytesToFile(m_Bytes.data(), m_Bytes.size(), partial.c_str()) ||
        std::rename(partial.c_str(), path.c_str()) != 0)
        return Fail(Format("The AssetBundle '%s' could not be written to '%s'", m_URL.c_str(), folder.c_str()));
    if (!m_CachePath.empty())
    {
        AssetCache& cache = GetCachingManager().GetCurrentCache();
        const int64_t now = GetCurrentTimeSeconds();
        // Recorded only once the data file is in place, because the cache operation takes an entry
        // as present when its info file lists that name.
        WriteCacheEntryInfo(m_CachePath, {QorvaStr(kAssetBundleDataFileName)}, now);
        cache.AddEntry(m_CachePath, static_cast<int64_t>(m_Bytes.size()));
    }
    m_WrittenPath = path;
    // The bytes are no longer needed, since the bundle is made from the written file. The state is
    // set last, as CompleteOnMainThread relies on it to know that the path is ready.
    m_Bytes.clear_dealloc();
    SetProgress(0.9f);
    SetState(kThreadPartDone);
    return true;
}

void AssetBundleStreamingLoadOperation::CompleteOnMainThread()
{
    // After a failed finish the state is different, so no bundle is made, but the reference below
    // is still dropped. Call this once per operation, as each call releases one reference.
    if (GetState() == kThreadPartDone)
    {
        DownloadedAssetBundle* bundle = CreateAssetBundleObject();
        QorvaStr error;
        if (bundle != nullptr && bundle->LoadArchive(m_WrittenPath, error))
        {
            if (!m_CachePath.empty())
            {
                GetCachingManager().GetCurrentCache().LockEntry(m_CachePath);
                bundle->SetCacheFolder(m_CachePath);
            }
            bundle->SetTemporaryFolder(m_TemporaryFolder);
            m_BundleInstanceID = bundle->GetInstanceID();
        }
        else
        {
            if (bundle != nullptr)
                DestroySingleObject(bundle);
            Fail(error);
        }
        SetProgress(1.0f);
        // Done is also set when the archive could not be opened; the error message and a null
        // bundle tell the two cases apart.
        SetState(kDone);
    }
    Release();
}

DownloadedAssetBundle* AssetBundleStreamingLoadOperation::GetAssetBundle() const
{
    // The id stays 0 until CompleteOnMainThread has made a bundle, so null covers a load that is
    // unfinished, failed or whose bundle was destroyed.
    Object* object = m_BundleInstanceID != 0 ? Object::IDToPointer(m_BundleInstanceID) : nullptr;
    return object != nullptr && object->GetClassID() == kClassIDAssetBundle ? static_cast<DownloadedAssetBundle*>(object) : nullptr;
}
