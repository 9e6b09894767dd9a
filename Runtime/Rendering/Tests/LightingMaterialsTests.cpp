// The halo and flare steps' materials: made once from the step's shader with hide flags 61,
// re-pointed when the shader changes, refused (with the pass-count error) for a shader with too
// few passes, absent without a shader; the player's functions find the built-in shaders by name.
#include "RenderingTestSupport.h"

#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/Lighting/LightingMaterials.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

namespace
{
#define LIGHTING_MATERIAL_PASS \
    "Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { \"fragment\" } } } "

Shader* LightingTestShader(const char* name, int passes)
{
    std::string text = std::string("Shader \"") + name + "\" { SubShader { ";
    for (int i = 0; i < passes; ++i)
        text += LIGHTING_MATERIAL_PASS;
    text += "} }";
    Shader* shader = NewObject<Shader>();
    shader->SetScript(QorvaStr(text.c_str()));
    return shader;
}
}  // namespace

TEST(LightingMaterials, StepMaterialsAreMadeOnceFollowTheShaderAndNeedEnoughPasses)
{
    Shader* one = LightingTestShader("Test/HaloOne", 1);
    Shader* other = LightingTestShader("Test/HaloOther", 2);
    ASSERT_NE(nullptr, one->GetRuntimeShader());
    PPtr<Material> slot;

    // No shader: no material, the slot keeps what it held.
    EXPECT_EQ(nullptr, UpdateBuiltinStepMaterial(nullptr, slot, 1, 61));
    EXPECT_EQ(0, slot.GetInstanceID());

    Material* made = UpdateBuiltinStepMaterial(one, slot, 1, 61);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, slot.Dereference());
    EXPECT_EQ(one, made->GetShader());
    EXPECT_EQ(61, made->GetHideFlags());
    EXPECT_EQ(made, UpdateBuiltinStepMaterial(one, slot, 1, 61));

    // A changed shader re-points the same material.
    EXPECT_EQ(made, UpdateBuiltinStepMaterial(other, slot, 1, 61));
    EXPECT_EQ(other, made->GetShader());

    // Too few passes: the error with the minimum, no material; the slot is left alone.
    {
        RenderingLogCapture log;
        EXPECT_EQ(nullptr, UpdateBuiltinStepMaterial(one, slot, 2, 61));
        EXPECT_EQ(1, log.Count("This custom render path shader needs to have at least 2 passes."));
    }
    EXPECT_EQ(made, slot.Dereference());
    DestroySingleObject(made);
    DestroySingleObject(other);
    DestroySingleObject(one);
}

TEST(LightingMaterials, ThePlayersFunctionsFindTheBuiltinShadersByName)
{
    Shader* halo = LightingTestShader(kHaloShaderName, 1);
    Shader* flare = LightingTestShader(kFlareShaderName, 1);
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    Object* previous = GetManagerFromContext(kScriptMapper);
    SetManagerInContext(kScriptMapper, mapper);
    // Without the shaders in the registry there is nothing to draw with.
    EXPECT_EQ(nullptr, GetBuiltinHaloMaterial());
    EXPECT_EQ(nullptr, GetBuiltinFlareMaterial());
    mapper->AddBuiltinShader(kHaloShaderName, halo->GetInstanceID());
    mapper->AddBuiltinShader(kFlareShaderName, flare->GetInstanceID());
    Material* haloMaterial = GetBuiltinHaloMaterial();
    Material* flareMaterial = GetBuiltinFlareMaterial();
    ASSERT_NE(nullptr, haloMaterial);
    ASSERT_NE(nullptr, flareMaterial);
    EXPECT_EQ(halo, haloMaterial->GetShader());
    EXPECT_EQ(flare, flareMaterial->GetShader());
    EXPECT_EQ(haloMaterial, GetBuiltinHaloMaterial());
    UninstallBuiltinLightingMaterials();
    SetManagerInContext(kScriptMapper, previous);
    DestroySingleObject(mapper);
    DestroySingleObject(haloMaterial);
    DestroySingleObject(flareMaterial);
    DestroySingleObject(flare);
    DestroySingleObject(halo);
}
