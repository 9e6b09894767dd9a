// Names, aliases, arrays and indices of the built-in shader parameters, and the device value block.
#include <gtest/gtest.h>

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <cstring>
#include <set>
#include <string>

namespace
{
// Each kind has its own index range starting at 0, so an index means nothing without its kind.
enum Kind
{
    kInstance,
    kVector,
    kMatrix,
    kTexEnv
};

// Passes the index pointer through unchanged, null included, so the tests can check how the
// finders treat it. The default branch serves kTexEnv and also gives every path a return value.
bool Lookup(Kind kind, const char* name, int* index)
{
    switch (kind)
    {
        case kInstance: return FindBuiltinInstanceMatrixParam(name, index);
        case kVector: return FindBuiltinVectorParam(name, index);
        case kMatrix: return FindBuiltinMatrixParam(name, index);
        default: return FindBuiltinTexEnvParam(name, index);
    }
}

struct NameCase
{
    Kind kind;
    const char* name;
    int index;  // -1: not found in that kind
};

// The light aliases fall into blocks of eight vectors: diffuse from 0, position from 8, spot
// direction from 16 and attenuation from 24. Light 3's position is therefore 8 + 3 = 11, and light
// 2's attenuation 24 + 2 = 26. An array name resolves to the index of its first element.
const NameCase kNameCases[] = {
    // primary names at both ends of each table
    {kInstance, "glstate_matrix_mvp", 0},
    {kInstance, "glstate_matrix_invtrans_modelview0", 5},
    {kVector, "qorva_LightColor0", 0},
    {kVector, "_ProjectionParams", 38},
    {kVector, "_ShadowOffsets3", 48},
    {kVector, "qorva_SHC", 69},
    {kVector, "qorva_CameraWorldClipPlanes5", 93},
    {kVector, "qorva_StereoEyeIndex", 122},
    {kMatrix, "glstate_matrix_projection", 0},
    {kMatrix, "qorva_ProbeVolumeWorldToObject", 18},
    {kTexEnv, "white", 0},
    {kTexEnv, "gray", 3},
    {kTexEnv, "grey", 4},
    {kTexEnv, "qorva_ProbeVolumeSH", 24},
    // aliases
    {kInstance, "_Object2World", 2},
    {kInstance, "_World2Object", 3},
    {kVector, "glstate_light0_diffuse", 0},
    {kVector, "glstate_light3_position", 11},
    {kVector, "glstate_light2_attenuation", 26},
    {kVector, "glstate_light1_spotDirection", 17},
    {kMatrix, "_World2Shadow", 6},
    {kMatrix, "_World2Shadow3", 9},
    {kMatrix, "qorva_World2Shadow2", 8},
    {kMatrix, "_LightMatrix0", 15},
    {kMatrix, "_ProjectorClip", 13},
    // array names
    {kVector, "qorva_LightColor", 0},
    {kVector, "qorva_LightAtten", 24},
    {kVector, "_ShadowOffsets", 45},
    {kVector, "qorva_CameraWorldClipPlanes", 88},
    {kMatrix, "qorva_WorldToShadow", 6},
    // not built in, wrong case or wrong kind
    {kVector, "_MainTex", -1},
    {kMatrix, "_MainTex", -1},
    {kTexEnv, "_MainTex", -1},
    {kInstance, "_object2world", -1},
    {kVector, "qorva_lightcolor0", -1},
    {kMatrix, "_ProjectionParams", -1},
    {kTexEnv, "qorva_LightColor0", -1},
    {kVector, "", -1},
    {kVector, "glstate_light4_diffuse", -1},
};
}  // namespace

TEST(BuiltinShaderParams, NamesAliasesAndArrayNamesFindTheirIndex)
{
    for (const NameCase& c : kNameCases)
    {
        // Neither a valid index nor the usual -1, so a finder that writes anything on a miss is
        // noticed.
        int index = -7;
        const bool found = Lookup(c.kind, c.name, &index);
        EXPECT_EQ(c.index >= 0, found) << c.name;
        if (c.index >= 0)
            EXPECT_EQ(c.index, index) << c.name;
        else
            EXPECT_EQ(-7, index) << c.name << ": a miss leaves the index alone";
        // The same lookup without an output must give the same answer, for hits and misses alike.
        EXPECT_EQ(found, Lookup(c.kind, c.name, nullptr)) << c.name << ": the index may be null";
    }
}

// Only the first element of an array reports the array's length. Vector 0 starts the eight light
// colours and gives 8, while vector 1 lies inside that array and gives 1; matrices 6 and 7 give 4
// and 1 in the same way.
TEST(BuiltinShaderParams, ArraySizesAreSetByTheArrayNames)
{
    struct Case
    {
        bool matrix;
        int index;
        int size;
    };
    const Case cases[] = {{false, 0, 8}, {false, 8, 8},  {false, 16, 8}, {false, 24, 8}, {false, 45, 4},
                          {false, 53, 4}, {false, 88, 6}, {false, 1, 1},  {false, 38, 1}, {false, 122, 1},
                          {true, 6, 4},   {true, 0, 1},   {true, 7, 1},   {true, 18, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.size, c.matrix ? GetBuiltinMatrixParamArraySize(c.index) : GetBuiltinVectorParamArraySize(c.index))
            << (c.matrix ? "matrix " : "vector ") << c.index;
}

TEST(BuiltinShaderParams, PrimaryNamesRoundTripThroughTheirIndex)
{
    struct Table
    {
        Kind kind;
        int count;
        const char* (*name)(int);
    };
    // Pairs each count with the function that names its entries, so one loop can check all four
    // kinds.
    const Table tables[] = {{kInstance, kShaderInstanceMatrixCount, GetBuiltinInstanceMatrixParamName},
                            {kVector, kShaderVecCount, GetBuiltinVectorParamName},
                            {kMatrix, kShaderMatCount, GetBuiltinMatrixParamName},
                            {kTexEnv, kShaderTexEnvCount, GetBuiltinTexEnvParamName}};
    for (const Table& table : tables)
    {
        // Reaches the full count only if no two indices of a kind share a name. A shared name
        // would also break the round trip, since a lookup can return just one of the two indices.
        std::set<std::string> distinct;
        for (int i = 0; i < table.count; ++i)
        {
            const char* name = table.name(i);
            // Must stop the test here, because building a std::string from a null pointer is
            // undefined.
            ASSERT_NE(nullptr, name);
            distinct.insert(name);
            int index = -1;
            EXPECT_TRUE(Lookup(table.kind, name, &index)) << name;
            EXPECT_EQ(i, index) << name;
        }
        EXPECT_EQ(size_t(table.count), distinct.size());
        // An index just outside either end yields an empty string rather than null, so the result
        // can be used as text without a check.
        EXPECT_STREQ("", table.name(table.count));
        EXPECT_STREQ("", table.name(-1));
    }
    EXPECT_STREQ("qorva_ObjectToWorld", GetBuiltinInstanceMatrixParamName(2)) << "aliases are not primary names";
    EXPECT_STREQ("qorva_WorldToShadow0", GetBuiltinMatrixParamName(6));
}

// The top two bits of an id hold the kind: 01 for vectors, 10 for matrices and 11 for texture
// environments. The low bits hold the index within that kind, so _World2Shadow1, an alias of
// matrix 7, becomes 0x80000007.
TEST(BuiltinShaderParams, PropertyIdsTagBuiltinsByKind)
{
    struct Case
    {
        const char* name;
        int id;
    };
    // The matrix and texture environment tags set the sign bit, so those ids are negative as int
    // and the unsigned constants need the cast.
    const Case cases[] = {{"_ProjectionParams", 0x40000000 | 38},
                          {"glstate_light0_position", 0x40000000 | 8},
                          {"qorva_MatrixVP", int(0x80000000u | 3)},
                          {"_World2Shadow1", int(0x80000000u | 7)},
                          {"grey", int(0xC0000000u | 4)}};
    for (const Case& c : cases)
        EXPECT_EQ(c.id, Tinctor::FastPropertyName(c.name).index) << c.name;

    // Names that are not built in are interned: equal text gives the same id, different text a
    // different one, and the text can be read back from the id.
    const Tinctor::FastPropertyName color("_Color"), mainTex("_MainTex"), colorAgain("_Color");
    EXPECT_EQ(color.index, colorAgain.index);
    EXPECT_NE(color.index, mainTex.index);
    EXPECT_FALSE(color.IsBuiltin());
    EXPECT_STREQ("_Color", color.GetName());
    EXPECT_STREQ("_ProjectionParams", Tinctor::FastPropertyName("_ProjectionParams").GetName());
    // An id keeps the index and not the spelling it was made from, so an alias comes back as the
    // primary name.
    EXPECT_STREQ("qorva_WorldToShadow1", Tinctor::FastPropertyName("_World2Shadow1").GetName());
}

// Vectors 8 to 15, the light positions, start as (1, 0, 0, 0); all other vectors and all matrices
// start at zero.
TEST(BuiltinShaderParams, ValueBlockStartsWithLightPositionsAtOneAndEmptyTextureEnvironments)
{
    BuiltinShaderParamValues values;
    // The && terms bind tighter than the conditional operator, so 1.0f is expected only where all
    // three conditions hold.
    for (int v = 0; v < kShaderVecCount; ++v)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(c == 0 && v >= 8 && v <= 15 ? 1.0f : 0.0f, values.GetVectorParam(v)[c]) << v << "," << c;
    for (int m = 0; m < kShaderMatCount; ++m)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(0.0f, values.GetMatrixParam(m)[e]);
    for (int t = 0; t < kShaderTexEnvCount; ++t)
    {
        const BuiltinTexEnvValue& env = values.GetTexEnvParam(t);
        EXPECT_EQ(0u, env.textureID);
        EXPECT_EQ(0, env.dim);
        EXPECT_EQ(6, env.value2);
        EXPECT_EQ(-1, env.value3);
    }
}

TEST(BuiltinShaderParams, TextureEnvironmentMatchesItsDimensionOrAnyRequest)
{
    BuiltinShaderParamValues values;
    // Index 3 has a texture and a dimension. Index 8 has a dimension but texture id 0, which
    // counts as empty.
    values.GetTexEnvParam(3) = BuiltinTexEnvValue{42, kTexDim2D, 6, -1};
    values.GetTexEnvParam(8) = BuiltinTexEnvValue{0, kTexDimCUBE, 6, -1};
    struct Case
    {
        int index;
        TextureDimension requested;
        bool found;
    };
    // A texture is found when the requested dimension equals its own or is kTexDimAny. Index 8
    // fails even for its own dimension because it holds no texture, and index 25, which this test
    // never fills, gives null as well.
    const Case cases[] = {{3, kTexDim2D, true},   {3, kTexDimAny, true},  {3, kTexDimCUBE, false},
                          {8, kTexDimCUBE, false}, {8, kTexDimAny, false}, {25, kTexDimAny, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.found, values.FindTexEnv(c.index, c.requested) != nullptr) << c.index << " " << c.requested;
}
