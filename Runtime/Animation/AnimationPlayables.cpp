/*
 * Implements the animation nodes of a playable graph, where the base node hands whole-tree
 * operations down to its animation inputs and the clip and mixer nodes override what differs for
 * them. Preparation walks the tree once, then repeats only for the nodes that ask for it until the
 * topology version or the constant changes. Connecting an input marks a node as needing a rebind,
 * and EvaluationDone clears the mark. PrepareFrame moves a clip node's time forward and keeps the
 * time before it, the pair from which event ranges are later built.
 */
#include "Animation/AnimationPlayables.h"

#include "Animation/AnimationClip.h"
#include "Foundation/Log/Log.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"

namespace
{
// The managed classes of the animation playables (found again after every assembly load).
struct AnimationPlayableClasses
{
    MonoClass* animationPlayable = nullptr;
    MonoClass* mixer = nullptr;
    MonoClass* layerMixer = nullptr;
    MonoClass* clip = nullptr;
    MonoClass* controller = nullptr;
};
AnimationPlayableClasses gClasses;
// Keeps the callbacks from being registered more than once; ClearClasses leaves it set, since the
// registered FillClasses is what refills the pointers.
bool gClassesRegistered = false;

void FillClasses()
{
    gClasses.animationPlayable = FindEngineScriptingClass("AnimationPlayable");
    gClasses.mixer = FindEngineScriptingClass("AnimationMixerPlayable");
    gClasses.layerMixer = FindEngineScriptingClass("AnimationLayerMixerPlayable");
    gClasses.clip = FindEngineScriptingClass("AnimationClipPlayable");
    gClasses.controller = FindEngineScriptingClass("AnimatorControllerPlayable");
}
// Resets the pointers to null so that no class of an unloaded assembly stays in use.
void ClearClasses() { gClasses = AnimationPlayableClasses(); }

const AnimationPlayableClasses& Classes()
{
    if (!gClassesRegistered)
    {
        gClassesRegistered = true;
        // Found now when the engine's assembly is already loaded, else at its loading.
        FillClasses();
        RegisterScriptingClassCacheCallbacks(FillClasses, ClearClasses);
    }
    return gClasses;
}
}  // namespace

MonoClass* GetAnimatorControllerPlayableClass() { return Classes().controller; }

// --- AnimationPlayable ---

// The nodes a tree walk from a root reached that prepare every time (clip playables), and what
// the walk saw.
struct AnimationPrepareCache
{
    // The cached list counts only while this equals the graph's current version, which keeps the
    // raw pointers in nodes from being used after a change of shape.
    uint64_t topologyVersion = 0;
    // Compared by address only, to tell whether the tree was prepared with the same constant.
    const AnimationEvaluationConstant* constant = nullptr;
    bool valid = false;
    dynamic_array<AnimationPlayable*> nodes{kMemAnimation};
};

// The kind passed here is what Resolve checks before its static_cast, so it must be set for every
// animation node.
AnimationPlayable::AnimationPlayable(MonoClass* managedClass) : Playable(managedClass, int32_t(kPlayableKindAnimation)) {}

AnimationPlayable::~AnimationPlayable() { QORVA_DELETE(m_PrepareCache, kMemAnimation); }

MonoClass* AnimationPlayable::GetKindScriptingClass() const { return Classes().animationPlayable; }

MonoClass* AnimationPlayable::GetScriptingClass() const
{
    // A script-side playable answers its own class; built-in nodes answer their kind's class.
    if (GetManagedObject() != nullptr && GetKindScriptingClass() == Classes().animationPlayable)
        return Playable::GetScriptingClass();
    return GetKindScriptingClass();
}

bool AnimationPlayable::IsOfClass(MonoClass* klass) const
{
    if (klass == nullptr)
        return false;
    if (klass == GetKindScriptingClass() || klass == Classes().animationPlayable)
        return true;
    return Playable::IsOfClass(klass);
}

// A new source sets the flag that NeedsRebind looks for; it stays set until EvaluationDone. A
// refused connection leaves it alone.
bool AnimationPlayable::SetInput(Playable* source, int32_t port)
{
    if (!Playable::SetInput(source, port))
        return false;
    if (source != nullptr)
        m_InputsChanged = true;
    return true;
}

// Steps through nodes of other kinds by their input 0 until it meets an animation node. Returns
// null when the chain runs out first, so callers must check.
AnimationPlayable* AnimationPlayable::Resolve(Playable* node)
{
    // The graph has no cycle, so the chain of input 0s ends.
    while (node != nullptr && node->GetKind() != kPlayableKindAnimation)
        node = node->GetInput(0);
    return static_cast<AnimationPlayable*>(node);
}

void AnimationPlayable::PrepareEvaluation(const AnimationEvaluationConstant*) { m_Bound = true; }

// Prepares a node before its inputs and notes those that must be prepared again on later calls.
void AnimationPlayable::PrepareWalk(AnimationPlayable* node, const AnimationEvaluationConstant* constant, AnimationPrepareCache* cache)
{
    node->PrepareEvaluation(constant);
    if (node->m_PreparesEveryTime)
        cache->nodes.push_back(node);
    for (int i = 0; i < node->GetInputCount(); ++i)
        if (AnimationPlayable* input = node->GetAnimationInput(i))
            PrepareWalk(input, constant, cache);
}

void AnimationPlayable::PrepareEvaluationTree(AnimationPlayable* node, const AnimationEvaluationConstant* constant)
{
    if (node == nullptr)
        return;
    // Every other node's preparation, once done with this constant, has nothing left to do until
    // the node is released (a change of shape): a mixer or layer mixer only sets its bound flag, a
    // snapshot also keeps the stored pose it made.
    const uint64_t version = Playable::GetTopologyVersion();
    AnimationPrepareCache* cache = node->m_PrepareCache;
    // All of these must hold for the short path: a finished walk, an unchanged graph and the same
    // constant. Then only the listed nodes are prepared, in the order the walk found them.
    if (cache != nullptr && cache->valid && cache->topologyVersion == version && cache->constant == constant)
    {
        for (AnimationPlayable* prepared : cache->nodes)
            prepared->PrepareEvaluation(constant);
        return;
    }
    if (cache == nullptr)
        cache = node->m_PrepareCache = QORVA_NEW(AnimationPrepareCache, kMemAnimation)();
    // Stays false during the walk, so a half-filled list can't pass for a complete one.
    cache->valid = false;
    cache->nodes.resize_uninitialized(0);
    PrepareWalk(node, constant, cache);
    // The version read before the walk: a change made during it brings a whole walk next time.
    cache->topologyVersion = version;
    cache->constant = constant;
    cache->valid = true;
}

// The base node adds nothing itself. An override that has something to add must still call this
// one, as the clip node does, or the walk stops there.
void AnimationPlayable::CollectAnimationClips(AnimationClipList& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectAnimationClips(clips);
}

// Clears the mark on this node and then below it, so NeedsRebind turns false for the tree until
// another input is connected.
void AnimationPlayable::EvaluationDone(const AnimationEvaluationConstant* constant, AnimationEvaluationOutput* output)
{
    m_InputsChanged = false;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->EvaluationDone(constant, output);
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectControllerPlayables(list);
}

void AnimationPlayable::BindStateMachineBehaviours(Object* animator)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->BindStateMachineBehaviours(animator);
}

void AnimationPlayable::ReleaseStateMachineBehaviours()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->ReleaseStateMachineBehaviours();
}

void AnimationPlayable::InvalidateBindings()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->InvalidateBindings();
}

void AnimationPlayable::AddAssetUser(UserList& users)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->AddAssetUser(users);
}

// Stops at the first marked node and changes nothing, so asking repeatedly gives the same answer
// until EvaluationDone.
bool AnimationPlayable::NeedsRebind() const
{
    if (m_InputsChanged)
        return true;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            if (input->NeedsRebind())
                return true;
    return false;
}

// --- mixers ---

MonoClass* AnimationMixerPlayable::GetKindScriptingClass() const { return Classes().mixer; }

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable(MonoClass* managedClass)
    : AnimationPlayable(managedClass), m_LayerSettings(kMemAnimation)
{
}

MonoClass* AnimationLayerMixerPlayable::GetKindScriptingClass() const { return Classes().layerMixer; }

bool AnimationLayerMixerPlayable::SetInput(Playable* source, int32_t port)
{
    if (!AnimationPlayable::SetInput(source, port))
        return false;
    // Grows the settings to one entry per input, with defaults for the new ones. Reconnecting an
    // existing port keeps the settings it had.
    while (m_LayerSettings.size() < size_t(GetInputCount()))
        m_LayerSettings.push_back(LayerMixerInputSettings());
    return true;
}

// --- clip playable ---

AnimationClipPlayable::AnimationClipPlayable(MonoClass* managedClass) : AnimationPlayable(managedClass)
{
    m_ClipPlayable = this;
    // Puts the node in the cached list of PrepareEvaluationTree, so it is prepared on each call
    // even when the graph is unchanged.
    m_PreparesEveryTime = true;
    SetRestrictions(kRestrictionsClip);
}

MonoClass* AnimationClipPlayable::GetKindScriptingClass() const { return Classes().clip; }

void AnimationClipPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    // The update id lets a node reached more than once in a frame advance only once; a second step
    // would double its time and lose the previous one.
    if (GetPlayState() == 0 || frame.updateId == m_LastFrameId)
        return;
    m_PreviousTime = m_Time;
    // At time 1.0 and speed 2, a frame of 0.1 leaves 1.0 as the previous time and 1.2 as the
    // current one.
    m_Time += float(frame.time - frame.lastTime) * m_Speed;
    m_LastFrameId = frame.updateId;
    SetTimeFlags(128);
    // Tested before the step from 0 to 1, so a clip stays in state 1 for its whole first frame and
    // reaches 2 on the next.
    if (m_FrameState == 1)
        m_FrameState = 2;
    // A frame in which no time passes doesn't count as the entry; the clip waits in state 0 for
    // one that does. Flag 1 is the bit CollectAnimationEvents reads as entered.
    if (m_FrameState == 0 && frame.time != frame.lastTime)
    {
        SetTimeFlags(1);
        m_FrameState = 1;
    }
}

void AnimationClipPlayable::SetDuration(double)
{
    WarningString("Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip");
}

// The next PrepareFrame that advances the node overwrites the previous time with the one set here,
// so its range starts at the new time and leaves out the jump.
void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = m_Time;
    m_Time = float(time);
}

AnimationClip* AnimationClipPlayable::ResolveClipObject() const { return m_HeldClip.Resolve(m_Clip); }

void AnimationClipPlayable::SetClip(PPtr<AnimationClip> clip)
{
    m_Clip = clip;
    AnimationClip* object = GetClipObject();
    m_ClipLength = object != nullptr ? object->GetLength() : 0.0f;
    // Calls the base version by name, since this class's own SetDuration only warns. A clip that
    // can't be resolved gives a duration of 0.
    Playable::SetDuration(double(m_ClipLength));
}

void AnimationClipPlayable::CollectAnimationClips(AnimationClipList& clips)
{
    // Tests the reference's id and not the object, so a clip that doesn't resolve at the moment is
    // still listed.
    if (m_Clip.GetInstanceID() != 0)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

Object* AnimationClipPlayable::GetAsset() const { return GetClipObject(); }
