// Internal calls of QorvaEngine.LightmapSettings: the active scene's lightmaps as managed
// LightmapData objects, its lightmaps mode and its light probes.

#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Mono/MonoManager.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Textures/Texture2D.h"

#include <vector>

namespace
{
// The managed LightmapData class and its two texture fields.
struct LightmapDataClass
{
    // The two field handles are looked up only once this class has been found, so they mean
    // nothing while klass is null.
    MonoClass* klass = nullptr;
    MonoClassField* lightmap = nullptr;
    MonoClassField* indirect = nullptr;
};

const LightmapDataClass& ManagedLightmapData()
{
    // The lookup result is kept for later calls. A failed class lookup is not remembered as final:
    // klass stays null and the next call tries again.
    static LightmapDataClass managed;
    if (managed.klass == nullptr)
    {
        managed.klass = GetMonoManager().GetMonoClassWithAssemblyName("LightmapData", "QorvaEngine", "QorvaEngine.dll");
        if (managed.klass != nullptr)
        {
            managed.lightmap = mono_class_get_field_from_name(managed.klass, "m_Lightmap");
            managed.indirect = mono_class_get_field_from_name(managed.klass, "m_IndirectLightmap");
        }
    }
    return managed;
}

// A scene without lightmap settings keeps nothing a script sets (said once).
LightmapSettings* SettingsForWriting()
{
    // Setters share this helper and must test the result, since null is a normal answer here.
    // Getters call GetLightmapSettingsPtr directly, so reading from a scene without settings logs
    // nothing.
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        LogStringOnce("LightmapSettings: the active scene has no lightmap settings; the change is not kept", kLogModeError);
    return settings;
}

// Maps a managed texture to the ID that a PPtr is built from, with 0 when there is no native
// object behind it. Nothing here checks that the object is a texture.
int InstanceIDOfTexture(MonoObject* texture)
{
    const Object* native = NativeObjectOf(texture);
    return native != nullptr ? native->GetInstanceID() : 0;
}
}  // namespace

extern "C" {
// A new managed object per lightmap (no constructor runs), its two fields the textures' wrappers.
MonoArray* LightmapSettings_get_lightmaps()
{
    const LightmapDataClass& managed = ManagedLightmapData();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // With no settings the count is 0, so the loop that dereferences settings does not run and the
    // script receives an empty array instead of null.
    const size_t count = settings != nullptr && managed.klass != nullptr ? settings->GetLightmaps().size() : 0;
    MonoArray* array = scripting_array_new(managed.klass, sizeof(MonoObject*), count);
    for (size_t i = 0; i < count; ++i)
    {
        const LightmapData& entry = settings->GetLightmaps()[i];
        // Allocation alone does not run a managed constructor, so both fields are filled
        // explicitly below.
        MonoObject* element = scripting_object_new(managed.klass);
        MonoObject* lightmap = WrapperOf(entry.m_Lightmap.Dereference());
        MonoObject* indirect = WrapperOf(entry.m_IndirectLightmap.Dereference());
        // For a field of reference type, Mono takes the object itself as the value, not the
        // address of a variable holding it. Mesh_ResizeList passes an address because its field is
        // an integer.
        mono_field_set_value(element, managed.lightmap, lightmap);
        mono_field_set_value(element, managed.indirect, indirect);
        // The element is stored through the helper because the array holds references, which the
        // garbage collector has to be told about.
        SetScriptingArrayReference(array, i, element);
    }
    return array;
}

// Every element is checked before anything changes: a null element raises "Element %d is null".
void LightmapSettings_set_lightmaps(MonoArray* value)
{
    const LightmapDataClass& managed = ManagedLightmapData();
    const int count = ScriptingArrayLength(value);
    // The null check runs before the list is allocated: raising skips this frame's destructors.
    for (int i = 0; i < count; ++i)
        if (*static_cast<MonoObject**>(scripting_array_element_address(value, size_t(i), sizeof(MonoObject*))) == nullptr)
            Scripting::RaiseNullException("Element %d is null", i);
    // The list is sized up front with one default entry per element, and the loop fills entries by
    // index. An empty array gives an empty list, which is still handed to SetLightmaps and so
    // replaces the previous lightmaps.
    std::vector<LightmapData> lightmaps(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        MonoObject* element = *static_cast<MonoObject**>(scripting_array_element_address(value, size_t(i), sizeof(MonoObject*)));
        MonoObject* lightmap = nullptr;
        MonoObject* indirect = nullptr;
        // Reading a reference field writes the object pointer into the local, so the address of
        // the local is passed. The element is known to be non-null from the first pass.
        mono_field_get_value(element, managed.lightmap, &lightmap);
        mono_field_get_value(element, managed.indirect, &indirect);
        lightmaps[size_t(i)].m_Lightmap = PPtr<Texture2D>::FromInstanceID(InstanceIDOfTexture(lightmap));
        lightmaps[size_t(i)].m_IndirectLightmap = PPtr<Texture2D>::FromInstanceID(InstanceIDOfTexture(indirect));
    }
    // The settings are looked up last, so a null element raises even in a scene that has no
    // settings to change.
    if (LightmapSettings* settings = SettingsForWriting())
        settings->SetLightmaps(lightmaps.data(), lightmaps.size());
}

int32_t LightmapSettings_get_lightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // 1 is the answer when there are no settings.
    return settings != nullptr ? settings->GetLightmapsMode() : 1;
}

// Compared unsigned: negative values are refused too.
void LightmapSettings_set_lightmapsMode(int32_t value)
{
    // As unsigned, -1 becomes 4294967295 and fails the same upper-bound test. The value is checked
    // before the settings are looked up, so a bad mode raises in every scene.
    if (uint32_t(value) > uint32_t(LightmapSettings::kMaxLightmapsMode))
        Scripting::RaiseArgumentException("Invalid value for lightmaps mode");
    if (LightmapSettings* settings = SettingsForWriting())
        settings->SetLightmapsMode(value);
}

MonoObject* LightmapSettings_get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // Null covers the scene without settings; otherwise the wrapper of the stored probes is
    // returned.
    return settings != nullptr ? WrapperOf(settings->GetLightProbes()) : nullptr;
}

void LightmapSettings_set_lightProbes(MonoObject* value)
{
    // The argument is converted only when there are settings to write to; without them the call
    // ends after the logged message, and value is not examined.
    if (LightmapSettings* settings = SettingsForWriting())
        settings->SetLightProbes(NativeArgumentOf<LightProbes>(value));
}

void LightmapSettings_Reset()
{
    if (LightmapSettings* settings = SettingsForWriting())
    {
        // Reset comes first so that AwakeFromLoad works from the default values and not from the
        // old ones.
        settings->Reset();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}
}
