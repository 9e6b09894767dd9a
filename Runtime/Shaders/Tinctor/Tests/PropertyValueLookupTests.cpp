// The lookup order of drawn property values (built-ins, material sheet, global sheet) and the
// defaults, by property type.

#include "Shaders/Tinctor/PropertyValueLookup.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Wraps a raw number as a property name, so the tests choose ids without interning any text.
Tinctor::FastPropertyName Id(int index)
{
    Tinctor::FastPropertyName name;
    name.index = index;
    return name;
}
// The top two bits of an id select the built-in table (01 vectors, 10 matrices, 11 textures) and
// the low bits are the index in it: 0x40000000 + 38 is expected to report index 38. The casts are
// needed because the literals from 0x80000000 up do not fit a signed int.
const int kBuiltinVector = 0x40000000 + 38;
const int kBuiltinMatrix = (int)0x80000000 + 3;
const int kBuiltinWhite = (int)0xC0000000;
const int kBuiltinBlackCube = (int)0xC0000000 + 8;
}  // namespace

// Fills both sheets and the built-ins with distinguishable numbers, then checks for each id which
// source wins, the value's first float, its array length and its index within that source.
TEST(PropertyValueLookup, OrderAndDefaultsOfValues)
{
    BuiltinShaderParamValues builtins;
    builtins.SetVectorParam(38, 7, 8, 9, 10);
    builtins.GetMatrixParam(3)[0] = 42.0f;
    ShaderPropertySheet material, global;
    // Id 1 is in both sheets with different values, so reading 1 rather than 2 proves that the
    // material goes first.
    material.SetFloat(Id(1), 1.0f);
    global.SetFloat(Id(1), 2.0f);
    global.SetFloat(Id(2), 3.0f);
    const float array[3] = {4, 5, 6};
    // No data is passed here, and the case for id 3 expects two vectors that read as zero.
    global.SetArray(Id(3), kShaderPropVector, nullptr, 16, 2);
    // This is the material's second float property after id 1, hence index 1 and length 3 in its
    // case.
    material.SetArray(Id(4), kShaderPropFloat, array, 4, 3);

    struct Case
    {
        int type;  // 0 float, 1 vector, 2 matrix
        int id;
        float first;
        int length;
        int kind;
        // Position among the source's properties of the same type: global id 3 is vector 0
        // although two floats were set before it. Defaults report -1.
        int index;
    };
    // An id no source holds and the id -1 give the same default value but different kinds, so
    // callers can tell a missing value from no property at all. A float lookup of a built-in
    // vector reads its first component, 7.
    const Case cases[] = {
        {0, 1, 1.0f, 1, PropertyValueSource::kMaterial, 0},  // both sheets: the material's
        {0, 2, 3.0f, 1, PropertyValueSource::kGlobal, 1},
        {0, 4, 4.0f, 3, PropertyValueSource::kMaterial, 1},
        {0, 99, 0.0f, 1, PropertyValueSource::kNotFound, -1},
        {0, -1, 0.0f, 1, PropertyValueSource::kNoProperty, -1},
        {0, kBuiltinVector, 7.0f, 1, PropertyValueSource::kBuiltin, 38},
        {1, kBuiltinVector, 7.0f, 1, PropertyValueSource::kBuiltin, 38},
        {1, 0x40000000, 0.0f, 8, PropertyValueSource::kBuiltin, 0},  // light colours: an array of 8
        {1, 3, 0.0f, 2, PropertyValueSource::kGlobal, 0},
        {1, 98, 0.0f, 1, PropertyValueSource::kNotFound, -1},
        {2, -1, 1.0f, 1, PropertyValueSource::kNoProperty, -1},  // the identity
        {2, 97, 1.0f, 1, PropertyValueSource::kNotFound, -1},
        {2, kBuiltinMatrix, 42.0f, 1, PropertyValueSource::kBuiltin, 3},
        {2, (int)0x80000006, 0.0f, 4, PropertyValueSource::kBuiltin, 6},  // world-to-shadow: 4
    };
    for (const Case& c : cases)
    {
        PropertyValueSource source;
        const PropertyValueRef ref = c.type == 0   ? LookupFloatProperty(builtins, &material, &global, c.id, source)
                                     : c.type == 1 ? LookupVectorProperty(builtins, &material, &global, c.id, source)
                                                   : LookupMatrixProperty(builtins, &material, &global, c.id, source);
        // The value pointer is untyped; a float, a vector and a matrix can all be checked through
        // their first float.
        EXPECT_EQ(*static_cast<const float*>(ref.value), c.first) << c.type << " " << c.id;
        EXPECT_EQ(ref.arrayLength, c.length) << c.type << " " << c.id;
        EXPECT_EQ(source.kind, c.kind) << c.type << " " << c.id;
        EXPECT_EQ(source.index, c.index) << c.type << " " << c.id;
    }
    PropertyValueSource source;
    // The table sees only first floats, so the rest of the defaults is sampled here: the fourth
    // component of the zero vector, then a diagonal element (5 = 1 * 4 + 1) and an off-diagonal
    // one of the identity. The last lookup also passes null sheets.
    const float* vector = static_cast<const float*>(LookupVectorProperty(builtins, &material, &global, 98, source).value);
    EXPECT_EQ(vector[3], 0.0f);
    const float* identity = static_cast<const float*>(LookupMatrixProperty(builtins, nullptr, nullptr, -1, source).value);
    EXPECT_EQ(identity[5], 1.0f);
    EXPECT_EQ(identity[4], 0.0f);
}

// Covers the texture search, where a candidate must also have the requested dimension, then
// binding resolution, buffers and the set-up of a texture slot.
TEST(PropertyValueLookup, TexturesByDimensionAndBuffers)
{
    BuiltinShaderParamValues builtins;
    // Slots 0 and 8 are the low bits of kBuiltinWhite and kBuiltinBlackCube, which is how the
    // defaults below reach textures 501 and 508.
    builtins.GetTexEnvParam(0) = BuiltinTexEnvValue{501, kTexDim2D, 6, -1};   // white
    builtins.GetTexEnvParam(8) = BuiltinTexEnvValue{508, kTexDimCUBE, 6, -1};  // blackCube
    // This registration outlives the test's local objects, so it is set back to 0 further down to
    // keep 900 out of other tests.
    SetDefaultTextureForDimension(kTexDim2D, 900);
    ShaderPropertySheet material, global;
    // A 3D texture where the program wants 2D, with a built-in default that fits.
    TexturePropertyDefault whiteDefault;
    whiteDefault.defaultName = kBuiltinWhite;
    // Asked for 2D, id 10 skips its own 3D texture 30 and yields 501 through the default; asked
    // for 3D or any dimension, it yields 30.
    material.AddTextureProperty(Id(10), &whiteDefault);
    material.SetTextureProperty(Id(10), 30, kTexDim3D);
    // The same with a default that does not fit: the global sheet is searched next.
    TexturePropertyDefault cubeDefault;
    cubeDefault.defaultName = kBuiltinBlackCube;
    material.AddTextureProperty(Id(11), &cubeDefault);
    material.SetTextureProperty(Id(11), 31, kTexDim3D);
    global.SetTextureProperty(Id(11), 41, kTexDim2D);
    material.SetTextureProperty(Id(12), 32, kTexDim3D);  // nothing fits anywhere
    global.SetTextureProperty(Id(13), 43, kTexDim2D);

    struct Case
    {
        int id;
        TextureDimension requested;
        TextureID texture;
        int kind;
    };
    // A failed texture search ends at the default registered for the requested dimension: 900 for
    // 2D, 0 for cube. Unlike the value lookups, id -1 reports kNotFound here.
    const Case cases[] = {
        {10, kTexDim2D, 501, PropertyValueSource::kBuiltin},  {10, kTexDim3D, 30, PropertyValueSource::kMaterial},
        {10, kTexDimAny, 30, PropertyValueSource::kMaterial}, {11, kTexDim2D, 41, PropertyValueSource::kGlobal},
        {12, kTexDim2D, 900, PropertyValueSource::kNotFound}, {13, kTexDim2D, 43, PropertyValueSource::kGlobal},
        {-1, kTexDim2D, 900, PropertyValueSource::kNotFound}, {kBuiltinWhite, kTexDim2D, 501, PropertyValueSource::kBuiltin},
        {kBuiltinWhite, kTexDimCUBE, 0, PropertyValueSource::kNotFound},  // no default cube texture registered
    };
    for (const Case& c : cases)
    {
        PropertyValueSource source;
        const TextureValue* value = LookupTextureProperty(builtins, &material, &global, c.id, c.requested, source);
        // Even a failed search returns a value to read, and the assertion stops the test before a
        // null would be dereferenced.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->textureID, c.texture) << c.id << " " << c.requested;
        EXPECT_EQ(source.kind, c.kind) << c.id << " " << c.requested;
    }
    GfxTextureParam binding;
    // Texture id 0 is replaced by the default for its dimension, 900, while a non-zero id such as
    // 77 passes through unchanged. The two index arguments are copied into the binding.
    ResolveTextureBinding(TextureValue{0, kTexDim2D}, 3, 4, binding);
    EXPECT_EQ(binding.textureID, 900u);
    EXPECT_EQ(binding.textureIndex, 3);
    EXPECT_EQ(binding.samplerIndex, 4);
    ResolveTextureBinding(TextureValue{77, kTexDim2D}, 0, 0, binding);
    EXPECT_EQ(binding.textureID, 77u);
    SetDefaultTextureForDimension(kTexDim2D, 0);

    // Buffers: a zero value in the material sheet lets the global one through.
    material.SetComputeBuffer(Id(20), 0);
    global.SetComputeBuffer(Id(20), 55);
    material.SetComputeBuffer(Id(21), 66);
    PropertyValueSource source;
    EXPECT_EQ(*LookupBufferProperty(&material, &global, 20, source), 55u);
    EXPECT_EQ(source.kind, PropertyValueSource::kGlobal);
    EXPECT_EQ(*LookupBufferProperty(&material, &global, 21, source), 66u);
    EXPECT_EQ(source.kind, PropertyValueSource::kMaterial);
    // A buffer found nowhere still gives a readable 0, so the result is dereferenced without a
    // null check.
    EXPECT_EQ(*LookupBufferProperty(&material, &global, 22, source), 0u);
    EXPECT_EQ(source.kind, PropertyValueSource::kNotFound);
    EXPECT_EQ(*LookupBufferProperty(&material, &global, -1, source), 0u);
    EXPECT_EQ(source.kind, PropertyValueSource::kNoProperty);

    TexturePropertySlot slot;
    // A value is put in beforehand so that the last check can show the call left it alone.
    slot.dim = 3;
    InitTexturePropertyDefault(slot, kTexDimCUBE, "white");
    EXPECT_EQ(slot.expectedDim, kTexDimCUBE);
    // The name "white" alone decides the default, even though the slot expects a cube texture;
    // whether it fits is settled at lookup.
    EXPECT_EQ(slot.defaultName, kBuiltinWhite);
    EXPECT_EQ(slot.dim, 3) << "the assigned dimension is not written";
}
