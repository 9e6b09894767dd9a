// GPU program parameters and the packed parameter buffer, program types per device, channel names.
#include <gtest/gtest.h>

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "RecordingGfxDevice.h"
#include "TestDevices.h"

#include <cstring>

namespace
{
// The integer id behind a property name. Parameters, sheets and expected values are all keyed by
// it, so the tests spell names where the code under test keeps numbers.
int Id(const char* name)
{
    return Tinctor::FastPropertyName(name).index;
}

// Regroups the packed buffer into 32-bit words for comparison with a golden list. memcpy keeps the
// bits as they are, so floats show up as their bit patterns; a tail shorter than four bytes is
// dropped.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// IEEE-754 single-precision bit patterns.
const uint32_t F0 = 0x00000000, F1 = 0x3f800000, F2 = 0x40000000, F5 = 0x40a00000, F075 = 0x3f400000,
               F05 = 0x3f000000, F025 = 0x3e800000, F1000 = 0x447a0000;

// A program reading global values, a material constant buffer, a per-draw buffer, three textures
// and a buffer.
struct Fixture
{
    GpuProgramParameters params;
    uint8_t perDraw = 1;
    ShaderPropertySheet draw;
    ShaderPropertySheet globals;
    BuiltinShaderParamValues builtins;

    Fixture()
    {
        // After the id come the offset, the array size, a 0, the component count, the constant
        // buffer (-1 for the global values) and the set that collects names. The offsets follow
        // from the sizes: _Weights takes 3 * 4 bytes from 16, which puts _Cutoff at 28.
        params.AddValueParam(Id("_Color"), 0, 0, 0, 4, -1, nullptr);
        params.AddValueParam(Id("_Weights"), 16, 3, 0, 1, -1, nullptr);
        params.AddMatrixParam("qorva_MatrixVP", Id("qorva_MatrixVP"), 32, 0, 0, 4, 4, -1, 1, nullptr);
        params.AddValueParam(Id("_Cutoff"), 28, 0, 0, 1, -1, nullptr);
        params.AddValueParam(Id("_ProjectionParams"), 96, 0, 0, 4, -1, nullptr);
        params.AddValueParam(Id("_Missing"), 112, 0, 0, 4, -1, nullptr);
        // The returned index is how a value joins the buffer: _Tint passes it where the global
        // values pass -1, and so is written in PerMaterial's own section.
        const int material = params.AddConstantBuffer(Id("PerMaterial"), 16, nullptr);
        params.AddValueParam(Id("_Tint"), 0, 0, 0, 4, material, nullptr);
        // Nothing sets _DrawIndex. Unlike _Missing, which gets a record of zeros in the full
        // write, it gets no record at all, because its buffer is handled per draw.
        const int drawCall = params.AddConstantBuffer(Id("QorvaDrawCallInfo"), 16, &perDraw);
        params.AddValueParam(Id("_DrawIndex"), 0, 0, 0, 4, drawCall, nullptr);
        params.AddTextureParam(Id("_MainTex"), 0, 0, kTexDim2D, nullptr);
        params.AddTextureParam(Id("_BumpMap"), 1, -1, kTexDim2D, nullptr);
        params.AddTextureParam(Id("white"), 2, 2, kTexDim2D, nullptr);
        params.AddBufferParam(Id("_Data"), 3, nullptr, 0, 0);
        // Comes after the last Add call, because the size must cover every parameter added above.
        params.CalculateValuesSize();

        const float color[4] = {0.5f, 0.25f, 1.0f, 2.0f};
        draw.SetVector(Id("_Color"), color);
        const float weights[2] = {1.0f, 2.0f};
        // Two elements for a parameter declared with three: the full write pads the third with
        // zero, the overriding write stops after two.
        draw.SetArray(kShaderPropFloat, Id("_Weights"), weights, 2);
        const float tint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        draw.SetVector(Id("_Tint"), tint);
        draw.SetTexture(Id("_MainTex"), 42, kTexDim2D);
        draw.SetTexture(Id("_BumpMap"), 43, kTexDimCUBE);  // wrong dimension: not taken

        globals.SetFloat(Id("_Cutoff"), 0.75f);
        const float otherColor[4] = {9, 9, 9, 9};
        globals.SetVector(Id("_Color"), otherColor);  // the draw's sheet wins
        // Set in the global sheet alone, so the full write finds this buffer and the overriding
        // write, which is given just the draw's sheet, does not.
        globals.SetBuffer(Id("_Data"), 0x55);

        builtins.SetVectorParam(38, 1.0f, 0.5f, 1000.0f, 0.25f);
        float* vp = builtins.GetMatrixParam(3);
        // Multiples of 5 are the diagonal of a 4 x 4 matrix: 0, 5, 10 and 15.
        for (int i = 0; i < 16; ++i)
            vp[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        // Makes the matrix asymmetric. Written transposed, the 5 would land at element 3 instead
        // of 12 and the golden comparison would fail.
        vp[12] = 5.0f;
        // The texture environment entry that the name "white" resolves to; its texture 9 has to
        // differ from the 2D default 7 for the tests to tell the two sources apart.
        builtins.GetTexEnvParam(0) = BuiltinTexEnvValue{9, kTexDim2D, 6, -1};
        SetDefaultTextureForDimension(kTexDim2D, 7);
    }
    // The default texture is global state, so it goes back to 0 here; otherwise 7 would carry over
    // into later tests.
    ~Fixture() { SetDefaultTextureForDimension(kTexDim2D, 0); }
};
}  // namespace

// The component count decides the group, not the array size: _Weights[3] counts as a scalar.
// Within a group the order of adding is kept, so _Weights stays before _Cutoff. _Tint and
// _DrawIndex are missing from the counts because they belong to constant buffers.
TEST(GpuProgramParameters, ParametersSortIntoScalarsVectorsAndMatrices)
{
    Fixture f;
    EXPECT_EQ(2u, f.params.GetScalarCount());
    EXPECT_EQ(3u, f.params.GetVectorCount());
    EXPECT_EQ(1u, f.params.GetMatrixCount());
    const int expected[] = {Id("_Weights"), Id("_Cutoff"), Id("_Color"), Id("_ProjectionParams"), Id("_Missing"),
                            Id("qorva_MatrixVP")};
    ASSERT_EQ(6u, f.params.GetValueParams().size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], f.params.GetValueParams()[i].nameId) << i;

    // Added in exactly the opposite order of the groups, so each later parameter has to go in
    // front of those already there.
    GpuProgramParameters reversed;
    reversed.AddMatrixParam("m", Id("m"), 0, 0, 0, 4, 4, -1, 1, nullptr);
    reversed.AddValueParam(Id("v"), 64, 0, 0, 4, -1, nullptr);
    reversed.AddValueParam(Id("s"), 80, 0, 0, 1, -1, nullptr);
    reversed.CalculateValuesSize();
    EXPECT_EQ(1u, reversed.GetScalarCount());
    EXPECT_EQ(1u, reversed.GetVectorCount());
    EXPECT_EQ(1u, reversed.GetMatrixCount());
    EXPECT_EQ(Id("s"), reversed.GetValueParams()[0].nameId);
    EXPECT_EQ(Id("m"), reversed.GetValueParams()[2].nameId);
}

// The size is an upper bound, computed without knowing what the sheets hold. Here it is 268 bytes,
// while the full write below takes 59 words, or 236 bytes: the per-draw section writes 4 of its 24
// bytes and the buffer record 8 of its 20.
TEST(GpuProgramParameters, SizeBoundCountsEverySectionTextureAndBuffer)
{
    Fixture f;
    // global 4 + (4+12) + (4+4) + 3*(4+16) + (4+64) = 156; each buffer section 4 + (4+16) = 24;
    // buffers 20, textures 3*12, and 8.
    EXPECT_EQ(156u + 24u + 24u + 20u + 36u + 8u, f.params.GetValuesSize());
}

// Covers where a value can come from: the draw's sheet, then the global sheet, the device's
// built-ins, and zeros when nothing has it. The global _Color of nines must not appear anywhere in
// the result.
TEST(GpuProgramParameters, FullWriteMatchesTheGoldenBytes)
{
    Fixture f;
    std::vector<uint8_t> buffer;
    f.params.PrepareValues(&f.draw, &f.globals, f.builtins, buffer);
    // A value's header holds the element count in the upper half and the parameter's position in
    // its sorted section in the lower half, so 0x00030000 is three elements for parameter 0.
    // Positions start again at 0 in each constant buffer, and 0xffff closes a section.
    const std::vector<uint32_t> golden = {
        // global values
        0x00030000, F1, F2, F0,               // _Weights[3]: two from the sheet, the third zero
        0x00010001, F075,                     // _Cutoff from the global sheet
        0x00010002, F05, F025, F1, F2,        // _Color from the draw's sheet
        0x00010003, F1, F05, F1000, F025,     // _ProjectionParams from the device's built-ins
        0x00010004, F0, F0, F0, F0,           // _Missing: zeros
        0x00010005, F1, F0, F0, F0, F0, F1, F0, F0, F0, F0, F1, F0, F5, F0, F0, F1,  // qorva_MatrixVP
        0x0000ffff,
        // PerMaterial
        0x00010000, F0, F1, F0, F1, 0x0000ffff,
        // QorvaDrawCallInfo (per draw): the terminator alone
        0x0000ffff,
        // textures
        3, 0, 0, 42,              // _MainTex
        1, 0xffffffff, 7,         // _BumpMap: found in no matching form, the 2D default texture
        2, 2, 9,                  // white: the device's texture environment
        // buffers
        0, 0x55, 0xffffffff};
    EXPECT_EQ(golden, Words(buffer));
    EXPECT_LE(buffer.size(), f.params.GetValuesSize());
}

// Parameters the sheet lacks are left out instead of being filled from elsewhere, so this write
// can be laid over a full one without undoing it. _BumpMap is left out too, since its cube texture
// does not match the 2D parameter.
TEST(GpuProgramParameters, OverridingWriteHasOnlyTheSheetsValues)
{
    Fixture f;
    std::vector<uint8_t> buffer;
    f.params.PrepareOverridingValues(f.draw, buffer);
    // Skipped parameters do not renumber the rest: _Color keeps position 2 although _Cutoff at
    // position 1 has no record, so a reader can still match each record to its parameter.
    const std::vector<uint32_t> golden = {
        0x00020000, F1, F2,             // _Weights: the two elements the sheet has, no zero fill
        0x00010002, F05, F025, F1, F2,  // _Color
        0x0000ffff,
        0x00010000, F0, F1, F0, F1, 0x0000ffff,  // PerMaterial
        0x0000ffff,                              // per draw
        1, 0, 0, 42,                             // one texture found
        0xffffffff};                             // no buffer in the sheet
    EXPECT_EQ(golden, Words(buffer));

    // Even an empty sheet leaves the frame of the format: a terminator for each of the three value
    // sections, a texture count of 0 and the terminator of the buffer list. The buffer is cleared
    // first so that the comparison sees this write alone.
    ShaderPropertySheet empty;
    buffer.clear();
    f.params.PrepareOverridingValues(empty, buffer);
    EXPECT_EQ((std::vector<uint32_t>{0xffff, 0xffff, 0xffff, 0, 0xffffffff}), Words(buffer));
}

TEST(GpuProgramParameters, ASingleColorWritesOneHeaderAndSixteenBytes)
{
    GpuProgramParameters params;
    params.AddValueParam(Id("_Color"), 0, 0, 0, 4, -1, nullptr);
    params.CalculateValuesSize();
    ShaderPropertySheet sheet;
    const float color[4] = {1, 2, 0.5f, 0.25f};
    sheet.SetVector(Id("_Color"), color);
    std::vector<uint8_t> buffer;
    // The global sheet may be null. With no constant buffers there is a single value section, and
    // the whole result is 8 words: header, four floats, section end, texture count and buffer end.
    params.PrepareValues(&sheet, nullptr, BuiltinShaderParamValues(), buffer);
    EXPECT_EQ((std::vector<uint32_t>{0x00010000, F1, F2, F05, F025, 0xffff, 0, 0xffffffff}), Words(buffer));
}

// Matrices with these names are recorded in a fixed table of bindings and kept out of the value
// lists, so the packed buffer does not carry them. Two names can share an entry:
// qorva_ObjectToWorld and _Object2World both write entry 2, and the later call replaces the index,
// rows and constant buffer of the earlier one.
TEST(GpuProgramParameters, InstanceMatricesAreBindingsNotValues)
{
    GpuProgramParameters params;
    const int cb = params.AddConstantBuffer(Id("QorvaInstancing_Props"), 256, nullptr);
    params.AddMatrixParam("qorva_ObjectToWorld", Id("qorva_ObjectToWorld"), 64, 0, 0, 4, 4, cb, 3, nullptr);
    params.AddMatrixParam("_Object2World", Id("_Object2World"), 0, 0, 0, 3, 4, -1, 1, nullptr);
    params.AddMatrixParam("glstate_matrix_mvp", Id("glstate_matrix_mvp"), 128, 0, 0, 4, 4, -1, 0, nullptr);
    EXPECT_TRUE(params.GetValueParams().empty());
    EXPECT_TRUE(params.GetConstantBuffers()[0].values.empty());
    const GpuProgramInstanceMatrixBinding& objectToWorld = params.GetInstanceMatrixBinding(2);
    EXPECT_EQ(0, objectToWorld.index) << "the alias set it last";
    EXPECT_EQ(3, objectToWorld.rows);
    EXPECT_EQ(0, objectToWorld.constantBufferInfo);
    EXPECT_EQ(0, objectToWorld.flag);
    const GpuProgramInstanceMatrixBinding& mvp = params.GetInstanceMatrixBinding(0);
    EXPECT_EQ(128, mvp.index);
    // Index -1 marks a matrix the program does not use; 0 would not do, as it is a valid position,
    // the one _Object2World has above.
    EXPECT_EQ(-1, params.GetInstanceMatrixBinding(1).index);

    GpuProgramParameters inBuffer;
    const int cb2 = inBuffer.AddConstantBuffer(Id("QorvaInstancing_Props"), 256, nullptr);
    inBuffer.AddMatrixParam("qorva_WorldToObject", Id("qorva_WorldToObject"), 64, 0, 0, 4, 4, cb2, 2, nullptr);
    const GpuProgramInstanceMatrixBinding& worldToObject = inBuffer.GetInstanceMatrixBinding(3);
    // The buffer's size sits in the upper 16 bits and its name id in the lower ones, so 256
    // contributes 0x01000000. A matrix outside any constant buffer has 0 here, as the alias
    // showed.
    EXPECT_EQ((256 << 16) | Id("QorvaInstancing_Props"), worldToObject.constantBufferInfo);
    EXPECT_EQ(1, worldToObject.flag);
}

// A property without a texture takes the built-in texture its shader declared as default when the
// device has one of the parameter's dimension ("white" here: texture 9), else the dimension's
// default (7); a texture of its own wins, in the draw's sheet before the global sheet.
TEST(GpuProgramParameters, AnUnsetTextureTakesItsDeclaredBuiltinDefault)
{
    // Needed for its built-ins and for the 2D default texture 7, which it sets on construction;
    // its own parameters and sheets stay unused.
    Fixture f;
    GpuProgramParameters params;
    params.AddTextureParam(Id("_Albedo"), 0, 0, kTexDim2D, nullptr);
    params.AddTextureParam(Id("_Volume"), 1, 1, kTexDim3D, nullptr);
    params.AddTextureParam(Id("_Undeclared"), 2, 2, kTexDim2D, nullptr);
    params.AddTextureParam(Id("_GlobalOnly"), 3, 3, kTexDim2D, nullptr);
    params.CalculateValuesSize();
    TexturePropertyDefault white;
    white.expectedDim = kTexDim2D;
    white.defaultName = Id("white");
    ShaderPropertySheet draw;
    draw.AddTextureProperty(Tinctor::FastPropertyName("_Albedo"), &white);
    // Keeps the name "white" and changes just the dimension, so the built-in is found by name but
    // rejected as 2D.
    TexturePropertyDefault whiteVolume = white;
    whiteVolume.expectedDim = kTexDim3D;
    draw.AddTextureProperty(Tinctor::FastPropertyName("_Volume"), &whiteVolume);  // the device's white is 2D only
    draw.AddTextureProperty(Tinctor::FastPropertyName("_Undeclared"));
    draw.AddTextureProperty(Tinctor::FastPropertyName("_GlobalOnly"), &white);
    ShaderPropertySheet globals;
    globals.SetTexture(Id("_GlobalOnly"), 51, kTexDim2D);
    SetDefaultTextureForDimension(kTexDim3D, 8);

    std::vector<uint8_t> buffer;
    params.PrepareValues(&draw, &globals, f.builtins, buffer);
    // Reset straight after the write and ahead of the checks, because a failing ASSERT leaves the
    // test at once and would skip a reset placed at the end.
    SetDefaultTextureForDimension(kTexDim3D, 0);
    // Each texture record is three words (texture unit, sampler, texture) after the section's count.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(buffer.data());
    const size_t count = buffer.size() / 4;
    // There are no value parameters, so one 0xffff comes before the count and the search stops at
    // word 1. The four records then take words 2 to 13, with each texture in the last word of its
    // record.
    size_t at = 0;
    while (at < count && words[at] != 4u)
        ++at;  // the texture section's count
    ASSERT_LT(at + 12, count);
    EXPECT_EQ(9u, words[at + 3]) << "_Albedo: the device's white";
    EXPECT_EQ(8u, words[at + 6]) << "_Volume: no 3D white, the 3D default";
    EXPECT_EQ(7u, words[at + 9]) << "_Undeclared: the 2D default";
    EXPECT_EQ(9u, words[at + 12]) << "_GlobalOnly: the draw's declared default before the global texture";
}

// Names the device itself supplies, _ProjectionParams and "white", are not collected, since no
// sheet has to provide them. An unnamed value is still recorded as -1, so six additions leave four
// ids.
TEST(GpuProgramParameters, UsedNamesCollectOrdinaryAndUnnamedIds)
{
    GpuProgramUsedNames used;
    GpuProgramParameters params;
    params.AddValueParam(Id("_Color"), 0, 0, 0, 4, -1, &used);
    params.AddValueParam(Id("_ProjectionParams"), 16, 0, 0, 4, -1, &used);
    params.AddValueParam(-1, 32, 0, 0, 4, -1, &used);
    params.AddTextureParam(Id("_MainTex"), 0, 0, kTexDim2D, &used);
    params.AddTextureParam(Id("white"), 1, 1, kTexDim2D, &used);
    params.AddBufferParam(Id("_Data"), 0, &used, 0, 0);
    const std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemShader>> expected = {
        Id("_Color"), -1, Id("_MainTex"), Id("_Data")};
    EXPECT_EQ(expected, used.ids);
    // A lock still held after the additions would show as a non-zero value.
    EXPECT_EQ(0, used.lock.load());
}

// The stages' values are written one after the other into a single buffer. Both stages use the
// same parameters here, so the second block starts exactly halfway.
TEST(GpuProgramParameters, StagesShareOneBufferAndTexturesAreAppliedFromIt)
{
    Fixture f;
    GpuProgram vertex, fragment;
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &f.params, &f.params, nullptr, nullptr, nullptr};
    std::vector<uint8_t> buffer;
    GpuProgram* outPrograms[kShaderTypeCount];
    const GpuProgramParameters* outParameters[kShaderTypeCount];
    size_t offsets[kShaderTypeCount];
    PrepareGpuProgramParametersForStages(programs, parameters, &f.draw, &f.globals, f.builtins, buffer, outPrograms,
                                         outParameters, offsets);
    // A stage without a program gets SIZE_MAX, since 0 is a real offset: the vertex stage starts
    // there.
    EXPECT_EQ(SIZE_MAX, offsets[0]);
    EXPECT_EQ(0u, offsets[1]);
    EXPECT_EQ(buffer.size() / 2, offsets[2]);
    EXPECT_EQ(&fragment, outPrograms[2]);
    EXPECT_EQ(nullptr, outParameters[3]);

    RecordingGfxDevice device;
    const size_t texturesAt = 46 * 4;  // after the three value sections (39 + 6 + 1 words)
    const uint8_t* after = ApplyTextureParamsFromBuffer(buffer.data() + offsets[2] + texturesAt, device, kShaderFragment);
    // The returned pointer is just past the textures, 4 bytes of count and 3 records of 12 bytes,
    // which is where the buffer records begin.
    EXPECT_EQ(buffer.data() + offsets[2] + texturesAt + 4 + 36, after);
    // The three textures go to the device in one call, not one call each.
    ASSERT_EQ(1u, device.Calls().size());
    EXPECT_EQ(kGfxOp_SetTextures, device.Calls()[0].op);
    EXPECT_EQ(0, device.Calls()[0].text.find("SetTextures(2, 3, ")) << device.Calls()[0].text;
}

// What a device's main-thread setting hands on: the buffer emptied of what it held, each stage with
// parameters pointing at its own values in it, a program without parameters kept with no values.
TEST(GpuProgramParameters, PreparedStagesPointAtTheirValuesInTheEmptiedBuffer)
{
    Fixture f;
    GpuProgram vertex, fragment, geometry;
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &vertex, &fragment, nullptr, &geometry, nullptr};
    // Stage 0 has parameters but no program, stage 4 a program but no parameters. The first must
    // come out entirely empty, the second with its program alone.
    const GpuProgramParameters* parameters[kShaderTypeCount] = {&f.params, &f.params, &f.params, nullptr, nullptr, nullptr};
    // Stale bytes from an earlier use. If they were kept, the size would be 7 too large and every
    // stage's values would be shifted.
    std::vector<uint8_t> buffer(7, 0xAB);
    PreparedStagePrograms prepared;
    PrepareStagePrograms(programs, parameters, f.draw, &f.globals, f.builtins, buffer, prepared);

    std::vector<uint8_t> one;
    f.params.PrepareValues(&f.draw, &f.globals, f.builtins, one);
    ASSERT_EQ(2 * one.size(), buffer.size());
    // The pointers lead into the vector's storage, so they can be taken only once all stages are
    // written, and they hold only until the vector next grows.
    EXPECT_EQ(buffer.data(), prepared.values[1]);
    EXPECT_EQ(buffer.data() + one.size(), prepared.values[2]);
    EXPECT_EQ(0, std::memcmp(one.data(), prepared.values[2], one.size()));
    const GpuProgram* expectedPrograms[kShaderTypeCount] = {nullptr, &vertex, &fragment, nullptr, &geometry, nullptr};
    const GpuProgramParameters* expectedParameters[kShaderTypeCount] = {nullptr, &f.params, &f.params, nullptr, nullptr, nullptr};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        SCOPED_TRACE(stage);
        EXPECT_EQ(expectedPrograms[stage], prepared.programs[stage]);
        EXPECT_EQ(expectedParameters[stage], prepared.parameters[stage]);
        if (stage != 1 && stage != 2)
        {
            EXPECT_EQ(nullptr, prepared.values[stage]);
        }
    }
}

// Two different refusals are told apart: kGpuProgramNone is a known type that this device cannot
// run, kGpuProgramUnrecognised a type the device has no meaning for.
TEST(GpuProgramCreation, ProgramTypesMapToTheirDevicesFamilies)
{
    GraphicsCapabilities caps;
    struct Case
    {
        int type;
        GfxDeviceRenderer renderer;
        int glLevel;
        bool glsl0;
        int featureLevel;
        GpuProgramFamily family;
    };
    // Many rows come in pairs around a limit. Type 6 is refused at GL level 5 and accepted at 6;
    // type 2 at level 13 depends on the GLSL flag; types 13 and 15 swap places between feature
    // levels 2 and 5.
    const Case cases[] = {
        {1, 0, 0, false, 0, kGpuProgramGLLegacy},    {1, 17, 13, false, 0, kGpuProgramNone},
        {2, 17, 4, false, 0, kGpuProgramGLES},       {2, 17, 4, true, 0, kGpuProgramGLES},
        {2, 17, 13, false, 0, kGpuProgramNone},      {2, 17, 13, true, 0, kGpuProgramGLES},
        {3, 11, 3, false, 0, kGpuProgramGLES},       {5, 8, 1, false, 0, kGpuProgramGLES},
        {6, 17, 5, false, 0, kGpuProgramNone},       {6, 17, 6, false, 0, kGpuProgramGLES},
        {7, 17, 9, false, 0, kGpuProgramGLES},       {8, 17, 10, false, 0, kGpuProgramNone},
        {8, 17, 11, false, 0, kGpuProgramGLES},      {9, 1, 0, false, 0, kGpuProgramD3D9Vertex},
        {12, 1, 0, false, 0, kGpuProgramD3D9Pixel},  {12, 2, 0, false, 5, kGpuProgramNone},
        {13, 2, 0, false, 5, kGpuProgramNone},       {13, 2, 0, false, 2, kGpuProgramD3D11Vertex},
        {14, 2, 0, false, 0, kGpuProgramD3D11Pixel}, {15, 2, 0, false, 5, kGpuProgramD3D11Vertex},
        {15, 2, 0, false, 2, kGpuProgramNone},       {18, 2, 0, false, 3, kGpuProgramD3D11Pixel},
        {19, 2, 0, false, 0, kGpuProgramD3D11Geometry}, {21, 14, 0, false, 0, kGpuProgramD3D11Hull},
        {22, 2, 0, false, 6, kGpuProgramD3D11Domain}, {15, 18, 0, false, 0, kGpuProgramD3D12},
        {9, 18, 0, false, 0, kGpuProgramNone},       {23, 2, 0, false, 5, kGpuProgramNone},
        {24, 18, 0, false, 0, kGpuProgramNone},      {25, 2, 0, false, 5, kGpuProgramUnrecognised},
        {0, 4, 0, false, 0, kGpuProgramUnrecognised}, {13, 4, 0, false, 0, kGpuProgramNone},
        // Text programs: GLSL text on the GL renderers (the legacy one too), unknown to the others.
        {0, 17, 13, false, 0, kGpuProgramGLES},      {0, 11, 2, false, 0, kGpuProgramGLES},
        {0, 2, 0, false, 5, kGpuProgramUnrecognised}, {0, 0, 0, false, 0, kGpuProgramGLLegacy},
    };
    for (const Case& c : cases)
    {
        // The record is shared by all rows, so each row sets all three fields; one left alone
        // would keep the value of the row before.
        caps.glLevel = c.glLevel;
        caps.glslFlags[0] = c.glsl0;
        caps.d3d11FeatureLevel = c.featureLevel;
        EXPECT_EQ(c.family, GetGpuProgramFamily(c.type, c.renderer, caps))
            << "type " << c.type << " renderer " << c.renderer << " level " << c.glLevel;
    }
}

// The caller gets null in both cases, so the log is the only thing that separates an unknown type
// from one the device merely cannot run.
TEST(GpuProgramCreation, UnrecognisedTypesAreLoggedOthersGiveNullQuietly)
{
    LogCollector log;
    CreateGpuProgramOutput output;
    EXPECT_EQ(nullptr, CreateGpuProgramOfType(13, nullptr, 0, output));
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(nullptr, CreateGpuProgramOfType(25, nullptr, 0, output));
    ASSERT_EQ(1u, log.Get().size());
    EXPECT_EQ("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader "
              "asset from an old Qorva version.",
              log.Get()[0]);
}

TEST(GpuProgramCreation, UnsupportedTypesPerDevice)
{
    CapsScope caps;
    BaseTestDevice device;
    SetGfxDeviceForCurrentThread(&device);
    struct Case
    {
        GfxDeviceRenderer renderer;
        int glLevel;
        int featureLevel;
        int type;
        int unsupported;
    };
    // The answer is 1 only for a known type that the device cannot run. An unknown type such as 99
    // gives 0, so 0 does not prove that a program can be created.
    const Case cases[] = {
        {4, 0, 0, 1, 0},   {4, 0, 0, 15, 0},  {4, 0, 0, 23, 0},  {0, 0, 0, 1, 0},   {17, 13, 0, 1, 1},
        {17, 4, 0, 2, 0},  {17, 13, 0, 2, 1}, {11, 3, 0, 3, 0},  {17, 13, 0, 6, 0}, {17, 8, 0, 7, 1},
        {1, 0, 0, 10, 0},  {2, 0, 5, 10, 1},  {2, 0, 1, 13, 0},  {2, 0, 5, 13, 1},  {2, 0, 5, 15, 0},
        {2, 0, 2, 15, 1},  {14, 0, 0, 22, 0}, {18, 0, 0, 17, 0}, {18, 0, 0, 23, 1}, {2, 0, 5, 99, 0},
    };
    for (const Case& c : cases)
    {
        // The query is given nothing but the type: it takes the renderer from the thread's current
        // device and the levels from the global capability record, so both are set for each row.
        device.SetRenderer(c.renderer);
        GetGraphicsCapabilities().glLevel = c.glLevel;
        GetGraphicsCapabilities().d3d11FeatureLevel = c.featureLevel;
        EXPECT_EQ(c.unsupported, IsShaderProgramTypeUnsupported(c.type))
            << "renderer " << c.renderer << " type " << c.type;
    }
    // The device is a local object, so it must stop being the current one before the test returns
    // and destroys it.
    SetGfxDeviceForCurrentThread(nullptr);
}

// Case does not matter, but the whole name must match: VERTEXX is refused. The first texture
// coordinate is written without a digit, so TEXCOORD is channel 3 and TEXCOORD0 is unknown; the
// last one is TEXCOORD3, channel 6.
TEST(GpuProgramNames, ChannelsFromSemanticNames)
{
    const struct
    {
        const char* name;
        int channel;
    } cases[] = {{"VERTEX", 0},   {"normal", 1},    {"Color", 2},     {"TEXCOORD", 3}, {"texcoord1", 4},
                 {"TEXCOORD2", 5}, {"TexCoord3", 6}, {"TANGENT", 7},   {"TEXCOORD4", -1}, {"TEXCOORD0", -1},
                 {"", -1},        {"VERTEXX", -1},  {"POSITION", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.channel, ShaderChannelFromName(c.name)) << c.name;
}

// A name counts as an array if its size is above 1 or if it ends in "[0]" after at least one other
// character. So "a[0]" passes even with size 0, while a bare "[0]" and "_Lights[1]" do not.
TEST(GpuProgramNames, ArrayUniformNames)
{
    const struct
    {
        const char* name;
        int arraySize;
        bool result;
        bool endsWithIndex0;
    } cases[] = {{"_Lights[0]", 1, true, true}, {"_Color", 1, false, false}, {"_Color", 4, true, false},
                 {"[0]", 1, false, false},       {"a[0]", 0, true, true},     {"_Lights[1]", 1, false, false}};
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected answer, so a call that leaves the output
        // unwritten fails the check.
        bool endsWithIndex0 = !c.endsWithIndex0;
        EXPECT_EQ(c.result, IsArrayUniformName(c.name, int(std::strlen(c.name)), c.arraySize, &endsWithIndex0)) << c.name;
        EXPECT_EQ(c.endsWithIndex0, endsWithIndex0) << c.name;
    }
}

TEST(ChannelAssignsTable, BindSetsSlotsAndMasks)
{
    ChannelAssigns channels;
    EXPECT_EQ(0u, channels.targetMask);
    EXPECT_EQ(0u, channels.sourceMask);
    // An empty slot is -1 because 0 is a real channel, the vertex position's.
    for (int i = 0; i < ChannelAssigns::kSlotCount; ++i)
        EXPECT_EQ(-1, channels.slots[i]);
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelTexCoord0, 5);
    // A channel bound to -1 is read by the program but has no slot: it sets its source bit and
    // leaves targetMask alone. The masks end up as 1 + 32 = 33 for the targets and 1 + 8 + 128 =
    // 137 for the sources.
    channels.Bind(kShaderChannelTangent, -1);
    EXPECT_EQ((1u << 0) | (1u << 5), channels.targetMask);
    EXPECT_EQ((1u << 0) | (1u << 3) | (1u << 7), channels.sourceMask);
    EXPECT_EQ(0, channels.slots[0]);
    EXPECT_EQ(3, channels.slots[5]);
    EXPECT_EQ(-1, channels.slots[1]);
}
