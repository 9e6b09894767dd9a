#include "GameManagers/AssetCache.h"

#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileMove.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Folders/SystemFolders.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/PlayerSettings.h"

#include <openssl/sha.h>

#include <cstdlib>
#include <ctime>

namespace
{
Mutex gFolderCreationMutex;

QorvaStr CacheInfoPath(const QorvaStr& folder)
{
    return AppendPathName(folder, "__info");
}

// Splits at "\n", dropping empty lines.
std::vector<QorvaStr> SplitLines(const QorvaStr& text)
{
    std::vector<QorvaStr> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == QorvaStr::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int32_t StringToInt(const QorvaStr& text)
{
    return (int32_t)std::strtol(text.c_str(), NULL, 10);
}

int64_t WriteTextFile(const QorvaStr& path, const QorvaStr& text)
{
    if (!WriteBytesToFile(text.data(), text.size(), path.c_str()))
        return 0;
    SetFileFlags(path.c_str(), 0x0A, 0x0A);
    return (int64_t)text.size();
}

int64_t FolderSize(const QorvaStr& folder)
{
    int64_t total = 0;
    PathSet items;
    GetDirectoryContents(folder.c_str(), 0, items);
    for (const QorvaStr& item : items)
        total += IsDirectoryCreated(item.c_str()) ? FolderSize(item) : (int64_t)GetFileLength(item.c_str());
    return total;
}
}  // namespace

int64_t GetCurrentTimeSeconds()
{
    return (int64_t)std::time(NULL);
}

QorvaStr GenerateHash(const void* bytes, size_t length)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(static_cast<const unsigned char*>(bytes), length, digest);
    static const char kHex[] = "0123456789abcdef";
    QorvaStr text;
    for (unsigned char b : digest)
    {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

QorvaStr GetCacheRootFolder()
{
    const QorvaStr base = AppendPathName(GetLocalAppDataLowPath(), "Qorva");
    const QorvaStr root = AppendPathName(base, "WebPlayer/Cache");
    const QorvaStr legacy = AppendPathName(base, "Web Player/Cache");
    if (!IsDirectoryCreated(root.c_str()) && IsDirectoryCreated(legacy.c_str()))
        return legacy;
    return root;
}

QorvaStr GetCachingSubfolder(const QorvaStr& subPath, bool create)
{
    const QorvaStr root = GetCacheRootFolder();
    const QorvaStr folder = subPath.empty() ? root : AppendPathName(root, subPath);
    if (!create)
        return folder;
    Mutex::AutoLock lock(gFolderCreationMutex);
    if (!IsDirectoryCreated(folder.c_str()) && !CreateDirectoryRecursive(folder))
        return QorvaStr();
    return folder;
}

QorvaStr GetCacheFolderPath(const AssetCache& cache, const QorvaStr& entryName, bool create)
{
    const QorvaStr folder = GetCachingSubfolder(cache.GetName(), create);
    if (folder.empty() || entryName.empty())
        return folder;
    return AppendPathName(folder, entryName);
}

QorvaStr MakeCacheEntryName(const AssetCache& cache, const QorvaStr& url, const Hash128& version)
{
    QorvaStr name = url.substr(url.rfind('/') == QorvaStr::npos ? 0 : url.rfind('/') + 1);
    name = name.substr(0, name.find('?'));
    if (cache.GetUseAbsoluteURL())
        if (PlayerSettings* settings = GetPlayerSettingsPtr())
            name += settings->absoluteURL;
    if (version.hashData.u64[0] != 0 || version.hashData.u64[1] != 0)
        for (uint8_t b : version.hashData.bytes)
            name += Format("%02x", b);
    return GenerateHash(name.data(), name.size());
}

int64_t WriteCacheEntryInfo(const QorvaStr& folder, const std::vector<QorvaStr>& names, int64_t time)
{
    QorvaStr text = Format("-1\n%i\n%i\n", (int)time, (int)names.size());
    for (const QorvaStr& name : names)
        text += name + "\n";
    return WriteTextFile(CacheInfoPath(folder), text);
}

bool ReadCacheInfoFile(const QorvaStr& folder, int64_t* time, std::vector<QorvaStr>* names)
{
    QorvaStr text;
    if (!ReadStringFromFile(&text, CacheInfoPath(folder).c_str()))
        return false;
    const std::vector<QorvaStr> lines = SplitLines(text);
    if (lines.size() < 3 || StringToInt(lines[0]) >= 0)
        return false;
    if (time != NULL)
        *time = StringToInt(lines[1]);
    if (names == NULL)
        return true;
    // A negative count cannot size the list: the file is malformed.
    const int32_t count = StringToInt(lines[2]);
    if (count < 0)
        return false;
    names->assign((size_t)count, QorvaStr());
    if (lines.size() < 4)
        return false;
    size_t read = 0;
    for (size_t i = 3; i < lines.size() && read < (size_t)count; ++i)
        (*names)[read++] = lines[i];
    return read == (size_t)count;
}

bool MoveCacheFolder(const QorvaStr& from, const QorvaStr& to)
{
    if (IsFileOrDirectoryExisting(to.c_str()))
    {
        ErrorString(Format("Unable to move cache folder '%s' to '%s': destination exists", from.c_str(), to.c_str()));
        return false;
    }
    FileSystemEntry source(from.c_str());
    FileSystemEntry destination(to.c_str());
    if (!MoveFileOrDirectory(source, destination, kFileMoveBackup))
    {
        ErrorString(Format("Unable to move cache folder '%s' to '%s': error code - %d", from.c_str(), to.c_str(), (int)source.error));
        return false;
    }
    SetFileFlags(to.c_str(), 0x01, 0);
    return true;
}

void SweepTemporaryCacheFolder()
{
    const QorvaStr temp = GetCachingSubfolder("Temp", false);
    PathSet items;
    GetDirectoryContents(temp.c_str(), 0, items);
    for (const QorvaStr& item : items)
    {
        const QorvaStr lock = AppendPathName(item, "__lock");
        if (IsFileCreated(lock.c_str()) && IsFileLocked(item.c_str()))
            continue;  // another running player uses it
        DeleteFileOrDirectory(item.c_str());
    }
}

AssetCache::AssetCache()
    : m_UseAbsoluteURL(true), m_ExpirationTime(2147483647), m_BytesUsed(0), m_MaximumBytes(INT64_MAX),
      m_ExpirationDelay(kMaxExpirationDelay), m_Ready(false), m_IndexThread(NULL)
{
}

AssetCache::~AssetCache()
{
    StopIndexThread();
    Mutex::AutoLock lock(m_Mutex);
    for (auto& locked : m_Locked)
    {
        locked.second->Lock(kFileUnlock);
        locked.second->Delete(false);
        QORVA_DELETE(locked.second, kMemFile);
    }
    m_Locked.clear();
    m_Entries.clear();
}

QorvaStr AssetCache::GetFolder() const
{
    return GetCachingSubfolder(m_Name, false);
}

int64_t AssetCache::GetFreeSpace() const
{
    const int64_t free = m_MaximumBytes - m_BytesUsed;
    return free > 0 ? free : 0;
}

std::vector<CacheEntry> AssetCache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries;
}

void AssetCache::StopIndexThread()
{
    m_Ready = true;
    if (m_IndexThread != NULL)
    {
        m_IndexThread->WaitForExit(false);
        QORVA_DELETE(m_IndexThread, kMemThread);
        m_IndexThread = NULL;
    }
}

void AssetCache::WaitUntilReady()
{
    if (m_IndexThread != NULL)
    {
        m_IndexThread->WaitForExit(false);
        QORVA_DELETE(m_IndexThread, kMemThread);
        m_IndexThread = NULL;
    }
}

bool AssetCache::Initialize(const QorvaStr& name, bool readIndex)
{
    StopIndexThread();
    m_Name = name;
    m_ExpirationTime = GetCurrentTimeSeconds() + m_ExpirationDelay;
    QorvaStr text;
    if (ReadStringFromFile(&text, CacheInfoPath(GetFolder()).c_str()))
    {
        const std::vector<QorvaStr> lines = SplitLines(text);
        if (!lines.empty())
            m_ExpirationTime = (int64_t)std::strtoll(lines[0].c_str(), NULL, 10);
    }
    if (!readIndex)
    {
        m_Ready = true;
        return true;
    }
    m_Ready = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        m_BytesUsed = 0;
        m_Entries.clear();
    }
    m_IndexThread = QORVA_NEW(Thread, kMemThread)();
    m_IndexThread->SetName("ReadCacheIndex");
    m_IndexThread->Run(&IndexThreadMain, this);
    return true;
}

void* AssetCache::IndexThreadMain(void* argument)
{
    AssetCache& cache = *static_cast<AssetCache*>(argument);
    PathSet items;
    GetDirectoryContents(cache.GetFolder().c_str(), 0, items);
    for (const QorvaStr& item : items)
    {
        if (cache.m_Ready)
            break;
        if (IsDirectoryCreated(item.c_str()))
            cache.AddEntry(item, FolderSize(item));
    }
    Mutex::AutoLock lock(cache.m_Mutex);
    cache.WriteInfo(false);
    cache.m_Ready = true;
    return NULL;
}

void AssetCache::InsertEntry(const CacheEntry& entry)
{
    std::vector<CacheEntry>::iterator it = m_Entries.begin();
    while (it != m_Entries.end() && it->time <= entry.time)
        ++it;
    m_Entries.insert(it, entry);
}

void AssetCache::AddEntry(const QorvaStr& folder, int64_t size)
{
    int64_t time = 0;
    if (!ReadCacheInfoFile(folder, &time, NULL))
        time = 0;
    if (time > 0 && time < GetCurrentTimeSeconds() - m_ExpirationDelay)
    {
        DeleteFileOrDirectory(folder.c_str());
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    m_BytesUsed += size;
    InsertEntry(CacheEntry{folder, size, time});
}

void AssetCache::MarkEntryUsed(const QorvaStr& folder, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].path == folder)
        {
            CacheEntry entry = m_Entries[i];
            m_Entries.erase(m_Entries.begin() + i);
            entry.time = time;
            InsertEntry(entry);
            return;
        }
}

bool AssetCache::MakeRoom(int64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Entries.size() && m_MaximumBytes - m_BytesUsed < bytes;)
    {
        const CacheEntry& entry = m_Entries[i];
        const bool gone = !IsDirectoryCreated(entry.path.c_str());
        if (gone || m_Locked.count(entry.path) != 0 || IsFileLocked(entry.path.c_str()) ||
            !DeleteFileOrDirectory(entry.path.c_str()))
        {
            ++i;
            continue;
        }
        m_BytesUsed -= entry.size;
        m_Entries.erase(m_Entries.begin() + i);
    }
    return m_MaximumBytes - m_BytesUsed >= bytes;
}

void AssetCache::LockEntry(const QorvaStr& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Locked.count(folder) != 0)
        return;
    FileSystemEntry* entry = QORVA_NEW(FileSystemEntry, kMemFile)(AppendPathName(folder, "__lock").c_str());
    entry->CreateFile();
    entry->Lock(kFileLockExclusive);
    m_Locked[folder] = entry;
}

void AssetCache::UnlockEntry(const QorvaStr& folder)
{
    FileSystemEntry* entry = NULL;
    {
        Mutex::AutoLock lock(m_Mutex);
        std::map<QorvaStr, FileSystemEntry*>::iterator it = m_Locked.find(folder);
        if (it == m_Locked.end())
            return;
        entry = it->second;
        m_Locked.erase(it);
    }
    entry->Lock(kFileUnlock);
    entry->Delete(false);
    QORVA_DELETE(entry, kMemFile);
}

void AssetCache::WriteInfo(bool refresh)
{
    const QorvaStr folder = GetFolder();
    if (!IsDirectoryCreated(folder.c_str()))
        return;
    if (refresh)
        m_ExpirationTime = GetCurrentTimeSeconds() + m_ExpirationDelay;
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.front().time;
    WriteTextFile(CacheInfoPath(folder), Format("%llu\n%d\n%llu\n", (unsigned long long)m_ExpirationTime, 1,
                                                (unsigned long long)oldest));
}

void AssetCache::SetExpirationDelay(int32_t seconds)
{
    m_ExpirationDelay = seconds;
    if (seconds > kMaxExpirationDelay)
    {
        ErrorString(Format("Cache expiration may not be higher then %d", (int)kMaxExpirationDelay));
        m_ExpirationDelay = kMaxExpirationDelay;
    }
    WriteInfo(true);
}

bool AssetCache::Clean()
{
    StopIndexThread();
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Locked.empty())
        return false;
    const QorvaStr folder = GetFolder();
    if (IsFileOrDirectoryExisting(folder.c_str()) && (IsFileLocked(folder.c_str()) || !DeleteFileOrDirectory(folder.c_str())))
        return false;
    m_BytesUsed = 0;
    m_Entries.clear();
    return true;
}

namespace
{
CachingManager* gCachingManager = NULL;
}

CachingManager::CachingManager() : enabled(false), compressionEnabled(false), m_Current(NULL) {}

CachingManager::~CachingManager()
{
    QORVA_DELETE(m_Current, kMemFile);
}

void CachingManager::SetUp()
{
    QORVA_DELETE(m_Current, kMemFile);
    m_Current = QORVA_NEW(AssetCache, kMemFile)();
    m_Current->SetUseAbsoluteURL(false);
    const QorvaStr name = GetCompanyProductName(0);
    if (IsDirectoryCreated(GetCachingSubfolder(name, false).c_str()))
        m_Current->WriteInfo(true);
    m_Current->Initialize(name, true);

    // Caches whose expiration lies in the past are deleted with their contents.
    PathSet folders;
    GetDirectoryContents(GetCacheRootFolder().c_str(), 0, folders);
    const int64_t now = GetCurrentTimeSeconds();
    for (const QorvaStr& folder : folders)
    {
        const QorvaStr cacheName = GetLastPathNameComponent(folder);
        if (cacheName == "Temp" || cacheName == name || !IsDirectoryCreated(folder.c_str()))
            continue;
        AssetCache cache;
        cache.Initialize(cacheName, false);
        if (cache.GetExpirationTime() < now)
            DeleteFileOrDirectory(folder.c_str());
    }
    SweepTemporaryCacheFolder();
    enabled = true;
    compressionEnabled = true;
}

QorvaStr CachingManager::GetTemporaryCacheFolder()
{
    const QorvaStr temp = GetCachingSubfolder("Temp", true);
    if (temp.empty())
    {
        ErrorString("Failed to get Caching Temp directory!");
        return QorvaStr();
    }
    return CreateUniqueTemporaryDirectory(temp + "/", 100);
}

bool CachingManager::DeleteCacheFolder(const QorvaStr& name)
{
    const QorvaStr folder = GetCachingSubfolder(name, false);
    if (IsFileOrDirectoryExisting(folder.c_str()) && (IsFileLocked(folder.c_str()) || !DeleteFileOrDirectory(folder.c_str())))
        return false;
    return true;
}

CachingManager& GetCachingManager()
{
    if (gCachingManager == NULL)
    {
        gCachingManager = QORVA_NEW(CachingManager, kMemFile)();
        gCachingManager->SetUp();
    }
    return *gCachingManager;
}

bool IsVersionCached(const QorvaStr& url, const Hash128& version)
{
    AssetCache& cache = GetCachingManager().GetCurrentCache();
    const QorvaStr folder = GetCacheFolderPath(cache, MakeCacheEntryName(cache, url, version), false);
    std::vector<QorvaStr> names;
    return !folder.empty() && ReadCacheInfoFile(folder, NULL, &names);
}

bool MarkVersionAsUsed(const QorvaStr& url, const Hash128& version)
{
    AssetCache& cache = GetCachingManager().GetCurrentCache();
    const QorvaStr folder = GetCacheFolderPath(cache, MakeCacheEntryName(cache, url, version), false);
    std::vector<QorvaStr> names;
    if (folder.empty() || !ReadCacheInfoFile(folder, NULL, &names))
        return false;
    const int64_t now = GetCurrentTimeSeconds();
    WriteCacheEntryInfo(folder, names, now);
    cache.MarkEntryUsed(folder, now);
    return true;
}
