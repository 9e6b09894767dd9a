/*
 * Packs the values, textures and buffers that GPU programs read into one flat byte buffer, and
 * decides which back end creates a program of a given type. The Add methods fill the parameter
 * lists; CalculateValuesSize then sorts them and counts scalars, vectors and matrices. It has to
 * run before PrepareValues or PrepareOverridingValues, which tell a parameter's kind from its
 * position in the sorted list. PrepareStagePrograms packs the shader stages one after the other,
 * and ApplyTextureParamsFromBuffer hands the texture part of a packed block to a device.
 */
#include "GfxDevice/GpuProgram.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Instancing.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// The values index kElementBytes, so the two must keep the same order.
enum ValueKind
{
    kValueScalar = 0,
    kValueVector = 1,
    kValueMatrix = 2
};
// Bytes of one packed element. A matrix takes 64 bytes whatever its declared rows and columns are.
const uint32_t kElementBytes[3] = {4, 16, 64};
// Closes a section. It reads as a record header with count 0 and position 0xffff, so a list must
// stay shorter than 0xffff entries for its positions to differ from it.
const uint32_t kSectionEnd = 0xffff;

bool IsMatrix(const GpuProgramValueParameter& p)
{
    return (p.flags & 1) != 0;
}

// Orders by rows, then columns, then plain values before matrices of the same shape. AddValueParam
// stores one row, so scalars (1x1) lead, wider vectors follow and matrices of several rows come
// last, which is the grouping CountKinds depends on.
bool SortsBefore(const GpuProgramValueParameter& a, const GpuProgramValueParameter& b)
{
    if (a.rows != b.rows)
        return a.rows < b.rows;
    if (a.columns != b.columns)
        return a.columns < b.columns;
    return !IsMatrix(a) && IsMatrix(b);
}

// Insertion sort below 32 elements keeps equal entries in declaration order.
void SortValueParams(GpuValueParameterList& list)
{
    if (list.size() < 32)
    {
        for (size_t i = 1; i < list.size(); ++i)
        {
            GpuProgramValueParameter value = list[i];
            size_t j = i;
            for (; j > 0 && SortsBefore(value, list[j - 1]); --j)
                list[j] = list[j - 1];
            // The slot at j is free here: larger entries have moved up by one, and the loop
            // stopped at the first entry that value does not sort before.
            list[j] = value;
        }
    }
    else
        std::sort(list.begin(), list.end(), SortsBefore);
}

// Needs a list already sorted by SortValueParams, because it measures three consecutive runs.
// Sorted columns 1, 1, 3, 4 and then one 4x4 matrix give 2 scalars, 2 vectors and 1 matrix.
void CountKinds(const GpuValueParameterList& list, uint32_t& scalars, uint32_t& vectors, uint32_t& matrices)
{
    size_t i = 0;
    while (i < list.size() && list[i].columns == 1 && !IsMatrix(list[i]))
        ++i;
    scalars = static_cast<uint32_t>(i);
    while (i < list.size() && !IsMatrix(list[i]))
        ++i;
    vectors = static_cast<uint32_t>(i) - scalars;
    matrices = static_cast<uint32_t>(list.size()) - scalars - vectors;
}

// Largest size WriteSection can produce for the list: 4 bytes for the end marker, then a 4-byte
// header plus the elements of each parameter. A scalar and a vector array of 3 give 4 + (4 + 4) +
// (4 + 48) = 64 bytes.
uint32_t SectionSizeBound(const GpuValueParameterList& list, uint32_t scalars, uint32_t vectors)
{
    uint32_t size = 4;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // An array size of 0 or 1 both mean a single element.
        const uint32_t n = list[i].arraySize > 1 ? list[i].arraySize : 1;
        const int kind = i < scalars ? kValueScalar : (i < scalars + vectors ? kValueVector : kValueMatrix);
        size += 4 + kElementBytes[kind] * n;
    }
    return size;
}

void AppendU32(std::vector<uint8_t>& buffer, uint32_t value)
{
    const size_t at = buffer.size();
    buffer.resize(at + 4);
    std::memcpy(&buffer[at], &value, 4);
}

// Overwrites four bytes that already exist. It takes an offset, not a pointer, because appending
// may have moved the buffer since the place was noted.
void PatchU32(std::vector<uint8_t>& buffer, size_t at, uint32_t value)
{
    std::memcpy(&buffer[at], &value, 4);
}

// The values of one parameter: a pointer to elements of the parameter's kind and how many there are.
struct FoundValues
{
    // Points into the sheet's or the device's own storage, so it is to be read before that storage
    // changes. Null means the value was not found.
    const float* values = nullptr;
    int count = 0;
    int stride = 0;  // floats from one element to the next
};

ShaderPropertyKind SheetKind(int kind)
{
    return kind == kValueScalar ? kShaderPropFloat : (kind == kValueVector ? kShaderPropVector : kShaderPropMatrix);
}

// Asks the sheet for the parameter's own kind only. A null sheet is allowed and finds nothing,
// which lets callers pass optional sheets straight through.
FoundValues FindInSheet(const ShaderPropertySheet* sheet, int kind, int nameId)
{
    FoundValues found;
    if (sheet == nullptr)
        return found;
    int count = 0;
    if (const float* values = sheet->FindValues(SheetKind(kind), nameId, &count))
    {
        found.values = values;
        found.count = count;
        found.stride = static_cast<int>(kElementBytes[kind] / 4);
    }
    return found;
}

FoundValues FindBuiltin(const BuiltinShaderParamValues& builtins, int kind, int nameId)
{
    FoundValues found;
    // The low 30 bits of a built-in id are the index into the device's table; the tag bits choose
    // between vectors and matrices.
    const int index = nameId & 0x3FFFFFFF;
    // The kind is not tested for vectors, so a scalar parameter can take a built-in vector;
    // WriteRecord then copies its first component. A built-in matrix answers matrix parameters
    // only.
    if ((nameId & kShaderPropBuiltinTagMask) == kShaderPropBuiltinVectorTag && index < kShaderVecCount)
    {
        found.values = builtins.GetVectorParam(index);
        // The count is cut to what is left of the table after index, so that reading an array
        // never runs past the last built-in vector.
        found.count = std::min(GetBuiltinVectorParamArraySize(index), kShaderVecCount - index);
        found.stride = 4;
    }
    else if ((nameId & kShaderPropBuiltinTagMask) == kShaderPropBuiltinMatrixTag && index < kShaderMatCount &&
             kind == kValueMatrix)
    {
        found.values = builtins.GetMatrixParam(index);
        found.count = std::min(GetBuiltinMatrixParamArraySize(index), kShaderMatCount - index);
        found.stride = 16;
    }
    return found;
}

// Draw sheet, then global sheet; built-in ids go to the device's values directly. Ids of -1 and
// values found nowhere give nothing (written as zeros).
FoundValues LookUpValues(int nameId, int kind, const ShaderPropertySheet* properties,
                         const ShaderPropertySheet* globals, const BuiltinShaderParamValues& builtins)
{
    // This test has to come first: -1 has every bit set and would otherwise pass for a built-in id
    // in the next test.
    if (nameId == -1)
        return FoundValues();
    if ((nameId & kShaderPropBuiltinTagMask) != 0)
        return FindBuiltin(builtins, kind, nameId);
    // The global sheet is asked only when the draw's sheet has no value at all. A shorter array in
    // the draw's sheet is not completed from the global one.
    FoundValues found = FindInSheet(properties, kind, nameId);
    if (found.values == nullptr)
        found = FindInSheet(globals, kind, nameId);
    return found;
}

// Appends one header and its elements. The header holds the element count in the high 16 bits and
// the list position in the low 16, so 3 vectors at position 5 give 0x00030005 followed by 48
// bytes. With zeroFill the full elementCount is written and elements without a source stay zero;
// without it, only the elements found are written.
void WriteRecord(std::vector<uint8_t>& buffer, uint32_t position, int kind, uint32_t elementCount,
                 const FoundValues& found, bool zeroFill)
{
    const uint32_t copied = std::min<uint32_t>(elementCount, found.values ? found.count : 0);
    const uint32_t written = zeroFill ? elementCount : copied;
    AppendU32(buffer, (written << 16) | position);
    const uint32_t elementBytes = kElementBytes[kind];
    const size_t at = buffer.size();
    // The new bytes start as zero, which supplies both the missing elements and the unfilled tail
    // of an element whose source is narrower than its kind.
    buffer.resize(at + size_t(written) * elementBytes, 0);
    for (uint32_t e = 0; e < copied; ++e)
    {
        // A scalar taken from a vector uses its first component.
        const float* source = found.values + size_t(e) * found.stride;
        // The smaller of the two sizes is copied: a scalar from a vector takes min(4, 16) = 4
        // bytes, and a matrix fed from a vector takes 16 of its 64 bytes and keeps zeros in the
        // rest.
        std::memcpy(&buffer[at + size_t(e) * elementBytes], source, std::min<uint32_t>(elementBytes, found.stride * 4));
    }
}

// Writes a record for every parameter, found or not, so the content never depends on what an
// earlier draw left behind. The counts must belong to this same sorted list.
void WriteSection(std::vector<uint8_t>& buffer, const GpuValueParameterList& list, uint32_t scalars, uint32_t vectors,
                  const ShaderPropertySheet* properties, const ShaderPropertySheet* globals,
                  const BuiltinShaderParamValues& builtins)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        const GpuProgramValueParameter& p = list[i];
        const int kind = i < scalars ? kValueScalar : (i < scalars + vectors ? kValueVector : kValueMatrix);
        const uint32_t n = p.arraySize > 1 ? p.arraySize : 1;
        WriteRecord(buffer, static_cast<uint32_t>(i), kind, n, LookUpValues(p.nameId, kind, properties, globals, builtins),
                    true);
    }
    AppendU32(buffer, kSectionEnd);
}

// Writes records only for parameters the sheet itself holds; the others get no record, not zeros.
// Positions still count through the whole list, so a record names the same parameter as in
// WriteSection.
void WriteOverridingSection(std::vector<uint8_t>& buffer, const GpuValueParameterList& list, uint32_t scalars,
                            uint32_t vectors, const ShaderPropertySheet& sheet)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        const GpuProgramValueParameter& p = list[i];
        const int kind = i < scalars ? kValueScalar : (i < scalars + vectors ? kValueVector : kValueMatrix);
        const FoundValues found = FindInSheet(&sheet, kind, p.nameId);
        if (found.values == nullptr)
            continue;
        // Limits the record to what both sides have: a parameter of 8 elements with 2 in the sheet
        // writes 2 and leaves the other 6 unmentioned.
        const uint32_t n = std::min<uint32_t>(p.arraySize > 1 ? p.arraySize : 1, found.count > 1 ? found.count : 1);
        WriteRecord(buffer, static_cast<uint32_t>(i), kind, n, found, false);
    }
    AppendU32(buffer, kSectionEnd);
}

// A texture entry matches when it holds a texture of the parameter's dimension (6 takes any).
bool TextureMatches(const ShaderPropertyTexture* entry, TextureDimension dim)
{
    return entry != nullptr && entry->textureID != 0 && (entry->dim == dim || dim == kTexDimAny);
}

// The built-in texture a slot's shader declared as its default, or null.
const BuiltinTexEnvValue* FindDeclaredDefault(const ShaderPropertyTexture& slot, TextureDimension dim,
                                              const BuiltinShaderParamValues& builtins)
{
    // A default name of -1 is excluded before the tag test, since all its bits are set. Names
    // without the texture tag are not built-in textures and give null.
    if (slot.defaultName == -1 || (slot.defaultName & kShaderPropBuiltinTagMask) != kShaderPropBuiltinTexEnvTag)
        return nullptr;
    return builtins.FindTexEnv(slot.defaultName & 0x3FFFFFFF, dim);
}

TextureID LookUpTexture(const GpuProgramTextureParameter& p, const ShaderPropertySheet* properties,
                        const ShaderPropertySheet* globals, const BuiltinShaderParamValues& builtins)
{
    // A built-in texture id is answered by the device. If the device has none in this dimension,
    // the search goes on to the sheets and the default texture.
    if (p.nameId != -1 && (p.nameId & kShaderPropBuiltinTagMask) == kShaderPropBuiltinTexEnvTag)
    {
        if (const BuiltinTexEnvValue* env = builtins.FindTexEnv(p.nameId & 0x3FFFFFFF, p.dim))
            return env->textureID;
    }
    // Each sheet in turn: its own texture, else the built-in texture its shader declared as the
    // property's default ("white", "bump", ...), when the device has it in that dimension.
    for (const ShaderPropertySheet* sheet : {properties, globals})
    {
        const ShaderPropertyTexture* entry = sheet ? sheet->FindTexture(p.nameId) : nullptr;
        if (entry == nullptr)
            continue;
        // An entry in the draw's sheet with the wrong dimension does not end the search, but its
        // declared default is tried before the global sheet is.
        if (TextureMatches(entry, p.dim))
            return entry->textureID;
        if (const BuiltinTexEnvValue* env = FindDeclaredDefault(*entry, p.dim, builtins))
            return env->textureID;
    }
    // The last resort depends on the dimension alone, so the slot is still given a texture of the
    // shape the shader samples.
    return GetDefaultTextureForDimension(p.dim);
}
}  // namespace

// Used names and parameter building

void GpuProgramUsedNames::Insert(int32_t id)
{
    int32_t expected = 0;
    // Spins until the lock goes from 0 (free) to -15 (held by a writer). A failed exchange stores
    // the value it saw in expected, so expected must be set back to 0 or the next try could
    // succeed against a lock that is held. The acquire here pairs with the release below and makes
    // earlier insertions visible.
    while (!lock.compare_exchange_weak(expected, -15, std::memory_order_acquire))
        expected = 0;
    ids.insert(id);
    lock.store(0, std::memory_order_release);
}

static void NoteUsedName(GpuProgramUsedNames* usedNames, int nameId)
{
    // Built-in ids are left out, as their values come from the device and not from a sheet. The id
    // -1 is recorded too; it needs its own test because its bits look like a built-in tag.
    if (usedNames && (nameId == -1 || (nameId & kShaderPropBuiltinTagMask) == 0))
        usedNames->Insert(nameId);
}

// The returned index is what AddValueParam and AddMatrixParam take as constantBufferIndex, so the
// buffer has to be added before its members.
int GpuProgramParameters::AddConstantBuffer(int nameId, int size, const uint8_t* perDrawFlag, int bindIndex,
                                            bool builtIn)
{
    GpuProgramConstantBuffer buffer;
    buffer.nameId = nameId;
    buffer.size = size;
    buffer.perDrawFlag = perDrawFlag;
    buffer.bindIndex = bindIndex;
    buffer.builtIn = builtIn;
    m_ConstantBuffers.push_back(buffer);
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

void GpuProgramParameters::AddValueParam(int nameId, int index, int arraySize, int type, int dimension,
                                         int constantBufferIndex, GpuProgramUsedNames* usedNames)
{
    NoteUsedName(usedNames, nameId);
    // Plain values are stored as one row with dimension columns and no matrix flag; SortsBefore
    // and CountKinds tell scalars (1 column) from vectors by this.
    const GpuProgramValueParameter p = {nameId, index, arraySize, type, 1, static_cast<uint8_t>(dimension), 0, 0};
    // A negative index means the parameter stands outside any constant buffer and goes to the
    // program's own list.
    if (constantBufferIndex < 0)
        m_ValueParams.push_back(p);
    else
        m_ConstantBuffers[constantBufferIndex].values.push_back(p);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int nameId, int index, int arraySize, int type, int rows,
                                          int columns, int constantBufferIndex, int flags, GpuProgramUsedNames* usedNames)
{
    NoteUsedName(usedNames, nameId);
    int instanceMatrix;
    // Built-in instance matrices are kept in bindings of their own and never enter the value
    // lists, so PrepareValues writes nothing for them. Their name has already been noted above.
    if (name && FindBuiltinInstanceMatrixParam(name, &instanceMatrix))
    {
        GpuProgramInstanceMatrixBinding& binding = m_InstanceMatrices[instanceMatrix];
        binding.index = index;
        binding.rows = static_cast<int16_t>(rows);
        binding.columns = static_cast<int16_t>(columns);
        binding.constantBufferInfo = 0;
        binding.constantBufferIndex = constantBufferIndex;
        if (constantBufferIndex >= 0)
        {
            const GpuProgramConstantBuffer& cb = m_ConstantBuffers[constantBufferIndex];
            binding.constantBufferInfo = (cb.size << 16) | cb.nameId;
        }
        // Bit 1 of flags goes to the binding. Bit 0 is the one that IsMatrix reads on ordinary
        // parameters, so flags of 3 set both meanings.
        binding.flag = static_cast<uint8_t>((flags >> 1) & 1);
        return;
    }
    const GpuProgramValueParameter p = {nameId, index, arraySize, type, static_cast<uint8_t>(rows),
                                        static_cast<uint8_t>(columns), static_cast<uint8_t>(flags), 0};
    if (constantBufferIndex < 0)
        m_ValueParams.push_back(p);
    else
        m_ConstantBuffers[constantBufferIndex].values.push_back(p);
}

void GpuProgramParameters::AddTextureParam(int nameId, int index, int samplerIndex, TextureDimension dim,
                                           GpuProgramUsedNames* usedNames)
{
    NoteUsedName(usedNames, nameId);
    m_TextureParams.push_back(GpuProgramTextureParameter{nameId, index, samplerIndex, dim});
}

void GpuProgramParameters::AddBufferParam(int nameId, int index, GpuProgramUsedNames* usedNames, int value, int value2)
{
    NoteUsedName(usedNames, nameId);
    m_BufferParams.push_back(GpuProgramBufferParameter{nameId, index, value, value2});
}

// Run it after the last parameter is added: sorting changes the positions that packed records
// refer to, and the counts describe the sorted lists. The result is an upper bound used to reserve
// memory, not the exact packed size.
void GpuProgramParameters::CalculateValuesSize()
{
    SortValueParams(m_ValueParams);
    CountKinds(m_ValueParams, m_ScalarCount, m_VectorCount, m_MatrixCount);
    uint32_t size = SectionSizeBound(m_ValueParams, m_ScalarCount, m_VectorCount);
    for (GpuProgramConstantBuffer& cb : m_ConstantBuffers)
    {
        SortValueParams(cb.values);
        CountKinds(cb.values, cb.scalarCount, cb.vectorCount, cb.matrixCount);
        size += SectionSizeBound(cb.values, cb.scalarCount, cb.vectorCount);
    }
    // Each texture takes 12 bytes, and the final 8 cover the texture count and the closing marker.
    // A buffer parameter is allowed 20 bytes although PrepareValues writes 8, and per-draw
    // constant buffers are counted in full although they pack to 4.
    size += 20 * static_cast<uint32_t>(m_BufferParams.size()) + 12 * static_cast<uint32_t>(m_TextureParams.size()) + 8;
    m_ValuesSize = size;
}

// The packed buffer

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* properties, const ShaderPropertySheet* globals,
                                         const BuiltinShaderParamValues& builtins, std::vector<uint8_t>& buffer) const
{
    // The block is appended behind whatever the buffer already holds, such as the blocks of
    // earlier stages, so the present size is added to the bound.
    buffer.reserve(buffer.size() + m_ValuesSize);
    WriteSection(buffer, m_ValueParams, m_ScalarCount, m_VectorCount, properties, globals, builtins);
    for (const GpuProgramConstantBuffer& cb : m_ConstantBuffers)
    {
        // A per-draw buffer still gets an empty section, so the n-th section after the program's
        // own always belongs to the n-th constant buffer.
        if (cb.IsPerDraw())
            AppendU32(buffer, kSectionEnd);
        else
            WriteSection(buffer, cb.values, cb.scalarCount, cb.vectorCount, properties, globals, builtins);
    }

    // The count, then for each texture its unit, sampler slot and id. This order and size must
    // match GfxTextureParam, because ApplyTextureParamsFromBuffer reads the records in place.
    AppendU32(buffer, static_cast<uint32_t>(m_TextureParams.size()));
    for (const GpuProgramTextureParameter& p : m_TextureParams)
    {
        AppendU32(buffer, static_cast<uint32_t>(p.index));
        AppendU32(buffer, static_cast<uint32_t>(p.samplerIndex));
        AppendU32(buffer, LookUpTexture(p, properties, globals, builtins));
    }

    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        // A buffer parameter that neither sheet holds is still written, with handle 0. The global
        // sheet is asked only when the draw's sheet is null or lacks the name.
        uint32_t handle = 0;
        if (!(properties && properties->FindBuffer(m_BufferParams[i].nameId, &handle)) && globals)
            globals->FindBuffer(m_BufferParams[i].nameId, &handle);
        AppendU32(buffer, static_cast<uint32_t>(i));
        AppendU32(buffer, handle);
    }
    // Ends the pairs of parameter position and handle. They carry no count, so a reader has to
    // stop at this value.
    AppendU32(buffer, 0xffffffffu);
}

// Same layout as PrepareValues, but with only what the one sheet holds. Built-in ids, the global
// sheet and default textures are not consulted here.
void GpuProgramParameters::PrepareOverridingValues(const ShaderPropertySheet& sheet, std::vector<uint8_t>& buffer) const
{
    WriteOverridingSection(buffer, m_ValueParams, m_ScalarCount, m_VectorCount, sheet);
    for (const GpuProgramConstantBuffer& cb : m_ConstantBuffers)
    {
        if (cb.IsPerDraw())
            AppendU32(buffer, kSectionEnd);
        else
            WriteOverridingSection(buffer, cb.values, cb.scalarCount, cb.vectorCount, sheet);
    }

    // The number of matching textures is known only after the loop, so a zero is put here and
    // patched later. The offset stays correct even if the vector reallocates meanwhile.
    const size_t countAt = buffer.size();
    AppendU32(buffer, 0);
    uint32_t textureCount = 0;
    for (const GpuProgramTextureParameter& p : m_TextureParams)
    {
        const ShaderPropertyTexture* entry = sheet.FindTexture(p.nameId);
        if (!TextureMatches(entry, p.dim))
            continue;
        AppendU32(buffer, static_cast<uint32_t>(p.index));
        AppendU32(buffer, static_cast<uint32_t>(p.samplerIndex));
        AppendU32(buffer, entry->textureID);
        ++textureCount;
    }
    if (textureCount)
        PatchU32(buffer, countAt, textureCount);

    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        uint32_t handle;
        // A buffer that the sheet lacks gets no pair, whereas PrepareValues would write handle 0
        // for it.
        if (!sheet.FindBuffer(m_BufferParams[i].nameId, &handle))
            continue;
        AppendU32(buffer, static_cast<uint32_t>(i));
        AppendU32(buffer, handle);
    }
    AppendU32(buffer, 0xffffffffu);
}

// Appends a block for each stage that has both a program and parameters, and reports where it
// begins as an offset, because a later stage may still move the buffer. A program without
// parameters is passed on with the offset SIZE_MAX; a stage without a program gets null parameters
// as well.
void PrepareGpuProgramParametersForStages(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                          const ShaderPropertySheet* properties, const ShaderPropertySheet* globals,
                                          const BuiltinShaderParamValues& builtins, std::vector<uint8_t>& buffer,
                                          GpuProgram** outPrograms, const GpuProgramParameters** outParameters,
                                          size_t* outOffsets)
{
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        outPrograms[stage] = programs[stage];
        outParameters[stage] = programs[stage] ? parameters[stage] : nullptr;
        outOffsets[stage] = SIZE_MAX;
        if (programs[stage] == nullptr || parameters[stage] == nullptr)
            continue;
        outOffsets[stage] = buffer.size();
        parameters[stage]->PrepareValues(properties, globals, builtins, buffer);
    }
}

// Packs all stages into an emptied buffer and turns the offsets into pointers once it has stopped
// growing. The pointers in out.values are good only until the buffer is next changed, so the
// buffer must outlive their use.
void PrepareStagePrograms(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet& properties,
                          const ShaderPropertySheet* globals, const BuiltinShaderParamValues& builtins, std::vector<uint8_t>& buffer,
                          PreparedStagePrograms& out)
{
    buffer.clear();
    size_t offsets[kShaderTypeCount] = {};
    PrepareGpuProgramParametersForStages(programs, parameters, &properties, globals, builtins, buffer, out.programs, out.parameters, offsets);
    // Pointers only now: the buffer may have moved while it grew.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        out.values[stage] = out.programs[stage] != nullptr && offsets[stage] != SIZE_MAX ? buffer.data() + offsets[stage] : nullptr;
}

// The cursor must stand on the texture count, after the last constant-buffer section. The returned
// cursor stands on the first buffer pair: with 2 textures it has moved 4 + 2 * 12 = 28 bytes.
const uint8_t* ApplyTextureParamsFromBuffer(const uint8_t* cursor, GfxDevice& device, ShaderType stage)
{
    uint32_t count;
    std::memcpy(&count, cursor, 4);
    cursor += 4;
    if (count != 0)
        device.SetTextures(stage, static_cast<int>(count), reinterpret_cast<const GfxTextureParam*>(cursor));
    return cursor + size_t(count) * sizeof(GfxTextureParam);
}

// Program creation

CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    // Deletes what is still held, so code that takes over params or channelAssigns must set the
    // member to null or the object is deleted twice.
    if (params)
        QORVA_DELETE(params, kMemShader);
    if (channelAssigns)
        QORVA_DELETE(channelAssigns, kMemShader);
}

GpuProgramParameters& CreateGpuProgramOutput::CreateParams()
{
    // Made on first use; later calls return the same object, so several steps of a creation can
    // add to one set of parameters.
    if (params == nullptr)
        params = QORVA_NEW(GpuProgramParameters, kMemShader)();
    return *params;
}

ChannelAssigns& CreateGpuProgramOutput::CreateChannelAssigns()
{
    if (channelAssigns == nullptr)
        channelAssigns = QORVA_NEW(ChannelAssigns, kMemShader)();
    return *channelAssigns;
}

// Frees a variant and all it holds; null is accepted. The program is released through the device,
// and the variant itself goes last because its members are read up to then.
void DestroyGpuProgramVariantShared(GfxDevice& device, GpuProgramVariant* variant)
{
    if (variant == nullptr)
        return;
    if (variant->program)
        device.DestroyGpuProgram(variant->program);
    if (variant->parameters)
        QORVA_DELETE(variant->parameters, kMemShader);
    if (variant->instancing)
        QORVA_DELETE(variant->instancing, kMemShader);
    QORVA_DELETE(variant, kMemShader);
}

// The legacy renderer kGfxRendererOpenGL is not among these; its programs belong to a family of
// their own.
static bool IsGLRenderer(GfxDeviceRenderer r)
{
    return r == kGfxRendererOpenGLES20 || r == kGfxRendererOpenGLES3x || r == kGfxRendererOpenGLCore;
}

static bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// Two kinds of refusal come back: kGpuProgramNone for a known type that this renderer or its level
// cannot run, and kGpuProgramUnrecognised for a type that CreateGpuProgramOfType reports as an
// error. On D3D11, type 15 gives None at feature level 2 and the vertex family at level 3, while
// type 13 does the reverse.
GpuProgramFamily GetGpuProgramFamily(ShaderGpuProgramType type, GfxDeviceRenderer renderer,
                                     const GraphicsCapabilities& caps)
{
    const int level = caps.glLevel;
    const bool d3d11 = renderer == kGfxRendererD3D11;
    const bool xboxOne = renderer == 14;
    const bool d3d11Level9 = d3d11 && InRange(caps.d3d11FeatureLevel, 0, 2);
    const bool d3d11Level10 = d3d11 && caps.d3d11FeatureLevel >= 3;
    // Has to come before the switch, where types 13 to 22 are tested for D3D11 and renderer 14
    // only and would give None on D3D12.
    if (renderer == kGfxRendererD3D12 && InRange(type, 13, 22))
        return kGpuProgramD3D12;
    switch (type)
    {
        // A text program (a shader's sub-program written inline) is compiled from its text; the
        // GL devices' text is GLSL.
        case 0:
            return IsGLRenderer(renderer)              ? kGpuProgramGLES
                   : renderer == kGfxRendererOpenGL    ? kGpuProgramGLLegacy
                                                       : kGpuProgramUnrecognised;
        case 1: return renderer == kGfxRendererOpenGL ? kGpuProgramGLLegacy : kGpuProgramNone;
        // For types 2 to 5 a capability flag can stand in for the level: type 3 passes at level 3
        // or 4, and at level 9 only if glslFlags[0] is set. Types 6 to 8 go by the level alone.
        case 2: return IsGLRenderer(renderer) && (level == 4 || caps.glslFlags[0]) ? kGpuProgramGLES : kGpuProgramNone;
        case 3: return IsGLRenderer(renderer) && (InRange(level, 3, 4) || caps.glslFlags[0]) ? kGpuProgramGLES : kGpuProgramNone;
        case 4: return IsGLRenderer(renderer) && (InRange(level, 2, 4) || caps.glslFlags[1]) ? kGpuProgramGLES : kGpuProgramNone;
        case 5: return IsGLRenderer(renderer) && (InRange(level, 1, 4) || caps.glslFlags[2]) ? kGpuProgramGLES : kGpuProgramNone;
        case 6: return IsGLRenderer(renderer) && InRange(level, 6, 13) ? kGpuProgramGLES : kGpuProgramNone;
        case 7: return IsGLRenderer(renderer) && InRange(level, 9, 13) ? kGpuProgramGLES : kGpuProgramNone;
        case 8: return IsGLRenderer(renderer) && InRange(level, 11, 13) ? kGpuProgramGLES : kGpuProgramNone;
        case 9: case 10: return renderer == kGfxRendererD3D9 ? kGpuProgramD3D9Vertex : kGpuProgramNone;
        case 11: case 12: return renderer == kGfxRendererD3D9 ? kGpuProgramD3D9Pixel : kGpuProgramNone;
        case 13: return d3d11Level9 || xboxOne ? kGpuProgramD3D11Vertex : kGpuProgramNone;
        case 14: return d3d11Level9 || xboxOne ? kGpuProgramD3D11Pixel : kGpuProgramNone;
        case 15: case 16: return d3d11Level10 || xboxOne ? kGpuProgramD3D11Vertex : kGpuProgramNone;
        case 17: case 18: return d3d11Level10 || xboxOne ? kGpuProgramD3D11Pixel : kGpuProgramNone;
        case 19: case 20: return d3d11 || xboxOne ? kGpuProgramD3D11Geometry : kGpuProgramNone;
        case 21: return d3d11 || xboxOne ? kGpuProgramD3D11Hull : kGpuProgramNone;
        case 22: return d3d11 || xboxOne ? kGpuProgramD3D11Domain : kGpuProgramNone;
        case 23: case 24: return kGpuProgramNone;
        default: return kGpuProgramUnrecognised;
    }
}

GpuProgram* CreateGpuProgramOfType(ShaderGpuProgramType type, const uint8_t* source, uint32_t sourceSize,
                                   CreateGpuProgramOutput& output)
{
    // Asks the real device, not the calling thread's current one. Without a real device the null
    // renderer is assumed.
    GfxDevice* real = GetRealGfxDevice();
    const GfxDeviceRenderer renderer = real ? real->GetRenderer() : kGfxRendererNull;
    const GpuProgramFamily family = GetGpuProgramFamily(type, renderer, GetGraphicsCapabilities());
    if (family == kGpuProgramUnrecognised)
    {
        ErrorString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                    "shader asset from an old Qorva version.");
        return nullptr;
    }
    // Returns null without a message: a program meant for another renderer is an expected case,
    // unlike an unrecognised type.
    if (family == kGpuProgramNone)
        return nullptr;
    return CreateBackEndGpuProgram(family, type, source, sourceSize, output);
}

// Returns 1 for unsupported and 0 otherwise, judged by the calling thread's device. With no device
// or the null renderer nothing counts as unsupported, and neither do type 0 and unknown types. It
// is not the exact inverse of GetGpuProgramFamily: types 2 to 5 go by the GL level here and ignore
// glslFlags.
int IsShaderProgramTypeUnsupported(ShaderGpuProgramType type)
{
    GfxDevice* device = GetGfxDevice();
    const GfxDeviceRenderer renderer = device ? device->GetRenderer() : kGfxRendererNull;
    if (renderer == kGfxRendererNull)
        return 0;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const int level = caps.glLevel;
    const bool gl = IsGLRenderer(renderer);
    const int featureLevel = caps.d3d11FeatureLevel;
    switch (type)
    {
        case 1: return renderer == kGfxRendererOpenGL ? 0 : 1;
        case 2: return gl && level == 4 ? 0 : 1;
        case 3: return gl && InRange(level, 3, 4) ? 0 : 1;
        case 4: return gl && InRange(level, 2, 4) ? 0 : 1;
        case 5: return gl && InRange(level, 1, 4) ? 0 : 1;
        case 6: return gl && InRange(level, 6, 13) ? 0 : 1;
        case 7: return gl && InRange(level, 9, 13) ? 0 : 1;
        case 8: return gl && InRange(level, 11, 13) ? 0 : 1;
        case 9: case 10: case 11: case 12: return renderer == kGfxRendererD3D9 ? 0 : 1;
        case 13: case 14: return renderer == kGfxRendererD3D11 && InRange(featureLevel, 0, 2) ? 0 : 1;
        case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 22:
            return (renderer == kGfxRendererD3D11 && featureLevel >= 3) || renderer == 14 ||
                           renderer == kGfxRendererD3D12
                       ? 0
                       : 1;
        case 23: case 24: return 1;
        default: return 0;
    }
}

// Names

int ShaderChannelFromName(const char* name)
{
    // The position in the table is the returned channel, so the order must follow ShaderChannel.
    static const char* const kNames[kShaderChannelCount] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD",
                                                            "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const char* a = name;
        const char* b = kNames[channel];
        // Upper-cases only the given name, as the table is already in capitals. The cast matters
        // because toupper is undefined for negative char values.
        while (*a && *b && std::toupper(static_cast<unsigned char>(*a)) == *b)
        {
            ++a;
            ++b;
        }
        // Both strings must end together, otherwise a prefix would match: "TEXCOORD1" passes over
        // the entry "TEXCOORD" and gives 4, while "texcoord" gives 3 and "TEXCOORD0" gives -1.
        if (*a == 0 && *b == 0)
            return channel;
    }
    return -1;
}

bool IsArrayUniformName(const char* name, int length, int arraySize, bool* outEndsWithIndex0)
{
    // At least one character must stand before "[0]", hence the minimum of 4. Only bytes within
    // length are read, so the name needs no terminator. "bones[0]" with length 8 counts as an
    // array even when arraySize is 1.
    const bool endsWithIndex0 = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (outEndsWithIndex0)
        *outEndsWithIndex0 = endsWithIndex0;
    return endsWithIndex0 || arraySize > 1;
}
