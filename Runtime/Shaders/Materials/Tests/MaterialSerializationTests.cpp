// The stored form of materials: bytes equal to those a script lays out from the stored-form
// tables, read back by the native, the byte-swapping and the safe reader, the type tree, a file
// of an older layout read safely, and the saved property operations.

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Shaders/Materials/Tests/MaterialTestSupport.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Returns all that the script prints. If the pipe cannot be opened the result is empty, and the
// caller's check that the expected bytes are not empty turns that into a test failure.
std::string RunScript(const std::string& arguments)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR +
                                "/Runtime/Shaders/Materials/Tests/Data/make_material_bytes.py " + arguments;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        // Appends exactly the number of bytes read, since the buffer is not terminated, and stops
        // when a read returns nothing.
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Two digits make one byte, so "0aff" gives 10 and 255. A single character left at the end, such
// as the script's closing newline, is skipped by the loop condition. std::stoi throws on a pair
// that does not start with a hex digit.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The writer comes first among the template parameters so that a caller names only it and the
// object's type is deduced.
template<class Writer, class T>
std::vector<uint8_t> WriteObject(T& object)
{
    return storedobject::WriteToVector<Writer>(object);
}

// Returns how many bytes the reader used. Tests compare this with the size of the data, which
// catches a field that was skipped or read too wide even when the values look right.
template<class Reader, class T>
size_t ReadObject(T& object, const std::vector<uint8_t>& data)
{
    return storedobject::ReadFromVector<Reader>(object, data);
}

// Reads with a type tree that describes the layout of the data, so the data need not match the
// object's present layout.
void SafeRead(Object& object, const TypeTree& tree, const std::vector<uint8_t>& data)
{
    storedobject::ReadFromVectorWithTree(object, tree, data);
}

const int kTextureID = 4242;  // stands for a texture: only the reference is stored

// The test material "Rock" of the script, built through the material's own interface.
Material* MakeRock(Shader& shader)
{
    // Interned in this order, "_zeta" has a smaller id than "_Alpha": the file orders by text.
    const Tinctor::FastPropertyName zeta("_zeta"), alpha("_Alpha");
    // Guards the setup: were the ids in text order, a writer that sorted by id would produce the
    // same bytes and the test could not tell the difference.
    EXPECT_LT(zeta.index, alpha.index);
    Material* rock = Material::CreateMaterial(shader, 0);
    rock->SetName("Rock");
    rock->SetColor(Name("_EmissionColor"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    rock->SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 2), Vector2f(0.5f, 0));
    // Written straight into the saved sheet, because no texture object with this id exists to hand
    // to SetTexture. The same holds for the entries below: the live sheet does not get them until
    // the material is built again.
    rock->GetSavedProperties().m_TexEnvs[Name("_MainTex")].m_Texture = PPtr<Texture>::FromInstanceID(kTextureID);
    // An entry left at its defaults, so the stored texture map has two entries whose order can be
    // checked.
    rock->GetSavedProperties().m_TexEnvs[Name("_Detail")] = QorvaTexEnv();
    rock->GetSavedProperties().m_Floats[zeta] = 3.0f;
    rock->GetSavedProperties().m_Floats[alpha] = 0.25f;
    rock->GetSavedProperties().m_Colors[Name("_Color")] = ColorRGBAf(1, 0, 0, 1);
    // Enabled in the opposite order to the one expected in the file, where the keyword text is
    // "FOG_LINEAR SPOT".
    rock->EnableKeyword("SPOT");
    rock->EnableKeyword("FOG_LINEAR");
    rock->SetCustomRenderQueue(3001);
    rock->SetOverrideTag("RenderType", "Transparent");
    rock->SetOverrideTag("Other", "Kept");
    return rock;
}

// Checks one material against what MakeRock set, and serves every reader alike. The ASSERT lines
// return from this function only, so the calling test goes on after a failure here.
void ExpectRock(Material& m, int shaderID)
{
    EXPECT_STREQ("Rock", m.GetName());
    EXPECT_EQ(shaderID, m.GetShaderPPtr().GetInstanceID());
    EXPECT_EQ("FOG_LINEAR SPOT", m.GetShaderKeywords());
    // MakeRock never sets these flags, so 5 is the value a new material carries and must come
    // through the file as well.
    EXPECT_EQ(5u, m.GetGlobalIlluminationFlags());
    EXPECT_EQ(3001, m.GetCustomRenderQueue());
    EXPECT_EQ(GetShaderTagID("Transparent"), m.GetOverrideTag(GetShaderTagID("RenderType")));
    EXPECT_EQ(GetShaderTagID("Kept"), m.GetOverrideTag(GetShaderTagID("Other")));
    const QorvaPropertySheet& saved = m.GetSavedProperties();
    ASSERT_EQ(2u, saved.m_TexEnvs.size());
    const QorvaTexEnv& mainTex = saved.m_TexEnvs.at(Name("_MainTex"));
    EXPECT_EQ(kTextureID, mainTex.m_Texture.GetInstanceID());
    EXPECT_EQ(2.0f, mainTex.m_Scale.x);
    EXPECT_EQ(0.5f, mainTex.m_Offset.x);
    // Three floats come from the shader's declarations, _Cutoff, _Shininess and _ZWrite, and
    // MakeRock adds _zeta and _Alpha.
    ASSERT_EQ(5u, saved.m_Floats.size());
    EXPECT_EQ(3.0f, saved.m_Floats.at(Name("_zeta")));
    EXPECT_EQ(0.7f, saved.m_Floats.at(Name("_Shininess")));
    ASSERT_EQ(2u, saved.m_Colors.size());
    EXPECT_EQ(0.5f, saved.m_Colors.at(Name("_EmissionColor")).g);
    EXPECT_EQ(1.0f, saved.m_Colors.at(Name("_Color")).r);
}

// An older layout of the stored material: no keywords, flags, queue or tags, no texture map,
// and colours stored without alpha.
struct ColorWithoutAlpha
{
    float r = 0, g = 0, b = 0;
    // Reports the type name of the full colour, so in the old type tree the record differs from
    // today's only by the alpha it lacks.
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(r);
        TRANSFER(g);
        TRANSFER(b);
    }
};
// Keeps the type name and the map names of the present sheet, because the safe reader finds fields
// by these. The texture map is left out on purpose, so its absence can be tested.
struct OldSheet
{
    MaterialSerialization::StoredMap<float> m_Floats;
    MaterialSerialization::StoredMap<ColorWithoutAlpha> m_Colors;
    static const char* GetTypeString() { return "QorvaPropertySheet"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(m_Floats);
        TRANSFER(m_Colors);
    }
};
// A plain struct that stands for the old file. The member names become the field names in its type
// tree, so renaming one would make the safe reader miss that field.
struct OldMaterial
{
    QorvaStr m_Name = "Old";
    PPtr<Shader> m_Shader;
    OldSheet m_SavedProperties;
    static const char* GetTypeString() { return "Material"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Shader);
        TRANSFER(m_SavedProperties);
    }
};
}  // namespace

TEST(MaterialStoredForm, BytesEqualTheScriptsAndReadBackByEveryReader)
{
    LitShaderFixture fixture;
    // Declared after the fixture, so the material is destroyed before the shader it uses.
    ScopedMaterial rock(MakeRock(*fixture.lit));
    const int shaderID = fixture.lit->GetInstanceID();
    // The shader's instance id is known only at run time, so the script gets both ids as arguments
    // and lays out the expected bytes anew for each run.
    const std::string ids = std::to_string(shaderID) + " " + std::to_string(kTextureID);
    const std::vector<uint8_t> golden = FromHex(RunScript("material " + ids));
    // Stops at once if the script gave nothing, since the comparisons and reads below would then
    // fail for a misleading reason.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, WriteObject<StreamedBinaryWrite<false> >(*rock));

    // Native read into a fresh material: the names are interned anew by their texts.
    ScopedMaterial native(NewObject<Material>());
    // Equal sizes show that the reader went to the last byte and not beyond it.
    EXPECT_EQ(golden.size(), ReadObject<StreamedBinaryRead<false> >(*native, golden));
    ExpectRock(*native, shaderID);
    // The file of the other byte order reads the same through the swapping reader.
    const std::vector<uint8_t> swapped = FromHex(RunScript("material " + ids + " swap"));
    // Changing the byte order must not change the length, as fields and padding keep their widths.
    ASSERT_EQ(golden.size(), swapped.size());
    ScopedMaterial other(NewObject<Material>());
    EXPECT_EQ(swapped.size(), ReadObject<StreamedBinaryRead<true> >(*other, swapped));
    ExpectRock(*other, shaderID);
    // The type tree names every field; the safe reader with it reads the same material.
    TypeTree tree;
    // Built from the live object by the same transfer code that writes it, so the tree describes
    // the layout of the expected bytes, and the safe read below can use it on them.
    GenerateTypeTree(*rock, tree, 0);
    EXPECT_STREQ("Material", tree.Root().Type());
    EXPECT_STREQ("PPtr<Shader>", tree.Root().FindChildByPath("m_Shader").Type());
    // The reference's path id is 64 bits wide; the hand-written file in the next test relies on
    // this width for its empty shader reference.
    EXPECT_STREQ("SInt64", tree.Root().FindChildByPath("m_Shader.m_PathID").Type());
    EXPECT_STREQ("string", tree.Root().FindChildByPath("m_ShaderKeywords").Type());
    EXPECT_STREQ("unsigned int", tree.Root().FindChildByPath("m_LightmapFlags").Type());
    EXPECT_STREQ("int", tree.Root().FindChildByPath("m_CustomRenderQueue").Type());
    EXPECT_STREQ("map", tree.Root().FindChildByPath("stringTagMap").Type());
    // Map paths go through the stored array: "Array" holds the entries, "data" is one entry, and
    // "first" and "second" are its key and value.
    EXPECT_STREQ("string", tree.Root().FindChildByPath("stringTagMap.Array.data.second").Type());
    EXPECT_STREQ("QorvaPropertySheet", tree.Root().FindChildByPath("m_SavedProperties").Type());
    EXPECT_STREQ("FastPropertyName", tree.Root().FindChildByPath("m_SavedProperties.m_TexEnvs.Array.data.first").Type());
    EXPECT_STREQ("string", tree.Root().FindChildByPath("m_SavedProperties.m_TexEnvs.Array.data.first.name").Type());
    EXPECT_STREQ("QorvaTexEnv", tree.Root().FindChildByPath("m_SavedProperties.m_TexEnvs.Array.data.second").Type());
    EXPECT_STREQ("Vector2f", tree.Root().FindChildByPath("m_SavedProperties.m_TexEnvs.Array.data.second.m_Offset").Type());
    EXPECT_STREQ("float", tree.Root().FindChildByPath("m_SavedProperties.m_Floats.Array.data.second").Type());
    EXPECT_STREQ("ColorRGBA", tree.Root().FindChildByPath("m_SavedProperties.m_Colors.Array.data.second").Type());
    ScopedMaterial safe(NewObject<Material>());
    SafeRead(*safe, tree, golden);
    ExpectRock(*safe, shaderID);

    // Loaded and woken, the material builds its live values from the saved ones.
    native->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(0.5f, native->GetColor(Name("_EmissionColor")).r);
    EXPECT_EQ(Vector4f(2, 2, 0.5f, 0), native->GetTextureScaleAndOffset(Name("_MainTex")));
    EXPECT_TRUE(native->IsKeywordEnabled("SPOT"));
    EXPECT_FALSE(native->HasProperty(Name("_zeta"))) << "saved for a name the shader does not declare";
}

TEST(MaterialStoredForm, NamesAndTagKeysStoredTwiceKeepTheFirst)
{
    // Two entries named "_Cutoff" and two "RenderType" keys: the first of each wins.
    std::vector<uint8_t> bytes;
    // Writes the lowest byte first, so 5 becomes 05 00 00 00, the order the reader without
    // swapping is given here.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    // A string is its length, its characters and zeros up to a multiple of four. "Twice" takes 4 +
    // 5 = 9 bytes and three zeros, 12 in all. Padding by the total size works because everything
    // written before is already a multiple of four.
    auto str = [&](const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        while (bytes.size() % 4)
            bytes.push_back(0);
    };
    // Copies the bits of the float into an integer, so the number is stored in its binary form and
    // not converted to a whole number.
    auto f32 = [&](float f) { uint32_t v; std::memcpy(&v, &f, 4); u32(v); };
    str("Twice");
    // Three words make up one reference: four bytes for the file and eight for the path id.
    u32(0); u32(0); u32(0);  // no shader
    str("");
    u32(5);
    // Minus one as an unsigned word has all bits set, which reads back as a custom queue of -1,
    // meaning no override.
    u32(static_cast<uint32_t>(-1));
    // The count comes first, then key and value in turn, so these four strings are two entries.
    u32(2); str("RenderType"); str("First"); str("RenderType"); str("Second");
    u32(0);  // no textures
    u32(2); str("_Cutoff"); f32(0.1f); str("_Cutoff"); f32(0.9f);
    u32(0);  // no colours
    ScopedMaterial m(NewObject<Material>());
    // The repeated entries lose but must still be read in full; otherwise every field after them
    // would start at the wrong byte.
    EXPECT_EQ(bytes.size(), ReadObject<StreamedBinaryRead<false> >(*m, bytes));
    EXPECT_EQ(0.1f, m->GetSavedProperties().m_Floats.at(Name("_Cutoff")));
    EXPECT_EQ(GetShaderTagID("First"), m->GetOverrideTag(GetShaderTagID("RenderType")));
}

TEST(MaterialStoredForm, ASafeReadOfAnOlderLayoutKeepsWhatTheFileLacks)
{
    LitShaderFixture fixture;
    OldMaterial old;
    old.m_Shader = PPtr<Shader>(fixture.lit.get());
    // Entries are pushed straight into the stored list, since this struct has no setters and no
    // shader to check names against.
    old.m_SavedProperties.m_Floats.entries.push_back({{Name("_Cutoff")}, 0.25f});
    old.m_SavedProperties.m_Colors.entries.push_back({{Name("_Color")}, ColorWithoutAlpha{1, 0, 0}});
    old.m_SavedProperties.m_Colors.entries.push_back({{Name("_EmissionColor")}, ColorWithoutAlpha{0, 1, 0}});
    TypeTree tree;
    // Made from the old struct and not from a material, so the tree lists only the fields the old
    // file really has.
    GenerateTypeTreeOf(old, tree, 0);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter provider(written);
    StreamedBinaryWrite<false> writer;
    // OldMaterial is not an engine object, so the writer is set up by hand here instead of going
    // through WriteObject.
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.Transfer(old, "Base");
    // The bytes may be used only once the writer has finished without error, as it writes through
    // a cache.
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

    ScopedMaterial m(Material::CreateMaterial(*fixture.lit, 0));
    // The queue and the texture scale are set before the read to values that differ from the
    // defaults, so finding them afterwards proves the read left them alone.
    m->SetCustomRenderQueue(2100);
    m->SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(3, 3), Vector2f(0, 0));
    SafeRead(*m, tree, std::vector<uint8_t>(written.begin(), written.end()));
    EXPECT_STREQ("Old", m->GetName());
    EXPECT_EQ(2100, m->GetCustomRenderQueue()) << "not in the file";
    EXPECT_EQ(5u, m->GetGlobalIlluminationFlags());
    const QorvaPropertySheet& saved = m->GetSavedProperties();
    EXPECT_EQ(3.0f, saved.m_TexEnvs.at(Name("_MainTex")).m_Scale.x) << "the file has no texture map";
    // The material started with the floats its shader declares, and one is left. A map that is in
    // the file replaces the whole map, while a map that is missing from the file, like the
    // textures, stays untouched.
    ASSERT_EQ(1u, saved.m_Floats.size());
    EXPECT_EQ(0.25f, saved.m_Floats.at(Name("_Cutoff")));
    ASSERT_EQ(2u, saved.m_Colors.size());
    EXPECT_EQ(1.0f, saved.m_Colors.at(Name("_Color")).r);
    // The file gives only r, g and b, so alpha keeps what the new record held before reading,
    // which is 0 and not an opaque 1.
    EXPECT_EQ(0.0f, saved.m_Colors.at(Name("_Color")).a) << "the prepared record's alpha";
    EXPECT_EQ(1.0f, saved.m_Colors.at(Name("_EmissionColor")).g);
}

// Covers both sides of filling in defaults at write time: with no shader there is nothing to add,
// and with one the written file is complete even though the material was not built.
TEST(MaterialStoredForm, AMaterialNeverBuiltIsWrittenWithItsShadersDefaults)
{
    LitShaderFixture fixture;
    ScopedMaterial m(NewObject<Material>());
    m->GetSavedProperties().m_Floats[Name("_Cutoff")] = 0.8f;
    // Without a shader nothing is added; reading does not build.
    const std::vector<uint8_t> bytes = WriteObject<StreamedBinaryWrite<false> >(*m);
    ScopedMaterial read(NewObject<Material>());
    ReadObject<StreamedBinaryRead<false> >(*read, bytes);
    // Reading alone must not build, so the one float that was written is still the only one
    // afterwards.
    EXPECT_FALSE(read->GetSharedMaterialData()->IsBuilt());
    EXPECT_EQ(1u, read->GetSavedProperties().m_Floats.size());

    ScopedMaterial lit(Material::CreateMaterial(*fixture.lit, 0));
    // Creation has already filled both sheets, so the saved entries and the live values are both
    // emptied to bring the material back to a state before any build. Only _Cutoff is then put in
    // by hand.
    lit->GetSavedProperties().Clear();
    lit->ClearProperties();
    lit->GetSavedProperties().m_Floats[Name("_Cutoff")] = 0.8f;
    ScopedMaterial back(NewObject<Material>());
    // The write itself must add the missing defaults, since nothing between the clearing and this
    // line builds the material.
    ReadObject<StreamedBinaryRead<false> >(*back, WriteObject<StreamedBinaryWrite<false> >(*lit));
    const QorvaPropertySheet& saved = back->GetSavedProperties();
    EXPECT_EQ(0.8f, saved.m_Floats.at(Name("_Cutoff"))) << "kept";
    EXPECT_EQ(0.7f, saved.m_Floats.at(Name("_Shininess"))) << "the default";
    EXPECT_EQ(1u, saved.m_TexEnvs.count(Name("_MainTex")));
    EXPECT_EQ(1.0f, saved.m_Colors.at(Name("_EmissionColor")).r);
}

TEST(SavedPropertySheet, DefaultsAreAddedOnceAndAppliedOnlyToDeclaredNames)
{
    // Set before the sheets are filled, because the colour conversions checked below depend on it.
    ScopedColorSpace linear(true);
    ShaderPropertySheet defaults(kMemShader);
    defaults.SetFloat(Name("_F"), 2.0f);
    // The flag marks the vector as a colour; without it no conversion between the spaces would
    // apply to this value.
    defaults.SetVector(Name("_Tint"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropFlagColor);
    defaults.AddTextureProperty(Name("_P"));
    defaults.SetTextureScaleAndOffset(Name("_P"), Vector2f(4, 5), Vector2f(6, 7));
    QorvaPropertySheet saved;
    // The result tells whether anything was added, so the second call with the same defaults
    // returns false.
    EXPECT_TRUE(saved.AddMissingFromSheet(defaults));
    EXPECT_FALSE(saved.AddMissingFromSheet(defaults));
    EXPECT_EQ(1u, saved.m_Floats.size());
    ASSERT_EQ(1u, saved.m_Colors.size()) << "the texture's companions have no entries";
    EXPECT_NEAR(0.5f, saved.m_Colors.at(Name("_Tint")).r, 1e-5f) << "read back in gamma space";
    ASSERT_EQ(1u, saved.m_TexEnvs.size());
    EXPECT_EQ(4.0f, saved.m_TexEnvs.at(Name("_P")).m_Scale.x);
    EXPECT_EQ(7.0f, saved.m_TexEnvs.at(Name("_P")).m_Offset.y);
    // The default entry carries scale and offset but refers to no texture.
    EXPECT_EQ(0, saved.m_TexEnvs.at(Name("_P")).m_Texture.GetInstanceID());

    // A name missing from the defaults, to show that applying saved values only overwrites
    // properties the live sheet already has and never adds one.
    saved.m_Floats[Name("_NotDeclared")] = 9.0f;
    saved.m_Colors[Name("_Tint")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    ShaderPropertySheet live(kMemShader);
    // The live sheet must start as a copy of the defaults, since that copy decides which names
    // count as declared when the saved values are applied.
    live.CopyFrom(defaults);
    saved.ApplyToLiveSheet(live);
    EXPECT_EQ(-1, live.FindProperty(Name("_NotDeclared"), kShaderPropFloat));
    const int tint = live.FindProperty(Name("_Tint"), kShaderPropVector);
    ASSERT_GE(tint, 0);
    float stored[4];
    std::memcpy(stored, live.GetValueData(tint), sizeof(stored));
    EXPECT_NEAR(0.214f, stored[0], 1e-3f) << "linear in a linear project";
    // Red went from 0.5 to about 0.214, but alpha is still exactly 0.5, so only the three colour
    // components are converted.
    EXPECT_EQ(0.5f, stored[3]);

    // Sorted write lists: by text, capitals before small letters, whatever the ids.
    QorvaPropertySheet sorted;
    const Tinctor::FastPropertyName shininess("_Shininess"), cutoff("_Cutoff"), mainTex("_MainTex"), lower("_cutoff");
    // The letter after the underscore decides the order: C is 67, M is 77, S is 83 and small c is
    // 99. "_cutoff" therefore comes last, after "_Shininess", although it was interned last and
    // entered second.
    sorted.m_Floats = {{shininess, 1}, {lower, 2}, {mainTex, 3}, {cutoff, 4}};
    std::vector<SavedFloatRecord> list;
    sorted.GetSortedFloats(list);
    ASSERT_EQ(4u, list.size());
    EXPECT_STREQ("_Cutoff", list[0].name.GetName());
    EXPECT_STREQ("_MainTex", list[1].name.GetName());
    EXPECT_STREQ("_Shininess", list[2].name.GetName());
    EXPECT_STREQ("_cutoff", list[3].name.GetName());

    // Entries of another saved sheet are added where missing, existing ones kept.
    QorvaPropertySheet other;
    other.m_Floats[Name("_F")] = 100.0f;
    other.m_Floats[Name("_G")] = 3.0f;
    // _F is in both sheets and keeps 2 instead of taking 100, while _G exists only in the other
    // sheet and is copied with its 3.
    saved.AddMissingFrom(other);
    EXPECT_EQ(2.0f, saved.m_Floats.at(Name("_F")));
    EXPECT_EQ(3.0f, saved.m_Floats.at(Name("_G")));
}
