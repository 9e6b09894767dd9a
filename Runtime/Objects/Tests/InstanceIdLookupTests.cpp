// Slot search and erasure of the instance-id map, and the two PPtr dereference forms.

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/BaseClasses/ObjectServices.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Ids (even, negative) whose hashes start at the same bucket of a 32-bucket table.
std::vector<int> IdsSharingABucket(size_t count)
{
    std::vector<int> ids;
    const uint32_t bucket = InstanceIDHomeBucket(-2, 5);
    for (int id = -2; ids.size() < count; id -= 2)
        if (InstanceIDHomeBucket(id, 5) == bucket)
            ids.push_back(id);
    return ids;
}

Object* Fake(uintptr_t n)
{
    return reinterpret_cast<Object*>(n * 16);
}

TEST(DenseHashMapInt, ProbesOneTwoThreeStepsFromTheHashedSlot)
{
    InstanceIdToObjectPtrHashMap map;
    std::vector<int> ids = IdsSharingABucket(4);
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(map.Insert(ids[i], Fake(i + 1)));
    const size_t start = InstanceIDHomeBucket(ids[0], 5);
    // Steps of 1, 2, 3 from the start slot: start, +1, +3, +6.
    const size_t expected[] = {start, (start + 1) & 31, (start + 3) & 31, (start + 6) & 31};
    for (size_t i = 0; i < ids.size(); ++i)
    {
        DenseHashMapIntPosition p = DenseHashMapIntFindPosition(map, ids[i]);
        EXPECT_EQ(p.found, expected[i]) << "id " << ids[i];
        EXPECT_EQ(p.insert, InstanceIdToObjectPtrHashMap::kNotFound);
        EXPECT_EQ(map.slots()[p.found].value, Fake(i + 1));
    }
}

TEST(DenseHashMapInt, ErasedSlotKeepsItsValueAndIsOfferedForTheNextInsertion)
{
    InstanceIdToObjectPtrHashMap map;
    std::vector<int> ids = IdsSharingABucket(3);
    map.Insert(ids[0], Fake(1));
    map.Insert(ids[1], Fake(2));
    const size_t firstSlot = DenseHashMapIntFindPosition(map, ids[0]).found;

    EXPECT_EQ(DenseHashMapIntErase(map, ids[0]), 1);
    EXPECT_EQ(map.slots()[firstSlot].key, (int32_t)InstanceIdToObjectPtrHashMap::kDeletedKey);
    EXPECT_EQ(map.slots()[firstSlot].value, Fake(1)) << "erasing overwrites only the key";
    EXPECT_EQ(map.deleted_count(), 1u);

    struct Case { int id; bool found; size_t insert; };
    const Case cases[] = {
        {ids[0], false, firstSlot},  // the erased id is gone; its own slot is the insertion slot
        {ids[1], true, InstanceIdToObjectPtrHashMap::kNotFound},  // found past the erased slot
        {ids[2], false, firstSlot},  // a new id of the same chain reuses the erased slot
    };
    for (const Case& c : cases)
    {
        DenseHashMapIntPosition p = DenseHashMapIntFindPosition(map, c.id);
        EXPECT_EQ(p.found != InstanceIdToObjectPtrHashMap::kNotFound, c.found) << c.id;
        EXPECT_EQ(p.insert, c.insert) << c.id;
    }
    EXPECT_EQ(map.Find(ids[1]), Fake(2));
    ASSERT_TRUE(map.Insert(ids[2], Fake(3)));
    EXPECT_EQ(DenseHashMapIntFindPosition(map, ids[2]).found, firstSlot);
    EXPECT_EQ(map.deleted_count(), 0u);
    EXPECT_EQ(DenseHashMapIntErase(map, ids[0]), 0) << "erasing an absent id";
}

// ForEach looks only at the groups of eight slots that have held a key: it must still visit exactly
// the live slots, in table order, whatever their positions within the groups of eight (first, last,
// lone, next to an erased slot), in tables of several sizes, after the table grew or shrank (its
// group bits made anew) and after inserting again where keys were erased; the reference is a plain
// walk of slots().
TEST(DenseHashMapInt, ForEachVisitsExactlyTheLiveSlotsInTableOrder)
{
    struct Case { size_t buckets; int idCount; int stride; int eraseEvery; };
    const Case cases[] = {
        {32, 0, 2, 0},        // empty table
        {32, 1, 2, 0},        // one id
        {32, 15, 2, 0},       // a run of neighbouring ids up to the table's half load
        {64, 20, 2, 3},       // a run with every third id erased (erased keys are no empty key)
        {1024, 300, 2, 0},    // several runs
        {1024, 300, 34, 4},   // ids far apart, scattered over groups, some erased
        {131072, 500, 2, 7},  // the player's starting size, a scene's worth of ids
        {32, 5000, 2, 0},     // grown eight times from the smallest table
        {32, 5000, 6, 2},     // grown, ids apart, half of them erased
    };
    for (const Case& c : cases)
    {
        InstanceIdToObjectPtrHashMap map(c.buckets);
        std::vector<int> ids;
        for (int i = 0; i < c.idCount; ++i)
        {
            const int id = (i % 2 == 0 ? 1 : -1) * (2 + i * c.stride);
            ids.push_back(id);
            ASSERT_TRUE(map.Insert(id, Fake(uintptr_t(i + 1))));
        }
        for (size_t i = 0; c.eraseEvery != 0 && i < ids.size(); i += size_t(c.eraseEvery))
            EXPECT_EQ(map.Erase(ids[i]), 1);
        std::vector<std::pair<int, Object*>> reference, visited;
        for (size_t i = 0; i < map.bucket_count(); ++i)
            if (map.IsLiveSlot(i))
                reference.emplace_back(map.slots()[i].key, map.slots()[i].value);
        map.ForEach([&](int key, Object* value) { visited.emplace_back(key, value); });
        EXPECT_EQ(visited, reference) << c.buckets << " buckets, " << c.idCount << " ids";
        EXPECT_EQ(visited.size(), map.size());
    }
}

// A table emptied but for a few ids shrinks at the next insertion; an id inserted into an erased
// slot of a group is visited; the erased ones never are.
TEST(DenseHashMapInt, ForEachAfterShrinkingAndReinsertingVisitsTheLiveIdsOnly)
{
    InstanceIdToObjectPtrHashMap map;
    std::map<int, Object*> live;
    for (int i = 0; i < 4000; ++i)
    {
        ASSERT_TRUE(map.Insert(2 + 2 * i, Fake(uintptr_t(i + 1))));
        live[2 + 2 * i] = Fake(uintptr_t(i + 1));
    }
    const size_t grown = map.bucket_count();
    for (int i = 0; i < 4000; ++i)
        if (i % 500 != 0)
        {
            EXPECT_EQ(map.Erase(2 + 2 * i), 1);
            live.erase(2 + 2 * i);
        }
    // Into the group of an erased id (the table still has its size) and then past the shrink.
    ASSERT_TRUE(map.Insert(-10, Fake(9001)));
    live[-10] = Fake(9001);
    EXPECT_LT(map.bucket_count(), grown) << "the insertion after erasing shrinks the table";
    ASSERT_TRUE(map.Insert(4, Fake(9002)));
    live[4] = Fake(9002);
    std::map<int, Object*> visited;
    size_t calls = 0;
    map.ForEach([&](int key, Object* value) {
        visited[key] = value;
        ++calls;
    });
    EXPECT_EQ(visited, live);
    EXPECT_EQ(calls, live.size());
}

TEST(DenseHashMapInt, EraseOnATableWhoseEntriesAreAllErasedAnswersZero)
{
    InstanceIdToObjectPtrHashMap map;
    EXPECT_EQ(DenseHashMapIntErase(map, -4), 0) << "never used";
    map.Insert(-4, Fake(1));
    map.Insert(-6, Fake(2));
    EXPECT_EQ(DenseHashMapIntErase(map, -4), 1);
    EXPECT_EQ(DenseHashMapIntErase(map, -6), 1);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(DenseHashMapIntErase(map, -4), 0);
    EXPECT_EQ(DenseHashMapIntErase(map, -2), 0) << "the deleted key itself is never an entry";
    EXPECT_EQ(map.deleted_count(), 2u);
}

// A persistent manager that records the ids it is asked to read and knows one object.
struct RecordingPersistentManager
{
    static std::vector<int> reads;
    static int knownID;
    static Object* knownObject;
    static Object* Read(int id)
    {
        reads.push_back(id);
        return id == knownID ? knownObject : nullptr;
    }
};
std::vector<int> RecordingPersistentManager::reads;
int RecordingPersistentManager::knownID = 0;
Object* RecordingPersistentManager::knownObject = nullptr;

TEST(PPtrDereference, MapFirstThenThePersistentManagerForPositiveIds)
{
    PersistentManagerFunctions functions = GetPersistentManagerFunctions();
    functions.readObject = RecordingPersistentManager::Read;
    SetPersistentManagerFunctions(&functions);

    EditorExtension* live = NewObject<EditorExtension>();
    EditorExtension* onDisk = NewObject<EditorExtension>();  // stands for the object a read produces
    RecordingPersistentManager::knownID = 1000002;
    RecordingPersistentManager::knownObject = onDisk;

    struct Case
    {
        int id;
        Object* checked;    // Dereference
        Object* unchecked;  // DereferenceUnchecked
        std::vector<int> reads;  // ids passed to the persistent manager by both calls together
    };
    const Case cases[] = {
        {0, nullptr, nullptr, {}},  // 0 never reaches the manager: the read refuses ids <= 0
        {live->GetInstanceID(), live, live, {}},
        {1000002, onDisk, onDisk, {1000002, 1000002}},
        {1000004, nullptr, nullptr, {1000004, 1000004}},
        {-999999990, nullptr, nullptr, {}},  // unknown negative id: not in memory, not loadable
    };
    for (const Case& c : cases)
    {
        RecordingPersistentManager::reads.clear();
        PPtr<Object> p = PPtr<Object>::FromInstanceID(c.id);
        EXPECT_EQ(p.Dereference(), c.checked) << c.id;
        EXPECT_EQ(p.DereferenceUnchecked(), c.unchecked) << c.id;
        EXPECT_EQ(RecordingPersistentManager::reads, c.reads) << c.id;
    }

    SetPersistentManagerFunctions(nullptr);
    DestroySingleObject(live);
    DestroySingleObject(onDisk);
}

TEST(PPtrDereference, DestroyedObjectIsLookedUpAgainThroughThePersistentManager)
{
    PersistentManagerFunctions functions = GetPersistentManagerFunctions();
    functions.readObject = RecordingPersistentManager::Read;
    SetPersistentManagerFunctions(&functions);
    RecordingPersistentManager::reads.clear();

    EditorExtension* o = NewObject<EditorExtension>();
    PPtr<EditorExtension> p(o);
    const int id = o->GetInstanceID();
    EXPECT_EQ(p.Dereference(), o);
    DestroySingleObject(o);
    EXPECT_EQ(p.Dereference(), nullptr);
    EXPECT_TRUE(RecordingPersistentManager::reads.empty()) << "a negative id is never read from a file";
    EXPECT_EQ(p.GetInstanceID(), id);
    SetPersistentManagerFunctions(nullptr);
}
}  // namespace
