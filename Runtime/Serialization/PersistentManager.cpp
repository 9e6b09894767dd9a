#include "Serialization/PersistentManager.h"

#include "Files/FileSystem/File.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/ObjectServices.h"
#include "Serialization/FileCacheReader.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializationLog.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
PersistentManager* gPersistentManager = NULL;

QorvaStr ToLowerASCII(const QorvaStr& text)
{
    QorvaStr lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

int StrICmp(const QorvaStr& a, const QorvaStr& b) { return ToLowerASCII(a).compare(ToLowerASCII(b)); }

// Through the engine's file system: a file of the player data archive counts as well.
bool IsFileCreated(const QorvaStr& path) { return !path.empty() && ::IsFileCreated(path.c_str()); }

// A resource image read whole into memory when its stream opens.
class ResourceImage : public CacheReaderBase
{
public:
    ResourceImage(uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    ~ResourceImage() override { QORVA_FREE(kMemResource, m_Data); }
    void ReadUncached(void* destination, size_t position, size_t size) override
    {
        if (position <= m_Size && m_Size - position >= size)
            std::memcpy(destination, m_Data + position, size);
    }
    void LockBlock(size_t, uint8_t*& start, uint8_t*& end) override
    {
        start = m_Data;
        end = m_Data + m_Size;
    }
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_Size > 0 ? m_Size : 1; }
    QorvaStr GetSourceName() const override { return "resource image"; }
    size_t GetSourceLength() const override { return m_Size; }
    void* GetAddressOfMemory() override { return m_Data; }

private:
    uint8_t* m_Data;
    size_t m_Size;
};

CacheReaderBase* ReadResourceImage(const QorvaStr& path)
{
    File file;
    if (!file.Open(path.c_str(), kFilePermissionRead))
        return NULL;
    const uint64_t length = file.GetFileLength();
    uint8_t* data = static_cast<uint8_t*>(QORVA_MALLOC(kMemResource, length > 0 ? static_cast<size_t>(length) : 1));
    const uint64_t got = length > 0 ? file.ReadAt(0, data, length) : 0;
    return QORVA_NEW(ResourceImage, kMemFile)(data, static_cast<size_t>(got));
}

bool IsBuiltinResourcesPath(const QorvaStr& path)
{
    return StrICmp(path, "library/qorva default resources") == 0 || StrICmp(path, "library/qorva editor resources") == 0;
}

// --- the object model's hooks into this manager ---
Object* HookReadObject(int id) { return gPersistentManager ? gPersistentManager->LoadObjectOnDemand(id) : NULL; }
Object* HookReadObjectThreaded(int id) { return gPersistentManager ? gPersistentManager->FindOrProduceObject(id) : NULL; }
Object* HookFindPartiallyLoaded(int id) { return gPersistentManager ? gPersistentManager->FindLoadedThreadedObject(id) : NULL; }
bool HookIsObjectAvailable(int id) { return gPersistentManager && gPersistentManager->IsObjectAvailable(id); }
void HookMakeObjectUnpersistent(int id, int mode)
{
    if (gPersistentManager)
        gPersistentManager->MakeObjectUnpersistent(id, mode);
}
void HookInstanceIDToLocal(int id, LocalSerializedObjectIdentifier& out)
{
    out.localSerializedFileIndex = 0;
    out.localIdentifierInFile = 0;
    if (gPersistentManager)
        gPersistentManager->InstanceIDToLocalSerializedObjectIdentifier(id, out);
}
void HookLocalToInstanceID(const LocalSerializedObjectIdentifier& local, int& id)
{
    id = 0;
    if (gPersistentManager)
        gPersistentManager->LocalSerializedObjectIdentifierToInstanceID(local, id);
}
const PersistentManagerFunctions kHooks = {&HookReadObject,          &HookReadObjectThreaded,   &HookFindPartiallyLoaded,
                                           &HookIsObjectAvailable,   &HookMakeObjectUnpersistent, &HookInstanceIDToLocal,
                                           &HookLocalToInstanceID};
}

// ---------------------------------------------------------------------------------------------
// Remapper

namespace
{
// Keys no file or object ever has: stream indices and instance ids never reach INT_MIN.
const GlobalObjectKey kEmptyFileKey = {INT_MIN, 0};
const GlobalObjectKey kDeletedFileKey = {INT_MIN, 1};
const int kEmptyInstanceID = INT_MIN;
const int kDeletedInstanceID = INT_MIN + 1;

uint64_t MixBits(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

uint64_t ProcessHashSeed()
{
    static const uint64_t seed = MixBits(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                         reinterpret_cast<uintptr_t>(&seed));
    return seed;
}

bool SortByLocalID(const std::pair<int64_t, int>& a, const std::pair<int64_t, int>& b) { return a.first < b.first; }
}

// Runs of 64 local ids share one mixed base and take neighbouring buckets from it: a file whose
// objects are numbered in a row is looked up with few cache misses, and one that numbers them to
// collide can crowd at most 64 keys into a run.
size_t GlobalObjectKeyHash::operator()(const GlobalObjectKey& key) const
{
    const uint64_t seed = ProcessHashSeed();
    const uint64_t local = static_cast<uint64_t>(key.localIdentifierInFile);
    const uint64_t base = MixBits((local >> 6) ^ seed) + MixBits(static_cast<uint64_t>(static_cast<uint32_t>(key.serializedFileIndex)) + seed);
    return static_cast<size_t>(base + (local & 63));
}

size_t InstanceIDBucketHash::operator()(int instanceID) const
{
    const uint64_t half = static_cast<uint32_t>(instanceID) >> 1;
    return static_cast<size_t>(MixBits((half >> 6) ^ ProcessHashSeed()) + (half & 63));
}

Remapper::Remapper()
{
    m_FileToInstance.set_empty_key(kEmptyFileKey);
    m_FileToInstance.set_deleted_key(kDeletedFileKey);
    m_InstanceToFile.set_empty_key(kEmptyInstanceID);
    m_InstanceToFile.set_deleted_key(kDeletedInstanceID);
}

int Remapper::IDForKey(const GlobalObjectKey& key)
{
    if (key.serializedFileIndex == -1 || key.serializedFileIndex == INT_MIN)
        return 0;
    if (InSceneBlock(key.serializedFileIndex, key.localIdentifierInFile))
        return SceneBlockID(key.localIdentifierInFile);
    auto inserted = m_FileToInstance.insert(std::make_pair(key, 0));
    if (!inserted.second)
        return inserted.first->second;
    m_LastGeneratedID += 2;
    inserted.first->second = m_LastGeneratedID;
    m_InstanceToFile[m_LastGeneratedID] = key;
    return m_LastGeneratedID;
}

bool Remapper::KeyForID(int instanceID, GlobalObjectKey& key) const
{
    if (m_SceneFile != -1 && instanceID >= m_SceneBase && instanceID <= m_SceneEnd && ((instanceID - m_SceneBase) & 1) == 0)
    {
        key.serializedFileIndex = m_SceneFile;
        key.localIdentifierInFile = (instanceID - m_SceneBase) / 2;
        return true;
    }
    auto it = m_InstanceToFile.find(instanceID);
    if (it == m_InstanceToFile.end())
    {
        key = GlobalObjectKey();
        return false;
    }
    key = it->second;
    return true;
}

void Remapper::DropID(int instanceID)
{
    auto it = m_InstanceToFile.find(instanceID);
    if (it == m_InstanceToFile.end())
        return;
    m_FileToInstance.erase(it->second);
    m_InstanceToFile.erase(instanceID);
}

// Ids in the order of their local ids, as the file lists its objects.
void Remapper::DropFile(int serializedFileIndex, std::vector<int>& droppedIDs)
{
    std::vector<std::pair<int64_t, int> > found;
    for (const auto& entry : m_FileToInstance)
        if (entry.first.serializedFileIndex == serializedFileIndex)
            found.push_back(std::make_pair(entry.first.localIdentifierInFile, entry.second));
    std::sort(found.begin(), found.end(), SortByLocalID);
    for (const auto& entry : found)
    {
        droppedIDs.push_back(entry.second);
        m_InstanceToFile.erase(entry.second);
        GlobalObjectKey key;
        key.serializedFileIndex = serializedFileIndex;
        key.localIdentifierInFile = entry.first;
        m_FileToInstance.erase(key);
    }
}

void Remapper::CollectIDsOfFile(int serializedFileIndex, std::vector<int>& ids) const
{
    std::vector<std::pair<int64_t, int> > found;
    for (const auto& entry : m_FileToInstance)
        if (entry.first.serializedFileIndex == serializedFileIndex)
            found.push_back(std::make_pair(entry.first.localIdentifierInFile, entry.second));
    std::sort(found.begin(), found.end(), SortByLocalID);
    for (const auto& entry : found)
        ids.push_back(entry.second);
}

// 64-bit arithmetic: a block that would pass the largest positive id is refused.
bool Remapper::OpenSceneBlock(int serializedFileIndex, int64_t highestLocalID)
{
    if (highestLocalID < 0)
        highestLocalID = 0;
    const int64_t base = static_cast<int64_t>(m_LastGeneratedID) + 2;
    if (highestLocalID > (static_cast<int64_t>(INT_MAX) - base) / 2)
        return false;
    m_SceneBase = base;
    m_SceneEnd = base + 2 * highestLocalID;
    m_SceneHighestLocalID = highestLocalID;
    m_SceneFile = serializedFileIndex;
    m_LastGeneratedID = static_cast<int>(m_SceneEnd);
    return true;
}

void Remapper::CloseSceneBlock()
{
    m_SceneBase = m_SceneEnd = 0;
    m_SceneHighestLocalID = -1;
    m_SceneFile = -1;
}

bool Remapper::InSceneBlock(int serializedFileIndex, int64_t localID) const
{
    return m_SceneFile != -1 && serializedFileIndex == m_SceneFile && localID >= 0 && localID <= m_SceneHighestLocalID;
}

void BulkLoadProgress::Step()
{
    itemsDone = std::min(itemsDone + 1.0f, totalItems);
    if (progress != NULL)
        *progress = totalItems == 0.0f ? 1.0f : itemsDone * weight / totalItems;
}

// ---------------------------------------------------------------------------------------------
// Manager: streams

PersistentManager::PersistentManager() : m_Streams(kMemDynamicArray), m_ActiveReadFile(-1), m_ActiveWriteFile(-1)
{
    m_ThreadedObjects.set_empty_key(kEmptyInstanceID);
    m_ThreadedObjects.set_deleted_key(kDeletedInstanceID);
    RegisterBuiltinSafeBinaryReadConverters();
}

PersistentManager::~PersistentManager()
{
    Lock();
    for (size_t i = 0; i < m_Streams.size(); ++i)
        CloseStream(static_cast<int>(i), true);
    Unlock();
    SafeBinaryRead::CleanupConverterTable();
}

void PersistentManager::EnsureStreamSlots(int index)
{
    while (m_Streams.size() <= static_cast<size_t>(index))
    {
        m_Streams.push_back(StreamEntry());
        m_GlobalToLocal.emplace_back();
        m_LocalToGlobal.emplace_back();
    }
}

void PersistentManager::CloseStream(int index, bool freeRemoved)
{
    StreamEntry& entry = m_Streams[index];
    if (freeRemoved && entry.removedObjects != NULL)
    {
        QORVA_DELETE(entry.removedObjects, kMemSerialization);
        entry.removedObjects = NULL;
    }
    if (entry.file != NULL)
    {
        entry.file->Release();
        entry.file = NULL;
    }
    m_GlobalToLocal[index].clear();
    m_LocalToGlobal[index].clear();
    m_ExplicitlyLoaded.erase(index);
}

void PersistentManager::BuildExternalTables(int index)
{
    SerializedFile* file = m_Streams[index].file;
    const std::deque<FileIdentifier>& externals = file->GetExternalRefs();
    for (size_t n = 1; n <= externals.size(); ++n)
    {
        const int global = PathToStreamIndex(externals[n - 1].pathName, true);
        m_GlobalToLocal[index][global] = static_cast<int>(n);
        m_LocalToGlobal[index][static_cast<int>(n)] = global;
    }
    m_GlobalToLocal[index][index] = 0;
    m_LocalToGlobal[index][0] = index;
}

PersistentManager::StreamEntry* PersistentManager::OpenStreamEntry(int index)
{
    EnsureStreamSlots(index);
    if (m_Streams[index].file != NULL)
        return &m_Streams[index];
    const QorvaStr path = StreamIndexToPath(index);
    if (path.empty())
        return &m_Streams[index];
    QorvaStr fileToOpen = path;
    for (const auto& redirect : m_PathRedirects)
        if (StrICmp(redirect.first, path) == 0)
            fileToOpen = redirect.second;
    if (!IsFileCreated(fileToOpen))
        return &m_Streams[index];
    const uint32_t flags = IsBuiltinResourcesPath(path) ? static_cast<uint32_t>(kTransferBuiltinResources) : 0u;
    SerializedFile* file = QORVA_NEW(SerializedFile, kMemSerialization)();
    CacheReaderBase* images[SerializedFile::kResourceImageCount] = {NULL, NULL, NULL};
    const char* extensions[2] = {"resG", "res"};
    for (int i = 0; i < 2; ++i)
    {
        const QorvaStr imagePath = fileToOpen + "." + extensions[i];
        if (IsFileCreated(imagePath))
            images[i] = ReadResourceImage(imagePath);
    }
    const int result = file->InitializeRead(fileToOpen, images, 7168, flags, 0, -1);
    // The entry may have moved while external paths were added: index again.
    m_Streams[index].openResult = result;
    if (result != kSerializedFileReady)
    {
        file->Release();
        return &m_Streams[index];
    }
    m_Streams[index].file = file;
    BuildExternalTables(index);
    return &m_Streams[index];
}

SerializedFile* PersistentManager::FindStreamForObject(int streamIndex, int64_t localID)
{
    if (streamIndex < 0)
        return NULL;
    StreamEntry* entry = OpenStreamEntry(streamIndex);
    if (entry->file == NULL || !entry->file->IsAvailable(localID))
        return NULL;
    if (entry->removedObjects != NULL &&
        std::find(entry->removedObjects->begin(), entry->removedObjects->end(), localID) != entry->removedObjects->end())
        return NULL;
    return entry->file;
}

int PersistentManager::GetInstanceIDFromPathAndFileID(const QorvaStr& path, int64_t localID)
{
    Mutex::AutoLock lock(m_ManagerLock);
    GlobalObjectKey key;
    key.serializedFileIndex = PathToStreamIndex(path, true);
    key.localIdentifierInFile = localID;
    return m_Remapper.IDForKey(key);
}

int PersistentManager::GetClassIDFromPathAndFileID(const QorvaStr& path, int64_t localID)
{
    Mutex::AutoLock lock(m_ManagerLock);
    SerializedFile* file = FindStreamForObject(PathToStreamIndex(path, true), localID);
    return file != NULL ? file->GetClassID(localID) : -1;
}

bool PersistentManager::IsStreamOpen(const QorvaStr& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int index = PathToStreamIndex(path, false);
    return index >= 0 && static_cast<size_t>(index) < m_Streams.size() && m_Streams[index].file != NULL;
}

bool PersistentManager::IsStreamLoaded(const QorvaStr& path)
{
    Mutex::AutoLock lock(m_LoadedStreamsLock);
    return m_LoadedStreams.count(path) != 0;
}

bool PersistentManager::LoadStream(const QorvaStr& path, const QorvaStr& fileToOpen, uint32_t flags, size_t readOffset,
                                   int64_t endLimit)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int index = PathToStreamIndex(path, true);
    EnsureStreamSlots(index);
    if (m_Streams[index].file != NULL)
    {
        SerializationLog("Tryng to load a stream which is already loaded.", __LINE__);
        return false;
    }
    if (!IsFileCreated(fileToOpen))
        return false;
    SerializedFile* file = QORVA_NEW(SerializedFile, kMemSerialization)();
    const int result = file->InitializeRead(fileToOpen, NULL, 7168, flags, readOffset, endLimit);
    m_Streams[index].openResult = result;
    if (result != kSerializedFileReady)
    {
        file->Release();
        return false;
    }
    m_Streams[index].file = file;
    m_ExplicitlyLoaded.insert(index);
    BuildExternalTables(index);
    Mutex::AutoLock streams(m_LoadedStreamsLock);
    m_LoadedStreams.insert(path);
    return true;
}

void PersistentManager::UnloadStream(const QorvaStr& path, bool forgetRemoved)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int index = PathToStreamIndex(path, false);
    if (index < 0 || static_cast<size_t>(index) >= m_Streams.size() || m_Streams[index].file == NULL)
        return;
    CloseStream(index, forgetRemoved);
    Mutex::AutoLock streams(m_LoadedStreamsLock);
    m_LoadedStreams.erase(path);
}

void PersistentManager::UnloadUnusedStreams()
{
    Mutex::AutoLock lock(m_ManagerLock);
    int closed = 0;
    int open = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamEntry& entry = m_Streams[i];
        if (entry.file == NULL)
            continue;
        const bool keep = m_ExplicitlyLoaded.count(static_cast<int>(i)) != 0 ||
                          (entry.removedObjects != NULL && !entry.removedObjects->empty());
        if (keep)
            ++open;
        else
        {
            CloseStream(static_cast<int>(i), true);
            ++closed;
        }
    }
    printf_console("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, open);
}

bool PersistentManager::ForgetFileInstanceIDs(const QorvaStr& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int index = PathToStreamIndex(path, false);
    if (index < 0)
        return false;
    std::vector<int> dropped;
    m_Remapper.DropFile(index, dropped);
    return true;
}

void PersistentManager::CollectLoadedIDsOfFile(const QorvaStr& path, std::set<int>& ids)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int index = PathToStreamIndex(path, false);
    if (index < 0)
        return;
    std::vector<int> mapped;
    m_Remapper.CollectIDsOfFile(index, mapped);
    LockObjectCreation();
    for (int id : mapped)
        if (Object::IDToPointer(id) != NULL)
            ids.insert(id);
    UnlockObjectCreation();
}

SerializedFile* PersistentManager::SerializedFileForPath(const QorvaStr& path)
{
    return OpenStreamEntry(PathToStreamIndex(path, true))->file;
}

void PersistentManager::ListObjectLocalIDs(const QorvaStr& path, dynamic_array<int64_t>& out)
{
    dynamic_array<int32_t> classes(kMemTempAlloc);
    ListObjectLocalIDsAndClasses(path, out, classes);
}

void PersistentManager::ListObjectLocalIDsAndClasses(const QorvaStr& path, dynamic_array<int64_t>& out,
                                                     dynamic_array<int32_t>& classIDs)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int index = PathToStreamIndex(path, true);
    StreamEntry* entry = OpenStreamEntry(index);
    if (entry->file == NULL)
        return;
    dynamic_array<int64_t> all(kMemTempAlloc);
    entry->file->GetAllObjectsWithFactory(all);
    for (int64_t id : all)
    {
        if (entry->removedObjects != NULL &&
            std::find(entry->removedObjects->begin(), entry->removedObjects->end(), id) != entry->removedObjects->end())
            continue;
        out.push_back(id);
        classIDs.push_back(entry->file->GetClassID(id));
    }
}

QorvaStr PersistentManager::GetStreamErrorMessage(const QorvaStr& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    StreamEntry* entry = OpenStreamEntry(PathToStreamIndex(path, true));
    if (entry->file == NULL && entry->openResult == kSerializedFileNewerVersion)
        return Format("Failed to load '%s' because its serialized file version is higher than what this version of Qorva supports.", path.c_str());
    if (entry->file == NULL && entry->openResult == kSerializedFileInvalid)
        return Format("Unknown error occurred while loading '%s'.", path.c_str());
    return QorvaStr();
}

void PersistentManager::SetPathRedirect(const QorvaStr& source, const QorvaStr& target)
{
    auto it = std::find_if(m_PathRedirects.begin(), m_PathRedirects.end(),
                           [&](const std::pair<QorvaStr, QorvaStr>& r) { return StrICmp(r.first, source) == 0; });
    if (target.empty())
    {
        if (it != m_PathRedirects.end())
            m_PathRedirects.erase(it);
        return;
    }
    if (it == m_PathRedirects.end())
        m_PathRedirects.push_back(std::make_pair(source, target));
}

// ---------------------------------------------------------------------------------------------
// Manager: identifiers

bool PersistentManager::InstanceIDToGlobalKey(int instanceID, GlobalObjectKey& key)
{
    Mutex::AutoLock lock(m_ManagerLock);
    return m_Remapper.KeyForID(instanceID, key);
}

int PersistentManager::GetSerializedClassID(int instanceID)
{
    Mutex::AutoLock lock(m_ManagerLock);
    GlobalObjectKey key;
    if (!m_Remapper.KeyForID(instanceID, key))
        return -1;
    SerializedFile* file = FindStreamForObject(key.serializedFileIndex, key.localIdentifierInFile);
    return file != NULL ? file->GetClassID(key.localIdentifierInFile) : -1;
}

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    Mutex::AutoLock lock(m_ManagerLock);
    GlobalObjectKey key;
    if (!m_Remapper.KeyForID(instanceID, key))
        return false;
    SerializedFile* file = FindStreamForObject(key.serializedFileIndex, key.localIdentifierInFile);
    if (file == NULL)
        return false;
    const RTTI* rtti = Object::ClassIDToRTTI(file->GetClassID(key.localIdentifierInFile));
    return rtti != NULL && !rtti->isAbstract;
}

void PersistentManager::LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier,
                                                                    int& instanceID)
{
    Mutex::AutoLock lock(m_ManagerLock);
    instanceID = LocalIdentifierToInstanceIDInFile(m_ActiveReadFile, identifier);
}

int PersistentManager::LocalIdentifierToInstanceIDInFile(int fileIndex, const LocalSerializedObjectIdentifier& identifier)
{
    if (identifier.localIdentifierInFile == 0 || fileIndex < 0)
        return 0;
    int global = fileIndex;
    if (identifier.localSerializedFileIndex != 0)
    {
        if (static_cast<size_t>(fileIndex) >= m_LocalToGlobal.size())
            return 0;
        auto it = m_LocalToGlobal[fileIndex].find(identifier.localSerializedFileIndex);
        if (it == m_LocalToGlobal[fileIndex].end())
            return 0;
        global = it->second;
    }
    GlobalObjectKey key;
    key.serializedFileIndex = global;
    key.localIdentifierInFile = identifier.localIdentifierInFile;
    return m_Remapper.IDForKey(key);
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier)
{
    Mutex::AutoLock lock(m_ManagerLock);
    identifier.localSerializedFileIndex = 0;
    identifier.localIdentifierInFile = 0;
    GlobalObjectKey key;
    if (instanceID == 0 || !m_Remapper.KeyForID(instanceID, key))
        return;
    const int writing = m_ActiveWriteFile;
    if (writing < 0)
        return;
    EnsureStreamSlots(std::max(writing, key.serializedFileIndex));
    auto it = m_GlobalToLocal[writing].find(key.serializedFileIndex);
    int local;
    if (it != m_GlobalToLocal[writing].end())
        local = it->second;
    else
    {
        SerializedFile* file = m_Streams[writing].file;
        if (file == NULL)
            return;
        file->AddExternalRef(StreamIndexToFileIdentifier(key.serializedFileIndex));
        local = static_cast<int>(file->GetExternalRefs().size());
        m_GlobalToLocal[writing][key.serializedFileIndex] = local;
        m_LocalToGlobal[writing][local] = key.serializedFileIndex;
    }
    identifier.localSerializedFileIndex = local;
    identifier.localIdentifierInFile = key.localIdentifierInFile;
}

void PersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    const bool notPersistent = object != NULL && !object->IsPersistent();
    UnlockObjectCreation();
    if (notPersistent)
        return;
    Mutex::AutoLock lock(m_ManagerLock);
    GlobalObjectKey key;
    if (mode == 1 && m_Remapper.KeyForID(instanceID, key) && key.serializedFileIndex != -1)
    {
        StreamEntry* entry = OpenStreamEntry(key.serializedFileIndex);
        if (entry->file != NULL)
        {
            if (entry->removedObjects == NULL)
                entry->removedObjects = QORVA_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemDynamicArray);
            entry->removedObjects->push_back(key.localIdentifierInFile);
        }
    }
    m_Remapper.DropID(instanceID);
    if (object != NULL)
        object->SetIsPersistent(false);
}

// ---------------------------------------------------------------------------------------------
// Path table

PathTablePersistentManager::~PathTablePersistentManager()
{
    m_Paths.clear();
    m_PathToIndex.clear();
}

int PathTablePersistentManager::PathToStreamIndexInternal(const QorvaStr& path, bool create)
{
    const QorvaStr lower = ToLowerASCII(path);
    auto it = m_PathToIndex.find(lower);
    if (it != m_PathToIndex.end())
        return it->second;
    if (!create)
        return -1;
    const int index = static_cast<int>(m_Paths.size());
    m_PathToIndex[lower] = index;
    m_Paths.push_back(path);
    EnsureStreamSlots(index);
    return index;
}

QorvaStr PathTablePersistentManager::StreamIndexToPath(int index)
{
    return index >= 0 && static_cast<size_t>(index) < m_Paths.size() ? m_Paths[index] : QorvaStr();
}

FileIdentifier PathTablePersistentManager::StreamIndexToFileIdentifier(int index)
{
    FileIdentifier identifier;
    identifier.pathName = StreamIndexToPath(index);
    return identifier;
}

// ---------------------------------------------------------------------------------------------
// Creation

void CreatePersistentManager()
{
    gPersistentManager = QORVA_NEW(PathTablePersistentManager, kMemManager)();
    SetPersistentManagerFunctions(&kHooks);
}

void DestroyPersistentManager()
{
    SetPersistentManagerFunctions(NULL);
    PersistentManager* manager = gPersistentManager;
    gPersistentManager = NULL;
    QORVA_DELETE(manager, kMemManager);
}

PersistentManager& GetPersistentManager() { return *gPersistentManager; }
PersistentManager* GetPersistentManagerPtr() { return gPersistentManager; }
