#pragma once
// Firing of clip events: every script behaviour of the animated game object that has a method of
// the event's name is called, with at most one argument chosen by the method's parameter type.
// Legacy states and (later) the Animator fire through FireAnimationEvent.

#include "Animation/AnimationCurveRecords.h"
#include "Mono/MonoTypes.h"

class AnimationState;
namespace Qorva { class Component; }

// The managed animation classes this module uses (found again after every assembly load).
struct AnimationScriptingClasses
{
    MonoClass* animationEvent = nullptr;
    MonoClass* animationState = nullptr;
};
const AnimationScriptingClasses& GetAnimationScriptingClasses();
// Registers the class-cache callbacks that keep the table above (once).
void RegisterAnimationScriptingClassCache();

// Called with every event fired, before the scripts hear it (null: none). Tools and tests watch
// the firing through it.
typedef void (*AnimationEventListener)(const AnimationEvent& event, Qorva::Component& component, AnimationState* state);
void SetAnimationEventListener(AnimationEventListener listener);

// Fires one event on the game object of `component`; stateInfo and clipInfo are the Animator's
// (null for legacy states). Always true.
bool FireAnimationEvent(const AnimationEvent& event, Qorva::Component& component, AnimationState* state, const void* stateInfo,
                        const void* clipInfo);

// The managed form of an event (a new managed AnimationEvent) and back.
MonoObject* AnimationEventToManaged(const AnimationEvent& event, AnimationState* state);
void AnimationEventFromManaged(MonoObject* managed, AnimationEvent& event);
// The managed wrapper of a state (made on first request).
MonoObject* AnimationStateToManaged(AnimationState* state);
