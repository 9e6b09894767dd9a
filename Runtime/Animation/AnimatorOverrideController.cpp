/*
 * Stands in for another controller with some of its clips replaced. Questions about state
 * machines, names and behaviours are passed on to the wrapped controller, while the clips come
 * from a list of original and override pairs. The clip set built from both is made on demand and
 * kept until the controller, a pair or a clip changes. Each such change first drops the set where
 * needed and then tells the users, who fetch the new one through GetAnimationSetBindings. A node
 * registered with the wrapped controller brings its change messages here.
 */
#include "Animation/AnimatorOverrideController.h"

#include "Animation/AnimationClip.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/TransferRedirects.h"

#include <cstring>

IMPLEMENT_OBJECT_CLASS(AnimatorOverrideController, "AnimatorOverrideController", false, false)

AnimatorOverrideController::AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode),
      m_Clips(kMemAnimation),
      m_AnimationSet(nullptr),
      m_ControllerNode(this),
      m_EffectiveClips(kMemAnimation)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    ClearAnimationSet();
    m_ControllerNode.Clear();
}

void AnimatorOverrideController::SendModified() { m_AnimatorUsers.SendMessageA(kDidModifyAnimatorController); }

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading can happen more than once for the same object, so the node leaves its old user list
    // before it is added to the current controller's.
    m_ControllerNode.Clear();
    if (RuntimeAnimatorController* controller = m_Controller.Dereference())
        controller->GetAnimatorUsers().AddUser(m_ControllerNode);
    SendModified();
    // A receiver of the message above may already have asked for the bindings and had them built,
    // so they are built here only if still absent.
    if (m_AnimationSet == nullptr)
        BuildAnimationSet();
}

void AnimatorOverrideController::MainThreadCleanup()
{
    m_ControllerNode.Clear();
    Super::MainThreadCleanup();
}

const ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool build)
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    return controller ? controller->GetControllerConstant(build) : nullptr;
}

ClipSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    // Null means not built. Without a controller constant the build leaves it null, so callers
    // must expect null, and the next call tries again.
    if (m_AnimationSet == nullptr)
        BuildAnimationSet();
    return m_AnimationSet;
}

QorvaStr AnimatorOverrideController::StringFromID(uint32_t id)
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    return controller ? controller->StringFromID(id) : QorvaStr();
}

const dynamic_array<PPtr<Object>>* AnimatorOverrideController::GetStateMachineBehaviours()
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    return controller ? controller->GetStateMachineBehaviours() : nullptr;
}

const StateMachineBehaviourVectorDescription* AnimatorOverrideController::GetBehaviourDescription()
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    return controller ? controller->GetBehaviourDescription() : nullptr;
}

bool AnimatorOverrideController::IsMultiThreadedStateMachine()
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    return controller ? controller->IsMultiThreadedStateMachine() : false;
}

// Linear search by the original clip's instance ID; the first of several equal pairs wins. The
// pointer goes into m_Clips, so it must not be kept across a change of that list.
AnimationClipOverride* AnimatorOverrideController::FindPair(int id)
{
    for (AnimationClipOverride& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == id)
            return &pair;
    return nullptr;
}

// Gives one clip per clip of the controller, in the same order. With clips A, B, C and a pair B to
// X the result is A, X, C; if X is unset or cannot be loaded it is A, B, C. The returned list is a
// member that the next call refills.
const AnimationClipReferences& AnimatorOverrideController::GetEffectiveClips()
{
    m_EffectiveClips.clear();
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    if (controller == nullptr)
        return m_EffectiveClips;
    const AnimationClipReferences clips = controller->GetAnimationClips();
    for (const PPtr<AnimationClip>& clip : clips)
    {
        // An empty reference has ID 0 and could match a pair whose original is also empty, so it
        // is not looked up.
        const AnimationClipOverride* pair = clip.GetInstanceID() != 0 ? FindPair(clip.GetInstanceID()) : nullptr;
        if (pair != nullptr && pair->m_OverrideClip.Dereference() != nullptr)
            m_EffectiveClips.push_back(pair->m_OverrideClip);
        else
            m_EffectiveClips.push_back(clip);
    }
    return m_EffectiveClips;
}

void AnimatorOverrideController::CollectOverrideClips(AnimationClipReferences& out)
{
    out.clear();
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    if (controller == nullptr)
        return;
    const AnimationClipReferences clips = controller->GetAnimationClips();
    for (const PPtr<AnimationClip>& clip : clips)
    {
        const AnimationClipOverride* pair = clip.GetInstanceID() != 0 ? FindPair(clip.GetInstanceID()) : nullptr;
        // Unlike GetEffectiveClips, this keeps an unset override: with a pair B to nothing, A, B,
        // C becomes A, empty, C. Clips without a pair are passed on as they are.
        out.push_back(pair != nullptr ? pair->m_OverrideClip : clip);
    }
}

void AnimatorOverrideController::GetOriginalClips(AnimationClipReferences& out)
{
    out.clear();
    if (RuntimeAnimatorController* controller = m_Controller.Dereference())
        out = controller->GetAnimationClips();
}

AnimationClip* AnimatorOverrideController::FindControllerClipByName(const char* name)
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    if (controller == nullptr || name == nullptr)
        return nullptr;
    for (const PPtr<AnimationClip>& reference : controller->GetAnimationClips())
        if (AnimationClip* clip = reference.Dereference())
            if (std::strcmp(clip->GetName(), name) == 0)
                return clip;
    return nullptr;
}

// A clip without a pair is returned itself in both modes. With a pair, effective falls back to the
// original when the override is unset, while the plain mode returns null then, so a caller can
// tell that nothing is assigned.
AnimationClip* AnimatorOverrideController::GetClipByName(const char* name, bool effective)
{
    AnimationClip* clip = FindControllerClipByName(name);
    if (clip == nullptr)
        return nullptr;
    const AnimationClipOverride* pair = FindPair(clip->GetInstanceID());
    if (pair == nullptr)
        return clip;
    AnimationClip* overriding = pair->m_OverrideClip.Dereference();
    if (effective)
        return overriding ? overriding : clip;
    return overriding;
}

AnimationClip* AnimatorOverrideController::GetClip(AnimationClip* baseClip, bool effective)
{
    return baseClip ? GetClipByName(baseClip->GetName(), effective) : nullptr;
}

// A name the controller does not know changes nothing and sends no message. A null clip keeps the
// pair but empties its override, which brings the original back in the effective list.
void AnimatorOverrideController::SetClipByName(const char* name, AnimationClip* clip, bool notify)
{
    AnimationClip* original = FindControllerClipByName(name);
    if (original == nullptr)
        return;
    if (AnimationClipOverride* pair = FindPair(original->GetInstanceID()))
        pair->m_OverrideClip = PPtr<AnimationClip>(clip);
    else
    {
        AnimationClipOverride added;
        added.m_OriginalClip = PPtr<AnimationClip>(original);
        added.m_OverrideClip = PPtr<AnimationClip>(clip);
        m_Clips.push_back(added);
    }
    // notify decides only whether the built clip set is dropped; the message to the users goes out
    // in both cases.
    if (notify)
        ClearAnimationSet();
    SendModified();
}

void AnimatorOverrideController::SetClip(AnimationClip* baseClip, AnimationClip* clip, bool notify)
{
    if (baseClip != nullptr)
        SetClipByName(baseClip->GetName(), clip, notify);
}

void AnimatorOverrideController::SetController(RuntimeAnimatorController* controller)
{
    // Nesting is refused with an error, and the controller set before stays in place.
    if (controller != nullptr && controller->IsDerivedFrom(kClassIDAnimatorOverrideController))
    {
        ErrorStringObject(Format("Cannot nest AnimatorOverrideController '%s' with '%s'.", controller->GetName(), GetName()), this);
        return;
    }
    // Setting the same controller again returns early, which spares the users a rebuild.
    if (PPtr<RuntimeAnimatorController>(controller).GetInstanceID() == m_Controller.GetInstanceID())
        return;
    // The node must leave the old controller's user list before it joins the new one, or changes
    // of the old controller would still arrive here.
    m_ControllerNode.Clear();
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    if (controller != nullptr)
        controller->GetAnimatorUsers().AddUser(m_ControllerNode);
    ClearAnimationSet();
    SendModified();
}

void AnimatorOverrideController::BuildAnimationSet()
{
    ClearAnimationSet();
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    const ControllerConstant* constant = controller ? controller->GetControllerConstant(true) : nullptr;
    if (constant == nullptr)
    {
        // With no controller data the override pairs are given up together with their memory, and
        // the set stays null.
        m_Clips.clear_dealloc();
        return;
    }
    LinkClipUsers();
    const AnimationClipReferences& clips = GetEffectiveClips();
    m_AnimationSet = CreateClipSetBindingsFromReferences(clips.data(), uint32_t(clips.size()), *constant);
}

void AnimatorOverrideController::ClearAnimationSet()
{
    DestroyClipSetBindings(m_AnimationSet);
    m_AnimationSet = nullptr;
}

void AnimatorOverrideController::SetDirty()
{
    // The set is dropped before the message goes out, so a user that asks for the bindings while
    // handling it gets a newly built set and not the old one.
    ClearAnimationSet();
    SendModified();
}

RuntimeAnimatorController* ResolveInnermostController(RuntimeAnimatorController* controller)
{
    // The chain is followed at most once around: a controller met again ends it.
    dynamic_array<RuntimeAnimatorController*> passed(kMemTempAlloc);
    while (controller != nullptr && controller->IsDerivedFrom(kClassIDAnimatorOverrideController))
    {
        // For a chain A to B to A the walk passes A and B, meets A again and returns it. The
        // result can therefore be an override controller, and it is null when the chain ends
        // without a controller.
        for (RuntimeAnimatorController* seen : passed)
            if (seen == controller)
                return controller;
        passed.push_back(controller);
        controller = static_cast<AnimatorOverrideController*>(controller)->GetController();
    }
    return controller;
}

namespace
{
void HandleChange(void* receiver, int, MessageData&) { static_cast<AnimatorOverrideController*>(receiver)->SetDirty(); }

void RegisterOverrideAndRedirects()
{
    // The base class is registered before the class derived from it.
    RegisterRuntimeAnimatorControllerClass();
    AnimatorOverrideController::RegisterClassA();
    RegisterTransferRedirects<AnimatorOverrideController>();
}

void InitializeOverrideClass()
{
    // A changed controller, a changed clip and a deleted clip share one handler, since all three
    // make the built clip set out of date.
    GameObject::RegisterMessageHandler(kClassIDAnimatorOverrideController, kDidModifyAnimatorController, HandleChange, 0);
    GameObject::RegisterMessageHandler(kClassIDAnimatorOverrideController, kDidModifyMotion, HandleChange, 0);
    GameObject::RegisterMessageHandler(kClassIDAnimatorOverrideController, kDidDeleteMotion, HandleChange, 0);
}
}  // namespace

void RegisterAnimatorOverrideControllerClass()
{
    RegisterInitializeClassCallback(kClassIDAnimatorOverrideController, RegisterOverrideAndRedirects, InitializeOverrideClass, nullptr,
                                    []() {});
}
