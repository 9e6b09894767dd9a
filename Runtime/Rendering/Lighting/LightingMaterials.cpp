/*
 * Gives the halo and lens-flare drawing their materials through two function pointers set by the
 * install call. A request picks the step's shader, then hands it to UpdateBuiltinStepMaterial with
 * the step's slot, which checks the passes and reuses, re-points or creates the material. The two
 * file-level slots carry the material from one request to the next, and uninstalling empties them.
 */
#include "Rendering/Lighting/LightingMaterials.h"

#include "Foundation/Log/Log.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/Halo.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

#include <cstdio>

const char* const kHaloShaderName = "Hidden/Internal-Halo";
const char* const kFlareShaderName = "Hidden/Internal-Flare";

namespace
{
PPtr<Material> gHaloMaterialSlot;
PPtr<Material> gFlareMaterialSlot;

// Counts the passes of the sub-shader in use. A shader without runtime data, without sub-shaders
// or with an active index outside the list gives -1, which is below a minimum of 0 or more, so the
// caller refuses it just as it refuses a shader with too few passes.
int ActivePassCount(Shader& shader)
{
    Tinctor::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->subShaders.empty())
        return -1;
    const int active = runtime->activeSubShader;
    if (active < 0 || active >= (int)runtime->subShaders.size())
        return -1;
    return (int)runtime->subShaders[(size_t)active]->passes.size();
}

Shader* FindRegisteredShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}
}  // namespace

Material* UpdateBuiltinStepMaterial(Shader* shader, PPtr<Material>& slot, int minimumPasses, int hideFlags)
{
    if (shader == nullptr)
        return nullptr;
    const int passes = ActivePassCount(*shader);
    if (passes < minimumPasses)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "This custom render path shader needs to have at least %i passes.", minimumPasses);
        ErrorStringObject(static_cast<const char*>(text), shader);
        return nullptr;
    }
    // An empty slot, or one whose material no longer resolves, falls through to creation below; a
    // filled slot never makes a second material.
    if (Material* material = slot.Dereference())
    {
        // The step's shader changed: the material follows it rather than a second one being made.
        if (material->GetShader() != shader)
            material->SetShader(shader);
        return material;
    }
    Material* material = Material::CreateMaterial(*shader, hideFlags);
    slot = material;
    return material;
}

namespace
{
// The graphics settings' shader for the step when the game names one there, else the built-in shader
// of that name from the registry.
Shader* StepShader(int builtinType, const char* builtinName)
{
    if (Shader* custom = GetBuiltinShader(builtinType))
        return custom;
    return FindRegisteredShader(builtinName);
}
}  // namespace

Material* GetBuiltinHaloMaterial()
{
    return UpdateBuiltinStepMaterial(StepShader(kBuiltinShaderLightHalo, kHaloShaderName), gHaloMaterialSlot, 1, 61);
}

Material* GetBuiltinFlareMaterial()
{
    return UpdateBuiltinStepMaterial(StepShader(kBuiltinShaderLensFlare, kFlareShaderName), gFlareMaterialSlot, 1, 61);
}

void InstallBuiltinLightingMaterials()
{
    SetHaloMaterialFunction(GetBuiltinHaloMaterial);
    SetFlareMaterialFunction(GetBuiltinFlareMaterial);
}

void UninstallBuiltinLightingMaterials()
{
    SetHaloMaterialFunction(nullptr);
    SetFlareMaterialFunction(nullptr);
    // Emptying the slots makes a later request create fresh materials instead of finding the old
    // ones.
    gHaloMaterialSlot = PPtr<Material>();
    gFlareMaterialSlot = PPtr<Material>();
}
