#pragma once
// The persistent manager: one stream (an open SerializedFile) per file path, instance ids for
// objects stored in files with the file and local id each came from, and the loading of objects
// on demand and in bulk on a loading thread.

#include "Foundation/Containers/DenseHashMap.h"
#include "Foundation/Threads/Mutex.h"
#include "Serialization/AwakeFromLoadQueue.h"
#include "Serialization/SerializedFile.h"

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

struct GlobalObjectKey
{
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;
    bool operator<(const GlobalObjectKey& o) const
    {
        return serializedFileIndex != o.serializedFileIndex ? serializedFileIndex < o.serializedFileIndex
                                                            : localIdentifierInFile < o.localIdentifierInFile;
    }
    bool operator==(const GlobalObjectKey& o) const
    {
        return serializedFileIndex == o.serializedFileIndex && localIdentifierInFile == o.localIdentifierInFile;
    }
};

// Hash of a file key: every bit of both parts mixed, with a seed of this process so that a file
// cannot choose local ids that all fall into one bucket.
struct GlobalObjectKeyHash
{
    size_t operator()(const GlobalObjectKey& key) const;
};

// Instance ids as they are handed out (2, 4, 6, ...): runs of 64 ids in a row share one mixed
// base (seeded like file keys) and take neighbouring buckets from it. A scene's ids are its local
// ids by arithmetic, so a file could otherwise space its objects to fall into one bucket.
struct InstanceIDBucketHash
{
    size_t operator()(int instanceID) const;
};

// Instance ids of objects stored in files. Ids are handed out 2, 4, 6, ...; a scene file's
// objects get one block of ids by arithmetic instead of map entries.
class Remapper
{
public:
    Remapper();
    int IDForKey(const GlobalObjectKey& key);
    bool KeyForID(int instanceID, GlobalObjectKey& key) const;
    void DropID(int instanceID);
    void DropFile(int serializedFileIndex, std::vector<int>& droppedIDs);
    void CollectIDsOfFile(int serializedFileIndex, std::vector<int>& ids) const;
    // Opens the block for local ids 0..highestLocalID of a scene file: base = last id + 2,
    // end = base + 2 * highestLocalID. False when the block does not fit the id range.
    bool OpenSceneBlock(int serializedFileIndex, int64_t highestLocalID);
    void CloseSceneBlock();
    bool InSceneBlock(int serializedFileIndex, int64_t localID) const;
    int SceneBlockID(int64_t localID) const { return static_cast<int>(m_SceneBase + 2 * localID); }
    int GetLastGeneratedID() const { return m_LastGeneratedID; }

private:
    DenseHashMap<GlobalObjectKey, int, GlobalObjectKeyHash> m_FileToInstance;
    DenseHashMap<int, GlobalObjectKey, InstanceIDBucketHash> m_InstanceToFile;
    int m_LastGeneratedID = 0;
    int64_t m_SceneBase = 0;
    int64_t m_SceneEnd = 0;
    int64_t m_SceneHighestLocalID = -1;
    int m_SceneFile = -1;
};

// Progress of a bulk load and the callbacks that see every object right after it is read.
struct BulkLoadProgress
{
    typedef void (*ObjectCallback)(Object& object, void* userData);
    float* progress = NULL;
    float weight = 1.0f;
    float totalItems = 0.0f;
    float itemsDone = 0.0f;
    std::vector<std::pair<ObjectCallback, void*> > callbacks;

    void Step();
};

class PersistentManager
{
public:
    struct StreamEntry
    {
        SerializedFile* file = NULL;
        dynamic_array<int64_t>* removedObjects = NULL;
        int openResult = 0;
    };
    struct ThreadedObjectEntry
    {
        Object* object = NULL;
        bool loaded = false;
        bool scheduled = false;
    };

    PersistentManager();
    virtual ~PersistentManager();

    virtual int PathToStreamIndex(QorvaStr path, bool create) { return PathToStreamIndexInternal(path, create); }
    virtual int PathToStreamIndexInternal(const QorvaStr& path, bool create) = 0;
    virtual QorvaStr StreamIndexToPath(int index) = 0;
    virtual FileIdentifier StreamIndexToFileIdentifier(int index) = 0;

    void Lock() { m_ManagerLock.Lock(); }
    void Unlock() { m_ManagerLock.Unlock(); }

    // --- streams and paths ---
    int GetInstanceIDFromPathAndFileID(const QorvaStr& path, int64_t localID);
    int GetClassIDFromPathAndFileID(const QorvaStr& path, int64_t localID);
    bool IsStreamOpen(const QorvaStr& path);
    bool IsStreamLoaded(const QorvaStr& path);
    bool LoadStream(const QorvaStr& path, const QorvaStr& fileToOpen, uint32_t flags, size_t readOffset, int64_t endLimit);
    void UnloadStream(const QorvaStr& path, bool forgetRemoved);
    void UnloadUnusedStreams();
    bool ForgetFileInstanceIDs(const QorvaStr& path);
    void CollectLoadedIDsOfFile(const QorvaStr& path, std::set<int>& ids);
    SerializedFile* SerializedFileForPath(const QorvaStr& path);
    void ListObjectLocalIDs(const QorvaStr& path, dynamic_array<int64_t>& out);
    void ListObjectLocalIDsAndClasses(const QorvaStr& path, dynamic_array<int64_t>& out, dynamic_array<int32_t>& classIDs);
    QorvaStr GetStreamErrorMessage(const QorvaStr& path);
    void SetPathRedirect(const QorvaStr& source, const QorvaStr& target);

    // --- identifiers ---
    bool InstanceIDToGlobalKey(int instanceID, GlobalObjectKey& key);
    int GetSerializedClassID(int instanceID);
    bool IsObjectAvailable(int instanceID);
    void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& instanceID);
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier);
    SerializedFile* FindStreamForObject(int streamIndex, int64_t localID);
    void MakeObjectUnpersistent(int instanceID, int mode);

    // --- loading ---
    Object* LoadObjectOnDemand(int instanceID);
    Object* LoadOneObjectThreaded(int instanceID);
    Object* FindOrProduceObject(int instanceID);
    Object* FindThreadedObject(int instanceID);
    Object* FindLoadedThreadedObject(int instanceID);
    // The object of an id as a loading thread may look it up: among the threaded objects (read or
    // not), else in the instance-id map under the object-creation lock. Never loads or integrates.
    Object* FindObjectWithoutLoading(int instanceID);
    bool ReloadFromDisk(Object& object);
    // 0 done, 1 the file cannot be opened (or, for a scene, its ids do not fit the id range).
    int LoadFileCompletelyThreaded(const QorvaStr& path, const int64_t* localIDs, int* instanceIDs, int count,
                                   bool scene, BulkLoadProgress& progress);
    int LoadWholeFile(const QorvaStr& path);
    void LoadObjectsWithProgress(const int* instanceIDs, int count, BulkLoadProgress& progress);
    // Entered with the threaded-objects lock held (see LockThreadedObjects); releases it.
    Object* TakeThreadedObject(int instanceID);
    void MoveThreadedObjectsToQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue);
    void ListThreadedInstanceIDs(std::vector<int>& out);
    void AwakeAllThreadedObjects();
    void ReadReferencedThreadedObjects();
    void FinishThreadedObjects();
    void LockThreadedObjects() { m_ThreadedObjectsLock.Lock(); }
    bool TryLockThreadedObjects() { return m_ThreadedObjectsLock.TryLock(); }

    int GetActiveReadFile() const { return m_ActiveReadFile; }
    const Remapper& GetRemapper() const { return m_Remapper; }

    // The scripting code binds a behaviour produced from a file to its script before any field
    // of the behaviour is read: (behaviour, the script's instance id, the script object or null
    // when it is not loaded). Without it, behaviours find their script while they are read.
    typedef void (*ScriptForLoadingFunction)(Object& behaviour, int scriptInstanceID, Object* script);
    static void SetScriptForLoadingFunction(ScriptForLoadingFunction function);

protected:
    StreamEntry* OpenStreamEntry(int index);
    void EnsureStreamSlots(int index);

private:
    void BuildExternalTables(int index);
    // The instance id of a reference stored in the file with the given stream index (0 when the
    // reference names no object or an external file that is not known).
    int LocalIdentifierToInstanceIDInFile(int fileIndex, const LocalSerializedObjectIdentifier& identifier);
    void BindProducedBehaviourToScript(Object& behaviour, const GlobalObjectKey& key, const LocalSerializedObjectIdentifier& script);
    void CloseStream(int index, bool freeRemoved);
    Object* ProduceObjectFromFile(SerializedFile& file, const GlobalObjectKey& key, int instanceID);
    Object* ProduceObject(SerializedFile& file, const GlobalObjectKey& key, int instanceID, bool scheduled);
    void ReadThreadedObject(SerializedFile& file, const GlobalObjectKey& key, Object& object, bool persistent);
    void MarkThreadedObjectLoaded(Object& object);
    void FilterLoadedInstanceIDs(int* ids, int count);

    dynamic_array<StreamEntry> m_Streams;
    std::vector<std::map<int, int> > m_GlobalToLocal;
    std::vector<std::map<int, int> > m_LocalToGlobal;
    Remapper m_Remapper;
    std::vector<std::pair<QorvaStr, QorvaStr> > m_PathRedirects;
    int m_ActiveReadFile;
    int m_ActiveWriteFile;
    std::set<QorvaStr> m_LoadedStreams;
    std::set<int> m_ExplicitlyLoaded;
    Mutex m_ManagerLock;
    Mutex m_ThreadedObjectsLock;
    Mutex m_LoadedStreamsLock;
    DenseHashMap<int, ThreadedObjectEntry, InstanceIDBucketHash> m_ThreadedObjects;
};

// The player's manager: paths map to stream indices case-insensitively (ASCII) and keep the
// spelling seen first.
class PathTablePersistentManager : public PersistentManager
{
public:
    ~PathTablePersistentManager() override;
    int PathToStreamIndexInternal(const QorvaStr& path, bool create) override;
    QorvaStr StreamIndexToPath(int index) override;
    FileIdentifier StreamIndexToFileIdentifier(int index) override;

private:
    std::map<QorvaStr, int> m_PathToIndex;
    std::vector<QorvaStr> m_Paths;
};

void CreatePersistentManager();
void DestroyPersistentManager();
PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();
