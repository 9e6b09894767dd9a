// GraphicsSettings: defaults and Reset, the built-in type lookup, the stored form against bytes
// written by Data/make_graphics_settings_golden.py in both byte orders and through its type tree,
// the lazily made built-in materials (pass check, re-targeting), the tier the device picks and what
// the shadow code reads of it, and the halo and flare shaders it names.
#include "Rendering/GraphicsSettings.h"

#include "RenderingTestSupport.h"

#include "Rendering/Lighting/LightingMaterials.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
dynamic_array<uint8_t> GraphicsSettingsGolden(const char* name) { return storedobject::ReadGolden("Runtime/Rendering/Tests/Data/", name); }

// Copies the bytes into a std::vector so that two buffers can be compared with == and, inside
// EXPECT_EQ, printed by gtest.
std::vector<uint8_t> GraphicsSettingsPlain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Returns what the streamed read reports, which the callers compare with the whole buffer size. A
// transfer that stops early or runs past the end then fails even when the values it did read look
// right.
template<class Reader>
size_t ReadGraphicsSettings(const dynamic_array<uint8_t>& bytes, GraphicsSettings& settings)
{
    return storedobject::ReadStreamed<Reader>(bytes, settings);
}

template<class Writer>
dynamic_array<uint8_t> WriteGraphicsSettings(GraphicsSettings& settings)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The stream writes into bytes by reference, so the array has to outlive it and be returned
    // only after the writer has finished.
    MemoryStreamWriter provider(bytes);
    Writer writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    // The player registers no big-endian writer; the class's transfer runs directly.
    settings.Transfer(writer);
    // Finishing comes before the return so that the caller gets the complete output. It has to be
    // an EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

// The values the golden script writes.
void ExpectGoldenGraphicsSettings(const GraphicsSettings& settings)
{
    // One expected entry: the type number passed to the getters, its mode, and the instance id of
    // its custom shader, where 0 stands for no shader.
    struct Entry
    {
        int type;
        int mode;
        int shader;
    };
    // By type number: 0 deferred, 1 reflections, 2 legacy deferred, 3 screen-space shadows,
    // 4 depth-normals, 5 halo, 6 flare, 8 motion vectors (stored in another order).
    const Entry kEntries[] = {{0, 0, 1001}, {1, 2, 0}, {3, 3, 1003}, {2, 4, 1004}, {4, 0, 0}, {8, 5, 1006}, {5, 6, 1007}, {6, 7, 0}};
    for (const Entry& entry : kEntries)
    {
        // Adds the type number to a failure message; without it a failed mode or shader check in
        // the loop would not say which entry was wrong.
        SCOPED_TRACE(entry.type);
        EXPECT_EQ(entry.mode, settings.GetShaderMode(entry.type));
        EXPECT_EQ(entry.shader, settings.GetCustomShader(entry.type).GetInstanceID());
    }
    // The size is asserted because the loop below indexes three elements. A fatal failure leaves
    // only this helper, so the calling test still goes on.
    ASSERT_EQ(3u, settings.GetAlwaysIncludedShaders().size());
    // The expected ids are 2001, 2002 and 2003, so the order of the list is checked along with its
    // contents.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(2001 + i, settings.GetAlwaysIncludedShaders()[(size_t)i].GetInstanceID());
    ASSERT_EQ(1u, settings.GetPreloadedShaders().size());
    EXPECT_EQ(3001, settings.GetPreloadedShaders()[0].GetInstanceID());
    EXPECT_EQ(4001, settings.GetSpritesDefaultMaterial().GetInstanceID());
    // Passing true selects a different sprite material, which the golden data leaves at id 0.
    // Together with the 4001 above, this shows that the two are not mixed up.
    EXPECT_EQ(0, settings.GetSpritesDefaultMaterial(true).GetInstanceID());
    // The switches alternate on, off, on, so a tier read from its neighbour's position gives the
    // wrong answer.
    EXPECT_TRUE(settings.GetTierSettings(0).useCascadedShadowMaps);
    EXPECT_FALSE(settings.GetTierSettings(1).useCascadedShadowMaps);
    EXPECT_TRUE(settings.GetTierSettings(2).useCascadedShadowMaps);
}

// Gives each test its own settings object and destroys what the test made. Shaders from
// ShaderWithPasses are registered for this automatically, while materials made during a test have
// to be pushed into owned by the test itself.
class GraphicsSettingsTest : public ::testing::Test
{
protected:
    // Reset is not called here, so a test starts from the values that NewObject leaves in the
    // object.
    void SetUp() override { settings = NewObject<GraphicsSettings>(); }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT has ended the test body early, so the objects
        // registered up to that point are still destroyed.
        for (Object* object : owned)
            DestroySingleObject(object);
        DestroySingleObject(settings);
    }
    // A parsed shader with that many passes in its one sub-shader.
    Shader* ShaderWithPasses(const char* name, int passes)
    {
        // Builds the source text with one Pass block per requested pass, so 2 gives a single
        // SubShader holding two passes. The name is pasted in unescaped and so must not contain a
        // quote.
        std::string text = std::string("Shader \"") + name + "\" { SubShader { ";
        for (int i = 0; i < passes; ++i)
            text += "Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } ";
        text += "} }";
        Shader* shader = NewObject<Shader>();
        shader->SetScript(QorvaStr(text.c_str()));
        owned.push_back(shader);
        return shader;
    }
    GraphicsSettings* settings = nullptr;
    // Holds raw pointers that are destroyed one by one, so an object must be pushed only once,
    // even when several calls return the same pointer.
    std::vector<Object*> owned;
};
}  // namespace

// Checks the new object first, then changes everything and calls Reset. Modes and tier switches go
// back to their defaults, while custom shaders, the always-included list and the sprite material
// keep what was set.
TEST_F(GraphicsSettingsTest, AFreshManagerHasEveryStepOnAndResetKeepsShadersListsAndTheSpriteMaterial)
{
    // Type 7 is left out because it has no entry of its own: it resolves to the entry of type 0.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 8})
    {
        EXPECT_EQ(1, settings->GetShaderMode(type)) << type;
        EXPECT_EQ(0, settings->GetCustomShader(type).GetInstanceID()) << type;
    }
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        EXPECT_FALSE(settings->GetTierSettings(tier).useCascadedShadowMaps);
    EXPECT_TRUE(settings->GetAlwaysIncludedShaders().empty());
    EXPECT_TRUE(settings->GetPreloadedShaders().empty());
    EXPECT_EQ(0, settings->GetSpritesDefaultMaterial().GetInstanceID());

    Shader* custom = ShaderWithPasses("Test/Custom", 1);
    for (int type : {0, 1, 2, 3, 4, 5, 6, 8})
    {
        // Mode 0 here and the true tier switches below are the opposite of the defaults 1 and
        // false, so Reset has something to undo in each of them.
        settings->SetShaderMode(type, 0);
        settings->SetCustomShader(type, custom);
    }
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        settings->GetTierSettings(tier).useCascadedShadowMaps = true;
    settings->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(custom));
    // The reference is built from a bare number. The test compares only the id, so no material
    // with id 77 is needed.
    settings->SetSpritesDefaultMaterial(PPtr<Material>::FromInstanceID(77));
    settings->Reset();
    for (int type : {0, 1, 2, 3, 4, 5, 6, 8})
    {
        EXPECT_EQ(1, settings->GetShaderMode(type)) << type;
        EXPECT_EQ(custom->GetInstanceID(), settings->GetCustomShader(type).GetInstanceID()) << type;
    }
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        EXPECT_FALSE(settings->GetTierSettings(tier).useCascadedShadowMaps);
    EXPECT_EQ(1u, settings->GetAlwaysIncludedShaders().size());
    EXPECT_EQ(77, settings->GetSpritesDefaultMaterial().GetInstanceID());
    // A null shader stores instance id 0.
    settings->SetCustomShader(3, nullptr);
    EXPECT_EQ(0, settings->GetCustomShader(3).GetInstanceID());
}

TEST_F(GraphicsSettingsTest, TypesMapToTheirEntriesAndUnknownTypesGiveTheDeferredOne)
{
    // Each known type gets its own mode; then every type is read back.
    const int kKnown[] = {0, 1, 2, 3, 4, 5, 6, 8};
    // All modes are written before any is read. If types 1 and 2 shared an entry, for example, the
    // later write would win and type 1 would read 102 instead of 101.
    for (int type : kKnown)
        settings->SetShaderMode(type, 100 + type);
    struct Case
    {
        int type;
        int mode;
    };
    const Case kCases[] = {{0, 100}, {1, 101}, {2, 102}, {3, 103}, {4, 104}, {5, 105}, {6, 106},
                           {7, 100}, {8, 108}, {9, 100}, {42, 100}, {-1, 100}};
    for (const Case& c : kCases)
        EXPECT_EQ(c.mode, settings->GetShaderMode(c.type)) << c.type;
    // Comparing addresses shows that both types reach the same entry and not two entries with
    // equal values, which is why the write through type 7 below is visible through type 0.
    EXPECT_EQ(&settings->GetBuiltinShaderSettings(0), &settings->GetBuiltinShaderSettings(7));
    // Writing type 7 writes the deferred entry.
    settings->SetShaderMode(7, 9);
    EXPECT_EQ(9, settings->GetShaderMode(0));
}

// Each golden file is read and written back, so reader and writer are checked against bytes that
// neither of them produced. A round trip alone would miss a mistake that both sides share.
TEST_F(GraphicsSettingsTest, StoredFormMatchesTheIndependentWriterInBothByteOrdersAndThroughItsTypeTree)
{
    const dynamic_array<uint8_t> little = GraphicsSettingsGolden("graphicssettings_le.bin");
    const dynamic_array<uint8_t> big = GraphicsSettingsGolden("graphicssettings_be.bin");
    {
        GraphicsSettings* read = NewObject<GraphicsSettings>();
        EXPECT_EQ(little.size(), ReadGraphicsSettings<StreamedBinaryRead<false> >(little, *read));
        ExpectGoldenGraphicsSettings(*read);
        EXPECT_EQ(GraphicsSettingsPlain(little), GraphicsSettingsPlain(WriteGraphicsSettings<StreamedBinaryWrite<false> >(*read)));
        // The object was read from the little-endian bytes and is now written big-endian, which
        // shows that its values in memory do not depend on the byte order they came from.
        EXPECT_EQ(GraphicsSettingsPlain(big), GraphicsSettingsPlain(WriteGraphicsSettings<StreamedBinaryWrite<true> >(*read)));
        DestroySingleObject(read);
    }
    {
        GraphicsSettings* read = NewObject<GraphicsSettings>();
        EXPECT_EQ(big.size(), ReadGraphicsSettings<StreamedBinaryRead<true> >(big, *read));
        ExpectGoldenGraphicsSettings(*read);
        EXPECT_EQ(GraphicsSettingsPlain(big), GraphicsSettingsPlain(WriteGraphicsSettings<StreamedBinaryWrite<true> >(*read)));
        DestroySingleObject(read);
    }
    // The generated type tree equals the script's, and the type-tree reader reads the data with it.
    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    // The 9 and false must match the arguments given to ReadStored below, so that both trees use
    // one stored form.
    tree.WriteStored(stored, 9, false);
    // The comparison is reduced to a bool, so a mismatch does not print two whole byte arrays. The
    // generated bytes go to a file instead.
    const bool equal = GraphicsSettingsPlain(GraphicsSettingsGolden("graphicssettings_typetree.bin")) == GraphicsSettingsPlain(stored);
    EXPECT_TRUE(equal);
    if (!equal)
    {
        // Binary mode keeps the bytes unchanged on platforms that translate line ends, so the file
        // can be compared directly with the golden one.
        std::ofstream out(std::string(QORVA_BINARY_DIR) + "/graphicssettings_typetree_actual.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stored.data()), (std::streamsize)stored.size());
    }
    {
        const dynamic_array<uint8_t> treeBytes = GraphicsSettingsGolden("graphicssettings_typetree.bin");
        TypeTree goldenTree;
        const uint8_t* cursor = treeBytes.data();
        ASSERT_TRUE(goldenTree.ReadStored(cursor, treeBytes.data() + treeBytes.size(), 9, false));
        GraphicsSettings* read = NewObject<GraphicsSettings>();
        // The data is the little-endian golden file and the tree is the golden tree, so this read
        // depends on nothing generated by the code above.
        MemoryStreamReader provider(little);
        SafeBinaryRead reader;
        reader.Init(goldenTree.Root(), 0, little.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, little.size());
        read->VirtualRedirectTransfer(reader);
        // The tree-driven reader stops after the last byte it reads (the final padding is not read).
        EXPECT_EQ(little.size() - 3, reader.GetCachedReader().EndRead());
        ExpectGoldenGraphicsSettings(*read);
        DestroySingleObject(read);
    }
}

// GetBuiltinShaderMaterial takes the shader from the settings entry and keeps its material in the
// slot passed in. Here 2 is the required number of passes and 61 the hide flags. One slot goes
// through all the steps in turn, so each step depends on what the one before left in it.
TEST_F(GraphicsSettingsTest, BuiltinMaterialsAreMadeOnceCheckedForPassesAndRetargeted)
{
    Shader* onePass = ShaderWithPasses("Test/OnePass", 1);
    Shader* twoPasses = ShaderWithPasses("Test/TwoPasses", 2);
    Shader* otherTwo = ShaderWithPasses("Test/OtherTwoPasses", 2);
    // This is a reference into the settings object, so each assignment to m_Shader below changes
    // the entry itself.
    BuiltinShaderSettings& legacy = settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting);

    // No shader: nothing, silently, and the slot is left alone.
    PPtr<Material> slot;
    {
        RenderingLogCapture log;
        EXPECT_EQ(nullptr, GetBuiltinShaderMaterial(legacy, slot, 2, 61));
        EXPECT_EQ(0u, log.Size());
    }
    EXPECT_EQ(0, slot.GetInstanceID());

    // Too few passes: the error each time, the step skipped.
    legacy.m_Shader = PPtr<Shader>(onePass);
    {
        RenderingLogCapture log;
        // The same call is made twice and two messages are expected, which shows that the error is
        // not limited to its first occurrence.
        EXPECT_EQ(nullptr, GetBuiltinShaderMaterial(legacy, slot, 2, 61));
        EXPECT_EQ(nullptr, GetBuiltinShaderMaterial(legacy, slot, 2, 61));
        EXPECT_EQ(2, log.Count("This custom render path shader needs to have at least 2 passes."));
    }
    EXPECT_EQ(0, slot.GetInstanceID());

    // Enough passes: a material with the hide flags, kept in the slot and given again.
    legacy.m_Shader = PPtr<Shader>(twoPasses);
    Material* made = GetBuiltinShaderMaterial(legacy, slot, 2, 61);
    ASSERT_NE(nullptr, made);
    // Registered as soon as it is known to exist, and only once, although later calls return the
    // same material again.
    owned.push_back(made);
    EXPECT_EQ(made->GetInstanceID(), slot.GetInstanceID());
    EXPECT_EQ(twoPasses, made->GetShader());
    EXPECT_EQ(61, made->GetHideFlags());
    EXPECT_EQ(made, GetBuiltinShaderMaterial(legacy, slot, 2, 61));

    // A swapped shader re-targets the same material instead of making another.
    legacy.m_Shader = PPtr<Shader>(otherTwo);
    EXPECT_EQ(made, GetBuiltinShaderMaterial(legacy, slot, 2, 61));
    EXPECT_EQ(otherTwo, made->GetShader());

    // A shader swapped to one with too few passes: the error, the step skipped, the slot kept.
    legacy.m_Shader = PPtr<Shader>(onePass);
    {
        RenderingLogCapture log;
        EXPECT_EQ(nullptr, GetBuiltinShaderMaterial(legacy, slot, 2, 61));
        EXPECT_EQ(1, log.Count("This custom render path shader needs to have at least 2 passes."));
    }
    // A null result does not mean that the slot is empty: the refused call leaves the earlier
    // material's id in place.
    EXPECT_EQ(made->GetInstanceID(), slot.GetInstanceID());

    // No minimum (the depth-normals replacement): any shader will do.
    PPtr<Material> depthSlot;
    BuiltinShaderSettings& depthNormals = settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    depthNormals.m_Shader = PPtr<Shader>(onePass);
    // With a minimum of 0 the one-pass shader that was refused above is accepted. The slot is a
    // fresh one, so this makes a second material, which needs its own place in owned.
    Material* depthMaterial = GetBuiltinShaderMaterial(depthNormals, depthSlot, 0, 61);
    ASSERT_NE(nullptr, depthMaterial);
    owned.push_back(depthMaterial);
}

TEST_F(GraphicsSettingsTest, TheActiveTierChoosesTheCascadeSwitchTheShadowCodeReads)
{
    Shader* collect = ShaderWithPasses("Test/ScreenSpaceShadows", 1);
    settings->SetCustomShader(kBuiltinShaderScreenSpaceShadows, collect);
    // Only tier 1 is switched on, so a result of true can come only from reading that tier.
    settings->GetTierSettings(1).useCascadedShadowMaps = true;
    // The manager context is shared state. The earlier manager is put back before TearDown
    // destroys settings, otherwise the context would keep pointing at a destroyed object.
    Object* previous = GetManagerFromContext(kGraphicsSettings);
    SetManagerInContext(kGraphicsSettings, settings);
    // A reference to the live capabilities, so writing activeTier through it changes what the
    // shadow code sees. The old value is restored after the loop.
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const int activeTier = caps.activeTier;
    SetShadowTierSettingsFunction(nullptr);  // the reader of the loaded settings
    struct Case
    {
        int tier;
        bool cascades;
    };
    // Tier 7 is out of range and reads as no cascades. The shader is expected for all four cases
    // because it is set per type and not per tier.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{7, false}})
    {
        caps.activeTier = c.tier;
        EXPECT_EQ(c.cascades, GetShadowTierSettings().useCascadedShadowMaps) << c.tier;
        EXPECT_EQ(collect, GetShadowTierSettings().screenSpaceShadows) << c.tier;
    }
    caps.activeTier = activeTier;
    // Without settings, one cascade and no screen-space shader, said once.
    SetManagerInContext(kGraphicsSettings, nullptr);
    {
        RenderingLogCapture log;
        EXPECT_FALSE(GetShadowTierSettings().useCascadedShadowMaps);
        EXPECT_EQ(nullptr, GetShadowTierSettings().screenSpaceShadows);
        // The two calls above may log at most one message. A count of 0 passes as well, which
        // allows for the message having been logged earlier in the same process.
        EXPECT_LE(log.Count("Rendering: the game has no GraphicsSettings"), 1);
    }
    SetManagerInContext(kGraphicsSettings, previous);
}

TEST_F(GraphicsSettingsTest, HalosAndFlaresDrawWithTheShadersTheSettingsName)
{
    Shader* halo = ShaderWithPasses("Test/CustomHalo", 1);
    Shader* flare = ShaderWithPasses("Test/CustomFlare", 1);
    settings->SetCustomShader(kBuiltinShaderLightHalo, halo);
    settings->SetCustomShader(kBuiltinShaderLensFlare, flare);
    Object* previous = GetManagerFromContext(kGraphicsSettings);
    // The material getters below take no settings argument, so the settings have to be in the
    // context before they are called.
    SetManagerInContext(kGraphicsSettings, settings);
    Material* haloMaterial = GetBuiltinHaloMaterial();
    Material* flareMaterial = GetBuiltinFlareMaterial();
    ASSERT_NE(nullptr, haloMaterial);
    ASSERT_NE(nullptr, flareMaterial);
    owned.push_back(haloMaterial);
    owned.push_back(flareMaterial);
    EXPECT_EQ(halo, haloMaterial->GetShader());
    EXPECT_EQ(flare, flareMaterial->GetShader());
    EXPECT_EQ(halo, GetBuiltinShader(kBuiltinShaderLightHalo));
    SetManagerInContext(kGraphicsSettings, previous);
    // With the earlier manager back the lookup gives null, so the shader comes from the current
    // context and is not remembered from the call above. This relies on the earlier context naming
    // no halo shader.
    EXPECT_EQ(nullptr, GetBuiltinShader(kBuiltinShaderLightHalo));
}
