// The player's start-up entry of the materials: Material joins the engine's class registration,
// shaders drop the materials' recorded pass applications when they change, and the console says
// how the materials a scene loads were built (the log then shows that loaded materials reach their
// shaders). Kept apart so that test
// programs, which register on their own, do not link it.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Shaders/Materials/Material.h"
#include "WindowsPlayer/EngineServices.h"

#include <set>

namespace
{
void (*gRegisterOtherClasses)() = nullptr;
std::set<int>* gReported = nullptr;
const size_t kMaxReportedMaterials = 8;

void RegisterClassesWithMaterials()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterMaterialClasses();
}

void Describe(const char* what, Material& material)
{
    Shader* shader = material.GetShader();
    const ShaderPropertySheet& sheet = material.GetProperties();
    printf_console("Materials: %s '%s' built with shader '%s'%s, %d properties, queue %d, keywords '%s'\n", what,
                   material.GetName(), shader ? shader->GetName() : "none",
                   material.ShaderHasErrors() ? " (drawn with the error shader)" : "", sheet.GetPropertyCount(),
                   material.GetActualRenderQueue(), material.GetShaderKeywords().c_str());
}

void ReportLoadedMaterials()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDMaterial, materials, true);
    for (Object* object : materials)
    {
        if (!object->IsPersistent() || gReported->size() >= kMaxReportedMaterials)
            continue;
        if (gReported->insert(object->GetInstanceID()).second)
            Describe("loaded", static_cast<Material&>(*object));
    }
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithMaterials)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithMaterials;
    }
    gReported = QORVA_NEW(std::set<int>, kMemMaterial)();
    SetMaterialsCachedPassesReset(Material::ResetAllMaterialsCachedPasses);
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Register(ReportLoadedMaterials);
}

void Stop(void*)
{
    SetMaterialsCachedPassesReset(nullptr);
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Unregister(ReportLoadedMaterials);
    QORVA_DELETE(gReported, kMemMaterial);
    gReported = nullptr;
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
