/*
 * Assembles the text of Direct3D 9 vertex and pixel shaders, models 2 and 3, into their token
 * stream. Run walks the text line by line: the first line with content must be the profile, and
 * each later one goes through Statement to an instruction, a declaration or a definition. Operands
 * become parameter tokens in a temporary body, and Emit writes the instruction token with the
 * body's length before it. Errors travel back as a false return with the message in m_Error, to
 * which Fail adds the line number. The caller receives tokens only when the whole text has been
 * assembled.
 */
#include "SM3Assembler.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Register types of parameter tokens (bits 28..30 and 11..12).
enum RegisterType : uint32_t
{
    // Some numbers are shared, and the meaning follows from the shader kind or model: 3 is the
    // address register of a vertex shader and the texture register of a pixel shader, 6 is a
    // texture coordinate output in model 2 and a general output in model 3.
    kRegTemp = 0, kRegInput = 1, kRegConst = 2, kRegAddress = 3, kRegTexture = 3, kRegRasterOut = 4, kRegAttributeOut = 5,
    kRegTexCoordOut = 6, kRegOutput = 6, kRegConstInt = 7, kRegColorOut = 8, kRegDepthOut = 9, kRegSampler = 10,
    kRegConstBool = 14, kRegLoop = 15, kRegMisc = 17, kRegLabel = 18, kRegPredicate = 19,
};

// Bit 31 is set in each parameter token and clear in instruction tokens.
constexpr uint32_t kParameterBit = 0x80000000u;
// Says that an address token follows directly after this parameter token.
constexpr uint32_t kRelativeBit = 1u << 13;
constexpr uint32_t kEndToken = 0x0000FFFFu;

// Source modifiers (bits 24..27).
enum : uint32_t
{
    kModNone = 0, kModNegate = 1, kModAbs = 11, kModAbsNegate = 12, kModNot = 13
};
// Result modifiers (bits 20..23).
enum : uint32_t
{
    kResultSaturate = 1, kResultPartialPrecision = 2, kResultCentroid = 4
};

enum OperandKinds
{
    kNoDestination = 0,
    kDestination = 1,
};

// One row of the instruction table. The operand counts drive both the check of the operand list
// and the split between destination and sources.
struct Instruction
{
    const char* name;
    uint32_t opcode;
    int destinations;  // 0 or 1
    int sources;       // -1: one or three (sincos)
    bool comparison;   // takes _gt, _eq, ...
};

// Names hold no underscore, because Statement cuts the mnemonic at underscores and looks up the
// first part. The three texld forms with opcode 66 share it and differ in the control bits. The
// operand of texkill is listed as a destination, so it is encoded with a write mask and not with a
// swizzle.
const Instruction kInstructions[] = {
    {"nop", 0, 0, 0, false},     {"mov", 1, 1, 1, false},      {"add", 2, 1, 2, false},     {"sub", 3, 1, 2, false},
    {"mad", 4, 1, 3, false},     {"mul", 5, 1, 2, false},      {"rcp", 6, 1, 1, false},     {"rsq", 7, 1, 1, false},
    {"dp3", 8, 1, 2, false},     {"dp4", 9, 1, 2, false},      {"min", 10, 1, 2, false},    {"max", 11, 1, 2, false},
    {"slt", 12, 1, 2, false},    {"sge", 13, 1, 2, false},     {"exp", 14, 1, 1, false},    {"log", 15, 1, 1, false},
    {"lit", 16, 1, 1, false},    {"dst", 17, 1, 2, false},     {"lrp", 18, 1, 3, false},    {"frc", 19, 1, 1, false},
    {"m4x4", 20, 1, 2, false},   {"m4x3", 21, 1, 2, false},    {"m3x4", 22, 1, 2, false},   {"m3x3", 23, 1, 2, false},
    {"m3x2", 24, 1, 2, false},   {"call", 25, 0, 1, false},    {"callnz", 26, 0, 2, false}, {"loop", 27, 0, 2, false},
    {"ret", 28, 0, 0, false},    {"endloop", 29, 0, 0, false}, {"label", 30, 0, 1, false},  {"pow", 32, 1, 2, false},
    {"crs", 33, 1, 2, false},    {"sgn", 34, 1, 3, false},     {"abs", 35, 1, 1, false},    {"nrm", 36, 1, 1, false},
    {"sincos", 37, 1, -1, false}, {"rep", 38, 0, 1, false},    {"endrep", 39, 0, 0, false}, {"if", 40, 0, 1, false},
    {"ifc", 41, 0, 2, true},     {"else", 42, 0, 0, false},    {"endif", 43, 0, 0, false},  {"break", 44, 0, 0, false},
    {"breakc", 45, 0, 2, true},  {"mova", 46, 1, 1, false},    {"texkill", 65, 1, 0, false}, {"texld", 66, 1, 2, false},
    {"texldp", 66, 1, 2, false}, {"texldb", 66, 1, 2, false},  {"expp", 78, 1, 1, false},   {"logp", 79, 1, 1, false},
    {"cnd", 80, 1, 3, false},    {"cmp", 88, 1, 3, false},     {"dp2add", 90, 1, 3, false}, {"dsx", 91, 1, 1, false},
    {"dsy", 92, 1, 1, false},    {"texldd", 93, 1, 4, false},  {"setp", 94, 1, 2, true},    {"texldl", 95, 1, 2, false},
    {"breakp", 96, 0, 1, false},
};

// These opcodes are not in the table, since their operands are usages or literal values;
// Declaration and Definition parse them.
constexpr uint32_t kOpDcl = 31, kOpDefB = 47, kOpDefI = 48, kOpDef = 81;

struct Usage
{
    const char* name;
    uint32_t usage;
};
// The names are matched as prefixes of the declaration's text, with what is left over read as the
// usage index.
const Usage kUsages[] = {{"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3}, {"psize", 4},
                         {"texcoord", 5}, {"tangent", 6},     {"binormal", 7},     {"tessfactor", 8}, {"positiont", 9},
                         {"color", 10},   {"fog", 11},        {"depth", 12},       {"sample", 13}};

struct Comparison
{
    const char* name;
    uint32_t value;
};
// The values go into the control bits of the instruction token. Zero is not among them, so
// Statement can use it for "no comparison given".
const Comparison kComparisons[] = {{"gt", 1}, {"eq", 2}, {"ge", 3}, {"lt", 4}, {"ne", 5}, {"le", 6}};

// The five bits of the type are split: the low three go to bits 28..30, the high two to bits
// 11..12. For s1 the type 10 gives 0x20000000 and 0x800, so the result is 0xA0000801. The number
// keeps the low 11 bits, which is where the limit of 2047 comes from.
uint32_t RegisterBits(uint32_t type, uint32_t number)
{
    return kParameterBit | ((type & 7u) << 28) | ((type & 0x18u) << 8) | (number & 0x7FFu);
}

// Also removes a carriage return, so lines that end in CR LF assemble too. The casts to unsigned
// char are needed because std::isspace is undefined for negative values.
std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits operands at the commas outside brackets.
std::vector<std::string> SplitOperands(const std::string& text)
{
    std::vector<std::string> parts;
    // The depth keeps a comma inside an index such as "c[a0.x + 4]" from ending the operand.
    int depth = 0;
    std::string current;
    for (char c : text)
    {
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (c == ',' && depth == 0)
        {
            parts.push_back(Trim(current));
            current.clear();
        }
        else
            current += c;
    }
    // Blank text gives no operands, which suits "nop" or "else". After a comma the last part is
    // kept even if it is empty, so "r0," gives "r0" and "", and Statement can report the empty
    // operand.
    if (!Trim(current).empty() || !parts.empty())
        parts.push_back(Trim(current));
    return parts;
}

// Holds the state of one assembly. Run does not clear m_Tokens when it starts, so each text gets a
// new object, as AssembleShaderModel3 does.
class Assembler
{
public:
    // Clears the output first and fills it only at the end, so a failed run leaves the caller with
    // an empty vector and an error.
    bool Run(const std::string& text, std::vector<uint32_t>& tokens, std::string& error)
    {
        tokens.clear();
        size_t start = 0;
        int lineNumber = 0;
        bool haveVersion = false;
        // The comparison includes the end of the text, so empty text still passes through once and
        // reaches the missing profile error. The checks of end against the size stop the loop
        // after the last line.
        while (start <= text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lineNumber;
            // Comments are cut before the line is trimmed, so a line with only a comment counts as
            // blank. It still counts in the line number.
            const size_t comment = line.find("//");
            if (comment != std::string::npos)
                line.resize(comment);
            line = Trim(line);
            if (line.empty())
            {
                if (end == text.size())
                    break;
                continue;
            }
            m_Line = lineNumber;
            if (!haveVersion)
            {
                // The profile must precede all statements, because the number of operands that
                // sincos takes depends on the model.
                if (!Version(Lower(line)))
                    return Fail(error);
                haveVersion = true;
                m_Tokens.push_back(m_VersionToken);
            }
            else if (!Statement(line))
                return Fail(error);
            if (end == text.size())
                break;
        }
        if (!haveVersion)
        {
            m_Line = lineNumber;
            m_Error = "no profile (vs_2_0, vs_3_0, ps_2_0, ps_3_0)";
            return Fail(error);
        }
        m_Tokens.push_back(kEndToken);
        // The finished stream is handed over by a swap, without copying it.
        tokens.swap(m_Tokens);
        return true;
    }

private:
    // Turns the stored message into the caller's error. m_Line is the line being worked on, or the
    // last line read if no profile was found.
    bool Fail(std::string& error)
    {
        error = "line " + std::to_string(m_Line) + ": " + m_Error;
        return false;
    }
    // Returns false so that a parsing method can record its message and fail in one statement.
    bool Error(const std::string& message)
    {
        m_Error = message;
        return false;
    }

    // Takes a line already in lower case. The high half of the token tells pixel (0xFFFF) from
    // vertex (0xFFFE), and bits 8..15 hold the major version: vs_3_0 is 0xFFFE0300, which gives 3.
    bool Version(const std::string& line)
    {
        struct Profile
        {
            const char* name;
            uint32_t token;
        };
        static const Profile kProfiles[] = {{"vs_2_0", 0xFFFE0200u}, {"vs_2_x", 0xFFFE0201u}, {"vs_3_0", 0xFFFE0300u},
                                            {"ps_2_0", 0xFFFF0200u}, {"ps_2_x", 0xFFFF0201u}, {"ps_3_0", 0xFFFF0300u}};
        for (const Profile& p : kProfiles)
            if (line == p.name)
            {
                m_VersionToken = p.token;
                m_Pixel = (p.token & 0xFFFF0000u) == 0xFFFF0000u;
                m_Major = (p.token >> 8) & 0xFF;
                return true;
            }
        return Error("unknown profile '" + line + "'");
    }

    // Handles one line after the profile. The mnemonic ends at the first white space and the rest
    // is the operand list. Suffixes, operand count and operands are all checked before Emit, so a
    // line that fails adds no tokens.
    bool Statement(const std::string& line)
    {
        size_t space = 0;
        while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space])))
            ++space;
        const std::string mnemonic = Lower(line.substr(0, space));
        const std::vector<std::string> operands = SplitOperands(Trim(line.substr(space)));
        for (const std::string& operand : operands)
            if (operand.empty())
                return Error("an empty operand");
        // Only the prefix is compared, since the usage or texture type is part of the mnemonic, as
        // in "dcl_texcoord0". Declaration judges the rest.
        if (mnemonic.compare(0, 3, "dcl") == 0)
            return Declaration(mnemonic, operands);
        if (mnemonic == "def" || mnemonic == "defi" || mnemonic == "defb")
            return Definition(mnemonic, operands);

        // Name, then suffixes: _sat, _pp, _centroid, a comparison.
        std::vector<std::string> parts;
        size_t at = 0;
        // "add_sat_pp" gives "add", "sat" and "pp". The comparison includes the end, so "mov_"
        // gives a last empty part, which is then refused as an unknown suffix.
        while (at <= mnemonic.size())
        {
            size_t next = mnemonic.find('_', at);
            if (next == std::string::npos)
                next = mnemonic.size();
            parts.push_back(mnemonic.substr(at, next - at));
            at = next + 1;
        }
        const Instruction* instruction = nullptr;
        for (const Instruction& candidate : kInstructions)
            if (parts[0] == candidate.name)
                instruction = &candidate;
        if (instruction == nullptr)
            return Error("unknown instruction '" + mnemonic + "'");
        // The result modifiers go into the destination token; control goes into the instruction
        // token. Modifiers can be combined, but a second comparison finds control already set and
        // is refused, as in "ifc_gt_lt".
        uint32_t result = 0, control = 0;
        for (size_t i = 1; i < parts.size(); ++i)
        {
            const std::string& suffix = parts[i];
            bool known = false;
            if (suffix == "sat")
                result |= kResultSaturate, known = true;
            else if (suffix == "pp")
                result |= kResultPartialPrecision, known = true;
            else if (suffix == "centroid")
                result |= kResultCentroid, known = true;
            else if (instruction->comparison)
                for (const Comparison& c : kComparisons)
                    if (suffix == c.name && control == 0)
                        control = c.value, known = true;
            if (!known)
                return Error("'" + mnemonic + "' has an unknown suffix '_" + suffix + "'");
        }
        // Without this check the instruction would be written with a comparison of 0, which stands
        // for none of the six.
        if (instruction->comparison && control == 0)
            return Error("'" + mnemonic + "' needs a comparison (_gt, _eq, _ge, _lt, _ne, _le)");
        // The modifier bits are stored in the destination token, so an instruction without one has
        // no place for them.
        if (result != 0 && instruction->destinations == 0)
            return Error("'" + mnemonic + "' writes no register to modify");
        // The projected and biased lookups have the opcode of texld; 1 and 2 in the control bits
        // tell them apart. Neither takes a comparison, so control is still 0 here.
        if (parts[0] == "texldp")
            control = 1;
        else if (parts[0] == "texldb")
            control = 2;
        // For sincos this sum is meaningless because its source count is -1; the branch below
        // works out its own count, two operands in model 3 and four in model 2.
        const int wanted = instruction->destinations + instruction->sources;
        const int given = static_cast<int>(operands.size());
        if (instruction->sources == -1)
        {
            // sincos: one source in model 3, three (with the two constant registers) in model 2.
            const int sources = m_Major >= 3 ? 1 : 3;
            if (given != 1 + sources)
                return Error("'" + mnemonic + "' takes " + std::to_string(1 + sources) + " operands in this model");
        }
        else if (given != wanted)
            return Error("'" + mnemonic + "' takes " + std::to_string(wanted) + " operands, not " + std::to_string(given));

        // The operands are gathered here first because the instruction token, which precedes them,
        // carries their length in tokens. A relative operand takes two: "mov r0, c[a0.x + 4]" has
        // two operands and a body of three.
        std::vector<uint32_t> body;
        for (int i = 0; i < given; ++i)
        {
            if (i < instruction->destinations)
            {
                if (!Destination(operands[size_t(i)], result, body))
                    return false;
            }
            else if (!Source(operands[size_t(i)], body))
                return false;
        }
        Emit(instruction->opcode, control, body);
        return true;
    }

    // The opcode is in the low 16 bits, the control value starts at bit 16 and the length of the
    // body, without this token, at bit 24. "ifc_gt" with two plain sources gives 0x02010029:
    // length 2, control 1, opcode 41.
    void Emit(uint32_t opcode, uint32_t control, const std::vector<uint32_t>& body)
    {
        m_Tokens.push_back(opcode | (control << 16) | (static_cast<uint32_t>(body.size()) << 24));
        m_Tokens.insert(m_Tokens.end(), body.begin(), body.end());
    }

    // A register name and its number: "r3", "oPos", "c[", ... Returns false with an error.
    bool Register(const std::string& text, uint32_t& type, uint32_t& number, bool& indexed, size_t& consumed)
    {
        // These registers have fixed names without a number of their own; the number that tells
        // oPos, oFog and oPts apart comes from the table.
        struct Named
        {
            const char* name;
            uint32_t type;
            uint32_t number;
        };
        static const Named kNamed[] = {{"opos", kRegRasterOut, 0}, {"ofog", kRegRasterOut, 1}, {"opts", kRegRasterOut, 2},
                                       {"odepth", kRegDepthOut, 0}, {"vpos", kRegMisc, 0},     {"vface", kRegMisc, 1},
                                       {"al", kRegLoop, 0}};
        const std::string lower = Lower(text);
        indexed = false;
        for (const Named& n : kNamed)
        {
            const size_t length = std::strlen(n.name);
            // The name must end here or be followed by something other than a letter or digit,
            // such as the dot of "oPos.xy". That keeps "al" from matching the start of a longer
            // word.
            if (lower.compare(0, length, n.name) == 0 &&
                (lower.size() == length || !std::isalnum(static_cast<unsigned char>(lower[length]))))
            {
                type = n.type;
                number = n.number;
                // Tells the caller where the register's name ends; an index, modifier, mask or
                // swizzle is read from there.
                consumed = length;
                return true;
            }
        }
        struct Prefix
        {
            const char* name;
            uint32_t type;
        };
        // Longest prefixes first.
        const Prefix kPrefixes[] = {{"od", kRegAttributeOut},
                                    {"ot", kRegTexCoordOut},
                                    {"oc", kRegColorOut},
                                    {"r", kRegTemp},
                                    {"v", kRegInput},
                                    {"c", kRegConst},
                                    {"a", kRegAddress},
                                    {"t", kRegTexture},
                                    {"s", kRegSampler},
                                    {"i", kRegConstInt},
                                    {"b", kRegConstBool},
                                    {"p", kRegPredicate},
                                    {"l", kRegLabel},
                                    {"o", kRegOutput}};
        for (const Prefix& p : kPrefixes)
        {
            const size_t length = std::strlen(p.name);
            if (lower.compare(0, length, p.name) != 0)
                continue;
            size_t at = length;
            // A bracket right after the prefix leaves the number at 0 for Relative to add to. The
            // bracket itself is not consumed, because the caller passes it on.
            if (at < lower.size() && lower[at] == '[')
            {
                // "c[a0.x + 4]": the number comes from the brackets.
                type = p.type;
                number = 0;
                indexed = true;
                consumed = at;
                return true;
            }
            // A prefix without a digit is no match, and the search goes on. If no prefix fits, as
            // with a bare "c", the loop ends in the unknown register error.
            if (at >= lower.size() || !std::isdigit(static_cast<unsigned char>(lower[at])))
                continue;
            unsigned long value = 0;
            while (at < lower.size() && std::isdigit(static_cast<unsigned char>(lower[at])))
            {
                value = value * 10 + static_cast<unsigned long>(lower[at] - '0');
                // Tested after each digit, so a very long number is refused before the value can
                // overflow.
                if (value > 2047)
                    return Error("register '" + text + "' is beyond the token's 2047");
                ++at;
            }
            type = p.type;
            number = static_cast<uint32_t>(value);
            consumed = at;
            // A number may come before the bracket: "c4[a0.x + 2]" starts at 4, and Relative
            // raises it to 6.
            if (at < lower.size() && lower[at] == '[')
                indexed = true;
            return true;
        }
        return Error("unknown register '" + text + "'");
    }

    // The bracket of a relative operand: "[a0.x + 4]", "[aL]", "[4 + a0.x]". Adds the offset to the
    // number and gives the address token.
    bool Relative(const std::string& text, uint32_t& number, uint32_t& addressToken)
    {
        // The caller passes the text from the opening bracket through the first closing one. The
        // number comes in with the base register and leaves with the offset added.
        if (text.size() < 2 || text.front() != '[' || text.back() != ']')
            return Error("a relative index is written [a0.x + n]: '" + text + "'");
        std::string inside = Lower(Trim(text.substr(1, text.size() - 2)));
        std::string address, offset;
        const size_t plus = inside.find('+');
        if (plus == std::string::npos)
            address = inside;
        else
        {
            address = Trim(inside.substr(0, plus));
            offset = Trim(inside.substr(plus + 1));
            // A first part that begins with a digit is the offset, so "4 + a0.x" is swapped into
            // the usual order before the checks.
            if (!address.empty() && std::isdigit(static_cast<unsigned char>(address[0])))
                std::swap(address, offset);
        }
        if (!offset.empty())
        {
            char* end = nullptr;
            const long value = std::strtol(offset.c_str(), &end, 10);
            // The limit applies to the sum of base and offset, since the sum is what the token
            // stores: "c2000[a0.x + 100]" is refused although each number fits. Text after the
            // digits is refused as well.
            if (end == offset.c_str() || *end != 0 || value < 0 || number + static_cast<unsigned long>(value) > 2047)
                return Error("a relative offset must be a number from 0 to 2047: '" + offset + "'");
            number += static_cast<uint32_t>(value);
        }
        // Without a dot the component stays x, so "[a0]" means the same as "[a0.x]", and aL needs
        // no component.
        uint32_t component = 0;
        std::string reg = address;
        const size_t dot = address.find('.');
        if (dot != std::string::npos)
        {
            reg = address.substr(0, dot);
            const std::string swizzle = address.substr(dot + 1);
            static const char kComponents[] = "xyzw";
            if (swizzle.size() != 1 || std::strchr(kComponents, swizzle[0]) == nullptr)
                return Error("the address register takes one component: '" + address + "'");
            component = static_cast<uint32_t>(std::strchr(kComponents, swizzle[0]) - kComponents);
        }
        // The text was put in lower case above, so "aL" is compared as "al".
        uint32_t type;
        if (reg == "a0")
            type = kRegAddress;
        else if (reg == "al")
            type = kRegLoop;
        else
            return Error("relative addressing takes a0 or aL: '" + address + "'");
        // The address token has a full swizzle field, so the one component is repeated in all four
        // places: y (1) gives 0x55 and w (3) gives 0xFF. For a0.w the whole token is 0xB0FF0000.
        const uint32_t replicated = component | (component << 2) | (component << 4) | (component << 6);
        addressToken = RegisterBits(type, 0) | (replicated << 16);
        return true;
    }

    // Encodes a register that is written, with an optional index and write mask, and appends one
    // or two tokens. The mask goes to bits 16..19 and the result modifiers to bits 20..23. "r1.xz"
    // has the mask 5 and becomes 0x80050001. Declaration and Definition use it for their register
    // too.
    bool Destination(const std::string& operand, uint32_t result, std::vector<uint32_t>& body)
    {
        uint32_t type, number;
        bool indexed;
        size_t consumed;
        if (!Register(operand, type, number, indexed, consumed))
            return false;
        std::string rest = operand.substr(consumed);
        uint32_t addressToken = 0;
        if (indexed)
        {
            const size_t close = rest.find(']');
            // Two failures meet here. A missing bracket needs its own message, while Relative has
            // already stored one, which must not be overwritten.
            if (close == std::string::npos || !Relative(rest.substr(0, close + 1), number, addressToken))
                return close == std::string::npos ? Error("an unclosed relative index in '" + operand + "'") : false;
            rest = rest.substr(close + 1);
        }
        // Without a written mask all four components are written.
        uint32_t mask = 0xF;
        if (!rest.empty())
        {
            // The length counts the dot, so one to four letters are allowed.
            if (rest[0] != '.' || rest.size() < 2 || rest.size() > 5)
                return Error("a write mask is written .xyzw: '" + operand + "'");
            mask = 0;
            int last = -1;
            for (size_t i = 1; i < rest.size(); ++i)
            {
                const int c = ComponentIndex(rest[i]);
                // The mask is a set of bits and cannot hold an order. Each letter must come after
                // the one before it, which refuses both ".yx" and ".xx".
                if (c < 0 || c <= last)
                    return Error("a write mask takes x, y, z, w in order: '" + operand + "'");
                last = c;
                mask |= 1u << c;
            }
        }
        uint32_t token = RegisterBits(type, number) | (mask << 16) | (result << 20);
        if (indexed)
            token |= kRelativeBit;
        body.push_back(token);
        // The address token must directly follow the token that has the relative bit.
        if (indexed)
            body.push_back(addressToken);
        return true;
    }

    // Colour letters are the same components as x, y, z, w, and upper case is accepted. Returns -1
    // for other characters, which the callers turn into their own messages.
    static int ComponentIndex(char c)
    {
        switch (std::tolower(static_cast<unsigned char>(c)))
        {
            case 'x': case 'r': return 0;
            case 'y': case 'g': return 1;
            case 'z': case 'b': return 2;
            case 'w': case 'a': return 3;
            default: return -1;
        }
    }

    // Encodes a register that is read. The parts are taken in a fixed order: a leading '-' or '!',
    // the register, its index, "_abs", then the swizzle. "-c1_abs.x" combines negation and
    // absolute value into modifier 12 and becomes 0xAC000001.
    bool Source(const std::string& operandText, std::vector<uint32_t>& body)
    {
        std::string operand = operandText;
        bool negate = false, logicalNot = false, absolute = false;
        if (!operand.empty() && operand[0] == '-')
            negate = true, operand = Trim(operand.substr(1));
        else if (!operand.empty() && operand[0] == '!')
            logicalNot = true, operand = Trim(operand.substr(1));
        uint32_t type, number;
        bool indexed;
        size_t consumed;
        if (!Register(operand, type, number, indexed, consumed))
            return false;
        std::string rest = operand.substr(consumed);
        uint32_t addressToken = 0;
        if (indexed)
        {
            const size_t close = rest.find(']');
            if (close == std::string::npos)
                return Error("an unclosed relative index in '" + operandText + "'");
            if (!Relative(rest.substr(0, close + 1), number, addressToken))
                return false;
            rest = rest.substr(close + 1);
        }
        // The modifier stands before the swizzle, so it has to be removed before the rest is
        // checked for a dot.
        if (Lower(rest).compare(0, 4, "_abs") == 0)
            absolute = true, rest = rest.substr(4);
        // Two bits for each component, x lowest: 0xE4 is 11 10 01 00 in binary, which reads each
        // component from its own place.
        uint32_t swizzle = 0xE4;  // xyzw
        if (!rest.empty())
        {
            if (rest[0] != '.' || rest.size() < 2 || rest.size() > 5)
                return Error("a swizzle is written .xyzw: '" + operandText + "'");
            int components[4];
            const size_t count = rest.size() - 1;
            for (size_t i = 0; i < 4; ++i)
            {
                // Fewer than four components repeat the last one.
                const int c = ComponentIndex(rest[1 + std::min(i, count - 1)]);
                if (c < 0)
                    return Error("a swizzle takes x, y, z, w (or r, g, b, a): '" + operandText + "'");
                components[i] = c;
            }
            // With the repeat above, ".xy" reads as x, y, y, y and gives 0x54, and ".x" gives 0.
            swizzle = static_cast<uint32_t>(components[0] | (components[1] << 2) | (components[2] << 4) | (components[3] << 6));
        }
        uint32_t modifier = kModNone;
        // Logical not has its own modifier value with no combined form, so it is refused together
        // with "_abs".
        if (logicalNot)
        {
            if (absolute)
                return Error("'!' takes no other modifier: '" + operandText + "'");
            modifier = kModNot;
        }
        else if (absolute)
            modifier = negate ? kModAbsNegate : kModAbs;
        else if (negate)
            modifier = kModNegate;
        uint32_t token = RegisterBits(type, number) | (swizzle << 16) | (modifier << 24);
        if (indexed)
            token |= kRelativeBit;
        body.push_back(token);
        if (indexed)
            body.push_back(addressToken);
        return true;
    }

    // Builds the two tokens of a dcl: what the register is for, then the register itself. The
    // first comes from the mnemonic and the second from the single operand. "dcl_2d s0" gives
    // 0x90000000 and 0xA00F0800 after the instruction token.
    bool Declaration(const std::string& mnemonic, const std::vector<std::string>& operands)
    {
        if (operands.size() != 1)
            return Error("'" + mnemonic + "' takes one register");
        std::string what = mnemonic.size() > 3 ? mnemonic.substr(3) : std::string();
        uint32_t result = 0;
        // Modifiers after the usage: dcl_texcoord0_centroid, dcl_2d_pp.
        for (const char* suffix : {"_centroid", "_pp"})
        {
            const size_t length = std::strlen(suffix);
            if (what.size() > length && what.compare(what.size() - length, length, suffix) == 0)
            {
                result |= std::strcmp(suffix, "_pp") == 0 ? kResultPartialPrecision : kResultCentroid;
                what.resize(what.size() - length);
            }
        }
        uint32_t declToken = kParameterBit;
        // A plain "dcl" names no usage and keeps usage 0 with index 0.
        if (!what.empty())
        {
            if (what[0] != '_')
                return Error("unknown declaration '" + mnemonic + "'");
            what = what.substr(1);
            if (what == "2d" || what == "cube" || what == "volume")
            {
                const uint32_t textureType = what == "2d" ? 2 : what == "cube" ? 3 : 4;
                // The texture type takes bits 27..30 of the same token in which other declarations
                // store a usage in the low bits and an index from bit 16 on.
                declToken |= textureType << 27;
            }
            else
            {
                bool found = false;
                for (const Usage& u : kUsages)
                {
                    const size_t length = std::strlen(u.name);
                    if (what.compare(0, length, u.name) != 0)
                        continue;
                    const std::string index = what.substr(length);
                    // An empty index also passes and counts as 0, so "dcl_color" equals
                    // "dcl_color0". Two digits at most keep the conversion below within range.
                    bool digits = index.size() <= 2;
                    for (char c : index)
                        digits = digits && std::isdigit(static_cast<unsigned char>(c));
                    // Goes on to the next name instead of failing, because one usage can begin
                    // with another: "positiont" first matches "position" with the leftover "t",
                    // and only then its own entry.
                    if (!digits)
                        continue;
                    const uint32_t usageIndex = index.empty() ? 0u : static_cast<uint32_t>(std::atoi(index.c_str()));
                    if (usageIndex > 15)
                        return Error("usage index " + index + " is beyond 15");
                    // The usage is in the low bits and the index starts at bit 16: "texcoord3" is
                    // usage 5 with index 3 and gives 0x80030005.
                    declToken |= u.usage | (usageIndex << 16);
                    found = true;
                    break;
                }
                if (!found)
                    return Error("unknown declaration '" + mnemonic + "'");
            }
        }
        std::vector<uint32_t> body{declToken};
        if (!Destination(operands[0], result, body))
            return false;
        // Joins the two halves of the register type again, the reverse of RegisterBits. The
        // register is body[1] here, because the declaration token comes first.
        const uint32_t registerType = ((body[1] >> 28) & 7u) | ((body[1] >> 8) & 0x18u);
        const bool sampler = registerType == kRegSampler;
        // The texture type and the register must agree in both directions: "dcl s0" lacks a type
        // and "dcl_2d v0" has one too many. The mask drops bit 31, which is set in each
        // declaration token.
        if (sampler != (((declToken >> 27) & 0xF) > 0))
            return Error(sampler ? "a sampler is declared with _2d, _cube or _volume" : "only samplers take a texture type");
        Emit(kOpDcl, 0, body);
        return true;
    }

    // Writes a constant into the shader: the register token followed by the raw 32-bit values,
    // four for def and defi, one for defb. The value words carry no parameter bit, so a reader has
    // to rely on the length in the instruction token.
    bool Definition(const std::string& mnemonic, const std::vector<std::string>& operands)
    {
        const bool isBool = mnemonic == "defb";
        const size_t values = isBool ? 1 : 4;
        if (operands.size() != values + 1)
            return Error("'" + mnemonic + "' takes a register and " + std::to_string(values) + (values == 1 ? " value" : " values"));
        std::vector<uint32_t> body;
        if (!Destination(operands[0], 0, body))
            return false;
        const uint32_t registerType = ((body[0] >> 28) & 7u) | ((body[0] >> 8) & 0x18u);
        const uint32_t expected = mnemonic == "def" ? kRegConst : mnemonic == "defi" ? kRegConstInt : kRegConstBool;
        // A second token in the body means a relative index, which a definition cannot take since
        // its register has to be known here.
        if (registerType != expected || body.size() != 1)
            return Error("'" + mnemonic + "' defines a " + (expected == kRegConst ? "c" : expected == kRegConstInt ? "i" : "b") + " register");
        for (size_t i = 1; i < operands.size(); ++i)
        {
            const std::string value = Lower(operands[i]);
            uint32_t word;
            char* end = nullptr;
            // The conversion functions set errno on a range error but do not reset it on success,
            // so an old value would make a good number fail.
            errno = 0;
            if (isBool)
            {
                if (value != "true" && value != "false")
                    return Error("a boolean is true or false: '" + operands[i] + "'");
                word = value == "true" ? 1u : 0u;
            }
            else if (mnemonic == "defi")
            {
                const long number = std::strtol(value.c_str(), &end, 10);
                // The bounds are tested as well as errno because long may have 64 bits, where
                // 3000000000 converts without an error. The end pointer refuses empty input and
                // trailing text such as "4x".
                if (end == value.c_str() || *end != 0 || errno != 0 || number < -2147483647L - 1 || number > 2147483647L)
                    return Error("not an integer: '" + operands[i] + "'");
                word = static_cast<uint32_t>(static_cast<int32_t>(number));
            }
            else
            {
                const float number = std::strtof(value.c_str(), &end);
                // The text "inf" or "nan" converts without an error, so the value itself is tested
                // as well. Trailing letters are refused, so "1.0f" is not a number here.
                if (end == value.c_str() || *end != 0 || errno == ERANGE || !std::isfinite(number))
                    return Error("not a number: '" + operands[i] + "'");
                // Copies the bits of the float without converting its value: 1.0 is stored as
                // 0x3F800000.
                std::memcpy(&word, &number, 4);
            }
            body.push_back(word);
        }
        Emit(mnemonic == "def" ? kOpDef : mnemonic == "defi" ? kOpDefI : kOpDefB, 0, body);
        return true;
    }

    std::vector<uint32_t> m_Tokens;
    uint32_t m_VersionToken = 0;
    bool m_Pixel = false;
    // Read only by the operand count of sincos; Version sets it before the first statement.
    uint32_t m_Major = 2;
    int m_Line = 0;
    std::string m_Error;
};
}  // namespace

// Looks at the first line with content and nothing else, so it tells the format but not whether
// the text will assemble. Despite the name it accepts the model 2 profiles too. The names repeat
// the table in Version, and a profile added to one has to be added to the other. Text that is
// empty or has only comments gives false.
bool IsShaderModel3Text(const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.resize(comment);
        line = Lower(Trim(line));
        if (!line.empty())
            return line == "vs_2_0" || line == "vs_2_x" || line == "vs_3_0" || line == "ps_2_0" || line == "ps_2_x" || line == "ps_3_0";
        start = end + 1;
    }
    return false;
}

bool AssembleShaderModel3(const std::string& text, std::vector<uint32_t>& tokens, std::string& error)
{
    Assembler assembler;
    return assembler.Run(text, tokens, error);
}
