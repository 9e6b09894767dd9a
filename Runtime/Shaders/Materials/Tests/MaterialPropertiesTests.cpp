// The property, keyword, tag and queue interface of materials, in linear and gamma projects.

#include "Shaders/Materials/Tests/MaterialTestSupport.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace
{
// Reads the raw float kept in the live sheet, so a test sees the value after any colour
// conversion, where GetColor would convert it back. Four floats are copied whatever the component,
// so the index must belong to a vector property and the component must lie in 0 to 3.
float StoredFloat(const ShaderPropertySheet& sheet, int index, int component)
{
    float values[4];
    std::memcpy(values, sheet.GetValueData(index), sizeof(values));
    return values[component];
}
}  // namespace

TEST(MaterialProperties, ColoursAreSavedAsGivenLiveInTheProjectsSpaceAndReadBackAsGiven)
{
    struct Case
    {
        bool linear;
        float live;
    };
    // The sRGB curve takes 0.5 to ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214, so a linear project
    // holds 0.214 live while a gamma project keeps 0.5.
    for (const Case& c : {Case{true, 0.214f}, Case{false, 0.5f}})
    {
        SCOPED_TRACE(c.linear ? "linear" : "gamma");
        // Declared before the fixture and the material, so the colour space is in force while both
        // are built and is restored only after both are gone.
        ScopedColorSpace space(c.linear);
        LitShaderFixture fixture;
        ScopedMaterial m(Material::CreateMaterial(*fixture.lit, 0));
        m->SetColor(Name("_EmissionColor"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        const ColorRGBAf saved = m->GetSavedProperties().m_Colors.at(Name("_EmissionColor"));
        // Compared exactly, because the saved colour is the one given and has been through no
        // conversion in either project.
        EXPECT_EQ(0.5f, saved.r);
        EXPECT_EQ(1.0f, saved.a);
        const ShaderPropertySheet& live = m->GetProperties();
        const int index = live.FindProperty(Name("_EmissionColor"), kShaderPropVector);
        ASSERT_GE(index, 0);
        EXPECT_NEAR(c.live, StoredFloat(live, index, 0), 1e-3f);
        // An alpha of 1 would be the same in both spaces, so this line alone does not show that
        // alpha is left unconverted; the SavedPropertySheet test does that with an alpha of 0.5.
        EXPECT_EQ(1.0f, StoredFloat(live, index, 3));
        EXPECT_NEAR(0.5f, m->GetColor(Name("_EmissionColor")).r, 1e-5f);
        EXPECT_NEAR(1.0f, m->GetColor(Name("_EmissionColor")).a, 1e-5f);

        // One component at a time; an undeclared name is not converted and not saved.
        m->SetColorIndexed(Name("_EmissionColor"), 1, 0.25f);
        EXPECT_EQ(0.25f, m->GetSavedProperties().m_Colors.at(Name("_EmissionColor")).g);
        EXPECT_NEAR(0.25f, m->GetColor(Name("_EmissionColor")).g, 1e-5f);
        m->SetColor(Name("_Undeclared"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        const int undeclared = m->GetProperties().FindProperty(Name("_Undeclared"), kShaderPropVector);
        ASSERT_GE(undeclared, 0);
        // Holds exactly in the linear pass too, where a converted value would be near 0.214:
        // without a declaration nothing marks the name as a colour.
        EXPECT_EQ(0.5f, StoredFloat(m->GetProperties(), undeclared, 0));
        EXPECT_EQ(0u, m->GetSavedProperties().m_Colors.count(Name("_Undeclared")));
    }
}

TEST(MaterialProperties, ValuesOfEveryKindAndTheirSavedForms)
{
    LitShaderFixture fixture;
    ScopedMaterial m(Material::CreateMaterial(*fixture.lit, 0));
    // A reference, not a copy, so each check below sees what the setters have just done to the
    // saved sheet.
    const QorvaPropertySheet& saved = m->GetSavedProperties();

    m->SetFloat(Name("_Cutoff"), 0.3f);
    EXPECT_EQ(0.3f, m->GetFloat(Name("_Cutoff")));
    EXPECT_EQ(0.3f, saved.m_Floats.at(Name("_Cutoff")));

    m->SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 3), Vector2f(0.25f, 0.5f));
    EXPECT_EQ(Vector4f(2, 3, 0.25f, 0.5f), m->GetTextureScaleAndOffset(Name("_MainTex")));
    // The components run scale x, scale y, offset x, offset y, so component 3 turns (2, 3, 0.25,
    // 0.5) into (2, 3, 0.25, 0.75). In the saved entry m_Offset.y changes and m_Scale.y stays 3.
    m->SetTextureScaleAndOffsetIndexed(Name("_MainTex"), 3, 0.75f);
    EXPECT_EQ(Vector4f(2, 3, 0.25f, 0.75f), m->GetTextureScaleAndOffset(Name("_MainTex")));
    EXPECT_EQ(0.75f, saved.m_TexEnvs.at(Name("_MainTex")).m_Offset.y);
    EXPECT_EQ(3.0f, saved.m_TexEnvs.at(Name("_MainTex")).m_Scale.y);
    // A texture name that is not there reads as scale one and offset zero, which leaves texture
    // coordinates unchanged.
    EXPECT_EQ(Vector4f(1, 1, 0, 0), m->GetTextureScaleAndOffset(Name("_NoSuchTexture")));

    // A texture: the saved entry takes its reference; null clears it.
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    m->SetTexture(Name("_MainTex"), texture);
    EXPECT_EQ(texture->GetInstanceID(), saved.m_TexEnvs.at(Name("_MainTex")).m_Texture.GetInstanceID());
    EXPECT_EQ(texture, m->GetTexture(Name("_MainTex")));
    m->SetTexture(Name("_MainTex"), nullptr);
    EXPECT_EQ(nullptr, m->GetTexture(Name("_MainTex")));
    EXPECT_EQ(nullptr, m->GetTexture(Name("_NoSuchTexture")));
    // Destroyed only after the material has been given null for it, so no entry still refers to
    // the texture.
    DestroySingleObject(texture);

    // Values without a saved form live in the live sheet only.
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Element 12 lies off the diagonal and is 0 in the identity, so reading 5 back proves the
    // stored matrix was returned and not the fallback for a missing one.
    matrix.m_Data[12] = 5.0f;
    m->SetMatrix(Name("_World"), matrix);
    EXPECT_EQ(5.0f, m->GetMatrix(Name("_World")).m_Data[12]);
    EXPECT_EQ(1.0f, m->GetMatrix(Name("_NoMatrix")).m_Data[0]) << "the identity when missing";
    const float weights[3] = {1, 2, 3};
    m->SetFloatArray(Name("_Weights"), weights, 3);
    const Vector4f points[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    m->SetVectorArray(Name("_Points"), points, 2);
    const ShaderPropertySheet& live = m->GetProperties();
    const int w = live.FindProperty(Name("_Weights"), kShaderPropFloat);
    ASSERT_GE(w, 0);
    // The array size counts elements and not floats: three floats give 3, and the two vectors
    // below give 2 although they hold eight floats.
    EXPECT_EQ(3, live.GetArraySize(w));
    const int p = live.FindProperty(Name("_Points"), kShaderPropVector);
    ASSERT_GE(p, 0);
    EXPECT_EQ(2, live.GetArraySize(p));
    // Vectors lie one after another, four floats each, so float 5 is 4 + 1, the y of the second
    // vector, which is 6.
    EXPECT_EQ(6.0f, reinterpret_cast<const float*>(live.GetValueData(p))[5]);
    m->SetComputeBuffer(Name("_Buffer"), 77);
    EXPECT_TRUE(m->HasProperty(Name("_Buffer")));
    EXPECT_EQ(3u, saved.m_Floats.size()) << "no new saved floats: _Cutoff, _Shininess and _ZWrite only";

    // Undeclared names: the live sheet only, gone at the next build.
    EXPECT_FALSE(m->HasProperty(Name("_Extra")));
    EXPECT_EQ(0.0f, m->GetFloat(Name("_Extra")));
    m->SetFloat(Name("_Extra"), 8.0f);
    EXPECT_TRUE(m->HasProperty(Name("_Extra")));
    EXPECT_EQ(0u, saved.m_Floats.count(Name("_Extra")));
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), m->GetColor(Name("_NoColor")));
    // Setting the shader it already has still rebuilds the live sheet. _Extra and _World have no
    // saved entry to come back from, while _Cutoff returns as 0.3.
    m->SetShader(fixture.lit.get());
    EXPECT_FALSE(m->HasProperty(Name("_Extra")));
    EXPECT_FALSE(m->HasProperty(Name("_World")));
    EXPECT_EQ(0.3f, m->GetFloat(Name("_Cutoff"))) << "saved values carry over";
}

// A component outside 0 to 3 changes nothing and says so, instead of writing past the value.
TEST(MaterialProperties, IndexedSettersRefuseComponentsOutsideTheValue)
{
    LitShaderFixture fixture;
    ScopedMaterial m(Material::CreateMaterial(*fixture.lit, 0));
    m->SetColor(Name("_EmissionColor"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    m->SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 3), Vector2f(4, 5));
    // Taken after the valid calls, so an equal checksum at the end means the refused calls left
    // the material as it was.
    const uint32_t before = m->ComputeCRC();
    // The end of the vector range would move if a refused call had added a vector property to the
    // live sheet.
    const int vectors = m->GetProperties().GetRangeEnd(kShaderPropVector);
    // -1 and 4 are the nearest values outside the range on each side, so a bound wrong by one
    // shows here; 1000 lies far beyond.
    for (int component : {-1, 4, 1000})
    {
        // Started anew in every round, so the expected count stays at one message from each setter
        // instead of growing with the loop.
        testlog::Start();
        m->SetColorIndexed(Name("_EmissionColor"), component, 9.0f);
        m->SetTextureScaleAndOffsetIndexed(Name("_MainTex"), component, 9.0f);
        EXPECT_EQ(1, testlog::CountContaining("Material.SetColorIndexed: component"));
        EXPECT_EQ(1, testlog::CountContaining("Material.SetTextureScaleAndOffsetIndexed: component"));
    }
    EXPECT_EQ(before, m->ComputeCRC());
    EXPECT_EQ(vectors, m->GetProperties().GetRangeEnd(kShaderPropVector));
    EXPECT_NEAR(0.4f, m->GetColor(Name("_EmissionColor")).a, 1e-5f);
    EXPECT_EQ(Vector4f(2, 3, 4, 5), m->GetTextureScaleAndOffset(Name("_MainTex")));
}

TEST(MaterialProperties, KeywordTextFollowsTheSet)
{
    LitShaderFixture fixture;
    ScopedMaterial m(Material::CreateMaterial(*fixture.lit, 0));
    m->UpdateHashesIfNeeded();
    m->EnableKeyword("SPOT");
    m->EnableKeyword("FOG_LINEAR");
    EXPECT_EQ("FOG_LINEAR SPOT", m->GetShaderKeywords());
    EXPECT_TRUE(m->IsKeywordEnabled("SPOT"));
    EXPECT_FALSE(m->IsKeywordEnabled("POINT"));
    // Clears the mark left by the two new keywords, so the next check sees only the effect of
    // enabling SPOT again.
    m->UpdateHashesIfNeeded();
    m->EnableKeyword("SPOT");
    EXPECT_FALSE(m->GetSharedMaterialData()->HashesDirty()) << "no change";
    std::vector<QorvaStr> names;
    m->GetShaderKeywordNames(names);
    EXPECT_EQ((std::vector<QorvaStr>{"FOG_LINEAR", "SPOT"}), names);

    // The same set in another text leaves the text as it was.
    m->SetShaderKeywords(QorvaStr("SPOT  FOG_LINEAR  "));
    EXPECT_EQ("FOG_LINEAR SPOT", m->GetShaderKeywords());
    m->DisableKeyword("SPOT");
    EXPECT_EQ("FOG_LINEAR", m->GetShaderKeywords());
    EXPECT_TRUE(m->GetSharedMaterialData()->HashesDirty());
    // Replaces the whole set instead of adding to it, so FOG_LINEAR is gone, and the text comes
    // out sorted whatever the order given.
    m->SetShaderKeywordNames({"ZED", "ALPHA"});
    EXPECT_EQ("ALPHA ZED", m->GetShaderKeywords());
    m->SetShaderKeywords(QorvaStr(""));
    EXPECT_EQ("", m->GetShaderKeywords());
    EXPECT_TRUE(m->GetShaderKeywordSet().IsEmpty());
}

TEST(MaterialProperties, OverrideTagsTagLookupAndQueues)
{
    LitShaderFixture fixture;
    ScopedMaterial m(Material::CreateMaterial(*fixture.lit, 0));
    const QorvaStr fallback("none");
    EXPECT_EQ("Opaque", m->GetTag("RenderType", false, fallback)) << "the shader's";
    m->SetOverrideTag("RenderType", "Cutout");
    EXPECT_EQ("Cutout", m->GetTag("RenderType", false, fallback));
    // An override is found with either value of the second argument.
    EXPECT_EQ("Cutout", m->GetTag("RenderType", true, fallback));
    m->SetOverrideTag("RenderType", "");
    EXPECT_EQ("Opaque", m->GetTag("RenderType", false, fallback));
    EXPECT_EQ("none", m->GetTag("NoSuchTag", false, fallback));
    // Overrides stay sorted by name id, one per name.
    m->SetOverrideTag(GetShaderTagID("Zeta"), GetShaderTagID("1"));
    m->SetOverrideTag(GetShaderTagID("Alpha"), GetShaderTagID("2"));
    m->SetOverrideTag(GetShaderTagID("Zeta"), GetShaderTagID("3"));
    const auto& tags = m->GetSharedMaterialData()->overrideTags;
    // Setting Zeta again replaced its value instead of adding a third entry, and the RenderType
    // override from above is no longer counted.
    ASSERT_EQ(2u, tags.size());
    EXPECT_LT(tags[0].first, tags[1].first);
    EXPECT_EQ(GetShaderTagID("3"), m->GetOverrideTag(GetShaderTagID("Zeta")));
    // An id that was never handed out gives a placeholder text instead of an access outside the
    // table.
    EXPECT_EQ("<unknown tag>", GetShaderTagName(1 << 29));

    // Queues: the override when 0 or more, else the shader's.
    EXPECT_EQ(2000, m->GetActualRenderQueue());
    m->SetCustomRenderQueue(3001);
    EXPECT_EQ(3001, m->GetActualRenderQueue());
    // Any negative number, not just -1, gives the choice back to the shader.
    m->SetCustomRenderQueue(-5);
    EXPECT_EQ(2000, m->GetActualRenderQueue());
    ScopedObject<Shader> transparent;
    SetTestScript(*transparent, "Shader \"T\" { SubShader { Tags { \"Queue\" = \"Transparent+1\" } " + PassText() + " } }");
    m->SetShader(transparent.get());
    // The same number as the earlier override, but reached another way: the override is still
    // negative, and the shader's "Transparent+1" is 3000 + 1.
    EXPECT_EQ(3001, m->GetActualRenderQueue());
    EXPECT_EQ(1, m->GetPassCount());
    // Besides checking the pass count, this moves the material off the transparent shader, which
    // is declared after the material and so is destroyed before it.
    m->SetShader(fixture.lit.get());
    EXPECT_EQ(2, m->GetPassCount());
    m->SetGlobalIlluminationFlags(2);
    EXPECT_EQ(2u, m->GetGlobalIlluminationFlags());
}
