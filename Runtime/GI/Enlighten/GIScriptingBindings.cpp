#include "GI/Enlighten/GIScriptingBindings.h"

#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "GI/Enlighten/GIDebugVisualisation.h"
#include "Math/Rect.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/BaseClasses/ClassIDs.h"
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

// The terrain's chunks within the rectangle (0..1 over the terrain) join the pending material systems.
void DynamicGIUpdateMaterialsForTerrain(MonoObject* terrain, const Rectf* bounds)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return;
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(terrain);
    if (object == nullptr || !object->IsDerivedFrom(kClassIDTerrain))
        Scripting::RaiseArgumentNullException("terrain");
    if (bounds == nullptr)
        Scripting::RaiseArgumentNullException("uvBounds");
    manager->UpdateMaterialsForTerrain(object->GetInstanceID(), bounds->x, bounds->y, bounds->width, bounds->height);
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

// QorvaEngineInternal.GIDebugVisualisation: nothing, 0 or false without the debug data.
void DebugResetRuntimeInputTextures()
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->ResetRuntimeInputTextures();
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->ResetTexture();
}
void DebugPlayCycleMode()
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
    {
        data->SetCycleMode(true);
        data->paused = false;
    }
}
void DebugPauseCycleMode()
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->paused = true;
}
void DebugStopCycleMode()
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
    {
        data->SetCycleMode(false);
        data->paused = false;
    }
}
bool DebugGetCycleMode()
{
    const GIDebugVisualisationData* data = GetGIDebugVisualisationData();
    return data != nullptr && data->cycleMode;
}
bool DebugGetPauseCycleMode()
{
    const GIDebugVisualisationData* data = GetGIDebugVisualisationData();
    return data != nullptr && data->paused;
}
int32_t DebugGetTexType()
{
    const GIDebugVisualisationData* data = GetGIDebugVisualisationData();
    return data != nullptr ? data->textureType : 0;
}
void DebugSetTexType(int32_t value)
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->textureType = value;
}
void DebugCycleSkipInstances(int32_t n)
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->SkipInstances(n);
}
void DebugCycleSkipSystems(int32_t n)
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->SkipSystems(n);
}

const char* const kNames[] = {"QorvaEngine.DynamicGI::INTERNAL_CALL_SetEmissive", "QorvaEngine.DynamicGI::UpdateMaterialsForRenderer",
                              "QorvaEngine.DynamicGI::INTERNAL_CALL_UpdateMaterialsForTerrain",
                              "QorvaEngine.DynamicGI::UpdateEnvironment", "QorvaEngine.DynamicGI::get_synchronousMode",
                              "QorvaEngine.DynamicGI::set_synchronousMode",
                              "QorvaEngineInternal.GIDebugVisualisation::ResetRuntimeInputTextures",
                              "QorvaEngineInternal.GIDebugVisualisation::PlayCycleMode",
                              "QorvaEngineInternal.GIDebugVisualisation::PauseCycleMode",
                              "QorvaEngineInternal.GIDebugVisualisation::StopCycleMode",
                              "QorvaEngineInternal.GIDebugVisualisation::get_cycleMode",
                              "QorvaEngineInternal.GIDebugVisualisation::get_pauseCycleMode",
                              "QorvaEngineInternal.GIDebugVisualisation::get_texType",
                              "QorvaEngineInternal.GIDebugVisualisation::set_texType",
                              "QorvaEngineInternal.GIDebugVisualisation::CycleSkipInstances",
                              "QorvaEngineInternal.GIDebugVisualisation::CycleSkipSystems",
                              nullptr};
const void* const kFunctions[] = {reinterpret_cast<const void*>(&DynamicGISetEmissive), reinterpret_cast<const void*>(&DynamicGIUpdateMaterialsForRenderer),
                                  reinterpret_cast<const void*>(&DynamicGIUpdateMaterialsForTerrain),
                                  reinterpret_cast<const void*>(&DynamicGIUpdateEnvironment), reinterpret_cast<const void*>(&DynamicGIGetSynchronousMode),
                                  reinterpret_cast<const void*>(&DynamicGISetSynchronousMode),
                                  reinterpret_cast<const void*>(&DebugResetRuntimeInputTextures), reinterpret_cast<const void*>(&DebugPlayCycleMode),
                                  reinterpret_cast<const void*>(&DebugPauseCycleMode), reinterpret_cast<const void*>(&DebugStopCycleMode),
                                  reinterpret_cast<const void*>(&DebugGetCycleMode), reinterpret_cast<const void*>(&DebugGetPauseCycleMode),
                                  reinterpret_cast<const void*>(&DebugGetTexType), reinterpret_cast<const void*>(&DebugSetTexType),
                                  reinterpret_cast<const void*>(&DebugCycleSkipInstances), reinterpret_cast<const void*>(&DebugCycleSkipSystems),
                                  nullptr};
}  // namespace

void RegisterGIScriptingBindings() { RegisterBindingGroup(kNames, kFunctions); }
