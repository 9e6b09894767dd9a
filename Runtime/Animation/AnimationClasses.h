#pragma once
// The animation subsystem's classes and process-wide services, as the player starts them.

// Class registration of Motion and AnimationClip (before Object::InitializeAllClasses).
void RegisterAnimationClasses();
// The property binding cache and the legacy curve binder (after class initialisation).
void StartAnimationServices();
void StopAnimationServices();
