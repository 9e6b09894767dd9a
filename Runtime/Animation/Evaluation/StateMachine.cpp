/*
 * Advances a state machine by one evaluation and leaves the result in a graph of playables.
 * EvaluateStateMachine first tidies the ports after a finished transition, then moves the current
 * state on, looks for a request or transition to take, moves the next state on and cross-fades the
 * two. What lasts between evaluations sits in StateMachineMemory, while weights, clip times and
 * events go to the mixers and the output. Port 0 of a machine mixer normally holds the current
 * state, port 1 the next and port 2 a pose snapshot; an interruption swaps ports 0 and 2. The
 * builders at the end assemble the constants that the evaluation reads.
 */
#include "Animation/Evaluation/StateMachine.h"

#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Animation/RuntimeAnimatorController.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// The small graph helpers the per-frame walks call many times.
#define MACHINE_INLINE inline __attribute__((always_inline))
// The duration given to a state whose speed is 0. Dividing by it yields 0, which suits the time
// steps, but multiplying by it does not, so code that multiplies by a duration tests std::isinf
// first.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// --- parameters ---

const ValueConstant* FindParameter(const ValueArrayConstant* layout, uint32_t id)
{
    const int index = FindValueIndex(layout, id);
    return index < 0 ? nullptr : &layout->m_ValueArray[index];
}

// Leaves out untouched when the parameter is missing, of another type or out of range. Callers
// rely on this: they load the default into the variable first and may ignore the result.
bool ReadFloat(const ValueArrayConstant* layout, const ValueArray* values, uint32_t id, float& out)
{
    const ValueConstant* p = FindParameter(layout, id);
    if (p == nullptr || values == nullptr || p->m_Type != kValueFloat || p->m_Index >= values->m_FloatValues.size())
        return false;
    out = values->m_FloatValues[p->m_Index];
    return true;
}

// Triggers are stored among the bool values, so both types read from the same array. As with
// ReadFloat, out keeps its value on failure.
bool ReadBool(const ValueArrayConstant* layout, const ValueArray* values, uint32_t id, bool& out)
{
    const ValueConstant* p = FindParameter(layout, id);
    if (p == nullptr || values == nullptr || (p->m_Type != kValueBool && p->m_Type != kValueTrigger) ||
        p->m_Index >= values->m_BoolValues.size())
        return false;
    out = values->m_BoolValues[p->m_Index];
    return true;
}

// A behaviour called during the evaluation can unbind the controller. Code that may have sent such
// a message has to ask this afterwards and stop. Without a behaviour context the answer is false.
bool Unbound(const StateMachineInput& input)
{
    return input.behaviourContext != nullptr && !input.behaviourContext->IsControllerBound();
}

// --- the sub-graph ---

// The state mixers of a state-machine mixer (inline here; the exported forms call these).
MACHINE_INLINE Playable* CurrentMixer(const Playable* machine, const StateMachineMemory& memory)
{
    // While a transition is interrupted, port 0 plays the captured pose and the real mixer of the
    // current state waits on port 2.
    return machine->GetInput(memory.m_InInterruptedTransition ? 2 : 0);
}
MACHINE_INLINE Playable* NextMixer(const Playable* machine) { return machine->GetInput(1); }

MACHINE_INLINE Playable* StateMachineMixer(const StateMachineOutput& output, uint32_t motionSet)
{
    // The index is not checked against the array; callers stay below MotionSetCount.
    return output.mixers != nullptr ? output.mixers[motionSet] : nullptr;
}

MACHINE_INLINE Playable* StateMixer(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet, bool isCurrent)
{
    Playable* machine = StateMachineMixer(output, motionSet);
    if (machine == nullptr)
        return nullptr;
    return isCurrent ? CurrentMixer(machine, memory) : NextMixer(machine);
}

// The last input, the pose snapshot, counts too, so a state that merely holds the previous pose
// has motion. A null mixer has none.
MACHINE_INLINE bool HasMotion(const Playable* mixer)
{
    if (mixer == nullptr)
        return false;
    for (int i = 0; i < mixer->GetInputCount(); ++i)
        if (mixer->GetInputWeight(i) != 0.0f)
            return true;
    return false;
}

// The kind test is what makes the static_cast valid. A null result covers an empty port as well as
// a node of another kind, so callers skip both alike.
MACHINE_INLINE AnimationClipPlayable* ClipInput(const Playable* mixer, int k)
{
    Playable* node = mixer->GetInput(k);
    return node != nullptr && node->GetKind() == kPlayableKindAnimation ? static_cast<AnimationPlayable*>(node)->ClipPlayable() : nullptr;
}

// The kind is shared by other animation playables, so it cannot identify a snapshot by itself; the
// dynamic_cast decides.
PoseSnapshotPlayable* SnapshotOf(Playable* node)
{
    return node != nullptr && node->GetKind() == kPlayableKindAnimation ? dynamic_cast<PoseSnapshotPlayable*>(node) : nullptr;
}

// The smaller of the two counts, so that one index is valid for the memory's weights and for the
// workspace's blend tree arrays.
MACHINE_INLINE uint32_t MotionSetCount(const StateMachineMemory& memory, const StateMachineWorkspace& workspace)
{
    return std::min(memory.m_MotionSetCount, workspace.m_BlendTrees.m_Count);
}

// The state's blend tree of motion set `i`, or null.
MACHINE_INLINE const BlendTreeConstant* StateTree(const StateConstant& state, uint32_t i)
{
    // Two steps: the motion set picks an entry in the index array, and that entry picks the tree.
    // A negative entry means that the state has no tree in this motion set, which callers treat as
    // a set without motion rather than as an error.
    if (i >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[i];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantArray.size())
        return nullptr;
    return state.m_BlendTreeConstantArray[uint32_t(index)].Get();
}

// Indices kept in the memory are checked here, so a machine with fewer states than the memory
// expects yields null instead of a read past the end.
MACHINE_INLINE const StateConstant* StateAt(const StateMachineConstant& constant, uint32_t index)
{
    return index < constant.m_StateConstantArray.size() ? constant.m_StateConstantArray[index].Get() : nullptr;
}

// Every clip of the current and the next state mixer back to no event, in one walk: what
// SetStateTimeFlags(kStateEventNone, ...) does for each, whatever the weights.
void ClearStateTimeFlags(const StateMachineMemory& memory, const StateMachineOutput& output, const StateMachineWorkspace& workspace)
{
    for (uint32_t j = 0; j < MotionSetCount(memory, workspace); ++j)
    {
        Playable* machine = StateMachineMixer(output, j);
        if (machine == nullptr)
            continue;
        // The bound k + 1 < count leaves out the last input, which is reserved for the pose
        // snapshot. It also copes with a mixer that has no inputs, where count - 1 would be
        // negative.
        for (int port = 0; port < 2; ++port)
            if (Playable* mixer = machine->GetInput(port))
                for (int k = 0; k + 1 < mixer->GetInputCount(); ++k)
                    if (AnimationClipPlayable* clip = ClipInput(mixer, k))
                        clip->SetTimeFlags(kStateEventNone);
    }
}

// Gives the event to clips that contribute and resets the others, so a clip with weight 0 reports
// nothing. It reads the weights as they stand, so it has to run after the state's motion has been
// evaluated. The port is fixed at 0 or 1 and does not follow the interruption flag.
void SetStateTimeFlags(int32_t code, const StateMachineMemory& memory, const StateMachineOutput& output,
                       const StateMachineWorkspace& workspace, bool isCurrent)
{
    const int port = isCurrent ? 0 : 1;
    for (uint32_t j = 0; j < MotionSetCount(memory, workspace); ++j)
    {
        Playable* machine = StateMachineMixer(output, j);
        Playable* mixer = machine != nullptr ? machine->GetInput(port) : nullptr;
        if (mixer == nullptr)
            continue;
        for (int k = 0; k + 1 < mixer->GetInputCount(); ++k)
            if (AnimationClipPlayable* clip = ClipInput(mixer, k))
                clip->SetTimeFlags(mixer->GetInputWeight(k) > 0.0f ? code : int32_t(kStateEventNone));
    }
}

PPtr<AnimationClip> ResolveClip(const StateMachineInput& input, uint32_t clipID)
{
    PPtr<AnimationClip> clip = clipID < input.clipCount ? input.clips[clipID] : PPtr<AnimationClip>();
    // An empty clip goes back before the search; otherwise it could match an override pair whose
    // original is empty too.
    if (clip.GetInstanceID() == 0)
        return clip;
    for (uint32_t i = 0; i < input.overrideCount; ++i)
        if (input.overridePairs[i].m_OriginalClip.GetInstanceID() == clip.GetInstanceID())
        {
            // The first pair with this original decides. If its override cannot be loaded the
            // search stops and the original clip is used.
            if (input.overridePairs[i].m_OverrideClip.Dereference() != nullptr)
                return input.overridePairs[i].m_OverrideClip;
            break;
        }
    return clip;
}

// Puts the clips of a state's leaves into its mixers: leaf number k, counted in node order, goes
// to input k. The memory's state index and the ports must already describe the state wanted,
// because both the state and its mixer are looked up through them.
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input, const StateMachineOutput& output,
                    const StateMachineMemory& memory, const StateMachineWorkspace& workspace, bool isCurrent)
{
    const StateConstant* state = StateAt(constant, isCurrent ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    if (state == nullptr)
        return;
    for (uint32_t j = 0; j < MotionSetCount(memory, workspace); ++j)
    {
        const BlendTreeConstant* tree = StateTree(*state, j);
        Playable* mixer = StateMixer(output, memory, j, isCurrent);
        if (tree == nullptr || mixer == nullptr)
            continue;
        // The last input belongs to the snapshot. A mixer without inputs gives -1 here, and then
        // neither loop touches a port.
        const int clipInputs = mixer->GetInputCount() - 1;
        int k = 0;
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
        {
            if (node.IsNull() || !node->IsLeaf())
                continue;
            if (k < clipInputs)
                if (AnimationClipPlayable* clip = ClipInput(mixer, k))
                {
                    const PPtr<AnimationClip> chosen = ResolveClip(input, node->m_ClipID);
                    // A leaf without a clip leaves the port's earlier clip in place.
                    if (chosen.GetInstanceID() != 0)
                        clip->SetClip(chosen);
                }
            // Counted for each leaf, even one that set no clip, so the leaves after it keep their
            // ports.
            ++k;
        }
        // Ports beyond the leaves are emptied so that no clip of an earlier state lingers. With 5
        // inputs and 2 leaves, clipInputs is 4 and ports 2 and 3 are cleared.
        for (; k < clipInputs; ++k)
            if (AnimationClipPlayable* clip = ClipInput(mixer, k))
                clip->SetClip(PPtr<AnimationClip>());
    }
}

// Marks the triggers that a taken transition was waiting for. The bool value itself is not changed
// here, so a later condition in the same evaluation still sees the trigger as set. Conditions of
// other modes and plain bools are passed over.
void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const StateMachineWorkspace& workspace)
{
    if (workspace.m_ConsumedTriggers == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = conditions[i].Get();
        if (condition == nullptr || condition->m_ConditionMode != kConditionIf)
            continue;
        const ValueConstant* p = FindParameter(workspace.m_Layout, condition->m_EventID);
        if (p != nullptr && p->m_Type == kValueTrigger)
            workspace.m_ConsumedTriggers[p->m_Index] = 1;
    }
}

// Walks entry and exit selectors to a state. Every selector is followed at most once: a chain
// that comes back to one (a loop) resolves to state 0, as a chain that ends nowhere does.
uint32_t ResolveDestination(uint32_t destination, const StateMachineConstant& constant, const StateMachineInput& input,
                            StateMachineMemory& memory, const StateMachineWorkspace& workspace)
{
    // Up to 64 different selectors are followed; meeting a 65th ends in state 0. The list of
    // visited ones lives on the stack, so a short linear search is enough to find a loop.
    constexpr uint32_t kLongestChain = 64;
    uint32_t visited[kLongestChain];
    uint32_t visitedCount = 0;
    const uint32_t selectorCount = constant.m_SelectorStateConstantArray.size();
    for (;;)
    {
        // The 0 returned for an unbound controller looks like a real state index, so the caller
        // has to test Unbound before it uses the result.
        if (Unbound(input) || destination == kNoDestination)
            return 0;
        // One number encodes both kinds of target: below kSelectorDestinationBase it is a state
        // index, from there on a selector index plus the base. A destination of base + 3 means
        // selector 3.
        if (destination < kSelectorDestinationBase)
            return destination < constant.m_StateConstantArray.size() ? destination : 0;
        const uint32_t n = destination - kSelectorDestinationBase;
        const SelectorStateConstant* selector = n < selectorCount ? constant.m_SelectorStateConstantArray[n].Get() : nullptr;
        if (selector == nullptr || visitedCount == kLongestChain || std::find(visited, visited + visitedCount, n) != visited + visitedCount)
            return 0;
        visited[visitedCount++] = n;
        // Adds to the 1 that EvaluateTransitionList stored beforehand. A way out through an exit
        // selector and in through an entry selector gives 1 | 4 | 2 = 7.
        memory.m_TransitionType |= selector->m_IsEntry ? 2 : 4;
        if (input.behaviourContext != nullptr && input.behaviourContext->HasStateMachineBehaviours())
        {
            input.behaviourContext->SendStateMachineMessage(selector->m_FullPathID, input.layerIndex,
                                                            selector->m_IsEntry ? kStateMachineEnterMessage : kStateMachineExitMessage);
            if (workspace.m_MotionMemo != nullptr)
                workspace.m_MotionMemo->inputsNoted = workspace.m_MotionMemo->lengthsNoted = false;  // the behaviours may have set parameters
            if (Unbound(input))
                return 0;
        }
        // The first transition whose conditions hold wins, so their order is their priority. One
        // without conditions holds at once and serves as the default when it stands last.
        const SelectorTransitionConstant* taken = nullptr;
        for (const OffsetPtr<SelectorTransitionConstant>& t : selector->m_TransitionConstantArray)
            if (!t.IsNull() && SelectorConditionsHold(*t, workspace.m_Layout, input.values))
            {
                taken = t.Get();
                break;
            }
        if (taken == nullptr)
            return 0;
        // A selector keeps its conditions as a pointer and a separate count; a null pointer is
        // passed on with count 0 so that nothing is read through it.
        ConsumeTriggers(taken->m_ConditionConstantArray.Get(), taken->m_ConditionConstantArray.IsNull() ? 0 : taken->m_ConditionCount,
                        workspace);
        destination = taken->m_Destination;
    }
}

// The normalised times between which a state moved. Exit times are tested against the half-open
// span from previous, excluded, to time, included, so two spans that join do not both contain the
// same exit time.
struct TransitionTimes
{
    float time;
    float previous;
};

// Takes the first transition of the list that passes and records it in the memory, with count
// limiting how many entries are considered. The start of the next state is handed to AdvanceState
// through the request. False means that none was taken or that the controller was unbound on the
// way, so the caller tests Unbound before going on. sourceIndex is -1 for the any-state list.
bool EvaluateTransitionList(const StateMachineConstant& constant, const BlobArray<OffsetPtr<TransitionConstant> >& list, uint32_t count,
                            TransitionTimes times, float& overshoot, StateMachineMemory& memory, const StateMachineInput& input,
                            StateMachineOutput& output, const StateMachineWorkspace& workspace, int32_t sourceIndex)
{
    count = std::min(count, list.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* t = list[i].Get();
        if (t == nullptr)
            continue;
        if (!TransitionPasses(*t, times.time, times.previous, workspace.m_Layout, input.values, overshoot))
            continue;
        // The bar on re-entering the current state applies when no transition is running; during
        // one, the state may be chosen again.
        if (!t->m_CanTransitionToSelf && !memory.m_InTransition && memory.m_CurrentStateIndex == t->m_DestinationState)
            continue;
        // Triggers are used up after every test has passed, so a rejected transition does not eat
        // them.
        ConsumeTriggers(t->m_ConditionConstantArray.data(), t->m_ConditionConstantArray.size(), workspace);
        memory.m_InTransition = true;
        // Must be set before ResolveDestination, which adds its own bits to it.
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = ResolveDestination(t->m_DestinationState, constant, input, memory, workspace);
        if (Unbound(input))
            return false;
        memory.m_TransitionIndex = int32_t(i);
        memory.m_TransitionSourceStateIndex = sourceIndex;
        memory.m_TransitionDuration = t->m_TransitionDuration;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = t->m_TransitionOffset;
        memory.m_TransitionStartTime = t->m_HasExitTime ? t->m_ExitTime : times.time;
        // Together with the stateID of 0 below, this tells AdvanceState that the next state starts
        // afresh from the request's values instead of continuing from its stored time.
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = t->m_HasFixedDuration;
        if (input.request != nullptr)
        {
            input.request->stateID = 0;
            input.request->normalizedTime = t->m_TransitionOffset;
            // Overshoot is a share of the source state's length, while timeOffset is in seconds.
            // Running 0.05 past the exit time of a 2 second state gives 0.1 s, which AdvanceState
            // divides by the new state's duration. An infinite duration counts as 0, since
            // multiplying it would give infinity or NaN.
            const float duration = std::isinf(memory.m_CurrentStateDuration) ? 0.0f : memory.m_CurrentStateDuration;
            input.request->timeOffset = duration * overshoot;
        }
        output.nextEvent = kStateEventEnter;
        return true;
    }
    return false;
}

// Evaluates the state's blend trees without the memo: writes the mixers' weights and the clips'
// settings, and returns the duration blended over the motion sets.
float EvaluateStateMotionWhole(const StateConstant& state, const StateMachineOutput& output, const StateMachineWorkspace& workspace,
                               const StateMachineInput& input, const StateMachineMemory& memory, bool isCurrent)
{
    // The constant is the fallback: ReadBool leaves it alone when the parameter cannot be read.
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        ReadBool(workspace.m_Layout, input.values, state.m_MirrorParamID, mirror);
    float cycle = state.m_CycleOffset;
    // Just the value from the parameter is limited to 0..1; the constant offset is taken as it is.
    if (state.m_CycleOffsetParamID != 0 && ReadFloat(workspace.m_Layout, input.values, state.m_CycleOffsetParamID, cycle))
        cycle = std::min(std::max(cycle, 0.0f), 1.0f);
    const uint32_t motionSets = MotionSetCount(memory, workspace);
    const StateMachineBlendTreeSet& set = workspace.m_BlendTrees;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        Playable* mixer = StateMixer(output, memory, i, isCurrent);
        if (mixer == nullptr)
            continue;
        // The leaf list names the leaves to be weighted, so all the others must be cleared first,
        // the snapshot included. This also makes the resulting weights independent of the earlier
        // ones, which EvaluateStateMotion relies on.
        for (int k = 0; k < mixer->GetInputCount(); ++k)
            mixer->SetInputWeight(k, 0.0f);
        const BlendTreeConstant* tree = StateTree(state, i);
        if (tree == nullptr)
            continue;
        BlendTreeInput& treeInput = *set.m_Inputs[i];
        treeInput.m_Layout = workspace.m_Layout;
        treeInput.m_Values = input.values;
        LeafList& leaves = *set.m_Leaves[i];
        EvaluateBlendTree(*tree, treeInput, leaves, *set.m_Workspaces[i], input.clipLengths);
        // A clipIndex of -1 ends the list before m_Count does.
        for (uint32_t e = 0; e < leaves.m_Count && leaves.m_Entries[e].clipIndex != -1; ++e)
        {
            const LeafEntry& leaf = leaves.m_Entries[e];
            if (leaf.leafIndex + 1 >= mixer->GetInputCount())
                continue;  // the snapshot is the last input
            mixer->SetInputWeight(leaf.leafIndex, leaf.weight);
            AnimationClipPlayable* clip = ClipInput(mixer, leaf.leafIndex);
            if (clip == nullptr)
                continue;
            // The state's speed keeps its sign here, whereas AdvanceState moves the time by its
            // absolute value.
            clip->m_StateSpeed = state.m_Speed * leaf.timeScale;
            // Two mirrorings cancel out: a mirrored leaf in a mirrored state plays unmirrored.
            clip->m_Mirror = leaf.mirror != mirror;
            // Mirroring the state shifts it by half a cycle. With a state offset of 0.2 and a leaf
            // offset of 0.1, a mirrored state gets 0.2 + 0.1 + 0.5 = 0.8. A mirrored leaf alone
            // adds no shift.
            clip->m_CycleOffset = cycle + leaf.cycleOffset + (mirror ? 0.5f : 0.0f);
            clip->m_StateInfo.m_NameID = int32_t(state.m_NameID);
            clip->m_StateInfo.m_PathID = int32_t(state.m_PathID);
            clip->m_StateInfo.m_FullPathID = int32_t(state.m_FullPathID);
            clip->m_StateInfo.m_TagID = int32_t(state.m_TagID);
            clip->m_StateInfo.m_Loop = state.m_Loop ? 1 : 0;
        }
    }
    float duration = 0.0f;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        if (StateTree(state, i) == nullptr)
            continue;
        // Later motion sets cover earlier ones: each set's share is its timing weight times what
        // the later sets leave over. With weights 1 and 0.25 and durations 2 and 4, set 0 gives 1
        // * 2 * 0.75 = 1.5 and set 1 gives 0.25 * 4 = 1, together 2.5. A set without a tree takes
        // no share.
        float k = 1.0f;
        for (uint32_t o = i + 1; o < motionSets; ++o)
            if (StateTree(state, o) != nullptr)
                k -= k * input.timingWeights[o];
        duration += input.timingWeights[i] * set.m_Leaves[i]->duration * k;
    }
    return duration;
}

// Byte equality for the small parts NoteInputs compares (no library call for a few bytes).
inline bool SameBytes(const uint8_t* a, const void* b, size_t bytes)
{
    // b may be null when bytes is 0, in which case neither loop runs.
    if (bytes > 64)
        return b != nullptr && std::memcmp(a, b, bytes) == 0;
    const uint8_t* c = static_cast<const uint8_t*>(b);
    size_t k = 0;
    for (; k + 4 <= bytes; k += 4)
    {
        // Copied into words because the saved bytes need not be aligned for a direct 32-bit read.
        uint32_t x, y;
        std::memcpy(&x, a + k, 4);
        std::memcpy(&y, c + k, 4);
        if (x != y)
            return false;
    }
    for (; k < bytes; ++k)
        if (a[k] != c[k])
            return false;
    return true;
}

// Keeps the parts `visit` gives (each as its byte count, ~0 when absent, followed by its bytes, in
// one order) in `saved` and advances `generation` when they differ byte for byte from the ones kept
// before.
template<class Visit>
void NoteInputs(dynamic_array<uint8_t>& saved, uint64_t& generation, Visit visit)
{
    // Two passes: the first compares and adds up the size, the second stores. visit therefore runs
    // twice and must give the same parts both times. After a mismatch the comparing stops but the
    // walk goes on, since at has to reach the full size for the resize.
    bool same = true;
    size_t at = 0;
    visit([&](const void* data, uint32_t bytes) {
        const size_t length = bytes == ~0u ? 0 : bytes;
        if (same && (at + sizeof(bytes) + length > saved.size() || !SameBytes(saved.data() + at, &bytes, sizeof(bytes)) ||
                     !SameBytes(saved.data() + at + sizeof(bytes), data, length)))
            same = false;
        at += sizeof(bytes) + length;
    });
    // The size test catches a shorter list that matches the start of the saved one, such as 32
    // bytes against 40.
    if (same && at == saved.size())
        return;
    // The old contents need not be kept or cleared, as the second pass writes every byte.
    saved.resize_uninitialized(at);
    at = 0;
    visit([&](const void* data, uint32_t bytes) {
        const size_t length = bytes == ~0u ? 0 : bytes;
        std::memcpy(saved.data() + at, &bytes, sizeof(bytes));
        // Absent and empty parts have no bytes to copy and may come with a null pointer. Their
        // stored counts, ~0 and 0, still tell them apart.
        if (length != 0)
            std::memcpy(saved.data() + at + sizeof(bytes), data, length);
        at += sizeof(bytes) + length;
    });
    ++generation;
}

// The parameter values of all six kinds and the layout they are read through.
void NoteParameterInputs(StateMotionMemo& memo, const StateMachineWorkspace& workspace, const StateMachineInput& input)
{
    // The layout is noted by its address, so another layout counts as a change but an edit of the
    // same one in place does not. Values are compared as bytes: 0.0 and -0.0 differ, and so may
    // the unused lane of a padded float3. Such differences cost at most an evaluation that was not
    // needed.
    const ValueArray* v = input.values;
    const void* layout = workspace.m_Layout;
    NoteInputs(memo.inputs, memo.generation, [&](auto&& part) {
        part(&layout, uint32_t(sizeof(layout)));
        if (v != nullptr)
        {
            part(v->m_BoolValues.data(), uint32_t(v->m_BoolValues.size() * sizeof(bool)));
            part(v->m_IntValues.data(), uint32_t(v->m_IntValues.size() * sizeof(int32_t)));
            part(v->m_FloatValues.data(), uint32_t(v->m_FloatValues.size() * sizeof(float)));
            part(v->m_PositionValues.data(), uint32_t(v->m_PositionValues.size() * sizeof(float3)));
            part(v->m_QuaternionValues.data(), uint32_t(v->m_QuaternionValues.size() * sizeof(float4)));
            part(v->m_ScaleValues.data(), uint32_t(v->m_ScaleValues.size() * sizeof(float3)));
        }
        else
            part(nullptr, ~0u);
    });
}

// The clip lengths and the motion sets' timing weights.
void NoteLengthInputs(StateMotionMemo& memo, const StateMachineInput& input, uint32_t motionSets)
{
    // The weights are noted for the motion sets in use, so a change in their number alters the
    // recorded size as well.
    NoteInputs(memo.lengthInputs, memo.lengthsGeneration, [&](auto&& part) {
        part(input.clipLengths.m_Lengths, input.clipLengths.m_Lengths != nullptr ? uint32_t(input.clipLengths.m_Count * sizeof(float)) : ~0u);
        part(input.timingWeights, input.timingWeights != nullptr ? uint32_t(motionSets * sizeof(float)) : ~0u);
    });
}

// Whether a state's motion reads parameter values: through its mirror or cycle-offset parameter,
// or through a blend tree with a node that is not a leaf (only those read parameters).
bool MotionReadsParameters(const StateConstant& state, uint32_t motionSets)
{
    // A false answer lets EvaluateStateMotion skip comparing the parameters, so each way in which
    // the motion reads one has to be covered here. The speed parameter is left out because
    // AdvanceState reads it itself on every call, outside the kept motion.
    if (state.m_MirrorParamID != 0 || state.m_CycleOffsetParamID != 0)
        return true;
    for (uint32_t i = 0; i < motionSets; ++i)
        if (const BlendTreeConstant* tree = StateTree(state, i))
            for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
                if (!node.IsNull() && !node->IsLeaf())
                    return true;
    return false;
}

// A state's motion: its blend trees evaluated into the state mixers' weights and the clips'
// settings, and its duration. The whole evaluation reads only the state, the inputs
// NoteLengthInputs keeps, those NoteParameterInputs keeps (when MotionReadsParameters) and the graph (the mixers and their clips), and its writes to the
// mixers' weights do not depend on the weights before; between two evaluations of one side with
// all of those the same nothing else writes the clips' settings, and the side reaches the same
// mixers (any rewiring changes the graph's version). So the record's weights and duration are
// what the whole evaluation would give again.
float EvaluateStateMotion(const StateConstant& state, const StateMachineOutput& output, const StateMachineWorkspace& workspace,
                          const StateMachineInput& input, const StateMachineMemory& memory, bool isCurrent)
{
    // The record has room for a fixed number of motion sets; with more of them, or without a memo,
    // the motion is evaluated directly.
    StateMotionMemo* memo = workspace.m_MotionMemo;
    const uint32_t motionSets = MotionSetCount(memory, workspace);
    if (memo == nullptr || motionSets > StateMotionRecord::kMotionSets)
        return EvaluateStateMotionWhole(state, output, workspace, input, memory, isCurrent);
    // Compares the parameters at most once until the flag is cleared, which happens at the start
    // of each evaluation and after a state machine message. It is put off until needed because it
    // walks all the values.
    auto noteParameters = [&] {
        if (!memo->inputsNoted)
        {
            NoteParameterInputs(*memo, workspace, input);
            memo->inputsNoted = true;
        }
    };
    // Version 0 stands for no version, so the inputs are compared every time. An equal nonzero
    // version skips NoteLengthInputs as a whole, timing weights included, so the version has to
    // change with those too.
    if (!memo->lengthsNoted)
    {
        // A kept version unchanged since the last look: the lengths are as they were then.
        if (input.lengthsVersion == 0 || input.lengthsVersion != memo->lengthsVersion)
            NoteLengthInputs(*memo, input, motionSets);
        memo->lengthsVersion = input.lengthsVersion;
        memo->lengthsNoted = true;
    }
    // One record per side. When a transition ends, the new current state finds the old one's
    // record here, the state pointer differs and the motion is evaluated again.
    StateMotionRecord& record = memo->sides[isCurrent ? 1 : 0];
    Playable* mixers[StateMotionRecord::kMotionSets];
    for (uint32_t i = 0; i < motionSets; ++i)
        mixers[i] = StateMixer(output, memory, i, isCurrent);
    // Read before evaluating and compared again afterwards, so that a record made while the graph
    // was being rewired is not kept.
    const uint64_t topology = Playable::GetTopologyVersion();
    bool same = record.valid && record.state == &state && record.lengthsGeneration == memo->lengthsGeneration &&
                record.topologyVersion == topology && record.motionSets == motionSets;
    // The input count is checked so that the kept weights go to exactly the ports they came from.
    for (uint32_t i = 0; same && i < motionSets; ++i)
        same = record.mixers[i] == mixers[i] && (mixers[i] == nullptr || mixers[i]->GetInputCount() == record.inputCounts[i]);
    if (same && record.readsParameters)
    {
        // Comes last because it is the costly part of the check, and is skipped for a state whose
        // motion reads no parameters.
        noteParameters();
        same = record.inputsGeneration == memo->generation;
    }
    if (same)
    {
        // The weights have to be written again even though nothing changed: AdvanceState may have
        // set the snapshot's weight since, and the cleaning after a transition sets weights to 0.
        for (uint32_t i = 0; i < motionSets; ++i)
            if (Playable* mixer = mixers[i])
                for (int k = 0; k < record.inputCounts[i]; ++k)
                    mixer->SetInputWeight(k, record.weights[i][k]);
        return record.duration;
    }
    // The generation stored below has to belong to the values that this evaluation reads, so they
    // are noted before it runs.
    noteParameters();
    const float duration = EvaluateStateMotionWhole(state, output, workspace, input, memory, isCurrent);
    // Kept only when the graph did not change meanwhile and every mixer's weights fit.
    record.valid = Playable::GetTopologyVersion() == topology;
    record.state = &state;
    record.inputsGeneration = memo->generation;
    record.lengthsGeneration = memo->lengthsGeneration;
    record.readsParameters = MotionReadsParameters(state, motionSets);
    record.topologyVersion = topology;
    record.motionSets = motionSets;
    record.duration = duration;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        record.mixers[i] = mixers[i];
        const int count = mixers[i] != nullptr ? mixers[i]->GetInputCount() : 0;
        record.inputCounts[i] = count;
        // A mixer with too many inputs makes the record unusable; the bound in the copy loop below
        // still keeps it inside the fixed array.
        if (count > StateMotionRecord::kInputs)
            record.valid = false;
        for (int k = 0; k < count && k < StateMotionRecord::kInputs; ++k)
            record.weights[i][k] = mixers[i]->GetInputWeight(k);
    }
    return duration;
}

// Moves one side, current or next, on by one step: evaluates its motion, derives duration and
// step, fixes the new normalised time and hands it to the clips. eventSlot receives the side's
// event. rebase makes the next state start from the time a request has just put in the memory.
void AdvanceState(const StateConstant& state, const StateMachineInput& input, int32_t& eventSlot, StateMachineMemory& memory,
                  const StateMachineOutput& output, const StateMachineWorkspace& workspace, bool isCurrent, bool rebase)
{
    // References into the memory, so each assignment to T, D or S below changes the stored state
    // of the chosen side.
    float& T = isCurrent ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float& D = isCurrent ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    float& S = isCurrent ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;
    float motionDuration = EvaluateStateMotion(state, output, workspace, input, memory, isCurrent);
    // A motion without length counts as one second long, which keeps the divisions below finite
    // and lets time still pass.
    if (motionDuration == 0.0f)
        motionDuration = 1.0f;
    float multiplier = 1.0f;
    if (state.m_SpeedParamID != 0)
        ReadFloat(workspace.m_Layout, input.values, state.m_SpeedParamID, multiplier);
    S = multiplier;
    // The state's own sign is dropped, but a negative speed parameter or input speed still makes
    // time run backwards. With a 2 second motion, speed 0.5 and a delta of 0.1 s, the duration is
    // 2 / 0.5 = 4 s and the step 0.5 * 0.1 / 2 = 0.025.
    const float speed = std::fabs(state.m_Speed) * multiplier * input.speed;
    D = speed == 0.0f ? kInfinity : motionDuration / std::fabs(speed);
    const float advance = speed * input.deltaTime / motionDuration;
    float m;
    ControllerRequest* request = input.request;
    if (memory.m_ActiveGotoState && request != nullptr && request->stateID == 0)
    {
        // A fresh start. An offset of 0.1 s in a state of 0.5 s, added to a normalised start of
        // 0.25, gives 0.1 / 0.5 + 0.25 = 0.45. The previous time is put one step earlier, so the
        // clips see an ordinary step that ends at m.
        m = request->timeOffset / D + request->normalizedTime;
        T = m - advance;
        memory.m_ActiveGotoState = false;
        // Cleared once it has been applied, so that a later step does not add it again.
        request->timeOffset = 0.0f;
    }
    else if (rebase && request != nullptr)
    {
        // The next state's time was just set from the request by EvaluateStateMachine; what is
        // left to add is the offset in seconds, turned into a share of the duration.
        m = request->timeOffset / D + memory.m_NextStatePreviousTime;
        T = m - advance;
        request->timeOffset = 0.0f;
    }
    else
        m = T + advance;

    const int32_t enterOrUpdate = input.firstEval == 1 ? kStateEventEnter : kStateEventUpdate;
    // In locals: the clips' stores below cannot change them, but the compiler cannot tell, and it
    // built the two flags' merged store through the stack (a stalled reload) when read from the state.
    const float previous = T, length = D, speedMultiplier = S, stateSpeed = state.m_Speed;
    const bool ikOnFeet = state.m_IKOnFeet, writeDefaults = state.m_WriteDefaultValues;
    const int32_t frameState = input.firstEval;
    for (uint32_t j = 0; j < MotionSetCount(memory, workspace); ++j)
    {
        Playable* mixer = StateMixer(output, memory, j, isCurrent);
        // Skips a mixer that has no input besides the snapshot, and a motion set in which the
        // state has no tree.
        if (mixer == nullptr || mixer->GetInputCount() <= 1 || StateTree(state, j) == nullptr)
            continue;
        const int last = mixer->GetInputCount() - 1;
        bool mixerWeighted = false;
        for (int k = 0; k < last; ++k)
        {
            const float weight = mixer->GetInputWeight(k);
            // Gathered before the test for a missing clip, so a weighted leaf without a clip still
            // counts as motion and keeps the snapshot off.
            mixerWeighted |= weight > 0.0f;
            AnimationClipPlayable* clip = ClipInput(mixer, k);
            if (clip == nullptr || clip->GetClip().GetInstanceID() == 0)
                continue;
            // Flags that carry bit 0x80 are replaced, and only for clips with weight; an event
            // stored without that bit survives. The state's own event slot is treated the same way
            // below.
            if ((clip->m_TimeFlags & 0x80) != 0 && weight > 0.0f)
                clip->m_TimeFlags = enterOrUpdate;
            clip->m_ApplyFootIK = ikOnFeet;
            clip->m_WriteDefaultValues = writeDefaults;
            // All clips get the same normalised time, which keeps them in phase: at m = 0.25 a 1
            // second clip stands at 0.25 s and a 2 second clip at 0.5 s. m is not wrapped, so it
            // goes beyond 1 after the first cycle.
            clip->m_Time = clip->GetClipLength() * m;
            clip->m_PreviousTime = clip->GetClipLength() * previous;
            // The clip keeps the address, so the memory must stay where it is for as long as the
            // clip may read it.
            clip->m_StateMachineMemory = &memory;
            clip->m_FrameState = frameState;
            clip->m_StateInfo.m_NormalizedTime = m;
            clip->m_StateInfo.m_Length = length;
            clip->m_StateInfo.m_Speed = stateSpeed;
            clip->m_StateInfo.m_SpeedMultiplier = speedMultiplier;
        }
        // A state without motion that does not write defaults holds the previous pose.
        if (mixerWeighted || writeDefaults)
            mixer->SetInputWeight(last, 0.0f);
        else
        {
            // The snapshot takes the full weight and is asked to capture the pose, since no clip
            // contributes one.
            mixer->SetInputWeight(last, 1.0f);
            if (PoseSnapshotPlayable* snapshot = SnapshotOf(mixer->GetInput(last)))
                snapshot->m_CapturePending = true;
        }
    }
    if ((eventSlot & 0x80) != 0)
        eventSlot = enterOrUpdate;
    // Stored at the end: this time is the previous one for the next step, and the lists in
    // EvaluateStateMachine read it as the present time.
    T = m;
}

// Rewires the ports once a transition has ended, so that the mixer of the new current state moves
// from port 1 to port 0. It is put off until the next evaluation, because the one that ends the
// transition still needs both states in their places.
void CleanAfterTransition(const StateMachineOutput& output, StateMachineMemory& memory, const StateMachineWorkspace& workspace)
{
    for (uint32_t j = 0; j < MotionSetCount(memory, workspace); ++j)
    {
        Playable* machine = StateMachineMixer(output, j);
        if (machine == nullptr || machine->GetInputCount() < 3)
            continue;
        Playable* in0 = machine->GetInput(0);
        Playable* in1 = machine->GetInput(1);
        Playable* in2 = machine->GetInput(2);
        // After an interruption the three ports rotate: the next mixer becomes the current one,
        // the old current mixer returns from port 2 to serve as the next, and the snapshot goes
        // back to port 2. All three are disconnected first, using the pointers read above.
        if (memory.m_InInterruptedTransition)
        {
            for (int i = 0; i < 3; ++i)
                Playable::Disconnect(machine, i);
            Playable::Connect(in1, machine, 0, 0);
            Playable::Connect(in2, machine, 0, 1);
            Playable::Connect(in0, machine, 0, 2);
        }
        else
        {
            // The ordinary case swaps ports 0 and 1 and leaves the snapshot alone. The retired
            // mixer is then emptied, so that no clip or weight of the old state is left for the
            // next transition.
            Playable::Disconnect(machine, 0);
            Playable::Disconnect(machine, 1);
            Playable::Connect(in1, machine, 0, 0);
            Playable::Connect(in0, machine, 0, 1);
            if (in0 != nullptr)
                for (int k = 0; k + 1 < in0->GetInputCount(); ++k)
                {
                    in0->SetInputWeight(k, 0.0f);
                    if (AnimationClipPlayable* clip = ClipInput(in0, k))
                        clip->SetClip(PPtr<AnimationClip>());
                }
        }
        machine->SetInputWeight(1, 0.0f);
        machine->SetInputWeight(2, 0.0f);
    }
    // The flags are cleared after the loop because each motion set reads the interruption flag to
    // choose its wiring.
    memory.m_CleanAfterTransition = false;
    memory.m_InInterruptedTransition = false;
}

// The row of the weight table: input 1's weight and the motion set's auto weight.
void CrossFade(const StateMachineOutput& output, StateMachineMemory& memory, const StateMachineWorkspace& workspace, bool interrupted,
               float w)
{
    // Splits the fade between two places. If both states move, the inputs blend by w and the
    // motion set keeps its weight. If one moves, it gets the full input weight and the whole set
    // fades instead. At w = 0.3, motion in the current state alone gives a set weight of 0.7, and
    // in the next state alone 0.3. If neither moves, the set weight of 0 from before stays.
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    for (uint32_t j = 0; j < MotionSetCount(memory, workspace); ++j)
    {
        Playable* machine = StateMachineMixer(output, j);
        if (machine == nullptr)
            continue;
        const bool nextMotion = HasMotion(NextMixer(machine));
        // During an interruption port 0 holds the captured pose, which the test below counts as
        // motion without looking at weights.
        const bool currentMotion = !interrupted && HasMotion(CurrentMixer(machine, memory));
        float g = w;
        if (interrupted || currentMotion)
        {
            if (!nextMotion)
            {
                g = 0.0f;
                autoWeights[j] = 1.0f - w;
            }
        }
        else if (nextMotion)
        {
            g = 1.0f;
            autoWeights[j] = w;
        }
        machine->SetInputWeight(1, g);
        machine->SetInputWeight(0, 1.0f - g);
    }
}
// Finds the transition again from the indices in the memory. It is null for one that came from a
// request, which stores an index of -1. A source of -1 with a valid index means the any-state
// list.
inline const TransitionConstant* ActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex == -1)
        return index < constant.m_AnyStateTransitionConstantArray.size() ? constant.m_AnyStateTransitionConstantArray[index].Get() : nullptr;
    const StateConstant* source = StateAt(constant, uint32_t(memory.m_TransitionSourceStateIndex));
    return source != nullptr && index < source->m_TransitionConstantArray.size() ? source->m_TransitionConstantArray[index].Get() : nullptr;
}
}  // namespace

Playable* GetCurrentStateMixer(const Playable* stateMachineMixer, const StateMachineMemory& memory)
{
    // stateMachineMixer must not be null: unlike StateMixer, this goes straight to its inputs.
    return CurrentMixer(stateMachineMixer, memory);
}

Playable* GetNextStateMixer(const Playable* stateMachineMixer) { return NextMixer(stateMachineMixer); }

// A condition that cannot be evaluated is false, whatever its mode, so even IfNot and NotEqual
// fail on a missing parameter. A mode that does not fit the parameter's type is false as well.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray* values)
{
    const ValueConstant* p = FindParameter(layout, condition.m_EventID);
    if (p == nullptr || values == nullptr)
        return false;
    const uint32_t mode = condition.m_ConditionMode;
    const float threshold = condition.m_EventThreshold;
    switch (p->m_Type)
    {
        case kValueBool:
        case kValueTrigger:
        {
            if (p->m_Index >= values->m_BoolValues.size())
                return false;
            const bool value = values->m_BoolValues[p->m_Index];
            return mode == kConditionIf ? value : mode == kConditionIfNot ? !value : false;
        }
        case kValueInt:
        {
            if (p->m_Index >= values->m_IntValues.size())
                return false;
            // Integers are compared as floats, which are exact up to 2^24; 16777217 compares as
            // 16777216.
            const float value = float(values->m_IntValues[p->m_Index]);
            switch (mode)
            {
                case kConditionEquals: return value == threshold;
                case kConditionNotEqual: return !(value == threshold);
                case kConditionGreater: return value > threshold;
                case kConditionLess: return value < threshold;
                default: return false;
            }
        }
        case kValueFloat:
        {
            if (p->m_Index >= values->m_FloatValues.size())
                return false;
            const float value = values->m_FloatValues[p->m_Index];
            return mode == kConditionGreater ? value > threshold : mode == kConditionLess ? value < threshold : false;
        }
        default:
            return false;
    }
}

// Without conditions the answer is true, which lets a selector have a default way out.
// TransitionPasses treats an empty list differently.
bool SelectorConditionsHold(const SelectorTransitionConstant& transition, const ValueArrayConstant* layout, const ValueArray* values)
{
    const OffsetPtr<ConditionConstant>* conditions = transition.m_ConditionConstantArray.Get();
    for (uint32_t i = 0; conditions != nullptr && i < transition.m_ConditionCount; ++i)
        if (conditions[i].IsNull() || !EvaluateCondition(*conditions[i], layout, values))
            return false;
    return true;
}

// Decides whether a transition may be taken in the span from previous to time. With an exit time,
// the span has to cross it and the conditions have to hold too. overshoot receives how far past
// the exit time the state has run, in normalised time.
bool TransitionPasses(const TransitionConstant& transition, float time, float previous, const ValueArrayConstant* layout,
                      const ValueArray* values, float& overshoot)
{
    // A transition with neither conditions nor an exit time does not pass, as nothing would say
    // when to take it.
    bool passed = !transition.m_ConditionConstantArray.empty();
    overshoot = 0.0f;
    if (transition.m_HasExitTime)
    {
        passed = false;
        const float e = transition.m_ExitTime;
        // An exit time up to 1 is met again in each cycle; a larger one is compared with the
        // unwrapped time and met once as time moves forward.
        if (e <= 1.0f)
        {
            const float ip = std::trunc(previous);
            const float in = std::trunc(time);
            // The cycle in which the step began. With exit time 0.75, previous 2.7 and time 2.8,
            // the test is 0.75 > 0.7 and 0.75 <= 0.8, and the overshoot is 0.05.
            if (e > previous - ip && e <= time - ip)
            {
                passed = true;
                overshoot = time - ip - e;
            }
            else if (ip != in && e > previous - in && e <= time - in)
            {
                // The step went into a new cycle and met the exit time there. With exit time 0.1,
                // previous 2.95 and time 3.15, the first test fails, but measured from cycle 3 the
                // span runs from -0.05 to 0.15, which gives an overshoot of 0.05.
                passed = true;
                overshoot = time - in - e;
            }
        }
        else if (e > previous && e <= time)
        {
            passed = true;
            overshoot = time - e;
        }
    }
    if (passed)
        for (const OffsetPtr<ConditionConstant>& condition : transition.m_ConditionConstantArray)
            if (condition.IsNull() || !EvaluateCondition(*condition, layout, values))
                return false;
    return passed;
}

// Accepts the hash of the full path, the path or the bare name. If several states match, the one
// with the lowest index is returned; -1 means none.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t hash)
{
    for (uint32_t i = 0; i < constant.m_StateConstantArray.size(); ++i)
    {
        const StateConstant* state = constant.m_StateConstantArray[i].Get();
        if (state != nullptr && (state->m_FullPathID == hash || state->m_PathID == hash || state->m_NameID == hash))
            return int32_t(i);
    }
    return -1;
}

const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    return ActiveTransition(constant, memory);
}


// Runs one evaluation. The order matters: the ports are set right before mixers are looked up, the
// current state moves before transitions are tested against its new time, and the fade comes after
// both states have their weights. Later steps are skipped when no transition is running or a
// behaviour unbinds the controller.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    output.interrupted = 0;
    const uint32_t motionSets = MotionSetCount(memory, workspace);
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    if (constant.m_StateConstantArray.empty())
    {
        // Without states no motion set contributes. The memory's own count is used, so that every
        // stored weight is cleared, even those beyond the workspace's sets.
        for (uint32_t j = 0; j < memory.m_MotionSetCount; ++j)
            autoWeights[j] = 0.0f;
        return;
    }
    output.currentEvent = output.nextEvent = kStateEventNone;
    // Makes EvaluateStateMotion compare the inputs once more, since they may have changed since
    // the last evaluation.
    if (workspace.m_MotionMemo != nullptr)
        workspace.m_MotionMemo->inputsNoted = workspace.m_MotionMemo->lengthsNoted = false;
    ClearStateTimeFlags(memory, output, workspace);
    const float scaledDelta = input.speed * input.deltaTime;
    // Has to come before any use of the ports, because until then the new current state still sits
    // on port 1.
    if (memory.m_CleanAfterTransition)
        CleanAfterTransition(output, memory, workspace);

    Playable* currentMixer0 = motionSets != 0 ? StateMixer(output, memory, 0, true) : nullptr;
    // Uses the weights left by the last evaluation: a mixer without any has not been used yet and
    // needs its clips. After an ordinary transition the mixer brings its clips and weights along,
    // so nothing is bound again. A reset graph is bound regardless.
    if ((!memory.m_InInterruptedTransition && (currentMixer0 == nullptr || currentMixer0->GetInputCount() == 0 || !HasMotion(currentMixer0))) ||
        memory.m_ResetPlayableGraph)
        BindStateClips(constant, input, output, memory, workspace, true);
    // Full weight for the current state as the starting point; CrossFade replaces it when a
    // transition is running.
    for (uint32_t j = 0; j < motionSets; ++j)
        if (Playable* machine = StateMachineMixer(output, j))
        {
            machine->SetInputWeight(0, 1.0f);
            machine->SetInputWeight(1, 0.0f);
        }

    // Kept before AdvanceState overwrites it, as it is the start of the span in which exit times
    // are tested.
    const float oldTime = memory.m_CurrentStatePreviousTime;
    const StateConstant* current = StateAt(constant, memory.m_CurrentStateIndex);
    // During an interruption the current state stands still, as the captured pose plays in its
    // place.
    if (!memory.m_InInterruptedTransition && current != nullptr)
        AdvanceState(*current, input, output.currentEvent, memory, output, workspace, true, false);
    // A motion set counts fully when the current state moves it and not at all otherwise.
    // CrossFade adjusts this for the next state.
    for (uint32_t j = 0; j < motionSets; ++j)
        autoWeights[j] = memory.m_InInterruptedTransition || HasMotion(StateMixer(output, memory, j, true)) ? 1.0f : 0.0f;

    // Read before a request or a list can start a transition, since a new one counts as an
    // interruption only if another was already running.
    const bool wasInTransition = memory.m_InTransition;
    bool taken = false;
    bool passTaken = false;
    ControllerRequest* request = input.request;
    if (memory.m_ActiveGotoState && request != nullptr)
    {
        // A request comes before the transition lists: taking it ends the passes below. A start
        // set up by EvaluateTransitionList does not get here, as AdvanceState clears the flag when
        // it uses it.
        const int32_t s = FindStateIndex(constant, request->stateID);
        if (s >= 0)
        {
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = uint32_t(s);
            memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->transitionDuration;
            memory.m_TransitionOffset = request->normalizedTime;
            memory.m_TransitionTime = request->transitionTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = request->fixedTime;
            // AdvanceState reads this through its rebase argument and adds the offset in seconds
            // to it.
            memory.m_NextStatePreviousTime = request->normalizedTime + memory.m_TransitionTime;
            output.interrupted = wasInTransition ? 1 : 0;
            output.nextEvent = kStateEventEnter;
            taken = true;
        }
    }
    if (input.behaviourContext == nullptr)
        return;

    // Which lists may interrupt the running transition, and in which pass its own list sits.
    const TransitionConstant* active = ActiveTransition(constant, memory);
    // Says where the running transition came from: the any-state list, the current state or
    // another state.
    enum Role { kNoRole, kCurrentRole, kNextRole };
    // Pass 0 walks the any-state list; passes 1 and 2 walk the lists of the current and next
    // state. With no transition found, two passes look at any-state and the current state. A
    // running one allows two or three passes by its interruption source, or none at all.
    int passes = 2;
    Role role = kNoRole;
    int ordered = 0;  // -1: none
    if (active != nullptr)
    {
        const int32_t source = active->m_InterruptionSource;
        passes = source == kInterruptionSource || source == kInterruptionDestination                           ? 2
                 : source == kInterruptionSourceThenDestination || source == kInterruptionDestinationThenSource ? 3
                                                                                                                 : 0;
        role = memory.m_TransitionSourceStateIndex == -1                                         ? kNoRole
               : memory.m_TransitionSourceStateIndex == int32_t(memory.m_CurrentStateIndex) ? kCurrentRole
                                                                                              : kNextRole;
        // The pass that walks the running transition's own list, or -1 if none does. With source
        // then destination, pass 1 is the current state's list and pass 2 the next one's, so a
        // transition from the current state gets 1.
        ordered = -1;
        if (role != kNoRole)
            switch (source)
            {
                case kInterruptionSource: ordered = role == kCurrentRole ? 1 : -1; break;
                case kInterruptionDestination: ordered = role == kNextRole ? 1 : -1; break;
                case kInterruptionSourceThenDestination: ordered = role == kCurrentRole ? 1 : 2; break;
                case kInterruptionDestinationThenSource: ordered = role == kNextRole ? 1 : 2; break;
                default: ordered = -1; break;
            }
        else
            ordered = 0;
    }
    float overshoot = 0.0f;
    // The first transition taken ends the search, and one started by a request is not interrupted
    // by the lists.
    for (int j = 0; j < passes && !taken && !memory.m_InDynamicTransition; ++j)
    {
        bool nextList = false;
        if (j == 1 || j == 2)
        {
            if (active == nullptr)
                nextList = false;
            else
            {
                const int32_t source = active->m_InterruptionSource;
                const bool firstIsNext = source == kInterruptionDestination || source == kInterruptionDestinationThenSource;
                nextList = j == 1 ? firstIsNext : !firstIsNext;
            }
        }
        const StateConstant* listState = j == 0 ? nullptr : StateAt(constant, nextList ? memory.m_NextStateIndex : memory.m_CurrentStateIndex);
        if (j != 0 && listState == nullptr)
            continue;
        const BlobArray<OffsetPtr<TransitionConstant> >& list = j == 0 ? constant.m_AnyStateTransitionConstantArray : listState->m_TransitionConstantArray;
        uint32_t count = list.size();
        if (wasInTransition && active != nullptr && active->m_OrderedInterruption && ordered >= 0)
        {
            // With ordered interruption only transitions ahead of the running one may replace it.
            // If it is entry 3 of the list walked in pass 1, pass 0 is searched whole, pass 1 up
            // to entry 2 and pass 2 not at all. The index is not applied in the next role: the
            // next state has changed since that transition was taken, so its index belongs to
            // another list.
            if (j > ordered)
                count = 0;
            else if (j == ordered && role != kNextRole)
                count = uint32_t(std::max(memory.m_TransitionIndex, 0));
        }
        TransitionTimes times;
        if (j != 0 && nextList)
        {
            // The next state has not moved yet in this evaluation, so its last step is rebuilt
            // from its stored time. A delta of 0.1 s in a 2 second state puts previous 0.05
            // earlier.
            times.time = memory.m_NextStatePreviousTime;
            times.previous = times.time - scaledDelta / memory.m_NextStateDuration;
        }
        else
        {
            times.time = memory.m_CurrentStatePreviousTime;
            times.previous = oldTime;
        }
        const int32_t sourceIndex = j == 0 ? -1 : int32_t(nextList ? memory.m_NextStateIndex : memory.m_CurrentStateIndex);
        taken = EvaluateTransitionList(constant, list, count, times, overshoot, memory, input, output, workspace, sourceIndex);
        // A message sent while resolving the destination may have unbound the controller, and the
        // graph must not be touched after that.
        if (Unbound(input))
            return;
        // Kept apart from taken, which a request sets as well; the first step of the fade differs
        // between the two.
        passTaken = taken;
        output.interrupted = taken && wasInTransition ? 1 : 0;
    }

    if (output.interrupted)
    {
        for (uint32_t j = 0; j < motionSets; ++j)
        {
            Playable* machine = StateMachineMixer(output, j);
            if (machine == nullptr || machine->GetInputCount() < 3)
                continue;
            // On the first interruption the snapshot and the current mixer change places, so the
            // fade starts from the pose as it was. A further interruption finds them in place and
            // just asks for a new capture.
            if (!memory.m_InInterruptedTransition)
            {
                Playable* currentMixer = machine->GetInput(0);
                Playable* snapshot = machine->GetInput(2);
                Playable::Disconnect(machine, 0);
                Playable::Disconnect(machine, 2);
                Playable::Connect(snapshot, machine, 0, 0);
                Playable::Connect(currentMixer, machine, 0, 2);
            }
            if (PoseSnapshotPlayable* snapshot = SnapshotOf(machine->GetInput(0)))
                snapshot->m_CapturePending = true;
        }
        // Set after the loop, which tests it for each motion set. From here on CurrentMixer looks
        // at port 2.
        memory.m_InInterruptedTransition = true;
    }

    if (!memory.m_InTransition)
        return;
    if (taken || memory.m_ResetPlayableGraph)
        BindStateClips(constant, input, output, memory, workspace, false);
    // The running transition after the passes (a newly taken one replaces the one found before).
    const TransitionConstant* running = ActiveTransition(constant, memory);
    const bool fixed = memory.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
    // A fixed transition is measured in seconds, any other as a share of the current state's
    // length. With a duration of 0.25, a delta of 0.1 s and a 2 second state, the fade moves by
    // 0.1 / 0.25 = 0.4 when fixed and by 0.05 / 0.25 = 0.2 otherwise.
    const float scale = fixed ? 1.0f : (memory.m_CurrentStateDuration == 0.0f ? 1.0f : memory.m_CurrentStateDuration);
    // A transition just taken from a list adds no full step: the overshoot already tells how much
    // of this one lies past the exit time.
    const float advance = passTaken ? 0.0f : scaledDelta / scale;
    // Turns the normalised overshoot into seconds for a fixed transition; 0.05 of a 2 second state
    // is 0.1 s.
    const float f = fixed && !std::isinf(memory.m_CurrentStateDuration) ? memory.m_CurrentStateDuration : 1.0f;
    // A duration of 0 completes the fade in this evaluation and avoids the division.
    const float step = memory.m_TransitionDuration == 0.0f ? 1.0f : (f * overshoot + advance) / memory.m_TransitionDuration;
    memory.m_TransitionTime += step;
    const float w = std::min(std::max(memory.m_TransitionTime, 0.0f), 1.0f);
    if (const StateConstant* next = StateAt(constant, memory.m_NextStateIndex))
    {
        // The next state is rebased just in the evaluation that took the request; afterwards it
        // goes on from its stored time.
        AdvanceState(*next, input, output.nextEvent, memory, output, workspace, false, memory.m_InDynamicTransition && taken);
        output.ikOnFeet |= next->m_IKOnFeet ? 1 : 0;
    }
    // Comes after AdvanceState, which settles the weights that decide which clips receive the
    // event.
    if (taken)
        SetStateTimeFlags(kStateEventEnter, memory, output, workspace, false);
    CrossFade(output, memory, workspace, memory.m_InInterruptedTransition, w);
    if (memory.m_TransitionTime >= 1.0f)
    {
        // The old state's values are saved, and its clips get the exit event, before the next
        // state's values overwrite them below.
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.currentEvent = kStateEventExit;
        SetStateTimeFlags(kStateEventExit, memory, output, workspace, true);
        memory.m_TransitionTime = 0.0f;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
        // The next state's time carries over, so it plays on without a jump.
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_TransitionOffset = 0.0f;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_InTransition = memory.m_InDynamicTransition = false;
        // The indices have changed already but the ports have not; CleanAfterTransition catches up
        // at the start of the next evaluation.
        memory.m_CleanAfterTransition = true;
    }
}

// --- run-time builders ---

namespace
{
// The block belongs to the allocator. When a later step of a builder fails, the builder returns
// null and leaves the blocks made so far with the allocator.
template<class T>
T* ConstructIn(RuntimeAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Links to the items instead of copying them, so they have to live as long as the array.
template<class T>
bool FillPointers(BlobArray<OffsetPtr<T> >& array, T* const* items, uint32_t count, RuntimeAllocator& allocator)
{
    if (!array.Create(count, allocator))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        array[i].Set(items[i]);
    return true;
}
}  // namespace

StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, BlendTreeConstant* const* trees,
                                   uint32_t motionSetCount, const StateScalars& scalars, RuntimeAllocator& allocator)
{
    StateConstant* state = ConstructIn<StateConstant>(allocator);
    if (state == nullptr || !FillPointers(state->m_TransitionConstantArray, transitions, transitionCount, allocator) ||
        !state->m_BlendTreeConstantIndexArray.Create(motionSetCount, allocator))
        return nullptr;
    // Trees are stored without gaps. For {A, null, B} the tree array gets 2 entries and the index
    // array becomes {0, -1, 1}, the form StateTree reads. trees must hold motionSetCount entries,
    // null where a set has none.
    uint32_t present = 0;
    for (uint32_t i = 0; i < motionSetCount; ++i)
        present += trees[i] != nullptr ? 1 : 0;
    if (!state->m_BlendTreeConstantArray.Create(present, allocator))
        return nullptr;
    uint32_t next = 0;
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        state->m_BlendTreeConstantIndexArray[i] = trees[i] != nullptr ? int32_t(next) : -1;
        if (trees[i] != nullptr)
            state->m_BlendTreeConstantArray[next++].Set(trees[i]);
    }
    state->m_NameID = scalars.nameID;
    state->m_PathID = scalars.pathID;
    state->m_FullPathID = scalars.fullPathID;
    state->m_TagID = scalars.tagID;
    state->m_SpeedParamID = scalars.speedParamID;
    state->m_MirrorParamID = scalars.mirrorParamID;
    state->m_CycleOffsetParamID = scalars.cycleOffsetParamID;
    state->m_Speed = scalars.speed;
    state->m_CycleOffset = scalars.cycleOffset;
    state->m_IKOnFeet = scalars.ikOnFeet;
    state->m_WriteDefaultValues = scalars.writeDefaultValues;
    state->m_Loop = scalars.loop;
    state->m_Mirror = scalars.mirror;
    return state;
}

// The order of both arrays has a meaning: a destination below kSelectorDestinationBase is an index
// into states, and base + n leads to selectors[n].
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, TransitionConstant* const* anyState,
                                                 uint32_t anyStateCount, SelectorStateConstant* const* selectors, uint32_t selectorCount,
                                                 uint32_t defaultState, uint32_t motionSetCount, RuntimeAllocator& allocator)
{
    StateMachineConstant* machine = ConstructIn<StateMachineConstant>(allocator);
    if (machine == nullptr || !FillPointers(machine->m_StateConstantArray, states, stateCount, allocator) ||
        !FillPointers(machine->m_AnyStateTransitionConstantArray, anyState, anyStateCount, allocator) ||
        !FillPointers(machine->m_SelectorStateConstantArray, selectors, selectorCount, allocator))
        return nullptr;
    machine->m_DefaultState = defaultState;
    machine->m_MotionSetCount = motionSetCount;
    return machine;
}

// eventID is the id by which EvaluateCondition finds the parameter. The threshold matters for int
// and float parameters; bools and triggers ignore it.
ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t eventID, float threshold, RuntimeAllocator& allocator)
{
    ConditionConstant* condition = ConstructIn<ConditionConstant>(allocator);
    if (condition != nullptr)
    {
        condition->m_ConditionMode = mode;
        condition->m_EventID = eventID;
        condition->m_EventThreshold = threshold;
    }
    return condition;
}

// Sets the conditions and the destination; exit time, duration and interruption settings keep
// their constructed values until the caller changes them. Without conditions, such a transition
// needs an exit time in order to pass.
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, uint32_t destination,
                                             RuntimeAllocator& allocator)
{
    TransitionConstant* transition = ConstructIn<TransitionConstant>(allocator);
    if (transition == nullptr || !FillPointers(transition->m_ConditionConstantArray, conditions, conditionCount, allocator))
        return nullptr;
    transition->m_DestinationState = destination;
    return transition;
}

SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                                             uint32_t destination, RuntimeAllocator& allocator)
{
    SelectorTransitionConstant* transition = ConstructIn<SelectorTransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    transition->m_Destination = destination;
    // With no conditions the array pointer is left as constructed and the transition holds
    // unconditionally.
    if (conditionCount != 0)
    {
        auto* pointers = static_cast<OffsetPtr<ConditionConstant>*>(allocator.Allocate(sizeof(OffsetPtr<ConditionConstant>) * conditionCount, 8));
        if (pointers == nullptr)
            return nullptr;
        for (uint32_t i = 0; i < conditionCount; ++i)
        {
            // The allocator hands out raw memory, so each pointer is constructed before it is set.
            new (pointers + i) OffsetPtr<ConditionConstant>();
            pointers[i].Set(conditions[i]);
        }
        transition->m_ConditionConstantArray.Set(pointers);
        transition->m_ConditionCount = conditionCount;
    }
    return transition;
}

// The order of the transitions is their priority in ResolveDestination. isEntry chooses between
// the enter and the exit message and the bit added to the transition type.
SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t count, uint32_t fullPathID,
                                                   bool isEntry, RuntimeAllocator& allocator)
{
    SelectorStateConstant* selector = ConstructIn<SelectorStateConstant>(allocator);
    if (selector == nullptr || !FillPointers(selector->m_TransitionConstantArray, transitions, count, allocator))
        return nullptr;
    selector->m_FullPathID = fullPathID;
    selector->m_IsEntry = isEntry;
    return selector;
}
