// The legacy particle bindings called from C# in the hosted runtime (the environment of
// BindingHostedTests.cpp loads the assemblies and registers the bindings, the legacy particle
// module's among them): the 75 names, the accessors' checks, Emit's particle, the exceptions.

#include "RenderingBindingChecks.h"

// The record Emit passes (declared by the bindings; only its address appears here).
struct LegacyEmitArguments;
#include "ParticlesLegacyModuleBindings.gen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

TEST(LegacyParticleBindings, SeventyFiveNamesOfTheThreeClasses)
{
    std::map<std::string, int> perClass;
    int count = 0;
    for (const char* const* name = kParticlesLegacyBindingNames; *name != nullptr; ++name, ++count)
    {
        const std::string text = *name;
        const size_t sep = text.find("::");
        ASSERT_NE(sep, std::string::npos) << text;
        ++perClass[text.substr(0, sep)];
        EXPECT_NE(kParticlesLegacyBindingFunctions[count], nullptr) << text;
    }
    EXPECT_EQ(count, 75);
    EXPECT_EQ(perClass["QorvaEngine.ParticleEmitter"], 39);
    EXPECT_EQ(perClass["QorvaEngine.ParticleAnimator"], 18);
    EXPECT_EQ(perClass["QorvaEngine.ParticleRenderer"], 18);
    EXPECT_STREQ(kParticlesLegacyBindingNames[0], "QorvaEngine.ParticleEmitter::get_emit");
}

TEST(LegacyParticleBindings, AccessorsEmitAndExceptionsAsTheTableSays)
{
    const std::vector<std::string> expected = {
        "clamped 0 0 0 -5 -3",                      // the bounded setters store 0 below 0; the others as given
        "vector 2 False False",
        "emit3 1 3 4 0.5 2 2 90 45 128",            // Emit's particle, angles back in degrees, the colour as bytes / 255
        "emit2 1 4",                                // a negative count emits nothing
        "write 3 2 1 0",                            // energy 0 is dropped; start energy at least the energy; null empties
        "clear 0",
        "simulate 5",                               // 100 per second for 0.055 s
        "disabled 5 False",                         // a disabled emitter keeps its particles frozen
        "animator 2 True -9 5 10 255",              // damping unclamped by the setter; the default alphas
        "four QorvaException: Array needs to contain exactly 5 Colors for colorAnimation.",
        "null NullReferenceException:(null)",
        "colours 1 128",
        "renderer 7 -1 4 0.5 0.5 0",                // mode and size unchecked; tile 1 top right, tile 2 bottom left
        "tiles 0 6 0",                              // an empty table removes it; a grid setter rebuilds it
        "null tiles NullReferenceException:(null)",
        "destroyed NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("LegacyParticleAccessors")), expected);
}
