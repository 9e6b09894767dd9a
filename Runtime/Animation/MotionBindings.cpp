// The internal calls of QorvaEngine.Motion, answered by the native motion (an AnimationClip). The
// core registration list has no group for them: the animation module registers their table after
// the list, with the modules' tables.
#include "Animation/Motion.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "MotionModuleBindings.gen.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"

namespace
{
Motion& MotionOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    Motion* motion = dynamic_cast<Motion*>(native);
    if (motion == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *motion;
}
}  // namespace

extern "C" {
float Motion_get_averageDuration(MonoObject* self) { return MotionOf(self).GetAverageDuration(); }
float Motion_get_averageAngularSpeed(MonoObject* self) { return MotionOf(self).GetAverageAngularSpeed(); }
void Motion_INTERNAL_get_averageSpeed(MonoObject* self, Vector3f* value) { *value = MotionOf(self).GetAverageSpeed(); }
float Motion_get_apparentSpeed(MonoObject* self) { return MotionOf(self).GetApparentSpeed(); }
uint8_t Motion_get_isHumanMotion(MonoObject* self) { return MotionOf(self).IsHumanMotion() ? 1 : 0; }
uint8_t Motion_get_isLooping(MonoObject* self) { return MotionOf(self).IsLooping() ? 1 : 0; }
uint8_t Motion_get_legacy(MonoObject* self) { return MotionOf(self).IsLegacy() ? 1 : 0; }
uint8_t Motion_ValidateIfRetargetable(MonoObject* self, uint8_t)
{
    MotionOf(self);
    return 0;
}
uint8_t Motion_get_isAnimatorMotion(MonoObject* self)
{
    MotionOf(self);
    return 0;
}
}  // extern "C"

void RegisterMotionBindings() { RegisterBindingGroup(kMotionBindingNames, kMotionBindingFunctions); }
void RegisterAvatarBindings();
void RegisterAnimationPlayableBindings();

namespace
{
// The animation module's record: until the module's own classes and interfaces arrive, it
// registers the motion bindings, after whatever another part of the module registered first
// (legacy animation's, whose library may be initialised before this one).
void (*gOtherAnimationBindings)() = nullptr;
void RegisterAnimationModuleBindings()
{
    if (gOtherAnimationBindings != nullptr)
        gOtherAnimationBindings();
    RegisterMotionBindings();
    RegisterAvatarBindings();
    RegisterAnimationPlayableBindings();
}
struct AnimationModuleRecord
{
    AnimationModuleRecord()
    {
        ModuleCallbacks callbacks = GetModuleCallbacks(kModuleAnimation);
        gOtherAnimationBindings = callbacks.registerICalls;
        callbacks.registerICalls = RegisterAnimationModuleBindings;
        SetModuleCallbacks(kModuleAnimation, callbacks);
    }
} gAnimationModuleRecord;
}  // namespace
