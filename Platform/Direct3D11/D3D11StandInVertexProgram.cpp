/*
 * Decodes the program chunk of a DXBC container into a list of instructions and interprets that
 * list on the processor, one vertex or pixel per call. Load does the parsing and turns away what
 * the interpreter has no case for, so Run can walk the list without looking at tokens again.
 * Registers hold raw 32-bit words, and each instruction decides whether to treat them as floats or
 * integers. Buffers, textures and constants are reached through the caller's callbacks. Run is
 * const and keeps its temps in a local vector, so a loaded program can be run repeatedly without
 * carrying state over.
 */
#include "Platform/Direct3D11/D3D11StandInVertexProgram.h"

#include "Platform/Direct3D11/DXBCContainer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// The values are the opcode numbers found in the low 11 bits of an instruction's first token, so
// they are fixed by the format and cannot be renumbered.
enum Opcode : uint16_t
{
    kOpAdd = 0,
    kOpDp3 = 16,
    kOpDp4 = 17,
    kOpIAdd = 30,
    kOpIEq = 32,
    kOpIMul = 38,
    kOpLd = 45,
    kOpMad = 50,
    kOpMov = 54,
    kOpMovc = 55,
    kOpMul = 56,
    kOpRet = 62,
    kOpSample = 69,
    kOpCustomData = 53,
    kOpDclTemps = 104,
};

// Declarations (Shader Model 4 and 5) are read past; they carry nothing the runner needs but the
// temp count.
bool IsDeclaration(uint16_t opcode)
{
    // 53 is kOpCustomData, which is skipped with its whole payload. 104, the temp count, falls in
    // the first range, so Load must pick it up before it skips.
    return (opcode >= 88 && opcode <= 106) || opcode == 53 || (opcode >= 143 && opcode <= 163);
}

// Counts destinations as well as sources: mov has 2, while imul has 4 because it writes a high and
// a low result. -1 makes Load refuse the program. No count may exceed 4, the size of Instruction's
// operand array.
int OperandCount(uint16_t opcode)
{
    switch (opcode)
    {
        case kOpMov: return 2;
        case kOpAdd: case kOpMul: case kOpDp3: case kOpDp4: case kOpIAdd: case kOpLd: case kOpIEq: return 3;
        case kOpMad: case kOpIMul: case kOpSample: case kOpMovc: return 4;
        case kOpRet: return 0;
        default: return -1;
    }
}

// Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0f. The memcpy avoids
// the undefined behaviour of reading a uint32_t through a float pointer.
float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t AsBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
}  // namespace

// The code is built in a local list and moved to m_Code at the end, so after a failure Loaded() is
// false, even if a program was loaded before. The type and temp count may already have changed by
// then. Setting withConstants admits constant-buffer operands, ieq and movc, which are otherwise
// refused.
bool DXBCVertexProgram::Load(const void* container, size_t size, std::string& why, bool withConstants)
{
    m_Code.clear();
    m_Temps = 0;
    DXBCChunk chunk;
    if (DXBCFindChunk(container, size, DXBCFourCC('S', 'H', 'D', 'R'), chunk) == nullptr &&
        DXBCFindChunk(container, size, DXBCFourCC('S', 'H', 'E', 'X'), chunk) == nullptr)
    {
        why = "no program chunk";
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(chunk.data);
    const size_t words = chunk.size / 4;
    auto word = [&](size_t i) { return dxbcdetail::ReadU32(bytes + 4 * i); };
    // The first word holds the program type in its upper half. A chunk shorter than two words gets
    // 99, which fails the test below and so also protects the read of word(1).
    const uint32_t type = words >= 2 ? (word(0) >> 16) & 0xFFFF : 99;
    if (type > 1)
    {
        why = "not a vertex or pixel program";
        return false;
    }
    m_Type = type;
    // The second word is the program's length in words, counting these two. It is clamped to the
    // chunk because word() does no bounds check of its own.
    const size_t end = std::min<size_t>(words, word(1));
    std::vector<Instruction> code;
    size_t at = 2;
    while (at < end)
    {
        const uint32_t token = word(at);
        const uint16_t opcode = static_cast<uint16_t>(token & 0x7FF);
        size_t length = (token >> 24) & 0x7F;
        // An ordinary length sits in 7 bits and so ends at 127 words; custom data can be longer
        // and keeps its length in the word after the token.
        if (opcode == kOpCustomData)
            length = at + 1 < end ? word(at + 1) : 0;
        // A length of 0 must be refused, since the loop would otherwise never advance.
        if (length == 0 || at + length > end)
        {
            why = "an instruction runs past the program";
            return false;
        }
        // The cap bounds what Run allocates on each call: 4096 temps of 16 bytes are 64 KiB. An
        // index at or above the count reads as zero, and writes to it are dropped.
        if (opcode == kOpDclTemps && length >= 2)
            m_Temps = std::min<uint32_t>(word(at + 1), 4096);
        if (IsDeclaration(opcode))
        {
            at += length;
            continue;
        }
        const bool constantsOnly = opcode == kOpIEq || opcode == kOpMovc;
        const int count = constantsOnly && !withConstants ? -1 : OperandCount(opcode);
        // Bit 31 announces a further opcode token before the operands. It is refused because
        // operand decoding starts directly after the first token.
        if (count < 0 || (token >> 31) != 0)
        {
            why = "instruction " + std::to_string(opcode) + " is not run here";
            return false;
        }
        Instruction instruction;
        instruction.opcode = opcode;
        instruction.saturate = ((token >> 13) & 1) != 0;
        instruction.operandCount = static_cast<uint8_t>(count);
        size_t p = at + 1;
        for (int o = 0; o < count; ++o)
        {
            if (p >= at + length)
            {
                why = "instruction " + std::to_string(opcode) + " has too few operands";
                return false;
            }
            const uint32_t t = word(p++);
            Operand& operand = instruction.operands[o];
            const uint32_t componentCount = t & 3;
            operand.selection = static_cast<uint8_t>((t >> 2) & 3);
            operand.components = static_cast<uint8_t>((t >> 4) & 0xFF);
            if (componentCount == 0)
                operand.components = 0;
            else if (componentCount == 1)
            {
                // A one-component operand has no swizzle bits of its own, so it is made to select
                // component 0, which spreads its value over all four.
                operand.selection = 2;
                operand.components = 0;
            }
            operand.type = static_cast<uint8_t>((t >> 12) & 0xFF);
            const uint32_t dimension = (t >> 20) & 3;
            if (t >> 31)
            {
                if (p >= at + length)
                    break;
                const uint32_t extended = word(p++);
                // Extended tokens of type 1 carry the negate and absolute bits; other types are
                // stepped over without effect.
                if ((extended & 0x3F) == 1)
                    operand.modifier = static_cast<uint8_t>((extended >> 6) & 0xFF);
            }
            if (operand.type == 4)
            {
                // Four-component immediates store four words. Others store one, which is copied to
                // all four so that reads need no special case.
                const uint32_t values = componentCount == 2 ? 4 : 1;
                for (uint32_t v = 0; v < values && p < at + length; ++v)
                    operand.immediate[v] = word(p++);
                if (values == 1)
                    for (uint32_t v = 1; v < 4; ++v)
                        operand.immediate[v] = operand.immediate[0];
                operand.selection = 1;
                operand.components = 0xE4;  // xyzw
                continue;
            }
            // A constant-buffer register: two immediate indices, the buffer's slot and the register.
            if (operand.type == 8 && withConstants && dimension == 2 && ((t >> 22) & 0x3F) == 0 && p + 1 < at + length)
            {
                operand.index = word(p++);
                operand.reg = word(p++);
                continue;
            }
            const bool known = operand.type == 0 || operand.type == 1 || operand.type == 2 || operand.type == 6 || operand.type == 7 ||
                               operand.type == 13;
            // An operand may have no index or one immediate index; indexing through a register is
            // refused, so Run never has to compute an address.
            if (!known || dimension > 1 || ((t >> 22) & 7) != 0 || (dimension == 1 && p >= at + length))
            {
                why = "instruction " + std::to_string(opcode) + " has an operand of type " + std::to_string(operand.type) +
                      " or an index that is not an immediate";
                return false;
            }
            if (dimension == 1)
                operand.index = word(p++);
        }
        code.push_back(instruction);
        // Steps by the declared length, not by p, so words left over after the operands do not
        // shift the next instruction.
        at += length;
    }
    // Only the last instruction is checked. An earlier ret is allowed and simply ends the run
    // there.
    if (code.empty() || code.back().opcode != kOpRet)
    {
        why = "the program does not end with ret";
        return false;
    }
    m_Code = std::move(code);
    return true;
}

// Returns false as soon as a typed buffer, texture or constant read cannot be served. Outputs
// written before that keep their values, so they are not meaningful after a false.
bool DXBCVertexProgram::Run(const Register* inputs, size_t inputCount, const BufferFetch& fetch, Register* outputs, size_t outputCount,
                            const TextureSample* sample, const ConstantFetch* constants) const
{
    // The read helper returns nothing, so a failed constant fetch is noted here and ends the run
    // once the current instruction has finished.
    bool missingConstant = false;
    // Zeroed on each call, so a temp that is read before it is written gives 0 and nothing leaks
    // from one vertex to the next.
    std::vector<uint32_t> temps(static_cast<size_t>(m_Temps) * 4, 0);
    // Gives null for an index out of range and for types without storage, such as the null
    // operand. Reads then yield zeros and writes are dropped, which lets imul discard its high
    // half.
    auto registerOf = [&](const Operand& operand) -> uint32_t* {
        switch (operand.type)
        {
            case 0: return operand.index < m_Temps ? &temps[operand.index * 4] : nullptr;
            case 1: return operand.index < inputCount ? const_cast<uint32_t*>(inputs[operand.index].data()) : nullptr;
            case 2: return operand.index < outputCount ? outputs[operand.index].data() : nullptr;
            default: return nullptr;
        }
    };
    // A source's four values after its swizzle and its modifiers (float or integer negation).
    auto read = [&](const Operand& operand, bool integer, uint32_t out[4]) {
        const uint32_t* values = operand.type == 4 ? operand.immediate : registerOf(operand);
        uint32_t fetched[4] = {};
        if (operand.type == 8)
        {
            values = constants != nullptr && *constants && (*constants)(operand.index, operand.reg, fetched) ? fetched : nullptr;
            missingConstant |= values == nullptr;
        }
        uint32_t raw[4] = {};
        for (int c = 0; c < 4; ++c)
        {
            int from = c;
            // Two bits per result component name the source component. 0x1B, for example, gives 3,
            // 2, 1, 0 and reverses the register, while 0xE4 leaves it in order.
            if (operand.selection == 1)
                from = (operand.components >> (2 * c)) & 3;
            else if (operand.selection == 2)
                from = operand.components & 3;
            raw[c] = values ? values[from] : 0;
        }
        for (int c = 0; c < 4; ++c)
        {
            uint32_t v = raw[c];
            // Absolute comes before negate, so with both bits set the result is -|v|. The integer
            // path widens to 64 bits because the absolute value of 0x80000000 does not fit in 32;
            // it wraps back to the same bits. The float path only touches the sign bit.
            if (operand.modifier & 2)
                v = integer ? static_cast<uint32_t>(std::llabs(static_cast<int64_t>(static_cast<int32_t>(v)))) : (v & 0x7FFFFFFFu);
            if (operand.modifier & 1)
                v = integer ? static_cast<uint32_t>(-static_cast<int64_t>(static_cast<int32_t>(v))) : (v ^ 0x80000000u);
            out[c] = v;
        }
    };
    auto write = [&](const Operand& operand, const uint32_t values[4], bool saturate) {
        uint32_t* target = registerOf(operand);
        if (target == nullptr)
            return;
        // Only selection 0 carries a write mask: 0x5 writes x and z and leaves y and w as they
        // were.
        const uint32_t mask = operand.selection == 0 ? (operand.components & 0xF) : 0xF;
        // The argument order matters for NaN: std::max(0.0f, NaN) returns its first argument, so
        // saturating gives 0. Otherwise 1.5 becomes 1 and -2 becomes 0.
        for (int c = 0; c < 4; ++c)
            if (mask & (1u << c))
                target[c] = saturate ? AsBits(std::min(1.0f, std::max(0.0f, AsFloat(values[c])))) : values[c];
    };
    for (const Instruction& in : m_Code)
    {
        // Results are gathered here and written after all components are computed, so a
        // destination may also be a source, as in a swizzled mul of a register with itself.
        uint32_t a[4] = {}, b[4] = {}, c[4] = {}, result[4] = {};
        switch (in.opcode)
        {
            case kOpRet: return true;
            case kOpMov:
                // Without modifiers the bits pass through unchanged, so a mov also carries
                // integers intact.
                read(in.operands[1], false, a);
                write(in.operands[0], a, in.saturate);
                break;
            case kOpAdd:
            case kOpMul:
            case kOpMad:
                read(in.operands[1], false, a);
                read(in.operands[2], false, b);
                // Only mad has a fourth operand. For add and mul that slot keeps its defaults,
                // which would name temp 0.
                if (in.opcode == kOpMad)
                    read(in.operands[3], false, c);
                for (int i = 0; i < 4; ++i)
                {
                    const float x = AsFloat(a[i]), y = AsFloat(b[i]);
                    result[i] = AsBits(in.opcode == kOpAdd ? x + y : in.opcode == kOpMul ? x * y : x * y + AsFloat(c[i]));
                }
                write(in.operands[0], result, in.saturate);
                break;
            case kOpDp3:
            case kOpDp4:
            {
                read(in.operands[1], false, a);
                read(in.operands[2], false, b);
                float sum = 0;
                // dp3 leaves out w. The sum goes to all four components and the destination mask
                // picks: (1,2,3) and (4,5,6) give 32 in each written one.
                for (int i = 0; i < (in.opcode == kOpDp3 ? 3 : 4); ++i)
                    sum += AsFloat(a[i]) * AsFloat(b[i]);
                for (int i = 0; i < 4; ++i)
                    result[i] = AsBits(sum);
                write(in.operands[0], result, in.saturate);
                break;
            }
            case kOpIEq:
                read(in.operands[1], true, a);
                read(in.operands[2], true, b);
                // True is all ones, which movc takes as set. Saturate is not applied, since those
                // bits are a NaN when seen as a float and would turn into 0.
                for (int i = 0; i < 4; ++i)
                    result[i] = a[i] == b[i] ? 0xFFFFFFFFu : 0u;
                write(in.operands[0], result, false);
                break;
            case kOpMovc:
            {
                // movc dest, condition, if set, if clear: per component, the bits as they are.
                uint32_t condition[4];
                read(in.operands[1], true, condition);
                read(in.operands[2], false, a);
                read(in.operands[3], false, b);
                // The test is on the bits, so a condition of -0.0 (0x80000000) counts as set.
                for (int i = 0; i < 4; ++i)
                    result[i] = condition[i] != 0 ? a[i] : b[i];
                write(in.operands[0], result, in.saturate);
                break;
            }
            case kOpIAdd:
                read(in.operands[1], true, a);
                read(in.operands[2], true, b);
                // Unsigned addition wraps without undefined behaviour and gives the signed result:
                // 0xFFFFFFFF + 2 is 1, that is -1 + 2.
                for (int i = 0; i < 4; ++i)
                    result[i] = a[i] + b[i];
                write(in.operands[0], result, false);
                break;
            case kOpIMul:
            {
                // Two destinations: the high and the low 32 bits of the signed product.
                read(in.operands[2], true, a);
                read(in.operands[3], true, b);
                uint32_t high[4];
                for (int i = 0; i < 4; ++i)
                {
                    // Widened before multiplying, so the product cannot overflow. -2 times 3 gives
                    // 0xFFFFFFFA as the low word and 0xFFFFFFFF as the high one.
                    const int64_t product = static_cast<int64_t>(static_cast<int32_t>(a[i])) * static_cast<int32_t>(b[i]);
                    result[i] = static_cast<uint32_t>(static_cast<uint64_t>(product));
                    high[i] = static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
                }
                write(in.operands[0], high, false);
                write(in.operands[1], result, false);
                break;
            }
            case kOpLd:
            {
                // ld dest, address, resource: the element at the address's x of a typed buffer.
                read(in.operands[1], true, a);
                uint32_t element[4] = {};
                // The operand type is tested here because Load accepts any known type in any
                // position. The address is passed on as signed, so rejecting a negative element is
                // up to the callback.
                if (in.operands[2].type != 7 || !fetch || !fetch(in.operands[2].index, static_cast<int32_t>(a[0]), element))
                    return false;
                // The fetched element is dressed up as an immediate operand, so read applies the
                // resource's swizzle; a resource without one gets xyzw order.
                Operand swizzled = in.operands[2];
                swizzled.type = 4;
                std::memcpy(swizzled.immediate, element, sizeof(element));
                swizzled.components = in.operands[2].selection == 1 ? in.operands[2].components : 0xE4;
                swizzled.selection = 1;
                read(swizzled, true, result);
                write(in.operands[0], result, false);
                break;
            }
            case kOpSample:
            {
                // sample dest, address, resource, sampler: the texel at the address's x and y,
                // swizzled by the resource operand.
                read(in.operands[1], false, a);
                float texel[4] = {};
                // Both the pointer and the function behind it are checked, since calling an empty
                // std::function throws.
                if (in.operands[2].type != 7 || in.operands[3].type != 6 || sample == nullptr || !*sample ||
                    !(*sample)(in.operands[2].index, in.operands[3].index, AsFloat(a[0]), AsFloat(a[1]), texel))
                    return false;
                Operand swizzled = in.operands[2];
                swizzled.type = 4;
                for (int i = 0; i < 4; ++i)
                    swizzled.immediate[i] = AsBits(texel[i]);
                swizzled.components = in.operands[2].selection == 1 ? in.operands[2].components : 0xE4;
                swizzled.selection = 1;
                swizzled.modifier = 0;
                read(swizzled, false, result);
                write(in.operands[0], result, in.saturate);
                break;
            }
            // Every opcode OperandCount accepts has a case above, so one added there needs a case
            // here too, or the program loads but its run fails.
            default: return false;
        }
        if (missingConstant)
            return false;
    }
    // Reached only with an empty instruction list, since Load insists on a final ret. A Run
    // without a successful Load therefore returns true and leaves the outputs untouched, so Load's
    // result or Loaded() has to be checked first.
    return true;
}
