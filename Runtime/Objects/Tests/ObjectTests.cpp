// Instance ids, the instance-id map, events and deletion.

#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ObjectServices.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Objects made here enter the process-wide id lookup, so a test hands each one back to
// DestroySingleObject or DestroyObjectByInstanceID before it ends. Otherwise the id would still
// resolve in later tests.
EditorExtension* MakeObject()
{
    return NewObject<EditorExtension>();
}

// If a gets -12, the bare handle takes -14, b takes -16 and c takes -18. The gap of four between a
// and b shows that handles and objects draw on one counter. The exact distances hold as long as
// nothing else allocates an id between these calls.
TEST(InstanceIDs, CountDownByTwoAndShareTheCounterWithSceneHandles)
{
    EditorExtension* a = MakeObject();
    // Takes a value from the counter without creating an object, so there is nothing to destroy
    // for it.
    int handle = AllocateInstanceIDValue();
    EditorExtension* b = MakeObject();
    EditorExtension* c = MakeObject();
    EXPECT_EQ(a->GetInstanceID() % 2, 0);
    EXPECT_LT(a->GetInstanceID(), -10);
    EXPECT_EQ(handle, a->GetInstanceID() - 2);
    EXPECT_EQ(b->GetInstanceID(), a->GetInstanceID() - 4);
    EXPECT_EQ(c->GetInstanceID(), b->GetInstanceID() - 2);
    EXPECT_EQ(b->GetClassID(), kClassIDEditorExtension);
    EXPECT_EQ(Object::IDToPointer(b->GetInstanceID()), b);
    DestroySingleObject(a);
    DestroySingleObject(b);
    DestroySingleObject(c);
}

TEST(InstanceIDs, LookupsOfReservedAndUnknownIdsGiveNull)
{
    // Covers the null id, small negative ids above the range where run-time ids start, a positive
    // id that nothing registered, and an even negative id far below where the counter has got to.
    const int ids[] = {0, -1, -2, -3, 123456789, -999999998};
    for (int id : ids)
    {
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
        EXPECT_EQ(Object::IDToPointerThreadSafe(id), nullptr) << id;
        // The typed pointer wrapper has a lookup path of its own, so it is checked separately. It
        // must agree with the two direct lookups.
        EXPECT_EQ(PPtr<Object>::FromInstanceID(id).Dereference(), nullptr) << id;
        EXPECT_FALSE(IsInstanceIDAvailable(id)) << id;
    }
}

TEST(InstanceIDs, RegisteringAnIdTwiceKeepsTheFirstObject)
{
    EditorExtension* first = MakeObject();
    // Passing an explicit id asks for that id instead of a fresh one. The id is already taken, yet
    // an object still comes back; it just is not the one the id resolves to.
    EditorExtension* second = static_cast<EditorExtension*>(
        Object::Produce(kClassIDEditorExtension, first->GetInstanceID(), kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Object::IDToPointer(first->GetInstanceID()), first);

    // Deleting the object that lost the registration must leave the first one reachable.
    const int id = first->GetInstanceID();
    DestroySingleObject(second);
    EXPECT_EQ(Object::IDToPointer(id), first);
    DestroySingleObject(first);
    // The id was copied into a local beforehand because first no longer exists here and cannot be
    // asked for it.
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST(InstanceIDs, CheckInstanceIDsLoadedZeroesTheLoadedOnes)
{
    EditorExtension* a = MakeObject();
    int ids[] = {a->GetInstanceID(), 77, -4};
    // Works in place: an entry whose id resolves to a live object becomes 0 and the others keep
    // their value and position. Here {id of a, 77, -4} turns into {0, 77, -4}.
    Object::CheckInstanceIDsLoaded(ids, 3);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 77);
    EXPECT_EQ(ids[2], -4);
    DestroySingleObject(a);
}

// Eight threads create, look up and destroy objects under the object-creation lock.
TEST(InstanceIDs, RegistrationAndLookupFromEightThreads)
{
    const int kThreads = 8;
    const int kPerThread = 2000;
    // One list per thread, all created before the threads start, so each thread appends to its own
    // list without a lock and the outer vector does not reallocate under them.
    std::vector<std::vector<int>> ids(kThreads);
    // The workers count their failures here, and the main thread checks the total once they have
    // been joined.
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                // An instance id of 0 asks Produce to allocate a fresh one.
                Object* o = Object::Produce(kClassIDEditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
                ids[t].push_back(o->GetInstanceID());
                if (Object::IDToPointerThreadSafe(o->GetInstanceID()) != o)
                    ++failures;
                // Every odd step destroys the object made in the step before it: i = 1 destroys
                // entry 0, i = 3 destroys entry 2. Each thread therefore ends with 1000 of its
                // 2000 objects alive, and creation and removal stay mixed throughout.
                if (i % 2 == 1)
                {
                    int id = ids[t][i - 1];
                    DestroyObjectByInstanceID(id);
                    if (Object::IDToPointerThreadSafe(id) != nullptr)
                        ++failures;
                }
            }
        });
    }
    // The id lists may be read only after the join, since the threads append to them without
    // synchronisation.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);

    std::vector<int> all;
    for (auto& v : ids)
        all.insert(all.end(), v.begin(), v.end());
    // Sorting puts equal ids side by side, so one adjacent_find over the 16000 ids detects a
    // duplicate from any pair of threads.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
    for (int id : all)
    {
        EXPECT_EQ(id % 2, 0);
        // Half of these ids were already destroyed by the threads, so this call also has to accept
        // ids that no longer resolve.
        DestroyObjectByInstanceID(id);
    }
}

// The main thread's lookups take no lock; a loading thread that creates and destroys objects
// meanwhile (enough to grow the map past its first size) must never overlap one of them. The
// thread sanitizer run reports any overlap; here each lookup must find the main thread's own
// objects and no destroyed one.
TEST(InstanceIDs, MainThreadLookupsWhileAnotherThreadGrowsTheMap)
{
    // Makes the thread running the test count as the main thread, so that its lookups take the
    // lock-free path. The value is global, so the old one is kept and put back at the end.
    const ThreadId previousMain = Thread::mainThreadId;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    std::vector<EditorExtension*> mine;
    for (int i = 0; i < 64; ++i)
        mine.push_back(MakeObject());
    // An id that was valid once and is destroyed before the other thread starts. It must stay
    // unresolvable however the map is rebuilt meanwhile.
    const int gone = MakeObject()->GetInstanceID();
    DestroyObjectByInstanceID(gone);

    std::atomic<bool> done(false);
    std::thread loader([&] {
        std::vector<int> made;
        for (int i = 0; i < 70000; ++i)
            made.push_back(Object::Produce(kClassIDEditorExtension, 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID());
        for (int id : made)
            DestroyObjectByInstanceID(id);
        // Set after the destroying loop, so the lookups below run alongside the removals as well
        // as the insertions.
        done = true;
    });
    int wrong = 0, rounds = 0;
    // The check on rounds forces at least one pass even if the loader finishes first; without it
    // the test could succeed without a single lookup.
    while (!done.load() || rounds == 0)
    {
        for (EditorExtension* o : mine)
        {
            // Each comparison adds 0 or 1. Counting mismatches and checking the sum once keeps the
            // loop tight and avoids a flood of failure messages.
            wrong += Object::IDToPointer(o->GetInstanceID()) != o;
            wrong += PPtr<EditorExtension>::FromInstanceID(o->GetInstanceID()).Dereference() != o;
        }
        wrong += Object::IDToPointer(gone) != nullptr;
        ++rounds;
    }
    // Joined before the main-thread id is restored, so the loader runs entirely while this thread
    // counts as the main one.
    loader.join();
    EXPECT_EQ(wrong, 0) << "in " << rounds << " rounds";
    for (EditorExtension* o : mine)
        DestroySingleObject(o);
    Thread::mainThreadId = previousMain;
}

// Growth happens on the insert that would pass half load: 16 entries fit in 32 buckets and the
// 17th doubles the table. With 517 entries, 1024 buckets are too few (half is 512), hence 2048.
// Shrinking is also left to an insert, which picks a size from the entries that remain.
TEST(InstanceIdMap, GrowsAtHalfLoadAndShrinksAfterErasingButNotBelow32)
{
    InstanceIdToObjectPtrHashMap map;
    EXPECT_EQ(map.bucket_count(), 32u);
    for (int i = 1; i <= 16; ++i)
        map.Insert(i * 2, nullptr);
    EXPECT_EQ(map.bucket_count(), 32u);
    map.Insert(34, nullptr);
    EXPECT_EQ(map.bucket_count(), 64u);
    for (int i = 1; i <= 500; ++i)
        map.Insert(-i * 2, nullptr);
    EXPECT_EQ(map.bucket_count(), 2048u);
    for (int i = 1; i <= 500; ++i)
        EXPECT_EQ(map.Erase(-i * 2), 1);
    EXPECT_EQ(map.bucket_count(), 2048u) << "erasing alone never shrinks";
    // This insert makes 18 live entries. They are too many for half of 32 buckets, so the table
    // drops from 2048 to 64 and no further.
    map.Insert(1000, nullptr);
    EXPECT_EQ(map.bucket_count(), 64u);
    for (int i = 1; i <= 16; ++i)
        map.Erase(i * 2);
    map.Erase(34);
    // Two entries remain, 1000 and 5, and the table settles at its minimum of 32.
    map.Insert(5, nullptr);
    EXPECT_EQ(map.bucket_count(), 32u);
    EXPECT_EQ(map.size(), 2u);
    // Erase returns the number of entries removed, so an absent key gives 0 and is no error.
    EXPECT_EQ(map.Erase(777), 0);
}

// The constructor argument is a bucket count rounded up to a power of two, not a number of
// entries: 1000 gives 1024. That size then becomes the floor for shrinking.
TEST(InstanceIdMap, AMapMadeLargerShrinksBackToItsOwnSizeOnly)
{
    InstanceIdToObjectPtrHashMap map(1000);
    EXPECT_EQ(map.bucket_count(), 1024u);
    for (int i = 1; i <= 3000; ++i)
        map.Insert(-i * 2, nullptr);
    // 3000 entries exceed half of 4096, so the table has doubled three times, from 1024 to 8192.
    EXPECT_EQ(map.bucket_count(), 8192u);
    for (int i = 1; i <= 3000; ++i)
        EXPECT_EQ(map.Erase(-i * 2), 1);
    map.Insert(4, nullptr);
    EXPECT_EQ(map.bucket_count(), 1024u) << "not below the size it was made with";
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.Find(-2), nullptr);
}

TEST(InstanceIdMap, EraseSlotRemovesTheEntryALookupFound)
{
    InstanceIdToObjectPtrHashMap map;
    // Made-up addresses that are compared and not dereferenced. They are non-null so that Find can
    // tell a stored value from a miss.
    Object* a = reinterpret_cast<Object*>(0x10);
    Object* b = reinterpret_cast<Object*>(0x20);
    map.Insert(-12, a);
    map.Insert(-14, b);
    // A slot is an index into the current table, so it is used at once: an insert in between could
    // resize the table and move the entry.
    const size_t slot = map.FindSlot(-12);
    ASSERT_NE(slot, InstanceIdToObjectPtrHashMap::kNotFound);
    map.EraseSlot(slot);
    EXPECT_EQ(map.Find(-12), nullptr);
    EXPECT_EQ(map.Find(-14), b);
    EXPECT_EQ(map.size(), 1u);
    // The erased slot is marked as deleted rather than emptied. It no longer counts towards size,
    // and a second Erase of the same key finds nothing.
    EXPECT_EQ(map.deleted_count(), 1u);
    EXPECT_EQ(map.Erase(-12), 0);
}

// Ids made one after another sit in neighbouring buckets; ids a run or more apart (survivors of a
// stride) start at mixed buckets instead of piling onto a few.
TEST(InstanceIdMap, NeighbouringIdsTakeNeighbouringBucketsAndRunsAreSpread)
{
    InstanceIdToObjectPtrHashMap map(4096);
    const int first = -130;  // 64 ids of one run of 128 (-256 .. -2)
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(map.Insert(first - 2 * i, nullptr));
    const size_t start = map.FindSlot(first - 2 * 63);
    // The lowest id, -256, sits at start, and each step of two upwards moves one bucket on, up to
    // -130 at start + 63. The mask wraps a run that crosses the end of the table back to bucket 0.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(map.FindSlot(first - 2 * i), (start + 63 - i) & 4095) << "id " << first - 2 * i;

    // 1000 keys hashed at random into 4096 buckets take about 887 of them.
    const struct { int stride; size_t minDistinct; } cases[] = {{128, 800}, {256, 800}, {4096, 800}, {8192, 800}, {1 << 20, 800}};
    for (const auto& c : cases)
    {
        std::vector<bool> used(4096, false);
        size_t distinct = 0;
        for (int i = 0; i < 1000; ++i)
        {
            // The 12 is the base-two logarithm of the 4096 buckets. At the largest stride the
            // product reaches 999 * 1048576 = 1047527424, which still fits in an int.
            const uint32_t bucket = InstanceIDHomeBucket(-12 - c.stride * i, 12);
            distinct += used[bucket] ? 0 : 1;
            used[bucket] = true;
        }
        // The bound sits below the random expectation to leave some slack. Taking just id / 2
        // modulo 4096 would fail badly: at stride 8192 all 1000 ids would land in a single bucket.
        EXPECT_GE(distinct, c.minDistinct) << "stride " << c.stride;
    }
}

// A scene's ids, made one after another (run-time ids counting down, loaded ids counting up, or
// both), fill the map up to its half load with almost every id in its home bucket: the runs of
// neighbouring ids keep clear of each other, so a lookup is one probe. (Ids hashed at random would
// leave about a fifth of them displaced at this load.)
TEST(InstanceIdMap, IdsMadeInSequenceStayInTheirHomeBucketsUpToHalfLoad)
{
    struct Range { int first; int step; };
    const struct { const char* what; Range ranges[2]; int rangeCount; } cases[] = {
        {"run-time ids from the first", {{-12, -2}}, 1},
        {"run-time ids far down the counter", {{-12 - 2 * 7777777, -2}}, 1},
        {"loaded ids", {{2, 2}}, 1},
        {"loaded and run-time ids", {{2, 2}, {-12, -2}}, 2},
    };
    for (unsigned bits : {12u, 15u, 18u})
    {
        const size_t buckets = (size_t)1 << bits;
        for (const auto& c : cases)
        {
            InstanceIdToObjectPtrHashMap map(buckets);
            std::vector<int> ids;
            // One entry short of half load, for example 2047 in 4096 buckets, so the table is as
            // full as it can be without coming near a resize.
            const size_t count = buckets / 2 - 1;
            for (size_t i = 0; i < count; ++i)
            {
                // With two ranges the ids alternate: 2, -12, 4, -14 and so on. The remainder picks
                // the range and the quotient gives the position within it.
                const Range& r = c.ranges[i % c.rangeCount];
                ids.push_back(r.first + r.step * (int)(i / c.rangeCount));
                // Gives each id its own fake address, so a lookup that ended on a wrong entry
                // would show. Adding 1 keeps the first address from being null.
                ASSERT_TRUE(map.Insert(ids.back(), reinterpret_cast<Object*>((uintptr_t)(i + 1) * 16)));
            }
            // The home bucket depends on the table size, so after a resize the comparison with
            // bits below would mean nothing.
            ASSERT_EQ(map.bucket_count(), buckets) << "filled below the growth threshold";
            size_t atHome = 0;
            for (size_t i = 0; i < count; ++i)
            {
                const size_t slot = map.FindSlot(ids[i]);
                ASSERT_NE(slot, InstanceIdToObjectPtrHashMap::kNotFound);
                EXPECT_EQ(map.slots()[slot].value, reinterpret_cast<Object*>((uintptr_t)(i + 1) * 16));
                atHome += slot == InstanceIDHomeBucket(ids[i], bits) ? 1 : 0;
            }
            // For 4096 buckets this allows at most 40 of the 2047 ids outside their home bucket.
            EXPECT_GE((double)atHome / count, 0.98) << c.what << ", " << buckets << " buckets: " << atHome << " of " << count;
        }
    }
}

TEST(InstanceIdMap, ErasedSlotsAreReusedAndInsertKeepsThePresentValue)
{
    InstanceIdToObjectPtrHashMap map;
    Object* a = reinterpret_cast<Object*>(0x10);
    Object* b = reinterpret_cast<Object*>(0x20);
    EXPECT_TRUE(map.Insert(-12, a));
    // Inserting a present key returns false and leaves the stored value alone, the same first-come
    // rule that registering an id twice follows.
    EXPECT_FALSE(map.Insert(-12, b));
    EXPECT_EQ(map.Find(-12), a);
    EXPECT_EQ(map.Erase(-12), 1);
    EXPECT_EQ(map.Find(-12), nullptr);
    EXPECT_EQ(map.deleted_count(), 1u);
    size_t insertSlot = 0;
    // The deleted marker left in the slot must not be mistaken for the key.
    EXPECT_EQ(map.FindPosition(-12, &insertSlot), InstanceIdToObjectPtrHashMap::kNotFound);
    EXPECT_TRUE(map.Insert(-12, b));
    EXPECT_EQ(map.deleted_count(), 0u) << "the erased slot was reused";
    EXPECT_EQ(map.Find(-12), b);
}

// --- events ---

struct EventLog
{
    // Holds one entry per call in the order the callbacks ran: a letter for the callback followed
    // by the event code.
    std::vector<std::string> calls;
};

// Adds a plus sign if the sender's id still resolves during the call and a minus sign if not,
// which shows whether an event fires before or after the object leaves the map.
void RecordA(void* user, void* sender, int code)
{
    EventLog* log = static_cast<EventLog*>(user);
    log->calls.push_back("A" + std::to_string(code) + (Object::IDToPointer(static_cast<Object*>(sender)->GetInstanceID()) ? "+" : "-"));
}
void RecordB(void* user, void*, int code)
{
    static_cast<EventLog*>(user)->calls.push_back("B" + std::to_string(code));
}
// Removes its own registration while InvokeEvent is still going through the callbacks. A
// registration is identified by the function together with its user pointer, so both are passed.
void RemoveSelf(void* user, void* sender, int code)
{
    static_cast<EventLog*>(user)->calls.push_back("R" + std::to_string(code));
    static_cast<Object*>(sender)->RemoveEvent(RemoveSelf, user);
}

TEST(ObjectEvents, LatestAddedRunsFirstAndACallbackMayRemoveItself)
{
    EditorExtension* o = MakeObject();
    EventLog log;
    o->AddEvent(RecordB, &log);
    o->AddEvent(RemoveSelf, &log);
    o->AddEvent(RecordA, &log);
    o->InvokeEvent(kBecameVisibleEvent);
    // Added as B, R, A and run as A, R, B. RecordB still runs although the callback just before it
    // removed itself.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A0+", "R0", "B0"}));
    EXPECT_FALSE(o->HasEvent(RemoveSelf, &log));
    EXPECT_TRUE(o->HasEvent(RecordB, &log));
    o->RemoveEvent(RecordB, &log);
    o->RemoveEvent(RecordB, &log);  // absent: nothing happens
    log.calls.clear();
    o->InvokeEvent(kBecameInvisibleEvent);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A1+"}));
    DestroySingleObject(o);
}

// The destroyed callback receives just an id and no user pointer, so its log has to be reached
// through a global.
std::vector<std::string>* gDestroyLog = nullptr;
void OnDestroyed(int id)
{
    gDestroyLog->push_back(std::string("destroyed") + (Object::IDToPointer(id) ? "+" : "-"));
}

TEST(ObjectEvents, DeletionFiresEventTwoBeforeTheIdLeavesAndTheCallbackAfter)
{
    std::vector<std::string> calls;
    gDestroyLog = &calls;
    Object::RegisterDestroyedCallback(OnDestroyed);
    EditorExtension* o = MakeObject();
    EventLog log;
    o->AddEvent(RecordA, &log);
    DestroySingleObject(o);
    // Unregistered before the test returns, because gDestroyLog points at a local vector and a
    // later deletion would otherwise write to it.
    Object::RegisterDestroyedCallback(nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A2+"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"destroyed-"}));
}

// The count belongs to the whole process and earlier tests have advanced it, so the test compares
// against a starting value instead of an absolute number.
TEST(ObjectEvents, TheIdMapRemovalCountAdvancesOnlyWhenAnObjectLeaves)
{
    const uint64_t before = Object::GetIDMapRemovalCount();
    EditorExtension* o = MakeObject();
    EXPECT_EQ(Object::GetIDMapRemovalCount(), before) << "creation removes nothing";
    const int id = o->GetInstanceID();
    DestroySingleObject(o);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(Object::GetIDMapRemovalCount(), before + 1);
}

// --- managed wrapper link, with a fake runtime whose objects can be collected ---

struct FakeRuntime
{
    static std::vector<MonoObject*> targets;  // handle - 1 -> target
    static int freed;
    // A handle is the index plus one, so the first is 1 and 0 stays free to mean that there is no
    // handle.
    static uint64_t New(MonoObject* o)
    {
        targets.push_back(o);
        return targets.size();
    }
    // Clears the entry but keeps its place, because erasing it would shift the index behind each
    // later handle.
    static void Free(uint64_t h) { targets[h - 1] = nullptr, ++freed; }
    static MonoObject* Target(uint64_t h) { return targets[h - 1]; }
    static void SetCached(MonoObject*, Object*) {}
};
std::vector<MonoObject*> FakeRuntime::targets;
int FakeRuntime::freed = 0;

TEST(ManagedWrapper, WeakHandleRevertsWhileTheWrapperLivesAndNotAfterItIsCollected)
{
    const ScriptingGCHandleFunctions fake = {FakeRuntime::New, FakeRuntime::New, FakeRuntime::Free, FakeRuntime::Target,
                                             FakeRuntime::SetCached};
    SetScriptingGCHandleFunctions(&fake);
    MonoObject* wrapper = reinterpret_cast<MonoObject*>(0x1000);
    EditorExtension* o = MakeObject();

    o->SetCachedScriptingObject(wrapper);
    EXPECT_EQ(o->GetCachedScriptingObject(), wrapper);
    // From here the object holds the wrapper through a handle alone. The direct pointer reads as
    // null until RevertWeakHandle fetches the target back.
    o->SetupWeakHandle();
    EXPECT_EQ(o->GetCachedScriptingObject(), nullptr);
    EXPECT_NE(o->GetGCHandle(), 0u);
    EXPECT_TRUE(o->RevertWeakHandle());
    EXPECT_EQ(o->GetCachedScriptingObject(), wrapper);

    o->SetupWeakHandle();
    FakeRuntime::targets[o->GetGCHandle() - 1] = nullptr;  // the collector took the wrapper
    // With the target gone, the revert reports failure and also drops the dead handle. A further
    // call then finds no handle and fails the same way.
    EXPECT_FALSE(o->RevertWeakHandle());
    EXPECT_EQ(o->GetGCHandle(), 0u);
    EXPECT_EQ(o->GetCachedScriptingObject(), nullptr);
    EXPECT_FALSE(o->RevertWeakHandle());

    DestroySingleObject(o);
    // The function table is a local of this test, so it is uninstalled before returning, and after
    // the object that used it has been destroyed.
    SetScriptingGCHandleFunctions(nullptr);
}

// --- lookup by type ---

TEST(FindObjectsOfType, WalksLiveObjectsByDerivedClass)
{
    GameObject* go = MakeGameObject("finder", false);
    RecordingComponent* rc = AddNew<RecordingComponent>(*go);
    DerivedComponent* dc = AddNew<DerivedComponent>(*go);

    dynamic_array<Object*> found(kMemTempAlloc);
    // Asking for a base class also finds objects of derived classes, so both rc and dc match. The
    // last argument asks for results ordered by id.
    Object::FindObjectsOfType(kClassIDRecordingComponent, found, true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_LT(found[0]->GetInstanceID(), found[1]->GetInstanceID());

    dynamic_array<int> ids(kMemTempAlloc);
    // The class list has variable length and ends with -1. DerivedComponent is also a Component,
    // so dc matches two entries and must still be listed once.
    Object::FindInstanceIDsOfTypes(ids, kClassIDComponent, kClassIDDerivedComponent, kClassIDGameObject, -1);
    int components = 0, gameObjects = 0;
    for (int id : ids)
    {
        Object* o = Object::IDToPointer(id);
        components += o->IsDerivedFrom(kClassIDComponent);
        gameObjects += o->GetClassID() == kClassIDGameObject;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << "listed once";
    }
    EXPECT_EQ(components, 3);  // transform, rc, dc (a component matching two classes counts once)
    EXPECT_EQ(gameObjects, 1);

    // Searches append to the array and do not clear it, so a search without matches must leave the
    // two earlier results in place.
    size_t before = found.size();
    Object::FindObjectsOfType(kClassIDCamera, found, false);  // registered, no live object
    Object::FindObjectsOfType(17, found, false);              // not registered
    EXPECT_EQ(found.size(), before);
    EXPECT_FALSE(Object::FindAnyObjectOfType(kClassIDCamera));
    EXPECT_TRUE(Object::FindAnyObjectOfType(kClassIDDerivedComponent));

    dynamic_array<int> everything(kMemTempAlloc);
    // Every live object derives from Object, so this search must agree with the loaded-object
    // count, including anything that other code has left alive.
    Object::FindInstanceIDsOfType(kClassIDObject, everything, true);
    EXPECT_EQ(everything.size(), Object::GetLoadedObjectCount());
    EXPECT_TRUE(std::is_sorted(everything.begin(), everything.end()));
    (void)rc;
    (void)dc;
    DestroyGameObject(go);
}
}
