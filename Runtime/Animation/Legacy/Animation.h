#pragma once
// Animation (class id 111): the legacy animation component. It owns a list of legacy clips, one
// AnimationState per clip (plus queued clones), advances the states every frame or fixed step
// (LegacyAnimationManager), blends their curves into the transforms and properties of its
// hierarchy, and is driven by scripts (play, cross-fade, blend, queue, stop, add and remove clips).

#include "Animation/AnimationClip.h"
#include "Animation/Legacy/AnimationState.h"
#include "Animation/PropertyBinding.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class Renderer;
class Transform;

// One curve of the component's clips bound to its target; activeStateMask has bit i set when
// slot i of the active-state cache drives it.
struct LegacyBoundCurve : LegacyCurveTarget
{
    uint32_t activeStateMask = 0;
};

class Animation : public Behaviour
{
    DECLARE_OBJECT_CLASS(Animation, Behaviour)
public:
    enum
    {
        kDirtyCurves = 1,
        kDirtyLayer = 2,
        kMaxActiveStates = 32
    };
    // Play modes: bit 4 stops the states of every layer; 1 given to Play queues instead.
    enum
    {
        kStopSameLayer = 0,
        kPlayQueuedMode = 1,
        kStopAll = 4
    };
    struct QueuedAnimation
    {
        int playMode;
        float fadeLength;
        AnimationState* state;
    };
    typedef std::vector<AnimationState*, stl_allocator<AnimationState*, kMemAnimation> > States;
    typedef std::vector<PPtr<AnimationClip>, stl_allocator<PPtr<AnimationClip>, kMemAnimation> > Clips;
    typedef std::vector<QueuedAnimation, stl_allocator<QueuedAnimation, kMemAnimation> > Queue;

    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();
    static void CleanupClass();

    // --- Object / Behaviour operations ---
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- the component (its frame, its states, culling) ---
    void UpdateAnimation(double time);
    void BuildAnimationStates();
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetAnimatePhysics(bool on);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetCullingType(int type);
    int GetCullingType() const { return m_CullingType; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool on) { m_PlayAutomatically = on; }
    bool IsVisible() const { return m_Visible; }
    AnimationClip* ValidateLegacyClip(AnimationClip* clip);
    void CollectRenderers(Transform& transform);
    void ReleaseRenderers();
    void RecomputeVisibility();
    static void OnRendererEvent(void* component, void* renderer, int event);

    // --- sampling and blending ---
    void BlendAndApply();
    void ValidateBoundCurves();
    void RebuildBindings();
    bool RebuildActiveStates();
    void BlendActiveStates();
    void BlendAllStates();
    void BlendAdditiveStates();
    void SendTransformChanged();

    // --- playback control ---
    AnimationState* GetState(const QorvaStr& name);
    int GetStateCount();
    AnimationState* GetStateAtIndex(int index);
    bool IsPlaying() const;
    bool IsPlaying(const QorvaStr& name);
    void CrossFade(AnimationState& state, float fadeLength, int playMode, bool clearQueue);
    void CrossFade(const QorvaStr& name, float fadeLength, int playMode);
    void Blend(AnimationState& state, float targetWeight, float fadeLength);
    void Blend(const QorvaStr& name, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int playMode);
    AnimationState* QueueCrossFade(const QorvaStr& name, float fadeLength, int queueMode, int playMode);
    bool Play(const QorvaStr& name, int playMode);
    bool PlayDefaultAnimation(int playMode);
    void Stop();
    void Stop(const QorvaStr& name);
    void Rewind();
    void Rewind(const QorvaStr& name);
    void Sample();
    void SyncLayer(int layer);
    void AddClip(AnimationClip& clip, const QorvaStr& name, int firstFrame, int lastFrame, bool addLoopFrame);
    void AddClip(AnimationClip& clip) { AddClip(clip, clip.GetName(), INT32_MIN, INT32_MAX, false); }
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const QorvaStr& name);
    int GetClipCount() const { return int(m_Animations.size()); }
    bool UpdateQueuedAnimations();

    // --- data ---
    PPtr<AnimationClip> GetClip() const { return m_Animation; }
    void SetClip(PPtr<AnimationClip> clip) { m_Animation = clip; }
    Clips& GetClips() { return m_Animations; }
    const States& GetStates() const { return m_AnimationStates; }
    const Queue& GetQueue() const { return m_Queued; }
    const dynamic_array<LegacyBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    uint32_t GetTransformChangedMask() const { return m_TransformChangedMask; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    const dynamic_array<Renderer*>& GetRenderers() const { return m_Renderers; }
    int GetDirtyMask() const { return m_DirtyMask; }
    bool IsInManagerList() const { return m_AnimationListNode.IsInList(); }
    ListNode<Animation>& GetListNode() { return m_AnimationListNode; }

private:
    void SortStates();
    AnimationState* MakeQueuedClone(AnimationState& state);
    bool OwnsState(const AnimationState* state) const;
    // Deletes the state (or, while it runs inside an update, stops it and leaves it to the walk)
    // and drops the queue entries that name it.
    void DeleteState(size_t index);
    void DropQueueEntriesOf(const AnimationState* state);
    void RelinkAndPose();
    void DeleteAllStates();

    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_Visible;
    int32_t m_CullingType;
    dynamic_array<Transform*> m_AffectedTransforms;
    uint32_t m_TransformChangedMask;
    dynamic_array<Renderer*> m_Renderers;
    dynamic_array<LegacyBoundCurve> m_BoundCurves;
    // The distinct targets of m_BoundCurves with their instance ids (each is validated once a pass).
    dynamic_array<std::pair<int, Object*>> m_BoundTargets;
    // The instance-id map's removal count when the targets last answered: while it stays, no
    // object has left the map, so every target still answers without a look-up.
    uint64_t m_ValidatedRemovals = ~uint64_t(0);
    States m_AnimationStates;
    AnimationState* m_ActiveStates[kMaxActiveStates];
    int m_ActiveStateCount;
    int m_DirtyMask;
    ListNode<Animation> m_AnimationListNode;
    std::vector<int, stl_allocator<int, kMemAnimation> > m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    Clips m_Animations;
    Queue m_Queued;
    // Depth of UpdateAnimation calls running on this component (event handlers may re-enter).
    int m_UpdateDepth;
};

void RegisterLegacyAnimationClasses();

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", 0x800);
    transfer.Transfer(m_Animations, "m_Animations", 0x800);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    if constexpr (std::is_same<TransferFunction, SafeBinaryRead>::value)
    {
        if (transfer.IsOldVersion(2))
        {
            bool onlyIfVisible = false;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = onlyIfVisible ? 1 : 0;
        }
    }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
        m_CullingType = 1;
}
