// The internal calls of QorvaEngine.Animator (with AnimatorClipInfo's clip lookup) and
// QorvaEngine.AnimatorUtility. Every Animator call raises the null-reference exception for a null or
// destroyed Animator before anything else happens, and otherwise answers the Animator's neutral
// value when it cannot answer. The animation module registers both tables after the core list.
#include "Animation/Scripting/AnimatorBindings.h"

#include "Animation/Animator.h"
#include "Animation/AnimatorParameters.h"
#include "Animation/AnimatorValueBinding.h"
#include "Foundation/Hashes/CRC32.h"
#include "Animation/Scripting/HierarchyOptimization.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Transform/Transform.h"

#include <cstring>
#include <vector>

// The managed MatchTargetWeightMask: the position's axis weights and the rotation weight.
struct MatchTargetWeightMaskRecord
{
    // The mask pointer of MatchTarget points at the managed struct, so order and size of these
    // fields must match the managed declaration: three position weights, then one float.
    Vector3f positionXYZWeight;
    float rotationWeight;
};

#include "AnimatorScriptingModuleBindings.gen.h"
#include "AnimatorUtilityModuleBindings.gen.h"

namespace
{
// Resolves the receiver of the Animator calls. Null, a destroyed native object and a native object
// of another type all raise, so callers use the result without a test.
Animator& AnimatorOf(MonoObject* self)
{
    Animator* animator = self != nullptr ? dynamic_cast<Animator*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    // Relies on the raise not returning, since the next statement dereferences the pointer.
    if (animator == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *animator;
}

// The lenient counterpart of AnimatorOf: null, destroyed and wrongly typed arguments all come back
// as nullptr, with no exception. Callers either pass that nullptr on or raise themselves, as
// GameObjectArgument does.
template<class T>
T* ScriptObjectOf(MonoObject* object)
{
    return object != nullptr ? dynamic_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr;
}

// The parameter id of a managed name: the CRC-32 of its UTF-8 text, hashed from the UTF-16 units.
// Short ASCII names (the common case, hashed on every call by name) are narrowed on the stack and
// hashed in one pass; others go through the UTF-8 conversion of the parameter hash.
uint32_t NameID(MonoString* name)
{
    // A null name is hashed as a text of length zero instead of raising, so the calls by name do
    // not fail on null.
    if (name == nullptr)
        return AnimatorParameterHash(nullptr, 0);
    const uint16_t* units = scripting_string_chars(name);
    const size_t length = size_t(scripting_string_length(name));
    char narrow[64];
    // The bound is inclusive: 64 units still fit the buffer, 65 take the conversion path even if
    // they are plain ASCII. The buffer is not terminated, which is fine because the hash is given
    // the length.
    if (length <= sizeof(narrow))
    {
        uint16_t all = 0;
        for (size_t i = 0; i < length; ++i)
        {
            // The units are OR-ed together so that one comparison after the loop replaces a test
            // per character. A bit set in any unit stays set in the result.
            all |= units[i];
            narrow[i] = char(units[i]);
        }
        // Below 128 every unit was ASCII, and the narrowed bytes equal the UTF-8 text. "Speed"
        // gives 0x77, or 119, and is hashed here; a name with the unit 0xE9 gives at least 233 and
        // falls through. Both paths must produce the same id for the same text, otherwise
        // parameters would not be found.
        if (all < 128)
            return ComputeCRC32(narrow, length);
    }
    return AnimatorParameterHash(units, length);
}

// Null text becomes an empty string, as a managed null has no characters to convert.
QorvaStr ScriptText(MonoString* text) { return text != nullptr ? scripting_cpp_string_for(text) : QorvaStr(); }

// The result is a pointer into the Animator's bindings and may be null, so each caller tests it.
// Fetch it again on each call rather than storing it.
AnimatorInput* InputOf(Animator& animator) { return animator.GetBindings().input; }

// Builds the managed clip list for one layer, for the current state when current is true and for
// the next state when it is false.
MonoArray* AnimatorClipInfoArray(Animator& animator, int32_t layer, bool current)
{
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current, clips);
    MonoClass* klass = FindEngineScriptingClass("AnimatorClipInfo");
    // If the managed class is not found the array length is zero, whatever number of clips was
    // collected.
    const size_t count = klass != nullptr ? clips.size() : 0;
    MonoArray* array = scripting_array_new(klass, sizeof(AnimatorClipInfo), count);
    // The array holds the structs themselves, not references, so the bytes are copied straight in.
    // The native struct must have the same size and layout as the managed one. No write barrier is
    // used, so it must not hold managed references.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(scripting_array_element_address(array, i, sizeof(AnimatorClipInfo)), &clips[i], sizeof(AnimatorClipInfo));
    return array;
}

// Sets one field by its managed name. A value field expects the address of the value, while a
// reference field expects the object pointer itself, so callers must pass value to suit the
// field's kind. A name that the class does not have is skipped without an error, so a renamed
// managed field would just keep its initial value.
void SetParameterField(MonoObject* object, const char* name, void* value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(scripting_object_get_class(object), name))
        mono_field_set_value(object, field, value);
}

// A null type raises here. The class returned for a non-null type is handed on without a further
// test.
MonoClass* BehaviourClass(MonoObject* type)
{
    if (type == nullptr)
        Scripting::RaiseNullException("(null)");
    return scripting_class_from_system_type(type);
}

// For the utility calls, which have no Animator receiver: the game object is required, so null or
// destroyed raises.
GameObject& GameObjectArgument(MonoObject* go)
{
    GameObject* native = ScriptObjectOf<GameObject>(go);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(go);
    return *native;
}
}  // namespace

extern "C" {
MonoObject* AnimatorClipInfo_ClipInstanceToScriptingObject(int32_t instanceID)
{
    // Zero stands for no clip and gives null without a lookup.
    return instanceID != 0 ? GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// --- avatar queries ---
uint8_t Animator_get_isOptimizable(MonoObject* self)
{
    Avatar* avatar = AnimatorOf(self).GetAvatar();
    // An avatar alone is not enough; it must also have its constant data. With no avatar the
    // answer is 0.
    return avatar != nullptr && avatar->GetConstant() != nullptr ? 1 : 0;
}
uint8_t Animator_get_isHuman(MonoObject* self) { return AnimatorOf(self).IsHuman() ? 1 : 0; }
uint8_t Animator_get_hasRootMotion(MonoObject* self) { return AnimatorOf(self).HasRootMotion() ? 1 : 0; }
float Animator_get_humanScale(MonoObject* self) { return AnimatorOf(self).GetHumanScale(); }
float Animator_get_leftFeetBottomHeight(MonoObject* self)
{
    Avatar* avatar = AnimatorOf(self).GetAvatar();
    // Without an avatar the height is 0, the same answer as for a foot bottom at height zero.
    return avatar != nullptr ? avatar->GetLeftFeetBottomHeight() : 0.0f;
}
float Animator_get_rightFeetBottomHeight(MonoObject* self)
{
    Avatar* avatar = AnimatorOf(self).GetAvatar();
    return avatar != nullptr ? avatar->GetRightFeetBottomHeight() : 0.0f;
}
uint8_t Animator_get_isRootPositionOrRotationControlledByCurves(MonoObject* self)
{
    const AnimatorValueBinding* bindings = AnimatorOf(self).GetBindings().genericBindings;
    // A slot of -1 means that no curve drives that value. Position slot -1 with rotation slot 3
    // answers 1; both at -1, or no generic bindings at all, answers 0.
    return bindings != nullptr && (bindings->rootPositionSlot != -1 || bindings->rootRotationSlot != -1) ? 1 : 0;
}
uint8_t Animator_get_isInitialized(MonoObject* self) { return AnimatorOf(self).IsInitialized() ? 1 : 0; }

// --- root motion ---
void Animator_INTERNAL_get_deltaPosition(MonoObject* self, Vector3f* value) { *value = AnimatorOf(self).GetDeltaPosition(); }
// Vectors and quaternions are returned through the pointer. A raise for the receiver comes before
// the assignment, so the caller's value is then left untouched.
void Animator_INTERNAL_get_deltaRotation(MonoObject* self, Quaternionf* value) { *value = AnimatorOf(self).GetDeltaRotation(); }
void Animator_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = AnimatorOf(self).GetVelocity(); }
void Animator_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value) { *value = AnimatorOf(self).GetAngularVelocity(); }
void Animator_INTERNAL_get_pivotPosition(MonoObject* self, Vector3f* value) { *value = AnimatorOf(self).GetPivotPosition(); }
void Animator_INTERNAL_get_targetPosition(MonoObject* self, Vector3f* value) { *value = AnimatorOf(self).GetTargetPosition(); }
void Animator_INTERNAL_get_targetRotation(MonoObject* self, Quaternionf* value) { *value = AnimatorOf(self).GetTargetRotation(); }
void Animator_INTERNAL_get_rootPosition(MonoObject* self, Vector3f* value) { *value = AnimatorOf(self).GetRootPosition(); }
// The setters use the same pointer form but only read from it.
void Animator_INTERNAL_set_rootPosition(MonoObject* self, Vector3f* value) { AnimatorOf(self).SetRootPosition(*value); }
void Animator_INTERNAL_get_rootRotation(MonoObject* self, Quaternionf* value) { *value = AnimatorOf(self).GetRootRotation(); }
void Animator_INTERNAL_set_rootRotation(MonoObject* self, Quaternionf* value) { AnimatorOf(self).SetRootRotation(*value); }

// --- serialized flags and modes ---
uint8_t Animator_get_applyRootMotion(MonoObject* self) { return AnimatorOf(self).GetApplyRootMotion() ? 1 : 0; }
// The managed boolean arrives as a byte, and any non-zero value means true.
void Animator_set_applyRootMotion(MonoObject* self, uint8_t value) { AnimatorOf(self).SetApplyRootMotion(value != 0); }
uint8_t Animator_get_linearVelocityBlending(MonoObject* self) { return AnimatorOf(self).GetLinearVelocityBlending() ? 1 : 0; }
void Animator_set_linearVelocityBlending(MonoObject* self, uint8_t value) { AnimatorOf(self).SetLinearVelocityBlending(value != 0); }
uint8_t Animator_get_allowConstantClipSamplingOptimization(MonoObject* self)
{
    return AnimatorOf(self).GetAllowConstantClipSamplingOptimization() ? 1 : 0;
}
void Animator_set_allowConstantClipSamplingOptimization(MonoObject* self, uint8_t value)
{
    AnimatorOf(self).SetAllowConstantClipSamplingOptimization(value != 0);
}
uint8_t Animator_get_hasTransformHierarchy(MonoObject* self) { return AnimatorOf(self).GetHasTransformHierarchy() ? 1 : 0; }
int32_t Animator_get_updateMode(MonoObject* self) { return AnimatorOf(self).GetUpdateMode(); }
// Update mode and culling mode are passed through as plain integers; nothing is converted or
// clamped at this level.
void Animator_set_updateMode(MonoObject* self, int32_t value) { AnimatorOf(self).SetUpdateMode(value); }
int32_t Animator_get_cullingMode(MonoObject* self) { return AnimatorOf(self).GetCullingMode(); }
void Animator_set_cullingMode(MonoObject* self, int32_t value) { AnimatorOf(self).SetCullingMode(value); }

// --- input and root-state values (neutral until the bindings exist) ---
float Animator_get_gravityWeight(MonoObject* self) { return AnimatorOf(self).GetGravityWeight(); }
float Animator_get_pivotWeight(MonoObject* self)
{
    const AnimatorRootState* root = AnimatorOf(self).GetBindings().rootState;
    // The weight is read directly from the root state, which may not exist yet; the answer is then
    // 0.
    return root != nullptr ? root->m_PivotWeight : 0.0f;
}
uint8_t Animator_get_feetPivotActive(MonoObject* self)
{
    const AnimatorInput* input = InputOf(AnimatorOf(self));
    // This flag is stored as a float. Any non-zero value reads as active, so 0.5 would answer 1,
    // although the setter below writes only 1.0 or 0.0.
    return input != nullptr && input->feetPivotActive != 0.0f ? 1 : 0;
}
void Animator_set_feetPivotActive(MonoObject* self, uint8_t value)
{
    // With no input there is nowhere to store the flag, and the write is dropped silently. A value
    // set that early does not show up later, so callers have to set it again once the bindings
    // exist.
    if (AnimatorInput* input = InputOf(AnimatorOf(self)))
        input->feetPivotActive = value != 0 ? 1.0f : 0.0f;
}
uint8_t Animator_get_stabilizeFeet(MonoObject* self)
{
    const AnimatorInput* input = InputOf(AnimatorOf(self));
    return input != nullptr && input->stabilizeFeet ? 1 : 0;
}
void Animator_set_stabilizeFeet(MonoObject* self, uint8_t value)
{
    // Follows the same rule as the feet pivot: without an input the assignment has no effect and
    // nothing is reported.
    if (AnimatorInput* input = InputOf(AnimatorOf(self)))
        input->stabilizeFeet = value != 0;
}
uint8_t Animator_get_layersAffectMassCenter(MonoObject* self)
{
    const AnimatorInput* input = InputOf(AnimatorOf(self));
    return input != nullptr && input->layersAffectMassCenter ? 1 : 0;
}
void Animator_set_layersAffectMassCenter(MonoObject* self, uint8_t value)
{
    // Also dropped when there is no input, in which case the getter above answers 0 even right
    // after a set to true.
    if (AnimatorInput* input = InputOf(AnimatorOf(self)))
        input->layersAffectMassCenter = value != 0;
}

// --- human pose and IK ---
void Animator_INTERNAL_CALL_GetBodyPositionInternal(MonoObject* self, Vector3f* value) { *value = AnimatorOf(self).GetBodyPosition(); }
void Animator_INTERNAL_CALL_SetBodyPositionInternal(MonoObject* self, Vector3f* value) { AnimatorOf(self).SetBodyPosition(*value); }
void Animator_INTERNAL_CALL_GetBodyRotationInternal(MonoObject* self, Quaternionf* value) { *value = AnimatorOf(self).GetBodyRotation(); }
void Animator_INTERNAL_CALL_SetBodyRotationInternal(MonoObject* self, Quaternionf* value) { AnimatorOf(self).SetBodyRotation(*value); }
void Animator_INTERNAL_CALL_GetIKPositionInternal(MonoObject* self, int32_t goal, Vector3f* value) { *value = AnimatorOf(self).GetIKPosition(goal); }
// Goal indexes go to the Animator unchanged, and the position is read through the pointer during
// the call.
void Animator_INTERNAL_CALL_SetIKPositionInternal(MonoObject* self, int32_t goal, Vector3f* value) { AnimatorOf(self).SetIKPosition(goal, *value); }
void Animator_INTERNAL_CALL_GetIKRotationInternal(MonoObject* self, int32_t goal, Quaternionf* value) { *value = AnimatorOf(self).GetIKRotation(goal); }
void Animator_INTERNAL_CALL_SetIKRotationInternal(MonoObject* self, int32_t goal, Quaternionf* value) { AnimatorOf(self).SetIKRotation(goal, *value); }
float Animator_GetIKPositionWeightInternal(MonoObject* self, int32_t goal) { return AnimatorOf(self).GetIKPositionWeight(goal); }
void Animator_SetIKPositionWeightInternal(MonoObject* self, int32_t goal, float value) { AnimatorOf(self).SetIKPositionWeight(goal, value); }
float Animator_GetIKRotationWeightInternal(MonoObject* self, int32_t goal) { return AnimatorOf(self).GetIKRotationWeight(goal); }
void Animator_SetIKRotationWeightInternal(MonoObject* self, int32_t goal, float value) { AnimatorOf(self).SetIKRotationWeight(goal, value); }
void Animator_INTERNAL_CALL_GetIKHintPositionInternal(MonoObject* self, int32_t hint, Vector3f* value) { *value = AnimatorOf(self).GetIKHintPosition(hint); }
// Hints have their own index and their own Animator methods; a hint number must not be mixed up
// with a goal number, although both are plain integers here.
void Animator_INTERNAL_CALL_SetIKHintPositionInternal(MonoObject* self, int32_t hint, Vector3f* value) { AnimatorOf(self).SetIKHintPosition(hint, *value); }
float Animator_GetHintWeightPositionInternal(MonoObject* self, int32_t hint) { return AnimatorOf(self).GetIKHintPositionWeight(hint); }
void Animator_SetIKHintPositionWeightInternal(MonoObject* self, int32_t hint, float value) { AnimatorOf(self).SetIKHintPositionWeight(hint, value); }
void Animator_INTERNAL_CALL_SetLookAtPositionInternal(MonoObject* self, Vector3f* value) { AnimatorOf(self).SetLookAtPosition(*value); }
void Animator_SetLookAtWeightInternal(MonoObject* self, float weight, float body, float head, float eyes, float clamp)
{
    // Five floats in a row: weight, body, head, eyes, clamp. A swapped pair would still compile,
    // so keep this order in step with the managed declaration.
    AnimatorOf(self).SetLookAtWeight(weight, body, head, eyes, clamp);
}
void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(MonoObject* self, int32_t bone, Quaternionf* rotation)
{
    AnimatorOf(self).SetBoneLocalRotation(bone, *rotation);
}
uint8_t Animator_CheckIfInIKPassInternal(MonoObject* self) { return AnimatorOf(self).CheckIfInIKPass() ? 1 : 0; }

// --- behaviours ---
MonoObject* Animator_GetBehaviour(MonoObject* self, MonoObject* type)
{
    // The type is checked before the receiver, so a null type raises first even when the Animator
    // is null or destroyed as well.
    MonoClass* klass = BehaviourClass(type);
    Animator& animator = AnimatorOf(self);
    // Initialization comes before the playables are read, so the loop sees the list as it stands
    // afterwards.
    animator.EnsureInitialized();
    // Playables are asked in list order and the first one with a match decides the result. If none
    // matches, the answer is null and not an exception.
    for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
        if (MonoBehaviour* behaviour = playable->GetBehaviour(klass))
            return Scripting::ScriptingWrapperFor(behaviour);
    return nullptr;
}
MonoArray* Animator_GetBehaviours(MonoObject* self, MonoObject* type)
{
    MonoClass* klass = BehaviourClass(type);
    Animator& animator = AnimatorOf(self);
    animator.EnsureInitialized();
    // Instance IDs are collected rather than pointers, and each is resolved to its object only
    // when the array is filled.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // One list is passed to all playables in turn, and the array below is sized from it when the
    // loop is done.
    for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
        playable->GetBehaviours(klass, ids);
    // The element class is the requested type, so the managed side receives an array of that type
    // and not of a common base.
    MonoArray* array = scripting_array_new(klass, sizeof(void*), ids.size());
    bool missing = false;
    // Stops at the first behaviour without a managed object. The partly filled array is then
    // abandoned to the garbage collector, because the call raises instead of returning it.
    for (size_t i = 0; i < ids.size() && !missing; ++i)
    {
        MonoObject* managed = Scripting::ScriptingWrapperFor(Object::IDToPointer(ids[i]));
        missing = managed == nullptr;
        if (!missing)
            mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), managed);
    }
    if (missing)
    {
        // A behaviour without a managed object raises; the list goes first (a raise skips destructors).
        ids.clear_dealloc();
        Scripting::RaiseNullException("(null)");
    }
    return array;
}

// --- layers and states ---
int32_t Animator_get_layerCount(MonoObject* self) { return AnimatorOf(self).GetLayerCount(); }
MonoString* Animator_GetLayerName(MonoObject* self, int32_t layer) { return scripting_string_new_std(AnimatorOf(self).GetLayerName(layer)); }
int32_t Animator_GetLayerIndex(MonoObject* self, MonoString* name)
{
    Animator& animator = AnimatorOf(self);
    // The receiver is resolved in its own statement above, so a raise happens before the temporary
    // string exists and its destructor cannot be skipped. The string lives until the call has
    // ended.
    return animator.GetLayerIndex(ScriptText(name).c_str());
}
float Animator_GetLayerWeight(MonoObject* self, int32_t layer) { return AnimatorOf(self).GetLayerWeight(layer); }
void Animator_SetLayerWeight(MonoObject* self, int32_t layer, float weight) { AnimatorOf(self).SetLayerWeight(layer, weight); }
void Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer, AnimatorStateInfo* info)
{
    // The receiver comes first, so info is written only for a live Animator. It is then reset to
    // defaults before the real answer is stored.
    Animator& animator = AnimatorOf(self);
    *info = AnimatorStateInfo();
    *info = animator.GetCurrentAnimatorStateInfo(layer);
}
void Animator_GetNextAnimatorStateInfo(MonoObject* self, int32_t layer, AnimatorStateInfo* info)
{
    Animator& animator = AnimatorOf(self);
    *info = AnimatorStateInfo();
    *info = animator.GetNextAnimatorStateInfo(layer);
}
void Animator_GetAnimatorTransitionInfo(MonoObject* self, int32_t layer, AnimatorTransitionInfo* info)
{
    // Same order as for the state infos: check the receiver, clear the output, then fill it.
    Animator& animator = AnimatorOf(self);
    *info = AnimatorTransitionInfo();
    *info = animator.GetAnimatorTransitionInfo(layer);
}
// The flag selects the side of a transition: true asks for the clips of the current state, and the
// twin below passes false for the next state.
MonoArray* Animator_GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer) { return AnimatorClipInfoArray(AnimatorOf(self), layer, true); }
MonoArray* Animator_GetNextAnimatorClipInfo(MonoObject* self, int32_t layer) { return AnimatorClipInfoArray(AnimatorOf(self), layer, false); }
uint8_t Animator_IsInTransition(MonoObject* self, int32_t layer) { return AnimatorOf(self).IsInTransition(layer) ? 1 : 0; }
// State ids are unsigned hashes, but the managed side holds them as int. The cast keeps the bits,
// so -1 becomes 4294967295 and a negative id is perfectly normal.
uint8_t Animator_HasState(MonoObject* self, int32_t layer, int32_t state) { return AnimatorOf(self).HasState(layer, uint32_t(state)) ? 1 : 0; }

// --- target matching ---
void Animator_INTERNAL_CALL_MatchTarget(MonoObject* self, Vector3f* position, Quaternionf* rotation, int32_t part,
                                        MatchTargetWeightMaskRecord* mask, float startTime, float targetTime)
{
    // The mask is taken apart here: the Animator receives the position weights and the rotation
    // weight as two arguments. All three pointers are read during the call.
    AnimatorOf(self).MatchTarget(*position, *rotation, part, mask->positionXYZWeight, mask->rotationWeight, startTime, targetTime);
}
void Animator_InterruptMatchTarget(MonoObject* self, uint8_t complete) { AnimatorOf(self).InterruptMatchTarget(complete != 0); }
uint8_t Animator_get_isMatchingTarget(MonoObject* self) { return AnimatorOf(self).IsMatchingTarget() ? 1 : 0; }
void Animator_SetTarget(MonoObject* self, int32_t part, float targetTime) { AnimatorOf(self).SetTarget(part, targetTime); }

// --- playback ---
float Animator_get_speed(MonoObject* self) { return AnimatorOf(self).GetSpeed(); }
void Animator_set_speed(MonoObject* self, float value) { AnimatorOf(self).SetSpeed(value); }
void Animator_Play(MonoObject* self, int32_t state, int32_t layer, float normalizedTime)
{
    // The state hash is reinterpreted as unsigned, while the layer stays signed and is passed on
    // as given.
    AnimatorOf(self).Play(uint32_t(state), layer, normalizedTime);
}
void Animator_PlayInFixedTime(MonoObject* self, int32_t state, int32_t layer, float fixedTime)
{
    // Differs from Play only in the Animator method called. Both times are floats, so the compiler
    // cannot catch one passed in place of the other.
    AnimatorOf(self).PlayInFixedTime(uint32_t(state), layer, fixedTime);
}
void Animator_CrossFade(MonoObject* self, int32_t state, float duration, int32_t layer, float normalizedTime)
{
    // The duration stands before the layer, in the managed signature and in the Animator's. An
    // integer layer would convert to float silently if the two were swapped.
    AnimatorOf(self).CrossFade(uint32_t(state), duration, layer, normalizedTime);
}
void Animator_CrossFadeInFixedTime(MonoObject* self, int32_t state, float duration, int32_t layer, float fixedTime)
{
    AnimatorOf(self).CrossFadeInFixedTime(uint32_t(state), duration, layer, fixedTime);
}

// --- bones ---
uint8_t Animator_IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    // A null or destroyed transform does not raise; it is passed on as nullptr.
    return AnimatorOf(self).IsBoneTransform(ScriptObjectOf<Transform>(transform)) ? 1 : 0;
}
MonoObject* Animator_get_avatarRoot(MonoObject* self) { return Scripting::ScriptingWrapperFor(AnimatorOf(self).GetAvatarRoot()); }
MonoObject* Animator_GetBoneTransform(MonoObject* self, int32_t bone) { return Scripting::ScriptingWrapperFor(AnimatorOf(self).GetBoneTransform(bone)); }

// --- recorder ---
void Animator_StartPlayback(MonoObject* self) { AnimatorOf(self).StartPlayback(); }
void Animator_StopPlayback(MonoObject* self) { AnimatorOf(self).StopPlayback(); }
float Animator_get_playbackTime(MonoObject* self) { return AnimatorOf(self).GetPlaybackTime(); }
void Animator_set_playbackTime(MonoObject* self, float value) { AnimatorOf(self).SetPlaybackTime(value); }
void Animator_StartRecording(MonoObject* self, int32_t frameCount) { AnimatorOf(self).StartRecording(frameCount); }
void Animator_StopRecording(MonoObject* self) { AnimatorOf(self).StopRecording(); }
float Animator_get_recorderStartTime(MonoObject* self) { return AnimatorOf(self).GetRecorderStartTime(); }
float Animator_get_recorderStopTime(MonoObject* self) { return AnimatorOf(self).GetRecorderStopTime(); }
int32_t Animator_get_recorderMode(MonoObject* self) { return AnimatorOf(self).GetRecorderMode(); }
// The recorder's times are its own: setting them changes nothing.
void Animator_set_recorderStartTime(MonoObject* self, float) { AnimatorOf(self); }
// The receiver is still resolved, so a null or destroyed Animator raises although the value is
// ignored.
void Animator_set_recorderStopTime(MonoObject* self, float) { AnimatorOf(self); }
uint8_t Animator_IsControlled(MonoObject* self, MonoObject*)
{
    // The call is kept only for its exception. Any live Animator answers 0, and the second
    // argument is not looked at.
    AnimatorOf(self);
    return 0;
}

// --- assets ---
MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(AnimatorOf(self).GetRuntimeAnimatorController());
}
void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* value)
{
    Animator& animator = AnimatorOf(self);
    // A null or destroyed controller both arrive as nullptr. The setter of the override controller
    // is stricter and raises for a destroyed one.
    animator.SetRuntimeAnimatorController(ScriptObjectOf<RuntimeAnimatorController>(value));
}
MonoObject* Animator_get_avatar(MonoObject* self) { return Scripting::ScriptingWrapperFor(AnimatorOf(self).GetAvatar()); }
void Animator_set_avatar(MonoObject* self, MonoObject* value)
{
    Animator& animator = AnimatorOf(self);
    // The avatar follows the same lenient rule, so a destroyed avatar is handled like null.
    animator.SetAvatar(ScriptObjectOf<Avatar>(value));
}
MonoString* Animator_GetStats(MonoObject* self) { return scripting_string_new_std(AnimatorOf(self).GetStats()); }

// --- parameters: the name forms hash the name, the id forms take the id ---
void Animator_SetFloatString(MonoObject* self, MonoString* name, float value) { AnimatorOf(self).SetFloat(NameID(name), value); }
// The id is the signed form of the unsigned hash, as StringToHash returns it, and the cast
// restores it.
void Animator_SetFloatID(MonoObject* self, int32_t id, float value) { AnimatorOf(self).SetFloat(uint32_t(id), value); }
float Animator_GetFloatString(MonoObject* self, MonoString* name)
{
    Animator& animator = AnimatorOf(self);
    float value = 0.0f;
    // The value counts only if the lookup reports kParameterOk. With any other result the answer
    // is 0, even if something was written to the local.
    return animator.GetFloat(NameID(name), value) == kParameterOk ? value : 0.0f;
}
float Animator_GetFloatID(MonoObject* self, int32_t id)
{
    float value = 0.0f;
    return AnimatorOf(self).GetFloat(uint32_t(id), value) == kParameterOk ? value : 0.0f;
}
void Animator_SetBoolString(MonoObject* self, MonoString* name, uint8_t value) { AnimatorOf(self).SetBool(NameID(name), value != 0); }
void Animator_SetBoolID(MonoObject* self, int32_t id, uint8_t value) { AnimatorOf(self).SetBool(uint32_t(id), value != 0); }
uint8_t Animator_GetBoolString(MonoObject* self, MonoString* name)
{
    Animator& animator = AnimatorOf(self);
    bool value = false;
    // Groups as (lookup ok and value true) ? 1 : 0, so an unknown parameter and a false one look
    // the same to the managed caller.
    return animator.GetBool(NameID(name), value) == kParameterOk && value ? 1 : 0;
}
uint8_t Animator_GetBoolID(MonoObject* self, int32_t id)
{
    bool value = false;
    return AnimatorOf(self).GetBool(uint32_t(id), value) == kParameterOk && value ? 1 : 0;
}
void Animator_SetIntegerString(MonoObject* self, MonoString* name, int32_t value) { AnimatorOf(self).SetInteger(NameID(name), value); }
void Animator_SetIntegerID(MonoObject* self, int32_t id, int32_t value) { AnimatorOf(self).SetInteger(uint32_t(id), value); }
int32_t Animator_GetIntegerString(MonoObject* self, MonoString* name)
{
    Animator& animator = AnimatorOf(self);
    int32_t value = 0;
    // A failed lookup gives 0, which cannot be told apart from a parameter that really holds 0.
    return animator.GetInteger(NameID(name), value) == kParameterOk ? value : 0;
}
int32_t Animator_GetIntegerID(MonoObject* self, int32_t id)
{
    int32_t value = 0;
    return AnimatorOf(self).GetInteger(uint32_t(id), value) == kParameterOk ? value : 0;
}
void Animator_SetTriggerString(MonoObject* self, MonoString* name) { AnimatorOf(self).SetTrigger(NameID(name)); }
void Animator_SetTriggerID(MonoObject* self, int32_t id) { AnimatorOf(self).SetTrigger(uint32_t(id)); }
void Animator_ResetTriggerString(MonoObject* self, MonoString* name) { AnimatorOf(self).ResetTrigger(NameID(name)); }
void Animator_ResetTriggerID(MonoObject* self, int32_t id) { AnimatorOf(self).ResetTrigger(uint32_t(id)); }
void Animator_SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime, float deltaTime)
{
    Animator& animator = AnimatorOf(self);
    // After the target value come the damping time and then the time step. Both are floats, so
    // their order needs care.
    animator.SetFloatDamped(NameID(name), value, dampTime, deltaTime);
}
void Animator_SetFloatIDDamp(MonoObject* self, int32_t id, float value, float dampTime, float deltaTime)
{
    AnimatorOf(self).SetFloatDamped(uint32_t(id), value, dampTime, deltaTime);
}
uint8_t Animator_IsParameterControlledByCurveString(MonoObject* self, MonoString* name)
{
    Animator& animator = AnimatorOf(self);
    // The method answers with a result code, not a boolean. Only the one code for curve control
    // gives 1; every other result, errors included, gives 0.
    return animator.IsParameterControlledByCurve(NameID(name)) == kParameterControlledByCurve ? 1 : 0;
}
uint8_t Animator_IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    return AnimatorOf(self).IsParameterControlledByCurve(uint32_t(id)) == kParameterControlledByCurve ? 1 : 0;
}
MonoArray* Animator_get_parameters(MonoObject* self)
{
    Animator& animator = AnimatorOf(self);
    dynamic_array<AnimatorControllerParameterRecord> records(kMemTempAlloc);
    // Collects the parameters as native records first; the managed objects are then built from
    // them one by one, in the same order.
    animator.GetParameters(records);
    MonoClass* klass = FindEngineScriptingClass("AnimatorControllerParameter");
    // Without the managed class the array has length zero and the loop is skipped, so no object is
    // created from a null class.
    MonoArray* array = scripting_array_new(klass, sizeof(void*), klass != nullptr ? records.size() : 0);
    for (size_t i = 0; klass != nullptr && i < records.size(); ++i)
    {
        AnimatorControllerParameterRecord& record = records[i];
        MonoObject* parameter = scripting_object_new(klass);
        // The name is a reference field, so the string object itself is passed. The fields after
        // it are plain values and are passed by address.
        SetParameterField(parameter, "m_Name", scripting_string_new_std(record.m_Name));
        SetParameterField(parameter, "m_Type", &record.m_Type);
        SetParameterField(parameter, "m_DefaultFloat", &record.m_DefaultFloat);
        SetParameterField(parameter, "m_DefaultInt", &record.m_DefaultInt);
        // The native bool is first turned into a one-byte 0 or 1, which gives the managed boolean
        // field a value of known size to copy from.
        uint8_t defaultBool = record.m_DefaultBool ? 1 : 0;
        SetParameterField(parameter, "m_DefaultBool", &defaultBool);
        // The finished object is stored with the write barrier, since the array holds references
        // that the garbage collector has to track.
        mono_gc_wbarrier_generic_store(scripting_array_element_address(array, i, sizeof(void*)), parameter);
    }
    return array;
}
int32_t Animator_get_parameterCount(MonoObject* self) { return AnimatorOf(self).GetParameterCount(); }
// Static, so there is no receiver to check. The cast to int keeps the bits: a hash of 0x80000000
// is returned as -2147483648, and the ID calls cast it back to the same hash. A result of this
// call therefore reaches the same parameter as the name does.
int32_t Animator_StringToHash(MonoString* name) { return int32_t(NameID(name)); }

// --- updates and the rest ---
void Animator_Update(MonoObject* self, float deltaTime) { AnimatorOf(self).Update(deltaTime); }
void Animator_Rebind(MonoObject* self) { AnimatorOf(self).Rebind(); }
void Animator_ApplyBuiltinRootMotion(MonoObject* self) { AnimatorOf(self).ApplyBuiltinRootMotion(); }
// Takes the signed id form too and casts it back to the unsigned hash before the Animator looks
// for its text.
MonoString* Animator_ResolveHash(MonoObject* self, int32_t id) { return scripting_string_new_std(AnimatorOf(self).ResolveHash(uint32_t(id))); }
uint8_t Animator_get_logWarnings(MonoObject* self) { return AnimatorOf(self).GetLogWarnings() ? 1 : 0; }
void Animator_set_logWarnings(MonoObject* self, uint8_t value) { AnimatorOf(self).SetLogWarnings(value != 0); }
uint8_t Animator_get_fireEvents(MonoObject* self) { return AnimatorOf(self).GetFireEvents() ? 1 : 0; }
void Animator_set_fireEvents(MonoObject* self, uint8_t value) { AnimatorOf(self).SetFireEvents(value != 0); }

// --- AnimatorUtility ---
void AnimatorUtility_OptimizeTransformHierarchy(MonoObject* go, MonoArray* exposedTransforms)
{
    // Resolved before the vector is created, because a raise skips destructors and would leave the
    // vector's memory allocated.
    GameObject& gameObject = GameObjectArgument(go);
    std::vector<QorvaStr> names;
    // A null array counts as empty, so the hierarchy is then optimized with no exposed names.
    const int64_t count = scripting_array_length_or_zero(exposedTransforms);
    names.reserve(size_t(count));
    // Each name is copied into a native string, in array order. A null element becomes an empty
    // string and is not left out, so two names with a null between them give three entries.
    for (int64_t i = 0; i < count; ++i)
        names.push_back(ScriptText(static_cast<MonoString*>(scripting_array_get_pointer(exposedTransforms, size_t(i)))));
    OptimizeTransformHierarchy(gameObject, names);
}
// Needs only the game object; null or destroyed raises before any change is made to the hierarchy.
void AnimatorUtility_DeoptimizeTransformHierarchy(MonoObject* go) { DeoptimizeTransformHierarchy(GameObjectArgument(go)); }
}  // extern "C"

// Makes the generated name table available outside this file. The caller gets a pointer to the
// table itself and must not free it.
const char* const* GetAnimatorBindingNames() { return kAnimatorScriptingBindingNames; }

namespace
{
// The Animator tables join the animation module's registration, after what the module registered
// before (the chain keeps every part's tables whatever order the libraries start in).
void (*gBindingsBeforeAnimatorScripting)() = nullptr;
void RegisterAnimatorScriptingBindings()
{
    // Null means that no callback was installed before this one, and only the two Animator groups
    // are registered.
    if (gBindingsBeforeAnimatorScripting != nullptr)
        gBindingsBeforeAnimatorScripting();
    RegisterBindingGroup(kAnimatorScriptingBindingNames, kAnimatorScriptingBindingFunctions);
    RegisterBindingGroup(kAnimatorUtilityBindingNames, kAnimatorUtilityBindingFunctions);
}
// The global instance runs the constructor during static initialization, which installs the
// callback without any explicit start-up call.
struct AnimatorScriptingModuleRecord
{
    AnimatorScriptingModuleRecord()
    {
        // Works on a local copy of the module's callbacks, so nothing changes for the module until
        // the set is written back at the end.
        ModuleCallbacks callbacks = GetModuleCallbacks(kModuleAnimation);
        // Must come before the replacement below, or the saved pointer would be this file's own
        // function and registration would recurse without end. If the clip bindings were hooked in
        // first, their function is saved here, and the run order becomes earlier callbacks, clip
        // tables, Animator tables.
        gBindingsBeforeAnimatorScripting = callbacks.registerICalls;
        callbacks.registerICalls = RegisterAnimatorScriptingBindings;
        SetModuleCallbacks(kModuleAnimation, callbacks);
    }
} gAnimatorScriptingModuleRecord;
}  // namespace
