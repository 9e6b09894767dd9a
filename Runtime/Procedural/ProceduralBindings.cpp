// The native bodies of QorvaEngine.ProceduralMaterial and QorvaEngine.ProceduralTexture: each finds
// the native object, converts its arguments, runs one operation of the procedural materials and
// converts the result. Calls that would change a frozen material raise the managed
// invalid-operation error first. The core binding table names them; the scripting bindings are
// given them by this subsystem.
#include "BindingSupport.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingManager.h"
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/ProceduralTexture.h"
#include "Procedural/SubstancePacking.h"
#include "Procedural/SubstanceSystem.h"
#include "Textures/Texture2D.h"

#include <cstring>

namespace
{
// The class check comes before the static_cast because the lookup yields a plain Object, so a
// wrapper of another class is refused like one with no native object. The return line dereferences
// native without another test, so the raise has to leave the function.
ProceduralMaterial& MaterialOf(MonoObject* self)
{
    Object* native = NativeObjectOf(self);
    if (native == nullptr || !native->IsDerivedFrom(kClassIDProceduralMaterial))
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<ProceduralMaterial*>(native);
}

ProceduralTexture& TextureOf(MonoObject* self)
{
    Object* native = NativeObjectOf(self);
    if (native == nullptr || !native->IsDerivedFrom(kClassIDProceduralTexture))
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<ProceduralTexture*>(native);
}

// The material when it may be changed; a frozen one raises the managed error and never returns.
ProceduralMaterial& Changeable(MonoObject* self, const char* operation)
{
    // MaterialOf runs first, so a missing native object raises the null error before the flags are
    // read. The operation is only text for the message: cacheSize, for example, is printed as
    // cacheSize().
    ProceduralMaterial& material = MaterialOf(self);
    if ((material.GetFlags() & kProceduralFrozen) != 0)
        Scripting::RaiseInvalidOperationException(
            "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
            material.GetName(), operation);
    return material;
}

MonoArray* StringArray(const std::vector<QorvaStr>& strings)
{
    std::vector<void*> managed;
    managed.reserve(strings.size());
    for (const QorvaStr& s : strings)
        managed.push_back(scripting_string_new_len(s.c_str(), static_cast<uint32_t>(s.size())));
    return scripting_array_from_pointers(managed.data(), managed.size(), GetScriptingManager().GetCommonClasses().string);
}

// Writes one field found by name. Mono's field setter wants the address of a value type but the
// object pointer itself for a reference type, which is why callers pass &type yet hand over
// strings and arrays directly. A name the class does not have is skipped without an error.
void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        mono_field_set_value(object, field, value);
}
}  // namespace

extern "C" {
MonoArray* ProceduralMaterial_GetProceduralPropertyDescriptions(MonoObject* self)
{
    ProceduralMaterial& material = MaterialOf(self);
    MonoClass* klass = GetCommonScriptingClasses().proceduralPropertyDescription;
    std::vector<void*> descriptions;
    for (const SubstanceInput& input : material.GetInputs())
    {
        MonoObject* description = scripting_object_new(klass);
        SetField(description, klass, "name", scripting_string_new_std(input.name));
        SetField(description, klass, "label", scripting_string_new_std(input.label));
        SetField(description, klass, "group", scripting_string_new_std(input.group));
        // Numbers go through locals because SetField needs an address, and the width of each local
        // has to match the managed field: four bytes here, one byte for hasRange.
        int32_t type = input.type;
        SetField(description, klass, "type", &type);
        // The clamp flag alone decides hasRange. The limits are copied even when it is 0, and may
        // then be the minus and plus largest float that a new SubstanceInput starts with.
        uint8_t hasRange = (input.flags & kInputClamped) != 0 ? 1 : 0;
        SetField(description, klass, "hasRange", &hasRange);
        float minimum = input.minimum, maximum = input.maximum, step = input.step;
        SetField(description, klass, "minimum", &minimum);
        SetField(description, klass, "maximum", &maximum);
        SetField(description, klass, "step", &step);
        std::vector<QorvaStr> options;
        for (const SubstanceEnumItem& item : input.enumValues)
            options.push_back(item.text);
        SetField(description, klass, "enumOptions", StringArray(options));
        SetField(description, klass, "componentLabels", StringArray(input.componentLabels));
        descriptions.push_back(description);
    }
    return scripting_array_from_pointers(descriptions.data(), descriptions.size(), klass);
}

// Reads go through MaterialOf rather than Changeable, so a frozen material does not raise the
// invalid-operation error for them.
uint8_t ProceduralMaterial_HasProceduralProperty(MonoObject* self, MonoString* name)
{
    return MaterialOf(self).HasProceduralProperty(Utf8Of(name));
}

uint8_t ProceduralMaterial_GetProceduralBoolean(MonoObject* self, MonoString* name)
{
    return MaterialOf(self).GetProceduralBoolean(Utf8Of(name));
}

uint8_t ProceduralMaterial_IsProceduralPropertyVisible(MonoObject* self, MonoString* name)
{
    return MaterialOf(self).IsProceduralPropertyVisible(Utf8Of(name));
}

// Changeable raises before the material's own setter is called. The managed boolean arrives as a
// byte, and any nonzero value counts as true.
void ProceduralMaterial_SetProceduralBoolean(MonoObject* self, MonoString* name, uint8_t value)
{
    Changeable(self, "SetProceduralBoolean").SetProceduralBoolean(Utf8Of(name), value != 0);
}

float ProceduralMaterial_GetProceduralFloat(MonoObject* self, MonoString* name) { return MaterialOf(self).GetProceduralFloat(Utf8Of(name)); }

void ProceduralMaterial_SetProceduralFloat(MonoObject* self, MonoString* name, float value)
{
    Changeable(self, "SetProceduralFloat").SetProceduralFloat(Utf8Of(name), value);
}

void ProceduralMaterial_INTERNAL_CALL_GetProceduralVector(MonoObject* self, MonoString* name, Vector4f* value)
{
    float v[4];
    MaterialOf(self).GetProceduralVector(Utf8Of(name), v);
    *value = Vector4f(v[0], v[1], v[2], v[3]);
}

void ProceduralMaterial_INTERNAL_CALL_SetProceduralVector(MonoObject* self, MonoString* name, Vector4f* value)
{
    const float v[4] = {value->x, value->y, value->z, value->w};
    Changeable(self, "SetProceduralVector").SetProceduralVector(Utf8Of(name), v);
}

// Colors use the vector property of the given name, with r, g, b, a as components 0 to 3. Setting
// (1, 0.5, 0, 1) below therefore reaches SetProceduralVector as {1, 0.5, 0, 1}.
void ProceduralMaterial_INTERNAL_CALL_GetProceduralColor(MonoObject* self, MonoString* name, ColorRGBAf* value)
{
    float v[4];
    MaterialOf(self).GetProceduralVector(Utf8Of(name), v);
    *value = ColorRGBAf(v[0], v[1], v[2], v[3]);
}

void ProceduralMaterial_INTERNAL_CALL_SetProceduralColor(MonoObject* self, MonoString* name, ColorRGBAf* value)
{
    const float v[4] = {value->r, value->g, value->b, value->a};
    Changeable(self, "SetProceduralColor").SetProceduralVector(Utf8Of(name), v);
}

int32_t ProceduralMaterial_GetProceduralEnum(MonoObject* self, MonoString* name) { return MaterialOf(self).GetProceduralEnum(Utf8Of(name)); }

void ProceduralMaterial_SetProceduralEnum(MonoObject* self, MonoString* name, int32_t value)
{
    Changeable(self, "SetProceduralEnum").SetProceduralEnum(Utf8Of(name), value);
}

MonoObject* ProceduralMaterial_GetProceduralTexture(MonoObject* self, MonoString* name)
{
    return WrapperOf(MaterialOf(self).GetProceduralTexture(Utf8Of(name)));
}

void ProceduralMaterial_SetProceduralTexture(MonoObject* self, MonoString* name, MonoObject* value)
{
    // Anything without a native Texture2D behind it is passed on as nullptr and raises no error
    // here, so the setter is then called with no texture.
    Object* texture = NativeObjectOf(value);
    Changeable(self, "SetProceduralTexture")
        .SetProceduralTexture(Utf8Of(name), texture != nullptr && texture->IsDerivedFrom(kClassIDTexture2D) ? static_cast<Texture2D*>(texture) : nullptr);
}

uint8_t ProceduralMaterial_IsProceduralPropertyCached(MonoObject* self, MonoString* name)
{
    return MaterialOf(self).IsProceduralPropertyCached(Utf8Of(name));
}

void ProceduralMaterial_CacheProceduralProperty(MonoObject* self, MonoString* name, uint8_t value)
{
    Changeable(self, "CacheProceduralProperty").CacheProceduralProperty(Utf8Of(name), value != 0);
}

void ProceduralMaterial_ClearCache(MonoObject* self) { Changeable(self, "ClearCache").ClearCache(); }

int32_t ProceduralMaterial_get_cacheSize(MonoObject* self)
{
    // The cache size lives in the handle holder, not in the material. Without a holder the answer
    // is 4.
    const SubstanceHandleHolder* holder = MaterialOf(self).GetGenerationData().handleHolder;
    return holder != nullptr ? holder->cacheSize : 4;
}

void ProceduralMaterial_set_cacheSize(MonoObject* self, int32_t value)
{
    // Changeable is evaluated before the holder is tested, so a frozen material raises even when
    // it has no holder. With no holder the new value is dropped, not kept for later.
    if (SubstanceHandleHolder* holder = Changeable(self, "cacheSize").GetGenerationData().handleHolder)
        holder->SetCacheSize(value);
}

int32_t ProceduralMaterial_get_animationUpdateRate(MonoObject* self) { return MaterialOf(self).m_AnimationUpdateRate; }

void ProceduralMaterial_set_animationUpdateRate(MonoObject* self, int32_t value)
{
    Changeable(self, "animationUpdateRate").m_AnimationUpdateRate = value;
}

void ProceduralMaterial_RebuildTextures(MonoObject* self) { Changeable(self, "RebuildTextures").RebuildTextures(); }

void ProceduralMaterial_RebuildTexturesImmediately(MonoObject* self)
{
    Changeable(self, "RebuildTexturesImmediately").RebuildTexturesImmediately();
}

uint8_t ProceduralMaterial_get_isProcessing(MonoObject* self) { return MaterialOf(self).m_PendingGenerationCount != 0; }

// Takes no material, because the queue belongs to the shared system. Without a system there is
// nothing to stop.
void ProceduralMaterial_StopRebuilds()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->StopQueuedGenerations();
}

uint8_t ProceduralMaterial_get_isCachedDataAvailable(MonoObject* self) { return MaterialOf(self).IsCachedDataAvailable(); }

uint8_t ProceduralMaterial_get_isLoadTimeGenerated(MonoObject* self)
{
    // An animated material answers true whatever its loading behavior. Otherwise every behavior
    // except the two load-nothing ones does, so a baked material answers true as well.
    const ProceduralMaterial& material = MaterialOf(self);
    const int behavior = material.GetLoadingBehavior();
    return (material.GetFlags() & kProceduralAnimated) != 0 ||
           (behavior != kProceduralLoadNothing && behavior != kProceduralLoadNothingCached);
}

void ProceduralMaterial_set_isLoadTimeGenerated(MonoObject* self, uint8_t value)
{
    // Picks one of two behaviors, so a finer choice made earlier, such as baked, is replaced.
    // After a 0 the getter still answers true for as long as the animated flag is set.
    Changeable(self, "isLoadTimeGenerated").SetLoadingBehavior(value != 0 ? kProceduralLoadGenerate : kProceduralLoadNothing);
}

int32_t ProceduralMaterial_get_loadingBehavior(MonoObject* self) { return MaterialOf(self).GetLoadingBehavior(); }

int32_t ProceduralMaterial_get_substanceProcessorUsage()
{
    // Processor usage is a setting of the system, not of a material. Without a system this reports
    // usage one, and the setter below discards its value.
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr ? system->GetProcessorUsage() : kProceduralProcessorUsageOne;
}

void ProceduralMaterial_set_substanceProcessorUsage(int32_t value)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(value);
}

MonoString* ProceduralMaterial_get_preset(MonoObject* self) { return scripting_string_new_std(MaterialOf(self).GetPreset()); }

void ProceduralMaterial_set_preset(MonoObject* self, MonoString* value) { Changeable(self, "SetPreset").SetPreset(Utf8Of(value)); }

MonoArray* ProceduralMaterial_GetGeneratedTextures(MonoObject* self)
{
    ProceduralMaterial& material = MaterialOf(self);
    std::vector<void*> wrappers;
    // Records are not filtered, so positions in the array match positions in outputRecords. The
    // array is typed with the general texture class, not the procedural one.
    for (const ProceduralTextureOutputRecord& record : material.GetGenerationData().outputRecords)
        wrappers.push_back(WrapperOf(Object::IDToPointer(record.textureInstanceID)));
    return scripting_array_from_pointers(wrappers.data(), wrappers.size(), GetScriptingManager().ClassIDToScriptingClass(kClassIDTexture));
}

MonoObject* ProceduralMaterial_GetGeneratedTexture(MonoObject* self, MonoString* name)
{
    return WrapperOf(MaterialOf(self).GetGeneratedTexture(Utf8Of(name)));
}

uint8_t ProceduralMaterial_get_isReadable(MonoObject* self) { return (MaterialOf(self).GetFlags() & kProceduralReadable) != 0; }

void ProceduralMaterial_set_isReadable(MonoObject* self, uint8_t value)
{
    ProceduralMaterial& material = Changeable(self, "isReadable");
    // Changes the readable bit and writes the other flags back as they were read. GenerateOutputs
    // marks every output dirty while this bit is set.
    material.SetFlags(value != 0 ? (material.GetFlags() | kProceduralReadable) : (material.GetFlags() & ~uint32_t(kProceduralReadable)));
}

// Uses MaterialOf, so freezing a material that is already frozen does not raise the managed error
// here.
void ProceduralMaterial_FreezeAndReleaseSourceData(MonoObject* self) { MaterialOf(self).FreezeAndReleaseSourceData(); }

uint8_t ProceduralMaterial_get_isFrozen(MonoObject* self) { return (MaterialOf(self).GetFlags() & kProceduralFrozen) != 0; }

int32_t ProceduralTexture_GetProceduralOutputType(MonoObject* self) { return TextureOf(self).GetProceduralOutputType(); }

MonoObject* ProceduralTexture_GetProceduralMaterial(MonoObject* self) { return WrapperOf(TextureOf(self).GetOwner()); }

uint8_t ProceduralTexture_get_hasAlpha(MonoObject* self)
{
    // Judged by the record's format code, not by the pixels: codes 0 and 1 report alpha.
    // GetProceduralOutputTextureFormat maps those two numbers to DXT5 and RGBA32.
    const int format = TextureOf(self).GetRecord().format;
    return format == 0 || format == 1;
}

uint8_t ProceduralTexture_HasBeenGenerated(MonoObject* self) { return TextureOf(self).HasBeenGenerated(); }

int32_t ProceduralTexture_get_format(MonoObject* self)
{
    const ProceduralTexture& texture = TextureOf(self);
    const ProceduralMaterial* owner = texture.GetOwner();
    // With these two behaviors the texture reports the format it was uploaded with. With any other
    // behavior, or with no owner, the record's generatedFormat is the answer.
    if (owner != nullptr && (owner->GetLoadingBehavior() == kProceduralLoadBaked || owner->GetLoadingBehavior() == kProceduralBakeAndDiscard))
        return texture.GetUploadedFormat();
    return texture.GetRecord().generatedFormat;
}

// The whole largest level, whatever the block asked for; zeros when the pixels cannot be read.
MonoArray* ProceduralTexture_GetPixels32(MonoObject* self, int32_t, int32_t, int32_t, int32_t)
{
    const ProceduralTexture& texture = TextureOf(self);
    // Both sides are raised to at least 1, so the array has an element 0 whose address can be
    // taken below. A texture of 0 by 0 gives one pixel, and 256 by 128 gives 32768.
    const int w = std::max(texture.GetDataWidth(), 1), h = std::max(texture.GetDataHeight(), 1);
    const size_t count = size_t(w) * size_t(h);
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().color32, sizeof(ColorRGBA32), count);
    ColorRGBA32* pixels = static_cast<ColorRGBA32*>(scripting_array_element_address(array, 0, sizeof(ColorRGBA32)));
    texture.GetPixels32(pixels, count);
    return array;
}
}
