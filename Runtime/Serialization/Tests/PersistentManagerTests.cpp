/*
 * Checks how stored objects get their instance ids, are read from files and become live objects,
 * from the id remapper up to scenes loaded on a worker thread. The fixture gives each test a new
 * persistent manager; a test writes small files, loads them and lists the ids to destroy before
 * the manager goes. A threaded load leaves its objects in the manager's table, where
 * IntegrateThreadedObjects picks them up, registers them and awakens them on the calling thread.
 * Results are read back from shared logs of awakenings and script bindings and from captured
 * messages. The tests outside the fixture drive the remapper, the awake queue and the reference
 * walkers directly.
 */
#include "ObjectTestSupport.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/RemapPPtrTransfer.h"
#include "Serialization/SerializedFileWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <set>
#include <thread>

namespace
{
// Two ways to get an id are checked side by side: a counter shared by all files that grows by two
// for each new key, and a scene block that computes ids from its base. Both draw on the same
// counter, so opening a block moves it past the block's last id.
TEST(Remapper, IdsCountUpByTwoAndSceneBlocksUseArithmetic)
{
    Remapper remapper;
    struct Case { int file; int64_t local; int id; };
    // The fourth case repeats the first key: it gets 2 again and uses up no id, so the next new
    // key gets 8. Negative local ids are ordinary keys.
    const Case cases[] = {{0, 1, 2}, {0, 7, 4}, {1, 1, 6}, {0, 1, 2}, {2, -5, 8}, {0, 100, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(c.id, remapper.IDForKey(GlobalObjectKey{c.file, c.local})) << c.file << ":" << c.local;
    // File index -1 names no file, so the key maps to the null id and the counter stays at 10 for
    // the block below.
    EXPECT_EQ(0, remapper.IDForKey(GlobalObjectKey{-1, 3}));

    // Last id 10, largest listed local id 5: base 12, local 3 gets 18, the next id is 24.
    ASSERT_TRUE(remapper.OpenSceneBlock(3, 5));
    EXPECT_EQ(18, remapper.IDForKey(GlobalObjectKey{3, 3}));
    // Local id 0 belongs to the block too and takes the base itself.
    EXPECT_EQ(12, remapper.IDForKey(GlobalObjectKey{3, 0}));
    GlobalObjectKey key;
    // The way back: 18 lies 6 above the base 12, and 6 / 2 gives local id 3.
    ASSERT_TRUE(remapper.KeyForID(18, key));
    EXPECT_EQ(3, key.serializedFileIndex);
    EXPECT_EQ(3, key.localIdentifierInFile);
    // Local ids outside the block go through the map.
    EXPECT_EQ(24, remapper.IDForKey(GlobalObjectKey{3, 6}));
    // Closing the block takes its keys away, so 18 no longer leads to one, but the counter does
    // not go back: after 24 comes 26, and no id of the closed block is given out again.
    remapper.CloseSceneBlock();
    EXPECT_FALSE(remapper.KeyForID(18, key));
    EXPECT_EQ(26, remapper.IDForKey(GlobalObjectKey{4, 1}));
}

TEST(Remapper, SceneBlocksThatWouldOverflowAreRefused)
{
    // The two INT64_MAX cases are there for a range check done too late: 2 * (INT64_MAX / 2) + 2
    // no longer fits 64 bits, so the limit has to be tested before the arithmetic.
    struct Case { int64_t highest; bool fits; };
    // With the last id at 0 the base is 2: the largest block ends at 2 + 2 * 1073741822 = INT_MAX - 1.
    const Case cases[] = {{1073741822, true}, {1073741823, false}, {INT64_MAX / 2, false}, {INT64_MAX, false}};
    for (const Case& c : cases)
    {
        // The base follows from the last id generated, so each case needs a remapper that has
        // given out none.
        Remapper remapper;
        // An accepted block moves the counter to its last id, here 2147483646. A refused one must
        // leave it at 0, or ids would be lost to a block that does not exist.
        EXPECT_EQ(c.fits, remapper.OpenSceneBlock(0, c.highest)) << c.highest;
        if (c.fits)
            EXPECT_EQ(INT_MAX - 1, remapper.GetLastGeneratedID());
        else
            EXPECT_EQ(0, remapper.GetLastGeneratedID());
    }
}

// A scene's instance ids are base + 2 * local id, so a file chooses them: local ids spaced by a
// power of two must still spread over the buckets of the threaded-objects table (an instance id's
// bucket is its hash masked to the table's power-of-two size), while ids handed out in a row keep
// taking neighbouring buckets.
TEST(InstanceIDBucketHash, SpacedSceneIDsSpreadAndIDsInARowStayNeighbours)
{
    const InstanceIDBucketHash hash;
    // 4,096 buckets: the mask keeps the low 12 bits of the hash.
    const size_t mask = 4095;
    // The ids are 2 + 2 * local * spacing, so even the smallest step between them is 8,192, a
    // multiple of the table size, and their low 12 bits are all alike. The largest id, 2 + 2 *
    // 1023 * 2^20 = 2145386498, still fits an int.
    for (int64_t spacing : {int64_t(1) << 12, int64_t(1) << 16, int64_t(1) << 20})
    {
        std::set<size_t> buckets;
        for (int64_t local = 0; local < 1024; ++local)
            buckets.insert(hash(static_cast<int>(2 + 2 * local * spacing)) & mask);
        // 1,024 ids into 4,096 buckets fill about 900 at random; masking the id itself fills one.
        EXPECT_GT(buckets.size(), 512u) << "spacing " << spacing;
    }
    // Ids in a row are two apart; their hashes must be one apart, or a run of ids would leave
    // every other bucket unused.
    for (int id = 128; id < 254; id += 2)
        EXPECT_EQ(hash(id) + 1, hash(id + 2)) << id;
}

namespace
{
// Integrates the threaded objects of `ids` on this thread as a load's integration does: takes
// them from the manager's table, registers their ids, then awakens them in class order.
void IntegrateThreadedObjects(const int* ids, int count)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    GetPersistentManager().MoveThreadedObjectsToQueue(ids, count, queue);
    // All ids are registered before the first object awakens, so that an awakening object can find
    // the others of its load through the instance-id map.
    queue.RegisterInstanceIDs();
    queue.AwakeFromLoad();
}
}  // namespace

// Gives each test a persistent manager of its own. Objects that a test loads must be listed in
// m_Created, since the manager does not own them once they are integrated and they would outlive
// the test.
class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePersistentManager();
        // The awake log is shared by the whole program; this drops what earlier tests left in it.
        TakeAwakeRecords();
    }
    void TearDown() override
    {
        // The objects go first, while the manager they were loaded through still exists.
        DestroyObjects(m_Created);
        // The flag is static, and a test may set it and leave the reset to this place, which also
        // runs after a failed ASSERT.
        SerializeTestObject::s_DereferenceWhileReading = false;
        DestroyPersistentManager();
    }
    PersistentManager& PM() { return GetPersistentManager(); }

    // Writes test objects (local id -> value, reference into the same file, external reference).
    void WriteObjects(const TemporaryFile& file, const std::vector<int64_t>& ids, int64_t sameFileRef = 0,
                      const char* externalPath = NULL, int64_t externalRef = 0)
    {
        // With the default options the file carries type trees; the layout test below switches
        // them off to get a file without.
        SerializedFileWriteOptions options;
        SerializedFileWriter writer(options);
        for (int64_t id : ids)
        {
            FileTestObject object;
            object.m_Name = "object " + std::to_string(id);
            // The value shows later which object was read: local id 5 stores 50.
            object.m_Value = static_cast<int32_t>(id * 10);
            object.m_Text = "text";
            // Only the path id is set, so the reference stays within its own file. The default 0
            // refers to nothing. One value serves all objects, so with ids {1, 2} and reference 2
            // the second object refers to itself.
            object.m_Ref.m_PathID = sameFileRef;
            if (externalPath != NULL)
            {
                FilePPtr<Object> ref;
                // File ids of references count the file's externals from 1, so 1 is the single
                // external added after the objects.
                ref.m_FileID = 1;
                ref.m_PathID = externalRef;
                object.m_Refs.push_back(ref);
            }
            writer.AddObject(id, kClassIDSerializeTestObject, object);
        }
        // Without this entry, file id 1 in the references above would have no path to lead to.
        if (externalPath != NULL)
        {
            FileIdentifier external;
            external.pathName = externalPath;
            writer.AddExternal(external);
        }
        // The ASSERT macros need a void function, and a failure here ends only this helper: the
        // calling test runs on.
        ASSERT_TRUE(writer.WriteFile(file.Path().c_str()));
    }
    // Any stored object; Load casts to the test object, so it is only for objects of that class.
    Object* LoadObject(const std::string& path, int64_t localID)
    {
        // An id is handed out for a path and local id whether or not the object is loaded, or even
        // stored in the file.
        const int id = PM().GetInstanceIDFromPathAndFileID(path.c_str(), localID);
        // Listed before the load, so that it is cleaned up however the load ends; DestroyObjects
        // skips ids without an object.
        m_Created.push_back(id);
        return ReadObjectFromPersistentManager(id);
    }
    SerializeTestObject* Load(const std::string& path, int64_t localID)
    {
        return static_cast<SerializeTestObject*>(LoadObject(path, localID));
    }

    // Instance ids to destroy in TearDown. An id may be listed twice or belong to an object that
    // was never loaded.
    std::vector<int> m_Created;
    // Streamed and padded size of the object in the layout test, which writes them in one block
    // and needs them in another for the expected message.
    std::pair<size_t, size_t> m_PaddedSizes;
};

TEST_F(PersistentManagerTest, PathsDifferingInCaseShareOneStream)
{
    const int a = PM().PathToStreamIndex("Data/Level0", true);
    EXPECT_EQ(a, PM().PathToStreamIndex("data/LEVEL0", true));
    // The path comes back in the spelling that was seen first, although lookups ignore case.
    EXPECT_EQ("Data/Level0", PM().StreamIndexToPath(a));
    // With false, an unknown path gives -1 and is not entered, which is why the next new path gets
    // the index right after the first.
    EXPECT_EQ(-1, PM().PathToStreamIndex("never/seen", false));
    EXPECT_EQ(a + 1, PM().PathToStreamIndex("other", true));
}

TEST_F(PersistentManagerTest, StreamErrorMessages)
{
    TemporaryFile missing("missing");
    TemporaryFile garbage("garbage");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Garbage that exists and can be opened, unlike the missing file, which is never written.
    bytes.resize_initialized(64, 0);  // version 0: not a serialized file
    garbage.Write(bytes);
    TemporaryFile newer("newer");
    WriteObjects(newer, {1});
    {
        // The file is a valid one, and only the four bytes at offset 8 change, to 18 in big-endian
        // order, so the version alone can be the reason for the refusal. Mode r+b keeps the rest
        // of the contents, which w+b would cut off.
        FILE* file = std::fopen(newer.Path().c_str(), "r+b");
        const uint8_t version[4] = {0, 0, 0, 18};
        std::fseek(file, 8, SEEK_SET);
        std::fwrite(version, 1, 4, file);
        std::fclose(file);
    }
    EXPECT_EQ("", PM().GetStreamErrorMessage(missing.Path().c_str()));
    EXPECT_EQ("Unknown error occurred while loading '" + garbage.Path() + "'.",
              std::string(PM().GetStreamErrorMessage(garbage.Path().c_str()).c_str()));
    EXPECT_EQ("Failed to load '" + newer.Path() + "' because its serialized file version is higher than what this version of Qorva supports.",
              std::string(PM().GetStreamErrorMessage(newer.Path().c_str()).c_str()));
}

TEST_F(PersistentManagerTest, ObjectsLoadOnDemandWithReferencesAcrossFiles)
{
    TemporaryFile shared("shared");
    TemporaryFile main("main");
    WriteObjects(shared, {5});
    // Both objects refer to local id 2 of this file and, through the external, to local id 5 of
    // the shared one.
    WriteObjects(main, {1, 2}, 2, shared.Path().c_str(), 5);
    // The remapper starts at 2 and counts up, so neither 0 nor a negative id can name an object in
    // a file.
    EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(0));
    EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(-4));

    SerializeTestObject* first = Load(main.Path(), 1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(10, first->m_Value);
    EXPECT_STREQ("object 1", first->GetName());
    EXPECT_TRUE(first->IsPersistent());
    const int secondID = PM().GetInstanceIDFromPathAndFileID(main.Path().c_str(), 2);
    const int sharedID = PM().GetInstanceIDFromPathAndFileID(shared.Path().c_str(), 5);
    // The second object is not loaded in this test and is listed just in case. The shared one
    // loads through Dereference instead of the Load helper, so it has to be listed by hand.
    m_Created.push_back(secondID);
    m_Created.push_back(sharedID);
    EXPECT_EQ(secondID, first->m_Ref.GetInstanceID());
    ASSERT_EQ(1u, first->m_Refs.size());
    EXPECT_EQ(sharedID, first->m_Refs[0].GetInstanceID());
    // The referenced object of the other file loads when dereferenced.
    SerializeTestObject* external = static_cast<SerializeTestObject*>(first->m_Refs[0].Dereference());
    ASSERT_NE(nullptr, external);
    EXPECT_EQ(50, external->m_Value);
    const std::vector<AwakeRecord> records = TakeAwakeRecords();
    // Two records, for the first object and the external one. Reading the reference to local id 2
    // gave that object an id but did not load it.
    ASSERT_EQ(2u, records.size());
    // A load on demand awakens its object in the same mode as a threaded load, on the thread that
    // asked for it.
    EXPECT_EQ(kDidLoadThreaded, records[0].mode);
    EXPECT_EQ(std::this_thread::get_id(), records[0].thread);
    // The class and the availability of an object are known from its file, although this one has
    // not been loaded.
    EXPECT_EQ(kClassIDSerializeTestObject, PM().GetSerializedClassID(secondID));
    EXPECT_TRUE(PM().IsObjectAvailable(secondID));
    EXPECT_FALSE(PM().IsObjectAvailable(secondID + 1000));
}

TEST_F(PersistentManagerTest, DereferencingWhileReadingIsRefused)
{
    TemporaryFile main("recursive");
    WriteObjects(main, {1, 2}, 2);
    // Object 1 refers to object 2, which is not loaded yet, so the dereference inside Transfer
    // would have to start a read within a read.
    SerializeTestObject::s_DereferenceWhileReading = true;
    LogCapture log;
    SerializeTestObject* first = Load(main.Path(), 1);
    // Object 2 should not have been loaded; it is listed so that a failing test does not leave it
    // behind.
    m_Created.push_back(PM().GetInstanceIDFromPathAndFileID(main.Path().c_str(), 2));
    ASSERT_NE(nullptr, first);
    // Only the inner dereference is refused and gives null; the object being read still loads.
    EXPECT_EQ(nullptr, first->m_DereferencedWhileReading);
    EXPECT_GE(log.CountContaining("Recursive Serialization is not supported. You can't dereference a PPtr while loading."), 1u);
}

TEST_F(PersistentManagerTest, DestroyedObjectsAreNotProducedAgainAndKeepTheirStreamOpen)
{
    TemporaryFile kept("kept");
    TemporaryFile explicitly("explicit");
    TemporaryFile unused("unused");
    WriteObjects(kept, {1, 2, 3});
    WriteObjects(explicitly, {1});
    WriteObjects(unused, {1});
    SerializeTestObject* object = Load(kept.Path(), 2);
    ASSERT_NE(nullptr, object);
    const int id = object->GetInstanceID();
    // Cuts the tie between the object and its file: the object lives on, but local id 2 counts as
    // destroyed in the file from here on, for listings, lookups and later loads.
    PM().MakeObjectUnpersistent(id, 1);
    EXPECT_FALSE(object->IsPersistent());
    dynamic_array<int64_t> listed(kMemTempAlloc);
    PM().ListObjectLocalIDs(kept.Path().c_str(), listed);
    EXPECT_EQ((std::vector<int64_t>{1, 3}), std::vector<int64_t>(listed.begin(), listed.end()));
    const int index = PM().PathToStreamIndex(kept.Path().c_str(), false);
    // FindStreamForObject is called with the manager's lock held, and so is SerializedFileForPath
    // in the tests below.
    PM().Lock();
    EXPECT_EQ(nullptr, PM().FindStreamForObject(index, 2));
    PM().Unlock();

    // This file is opened by an explicit LoadStream. That alone must keep it open below, although
    // no object of it is ever loaded.
    EXPECT_TRUE(PM().LoadStream(explicitly.Path().c_str(), explicitly.Path().c_str(), kTransferPlayerData, 0, -1));
    EXPECT_TRUE(PM().IsStreamLoaded(explicitly.Path().c_str()));
    {
        LogCapture log;
        EXPECT_FALSE(PM().LoadStream(explicitly.Path().c_str(), explicitly.Path().c_str(), kTransferPlayerData, 0, -1));
        // The message is compared letter for letter as the manager logs it.
        EXPECT_EQ(1u, log.CountContaining("Tryng to load a stream which is already loaded."));
    }
    // Asking for a class id opens the file as a side effect, without loading anything from it.
    PM().GetClassIDFromPathAndFileID(unused.Path().c_str(), 1);
    EXPECT_TRUE(PM().IsStreamOpen(unused.Path().c_str()));
    // Closing the first file would forget that its object 2 was destroyed, and closing the second
    // would undo an explicit LoadStream. The third was opened only for a question and can be
    // opened again at any time.
    PM().UnloadUnusedStreams();
    EXPECT_TRUE(PM().IsStreamOpen(kept.Path().c_str()));
    EXPECT_TRUE(PM().IsStreamOpen(explicitly.Path().c_str()));
    EXPECT_FALSE(PM().IsStreamOpen(unused.Path().c_str()));

    // A bulk load of the file does not bring the destroyed object back.
    BulkLoadProgress progress;
    // A value that no progress report can have, so an untouched variable is noticed.
    float reported = -1;
    progress.progress = &reported;
    // The share of this load in a larger operation: when it is finished it has reported 0.9 and
    // not 1.
    progress.weight = 0.9f;
    // With no list of local ids (NULL and -1) the whole file is loaded, which here leaves objects
    // 1 and 3.
    ASSERT_EQ(0, PM().LoadFileCompletelyThreaded(kept.Path().c_str(), NULL, NULL, -1, false, progress));
    EXPECT_FLOAT_EQ(0.9f, reported);
    EXPECT_EQ(nullptr, PM().FindThreadedObject(id));
    // Objects 1 and 3 are still in the threaded table; they must be integrated before TearDown can
    // find them by id and destroy them.
    PM().AwakeAllThreadedObjects();
    m_Created.push_back(PM().GetInstanceIDFromPathAndFileID(kept.Path().c_str(), 1));
    m_Created.push_back(PM().GetInstanceIDFromPathAndFileID(kept.Path().c_str(), 3));
}

TEST_F(PersistentManagerTest, ReopenedFilesGiveTheSameIdsAndRedirectsKeepTheFirstTarget)
{
    TemporaryFile a("a");
    TemporaryFile b("b");
    WriteObjects(a, {1});
    WriteObjects(b, {1, 7});
    const int before = PM().GetInstanceIDFromPathAndFileID(a.Path().c_str(), 1);
    EXPECT_EQ(kClassIDSerializeTestObject, PM().GetClassIDFromPathAndFileID(a.Path().c_str(), 1));
    // Closing a stream must not drop the ids given to its objects: references held elsewhere store
    // only the id. The class query below opens the file again, and local id 1 has the same id as
    // before.
    PM().UnloadStream(a.Path().c_str(), true);
    EXPECT_FALSE(PM().IsStreamOpen(a.Path().c_str()));
    EXPECT_EQ(kClassIDSerializeTestObject, PM().GetClassIDFromPathAndFileID(a.Path().c_str(), 1));
    EXPECT_EQ(before, PM().GetInstanceIDFromPathAndFileID(a.Path().c_str(), 1));

    PM().SetPathRedirect("library/virtual", a.Path().c_str());
    PM().SetPathRedirect("LIBRARY/virtual", b.Path().c_str());  // kept: the first target stays
    // File a holds only local id 1 while b also holds 7, so -1 for local id 7 shows that the
    // redirect still leads to a.
    EXPECT_EQ(-1, PM().GetClassIDFromPathAndFileID("library/virtual", 7));
    EXPECT_EQ(kClassIDSerializeTestObject, PM().GetClassIDFromPathAndFileID("library/virtual", 1));
    // The stream opened through the redirect still reads file a, so it is closed before the path
    // is given another target.
    PM().UnloadStream("library/virtual", true);
    PM().SetPathRedirect("library/virtual", "");
    PM().SetPathRedirect("library/virtual", b.Path().c_str());
    EXPECT_EQ(kClassIDSerializeTestObject, PM().GetClassIDFromPathAndFileID("library/virtual", 7));
}

// A scene: a game object with its transform and two components, and a test object, loaded on a worker thread and
// integrated on this one.
TEST_F(PersistentManagerTest, SceneLoadsOnAWorkerAndIntegratesOnTheMainThreadInClassOrder)
{
    TemporaryFile scene("scene");
    {
        SerializedFileWriteOptions options;
        SerializedFileWriter writer(options);
        FileGameObject go;
        go.m_Name = "Player";
        FilePPtr<Qorva::Component> transformRef;
        transformRef.m_PathID = 5;
        // The list order counts: the transform comes first and then components 4 and 6, so index 2
        // of the loaded object must be component 6.
        go.m_Component.push_back(std::make_pair(static_cast<int32_t>(kClassIDTransform), transformRef));
        for (int64_t component : {4, 6})
        {
            FilePPtr<Qorva::Component> ref;
            ref.m_PathID = component;
            go.m_Component.push_back(std::make_pair(kClassIDSerializeTestComponent, ref));
        }
        writer.AddObject(2, kClassIDGameObject, go);
        FileTransform transform;
        // Game object and components name each other in the file, so neither side can wait for the
        // other to be complete; the references are joined at integration.
        transform.m_GameObject.m_PathID = 2;
        writer.AddObject(5, kClassIDTransform, transform);
        for (int64_t component : {4, 6})
        {
            FileTestComponent data;
            data.m_GameObject.m_PathID = 2;
            data.m_Payload = static_cast<int32_t>(component * 100);
            writer.AddObject(component, kClassIDSerializeTestComponent, data);
        }
        FileTestObject asset;
        asset.m_Value = 33;
        writer.AddObject(3, kClassIDSerializeTestObject, asset);
        ASSERT_TRUE(writer.WriteFile(scene.Path().c_str()));
    }
    // Some ids are in use before the scene loads.
    TemporaryFile other("other");
    // Uses up some ids first, so that the scene's base is not simply the first id and an offset
    // forgotten in the arithmetic would show.
    WriteObjects(other, {1, 2, 3});
    for (int64_t local : {1, 2, 3})
        PM().GetInstanceIDFromPathAndFileID(other.Path().c_str(), local);
    const int lastBefore = PM().GetRemapper().GetLastGeneratedID();

    const int64_t locals[5] = {2, 3, 4, 5, 6};
    int ids[5] = {0, 0, 0, 0, 0};
    int result = -1;
    std::thread::id workerID;
    std::thread worker([&] {
        workerID = std::this_thread::get_id();
        BulkLoadProgress progress;
        // The true loads the file as a scene: the ids come from a scene block instead of the map,
        // and the objects are not persistent afterwards.
        result = PM().LoadFileCompletelyThreaded(scene.Path().c_str(), locals, ids, 5, true, progress);
    });
    // The worker writes result, ids and workerID without a lock, so they may be read only after
    // the join.
    worker.join();
    ASSERT_EQ(0, result);
    for (int k = 0; k < 5; ++k)
    {
        // With a last id of 6 before the load the base is 8, and local ids 2 to 6 get 12, 14, 16,
        // 18 and 20.
        EXPECT_EQ(lastBefore + 2 + 2 * locals[k], ids[k]);
        EXPECT_EQ(nullptr, Object::IDToPointer(ids[k]));  // not visible before integration
        m_Created.push_back(ids[k]);
    }
    // The block reserves ids up to the highest local id in the file, which is 6, and the counter
    // stands at its end.
    EXPECT_EQ(lastBefore + 2 + 2 * 6, PM().GetRemapper().GetLastGeneratedID());
    // Reading on the worker must awaken nothing.
    EXPECT_TRUE(TakeAwakeRecords().empty());

    IntegrateThreadedObjects(ids, 5);
    const std::vector<AwakeRecord> records = TakeAwakeRecords();
    // Buckets: the test object (7) before the components (11), components by instance id.
    ASSERT_EQ(3u, records.size());
    // Five objects but three records: the game object and the transform are not test classes and
    // do not write to the log. ids[1] is local id 3, the test object; ids[2] and ids[4] are the
    // components 4 and 6.
    EXPECT_EQ(ids[1], records[0].instanceID);
    EXPECT_EQ(ids[2], records[1].instanceID);
    EXPECT_EQ(ids[4], records[2].instanceID);
    for (const AwakeRecord& record : records)
    {
        EXPECT_EQ(std::this_thread::get_id(), record.thread);
        EXPECT_EQ(kDidLoadThreaded, record.mode);
    }
    GameObject* go = static_cast<GameObject*>(Object::IDToPointer(ids[0]));
    ASSERT_NE(nullptr, go);
    EXPECT_STREQ("Player", go->GetName());
    // Scene objects belong to the running scene and not to the file they came from, unlike the
    // object loaded on demand in the earlier test.
    EXPECT_FALSE(go->IsPersistent());
    ASSERT_EQ(3, go->GetComponentCount());
    EXPECT_EQ(ids[3], go->QueryComponentTransform()->GetInstanceID());
    SerializeTestComponent* component = static_cast<SerializeTestComponent*>(go->GetComponentPtrAtIndex(2));
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(ids[4], component->GetInstanceID());
    EXPECT_EQ(600, component->m_Payload);
    // The component's reference and the game object's list lead to the same pair of objects.
    EXPECT_EQ(go, component->GetGameObjectPtr());
}

TEST_F(PersistentManagerTest, LayoutChangesReadThroughTheStoredTreeAndSizeMismatchesAreReported)
{
    TemporaryFile old("old");
    {
        SerializedFileWriteOptions options;
        SerializedFileWriter writer(options);
        for (int64_t id : {1, 2})
        {
            OldFileTestObject object;
            object.m_Name = "old";
            // Negative on purpose: the conversion from 16 to 32 bits has to carry the sign, so -7
            // must not come back as 65529.
            object.m_Value = static_cast<int16_t>(-7 * id);
            writer.AddObject(id, kClassIDSerializeTestObject, object);
        }
        ASSERT_TRUE(writer.WriteFile(old.Path().c_str()));
    }
    TemporaryFile padded("padded");
    {
        SerializedFileWriteOptions options;
        // Without a stored type tree there is no layout to compare with, and the object is read as
        // the current class. A difference can then show only in the number of bytes read.
        options.typeTrees = false;
        SerializedFileWriter writer(options);
        FileTestObject object;
        object.m_Value = 5;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        SerializedFileWriter::StreamValue<false>(object, bytes);
        const size_t streamed = bytes.size();
        // Four bytes more than the class reads, which the size check has to notice.
        bytes.resize_initialized(streamed + 4, 0);
        writer.AddObjectData(1, kClassIDSerializeTestObject, NULL, bytes.data(), bytes.size());
        ASSERT_TRUE(writer.WriteFile(padded.Path().c_str()));
        m_PaddedSizes = std::make_pair(streamed, bytes.size());
    }
    {
        SerializeTestObject* object = Load(old.Path(), 1);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(-7, object->m_Value);         // SInt16 converted to int
        EXPECT_EQ("reset", object->m_Text);     // a new field keeps what Reset gave it
        EXPECT_STREQ("old", object->GetName());
        PM().Lock();
        SerializedFile* file = PM().SerializedFileForPath(old.Path().c_str());
        ASSERT_NE(nullptr, file);
        // equalState keeps the result of comparing the stored layout with the current one: 1 here,
        // where they differ, and 0 in EqualLayoutsAreComparedOnceAndReadStreamed.
        EXPECT_EQ(1, file->GetTypes().begin()->second.equalState);
        PM().Unlock();
    }
    {
        LogCapture log;
        SerializeTestObject* object = Load(padded.Path(), 1);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(5, object->m_Value);
        // A wrong size is reported and does not stop the load: the object above is there with its
        // value. The message names the bytes read first and the stored size second.
        const std::string expected = "Mismatched serialization in the builtin class 'SerializeTestObject'. (Read " +
                                     std::to_string(m_PaddedSizes.first) + " bytes but expected " +
                                     std::to_string(m_PaddedSizes.second) + " bytes)";
        EXPECT_EQ(1u, log.CountContaining(expected));
    }
}

namespace
{
// What the scripting code was told about each behaviour produced from a file.
struct ScriptBinding
{
    int behaviourID;
    int scriptID;
    Object* script;
    int32_t valueWhenBound;  // the behaviour's field at that moment (0: not read yet)
    std::thread::id thread;
};
// RecordScriptBinding runs on the loading thread, hence the mutex. The test itself reads and
// clears the list without it, which is allowed only before the worker starts and after it is
// joined.
std::mutex gScriptBindingsMutex;
std::vector<ScriptBinding> gScriptBindings;

// Has the signature that SetScriptForLoadingFunction expects. The cast relies on
// SerializeTestBehaviour being the class registered under kClassIDMonoBehaviour, since the
// function is called for behaviours.
void RecordScriptBinding(Object& behaviour, int scriptID, Object* script)
{
    std::lock_guard<std::mutex> lock(gScriptBindingsMutex);
    gScriptBindings.push_back(ScriptBinding{behaviour.GetInstanceID(), scriptID, script,
                                            static_cast<SerializeTestBehaviour&>(behaviour).m_Value, std::this_thread::get_id()});
}
}  // namespace

// Behaviours of a scene read on a loading thread are bound to their scripts when they are
// produced, before their fields are read: a script already integrated (found in the instance-id
// map under the object-creation lock while this thread keeps registering objects), a script
// produced by the same load (still among the threaded objects), an object of another class and
// a reference to nothing (both give no script).
TEST_F(PersistentManagerTest, BehavioursAreBoundToTheirScriptsWhenProducedOnTheLoadingThread)
{
    TemporaryFile assets("assets");
    {
        SerializedFileWriter writer{SerializedFileWriteOptions()};
        FileTestScript script;
        script.m_Name = "Mover";
        writer.AddObject(1, kClassIDMonoScript, script);
        FileTestObject notAScript;
        writer.AddObject(2, kClassIDSerializeTestObject, notAScript);
        ASSERT_TRUE(writer.WriteFile(assets.Path().c_str()));
    }
    TemporaryFile scene("scene");
    {
        SerializedFileWriter writer{SerializedFileWriteOptions()};
        FileIdentifier external;
        external.pathName = assets.Path().c_str();
        writer.AddExternal(external);
        // Script types: 0 the integrated script, 1 the scene's own script, 2 the test object,
        // 3 a local id the assets file does not hold.
        const LocalSerializedObjectIdentifier types[] = {{1, 1}, {0, 9}, {1, 2}, {1, 7}};
        // A behaviour names its script by the index of this list, so the order of the entries
        // matters.
        for (const LocalSerializedObjectIdentifier& type : types)
            writer.AddScriptType(type);
        for (int16_t k = 0; k < 4; ++k)
        {
            FileTestBehaviour behaviour;
            behaviour.m_Value = 100 + k;
            // Behaviour k has local id 2 + k and script type k, so the four behaviours go through
            // the four kinds of reference in turn.
            writer.AddObject(2 + k, kClassIDMonoBehaviour, behaviour, k);
        }
        FileTestScript own;
        own.m_Name = "Own";
        writer.AddObject(9, kClassIDMonoScript, own);
        ASSERT_TRUE(writer.WriteFile(scene.Path().c_str()));
    }
    // A load on demand on this thread also integrates the script, so the worker has to find it in
    // the instance-id map and not among the threaded objects.
    Object* integrated = LoadObject(assets.Path(), 1);
    ASSERT_NE(nullptr, integrated);
    Object* notAScript = LoadObject(assets.Path(), 2);
    ASSERT_NE(nullptr, notAScript);
    const int notAScriptID = notAScript->GetInstanceID();
    // The assets file has no object 7, but the key still gets an id, and that id must be reported
    // together with a null script.
    const int missingID = PM().GetInstanceIDFromPathAndFileID(assets.Path().c_str(), 7);
    gScriptBindings.clear();
    // Set before the worker starts, because the function is shared by all threads.
    PersistentManager::SetScriptForLoadingFunction(RecordScriptBinding);

    // The scripts come first so that the scene's own script is produced before the behaviours.
    const int64_t locals[5] = {9, 2, 3, 4, 5};
    int ids[5] = {0, 0, 0, 0, 0};
    int result = -1;
    std::thread::id workerID;
    std::thread worker([&] {
        workerID = std::this_thread::get_id();
        BulkLoadProgress progress;
        result = PM().LoadFileCompletelyThreaded(scene.Path().c_str(), locals, ids, 5, true, progress);
    });
    // Objects entered into and removed from the instance-id map while the worker looks up.
    std::vector<Object*> madeMeanwhile;
    // These objects serve only to change the instance-id map on this thread while the worker looks
    // scripts up in it.
    for (int k = 0; k < 64; ++k)
        madeMeanwhile.push_back(NewObject<SerializeTestObject>());
    for (Object* object : madeMeanwhile)
        DestroySingleObject(object);
    worker.join();
    // Reset only after the join, since the worker may call the function until then.
    PersistentManager::SetScriptForLoadingFunction(NULL);
    ASSERT_EQ(0, result);
    // The scene's own script is taken from the threaded table before integration, because this is
    // the pointer the worker must have been given.
    Object* own = PM().FindThreadedObject(ids[0]);
    ASSERT_NE(nullptr, own);

    struct Expected { int behaviourID; int scriptID; Object* script; };
    // The rows follow the load order after the script. The script id is passed on even when no
    // script is found, so the last two rows have an id and a null pointer.
    const Expected expected[] = {{ids[1], integrated->GetInstanceID(), integrated},
                                 {ids[2], ids[0], own},
                                 {ids[3], notAScriptID, nullptr},
                                 {ids[4], missingID, nullptr}};
    ASSERT_EQ(4u, gScriptBindings.size());
    for (size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k].behaviourID, gScriptBindings[k].behaviourID);
        EXPECT_EQ(expected[k].scriptID, gScriptBindings[k].scriptID);
        EXPECT_EQ(expected[k].script, gScriptBindings[k].script);
        // The stored values are 100 to 103, so 0 proves that the binding came before the fields
        // were read.
        EXPECT_EQ(0, gScriptBindings[k].valueWhenBound);
        EXPECT_EQ(workerID, gScriptBindings[k].thread);
    }

    IntegrateThreadedObjects(ids, 5);
    for (int k = 0; k < 5; ++k)
        m_Created.push_back(ids[k]);
    for (int k = 1; k < 5; ++k)
    {
        Object* object = Object::IDToPointer(ids[k]);
        // The class is checked before the cast below, which checks nothing itself.
        ASSERT_TRUE(object != nullptr && object->GetClassID() == kClassIDMonoBehaviour) << k;
        auto* behaviour = static_cast<SerializeTestBehaviour*>(object);
        // ids[1] is the first behaviour, with the stored value 100 = 99 + 1.
        EXPECT_EQ(99 + k, behaviour->m_Value);
    }
}

namespace
{
// A binding that loads an object, as a script constructor run while the instance is built may try.
int gObjectToLoadWhileBinding = 0;
// One entry for each behaviour bound, null where the load was refused.
std::vector<Object*> gLoadedWhileBinding;

void LoadWhileBinding(Object&, int, Object*)
{
    gLoadedWhileBinding.push_back(ReadObjectFromPersistentManager(gObjectToLoadWhileBinding));
}
}  // namespace

// Binding a behaviour to its script is part of reading it: whatever it runs may not load objects
// either, on every path that produces behaviours (on demand on the main thread, a list of objects
// and a whole file on a loading thread). The load is refused, nothing is read or integrated then,
// and the object loads later as usual.
TEST_F(PersistentManagerTest, LoadsWhileABehaviourIsBoundToItsScriptAreRefused)
{
    enum Path { kOnDemand, kObjectListOnAWorker, kWholeFileOnAWorker };
    for (Path path : {kOnDemand, kObjectListOnAWorker, kWholeFileOnAWorker})
    {
        SCOPED_TRACE(static_cast<int>(path));
        TemporaryFile assets("bind_assets");
        {
            SerializedFileWriter writer{SerializedFileWriteOptions()};
            FileTestScript script;
            script.m_Name = "Loader";
            writer.AddObject(1, kClassIDMonoScript, script);
            FileTestObject other;
            other.m_Value = 77;
            writer.AddObject(2, kClassIDSerializeTestObject, other);
            // File id 0 is the file itself, so script type 0 is the script with local id 1 written
            // above.
            writer.AddScriptType(LocalSerializedObjectIdentifier{0, 1});
            FileTestBehaviour behaviour;
            behaviour.m_Value = 5;
            writer.AddObject(3, kClassIDMonoBehaviour, behaviour, 0);
            ASSERT_TRUE(writer.WriteFile(assets.Path().c_str()));
        }
        Object* script = LoadObject(assets.Path(), 1);
        ASSERT_NE(nullptr, script);
        // Asking for the ids loads nothing: the other object must first be requested from inside
        // the binding.
        const int otherID = PM().GetInstanceIDFromPathAndFileID(assets.Path().c_str(), 2);
        const int behaviourID = PM().GetInstanceIDFromPathAndFileID(assets.Path().c_str(), 3);
        m_Created.push_back(otherID);
        m_Created.push_back(behaviourID);
        TakeAwakeRecords();
        gObjectToLoadWhileBinding = otherID;
        gLoadedWhileBinding.clear();
        // From here each behaviour that is produced tries to load the other object.
        PersistentManager::SetScriptForLoadingFunction(LoadWhileBinding);
        LogCapture log;
        if (path == kOnDemand)
            EXPECT_NE(nullptr, ReadObjectFromPersistentManager(behaviourID));
        else
        {
            std::thread worker([&] {
                BulkLoadProgress progress;
                if (path == kObjectListOnAWorker)
                    PM().LoadObjectsWithProgress(&behaviourID, 1, progress);
                else
                {
                    // A list with one local id: the load must not read object 2 on its own
                    // account, or the checks below would prove nothing.
                    const int64_t local = 3;
                    int id = 0;
                    EXPECT_EQ(0, PM().LoadFileCompletelyThreaded(assets.Path().c_str(), &local, &id, 1, false, progress));
                }
            });
            worker.join();
            std::vector<int> threaded;
            PM().ListThreadedInstanceIDs(threaded);
            // Only the behaviour waits for integration. Had the refused load read its object
            // anyway, that object would be in the table as well.
            EXPECT_EQ(std::vector<int>{behaviourID}, threaded);
            IntegrateThreadedObjects(&behaviourID, 1);
        }
        PersistentManager::SetScriptForLoadingFunction(NULL);
        ASSERT_EQ(1u, gLoadedWhileBinding.size());
        EXPECT_EQ(nullptr, gLoadedWhileBinding[0]);
        EXPECT_EQ(1u, log.CountContaining("Recursive Serialization is not supported."));
        // SerializeTestBehaviour does not write to the awake log, so a record could come only from
        // the object that should have been refused.
        EXPECT_TRUE(TakeAwakeRecords().empty()) << "nothing was integrated while the behaviour was bound";
        EXPECT_EQ(nullptr, Object::IDToPointer(otherID));
        ASSERT_NE(nullptr, Object::IDToPointer(behaviourID));
        EXPECT_EQ(5, static_cast<SerializeTestBehaviour*>(Object::IDToPointer(behaviourID))->m_Value);
        // The same object loads once no binding is running, so the refusal has left no lasting
        // mark on it.
        SerializeTestObject* other = Load(assets.Path(), 2);
        ASSERT_NE(nullptr, other);
        EXPECT_EQ(77, other->m_Value);
    }
}

// Objects are integrated (registered and awakened) on the main thread only. A loading thread that
// dereferences an object it has already read (here a reference resolved while another object's
// fields are read) gets that object as it is, still among the threaded objects; the main thread
// integrates it with the rest. The paths: a list of objects and a whole file on a worker, and
// loads on demand started on a worker outside any read.
TEST_F(PersistentManagerTest, ObjectsDereferencedOnALoadingThreadAreIntegratedOnlyOnTheMainThread)
{
    enum Path { kObjectListOnAWorker, kWholeFileOnAWorker, kOnDemandOnAWorker };
    for (Path path : {kObjectListOnAWorker, kWholeFileOnAWorker, kOnDemandOnAWorker})
    {
        SCOPED_TRACE(static_cast<int>(path));
        // Object 1 names nothing; 2 and 3 name 1, which is read before them.
        TemporaryFile file("deref_on_worker");
        {
            SerializedFileWriter writer{SerializedFileWriteOptions()};
            for (int64_t local : {1, 2, 3})
            {
                FileTestObject object;
                object.m_Value = static_cast<int32_t>(local * 10);
                // Object 1 comes first in every path, so that it is already read when 2 and 3
                // dereference it.
                object.m_Ref.m_PathID = local == 1 ? 0 : 1;
                writer.AddObject(local, kClassIDSerializeTestObject, object);
            }
            ASSERT_TRUE(writer.WriteFile(file.Path().c_str()));
        }
        int ids[3];
        for (int k = 0; k < 3; ++k)
        {
            ids[k] = PM().GetInstanceIDFromPathAndFileID(file.Path().c_str(), k + 1);
            m_Created.push_back(ids[k]);
        }
        // Makes Transfer dereference m_Ref on the worker in the middle of reading objects 2 and 3.
        SerializeTestObject::s_DereferenceWhileReading = true;
        TakeAwakeRecords();
        LogCapture log;
        Object* loadedOnDemand[3] = {NULL, NULL, NULL};
        std::thread worker([&] {
            BulkLoadProgress progress;
            if (path == kObjectListOnAWorker)
                PM().LoadObjectsWithProgress(ids, 3, progress);
            else if (path == kWholeFileOnAWorker)
                EXPECT_EQ(0, PM().LoadFileCompletelyThreaded(file.Path().c_str(), NULL, NULL, -1, false, progress));
            else
                for (int k = 0; k < 3; ++k)
                    loadedOnDemand[k] = ReadObjectFromPersistentManager(ids[k]);
        });
        worker.join();
        // Cleared after the join, because the worker reads the flag without a lock.
        SerializeTestObject::s_DereferenceWhileReading = false;

        EXPECT_TRUE(TakeAwakeRecords().empty()) << "nothing is awakened on the loading thread";
        Object* first = PM().FindLoadedThreadedObject(ids[0]);
        ASSERT_NE(nullptr, first) << "the dereferenced object is still among the threaded objects";
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(nullptr, Object::IDToPointer(ids[k])) << k << " is not registered before integration";
            Object* object = PM().FindLoadedThreadedObject(ids[k]);
            ASSERT_NE(nullptr, object) << k;
            if (path == kOnDemandOnAWorker)
            {
                // The caller on the worker gets the very object that waits in the table, not a
                // copy of it.
                EXPECT_EQ(object, loadedOnDemand[k]) << k;
            }
            // The reference resolved to the object read before, not integrated.
            EXPECT_EQ(k == 0 ? nullptr : first, static_cast<SerializeTestObject*>(object)->m_DereferencedWhileReading) << k;
        }
        EXPECT_EQ(0u, log.CountContaining("Recursive Serialization")) << "a loaded object is no recursive load";

        IntegrateThreadedObjects(ids, 3);
        const std::vector<AwakeRecord> records = TakeAwakeRecords();
        ASSERT_EQ(3u, records.size());
        // All three objects are of one class and share a bucket, so they awaken by instance id,
        // which is the order in which the ids were handed out above.
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(ids[k], records[k].instanceID);
            EXPECT_EQ(kDidLoadThreaded, records[k].mode);
            EXPECT_EQ(std::this_thread::get_id(), records[k].thread);
            ASSERT_NE(nullptr, Object::IDToPointer(ids[k]));
            EXPECT_EQ(10 * (k + 1), static_cast<SerializeTestObject*>(Object::IDToPointer(ids[k]))->m_Value);
        }
        // Each round destroys its own objects; TearDown later finds nothing under these ids and
        // skips them.
        DestroyObjects(std::vector<int>(ids, ids + 3));
    }
}

// A loading thread that asks for an object the main thread has integrated gets that object, not
// a second copy read from the file (which the main thread's instance-id map would then name).
TEST_F(PersistentManagerTest, ALoadingThreadAskingForAnIntegratedObjectGetsItWithoutReadingItAgain)
{
    TemporaryFile file("integrated_on_main");
    WriteObjects(file, {1});
    SerializeTestObject* integrated = Load(file.Path(), 1);
    ASSERT_NE(nullptr, integrated);
    integrated->m_Value = 1234;  // not what the file holds
    // Drops the record of the load above, so that any record at the end would come from the
    // worker's request.
    TakeAwakeRecords();
    Object* found = NULL;
    std::thread worker([&] { found = ReadObjectFromPersistentManager(integrated->GetInstanceID()); });
    worker.join();
    EXPECT_EQ(integrated, found);
    EXPECT_EQ(integrated, Object::IDToPointer(integrated->GetInstanceID()));
    // A second read into the same object would have put the stored 10 back.
    EXPECT_EQ(1234, integrated->m_Value);
    // A copy made by the worker would be waiting here.
    EXPECT_EQ(nullptr, PM().FindThreadedObject(integrated->GetInstanceID()));
    EXPECT_TRUE(TakeAwakeRecords().empty());
}

TEST(SizeMismatchMessage, NamesTheScriptWhenItsReferenceResolves)
{
    // Any object will do, because the class id passed along chooses the kind of message, not the
    // class of the object.
    SerializeTestObject* behaviour = NewObject<SerializeTestObject>();
    const char* const kTail = " has a different serialization layout when loading. (Read 10 bytes but expected 14 bytes)\n"
                              "Did you #ifdef QORVA_EDITOR a section of your serialized properties in any of your scripts?";
    struct Case
    {
        SerializedFile::ScriptNameFunction names;
        std::string expected;
    };
    // A missing function and one that returns no name must give the same text, so the message
    // never shows an empty script name.
    const Case cases[] = {
        {NULL, std::string("A script behaviour (script unknown or not yet loaded)") + kTail},
        {[](Object&) { return QorvaStr(); }, std::string("A script behaviour (script unknown or not yet loaded)") + kTail},
        {[](Object&) { return QorvaStr("Game.Mover"); }, std::string("A script behaviour (probably Game.Mover?)") + kTail},
    };
    for (const Case& c : cases)
    {
        SerializedFile::SetScriptNameForSizeMismatchFunction(c.names);
        EXPECT_EQ(std::string(SerializedFile::SizeMismatchMessage(*behaviour, kClassIDMonoBehaviour, 10, 14).c_str()), c.expected);
        // Other classes never ask for a script.
        EXPECT_STREQ(SerializedFile::SizeMismatchMessage(*behaviour, kClassIDSerializeTestObject, 10, 14).c_str(),
                  "Mismatched serialization in the builtin class 'SerializeTestObject'. (Read 10 bytes but expected 14 bytes)");
    }
    // The function is shared by the whole program and would otherwise stay set for later tests.
    SerializedFile::SetScriptNameForSizeMismatchFunction(NULL);
    DestroySingleObject(behaviour);
}

TEST_F(PersistentManagerTest, EqualLayoutsAreComparedOnceAndReadStreamed)
{
    TemporaryFile same("same");
    WriteObjects(same, {1, 2, 3});
    // Two objects of one type: the first load compares the layouts, and the second uses the result
    // kept with the type.
    for (int64_t id : {1, 2})
    {
        SerializeTestObject* object = Load(same.Path(), id);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ("text", object->m_Text);
    }
    PM().Lock();
    SerializedFile* file = PM().SerializedFileForPath(same.Path().c_str());
    ASSERT_NE(nullptr, file);
    // 0 stands for equal layouts, and the comparison is found in the file's first and only type
    // entry.
    EXPECT_EQ(0, file->GetTypes().begin()->second.equalState);
    PM().Unlock();
}

// Lower buckets awaken first, so game objects (1) and transforms (2) are ready before components
// (11) and script behaviours (13). Changing a number here changes the order in which loaded
// objects see each other.
TEST(AwakeFromLoadQueue, BucketsByClass)
{
    struct Case { int classID; int bucket; };
    const Case cases[] = {{kClassIDTransform, 2},       {kClassIDMonoBehaviour, 13},         {kClassIDGameObject, 1},
                          {kClassIDTerrainData, 6},     {kClassIDAnimator, 12},              {kClassIDRigidbody, 9},
                          {kClassIDRigidbody2D, 9},     {kClassIDCanvas, 8},                 {kClassIDSerializeTestComponent, 11},
                          {kClassIDTagManager, 0},      {kClassIDMaterial, 5},               {kClassIDShader, 4},
                          {kClassIDTexture, 3},         {kClassIDTexture2D, 7},              {kClassIDSerializeTestObject, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bucket, AwakeFromLoadQueue::GetBucketForClass(c.classID)) << c.classID;
}

TEST(AwakeFromLoadQueue, DeletedObjectsAreSkipped)
{
    // This test has no fixture to empty the log for it.
    TakeAwakeRecords();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    SerializeTestObject* kept = NewObject<SerializeTestObject>();
    SerializeTestObject* deleted = NewObject<SerializeTestObject>();
    queue.Add(*kept);
    queue.Add(*deleted);
    // Destroyed between Add and AwakeFromLoad: the queue has to notice that the object is gone and
    // may not follow an old pointer to it.
    DestroySingleObject(deleted);
    queue.AwakeFromLoad();
    const std::vector<AwakeRecord> records = TakeAwakeRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(kept->GetInstanceID(), records[0].instanceID);
    DestroySingleObject(kept);
}

// Records each id with its flags and answers with the id plus 1000, so a rewritten reference can
// be told from one that was only visited: 8 becomes 1008.
class AddThousand : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int id, TransferMetaFlags flags) override
    {
        seen.push_back(std::make_pair(id, static_cast<uint32_t>(flags)));
        return id + 1000;
    }
    std::vector<std::pair<int, uint32_t> > seen;
};

TEST(RemapPPtrTransfer, VisitsOrRewritesReferencesWithTheirMetaFlags)
{
    for (bool writeBack : {false, true})
    {
        SerializeTestObject* object = NewObject<SerializeTestObject>();
        // The ids name no objects, and they need not: the transfer hands over numbers and
        // dereferences nothing.
        object->m_Ref.SetInstanceID(8);
        object->m_Refs.push_back(PPtr<Object>::FromInstanceID(10));
        AddThousand functor;
        RemapPPtrTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        object->VirtualRedirectTransfer(transfer);
        // One call for m_Ref and one for the single element of m_Refs: the elements of a list are
        // visited one by one.
        ASSERT_EQ(2u, functor.seen.size());
        EXPECT_EQ(8, functor.seen[0].first);
        EXPECT_TRUE(functor.seen[0].second & kMetaFollowReference);
        // The functor is asked in both rounds, but its answer is stored only when writeBack is
        // set.
        EXPECT_EQ(writeBack ? 1008 : 8, object->m_Ref.GetInstanceID());
        EXPECT_EQ(writeBack ? 1010 : 10, object->m_Refs[0].GetInstanceID());
        DestroySingleObject(object);
    }
    RemapPPtrTransfer transfer(0, false);
    transfer.PushMetaFlag(kMetaHidden);
    transfer.PushMetaFlag(kMetaFollowReference);
    // A pushed flag is added to those already in force, so nested fields keep the flags of the
    // fields around them. Each pop returns to the state before its push.
    EXPECT_EQ(kMetaHidden | kMetaFollowReference, transfer.GetCurrentMetaFlags());
    transfer.PopMetaFlag();
    EXPECT_EQ(kMetaHidden, transfer.GetCurrentMetaFlags());
    transfer.PopMetaFlag();
    transfer.PopMetaFlag();  // the first entry stays
    EXPECT_EQ(kNoTransferFlags, transfer.GetCurrentMetaFlags());
}

TEST(CollectReferencedObjects, FollowsCyclesOnceAndLongChainsWithoutRecursion)
{
    SerializeTestObject* a = NewObject<SerializeTestObject>();
    SerializeTestObject* b = NewObject<SerializeTestObject>();
    // The two objects refer to each other, so a walk that did not remember what it has seen would
    // never end.
    a->m_Ref = b;
    b->m_Ref = a;
    b->m_Refs.push_back(PPtr<Object>::FromInstanceID(0));
    b->m_Refs.push_back(PPtr<Object>::FromInstanceID(123456788));  // names no object
    std::set<int> found;
    CollectReferencedObjects(a, found);
    // The starting object is part of the result, while the null reference and the id without an
    // object are left out.
    EXPECT_EQ((std::set<int>{a->GetInstanceID(), b->GetInstanceID()}), found);
    DestroySingleObject(a);
    DestroySingleObject(b);

    // Long enough that a walk calling itself once for each object would risk running out of stack.
    const int kChain = 20000;
    std::vector<SerializeTestObject*> chain;
    for (int i = 0; i < kChain; ++i)
        chain.push_back(NewObject<SerializeTestObject>());
    // Stops one short of the end, so the last object refers to nothing and the chain is no cycle.
    for (int i = 0; i + 1 < kChain; ++i)
        chain[i]->m_Ref = chain[i + 1];
    found.clear();
    CollectReferencedObjects(chain[0], found);
    EXPECT_EQ(static_cast<size_t>(kChain), found.size());
    for (SerializeTestObject* object : chain)
        DestroySingleObject(object);
}
}
