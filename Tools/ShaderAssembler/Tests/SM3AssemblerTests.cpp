// Shader Model 2/3 programs against their token encoding written out by hand: version tokens
// (0xFFFE0200 vs_2_0, 0xFFFF0300 ps_3_0), instruction tokens (opcode, comparison or texld control
// in bits 16..23, the count of following tokens in bits 24..27), parameter tokens (bit 31, register
// type in bits 28..30 and 11..12, number in bits 0..10, write mask in 16..19 or swizzle in 16..23,
// result modifier in 20..23, source modifier in 24..27, relative addressing in bit 13), the end
// token 0x0000FFFF.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SM3Assembler.h"

namespace
{
// Takes the tokens of one statement out of a two-line program by dropping the version token in
// front and the end token behind, so a case in the table lists just its own tokens. It uses
// EXPECT_* because gtest's ASSERT_* returns without a value and so can't be used in a function
// that returns one.
std::vector<uint32_t> Body(const std::string& profile, const std::string& statement)
{
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(AssembleShaderModel3(profile + "\n" + statement + "\n", tokens, error)) << statement << ": " << error;
    // With fewer than two tokens, back() could read an empty vector and the range from begin() + 1
    // to end() - 1 would be reversed. The empty result then fails the caller's size check, since
    // the table has no case with zero tokens.
    if (tokens.size() < 2)
        return {};
    EXPECT_EQ(0x0000FFFFu, tokens.back());
    return std::vector<uint32_t>(tokens.begin() + 1, tokens.end() - 1);
}

// Copies the bit pattern instead of converting the value, so 1.0f gives 0x3F800000. It also keeps
// the sign of zero: Bits(-0.0f) is 0x80000000 while Bits(0.0f) is 0, which a comparison as floats
// would treat as equal.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The token list starts with the instruction token and leaves out the version and end tokens, to
// match what Body returns.
struct Case
{
    const char* profile;
    const char* statement;
    std::vector<uint32_t> tokens;
};
}  // namespace

TEST(SM3Assembler, VersionAndEndTokens)
{
    struct Profile
    {
        const char* name;
        uint32_t token;
    };
    // The low half of the version token holds the major number in its upper byte and the minor in
    // its lower one. The 2_x profiles differ from 2_0 just by a minor number of 1.
    for (const Profile& p : {Profile{"vs_2_0", 0xFFFE0200u}, Profile{"vs_2_x", 0xFFFE0201u}, Profile{"vs_3_0", 0xFFFE0300u},
                             Profile{"ps_2_0", 0xFFFF0200u}, Profile{"ps_2_x", 0xFFFF0201u}, Profile{"ps_3_0", 0xFFFF0300u}})
    {
        std::vector<uint32_t> tokens;
        std::string error;
        // A comment, an empty line and indentation come before the profile, and spaces follow it,
        // so the assembler has to find the profile as the first statement, not as the first
        // characters of the text.
        ASSERT_TRUE(AssembleShaderModel3(std::string("// a comment\n\n  ") + p.name + "  \n", tokens, error)) << error;
        EXPECT_EQ((std::vector<uint32_t>{p.token, 0x0000FFFFu}), tokens) << p.name;
        EXPECT_TRUE(IsShaderModel3Text(std::string("\n// x\n") + p.name + "\nmov r0, c0\n"));
    }
    // The detection must say no to a Shader Model 4 profile and to text without a statement, or
    // such text would be taken for the older token format.
    EXPECT_FALSE(IsShaderModel3Text("vs_4_0\nret\n"));
    EXPECT_FALSE(IsShaderModel3Text("// only a comment\n"));
}

TEST(SM3Assembler, InstructionTokensEqualTheEncodingWrittenOutByHand)
{
    // Worked values for reading the table: a swizzle packs two bits per component from the lowest
    // up, so .yzwx is 1 + (2 << 2) + (3 << 4) + (0 << 6) = 0x39, and a source without a swizzle
    // gets xyzw, 0xE4. A single letter is repeated, so .w is 0xFF. The register type is split over
    // two fields, which is why c0 and s0 both start with 0xA and differ in bit 11. A relative
    // index adds a token for the address register, which raises the count of a mov from 2 to 3.
    const Case cases[] = {
        // Declarations: the usage token (usage in 0..4, index in 16..19; texture type in 27..30).
        {"vs_2_0", "dcl_position v0", {0x0200001Fu, 0x80000000u, 0x900F0000u}},
        {"vs_2_0", "dcl_normal v1", {0x0200001Fu, 0x80000003u, 0x900F0001u}},
        {"vs_2_0", "dcl_texcoord0 v2", {0x0200001Fu, 0x80000005u, 0x900F0002u}},
        {"vs_2_0", "dcl_texcoord1 v3", {0x0200001Fu, 0x80010005u, 0x900F0003u}},
        {"vs_2_0", "dcl_color v4", {0x0200001Fu, 0x8000000Au, 0x900F0004u}},
        {"vs_2_0", "dcl_tangent v5", {0x0200001Fu, 0x80000006u, 0x900F0005u}},
        {"vs_3_0", "dcl_position o0", {0x0200001Fu, 0x80000000u, 0xE00F0000u}},
        {"vs_3_0", "dcl_texcoord2 o3.xy", {0x0200001Fu, 0x80020005u, 0xE0030003u}},
        {"ps_2_0", "dcl t0.xy", {0x0200001Fu, 0x80000000u, 0xB0030000u}},
        {"ps_2_0", "dcl v0", {0x0200001Fu, 0x80000000u, 0x900F0000u}},
        {"ps_2_0", "dcl_2d s0", {0x0200001Fu, 0x90000000u, 0xA00F0800u}},
        {"ps_2_0", "dcl_cube s1", {0x0200001Fu, 0x98000000u, 0xA00F0801u}},
        {"ps_2_0", "dcl_volume s2", {0x0200001Fu, 0xA0000000u, 0xA00F0802u}},
        {"ps_3_0", "dcl_texcoord0_centroid v1.xy", {0x0200001Fu, 0x80000005u, 0x90430001u}},
        {"ps_3_0", "dcl vPos.xy", {0x0200001Fu, 0x80000000u, 0x90031000u}},
        {"ps_3_0", "dcl vFace", {0x0200001Fu, 0x80000000u, 0x900F1001u}},
        // Arithmetic.
        {"vs_2_0", "m4x4 oPos, v0, c0", {0x03000014u, 0xC00F0000u, 0x90E40000u, 0xA0E40000u}},
        {"vs_2_0", "m4x3 r1.xyz, v1, c4", {0x03000015u, 0x80070001u, 0x90E40001u, 0xA0E40004u}},
        {"vs_2_0", "m3x3 r2.xyz, v1, c8", {0x03000017u, 0x80070002u, 0x90E40001u, 0xA0E40008u}},
        {"vs_2_0", "mov oT0.xy, v2", {0x02000001u, 0xE0030000u, 0x90E40002u}},
        {"vs_2_0", "mov oD0, v4", {0x02000001u, 0xD00F0000u, 0x90E40004u}},
        {"vs_2_0", "mov oFog, r0.w", {0x02000001u, 0xC00F0001u, 0x80FF0000u}},
        {"vs_2_0", "mad oT0.xy, v2, c4, c4.zwzw", {0x04000004u, 0xE0030000u, 0x90E40002u, 0xA0E40004u, 0xA0EE0004u}},
        {"vs_2_0", "dp4 oPos.x, v0, c0", {0x03000009u, 0xC0010000u, 0x90E40000u, 0xA0E40000u}},
        {"vs_2_0", "dp3 r0.x, r1, -r2", {0x03000008u, 0x80010000u, 0x80E40001u, 0x81E40002u}},
        {"vs_2_0", "mul r0, r1.xxxx, c2.yzwx", {0x03000005u, 0x800F0000u, 0x80000001u, 0xA0390002u}},
        {"vs_2_0", "add r0.xyz, r0, c3", {0x03000002u, 0x80070000u, 0x80E40000u, 0xA0E40003u}},
        {"vs_2_0", "max r0, r0, c1.x", {0x0300000Bu, 0x800F0000u, 0x80E40000u, 0xA0000001u}},
        {"vs_2_0", "rsq r0.w, r0.w", {0x02000007u, 0x80080000u, 0x80FF0000u}},
        {"vs_2_0", "nrm r1.xyz, r0", {0x02000024u, 0x80070001u, 0x80E40000u}},
        {"vs_2_0", "mova a0.x, r0.x", {0x0200002Eu, 0xB0010000u, 0x80000000u}},
        {"vs_2_0", "mov r0, c[a0.x + 4]", {0x03000001u, 0x800F0000u, 0xA0E42004u, 0xB0000000u}},
        {"vs_2_0", "mov r0, c10[a0.y]", {0x03000001u, 0x800F0000u, 0xA0E4200Au, 0xB0550000u}},
        {"vs_2_0", "sincos r0.xy, r1.x, c5, c6", {0x04000025u, 0x80030000u, 0x80000001u, 0xA0E40005u, 0xA0E40006u}},
        {"vs_3_0", "sincos r0.xy, r1.x", {0x02000025u, 0x80030000u, 0x80000001u}},
        {"vs_3_0", "mov o[aL], r0", {0x03000001u, 0xE00F2000u, 0xF0000800u, 0x80E40000u}},
        {"ps_2_0", "texld r0, t0, s0", {0x03000042u, 0x800F0000u, 0xB0E40000u, 0xA0E40800u}},
        {"ps_2_0", "texldp r1, t1, s2", {0x03010042u, 0x800F0001u, 0xB0E40001u, 0xA0E40802u}},
        {"ps_2_0", "texldb r1, t1, s2", {0x03020042u, 0x800F0001u, 0xB0E40001u, 0xA0E40802u}},
        {"ps_3_0", "texldl r0, v0, s1", {0x0300005Fu, 0x800F0000u, 0x90E40000u, 0xA0E40801u}},
        {"ps_2_0", "mov oC0, r0", {0x02000001u, 0x800F0800u, 0x80E40000u}},
        {"ps_2_0", "mov oDepth, r0.x", {0x02000001u, 0x900F0800u, 0x80000000u}},
        {"ps_2_0", "mul_sat r0, r0, c0", {0x03000005u, 0x801F0000u, 0x80E40000u, 0xA0E40000u}},
        {"ps_2_0", "mul_pp r0.rgb, r0, v0.a", {0x03000005u, 0x80270000u, 0x80E40000u, 0x90FF0000u}},
        {"ps_2_0", "mad_sat_pp r0, r0, c0, c1", {0x04000004u, 0x803F0000u, 0x80E40000u, 0xA0E40000u, 0xA0E40001u}},
        {"ps_2_0", "cmp r0, -r1, c0, c1", {0x04000058u, 0x800F0000u, 0x81E40001u, 0xA0E40000u, 0xA0E40001u}},
        {"ps_2_0", "dp2add r0.x, t0, c0, c0.w", {0x0400005Au, 0x80010000u, 0xB0E40000u, 0xA0E40000u, 0xA0FF0000u}},
        {"ps_2_0", "texkill t0", {0x01000041u, 0xB00F0000u}},
        {"ps_2_0", "lrp r0, v0.w, r1, r2", {0x04000012u, 0x800F0000u, 0x90FF0000u, 0x80E40001u, 0x80E40002u}},
        {"ps_2_0", "rcp r0.x, t0.w", {0x02000006u, 0x80010000u, 0xB0FF0000u}},
        {"ps_2_0", "pow r0.x, r0.x, c0.y", {0x03000020u, 0x80010000u, 0x80000000u, 0xA0550000u}},
        {"ps_3_0", "abs r0, r1", {0x02000023u, 0x800F0000u, 0x80E40001u}},
        {"ps_3_0", "add r0, r1_abs, -r2_abs", {0x03000002u, 0x800F0000u, 0x8BE40001u, 0x8CE40002u}},
        {"ps_3_0", "dsx r0, v0", {0x0200005Bu, 0x800F0000u, 0x90E40000u}},
        {"ps_3_0", "mov r0, vFace", {0x02000001u, 0x800F0000u, 0x90E41001u}},
        // Flow control.
        {"vs_2_0", "if b0", {0x01000028u, 0xE0E40800u}},
        {"vs_2_0", "if !b3", {0x01000028u, 0xEDE40803u}},
        {"vs_2_0", "else", {0x0000002Au}},
        {"vs_2_0", "endif", {0x0000002Bu}},
        {"vs_2_0", "rep i0", {0x01000026u, 0xF0E40000u}},
        {"vs_2_0", "endrep", {0x00000027u}},
        {"vs_2_0", "loop aL, i1", {0x0200001Bu, 0xF0E40800u, 0xF0E40001u}},
        {"vs_2_0", "endloop", {0x0000001Du}},
        {"vs_2_0", "call l0", {0x01000019u, 0xA0E41000u}},
        {"vs_2_0", "callnz l1, b2", {0x0200001Au, 0xA0E41001u, 0xE0E40802u}},
        {"vs_2_0", "label l1", {0x0100001Eu, 0xA0E41001u}},
        {"vs_2_0", "ret", {0x0000001Cu}},
        {"vs_2_x", "ifc_lt r0.x, c0.y", {0x02040029u, 0x80000000u, 0xA0550000u}},
        {"vs_2_x", "breakc_ge r0.x, c0.x", {0x0203002Du, 0x80000000u, 0xA0000000u}},
        {"vs_2_x", "break", {0x0000002Cu}},
        {"vs_2_x", "setp_eq p0.x, r0.x, c0.x", {0x0302005Eu, 0xB0011000u, 0x80000000u, 0xA0000000u}},
        {"vs_2_x", "breakp p0.x", {0x01000060u, 0xB0001000u}},
        {"vs_2_0", "nop", {0x00000000u}},
        // Definitions: the register, then four floats or integers, or one boolean.
        {"vs_2_0", "def c8, 1, 0.5, 0, -1", {0x05000051u, 0xA00F0008u, Bits(1.0f), Bits(0.5f), 0u, Bits(-1.0f)}},
        {"ps_2_0", "def c0, 0.25, 1e2, -0.0, 3", {0x05000051u, 0xA00F0000u, Bits(0.25f), Bits(100.0f), Bits(-0.0f), Bits(3.0f)}},
        {"vs_2_0", "defi i0, 4, 0, 1, -2", {0x05000030u, 0xF00F0000u, 4u, 0u, 1u, 0xFFFFFFFEu}},
        {"vs_2_0", "defb b1, true", {0x0200002Fu, 0xE00F0801u, 1u}},
        {"vs_2_0", "defb b1, false", {0x0200002Fu, 0xE00F0801u, 0u}},
    };
    for (const Case& c : cases)
    {
        // Assembling the statements separately lets else, endif or endloop stand alone: the
        // expected tokens include such unpaired statements, so the assembler must accept them
        // without matching blocks.
        const std::vector<uint32_t> body = Body(c.profile, c.statement);
        // This has to be fatal: the loop indexes both vectors with the same i, and the check after
        // it reads body[0], which an empty result doesn't have.
        ASSERT_EQ(c.tokens.size(), body.size()) << c.statement;
        for (size_t i = 0; i < body.size(); ++i)
        {
            // Comparing hexadecimal text makes a failure show the tokens in the form the table
            // uses. The prefix, eight digits and the terminator take 11 of the 16 characters.
            char expected[16], got[16];
            std::snprintf(expected, sizeof(expected), "0x%08X", c.tokens[i]);
            std::snprintf(got, sizeof(got), "0x%08X", body[i]);
            EXPECT_STREQ(expected, got) << c.statement << " token " << i;
        }
        // Bits 24..27 of the instruction token count what follows it.
        EXPECT_EQ(body.size() - 1, (body[0] >> 24) & 0xF) << c.statement;
    }
}

// Statements are joined without separators: one version token, three for the declaration, four for
// m4x4 and one end token make nine. Comments after the profile and after an instruction must leave
// no trace in the output.
TEST(SM3Assembler, AWholeProgramIsVersionStatementsEnd)
{
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(AssembleShaderModel3("vs_2_0 // transform\ndcl_position v0\nm4x4 oPos, v0, c0  // mvp in c0..c3\n", tokens, error)) << error;
    EXPECT_EQ((std::vector<uint32_t>{0xFFFE0200u, 0x0200001Fu, 0x80000000u, 0x900F0000u, 0x03000014u, 0xC00F0000u, 0x90E40000u,
                                     0xA0E40000u, 0x0000FFFFu}),
              tokens);
}

TEST(SM3Assembler, ErrorsNameTheLine)
{
    // Some cases sit on a limit or depend on the profile. The register number has 11 bits, so 2047
    // is the largest and r2048 the first one refused. The two-operand sincos is an error in
    // vs_2_0, although the same statement assembles in vs_3_0. A suffix can be refused as unknown,
    // as in mov_foo, or because the instruction has no destination, as in endif_sat.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 1: no profile (vs_2_0, vs_3_0, ps_2_0, ps_3_0)"},
        {"vs_1_1\n", "line 1: unknown profile 'vs_1_1'"},
        {"vs_2_0\nfoo r0, r1\n", "line 2: unknown instruction 'foo'"},
        {"vs_2_0\n\nmov r0\n", "line 3: 'mov' takes 2 operands, not 1"},
        {"vs_2_0\nmov r0, q1\n", "line 2: unknown register 'q1'"},
        {"vs_2_0\nmov r0.yx, r1\n", "line 2: a write mask takes x, y, z, w in order: 'r0.yx'"},
        {"vs_2_0\nmov r0, r1.xq\n", "line 2: a swizzle takes x, y, z, w (or r, g, b, a): 'r1.xq'"},
        {"vs_2_0\nmov r0, c[r0.x + 1]\n", "line 2: relative addressing takes a0 or aL: 'r0.x'"},
        {"vs_2_0\nmov r0, c[a0.x + 1\n", "line 2: an unclosed relative index in 'c[a0.x + 1'"},
        {"vs_2_0\nmov r0, r2048\n", "line 2: register 'r2048' is beyond the token's 2047"},
        {"vs_2_0\nmov_foo r0, r1\n", "line 2: 'mov_foo' has an unknown suffix '_foo'"},
        {"vs_2_0\nifc r0.x, c0.x\n", "line 2: 'ifc' needs a comparison (_gt, _eq, _ge, _lt, _ne, _le)"},
        {"vs_2_0\nsincos r0.xy, r1.x\n", "line 2: 'sincos' takes 4 operands in this model"},
        {"vs_2_0\ndcl_bogus v0\n", "line 2: unknown declaration 'dcl_bogus'"},
        {"vs_2_0\ndcl_position s0\n", "line 2: a sampler is declared with _2d, _cube or _volume"},
        {"ps_2_0\ndcl_2d t0\n", "line 2: only samplers take a texture type"},
        {"vs_2_0\ndef r0, 1, 2, 3, 4\n", "line 2: 'def' defines a c register"},
        {"vs_2_0\ndef c0, 1, 2, x, 4\n", "line 2: not a number: 'x'"},
        {"vs_2_0\ndefi i0, 1, 2, 3.5, 4\n", "line 2: not an integer: '3.5'"},
        {"vs_2_0\ndefb b0, 1\n", "line 2: a boolean is true or false: '1'"},
        {"vs_2_0\nmov r0, , r1\n", "line 2: an empty operand"},
        {"vs_2_0\nendif_sat\n", "line 2: 'endif_sat' writes no register to modify"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_FALSE(AssembleShaderModel3(c.text, tokens, error)) << c.text;
        // One side is a std::string, so the characters are compared and not the pointers.
        EXPECT_EQ(c.error, error) << c.text;
    }
}

// Runs the assembler as a separate process, which covers what the in-process tests can't: reading
// the file, byte order on disk, the exit status and the text on standard error.
TEST(SM3Assembler, TheProgramWritesTheTokensAsLittleEndianWords)
{
    // Despite its name this is a prefix for file names, not a folder that has to be created. The
    // process id keeps parallel runs of the test from overwriting one another's files.
    const std::string dir = testing::TempDir() + "sm3asm_" + std::to_string(getpid());
    const std::string in = dir + ".asm", out = dir + ".bin", bad = dir + "_bad.asm";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the assembler is started. A named stream would still hold the text in its
    // buffer.
    std::ofstream(in) << "ps_2_0\nmov oC0, c0\n";
    std::ofstream(bad) << "ps_2_0\nmov oC0\n";
    // A return value of zero means the shell ran and the assembler exited with 0. If that fails
    // the test ends here, because there would be no valid output to read back.
    ASSERT_EQ(0, std::system((std::string(QORVA_SHADER_ASSEMBLER) + " " + in + " " + out).c_str()));
    std::ifstream file(out, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string data = bytes.str();
    // Five words with the lowest byte first: 0xFFFF0200 becomes 00 02 FF FF, the mov token
    // 0x02000001 becomes 01 00 00 02, then follow oC0, c0 and the end token, 20 bytes in all.
    const unsigned char expected[] = {0x00, 0x02, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x02, 0x00, 0x08, 0x0F, 0x80,
                                      0x00, 0x00, 0xE4, 0xA0, 0xFF, 0xFF, 0x00, 0x00};
    // The sizes must match before memcmp, which would otherwise read past the end of a shorter
    // file.
    ASSERT_EQ(sizeof(expected), data.size());
    EXPECT_EQ(0, std::memcmp(expected, data.data(), sizeof(expected)));
    // Standard error goes to its own file so the message can be checked as well as the status. The
    // program puts the input path in front of the assembler's message.
    const std::string failing = std::string(QORVA_SHADER_ASSEMBLER) + " " + bad + " " + out + " 2>" + dir + ".err";
    EXPECT_NE(0, std::system(failing.c_str()));
    std::ifstream errors(dir + ".err");
    std::string line;
    // getline drops the line break, so the expected text has none.
    std::getline(errors, line);
    EXPECT_EQ(bad + ": line 2: 'mov' takes 2 operands, not 1", line);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(bad.c_str());
    std::remove((dir + ".err").c_str());
}
