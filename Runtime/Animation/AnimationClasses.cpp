#include "Animation/AnimationClasses.h"

#include "Animation/AnimationClip.h"
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Constants/HumanCurveNames.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorOverrideController.h"
#include "Animation/Avatar.h"
#include "Animation/HumanTrait.h"
#include "Animation/PropertyBinding.h"
#include "Animation/StateMachineBehaviourMethods.h"
#include "Objects/Modules/ModuleInterfaces.h"

namespace
{
// The animation interface until the animation module brings its own: slot 1 only.
class CustomBindingRegistry : public IAnimation
{
public:
    void RegisterCustomBinding(int classID, int customType, CustomBindingHandler* handler) override
    {
        ::RegisterCustomBinding(classID, customType, handler);
    }
};

CustomBindingRegistry* gRegistry = nullptr;
}  // namespace

void RegisterAnimationClasses()
{
    RegisterAnimationClipClass();
    RegisterAvatarClass();
    RegisterAnimatorControllerClass();
    RegisterAnimatorOverrideControllerClass();
}

void StartAnimationServices()
{
    CreatePropertyBindingCache();
    HumanTrait::InitializeNameLists();
    BuildHumanCurveNameTable();
    // Before any controller constant is read.
    RegisterControllerConstantNameConversions();
    // Before any script cache is built.
    RegisterStateMachineBehaviourMethods();
    if (GetIAnimation() == nullptr && gRegistry == nullptr)
    {
        gRegistry = QORVA_NEW(CustomBindingRegistry, kMemAnimation)();
        SetIAnimation(gRegistry);
    }
}

void StopAnimationServices()
{
    if (gRegistry != nullptr)
    {
        if (GetIAnimation() == gRegistry)
            SetIAnimation(nullptr);
        QORVA_DELETE(gRegistry, kMemAnimation);
        gRegistry = nullptr;
    }
    HumanTrait::CleanupNameLists();
    DestroyPropertyBindingCache();
}
