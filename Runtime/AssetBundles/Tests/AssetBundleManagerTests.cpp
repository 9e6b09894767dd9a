// The registry of loaded bundles (names replaced, scene names kept by the first bundle with one
// warning, scene paths, owners of objects across dependencies) and its read-write lock (a waiting
// writer holds new readers back), driven by latches on the lock's status, not by time.
#include "AssetBundles/AssetBundleManager.h"
#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Points at the running test's own list, and null means messages are dropped. The test that sets
// it clears it again before its list goes out of scope.
std::vector<std::string>* gWarnings = nullptr;

// Keeps only the text. The other three arguments are ignored, so a message of whatever kind
// reaches the list and counts in the size checks.
void CaptureWarning(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gWarnings != nullptr)
        gWarnings->push_back(message.c_str());
}

// Gives each entry one preload slot holding the asset's id plus 1000, so asset 10 has the preload
// range {1010} and a test can tell from the range which entry was found. The caller owns the
// bundle and has to unregister and destroy it.
AssetBundle* MakeBundle(const char* name, std::initializer_list<std::pair<const char*, int> > entries, bool scenes)
{
    AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
    bundle->m_AssetBundleName.Assign(name, kMemString);
    for (const auto& entry : entries)
    {
        AssetInfo info;
        info.asset = PPtr<Object>::FromInstanceID(entry.second);
        // Read before the push below, so the size is the index of the slot about to be added: 0
        // for the first entry, 1 for the second.
        info.preloadIndex = static_cast<int32_t>(bundle->m_PreloadTable.size());
        info.preloadSize = 1;
        bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(entry.second + 1000));
        bundle->m_Container.emplace(entry.first, info);
    }
    bundle->m_IsStreamedSceneAssetBundle = scenes;
    // Comes after the container and preload table are complete, because they are filled directly
    // here and not through a method that could keep the lookups in step.
    bundle->RebuildLookups();
    return bundle;
}

// Spins until the lock shows exactly these three counts. There is no timeout, so a state that is
// never reached hangs the test instead of failing it.
void WaitFor(const ReadWriteLock& lock, uint32_t readers, uint32_t waitingReaders, uint32_t writers)
{
    for (;;)
    {
        // Read once per round, so the three counts compared below belong to the same moment.
        const uint64_t status = lock.GetStatus();
        if (ReadWriteLock::Readers(status) == readers && ReadWriteLock::WaitingReaders(status) == waitingReaders &&
            ReadWriteLock::Writers(status) == writers)
            return;
        std::this_thread::yield();
    }
}
}  // namespace

TEST(AssetBundleManager, NamesAreReplacedAndScenesKeptByTheFirstBundle)
{
    std::vector<std::string> warnings;
    gWarnings = &warnings;
    SetLogMessageListener(CaptureWarning);
    AssetBundleManager& manager = GetAssetBundleManager();
    // Both bundles share the name "levels", but only level1 is in both, under different folders.
    // The clash is therefore on the scene's file name without folder and extension, and level2
    // adds no warning.
    AssetBundle* first = MakeBundle("levels", {{"assets/a/level1.qorvascene", 1}, {"assets/level2.qorvascene", 2}}, true);
    AssetBundle* second = MakeBundle("levels", {{"assets/b/level1.qorvascene", 3}}, true);
    manager.RegisterBundle(first);
    EXPECT_EQ(manager.FindBundleByName("levels"), first);
    manager.RegisterBundle(second);
    EXPECT_EQ(manager.FindBundleByName("levels"), second) << "the later registration wins";
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Level 'level1' is already registered with another AssetBundle"), std::string::npos);
    // Neither bundle has an archive: no path.
    EXPECT_EQ(manager.GetScenePath("level1"), "");
    EXPECT_EQ(manager.GetScenePath("unknown"), "");

    // Removes the name although the first bundle is still registered under it. The scene level1
    // stays with the first bundle, which is why registering the second again brings warning number
    // two.
    manager.UnregisterBundle(second);
    EXPECT_EQ(manager.FindBundleByName("levels"), nullptr) << "unloading either removes the name";
    manager.RegisterBundle(second);
    EXPECT_EQ(warnings.size(), 2u);
    manager.UnregisterBundle(second);
    // With the first bundle gone nobody holds level1, so the next registration has to leave the
    // count at 2.
    manager.UnregisterBundle(first);
    manager.RegisterBundle(second);
    EXPECT_EQ(warnings.size(), 2u) << "the scene is free again";
    manager.UnregisterBundle(second);
    // A null bundle is accepted and changes nothing the test can see.
    manager.UnregisterBundle(nullptr);
    // The listener goes before the pointer and the local list it writes to.
    SetLogMessageListener(nullptr);
    gWarnings = nullptr;
    DestroySingleObject(first);
    DestroySingleObject(second);
}

// Asset 20 lies in both "shared" and "textures". The dependency list names "shared" first, so it
// wins even though "textures" was registered first. The name "missing" belongs to no bundle and is
// passed over.
TEST(AssetBundleManager, ObjectsAreFoundInTheBundleThenItsDependencies)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle* textures = MakeBundle("textures", {{"assets/t.png", 20}}, false);
    AssetBundle* shared = MakeBundle("shared", {{"assets/s.mat", 30}, {"assets/t2.png", 20}}, false);
    AssetBundle* level = MakeBundle("level", {{"assets/l.prefab", 10}}, false);
    level->m_Dependencies.resize(3);
    level->m_Dependencies[0].Assign("missing", kMemString);
    level->m_Dependencies[1].Assign("shared", kMemString);
    level->m_Dependencies[2].Assign("textures", kMemString);
    for (AssetBundle* bundle : {textures, shared, level})
        manager.RegisterBundle(bundle);
    struct Case
    {
        int32_t id;
        AssetBundle* owner;
        std::vector<int32_t> range;
    };
    // In "shared", asset 20 is the second entry, so its range {1020} comes from preload slot 1; a
    // search that ignored the index would give 1030. Asset 99 is in no bundle, which gives a null
    // owner and an empty range.
    const Case cases[] = {{10, level, {1010}}, {30, shared, {1030}}, {20, shared, {1020}}, {99, nullptr, {}}};
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        EXPECT_EQ(manager.FindBundleForObject(c.id, level, level->m_Dependencies, out), c.owner) << c.id;
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), c.range) << c.id;
    }
    for (AssetBundle* bundle : {textures, shared, level})
    {
        manager.UnregisterBundle(bundle);
        DestroySingleObject(bundle);
    }
}

TEST(ReadWriteLock, AWaitingWriterHoldsNewReadersBack)
{
    ReadWriteLock lock;
    // Each thread notes the step it sees inside the lock, which turns the order of entry into
    // numbers: 0 before the reader leaves, 1 after it, 2 after the writer.
    std::atomic<int> step{0};
    std::atomic<int> writerSawStep{-1};
    std::atomic<int> lateReaderSawStep{-1};

    lock.ReadLock();
    lock.ReadLock();  // readers share the lock
    WaitFor(lock, 2, 0, 0);
    lock.ReadUnlock();

    std::thread writer([&] {
        lock.WriteLock();
        writerSawStep = step.load();
        step = 2;
        lock.WriteUnlock();
    });
    // The late reader may start only once the writer is counted. Started earlier, it could share
    // the lock with the first reader and the test would prove nothing.
    WaitFor(lock, 1, 0, 1);  // the writer waits for the reader
    std::thread lateReader([&] {
        lock.ReadLock();
        lateReaderSawStep = step.load();
        lock.ReadUnlock();
    });
    WaitFor(lock, 1, 1, 1);  // the new reader queues behind the waiting writer
    // Set while the read lock is still held, so a writer that got in too early would have seen 0.
    step = 1;
    lock.ReadUnlock();
    writer.join();
    lateReader.join();
    EXPECT_EQ(writerSawStep.load(), 1) << "the writer went in once the first reader left";
    EXPECT_EQ(lateReaderSawStep.load(), 2) << "the late reader went in after the writer";
    EXPECT_EQ(lock.GetStatus(), 0u);

    // Two writers take turns.
    lock.WriteLock();
    std::thread second([&] {
        lock.WriteLock();
        step = 3;
        lock.WriteUnlock();
    });
    // The count of 2 covers the writer holding the lock and the one waiting, so the step must
    // still be 2 here.
    WaitFor(lock, 0, 0, 2);
    EXPECT_EQ(step.load(), 2);
    lock.WriteUnlock();
    second.join();
    EXPECT_EQ(step.load(), 3);
    EXPECT_EQ(lock.GetStatus(), 0u);
}

namespace requested_objects
{
// A request whose state the test sets by hand. The ids go into a set, which sorts them and drops
// repeats across requests.
struct FakeRequest : AssetBundleRequestedObjects
{
    bool done = false;
    std::vector<int32_t> ids;
    bool IsRequestDone() const override { return done; }
    void CollectRequestedIDs(std::set<int32_t>& out) const override { out.insert(ids.begin(), ids.end()); }
};
}  // namespace requested_objects

TEST(AssetBundleManager, FinishedRequestsKeepTheirObjectsThroughCollections)
{
    using requested_objects::FakeRequest;
    AssetBundleManager& manager = GetAssetBundleManager();
    dynamic_array<int32_t> out(kMemTempAlloc);
    manager.CollectRequestedInstanceIDs(out);
    EXPECT_TRUE(out.empty()) << "no requests: nothing";

    // These live on the stack and are registered by address, so each is unregistered before the
    // test ends.
    FakeRequest finished, running, other;
    finished.done = true;
    finished.ids = {30, 10, 20};
    running.ids = {99};
    other.done = true;
    other.ids = {20, 5};
    manager.RegisterLoadAssetOperation(&finished);
    manager.RegisterLoadAssetOperation(&running);
    manager.RegisterLoadAssetOperation(&other);
    manager.RegisterLoadAssetOperation(nullptr);
    // An id already in the list has to survive, since collecting appends. The running request's 99
    // stays out, and 20, held by two finished requests, comes once.
    out.push_back(1);
    manager.CollectRequestedInstanceIDs(out);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), (std::vector<int32_t>{1, 5, 10, 20, 30})) << "appended ascending, once each";

    manager.UnregisterLoadAssetOperation(&finished);
    manager.UnregisterLoadAssetOperation(&other);
    // Changed after registration: whether a request is done is asked at each collection, not
    // remembered from when it was registered.
    running.done = true;
    out.clear();
    manager.CollectRequestedInstanceIDs(out);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), (std::vector<int32_t>{99}));
    manager.UnregisterLoadAssetOperation(&running);
    manager.UnregisterLoadAssetOperation(nullptr);
    out.clear();
    manager.CollectRequestedInstanceIDs(out);
    EXPECT_TRUE(out.empty());
}
