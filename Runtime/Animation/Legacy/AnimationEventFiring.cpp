/*
 * Delivers a clip event to the scripts of a game object, and converts events and legacy states
 * between native and managed form. FireAnimationEvent walks the object's MonoBehaviours, looks up
 * a method by the event's name and has ChooseArgument fill the call's one argument by parameter
 * type; AnimationEventToManaged steps in when the method wants the whole event. The managed
 * classes come from one shared table, and an entry may be null, so it is tested before use. A
 * single listener hears the event first.
 */
#include "Animation/Legacy/AnimationEventFiring.h"

#include "Animation/Legacy/AnimationState.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ModuleScriptingClassTable.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/GameObjects/GameObject.h"

namespace
{
const char* const kPlayables = "QorvaEngine.Experimental.Director";
// The table is read through As as an AnimationScriptingClasses, so the rows must stand in the same
// order as that struct's fields. The kClassOrLog rows are the ones marked "logged" there.
const ModuleScriptingName kAnimationNames[] = {
    {ModuleScriptingName::kClassOrLog, "QorvaEngine", "AnimationEvent", nullptr},
    {ModuleScriptingName::kClass, "QorvaEngine", "AnimationState", nullptr},
    {ModuleScriptingName::kClass, "QorvaEngine", "Animator", nullptr},
    {ModuleScriptingName::kClass, "QorvaEngine", "AnimatorClipInfo", nullptr},
    {ModuleScriptingName::kClassOrLog, "QorvaEngine", "AnimatorStateInfo", nullptr},
    {ModuleScriptingName::kClassOrLog, "QorvaEngine", "AnimatorTransitionInfo", nullptr},
    {ModuleScriptingName::kClass, kPlayables, "AnimationClipPlayable", nullptr},
    {ModuleScriptingName::kClass, kPlayables, "AnimationLayerMixerPlayable", nullptr},
    {ModuleScriptingName::kClass, kPlayables, "AnimationMixerPlayable", nullptr},
    {ModuleScriptingName::kClass, kPlayables, "AnimationPlayable", nullptr},
    {ModuleScriptingName::kClass, kPlayables, "AnimatorControllerPlayable", nullptr},
    {ModuleScriptingName::kClassOrLog, kPlayables, "CustomAnimationPlayable", nullptr},
    {ModuleScriptingName::kClassOrLog, "QorvaEngine", "HumanBone", nullptr},
    {ModuleScriptingName::kClassOrLog, "QorvaEngine", "SkeletonBone", nullptr},
};
// Stops the build when the struct no longer holds 14 words (112 bytes). It can't notice two rows
// or two fields that were swapped, so keep both lists in step by hand.
static_assert(sizeof(AnimationScriptingClasses) == 14 * sizeof(uint64_t), "one word per class");
ModuleScriptingClassTable gAnimationTable(kAnimationNames);
// One slot only: setting a new listener replaces the previous one, and null turns listening off.
AnimationEventListener gListener = nullptr;

// Follows Mono's rule for `value`: a value-type field takes the address of the data, a reference
// field takes the object pointer itself. A class without the named field is skipped silently.
void SetField(MonoObject* object, const char* name, void* value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(scripting_object_get_class(object), name))
        mono_field_set_value(object, field, value);
}

// Mono writes the field's raw data into `value`, so T must have the size of the managed field:
// float, int32_t, or an object pointer for a reference. A missing field yields `fallback`.
template<class T>
T GetField(MonoObject* object, const char* name, T fallback)
{
    MonoClassField* field = mono_class_get_field_from_name(scripting_object_get_class(object), name);
    if (field == nullptr)
        return fallback;
    T value = fallback;
    mono_field_get_value(object, field, &value);
    return value;
}

// Both sides are tested for null because two unresolved classes would otherwise compare equal and
// pick the wrong argument.
bool IsClass(MonoClass* klass, MonoClass* wanted) { return klass != nullptr && wanted != nullptr && klass == wanted; }

// The argument for the method's one parameter; false when its type is not one events can pass.
bool ChooseArgument(MonoClass* parameter, const AnimationEvent& event, AnimationState* state, ScriptingInvocation& call)
{
    // A branch that returns true has added exactly one argument, and a false result has added
    // none. The exact types are tried first, then Object references, then enums.
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    if (IsClass(parameter, common.single))
    {
        call.arguments.AddFloat(event.floatParameter);
        return true;
    }
    if (IsClass(parameter, common.int32))
    {
        call.arguments.AddInt(event.intParameter);
        return true;
    }
    if (IsClass(parameter, common.string))
    {
        call.arguments.AddString(event.data);
        return true;
    }
    if (IsClass(parameter, GetAnimationScriptingClasses().animationEvent))
    {
        call.arguments.AddObject(AnimationEventToManaged(event, state));
        return true;
    }
    MonoClass* objectClass = GetCommonScriptingClasses().object;
    if (parameter != nullptr && objectClass != nullptr && scripting_class_is_subclass_of(parameter, objectClass))
    {
        Object* referenced = event.objectReferenceParameter;
        // An event without a reference still calls the method, with null as its argument.
        if (referenced == nullptr)
        {
            call.arguments.AddObject(nullptr);
            return true;
        }
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(referenced);
        // The referenced object must fit the declared parameter. If the method wants one Object
        // subclass and the event refers to an unrelated one, nothing is added and the event is
        // reported as not callable. This test matters because the invocation runs with its own
        // argument check off.
        if (wrapper != nullptr && scripting_class_is_subclass_of(scripting_object_get_class(wrapper), parameter))
        {
            call.arguments.AddObject(wrapper);
            return true;
        }
    }
    if (parameter != nullptr && scripting_class_is_enum(parameter))
    {
        // Enums travel in the event's integer: an intParameter of 2 arrives as the enum member
        // with the value 2.
        call.arguments.AddEnum(event.intParameter);
        return true;
    }
    return false;
}
}  // namespace

void FillAnimationScriptingClasses() { gAnimationTable.Fill(); }
void ClearAnimationScriptingClasses() { gAnimationTable.Clear(); }
bool HasAnimationScriptingClasses() { return gAnimationTable.IsBuilt(); }
const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    return ModuleScriptingClassTable::As<AnimationScriptingClasses>(gAnimationTable.Get(FillAnimationScriptingClasses, ClearAnimationScriptingClasses));
}

void SetAnimationEventListener(AnimationEventListener listener) { gListener = listener; }

MonoObject* AnimationStateToManaged(AnimationState* state)
{
    // A null state skips the class look-up, so both a missing state and a missing class end in
    // null.
    MonoClass* stateClass = state != nullptr ? GetAnimationScriptingClasses().animationState : nullptr;
    if (stateClass == nullptr)
        return nullptr;
    return GetOrCreateScriptingObjectForHandle(&state->GetWrapperHolder(), stateClass);
}

MonoObject* AnimationEventToManaged(const AnimationEvent& event, AnimationState* state)
{
    MonoClass* eventClass = GetAnimationScriptingClasses().animationEvent;
    if (eventClass == nullptr)
        return nullptr;
    MonoObject* managed = scripting_object_new(eventClass);
    if (managed == nullptr)
        return nullptr;
    // Copies are needed because Mono takes a non-const pointer to the value while the event is
    // const. `source` is 1 when a legacy state sent the event and 0 otherwise.
    float time = event.time, floatParameter = event.floatParameter;
    int32_t intParameter = event.intParameter, options = event.messageOptions, source = state != nullptr ? 1 : 0;
    SetField(managed, "m_Time", &time);
    SetField(managed, "m_FunctionName", scripting_string_new_len(event.functionName.c_str(), uint32_t(event.functionName.size())));
    SetField(managed, "m_StringParameter", scripting_string_new_len(event.data.c_str(), uint32_t(event.data.size())));
    Object* referenced = event.objectReferenceParameter;
    SetField(managed, "m_ObjectReferenceParameter", referenced != nullptr ? Scripting::ScriptingWrapperFor(referenced) : nullptr);
    SetField(managed, "m_FloatParameter", &floatParameter);
    SetField(managed, "m_IntParameter", &intParameter);
    SetField(managed, "m_MessageOptions", &options);
    SetField(managed, "m_Source", &source);
    SetField(managed, "m_StateSender", AnimationStateToManaged(state));
    return managed;
}

void AnimationEventFromManaged(MonoObject* managed, AnimationEvent& event)
{
    // A null object leaves `event` as it was, rather than resetting it.
    if (managed == nullptr)
        return;
    event.time = GetField<float>(managed, "m_Time", 0.0f);
    MonoString* function = GetField<MonoString*>(managed, "m_FunctionName", nullptr);
    // A null managed string becomes an empty one, so the name and the data never keep their
    // earlier contents.
    event.functionName = function != nullptr ? scripting_cpp_string_for(function) : QorvaStr();
    MonoString* data = GetField<MonoString*>(managed, "m_StringParameter", nullptr);
    event.data = data != nullptr ? scripting_cpp_string_for(data) : QorvaStr();
    MonoObject* reference = GetField<MonoObject*>(managed, "m_ObjectReferenceParameter", nullptr);
    // The reference is stored as an instance ID, not as a pointer. A null reference, or a wrapper
    // with no native object behind it, gives ID 0.
    Object* native = reference != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(reference) : nullptr;
    event.objectReferenceParameter = PPtr<Object>::FromInstanceID(native != nullptr ? native->GetInstanceID() : 0);
    event.floatParameter = GetField<float>(managed, "m_FloatParameter", 0.0f);
    event.intParameter = GetField<int32_t>(managed, "m_IntParameter", 0);
    // m_Source and m_StateSender are not read back, so the sending state is lost on a round trip
    // through managed form.
    event.messageOptions = GetField<int32_t>(managed, "m_MessageOptions", 0);
}

bool FireAnimationEvent(const AnimationEvent& event, Qorva::Component& component, AnimationState* state, const void*, const void*)
{
    GameObject* go = component.GetGameObjectPtr();
    // An inactive object drops the event before the listener hears it, and the result is still
    // true.
    if (go == nullptr || !go->IsActive())
        return true;
    if (gListener != nullptr)
        gListener(event, component, state);
    // The count is read at every step: behaviours added by a handler are visited too.
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        if (go->GetComponentClassIDAtIndex(i) != kClassIDMonoBehaviour)
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
        MonoObject* instance = behaviour->GetInstance();
        if (instance == nullptr || behaviour->GetClass() == nullptr)
            continue;
        // A behaviour without a method of this name is passed over without a message; the look-up
        // is repeated for each behaviour.
        ScriptingMethodMono method = behaviour->FindMethod(event.functionName.c_str());
        if (!method)
            continue;
        ScriptingInvocation call(instance, method);
        call.objectInstanceIDContextForException = behaviour->GetInstanceID();
        call.logException = true;
        const int parameters = scripting_method_get_argument_count(method);
        // No parameter needs no argument, one is decided by ChooseArgument, and two or more leave
        // this false and lead to the error below.
        bool acceptable = parameters == 0;
        if (parameters == 1)
            acceptable = ChooseArgument(scripting_class_from_type(scripting_method_get_nth_argument_type(method, 0)), event, state, call);
        if (!acceptable)
        {
            DebugStringToFile(Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and "
                                     "the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                     event.functionName.c_str(), behaviour->GetScriptClassName().c_str()).c_str(),
                              0, "", __LINE__, kLogModeError, behaviour->GetInstanceID());
            // Only this behaviour is skipped; later ones on the object still get the event.
            continue;
        }
        // The old value is saved and put back instead of being set to false, so an event fired
        // from inside a handler does not lift the block for the outer call. The block keeps a
        // handler from destroying objects immediately while this loop still walks the components.
        const bool disabled = GetDisableImmediateDestruction();
        SetDisableImmediateDestruction(true);
        // ChooseArgument has already matched the argument to the parameter type, so any type added
        // there must be matched just as strictly.
        call.checkArguments = false;
        call.Invoke();
        SetDisableImmediateDestruction(disabled);
    }
    return true;
}
