/*
 * Covers the build settings object: its registration and defaults, its round trip through a
 * serialized file in both byte orders, and the lookups made on its lists. Scene paths give scene
 * indices and level names, while class ids and script hashes lead to stored hashes. AwakeFromLoad
 * is the step after reading that derives the level names and makes hash lists stored in any order
 * searchable. Tests that skip it fill the hash lists in ascending order by hand. The plugin test
 * additionally puts the object into its manager slot and takes it out again.
 */
#include "GameManagers/BuildSettings.h"
#include "SettingsTestSupport.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
// Owns one settings object for the length of a test and destroys it at the end of the scope. It
// must not be copied, as both holders would destroy the same object.
struct BuildObject
{
    BuildSettings* settings = NewObject<BuildSettings>();
    ~BuildObject() { DestroySingleObject(settings); }
    BuildSettings* operator->() { return settings; }
};

// Sixteen consecutive byte values starting at the seed: MakeHash(1) is 01 to 10 in hex. Different
// seeds give different hashes, so a lookup that returns the wrong entry is noticed.
Hash128 MakeHash(uint8_t seed)
{
    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = uint8_t(seed + i);
    return h;
}

bool SameHash(const Hash128& a, const Hash128& b)
{
    return std::memcmp(a.hashData.bytes, b.hashData.bytes, 16) == 0;
}
}

TEST(BuildSettings, RegisteredAsPersistentClass141InSlot10)
{
    EXPECT_STREQ("BuildSettings", Object::ClassIDToString(141));
    EXPECT_STREQ("BuildSettings", GetManagerContextSlotClassName(kBuildSettings));
    BuildObject b;
    EXPECT_EQ(141, b->GetClassID());
    EXPECT_TRUE(b->hasShadows);
    EXPECT_TRUE(b->isDebugBuild);
    EXPECT_FALSE(b->hasClusterRendering);
    EXPECT_FALSE(b->m_Version.empty());
}

TEST(BuildSettings, SceneListRoundTripsAndNamesLevels)
{
    // Both byte orders are written and read back, which shows up any field whose bytes are not
    // swapped as its type needs.
    for (bool bigEndian : {false, true})
    {
        BuildObject written;
        written->scenes = {"Assets/A.scene", "Assets/Sub/B.scene", "Assets/D.scene"};
        written->preloadedPlugins = {"audioplugin"};
        written->enabledVRDevices = {"None", "Stereo"};
        // These three differ from the defaults, so a field lost on the way would show;
        // enableDynamicBatching is left alone and must come back true.
        written->hasSoftShadows = false;
        written->usesOnMouseEvents = false;
        written->hasClusterRendering = true;
        written->m_Version = "5.4.0q1";
        written->m_AuthToken = "token";
        written->runtimeClassHashes.push_back(std::make_pair(-5, MakeHash(1)));
        written->runtimeClassHashes.push_back(std::make_pair(129, MakeHash(40)));
        written->scriptHashes.push_back(std::make_pair(MakeHash(3), MakeHash(90)));
        written->m_GraphicsAPIs.push_back(2);
        written->m_GraphicsAPIs.push_back(18);

        BuildObject read;
        SerializedFileWriteOptions options;
        options.bigEndian = bigEndian;
        WriteThenReadObject(*written.settings, 141, *read.settings, options);
        // The written object never had its level names set, so those checked below are made here
        // on the reading side, one "level<index>" for each scene.
        read->AwakeFromLoad(kDidLoadThreaded);
        EXPECT_EQ(written->scenes, read->scenes);
        EXPECT_EQ(written->preloadedPlugins, read->preloadedPlugins);
        EXPECT_EQ(written->enabledVRDevices, read->enabledVRDevices);
        EXPECT_FALSE(read->hasSoftShadows);
        EXPECT_FALSE(read->usesOnMouseEvents);
        EXPECT_TRUE(read->hasClusterRendering);
        EXPECT_TRUE(read->enableDynamicBatching);
        EXPECT_EQ("5.4.0q1", read->m_Version);
        EXPECT_EQ("token", read->m_AuthToken);
        ASSERT_EQ(2u, read->runtimeClassHashes.size());
        EXPECT_TRUE(SameHash(MakeHash(40), read->GetRuntimeClassHash(129)));
        EXPECT_TRUE(SameHash(MakeHash(1), read->GetRuntimeClassHash(-5)));
        EXPECT_TRUE(SameHash(MakeHash(90), read->GetScriptHash(MakeHash(3))));
        ASSERT_EQ(2u, read->m_GraphicsAPIs.size());
        EXPECT_EQ(18, read->m_GraphicsAPIs[1]);
        EXPECT_EQ(3, read->GetSceneCount());
        EXPECT_EQ((std::vector<QorvaStr>{"level0", "level1", "level2"}), read->levelNames);
        EXPECT_EQ("level2", read->GetLevelPathName(2));
        // An index just past the end or below zero answers with an empty name.
        EXPECT_EQ("", read->GetLevelPathName(3));
        EXPECT_EQ("", read->GetLevelPathName(-1));
    }
}

TEST(BuildSettings, EmptySceneListGivesNoLevels)
{
    BuildObject b;
    b->AwakeFromLoad(kDidLoadThreaded);
    EXPECT_TRUE(b->levelNames.empty());
    EXPECT_EQ(0, b->GetSceneCount());
    EXPECT_EQ(-1, b->FindSceneIndex("anything"));
    EXPECT_EQ("", b->GetLevelPathName(0));
}

TEST(BuildSettings, FindSceneIndexTable)
{
    BuildObject b;
    // The list holds two scenes named B, in different folders, and a path whose only dot is in a
    // folder name.
    b->scenes = {"Assets/A.scene", "Assets/Sub/B.scene", "Assets/D.scene", "Assets/Other/B.scene", "Assets/v1.2/Plain"};
    // Case is ignored. A bare name finds the first match, so "b" gives 1 and not 3; a path must be
    // complete, so "Sub/B" fails. The name is compared without the scene's extension, hence
    // "B.scene" fails, and backslashes are not taken for slashes. The dot in "v1.2" must not be
    // mistaken for the start of an extension.
    const struct
    {
        const char* name;
        int expected;
    } cases[] = {
        {"b", 1}, {"B", 1}, {"assets/sub/b", 1}, {"Assets/Other/B", 3}, {"Sub/B", -1}, {"B.scene", -1},
        {"Assets\\Sub\\B", -1}, {"d", 2}, {"Plain", 4}, {"assets/v1.2/plain", 4}, {"", -1}, {"missing", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, b->FindSceneIndex(c.name)) << c.name;
}

TEST(BuildSettings, HashLookupsAnswerZeroForMissingKeys)
{
    BuildObject b;
    // Added in ascending signed order, because AwakeFromLoad is not called here and the lookups
    // rely on the order.
    b->runtimeClassHashes.push_back(std::make_pair(-1, MakeHash(10)));
    b->runtimeClassHashes.push_back(std::make_pair(1, MakeHash(20)));
    b->runtimeClassHashes.push_back(std::make_pair(114, MakeHash(30)));
    // The two hashes order differently by 64-bit word than by byte: compared byte by byte, high
    // would come first. Finding both shows that the lookup uses the same order as operator<.
    Hash128 low, high;
    low.hashData.bytes[0] = 0xff;   // first word 0xff
    high.hashData.bytes[7] = 0x01;  // first word 1 << 56: larger although byte 0 is smaller
    b->scriptHashes.push_back(std::make_pair(low, MakeHash(50)));
    b->scriptHashes.push_back(std::make_pair(high, MakeHash(60)));
    EXPECT_TRUE(low < high);
    EXPECT_TRUE(SameHash(MakeHash(10), b->GetRuntimeClassHash(-1)));
    EXPECT_TRUE(SameHash(MakeHash(30), b->GetRuntimeClassHash(114)));
    // 2 falls between the stored ids 1 and 114, and 500 lies past the last one; both must give a
    // zero hash and not a neighbour's.
    EXPECT_TRUE(SameHash(Hash128(), b->GetRuntimeClassHash(2)));
    EXPECT_TRUE(SameHash(Hash128(), b->GetRuntimeClassHash(500)));
    EXPECT_TRUE(SameHash(MakeHash(60), b->GetScriptHash(high)));
    EXPECT_TRUE(SameHash(MakeHash(50), b->GetScriptHash(low)));
    EXPECT_TRUE(SameHash(Hash128(), b->GetScriptHash(MakeHash(3))));
}

namespace
{
std::vector<std::string> gLoadedPlugins;
// Stands in for the real loader: it notes the name and reports success, so the order of the calls
// can be compared.
bool RecordPlugin(const char* name)
{
    gLoadedPlugins.push_back(name);
    return true;
}
}

TEST(BuildSettings, PreloadedPluginsLoadInListOrder)
{
    BuildObject b;
    b->preloadedPlugins = {"first", "second", "third"};
    SetPreloadPluginFunction(&RecordPlugin);
    gLoadedPlugins.clear();
    LoadPreloadedPlugins();  // no settings in slot 10 yet: nothing
    EXPECT_TRUE(gLoadedPlugins.empty());
    SetManagerInContext(kBuildSettings, b.settings);
    LoadPreloadedPlugins();
    // The slot and the loader function are global, so both are reset before b is destroyed;
    // otherwise the slot would keep a pointer to a dead object for later tests.
    SetManagerInContext(kBuildSettings, NULL);
    SetPreloadPluginFunction(NULL);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), gLoadedPlugins);
}

TEST(BuildSettings, HashesStoredOutOfOrderAreFoundAfterLoad)
{
    BuildObject b;
    const int ids[] = {500, -7, 114, 1, 90};
    // Masking gives each id its own seed within a byte: 500 becomes 116 and -7 becomes 121, with
    // 114, 1 and 90 unchanged.
    for (int id : ids)
        b->runtimeClassHashes.push_back(std::make_pair(id, MakeHash(uint8_t(id & 0x7f))));
    // The larger key is put first, so the script hashes are out of order as well.
    b->scriptHashes.push_back(std::make_pair(MakeHash(200), MakeHash(1)));
    b->scriptHashes.push_back(std::make_pair(MakeHash(2), MakeHash(3)));
    // Needed before the lookups, which expect ascending keys. Each key must still lead to its own
    // hash afterwards, so key and value have to move together.
    b->AwakeFromLoad(kDidLoadThreaded);
    for (int id : ids)
        EXPECT_TRUE(SameHash(MakeHash(uint8_t(id & 0x7f)), b->GetRuntimeClassHash(id))) << id;
    EXPECT_TRUE(SameHash(MakeHash(1), b->GetScriptHash(MakeHash(200))));
    EXPECT_TRUE(SameHash(MakeHash(3), b->GetScriptHash(MakeHash(2))));
}
