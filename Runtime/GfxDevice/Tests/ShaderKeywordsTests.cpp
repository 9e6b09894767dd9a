// Keyword registry: built-in indices, set/name conversions, case, and the limit of 128 keywords.

#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/Tests/TestLog.h"

#include <gtest/gtest.h>

#include <string>

// Drives the keyword registry through its free functions and checks the indices, bit sets and
// joined strings that come back. The registry is shared state: a name created in one test stays
// registered for the tests after it, so fixed numbers are expected only for the built-ins or right
// after a fresh start. The test that fills the table therefore cleans up and initialises both
// before and after its work. A set holds one bit per keyword index; turning it back into text
// sorts the names.
TEST(ShaderKeywords, BuiltinKeywordsHaveTheirFixedIndices)
{
    InitializeShaderKeywords();
    const char* builtins[] = {
        "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SCREEN",
        "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_OFF",
        "LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON",
        "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "QORVA_HDR_ON",
        "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "INSTANCING_ON", "QORVA_SINGLE_PASS_STEREO",
        "ETC1_EXTERNAL_ALPHA"};
    for (int i = 0; i < 29; ++i)
    {
        EXPECT_EQ(GetOrCreateShaderKeyword(builtins[i]), i) << builtins[i];
        EXPECT_EQ(std::string(GetShaderKeywordName(i).c_str()), builtins[i]);
    }
    // 127 is the last of the 128 indices, so this holds only while the registry is not full.
    EXPECT_EQ(GetShaderKeywordName(127), "") << "no keyword has that index yet";
}

TEST(ShaderKeywords, SetsFromAndToNames)
{
    const ShaderKeywordSet fogAndSpot = ShaderKeywordSetFromNames("  FOG_EXP  SPOT ");
    EXPECT_EQ(fogAndSpot.Count(), 2);
    EXPECT_TRUE(fogAndSpot.IsEnabled(18));
    EXPECT_TRUE(fogAndSpot.IsEnabled(0));
    // FOG_EXP is index 18 and SPOT index 0, so both bits fall in the first 64-bit word: 0x40000 |
    // 1 = 0x40001. The extra spaces produce no keyword.
    EXPECT_EQ(fogAndSpot.bits[0], (uint64_t(1) << 18) | 1u);
    EXPECT_TRUE(ShaderKeywordSetFromNames("").IsEmpty());

    const ShaderKeywordSet three = ShaderKeywordSetFromNames("SPOT FOG_LINEAR DIRECTIONAL");
    // By index the order would be SPOT (0), DIRECTIONAL (1), FOG_LINEAR (17); the text is ordered
    // by name instead.
    EXPECT_EQ(std::string(ShaderKeywordSetToString(three).c_str()), "DIRECTIONAL FOG_LINEAR SPOT");

    // Letter case makes two keywords; a tab does not separate.
    const int lower = GetOrCreateShaderKeyword("spot");
    EXPECT_NE(lower, 0);
    const ShaderKeywordSet tabbed = ShaderKeywordSetFromNames("A_KEYWORD\tB_KEYWORD");
    EXPECT_EQ(tabbed.Count(), 1);
    EXPECT_EQ(std::string(ShaderKeywordSetToString(tabbed).c_str()), "A_KEYWORD\tB_KEYWORD");

    ShaderKeywordSet merged = fogAndSpot;
    merged.Merge(three);
    // The union of {0, 18} and {0, 1, 17} has four members, as SPOT is in both.
    EXPECT_EQ(merged.Count(), 4);
    merged.Disable(0);
    EXPECT_FALSE(merged.IsEnabled(0));
    EXPECT_NE(merged, three);

    ShaderKeywordNames names = {"SPOT", "", "DIRECTIONAL"};
    EXPECT_EQ(std::string(ShaderKeywordNamesToString(names).c_str()), "DIRECTIONAL SPOT") << "an empty first name adds no space";
    EXPECT_EQ(std::string(names[0].c_str()), "SPOT") << "the list itself is unchanged";
    EXPECT_EQ(std::string(JoinShaderKeywordNames({"", "A", "B"}).c_str()), "A B");
}

TEST(ShaderKeywords, The129thKeywordGives127AndLogsOnce)
{
    // A fresh registry for this test, filled to the limit, then restored.
    CleanupShaderKeywords();
    InitializeShaderKeywords();
    // Starts after the built-ins, and each new name takes the next free index, so the number in a
    // name equals its index.
    for (int i = GetShaderKeywordCount(); i < kMaxShaderKeywords; ++i)
        EXPECT_EQ(GetOrCreateShaderKeyword(("LIMIT_TEST_" + std::to_string(i)).c_str()), i);
    testlog::Start();
    // The refused name gets 127, which LIMIT_TEST_127 already holds, so the count below is what
    // shows that nothing was added. The second call is there to prove that the message is not
    // logged again.
    EXPECT_EQ(GetOrCreateShaderKeyword("ONE_TOO_MANY"), 127);
    EXPECT_EQ(GetOrCreateShaderKeyword("ONE_TOO_MANY"), 127);
    EXPECT_EQ(GetShaderKeywordCount(), kMaxShaderKeywords) << "nothing is registered";
    EXPECT_EQ(testlog::CountContaining("Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be "
                                       "ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
                                       "Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE"),
              1);
    // Names already registered are still found when the table is full.
    EXPECT_EQ(GetOrCreateShaderKeyword("SPOT"), 0);
    EXPECT_EQ(GetOrCreateShaderKeyword("LIMIT_TEST_100"), 100);
    CleanupShaderKeywords();
    InitializeShaderKeywords();
}
