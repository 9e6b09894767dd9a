// The Tinctor error list and scanner: record order and duplicates, and the token stream of every
// scanner mode with its lines, directives and reports.

#include "Shaders/Tinctor/ParsedShaderDump.h"
#include "Shaders/Tinctor/TinctorErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tinctor;

TEST(TinctorErrorList, ErrorsComeFirstDuplicatesAreDroppedAndUnflaggedRecordsGo)
{
    TinctorErrorList list;
    list.Add("late warning", 3, true);
    list.Add("same", 5, false);
    list.Add("same", 5, false);
    list.Add("same", 6, false);
    list.Add("zeta", -1, false);
    list.Add("alpha", -1, false);
    EXPECT_EQ(5u, list.size());
    EXPECT_EQ("error line -1: alpha\nerror line -1: zeta\nerror line 5: same\nerror line 6: same\n"
              "warning line 3: late warning\n",
              DumpErrors(list));
    EXPECT_TRUE(list.HasErrors());

    TinctorErrorList warnings;
    warnings.Add("w", 1, true);
    EXPECT_FALSE(warnings.HasErrors());
    TinctorErrorList copy = list;
    EXPECT_EQ(DumpErrors(list), DumpErrors(copy));

    list.Add("kept", 1, false, true);
    list.RemoveUnflagged();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("kept", list.begin()->message);
}

namespace
{
std::string Scan(const std::string& text, std::string* errorsOut = nullptr)
{
    TinctorErrorList errors;
    std::string dump = DumpTokens(text.data(), text.size(), errors);
    if (errorsOut)
        *errorsOut = DumpErrors(errors);
    return dump;
}
}  // namespace

TEST(TinctorScanner, KeywordsIgnoreCaseAndLongerWordsAreIdentifiers)
{
    EXPECT_EQ("1 TK_SUBSHADER\n1 TK_SUBSHADER\n1 TK_SUBSHADER\n1 TK_IDENTIFIER \"SubShaders\"\n"
              "1 TK_IDENTIFIER \"Passes\"\n1 TK_IDENTIFIER \"#pragma\"\n1 TK_IDENTIFIER \"#lines\"\n1 end\n",
              Scan("SUBSHADER subshader SubShader SubShaders Passes #pragma #lines"));
    // 2Dx: the dimension keyword, then an identifier; no exponent in numbers.
    EXPECT_EQ("1 TK_TEXDIM 2\n1 TK_IDENTIFIER \"x\"\n1 TK_NUMBER 1\n1 TK_IDENTIFIER \"e5\"\n1 TK_NUMBER -0.5\n"
              "1 TK_NUMBER -3\n1 '.'\n1 '-'\n1 TK_IDENTIFIER \"x\"\n1 end\n",
              Scan("2Dx 1e5 -.5 -3. -x"));
    EXPECT_EQ("1 TK_BLEND\n1 TK_BLENDFACTOR 1\n1 TK_BLENDFACTOR 0\n1 TK_BLENDFACTOR 1\n1 end\n",
              Scan("Blend One OneMinusConstantAlpha ConstantAlpha"));
    EXPECT_EQ("1 TK_BRACKETNAME \"_Main\"\n1 TK_BRACKETNAME \"Enum(A, 1, B.x)\"\n1 '['\n1 TK_NUMBER 1\n1 ']'\n"
              "1 TK_STRING \"a b\"\n1 '\"'\n1 end\n",
              Scan("[_Main] [Enum(A, 1, B.x)] [1] \"a b\" \""));
}

TEST(TinctorScanner, ColourMasks)
{
    EXPECT_EQ("1 TK_COLORMASK\n1 TK_COLORMASKVAL 0\n1 end\n", Scan("ColorMask 0"));
    EXPECT_EQ("1 TK_COLORMASK\n1 TK_COLORMASKVAL 14\n1 end\n", Scan("ColorMask RGB"));
    EXPECT_EQ("1 TK_COLORMASK\n1 TK_COLORMASKVAL 15\n1 end\n", Scan("colormask agbr0"));
    EXPECT_EQ("1 TK_COLORMASK\n1 TK_IDENTIFIER \"RGBAx\"\n1 end\n", Scan("ColorMask RGBAx"));
    // A bracketed name leaves the mode on; the next mask word still counts.
    EXPECT_EQ("1 TK_COLORMASK\n1 TK_BRACKETNAME \"_M\"\n1 TK_COLORMASKVAL 8\n1 end\n", Scan("ColorMask [_M] R"));
}

TEST(TinctorScanner, ModesRecogniseOnlyTheirWords)
{
    // Texture mode lasts to a closing brace: general words are identifiers, program words stay.
    EXPECT_EQ("1 TK_TEXDIM 2\n1 TK_IDENTIFIER \"Color\"\n1 TK_IDENTIFIER \"Range\"\n1 TK_IDENTIFIER \"Tags\"\n"
              "1 TK_IDENTIFIER \"Pass\"\n1 TK_FLOATTYPE\n1 TK_VECTOR\n1 TK_SETTEXTURE\n1 TK_COMBSRC 4\n"
              "1 TK_COMBSRC 0\n1 TK_IDENTIFIER \"alpha\"\n1 TK_BIND\n1 '}'\n1 TK_COLOR\n1 end\n",
              Scan("2D Color Range Tags Pass Float Vector SetTexture previous alpha previous  alpha Bind } Color"));
    // Bind mode: Color is a channel; a channel leaves the mode.
    EXPECT_EQ("1 TK_BIND\n1 TK_STRING \"color\"\n1 ','\n1 TK_VCHANNEL 1\n1 TK_COLOR\n1 TK_BIND\n1 TK_VCHANNEL 11\n"
              "1 TK_BIND\n1 TK_VCHANNEL 27\n1 TK_BIND\n1 TK_IDENTIFIER \"ATTR16\"\n1 end\n",
              Scan("Bind \"color\", Color Color Bind texcoord7 Bind ATTR15 Bind ATTR16"));
    EXPECT_EQ("1 TK_ZTEST\n1 TK_BRACKETNAME \"_Z\"\n1 TK_CMPFUNC 4\n1 TK_IDENTIFIER \"LEqual\"\n1 end\n",
              Scan("ZTest [_Z] LEqual LEqual"));
    EXPECT_EQ("1 TK_FOG\n1 '{'\n1 TK_MODE\n1 TK_FOGMODE 0\n1 TK_FOGMODE 3\n1 TK_COLOR\n1 TK_RANGE\n1 '}'\n1 TK_OFF\n1 end\n",
              Scan("Fog { Mode Off Exp2 Color Range } Off"));
    EXPECT_EQ("1 TK_STENCIL\n1 '{'\n1 TK_SPASS\n1 TK_STENCILOP 1\n1 TK_CMPFUNC 6\n1 TK_SZFAILBACK\n1 '}'\n1 TK_PASS\n"
              "1 TK_BLENDFACTOR 0\n1 end\n",
              Scan("Stencil { Pass Zero NotEqual ZFailBack } Pass Zero"));
    // Colour-material mode skips everything else, line breaks uncounted.
    EXPECT_EQ("1 TK_COLORMATERIAL\n1 TK_CMATMODE 2\n2 TK_LIGHTING\n2 end\n",
              Scan("ColorMaterial x\n( AmbientAndDiffuse\nLighting"));
    EXPECT_EQ("1 TK_SETTEXTURE\n1 TK_BRACKETNAME \"_T\"\n1 '{'\n1 TK_TEXGEN\n1 TK_TEXGENMODE 0\n1 TK_COMBINE\n1 end\n",
              Scan("SetTexture [_T] { TexGen CubeReflect combine"));
}

TEST(TinctorScanner, CommentsLinesAndStrings)
{
    EXPECT_EQ("1 TK_IDENTIFIER \"a\"\n2 TK_IDENTIFIER \"b\"\n2 end\n", Scan("a /* x /* y */ z\n */ b"));
    std::string errors;
    EXPECT_EQ("1 end\n", Scan("/* a /* b */", &errors));
    EXPECT_EQ("error line 1: Parse error: Block comment not closed (EOF in comment)\n", errors);
    // CR LF, LF CR, lone CR and lone LF each count once; a line comment stops before the break.
    EXPECT_EQ("4 TK_IDENTIFIER \"x\"\n4 end\n", Scan("// c\r\n\n\r\r\nx"));
    EXPECT_EQ("2 TK_STRING \"a\nb\"\n2 TK_IDENTIFIER \"c\"\n2 end\n", Scan("\"a\nb\" c"));
    EXPECT_EQ("1 TK_IDENTIFIER \"a\"\n2 TK_IDENTIFIER \"b\"\n10 TK_IDENTIFIER \"x\"\n10 end\n", Scan("a\nb\n#line 10\nx"));
    // The quote after the number ends it and is consumed; the rest scans as tokens.
    EXPECT_EQ("7 TK_IDENTIFIER \"file\"\n7 '\"'\n7 end\n", Scan("#line 7\"file\""));
    // A number past 32 bits saturates.
    EXPECT_EQ("2147483647 TK_IDENTIFIER \"x\"\n2147483647 end\n", Scan("#LINE 99999999999999999999\nx"));
}

TEST(TinctorScanner, WarningAndErrorDirectives)
{
    std::string errors;
    // Only the CR is consumed: the LF after it and the next one count.
    EXPECT_EQ("3 TK_IDENTIFIER \"x\"\n3 end\n", Scan("#warning  look here\r\n\nx", &errors));
    EXPECT_EQ("warning line 1: look here\n", errors);
    EXPECT_EQ("1 TK_IDENTIFIER \"x\"\n1 end\n", Scan("#error bad\nx", &errors));
    EXPECT_EQ("error line 1: bad\n", errors);
    EXPECT_EQ("1 end\n", Scan("#warning   \nx", &errors));
    EXPECT_EQ("error line 1: Parse error: #warning not terminated\n", errors);
    EXPECT_EQ("1 end\n", Scan("#error no end", &errors));
    EXPECT_EQ("error line 1: Parse error: #error not terminated\n", errors);
}
