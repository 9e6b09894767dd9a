#pragma once
// A serialized file opened for reading: the header and metadata (engine version, build target,
// types with their type trees, the object table, script references, external files), read once
// and checked against the file before anything is trusted.

#include "Serialization/CachedReader.h"
#include "Serialization/SerializedFileFormat.h"
#include "Serialization/TypeTree.h"

#include <atomic>
#include <bitset>
#include <deque>
#include <map>

class Object;

class SerializedFile
{
public:
    enum { kResourceImageCount = 3, kClassBitsetSize = 327 };

    // The stored description of one type entry and whether it equals today's layout.
    struct SerializedType
    {
        uint32_t scriptID[4] = {0, 0, 0, 0};
        uint32_t typeHash[4] = {0, 0, 0, 0};
        TypeTree* typeTree = NULL;
        int equalState = -1;  // -1 not compared yet, 0 equal, 1 differs
        int32_t classID = 0;
        int16_t scriptTypeIndex = -1;
        uint8_t flag = 0;
    };

    SerializedFile();

    // Opens `path`, keeps the three resource-image readers (owned from now on) and reads the
    // header and metadata. Returns kSerializedFileReady, kSerializedFileNewerVersion or
    // kSerializedFileInvalid. endLimit -1 means the file's length.
    int InitializeRead(const QorvaStr& path, CacheReaderBase* resourceImages[kResourceImageCount], size_t cacheSize,
                       uint32_t flags, size_t readOffset, int64_t endLimit);
    // The same over a block provider the file takes ownership of.
    int InitializeRead(CacheReaderBase* reader, CacheReaderBase* resourceImages[kResourceImageCount], uint32_t flags,
                       size_t readOffset, int64_t endLimit);

    // Reads one object's data into `object` (see SerializedFileReadObject.cpp).
    void ReadObject(int64_t localID, bool threaded, bool persistent, const TypeTree** outStoredTree,
                    bool* outReadThroughTypeTree, Object& object);

    bool IsAvailable(int64_t localID) const { return FindObject(localID) != NULL; }
    int GetClassID(int64_t localID) const;
    const TypeTree* GetTypeTree(int64_t localID) const;
    // Class id, script reference ((-1, 0) when none) and the label for objects made from the file.
    bool GetProduceData(int64_t localID, int& classID, LocalSerializedObjectIdentifier& script, int& memLabel) const;
    int64_t GetHighestID() const { return m_Objects.empty() ? 0 : m_Objects.back().localIdentifierInFile; }
    // Local ids, in table order, of objects whose class passes the filter (the class registry's
    // "has a factory" test by default, when one is installed).
    void GetAllObjectsWithFactory(dynamic_array<int64_t>& out) const;
    std::bitset<kClassBitsetSize> GetClassBitset() const;
    const std::deque<FileIdentifier>& GetExternalRefs() const { return m_Externals; }
    void AddExternalRef(const FileIdentifier& identifier) { m_Externals.push_back(identifier); }

    const dynamic_array<SerializedObjectInfo>& GetObjects() const { return m_Objects; }
    const SerializedObjectInfo* FindObject(int64_t localID) const;
    const std::map<int, SerializedType>& GetTypes() const { return m_Types; }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    bool ShouldSwapBytes() const { return m_SwapBytes; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int GetBuildTarget() const { return m_BuildTarget; }
    int GetVersion() const { return m_Version; }
    const QorvaStr& GetEngineVersion() const { return m_EngineVersion; }
    uint32_t GetFlags() const { return m_Flags; }
    size_t GetReadOffset() const { return m_ReadOffset; }
    const QorvaStr& GetPath() const { return m_Path; }

    void Retain() { m_RefCount.fetch_add(1); }
    // Drops one reference; the last one tears the file down and frees it.
    void Release();

    // Installs the class filter used by GetAllObjectsWithFactory (the object model's registry).
    typedef bool (*ClassHasFactoryFunction)(int classID);
    static void SetClassHasFactoryFunction(ClassHasFactoryFunction function);
    // Installed by the scripting layer: the namespace-qualified class name of a script behaviour's
    // script, or an empty string when its script reference does not resolve. Named in the message
    // about a behaviour whose data had another size than stored.
    typedef QorvaStr (*ScriptNameFunction)(Object& behaviour);
    static void SetScriptNameForSizeMismatchFunction(ScriptNameFunction function);
    static bool IsScriptNameForSizeMismatchFunctionInstalled();
    // The error logged when an object's data had another size than stored.
    static QorvaStr SizeMismatchMessage(Object& object, int classID, size_t consumed, size_t expected);

    // Use Release; the destructor is public only for the labelled delete.
    ~SerializedFile();

private:
    int ReadHeaderAndMetadata();
    bool ParseMetadata(const uint8_t* data, size_t size);
    bool DeriveOldScriptReferences();
    void FixClassIDs();

    QorvaStr m_Path;
    CacheReaderBase* m_Reader;
    CacheReaderBase* m_ResourceImages[kResourceImageCount];
    std::map<int, SerializedType> m_Types;
    dynamic_array<SerializedObjectInfo> m_Objects;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptTypes;
    std::deque<FileIdentifier> m_Externals;
    QorvaStr m_EngineVersion;
    bool m_SwapBytes;
    bool m_HasTypeTrees;
    int m_BuildTarget;
    int m_Version;
    size_t m_ReadOffset;
    size_t m_EndLimit;
    size_t m_DataOffset;
    size_t m_ObjectLimit;
    uint32_t m_Flags;
    std::atomic<int> m_RefCount;

    friend class SerializedFileTestAccess;
};
