/*
 * Decides which script methods are cached for the animator's state and state-machine messages.
 * Registration ties each slot to a message name and one of two finder functions, and both finders
 * share FindMessageMethod. That function searches the class chain by name and then checks the
 * parameters against the list the message is sent with. An empty method as the result means the
 * script has nothing usable for that message.
 */
#include "Animation/StateMachineBehaviourMethods.h"

#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingManager.h"

#include <cstring>
#include <vector>

namespace
{
MonoClass* EngineClass(const char* nameSpace, const char* name) { return FindScriptingClassInAssembly("QorvaEngine.dll", nameSpace, name); }

// The first method of the name in the class and its bases, stopping before StateMachineBehaviour
// (which is not searched) or after the engine's root Object class.
ScriptingMethodMono FindMethodBelowStateMachineBehaviour(MonoClass* klass, const char* name)
{
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    std::vector<ScriptingMethodMono> methods;
    for (MonoClass* current = klass; current != nullptr; current = scripting_class_get_parent(current))
    {
        // Tested before the class is searched, whereas the Object test below comes after, so
        // Object's own methods still take part for a class that does not derive from
        // StateMachineBehaviour.
        if (current == engine.stateMachineBehaviour)
            break;
        methods.clear();
        scripting_class_get_methods(current, methods);
        // The most derived class wins, and within a class the first match by name does. Parameters
        // are not looked at here, so a later overload is not tried if this one is refused.
        for (const ScriptingMethodMono& m : methods)
            if (std::strcmp(scripting_method_get_name(m), name) == 0)
                return m;
        if (current == engine.object)
            break;
    }
    return ScriptingMethodMono();
}

// `shortList` parameters, or `shortList` + 1 with the playable last. A method of any other
// parameter count is refused with the count message of the shorter list: the animator could not
// call it with what it sends.
ScriptingMethodMono FindMessageMethod(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject, bool stateMessage)
{
    // Only the name is taken from the method passed in, so it must not be empty. A message the
    // script merely inherits from StateMachineBehaviour is not found again and yields an empty
    // method.
    const char* name = scripting_method_get_name(method);
    method = FindMethodBelowStateMachineBehaviour(klass, name);
    if (!method)
        return ScriptingMethodMono();
    const int count = scripting_method_get_argument_count(method);
    // A method without parameters is accepted for either kind of message, with no type check.
    if (count == 0)
        return method;
    MonoClass* int32 = GetScriptingManager().GetCommonClasses().int32;
    MonoClass* animator = EngineClass("QorvaEngine", "Animator");
    MonoClass* playable = EngineClass("QorvaEngine.Experimental.Director", "AnimatorControllerPlayable");
    // Sized for the longer state list. State-machine messages leave the last entry unset, which is
    // fine because at most three are checked for them.
    MonoClass* expected[4];
    int shortList;
    if (stateMessage)
    {
        expected[0] = animator;
        expected[1] = EngineClass("QorvaEngine", "AnimatorStateInfo");
        expected[2] = int32;
        expected[3] = playable;
        shortList = 3;
    }
    else
    {
        expected[0] = animator;
        expected[1] = int32;
        expected[2] = playable;
        shortList = 2;
    }
    // For a state message, four parameters are checked against all four types; any other count,
    // such as two or five, is checked against three, and only a count of three can pass.
    const int checkedCount = count == shortList + 1 ? shortList + 1 : shortList;
    return CheckMethodParameters(method, klass, expected, checkedCount, scriptObject) ? method : ScriptingMethodMono();
}
}  // namespace

// The cache's callback has no argument for the message kind, so each kind has its own thin
// function that fixes the flag.
ScriptingMethodMono FindStateMessageMethod(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject)
{
    return FindMessageMethod(method, klass, scriptObject, true);
}

ScriptingMethodMono FindStateMachineMessageMethod(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject)
{
    return FindMessageMethod(method, klass, scriptObject, false);
}

void RegisterStateMachineBehaviourMethods()
{
    // Slot, finder and name must agree: a state message paired with the state-machine finder would
    // have its normal three-parameter form checked against (Animator, Int32,
    // AnimatorControllerPlayable) and refused.
    RegisterMonoScriptCacheMethod(kStateMachineSlotOnStateEnter, FindStateMessageMethod, "OnStateEnter");
    RegisterMonoScriptCacheMethod(kStateMachineSlotOnStateExit, FindStateMessageMethod, "OnStateExit");
    RegisterMonoScriptCacheMethod(kStateMachineSlotOnStateUpdate, FindStateMessageMethod, "OnStateUpdate");
    RegisterMonoScriptCacheMethod(kStateMachineSlotOnStateMove, FindStateMessageMethod, "OnStateMove");
    RegisterMonoScriptCacheMethod(kStateMachineSlotOnStateIK, FindStateMessageMethod, "OnStateIK");
    RegisterMonoScriptCacheMethod(kStateMachineSlotOnStateMachineEnter, FindStateMachineMessageMethod, "OnStateMachineEnter");
    RegisterMonoScriptCacheMethod(kStateMachineSlotOnStateMachineExit, FindStateMachineMessageMethod, "OnStateMachineExit");
}
