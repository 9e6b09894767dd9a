// Materials and their shared block: creation from a shader, the copy-on-write block held by a
// render job on another thread (and destroyed on the main thread when the job held it last), shader changes, instantiated materials, the default materials
// and copies of properties.

#include "Shaders/Materials/Tests/MaterialTestSupport.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Material, CreatedFromAShaderHasSavedEntriesABuiltBlockAndTheShaderName)
{
    LitShaderFixture fixture;
    ScopedMaterial material(Material::CreateMaterial(*fixture.lit, 0));
    EXPECT_STREQ("Test/Lit", material->GetName());
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(5u, material->GetGlobalIlluminationFlags());
    EXPECT_EQ(fixture.lit.get(), material->GetShader());
    EXPECT_FALSE(material->ShaderHasErrors());
    const SharedMaterialData* block = material->GetSharedMaterialData();
    ASSERT_NE(nullptr, block);
    EXPECT_TRUE(block->IsBuilt());
    EXPECT_EQ(1, block->GetRefCount());
    EXPECT_EQ(fixture.lit.get(), block->shader);
    EXPECT_EQ(material->GetInstanceID(), block->ownerInstanceID);

    const QorvaPropertySheet& saved = material->GetSavedProperties();
    ASSERT_EQ(1u, saved.m_Colors.count(Name("_EmissionColor")));
    const ColorRGBAf emission = saved.m_Colors.at(Name("_EmissionColor"));
    EXPECT_EQ(1.0f, emission.r);
    EXPECT_EQ(1.0f, emission.a);
    ASSERT_EQ(1u, saved.m_TexEnvs.count(Name("_MainTex")));
    const QorvaTexEnv& mainTex = saved.m_TexEnvs.at(Name("_MainTex"));
    EXPECT_EQ(0, mainTex.m_Texture.GetInstanceID());
    EXPECT_EQ(1.0f, mainTex.m_Scale.x);
    EXPECT_EQ(1.0f, mainTex.m_Scale.y);
    EXPECT_EQ(0.0f, mainTex.m_Offset.x);
    EXPECT_EQ(0.0f, mainTex.m_Offset.y);
    EXPECT_EQ(0.5f, saved.m_Floats.at(Name("_Cutoff")));
    // The companions of the texture have no saved entries of their own.
    EXPECT_EQ(0u, saved.m_Colors.count(Name("_MainTex_ST")));
    EXPECT_EQ(0u, saved.m_Colors.count(Name("_MainTex_TexelSize")));
    EXPECT_EQ(0u, saved.m_Colors.count(Name("_MainTex_HDR")));
}

// A render job holds the block on another thread while the main thread changes a float: the
// material moves to a private block, the job keeps the old value and frees its block when it
// lets go.
TEST(Material, AFloatChangedWhileAJobHoldsTheBlockGoesToAPrivateCopy)
{
    LitShaderFixture fixture;
    ScopedMaterial material(Material::CreateMaterial(*fixture.lit, 0));
    material->SetFloat(Name("_Shininess"), 0.25f);
    const SharedMaterialData* held = material->AcquireSharedMaterialDataFromJob();
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(2, held->GetRefCount());

    material->SetFloat(Name("_Shininess"), 0.75f);
    const SharedMaterialData* own = material->GetSharedMaterialData();
    ASSERT_NE(held, own);
    EXPECT_EQ(1, own->GetRefCount());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(0.75f, material->GetFloat(Name("_Shininess")));

    float seen = -1.0f;
    std::thread job([&] {
        const int index = held->properties.FindProperty(Name("_Shininess"), kShaderPropFloat);
        seen = index >= 0 ? held->properties.GetFloat(index) : -2.0f;
        held->Release();
    });
    job.join();
    EXPECT_EQ(0.25f, seen);
    EXPECT_EQ(own, material->GetSharedMaterialData());

    // The job released the old block last: it waits, whole, for the main thread's end of frame.
    ASSERT_EQ(1, GetPendingMaterialCleanupCount());
    const int index = held->properties.FindProperty(Name("_Shininess"), kShaderPropFloat);
    ASSERT_GE(index, 0);
    EXPECT_EQ(0.25f, held->properties.GetFloat(index));
    EXPECT_EQ(1, ProcessPendingMaterialCleanup());
    EXPECT_EQ(0, GetPendingMaterialCleanupCount());
    EXPECT_EQ(0, ProcessPendingMaterialCleanup());

    // A last release on the main thread destroys the block at once.
    const SharedMaterialData* again = material->AcquireSharedMaterialDataFromJob();
    ASSERT_NE(nullptr, again);
    material->SetFloat(Name("_Shininess"), 0.5f);
    again->Release();
    EXPECT_EQ(0, GetPendingMaterialCleanupCount());
}

TEST(Material, AJobGetsNoBlockWhoseHashesAreDirtyUntilTheMainThreadAcquiresIt)
{
    LitShaderFixture fixture;
    ScopedMaterial material(Material::CreateMaterial(*fixture.lit, 0));
    // "_Cutoff" is read by the shadow caster pass: its hash is dirty now.
    material->SetFloat(Name("_Cutoff"), 0.3f);
    EXPECT_TRUE(material->GetSharedMaterialData()->HashesDirty());
    EXPECT_EQ(nullptr, material->AcquireSharedMaterialDataFromJob());

    const SharedMaterialData* main = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, main);
    EXPECT_FALSE(main->HashesDirty());
    const SharedMaterialData* job = material->AcquireSharedMaterialDataFromJob();
    EXPECT_EQ(main, job);
    EXPECT_EQ(3, main->GetRefCount());
    job->Release();
    main->Release();

    // A block cleared for teardown is not built: jobs are refused too.
    ScopedMaterial unbuilt(NewObject<Material>());
    EXPECT_EQ(nullptr, unbuilt->AcquireSharedMaterialDataFromJob());
}

TEST(Material, SetShaderKeepsSavedEntriesDropsLiveOnlyValuesTheRenderTypeOverrideAndTheQueue)
{
    LitShaderFixture fixture;
    ScopedObject<Shader> plain;
    SetTestScript(*plain, "Shader \"Test/Plain\" { Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) } SubShader { " +
                              PassText() + " } }");
    ScopedMaterial material(Material::CreateMaterial(*fixture.lit, 0));
    material->SetFloat(Name("_Undeclared"), 4.0f);
    material->SetMatrix(Name("_Matrix"), Matrix4x4f::identity);
    EXPECT_TRUE(material->HasProperty(Name("_Undeclared")));
    EXPECT_EQ(4.0f, material->GetFloat(Name("_Undeclared")));
    material->SetOverrideTag("RenderType", "Transparent");
    material->SetOverrideTag("Other", "Kept");
    material->SetCustomRenderQueue(3001);

    material->SetShader(plain.get());
    EXPECT_FALSE(material->HasProperty(Name("_Undeclared")));
    EXPECT_EQ(0.0f, material->GetFloat(Name("_Undeclared")));
    EXPECT_FALSE(material->HasProperty(Name("_Matrix")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(Name("_Undeclared")));
    // The old shader's saved entries stay (they are written back) but do not reach the live sheet.
    EXPECT_EQ(1u, material->GetSavedProperties().m_Floats.count(Name("_Cutoff")));
    EXPECT_FALSE(material->HasProperty(Name("_Cutoff")));
    EXPECT_EQ(1u, material->GetSavedProperties().m_Colors.count(Name("_Color")));
    EXPECT_TRUE(material->HasProperty(Name("_Color")));
    EXPECT_EQ(-1, material->GetOverrideTag(GetShaderTagID("RenderType")));
    EXPECT_EQ(GetShaderTagID("Kept"), material->GetOverrideTag(GetShaderTagID("Other")));
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(2000, material->GetActualRenderQueue());
}

TEST(Material, InstancesAreNamedOncePerOwnerAndANullMaterialCopiesTheDefaultDiffuse)
{
    LitShaderFixture fixture;
    ScopedMaterial rock(Material::CreateMaterial(*fixture.lit, 0));
    rock->SetName("Rock");
    rock->SetFloat(Name("_Shininess"), 0.125f);
    rock->EnableKeyword("SPOT");
    ScopedObject<Material> rendererA;  // any object can own an instance
    ScopedObject<Material> rendererB;
    testlog::Start();
    ScopedMaterial copy(&Material::GetInstantiatedMaterial(rock.get(), *rendererA, true));
    EXPECT_TRUE(testlog::Lines().empty()) << "quiet";
    ASSERT_NE(rock.get(), copy.get());
    EXPECT_STREQ("Rock (Instance)", copy->GetName());
    EXPECT_EQ(rendererA->GetInstanceID(), copy->GetOwner().GetInstanceID());
    EXPECT_EQ(0.125f, copy->GetFloat(Name("_Shininess")));
    EXPECT_TRUE(copy->IsKeywordEnabled("SPOT"));
    EXPECT_EQ(copy->GetInstanceID(), copy->GetSharedMaterialData()->ownerInstanceID);
    EXPECT_NE(rock->GetSharedMaterialData(), copy->GetSharedMaterialData());
    EXPECT_EQ(copy.get(), &Material::GetInstantiatedMaterial(copy.get(), *rendererA, true));
    // Another owner gets a copy of its own. The player's world is always playing, so even a call
    // that is not quiet has nothing to warn about.
    testlog::Start();
    ScopedMaterial other(&Material::GetInstantiatedMaterial(copy.get(), *rendererB, false));
    EXPECT_NE(copy.get(), other.get());
    EXPECT_STREQ("Rock (Instance) (Instance)", other->GetName());
    EXPECT_EQ(0, testlog::CountContaining("Instantiating material"));
    EXPECT_EQ(0.125f, rock->GetFloat(Name("_Shininess"))) << "the source is unchanged";

    // A null material copies the default-diffuse material, made from "Standard".
    ScopedObject<Shader> standard;
    SetTestScript(*standard, "Shader \"Standard\" { SubShader { " + PassText() + " } }");
    fixture.mapper->AddShader(*standard);
    Material::CleanupClass();
    ScopedMaterial fromNull(&Material::GetInstantiatedMaterial(nullptr, *rendererA, true));
    EXPECT_STREQ("Standard (Instance)", fromNull->GetName());
    EXPECT_EQ(standard.get(), fromNull->GetShader());
    DestroySingleObject(Material::GetDefaultDiffuseMaterial());
    Material::CleanupClass();
    Material::InitializeClass();
}

TEST(Material, DefaultMaterialsFallBackToTheErrorShaderWhenTheirShadersAreMissing)
{
    ScopedNullDevice device;
    ScopedDefaultShader errorShader;
    ScopedScriptMapper mapper;
    Material::CleanupClass();
    Material* diffuse = Material::GetDefaultDiffuseMaterial();
    ASSERT_NE(nullptr, diffuse);
    EXPECT_EQ(diffuse, Material::GetDefaultDiffuseMaterial());
    EXPECT_EQ(errorShader.shader.get(), diffuse->GetShader());
    EXPECT_STREQ("Hidden/InternalErrorShader", diffuse->GetName());
    EXPECT_EQ(61, diffuse->GetHideFlags());
    Material* stencil = Material::GetStencilWriteMaterial();
    ASSERT_NE(nullptr, stencil);
    EXPECT_NE(diffuse, stencil);
    EXPECT_EQ(errorShader.shader.get(), stencil->GetShader());
    DestroySingleObject(diffuse);
    DestroySingleObject(stencil);
    Material::CleanupClass();
    Material::InitializeClass();

    // A material without a shader draws with the error shader and says so.
    ScopedMaterial none(NewObject<Material>());
    none->Reset();
    EXPECT_TRUE(none->ShaderHasErrors());
    EXPECT_EQ(errorShader.shader.get(), none->GetShader());
    EXPECT_TRUE(none->GetSharedMaterialData()->IsBuilt());
}

TEST(Material, CopyPropertiesFromAnotherKeepsTheShaderReference)
{
    LitShaderFixture fixture;
    ScopedObject<Shader> plain;
    SetTestScript(*plain, "Shader \"Test/Plain\" { SubShader { " + PassText() + " } }");
    ScopedMaterial source(Material::CreateMaterial(*fixture.lit, 0));
    source->SetFloat(Name("_Cutoff"), 0.9f);
    source->EnableKeyword("FOG_LINEAR");
    source->SetCustomRenderQueue(2450);
    ScopedMaterial target(Material::CreateMaterial(*plain, 0));
    target->CopyPropertiesFromMaterial(*source);
    EXPECT_EQ(plain.get(), target->GetShader());
    EXPECT_EQ(0.9f, target->GetFloat(Name("_Cutoff")));
    EXPECT_EQ(0.9f, target->GetSavedProperties().m_Floats.at(Name("_Cutoff")));
    EXPECT_EQ("FOG_LINEAR", target->GetShaderKeywords());
    EXPECT_TRUE(target->IsKeywordEnabled("FOG_LINEAR"));
    EXPECT_EQ(2450, target->GetActualRenderQueue());
    EXPECT_TRUE(target->GetSharedMaterialData()->HashesDirty());

    // A copy made from another material takes its saved values and settings.
    ScopedMaterial made(Material::CreateMaterial(*source, 0));
    EXPECT_EQ(fixture.lit.get(), made->GetShader());
    EXPECT_EQ(0.9f, made->GetFloat(Name("_Cutoff")));
    EXPECT_TRUE(made->IsKeywordEnabled("FOG_LINEAR"));
}
