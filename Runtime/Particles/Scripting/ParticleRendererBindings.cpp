// The internal calls of QorvaEngine.ParticleSystemRenderer (its settings and mesh references), of
// ParticleSystem.Particle (a record's size and colour as the size and colour modules draw it), and
// the list forms of ParticleSystemExtensionsImpl (collision events and trigger particles). None of
// them waits for the particle jobs or marks the system's procedural state.
#include "Particles/Scripting/ParticleSystemBindings.h"

#include "Particles/ParticleSystem.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"
#include "Particles/Scripting/ParticleScriptingClasses.h"
#include "Particles/Scripting/ParticleScriptingTypes.h"

#include "Foundation/Log/Log.h"
#include "Math/Color.h"
#include "Math/Vector3.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/GameObject.h"

// The generated prototypes name the records above.
#include "ParticleSystemModuleBindings.gen.h"

#include <algorithm>
#include <cstring>

namespace particlerendererbindings
{
// Turns the managed wrapper into its native renderer. A null `self` and a wrapper with no native
// object behind it take the same path, and the dereference at the end relies on the raise not
// returning.
ParticleSystemRenderer& RendererOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<ParticleSystemRenderer*>(native);
}
ParticleRendererSettings& SettingsOf(MonoObject* self) { return RendererOf(self).GetSettings(); }

ParticleSystem& PlainSystemOf(MonoObject* system)
{
    Object* native = system != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(system) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(system);
    return *static_cast<ParticleSystem*>(native);
}

// A managed List<T>: its item array, the size in use and the version, reached through the fields
// of the list's class (their places are the runtime's).
struct ManagedList
{
    MonoObject* list;
    MonoClassField* items;
    MonoClassField* size;
    MonoClassField* version;

    explicit ManagedList(MonoObject* object) : list(object)
    {
        if (list == nullptr)
            Scripting::RaiseNullExceptionObject(list);
        // The fields are found by name on the object's own class, so nothing here checks the
        // list's element type. The caller's element class and stride have to match the list's T.
        MonoClass* klass = scripting_object_get_class(list);
        items = scripting_class_get_field_from_name(klass, "_items");
        size = scripting_class_get_field_from_name(klass, "_size");
        version = scripting_class_get_field_from_name(klass, "_version");
        if (items == nullptr || size == nullptr || version == nullptr)
            Scripting::RaiseArgumentException("The list is not a System.Collections.Generic.List");
    }
    MonoArray* Items() const
    {
        MonoArray* array = nullptr;
        mono_field_get_value(list, items, &array);
        return array;
    }
    int32_t Size() const
    {
        int32_t n = 0;
        mono_field_get_value(list, size, &n);
        return n;
    }
    // The item array holds at least `count` elements (a new array when it does not; the old items
    // are not copied), the size becomes `count` and the version moves on.
    MonoArray* Prepare(MonoClass* elementClass, size_t elementBytes, int32_t count)
    {
        // With a 4-element array, a count of 3 keeps the array and only lowers the size, while a
        // count of 10 puts a new 10-element array in its place. If `elementClass` is null no array
        // is made, so the result can be shorter than `count` and callers clamp to its real length.
        MonoArray* array = Items();
        mono_field_set_value(list, size, &count);
        if (uint64_t(scripting_array_length_or_zero(array)) < uint64_t(count) && elementClass != nullptr)
        {
            array = scripting_array_new(elementClass, elementBytes, size_t(count));
            // mono_field_set_value takes a reference as the object itself but a plain value by
            // address, hence `array` here and `&count` or `&v` around it.
            mono_field_set_value(list, items, array);
        }
        // List enumerators compare this number, so a script loop running over the list notices
        // that its contents were replaced.
        int32_t v = 0;
        mono_field_get_value(list, version, &v);
        ++v;
        mono_field_set_value(list, version, &v);
        return array;
    }
};
// Both the element stride in the managed array and the number of bytes copied per event. It has to
// equal the managed struct's size, and the native event's first 40 bytes have to be laid out the
// same way.
const size_t kScriptCollisionEventBytes = 40;

GameObject* GameObjectOrNull(MonoObject* go)
{
    return go != nullptr ? static_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(go)) : nullptr;
}

// The collision events of one game object into `out` (40 bytes each, without the receiver's id).
int CollisionEventsFor(ParticleSystem& system, int32_t gameObjectID, uint8_t* out, int capacity)
{
    if (capacity <= 0 || out == nullptr)
        return 0;
    // The system writes whole native records, so they land in a temporary array first and are then
    // packed at the managed stride: event 2 starts at byte 80 of `out`.
    dynamic_array<ParticleCollisionEvent> found(kMemTempAlloc);
    found.resize_uninitialized(size_t(capacity));
    const int count = system.GetCollisionEvents(gameObjectID, found.data(), capacity);
    // Only the first `count` records were written; the rest of `found` is uninitialized memory and
    // must not be copied.
    for (int i = 0; i < count; ++i)
        std::memcpy(out + size_t(i) * kScriptCollisionEventBytes, &found[size_t(i)], kScriptCollisionEventBytes);
    return count;
}

// The trigger rows scripts see: a kind 0..3 whose action is the callback.
bool CallbackKind(const ParticleSystem& system, int32_t kind)
{
    const TriggerModule& m = system.GetTriggerModule();
    // The order here gives the kinds their numbers: 0 inside, 1 outside, 2 enter, 3 exit. It has
    // to agree with the rows that GetTriggerIndices takes.
    const int32_t actions[4] = {m.inside, m.outside, m.enter, m.exit};
    // The range tests come first so that a kind such as 4 or -1 yields false without indexing
    // `actions`.
    return kind >= 0 && kind <= 3 && actions[kind] == kTriggerCallback;
}

// A kind whose action is not the callback counts as empty, whatever its index row holds.
int32_t TriggerListSize(ParticleSystem& system, int32_t kind)
{
    return CallbackKind(system, kind) ? int32_t(system.GetParticleBuffer().GetTriggerIndices(kind).size()) : 0;
}

// A record's sizes through the size modules; y and z follow x without per-axis sizes.
Vector3f CurrentSize(MonoObject* system, const Particle& record, bool threeAxes)
{
    // The modules work on this local copy, so the record keeps its own size.
    float size[3] = {record.size.x, record.size.y, record.size.z};
    ParticleSystem& s = PlainSystemOf(system);
    // With one axis only size[0] goes through the modules; y and z of the result are then the
    // record's raw values, and the single-axis caller reads x alone.
    const int axes = threeAxes ? 3 : 1;
    if (s.GetSizeModule().enabled)
        s.GetSizeModule().EvaluateParticle(record, axes, size);
    // Runs on the output of the size module, so the two effects combine and swapping the calls
    // could change the result.
    if (s.GetSizeBySpeedModule().enabled)
        s.GetSizeBySpeedModule().EvaluateParticle(record, axes, size);
    // Done after both modules so that y and z copy the final x. A record of (2, 3, 4) whose x ends
    // up as 1 gives (1, 1, 1) when the buffer has no per-axis sizes.
    if (threeAxes && !s.GetParticleBuffer().Uses3DSize())
        size[1] = size[2] = size[0];
    return Vector3f(size[0], size[1], size[2]);
}

MonoObject* MeshWrapper(const PPtr<Mesh>& mesh)
{
    Mesh* m = mesh;
    return m != nullptr ? Scripting::ScriptingWrapperFor(m) : nullptr;
}
}  // namespace particlerendererbindings

using namespace particlerendererbindings;

// `name` is pasted into the two function names and also used as the settings field, so the field
// must be spelled exactly like the script property. Values are stored as given, with no clamping.
#define PARTICLE_RENDERER_FLOAT(name)                                                                          \
    float ParticleSystemRenderer_get_##name(MonoObject* self) { return SettingsOf(self).name; }               \
    void ParticleSystemRenderer_set_##name(MonoObject* self, float value) { SettingsOf(self).name = value; }

extern "C" {
// The two 16-bit settings keep the low 16 bits; they read back without sign.
int32_t ParticleSystemRenderer_get_renderMode(MonoObject* self) { return SettingsOf(self).renderMode; }
// Storing 65537 keeps 1, and storing -1 reads back as 65535.
void ParticleSystemRenderer_set_renderMode(MonoObject* self, int32_t value) { SettingsOf(self).renderMode = uint16_t(value); }
int32_t ParticleSystemRenderer_get_sortMode(MonoObject* self) { return SettingsOf(self).sortMode; }
void ParticleSystemRenderer_set_sortMode(MonoObject* self, int32_t value) { SettingsOf(self).sortMode = uint16_t(value); }
PARTICLE_RENDERER_FLOAT(minParticleSize)
PARTICLE_RENDERER_FLOAT(maxParticleSize)
PARTICLE_RENDERER_FLOAT(cameraVelocityScale)
PARTICLE_RENDERER_FLOAT(velocityScale)
PARTICLE_RENDERER_FLOAT(lengthScale)
float ParticleSystemRenderer_get_sortingFudge(MonoObject* self) { return RendererOf(self).GetSortingFudge(); }
void ParticleSystemRenderer_set_sortingFudge(MonoObject* self, float value) { SettingsOf(self).sortingFudge = value; }
PARTICLE_RENDERER_FLOAT(normalDirection)
int32_t ParticleSystemRenderer_get_alignment(MonoObject* self) { return SettingsOf(self).renderAlignment; }
void ParticleSystemRenderer_set_alignment(MonoObject* self, int32_t value) { SettingsOf(self).renderAlignment = value; }
void ParticleSystemRenderer_INTERNAL_get_pivot(MonoObject* self, Vector3f* value) { *value = SettingsOf(self).pivot; }
void ParticleSystemRenderer_INTERNAL_set_pivot(MonoObject* self, Vector3f* value) { SettingsOf(self).pivot = *value; }

// The single-mesh property is slot 0 of the slots that GetMeshes and SetMeshes work on.
MonoObject* ParticleSystemRenderer_get_mesh(MonoObject* self) { return MeshWrapper(RendererOf(self).GetMesh(0)); }
void ParticleSystemRenderer_set_mesh(MonoObject* self, MonoObject* mesh)
{
    const int32_t id = Scripting::GetInstanceIDFor(mesh);
    ParticleSystemRenderer& r = RendererOf(self);
    r.SetMesh(0, PPtr<Mesh>::FromInstanceID(id));
    // Comes after the slot is written so that the cache is built from the new mesh. Slots 1 to 3
    // are left as they were.
    r.UpdateCachedMeshes();
}
int32_t ParticleSystemRenderer_Internal_GetMeshCount(MonoObject* self) { return RendererOf(self).GetMeshCount(); }
int32_t ParticleSystemRenderer_GetMeshes(MonoObject* self, MonoArray* meshes)
{
    const int64_t n = scripting_array_length_or_zero(meshes);
    ParticleSystemRenderer& r = RendererOf(self);
    // The shorter side decides: three meshes and an array of two fill two elements and return 2.
    // In a longer array the elements past the count keep their old contents.
    const int32_t count = int32_t(std::min<int64_t>(r.GetMeshCount(), n));
    // The elements are object references, so each goes in through the write barrier; a plain store
    // could hide it from the garbage collector.
    for (int32_t i = 0; i < count; ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(meshes, size_t(i), sizeof(MonoObject*)), MeshWrapper(r.GetMesh(i)));
    return count;
}
void ParticleSystemRenderer_SetMeshes(MonoObject* self, MonoArray* meshes, int32_t size)
{
    const int64_t n = scripting_array_length_or_zero(meshes);
    // A size that is negative or beyond the array means the whole array. For length 6 and size -1
    // the size becomes 6, and the next step limits it to the four slots.
    if (size < 0 || size > n)
        size = int32_t(n);
    const int32_t count = std::min<int32_t>(size, 4);
    ParticleSystemRenderer& r = RendererOf(self);
    // Visits all four slots, not just the supplied ones: with two meshes, slots 2 and 3 get id 0,
    // so meshes from an earlier call do not linger there.
    for (int32_t i = 0; i < 4; ++i)
    {
        const int32_t id = i < count ? Scripting::GetInstanceIDFor(static_cast<MonoObject*>(scripting_array_get_pointer(meshes, size_t(i)))) : 0;
        r.SetMesh(i, PPtr<Mesh>::FromInstanceID(id));
    }
    r.UpdateCachedMeshes();
}

float ParticleSystemParticle_GetCurrentSize(MonoObject* system, Particle* particle) { return CurrentSize(system, *particle, false).x; }
void ParticleSystemParticle_GetCurrentSize3D(MonoObject* system, Particle* particle, Vector3f* value)
{
    *value = CurrentSize(system, *particle, true);
}
void ParticleSystemParticle_GetCurrentColor(MonoObject* system, Particle* particle, ColorRGBA32* value)
{
    // Starts from the record's packed colour and passes it through the enabled modules in turn,
    // the by-speed module taking the first one's output. The record itself is not changed.
    uint32_t color = particle->color;
    ParticleSystem& s = PlainSystemOf(system);
    if (s.GetColorModule().enabled)
        color = s.GetColorModule().EvaluateParticle(*particle, color);
    if (s.GetColorBySpeedModule().enabled)
        color = s.GetColorBySpeedModule().EvaluateParticle(*particle, color);
    *value = ColorRGBA32(color);
}

int32_t ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize(MonoObject* ps, int32_t type) { return TriggerListSize(PlainSystemOf(ps), type); }

int32_t ParticleSystemExtensionsImpl_GetCollisionEvents(MonoObject* ps, MonoObject* go, MonoObject* list)
{
    ManagedList managed(list);
    ParticleSystem& system = PlainSystemOf(ps);
    // Counts the events of every receiver, an upper bound for one object. If 3 of 10 events belong
    // to `go`, the list's size becomes 10 and the return value is 3, so the caller has to go by
    // the return value.
    const int32_t total = int32_t(system.GetParticleBuffer().GetCollisionEvents().size());
    MonoArray* items = managed.Prepare(GetParticleScriptingClasses().collisionEvent, kScriptCollisionEventBytes, total);
    GameObject* other = GameObjectOrNull(go);
    if (other == nullptr)
        Scripting::RaiseNullExceptionObject(go);
    // Clamped again because Prepare may hand back an array shorter than `total` when the event
    // class was not found.
    const int32_t capacity = int32_t(std::min<int64_t>(total, scripting_array_length_or_zero(items)));
    uint8_t* out = capacity > 0 ? static_cast<uint8_t*>(scripting_array_element_address(items, 0, kScriptCollisionEventBytes)) : nullptr;
    return CollisionEventsFor(system, other->GetInstanceID(), out, capacity);
}

int32_t ParticleSystemExtensionsImpl_GetTriggerParticles(MonoObject* ps, int32_t type, MonoObject* list)
{
    ManagedList managed(list);
    ParticleSystem& system = PlainSystemOf(ps);
    // Zero for a kind without the callback action, so Prepare then empties the list and the call
    // returns 0.
    const int32_t size = TriggerListSize(system, type);
    MonoArray* items = managed.Prepare(GetParticleScriptingClasses().particleSystemParticle, sizeof(Particle), size);
    const int32_t capacity = int32_t(std::min<int64_t>(size, scripting_array_length_or_zero(items)));
    if (capacity <= 0 || !CallbackKind(system, type))
        return 0;
    // Records are written straight into the managed array, which requires the managed particle
    // struct to have the native Particle's layout and size.
    return system.GetTriggerParticles(type, static_cast<Particle*>(scripting_array_element_address(items, 0, sizeof(Particle))), capacity);
}

void ParticleSystemExtensionsImpl_SetTriggerParticles(MonoObject* ps, int32_t type, MonoObject* list, int32_t offset, int32_t count)
{
    ManagedList managed(list);
    // Never reads past the list's used part, even when `count` is larger.
    const int32_t m = std::min(managed.Size(), count);
    ParticleSystem& system = PlainSystemOf(ps);
    // A negative offset or count copies nothing; so does a kind outside the four rows.
    if (m <= 0 || offset < 0 || type < 0 || type > 3)
        return;
    MonoArray* items = managed.Items();
    const int32_t available = int32_t(std::min<int64_t>(m, scripting_array_length_or_zero(items)));
    const dynamic_array<int32_t>& slots = system.GetParticleBuffer().GetTriggerIndices(type);
    ParticleBuffer& buffer = system.GetParticleBuffer();
    for (int32_t i = 0; i < available; ++i)
    {
        // The offset moves along the trigger row, not along the list. With offset 2 and a row of
        // {5, 9, 12}, item 0 goes to particle 12; item 1 would need position 3, so the call logs
        // and stops, leaving item 0 written.
        const size_t at = size_t(offset) + size_t(i);
        if (at >= slots.size())
        {
            ErrorString("Assigning trigger particles to the wrong event type!");
            return;
        }
        const int32_t slot = slots[at];
        // An index outside the current particles skips just this item, whereas running off the row
        // ends the call.
        if (slot < 0 || size_t(slot) >= buffer.GetCount())
            continue;
        // Copied one record at a time because neighbouring trigger indices need not be
        // neighbouring particles.
        buffer.SetFromParticles(static_cast<const Particle*>(scripting_array_element_address(items, size_t(i), sizeof(Particle))), 1, size_t(slot));
    }
}
}  // extern "C"
