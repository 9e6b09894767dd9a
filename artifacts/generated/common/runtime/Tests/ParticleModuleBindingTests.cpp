// The particle module structs, the renderer's accessors and the extensions' list forms called from
// C# in the hosted runtime (the environment of BindingHostedTests.cpp loads the assemblies and
// registers the bindings, the particle module's among them); every name of the particle table has
// its internal call in the engine assembly; the class tables are built once, registered once and
// rebuilt on a load.

#include "RenderingBindingChecks.h"

#include "Foundation/Log/Log.h"
#include "Mono/CommonScriptingClasses.h"
#include "Particles/Scripting/ParticleScriptingClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(ParticleModuleBindings, ModuleStructsConvertTheirValuesAsTheTablesSay)
{
    const std::string module = "NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance";
    const std::vector<std::string> expected = {
        "loose set " + module,
        "loose get False " + module,
        "loose bursts none 0",                 // SetBursts without a system does nothing
        "loose planes 6 6 NullReferenceException: ",  // the indexed references raise with an empty text
        "two constants 3 0 2 8 scalar 8",      // keys 0.25 and 1 times the scalar 8 (the curve scalar left as passed)
        "two zeros 3 0 0 0 scalar 0.001",      // the scalar is at least 0.001
        "constant 0 0 0 5 untouched True",     // a constant read back leaves the curve references alone
        "null curve 1 3 0 0 max (0 1)",        // a missing curve is one key of value 1
        "two curves 2 2 0 0 min (0 0) (1 2) max (0 1) (0.5 3) (1 1)",
        "bursts 4 2 0.5 11 21",                // six bursts with size -1 store four; two read back
        "cycles 3",
        "planes True True 6",                  // index 9 writes slot 5, -3 reads slot 0
        "collision -5 2 0.25",
        "subs True True True True True",       // slot 2 of a kind changes nothing and reads null
        "colour 0 1 128 0 1",                  // stored as bytes, read back divided by 255
        "gradient 1 True 50 50 50",            // a copy of the gradient, halfway between its keys
        "range 7 box 3 loose box 0"};
    EXPECT_EQ(RenderingLines(RenderingCheck("ParticleModuleConversions")), expected);
}

TEST(ParticleModuleBindings, RendererSettingsMeshesAndListsFromScripts)
{
    const std::vector<std::string> expected = {
        "renderer 4 3 -1 3",        // 65540 keeps its low 16 bits; the normal direction unchecked
        "meshes 2 1 True True",     // two of four meshes stored; an array of one gets the first
        "mesh null True 1",         // slot 0 cleared, the cache refreshed: slot 1 still holds a mesh
        "events 7 7 3 1 1",         // the list grows to all seven events, one version on; three are the floor's
        "wall 4 7 -1",
        "no object NullReferenceException: ",
        "no list NullReferenceException: ",
        "trigger 0 0 0 none",       // enter is not the callback action; a negative offset copies nothing
        "current 0.5 0.5 0.5 255 0 255",
        "destroyed NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("ParticleRendererAndLists")), expected);
}

TEST(ParticleModuleBindings, EveryNameOfTheTableHasItsInternalCall)
{
    setenv("QORVA_PARTICLE_BINDING_NAMES", QORVA_PARTICLE_BINDING_NAMES, 1);
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("ParticleBindingExterns"));
    unsetenv("QORVA_PARTICLE_BINDING_NAMES");
    EXPECT_EQ(lines, std::vector<std::string>{"externs 313"});
}

namespace
{
std::vector<std::string> gLogged;
void Collect(const QorvaStr& message, const QorvaStr&, int, bool) { gLogged.push_back(message.c_str()); }

// A table with a class that is there, one that is not (logged) and a method.
const ScriptingClassTableEntry kTestEntries[] = {
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "ParticleSystem/Particle", nullptr},
    {ScriptingClassTableEntry::kClassLogged, "QorvaEngine.Experimental.Director", "NoSuchPlayable", nullptr},
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "NoSuchParticleClass", nullptr},
    {ScriptingClassTableEntry::kMethodLogged, "QorvaEngine", "ParticleSystem", "Play"},
};
ScriptingClassTable gTestTable = {kTestEntries, 4, nullptr, false};
int gFills = 0, gClears = 0;
void FillTest()
{
    ++gFills;
    gTestTable.Fill();
}
void ClearTest()
{
    ++gClears;
    gTestTable.Clear();
}
}  // namespace

TEST(ParticleScriptingClassTables, FirstGetBuildsAndRegistersOnceALoadRebuilds)
{
    // The particle table: its three classes (the legacy "Particle" is not in this assembly).
    const ParticleScriptingClasses& particles = GetParticleScriptingClasses();
    EXPECT_NE(nullptr, particles.collisionEvent);
    EXPECT_NE(nullptr, particles.particleSystemParticle);
    EXPECT_EQ(&particles, &GetParticleScriptingClasses());

    gLogged.clear();
    const LogMessageListener previous = SetLogMessageListener(Collect);
    ASSERT_EQ(5u, gTestTable.WordCount());
    const uint64_t* words = gTestTable.Get(FillTest, ClearTest);
    ASSERT_NE(nullptr, words);
    EXPECT_EQ(1, gFills);
    EXPECT_NE(0u, words[0]) << "the nested class";
    EXPECT_EQ(0u, words[1]) << "missing, logged";
    EXPECT_EQ(0u, words[2]) << "missing, silent";
    EXPECT_NE(0u, words[3]) << "the method";
    EXPECT_EQ(words, gTestTable.Get(FillTest, ClearTest));
    EXPECT_EQ(1, gFills) << "built once";
    SetLogMessageListener(previous);
    size_t unable = 0;
    for (const std::string& line : gLogged)
        unable += line.find("Unable to find type [QorvaEngine.dll]QorvaEngine.Experimental.Director.NoSuchPlayable") != std::string::npos;
    EXPECT_EQ(1u, unable);

    // A reload of the assemblies: every registered clear, then every fill, once each.
    CommonScriptingClasses classes = {};
    ClearCommonScriptingClasses(classes);
    EXPECT_EQ(1, gClears);
    EXPECT_EQ(nullptr, gTestTable.words);
    EXPECT_FALSE(HasParticleScriptingClasses());
    FillCommonScriptingClasses(classes);
    EXPECT_EQ(2, gFills) << "the callback pair was registered once";
    ASSERT_NE(nullptr, gTestTable.words);
    EXPECT_NE(0u, gTestTable.words[0]);
    EXPECT_TRUE(HasParticleScriptingClasses());
    // A second fill without a clear replaces the block (the old one is freed: the leak checker sees it).
    gTestTable.Fill();
    EXPECT_NE(0u, gTestTable.words[3]);
    ClearTest();
}
