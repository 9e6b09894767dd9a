// The terrain module's QorvaEngine.Terrain and QorvaEngine.TerrainData internal calls: thin bridges to
// the terrain component, its heightmap and its detail database, and the managed terrain classes the
// bindings make (looked up once per assembly load). Prototype arrays from scripts are checked whole
// (a null element raises before anything changes) and converted through their scripting form.
#include "Terrain/TerrainBindings.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Math/Vector3.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingRectArrays.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Terrain/DetailDatabase.h"
#include "Terrain/Terrain.h"
#include "Terrain/SplatDatabase.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TreeDatabase.h"
#include "TerrainDataModuleBindings.gen.h"
#include "TerrainModuleBindings.gen.h"

#include <algorithm>

namespace
{
// The managed terrain classes, and the managed DetailPrototype's fields in their order.
struct TerrainScriptingClasses
{
    MonoClass* detailPrototype = nullptr;
    MonoClass* splatPrototype = nullptr;
    MonoClass* terrain = nullptr;
    MonoClass* treeInstance = nullptr;
    MonoClass* treePrototype = nullptr;
    MonoClassField* detailFields[12] = {};
};
TerrainScriptingClasses* gTerrainScriptingClasses = nullptr;
bool gTerrainClassCallbacksRegistered = false;
const char* const kDetailFieldNames[12] = {"m_Prototype", "m_PrototypeTexture", "m_HealthyColor", "m_DryColor", "m_MinWidth", "m_MaxWidth",
                                           "m_MinHeight", "m_MaxHeight", "m_NoiseSpread", "m_BendFactor", "m_RenderMode", "m_UsePrototypeMesh"};

void FillTerrainScriptingClasses()
{
    if (gTerrainScriptingClasses == nullptr)
        return;
    TerrainScriptingClasses& c = *gTerrainScriptingClasses;
    c = TerrainScriptingClasses();
    c.detailPrototype = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "DetailPrototype");
    c.splatPrototype = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "SplatPrototype");
    c.terrain = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "Terrain");
    c.treeInstance = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "TreeInstance");
    c.treePrototype = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "TreePrototype");
    if (c.detailPrototype != nullptr)
        for (int i = 0; i < 12; ++i)
            c.detailFields[i] = scripting_class_get_field_from_name(c.detailPrototype, kDetailFieldNames[i]);
}

void ClearTerrainScriptingClasses()
{
    if (gTerrainScriptingClasses != nullptr)
        QORVA_DELETE(gTerrainScriptingClasses, kMemScriptManager);
    gTerrainScriptingClasses = nullptr;
}

TerrainScriptingClasses& GetTerrainScriptingClasses()
{
    if (gTerrainScriptingClasses == nullptr)
    {
        gTerrainScriptingClasses = QORVA_NEW(TerrainScriptingClasses, kMemScriptManager)();
        FillTerrainScriptingClasses();
        if (!gTerrainClassCallbacksRegistered)
        {
            RegisterScriptingClassCacheCallbacks(FillTerrainScriptingClasses, ClearTerrainScriptingClasses);
            gTerrainClassCallbacksRegistered = true;
        }
    }
    return *gTerrainScriptingClasses;
}

// The native object of a managed one of the class; a null or destroyed object (or one of another
// class) raises the null-reference exception.
template<class T>
T& TerrainBound(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr || !native->IsDerivedFrom(T::GetClassIDStatic()))
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

MonoObject* TerrainWrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

bool DetailFieldsReady(const TerrainScriptingClasses& c)
{
    for (MonoClassField* field : c.detailFields)
        if (field == nullptr)
            return false;
    return c.detailPrototype != nullptr;
}

// The managed prototype's fields into the scripting form (object fields as instance ids).
void ReadDetailPrototype(const TerrainScriptingClasses& c, MonoObject* managed, DetailPrototypeScriptingForm& form)
{
    MonoObject* prototype = nullptr;
    MonoObject* texture = nullptr;
    mono_field_get_value(managed, c.detailFields[0], &prototype);
    mono_field_get_value(managed, c.detailFields[1], &texture);
    form.prototype = Scripting::GetInstanceIDFor(prototype);
    form.prototypeTexture = Scripting::GetInstanceIDFor(texture);
    void* const values[] = {&form.healthyColor, &form.dryColor, &form.minWidth, &form.maxWidth, &form.minHeight, &form.maxHeight,
                            &form.noiseSpread, &form.bendFactor, &form.renderMode, &form.usePrototypeMesh};
    for (int i = 0; i < 10; ++i)
        mono_field_get_value(managed, c.detailFields[i + 2], values[i]);
}

// A new managed prototype holding the form (instance ids as the objects' wrappers, null for none).
MonoObject* NewManagedDetailPrototype(const TerrainScriptingClasses& c, DetailPrototypeScriptingForm& form)
{
    MonoObject* managed = scripting_object_new(c.detailPrototype);
    MonoObject* prototype = form.prototype != 0 ? GetScriptingWrapperForInstanceID(form.prototype) : nullptr;
    MonoObject* texture = form.prototypeTexture != 0 ? GetScriptingWrapperForInstanceID(form.prototypeTexture) : nullptr;
    mono_field_set_value(managed, c.detailFields[0], prototype);
    mono_field_set_value(managed, c.detailFields[1], texture);
    void* const values[] = {&form.healthyColor, &form.dryColor, &form.minWidth, &form.maxWidth, &form.minHeight, &form.maxHeight,
                            &form.noiseSpread, &form.bendFactor, &form.renderMode, &form.usePrototypeMesh};
    for (int i = 0; i < 10; ++i)
        mono_field_set_value(managed, c.detailFields[i + 2], values[i]);
    return managed;
}

const int kNoTerrainLightmapIndex = 0xFFFF;

// A new managed [height, width] (or [height, width, layers]) array for a block read; a negative
// length raises the argument exception instead of reaching the runtime.
MonoArray* NewTerrainBlock(MonoClass* element, int rank, int64_t height, int64_t width, int64_t layers, const char* message)
{
    const int64_t lengths[3] = {height, width, layers};
    MonoArray* array = height < 0 || width < 0 || layers < 0 ? nullptr : scripting_rect_array_new(element, rank, lengths);
    if (array == nullptr)
        Scripting::RaiseArgumentException("%s", message);
    return array;
}

// The elements of a block a script hands to a setter: a [height, width] (or [height, width,
// layers]) array of the element class holding the whole block. Anything less raises the argument
// exception before anything is written.
template<class T>
const T* TerrainBlockData(MonoArray* array, MonoClass* element, int rank, int64_t height, int64_t width, int64_t layers)
{
    if (array == nullptr)
        Scripting::RaiseArgumentNullException("data");
    if (height < 0 || width < 0 || layers < 0)
        Scripting::RaiseArgumentException("Negative block size %lld x %lld", (long long)width, (long long)height);
    const int64_t count = height * width * layers;
    const void* data = scripting_rect_array_data(array, element, rank, count);
    if (data == nullptr)
        Scripting::RaiseArgumentException("The array holds %lld elements; the block needs %lld",
                                          (long long)scripting_rect_array_element_count(array), (long long)count);
    return static_cast<const T*>(data);
}

const char kHeightsOutOfBounds[] = "Trying to access out-of-bounds terrain height information.";

void SetTerrainHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, MonoArray* heights, bool delayLOD)
{
    TerrainData& data = TerrainBound<TerrainData>(self);
    const float* values = TerrainBlockData<float>(heights, mono_get_single_class(), 2, height, width, 1);
    if (width == 0 || height == 0)
        return;
    data.GetHeightmap().SetHeights(xBase, yBase, width, height, values, delayLOD);
    if (!delayLOD)
        data.GetTreeDatabase().RecalculateTreePositions();
}
}  // namespace

void RegisterTerrainDataBindings()
{
    RegisterBindingGroup(kTerrainBindingNames, kTerrainBindingFunctions);
    RegisterBindingGroup(kTerrainDataBindingNames, kTerrainDataBindingFunctions);
}

extern "C" {
// --- Terrain ---
MonoObject* Terrain_get_terrainData(MonoObject* self) { return TerrainWrapperOf(TerrainBound<Terrain>(self).GetTerrainData()); }
void Terrain_set_terrainData(MonoObject* self, MonoObject* value)
{
    Terrain& terrain = TerrainBound<Terrain>(self);
    terrain.SetTerrainData(Scripting::GetInstanceIDFor(value));
}
float Terrain_get_detailObjectDistance(MonoObject* self) { return TerrainBound<Terrain>(self).GetDetailObjectDistance(); }
void Terrain_set_detailObjectDistance(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetDetailObjectDistance(value); }
float Terrain_get_detailObjectDensity(MonoObject* self) { return TerrainBound<Terrain>(self).GetDetailObjectDensity(); }
void Terrain_set_detailObjectDensity(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetDetailObjectDensity(value); }
float Terrain_get_heightmapPixelError(MonoObject* self) { return TerrainBound<Terrain>(self).GetHeightmapPixelError(); }
void Terrain_set_heightmapPixelError(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetHeightmapPixelError(value); }
float Terrain_get_basemapDistance(MonoObject* self) { return TerrainBound<Terrain>(self).GetBasemapDistance(); }
void Terrain_set_basemapDistance(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetBasemapDistance(value); }
int32_t Terrain_get_lightmapIndex(MonoObject* self)
{
    const int index = TerrainBound<Terrain>(self).GetLightmapIndex(0);
    return index == kNoTerrainLightmapIndex ? -1 : index;
}
float Terrain_INTERNAL_CALL_SampleHeight(MonoObject* self, Vector3f* worldPosition) { return TerrainBound<Terrain>(self).SampleHeight(*worldPosition); }
void Terrain_INTERNAL_CALL_GetPosition(MonoObject* self, Vector3f* value)
{
    Terrain& terrain = TerrainBound<Terrain>(self);
    Transform* transform = terrain.GetGameObjectPtr() != nullptr ? terrain.GetGameObject().QueryComponentTransform() : nullptr;
    *value = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}
MonoObject* Terrain_get_activeTerrain()
{
    ITerrainManager* manager = GetITerrainManager();
    return manager != nullptr ? TerrainWrapperOf(manager->GetActiveTerrain()) : nullptr;
}

// --- TerrainData: limits ---
int32_t TerrainData_Internal_GetMaximumResolution() { return 34816; }
int32_t TerrainData_Internal_GetMinimumDetailResolutionPerPatch() { return 8; }
int32_t TerrainData_Internal_GetMaximumDetailResolutionPerPatch() { return 1000; }
int32_t TerrainData_Internal_GetMaximumDetailPatchCount() { return 10000; }
int32_t TerrainData_Internal_GetMinimumAlphamapResolution() { return 16; }
int32_t TerrainData_Internal_GetMaximumAlphamapResolution() { return 2048; }
int32_t TerrainData_Internal_GetMinimumBaseMapResolution() { return 16; }
int32_t TerrainData_Internal_GetMaximumBaseMapResolution() { return 2048; }

// --- TerrainData: the heightmap ---
int32_t TerrainData_get_heightmapWidth(MonoObject* self) { return TerrainBound<TerrainData>(self).GetHeightmap().GetWidth(); }
int32_t TerrainData_get_heightmapHeight(MonoObject* self) { return TerrainBound<TerrainData>(self).GetHeightmap().GetHeight(); }
void TerrainData_INTERNAL_get_heightmapScale(MonoObject* self, Vector3f* value) { *value = TerrainBound<TerrainData>(self).GetHeightmap().GetScale(); }
void TerrainData_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = TerrainBound<TerrainData>(self).GetHeightmap().GetSize(); }
float TerrainData_get_thickness(MonoObject* self) { return TerrainBound<TerrainData>(self).GetHeightmap().GetThickness(); }
float TerrainData_GetHeight(MonoObject* self, int32_t x, int32_t y) { return TerrainBound<TerrainData>(self).GetHeightmap().GetHeight(x, y); }
float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y)
{
    return TerrainBound<TerrainData>(self).GetHeightmap().GetInterpolatedHeight(x, y);
}
float TerrainData_GetSteepness(MonoObject* self, float x, float y) { return TerrainBound<TerrainData>(self).GetHeightmap().GetSteepness(x, y); }
MonoArray* TerrainData_GetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    const Heightmap& heightmap = TerrainBound<TerrainData>(self).GetHeightmap();
    const int64_t right = (int64_t)xBase + width, top = (int64_t)yBase + height;
    if (xBase < 0 || yBase < 0 || right < 0 || top < 0 || right > heightmap.GetWidth() || top > heightmap.GetHeight())
        Scripting::RaiseArgumentException(kHeightsOutOfBounds);
    MonoArray* array = NewTerrainBlock(mono_get_single_class(), 2, height, width, 1, kHeightsOutOfBounds);
    if (width > 0 && height > 0)
        heightmap.GetHeights(xBase, yBase, width, height, static_cast<float*>(scripting_array_element_address(array, 0, sizeof(float))));
    return array;
}
void TerrainData_Internal_SetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, MonoArray* heights)
{
    SetTerrainHeights(self, xBase, yBase, width, height, heights, false);
}
void TerrainData_Internal_SetHeightsDelayLOD(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, MonoArray* heights)
{
    SetTerrainHeights(self, xBase, yBase, width, height, heights, true);
}

// --- TerrainData: details ---
int32_t TerrainData_get_detailWidth(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetResolution(); }
int32_t TerrainData_get_detailHeight(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetResolution(); }
int32_t TerrainData_get_detailResolution(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetResolution(); }
int32_t TerrainData_get_detailResolutionPerPatch(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetPatchSamples(); }
MonoArray* TerrainData_get_detailPrototypes(MonoObject* self)
{
    const TerrainVector<DetailPrototype>& prototypes = TerrainBound<TerrainData>(self).GetDetailDatabase().GetDetailPrototypes();
    const TerrainScriptingClasses& classes = GetTerrainScriptingClasses();
    if (!DetailFieldsReady(classes))
        Scripting::RaiseNullException("The managed DetailPrototype class is missing");
    MonoArray* array = scripting_array_new(classes.detailPrototype, sizeof(void*), prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        DetailPrototypeScriptingForm form;
        DetailPrototypeToManaged(prototypes[i], form);
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), NewManagedDetailPrototype(classes, form));
    }
    return array;
}
void TerrainData_set_detailPrototypes(MonoObject* self, MonoArray* value)
{
    DetailDatabase& details = TerrainBound<TerrainData>(self).GetDetailDatabase();
    const int64_t count = scripting_array_length_or_zero(value);
    for (int64_t i = 0; i < count; ++i)
        if (scripting_array_get_pointer(value, (size_t)i) == nullptr)
            Scripting::RaiseNullException("Element %d is null", (int)i);
    const TerrainScriptingClasses& classes = GetTerrainScriptingClasses();
    if (count != 0 && !DetailFieldsReady(classes))
        Scripting::RaiseNullException("The managed DetailPrototype class is missing");
    TerrainVector<DetailPrototype> prototypes((size_t)count);
    for (int64_t i = 0; i < count; ++i)
    {
        DetailPrototypeScriptingForm form;
        ReadDetailPrototype(classes, static_cast<MonoObject*>(scripting_array_get_pointer(value, (size_t)i)), form);
        DetailPrototypeFromManaged(form, prototypes[(size_t)i]);
    }
    details.SetDetailPrototypes(prototypes);
}
MonoArray* TerrainData_GetSupportedLayers(MonoObject* self, int32_t xBase, int32_t yBase, int32_t totalWidth, int32_t totalHeight)
{
    const DetailDatabase& details = TerrainBound<TerrainData>(self).GetDetailDatabase();
    const int count = details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, nullptr);
    MonoArray* array = scripting_array_new(mono_get_int32_class(), sizeof(int32_t), (size_t)std::max(count, 0));
    if (count > 0)
        details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, static_cast<int*>(scripting_array_element_address(array, 0, sizeof(int32_t))));
    return array;
}
MonoArray* TerrainData_GetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer)
{
    const DetailDatabase& details = TerrainBound<TerrainData>(self).GetDetailDatabase();
    MonoArray* array = NewTerrainBlock(mono_get_int32_class(), 2, height, width, 1, "Invalid argument for GetDetailLayer");
    if (width > 0 && height > 0)
        details.GetLayer(xBase, yBase, width, height, layer, static_cast<int*>(scripting_array_element_address(array, 0, sizeof(int32_t))));
    return array;
}
void TerrainData_Internal_SetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t totalWidth, int32_t totalHeight, int32_t detailIndex,
                                         MonoArray* data)
{
    DetailDatabase& details = TerrainBound<TerrainData>(self).GetDetailDatabase();
    const int* values = TerrainBlockData<int>(data, mono_get_int32_class(), 2, totalHeight, totalWidth, 1);
    if (totalWidth > 0 && totalHeight > 0)
        details.SetLayer(xBase, yBase, totalWidth, totalHeight, detailIndex, values);
}
void TerrainData_RemoveDetailPrototype(MonoObject* self, int32_t index) { TerrainBound<TerrainData>(self).GetDetailDatabase().RemoveDetailPrototype(index); }

// --- TerrainData: trees and splats ---
int32_t TerrainData_get_treeInstanceCount(MonoObject* self) { return (int32_t)TerrainBound<TerrainData>(self).GetTreeDatabase().GetInstances().size(); }
MonoArray* TerrainData_GetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const SplatDatabase& splats = TerrainBound<TerrainData>(self).GetSplatDatabase();
    if (x < 0 || y < 0 || width < 0 || height < 0)
        Scripting::RaiseArgumentException("Invalid argument for GetAlphaMaps");
    const int64_t layers = (int64_t)splats.GetSplatPrototypes().size();
    MonoArray* array = NewTerrainBlock(mono_get_single_class(), 3, height, width, layers, "Invalid argument for GetAlphaMaps");
    if (width > 0 && height > 0 && layers > 0)
        splats.GetAlphamaps(x, y, width, height, static_cast<float*>(scripting_array_element_address(array, 0, sizeof(float))));
    return array;
}
void TerrainData_Internal_SetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, MonoArray* map)
{
    SplatDatabase& splats = TerrainBound<TerrainData>(self).GetSplatDatabase();
    const int64_t layers = (int64_t)splats.GetSplatPrototypes().size();
    const float* values = TerrainBlockData<float>(map, mono_get_single_class(), 3, height, width, layers);
    if (width > 0 && height > 0 && layers > 0)
        splats.SetAlphamaps(x, y, width, height, values);
}
int32_t TerrainData_get_alphamapLayers(MonoObject* self) { return (int32_t)TerrainBound<TerrainData>(self).GetSplatDatabase().GetSplatPrototypes().size(); }
}  // extern "C"
