// The internal calls of QorvaEngine.Audio.AudioMixer, AudioMixerSnapshot and AudioMixerGroup, each
// class in a table of its own: routing, groups by path, snapshots and their transitions, the
// update mode and the exposed parameters.

#include "Audio/AudioBindingsSupport.h"
#include "Audio/AudioMixer.h"

#include "AudioMixerGroupModuleBindings.gen.h"
#include "AudioMixerModuleBindings.gen.h"
#include "AudioMixerSnapshotModuleBindings.gen.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/InternalCallRegistration.h"

#include <vector>

using namespace audiobindings;

namespace
{
// Returns an owned string. Callers below take c_str() of the temporary inside the call expression,
// so the pointer is good only until that call returns; a callee that wants the text later has to
// copy it.
QorvaStr Utf8(MonoString* text)
{
    ICallString s;
    s.SetStr(text);
    return s.AsUTF8();
}

// The snapshot of element i of a managed snapshot array (by instance id; null entries and
// destroyed snapshots give null).
AudioMixerSnapshot* SnapshotAt(MonoArray* snapshots, size_t i)
{
    // A null entry becomes instance id 0 and then takes the same lookup as a real id.
    MonoObject* managed = static_cast<MonoObject*>(scripting_array_get_pointer(snapshots, i));
    return PPtr<AudioMixerSnapshot>::FromInstanceID(managed ? Scripting::GetInstanceIDFor(managed) : 0).Dereference();
}
}  // namespace

extern "C" {

// ---- AudioMixer ----
MonoObject* AudioMixer_get_outputAudioMixerGroup(MonoObject* self) { return WrapperOf(SelfOf<AudioMixer>(self).m_OutputGroup.Dereference()); }

// The group travels as an instance id, not a pointer; a null value sends id 0. Writing goes
// through SetOutputGroup, whereas the getter reads m_OutputGroup directly.
void AudioMixer_set_outputAudioMixerGroup(MonoObject* self, MonoObject* value)
{
    AudioMixer& mixer = SelfOf<AudioMixer>(self);
    mixer.SetOutputGroup(PPtr<AudioMixerGroup>::FromInstanceID(value ? Scripting::GetInstanceIDFor(value) : 0));
}

// Works in two passes: the mixer collects instance ids in native memory, then a managed array of
// exactly that length is filled in the same order. Three ids give elements 0 to 2; no match gives
// an array of length 0.
MonoArray* AudioMixer_FindMatchingGroups(MonoObject* self, MonoString* subPath)
{
    AudioMixer& mixer = SelfOf<AudioMixer>(self);
    dynamic_array<int> ids(kMemDynamicArray);
    mixer.FindMatchingGroups(Utf8(subPath).c_str(), ids);
    MonoArray* groups = scripting_array_new(GetScriptingManager().ClassIDToScriptingClass(kClassIDAudioMixerGroup), sizeof(MonoObject*), ids.size());
    // A reference stored into a managed array from native code has to go through the collector's
    // write barrier; a plain store could hide the object from a generational collection.
    for (size_t i = 0; i < ids.size(); ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(groups, i, sizeof(MonoObject*)),
                                       WrapperOf(PPtr<Object>::FromInstanceID(ids[i]).Dereference()));
    return groups;
}

MonoObject* AudioMixer_FindSnapshot(MonoObject* self, MonoString* name)
{
    AudioMixer& mixer = SelfOf<AudioMixer>(self);
    return WrapperOf(mixer.FindSnapshot(Utf8(name).c_str()).Dereference());
}

void AudioMixer_TransitionToSnapshots(MonoObject* self, MonoArray* snapshots, MonoArray* weights, float timeToReach)
{
    AudioMixer& mixer = SelfOf<AudioMixer>(self);
    const size_t count = static_cast<size_t>(scripting_array_length_or_zero(snapshots));
    // Every snapshot is checked before any transition starts; nothing is allocated until then, as
    // a raised exception leaves the call without unwinding it.
    for (size_t i = 0; i < count; ++i)
    {
        AudioMixerSnapshot* snapshot = SnapshotAt(snapshots, i);
        if (snapshot == nullptr)
            Scripting::RaiseArgumentException("null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'", mixer.GetName());
        // Compares native addresses, so a snapshot whose mixer no longer resolves gives null here
        // and is refused as well.
        if (snapshot->m_AudioMixer.Dereference() != &mixer)
            Scripting::RaiseArgumentException("Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                                              snapshot->GetName(), mixer.GetName());
    }
    // Equal lengths are what lets the mixer read count floats from values below: 2 snapshots with
    // 3 weights raise here. As this test comes second, a bad snapshot is reported before a wrong
    // count.
    if (static_cast<size_t>(scripting_array_length_or_zero(weights)) != count)
        Scripting::RaiseArgumentException("Number of items in name and weight lists don't match!");
    // No raise follows in this function, so the vector can now own memory. The first pass kept no
    // pointers, hence the second lookup.
    std::vector<AudioMixerSnapshot*> resolved(count, nullptr);
    for (size_t i = 0; i < count; ++i)
        resolved[i] = SnapshotAt(snapshots, i);
    // With a count of 0 there is no element 0 to address, so null is passed. Otherwise values
    // points straight into the managed array, without a copy, and resolved is freed on return, so
    // the mixer must not keep either pointer.
    const float* values = count > 0 ? static_cast<const float*>(scripting_array_element_address(weights, 0, sizeof(float))) : nullptr;
    mixer.TransitionToSnapshots(resolved.data(), values, static_cast<int>(count), timeToReach);
}

int32_t AudioMixer_get_updateMode(MonoObject* self) { return SelfOf<AudioMixer>(self).m_UpdateMode; }
void AudioMixer_set_updateMode(MonoObject* self, int32_t value) { SelfOf<AudioMixer>(self).m_UpdateMode = value; }

// The mixer's yes or no crosses to managed code as one byte, 1 or 0; a refusal is reported by that
// 0 alone.
uint8_t AudioMixer_SetFloat(MonoObject* self, MonoString* name, float value)
{
    AudioMixer& mixer = SelfOf<AudioMixer>(self);
    return mixer.SetFloat(Utf8(name).c_str(), value) ? 1 : 0;
}

uint8_t AudioMixer_ClearFloat(MonoObject* self, MonoString* name)
{
    AudioMixer& mixer = SelfOf<AudioMixer>(self);
    return mixer.ClearFloat(Utf8(name).c_str()) ? 1 : 0;
}

// The mixer writes through the caller's own pointer. When the answer is 0, this function puts no
// default into value.
uint8_t AudioMixer_GetFloat(MonoObject* self, MonoString* name, float* value)
{
    AudioMixer& mixer = SelfOf<AudioMixer>(self);
    return mixer.GetFloat(Utf8(name).c_str(), value) ? 1 : 0;
}

// ---- AudioMixerSnapshot ----
MonoObject* AudioMixerSnapshot_get_audioMixer(MonoObject* self) { return WrapperOf(SelfOf<AudioMixerSnapshot>(self).m_AudioMixer.Dereference()); }

// A missing mixer is passed over in silence, while AudioMixer_TransitionToSnapshots raises an
// argument exception for a snapshot it cannot use.
void AudioMixerSnapshot_TransitionTo(MonoObject* self, float timeToReach)
{
    AudioMixerSnapshot& snapshot = SelfOf<AudioMixerSnapshot>(self);
    // A snapshot whose mixer is gone has nothing to move.
    if (AudioMixer* mixer = snapshot.m_AudioMixer.Dereference())
        mixer->TransitionToSnapshot(&snapshot, timeToReach);
}

// ---- AudioMixerGroup ----
MonoObject* AudioMixerGroup_get_audioMixer(MonoObject* self) { return WrapperOf(SelfOf<AudioMixerGroup>(self).m_AudioMixer.Dereference()); }

}  // extern "C"

// The audio module registers these after its own table, in this order.
void RegisterAudioMixerScriptingTables()
{
    // A name table has to be passed with the function table of the same class.
    RegisterBindingGroup(kAudioMixerBindingNames, kAudioMixerBindingFunctions);
    RegisterBindingGroup(kAudioMixerSnapshotBindingNames, kAudioMixerSnapshotBindingFunctions);
    RegisterBindingGroup(kAudioMixerGroupBindingNames, kAudioMixerGroupBindingFunctions);
}

const char* const* GetAudioMixerBindingNames() { return kAudioMixerBindingNames; }
const char* const* GetAudioMixerSnapshotBindingNames() { return kAudioMixerSnapshotBindingNames; }
const char* const* GetAudioMixerGroupBindingNames() { return kAudioMixerGroupBindingNames; }
