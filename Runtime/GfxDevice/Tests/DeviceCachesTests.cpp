// The texture-id map, the vertex-declaration cache and the texture upload decision.
#include <gtest/gtest.h>

#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/TextureUploadFormats.h"
#include "GfxDevice/VertexDeclarationCache.h"
#include "TestDevices.h"

#include <atomic>
#include <thread>

namespace
{
// The map is reached through static functions and shared by the whole process, so it is created
// and destroyed around each test. The exact entry and bucket counts checked below depend on that
// fresh start.
class TextureIdMapTest : public ::testing::Test
{
protected:
    void SetUp() override { TextureIdMap::Initialize(); }
    void TearDown() override { TextureIdMap::Destroy(); }
};
}  // namespace

// The keys include both ends of the usable range: 0, and 0xfffffffd, which lies just below the two
// reserved keys.
TEST(TextureIdMapHash, JenkinsIntegerHashOfKnownKeys)
{
    // Reference values computed with a separate Python implementation of the hash's six steps
    // (32-bit wrap-around arithmetic).
    const struct
    {
        uint32_t key;
        uint32_t hash;
    } cases[] = {{0, 0x6b4ed927u}, {1, 0xb48681b6u}, {2, 0xe267b84cu}, {42, 0xc343bb70u}, {0xfffffffdu, 0x836bb53fu}};
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, JenkinsHash32(c.key)) << c.key;
}

TEST_F(TextureIdMapTest, UpdateQueryAndRemove)
{
    // Zero is the answer for an unknown id, so a stored value of 0 could not be told from a
    // missing entry.
    EXPECT_EQ(0, TextureIdMap::QueryTexture(5)) << "never registered";
    TextureIdMap::UpdateTexture(5, 0x1000);
    TextureIdMap::UpdateTexture(6, 0x2000);
    EXPECT_EQ(0x1000, TextureIdMap::QueryTexture(5));
    EXPECT_EQ(0x2000, TextureIdMap::QueryTexture(6));
    // Taken before the replacement below, to show that writing an existing key neither adds an
    // entry nor resizes the table.
    const int buckets = TextureIdMap::GetBucketCount();
    TextureIdMap::UpdateTexture(5, 0x3000);
    EXPECT_EQ(0x3000, TextureIdMap::QueryTexture(5));
    EXPECT_EQ(2, TextureIdMap::GetCount()) << "replacing keeps the count";
    EXPECT_EQ(buckets, TextureIdMap::GetBucketCount());
    TextureIdMap::RemoveTexture(5);
    // Removing an id that is already gone must change nothing; a second decrement would show in
    // the count of 1 below.
    TextureIdMap::RemoveTexture(5);
    EXPECT_EQ(0, TextureIdMap::QueryTexture(5));
    EXPECT_EQ(0x2000, TextureIdMap::QueryTexture(6));
    EXPECT_EQ(1, TextureIdMap::GetCount());
    // The reserved keys are never stored.
    TextureIdMap::UpdateTexture(0xffffffffu, 1);
    // Both calls must leave the count at 1, the entry for id 6.
    TextureIdMap::UpdateTexture(0xfffffffeu, 1);
    EXPECT_EQ(1, TextureIdMap::GetCount());
}

// The table doubles once more than half of its buckets are in use. The 17th entry takes it from 32
// to 64, and the 513th from 1024 to 2048, where 1000 entries still fit under the limit of 1024.
TEST_F(TextureIdMapTest, GrowsPastHalfFullAndShrinksWhenSparse)
{
    EXPECT_EQ(32, TextureIdMap::GetBucketCount());
    for (TextureID id = 1; id <= 16; ++id)
        TextureIdMap::UpdateTexture(id, id * 16);
    EXPECT_EQ(32, TextureIdMap::GetBucketCount()) << "16 of 32 is not past half";
    TextureIdMap::UpdateTexture(17, 17 * 16);
    EXPECT_EQ(64, TextureIdMap::GetBucketCount());
    for (TextureID id = 18; id <= 1000; ++id)
        TextureIdMap::UpdateTexture(id, id * 16);
    EXPECT_EQ(2048, TextureIdMap::GetBucketCount());
    // Every entry must survive the rehashing done by each growth step, not just the latest ones.
    for (TextureID id = 1; id <= 1000; ++id)
        ASSERT_EQ(intptr_t(id * 16), TextureIdMap::QueryTexture(id)) << id;
    for (TextureID id = 1; id <= 990; ++id)
        TextureIdMap::RemoveTexture(id);
    EXPECT_EQ(10, TextureIdMap::GetCount());
    // An upper bound and not an exact size, so the test does not depend on the moment at which the
    // table shrinks.
    EXPECT_LE(TextureIdMap::GetBucketCount(), 128);
    for (TextureID id = 991; id <= 1000; ++id)
        EXPECT_EQ(intptr_t(id * 16), TextureIdMap::QueryTexture(id)) << id;
}

// Each round adds twelve ids and removes eleven, leaving round * 100 + 12. After 50 rounds the
// survivors are 12, 112 and so on up to 4912.
TEST_F(TextureIdMapTest, ChurnOfInsertAndRemoveKeepsLookupsRight)
{
    // Many deletions leave tombstones on probe paths; live keys must stay reachable.
    for (int round = 0; round < 50; ++round)
    {
        for (TextureID id = 1; id <= 12; ++id)
            TextureIdMap::UpdateTexture(round * 100 + id, id);
        for (TextureID id = 1; id <= 11; ++id)
            TextureIdMap::RemoveTexture(round * 100 + id);
    }
    EXPECT_EQ(50, TextureIdMap::GetCount());
    for (int round = 0; round < 50; ++round)
        EXPECT_EQ(12, TextureIdMap::QueryTexture(round * 100 + 12));
    // Id 4911 was added and removed in the last round, so its lookup has to pass over deleted
    // entries and still report a miss.
    EXPECT_EQ(0, TextureIdMap::QueryTexture(4911));
}

// Registration through a device must end up in the same static map that QueryTexture() reads, and
// unregistering must take the entry out again. The handle is only a number here; no texture stands
// behind it.
TEST_F(TextureIdMapTest, NativeTexturesAreRegisteredThroughTheDevice)
{
    BaseTestDevice device;
    device.RegisterNativeTexture(9, 0xbeef, kTexDim2D);
    EXPECT_EQ(0xbeef, TextureIdMap::QueryTexture(9));
    device.UnregisterNativeTexture(9);
    EXPECT_EQ(0, TextureIdMap::QueryTexture(9));
}

namespace
{
// Replaces the device work with counting. Creation can run on several threads, hence the atomic
// counter; the released list is a plain vector because the test flushes and clears only after its
// threads have joined.
class CountingDeclarationCache : public VertexDeclarationCache
{
public:
    std::atomic<int> created{0};
    std::vector<VertexDeclaration*> released;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout&) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // widen the window for a race
        // The first value is 16 and each further creation gives a different one, so equal results
        // prove a shared declaration. These are not real objects and must never be dereferenced.
        return reinterpret_cast<VertexDeclaration*>(intptr_t(++created) * 16);
    }
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override { released.push_back(declaration); }
};

// Only the offset of channel 0 varies and everything else is zeroed, so two calls with the same
// offset give equal layouts and different offsets give different cache keys.
VertexChannelsLayout Layout(uint8_t offset)
{
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, offset, 0, 3};
    return layout;
}
}  // namespace

TEST(VertexDeclarationCacheTests, CreatesEachLayoutOnceAcrossThreads)
{
    CountingDeclarationCache cache;
    const VertexChannelsLayout layout = Layout(0);
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<VertexDeclaration*> results(4);
    std::vector<std::thread> threads;
    // The loop counter is captured by value because it changes while the threads run; the rest is
    // captured by reference and outlives them through the joins below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[t] = cache.GetVertexDeclaration(layout); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, cache.created.load());
    for (VertexDeclaration* d : results)
        EXPECT_EQ(results[0], d);
    // A new declaration waits in the pending set until Flush() moves it to the read map, so the
    // counts go from 1 pending to 0 pending and 1 read.
    EXPECT_EQ(1u, cache.GetPendingCount());

    cache.Flush();
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(1u, cache.GetReadCount());
    EXPECT_EQ(results[0], cache.GetVertexDeclaration(layout)) << "served from the read map";
    // A separately built layout with the same contents finds the same declaration, so the key is
    // the contents and not the address.
    EXPECT_EQ(results[0], cache.GetVertexDeclaration(Layout(0)));
    EXPECT_NE(results[0], cache.GetVertexDeclaration(Layout(12)));
    EXPECT_EQ(2, cache.created.load());

    cache.Clear();
    EXPECT_EQ(0u, cache.GetReadCount());
    // One declaration was in the read map and the other was created after the flush, so Clear()
    // has to release both sets.
    EXPECT_EQ(2u, cache.released.size());
}

// The mode is both input and output, while the other two results are outputs only. In no row are
// keepDXT and decompress both true; both are false for formats that are neither DXT nor need
// decompressing, such as format 29.
TEST(TextureUploadFormatsTests, DecompressionDecisionTable)
{
    CapsScope caps;
    struct Case
    {
        TextureFormat format;
        int mode;
        TextureUsageMode usage;
        bool dxtSupport;
        int texUnits;
        int glLevel;
        bool keepDXT;
        bool decompress;
        int modeAfter;
    };
    const Case cases[] = {
        {10, 0, 0, true, 8, 0, true, false, 0},    // DXT1 on a DXT device
        {10, 0, 0, false, 8, 0, false, true, 0},   // no DXT support
        {12, 2, 0, true, 8, 0, false, true, 2},    // RGBM data stays encoded: decompress
        {12, 2, 0, true, 8, 13, true, false, 0},   // GL core with enough units: mode dropped
        {12, 2, 0, true, 2, 13, false, true, 2},   // too few units: mode kept
        {11, 0, 2, true, 8, 0, false, true, 0},    // usage 2 always decompresses DXT
        {33, 0, 0, true, 8, 0, false, true, 0},    // always decompressed block formats
        {45, 0, 0, false, 8, 0, false, true, 0},
        {59, 0, 0, true, 8, 0, false, true, 0},
        {29, 0, 0, true, 8, 0, false, false, 0},
        {4, 1, 0, true, 8, 0, false, false, 0},    // other modes become 0
    };
    for (const Case& c : cases)
    {
        // The decision reads the global capabilities, so all three fields are set before the call
        // and no row inherits a value from the one before.
        GetGraphicsCapabilities().hasDXTSupport = c.dxtSupport;
        GetGraphicsCapabilities().maxTexUnits = c.texUnits;
        GetGraphicsCapabilities().glLevel = c.glLevel;
        int mode = c.mode;
        // Both start as the opposite of what is expected, so an output the function forgets to
        // write fails the test.
        bool keepDXT = !c.keepDXT, decompress = !c.decompress;
        CheckTextureFormatDecompression(c.format, &mode, c.usage, &keepDXT, &decompress);
        EXPECT_EQ(c.keepDXT, keepDXT) << "format " << c.format << " mode " << c.mode;
        EXPECT_EQ(c.decompress, decompress) << "format " << c.format << " mode " << c.mode;
        EXPECT_EQ(c.modeAfter, mode) << "format " << c.format << " mode " << c.mode;
    }
}
