// The Animator's part of sampling a clip onto its game object: a binding set of its own (the
// skeleton forced) over bindings made from the clip alone, the clip evaluated at one time as a clip
// playable does, and the values written into the hierarchy and the bound properties.
#include "Animation/Animator.h"

#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/AnimatorValueBinding.h"
#include "Animation/Avatar.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/AvatarRootAdvance.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

// SampleAnimation can return with the set half built and leaves it that way, so this runs at the
// start of its next build and has to cope with members that are still null.
void Animator::ReleaseSampleBindings()
{
    AvatarBindingSet& set = m_SampleBindings;
    // The value binding keeps a raw pointer to the animation set of the clip bindings, so it goes
    // before them.
    DestroyAnimatorValueBinding(set.genericBindings);
    set.genericBindings = nullptr;
    // Clip bindings are destroyed only when this set made them; the pointer and the flag are
    // cleared either way.
    if (set.ownsClipBindings)
        DestroyClipSetBindings(set.clipBindings);
    set.clipBindings = nullptr;
    set.ownsClipBindings = false;
    if (set.result != nullptr)
    {
        // Motion, values and mask are freed and nulled here, so that ReleaseBindingSet, which runs
        // last, finds no stale pointers in the result.
        FreeMotionOutput(set.result->motion, m_Allocator);
        set.result->motion = nullptr;
        DestroyValueArray(set.result->values, m_Allocator);
        set.result->values = nullptr;
        DestroyValueArrayMask(set.result->valueMask, m_Allocator);
        set.result->valueMask = nullptr;
    }
    ReleaseBindingSet(set, m_SampleAvatarMemory);
}

// Returns true only when the clip had muscle data and was evaluated; the default-pose branch at
// the end writes transforms and still returns false. A legacy clip or an Animator without a
// controller is turned away before anything is released, so the previous sample's bindings survive
// such a call.
bool Animator::SampleAnimation(AnimationClip& clip, float time)
{
    if (clip.IsLegacy() || m_Controller.Dereference() == nullptr)
        return false;
    // The bindings are rebuilt for each sample and stay in m_SampleBindings after the return, so
    // those of the previous call go first.
    ReleaseSampleBindings();
    AvatarBindingSet& set = m_SampleBindings;
    Avatar* avatar = m_Avatar.Dereference();
    BuildBindingSet(set, avatar != nullptr ? avatar->GetConstant() : nullptr, true, m_SampleAvatarMemory);
    Transform* root = GetAvatarRoot();
    GameObject* go = GetGameObjectPtr();
    Transform* own = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (set.avatarConstant == nullptr || set.result == nullptr || set.input == nullptr || root == nullptr)
        return false;
    const bool human = IsHumanAvatar(set.avatarConstant);

    // Bindings of this clip alone; every constant curve is written (nothing is skipped).
    AnimationClip* clips[1] = {&clip};
    set.clipBindings = CreateClipSetBindingsForClips(clips, 1);
    set.ownsClipBindings = true;
    if (set.clipBindings == nullptr || set.clipBindings->animationSet == nullptr)
        return false;
    // With a transform hierarchy the curves bind to transforms below the root. Without one they
    // bind to skeleton nodes and the binding has no transform targets, which leaves
    // WriteTransformValues below nothing to write. The null controller means that no layer flags
    // or parameter defaults are made.
    set.genericBindings = m_HasTransformHierarchy
                              ? CreateAnimatorValueBinding(*set.clipBindings, *root, set.avatarConstant, nullptr, false)
                              : CreateOptimizedAnimatorValueBinding(*set.clipBindings, *root, set.avatarConstant, nullptr, nullptr, false);
    if (set.genericBindings == nullptr || set.genericBindings->valueSet.layout == nullptr)
        return false;
    const AnimatorValueSet& valueSet = set.genericBindings->valueSet;
    FillAnimatorEvaluationResult(*set.result, false, *valueSet.layout, m_Allocator);

    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    if (muscle != nullptr && muscle->m_Clip.Get() != nullptr)
    {
        AnimationEvaluationConstant constant;
        constant.dataset = valueSet.layout;
        // The defaults were read while the binding was created: from the scene's transforms, or
        // from the avatar's pose in the optimised case.
        constant.defaultValues = valueSet.values;
        constant.avatar = set.avatarConstant;
        constant.clipBindings = set.clipBindings->animationSet;
        constant.gravityWeightIndex = set.clipBindings->animationSet->gravityWeightIndex;
        constant.humanoid = human;
        constant.noSecondPose = true;
        AnimationEvaluationOutput* output = CreateEvaluationOutput(*valueSet.layout, false, human, true, m_Allocator);
        if (output == nullptr)
            return false;
        // The clip evaluated at the time as the graph's clip playable evaluates it.
        AnimationClipPlayable* playable = QORVA_NEW(AnimationClipPlayable, kMemDirector)();
        playable->SetClip(PPtr<AnimationClip>(&clip));
        // Both times are equal, so the playable sees a step of zero length and no movement from an
        // earlier time.
        playable->m_Time = playable->m_PreviousTime = time;
        playable->PrepareEvaluation(&constant);
        AnimationEvaluationInput input;
        input.animator = set.input;
        AnimationOutputSlot slot{output, false};
        playable->Evaluate(constant, input, slot);
        // The output belongs to this method, so the playable can go before the values are applied.
        GetDirectorManager().DestroyPlayable(playable);

        if (human && output->humanPose != nullptr && set.result->humanPose != nullptr && set.result->humanPoseIK != nullptr &&
            set.workspace != nullptr && set.rootState != nullptr)
        {
            // Both pose copies must be in place before PrepareHumanIKPose, which is handed the
            // whole result.
            HumanPoseCopy(*set.result->humanPose, *output->humanPose, false);
            HumanPoseCopy(*set.result->humanPoseIK, *set.result->humanPose, false);
            PrepareHumanIKPose(*set.avatarConstant, *set.input, *set.result, *set.rootState, *set.workspace, true);
            ApplyTwistAndMerge(*set.avatarConstant, *set.rootState, *set.workspace, *set.result);
        }
        ApplyFloatValues(*set.genericBindings, *output->values);
        ApplyObjectReferenceValues(*set.genericBindings, *output->values);
        if (human && set.transformBindings != nullptr && set.result->skeletonPose != nullptr)
            ApplyPoseToTransforms(*set.transformBindings, set.result->skeletonPose->m_X.data(), true);
        // Runs after the skeleton pose: generic curves on nodes outside the human rig have the
        // last word, while human bones have no target in the binding and keep the pose. Nothing is
        // excluded, so curves on the root are written too.
        WriteTransformValues(*set.genericBindings, *output->values, nullptr);
        // WriteTransformValues sets transforms without notification, so the change is reported
        // once here, after the last write.
        if (own != nullptr)
            own->SendTransformChangedToModifiedTransforms();
        FreeEvaluationOutput(output, m_Allocator);
        return true;
    }
    // A clip without runtime data: a humanoid takes its default human pose.
    if (human && set.result->humanPose != nullptr && set.result->humanPoseIK != nullptr && set.workspace != nullptr &&
        set.rootState != nullptr && set.transformBindings != nullptr && set.result->skeletonPose != nullptr)
    {
        // There is no evaluation output here, so the initialised human pose stands in for a
        // sampled one and goes through the same IK, twist and write steps.
        HumanPoseInit(*set.result->humanPose);
        HumanPoseCopy(*set.result->humanPoseIK, *set.result->humanPose, false);
        PrepareHumanIKPose(*set.avatarConstant, *set.input, *set.result, *set.rootState, *set.workspace, true);
        ApplyTwistAndMerge(*set.avatarConstant, *set.rootState, *set.workspace, *set.result);
        ApplyPoseToTransforms(*set.transformBindings, set.result->skeletonPose->m_X.data(), true);
        if (own != nullptr)
            own->SendTransformChangedToModifiedTransforms();
    }
    return false;
}
