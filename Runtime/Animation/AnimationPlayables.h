#pragma once
// The animation nodes of a playable graph: the base that forwards every animation operation to its
// inputs (looking through non-animation nodes), the weighted mixer, the layer mixer with per-input
// settings, the clip playable that plays one clip at its own time, and the snapshot that holds one
// frozen pose. Controllers build their sub-graphs from these; scripts create them through the
// bindings.

#include "Animation/Director/Playable.h"
#include "Animation/HeldObject.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>

class AnimationClip;
class AnimatorControllerPlayable;
class UserList;
class Object;
struct AnimationEvaluationOutput;
struct AnimationSet;
struct AnimatorInput;
struct AvatarConstant;
struct ClipMemory;
struct ClipOutput;
struct HumanPoseMask;
struct SkeletonValueIndices;
struct StateMachineMemory;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;
struct ValueArrayClipInput;
class AnimationClipPlayable;
class AnimationMixerPlayable;
struct ValueArrayWeight;

// What an Animator gives every node of its graph for one evaluation.
struct AnimationEvaluationConstant
{
    const ValueArrayConstant* dataset = nullptr;  // the layout of the values
    const ValueArray* defaultValues = nullptr;
    const AvatarConstant* avatar = nullptr;
    const AnimationSet* clipBindings = nullptr;  // one entry per clip
    // Per avatar skeleton node the value indices of its transform (for the root-motion bone).
    const SkeletonValueIndices* skeletonValueIndices = nullptr;
    int32_t gravityWeightIndex = -1;
    bool constantClipOptimization = false;
    bool rootMotion = false;
    bool humanoid = false;
    bool noSecondPose = true;
};

struct AnimationEvaluationInput
{
    const AnimatorInput* animator = nullptr;
    bool additive = false;
    const HumanPoseMask* bodyMask = nullptr;
    const ValueArray* baseValues = nullptr;
};

struct AnimationOutputSlot
{
    AnimationEvaluationOutput* output = nullptr;
    bool footIK = false;
};

// The evaluation bracket: nothing provided before, defaults where nothing was provided after.
void ClearEvaluationOutput(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput& output);
void FinishEvaluationOutput(const AnimationEvaluationConstant& constant, const AnimatorInput& input, AnimationEvaluationOutput& output);

// The nine fields of a state's information as queries and clip events report it.
struct AnimatorStateInfo
{
    int32_t m_NameID = 0;
    int32_t m_PathID = 0;
    int32_t m_FullPathID = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_TagID = 0;
    int32_t m_Loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine 32-bit fields");

enum AnimationPlayableRestrictions
{
    kRestrictionsScriptNode = 0,
    kRestrictionsClip = kPlayableCannotChangeInputs,
    kRestrictionsController = kPlayableCannotChangeInputs | kPlayableCannotSetWeights,
    kRestrictionsInternal = kPlayableCannotChangeInputs | kPlayableCannotSetWeights | kPlayableCannotDestroy
};

typedef dynamic_array<PPtr<AnimationClip> > AnimationClipList;

// One clip's stretch of time in a frame whose events the Animator fires: the clip seconds from
// `previousTime` to `time` (backwards when `speed` is negative), with what the event is told.
struct AnimationEventRange
{
    AnimationClip* clip = nullptr;
    float time = 0.0f;
    float previousTime = 0.0f;
    AnimatorStateInfo stateInfo;
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
    float speed = 0.0f;
};
typedef dynamic_array<AnimationEventRange> AnimationEventRangeList;

struct AnimationPrepareCache;

class AnimationPlayable : public Playable
{
public:
    explicit AnimationPlayable(MonoClass* managedClass = nullptr);
    ~AnimationPlayable() override;

    MonoClass* GetScriptingClass() const override;
    bool IsOfClass(MonoClass* klass) const override;
    bool SetInput(Playable* source, int32_t port) override;

    // --- animation operations, in slot order ---
    // Binds the node for evaluation. An override whose work once bound depends on more than the
    // constant's address and the graph's shape (a clip playable's clip) sets m_PreparesEveryTime:
    // a tree walk of a graph whose shape did not change, with the same constant, runs only those.
    virtual void PrepareEvaluation(const AnimationEvaluationConstant* constant);
    virtual void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot);
    virtual const char* GetTypeName() const { return "AnimationPlayable"; }
    virtual void CollectAnimationClips(AnimationClipList& clips);
    virtual void EvaluationDone(const AnimationEvaluationConstant* constant, AnimationEvaluationOutput* output);
    // This frame's event ranges of the clips below, each input reached with weight × its weight.
    virtual void CollectAnimationEvents(float weight, AnimationEventRangeList& list);
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list);
    // The Animator's copies of its controllers' StateMachineBehaviours (made, or let go of).
    virtual void BindStateMachineBehaviours(Object* animator);
    virtual void ReleaseStateMachineBehaviours();
    virtual void InvalidateBindings();
    virtual void AddAssetUser(UserList& users);
    virtual bool NeedsRebind() const;
    virtual Object* GetAsset() const { return nullptr; }
    virtual void SetTimeFlags(int32_t) {}
    // A mixer blends a clip playable's samples in place (no evaluation into a scratch output) when
    // it reaches one through mixers that only pass one input on.
    virtual AnimationClipPlayable* AsClipPlayable() { return nullptr; }
    virtual AnimationPlayable* PassThroughInput() { return nullptr; }
    // The same answer as AsClipPlayable without a virtual call, for the per-frame walks.
    AnimationClipPlayable* ClipPlayable() const { return m_ClipPlayable; }
    // This node as a mixer (null when it is none), without a virtual call.
    AnimationMixerPlayable* MixerPlayable() const { return m_MixerPlayable; }

    // The first animation playable along the chain of input 0s from `node` (itself when it is one).
    static AnimationPlayable* Resolve(Playable* node);
    AnimationPlayable* GetAnimationInput(int index) const
    {
        Playable* node = GetInput(index);
        return node == nullptr || node->GetKind() == kPlayableKindAnimation ? static_cast<AnimationPlayable*>(node) : Resolve(node);
    }

    // Parents first; null inputs skipped, non-animation inputs looked through. The root keeps the
    // nodes it reached that prepare every time: while no graph changed shape
    // (Playable::GetTopologyVersion) and the constant is the same, only those run again, in walk order.
    static void PrepareEvaluationTree(AnimationPlayable* node, const AnimationEvaluationConstant* constant);

    bool IsBound() const { return m_Bound; }
    bool InputsChanged() const { return m_InputsChanged; }
    void ClearInputsChanged() { m_InputsChanged = false; }

    // The managed class of this node's kind (may be null before the classes are found).
    virtual MonoClass* GetKindScriptingClass() const;

protected:
    bool m_Bound = false;
    bool m_InputsChanged = false;
    bool m_PreparesEveryTime = false;
    AnimationClipPlayable* m_ClipPlayable = nullptr;  // this, in a clip playable
    AnimationMixerPlayable* m_MixerPlayable = nullptr;  // this, in a mixer

private:
    static void PrepareWalk(AnimationPlayable* node, const AnimationEvaluationConstant* constant, AnimationPrepareCache* cache);
    AnimationPrepareCache* m_PrepareCache = nullptr;  // as the root of a tree walk
};

class AnimationMixerPlayable final : public AnimationPlayable
{
public:
    explicit AnimationMixerPlayable(MonoClass* managedClass = nullptr) : AnimationPlayable(managedClass) { m_MixerPlayable = this; }
    ~AnimationMixerPlayable() override;
    MonoClass* GetKindScriptingClass() const override;
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot) override;
    void Release() override;
    // The one input evaluated in this mixer's place: the only input of weight above 0, at weight 1.
    AnimationPlayable* PassThroughInput() override { return OnlyInput(); }
    AnimationPlayable* OnlyInput() const
    {
        AnimationPlayable* only = nullptr;
        for (int i = 0; i < GetInputCount(); ++i)
            if (GetInputWeight(i) > 0.0f)
                if (AnimationPlayable* node = GetAnimationInput(i))
                {
                    if (only != nullptr || GetInputWeight(i) != 1.0f)
                        return nullptr;
                    only = node;
                }
        return only;
    }

private:
    // The blend's scratch, kept from one evaluation to the next for the same value layout.
    bool PrepareScratch(const AnimationEvaluationConstant& constant);
    void FreeScratch();
    const ValueArrayConstant* m_ScratchLayout = nullptr;
    bool m_ScratchMotion = false, m_ScratchHuman = false;
    ValueArrayWeight* m_Weights = nullptr;
    AnimationEvaluationOutput* m_Temporary = nullptr;
};

struct LayerMixerInputSettings
{
    bool layerRootMotion = false;
    bool additive = false;
    const ValueArrayMask* valueMask = nullptr;
    const HumanPoseMask* bodyMask = nullptr;
};

class AnimationLayerMixerPlayable final : public AnimationPlayable
{
public:
    explicit AnimationLayerMixerPlayable(MonoClass* managedClass = nullptr);
    ~AnimationLayerMixerPlayable() override;
    MonoClass* GetKindScriptingClass() const override;
    bool SetInput(Playable* source, int32_t port) override;
    void PrepareEvaluation(const AnimationEvaluationConstant* constant) override;
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot) override;
    void Release() override;
    AnimationEvaluationOutput* GetLayerOutput(int index) const;
    // Only to layers that are weighted.
    void CollectAnimationEvents(float weight, AnimationEventRangeList& list) override;

    LayerMixerInputSettings* GetLayerSettings(int index)
    {
        return index >= 0 && size_t(index) < m_LayerSettings.size() ? &m_LayerSettings[size_t(index)] : nullptr;
    }
    const LayerMixerInputSettings* GetLayerSettings(int index) const
    {
        return index >= 0 && size_t(index) < m_LayerSettings.size() ? &m_LayerSettings[size_t(index)] : nullptr;
    }

private:
    void FreeLayerOutputs();

    dynamic_array<LayerMixerInputSettings> m_LayerSettings;
    dynamic_array<AnimationEvaluationOutput*> m_LayerOutputs;
};

class AnimationClipPlayable final : public AnimationPlayable
{
public:
    explicit AnimationClipPlayable(MonoClass* managedClass = nullptr);
    ~AnimationClipPlayable() override;
    MonoClass* GetKindScriptingClass() const override;
    void PrepareEvaluation(const AnimationEvaluationConstant* constant) override;
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot) override;
    void Release() override;
    void InvalidateBindings() override;

    void PrepareFrame(const FrameData& frame, Playable* parent) override;
    void SetDuration(double duration) override;
    void SetTime(double time) override;
    double GetTime() const override { return m_Time; }

    void CollectAnimationClips(AnimationClipList& clips) override;
    void CollectAnimationEvents(float weight, AnimationEventRangeList& list) override;
    Object* GetAsset() const override;
    void SetTimeFlags(int32_t flags) override { m_TimeFlags = flags; }
    AnimationClipPlayable* AsClipPlayable() override { return this; }
    // Samples the clip for a mixer that blends the samples in place; false (nothing done) where the
    // evaluation has more to do than map curves to values (motion, human poses, additive or
    // loop-blended clips, Euler or object-reference curves, no binding).
    bool SampleForBlend(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, ValueArrayClipInput& out,
                        bool& footIK);

    // Sets the clip and with it the duration (the clip's length, 0 without clip).
    void SetClip(PPtr<AnimationClip> clip);
    PPtr<AnimationClip> GetClip() const { return m_Clip; }
    AnimationClip* GetClipObject() const
    {
        AnimationClip* held = m_HeldClip.Held(m_Clip);
        return held != nullptr ? held : ResolveClipObject();
    }
    // The clip's length when it was set (0 without clip).
    float GetClipLength() const { return m_ClipLength; }

    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    int32_t m_LastFrameId = -1;
    int32_t m_FrameState = 0;
    int32_t m_TimeFlags = 128;
    float m_StateSpeed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
    bool m_WriteDefaultValues = true;
    bool m_ApplyFootIK = true;
    bool m_RemoveStartOffset = false;
    const StateMachineMemory* m_StateMachineMemory = nullptr;
    AnimatorStateInfo m_StateInfo;

private:
    AnimationClip* ResolveClipObject() const;

    PPtr<AnimationClip> m_Clip;
    HeldObject<AnimationClip> m_HeldClip;  // m_Clip's object between frames
    float m_ClipLength = 0.0f;
    // The binding: the clip's entry in the Animator's table, its runtime data and sampling cache.
    const void* m_BoundRuntimeClip = nullptr;
    int32_t m_BindingEntry = -1;
    ClipMemory* m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
    bool m_CurvesOnly = false;  // the bound entry has no Euler or object-reference curves
    // The entry's position, rotation, scale and float indices in value order (ValueArrayDenseFirst),
    // found once for the entry (and its arrays) they were found for.
    const void* m_DenseKey[2] = {nullptr, nullptr};
    int32_t m_DenseFirst[4] = {-1, -1, -1, -1};
    // The constant values the sampling output holds since the last full sampling (the runtime
    // clip's constant data), else null: the blend path then samples only the varying curves.
    const float* m_SampledConstants = nullptr;
};

class PoseSnapshotPlayable final : public AnimationPlayable
{
public:
    PoseSnapshotPlayable() : AnimationPlayable(nullptr) {}
    ~PoseSnapshotPlayable() override;
    void PrepareEvaluation(const AnimationEvaluationConstant* constant) override;
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot) override;
    void EvaluationDone(const AnimationEvaluationConstant* constant, AnimationEvaluationOutput* output) override;
    void Release() override;

    bool m_CapturePending = false;

private:
    const AnimationEvaluationConstant* m_Constant = nullptr;
    AnimationEvaluationOutput* m_Stored = nullptr;
};

// A node the animation code builds for itself: no managed object, restriction bits 7.
template<class T>
T* CreateInternalAnimationPlayable()
{
    T* node = QORVA_NEW(T, kMemDirector)();
    node->SetRestrictions(kRestrictionsInternal);
    return node;
}
