/*
 * Turns Direct3D 9 token streams into vertex or pixel shaders and unpacks parameter buffers into
 * shader registers. Creation walks the stream first, and a program that fails is still returned,
 * flagged as not supported. A parameter buffer is read by one cursor moving over entries of a
 * header and its values: floats go into the stage's D3D9ConstantCache and wait there for its
 * Flush, while ints and bools go to the device at once. The cursor has to move by exactly the
 * bytes of an entry, used or skipped, because nothing else marks where the next header starts.
 */
#include "GfxDevice/d3d9/D3D9Programs.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d9/D3D9Context.h"

#include <algorithm>
#include <cstring>
#include <vector>

D3D9GpuProgram::D3D9GpuProgram(int stage, int level) : m_Level(level)
{
    stageKind = stage;
}

D3D9GpuProgram::~D3D9GpuProgram()
{
    ReleaseShader();
}

// Drops the Direct3D objects while the program object itself lives on, so the device can release
// the shaders of all its programs without deleting them.
void D3D9GpuProgram::ReleaseShader()
{
    D3D9SafeRelease(m_VertexShader);
    D3D9SafeRelease(m_PixelShader);
}

namespace
{
// The index counts words, not bytes, and the caller keeps it in range. Copying the bytes allows
// code that is not aligned for words.
uint32_t Word(const uint8_t* code, size_t index)
{
    uint32_t w;
    std::memcpy(&w, code + index * 4, 4);
    return w;
}
}  // namespace

// Walks the stream one instruction at a time, using each token's own length to find the next. On
// success *error stays null; on failure it points to a literal, which the caller must not free.
bool CheckD3D9ProgramTokens(int programType, const uint8_t* code, uint32_t codeSize, const char** error)
{
    const bool pixel = programType == 11 || programType == 12;
    const bool model3 = programType == 10 || programType == 12;
    const size_t count = codeSize / 4;
    *error = nullptr;
    // Two words are the least possible: a version token and an end token.
    if (code == nullptr || count < 2 || (codeSize % 4) != 0)
        return (*error = "the program is not a whole token stream"), false;
    const uint32_t version = Word(code, 0);
    const uint32_t expected = (pixel ? 0xFFFF0000u : 0xFFFE0000u) | (model3 ? 0x0300u : 0x0200u);
    // Model 2.0 types also take minor version 1: type 9 accepts 0xFFFE0200 and 0xFFFE0201. Model
    // 3.0 types need the exact word, 0xFFFE0300 for type 10.
    if (version != expected && !(!model3 && version == (expected | 1u)))
        return (*error = "the version token does not match the program type"), false;
    // Float constants the stage's cache and the model hold.
    const uint32_t constants = !pixel ? 256u : model3 ? 224u : 32u;
    for (size_t at = 1; at < count;)
    {
        const uint32_t token = Word(code, at);
        const uint32_t opcode = token & 0xFFFF;
        if (token == 0x0000FFFFu)
            return at + 1 == count ? true : ((*error = "tokens follow the end token"), false);
        size_t length;
        // A comment block keeps its length in bits 16 to 30, and its words are skipped unread
        // since they can hold anything.
        if (opcode == 0xFFFE)
            length = (token >> 16) & 0x7FFF;
        else
        {
            if (token & 0x80000000u)
                return (*error = "a parameter token stands where an instruction belongs"), false;
            // Bits 24 to 27 hold the number of parameter words. 0x03000002 has three, so the walk
            // moves on by four words.
            length = (token >> 24) & 0xF;
            // Parameter tokens (the definitions' values are raw): float constants within the model.
            const size_t parameters = opcode == 81 || opcode == 48 || opcode == 47 ? 1 : length;
            // The length is only checked after this loop, so the loop stops at the end of the code
            // by itself.
            for (size_t i = 1; i <= parameters && at + i < count; ++i)
            {
                const uint32_t p = Word(code, at + i);
                // The register type is split in the token: bits 28 to 30 are its low three bits,
                // bits 11 and 12 its high two. Type 2 is a float constant, with its number in the
                // low 11 bits.
                const uint32_t type = ((p >> 28) & 7u) | ((p >> 8) & 0x18u);
                // Matrix instructions name only the first register of their third parameter and
                // read the following ones too. Opcode 20 reads four, so in a model 2.0 pixel
                // program c28 passes (28 + 4 = 32) and c29 does not.
                const uint32_t rows = opcode >= 20 && opcode <= 24 && i == 3 ? (opcode == 21 || opcode == 23 ? 3u : opcode == 24 ? 2u : 4u) : 1u;
                if ((p & 0x80000000u) && type == 2 && (p & 0x7FF) + rows > constants)
                    return (*error = "a constant register is beyond the model's or the cache's registers"), false;
            }
        }
        // Here at is below count, so the subtraction cannot wrap. With count 5 and at 3, length 1
        // fits, while length 2 would need word 5.
        if (length >= count - at)
            return (*error = "an instruction runs past the program"), false;
        at += 1 + length;
    }
    return (*error = "the program has no end token"), false;
}

// Never returns null for a failure: callers find out through m_NotSupported.
D3D9GpuProgram* CreateD3D9GpuProgram(int programType, const uint8_t* code, uint32_t codeSize)
{
    const bool pixel = programType == 11 || programType == 12;
    const bool model3 = programType == 10 || programType == 12;
    D3D9GpuProgram* program = QORVA_NEW(D3D9GpuProgram, kMemGfxDevice)(pixel ? 2 : 1, model3 ? 2 : 0);
    if (model3 && GetGraphicsCapabilities().shaderCaps < 30)
    {
        program->m_NotSupported = 1;
        return program;
    }
    const char* problem = nullptr;
    IDirect3DDevice9* dev = GetD3D9Device();
    // Starting from a failure code sends a null device or a rejected stream down the same path as
    // a failed create call.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (dev != nullptr && CheckD3D9ProgramTokens(programType, code, codeSize, &problem))
    {
        // The tokens are copied out: the code need not be aligned for words.
        std::vector<DWORD> tokens(codeSize / 4);
        std::memcpy(tokens.data(), code, codeSize);
        // The create calls take no size and rely on the end token, which is why the stream is
        // checked before it gets here.
        hr = pixel ? dev->CreatePixelShader(tokens.data(), &program->m_PixelShader) : dev->CreateVertexShader(tokens.data(), &program->m_VertexShader);
    }
    if (hr != D3D_OK)
    {
        printf_console(pixel ? "D3D shader create error for pixel shader\n" : "D3D shader create error for vertex shader\n");
        if (problem != nullptr)
            printf_console("D3D9: %s\n", problem);
        program->ReleaseShader();
        program->m_NotSupported = 1;
    }
    return program;
}

namespace
{
enum
{
    kScalar = 0,
    kVector = 1,
    kMatrix = 2
};
const uint32_t kElementBytes[3] = {4, 16, 64};

// The high half of the header is the element count, the low half the position: 0x00030005 means 3
// elements at position 5. A low half of 0xFFFF ends the section; the cursor has passed that word
// by then, so it stands at whatever follows.
bool ReadHeader(const uint8_t*& cursor, uint32_t& count, uint32_t& position)
{
    uint32_t header;
    std::memcpy(&header, cursor, 4);
    cursor += 4;
    if ((header & 0xFFFF) == 0xFFFF)
        return false;
    count = header >> 16;
    position = header & 0xFFFF;
    return true;
}

// Scratch memory for converted values: on the stack up to 2000 bytes, else on the heap.
class Scratch
{
public:
    // 500 floats fit on the stack: 31 matrices (496 floats) stay there, 32 (512) go to the heap. A
    // later call may reuse or move the memory, so a result is good only until the next call.
    float* Floats(size_t count)
    {
        if (count * sizeof(float) <= sizeof(m_Stack))
            return reinterpret_cast<float*>(m_Stack);
        m_Heap.resize(count);
        return m_Heap.data();
    }

private:
    alignas(16) uint8_t m_Stack[2000];
    std::vector<float> m_Heap;
};

void SendIntegers(IDirect3DDevice9* device, int stage, int type, int reg, const float* values, uint32_t elements, uint32_t stride)
{
    if (device == nullptr || reg < 0 || reg >= 16)
        return;
    // Clips to the 16 registers, which also keeps the writes inside converted: from register 14,
    // five elements become two.
    elements = std::min<uint32_t>(elements, 16u - static_cast<uint32_t>(reg));
    int converted[16 * 4];
    if (type == 1)
    {
        // The buffer holds these values as floats. The cast cuts off fractions, and components
        // beyond the stride become 0, so a scalar 3.7 is sent as (3, 0, 0, 0).
        for (uint32_t e = 0; e < elements; ++e)
            for (uint32_t c = 0; c < 4; ++c)
                converted[e * 4 + c] = c < stride ? static_cast<int>(values[e * stride + c]) : 0;
        if (stage == 1)
            device->SetVertexShaderConstantI(static_cast<UINT>(reg), converted, elements);
        else
            device->SetPixelShaderConstantI(static_cast<UINT>(reg), converted, elements);
        return;
    }
    // A bool takes one register an element and looks only at the element's first float.
    for (uint32_t e = 0; e < elements; ++e)
        converted[e] = values[e * stride] != 0.0f ? 1 : 0;
    if (stage == 1)
        device->SetVertexShaderConstantB(static_cast<UINT>(reg), converted, elements);
    else
        device->SetPixelShaderConstantB(static_cast<UINT>(reg), converted, elements);
}

const uint8_t* ApplySection(const GpuValueParameterList& list, uint32_t scalars, uint32_t vectors, const uint8_t* cursor, int stage,
                            D3D9ConstantCache& cache, IDirect3DDevice9* device)
{
    Scratch scratch;
    uint32_t count, position;
    while (ReadHeader(cursor, count, position))
    {
        // Positions run through scalars, then vectors, then matrices. With 2 scalars and 3
        // vectors, 0 and 1 are scalars, 2 to 4 vectors, and 5 onwards matrices.
        const int kind = position < scalars ? kScalar : position < scalars + vectors ? kVector : kMatrix;
        const float* values = reinterpret_cast<const float*>(cursor);
        // Moved before any of the skips below, so an ignored entry still leaves the cursor at the
        // next header.
        cursor += size_t(count) * kElementBytes[kind];
        // Dropping empty entries here also keeps count - 1 in the matrix case from wrapping.
        if (count == 0 || position >= list.size())
            continue;
        const GpuProgramValueParameter& p = list[position];
        if (p.index < 0)
            continue;
        if (p.type == 1 || p.type == 2)
        {
            SendIntegers(device, stage, p.type, p.index, values, count, kind == kScalar ? 1 : kind == kVector ? 4 : 16);
            continue;
        }
        if (kind == kMatrix)
        {
            // Each element transposed: one row a register, the last element's rows only.
            const int rows = std::clamp<int>(p.rows, 1, 4);
            // Two matrices of 3 rows take 4 + 3 = 7 registers, which leaves the eighth to whatever
            // else is stored there.
            const uint32_t registers = 4 * (count - 1) + static_cast<uint32_t>(rows);
            float* out = scratch.Floats(size_t(count) * 16);
            for (uint32_t e = 0; e < count; ++e)
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        out[e * 16 + r * 4 + c] = values[e * 16 + c * 4 + r];
            cache.Write(p.index, static_cast<int>(std::min<uint32_t>(registers, D3D9ConstantCache::kRegisterCount)), out);
            continue;
        }
        if (kind == kScalar)
        {
            // One float an element, widened to (x, 0, 0, 0), a register each.
            float* out = scratch.Floats(size_t(count) * 4);
            for (uint32_t e = 0; e < count; ++e)
            {
                out[e * 4] = values[e];
                out[e * 4 + 1] = out[e * 4 + 2] = out[e * 4 + 3] = 0.0f;
            }
            cache.Write(p.index, static_cast<int>(std::min<uint32_t>(count, D3D9ConstantCache::kRegisterCount)), out);
            continue;
        }
        // Vectors already have the layout of a register and are copied straight from the buffer.
        cache.Write(p.index, static_cast<int>(std::min<uint32_t>(count, D3D9ConstantCache::kRegisterCount)), values);
    }
    return cursor;
}
}  // namespace

const uint8_t* ApplyD3D9ProgramValues(const GpuProgramParameters& parameters, const uint8_t* cursor, int stage, D3D9ConstantCache& cache,
                                      IDirect3DDevice9* device)
{
    cursor = ApplySection(parameters.GetValueParams(), parameters.GetScalarCount(), parameters.GetVectorCount(), cursor, stage, cache, device);
    // Constant buffers have no registers on this device: their sections are passed over.
    for (const GpuProgramConstantBuffer& cb : parameters.GetConstantBuffers())
    {
        uint32_t count, position;
        while (ReadHeader(cursor, count, position))
        {
            // The kind comes from the buffer's own counts, since it decides how many bytes to
            // skip: 4, 16 or 64 an element.
            const int kind = position < cb.scalarCount ? kScalar : position < cb.scalarCount + cb.vectorCount ? kVector : kMatrix;
            cursor += size_t(count) * kElementBytes[kind];
        }
    }
    return cursor;
}
