#pragma once
// The animation subsystem's classes and process-wide services, as the player starts them.

// Class registration of Motion, AnimationClip, Avatar, RuntimeAnimatorController and
// AnimatorOverrideController (before Object::InitializeAllClasses).
void RegisterAnimationClasses();
// The property binding cache, the human name lists and curve names, the state machine message slots of the
// script cache, the legacy curve binder, and (while no animation module set one) the
// animation interface whose slot 1 registers custom binding handlers with the cache. Started before
// the classes initialise, since their initialisation registers the handlers.
void StartAnimationServices();
void StopAnimationServices();
