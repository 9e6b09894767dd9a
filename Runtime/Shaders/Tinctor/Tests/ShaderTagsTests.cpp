// Tag ids fold letter case; queue texts with offsets; the module registers the built-in keywords.

#include "GfxDevice/ShaderKeywords.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShaderTags, FixedIdsAndCaseInsensitiveTexts)
{
    // A text's position is its expected id, so "LIGHTMODE" is 0 and "PASSFLAGS" is 12; reordering
    // the list breaks the lookups in both directions.
    const char* fixed[] = {"LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true",
                           "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
                           "PASSFLAGS"};
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ(GetShaderTagID(fixed[i]), i) << fixed[i];
        EXPECT_EQ(std::string(GetShaderTagName(i).c_str()), fixed[i]);
    }
    EXPECT_EQ(GetShaderTagID("LightMode"), kShaderTagLightMode);
    EXPECT_EQ(GetShaderTagID("queue"), kShaderTagQueue);
    EXPECT_EQ(GetShaderTagID("TRUE"), kShaderTagTrue);
    const int forwardBase = GetShaderTagID("ForwardBase");
    // The fixed texts take ids 0 to 12. The exact id may depend on tags added earlier in the
    // process, so only the lower bound is checked.
    EXPECT_GE(forwardBase, 13);
    EXPECT_EQ(GetShaderTagID("FORWARDBASE"), forwardBase);
    EXPECT_EQ(std::string(GetShaderTagName(forwardBase).c_str()), "ForwardBase") << "the first spelling is kept";
    EXPECT_EQ(std::string(GetShaderTagName(100000).c_str()), "<unknown tag>");
}

TEST(ShaderTags, QueueTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        int queue;
    };
    // "Geometry +5x" gives 2000 + 5: a space before the sign and text after the digits are
    // accepted, whereas "Geometryx" fails.
    const Case cases[] = {
        {"Background", true, 1000}, {"GEOMETRY", true, 2000}, {"AlphaTest", true, 2450}, {"Transparent", true, 3000},
        {"overlay", true, 4000}, {"Geometry+1", true, 2001}, {"Transparent-100", true, 2900},
        {"Geometry +5x", true, 2005}, {"Geometryx", false, -7}, {"Opaque", false, -7}, {"", false, -7},
    };
    for (const Case& c : cases)
    {
        // The -7 is a marker: finding it afterwards shows that a failed parse leaves the output
        // untouched.
        int queue = -7;
        EXPECT_EQ(Tinctor::ParseQueueName(c.text, &queue), c.ok) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }
}

TEST(ShaderTags, TheModuleStartRegisteredTheBuiltinKeywords)
{
    // The count is checked first, since the lookup below could itself add a keyword.
    EXPECT_GE(GetShaderKeywordCount(), 29);
    EXPECT_EQ(GetOrCreateShaderKeyword("ETC1_EXTERNAL_ALPHA"), 28);
}
