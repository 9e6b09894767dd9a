/*
 * Turns serialized shader data into Direct3D 11 shader objects and, when a program is applied,
 * feeds its packed parameter stream to the device. Creation strips a short header off the data,
 * may patch the bytecode, takes the input signature for vertex shaders and then creates the
 * stage's shader; a failure yields a program flagged as not supported rather than null. Applying
 * walks the stream with a single cursor: loose values, one section per constant buffer, textures,
 * then buffer bindings. Nothing in the stream gives a section's size, so the parameter lists must
 * match the ones it was written for.
 */
#include "GfxDevice/d3d11/D3D11Programs.h"

#include <cstring>

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d11/D3D11Buffers.h"
#include "GfxDevice/d3d11/D3D11ConstantBuffers.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"
#include "GfxDevice/d3d11/DXBCContainer.h"

namespace
{
uint32_t ReadWord(const uint8_t* p)
{
    // Copying through memcpy avoids an unaligned read, since the byte pointer carries no alignment
    // promise.
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

const uint32_t kSectionEnd = 0xFFFF;

// Writes one section of the stream into the buffer; returns the cursor after its terminator.
const uint8_t* WriteSection(const uint8_t* cursor, const GpuValueParameterList& list, D3D11ConstantBuffer* buffer)
{
    // An entry is a header word, position in the low half and element count in the high half,
    // followed by its values. For example 0x00030002 means three elements for list[2]; if that
    // parameter has one column, 12 bytes follow and land at offset, offset + 16 and offset + 32.
    for (;;)
    {
        const uint32_t header = ReadWord(cursor);
        cursor += 4;
        const uint32_t position = header & 0xFFFF;
        // An entry's length depends on its parameter's shape, so a position outside the list
        // cannot be stepped over and ends the section just as the terminator does.
        if (position == kSectionEnd || position >= list.size())
            return cursor;
        const uint32_t n = header >> 16;
        const GpuProgramValueParameter& p = list[position];
        const uint32_t offset = static_cast<uint32_t>(p.index);
        const bool integer = p.type == 1;
        const float* values = reinterpret_cast<const float*>(cursor);
        if (p.flags & 1)
        {
            // Every branch moves the cursor by the same amount whether or not there is a buffer;
            // otherwise a null buffer would put all later sections out of step.
            if (buffer)
                buffer->SetMatrixArray(offset, values, n, n > 4);
            cursor += 64u * n;
        }
        else if (p.columns == 1)
        {
            // Scalars are packed 4 bytes apart in the stream but 16 bytes apart in the buffer,
            // because HLSL constant buffers start each array element on a new 16-byte register.
            for (uint32_t i = 0; buffer && i < n; ++i)
            {
                uint32_t word;
                if (integer)
                {
                    // Integer parameters travel as floats, so the value is converted toward zero
                    // (2.9 becomes 2) and its integer bits are what the shader sees.
                    const int32_t truncated = static_cast<int32_t>(values[i]);
                    memcpy(&word, &truncated, 4);
                }
                else
                    memcpy(&word, values + i, 4);
                buffer->SetVector(offset + 16 * i, &word, 1, false);
            }
            cursor += 4u * n;
        }
        else
        {
            // Elements here take four floats in the stream even with two or three columns, hence
            // the 4 * i stride; only the first c components are written.
            const uint32_t c = p.columns > 4 ? 4 : p.columns;
            const bool force = n > 16;
            if (buffer && integer)
                for (uint32_t i = 0; i < n; ++i)
                {
                    int32_t words[4];
                    for (uint32_t k = 0; k < c; ++k)
                        words[k] = static_cast<int32_t>(values[4 * i + k]);
                    buffer->SetVector(offset + 16 * i, words, c, force);
                }
            else if (buffer && c == 4)
                buffer->SetVectorArray(offset, values, n, force);
            else
                for (uint32_t i = 0; buffer && i < n; ++i)
                    buffer->SetVector(offset + 16 * i, values + 4 * i, c, force);
            cursor += 16u * n;
        }
    }
}

// Used for log text only; a stage outside 1 to 5 gives an empty string instead of reading past the
// table.
const char* StageName(int stage)
{
    static const char* const kNames[6] = {"", "vertex", "pixel", "geometry", "hull", "domain"};
    return stage >= 1 && stage <= 5 ? kNames[stage] : "";
}
}  // namespace

D3D11ShaderProgram::D3D11ShaderProgram(int stage, int kind) : shaderModelKind(kind)
{
    stageKind = stage;
}

D3D11ShaderProgram::~D3D11ShaderProgram()
{
    SafeRelease(shader);
}

void D3D11ShaderProgram::Apply(D3D11GfxDevice& device, const GpuProgramParameters& parameters, const uint8_t* stream,
                               dynamic_array<D3D11ConstantBuffer*>* active)
{
    ApplyD3D11ProgramParameters(device, *this, parameters, stream, active);
}

void D3D11VertexShaderProgram::Apply(D3D11GfxDevice& device, const GpuProgramParameters& parameters, const uint8_t* stream,
                                     dynamic_array<D3D11ConstantBuffer*>* active)
{
    // Only vertex programs carry an input signature, so this override hands it to the device
    // before the shared parameter path runs.
    device.SetActiveInputSignature(inputSignature);
    ApplyD3D11ProgramParameters(device, *this, parameters, stream, active);
}

// Fills output with the bytecode behind the header and returns the shader model kind. An
// unexpected type only logs a warning and keeps kind 1; the bytes are still extracted. Output
// stays empty when there is nothing past the header, which the caller must check.
int ReadD3D11ShaderBytecode(int type, const uint8_t* data, uint32_t size, dynamic_array<uint8_t>& output)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    int kind = 1;
    if (caps.d3d11FeatureLevel >= 3)
    {
        if (type == 15 || type == 17 || type == 19)
            kind = 4;
        else if (type == 16 || type == 18 || type == 20 || type == 21 || type == 22)
            kind = 7;
        else
            WarningString(Format("Unsupported shader type %d found", type));
    }
    else if (type != 13 && type != 14)
        WarningString(Format("Unsupported shader type %d found", type));

    output.clear();
    if (data == nullptr || size == 0)
        return kind;
    // The first byte selects the header length: with a nonzero one, 6 bytes of data leave output
    // empty and 7 leave a single byte.
    const uint32_t header = data[0] != 0 ? 6 : 1;
    if (size <= header)
        return kind;
    output.assign(data + header, data + size);
    if (kind < 4 && caps.isAdreno)
        PatchAon9PartialPrecision(output);
    return kind;
}

// Clears bit 0x200000 in the destination words of the Aon9 chunk's instructions, in place, and
// returns whether any word changed.
bool PatchAon9PartialPrecision(dynamic_array<uint8_t>& container)
{
    DXBCChunk chunk;
    if (DXBCFindChunk(container.data(), container.size(), DXBCFourCC('A', 'o', 'n', '9'), chunk) == nullptr)
        return false;
    // Offsets below count from the chunk's four-character code.
    uint8_t* chunkStart = const_cast<uint8_t*>(static_cast<const uint8_t*>(chunk.data)) - 8;
    const uint8_t* chunkEnd = chunkStart + 8 + chunk.size;
    // Sixteen bytes of payload plus the 8-byte chunk header make the word at offset 20 readable.
    if (chunk.size < 16)
        return false;
    // The stored offset counts from byte 12 of the chunk, so a value of 16 starts the walk at 28.
    // The 64-bit sum cannot wrap, even for a huge stored value.
    const uint64_t start = 12ull + ReadWord(chunkStart + 20);
    bool changed = false;
    for (uint64_t at = start; at + 4 <= uint64_t(chunkEnd - chunkStart);)
    {
        const uint32_t token = ReadWord(chunkStart + at);
        const uint32_t length = (token >> 24) & 0xF;
        const uint32_t opcode = token & 0xFFFF;
        // The listed opcodes keep their words bit for bit. Opcode 31 has its word second, at +8;
        // the others have it directly after the token.
        const bool leftAlone = opcode == 26 || opcode == 27 || opcode == 41 || opcode == 45 || opcode == 47 || opcode == 48 ||
                               opcode == 81 || opcode == 96;
        uint64_t target = 0;
        if (!leftAlone && opcode == 31 && length == 2)
            target = at + 8;
        else if (!leftAlone && opcode != 31 && length > 1)
            target = at + 4;
        if (target != 0 && target + 4 <= uint64_t(chunkEnd - chunkStart))
        {
            uint32_t word = ReadWord(chunkStart + target);
            if (word & 0x200000u)
            {
                word &= ~0x200000u;
                memcpy(chunkStart + target, &word, 4);
                changed = true;
            }
        }
        // Length excludes the token itself, so length 3 advances 16 bytes, and length 0 still
        // advances 4, which guarantees the loop ends.
        at += 4ull * (length + 1);
    }
    // The runtime rejects a container whose checksum does not match its contents, so an edit
    // requires a new one.
    if (changed && container.size() > kDXBCChecksummedFrom)
        DXBCComputeChecksum(container.data() + kDXBCChecksummedFrom, uint32_t(container.size() - kDXBCChecksummedFrom),
                            container.data() + kDXBCChecksumOffset);
    return changed;
}

void ApplyD3D11ProgramParameters(D3D11GfxDevice& device, const D3D11ShaderProgram& program, const GpuProgramParameters& parameters,
                                 const uint8_t* stream, dynamic_array<D3D11ConstantBuffer*>* active)
{
    const int stage = program.stageKind;
    D3D11ConstantBuffers& buffers = device.GetConstantBuffers();
    // Resetting comes before the null check, so a program applied without a stream still clears
    // the stage's earlier bindings.
    buffers.ResetStage(stage);
    if (stream == nullptr)
        return;
    // This back end keeps no values outside constant buffers: the first section is only walked.
    const uint8_t* cursor = WriteSection(stream, parameters.GetValueParams(), nullptr);
    for (const GpuProgramConstantBuffer& cb : parameters.GetConstantBuffers())
    {
        D3D11ConstantBuffer* buffer = buffers.SetBindIndex(cb.nameId, stage, cb.bindIndex, static_cast<uint32_t>(cb.size));
        // This must run even when SetBindIndex returns null, to bring the cursor to the next
        // buffer's section.
        cursor = WriteSection(cursor, cb.values, buffer);
        if (buffer && active)
            active->push_back(buffer);
    }
    const uint32_t textureCount = ReadWord(cursor);
    cursor += 4;
    if (textureCount != 0)
        device.SetTextures(static_cast<ShaderType>(stage), static_cast<int>(textureCount), reinterpret_cast<const GfxTextureParam*>(cursor));
    cursor += size_t(textureCount) * sizeof(GfxTextureParam);
    const auto& bufferParams = parameters.GetBufferParams();
    for (;;)
    {
        const uint32_t index = ReadWord(cursor);
        if (index == 0xFFFFFFFFu)
            break;
        const uint32_t id = ReadWord(cursor + 4);
        cursor += 8;
        // The pair has already been consumed, so an index outside the list is ignored without
        // disturbing the ones after it.
        if (index < bufferParams.size())
            device.SetShaderBuffer(stage, bufferParams[index].index, static_cast<ComputeBufferID>(id));
    }
}

GpuProgram* CreateD3D11GpuProgram(ShaderGpuProgramType type, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput&)
{
    ID3D11Device* d3d = GetD3D11Device();
    D3D11GfxDevice* device = GetD3D11GfxDevice();
    dynamic_array<uint8_t> code(kMemTempAlloc);
    const int kind = ReadD3D11ShaderBytecode(type, source, sourceSize, code);
    const int stage = (type == 13 || type == 15 || type == 16)   ? 1
                      : (type == 14 || type == 17 || type == 18) ? 2
                      : (type == 19 || type == 20)               ? 3
                      : type == 21                               ? 4
                      : type == 22                               ? 5
                                                                 : 0;
    D3D11ShaderProgram* program = stage == 1 ? QORVA_NEW(D3D11VertexShaderProgram, kMemGfxDevice)(kind)
                                             : QORVA_NEW(D3D11ShaderProgram, kMemGfxDevice)(stage, kind);
    // Types that map to no stage end here, so the switch below sees only 1 to 5 and its default
    // case means domain.
    if (stage == 0 || d3d == nullptr || device == nullptr)
    {
        program->m_NotSupported = 1;
        return program;
    }
    if (code.empty())
    {
        ErrorString(Format("d3d11: the %s program's serialized data (%u bytes) holds no shader container", StageName(stage), sourceSize));
        program->m_NotSupported = 1;
        return program;
    }
    if (stage == 1)
        static_cast<D3D11VertexShaderProgram*>(program)->inputSignature =
            device->GetInputLayoutCache().GetInputSignature(code.data(), code.size());
    HRESULT hr = E_FAIL;
    switch (stage)
    {
    case 1:
        hr = d3d->CreateVertexShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11VertexShader**>(&program->shader));
        break;
    case 2:
        hr = d3d->CreatePixelShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11PixelShader**>(&program->shader));
        break;
    case 3:
        hr = d3d->CreateGeometryShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11GeometryShader**>(&program->shader));
        break;
    case 4: hr = d3d->CreateHullShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11HullShader**>(&program->shader)); break;
    default:
        hr = d3d->CreateDomainShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11DomainShader**>(&program->shader));
        break;
    }
    if (hr < 0 || program->shader == nullptr)
    {
        printf_console("D3D shader create error for %s shader [0x%08x]\n", StageName(stage), static_cast<unsigned>(hr));
        program->m_NotSupported = 1;
        return program;
    }
    static const char* const kDebugNames[6] = {"", "VS-%d", "PS-%d", "GS-%d", "HS-%d", "DS-%d"};
    // The number in the debug name is the serialized size, header included, so 1234 bytes gives
    // VS-1234 and programs of equal size and stage share a name.
    SetD3D11DebugName(program->shader, kDebugNames[stage], static_cast<int>(sourceSize));
    return program;
}
