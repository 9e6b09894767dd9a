// Scenes and lightmaps: an additive load merges the loaded lightmap settings into the current ones
// (the loaded renderers' indices move past the current lightmaps), an unload cuts the scene's block
// out (later renderers move down), the lightmap limit, SetLightmaps dropping the scene ranges, the
// move into a newly active scene's settings and the lightmaps-mode warning; all through the scene
// callbacks the settings register at start-up, on real mesh renderers.
#include "Renderers/MeshRenderer.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Serialization/AwakeFromLoadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The log listener is a plain function with no state of its own, so it reaches the running test's
// log through this pointer. It is null between tests.
std::vector<std::string>* gMergeLog = nullptr;
void CaptureMergeLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gMergeLog)
        gMergeLog->push_back(message.c_str());
}

// Gives each test an empty current settings object, installed as the context's lightmap manager.
// Load and Unload fire the scene callbacks on it, and messages logged meanwhile collect in `log`,
// so a test can also assert silence.
class LightmapSceneMerge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gMergeLog = &log;
        // Installed after gMergeLog is set and before the settings are made, so messages from
        // making them are caught too.
        SetLogMessageListener(CaptureMergeLog);
        current = NewSettings(0);
        SetManagerInContext(kLightmapSettings, current);
    }
    void TearDown() override
    {
        // The listener goes before the pointer, and both before `log` dies with the fixture; a
        // later message would otherwise be written to a destroyed vector.
        SetLogMessageListener(nullptr);
        gMergeLog = nullptr;
        // The context lets go of `current` before the loop below destroys it, so the manager slot
        // never holds a dead object.
        SetManagerInContext(kLightmapSettings, nullptr);
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        for (LightmapSettings* settings : settingsMade)
            DestroySingleObject(settings);
    }

    // Makes settings that the fixture destroys in TearDown, whether or not a test merges them.
    // `current` is also made with the default mode 1, so loads that name no mode match it and log
    // no warning.
    LightmapSettings* NewSettings(int lightmaps, int mode = 1)
    {
        LightmapSettings* settings = NewObject<LightmapSettings>();
        settings->Reset();
        std::vector<LightmapData> entries(static_cast<size_t>(lightmaps));
        settings->SetLightmaps(entries.data(), entries.size());
        settings->SetLightmapsMode(mode);
        settingsMade.push_back(settings);
        return settings;
    }

    // Takes indices as ints, but they are stored in 16 bits, so they must lie in 0..65535. The
    // default 0xFFFF is one of the two values, with 0xFFFE, that a merge or cut leaves unchanged.
    MeshRenderer* NewRenderer(int staticIndex, int dynamicIndex = 0xFFFF)
    {
        GameObject& go = CreateGameObject("Lightmapped", "MeshFilter", "MeshRenderer", nullptr);
        objects.push_back(&go);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer));
        LightmapIndices indices;
        indices.indices[kStaticLightmap] = static_cast<uint16_t>(staticIndex);
        indices.indices[kDynamicLightmap] = static_cast<uint16_t>(dynamicIndex);
        renderer->SetLightmapIndices(indices);
        return renderer;
    }

    // A scene load's after-awake step for `handle`, with the loaded settings and renderers queued.
    void Load(int handle, int mode, LightmapSettings* loaded, const std::vector<MeshRenderer*>& renderers)
    {
        // The queue is local and lives only until Invoke returns, so the merge has to finish
        // within the call. A single load passes `current` itself as the loaded settings; an
        // additive one passes a separate object.
        AwakeFromLoadQueue queue(kMemTempAlloc);
        if (loaded != nullptr)
            queue.Add(*loaded);
        for (MeshRenderer* renderer : renderers)
            queue.Add(*renderer);
        GlobalCallbacks::Get().afterSceneAwakeCallbacks.Invoke(handle, queue, mode);
    }
    // Only the handle is passed on and no game object is destroyed, so renderers of an unloaded
    // scene can still be checked afterwards.
    void Unload(int handle) { GlobalCallbacks::Get().sceneUnloadingCallbacks.Invoke(handle); }

    static int Static(const MeshRenderer* r) { return r->GetLightmapIndex(kStaticLightmap); }
    static int Dynamic(const MeshRenderer* r) { return r->GetLightmapIndex(kDynamicLightmap); }

    std::vector<std::string> log;
    LightmapSettings* current = nullptr;
    std::vector<LightmapSettings*> settingsMade;
    std::vector<GameObject*> objects;
};
}  // namespace

TEST_F(LightmapSceneMerge, AdditiveLoadsAppendAndUnloadsCut)
{
    // With the callback unregistered, Unload would do nothing and the later failures would
    // mislead, so the test stops here.
    ASSERT_TRUE(GlobalCallbacks::Get().sceneUnloadingCallbacks.IsRegistered(LightmapSettings::SceneUnloadingCallback));
    // Scene 1 loads singly with 5 lightmaps: one range over all of them.
    std::vector<LightmapData> five(5);
    current->SetLightmaps(five.data(), five.size());
    Load(1, RuntimeSceneManager::kLoadSceneSingle, current, {});
    ASSERT_EQ(1u, current->GetLightmapSceneRanges().size());
    EXPECT_EQ(5, current->GetLightmapSceneRanges()[0].count);

    struct Case
    {
        int stored;
        int merged;
    };
    // Five lightmaps are already present, so ordinary indices gain 5 (2 becomes 7). 0xFFFF and
    // 0xFFFE must come through without an offset, which in 16 bits would wrap them to small
    // valid-looking indices.
    const Case cases[] = {{0, 5}, {1, 6}, {2, 7}, {0xFFFF, 0xFFFF}, {0xFFFE, 0xFFFE}};
    std::vector<MeshRenderer*> loadedRenderers;
    for (const Case& c : cases)
        loadedRenderers.push_back(NewRenderer(c.stored));
    Load(2, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(3), loadedRenderers);
    for (size_t i = 0; i < loadedRenderers.size(); ++i)
        EXPECT_EQ(cases[i].merged, Static(loadedRenderers[i])) << cases[i].stored;
    EXPECT_EQ(8u, current->GetLightmaps().size());
    EXPECT_EQ(8u, current->GetSharedData().lightmapTextures.size());
    // Read only before the next Load, which may grow the range list and move its elements.
    const SceneRange& last = current->GetLightmapSceneRanges().back();
    EXPECT_EQ(2, last.sceneHandle);
    EXPECT_EQ(5, last.first);
    EXPECT_EQ(3, last.count);

    // Scene 3 brings 2 more (8, 9). Unloading it, the last scene, shifts nobody.
    MeshRenderer* third = NewRenderer(1);
    // Eight lightmaps are present, so stored index 1 becomes 9.
    Load(3, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(2), {third});
    EXPECT_EQ(9, Static(third));
    Unload(3);
    EXPECT_EQ(8u, current->GetLightmaps().size());
    EXPECT_EQ(9, Static(third)) << "no shift after the last scene";
    EXPECT_EQ(7, Static(loadedRenderers[2]));

    // Scene 4 (2 lightmaps at 8, 9); unloading scene 2 (3 at 5) moves indices of 8 and up by -3.
    MeshRenderer* fourth = NewRenderer(0);
    Load(4, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(2), {fourth});
    EXPECT_EQ(8, Static(fourth));
    // Made after the load, so no offset is applied: 4 is the last lightmap of scene 1, just below
    // the block about to be cut.
    MeshRenderer* below = NewRenderer(4);
    // Cuts 5..7 out of ten lightmaps, leaving seven. Index 8 becomes 5, and scene 4's range start
    // moves from 8 to 5 with it.
    Unload(2);
    EXPECT_EQ(5, Static(fourth));
    EXPECT_EQ(4, Static(below));
    // Numerically above the cut, yet not shifted: the two special values are exempt from unloads
    // as well as loads.
    EXPECT_EQ(0xFFFE, Static(loadedRenderers[4]));
    EXPECT_EQ(0xFFFF, Static(loadedRenderers[3]));
    EXPECT_EQ(7u, current->GetLightmaps().size());
    ASSERT_EQ(2u, current->GetLightmapSceneRanges().size());
    EXPECT_EQ(4, current->GetLightmapSceneRanges()[1].sceneHandle);
    EXPECT_EQ(5, current->GetLightmapSceneRanges()[1].first);
    EXPECT_TRUE(log.empty());
}

TEST_F(LightmapSceneMerge, TheSpecifiedEarlierUnloadMovesSixAndUpDownByTwo)
{
    // Scenes of 4, 2 and 3 lightmaps: scene 2 holds 4..5; indices of 6 or more move down by 2.
    std::vector<LightmapData> four(4);
    current->SetLightmaps(four.data(), four.size());
    Load(1, RuntimeSceneManager::kLoadSceneSingle, current, {});
    Load(2, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(2), {});
    Load(3, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(3), {});
    // The renderers are made after all three loads, so these are final indices. They cover scene 1
    // (3), the cut block (5), both ends of scene 3 (6 and 8) and a special value.
    const int stored[] = {3, 5, 6, 8, 0xFFFE};
    const int after[] = {3, 5, 4, 6, 0xFFFE};  // 5 lay in the cut block
    std::vector<MeshRenderer*> renderers;
    for (int index : stored)
        renderers.push_back(NewRenderer(index, index));
    // Each renderer has the same static and dynamic index, so one unload shows that cutting
    // lightmaps moves only the static one.
    Unload(2);
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        EXPECT_EQ(after[i], Static(renderers[i])) << stored[i];
        EXPECT_EQ(stored[i], Dynamic(renderers[i])) << "no mapping range: dynamic indices stay";
    }
    EXPECT_EQ(7u, current->GetLightmaps().size());
}

TEST_F(LightmapSceneMerge, TheLimitRefusesAnAppendPast65533)
{
    std::vector<LightmapData> five(5);
    current->SetLightmaps(five.data(), five.size());
    struct Case
    {
        int appended;
        size_t total;
        bool refused;
    };
    // Starting from 5, 65529 more would make 65534, one too many, while 65528 lands exactly on
    // 65533. The refused case comes first and must leave the 5 untouched, since the second case
    // builds on them.
    const Case cases[] = {{65529, 5, true}, {65528, 65533, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.appended);
        log.clear();
        dynamic_array<LightmapData> many(kMemTempAlloc);
        many.resize_initialized(static_cast<size_t>(c.appended));
        current->AppendLightmaps(9, many);
        EXPECT_EQ(c.total, current->GetLightmaps().size());
        if (c.refused)
        {
            ASSERT_EQ(1u, log.size());
            EXPECT_EQ("Can't append 65529 lightmaps, since that would exceed the 65533 lightmaps limit. ", log[0]);
            // The direct SetLightmaps call made no range, and a refused append must not leave one
            // for scene 9 either.
            EXPECT_TRUE(current->GetLightmapSceneRanges().empty());
        }
        else
        {
            EXPECT_TRUE(log.empty());
            ASSERT_EQ(1u, current->GetLightmapSceneRanges().size());
        }
    }
}

TEST_F(LightmapSceneMerge, SetLightmapsLeavesNoSceneToCut)
{
    std::vector<LightmapData> three(3);
    current->SetLightmaps(three.data(), three.size());
    Load(1, RuntimeSceneManager::kLoadSceneSingle, current, {});
    Load(2, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(2), {});
    // Replaces the list and drops both scenes' ranges. If scene 1's old range 0..2 survived,
    // Unload(1) would cut all three new lightmaps.
    current->SetLightmaps(three.data(), three.size());
    MeshRenderer* renderer = NewRenderer(2);
    Unload(1);
    Unload(2);
    EXPECT_EQ(3u, current->GetLightmaps().size());
    EXPECT_EQ(2, Static(renderer));
}

TEST_F(LightmapSceneMerge, AnotherModeWarnsAndTheCurrentModeStays)
{
    current->SetLightmapsMode(2);
    // One lightmap makes this scene worth merging, so the mode comparison is reached.
    LightmapSettings* loaded = NewSettings(1, 0);
    Load(2, RuntimeSceneManager::kLoadSceneAdditive, loaded, {});
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("The loaded level has a different lightmaps mode than the current one. Current: 2. Loaded: 0. Will use: 2.", log[0]);
    EXPECT_EQ(2, current->GetLightmapsMode());
    // The mismatch only warns; the loaded lightmap is still appended.
    EXPECT_EQ(1u, current->GetLightmaps().size());
    // A loaded scene without lightmaps or systems is not merged (and does not warn).
    log.clear();
    Load(3, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(0, 0), {});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(1u, current->GetLightmapSceneRanges().size());
}

TEST_F(LightmapSceneMerge, AdditiveMappingsOffsetDynamicIndicesAndCutsShiftThem)
{
    // The current scene has 2 atlases; the loaded one 1 system in 1 atlas.
    EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
    // System i uses renderer entry i and atlas i, so each index in the mapping can be told apart
    // by scene.
    for (int i = 0; i < 2; ++i)
    {
        EnlightenRendererInformation info;
        info.systemId = i;
        mapping.m_Renderers.push_back(info);
        EnlightenSystemInformation system;
        system.rendererIndex = static_cast<uint32_t>(i);
        system.rendererSize = 1;
        system.atlasIndex = i;
        mapping.m_Systems.push_back(system);
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = i;
        mapping.m_SystemAtlases.push_back(atlas);
    }
    Load(1, RuntimeSceneManager::kLoadSceneSingle, current, {});
    ASSERT_EQ(1u, mapping.m_SceneRanges.size());

    // Has no lightmaps, but its one system is enough for the scene to be merged.
    LightmapSettings* loaded = NewSettings(0);
    EnlightenSceneMapping& other = loaded->GetEnlightenSceneMapping();
    other.m_Renderers.push_back(EnlightenRendererInformation());
    other.m_Systems.push_back(EnlightenSystemInformation());
    other.m_Systems[0].rendererSize = 1;
    other.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation());
    MeshRenderer* renderer = NewRenderer(0xFFFF, 0);
    Load(2, RuntimeSceneManager::kLoadSceneAdditive, loaded, {renderer});
    // The dynamic index moves past the 2 existing atlases, 0 + 2 = 2, independently of the
    // lightmap count, which is zero here.
    EXPECT_EQ(2, Dynamic(renderer));
    EXPECT_EQ(0xFFFF, Static(renderer));
    EXPECT_EQ(3u, mapping.m_SystemAtlases.size());
    ASSERT_EQ(2u, mapping.m_SceneRanges.size());

    // Unloading scene 1 (atlases 0..1) moves dynamic indices of 2 and up down by 2.
    Unload(1);
    EXPECT_EQ(0, Dynamic(renderer));
    EXPECT_EQ(1u, mapping.m_Systems.size());
}

TEST_F(LightmapSceneMerge, TheNewActiveSceneReceivesTheCurrentContents)
{
    std::vector<LightmapData> two(2);
    current->SetLightmaps(two.data(), two.size());
    Load(1, RuntimeSceneManager::kLoadSceneSingle, current, {});
    Load(2, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(3), {});
    LightmapSettingsData::AtlasTextures triple = {{TextureID(3), TextureID(4), TextureID(5)}};
    current->SetRealtimeAtlasTextures(&triple, 1);
    GISettings gi;
    gi.m_BounceScale = 4.0f;
    // Its own single lightmap must be replaced, not added to: the result is 2 + 3 = 5, not 6. Its
    // mode 2 and bounce scale 4 differ from those of `current`, so keeping them is visible.
    LightmapSettings* next = NewSettings(1, 2);
    next->SetGISettings(gi);

    const uint32_t guid[4] = {1, 2, 3, 4};
    QorvaScene oldScene(1, "Assets/A.scene", "", guid, 0);
    QorvaScene newScene(2, "Assets/B.scene", "", guid, 1);
    // The callback receives only the two scenes, and these instance IDs tie each to its settings.
    oldScene.SetLevelManagerInstanceID(kLightmapSettings, current->GetInstanceID());
    newScene.SetLevelManagerInstanceID(kLightmapSettings, next->GetInstanceID());
    GlobalCallbacks::Get().activeSceneChangedCallbacks.Invoke(&oldScene, &newScene);
    EXPECT_EQ(5u, next->GetLightmaps().size());
    EXPECT_EQ(5u, next->GetSharedData().lightmapTextures.size());
    ASSERT_EQ(2u, next->GetLightmapSceneRanges().size());
    EXPECT_EQ(2, next->GetLightmapSceneRanges()[1].first);
    ASSERT_EQ(1u, next->GetSharedData().realtimeAtlasTextures.size());
    EXPECT_EQ(TextureID(5), next->GetSharedData().realtimeAtlasTextures[0].textures[2]);
    EXPECT_EQ(2, next->GetLightmapsMode()) << "the new scene keeps its mode";
    EXPECT_EQ(4.0f, next->GetGISettings().m_BounceScale);
    // Unlinks the settings before the local scenes are destroyed; the fixture destroys the
    // settings itself.
    oldScene.SetLevelManagerInstanceID(kLightmapSettings, 0);
    newScene.SetLevelManagerInstanceID(kLightmapSettings, 0);
}

namespace
{
// The real-time GI module as the scene callbacks see it: every call written down.
struct RecordingEnlighten : IEnlighten
{
    std::vector<std::string> calls;
    // This and the two material updates leave no entry in `calls`; only the scene updates are
    // recorded.
    bool SetEmissive(Renderer*, const ColorRGBAf&) override { return false; }
    bool UpdateMaterials(int32_t) override { return false; }
    // The quotes make an empty folder show up as scene ''. The folder must not be null, as it is
    // appended to a std::string.
    void UpdateScene(const char* folder) override { calls.push_back(std::string("scene '") + folder + "'"); }
    void UpdateSceneFromHandle(int handle) override { calls.push_back("handle " + std::to_string(handle)); }
    void UpdateAllMaterials() override {}
};
}  // namespace

TEST_F(LightmapSceneMerge, TheGIModuleHearsOfEveryAwakeSceneAndOfEveryMappedUnload)
{
    RecordingEnlighten gi;
    SetIEnlighten(&gi);
    // Scene 1 maps one system; scene 2 none.
    EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
    mapping.m_Renderers.push_back(EnlightenRendererInformation());
    mapping.m_Systems.push_back(EnlightenSystemInformation());
    mapping.m_Systems[0].rendererSize = 1;
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation());
    Load(1, RuntimeSceneManager::kLoadSceneSingle, current, {});
    // Scene 2 has a lightmap but no system, and the module is still told of its load.
    Load(2, RuntimeSceneManager::kLoadSceneAdditive, NewSettings(1), {});
    // Scenes 2 and 3 have no range in the mapping: their unloads ask nothing.
    Unload(3);
    Unload(2);
    Unload(1);
    // `gi` is local, so the global pointer is cleared before it goes out of scope and before
    // TearDown runs.
    SetIEnlighten(nullptr);
    // Two loads give the handle entries in order; of the three unloads only scene 1's adds one,
    // with an empty folder.
    EXPECT_EQ((std::vector<std::string>{"handle 1", "handle 2", "scene ''"}), gi.calls);
    EXPECT_TRUE(mapping.m_Systems.empty());
}
