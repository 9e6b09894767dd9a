/*
 * Implements the native side of the GI script calls and puts their function tables into the core
 * binding list. Calls fetch the settings, manager or debug data anew and fall back to a default or
 * do nothing when it is null, so they can run without a scene set up. Scene values go through
 * CurrentGISettings and ChangeGISettings, while the debug calls work on one shared
 * GIDebugVisualisationData. The tables are installed by a static initialiser at the end, whose
 * result AreGIScriptingBindingsInstalled reports.
 */
#include "GI/Enlighten/GIScriptingBindings.h"

#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "GI/Enlighten/GIDebugVisualisation.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Color.h"
#include "Math/Rect.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/Renderer.h"

// The module tables; their prototypes name the types included above.
#include "DynamicGIModuleBindings.gen.h"
#include "GIDebugVisualisationModuleBindings.gen.h"

#include <cstring>

namespace
{
// The cast is checked at run time, so a wrapper around something other than a Renderer gives null,
// as does one with no native object. Callers treat both as nothing to do.
Renderer* RendererOf(MonoObject* wrapper)
{
    return dynamic_cast<Renderer*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
}

// An integer because the warning prints it with %i; the comparisons cast it to float.
const int kMaxIndirectScale = 5;

// The active scene's real-time GI settings; a scene without lightmap settings answers the defaults
// and keeps nothing.
GISettings CurrentGISettings()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetGISettings() : GISettings();
}

// Changes a copy and hands the whole struct back through SetGISettings, so one field can change
// without disturbing the others. Without lightmap settings the change is never run.
template<class Change>
void ChangeGISettings(Change change)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    GISettings gi = settings->GetGISettings();
    change(gi);
    settings->SetGISettings(gi);
}

// Finds the group by its exact class name and replaces the first match in place, so the list
// neither grows nor changes order. names and functions are passed on as pointers and belong
// together entry by entry.
bool InstallTable(const char* classes, const char* const* names, const void* const* functions)
{
    for (int i = 0; i < GetCoreBindingGroupCount(); ++i)
        if (std::strcmp(GetCoreBindingGroup(i).classes, classes) == 0)
        {
            SetCoreBindingGroup(i, names, functions);
            return true;
        }
    return false;
}
}  // namespace

extern "C" {
float DynamicGI_get_indirectScale() { return CurrentGISettings().m_IndirectOutputScale; }

// Clamped to 0..5 with a warning first; NaN is out of range too and stores 0.
void DynamicGI_set_indirectScale(float value)
{
    float stored = value;
    // Written as a negated range test because every comparison with NaN is false, which brings NaN
    // in here. The choice below then sends it to 0, since NaN > 5 is false as well: 7.5 stores 5,
    // -1 stores 0.
    if (!(value >= 0.0f && value <= static_cast<float>(kMaxIndirectScale)))
    {
        WarningString(Format("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.", kMaxIndirectScale,
                             static_cast<double>(value)));
        stored = value > static_cast<float>(kMaxIndirectScale) ? static_cast<float>(kMaxIndirectScale) : 0.0f;
    }
    ChangeGISettings([stored](GISettings& gi) { gi.m_IndirectOutputScale = stored; });
}

float DynamicGI_get_updateThreshold() { return CurrentGISettings().m_TemporalCoherenceThreshold; }
void DynamicGI_set_updateThreshold(float value)
{
    // Stored as given, without the clamping that the indirect scale gets.
    ChangeGISettings([value](GISettings& gi) { gi.m_TemporalCoherenceThreshold = value; });
}

void DynamicGI_INTERNAL_CALL_SetEmissive(MonoObject* renderer, ColorRGBAf* color)
{
    IEnlighten* gi = GetIEnlighten();
    Renderer* r = RendererOf(renderer);
    // A missing module, renderer or colour makes the call do nothing, with no exception raised.
    if (gi != nullptr && r != nullptr && color != nullptr)
        gi->SetEmissive(r, *color);
}

void DynamicGI_UpdateMaterialsForRenderer(MonoObject* renderer)
{
    IEnlighten* gi = GetIEnlighten();
    // Passes the instance id on, not the pointer, unlike the emissive call above.
    if (Renderer* r = RendererOf(renderer))
        if (gi != nullptr)
            gi->UpdateMaterials(r->GetInstanceID());
}

// The terrain's chunks within the rectangle (0..1 over the terrain) join the pending material systems.
void DynamicGI_INTERNAL_CALL_UpdateMaterialsForTerrain(MonoObject* terrain, Rectf* bounds)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    // Checked before the arguments, so without a manager even a null terrain raises nothing.
    if (manager == nullptr)
        return;
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(terrain);
    // A live object of another class is reported in the same way as a null one. The code after
    // this relies on the raise not returning, as object is used below.
    if (object == nullptr || !object->IsDerivedFrom(kClassIDTerrain))
        Scripting::RaiseArgumentNullException("terrain");
    if (bounds == nullptr)
        Scripting::RaiseArgumentNullException("uvBounds");
    manager->UpdateMaterialsForTerrain(object->GetInstanceID(), bounds->x, bounds->y, bounds->width, bounds->height);
}

// The ambient probe follows the skybox again and the solver's environment is sent again.
void DynamicGI_UpdateEnvironment()
{
    // The probe is recalculated before the hash is reset. Each half runs on its own, so a missing
    // render settings object does not stop the reset.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->CalculateAmbientProbeFromSkybox();
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->ResetEnvironmentHash();
}

uint8_t DynamicGI_get_synchronousMode()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    // Script booleans cross as one byte, so the answer is made exactly 0 or 1; the setter takes
    // any nonzero value as true.
    return manager != nullptr && manager->GetSynchronousMode() ? 1 : 0;
}

void DynamicGI_set_synchronousMode(uint8_t value)
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->SetSynchronousMode(value != 0);
}

// QorvaEngineInternal.GIDebugVisualisation: nothing, 0 or false without the debug data.
void GIDebugVisualisation_ResetRuntimeInputTextures()
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->ResetRuntimeInputTextures();
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->ResetTexture();
}
void GIDebugVisualisation_PlayCycleMode()
{
    // Clears the pause too, so the same call starts the cycle and resumes a paused one.
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
    {
        data->SetCycleMode(true);
        data->paused = false;
    }
}
void GIDebugVisualisation_PauseCycleMode()
{
    // Just sets the flag and leaves cycle mode on, so get_cycleMode still answers 1 while paused.
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->paused = true;
}
void GIDebugVisualisation_StopCycleMode()
{
    // Clears the pause along with the mode, so no pause is left behind once the cycle has ended.
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
    {
        data->SetCycleMode(false);
        data->paused = false;
    }
}
uint8_t GIDebugVisualisation_get_cycleMode()
{
    const GIDebugVisualisationData* data = GetGIDebugVisualisationData();
    return data != nullptr && data->cycleMode ? 1 : 0;
}
uint8_t GIDebugVisualisation_get_pauseCycleMode()
{
    const GIDebugVisualisationData* data = GetGIDebugVisualisationData();
    return data != nullptr && data->paused ? 1 : 0;
}
int32_t GIDebugVisualisation_get_texType()
{
    const GIDebugVisualisationData* data = GetGIDebugVisualisationData();
    return data != nullptr ? data->textureType : 0;
}
void GIDebugVisualisation_set_texType(int32_t value)
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->textureType = value;
}
void GIDebugVisualisation_CycleSkipInstances(int32_t n)
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->SkipInstances(n);
}
void GIDebugVisualisation_CycleSkipSystems(int32_t n)
{
    if (GIDebugVisualisationData* data = GetGIDebugVisualisationData())
        data->SkipSystems(n);
}
}

bool InstallGIScriptingBindings()
{
    // Both results are taken before they are combined; with the calls inside the && a failure of
    // the first would keep the second table from being installed.
    const bool dynamic = InstallTable("DynamicGI", kDynamicGIBindingNames, kDynamicGIBindingFunctions);
    const bool debug = InstallTable("QorvaEngineInternal.GIDebugVisualisation", kGIDebugVisualisationBindingNames,
                                    kGIDebugVisualisationBindingFunctions);
    return dynamic && debug;
}

namespace
{
// The module's files are linked whole where its start-up is, so the groups are in the core list
// before the first registration.
const bool gGIScriptingBindingsInstalled = InstallGIScriptingBindings();
}  // namespace

// Tells how the installation at static initialisation went; a later call of
// InstallGIScriptingBindings does not change it.
bool AreGIScriptingBindingsInstalled() { return gGIScriptingBindingsInstalled; }
