// The internal calls of QorvaEngine.Animation, QorvaEngine.AnimationState and the clip's event
// calls of QorvaEngine.AnimationClip. The animation module registers this table after the core list.
#include "Animation/Legacy/LegacyAnimationBindings.h"
#include "Objects/Modules/ModuleManager.h"

#include "Animation/Legacy/Animation.h"
#include "Animation/Legacy/AnimationEventFiring.h"
#include "LegacyAnimationModuleBindings.gen.h"
#include "Math/Geometry/AABB.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Transform/Transform.h"

#include <cstring>

namespace
{
// Raising does not return, so callers can use the reference without a check. The raise also skips
// C++ destructors, so it should happen before a caller creates locals that own memory.
Animation& AnimationOf(MonoObject* self)
{
    Animation* animation = dynamic_cast<Animation*>(self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr);
    if (animation == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *animation;
}

// An AnimationState is not an engine Object, so its wrapper caches the address of the state's
// WrapperHolder. The state's destructor sets that slot to null, and a script that still holds the
// wrapper gets the exception here.
AnimationState& StateOf(MonoObject* self)
{
    void* holder = nullptr;
    if (self != nullptr)
        std::memcpy(&holder, reinterpret_cast<char*>(self) + Scripting::kCachedPtrOffset, sizeof(holder));
    AnimationState* state = AnimationState::FromWrapperHolder(holder);
    if (state == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *state;
}

// Returns null for a missing clip or an object of another type and leaves the decision to the
// caller: AddClip raises, RemoveClip does nothing, and the clip setter passes on an empty
// reference.
AnimationClip* ClipOf(MonoObject* clip)
{
    return dynamic_cast<AnimationClip*>(clip != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(clip) : nullptr);
}

// Raises for the argument, not for the object the method was called on.
Transform& TransformArgument(MonoObject* transform)
{
    Transform* native = dynamic_cast<Transform*>(transform != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(transform) : nullptr);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(transform);
    return *native;
}

// A null string becomes an empty name, so the calls that take a name still go to the overload with
// a name and not to the one without.
QorvaStr Text(MonoString* text) { return text != nullptr ? scripting_cpp_string_for(text) : QorvaStr(); }
}  // namespace

extern "C" {
MonoObject* Animation_get_clip(MonoObject* self) { return Scripting::ScriptingWrapperFor(AnimationOf(self).GetClip()); }
void Animation_set_clip(MonoObject* self, MonoObject* value) { AnimationOf(self).SetClip(PPtr<AnimationClip>(ClipOf(value))); }
// Booleans cross the managed boundary as one byte: getters return exactly 0 or 1, and setters take
// any non-zero value as true.
uint8_t Animation_get_playAutomatically(MonoObject* self) { return AnimationOf(self).GetPlayAutomatically() ? 1 : 0; }
void Animation_set_playAutomatically(MonoObject* self, uint8_t value) { AnimationOf(self).SetPlayAutomatically(value != 0); }
int32_t Animation_get_wrapMode(MonoObject* self) { return AnimationOf(self).GetWrapMode(); }
void Animation_set_wrapMode(MonoObject* self, int32_t value) { AnimationOf(self).SetWrapMode(value); }
void Animation_INTERNAL_CALL_Stop(MonoObject* self) { AnimationOf(self).Stop(); }
void Animation_Internal_StopByName(MonoObject* self, MonoString* name) { AnimationOf(self).Stop(Text(name)); }
void Animation_Internal_RewindByName(MonoObject* self, MonoString* name) { AnimationOf(self).Rewind(Text(name)); }
void Animation_INTERNAL_CALL_Rewind(MonoObject* self) { AnimationOf(self).Rewind(); }
void Animation_INTERNAL_CALL_Sample(MonoObject* self) { AnimationOf(self).Sample(); }
uint8_t Animation_get_isPlaying(MonoObject* self) { return AnimationOf(self).IsPlaying() ? 1 : 0; }
uint8_t Animation_IsPlaying(MonoObject* self, MonoString* name) { return AnimationOf(self).IsPlaying(Text(name)) ? 1 : 0; }
uint8_t Animation_Play(MonoObject* self, MonoString* animation, int32_t mode) { return AnimationOf(self).Play(Text(animation), mode) ? 1 : 0; }
void Animation_CrossFade(MonoObject* self, MonoString* animation, float fadeLength, int32_t mode)
{
    AnimationOf(self).CrossFade(Text(animation), fadeLength, mode);
}
void Animation_Blend(MonoObject* self, MonoString* animation, float targetWeight, float fadeLength)
{
    AnimationOf(self).Blend(Text(animation), targetWeight, fadeLength);
}
MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* animation, float fadeLength, int32_t queue, int32_t mode)
{
    return AnimationStateToManaged(AnimationOf(self).QueueCrossFade(Text(animation), fadeLength, queue, mode));
}
MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* animation, int32_t queue, int32_t mode)
{
    // Playing queued is a queued cross-fade with a fade length of 0.
    return AnimationStateToManaged(AnimationOf(self).QueueCrossFade(Text(animation), 0.0f, queue, mode));
}
void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* newName, int32_t firstFrame, int32_t lastFrame, uint8_t addLoopFrame)
{
    Animation& animation = AnimationOf(self);
    AnimationClip* native = ClipOf(clip);
    // Checked before Text builds the name, so the raise cannot skip the string's destructor.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(clip);
    animation.AddClip(*native, Text(newName), firstFrame, lastFrame, addLoopFrame != 0);
}
void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    Animation& animation = AnimationOf(self);
    // A null clip is ignored without an exception, unlike in AddClip.
    if (AnimationClip* native = ClipOf(clip))
        animation.RemoveClip(*native);
}
void Animation_RemoveClip2(MonoObject* self, MonoString* clipName) { AnimationOf(self).RemoveClip(Text(clipName)); }
int32_t Animation_GetClipCount(MonoObject* self) { return AnimationOf(self).GetClipCount(); }
uint8_t Animation_PlayDefaultAnimation(MonoObject* self, int32_t mode) { return AnimationOf(self).PlayDefaultAnimation(mode) ? 1 : 0; }
void Animation_INTERNAL_CALL_SyncLayer(MonoObject* self, int32_t layer) { AnimationOf(self).SyncLayer(layer); }
MonoObject* Animation_GetState(MonoObject* self, MonoString* name) { return AnimationStateToManaged(AnimationOf(self).GetState(Text(name))); }
MonoObject* Animation_GetStateAtIndex(MonoObject* self, int32_t index)
{
    Animation& animation = AnimationOf(self);
    // Checked here so that a bad index from a script becomes a managed exception before
    // GetStateAtIndex is called.
    if (index < 0 || index >= animation.GetStateCount())
        Scripting::RaiseEngineException("Animation State out of bounds!");
    return AnimationStateToManaged(animation.GetStateAtIndex(index));
}
int32_t Animation_GetStateCount(MonoObject* self) { return AnimationOf(self).GetStateCount(); }
uint8_t Animation_get_animatePhysics(MonoObject* self) { return AnimationOf(self).GetAnimatePhysics() ? 1 : 0; }
void Animation_set_animatePhysics(MonoObject* self, uint8_t value) { AnimationOf(self).SetAnimatePhysics(value != 0); }
// A yes/no view of the culling type: only type 1 reads as true. Setting it writes 1 or 0, so any
// other type chosen through cullingType is lost.
uint8_t Animation_get_animateOnlyIfVisible(MonoObject* self) { return AnimationOf(self).GetCullingType() == 1 ? 1 : 0; }
void Animation_set_animateOnlyIfVisible(MonoObject* self, uint8_t value) { AnimationOf(self).SetCullingType(value != 0 ? 1 : 0); }
int32_t Animation_get_cullingType(MonoObject* self) { return AnimationOf(self).GetCullingType(); }
void Animation_set_cullingType(MonoObject* self, int32_t value) { AnimationOf(self).SetCullingType(value); }
void Animation_INTERNAL_get_localBounds(MonoObject* self, AABB* value)
{
    // Called only for its exception on a missing component; the bounds are always reported as
    // empty, and the setter below ignores its value.
    AnimationOf(self);
    *value = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}
void Animation_INTERNAL_set_localBounds(MonoObject* self, AABB*) { AnimationOf(self); }

uint8_t AnimationState_get_enabled(MonoObject* self) { return StateOf(self).IsEnabled() ? 1 : 0; }
void AnimationState_set_enabled(MonoObject* self, uint8_t value) { StateOf(self).SetEnabled(value != 0); }
float AnimationState_get_weight(MonoObject* self) { return StateOf(self).GetWeight(); }
// Changes the weight alone. A running fade goes on from the new value towards its old target.
void AnimationState_set_weight(MonoObject* self, float value) { StateOf(self).SetWeight(value); }
int32_t AnimationState_get_wrapMode(MonoObject* self) { return StateOf(self).GetWrapMode(); }
void AnimationState_set_wrapMode(MonoObject* self, int32_t value) { StateOf(self).SetWrapMode(value); }
// The unwrapped time, so a looping state reports values beyond the clip's end. It is kept as a
// double and narrowed only here.
float AnimationState_get_time(MonoObject* self) { return float(StateOf(self).GetTime()); }
void AnimationState_set_time(MonoObject* self, float value) { StateOf(self).SetTime(value); }
float AnimationState_get_normalizedTime(MonoObject* self)
{
    AnimationState& state = StateOf(self);
    // Time as a multiple of the range's end: with an end of 2, time 5 gives 2.5, the third time
    // through a clip that starts at 0.
    return float(state.GetTime() / double(state.GetRangeStop()));
}
void AnimationState_set_normalizedTime(MonoObject* self, float value)
{
    AnimationState& state = StateOf(self);
    // The inverse of the getter: 0.5 with an end of 2 sets time 1. Going through SetTime also
    // makes the next event walk search for its place again.
    state.SetTime(value * state.GetRangeStop());
}
float AnimationState_get_speed(MonoObject* self) { return StateOf(self).GetSpeed(); }
void AnimationState_set_speed(MonoObject* self, float value) { StateOf(self).SetSpeed(value); }
float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    AnimationState& state = StateOf(self);
    // Speed in the same unit as normalizedTime: with an end of 2, speed 1 gives 0.5 per second.
    // The setter multiplies by the same end.
    return state.GetSpeed() / state.GetRangeStop();
}
void AnimationState_set_normalizedSpeed(MonoObject* self, float value) { StateOf(self).SetNormalizedSpeed(value); }
// The end of the range serves as the length, the same value that the normalized time and speed are
// scaled by.
float AnimationState_get_length(MonoObject* self) { return StateOf(self).GetRangeStop(); }
int32_t AnimationState_get_layer(MonoObject* self) { return StateOf(self).GetLayer(); }
void AnimationState_set_layer(MonoObject* self, int32_t value) { StateOf(self).SetLayer(value); }
MonoObject* AnimationState_get_clip(MonoObject* self) { return Scripting::ScriptingWrapperFor(StateOf(self).GetClip()); }
void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* mix, uint8_t recursive)
{
    // The argument is resolved first, so if both objects are missing the exception is about the
    // transform.
    Transform& transform = TransformArgument(mix);
    StateOf(self).AddMixingTransform(&transform, recursive != 0);
}
void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* mix)
{
    Transform& transform = TransformArgument(mix);
    StateOf(self).RemoveMixingTransform(transform);
}
MonoString* AnimationState_get_name(MonoObject* self) { return scripting_string_new_std(StateOf(self).GetName()); }
void AnimationState_set_name(MonoObject* self, MonoString* value) { StateOf(self).SetName(Text(value)); }
int32_t AnimationState_get_blendMode(MonoObject* self) { return StateOf(self).GetBlendMode(); }
void AnimationState_set_blendMode(MonoObject* self, int32_t value) { StateOf(self).SetBlendMode(value); }

void AnimationClip_AddEventInternal(MonoObject* self, MonoObject* evt)
{
    AnimationClip* clip = ClipOf(self);
    if (clip == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // Both checks come before the event is created, because a raise would skip its destructor.
    if (evt == nullptr)
        Scripting::RaiseArgumentNullException("evt");
    AnimationEvent event;
    AnimationEventFromManaged(evt, event);
    clip->AddEvent(event);
}
void AnimationClip_SetEventsInternal(MonoObject* self, MonoObject* value)
{
    AnimationClip* clip = ClipOf(self);
    if (clip == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    MonoArray* array = reinterpret_cast<MonoArray*>(value);
    // A null array counts as length 0, so passing null from a script leaves the clip with no
    // events.
    const int64_t count = scripting_array_length_or_zero(array);
    // A null element raises before anything is allocated (a raise unwinds past destructors) and
    // before the clip changes: its events stay as they were.
    for (int64_t i = 0; i < count; ++i)
        if (scripting_array_get_pointer(array, size_t(i)) == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
    dynamic_array<AnimationEvent> events(kMemTempAlloc);
    // Every element is constructed before the loop below fills it in place.
    events.resize_initialized(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        AnimationEventFromManaged(static_cast<MonoObject*>(scripting_array_get_pointer(array, size_t(i))), events[size_t(i)]);
    // The clip receives the whole list in one call, after each element has been converted, so it
    // does not hold a half-filled list.
    clip->SetEvents(events.data(), events.size());
}
MonoObject* AnimationClip_GetEventsInternal(MonoObject* self)
{
    AnimationClip* clip = ClipOf(self);
    if (clip == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    const AnimationClip::Events& events = clip->GetEvents();
    // The elements are object references, hence the pointer size. A clip without events gives an
    // empty array, not null.
    MonoArray* array = scripting_array_new(GetAnimationScriptingClasses().animationEvent, sizeof(void*), events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        MonoObject* managed = AnimationEventToManaged(events[i], nullptr);
        // Stores the reference through the collector's write barrier. With a plain store, a
        // generational collection could miss a young event object that only this older array
        // refers to.
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), managed);
    }
    return reinterpret_cast<MonoObject*>(array);
}
}  // extern "C"

void RegisterLegacyAnimationBindings()
{
    RegisterBindingGroup(kLegacyAnimationBindingNames, kLegacyAnimationBindingFunctions);
}

namespace
{
// The legacy classes' internal calls join the animation module's registration wherever this
// library is linked (the player, the scripting bindings' hosted tests), after what the module
// registered before.
void (*gOtherAnimationBindings)() = nullptr;
// Takes the place of the module's registration callback and calls the earlier one first, if there
// was one, which keeps the core list ahead of this table.
void RegisterAnimationModuleBindings()
{
    if (gOtherAnimationBindings != nullptr)
        gOtherAnimationBindings();
    RegisterLegacyAnimationBindings();
}
// The constructor of the global object below does the hooking during static initialisation, so no
// start-up code has to call it. It must run before the module's callback is used.
struct LegacyAnimationModuleRecord
{
    LegacyAnimationModuleRecord()
    {
        // The whole set is read, changed in one field and written back, so the module's other
        // callbacks stay as they were.
        ModuleCallbacks callbacks = GetModuleCallbacks(kModuleAnimation);
        // Saved before the field is overwritten; in the other order the chain would point to
        // itself and recurse without end.
        gOtherAnimationBindings = callbacks.registerICalls;
        callbacks.registerICalls = RegisterAnimationModuleBindings;
        SetModuleCallbacks(kModuleAnimation, callbacks);
    }
} gLegacyAnimationModuleRecord;
}  // namespace
