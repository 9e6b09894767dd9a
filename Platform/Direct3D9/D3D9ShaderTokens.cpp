/*
 * Walks a Direct3D 9 shader's tokens once, from the version token to the end token, and stops with
 * an error text at the first token that doesn't fit. The version token picks a row of the limits
 * table, and the register checks that follow are made against that row. Float constants are
 * gathered with repeats during the walk, then sorted and thinned out at the end. After a failure
 * the result holds only what was gathered so far, so it counts only when the check returns true.
 */
#include "Platform/Direct3D9/D3D9ShaderTokens.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The values index both the columns of kModelLimits and the names in TypeName, so all three must
// keep one order. Types 11, 12, 13 and 16 have no constant here but still take a column.
enum : uint32_t
{
    kTemp = 0, kInput = 1, kConst = 2, kAddressOrTexture = 3, kRasterOut = 4, kAttributeOut = 5, kOutput = 6, kConstInt = 7,
    kColorOut = 8, kDepthOut = 9, kSampler = 10, kConstBool = 14, kLoop = 15, kMisc = 17, kLabel = 18, kPredicate = 19,
    kTypeCount = 20
};

enum : uint32_t
{
    kOpDcl = 31, kOpDefB = 47, kOpDefI = 48, kOpDef = 81, kOpComment = 0xFFFE, kOpEnd = 0xFFFF
};

// Register counts of a model by register type (0: the model has no such register).
struct ModelLimits
{
    // A register number must be below its count: 12 allows r0 to r11.
    uint32_t count[kTypeCount];
};

// By stage (vertex, pixel) and model (2.0, 2.x as version 2.1, 3.0), in the order of the register
// types; a vertex model's constants (here 0) are what the device has.
const ModelLimits kModelLimits[2][3] = {
    //  r   v   c   a  oPos oD o/oT i  oC oDepth s  c2 c3 c4  b  aL half misc  l    p
    {{{12, 16, 0, 1, 3, 2, 8, 16, 0, 0, 0, 0, 0, 0, 16, 1, 0, 0, 2048, 0}},
     {{32, 16, 0, 1, 3, 2, 8, 16, 0, 0, 0, 0, 0, 0, 16, 1, 0, 0, 2048, 1}},
     {{32, 16, 0, 1, 0, 0, 12, 16, 0, 0, 4, 0, 0, 0, 16, 1, 0, 0, 2048, 1}}},
    //  r   v   c   t  oPos oD  -  i  oC oDepth s  c2 c3 c4  b  aL half misc  l    p
    {{{12, 2, 32, 8, 0, 0, 0, 0, 4, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
     {{32, 2, 32, 8, 0, 0, 0, 16, 4, 1, 16, 0, 0, 0, 16, 0, 0, 0, 2048, 1}},
     {{32, 10, 224, 0, 0, 0, 0, 16, 4, 1, 16, 0, 0, 0, 16, 1, 0, 2, 2048, 1}}},
};

// Returns a copy of the row, so setting the vertex constants leaves the shared table alone.
// Versions other than 3.x and 2.1 fall to the 2.0 row, so the caller must refuse unknown models
// first.
ModelLimits LimitsOf(bool pixel, uint32_t major, uint32_t minor, uint32_t vertexConstants)
{
    const int model = major >= 3 ? 2 : (major == 2 && minor == 1 ? 1 : 0);
    ModelLimits l = kModelLimits[pixel ? 1 : 0][model];
    if (!pixel)
        l.count[kConst] = vertexConstants;
    return l;
}

const char* TypeName(uint32_t type, bool pixel)
{
    static const char* const kNames[kTypeCount] = {"r", "v", "c", "a/t", "oPos", "oD", "o/oT", "i", "oC", "oDepth",
                                                   "s", "c2", "c3", "c4", "b", "aL", "half", "misc", "l", "p"};
    // Type 3 means a different register in each stage, so the shared table can't name it.
    if (type == kAddressOrTexture)
        return pixel ? "t" : "a";
    return type < kTypeCount ? kNames[type] : "?";
}

uint32_t RegisterType(uint32_t token)
{
    // The type's low three bits are at bits 28 to 30 and its high two at bits 11 and 12. A
    // sampler, type 10, has 2 in the first field and 1 in the second: 2 | 8 = 10.
    return ((token >> 28) & 7u) | ((token >> 8) & 0x18u);
}
}  // namespace

bool CheckD3D9ShaderTokens(const uint32_t* tokens, size_t maxTokens, bool pixel, uint32_t maxVersion, uint32_t maxVertexConstants,
                           D3D9ShaderCheck& result, std::string& error)
{
    char text[160];
    auto fail = [&](const char* message) {
        error = message;
        return false;
    };
    result = D3D9ShaderCheck();
    if (tokens == nullptr || maxTokens == 0)
        return fail("no tokens");
    const uint32_t version = tokens[0];
    const uint32_t stage = version & 0xFFFF0000u;
    if (stage != (pixel ? 0xFFFF0000u : 0xFFFE0000u))
    {
        std::snprintf(text, sizeof(text), "version token 0x%08x is not a %s shader's", version, pixel ? "pixel" : "vertex");
        return fail(text);
    }
    const uint32_t major = (version >> 8) & 0xFF, minor = version & 0xFF;
    const bool known = (major == 2 && (minor == 0 || minor == 1)) || (major == 3 && minor == 0);
    // With the major number in the higher byte, a plain comparison orders versions: 0x0300 is
    // above 0x0201. Only the low halves are compared, so the stage bits of maxVersion don't
    // matter.
    if (!known || (version & 0xFFFF) > (maxVersion & 0xFFFF))
    {
        std::snprintf(text, sizeof(text), "shader model %u.%u is not supported (the device goes to %u.%u)", major, minor,
                      (maxVersion >> 8) & 0xFF, maxVersion & 0xFF);
        return fail(text);
    }
    result.version = version;
    const ModelLimits limits = LimitsOf(pixel, major, minor, maxVertexConstants);
    // Fills in the error itself, so callers just return false. A type past the table gets limit 0
    // and is refused like one the model lacks. Only float constants that are read are recorded,
    // not those written or defined.
    auto checkRegister = [&](uint32_t token, size_t at, bool read) {
        const uint32_t type = RegisterType(token), number = token & 0x7FF;
        const uint32_t limit = type < kTypeCount ? limits.count[type] : 0;
        if (number >= limit)
        {
            if (limit == 0)
                std::snprintf(text, sizeof(text), "token %zu: register type %u is not in shader model %u.%u", at, type, major, minor);
            else
                std::snprintf(text, sizeof(text), "token %zu: register %s%u is beyond the model's %u", at, TypeName(type, pixel), number, limit);
            error = text;
            return false;
        }
        if (read && type == kConst)
            result.constantsRead.push_back(number);
        return true;
    };
    size_t at = 1;
    while (true)
    {
        // Tested before each instruction is read, so a stream without an end token stops at the
        // bound.
        if (at >= maxTokens)
            return fail("no end token");
        const uint32_t token = tokens[at];
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == kOpEnd)
        {
            if (token != 0x0000FFFFu)
                return fail("a damaged end token");
            result.tokenCount = at + 1;
            break;
        }
        if (opcode == kOpComment)
        {
            // A comment's length has 15 bits, not an instruction's four, so comments are handled
            // before the general length is taken. Since at is below maxTokens, the subtraction
            // can't wrap: with at 10 and maxTokens 16, the longest comment is 5 tokens.
            const size_t length = (token >> 16) & 0x7FFF;
            if (length >= maxTokens - at)
                return fail("a comment runs past the tokens");
            at += 1 + length;
            continue;
        }
        // An instruction whose length field is too short leaves a parameter behind, and it is
        // caught here.
        if (token & 0x80000000u)
        {
            std::snprintf(text, sizeof(text), "token %zu: a parameter token where an instruction belongs", at);
            return fail(text);
        }
        const size_t length = (token >> 24) & 0xF;
        if (length >= maxTokens - at)
            return fail("an instruction runs past the tokens");
        // Value tokens of the definitions are raw; every other token is a parameter (bit 31).
        size_t firstRaw = length + 1, parameterStart = 1;
        if (opcode == kOpDef || opcode == kOpDefI)
        {
            if (length != 5)
                return fail("a definition takes a register and four values");
            // Only the register is a parameter. Bit 31 says nothing about a raw float: it is set
            // in -1.0 (0xBF800000) and clear in 1.0 (0x3F800000).
            firstRaw = 2;
        }
        else if (opcode == kOpDefB)
        {
            if (length != 2)
                return fail("a boolean definition takes a register and one value");
            firstRaw = 2;
        }
        else if (opcode == kOpDcl)
        {
            if (length != 2 || !(tokens[at + 1] & 0x80000000u))
                return fail("a declaration takes a usage token and a register");
            // The usage token has bit 31 but names no register, so the register checks start after
            // it.
            parameterStart = 2;
        }
        for (size_t i = 1; i <= length; ++i)
            if (i < firstRaw && !(tokens[at + i] & 0x80000000u))
            {
                std::snprintf(text, sizeof(text), "token %zu: a parameter token without bit 31", at + i);
                return fail(text);
            }
        // Tells whether the first parameter is written. For the opcodes listed by number it counts
        // as a read, so a float constant there is recorded.
        const bool hasDestination = opcode == kOpDcl || opcode == kOpDef || opcode == kOpDefI || opcode == kOpDefB ||
                                    (length > 0 && opcode != 25 && opcode != 26 && opcode != 27 && opcode != 30 && opcode != 38 &&
                                     opcode != 40 && opcode != 41 && opcode != 45 && opcode != 96);
        const size_t end = std::min(firstRaw, length + 1);
        for (size_t i = parameterStart; i < end; ++i)
        {
            const uint32_t parameter = tokens[at + i];
            const bool destination = hasDestination && i == parameterStart;
            if (!checkRegister(parameter, at + i, !destination))
                return false;
            // The matrix instructions read the rows after their matrix register too.
            static const uint32_t kMatrixRows[5] = {4, 3, 4, 3, 2};
            // The matrix is the second source. With opcode 20 and a matrix at c4, the call above
            // checks c4 and this loop c5 to c7. Adding the row to the token changes the register
            // number, so a matrix that starts inside the limit but ends past it is refused.
            if (opcode >= 20 && opcode <= 24 && i == parameterStart + 2)
                for (uint32_t row = 1; row < kMatrixRows[opcode - 20]; ++row)
                    if (!checkRegister(parameter + row, at + i, true))
                        return false;
            if (parameter & (1u << 13))
            {
                // A relative address token follows: a0 or aL.
                if (i + 1 >= end)
                    return fail("a relative operand without its address token");
                const uint32_t address = tokens[at + i + 1];
                const uint32_t type = RegisterType(address);
                // Type 3 is an address register only in a vertex shader, so a pixel shader can
                // index only through the loop register.
                if ((type != kAddressOrTexture || pixel) && type != kLoop)
                {
                    std::snprintf(text, sizeof(text), "token %zu: relative addressing through register type %u", at + i + 1, type);
                    return fail(text);
                }
                if (RegisterType(parameter) == kConst)
                {
                    // Any register from the base on can be read.
                    for (uint32_t r = parameter & 0x7FF; r < limits.count[kConst]; ++r)
                        result.constantsRead.push_back(r);
                }
                // Steps over the address token, which would otherwise be taken for the next
                // operand.
                ++i;
            }
        }
        at += 1 + length;
    }
    // unique removes only neighbouring repeats, so the sort must come first.
    std::sort(result.constantsRead.begin(), result.constantsRead.end());
    result.constantsRead.erase(std::unique(result.constantsRead.begin(), result.constantsRead.end()), result.constantsRead.end());
    return true;
}
