// The runtime shader build on the null device: the platform filter, fallbacks (to itself too),
// UsePass and dependencies, shadow-caster offsets, Lighting On passes, dropped deferred passes,
// constant buffers and their size warnings, property defaults in linear and gamma projects,
// variants from text and from a script-written program blob, and the range checks of stored
// layouts.

#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/ParsedShaderDump.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderBuild.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <fstream>
#include <iterator>

using namespace Tinctor;

namespace
{
// Saves the whole global capability record and puts it back on leaving the test, also when a
// failed ASSERT returns early. Create it before changing any capability, or the changed value is
// what gets restored.
struct CapsScope
{
    CapsScope() : saved(GetGraphicsCapabilities()) {}
    ~CapsScope() { GetGraphicsCapabilities() = saved; }
    GraphicsCapabilities saved;
};

// Parses and builds in one step. The caller owns the returned shader, which is null when no
// sub-shader or fallback is usable; the reasons are then in errors. Without a dependency list a
// local one takes the records and is dropped.
RuntimeShader* Build(const std::string& text, TinctorErrorList& errors, Shader* asset = nullptr,
                     ShaderDependencyList* deps = nullptr, bool baked = false)
{
    ShaderDependencyList local;
    ParsedShader* parsed = nullptr;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    RuntimeShader* shader = ParseAndCreateRuntimeShader(text.data(), text.size(), deps ? *deps : local, baked, &parsed,
                                                        errors, device ? device->GetRenderer() : 4, asset);
    // The parsed form is ours to delete and goes before the shader is used, so the built shader
    // may not point into it. It starts as null, which makes the delete harmless if parsing
    // produced nothing.
    delete parsed;
    return shader;
}

// Owns a built shader for the length of a test. The shader can be null, so tests check it before
// calling PassAt, which does no checking of the pointer or of its indices. An asset passed in has
// to be declared earlier, so that it outlives the shader.
struct Built
{
    explicit Built(const std::string& text, Shader* asset = nullptr) { shader = Build(text, errors, asset); }
    ~Built() { QORVA_DELETE(shader, kMemShader); }
    Pass& PassAt(int sub, int pass) const { return *shader->subShaders[sub]->passes[pass]; }
    TinctorErrorList errors;
    RuntimeShader* shader = nullptr;
};

// Wraps the sub-programs of both stages in their program blocks, as a pass needs both to be
// supported. For example, Stages("A", "B") gives Program "vp" { A } Program "fp" { B }. The
// arguments are copied, so pointers into temporaries are fine.
std::string Stages(const char* vertex, const char* fragment)
{
    return std::string("Program \"vp\" { ") + vertex + " } Program \"fp\" { " + fragment + " }";
}
}  // namespace

TEST(ShaderBuild, PlatformFilterKeepsTheSubProgramsOfTheRunningDevice)
{
    CapsScope caps;
    // The trailing space belongs to the name and matches the way the sub-programs below spell
    // their platform. The capabilities are set before the build, because the filter runs while the
    // shader is built.
    GetGraphicsCapabilities().shaderPlatformNames[0] = "glcore ";
    GetGraphicsCapabilities().shaderPlatformNameCount = 1;
    GetGraphicsCapabilities().activeTier = 1;
    ScopedNullDevice device(kGfxRendererOpenGLCore);
    Built built("Shader \"P\" { SubShader { Pass { " +
                Stages("SubProgram \"d3d11 \" { \"dx\" } SubProgram \"glcore \" { \"gl\" } SubProgram \"glcore hw_tier02\" { \"gl tier 1\" } "
                       "SubProgram \"glcore hw_tier03\" { \"gl tier 2\" }",
                       "SubProgram \"glcore \" { \"f\" }") +
                " } } }");
    ASSERT_TRUE(built.shader);
    ShaderProgram* vertex = built.PassAt(0, 0).programs[kShaderVertex];
    ASSERT_TRUE(vertex);
    // Of the four vertex sub-programs, d3d11 goes for its platform and hw_tier03 for its tier. The
    // one without a tier and hw_tier02, which is tier index 1, remain in text order.
    ASSERT_EQ(2, vertex->GetVariantCount());
    EXPECT_EQ("gl tier 1", std::string(vertex->GetVariant(1)->codeBytes.begin(), vertex->GetVariant(1)->codeBytes.end()) +
                               std::string());
}

TEST(ShaderBuild, FallbacksUsePassAndDependencies)
{
    ScopedNullDevice device;
    ScopedScriptMapper mapper;
    ScopedObject<Shader> base;
    // Pass 0 is the plain usable pass and pass 1 the shadow caster; the pointer checks below rely
    // on that order.
    SetTestScript(*base, "Shader \"Base/Lit\" { SubShader { Tags { \"Queue\" = \"Transparent\" } " TEST_USABLE_PASS
                    " Pass { Name \"ShadowCaster\" Tags { \"LightMode\" = \"ShadowCaster\" } " +
                    Stages("SubProgram { \"v\" }", "SubProgram { \"f\" }") + " } } }");
    ASSERT_TRUE(base->HasOwnTinctorShader());
    // Names are resolved while the user shader's text is loaded, so the base has to be registered
    // first.
    mapper->AddShader(*base);

    // Fallback copies the fallback's sub-shaders after the own ones; UsePass takes the named pass
    // of the found shader's first sub-shader; found shaders are recorded once.
    ScopedObject<Shader> user;
    SetTestScript(*user, "Shader \"User\" { SubShader { UsePass \"Base/Lit/SHADOWCASTER\" } Fallback \"Base/Lit\" "
                    "Dependency \"Base\" = \"Base/Lit\" Dependency \"Missing\" = \"No/Such\" }");
    ASSERT_TRUE(user->HasOwnTinctorShader());
    RuntimeShader& runtime = *user->GetRuntimeShader();
    ASSERT_EQ(2u, runtime.subShaders.size());
    ASSERT_EQ(1u, runtime.subShaders[0]->passes.size());
    // The passes are the same objects as in the base shader, shared and not cloned. Changing one
    // through either shader therefore changes it for both.
    EXPECT_EQ(base->GetRuntimeShader()->subShaders[0]->passes[1], runtime.subShaders[0]->passes[0]);
    EXPECT_EQ(base->GetRuntimeShader()->subShaders[0]->passes[0], runtime.subShaders[1]->passes[0]);
    // Three references name Base/Lit (UsePass, Fallback and Dependency) but give one entry. The
    // name that is not found adds none.
    EXPECT_EQ(1u, user->GetDependencies().size());
    EXPECT_EQ(base.get(), user->GetDependency("Base"));
    EXPECT_EQ(nullptr, user->GetDependency("Missing"));

    // A fallback to itself is a warning and no fallback; UsePass without a slash drops the sub-shader.
    {
        TinctorErrorList errors;
        // The shader still builds from its own sub-shader; only the fallback is ignored, so one
        // sub-shader and one message remain.
        RuntimeShader* self = Build("Shader \"Self\" { SubShader { " TEST_USABLE_PASS " } Fallback \"Self\" }", errors);
        ASSERT_TRUE(self);
        EXPECT_EQ(1u, self->subShaders.size());
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ("can't fallback to the same shader name 'Self'", errors.begin()->message);
        EXPECT_EQ(0, errors.begin()->line);
        QORVA_DELETE(self, kMemShader);
    }
    {
        TinctorErrorList errors;
        // The part after the last slash is the pass name, so a text without a slash names no
        // shader. Dropping the only sub-shader then leaves nothing usable, which adds the second
        // message and a null result.
        EXPECT_EQ(nullptr, Build("Shader \"NoSlash\" { SubShader { UsePass \"NOSLASH\" } }", errors));
        EXPECT_EQ("error line -1: UsePass: unable to separate shader/passname part in 'NOSLASH'\n"
                  "warning line -1: Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n",
                  Tinctor::DumpErrors(errors));
    }
}

TEST(ShaderBuild, PassStateRules)
{
    ScopedNullDevice device;
    CapsScope caps;
    // Set before the build, which reads it when it decides whether to keep deferred passes.
    GetGraphicsCapabilities().hasDeferredShading = false;
    const std::string text = std::string("Shader \"R\" { SubShader {") +
                             " Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1 " + Stages("SubProgram { \"v\" }", "SubProgram { \"f\" }") + " }" +
                             " Pass { Tags { \"LightMode\" = \"ForwardBase\" } Offset 1, 1 Lighting On " + Stages("SubProgram { \"v\" }", "SubProgram { \"f\" }") + " }" +
                             " Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, [_Units] " + Stages("SubProgram { \"v\" }", "SubProgram { \"f\" }") + " }" +
                             " Pass { Lighting On Stencil { Ref [_Ref] } " + Stages("SubProgram { \"v\" }", "SubProgram { \"f\" }") + " }" +
                             " Pass { Tags { \"LightMode\" = \"deferred\" } " + Stages("SubProgram { \"v\" }", "SubProgram { \"f\" }") + " }" +
                             " } }";
    Built built(text);
    ASSERT_TRUE(built.shader);
    // Five passes are written and the deferred one is dropped. It comes last, so the indices of
    // the others match the text.
    ASSERT_EQ(4u, built.shader->subShaders[0]->passes.size());
    // A constant offset on a shadow caster is reset to zero, while the forward pass with the same
    // offset keeps it.
    EXPECT_EQ(0.0f, built.PassAt(0, 0).offsetFactor.value);
    EXPECT_EQ(0.0f, built.PassAt(0, 0).offsetUnits.value);
    EXPECT_EQ(1.0f, built.PassAt(0, 1).offsetUnits.value);
    // Lighting On does not replace a light mode the pass already has.
    EXPECT_EQ(GetShaderTagID("ForwardBase"), built.PassAt(0, 1).tags.at(kShaderTagLightMode));
    // The units come from a property here, so the offset is not constant and the pass keeps it as
    // written, factor 1 included.
    EXPECT_EQ(1.0f, built.PassAt(0, 2).offsetFactor.value);
    // With Lighting On and no light mode tag the pass becomes a vertex-lit one.
    EXPECT_EQ(kShaderTagVertex, built.PassAt(0, 3).tags.at(kShaderTagLightMode));
    const int ref = FastPropertyName("_Ref").index;
    // A state value taken from a property keeps the property's index, and the index is also listed
    // among the pass's program properties. Both have to agree for the pass to know which
    // properties it depends on.
    EXPECT_EQ(ref, built.PassAt(0, 3).stencilRef.property);
    EXPECT_EQ(1u, built.PassAt(0, 3).programProperties.ids.count(ref));

    // With deferred shading the pass stays.
    GetGraphicsCapabilities().hasDeferredShading = true;
    // The same text is built again, so the capability is the only difference between the two
    // results.
    Built kept(text);
    EXPECT_EQ(5u, kept.shader->subShaders[0]->passes.size());
}

TEST(ShaderBuild, ConstantBuffersTexturesAndSizeWarnings)
{
    ScopedNullDevice device;
    // The asset is here for its name, which the size warnings print.
    ScopedObject<Shader> asset;
    asset->SetName("Buffers");
    testlog::Start();
    Built built("Shader \"B\" { SubShader { Pass { " +
                    Stages("SubProgram { \"v\" ConstBuffer \"PerDraw\" 20 Vector 0 [_A] ConstBuffer \"QorvaStereoGlobals\" 1088 "
                           "ConstBuffer \"QorvaStereoEyeIndex\" 32 BindCB \"PerDraw\" 3 BindCB \"PerDraw\" 5 "
                           "SetTexture 0 [_MainTex] 2D 1 }",
                           "SubProgram { \"f\" }") +
                    " } } }",
                asset.get());
    ASSERT_TRUE(built.shader);
    GpuProgramVariant* variant = built.PassAt(0, 0).programs[kShaderVertex]->GetVariant(0);
    const auto& buffers = variant->parameters->GetConstantBuffers();
    // The BindCB entries refer to buffers by name and add none of their own, so three buffers
    // result.
    ASSERT_EQ(3u, buffers.size());
    // Sizes are rounded up to a multiple of 16: 20 becomes 32.
    EXPECT_EQ(32, buffers[0].size);
    EXPECT_EQ(1088, buffers[1].size);
    EXPECT_EQ(32, buffers[2].size);
    EXPECT_EQ(1u, variant->parameters->GetTextureParams().size());
    EXPECT_EQ(0, testlog::CountContaining("Expected size of QorvaStereoGlobals"));
    // A buffer of the wrong size is reported but kept with the size it was given.
    EXPECT_EQ(1, testlog::CountContaining("Expected size of QorvaStereoEyeIndex constant buffer is 16, but found 32 in "
                                          "shader 'Buffers'. Stereo rendering may not work."));
}

TEST(ShaderBuild, ConstantBufferRecordsKeepTheirBindSlotAndEngineFlagAndReachTheDevice)
{
    ScopedNullDevice device;
    ScopedObject<Shader> asset;
    asset->SetName("Slots");
    testlog::Start();
    // PerDraw is bound twice, to 3 and then 5, and PerDrawX differs from it by one letter, so a
    // lookup that stopped at the first match or compared only a prefix would show as 3 or 7.
    Built built("Shader \"S\" { SubShader { Pass { " +
                    Stages("SubProgram { \"v\" ConstBuffer \"PerDraw\" 20 Vector 0 [_A] "
                           "ConstBuffer \"QorvaStereoGlobals\" 1072 ConstBuffer \"QorvaStereoEyeIndex\" 16 "
                           "ConstBuffer \"QorvaDrawCallInfo\" 32 ConstBuffer \"QorvaInstancingProps\" 64 "
                           "ConstBuffer \"QorvaInstancin\" 16 ConstBuffer \"Unbound\" 48 "
                           "BindCB \"PerDraw\" 3 BindCB \"QorvaStereoEyeIndex\" 1 BindCB \"PerDraw\" 5 "
                           "BindCB \"PerDrawX\" 7 }",
                           "SubProgram { \"f\" }") +
                    " } } }",
                asset.get());
    ASSERT_TRUE(built.shader);
    GpuProgramVariant* variant = built.PassAt(0, 0).programs[kShaderVertex]->GetVariant(0);
    const auto& buffers = variant->parameters->GetConstantBuffers();
    // What one buffer should end up with: its size after rounding, and a bind index of -1 when no
    // BindCB names it.
    struct Expected
    {
        const char* name;
        int size;
        int bindIndex;
        bool builtIn;
    };
    // The last binding of a name wins; a binding of another name (even a longer one) is not taken.
    // Built-in: fixed-size buffers of their size, the draw-call buffer of any size, the
    // instancing prefix of all 15 characters.
    const Expected expected[] = {{"PerDraw", 32, 5, false},           {"QorvaStereoGlobals", 1072, -1, false},
                                 {"QorvaStereoEyeIndex", 16, 1, true}, {"QorvaDrawCallInfo", 32, -1, true},
                                 {"QorvaInstancingProps", 64, -1, true}, {"QorvaInstancin", 16, -1, false},
                                 {"Unbound", 48, -1, false}};
    // The loop below indexes all three lists together, so their lengths are checked first and a
    // mismatch ends the test.
    ASSERT_EQ(std::size(expected), buffers.size());
    // The device is new in this test, so its list holds the buffers of this build alone, in the
    // order of the layout.
    ASSERT_EQ(std::size(expected), device.device.createdConstantBuffers.size());
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const int id = FastPropertyName(expected[i].name).index;
        EXPECT_EQ(id, buffers[i].nameId) << i;
        EXPECT_EQ(expected[i].size, buffers[i].size) << expected[i].name;
        EXPECT_EQ(expected[i].bindIndex, buffers[i].bindIndex) << expected[i].name;
        EXPECT_EQ(expected[i].builtIn, buffers[i].builtIn) << expected[i].name;
        // The device learns each buffer's name and rounded size, with no initial data.
        EXPECT_EQ(id, device.device.createdConstantBuffers[i].id) << expected[i].name;
        EXPECT_EQ(expected[i].size, device.device.createdConstantBuffers[i].size) << expected[i].name;
        EXPECT_FALSE(device.device.createdConstantBuffers[i].hasData) << expected[i].name;
    }
    EXPECT_EQ(1, testlog::CountContaining("Expected size of QorvaStereoGlobals constant buffer is 1088, but found 1072 in "
                                          "shader 'Slots'. Stereo rendering may not work."));
    // The draw-call buffer differs from the others: a size of 32 instead of 16 gives the warning,
    // yet the buffer still counts as built-in.
    EXPECT_EQ(1, testlog::CountContaining("Expected size of QorvaDrawCallInfo constant buffer is 16, but found 32 in "
                                          "shader 'Slots'. Stereo rendering may not work."));
    EXPECT_EQ(0, testlog::CountContaining("QorvaStereoEyeIndex constant buffer"));
}

TEST(ShaderBuild, StoredLayoutsOutOfRangeMakeNoVariant)
{
    ScopedNullDevice device;
    // Each item breaks one limit. With a 64-byte buffer, for instance, an array of 8 vectors at
    // offset 0 needs 8 * 16 = 128 bytes, and in a 16-byte buffer a vector at offset 32 starts past
    // the end.
    for (const char* item : {"SetTexture 500 [_T] 2D", "SetTexture 0 [_T] 2D 9999", "ConstBuffer \"C\" 100000",
                             "ConstBuffer \"C\" 16 Vector 32 [_V]", "ConstBuffer \"C\" 64 Vector 0 [_V] 4 8",
                             "BindCB \"C\" 99999", "Vector -4 [_V]", "Matrix 0 [_M] 4 100000",
                             // Numbers beyond the int range (one beyond float's) saturate instead of
                             // converting to an undefined integer.
                             "SetTexture 99999999999999999999999999999999999999999 [_T] 2D",
                             "Matrix 0 [_M] 4 5555555555555555555", "Vector -5555555555555555555 [_V]"})
    {
        // The fragment stage is valid throughout, so a null shader can only come from the vertex
        // item.
        Built built(std::string("Shader \"Range\" { SubShader { Pass { ") +
                    Stages((std::string("SubProgram { \"v\" ") + item + " }").c_str(), "SubProgram { \"f\" }") + " } } }");
        // The vertex stage has no variant, so the pass and the shader are unsupported.
        EXPECT_EQ(nullptr, built.shader) << item;
    }
    // The counterpart inside the limits: 4 vectors of 16 bytes and one 4x4 matrix each end exactly
    // at byte 64. It shows that the text form itself is accepted and that reaching the end of the
    // buffer is allowed.
    Built fine(std::string("Shader \"Range\" { SubShader { Pass { ") +
               Stages("SubProgram { \"v\" ConstBuffer \"C\" 64 Vector 0 [_V] 4 4 Matrix 0 [_M] 4 }", "SubProgram { \"f\" }") +
               " } } }");
    EXPECT_NE(nullptr, fine.shader);
}

TEST(ShaderBuild, DefaultPropertiesInLinearAndGammaProjects)
{
    ScopedNullDevice device;
    const std::string text = "Shader \"D\" { Properties { _Color (\"c\", Color) = (0.5, 0.5, 0.5, 0.5) "
                             "_R (\"r\", Range(0, 10)) = 5 [Gamma] _G (\"g\", Float) = 0.5 _T (\"t\", 2D) = \"white\" {} } "
                             "SubShader { " TEST_USABLE_PASS " } }";
    for (bool linear : {false, true})
    {
        // Has to be in place before the build, since the defaults are converted when they are
        // stored and not when they are read.
        ScopedColorSpace space(linear);
        Built built(text);
        ASSERT_TRUE(built.shader);
        const ShaderPropertySheet& sheet = *built.shader->defaultProperties;
        const int colour = sheet.FindProperty(FastPropertyName("_Color"), kShaderPropVector);
        const int gamma = sheet.FindProperty(FastPropertyName("_G"), kShaderPropFloat);
        // A missing property gives a negative index, which must not reach GetValueData.
        ASSERT_GE(colour, 0);
        ASSERT_GE(gamma, 0);
        const float storedColour = reinterpret_cast<const float*>(sheet.GetValueData(colour))[0];
        const float storedGamma = *reinterpret_cast<const float*>(sheet.GetValueData(gamma));
        // Colours (and values flagged Gamma) are stored converted to linear in a linear project.
        EXPECT_NEAR(linear ? 0.2140411f : 0.5f, storedColour, 1e-5f);
        EXPECT_NEAR(linear ? 0.2140411f : 0.5f, storedGamma, 1e-5f);
        // A range without the Gamma flag is a plain number and stays 5 in both kinds of project.
        EXPECT_EQ(5.0f, sheet.GetFloat(sheet.FindProperty(FastPropertyName("_R"), kShaderPropFloat)));
        EXPECT_GE(sheet.FindProperty(FastPropertyName("_T"), kShaderPropTexture), 0);
    }
}

TEST(ShaderBuild, VariantsFromAScriptWrittenProgramBlob)
{
    ScopedNullDevice device;
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Shaders/Tinctor/Tests/Data/Blob/program_blob.bin", std::ios::binary);
    std::vector<uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty, so this also stops the test when the data is
    // missing.
    ASSERT_EQ(540u, blob.size());
    // LZ4_compressBound gives the largest size the result can have, so the compression below has
    // enough room.
    std::vector<char> compressed(LZ4_compressBound(static_cast<int>(blob.size())));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(blob.data()), compressed.data(),
                                       static_cast<int>(blob.size()), static_cast<int>(compressed.size()));
    ScopedObject<Shader> asset;
    asset->SetName("Blobbed");
    // The stored form is the compressed bytes together with the decompressed size. Only the first
    // n bytes of the buffer hold data.
    asset->SetCompressedProgramBlob(reinterpret_cast<const uint8_t*>(compressed.data()), static_cast<size_t>(n),
                                    static_cast<uint32_t>(blob.size()));
    testlog::Start();
    // The vertex stage takes entry 0 of the blob and then index 7, which has text to fall back on;
    // the fragment stage takes entry 1.
    Built built("Shader \"Blob\" { SubShader { Pass { " +
                    Stages("SubProgram { GpuProgramIndex 0 } SubProgram { GpuProgramIndex 7 \"text\" }",
                           "SubProgram { GpuProgramIndex 1 }") +
                    " } } }",
                asset.get());
    ASSERT_TRUE(built.shader);
    ShaderProgram& vertex = *built.PassAt(0, 0).programs[kShaderVertex];
    ASSERT_EQ(2, vertex.GetVariantCount());
    GpuProgramVariant& fromBlob = *vertex.GetVariant(0);
    // The text for this sub-program gives only an index, so the type, keyword, buffers and
    // textures checked here must all come from the blob.
    EXPECT_EQ(9, fromBlob.programType);
    EXPECT_TRUE(fromBlob.keywordSet.IsEnabled(GetOrCreateShaderKeyword("BLOB_ON")));
    ASSERT_TRUE(fromBlob.parameters);
    EXPECT_EQ(2u, fromBlob.parameters->GetConstantBuffers().size());
    EXPECT_EQ(112, fromBlob.parameters->GetConstantBuffers()[0].size);
    EXPECT_EQ(2u, fromBlob.parameters->GetTextureParams().size());
    EXPECT_EQ(-1, fromBlob.parameters->GetTextureParams()[1].samplerIndex);
    // Index 7 is not in the blob: the warning, then the text sub-program itself.
    EXPECT_EQ(1, testlog::CountContaining("Failed to find expected binary shader data in 'Blobbed'."));
    // The failed lookup does not cost the stage a variant: the second one is made from the text
    // and keeps its place after the first.
    EXPECT_EQ("text", std::string(vertex.GetVariant(1)->codeBytes.begin(), vertex.GetVariant(1)->codeBytes.end()));
}
