#include "Animation/AnimationClasses.h"

#include "Animation/AnimationClip.h"

void RegisterAnimationClasses() { RegisterAnimationClipClass(); }

void StartAnimationServices() {}
void StopAnimationServices() {}
