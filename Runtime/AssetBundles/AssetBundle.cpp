/*
 * Holds the contents table of a loaded bundle, finds entries by name or object, checks whether a
 * bundle fits the running build, and takes a loaded bundle apart. RebuildLookups derives two
 * indexes from m_Container, one by file name and one by instance id; the second points into the
 * container, so it has to be rebuilt whenever the container changes. The preload methods turn an
 * entry's index and size into instance ids from m_PreloadTable and read those objects. The archive
 * reference is given up either by the destructor or by UnloadAssetBundleFiles, and TakeArchive
 * makes sure that only one of them does it.
 */
#include "AssetBundles/AssetBundle.h"

#include "AssetBundles/AssetBundleManager.h"
#include "AssetBundles/AssetBundleManifest.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Startup/StartupTable.h"
#include "Files/FileSystem/File.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/GameObjectUtility.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFile.h"
#include "Foundation/Strings/StringFormat.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cstring>
#include <set>

IMPLEMENT_OBJECT_CLASS(AssetBundle, "AssetBundle", false, false)

namespace
{
struct ClassVersion
{
    int16_t version;
    int16_t minimumVersion;
};

// Entries in registration order, so the check walks them in a fixed order.
typedef std::vector<std::pair<int32_t, ClassVersion>, stl_allocator<std::pair<int32_t, ClassVersion>, kMemBaseObject> > ClassVersionTable;
// Null until the first registration and again after the cleanup; CheckClassVersions passes every
// bundle while it is null.
ClassVersionTable* gClassVersionTable = nullptr;

// The result is a view into the argument and must not outlive it. Only "/" separates, and a path
// that ends in "/" gives an empty name.
std::string_view LastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot, so "a.b.prefab" gives "a.b". Callers strip the folders first, otherwise a
// dot in a folder name could cut the path there.
std::string_view WithoutExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The start-up table's entry for the class-version table: the Shader class's version at start,
// the table freed at shutdown.
void RegisterShaderClassVersion(void*) { RegisterClassVersion(kClassIDShader, 1, 1); }
void CleanupClassVersionTable(void*) { ClassVersionTableCleanup(); }
StartupTableRegistration gClassVersionStartup(RegisterShaderClassVersion, CleanupClassVersionTable);

void RegisterAssetBundleEntry()
{
    AssetBundle::RegisterClassA();
    RegisterTransferRedirects<AssetBundle>();
}
}  // namespace

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_RuntimeCompatibility(1), m_PreloadTable(kMemDynamicArray), m_IsStreamedSceneAssetBundle(false),
      m_Archive(nullptr), m_DataFolderIsCached(false)
{
    SetHideFlagsObjectOnly(kBundleHideFlags);
}

// The archive and the data folder are the unload's to release.
AssetBundle::~AssetBundle()
{
    // A bundle destroyed with its files still loaded (the player quitting with bundles loaded)
    // lets go of its archive.
    if (m_Archive != nullptr)
    {
        // The archive is unmounted while this reference still keeps it alive. After
        // UnloadAssetBundleFiles the pointer is null and this block is skipped.
        GetAssetBundleManager().UnregisterBundle(this);
        GetArchiveRedirect().UnmountReader(m_Archive);
        m_Archive->Release();
        m_Archive = nullptr;
    }
}

// Hands the bundle's reference to the caller, who must release it. A second call returns null,
// which is how UnloadAssetBundleFiles recognises a bundle that is already unloaded.
ArchiveStorageReader* AssetBundle::TakeArchive()
{
    ArchiveStorageReader* archive = m_Archive;
    m_Archive = nullptr;
    return archive;
}

// Tries the full key first, then, for a name without a folder, the file name. Only the asked name
// is folded, so a stored key that contains capitals is never matched.
AssetBundle::Range AssetBundle::LookupContainer(std::string_view name) const
{
    // The folded copy lives on the stack for the usual path lengths: every asset call comes here.
    char local[256];
    // Declared outside the branch because the key below views this buffer until the function
    // returns.
    QorvaStr heap;
    char* folded = local;
    if (name.size() > sizeof(local))
    {
        heap.resize(name.size());
        folded = heap.data();
    }
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        // "Assets\UI\Icon.PNG" becomes "assets/ui/icon.png". Each byte maps to one byte, so the
        // length stays the same, and bytes outside A to Z, such as those of UTF-8 sequences, pass
        // unchanged.
        folded[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '\\' ? '/' : c;
    }
    const std::string_view key(folded, name.size());
    Range exact = m_Container.equal_range(key);
    if (exact.first != exact.second)
        return exact;
    const Range none(m_Container.end(), m_Container.end());
    // A name with a folder has to match in full; there is no fallback to its last part.
    if (key.find('/') != QorvaStr::npos)
        return none;
    const size_t dot = key.rfind('.');
    // "icon.png" is compared with complete file names in the scan below, while "icon", or "icon."
    // with nothing after the dot, goes to the file name index.
    if (dot != QorvaStr::npos && dot + 1 < key.size())
    {
        // The scan stops at the first key in order, so if two folders both hold "icon.png" only
        // the entries of the first key are returned.
        for (const auto& entry : m_Container)
        {
            if (LastComponent(entry.first) == std::string_view(key))
                return m_Container.equal_range(entry.first);
        }
        return none;
    }
    // This range can join entries of several folders, for example "hud/icon.mat" and "ui/icon.png"
    // under "icon". Its iterators belong to m_FileNameContainer, so callers must test for
    // emptiness by comparing first with second, not with m_Container's end.
    return m_FileNameContainer.equal_range(key);
}

void AssetBundle::RebuildLookups()
{
    m_FileNameContainer.clear();
    m_AssetInfoByInstanceID.clear();
    for (const auto& entry : m_Container)
    {
        m_FileNameContainer.emplace(QorvaStr(WithoutExtension(LastComponent(entry.first))), entry.second);
        // emplace keeps an existing element, so an object listed under several keys maps to the
        // first of them. The stored address stays valid while entries are added to the multimap,
        // but not once its entry is erased.
        m_AssetInfoByInstanceID.emplace(entry.second.asset.GetInstanceID(), &entry.second);
    }
}

const AssetInfo* AssetBundle::FindAssetInfo(int32_t instanceID) const
{
    auto found = m_AssetInfoByInstanceID.find(instanceID);
    return found == m_AssetInfoByInstanceID.end() ? nullptr : found->second;
}

void AssetBundle::CollectPreloadRange(int32_t first, int32_t count, dynamic_array<int32_t>& list) const
{
    // Stored ranges are not trusted: only the part inside the table is taken.
    const int64_t size = static_cast<int64_t>(m_PreloadTable.size());
    // With a table of 10, first 8 and count 5 give entries 8 and 9; first -2 and count 5 give 0 to
    // 2. The sum is taken in 64 bits so that a large first plus count can't overflow, and a
    // negative count yields nothing.
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(first) + count, size);
    for (int64_t i = begin; i < end; ++i)
        list.push_back(m_PreloadTable[static_cast<size_t>(i)].GetInstanceID());
}

int32_t AssetBundle::CollectMainAssetPreloadData(dynamic_array<int32_t>& list) const
{
    // A range without a main asset is still collected, so a return value of 0 doesn't mean that
    // the list is unchanged.
    if (m_MainAsset.asset.GetInstanceID() == 0 && m_MainAsset.preloadSize == 0)
        return 0;
    CollectPreloadRange(m_MainAsset.preloadIndex, m_MainAsset.preloadSize, list);
    return m_MainAsset.asset.GetInstanceID();
}

// False means that no entry names the object and the list is untouched; true may still add nothing
// if the entry's range is empty.
bool AssetBundle::CollectPreloadDataForInstanceID(int32_t instanceID, dynamic_array<int32_t>& list) const
{
    const AssetInfo* info = FindAssetInfo(instanceID);
    if (info == nullptr)
        return false;
    CollectPreloadRange(info->preloadIndex, info->preloadSize, list);
    return true;
}

void AssetBundle::PreloadAssetInfo(const AssetInfo& info, bool scriptsOnly)
{
    if (info.preloadSize == 1 && m_Dependencies.empty())
    {
        // A range of one object and no bundle to widen into: no list to gather or order.
        if (info.preloadIndex < 0 || static_cast<size_t>(info.preloadIndex) >= m_PreloadTable.size())
            return;
        const PPtr<Object>& only = m_PreloadTable[static_cast<size_t>(info.preloadIndex)];
        // The class id is looked up by instance id, so an object that isn't a script is passed
        // over without being dereferenced.
        if (!scriptsOnly || GetPersistentManager().GetSerializedClassID(only.GetInstanceID()) == kClassIDMonoScript)
            only.Dereference();
        return;
    }
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectPreloadRange(info.preloadIndex, info.preloadSize, ids);
    // The list is rewritten in place before the loop reads it. The loop doesn't filter by itself;
    // scriptsOnly acts through this call.
    GetAssetBundleManager().SortPreloadList(this, m_Dependencies, scriptsOnly, ids);
    for (int32_t id : ids)
        PPtr<Object>::FromInstanceID(id).Dereference();
}

void AssetBundle::GetSceneNames(std::vector<QorvaStr>& names) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        names.emplace_back(WithoutExtension(LastComponent(entry.first)));
}

bool AssetBundle::CheckRuntimeCompatibility(const QorvaStr& bundleName, QorvaStr& error) const
{
    error.clear();
    // Transfer sets the marker to 0 before reading, so data of the stored versions without the
    // field fails here. The constructor's 1 lets a bundle that was never read pass.
    if (m_RuntimeCompatibility >= 1)
        return true;
    error = Format("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Qorva runtime. "
                   "Rebuild the AssetBundle to fix this error.",
                   bundleName.c_str());
    return false;
}

int32_t AssetBundle::GetClassVersion(int32_t classID) const
{
    // The binary search needs m_ClassVersionMap in ascending order of class id. With ids 10 and 20
    // stored, a search for 15 lands on 20, the id differs and the result is 0.
    auto found = std::lower_bound(m_ClassVersionMap.begin(), m_ClassVersionMap.end(), classID,
                                  [](const std::pair<int32_t, int32_t>& entry, int32_t id) { return entry.first < id; });
    return found != m_ClassVersionMap.end() && found->first == classID ? found->second : 0;
}

bool AssetBundle::CheckClassVersions(const UsedClassIDSet& usedClassIDs, const QorvaStr& bundleName, QorvaStr& error) const
{
    error.clear();
    if (gClassVersionTable == nullptr)
        return true;
    for (const auto& entry : *gClassVersionTable)
    {
        // The range test has to come first, because bitset::test throws for an index past its
        // size.
        if (entry.first < 0 || entry.first >= kUsedClassIDCount || !usedClassIDs.test(static_cast<size_t>(entry.first)))
            continue;
        // A class the bundle uses but doesn't list counts as version 0, so it fails against the
        // Shader entry's minimum of 1.
        if (GetClassVersion(entry.first) < entry.second.minimumVersion)
        {
            const char* className = Object::ClassIDToString(entry.first);
            error = Format("The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. "
                           "Rebuild the AssetBundle to fix this error. Incompatible class: %s",
                           bundleName.c_str(), className != nullptr ? className : "");
            return false;
        }
    }
    return true;
}

void RegisterClassVersion(int32_t classID, int16_t version, int16_t minimumVersion)
{
    if (gClassVersionTable == nullptr)
        gClassVersionTable = QORVA_NEW(ClassVersionTable, kMemBaseObject)();
    for (auto& entry : *gClassVersionTable)
    {
        if (entry.first == classID)
        {
            // Registering a class again replaces its versions but keeps its place, so the order of
            // the check stays the same.
            entry.second = ClassVersion{version, minimumVersion};
            return;
        }
    }
    gClassVersionTable->emplace_back(classID, ClassVersion{version, minimumVersion});
}

void ClassVersionTableCleanup()
{
    if (gClassVersionTable != nullptr)
        QORVA_DELETE(gClassVersionTable, kMemBaseObject);
    // Resetting the pointer lets a later registration build a new table.
    gClassVersionTable = nullptr;
}

QorvaStr GetAssetBundleMountFolder(std::string_view firstFilePath)
{
    // "CAB-x" gives "CAB-x/", extension included if there is one. In the next branch
    // "BuildPlayer-Level1" and "BuildPlayer-Level1.sharedAssets" both give "BuildPlayer-Level1/".
    // Any other name gives an empty folder, which puts the files directly below "archive:/".
    if (firstFilePath.starts_with("CustomAssetBundle") || firstFilePath.starts_with("CAB"))
        return QorvaStr(firstFilePath) + "/";
    if (firstFilePath.starts_with("BuildPlayer"))
        return QorvaStr(WithoutExtension(LastComponent(firstFilePath))) + "/";
    return QorvaStr();
}

QorvaStr GetAssetBundleArchivePath(std::string_view firstFilePath) { return "archive:/" + GetAssetBundleMountFolder(firstFilePath); }

bool CheckSerializedTypeCompatibility(const QorvaStr& path, const QorvaStr& bundleName, QorvaStr& error)
{
    error.clear();
    SerializedFile* file = GetPersistentManager().SerializedFileForPath(path);
    // A file that isn't open has nothing to compare, and one with type trees is accepted without
    // comparing hashes.
    if (file == nullptr || file->HasTypeTrees())
        return true;
    BuildSettings* settings = GetBuildSettingsPtr();
    for (const auto& entry : file->GetTypes())
    {
        const SerializedFile::SerializedType& type = entry.second;
        // Script types carry negative class ids; their hash is looked up by script id instead.
        const bool script = type.classID < 0;
        // Keeps its default value when there are no build settings, and the types are then
        // compared with that.
        Hash128 expected;
        if (settings != nullptr)
        {
            if (script)
            {
                Hash128 key;
                std::memcpy(key.hashData.u32, type.scriptID, sizeof(key.hashData.u32));
                expected = settings->GetScriptHash(key);
            }
            else
                expected = settings->GetRuntimeClassHash(type.classID);
        }
        if (std::memcmp(expected.hashData.u32, type.typeHash, sizeof(type.typeHash)) == 0)
            continue;
        error = script ? Format("The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the "
                                "currently loaded ones. Rebuild the AssetBundle to fix this error.",
                                bundleName.c_str())
                       : Format("The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. "
                                "Rebuild the AssetBundle to fix this error.",
                                bundleName.c_str());
        return false;
    }
    return true;
}

void UnloadArchiveStreams(const std::vector<QorvaStr>& paths)
{
    for (const QorvaStr& path : paths)
        GetPersistentManager().UnloadStream(path, true);
}

std::vector<QorvaStr> GetAssetBundleSerializedFilePaths(const ArchiveStorageReader& archive)
{
    std::vector<QorvaStr> paths;
    const ArchiveNodeList& nodes = archive.GetNodes();
    if (nodes.empty())
        return paths;
    // The first node's path decides the folder for all nodes. Nodes without the serialized-file
    // flag are left out of the result.
    const QorvaStr root = GetAssetBundleArchivePath(nodes[0].path);
    for (const ArchiveNode& node : nodes)
    {
        if (node.flags & kNodeSerializedFile)
            paths.push_back(AppendPathName(root, node.path));
    }
    return paths;
}

bool UnloadAssetBundleFiles(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (bundle == nullptr)
        return false;
    GetAssetBundleManager().UnregisterBundle(bundle);
    ArchiveStorageReader* archive = bundle->TakeArchive();
    if (archive == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return false;
    }
    // Copied, like the paths and the id below, because the bundle is destroyed before they are
    // last used.
    const QorvaStr dataFolder = bundle->GetDataFolder();
    const bool dataFolderIsCached = bundle->IsDataFolderCached();
    bundle->SetDataFolder(QorvaStr(), false);
    const std::vector<QorvaStr> paths = GetAssetBundleSerializedFilePaths(*archive);
    PersistentManager& manager = GetPersistentManager();
    const int bundleID = bundle->GetInstanceID();
    // The bundle object itself goes last, on its own: it leaves its file first.
    manager.MakeObjectUnpersistent(bundleID, 0);
    // With the flag the loaded objects go now; without it they stay assets that no longer belong
    // to a file (a later load of the bundle makes new objects), which Resources.UnloadAsset and
    // the unused-asset collection free like any other asset. Only the files' mapping is removed.
    if (unloadAllLoadedObjects)
        for (const QorvaStr& path : paths)
            DestroyObjectsLoadedFromFile(path);
    // From here on the bundle pointer is dangling. Its destructor leaves the archive alone, since
    // TakeArchive has already cleared the member.
    DestroySingleObject(bundle);
    for (const QorvaStr& path : paths)
        manager.ForgetFileInstanceIDs(path);
    // The streams are closed while the archive is still mounted, since their paths lie inside it;
    // then it is unmounted, and only then is the reference dropped. The data folder follows last,
    // once this reference to the archive is gone.
    UnloadArchiveStreams(paths);
    GetArchiveRedirect().UnmountReader(archive);
    archive->Release();
    if (dataFolder.empty())
        return false;
    if (dataFolderIsCached)
    {
        ReleaseAssetBundleDataFolder(dataFolder, true);
        return true;
    }
    return DeleteFileOrDirectory(dataFolder.c_str());
}

AssetBundle* InstanceIDToAssetBundle(int32_t instanceID)
{
    // An id of another kind of object gives null through the cast, and so does a null pointer.
    return dynamic_cast<AssetBundle*>(PPtr<Object>::FromInstanceID(instanceID).Dereference());
}

void RegisterAssetBundleClasses()
{
    RegisterInitializeClassCallback(kClassIDAssetBundle, RegisterAssetBundleEntry, nullptr, nullptr, nullptr);
    RegisterAssetBundleManifestClass();
}
