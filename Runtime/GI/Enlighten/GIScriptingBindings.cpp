#include "GI/Enlighten/GIScriptingBindings.h"

#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/Renderer.h"

namespace
{
Renderer* RendererOf(MonoObject* wrapper)
{
    return dynamic_cast<Renderer*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
}

void DynamicGISetEmissive(MonoObject* renderer, const ColorRGBAf* color)
{
    IEnlighten* gi = GetIEnlighten();
    Renderer* r = RendererOf(renderer);
    if (gi != nullptr && r != nullptr && color != nullptr)
        gi->SetEmissive(r, *color);
}

void DynamicGIUpdateMaterialsForRenderer(MonoObject* renderer)
{
    IEnlighten* gi = GetIEnlighten();
    if (Renderer* r = RendererOf(renderer))
        if (gi != nullptr)
            gi->UpdateMaterials(r->GetInstanceID());
}

// The ambient probe follows the skybox again and the solver's environment is sent again.
void DynamicGIUpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->CalculateAmbientProbeFromSkybox();
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->ResetEnvironmentHash();
}

bool DynamicGIGetSynchronousMode()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    return manager != nullptr && manager->GetSynchronousMode();
}

void DynamicGISetSynchronousMode(bool value)
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->SetSynchronousMode(value);
}

const char* const kNames[] = {"QorvaEngine.DynamicGI::INTERNAL_CALL_SetEmissive", "QorvaEngine.DynamicGI::UpdateMaterialsForRenderer",
                              "QorvaEngine.DynamicGI::UpdateEnvironment", "QorvaEngine.DynamicGI::get_synchronousMode",
                              "QorvaEngine.DynamicGI::set_synchronousMode", nullptr};
const void* const kFunctions[] = {reinterpret_cast<const void*>(&DynamicGISetEmissive), reinterpret_cast<const void*>(&DynamicGIUpdateMaterialsForRenderer),
                                  reinterpret_cast<const void*>(&DynamicGIUpdateEnvironment), reinterpret_cast<const void*>(&DynamicGIGetSynchronousMode),
                                  reinterpret_cast<const void*>(&DynamicGISetSynchronousMode), nullptr};
}  // namespace

void RegisterGIScriptingBindings() { RegisterBindingGroup(kNames, kFunctions); }
