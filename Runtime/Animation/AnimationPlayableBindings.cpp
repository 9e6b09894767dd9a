// The internal calls of the animation playables (QorvaEngine.Experimental.Director's
// AnimatorControllerPlayable, AnimationMixerPlayable, AnimationLayerMixerPlayable and
// AnimationClipPlayable). Each takes the node's handle and answers its neutral value when the handle
// is no longer valid. The animation module registers the table after the core list.
#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/AnimatorControllerPlayable.h"
#include "Animation/RuntimeAnimatorController.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"

#include <cstring>

#include "AnimationPlayablesModuleBindings.gen.h"

namespace
{
// A handle passes three tests here: the pointer is not null, it still resolves to a playable, and
// that playable is of the animation kind. The cast then picks the exact node type, so a clip's
// handle given to a controller call ends as null. Callers therefore need a single null test for
// every bad case.
template<class T>
T* NodeOf(const PlayableHandle* handle)
{
    Playable* playable = handle != nullptr ? Playable::FromHandle(*handle) : nullptr;
    return playable != nullptr && playable->GetKind() == kPlayableKindAnimation ? dynamic_cast<T*>(playable) : nullptr;
}

AnimatorControllerPlayable* ControllerOf(const PlayableHandle* handle) { return NodeOf<AnimatorControllerPlayable>(handle); }
AnimationClipPlayable* ClipOf(const PlayableHandle* handle) { return NodeOf<AnimationClipPlayable>(handle); }

// Gives null for a null managed object and also when the native object behind the wrapper is of
// another type than T, so callers pass the result on as "nothing assigned".
template<class T>
T* NativeOf(MonoObject* object)
{
    return object != nullptr ? dynamic_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr;
}

// A null managed string becomes an empty one, which lets callers take c_str() without a test of
// their own.
QorvaStr Text(MonoString* text) { return text != nullptr ? scripting_cpp_string_for(text) : QorvaStr(); }

// Reports a failed status; id forms name the parameter "Hash %d".
void Report(const AnimatorControllerPlayable& playable, int status, const char* name)
{
    if (status != kParameterOk)
        playable.ReportParameterStatus(status, name);
}
// The id is printed signed, as managed code holds it: the hash 0xFFFFFFFF appears as "Hash -1".
QorvaStr HashName(int32_t id) { return Format("Hash %d", id); }

// Sets a managed field found by name and skips a name the class does not have. Mono expects the
// address of the data for a value field but the object pointer itself for a reference field, so
// what the caller passes depends on the field's type.
void SetField(MonoObject* object, const char* name, void* value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(scripting_object_get_class(object), name))
        mono_field_set_value(object, field, value);
}

// Shared path of the accessors that take a hash. The action does the native call and returns its
// status, which goes to Report. With a dead handle the action does not run and nothing is
// reported, so a getter built on this returns the value its local started with.
template<class Action>
void WithParameterID(const PlayableHandle* handle, int32_t id, Action action)
{
    // The cast keeps the bits and changes only the sign: -1 from managed code is looked up as
    // 4294967295.
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        Report(*playable, action(*playable, uint32_t(id)), HashName(id).c_str());
}

// Same contract as WithParameterID, but the parameter is given by name and a failure is reported
// under that name instead of the hash text.
template<class Action>
void WithParameterName(const PlayableHandle* handle, MonoString* name, Action action)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
    {
        // Held in a local because the characters are needed twice, for the hash and then for the
        // report after the action has run.
        const QorvaStr text = Text(name);
        Report(*playable, action(*playable, AnimatorStringToHash(text.c_str())), text.c_str());
    }
}
}  // namespace

extern "C" {
// --- AnimatorControllerPlayable ---

void AnimatorControllerPlayable_InternalCreate(MonoObject* controller, PlayableHandle* handle)
{
    // The handle is written through below, so a null one has to raise before a node is allocated.
    Scripting::RaiseIfNull(handle);
    AnimatorControllerPlayable* playable = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
    *handle = playable->GetHandle();
    // A null controller, or an object of another type, arrives here as null; the node and its
    // handle exist either way.
    playable->SetController(NativeOf<RuntimeAnimatorController>(controller));
}

MonoObject* AnimatorControllerPlayable_GetAnimatorControllerInternal(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    // Null stands both for a dead handle and for whatever wrapper a node without a controller
    // yields, so the caller cannot tell the two apart from the result.
    return playable != nullptr ? Scripting::ScriptingWrapperFor(playable->GetController()) : nullptr;
}

int32_t AnimatorControllerPlayable_GetLayerCountInternal(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    // A dead handle has 0 layers, so a managed loop over the layers simply does not run. The
    // parameter count below answers -1 instead.
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

MonoString* AnimatorControllerPlayable_GetLayerNameInternal(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    // The managed side gets an empty string, not null, for a dead handle.
    return scripting_string_new_std(playable != nullptr ? playable->GetLayerName(layer) : QorvaStr());
}

int32_t AnimatorControllerPlayable_GetLayerIndexInternal(PlayableHandle* handle, MonoString* name)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    // A null name is searched for as the empty string; -1 is the answer for a dead handle.
    return playable != nullptr ? playable->GetLayerIndex(Text(name).c_str()) : -1;
}

float AnimatorControllerPlayable_GetLayerWeightInternal(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    return playable != nullptr ? playable->GetLayerWeight(layer) : -1.0f;
}

void AnimatorControllerPlayable_SetLayerWeightInternal(PlayableHandle* handle, int32_t layer, float weight)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->SetLayerWeight(layer, weight);
}

void AnimatorControllerPlayable_GetCurrentAnimatorStateInfoInternal(PlayableHandle* handle, int32_t layer, AnimatorStateInfo* info)
{
    // The info is reset before the handle is looked at, so it must not be null even for a dead
    // handle. The reset also keeps the caller's old contents from passing as a result when there
    // is no node to fill it.
    Scripting::RaiseIfNull(info);
    *info = AnimatorStateInfo();
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetStateInfo(layer, kCurrentStateInfo, *info);
}

void AnimatorControllerPlayable_GetNextAnimatorStateInfoInternal(PlayableHandle* handle, int32_t layer, AnimatorStateInfo* info)
{
    Scripting::RaiseIfNull(info);
    *info = AnimatorStateInfo();
    // Differs from the current-state call only in the selector; the default record written above
    // is what a dead handle returns.
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetStateInfo(layer, kNextStateInfo, *info);
}

void AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal(PlayableHandle* handle, int32_t layer, AnimatorTransitionInfo* info)
{
    // Same order as the state calls: check, reset, then fill if the node is alive.
    Scripting::RaiseIfNull(info);
    *info = AnimatorTransitionInfo();
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetTransitionInfo(layer, *info);
}

namespace
{
// A managed array of the value class AnimatorClipInfo, one element per clip of the layer's state.
MonoArray* ClipInfoArray(PlayableHandle* handle, int32_t layer, bool current)
{
    // Stays empty when the handle is dead, which turns into a managed array of no elements.
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetClipInfo(layer, current, clips);
    MonoClass* klass = FindEngineScriptingClass("AnimatorClipInfo");
    // Without the managed class the count is forced to 0, so the copy loop below touches no
    // element.
    const size_t count = klass != nullptr ? clips.size() : 0;
    MonoArray* array = scripting_array_new(klass, sizeof(AnimatorClipInfo), count);
    // The elements are copied as raw bytes, so the managed value class must keep the same size and
    // field order as the native AnimatorClipInfo. A field added on one side alone would shift
    // everything after it.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(scripting_array_element_address(array, i, sizeof(AnimatorClipInfo)), &clips[i], sizeof(AnimatorClipInfo));
    return array;
}
}  // namespace

MonoArray* AnimatorControllerPlayable_GetCurrentAnimatorClipInfoInternal(PlayableHandle* handle, int32_t layer)
{
    return ClipInfoArray(handle, layer, true);
}

MonoArray* AnimatorControllerPlayable_GetNextAnimatorClipInfoInternal(PlayableHandle* handle, int32_t layer)
{
    return ClipInfoArray(handle, layer, false);
}

MonoString* AnimatorControllerPlayable_ResolveHashInternal(PlayableHandle* handle, int32_t hash)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    // The hash is the signed value that StringToHash hands to managed code; the cast turns it back
    // into the native unsigned form.
    return scripting_string_new_std(playable != nullptr ? playable->ResolveHash(uint32_t(hash)) : QorvaStr());
}

uint8_t AnimatorControllerPlayable_IsInTransitionInternal(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    return playable != nullptr && playable->IsInTransition(layer) ? 1 : 0;
}

int32_t AnimatorControllerPlayable_GetParameterCountInternal(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    // -1 marks a dead handle, which a controller with no parameters (0) can be told apart from.
    return playable != nullptr ? playable->GetParameterCount() : -1;
}

MonoArray* AnimatorControllerPlayable_GetParametersArrayInternal(PlayableHandle* handle)
{
    dynamic_array<AnimatorControllerParameterRecord> records(kMemTempAlloc);
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetParameters(records);
    MonoClass* klass = FindEngineScriptingClass("AnimatorControllerParameter");
    // AnimatorControllerParameter is a class, so the array holds references and its elements are
    // pointer-sized, unlike the clip info array whose elements are the structs themselves.
    MonoArray* array = scripting_array_new(klass, sizeof(void*), klass != nullptr ? records.size() : 0);
    for (size_t i = 0; klass != nullptr && i < records.size(); ++i)
    {
        AnimatorControllerParameterRecord& record = records[i];
        MonoObject* parameter = scripting_object_new(klass);
        // The name is a reference field and is passed as the string object itself; the fields
        // after it are values and are passed by address.
        SetField(parameter, "m_Name", scripting_string_new_std(record.m_Name));
        SetField(parameter, "m_Type", &record.m_Type);
        SetField(parameter, "m_DefaultFloat", &record.m_DefaultFloat);
        SetField(parameter, "m_DefaultInt", &record.m_DefaultInt);
        // Copied into a byte of exactly 0 or 1, to match the one-byte managed bool that the setter
        // reads from this address.
        uint8_t defaultBool = record.m_DefaultBool ? 1 : 0;
        SetField(parameter, "m_DefaultBool", &defaultBool);
        // A reference stored into a managed array goes through the collector's write barrier. A
        // plain pointer write could leave a young object unnoticed by a generational collection
        // and have it freed while the array still points to it.
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), parameter);
    }
    return array;
}

// Needs no handle, as the hash depends on the text alone. The result is signed for managed code,
// and the state and parameter calls cast it back to the same 32 bits.
int32_t AnimatorControllerPlayable_StringToHash(MonoString* name) { return int32_t(AnimatorStringToHash(Text(name).c_str())); }

// The managed order is state, duration, layer, time, while the native call takes layer, state,
// time, duration. Both floats change places, and the compiler would not notice a mix-up: a
// duration of 0.25 and a time of 0 must arrive as 0 and then 0.25.
void AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(PlayableHandle* handle, int32_t state, float duration, int32_t layer, float fixedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->CrossFadeInFixedTime(layer, uint32_t(state), fixedTime, duration);
}

// Reorders its arguments as the fixed-time form does, with the offset given in normalized time.
void AnimatorControllerPlayable_CrossFadeInternal(PlayableHandle* handle, int32_t state, float duration, int32_t layer, float normalizedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->CrossFade(layer, uint32_t(state), normalizedTime, duration);
}

// Here too the layer moves in front of the state; both are 32-bit integers, so swapping them would
// still compile.
void AnimatorControllerPlayable_PlayInFixedTimeInternal(PlayableHandle* handle, int32_t state, int32_t layer, float fixedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayInFixedTime(layer, uint32_t(state), fixedTime);
}

void AnimatorControllerPlayable_PlayInternal(PlayableHandle* handle, int32_t state, int32_t layer, float normalizedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->Play(layer, uint32_t(state), normalizedTime);
}

uint8_t AnimatorControllerPlayable_HasStateInternal(PlayableHandle* handle, int32_t layer, int32_t state)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    return playable != nullptr && playable->HasState(layer, uint32_t(state)) ? 1 : 0;
}

void AnimatorControllerPlayable_SetFloatString(PlayableHandle* handle, MonoString* name, float value)
{
    // Setters capture the value by copy, since the action only reads it; the getters below capture
    // a local by reference to bring the result out.
    WithParameterName(handle, name, [value](AnimatorControllerPlayable& p, uint32_t id) { return p.SetFloat(id, value); });
}
void AnimatorControllerPlayable_SetFloatID(PlayableHandle* handle, int32_t id, float value)
{
    WithParameterID(handle, id, [value](AnimatorControllerPlayable& p, uint32_t i) { return p.SetFloat(i, value); });
}
float AnimatorControllerPlayable_GetFloatString(PlayableHandle* handle, MonoString* name)
{
    // The starting value is the answer for a dead handle, because the action that would overwrite
    // it does not run.
    float value = 0.0f;
    WithParameterName(handle, name, [&value](AnimatorControllerPlayable& p, uint32_t id) { return p.GetFloat(id, value); });
    return value;
}
float AnimatorControllerPlayable_GetFloatID(PlayableHandle* handle, int32_t id)
{
    float value = 0.0f;
    WithParameterID(handle, id, [&value](AnimatorControllerPlayable& p, uint32_t i) { return p.GetFloat(i, value); });
    return value;
}
void AnimatorControllerPlayable_SetIntegerString(PlayableHandle* handle, MonoString* name, int32_t value)
{
    WithParameterName(handle, name, [value](AnimatorControllerPlayable& p, uint32_t id) { return p.SetInteger(id, value); });
}
void AnimatorControllerPlayable_SetIntegerID(PlayableHandle* handle, int32_t id, int32_t value)
{
    WithParameterID(handle, id, [value](AnimatorControllerPlayable& p, uint32_t i) { return p.SetInteger(i, value); });
}
int32_t AnimatorControllerPlayable_GetIntegerString(PlayableHandle* handle, MonoString* name)
{
    int32_t value = 0;
    WithParameterName(handle, name, [&value](AnimatorControllerPlayable& p, uint32_t id) { return p.GetInteger(id, value); });
    return value;
}
int32_t AnimatorControllerPlayable_GetIntegerID(PlayableHandle* handle, int32_t id)
{
    int32_t value = 0;
    WithParameterID(handle, id, [&value](AnimatorControllerPlayable& p, uint32_t i) { return p.GetInteger(i, value); });
    return value;
}
void AnimatorControllerPlayable_SetBoolString(PlayableHandle* handle, MonoString* name, uint8_t value)
{
    // Any non-zero byte counts as true, so 2 sets the parameter just as 1 does.
    WithParameterName(handle, name, [value](AnimatorControllerPlayable& p, uint32_t id) { return p.SetBool(id, value != 0); });
}
void AnimatorControllerPlayable_SetBoolID(PlayableHandle* handle, int32_t id, uint8_t value)
{
    WithParameterID(handle, id, [value](AnimatorControllerPlayable& p, uint32_t i) { return p.SetBool(i, value != 0); });
}
uint8_t AnimatorControllerPlayable_GetBoolString(PlayableHandle* handle, MonoString* name)
{
    // The native getter fills a C++ bool, which is turned into a 0 or 1 byte for the managed side
    // on return.
    bool value = false;
    WithParameterName(handle, name, [&value](AnimatorControllerPlayable& p, uint32_t id) { return p.GetBool(id, value); });
    return value ? 1 : 0;
}
uint8_t AnimatorControllerPlayable_GetBoolID(PlayableHandle* handle, int32_t id)
{
    bool value = false;
    WithParameterID(handle, id, [&value](AnimatorControllerPlayable& p, uint32_t i) { return p.GetBool(i, value); });
    return value ? 1 : 0;
}
void AnimatorControllerPlayable_SetTriggerString(PlayableHandle* handle, MonoString* name)
{
    WithParameterName(handle, name, [](AnimatorControllerPlayable& p, uint32_t id) { return p.SetTrigger(id); });
}
void AnimatorControllerPlayable_SetTriggerID(PlayableHandle* handle, int32_t id)
{
    WithParameterID(handle, id, [](AnimatorControllerPlayable& p, uint32_t i) { return p.SetTrigger(i); });
}
void AnimatorControllerPlayable_ResetTriggerString(PlayableHandle* handle, MonoString* name)
{
    WithParameterName(handle, name, [](AnimatorControllerPlayable& p, uint32_t id) { return p.ResetTrigger(id); });
}
void AnimatorControllerPlayable_ResetTriggerID(PlayableHandle* handle, int32_t id)
{
    WithParameterID(handle, id, [](AnimatorControllerPlayable& p, uint32_t i) { return p.ResetTrigger(i); });
}

// Every status but ok and "controlled by a curve" is reported.
uint8_t AnimatorControllerPlayable_IsParameterControlledByCurveString(PlayableHandle* handle, MonoString* name)
{
    // Does not go through WithParameterName: that helper would report every status but ok, and
    // "controlled by a curve" is an answer here, not a failure.
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    if (playable == nullptr)
        return 0;
    const QorvaStr text = Text(name);
    const int status = playable->IsParameterControlledByCurve(AnimatorStringToHash(text.c_str()));
    if (status != kParameterOk && status != kParameterControlledByCurve)
        playable->ReportParameterStatus(status, text.c_str());
    // A failed lookup has been reported by now and answers 0, the same as a parameter that no
    // curve drives.
    return status == kParameterControlledByCurve ? 1 : 0;
}

uint8_t AnimatorControllerPlayable_IsParameterControlledByCurveID(PlayableHandle* handle, int32_t id)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    if (playable == nullptr)
        return 0;
    // The hash form has no name to show, so a failure is reported as "Hash %d" of the signed id.
    const int status = playable->IsParameterControlledByCurve(uint32_t(id));
    if (status != kParameterOk && status != kParameterControlledByCurve)
        playable->ReportParameterStatus(status, HashName(id).c_str());
    return status == kParameterControlledByCurve ? 1 : 0;
}

// --- mixers ---

void AnimationMixerPlayable_InternalCreate(PlayableHandle* handle)
{
    // Checked first, so a null handle raises before any node is created.
    Scripting::RaiseIfNull(handle);
    AnimationMixerPlayable* mixer = QORVA_NEW(AnimationMixerPlayable, kMemDirector)();
    *handle = mixer->GetHandle();
}

void AnimationLayerMixerPlayable_InternalCreate(PlayableHandle* handle)
{
    Scripting::RaiseIfNull(handle);
    AnimationLayerMixerPlayable* mixer = QORVA_NEW(AnimationLayerMixerPlayable, kMemDirector)();
    *handle = mixer->GetHandle();
}

// --- AnimationClipPlayable ---

void AnimationClipPlayable_InternalCreate(MonoObject* clip, PlayableHandle* handle)
{
    Scripting::RaiseIfNull(handle);
    AnimationClipPlayable* playable = QORVA_NEW(AnimationClipPlayable, kMemDirector)();
    *handle = playable->GetHandle();
    // A null or foreign managed object gives a null clip pointer here. Such a playable still
    // exists and can be connected, but without a clip its evaluation provides no values of its
    // own.
    playable->SetClip(PPtr<AnimationClip>(NativeOf<AnimationClip>(clip)));
}

MonoObject* AnimationClipPlayable_GetAnimationClip(PlayableHandle* handle)
{
    AnimationClipPlayable* playable = ClipOf(handle);
    return playable != nullptr ? Scripting::ScriptingWrapperFor(playable->GetClipObject()) : nullptr;
}

float AnimationClipPlayable_GetSpeed(PlayableHandle* handle)
{
    AnimationClipPlayable* playable = ClipOf(handle);
    // A dead handle reads -1, so a stopped clip (speed 0) stays distinguishable from it; a live
    // clip whose speed was set to -1 reads the same.
    return playable != nullptr ? playable->m_Speed : -1.0f;
}

void AnimationClipPlayable_SetSpeed(PlayableHandle* handle, float value)
{
    // The speed is stored as given, with no clamp, so zero and negative values reach the node.
    // With a dead handle the call does nothing.
    if (AnimationClipPlayable* playable = ClipOf(handle))
        playable->m_Speed = value;
}

uint8_t AnimationClipPlayable_GetApplyFootIK(PlayableHandle* handle)
{
    AnimationClipPlayable* playable = ClipOf(handle);
    return playable != nullptr && playable->m_ApplyFootIK ? 1 : 0;
}

void AnimationClipPlayable_SetApplyFootIK(PlayableHandle* handle, uint8_t value)
{
    if (AnimationClipPlayable* playable = ClipOf(handle))
        playable->m_ApplyFootIK = value != 0;
}

uint8_t AnimationClipPlayable_GetRemoveStartOffset(PlayableHandle* handle)
{
    AnimationClipPlayable* playable = ClipOf(handle);
    return playable != nullptr && playable->m_RemoveStartOffset ? 1 : 0;
}

void AnimationClipPlayable_SetRemoveStartOffset(PlayableHandle* handle, uint8_t value)
{
    if (AnimationClipPlayable* playable = ClipOf(handle))
        playable->m_RemoveStartOffset = value != 0;
}
}  // extern "C"

void RegisterAnimationPlayableBindings() { RegisterBindingGroup(kAnimationPlayablesBindingNames, kAnimationPlayablesBindingFunctions); }
