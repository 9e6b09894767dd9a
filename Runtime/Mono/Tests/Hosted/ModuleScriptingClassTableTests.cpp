// A module's scripting class table in the real runtime: the engine assembly's classes (nested ones
// by their path) and methods in word order, silent and logged misses, one build per assembly load
// and one callback pair however often the table is asked for.
#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/CommonScriptingClasses.h"
#include "Mono/ModuleScriptingClassTable.h"

#include <gtest/gtest.h>

namespace
{
const ModuleScriptingName kNames[] = {
    {ModuleScriptingName::kClass, "QorvaEngine", "GUIStyle", nullptr},
    {ModuleScriptingName::kClass, "QorvaEngine", "ParticleSystem/Particle", nullptr},
    {ModuleScriptingName::kClass, "QorvaEngine", "NoSuchClassAnywhere", nullptr},
    {ModuleScriptingName::kClassOrLog, "QorvaEngine.Experimental.Director", "NoSuchPlayable", nullptr},
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "GUIUtility", "BeginGUI"},
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "GUIUtility", "NoSuchMethod"},
};
struct Table
{
    MonoClass* style;
    MonoClass* particle;
    MonoClass* missing;
    MonoClass* missingLogged;
    ScriptingMethodMono beginGUI;
    ScriptingMethodMono missingMethod;
};
ModuleScriptingClassTable gTable(kNames);
int gFills = 0;
void Fill()
{
    ++gFills;
    gTable.Fill();
}
void Clear() { gTable.Clear(); }
const Table& Get() { return ModuleScriptingClassTable::As<Table>(gTable.Get(Fill, Clear)); }
}  // namespace

TEST(ModuleScriptingClassTable, EntriesInWordOrderMissesLoggedAsNamedAndOneBuildPerLoad)
{
    EXPECT_EQ(gTable.GetWordCount(), 8u);
    EXPECT_FALSE(gTable.IsBuilt());
    HostedLogCapture log;
    const Table& table = Get();
    EXPECT_EQ(gFills, 1);
    ASSERT_NE(table.style, nullptr);
    EXPECT_STREQ(scripting_class_get_name(table.style), "GUIStyle");
    ASSERT_NE(table.particle, nullptr);
    EXPECT_STREQ(scripting_class_get_name(table.particle), "Particle");
    EXPECT_NE(table.particle, FindScriptingClassInAssembly("QorvaEngine.dll", "QorvaEngine", "Particle")) << "the nested one";
    EXPECT_EQ(table.missing, nullptr);
    EXPECT_EQ(table.missingLogged, nullptr);
    EXPECT_FALSE(table.beginGUI.IsNull());
    EXPECT_TRUE(table.missingMethod.IsNull());
    EXPECT_EQ(log.Count("NoSuchClassAnywhere"), 0) << log.All();
    EXPECT_EQ(log.Count("Unable to find type [QorvaEngine.dll]QorvaEngine.Experimental.Director.NoSuchPlayable"), 1) << log.All();
    EXPECT_EQ(log.Count("Unable to find method NoSuchMethod in [QorvaEngine.dll]QorvaEngine.GUIUtility"), 1) << log.All();
    // Asked again: the same block, nothing looked up again.
    EXPECT_EQ(&Get(), &table);
    EXPECT_EQ(gFills, 1);
    // The assemblies go and come back: the clear callback drops the block, the fill callback builds
    // a new one without another Get, once.
    CommonScriptingClasses scratch{};
    ClearCommonScriptingClasses(scratch);
    EXPECT_FALSE(gTable.IsBuilt());
    FillCommonScriptingClasses(scratch);
    EXPECT_EQ(gFills, 2);
    EXPECT_TRUE(gTable.IsBuilt());
    EXPECT_NE(Get().style, nullptr);
    EXPECT_EQ(gFills, 2);
    // Cleared and asked for before the next load: built by the Get, and the pair is not added again.
    ClearCommonScriptingClasses(scratch);
    Get();
    EXPECT_EQ(gFills, 3);
    FillCommonScriptingClasses(scratch);
    EXPECT_EQ(gFills, 4);
}
