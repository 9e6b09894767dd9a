// The Tinctor grammar: golden dumps of the parsed form of a corpus that reduces every production,
// and the failures (syntax error line, stack exhaustion, action messages).

#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/ParsedShaderDump.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/TinctorParser.h"
#include "Shaders/Tinctor/TinctorParserState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace Tinctor;

namespace
{
const int kRendererGLCore = 17;

std::string DataPath(const std::string& name) { return std::string(QORVA_SOURCE_DIR) + "/Runtime/Shaders/Tinctor/Tests/Data/Parse/" + name; }

// A file that cannot be opened gives an empty string rather than a failure, which is why the
// corpus test asserts that its text is not empty before parsing it.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// GL core lists "glcore " with its trailing space; tier 0 runs.
struct GLCoreCaps
{
    // The whole struct is copied in the initialiser, before the body changes the live one, so the
    // destructor can put everything back. Instances may nest: an inner one restores the values the
    // outer one set.
    GLCoreCaps() : saved(GetGraphicsCapabilities())
    {
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.shaderPlatformNames[0] = "glcore ";
        caps.shaderPlatformNameCount = 1;
        caps.activeTier = 0;
    }
    ~GLCoreCaps() { GetGraphicsCapabilities() = saved; }
    GraphicsCapabilities saved;
};

// Parses under the GL core capabilities and returns the shader dump, or "no shader", followed by
// "errors:" and the reports, so one string comparison covers both results. The caller of
// ParseShader owns the shader; the dump is a separate string and outlives the delete. The optional
// status is 0 when a shader came back and 1 when it was null.
std::string ParseToDump(const std::string& text, int* status = nullptr)
{
    GLCoreCaps caps;
    TinctorErrorList errors;
    ParsedShader* shader = ParseShader(text.data(), text.size(), kRendererGLCore, errors);
    std::string dump = shader ? DumpParsedShader(*shader) : std::string("no shader\n");
    if (status)
        *status = shader ? 0 : 1;
    delete shader;
    return dump + "errors:\n" + DumpErrors(errors);
}
}  // namespace

TEST(TinctorGrammar, CorpusMatchesGoldenDumpsAndReducesEveryProduction)
{
    // The counts build up across parses, so they are cleared here to make the check at the end
    // depend on the three corpus files alone.
    ResetGrammarReductionCounts();
    const bool update = getenv("QORVA_UPDATE_GOLDENS") != nullptr;
    for (const char* name : {"properties", "state", "passes"})
    {
        SCOPED_TRACE(name);
        const std::string text = ReadFile(DataPath(std::string(name) + ".shader"));
        ASSERT_FALSE(text.empty());
        const std::string dump = ParseToDump(text);
        const std::string goldenPath = DataPath(std::string(name) + ".golden");
        // The temporary stream closes at the end of this statement, so the golden is complete on
        // disk before the comparison reads it. An update run therefore compares the dump with
        // itself.
        if (update)
            std::ofstream(goldenPath, std::ios::binary) << dump;
        EXPECT_EQ(ReadFile(goldenPath), dump);
    }
    const std::vector<uint32_t>& counts = GetGrammarReductionCounts();
    std::string missing;
    // Productions are numbered from 2, so the last is the count plus 1: with 10 productions the
    // loop visits 2 to 11. Unreduced ones are collected first, so that a single failure names them
    // all with their grammar lines.
    for (int production = 2; production <= GetGrammarProductionCount() + 1; ++production)
        if (counts[production] == 0)
            missing += " " + std::to_string(production) + " (line " + std::to_string(GetGrammarProductionLine(production)) + ")";
    EXPECT_EQ("", missing) << "productions never reduced";
}

TEST(TinctorGrammar, SmallShapes)
{
    // No Properties block, one empty pass: the pass state is the root state.
    EXPECT_NE(std::string::npos, ParseToDump("Shader \"A\" { SubShader { Pass { } } }").find(
        "  pass 0 kind 0\n    name \"\"\n    zTest 4 zWrite 1 cull 2\n"));
    EXPECT_EQ("shader \"Empty\"\ncustomEditor \"\"\nfallback \"\" off 0\nerrors:\n", ParseToDump("Shader \"Empty\" {}"));
    // A byte-order mark is skipped; a text of just the mark is empty and does not parse.
    EXPECT_EQ("shader \"Bom\"\ncustomEditor \"\"\nfallback \"\" off 0\nerrors:\n", ParseToDump("\xEF\xBB\xBFShader \"Bom\" {}"));
    EXPECT_EQ("no shader\nerrors:\nerror line 1: Parse error: syntax error\n", ParseToDump("\xEF\xBB\xBF"));
}

TEST(TinctorGrammar, SyntaxErrorsAreReportedAtTheirLine)
{
    std::string text = "Shader \"Lines\" {\n";
    for (int line = 2; line < 12; ++line)
        text += "  // line " + std::to_string(line) + "\n";
    text += "  SubShader { Pass { ZWrite Maybe } }\n}\n";
    EXPECT_EQ("no shader\nerrors:\nerror line 12: Parse error: syntax error\n", ParseToDump(text));

    // A texture default without braces leaves the texture mode on: a Color property then fails.
    EXPECT_EQ("no shader\nerrors:\nerror line 1: Parse error: syntax error\n",
              ParseToDump("Shader \"T\" { Properties { _A (\"a\", 2D) = \"\" _B (\"b\", Color) = (1,1,1,1) } }"));
    // The same text with "{}" after the default parses, because the closing brace ends texture
    // mode and Color is a keyword again.
    EXPECT_NE(std::string::npos,
              ParseToDump("Shader \"T\" { Properties { _A (\"a\", 2D) = \"\" {} _B (\"b\", Color) = (1,1,1,1) } }")
                  .find("property \"_B\""));
    // State commands after the last pass.
    EXPECT_EQ("no shader\nerrors:\nerror line 1: Parse error: syntax error\n",
              ParseToDump("Shader \"T\" { SubShader { Pass { } ZWrite Off } }"));
    // The scanner's reports end the stream; what came before is not a whole shader.
    EXPECT_EQ("no shader\nerrors:\nerror line 1: Parse error: #error not terminated\nerror line 1: Parse error: syntax error\n",
              ParseToDump("Shader \"T\" { #error"));
    // A whole shader before an unclosed comment still parses, with the report.
    EXPECT_EQ("shader \"T\"\ncustomEditor \"\"\nfallback \"\" off 0\nerrors:\n"
              "error line 1: Parse error: Block comment not closed (EOF in comment)\n",
              ParseToDump("Shader \"T\" { } /* open"));
}

TEST(TinctorGrammar, DeepNestingExhaustsTheParserStack)
{
    // None of the 20000 categories is closed. The stack has to run out before the end of the text
    // is reached, otherwise the report would be a syntax error.
    std::string text = "Shader \"Deep\" {";
    for (int i = 0; i < 20000; ++i)
        text += "Category{";
    // ParseShader is called directly here to check the null pointer itself, so the capabilities
    // that ParseToDump would set are needed explicitly.
    GLCoreCaps caps;
    TinctorErrorList errors;
    ParsedShader* shader = ParseShader(text.data(), text.size(), kRendererGLCore, errors);
    EXPECT_EQ(nullptr, shader);
    EXPECT_EQ("error line 1: Parse error: memory exhausted\n", DumpErrors(errors));
    // The state is clean for the next parse.
    EXPECT_NE(std::string::npos, ParseToDump("Shader \"After\" { SubShader { Pass { } } }").find("subshader 0"));
}

TEST(TinctorGrammar, ParseStateIsReleasedAfterEveryParse)
{
    // The text stops inside Material with the category, subshader, pass and a finished program
    // still open, so the parse ends with scopes and program slots in use. The checks below require
    // all of that to be released, while the shader's name stays readable after the parse.
    ParseToDump("Shader \"X\" { Category { SubShader { Pass { Program \"vp\" { SubProgram { \"a\" } } Material { ");
    EXPECT_TRUE(GetParserContext().scopes.empty());
    for (ParsedProgram* p : GetParserContext().programSlots)
        EXPECT_EQ(nullptr, p);
    EXPECT_FALSE(IsParseRunning());
    EXPECT_EQ("X", std::string(GetCurrentShaderName().c_str()));
}

TEST(TinctorGrammar, PlatformFilter)
{
    // This is a copy, while caps below refers to the live struct that the filter reads. The EXPECT
    // checks do not leave the test on failure, so the restoring line at the end is still reached.
    GraphicsCapabilities saved = GetGraphicsCapabilities();
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    caps.shaderPlatformNames[0] = "glcore ";
    caps.shaderPlatformNameCount = 1;
    struct Case
    {
        int renderer;
        const char* name;
        int featureLevel;
        int tier;
        bool skipped;
    };
    // The number in "hw_tier02" is one above the active tier it matches: it is kept at tier 1 and
    // skipped at tier 0. Renderer 4 takes any platform name but still obeys the tier, so "x
    // hw_tier03" is skipped at tier 0. For renderer 2, "d3d11" is skipped at feature level 2,
    // while "d3d11_9x" is kept at both 2 and 5.
    const Case cases[] = {
        {17, "glcore ", 5, 0, false},      {17, "glcore", 5, 0, true},         {17, "d3d11", 5, 0, true},
        {17, "glcore hw_tier02", 5, 1, false}, {17, "glcore hw_tier02", 5, 0, true}, {2, "d3d11", 5, 0, false},
        {2, "d3d11", 2, 0, true},           {2, "d3d11_9x", 2, 0, false},       {2, "d3d11_9x", 5, 0, false},
        {2, "d3d11 hw_tier02", 5, 0, true}, {2, "d3d11 hw_tier02", 5, 1, false}, {0, "opengl", 5, 0, false},
        {1, "d3d9", 5, 0, false},           {1, "d3d11", 5, 0, true},           {4, "anything", 5, 0, false},
        {4, "x hw_tier03", 5, 0, true},     {13, "ps4", 5, 0, false},           {14, "xbox360", 5, 0, true},
    };
    for (const Case& c : cases)
    {
        caps.d3d11FeatureLevel = c.featureLevel;
        caps.activeTier = c.tier;
        EXPECT_EQ(c.skipped, IsSubProgramPlatformSkipped(c.renderer, c.name)) << c.renderer << " '" << c.name << "'";
    }
    caps.shaderPlatformNameCount = 0;
    // With an empty platform list even the exact GL core name is skipped, but a null name is still
    // kept.
    EXPECT_TRUE(IsSubProgramPlatformSkipped(17, "glcore "));
    EXPECT_FALSE(IsSubProgramPlatformSkipped(17, nullptr));
    caps = saved;
}
