/*
 * Runs an animator controller as a playable node: it binds the controller's constant, builds a
 * sub-graph of mixers and clips, steps the state machines each frame and answers queries about
 * layers, states and parameters. Binding creates the frame input, memory and workspace together,
 * and the sub-graph is then sized from the constant and the workspace. Play and crossfade calls
 * write a request into the frame input, which the next update hands to the state machine. That
 * update drives the machine mixers, clears used triggers and sets the layer weights. After
 * evaluation, curve-driven parameters are copied back into the memory that the next update reads.
 */
#include "Animation/AnimatorControllerPlayable.h"

#include "Animation/AnimationClip.h"
#include "Animation/AnimationSet.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/ClipSetBindings.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Animation/RuntimeAnimatorController.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

MonoClass* GetAnimatorControllerPlayableClass();

// Null text gives 0, the same value ValidateGotoState takes as no particular state. The
// terminating zero is not part of the hash.
uint32_t AnimatorStringToHash(const char* text) { return text != nullptr ? ComputeCRC32(text, std::strlen(text)) : 0; }

AnimatorControllerPlayable::AnimatorControllerPlayable(MonoClass* managedClass)
    : AnimationPlayable(managedClass),
      m_BehaviourIds(kMemDynamicArray),
      m_MachineRows(kMemAnimation),
      m_MachineMixers(kMemAnimation),
      m_ClipLengths(kMemAnimation),
      m_Allocator(kMemAnimation)
{
    SetRestrictions(kRestrictionsController);
}

AnimatorControllerPlayable::~AnimatorControllerPlayable() { FreeBindings(); }

MonoClass* AnimatorControllerPlayable::GetKindScriptingClass() const { return GetAnimatorControllerPlayableClass(); }

// Without a controller the answer is false, so such a node is not offered for threaded work.
bool AnimatorControllerPlayable::IsThreadSafe() const
{
    RuntimeAnimatorController* controller = GetController();
    return controller != nullptr && controller->IsMultiThreadedStateMachine();
}

RuntimeAnimatorController* AnimatorControllerPlayable::ResolveController() const { return m_HeldController.Resolve(m_Controller); }

Object* AnimatorControllerPlayable::GetAsset() const { return GetController(); }

// --- binding and the sub-graph ---

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again while bound does nothing, so its states and parameters run
    // on. If it is set but not bound, for example after a failed bind, the call tries again.
    if (controller == GetController() && (controller == nullptr || IsBound()))
        return;
    m_Controller = controller;
    BindController();
}

// Swaps the controller but keeps the memory, frame input and workspace, so current states and
// parameter values carry on while the clip nodes are rebuilt. This lasts only while the new
// controller gives the same constant; otherwise the comparison in PrepareFrame rebinds and starts
// from new memory.
void AnimatorControllerPlayable::SetControllerKeepState(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    BuildGraph();
}

void AnimatorControllerPlayable::FreeBindings()
{
    DestroyControllerFrameInput(m_FrameInput, m_Allocator);
    m_FrameInput = nullptr;
    // The memory has two forms: a non-zero copy size means one relocatable block, freed by a
    // single call, while 0 means memory from CreateControllerMemory, which has its own destroy
    // function. Mixing them up would free the wrong thing.
    if (m_MemoryCopySize != 0)
        m_Allocator.Deallocate(m_Memory);
    else
        DestroyControllerMemory(m_Memory, m_Allocator);
    m_Memory = nullptr;
    m_MemoryCopySize = 0;
    DestroyControllerWorkspace(m_Workspace, m_Allocator);
    m_Workspace = nullptr;
    // The constant belongs to the controller, so the pointer is dropped and nothing is freed.
    m_ControllerConstant = nullptr;
}

// Starts over from new memory, so states and parameter values set so far are lost. The old graph
// goes along with the old bindings, because its mixer table is laid out for the old constant. With
// no controller or no valid constant the node is left unbound and without inputs.
void AnimatorControllerPlayable::BindController()
{
    FreeBindings();
    FreeGraph();
    RuntimeAnimatorController* controller = GetController();
    if (controller != nullptr)
    {
        const ControllerConstant* constant = controller->GetControllerConstant(true);
        if (constant != nullptr)
        {
            m_ControllerConstant = constant;
            m_FrameInput = CreateControllerFrameInput(*constant, m_Allocator);
            m_Memory = CreateControllerMemory(*constant, m_Allocator);
            m_Workspace = CreateControllerWorkspace(*constant, m_Allocator);
            // The three parts are kept together or not at all: if one could not be made the others
            // are freed, and BuildGraph then returns without building.
            if (m_FrameInput == nullptr || m_Memory == nullptr || m_Workspace == nullptr)
                FreeBindings();
        }
        else
            WarningString(Format("The Animator Controller (%s) you have used is not valid. Animations will not play", controller->GetName()));
    }
    BuildGraph();
}

void AnimatorControllerPlayable::FreeGraph()
{
    // The row table and the mixer pointers refer to nodes about to be destroyed, so they are
    // cleared first and queries find no mixer.
    m_MachineRows.clear();
    m_MachineMixers.clear();
    m_LayerMixer = nullptr;
    for (int i = GetInputCount() - 1; i >= 0; --i)
    {
        // The input is fetched before the disconnect, since the port no longer leads to it
        // afterwards.
        Playable* input = GetInput(i);
        Playable::Disconnect(this, i);
        // The director releases the sub-graph and frees it at its next stage.
        if (input != nullptr && DirectorManager::GetPtr() != nullptr)
            GetDirectorManager().DestroyPlayable(input);
    }
}

// Builds one machine mixer per layer under a shared layer mixer. A machine mixer has two state
// mixers at ports 0 and 1 and a pose snapshot at port 2. A state mixer has one clip node for each
// node the workspace allows, then its own snapshot as the last input. Code that reads the graph
// depends on this port order.
void AnimatorControllerPlayable::BuildGraph()
{
    FreeGraph();
    RuntimeAnimatorController* controller = GetController();
    const ControllerConstant* constant = m_ControllerConstant;
    if (controller == nullptr || constant == nullptr || m_Memory == nullptr || m_Workspace == nullptr)
        return;
    m_LayerMixer = CreateInternalAnimationPlayable<AnimationLayerMixerPlayable>();
    // Port 0 is used again if the node still has an input port; -1 adds a port, as the weights set
    // right after the other connects show.
    Playable::Connect(m_LayerMixer, this, 0, GetInputCount() > 0 ? 0 : -1);
    const uint32_t machines = constant->m_StateMachineArray.size();
    uint32_t rows = 0;
    for (uint32_t i = 0; i < machines; ++i)
    {
        // Rows are running sums of the motion set counts. Machines with 2 and 3 sets start at rows
        // 0 and 2 and share 5 slots, so machine 1, set 1 is at slot 3.
        m_MachineRows.push_back(rows);
        rows += constant->m_StateMachineArray[i]->m_MotionSetCount;
    }
    m_MachineMixers.resize_initialized(rows, nullptr);
    for (uint32_t j = 0; j < constant->m_LayerArray.size(); ++j)
    {
        const LayerConstant& layer = *constant->m_LayerArray[j];
        const uint32_t machine = layer.m_StateMachineIndex;
        const uint32_t motionSet = layer.m_StateMachineMotionSetIndex;
        // The memory can outlive the graph when SetControllerKeepState rebuilds it. The new
        // snapshot inputs start at weight 0, so the memory must not go on reporting an interrupted
        // transition.
        if (StateMachineMemory* memory = m_Memory->GetStateMachine(machine))
            memory->m_InInterruptedTransition = false;
        AnimationMixerPlayable* machineMixer = CreateInternalAnimationPlayable<AnimationMixerPlayable>();
        Playable::Connect(machineMixer, m_LayerMixer, 0, -1);
        const uint32_t clipInputs = m_Workspace->m_StateMachineWorkspaces[machine]->m_MaxNodeCount;
        for (int s = 0; s < 2; ++s)
        {
            AnimationMixerPlayable* stateMixer = CreateInternalAnimationPlayable<AnimationMixerPlayable>();
            for (uint32_t k = 0; k < clipInputs; ++k)
            {
                AnimationClipPlayable* clip = CreateInternalAnimationPlayable<AnimationClipPlayable>();
                // Clip nodes start stopped and with weight 0, and contribute nothing until a state
                // puts them to use.
                clip->SetPlayState(0);
                Playable::Connect(clip, stateMixer, 0, -1);
                stateMixer->SetInputWeight(int(k), 0.0f);
            }
            Playable::Connect(CreateInternalAnimationPlayable<PoseSnapshotPlayable>(), stateMixer, 0, -1);
            stateMixer->SetInputWeight(int(clipInputs), 0.0f);
            Playable::Connect(stateMixer, machineMixer, 0, -1);
            // Port 0 starts with the full weight, so before any transition the first state mixer
            // alone supplies the pose.
            machineMixer->SetInputWeight(s, s == 0 ? 1.0f : 0.0f);
        }
        Playable::Connect(CreateInternalAnimationPlayable<PoseSnapshotPlayable>(), machineMixer, 0, -1);
        machineMixer->SetInputWeight(2, 0.0f);
        machineMixer->ClearInputsChanged();
        if (machine < machines && motionSet < constant->m_StateMachineArray[machine]->m_MotionSetCount)
            m_MachineMixers[m_MachineRows[machine] + motionSet] = machineMixer;
    }
    RefreshClipLengths();
}

void AnimatorControllerPlayable::RefreshClipLengths()
{
    // The version goes to the state machines together with the lengths. It is raised even if the
    // list ends up empty, so lengths from before can be told from the new ones.
    ++m_LengthsVersion;
    m_ClipLengths.clear();
    RuntimeAnimatorController* controller = GetController();
    if (controller == nullptr)
        return;
    for (const PPtr<AnimationClip>& reference : controller->GetAnimationClips())
    {
        AnimationClip* clip = reference.Dereference();
        // A missing clip still takes a slot, with length 0, so that entry i keeps belonging to
        // clip i of the controller.
        m_ClipLengths.push_back(clip != nullptr ? clip->GetLength() : 0.0f);
    }
}

// Gives null for an unknown machine or motion set. A slot can also be null when no layer uses that
// motion set.
Playable* AnimatorControllerPlayable::GetStateMachineMixer(uint32_t stateMachine, uint32_t motionSet) const
{
    if (stateMachine >= m_MachineRows.size() || m_ControllerConstant == nullptr ||
        motionSet >= m_ControllerConstant->m_StateMachineArray[stateMachine]->m_MotionSetCount)
        return nullptr;
    return m_MachineMixers[m_MachineRows[stateMachine] + motionSet];
}

void AnimatorControllerPlayable::Release()
{
    // Copies an Animator did not let go of go with the node.
    if (!m_BehaviourIds.empty())
        ReleaseStateMachineBehaviours();
    if (IsBound() && GetController() != nullptr)
    {
        // Binding with no controller is used as the way to free everything: BindController drops
        // the bindings and the graph and builds nothing new. It comes before the base class
        // release, while the inputs can still be disconnected and handed to the director.
        m_Controller = PPtr<RuntimeAnimatorController>();
        BindController();
    }
    AnimationPlayable::Release();
}

void AnimatorControllerPlayable::InvalidateBindings()
{
    RuntimeAnimatorController* controller = GetController();
    // The constant's address serves as its identity. A controller that now returns another one
    // needs new memory and a new graph, since sizes and indices may differ.
    if (controller != nullptr && controller->GetControllerConstant(true) != m_ControllerConstant)
        BindController();
    AnimationPlayable::InvalidateBindings();
}

void AnimatorControllerPlayable::CollectAnimationClips(AnimationClipList& clips)
{
    // The clips come from the controller's list, not from the clip nodes, so clips not playing at
    // the moment are included.
    if (RuntimeAnimatorController* controller = GetController())
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            clips.push_back(clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list)
{
    list.push_back(this);
    AnimationPlayable::CollectControllerPlayables(list);
}

void AnimatorControllerPlayable::AddAssetUser(UserList& users)
{
    (void)users;
    AnimationPlayable::AddAssetUser(users);
}

// Turns the memory into a single block that can be copied byte by byte. Memory already in that
// form is left alone, and if the copy fails the old memory stays in use. The copy is made before
// the original is destroyed, because it is read from there.
void AnimatorControllerPlayable::SaveMemory()
{
    if (m_Memory == nullptr || m_MemoryCopySize != 0)
        return;
    size_t size = 0;
    ControllerMemory* copy = CopyControllerMemory(*m_Memory, m_Allocator, size);
    if (copy == nullptr)
        return;
    DestroyControllerMemory(m_Memory, m_Allocator);
    m_Memory = copy;
    m_MemoryCopySize = size;
}

void AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& saved, size_t byteSize)
{
    // Only a memory of this controller's shape (a recorded one) fits its workspace.
    if (m_Memory == nullptr || byteSize < sizeof(ControllerMemory) || saved.m_StateMachineCount != m_Memory->m_StateMachineCount)
        return;
    // The block is relocatable (self-relative offsets): a byte copy is a working memory.
    if (m_MemoryCopySize < byteSize)
    {
        void* block = m_Allocator.Allocate(byteSize, 16);
        if (block == nullptr)
            return;
        // The new block is already in hand here, so a failed allocation above has left the old
        // memory intact.
        if (m_MemoryCopySize != 0)
            m_Allocator.Deallocate(m_Memory);
        else
            DestroyControllerMemory(m_Memory, m_Allocator);
        m_Memory = static_cast<ControllerMemory*>(block);
        m_MemoryCopySize = byteSize;
    }
    std::memcpy(static_cast<void*>(m_Memory), &saved, byteSize);
    // Set after the copy, which would overwrite it. While it is set, PrepareFrame does not step
    // the state machines, so the restored state stays as recorded.
    m_Memory->m_InPlayback = true;
}

// The speed is kept in the frame input, so a call before binding has no effect, and a rebind
// starts from the value the new frame input is created with.
void AnimatorControllerPlayable::SetSpeed(float speed)
{
    if (m_FrameInput != nullptr)
        m_FrameInput->speed = speed;
}

// --- the frame ---

void AnimatorControllerPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    if (GetPlayState() != 1 || !IsBound() || m_LayerMixer == nullptr)
        return;
    RuntimeAnimatorController* controller = GetController();
    if (controller != nullptr && controller->GetControllerConstant(true) != m_ControllerConstant)
        BindController();
    // Binding is tested a second time because BindController may have failed or found no constant.
    if (!IsBound() || m_Memory->m_InPlayback)
        return;
    const float delta = float(frame.GetDeltaTime());
    // The flag stays 0 through updates with no time step. Deltas of 0, 0 and 0.02 give 0, 0 and 1,
    // and the third update already sees the 1 because it is set before the machines run.
    if (m_Memory->m_FirstEval == 0 && delta != 0.0f)
        m_Memory->m_FirstEval = 1;
    UpdateStateMachines(delta);
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    RuntimeAnimatorController* controller = GetController();
    if (m_Memory == nullptr || controller == nullptr || controller->GetControllerConstant(true) == nullptr)
        return;
    const ControllerConstant& constant = *m_ControllerConstant;
    // The trigger marks are shared by the machines and cover one update, so they are cleared
    // before the first machine runs.
    if (m_Workspace->m_ConsumedTriggers != nullptr)
        std::memset(m_Workspace->m_ConsumedTriggers, 0, m_Workspace->m_ConsumedTriggerCount);
    // A different count means the lengths were gathered from another clip list, and clip indices
    // could point past their end.
    if (m_ClipLengths.size() != controller->GetAnimationClips().size())
        RefreshClipLengths();
    const AnimationClipOverrides* overrides = controller->GetClipOverrides();
    const AnimationClipReferences& clips = controller->GetAnimationClips();
    const uint32_t layers = constant.m_LayerArray.size();
    // For each machine, first find the layers that use it, to get its request and motion set
    // weights, then evaluate it.
    for (uint32_t i = 0; i < m_Memory->m_StateMachineCount; ++i)
    {
        float* timing = m_Workspace->m_MotionSetTimingWeights;
        ControllerRequest* request = nullptr;
        int32_t layerIndex = 0;
        for (uint32_t j = 0; j < layers; ++j)
        {
            const LayerConstant& layer = *constant.m_LayerArray[j];
            if (layer.m_StateMachineIndex != i)
                continue;
            const uint32_t set = layer.m_StateMachineMotionSetIndex;
            // Motion set 0 belongs to the layer that controls the machine, so its request and
            // index are the ones passed on. Layers using other sets follow the same states with
            // their own motions. If no layer uses set 0, the request stays null.
            if (set == 0)
            {
                request = &m_FrameInput->requests[j];
                layerIndex = int32_t(j);
            }
            if (timing != nullptr && set < m_Workspace->m_MotionSetTimingWeightCount)
            {
                // Set 0 counts fully towards state timing. A synced layer counts with its layer
                // weight if it is marked to affect timing, otherwise with 0, so a marked layer at
                // weight 0.3 gives 0.3.
                const float weight = set == 0 ? 1.0f : layer.m_SyncedLayerAffectsTiming ? m_Memory->m_LayerWeights.Get()[j] : 0.0f;
                // Bits are compared rather than values, because a NaN never equals itself and
                // would raise the version on every update. The cost is that 0.0 and -0.0 count as
                // a change.
                if (std::bit_cast<uint32_t>(timing[set]) != std::bit_cast<uint32_t>(weight))
                {
                    timing[set] = weight;
                    ++m_LengthsVersion;
                }
            }
        }
        // Every field given: nothing is cleared first.
        const StateMachineInput input{.deltaTime = deltaTime,
                                      .overridePairs = overrides != nullptr ? overrides->data() : nullptr,
                                      .overrideCount = overrides != nullptr ? uint32_t(overrides->size()) : 0,
                                      .clips = clips.data(),
                                      .clipCount = uint32_t(clips.size()),
                                      .clipLengths = BlendTreeClipLengths{m_ClipLengths.data(), uint32_t(m_ClipLengths.size())},
                                      .speed = m_FrameInput->speed,
                                      .values = m_Memory->m_Values.Get(),
                                      .timingWeights = timing,
                                      .lengthsVersion = m_LengthsVersion,
                                      .request = request,
                                      .firstEval = m_Memory->m_FirstEval,
                                      .behaviourContext = this,
                                      .layerIndex = layerIndex};
        StateMachineWorkspace& workspace = *m_Workspace->m_StateMachineWorkspaces[i];
        workspace.m_Layout = constant.m_Values.Get();
        workspace.m_ConsumedTriggers = m_Workspace->m_ConsumedTriggers;
        StateMachineOutput& output = *m_Workspace->m_StateMachineOutputs[i];
        // The machine is given the start of its own row and finds its mixers there by motion set
        // index.
        output.mixers = m_MachineMixers.data() + m_MachineRows[i];
        StateMachineMemory& memory = *m_Memory->GetStateMachine(i);
        EvaluateStateMachine(*constant.m_StateMachineArray[i], input, output, memory, workspace);
        memory.m_ResetPlayableGraph = false;
        if (!IsControllerBound())  // a behaviour let go of the controller
            return;
    }
    ValueArray& values = *m_Memory->m_Values;
    // Used triggers are reset after the last machine has run, so the reset does not depend on
    // which machine used the trigger. The loop stops at the shorter of the two arrays.
    for (uint32_t b = 0; b < m_Workspace->m_ConsumedTriggerCount && b < values.m_BoolValues.size(); ++b)
        if (m_Workspace->m_ConsumedTriggers[b] != 0)
            values.m_BoolValues[b] = false;
    for (uint32_t j = 0; j < layers && m_LayerMixer != nullptr; ++j)
    {
        const LayerConstant& layer = *constant.m_LayerArray[j];
        // Layer 0 is the base and gets weight 1 whatever is stored for it. For the others the
        // stored weight is scaled by the machine's own weight for that motion set, so 0.5 and 0.4
        // give 0.2; without machine memory the result is 0.
        float weight = 1.0f;
        if (j != 0)
        {
            const StateMachineMemory* memory = m_Memory->GetStateMachine(layer.m_StateMachineIndex);
            weight = m_Memory->m_LayerWeights.Get()[j] * (memory != nullptr ? memory->AutoWeight(layer.m_StateMachineMotionSetIndex) : 0.0f);
        }
        m_LayerMixer->SetInputWeight(int(j), weight);
        if (LayerMixerInputSettings* settings = m_LayerMixer->GetLayerSettings(int(j)))
            settings->additive = layer.m_LayerBlendingMode == kLayerBlendingAdditive;
    }
}

// --- layers and states ---

bool AnimatorControllerPlayable::ValidLayer(int layer) const
{
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    WarningStringObject(Format("Invalid Layer Index '%d'", layer), GetController());
    return false;
}

int AnimatorControllerPlayable::GetLayerCount() const
{
    return IsBound() && m_ControllerConstant != nullptr ? int(m_ControllerConstant->m_LayerArray.size()) : 0;
}

float AnimatorControllerPlayable::GetLayerWeight(int layer) const
{
    if (!IsBound())
        return 0.0f;
    if (!ValidLayer(layer))
        return layer == 0 ? 1.0f : 0.0f;
    return m_Memory->m_LayerWeights.Get()[layer];
}

void AnimatorControllerPlayable::SetLayerWeight(int layer, float weight)
{
    if (IsBound() && ValidLayer(layer))
        m_Memory->m_LayerWeights.Get()[layer] = weight;
}

QorvaStr AnimatorControllerPlayable::GetLayerName(int layer) const
{
    if (!IsBound() || !ValidLayer(layer))
        return QorvaStr();
    RuntimeAnimatorController* controller = GetController();
    // The constant holds only the hash of the layer name; the text comes from the controller and
    // is empty if the hash is unknown.
    return controller != nullptr ? controller->StringFromID(m_ControllerConstant->m_LayerArray[layer]->m_Binding) : QorvaStr();
}

int AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsBound() || name == nullptr)
        return -1;
    // Only the first 127 characters are hashed, so a longer name finds the same layer as its first
    // 127 characters would. Names are compared by hash alone, and the first matching layer wins.
    const uint32_t hash = ComputeCRC32(name, std::min<size_t>(std::strlen(name), 127));
    for (uint32_t j = 0; j < m_ControllerConstant->m_LayerArray.size(); ++j)
        if (m_ControllerConstant->m_LayerArray[j]->m_Binding == hash)
            return int(j);
    return -1;
}

// Does no checking: the caller must have made sure that the node is bound and the layer valid.
// Layers that share a state machine get the same memory.
StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int layer) const
{
    return m_Memory->GetStateMachine(m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex);
}

bool AnimatorControllerPlayable::IsInTransitionUnchecked(int layer) const
{
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const { return IsBound() && ValidLayer(layer) && IsInTransitionUnchecked(layer); }

bool AnimatorControllerPlayable::HasState(int layer, uint32_t stateHash) const
{
    if (!IsBound() || !ValidLayer(layer))
        return false;
    const uint32_t machine = m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex;
    // FindStateIndex gives a negative number when the state is not in the machine.
    return machine < m_ControllerConstant->m_StateMachineArray.size() &&
           FindStateIndex(*m_ControllerConstant->m_StateMachineArray[machine], stateHash) >= 0;
}

// The record is reset first, so a failed query leaves defaults in it and no old values. A request
// for the next state fails outside a transition, because the next index then means nothing. Values
// of which other than current and next are treated as the exit state.
bool AnimatorControllerPlayable::GetStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    info = AnimatorStateInfo();
    if (!IsBound() || !ValidLayer(layer))
        return false;
    const uint32_t machineIndex = m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex;
    const StateMachineConstant& machine = *m_ControllerConstant->m_StateMachineArray[machineIndex];
    const StateMachineMemory& memory = *m_Memory->GetStateMachine(machineIndex);
    uint32_t index;
    if (which == kCurrentStateInfo)
        index = memory.m_CurrentStateIndex;
    else if (which == kNextStateInfo)
    {
        if (!memory.m_InTransition)
            return false;
        index = memory.m_NextStateIndex;
    }
    else
        index = memory.m_ExitStateIndex;
    // Catches a machine without states, where no index is valid.
    if (index >= machine.m_StateConstantArray.size())
        return false;
    const StateConstant& state = *machine.m_StateConstantArray[index];
    info.m_NameID = int32_t(state.m_NameID);
    info.m_PathID = int32_t(state.m_PathID);
    info.m_FullPathID = int32_t(state.m_FullPathID);
    info.m_Speed = state.m_Speed;
    info.m_TagID = int32_t(state.m_TagID);
    info.m_Loop = state.m_Loop ? 1 : 0;
    if (index == memory.m_CurrentStateIndex && which != kExitStateInfo)
    {
        info.m_NormalizedTime = memory.m_CurrentStatePreviousTime;
        info.m_Length = memory.m_CurrentStateDuration;
        info.m_SpeedMultiplier = memory.m_CurrentStateSpeedModifier;
    }
    else if (index == memory.m_NextStateIndex && which == kNextStateInfo)
    {
        info.m_NormalizedTime = memory.m_NextStatePreviousTime;
        info.m_Length = memory.m_NextStateDuration;
        info.m_SpeedMultiplier = memory.m_NextStateSpeedModifier;
    }
    else
    {
        // A state being left is reported as played to its end, at 1.0, whatever point it had
        // reached.
        info.m_NormalizedTime = 1.0f;
        info.m_Length = memory.m_ExitStateDuration;
        info.m_SpeedMultiplier = memory.m_ExitStateSpeedModifier;
    }
    return true;
}

// Returns false outside a transition. The layer's machine is looked up first, so a synced layer
// reports the transition of the machine it shares.
bool AnimatorControllerPlayable::GetTransitionInfo(int layer, AnimatorTransitionInfo& info) const
{
    info = AnimatorTransitionInfo();
    if (!IsBound() || !ValidLayer(layer))
        return false;
    const uint32_t machineIndex = m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex;
    const StateMachineMemory& memory = *m_Memory->GetStateMachine(machineIndex);
    if (!memory.m_InTransition)
        return false;
    const TransitionConstant* transition = GetActiveTransition(*m_ControllerConstant->m_StateMachineArray[machineIndex], memory);
    info.m_NormalizedTime = memory.m_TransitionTime;
    // A transition under way may have no constant behind it. Its progress is still reported, the
    // hashes keep their defaults and it is marked as coming from any state.
    if (transition != nullptr)
    {
        info.m_FullPath = int32_t(transition->m_FullPathID);
        info.m_UserName = int32_t(transition->m_UserID);
        info.m_Name = int32_t(transition->m_ID);
        info.m_AnyState = IsAnyStateTransition(memory) ? 1 : 0;
        info.m_TransitionType = memory.m_TransitionType;
    }
    else
        info.m_AnyState = 1;
    return true;
}

// Lists the clips that have weight in the current or the next state. True with an empty list means
// there was nothing to report, while false means the question could not be answered: not bound, a
// bad layer, an interrupted transition or no mixer.
bool AnimatorControllerPlayable::GetClipInfo(int layer, bool current, dynamic_array<AnimatorClipInfo>& out) const
{
    out.clear();
    if (!IsBound() || !ValidLayer(layer))
        return false;
    const LayerConstant& layerConstant = *m_ControllerConstant->m_LayerArray[layer];
    const StateMachineMemory& memory = *m_Memory->GetStateMachine(layerConstant.m_StateMachineIndex);
    if (current && memory.m_InInterruptedTransition)
        return false;
    // No next state outside a transition: in the update that completes one, the next-state mixer
    // still holds the new current state's clips, which the current query reports.
    if (!current && !memory.m_InTransition)
        return true;
    Playable* machineMixer = GetStateMachineMixer(layerConstant.m_StateMachineIndex, layerConstant.m_StateMachineMotionSetIndex);
    if (machineMixer == nullptr)
        return false;
    const float d = machineMixer->GetInputWeight(0);
    int port = 1;
    if (current)
    {
        const StateMachineOutput& output = *m_Workspace->m_StateMachineOutputs[layerConstant.m_StateMachineIndex];
        // The current state is normally read from port 0. When this bit is set in the machine's
        // last output, its clips are still under port 1.
        port = (output.currentEvent & 2) != 0 ? 1 : 0;
    }
    const Playable* mixer = machineMixer->GetInput(port);
    if (mixer == nullptr)
        return true;
    // The last input of a state mixer is its pose snapshot, so the loop stops one short of the
    // count.
    for (int k = 0; k + 1 < mixer->GetInputCount(); ++k)
    {
        const AnimationClipPlayable* clip = dynamic_cast<const AnimationClipPlayable*>(mixer->GetInput(k));
        const float w = mixer->GetInputWeight(k);
        if (clip == nullptr || w == 0.0f || clip->GetClip().GetInstanceID() == 0)
            continue;
        // The clip's share of its state is multiplied by the state's share of the machine. With d
        // at 0.75, a clip of weight 0.5 counts 0.375 under port 0 and 0.125 under port 1.
        out.push_back(AnimatorClipInfo{clip->GetClip().GetInstanceID(), w * (port == 0 ? d : 1.0f - d)});
    }
    return true;
}

QorvaStr AnimatorControllerPlayable::ResolveHash(uint32_t hash) const
{
    RuntimeAnimatorController* controller = GetController();
    return controller != nullptr ? controller->StringFromID(hash) : QorvaStr();
}

int AnimatorControllerPlayable::GetParameterCount() const
{
    // The constant may have no value table at all, which counts as having no parameters.
    return IsBound() && !m_ControllerConstant->m_Values.IsNull() ? int(m_ControllerConstant->m_Values->m_ValueArray.size()) : 0;
}

void AnimatorControllerPlayable::GetParameters(dynamic_array<AnimatorControllerParameterRecord>& out) const
{
    out.clear();
    if (!IsBound() || m_ControllerConstant->m_Values.IsNull())
        return;
    const ValueArray* defaults = m_ControllerConstant->m_DefaultValues.Get();
    for (const ValueConstant& value : m_ControllerConstant->m_Values->m_ValueArray)
    {
        AnimatorControllerParameterRecord record;
        record.m_Name = ResolveHash(value.m_ID);
        record.m_Type = int32_t(value.m_Type);
        if (defaults != nullptr)
        {
            // m_Index counts within the array of the parameter's own type, so float 0 and int 0
            // are different parameters. An index past its array leaves the record's initial
            // default in place.
            if (value.m_Type == kValueFloat && value.m_Index < defaults->m_FloatValues.size())
                record.m_DefaultFloat = defaults->m_FloatValues[value.m_Index];
            else if (value.m_Type == kValueInt && value.m_Index < defaults->m_IntValues.size())
                record.m_DefaultInt = defaults->m_IntValues[value.m_Index];
            else if (value.m_Type == kValueBool && value.m_Index < defaults->m_BoolValues.size())
                record.m_DefaultBool = defaults->m_BoolValues[value.m_Index];
        }
        out.push_back(record);
    }
}

// --- parameters ---

const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id, int& index) const
{
    index = FindValueIndex(m_ControllerConstant->m_Values.Get(), id);
    return index < 0 ? nullptr : &m_ControllerConstant->m_Values->m_ValueArray[index];
}

// The gate that the getters and setters go through. The tests run in a fixed order and the first
// failure is returned: not bound, unknown, driven by a curve, wrong type. The parameter is handed
// out only with the ok status, so callers must not use it otherwise.
int AnimatorControllerPlayable::ParameterAccess(uint32_t id, bool setting, uint32_t type, uint32_t otherType, const ValueConstant*& found) const
{
    found = nullptr;
    if (!IsBound())
        return kParameterNotInitialized;
    int index = -1;
    const ValueConstant* value = FindParameter(id, index);
    if (value == nullptr)
        return kParameterDoesNotExist;
    // Reading a curve-driven parameter is allowed; writing is refused, because Evaluate would
    // overwrite the value. An entry of -1 in the map means no curve drives the parameter.
    if (setting)
    {
        RuntimeAnimatorController* controller = GetController();
        const ClipSetBindings* bindings = controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
        const AnimationSet* set = bindings != nullptr ? bindings->animationSet : nullptr;
        if (set != nullptr && uint32_t(index) < set->parameterCount && set->parameterMap[index] != -1)
            return kParameterControlledByCurve;
    }
    // Two types are accepted so that bool access can also take triggers; the other callers pass
    // the same type twice.
    if (value->m_Type != type && value->m_Type != otherType)
        return kParameterTypeMismatch;
    found = value;
    return kParameterOk;
}

int AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    const ValueConstant* found = nullptr;
    const int status = ParameterAccess(id, true, 0xFFFFFFFFu, 0xFFFFFFFFu, found);
    // The curve test comes before the type test, so a type mismatch proves that the parameter
    // exists and is free of curves. That is why it is turned into ok.
    return status == kParameterTypeMismatch ? kParameterOk : status;
}

int AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    const ValueConstant* p = nullptr;
    // Set before the check, so a failed read gives 0 and not an undefined value.
    value = 0.0f;
    const int status = ParameterAccess(id, false, kValueFloat, kValueFloat, p);
    if (status == kParameterOk)
        value = m_Memory->m_Values->m_FloatValues[p->m_Index];
    return status;
}

int AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    const ValueConstant* p = nullptr;
    const int status = ParameterAccess(id, true, kValueFloat, kValueFloat, p);
    if (status == kParameterOk)
        m_Memory->m_Values->m_FloatValues[p->m_Index] = value;
    return status;
}

int AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    const ValueConstant* p = nullptr;
    value = 0;
    const int status = ParameterAccess(id, false, kValueInt, kValueInt, p);
    if (status == kParameterOk)
        value = m_Memory->m_Values->m_IntValues[p->m_Index];
    return status;
}

int AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    const ValueConstant* p = nullptr;
    const int status = ParameterAccess(id, true, kValueInt, kValueInt, p);
    if (status == kParameterOk)
        m_Memory->m_Values->m_IntValues[p->m_Index] = value;
    return status;
}

int AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    const ValueConstant* p = nullptr;
    value = false;
    // Triggers are stored among the bools, so both types are read the same way here.
    const int status = ParameterAccess(id, false, kValueBool, kValueTrigger, p);
    if (status == kParameterOk)
        value = m_Memory->m_Values->m_BoolValues[p->m_Index];
    return status;
}

// Accepts bools and triggers alike. A trigger set here stays set until a state machine uses it or
// it is reset, whereas a plain bool set through SetTrigger behaves as any other bool.
int AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    const ValueConstant* p = nullptr;
    const int status = ParameterAccess(id, true, kValueBool, kValueTrigger, p);
    if (status == kParameterOk)
        m_Memory->m_Values->m_BoolValues[p->m_Index] = value;
    return status;
}

int AnimatorControllerPlayable::ResetTrigger(uint32_t id) { return SetBool(id, false); }
int AnimatorControllerPlayable::SetTrigger(uint32_t id) { return SetBool(id, true); }

void AnimatorControllerPlayable::ReportParameterStatus(int status, const char* name) const
{
    Object* context = GetController();
    // The status is tested bit by bit, so a value combining several of them logs one warning for
    // each.
    if (status & kParameterTypeMismatch)
        WarningStringObject(Format("Parameter type '%s' does not match.", name), context);
    if (status & kParameterDoesNotExist)
        WarningStringObject(Format("Parameter '%s' does not exist.", name), context);
    if (status & kParameterNotInitialized)
        WarningStringObject("Animator has not been initialized.", context);
    if (status & kParameterControlledByCurve)
        WarningStringObject(Format("Parameter '%s' is controlled by a curve.", name), context);
}

// --- requests ---

bool AnimatorControllerPlayable::ValidateGotoState(int& layer, uint32_t stateID) const
{
    if (!IsBound())
        return false;
    if (layer == -1)
    {
        // With neither a layer nor a state given, the base layer is meant.
        if (stateID == 0)
            layer = 0;
        else
        {
            for (uint32_t j = 0; j < m_ControllerConstant->m_LayerArray.size() && layer == -1; ++j)
            {
                const LayerConstant& candidate = *m_ControllerConstant->m_LayerArray[j];
                // Layers using another motion set are passed over, as they only follow a machine
                // controlled by a different layer. The first layer that knows the state wins.
                if (candidate.m_StateMachineMotionSetIndex == 0 && candidate.m_StateMachineIndex < m_ControllerConstant->m_StateMachineArray.size() &&
                    FindStateIndex(*m_ControllerConstant->m_StateMachineArray[candidate.m_StateMachineIndex], stateID) >= 0)
                    layer = int(j);
            }
            if (layer == -1)
                WarningString("Animator.GotoState: State could not be found");
        }
    }
    // If the search found nothing the layer is still -1 and is rejected here, so a second warning
    // follows the first.
    if (!ValidLayer(layer))
        return false;
    const LayerConstant& constant = *m_ControllerConstant->m_LayerArray[layer];
    if (constant.m_StateMachineIndex == 0xFFFFFFFFu)
        return false;
    if (constant.m_StateMachineIndex >= m_ControllerConstant->m_StateMachineArray.size())
    {
        WarningString("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    // UpdateStateMachines takes its request from the layer with motion set 0, so a request written
    // to a synced layer would never be read.
    if (constant.m_StateMachineMotionSetIndex != 0)
    {
        WarningString("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

// Writes a request with its start given as a time, not as a fraction of the state: the value goes
// into timeOffset and fixedTime is set. There is one request slot per layer, so a later call
// before the update replaces this one.
void AnimatorControllerPlayable::WriteFixedRequest(int layer, uint32_t stateID, float fixedTime, float transitionDuration)
{
    if (!ValidateGotoState(layer, stateID))
        return;
    // Negative infinity stands for no time given and becomes a start at 0.
    if (fixedTime == -std::numeric_limits<float>::infinity())
        fixedTime = 0.0f;
    GetLayerStateMachineMemory(layer)->m_ActiveGotoState = true;
    ControllerRequest& request = m_FrameInput->requests[layer];
    // The fields used by the normalized form are written too, so nothing from an earlier request
    // in this slot remains.
    request.stateID = stateID;
    request.normalizedTime = 0.0f;
    request.transitionDuration = transitionDuration;
    request.transitionTime = 0.0f;
    request.timeOffset = fixedTime;
    request.fixedTime = true;
}

void AnimatorControllerPlayable::WriteNormalizedRequest(int layer, uint32_t stateID, float normalizedTime, float transitionDuration)
{
    if (!ValidateGotoState(layer, stateID))
        return;
    StateMachineMemory& memory = *GetLayerStateMachineMemory(layer);
    // With no time given, a request for the state already current is dropped and the state plays
    // on. An explicit 0 does not take this path and restarts it. For another state the missing
    // time becomes 0.
    if (normalizedTime == -std::numeric_limits<float>::infinity())
    {
        const uint32_t machine = m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex;
        const StateMachineConstant& constant = *m_ControllerConstant->m_StateMachineArray[machine];
        if (memory.m_CurrentStateIndex < constant.m_StateConstantArray.size())
        {
            const StateConstant& current = *constant.m_StateConstantArray[memory.m_CurrentStateIndex];
            // A state can be named by its short name, its path or its full path, so the hash is
            // compared with all three.
            if (stateID == current.m_NameID || stateID == current.m_PathID || stateID == current.m_FullPathID)
                return;
        }
        normalizedTime = 0.0f;
    }
    memory.m_ActiveGotoState = true;
    ControllerRequest& request = m_FrameInput->requests[layer];
    request.stateID = stateID;
    request.normalizedTime = normalizedTime;
    request.transitionDuration = transitionDuration;
    request.transitionTime = 0.0f;
    request.timeOffset = 0.0f;
    request.fixedTime = false;
}

// The four public calls differ only in the form of the start time and in the duration: the Play
// calls are crossfades of length 0.
void AnimatorControllerPlayable::PlayInFixedTime(int layer, uint32_t stateID, float fixedTime) { WriteFixedRequest(layer, stateID, fixedTime, 0.0f); }
void AnimatorControllerPlayable::CrossFadeInFixedTime(int layer, uint32_t stateID, float fixedTime, float transitionDuration)
{
    WriteFixedRequest(layer, stateID, fixedTime, transitionDuration);
}
void AnimatorControllerPlayable::Play(int layer, uint32_t stateID, float normalizedTime) { WriteNormalizedRequest(layer, stateID, normalizedTime, 0.0f); }
void AnimatorControllerPlayable::CrossFade(int layer, uint32_t stateID, float normalizedTime, float transitionDuration)
{
    WriteNormalizedRequest(layer, stateID, normalizedTime, transitionDuration);
}

// Points into the frame input, so the result is valid only until the controller is bound again or
// released.
const ControllerRequest* AnimatorControllerPlayable::GetRequest(int layer) const
{
    return m_FrameInput != nullptr && layer >= 0 && layer < GetLayerCount() ? &m_FrameInput->requests[layer] : nullptr;
}

// --- evaluation ---

namespace
{
bool BoolLike(uint32_t type) { return type == kValueBool || type == kValueTrigger; }
}  // namespace

void AnimatorControllerPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                          AnimationOutputSlot& slot)
{
    // The base class runs first because it fills the output slot that the code below reads from.
    AnimationPlayable::Evaluate(constant, input, slot);
    RuntimeAnimatorController* controller = GetController();
    const ClipSetBindings* bindings = IsBound() && controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
    const AnimationSet* set = bindings != nullptr ? bindings->animationSet : nullptr;
    if (set == nullptr || m_ControllerConstant->m_Values.IsNull() || constant.dataset == nullptr || slot.output == nullptr)
        return;
    // Parameters animated by curves take the evaluated values.
    const ValueArrayConstant& layout = *m_ControllerConstant->m_Values;
    const ValueArray& from = *slot.output->values;
    ValueArray& to = *m_Memory->m_Values;
    // The map is indexed by parameter position, so the loop stops at the shorter of the two lists.
    for (uint32_t i = 0; i < layout.m_ValueArray.size() && i < set->parameterCount; ++i)
    {
        const int32_t bound = set->parameterMap[i];
        // A negative entry means no curve is bound. The upper limit matters too, since the map and
        // the evaluated dataset are separate objects.
        if (bound < 0 || uint32_t(bound) >= constant.dataset->m_ValueArray.size())
            continue;
        const ValueConstant& p = layout.m_ValueArray[i];
        const ValueConstant& v = constant.dataset->m_ValueArray[uint32_t(bound)];
        // Types must agree, except that a bool curve may drive a trigger and the reverse. The
        // check keeps an index meant for one array from being used in another.
        if (p.m_Type != v.m_Type && !(BoolLike(p.m_Type) && BoolLike(v.m_Type)))
            continue;
        switch (p.m_Type)
        {
            case kValueFloat:
                // Source and target are indexed separately: the parameter's index is for the
                // controller's values, the curve's for the evaluated ones. A value outside either
                // array is skipped, and so are the other types below.
                if (p.m_Index < to.m_FloatValues.size() && v.m_Index < from.m_FloatValues.size())
                    to.m_FloatValues[p.m_Index] = from.m_FloatValues[v.m_Index];
                break;
            case kValueInt:
                if (p.m_Index < to.m_IntValues.size() && v.m_Index < from.m_IntValues.size())
                    to.m_IntValues[p.m_Index] = from.m_IntValues[v.m_Index];
                break;
            case kValueBool:
            case kValueTrigger:
                if (p.m_Index < to.m_BoolValues.size() && v.m_Index < from.m_BoolValues.size())
                    to.m_BoolValues[p.m_Index] = from.m_BoolValues[v.m_Index];
                break;
            case kValuePosition:
                if (p.m_Index < to.m_PositionValues.size() && v.m_Index < from.m_PositionValues.size())
                    to.m_PositionValues[p.m_Index] = from.m_PositionValues[v.m_Index];
                break;
            case kValueRotation:
                if (p.m_Index < to.m_QuaternionValues.size() && v.m_Index < from.m_QuaternionValues.size())
                    to.m_QuaternionValues[p.m_Index] = from.m_QuaternionValues[v.m_Index];
                break;
            case kValueScale:
                if (p.m_Index < to.m_ScaleValues.size() && v.m_Index < from.m_ScaleValues.size())
                    to.m_ScaleValues[p.m_Index] = from.m_ScaleValues[v.m_Index];
                break;
            default:
                break;
        }
    }
}

void AnimatorControllerPlayable::EvaluationDone(const AnimationEvaluationConstant* constant, AnimationEvaluationOutput* output)
{
    // Without a sub-graph there are no layers to pass the result to, so the base class handles the
    // call.
    if (!IsBound() || m_LayerMixer == nullptr)
    {
        AnimationPlayable::EvaluationDone(constant, output);
        return;
    }
    ClearInputsChanged();
    m_LayerMixer->ClearInputsChanged();
    for (uint32_t j = 0; j < m_ControllerConstant->m_LayerArray.size(); ++j)
    {
        if (AnimationPlayable* machine = m_LayerMixer->GetAnimationInput(int(j)))
            machine->EvaluationDone(constant, m_LayerMixer->GetLayerOutput(int(j)));
        if (LayerMixerInputSettings* settings = m_LayerMixer->GetLayerSettings(int(j)))
            settings->bodyMask = &m_ControllerConstant->m_LayerArray[j]->m_BodyMask;
    }
}
