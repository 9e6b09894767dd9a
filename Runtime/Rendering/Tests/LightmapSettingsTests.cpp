// Lightmap settings: the stored form against Tests/Data/make_lightmap_settings_golden.py (both byte
// orders, the safe reader and its conversions of older data, the writer's environment-mode rule),
// the checks after a read, the real-time GI scene mapping's lookups, appends and removals, the
// record render-side holders keep, and the decode vectors.
#include "RenderingTestSupport.h"

#include "Foundation/Log/Log.h"
#include "Math/ColorUtility.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Texture2D.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Where the listener puts its messages. The listener is a plain function without a context
// argument, so it finds the active capture through this global; null means that nobody is
// collecting.
std::vector<std::string>* gLog = nullptr;
// Keeps the message text and ignores the other arguments, so a test counts messages of every kind
// and not just errors.
void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLog)
        gLog->push_back(message.c_str());
}
// Collects log messages for the length of a scope. There is one global slot, so captures must not
// be nested: the end of the inner one would silence the outer one.
struct LogCapture
{
    std::vector<std::string> entries;
    LogCapture()
    {
        // The target is set before the listener is installed, and the destructor goes the other
        // way round, so the listener does not run without a place to write to.
        gLog = &entries;
        SetLogMessageListener(CaptureLog);
    }
    ~LogCapture()
    {
        SetLogMessageListener(nullptr);
        gLog = nullptr;
    }
};

dynamic_array<uint8_t> Golden(const char* name) { return storedobject::ReadGolden("Runtime/Rendering/Tests/Data/", name); }
// A std::vector can be compared and printed by gtest in EXPECT_EQ.
std::vector<uint8_t> Plain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

struct LooseSettings
{
    LightmapSettings* settings;
    LooseSettings()
    {
        settings = NewObject<LightmapSettings>();
        // Tests start from the reset defaults. The object is not made the active settings manager;
        // a test that needs that installs it itself.
        settings->Reset();
    }
    ~LooseSettings() { DestroySingleObject(settings); }
};

// Reader fixes the byte order, false for little-endian and true for big-endian; the returned count
// is what the read consumed.
template<class Reader>
size_t ReadSettings(const dynamic_array<uint8_t>& bytes, LightmapSettings& settings)
{
    return storedobject::ReadStreamed<Reader>(bytes, settings);
}

// Reads through the stored type tree, so the data may have an older layout than the current class.
size_t SafeReadSettings(const char* treeName, const char* dataName, LightmapSettings& settings)
{
    const dynamic_array<uint8_t> treeBytes = Golden(treeName);
    const dynamic_array<uint8_t> data = Golden(dataName);
    return storedobject::ReadWithStoredTree(treeBytes, data, settings);
}

dynamic_array<uint8_t> WriteSettings(LightmapSettings& settings) { return storedobject::WriteStreamed(settings); }

// The hash the golden script makes from a seed.
Hash128 ScriptHash(int seed)
{
    Hash128 hash;
    // Byte i is the low eight bits of seed * 17 + i * 3: seed 2 gives 34, 37, 40 and so on up to
    // 79, and seed 20 starts at 340 - 256 = 84. 17 is odd, so seeds from 0 to 255 all give
    // different hashes.
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>((seed * 17 + i * 3) & 0xFF);
    return hash;
}

void ExpectGoldenSettings(const LightmapSettings& s)
{
    const EnlightenSceneMapping& m = s.GetEnlightenSceneMapping();
    // The sizes are asserted before the elements are indexed. A failed ASSERT leaves this helper
    // and not the calling test, which goes on with its next step.
    ASSERT_EQ(2u, m.m_Renderers.size());
    EXPECT_EQ(0.5f, m.m_Renderers[0].dynamicLightmapSTInSystem.x);
    EXPECT_EQ(0.0625f, m.m_Renderers[0].dynamicLightmapSTInSystem.w);
    EXPECT_EQ(1, m.m_Renderers[1].systemId);
    EXPECT_EQ(ScriptHash(2), m.m_Renderers[1].instanceHash);
    ASSERT_EQ(2u, m.m_Systems.size());
    EXPECT_EQ(1u, m.m_Systems[1].rendererIndex);
    EXPECT_EQ(12, m.m_Systems[1].atlasOffsetX);
    EXPECT_EQ(16, m.m_Systems[1].atlasOffsetY);
    EXPECT_EQ(ScriptHash(5), m.m_Systems[1].inputSystemHash);
    EXPECT_EQ(ScriptHash(6), m.m_Systems[1].radiositySystemHash);
    ASSERT_EQ(2u, m.m_Probesets.size());
    EXPECT_EQ(ScriptHash(8), m.m_Probesets[1]);
    ASSERT_EQ(1u, m.m_SystemAtlases.size());
    EXPECT_EQ(256, m.m_SystemAtlases[0].atlasSize);
    EXPECT_EQ(ScriptHash(9), m.m_SystemAtlases[0].atlasHash);
    ASSERT_EQ(1u, m.m_TerrainChunks.size());
    EXPECT_EQ(1, m.m_TerrainChunks[0].firstSystemId);
    // The readers build the renderer lookup: both renderers carry id 0, the first one is found.
    EXPECT_EQ(&m.m_Renderers[0], m.GetRenderer(0));
    EXPECT_EQ(2u, s.GetLightmaps().size());
    EXPECT_EQ(2, s.GetLightmapsMode());
    const GISettings& gi = s.GetGISettings();
    EXPECT_EQ(1.5f, gi.m_BounceScale);
    EXPECT_EQ(2.5f, gi.m_IndirectOutputScale);
    EXPECT_EQ(3.5f, gi.m_AlbedoBoost);
    EXPECT_EQ(0.75f, gi.m_TemporalCoherenceThreshold);
    // Stored as 0 with baked lightmaps off, the combination that the writer's rule for the
    // environment mode is tested with below.
    EXPECT_EQ(0u, gi.m_EnvironmentLightingMode);
    EXPECT_FALSE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    EXPECT_EQ(40, s.GetRuntimeCPUUsage());
}

EnlightenSystemInformation System(uint32_t rendererIndex, uint32_t rendererSize, int32_t atlasIndex, int hashSeed)
{
    EnlightenSystemInformation system;
    system.rendererIndex = rendererIndex;
    system.rendererSize = rendererSize;
    system.atlasIndex = atlasIndex;
    system.inputSystemHash = ScriptHash(hashSeed);
    // The radiosity hash is made from a seed 100 higher, so a lookup that returns the wrong one of
    // the two hashes is noticed: input seed 25 goes with radiosity seed 125.
    system.radiositySystemHash = ScriptHash(hashSeed + 100);
    return system;
}

EnlightenRendererInformation RendererInfo(int instanceID, int systemId, int hashSeed)
{
    EnlightenRendererInformation info;
    // Sets just the id; no renderer object exists behind it, since the mapping's lookups go by id
    // alone.
    info.renderer.SetInstanceID(instanceID);
    info.systemId = systemId;
    info.instanceHash = ScriptHash(hashSeed);
    return info;
}

EnlightenSystemAtlasInformation Atlas(int firstSystemId)
{
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    atlas.firstSystemId = firstSystemId;
    return atlas;
}

// A scene's mapping: `systems` systems of one renderer each, `atlases` atlases (system i in atlas
// i % atlases), one probe set; ids start at `firstID`.
EnlightenSceneMapping SceneMapping(int systems, int atlases, int firstID, int hashBase)
{
    EnlightenSceneMapping m;
    for (int i = 0; i < systems; ++i)
    {
        // Renderer i points to system i and the next line points back with a block of one
        // renderer. Validate checks both directions, so they have to agree.
        m.m_Renderers.push_back(RendererInfo(firstID + i, i, hashBase + i));
        m.m_Systems.push_back(System(static_cast<uint32_t>(i), 1, i % atlases, hashBase + i));
    }
    // Atlas a names system a as its first, which agrees with i % atlases as long as there are at
    // least as many systems as atlases. With 3 systems and 2 atlases the systems lie in atlases 0,
    // 1, 0 and the first systems are 0 and 1.
    for (int a = 0; a < atlases; ++a)
        m.m_SystemAtlases.push_back(Atlas(a));
    m.m_Probesets.push_back(ScriptHash(hashBase + 50));
    // Comes after the renderers are in place, because GetRenderer answers from this lookup.
    m.BuildRendererLookup();
    return m;
}
}  // namespace

TEST(LightmapSettingsTransfer, EveryBackEndMatchesTheIndependentEncoding)
{
    LooseSettings little;
    const dynamic_array<uint8_t> le = Golden("lightmapsettings_le.bin");
    // The read has to consume exactly the whole file; a field missed or read twice would change
    // the count.
    EXPECT_EQ(le.size(), ReadSettings<StreamedBinaryRead<false> >(le, *little.settings));
    ExpectGoldenSettings(*little.settings);

    // New settings for each reader, so no value can be left over from the read before.
    LooseSettings big;
    const dynamic_array<uint8_t> be = Golden("lightmapsettings_be.bin");
    EXPECT_EQ(be.size(), ReadSettings<StreamedBinaryRead<true> >(be, *big.settings));
    ExpectGoldenSettings(*big.settings);

    LooseSettings safe;
    SafeReadSettings("lightmapsettings_typetree.bin", "lightmapsettings_le.bin", *safe.settings);
    ExpectGoldenSettings(*safe.settings);

    // Written back: the bytes of the script. Without baked lightmaps a mode of 1 is stored as 0,
    // and the object keeps its 1.
    EXPECT_EQ(Plain(le), Plain(WriteSettings(*little.settings)));
    // A copy: changes to it reach the settings through SetGISettings alone.
    GISettings gi = little.settings->GetGISettings();
    gi.m_EnvironmentLightingMode = 1;
    little.settings->SetGISettings(gi);
    // The golden bytes hold mode 0, so equal bytes show that the 1 was written as 0; the next line
    // shows that the writer did not alter the object to do so.
    EXPECT_EQ(Plain(le), Plain(WriteSettings(*little.settings)));
    EXPECT_EQ(1u, little.settings->GetGISettings().m_EnvironmentLightingMode);
    // With baked lightmaps on the mode is stored as it is.
    gi.m_EnableBakedLightmaps = true;
    little.settings->SetGISettings(gi);
    const dynamic_array<uint8_t> baked = WriteSettings(*little.settings);
    LooseSettings reread;
    // Read back instead of compared with a file, as there are no golden bytes for this
    // combination.
    ReadSettings<StreamedBinaryRead<false> >(baked, *reread.settings);
    EXPECT_EQ(1u, reread.settings->GetGISettings().m_EnvironmentLightingMode);
}

TEST(LightmapSettingsTransfer, OlderDataIsConverted)
{
    struct Case
    {
        const char* tree;
        const char* data;
        // The lightmaps mode after conversion, not the stored number.
        int mode;
        uint32_t environmentMode;
        bool baked;
        bool realtime;
    };
    // The two versions differ in more than the mode: version 3 keeps its baked and realtime
    // switches as stored, while version 1 gets fixed ones, baked on and realtime off.
    const Case cases[] = {
        // Version 3: the stored mode 2 reads as 1; the rest as stored.
        {"lightmapsettings_v3_typetree.bin", "lightmapsettings_v3_le.bin", 1, 0, false, true},
        // Version 1: also baked on, realtime off; GI settings 1 with "m_DynamicEnv" false: mode 1.
        {"lightmapsettings_v1_typetree.bin", "lightmapsettings_v1_le.bin", 1, 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        LooseSettings loose;
        // Also for old layouts the reader must consume the data to its end.
        EXPECT_EQ(Golden(c.data).size(), SafeReadSettings(c.tree, c.data, *loose.settings));
        EXPECT_EQ(c.mode, loose.settings->GetLightmapsMode());
        EXPECT_EQ(c.environmentMode, loose.settings->GetGISettings().m_EnvironmentLightingMode);
        EXPECT_EQ(c.baked, loose.settings->GetGISettings().m_EnableBakedLightmaps);
        EXPECT_EQ(c.realtime, loose.settings->GetGISettings().m_EnableRealtimeLightmaps);
        EXPECT_EQ(2u, loose.settings->GetLightmaps().size());
        EXPECT_EQ(40, loose.settings->GetRuntimeCPUUsage());
        // The old data yields no scene mapping, so its systems must be empty and not filled with
        // made-up entries.
        EXPECT_TRUE(loose.settings->GetEnlightenSceneMapping().m_Systems.empty());
    }
}

TEST(LightmapSettingsTransfer, AMappingWithIndicesOutsideItsArraysIsEmptiedWithOneError)
{
    // Installed before the read, so that the error logged during it is caught.
    LogCapture log;
    LooseSettings loose;
    const dynamic_array<uint8_t> bad = Golden("lightmapsettings_badmapping_le.bin");
    // The bad mapping does not cut the read short: the bytes are consumed to their end, and the
    // fields beside the mapping keep their stored values.
    EXPECT_EQ(bad.size(), ReadSettings<StreamedBinaryRead<false> >(bad, *loose.settings));
    const EnlightenSceneMapping& m = loose.settings->GetEnlightenSceneMapping();
    // One bad index empties the related arrays together, because the entries refer to each other
    // by position and a partial mapping would leave indices pointing at nothing.
    EXPECT_TRUE(m.m_Renderers.empty() && m.m_Systems.empty() && m.m_SystemAtlases.empty() && m.m_TerrainChunks.empty());
    // The renderer lookup has to go with the arrays, or an id would still lead to an entry that
    // was removed.
    EXPECT_EQ(nullptr, m.GetRenderer(0));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_NE(std::string::npos, log.entries[0].find("scene mapping holds indices outside its arrays"));
    // The rest of the settings read as stored.
    EXPECT_EQ(2u, loose.settings->GetLightmaps().size());

    // Each kind of stored index is checked.
    struct Case
    {
        const char* what;
        void (*damage)(EnlightenSceneMapping&);
    };
    // The undamaged mapping has 3 renderers, 3 systems and 2 atlases. Each row steps just outside:
    // a block of 2 renderers from index 2 needs a renderer 3, atlas 2 is past 0..1, first system 3
    // is past 0..2, and the scene range covers systems 2 and 3.
    const Case cases[] = {
        {"renderer's system", [](EnlightenSceneMapping& m) { m.m_Renderers[0].systemId = -1; }},
        {"system's renderer block", [](EnlightenSceneMapping& m) { m.m_Systems[2].rendererSize = 2; }},
        {"system's atlas", [](EnlightenSceneMapping& m) { m.m_Systems[0].atlasIndex = 2; }},
        {"atlas's first system", [](EnlightenSceneMapping& m) { m.m_SystemAtlases[0].firstSystemId = 3; }},
        {"chunk block", [](EnlightenSceneMapping& m) {
             EnlightenTerrainChunksInformation chunk;
             chunk.firstSystemId = 2;  // systems 2 and 3 of 3
             chunk.numChunksInX = 2;
             chunk.numChunksInY = 1;
             m.m_TerrainChunks.push_back(chunk);
         }},
        {"scene range", [](EnlightenSceneMapping& m) { m.m_SceneRanges.push_back(SceneRange{7, 2, 2}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EnlightenSceneMapping m = SceneMapping(3, 2, 10, 1);
        // Shows that the mapping is accepted before the damage, so the refusal below comes from
        // the one index that was changed.
        EXPECT_TRUE(m.Validate());
        c.damage(m);
        // Empties the log for each row, so the count of one belongs to this damage alone.
        log.entries.clear();
        EXPECT_FALSE(m.Validate());
        EXPECT_TRUE(m.m_Systems.empty() && m.m_Renderers.empty());
        EXPECT_EQ(1u, log.entries.size());
    }
}

TEST(EnlightenSceneMapping, AnEmptyMappingReportsAbsence)
{
    EnlightenSceneMapping m;
    // The start values are arbitrary marks: a lookup that fails must leave its output arguments as
    // they were, which is checked after the calls.
    Vector4f st(9, 9, 9, 9);
    int32_t first = 42;
    int32_t x = 7, y = 7;
    EXPECT_EQ(nullptr, m.GetRenderer(1));
    EXPECT_EQ(nullptr, m.GetRendererOfSystem(0));
    EXPECT_EQ(0u, m.GetRendererCountOfSystem(0));
    EXPECT_FALSE(m.GetTerrainChunks(1, first, &x, &y));
    EXPECT_FALSE(m.GetTerrainChunkUVST(st, 1, ScriptHash(1)));
    EXPECT_FALSE(m.GetTerrainChunkCounts(x, y, ScriptHash(1)));
    EXPECT_EQ(42, first);
    EXPECT_EQ(9.0f, st.x);
    EXPECT_EQ(7, x);
    // Absence is told by -1 for an index, by null for a pointer and by an invalid hash for a hash.
    EXPECT_EQ(-1, m.GetSystemIndex(ScriptHash(1)));
    EXPECT_EQ(nullptr, m.GetSystemAtlasOfInputSystem(ScriptHash(1)));
    EXPECT_FALSE(m.GetInputSystemHash(1).IsValid());
    EXPECT_FALSE(m.GetInstanceHash(1).IsValid());
    // Without systems no range is recorded here, while Append does record an empty range for a
    // scene that has none.
    m.SetSingleSceneRange(5);
    EXPECT_TRUE(m.m_SceneRanges.empty());
}

TEST(EnlightenSceneMapping, DuplicateRendererIdsFindTheLowestIndexAlsoAfterAnAppend)
{
    EnlightenSceneMapping m;
    // The ids are out of order and 30 appears twice, at index 0 and 2, so the lookup has to order
    // them and still prefer the lowest index.
    m.m_Renderers.push_back(RendererInfo(30, 0, 1));
    m.m_Renderers.push_back(RendererInfo(20, 0, 2));
    m.m_Renderers.push_back(RendererInfo(30, 0, 3));
    m.m_Systems.push_back(System(0, 3, 0, 1));
    m.m_SystemAtlases.push_back(Atlas(0));
    m.BuildRendererLookup();
    EXPECT_EQ(&m.m_Renderers[0], m.GetRenderer(30));
    EXPECT_EQ(&m.m_Renderers[1], m.GetRenderer(20));
    // 25 lies between the two ids present, so a search that settles for a neighbour would be
    // caught.
    EXPECT_EQ(nullptr, m.GetRenderer(25));
    // Goes from the id to the renderer, on to its system 0 and returns that system's input hash,
    // made from seed 1.
    EXPECT_EQ(ScriptHash(1), m.GetInputSystemHash(30));

    EnlightenSceneMapping other;
    other.m_Renderers.push_back(RendererInfo(20, 0, 4));
    other.m_Renderers.push_back(RendererInfo(40, 0, 5));
    other.m_Systems.push_back(System(0, 2, 0, 9));
    other.m_SystemAtlases.push_back(Atlas(0));
    // The appended renderers become indices 3 and 4. Id 20 now exists at 1 and 3 and must still
    // give 1. The other mapping never had its lookup built, so Append has to see to the lookup
    // itself.
    m.Append(8, other);
    EXPECT_EQ(&m.m_Renderers[1], m.GetRenderer(20));
    EXPECT_EQ(&m.m_Renderers[4], m.GetRenderer(40));
    // Renderer 40 pointed to system 0 of its own mapping; after the append that is system 1, whose
    // hash comes from seed 9. The instance hash below is the renderer's own, seed 5.
    EXPECT_EQ(ScriptHash(9), m.GetInputSystemHash(40));
    EXPECT_EQ(ScriptHash(5), m.GetInstanceHash(40));
}

TEST(EnlightenSceneMapping, TerrainChunksGiveTheirPlaceInTheTerrain)
{
    // A terrain (id 77) of 3 x 2 chunks, systems 1..6; system 0 belongs to another renderer.
    EnlightenSceneMapping m;
    m.m_Renderers.push_back(RendererInfo(5, 0, 1));
    m.m_Systems.push_back(System(0, 1, 0, 1));
    for (int j = 0; j < 6; ++j)
    {
        // Each chunk has a renderer entry with the same id 77; the entries differ in their system
        // and hash. Chunk j lies on system 1 + j with seed 20 + j, so the hash tells which chunk
        // is meant.
        m.m_Renderers.push_back(RendererInfo(77, 1 + j, 20 + j));
        m.m_Systems.push_back(System(static_cast<uint32_t>(1 + j), 1, 0, 20 + j));
    }
    m.m_SystemAtlases.push_back(Atlas(0));
    EnlightenTerrainChunksInformation chunk;
    // One record stands for the whole terrain: 3 * 2 = 6 systems from index 1, which ends exactly
    // at the last of the 7 systems.
    chunk.firstSystemId = 1;
    chunk.numChunksInX = 3;
    chunk.numChunksInY = 2;
    m.m_TerrainChunks.push_back(chunk);
    m.BuildRendererLookup();
    ASSERT_TRUE(m.Validate());

    Vector4f st;
    // Chunks are counted along x first: 4 % 3 = 1 is the column and 4 / 3 = 1 the row. x and y
    // hold the scale, 1/3 and 1/2; z and w hold the offset, column / 3 and row / 2.
    ASSERT_TRUE(m.GetTerrainChunkUVST(st, 77, ScriptHash(24)));  // j = 4: column 1, row 1
    EXPECT_FLOAT_EQ(1.0f / 3.0f, st.x);
    EXPECT_FLOAT_EQ(0.5f, st.y);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, st.z);
    EXPECT_FLOAT_EQ(0.5f, st.w);
    ASSERT_TRUE(m.GetTerrainChunkUVST(st, 77, ScriptHash(22)));  // j = 2: column 2, row 0
    EXPECT_FLOAT_EQ(2.0f / 3.0f, st.z);
    EXPECT_FLOAT_EQ(0.0f, st.w);
    // Id 5 is no terrain, and in the next line seed 1 belongs to system 0, outside the terrain's
    // block. Both the id and the hash have to fit.
    EXPECT_FALSE(m.GetTerrainChunkUVST(st, 5, ScriptHash(24)));
    EXPECT_FALSE(m.GetTerrainChunkUVST(st, 77, ScriptHash(1)));

    int32_t first = -1, x = 0, y = 0;
    ASSERT_TRUE(m.GetTerrainChunks(77, first, &x, &y));
    EXPECT_EQ(1, first);
    EXPECT_EQ(3, x);
    EXPECT_EQ(2, y);
    EXPECT_TRUE(m.GetTerrainChunkCounts(x, y, ScriptHash(20)));
    EXPECT_FALSE(m.GetTerrainChunkCounts(x, y, ScriptHash(21))) << "only the chunk's first system counts";
    EXPECT_EQ(ScriptHash(20), m.GetInstanceHash(77)) << "a terrain's hash is its first chunk's";
    dynamic_array<Hash128> radiosity(kMemTempAlloc);
    m.GetRadiositySystemHashes(radiosity);
    ASSERT_EQ(7u, radiosity.size());
    // Hashes come in system order, one for each of the 7 systems; the last system has input seed
    // 25 and so radiosity seed 125.
    EXPECT_EQ(ScriptHash(125), radiosity[6]);
}

TEST(EnlightenSceneMapping, AppendsAndRemovalsRenumberWhatFollows)
{
    // Into an empty mapping: offsets zero, one range.
    EnlightenSceneMapping m;
    // A probe set of the mapping's own, so that it can be told from the ones the appended scenes
    // bring, such as seed 10 + 50 = 60.
    m.m_Probesets.push_back(ScriptHash(99));
    m.Append(1, SceneMapping(2, 1, 100, 10));
    ASSERT_EQ(1u, m.m_SceneRanges.size());
    EXPECT_EQ(1, m.m_SceneRanges[0].sceneHandle);
    EXPECT_EQ(0, m.m_SceneRanges[0].first);
    EXPECT_EQ(2, m.m_SceneRanges[0].count);
    EXPECT_EQ(0, m.m_Renderers[0].systemId);
    EXPECT_EQ(1u, m.m_Systems[1].rendererIndex);

    // Scene 2: 3 systems over 2 atlases, a terrain chunk on its last system; scene 3: 1 system.
    EnlightenSceneMapping second = SceneMapping(3, 2, 200, 20);
    EnlightenTerrainChunksInformation chunk;
    chunk.firstSystemId = 2;
    chunk.numChunksInX = 1;
    chunk.numChunksInY = 1;
    second.m_TerrainChunks.push_back(chunk);
    m.Append(2, second);
    m.Append(3, SceneMapping(1, 1, 300, 30));
    ASSERT_TRUE(m.Validate());
    // 2 + 3 + 1 systems and 1 + 2 + 1 atlases. Scene 2 now holds systems 2..4 and atlases 1..2,
    // scene 3 holds system 5 and atlas 3.
    EXPECT_EQ(6u, m.m_Systems.size());
    EXPECT_EQ(4u, m.m_SystemAtlases.size());
    // Index 2 within the scene plus the 2 systems that were there before it.
    EXPECT_EQ(4, m.m_TerrainChunks[0].firstSystemId);
    EXPECT_EQ(5, m.m_SystemAtlases[3].firstSystemId);
    EXPECT_EQ(3, m.m_Systems[5].atlasIndex);
    EXPECT_EQ(5u, m.m_Systems[5].rendererIndex);
    EXPECT_EQ(5, m.m_Renderers[5].systemId);
    EXPECT_EQ(1u, m.m_Probesets.size()) << "probe sets are not merged";

    // Removing scene 2 (atlases 1..2): later atlas indices at 3 or more move down by 2.
    std::pair<int32_t, int32_t> shift = m.RemoveScene(m.FindSceneRange(2));
    // The pair tells the caller how to renumber atlas indices kept elsewhere: those from the first
    // value on change by the second, so 3 becomes 1.
    EXPECT_EQ(std::make_pair(3, -2), shift);
    // Validate checks the indices against the shortened arrays, so one that was not moved down and
    // now points past the end fails here.
    ASSERT_TRUE(m.Validate());
    ASSERT_EQ(3u, m.m_Systems.size());
    EXPECT_EQ(2u, m.m_Systems[2].rendererIndex);
    // Scene 3's atlas index 3 goes down by the 2 atlases removed, while its system and renderer
    // indices go from 5 to 2, down by the 3 systems removed.
    EXPECT_EQ(1, m.m_Systems[2].atlasIndex);
    EXPECT_EQ(2, m.m_Renderers[2].systemId);
    EXPECT_EQ(2, m.m_SystemAtlases[1].firstSystemId);
    EXPECT_TRUE(m.m_TerrainChunks.empty()) << "the removed scene's chunk goes";
    ASSERT_EQ(2u, m.m_SceneRanges.size());
    EXPECT_EQ(3, m.m_SceneRanges[1].sceneHandle);
    // The range of the later scene moves too: its first system was 5 and is now 2. Left as it was,
    // the next removal would cut in the wrong place.
    EXPECT_EQ(2, m.m_SceneRanges[1].first);
    // 201 was in the removed scene, so the lookup must have been rebuilt; 300 is found at its new
    // index 2.
    EXPECT_EQ(nullptr, m.GetRenderer(201));
    EXPECT_EQ(&m.m_Renderers[2], m.GetRenderer(300));
    EXPECT_EQ(ScriptHash(30), m.GetInputSystemHash(300));

    // Removing the last scene shifts nobody.
    EXPECT_EQ(std::make_pair(-1, 0), m.RemoveScene(m.FindSceneRange(3)));
    EXPECT_EQ(2u, m.m_Systems.size());
    EXPECT_EQ(-1, m.FindSceneRange(3));
    EXPECT_EQ(1u, m.m_Probesets.size());
    EXPECT_EQ(ScriptHash(99), m.m_Probesets[0]);
}

TEST(EnlightenSceneMapping, LaterChunksMoveDownWhenAnEarlierSceneGoes)
{
    EnlightenSceneMapping m;
    m.Append(1, SceneMapping(2, 1, 100, 10));
    EnlightenSceneMapping second = SceneMapping(2, 1, 200, 20);
    EnlightenTerrainChunksInformation chunk;
    chunk.firstSystemId = 0;
    chunk.numChunksInX = 2;
    // 2 x 1 chunks cover both systems of the second scene, so the chunk record must move as a
    // block with its scene.
    chunk.numChunksInY = 1;
    second.m_TerrainChunks.push_back(chunk);
    m.Append(2, second);
    EXPECT_EQ(2, m.m_TerrainChunks[0].firstSystemId);
    // RemoveScene takes an index into the range list, not a scene handle: 0 is scene 1 here. Its
    // one atlas goes, so atlas indices from 1 on drop by 1.
    EXPECT_EQ(std::make_pair(1, -1), m.RemoveScene(0));
    ASSERT_EQ(1u, m.m_TerrainChunks.size());
    EXPECT_EQ(0, m.m_TerrainChunks[0].firstSystemId);
    int32_t first = -1;
    // Works without the two count arguments as well. Renderer 200 lies on the first system of the
    // block, now system 0 again.
    EXPECT_TRUE(m.GetTerrainChunks(200, first));
    EXPECT_EQ(0, first);
}

TEST(EnlightenSceneMapping, AScenesWithoutSystemsLeavesOnlyItsRange)
{
    // A scene without real-time GI loaded additively between two that have some: its range holds no
    // systems, and cutting it (before and after the others) removes nothing else.
    EnlightenSceneMapping m;
    m.Append(1, SceneMapping(2, 1, 100, 10));
    // A scene without systems still gets a range, so that it can be found by its handle when it is
    // unloaded.
    m.Append(2, EnlightenSceneMapping());
    m.Append(3, SceneMapping(1, 1, 300, 30));
    ASSERT_EQ(3u, m.m_SceneRanges.size());
    EXPECT_EQ(0, m.m_SceneRanges[1].count);
    // The range sits in the middle, yet no index behind it may move, since it holds 0 systems; the
    // counts after this line confirm it.
    EXPECT_EQ(std::make_pair(-1, 0), m.RemoveScene(m.FindSceneRange(2)));
    EXPECT_EQ(3u, m.m_Systems.size());
    EXPECT_EQ(2u, m.m_SceneRanges.size());
    EXPECT_TRUE(m.Validate());
    m.Append(4, EnlightenSceneMapping());
    EXPECT_EQ(std::make_pair(-1, 0), m.RemoveScene(m.FindSceneRange(4)));
    EXPECT_EQ(3u, m.m_Systems.size());
    EXPECT_EQ(&m.m_Renderers[2], m.GetRenderer(300));
    // A range reaching past the systems only leaves the list too.
    SceneRange wrong;
    wrong.sceneHandle = 5;
    // Systems 2 to 5 are claimed while there are 3. The removal must not cut even the one that
    // exists, so just the range entry goes.
    wrong.first = 2;
    wrong.count = 4;
    m.m_SceneRanges.push_back(wrong);
    EXPECT_EQ(std::make_pair(-1, 0), m.RemoveScene(m.FindSceneRange(5)));
    EXPECT_EQ(3u, m.m_Systems.size());
}

TEST(LightmapSettingsData, AHolderKeepsItsSnapshotWhileTheSettingsChange)
{
    LooseSettings loose;
    LightmapSettings& s = *loose.settings;
    LightmapData entries[2];
    s.SetLightmaps(entries, 2);
    // Adds a reference, so the record outlives the changes made to the settings below.
    LightmapSettingsData* held = s.AcquireSharedData();
    ASSERT_EQ(2u, held->lightmapTextures.size());
    // The entries have no textures set; the record stores the black texture's id in their place.
    EXPECT_EQ(GetBlackTextureID(), held->lightmapTextures[0].first) << "a missing texture reads as black";

    // A reader on another thread sees the pairs it took, whatever the main thread does meanwhile.
    size_t seen = 0;
    // The thread writes seen and the test reads it after join, so the two accesses do not overlap.
    // What is shared while both run is the held record, which the main thread must leave
    // unchanged.
    std::thread reader([&] {
        for (int i = 0; i < 1000; ++i)
            seen = held->lightmapTextures.size();
    });
    // The record is shared, so the first setter moves the settings to a copy with one lightmap;
    // the held one keeps its two entries and its mode 1.
    s.SetLightmaps(entries, 1);
    s.SetLightmapsMode(0);
    reader.join();
    EXPECT_EQ(2u, seen);
    EXPECT_EQ(2u, held->lightmapTextures.size());
    EXPECT_EQ(1, held->lightmapsMode);
    EXPECT_EQ(1u, s.GetSharedData().lightmapTextures.size());
    EXPECT_EQ(0, s.GetLightmapsMode());
    EXPECT_NE(held, &s.GetSharedData());
    // After join, since the thread reads through this pointer.
    held->Release();

    // Atlas triples travel with the record and its copies.
    LightmapSettingsData::AtlasTextures triple = {{TextureID(5), TextureID(6), TextureID(7)}};
    s.SetRealtimeAtlasTextures(&triple, 1);
    LightmapSettingsData* copy = s.GetSharedData().Clone();
    ASSERT_EQ(1u, copy->realtimeAtlasTextures.size());
    EXPECT_EQ(TextureID(7), copy->realtimeAtlasTextures[0].textures[2]);
    // The clone starts with a count of its own, owned by the caller, and does not take over the
    // count of its source.
    EXPECT_EQ(1, copy->GetRefCount());
    copy->Release();
}

TEST(LightmapSettings, DecodeVectorsFollowTheColorSpaceAndTheFirstLightmap)
{
    struct Case
    {
        bool linear;
        float realtimeExponent;
    };
    // The exponent is divided in double and then rounded once to float, as the exact comparison
    // below needs the same rounding.
    const Case cases[] = {{false, static_cast<float>(1.0 / 2.2)}, {true, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.linear);
        // Set by hand and cleared on the last line of the loop body, so a check inside that left
        // the loop early would leak the colour space into other tests; the ones here are all
        // EXPECT.
        SetColorSpaceQueries(c.linear ? +[](int& space) {
            space = kLinearColorSpace;
            return true;
        }
                                      : +[](int& space) {
                                            space = kGammaColorSpace;
                                            return true;
                                        },
                             [] { return true; });
        const Vector4f realtime = LightmapSettings::GetRealtimeLightmapDecodeValues();
        EXPECT_EQ(5.0f, realtime.x);
        EXPECT_EQ(c.realtimeExponent, realtime.y);
        uint32_t bits;
        // Copies the bytes to look at the float's bit pattern; reading it through a cast pointer
        // would break the aliasing rules. 0x3F800000 is 1.0f and 0x3EE8BA2F is 1 / 2.2, about
        // 0.4545.
        memcpy(&bits, &realtime.y, 4);
        EXPECT_EQ(c.linear ? 0x3F800000u : 0x3EE8BA2Fu, bits);
        EXPECT_EQ(0.0f, realtime.z);
        EXPECT_EQ(0.0f, realtime.w);

        LooseSettings loose;
        // Without lightmaps the values are those of a plain texture, usage mode 0.
        Vector4f none = loose.settings->GetLightmapDecodeValues();
        Vector4f plain = GetTextureDecodeValues(0, false);
        EXPECT_EQ(plain.x, none.x);
        EXPECT_EQ(plain.y, none.y);

        // An RGBM lightmap (usage mode 2) stored in linear space decodes linearly only in a
        // linear project.
        Texture2D* lightmap = NewObject<Texture2D>();
        lightmap->SetUsageModeNoDirtyNoApply(2);
        lightmap->SetStoredColorSpaceNoDirtyNoApply(static_cast<TextureColorSpace>(1));
        LightmapData entry;
        entry.m_Lightmap = lightmap;
        // Set after the texture's usage mode and colour space, as the decode values depend on both
        // properties of the first lightmap.
        loose.settings->SetLightmaps(&entry, 1);
        const Vector4f rgbm = loose.settings->GetLightmapDecodeValues();
        // The linear flag follows the project here, because the texture itself is stored as linear
        // in both rows.
        const Vector4f expected = GetTextureDecodeValues(2, c.linear);
        EXPECT_EQ(expected.x, rgbm.x);
        EXPECT_EQ(expected.y, rgbm.y);
        EXPECT_NE(plain.x, rgbm.x) << "the RGBM range differs from plain data";
        DestroySingleObject(lightmap);
        SetColorSpaceQueries(nullptr, nullptr);
    }
}

TEST(LightmapSettings, TheForwardLoopHoldsTheLightmapsItWasMadeWith)
{
    LooseSettings loose;
    LightmapSettings& s = *loose.settings;
    Texture2D* textures[3];
    for (Texture2D*& texture : textures)
        texture = NewObject<Texture2D>();
    LightmapData entries[2];
    entries[0].m_Lightmap = textures[0];
    entries[1].m_Lightmap = textures[1];
    // The first entry has a colour texture alone and the second also a directional one, so both
    // the fallback and the stored texture are tested.
    entries[1].m_IndirectLightmap = textures[2];
    s.SetLightmaps(entries, 2);
    s.SetLightmapsMode(0);
    LightmapSettingsData::AtlasTextures triple = {{TextureID(21), TextureID(22), TextureID(23)}};
    s.SetRealtimeAtlasTextures(&triple, 1);
    // AcquireLightmaps takes no settings argument and finds them through this slot.
    SetManagerInContext(kLightmapSettings, &s);

    RenderLoopContext* context = QORVA_NEW(RenderLoopContext, kMemTempJobAlloc)();
    ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*context);
    loop->AcquireLightmaps();
    LightmapSettingsData* data = loop->lightmapSettingsData;
    ASSERT_EQ(&s.GetSharedData(), data);
    // One reference from the settings and one from the loop. Being the same record as in the
    // settings, it was shared and not copied.
    EXPECT_EQ(2, data->GetRefCount());
    ASSERT_EQ(2, loop->lightmapData.staticCount);
    EXPECT_EQ(textures[0]->GetTextureID(), loop->lightmapData.staticLightmaps[0].color);
    // The first entry has no directional texture, so black stands in.
    EXPECT_EQ(GetBlackTextureID(), loop->lightmapData.staticLightmaps[0].directional);
    EXPECT_EQ(textures[2]->GetTextureID(), loop->lightmapData.staticLightmaps[1].directional);
    ASSERT_EQ(1, loop->lightmapData.dynamicCount);
    // The triple is taken in order, so its second id, 22, is the directionality.
    EXPECT_EQ(TextureID(22), loop->lightmapData.dynamicLightmaps[0].directionality);
    EXPECT_EQ(0, loop->lightmapData.directionalMode);

    // The main thread's change leaves the loop's snapshot alone; the loop's end drops its hold.
    s.SetLightmaps(entries, 1);
    // The change finds the record shared and moves the settings to a copy, which leaves the loop
    // as the last holder with a count of 1.
    EXPECT_NE(data, &s.GetSharedData());
    EXPECT_EQ(1, data->GetRefCount());
    EXPECT_EQ(textures[1]->GetTextureID(), loop->lightmapData.staticLightmaps[1].color);
    // Keeps the record alive past the loop, so that its count can still be read: 2 before the loop
    // is deleted and 1 after, which shows that the loop dropped its hold.
    data->AddRef();
    QORVA_DELETE(loop, kMemGfxDevice);
    EXPECT_EQ(1, data->GetRefCount());
    data->Release();
    context->Release();

    // Without settings the loop holds nothing and draws unlit.
    SetManagerInContext(kLightmapSettings, nullptr);
    RenderLoopContext* bare = QORVA_NEW(RenderLoopContext, kMemTempJobAlloc)();
    ForwardRenderLoop* unlit = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*bare);
    unlit->AcquireLightmaps();
    // With an empty slot the loop must get by without a record: a null pointer and a count of 0,
    // so later code has no lightmap to index.
    EXPECT_EQ(nullptr, unlit->lightmapSettingsData);
    EXPECT_EQ(0, unlit->lightmapData.staticCount);
    QORVA_DELETE(unlit, kMemGfxDevice);
    bare->Release();
    for (Texture2D* texture : textures)
        DestroySingleObject(texture);
}
