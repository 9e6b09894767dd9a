#pragma once
// Firing of clip events: every script behaviour of the animated game object that has a method of
// the event's name is called, with at most one argument chosen by the method's parameter type.
// Legacy states and (later) the Animator fire through FireAnimationEvent.

#include "Animation/AnimationCurveRecords.h"
#include "Mono/MonoTypes.h"

class AnimationState;
namespace Qorva { class Component; }

// The animation module's managed classes (built on first use, again after every assembly load).
struct AnimationScriptingClasses
{
    MonoClass* animationEvent;               // logged
    MonoClass* animationState;
    MonoClass* animator;
    MonoClass* animatorClipInfo;
    MonoClass* animatorStateInfo;            // logged
    MonoClass* animatorTransitionInfo;       // logged
    MonoClass* animationClipPlayable;        // the playables: "QorvaEngine.Experimental.Director"
    MonoClass* animationLayerMixerPlayable;
    MonoClass* animationMixerPlayable;
    MonoClass* animationPlayable;
    MonoClass* animatorControllerPlayable;
    MonoClass* customAnimationPlayable;      // logged
    MonoClass* humanBone;                    // logged
    MonoClass* skeletonBone;                 // logged
};
const AnimationScriptingClasses& GetAnimationScriptingClasses();
void FillAnimationScriptingClasses();
void ClearAnimationScriptingClasses();
// Whether the table is built (tests).
bool HasAnimationScriptingClasses();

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
