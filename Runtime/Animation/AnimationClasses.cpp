/*
 * Registers the animation classes, and starts and stops the process-wide services they share.
 * While these run, the engine reaches animators through one interface object, which takes plain
 * Object pointers and casts them to Animator itself. The start creates that object only if no
 * other is installed, and the stop takes back only what the start put in place, so an interface or
 * skinning function set by another module is left alone.
 */
#include "Animation/AnimationClasses.h"

#include "Animation/AnimationClip.h"
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Constants/HumanCurveNames.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorSkinning.h"
#include "Animation/AnimatorOverrideController.h"
#include "Animation/Avatar.h"
#include "Animation/HumanTrait.h"
#include "Animation/PropertyBinding.h"
#include "Animation/StateMachineBehaviourMethods.h"
#include "Animation/Avatar.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/Modules/ModuleInterfaces.h"

namespace
{
// The animation module's interface to the rest of the engine.
class AnimationInterface : public IAnimation
{
public:
    // Maps each path hash to the first skeleton node whose m_ID equals it: node ids {7, 9} and
    // hash 9 give index 1. The first hash without a node ends the call with false, leaving later
    // entries unwritten, so the indices may be used only when the result is true. A count of 0
    // succeeds and writes nothing.
    bool GetBoneSkeletonIndices(Object* object, const uint32_t* pathHashes, int count, uint16_t* indices) override
    {
        Animator* animator = dynamic_cast<Animator*>(object);
        if (animator == nullptr || animator->GetHasTransformHierarchy())
            return false;
        animator->EnsureInitialized();
        const AvatarConstant* constant = animator->GetBindings().avatarConstant;
        const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
        if (skeleton == nullptr || skeleton->NodeCount() == 0 || animator->GetBindings().ownsAvatarConstant)
            return false;
        for (int i = 0; i < count; ++i)
        {
            indices[i] = 0xFFFF;
            for (uint32_t n = 0; n < skeleton->NodeCount(); ++n)
                if (skeleton->m_ID[n] == pathHashes[i])
                {
                    indices[i] = uint16_t(n);
                    break;
                }
            if (indices[i] == 0xFFFF)
            {
                Avatar* avatar = animator->GetAvatar();
                ErrorStringObject(Format("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated "
                                         "in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                                         avatar != nullptr ? avatar->GetName() : "NULL"),
                                  avatar);
                return false;
            }
        }
        return true;
    }
    // The leading :: picks the free function; without it the call would find this method again and
    // recurse.
    void RegisterCustomBinding(int classID, int customType, CustomBindingHandler* handler) override
    {
        ::RegisterCustomBinding(classID, customType, handler);
    }
    // Gives null for a null object or one that is no Animator, so test the result before use.
    JobGroupID* GetAnimatorJobFence(Object* object) override
    {
        Animator* animator = dynamic_cast<Animator*>(object);
        return animator != nullptr ? &animator->GetJobFence() : nullptr;
    }
};

// Set only while the interface object created here exists; it stays null when another interface
// was found at the start.
AnimationInterface* gRegistry = nullptr;
}  // namespace

void RegisterAnimationClasses()
{
    // In the module's order: clips, controllers, the Animator, avatars, override controllers.
    RegisterAnimationClipClass();
    RegisterAnimatorControllerClass();
    RegisterAnimatorClass();
    RegisterAvatarClass();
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
    // The second test keeps a repeated start from allocating a new object over the one still held
    // here.
    if (GetIAnimation() == nullptr && gRegistry == nullptr)
    {
        gRegistry = QORVA_NEW(AnimationInterface, kMemAnimation)();
        SetIAnimation(gRegistry);
    }
    gCalculateAnimatorSkinMatricesFunc = CalculateAnimatorSkinMatrices;
}

void StopAnimationServices()
{
    if (gCalculateAnimatorSkinMatricesFunc == CalculateAnimatorSkinMatrices)
        gCalculateAnimatorSkinMatricesFunc = nullptr;
    if (gRegistry != nullptr)
    {
        // The pointer is withdrawn before the delete, so that GetIAnimation cannot hand out a
        // freed object.
        if (GetIAnimation() == gRegistry)
            SetIAnimation(nullptr);
        QORVA_DELETE(gRegistry, kMemAnimation);
        gRegistry = nullptr;
    }
    HumanTrait::CleanupNameLists();
    DestroyPropertyBindingCache();
}
