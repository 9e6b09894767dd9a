#pragma once
// AnimatorOverrideController (class id 221): a controller that plays another controller with some
// of its clips replaced. It forwards the controller operations to the controller it overrides,
// presents that controller's clips with the overrides put in, and builds its own clip set
// bindings from them.

#include "Animation/RuntimeAnimatorController.h"

class AnimatorOverrideController : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
public:
    AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const ControllerConstant* GetControllerConstant(bool buildWhenMissing) override;
    ClipSetBindings* GetAnimationSetBindings() override;
    const AnimationClipReferences& GetAnimationClips() override { return GetEffectiveClips(); }
    QorvaStr StringFromID(uint32_t id) override;
    const dynamic_array<PPtr<Object>>* GetStateMachineBehaviours() override;
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() override;
    bool IsMultiThreadedStateMachine() override;
    AnimationClipOverrides* GetClipOverrides() override { return &m_Clips; }
    void CollectAnimationClips(AnimationClipReferences& out) override { CollectOverrideClips(out); }
    virtual void BuildAnimationSet();
    virtual void ClearAnimationSet();

    RuntimeAnimatorController* GetController() const { return m_Controller.Dereference(); }
    // Refuses an override controller (nesting), with an error.
    void SetController(RuntimeAnimatorController* controller);
    // The controller's clips, each replaced by its override when that resolves.
    const AnimationClipReferences& GetEffectiveClips();
    // The same walk with the overrides as stored (null or not resolving too).
    void CollectOverrideClips(AnimationClipReferences& out);
    // The controller's first clip of that name: its override (effective: only one that resolves,
    // else the clip itself; not effective: as stored), the clip without a pair, null without one.
    AnimationClip* GetClipByName(const char* name, bool effective);
    AnimationClip* GetClip(AnimationClip* baseClip, bool effective);
    void SetClipByName(const char* name, AnimationClip* clip, bool notify);
    void SetClip(AnimationClip* baseClip, AnimationClip* clip, bool notify);
    void SetDirty();
    // Scripts: the controller's own clips (none without a controller).
    void GetOriginalClips(AnimationClipReferences& out);

    const AnimationClipOverrides& GetOverrides() const { return m_Clips; }
    bool HasAnimationSet() const { return m_AnimationSet != nullptr; }

private:
    AnimationClip* FindControllerClipByName(const char* name);
    AnimationClipOverride* FindPair(int originalInstanceID);
    void SendModified();

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrides m_Clips;
    ClipSetBindings* m_AnimationSet;
    UserListNode m_ControllerNode;
    AnimationClipReferences m_EffectiveClips;
};

// The controller an animator finally plays: override controllers are followed through their
// controllers; a chain that comes back to a controller already passed stops there.
RuntimeAnimatorController* ResolveInnermostController(RuntimeAnimatorController* controller);

void RegisterAnimatorOverrideControllerClass();

template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}
