// Real-time GI pieces that need no scene: fingerprints against an independent Python SpookyHash,
// the sorted hash sets, the worker threads, the radiosity data store and the meta-pass dilation.
#include "Foundation/Tests/SpookyHashReferenceValues.h"
#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "GI/Enlighten/GIDebugVisualisation.h"
#include "GI/Enlighten/GIHashes.h"
#include "GI/Enlighten/GIMetaPass.h"
#include "GI/Enlighten/GISkyEnvironment.h"
#include "GfxDevice/Formats/Image.h"
#include "GI/Enlighten/GIWorkerThreadGroup.h"
#include "GI/Enlighten/HLRTManager.h"
#include "GI/Enlighten/RadiosityData.h"
#include "GI/Tests/GITestSupport.h"
#include "Math/Matrix4x4.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Terrain/Terrain.h"
#include "Foundation/Strings/StringFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace
{
// Runs the Python script and returns everything it prints, with the final newline. If the process
// cannot be started the result is empty, which makes the callers' comparisons fail.
std::string RunHashScript(const std::string& arguments)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_GI_TEST_DATA + "/gi_hashes.py " + arguments;
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Formats a hash the way the script prints it, as two 16-digit hexadecimal words. That takes 33
// characters and a terminator, within the 40 of the buffer. Callers add the newline that the
// script's output ends with.
std::string Words(const Hash128& h)
{
    char text[40];
    snprintf(text, sizeof(text), "%016llx %016llx", (unsigned long long)h.hashData.u64[0], (unsigned long long)h.hashData.u64[1]);
    return text;
}

Hash128 Key(uint64_t a, uint64_t b) { return Hash128(a, b); }
}  // namespace

TEST(GIHashes, ThePythonSpookyHashIsTheAuthorsAndLightFingerprintsMatchIt)
{
    // The reference script first proves itself on the published self-test (both paths).
    std::istringstream vectors(RunHashScript("vectors 512"));
    for (int i = 0; i < 512; ++i)
    {
        uint64_t v = 0;
        // The extraction also fails when the script printed too little, so missing output stops
        // the test here.
        ASSERT_TRUE(vectors >> v) << i;
        ASSERT_EQ((uint32_t)v, kSpookyV2ReferenceValues[i]) << i;
    }
    struct Case
    {
        const char* name;
        int type;
        float translation[3];
        float range, spot, colour[4], intensity, bounce;
        int shadows;
    };
    const Case cases[] = {{"spot", 0, {1, 2, 3}, 10, 45, {1, 0.5f, 0.25f, 1}, 2, 1, 2},
                          {"directional", 1, {5, 6, 7}, 10, 30, {1, 0.5f, 0.25f, 1}, 1, 2, 1},
                          {"point", 2, {-1.25f, 0.0004f, 9}, 3.5f, 30, {0.2f, 0.3f, 0.4f, 1}, 1.5f, 0, 0}};
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetIdentity();
        // A turn about the Y axis: 0.8 and 0.6 give unit axes because 0.64 + 0.36 = 1. The hash
        // therefore sees a matrix that is neither the identity nor symmetric, and a swap of rows
        // and columns would show. Elements 12 to 14 hold the translation.
        m.m_Data[0] = 0.8f;
        m.m_Data[2] = 0.6f;
        m.m_Data[8] = -0.6f;
        m.m_Data[10] = 0.8f;
        m.m_Data[12] = c.translation[0];
        m.m_Data[13] = c.translation[1];
        m.m_Data[14] = c.translation[2];
        std::ostringstream args;
        // Nine significant digits are enough to carry a float through text unchanged, so the
        // script hashes the same values as the C++ code.
        args.precision(9);
        args << "light " << c.type;
        for (float f : m.m_Data)
            args << " " << f;
        args << " " << c.range << " " << c.spot;
        for (float f : c.colour)
            args << " " << f;
        args << " " << c.intensity << " " << c.bounce << " " << c.shadows;
        const Hash128 h = CalculateLightGIHashFromValues(c.type, m, c.range, c.spot, ColorRGBAf(c.colour[0], c.colour[1], c.colour[2], c.colour[3]),
                                                         c.intensity, c.bounce, c.shadows);
        EXPECT_EQ(Words(h) + "\n", RunHashScript(args.str())) << c.name;
        // A recolour changes the fingerprint; a directional light that only moves keeps it.
        EXPECT_NE(h, CalculateLightGIHashFromValues(c.type, m, c.range, c.spot, ColorRGBAf(0, 1, 0, 1), c.intensity, c.bounce, c.shadows));
        Matrix4x4f moved = m;
        moved.m_Data[12] += 3.0f;
        const Hash128 h2 = CalculateLightGIHashFromValues(c.type, moved, c.range, c.spot,
                                                          ColorRGBAf(c.colour[0], c.colour[1], c.colour[2], c.colour[3]), c.intensity, c.bounce, c.shadows);
        // The equality is compared with c.type == 1, so each case checks its own direction: spot
        // and point lights must change when moved by 3 along x, the directional light must not.
        EXPECT_EQ(h == h2, c.type == 1) << c.name;
        // Below one quantisation step nothing changes; a step changes the hash.
        Matrix4x4f nudged = m;
        // The two nudges add up: element 5 goes from 1 to 1.0001, which keeps the hash, and then
        // to 1.0021, which changes it.
        nudged.m_Data[5] += 0.0001f;
        EXPECT_EQ(HashQuantizedMatrix(m), HashQuantizedMatrix(nudged));
        nudged.m_Data[5] += 0.002f;
        EXPECT_NE(HashQuantizedMatrix(m), HashQuantizedMatrix(nudged));
    }
}

TEST(GIHashes, SortedSetsKeepOneRecordPerKeyAndDiffAgainstTheirCombinedHash)
{
    SortedHashSet<HashRecord> current, wanted;
    // Key 3 is added twice and the keys come out of order; the set keeps 1, 3, 5.
    for (uint64_t k : {5u, 1u, 3u, 3u})
        current.Add(HashRecord{Key(k, 7)});
    EXPECT_EQ(current.Size(), 3u);
    for (uint64_t k : {3u, 4u, 5u})
        wanted.Add(HashRecord{Key(k, 7)});
    HashSetChanges<HashRecord> changes;
    // From {1, 3, 5} to {3, 4, 5} one key comes and one goes. The result is the number of changes,
    // here 1 + 1 = 2, so 0 means that the sets are equal.
    EXPECT_EQ(DiffSortedHashSets(current, wanted, changes), 2u);
    ASSERT_EQ(changes.added.size(), 1u);
    EXPECT_EQ(changes.added[0].key, Key(4, 7));
    ASSERT_EQ(changes.removed.size(), 1u);
    EXPECT_EQ(changes.removed[0].key, Key(1, 7));
    // The combined hash is the keys' chain in order, as the Python model computes it.
    std::string args = "keys";
    // The keys are passed in the set's own order. The chain depends on the order, so sorting is
    // what gives two sets with the same keys the same combined hash.
    for (const HashRecord& r : current.Records())
        args += " " + std::string(Hash128ToString(r.key).c_str());
    EXPECT_EQ(Words(current.GetCombinedHash()) + "\n", RunHashScript(args));
    SortedHashSet<HashRecord> same;
    // The same three keys inserted in another order: no difference may be reported.
    for (uint64_t k : {3u, 1u, 5u})
        same.Add(HashRecord{Key(k, 7)});
    HashSetChanges<HashRecord> none;
    EXPECT_EQ(DiffSortedHashSets(current, same, none), 0u);
    dynamic_array<Hash128> gone(kMemTempAlloc);
    // The list of keys to remove need not be sorted and may name keys the set does not have: (9,
    // 9) comes before (5, 7) and matches nothing, yet 1 and 5 both go.
    gone.push_back(Key(1, 7));
    gone.push_back(Key(9, 9));
    gone.push_back(Key(5, 7));
    current.RemoveKeys(gone);
    ASSERT_EQ(current.Size(), 1u);
    EXPECT_EQ(current.Records()[0].key, Key(3, 7));
}

// The count is processors times usage over 100, rounded down, with usage limited to 100 and at
// least one thread as the result. So 3 processors at 99 percent give 2.97 and thus 2, 4 at 150
// percent give 4, and 16 at -10 percent give 1.
TEST(GIWorkers, ThreadCounts)
{
    struct Case
    {
        int processors, usage, threads;
    };
    const Case cases[] = {{4, 25, 1}, {4, 100, 4}, {4, 0, 1}, {8, 50, 4}, {4, 150, 4}, {1, 100, 1}, {16, -10, 1}, {3, 99, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeGIWorkerThreadCount(c.processors, c.usage), c.threads) << c.processors << " " << c.usage;
}

namespace
{
// A system of n clusters in a row facing a red sky, for solves on the worker threads.
struct TinySystem
{
    // These vectors own the arrays that the three structures below point into. A copied TinySystem
    // would still point into the source's vectors, so the tests keep each one in place, and it
    // must outlive any system built on it.
    std::vector<float> positions, normals, areas, vis, ff, sky, weights;
    std::vector<int32_t> texels;
    Enlighten::InputWorkspace iws;
    Enlighten::PrecomputedVisibilityData visibility;
    Enlighten::RadSystemCore core;
    // Builds n clusters one unit apart with unit area, full light visibility and normals along +Y.
    // Each of the n output texels takes its own cluster with weight 1, and -1 marks its three
    // unused slots. One of the six sky weights of a cluster is 1.
    explicit TinySystem(uint64_t id, int n = 4)
    {
        for (int i = 0; i < n; ++i)
        {
            positions.insert(positions.end(), {(float)i, 0, 0});
            normals.insert(normals.end(), {0, 1, 0});
            areas.push_back(1);
            vis.push_back(1);
            sky.insert(sky.end(), {0, 0, 1, 0, 0, 0});
            texels.insert(texels.end(), {i, -1, -1, -1});
            weights.insert(weights.end(), {1, 0, 0, 0});
        }
        // All form factors are 0, so the clusters pass no light to each other and only the sky and
        // direct light can reach them.
        ff.assign((size_t)n * n, 0.0f);
        iws.systemId.A = id;
        iws.clusterCount = n;
        iws.positions = positions.data();
        iws.normals = normals.data();
        iws.areas = areas.data();
        // The three structures carry the same system id and cluster count, because they describe
        // one system.
        visibility.systemId = iws.systemId;
        visibility.clusterCount = n;
        visibility.lightVisibility = vis.data();
        core.systemId = iws.systemId;
        core.outputWidth = n;
        core.outputHeight = 1;
        core.clusterCount = n;
        core.formFactors = ff.data();
        core.skyWeights = sky.data();
        core.texelClusters = texels.data();
        core.texelWeights = weights.data();
    }
};
}  // namespace

TEST(GIWorkers, TheGroupRunsPassesOnEnlightenWorkerThreads)
{
    struct Case
    {
        int threads;
        int systems;
    };
    // One system on one thread, more systems than threads, and more threads than systems.
    for (const Case c : {Case{1, 1}, Case{2, 5}, Case{3, 2}})
    {
        // The capture starts before the group is made, because the lines counted at the end are
        // printed when threads start.
        testing::internal::CaptureStdout();
        GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(c.threads);
        group->Stop();  // never started: nothing happens
        // The braces clear every property that is not set here.
        Enlighten::UpdateManagerProperties p{};
        p.m_ThreadGroup = group;
        HLRTManager* manager = CreateHLRTManager(p);
        ASSERT_NE(manager, nullptr);
        // The test has not called Start: making the manager started the group it was given.
        EXPECT_TRUE(group->IsStarted());
        std::vector<TinySystem*> tiny;
        AtlasTextureSet set;
        // Each system counts as two users of the set, so the count starts at twice their number
        // and has to fall to 0 when all are destroyed.
        set.userCount.store(2 * c.systems);
        set.pendingCount.store(0);
        for (int s = 0; s < c.systems; ++s)
        {
            tiny.push_back(new TinySystem(100 + s));
            // The base interface returns a general system; the cast holds because this manager
            // allocates AtlasedSystem objects, which carry the pointer to the texture set.
            AtlasedSystem* system = static_cast<AtlasedSystem*>(manager->AllocateSystem(&tiny.back()->iws, &tiny.back()->visibility, 1));
            Enlighten::IGpuTexture* outputs[2] = {nullptr, nullptr};
            system->SetSolutionSpace(Enlighten::MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(&tiny.back()->core, outputs, 6));
            system->m_AtlasTextureSet = &set;
            // The same default GUID is passed to UpdateEnvironment below; it ties the system to
            // that sky.
            system->SetSystemEnvironment(Geo::GeoGuid());
            ASSERT_TRUE(manager->AddSystem(system));
        }
        // Six faces of 2 x 2 texels with four floats each, 96 floats in all.
        std::vector<float> cube(6 * 4 * 4, 0.0f);
        for (int t = 0; t < 4; ++t)
            cube[(size_t)(4 * 4 + t * 4)] = 2.0f;  // +Y red
        manager->UpdateEnvironment(Geo::GeoGuid(), 2, cube.data());
        manager->Update();
        // The pass runs on the worker threads, so results are read only after Flush.
        manager->Flush();
        EXPECT_EQ(manager->GetPassCount(), 1);
        // All systems share the set, yet each flag ends at 1 and not at the number of systems: it
        // is a mark, not a counter.
        EXPECT_EQ(set.dirty[0].load(), 1);
        EXPECT_EQ(set.dirty[1].load(), 1);
        EXPECT_EQ(manager->GetSystemCount(), c.systems);
        // Starting again replaces the threads.
        group->Start();
        // Nothing in the inputs has changed since the first pass, so the systems are marked before
        // another one is asked for.
        manager->MarkAllDirty();
        manager->Update();
        manager->Flush();
        EXPECT_EQ(manager->GetPassCount(), 2);
        // Releasing the manager destroys its systems and stops the threads, but the group object
        // remains and has to be released on its own below. The TinySystem objects go last, since
        // the systems pointed into their arrays.
        manager->Release();
        // Every system gave its two users back when the manager destroyed it.
        EXPECT_EQ(set.userCount.load(), 0);
        EXPECT_FALSE(group->IsStarted());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string line = Format("Setting up %d worker threads for Enlighten.\n", c.threads).c_str();
        size_t count = 0;
        // Counts every occurrence of the line. Two are expected: one from the manager's creation
        // and one from the explicit Start.
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << out;  // once per start
        EXPECT_NE(out.find("  Thread -> id: "), std::string::npos);
        group->Release();
        for (TinySystem* t : tiny)
            delete t;
    }
}

TEST(GIWorkers, AnAtlasedSystemWithoutASetChangesNoCount)
{
    TinySystem tiny(7);
    // Made directly and not by a manager, so it is the constructor's own null for the set that is
    // checked. Its destructor must then leave out the counting that gives users back.
    AtlasedSystem* system = new AtlasedSystem(&tiny.iws, &tiny.visibility);
    EXPECT_EQ(system->m_AtlasTextureSet, nullptr);
    system->UpdateSolution();  // no solution space: nothing to commit
    delete system;
}

namespace
{
// Hashes that differ only in byte 0. That byte supplies the first two hex digits of a file name,
// so each system's files land in a folder of their own, such as "10" or "20".
Hash128 StoreHash(uint8_t b)
{
    Hash128 h(0x1122334455667788ull, 0x99aabbccddeeff00ull);
    h.hashData.bytes[0] = b;
    return h;
}

// Lets `write` fill a memory stream and returns the bytes, so the library's own writers produce
// the test files.
template<class Write> std::vector<uint8_t> Block(Write write)
{
    Geo::MemoryStream s;
    write(s);
    return s.GetData();
}

// Writes the six files of a system (64 x 32 output, 2 clusters) and the two of a probe set.
void WriteSystem(const std::string& folder, const Hash128& hash, bool withIdMap)
{
    // The system id comes from the first half of the hash, so the files of different hashes
    // describe different systems.
    TinySystem t(hash.hashData.u64[0], 2);
    t.core.outputWidth = 64;
    t.core.outputHeight = 32;
    // The output grows from 2 x 1 to 64 x 32 texels, so the tables made by the constructor are too
    // short and are replaced by ones with four entries per texel. The value -1 everywhere means
    // that no texel uses a cluster.
    std::vector<int32_t> texels((size_t)64 * 32 * 4, -1);
    std::vector<float> weights((size_t)64 * 32 * 4, 0.0f);
    t.core.texelClusters = texels.data();
    t.core.texelWeights = weights.data();
    // A single instance, to which both clusters belong; the albedo and emission arrays hold three
    // values per cluster.
    std::vector<Geo::GeoGuid> instances(1);
    std::vector<int32_t> clusterInstance = {0, 0};
    std::vector<float> uv = {0.25f, 0.5f, 0.75f, 0.5f}, albedo = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, emission(6, 0.0f);
    Enlighten::ClusterAlbedoWorkspaceMaterialData caw;
    caw.systemId = t.iws.systemId;
    caw.clusterCount = 2;
    caw.instanceCount = 1;
    caw.instanceGuids = instances.data();
    caw.clusterInstance = clusterInstance.data();
    caw.clusterUV = uv.data();
    caw.defaultAlbedo = albedo.data();
    caw.defaultEmission = emission.data();
    auto put = [&](const char* extension, const std::vector<uint8_t>& bytes) {
        gitest::WriteBytes(folder + "/" + GetGIFilePath(hash, extension).c_str(), bytes);
    };
    put("iws.sse", Block([&](Geo::IGeoStream& s) { Enlighten::WriteInputWorkspace(t.iws, s); }));
    put("vis", Block([&](Geo::IGeoStream& s) { Enlighten::WritePrecomputedVisibilityData(t.visibility, s); }));
    put("caw", Block([&](Geo::IGeoStream& s) { Enlighten::WriteClusterAlbedoWorkspaceMaterialData(caw, s); }));
    put("rsc.sse", Block([&](Geo::IGeoStream& s) { Enlighten::WriteRadSystemCore(t.core, s); }));
    Geo::GeoRGBXTexture* rgb = Geo::GeoRGBXTexture::Create();
    // The same size as the core's output.
    rgb->Resize(64, 32);
    put("rgb", Block([&](Geo::IGeoStream& s) { rgb->WriteToStream(s); }));
    rgb->Release();
    if (withIdMap)
    {
        // A map of 0 x 0 is valid, so the presence of the file is all that separates the two
        // systems.
        std::vector<uint8_t> ecm;
        gitest::Append(ecm, int32_t(0));
        gitest::Append(ecm, int32_t(0));
        put("ecm", ecm);
    }
}
}  // namespace

TEST(GIDataStore, LoadsUnloadsCommitsAndMakesRuntimeInputs)
{
    const std::string folder = gitest::MakeTempFolder();
    // No files are written for `missing`; `noIdMap` has all but one.
    const Hash128 good = StoreHash(0x10), noIdMap = StoreHash(0x20), missing = StoreHash(0x30);
    WriteSystem(folder, good, true);
    WriteSystem(folder, noIdMap, false);
    {
        // The store has its own scope, so it is gone before the folder is removed.
        RadiosityDataStore store;
        gitest::LogCapture log;
        // A system whose id map is missing leaves no entry and no loaded hash.
        EXPECT_FALSE(store.LoadSystemCore(folder.c_str(), noIdMap));
        EXPECT_EQ(store.GetSystemData(noIdMap), nullptr);
        EXPECT_EQ(store.GetLoadedSystems().Size(), 0u);
        EXPECT_EQ(log.Count("Failed opening GI file"), 1u);
        EXPECT_FALSE(store.LoadInputWorkspace(folder.c_str(), missing));
        // A failed load must not leave an empty entry behind, or later lookups would find data
        // without content.
        EXPECT_EQ(store.GetSystemEntryCount(), 0u);

        // The four loads share one entry. The runtime inputs checked below exist afterwards
        // without a CreateRuntimeInputs call in this test.
        ASSERT_TRUE(store.LoadInputWorkspace(folder.c_str(), good));
        ASSERT_TRUE(store.LoadVisibilityData(folder.c_str(), good));
        ASSERT_TRUE(store.LoadSystemCore(folder.c_str(), good));
        ASSERT_TRUE(store.LoadClusterAlbedoWorkspace(folder.c_str(), good));
        RadiosityData* data = store.GetSystemData(good);
        ASSERT_NE(data, nullptr);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(data->GetInputTextureSize(w, h));
        // The input textures are half the output in each direction: 64 x 32 becomes 32 x 16.
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 16);
        uint8_t* albedo = data->GetAlbedoTextureData();
        ASSERT_NE(albedo, nullptr);
        EXPECT_NE(data->emissiveTextureData, nullptr);
        EXPECT_NE(data->GetAlbedoBuffer(), nullptr);
        EXPECT_EQ(data->GetAlbedoBuffer()->clusterCount, 2);
        // 32 x 16 texels of four bytes are 2048 bytes; a new albedo texture must be cleared.
        std::vector<uint8_t> zeros(2048, 0);
        EXPECT_EQ(0, memcmp(albedo, zeros.data(), 2048));
        // A core of size 0 is refused by the kit: the inputs are not made and nothing is allocated.
        data->ReleaseRuntimeInputs();
        // The width is kept so that the store continues with the core it loaded once the refusal
        // has been checked.
        const int32_t savedWidth = data->radiosityCore->outputWidth;
        data->radiosityCore->outputWidth = 0;
        EXPECT_FALSE(data->CreateRuntimeInputs());
        EXPECT_EQ(data->GetAlbedoBuffer(), nullptr);
        EXPECT_EQ(data->dynamicMaterialWorkspace, nullptr);
        data->radiosityCore->outputWidth = savedWidth;

        // Loading fills only the loaded set; this call brings the committed set in line with it.
        store.CommitLoaded();
        EXPECT_EQ(store.GetCommittedSystems().Size(), 1u);
        store.UnloadSystem(missing);  // not loaded: nothing changes
        EXPECT_EQ(store.GetLoadedSystems().Size(), 1u);
        SortedHashSet<HashRecord> none;
        // With an empty set of wanted systems everything goes: the data, the loaded record and the
        // committed record.
        store.UnloadSystemsNotIn(none);
        EXPECT_EQ(store.GetSystemData(good), nullptr);
        EXPECT_EQ(store.GetLoadedSystems().Size(), 0u);
        EXPECT_EQ(store.GetCommittedSystems().Size(), 0u);
    }
    gitest::RemoveTree(folder);
}

TEST(GIMetaPass, DilationDownsamplingAndEmissionFlags)
{
    // One red texel at (1, 1) of an empty 4 x 4 image fills its 3 x 3 block and nothing else.
    std::vector<uint8_t> image(4 * 4 * 4, 0), out(4 * 4 * 4, 0);
    uint8_t* t = &image[(1 * 4 + 1) * 4];
    // Alpha marks a texel as filled, so the red value alone would not spread.
    t[0] = 255, t[3] = 255;
    // The fourth argument asks for downsampling and the fifth for dilation; this call only
    // dilates.
    DilateAndDownsample(image.data(), 4, 4, 0, 1, out.data(), nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* o = &out[(size_t)(y * 4 + x) * 4];
            const bool inside = x <= 2 && y <= 2;
            EXPECT_EQ(o[0], inside ? 255 : 0) << x << "," << y;
            EXPECT_EQ(o[3], inside ? 255 : 0) << x << "," << y;
        }
    // With an id map, an empty texel next to a texel of another id stays empty; a map of another
    // size is not read.
    DilationIdMap map;
    // Every texel has id 1 except (1, 1) and its right neighbour (2, 1), which have 2. The red may
    // therefore spread to the right but not to the corner.
    std::vector<int32_t> ids(16, 1);
    ids[1 * 4 + 1] = 2;
    ids[1 * 4 + 2] = 2;
    map.ids = ids.data();
    map.width = 4;
    map.height = 4;
    DilateAndDownsample(image.data(), 4, 4, 0, 1, out.data(), &map);
    EXPECT_EQ(out[(1 * 4 + 2) * 4 + 3], 255);  // same id
    EXPECT_EQ(out[(0 * 4 + 0) * 4 + 3], 0);    // another id
    // The same ids with a width that does not fit the image: the corner fills again, as it does
    // without a map.
    map.width = 2;
    DilateAndDownsample(image.data(), 4, 4, 0, 1, out.data(), &map);
    EXPECT_EQ(out[(0 * 4 + 0) * 4 + 3], 255);
    // The ids belong to the vector, so the map lets go of them before both go out of scope.
    map.ids = nullptr;
    // Half weights: alpha (S / N), colour (sum / S).
    std::vector<uint8_t> two(3 * 1 * 4, 0), twoOut(3 * 4, 0);
    // The left texel has alpha 1 and the right one 51 / 255 = 0.2, with the empty texel between
    // them. It gets alpha (1 + 0.2) / 2 = 0.6, as only the two filled neighbours are counted. Its
    // red is weighted by alpha: (200 + 0.2 * 100) / 1.2 = 183.3, stored as 183.
    two[0] = 200, two[3] = 255;
    two[8] = 100, two[11] = 51;
    DilateAndDownsample(two.data(), 3, 1, 0, 1, twoOut.data(), nullptr);
    EXPECT_EQ(twoOut[4 + 3], (uint8_t)((1.0f + 0.2f) / 2 * 255.0f));
    EXPECT_EQ(twoOut[4 + 0], (uint8_t)((1.0f * 200 / 255 + 0.2f * 100 / 255) / 1.2f * 255.0f));
    // Downsampling averages 2 x 2 blocks with truncation; all-empty stays all zero.
    std::vector<uint8_t> block = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43}, small(4);
    DilateAndDownsample(block.data(), 2, 2, 1, 0, small.data(), nullptr);
    // The red values 10, 11, 12 and 13 average 11.5, which is cut to 11.
    EXPECT_EQ(small, (std::vector<uint8_t>{11, 21, 31, 41}));
    // The output starts as 9 everywhere, so texels that are never written would be noticed.
    std::vector<uint8_t> empty(8 * 8 * 4, 0), emptyOut(4 * 4 * 4, 9);
    DilateAndDownsample(empty.data(), 8, 8, 1, 1, emptyOut.data(), nullptr);
    EXPECT_EQ(emptyOut, std::vector<uint8_t>(4 * 4 * 4, 0));
    // ARGB to RGBA.
    std::vector<uint8_t> argb = {1, 2, 3, 4};
    SwizzleARGBToRGBA(argb.data(), 1, 1);
    EXPECT_EQ(argb, (std::vector<uint8_t>{2, 3, 4, 1}));
    struct Flags
    {
        int gi;
        bool realtime, baked;
    };
    // Bit 1 stands for real-time emission and bit 2 for baked emission. Bit 4 turns both off,
    // which is why 5 and 6 give neither.
    for (const Flags f : {Flags{2, false, true}, Flags{6, false, false}, Flags{5, false, false}, Flags{1, true, false}, Flags{3, true, true}})
    {
        EXPECT_EQ(HasRealtimeEmission(f.gi), f.realtime) << f.gi;
        EXPECT_EQ(HasBakedEmission(f.gi), f.baked) << f.gi;
    }
}

TEST(GISkyEnvironment, FacesConvertToLinearFloatsWithTheIntensityInGammaSpace)
{
    struct Case
    {
        const char* name;
        bool isFloat;
        float value;  // red of every texel (0..1)
        float intensity;
        bool gammaStep;
        float expected;
    };
    // The two directions of the sRGB curve, each with its linear part near black, written out here
    // so that the expected values do not come from the code under test.
    auto g2l = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    auto l2g = [](float c) { return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; };
    // The intensity acts on the gamma value: 200 at half intensity is decoded as 100, not decoded
    // first and then halved. Without the gamma step the value is encoded, scaled and decoded
    // again. 0.75 x 2 = 1.5 lies above the range of the curve and takes the power instead.
    const Case cases[] = {
        {"bytes, gamma step", false, 128 / 255.0f, 1.0f, true, g2l(128 / 255.0f)},
        {"bytes, half intensity", false, 200 / 255.0f, 0.5f, true, g2l(100 / 255.0f)},
        {"floats, gamma step", true, 0.25f, 2.0f, true, g2l(0.5f)},
        {"floats in linear space: intensity on the gamma value", true, 0.25f, 0.5f, false, g2l(l2g(0.25f) * 0.5f)},
        {"floats above one: the 2.2 power", true, 0.75f, 2.0f, true, std::pow(1.5f, 2.2f)},
    };
    for (const Case& c : cases)
    {
        const int n = 2;
        std::vector<float> texels(n * n * 4, 0.0f);
        std::vector<uint8_t> bytes(n * n * 4, 0);
        for (int t = 0; t < n * n; ++t)
        {
            // The source order is alpha, red, green, blue, so red is element 1. Alpha stays 0 in
            // the source, while the converted face has to report 1.
            texels[t * 4 + 1] = c.value;
            // Rounding matters: 128 / 255 * 255 may come out just below 128 in floats, and a plain
            // cast would then give 127.
            bytes[t * 4 + 1] = (uint8_t)std::lround(c.value * 255.0f);
        }
        ImageReference image = c.isFloat ? ImageReference(n, n, n * 16, kTexFormatARGBFloat, reinterpret_cast<uint8_t*>(texels.data()))
                                         : ImageReference(n, n, n * 4, kTexFormatARGB32, bytes.data());
        std::vector<float> buffer(6 * n * n * 4, -1.0f);
        gi::ConvertEnvironmentFace(image, 3, c.intensity, c.gammaStep, buffer.data());
        // Each face takes n * n * 4 = 16 floats, so face 3 starts at float 48. The -1 fill shows
        // whether anything before it was written.
        const float* face = &buffer[3 * n * n * 4];
        EXPECT_NEAR(face[0], c.expected, 1e-5) << c.name;
        EXPECT_EQ(face[1], 0.0f) << c.name;
        EXPECT_EQ(face[3], 1.0f) << c.name;
        EXPECT_EQ(buffer[0], -1.0f) << c.name;  // other faces untouched
    }
}

namespace
{
// A clock that stands still, so the next cycle time can be compared with an exact number.
double FixedClock() { return 100.0; }
}  // namespace

TEST(GIDebugView, SelectionCycleAndOverlaySize)
{
    // Four renderers without objects (the selection's index moves; nothing resolves to renderer ids).
    dynamic_array<GIRendererEntry> list(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
        list.push_back(GIRendererEntry{nullptr, Hash128(1, 1)});
    GIDebugVisualisationData data;
    data.clock = FixedClock;
    // The data keeps a pointer to the list, so the changes made to its entries below are seen
    // without setting it again.
    data.SetRendererList(&list);
    struct Skip
    {
        int from, n, to;
    };
    // The index wraps in both directions over four entries: 3 - 5 = -2 becomes 2, and 1 + 8 = 9
    // becomes 1.
    for (const Skip s : {Skip{3, 1, 0}, Skip{3, -5, 2}, Skip{0, -1, 3}, Skip{1, 8, 1}, Skip{2, 0, 2}})
    {
        data.index = s.from;
        data.SkipInstances(s.n);
        EXPECT_EQ(data.index, s.to) << s.from << " " << s.n;
    }
    // Every renderer in the selected system: skipping systems comes back and keeps the selection.
    data.system = Hash128(1, 1);
    data.index = 2;
    data.SkipSystems(1);
    EXPECT_EQ(data.index, 2);
    // Another system two entries on: one system step lands there.
    list[0].systemGuid = Hash128(2, 2);
    data.SkipSystems(1);
    EXPECT_EQ(data.index, 0);
    EXPECT_EQ(data.system, Hash128(2, 2));
    // Play twice keeps the selection; stop then play starts from index 0 again.
    data.index = 3;
    // The flag is cleared directly, so the next call counts as a start whatever the state was
    // before.
    data.cycleMode = false;
    data.SetCycleMode(true);
    EXPECT_EQ(data.index, 0);
    // The fixed clock says 100 and a step lasts two seconds.
    EXPECT_DOUBLE_EQ(data.nextCycleTime, 102.0);
    data.index = 2;
    data.SetCycleMode(true);
    EXPECT_EQ(data.index, 2);
    data.SetCycleMode(false);
    data.SetCycleMode(true);
    EXPECT_EQ(data.index, 0);
    // Overlay sizes: 64 x 32 on 1024 x 768 at scale 1 is width-limited to 1014 x 507; unscaled it is
    // drawn at texture size; a texture of no size draws nothing.
    struct Size
    {
        int tw, th, sw, sh;
        float scale;
        int w, h;
    };
    // A scaled overlay keeps a margin of 10 pixels and the texture's proportions. The tall texture
    // is limited by the height: 768 - 10 = 758, and half of that is 379. The row with width 0
    // keeps its size, even at scale 1.
    for (const Size s : {Size{64, 32, 1024, 768, 1.0f, 1014, 507}, Size{64, 32, 1024, 768, 0.0f, 64, 32}, Size{32, 64, 1024, 768, 1.0f, 379, 758},
                         Size{0, 32, 1024, 768, 1.0f, 0, 32}})
    {
        // Starting from -1 shows that both results are written, even for the texture without a
        // width.
        int w = -1, h = -1;
        ComputeGIOverlaySize(s.tw, s.th, s.sw, s.sh, s.scale, w, h);
        EXPECT_EQ(w, s.w) << s.tw << "x" << s.th;
        EXPECT_EQ(h, s.h) << s.tw << "x" << s.th;
    }
}

// A terrain split into 2 x 2 chunk systems: the meta pass of chunk k draws the terrain with the
// chunk's part of its main texture, and places the quad by the terrain's lightmap scale-offset in
// the system combined with its "m_ChunkDynamicUVST"; without chunks the entry keeps its own.
TEST(GIMetaPass, TerrainChunkSystemsDrawTheirPartOfTheTerrain)
{
    LightmapSettings* settings = NewObject<LightmapSettings>();
    settings->Reset();
    // The code under test finds the settings through the manager context, so they are registered
    // here and taken out again before they are destroyed.
    SetManagerInContext(kLightmapSettings, settings);
    Terrain* terrain = NewObject<Terrain>();
    terrain->SetChunkDynamicUVST(Vector4f(2.0f, 2.0f, -0.5f, -1.0f));
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // The same terrain is entered four times, once per chunk system. System k covers the one
    // renderer entry at index k, and its hash 100 + k is what the queries below use.
    for (int k = 0; k < 4; ++k)
    {
        EnlightenRendererInformation info;
        info.renderer = PPtr<Object>(terrain);
        info.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.0625f);
        info.systemId = k;
        mapping.m_Renderers.push_back(info);
        EnlightenSystemInformation system;
        system.rendererIndex = (uint32_t)k;
        system.rendererSize = 1;
        system.inputSystemHash = Hash128(100 + k, 7);
        mapping.m_Systems.push_back(system);
    }
    EnlightenTerrainChunksInformation chunks;
    // The chunks use consecutive system ids from this one on, 0 to 3 for the 2 x 2 grid.
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    mapping.m_TerrainChunks.push_back(chunks);
    // The lookup is built from the lists, so it comes after they are filled.
    mapping.BuildRendererLookup();

    struct Case
    {
        int system;
        Vector4f chunk;
    };
    // The scale is one over the number of chunks and the offset is the chunk's column and row
    // times that. System 3 is column 1, row 1, so its part starts at (0.5, 0.5); system 1 is
    // column 1, row 0.
    for (const Case c : {Case{0, Vector4f(0.5f, 0.5f, 0.0f, 0.0f)}, Case{1, Vector4f(0.5f, 0.5f, 0.5f, 0.0f)}, Case{3, Vector4f(0.5f, 0.5f, 0.5f, 0.5f)}})
    {
        dynamic_array<MetaRendererEntry> list(kMemTempAlloc);
        CollectSystemMetaRenderers(Hash128(100 + c.system, 7), list);
        ASSERT_EQ(list.size(), 1u) << c.system;
        EXPECT_EQ(list[0].instanceID, terrain->GetInstanceID());
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(list[0].chunkST[i], c.chunk[i]) << c.system << " " << i;
        // (s.x k.x, s.y k.y, s.x k.z + s.z, s.y k.w + s.w) with s the entry's scale-offset.
        EXPECT_FLOAT_EQ(list[0].lightmapST.x, 1.0f);
        EXPECT_FLOAT_EQ(list[0].lightmapST.y, 0.5f);
        EXPECT_FLOAT_EQ(list[0].lightmapST.z, 0.5f * -0.5f + 0.125f);
        EXPECT_FLOAT_EQ(list[0].lightmapST.w, 0.25f * -1.0f + 0.0625f);
    }
    // A system no terrain chunk names: the renderer's own scale-offset, the whole texture.
    mapping.m_TerrainChunks.clear();
    dynamic_array<MetaRendererEntry> list(kMemTempAlloc);
    CollectSystemMetaRenderers(Hash128(102, 7), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FLOAT_EQ(list[0].lightmapST.x, 0.5f);
    EXPECT_FLOAT_EQ(list[0].lightmapST.w, 0.0625f);
    EXPECT_FLOAT_EQ(list[0].chunkST.x, 1.0f);
    EXPECT_FLOAT_EQ(list[0].chunkST.z, 0.0f);

    // The context must not keep a pointer to settings that are about to be destroyed.
    SetManagerInContext(kLightmapSettings, nullptr);
    DestroySingleObject(terrain);
    DestroySingleObject(settings);
}

// The probe output goes to the scene's light probes; when those are destroyed and a later scene
// update brings others, the new ones take the buffer and the destroyed ones are never touched (the
// manager keeps them by instance id); the manager's end detaches the buffer.
TEST(GIRuntimeManager, TheProbeOutputFollowsTheScenesLightProbesAfterTheOldOnesAreDestroyed)
{
    LightmapSettings* settings = NewObject<LightmapSettings>();
    settings->Reset();
    SetManagerInContext(kLightmapSettings, settings);
    // Makes probes along the x axis with as many zero baked coefficients as positions, so both
    // arrays agree in length.
    const auto makeProbes = [](int count) {
        LightProbes* probes = NewObject<LightProbes>();
        for (int i = 0; i < count; ++i)
            probes->GetData().positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
        std::vector<SphericalHarmonicsL2> none(static_cast<size_t>(count));
        for (SphericalHarmonicsL2& sh : none)
            sh.SetZero();
        probes->SetBakedCoefficients(none.data(), count);
        return probes;
    };
    LightProbes* first = makeProbes(3);
    settings->SetLightProbes(first);
    // Declared outside the manager's scope, because these probes are looked at once more after the
    // manager is gone.
    LightProbes* second = nullptr;
    {
        EnlightenRuntimeManager manager;
        manager.UpdateScene("");
        EXPECT_NE(first->GetRealtimeCoefficients(), nullptr);
        // The probes go while the manager still has its output attached to them; the next
        // UpdateScene has to cope with an object that no longer exists.
        DestroySingleObject(first);
        // Five probes instead of three, so an output sized for the old set would not fit the new
        // one.
        second = makeProbes(5);
        settings->SetLightProbes(second);
        manager.UpdateScene("");
        EXPECT_NE(second->GetRealtimeCoefficients(), nullptr);
    }
    // The probes outlive the manager that owned the buffer, so its destructor has to clear their
    // pointer.
    EXPECT_EQ(second->GetRealtimeCoefficients(), nullptr);
    SetManagerInContext(kLightmapSettings, nullptr);
    DestroySingleObject(second);
    DestroySingleObject(settings);
}
