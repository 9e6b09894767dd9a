#pragma once
// Which message methods of a StateMachineBehaviour script the script cache keeps: the seven state
// and state-machine messages with the parameter lists the animator sends them with. Registered
// with the script cache before any cache is built.

#include "Mono/MonoScriptCache.h"

enum StateMachineBehaviourSlot
{
    kStateMachineSlotOnStateEnter = 22,
    kStateMachineSlotOnStateExit = 23,
    kStateMachineSlotOnStateUpdate = 24,
    kStateMachineSlotOnStateMove = 25,
    kStateMachineSlotOnStateIK = 26,
    kStateMachineSlotOnStateMachineEnter = 27,
    kStateMachineSlotOnStateMachineExit = 28
};

// (Animator, AnimatorStateInfo, Int32) or with AnimatorControllerPlayable fourth; no parameters kept.
ScriptingMethodMono FindStateMessageMethod(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject);
// (Animator, Int32) or with AnimatorControllerPlayable third; no parameters kept.
ScriptingMethodMono FindStateMachineMessageMethod(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject);
void RegisterStateMachineBehaviourMethods();
