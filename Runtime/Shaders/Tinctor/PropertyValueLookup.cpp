/*
 * Resolves a shader property id to a pointer to its value and reports where the value was found.
 * Ids marked as builtin go to the device's builtin values; others are searched in the material
 * sheet and then in the global one, so the material wins, and a shared fallback is returned when
 * neither has the property. Texture and buffer lookups also pass over entries that exist but are
 * empty. The results point into the sheets, the builtins or static storage, so they hold only
 * while that storage stays in place.
 */
#include "Shaders/Tinctor/PropertyValueLookup.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"

#include <cstring>

namespace
{
// The fallbacks have static storage because lookups return pointers to them.
const float kZeroVector[4] = {0, 0, 0, 0};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const ComputeBufferID kZeroBuffer = 0;

// Either of the top two bits marks a builtin, and the remaining 30 bits are its index: 0x40000005
// is builtin 5, while 5 is an ordinary name id. -1 has both bits set too, so it must be excluded
// first.
bool IsBuiltinID(int id) { return id != -1 && (static_cast<uint32_t>(id) & 0xC0000000u) != 0; }

const BuiltinShaderParamValues& CurrentBuiltins()
{
    // Stands in when there is no device; being static, it can be returned by reference.
    static const BuiltinShaderParamValues kEmpty;
    const GfxDevice* device = GetThreadOrMainGfxDevice();
    return device ? device->GetBuiltinParamValues() : kEmpty;
}

// The first entry of the id in the sheet's range of that type, or -1.
int FindInRange(const ShaderPropertySheet* sheet, ShaderPropertyType type, int id)
{
    // A missing sheet counts as empty, so callers may pass null for either one.
    if (sheet == nullptr)
        return -1;
    for (int i = sheet->GetRangeStart(type), end = sheet->GetRangeEnd(type); i < end; ++i)
        if (sheet->GetNameID(i) == id)
            return i;
    return -1;
}

PropertyValueRef LookupValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                             ShaderPropertyType type, const void* fallback, PropertyValueSource& source)
{
    const ShaderPropertySheet* sheets[2] = {material, global};
    // The loop index doubles as the reported source kind, 0 for the material and 1 for the global
    // sheet, so the order of the array matters.
    for (int kind = 0; kind < 2; ++kind)
    {
        const int index = FindInRange(sheets[kind], type, id);
        if (index >= 0)
        {
            const int arraySize = sheets[kind]->GetArraySize(index);
            // The source index counts from the start of the type's range: entry 15 in a range
            // starting at 12 is reported as 3. Texture and buffer lookups report a data offset
            // instead.
            source = PropertyValueSource{index - sheets[kind]->GetRangeStart(type), kind};
            // An array size of 0 denotes a single value and becomes a count of 1; a size of 8
            // stays 8.
            return PropertyValueRef{sheets[kind]->GetValueData(index), static_cast<uint16_t>(arraySize ? arraySize : 1)};
        }
    }
    source = PropertyValueSource{-1, PropertyValueSource::kNotFound};
    return PropertyValueRef{fallback, 1};
}

// A texture id of 0 means nothing is assigned, so such an entry never fits, whatever its
// dimension.
bool Fits(const TextureValue& value, TextureDimension requested)
{
    return value.textureID != 0 && (value.dim == requested || requested == kTexDimAny);
}

// The default texture record of each dimension (id from the texture code's defaults).
const TextureValue* DefaultTextureRecord(TextureDimension dim)
{
    // The caller gets a pointer into this array, so it must outlive the call, and one copy per
    // thread avoids races. A later call for the same dimension rewrites the same record.
    thread_local TextureValue records[8];
    // Dimensions outside 0 to 7 share record 0, which keeps the index within the array.
    const int d = dim >= 0 && dim < 8 ? dim : 0;
    records[d] = TextureValue{GetDefaultTextureForDimension(d), d};
    return &records[d];
}
}  // namespace

PropertyValueRef LookupFloatProperty(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                     const ShaderPropertySheet* global, int id, PropertyValueSource& source)
{
    // Reported as kNoProperty rather than kNotFound, so a caller can tell an unset id from a
    // property that no sheet holds.
    if (id == -1)
    {
        source = PropertyValueSource{-1, PropertyValueSource::kNoProperty};
        return PropertyValueRef{kZeroVector, 1};
    }
    if (IsBuiltinID(id))
    {
        const int index = id & 0x3FFFFFFF;
        source = PropertyValueSource{index, PropertyValueSource::kBuiltin};
        // Builtin floats are read from the vector values; the result points at the vector's start
        // with a count of 1.
        return PropertyValueRef{builtins.GetVectorParam(index), 1};
    }
    return LookupValue(material, global, id, kShaderPropFloat, kZeroVector, source);
}

PropertyValueRef LookupVectorProperty(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                      const ShaderPropertySheet* global, int id, PropertyValueSource& source)
{
    if (id == -1)
    {
        source = PropertyValueSource{-1, PropertyValueSource::kNoProperty};
        return PropertyValueRef{kZeroVector, 1};
    }
    if (IsBuiltinID(id))
    {
        const int index = id & 0x3FFFFFFF;
        source = PropertyValueSource{index, PropertyValueSource::kBuiltin};
        // Builtin vectors can be arrays, so the count comes from the builtin's own table.
        return PropertyValueRef{builtins.GetVectorParam(index), static_cast<uint16_t>(GetBuiltinVectorParamArraySize(index))};
    }
    return LookupValue(material, global, id, kShaderPropVector, kZeroVector, source);
}

// The fallback is the identity rather than zeros, so a transform by an unset matrix leaves its
// input unchanged.
PropertyValueRef LookupMatrixProperty(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                      const ShaderPropertySheet* global, int id, PropertyValueSource& source)
{
    if (id == -1)
    {
        source = PropertyValueSource{-1, PropertyValueSource::kNoProperty};
        return PropertyValueRef{kIdentity, 1};
    }
    if (IsBuiltinID(id))
    {
        const int index = id & 0x3FFFFFFF;
        source = PropertyValueSource{index, PropertyValueSource::kBuiltin};
        return PropertyValueRef{builtins.GetMatrixParam(index), static_cast<uint16_t>(GetBuiltinMatrixParamArraySize(index))};
    }
    return LookupValue(material, global, id, kShaderPropMatrix, kIdentity, source);
}

const BuiltinTexEnvValue* LookupBuiltinTexture(const BuiltinShaderParamValues& builtins, int id, TextureDimension requested)
{
    const int index = id & 0x3FFFFFFF;
    // The mask has removed the sign bit, so only the upper bound needs a test.
    if (index >= kShaderTexEnvCount)
        return nullptr;
    const BuiltinTexEnvValue& entry = builtins.GetTexEnvParam(index);
    if (entry.textureID == 0 || (entry.dim != requested && requested != kTexDimAny))
        return nullptr;
    return &entry;
}

const TextureValue* LookupTextureProperty(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                          const ShaderPropertySheet* global, int id, TextureDimension requested,
                                          PropertyValueSource& source)
{
    // An id of -1 has no branch of its own here: it is not a builtin, so it goes through the sheet
    // search like an ordinary id. A builtin without a fitting texture also falls through to the
    // sheets.
    if (IsBuiltinID(id))
    {
        if (const BuiltinTexEnvValue* entry = LookupBuiltinTexture(builtins, id, requested))
        {
            source = PropertyValueSource{id & 0x3FFFFFFF, PropertyValueSource::kBuiltin};
            // The cast relies on both records beginning with the same texture id and dimension
            // fields; the slot cast below relies on the same, so these layouts must change
            // together.
            return reinterpret_cast<const TextureValue*>(entry);
        }
    }
    const ShaderPropertySheet* sheets[2] = {material, global};
    for (int kind = 0; kind < 2; ++kind)
    {
        const int index = FindInRange(sheets[kind], kShaderPropTexture, id);
        if (index < 0)
            continue;
        const TexturePropertySlot& slot = sheets[kind]->GetTextureSlot(index);
        const TextureValue* value = reinterpret_cast<const TextureValue*>(&slot);
        if (Fits(*value, requested))
        {
            source = PropertyValueSource{static_cast<int>(sheets[kind]->GetDataOffset(index)), kind};
            return value;
        }
        // The slot's default is tried before moving to the next sheet. A material slot with no
        // texture but a fitting builtin default therefore wins over a texture set in the global
        // sheet.
        if (IsBuiltinID(slot.defaultName))
        {
            if (const BuiltinTexEnvValue* entry = LookupBuiltinTexture(builtins, slot.defaultName, requested))
            {
                source = PropertyValueSource{slot.defaultName & 0x3FFFFFFF, PropertyValueSource::kBuiltin};
                return reinterpret_cast<const TextureValue*>(entry);
            }
        }
    }
    source = PropertyValueSource{-1, PropertyValueSource::kNotFound};
    return DefaultTextureRecord(requested);
}

const ComputeBufferID* LookupBufferProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                            PropertyValueSource& source)
{
    if (id == -1)
    {
        source = PropertyValueSource{-1, PropertyValueSource::kNoProperty};
        return &kZeroBuffer;
    }
    const ShaderPropertySheet* sheets[2] = {material, global};
    for (int kind = 0; kind < 2; ++kind)
    {
        const int index = FindInRange(sheets[kind], kShaderPropBuffer, id);
        if (index < 0)
            continue;
        const ComputeBufferID* value = reinterpret_cast<const ComputeBufferID*>(sheets[kind]->GetValueData(index));
        // A zero handle counts as unset, so an empty material entry lets the global sheet supply
        // the buffer.
        if (*value != 0)
        {
            source = PropertyValueSource{static_cast<int>(sheets[kind]->GetDataOffset(index)), kind};
            return value;
        }
    }
    source = PropertyValueSource{-1, PropertyValueSource::kNotFound};
    return &kZeroBuffer;
}

PropertyValueRef LookupFloatProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                     PropertyValueSource& source)
{
    // The builtins are fetched from the current device on each call; code that already has them
    // can use the overload taking them.
    return LookupFloatProperty(CurrentBuiltins(), material, global, id, source);
}

PropertyValueRef LookupVectorProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                      PropertyValueSource& source)
{
    return LookupVectorProperty(CurrentBuiltins(), material, global, id, source);
}

PropertyValueRef LookupMatrixProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                      PropertyValueSource& source)
{
    return LookupMatrixProperty(CurrentBuiltins(), material, global, id, source);
}

const TextureValue* LookupTextureProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                          TextureDimension requested, PropertyValueSource& source)
{
    return LookupTextureProperty(CurrentBuiltins(), material, global, id, requested, source);
}

void ResolveTextureBinding(const TextureValue& value, int unit, int sampler, GfxTextureParam& out)
{
    out.textureIndex = unit;
    out.samplerIndex = sampler;
    // An id of 0 is replaced by the default texture for the value's own dimension.
    out.textureID = value.textureID != 0 ? value.textureID : GetDefaultTextureForDimension(value.dim);
}

void InitTexturePropertyDefault(TexturePropertySlot& slot, TextureDimension expectedDim, const char* defaultTextureName)
{
    // With id 0 the slot does not fit any request, so LookupTextureProperty turns to defaultName
    // until a texture is assigned.
    slot.textureID = 0;
    slot.expectedDim = expectedDim;
    Tinctor::FastPropertyName name;
    // A null or empty name skips Init, and defaultName then takes the index a fresh
    // FastPropertyName starts with.
    if (defaultTextureName != nullptr && defaultTextureName[0] != '\0')
        name.Init(defaultTextureName);
    slot.defaultName = name.index;
}
