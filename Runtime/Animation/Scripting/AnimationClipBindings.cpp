// The internal calls of QorvaEngine.AnimationClip (its event calls are the legacy animation
// table's), QorvaEngine.AnimatorOverrideController and QorvaEngine.RuntimeAnimatorController. A
// destroyed receiver or engine-object argument raises the null-reference exception.
#include "Animation/AnimationClip.h"
#include "Animation/AnimatorOverrideController.h"
#include "Animation/RuntimeAnimatorController.h"
#include "Animation/Scripting/ClipSampling.h"
#include "Foundation/Log/Log.h"
#include "Math/Geometry/AABB.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"

#include <cstring>

#include "AnimationClipScriptingModuleBindings.gen.h"
#include "AnimatorOverrideControllerScriptingModuleBindings.gen.h"
#include "RuntimeAnimatorControllerScriptingModuleBindings.gen.h"

namespace
{
// Turns a managed wrapper into its native object for calls that cannot go on without one. A null
// wrapper, a wrapper whose native pointer is gone and a native object of another type all end as
// nullptr from the cast chain, so one test covers all three.
template<class T>
T& ReceiverOf(MonoObject* self)
{
    T* native = self != nullptr ? dynamic_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    // The raise must not return, because the next statement dereferences native. Code that calls
    // this helper can therefore use the reference without a test of its own.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *native;
}

// An engine-object argument that may be null; a managed object whose native object is gone raises.
template<class T>
T* OptionalArgument(MonoObject* argument)
{
    // Null is a legal value here and is passed on as nullptr, which is the difference from
    // ReceiverOf.
    if (argument == nullptr)
        return nullptr;
    // The dynamic_cast also gives nullptr for a live object of the wrong native type, so that case
    // raises just like a destroyed one.
    T* native = dynamic_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(argument));
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(argument);
    return native;
}

// A null managed string becomes an empty native one, so the callers below need no null test for
// text.
QorvaStr ClipScriptText(MonoString* text) { return text != nullptr ? scripting_cpp_string_for(text) : QorvaStr(); }

// The native curve of a managed AnimationCurve: its handle, the first field after the object header.
const AnimationCurve* ManagedCurve(MonoObject* curve)
{
    // Stays nullptr for a null managed curve, which SetCurve then receives as its curve argument.
    const AnimationCurve* native = nullptr;
    if (curve != nullptr)
        std::memcpy(&native, reinterpret_cast<char*>(curve) + 16, sizeof(native));
    // The pointer still belongs to the managed curve. It is borrowed for the length of the call
    // and must not be freed here.
    return native;
}

// A new managed array of the clip class with the wrapper of each clip (null where none).
MonoArray* ClipArray(const AnimationClipReferences& clips)
{
    // The class is looked up on each call. If it is not found, the requested length is zero and
    // the loop below does not run.
    MonoClass* klass = FindEngineScriptingClass("AnimationClip");
    MonoArray* array = scripting_array_new(klass, sizeof(void*), klass != nullptr ? clips.size() : 0);
    // Elements are references, so each store goes through the write barrier to let the garbage
    // collector see it. A plain pointer assignment could leave a wrapper that the collector does
    // not know is in use. Array positions match list positions: a list of three clips whose second
    // does not resolve gives wrapper, null, wrapper.
    for (size_t i = 0; klass != nullptr && i < clips.size(); ++i)
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)),
                                       Scripting::ScriptingWrapperFor(clips[i].Dereference()));
    return array;
}

// Shared constructor body for the managed classes that own a native object. The managed object
// already exists when this runs; the native half is made here and tied to it.
template<class T>
void CreateScriptedObject(MonoObject* self)
{
    T* object = NewObject<T>(kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    // The wrapper is attached before AwakeFromLoad, so code that runs during the awake step
    // already finds the managed half in place. Keep this order.
    Scripting::AttachWrapperToObject(self, object);
    object->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
}  // namespace

extern "C" {
// --- AnimationClip ---
void AnimationClip_Internal_CreateAnimationClip(MonoObject* self) { CreateScriptedObject<AnimationClip>(self); }
void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* go, float time)
{
    AnimationClip& clip = ReceiverOf<AnimationClip>(self);
    // The game object is treated like a receiver rather than an optional argument: null raises
    // here, before any sampling is done.
    GameObject& gameObject = ReceiverOf<GameObject>(go);
    SampleAnimation(gameObject, clip, time);
}
float AnimationClip_get_length(MonoObject* self) { return ReceiverOf<AnimationClip>(self).GetLength(); }
// Start and stop time are the two ends of the same pair, first and second, so both follow one
// GetRange result.
float AnimationClip_get_startTime(MonoObject* self) { return ReceiverOf<AnimationClip>(self).GetRange().first; }
float AnimationClip_get_stopTime(MonoObject* self) { return ReceiverOf<AnimationClip>(self).GetRange().second; }
float AnimationClip_get_frameRate(MonoObject* self) { return ReceiverOf<AnimationClip>(self).GetSampleRate(); }
void AnimationClip_set_frameRate(MonoObject* self, float value) { ReceiverOf<AnimationClip>(self).SetSampleRate(value); }
void AnimationClip_SetCurve(MonoObject* self, MonoString* relativePath, MonoObject* type, MonoString* propertyName, MonoObject* curve)
{
    AnimationClip& clip = ReceiverOf<AnimationClip>(self);
    // A missing type raises before any native string is built. This matters because a raise skips
    // destructors, and the text temporaries further down would not be released.
    if (type == nullptr)
        Scripting::RaiseNullException("(null)");
    MonoClass* klass = scripting_class_from_system_type(type);
    // A managed type without a class gives -1, which is still passed on to SetCurve.
    const int classID = klass != nullptr ? GetNativeClassIDForScriptingClass(klass) : -1;
    int scriptID = 0;
    // Script components share one native class ID, so the class ID alone does not tell them apart.
    // The script's instance ID is added for them; every other type keeps scriptID 0.
    if (classID == ClassID(MonoBehaviour))
    {
        MonoScript* script = FindMonoScriptForClass(klass);
        // A script class without a script asset logs an error and leaves the clip unchanged. The
        // managed caller gets no exception.
        if (script == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
        scriptID = script->GetInstanceID();
    }
    // A null path or property name arrives as an empty string, and a null managed curve as
    // nullptr.
    clip.SetCurve(ClipScriptText(relativePath), classID, scriptID, ClipScriptText(propertyName), ManagedCurve(curve), true);
}
void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(MonoObject* self) { ReceiverOf<AnimationClip>(self).EnsureQuaternionContinuity(); }
void AnimationClip_INTERNAL_CALL_ClearCurves(MonoObject* self) { ReceiverOf<AnimationClip>(self).ClearCurves(); }
int32_t AnimationClip_get_wrapMode(MonoObject* self) { return ReceiverOf<AnimationClip>(self).GetWrapMode(); }
void AnimationClip_set_wrapMode(MonoObject* self, int32_t value) { ReceiverOf<AnimationClip>(self).SetWrapMode(value); }
// The bounds are a struct and travel through a pointer. The receiver is resolved before the
// assignment takes place, so *value stays as it was when the call raises.
void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* value) { *value = ReceiverOf<AnimationClip>(self).GetBounds(); }
void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, AABB* value) { ReceiverOf<AnimationClip>(self).SetBounds(*value); }
uint8_t AnimationClip_get_legacy(MonoObject* self) { return ReceiverOf<AnimationClip>(self).IsLegacy() ? 1 : 0; }
// Managed booleans cross as one byte. Any non-zero byte counts as true, and the getters answer
// exactly 0 or 1.
void AnimationClip_set_legacy(MonoObject* self, uint8_t value) { ReceiverOf<AnimationClip>(self).SetLegacy(value != 0); }
uint8_t AnimationClip_get_humanMotion(MonoObject* self) { return ReceiverOf<AnimationClip>(self).IsHumanMotion() ? 1 : 0; }

// --- AnimatorOverrideController ---
void AnimatorOverrideController_Internal_CreateAnimationSet(MonoObject* self) { CreateScriptedObject<AnimatorOverrideController>(self); }
MonoObject* AnimatorOverrideController_get_runtimeAnimatorController(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ReceiverOf<AnimatorOverrideController>(self).GetController());
}
void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* value)
{
    AnimatorOverrideController& controller = ReceiverOf<AnimatorOverrideController>(self);
    // Null is accepted and reaches SetController as nullptr, while a destroyed controller raises.
    controller.SetController(OptionalArgument<RuntimeAnimatorController>(value));
}
MonoObject* AnimatorOverrideController_Internal_GetClip(MonoObject* self, MonoObject* clip, uint8_t effective)
{
    AnimatorOverrideController& controller = ReceiverOf<AnimatorOverrideController>(self);
    return Scripting::ScriptingWrapperFor(controller.GetClip(OptionalArgument<AnimationClip>(clip), effective != 0));
}
MonoObject* AnimatorOverrideController_Internal_GetClipByName(MonoObject* self, MonoString* name, uint8_t effective)
{
    AnimatorOverrideController& controller = ReceiverOf<AnimatorOverrideController>(self);
    // The temporary string lives until the end of this full expression, so the character pointer
    // is valid during GetClipByName but must not be kept after it.
    return Scripting::ScriptingWrapperFor(controller.GetClipByName(ClipScriptText(name).c_str(), effective != 0));
}
void AnimatorOverrideController_Internal_SetClip(MonoObject* self, MonoObject* clip, MonoObject* overrideClip, uint8_t notify)
{
    AnimatorOverrideController& controller = ReceiverOf<AnimatorOverrideController>(self);
    // Resolved in its own statement, so if both clips are destroyed the exception is raised for
    // the original one.
    AnimationClip* original = OptionalArgument<AnimationClip>(clip);
    controller.SetClip(original, OptionalArgument<AnimationClip>(overrideClip), notify != 0);
}
void AnimatorOverrideController_Internal_SetClipByName(MonoObject* self, MonoString* name, MonoObject* clip)
{
    AnimatorOverrideController& controller = ReceiverOf<AnimatorOverrideController>(self);
    // The last flag is fixed to true here, whereas Internal_SetClip takes its last flag from the
    // managed caller.
    controller.SetClipByName(ClipScriptText(name).c_str(), OptionalArgument<AnimationClip>(clip), true);
}
void AnimatorOverrideController_Internal_SetDirty(MonoObject* self) { ReceiverOf<AnimatorOverrideController>(self).SetDirty(); }
MonoArray* AnimatorOverrideController_GetOriginalClips(MonoObject* self)
{
    AnimatorOverrideController& controller = ReceiverOf<AnimatorOverrideController>(self);
    // A scratch list in temporary memory. ClipArray copies its content into a managed array, and
    // the list is released on return.
    AnimationClipReferences clips(kMemTempAlloc);
    controller.GetOriginalClips(clips);
    return ClipArray(clips);
}
MonoArray* AnimatorOverrideController_GetOverrideClips(MonoObject* self)
{
    AnimatorOverrideController& controller = ReceiverOf<AnimatorOverrideController>(self);
    AnimationClipReferences clips(kMemTempAlloc);
    controller.CollectOverrideClips(clips);
    return ClipArray(clips);
}

// --- RuntimeAnimatorController ---
MonoArray* RuntimeAnimatorController_get_animationClips(MonoObject* self)
{
    return ClipArray(ReceiverOf<RuntimeAnimatorController>(self).GetAnimationClips());
}
}  // extern "C"

namespace
{
// Holds the registration callback that was installed before this one. It is constant-initialized,
// so the constructor of the record below cannot have its write overwritten by a later start-up
// step.
void (*gBindingsBeforeClipScripting)() = nullptr;
void RegisterClipScriptingBindings()
{
    // The earlier callback runs first, so its tables are in place before these three groups are
    // added. It is null if nothing was installed before.
    if (gBindingsBeforeClipScripting != nullptr)
        gBindingsBeforeClipScripting();
    RegisterBindingGroup(kRuntimeAnimatorControllerScriptingBindingNames, kRuntimeAnimatorControllerScriptingBindingFunctions);
    RegisterBindingGroup(kAnimationClipScriptingBindingNames, kAnimationClipScriptingBindingFunctions);
    RegisterBindingGroup(kAnimatorOverrideControllerScriptingBindingNames, kAnimatorOverrideControllerScriptingBindingFunctions);
}
// Exists for its constructor alone: the global instance hooks this file's registration into the
// animation module during static initialization, before any registration callback is needed.
struct ClipScriptingModuleRecord
{
    ClipScriptingModuleRecord()
    {
        // The whole callback set is read, one entry is changed and the set is written back, which
        // leaves the module's other callbacks as they were.
        ModuleCallbacks callbacks = GetModuleCallbacks(kModuleAnimation);
        // The old callback must be saved before the entry is replaced. Read afterwards, it would
        // be RegisterClipScriptingBindings itself, and that function would then call itself
        // without end.
        gBindingsBeforeClipScripting = callbacks.registerICalls;
        callbacks.registerICalls = RegisterClipScriptingBindings;
        SetModuleCallbacks(kModuleAnimation, callbacks);
    }
} gClipScriptingModuleRecord;
}  // namespace
