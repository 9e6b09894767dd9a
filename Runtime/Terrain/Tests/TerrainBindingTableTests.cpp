// The terrain module's binding tables: QorvaEngine.Terrain with QorvaEngine.Tree, then
// QorvaEngine.TerrainData, each in its classes' order, ending at its null name; the wind zone's
// table sits in the core list's sixtieth place.
#include "Objects/Modules/InternalCallRegistration.h"
#include "Terrain/TerrainBindings.h"
#include "TerrainDataModuleBindings.gen.h"
#include "TerrainModuleBindings.gen.h"
#include "WindZoneModuleBindings.gen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// What one walk over a binding table yields, so that the tests can compare counts, ends and order
// without touching the raw arrays.
struct BindingTable
{
    std::vector<std::string> names;
    // A class whose rows were split by another class would appear twice here, so comparing the
    // list also proves that each class's rows are contiguous.
    std::vector<std::string> classes;  // in order of first appearance, each once in a row
};

// The two arrays run in parallel and only the names carry an end mark, so the null name stops the
// walk for both. Every row is checked on the way, and a failed check does not end the reading.
BindingTable ReadBindingTable(const char* const* names, const void* const* functions)
{
    BindingTable table;
    std::set<std::string> seen;
    for (size_t i = 0; names[i] != nullptr; ++i)
    {
        const std::string name = names[i];
        EXPECT_EQ(name.rfind("QorvaEngine.", 0), 0u) << name;
        const size_t colons = name.find("::");
        EXPECT_NE(colons, std::string::npos) << name;
        // 12 is the length of "QorvaEngine.". For "QorvaEngine.Terrain::get_terrainData" the
        // colons sit at 19, so 7 characters are taken: "Terrain".
        const std::string cls = name.substr(12, colons - 12);
        if (table.classes.empty() || table.classes.back() != cls)
            table.classes.push_back(cls);
        // The set is needed besides the class list because insert reports a repeated name wherever
        // it stands, not just next to its twin.
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        EXPECT_NE(functions[i], nullptr) << name;
        table.names.push_back(name);
    }
    return table;
}

// Compares only the part after "::" and ignores the class, so the first match wins if two classes
// share a member name.
size_t TablePosition(const BindingTable& table, const char* member)
{
    for (size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i].substr(table.names[i].find("::") + 2) == member)
            return i;
    ADD_FAILURE() << member << " is not in the table";
    // The failure is already recorded; 0 merely lets the caller's comparison go on.
    return 0;
}

TEST(TerrainBindingTables, HoldTheirClassesInOrder)
{
    const BindingTable terrain = ReadBindingTable(kTerrainBindingNames, kTerrainBindingFunctions);
    // The counts are exact, so adding or removing a binding means changing the number here too.
    EXPECT_EQ(terrain.names.size(), 62u);
    EXPECT_EQ(terrain.classes, (std::vector<std::string>{"Terrain", "Tree"}));
    // front and back on an empty vector are undefined, so the test must stop here.
    ASSERT_FALSE(terrain.names.empty());
    EXPECT_EQ(terrain.names.front(), "QorvaEngine.Terrain::get_terrainData");
    EXPECT_EQ(terrain.names.back(), "QorvaEngine.Tree::get_hasSpeedTreeWind");
    EXPECT_LT(TablePosition(terrain, "get_lightmapIndex"), TablePosition(terrain, "INTERNAL_get_lightmapScaleOffset"));
    EXPECT_LT(TablePosition(terrain, "INTERNAL_CALL_SampleHeight"), TablePosition(terrain, "get_activeTerrain"));

    const BindingTable data = ReadBindingTable(kTerrainDataBindingNames, kTerrainDataBindingFunctions);
    EXPECT_EQ(data.names.size(), 76u);
    EXPECT_EQ(data.classes, (std::vector<std::string>{"TerrainData"}));
    ASSERT_FALSE(data.names.empty());
    EXPECT_EQ(data.names.front(), "QorvaEngine.TerrainData::Internal_GetMaximumResolution");
    EXPECT_EQ(data.names.back(), "QorvaEngine.TerrainData::set_splatPrototypes");
    // The Part's rows: limits, creation and users, heights, grass, details, trees, splats.
    const char* const order[] = {"Internal_GetMaximumBaseMapResolution", "Internal_Create", "RemoveUser", "get_heightmapWidth", "GetHeights",
                                 "Internal_SetHeightsDelayLOD", "GetSteepness", "GetAdjustedSize", "INTERNAL_set_wavingGrassTint",
                                 "get_detailWidth", "Internal_SetDetailLayer", "get_treeInstances", "INTERNAL_CALL_RemoveTrees",
                                 "get_alphamapLayers", "Internal_SetAlphamaps", "get_splatPrototypes"};
    // Comparing neighbours is enough, as "before" carries over: 15 comparisons fix the order of
    // all 16 names. Rows between the sampled ones are free to move.
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_LT(TablePosition(data, order[i - 1]), TablePosition(data, order[i])) << order[i - 1] << " before " << order[i];
}

TEST(TerrainBindingTables, TheWindZoneTableFillsTheSixtiethCoreEntry)
{
    EXPECT_TRUE(AreWindZoneBindingsInstalled());
    // The index counts from zero, so 59 is the sixtieth entry.
    const CoreBindingGroup& group = GetCoreBindingGroup(59);
    EXPECT_STREQ(group.classes, "WindZone");
    EXPECT_EQ(group.bindingCount, 12);
    // This and the next line compare addresses, not contents: the group must point at the wind
    // zone arrays themselves, and a copy with equal rows would fail.
    EXPECT_EQ(group.names, kWindZoneBindingNames);
    EXPECT_EQ(group.functions, kWindZoneBindingFunctions);
    // The neighbours on both sides pin the place, since an entry inserted or dropped earlier in
    // the list would shift them.
    EXPECT_STREQ(GetCoreBindingGroup(58).classes, "Windows.Speech.PhraseRecognitionSystem, Windows.Speech.PhraseRecognizer, Windows.Speech.DictationRecognizer");
    EXPECT_STREQ(GetCoreBindingGroup(60).classes, "SceneManagement.Scene");
}
}  // namespace
