// Where the demo tool puts the lit shader's vertex-light variants: at the end of the first pass's
// vertex program, and nowhere (the tool then fails) when the text has no such program.
#include "../DemoVertexLights.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A pass as the shader texts write one: its vertex program's sub-programs, then an empty fragment program.
std::string Pass(const std::string& name, const std::string& subPrograms)
{
    return "  Pass {\n    Name \"" + name + "\"\n    Program \"vp\" {\n" + subPrograms +
           "    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n";
}
}  // namespace

TEST(DemoVertexLightSplice, TheVariantsGoIntoTheFirstVertexProgramOnly)
{
    const std::string base = "      SubProgram \"glcore \" { \"base\" }\n", add = "      SubProgram \"glcore \" { \"add\" }\n";
    const std::string variants = "      SubProgram \"glcore \" { Keywords { \"VERTEXLIGHT_ON\" } \"lights\" }\n";
    const std::string text = "Shader \"Standard\" {\nSubShader {\n" + Pass("FORWARD", base) + Pass("FORWARD_DELTA", add) + "}\n}\n";
    std::string spliced;
    ASSERT_TRUE(demovertexlights::SpliceIntoFirstVertexProgram(text, variants, spliced));
    EXPECT_EQ("Shader \"Standard\" {\nSubShader {\n" + Pass("FORWARD", base + variants) + Pass("FORWARD_DELTA", add) + "}\n}\n", spliced);
}

TEST(DemoVertexLightSplice, ATextWithoutAVertexProgramEndIsRefused)
{
    std::string spliced = "kept";
    // No pass at all; a vertex program whose end is written differently (the marker moved).
    for (const std::string& text : {std::string("Shader \"Standard\" { SubShader { } }\n"),
                                   std::string("  Pass {\n    Program \"vp\" {\n    } Program \"fp\" { }\n  }\n")})
    {
        EXPECT_FALSE(demovertexlights::SpliceIntoFirstVertexProgram(text, "      SubProgram { }\n", spliced)) << text;
        EXPECT_EQ("kept", spliced);
    }
}
