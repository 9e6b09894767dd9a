#pragma once
// AssetBundle (class id 142): the table of contents stored in the first serialized file of a
// bundle archive: asset paths mapped to the objects of the bundle, the objects each entry loads
// with it, the main asset, the build's compatibility marker and class versions, its name and the
// bundles it depends on. While loaded it also owns the archive it came from and its data folder.

#include "Files/Archive/ArchiveStorageReader.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"

#include <bitset>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

// Class ids that a serialized file can record as used.
constexpr int kUsedClassIDCount = 327;
typedef std::bitset<kUsedClassIDCount> UsedClassIDSet;

struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    DECLARE_SERIALIZE(AssetInfo)
};

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(preloadIndex, "preloadIndex");
    transfer.Transfer(preloadSize, "preloadSize");
    transfer.Transfer(asset, "asset");
}

struct MonoClass;

class AssetBundle : public NamedObject
{
    DECLARE_OBJECT_CLASS(AssetBundle, NamedObject)
public:
    typedef std::multimap<QorvaStr, AssetInfo, std::less<>, stl_allocator<std::pair<const QorvaStr, AssetInfo>, kMemBaseObject> >
        AssetMap;
    typedef std::pair<AssetMap::const_iterator, AssetMap::const_iterator> Range;
    typedef std::vector<std::pair<int32_t, int32_t>, stl_allocator<std::pair<int32_t, int32_t>, kMemBaseObject> > ClassVersionMap;

    static constexpr int kStoredVersion = 3;
    // Hide flags of a bundle object: bits 0, 2, 3, 4 and 5.
    static constexpr uint32_t kBundleHideFlags = 61;

    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AssetBundle() override;

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Entries named by a script's name: the full path after ASCII capitals become small letters
    // and "\" becomes "/", else (for a name without "/") the file name with or without extension.
    Range LookupContainer(std::string_view name) const;
    void RebuildLookups();

    // Appends the instance ids of the preload range (clipped to the table) to the list.
    void CollectPreloadRange(int32_t first, int32_t count, dynamic_array<int32_t>& list) const;
    int32_t CollectMainAssetPreloadData(dynamic_array<int32_t>& list) const;
    bool CollectPreloadDataForInstanceID(int32_t instanceID, dynamic_array<int32_t>& list) const;
    // Reads the objects the entry needs (its preload range widened through the dependencies, in
    // loading order) so that they are resident.
    void PreloadAssetInfo(const AssetInfo& info, bool scriptsOnly);
    // For a scene bundle, the file names without extension of every container key, in key order.
    void GetSceneNames(std::vector<QorvaStr>& names) const;

    // The scripting calls' operations (main thread). A class filter passes an object whose
    // scripting wrapper exists and is of the class or derives from it; a null class passes nothing.
    Object* GetMainAsset();
    Object* LoadAsset(std::string_view name, MonoClass* klass);
    // Every passing object of the name's entries (of every entry for an empty name), in key order.
    void LoadAssetWithSubAssets(std::string_view name, MonoClass* klass, std::vector<Object*>& objects);
    void LoadRangeOfType(Range range, MonoClass* klass, std::vector<Object*>& objects, bool firstOnly);
    // Container keys once each (nothing for a scene bundle); scene paths (only for a scene bundle).
    void GetAllAssetNames(std::vector<QorvaStr>& names) const;
    void GetAllScenePaths(std::vector<QorvaStr>& names) const;

    // The load checks: true when they pass; on failure the error text holds the message.
    bool CheckRuntimeCompatibility(const QorvaStr& bundleName, QorvaStr& error) const;
    bool CheckClassVersions(const UsedClassIDSet& usedClassIDs, const QorvaStr& bundleName, QorvaStr& error) const;
    // The build's version of a class, 0 when the bundle does not list it.
    int32_t GetClassVersion(int32_t classID) const;

    // Takes one reference to the archive (the bundle releases it at unload).
    void SetArchive(ArchiveStorageReader* archive) { m_Archive = archive; }
    ArchiveStorageReader* GetArchive() const { return m_Archive; }
    ArchiveStorageReader* TakeArchive();
    void SetDataFolder(const QorvaStr& folder, bool cached) { m_DataFolder = folder; m_DataFolderIsCached = cached; }
    const QorvaStr& GetDataFolder() const { return m_DataFolder; }
    bool IsDataFolderCached() const { return m_DataFolderIsCached; }

    uint32_t m_RuntimeCompatibility;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object> > m_PreloadTable;
    AssetMap m_Container;
    ConstantString m_AssetBundleName;
    std::vector<ConstantString, stl_allocator<ConstantString, kMemBaseObject> > m_Dependencies;
    ClassVersionMap m_ClassVersionMap;
    bool m_IsStreamedSceneAssetBundle;

    const AssetMap& GetFileNameContainer() const { return m_FileNameContainer; }
    // The entry that names the object first in key order, or null.
    const AssetInfo* FindAssetInfo(int32_t instanceID) const;

private:
    AssetMap m_FileNameContainer;
    std::unordered_map<int32_t, const AssetInfo*, std::hash<int32_t>, std::equal_to<int32_t>,
                       stl_allocator<std::pair<const int32_t, const AssetInfo*>, kMemBaseObject> >
        m_AssetInfoByInstanceID;
    ArchiveStorageReader* m_Archive;
    QorvaStr m_DataFolder;
    bool m_DataFolderIsCached;
};

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    if (transfer.IsReading())
        m_RuntimeCompatibility = 0;
    // The first stored version: a container of plain references and a plain main asset.
    if (transfer.IsOldVersion(1))
    {
        std::multimap<QorvaStr, PPtr<Object>, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, PPtr<Object> >, kMemTempAlloc> >
            stored;
        PPtr<Object> mainAsset;
        transfer.Transfer(stored, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_Container.clear();
        for (const auto& entry : stored)
        {
            AssetInfo info;
            info.asset = entry.second;
            m_Container.emplace(entry.first, info);
        }
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = mainAsset;
        transfer.Align();
        RebuildLookups();
        return;
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_ClassVersionMap, "m_ClassVersionMap");
    // Bundles of the second stored version had no compatibility marker.
    if (!transfer.IsOldVersion(2))
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
    RebuildLookups();
}

// The global table of class versions a bundle must have been built with: (version, minimum).
void RegisterClassVersion(int32_t classID, int16_t version, int16_t minimumVersion);
void ClassVersionTableCleanup();

// The folder under which an archive's files are mounted, from the path of its first file, and
// that folder below "archive:/".
QorvaStr GetAssetBundleMountFolder(std::string_view firstFilePath);
QorvaStr GetAssetBundleArchivePath(std::string_view firstFilePath);

// The serialized-type check of one open serialized file of a bundle: without type trees every
// recorded type's hash must equal the build's (script types by script id, others by class id).
bool CheckSerializedTypeCompatibility(const QorvaStr& path, const QorvaStr& bundleName, QorvaStr& error);
// Closes the serialized files of the paths, in order.
void UnloadArchiveStreams(const std::vector<QorvaStr>& paths);
// The serialized-file paths of an archive's files, under its mount folder below "archive:/".
std::vector<QorvaStr> GetAssetBundleSerializedFilePaths(const ArchiveStorageReader& archive);
// Takes the bundle apart: takes it out of the registry, destroys (with unloadAllLoadedObjects) the loaded objects of its files,
// deletes the bundle object, closes the files, unmounts and releases the archive, then lets go of
// its data file: a cached one is handed back to the cache (true), another is deleted (its result).
// False without a data file, and for a bundle whose archive is already gone, which logs
// "Resource file has already been unloaded." and stays.
bool UnloadAssetBundleFiles(AssetBundle* bundle, bool unloadAllLoadedObjects);
// The object of the id when it is a bundle, else null.
AssetBundle* InstanceIDToAssetBundle(int32_t instanceID);

// Enters the bundle class (and the Shader class's version) in the class registry.
void RegisterAssetBundleClasses();
