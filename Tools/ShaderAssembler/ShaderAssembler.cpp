/*
 * Turns Direct3D 10/11 shader assembly text into a DXBC container holding an input signature, an
 * output signature and the program tokens. AssembleShader makes a fresh Assembler, whose Run cuts
 * the text into lines and passes each statement to ParseStatement. The profile has to come first;
 * after it, sig_ lines fill the two signatures, dcl_ lines go to ParseDeclaration and the rest are
 * looked up in the instruction table. Operands pass through EncodeOperand, and Emit appends the
 * finished tokens to m_Tokens in source order. Failures go through Fail, which keeps the first
 * message with its line number and so ends the loop in Run.
 */
#include "ShaderAssembler.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GfxDevice/d3d11/DXBCContainer.h"

namespace
{
// Program types of the version token.
enum ProgramType : uint32_t
{
    // Run shifts this value left by 16 into the version token. ParseProfile stores an index into
    // its prefix list as the type, so the two orders must agree.
    kPixel = 0, kVertex = 1, kGeometry = 2, kHull = 3, kDomain = 4, kCompute = 5
};

// Operand types of the token stream.
enum OperandType : uint32_t
{
    // The type sits in bits 12 to 19 of an operand token, which is why the declarations read it
    // back with (token >> 12) & 0xFF. For example, cb0[1] carries 8 << 12 = 0x8000.
    kOpTemp = 0, kOpInput = 1, kOpOutput = 2, kOpIndexableTemp = 3, kOpImmediate32 = 4,
    kOpSampler = 6, kOpResource = 7, kOpConstantBuffer = 8, kOpImmediateConstantBuffer = 9,
    kOpOutputDepth = 12, kOpNull = 13, kOpUnorderedAccessView = 30,
    kOpThreadID = 32, kOpThreadGroupID = 33, kOpThreadIDInGroup = 34, kOpThreadIDInGroupFlattened = 36,
};

// How one register index is stored. EncodeOperand writes three bits per index, from bit 22 for the
// first and bit 25 for the second.
enum IndexRepresentation : uint32_t
{
    kIndexImmediate = 0, kIndexRelative = 2, kIndexImmediatePlusRelative = 3
};

// Bits 2 and 3 of a four-component operand token, which tell how the bits from 4 upward are read:
// a write mask, a four-way swizzle or one component number.
enum ComponentSelection : uint32_t
{
    kSelectMask = 0, kSelectSwizzle = 1, kSelectOne = 2
};

// Set in the opcode token by the _sat suffix: mul_sat gives 56 | 0x2000 = 0x2038 before the length
// is added.
constexpr uint32_t kSaturateBit = 1u << 13;
// Set for _nz and left clear for _z. "if_nz r0.x" has two operand tokens, so its opcode token is
// 0x0304001F.
constexpr uint32_t kTestNonZeroBit = 1u << 18;
// Announces that an extended token follows the operand token directly; here that token holds the
// negate and absolute modifiers.
constexpr uint32_t kExtendedOperandBit = 1u << 31;

// One row of the instruction table. ParseInstruction checks a statement against it before encoding
// any operand.
struct Instruction
{
    const char* name;
    uint32_t opcode;
    // The total count, destinations included, and it must match the statement exactly.
    int operands;
    int destinations;  // the leading operands that are written
    bool test;         // takes _z / _nz
};

// Rows are found by name with a linear search, so their order is free. Some rows write two
// operands: "imul null, r0.x, r1.x, r2.x" has two destinations, and null stands for the half that
// is not wanted. Opcodes from 128 up are refused below Shader Model 5.
const Instruction kInstructions[] = {
    {"add", 0, 3, 1, false}, {"and", 1, 3, 1, false}, {"break", 2, 0, 0, false}, {"breakc", 3, 1, 0, true},
    {"case", 6, 1, 0, false}, {"continue", 7, 0, 0, false}, {"continuec", 8, 1, 0, true}, {"cut", 9, 0, 0, false},
    {"default", 10, 0, 0, false}, {"deriv_rtx", 11, 2, 1, false}, {"deriv_rty", 12, 2, 1, false},
    {"discard", 13, 1, 0, true}, {"div", 14, 3, 1, false}, {"dp2", 15, 3, 1, false}, {"dp3", 16, 3, 1, false},
    {"dp4", 17, 3, 1, false}, {"else", 18, 0, 0, false}, {"emit", 19, 0, 0, false}, {"emit_then_cut", 20, 0, 0, false},
    {"endif", 21, 0, 0, false}, {"endloop", 22, 0, 0, false}, {"endswitch", 23, 0, 0, false}, {"eq", 24, 3, 1, false},
    {"exp", 25, 2, 1, false}, {"frc", 26, 2, 1, false}, {"ftoi", 27, 2, 1, false}, {"ftou", 28, 2, 1, false},
    {"ge", 29, 3, 1, false}, {"iadd", 30, 3, 1, false}, {"if", 31, 1, 0, true}, {"ieq", 32, 3, 1, false},
    {"ige", 33, 3, 1, false}, {"ilt", 34, 3, 1, false}, {"imad", 35, 4, 1, false}, {"imax", 36, 3, 1, false},
    {"imin", 37, 3, 1, false}, {"imul", 38, 4, 2, false}, {"ine", 39, 3, 1, false}, {"ineg", 40, 2, 1, false},
    {"ishl", 41, 3, 1, false}, {"ishr", 42, 3, 1, false}, {"itof", 43, 2, 1, false}, {"ld", 45, 3, 1, false},
    {"log", 47, 2, 1, false}, {"loop", 48, 0, 0, false}, {"lt", 49, 3, 1, false}, {"mad", 50, 4, 1, false},
    {"min", 51, 3, 1, false}, {"max", 52, 3, 1, false}, {"mov", 54, 2, 1, false}, {"movc", 55, 4, 1, false},
    {"mul", 56, 3, 1, false}, {"ne", 57, 3, 1, false}, {"nop", 58, 0, 0, false}, {"not", 59, 2, 1, false},
    {"or", 60, 3, 1, false}, {"ret", 62, 0, 0, false}, {"retc", 63, 1, 0, true}, {"round_ne", 64, 2, 1, false},
    {"round_ni", 65, 2, 1, false}, {"round_pi", 66, 2, 1, false}, {"round_z", 67, 2, 1, false},
    {"rsq", 68, 2, 1, false}, {"sample", 69, 4, 1, false}, {"sample_c", 70, 5, 1, false},
    {"sample_c_lz", 71, 5, 1, false}, {"sample_l", 72, 5, 1, false}, {"sample_d", 73, 6, 1, false},
    {"sample_b", 74, 5, 1, false}, {"sqrt", 75, 2, 1, false}, {"switch", 76, 1, 0, false}, {"sincos", 77, 3, 2, false},
    {"udiv", 78, 4, 2, false}, {"ult", 79, 3, 1, false}, {"uge", 80, 3, 1, false}, {"umul", 81, 4, 2, false},
    {"umad", 82, 4, 1, false}, {"umax", 83, 3, 1, false}, {"umin", 84, 3, 1, false}, {"ushr", 85, 3, 1, false},
    {"utof", 86, 2, 1, false}, {"xor", 87, 3, 1, false},
    // Shader Model 5.
    {"rcp", 129, 2, 1, false}, {"f32tof16", 130, 2, 1, false}, {"f16tof32", 131, 2, 1, false},
    {"ld_uav_typed", 163, 3, 1, false}, {"store_uav_typed", 164, 3, 1, false}, {"ld_raw", 165, 3, 1, false},
    {"store_raw", 166, 3, 1, false}, {"ld_structured", 167, 4, 1, false}, {"store_structured", 168, 4, 1, false},
};

// Opcodes of the declarations.
enum DeclarationOpcode : uint32_t
{
    // These opcodes are picked by code in ParseDeclaration rather than looked up in the
    // instruction table, because each declaration has its own operand layout and control bits from
    // bit 11 upward.
    kDclResource = 88, kDclConstantBuffer = 89, kDclSampler = 90, kDclInput = 95, kDclInputSgv = 96,
    kDclInputSiv = 97, kDclInputPs = 98, kDclInputPsSgv = 99, kDclInputPsSiv = 100, kDclOutput = 101,
    kDclOutputSgv = 102, kDclOutputSiv = 103, kDclTemps = 104, kDclIndexableTemp = 105, kDclGlobalFlags = 106,
    kDclThreadGroup = 155, kDclUavTyped = 156, kDclUavRaw = 157, kDclUavStructured = 158,
    kDclResourceRaw = 161, kDclResourceStructured = 162,
};

// A keyword and the number it is encoded as. Most of the tables built from it are searched through
// FindNamed.
struct NamedValue
{
    const char* name;
    uint32_t value;
};

// System values of the input/output declarations.
const NamedValue kSystemValues[] = {
    {"position", 1}, {"clip_distance", 2}, {"cull_distance", 3}, {"rendertarget_array_index", 4},
    {"viewport_array_index", 5}, {"vertex_id", 6}, {"primitive_id", 7}, {"instance_id", 8},
    {"is_front_face", 9}, {"sample_index", 10},
};

// System values of signature elements, by semantic name; targets and depth carry none.
const NamedValue kSignatureSystemValues[] = {
    {"SV_POSITION", 1}, {"SV_CLIPDISTANCE", 2}, {"SV_CULLDISTANCE", 3}, {"SV_RENDERTARGETARRAYINDEX", 4},
    {"SV_VIEWPORTARRAYINDEX", 5}, {"SV_VERTEXID", 6}, {"SV_PRIMITIVEID", 7}, {"SV_INSTANCEID", 8},
    {"SV_ISFRONTFACE", 9}, {"SV_SAMPLEINDEX", 10}, {"SV_TARGET", 0}, {"SV_DEPTH", 0},
};

// The whole phrase is the key, so a mode of several words must be written in this word order with
// single spaces between the words.
const NamedValue kInterpolationModes[] = {
    {"constant", 1}, {"linear", 2}, {"linear centroid", 3}, {"linear noperspective", 4},
    {"linear noperspective centroid", 5}, {"linear sample", 6}, {"linear noperspective sample", 7},
};

// The keyword is the tail of the mnemonic, as in dcl_resource_texture2d, and its value goes into
// the opcode token from bit 11.
const NamedValue kResourceDimensions[] = {
    {"buffer", 1}, {"texture1d", 2}, {"texture2d", 3}, {"texture2dms", 4}, {"texture3d", 5},
    {"texturecube", 6}, {"texture1darray", 7}, {"texture2darray", 8}, {"texture2dmsarray", 9},
    {"texturecubearray", 10},
};

// Each value takes four bits of the return type token, one group per component: four floats give
// 0x5555.
const NamedValue kReturnTypes[] = {
    {"unorm", 1}, {"snorm", 2}, {"sint", 3}, {"uint", 4}, {"float", 5},
};

const NamedValue kSamplerModes[] = {{"mode_default", 0}, {"mode_comparison", 1}, {"mode_mono", 2}};

// Component types of signature elements. Their numbering differs from that of the resource return
// types above, so the two tables cannot be exchanged.
const NamedValue kComponentTypes[] = {{"uint", 1}, {"int", 2}, {"float", 3}};

// Compares without regard to ASCII case. The lengths are compared first, so the loop can index
// both strings up to n; the casts to unsigned char are needed because tolower is undefined for
// negative values other than EOF.
bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Binding the table by reference lets the compiler deduce its length. The result points into the
// table, or is null when the name is absent, so callers test it before reading the value.
template<size_t N>
const NamedValue* FindNamed(const NamedValue (&table)[N], const std::string& name)
{
    for (const NamedValue& entry : table)
        if (EqualNoCase(name, entry.name))
            return &entry;
    return nullptr;
}

// Strips white space at both ends, including the carriage return left by CRLF line ends. A blank
// string gives an empty one.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Splits at commas outside parentheses and brackets.
std::vector<std::string> SplitOperands(const std::string& s)
{
    std::vector<std::string> parts;
    // Commas count as separators at depth zero only, so "r0, l(1, 2, 3, 4)" yields two parts and
    // "(float,float,float,float) t0" stays whole.
    int depth = 0;
    std::string current;
    for (char c : s)
    {
        if (c == '(' || c == '[')
            ++depth;
        else if (c == ')' || c == ']')
            --depth;
        if (c == ',' && depth == 0)
        {
            parts.push_back(Trim(current));
            current.clear();
        }
        else
            current += c;
    }
    // Blank input yields no parts, which is what instructions without operands need. After a comma
    // the last part is kept even if empty, so "r0," gives "r0" and "", and ParseStatement can
    // reject the empty one.
    if (!Trim(current).empty() || !parts.empty())
        parts.push_back(Trim(current));
    return parts;
}

// Collects the elements of one signature in the order of their sig_ lines and writes them out as
// the data of an ISGN or OSGN chunk.
struct Signature
{
    struct Element
    {
        std::string name;
        // The systemValue is 0 for an ordinary semantic. The reg is 0xFFFFFFFF for oDepth, which
        // has no register number.
        uint32_t index, systemValue, componentType, reg;
        // For inputs usedMask holds the components that are read, for outputs the components that
        // are never written.
        uint8_t mask, usedMask;
    };
    std::vector<Element> elements;

    // The chunk data: count, 8, the 24-byte elements, then the names.
    std::vector<uint8_t> Serialize() const
    {
        std::vector<uint8_t> out;
        // Writes the bytes lowest first by shifting, so the result does not depend on the byte
        // order of the machine.
        auto put = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        put(uint32_t(elements.size()));
        put(8);
        // Name offsets count from the start of the chunk data. With one element the names begin at
        // 8 + 24 = 32.
        uint32_t nameOffset = 8 + 24 * uint32_t(elements.size());
        for (const Element& e : elements)
        {
            put(nameOffset);
            put(e.index);
            put(e.systemValue);
            put(e.componentType);
            put(e.reg);
            put(uint32_t(e.mask) | uint32_t(e.usedMask) << 8);
            // Must advance exactly as the name loop below writes: the characters plus the
            // terminating zero. Each element gets its own copy of its name, even if two elements
            // share one.
            nameOffset += uint32_t(e.name.size()) + 1;
        }
        for (const Element& e : elements)
            out.insert(out.end(), e.name.c_str(), e.name.c_str() + e.name.size() + 1);
        // Pads to a multiple of four bytes. A single element named POSITION ends at 32 + 9 = 41
        // bytes, so three bytes are added to reach 44.
        while (out.size() % 4 != 0)
            out.push_back(0xAB);
        return out;
    }
};

// Holds the state of one assembly run. Nothing resets the members, so an instance serves for a
// single call of Run.
class Assembler
{
public:
    // Fills the container on success; on failure returns false, sets error and leaves the
    // container untouched.
    bool Run(const std::string& text, dynamic_array<uint8_t>& container, std::string& error);

private:
    // Returns false so that a parser can report and leave in one statement. Later calls do not
    // replace the first message, so an outer, more general failure cannot hide the precise inner
    // one.
    bool Fail(const std::string& message)
    {
        if (m_Error.empty())
            m_Error = "line " + std::to_string(m_Line) + ": " + message;
        return false;
    }

    bool ParseProfile(const std::string& word);
    bool ParseStatement(const std::string& mnemonic, const std::string& rest);
    bool ParseSignature(Signature& signature, const std::string& rest, char registerLetter);
    // The return value tells success, while "handled" tells whether the mnemonic was known. An
    // unknown mnemonic returns true with handled false, and ParseStatement then reports it.
    bool ParseDeclaration(const std::string& mnemonic, const std::vector<std::string>& operands, bool& handled);
    bool ParseInstruction(const std::string& mnemonic, const std::vector<std::string>& operands);

    // Operand encoding; "destination" selects a write mask rather than a swizzle.
    bool EncodeOperand(const std::string& text, bool destination, std::vector<uint32_t>& out);
    // Appends the tokens of one index to "out" and reports their form, which the caller has to
    // merge into the operand token that precedes them.
    bool EncodeIndex(const std::string& text, uint32_t& representation, std::vector<uint32_t>& out);
    bool ParseMask(const std::string& letters, uint32_t& mask);
    bool ParseSwizzle(const std::string& letters, uint32_t& swizzle);
    bool ParseUnsigned(const std::string& text, uint32_t& value);
    bool ParseLiteralValue(const std::string& text, uint32_t& bits);
    // "<letter><number>" with an optional ".mask"; the register number and mask.
    bool ParseRegisterWithMask(const std::string& text, char letter, uint32_t& reg, uint32_t& mask);

    // Each statement that produces tokens ends here. The length in the top byte counts the opcode
    // token itself: "add r0, r1, r2" has three operands of two tokens each, so the length is 7 and
    // the token is 0x07000000.
    void Emit(uint32_t opcodeToken, const std::vector<uint32_t>& body)
    {
        m_Tokens.push_back(opcodeToken | uint32_t(body.size() + 1) << 24);
        m_Tokens.insert(m_Tokens.end(), body.begin(), body.end());
    }

    // One-based while a statement is parsed, because Run increments it before looking at the line.
    // Blank and comment lines count too.
    int m_Line = 0;
    std::string m_Error;
    bool m_HaveProfile = false;
    uint32_t m_Type = 0, m_Major = 0, m_Minor = 0;
    Signature m_Inputs, m_Outputs;
    // Opcode tokens and their bodies, without the version and length tokens, which Run puts in
    // front once the total is known.
    std::vector<uint32_t> m_Tokens;
};

bool Assembler::ParseProfile(const std::string& word)
{
    // The position in this list becomes m_Type.
    static const char* const kPrefixes[] = {"ps", "vs", "gs", "hs", "ds", "cs"};
    // The fixed shape "xx_d_d" is checked first, so the indexing and the single-digit conversions
    // below stay in range.
    if (word.size() != 6 || word[2] != '_' || word[4] != '_' || !isdigit(static_cast<unsigned char>(word[3])) ||
        !isdigit(static_cast<unsigned char>(word[5])))
        return Fail("the first statement must be a profile such as vs_4_0, not \"" + word + "\"");
    for (uint32_t t = 0; t < 6; ++t)
        if (word.compare(0, 2, kPrefixes[t]) == 0)
            m_Type = t;
    m_Major = uint32_t(word[3] - '0');
    m_Minor = uint32_t(word[5] - '0');
    // An unknown prefix leaves m_Type at 0, so the comparison is repeated here: "xs_4_0" does not
    // match "ps" and is refused.
    const bool known = word.compare(0, 2, kPrefixes[m_Type]) == 0;
    // Major version 4 has no hull or domain programs, so hs_4_0 and ds_4_0 fail while cs_4_0
    // passes.
    if (!known || (m_Major != 4 && m_Major != 5) || m_Minor > 1 || (m_Major == 4 && m_Type > kGeometry && m_Type != kCompute))
        return Fail("unsupported profile \"" + word + "\"");
    m_HaveProfile = true;
    return true;
}

bool Assembler::ParseUnsigned(const std::string& text, uint32_t& value)
{
    // Requiring a leading digit keeps out signs and white space, which strtoull would accept; it
    // would turn "-1" into a huge positive value.
    if (text.empty() || !isdigit(static_cast<unsigned char>(text[0])))
        return Fail("expected a number, found \"" + text + "\"");
    char* end = nullptr;
    // The strto functions set errno on a range error but never clear it, so an old value would
    // look like a failure.
    errno = 0;
    // Base 0 follows the C prefixes: "16" and "0x10" are both 16, and "010" is 8.
    const unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || v > 0xFFFFFFFFull)
        return Fail("bad number \"" + text + "\"");
    value = uint32_t(v);
    return true;
}

// Produces the raw 32 bits of one literal component. The spelling decides the type: "1.0" is
// stored as the float bits 0x3F800000, while "1" is stored as the integer 0x00000001.
bool Assembler::ParseLiteralValue(const std::string& text, uint32_t& bits)
{
    if (text.empty())
        return Fail("empty literal value");
    // Hex has to be recognised first, because digits such as the E in 0x3E would otherwise make
    // the value look like a float with an exponent.
    const bool hex = text.find("0x") != std::string::npos || text.find("0X") != std::string::npos;
    const bool isFloat = !hex && (text.find_first_of(".eE") != std::string::npos || EqualNoCase(text, "inf") ||
                                  EqualNoCase(text, "-inf"));
    char* end = nullptr;
    errno = 0;
    if (isFloat)
    {
        const float f = strtof(text.c_str(), &end);
        if (*end != '\0')
            return Fail("bad literal \"" + text + "\"");
        // Copies the bit pattern; an assignment would convert the value to an integer.
        memcpy(&bits, &f, 4);
        return true;
    }
    // The range covers signed and unsigned 32-bit values together, so both -1 and 0xFFFFFFFF end
    // up as the bits 0xFFFFFFFF.
    const long long v = strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || v < -2147483648ll || v > 0xFFFFFFFFll)
        return Fail("bad literal \"" + text + "\"");
    bits = uint32_t(v);
    return true;
}

// Maps a component letter of either naming set to 0 to 3, or to -1 for anything else. Callers must
// test for -1 before shifting by the result.
int ComponentIndex(char c)
{
    switch (c)
    {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
    }
}

bool Assembler::ParseMask(const std::string& letters, uint32_t& mask)
{
    mask = 0;
    // Starting at -1 lets one comparison reject three cases: an unknown letter (-1), a repeated
    // one and one out of order. "xz" gives 1 | 4 = 5, while "zx" fails because 0 <= 2.
    int last = -1;
    for (char c : letters)
    {
        const int i = ComponentIndex(c);
        if (i <= last)
            return Fail("bad write mask \"." + letters + "\"");
        mask |= 1u << i;
        last = i;
    }
    if (mask == 0)
        return Fail("empty write mask");
    return true;
}

// Packs four selectors of two bits, the first letter lowest. "xyzw" gives 0xE4, and "xyz" is read
// as xyzz and gives 0xA4.
bool Assembler::ParseSwizzle(const std::string& letters, uint32_t& swizzle)
{
    if (letters.empty() || letters.size() > 4)
        return Fail("bad swizzle \"." + letters + "\"");
    swizzle = 0;
    int c = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        // Fewer than four letters repeat the last one.
        if (i < letters.size())
        {
            c = ComponentIndex(letters[i]);
            if (c < 0)
                return Fail("bad swizzle \"." + letters + "\"");
        }
        swizzle |= uint32_t(c) << (2 * i);
    }
    return true;
}

bool Assembler::ParseRegisterWithMask(const std::string& text, char letter, uint32_t& reg, uint32_t& mask)
{
    const size_t dot = text.find('.');
    const std::string name = text.substr(0, dot);
    if (name.size() < 2 || name[0] != letter)
        return Fail(std::string("expected a ") + letter + " register, found \"" + text + "\"");
    if (!ParseUnsigned(name.substr(1), reg))
        return false;
    // Without a dot all four components are meant. With a dot, ParseMask overwrites this value and
    // refuses an empty mask.
    mask = 0xF;
    return dot == std::string::npos || ParseMask(text.substr(dot + 1), mask);
}

// Encodes the text of one index. "12" gives the token 12; "r0.y + 4" gives 4, then the operand
// token 0x0010001A and the register number 0. The register must come first, because text starting
// with a digit is taken as a plain number.
bool Assembler::EncodeIndex(const std::string& text, uint32_t& representation, std::vector<uint32_t>& out)
{
    const std::string index = Trim(text);
    if (!index.empty() && isdigit(static_cast<unsigned char>(index[0])))
    {
        uint32_t value;
        if (!ParseUnsigned(index, value))
            return false;
        representation = kIndexImmediate;
        out.push_back(value);
        return true;
    }
    // "<register>.<component>" or "<register>.<component> + <offset>".
    const size_t plus = index.find('+');
    // When there is no '+', find returned npos and substr takes the whole text.
    const std::string reg = Trim(index.substr(0, plus));
    uint32_t offset = 0;
    if (plus != std::string::npos && !ParseUnsigned(Trim(index.substr(plus + 1)), offset))
        return false;
    // The dot must be followed by exactly one valid letter, since an address is a single value:
    // "r0.xy" is refused.
    const size_t dot = reg.find('.');
    if (dot == std::string::npos || dot + 2 != reg.size() || ComponentIndex(reg[dot + 1]) < 0)
        return Fail("a relative index takes one component, found \"" + reg + "\"");
    // The register is itself a full operand, so it is encoded by a nested call to EncodeOperand
    // into its own vector, where its first token can be changed before it is appended.
    std::vector<uint32_t> relative;
    if (!EncodeOperand(reg.substr(0, dot), false, relative))
        return false;
    // The relative register selects a single component.
    relative[0] = (relative[0] & ~0xFFFu) | 2u | kSelectOne << 2 | uint32_t(ComponentIndex(reg[dot + 1])) << 4;
    // The constant offset has to precede the register tokens in the stream, hence the push here
    // and the insert afterwards.
    if (plus != std::string::npos)
    {
        representation = kIndexImmediatePlusRelative;
        out.push_back(offset);
    }
    else
        representation = kIndexRelative;
    out.insert(out.end(), relative.begin(), relative.end());
    return true;
}

// Appends one operand in stream order: operand token, extended token if there is a modifier, then
// the index tokens. As a destination r0 becomes 0x001000F2, 0; as a source it becomes 0x00100E46,
// 0. The text is taken apart from the outside in: minus sign, bars, component selection, then
// register name and indices.
bool Assembler::EncodeOperand(const std::string& original, bool destination, std::vector<uint32_t>& out)
{
    std::string text = Trim(original);
    // Bit 0 is negate and bit 1 is absolute value, so "-|r0.x|" gives 3. Shifted left by 6 with
    // the low bit set, that makes the extended token 0xC1.
    uint32_t modifier = 0;
    if (!text.empty() && text[0] == '-')
    {
        modifier |= 1;
        text = Trim(text.substr(1));
    }
    std::string components;
    if (!text.empty() && text[0] == '|')
    {
        // The selection may stand inside or outside the bars. For "|r0|.x" it is taken here from
        // the text after the closing bar; for "|r0.x|" it stays in the text and is split off
        // further down.
        const size_t close = text.find('|', 1);
        if (close == std::string::npos)
            return Fail("unclosed |...| in \"" + original + "\"");
        modifier |= 2;
        const std::string after = text.substr(close + 1);
        if (!after.empty() && (after[0] != '.' || after.size() < 2))
            return Fail("bad operand \"" + original + "\"");
        components = after.empty() ? "" : after.substr(1);
        text = Trim(text.substr(1, close - 1));
    }
    if (modifier != 0 && destination)
        return Fail("a destination takes no modifier: \"" + original + "\"");

    // Literals: l(a) or l(a, b, c, d).
    if (text.size() >= 3 && text[0] == 'l' && text[1] == '(')
    {
        if (destination)
            return Fail("a literal cannot be written");
        if (text.back() != ')')
            return Fail("bad literal \"" + original + "\"");
        // Takes the text between "l(" and ")". For "l()" this is empty, so no values come back and
        // the count check refuses it.
        const std::vector<std::string> values = SplitOperands(text.substr(2, text.size() - 3));
        if (values.size() != 1 && values.size() != 4)
            return Fail("a literal has 1 or 4 values: \"" + original + "\"");
        // This is the component count code, not the count: 1 means one component and 2 means four.
        // "l(1.0)" therefore starts with 0x4001 and a literal of four values with 0x4002.
        const uint32_t count = values.size() == 4 ? 2 : 1;
        out.push_back(count | kOpImmediate32 << 12 | (modifier ? kExtendedOperandBit : 0));
        if (modifier)
            out.push_back(1u | modifier << 6);
        for (const std::string& v : values)
        {
            uint32_t bits;
            if (!ParseLiteralValue(Trim(v), bits))
                return false;
            out.push_back(bits);
        }
        return true;
    }

    if (components.empty())
    {
        // The selection follows the last '.' outside brackets.
        const size_t close = text.rfind(']');
        const size_t dot = text.rfind('.');
        // A dot before the last bracket belongs to a relative index. "cb0[r1.x]" has no selection
        // of its own, while "cb0[r1.x + 4].xyz" selects xyz.
        if (dot != std::string::npos && (close == std::string::npos || dot > close))
        {
            components = text.substr(dot + 1);
            text = text.substr(0, dot);
        }
    }

    // Registers known by their full name. They have no number, so the split into letters and
    // digits below would refuse them; they also end up with no index tokens.
    struct Special
    {
        const char* name;
        uint32_t type;
        uint32_t componentCount;  // token value: 0 none, 1 one, 2 four
    };
    static const Special kSpecials[] = {
        {"vThreadID", kOpThreadID, 2}, {"vThreadGroupID", kOpThreadGroupID, 2},
        {"vThreadIDInGroup", kOpThreadIDInGroup, 2}, {"vThreadIDInGroupFlattened", kOpThreadIDInGroupFlattened, 1},
        {"oDepth", kOpOutputDepth, 1}, {"null", kOpNull, 0},
    };
    // Two means four components, the default for the numbered registers; samplers are set to zero
    // below.
    uint32_t type = 0, componentCount = 2;
    std::vector<std::string> indices;
    bool special = false;
    for (const Special& s : kSpecials)
        if (text == s.name)
        {
            type = s.type;
            componentCount = s.componentCount;
            special = true;
        }
    if (!special)
    {
        size_t letters = 0;
        while (letters < text.size() && isalpha(static_cast<unsigned char>(text[letters])))
            ++letters;
        const std::string prefix = text.substr(0, letters);
        size_t digits = letters;
        while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        // Only icb may lack a number after its letters, because there is one such buffer and its
        // bracket holds the single index.
        if (digits == letters && prefix != "icb")
            return Fail("bad operand \"" + original + "\"");
        // The register number is the first index and the brackets supply the others, so "cb2[5]"
        // gives the indices 2 and 5.
        if (digits > letters)
            indices.push_back(text.substr(letters, digits - letters));
        std::string rest = text.substr(digits);
        while (!rest.empty())
        {
            const size_t close = rest.find(']');
            if (rest[0] != '[' || close == std::string::npos)
                return Fail("bad operand \"" + original + "\"");
            indices.push_back(rest.substr(1, close - 1));
            rest = rest.substr(close + 1);
        }
        static const NamedValue kPrefixTypes[] = {
            {"r", kOpTemp}, {"v", kOpInput}, {"o", kOpOutput}, {"x", kOpIndexableTemp}, {"s", kOpSampler},
            {"t", kOpResource}, {"cb", kOpConstantBuffer}, {"icb", kOpImmediateConstantBuffer},
            {"u", kOpUnorderedAccessView},
        };
        const NamedValue* found = nullptr;
        for (const NamedValue& p : kPrefixTypes)
            if (prefix == p.name)
                found = &p;
        if (found == nullptr)
            return Fail("unknown register \"" + original + "\"");
        type = found->value;
        // Constant buffers and indexable temporaries need a register number and an element, so
        // "cb0" alone fails, and so does "r0[1]".
        const size_t wanted = (type == kOpConstantBuffer || type == kOpIndexableTemp) ? 2
                              : type == kOpImmediateConstantBuffer                   ? 1
                                                                                    : 1;
        if (indices.size() != wanted)
            return Fail("wrong number of indices in \"" + original + "\"");
        if (type == kOpSampler)
            componentCount = 0;
    }

    // The low two bits hold the component count code, bits 12 to 19 the type and bits 20 and 21
    // the number of indices. The selection and index forms are added below.
    uint32_t token = componentCount | type << 12 | uint32_t(indices.size()) << 20;
    if (componentCount == 2)
    {
        if (destination)
        {
            uint32_t mask = 0xF;
            if (!components.empty() && !ParseMask(components, mask))
                return false;
            token |= kSelectMask << 2 | mask << 4;
        }
        else
        {
            // One named component selects it alone; otherwise a swizzle.
            uint32_t swizzle = 0xE4;
            if (components.size() == 1 && ComponentIndex(components[0]) >= 0)
                token |= kSelectOne << 2 | uint32_t(ComponentIndex(components[0])) << 4;
            else if (!components.empty() && !ParseSwizzle(components, swizzle))
                return false;
            else
                token |= kSelectSwizzle << 2 | swizzle << 4;
        }
    }
    else if (!components.empty() && !(componentCount == 1 && components.size() == 1 && ComponentIndex(components[0]) == 0))
        return Fail("\"" + original + "\" takes no component selection");

    // Kept apart from "out" because the operand token must come first, yet its index form bits are
    // known only after the indices have been encoded.
    std::vector<uint32_t> indexTokens;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        uint32_t representation = 0;
        if (!EncodeIndex(indices[i], representation, indexTokens))
            return false;
        // For "cb0[r1.x + 4]" the first index is immediate and the second has form 3, which adds 3
        // << 25 and makes the operand token 0x06208E46.
        token |= representation << (22 + 3 * i);
    }
    if (modifier)
        token |= kExtendedOperandBit;
    out.push_back(token);
    if (modifier)
        out.push_back(1u | modifier << 6);
    out.insert(out.end(), indexTokens.begin(), indexTokens.end());
    return true;
}

// Parses lines such as "sig_input POSITION 0 v0.xyz float" and appends one element. The fields are
// separated by white space, not commas, so the text is split here instead of by SplitOperands.
bool Assembler::ParseSignature(Signature& signature, const std::string& rest, char registerLetter)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < rest.size())
    {
        while (at < rest.size() && isspace(static_cast<unsigned char>(rest[at])))
            ++at;
        size_t end = at;
        while (end < rest.size() && !isspace(static_cast<unsigned char>(rest[end])))
            ++end;
        if (end > at)
            words.push_back(rest.substr(at, end - at));
        at = end;
    }
    if (words.size() != 4 && words.size() != 5)
        return Fail("a signature element is: semantic index register type [used:mask]");
    Signature::Element e;
    e.name = words[0];
    uint32_t mask;
    if (!ParseUnsigned(words[1], e.index))
        return false;
    if (words[2] == "oDepth")
    {
        // Depth has no register number; all bits set marks that, and its mask is x alone.
        e.reg = 0xFFFFFFFFu;
        mask = 1;
    }
    else if (!ParseRegisterWithMask(words[2], registerLetter, e.reg, mask))
        return false;
    const NamedValue* type = FindNamed(kComponentTypes, words[3]);
    if (type == nullptr)
        return Fail("unknown component type \"" + words[3] + "\"");
    e.componentType = type->value;
    e.systemValue = 0;
    // Names with the SV_ prefix must be in the table, so a misspelt one is an error and does not
    // pass as an ordinary semantic. SV_TARGET and SV_DEPTH are listed with 0 for that reason.
    if (e.name.size() > 3 && EqualNoCase(e.name.substr(0, 3), "SV_"))
    {
        const NamedValue* sv = FindNamed(kSignatureSystemValues, e.name);
        if (sv == nullptr)
            return Fail("unknown system value \"" + e.name + "\"");
        e.systemValue = sv->value;
    }
    e.mask = uint8_t(mask);
    // Inputs are read in full unless told otherwise; outputs record the components never written.
    uint32_t used = registerLetter == 'v' ? mask : 0;
    if (words.size() == 5)
    {
        if (words[4].compare(0, 5, "used:") != 0)
            return Fail("expected used:<mask>, found \"" + words[4] + "\"");
        const std::string letters = words[4].substr(5);
        // The given mask replaces the default. "none" is needed as a word of its own because
        // ParseMask refuses an empty mask.
        used = 0;
        if (letters != "none" && !ParseMask(letters, used))
            return false;
    }
    e.usedMask = uint8_t(used);
    signature.elements.push_back(e);
    return true;
}

bool Assembler::ParseDeclaration(const std::string& mnemonic, const std::vector<std::string>& operands, bool& handled)
{
    // Set up front so that a malformed but known declaration returns its own error; it is cleared
    // only when no branch matches.
    handled = true;
    std::vector<uint32_t> body;
    // Checks the operand count and reports the failure itself. It must run before operands[0] or
    // operands[1] is read.
    auto expect = [&](size_t n) {
        if (operands.size() != n)
            return Fail(mnemonic + " takes " + std::to_string(n) + " operand(s)");
        return true;
    };
    if (mnemonic == "dcl_globalFlags")
    {
        uint32_t flags = 0;
        for (const std::string& flag : operands)
        {
            // Flags may be joined by '|'. The text "refactoringAllowed |
            // enableDoublePrecisionFloatOps" gives 1 | 2 = 3, so the opcode token is 106 | 3 << 11
            // with length 1, or 0x0100186A.
            for (size_t start = 0; start <= flag.size();)
            {
                // At the last name find returns npos, which is cut to the text length; start then
                // becomes one more than that length and the loop ends.
                const size_t bar = std::min(flag.find('|', start), flag.size());
                const std::string name = Trim(flag.substr(start, bar - start));
                if (name == "refactoringAllowed")
                    flags |= 1;
                else if (name == "enableDoublePrecisionFloatOps")
                    flags |= 2;
                else if (name == "forceEarlyDepthStencil")
                    flags |= 4;
                else if (name == "enableRawAndStructuredBuffers")
                    flags |= 8;
                else
                    return Fail("unknown global flag \"" + name + "\"");
                start = bar + 1;
            }
        }
        Emit(kDclGlobalFlags | flags << 11, body);
        return true;
    }
    if (mnemonic == "dcl_temps")
    {
        uint32_t count;
        if (!expect(1) || !ParseUnsigned(operands[0], count))
            return false;
        body.push_back(count);
        Emit(kDclTemps, body);
        return true;
    }
    if (mnemonic == "dcl_indexableTemp")
    {
        // x#[size], components
        uint32_t reg, size, components;
        if (!expect(2))
            return false;
        const std::string& x = operands[0];
        const size_t open = x.find('['), close = x.find(']');
        if (x.empty() || x[0] != 'x' || open == std::string::npos || close == std::string::npos ||
            !ParseUnsigned(x.substr(1, open - 1), reg) || !ParseUnsigned(x.substr(open + 1, close - open - 1), size) ||
            !ParseUnsigned(operands[1], components))
            return Fail("dcl_indexableTemp takes x#[size], components");
        // These are three plain numbers with no operand token, so "x0[4], 4" gives the body 0, 4,
        // 4.
        body = {reg, size, components};
        Emit(kDclIndexableTemp, body);
        return true;
    }
    if (mnemonic == "dcl_thread_group")
    {
        if (!expect(3))
            return false;
        for (const std::string& o : operands)
        {
            uint32_t v;
            if (!ParseUnsigned(o, v))
                return false;
            body.push_back(v);
        }
        Emit(kDclThreadGroup, body);
        return true;
    }
    if (mnemonic == "dcl_constantbuffer")
    {
        // The access keyword may be left out, which means immediateIndexed.
        if (operands.size() != 1 && operands.size() != 2)
            return Fail("dcl_constantbuffer takes cb#[size] and immediateIndexed or dynamicIndexed");
        uint32_t access = 0;
        if (operands.size() == 2)
        {
            if (operands[1] == "dynamicIndexed")
                access = 1;
            else if (operands[1] != "immediateIndexed")
                return Fail("unknown constant buffer access \"" + operands[1] + "\"");
        }
        // The size is written like an element index, so "cb0[4]" encodes as an ordinary operand
        // with the indices 0 and 4.
        if (!EncodeOperand(operands[0], false, body))
            return false;
        // EncodeOperand accepts registers of other kinds, so the type is read back from the token
        // to make sure a cb was given.
        if (((body[0] >> 12) & 0xFF) != kOpConstantBuffer)
            return Fail("dcl_constantbuffer declares a cb register");
        Emit(kDclConstantBuffer | access << 11, body);
        return true;
    }
    if (mnemonic == "dcl_sampler")
    {
        if (!expect(2))
            return false;
        const NamedValue* mode = FindNamed(kSamplerModes, operands[1]);
        if (mode == nullptr)
            return Fail("unknown sampler mode \"" + operands[1] + "\"");
        // A sampler has no components, so the choice between destination and source does not
        // change its token: s0 is 0x00106000, 0.
        if (!EncodeOperand(operands[0], true, body))
            return false;
        if (((body[0] >> 12) & 0xFF) != kOpSampler)
            return Fail("dcl_sampler declares an s register");
        Emit(kDclSampler | mode->value << 11, body);
        return true;
    }
    // Typed resources and views: dcl_resource_<dimension> (t,t,t,t) t#, dcl_uav_typed_<dimension> (t,t,t,t) u#.
    const bool typedResource = mnemonic.compare(0, 13, "dcl_resource_") == 0 && mnemonic != "dcl_resource_raw" &&
                               mnemonic != "dcl_resource_structured";
    // The numbers 13 and 14 are the lengths of the two prefixes; the same numbers cut the
    // dimension name off the mnemonic below.
    const bool typedView = mnemonic.compare(0, 14, "dcl_uav_typed_") == 0;
    if (typedResource || typedView)
    {
        const NamedValue* dimension = FindNamed(kResourceDimensions, mnemonic.substr(typedView ? 14 : 13));
        if (dimension == nullptr)
            return Fail("unknown resource dimension in \"" + mnemonic + "\"");
        // The return types come first in parentheses: "(float,float,float,float) t0".
        std::string all;
        for (size_t i = 0; i < operands.size(); ++i)
            all += (i ? "," : "") + operands[i];
        const size_t close = all.find(')');
        if (all.empty() || all[0] != '(' || close == std::string::npos)
            return Fail(mnemonic + " takes (type,type,type,type) and a register");
        const std::vector<std::string> types = SplitOperands(all.substr(1, close - 1));
        if (types.size() != 4)
            return Fail(mnemonic + " takes four return types");
        uint32_t returnToken = 0;
        for (size_t i = 0; i < 4; ++i)
        {
            const NamedValue* t = FindNamed(kReturnTypes, types[i]);
            if (t == nullptr)
                return Fail("unknown return type \"" + types[i] + "\"");
            // The first type takes the lowest four bits, so (unorm,snorm,sint,uint) gives 0x4321.
            returnToken |= t->value << (4 * i);
        }
        std::string reg = Trim(all.substr(close + 1));
        if (!EncodeOperand(reg, false, body))
            return false;
        // Declared resources and views carry no component selection.
        body[0] &= ~0xFFFu;
        const uint32_t wantedType = typedView ? kOpUnorderedAccessView : kOpResource;
        if (((body[0] >> 12) & 0xFF) != wantedType)
            return Fail(mnemonic + (typedView ? " declares a u register" : " declares a t register"));
        // The return types follow the operand tokens. "dcl_resource_texture2d
        // (float,float,float,float) t0" comes out as 0x04001858, 0x00107000, 0, 0x5555.
        body.push_back(returnToken);
        Emit((typedView ? kDclUavTyped : kDclResource) | dimension->value << 11, body);
        return true;
    }
    if (mnemonic == "dcl_resource_raw" || mnemonic == "dcl_uav_raw" || mnemonic == "dcl_resource_structured" ||
        mnemonic == "dcl_uav_structured")
    {
        const bool structured = mnemonic.find("structured") != std::string::npos;
        if (!expect(structured ? 2 : 1) || !EncodeOperand(operands[0], false, body))
            return false;
        // Clears the component count and the swizzle that EncodeOperand gives a source, leaving
        // the type and index bits: t0 becomes 0x00107000.
        body[0] &= ~0xFFFu;
        if (structured)
        {
            uint32_t stride;
            if (!ParseUnsigned(operands[1], stride))
                return false;
            // The stride follows the operand tokens as a plain number; raw buffers have none.
            body.push_back(stride);
        }
        const bool view = mnemonic.compare(0, 7, "dcl_uav") == 0;
        const uint32_t opcode = view ? (structured ? kDclUavStructured : kDclUavRaw)
                                     : (structured ? kDclResourceStructured : kDclResourceRaw);
        Emit(opcode, body);
        return true;
    }
    // Inputs and outputs: dcl_input[_ps][_sgv|_siv] [interpolation] reg[, system value], dcl_output[_sgv|_siv].
    struct IO
    {
        const char* name;
        uint32_t opcode;
        bool interpolation, systemValue;
    };
    static const IO kIO[] = {
        {"dcl_input", kDclInput, false, false},         {"dcl_input_sgv", kDclInputSgv, false, true},
        {"dcl_input_siv", kDclInputSiv, false, true},   {"dcl_input_ps", kDclInputPs, true, false},
        {"dcl_input_ps_sgv", kDclInputPsSgv, true, true}, {"dcl_input_ps_siv", kDclInputPsSiv, true, true},
        {"dcl_output", kDclOutput, false, false},       {"dcl_output_sgv", kDclOutputSgv, false, true},
        {"dcl_output_siv", kDclOutputSiv, false, true},
    };
    for (const IO& io : kIO)
    {
        // The match is exact, so names that are prefixes of one another, such as dcl_input and
        // dcl_input_ps, may stand in any order.
        if (mnemonic != io.name)
            continue;
        if (!expect(io.systemValue ? 2 : 1))
            return false;
        std::string reg = operands[0];
        uint32_t interpolation = 0;
        if (io.interpolation)
        {
            // The register is the last word; the words before it name the interpolation mode.
            const size_t space = reg.find_last_of(" \t");
            if (space == std::string::npos)
                return Fail(mnemonic + " takes an interpolation mode");
            const NamedValue* mode = FindNamed(kInterpolationModes, Trim(reg.substr(0, space)));
            if (mode == nullptr)
                return Fail("unknown interpolation mode \"" + Trim(reg.substr(0, space)) + "\"");
            interpolation = mode->value;
            reg = Trim(reg.substr(space + 1));
        }
        // Encoded as a destination so that the components become a write mask. "dcl_input_ps
        // linear v1.xy" gives 0x03001062, 0x00101032, 1.
        if (!EncodeOperand(reg, true, body))
            return false;
        if (io.systemValue)
        {
            const NamedValue* sv = FindNamed(kSystemValues, operands[1]);
            if (sv == nullptr)
                return Fail("unknown system value \"" + operands[1] + "\"");
            body.push_back(sv->value);
        }
        Emit(io.opcode | interpolation << 11, body);
        return true;
    }
    handled = false;
    return true;
}

bool Assembler::ParseInstruction(const std::string& mnemonic, const std::vector<std::string>& operands)
{
    std::string name = mnemonic;
    uint32_t control = 0;
    // The suffix is cut off before the table search, because the table lists the bare names. The
    // length test keeps a bare "_sat" from becoming an empty name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "_sat") == 0)
    {
        control |= kSaturateBit;
        name.resize(name.size() - 4);
    }
    bool testGiven = false;
    for (const char* suffix : {"_nz", "_z"})
    {
        const size_t n = strlen(suffix);
        if (!testGiven && name.size() > n && name.compare(name.size() - n, n, suffix) == 0)
        {
            if (suffix[1] == 'n')
                control |= kTestNonZeroBit;
            name.resize(name.size() - n);
            testGiven = true;
        }
    }
    const Instruction* found = nullptr;
    for (const Instruction& i : kInstructions)
        if (name == i.name)
            found = &i;
    if (found == nullptr || found->test != testGiven)
        return Fail("unknown instruction \"" + mnemonic + "\"");
    // The opcode number doubles as the version test: the Shader Model 5 rows of the table start at
    // 129.
    if (found->opcode >= 128 && m_Major < 5)
        return Fail("\"" + mnemonic + "\" needs Shader Model 5");
    if (int(operands.size()) != found->operands)
        return Fail("\"" + mnemonic + "\" takes " + std::to_string(found->operands) + " operand(s), found " +
                    std::to_string(operands.size()));
    std::vector<uint32_t> body;
    for (size_t i = 0; i < operands.size(); ++i)
    {
        // Leading operands up to the destination count are encoded with a write mask, the others
        // with a swizzle. For sincos the first two are written and the third is read.
        if (!EncodeOperand(operands[i], int(i) < found->destinations, body))
            return false;
    }
    Emit(found->opcode | control, body);
    return true;
}

bool Assembler::ParseStatement(const std::string& mnemonic, const std::string& rest)
{
    // Until a profile has been accepted, each statement is taken to be one. This fixes m_Major
    // before ParseInstruction compares opcodes with it.
    if (!m_HaveProfile)
        return ParseProfile(mnemonic) && (Trim(rest).empty() || Fail("a profile stands alone on its line"));
    // Signature lines are handled before the comma split, since their fields are separated by
    // spaces. They add no tokens and go straight into m_Inputs or m_Outputs.
    if (mnemonic == "sig_input")
        return ParseSignature(m_Inputs, rest, 'v');
    if (mnemonic == "sig_output")
        return ParseSignature(m_Outputs, rest, 'o');
    const std::vector<std::string> operands = SplitOperands(rest);
    // Catches "mov r0,,r1" and a trailing comma before the operand counts are compared.
    for (const std::string& o : operands)
        if (o.empty())
            return Fail("empty operand");
    bool handled = false;
    if (mnemonic.compare(0, 4, "dcl_") == 0)
    {
        if (!ParseDeclaration(mnemonic, operands, handled))
            return false;
        if (!handled)
            return Fail("unknown declaration \"" + mnemonic + "\"");
        return true;
    }
    return ParseInstruction(mnemonic, operands);
}

bool Assembler::Run(const std::string& text, dynamic_array<uint8_t>& container, std::string& error)
{
    size_t at = 0;
    // Stops after the first error. Allowing "at" to equal the text size adds one empty last line
    // when the text ends in a newline, which does no harm; after the last line "at" is one past
    // the size.
    while (at <= text.size() && m_Error.empty())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++m_Line;
        // Comments are removed before the statement is split, so a line holding only a comment
        // becomes empty and is skipped.
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.resize(comment);
        line = Trim(line);
        if (line.empty())
            continue;
        size_t word = 0;
        while (word < line.size() && !isspace(static_cast<unsigned char>(line[word])))
            ++word;
        // The result can be ignored because a failure is recorded in m_Error, which the loop
        // condition checks.
        ParseStatement(line.substr(0, word), line.substr(word));
    }
    if (m_Error.empty() && !m_HaveProfile)
        Fail("no profile");
    // The opcode is in the low 11 bits, and ret has no operands, so its one token 0x0100003E
    // closes the stream. The emptiness test must come first, because back() on an empty vector is
    // undefined.
    if (m_Error.empty() && (m_Tokens.empty() || (m_Tokens.back() & 0x7FF) != 62))
        Fail("the program must end with ret");
    if (!m_Error.empty())
    {
        error = m_Error;
        return false;
    }

    std::vector<uint32_t> program;
    // For example, vs_5_0 gives 0x00010050 and ps_4_0 gives 0x00000040.
    program.push_back(m_Type << 16 | m_Major << 4 | m_Minor);
    // The length counts tokens, not bytes, and includes the version token and itself. A program of
    // a single ret has length 3.
    program.push_back(uint32_t(m_Tokens.size() + 2));
    program.insert(program.end(), m_Tokens.begin(), m_Tokens.end());
    std::vector<uint8_t> programBytes(program.size() * 4);
    for (size_t i = 0; i < program.size(); ++i)
        for (int b = 0; b < 4; ++b)
            programBytes[4 * i + b] = uint8_t(program[i] >> (8 * b));
    // The chunks below hold pointers into these vectors and into programBytes, so all three must
    // stay alive and unchanged until the container has been built.
    const std::vector<uint8_t> inputs = m_Inputs.Serialize(), outputs = m_Outputs.Serialize();
    const DXBCChunk chunks[3] = {
        {DXBCFourCC('I', 'S', 'G', 'N'), inputs.data(), uint32_t(inputs.size())},
        {DXBCFourCC('O', 'S', 'G', 'N'), outputs.data(), uint32_t(outputs.size())},
        {m_Major >= 5 ? DXBCFourCC('S', 'H', 'E', 'X') : DXBCFourCC('S', 'H', 'D', 'R'), programBytes.data(),
         uint32_t(programBytes.size())},
    };
    DXBCBuildContainer(chunks, 3, container);
    return true;
}
}  // namespace

bool AssembleShader(const std::string& text, dynamic_array<uint8_t>& container, std::string& error)
{
    // A new instance for each call keeps tokens, signatures and errors from carrying over.
    Assembler assembler;
    return assembler.Run(text, container, error);
}
