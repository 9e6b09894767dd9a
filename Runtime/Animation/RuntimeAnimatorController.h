#pragma once
// RuntimeAnimatorController (class id 93, abstract): what an Animator plays. It keeps two user
// lists: the animators that use it, and the one linked with every clip it plays (so that a clip's
// change reaches it). Its controller operations are virtual; the override controller fills them
// by forwarding to the controller it overrides.

#include "Animation/ClipSetBindings.h"
#include "GameManagers/UserList.h"
#include "Objects/BaseClasses/EditorExtension.h"

class AnimationClip;

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

typedef dynamic_array<PPtr<AnimationClip>> AnimationClipReferences;
typedef dynamic_array<AnimationClipOverride> AnimationClipOverrides;

class RuntimeAnimatorController : public NamedObject
{
    DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    // Tells the users, then clears both lists.
    void MainThreadCleanup() override;

    // --- controller operations, in slot order ---
    virtual const ControllerConstant* GetControllerConstant(bool buildWhenMissing) = 0;
    virtual ClipSetBindings* GetAnimationSetBindings() = 0;
    virtual const AnimationClipReferences& GetAnimationClips() = 0;
    virtual QorvaStr StringFromID(uint32_t id) = 0;
    virtual const dynamic_array<PPtr<Object>>* GetStateMachineBehaviours() { return nullptr; }
    virtual bool IsMultiThreadedStateMachine() = 0;
    virtual AnimationClipOverrides* GetClipOverrides() { return nullptr; }
    // Links the clip user list with every clip of CollectAnimationClips that resolves.
    virtual void LinkClipUsers();
    virtual void CollectAnimationClips(AnimationClipReferences& out) = 0;

    UserList& GetAnimatorUsers() { return m_AnimatorUsers; }
    UserList& GetClipUsers() { return m_ClipUsers; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    UserList m_AnimatorUsers;
    UserList m_ClipUsers;
};

void RegisterRuntimeAnimatorControllerClass();
