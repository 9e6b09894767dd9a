// Loading bundles on the main thread: serialized files written by the engine's writer, packed by
// its archive creator, opened where they lie, mounted, checked and turned into the bundle object;
// the failures of integration with their result codes and texts.
#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleLoadOperation.h"
#include "AssetBundles/AssetBundleManager.h"
#include "AssetBundles/AssetBundleServices.h"
#include "GameManagers/GarbageCollector.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "GameManagers/SceneManagerServices.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Files/Archive/ArchiveStorageCreator.h"
#include "Foundation/Log/Log.h"
#include "AssetBundles/AssetBundleManifest.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// Null outside a running fixture, in which case Capture drops the message. From SetUp to TearDown
// it points at the fixture's m_Lines, so the fixture must outlive the listener.
std::vector<std::string>* gLines = nullptr;

void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLines != nullptr)
        gLines->push_back(message.c_str());
}

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same path, so a name can be used again only once its earlier file is done with.
std::string Scratch(const char* name) { return testing::TempDir() + "bundle_integration_" + std::to_string(getpid()) + "_" + name; }

// Reads in binary mode so that no byte is translated. A file that can't be opened gives an empty
// string, not an error, so callers check the write that came before.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A serialized file holding the object under the local id, as the engine's writer stores it.
template<class T>
std::string SerializedFileBytes(T& object, int64_t localID)
{
    // The name is fixed, which works for repeated calls because the file is read back and removed
    // before the function returns.
    const std::string path = Scratch("file.assets");
    SerializedFileWriter writer((SerializedFileWriteOptions()));
    writer.AddObject(localID, object.GetClassID(), object);
    EXPECT_TRUE(writer.WriteFile(path.c_str()));
    std::string bytes = ReadAll(path);
    std::remove(path.c_str());
    return bytes;
}

// One entry of an archive to be written. It carries no offset, since WriteBundle derives that from
// the sizes of the nodes before it.
struct Node
{
    std::string path;
    std::string content;
    uint32_t flags;
};

// Lays the nodes' contents end to end in one data stream and records each node with its start in
// that stream. Nodes of 10 and 5000 bytes get offsets 0 and 10. Offsets count bytes before
// compression, so they don't depend on how well the blocks compress.
std::string WriteBundle(const char* name, const std::vector<Node>& nodes)
{
    const std::string path = Scratch(name);
    ArchiveStorageCreator creator;
    EXPECT_TRUE(creator.Begin(path.c_str(), true));
    EXPECT_TRUE(creator.BeginChunkedBlocks(kCompressionLz4, 1, 131072));
    uint64_t offset = 0;
    for (const Node& node : nodes)
    {
        EXPECT_TRUE(creator.AddData(node.content.data(), node.content.size()));
        EXPECT_TRUE(creator.AddNode(node.path.c_str(), node.flags, offset, node.content.size()));
        offset += node.content.size();
    }
    // Finish hands back the CRC, which is dropped here because Load sets no expected CRC.
    uint32_t crc = 0;
    EXPECT_TRUE(creator.Finish(&crc));
    return path;
}

// Makes the bytes of a serialized file with one bundle object under local id 1, the id under which
// the tests here store their bundle objects. The container key is a lower-case scene path, and the
// lookups are rebuilt after the container is filled because they are derived from it.
std::string StoredBundleObject(bool scenes)
{
    AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
    bundle->SetName("level_bundle");
    bundle->m_Container.emplace("assets/scenes/bundlelevel.qorvascene", AssetInfo());
    bundle->m_AssetBundleName.Assign("level_bundle", kMemString);
    bundle->m_IsStreamedSceneAssetBundle = scenes;
    bundle->RebuildLookups();
    std::string bytes = SerializedFileBytes(*bundle, 1);
    DestroySingleObject(bundle);
    return bytes;
}

// Gives each test its own persistent manager, log capture and list of files to delete. A test
// creates bundles through Bundle, loads them through Load, and must itself release the operation
// and unload the bundle.
class BundleIntegration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePersistentManager();
        gLines = &m_Lines;
        SetLogMessageListener(Capture);
    }
    void TearDown() override
    {
        // The listener goes before the sink is cleared, so a message logged during the rest of the
        // teardown can't reach m_Lines.
        SetLogMessageListener(nullptr);
        gLines = nullptr;
        for (const std::string& path : m_Files)
            std::remove(path.c_str());
        // The persistent manager opened its streams on "archive:/" paths, so it is destroyed
        // before the redirect behind those paths.
        DestroyPersistentManager();
        DestroyArchiveRedirect();
    }
    // Opens and integrates a bundle file as the synchronous file load does for a readable archive.
    AssetBundleLoadOperation* Load(const std::string& path, uint32_t checks = kAssetBundleDefaultChecks)
    {
        // The caller gets the operation after it has completed and owes it one Release. The bundle
        // isn't tied to the operation: tests go on using it after that Release.
        AssetBundleLoadOperation* operation = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr(path.c_str()));
        operation->SetCompatibilityChecks(checks);
        // Expected to succeed even for bundles whose load is meant to fail: the archive itself is
        // readable, and the failures tested here arise in CompleteSynchronously.
        EXPECT_EQ(operation->OpenArchive(path.c_str(), 0), 0);
        operation->CompleteSynchronously();
        return operation;
    }
    std::string Bundle(const char* name, const std::vector<Node>& nodes)
    {
        // The path is recorded for TearDown to delete. Names must differ within a test if both
        // files are needed, since the path follows from the name.
        m_Files.push_back(WriteBundle(name, nodes));
        return m_Files.back();
    }
    std::vector<std::string> m_Lines;
    std::vector<std::string> m_Files;
};
}  // namespace

TEST_F(BundleIntegration, ABundleFileBecomesItsStoredBundleObject)
{
    // Only the first node is flagged as a serialized file; the second is plain data that travels
    // in the same archive.
    const std::string path = Bundle("scene.bundle", {{"CAB-5e1f00", StoredBundleObject(true), kNodeSerializedFile},
                                                      {"CAB-5e1f00.resS", std::string(5000, 'r'), 0}});
    AssetBundleLoadOperation* operation = Load(path);
    EXPECT_EQ(operation->GetResult(), 0u) << operation->GetErrorMessage();
    AssetBundle* bundle = InstanceIDToAssetBundle(operation->GetBundleInstanceID());
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->GetName(), "level_bundle");
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "level_bundle");
    // StoredBundleObject never sets this field, so the 1 comes with an ordinary new bundle object.
    // The next test shows the 0 that the runtime check refuses.
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 1u);
    // The bare file name finds the entry without folder or extension and regardless of case. The
    // result is a range, and first equal to second would mean nothing was found.
    ASSERT_NE(bundle->LookupContainer("BundleLevel").first, bundle->LookupContainer("BundleLevel").second);
    EXPECT_EQ(bundle->LookupContainer("Assets/Scenes/BundleLevel.qorvascene").first->first, "assets/scenes/bundlelevel.qorvascene");
    std::vector<QorvaStr> scenes;
    bundle->GetSceneNames(scenes);
    EXPECT_EQ(scenes, std::vector<QorvaStr>{"bundlelevel"});
    ASSERT_NE(bundle->GetArchive(), nullptr);
    EXPECT_EQ(bundle->GetArchive()->GetName(), "CAB-5e1f00/");
    // The path is the mount folder followed by the node's own name, which is why "CAB-5e1f00"
    // appears twice.
    EXPECT_TRUE(GetPersistentManager().IsStreamOpen("archive:/CAB-5e1f00/CAB-5e1f00"));
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("level_bundle"), bundle) << "registered";
    // The bundle holds no node of this name: the path is put together from the archive's name,
    // "BuildPlayer-" and the scene name, without looking the file up.
    EXPECT_EQ(GetAssetBundleManager().GetScenePath("bundlelevel"), "archive:/CAB-5e1f00/BuildPlayer-bundlelevel");
    operation->Release();

    // The same files again: refused at integration, the first bundle stays.
    AssetBundleLoadOperation* again = Load(path);
    EXPECT_EQ(again->GetResult(), 7u);
    const std::string text = "The AssetBundle '" + path + "' can't be loaded because another AssetBundle with the same files is already loaded.";
    EXPECT_EQ(again->GetErrorMessage(), text.c_str());
    // One line in all means that the successful load logged nothing and the refused one logged
    // once. The text is searched for, as the logged line may hold more than the message.
    ASSERT_EQ(m_Lines.size(), 1u);
    EXPECT_NE(m_Lines[0].find(text), std::string::npos);
    EXPECT_EQ(again->GetBundleInstanceID(), 0);
    again->Release();
    // The refused load must not take down the files or the registration it collided with.
    EXPECT_EQ(InstanceIDToAssetBundle(bundle->GetInstanceID()), bundle);

    // Unloading has to undo each step of integration: the open stream, the name, the scene path
    // and, with the last archive gone, the redirect itself.
    UnloadAssetBundleFiles(bundle, true);
    EXPECT_FALSE(GetPersistentManager().IsStreamOpen("archive:/CAB-5e1f00/CAB-5e1f00"));
    EXPECT_EQ(GetAssetBundleManager().FindBundleByName("level_bundle"), nullptr);
    EXPECT_EQ(GetAssetBundleManager().GetScenePath("bundlelevel"), "");
    EXPECT_FALSE(GetArchiveRedirect().IsRegistered());
}

TEST_F(BundleIntegration, AFileWithoutABundleObjectGetsAnEmptyOneThatFailsTheRuntimeCheck)
{
    // Any object that isn't a bundle will do. It is stored under local id 1, where the other tests
    // have the bundle object.
    GameObject* other = NewObject<GameObject>(kMemBaseObject);
    const std::string stored = SerializedFileBytes(*other, 1);
    DestroySingleObject(other);
    const std::string path = Bundle("plain.bundle", {{"CAB-77", stored, kNodeSerializedFile}});

    AssetBundleLoadOperation* checked = Load(path);
    // The same code 6 as for an unreadable serialized file, but with its own text, so the code
    // alone doesn't tell the two causes apart.
    EXPECT_EQ(checked->GetResult(), 6u);
    EXPECT_EQ(checked->GetErrorMessage(), ("The AssetBundle '" + path +
                                           "' could not be loaded because it is not compatible with this newer version of the Qorva "
                                           "runtime. Rebuild the AssetBundle to fix this error.")
                                              .c_str());
    EXPECT_FALSE(GetPersistentManager().IsStreamOpen("archive:/CAB-77/CAB-77")) << "its files are closed again";
    EXPECT_EQ(m_Lines.size(), 1u);
    checked->Release();

    // Checks of 0 let the same file through. That it loads at all also shows that the failed
    // attempt left nothing mounted, as otherwise the result would be 7.
    AssetBundleLoadOperation* unchecked = Load(path, 0);
    EXPECT_EQ(unchecked->GetResult(), 0u);
    AssetBundle* bundle = InstanceIDToAssetBundle(unchecked->GetBundleInstanceID());
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->m_Container.empty());
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    unchecked->Release();
    UnloadAssetBundleFiles(bundle, true);
}

TEST_F(BundleIntegration, ArchivesWithoutSerializedFilesAndUnreadableFiles)
{
    // The archive is valid, but its single node has flags 0, so there is no serialized file to
    // integrate.
    const std::string empty = Bundle("data.bundle", {{"CAB-1", std::string(300, 'd'), 0}});
    AssetBundleLoadOperation* none = Load(empty);
    EXPECT_EQ(none->GetResult(), 5u);
    EXPECT_EQ(none->GetErrorMessage(), ("The AssetBundle '" + empty + "' can't be loaded because it doesn't have serialized data.").c_str());
    none->Release();

    // The flag promises a serialized file while the content is only 'x' bytes, so the failure
    // comes from reading the file and not from the archive.
    const std::string broken = Bundle("broken.bundle", {{"CAB-2", std::string(300, 'x'), kNodeSerializedFile}});
    AssetBundleLoadOperation* bad = Load(broken);
    EXPECT_EQ(bad->GetResult(), 6u);
    EXPECT_EQ(bad->GetErrorMessage(),
              ("The AssetBundle '" + broken + "' can't be loaded because it was not built with the right version or build target.").c_str());
    EXPECT_FALSE(GetArchiveRedirect().IsRegistered()) << "unmounted again";
    bad->Release();
}

TEST_F(BundleIntegration, PreloadListsFollowDependenciesAndLoadInFileOrder)
{
    // One bundle file whose serialized file holds the bundle object and three further objects.
    SerializedFileWriter writer((SerializedFileWriteOptions()));
    // Bundle objects also serve as the three further objects, because they are easy to make and
    // can be told apart by name.
    AssetBundle* stored = NewObject<AssetBundle>(kMemBaseObject);
    writer.AddObject(1, kClassIDAssetBundle, *stored);
    std::vector<AssetBundle*> made;
    // Added as 7, 3, 5 while the cases below expect 3, 5, 7, so the order of adding can't be what
    // produces the sorted result.
    for (int64_t localID : {7, 3, 5})
    {
        made.push_back(NewObject<AssetBundle>(kMemBaseObject));
        made.back()->SetName(("object " + std::to_string(localID)).c_str());
        writer.AddObject(localID, kClassIDAssetBundle, *made.back());
    }
    const std::string filePath = Scratch("objects.assets");
    ASSERT_TRUE(writer.WriteFile(filePath.c_str()));
    // The writer was given these objects by reference, so they are destroyed only after WriteFile.
    DestroySingleObject(stored);
    for (AssetBundle* o : made)
        DestroySingleObject(o);
    const std::string path = Bundle("objects.bundle", {{"CAB-0b1", ReadAll(filePath), kNodeSerializedFile}});
    std::remove(filePath.c_str());
    AssetBundleLoadOperation* operation = Load(path);
    ASSERT_EQ(operation->GetResult(), 0u) << operation->GetErrorMessage();
    AssetBundle* loaded = InstanceIDToAssetBundle(operation->GetBundleInstanceID());
    operation->Release();
    ASSERT_NE(loaded, nullptr);
    const QorvaStr file = "archive:/CAB-0b1/CAB-0b1";
    // Turns a local id of the mounted file into an instance id. This doesn't load the object, as
    // the next check shows, so the lists below can name objects that are still on disk.
    auto id = [&](int64_t localID) { return GetPersistentManager().GetInstanceIDFromPathAndFileID(file, localID); };
    ASSERT_EQ(Object::IDToPointer(id(5)), nullptr) << "not in memory yet";

    // A bundle in memory that lists object 5 with object 7 in its preload range, and one that
    // depends on it.
    AssetBundle* dependency = NewObject<AssetBundle>(kMemBaseObject);
    // The name is what ties the two bundles together: the user lists "dependency", and the manager
    // can resolve it only once that bundle is registered.
    dependency->m_AssetBundleName.Assign("dependency", kMemString);
    dependency->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id(7)));
    AssetInfo info;
    // The range covers entries 0 up to but not including 1 of the preload table, which is object
    // 7. The asset itself, object 5, isn't part of its own range.
    info.preloadIndex = 0;
    info.preloadSize = 1;
    info.asset = PPtr<Object>::FromInstanceID(id(5));
    dependency->m_Container.emplace("assets/five.prefab", info);
    dependency->RebuildLookups();
    AssetBundle* user = NewObject<AssetBundle>(kMemBaseObject);
    user->m_Dependencies.resize(1);
    user->m_Dependencies[0].Assign("dependency", kMemString);
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.RegisterBundle(dependency);

    // The lists hold local ids for readability; the loop converts both through id before
    // comparing.
    struct Case
    {
        bool withDependencies;
        bool scriptsOnly;
        std::vector<int64_t> in;
        std::vector<int64_t> out;
    };
    // In the first case 5 is found in the dependency's container and its range adds 7, so {5, 3}
    // grows to {5, 3, 7} and is sorted to {3, 5, 7}. Object 3 is in no container and brings
    // nothing.
    const Case cases[] = {
        {true, false, {5, 3}, {3, 5, 7}},   // 5 brings 7 along; file order
        {true, false, {1, 5, 5}, {1, 5, 7}},  // the resident bundle object is ordered, not followed; ids once
        {false, false, {7, 3, 5}, {3, 5, 7}},  // no dependencies: ordered only
        {false, true, {7, 3}, {}},             // scripts only: there are none
        {false, true, {7}, {}},                // one object, scripts only: not a script
        {false, false, {7}, {7}},              // one object: kept as it is
        {true, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> list(kMemTempAlloc);
        for (int64_t localID : c.in)
            list.push_back(id(localID));
        // The list is changed in place. Passing an empty set of names turns following off,
        // although the user bundle still lists its dependency.
        manager.SortPreloadList(user, c.withDependencies ? user->m_Dependencies : AssetBundleManager::DependencyNames(), c.scriptsOnly, list);
        std::vector<int32_t> expected;
        for (int64_t localID : c.out)
            expected.push_back(id(localID));
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), expected) << c.in.size() << " " << c.withDependencies;
    }
    // A scene's preload list through the registry's entry: the preload data's bundle names bring
    // object 7, which only the dependency's range reaches.
    InstallAssetBundleServices();
    {
        // The sort function is reached through the scene loader's function table here, which
        // InstallAssetBundleServices has to fill first.
        dynamic_array<int32_t> list(kMemTempAlloc);
        list.push_back(id(5));
        std::vector<ConstantString> names(1);
        names[0].Assign("dependency", kMemString);
        GetSceneLoadEngineFunctions().sortPreloadList(list, names);
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{id(5), id(7)}));
        // The counterpart without names: 5 stays alone, which proves that 7 came in through the
        // names above and not from the list.
        dynamic_array<int32_t> alone(kMemTempAlloc);
        alone.push_back(id(5));
        GetSceneLoadEngineFunctions().sortPreloadList(alone, std::vector<ConstantString>());
        EXPECT_EQ(std::vector<int32_t>(alone.begin(), alone.end()), (std::vector<int32_t>{id(5)}));
    }
    // These tables are global, so they are put back before another test can see them.
    UninstallAssetBundleServices();
    ResetSceneLoadEngineFunctions();
    SetSceneManagerServices(nullptr);
    // Preloading the entry of object 5 reads its range (object 7), scripts only reads nothing.
    dependency->PreloadAssetInfo(info, true);
    EXPECT_EQ(Object::IDToPointer(id(7)), nullptr);
    dependency->PreloadAssetInfo(info, false);
    ASSERT_NE(Object::IDToPointer(id(7)), nullptr);
    EXPECT_STREQ(Object::IDToPointer(id(7))->GetName(), "object 7");
    EXPECT_EQ(Object::IDToPointer(id(3)), nullptr) << "outside the range";
    // Unregistered before it is destroyed, so that the manager doesn't keep a name leading to a
    // dead object. The user bundle was never registered and needs no such step.
    manager.UnregisterBundle(dependency);
    DestroySingleObject(dependency);
    DestroySingleObject(user);
    UnloadAssetBundleFiles(loaded, true);
}

// Unloading without the loaded objects removes only the files' mapping: an object loaded before
// stays an asset (persistent, in no file any more), so the unused-asset collection frees it once
// nothing references it; unloading with them deletes them at once.
TEST_F(BundleIntegration, ObjectsLeftByAnUnloadStayAssetsThatTheCollectionFrees)
{
    // Both passes use the same internal archive name, so the second can load only if the first
    // pass really unmounted its files.
    for (bool unloadAll : {false, true})
    {
        SCOPED_TRACE(unloadAll ? "unload all" : "keep loaded objects");
        AssetBundle* stored = NewObject<AssetBundle>(kMemBaseObject);
        stored->SetName("prefab_bundle");
        stored->RebuildLookups();
        AssetBundleManifest* prefab = NewObject<AssetBundleManifest>(kMemBaseObject);
        prefab->SetName("Leftover");
        const std::string filePath = Scratch("prefab.assets");
        {
            SerializedFileWriter writer((SerializedFileWriteOptions()));
            writer.AddObject(1, stored->GetClassID(), *stored);
            writer.AddObject(2, prefab->GetClassID(), *prefab);
            ASSERT_TRUE(writer.WriteFile(filePath.c_str()));
        }
        const std::string bytes = ReadAll(filePath);
        std::remove(filePath.c_str());
        DestroySingleObject(stored);
        DestroySingleObject(prefab);
        const std::string path = Bundle(unloadAll ? "prefab_all.bundle" : "prefab.bundle", {{"CAB-9a1e", bytes, kNodeSerializedFile}});
        AssetBundleLoadOperation* operation = Load(path, 0);
        ASSERT_EQ(operation->GetResult(), 0u) << operation->GetErrorMessage();
        AssetBundle* bundle = InstanceIDToAssetBundle(operation->GetBundleInstanceID());
        operation->Release();
        ASSERT_NE(bundle, nullptr);

        const QorvaStr file("archive:/CAB-9a1e/CAB-9a1e");
        const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(file, 2);
        // Dereference brings the object into memory, whereas the IDToPointer calls after the
        // unload only look for what is already there.
        AssetBundleManifest* loaded = dynamic_cast<AssetBundleManifest*>(PPtr<Object>::FromInstanceID(id).Dereference());
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->GetName(), "Leftover");
        EXPECT_TRUE(loaded->IsPersistent());

        UnloadAssetBundleFiles(bundle, unloadAll);
        if (unloadAll)
        {
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
            // The object behind loaded has been deleted in this pass, so the checks below must not
            // run.
            continue;
        }
        ASSERT_EQ(Object::IDToPointer(id), loaded) << "kept alive";
        EXPECT_TRUE(loaded->IsPersistent()) << "still an asset";
        GlobalObjectKey key;
        // The pointer still resolves by instance id, but the way from that id back to a file and
        // local id is gone.
        EXPECT_FALSE(GetPersistentManager().InstanceIDToGlobalKey(id, key)) << "in no file";
        // A manifest keeps itself through its hide flags; without them it is an unused asset.
        UnloadUnusedAssets(false);
        ASSERT_EQ(Object::IDToPointer(id), loaded);
        // The raw pointer in this test doesn't count as a reference, so nothing keeps the object
        // after this. Since loaded dangles once the collection has run, the final check asks by
        // id.
        loaded->SetHideFlags(0);
        UnloadUnusedAssets(false);
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "collected as an unused asset";
    }
}
