/*
 * Turns stored shader data into program objects and copies streamed parameter values into
 * constant-buffer blocks. Creation checks the type, then the header, and takes over the binding
 * counts and bytecode only when the format version matches. The section writer works separately:
 * it walks a stream of records, looks up each one's parameter for shape and byte offset, and
 * checks both the stream and the block before it copies.
 */
#include "GfxDevice/d3d12/D3D12GpuProgram.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/d3d12/D3D12Context.h"

#include <cstring>

namespace
{
constexpr size_t kBlobHeaderSize = 6;

// The default covers the vertex types 13, 15 and 16. The caller has already rejected types outside
// 13 to 22.
int StageOfType(ShaderGpuProgramType type)
{
    switch (type)
    {
        case 14:
        case 17:
        case 18: return 2;
        case 19:
        case 20: return 3;
        case 21: return 4;
        case 22: return 5;
        default: return 1;
    }
}

}  // namespace

// Only logs, so the program is kept even when it is over a limit. The checks are chained with CBVs
// first, so 15 CBVs and 17 samplers on tier 1 give just the CBV error. Tier 2 checks CBVs alone,
// and other tiers check nothing.
void CheckD3D12BindingTier(int tier, const uint8_t* counts)
{
    const int srvs = counts[D3D12GpuProgram::kSRVs], cbvs = counts[D3D12GpuProgram::kCBVs], samplers = counts[D3D12GpuProgram::kSamplers];
    if (tier == 1)
    {
        if (cbvs >= 15)
            ErrorString(Format("Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: %d.", cbvs));
        else if (srvs >= 129)
            ErrorString(Format("Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: %d.", srvs));
        else if (samplers >= 17)
            ErrorString(Format("Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: %d.", samplers));
    }
    else if (tier == 2 && cbvs >= 15)
        ErrorString(Format("Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: %d.", cbvs));
}

namespace
{
bool ReportOutside(uint32_t bytes, uint32_t offset, uint32_t size)
{
    ErrorString(Format("d3d12: constant buffer write of %u bytes at %u is outside its %u bytes", bytes, offset, size));
    return false;
}
}  // namespace

GpuProgram* CreateD3D12GpuProgram(ShaderGpuProgramType type, const uint8_t* blob, size_t size)
{
    if (type < 13 || type > 22)
    {
        ErrorString(Format("Unexpected shader GPU program type: %d.", type));
        return nullptr;
    }
    D3D12GpuProgram* program = QORVA_NEW(D3D12GpuProgram, kMemGfxDevice)();
    program->stageKind = StageOfType(type);
    if (type == 15 || type == 17 || type == 19)
        program->m_Value = 4;
    else if (type == 16 || type == 18 || type >= 20)
        program->m_Value = 7;
    else
        WarningString(Format("Unsupported shader type %d found", type));
    // Empty data is accepted without an error and gives a program that has no bytecode.
    if (blob == nullptr || size < kBlobHeaderSize)
    {
        // Not even the header: nothing of it is read.
        if (size > 0)
            ErrorString(Format("d3d12: GPU program data of %u bytes is shorter than its header", static_cast<unsigned>(size)));
        return program;
    }
    // With another version the counts stay zero and the bytecode empty, but the caller still gets
    // a program with its stage and level.
    if (blob[0] != 1)
        return program;
    std::memcpy(program->m_Counts, blob + 1, 5);
    // Everything after the 6 header bytes is bytecode; data of exactly 6 bytes leaves it empty.
    program->m_Bytecode.assign(blob + kBlobHeaderSize, blob + size);
    CheckD3D12BindingTier(GetD3D12ResourceBindingTier(), program->m_Counts);
    return program;
}

size_t WriteD3D12ConstantBufferSection(D3D12ConstantBlock& block, const GpuProgramConstantBuffer& buffer, const uint8_t* section,
                                       size_t sectionSize)
{
    size_t at = 0;
    // Reads one word and moves on, or returns false and leaves the position alone when fewer than
    // 4 bytes remain. The copy through memcpy avoids any need for alignment in the stream.
    auto read32 = [&](uint32_t& out) {
        if (at + 4 > sectionSize)
            return false;
        std::memcpy(&out, section + at, 4);
        at += 4;
        return true;
    };
    for (;;)
    {
        uint32_t header;
        if (!read32(header))
            return at;
        // A header of 0x00030002 means parameter 2 with 3 elements; low bits of 0xFFFF become -1,
        // the terminator.
        const int16_t index = static_cast<int16_t>(header & 0xFFFF);
        const uint32_t count = header >> 16;
        if (index == -1)
            return at;
        if (index < 0 || static_cast<size_t>(index) >= buffer.values.size())
        {
            ErrorString(Format("d3d12: constant buffer parameter %d is not in its buffer", index));
            // The record's length depends on its parameter, so with an unknown index the next
            // header cannot be found and reading stops.
            return at;
        }
        const GpuProgramValueParameter& parameter = buffer.values[static_cast<size_t>(index)];
        const bool matrix = (parameter.flags & 1) != 0;
        const bool integer = parameter.type == 1;
        const uint32_t dimension = parameter.columns;
        // Elements in the stream: 16 floats a matrix, one float a scalar, a 16-byte register a vector.
        const uint32_t floats = matrix ? count * 16 : dimension <= 1 ? count : count * 4;
        if (count == 0 || at + uint64_t(floats) * 4 > sectionSize)
        {
            ErrorString(Format("d3d12: constant buffer data of parameter %d is cut short", index));
            return at;
        }
        const uint8_t* data = section + at;
        // The position moves past the data before the block is checked, so a record that does not
        // fit can be skipped and the next one still read.
        at += size_t(floats) * 4;
        const uint64_t offset = static_cast<uint32_t>(parameter.index);
        // The range ends with the last element's own components, not with its full register. Three
        // scalars span 2 * 16 + 4 = 36 bytes, and two vectors of 3 columns span 2 * 16 + 12 - 16 =
        // 28.
        uint64_t bytes;
        if (matrix)
            bytes = uint64_t(count) * 64;
        else if (dimension <= 1)
            bytes = count == 1 ? 4 : uint64_t(count - 1) * 16 + 4;
        else
            bytes = uint64_t(count) * 16 + dimension * 4 - 16;
        // The parameter's index is its byte offset in the block. The sum is made in 64 bits so
        // that it cannot wrap around and pass the check.
        if (parameter.index < 0 || offset + bytes > block.size || block.data == nullptr)
        {
            ReportOutside(static_cast<uint32_t>(bytes), static_cast<uint32_t>(parameter.index), block.size);
            continue;
        }
        uint8_t* out = block.data + offset;
        if (matrix)
        {
            // Matrices are copied as they are, 64 bytes each, whatever the parameter's type says.
            std::memcpy(out, data, bytes);
            continue;
        }
        // Scalars of an array, and the components of integer vectors, are placed one by one.
        const uint32_t stride = dimension <= 1 ? 16 : 4;
        // For vectors this counts 4-byte components over the whole range, including the unused
        // ones between registers: 28 bytes give 7.
        const uint32_t elements = dimension <= 1 ? count : static_cast<uint32_t>(bytes / 4);
        for (uint32_t e = 0; e < elements; ++e)
        {
            // (A vector's range runs through its registers; a scalar array's values are packed.)
            float value;
            std::memcpy(&value, data + size_t(e) * 4, 4);
            // For a scalar array, element 2 is read at byte 8 of the data and written at byte 32.
            uint8_t* target = out + size_t(e) * stride;
            if (integer)
            {
                // The stream holds integers as floats too; the cast drops the fraction, so 2.9
                // becomes 2.
                const int32_t asInteger = static_cast<int32_t>(value);
                std::memcpy(target, &asInteger, 4);
            }
            else
                std::memcpy(target, &value, 4);
        }
    }
}
