#pragma once

// Where a pass finds the value of a property id when it is drawn: built-in ids in the device's
// built-in values, other ids in the material sheet, then the global sheet, then a fixed default.

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/ShaderPropertySheet.h"

struct PropertyValueRef
{
    const void* value;
    uint16_t arrayLength;
};

// The start that texture slots, built-in texture entries and default texture records share.
struct TextureValue
{
    TextureID textureID;
    TextureDimension dim;
};

struct PropertyValueSource
{
    enum Kind
    {
        kMaterial = 0,
        kGlobal = 1,
        kBuiltin = 2,
        kNoProperty = 3,
        kNotFound = 4
    };
    int index;
    int kind;
};

// Each lookup reads the given device's built-in values; the forms without them use the calling
// thread's device (or the main one).
PropertyValueRef LookupFloatProperty(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                     const ShaderPropertySheet* global, int id, PropertyValueSource& source);
PropertyValueRef LookupVectorProperty(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                      const ShaderPropertySheet* global, int id, PropertyValueSource& source);
PropertyValueRef LookupMatrixProperty(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                      const ShaderPropertySheet* global, int id, PropertyValueSource& source);
// A texture value (all kinds begin with the TextureID and its assigned dimension) that fits the
// requested dimension (6 = any).
const TextureValue* LookupTextureProperty(const BuiltinShaderParamValues& builtins,
                                                 const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                 int id, TextureDimension requested, PropertyValueSource& source);
const ComputeBufferID* LookupBufferProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                            PropertyValueSource& source);
const BuiltinTexEnvValue* LookupBuiltinTexture(const BuiltinShaderParamValues& builtins, int id, TextureDimension requested);

PropertyValueRef LookupFloatProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                     PropertyValueSource& source);
PropertyValueRef LookupVectorProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                      PropertyValueSource& source);
PropertyValueRef LookupMatrixProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int id,
                                      PropertyValueSource& source);
const TextureValue* LookupTextureProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                 int id, TextureDimension requested, PropertyValueSource& source);

// The binding of a texture value: its id, or the default texture of its dimension when it has none.
void ResolveTextureBinding(const TextureValue& value, int unit, int sampler, GfxTextureParam& out);
// The first four slot fields from a shader's declared texture default (the assigned dimension is
// left as it is).
void InitTexturePropertyDefault(TexturePropertySlot& slot, TextureDimension expectedDim, const char* defaultTextureName);
