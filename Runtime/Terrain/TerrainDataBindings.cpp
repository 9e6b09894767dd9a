// The terrain module's QorvaEngine.Terrain and QorvaEngine.TerrainData internal calls: thin bridges to
// the terrain component, its heightmap and its detail database, and the managed terrain classes the
// bindings make (looked up once per assembly load). Prototype arrays from scripts are checked whole
// (a null element raises before anything changes) and converted through their scripting form.
#include "Terrain/TerrainBindings.h"
#include "Math/FloatConversion.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Math/Vector3.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingRectArrays.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/ReflectionProbeScripting.h"
#include "Terrain/DetailDatabase.h"
#include "Terrain/Terrain.h"
#include "Terrain/SplatDatabase.h"
#include "Terrain/TerrainData.h"
#include "Terrain/Tree.h"
#include "Terrain/TreeDatabase.h"
#include "TerrainDataModuleBindings.gen.h"
#include "TerrainModuleBindings.gen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The managed terrain classes, and the managed DetailPrototype's fields in their order.
struct TerrainScriptingClasses
{
    // A class pointer stays null when its lookup finds nothing. The bindings that need the class
    // test for this and raise, so null does not reach the runtime's array and object calls.
    MonoClass* detailPrototype = nullptr;
    MonoClass* splatPrototype = nullptr;
    MonoClass* terrain = nullptr;
    MonoClass* treeInstance = nullptr;
    MonoClass* treePrototype = nullptr;
    // Each field array runs parallel to its name array below, and the readers and writers use bare
    // indices: slot 0 of detailFields is m_Prototype, slot 2 is m_HealthyColor, slot 11 is
    // m_UsePrototypeMesh. The sizes here, in the name arrays and in the loops of
    // FillTerrainScriptingClasses have to change together.
    MonoClassField* detailFields[12] = {};
    MonoClassField* treePrototypeFields[2] = {};
    MonoClassField* splatFields[6] = {};
};
// Made on first use by GetTerrainScriptingClasses, refilled in place by one registered callback
// and freed by the other. Null means not made yet, or cleared.
TerrainScriptingClasses* gTerrainScriptingClasses = nullptr;
// Stays true after the table is freed, so that making the table again does not register the same
// two callbacks a second time.
bool gTerrainClassCallbacksRegistered = false;
// These names are matched as text against the managed class at run time. A field renamed on the
// managed side leaves a null slot; the array getter then raises, and so does the setter when it is
// given elements.
const char* const kTreePrototypeFieldNames[2] = {"m_Prefab", "m_BendFactor"};
const char* const kSplatFieldNames[6] = {"m_Texture", "m_NormalMap", "m_TileSize", "m_TileOffset", "m_SpecularMetallic", "m_Smoothness"};
// The two object references come first and the ten plain values after them. ReadDetailPrototype
// and NewManagedDetailPrototype rely on that split and on the order of the ten.
const char* const kDetailFieldNames[12] = {"m_Prototype", "m_PrototypeTexture", "m_HealthyColor", "m_DryColor", "m_MinWidth", "m_MaxWidth",
                                           "m_MinHeight", "m_MaxHeight", "m_NoiseSpread", "m_BendFactor", "m_RenderMode", "m_UsePrototypeMesh"};

void FillTerrainScriptingClasses()
{
    // This runs from GetTerrainScriptingClasses and also as a registered callback. As a callback
    // it may find the table cleared; it then does nothing, and the next use makes and fills a new
    // one.
    if (gTerrainScriptingClasses == nullptr)
        return;
    TerrainScriptingClasses& c = *gTerrainScriptingClasses;
    // Resetting first means that a class not found this time leaves null in its field slots as
    // well. The field loops below are skipped for a missing class and would otherwise keep
    // pointers from the previous fill.
    c = TerrainScriptingClasses();
    c.detailPrototype = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "DetailPrototype");
    c.splatPrototype = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "SplatPrototype");
    c.terrain = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "Terrain");
    c.treeInstance = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "TreeInstance");
    c.treePrototype = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "TreePrototype");
    if (c.detailPrototype != nullptr)
        for (int i = 0; i < 12; ++i)
            c.detailFields[i] = scripting_class_get_field_from_name(c.detailPrototype, kDetailFieldNames[i]);
    if (c.treePrototype != nullptr)
        for (int i = 0; i < 2; ++i)
            c.treePrototypeFields[i] = scripting_class_get_field_from_name(c.treePrototype, kTreePrototypeFieldNames[i]);
    if (c.splatPrototype != nullptr)
        for (int i = 0; i < 6; ++i)
            c.splatFields[i] = scripting_class_get_field_from_name(c.splatPrototype, kSplatFieldNames[i]);
}

void ClearTerrainScriptingClasses()
{
    if (gTerrainScriptingClasses != nullptr)
        QORVA_DELETE(gTerrainScriptingClasses, kMemScriptManager);
    // With the pointer back at null, the next GetTerrainScriptingClasses builds a fresh table.
    // References handed out before the delete are dead from here on.
    gTerrainScriptingClasses = nullptr;
}

// The reference holds until ClearTerrainScriptingClasses runs, so the bindings fetch it anew on
// each call and keep none between calls.
TerrainScriptingClasses& GetTerrainScriptingClasses()
{
    if (gTerrainScriptingClasses == nullptr)
    {
        gTerrainScriptingClasses = QORVA_NEW(TerrainScriptingClasses, kMemScriptManager)();
        // The first fill is done here and not left to the callback, because the caller reads the
        // classes as soon as this returns.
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
    // The class test has to come before the static_cast, or a live object of another class would
    // be used as a T. The raise must leave the function, since the line after it dereferences the
    // pointer.
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr || !native->IsDerivedFrom(T::GetClassIDStatic()))
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

// A missing object becomes a managed null, so getters such as Terrain_get_terrainData can return
// the result without a test of their own.
MonoObject* TerrainWrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

bool DetailFieldsReady(const TerrainScriptingClasses& c)
{
    // One missing field rules out the whole class, because the code that copies prototypes uses
    // all twelve slots without testing them again.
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
    // mono_field_get_value copies the field's raw value to the address it is given: an object
    // pointer for a reference field, the value's own bytes for the others. The members of the form
    // listed below must therefore have the same size and layout as their managed fields.
    mono_field_get_value(managed, c.detailFields[0], &prototype);
    mono_field_get_value(managed, c.detailFields[1], &texture);
    form.prototype = Scripting::GetInstanceIDFor(prototype);
    form.prototypeTexture = Scripting::GetInstanceIDFor(texture);
    // Entry i belongs to field i + 2: values[0] takes m_HealthyColor from slot 2, and values[9]
    // takes m_UsePrototypeMesh from slot 11. A new field needs an entry here, in
    // NewManagedDetailPrototype and in the name array, and new counts in the loops.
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
    // A reference field is set by passing the object itself, a value field by passing the address
    // of the value. That is why these two calls take the wrappers and the loop takes pointers into
    // the form.
    mono_field_set_value(managed, c.detailFields[0], prototype);
    mono_field_set_value(managed, c.detailFields[1], texture);
    // The order has to match the list in ReadDetailPrototype, or a prototype that a script reads
    // and assigns back would come home with its fields swapped.
    void* const values[] = {&form.healthyColor, &form.dryColor, &form.minWidth, &form.maxWidth, &form.minHeight, &form.maxHeight,
                            &form.noiseSpread, &form.bendFactor, &form.renderMode, &form.usePrototypeMesh};
    for (int i = 0; i < 10; ++i)
        mono_field_set_value(managed, c.detailFields[i + 2], values[i]);
    return managed;
}

// The component's index for having no lightmap. The two index getters turn it into -1 for scripts
// and pass other indices through: 65535 becomes -1, 3 stays 3.
const int kNoTerrainLightmapIndex = 0xFFFF;

// Taking the array by reference lets its length come along: two slots for the tree prototype, six
// for the splat prototype. The answer is true only if the class and each of its fields were found.
template<size_t N>
bool FieldsReady(MonoClass* klass, MonoClassField* const (&fields)[N])
{
    for (MonoClassField* field : fields)
        if (field == nullptr)
            return false;
    return klass != nullptr;
}

// Id 0 stands for no object and becomes null without a lookup.
MonoObject* WrapperForInstanceID(int id) { return id != 0 ? GetScriptingWrapperForInstanceID(id) : nullptr; }

// A managed prototype array checked whole before anything changes: a null element raises with its
// index; a null array stands for no prototypes.
int64_t CheckedPrototypeArray(MonoArray* value)
{
    // A null array counts as length 0, so the loop is skipped and the setters go on to store an
    // empty list. For {a, null, c} the raise names element 1, and the stored prototypes stay as
    // they were, because the setters call this before they build their native list.
    const int64_t count = scripting_array_length_or_zero(value);
    for (int64_t i = 0; i < count; ++i)
        if (scripting_array_get_pointer(value, (size_t)i) == nullptr)
            Scripting::RaiseNullException("Element %d is null", (int)i);
    return count;
}

// A managed array of new objects of the class, one per native record, made by `fill`.
template<class Record, class Fill>
MonoArray* NewManagedPrototypeArray(MonoClass* klass, const Record* records, size_t count, Fill fill)
{
    // The elements are object references, hence the pointer size. A count of 0 gives an empty
    // array and not null.
    MonoArray* array = scripting_array_new(klass, sizeof(void*), count);
    for (size_t i = 0; i < count; ++i)
    {
        MonoObject* managed = scripting_object_new(klass);
        fill(records[i], managed);
        // The garbage collector has to learn of a reference stored into a managed array, so the
        // store goes through the write barrier and not through a plain assignment. The object is
        // filled before it is stored, so the array holds finished objects only.
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), managed);
    }
    return array;
}

// Tree instances are copied as whole structs, so the bindings need just the class for the array
// type, with no field table and no FieldsReady check.
MonoClass* TreeInstanceClass()
{
    MonoClass* klass = GetTerrainScriptingClasses().treeInstance;
    if (klass == nullptr)
        Scripting::RaiseNullException("The managed TreeInstance class is missing");
    return klass;
}

TreeInstance& CheckedTreeInstance(TreeDatabase& trees, int32_t index)
{
    // With three instances the indices 0 to 2 pass, while -1 and 3 raise. The returned reference
    // points into the database's own array and is good only until that array is next resized or
    // assigned.
    if (index < 0 || size_t(index) >= trees.GetInstances().size())
        Scripting::RaiseIndexOutOfRangeException("index");
    return trees.GetInstances()[size_t(index)];
}

// A new managed [height, width] (or [height, width, layers]) array for a block read; a negative
// length raises the argument exception instead of reaching the runtime.
MonoArray* NewTerrainBlock(MonoClass* element, int rank, int64_t height, int64_t width, int64_t layers, const char* message)
{
    // Height comes first because the managed arrays are indexed [y, x]. Callers with rank 2 pass 1
    // for the layers, which leaves the element count unchanged.
    const int64_t lengths[3] = {height, width, layers};
    // The block's size comes from the script: checked against the memory before the array is made.
    int64_t count = 0;
    // The conditions run left to right: the signs, then each product with its overflow test, and
    // the memory check last, on a count known to be exact. A block 3 high, 2 wide and 4 layers
    // deep gives 6 and then 24 elements. sizeof(float) serves the int32 blocks too, whose elements
    // are also four bytes.
    const bool fits = height >= 0 && width >= 0 && layers >= 0 && !__builtin_mul_overflow(height, width, &count) &&
                      !__builtin_mul_overflow(count, layers, &count) && CheckScriptCount(count, sizeof(float), message);
    MonoArray* array = fits ? scripting_rect_array_new(element, rank, lengths) : nullptr;
    // A bad size and an array the runtime did not make end in the same exception with the caller's
    // text. Passing the text through "%s" keeps a percent sign in it from being read as a format.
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
    // The signs are tested before the product is formed, because two negative sides would give a
    // count that looks valid: -2 by -3 is 6.
    if (height < 0 || width < 0 || layers < 0)
        Scripting::RaiseArgumentException("Negative block size %lld x %lld", (long long)width, (long long)height);
    const int64_t count = height * width * layers;
    // The element class, the rank and the needed count go into one call, and null stands for a
    // mismatch in them. The message reports counts only, so an array of the wrong class or rank
    // raises with the same text.
    const void* data = scripting_rect_array_data(array, element, rank, count);
    if (data == nullptr)
        Scripting::RaiseArgumentException("The array holds %lld elements; the block needs %lld",
                                          (long long)scripting_rect_array_element_count(array), (long long)count);
    return static_cast<const T*>(data);
}

// Used by TerrainData_GetHeights for both its range test and its array creation, so a script sees
// one message whichever of them fails.
const char kHeightsOutOfBounds[] = "Trying to access out-of-bounds terrain height information.";

// The common body of the two managed height setters, which differ only in delayLOD. The terrain
// data and the array are both checked before the heightmap is touched.
void SetTerrainHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, MonoArray* heights, bool delayLOD)
{
    TerrainData& data = TerrainBound<TerrainData>(self);
    const float* values = TerrainBlockData<float>(heights, mono_get_single_class(), 2, height, width, 1);
    // Negative sides have already raised in TerrainBlockData, so what leaves here is an empty
    // block. It changes no heights and needs no tree update.
    if (width == 0 || height == 0)
        return;
    data.GetHeightmap().SetHeights(xBase, yBase, width, height, values, delayLOD);
    // The recalculation comes after SetHeights so that it works from the new heights. With
    // delayLOD it is left out, and a script that makes a series of delayed edits can ask for it
    // once through TerrainData_RecalculateTreePositions.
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
    // The terrain is resolved first, so a dead one raises before the value is looked at. The asset
    // is then handed on as an instance id and not as a pointer, as the material is in
    // Terrain_set_materialTemplate.
    Terrain& terrain = TerrainBound<Terrain>(self);
    terrain.SetTerrainData(Scripting::GetInstanceIDFor(value));
}
int32_t Terrain_get_editorRenderFlags(MonoObject* self) { return TerrainBound<Terrain>(self).GetEditorRenderFlags(); }
void Terrain_set_editorRenderFlags(MonoObject* self, int32_t value) { TerrainBound<Terrain>(self).SetEditorRenderFlags(value); }
float Terrain_get_treeDistance(MonoObject* self) { return TerrainBound<Terrain>(self).GetTreeDistance(); }
void Terrain_set_treeDistance(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetTreeDistance(value); }
float Terrain_get_treeBillboardDistance(MonoObject* self) { return TerrainBound<Terrain>(self).GetTreeBillboardDistance(); }
void Terrain_set_treeBillboardDistance(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetTreeBillboardDistance(value); }
float Terrain_get_treeCrossFadeLength(MonoObject* self) { return TerrainBound<Terrain>(self).GetTreeCrossFadeLength(); }
void Terrain_set_treeCrossFadeLength(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetTreeCrossFadeLength(value); }
int32_t Terrain_get_treeMaximumFullLODCount(MonoObject* self) { return TerrainBound<Terrain>(self).GetTreeMaximumFullLODCount(); }
void Terrain_set_treeMaximumFullLODCount(MonoObject* self, int32_t value) { TerrainBound<Terrain>(self).SetTreeMaximumFullLODCount(value); }
float Terrain_get_detailObjectDistance(MonoObject* self) { return TerrainBound<Terrain>(self).GetDetailObjectDistance(); }
void Terrain_set_detailObjectDistance(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetDetailObjectDistance(value); }
float Terrain_get_detailObjectDensity(MonoObject* self) { return TerrainBound<Terrain>(self).GetDetailObjectDensity(); }
void Terrain_set_detailObjectDensity(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetDetailObjectDensity(value); }
// Booleans cross the boundary as one byte: getters answer exactly 1 or 0, and setters take a
// nonzero byte as true. The other boolean properties here follow the same rule.
uint8_t Terrain_get_collectDetailPatches(MonoObject* self) { return TerrainBound<Terrain>(self).GetCollectDetailPatches() ? 1 : 0; }
void Terrain_set_collectDetailPatches(MonoObject* self, uint8_t value) { TerrainBound<Terrain>(self).SetCollectDetailPatches(value != 0); }
float Terrain_get_heightmapPixelError(MonoObject* self) { return TerrainBound<Terrain>(self).GetHeightmapPixelError(); }
void Terrain_set_heightmapPixelError(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetHeightmapPixelError(value); }
int32_t Terrain_get_heightmapMaximumLOD(MonoObject* self) { return TerrainBound<Terrain>(self).GetHeightmapMaximumLOD(); }
void Terrain_set_heightmapMaximumLOD(MonoObject* self, int32_t value) { TerrainBound<Terrain>(self).SetHeightmapMaximumLOD(value); }
float Terrain_get_basemapDistance(MonoObject* self) { return TerrainBound<Terrain>(self).GetBasemapDistance(); }
void Terrain_set_basemapDistance(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetBasemapDistance(value); }
int32_t Terrain_get_lightmapIndex(MonoObject* self)
{
    // The argument picks the set of lightmap values: 0 for lightmapIndex and lightmapScaleOffset,
    // 1 for their realtime counterparts. A property's getter and setter have to use the same
    // number.
    const int index = TerrainBound<Terrain>(self).GetLightmapIndex(0);
    return index == kNoTerrainLightmapIndex ? -1 : index;
}
void Terrain_set_lightmapIndex(MonoObject* self, int32_t value) { TerrainBound<Terrain>(self).SetLightmapIndex(value, 0); }
int32_t Terrain_get_realtimeLightmapIndex(MonoObject* self)
{
    const int index = TerrainBound<Terrain>(self).GetLightmapIndex(1);
    return index == kNoTerrainLightmapIndex ? -1 : index;
}
void Terrain_set_realtimeLightmapIndex(MonoObject* self, int32_t value) { TerrainBound<Terrain>(self).SetLightmapIndex(value, 1); }
// Vectors and colours cross through a pointer supplied by the managed side, which getters write
// and setters read. Plain numbers go by value.
void Terrain_INTERNAL_get_lightmapScaleOffset(MonoObject* self, Vector4f* value) { *value = TerrainBound<Terrain>(self).GetLightmapScaleOffset(0); }
void Terrain_INTERNAL_set_lightmapScaleOffset(MonoObject* self, Vector4f* value) { TerrainBound<Terrain>(self).SetLightmapScaleOffset(*value, 0); }
void Terrain_INTERNAL_get_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    *value = TerrainBound<Terrain>(self).GetLightmapScaleOffset(1);
}
void Terrain_INTERNAL_set_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    TerrainBound<Terrain>(self).SetLightmapScaleOffset(*value, 1);
}
uint8_t Terrain_get_castShadows(MonoObject* self) { return TerrainBound<Terrain>(self).GetCastShadows() ? 1 : 0; }
void Terrain_set_castShadows(MonoObject* self, uint8_t value) { TerrainBound<Terrain>(self).SetCastShadows(value != 0); }
int32_t Terrain_get_reflectionProbeUsage(MonoObject* self) { return TerrainBound<Terrain>(self).GetReflectionProbeUsage(); }
void Terrain_set_reflectionProbeUsage(MonoObject* self, int32_t value) { TerrainBound<Terrain>(self).SetReflectionProbeUsage(value); }
// The probes that affect the terrain's world bounds under its usage, into a managed
// List<ReflectionProbeBlendInfo>.
void Terrain_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    // Resolved before the list is tested, so a dead terrain raises the null-reference exception
    // even when the list is null too.
    Terrain& terrain = TerrainBound<Terrain>(self);
    if (result == nullptr)
        Scripting::RaiseArgumentNullException("result");
    FillReflectionProbeBlendList(result, terrain.GetWorldBounds(), nullptr, terrain.GetReflectionProbeUsage());
}
int32_t Terrain_get_materialType(MonoObject* self) { return TerrainBound<Terrain>(self).GetMaterialType(); }
void Terrain_set_materialType(MonoObject* self, int32_t value) { TerrainBound<Terrain>(self).SetMaterialType(value); }
MonoObject* Terrain_get_materialTemplate(MonoObject* self) { return WrapperForInstanceID(TerrainBound<Terrain>(self).GetMaterialTemplateID()); }
void Terrain_set_materialTemplate(MonoObject* self, MonoObject* value)
{
    Terrain& terrain = TerrainBound<Terrain>(self);
    terrain.SetMaterialTemplate(Scripting::GetInstanceIDFor(value));
}
void Terrain_INTERNAL_get_legacySpecular(MonoObject* self, ColorRGBAf* value)
{
    // The colour is kept with eight bits a channel, so a script may not read back exactly what it
    // set: 0.5 is stored as 128 and returns as 128 / 255, about 0.502.
    const ColorRGBA32 color = TerrainBound<Terrain>(self).GetLegacySpecular();
    *value = ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}
void Terrain_INTERNAL_set_legacySpecular(MonoObject* self, ColorRGBAf* value)
{
    Terrain& terrain = TerrainBound<Terrain>(self);
    // The cast cuts off the fraction, so adding 0.5 first rounds to the nearest step: 0.5 gives
    // 127.5 + 0.5 and is stored as 128. The clamp has to come before the cast, since a float
    // outside the range of uint8_t has no defined result there. At 1.0 the sum is 255.5, which
    // still cuts to 255.
    const auto byte = [](float channel) { return uint8_t(ClampNaNToLow(channel, 0.0f, 1.0f) * 255.0f + 0.5f); };
    terrain.SetLegacySpecular(ColorRGBA32(byte(value->r), byte(value->g), byte(value->b), byte(value->a)));
}
float Terrain_get_legacyShininess(MonoObject* self) { return TerrainBound<Terrain>(self).GetLegacyShininess(); }
void Terrain_set_legacyShininess(MonoObject* self, float value) { TerrainBound<Terrain>(self).SetLegacyShininess(value); }
uint8_t Terrain_get_drawHeightmap(MonoObject* self) { return TerrainBound<Terrain>(self).GetDrawHeightmap() ? 1 : 0; }
void Terrain_set_drawHeightmap(MonoObject* self, uint8_t value) { TerrainBound<Terrain>(self).SetDrawHeightmap(value != 0); }
uint8_t Terrain_get_drawTreesAndFoliage(MonoObject* self) { return TerrainBound<Terrain>(self).GetDrawTreesAndFoliage() ? 1 : 0; }
void Terrain_set_drawTreesAndFoliage(MonoObject* self, uint8_t value) { TerrainBound<Terrain>(self).SetDrawTreesAndFoliage(value != 0); }
float Terrain_INTERNAL_CALL_SampleHeight(MonoObject* self, Vector3f* worldPosition) { return TerrainBound<Terrain>(self).SampleHeight(*worldPosition); }
void Terrain_ApplyDelayedHeightmapModification(MonoObject* self) { TerrainBound<Terrain>(self).ApplyDelayedHeightmapModification(); }
void Terrain_INTERNAL_CALL_AddTreeInstance(MonoObject* self, TreeInstance* instance) { TerrainBound<Terrain>(self).AddTreeInstance(*instance); }
void Terrain_SetNeighbors(MonoObject* self, MonoObject* left, MonoObject* top, MonoObject* right, MonoObject* bottom)
{
    Terrain& terrain = TerrainBound<Terrain>(self);
    // A neighbour that is null, destroyed or not a Terrain becomes a null pointer, which lets a
    // script leave a side open. Only self raises.
    const auto native = [](MonoObject* managed) -> Terrain* {
        Object* object = managed != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(managed) : nullptr;
        return object != nullptr && object->IsDerivedFrom(kClassIDTerrain) ? static_cast<Terrain*>(object) : nullptr;
    };
    terrain.SetNeighbors(native(left), native(top), native(right), native(bottom));
}
void Terrain_INTERNAL_CALL_GetPosition(MonoObject* self, Vector3f* value)
{
    Terrain& terrain = TerrainBound<Terrain>(self);
    // The game object is tested before it is asked for its transform. If either is missing the
    // answer is the origin and not an exception.
    Transform* transform = terrain.GetGameObjectPtr() != nullptr ? terrain.GetGameObject().QueryComponentTransform() : nullptr;
    *value = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}
void Terrain_Flush(MonoObject* self) { TerrainBound<Terrain>(self).Flush(); }
void Terrain_INTERNAL_CALL_RemoveTrees(MonoObject* self, Vector2f* position, float radius, int32_t prototypeIndex)
{
    TerrainBound<Terrain>(self).RemoveTrees(*position, radius, prototypeIndex);
}
MonoObject* Terrain_get_activeTerrain()
{
    // Having no terrain manager looks the same to scripts as having no active terrain: both read
    // as null.
    ITerrainManager* manager = GetITerrainManager();
    return manager != nullptr ? TerrainWrapperOf(manager->GetActiveTerrain()) : nullptr;
}
MonoArray* Terrain_get_activeTerrains()
{
    ITerrainManager* manager = GetITerrainManager();
    MonoClass* klass = GetTerrainScriptingClasses().terrain;
    // The array is typed by this class even when it is empty, so a missing class raises although
    // there may be no terrains to list.
    if (klass == nullptr)
        Scripting::RaiseNullException("The managed Terrain class is missing");
    // Without a manager the count is 0, so the loop does not reach the null pointer. The array is
    // sized by this one count, which means the manager's list must not shrink while the wrappers
    // are being made.
    const size_t count = manager != nullptr ? manager->GetActiveTerrainCount() : 0;
    MonoArray* array = scripting_array_new(klass, sizeof(void*), count);
    for (size_t i = 0; i < count; ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), TerrainWrapperOf(manager->GetActiveTerrainAt(i)));
    return array;
}
MonoObject* Terrain_CreateTerrainGameObject(MonoObject* assignTerrain)
{
    ITerrainManager* manager = GetITerrainManager();
    if (manager == nullptr)
        return nullptr;
    // A null or destroyed asset does not raise here; the manager is called with null in its place.
    Object* data = assignTerrain != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(assignTerrain) : nullptr;
    return TerrainWrapperOf(manager->CreateTerrainGameObject(data));
}

// --- Tree ---
MonoObject* Tree_get_data(MonoObject* self)
{
    TerrainBound<Tree>(self);
    return nullptr;
}
void Tree_set_data(MonoObject* self, MonoObject*) { TerrainBound<Tree>(self); }
uint8_t Tree_get_hasSpeedTreeWind(MonoObject* self) { return TerrainBound<Tree>(self).HasSpeedTreeWind() ? 1 : 0; }

// --- TerrainData: limits ---
int32_t TerrainData_Internal_GetMaximumResolution() { return 34816; }
// The limits take no self, so scripts can ask for them before a terrain data exists. The three
// detail limits follow the detail database's constants, while the alphamap and base map limits are
// literals in this list.
int32_t TerrainData_Internal_GetMinimumDetailResolutionPerPatch() { return kMinimumDetailResolutionPerPatch; }
int32_t TerrainData_Internal_GetMaximumDetailResolutionPerPatch() { return kMaximumDetailResolutionPerPatch; }
int32_t TerrainData_Internal_GetMaximumDetailPatchCount() { return kMaximumDetailPatchCount; }
int32_t TerrainData_Internal_GetMinimumAlphamapResolution() { return 16; }
int32_t TerrainData_Internal_GetMaximumAlphamapResolution() { return 2048; }
int32_t TerrainData_Internal_GetMinimumBaseMapResolution() { return 16; }
int32_t TerrainData_Internal_GetMaximumBaseMapResolution() { return 2048; }
void TerrainData_Internal_Create(MonoObject* self)
{
    // The wrapper has no native object yet, so self is not resolved through TerrainBound as in the
    // other calls but is joined to the new object below.
    TerrainData* data = NewObject<TerrainData>(kMemBaseObject, kCreateObjectDefault);
    data->Reset();
    data->GetHeightmap().SetResolution(0);
    Scripting::AttachWrapperToObject(self, data);
    // Awakening comes last, when the fields have been reset and the wrapper is attached, so code
    // that runs from it can reach the managed object. A new asset starts without users, so the
    // prototype notice sent from AwakeFromLoad normally reaches nobody.
    data->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
uint8_t TerrainData_HasUser(MonoObject* self, MonoObject* user)
{
    return TerrainBound<TerrainData>(self).HasUser(static_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(user)));
}
void TerrainData_AddUser(MonoObject* self, MonoObject* user)
{
    TerrainBound<TerrainData>(self).AddUser(static_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(user)));
}
void TerrainData_RemoveUser(MonoObject* self, MonoObject* user)
{
    TerrainBound<TerrainData>(self).RemoveUser(static_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(user)));
}

// --- TerrainData: the heightmap ---
int32_t TerrainData_get_heightmapWidth(MonoObject* self) { return TerrainBound<TerrainData>(self).GetHeightmap().GetWidth(); }
int32_t TerrainData_get_heightmapHeight(MonoObject* self) { return TerrainBound<TerrainData>(self).GetHeightmap().GetHeight(); }
void TerrainData_INTERNAL_get_heightmapScale(MonoObject* self, Vector3f* value) { *value = TerrainBound<TerrainData>(self).GetHeightmap().GetScale(); }
// The resolution scripts see is the heightmap's width. After a set, the getter reports the width
// that SetResolution left, not the number that was passed in.
int32_t TerrainData_get_Internal_heightmapResolution(MonoObject* self) { return TerrainBound<TerrainData>(self).GetHeightmap().GetWidth(); }
void TerrainData_set_Internal_heightmapResolution(MonoObject* self, int32_t value) { TerrainBound<TerrainData>(self).GetHeightmap().SetResolution(value); }
void TerrainData_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = TerrainBound<TerrainData>(self).GetHeightmap().GetSize(); }
void TerrainData_INTERNAL_set_size(MonoObject* self, Vector3f* value) { TerrainBound<TerrainData>(self).GetHeightmap().SetSize(*value); }
float TerrainData_get_thickness(MonoObject* self) { return TerrainBound<TerrainData>(self).GetHeightmap().GetThickness(); }
void TerrainData_set_thickness(MonoObject* self, float value) { TerrainBound<TerrainData>(self).GetHeightmap().SetThickness(value); }
float TerrainData_GetHeight(MonoObject* self, int32_t x, int32_t y) { return TerrainBound<TerrainData>(self).GetHeightmap().GetHeight(x, y); }
float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y)
{
    return TerrainBound<TerrainData>(self).GetHeightmap().GetInterpolatedHeight(x, y);
}
float TerrainData_GetSteepness(MonoObject* self, float x, float y) { return TerrainBound<TerrainData>(self).GetHeightmap().GetSteepness(x, y); }
void TerrainData_INTERNAL_CALL_GetInterpolatedNormal(MonoObject* self, float x, float y, Vector3f* value)
{
    *value = TerrainBound<TerrainData>(self).GetHeightmap().GetInterpolatedNormal(x, y);
}
int32_t TerrainData_GetAdjustedSize(MonoObject* self, int32_t size)
{
    // The adjustment is a static function and needs no object. This call is here for its check
    // alone: a dead terrain data raises as it does in the other members.
    TerrainBound<TerrainData>(self);
    return Heightmap::GetAdjustedSize(size);
}

// --- TerrainData: waving grass (stored fields) ---
float TerrainData_get_wavingGrassStrength(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetWavingGrassStrength(); }
float TerrainData_get_wavingGrassAmount(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetWavingGrassAmount(); }
float TerrainData_get_wavingGrassSpeed(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetWavingGrassSpeed(); }
void TerrainData_set_wavingGrassStrength(MonoObject* self, float value)
{
    // SetWavingGrass takes all four grass values at once, so each of these setters reads the other
    // three back and passes them along. Leaving one out or swapping two would change a property
    // the script did not touch.
    DetailDatabase& d = TerrainBound<TerrainData>(self).GetDetailDatabase();
    d.SetWavingGrass(d.GetWavingGrassTint(), value, d.GetWavingGrassAmount(), d.GetWavingGrassSpeed());
}
void TerrainData_set_wavingGrassAmount(MonoObject* self, float value)
{
    DetailDatabase& d = TerrainBound<TerrainData>(self).GetDetailDatabase();
    d.SetWavingGrass(d.GetWavingGrassTint(), d.GetWavingGrassStrength(), value, d.GetWavingGrassSpeed());
}
void TerrainData_set_wavingGrassSpeed(MonoObject* self, float value)
{
    DetailDatabase& d = TerrainBound<TerrainData>(self).GetDetailDatabase();
    d.SetWavingGrass(d.GetWavingGrassTint(), d.GetWavingGrassStrength(), d.GetWavingGrassAmount(), value);
}
void TerrainData_INTERNAL_get_wavingGrassTint(MonoObject* self, ColorRGBAf* value)
{
    *value = TerrainBound<TerrainData>(self).GetDetailDatabase().GetWavingGrassTint();
}
void TerrainData_INTERNAL_set_wavingGrassTint(MonoObject* self, ColorRGBAf* value)
{
    DetailDatabase& details = TerrainBound<TerrainData>(self).GetDetailDatabase();
    details.SetWavingGrass(*value, details.GetWavingGrassStrength(), details.GetWavingGrassAmount(), details.GetWavingGrassSpeed());
}
MonoArray* TerrainData_GetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    const Heightmap& heightmap = TerrainBound<TerrainData>(self).GetHeightmap();
    // The far edges are summed in 64 bits, because a large base plus a width could wrap in 32 bits
    // and slip under the limit: 2147483647 + 1 would come out negative.
    const int64_t right = (int64_t)xBase + width, top = (int64_t)yBase + height;
    // A block may end exactly on the edge: with a width of 33, xBase 30 and width 3 give 33 and
    // pass, while width 4 gives 34 and raises. A negative width can pass this test, as 5 with -3
    // gives 2, and is then refused by NewTerrainBlock.
    if (xBase < 0 || yBase < 0 || right < 0 || top < 0 || right > heightmap.GetWidth() || top > heightmap.GetHeight())
        Scripting::RaiseArgumentException(kHeightsOutOfBounds);
    MonoArray* array = NewTerrainBlock(mono_get_single_class(), 2, height, width, 1, kHeightsOutOfBounds);
    // An empty block returns an empty array, which has no first element to take the address of.
    // Otherwise the heights are written straight into the managed array, whose element [y, x] lies
    // at y * width + x.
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
// Width, height and resolution all answer the same number, since the detail database keeps one
// resolution for both axes.
int32_t TerrainData_get_detailHeight(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetResolution(); }
int32_t TerrainData_get_detailResolution(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetResolution(); }
int32_t TerrainData_get_detailResolutionPerPatch(MonoObject* self) { return TerrainBound<TerrainData>(self).GetDetailDatabase().GetPatchSamples(); }
void TerrainData_Internal_SetDetailResolution(MonoObject* self, int32_t patchCount, int32_t resolutionPerPatch)
{
    TerrainBound<TerrainData>(self).GetDetailDatabase().SetDetailResolution(patchCount, resolutionPerPatch);
}
void TerrainData_ResetDirtyDetails(MonoObject* self) { TerrainBound<TerrainData>(self).GetDetailDatabase().ResetDirtyDetails(); }
void TerrainData_RefreshPrototypes(MonoObject* self)
{
    TerrainData& data = TerrainBound<TerrainData>(self);
    // Both databases hold prototypes of their own, so both are refreshed. Unlike
    // TerrainData::AwakeFromLoad, this function makes no NotifyUsers call itself.
    data.GetDetailDatabase().RefreshPrototypes();
    data.GetTreeDatabase().RefreshPrototypes();
}
MonoArray* TerrainData_get_detailPrototypes(MonoObject* self)
{
    const TerrainVector<DetailPrototype>& prototypes = TerrainBound<TerrainData>(self).GetDetailDatabase().GetDetailPrototypes();
    const TerrainScriptingClasses& classes = GetTerrainScriptingClasses();
    // The class is required even for an empty list, because the returned array is typed by it.
    if (!DetailFieldsReady(classes))
        Scripting::RaiseNullException("The managed DetailPrototype class is missing");
    MonoArray* array = scripting_array_new(classes.detailPrototype, sizeof(void*), prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        // Each element goes from the native record to the scripting form and from there into a new
        // managed object. Scripts therefore hold copies, and editing one has no effect until the
        // array is assigned back.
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
    // The whole array is tested before a single element is converted, so a null in the last place
    // leaves the stored prototypes as they were.
    for (int64_t i = 0; i < count; ++i)
        if (scripting_array_get_pointer(value, (size_t)i) == nullptr)
            Scripting::RaiseNullException("Element %d is null", (int)i);
    const TerrainScriptingClasses& classes = GetTerrainScriptingClasses();
    // The class matters only when there are elements to read, so a null or empty array can clear
    // the list without it.
    if (count != 0 && !DetailFieldsReady(classes))
        Scripting::RaiseNullException("The managed DetailPrototype class is missing");
    // The new list is built completely on the side and handed over in one call, so the database
    // does not see a half-converted one.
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
    // The first call passes no buffer and only counts; the second fills an array of exactly that
    // size. Both must be given the same block, or the count would not fit what is written.
    const int count = details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, nullptr);
    // A negative count would turn into a huge size_t, so it is raised to 0 and gives an empty
    // array.
    MonoArray* array = scripting_array_new(mono_get_int32_class(), sizeof(int32_t), (size_t)std::max(count, 0));
    if (count > 0)
        details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, static_cast<int*>(scripting_array_element_address(array, 0, sizeof(int32_t))));
    return array;
}
MonoArray* TerrainData_GetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer)
{
    const DetailDatabase& details = TerrainBound<TerrainData>(self).GetDetailDatabase();
    // The array is made before the layer is read, so a negative or too large size raises without
    // touching the database. Its elements are int32, the type GetLayer writes.
    MonoArray* array = NewTerrainBlock(mono_get_int32_class(), 2, height, width, 1, "Invalid argument for GetDetailLayer");
    if (width > 0 && height > 0)
        details.GetLayer(xBase, yBase, width, height, layer, static_cast<int*>(scripting_array_element_address(array, 0, sizeof(int32_t))));
    return array;
}
void TerrainData_Internal_SetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t totalWidth, int32_t totalHeight, int32_t detailIndex,
                                         MonoArray* data)
{
    DetailDatabase& details = TerrainBound<TerrainData>(self).GetDetailDatabase();
    // Rows come first: a block 4 wide and 2 high needs an int array of [2, 4], which is 8
    // elements. The array is checked even when a side is 0, so a null array raises for an empty
    // block as well.
    const int* values = TerrainBlockData<int>(data, mono_get_int32_class(), 2, totalHeight, totalWidth, 1);
    if (totalWidth > 0 && totalHeight > 0)
        details.SetLayer(xBase, yBase, totalWidth, totalHeight, detailIndex, values);
}
void TerrainData_RemoveDetailPrototype(MonoObject* self, int32_t index) { TerrainBound<TerrainData>(self).GetDetailDatabase().RemoveDetailPrototype(index); }

// --- TerrainData: trees and splats ---
MonoArray* TerrainData_get_treeInstances(MonoObject* self)
{
    const TreeDatabase::Array<TreeInstance>& instances = TerrainBound<TerrainData>(self).GetTreeDatabase().GetInstances();
    MonoArray* array = scripting_array_new(TreeInstanceClass(), sizeof(TreeInstance), instances.size());
    // The instances are copied as raw bytes, so the managed TreeInstance must have exactly the
    // native struct's layout and size. A field added on one side only would shift the ones after
    // it. Plain bytes need no write barrier, unlike the object arrays above.
    if (!instances.empty())
        std::memcpy(scripting_array_element_address(array, 0, sizeof(TreeInstance)), instances.data(), instances.size() * sizeof(TreeInstance));
    return array;
}
void TerrainData_set_treeInstances(MonoObject* self, MonoArray* value)
{
    TreeDatabase& trees = TerrainBound<TerrainData>(self).GetTreeDatabase();
    // The prototype setters read null as an empty list, but here it raises. A script removes all
    // the trees by assigning an empty array.
    if (value == nullptr)
        Scripting::RaiseNullException("(null)");
    const size_t count = (size_t)scripting_array_length(value);
    const TreeInstance* first = static_cast<const TreeInstance*>(scripting_array_element_address(value, 0, sizeof(TreeInstance)));
    // The assignment replaces the database's array directly, past AddTree and SetTreeInstance, so
    // UpdateTreeInstances has to follow for the database to take in the new contents.
    trees.GetInstances().assign(first, first + count);
    trees.UpdateTreeInstances();
}
void TerrainData_INTERNAL_CALL_GetTreeInstance(MonoObject* self, int32_t index, TreeInstance* value)
{
    *value = CheckedTreeInstance(TerrainBound<TerrainData>(self).GetTreeDatabase(), index);
}
void TerrainData_INTERNAL_CALL_SetTreeInstance(MonoObject* self, int32_t index, TreeInstance* instance)
{
    TreeDatabase& trees = TerrainBound<TerrainData>(self).GetTreeDatabase();
    // The new values are compared with the stored record before anything is written, so a refused
    // change leaves the tree as it was.
    const TreeInstance& stored = CheckedTreeInstance(trees, index);
    if (instance->index != stored.index)
        Scripting::RaiseArgumentException("Cannot change the tree prototype.");
    // Written as not all equal, so that a NaN coordinate, which equals nothing, is refused as
    // well. The comparison is exact: an instance a script has just read passes if its position is
    // left alone, while moving x from 0.5 to 0.501 raises.
    if (!(instance->position.x == stored.position.x && instance->position.y == stored.position.y && instance->position.z == stored.position.z))
        Scripting::RaiseArgumentException("Cannot change the tree position.");
    trees.SetTreeInstance(index, *instance);
}
int32_t TerrainData_get_treeInstanceCount(MonoObject* self) { return (int32_t)TerrainBound<TerrainData>(self).GetTreeDatabase().GetInstances().size(); }
MonoArray* TerrainData_get_treePrototypes(MonoObject* self)
{
    const TreeDatabase::Array<TreePrototype>& prototypes = TerrainBound<TerrainData>(self).GetTreeDatabase().GetTreePrototypes();
    const TerrainScriptingClasses& c = GetTerrainScriptingClasses();
    if (!FieldsReady(c.treePrototype, c.treePrototypeFields))
        Scripting::RaiseNullException("The managed TreePrototype class is missing");
    return NewManagedPrototypeArray(c.treePrototype, prototypes.data(), prototypes.size(), [&c](const TreePrototype& record, MonoObject* managed) {
        mono_field_set_value(managed, c.treePrototypeFields[0], WrapperForInstanceID(record.prefab.GetInstanceID()));
        // The record is const and mono_field_set_value takes a pointer to non-const data, so the
        // value goes through a local copy.
        float bend = record.bendFactor;
        mono_field_set_value(managed, c.treePrototypeFields[1], &bend);
    });
}
void TerrainData_set_treePrototypes(MonoObject* self, MonoArray* value)
{
    TreeDatabase& trees = TerrainBound<TerrainData>(self).GetTreeDatabase();
    const int64_t count = CheckedPrototypeArray(value);
    const TerrainScriptingClasses& c = GetTerrainScriptingClasses();
    // As with the details, a null or empty array skips this test and clears the list.
    if (count != 0 && !FieldsReady(c.treePrototype, c.treePrototypeFields))
        Scripting::RaiseNullException("The managed TreePrototype class is missing");
    std::vector<TreePrototype> prototypes((size_t)count);
    for (int64_t i = 0; i < count; ++i)
    {
        MonoObject* managed = static_cast<MonoObject*>(scripting_array_get_pointer(value, (size_t)i));
        MonoObject* prefab = nullptr;
        mono_field_get_value(managed, c.treePrototypeFields[0], &prefab);
        // The record keeps the prefab as an instance id inside a PPtr, so nothing is resolved to a
        // native object at this point.
        prototypes[(size_t)i].prefab = PPtr<GameObject>::FromInstanceID(Scripting::GetInstanceIDFor(prefab));
        // Read straight into the native record, which works as long as bendFactor and the managed
        // m_BendFactor are both a float.
        mono_field_get_value(managed, c.treePrototypeFields[1], &prototypes[(size_t)i].bendFactor);
    }
    trees.SetTreePrototypes(prototypes.data(), prototypes.size());
}
void TerrainData_RemoveTreePrototype(MonoObject* self, int32_t index) { TerrainBound<TerrainData>(self).GetTreeDatabase().RemoveTreePrototype(index); }
void TerrainData_RecalculateTreePositions(MonoObject* self) { TerrainBound<TerrainData>(self).GetTreeDatabase().RecalculateTreePositions(); }
uint8_t TerrainData_NeedUpgradeScaledTreePrototypes(MonoObject* self)
{
    return TerrainBound<TerrainData>(self).GetTreeDatabase().NeedUpgradeScaledTreePrototypes() ? 1 : 0;
}
// Converts no prototypes itself: it sets to false the mark that
// TerrainData_NeedUpgradeScaledTreePrototypes asks for.
void TerrainData_UpgradeScaledTreePrototype(MonoObject* self) { TerrainBound<TerrainData>(self).GetTreeDatabase().SetNeedUpgradeScaledTreePrototypes(false); }
uint8_t TerrainData_AddTree(MonoObject* self, TreeInstance* tree) { return TerrainBound<TerrainData>(self).GetTreeDatabase().AddTree(*tree) ? 1 : 0; }
int32_t TerrainData_INTERNAL_CALL_RemoveTrees(MonoObject* self, Vector2f* position, float radius, int32_t prototypeIndex)
{
    return TerrainBound<TerrainData>(self).GetTreeDatabase().RemoveTrees(*position, radius, prototypeIndex);
}
MonoArray* TerrainData_GetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const SplatDatabase& splats = TerrainBound<TerrainData>(self).GetSplatDatabase();
    // The base is tested here because NewTerrainBlock sees only the lengths. A size that is too
    // large is refused there, with the same message.
    if (x < 0 || y < 0 || width < 0 || height < 0)
        Scripting::RaiseArgumentException("Invalid argument for GetAlphaMaps");
    // The third dimension is the number of splat prototypes at the time of the call, so the shape
    // of the array changes when a script adds or removes one.
    const int64_t layers = (int64_t)splats.GetSplatPrototypes().size();
    MonoArray* array = NewTerrainBlock(mono_get_single_class(), 3, height, width, layers, "Invalid argument for GetAlphaMaps");
    // Without layers the array is [height, width, 0] and there is nothing to fill. Otherwise the
    // values of one cell lie side by side: with a width of 4 and 3 layers, element [1, 2, 0] is at
    // (1 * 4 + 2) * 3 = 18.
    if (width > 0 && height > 0 && layers > 0)
        splats.GetAlphamaps(x, y, width, height, static_cast<float*>(scripting_array_element_address(array, 0, sizeof(float))));
    return array;
}
int32_t TerrainData_get_Internal_alphamapResolution(MonoObject* self) { return TerrainBound<TerrainData>(self).GetSplatDatabase().GetAlphamapResolution(); }
void TerrainData_set_Internal_alphamapResolution(MonoObject* self, int32_t value) { TerrainBound<TerrainData>(self).GetSplatDatabase().SetAlphamapResolution(value); }
int32_t TerrainData_get_Internal_baseMapResolution(MonoObject* self) { return TerrainBound<TerrainData>(self).GetSplatDatabase().GetBaseMapResolution(); }
void TerrainData_set_Internal_baseMapResolution(MonoObject* self, int32_t value) { TerrainBound<TerrainData>(self).GetSplatDatabase().SetBaseMapResolution(value); }
void TerrainData_RecalculateBasemapIfDirty(MonoObject* self) { TerrainBound<TerrainData>(self).GetSplatDatabase().RecalculateBasemapIfDirty(); }
void TerrainData_SetBasemapDirty(MonoObject* self, uint8_t dirty) { TerrainBound<TerrainData>(self).GetSplatDatabase().SetBasemapDirty(dirty != 0); }
MonoObject* TerrainData_GetAlphamapTexture(MonoObject* self, int32_t index)
{
    // An index outside the weight maps answers null (the part would read past its list).
    const SplatDatabase& splats = TerrainBound<TerrainData>(self).GetSplatDatabase();
    if (index < 0 || size_t(index) >= splats.GetAlphaTextures().size())
        return nullptr;
    return TerrainWrapperOf(splats.GetAlphaTexture(index));
}
// Counts the weight textures, not the layers, which TerrainData_get_alphamapLayers reports. The
// indices TerrainData_GetAlphamapTexture accepts run from 0 to one less than this.
int32_t TerrainData_get_alphamapTextureCount(MonoObject* self) { return (int32_t)TerrainBound<TerrainData>(self).GetSplatDatabase().GetAlphaTextures().size(); }
MonoArray* TerrainData_get_splatPrototypes(MonoObject* self)
{
    const SplatDatabase::Array<SplatPrototype>& layers = TerrainBound<TerrainData>(self).GetSplatDatabase().GetSplatPrototypes();
    const TerrainScriptingClasses& c = GetTerrainScriptingClasses();
    if (!FieldsReady(c.splatPrototype, c.splatFields))
        Scripting::RaiseNullException("The managed SplatPrototype class is missing");
    return NewManagedPrototypeArray(c.splatPrototype, layers.data(), layers.size(), [&c](const SplatPrototype& layer, MonoObject* managed) {
        // The slots follow kSplatFieldNames: the two textures at 0 and 1 as object references,
        // then the four values by address.
        mono_field_set_value(managed, c.splatFields[0], WrapperForInstanceID(layer.texture.GetInstanceID()));
        mono_field_set_value(managed, c.splatFields[1], WrapperForInstanceID(layer.normalMap.GetInstanceID()));
        Vector2f tileSize = layer.tileSize, tileOffset = layer.tileOffset;
        // All four components are written in one piece, so the managed m_SpecularMetallic has to
        // be a struct of four floats.
        Vector4f specular = layer.specularMetallic;
        float smoothness = layer.smoothness;
        mono_field_set_value(managed, c.splatFields[2], &tileSize);
        mono_field_set_value(managed, c.splatFields[3], &tileOffset);
        mono_field_set_value(managed, c.splatFields[4], &specular);
        mono_field_set_value(managed, c.splatFields[5], &smoothness);
    });
}
void TerrainData_set_splatPrototypes(MonoObject* self, MonoArray* value)
{
    SplatDatabase& splats = TerrainBound<TerrainData>(self).GetSplatDatabase();
    const int64_t count = CheckedPrototypeArray(value);
    const TerrainScriptingClasses& c = GetTerrainScriptingClasses();
    if (count != 0 && !FieldsReady(c.splatPrototype, c.splatFields))
        Scripting::RaiseNullException("The managed SplatPrototype class is missing");
    // Each layer starts from its default and takes its six fields from the managed object. Nothing
    // is carried over from the layers stored now, even for an element at the same index.
    std::vector<SplatPrototype> layers((size_t)count);
    for (int64_t i = 0; i < count; ++i)
    {
        MonoObject* managed = static_cast<MonoObject*>(scripting_array_get_pointer(value, (size_t)i));
        SplatPrototype& layer = layers[(size_t)i];
        MonoObject* texture = nullptr;
        MonoObject* normalMap = nullptr;
        mono_field_get_value(managed, c.splatFields[0], &texture);
        mono_field_get_value(managed, c.splatFields[1], &normalMap);
        layer.texture = PPtr<Texture2D>::FromInstanceID(Scripting::GetInstanceIDFor(texture));
        layer.normalMap = PPtr<Texture2D>::FromInstanceID(Scripting::GetInstanceIDFor(normalMap));
        // These four reads write into the native layer itself, so its members must match the
        // managed fields in size and order of components.
        mono_field_get_value(managed, c.splatFields[2], &layer.tileSize);
        mono_field_get_value(managed, c.splatFields[3], &layer.tileOffset);
        mono_field_get_value(managed, c.splatFields[4], &layer.specularMetallic);
        mono_field_get_value(managed, c.splatFields[5], &layer.smoothness);
    }
    // For an empty list data() may be null, so the pointer means something only together with the
    // count.
    splats.SetSplatPrototypes(layers.data(), layers.size());
}
void TerrainData_Internal_SetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, MonoArray* map)
{
    SplatDatabase& splats = TerrainBound<TerrainData>(self).GetSplatDatabase();
    const int64_t layers = (int64_t)splats.GetSplatPrototypes().size();
    // The array must have a value for each layer the terrain has now, so new prototypes are set
    // before their weights. A 2 by 2 block on a terrain with 3 layers needs a [2, 2, 3] array,
    // which is 12 floats.
    const float* values = TerrainBlockData<float>(map, mono_get_single_class(), 3, height, width, layers);
    // An empty block, or a terrain without splat prototypes, passes the array check with a needed
    // count of 0 and then writes nothing.
    if (width > 0 && height > 0 && layers > 0)
        splats.SetAlphamaps(x, y, width, height, values);
}
int32_t TerrainData_get_alphamapLayers(MonoObject* self) { return (int32_t)TerrainBound<TerrainData>(self).GetSplatDatabase().GetSplatPrototypes().size(); }
}  // extern "C"
