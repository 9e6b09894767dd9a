// The loading half of the persistent manager: objects produced and read on a loading thread are
// kept in the threaded-objects table, invisible to Object::IDToPointer, until they are
// integrated (registered and awakened) on the thread that integrates.

#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializationLog.h"

#include <algorithm>

namespace
{
PersistentManager::ScriptForLoadingFunction gScriptForLoading = NULL;
}

void PersistentManager::SetScriptForLoadingFunction(ScriptForLoadingFunction function)
{
    gScriptForLoading = function;
}

// The script is found among the objects this manager has produced but not yet handed over, else
// in the instance-id map under the object-creation lock: this may run on the loading thread
// while the main thread registers objects. A read that names the same script then finds the
// behaviour already bound to it; one that names another looks that up the same way.
void PersistentManager::BindProducedBehaviourToScript(Object& behaviour, const GlobalObjectKey& key,
                                                      const LocalSerializedObjectIdentifier& script)
{
    const int scriptID = LocalIdentifierToInstanceIDInFile(key.serializedFileIndex, script);
    Object* scriptObject = FindObjectWithoutLoading(scriptID);
    if (scriptObject != NULL && !scriptObject->IsDerivedFrom(kClassIDMonoScript))
        scriptObject = NULL;
    // Binding builds the script instance (its constructor runs), which belongs to reading the
    // behaviour: while it runs, the file counts as being read, so a load it starts is refused as
    // one started by a read is. Some callers produce before they mark the file as being read.
    const int reading = m_ActiveReadFile;
    m_ActiveReadFile = key.serializedFileIndex;
    gScriptForLoading(behaviour, scriptID, scriptObject);
    m_ActiveReadFile = reading;
}

Object* PersistentManager::ProduceObjectFromFile(SerializedFile& file, const GlobalObjectKey& key, int instanceID)
{
    int classID = 0;
    int label = 0;
    LocalSerializedObjectIdentifier script;
    if (!file.GetProduceData(key.localIdentifierInFile, classID, script, label))
        return NULL;
    Object* object = Object::Produce(classID, instanceID, static_cast<MemLabelIdentifier>(label), kCreateObjectFromNonMainThread);
    if (object == NULL)
    {
        SerializationLog(Format("Could not produce class with ID %d.", classID), __LINE__);
        return NULL;
    }
    if (classID == kClassIDMonoBehaviour && script.localIdentifierInFile != 0 && gScriptForLoading != NULL)
        BindProducedBehaviourToScript(*object, key, script);
    return object;
}

Object* PersistentManager::ProduceObject(SerializedFile& file, const GlobalObjectKey& key, int instanceID, bool scheduled)
{
    Mutex::AutoLock lock(m_ThreadedObjectsLock);
    auto it = m_ThreadedObjects.find(instanceID);
    if (it != m_ThreadedObjects.end())
    {
        if (scheduled)
            it->second.scheduled = true;
        return it->second.object;
    }
    Object* object = ProduceObjectFromFile(file, key, instanceID);
    if (object == NULL)
        return NULL;
    ThreadedObjectEntry entry;
    entry.object = object;
    entry.loaded = false;
    entry.scheduled = scheduled;
    m_ThreadedObjects.insert(std::make_pair(instanceID, entry));
    return object;
}

void PersistentManager::MarkThreadedObjectLoaded(Object& object)
{
    Mutex::AutoLock lock(m_ThreadedObjectsLock);
    object.AwakeFromLoadThreaded();
    auto it = m_ThreadedObjects.find(object.GetInstanceID());
    if (it != m_ThreadedObjects.end())
        it->second.loaded = true;
}

void PersistentManager::ReadThreadedObject(SerializedFile& file, const GlobalObjectKey& key, Object& object, bool persistent)
{
    m_ActiveReadFile = key.serializedFileIndex;
    file.ReadObject(key.localIdentifierInFile, true, persistent, NULL, NULL, object);
    m_ActiveReadFile = -1;
    MarkThreadedObjectLoaded(object);
}

Object* PersistentManager::LoadOneObjectThreaded(int instanceID)
{
    Mutex::AutoLock lock(m_ManagerLock);
    {
        Mutex::AutoLock threaded(m_ThreadedObjectsLock);
        auto it = m_ThreadedObjects.find(instanceID);
        if (it != m_ThreadedObjects.end() && it->second.scheduled)
            return it->second.object;
    }
    GlobalObjectKey key;
    if (!m_Remapper.KeyForID(instanceID, key))
        return NULL;
    SerializedFile* file = FindStreamForObject(key.serializedFileIndex, key.localIdentifierInFile);
    if (file == NULL)
        return NULL;
    Object* object = ProduceObject(*file, key, instanceID, true);
    if (object == NULL)
        return NULL;
    ReadThreadedObject(*file, key, *object, true);
    return object;
}

Object* PersistentManager::TakeThreadedObject(int instanceID)
{
    // Entered with the threaded-objects lock held.
    auto it = m_ThreadedObjects.find(instanceID);
    if (it == m_ThreadedObjects.end() || !it->second.loaded)
    {
        m_ThreadedObjectsLock.Unlock();
        return NULL;
    }
    Object* object = it->second.object;
    m_ThreadedObjects.erase(it);
    Object::RegisterInstanceID(object);
    m_ThreadedObjectsLock.Unlock();
    object->AwakeFromLoad(kDidLoadThreaded);
    return object;
}

// Only the main thread integrates. Any other thread (a loading thread that resolves a reference
// while it reads, or that loads on demand) gets an object read there as it is: it stays among the
// threaded objects, and the main thread integrates it with the rest of the load.
Object* PersistentManager::LoadObjectOnDemand(int instanceID)
{
    if (instanceID <= 0)
        return NULL;
    const bool integrates = Thread::CurrentThreadIsMainThread();
    if (integrates)
    {
        m_ThreadedObjectsLock.Lock();
        if (Object* integrated = TakeThreadedObject(instanceID))
            return integrated;
    }
    Mutex::AutoLock lock(m_ManagerLock);
    if (!integrates)
    {
        // The threaded objects, then the map: the main thread may integrate meanwhile, and one
        // it takes from the table is registered before the table's lock is let go.
        if (Object* loaded = FindLoadedThreadedObject(instanceID))
            return loaded;
        if (Object* integrated = Object::IDToPointerThreadSafe(instanceID))
            return integrated;
    }
    if (m_ActiveReadFile != -1)
    {
        SerializationLog("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)",
                         __LINE__);
        return NULL;
    }
    Object* object = LoadOneObjectThreaded(instanceID);
    if (object == NULL)
        return NULL;
    if (integrates)
        FinishThreadedObjects();
    else
        ReadReferencedThreadedObjects();
    return object;
}

Object* PersistentManager::FindThreadedObject(int instanceID)
{
    Mutex::AutoLock lock(m_ThreadedObjectsLock);
    auto it = m_ThreadedObjects.find(instanceID);
    return it != m_ThreadedObjects.end() ? it->second.object : NULL;
}

Object* PersistentManager::FindLoadedThreadedObject(int instanceID)
{
    Mutex::AutoLock lock(m_ThreadedObjectsLock);
    auto it = m_ThreadedObjects.find(instanceID);
    return it != m_ThreadedObjects.end() && it->second.loaded ? it->second.object : NULL;
}

// The threaded objects first: an object the main thread takes from them one at a time is
// registered before their lock is let go, so it is found in one place or the other.
Object* PersistentManager::FindObjectWithoutLoading(int instanceID)
{
    if (instanceID == 0)
        return NULL;
    if (Object* object = FindThreadedObject(instanceID))
        return object;
    return Object::IDToPointerThreadSafe(instanceID);
}

Object* PersistentManager::FindOrProduceObject(int instanceID)
{
    if (instanceID == 0)
        return NULL;
    if (Object* object = Object::IDToPointerThreadSafe(instanceID))
        return object;
    if (Object* object = FindThreadedObject(instanceID))
        return object;
    Mutex::AutoLock lock(m_ManagerLock);
    GlobalObjectKey key;
    if (!m_Remapper.KeyForID(instanceID, key))
        return NULL;
    SerializedFile* file = FindStreamForObject(key.serializedFileIndex, key.localIdentifierInFile);
    if (file == NULL)
        return NULL;
    return ProduceObject(*file, key, instanceID, false);
}

void PersistentManager::ReadReferencedThreadedObjects()
{
    std::vector<int> pending;
    for (;;)
    {
        pending.clear();
        pending.reserve(100);
        {
            Mutex::AutoLock lock(m_ThreadedObjectsLock);
            for (const auto& entry : m_ThreadedObjects)
                if (!entry.second.scheduled)
                    pending.push_back(entry.first);
        }
        if (pending.empty())
            return;
        bool progressed = false;
        for (int id : pending)
            progressed |= LoadOneObjectThreaded(id) != NULL;
        // An entry that cannot be read any more (its file closed meanwhile) is dropped.
        if (!progressed)
        {
            Mutex::AutoLock lock(m_ThreadedObjectsLock);
            for (int id : pending)
            {
                auto it = m_ThreadedObjects.find(id);
                if (it != m_ThreadedObjects.end() && !it->second.scheduled)
                    it->second.scheduled = true;
            }
        }
    }
}

void PersistentManager::AwakeAllThreadedObjects()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_ThreadedObjectsLock);
        for (const auto& entry : m_ThreadedObjects)
            queue.Add(*entry.second.object);
        m_ThreadedObjects.clear();
    }
    queue.RegisterInstanceIDs();
    queue.AwakeFromLoad();
}

void PersistentManager::FinishThreadedObjects()
{
    Mutex::AutoLock lock(m_ThreadedObjectsLock);
    while (!m_ThreadedObjects.empty())
    {
        ReadReferencedThreadedObjects();
        AwakeAllThreadedObjects();
    }
}

void PersistentManager::FilterLoadedInstanceIDs(int* ids, int count)
{
    {
        Mutex::AutoLock lock(m_ThreadedObjectsLock);
        std::vector<int> keys;
        keys.reserve(m_ThreadedObjects.size());
        for (const auto& entry : m_ThreadedObjects)
            keys.push_back(entry.first);
        std::sort(keys.begin(), keys.end());
        for (int i = 0; i < count; ++i)
            if (std::binary_search(keys.begin(), keys.end(), ids[i]))
                ids[i] = 0;
    }
    LockObjectCreation();
    Object::CheckInstanceIDsLoaded(ids, count);
    UnlockObjectCreation();
}

int PersistentManager::LoadFileCompletelyThreaded(const QorvaStr& path, const int64_t* localIDs, int* instanceIDs,
                                                  int count, bool scene, BulkLoadProgress& progress)
{
    Mutex::AutoLock lock(m_ManagerLock);
    const int index = PathToStreamIndex(path, true);
    if (OpenStreamEntry(index)->file == NULL)
        return 1;
    dynamic_array<int64_t> listed(kMemTempAlloc);
    dynamic_array<int> generated(kMemTempAlloc);
    if (count == -1 || localIDs == NULL)
    {
        ListObjectLocalIDs(path, listed);
        localIDs = listed.data();
        count = static_cast<int>(listed.size());
        progress.totalItems += static_cast<float>(count);
    }
    if (instanceIDs == NULL)
    {
        generated.resize_initialized(static_cast<size_t>(count), 0);
        instanceIDs = generated.data();
    }

    if (scene)
    {
        int64_t highest = 0;
        for (int k = 0; k < count; ++k)
            highest = std::max(highest, localIDs[k]);
        if (!m_Remapper.OpenSceneBlock(index, highest))
        {
            SerializationLog(Format("The scene file '%s' holds local ids too large for one block of instance ids.", path.c_str()),
                             __LINE__);
            return 1;
        }
        // Ids only for local ids inside the block; others go through the map like any file's.
        for (int k = 0; k < count; ++k)
        {
            GlobalObjectKey key;
            key.serializedFileIndex = index;
            key.localIdentifierInFile = localIDs[k];
            instanceIDs[k] = m_Remapper.IDForKey(key);
        }
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            GlobalObjectKey key;
            key.serializedFileIndex = index;
            key.localIdentifierInFile = localIDs[k];
            instanceIDs[k] = m_Remapper.IDForKey(key);
        }
        FilterLoadedInstanceIDs(instanceIDs, count);
    }

    m_ActiveReadFile = index;
    for (int k = 0; k < count; ++k)
    {
        progress.Step();
        if (instanceIDs[k] == 0)
            continue;
        GlobalObjectKey key;
        key.serializedFileIndex = index;
        key.localIdentifierInFile = localIDs[k];
        SerializedFile* file = m_Streams[index].file;
        Object* object = ProduceObject(*file, key, instanceIDs[k], true);
        if (object == NULL)
            continue;
        file->ReadObject(localIDs[k], true, !scene, NULL, NULL, *object);
        MarkThreadedObjectLoaded(*object);
        for (const auto& callback : progress.callbacks)
            callback.first(*object, callback.second);
    }
    m_ActiveReadFile = -1;
    ReadReferencedThreadedObjects();
    if (scene)
        m_Remapper.CloseSceneBlock();
    return 0;
}

int PersistentManager::LoadWholeFile(const QorvaStr& path)
{
    Mutex::AutoLock lock(m_ManagerLock);
    BulkLoadProgress progress;
    const int result = LoadFileCompletelyThreaded(path, NULL, NULL, -1, false, progress);
    AwakeAllThreadedObjects();
    return result;
}

void PersistentManager::LoadObjectsWithProgress(const int* instanceIDs, int count, BulkLoadProgress& progress)
{
    Mutex::AutoLock lock(m_ManagerLock);
    std::vector<int> ids(instanceIDs, instanceIDs + count);
    FilterLoadedInstanceIDs(ids.data(), count);
    for (int id : ids)
    {
        progress.Step();
        if (id == 0)
            continue;
        GlobalObjectKey key;
        if (!m_Remapper.KeyForID(id, key))
            continue;
        SerializedFile* file = FindStreamForObject(key.serializedFileIndex, key.localIdentifierInFile);
        if (file == NULL)
            continue;
        Object* object = ProduceObject(*file, key, id, true);
        if (object == NULL)
            continue;
        ReadThreadedObject(*file, key, *object, true);
        for (const auto& callback : progress.callbacks)
            callback.first(*object, callback.second);
    }
    ReadReferencedThreadedObjects();
}

void PersistentManager::MoveThreadedObjectsToQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock lock(m_ThreadedObjectsLock);
    for (int i = 0; i < count; ++i)
    {
        auto it = m_ThreadedObjects.find(instanceIDs[i]);
        if (it == m_ThreadedObjects.end())
            continue;
        queue.Add(*it->second.object);
        m_ThreadedObjects.erase(it);
    }
}

void PersistentManager::ListThreadedInstanceIDs(std::vector<int>& out)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_ThreadedObjectsLock);
        for (const auto& entry : m_ThreadedObjects)
            queue.Add(*entry.second.object);
    }
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetBucket(bucket))
            out.push_back(item.instanceID);
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_ManagerLock);
    GlobalObjectKey key;
    if (!m_Remapper.KeyForID(object.GetInstanceID(), key))
    {
        SerializationLog("Trying to reload asset from disk that is not stored on disk", __LINE__, kSerializationLogError,
                         object.GetInstanceID());
        return false;
    }
    SerializedFile* file = FindStreamForObject(key.serializedFileIndex, key.localIdentifierInFile);
    if (file == NULL)
    {
        SerializationLog("Trying to reload asset but can't find object on disk", __LINE__, kSerializationLogError,
                         object.GetInstanceID());
        return false;
    }
    m_ActiveReadFile = key.serializedFileIndex;
    file->ReadObject(key.localIdentifierInFile, true, true, NULL, NULL, object);
    object.AwakeFromLoadThreaded();
    m_ActiveReadFile = -1;
    object.AwakeFromLoad(kDidLoadThreaded);
    FinishThreadedObjects();
    return true;
}
