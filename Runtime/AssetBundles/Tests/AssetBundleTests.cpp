// The bundle object: its stored bytes against an independent writer and read back, the name
// lookup, the derived tables, preload ranges, scene names, the load checks' texts and the mount
// folders.
#include "AssetBundles/AssetBundle.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include "AssetBundles/Tests/BundleTestHex.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{
// The caller owns the bundle: each test here ends its bundles with DestroySingleObject.
AssetBundle* NewBundle()
{
    return NewObject<AssetBundle>(kMemBaseObject);
}

// The asset is a bare instance ID. The tests compare IDs only, so none of them creates an object
// behind it.
AssetInfo Info(int32_t index, int32_t size, int32_t asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset = PPtr<Object>::FromInstanceID(asset);
    return info;
}

// The object the Python writer describes.
void FillSample(AssetBundle& bundle)
{
    bundle.SetName("bundle_a");
    // The IDs land at indexes 0, 1 and 2, so the ranges below pick them by position: (2, 1) is 13
    // alone, (1, 2) is 12 and 13.
    for (int id : {11, 12, 13})
        bundle.m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id));
    bundle.m_Container.emplace("assets/b/hero.prefab", Info(2, 1, 13));
    // Two entries share this key. The container keeps them in the order they were added, so 11
    // must go in before 12 for the later checks to hold.
    bundle.m_Container.emplace("assets/a.png", Info(0, 1, 11));
    bundle.m_Container.emplace("assets/a.png", Info(1, 2, 12));
    bundle.m_MainAsset = Info(0, 3, 11);
    bundle.m_ClassVersionMap = {{48, 1}, {115, 2}};
    bundle.m_RuntimeCompatibility = 1;
    bundle.m_AssetBundleName.Assign("bundle_a", kMemString);
    bundle.m_Dependencies.resize(2);
    bundle.m_Dependencies[0].Assign("shared", kMemString);
    bundle.m_Dependencies[1].Assign("tex", kMemString);
    // The container was filled directly, so the derived tables have to be rebuilt before anything
    // looks up by name or by object.
    bundle.RebuildLookups();
}


// Runs the Python script with the path of a scratch file as its argument, then returns the hex
// text the script left there.
std::string PythonHex()
{
    // The process ID keeps test processes that run at the same time from overwriting each other's
    // file.
    const std::string out = testing::TempDir() + "bundle_bytes_" + std::to_string(getpid()) + ".txt";
    const std::string command =
        std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/AssetBundles/Tests/Data/write_bundle_bytes.py " + out;
    // ASSERT_EQ cannot be used in a function that returns a value. After a failed script the
    // function therefore goes on and the caller's comparison runs too.
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in(out);
    // Extraction stops at white space, so the script must write its hex as one unbroken word; a
    // newline after it is dropped.
    std::string hex;
    in >> hex;
    std::remove(out.c_str());
    return hex;
}

// Turns a lookup result into (key, instance ID) pairs in iteration order. The range is half open,
// so equal iterators give an empty vector, and the copied keys do not depend on the bundle
// afterwards.
std::vector<std::pair<std::string, int> > Entries(AssetBundle::Range range)
{
    std::vector<std::pair<std::string, int> > found;
    for (auto it = range.first; it != range.second; ++it)
        found.emplace_back(it->first.c_str(), it->second.asset.GetInstanceID());
    return found;
}
// The layouts of the first two stored versions.
struct BundleVersion1
{
    // The layout is declared under the name AssetBundle, not under the name of the struct.
    DECLARE_SERIALIZE(AssetBundle)
    QorvaStr m_Name;
    // An entry is just an object pointer here, with no preload index or size; once read into an
    // AssetBundle, its preloadSize is 0.
    std::multimap<QorvaStr, PPtr<Object> > m_Container;
    PPtr<Object> m_MainAsset;
};

template<class TransferFunction>
void BundleVersion1::Transfer(TransferFunction& transfer)
{
    // The version tells the reader which older layout it has. The fields after it are stored in
    // the order of these lines, so reordering them changes the layout.
    transfer.SetVersion(1);
    TRANSFER(m_Name);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
}

struct BundleVersion2
{
    DECLARE_SERIALIZE(AssetBundle)
    QorvaStr m_Name;
    std::vector<PPtr<Object> > m_PreloadTable;
    // From this version on an entry carries a whole AssetInfo, so its preload range comes through
    // the read.
    std::multimap<QorvaStr, AssetInfo> m_Container;
    AssetInfo m_MainAsset;
    std::vector<std::pair<int32_t, int32_t> > m_ClassVersionMap;
    uint32_t m_RuntimeCompatibility = 1;  // a field version 2 never had: present here, still ignored
    QorvaStr m_AssetBundleName;
    std::vector<QorvaStr> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;
};

template<class TransferFunction>
void BundleVersion2::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Name);
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    TRANSFER(m_ClassVersionMap);
    // Stored with the value 1, which would pass the compatibility check if the reader took it. The
    // test expects 0, which shows that the version decides and not the presence of the field.
    TRANSFER(m_RuntimeCompatibility);
    TRANSFER(m_AssetBundleName);
    TRANSFER(m_Dependencies);
    TRANSFER(m_IsStreamedSceneAssetBundle);
    // The bool above takes a single byte, so padding closes the layout.
    transfer.Align();
}

// The layout is the source and the bundle the target. The bundle is not reset first, so a field
// the layout lacks can keep what the test put there.
template<class Layout>
void ReadWithTree(Layout& layout, AssetBundle& bundle)
{
    storedobject::ReadLayoutInto(layout, bundle);
}
}  // namespace

TEST(AssetBundleObject, OlderStoredVersions)
{
    BundleVersion1 first;
    first.m_Name = "old";
    // Added out of order on purpose: the container sorts by key, so a.png must come first after
    // the read.
    first.m_Container.emplace("assets/b.png", PPtr<Object>::FromInstanceID(0));
    first.m_Container.emplace("assets/a.png", PPtr<Object>::FromInstanceID(0));
    AssetBundle* one = NewBundle();
    // This entry and the name below are set before the read to show that it leaves fields unknown
    // to version 1 alone.
    one->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(5));
    one->m_AssetBundleName.Assign("kept", kMemString);
    ReadWithTree(first, *one);
    EXPECT_STREQ(one->GetName(), "old");
    ASSERT_EQ(one->m_Container.size(), 2u);
    EXPECT_EQ(one->m_Container.begin()->first, "assets/a.png");
    EXPECT_EQ(one->m_Container.begin()->second.preloadSize, 0);
    // A new bundle starts at 1, so the 0 was put there by reading the old version.
    EXPECT_EQ(one->m_RuntimeCompatibility, 0u);
    EXPECT_EQ(one->m_PreloadTable.size(), 1u) << "fields version 1 lacks keep their values";
    EXPECT_STREQ(one->m_AssetBundleName.c_str(), "kept");
    // A range with unequal ends holds at least one entry; "b" can only match through the file name
    // without its extension.
    EXPECT_NE(one->LookupContainer("b").first, one->LookupContainer("b").second) << "lookups rebuilt";
    QorvaStr error;
    // The marker of 0 makes the check refuse the bundle, so a file of this version reads correctly
    // but does not count as compatible.
    EXPECT_FALSE(one->CheckRuntimeCompatibility("old.bundle", error));

    BundleVersion2 second;
    second.m_Name = "two";
    second.m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(0));
    AssetInfo info;
    // A size other than 0 shows that the entry's range was really read, unlike the 0 that version
    // 1 entries get.
    info.preloadSize = 1;
    second.m_Container.emplace("assets/c.png", info);
    second.m_ClassVersionMap = {{48, 1}};
    second.m_AssetBundleName = "named";
    second.m_Dependencies = {"dep"};
    AssetBundle* two = NewBundle();
    ReadWithTree(second, *two);
    EXPECT_EQ(two->m_RuntimeCompatibility, 0u) << "version 2 has no compatibility marker";
    EXPECT_EQ(two->m_PreloadTable.size(), 1u);
    EXPECT_EQ(two->LookupContainer("assets/c.png").first->second.preloadSize, 1);
    EXPECT_EQ(two->GetClassVersion(48), 1);
    EXPECT_STREQ(two->m_AssetBundleName.c_str(), "named");
    ASSERT_EQ(two->m_Dependencies.size(), 1u);
    EXPECT_STREQ(two->m_Dependencies[0].c_str(), "dep");
    DestroySingleObject(one);
    DestroySingleObject(two);
}

TEST(AssetBundleObject, ConstructionValuesAndClass)
{
    AssetBundle* bundle = NewBundle();
    // Written as a number instead of kClassIDAssetBundle, so that a changed constant fails here.
    EXPECT_EQ(bundle->GetClassID(), 142);
    EXPECT_STREQ(Object::ClassIDToString(142), "AssetBundle");
    EXPECT_TRUE(bundle->IsDerivedFrom(kClassIDNamedObject));
    EXPECT_EQ(bundle->GetHideFlags(), 61);
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 1u);
    EXPECT_TRUE(bundle->m_Container.empty());
    EXPECT_EQ(bundle->GetArchive(), nullptr);
    EXPECT_TRUE(bundle->ShouldIgnoreInGarbageDependencyTracking());
    DestroySingleObject(bundle);
}

TEST(AssetBundleObject, StoredBytesMatchAnIndependentWriterAndReadBack)
{
    AssetBundle* bundle = NewBundle();
    FillSample(*bundle);
    // Declared outside the blocks because it outlives the writer and is read again by the second
    // half of the test.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        bundle->VirtualRedirectTransfer(writer);
        // Writing goes through a cache, so the bytes are compared only once finishing has
        // succeeded.
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    // Reading back alone would miss a mistake made the same way in writing and reading; the
    // separate writer catches it.
    EXPECT_EQ(BundleTestHex(bytes), PythonHex());

    AssetBundle* loaded = NewBundle();
    // Neither the construction value nor the stored one, so the 1 expected below can only come
    // from the read.
    loaded->m_RuntimeCompatibility = 7;
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        loaded->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
    }
    EXPECT_STREQ(loaded->GetName(), "bundle_a");
    ASSERT_EQ(loaded->m_PreloadTable.size(), 3u);
    EXPECT_EQ(loaded->m_PreloadTable[2].GetInstanceID(), 13);
    EXPECT_EQ(Entries(loaded->LookupContainer("assets/a.png")), (std::vector<std::pair<std::string, int> >{{"assets/a.png", 11}, {"assets/a.png", 12}}))
        << "equal keys keep their stored order";
    EXPECT_EQ(loaded->m_MainAsset.preloadSize, 3);
    EXPECT_EQ(loaded->GetClassVersion(115), 2);
    // A class missing from the map reports version 0 rather than an error.
    EXPECT_EQ(loaded->GetClassVersion(116), 0);
    EXPECT_EQ(loaded->m_RuntimeCompatibility, 1u);
    EXPECT_STREQ(loaded->m_AssetBundleName.c_str(), "bundle_a");
    ASSERT_EQ(loaded->m_Dependencies.size(), 2u);
    EXPECT_STREQ(loaded->m_Dependencies[1].c_str(), "tex");
    EXPECT_FALSE(loaded->m_IsStreamedSceneAssetBundle);
    // The derived tables are rebuilt by the read.
    ASSERT_NE(loaded->FindAssetInfo(13), nullptr);
    // Object 13 belongs to the hero.prefab entry, whose range starts at index 2. This bundle never
    // had RebuildLookups called by the test.
    EXPECT_EQ(loaded->FindAssetInfo(13)->preloadIndex, 2);
    DestroySingleObject(bundle);
    DestroySingleObject(loaded);
}

TEST(AssetBundleObject, NameLookupCases)
{
    AssetBundle* bundle = NewBundle();
    // The last argument of each Info serves as a label by which the cases below name the entry.
    bundle->m_Container.emplace("assets/models/hero.prefab", Info(0, 0, 1));
    bundle->m_Container.emplace("assets/hero.png", Info(0, 0, 2));
    bundle->m_Container.emplace("a/x.png", Info(0, 0, 3));
    bundle->m_Container.emplace("b/x.png", Info(0, 0, 4));
    bundle->m_Container.emplace("a/x.png", Info(0, 0, 5));
    bundle->RebuildLookups();
    struct Case
    {
        const char* query;
        std::vector<int> assets;
    };
    // Key order is a/x.png, assets/hero.png, assets/models/hero.prefab, b/x.png. "x.png" stops at
    // the first matching key and gives 3 and 5, while "x" gathers every matching key and so adds
    // 4.
    const Case cases[] = {
        {"assets/Models/Hero.prefab", {1}},  // full path after small letters
        {"hero.prefab", {1}},                // file name
        {"models/hero.prefab", {}},          // a "/" needs the full key
        {"HERO", {2, 1}},                    // file name without extension, in key order
        {"hero.PNG", {2}},                   // file-name walk
        {"Assets\\Hero.png", {2}},           // "\" becomes "/"
        {"x.png", {3, 5}},                   // the first key in order and every entry under it
        {"x", {3, 5, 4}},
        {"missing", {}},
        {"missing.png", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int> found;
        for (const auto& entry : Entries(bundle->LookupContainer(c.query)))
            found.push_back(entry.second);
        EXPECT_EQ(found, c.assets) << c.query;
    }
    DestroySingleObject(bundle);
}

TEST(AssetBundleObject, PreloadRangesAreClippedAndFirstEntryWins)
{
    AssetBundle* bundle = NewBundle();
    for (int id : {21, 22, 23})
        bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id));
    // The range would cover indexes 1 to 5, but the table ends at 2, so 22 and 23 remain.
    bundle->m_Container.emplace("a.png", Info(1, 5, 7));   // runs past the table
    bundle->m_Container.emplace("b.png", Info(0, 1, 7));   // same object, later key
    // Clipping the start must not move the end: -4 + 6 = 2, so indexes 0 and 1 remain, not six
    // entries counted from 0.
    bundle->m_Container.emplace("c.png", Info(-4, 6, 8));  // starts before the table
    bundle->RebuildLookups();
    struct Case
    {
        int32_t first, count;
        std::vector<int32_t> ids;
    };
    // A start at the table's end, a count of 0 and a negative count all give nothing. In the last
    // case the sum of both numbers does not fit an int32_t, so the end must not be computed in
    // that type.
    const Case cases[] = {{0, 3, {21, 22, 23}}, {1, 5, {22, 23}}, {-4, 6, {21, 22}}, {3, 1, {}}, {0, 0, {}}, {2, -1, {}},
                          {0x7FFFFFFF, 0x7FFFFFFF, {}}};
    for (const Case& c : cases)
    {
        // A new list for each case keeps the result of one call apart from the others.
        dynamic_array<int32_t> list(kMemTempAlloc);
        bundle->CollectPreloadRange(c.first, c.count, list);
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), c.ids) << c.first << " " << c.count;
    }
    dynamic_array<int32_t> list(kMemTempAlloc);
    // Object 7 has two entries; a.png gives 22 and 23, whereas b.png would have given 21.
    EXPECT_TRUE(bundle->CollectPreloadDataForInstanceID(7, list));
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{22, 23})) << "the first entry in key order";
    // An object without a container entry is reported by the return value.
    EXPECT_FALSE(bundle->CollectPreloadDataForInstanceID(9, list));
    list.clear();
    EXPECT_EQ(bundle->CollectMainAssetPreloadData(list), 0) << "no main asset";
    EXPECT_TRUE(list.empty());
    // Set without another RebuildLookups: the main asset's range is taken from the field itself.
    // Index 2 gives 23, and the call returns the asset's ID, 40, which no container entry holds.
    bundle->m_MainAsset = Info(2, 1, 40);
    EXPECT_EQ(bundle->CollectMainAssetPreloadData(list), 40);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{23}));
    DestroySingleObject(bundle);
}

TEST(AssetBundleObject, SceneNamesOnlyForSceneBundles)
{
    AssetBundle* bundle = NewBundle();
    bundle->m_Container.emplace("assets/scenes/level2.qorvascene", Info(0, 0, 1));
    bundle->m_Container.emplace("assets/level1.qorvascene", Info(0, 0, 2));
    bundle->m_Container.emplace("other/level1.qorvascene", Info(0, 0, 3));
    std::vector<QorvaStr> names;
    // The container already holds scene paths, but without the flag no names come out.
    bundle->GetSceneNames(names);
    EXPECT_TRUE(names.empty());
    bundle->m_IsStreamedSceneAssetBundle = true;
    bundle->GetSceneNames(names);
    // Names lose their folder and extension and follow the order of the full keys: assets/level1,
    // assets/scenes/level2, other/level1. Equal names are not merged.
    EXPECT_EQ(names, (std::vector<QorvaStr>{"level1", "level2", "level1"}));
    DestroySingleObject(bundle);
}

TEST(AssetBundleObject, CompatibilityCheckTexts)
{
    AssetBundle* bundle = NewBundle();
    // Starts with text in it to show that a passing check clears the error.
    QorvaStr error = "stale";
    EXPECT_TRUE(bundle->CheckRuntimeCompatibility("b.bundle", error));
    EXPECT_TRUE(error.empty());
    bundle->m_RuntimeCompatibility = 0;
    EXPECT_FALSE(bundle->CheckRuntimeCompatibility("b.bundle", error));
    EXPECT_EQ(error, "The AssetBundle 'b.bundle' could not be loaded because it is not compatible with this newer version of the Qorva "
                     "runtime. Rebuild the AssetBundle to fix this error.");

    // Any registered class stands for the one the player enters in the table.
    RegisterClassVersion(kClassIDGameObject, 1, 1);
    UsedClassIDSet used;
    EXPECT_TRUE(bundle->CheckClassVersions(used, "b.bundle", error)) << "the class is not used";
    // Only now does the registered version matter: the check looks at classes that are both
    // registered and in the used set.
    used.set(kClassIDGameObject);
    EXPECT_FALSE(bundle->CheckClassVersions(used, "b.bundle", error)) << "built without a version of the class";
    EXPECT_EQ(error, "The AssetBundle 'b.bundle' could not be loaded because it contains run-time classes of incompatible version. Rebuild "
                     "the AssetBundle to fix this error. Incompatible class: GameObject");
    // GameObject now has the required version 1. The 0 for class 48 does no harm, as that class is
    // not in the used set.
    bundle->m_ClassVersionMap = {{kClassIDGameObject, 1}, {48, 0}};
    EXPECT_TRUE(bundle->CheckClassVersions(used, "b.bundle", error));
    EXPECT_TRUE(error.empty());
    // Taken as unsigned, -1 would be a huge version and pass.
    bundle->m_ClassVersionMap = {{kClassIDGameObject, -1}};
    EXPECT_FALSE(bundle->CheckClassVersions(used, "b.bundle", error)) << "signed comparison";
    // The version table is shared by the whole process, so the entry must go before other tests
    // run.
    ClassVersionTableCleanup();
    DestroySingleObject(bundle);
}

TEST(AssetBundleObject, MountFolders)
{
    // The prefix decides and its case counts. CAB- and CustomAssetBundle- names become the folder
    // whole, BuildPlayer- names lose their extension first, and other names, the empty one
    // included, map to the archive root.
    const std::pair<const char*, const char*> cases[] = {
        {"CAB-0123abcd", "archive:/CAB-0123abcd/"},
        {"CustomAssetBundle-77", "archive:/CustomAssetBundle-77/"},
        {"BuildPlayer-Level1.sharedAssets", "archive:/BuildPlayer-Level1/"},
        {"BuildPlayer-Level1", "archive:/BuildPlayer-Level1/"},
        {"level0", "archive:/"},
        {"cab-lower", "archive:/"},
        {"", "archive:/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAssetBundleArchivePath(c.first), c.second) << c.first;
    // For a name without a known prefix the folder is empty, whereas the path above still gives
    // the root.
    EXPECT_EQ(GetAssetBundleMountFolder("level0"), "");
}
