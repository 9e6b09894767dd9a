// The ParticleSystem bindings called from C# in the hosted runtime (the environment of
// BindingHostedTests.cpp loads the assemblies and registers the bindings, the particle module's
// among them).

#include "RenderingBindingChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ParticleSystemBindings, AccessorsStoreAsTheTableSaysAndCopiesClampTheirSizes)
{
    const std::vector<std::string> expected = {
        "space 1 0",             // any value other than 0 is world space
        "seed 77 False",         // a seed turns the automatic seed off
        "rotation 3",            // the 3D setter's z is the 2D rotation
        "color 1 128 0 1",       // stored as bytes, read back divided by 255
        "unchecked -3 -1",       // stored without checks
        "set 8 8 3 0",           // a size of -1 or above the array copies the array; a null array none
        "get 5 4 1 12345 0",     // records past the count stay untouched
        "play True False False",
        "pause False True False",
        "destroyed NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("ParticleSystemAccessors")), expected);
}
