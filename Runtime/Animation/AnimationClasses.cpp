#include "Animation/AnimationClasses.h"

#include "Animation/AnimationClip.h"
#include "Animation/PropertyBinding.h"

void RegisterAnimationClasses() { RegisterAnimationClipClass(); }

void StartAnimationServices() { CreatePropertyBindingCache(); }
void StopAnimationServices() { DestroyPropertyBindingCache(); }
